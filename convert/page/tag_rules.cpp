// Tag rules for the page's own text: the break rows, the attribute capture
// and the title test, straight from the chunk and piece by piece, and
// ClassifyTag, which applies them to one whole tag.
#include "convert/page/tag_rules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace htm2txt {

namespace {

// ---------------------------------------------------------------------------
// Break rows: the rows that matter, and where they may begin.

// A row that holds another row adds nothing to the substring test ("/P"
// holds "P", "FRAMESET" holds "FRAME"), so the scan looks for the rest only.
constexpr bool HoldsOtherRow(std::size_t r) {
  for (std::size_t o = 0; o < BreakTags.size(); ++o)
    if (o != r && BreakTags[r].find(BreakTags[o]) != std::string_view::npos &&
        (BreakTags[o].size() < BreakTags[r].size() || o < r))
      return true;
  return false;
}

constexpr std::size_t CountEssentialRows() {
  std::size_t n = 0;
  for (std::size_t r = 0; r < BreakTags.size(); ++r) n += !HoldsOtherRow(r);
  return n;
}

constexpr auto EssentialBreakRows = [] {
  std::array<std::string_view, CountEssentialRows()> Rows{};
  std::size_t n = 0;
  for (std::size_t r = 0; r < BreakTags.size(); ++r)
    if (!HoldsOtherRow(r)) Rows[n++] = BreakTags[r];
  return Rows;
}();

// Byte pairs, in any case, that begin an essential row, as a 64K-bit map; a
// one-byte row marks every pair that begins with it. A hit is then checked
// row by row, so the map only has to rule out quickly.
using PairMap = std::array<uint64_t, 65536 / 64>;

constexpr void Mark(PairMap& Map, unsigned Pair) { Map[Pair / 64] |= uint64_t{1} << (Pair % 64); }

constexpr PairMap BreakPairs = [] {
  PairMap Map{};
  for (std::string_view Row : EssentialBreakRows) {
    unsigned char a = static_cast<unsigned char>(Row[0]);
    for (unsigned char First : {a, ToLower(a)}) {
      if (Row.size() == 1) {
        for (unsigned Second = 0; Second < 256; ++Second) Mark(Map, First << 8 | Second);
      } else {
        unsigned char b = static_cast<unsigned char>(Row[1]);
        Mark(Map, First << 8 | b);
        Mark(Map, First << 8 | ToLower(b));
      }
    }
  }
  return Map;
}();

bool PairBegins(unsigned Pair) { return BreakPairs[Pair / 64] >> (Pair % 64) & 1; }

bool RowAt(const char* s, std::size_t Left) {
  for (std::string_view Row : EssentialBreakRows)
    if (Row.size() <= Left && MatchesUpper(s, Row)) return true;
  return false;
}

// Break rule, byte pair by byte pair (the pieces of a tag across chunks, and
// a chunk's last bytes): does s[0, n), upper-cased, hold a BreakTags row?
bool HoldsBreakTag(const char* s, std::size_t n) {
  if (n == 0) return false;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (PairBegins(u[i] << 8 | u[i + 1]) && RowAt(s + i, n - i)) return true;
  // The last byte pairs with nothing: only a one-byte row can stand there
  // (no row holds a NUL, so its pair with 0 is marked only for those).
  return PairBegins(u[n - 1] << 8) && RowAt(s + n - 1, 1);
}

// The first two bytes of the essential rows, as BreakRowLanes looks for them.
// A lower-cased letter is compared with v | 0x20, which no other byte gives.
constexpr std::string_view WholeRowPairs = "P BR HR TR LI OL UL H1 H2 H3 H4 H5 H6 H7 ";
constexpr std::string_view BegunRowPairs = "CE TA DI FO FR ";

// The pairs above are the essential rows' first two bytes: whole where the
// row is no longer, begun where it is.
constexpr bool PairsMatchRows() {
  auto Listed = [](std::string_view Pairs, std::string_view Start) {
    for (std::size_t i = 0; i < Pairs.size(); i = Pairs.find(' ', i) + 1)
      if (Pairs.substr(i, Pairs.find(' ', i) - i) == Start) return true;
    return false;
  };
  std::size_t Whole = 0, Begun = 0;
  for (std::string_view Row : EssentialBreakRows) {
    std::string_view Start = Row.substr(0, 2);
    if (!Listed(Row.size() <= 2 ? WholeRowPairs : BegunRowPairs, Start)) return false;
    Whole += Row.size() <= 2;
    Begun += Row.size() > 2 && Start != "DI";  // DIR and DIV share theirs
  }
  auto Count = [](std::string_view Pairs) {
    std::size_t n = 0;
    for (char c : Pairs) n += c == ' ';
    return n;
  };
  return Whole == Count(WholeRowPairs) && Begun + 1 == Count(BegunRowPairs);
}
static_assert(PairsMatchRows(), "BreakRowLanes must look for the first two bytes of every essential row");

}  // namespace

