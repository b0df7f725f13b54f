// The first pass: the scoring sink. It keeps a stack of the open elements
// (bounded), the counts of the block being read, a bounded table of the
// best-scoring containers and the frame's facts, and decides at the end.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/article/article.h"
#include "convert/html/tokenizer.h"
#include "convert/source/held_value.h"

namespace htm2txt::article {

// Elements open at once that are looked at; past this, a page of 10^6
// nested elements is only counted, so each tag costs the same.
inline constexpr std::size_t StackLimit = 512;

// Open unknown elements looked through for the one an unknown end tag
// names, so that a page of stray end tags costs each the same.
inline constexpr int UnknownReach = 16;

// Containers kept for the decision, the best by score. A page of 10^6
// candidate containers costs the same table.
inline constexpr std::size_t CandidateLimit = 64;
inline constexpr std::size_t LargeLimit = 256;

// Paragraphs remembered to find repeats: a table of 32 KB, half filled at
// most; a page of more paragraphs is looked at for repeats of its first.
inline constexpr std::size_t SeenLimit = 4096;
// Runs of repeated items (the children of one element alike in tag and
// class: a listing's results, a collection's products) kept for the
// decision, the largest by words.
inline constexpr std::size_t RunLimit = 32;
// Fewer items than this are not a listing.
inline constexpr int32_t RunItems = 4;
// A run of this many items beside a text is a collection's.
inline constexpr int32_t ManyItems = 8;
// Words an item of a collection has at most: a name, a price, a line (a
// run of longer ones is of teasers, or of posts).
inline constexpr int64_t ItemWords = 40;

// Bytes of a class, id or role value that are looked at.
inline constexpr std::size_t ValueLimit = 256;

// The schema.org types of a page of posts.
bool IsThreadType(std::string_view Type);

// Whether S holds Want (lower case) in any letter case.
bool Contains(std::string_view S, std::string_view Want);

// The text of the first JSON-LD articleBody, decoded, for a page whose
// visible text holds little of it (a page its scripts fill): held in bounded
// memory, the rest in a temporary file (fallback.cpp).
struct LdBody {
  void Add(char c);
  void Code(uint32_t Unit);  // a \\u escape's UTF-16 unit
  void End();                // the string has ended
  HeldValue Text;
  int64_t Words = 0;
  bool Failed = false;
  bool OfProduct = false;  // a product's description: only where the page shows no content at all

 private:
  void Flush();
  std::string Pending;  // bytes on their way to Text
  uint32_t High = 0;    // a high surrogate waiting for its pair
  bool Done = false, Space = true;
};

// Whether the articleBody stands for the article the decision found (or did
// not); and its text written as paragraphs (false: it could not be read back).
bool UseBody(const Decision& D, const LdBody& Body);
}  // namespace htm2txt::article
namespace htm2txt::layout {
class Writer;
}
namespace htm2txt::article {
bool WriteBody(layout::Writer& Out, HeldValue& Body);

// The JSON-LD reader: keys of a script of type application/ld+json, one
// string at a time, whatever its size.
struct JsonFacts {
  void Feed(std::string_view S);
  std::string Headline, Author, Date, Description;
  int64_t BodyBytes = 0;  // of articleBody
  bool Thread = false;    // an "@type" of a thread: a forum's posts, questions and answers
  bool Product = false;   // an "@type" of "Product"
  LdBody Body;

