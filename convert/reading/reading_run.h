// A page's reading text, from its bytes read once in order.
#pragma once

#include <cstdint>

#include "convert/htm2txt.h"

namespace htm2txt {

// ConvertPageText's contract (statuses, nothing thrown, a failed write drops
// the rest), and UnknownCharset for an Options.Charset that names no
// encoding.
ConvertStatus ConvertReading(int64_t Size, PageReader Reader, TextWriter Writer,
                             const ConvertOptions& Options) noexcept;

}  // namespace htm2txt
