// Reading order: the page cut, as a printed page is read, into regions:
// first at a gutter that runs down the whole of a part with running text
// on both sides (two columns), else across at gaps wider than a line's
// (a title above the columns, footnotes below); each region's lines are
// read top to bottom, the regions left to right and top to bottom. Bands
// cut across that show the same gutter are read as one (two columns whose
// paragraphs happen to end at one height).
#include <algorithm>
#include <cmath>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {

namespace {

// Cuts nest no deeper than this: a page of many small boxes cannot recurse
// without end.
constexpr int MaxDepth = 24;
// A gutter is at least this many of the page's usual size wide; a gap
// across, this many.
constexpr double GutterWidth = 0.8, SpaceWidths = 2, GapAcross = 0.9;
// Running text on each side of a gutter: at least MinLines lines with
// WordsPerLine words on average (a table's cells are fewer).
constexpr int MinLines = 2;
constexpr double WordsPerLine = 3.5;
constexpr std::size_t MaxGutters = 4;

struct Cutter {
  const PageWords& Page;
  double Size;
  std::vector<std::pair<std::vector<uint32_t>, int>> Leaves;  // words, column
  int Columns = 1;

  double Bottom(uint32_t w) const { return Page.Words[w].Baseline - 0.25 * Page.Words[w].Size; }
  double Top(uint32_t w) const { return Page.Words[w].Baseline + 0.75 * Page.Words[w].Size; }

  bool RunningText(std::vector<uint32_t>& Side) const {
    std::sort(Side.begin(), Side.end(),
              [&](uint32_t a, uint32_t b) { return Page.Words[a].Baseline > Page.Words[b].Baseline; });
    int Lines = 0;
    double y = 1e300;
    for (const uint32_t w : Side) {
      if (std::abs(Page.Words[w].Baseline - y) > 0.3 * Page.Words[w].Size) ++Lines;
      y = Page.Words[w].Baseline;
    }
    return Lines >= MinLines && static_cast<double>(Side.size()) >= WordsPerLine * Lines;
  }

  // The widest gutter down Items with running text on both sides: where
  // the left side ends (Items sorted by X0, the left side Items[0, Split)).
  bool Gutter(std::vector<uint32_t>& Items, std::size_t& Split, double& From, double& To) const {
    std::sort(Items.begin(), Items.end(), [&](uint32_t a, uint32_t b) { return Page.Words[a].X0 < Page.Words[b].X0; });
    struct Gap {
      std::size_t At;
      double From, To;
    };
    std::vector<Gap> Gaps;
    // A gap wider than the usual size's share, and than a space of the
    // type on either side of it (a large title's spaces are wide; a
    // justified line's stretched ones do not count).
    auto Space = [](const Word& W) { return std::min(SpaceOf(W), 0.35 * W.Size); };
    const Word* Reach = &Page.Words[Items[0]];
    for (std::size_t i = 1; i < Items.size(); ++i) {
      const Word& W = Page.Words[Items[i]];
      const double Wide = std::max({GutterWidth * Size, SpaceWidths * Space(W), SpaceWidths * Space(*Reach)});
      if (W.X0 - Reach->X1 >= Wide) Gaps.push_back({i, Reach->X1, W.X0});
      if (W.X1 > Reach->X1) Reach = &W;
    }
    // The widest few only: a grid of thousands of columns would make this
    // quadratic, and a gutter is among the widest gaps.
    std::sort(Gaps.begin(), Gaps.end(), [](const Gap& a, const Gap& b) { return a.To - a.From > b.To - b.From; });
    if (Gaps.size() > MaxGutters) Gaps.resize(MaxGutters);
    for (const Gap& G : Gaps) {
      std::vector<uint32_t> Left(Items.begin(), Items.begin() + static_cast<std::ptrdiff_t>(G.At));
      std::vector<uint32_t> Right(Items.begin() + static_cast<std::ptrdiff_t>(G.At), Items.end());
      if (RunningText(Left) && RunningText(Right)) {
        Split = G.At, From = G.From, To = G.To;
        return true;
      }
    }
    return false;
  }

