// Inside the layout writer: a flow of text (the body, or the notes
// gathered), the stack of blocks it keeps, and the byte classes its words
// are read by. The writer's files share it; a reader sees only writer.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/layout/writer.h"
#include "convert/source/held_value.h"
#include "convert/source/run_io.h"

namespace htm2txt::layout {

// ---------------------------------------------------------------------------
// Words and the spaces between them.

enum ByteClass : uint8_t {
  W,  // part of a word
  S,  // white space: tab, line feed, form feed, carriage return, space
  D,  // dropped: the other C0 controls and DEL
  L,  // 0xC2: U+00A0 (a space) or U+00AD (dropped) when the next byte says so
};

// clang-format off
constexpr std::array<uint8_t, 256> Classes = {
    //   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    /* 0x */ D, D, D, D, D, D, D, D, D, S, S, D, S, S, D, D,
    /* 1x */ D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D,
    /* 2x */ S, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 3x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 4x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 5x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 6x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 7x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, D,
    /* 8x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 9x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Ax */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Bx */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Cx */ W, W, L, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Dx */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Ex */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Fx */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
};
// clang-format on

inline uint8_t ClassOf(char c) { return Classes[static_cast<unsigned char>(c)]; }

constexpr unsigned char Nbsp2 = 0xA0, Shy2 = 0xAD;  // second bytes after 0xC2

// 0xC2 and the byte after it are a character of a word (not U+00A0, U+00AD).
inline bool WordPair(const char* p) {
  auto c = static_cast<unsigned char>(p[1]);
  return c != Nbsp2 && c != Shy2;
}

// Calls Word(Bytes, Count) for each run of word bytes and Space() for each
// run of white space (U+00A0 among it); drops controls and U+00AD. Lead
// holds a 0xC2 that ended the last piece (a value read back from its file
// may be cut anywhere).
template <class OnWord, class OnSpace>
void ScanWords(const char* p, const char* End, bool& Lead, OnWord&& Word, OnSpace&& Space) {
  if (Lead && p < End) {
    Lead = false;
    auto c = static_cast<unsigned char>(*p);
    if (c == Nbsp2) {
      Space();
      ++p;
    } else if (c == Shy2) {
      ++p;
    } else {
      Word("\xC2", 1);
    }
  }
  while (p < End) {
    const char* Start = p;
    for (;;) {
      while (p < End && ClassOf(*p) == W) ++p;
      if (p + 1 < End && ClassOf(*p) == L && WordPair(p)) {
        p += 2;
        continue;
      }
      break;
    }
    if (p > Start) Word(Start, static_cast<std::size_t>(p - Start));
    if (p == End) return;
    switch (ClassOf(*p)) {
      case S:
        Space();
        while (++p < End && ClassOf(*p) == S) {
        }
        break;
      case D:
        ++p;
        break;
      default:  // L
        if (p + 1 == End) {
          Lead = true;
          return;
        }
        if (static_cast<unsigned char>(p[1]) == Nbsp2) Space();
        p += 2;
        break;
    }
  }
}

// An item's later lines are indented under its text by its marker's width,
// up to this many columns.
inline constexpr std::size_t MarkerWidthLimit = 8;
inline constexpr char Spaces[2 * IndentLevels + MarkerWidthLimit] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The kinds kept on the stack, as indexes of LastOfKind.
enum Kept : uint8_t { KList, KItem, KTable, KRow, KCell, KCaption, KPre, KDefinitions, KDefItem, KeptKinds };

inline int KeptOf(BlockKind K) {
  switch (K) {
    case BlockKind::List:
      return KList;
    case BlockKind::Item:
      return KItem;
    case BlockKind::Table:
      return KTable;
    case BlockKind::Row:
      return KRow;
    case BlockKind::Cell:
      return KCell;
    case BlockKind::Caption:
      return KCaption;
    case BlockKind::Preformatted:
      return KPre;
    case BlockKind::Definitions:
      return KDefinitions;
    case BlockKind::Term:
    case BlockKind::Definition:
      return KDefItem;
    default:
      return -1;
  }
}

struct Entry {
  uint8_t Kind = 0;            // a Kept
  uint8_t Name = 0;
  bool Inline = false;         // Table, Caption: inside a cell, so it continues that line
  bool Seen = false;           // Table: has had a row; Row: has had a cell
  bool Numbered = false;       // List: its items get numbers
  bool Tight = false;          // Preformatted
  bool Indented = false;       // a Definition: indented under its term
  bool Blocks = false;         // Row, Cell: the row reads as blocks, cell after cell
  uint8_t MarkerColumn = 0;    // Item: where its marker stands
  uint8_t TextColumn = 0;      // Item: where its text stands (its later lines, and lists inside it)
  Marks Style = Marks::Bullet; // List
  int8_t Step = 1;             // List
  uint16_t BelowKind = 0;      // the next entry down of the same kind (0: none)
  uint16_t BelowName = 0;      // the next entry down of the same name (0: none)
  int64_t Next = 1;            // List: the next item's number
  // Table with HeadedFields: its headed columns (bit i: column i, past 64
  // all), once known. Row: its header cells with text, so far.
  uint64_t Headed = 0;
  bool HeadedFields = false;   // Table
  bool HeadingsKnown = false;  // Table
  bool HeaderCell = false;     // Row: its cell being read is a header cell
  bool OtherText = false;      // Row: a cell that is no header cell has text
  uint16_t Column = 0;         // Row: the cell being read
  uint64_t CellSettles = 0;    // Row: Settles when that cell began
};

// A table row is one line while its cells hold only inline content, and
// reads as blocks, cell after cell, once a cell holds a block (a heading,
// pre, a list, a quotation, a table, a second paragraph or line break).
// Until that shows, the row's text is held, with these bytes (controls,
// which the text itself never holds) where the two readings differ.
constexpr char MarkLeadCell = '\x1E';   // a cell's separator at the line's start
constexpr char MarkCell = '\x1F';       // a cell's separator inside the line
constexpr char MarkLine = '\x1C';       // a line break inside a cell
constexpr char MarkEmptyLine = '\x1B';  // an empty line inside a cell
// A row held this long is written as blocks: its cells are not data.
inline constexpr std::size_t RowHoldLimit = std::size_t{1} << 20;

class WriterState;
void WriteFrame(WriterState& W);
void Stop(WriterState& W);
void BeginApart(WriterState& W, BlockKind Kind, const BlockParams& Params);
void EndApart(WriterState& W, BlockKind Kind);

// ---------------------------------------------------------------------------
// A flow of text: the body or the notes.

struct Flow {
  Output* Out = nullptr;
  std::string_view Eol;
  bool Links = false;
  WriterState* Owner = nullptr;
  WriterState* Frame = nullptr;    // the body's: the frame goes out before its first word
  const bool* FrameDone = nullptr;

