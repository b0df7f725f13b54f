// What the fuzz targets that read a page in short pieces share: the size of
// the next piece from a seed, and a writer that gathers the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzreads {

// Up to n bytes: all of them while Seed is 0, else from 1 to n as the seed
// says (the seed moves on).
inline std::size_t Next(uint32_t& Seed, std::size_t n) {
  if (Seed == 0 || n <= 1) return n;
  Seed = Seed * 1103515245u + 12345u;
  return 1 + (Seed >> 8) % n;
}

inline bool Gather(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

}  // namespace fuzzreads
