// The article's frame: which of the facts a page gives is its author.
#include "convert/article/scan.h"

#include <string_view>

namespace htm2txt::article {

namespace {

// Longer than this, a byline is not a name (a lede in a byline's box).
constexpr std::size_t AuthorLimit = 200;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsLowered(std::string_view S, std::string_view Want) {
  if (S.size() < Want.size()) return false;
  for (std::size_t i = 0; i < Want.size(); ++i)
    if (Lower(S[i]) != Want[i]) return false;
  return true;
}

// "By Ann Lee", "written by Ann Lee", "| BY: Ann Lee": the name alone.
std::string WithoutBy(std::string_view S) {
  while (!S.empty() && (S[0] == ' ' || S[0] == '|' || S[0] == '-' || S[0] == ':')) S.remove_prefix(1);
  for (std::string_view Lead : {"written by", "by"}) {
    if (S.size() > Lead.size() + 1 && StartsLowered(S, Lead) && (S[Lead.size()] == ' ' || S[Lead.size()] == ':')) {
      S.remove_prefix(Lead.size() + 1);
      break;
    }
  }
  while (!S.empty() && (S[0] == ' ' || S[0] == ':')) S.remove_prefix(1);
  return std::string(S);
}

std::string Lowered(std::string_view S) {
  std::string L(S);
  for (char& c : L) c = Lower(c);
  return L;
}

}  // namespace

std::string AuthorOf(const std::string& Meta, const std::string& Json, const std::string& Byline) {
  const std::string M = WithoutBy(Meta), J = WithoutBy(Json), B = WithoutBy(Byline);
  auto Fits = [](const std::string& S) { return !S.empty() && S.size() < AuthorLimit; };
  // A site names itself the author of its pages (its publisher) where the
  // byline names the writer.
  if (Fits(B))
    for (const std::string* S : {&M, &J})
      if (Fits(*S) && Contains(B, Lowered(*S))) return *S;
  for (const std::string* S : {&M, &J, &B})
    if (Fits(*S)) return *S;
  return {};
}

std::string WithoutSite(const std::string& Title, const std::string& Site) {
  if (Site.empty() || Title.size() <= Site.size() + 3) return Title;
  const std::string_view Head(Title.data(), Title.size() - Site.size());
  if (Lowered(std::string_view(Title).substr(Head.size())) != Lowered(Site)) return Title;
  for (std::string_view Sep : {" | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " :: ", " \xC2\xB7 ", " \xC2\xBB ", ": "})
    if (Head.ends_with(Sep) && Head.size() > Sep.size()) return std::string(Head.substr(0, Head.size() - Sep.size()));
  return Title;
}

bool Placeholder(const std::string& Date) {
  if (Date.size() < 4) return false;
  int Year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (Date[i] < '0' || Date[i] > '9') return false;
    Year = Year * 10 + (Date[i] - '0');
  }
  return Year < 1000;
}

}  // namespace htm2txt::article