// ---------------------------------------------------------------------------
// Straight from the chunk.

bool HoldsBreakRowInChunk(const char* s, std::size_t n, const char* Limit) {
  std::size_t k = 0;
  for (; k < n && Limit - (s + k) > BlockSize; k += BlockSize) {
    Block In = n - k >= BlockSize ? ~Block{} : UpTo(static_cast<int>(n - k) - 1);
    RowLanes Rows = BreakRowLanes(s + k);
    if (Any(Rows.Whole & In)) return true;
    for (Block Begun = Rows.Begun & In; Any(Begun);) {
      int Lane = FirstLane(Begun);
      if (RowAt(s + k + Lane, n - k - Lane)) return true;
      Begun[Lane] = 0;
    }
  }
  return k < n && HoldsBreakTag(s + k, n - k);
}

const char* FindInChunk(const char* p, const char* End, const char* Limit, char Byte) {
  for (; p < End && Limit - p >= BlockSize; p += BlockSize) {
    int Lane = FirstLane(Is(Load(p), Byte));
    if (Lane < BlockSize || End - p <= BlockSize) return Lane < End - p ? p + Lane : End;
  }
  while (p < End && *p != Byte) ++p;
  return p;
}

void CaptureInChunk(const char* s, std::size_t n, const char* Limit, std::string_view& AttrPrefix,
                    HeldValue& AttrValue) {
  const char* End = s + n;
  std::array<const char*, Specials.size()> Value{};
  // Every marker ends in '=' and a double quote: only such a quote can end one.
  for (const char* q = s; (q = FindInChunk(q, End, Limit, '"')) < End; ++q) {
    if (q == s || q[-1] != '=') continue;
    for (std::size_t Row = 0; Row < Specials.size(); ++Row) {
      std::string_view Marker = Specials[Row].Marker;
      if (Value[Row] == nullptr && static_cast<std::size_t>(q + 1 - s) >= Marker.size() &&
          MatchesUpper(q + 1 - Marker.size(), Marker))
        Value[Row] = q + 1;
    }
  }
  for (std::size_t Row = 0; Row < Specials.size(); ++Row) {
    if (Value[Row] == nullptr) continue;
    const char* Quote = FindInChunk(Value[Row], End, Limit, '"');
    if (Quote == End || Quote == Value[Row]) continue;
    AttrPrefix = Specials[Row].Prefix;
    AttrValue.Clear();
    AttrValue.Append(Value[Row], static_cast<std::size_t>(Quote - Value[Row]));
  }
}
static_assert([] {
  for (const SpecialReplacements& Row : Specials)
    if (!Row.Marker.ends_with("=\"")) return false;
  return true;
}());

void ClassifyInChunk(const char* s, std::size_t n, const char* Limit, bool& Breaks, std::string_view& AttrPrefix,
                     HeldValue& AttrValue, bool& IsTitle) {
  if (!Breaks) Breaks = HoldsBreakRowInChunk(s, n, Limit);
  // Title rule: the upper-cased tag begins with TitleTag.
  if (n >= TitleTag.size() && MatchesUpper(s, TitleTag)) IsTitle = true;
  if (FindInChunk(s, s + n, Limit, '"') != s + n) CaptureInChunk(s, n, Limit, AttrPrefix, AttrValue);
}

