/*
 * Turns text set in a symbol font into the Unicode characters its glyphs show, by table lookup.
 * SymbolFontNamed picks the font; SymbolText then splits the UTF-8 into characters, asks
 * SymbolDrawn about each and copies those it has no answer for. Nothing here keeps state between
 * calls.
 */
#include "convert/office/symbol_fonts.h"

#include <cstdint>

namespace htm2txt::office {

namespace {

// Symbol, from 0x20: "" where it draws what the code point is.
constexpr std::string_view SymbolLow[0x5F] = {
    "", "", "∀", "", "∃", "", "", "∋", "", "", "∗", "", "", "−", "", "",           // 0x20
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                // 0x30
    "≅", "Α", "Β", "Χ", "Δ", "Ε", "Φ", "Γ", "Η", "Ι", "ϑ", "Κ", "Λ", "Μ", "Ν", "Ο",  // 0x40
    "Π", "Θ", "Ρ", "Σ", "Τ", "Υ", "ς", "Ω", "Ξ", "Ψ", "Ζ", "", "∴", "", "⊥", "",    // 0x50
    "‾", "α", "β", "χ", "δ", "ε", "φ", "γ", "η", "ι", "ϕ", "κ", "λ", "μ", "ν", "ο",  // 0x60
    "π", "θ", "ρ", "σ", "τ", "υ", "ϖ", "ω", "ξ", "ψ", "ζ", "", "", "", "∼"};        // 0x70
// Symbol, from 0xA0.
constexpr std::string_view SymbolHigh[0x60] = {
    "€", "ϒ", "′", "≤", "⁄", "∞", "ƒ", "♣", "♦", "♥", "♠", "↔", "←", "↑", "→", "↓",  // 0xA0
    "°", "±", "″", "≥", "×", "∝", "∂", "•", "÷", "≠", "≡", "≈", "…", "⏐", "⎯", "↵",  // 0xB0
    "ℵ", "ℑ", "ℜ", "℘", "⊗", "⊕", "∅", "∩", "∪", "⊃", "⊇", "⊄", "⊂", "⊆", "∈", "∉",  // 0xC0
    "∠", "∇", "®", "©", "™", "∏", "√", "⋅", "¬", "∧", "∨", "⇔", "⇐", "⇑", "⇒", "⇓",  // 0xD0
    "◊", "〈", "®", "©", "™", "∑", "⎛", "⎜", "⎝", "⎡", "⎢", "⎣", "⎧", "⎨", "⎩", "⎪",  // 0xE0
    "", "〉", "∫", "⌠", "⎮", "⌡", "⎞", "⎟", "⎠", "⎤", "⎥", "⎦", "⎫", "⎬", "⎭", ""};  // 0xF0

// Wingdings: the bullets, marks and arrows documents use.
struct Glyph {
  // One byte is enough, since SymbolDrawn brings private-use codes down to 0x20..0xFF before it
  // compares.
  uint8_t Code;
  std::string_view Shown;
};
constexpr Glyph WingdingsGlyphs[] = {
    {0x21, "✏"}, {0x22, "✂"}, {0x28, "☎"}, {0x4A, "☺"}, {0x4C, "☹"}, {0x4E, "☠"}, {0x6C, "●"}, {0x6D, "❍"},
    {0x6E, "■"}, {0x6F, "□"}, {0x71, "❑"}, {0x72, "❒"}, {0x73, "⬧"}, {0x74, "⧫"}, {0x75, "◆"}, {0x76, "❖"},
    {0x77, "⬥"}, {0x9E, "·"}, {0x9F, "•"}, {0xA1, "○"}, {0xA4, "◉"}, {0xA5, "◎"}, {0xA7, "▪"}, {0xA8, "◻"},
    {0xD8, "➢"}, {0xDF, "←"}, {0xE0, "→"}, {0xE1, "↑"}, {0xE2, "↓"}, {0xE7, "⬅"}, {0xE8, "➡"}, {0xE9, "⬆"},
    {0xEA, "⬇"}, {0xEB, "⬉"}, {0xEC, "⬈"}, {0xED, "⬋"}, {0xEE, "⬊"}, {0xEF, "⇦"}, {0xF0, "⇨"}, {0xF1, "⇧"},
    {0xF2, "⇩"}, {0xF3, "⬄"}, {0xF4, "⇳"}, {0xFB, "✗"}, {0xFC, "✓"}, {0xFD, "☒"}, {0xFE, "☑"}};

}  // namespace

std::string_view SymbolDrawn(SymbolFont Font, uint32_t Code) {
  // Both ways of writing a glyph end at one table index: U+F0B7 becomes 0xB7, which is
  // SymbolHigh[0x17], a bullet.
  if (Code >= 0xF020 && Code <= 0xF0FF) Code -= 0xF000;
  if (Font == SymbolFont::None) return {};
  if (Font == SymbolFont::Symbol) {
    // The two tables leave out 0x7F to 0x9F, so those codes fall through to the empty answer.
    if (Code >= 0x20 && Code < 0x7F) return SymbolLow[Code - 0x20];
    if (Code >= 0xA0 && Code <= 0xFF) return SymbolHigh[Code - 0xA0];
    return {};
  }
  // A code missing from the list gives an empty view, which SymbolText takes as a sign to keep the
  // character.
  for (const Glyph& G : WingdingsGlyphs)
    if (G.Code == Code) return G.Shown;
  return {};
}

namespace {

// Setting bit 0x20 folds ASCII case. The names compared with consist of letters only, and just the
// two cases of a letter give the same result, so no other byte matches.
bool Same(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if ((A[i] | 0x20) != (B[i] | 0x20)) return false;
  return true;
}

}  // namespace

SymbolFont SymbolFontNamed(std::string_view Name) {
  if (Same(Name, "Symbol")) return SymbolFont::Symbol;
  if (Same(Name, "Wingdings")) return SymbolFont::Wingdings;
  return SymbolFont::None;
}

std::string SymbolText(SymbolFont Font, std::string_view Utf8) {
  if (Font == SymbolFont::None) return std::string(Utf8);
  std::string Out;
  for (std::size_t i = 0; i < Utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(Utf8[i]);
    std::size_t Length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + Length > Utf8.size()) Length = Utf8.size() - i;
    uint32_t Code = c;
    // Two bytes carry 5 and 6 bits: C2 B7 gives 2 << 6 | 0x37 = 0xB7.
    if (Length == 2) Code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(Utf8[i + 1]) & 0x3Fu);
    if (Length == 3)
      Code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(Utf8[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(Utf8[i + 2]) & 0x3Fu);
    const std::string_view Shown = SymbolDrawn(Font, Code);
    // An empty answer copies the character's own bytes, not a decoded form, so they come out
    // unchanged.
    if (Shown.empty()) Out.append(Utf8.substr(i, Length));
    else Out += Shown;
    i += Length;
  }
  return Out;
}

}  // namespace htm2txt::office
