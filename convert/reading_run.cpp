#include "convert/reading_text.h"

namespace htm2txt {

// Placeholder until the reading text lands: reads the page, writes nothing.
ConvertStatus ConvertReading(int64_t, PageReader Reader, TextWriter, const ConvertOptions&) noexcept {
  char Buffer[4096];
  for (;;) {
    int32_t n = Reader.Read(Reader.Context, Buffer, sizeof Buffer);
    if (n == 0) return ConvertStatus::Done;
    if (n < 0) return ConvertStatus::SourceReadFailed;
  }
}

}  // namespace htm2txt
