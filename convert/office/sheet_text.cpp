// A sheet's rows as lines kept as they are (a tight preformatted block in
// the layout): a table's cells in the writer would lose the empty ones
// between, which a sheet keeps so that its columns stay where they are.
#include "convert/office/sheet_text.h"

#include <algorithm>

namespace htm2txt::office {

namespace {

// A cell's text on its row's line: its own line ends as spaces, the spaces
// around it trimmed (a format's "_)" room, say).
void AppendCell(std::string& Line, std::string_view Shown) {
  const std::size_t First = Shown.find_first_not_of(" \t\r\n");
  if (First == std::string_view::npos) return;
  Shown = Shown.substr(First, Shown.find_last_not_of(" \t\r\n") - First + 1);
  const std::size_t At = Line.size();
  Line.append(Shown);
  for (std::size_t i = Line.find_first_of("\t\r\n", At); i != std::string::npos; i = Line.find_first_of("\t\r\n", i + 1))
    Line[i] = ' ';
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
  Held = 0;
}

void SheetText::Cell(uint32_t At, uint32_t Column, std::string_view Shown) {
  if (Shown.empty()) return;
  if (!Cells.empty() && At != Row) EndRow();
  Row = At;
  if (Held + Shown.size() > RowTextLimit) return;
  Held += Shown.size();
  Cells.emplace_back(Column, std::string(Shown));
}

void SheetText::EndRow() {
  if (Cells.empty()) return;
  std::stable_sort(Cells.begin(), Cells.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  Line.clear();
  uint32_t Next = 0;
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    // A cell given twice (a merged range's) shows once.
    if (i > 0 && Cells[i].first == Cells[i - 1].first) continue;
    for (; Next < Cells[i].first; ++Next) Line += Next == 0 ? "" : " | ";
    if (Cells[i].first > 0) Line += " | ";
    AppendCell(Line, Cells[i].second);
    Next = Cells[i].first + 1;
    if (Line.size() >= 1 << 20) {
      Out.Text(Line);
      Line.clear();
    }
  }
  Line += '\n';
  Out.Text(Line);
  Cells.clear();
  Held = 0;
}

void SheetText::EndSheet() {
  if (!InSheet) return;
  EndRow();
  Out.End(layout::BlockKind::Preformatted);
  Out.End(layout::BlockKind::Chapter);
  InSheet = false;
}

}  // namespace htm2txt::office
