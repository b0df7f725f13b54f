// A sheet's rows: each a table row of the layout, so the writer sets the
// cells apart as it sets any table's.
#include "convert/office/sheet_text.h"

#include <algorithm>

namespace htm2txt::office {

void SheetText::BeginSheet(std::string_view Name) {
  Out.Begin(layout::BlockKind::Chapter);
  Out.Begin(layout::BlockKind::Paragraph);
  Out.Text("Sheet: ");
  Out.Text(Name);
  Out.End(layout::BlockKind::Paragraph);
  InSheet = true;
  TableBegun = false;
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
  if (!TableBegun) {
    Out.Begin(layout::BlockKind::Table);
    TableBegun = true;
  }
  Out.Begin(layout::BlockKind::Row);
  uint32_t Next = 0;
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    // A cell given twice (a merged range's) shows once.
    if (i > 0 && Cells[i].first == Cells[i - 1].first) continue;
    for (; Next < Cells[i].first; ++Next) {
      Out.Begin(layout::BlockKind::Cell);
      Out.End(layout::BlockKind::Cell);
    }
    Out.Begin(layout::BlockKind::Cell);
    Out.Text(Cells[i].second);
    Out.End(layout::BlockKind::Cell);
    Next = Cells[i].first + 1;
  }
  Out.End(layout::BlockKind::Row);
  Cells.clear();
  Held = 0;
}

void SheetText::EndSheet() {
  if (!InSheet) return;
  EndRow();
  if (TableBegun) Out.End(layout::BlockKind::Table);
  Out.End(layout::BlockKind::Chapter);
  InSheet = false;
}

}  // namespace htm2txt::office
