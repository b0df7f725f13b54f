// What the tokenizer's families of states share (tokenizer.h lists them):
// the character classes, the 16-byte scans, the cursor over the piece being
// read and the steps every family takes with it. Internal to the tokenizer.
//
// The steps are forced inline: each family's loop keeps its cursor in
// registers only while no call takes the cursor's address.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/chars/block.h"
#include "convert/chars/utf8.h"
#include "convert/html/tokenizer.h"

namespace htm2txt::html {

namespace tokenizing {

// ---------------------------------------------------------------------------
// Characters

inline constexpr int Eof = -1;
inline constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

inline bool IsWhitespace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
inline bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAlpha(int c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline constexpr std::array<bool, 256> Alnum = [] {
  std::array<bool, 256> Is{};
  for (int c = 0; c < 256; ++c) Is[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return Is;
}();
inline bool IsAlnum(int c) { return c >= 0 && Alnum[static_cast<std::size_t>(c)]; }
inline bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline char Lower(int c) { return static_cast<char>(IsUpper(c) ? c + 32 : c); }

// Where a piece that stops at End must stop instead so that it holds whole
// UTF-8 sequences: before a sequence the end cuts.
inline const char* WholeSequences(const char* s, const char* End) {
  const char* q = End;
  for (int Back = 0; Back < 3 && q > s && (static_cast<unsigned char>(q[-1]) & 0xC0) == 0x80; ++Back) --q;
  if (q == s) return End;
  return End - (q - 1) < utf8::LengthOf(static_cast<unsigned char>(q[-1])) ? q - 1 : End;
}

// ---------------------------------------------------------------------------
// Runs: 16 bytes tested at once (chars/block.h), the rest one byte at a time.

// The first byte in [p, End) that is one of Stops, or End.
template <char... Stops>
[[gnu::always_inline]] inline const char* ScanTo(const char* p, const char* End) {
  for (; End - p >= BlockSize; p += BlockSize) {
    const Block v = Load(p);
    const Block Hit = std::bit_cast<Block>(((v == static_cast<unsigned char>(Stops)) | ...));
    if (const int Lane = FirstLane(Hit); Lane < BlockSize) return p + Lane;
  }
  while (p < End && ((*p != Stops) && ...)) ++p;
  return p;
}

// The bytes of a name: 0 its own, NameUpper to be lower-cased, NameStop
// where it ends (one of Stops, or a CR).
inline constexpr uint8_t NameUpper = 1, NameStop = 2;
template <char... Stops>
inline constexpr std::array<uint8_t, 256> NameClasses = [] {
  std::array<uint8_t, 256> Class{};
  for (int c = 'A'; c <= 'Z'; ++c) Class[c] = NameUpper;
  ((Class[static_cast<unsigned char>(Stops)] = NameStop), ...);
  Class['\r'] = NameStop;
  return Class;
}();

// The run of Byte at p.
inline std::string_view Repeats(const char* p, const char* End, char Byte) {
  const char* e = p;
  while (e < End && *e == Byte) ++e;
  return {p, static_cast<std::size_t>(e - p)};
}

// ---------------------------------------------------------------------------
// Named references read whole (data and attribute values both take them so)

// The hash of a reference's name (FNV-1a), one byte at a time so that a
// scan that reads the name can compute it on the way.
inline constexpr uint32_t NameHashStart = 2166136261u;
constexpr uint32_t NameHashStep(uint32_t h, char b) { return (h ^ static_cast<unsigned char>(b)) * 16777619u; }

// The index of a whole name whose hash is Hash, or NamedReferenceCount: a
// hash table of the names made at the first use, twice as many slots as
// names (a power of two) so that a probe rarely goes on. Inline: data and
// attribute values read most references through it.
inline std::size_t Lookup(std::string_view Name, uint32_t Hash) {
  constexpr std::size_t Slots = 8192;
  static_assert(Slots >= 2 * NamedReferenceCount && NamedReferenceCount < 0xFFFF);
  static const auto Table = [] {
    std::array<uint16_t, Slots> t;
    t.fill(0xFFFF);
    for (std::size_t i = 0; i < NamedReferenceCount; ++i) {
      uint32_t h = NameHashStart;
      for (char b : ReferenceName(i)) h = NameHashStep(h, b);
      std::size_t Slot = h & (Slots - 1);
      while (t[Slot] != 0xFFFF) Slot = (Slot + 1) & (Slots - 1);
      t[Slot] = static_cast<uint16_t>(i);
    }
    return t;
  }();
  for (std::size_t Slot = Hash & (Slots - 1); Table[Slot] != 0xFFFF; Slot = (Slot + 1) & (Slots - 1))
    if (const std::string_view Known = ReferenceName(Table[Slot]); Known.size() == Name.size()) {
      std::size_t k = 0;  // names are short: no call to compare them
      while (k < Name.size() && Known[k] == Name[k]) ++k;
      if (k == Name.size()) return Table[Slot];
    }
  return NamedReferenceCount;
}

// The named reference whose whole name and ';' are at hand at q (after its
// '&'): its index, After the byte after the ';'; or NamedReferenceCount.
// Most references are read so, and a name with its ';' is always the
// longest match.
[[gnu::always_inline]] inline std::size_t WholeName(const char* q, const char* End, const char*& After) {
  const char* e = q;
  const char* Longest = End - q > static_cast<long>(LongestReferenceName) ? q + LongestReferenceName : End;
  uint32_t Hash = NameHashStart;
  for (; e < Longest && Alnum[static_cast<unsigned char>(*e)]; ++e) Hash = NameHashStep(Hash, *e);
  if (e == q || e == End || *e != ';') return NamedReferenceCount;
  After = e + 1;
  return Lookup({q, static_cast<std::size_t>(e + 1 - q)}, NameHashStep(Hash, ';'));
}

}  // namespace tokenizing

// ---------------------------------------------------------------------------
// The cursor and the steps

// The piece [p, End) (End the page's end when Final) and its current input
// character: c its first byte, or the end; Length its bytes.
struct Tokenizer::Cursor {
  const char* p;
  const char* End;
  bool Final;
  int c = tokenizing::Eof;
  std::size_t Length = 0;

  // The current input character as text (a CR reads as LF).
  std::string_view Current() const { return *p == '\r' ? std::string_view("\n") : std::string_view(p, Length); }

  // Whether the next characters are Word: 1 yes, 0 no, -1 not known yet.
  int Next(std::string_view Word, bool AnyCase) const {
    for (std::size_t i = 0; i < Word.size(); ++i) {
      if (p + i == End) return Final ? 0 : -1;
      if (AnyCase ? tokenizing::Lower(static_cast<unsigned char>(p[i])) != Word[i] : p[i] != Word[i]) return 0;
    }
    return 1;
  }

  // A run of ordinary characters from p up to one of Stops (CR always ends
  // one), cut so that it holds whole UTF-8 sequences.
  template <char... Stops>
  [[gnu::always_inline]] std::string_view RunTo() {
    const char* e = tokenizing::ScanTo<'\r', Stops...>(p, End);
    if (e == End && !Final) e = tokenizing::WholeSequences(p, End);
    const std::string_view Run(p, static_cast<std::size_t>(e - p));
    p = e;
    return Run;
  }
};

// The next input character, after a LF that ends a CR LF: false when the
// piece ends before it is whole and the page goes on.
[[gnu::always_inline]] inline bool Tokenizer::Read(Cursor& r) {
  if (SkipLf && r.p < r.End) {
    SkipLf = false;
    if (*r.p == '\n') ++r.p;
  }
  r.c = tokenizing::Eof;
  r.Length = 0;
  if (r.p < r.End) {
    r.c = static_cast<unsigned char>(*r.p);
    r.Length = 1;
    if (r.c == '\r') {
      r.c = '\n';
    } else if (r.c >= 0x80) {
      const auto Want = static_cast<std::size_t>(utf8::LengthOf(r.c));
      while (r.Length < Want && r.p + r.Length < r.End && (static_cast<unsigned char>(r.p[r.Length]) & 0xC0) == 0x80)
        ++r.Length;
      if (r.Length < Want && r.p + r.Length == r.End && !r.Final) return false;
    }
  } else if (!r.Final) {
    return false;
  }
  return true;
}

// The current input character, consumed.
[[gnu::always_inline]] inline void Tokenizer::Consume(Cursor& r) {
  if (*r.p == '\r') SkipLf = true;
  r.p += r.Length;
}

// Text up to Stops, a CR as LF.
template <char... Stops>
[[gnu::always_inline]] inline void Tokenizer::TextTo(Cursor& r) {
  if (*r.p == '\r') {
    Text("\n");
    Consume(r);
  } else if (const std::string_view Run = r.RunTo<Stops...>(); !Run.empty()) {
    Text(Run);
  }
}

// A part of the token in progress up to Stops, a CR as LF.
template <char... Stops>
[[gnu::always_inline]] inline void Tokenizer::PutTo(Cursor& r, Part Which) {
  if (*r.p == '\r') {
    Put(Which, "\n");
    Consume(r);
  } else if (const std::string_view Run = r.RunTo<Stops...>(); !Run.empty()) {
    Put(Which, Run);
  }
}

// A piece of a tag's name: a start tag's is kept as far as it could become
// the last start tag.
[[gnu::always_inline]] inline void Tokenizer::PutTagName(std::string_view S) {
  if (Kind == TagKind::Start && TagNameLength + S.size() > LastStartTagCapacity) {
    TagNameLength = LastStartTagCapacity + 1;
  } else if (Kind == TagKind::Start) {
    for (char b : S) TagNameSoFar[TagNameLength++] = b;  // names are short: no call to copy them
  }
  Sink.Piece(Part::TagName, S);
}

// A name up to Stops (or a CR), lower-cased. Names are short: one byte at a
// time through a table is quicker here than blocks.
template <char... Stops>
[[gnu::always_inline]] inline void Tokenizer::NameTo(Cursor& r, Part Which) {
  constexpr const std::array<uint8_t, 256>& Class = tokenizing::NameClasses<Stops...>;
  const char* e = r.p;
  uint8_t Upper = 0;
  for (; e < r.End && Class[static_cast<unsigned char>(*e)] != tokenizing::NameStop; ++e)
    Upper |= Class[static_cast<unsigned char>(*e)];
  if (e == r.End && !r.Final) e = tokenizing::WholeSequences(r.p, r.End);
  if (Upper)
    PutLowered(Which, r.p, e);
  else if (e > r.p && Which == Part::TagName)
    PutTagName({r.p, static_cast<std::size_t>(e - r.p)});
  else if (e > r.p)
    Put(Which, {r.p, static_cast<std::size_t>(e - r.p)});
  r.p = e;
}

[[gnu::always_inline]] inline void Tokenizer::StartTag(TagKind K) {
  FlushText();
  Kind = K;
  SelfClosing = false;
  TagNameLength = 0;
  NamesOverBudget = false;
  Names.clear();
  Known.clear();
  if (!KnownSet.empty()) KnownSet.clear();
  Sink.BeginTag(K);
}

}  // namespace htm2txt::html
