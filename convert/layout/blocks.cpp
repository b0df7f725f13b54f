// The layout writer's blocks: the stack a flow keeps with the ends a
// browser implies, lists and their markers, tables, rows and cells, images
// and links, and a flow's end.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "convert/chars/block.h"
#include "convert/layout/flow.h"

namespace htm2txt::layout {

namespace {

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

// Columns a marker takes (its characters, not its bytes).
uint8_t WidthOf(std::string_view Marker) {
  std::size_t Width = 0;
  for (char c : Marker) Width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return static_cast<uint8_t>(std::min(Width, MarkerWidthLimit));
}

}  // namespace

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
  E.HeadedFields = P.HeadedFields;
  E.Headed = 0;
  E.HeadingsKnown = E.OtherText = false;
  E.Column = 0;
  E.CellSettles = Settles;
  E.Indented = K == KDefItem && Definition;
  E.BelowKind = LastOfKind[E.Kind];
  LastOfKind[E.Kind] = static_cast<uint16_t>(Depth);
  if (E.Name != 0) {
    E.BelowName = LastOfName[E.Name];
    LastOfName[E.Name] = static_cast<uint16_t>(Depth);
  }
  if (K == KCell) ++CellDepth;  // (a cell of a row read as blocks is not counted: see StartCell)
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
  if (E.Kind == KCell && !E.Blocks) --CellDepth;
  if (E.Kind == KDefItem && E.Indented) --DefinitionDepth;
  if (E.Kind == KItem) MarkerLength = 0;  // an empty item's marker is not the next text's
  if (E.Kind == KRow) EndRowCells(E, Stack[Depth]);
  if (E.Kind == KRow && !E.Inline) Separators = 0;  // nor are a row's last empty cells
}

// The row's cell being read ends: whether it had text, and, at the row's
// end, whether the row was its table's headings.
bool Flow::CellHadText(Entry& Row) {
  const bool Text = Settles != Row.CellSettles;
  if (Text && Row.HeaderCell && Row.Column < 64) Row.Headed |= uint64_t{1} << Row.Column;
  if (Text && !Row.HeaderCell) Row.OtherText = true;
  return Text;
}

void Flow::EndRowCells(Entry& Row, Entry& Table) {
  if (Table.Kind != KTable || !Table.HeadedFields || !Row.Seen) return;
  CellHadText(Row);
  if (!Table.HeadingsKnown && !Row.OtherText && (Row.Headed & (Row.Headed - 1)) != 0) {
    Table.Headed = Row.Headed;
    Table.HeadingsKnown = true;
  }
}

void Flow::PopTo(std::size_t Index) {
  if (ExcessLists + ExcessPre > 0) {
    ListDepth -= ExcessLists;
    PreDepth -= ExcessPre;
    ExcessLists = ExcessPre = 0;
  }
  if (Holding && Index <= HoldAt) EndHold();  // the held row ends (what is popped above it writes nothing)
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
    if (Table > 0 && Table >= std::max(TopOfKind(KCaption), TopOfKind(KCell))) PopTo(Table);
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
  if (Push(KRow, BlockParams{}, T.Inline) && !T.Inline && !Holding) BeginHold();
  return true;
}

// ---------------------------------------------------------------------------
// A row held until it shows whether it is one line or blocks (flow.h).

void Flow::BeginHold() {
  Holding = true;
  HoldAt = Depth;
  Real = Out;
  if (!RowOut) RowOut = std::make_unique<Output>();  // made by the first row, used by every row after
  RowOut->Writer = TextWriter{this, [](void* Context, const char* Bytes, std::size_t Count) {
                               auto& F = *static_cast<Flow*>(Context);
                               F.RowText.Append(Bytes, Count);
                               F.RowHeld += Count;
                               F.RowFull = F.RowHeld > RowHoldLimit;
                               return !F.RowText.Failed();
                             }};
  RowOut->Status = &RowStatus;
  RowOut->Failed = false;
  RowStatus = ConvertStatus::Done;
  RowOut->Used = 0;
  RowHeld = 0;
  RowFull = false;
  CellParagraphs = CellBreaks = 0;
  Out = RowOut.get();
}

