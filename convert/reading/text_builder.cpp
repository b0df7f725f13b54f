#include "convert/reading/text_builder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <type_traits>
#include <utility>

#include "convert/chars/block.h"

namespace htm2txt::reading {

namespace {

using html::Part;
using html::State;

// ---------------------------------------------------------------------------
// Tags: what each element the text depends on is to it.

enum Role : uint8_t {
  Inline,       // no effect of its own (listed to leave svg and math behind)
  Line,         // a block: starts and ends a line
  Paragraph,    // a block set apart by an empty line
  Spaced,       // separates words without a line (form controls, options)
  Br,
  Hr,
  List,
  Item,
  Table,
  Row,
  Cell,
  Caption,
  Section,      // thead, tbody, tfoot: end the row and cell in progress
  Pre,          // pre, listing
  Xmp,
  Textarea,
  Plaintext,
  Hidden,       // not shown; its text read in the state given
  Template,
  Title,
  Svg,
  Math,
  Integration,  // svg's foreignObject and desc: HTML inside svg
  Link,
  Img,
  Meta,
  Sup,          // marked "^", as text-mode browsers mark it
  Sub,          // marked "[...]"
  Quote,        // q: in quotation marks
};

struct TagRule {
  std::string_view Name;
  Role R;
  bool BreaksOut;  // a start tag that ends svg and math (the Standard's list)
  State Reads = State::Data;
};

// Sorted by name, for the binary search in Lookup.
constexpr std::array<TagRule, 93> Tags = {{
    {"a", Link, false},
    {"address", Line, false},
    {"article", Line, false},
    {"aside", Line, false},
    {"b", Inline, true},
    {"big", Inline, true},
    {"blockquote", Paragraph, true},
    {"body", Inline, true},
    {"br", Br, true},
    {"button", Spaced, false},
    {"caption", Caption, false},
    {"center", Line, true},
    {"code", Inline, true},
    {"dd", Line, true},
    {"desc", Integration, false},
    {"details", Line, false},
    {"dialog", Line, false},
    {"dir", List, false},
    {"div", Line, true},
    {"dl", Paragraph, true},
    {"dt", Line, true},
    {"em", Inline, true},
    {"embed", Inline, true},
    {"fieldset", Line, false},
    {"figcaption", Line, false},
    {"figure", Paragraph, false},
    {"footer", Line, false},
    {"foreignobject", Integration, false},
    {"form", Line, false},
    {"frameset", Line, false},
    {"h1", Paragraph, true},
    {"h2", Paragraph, true},
    {"h3", Paragraph, true},
    {"h4", Paragraph, true},
    {"h5", Paragraph, true},
    {"h6", Paragraph, true},
    {"head", Inline, true},
    {"header", Line, false},
    {"hgroup", Line, false},
    {"hr", Hr, true},
    {"i", Inline, true},
    {"iframe", Hidden, false, State::Rawtext},
    {"image", Img, false},
    {"img", Img, true},
    {"input", Spaced, false},
    {"legend", Line, false},
    {"li", Item, true},
    {"listing", Pre, true},
    {"main", Line, false},
    {"math", Math, false},
    {"menu", List, true},
    {"meta", Meta, true},
    {"nav", Line, false},
    {"nobr", Inline, true},
    {"noembed", Hidden, false, State::Rawtext},
    {"noframes", Hidden, false, State::Rawtext},
    {"ol", List, true},
    {"optgroup", Spaced, false},
    {"option", Spaced, false},
    {"p", Paragraph, true},
    {"plaintext", Plaintext, false, State::Plaintext},
    {"pre", Pre, true},
    {"q", Quote, false},
    {"ruby", Inline, true},
    {"s", Inline, true},
    {"script", Hidden, false, State::ScriptData},
    {"search", Line, false},
    {"section", Line, false},
    {"select", Spaced, false},
    {"small", Inline, true},
    {"span", Inline, true},
    {"strike", Inline, true},
    {"strong", Inline, true},
    {"style", Hidden, false, State::Rawtext},
    {"sub", Sub, true},
    {"summary", Line, false},
    {"sup", Sup, true},
    {"svg", Svg, false},
    {"table", Table, true},
    {"tbody", Section, false},
    {"td", Cell, false},
    {"template", Template, false},
    {"textarea", Textarea, false, State::Rcdata},
    {"tfoot", Section, false},
    {"th", Cell, false},
    {"thead", Section, false},
    {"title", Title, false, State::Rcdata},
    {"tr", Row, false},
    {"tt", Inline, true},
    {"u", Inline, true},
    {"ul", List, true},
    {"var", Inline, true},
    {"xmp", Xmp, false, State::Rawtext},
}};

constexpr uint8_t Unknown = static_cast<uint8_t>(Tags.size());

constexpr bool Sorted() {
  for (std::size_t i = 1; i < Tags.size(); ++i)
    if (!(Tags[i - 1].Name < Tags[i].Name)) return false;
  return true;
}
static_assert(Sorted(), "the tag table is kept in name order, to be read");

constexpr uint8_t IdOf(std::string_view Name) {
  for (std::size_t i = 0; i < Tags.size(); ++i)
    if (Tags[i].Name == Name) return static_cast<uint8_t>(i);
  return Unknown;
}

constexpr uint8_t TagCaption = IdOf("caption"), TagDir = IdOf("dir"),
                  TagListing = IdOf("listing"), TagMenu = IdOf("menu"), TagOl = IdOf("ol"),
                  TagPlaintext = IdOf("plaintext"), TagPre = IdOf("pre"),
                  TagTable = IdOf("table"), TagTd = IdOf("td"), TagTemplate = IdOf("template"),
                  TagTextarea = IdOf("textarea"), TagTh = IdOf("th"), TagTitle = IdOf("title"),
                  TagTr = IdOf("tr"), TagUl = IdOf("ul"), TagXmp = IdOf("xmp"), TagLi = IdOf("li");

// The tag table hashed by name, open addressing: a tag is looked up on
// every tag of the page, so the name is packed into four 32-bit words (its
// 16 bytes, zeros after it; 32-bit for the 32-bit build's sake) and each
// probe compares those.
using PackedName = std::array<uint32_t, 4>;

// Adds Name's bytes to P from byte At on (a name comes in pieces).
constexpr void PackInto(PackedName& P, std::size_t At, std::string_view Name) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    // The packed words are the bytes in order: copied in at once.
    std::size_t n = At < 16 ? std::min(Name.size(), 16 - At) : 0;
    if (n > 0) std::memcpy(reinterpret_cast<char*>(P.data()) + At, Name.data(), n);
    return;
  }
  for (std::size_t i = 0; i < Name.size() && At < 16; ++i, ++At)
    P[At / 4] |= uint32_t{static_cast<unsigned char>(Name[i])} << (8 * (At % 4));
}

