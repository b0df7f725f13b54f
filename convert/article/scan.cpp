// The first pass: blocks, their counts and the containers' scores, the
// frame's facts, and the decision.
#include "convert/article/scan.h"

#include "convert/chars/block.h"
#include "convert/chars/collapsed.h"
#include "convert/chars/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace htm2txt::article {

namespace {

// ---------------------------------------------------------------------------
// Tags: what each is to the article.

enum TagBits : uint32_t {
  Boundary = 1,    // a block-level element: ends the block before it
  Container = 2,   // may hold the content (a candidate)
  Para = 4,        // a paragraph: its score goes to the element around it
  Hide = 8,        // not shown
  Chrome = 16,     // never content (navigation, a form control)
  Void = 32,       // has no end tag
  Heading = 64,
  Picture = 128,
  Anchor = 256,
  Top = 512,       // article, main: the page says it is the content
  Head = 1024,     // header: a site's banner, unless inside the content
  Meta = 2048,
  TimeTag = 4096,
  Script = 8192,
  TitleTag = 16384,
  Body = 32768,
  Mark = 65536,    // leaves a mark waiting for its first word
};


struct TagInfo {
  std::string_view Name;
  uint32_t Bits;
  int8_t Weight;  // a container's start, from the published readability scores
};

// Sorted by name, for the binary search in TagOf; index 0 is "any other".
constexpr std::array<TagInfo, 76> Tags = {{
    {"", 0, 0},
    {"a", Anchor, 0},
    {"address", Boundary | Para, -3},
    {"area", Void, 0},
    {"article", Boundary | Container | Top, 10},
    {"aside", Boundary | Chrome, 0},
    {"base", Void, 0},
    {"blockquote", Boundary | Container | Para, 3},
    {"body", Boundary | Container | Body, 0},
    {"br", Void, 0},
    {"button", Chrome, 0},
    {"caption", Boundary | Para, 0},
    {"center", Boundary | Container, 0},
    {"col", Void, 0},
    {"dd", Boundary | Para, -3},
    {"details", Boundary | Container, 0},
    {"dialog", Boundary | Chrome, 0},
    {"div", Boundary | Container, 5},
    {"dl", Boundary | Container, -3},
    {"dt", Boundary | Para, -3},
    {"embed", Void, 0},
    {"fieldset", Boundary | Container, 0},
    {"figcaption", Boundary | Para, 0},
    {"figure", Boundary | Container, 0},
    {"footer", Boundary | Chrome, 0},
    {"form", Boundary | Container, -3},
    {"h1", Boundary | Para | Heading, -5},
    {"h2", Boundary | Para | Heading, -5},
    {"h3", Boundary | Para | Heading, -5},
    {"h4", Boundary | Para | Heading, -5},
    {"h5", Boundary | Para | Heading, -5},
    {"h6", Boundary | Para | Heading, -5},
    {"head", 0, 0},
    {"header", Boundary | Container | Head, 0},
    {"hr", Boundary | Void, 0},
    {"iframe", Boundary | Hide, 0},
    {"image", Void | Picture, 0},
    {"img", Void | Picture, 0},
    {"input", Void | Chrome, 0},
    {"legend", Boundary, 0},
    {"li", Boundary | Para | Container | Mark, -3},
    {"link", Void, 0},
    {"main", Boundary | Container | Top, 10},
    {"menu", Boundary | Chrome, 0},
    {"meta", Void | Meta, 0},
    {"nav", Boundary | Chrome, 0},
    {"noscript", 0, 0},  // shown: the page is read as with scripts off
    {"ol", Boundary | Container, -3},
    {"option", Boundary | Chrome, 0},
    {"p", Boundary | Para, 0},
    {"param", Void, 0},
    {"pre", Boundary | Para, 3},
    {"q", Mark, 0},
    {"script", Hide | Script, 0},
    {"section", Boundary | Container, 0},
    {"select", Boundary | Chrome, 0},
    {"source", Void, 0},
    {"style", Hide, 0},
    {"sub", Mark, 0},
    {"summary", Boundary | Para, 0},
    {"sup", Mark, 0},
    {"svg", Hide, 0},
    {"table", Boundary | Container, 0},
    {"tbody", Boundary | Container, 0},
    {"td", Boundary | Para | Container | Mark, 3},
    {"template", Hide, 0},
    {"textarea", Boundary | Hide | Chrome, 0},
    {"tfoot", Boundary, 0},
    {"th", Boundary | Para | Mark, -5},
    {"thead", Boundary, 0},
    {"time", TimeTag, 0},
    {"title", Hide | TitleTag, 0},
    {"tr", Boundary | Container, 0},
    {"track", Void, 0},
    {"ul", Boundary | Container, -3},
    {"wbr", Void, 0},
}};

constexpr bool SortedTags() {
  for (std::size_t i = 2; i < Tags.size(); ++i)
    if (!(Tags[i - 1].Name < Tags[i].Name)) return false;
  return true;
}
static_assert(SortedTags());

uint32_t BitsOf(uint8_t Tag) { return Tags[Tag].Bits; }

constexpr uint8_t IdOf(std::string_view Name) {
  for (std::size_t t = 1; t < Tags.size(); ++t)
    if (Tags[t].Name == Name) return static_cast<uint8_t>(t);
  return 0;
}
constexpr uint8_t TagP = IdOf("p"), TagH1 = IdOf("h1"), TagLi = IdOf("li"), TagUl = IdOf("ul"), TagOl = IdOf("ol"),
                  TagTd = IdOf("td"), TagTh = IdOf("th"), TagTr = IdOf("tr"), TagTable = IdOf("table"),
                  TagDd = IdOf("dd"), TagDt = IdOf("dt"), TagDl = IdOf("dl"), TagMain = IdOf("main"), TagBr = IdOf("br"),
                  TagFigcaption = IdOf("figcaption");

// ---------------------------------------------------------------------------
// Class and id words: what a page's authors called an element.

// Never content, whatever is inside: navigation, notices, share and follow
// bars, related links, ads, footers (the published extractors' lists).
constexpr std::array<std::string_view, 58> ChromeWords = {
    "ad",          "ads",          "adsense",     "advert",     "advertisement", "advertising", "banner",
    "breadcrumb",  "breadcrumbs",  "consent",     "cookie",     "cookies",       "footer",      "gdpr",
    "hidden",      "login",        "masthead",    "menu",       "menubar",       "modal",       "nav",
    "navbar",      "navigation",   "newsletter",  "outbrain",   "pager",         "pagination",  "pushdown",
    "popup",       "promo",        "promotion",   "recirc",     "recommended",   "related",     "share",
    "sharedaddy",  "sharing",      "shares",      "signin",     "signup",        "skip",        "social",
    "sponsor",     "sponsored",    "sidebar",     "subscribe",  "subscription",  "taboola",     "tagcloud",
    "toolbar",     "widget",       "widgets",     "offcanvas",  "drawer",        "sr",          "print",
    "extras",      "stats",
};

// Chrome words of notices laid over the page: what is inside them is never
// content, whatever its own class says.
constexpr std::array<std::string_view, 7> NoticeWords = {
    "consent", "cookie", "cookies", "gdpr", "modal", "popup", "newsletter",
};

// Words that lower a container's score but leave its text to the decision:
// a comment section may be the page's content (a thread); a product's
// reviews are not its description.
constexpr std::array<std::string_view, 18> WeakWords = {
    "comment", "comments", "disqus",  "respond", "reply",   "meta",     "tags",     "byline",  "author",
    "contact", "rating",   "ratings", "shoutbox", "sponsors", "tag",    "review",   "reviews", "ratingbox",
};

// Words of the content itself.
constexpr std::array<std::string_view, 18> ContentWords = {
    "article", "articlebody", "body", "content", "entry",  "hentry", "main",      "post",   "prose",
    "story",   "text",        "blog", "markdown", "page",  "column", "container", "wrapper", "pusher",
};

// Of those, the words of a page's layout: a wrapper so named inside a
// footer or a menu is still the footer's.
constexpr std::array<std::string_view, 3> LayoutWords = {"container", "wrapper", "column"};

bool IsIn(std::string_view W, const auto& List) { return std::find(List.begin(), List.end(), W) != List.end(); }

using ClassVerdict = Scorer::Verdict;

// The words of a class or id value: runs of letters and digits, split also
// where a small letter meets a capital ("footerLinks").
ClassVerdict JudgeWords(std::string_view Value) {
  ClassVerdict V;
  bool Negative = false, Weak = false, Byline = false, Overflow = false, Widget = false;
  std::array<char, 32> W{};
  std::size_t n = 0;
  std::string_view Token;  // the class name the word is in
  bool Says = false;       // a content word that is more than the layout's
  bool Teaser = false, Other = false;  // chrome words: "teaser", and any other
  auto Word = [&] {
    if (n == 0 || n > W.size()) {
      n = 0;
      return;
    }
    std::string_view S(W.data(), n);
    n = 0;
    // "hidden" in a longer name is hidden somewhere else ("quick-add-hidden",
    // "hidden-xs"), not here; "hide" alone is hidden here too.
    if (S == "overflow") Overflow = true;
    if (Overflow && S == "hidden") return;  // "overflow-hidden" clips its content, it does not hide it
    if (S == "hidden" && Token != "hidden" && Token != "is-hidden") return;
    if (S == "hide" && Token == "hide") Negative = true;
    if (IsIn(S, ContentWords)) V.Positive = true, Says = Says || !IsIn(S, LayoutWords);
    else if (S == "widget" || S == "widgets" || S == "textwidget") Widget = true;
    else if (IsIn(S, ChromeWords) || RailWord(S)) {
      Negative = true, V.Sealed = V.Sealed || IsIn(S, NoticeWords);
      (S == "teaser" ? Teaser : Other) = true;
    }
    else if (IsIn(S, WeakWords)) Weak = true, Byline = Byline || BylineWord(S);
    else if (S.size() > 6 && (S.starts_with("sidebar") || S.starts_with("footer") || S.starts_with("comment") ||
                              S.starts_with("social") || S.starts_with("related") || S.starts_with("share") ||
                              S.starts_with("cookie") || S.starts_with("newsletter") || S.starts_with("breadcrumb") ||
                              S.starts_with("navbar") || S.starts_with("navigation") || S.starts_with("advert")))
      S.starts_with("comment") ? Weak = true : Negative = true;
    if (S.starts_with("cookie") || S == "consent" || S == "gdpr") V.Notice = true;
  };
  char Prev = 0;
  bool Skip = false;  // a class name for scripts ("js-replyContainer") says nothing of its element
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const char c = Value[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      Skip = false;
    } else if (i == 0 || Prev == ' ' || Prev == '\t' || Prev == '\n' || Prev == '\r' || Prev == '\f') {
      std::string_view Rest = Value.substr(i, 3);
      Skip = Rest == "js-" || (Rest.size() == 3 && Rest[0] == 'j' && Rest[1] == 's' && Rest[2] >= 'A' && Rest[2] <= 'Z');
      // Nor does a term the element is filed under ("tag-travel",
      // "product_tag-sandals"): a post or a product, not a list of tags.
      Token = Value.substr(i, Value.find_first_of(" \t\n\r\f", i) - i);
      Skip = Skip || Token.starts_with("tag-") || Token.find("_tag-") != std::string_view::npos;
    }
    if (Skip) {
      Prev = c;
      n = 0;
      continue;
    }
    bool Lower = c >= 'a' && c <= 'z', Upper = c >= 'A' && c <= 'Z', Digit = c >= '0' && c <= '9';
    if (Upper && Prev >= 'a' && Prev <= 'z') Word();
    if (Lower || Upper || Digit) {
      if (n < W.size()) W[n] = Upper ? static_cast<char>(c + 32) : c;
      ++n;
    } else {
      Word();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') Overflow = false;
    }
    Prev = c;
  }
  Word();
  if (Negative && !V.Positive) V.Chrome = true;
  V.Teaser = Teaser && !Other;
  V.Rescues = V.Positive && Says;
  V.Widget = Widget && !Negative && !V.Positive;
  // "author__content" holds the article; "comment-content" a comment.
  V.Weak = Weak && !(V.Positive && Byline);
  V.Weight = (V.Positive ? 25 : 0) - (Negative || Weak ? 25 : 0);
  return V;
}

