// Reading text: the page read as a browser reads it, written as UTF-8 text
// with its structure (paragraphs, lists, tables, pre, a frame of the head's
// facts). The run is encoding (encoding.h) -> tokenizer (html/tokenizer.h)
// -> the text builder here -> the writer.
//
// The builder keeps no tree. It keeps a stack of the elements the text
// depends on (lists with their counters, tables, rows and cells, pre-like
// elements, hidden ones, svg and math), with the ends a browser implies: a
// new <li> ends the previous item of its list, a cell or row the previous
// one, an end tag closes what its element holds, and an end tag whose
// element is not open (or not in reach past a table or cell) is ignored.
// Everything else is decided tag by tag: blocks ask for a new line or an
// empty line, which is written only when the next text comes, so breaks in a
// row merge and the text never starts or ends with an empty line.
//
// Where each rule is decided (all in text_builder.cpp):
//
//   rule                                         functions
//   what an element is to the text               Tags (the table), Lookup, Classify
//   white space: one space, none at line ends    Flow (ScanWords for held values), Settle
//   pre, listing, xmp, textarea, plaintext       PreText; StartTag (their states, DropLf)
//   not shown: script, style, template, svg...   StartTag, EndTagOf, Characters (HiddenDepth)
//   svg and math: their rules, leaving them      InForeignContent, BreakOut
//   blocks: a new line or an empty line; br      Break (asked), Settle (written)
//   lists: markers, numbers, indentation         StartList, StartItem, FormatNumber, Settle
//   tables: one line a row, " | ", cells         StartTable, StartRow, StartCell, InCell
//   sup "^", sub "[...]"                         StartTag, EndTagOf (Glue), Settle
//   images: "Image: " + alt                      RouteAttribute, FinishAttribute, Settle
//   the frame: title, description, keywords      StartTag (Title, Meta), WriteFrame
//   --links: "[N]" and the "Links:" list         RouteAttribute, CloseLink, EndOfFile
//   implied ends, an end tag's reach             Push, PopTo, BoundaryBelow, EndTagOf
//   past StackLimit: counts only                 Push, EndTagOf (the Excess counts)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/source/held_value.h"
#include "convert/htm2txt.h"
#include "convert/html/tokenizer.h"
#include "convert/source/run_io.h"

namespace htm2txt {

// ConvertStream for Options.Kind == TextKind::Reading, with the same
// contract (statuses, nothing thrown, a failed write drops the rest).
ConvertStatus ConvertReading(int64_t Size, PageReader Reader, TextWriter Writer,
                             const ConvertOptions& Options) noexcept;

}  // namespace htm2txt

namespace htm2txt::reading {

// What the builder tells the tokenizer, as a tree builder would: the state
// after a start tag (script, style, title, textarea, ...) and whether CDATA
// sections are allowed (inside svg and math).
class TokenizerSwitches {
 public:
  virtual void SwitchTo(html::State S) = 0;
  virtual void SetCdataAllowed(bool Allowed) = 0;

 protected:
  ~TokenizerSwitches() = default;
};

// Elements the text depends on, open at once. Real pages nest a few dozen;
// a page of 10^6 nested lists goes past it, and from there on only counts
// are kept (how many lists, hidden and pre-like elements are open), so
// memory stays flat and each tag costs the same.
inline constexpr std::size_t StackLimit = 1024;

// Nested lists indent two spaces per level up to this many levels; deeper
// ones stay there, so a deep list costs each line at most 16 spaces.
inline constexpr int IndentLevels = 8;

// No-break spaces in a row that wait for the next word on their line (they
// do not collapse, but a line neither begins nor ends with them). More in a
// row are dropped, so a page of them costs nothing.
inline constexpr std::size_t NbspLimit = 256;

// The bytes of a tag or attribute name that are looked at: every name the
// builder knows is shorter, so a longer one is simply unknown.
inline constexpr std::size_t NameLimit = 16;

// Text outside pre is copied into the output buffer this much at a time,
// with room beside it for what may come before a word (line ends, an
// indentation, a separator, a marker, "Image: ").
inline constexpr std::size_t FlowStretch = 16 * 1024;
inline constexpr std::size_t SettleRoom = 64;
// Pieces of text this short whose bytes all go out as they are skip the
// stretch's set-up (the tokenizer hands out a reference's character as a
// piece of its own).
inline constexpr std::size_t ShortPiece = 16;
static_assert(FlowStretch + 1 + SettleRoom <= OutputSize && SettleRoom >= 16);

class TextBuilder final : public html::TokenSink {
 public:
  TextBuilder(Output& Out, TokenizerSwitches& Tokenizer, const ConvertOptions& Options);