 private:
  void EndString();
  void Value(std::string_view Key, const std::string& S);
  enum { Outside, InString, Escape, Unicode } Now = Outside;
  std::string String;       // the string being read, up to FactLimit bytes
  int64_t StringBytes = 0;  // its whole length
  uint32_t Code = 0;
  int CodeDigits = 0;
  std::string Key;          // the key whose value comes next
  bool StringDone = false;  // a string ended; ':' next makes it a key
  int Depth = 0;
  int AuthorDepth = -1;     // inside "author": {...}
  bool InBody = false;      // the string is articleBody's
};

// Keeps the Table.size() entries greatest by Key in a min-heap.
template <class T, std::size_t N, class KeyOf>
void KeepBest(std::array<T, N>& Table, std::size_t& Count, const T& C, KeyOf Key) {
  auto Less = [&](const T& a, const T& b) { return Key(a) > Key(b); };
  if (Count < N) {
    Table[Count++] = C;
    std::push_heap(Table.begin(), Table.begin() + static_cast<std::ptrdiff_t>(Count), Less);
    return;
  }
  if (Key(Table[0]) >= Key(C)) return;
  std::pop_heap(Table.begin(), Table.end(), Less);
  Table.back() = C;
  std::push_heap(Table.begin(), Table.end(), Less);
}

// Siblings alike in tag and class, one after the other, and what they hold.
struct ItemRun {
  uint32_t Sig = 0;
  int32_t Count = 0;
  uint64_t First = 0, Last = 0;
  int64_t Words = 0, LinkWords = 0, BoilerWords = 0;
};

// Blocks whose text repeats a block before them that holds an image's alt:
// a caption under the same words as its image's alt, a picture shown again
// for another screen. A block's first RepeatBytes bytes stand for it (a
// caption that adds its credit to a long alt repeats it), in a lossy table
// of fixed size; a repeat is left out where what it repeats is
// written (edges.cpp).
inline constexpr std::size_t RepeatBytes = 64;
inline constexpr std::size_t RepeatSlots = std::size_t{1} << 16;
inline constexpr std::size_t RepeatLimit = 4096;  // repeats remembered
inline constexpr std::size_t FigureLimit = 4096;

struct Repeats {
  void Feed(std::string_view Text);
  bool Picture = false;  // the block has an image's alt
  // The block Ordinal of kind Bits has ended; Image: it holds an image's alt.
  void End(uint64_t Ordinal, uint8_t Bits, bool Image);
  // Leaves out the repeats of blocks that are kept.
  void Apply(BlockMap& M) const;

 private:
  uint64_t Hash = 0xcbf29ce484222325ull;
  std::size_t Bytes = 0;
  int Words = 0;
  bool Space = true;
  struct Slot {
    uint32_t Print = 0, Block = 0;
  };
  std::vector<Slot> Table;
  std::size_t Used = 0;
  std::vector<std::pair<uint32_t, uint32_t>> Found;  // (repeat, first)
};

class Scorer final : public html::TokenSink {
 public:
  Scorer();
  void Characters(std::string_view Text) override;
  void BeginTag(html::TagKind Kind) override;
  void BeginAttribute() override;
  void Piece(html::Part Which, std::string_view Text) override;
  void EndTag(bool SelfClosing) override;
  void BeginComment() override {}
  void EndComment() override {}
  void BeginDoctype() override {}
  void EndDoctype(bool) override {}
  void EndOfFile() override;

  // What is content, once the page has ended.
  void Decide(Decision& D);
  void Choose(Decision& D);

