// Blocks: 16 bytes of the page tested at once, one lane per byte, in the
// compiler's vector type (SSE2 registers on x86). A test answers 0xFF in
// each lane where it holds and 0 in the others. Everything here is inline:
// the phases' loops are built from these and must see through them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

namespace htm2txt {

inline constexpr int BlockSize = 16;
using Block = unsigned char __attribute__((vector_size(BlockSize)));

inline Block Load(const char* p) {
  Block v;
  std::memcpy(&v, p, BlockSize);
  return v;
}

inline Block Is(Block v, char c) { return std::bit_cast<Block>(v == static_cast<unsigned char>(c)); }

// Lanes 0 to Last.
inline Block UpTo(int Last) {
  constexpr Block Lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return std::bit_cast<Block>(Lane <= static_cast<unsigned char>(Last));
}

// The block as machine words, for the tests below.
using Words = std::size_t __attribute__((vector_size(BlockSize)));
inline constexpr int WordCount = BlockSize / sizeof(std::size_t);

inline bool Any(Block Test) {
  Words w = std::bit_cast<Words>(Test);
  std::size_t Or = 0;
  for (int i = 0; i < WordCount; ++i) Or |= w[i];
  return Or != 0;
}

// How many lanes Test holds in: a lane's low bit in each byte, the bytes
// summed by one multiply (a popcount instruction is not in every x86).
inline int Lanes(Block Test) {
  constexpr std::size_t Ones = ~std::size_t{0} / 0xFF;  // 0x01 in every byte
  Words w = std::bit_cast<Words>(Test);
  std::size_t Count = 0;
  for (int i = 0; i < WordCount; ++i) Count += ((w[i] & Ones) * Ones) >> (8 * (sizeof(std::size_t) - 1));
  return static_cast<int>(Count);
}

// The first lane where Test holds, or BlockSize.
inline int FirstLane(Block Test) {
  if constexpr (std::endian::native == std::endian::little) {
    Words w = std::bit_cast<Words>(Test);
    for (int i = 0; i < WordCount; ++i)
      if (w[i] != 0) return i * static_cast<int>(sizeof(std::size_t)) + std::countr_zero(w[i]) / 8;
    return BlockSize;
  }
  int Lane = 0;
  while (Lane < BlockSize && Test[Lane] == 0) ++Lane;
  return Lane;
}

}  // namespace htm2txt
