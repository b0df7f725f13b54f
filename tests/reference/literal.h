// The conversion written out step by step, as plainly as it can be said:
// 1-based positions, byte-at-a-time strings, every search started from the
// beginning. Slow on purpose. It is the yardstick the fast streaming code in
// convert/ is compared with, byte for byte, by the tests and the fuzz targets;
// it is never linked into the program.
#pragma once

#include <string>

#include "convert/htm2txt.h"
#include "convert/page/rules.h"

namespace literal {

// The text the program writes for a page held whole in memory (read through a
// chunked byte source exactly as from a file), with the run's options.
std::string ConvertBytes(const std::string& Page, const htm2txt::ConvertOptions& Options = {});

// What a tag means: the break rows, the attribute markers and the title tag,
// tested on the upper-cased tag text.
htm2txt::TagClass ClassifyTag(const std::string& TagText);

// Replaces named references row by row in table order, rescanning the whole
// text from its start after every replacement. With Options.Utf8 a row's
// byte from 0x80 on is put in as its two UTF-8 bytes.
void DecodeEntities(std::string& Text, const htm2txt::ConvertOptions& Options = {});

}  // namespace literal
