// UTF-8's arithmetic in one place: a code point's bytes, and how long the
// sequence a lead byte begins is.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The bytes of the sequence Lead begins: 2, 3 or 4 for a lead byte, 1 for
// ASCII and for a byte that leads nothing.
constexpr int LengthOf(unsigned char Lead) { return Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1; }

}  // namespace htm2txt::utf8
