// The UTF-8 primitives the decoders share: a sink that writes code points,
// and finding where a run of ASCII or of valid UTF-8 ends, a block of 16
// bytes at a time where the bytes allow (chars/block.h). Internal to the encoding
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "convert/chars/block.h"
#include "convert/chars/utf8.h"

namespace htm2txt::encoding {

// Output gathered in a small buffer and appended to the caller's string in
// blocks: a std::string append per character costs more than decoding it.
class Utf8Sink {
 public:
  explicit Utf8Sink(std::string& Into) : Out(Into) {}
  Utf8Sink(const Utf8Sink&) = delete;
  Utf8Sink& operator=(const Utf8Sink&) = delete;
  ~Utf8Sink() { Flush(); }

  // Length (at most 4) bytes of the 4 at Bytes: one fixed-size copy.
  void Put(const char* Bytes, std::size_t Length) {
    if (Used > Room) Flush();
    std::memcpy(Buffer + Used, Bytes, 4);
    Used += Length;
  }
  void PutByte(char C) {
    if (Used > Room) Flush();
    Buffer[Used++] = C;
  }
  void PutCodePoint(uint32_t C) {
    if (C < 0x80) return PutByte(static_cast<char>(C));
    char B[4];
    const std::size_t Length = utf8::Encode(C, B);
    Put(B, Length);
  }
  void PutReplacement() { Put("\xEF\xBF\xBD", 3); }
  // A run of bytes as they are: short ones through the buffer.
  void PutRun(const uint8_t* P, std::size_t Length) {
    if (Length == 0) return;
    if (Length <= ShortRun && Used + Length <= Room) {
      std::memcpy(Buffer + Used, P, Length);
      Used += Length;
      return;
    }
    Flush();
    Out.append(reinterpret_cast<const char*>(P), Length);
  }
  void Flush() {
    Out.append(Buffer, Used);
    Used = 0;
  }

 private:
  // Room for a block, and the 4 bytes a Put may write past it.
  static constexpr std::size_t Room = 1024;
  static constexpr std::size_t ShortRun = 64;
  std::string& Out;
  std::size_t Used = 0;
  char Buffer[Room + 4];
};

// The end of the run of ASCII bytes at P: a block at a time, and the first
// high byte of a block found without a byte loop.
inline const uint8_t* AsciiRunEnd(const uint8_t* P, const uint8_t* End) {
  while (End - P >= BlockSize) {
    const Block High = Load(reinterpret_cast<const char*>(P)) & 0x80;
    if (Any(High)) return P + FirstLane(High);
    P += BlockSize;
  }
  while (P != End && *P < 0x80) ++P;
  return P;
}

// The end of the run of complete, valid UTF-8 sequences at P (the Standard's
// boundaries: no overlong forms, no surrogates, nothing past U+10FFFF). It
// stops before an invalid byte or a sequence the piece cuts. ASCII is
// skipped in bulk only from an ASCII byte, so text of few ASCII letters
// does not pay for a bulk test at every character.
inline const uint8_t* ValidUtf8End(const uint8_t* P, const uint8_t* End) {
  while (P != End) {
    const uint8_t B = *P;
    if (B < 0x80) {
      P = AsciiRunEnd(P, End);
      continue;
    }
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
  return P;
}

}  // namespace htm2txt::encoding
