// The conversion run: one forward pass over the page, tag and text phases in
// turn, each paragraph written as soon as it is known.
//
// Nothing grows with the page: the tag and the text run stream through while
// what matters about them is decided on the way (whether the tag breaks the
// line, its labelled attribute value, whether it is the title tag). Only a
// captured attribute value is kept until its tag ends, because its line is
// written before the text that follows the tag; a HeldValue keeps it in
// bounded memory, the rest of a long one in a temporary file.
//
// Each phase has two ways through, with the same result: a tag or reference
// that lies wholly in its chunk (nearly every one) is decided straight from
// the chunk, 16 bytes at a time; one that crosses a chunk border streams
// through piece by piece. The table above the rules in the header names the
// function that decides each rule on each way.
#include "convert/htm2txt.h"
#include "convert/page_rules.h"

#include <bit>
#include <cstring>
#include <memory>

#include "convert/block.h"
#include "convert/entity_decoding.h"
#include "convert/held_value.h"
#include "convert/reading_text.h"
#include "convert/run_io.h"
#include "platform/files.h"

namespace htm2txt {

namespace {

// ---------------------------------------------------------------------------
// Tag classification while the tag streams by. Every rule is a substring test
// on the upper-cased tag, so the tag is seen in pieces and a window of its
// last bytes catches what straddles two pieces.

// The longest text any rule looks for is the description marker; the tail
// holds all of it but the byte in the piece at hand.
constexpr std::size_t TailSize = Specials[1].Marker.size() - 1;
static_assert([] {
  for (const SpecialReplacements& Row : Specials)
    if (Row.Marker.size() > TailSize + 1) return false;
  for (std::string_view Row : BreakTags)
    if (Row.size() > TailSize + 1) return false;
  return true;
}(), "the description marker must be the longest text the tail holds");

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

// ---------------------------------------------------------------------------
// Tag classification straight from the chunk, for the common tag that begins
// and ends in one chunk: no pieces, no tail, no per-tag state.

// Break rule, 16 lanes at a time: the lanes of p[0, 16) where a BreakTags row
// stands whole (Whole) or where a longer one may begin (Begun), from the
// first two bytes of the essential rows (the pairs below); p[16] is read too.
// A lower-cased letter is compared with v | 0x20, which no other byte gives.
constexpr std::string_view WholeRowPairs = "P BR HR TR LI OL UL H1 H2 H3 H4 H5 H6 H7 ";
constexpr std::string_view BegunRowPairs = "CE TA DI FO FR ";

struct RowLanes {
  Block Whole, Begun;
};

RowLanes BreakRowLanes(const char* p) {
  Block v = Load(p), Next = Load(p + 1);
  Block Low = v | 0x20, NextLow = Next | 0x20;
  Block R = Is(NextLow, 'r');
  Block Digit = std::bit_cast<Block>(static_cast<Block>(Next - '1') < 7);  // 1 to 7
  Block Whole = Is(Low, 'p') | ((Is(Low, 'b') | Is(Low, 'h') | Is(Low, 't')) & R) | (Is(Low, 'l') & Is(NextLow, 'i')) |
                ((Is(Low, 'o') | Is(Low, 'u')) & Is(NextLow, 'l')) | (Is(Low, 'h') & Digit);
  Block Begun = (Is(Low, 'c') & Is(NextLow, 'e')) | (Is(Low, 't') & Is(NextLow, 'a')) |
                (Is(Low, 'd') & Is(NextLow, 'i')) | (Is(Low, 'f') & (Is(NextLow, 'o') | R));
  return {Whole, Begun};
}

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

// Break rule for a tag wholly in the chunk (Limit: where the chunk's bytes
// end): does its upper-cased text hold a BreakTags row anywhere?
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

// The first Byte in [p, End), or End, a block at a time while the chunk
// (up to Limit) holds a whole block.
const char* FindInChunk(const char* p, const char* End, const char* Limit, char Byte) {
  for (; p < End && Limit - p >= BlockSize; p += BlockSize) {
    int Lane = FirstLane(Is(Load(p), Byte));
    if (Lane < BlockSize || End - p <= BlockSize) return Lane < End - p ? p + Lane : End;
  }
  while (p < End && *p != Byte) ++p;
  return p;
}

// Attribute rule for a tag wholly in the chunk: for each Specials row in
// order, the value from where its Marker first stands to the next double
// quote; a later row's non-empty value replaces an earlier one's line.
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

// Break, title and attribute rules for a tag wholly in the chunk. Breaks,
// the attribute line (AttrPrefix, AttrValue) and IsTitle are only ever set:
// a break already pending is not looked for again.
void ClassifyInChunk(const char* s, std::size_t n, const char* Limit, bool& Breaks, std::string_view& AttrPrefix,
                     HeldValue& AttrValue, bool& IsTitle) {
  if (!Breaks) Breaks = HoldsBreakRowInChunk(s, n, Limit);
  // Title rule: the upper-cased tag begins with TitleTag.
  if (n >= TitleTag.size() && MatchesUpper(s, TitleTag)) IsTitle = true;
  if (FindInChunk(s, s + n, Limit, '"') != s + n) CaptureInChunk(s, n, Limit, AttrPrefix, AttrValue);
}

// The same rules for a tag of at most 16 bytes, from its one block v at s
// (Gt: its '>' lanes, the first at Close; a lane before it is the tag's),
// for TagPhase and ShortPairs. Answers whether the text after the tag is the
// title's or follows an attribute line. Inlined, so that ShortPairs keeps
// its flags in registers.
[[gnu::always_inline]] inline bool ClassifyInBlock(const char* s, Block v, Block Gt, int Close, const char* Limit,
                                                   bool& Breaks, std::string_view& AttrPrefix, HeldValue& AttrValue,
                                                   bool& IsTitle) {
  if (!Breaks) {
    RowLanes Rows = BreakRowLanes(s);
    Breaks = FirstLane(Rows.Whole | Gt) < Close ||
             (FirstLane(Rows.Begun | Gt) < Close && HoldsBreakRowInChunk(s, Close + 1, Limit));
  }
  // The title tag ends right after TitleTag, so it holds no double quote.
  if (Close + 1 >= static_cast<int>(TitleTag.size()) && MatchesUpper(s, TitleTag)) return IsTitle = true;
  if (FirstLane(Is(v, '"') | Gt) >= Close) return false;
  CaptureInChunk(s, static_cast<std::size_t>(Close) + 1, Limit, AttrPrefix, AttrValue);
  return !AttrPrefix.empty();
}

// ---------------------------------------------------------------------------
// Tag classification piece by piece, for a tag that crosses a chunk border.

enum class Capture { Searching, Capturing, Finished };

// Elements whose text runs are left out when scripts are skipped: a tag whose
// upper-cased text begins with Name and then a space, '>' or '/' opens one,
// and the next tag that holds Closer followed by a space or '>' closes it.
struct SkippedElement {
  std::string_view Name;
  std::string_view Closer;
};
constexpr std::array<SkippedElement, 2> SkippedElements = {{{"SCRIPT", "/SCRIPT"}, {"STYLE", "/STYLE"}}};

// The first bytes of a tag that the element test looks at: "SCRIPT" and the
// byte after it.
constexpr std::size_t ElementHeadSize = SkippedElements[0].Name.size() + 1;
static_assert(SkippedElements[1].Name.size() < ElementHeadSize);
static_assert(SkippedElements[0].Closer.size() + 1 <= TailSize);  // a closer and its byte fit the seam

// The first bytes of a tag that the title and element tests look at.
constexpr std::size_t HeadSize = TitleTag.size() > ElementHeadSize ? TitleTag.size() : ElementHeadSize;

// What is known of the current tag (TagText) so far.
struct TagScan {
  int64_t Length = 0;
  std::array<char, HeadSize> Head{};  // upper-cased first bytes
  bool Breaks = false;
  std::array<char, TailSize> Tail{};  // the last bytes seen, as written
  std::size_t TailLength = 0;
  std::array<Capture, Specials.size()> State{};
  std::array<HeldValue, Specials.size()> Value;
  // Only when scripts are skipped:
  std::string_view Closer;  // while a script or style is skipped, its closer
  bool Closes = false;      // the tag holds Closer and a space or '>'
};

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

// The first Byte in [p, End), or End. Tags are mostly a few bytes long, where
// a plain loop beats a call to memchr.
const char* FindByte(const char* p, const char* End, char Byte) {
  for (const char* Near = End - p > 16 ? p + 16 : End; p < Near; ++p)
    if (*p == Byte) return p;
  const void* Far = p < End ? std::memchr(p, Byte, static_cast<std::size_t>(End - p)) : nullptr;
  return Far != nullptr ? static_cast<const char*>(Far) : End;
}

// Does Closer, followed by a space or '>', stand anywhere in s[0, n)?
bool HoldsCloser(const char* s, std::size_t n, std::string_view Closer) {
  for (std::size_t i = 0; i + Closer.size() < n; ++i) {
    char After = s[i + Closer.size()];
    if (s[i] == '/' && (After == ' ' || After == '>') && MatchesUpper(s + i, Closer)) return true;
  }
  return false;
}

// SkipScripts, piece by piece: when scripts are skipped, takes the next n
// bytes of the tag before ScanTagPiece does and looks for the closer of the
// skipped element in the piece and across the seam with the tail of the
// pieces before it.
void WatchForElements(TagScan& Tag, const char* Piece, std::size_t n) {
  if (Tag.Closer.empty() || Tag.Closes) return;
  if (Tag.TailLength > 0) {
    Seam Joined = SeamOf(Tag, Piece, n);
    Tag.Closes = HoldsCloser(Joined.Bytes.data(), Joined.Size, Tag.Closer);
  }
  if (!Tag.Closes) Tag.Closes = HoldsCloser(Piece, n, Tag.Closer);
}

// Takes the next n bytes of the tag; Last says the tag ends with them.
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

// Title rule, piece by piece, and the other results: the tag has ended, what
// it means (its labelled line as the prefix, "" for none, and the value,
// moved out of Tag), and Tag is ready for the next one. A value whose closing
// double quote never came is no value.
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

// SkipScripts: the tag has ended (not yet finished): a script or style it
// opens starts being skipped, or the one being skipped ends with it. An
// element opened while another is skipped is skipped with it and needs no
// closer of its own.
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

// SkipScripts, for a tag wholly in the chunk: the same, straight from its
// bytes.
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
// The run.

struct RunState {
  ConvertOptions Options;
  bool FirstWrite = true;
  bool BreakPending = false;
  bool SpacePending = false;
  bool TitlePending = false;
  std::string_view AttrPrefix;  // the current tag's labelled line: its prefix, "" for none,
  HeldValue AttrValue;          // and its value
  TagScan TagText;
  bool TextRunStarted = false;  // the current paragraph has been begun
  Reference TextRunReference;   // a reference straddling pieces of the text run
  ByteSource Source;
  Output Out;
  ConvertStatus Status = ConvertStatus::Done;
};

struct Emitter {
  Output& Out;
  void operator()(const char* Bytes, std::size_t Count) { Put(Out, Bytes, Count); }
};

// Tag rule: a tag runs up to its first '>'. The first '>' in [p, End), or
// End (the chunk's end).
const char* FindTagEnd(const char* p, const char* End) { return FindInChunk(p, End, End, '>'); }

// Tag phase: takes bytes up to and including the next '>', or to the end.
void TagPhase(RunState& Run) {
  ByteSource& Source = Run.Source;
  const char* Start = Source.Buffer.data() + Source.Index;
  const char* End = Source.Buffer.data() + Source.Count;
  std::size_t InChunk = 0;  // the tag's length, where it ends in this chunk
  if (End - Start > BlockSize) {
    Block v = Load(Start), Gt = Is(v, '>');
    int Close = FirstLane(Gt);
    if (Close < BlockSize) {
      ClassifyInBlock(Start, v, Gt, Close, End, Run.BreakPending, Run.AttrPrefix, Run.AttrValue, Run.TitlePending);
      InChunk = static_cast<std::size_t>(Close) + 1;
    }
  }
  if (InChunk == 0) {
    const char* Close = FindTagEnd(Start, End);
    if (Close != End) {
      InChunk = static_cast<std::size_t>(Close - Start) + 1;
      ClassifyInChunk(Start, InChunk, End, Run.BreakPending, Run.AttrPrefix, Run.AttrValue, Run.TitlePending);
    }
  }
  if (InChunk > 0) {
    if (Run.Options.SkipScripts) FollowElementsInChunk(Run.TagText, Start, InChunk);
    Source.Index += static_cast<int32_t>(InChunk);
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
    return;
  }
  while (!Exhausted(Source)) {
    Start = Source.Buffer.data() + Source.Index;
    std::size_t Left = static_cast<std::size_t>(Source.Count - Source.Index);
    const char* Close = FindByte(Start, Start + Left, '>');
    bool Closed = Close != Start + Left;
    std::size_t n = static_cast<std::size_t>(Close - Start) + Closed;
    if (Run.Options.SkipScripts) WatchForElements(Run.TagText, Start, n);
    ScanTagPiece(Run.TagText, Start, n, Closed);
    Source.Index += static_cast<int32_t>(n);
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
    if (Closed) break;
  }
  if (Run.Options.SkipScripts) FollowSkippedElements(Run.TagText);
  bool Breaks, IsTitle;
  FinishTag(Run.TagText, Breaks, Run.AttrPrefix, Run.AttrValue, IsTitle);
  if (Breaks) Run.BreakPending = true;
  if (IsTitle) Run.TitlePending = true;
}

// A value that could not be held, or read back, ends the run: the text
// before its line stays.
void FailHolding(RunState& Run) {
  Note(Run.Status, ConvertStatus::TempFileFailed);
  EndPage(Run.Source);
  Run.AttrPrefix = {};
  Run.AttrValue.Clear();
}

// The tag's labelled line: its references decoded as the value streams out,
// by the same decoder as the text. Rare, and kept out of line so that the
// paragraph code around it stays small enough to inline.
[[gnu::noinline]] void WriteAttrLine(RunState& Run) {
  Put(Run.Out, Run.AttrPrefix);  // ends in a space, so no reference starts in it
  // Not the text phase's Emitter: the decoder is then compiled apart for
  // each, and the text phase keeps its own inlined.
  auto Out = [&Run](const char* Bytes, std::size_t Count) { Put(Run.Out, Bytes, Count); };
  Reference Ref;
  bool Read = Run.AttrValue.StreamOut(
      [&](const char* Bytes, std::size_t Count) { DecodePiece(Ref, Bytes, Count, Run.Options.Utf8, Out); });
  if (Ref.Length > 0) Abandon(Ref, Out);
  if (!Read) return FailHolding(Run);
  Put(Run.Out, "\r\n");
}

// Paragraph rule: the paragraph is not empty, so what goes in front of its
// text is written (a pending break as CR LF, the title block's start or the
// attribute line).
void BeginParagraph(RunState& Run) {
  Run.TextRunStarted = true;
  if (Run.BreakPending) {
    if (!Run.FirstWrite) Put(Run.Out, "\r\n");
    Run.BreakPending = false;
  }
  Run.FirstWrite = false;
  if (Run.TitlePending) {
    Put(Run.Out, "Title: ");
  } else if (!Run.AttrPrefix.empty()) {
    WriteAttrLine(Run);
  }
}

// Bytes of the text phase: '<' ends it; CR and LF are dropped; a space after
// a kept space is dropped; '&' may begin a reference.
enum : unsigned char { Plain, Space, Special };
constexpr std::array<unsigned char, 256> MakeTextBytes() {
  std::array<unsigned char, 256> Kind{};
  Kind[' '] = Space;
  Kind['<'] = Kind['\r'] = Kind['\n'] = Kind['&'] = Special;
  return Kind;
}
constexpr std::array<unsigned char, 256> TextBytes = MakeTextBytes();

// Text rule, 16 lanes at a time: the lanes of p[0, 16) that end a run of
// kept bytes: '<', '&', CR, LF, and a space after a kept space (p[-1] is
// read; where the run begins at p, the caller looks at a space in lane 0).
Block TextStops(const char* p, bool RunBegins) {
  constexpr Block AfterFirst = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Block v = Load(p), SpaceAfterSpace = Is(v, ' ') & Is(Load(p - 1), ' ');
  if (RunBegins) SpaceAfterSpace &= AfterFirst;
  return Is(v, '<') | Is(v, '&') | Is(v, '\r') | Is(v, '\n') | SpaceAfterSpace;
}

// Text rule, byte by byte: the first byte from p on that the text phase does
// not keep as it is (SpaceBefore: the byte kept before p was a space).
const char* KeptUpTo(const char* p, const char* End, bool SpaceBefore) {
  for (; p < End; ++p) {
    unsigned char k = TextBytes[static_cast<unsigned char>(*p)];
    if (k == Special || (k == Space && SpaceBefore)) break;
    SpaceBefore = k == Space;
  }
  return p;
}

// The text run of a skipped script or style: taken up to and including the
// next '<', or to the end, and dropped as if it were empty (the last kept
// byte stays what it was).
void SkipTextRun(ByteSource& Source, ConvertStatus& Status) {
  while (!Exhausted(Source)) {
    const char* End = Source.Buffer.data() + Source.Count;
    const char* Lt = FindByte(Source.Buffer.data() + Source.Index, End, '<');
    Source.Index = static_cast<int32_t>(Lt - Source.Buffer.data()) + (Lt != End);
    if (Source.Index == Source.Count) Refill(Source, Status);
    if (Lt != End) return;
  }
}

// Text phase with paragraph assembly: takes bytes up to and including the
// next '<', or to the end, and writes the paragraph they make.
void TextPhase(RunState& Run) {
  ByteSource& Source = Run.Source;
  Reference& Ref = Run.TextRunReference;
  Emitter Out{Run.Out};
  bool Plain = !Run.TitlePending && Run.AttrPrefix.empty() && Run.TagText.Closer.empty();
  if (Plain && Source.Count - Source.Index > 1 && Source.Buffer[static_cast<std::size_t>(Source.Index)] == '<') {
    ++Source.Index;  // text rule: a '<' right after the tag, an empty text run, writes nothing
    return;
  }
  Run.TextRunStarted = false;
  if (Run.TitlePending || !Run.AttrPrefix.empty()) {
    if (Run.AttrValue.Failed()) return FailHolding(Run);
    BeginParagraph(Run);
  }

  bool Ended = false;
  if (!Run.TagText.Closer.empty()) {
    SkipTextRun(Source, Run.Status);
    Ended = true;
  }
  while (!Ended && !Exhausted(Source)) {
    const char* p = Source.Buffer.data() + Source.Index;
    const char* End = Source.Buffer.data() + Source.Count;
    while (p < End) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (Ref.Length > 0) {
        if (c == '\r' || c == '\n') {
          ++p;
          continue;
        }
        if (Feed(Ref, c, Run.Options.Utf8, Out)) {
          ++p;
          continue;
        }
      }
      // Text rule: a run of kept bytes, put out in one piece, found a block
      // at a time where the chunk holds one (TextStops), else byte by byte.
      if (End - p >= BlockSize && p > Source.Buffer.data() && !(Run.SpacePending && c == ' ')) {
        // Each block is put out as it is scanned.
        int Lane = FirstLane(TextStops(p, true));
        if (Lane > 0) {
          if (!Run.TextRunStarted) BeginParagraph(Run);
          PutBlock(Run.Out, Load(p), Lane);
          p += Lane;
          while (Lane == BlockSize && End - p >= BlockSize) {
            Lane = FirstLane(TextStops(p, false));
            PutBlock(Run.Out, Load(p), Lane);
            p += Lane;
          }
          Run.SpacePending = p[-1] == ' ';
        }
        if (Lane == BlockSize) continue;  // the chunk ends within a block
      } else {
        const char* q = KeptUpTo(p, End, Run.SpacePending);
        if (q > p) {
          if (!Run.TextRunStarted) BeginParagraph(Run);
          Put(Run.Out, p, static_cast<std::size_t>(q - p));
          Run.SpacePending = q[-1] == ' ';
          p = q;
          if (p == End) break;
        }
      }
      c = static_cast<unsigned char>(*p++);
      if (c == '<') {
        Ended = true;
        break;
      }
      if (c == '&') {
        if (!Run.TextRunStarted) BeginParagraph(Run);
        Run.SpacePending = false;
        int Taken = DecodeInChunk(Run.Out, p, End, Run.Options.Utf8);
        p += Taken;
        if (Taken == 0) Begin(Ref, false);
      }
      if (c == ' ')
        while (p < End && *p == ' ') ++p;  // dropped: the last kept byte was a space
      // CR and LF are dropped.
    }
    Source.Index = static_cast<int32_t>(p - Source.Buffer.data());
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
  }

