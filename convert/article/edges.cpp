// The edges of the content: what an article's container holds before its
// text begins and after it ends that is not the article.
#include "convert/article/scan.h"

#include <algorithm>
#include <string_view>

namespace htm2txt::article {

bool BylineWord(std::string_view Word) {
  for (std::string_view W : {"author", "tags", "tag"})
    if (Word == W) return true;
  return false;
}

bool RailWord(std::string_view Word) {
  for (std::string_view W : {"rail", "teaser", "attribution", "contributor", "contributors", "bio"})
    if (Word == W) return true;
  return false;
}

namespace {

// Whether entry i of the map is a picture's block or its caption's.
bool IsFigure(const BlockMap& M, uint64_t i, const std::vector<uint32_t>& Figures) {
  return M.Coarseness() == 0 && std::binary_search(Figures.begin(), Figures.end(), i);
}

}  // namespace

void TrimLead(BlockMap& M, uint64_t From, uint64_t To, uint64_t Heading, const std::vector<uint32_t>& Figures) {
  for (uint64_t i = From; i <= To && i < Heading; ++i) {
    const uint8_t b = M.At(i);
    if ((b & (KindBits | Boiler)) == Good) return;
    if ((b & Keep) && !IsFigure(M, i, Figures)) M.Put(i, static_cast<uint8_t>(b & ~Keep));
  }
}

void TrimTail(BlockMap& M, uint64_t From, uint64_t To, const std::vector<uint32_t>& Figures) {
  for (uint64_t i = To + 1; i-- > From;) {
    const uint8_t b = M.At(i);
    if ((b & (KindBits | Boiler)) == Good) return;
    if ((b & Keep) && !IsFigure(M, i, Figures)) M.Put(i, static_cast<uint8_t>(b & ~Keep));
  }
}

// ---------------------------------------------------------------------------
// Repeats.

// Words that a block needs for its repeat to be looked for: short ones
// ("Yes", "Full time") repeat in tables and listings on purpose.
constexpr int RepeatWords = 4;

void Repeats::Feed(std::string_view Text) {
  // Until a picture's words are in the table, only a block with a picture
  // has anything to look for (Image: its alt is being fed).
  if (Used == 0 && !Picture) return;
  for (char c : Text) {
    if (Bytes >= RepeatBytes) return;
    const bool White = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (White) {
      Space = true;
      continue;
    }
    if (Space) {
      Space = false;
      ++Words;
      Hash = (Hash ^ ' ') * 0x100000001b3ull;
    }
    Hash = (Hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    ++Bytes;
  }
}

void Repeats::End(uint64_t Ordinal, uint8_t Bits, bool Image) {
  const uint64_t H = Hash;
  const bool Counts = Words >= RepeatWords && (Bits & Boiler) == 0 && (Bits & KindBits) != Linked &&
                      Ordinal <= UINT32_MAX;
  Hash = 0xcbf29ce484222325ull, Bytes = 0, Words = 0, Space = true, Picture = false;
  if (!Counts) return;
  if (Table.empty()) Table.resize(RepeatSlots);
  const uint32_t Print = static_cast<uint32_t>(H >> 32) | 1;
  for (std::size_t i = static_cast<std::size_t>(H) & (RepeatSlots - 1);; i = (i + 1) & (RepeatSlots - 1)) {
    Slot& S = Table[i];
    if (S.Print == Print) {
      // Each repeat is paired with the one before it, so that a chain of
      // them is left out after its first written one.
      if (Found.size() < RepeatLimit) Found.emplace_back(static_cast<uint32_t>(Ordinal), S.Block);
      S.Block = static_cast<uint32_t>(Ordinal);
      return;
    }
    if (S.Print == 0) {
      // Only a picture's words are looked for again: text repeats on
      // purpose (a reference's parameters, a table's cells).
      if (!Image || Used * 4 >= RepeatSlots * 3) return;
      S = {Print, static_cast<uint32_t>(Ordinal)};
      ++Used;
      return;
    }
  }
}

void Repeats::Apply(BlockMap& M) const {
  if (M.Coarseness() != 0) return;
  // Found is in the order of its repeats: whether the one before was left
  // out as a repeat itself (one written before it) is known by then.
  std::vector<bool> Out(Found.size());
  for (std::size_t i = 0; i < Found.size(); ++i) {
    const auto [Again, Before] = Found[i];
    if (Before >= M.Entries() || Again >= M.Entries()) continue;
    auto At = std::lower_bound(Found.begin(), Found.begin() + static_cast<std::ptrdiff_t>(i), Before,
                               [](const std::pair<uint32_t, uint32_t>& F, uint32_t B) { return F.first < B; });
    const bool BeforeOut = At != Found.begin() + static_cast<std::ptrdiff_t>(i) && At->first == Before &&
                           Out[static_cast<std::size_t>(At - Found.begin())];
    if ((M.At(Before) & Keep) || BeforeOut) {
      M.Put(Again, static_cast<uint8_t>(M.At(Again) & ~Keep));
      Out[i] = true;
    }
  }
}

}  // namespace htm2txt::article
