// Reading text: the page read as a browser reads it, written as UTF-8 text
// with its structure (paragraphs, lists, tables, pre, a frame of the head's
// facts). The run is encoding (encoding.h) -> tokenizer (html_tokenizer.h)
// -> the text builder here -> the writer.
#pragma once

#include <cstdint>

#include "convert/htm2txt.h"

namespace htm2txt {

// ConvertStream for Options.Kind == TextKind::Reading, with the same
// contract (statuses, nothing thrown, a failed write drops the rest).
ConvertStatus ConvertReading(int64_t Size, PageReader Reader, TextWriter Writer,
                             const ConvertOptions& Options) noexcept;

}  // namespace htm2txt