  struct Element {
    uint8_t Tag = 0;
    uint8_t Flags = 0;
    float Weight = 0;     // its tag's and its class and id words'
    float Score = 0;      // what the paragraphs inside gave it
    int64_t Words = 0, LinkWords = 0, GoodWords = 0, BoilerWords = 0, WeakWords = 0;
    int64_t TrailWords = 0;  // text of its own in the comments under a post
    int64_t CopyWords = 0;   // text of its own seen before on the page
    bool Weak = false;    // its class or id says comments, tags, a byline
    bool Main = false;    // main, or role=main: the page's own word for its content
    bool Chrome = false;  // its text is not content (itself or the nearest that says)
    bool Sticky = false;  // inside chrome that no class word inside undoes
    bool Notice = false;  // inside a cookie or consent notice
    uint16_t Below = 0;   // the next entry down of the same tag (0: none)
    uint32_t Unknown = 0; // an element of no known tag: its name's hash
    uint32_t Sig = 0;     // its tag and class, to tell its like among its siblings
    ItemRun Run, BestRun; // of its children: the run going on, the largest
    uint64_t First = 0;   // its first block
    uint64_t Heading = 0; // its first heading below the headline, as a block + 1 (0: none)
    uint64_t Id = 0, ParentId = 0;
  };
  // What class and id words say of their element.
  struct Verdict {
    bool Chrome = false, Positive = false, Weak = false;
    bool Teaser = false;  // chrome by "teaser" alone: on a paragraph, an item's summary
    bool Notice = false;  // a cookie or consent notice: chrome whatever else it says
    bool Rescues = false; // content inside chrome (by more than a layout word)
    bool Sealed = false;  // a modal, popup or newsletter too: chrome that no class inside undoes
    bool Widget = false;  // chrome outside the main content only
    int Weight = 0;
  };
  struct Candidate {
    float Score = 0;
    uint64_t First = 0, Last = 0, Heading = 0;
    uint64_t Id = 0, ParentId = 0;
    int64_t Words = 0, GoodWords = 0, LinkWords = 0, BoilerWords = 0, WeakWords = 0;
    int64_t TrailWords = 0, CopyWords = 0;
    bool Main = false;
  };

 private:
  void StartElement(bool SelfClosing);
  void EndElement();
  void Pop();
  void PopTo(std::size_t At);
  void FinishBlock();
  void Note(const Candidate& C);
  void NoteLarge(const Candidate& C);
  // The kinds of page of several parts (threads.cpp).
  bool IsThread() const;
  // The page says it is a product, in og:type, its microdata or its JSON-LD.
  bool IsProduct() const { return ProductPage || Json.Product; }
  const Candidate* Posts(const Candidate& From) const;
  bool AreReplies(const Candidate& Posts) const;
  bool OfSections() const;
  void Capture(std::string& Into, std::string_view Text);
  uint32_t NameHash() const;
  // items.cpp: repeated items.
  void NoteItem(Element& Parent, const Element& Child, uint64_t Last);
  void NoteRun(const Element& E);
  const ItemRun* ChooseRun() const;
  bool InItems(uint64_t Block) const;
  const Candidate* MainOfItems(const Candidate* Items) const;
  const Candidate* ProductMain(const Candidate* Items) const;
  const Candidate* WithItems(const Candidate* Top) const;
  void KeepProductName(Decision& D, const Range& Hull) const;

  Blocks Cut;
  BlockMap Map;
  std::array<Element, StackLimit + 1> Stack{};  // [1..Depth]; [0] the page
  std::size_t Depth = 0;
  std::array<uint16_t, 128> LastOf{};  // per tag: its topmost entry (0: none open)
  int64_t Excess = 0;
  uint64_t NextId = 1;
  std::array<Candidate, CandidateLimit> Best{};
  std::size_t BestCount = 0;
  // The containers with the most text of their own: every ancestor of the
  // content is among them, for the decision to climb from the best one.
  std::array<Candidate, LargeLimit> Large{};
  std::size_t LargeCount = 0;
  int Weaks = 0;
  bool ThreadType = false;  // an itemtype of a thread
  std::array<ItemRun, RunLimit> Runs{};
  std::size_t RunsCount = 0;
  Repeats Again;
  // The blocks of pictures and their captions, in order: the trimming of
  // the content's edges leaves them in (the first FigureLimit of a page).
  std::vector<uint32_t> Figures;

  // What is open, counted.
  int Hidden = 0, Links = 0, Positives = 0;
  int Trailing = 0;  // inside comments under a post: content only of a thread
  bool InChrome() const { return Stack[Depth].Chrome; }