  void Characters(std::string_view Text) override;
  void BeginTag(html::TagKind Kind) override;
  void BeginAttribute() override;
  void Piece(html::Part Which, std::string_view Text) override;
  void EndTag(bool SelfClosing) override;
  void BeginComment() override;
  void EndComment() override {}
  void BeginDoctype() override;
  void EndDoctype(bool) override {}
  void EndOfFile() override;

  // A chapter of a book: no frame of its own (the book has one) and, when
  // Apart, an empty line between the text before it and its first word.
  void AsChapter(bool Apart) {
    FrameDone = true;
    if (Apart) Written = true, Gap = 2, Settled = false;
  }

  // Whether text came before the next word (this chapter's or, Apart, an
  // earlier one's), and the text's line end.
  bool TextBefore() const { return Written; }
  std::string_view LineEnd() const { return Eol; }

  // A value could not be held (or read back from its temporary file): the
  // text ends where it stood, every later call is ignored, and the run
  // reports TempFileFailed.
  bool Stopped() const { return Failed; }

  // How the text is laid out; public for the helpers in text_builder.cpp.
  struct Entry {
    uint8_t Tag = 0;          // the element's row in the tag table
    uint8_t Kind = 0;         // what it is to the text
    bool Inline = false;      // Table, Caption: inside a cell, so it continues that line
    bool Seen = false;        // Table: has had a row; Row: has had a cell
    bool Numbered = false;    // List: its items get numbers
    uint8_t Style = 0;        // List: decimal, letters or Roman numerals
    int8_t Step = 1;          // List: +1, or -1 when reversed
    uint16_t Below = 0;       // the next entry down for the same tag (0: none)
    int64_t Next = 1;         // List: the next item's number
  };

 private:
  // the text
  void Word(const char* Bytes, std::size_t Count);
  void Space();
  void Settle();
  void Break(int Lines);
  void LineBreak();
  void PutShort(std::string_view Text);
  void OpenMark(int R);
  void CloseMark(int R);
  void Flow(std::string_view Text);
  void PreText(std::string_view Text);
  void PutEol();
  void WriteFrame();
  bool WriteCollapsed(HeldValue& Value);
  void Fail();
  // tags
  void Classify();
  void RouteAttribute();
  void AttributeValue(std::string_view Text);
  void FinishAttribute();
  void StartTag(bool SelfClosing);
  void EndTagOf();
  bool InForeignContent() const;
  void BreakOut();
  bool InCell() const { return InCellNow; }
  void UpdateInCell();
  // the stack
  bool Push(uint8_t Tag, uint8_t Kind, bool Inline = false);
  void Pop();
  void PopTo(std::size_t Index);
  void PopAbove(std::size_t Index);
  void Count(uint8_t Kind, int By);
  void ClearExcess();
  std::size_t Top(uint8_t Tag) const { return Last[Tag]; }
  std::size_t TopOfKind(uint8_t Kind) const;
  std::size_t BoundaryBelow(uint8_t Kind) const;
  // lists and links
  void StartList(bool Ordered);
  void StartItem();
  void CloseLink();
  void StartTable();
  bool StartRow();
  void StartCell();
  void Switch(html::State S);