  void Cut(std::vector<uint32_t> Items, int Depth, int Column) {
    if (Items.size() < 2 || Depth >= MaxDepth) {
      if (!Items.empty()) Leaves.emplace_back(std::move(Items), Column);
      return;
    }
    std::size_t Split = 0;
    double From = 0, To = 0;
    if (Gutter(Items, Split, From, To)) {
      std::vector<uint32_t> Right(Items.begin() + static_cast<std::ptrdiff_t>(Split), Items.end());
      Items.resize(Split);
      Cut(std::move(Items), Depth + 1, Columns++);
      Cut(std::move(Right), Depth + 1, Columns++);
      return;
    }
    // Bands across, top to bottom.
    std::sort(Items.begin(), Items.end(), [&](uint32_t a, uint32_t b) { return Top(a) > Top(b); });
    std::vector<std::vector<uint32_t>> Bands(1);
    double Low = Bottom(Items[0]);
    for (const uint32_t w : Items) {
      if (Low - Top(w) >= GapAcross * Size) Bands.emplace_back();
      Bands.back().push_back(w);
      Low = std::min(Low, Bottom(w));
    }
    if (Bands.size() == 1) {
      Leaves.emplace_back(std::move(Items), Column);
      return;
    }
    // Neighbouring bands with one gutter are one two-column band.
    std::vector<std::vector<uint32_t>> Merged;
    double LastFrom = 0, LastTo = 0;
    bool LastHad = false;
    for (std::vector<uint32_t>& B : Bands) {
      double F = 0, T = 0;
      std::size_t S = 0;
      const bool Has = Gutter(B, S, F, T);
      if (Has && LastHad && std::min(T, LastTo) - std::max(F, LastFrom) > 0) {
        Merged.back().insert(Merged.back().end(), B.begin(), B.end());
        LastFrom = std::max(F, LastFrom), LastTo = std::min(T, LastTo);
        continue;
      }
      Merged.push_back(std::move(B));
      LastHad = Has, LastFrom = F, LastTo = T;
    }
    for (std::vector<uint32_t>& B : Merged) {
      if (Merged.size() == 1) {
        Leaves.emplace_back(std::move(B), Column);
        return;
      }
      Cut(std::move(B), Depth + 1, Column);
    }
  }
};

// The second largest of the values where there are enough for one to be
// an outlier, else the largest.
double SecondLargest(std::vector<double>& Values) {
  std::sort(Values.begin(), Values.end());
  return Values.size() >= 4 ? Values[Values.size() - 2] : Values.back();
}

}  // namespace

void LayOutPage(const PageWords& Page, const std::vector<bool>& Dropped, PageLines& Into) {
  Into = PageLines{};
  std::vector<uint32_t> Items;
  for (uint32_t i = 0; i < Page.Words.size(); ++i)
    if (!Dropped[i]) Items.push_back(i);
  if (Items.empty()) return;
  Cutter C{Page, Page.MedianSize > 0 ? Page.MedianSize : 10, {}};
  C.Cut(std::move(Items), 0, 0);
  for (auto& [Words, Column] : C.Leaves) {
    const std::size_t First = Into.Lines.size();
    BuildLines(Page, Words, Column, Into.Lines);
    if (First < Into.Lines.size()) Into.Lines[First].FirstInRegion = true;
  }
  // Each column's edges, and the usual step from one baseline to the next.
  Into.Columns.resize(static_cast<std::size_t>(C.Columns));
  std::vector<std::vector<double>> Lefts(Into.Columns.size()), Rights(Into.Columns.size());
  std::vector<double> Steps;
  for (std::size_t i = 0; i < Into.Lines.size(); ++i) {
    const Line& L = Into.Lines[i];
    Lefts[static_cast<std::size_t>(L.Column)].push_back(-L.Left);
    Rights[static_cast<std::size_t>(L.Column)].push_back(L.Right);
    // Steps between lines of one column, also across a cut (widely
    // spaced lines are cut apart, and read as one paragraph again).
    if (i > 0 && Into.Lines[i - 1].Column == L.Column && Into.Lines[i - 1].Size == L.Size) {
      const double Step = Into.Lines[i - 1].Baseline - L.Baseline;
      if (Step > 0.8 * L.Size && Step < 2.5 * L.Size) Steps.push_back(Step);
    }
  }
  for (std::size_t c = 0; c < Into.Columns.size(); ++c) {
    if (Lefts[c].empty()) continue;
    Into.Columns[c].Lines = static_cast<int>(Lefts[c].size());
    Into.Columns[c].Left = -SecondLargest(Lefts[c]);
    Into.Columns[c].Right = SecondLargest(Rights[c]);
  }
  // The usual step is the smallest that recurs: on a page of one-line
  // paragraphs most steps are the wider ones between paragraphs.
  std::sort(Steps.begin(), Steps.end());
  const std::size_t Recurs = std::max<std::size_t>(2, Steps.size() / 10);
  for (std::size_t i = 0, j = 0; i < Steps.size(); ++i) {
    while (j < Steps.size() && Steps[j] <= Steps[i] * 1.08) ++j;
    if (j - i >= Recurs) {
      Into.LineStep = Steps[i + (j - i) / 2];
      break;
    }
  }
}

}  // namespace htm2txt::pdf
