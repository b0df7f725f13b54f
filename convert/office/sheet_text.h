// A sheet as reading text, for every spreadsheet reader: a line "Sheet:
// NAME", then each row that holds a value as one line of its cells as shown,
// " | " between them, trailing empty cells dropped and inner ones kept
// empty. Cells come row by row, in any order within a row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/layout/writer.h"

namespace htm2txt::office {

// A row's cells are held until the row ends; past this many bytes of text in
// one row the rest of its cells are dropped (a row of a million long
// strings): 16384 columns of the longest cell a spreadsheet allows.
inline constexpr std::size_t RowTextLimit = 64u << 20;

class SheetText {
 public:
  explicit SheetText(layout::Writer& Out) : Out(Out) {}
  void BeginSheet(std::string_view Name);
  // A cell's shown text (0-based row and column); rows come in ascending
  // order, as every format stores them.
  void Cell(uint32_t Row, uint32_t Column, std::string_view Shown);
  void EndSheet();

 private:
  void EndRow();
  layout::Writer& Out;
  bool InSheet = false;
  std::string Line;
  uint32_t Row = 0;
  // The row's cells: their columns, and where their text is in Texts.
  struct HeldCell {
    uint32_t Column;
    std::size_t Start, Size;
  };
  std::vector<HeldCell> Cells;
  std::string Texts;
};

}  // namespace htm2txt::office