bool Lowered(std::string_view S, std::string_view Want) {
  if (S.size() != Want.size()) return false;
  for (std::size_t i = 0; i < S.size(); ++i) {
    char c = S[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != Want[i]) return false;
  }
  return true;
}


// Roles that are never content.
bool ChromeRole(std::string_view R) {
  if (R.empty()) return false;
  for (std::string_view W : {"navigation", "banner", "contentinfo", "complementary", "search", "menu", "menubar",
                             "toolbar", "dialog", "alertdialog"})
    if (Lowered(R, W)) return true;
  return false;
}

void Append(std::string& Into, std::string_view Text, std::size_t Limit) {
  if (Into.size() < Limit) Into.append(Text.substr(0, Limit - Into.size()));
}

}  // namespace

// Whether S holds Want (lower case) in any letter case.
bool Contains(std::string_view S, std::string_view Want) {
  if (S.size() < Want.size()) return false;
  for (std::size_t i = 0; i + Want.size() <= S.size(); ++i) {
    std::size_t k = 0;
    while (k < Want.size()) {
      char c = S[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != Want[k]) break;
      ++k;
    }
    if (k == Want.size()) return true;
  }
  return false;
}

// A name of up to 16 bytes as two words, and a table of the known names by
// a hash of them: a tag's name is found with one or two integer comparisons,
// not a search comparing memory, for every tag of the page.
struct Packed {
  uint64_t A = 0, B = 0;
};

// In registers, byte by byte: a name is a few bytes, and a copy through
// memory would be read back before it is written.
constexpr Packed Pack(std::string_view Name) {
  Packed P;
  const std::size_t n = std::min<std::size_t>(Name.size(), 16);
  for (std::size_t i = 0; i < n && i < 8; ++i) P.A |= uint64_t{static_cast<uint8_t>(Name[i])} << (8 * i);
  for (std::size_t i = 8; i < n; ++i) P.B |= uint64_t{static_cast<uint8_t>(Name[i])} << (8 * (i - 8));
  return P;
}

constexpr std::size_t TagSlots = 256;
constexpr std::size_t SlotOfName(const Packed& P) {
  return static_cast<std::size_t>(((P.A ^ (P.B * 31)) * 0x9E3779B97F4A7C15ull) >> 56);
}

constexpr std::array<Packed, Tags.size()> PackedTags = [] {
  std::array<Packed, Tags.size()> P{};
  for (std::size_t t = 0; t < Tags.size(); ++t) P[t] = Pack(Tags[t].Name);
  return P;
}();

constexpr std::array<uint8_t, TagSlots> NamesByHash = [] {
  std::array<uint8_t, TagSlots> T{};
  for (std::size_t t = 1; t < Tags.size(); ++t) {
    std::size_t i = SlotOfName(Pack(Tags[t].Name));
    while (T[i] != 0) i = (i + 1) % TagSlots;
    T[i] = static_cast<uint8_t>(t);
  }
  return T;
}();
static_assert(NameLimit <= 16 && Tags.size() < TagSlots / 2);

