// Tag rules for the page's own text: whether a tag breaks the line
// (BreakTags), its labelled attribute value (Specials) and whether it is the
// title tag (TitleTag), decided while the tag streams by. Every rule is a
// substring test on the upper-cased tag.
//
// A tag wholly in its chunk (nearly every one) is decided straight from the
// chunk, 16 bytes at a time: ClassifyInBlock for one of at most 16 bytes,
// inline here for the run's loops, ClassifyInChunk for a longer one. A tag
// that crosses a chunk border goes piece by piece into a TagScan, whose
// window of the last bytes catches what straddles two pieces.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/chars/block.h"
#include "convert/source/held_value.h"
#include "convert/page/rules.h"

namespace htm2txt {

// ---------------------------------------------------------------------------
// Straight from the chunk, for the common tag that begins and ends in one
// chunk: no pieces, no tail, no per-tag state.

struct RowLanes {
  Block Whole, Begun;
};

// Break rule, 16 lanes at a time: the lanes of p[0, 16) where a BreakTags row
// stands whole (Whole) or where a longer one may begin (Begun), from the
// first two bytes of the essential rows; p[16] is read too. Inline, so that
// the run's loops keep their blocks in registers: called out of line in
// another file, which must take every vector register as lost, it cost a
// tag-dense page a twentieth more instructions.
inline RowLanes BreakRowLanes(const char* p) {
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

// Break rule for a tag wholly in the chunk (Limit: where the chunk's bytes
// end): does its upper-cased text hold a BreakTags row anywhere?
bool HoldsBreakRowInChunk(const char* s, std::size_t n, const char* Limit);

// The first Byte in [p, End), or End, a block at a time while the chunk
// (up to Limit) holds a whole block.
const char* FindInChunk(const char* p, const char* End, const char* Limit, char Byte);

// Attribute rule for a tag wholly in the chunk: for each Specials row in
// order, the value from where its Marker first stands to the next double
// quote; a later row's non-empty value replaces an earlier one's line.
void CaptureInChunk(const char* s, std::size_t n, const char* Limit, std::string_view& AttrPrefix,
                    HeldValue& AttrValue);

// Break, title and attribute rules for a tag wholly in the chunk. Breaks,
// the attribute line (AttrPrefix, AttrValue) and IsTitle are only ever set:
// a break already pending is not looked for again.
void ClassifyInChunk(const char* s, std::size_t n, const char* Limit, bool& Breaks, std::string_view& AttrPrefix,
                     HeldValue& AttrValue, bool& IsTitle);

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
// Piece by piece, for a tag that crosses a chunk border.

// The longest text any rule looks for is the description marker; the tail
// holds all of it but the byte in the piece at hand.
inline constexpr std::size_t TailSize = Specials[1].Marker.size() - 1;
static_assert([] {
  for (const SpecialReplacements& Row : Specials)
    if (Row.Marker.size() > TailSize + 1) return false;
  for (std::string_view Row : BreakTags)
    if (Row.size() > TailSize + 1) return false;
  return true;
}(), "the description marker must be the longest text the tail holds");

enum class Capture { Searching, Capturing, Finished };

// Elements whose text runs are left out when scripts are skipped: a tag whose
// upper-cased text begins with Name and then a space, '>' or '/' opens one,
// and the next tag that holds Closer followed by a space or '>' closes it.
struct SkippedElement {
  std::string_view Name;
  std::string_view Closer;
};
inline constexpr std::array<SkippedElement, 2> SkippedElements = {{{"SCRIPT", "/SCRIPT"}, {"STYLE", "/STYLE"}}};

// The first bytes of a tag that the element test looks at: "SCRIPT" and the
// byte after it.
inline constexpr std::size_t ElementHeadSize = SkippedElements[0].Name.size() + 1;
static_assert(SkippedElements[1].Name.size() < ElementHeadSize);
static_assert(SkippedElements[0].Closer.size() + 1 <= TailSize);  // a closer and its byte fit the seam

// The first bytes of a tag that the title and element tests look at.
inline constexpr std::size_t HeadSize = TitleTag.size() > ElementHeadSize ? TitleTag.size() : ElementHeadSize;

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

// The first Byte in [p, End), or End. Tags are mostly a few bytes long, where
// a plain loop beats a call to memchr.
inline const char* FindByte(const char* p, const char* End, char Byte) {
  for (const char* Near = End - p > 16 ? p + 16 : End; p < Near; ++p)
    if (*p == Byte) return p;
  const void* Far = p < End ? std::memchr(p, Byte, static_cast<std::size_t>(End - p)) : nullptr;
  return Far != nullptr ? static_cast<const char*>(Far) : End;
}

// SkipScripts, piece by piece: when scripts are skipped, takes the next n
// bytes of the tag before ScanTagPiece does and looks for the closer of the
// skipped element in the piece and across the seam with the tail of the
// pieces before it.
void WatchForElements(TagScan& Tag, const char* Piece, std::size_t n);

// Takes the next n bytes of the tag; Last says the tag ends with them.
void ScanTagPiece(TagScan& Tag, const char* Piece, std::size_t n, bool Last);

// Title rule, piece by piece, and the other results: the tag has ended, what
// it means (its labelled line as the prefix, "" for none, and the value,
// moved out of Tag), and Tag is ready for the next one. A value whose closing
// double quote never came is no value.
void FinishTag(TagScan& Tag, bool& Breaks, std::string_view& AttrPrefix, HeldValue& AttrValue, bool& IsTitle);

// SkipScripts: the tag has ended (not yet finished): a script or style it
// opens starts being skipped, or the one being skipped ends with it. An
// element opened while another is skipped is skipped with it and needs no
// closer of its own.
void FollowSkippedElements(TagScan& Tag);

// SkipScripts, for a tag wholly in the chunk: the same, straight from its
// bytes.
void FollowElementsInChunk(TagScan& Tag, const char* s, std::size_t n);

}  // namespace htm2txt
