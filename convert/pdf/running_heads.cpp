// Running heads, footers and page numbers: the lines at a page's top and
// bottom that the first pass saw on other pages too (their numbers may
// change: "Chapter 3 ... 41", "42 ... Chapter 3"), and lone numbers there
// ("17", "- iv -", "Page 3 of 9"), are left out of the reading.
#include <algorithm>
#include <cmath>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {

namespace {

// How many lines at each edge, and how far into the page an edge reaches
// (TeX sets the page number at 86-88 % of the height from the top).
constexpr int EdgeLines = 2;
constexpr double TopBand = 0.16, BottomBand = 0.2;
// Longer keys are cut: a running head is short.
constexpr std::size_t KeyLength = 96;

bool IsRoman(std::string_view Token) {
  if (Token.empty() || Token.size() > 8) return false;
  return std::all_of(Token.begin(), Token.end(), [](char c) {
    return c == 'i' || c == 'v' || c == 'x' || c == 'l' || c == 'c' || c == 'd' || c == 'm';
  });
}

// The line's words, lower case, each number (digits, or a roman
// numeral standing first or last) one '#'; and whether that is all there is
// besides "page", "of" and punctuation.
void MakeKey(const std::string& Text, EdgeLine& L) {
  std::vector<std::string> Tokens;
  std::string Token;
  auto Flush = [&] {
    if (!Token.empty()) Tokens.push_back(Token);
    Token.clear();
  };
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == ' ') {
      Flush();
    } else if (c >= '0' && c <= '9') {
      if (Token != "#") {
        Flush();
        Token.assign(1, '#');
      }
    } else {
      if (Token == "#") Flush();
      Token.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  Flush();
  if (!Tokens.empty() && IsRoman(Tokens.front())) Tokens.front().assign(1, '#');
  if (!Tokens.empty() && IsRoman(Tokens.back())) Tokens.back().assign(1, '#');
  // In any order: a head on the left pages has its number first.
  std::sort(Tokens.begin(), Tokens.end());
  bool Number = false, Other = false;
  for (const std::string& T : Tokens) {
    if (T == "#") Number = true;
    else if (T != "page" && T != "p." && T != "of" && T != "/" &&
             T.find_first_not_of("-\xE2\x80\x93\x94[]()|.:/") != std::string::npos)
      Other = true;
    L.Key += (L.Key.empty() ? "" : " ") + T;
  }
  if (L.Key.size() > KeyLength) L.Key.resize(KeyLength);
  L.LoneNumber = Number && !Other;
}

}  // namespace

void FindEdgeLines(const PageWords& Page, std::vector<EdgeLine>& Into) {
  Into.clear();
  if (Page.Words.empty() || Page.Height <= 0) return;
  std::vector<uint32_t> Order(Page.Words.size());
  for (uint32_t i = 0; i < Order.size(); ++i) Order[i] = i;
  std::sort(Order.begin(), Order.end(),
            [&](uint32_t a, uint32_t b) { return Page.Words[a].Baseline > Page.Words[b].Baseline; });
  // Lines by baseline from either end.
  auto Take = [&](auto Begin, auto End, bool Top) {
    int Taken = 0;
    for (auto It = Begin; It != End && Taken < EdgeLines;) {
      const Word& First = Page.Words[*It];
      const double y = First.Baseline;
      if (Top ? y < Page.Height * (1 - TopBand) : y > Page.Height * BottomBand) break;
      EdgeLine L;
      for (; It != End && std::abs(Page.Words[*It].Baseline - y) < 0.3 * First.Size; ++It) L.Words.push_back(*It);
      std::sort(L.Words.begin(), L.Words.end(), [&](uint32_t a, uint32_t b) { return Page.Words[a].X0 < Page.Words[b].X0; });
      std::string Text;
      for (const uint32_t w : L.Words) {
        if (!Text.empty()) Text.push_back(' ');
        Text.append(Page.Text, Page.Words[w].At, Page.Words[w].Length);
      }
      MakeKey(Text, L);
      L.YBucket = static_cast<int>(std::lround(y / 4));
      Into.push_back(std::move(L));
      ++Taken;
    }
  };
  Take(Order.begin(), Order.end(), true);
  Take(Order.rbegin(), Order.rend(), false);
}

void RunningHeads::Count(const std::vector<EdgeLine>& Lines) {
  for (const EdgeLine& L : Lines) {
    if (L.LoneNumber) continue;
    std::string Key = L.Key + "@" + std::to_string(L.YBucket);
    auto It = Seen.find(Key);
    if (It != Seen.end()) ++It->second;
    else if (Seen.size() < MaxKeys) Seen.emplace(std::move(Key), 1);
  }
}

bool RunningHeads::Repeats(const EdgeLine& L) const {
  if (L.LoneNumber) return true;
  int n = 0;
  for (int b = L.YBucket - 1; b <= L.YBucket + 1; ++b) {
    auto It = Seen.find(L.Key + "@" + std::to_string(b));
    if (It != Seen.end()) n += It->second;
  }
  // A line whose number changes from page to page is a running head on
  // two pages; one that stays the same, on three (or on both of two).
  const bool Numbered = L.Key.find('#') != std::string::npos;
  return n >= 3 || (n >= 2 && (Numbered || PageCount <= 2));
}

void DropRunningHeads(const PageWords& Page, const RunningHeads& Heads, std::vector<bool>& Dropped) {
  std::vector<EdgeLine> Lines;
  FindEdgeLines(Page, Lines);
  for (const EdgeLine& L : Lines)
    if (Heads.Repeats(L))
      for (const uint32_t w : L.Words) Dropped[w] = true;
}

}  // namespace htm2txt::pdf
