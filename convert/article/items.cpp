// Repeated items: the children of one element alike in tag and class, one
// after the other (a listing's results, a collection's products, a
// product's rows of facts). Pass 1 follows, for each open element, the run
// of its children going on and keeps its largest; the largest runs of the
// page are the decision's candidates for a page of items.
#include "convert/article/scan.h"

#include <algorithm>

namespace htm2txt::article {

void Scorer::NoteItem(Element& Parent, const Element& Child, uint64_t Last) {
  if (Child.Words + Child.BoilerWords == 0) return;  // a spacer between items
  ItemRun& R = Parent.Run;
  if (R.Count == 0 || R.Sig != Child.Sig) R = ItemRun{Child.Sig, 0, Child.First, Last, 0, 0, 0};
  ++R.Count;
  R.Last = Last;
  R.Words += Child.Words;
  R.LinkWords += Child.LinkWords;
  R.BoilerWords += Child.BoilerWords;
  if (R.Count >= RunItems && R.Words > Parent.BestRun.Words) Parent.BestRun = R;
}

void Scorer::NoteRun(const Element& E) {
  const ItemRun& R = E.BestRun;
  if (R.Count >= RunItems && R.Words > 0) KeepBest(Runs, RunsCount, R, [](const ItemRun& a) { return a.Words; });
}

// The run of items that holds most words of their own, its items of two
// words or more (a menu's entries are a name each).
const ItemRun* Scorer::ChooseRun() const {
  const ItemRun* Best = nullptr;
  auto Worth = [](const ItemRun& R) { return 4 * (R.Words - R.LinkWords) + R.LinkWords - 8 * R.BoilerWords; };
  for (std::size_t i = 0; i < RunsCount; ++i) {
    const ItemRun& R = Runs[i];
    if (R.Words < 2 * static_cast<int64_t>(R.Count)) continue;
    if (Best == nullptr || Worth(R) > Worth(*Best)) Best = &R;
  }
  return Best;
}

// The page's main element inside the container of items, or around most of
// its words: the menus and footers beside it are left out.
const Scorer::Candidate* Scorer::MainOfItems(const Candidate* Items) const {
  const Candidate* Main = nullptr;
  for (std::size_t i = 0; i < LargeCount; ++i) {
    const Candidate& C = Large[i];
    if (!C.Main || C.First < Items->First || C.Last > Items->Last) continue;
    if (Main == nullptr || C.Words > Main->Words) Main = &C;
  }
  if (Main == nullptr || Main->Words - 2 * Main->BoilerWords < (Items->Words - 2 * Items->BoilerWords) / 3) return Items;
  return Main;
}

// A product page's facts are in its main element: a menu of as many words
// outside it (a marketplace's categories) is not the product.
const Scorer::Candidate* Scorer::ProductMain(const Candidate* Items) const {
  if (!IsProduct()) return Items;
  const Candidate* Main = nullptr;
  for (std::size_t i = 0; i < LargeCount; ++i) {
    const Candidate& C = Large[i];
    if (C.Main && (Main == nullptr || C.Words > Main->Words)) Main = &C;
  }
  if (Main == nullptr || Main->Words < 25 || (Items->First >= Main->First && Items->Last <= Main->Last) ||
      (Main->First >= Items->First && Main->Last <= Items->Last))
    return Items;
  return Main;
}

// A collection's text (a guide to its products, below them) and its items:
// where the run of items outweighs the text, the element around both.
const Scorer::Candidate* Scorer::WithItems(const Candidate* Top) const {
  const ItemRun* R = nullptr;
  for (std::size_t i = 0; i < RunsCount; ++i) {
    const ItemRun& C = Runs[i];
    if (C.Count < ManyItems || C.BoilerWords * 4 > C.Words || C.Words > ItemWords * C.Count ||
        (C.First >= Top->First && C.Last <= Top->Last))
      continue;
    if (R == nullptr || C.Words > R->Words) R = &C;
  }
  if (R == nullptr || R->Words < Top->Words) return nullptr;
  const uint64_t First = std::min(R->First, Top->First), Last = std::max(R->Last, Top->Last);
  const Candidate* Both = nullptr;
  bool InMain = false;  // the page says both are its content
  for (std::size_t i = 0; i < LargeCount; ++i) {
    const Candidate& C = Large[i];
    if (C.First > First || C.Last < Last) continue;
    InMain = InMain || C.Main;
    if (Both == nullptr || C.Words < Both->Words) Both = &C;
  }
  // Nothing much else around them: not the whole page with its menus.
  if (Both == nullptr || !InMain || 2 * Both->Words > 3 * (R->Words + Top->Words) ||
      4 * Both->BoilerWords > Both->Words)
    return nullptr;
  return Both;
}

// A product's name, its h1, is part of what the page says of it, also
// where the description and specifications sit apart from it.
void Scorer::KeepProductName(Decision& D, const Range& Hull) const {
  if (!IsProduct() || !H1Done || (H1Block >= Hull.First && H1Block <= Hull.Last)) return;
  if (D.Ranges.size() >= RangeLimit) return;
  D.Ranges.push_back(Range{H1Block, H1Block});
  BlockMap& M = D.Blocks;
  const uint64_t i = H1Block >> M.Coarseness();
  if (i < M.Entries()) M.Put(i, static_cast<uint8_t>(M.At(i) | Keep));
}

// Whether a block is in one of the page's runs of items.
bool Scorer::InItems(uint64_t Block) const {
  for (std::size_t i = 0; i < RunsCount; ++i)
    if (Block >= Runs[i].First && Block <= Runs[i].Last) return true;
  return false;
}

}  // namespace htm2txt::article
