// Fuzz target: the worksheet scanner tells its handler what the general XML
// path tells it for the same pieces, whole and cut where the first two bytes
// say; any difference aborts with both accounts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/sheet_events_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const std::string_view Xml(reinterpret_cast<const char*>(Data + 2), Size - 2);
  const std::size_t Cut = Xml.empty() ? 0 : (std::size_t{Data[0]} << 8 | Data[1]) % (Xml.size() + 1);
  for (const std::size_t At : {Xml.size(), Cut}) {
    const std::string Expected = sheetlog::General(Xml, At);
    bool HandedOver = false;
    const std::string Got = sheetlog::Scanned(Xml, At, HandedOver);
    if (Got != Expected) {
      std::fprintf(stderr, "cut at %zu\ngeneral: %s\nscanner: %s\n", At, Expected.c_str(), Got.c_str());
      std::abort();
    }
  }
  return 0;
}