uint8_t TagOf(std::string_view Name) {
  if (Name.empty() || Name.size() > NameLimit) return 0;
  const Packed P = Pack(Name);
  for (std::size_t i = SlotOfName(P);; i = (i + 1) % TagSlots) {
    const uint8_t t = NamesByHash[i];
    if (t == 0) return 0;
    const Packed& K = PackedTags[t];
    if (K.A == P.A && K.B == P.B && Tags[t].Name.size() == Name.size()) return t;
  }
}

bool IsBoundary(uint8_t Tag) { return (BitsOf(Tag) & Boundary) != 0; }
bool IsImage(uint8_t Tag) { return (BitsOf(Tag) & Picture) != 0; }
bool Marks(uint8_t Tag) { return (BitsOf(Tag) & Mark) != 0; }
bool IsInput(uint8_t Tag) { return (BitsOf(Tag) & (Void | Chrome)) == (Void | Chrome); }

// ---------------------------------------------------------------------------
// The block map.

void BlockMap::Halve() {
  for (uint64_t i = 0; i < Count / 2; ++i) {
    uint8_t a = At(2 * i), b = At(2 * i + 1);
    uint8_t Kind = std::max<uint8_t>(a & KindBits, b & KindBits);
    Put(i, static_cast<uint8_t>(Kind | ((a & b) & (Boiler | Trail))));
  }
  uint64_t Odd = Count & 1;
  if (Odd) Put(Count / 2, At(Count - 1));
  Count = Count / 2 + Odd;
  ++Shift;
}

void BlockMap::Set(uint64_t Block, uint8_t Bits) {
  uint64_t i = Block >> Shift;
  while (i >= BlockLimit) {
    Halve();
    i = Block >> Shift;
  }
  if (i >= Count) {
    if (Nibbles.size() * 2 <= i) Nibbles.resize(std::min<std::size_t>(std::max<std::size_t>(Nibbles.size() * 2, 4096), BlockLimit / 2));
    for (uint64_t j = Count; j <= i; ++j) Put(j, 0);
    Count = i + 1;
    Put(i, Bits);
    return;
  }
  uint8_t Was = At(i);
  uint8_t Kind = std::max<uint8_t>(Was & KindBits, Bits & KindBits);
  Put(i, static_cast<uint8_t>(Kind | (Was & Bits & Boiler) | ((Was | Bits) & Keep)));
}

bool Kept(const Decision& D, uint64_t Block) {
  if (!D.Found) return true;
  for (const Range& R : D.Ranges)
    if (Block >= R.First && Block <= R.Last) return (D.Blocks.Get(Block) & Keep) != 0;
  return false;
}

uint64_t Mix(uint64_t Digest, const char* Bytes, std::size_t Count) {
  // FNV-1a over 8 bytes at a time, in four lanes so that the multiplies do
  // not wait on each other: cheap, and any changed byte shows.
  constexpr uint64_t Prime = 0x100000001b3ull;
  std::size_t i = 0;
  if (Count >= 32) {
    uint64_t Lane[4] = {Digest, Digest ^ 1, Digest ^ 2, Digest ^ 3};
    for (; i + 32 <= Count; i += 32)
      for (int k = 0; k < 4; ++k) {
        uint64_t w;
        std::memcpy(&w, Bytes + i + 8 * k, 8);
        Lane[k] = (Lane[k] ^ w) * Prime;
      }
    Digest = ((((Lane[0] * Prime) ^ Lane[1]) * Prime ^ Lane[2]) * Prime) ^ Lane[3];
  }
  for (; i + 8 <= Count; i += 8) {
    uint64_t w;
    std::memcpy(&w, Bytes + i, 8);
    Digest = (Digest ^ w) * Prime;
  }
  for (; i < Count; ++i) Digest = (Digest ^ static_cast<uint8_t>(Bytes[i])) * Prime;
  return Digest ^ Count;
}

// ---------------------------------------------------------------------------
// JSON-LD.

void JsonFacts::Value(std::string_view K, const std::string& S) {
  if (AuthorDepth >= 0) {
    if (K == "name" || K == "author") Append(Author, Author.empty() ? S : "", FactLimit);
    return;
  }
  if (K == "@type" && IsThreadType(S)) Thread = true;
  if (K == "@type" && S == "Product") Product = true;
  if (K == "headline" && Headline.empty()) Headline = S;
  else if (K == "datePublished" && Date.empty()) Date = S;
  else if (K == "description" && Description.empty()) Description = S;
}

void JsonFacts::EndString() {
  StringDone = true;
}

