// The page's own text, from its bytes read once in order.
#pragma once

#include <cstdint>

#include "convert/htm2txt.h"

namespace htm2txt {

// From Size bytes (or UnknownSize) read through Reader: Done,
// SourceReadFailed, DestinationFailed, TempFileFailed, OutOfMemory or
// InternalError; after a failed write the rest of the page is still read
// and the text dropped. Nothing is thrown.
ConvertStatus ConvertPageText(int64_t Size, PageReader Reader, TextWriter Writer,
                              const ConvertOptions& Options) noexcept;

}  // namespace htm2txt
