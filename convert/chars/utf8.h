// UTF-8's arithmetic in one place: a code point's bytes, and how long the
// sequence a lead byte begins is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace htm2txt::utf8 {

// Writes the UTF-8 of Code (a scalar value: callers replace surrogates and
// what is past U+10FFFF) at Out, 1 to 4 bytes, and answers how many.
constexpr std::size_t Encode(uint32_t Code, char* Out) {
  auto Byte = [](uint32_t b) { return static_cast<char>(b); };
  if (Code < 0x80) return Out[0] = Byte(Code), 1;
  if (Code < 0x800) return Out[0] = Byte(0xC0 | Code >> 6), Out[1] = Byte(0x80 | (Code & 0x3F)), 2;
  if (Code < 0x10000) {
    Out[0] = Byte(0xE0 | Code >> 12), Out[1] = Byte(0x80 | ((Code >> 6) & 0x3F)), Out[2] = Byte(0x80 | (Code & 0x3F));
    return 3;
  }
  Out[0] = Byte(0xF0 | Code >> 18), Out[1] = Byte(0x80 | ((Code >> 12) & 0x3F));
  Out[2] = Byte(0x80 | ((Code >> 6) & 0x3F)), Out[3] = Byte(0x80 | (Code & 0x3F));
  return 4;
}

// Appends the UTF-8 of Code, U+FFFD for a surrogate or what is past
// U+10FFFF.
inline void Append(std::string& Out, uint32_t Code) {
  if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) Code = 0xFFFD;
  char Bytes[4];
  Out.append(Bytes, Encode(Code, Bytes));
}

// The bytes of the sequence Lead begins: 2, 3 or 4 for a lead byte, 1 for
// ASCII and for a byte that leads nothing.
constexpr int LengthOf(unsigned char Lead) { return Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1; }

// The longest start of Text of at most Limit bytes that ends on a
// character's boundary (Text is UTF-8): a value kept to a bound is never
// cut inside a character.
constexpr std::string_view Prefix(std::string_view Text, std::size_t Limit) {
  if (Text.size() <= Limit) return Text;
  std::size_t End = Limit;
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) --End;
  return Text.substr(0, End);
}

}  // namespace htm2txt::utf8