void JsonFacts::Feed(std::string_view S) {
  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    switch (Now) {
      case Outside:
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') break;
        if (StringDone) {
          StringDone = false;
          if (c == ':') {
            Key.assign(String, 0, 32);
            // A product's description stands for the page as an articleBody does.
            InBody = Key == "articleBody" || (Key == "description" && Product);
            if (InBody && Key == "description") Body.OfProduct = true;
            if ((Key == "author" || Key == "creator") && AuthorDepth < 0 && Author.empty()) AuthorDepth = Depth;
            break;
          }
          Value(Key, String);
          Key.clear();
        }
        if (c == '"') {
          Now = InString;
          String.clear();
          StringBytes = 0;
        } else if (c == '{' || c == '[') {
          ++Depth;
        } else if (c == '}' || c == ']') {
          --Depth;
          if (AuthorDepth >= 0 && Depth <= AuthorDepth) AuthorDepth = -1;
          Key.clear();
        } else if (c == ',') {
          if (AuthorDepth >= 0 && Depth <= AuthorDepth) AuthorDepth = -1;
          Key.clear();
        }
        break;
      case InString:
        if (c == '"') {
          Now = Outside;
          if (InBody && !Key.empty()) BodyBytes += StringBytes, InBody = false, Body.End();
          EndString();
        } else if (c == '\\') {
          Now = Escape;
        } else {
          ++StringBytes;
          if (String.size() < FactLimit) String.push_back(c);
          if (InBody && !Key.empty()) Body.Add(c);
        }
        break;
      case Escape:
        Now = InString;
        ++StringBytes;
        if (InBody && !Key.empty() && c != 'u') Body.Add(c == 'n' ? '\n' : c == 't' || c == 'r' || c == 'b' || c == 'f' ? ' ' : c);
        if (c == 'u') {
          Now = Unicode, Code = 0, CodeDigits = 0;
        } else if (String.size() < FactLimit) {
          String.push_back(c == 'n' || c == 't' || c == 'r' ? ' ' : c);
        }
        break;
      case Unicode: {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) {  // no escape after all: the byte is the string's, read again
          Now = InString;
          --i;
          break;
        }
        Code = Code * 16 + static_cast<uint32_t>(d);
        if (++CodeDigits < 4) break;
        Now = InString;
        if (InBody && !Key.empty()) Body.Code(Code);
        if (Code >= 0xD800 && Code < 0xE000) Code = 0xFFFD;  // a pair is rare in the values the frame takes
        if (String.size() + 3 > FactLimit) break;
        utf8::Append(String, Code);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The scoring sink.

enum ElementFlags : uint8_t {
  IsChrome = 1,
  IsHidden = 2,
  IsPositive = 4,
  IsLink = 8,
  IsTrailing = 32,
  Counted = 16,  // Chrome, Hidden or Positive were counted when it opened
};

Scorer::Scorer() { Stack[0].Tag = 0; }

void Scorer::Capture(std::string& Into, std::string_view Text) { Append(Into, Text, FactLimit); }

// What a byte of text is to the counts: 0 a letter or the like, 1 white
// space, 2 a comma, 4 the lead byte of a three-byte character (CJK).
constexpr std::array<uint8_t, 256> ByteKinds = [] {
  std::array<uint8_t, 256> K{};
  for (unsigned char c : {' ', '\n', '\t', '\r', '\f'}) K[c] = 1;
  K[','] = 2;
  for (int c = 0xE3; c <= 0xEF; ++c) K[static_cast<std::size_t>(c)] = 4;
  return K;
}();

void Scorer::Characters(std::string_view Text) {
  Cut.Text(Text);
  if (InTitle) Capture(TitleText, Text);
  if (InJson) Json.Feed(Text);
  if (Hidden > 0) return;
  if (InH1) Capture(H1Done ? LaterH1[LaterH1Count] : H1Text, Text);
  if (InByline) Capture(Byline, Text);
  int64_t W = 0, Comma = 0, C = 0, Cjk = 0;
  unsigned Was = InWord ? 0 : 1;  // the byte before was white space
  const std::size_t n = Text.size();
  std::size_t BlocksFrom = 1;
  for (std::size_t i = 0; i < n; ++i) {
    // 16 bytes at once while none is a CJK lead byte, each lane's white
    // space beside the one before it's (read one byte back).
    while (i >= BlocksFrom && n - i >= BlockSize) {
      const Block v = Load(Text.data() + i);
      if (Any(std::bit_cast<Block>(v >= static_cast<unsigned char>(0xE3)) &
              std::bit_cast<Block>(v <= static_cast<unsigned char>(0xEF)))) {
        BlocksFrom = i + BlockSize;  // these byte by byte
        break;
      }
      const Block Before = Load(Text.data() + i - 1);
      auto Blank = [](Block b) { return Is(b, ' ') | Is(b, '\n') | Is(b, '\t') | Is(b, '\r') | Is(b, '\f'); };
      const Block Space = Blank(v);
      W += Lanes(~Space & Blank(Before));
      C += BlockSize - Lanes(Space);
      Comma += Lanes(Is(v, ','));
      Was = Space[BlockSize - 1] & 1;
      i += BlockSize;
    }
    if (i == n) break;
    const uint8_t k = ByteKinds[static_cast<unsigned char>(Text[i])];
    const unsigned Space = k & 1;
    W += Was & (Space ^ 1);
    C += Space ^ 1;
    Was = Space;
    if (k < 2) continue;
    if (k == 2) {
      ++Comma;
      continue;
    }
    ++Cjk;  // CJK and the like: no spaces between words
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c == 0xEF && i + 2 < n && Text[i + 1] == '\xBC' && Text[i + 2] == '\x8C') ++Comma;
    if (c == 0xE3 && i + 2 < n && Text[i + 1] == '\x80' && (Text[i + 2] == '\x81' || Text[i + 2] == '\x82')) ++Comma;
  }
  InWord = Was == 0;
  W += Cjk / 2;
  if (InChrome()) {
    BoilerWords += W;
    return;
  }
  if (Trailing > 0) {
    TrailWords += W;
    if (Links > 0) TrailLinks += W;
    return;
  }
  Digest(Text);
  Words += W;
  if (Links > 0) LinkWords += W;
  Again.Feed(Text);
  Commas += Comma;
  Chars += C;
  Wide += Cjk;
}

void Scorer::BeginTag(html::TagKind K) {
  Kind = K;
  NameLength = 0;
  AttrLength = 0;  // a tag without attributes is not the last one's "hidden"
  Into = None;
  ClassWords.clear();
  RoleValue.clear();
  StyleValue.clear();
  RelValue.clear();
  ItempropValue.clear();
  MetaKey.clear();
  ContentValue.clear();
  DatetimeValue.clear();
  TypeValue.clear();
  AriaValue.clear();
  HiddenAttr = HasHref = false;
  AltStart.clear();
  ItemTypeValue.clear();
  ClassHash = 2166136261u;
}

// What an attribute's value is to the scorer, by its name; decided once per
// attribute, by its length first, as pages carry many that say nothing here.
Scorer::Slot Scorer::SlotOf(std::string_view A) {
  switch (A.size()) {
    case 2: return A == "id" ? Class : Other;
    case 3: return A == "rel" ? Rel : A == "alt" ? Alt : Other;
    case 4: return A == "role" ? Role : A == "name" ? MetaName : A == "type" ? Type : A == "href" ? Href : Other;
    case 5: return A == "class" ? Class : A == "style" ? Style : Other;
    case 7: return A == "content" ? Content : Other;
    case 8:
      return A == "itemprop"   ? Itemprop
             : A == "property" ? MetaName
             : A == "datetime" ? Datetime
             : A == "itemtype" ? ItemType
                               : Other;
    case 11: return A == "aria-hidden" ? AriaHidden : Other;
    default: return Other;
  }
}

void Scorer::BeginAttribute() {
  AttrLength = 0;
  Into = None;
  InClass = false;
}

void Scorer::Piece(html::Part Which, std::string_view Text) {
  switch (Which) {
    case html::Part::TagName:
      for (char c : Text) {
        if (NameLength < Name.size()) Name[NameLength] = c;
        ++NameLength;
      }
      return;
    case html::Part::AttributeName:
      for (char c : Text) {
        if (AttrLength < Attr.size()) Attr[AttrLength] = c;
        ++AttrLength;
      }
      return;
    case html::Part::AttributeValue: {
      if (Into == None) {
        const std::string_view A(Attr.data(), std::min(AttrLength, Attr.size()));
        Into = AttrLength <= Attr.size() ? SlotOf(A) : Other;
        if (Into == Other && A == "hidden") HiddenAttr = true;
        if (Into == Class && !ClassWords.empty()) ClassWords.push_back(' ');
        InClass = A == "class";
        if (Into == Href) HasHref = true;
      }
      switch (Into) {
        case Class:
          Append(ClassWords, Text, 2 * ValueLimit);
          if (InClass)
            for (char c : Text)
              if (c < '0' || c > '9') ClassHash = (ClassHash ^ static_cast<unsigned char>(c)) * 16777619u;
          break;
        case Role: Append(RoleValue, Text, 64); break;
        case Style: Append(StyleValue, Text, ValueLimit); break;
        case Rel: Append(RelValue, Text, 64); break;
        case Itemprop: Append(ItempropValue, Text, 64); break;
        case MetaName: Append(MetaKey, Text, 64); break;
        case Content: Append(ContentValue, Text, FactLimit); break;
        case Datetime: Append(DatetimeValue, Text, 64); break;
        case Type: Append(TypeValue, Text, 64); break;
        case AriaHidden: Append(AriaValue, Text, 8); break;
        case Alt:
          Append(AltStart, Text, 8);
          if (Hidden == 0 && !InChrome()) Again.Picture = true, Again.Feed(Text);
          break;
        case ItemType: Append(ItemTypeValue, Text, 64); break;
        default: break;
      }
      return;
    }
    default:
      return;
  }
}

void Scorer::EndTag(bool SelfClosing) {
  if (Into == None && AttrLength == 6 && std::string_view(Attr.data(), 6) == "hidden") HiddenAttr = true;
  if (Kind == html::TagKind::Start) StartElement(SelfClosing);
  else EndElement();
}

// A block of Words words, Links of them in links.
BlockKind KindOf(int64_t Words, int64_t Links, bool Heading, int64_t Commas) {
  if (Words > 0 && Links * 2 > Words) return Linked;
  if (!Heading && (Words >= 15 || (Words >= 8 && Commas > 0))) return Good;
  return Short;
}

void Scorer::FinishBlock() {
  if (!Cut.Touched) return;
  // The element the block's text is in, and the one its score goes to.
  std::size_t Owner = Depth;
  while (Owner > 0 && !(BitsOf(Stack[Owner].Tag) & Boundary)) --Owner;
  uint8_t Bits = 0;
  int64_t W = Words, L = LinkWords;
  if (W == 0 && !Image && TrailWords > 0 && BoilerWords <= TrailWords) {
    Bits = static_cast<uint8_t>(KindOf(TrailWords, TrailLinks, false, 0) | Boiler | Trail);
    if ((Bits & KindBits) == Good) Stack[Owner].TrailWords += TrailWords;
  } else if (W == 0 && !Image) {
    Bits = BoilerWords > 0 || InChrome() ? uint8_t{Boiler} : uint8_t{Empty};
  } else {
    Bits = KindOf(W, L, (BitsOf(Stack[Owner].Tag) & TagBits::Heading) != 0, Commas);
    if (BoilerWords > W) Bits |= Boiler;
  }
  // A paragraph seen before is left out, and counts only for there being
  // an article at all (a short page that says it twice).
  if ((Bits & (Boiler | KindBits)) == Good && Repeated(TextDigest)) {
    Bits |= Boiler;
    Stack[Owner].CopyWords += W;
  }
  Map.Set(Cut.Ordinal, Bits);
  Again.End(Cut.Ordinal, Bits, Image);
  if ((Bits & Boiler) == 0 && (Image || Stack[Owner].Tag == TagFigcaption) && Figures.size() < FigureLimit &&
      Cut.Ordinal <= UINT32_MAX)
    Figures.push_back(static_cast<uint32_t>(Cut.Ordinal));
  PageWords += W + BoilerWords;
  // Readability's paragraph score: one, one per comma, one per 100 letters
  // up to three, for a paragraph of 25 letters or more.
  float S = 0;
  int64_t Letters = Chars + Wide * 2;
  if ((Bits & Boiler) == 0 && (Bits & KindBits) != Linked && Letters >= 25)
    S = 1.0f + static_cast<float>(Commas) + std::min(3.0f, static_cast<float>(Letters / 100));
  if (Weaks > 0) S *= 0.2f;  // comments: content only where nothing else is
  if ((BitsOf(Stack[Owner].Tag) & TagBits::Heading) && Stack[Owner].Tag != TagH1 && W > 0 && (Bits & Boiler) == 0)
    for (std::size_t Up = Depth; Up > 0 && Stack[Up].Heading == 0; --Up) Stack[Up].Heading = Cut.Ordinal + 1;
  Stack[Owner].Words += W;
  Stack[Owner].LinkWords += L;
  Stack[Owner].BoilerWords += BoilerWords;
  if (Weaks > 0) Stack[Owner].WeakWords += W;
  if ((Bits & (Boiler | KindBits)) == Good) Stack[Owner].GoodWords += W;
  std::size_t At = Owner;
  if (At > 0 && (BitsOf(Stack[At].Tag) & Para)) --At;
  for (int Level = 0; At > 0 && Level < 5 && S > 0; ++Level, --At)
    Stack[At].Score += Level == 0 ? S : Level == 1 ? S / 2 : S / static_cast<float>(Level * 3);
  Words = LinkWords = BoilerWords = Commas = Chars = Wide = TrailWords = TrailLinks = 0;
  TextDigest = 0;
  Image = false;
  InWord = false;
}

void Scorer::Note(const Candidate& C) {
  KeepBest(Best, BestCount, C, [](const Candidate& a) { return a.Score; });
}

void Scorer::NoteLarge(const Candidate& C) {
  KeepBest(Large, LargeCount, C, [](const Candidate& a) { return a.Words; });
}

void Scorer::StartElement(bool SelfClosing) {
  const uint8_t Tag = NameLength <= NameLimit ? TagOf(std::string_view(Name.data(), NameLength)) : 0;
  const uint32_t Bits = BitsOf(Tag);
  if (Bits & Boundary) {
    FinishBlock();
    Cut.Boundary();
    // A block-level element ends an open paragraph, as a browser does.
    if (Depth > 0 && Depth <= StackLimit && Excess == 0 && Stack[Depth].Tag == TagP) Pop();
  }
  // A byline's first line is the name: what follows in another block, a
  // time or after a line break is its date, its links, its shares.
  if (InByline && (Bits & (Boundary | TimeTag) || Tag == TagBr) && Byline.find_first_not_of(" \t\n\r\f") != std::string::npos)
    InByline = false, BylineDone = true;
  if (Bits & Meta) {
    std::string Key = MetaKey;
    if (Key.empty()) Key = ItempropValue;
    for (char& c : Key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    auto Set = [&](std::string& Into) {
      if (Into.empty()) Into = ContentValue;
    };
    if (Key == "og:type" && ContentValue.starts_with("product") && ContentValue != "product.group") ProductPage = true;
    if (Key == "og:title" || Key == "twitter:title") Set(OgTitle);
    else if (Key == "og:site_name" || Key == "application-name") Set(SiteName);
    else if (Key == "description") Set(MetaDescription);
    else if (Key == "og:description" || Key == "twitter:description") Set(OgDescription);
    else if ((Key == "author" || Key == "article:author" || Key == "dc.creator" || Key == "parsely-author" ||
              Key == "sailthru.author" || Key == "byl") &&
             ContentValue.find("://") == std::string::npos)
      Set(MetaAuthor);
    else if (Key == "article:published_time" || Key == "datepublished" || Key == "date" || Key == "dc.date" ||
             Key == "dc.date.issued" || Key == "pubdate" || Key == "publishdate" || Key == "parsely-pub-date" ||
             Key == "og:published_time" || Key == "publication_date" || Key == "sailthru.date")
      Set(MetaDate);
    return;
  }
  if (ItemTypeValue.ends_with("schema.org/Product")) ProductPage = true;
  if (IsThreadType(ItemTypeValue)) ThreadType = true;
  if ((Bits & TimeTag) && !DatetimeValue.empty() && TimeDate.empty() && !InChrome()) TimeDate = DatetimeValue;
  if (Lowered(ItempropValue, "datepublished") && ItemDate.empty())
    ItemDate = !DatetimeValue.empty() ? DatetimeValue : ContentValue;
  if (Bits & Picture) {
    Cut.Touched = true;
    // A picture in chrome (a share button's) is chrome's, as its words would be.
    if (Hidden == 0 && Trailing == 0 && !AltStart.empty() && !AddressLike(AltStart)) {
      if (InChrome()) ++BoilerWords;
      else Image = true;
    }
    return;
  }
  if ((Bits & Void) || (SelfClosing && Tag == 0)) return;

  // The ends a browser implies: an item ends the item before it in its
  // list, a cell the cell before it in its row, a row the row before it.
  if (Excess == 0) {
    auto Above = [&](std::initializer_list<uint8_t> Ends, std::initializer_list<uint8_t> Scopes) {
      std::size_t End = 0, Scope = 0;
      for (uint8_t t : Ends) End = std::max<std::size_t>(End, LastOf[t]);
      for (uint8_t t : Scopes) Scope = std::max<std::size_t>(Scope, LastOf[t]);
      if (End > Scope) PopTo(End);
    };
    if (Tag == TagLi) Above({TagLi}, {TagUl, TagOl});
    else if (Tag == TagTd || Tag == TagTh) Above({TagTd, TagTh}, {TagTr, TagTable});
    else if (Tag == TagTr) Above({TagTr}, {TagTable});
    else if (Tag == TagDd || Tag == TagDt) Above({TagDd, TagDt}, {TagDl});
  }
  // Push it.
  if (Depth >= StackLimit || Excess > 0) {
    ++Excess;
    return;
  }
  // Built in place: an entry is large, and a copy of it costs every tag.
  Element& E = Stack[Depth + 1];
  E = Element{};
  E.Tag = Tag;
  E.First = Cut.Ordinal;
  E.Id = NextId++;
  E.ParentId = Stack[Depth].Id;
  E.Weight = Tags[Tag].Weight;
  bool Chrome = (Bits & TagBits::Chrome) != 0 || ((Bits & Head) && Positives == 0) || ChromeRole(RoleValue);
  bool Positive = (Bits & Top) != 0 || Lowered(RoleValue, "main") || Lowered(RoleValue, "article") ||
                  Lowered(ItempropValue, "articlebody") || Lowered(ItempropValue, "text");
  E.Main = Tag == TagMain || Lowered(RoleValue, "main");
  bool Rescue = Positive;  // says it is content inside chrome
  // The main element hidden from readers is a script's state while a dialog
  // is open over it (a marketplace's item page), not a part left out.
  bool Hide = (Bits & TagBits::Hide) != 0 || HiddenAttr || (Lowered(AriaValue, "true") && !E.Main) ||
              Contains(StyleValue, "display:none") || Contains(StyleValue, "display: none") ||
              Contains(StyleValue, "visibility:hidden");
  // A tab's panel is hidden until its tab is chosen: its text is the page's
  // as much as the open one's (the same code in other languages).
  if (Lowered(RoleValue, "tabpanel") && (Bits & TagBits::Hide) == 0) Hide = false;
  // So is an accordion's closed panel (answers, a product's details: a click opens it).
  if (Hide && (Bits & TagBits::Hide) == 0 && !ClassWords.empty() &&
      (Contains(ClassWords, "accordion") || Contains(ClassWords, "faq") || Contains(ClassWords, "collapse") ||
       Contains(ClassWords, "answer") || Contains(ClassWords, "expand") || Contains(ClassWords, "toggle")))
    Hide = false;
  if (!ClassWords.empty() && !(Bits & Body)) {
    // Pages repeat their class names: the last one's verdict is kept.
    if (ClassWords != LastClass) LastClass = ClassWords, LastVerdict = JudgeWords(ClassWords);
    const ClassVerdict V = LastVerdict;
    // A paragraph that is a "teaser" is an item's summary; a rail of teasers is their container.
    if (V.Chrome && !Positive && !(V.Teaser && Tag == TagP)) Chrome = true;
    // A notice of cookies or consent is not content, whatever words of the
    // page's layout it carries ("page-notice gdpr-banner"), nor is anything in it.
    if (V.Notice) Chrome = true, E.Notice = true;
    // A page builder's blocks are "widgets" too: in the main content, one is.
    if (V.Widget && !Positive && Positives == 0) Chrome = true;
    if (V.Positive) Positive = true;
    if (V.Rescues) Rescue = true;
    if (V.Weak && !(Bits & Top)) {
      E.Weak = true, ++Weaks;
      // Comments under a post, after its text: not the content, and no
      // cost to the container of the posts either; a thread's decision
      // takes them back.
      bool AfterText = false;
      for (std::size_t Up = Depth; Up > 0 && Up + 3 > Depth && !AfterText; --Up) AfterText = Stack[Up].GoodWords >= 15;
      if (Weaks == 1 && AfterText && Contains(ClassWords, "comment")) E.Flags |= IsTrailing, ++Trailing;
    }
    E.Weight += static_cast<float>(V.Weight);
    if (!ClassWords.empty() && (Contains(ClassWords, "sr-only") || Contains(ClassWords, "screen-reader") ||
                                Contains(ClassWords, "visually-hidden")))
      Hide = true;
  }
  // The nearest element that says either decides: content inside a wrapper
  // whose class reads like chrome ("ad-off-canvas-pusher") is content.
  if (Chrome) E.Flags |= IsChrome;
  // Chrome by its tag or role, or a sealed notice's class word, is not
  // undone by a class word inside ("ot-pc-content" in a consent dialog,
  // "bbWrapper" in an aside), only by an element that says it is the content.
  const bool Sealed = !ClassWords.empty() && LastVerdict.Sealed;
  const bool Says = (Bits & Top) != 0 || Lowered(RoleValue, "main") || Lowered(ItempropValue, "articlebody");
  E.Sticky = (Stack[Depth].Sticky && !Says) ||
             (Chrome && (((Bits & TagBits::Chrome) && (Bits & Boundary)) || ChromeRole(RoleValue) || Sealed));
  E.Notice = E.Notice || Stack[Depth].Notice;
  E.Chrome = Chrome || (!Rescue && Stack[Depth].Chrome) || E.Notice || E.Sticky;
  if (Hide) E.Flags |= IsHidden, ++Hidden;
  if (Positive) E.Flags |= IsPositive, ++Positives;
  // A custom element with an address ("<dropdown-item href>") is a link.
  if ((Bits & Anchor) || (Tag == 0 && HasHref)) E.Flags |= IsLink, ++Links;
  if (Tag == 0) E.Unknown = NameHash();
  E.Sig = (ClassHash ^ Tag) * 16777619u ^ E.Unknown;
  E.Below = static_cast<uint16_t>(LastOf[Tag]);
  ++Depth;
  LastOf[Tag] = static_cast<uint16_t>(Depth);

  if ((Bits & TitleTag) && !TitleDone && Depth > 0) InTitle = true;
  if ((Bits & Script) && Contains(TypeValue, "ld+json")) InJson = true, JsonDepth = Depth;
  if ((Bits & TagBits::Heading) && Tag == TagH1 && !InH1 && !InChrome() && Hidden == 0 && Trailing == 0) {
    if (!H1Done) InH1 = true, H1Depth = Depth, H1Block = Cut.Ordinal;
    else if (LaterH1Count < LaterH1Limit) InH1 = true, H1Depth = Depth, LaterH1Block[LaterH1Count] = Cut.Ordinal;
  }
  if (!BylineDone && !InByline && Hidden == 0 && Trailing == 0 &&
      (Contains(RelValue, "author") || Lowered(ItempropValue, "author") ||
       (!ClassWords.empty() && (Contains(ClassWords, "byline") || Contains(ClassWords, "author-name")))))
    InByline = true, BylineDepth = Depth;
}

void Scorer::Pop() {
  Element& E = Stack[Depth];
  if (E.Flags & IsHidden) --Hidden;
  if (E.Flags & IsTrailing) --Trailing;
  if (E.Flags & IsPositive) --Positives;
  if (E.Flags & IsLink) --Links;
  if (E.Weak) --Weaks;
  if (InTitle && (BitsOf(E.Tag) & TitleTag)) InTitle = false, TitleDone = true;
  if (InJson && Depth == JsonDepth) InJson = false, Json.Feed(",");
  if (InH1 && Depth == H1Depth) {
    InH1 = false;
    if (!H1Done) H1Done = !H1Text.empty();
    else if (!LaterH1[LaterH1Count].empty()) ++LaterH1Count;
  }
  if (InByline && Depth == BylineDepth) InByline = false, BylineDone = !Byline.empty();
  if (BitsOf(E.Tag) & Container) {
    float Density = E.Words > 0 ? static_cast<float>(E.LinkWords) / static_cast<float>(E.Words) : 0;
    Candidate C;
    C.Score = (E.Score + E.Weight) * (1 - Density);
    C.First = E.First;
    C.Heading = E.Heading;
    C.Last = Cut.Touched ? Cut.Ordinal : (Cut.Ordinal > 0 ? Cut.Ordinal - 1 : 0);
    C.Id = E.Id;
    C.ParentId = E.ParentId;
    C.Words = E.Words;
    C.GoodWords = E.GoodWords;
    C.LinkWords = E.LinkWords;
    C.BoilerWords = E.BoilerWords;
    C.WeakWords = E.WeakWords;
    C.TrailWords = E.TrailWords;
    C.CopyWords = E.CopyWords;
    C.Main = E.Main;
    if (C.Last >= C.First && C.Score > 0) Note(C);
    if (C.Last >= C.First && E.Words > 0) NoteLarge(C);
  }
  NoteRun(E);
  LastOf[E.Tag] = E.Below;
  Element& Parent = Stack[Depth - 1];
  NoteItem(Parent, E, Cut.Touched ? Cut.Ordinal : (Cut.Ordinal > 0 ? Cut.Ordinal - 1 : 0));
  Parent.Words += E.Words;
  Parent.LinkWords += E.LinkWords;
  Parent.GoodWords += E.GoodWords;
  Parent.BoilerWords += E.BoilerWords;
  Parent.WeakWords += E.WeakWords;
  Parent.TrailWords += E.TrailWords;
  Parent.CopyWords += E.CopyWords;
  --Depth;
}

void Scorer::EndElement() {
  const uint8_t Tag = NameLength <= NameLimit ? TagOf(std::string_view(Name.data(), NameLength)) : 0;
  const uint32_t Bits = BitsOf(Tag);
  if (Bits & Boundary) {
    FinishBlock();
    Cut.Boundary();
  }
  if (Bits & Void) return;
  if (Excess > 0) {
    --Excess;
    return;
  }
  // The nearest open element of its name, and everything above it, ends;
  // an end tag of an unknown element that is not open is ignored (a stray
  // "</span>" would otherwise end every unknown element down to "html").
  std::size_t At = LastOf[Tag];
  if (Tag == 0) {
    const uint32_t Hash = NameHash();
    for (int Step = 0; At != 0 && Stack[At].Unknown != Hash; ++Step) At = Step < UnknownReach ? Stack[At].Below : 0;
  }
  if (At == 0) return;
  while (Depth >= At) Pop();
}

uint32_t Scorer::NameHash() const {
  uint32_t H = 2166136261u ^ static_cast<uint32_t>(NameLength);
  for (std::size_t i = 0; i < std::min(NameLength, Name.size()); ++i) H = (H ^ static_cast<unsigned char>(Name[i])) * 16777619u;
  return H;
}

// Ends the element at At and everything above it.
void Scorer::PopTo(std::size_t At) {
  while (At > 0 && Depth >= At) Pop();
}

void Scorer::EndOfFile() {
  FinishBlock();
  Cut.Boundary();
  while (Excess > 0) --Excess;
  while (Depth > 0) Pop();
}

// ---------------------------------------------------------------------------
// The decision.

namespace {

// A fact's text collapsed, a UTF-8 sequence cut at its limit dropped.
std::string Fact(std::string_view S) {
  std::string Out = Collapsed(S);
  std::size_t End = Out.size();
  std::size_t Lead = End;
  while (Lead > 0 && (static_cast<unsigned char>(Out[Lead - 1]) & 0xC0) == 0x80) --Lead;
  if (Lead > 0) {
    unsigned char c = static_cast<unsigned char>(Out[Lead - 1]);
    std::size_t Need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (End - (Lead - 1) < Need) Out.resize(Lead - 1);
  }
  return Out;
}

// The page's title without the site's name ("Headline | Site").
std::string Headline(const std::string& Title) {
  for (std::string_view Sep : {" | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " :: ", " \xC2\xB7 ", " \xC2\xBB "}) {
    std::size_t At = Title.rfind(Sep);
    if (At != std::string::npos && At > 0) {
      std::string Head = Title.substr(0, At);
      if (std::count(Head.begin(), Head.end(), ' ') >= 2) return Head;
    }
  }
  return Title;
}

}  // namespace

// An article of this many words of its own is one, whatever else the page
// holds (a short news story beside many headlines of others).
constexpr int64_t ListingText = 120;
// What links, chrome and comments cost against text of its own: once where
// the container is chosen, twice where it would grow to the element around
// it (the teasers of other articles beside this one are mostly text).
constexpr int64_t CostWeight = 2;
constexpr int64_t WorthWeight = 2;

void Scorer::Decide(Decision& D) {
  D.PageWords = PageWords;
  // The frame.
  D.Frame.Author = AuthorOf(Fact(MetaAuthor), Fact(Json.Author), Fact(Byline));
  for (const std::string* A : {&MetaDate, &ItemDate, &Json.Date, &TimeDate}) {
    std::string S = Fact(*A);
    if (!S.empty() && !Placeholder(S)) {
      D.Frame.Date = S;
      break;
    }
  }
  for (const std::string* A : {&MetaDescription, &OgDescription, &Json.Description}) {
    std::string S = Fact(*A);
    if (!S.empty()) {
      D.Frame.Description = S;
      break;
    }
  }

  // The best container, and the ones that join it.
  D.Blocks = std::move(Map);
  Choose(D);
  // The headline: the content's h1, or one the page's title names, else the
  // title the page gives for sharing, else its title without the site's name.
  std::string Title = Fact(TitleText), H1 = Fact(H1Text), Og = Fact(OgTitle);
  std::string Ld = Fact(Json.Headline);
  auto InContent = [&](uint64_t Block) {
    for (const Range& R : D.Ranges)
      if (Block >= R.First && Block <= R.Last) return true;
    return false;
  };
  bool H1InContent = InContent(H1Block);
  // A later one only where the page's title names it: an h1 is also used
  // for a section's heading ("Reviews"). It also wins over a first one in
  // the content when it is the title's headline and the first is not (the
  // site's name in an h1 above the article).
  const std::string TitleHeadline = Headline(Title);
  for (std::size_t i = 0; i < LaterH1Count; ++i) {
    const std::string Later = Fact(LaterH1[i]);
    if (H1InContent && (Later != TitleHeadline || H1 == TitleHeadline)) continue;
    if (InContent(LaterH1Block[i]) && std::count(Later.begin(), Later.end(), ' ') >= 2 &&
        (Title.find(Later) != std::string::npos || Og.find(Later) != std::string::npos)) {
      H1 = Later, H1Block = LaterH1Block[i], H1InContent = true;
      break;
    }
  }
  if (!H1.empty() && H1.size() < 300 &&
      (H1InContent || Title.find(H1) != std::string::npos || Og.find(H1) != std::string::npos))
    D.Frame.Title = H1;
  else if (!Og.empty()) D.Frame.Title = Og;
  else if (!Ld.empty()) D.Frame.Title = Ld;
  else if (!Title.empty()) D.Frame.Title = Headline(Title);
  else D.Frame.Title = H1;
  D.Frame.Title = WithoutSite(D.Frame.Title, Fact(SiteName));
  Json.Body.End();
  if (UseBody(D, Json.Body)) {
    D.Found = D.FromBody = true;
    D.Ranges.clear();
    D.ArticleWords = Json.Body.Words;
    D.PageWords += Json.Body.Words;
    swap(D.Body, Json.Body.Text);
  }
  // The headline is the frame's title line: the content does not repeat it.
  if (H1InContent && !H1.empty() && D.Frame.Title == H1 && D.Blocks.Coarseness() == 0 && H1Block < D.Blocks.Entries())
    D.Blocks.Put(H1Block, static_cast<uint8_t>(D.Blocks.At(H1Block) & ~article::Keep));
}

void Scorer::Choose(Decision& D) {

  if (BestCount == 0 && LargeCount == 0) return;
  auto ById = [&](uint64_t Id) -> const Candidate* {
    for (std::size_t i = 0; i < BestCount; ++i)
      if (Best[i].Id == Id) return &Best[i];
    return nullptr;
  };
  const Candidate* Top = BestCount == 0 ? &Large[0]
                         : &*std::max_element(Best.begin(), Best.begin() + static_cast<std::ptrdiff_t>(BestCount),
                                              [](const Candidate& a, const Candidate& b) { return a.Score < b.Score; });
  auto LargeById = [&](uint64_t Id) -> const Candidate* {
    for (std::size_t i = 0; i < LargeCount; ++i)
      if (Large[i].Id == Id) return &Large[i];
    return ById(Id);
  };
  // Up to the element around it while what that adds is mostly text of its
  // own: the content's sections, not its comments, links or chrome.
  // The container whose own text outweighs most what it holds besides
  // (links, chrome, comments): the largest coherent stretch of content.
  auto Worth = [](const Candidate& C, bool Thread) {
    int64_t Weak = Thread ? 0 : C.WeakWords;
    return (C.GoodWords - Weak) - WorthWeight * (C.LinkWords + C.BoilerWords + Weak);
  };
  bool Thread = false;
  if (LargeCount > 0) {
    const Candidate* Plain = &Large[0];
    const Candidate* Comments = &Large[0];
    for (std::size_t i = 0; i < LargeCount; ++i) {
      if (Worth(Large[i], false) > Worth(*Plain, false)) Plain = &Large[i];
      if (Worth(Large[i], true) > Worth(*Comments, true)) Comments = &Large[i];
    }
    Thread = Worth(*Plain, false) < 50 && Worth(*Comments, true) > 4 * std::max<int64_t>(Worth(*Plain, false), 1);
    Top = Thread ? Comments : Plain;
  }
  // The ancestor that adds most text of its own for what it costs, looked
  // for past a wrapper that adds only a few links (a post's tools, a
  // price); wrappers around the same text are one, the best scored.
  {
    auto Other = [](const Candidate& C) { return std::max<int64_t>(0, C.Words - C.GoodWords - C.LinkWords); };
    const bool Sections = OfSections();
    const Candidate* From = Top;
    const Candidate* Last = Top;
    int64_t BestNet = 0;
    for (const Candidate* Up = LargeById(From->ParentId); Up != nullptr; Last = Up, Up = LargeById(Up->ParentId)) {
      const int64_t UpWeak = Thread ? 0 : Up->WeakWords, FromWeak = Thread ? 0 : From->WeakWords;
      const int64_t Gain = (Up->GoodWords - UpWeak) - (From->GoodWords - FromWeak) + (Other(*Up) - Other(*From)) / 2;
      // What joins a page of sections holds their headings and short lines;
      // a box of paragraphs alone beside the content does not.
      const bool Free = Sections && (Other(*Up) - Other(*From)) * 4 >=
                                       (Up->GoodWords - UpWeak) - (From->GoodWords - FromWeak);
      const int64_t UpBoiler = Free ? 0 : Up->BoilerWords, FromBoiler = Free ? 0 : From->BoilerWords;
      const int64_t Cost = (Up->LinkWords + UpBoiler + UpWeak) - (From->LinkWords + FromBoiler + FromWeak);
      const int64_t Net = Gain - CostWeight * Cost;
      const bool Same = Up->Words == Last->Words && Up->LinkWords == Last->LinkWords && Up->BoilerWords == Last->BoilerWords;
      if (Net > BestNet || (Same && Last == Top && Up->Score >= Top->Score)) BestNet = std::max(Net, BestNet), Top = Up;
    }
  }
  // A page of short items (a listing, a collection, a product's facts) has
  // little text of its own: its content is the container whose words
  // outweigh most the chrome it holds, every block in it but chrome.
  auto ItemWorth = [](const Candidate& C) { return C.Words - 2 * C.BoilerWords - C.WeakWords; };
  const Candidate* Items = nullptr;
  for (std::size_t i = 0; i < LargeCount; ++i)
    if (Items == nullptr || ItemWorth(Large[i]) > ItemWorth(*Items)) Items = &Large[i];
  const bool Declared = IsThread();
  if (Declared) Top = Posts(*Top);
  bool Listing = Items != nullptr && !Thread && !Declared && Top->GoodWords < ListingText &&
                 Top->GoodWords * 3 < ItemWorth(*Items);
  if (Listing) Top = MainOfItems(ProductMain(Items));
  if (const Candidate* Both = Listing || Thread || Declared ? nullptr : WithItems(Top)) Top = Both, Listing = true;
  Range Hull{Top->First, Top->Last};
  D.WithoutAlt = Listing || IsProduct();
  // A page of items keeps the links of its items, not those around them.
  const ItemRun* Run = Listing ? ChooseRun() : nullptr;
  uint64_t Heading = Top->Heading ? Top->Heading : UINT64_MAX;
  float Threshold = std::max(10.0f, Top->Score * 0.2f);
  for (std::size_t i = 0; i < BestCount && !Listing; ++i) {
    const Candidate& C = Best[i];
    if (&C == Top || C.ParentId != Top->ParentId || C.Score < Threshold) continue;
    if (!Thread && C.WeakWords * 2 > C.Words) continue;  // the comments beside it
    if (C.Heading) Heading = std::min(Heading, C.Heading);
    Hull.First = std::min(Hull.First, C.First);
    Hull.Last = std::max(Hull.Last, C.Last);
  }
  D.Ranges.push_back(Hull);
  KeepProductName(D, Hull);

  // Blocks in the range: text is kept, links and chrome left out; a short
  // block stays beside content (a heading before its paragraphs, a caption).
  BlockMap& M = D.Blocks;
  const int Shift = M.Coarseness();
  uint64_t From = Hull.First >> Shift, To = std::min<uint64_t>(Hull.Last >> Shift, M.Entries() ? M.Entries() - 1 : 0);
  if (M.Entries() == 0) return;
  // The comments under the posts: a thread's replies, or boilerplate.
  const bool Replies = Declared && AreReplies(*Top);
  for (uint64_t i = From; i <= To; ++i) {
    uint8_t b = M.At(i);
    if ((b & (Boiler | Trail)) == (Boiler | Trail)) M.Put(i, static_cast<uint8_t>(Replies ? b & KindBits : b & ~Trail));
    else if (b & Trail) M.Put(i, static_cast<uint8_t>(b & ~Trail));
  }
  int64_t GoodCount = 0, ShortCount = 0;
  for (uint64_t i = From; i <= To; ++i) {
    uint8_t b = M.At(i);
    if (b & Boiler) continue;
    if ((b & KindBits) == Good) ++GoodCount;
    if ((b & KindBits) == Short) ++ShortCount;
  }
  const bool Lenient = ShortCount > 2 * GoodCount;  // a table of facts, a thread of short posts
  uint8_t Next = 0;  // the kind of the next block that is not empty or short
  for (uint64_t i = To + 1; i-- > From;) {
    uint8_t b = M.At(i);
    uint8_t K = (b & Boiler) ? Linked : (b & KindBits);
    const bool InRun = Run == nullptr || InItems(i << Shift);
    bool Keep = K == Good || (K == Short && (Lenient || Next == Good || Next == 0)) ||
                (Listing && (b & Boiler) == 0 && K != Empty && (K != Linked || InRun));
    if (K == Good || K == Linked) Next = K;
    M.Put(i, static_cast<uint8_t>(b | (Keep ? article::Keep : 0)));
  }
  Again.Apply(M);
  if (!Lenient && !Listing)
    TrimLead(M, From, To, Heading == UINT64_MAX ? To : ((Heading - 1) >> Shift), Figures), TrimTail(M, From, To, Figures);
  int64_t Kept = 0;
  (void)Kept;
  D.ArticleWords = Top->Words;
  D.Found = Top->GoodWords + Top->CopyWords + (Declared ? Top->TrailWords : 0) >= 25 ||
            ((Lenient || Listing) && Top->Words >= 25);
}

}  // namespace htm2txt::article
