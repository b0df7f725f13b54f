// Pages of several parts, each short: a forum's thread (a post and its
// replies, a question and its answers), a service's page of sections. What
// the decision asks of them, from what the first pass recorded.
#include <algorithm>
#include <cstring>

#include "convert/article/scan.h"

namespace htm2txt::article {

// The schema.org types of a page of posts: a forum's thread, a question
// and its answers.
bool IsThreadType(std::string_view S) { return S.ends_with("DiscussionForumPosting") || S.ends_with("QAPage"); }

// The page says it is a thread, in its JSON-LD or its microdata: wherever
// that is on the page, the decision at its end knows.
bool Scorer::IsThread() const { return ThreadType || Json.Thread; }

// A thread's posts are in the smallest container that holds nearly all the
// text of the page's own, its comments counted.
const Scorer::Candidate* Scorer::Posts(const Candidate& From) const {
  auto Own = [](const Candidate& C) { return C.GoodWords + C.TrailWords; };
  int64_t Most = 0;
  for (std::size_t i = 0; i < LargeCount; ++i) Most = std::max(Most, Own(Large[i]));
  const Candidate* In = &From;
  for (std::size_t i = 0; i < LargeCount; ++i)
    if (Own(Large[i]) * 10 >= Most * 9 && (In == &From || Large[i].Words < In->Words)) In = &Large[i];
  return In;
}

// The comments under a thread's posts are its replies where they hold a
// good share of its text; a few remarks under each answer are not.
bool Scorer::AreReplies(const Candidate& P) const { return P.TrailWords * 2 > P.GoodWords; }

// A page that gives no date and is no product (a service's or a project's
// page, documentation) is its sections: climbing to the element around
// them, the chrome between them costs nothing, as the filter leaves it out
// block by block. On an article that chrome marks the page's wrapper around
// the teasers of other articles.
bool Scorer::OfSections() const {
  return MetaDate.empty() && ItemDate.empty() && Json.Date.empty() && TimeDate.empty() && !IsProduct();
}

// The block's text into its digest: each piece without the white space at
// its ends (a copy is indented otherwise), eight bytes at a time, so that
// it costs little beside the counting.
void Scorer::Digest(std::string_view Text) {
  auto White = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; };
  std::size_t From = 0, To = Text.size();
  while (From < To && White(Text[From])) ++From;
  while (To > From && White(Text[To - 1])) --To;
  if (From == To) return;
  constexpr uint64_t Prime = 0x100000001b3ull;
  uint64_t H = TextDigest ^ 0x9E3779B97F4A7C15ull;
  std::size_t i = From;
  for (; i + 8 <= To; i += 8) {
    uint64_t w;
    std::memcpy(&w, Text.data() + i, 8);
    H = (H ^ w) * Prime;
  }
  for (; i < To; ++i) H = (H ^ static_cast<unsigned char>(Text[i])) * Prime;
  TextDigest = H;
}

// Whether a paragraph of this digest was seen before on the page (a post
// quoted in a reply, a copy of the text for other screens); remembers it.
bool Scorer::Repeated(uint64_t Digest) {
  Digest |= 1;  // 0 is an empty slot
  for (std::size_t i = Digest % SeenLimit;; i = (i + 1) % SeenLimit) {
    if (Seen[i] == Digest) return true;
    if (Seen[i] == 0) {
      if (SeenCount < SeenLimit / 2) Seen[i] = Digest, ++SeenCount;
      return false;
    }
  }
}

}  // namespace htm2txt::article