  Output& Out;
  TokenizerSwitches& Tokenizer;
  std::string_view Eol;
  bool Links;
  bool Failed = false;

  // Layout: what is waiting to be written before the next word.
  bool Settled = false;           // nothing waits: a word goes straight out
  bool FrameDone = false;         // the frame (or the decision that there is none) is out
  bool Written = false;           // a word of the body is out
  bool Column0 = true;            // the text so far ends with a line end (or is empty)
  int Gap = 0;                    // line ends asked for before the next word (0..2)
  bool SpacePending = false;
  bool SeparatorPending = false;  // " | " before the next word of this row
  bool ImagePending = false;      // "Image: " (on a line of its own) before the next word
  std::array<char, 24> Marker{};  // "• " or "N. " before the item's first word
  uint8_t MarkerLength = 0;
  std::size_t NbspCount = 0;      // no-break spaces before the next word
  std::array<char, 16> Glue{};    // "^", "[" or a quotation mark before the next word
  uint8_t GlueLength = 0;
  int64_t SupDepth = 0, SubDepth = 0, QuoteDepth = 0;  // open sup, sub and q with a mark
  bool DropLf = false;            // a line feed right after <pre>, <listing>, <textarea>
  bool HeldLead = false;          // a piece ended in 0xC2 (may start U+00A0 or U+00AD)
  uint64_t Settles = 0;           // words settled so far, to see whether a link or alt had one

  // The stack of elements the text depends on, and what it adds up to.
  std::array<Entry, StackLimit + 1> Stack{};  // [1..Depth]
  std::size_t Depth = 0;
  std::array<uint16_t, 96> Last{};            // per tag: its topmost entry
  int64_t ListDepth = 0, PreDepth = 0, HiddenDepth = 0, ForeignDepth = 0;
  int64_t ExcessLists = 0, ExcessPre = 0, ExcessHidden = 0, ExcessForeign = 0;  // past StackLimit
  bool Capturing = false;                      // inside the title being kept
  bool InCellNow = false;                      // breaks give spaces (UpdateInCell)

  // The tag being read.
  html::TagKind TagKind = html::TagKind::Start;
  bool InTag = false;
  bool Classified = false;
  uint8_t TagId = 0;
  uint8_t TagRole = 0;                        // what it is to the text (a Role)
  std::array<uint32_t, 4> TagName{};          // its first 16 bytes, packed for the tag table
  std::size_t NameLength = 0;                 // NameLimit + 1: longer than any known name
  std::array<char, NameLimit> AttrName{};
  std::size_t AttrNameLength = 0;
  bool InAttribute = false;
  bool Routed = false;
  uint8_t Route = 0;
  std::array<char, 32> Small{};               // a short value (start, value, a meta name)
  std::size_t SmallLength = 0;
  bool HasStart = false, Reversed = false, HasValue = false;
  uint8_t ListType = 0;
  int64_t StartValue = 1, ItemValue = 1;
  uint8_t MetaName = 0;                       // 1 description, 2 keywords
  HeldValue MetaContent;
  bool MetaContentHasText = false;
  uint64_t AltWords = 0;                      // words settled before an alt
  bool AltSpace = false;                      // a space was waiting before it

  // The head's facts, until the frame is written.
  HeldValue TitleText, DescriptionText, KeywordsText;
  bool TitleSeen = false, TitleHasText = false, DescriptionHasText = false, KeywordsHasText = false;

  // Links: the open one and the hrefs of those numbered so far, each ended
  // by a line feed (an href holds none: its tabs and line ends are dropped,
  // as a browser drops them).
  bool LinkOpen = false;
  bool HrefSeen = false;
  std::size_t HrefSpaces = 0;                 // spaces held inside an href, dropped at its end
  bool HrefStarted = false;
  uint64_t LinkWords = 0;
  HeldValue Href;
  HeldValue LinkList;
  int64_t LinkCount = 0;
};

}  // namespace htm2txt::reading
