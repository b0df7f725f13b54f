// The writer of reading text. Two flows of text share its rules: the body,
// written into the run's output as it comes, and the notes, held (as a
// HeldValue, in bounded memory) until the end of the chapter or document.
// Each flow keeps what waits before its next word (line ends asked for, a
// space, a separator, a marker, marks) and the stack of blocks it is in.
#include "convert/layout/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "convert/chars/block.h"
#include "convert/source/held_value.h"

namespace htm2txt::layout {

namespace {

// Text outside Preformatted is copied into the output buffer this much at
// a time, with room beside it for what may come before a word (line ends,
// an indentation, a separator, a marker, "Image: ").
constexpr std::size_t FlowStretch = 16 * 1024;
constexpr std::size_t SettleRoom = 64;
// Pieces of text this short whose bytes all go out as they are skip the
// stretch's set-up (a reader hands out a reference's character as a piece
// of its own).
constexpr std::size_t ShortPiece = 16;
static_assert(FlowStretch + 1 + SettleRoom <= OutputSize && SettleRoom >= 16);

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

uint8_t ClassOf(char c) { return Classes[static_cast<unsigned char>(c)]; }

constexpr unsigned char Nbsp2 = 0xA0, Shy2 = 0xAD;  // second bytes after 0xC2

// The first lane where Test holds, or BlockSize, without a branch on where
// it is: words end anywhere in a block, and a branch on the half mispredicts.
int FirstStop(Block Test) {
  static_assert(BlockSize == 16);
  uint64_t Half[2];
  std::memcpy(Half, &Test, sizeof Half);
  if constexpr (std::endian::native != std::endian::little) return FirstLane(Test);
  int Low = std::countr_zero(Half[0]) >> 3, High = std::countr_zero(Half[1]) >> 3;
  return Half[0] != 0 ? Low : 8 + High;
}

// The lanes that are not plainly a word's byte: white space, a control,
// DEL, 0xC2 (which may start U+00A0 or U+00AD).
Block NotWordByte(Block v) {
  return std::bit_cast<Block>(v <= static_cast<unsigned char>(0x20)) | Is(v, '\x7F') | Is(v, '\xC2');
}

// 0xC2 and the byte after it are a character of a word (not U+00A0, U+00AD).
bool WordPair(const char* p) {
  auto c = static_cast<unsigned char>(p[1]);
  return c != Nbsp2 && c != Shy2;
}

// A piece of a few bytes that go out as they are (in Preformatted, spaces
// and tabs too).
bool PlainShortPiece(std::string_view Text, bool InPre) {
  if (Text.size() > ShortPiece) return false;
  for (char c : Text)
    if (ClassOf(c) != W && !(InPre && (c == ' ' || c == '\t'))) return false;
  return true;
}

// Past a run of white space, 16 bytes at a time: a control among it is
// dropped all the same.
const char* SkipSpaces(const char* p, const char* End) {
  while (End - p >= BlockSize) {
    int Lane = FirstStop(std::bit_cast<Block>(Load(p) > static_cast<unsigned char>(0x20)));
    p += Lane;
    if (Lane < BlockSize) return p;
  }
  while (p < End && ClassOf(*p) == S) ++p;
  return p;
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

// East Asian wide and fullwidth characters but Hangul (CSS Text's
// segment break transformation): a line break between two of them is no
// space, as Chinese and Japanese are written without spaces.
bool WideCodePoint(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x312F) || (c >= 0x3190 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The character that begins at p (before End) is wide; only three- and
// four-byte sequences can be.
bool WideAt(const char* p, const char* End) {
  auto b = [&](std::ptrdiff_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  if (End - p >= 3 && (b(0) & 0xF0) == 0xE0) return WideCodePoint((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
  if (End - p >= 4 && (b(0) & 0xF8) == 0xF0)
    return WideCodePoint((b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F));
  return false;
}

// The character that ends at End (after Begin) is wide.
bool WideBefore(const char* Begin, const char* End) {
  const char* p = End;
  while (p > Begin && End - p < 4 && (static_cast<unsigned char>(p[-1]) & 0xC0) == 0x80) --p;
  return p > Begin && WideAt(p - 1, End);
}

// White space that holds a line break, between a wide character written
// (the output ends at o) and one to come: no space.
bool BreakBetweenWide(const char* Base, std::size_t o, const char* Space, const char* SpaceEnd) {
  return o >= 3 && static_cast<unsigned char>(Base[o - 1]) >= 0x80 &&
         std::memchr(Space, '\n', static_cast<std::size_t>(SpaceEnd - Space)) != nullptr && WideBefore(Base, Base + o);
}

// Writes N in a list's numbering into Out (room for 24 bytes) and answers
// the length. Letters count a, b, ... z, aa, ab, ...; Roman numerals go up
// to 3999; a number either cannot show is written in digits.
std::size_t FormatNumber(int64_t N, Marks Style, char* Out) {
  if ((Style == Marks::LowerAlpha || Style == Marks::UpperAlpha) && N >= 1) {
    char Reversed[16];
    std::size_t Length = 0;
    for (int64_t v = N; v > 0 && Length < sizeof Reversed; v = (v - 1) / 26)
      Reversed[Length++] = static_cast<char>((Style == Marks::LowerAlpha ? 'a' : 'A') + (v - 1) % 26);
    for (std::size_t i = 0; i < Length; ++i) Out[i] = Reversed[Length - 1 - i];
    return Length;
  }
  if ((Style == Marks::LowerRoman || Style == Marks::UpperRoman) && N >= 1 && N <= 3999) {
    struct Numeral {
      int Value;
      std::string_view Upper, Lower;
    };
    static constexpr Numeral Numerals[] = {{1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"},
                                           {100, "C", "c"},  {90, "XC", "xc"},  {50, "L", "l"},  {40, "XL", "xl"},
                                           {10, "X", "x"},   {9, "IX", "ix"},   {5, "V", "v"},   {4, "IV", "iv"},
                                           {1, "I", "i"}};
    std::size_t Length = 0;
    int64_t v = N;
    for (const Numeral& R : Numerals)
      for (; v >= R.Value; v -= R.Value) {
        std::string_view Letters = Style == Marks::UpperRoman ? R.Upper : R.Lower;
        std::memcpy(Out + Length, Letters.data(), Letters.size());
        Length += Letters.size();
      }
    return Length;
  }
  return static_cast<std::size_t>(std::to_chars(Out, Out + 24, N).ptr - Out);
}

bool Numbering(Marks Style) { return Style != Marks::Bullet && Style != Marks::None; }

constexpr std::string_view Bullet = "\xE2\x80\xA2 ";  // "• "
constexpr std::string_view ImagePrefix = "Image: ";
constexpr std::string_view RuleLine = "----------";  // a thematic break

// An item's later lines are indented under its text by its marker's width,
// up to this many columns.
constexpr std::size_t MarkerWidthLimit = 8;
constexpr char Spaces[2 * IndentLevels + MarkerWidthLimit] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Quotations nested deeper than this are marked as this deep.
constexpr int64_t QuoteMarkLimit = 8;

// Columns a marker takes (its characters, not its bytes).
uint8_t WidthOf(std::string_view Marker) {
  std::size_t Width = 0;
  for (char c : Marker) Width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return static_cast<uint8_t>(std::min(Width, MarkerWidthLimit));
}

// The marks of spans. The opening mark waits for the span's first word, so
// an empty span has none, and then neither has its end.
std::string_view OpeningMark(Span S, int64_t Depth) {
  if (S == Span::Superscript) return "^";
  if (S == Span::Subscript) return "[";
  return Depth % 2 == 0 ? "\xE2\x80\x9C" : "\xE2\x80\x98";  // “ ‘
}

std::string_view ClosingMark(Span S, int64_t Depth) {
  if (S == Span::Superscript) return "";
  if (S == Span::Subscript) return "]";
  return Depth % 2 == 0 ? "\xE2\x80\x9D" : "\xE2\x80\x99";  // ” ’
}

// The kinds kept on the stack, as indexes of LastOfKind.
enum Kept : uint8_t { KList, KItem, KTable, KRow, KCell, KCaption, KPre, KDefinitions, KDefItem, KeptKinds };

int KeptOf(BlockKind K) {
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
  uint8_t MarkerColumn = 0;    // Item: where its marker stands
  uint8_t TextColumn = 0;      // Item: where its text stands (its later lines, and lists inside it)
  Marks Style = Marks::Bullet; // List
  int8_t Step = 1;             // List
  uint16_t BelowKind = 0;      // the next entry down of the same kind (0: none)
  uint16_t BelowName = 0;      // the next entry down of the same name (0: none)
  int64_t Next = 1;            // List: the next item's number
};

bool Keep(HeldValue& Into, const char* Bytes, std::size_t Count) {
  Into.Append(Bytes, Count);
  return !Into.Failed();
}

bool HoldInto(void* Context, const char* Bytes, std::size_t Count) {
  return Keep(*static_cast<HeldValue*>(Context), Bytes, Count);
}

}  // namespace

bool HoldsWord(std::string_view Text) {
  bool Lead = false, Any = false;
  ScanWords(Text.data(), Text.data() + Text.size(), Lead, [&](const char*, std::size_t) { Any = true; }, [] {});
  return Any;
}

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
    if (InCell()) return Space();
    if (Gap < Lines) Gap = Lines;
    Separators = 0;
    Settled = false;
  }

  void LineBreak() {
    if (InCell()) return Space();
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
  void PutShort(std::string_view Text);
  void FlowText(std::string_view Text);
  void PreText(std::string_view Text);
  void Text(std::string_view Text) {
    if (NoteMarkerLength > 0 || PreDepth > 0) return UnusualText(Text);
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

  // -------------------------------------------------------------------------
  // Images, links, the end.

  void BeginImage();
  void EndImage();
  void BeginLink();
  void LinkTarget(std::string_view Text);
  void CloseLink();
  void Finish();
};

// Writes what waits before a word: the line ends asked for, the line's
// indentation or the space or separator before the word, the item's
// marker, an image's label, marks.
void Flow::Settle() {
  if (Frame != nullptr && !*FrameDone) WriteFrame(*Frame);
  if (ImagePending) Break(1);  // the image's line of its own
  if (Gap > 0) {
    if (Written) {             // the text has begun
      if (!Column0) PutEol();  // Column0 here: a chapter after the line end of the one before
      if (Gap > 1) PutEol();
      Column0 = true;
      if (RulePending) {       // (a rule asks for an empty line) between text, never before or after it
        Put(*Out, RuleLine);
        PutEol();
        PutEol();
      }
    }
    RulePending = false;
    Gap = 0;
  }
  if (Column0) {
    if ((QuoteLevel | ListDepth | DefinitionDepth | static_cast<int64_t>(Separators) | LastOfKind[KItem]) != 0) LineStart();
  } else if (Separators > 0) {
    for (; Separators > 0; --Separators) Put(*Out, " |");
    PutByte(*Out, ' ');
  } else {
    // A space that collapses, and no-break spaces that do not.
    if (SpacePending) PutByte(*Out, ' ');
    for (; NbspCount > 0; --NbspCount) PutByte(*Out, ' ');
  }
  NbspCount = 0;
  if ((MarkerLength | HeadingMarkLength | GlueLength | static_cast<int>(ImagePending)) != 0) {
    if (MarkerLength > 0) Put(*Out, Marker.data(), MarkerLength);
    if (HeadingMarkLength > 0) Put(*Out, HeadingMark.data(), HeadingMarkLength);
    if (ImagePending) Put(*Out, ImagePrefix);
    if (GlueLength > 0) Put(*Out, Glue.data(), GlueLength);
    MarkerLength = HeadingMarkLength = GlueLength = 0;
    ImagePending = false;
  }
  SpacePending = WideBreak = false;
  Separators = 0;
  Column0 = false;
  Written = true;
  Settled = true;
  ++Settles;
}

// What a line begins with: its quotations' marks, its indentation (lists,
// definitions, and under an item's text its later lines), and the
// separators of the empty cells a row begins with.
void Flow::LineStart() {
  for (int64_t q = std::min(QuoteLevel, QuoteMarkLimit); q > 0; --q) Put(*Out, "> ");
  std::size_t Indent = ListIndent();
  std::size_t Item = TopOfKind(KItem);
  if (Item > 0 && Item > TopOfKind(KList) && ExcessLists == 0)
    Indent = MarkerLength > 0 ? Stack[Item].MarkerColumn : Stack[Item].TextColumn;
  Indent = std::min(Indent + 2 * static_cast<std::size_t>(std::min<int64_t>(DefinitionDepth, IndentLevels)),
                    sizeof Spaces);
  if (Indent > 0) Put(*Out, Spaces, Indent);
  if (Separators > 0) {
    Put(*Out, "|");
    for (; Separators > 1; --Separators) Put(*Out, " |");
    PutByte(*Out, ' ');
  }
}

// A short piece, byte by byte: cheaper than a call to copy a few bytes.
void Flow::PutShort(std::string_view Text) {
  if (Out->Used + ShortPiece > OutputSize) Flush(*Out);
  char* o = Out->Buffer.data() + Out->Used;
  for (char c : Text) *o++ = c;
  Out->Used += Text.size();
}

// Text outside Preformatted, straight into the output buffer: a stretch of
// it at a time with room for it and for what Settle writes before a word.
void Flow::FlowText(std::string_view Text) {
  if (Settled && !SpacePending && !HeldLead && PlainShortPiece(Text, false)) return PutShort(Text);
  const char* p = Text.data();
  const char* End = p + Text.size();
  if (HeldLead && p < End) {
    ScanWords(
        p, p + 1, HeldLead, [this](const char* w, std::size_t n) { Word(w, n); }, [this] { Space(); });
    ++p;
  }
  while (p < End) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(End - p), FlowStretch);
    if (p + n < End && static_cast<unsigned char>(p[n - 1]) == 0xC2) ++n;  // keep a pair together
    const char* e = p + n;
    if (Out->Used + n + SettleRoom > OutputSize) Flush(*Out);
    char* Base = Out->Buffer.data();
    std::size_t o = Out->Used;
    while (p < e) {
      uint8_t k = ClassOf(*p);
      if (k == S) {
        const char* Blank = p;
        p = SkipSpaces(p + 1, e);
        WideBreak = WideBreak || BreakBetweenWide(Base, o, Blank, p);
        SpacePending = true;
      } else if (k == D) {
        ++p;
      } else if (k == L && !(p + 1 < e && WordPair(p))) {
        if (p + 1 == e) {  // 0xC2 ending the text
          HeldLead = true;
          ++p;
        } else {
          if (static_cast<unsigned char>(p[1]) == Nbsp2 && NbspCount < NbspLimit) {
            ++NbspCount;
            Settled = false;
          }
          p += 2;
        }
      } else {
        if (WideBreak) {
          WideBreak = false;
          if (WideAt(p, e)) SpacePending = false;
        }
        if (!Settled) {
          Out->Used = o;
          Settle();
          if (Out->Used + static_cast<std::size_t>(e - p) + SettleRoom > OutputSize) Flush(*Out);
          o = Out->Used;
        } else if (SpacePending) {
          Base[o++] = ' ';
          SpacePending = false;
        }
        // Words and the white space between them, which nothing can make
        // more than one space here: 16 bytes at a time up to the first that
        // is not plainly a word's (white space, a control, 0xC2), a lone
        // space before a word's byte going through as it is. The store may
        // run past the word, into room the buffer keeps.
        for (;;) {
          while (e - p > BlockSize) {  // room for the second load, one byte on
            Block v = Load(p);
            Block Blank = Is(v, ' ');
            Block Stop = (NotWordByte(v) & ~Blank) | (Blank & NotWordByte(Load(p + 1)));
            int Lane = FirstStop(Stop);
            std::memcpy(Base + o, &v, BlockSize);
            o += static_cast<std::size_t>(Lane);
            p += Lane;
            if (Lane < BlockSize) break;
          }
          while (p < e && ClassOf(*p) == W) Base[o++] = *p++;
          if (p + 1 < e && ClassOf(*p) == L && WordPair(p)) {
            Base[o++] = *p++;
            Base[o++] = *p++;
            continue;
          }
          if (p < e && ClassOf(*p) == S) {
            const char* Next = SkipSpaces(p + 1, e);
            const bool AfterWide = BreakBetweenWide(Base, o, p, Next);
            if (Next < e && ClassOf(*Next) == W) {
              if (!AfterWide || !WideAt(Next, e)) Base[o++] = ' ';
              p = Next;
              continue;
            }
            SpacePending = true;
            WideBreak = AfterWide;
            p = Next;
          }
          break;
        }
      }
    }
    Out->Used = o;
  }
}

// Text in Preformatted: its lines and spaces as written, straight into the
// output buffer as FlowText copies. A line feed ends a line; controls and
// U+00AD are dropped; U+00A0, a form feed and a carriage return (as a
// browser shows one in pre) are spaces. Every byte the word loop below
// does not take is one the tests before it take.
void Flow::PreText(std::string_view Text) {
  if (Settled && !SpacePending && !HeldLead && PlainShortPiece(Text, true)) return PutShort(Text);
  const char* p = Text.data();
  const char* End = p + Text.size();
  if (HeldLead && p < End) {
    HeldLead = false;
    const char Pair[2] = {'\xC2', *p++};
    PreText(std::string_view(Pair, 2));
  }
  while (p < End) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(End - p), FlowStretch);
    if (p + n < End && static_cast<unsigned char>(p[n - 1]) == 0xC2) ++n;  // keep a pair together
    const char* e = p + n;
    if (Out->Used + n + SettleRoom > OutputSize) Flush(*Out);
    char* Base = Out->Buffer.data();
    std::size_t o = Out->Used;
    while (p < e) {
      char c = *p;
      if (c == '\n') {
        Gap = std::min(Gap + 1, 2);
        Settled = false;
        LeadBlankLength = 0;  // a line of blanks only is an empty line
        ++p;
        continue;
      }
      bool Lead = ClassOf(c) == L;
      if (Lead && p + 1 == e) {  // 0xC2 ending the text: the next piece says what it is
        HeldLead = true;
        ++p;
        continue;
      }
      if (ClassOf(c) == D || (Lead && static_cast<unsigned char>(p[1]) == Shy2)) {
        p += Lead ? 2 : 1;  // dropped
        continue;
      }
      if (!Settled && (c == ' ' || c == '\t')) {
        // Blanks at a line's start: dropped when the line ends after them,
        // held when the piece does, else written with what follows.
        const char* q = p;
        if (e - p >= BlockSize) {
          Block v = Load(p);
          q += FirstStop(~(Is(v, ' ') | Is(v, '\t')));
        }
        while (q < e && (*q == ' ' || *q == '\t')) ++q;
        if (q < e && *q == '\n') {
          p = q;
          continue;
        }
        if (q == e && LeadBlankLength + static_cast<std::size_t>(q - p) <= LeadBlank.size()) {
          std::memcpy(LeadBlank.data() + LeadBlankLength, p, static_cast<std::size_t>(q - p));
          LeadBlankLength += static_cast<std::size_t>(q - p);
          p = q;
          continue;
        }
      }
      if (!Settled) {
        Out->Used = o;
        Settle();
        if (LeadBlankLength > 0) {
          Put(*Out, LeadBlank.data(), LeadBlankLength);
          LeadBlankLength = 0;
        }
        if (Out->Used + static_cast<std::size_t>(e - p) + SettleRoom > OutputSize) Flush(*Out);
        o = Out->Used;
      } else if (SpacePending) {  // a form control's space
        Base[o++] = ' ';
        SpacePending = false;
      }
      // Up to the next line feed, control or 0xC2, 16 bytes at a time.
      for (;;) {
        while (e - p >= BlockSize) {
          Block v = Load(p);
          Block Stop = (std::bit_cast<Block>(v < static_cast<unsigned char>(0x20)) & ~Is(v, '\t')) | Is(v, '\x7F') |
                       Is(v, '\xC2');
          int Lane = FirstStop(Stop);
          std::memcpy(Base + o, &v, BlockSize);
          o += static_cast<std::size_t>(Lane);
          p += Lane;
          if (Lane < BlockSize) break;
        }
        while (p < e && (ClassOf(*p) == W || *p == ' ' || *p == '\t')) Base[o++] = *p++;
        if (p < e && (*p == '\f' || *p == '\r')) {  // a carriage return only from a reference
          Base[o++] = ' ';
          ++p;
          continue;
        }
        if (p + 1 < e && ClassOf(*p) == L && static_cast<unsigned char>(p[1]) != Shy2) {
          if (static_cast<unsigned char>(p[1]) == Nbsp2) {
            Base[o++] = ' ';
          } else {
            Base[o++] = p[0];
            Base[o++] = p[1];
          }
          p += 2;
          continue;
        }
        break;
      }
    }
    Out->Used = o;
  }
}

// Text where something may change how it reads: a note's marker waiting,
// or Preformatted (inside a cell and in an image's text, text flows).
void Flow::UnusualText(std::string_view Text) {
  if (NoteMarkerLength > 0 && ImageDepth == 0) {
    // A note's first text: its marker before it, unless it begins with it
    // (white space only waits for the text).
    const std::size_t First = Text.find_first_not_of(" \t\n\r\f");
    if (First != std::string_view::npos) {
      std::string_view Marker(NoteMarker.data(), NoteMarkerLength);
      NoteMarkerLength = 0;
      if (Text.substr(First, Marker.size()) != Marker) {
        FlowText(Marker);
        Space();
      }
    }
  }
  if (PreDepth > 0 && !InCell() && ImageDepth == 0) return PreText(Text);
  FlowText(Text);
}

void Flow::OpenMark(Span S) {
  int64_t& Open = S == Span::Superscript ? SupDepth : S == Span::Subscript ? SubDepth : QuoteDepth;
  std::string_view Mark = OpeningMark(S, Open);
  if (GlueLength + Mark.size() > Glue.size()) return;
  std::memcpy(Glue.data() + GlueLength, Mark.data(), Mark.size());
  GlueLength = static_cast<uint8_t>(GlueLength + Mark.size());
  ++Open;
  Settled = false;
}

void Flow::CloseMark(Span S) {
  int64_t& Open = S == Span::Superscript ? SupDepth : S == Span::Subscript ? SubDepth : QuoteDepth;
  if (Open == 0) return;  // a stray end, or a mark that found no room
  --Open;
  std::string_view Mark = OpeningMark(S, Open);
  if (GlueLength >= Mark.size() &&
      std::string_view(Glue.data() + GlueLength - Mark.size(), Mark.size()) == Mark) {
    GlueLength = static_cast<uint8_t>(GlueLength - Mark.size());  // never written: nothing to close
    return;
  }
  Put(*Out, ClosingMark(S, Open));
}

// ---------------------------------------------------------------------------
// The stack.

// The topmost entry an end of this kind cannot reach past: the innermost
// table for its rows, cells and caption; for an item, the innermost table,
// cell, caption or list; for the others, the innermost table, cell or caption.
std::size_t Flow::BoundaryBelow(int K) const {
  std::size_t Table = TopOfKind(KTable);
  switch (K) {
    case KTable:
      return 0;
    case KRow:
    case KCell:
    case KCaption:
      return Table;
    case KItem:
      return std::max({Table, TopOfKind(KCell), TopOfKind(KCaption), TopOfKind(KList)});
    case KDefItem:
      return std::max({Table, TopOfKind(KCell), TopOfKind(KCaption), TopOfKind(KDefinitions)});
    default:
      return std::max({Table, TopOfKind(KCell), TopOfKind(KCaption)});
  }
}

bool Flow::Push(int K, const BlockParams& P, bool Inline, bool Definition) {
  if (K == KList) ++ListDepth;
  if (K == KPre) ++PreDepth;
  if (Depth == StackLimit) {
    if (K == KList) ++ExcessLists;
    if (K == KPre) ++ExcessPre;
    return false;
  }
  Entry& E = Stack[++Depth];
  E = Entry{};
  E.Kind = static_cast<uint8_t>(K);
  E.Name = P.Name < NameCount ? P.Name : 0;
  E.Inline = Inline;
  E.Tight = P.Tight;
  E.Indented = K == KDefItem && Definition;
  E.BelowKind = LastOfKind[E.Kind];
  LastOfKind[E.Kind] = static_cast<uint16_t>(Depth);
  if (E.Name != 0) {
    E.BelowName = LastOfName[E.Name];
    LastOfName[E.Name] = static_cast<uint16_t>(Depth);
  }
  if (K == KCell) ++CellDepth;
  if (K == KDefItem && E.Indented) ++DefinitionDepth;
  return true;
}

void Flow::Pop() {
  Entry& E = Stack[Depth];
  LastOfKind[E.Kind] = E.BelowKind;
  if (E.Name != 0) LastOfName[E.Name] = E.BelowName;
  --Depth;
  if (E.Kind == KList) --ListDepth;
  if (E.Kind == KPre) --PreDepth, LeadBlankLength = 0;
  if (E.Kind == KCell) --CellDepth;
  if (E.Kind == KDefItem && E.Indented) --DefinitionDepth;
  if (E.Kind == KItem) MarkerLength = 0;  // an empty item's marker is not the next text's
  if (E.Kind == KRow && !E.Inline) Separators = 0;  // nor are a row's last empty cells
}

void Flow::PopTo(std::size_t Index) {
  if (ExcessLists + ExcessPre > 0) {
    ListDepth -= ExcessLists;
    PreDepth -= ExcessPre;
    ExcessLists = ExcessPre = 0;
  }
  while (Depth >= Index && Depth > 0) Pop();
}

void Flow::StartList(const BlockParams& P) {
  if (MarkerLength > 0) {
    // An item that begins with a list: its marker on a line of its own.
    --MarkerLength;
    Word("", 0);
  }
  Break(ListDepth == 0 ? 2 : 1);
  if (!Push(KList, P)) return;
  Entry& E = Stack[Depth];
  E.Style = P.Style;
  E.Numbered = Numbering(P.Style) && P.StartKnown;
  E.Step = P.Step < 0 ? -1 : 1;
  E.Next = P.StartKnown ? P.Start : 1;
}

// The marker of a new item: its own, or "• ", or its number, from the
// innermost list in reach.
void Flow::StartItem(const BlockParams& P) {
  std::size_t Item = TopOfKind(KItem);
  if (Item > BoundaryBelow(KItem) && ExcessLists == 0) PopTo(Item);  // a new item ends the one before
  Break(1);
  std::size_t L = TopOfKind(KList);
  bool InList = ExcessLists == 0 && L > BoundaryBelow(KList);
  // Its marker under the text of the item its list is in.
  std::size_t Around = TopOfKind(KItem);
  std::size_t Column = Around > 0 && Around < L && Around > BoundaryBelow(KList) ? Stack[Around].TextColumn : ListIndent();
  const bool Kept = Push(KItem, P);
  if (!P.Marker.empty()) {
    std::size_t Length = std::min(P.Marker.size(), Marker.size() - 1);
    std::memcpy(Marker.data(), P.Marker.data(), Length);
    Marker[Length++] = ' ';
    MarkerLength = static_cast<uint8_t>(Length);
  } else if (InList && Stack[L].Style == Marks::None) {
    MarkerLength = 0;
  } else if (InList && (Stack[L].Numbered || (P.HasValue && Numbering(Stack[L].Style)))) {
    Entry& List = Stack[L];
    if (P.HasValue) {
      List.Next = P.Value;
      List.Numbered = true;
    }
    std::size_t Length = FormatNumber(List.Next, List.Style, Marker.data());
    Marker[Length++] = '.';
    Marker[Length++] = ' ';
    MarkerLength = static_cast<uint8_t>(Length);
    List.Next += List.Step;
  } else {
    std::memcpy(Marker.data(), Bullet.data(), Bullet.size());
    MarkerLength = static_cast<uint8_t>(Bullet.size());
  }
  if (Kept) {
    Stack[Depth].MarkerColumn = static_cast<uint8_t>(std::min<std::size_t>(Column, 2 * IndentLevels));
    Stack[Depth].TextColumn =
        static_cast<uint8_t>(Stack[Depth].MarkerColumn + WidthOf(std::string_view(Marker.data(), MarkerLength)));
  }
  Settled = false;
}

void Flow::StartTable(const BlockParams& P) {
  CloseLink();
  bool Inline = InCell();
  if (!Inline) {
    // A table straight inside a table (not in a cell) ends the first one.
    std::size_t Table = TopOfKind(KTable);
    if (Table > 0 && Table >= TopOfKind(KCaption)) PopTo(Table);
    Break(2);
  } else {
    Space();
  }
  Push(KTable, P, Inline);
}

// A new row of the innermost table: on a line of its own, or after a
// separator when the table continues a cell's line. False outside a table.
bool Flow::StartRow() {
  std::size_t Table = TopOfKind(KTable);
  if (Table == 0) return false;
  CloseLink();
  PopAbove(Table);
  Entry& T = Stack[Table];
  if (T.Inline) {
    if (T.Seen) {
      Separators = std::max<std::size_t>(Separators, 1);
      Settled = false;
    } else {
      Space();
    }
  } else {
    Break(1);
    Separators = 0;  // the last row's empty cells end with it
  }
  T.Seen = true;
  Push(KRow, BlockParams{}, T.Inline);
  return true;
}

void Flow::StartCell(const BlockParams& P) {
  std::size_t Table = TopOfKind(KTable);
  if (Table == 0) return;
  CloseLink();
  std::size_t Row = TopOfKind(KRow);
  if (Row < Table) {  // a cell straight in a table starts a row
    StartRow();
    Row = TopOfKind(KRow);
  } else {
    PopAbove(Row);
  }
  if (Row == 0 || Row < Table) return;
  if (Stack[Row].Seen) {
    ++Separators;  // kept for an empty cell too, so the cells after it keep their columns
    Settled = false;
  }
  Stack[Row].Seen = true;
  Push(KCell, P);
}

void Flow::Begin(BlockKind Kind, const BlockParams& P) {
  switch (Kind) {
    case BlockKind::Paragraph:
      Break(2);
      break;
    case BlockKind::Heading:
      Break(2);
      if (!InCell()) {
        const int Level = std::clamp(P.Level, 1, 6);
        for (int i = 0; i < Level; ++i) HeadingMark[static_cast<std::size_t>(i)] = '#';
        HeadingMark[static_cast<std::size_t>(Level)] = ' ';
        HeadingMarkLength = static_cast<uint8_t>(Level + 1);
        Settled = false;
      }
      break;
    case BlockKind::Quotation:
      Break(2);
      if (!InCell()) ++QuoteLevel;
      break;
    case BlockKind::Definitions:
      Break(2);
      Push(KDefinitions, P);
      break;
    case BlockKind::Term:
    case BlockKind::Definition: {
      std::size_t Open = TopOfKind(KDefItem);
      if (Open > BoundaryBelow(KDefItem) && ExcessLists + ExcessPre == 0) PopTo(Open);  // a new one ends the one before
      Break(1);
      Push(KDefItem, P, false, Kind == BlockKind::Definition);
      break;
    }
    case BlockKind::Division:
      Break(1);
      break;
    case BlockKind::List:
      StartList(P);
      break;
    case BlockKind::Item:
      StartItem(P);
      break;
    case BlockKind::Table:
      StartTable(P);
      break;
    case BlockKind::RowGroup:
      if (TopOfKind(KTable) > 0) PopAbove(TopOfKind(KTable));
      break;
    case BlockKind::Row:
      StartRow();
      break;
    case BlockKind::Cell:
      StartCell(P);
      break;
    case BlockKind::Caption: {
      std::size_t Table = TopOfKind(KTable);
      if (Table == 0) return Break(1);  // a figure's
      PopAbove(Table);
      Break(1);
      Push(KCaption, P, Stack[Table].Inline);
      break;
    }
    case BlockKind::Preformatted:
      Break(P.Tight ? 1 : 2);
      Push(KPre, P);
      break;
    case BlockKind::Note:
    case BlockKind::Chapter:
      return BeginApart(*Owner, Kind, P);  // the writer's
  }
}

// An end: closes its block where the stack holds it in reach.
void Flow::End(BlockKind Kind, uint8_t Name) {
  const int K = KeptOf(Kind);
  if (K < 0) {
    switch (Kind) {
      case BlockKind::Paragraph:
        Break(2);
        break;
      case BlockKind::Heading:
        Break(2);
        HeadingMarkLength = 0;  // an empty heading's mark is not the next text's
        break;
      case BlockKind::Quotation:
        Break(2);
        if (QuoteLevel > 0 && !InCell()) --QuoteLevel;
        break;
      case BlockKind::Division:
        Break(1);
        break;
      case BlockKind::RowGroup:
        if (TopOfKind(KTable) > 0) PopAbove(TopOfKind(KTable));
        break;
      case BlockKind::Note:
      case BlockKind::Chapter:
        return EndApart(*Owner, Kind);  // the writer's
      default:
        break;
    }
    return;
  }
  if (ExcessLists + ExcessPre > 0) {
    // Past the stack's limit: the innermost open blocks are only counted.
    if (K == KList && ExcessLists > 0) --ExcessLists, --ListDepth;
    if (K == KPre && ExcessPre > 0) --ExcessPre, --PreDepth;
    return;
  }
  std::size_t At = Name != 0 && Name < NameCount ? LastOfName[Name] : TopOfKind(K);
  if (At == 0 || Stack[At].Kind != K || At <= BoundaryBelow(K)) {
    if (K == KDefinitions) Break(2);  // a stray end still ends its lines
    if (K == KDefItem) Break(1);
    return;
  }
  const bool Tight = Stack[At].Tight;
  PopTo(At);
  switch (K) {
    case KList:
      Break(ListDepth == 0 ? 2 : 1);
      break;
    case KItem:
    case KCaption:
      Break(1);
      break;
    case KTable:
      CloseLink();
      if (InCell()) {
        Space();
      } else {
        Break(2);
      }
      break;
    case KRow:
      CloseLink();
      break;
    case KCell:
      CloseLink();
      Space();
      break;
    case KPre:
      Break(Tight ? 1 : 2);
      break;
    case KDefinitions:
      Break(2);
      break;
    case KDefItem:
      Break(1);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Images and links.

// An image is shown by its text: inside a link, as the link's text; in a
// line that has begun (or in Preformatted, or a cell), in brackets in the
// line; else on a line of its own after "Image: ".
void Flow::BeginImage() {
  if (ImageDepth++ > 0) return;
  AltWords = Settles;
  AltSpace = SpacePending;
  if (LinkOpen) {
    ImageShown = Shown::AsLinkText;
    Space();
  } else if ((!Column0 && Gap == 0) || InCell() || PreDepth > 0) {
    ImageShown = Shown::InLine;
    if (GlueLength < Glue.size()) Glue[GlueLength++] = '[';
    Settled = false;
  } else {
    ImageShown = Shown::OwnLine;
    ImagePending = true;
    Settled = false;
  }
}

void Flow::EndImage() {
  if (ImageDepth == 0 || --ImageDepth > 0) return;
  const bool Words = Settles > AltWords;
  switch (ImageShown) {
    case Shown::AsLinkText:
      if (Words) Space();
      break;
    case Shown::InLine:
      if (Words) {
        PutByte(*Out, ']');
      } else if (GlueLength > 0 && Glue[GlueLength - 1] == '[') {
        --GlueLength;  // never written
      }
      break;
    case Shown::OwnLine:
      ImagePending = false;
      if (Words) Break(1);
      break;
  }
  if (!Words) SpacePending = AltSpace;  // a text of white space only is no space either
}

void Flow::BeginLink() {
  CloseLink();
  LinkOpen = true;
  if (!Links) return;
  LinkWords = Settles;
  Settled = false;  // so that the link's first word counts
  Target.Clear();
  TargetStarted = false;
  TargetSpaces = 0;
}

// As a browser reads a URL: C0 controls and spaces trimmed at both ends,
// tabs and line ends dropped inside.
void Flow::LinkTarget(std::string_view Text) {
  if (!LinkOpen || !Links) return;
  for (const char *p = Text.data(), *End = p + Text.size(); p < End;) {
    const char* Start = p;
    while (p < End && static_cast<unsigned char>(*p) > 0x20) ++p;
    if (p > Start) {
      for (std::size_t n; TargetSpaces > 0; TargetSpaces -= n) {
        n = std::min(TargetSpaces, sizeof Spaces);
        Target.Append(Spaces, n);
      }
      Target.Append(Start, static_cast<std::size_t>(p - Start));
      TargetStarted = true;
    }
    for (; p < End && static_cast<unsigned char>(*p) <= 0x20; ++p)
      if (*p == ' ' && TargetStarted) ++TargetSpaces;
  }
  if (Target.Failed()) Fail();
}

// Ends the open link: "[N]" after its text, its target kept for the list at
// the end. A link without text gets no number.
void Flow::CloseLink() {
  if (!LinkOpen) return;
  LinkOpen = false;
  if (Links && Settles > LinkWords) {
    char Number[32];
    Number[0] = '[';
    auto [End, Error] = std::to_chars(Number + 1, Number + sizeof Number - 1, ++LinkCount);
    (void)Error;
    *End++ = ']';
    Put(*Out, Number, static_cast<std::size_t>(End - Number));
    bool Read = Target.StreamOut([this](const char* Bytes, std::size_t Count) { LinkList.Append(Bytes, Count); });
    LinkList.Append("\n", 1);
    if (!Read || LinkList.Failed()) Fail();
  }
  Target.Clear();
}

// The flow's end: its last line end and its links.
void Flow::Finish() {
  CloseLink();
  if (!Column0) PutEol();
  Column0 = true;
  if (LinkCount == 0) return;
  PutEol();
  Put(*Out, "Links:");
  PutEol();
  int64_t N = 0;
  bool Begun = false;
  auto Number = [&](bool WithTarget) {
    char Digits[32];
    auto [End, Error] = std::to_chars(Digits, Digits + sizeof Digits - 2, ++N);
    (void)Error;
    *End++ = '.';
    if (WithTarget) *End++ = ' ';
    Put(*Out, Digits, static_cast<std::size_t>(End - Digits));
    Begun = true;
  };
  bool Read = LinkList.StreamOut([&](const char* Bytes, std::size_t Count) {
    for (const char *p = Bytes, *End = Bytes + Count; p < End;) {
      const char* Line = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(End - p)));
      const char* Stop = Line != nullptr ? Line : End;
      if (Stop > p) {
        if (!Begun) Number(true);
        Put(*Out, p, static_cast<std::size_t>(Stop - p));
      }
      if (Line == nullptr) break;
      if (!Begun) Number(false);
      PutEol();
      Begun = false;
      p = Line + 1;
    }
  });
  if (!Read) Fail();
  LinkList.Clear();
  LinkCount = 0;
}

// ---------------------------------------------------------------------------
// The writer: the frame, the two flows, chapters.

class WriterState {
 public:
  WriterState(Output& Out, const WriterOptions& Options, Flow*& Live) : Out(Out), Live(Live) {
    std::string_view Eol = Options.LfLineEnds ? "\n" : "\r\n";
    for (Flow* F : {&Body, &Notes}) {
      F->Eol = Eol;
      F->Links = Options.Links;
      F->Owner = this;
    }
    Body.Out = &Out;
    Body.Frame = this;
    Body.FrameDone = &FrameDone;
    NotesOut.Status = &NotesStatus;
    NotesOut.Writer = TextWriter{&NotesText, HoldInto};
    Notes.Out = &NotesOut;
    Switch(&Body);
  }

  Output& Out;
  Flow*& Live;  // the Writer's: Now, or none once stopped or finished
  bool Failed = false;

  // The frame's fields until it is written.
  std::array<HeldValue, 5> Fields;
  std::array<bool, 5> FieldHasText{};
  bool FrameDone = false;

  Flow Body, Notes;
  Flow* Now = nullptr;
  int64_t NoteDepth = 0;
  Output NotesOut;
  ConvertStatus NotesStatus = ConvertStatus::Done;
  HeldValue NotesText;

  bool InChapter = false;
  bool TextBefore = false;  // an earlier chapter had text (or notes)

  void Switch(Flow* To) {
    Now = To;
    if (!Failed) Live = To;
  }
  void Stop() {
    Failed = true;
    Live = nullptr;
  }

  void WriteFrame();
  bool WriteCollapsed(HeldValue& Value);
  void EndBody();
  void Begin(BlockKind Kind, const BlockParams& Params);
  void End(BlockKind Kind);
};

void WriteFrame(WriterState& W) { W.WriteFrame(); }
void Stop(WriterState& W) { W.Stop(); }
void BeginApart(WriterState& W, BlockKind Kind, const BlockParams& Params) { W.Begin(Kind, Params); }
void EndApart(WriterState& W, BlockKind Kind) { W.End(Kind); }

// The value with its white space collapsed, when it is short enough to
// compare (a frame's line of a few words): false for a longer one.
bool CollapsedCopy(HeldValue& Value, std::string& Into) {
  constexpr std::size_t CompareLimit = 4096;
  Into.clear();
  bool Lead = false, Apart = false, Short = true;
  bool Read = Value.StreamOut([&](const char* Bytes, std::size_t Count) {
    if (!Short) return;
    ScanWords(
        Bytes, Bytes + Count, Lead,
        [&](const char* p, std::size_t n) {
          if (!Into.empty() && Apart) Into += ' ';
          Into.append(p, std::min(n, CompareLimit));
          Apart = false;
          Short = Short && Into.size() < CompareLimit;
        },
        [&] { Apart = true; });
  });
  return Read && Short && !Into.empty();
}

bool WriterState::WriteCollapsed(HeldValue& Value) {
  bool Lead = false, Started = false, Apart = false;
  bool Read = Value.StreamOut([&](const char* Bytes, std::size_t Count) {
    ScanWords(
        Bytes, Bytes + Count, Lead,
        [&](const char* p, std::size_t n) {
          if (Started && Apart) PutByte(Out, ' ');
          Put(Out, p, n);
          Started = true;
          Apart = false;
        },
        [&] { Apart = true; });
  });
  Value.Clear();
  return Read;
}

void WriterState::WriteFrame() {
  FrameDone = true;
  Body.Gap = 0;
  constexpr std::array<std::string_view, 5> Labels = {"Title: ", "Author: ", "Date: ", "Description: ",
                                                      "Keywords: "};
  // A description or keywords that say again what the title (or the
  // description) says are left out.
  std::array<std::string, 5> Said;
  auto Repeats = [&](std::size_t i, std::initializer_list<Field> Before) {
    if (!CollapsedCopy(Fields[i], Said[i])) return false;
    for (Field B : Before)
      if (FieldHasText[static_cast<std::size_t>(B)] && Said[static_cast<std::size_t>(B)] == Said[i]) return true;
    return false;
  };
  for (Field F : {Field::Title, Field::Description})
    if (FieldHasText[static_cast<std::size_t>(F)]) CollapsedCopy(Fields[static_cast<std::size_t>(F)], Said[static_cast<std::size_t>(F)]);
  const auto Description = static_cast<std::size_t>(Field::Description), Keywords = static_cast<std::size_t>(Field::Keywords);
  if (FieldHasText[Keywords] && Repeats(Keywords, {Field::Title, Field::Description})) FieldHasText[Keywords] = false;
  if (FieldHasText[Description] && Repeats(Description, {Field::Title})) FieldHasText[Description] = false;
  bool Any = false;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (!FieldHasText[i]) continue;
    Any = true;
    Put(Out, Labels[i]);
    if (!WriteCollapsed(Fields[i])) return Stop();
    Body.PutEol();
  }
  for (HeldValue& F : Fields) F.Clear();
  if (!Any) return;
  Body.PutEol();
  Put(Out, "Content:");
  Body.PutEol();
  Body.Column0 = true;
}

// The body's end (of a chapter or the document): its last line end and
// links, then the notes gathered, set apart by an empty line.
void WriterState::EndBody() {
  Switch(&Body);
  NoteDepth = 0;
  Body.Finish();
  Notes.Finish();
  Flush(NotesOut);
  if (NotesStatus != ConvertStatus::Done) Stop();
  if (Failed) return;
  if (!NotesText.empty()) {
    if (Body.Written) Body.PutEol();
    if (!NotesText.StreamOut([this](const char* Bytes, std::size_t Count) { Put(Out, Bytes, Count); })) Stop();
  }
  TextBefore = Body.Written || !NotesText.empty();
  NotesText.Clear();
  Notes.Reset();
}

// Notes and chapters: the writer's, not a flow's.
void WriterState::Begin(BlockKind Kind, const BlockParams& Params) {
  if (Kind == BlockKind::Note) {
    if (NoteDepth++ > 0) return;
    Switch(&Notes);
    Notes.Break(1);
    // Its marker with white space collapsed, cut where a character begins.
    std::array<char, 24>& M = Notes.NoteMarker;
    std::size_t Length = 0;
    bool Apart = false;
    for (char c : Params.Marker) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        Apart = Length > 0;
        continue;
      }
      if (Length + (Apart ? 2 : 1) > M.size()) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
          while (Length > 0 && (static_cast<unsigned char>(M[Length - 1]) & 0xC0) == 0x80) --Length;
          if (Length > 0) --Length;  // the character's first byte
        }
        break;
      }
      if (Apart) M[Length++] = ' ';
      M[Length++] = c;
      Apart = false;
    }
    Notes.NoteMarkerLength = static_cast<uint8_t>(Length);
    return;
  }
  if (InChapter) End(BlockKind::Chapter);
  if (Failed) return;
  if (!FrameDone) WriteFrame();
  InChapter = true;
  Body.Reset();
  if (TextBefore) {
    // An empty line between the text before and the chapter's first word
    // (its heading, marked, shows where it begins).
    Body.Written = true;
    Body.Gap = 2;
  }
}