  if (Ref.Length > 0) Abandon(Ref, Out);
  if (Run.TitlePending) {
    Put(Run.Out, "\r\n\r\nContent:\r\n");
    Run.TitlePending = false;
  }
  Run.AttrPrefix = {};
  Run.AttrValue.Clear();
}

// The commonest pairs in one tight loop, with the run's flags in locals: a
// tag of at most 16 bytes with no title or attribute line, and a text run
// that is empty or a few kept bytes up to a '<'. The rules are the ones
// TagPhase, TextPhase and BeginParagraph apply. Stops before a tag it cannot
// take (answering false) or after one whose text it cannot take (true: the
// text phase comes next).
bool ShortPairs(RunState& Run) {
  if (Run.Options.SkipScripts) return false;
  ByteSource& Source = Run.Source;
  const char* p = Source.Buffer.data() + Source.Index;
  const char* End = Source.Buffer.data() + Source.Count;
  bool BreakPending = Run.BreakPending, SpacePending = Run.SpacePending, FirstWrite = Run.FirstWrite;
  bool AfterTag = false;
  while (End - p > 2 * BlockSize) {  // whole blocks for the tag and for its text
    Block v = Load(p), Gt = Is(v, '>');
    int Close = FirstLane(Gt);
    if (Close == BlockSize) break;
    const char* Tag = p;
    p += Close + 1;
    if (ClassifyInBlock(Tag, v, Gt, Close, End, BreakPending, Run.AttrPrefix, Run.AttrValue, Run.TitlePending)) {
      AfterTag = true;
      break;
    }
    if (*p == '<') {  // an empty text run
      ++p;
      continue;
    }
    int Kept = FirstLane(TextStops(p, true));
    if (Kept == BlockSize || p[Kept] != '<' || (SpacePending && *p == ' ')) {
      AfterTag = true;
      break;
    }
    if (BreakPending && !FirstWrite) Put(Run.Out, "\r\n");
    BreakPending = FirstWrite = false;
    PutBlock(Run.Out, Load(p), Kept);
    SpacePending = p[Kept - 1] == ' ';
    p += Kept + 1;
  }
  Run.BreakPending = BreakPending;
  Run.SpacePending = SpacePending;
  Run.FirstWrite = FirstWrite;
  Source.Index = static_cast<int32_t>(p - Source.Buffer.data());
  return AfterTag;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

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

ConvertStatus ConvertStream(int64_t Size, PageReader Reader, TextWriter Writer,
                            const ConvertOptions& Options) noexcept {
  if (Options.Kind == TextKind::Reading) return ConvertReading(Size, Reader, Writer, Options);
  std::unique_ptr<RunState> Run;
  ReportingReader Reporting{Reader, Options};
  if (Options.Progress != nullptr) Reader = PageReader{&Reporting, ReadAndReport};
  try {
    Run = std::make_unique<RunState>();
    Run->Options = Options;
    Run->Source.Reader = Reader;
    Run->Source.Size = Size;
    Run->Out.Writer = Writer;
    Run->Out.Status = &Run->Status;
    Refill(Run->Source, Run->Status);
    while (!Exhausted(Run->Source)) {
      if (!ShortPairs(*Run)) TagPhase(*Run);
      TextPhase(*Run);
    }
    Flush(Run->Out);
    return Run->Status;
  } catch (...) {
    // Only allocation throws in the run (the callbacks are caught where they
    // are called). What was converted until then is written out; a temporary
    // file goes with the run's state.
    if (!Run) return ConvertStatus::OutOfMemory;
    Note(Run->Status, ConvertStatus::OutOfMemory);
    Flush(Run->Out);
    return Run->Status;
  }
}

}  // namespace htm2txt