  // The block being read.
  int64_t Words = 0, LinkWords = 0, BoilerWords = 0, Commas = 0, Chars = 0, Wide = 0;
  int64_t TrailWords = 0, TrailLinks = 0;
  uint64_t TextDigest = 0;  // of the block's text, to see it again
  void Digest(std::string_view Text);
  // The digests of the paragraphs read so far: one seen again (a post
  // quoted in a reply, a copy for other screens) is left out.
  std::array<uint64_t, SeenLimit> Seen{};
  std::size_t SeenCount = 0;
  bool Repeated(uint64_t Digest);
  bool InWord = false, Image = false;
  int64_t PageWords = 0;

  // The tag being read.
  html::TagKind Kind = html::TagKind::Start;
  std::array<char, NameLimit + 1> Name{};
  std::size_t NameLength = 0;
  std::array<char, 16> Attr{};
  std::size_t AttrLength = 0;
  enum Slot : uint8_t { None, Class, Id, Role, Style, Rel, Itemprop, MetaName, Content, Datetime, Type, AriaHidden, Href, Alt, ItemType, Other };
  static Slot SlotOf(std::string_view Name);
  Slot Into = None;
  bool InClass = false;  // the class attribute's value, not the id's
  std::string ClassWords, RoleValue, StyleValue, RelValue, ItempropValue, MetaKey, ContentValue, DatetimeValue,
      TypeValue, AriaValue;
  bool HiddenAttr = false, HasHref = false, AltWords = false;
  uint32_t ClassHash = 0;  // of the class value, its digits left out
  std::string ItemTypeValue;
  bool ProductPage = false;  // og:type or microdata says a product
  std::string AltStart;

  std::string LastClass;  // the last class and id words judged, and what they were
  Verdict LastVerdict;

  // The frame's facts.
  std::string SiteName;
  std::string TitleText, H1Text, OgTitle, MetaDescription, OgDescription, MetaAuthor, MetaDate, TimeDate,
      ItemDate, Byline;
  bool InTitle = false, TitleDone = false, H1Done = false, BylineDone = false;
  std::size_t H1Depth = 0, BylineDepth = 0;  // the capturing element's place
  bool InH1 = false, InByline = false;
  uint64_t H1Block = 0;
  // The h1s after the first (a site's name is often the first): the
  // headline is the first in the content.
  static constexpr std::size_t LaterH1Limit = 8;
  std::array<std::string, LaterH1Limit> LaterH1;
  std::array<uint64_t, LaterH1Limit> LaterH1Block{};
  std::size_t LaterH1Count = 0;
  bool InJson = false;
  std::size_t JsonDepth = 0;
  JsonFacts Json;
};

// Class and id words of the rails beside or inside an article (teasers of
// other articles) and of what follows it (its writers' bios, the credits of
// its reporting): never content.
bool RailWord(std::string_view Word);
// Weak words that name an article's byline, not its comments: beside a word
// of the content ("author__content") they say nothing.
bool BylineWord(std::string_view Word);

// The frame's author (frame.cpp): of the page's meta author and its JSON-LD
// author, the one its visible byline names, else the first there is, else
// the byline itself; a leading "By" dropped.
std::string AuthorOf(const std::string& Meta, const std::string& Json, const std::string& Byline);
// A title without the site's name after it ("Headline | Site").
std::string WithoutSite(const std::string& Title, const std::string& Site);
// A date that stands for none ("0001-01-01T00:00:00Z", a template's default).
bool Placeholder(const std::string& Date);

// The edges of an article's range (edges.cpp): the short lines before its
// first paragraph or heading (a rubric, the byline, the date: the frame has
// them) and after its last paragraph (a credit, a bio line) are not written.
// The short lines before the content's first text (Heading: its first
// heading) and after its last, left out; Figures (block ordinals, in order)
// stay.
void TrimLead(BlockMap& M, uint64_t From, uint64_t To, uint64_t Heading, const std::vector<uint32_t>& Figures);
void TrimTail(BlockMap& M, uint64_t From, uint64_t To, const std::vector<uint32_t>& Figures);

}  // namespace htm2txt::article
