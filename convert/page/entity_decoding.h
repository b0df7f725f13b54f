// Entity decoding for the page's own text, one pass. A reference is '&', one
// to six letters and ';' (the longest name in Entities, "&agrave;", has
// six). Names hold no other byte, and no decoded byte but the '&' of "&amp;"
// can be part of a name, so after "&amp;" the new '&' may start a reference
// of its own. Decoding row by row in table order, "&quot;" has already been
// done by then, so a "&quot;" made that way stays as it is.
//
// A reference that crosses chunks goes byte by byte (Feed, DecodePiece), one
// wholly in its chunk straight from it (DecodeInChunk). All inline: the text
// phase's loop is built around them, and the attribute line and
// DecodeEntities use the same decoder.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/page/rules.h"
#include "convert/source/run_io.h"

namespace htm2txt {

inline constexpr int MaxNameLetters = 6;
static_assert([] {
  std::size_t Longest = 0;
  for (const EntityRow& Row : Entities) Longest = Row.Name.size() > Longest ? Row.Name.size() : Longest;
  return Longest == MaxNameLetters + 2;  // with '&' and ';'
}());

// A name's letters, lower-cased (setting 0x20 lower-cases a letter), one
// byte each from the lowest, packed into one number with their count in the
// top byte (six letters leave it free).
inline constexpr int CountShift = 56;
static_assert(8 * MaxNameLetters <= CountShift);

constexpr uint64_t NameKey(const char* Letters, int Count) {
  uint64_t Key = static_cast<uint64_t>(Count) << CountShift;
  for (int i = 0; i < Count; ++i) Key |= static_cast<uint64_t>(static_cast<unsigned char>(Letters[i]) | 0x20) << 8 * i;
  return Key;
}

// Fibonacci hashing: the key times 2^64 divided by the golden ratio, whose
// high bits spread the keys over the slots.
constexpr std::size_t SlotOf(uint64_t Key, std::size_t Mask) {
  return static_cast<std::size_t>((Key * 0x9E3779B97F4A7C15ull) >> 40) & Mask;
}

// Each distinct name of Entities with the byte for a capital first letter
// (its first row) and for any other (its second row, or the first again when
// the name has one row).
struct NameSlot {
  uint64_t Key = 0;  // 0: empty slot
  unsigned char Capital = 0;
  unsigned char Small = 0;
  bool IsQuot = false;  // row 1
  bool IsAmp = false;   // row 2
};

inline constexpr std::size_t NameSlots = 256;

constexpr std::array<NameSlot, NameSlots> MakeNameIndex() {
  std::array<NameSlot, NameSlots> Index{};
  for (std::size_t Row = 0; Row < Entities.size(); ++Row) {
    std::string_view Name = Entities[Row].Name;
    uint64_t Key = NameKey(Name.data() + 1, static_cast<int>(Name.size()) - 2);
    std::size_t Slot = SlotOf(Key, NameSlots - 1);
    while (Index[Slot].Key != 0 && Index[Slot].Key != Key) Slot = (Slot + 1) & (NameSlots - 1);
    if (Index[Slot].Key == Key) {
      Index[Slot].Small = Entities[Row].Ch;  // the second row of a letter name
    } else {
      Index[Slot] = {Key, Entities[Row].Ch, Entities[Row].Ch, Row == 0, Row == 1};
    }
  }
  return Index;
}

inline constexpr std::array<NameSlot, NameSlots> NameIndex = MakeNameIndex();

inline const NameSlot* FindKey(uint64_t Key) {
  for (std::size_t Slot = SlotOf(Key, NameSlots - 1);; Slot = (Slot + 1) & (NameSlots - 1)) {
    if (NameIndex[Slot].Key == Key) return &NameIndex[Slot];
    if (NameIndex[Slot].Key == 0) return nullptr;
  }
}

inline const NameSlot* FindName(const char* Letters, int Count) { return FindKey(NameKey(Letters, Count)); }

// The same key from eight bytes that may be read at Letters, in one load
// where the machine stores the lowest byte first.
inline uint64_t NameKeyOf8(const char* Letters, int Count) {
  if constexpr (std::endian::native != std::endian::little) return NameKey(Letters, Count);
  uint64_t Word;
  std::memcpy(&Word, Letters, sizeof Word);
  uint64_t Mask = (uint64_t{1} << 8 * Count) - 1;
  return ((Word | 0x2020202020202020ull) & Mask) | static_cast<uint64_t>(Count) << CountShift;
}

// The bytes a decoded reference is written as: the byte of its row (the
// capital one where the name's first letter is a capital), or with the Utf8
// option a byte from 0x80 on as its two UTF-8 bytes (U+0080..U+00FF: C2 or C3
// and a continuation byte).
struct Written {
  std::array<char, 2> Bytes;
  std::size_t Count;
};

inline Written WrittenAs(const NameSlot& Name, unsigned char First, bool Utf8) {
  unsigned char Ch = First >= 'A' && First <= 'Z' ? Name.Capital : Name.Small;
  if (Ch >= 0x80 && Utf8) return {{static_cast<char>(0xC0 | Ch >> 6), static_cast<char>(0x80 | (Ch & 0x3F))}, 2};
  return {{static_cast<char>(Ch), 0}, 1};
}

// A reference in progress: its bytes so far, starting with '&'. Lives in the
// run's state, because a reference may straddle two chunks of the page.
struct Reference {
  std::array<char, MaxNameLetters + 1> Bytes{};
  int Length = 0;         // 0: no reference in progress
  bool FromAmp = false;   // the '&' was decoded from "&amp;"
};

inline void Begin(Reference& Ref, bool FromAmp) {
  Ref.Bytes[0] = '&';
  Ref.Length = 1;
  Ref.FromAmp = FromAmp;
}

// Gives up the reference in progress: its bytes are plain text.
template <class Emit>
void Abandon(Reference& Ref, Emit& Out) {
  Out(Ref.Bytes.data(), static_cast<std::size_t>(Ref.Length));
  Ref.Length = 0;
}

// Reference rule, byte by byte (a reference across chunks, or one the chunk
// path leaves): offers the next byte to the reference in progress (Utf8: the
// run's option). Answers whether the reference took it; if not, the reference
// is given up and the byte is the caller's to handle.
template <class Emit>
bool Feed(Reference& Ref, unsigned char c, bool Utf8, Emit& Out) {
  if (IsLetter(c) && Ref.Length <= MaxNameLetters) {
    Ref.Bytes[Ref.Length++] = static_cast<char>(c);
    return true;
  }
  if (c == ';') {
    const NameSlot* Name = Ref.Length > 1 ? FindName(Ref.Bytes.data() + 1, Ref.Length - 1) : nullptr;
    if (Name != nullptr && !(Name->IsQuot && Ref.FromAmp)) {
      if (Name->IsAmp) {
        Begin(Ref, true);
      } else {
        Written Bytes = WrittenAs(*Name, static_cast<unsigned char>(Ref.Bytes[1]), Utf8);
        Out(Bytes.Bytes.data(), Bytes.Count);
        Ref.Length = 0;
      }
      return true;
    }
    Abandon(Ref, Out);
    char Semicolon = ';';
    Out(&Semicolon, 1);
    return true;
  }
  Abandon(Ref, Out);
  return false;
}

// Decodes the next Count bytes of a text that may go on in later pieces; a
// reference in progress at the end stays in Ref.
template <class Emit>
void DecodePiece(Reference& Ref, const char* Text, std::size_t Count, bool Utf8, Emit& Out) {
  for (std::size_t i = 0; i < Count; ++i) {
    unsigned char c = static_cast<unsigned char>(Text[i]);
    if (Ref.Length > 0 && Feed(Ref, c, Utf8, Out)) continue;
    if (c == '&') {
      Begin(Ref, false);
      continue;
    }
    const void* Next = std::memchr(Text + i, '&', Count - i);
    std::size_t To = Next != nullptr ? static_cast<std::size_t>(static_cast<const char*>(Next) - Text) : Count;
    Out(Text + i, To - i);
    i = To - 1;
  }
}

// Reference rule, for a reference wholly in the chunk (p: after its '&'):
// '&', one to six letters and ';' naming a row of Entities is put as its
// byte. Answers the bytes taken, or 0 where the reference is left to Feed:
// not one, one that may cross the chunk's end, or "&amp;" where the '&' it
// gives may begin another (a letter follows, or a line end, which the text
// phase drops).
inline int DecodeInChunk(Output& Out, const char* p, const char* End, bool Utf8) {
  if (End - p <= MaxNameLetters + 1) return 0;
  int Letters = 0;
  while (Letters <= MaxNameLetters && IsLetter(static_cast<unsigned char>(p[Letters]))) ++Letters;
  if (Letters == 0 || Letters > MaxNameLetters || p[Letters] != ';') return 0;
  const NameSlot* Name = FindKey(NameKeyOf8(p, Letters));
  if (Name == nullptr) return 0;
  if (Name->IsAmp) {
    unsigned char After = static_cast<unsigned char>(p[Letters + 1]);
    if (IsLetter(After) || After == '\r' || After == '\n') return 0;
  }
  Written Bytes = WrittenAs(*Name, static_cast<unsigned char>(p[0]), Utf8);
  PutByte(Out, Bytes.Bytes[0]);
  if (Bytes.Count > 1) PutByte(Out, Bytes.Bytes[1]);
  return Letters + 1;
}

}  // namespace htm2txt
