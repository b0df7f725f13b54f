// The symbol fonts Word documents use for Greek, mathematics and bullets
// draw their glyphs at Latin code points, or at the private-use ones
// U+F020..U+F0FF: their text becomes the Unicode characters those glyphs
// are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace htm2txt::office {

enum class SymbolFont { None, Symbol, Wingdings };

SymbolFont SymbolFontNamed(std::string_view Name);

// The character Font draws at Code (a Latin or a private-use code point),
// "" where it draws the code point's own or none this table knows.
std::string_view SymbolDrawn(SymbolFont Font, uint32_t Code);

// Utf8 as it reads in Font: each character of the font's range that the
// font draws as another, as that one; the rest as it is.
std::string SymbolText(SymbolFont Font, std::string_view Utf8);

}  // namespace htm2txt::office
