// The edges of the content: what an article's container holds before its
// text begins and after it ends that is not the article.
#include "convert/article/scan.h"

namespace htm2txt::article {

void TrimLead(BlockMap& M, uint64_t From, uint64_t To, uint64_t Heading) {
  for (uint64_t i = From; i <= To && i < Heading; ++i) {
    const uint8_t b = M.At(i);
    if ((b & (KindBits | Boiler)) == Good) return;
    if (b & Keep) M.Put(i, static_cast<uint8_t>(b & ~Keep));
  }
}

void TrimTail(BlockMap& M, uint64_t From, uint64_t To) {
  for (uint64_t i = To + 1; i-- > From;) {
    const uint8_t b = M.At(i);
    if ((b & (KindBits | Boiler)) == Good) return;
    if (b & Keep) M.Put(i, static_cast<uint8_t>(b & ~Keep));
  }
}

}  // namespace htm2txt::article