constexpr PackedName Pack(std::string_view Name) {
  PackedName P{};
  PackInto(P, 0, Name);
  return P;
}

constexpr std::size_t HashSlots = 256;

// 32-bit multiplies, cheap on the 32-bit build too, of the name's first 12
// bytes (the longest name, "foreignobject", is told apart by the comparison);
// the factors were chosen so the commonest tags are found at the first probe.
constexpr std::size_t HashOf(PackedName P) {
  uint32_t h = P[0] * 0x9E377B1Du ^ P[1] * 0x85EBCA77u ^ P[2] * 0xC2B2AE3Du;
  return h >> 24;
}

// A slot holds what the tag's every use needs, so one load finds it.
struct Slot {
  PackedName Name{};
  uint8_t Id = Unknown;
  Role R = Inline;
  bool BreaksOut = false;
};

constexpr std::array<Slot, HashSlots> MakeTagHash() {
  std::array<Slot, HashSlots> Slots{};
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    PackedName P = Pack(Tags[i].Name);
    std::size_t h = HashOf(P);
    while (Slots[h].Id != Unknown) h = (h + 1) % HashSlots;
    Slots[h] = Slot{P, static_cast<uint8_t>(i), Tags[i].R, Tags[i].BreaksOut};
  }
  return Slots;
}

constexpr std::array<Slot, HashSlots> TagHash = MakeTagHash();

const Slot& Lookup(PackedName Name) {
  for (std::size_t h = HashOf(Name);; h = (h + 1) % HashSlots) {
    const Slot& S = TagHash[h];
    if (S.Id == Unknown || S.Name == Name) return S;
  }
}

constexpr Slot UnknownTag{};

// What an open element is to the stack.
enum Kind : uint8_t { KList, KItem, KTable, KRow, KCell, KCaption, KPre, KHidden, KSvg, KMath, KIntegration };

// ---------------------------------------------------------------------------
// Text outside pre: words and the spaces between them.

enum ByteClass : uint8_t {
  W,  // part of a word
  S,  // white space: tab, line feed, form feed, carriage return, space
  D,  // dropped: the other C0 controls and DEL
  L,  // 0xC2: U+00A0 (a space) or U+00AD (dropped) when the next byte says so
};

// clang-format off
constexpr std::array<uint8_t, 256> Classes = {
    //   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    /* 0x */ D, D, D, D, D, D, D, D, D, S, S, D, S, S, D, D,
    /* 1x */ D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D,
    /* 2x */ S, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 3x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 4x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 5x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 6x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 7x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, D,
    /* 8x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* 9x */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Ax */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Bx */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Cx */ W, W, L, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Dx */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Ex */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
    /* Fx */ W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W,
};
// clang-format on

uint8_t ClassOf(char c) { return Classes[static_cast<unsigned char>(c)]; }

constexpr unsigned char Nbsp2 = 0xA0, Shy2 = 0xAD;  // second bytes after 0xC2

// The first lane where Test holds, or BlockSize, without a branch on where
// it is: words end anywhere in a block, and a branch on the half mispredicts.
int FirstStop(Block Test) {
  static_assert(BlockSize == 16);
  uint64_t Half[2];
  std::memcpy(Half, &Test, sizeof Half);
  if constexpr (std::endian::native != std::endian::little) return FirstLane(Test);
  int Low = std::countr_zero(Half[0]) >> 3, High = std::countr_zero(Half[1]) >> 3;
  return Half[0] != 0 ? Low : 8 + High;
}

// The lanes that are not plainly a word's byte: white space, a control,
// DEL, 0xC2 (which may start U+00A0 or U+00AD).
Block NotWordByte(Block v) {
  return std::bit_cast<Block>(v <= static_cast<unsigned char>(0x20)) | Is(v, '\x7F') | Is(v, '\xC2');
}

// 0xC2 and the byte after it are a character of a word (not U+00A0, U+00AD).
bool WordPair(const char* p) {
  auto c = static_cast<unsigned char>(p[1]);
  return c != Nbsp2 && c != Shy2;
}

// A piece of a few bytes that go out as they are (in pre, spaces and tabs
// too): most often a reference's character between two pieces of text.
bool PlainShortPiece(std::string_view Text, bool InPre) {
  if (Text.size() > ShortPiece) return false;
  for (char c : Text)
    if (ClassOf(c) != W && !(InPre && (c == ' ' || c == '\t'))) return false;
  return true;
}

// Past a run of white space, 16 bytes at a time: a control among it is
// dropped all the same.
const char* SkipSpaces(const char* p, const char* End) {
  while (End - p >= BlockSize) {
    int Lane = FirstStop(std::bit_cast<Block>(Load(p) > static_cast<unsigned char>(0x20)));
    p += Lane;
    if (Lane < BlockSize) return p;
  }
  while (p < End && ClassOf(*p) == S) ++p;
  return p;
}

// Calls Word(Bytes, Count) for each run of word bytes and Space() for each
// run of white space (U+00A0 among it); drops controls and U+00AD. Lead
// holds a 0xC2 that ended the last piece (a value read back from its file
// may be cut anywhere).
template <class OnWord, class OnSpace>
void ScanWords(const char* p, const char* End, bool& Lead, OnWord&& Word, OnSpace&& Space) {
  if (Lead && p < End) {
    Lead = false;
    auto c = static_cast<unsigned char>(*p);
    if (c == Nbsp2) {
      Space();
      ++p;
    } else if (c == Shy2) {
      ++p;
    } else {
      Word("\xC2", 1);
    }
  }
  while (p < End) {
    const char* Start = p;
    for (;;) {
      while (p < End && ClassOf(*p) == W) ++p;
      if (p + 1 < End && ClassOf(*p) == L && WordPair(p)) {
        p += 2;
        continue;
      }
      break;
    }
    if (p > Start) Word(Start, static_cast<std::size_t>(p - Start));
    if (p == End) return;
    switch (ClassOf(*p)) {
      case S:
        Space();
        while (++p < End && ClassOf(*p) == S) {
        }
        break;
      case D:
        ++p;
        break;
      default:  // L
        if (p + 1 == End) {
          Lead = true;
          return;
        }
        if (static_cast<unsigned char>(p[1]) == Nbsp2) Space();
        p += 2;
        break;
    }
  }
}

bool HoldsWord(std::string_view Text) {
  bool Lead = false, Any = false;
  ScanWords(Text.data(), Text.data() + Text.size(), Lead, [&](const char*, std::size_t) { Any = true; }, [] {});
  return Any;
}

