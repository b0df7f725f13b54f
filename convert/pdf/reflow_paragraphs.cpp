// Lines -> blocks. A line starts a new paragraph when the one before ended
// short of its column's edge (the next line's first word would have fitted
// there), when a wider gap or a region's cut lies between them, when it is
// indented and the one before is not, or when the type changes size or
// weight. Across a column's or a page's end the paragraph goes on unless
// the new line is indented. Larger or bolder type standing alone is a
// heading; a line that starts with a bullet, or with a number after a
// break, an item of a list; rows of short cells aligned under each other,
// a table.
#include <algorithm>
#include <cmath>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {

int HeadingLevelFor(double Size, bool Bold, double BodySize) {
  const double r = BodySize > 0 ? Size / BodySize : 1;
  if (r >= 1.6) return 1;
  if (r >= 1.3) return 2;
  if (r >= 1.12) return 3;
  if (Bold && r >= 0.95) return 4;
  return 0;
}

namespace {

// A heading is a short line, or a few.
constexpr std::size_t HeadingLength = 200;
// A table has at least two rows; its cells are short.
constexpr std::size_t CellLength = 60;

// The bullets, as the fonts of word processors and TeX give them.
constexpr uint32_t Bullets[] = {0x2022, 0x25E6, 0x25AA, 0x2023, 0x25CF, 0x25CB, 0x25A0, 0x25A1, 0x2013, 0x2014,
                                0x00B7, 0x2219, 0x25B8, 0x25BA, 0x27A2, 0x2043, 0xF0B7, 0xF0A7, 0xF076, 0xF0D8};

bool IsRomanLetter(char c) {
  return std::string_view("ivxlcdmIVXLCDM").find(c) != std::string_view::npos;
}

}  // namespace

ListMarker MarkerOf(std::string_view Text) {
  ListMarker M;
  if (Text.empty()) return M;
  std::size_t i = 0;
  const uint32_t First = NextCodePoint(Text, i);
  const bool Spaced = i < Text.size() && Text[i] == ' ';
  if (std::find(std::begin(Bullets), std::end(Bullets), First) != std::end(Bullets) ||
      ((First == '-' || First == '*') && Spaced)) {
    if (i >= Text.size()) return M;
    M.Length = i + (Spaced ? 1 : 0);
    M.Bullet = true;
    return M;
  }
  // "3." "12)" "(4)" "a)" "iv." "(b)"
  std::size_t j = Text[0] == '(' ? 1 : 0;
  const std::size_t From = j;
  while (j < Text.size() && j - From < 3 && Text[j] >= '0' && Text[j] <= '9') ++j;
  bool Digits = j > From;
  if (!Digits) {
    while (j < Text.size() && j - From < 5 && IsRomanLetter(Text[j])) ++j;
    if (j == From && j < Text.size() && ((Text[j] | 0x20) >= 'a' && (Text[j] | 0x20) <= 'z')) ++j;
    if (j - From > 1 && !std::all_of(Text.begin() + From, Text.begin() + j, IsRomanLetter)) return M;
  }
  if (j == From || j + 1 >= Text.size()) return M;
  const char Close = Text[j];
  if (!(Close == ')' || (Close == '.' && From == 0))) return M;
  if (Text[j + 1] != ' ') return M;
  if (!Digits && Close == '.' && j - From == 1 && (Text[From] | 0x20) != 'i' && Text[From] >= 'A' && Text[From] <= 'Z')
    return M;  // "A. Smith"
  M.Length = j + 2;
  if (Digits) M.Number = std::stoll(std::string(Text.substr(From, j - From)));
  else if (j - From == 1 && !IsRomanLetter(Text[From])) M.Number = (Text[From] | 0x20) - 'a' + 1;
  return M;
}

// ---------------------------------------------------------------------------
// Writing