// ---------------------------------------------------------------------------
// Piece by piece.

namespace {

// Attribute rule, piece by piece: does Specials[Row].Marker end at Piece[At]
// (a double quote)? The bytes in front of it may lie in the tail of earlier
// pieces.
bool MarkerEndsAt(const TagScan& Tag, const char* Piece, std::size_t At, std::string_view Marker) {
  std::size_t Before = Marker.size() - 1;
  if (At >= Before) return MatchesUpper(Piece + At - Before, Marker);
  std::size_t FromTail = Before - At;
  if (FromTail > Tag.TailLength) return false;
  std::array<char, TailSize + 1> Window{};
  std::memcpy(Window.data(), Tag.Tail.data() + Tag.TailLength - FromTail, FromTail);
  std::memcpy(Window.data() + FromTail, Piece, At + 1);
  return MatchesUpper(Window.data(), Marker);
}

// The tail of the pieces before and the first bytes of this one, where a
// text that begins in the one and ends in the other stands whole.
struct Seam {
  std::array<char, 2 * TailSize> Bytes{};
  std::size_t Size = 0;
};

Seam SeamOf(const TagScan& Tag, const char* Piece, std::size_t n) {
  Seam Joined;
  std::size_t Front = n < TailSize ? n : TailSize;
  std::memcpy(Joined.Bytes.data(), Tag.Tail.data(), Tag.TailLength);
  std::memcpy(Joined.Bytes.data() + Tag.TailLength, Piece, Front);
  Joined.Size = Tag.TailLength + Front;
  return Joined;
}

// Does Closer, followed by a space or '>', stand anywhere in s[0, n)?
bool HoldsCloser(const char* s, std::size_t n, std::string_view Closer) {
  for (std::size_t i = 0; i + Closer.size() < n; ++i) {
    char After = s[i + Closer.size()];
    if (s[i] == '/' && (After == ' ' || After == '>') && MatchesUpper(s + i, Closer)) return true;
  }
  return false;
}

}  // namespace

void WatchForElements(TagScan& Tag, const char* Piece, std::size_t n) {
  if (Tag.Closer.empty() || Tag.Closes) return;
  if (Tag.TailLength > 0) {
    Seam Joined = SeamOf(Tag, Piece, n);
    Tag.Closes = HoldsCloser(Joined.Bytes.data(), Joined.Size, Tag.Closer);
  }
  if (!Tag.Closes) Tag.Closes = HoldsCloser(Piece, n, Tag.Closer);
}

void ScanTagPiece(TagScan& Tag, const char* Piece, std::size_t n, bool Last) {
  for (std::size_t i = 0; Tag.Length + static_cast<int64_t>(i) < static_cast<int64_t>(Tag.Head.size()) && i < n; ++i)
    Tag.Head[static_cast<std::size_t>(Tag.Length) + i] = static_cast<char>(ToUpper(static_cast<unsigned char>(Piece[i])));

  if (!Tag.Breaks && Tag.TailLength > 0) {
    // A row may begin in the tail and end in this piece.
    Seam Joined = SeamOf(Tag, Piece, n);
    Tag.Breaks = HoldsBreakTag(Joined.Bytes.data(), Joined.Size);
  }
  if (!Tag.Breaks) Tag.Breaks = HoldsBreakTag(Piece, n);

  // Every marker ends in a double quote and every value ends at the next one,
  // so the double quotes of the piece drive the attribute capture.
  std::array<std::size_t, Specials.size()> From{};
  bool Pending = false;
  for (std::size_t Row = 0; Row < Specials.size(); ++Row) Pending |= Tag.State[Row] != Capture::Finished;
  for (std::size_t At = 0; Pending && At < n; ++At) {
    At = static_cast<std::size_t>(FindByte(Piece + At, Piece + n, '"') - Piece);
    if (At == n) break;
    for (std::size_t Row = 0; Row < Specials.size(); ++Row) {
      if (Tag.State[Row] == Capture::Capturing) {
        Tag.Value[Row].Append(Piece + From[Row], At - From[Row]);
        Tag.State[Row] = Capture::Finished;
      } else if (Tag.State[Row] == Capture::Searching && MarkerEndsAt(Tag, Piece, At, Specials[Row].Marker)) {
        Tag.State[Row] = Capture::Capturing;
        From[Row] = At + 1;
      }
    }
  }
  for (std::size_t Row = 0; Row < Specials.size(); ++Row)
    if (Tag.State[Row] == Capture::Capturing) Tag.Value[Row].Append(Piece + From[Row], n - From[Row]);

  if (Last) {
    // No later piece needs the tail.
  } else if (n >= TailSize) {
    std::memcpy(Tag.Tail.data(), Piece + n - TailSize, TailSize);
    Tag.TailLength = TailSize;
  } else {
    std::size_t Keep = Tag.TailLength + n > TailSize ? TailSize - n : Tag.TailLength;
    std::memmove(Tag.Tail.data(), Tag.Tail.data() + Tag.TailLength - Keep, Keep);
    std::memcpy(Tag.Tail.data() + Keep, Piece, n);
    Tag.TailLength = Keep + n;
  }
  Tag.Length += static_cast<int64_t>(n);
}