// The HTML Standard's rules for parsing integers: white space, a sign,
// digits; anything after them ignored. Saturates far beyond any list.
bool ParseInteger(std::string_view Text, int64_t& Value) {
  std::size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t' || Text[i] == '\n' || Text[i] == '\f' ||
                             Text[i] == '\r'))
    ++i;
  bool Negative = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) Negative = Text[i++] == '-';
  if (i == Text.size() || Text[i] < '0' || Text[i] > '9') return false;
  int64_t v = 0;
  constexpr int64_t Ceiling = int64_t{1} << 40;
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) v = std::min(Ceiling, v * 10 + (Text[i] - '0'));
  Value = Negative ? -v : v;
  return true;
}

bool EqualsAsciiNoCase(std::string_view Text, std::string_view Lower) {
  if (Text.size() != Lower.size()) return false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != Lower[i]) return false;
  }
  return true;
}

// Where an attribute's value goes.
enum Route : uint8_t { RNone, RHref, RAlt, RMetaName, RMetaContent, RStart, RValue, RType };

// How an ordered list counts (its type attribute).
enum Numbering : uint8_t { Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

Numbering NumberingOf(std::string_view Type) {
  if (Type == "a") return LowerAlpha;
  if (Type == "A") return UpperAlpha;
  if (Type == "i") return LowerRoman;
  if (Type == "I") return UpperRoman;
  return Decimal;
}

// Writes N in the list's numbering into Out (room for 24 bytes) and answers
// the length. Letters count a, b, ... z, aa, ab, ...; Roman numerals go up to
// 3999; a number either cannot show is written in digits.
std::size_t FormatNumber(int64_t N, Numbering Style, char* Out) {
  if ((Style == LowerAlpha || Style == UpperAlpha) && N >= 1) {
    char Reversed[16];
    std::size_t Length = 0;
    for (int64_t v = N; v > 0 && Length < sizeof Reversed; v = (v - 1) / 26)
      Reversed[Length++] = static_cast<char>((Style == LowerAlpha ? 'a' : 'A') + (v - 1) % 26);
    for (std::size_t i = 0; i < Length; ++i) Out[i] = Reversed[Length - 1 - i];
    return Length;
  }
  if ((Style == LowerRoman || Style == UpperRoman) && N >= 1 && N <= 3999) {
    struct Numeral {
      int Value;
      std::string_view Upper, Lower;
    };
    static constexpr Numeral Numerals[] = {{1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"},
                                           {100, "C", "c"},  {90, "XC", "xc"},  {50, "L", "l"},  {40, "XL", "xl"},
                                           {10, "X", "x"},   {9, "IX", "ix"},   {5, "V", "v"},   {4, "IV", "iv"},
                                           {1, "I", "i"}};
    std::size_t Length = 0;
    int64_t v = N;
    for (const Numeral& R : Numerals)
      for (; v >= R.Value; v -= R.Value) {
        std::string_view Letters = Style == UpperRoman ? R.Upper : R.Lower;
        std::memcpy(Out + Length, Letters.data(), Letters.size());
        Length += Letters.size();
      }
    return Length;
  }
  return static_cast<std::size_t>(std::to_chars(Out, Out + 24, N).ptr - Out);
}

constexpr std::string_view Bullet = "\xE2\x80\xA2 ";  // "• "
constexpr std::string_view Separator = " | ";
constexpr std::string_view ImagePrefix = "Image: ";
constexpr char Indent[2 * IndentLevels] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                           ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

TextBuilder::TextBuilder(Output& Out, TokenizerSwitches& Tokenizer, const ConvertOptions& Options)
    : Out(Out), Tokenizer(Tokenizer), Eol(Options.LfLineEnds ? "\n" : "\r\n"), Links(Options.Links) {
  static_assert(Tags.size() <= std::tuple_size_v<decltype(Last)>);
}

void TextBuilder::Fail() { Failed = true; }

// ---------------------------------------------------------------------------
// The text: words, and what waits before them.

void TextBuilder::PutEol() { Put(Out, Eol); }

void TextBuilder::Word(const char* Bytes, std::size_t Count) {
  if (!Settled) {
    Settle();
  } else if (SpacePending) {
    PutByte(Out, ' ');
    SpacePending = false;
  }
  Put(Out, Bytes, Count);
}

// A space waits on its own without unsettling: the commonest thing before a
// word is one space, and the word's loop writes it.
void TextBuilder::Space() { SpacePending = true; }

// Writes what waits before a word: the frame, the line ends asked for, the
// line's indentation or the space or separator before the word, the item's
// marker, an image's label.
void TextBuilder::Settle() {
  if (!FrameDone) WriteFrame();
  if (ImagePending) Break(1);  // the image's line of its own
  if (Gap > 0 && Written) {  // Written: the body has begun
    if (!Column0) PutEol();  // Column0 here: a book's chapter after the line end of the one before
    if (Gap > 1) PutEol();
    Column0 = true;
  }
  Gap = 0;
  if (Column0) {
    if (ListDepth > 1) Put(Out, Indent, static_cast<std::size_t>(2 * std::min<int64_t>(ListDepth - 1, IndentLevels)));
  } else if (SeparatorPending) {
    Put(Out, Separator);
  } else {
    // A space that collapses, and no-break spaces that do not.
    if (SpacePending) PutByte(Out, ' ');
    for (; NbspCount > 0; --NbspCount) PutByte(Out, ' ');
  }
  NbspCount = 0;
  if (MarkerLength > 0) {
    Put(Out, Marker.data(), MarkerLength);
    MarkerLength = 0;
  }
  if (ImagePending) {
    Put(Out, ImagePrefix);
    ImagePending = false;
  }
  if (GlueLength > 0) {
    Put(Out, Glue.data(), GlueLength);
    GlueLength = 0;
  }
  SpacePending = SeparatorPending = false;
  Column0 = false;
  Written = true;
  Settled = true;
  ++Settles;
}

// Asks for Lines line ends (1: a new line, 2: an empty line) before the next
// word; inside a table cell, a space instead.
void TextBuilder::Break(int Lines) {
  if (InCell()) return Space();
  if (Gap < Lines) Gap = Lines;
  Settled = false;
}

// A short piece, byte by byte: cheaper than a call to copy a few bytes.
void TextBuilder::PutShort(std::string_view Text) {
  if (Out.Used + ShortPiece > OutputSize) Flush(Out);
  char* o = Out.Buffer.data() + Out.Used;
  for (char c : Text) *o++ = c;
  Out.Used += Text.size();
}

// A br ends the line it is on, even an empty one: a second br in a row
// makes an empty line (never more than one).
void TextBuilder::LineBreak() {
  if (InCell()) return Space();
  Gap = std::min(Gap + 1, 2);
  Settled = false;
}

// Text outside pre, straight into the output buffer: a stretch of it at a
// time with room for it and for what Settle writes before a word.
void TextBuilder::Flow(std::string_view Text) {
  if (Settled && !SpacePending && !HeldLead && PlainShortPiece(Text, false)) return PutShort(Text);
  const char* p = Text.data();
  const char* End = p + Text.size();
  if (HeldLead && p < End) {
    ScanWords(
        p, p + 1, HeldLead, [this](const char* w, std::size_t n) { Word(w, n); }, [this] { Space(); });
    ++p;
  }
  while (p < End) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(End - p), FlowStretch);
    if (p + n < End && static_cast<unsigned char>(p[n - 1]) == 0xC2) ++n;  // keep a pair together
    const char* e = p + n;
    if (Out.Used + n + SettleRoom > OutputSize) Flush(Out);
    char* Base = Out.Buffer.data();
    std::size_t o = Out.Used;
    while (p < e) {
      uint8_t k = ClassOf(*p);
      if (k == S) {
        SpacePending = true;
        p = SkipSpaces(p + 1, e);
      } else if (k == D) {
        ++p;
      } else if (k == L && !(p + 1 < e && WordPair(p))) {
        if (p + 1 == e) {  // 0xC2 ending the text
          HeldLead = true;
          ++p;
        } else {
          if (static_cast<unsigned char>(p[1]) == Nbsp2 && NbspCount < NbspLimit) {
            ++NbspCount;
            Settled = false;
          }
          p += 2;
        }
      } else {
        if (!Settled) {
          Out.Used = o;
          Settle();
          if (Out.Used + static_cast<std::size_t>(e - p) + SettleRoom > OutputSize) Flush(Out);
          o = Out.Used;
        } else if (SpacePending) {
          Base[o++] = ' ';
          SpacePending = false;
        }
        // Words and the white space between them, which nothing can make
        // more than one space here: 16 bytes at a time up to the first that
        // is not plainly a word's (white space, a control, 0xC2), a lone
        // space before a word's byte going through as it is. The store may
        // run past the word, into room the buffer keeps.
        for (;;) {
          while (e - p > BlockSize) {  // room for the second load, one byte on
            Block v = Load(p);
            Block Space = Is(v, ' ');
            Block Stop = (NotWordByte(v) & ~Space) | (Space & NotWordByte(Load(p + 1)));
            int Lane = FirstStop(Stop);
            std::memcpy(Base + o, &v, BlockSize);
            o += static_cast<std::size_t>(Lane);
            p += Lane;
            if (Lane < BlockSize) break;
          }
          while (p < e && ClassOf(*p) == W) Base[o++] = *p++;
          if (p + 1 < e && ClassOf(*p) == L && WordPair(p)) {
            Base[o++] = *p++;
            Base[o++] = *p++;
            continue;
          }
          if (p < e && ClassOf(*p) == S) {
            const char* Next = SkipSpaces(p + 1, e);
            if (Next < e && ClassOf(*Next) == W) {
              Base[o++] = ' ';
              p = Next;
              continue;
            }
            SpacePending = true;
            p = Next;
          }
          break;
        }
      }
    }
    Out.Used = o;
  }
}