// Writes the held line's text, its linked stretches as links.
static void WriteHeld(BlockSink& Out, std::string_view Text,
                      const std::vector<std::pair<LinkSpan, std::string>>& Links) {
  std::size_t At = 0;
  for (const auto& [Span, Uri] : Links) {
    const std::size_t From = std::min<std::size_t>(Span.From, Text.size());
    const std::size_t To = std::min<std::size_t>(Span.To, Text.size());
    if (From < At || From >= To) continue;
    if (At < From) Out.Text(Text.substr(At, From - At));
    Out.LinkedText(Uri, Text.substr(From, To - From));
    At = To;
  }
  if (At < Text.size()) Out.Text(Text.substr(At));
}

void Flow::Close() {
  if (!HasOpen) return;
  WriteHeld(Out, Pending, PendingLinks);
  Pending.clear();
  PendingLinks.clear();
  Out.End(Open);
  HasOpen = false;
}

void Flow::CloseList() {
  Close();
  if (InList) Out.End(layout::BlockKind::List);
  InList = false;
}

void Flow::Start(layout::BlockKind Kind, const layout::BlockParams& Params, const Line& L, std::size_t Skip) {
  Out.Begin(Kind, Params);
  HasOpen = true;
  Open = Kind;
  Pending.assign(L.Text, Skip);
  for (const LinkSpan& S : L.Links) {
    if (S.To <= Skip) continue;
    LinkSpan Moved{static_cast<uint32_t>(std::max<std::size_t>(S.From, Skip) - Skip), static_cast<uint32_t>(S.To - Skip),
                   S.Uri};
    PendingLinks.emplace_back(Moved, Words->Uris[static_cast<std::size_t>(S.Uri)]);
  }
}

// ---------------------------------------------------------------------------
// Where a paragraph ends

namespace {

double StartGap(const Line& L, const ColumnBox& B) { return L.Rtl ? B.Right - L.Right : L.Left - B.Left; }
// A right-to-left line may be set flush left as well as flush right.
double EndGap(const Line& L, const ColumnBox& B) {
  return L.Rtl ? std::max(L.Left - B.Left, B.Right - L.Right) : B.Right - L.Right;
}

// A line of a table of contents: dot leaders, then a page number.
bool EndsWithLeader(std::string_view Text) {
  for (const std::string_view Leader : {std::string_view(". . ."), std::string_view("...")}) {
    const std::size_t At = Text.rfind(Leader);
    if (At == std::string_view::npos) continue;
    std::string_view Number = Text.substr(At + Leader.size());
    while (!Number.empty() && (Number.front() == '.' || Number.front() == ' ')) Number.remove_prefix(1);
    if (!Number.empty() && Number.size() <= 6 &&
        std::all_of(Number.begin(), Number.end(), [](char c) { return (c >= '0' && c <= '9') || IsRomanLetter(c); }))
      return true;
  }
  return false;
}

}  // namespace

