// A sheet's rows as lines kept as they are (a tight preformatted block in
// the layout): a table's cells in the writer would lose the empty ones
// between, which a sheet keeps so that its columns stay where they are.
#include "convert/office/sheet_text.h"

#include <algorithm>

namespace htm2txt::office {

namespace {

// A cell's text on its row's line: its own line ends as spaces, the spaces
// around it trimmed (a format's "_)" room, say).
// (Byte loops: string's find_first_of calls memchr once per byte, and this
// runs on every cell of a sheet.)
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void AppendCell(std::string& Line, std::string_view Shown) {
  std::size_t First = 0, Last = Shown.size();
  while (First < Last && Blank(Shown[First])) ++First;
  while (Last > First && Blank(Shown[Last - 1])) --Last;
  const std::size_t At = Line.size();
  Line.append(Shown.substr(First, Last - First));
  char* const To = Line.data() + At;
  for (std::size_t i = 0; i < Last - First; ++i) {  // branch-free: the compiler's vector loop
    const char c = To[i];
    To[i] = c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
  }
}

}  // namespace

void SheetText::BeginSheet(std::string_view Name) {
  Out.Begin(layout::BlockKind::Chapter);
  layout::BlockParams Tight;
  Tight.Tight = true;
  Out.Begin(layout::BlockKind::Preformatted, Tight);
  Line = "Sheet: ";
  AppendCell(Line, Name);
  Line += '\n';
  Out.Text(Line);
  InSheet = true;
  Cells.clear();
  Texts.clear();
}

void SheetText::Cell(uint32_t At, uint32_t Column, std::string_view Shown) {
  if (Shown.empty()) return;
  if (!Cells.empty() && At != Row) EndRow();
  Row = At;
  if (Texts.size() + Shown.size() > RowTextLimit) return;
  Cells.push_back({Column, Texts.size(), Shown.size()});
  Texts.append(Shown);
}

void SheetText::EndRow() {
  if (Cells.empty()) return;
  const auto ByColumn = [](const HeldCell& A, const HeldCell& B) { return A.Column < B.Column; };
  if (!std::is_sorted(Cells.begin(), Cells.end(), ByColumn)) std::stable_sort(Cells.begin(), Cells.end(), ByColumn);
  Line.clear();
  uint32_t Next = 0;
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    // A cell given twice (a merged range's) shows once.
    const HeldCell& C = Cells[i];
    if (i > 0 && C.Column == Cells[i - 1].Column) continue;
    for (; Next < C.Column; ++Next) Line += Next == 0 ? "" : " | ";
    if (C.Column > 0) Line += " | ";
    AppendCell(Line, std::string_view(Texts).substr(C.Start, C.Size));
    Next = C.Column + 1;
    if (Line.size() >= 1 << 20) {
      Out.Text(Line);
      Line.clear();
    }
  }
  Line += '\n';
  Out.Text(Line);
  Cells.clear();
  Texts.clear();
}

void SheetText::EndSheet() {
  if (!InSheet) return;
  EndRow();
  Out.End(layout::BlockKind::Preformatted);
  Out.End(layout::BlockKind::Chapter);
  InSheet = false;
}

}  // namespace htm2txt::office