// Text in pre, listing, xmp, textarea and plaintext: its lines and spaces as
// written, straight into the output buffer as Flow copies. A line feed
// ends a line; controls and U+00AD are dropped; U+00A0, a form feed and a
// carriage return (as a browser shows one in pre) are spaces. Every byte
// the word loop below does not take is one the tests before it take.
void TextBuilder::PreText(std::string_view Text) {
  if (Settled && !SpacePending && PlainShortPiece(Text, true)) return PutShort(Text);
  const char* p = Text.data();
  const char* End = p + Text.size();
  while (p < End) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(End - p), FlowStretch);
    if (p + n < End && static_cast<unsigned char>(p[n - 1]) == 0xC2) ++n;  // keep a pair together
    const char* e = p + n;
    if (Out.Used + n + SettleRoom > OutputSize) Flush(Out);
    char* Base = Out.Buffer.data();
    std::size_t o = Out.Used;
    while (p < e) {
      char c = *p;
      if (c == '\n') {
        Gap = std::min(Gap + 1, 2);
        Settled = false;
        ++p;
        continue;
      }
      bool Lead = ClassOf(c) == L;
      if ((ClassOf(c) == D || (Lead && p + 1 < e && static_cast<unsigned char>(p[1]) == Shy2)) ||
          (Lead && p + 1 == e)) {
        p += Lead ? 2 : 1;  // dropped (a lone 0xC2 cannot end a piece of whole characters)
        continue;
      }
      if (!Settled) {
        Out.Used = o;
        Settle();
        if (Out.Used + static_cast<std::size_t>(e - p) + SettleRoom > OutputSize) Flush(Out);
        o = Out.Used;
      } else if (SpacePending) {  // a form control's space
        Base[o++] = ' ';
        SpacePending = false;
      }
      // Up to the next line feed, control or 0xC2, 16 bytes at a time.
      for (;;) {
        while (e - p >= BlockSize) {
          Block v = Load(p);
          Block Stop = (std::bit_cast<Block>(v < static_cast<unsigned char>(0x20)) & ~Is(v, '\t')) | Is(v, '\x7F') |
                       Is(v, '\xC2');
          int Lane = FirstStop(Stop);
          std::memcpy(Base + o, &v, BlockSize);
          o += static_cast<std::size_t>(Lane);
          p += Lane;
          if (Lane < BlockSize) break;
        }
        while (p < e && (ClassOf(*p) == W || *p == ' ' || *p == '\t')) Base[o++] = *p++;
        if (p < e && (*p == '\f' || *p == '\r')) {  // a carriage return only from a reference
          Base[o++] = ' ';
          ++p;
          continue;
        }
        if (p + 1 < e && ClassOf(*p) == L && static_cast<unsigned char>(p[1]) != Shy2) {
          if (static_cast<unsigned char>(p[1]) == Nbsp2) {
            Base[o++] = ' ';
          } else {
            Base[o++] = p[0];
            Base[o++] = p[1];
          }
          p += 2;
          continue;
        }
        break;
      }
    }
    Out.Used = o;
  }
}

void TextBuilder::Characters(std::string_view Text) {
  if (Failed || Text.empty()) return;
  if (DropLf) {
    DropLf = false;
    if (Text.front() == '\n') Text.remove_prefix(1);
  }
  if (HiddenDepth > 0) {
    if (Capturing) {
      TitleText.Append(Text.data(), Text.size());
      if (TitleText.Failed()) return Fail();
      if (!TitleHasText) TitleHasText = HoldsWord(Text);
    }
    return;
  }
  if (PreDepth > 0 && !InCell()) return PreText(Text);
  Flow(Text);
}

// ---------------------------------------------------------------------------
// The frame: the head's facts, written when the body's first word comes.

