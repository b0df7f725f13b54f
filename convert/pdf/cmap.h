// CMaps and glyph names: what fonts.cpp and content.cpp share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/pdf/document.h"

namespace htm2txt::pdf {

// Ranges (and single codes) read from one CMap at most: a CMap of more is
// cut there, and the cut told.
inline constexpr std::size_t CMapEntryLimit = 1u << 20;

// Reads a CMap into F: with ForText, a ToUnicode CMap (bfchar, bfrange and
// its code space into TextSpaces); else an encoding CMap (code space,
// cidchar, cidrange). Problem is set when something was cut.
void ReadCMap(std::string_view Data, Font& F, bool ForText, std::string& Problem);

// The ToUnicode text of a code of Bytes bytes, appended to Out: how many
// code points (0: maps to nothing), -1 when the CMap has no entry.
int CodeText(const Font& F, uint32_t Code, int Bytes, std::vector<uint32_t>& Out);

// A composite font's CID for a code.
uint32_t CidOf(const Font& F, uint32_t Code);

// A glyph name's text (the glyph list, uniXXXX, uXXXX[XX], "f_f_i", "a.sc"),
// appended to Out: how many code points, 0 for an unknown name.
int GlyphNameText(std::string_view Name, std::vector<uint32_t>& Out);

}  // namespace htm2txt::pdf
