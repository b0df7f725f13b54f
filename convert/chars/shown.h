// Names and labels from inside a file, or typed by someone, made safe to
// show in a message: a terminal obeys control characters (ESC ] sets the
// window's title, ESC [2J clears the screen), and a NUL ends a C string
// inside a message box. Every control character (C0, DEL, C1) and every
// byte that is not part of valid UTF-8 is written \xHH; what is left is
// cut, on a character's boundary, at a bound, and "..." marks the cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace htm2txt {

// A name shown in a message is kept to this many bytes: a path in a book is
// far shorter, and a message of a thousand names is no longer read.
inline constexpr std::size_t ShownNameLimit = 200;

// The length of the valid UTF-8 sequence at Text[At], or 0.
inline std::size_t Utf8SequenceAt(std::string_view Text, std::size_t At) {
  const auto Byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
  const unsigned char Lead = Byte(At);
  if (Lead < 0x80) return 1;
  std::size_t Length = 0;
  unsigned char Low = 0x80, High = 0xBF;  // the second byte's range
  if (Lead >= 0xC2 && Lead <= 0xDF) Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF) Length = 3, Low = Lead == 0xE0 ? 0xA0 : 0x80, High = Lead == 0xED ? 0x9F : 0xBF;
  else if (Lead >= 0xF0 && Lead <= 0xF4) Length = 4, Low = Lead == 0xF0 ? 0x90 : 0x80, High = Lead == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (At + Length > Text.size()) return 0;
  if (Byte(At + 1) < Low || Byte(At + 1) > High) return 0;
  for (std::size_t i = 2; i < Length; ++i)
    if (Byte(At + i) < 0x80 || Byte(At + i) > 0xBF) return 0;
  return Length;
}

// Text made safe to show, at most about Limit bytes long.
inline std::string Shown(std::string_view Text, std::size_t Limit = ShownNameLimit) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Out;
  for (std::size_t i = 0; i < Text.size();) {
    const std::size_t Valid = Utf8SequenceAt(Text, i);
    const unsigned char Lead = static_cast<unsigned char>(Text[i]);
    const bool Control = Valid == 1 ? Lead < 0x20 || Lead == 0x7F
                                    : Valid == 2 && Lead == 0xC2 && static_cast<unsigned char>(Text[i + 1]) < 0xA0;
    const bool Escaped = Valid == 0 || Control;
    const std::size_t Length = Valid == 0 ? 1 : Valid;
    if (Out.size() + (Escaped ? 4 * Length : Length) > Limit) return Out + "...";
    if (Escaped) {
      for (std::size_t k = 0; k < Length; ++k) {
        const unsigned char b = static_cast<unsigned char>(Text[i + k]);
        Out += "\\x";
        Out += Hex[b >> 4];
        Out += Hex[b & 15];
      }
    } else {
      Out.append(Text.substr(i, Length));
    }
    i += Length;
  }
  return Out;
}

}  // namespace htm2txt
