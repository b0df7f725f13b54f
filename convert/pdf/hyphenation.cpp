// Hyphens at a line's end: a word cut there joins again when the joined
// form is one the document uses elsewhere (the first pass gathers them), or
// the hyphen is a soft one; otherwise the hyphen is a real one ("well-" /
// "known") and stays, with no space after it.
#include <algorithm>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {

namespace {

constexpr uint64_t Empty = 0;

// FNV-1a over the word's letters, ASCII folded to lower case.
uint64_t HashOf(std::string_view Word) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : Word) {
    const unsigned char b = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    h = (h ^ b) * 0x100000001b3ull;
  }
  return h == Empty ? 1 : h;
}

// Calls Each with every run of letters in Text.
template <typename F>
void EachWord(std::string_view Text, F Each) {
  std::size_t i = 0;
  while (i < Text.size()) {
    std::size_t Start = i;
    uint32_t C = NextCodePoint(Text, i);
    if (!IsLetter(C)) continue;
    std::size_t End = i;
    while (i < Text.size()) {
      std::size_t Next = i;
      if (!IsLetter(NextCodePoint(Text, Next))) break;
      End = i = Next;
    }
    Each(Text.substr(Start, End - Start));
  }
}

}  // namespace

WordSet::WordSet() : Slots(std::make_unique<uint64_t[]>(Capacity)) {}

void WordSet::Add(std::string_view Word) {
  if (Used >= Capacity / 4 * 3) return;  // full enough: probes would grow long
  const uint64_t h = HashOf(Word);
  for (std::size_t i = h & (Capacity - 1);; i = (i + 1) & (Capacity - 1)) {
    if (Slots[i] == h) return;
    if (Slots[i] == Empty) {
      Slots[i] = h;
      ++Used;
      return;
    }
  }
}

bool WordSet::Has(std::string_view Word) const {
  const uint64_t h = HashOf(Word);
  for (std::size_t i = h & (Capacity - 1);; i = (i + 1) & (Capacity - 1)) {
    if (Slots[i] == h) return true;
    if (Slots[i] == Empty) return false;
  }
}

void AddWords(const PageWords& Page, WordSet& Words) {
  for (const Word& W : Page.Words)
    EachWord(std::string_view(Page.Text).substr(W.At, W.Length), [&](std::string_view Piece) { Words.Add(Piece); });
}

Join JoinLines(std::string_view Tail, std::string_view Head, const WordSet& Words, std::size_t& DropBytes) {
  DropBytes = 0;
  if (Tail.empty() || Head.empty()) return Join::Space;
  std::size_t i = Tail.size();
  const uint32_t Last = PreviousCodePoint(Tail, i);
  const std::size_t Mark = Tail.size() - i;
  if (Last != '-' && Last != 0x2010 && Last != 0xAD) return Join::Space;
  // The piece before the hyphen, and the one after the line's turn.
  const std::size_t PieceEnd = i;
  while (i > 0) {
    std::size_t j = i;
    if (!IsLetter(PreviousCodePoint(Tail, j))) break;
    i = j;
  }
  if (i == PieceEnd) return Join::Space;  // a dash, or "10-"
  std::size_t k = 0;
  const uint32_t First = NextCodePoint(Head, k);
  if (!IsLetter(First)) return Last == 0xAD ? (DropBytes = Mark, Join::Drop) : Join::Hyphen;
  DropBytes = Mark;
  if (Last == 0xAD) return Join::Drop;
  std::size_t HeadEnd = k;
  while (HeadEnd < Head.size()) {
    std::size_t j = HeadEnd;
    if (!IsLetter(NextCodePoint(Head, j))) break;
    HeadEnd = j;
  }
  // "Anglo-" / "Saxon": a capital after the turn is a compound's.
  if (First >= 'A' && First <= 'Z') return DropBytes = 0, Join::Hyphen;
  std::string Joined(Tail.substr(i, PieceEnd - i));
  Joined.append(Head.substr(0, HeadEnd));
  if (Words.Has(Joined)) return Join::Drop;
  DropBytes = 0;
  return Join::Hyphen;
}

}  // namespace htm2txt::pdf
