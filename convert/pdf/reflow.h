// The reflow: a PDF's pages, given as text runs with their places, turned
// into reading text's blocks. Per page: runs -> words (reflow_words.cpp) ->
// regions in reading order, cut at gutters and wide gaps (reflow_columns.cpp)
// -> lines by baseline, with cells and right-to-left text (reflow_lines.cpp);
// running heads and page numbers found and dropped (running_heads.cpp); then
// across pages, lines -> paragraphs, headings, lists and tables
// (reflow_paragraphs.cpp), hyphens joined where the document knows the word
// (hyphenation.cpp). The pages are read twice: the first pass (a Survey)
// gathers what the second needs from the whole document, in bounded memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/layout/writer.h"
#include "convert/pdf/page_content.h"

namespace htm2txt::pdf {

// Where the reflow's blocks go: the layout writer in a conversion, a
// recorder in tests. Linked text comes whole, with its target.
class BlockSink {
 public:
  virtual void Begin(layout::BlockKind Kind, const layout::BlockParams& Params) = 0;
  virtual void End(layout::BlockKind Kind) = 0;
  virtual void Text(std::string_view Utf8) = 0;
  virtual void LinkedText(std::string_view Uri, std::string_view Utf8) = 0;

 protected:
  ~BlockSink() = default;
};

// ---------------------------------------------------------------------------
// Words (reflow_words.cpp)

// A piece of text with no space inside, in the page's upright frame (the
// page turned so that its main writing direction runs left to right, y up,
// the page's corner at 0,0).
struct Word {
  uint32_t At = 0, Length = 0;  // its text in PageWords::Text
  double X0 = 0, X1 = 0, Baseline = 0, Size = 0, SpaceWidth = 0;
  uint32_t Font = 0;
  bool Bold = false;
  bool SpaceBefore = false;  // its run had a space right before it
  int32_t Link = -1;         // index into PageWords::Uris
};

struct PageWords {
  int Index = 0;
  double Width = 0, Height = 0;  // the page in the upright frame
  std::string Text;
  std::vector<Word> Words;
  std::vector<std::string> Uris;
  double MedianSize = 0;
  int64_t Letters = 0;  // code points other than white space shown on the page
};

// A run's space when the font tells none.
inline double SpaceOf(const Word& W) { return W.SpaceWidth > 0 ? W.SpaceWidth : 0.25 * W.Size; }

// A page's runs gathered, then made words on EndPage. Bounded: a page's
// runs past MaxRunsPerPage or MaxTextPerPage are dropped (Dropped tells),
// so a content stream of 10^7 operators costs no more than about 10 MiB
// here (the runs, their words and lines); a dense page of text has some
// thousands, a page of CJK drawn glyph by glyph a few thousand more.
class WordCollector : public PageSink {
 public:
  static constexpr std::size_t MaxRunsPerPage = 1 << 16;
  static constexpr std::size_t MaxTextPerPage = 1 << 20;
  static constexpr std::size_t MaxLinksPerPage = 512;
  bool WantLinks = false;

  void BeginPage(const PageInfo& Page) override;
  void Run(const TextRun& Run) override;
  void Link(std::string_view Uri, double Left, double Bottom, double Right, double Top) override;
  void EndPage() override;

  // The page last ended.
  PageWords Page;
  bool Dropped = false;  // runs past the bounds were dropped on this page

 private:
  struct RawRun {
    uint32_t At, Length;
    Point Origin, End;
    double Size, SpaceWidth;
    uint32_t Font;
    bool Bold, Apart;
  };
  struct RawLink {
    double Left, Bottom, Right, Top;
    int32_t Uri;
  };
  PageInfo Info;
  std::string RawText;
  std::vector<RawRun> Runs;
  std::vector<RawLink> Links;
};

// ---------------------------------------------------------------------------
// Lines (reflow_columns.cpp, reflow_lines.cpp)

// Where a linked stretch of a line's text lies.
struct LinkSpan {
  uint32_t From = 0, To = 0;
  int32_t Uri = -1;
};

struct Line {
  std::string Text;
  std::vector<uint32_t> Cells;  // where each cell's text begins (a wide gap before it); [0] = 0
  std::vector<double> CellLeft, CellRight;  // where each cell lies
  std::vector<LinkSpan> Links;
  double Left = 0, Right = 0, Baseline = 0;
  double Size = 0;              // the size most of its letters have
  double FirstWordWidth = 0;    // its first word (the one in the reading order)
  double SpaceWidth = 0;
  uint32_t Font = 0;
  bool Bold = false;            // nearly all its letters are bold
  bool Rtl = false;             // its text reads right to left
  int Column = 0;               // index into PageLines::Columns
  bool FirstInRegion = false;
};

struct ColumnBox {
  double Left = 0, Right = 0;  // where its lines begin and end (the second
                               // widest, so that one line sticking out does
                               // not make all the others short)
  int Lines = 0;
  bool Sure = false;  // Right is known from enough lines
};

struct PageLines {
  std::vector<Line> Lines;  // in reading order
  std::vector<ColumnBox> Columns;
  double LineStep = 0;      // the usual distance between baselines, 0 when unknown
};

// Groups words (the indexes into Page.Words) into lines by baseline, in
// reading order (right to left where the line's script says so).
void BuildLines(const PageWords& Page, std::vector<uint32_t>& Items, int Column, std::vector<Line>& Into);

// Cuts the page into regions at gutters running down it and at wide gaps
// across it, and gives their lines in reading order.
void LayOutPage(const PageWords& Page, const std::vector<bool>& Dropped, PageLines& Into);

// ---------------------------------------------------------------------------
// Running heads and page numbers (running_heads.cpp)

// The page's lines at its top and bottom edges, as words, for the running
// heads to be told apart.
struct EdgeLine {
  std::vector<uint32_t> Words;
  std::string Key;   // its text with numbers made one mark, lower case
  int YBucket = 0;   // where it stands
  bool LoneNumber = false;
};

void FindEdgeLines(const PageWords& Page, std::vector<EdgeLine>& Into);

// Counts edge lines over the first pass. Bounded: at most MaxKeys keys.
class RunningHeads {
 public:
  static constexpr std::size_t MaxKeys = 1 << 15;
  void Count(const std::vector<EdgeLine>& Lines);
  void Pages(int Count) { PageCount = Count; }
  bool Repeats(const EdgeLine& L) const;