bool TextBuilder::WriteCollapsed(HeldValue& Value) {
  bool Lead = false, Started = false, Apart = false;
  bool Read = Value.StreamOut([&](const char* Bytes, std::size_t Count) {
    ScanWords(
        Bytes, Bytes + Count, Lead,
        [&](const char* p, std::size_t n) {
          if (Started && Apart) PutByte(Out, ' ');
          Put(Out, p, n);
          Started = true;
          Apart = false;
        },
        [&] { Apart = true; });
  });
  Value.Clear();
  return Read;
}

void TextBuilder::WriteFrame() {
  FrameDone = true;
  Gap = 0;
  if (!TitleHasText && !DescriptionHasText && !KeywordsHasText) {
    TitleText.Clear();
    DescriptionText.Clear();
    KeywordsText.Clear();
    return;
  }
  struct Fact {
    bool Has;
    std::string_view Label;
    HeldValue& Value;
  };
  for (Fact F : {Fact{TitleHasText, "Title: ", TitleText}, Fact{DescriptionHasText, "Description: ", DescriptionText},
                 Fact{KeywordsHasText, "Keywords: ", KeywordsText}}) {
    if (!F.Has) continue;
    Put(Out, F.Label);
    if (!WriteCollapsed(F.Value)) return Fail();
    PutEol();
  }
  TitleText.Clear();
  DescriptionText.Clear();
  KeywordsText.Clear();
  PutEol();
  Put(Out, "Content:");
  PutEol();
  Column0 = true;
}

// ---------------------------------------------------------------------------
// The stack.

std::size_t TextBuilder::TopOfKind(uint8_t K) const {
  switch (K) {
    case KList:
      return std::max({Top(TagUl), Top(TagOl), Top(TagMenu), Top(TagDir)});
    case KCell:
      return std::max(Top(TagTd), Top(TagTh));
    case KPre:
      return std::max({Top(TagPre), Top(TagListing), Top(TagXmp), Top(TagTextarea), Top(TagPlaintext)});
    case KTable:
      return Top(TagTable);
    case KCaption:
      return Top(TagCaption);
    default:
      return 0;
  }
}

// The topmost entry an end tag of this kind cannot reach past (the
// Standard's scopes, for the elements kept here).
std::size_t TextBuilder::BoundaryBelow(uint8_t K) const {
  std::size_t Table = std::max(Top(TagTable), Top(TagTemplate));
  switch (K) {
    case KTable:
      return Top(TagTemplate);
    case KRow:
    case KCell:
    case KCaption:
      return Table;
    case KItem:
      return std::max({Table, TopOfKind(KCell), Top(TagCaption), TopOfKind(KList)});
    default:
      return std::max({Table, TopOfKind(KCell), Top(TagCaption)});
  }
}

// Whether breaks give spaces: the innermost of the open tables, captions and
// cells is a cell, or a table or caption that continues a cell's line. Kept
// up to date as they are pushed and popped, since every break asks.
void TextBuilder::UpdateInCell() {
  std::size_t Cell = TopOfKind(KCell), Table = Top(TagTable), Capt = Top(TagCaption);
  if (Cell == 0 && Table == 0) {
    InCellNow = false;
  } else if (Cell > Table && Cell > Capt) {
    InCellNow = true;
  } else {
    InCellNow = Stack[std::max(Table, Capt)].Inline;
  }
}