  // What waits before the next word.
  bool Settled = false;           // nothing waits: a word goes straight out
  bool Written = false;           // a word is out (or, in a chapter after text, counts as out)
  bool Column0 = true;            // the text so far ends with a line end (or is empty)
  int Gap = 0;                    // line ends asked for before the next word (0..2)
  bool SpacePending = false;
  bool WideBreak = false;         // the space pending is a line break after a wide character
  std::size_t Separators = 0;     // " | " before the next word of this row, one per cell begun
  bool ImagePending = false;      // "Image: " (on a line of its own) before the next word
  bool RulePending = false;       // a rule's line before the next word
  std::array<char, 8> HeadingMark{};  // "## " before a heading's first word
  uint8_t HeadingMarkLength = 0;
  int64_t QuoteLevel = 0;         // open quotations: "> " before each of their lines
  std::array<char, 24> Marker{};  // "• " or "N. " before the item's first word
  uint8_t MarkerLength = 0;
  std::size_t NbspCount = 0;      // no-break spaces before the next word
  std::array<char, 16> Glue{};    // "^", "[" or a quotation mark before the next word
  uint8_t GlueLength = 0;
  int64_t SupDepth = 0, SubDepth = 0, QuoteDepth = 0;  // open spans with a mark
  bool HeldLead = false;          // a piece ended in 0xC2 (may start U+00A0 or U+00AD)
  uint64_t Settles = 0;           // words settled so far, to see whether a link or image had one

