#include "convert/reading/open_elements.h"

#include <algorithm>

namespace htm2txt::reading {

void OpenElements::Count(Kind K, int By) {
  switch (K) {
    case KPre:
      PreDepth += By;
      break;
    case KHidden:
      HiddenDepth += By;
      break;
    case KSvg:
      HiddenDepth += By;
      [[fallthrough]];
    case KMath:
      ForeignDepth += By;
      // CDATA sections are read as such from the first svg or math in.
      if (ForeignDepth == (By > 0 ? 1 : 0)) Tokenizer.SetCdataAllowed(ForeignDepth > 0);
      break;
    default:
      break;
  }
}

bool OpenElements::Push(uint8_t Tag, Kind K) {
  Count(K, 1);
  if (Depth == StackLimit) {
    switch (K) {
      case KPre:
        ++ExcessPre;
        break;
      case KHidden:
        ++ExcessHidden;
        break;
      case KSvg:
      case KMath:
        ++ExcessForeign;
        if (K == KSvg) ++ExcessHidden;
        break;
      default:
        Count(K, -1);  // not kept at all
        break;
    }
    return false;
  }
  Entry& E = Stack[++Depth];
  E = Entry{Tag, K, Last[Tag]};
  Last[Tag] = static_cast<uint16_t>(Depth);
  return true;
}

void OpenElements::Pop() {
  Entry& E = Stack[Depth];
  Last[E.Tag] = E.Below;
  --Depth;
  Count(E.K, -1);
  if (E.Tag == TitleTag) Capturing = false;
}

void OpenElements::ClearExcess() {
  PreDepth -= ExcessPre;
  HiddenDepth -= ExcessHidden;
  int64_t ForeignBefore = ForeignDepth;
  ForeignDepth -= ExcessForeign;
  ExcessPre = ExcessHidden = ExcessForeign = 0;
  if ((ForeignBefore > 0) != (ForeignDepth > 0)) Tokenizer.SetCdataAllowed(ForeignDepth > 0);
}

void OpenElements::PopTo(std::size_t Index) {
  if (PastLimit()) ClearExcess();
  while (Depth >= Index && Depth > 0) Pop();
}

// In foreign content, a start tag of these leaves svg and math (as the
// Standard's tree builder pops them); an end tag of an HTML block does too,
// so an svg left open cannot hide the rest of the page.
void OpenElements::BreakOut() {
  int64_t ForeignBefore = ForeignDepth;
  HiddenDepth -= std::min(ExcessHidden, ExcessForeign);
  ExcessHidden -= std::min(ExcessHidden, ExcessForeign);
  ForeignDepth -= ExcessForeign;
  ExcessForeign = 0;
  if ((ForeignBefore > 0) != (ForeignDepth > 0)) Tokenizer.SetCdataAllowed(ForeignDepth > 0);
  while (Depth > 0 && (Stack[Depth].K == KSvg || Stack[Depth].K == KMath)) Pop();
}

void OpenElements::EndPastLimit(bool Pre, bool HiddenOne, bool Svg, bool Math) {
  if (Pre && ExcessPre > 0) --ExcessPre, --PreDepth;
  if (HiddenOne && ExcessHidden > 0) --ExcessHidden, --HiddenDepth;
  if ((Svg || Math) && ExcessForeign > 0) {
    --ExcessForeign;
    --ForeignDepth;
    if (Svg && ExcessHidden > 0) --ExcessHidden, --HiddenDepth;
    if (ForeignDepth == 0) Tokenizer.SetCdataAllowed(false);
  }
}

}  // namespace htm2txt::reading