 private:
  std::unordered_map<std::string, int> Seen;
  int PageCount = 0;
};

// Marks the words of the page's running heads and page numbers.
void DropRunningHeads(const PageWords& Page, const RunningHeads& Heads, std::vector<bool>& Dropped);

// ---------------------------------------------------------------------------
// Hyphenation (hyphenation.cpp)

// The words a document uses, as hashes in a table of fixed size: full, it
// takes no more and answers for the words it holds.
class WordSet {
 public:
  static constexpr std::size_t Capacity = 1 << 19;  // 4 MiB: 393 216 words before it is full
  WordSet();
  void Add(std::string_view Word);
  bool Has(std::string_view Word) const;

 private:
  std::unique_ptr<uint64_t[]> Slots;
  std::size_t Used = 0;
};

// Adds every word of a page (those cut at a line's end by a hyphen left out).
void AddWords(const PageWords& Page, WordSet& Words);

// How a line ending in a hyphen joins the next: the hyphen dropped, kept
// with no space, or the line is not hyphenated at all.
enum class Join : uint8_t { Space, Hyphen, Drop };
// Tail: the line's text; Head: the next line's.
Join JoinLines(std::string_view Tail, std::string_view Head, const WordSet& Words, std::size_t& DropBytes);

// ---------------------------------------------------------------------------
// UTF-8 helpers shared by the steps

// Decodes the code point at Text[i], advancing i; U+FFFD for a bad byte.
uint32_t NextCodePoint(std::string_view Text, std::size_t& i);
// The code point ending at Text[i) (i > 0), moving i back to its start.
uint32_t PreviousCodePoint(std::string_view Text, std::size_t& i);
bool IsLetter(uint32_t C);
bool IsRtl(uint32_t C);
bool IsCjk(uint32_t C);

// ---------------------------------------------------------------------------
// Paragraphs (reflow_paragraphs.cpp)

// What the first pass learnt about the whole document.
struct Survey {
  double BodySize = 10;  // the size most letters have
  WordSet Words;
  RunningHeads Heads;
};

// Reading text's blocks from the pages' lines, one page after another; a
// paragraph, list item or heading left open at a page's end goes on into
// the next page. Only the last line's text is held (its end may be a
// hyphen the next line decides on), so a paragraph of any length streams.
class Flow {
 public:
  Flow(const Survey& Facts, BlockSink& Out) : Facts(Facts), Out(Out) {}
  void Page(const PageWords& Words, const PageLines& Page);
  void Finish();

 private:
  void Take(const Line& L);
  void Measure(const PageLines& Page);
  void TakeTable(const PageLines& Page, std::size_t From, std::size_t To);
  bool Breaks(const Line& L, const ColumnBox& Box) const;
  void Start(layout::BlockKind Kind, const layout::BlockParams& Params, const Line& L, std::size_t Skip);
  void Close();
  void CloseList();

  const Survey& Facts;
  BlockSink& Out;
  const PageWords* Words = nullptr;  // the page being read, for its links
  bool HasOpen = false;
  layout::BlockKind Open = layout::BlockKind::Paragraph;
  bool InList = false;
  int64_t Number = 0;     // the last item's number, for the next to follow it
  // The last line taken: its place, and its text not yet written.
  bool HavePrevious = false;
  Line Last;
  ColumnBox LastBox;
  int LastPage = -1;
  int PageIndex = -1;
  double LineStep = 0;
  // This page's columns, where a column of few lines takes its right edge
  // from a column of many that began at the same place on an earlier page
  // (a page's last short lines would otherwise look full).
  std::vector<ColumnBox> Boxes, Known;
  static constexpr std::size_t MaxKnown = 8;
  std::string Pending;
  std::vector<std::pair<LinkSpan, std::string>> PendingLinks;  // spans in Pending, with their targets
};

// A line's list marker: its length in bytes with the space after it (0:
// none); Bullet when it is a bullet glyph rather than a number or letter,
// and the number where there is one.
struct ListMarker {
  std::size_t Length = 0;
  bool Bullet = false;
  int64_t Number = -1;
};
ListMarker MarkerOf(std::string_view Text);

// The two passes over a document's pages, as a conversion (or a test)
// drives them: every page to Survey, then EndSurvey, then every page again
// to Read, then Finish.
class Reflow {
 public:
  explicit Reflow(BlockSink& Out) : Reading(Facts, Out) {}
  void Survey(const PageWords& Page);
  // Answers whether any page showed text.
  bool EndSurvey(int Pages);
  void Read(const PageWords& Page);
  void Finish() { Reading.Finish(); }

 private:
  struct Survey Facts;
  Flow Reading;
  std::unordered_map<int, int64_t> LettersBySize;  // tenths of a point -> letters
  int64_t Letters = 0;
  std::vector<EdgeLine> Edges;
  std::vector<bool> Dropped;
  PageLines Lines;
};

// Heading sizes, by their ratio to the body's.
int HeadingLevelFor(double Size, bool Bold, double BodySize);

}  // namespace htm2txt::pdf