bool Flow::Breaks(const Line& L, const ColumnBox& Box) const {
  const Line& P = Last;
  if (EndsWithLeader(Pending)) return true;
  if (std::abs(L.Size - P.Size) > 0.12 * std::max(L.Size, P.Size)) return true;
  if (L.Bold != P.Bold) return true;
  const ListMarker M = MarkerOf(L.Text);
  if (M.Bullet) return true;
  if (InList && M.Length > 0 && M.Number == Number + 1) return true;
  // The line before could have held this one's first word: it ended there.
  if (EndGap(P, LastBox) > L.FirstWordWidth + P.SpaceWidth + 0.1 * P.Size) return true;
  const bool Indented = StartGap(L, Box) > 0.6 * L.Size;
  const bool SamePage = LastPage == PageIndex;
  if (!SamePage || L.Column != P.Column) {
    // A column's or page's turn: a paragraph goes on unless the new line
    // is indented, or the old one ended a sentence where the column's edge
    // is not known.
    if (Indented) return true;
    if (LastBox.Sure || Pending.empty()) return false;
    const char End = Pending.back();
    return End == '.' || End == '!' || End == '?' || End == ':';
  }
  // The usual step is the body's: larger type steps further.
  const double Step = LineStep > 0 ? LineStep * std::max(1.0, P.Size / Facts.BodySize) : 1.2 * P.Size;
  const double Gap = P.Baseline - L.Baseline;
  if (Gap > 1.35 * Step + 0.5 || Gap < 0) return true;
  if (Open != layout::BlockKind::Item && Indented && StartGap(P, LastBox) < 0.3 * P.Size) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Taking lines

void Flow::Take(const Line& L) {
  if (L.Text.empty()) return;
  const ColumnBox& Box = Boxes[static_cast<std::size_t>(L.Column)];
  const bool Break = !HavePrevious || !HasOpen || Breaks(L, Box);
  if (!Break) {
    // The line goes on the open block: the held line is written, joined.
    std::size_t Drop = 0;
    const Join J = JoinLines(Pending, L.Text, Facts.Words, Drop);
    if (J == Join::Space && !Pending.empty()) {
      std::size_t i = Pending.size(), k = 0;
      const bool Close = IsCjk(PreviousCodePoint(Pending, i)) && IsCjk(NextCodePoint(L.Text, k));
      if (!Close) Pending.push_back(' ');
    }
    Pending.resize(Pending.size() - Drop);
    WriteHeld(Out, Pending, PendingLinks);
    Pending.assign(L.Text);
    PendingLinks.clear();
    for (const LinkSpan& S : L.Links) PendingLinks.emplace_back(S, Words->Uris[static_cast<std::size_t>(S.Uri)]);
  } else {
    const int Heading = L.Text.size() <= HeadingLength ? HeadingLevelFor(L.Size, L.Bold, Facts.BodySize) : 0;
    const ListMarker M = MarkerOf(L.Text);
    Close();
    if (Heading > 0 && !M.Bullet) {
      CloseList();
      layout::BlockParams Params;
      Params.Level = Heading;
      Start(layout::BlockKind::Heading, Params, L, 0);
    } else if (M.Length > 0 && M.Length < L.Text.size()) {
      if (!InList) {
        layout::BlockParams Params;
        Params.Style = M.Bullet ? layout::Marks::Bullet : layout::Marks::Decimal;
        Params.Start = M.Number > 0 ? M.Number : 1;
        Out.Begin(layout::BlockKind::List, Params);
        InList = true;
      }
      Number = M.Number;
      std::string Marker;
      if (!M.Bullet) {
        Marker.assign(L.Text, 0, M.Length);
        while (!Marker.empty() && Marker.back() == ' ') Marker.pop_back();
      }
      layout::BlockParams Params;
      Params.Marker = Marker;
      Start(layout::BlockKind::Item, Params, L, M.Length);
    } else {
      CloseList();
      Start(layout::BlockKind::Paragraph, {}, L, 0);
    }
  }
  HavePrevious = true;
  Last = L;
  Last.Text.clear();
  LastBox = Box;
  LastPage = PageIndex;
}

namespace {

bool Aligned(const Line& A, const Line& B, std::size_t c) {
  const double Near = 1.5 * std::max(A.Size, B.Size);
  return std::abs(A.CellLeft[c] - B.CellLeft[c]) < Near || std::abs(A.CellRight[c] - B.CellRight[c]) < Near ||
         std::abs(A.CellLeft[c] + A.CellRight[c] - B.CellLeft[c] - B.CellRight[c]) < 2 * Near;
}

// Short cells, and no dot leaders: a table of contents is lines.
bool ShortCells(const Line& L) {
  return L.Text.size() <= CellLength * L.Cells.size() && L.Text.find(". . .") == std::string::npos &&
         L.Text.find("....") == std::string::npos;
}

}  // namespace

void Flow::TakeTable(const PageLines& Page, std::size_t From, std::size_t To) {
  CloseList();
  Out.Begin(layout::BlockKind::Table, {});
  for (std::size_t i = From; i < To; ++i) {
    const Line& L = Page.Lines[i];
    Out.Begin(layout::BlockKind::Row, {});
    for (std::size_t c = 0; c < L.Cells.size(); ++c) {
      const std::size_t A = L.Cells[c];
      const std::size_t B = c + 1 < L.Cells.size() ? L.Cells[c + 1] - 1 : L.Text.size();
      layout::BlockParams Params;
      Params.Header = i == From && L.Bold;
      Out.Begin(layout::BlockKind::Cell, Params);
      Out.Text(std::string_view(L.Text).substr(A, B - A));
      Out.End(layout::BlockKind::Cell);
    }
    Out.End(layout::BlockKind::Row);
  }
  Out.End(layout::BlockKind::Table);
  HavePrevious = false;
}

// A column's right edge needs a few lines to be known: with fewer, it is
// the edge of an earlier page's column that began at the same place.
void Flow::Measure(const PageLines& Page) {
  constexpr int Enough = 4;
  Boxes = Page.Columns;
  for (ColumnBox& B : Boxes) {
    const double Near = 2 * Facts.BodySize;
    auto Same = std::find_if(Known.begin(), Known.end(), [&](const ColumnBox& K) { return std::abs(K.Left - B.Left) < Near; });
    if (B.Lines >= Enough) {
      B.Sure = true;
      if (Same != Known.end()) *Same = B;
      else if (Known.size() < MaxKnown) Known.push_back(B);
      continue;
    }
    if (Same != Known.end()) B.Right = std::max(B.Right, Same->Right), B.Sure = true;
  }
}

void Flow::Page(const PageWords& W, const PageLines& Page) {
  Words = &W;
  ++PageIndex;
  Measure(Page);
  if (Page.LineStep > 0) LineStep = Page.LineStep;
  for (std::size_t i = 0; i < Page.Lines.size();) {
    // Rows of as many short cells, each under the one before.
    const Line& L = Page.Lines[i];
    std::size_t j = i + 1;
    if (L.Cells.size() >= 2 && ShortCells(L)) {
      while (j < Page.Lines.size() && !Page.Lines[j].FirstInRegion && Page.Lines[j].Cells.size() == L.Cells.size() &&
             ShortCells(Page.Lines[j])) {
        bool All = true;
        for (std::size_t c = 0; c < L.Cells.size() && All; ++c) All = Aligned(Page.Lines[j - 1], Page.Lines[j], c);
        if (!All) break;
        ++j;
      }
    }
    if (j - i >= 2) {
      TakeTable(Page, i, j);
      i = j;
      continue;
    }
    Take(L);
    ++i;
  }
}

void Flow::Finish() { CloseList(); }

// ---------------------------------------------------------------------------
// The two passes

void Reflow::Survey(const PageWords& P) {
  Letters += P.Letters;
  for (const Word& W : P.Words) LettersBySize[static_cast<int>(std::lround(W.Size * 10))] += W.Length;
  FindEdgeLines(P, Edges);
  Facts.Heads.Count(Edges);
  AddWords(P, Facts.Words);
}

bool Reflow::EndSurvey(int Pages) {
  Facts.Heads.Pages(Pages);
  int64_t Most = 0;
  for (const auto& [Tenths, Count] : LettersBySize)
    if (Count > Most || (Count == Most && Tenths / 10.0 < Facts.BodySize)) Most = Count, Facts.BodySize = Tenths / 10.0;
  return Letters > 0;
}

void Reflow::Read(const PageWords& P) {
  Dropped.assign(P.Words.size(), false);
  DropRunningHeads(P, Facts.Heads, Dropped);
  LayOutPage(P, Dropped, Lines);
  Reading.Page(P, Lines);
}

}  // namespace htm2txt::pdf