void WriterState::End(BlockKind Kind) {
  if (Kind == BlockKind::Note) {
    if (NoteDepth > 0 && --NoteDepth == 0) Switch(&Body);
    return;
  }
  if (!InChapter) return;
  InChapter = false;
  EndBody();
  Body.Reset();
}

void TextIn(Flow& Into, std::string_view Utf8) { Into.Text(Utf8); }

void BeginIn(Flow& Into, BlockKind Kind, const BlockParams& Params) { Into.Begin(Kind, Params); }

void EndIn(Flow& Into, BlockKind Kind, uint8_t Name) { Into.End(Kind, Name); }

Writer::Writer(Output& Out, const WriterOptions& Options) : State(new WriterState(Out, Options, Live)) {}

Writer::~Writer() { delete State; }

void Writer::FieldText(Field F, std::string_view Utf8) {
  if (Live == nullptr || State->FrameDone) return;
  const auto i = static_cast<std::size_t>(F);
  if (i >= State->Fields.size()) return;
  if (!Keep(State->Fields[i], Utf8.data(), Utf8.size())) return State->Stop();
  if (!State->FieldHasText[i]) State->FieldHasText[i] = HoldsWord(Utf8);
}

void Writer::EndFrame() {
  if (Live != nullptr && !State->FrameDone) State->WriteFrame();
}

