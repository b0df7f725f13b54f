// The UTF-8 primitives the decoders share: writing a code point, and finding
// where a run of ASCII or of valid UTF-8 ends, 16 bytes at a time where the
// bytes allow. Internal to the encoding files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace htm2txt::encoding {

inline void AppendCodePoint(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out.push_back(static_cast<char>(C));
  } else if (C < 0x800) {
    const char B[2] = {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
    Out.append(B, 2);
  } else if (C < 0x10000) {
    const char B[3] = {static_cast<char>(0xE0 | (C >> 12)), static_cast<char>(0x80 | ((C >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (C & 0x3F))};
    Out.append(B, 3);
  } else {
    const char B[4] = {static_cast<char>(0xF0 | (C >> 18)), static_cast<char>(0x80 | ((C >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((C >> 6) & 0x3F)), static_cast<char>(0x80 | (C & 0x3F))};
    Out.append(B, 4);
  }
}

inline void AppendReplacement(std::string& Out) { Out.append("\xEF\xBF\xBD", 3); }

// The end of the run of ASCII bytes at P: two 8-byte words at a time, then
// byte by byte from the word that holds a high bit.
inline const uint8_t* AsciiRunEnd(const uint8_t* P, const uint8_t* End) {
  constexpr uint64_t HighBits = 0x8080808080808080u;
  while (End - P >= 16) {
    uint64_t A, B;
    std::memcpy(&A, P, 8);
    std::memcpy(&B, P + 8, 8);
    if ((A | B) & HighBits) break;
    P += 16;
  }
  while (P != End && *P < 0x80) ++P;
  return P;
}

// The end of the run of complete, valid UTF-8 sequences at P (the Standard's
// boundaries: no overlong forms, no surrogates, nothing past U+10FFFF). It
// stops before an invalid byte or a sequence the piece cuts.
inline const uint8_t* ValidUtf8End(const uint8_t* P, const uint8_t* End) {
  for (;;) {
    P = AsciiRunEnd(P, End);
    if (P == End) return P;
    const uint8_t B = *P;
    const std::ptrdiff_t Left = End - P;
    if (B >= 0xC2 && B <= 0xDF) {
      if (Left < 2 || (P[1] & 0xC0) != 0x80) return P;
      P += 2;
    } else if (B >= 0xE0 && B <= 0xEF) {
      const uint8_t Lower = B == 0xE0 ? 0xA0 : 0x80, Upper = B == 0xED ? 0x9F : 0xBF;
      if (Left < 3 || P[1] < Lower || P[1] > Upper || (P[2] & 0xC0) != 0x80) return P;
      P += 3;
    } else if (B >= 0xF0 && B <= 0xF4) {
      const uint8_t Lower = B == 0xF0 ? 0x90 : 0x80, Upper = B == 0xF4 ? 0x8F : 0xBF;
      if (Left < 4 || P[1] < Lower || P[1] > Upper || (P[2] & 0xC0) != 0x80 || (P[3] & 0xC0) != 0x80)
        return P;
      P += 4;
    } else {
      return P;
    }
  }
}

}  // namespace htm2txt::encoding
