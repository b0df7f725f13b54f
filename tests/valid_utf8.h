// Whether bytes are valid UTF-8, written apart from the decoders so that it
// shares none of their mistakes. For the encoding tests and fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testutf8 {

inline bool IsValidUtf8(std::string_view S) {
  std::size_t I = 0;
  while (I < S.size()) {
    const auto B = static_cast<uint8_t>(S[I]);
    const std::size_t Length = B < 0x80 ? 1 : (B >> 5) == 0x6 ? 2 : (B >> 4) == 0xE ? 3 : (B >> 3) == 0x1E ? 4 : 0;
    if (Length == 0 || I + Length > S.size()) return false;
    uint32_t C = Length == 1 ? B : B & (0x7Fu >> Length);
    for (std::size_t K = 1; K < Length; ++K) {
      const auto T = static_cast<uint8_t>(S[I + K]);
      if ((T & 0xC0) != 0x80) return false;
      C = C << 6 | (T & 0x3Fu);
    }
    constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};  // no overlong forms
    if (C < Least[Length] || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return false;
    I += Length;
  }
  return true;
}

}  // namespace testutf8