void FinishTag(TagScan& Tag, bool& Breaks, std::string_view& AttrPrefix, HeldValue& AttrValue, bool& IsTitle) {
  Breaks = Tag.Breaks;
  AttrPrefix = {};
  AttrValue.Clear();
  for (std::size_t Row = 0; Row < Specials.size(); ++Row) {
    if (Tag.State[Row] == Capture::Finished && !Tag.Value[Row].empty()) {
      AttrPrefix = Specials[Row].Prefix;
      swap(AttrValue, Tag.Value[Row]);  // an earlier row's value comes back here and is cleared
    }
    if (Tag.State[Row] != Capture::Searching) Tag.Value[Row].Clear();
    Tag.State[Row] = Capture::Searching;
  }
  IsTitle = Tag.Length >= static_cast<int64_t>(TitleTag.size()) && std::string_view(Tag.Head.data(), TitleTag.size()) == TitleTag;
  Tag.Length = 0;
  Tag.Breaks = false;
  Tag.TailLength = 0;
}

void FollowSkippedElements(TagScan& Tag) {
  if (!Tag.Closer.empty()) {
    if (Tag.Closes) Tag.Closer = {};
    Tag.Closes = false;
    return;
  }
  for (const SkippedElement& Element : SkippedElements) {
    std::size_t n = Element.Name.size();
    if (Tag.Length <= static_cast<int64_t>(n) || std::string_view(Tag.Head.data(), n) != Element.Name) continue;
    char After = Tag.Head[n];
    if (After == ' ' || After == '>' || After == '/') Tag.Closer = Element.Closer;
  }
}

void FollowElementsInChunk(TagScan& Tag, const char* s, std::size_t n) {
  if (!Tag.Closer.empty()) {
    if (HoldsCloser(s, n, Tag.Closer)) Tag.Closer = {};
    return;
  }
  for (const SkippedElement& Element : SkippedElements) {
    std::size_t k = Element.Name.size();
    if (n <= k || !MatchesUpper(s, Element.Name)) continue;
    if (s[k] == ' ' || s[k] == '>' || s[k] == '/') Tag.Closer = Element.Closer;
  }
}

// ---------------------------------------------------------------------------
// One whole tag.

TagClass ClassifyTag(std::string_view TagText) {
  // As the run classifies a tag that lies in its chunk, with the bytes after
  // the tag zero.
  std::string Chunk(TagText.size() + BlockSize + 1, '\0');
  TagText.copy(Chunk.data(), TagText.size());
  TagClass Class;
  std::string_view Prefix;
  HeldValue Value;
  ClassifyInChunk(Chunk.data(), TagText.size(), Chunk.data() + Chunk.size(), Class.Breaks, Prefix, Value,
                  Class.IsTitle);
  if (!Prefix.empty()) {
    Class.AttrLine.assign(Prefix);
    Value.StreamOut([&Class](const char* Bytes, std::size_t Count) { Class.AttrLine.append(Bytes, Count); });
  }
  return Class;
}

}  // namespace htm2txt