  // The blocks it is in.
  std::array<Entry, StackLimit + 1> Stack{};  // [1..Depth]
  std::size_t Depth = 0;
  std::array<uint16_t, KeptKinds> LastOfKind{};
  std::array<uint16_t, NameCount> LastOfName{};
  int64_t ListDepth = 0, PreDepth = 0, CellDepth = 0, DefinitionDepth = 0;
  int64_t ExcessLists = 0, ExcessPre = 0;  // past StackLimit

  // The image being read.
  uint64_t AltWords = 0;  // words settled before its text
  bool AltSpace = false;  // a space was waiting before it
  int64_t ImageDepth = 0;
  enum class Shown : uint8_t { OwnLine, InLine, AsLinkText } ImageShown = Shown::OwnLine;

  // Preformatted: the blanks a line begins with, written when the line
  // turns out to hold more than blanks.
  std::array<char, 256> LeadBlank{};
  std::size_t LeadBlankLength = 0;

  // Links: the open one and the targets of those numbered so far, each
  // ended by a line feed (a target holds none).
  bool LinkOpen = false;          // with or without Links: an image inside is the link's text
  uint64_t LinkWords = 0;
  std::size_t TargetSpaces = 0;  // spaces held inside a target, dropped at its end
  bool TargetStarted = false;
  HeldValue Target;
  HeldValue LinkList;
  int64_t LinkCount = 0;

  // The row held until it shows how it reads (RowHoldLimit above).
  bool Holding = false;
  std::size_t HoldAt = 0;        // the held row's place on the stack
  Output* Real = nullptr;        // where the text goes once the row is read
  int HeldBreak = 0;             // lines asked for inside the cell before the next word (1, 2)
  int CellParagraphs = 0, CellBreaks = 0;  // in the cell being read
  std::size_t RowHeld = 0;       // bytes handed to RowText (past RowOut's buffer)
  bool RowFull = false;          // past RowHoldLimit: the next text writes the row as blocks
  HeldValue RowText;
  ConvertStatus RowStatus = ConvertStatus::Done;
  std::unique_ptr<Output> RowOut;

  // A note's marker, before the note's first word.
  std::array<char, 24> NoteMarker{};
  uint8_t NoteMarkerLength = 0;

  void Reset() {
    Settled = Written = false;
    Column0 = true;
    Gap = 0;
    SpacePending = ImagePending = RulePending = false;
    Separators = 0;
    MarkerLength = GlueLength = NoteMarkerLength = HeadingMarkLength = 0;
    QuoteLevel = 0;
    LeadBlankLength = 0;
    NbspCount = 0;
    SupDepth = SubDepth = QuoteDepth = 0;
    HeldLead = false;
    Depth = 0;
    LastOfKind = {};
    LastOfName = {};
    ListDepth = PreDepth = CellDepth = DefinitionDepth = ExcessLists = ExcessPre = 0;
    ImageDepth = 0;
    LinkOpen = false;
    Target.Clear();
    LinkList.Clear();
    LinkCount = 0;
    if (Holding) Out = Real;
    Holding = false;
    HeldBreak = 0;
    if (RowOut) RowOut->Used = 0;
    RowHeld = 0;
    RowFull = false;
    RowText.Clear();
  }

  void Fail() { Stop(*Owner); }
  void PutEol() { Put(*Out, Eol); }
  bool InCell() const { return CellDepth > 0; }

  // -------------------------------------------------------------------------
  // The text.

