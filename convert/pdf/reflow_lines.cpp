// Words -> lines: a region's words grouped by baseline (a superscript or a
// subscript stays in its line), each line's words in order along it, a
// space where the gap is a space's, a cell's start where it is much wider
// (a table's columns), duplicates dropped (text drawn twice for boldness),
// and a line whose script reads right to left turned into logical order.
#include <algorithm>
#include <cmath>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {

uint32_t NextCodePoint(std::string_view Text, std::size_t& i) {
  const unsigned char b = static_cast<unsigned char>(Text[i++]);
  if (b < 0x80) return b;
  const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (n == 0) return 0xFFFD;
  uint32_t C = b & (0x3F >> n);
  for (int k = 0; k < n; ++k) {
    if (i >= Text.size() || (static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80) return 0xFFFD;
    C = (C << 6) | (static_cast<unsigned char>(Text[i++]) & 0x3F);
  }
  return C;
}

uint32_t PreviousCodePoint(std::string_view Text, std::size_t& i) {
  std::size_t Start = i - 1;
  while (Start > 0 && i - Start < 4 && (static_cast<unsigned char>(Text[Start]) & 0xC0) == 0x80) --Start;
  std::size_t j = Start;
  const uint32_t C = NextCodePoint(Text, j);
  i = Start;
  return C;
}

bool IsLetter(uint32_t C) {
  if (C < 0x80) return (C | 0x20) >= 'a' && (C | 0x20) <= 'z';
  if (C == 0xD7 || C == 0xF7 || C < 0xC0) return C == 0xAA || C == 0xB5 || C == 0xBA;
  // General punctuation, symbols, arrows, shapes, CJK punctuation, private use.
  if ((C >= 0x2000 && C <= 0x2BFF) || (C >= 0x3000 && C <= 0x303F) || (C >= 0xE000 && C <= 0xF8FF)) return false;
  return C != 0xFFFD && C != 0xFEFF;
}

bool IsRtl(uint32_t C) {
  return (C >= 0x0590 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFF);
}

bool IsCjk(uint32_t C) {
  return (C >= 0x2E80 && C <= 0x30FF) || (C >= 0x3400 && C <= 0x4DBF) || (C >= 0x4E00 && C <= 0x9FFF) ||
         (C >= 0xF900 && C <= 0xFAFF) || (C >= 0xFF00 && C <= 0xFF60) || (C >= 0x20000 && C <= 0x2FFFF);
}

namespace {

// A gap wider than this many sizes starts a new cell.
constexpr double CellGap = 1.5;

bool IsMark(uint32_t C) {  // combining marks of the right-to-left scripts and general ones
  return (C >= 0x0300 && C <= 0x036F) || (C >= 0x0591 && C <= 0x05C7) || (C >= 0x0610 && C <= 0x061A) ||
         (C >= 0x064B && C <= 0x065F) || C == 0x0670 || (C >= 0x06D6 && C <= 0x06ED);
}

// A word shown left to right, in logical order: runs of right-to-left
// letters (with their marks) reversed, digits and Latin kept as they are,
// the pieces' order turned.
std::string Logical(std::string_view Visual) {
  struct Piece {
    std::size_t From, To;
    bool Rtl;
  };
  std::vector<Piece> Pieces;
  for (std::size_t i = 0; i < Visual.size();) {
    const std::size_t From = i;
    const uint32_t C = NextCodePoint(Visual, i);
    const bool Rtl = IsRtl(C) || IsMark(C) || !(IsLetter(C) || (C >= '0' && C <= '9'));
    if (!Pieces.empty() && Pieces.back().Rtl == Rtl && !Rtl) Pieces.back().To = i;
    else Pieces.push_back({From, i, Rtl});
  }
  std::string Out;
  Out.reserve(Visual.size());
  for (auto It = Pieces.rbegin(); It != Pieces.rend(); ++It) Out.append(Visual.substr(It->From, It->To - It->From));
  // Marks: in visual order a letter's marks come after it; reversed, they
  // now stand before it. Move each run of marks behind the next letter.
  std::string Fixed;
  Fixed.reserve(Out.size());
  std::string Marks;
  for (std::size_t i = 0; i < Out.size();) {
    const std::size_t From = i;
    const uint32_t C = NextCodePoint(Out, i);
    if (IsMark(C)) {
      Marks.append(Out, From, i - From);
      continue;
    }
    Fixed.append(Out, From, i - From);
    Fixed += Marks;
    Marks.clear();
  }
  Fixed += Marks;
  return Fixed;
}

struct Direction {
  int Rtl = 0, Ltr = 0;
};

void Count(std::string_view Text, Direction& D) {
  for (std::size_t i = 0; i < Text.size();) {
    const uint32_t C = NextCodePoint(Text, i);
    if (IsRtl(C)) ++D.Rtl;
    else if (IsLetter(C)) ++D.Ltr;
  }
}

void Finish(const PageWords& Page, std::vector<uint32_t>& Words, int Column, std::vector<Line>& Into) {
  std::sort(Words.begin(), Words.end(), [&](uint32_t a, uint32_t b) { return Page.Words[a].X0 < Page.Words[b].X0; });
  const std::string_view All(Page.Text);
  auto TextOf = [&](uint32_t w) { return All.substr(Page.Words[w].At, Page.Words[w].Length); };
  // Text drawn twice over itself (fake bold) is read once.
  std::vector<uint32_t> Kept;
  for (const uint32_t w : Words) {
    const Word& W = Page.Words[w];
    bool Twice = false;
    for (std::size_t k = Kept.size(); k-- > 0 && k + 4 > Kept.size();) {
      const Word& K = Page.Words[Kept[k]];
      if (std::abs(K.X0 - W.X0) < 0.2 * W.Size && std::abs(K.Baseline - W.Baseline) < 0.2 * W.Size &&
          TextOf(Kept[k]) == TextOf(w)) {
        Twice = true;
        break;
      }
    }
    if (!Twice) Kept.push_back(w);
  }
  // The words as pieces: where a space or a cell goes before each.
  enum Before : uint8_t { Nothing, Space, Cell };
  std::vector<Before> Gaps(Kept.size(), Nothing);
  Direction D;
  Line L;
  std::unordered_map<double, int64_t> BySize;
  int64_t BoldLetters = 0, Letters = 0;
  for (std::size_t k = 0; k < Kept.size(); ++k) {
    const Word& W = Page.Words[Kept[k]];
    Count(TextOf(Kept[k]), D);
    BySize[W.Size] += W.Length;
    Letters += W.Length;
    if (W.Bold) BoldLetters += W.Length;
    if (k == 0) continue;
    const Word& P = Page.Words[Kept[k - 1]];
    const double Gap = W.X0 - P.X1;
    if (Gap >= CellGap * std::max(W.Size, P.Size)) Gaps[k] = Cell;
    // A space is at least a tight one, a fifth of the size or so (a font
    // with no space glyph may be told a wide one); words that overlap
    // belong to different things set close (a chart's boxes): apart too.
    else if (W.SpaceBefore || Gap > std::max(0.08 * W.Size, std::min(0.45 * SpaceOf(W), 0.15 * W.Size)) ||
             Gap < -0.2 * W.Size)
      Gaps[k] = Space;
  }
  L.Column = Column;
  L.Left = Page.Words[Kept.front()].X0;
  L.Right = Page.Words[Kept.front()].X1;
  L.Baseline = Page.Words[Kept.front()].Baseline;
  int64_t Most = -1;
  for (const uint32_t w : Kept) {
    const Word& W = Page.Words[w];
    L.Left = std::min(L.Left, W.X0);
    L.Right = std::max(L.Right, W.X1);
    if (BySize[W.Size] > Most || (BySize[W.Size] == Most && W.Size > L.Size)) {
      Most = BySize[W.Size];
      L.Size = W.Size;
      L.Font = W.Font;
      L.Baseline = W.Baseline;
      L.SpaceWidth = SpaceOf(W);
    }
  }
  L.Bold = Letters > 0 && BoldLetters * 10 >= Letters * 9;
  L.Rtl = D.Rtl > D.Ltr;
  // Words in reading order; a right-to-left line is read from its right end.
  std::vector<std::size_t> Order(Kept.size());
  for (std::size_t k = 0; k < Order.size(); ++k) Order[k] = L.Rtl ? Kept.size() - 1 - k : k;
  L.Cells.push_back(0);
  for (std::size_t n = 0; n < Order.size(); ++n) {
    const std::size_t k = Order[n];
    if (n > 0) {
      // The gap before a word in reading order is the one after it when
      // the line runs right to left.
      const Before G = L.Rtl ? Gaps[Order[n - 1]] : Gaps[k];
      if (G == Cell) L.Cells.push_back(static_cast<uint32_t>(L.Text.size() + 1));
      if (G != Nothing) L.Text.push_back(' ');
    }
    const Word& W = Page.Words[Kept[k]];
    const std::size_t From = L.Text.size();
    if (L.Rtl) L.Text += Logical(TextOf(Kept[k]));
    else L.Text.append(TextOf(Kept[k]));
    if (W.Link >= 0) {
      if (!L.Links.empty() && L.Links.back().Uri == W.Link && L.Links.back().To + 1 >= From)
        L.Links.back().To = static_cast<uint32_t>(L.Text.size());
      else
        L.Links.push_back({static_cast<uint32_t>(From), static_cast<uint32_t>(L.Text.size()), W.Link});
    }
    if (n == 0) L.FirstWordWidth = W.X1 - W.X0;
    const bool NewCell = n == 0 || L.Cells.size() > L.CellLeft.size();
    if (NewCell) {
      L.CellLeft.push_back(W.X0);
      L.CellRight.push_back(W.X1);
    }
    L.CellLeft.back() = std::min(L.CellLeft.back(), W.X0);
    L.CellRight.back() = std::max(L.CellRight.back(), W.X1);
  }
  Into.push_back(std::move(L));
}

}  // namespace

void BuildLines(const PageWords& Page, std::vector<uint32_t>& Items, int Column, std::vector<Line>& Into) {
  std::sort(Items.begin(), Items.end(), [&](uint32_t a, uint32_t b) {
    const Word& A = Page.Words[a];
    const Word& B = Page.Words[b];
    return A.Baseline != B.Baseline ? A.Baseline > B.Baseline : A.X0 < B.X0;
  });
  std::vector<uint32_t> Current;
  double Low = 0, High = 0;
  for (const uint32_t w : Items) {
    const Word& W = Page.Words[w];
    const double Bottom = W.Baseline - 0.25 * W.Size, Top = W.Baseline + 0.75 * W.Size;
    if (!Current.empty() && std::min(High, Top) - std::max(Low, Bottom) >= 0.5 * W.Size) {
      Current.push_back(w);
      Low = std::min(Low, Bottom), High = std::max(High, Top);
      continue;
    }
    if (!Current.empty()) Finish(Page, Current, Column, Into);
    Current.assign(1, w);
    Low = Bottom, High = Top;
  }
  if (!Current.empty()) Finish(Page, Current, Column, Into);
}

}  // namespace htm2txt::pdf