void TextBuilder::Count(uint8_t K, int By) {
  switch (K) {
    case KList:
      ListDepth += By;
      break;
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

bool TextBuilder::Push(uint8_t Tag, uint8_t K, bool Inline) {
  Count(K, 1);
  if (Depth == StackLimit) {
    switch (K) {
      case KList:
        ++ExcessLists;
        break;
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
  E = Entry{};
  E.Tag = Tag;
  E.Kind = K;
  E.Inline = Inline;
  E.Below = Last[Tag];
  Last[Tag] = static_cast<uint16_t>(Depth);
  if (K == KTable || K == KCell || K == KCaption) UpdateInCell();
  return true;
}

void TextBuilder::Pop() {
  Entry& E = Stack[Depth];
  Last[E.Tag] = E.Below;
  --Depth;
  Count(E.Kind, -1);
  if (E.Kind == KTable || E.Kind == KCell || E.Kind == KCaption) UpdateInCell();
  if (E.Tag == TagTitle) Capturing = false;
}

void TextBuilder::ClearExcess() {
  ListDepth -= ExcessLists;
  PreDepth -= ExcessPre;
  HiddenDepth -= ExcessHidden;
  int64_t ForeignBefore = ForeignDepth;
  ForeignDepth -= ExcessForeign;
  ExcessLists = ExcessPre = ExcessHidden = ExcessForeign = 0;
  if ((ForeignBefore > 0) != (ForeignDepth > 0)) Tokenizer.SetCdataAllowed(ForeignDepth > 0);
}

void TextBuilder::PopTo(std::size_t Index) {
  if (ExcessLists + ExcessPre + ExcessHidden + ExcessForeign > 0) ClearExcess();
  while (Depth >= Index && Depth > 0) Pop();
}

void TextBuilder::PopAbove(std::size_t Index) {
  if (Depth > Index) PopTo(Index + 1);
}

// ---------------------------------------------------------------------------
// Tags as they come: name, attributes, end.

void TextBuilder::BeginTag(html::TagKind Kind) {
  DropLf = false;
  InTag = true;
  TagKind = Kind;
  Classified = false;
  NameLength = 0;
  TagName = {};
  InAttribute = false;
  HasStart = Reversed = HasValue = false;
  ListType = Decimal;
  MetaName = 0;
  MetaContentHasText = false;
  HrefSeen = false;
}

void TextBuilder::BeginComment() { DropLf = false; }
void TextBuilder::BeginDoctype() { DropLf = false; }

// The current node is svg's or math's (not HTML inside svg's foreignObject,
// desc or title): tags are read by the foreign content's rules.
bool TextBuilder::InForeignContent() const {
  return ForeignDepth > 0 &&  // nearly always 0: one test for every tag
         (ExcessForeign > 0 || (Depth > 0 && (Stack[Depth].Kind == KSvg || Stack[Depth].Kind == KMath)));
}

// In foreign content, a start tag of these leaves svg and math (as the
// Standard's tree builder pops them); an end tag of an HTML block does too,
// so an svg left open cannot hide the rest of the page.
void TextBuilder::BreakOut() {
  int64_t ForeignBefore = ForeignDepth;
  HiddenDepth -= std::min(ExcessHidden, ExcessForeign);
  ExcessHidden -= std::min(ExcessHidden, ExcessForeign);
  ForeignDepth -= ExcessForeign;
  ExcessForeign = 0;
  if ((ForeignBefore > 0) != (ForeignDepth > 0)) Tokenizer.SetCdataAllowed(ForeignDepth > 0);
  while (Depth > 0 && (Stack[Depth].Kind == KSvg || Stack[Depth].Kind == KMath)) Pop();
}

// The tag's name is complete: which element it is, and what it ends before
// its attributes are read (svg left behind, the previous link closed).
void TextBuilder::Classify() {
  if (Classified) return;
  Classified = true;
  const Slot& Tag = NameLength <= NameLimit ? Lookup(TagName) : UnknownTag;
  TagId = Tag.Id;
  TagRole = Tag.R;
  if (TagId == Unknown) return;
  if (InForeignContent()) {
    bool Leaves = TagKind == html::TagKind::Start ? Tag.BreaksOut
                                                  : (Tag.R >= Line && Tag.R <= Plaintext && Tag.R != Spaced);
    if (Leaves) BreakOut();
  }
  if (Tag.R == Link && TagKind == html::TagKind::Start && Links && HiddenDepth == 0 && ForeignDepth == 0)
    CloseLink();
}

void TextBuilder::BeginAttribute() {
  if (Failed) return;
  if (InAttribute) FinishAttribute();
  Classify();
  InAttribute = true;
  AttrNameLength = 0;
  Routed = false;
  Route = RNone;
  SmallLength = 0;
}

// The attribute's name is complete: where its value goes.
void TextBuilder::RouteAttribute() {
  Routed = true;
  Route = RNone;
  if (TagKind != html::TagKind::Start || TagId == Unknown || AttrNameLength > NameLimit) return;
  std::string_view N(AttrName.data(), AttrNameLength);
  bool Shown = HiddenDepth == 0 && ForeignDepth == 0;
  switch (TagRole) {
    case Link:
      if (N == "href" && Links && Shown) {
        Route = RHref;
        HrefSeen = true;
        Href.Clear();
        HrefStarted = false;
        HrefSpaces = 0;
      }
      break;
    case Img:
      if (N == "alt" && HiddenDepth == 0) {
        Route = RAlt;
        AltWords = Settles;
        AltSpace = SpacePending;
        ImagePending = true;
        Settled = false;
      }
      break;
    case Meta:
      if (N == "name") Route = RMetaName;
      if (N == "content" && !FrameDone) {
        Route = RMetaContent;
        MetaContent.Clear();
      }
      break;
    case List:
      if (TagId == TagOl && N == "start") Route = RStart;
      if (TagId == TagOl && N == "reversed") Reversed = true;
      if (TagId == TagOl && N == "type") Route = RType;
      break;
    case Item:
      if (N == "value") Route = RValue;
      break;
    default:
      break;
  }
}

void TextBuilder::AttributeValue(std::string_view Text) {
  if (!Routed) RouteAttribute();
  switch (Route) {
    case RHref:
      // As a browser reads a URL: C0 controls and spaces trimmed at both
      // ends, tabs and line ends dropped inside.
      for (const char* p = Text.data(), *End = p + Text.size(); p < End;) {
        const char* Start = p;
        while (p < End && static_cast<unsigned char>(*p) > 0x20) ++p;
        if (p > Start) {
          for (std::size_t n; HrefSpaces > 0; HrefSpaces -= n) {
            n = std::min(HrefSpaces, sizeof Indent);
            Href.Append(Indent, n);
          }
          Href.Append(Start, static_cast<std::size_t>(p - Start));
          HrefStarted = true;
        }
        for (; p < End && static_cast<unsigned char>(*p) <= 0x20; ++p)
          if (*p == ' ' && HrefStarted) ++HrefSpaces;
      }
      if (Href.Failed()) Fail();
      break;
    case RAlt:
      Flow(Text);
      break;
    case RMetaContent:
      MetaContent.Append(Text.data(), Text.size());
      if (MetaContent.Failed()) return Fail();
      if (!MetaContentHasText) MetaContentHasText = HoldsWord(Text);
      break;
    case RMetaName:
    case RStart:
    case RValue:
    case RType: {
      std::size_t n = std::min(Text.size(), Small.size() - SmallLength);
      if (n > 0) std::memcpy(Small.data() + SmallLength, Text.data(), n);
      SmallLength += n;
      break;
    }
    default:
      break;
  }
}

// The attribute is complete (the next one begins, or the tag ends).
void TextBuilder::FinishAttribute() {
  InAttribute = false;
  if (!Routed) RouteAttribute();
  std::string_view Value(Small.data(), SmallLength);
  switch (Route) {
    case RAlt:
      ImagePending = false;
      if (Settles > AltWords) {
        Break(1);
      } else {
        SpacePending = AltSpace;  // an alt of white space only is no space either
      }
      break;
    case RMetaName:
      if (EqualsAsciiNoCase(Value, "description")) MetaName = 1;
      if (EqualsAsciiNoCase(Value, "keywords")) MetaName = 2;
      break;
    case RStart:
      HasStart = ParseInteger(Value, StartValue);
      break;
    case RValue:
      HasValue = ParseInteger(Value, ItemValue);
      break;
    case RType:
      ListType = NumberingOf(Value);
      break;
    default:
      break;
  }
}

void TextBuilder::Piece(Part Which, std::string_view Text) {
  if (Failed) return;
  switch (Which) {
    case Part::TagName: {
      static_assert(NameLimit == 16);
      PackInto(TagName, NameLength, Text);  // as the table's names are packed
      NameLength = std::min(NameLength + Text.size(), NameLimit + 1);
      break;
    }
    case Part::AttributeName: {
      std::size_t At = std::min(AttrNameLength, AttrName.size());
      std::size_t n = std::min(Text.size(), AttrName.size() - At);
      if (n > 0) std::memcpy(AttrName.data() + At, Text.data(), n);
      AttrNameLength = std::min(AttrNameLength + Text.size(), NameLimit + 1);
      break;
    }
    case Part::AttributeValue:
      AttributeValue(Text);
      break;
    default:
      break;
  }
}

void TextBuilder::EndTag(bool SelfClosing) {
  if (Failed || !InTag) return;
  if (InAttribute) FinishAttribute();
  if (Failed) return;
  Classify();
  InTag = false;
  if (TagId == Unknown) return;
  if (TagKind == html::TagKind::Start) {
    StartTag(SelfClosing);
  } else {
    EndTagOf();
  }
}

void TextBuilder::Switch(State S) { Tokenizer.SwitchTo(S); }

// ---------------------------------------------------------------------------
// Lists, links and tables.

void TextBuilder::StartList(bool Ordered) {
  if (MarkerLength > 0) {
    // An item that begins with a list: its marker on a line of its own.
    --MarkerLength;
    Word("", 0);
  }
  Break(ListDepth == 0 ? 2 : 1);
  if (!Push(TagId, KList)) return;
  Entry& E = Stack[Depth];
  E.Style = ListType;
  E.Numbered = Ordered && (HasStart || !Reversed);
  E.Step = Reversed ? -1 : 1;
  E.Next = HasStart ? StartValue : 1;
}

// The marker of a new item: "• ", or its number, from the innermost list in
// reach (a reversed list without start counts once an item's value says from
// where).
void TextBuilder::StartItem() {
  std::size_t Li = Top(TagLi);
  if (Li > BoundaryBelow(KItem) && ExcessLists == 0) PopTo(Li);
  Break(1);
  std::size_t L = TopOfKind(KList);
  bool InList = ExcessLists == 0 && L > BoundaryBelow(KList);
  Push(TagLi, KItem);
  if (InList && (Stack[L].Numbered || (HasValue && Stack[L].Tag == TagOl))) {
    Entry& List = Stack[L];
    if (HasValue) {
      List.Next = ItemValue;
      List.Numbered = true;
    }
    std::size_t Length = FormatNumber(List.Next, static_cast<Numbering>(List.Style), Marker.data());
    Marker[Length++] = '.';
    Marker[Length++] = ' ';
    MarkerLength = static_cast<uint8_t>(Length);
    List.Next += List.Step;
  } else {
    std::memcpy(Marker.data(), Bullet.data(), Bullet.size());
    MarkerLength = static_cast<uint8_t>(Bullet.size());
  }
  Settled = false;
}

// The marks of sup ("^"), sub ("[" and "]") and q (quotation marks, single
// ones inside double ones). The opening mark waits for the element's first
// word, so an empty element has none, and then neither has its end.
std::string_view OpeningMark(int R, int64_t Depth) {
  if (R == Sup) return "^";
  if (R == Sub) return "[";
  return Depth % 2 == 0 ? "\xE2\x80\x9C" : "\xE2\x80\x98";  // “ ‘
}

std::string_view ClosingMark(int R, int64_t Depth) {
  if (R == Sup) return "";
  if (R == Sub) return "]";
  return Depth % 2 == 0 ? "\xE2\x80\x9D" : "\xE2\x80\x99";  // ” ’
}

void TextBuilder::OpenMark(int R) {
  int64_t& Open = R == Sup ? SupDepth : R == Sub ? SubDepth : QuoteDepth;
  std::string_view Mark = OpeningMark(R, Open);
  if (GlueLength + Mark.size() > Glue.size()) return;
  std::memcpy(Glue.data() + GlueLength, Mark.data(), Mark.size());
  GlueLength = static_cast<uint8_t>(GlueLength + Mark.size());
  ++Open;
  Settled = false;
}

void TextBuilder::CloseMark(int R) {
  int64_t& Open = R == Sup ? SupDepth : R == Sub ? SubDepth : QuoteDepth;
  if (Open == 0) return;  // a stray end tag, or a mark that found no room
  --Open;
  std::string_view Mark = OpeningMark(R, Open);
  if (GlueLength >= Mark.size() &&
      std::string_view(Glue.data() + GlueLength - Mark.size(), Mark.size()) == Mark) {
    GlueLength = static_cast<uint8_t>(GlueLength - Mark.size());  // never written: nothing to close
    return;
  }
  Put(Out, ClosingMark(R, Open));
}

// Ends the open link: "[N]" after its text, its href kept for the list at
// the end. A link without text gets no number.
void TextBuilder::CloseLink() {
  if (!LinkOpen) return;
  LinkOpen = false;
  if (Settles > LinkWords) {
    char Number[32];
    Number[0] = '[';
    auto [End, Error] = std::to_chars(Number + 1, Number + sizeof Number - 1, ++LinkCount);
    (void)Error;
    *End++ = ']';
    Put(Out, Number, static_cast<std::size_t>(End - Number));
    bool Read = Href.StreamOut([this](const char* Bytes, std::size_t Count) { LinkList.Append(Bytes, Count); });
    LinkList.Append("\n", 1);
    if (!Read || LinkList.Failed()) Fail();
  }
  Href.Clear();
}

void TextBuilder::StartTable() {
  CloseLink();
  bool Inline = InCell();
  if (!Inline) {
    // A table straight inside a table (not in a cell) ends the first one.
    std::size_t Table = Top(TagTable);
    if (Table > 0 && Table > BoundaryBelow(KTable) && Table >= TopOfKind(KCell) && Table >= Top(TagCaption))
      PopTo(Table);
    Break(2);
  } else {
    Space();
  }
  Push(TagId, KTable, Inline);
}

// A new row of the innermost table: on a line of its own, or after a
// separator when the table continues a cell's line. False outside a table.
bool TextBuilder::StartRow() {
  std::size_t Table = Top(TagTable);
  if (Table == 0 || Table <= Top(TagTemplate)) return false;
  CloseLink();
  PopAbove(Table);
  Entry& T = Stack[Table];
  if (T.Inline) {
    if (T.Seen) {
      SeparatorPending = true;
      Settled = false;
    } else {
      Space();
    }
  } else {
    Break(1);
  }
  T.Seen = true;
  Push(TagTr, KRow);
  return true;
}

void TextBuilder::StartCell() {
  std::size_t Table = Top(TagTable);
  if (Table == 0 || Table <= Top(TagTemplate)) return;
  CloseLink();
  std::size_t Row = Top(TagTr);
  if (Row < Table) {  // a cell straight in a table starts a row
    StartRow();
    Row = Top(TagTr);
  } else {
    PopAbove(Row);
  }
  if (Row == 0 || Stack[Row].Kind != KRow) return;
  if (Stack[Row].Seen) {
    SeparatorPending = true;
    Settled = false;
  }
  Stack[Row].Seen = true;
  Push(TagId, KCell);
}

// ---------------------------------------------------------------------------
// A start tag, complete with its attributes.

void TextBuilder::StartTag(bool SelfClosing) {
  const Role R = static_cast<Role>(TagRole);
  if (InForeignContent()) {
    // Inside svg or math only these matter: nested svg and math, and the
    // points where HTML comes back (their content is still svg's).
    if ((R == Svg || R == Math) && !SelfClosing) Push(TagId, R == Svg ? KSvg : KMath);
    if ((R == Integration || R == Title) && !SelfClosing && Depth > 0 && Stack[Depth].Kind == KSvg)
      Push(TagId, KIntegration);
    return;
  }
  if (HiddenDepth > 0) {
    // Hidden content is read only for what changes how the page reads on.
    switch (R) {
      case Hidden:
      case Title:
      case Xmp:
      case Textarea:
      case Plaintext:
        Push(TagId, R == Hidden || R == Title ? KHidden : KPre);
        Switch(Tags[TagId].Reads);
        break;
      case Template:
        Push(TagId, KHidden);
        break;
      case Svg:
      case Math:
        if (!SelfClosing) Push(TagId, R == Svg ? KSvg : KMath);
        break;
      default:
        break;
    }
    return;
  }
  switch (R) {
    case Inline:
      break;
    case Line:
      Break(1);
      break;
    case Paragraph:
    case Hr:
      Break(2);
      break;
    case Spaced:
      Space();
      break;
    case Br:
      LineBreak();
      break;
    case List:
      StartList(TagId == TagOl);
      break;
    case Item:
      StartItem();
      break;
    case Table:
      StartTable();
      break;
    case Row:
      StartRow();
      break;
    case Cell:
      StartCell();
      break;
    case Caption: {
      std::size_t Table = Top(TagTable);
      if (Table == 0) break;
      PopAbove(Table);
      Break(1);
      bool Inline = Stack[Table].Inline;
      Push(TagId, KCaption, Inline);
      break;
    }
    case Section:
      if (Top(TagTable) > 0) PopAbove(Top(TagTable));
      break;
    case Pre:
      Break(2);
      Push(TagId, KPre);
      DropLf = true;
      break;
    case Xmp:
    case Plaintext:
      Break(2);
      Push(TagId, KPre);
      Switch(Tags[TagId].Reads);
      break;
    case Textarea:
      Break(1);
      Push(TagId, KPre);
      Switch(Tags[TagId].Reads);
      DropLf = true;
      break;
    case Hidden:
      Push(TagId, KHidden);
      Switch(Tags[TagId].Reads);
      break;
    case Template:
      Push(TagId, KHidden);
      break;
    case Title:
      Capturing = Push(TagId, KHidden) && !TitleSeen && !FrameDone;
      TitleSeen = true;
      Switch(Tags[TagId].Reads);
      break;
    case Svg:
    case Math:
      if (!SelfClosing) Push(TagId, R == Svg ? KSvg : KMath);
      break;
    case Integration:
      break;
    case Link:
      if (!Links) break;
      CloseLink();
      if (HrefSeen) {
        LinkOpen = true;
        LinkWords = Settles;
        Settled = false;  // so that the link's first word counts
      }
      break;
    case Img:
      break;
    case Sup:
    case Sub:
    case Quote:
      OpenMark(R);
      break;
    case Meta:
      if (!FrameDone && MetaContentHasText && MetaName == 1 && !DescriptionHasText) {
        swap(DescriptionText, MetaContent);
        DescriptionHasText = true;
      } else if (!FrameDone && MetaContentHasText && MetaName == 2 && !KeywordsHasText) {
        swap(KeywordsText, MetaContent);
        KeywordsHasText = true;
      }
      MetaContent.Clear();
      break;
  }
}

// An end tag: closes its element where the stack holds it in reach.
void TextBuilder::EndTagOf() {
  const Role R = static_cast<Role>(TagRole);
  if (ExcessLists + ExcessPre + ExcessHidden + ExcessForeign > 0) {
    // Past the stack's limit: the innermost open elements are only counted.
    auto Drop = [&](int64_t& Excess, int64_t& Depth) {
      if (Excess > 0) --Excess, --Depth;
    };
    switch (R) {
      case List:
        Drop(ExcessLists, ListDepth);
        break;
      case Pre:
      case Xmp:
      case Textarea:
        Drop(ExcessPre, PreDepth);
        break;
      case Hidden:
      case Template:
      case Title:
        Drop(ExcessHidden, HiddenDepth);
        break;
      case Svg:
      case Math:
        if (ExcessForeign > 0) {
          --ExcessForeign;
          --ForeignDepth;
          if (R == Svg && ExcessHidden > 0) --ExcessHidden, --HiddenDepth;
          if (ForeignDepth == 0) Tokenizer.SetCdataAllowed(false);
        }
        break;
      default:
        break;
    }
    return;
  }
  auto Close = [&](uint8_t K) {
    std::size_t At = Top(TagId);
    if (At == 0 || At <= BoundaryBelow(K)) return false;
    PopTo(At);
    return true;
  };
  if (InForeignContent()) {
    if ((R == Svg || R == Math || R == Integration || R == Title) && Top(TagId) > 0) PopTo(Top(TagId));
    return;
  }
  if (HiddenDepth > 0) {
    if (R == Hidden || R == Title || R == Template || R == Xmp || R == Textarea || R == Svg || R == Math ||
        R == Integration) {
      if (Top(TagId) > 0) PopTo(Top(TagId));
    }
    return;
  }
  switch (R) {
    case Line:
      Break(1);
      break;
    case Paragraph:
      Break(2);
      break;
    case Spaced:
      Space();
      break;
    case Br:
      LineBreak();  // </br> reads as <br>
      break;
    case List:
      if (Close(KList)) Break(ListDepth == 0 ? 2 : 1);
      break;
    case Item:
      if (Close(KItem)) Break(1);
      break;
    case Table:
      if (Close(KTable)) {
        CloseLink();
        if (InCell()) {
          Space();
        } else {
          Break(2);
        }
      }
      break;
    case Row:
      if (Close(KRow)) CloseLink();
      break;
    case Cell:
      if (Close(KCell)) {
        CloseLink();
        Space();
      }
      break;
    case Caption:
      if (Close(KCaption)) Break(1);
      break;
    case Section:
      if (Top(TagTable) > 0) PopAbove(Top(TagTable));
      break;
    case Pre:
    case Xmp:
      if (Close(KPre)) Break(2);
      break;
    case Textarea:
      if (Close(KPre)) Break(1);
      break;
    case Link:
      if (Links) CloseLink();
      break;
    case Sup:
    case Sub:
    case Quote:
      CloseMark(R);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The end: the frame if no text came, the last line end, the links.

void TextBuilder::EndOfFile() {
  if (Failed) return;
  if (InTag) {
    InTag = false;  // a tag cut off by the end is dropped
    if (ImagePending) ImagePending = false;
  }
  CloseLink();
  if (!FrameDone) WriteFrame();
  if (Failed) return;
  if (!Column0) PutEol();
  if (LinkCount == 0) return;
  PutEol();
  Put(Out, "Links:");
  PutEol();
  int64_t N = 0;
  bool Begun = false;
  auto Begin = [&](bool WithUrl) {
    char Number[32];
    auto [End, Error] = std::to_chars(Number, Number + sizeof Number - 2, ++N);
    (void)Error;
    *End++ = '.';
    if (WithUrl) *End++ = ' ';
    Put(Out, Number, static_cast<std::size_t>(End - Number));
    Begun = true;
  };
  bool Read = LinkList.StreamOut([&](const char* Bytes, std::size_t Count) {
    for (const char *p = Bytes, *End = Bytes + Count; p < End;) {
      const char* Line = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(End - p)));
      const char* Stop = Line != nullptr ? Line : End;
      if (Stop > p) {
        if (!Begun) Begin(true);
        Put(Out, p, static_cast<std::size_t>(Stop - p));
      }
      if (Line == nullptr) break;
      if (!Begun) Begin(false);
      PutEol();
      Begun = false;
      p = Line + 1;
    }
  });
  if (!Read) Fail();
  LinkList.Clear();
}

}  // namespace htm2txt::reading