  void Word(const char* Bytes, std::size_t Count) {
    if (!Settled) {
      Settle();
    } else if (SpacePending) {
      PutByte(*Out, ' ');
      SpacePending = false;
    }
    Put(*Out, Bytes, Count);
  }

  // A space waits on its own without unsettling: the commonest thing before
  // a word is one space, and the word's loop writes it.
  void Space() { SpacePending = true; }

  // Asks for Lines line ends (1: a new line, 2: an empty line) before the
  // next word; inside a table cell, a space instead.
  // (Outside a cell, empty cells waiting end with their line.)
  void Break(int Lines) {
    if (InCell()) {
      if (Holding) {
        HeldBreak = std::max(HeldBreak, Lines);
        Settled = false;
      }
      return Space();
    }
    if (Gap < Lines) Gap = Lines;
    Separators = 0;
    Settled = false;
  }

  void LineBreak() {
    if (InCell() && Holding && ++CellBreaks > 1) ToBlocks();
    if (InCell()) return Break(1);
    Gap = std::min(Gap + 1, 2);
    Separators = 0;
    Settled = false;
  }

  void Settle();
  void LineStart();
  // Lists nested in lists, not in an item: two spaces a level.
  std::size_t ListIndent() const {
    return 2 * static_cast<std::size_t>(std::min<int64_t>(std::max<int64_t>(ListDepth - 1, 0), IndentLevels));
  }
  const char* Stretch(const char* p, const char* End);
  void PutShort(std::string_view Text);
  void FlowText(std::string_view Text);
  void PreText(std::string_view Text);
  void Text(std::string_view Text) {
    if (NoteMarkerLength > 0 || PreDepth > 0 || RowFull) return UnusualText(Text);
    FlowText(Text);
  }
  [[gnu::noinline]] void UnusualText(std::string_view Text);

  void OpenMark(Span S);
  void CloseMark(Span S);

  // -------------------------------------------------------------------------
  // Blocks.

  std::size_t TopOfKind(int K) const { return LastOfKind[static_cast<std::size_t>(K)]; }
  std::size_t BoundaryBelow(int K) const;
  bool Push(int K, const BlockParams& P, bool Inline = false, bool Definition = false);
  void Pop();
  void PopTo(std::size_t Index);
  void PopAbove(std::size_t Index) {
    if (Depth > Index) PopTo(Index + 1);
  }
  void Begin(BlockKind Kind, const BlockParams& P);
  void End(BlockKind Kind, uint8_t Name);
  void StartList(const BlockParams& P);
  void StartItem(const BlockParams& P);
  void StartTable(const BlockParams& P);
  bool StartRow();
  void StartCell(const BlockParams& P);
  bool CellHadText(Entry& Row);
  void EndRowCells(Entry& Row, Entry& Table);
  void BeginHold();
  void ToBlocks();
  bool HoldsBlock(BlockKind Kind);
  [[gnu::noinline]] void SeeBlock(BlockKind Kind);
  [[gnu::noinline]] void EndHold();
  void Replay(bool AsBlocks);
  bool ShortRowInline();
  void PutSeparators(char Mark, bool AtLineStart);

  // -------------------------------------------------------------------------
  // Images, links, the end.

  void BeginImage();
  void EndImage();
  void BeginLink();
  void LinkTarget(std::string_view Text);
  void CloseLink();
  void Finish();
};

// The separators of the cells begun since the last word: " | " each, or
// "| " first at a line's start; in a held row, a mark each.
inline void Flow::PutSeparators(char Mark, bool AtLineStart) {
  if (Holding) {
    for (; Separators > 0; --Separators) PutByte(*Out, Mark);
    return;
  }
  Put(*Out, AtLineStart ? std::string_view("|") : std::string_view(" |"));
  for (--Separators; Separators > 0; --Separators) Put(*Out, " |");
  PutByte(*Out, ' ');
}

}  // namespace htm2txt::layout