bool Writer::FrameDone() const { return State->FrameDone; }

bool Writer::InTable() const { return State->Now->TopOfKind(KTable) > 0; }

void Writer::Space() {
  if (Live != nullptr) Live->Space();
}

void Writer::LineBreak() {
  if (Live != nullptr) Live->LineBreak();
}

void Writer::Rule() {
  if (Live == nullptr) return;
  if (Live->InCell()) return Live->Space();
  Live->Break(2);
  Live->RulePending = true;
}

void Writer::BeginSpan(Span S) {
  if (Live != nullptr) Live->OpenMark(S);
}

void Writer::EndSpan(Span S) {
  if (Live != nullptr) Live->CloseMark(S);
}

void Writer::BeginImage() {
  if (Live != nullptr) Live->BeginImage();
}

void Writer::EndImage() {
  if (Live != nullptr) Live->EndImage();
}

void Writer::BeginLink() {
  if (Live != nullptr) Live->BeginLink();
}

void Writer::LinkTarget(std::string_view Utf8) {
  if (Live != nullptr) Live->LinkTarget(Utf8);
}

void Writer::EndLink() {
  if (Live != nullptr) Live->CloseLink();
}

void Writer::NoteReference(std::string_view Marker) {
  if (Live == nullptr) return;
  Live->OpenMark(Span::Superscript);
  Live->FlowText(Marker);
  Live->CloseMark(Span::Superscript);
}

void Writer::Finish() {
  if (Live == nullptr) return;
  WriterState& W = *State;
  if (W.InChapter) W.End(BlockKind::Chapter);
  if (!W.FrameDone && !W.Failed) W.WriteFrame();
  if (W.Failed) return;
  W.EndBody();
  Live = nullptr;
}

bool Writer::Stopped() const { return State->Failed; }

}  // namespace htm2txt::layout