// The first byte below 0x20 (a mark or a line end) from p, or End.
const char* NextControl(const char* p, const char* End) {
  for (; End - p >= BlockSize; p += BlockSize) {
    Block Test = std::bit_cast<Block>(Load(p) < static_cast<unsigned char>(0x20));
    if (Any(Test)) return p + FirstLane(Test);
  }
  while (p < End && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

// The held text, into the real output, read one way or the other. A short
// row stays in RowOut's buffer; a longer one went to RowText before it.
void Flow::Replay(bool AsBlocks) {
  Out = Real;
  Holding = false;
  std::size_t Leading = 0, Between = 0;  // a run of separators' marks, which a piece may cut
  auto EndRun = [&] {
    if (Leading + Between == 0) return;
    if (AsBlocks) {
      if (Between > 0) {
        PutEol();
        LineStart();
      }
    } else {
      Put(*Out, Leading > 0 ? std::string_view("|") : std::string_view(" |"));
      for (std::size_t n = Leading + Between - 1; n > 0; --n) Put(*Out, " |");
      PutByte(*Out, ' ');
    }
    Leading = Between = 0;
  };
  auto Piece = [&](const char* p, std::size_t Count) {
    for (const char* End = p + Count; p < End;) {
      const char* Start = p;
      p = NextControl(p, End);
      while (p < End && (*p == '\r' || *p == '\n')) ++p;  // line ends held with the row
      if (p > Start) {
        EndRun();
        Put(*Out, Start, static_cast<std::size_t>(p - Start));
        continue;
      }
      char Mark = *p++;
      if (Mark == MarkLeadCell) {
        ++Leading;
      } else if (Mark == MarkCell) {
        ++Between;
      } else {
        EndRun();
        if (!AsBlocks) {
          PutByte(*Out, ' ');
        } else {
          PutEol();
          if (Mark == MarkEmptyLine) PutEol();
          LineStart();
        }
      }
    }
  };
  bool Read = true;
  if (RowHeld > 0) {
    Flush(*RowOut);
    Read = RowStatus == ConvertStatus::Done && RowText.StreamOut(Piece);
    RowText.Clear();
    RowHeld = 0;
  } else {
    Piece(RowOut->Buffer.data(), RowOut->Used);
  }
  RowOut->Used = 0;
  RowFull = false;
  EndRun();
  if (!Read) Fail();
}

// The commonest case, a short row read as one line, straight from RowOut's
// buffer into the real one 16 bytes at a time, when that has room for the
// marks' widest reading (" | " for each).
bool Flow::ShortRowInline() {
  if (RowOut->Used + BlockSize > OutputSize) return false;  // (its loads read up to a block past the text)
  const std::size_t Need = 3 * RowOut->Used + 1 + BlockSize;
  if (Real->Used + Need > OutputSize) Flush(*Real);
  if (Real->Used + Need > OutputSize) return false;
  const char* p = RowOut->Buffer.data();
  const char* End = p + RowOut->Used;
  char* const Base = Real->Buffer.data();
  std::size_t o = Real->Used;
  bool Run = false;  // in a run of separators' marks
  RowOut->Buffer[RowOut->Used] = '\0';  // a stop at the end: the loads read past it
  while (p < End) {
    Block v = Load(p);
    Block Marks = std::bit_cast<Block>(v < static_cast<unsigned char>(0x20)) & ~Is(v, '\r') & ~Is(v, '\n');
    std::memcpy(Base + o, &v, BlockSize);
    if (!Any(Marks)) {
      o += BlockSize;
      p += BlockSize;
      continue;
    }
    int Lane = FirstLane(Marks);
    o += static_cast<std::size_t>(Lane);
    p += Lane;
    if (p >= End) break;
    const char Mark = *p++;
    if (Mark == MarkCell || Mark == MarkLeadCell) {
      if (Mark == MarkLeadCell && !Run) {
        Base[o++] = '|';
      } else {
        Base[o++] = ' ';
        Base[o++] = '|';
      }
      Run = p < End && (*p == MarkCell || *p == MarkLeadCell);
      if (!Run) Base[o++] = ' ';
    } else {
      Base[o++] = Mark == MarkLine || Mark == MarkEmptyLine ? ' ' : Mark;
    }
  }
  Real->Used = o;
  return true;
}

// A cell holds a block: the row so far, then the rest of it, as blocks.
void Flow::ToBlocks() {
  const std::size_t Saved = Separators;
  Separators = 0;  // (LineStart's, while the held text is written)
  Replay(true);
  Stack[HoldAt].Blocks = true;
  for (std::size_t i = HoldAt + 1; i <= Depth; ++i)
    if (Stack[i].Kind == KCell && !Stack[i].Blocks) {
      Stack[i].Blocks = true;
      --CellDepth;
    }
  if (Saved > 0) Break(1);  // a cell begun: its own line
  if (HeldBreak > 0) {
    const int Lines = HeldBreak;
    HeldBreak = 0;
    SpacePending = false;
    Break(Lines);
  }
}

// The row ended with inline content only: one line.
void Flow::EndHold() {
  HeldBreak = 0;
  if (RowHeld == 0 && ShortRowInline()) {
    Out = Real;
    Holding = false;
    RowOut->Used = 0;
    return;
  }
  Replay(false);
}

// A block begins while a row is held: in a cell, the row reads as blocks.
void Flow::SeeBlock(BlockKind Kind) {
  if (HoldsBlock(Kind)) ToBlocks();
}

bool Flow::HoldsBlock(BlockKind Kind) {
  if (!InCell()) return false;
  switch (Kind) {
    case BlockKind::Paragraph:
    case BlockKind::Division:
      return ++CellParagraphs > 1;
    case BlockKind::Heading:
    case BlockKind::List:
    case BlockKind::Item:
    case BlockKind::Definitions:
    case BlockKind::Term:
    case BlockKind::Definition:
    case BlockKind::Table:
    case BlockKind::Preformatted:
    case BlockKind::Quotation:
      return true;
    default:
      return false;
  }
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
  Entry& R = Stack[Row];
  const Entry& T = Stack[Table];
  const bool Blocks = R.Blocks;
  // An empty cell before this one keeps its field, so the cells after it
  // keep their columns, unless it only spaces a layout (HeadedFields).
  const bool Field = !T.HeadedFields || !R.Seen || CellHadText(R) ||
                     (T.HeadingsKnown && (R.Column >= 64 || (T.Headed >> R.Column & 1) != 0));
  if (R.Seen && T.HeadedFields && R.Column < 64) ++R.Column;  // (64: past the headings kept)
  if (Blocks) {
    Break(1);
  } else if (R.Seen && Field) {
    ++Separators;
    Settled = false;
  }
  R.Seen = true;
  R.HeaderCell = P.Header;
  R.CellSettles = Settles;
  CellParagraphs = CellBreaks = 0;
  if (Push(KCell, P) && Blocks) {
    Stack[Depth].Blocks = true;
    --CellDepth;
  }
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
  if (Holding) EndHold();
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

void BeginIn(Flow& Into, BlockKind Kind, const BlockParams& Params) {
  if (Into.Holding) [[unlikely]] Into.SeeBlock(Kind);  // (here, so that Begin's own code is as before)
  Into.Begin(Kind, Params);
}

void EndIn(Flow& Into, BlockKind Kind, uint8_t Name) { Into.End(Kind, Name); }

}  // namespace htm2txt::layout
