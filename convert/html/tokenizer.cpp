// The HTML Standard's tokenizer, one case per state in the Standard's order.
// Bytes, not code points, drive it: every character the states test is
// ASCII, and the rest of a UTF-8 sequence is "anything else", passed on whole.
// Where a state takes a run of ordinary characters, the run is handed on as
// one piece: text, attribute values and comments found 16 bytes at a time,
// names (short) one byte at a time through a table.
#include "convert/html/tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "convert/chars/block.h"
#include "convert/chars/utf8.h"

namespace htm2txt::html {

namespace {

// ---------------------------------------------------------------------------
// Characters

constexpr int Eof = -1;
constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsWhitespace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsAlpha(int c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr std::array<bool, 256> Alnum = [] {
  std::array<bool, 256> Is{};
  for (int c = 0; c < 256; ++c) Is[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return Is;
}();
bool IsAlnum(int c) { return c >= 0 && Alnum[static_cast<std::size_t>(c)]; }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(int c) { return static_cast<char>(IsUpper(c) ? c + 32 : c); }

bool SameNoCase(const char* a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i)
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Where a piece that stops at End must stop instead so that it holds whole
// UTF-8 sequences: before a sequence the end cuts.
const char* WholeSequences(const char* s, const char* End) {
  const char* q = End;
  for (int Back = 0; Back < 3 && q > s && (static_cast<unsigned char>(q[-1]) & 0xC0) == 0x80; ++Back) --q;
  if (q == s) return End;
  return End - (q - 1) < utf8::LengthOf(static_cast<unsigned char>(q[-1])) ? q - 1 : End;
}

// ---------------------------------------------------------------------------
// Runs: 16 bytes tested at once (chars/block.h), the rest one byte at a time.

// The first byte in [p, End) that is one of Stops, or End.
template <char... Stops>
const char* ScanTo(const char* p, const char* End) {
  for (; End - p >= BlockSize; p += BlockSize) {
    const Block v = Load(p);
    const Block Hit = std::bit_cast<Block>(((v == static_cast<unsigned char>(Stops)) | ...));
    if (const int Lane = FirstLane(Hit); Lane < BlockSize) return p + Lane;
  }
  while (p < End && ((*p != Stops) && ...)) ++p;
  return p;
}

// The bytes of a name: 0 its own, NameUpper to be lower-cased, NameStop
// where it ends (one of Stops, or a CR).
constexpr uint8_t NameUpper = 1, NameStop = 2;
template <char... Stops>
constexpr std::array<uint8_t, 256> NameClasses = [] {
  std::array<uint8_t, 256> Class{};
  for (int c = 'A'; c <= 'Z'; ++c) Class[c] = NameUpper;
  ((Class[static_cast<unsigned char>(Stops)] = NameStop), ...);
  Class['\r'] = NameStop;
  return Class;
}();

// ---------------------------------------------------------------------------
// References

// The run of Byte at p.
std::string_view Repeats(const char* p, const char* End, char Byte) {
  const char* e = p;
  while (e < End && *e == Byte) ++e;
  return {p, static_cast<std::size_t>(e - p)};
}

// The names of the sorted table that begin with the At bytes they share
// and then c: a part of [First, Last).
void Narrow(std::size_t& First, std::size_t& Last, std::size_t At, char c) {
  auto Below = [&](std::size_t i, bool OrEqual) {
    const std::string_view Name = ReferenceName(i);
    if (Name.size() <= At) return true;
    const auto b = static_cast<unsigned char>(Name[At]), k = static_cast<unsigned char>(c);
    return OrEqual ? b <= k : b < k;
  };
  auto Bound = [&](std::size_t Lo, std::size_t Hi, bool OrEqual) {
    while (Lo < Hi) {
      const std::size_t Mid = Lo + (Hi - Lo) / 2;
      if (Below(Mid, OrEqual)) Lo = Mid + 1;
      else Hi = Mid;
    }
    return Lo;
  };
  const std::size_t Lo = Bound(First, Last, false);
  Last = Bound(Lo, Last, true);
  First = Lo;
}

// The hash of a reference's name (FNV-1a), one byte at a time so that a
// scan that reads the name can compute it on the way.
constexpr uint32_t NameHashStart = 2166136261u;
constexpr uint32_t NameHashStep(uint32_t h, char b) { return (h ^ static_cast<unsigned char>(b)) * 16777619u; }

// The index of a whole name whose hash is Hash, or NamedReferenceCount: a
// hash table of the names made at the first use, twice as many slots as
// names (a power of two) so that a probe rarely goes on.
std::size_t Lookup(std::string_view Name, uint32_t Hash) {
  constexpr std::size_t Slots = 8192;
  static_assert(Slots >= 2 * NamedReferenceCount && NamedReferenceCount < 0xFFFF);
  static const auto Table = [] {
    std::array<uint16_t, Slots> t;
    t.fill(0xFFFF);
    for (std::size_t i = 0; i < NamedReferenceCount; ++i) {
      uint32_t h = NameHashStart;
      for (char b : ReferenceName(i)) h = NameHashStep(h, b);
      std::size_t Slot = h & (Slots - 1);
      while (t[Slot] != 0xFFFF) Slot = (Slot + 1) & (Slots - 1);
      t[Slot] = static_cast<uint16_t>(i);
    }
    return t;
  }();
  for (std::size_t Slot = Hash & (Slots - 1); Table[Slot] != 0xFFFF; Slot = (Slot + 1) & (Slots - 1))
    if (const std::string_view Known = ReferenceName(Table[Slot]); Known.size() == Name.size()) {
      std::size_t k = 0;  // names are short: no call to compare them
      while (k < Name.size() && Known[k] == Name[k]) ++k;
      if (k == Name.size()) return Table[Slot];
    }
  return NamedReferenceCount;
}

// The Standard's replacements for the references to 0x80-0x9F (windows-1252's
// characters there); 0 where the code point stays as it is.
constexpr std::array<uint16_t, 32> C1Replacements = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

// The numeric character reference end state's check of the code.
uint32_t Checked(uint32_t Code) {
  if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0xFFFD;
  if (Code >= 0x80 && Code <= 0x9F && C1Replacements[Code - 0x80] != 0) return C1Replacements[Code - 0x80];
  return Code;
}

}  // namespace

// ---------------------------------------------------------------------------
// The token in progress

Tokenizer::Tokenizer(TokenSink& S) : Sink(S) {}

void Tokenizer::SwitchTo(State S) {
  constexpr In Of[] = {In::Data, In::Rcdata, In::Rawtext, In::ScriptData, In::Plaintext, In::CdataSection};
  Now = Of[static_cast<int>(S)];
}

void Tokenizer::SetLastStartTag(std::string_view Tag) {
  LastStartTagLength = Tag.size() <= LastStartTagCapacity ? Tag.size() : LastStartTagCapacity + 1;
  for (std::size_t i = 0; i < Tag.size() && i < LastStartTagCapacity; ++i)
    LastStartTag[i] = Lower(static_cast<unsigned char>(Tag[i]));
}

void Tokenizer::SetCdataAllowed(bool Allowed) { CdataAllowed = Allowed; }

bool Tokenizer::AppropriateEndTag() const {
  return TempLength == LastStartTagLength && SameNoCase(Temp, {LastStartTag, LastStartTagLength});
}

// Text to the sink, as one run with what came before it where it can be.
// Every other call to the sink, and the end of each read, hand on what is
// held first (FlushText). Bytes that stay where they are until then (the
// page's piece, a constant) are kept where they are while they follow one
// another; the others (a reference's name or digits, the temporary buffer)
// are copied.
void Tokenizer::GatherText(std::string_view S, bool Stays) {
  if (TextLength > 0 && TextAt != TextBuffer) {
    if (TextLength > TextCapacity / 4) {  // a long run goes as it is
      Sink.Characters({TextAt, TextLength});
      TextLength = 0;
    } else {
      std::memcpy(TextBuffer, TextAt, TextLength);
    }
  }
  TextAt = TextBuffer;
  if (TextLength + S.size() > TextCapacity) {
    if (TextLength > 0) Sink.Characters({TextAt, TextLength});
    TextLength = 0;
    if (Stays || S.size() > TextCapacity) {
      TextAt = S.data(), TextLength = S.size();
      if (!Stays) FlushText();
      return;
    }
  }
  if (S.size() <= 8) {  // a reference's text, a LF: no call to copy it
    for (char b : S) TextBuffer[TextLength++] = b;
    return;
  }
  std::memcpy(TextBuffer + TextLength, S.data(), S.size());
  TextLength += S.size();
}

void Tokenizer::HandOnText() {
  Sink.Characters({TextAt, TextLength});
  TextLength = 0;
}

// A piece of a tag's name: a start tag's is kept as far as it could become
// the last start tag. Inline, for the name states.
[[gnu::always_inline]] inline void Tokenizer::PutTagName(std::string_view S) {
  if (Kind == TagKind::Start && TagNameLength + S.size() > LastStartTagCapacity) {
    TagNameLength = LastStartTagCapacity + 1;
  } else if (Kind == TagKind::Start) {
    for (char b : S) TagNameSoFar[TagNameLength++] = b;  // names are short: no call to copy them
  }
  Sink.Piece(Part::TagName, S);
}

// A piece of the token in progress, to the sink or, for an attribute's
// name not yet whole, to the name held.
void Tokenizer::Put(Part Which, std::string_view S) {
  switch (Which) {
    case Part::TagName:
      return PutTagName(S);
    case Part::AttributeName:
      if (!HoldingName) break;
      if (Names.size() + Name.size() + S.size() <= AttributeNamesBudget) {
        Name += S;
        return;
      }
      // Past the budget: this name and the tag's later ones go out unchecked.
      NamesOverBudget = true;
      HoldingName = false;
      Sink.BeginAttribute();
      if (!Name.empty()) Sink.Piece(Part::AttributeName, Name);
      break;
    case Part::AttributeValue:
      ValueGiven = true;
      if (DroppingValue) return;
      break;
    case Part::Comment:
      CommentGiven = true;
      break;
    default:
      break;
  }
  Sink.Piece(Which, S);
}

// Names are lower-cased: runs without an upper-case letter go as they are,
// the letters through a small buffer.
void Tokenizer::PutLowered(Part Which, const char* s, const char* e) {
  while (s < e) {
    const char* u = s;
    while (u < e && !IsUpper(static_cast<unsigned char>(*u))) ++u;
    if (u > s) Put(Which, {s, static_cast<std::size_t>(u - s)});
    char Buffer[64];
    std::size_t n = 0;
    while (u < e && n < sizeof Buffer && IsUpper(static_cast<unsigned char>(*u))) Buffer[n++] = Lower(*u++);
    if (n > 0) Put(Which, {Buffer, n});
    s = u;
  }
}

// "Flush code points consumed as a character reference". Stays: S's bytes
// stay where they are (the page's piece, the table of references).
void Tokenizer::Flush(std::string_view S, bool Stays) {
  if (Return == In::AttributeValueDoubleQuoted || Return == In::AttributeValueSingleQuoted ||
      Return == In::AttributeValueUnquoted)
    Put(Part::AttributeValue, S);
  else
    PutText(S, Stays);
}

[[gnu::always_inline]] inline void Tokenizer::StartTag(TagKind K) {
  FlushText();
  Kind = K;
  SelfClosing = false;
  TagNameLength = 0;
  NamesOverBudget = false;
  Names.clear();
  Known.clear();
  if (!KnownSet.empty()) KnownSet.clear();
  Sink.BeginTag(K);
}

void Tokenizer::EmitTag() {
  Now = In::Data;
  if (Kind == TagKind::Start) {
    LastStartTagLength = TagNameLength;
    std::memcpy(LastStartTag, TagNameSoFar, LastStartTagCapacity);  // whole: a fixed-size copy
  }
  Sink.EndTag(SelfClosing);
}

void Tokenizer::StartAttribute() {
  DroppingValue = false;
  ValueGiven = false;
  HoldingName = !NamesOverBudget;
  Name.clear();
  if (!HoldingName) Sink.BeginAttribute();
}

// Leaving the attribute name state: a name the tag already has drops the
// attribute; a new one is delivered and remembered. Few attributes are
// compared one by one; from this many on, through a hash set.
constexpr std::size_t FewAttributes = 16;

void Tokenizer::FinishAttributeName() {
  if (!HoldingName) return;
  HoldingName = false;
  const std::string_view N = Name;
  const bool Repeated = Known.size() < FewAttributes ? std::find(Known.begin(), Known.end(), N) != Known.end()
                                                     : KnownSet.contains(N);
  if (Repeated) {
    DroppingValue = true;
    return;
  }
  if (Names.capacity() < AttributeNamesBudget) Names.reserve(AttributeNamesBudget);  // never moves after this
  const std::string_view Kept(Names.data() + Names.size(), N.size());
  Names += N;
  if (Known.size() < FewAttributes) {
    Known.push_back(Kept);
    if (Known.size() == FewAttributes) KnownSet.insert(Known.begin(), Known.end());
  } else {
    KnownSet.insert(Kept);
  }
  Sink.BeginAttribute();
  Sink.Piece(Part::AttributeName, N);
}

void Tokenizer::EndQuotedValue() {
  if (!ValueGiven) Put(Part::AttributeValue, {});
}

void Tokenizer::StartComment() {
  FlushText();
  CommentGiven = false;
  Sink.BeginComment();
}

void Tokenizer::EmitComment() {
  if (!CommentGiven) Sink.Piece(Part::Comment, {});
  Sink.EndComment();
}

void Tokenizer::StartDoctype() {
  FlushText();
  ForceQuirks = false;
  Sink.BeginDoctype();
}

void Tokenizer::EmitDoctype() { Sink.EndDoctype(ForceQuirks); }

void Tokenizer::EmitEndOfFile() {
  FlushText();
  Ended = true;
  Sink.EndOfFile();
}

// ---------------------------------------------------------------------------
// The states shared by RCDATA, RAWTEXT and script data

// The "... end tag name state" of each: the name goes to the temporary
// buffer while it may still be the appropriate end tag; when it cannot be,
// "</" and the buffer go out as text and Fallback reads on.
const char* Tokenizer::EndTagName(int c, const char* p, const char* End, In Fallback) {
  if (IsAlpha(c)) {
    const char* e = p;
    while (e < End && IsAlpha(static_cast<unsigned char>(*e))) ++e;
    const auto n = static_cast<std::size_t>(e - p);
    if (LastStartTagLength <= LastStartTagCapacity && TempLength + n <= LastStartTagLength) {
      std::memcpy(Temp + TempLength, p, n);
      TempLength += n;
      return e;
    }
  } else if ((IsWhitespace(c) || c == '/' || c == '>') && AppropriateEndTag()) {
    Now = c == '>' ? In::Data : c == '/' ? In::SelfClosingStartTag : In::BeforeAttributeName;
    StartTag(TagKind::End);
    PutLowered(Part::TagName, Temp, Temp + TempLength);
    if (*p == '\r') SkipLf = true;
    if (c == '>') EmitTag();
    return p + 1;
  }
  Now = Fallback;
  Text("</");
  if (TempLength > 0) PutText({Temp, TempLength}, false);
  return p;
}

// The script data double escape start and end states: a run of letters is
// text, and its first bytes, lower-cased, are compared with "script".
const char* Tokenizer::DoubleEscape(int c, const char* p, const char* End, In Matched, In Otherwise) {
  constexpr std::string_view Script = "script";
  if (IsWhitespace(c) || c == '/' || c == '>') {
    Now = TempLength == Script.size() && std::string_view(Temp, TempLength) == Script ? Matched : Otherwise;
    if (*p == '\r') {
      SkipLf = true;
      Text("\n");
    } else {
      Text({p, 1});
    }
    return p + 1;
  }
  if (IsAlpha(c)) {
    const char* e = p;
    while (e < End && IsAlpha(static_cast<unsigned char>(*e))) ++e;
    for (const char* q = p; q < e && TempLength <= Script.size(); ++q) Temp[TempLength++] = Lower(*q);
    Text({p, static_cast<std::size_t>(e - p)});
    return e;
  }
  Now = Otherwise;
  return p;
}

// ---------------------------------------------------------------------------
// The states

// Reads [p, End) and answers where it stopped: End, or the first byte it
// needs more of the page to decide (a cut UTF-8 sequence, a keyword begun).
// With Final, End is the end of the page.
const char* Tokenizer::Run(const char* p, const char* End, const bool Final) {
  int c = Eof;             // the current input character (its first byte), or the end
  std::size_t Length = 0;  // of the current character, in bytes
  // The current input character, consumed; as text (a CR reads as LF).
  auto Consume = [&] {
    if (*p == '\r') SkipLf = true;
    p += Length;
  };
  auto Current = [&]() -> std::string_view { return *p == '\r' ? std::string_view("\n") : std::string_view(p, Length); };
  // A run of ordinary characters from p up to one of Stops (CR always
  // ends one), cut so that it holds whole UTF-8 sequences.
  auto RunTo = [&]<char... Stops>() -> std::string_view {
    const char* e = ScanTo<'\r', Stops...>(p, End);
    if (e == End && !Final) e = WholeSequences(p, End);
    const std::string_view Run(p, static_cast<std::size_t>(e - p));
    p = e;
    return Run;
  };
  // Text up to Stops, a CR as LF.
  auto TextTo = [&]<char... Stops>() {
    if (*p == '\r') {
      Text("\n");
      Consume();
    } else if (const std::string_view Run = RunTo.template operator()<Stops...>(); !Run.empty()) {
      Text(Run);
    }
  };
  auto PutTo = [&]<char... Stops>(Part Which) {
    if (*p == '\r') {
      Put(Which, "\n");
      Consume();
    } else if (const std::string_view Run = RunTo.template operator()<Stops...>(); !Run.empty()) {
      Put(Which, Run);
    }
  };
  // A name up to Stops (or a CR), lower-cased. Names are short: one byte
  // at a time through a table is quicker here than blocks.
  auto NameTo = [&]<char... Stops>(Part Which) {
    constexpr const std::array<uint8_t, 256>& Class = NameClasses<Stops...>;
    const char* e = p;
    uint8_t Upper = 0;
    for (; e < End && Class[static_cast<unsigned char>(*e)] != NameStop; ++e) Upper |= Class[static_cast<unsigned char>(*e)];
    if (e == End && !Final) e = WholeSequences(p, End);
    if (Upper)
      PutLowered(Which, p, e);
    else if (e > p && Which == Part::TagName)
      PutTagName({p, static_cast<std::size_t>(e - p)});
    else if (e > p)
      Put(Which, {p, static_cast<std::size_t>(e - p)});
    p = e;
  };
  // Data's '<' read: the tag open state's usual turns (a start tag, an end
  // tag) taken at once when the next characters are at hand.
  auto TagOpen = [&] {
    if (p < End && IsAlpha(static_cast<unsigned char>(*p))) {
      Now = In::TagName;
      StartTag(TagKind::Start);
    } else if (End - p >= 2 && *p == '/' && IsAlpha(static_cast<unsigned char>(p[1]))) {
      Now = In::TagName;
      ++p;
      StartTag(TagKind::End);
    } else {
      Now = In::TagOpen;
    }
  };
  // The "... end tag open" states after RCDATA, RAWTEXT and script data.
  auto EndTagOpen = [&](In Named, In Otherwise) {
    if (IsAlpha(c)) {
      Now = Named;
    } else {
      Now = Otherwise;
      Text("</");
    }
  };
  // The attribute value (double-quoted) and (single-quoted) states but for
  // the end of the page.
  auto QuotedValue = [&]<char Quote>() {
    if (c == Quote) {
      Now = In::AfterAttributeValueQuoted;
      EndQuotedValue();
      ++p;
    } else if (c == '&') {
      Return = Now;
      Now = In::CharacterReference;
      ++p;
    } else if (c == 0) {
      Put(Part::AttributeValue, Replacement);
      ++p;
    } else {
      PutTo.template operator()<Quote, '&', '\0'>(Part::AttributeValue);
      if (p < End && *p == Quote && !SkipLf) {  // the closing quote, taken at once
        Now = In::AfterAttributeValueQuoted;
        EndQuotedValue();
        ++p;
      }
    }
  };
  // What the DOCTYPE states before an identifier do with anything but
  // whitespace and the end: a quote begins the identifier Which, '>' ends
  // the DOCTYPE without it, anything else makes it bogus.
  auto Identifier = [&](Part Which) {
    const bool Public = Which == Part::DoctypePublicId;
    if (c == '"' || c == '\'') {
      if (Public)
        Now = c == '"' ? In::DoctypePublicIdentifierDoubleQuoted : In::DoctypePublicIdentifierSingleQuoted;
      else
        Now = c == '"' ? In::DoctypeSystemIdentifierDoubleQuoted : In::DoctypeSystemIdentifierSingleQuoted;
      ++p;
      Put(Which, {});
    } else if (c == '>') {
      Now = In::Data;
      ++p;
      ForceQuirks = true;
      EmitDoctype();
    } else {
      Now = In::BogusDoctype;
      ForceQuirks = true;
    }
  };
  // The DOCTYPE identifier (double-quoted) and (single-quoted) states but
  // for the end of the page.
  auto QuotedIdentifier = [&]<char Quote>(Part Which, In After) {
    if (c == Quote) {
      Now = After;
      ++p;
    } else if (c == 0) {
      Put(Which, Replacement);
      ++p;
    } else if (c == '>') {
      Now = In::Data;
      ++p;
      ForceQuirks = true;
      EmitDoctype();
    } else {
      PutTo.template operator()<Quote, '>', '\0'>(Which);
    }
  };
  // A digit of a numeric reference. Past the last code point the value
  // stays there: it is out of range whatever digits follow.
  auto AddDigit = [&](uint32_t Base, uint32_t Digit) {
    constexpr uint32_t OutOfRange = 0x110000;
    Code = std::min(Code * Base + Digit, OutOfRange);
  };
  // The end of the page inside a comment or a DOCTYPE: the token goes out.
  auto EndInComment = [&] {
    EmitComment();
    EmitEndOfFile();
    return p;
  };
  auto EndInDoctype = [&] {
    ForceQuirks = true;
    EmitDoctype();
    EmitEndOfFile();
    return p;
  };
  // The named reference whose whole name and ';' are at hand at q (after
  // its '&'): its index, After the byte after the ';'; or
  // NamedReferenceCount. Most references are read so, and a name with its
  // ';' is always the longest match.
  auto WholeName = [&](const char* q, const char*& After) -> std::size_t {
    const char* e = q;
    const char* Longest = End - q > static_cast<long>(LongestReferenceName) ? q + LongestReferenceName : End;
    uint32_t Hash = NameHashStart;
    for (; e < Longest && Alnum[static_cast<unsigned char>(*e)]; ++e) Hash = NameHashStep(Hash, *e);
    if (e == q || e == End || *e != ';') return NamedReferenceCount;
    After = e + 1;
    return Lookup({q, static_cast<std::size_t>(e + 1 - q)}, NameHashStep(Hash, ';'));
  };
  // Whether the next characters are Word: 1 yes, 0 no, -1 not known yet.
  auto Next = [&](std::string_view Word, bool AnyCase) {
    for (std::size_t i = 0; i < Word.size(); ++i) {
      if (p + i == End) return Final ? 0 : -1;
      if (AnyCase ? Lower(static_cast<unsigned char>(p[i])) != Word[i] : p[i] != Word[i]) return 0;
    }
    return 1;
  };

  for (;;) {
    if (SkipLf && p < End) {
      SkipLf = false;
      if (*p == '\n') {
        ++p;
        continue;
      }
    }
    c = Eof;
    Length = 0;
    if (p < End) {
      c = static_cast<unsigned char>(*p);
      Length = 1;
      if (c == '\r') {
        c = '\n';
      } else if (c >= 0x80) {
        const auto Want = static_cast<std::size_t>(utf8::LengthOf(c));
        while (Length < Want && p + Length < End && (static_cast<unsigned char>(p[Length]) & 0xC0) == 0x80) ++Length;
        if (Length < Want && p + Length == End && !Final) return p;
      }
    } else if (!Final) {
      return p;
    }
    switch (Now) {
      case In::Data: {
        const char* After = p;
        std::size_t Index = NamedReferenceCount;
        if (c == '&' && (Index = WholeName(p + 1, After)) < NamedReferenceCount) {
          p = After;
          Text(ReferenceText(Index));
        } else if (c == '&') {
          Return = In::Data;
          Now = In::CharacterReference;
          ++p;
        } else if (c == '<') {
          ++p;
          TagOpen();
        } else if (c == 0) {
          const std::string_view Nuls = Repeats(p, End, '\0');  // as they are (a parse error)
          Text(Nuls);
          p += Nuls.size();
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else if (*p == '\r') {
          Text("\n");
          Consume();
        } else {
          // A run that ends at '<' with nothing held before it goes on at
          // once: a tag most often follows, and would hand it on anyway.
          // Text and the references in it that are read whole, up to
          // anything else.
          for (;;) {
            const std::string_view Run = RunTo.template operator()<'<', '&', '\0'>();
            if (p < End && *p == '<' && TextLength == 0) {
              if (!Run.empty()) Sink.Characters(Run);
              if (Now == In::Data) ++p, TagOpen();
              break;
            }
            Text(Run);
            if (p == End || *p != '&' || (Index = WholeName(p + 1, After)) == NamedReferenceCount) break;
            p = After;
            Text(ReferenceText(Index));
            if (p == End || *p == '\r' || *p == '<' || *p == '&' || *p == '\0' || Now != In::Data) break;
          }
        }
        break;
      }

      case In::Rcdata:
        if (c == '&') {
          Return = In::Rcdata;
          Now = In::CharacterReference;
          ++p;
        } else if (c == '<') {
          Now = In::RcdataLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<'<', '&', '\0'>();
        }
        break;

      case In::Rawtext:
        if (c == '<') {
          Now = In::RawtextLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<'<', '\0'>();
        }
        break;

      case In::ScriptData:
        if (c == '<') {
          Now = In::ScriptDataLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<'<', '\0'>();
        }
        break;

      case In::Plaintext:
        if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<'\0'>();
        }
        break;

      case In::TagOpen:
        if (c == '!') {
          Now = In::MarkupDeclarationOpen;
          ++p;
        } else if (c == '/') {
          Now = In::EndTagOpen;
          ++p;
        } else if (IsAlpha(c)) {
          Now = In::TagName;
          StartTag(TagKind::Start);
        } else if (c == '?') {
          Now = In::BogusComment;
          StartComment();
        } else {
          Now = In::Data;
          Text("<");
        }
        break;

      case In::EndTagOpen:
        if (IsAlpha(c)) {
          Now = In::TagName;
          StartTag(TagKind::End);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
        } else if (c == Eof) {
          Text("</");
          EmitEndOfFile();
          return p;
        } else {
          Now = In::BogusComment;
          StartComment();
        }
        break;

      case In::TagName:
        if (IsWhitespace(c)) {
          Now = In::BeforeAttributeName;
          Consume();
        } else if (c == '/') {
          Now = In::SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == 0) {
          Put(Part::TagName, Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          NameTo.template operator()<'\t', '\n', '\f', ' ', '/', '>', '\0'>(Part::TagName);
          if (p < End && *p == '>' && Now == In::TagName) ++p, EmitTag();  // the usual end, taken at once
        }
        break;

      case In::RcdataLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::RcdataEndTagOpen;
          ++p;
        } else {
          Now = In::Rcdata;
          Text("<");
        }
        break;

      case In::RcdataEndTagOpen:
        EndTagOpen(In::RcdataEndTagName, In::Rcdata);
        break;

      case In::RcdataEndTagName:
        p = EndTagName(c, p, End, In::Rcdata);
        break;

      case In::RawtextLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::RawtextEndTagOpen;
          ++p;
        } else {
          Now = In::Rawtext;
          Text("<");
        }
        break;

      case In::RawtextEndTagOpen:
        EndTagOpen(In::RawtextEndTagName, In::Rawtext);
        break;

      case In::RawtextEndTagName:
        p = EndTagName(c, p, End, In::Rawtext);
        break;

      case In::ScriptDataLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::ScriptDataEndTagOpen;
          ++p;
        } else if (c == '!') {
          Now = In::ScriptDataEscapeStart;
          Text("<!");
          ++p;
        } else {
          Now = In::ScriptData;
          Text("<");
        }
        break;

      case In::ScriptDataEndTagOpen:
        EndTagOpen(In::ScriptDataEndTagName, In::ScriptData);
        break;

      case In::ScriptDataEndTagName:
        p = EndTagName(c, p, End, In::ScriptData);
        break;

      case In::ScriptDataEscapeStart:
        if (c == '-') {
          Now = In::ScriptDataEscapeStartDash;
          Text("-");
          ++p;
        } else {
          Now = In::ScriptData;
        }
        break;

      case In::ScriptDataEscapeStartDash:
        if (c == '-') {
          Now = In::ScriptDataEscapedDashDash;
          Text("-");
          ++p;
        } else {
          Now = In::ScriptData;
        }
        break;

      case In::ScriptDataEscaped:
        if (c == '-') {
          Now = In::ScriptDataEscapedDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataEscapedLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<'-', '<', '\0'>();
        }
        break;

      case In::ScriptDataEscapedDash:
        if (c == '-') {
          Now = In::ScriptDataEscapedDashDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataEscapedLessThanSign;
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataEscaped;
          Text(c == 0 ? Replacement : Current());
          Consume();
        }
        break;

      case In::ScriptDataEscapedDashDash:
        if (c == '-') {
          const std::string_view Dashes = Repeats(p, End, '-');  // each is emitted, the state stays
          Text(Dashes);
          p += Dashes.size();
        } else if (c == '<') {
          Now = In::ScriptDataEscapedLessThanSign;
          ++p;
        } else if (c == '>') {
          Now = In::ScriptData;
          Text(">");
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataEscaped;
          Text(c == 0 ? Replacement : Current());
          Consume();
        }
        break;

      case In::ScriptDataEscapedLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::ScriptDataEscapedEndTagOpen;
          ++p;
        } else if (IsAlpha(c)) {
          TempLength = 0;
          Now = In::ScriptDataDoubleEscapeStart;
          Text("<");
        } else {
          Now = In::ScriptDataEscaped;
          Text("<");
        }
        break;

      case In::ScriptDataEscapedEndTagOpen:
        EndTagOpen(In::ScriptDataEscapedEndTagName, In::ScriptDataEscaped);
        break;

      case In::ScriptDataEscapedEndTagName:
        p = EndTagName(c, p, End, In::ScriptDataEscaped);
        break;

      case In::ScriptDataDoubleEscapeStart:
        p = DoubleEscape(c, p, End, In::ScriptDataDoubleEscaped, In::ScriptDataEscaped);
        break;

      case In::ScriptDataDoubleEscaped:
        if (c == '-') {
          Now = In::ScriptDataDoubleEscapedDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataDoubleEscapedLessThanSign;
          Text("<");
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<'-', '<', '\0'>();
        }
        break;

      case In::ScriptDataDoubleEscapedDash:
        if (c == '-') {
          Now = In::ScriptDataDoubleEscapedDashDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataDoubleEscapedLessThanSign;
          Text("<");
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataDoubleEscaped;
          Text(c == 0 ? Replacement : Current());
          Consume();
        }
        break;

      case In::ScriptDataDoubleEscapedDashDash:
        if (c == '-') {
          const std::string_view Dashes = Repeats(p, End, '-');  // each is emitted, the state stays
          Text(Dashes);
          p += Dashes.size();
        } else if (c == '<') {
          Now = In::ScriptDataDoubleEscapedLessThanSign;
          Text("<");
          ++p;
        } else if (c == '>') {
          Now = In::ScriptData;
          Text(">");
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataDoubleEscaped;
          Text(c == 0 ? Replacement : Current());
          Consume();
        }
        break;

      case In::ScriptDataDoubleEscapedLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::ScriptDataDoubleEscapeEnd;
          Text("/");
          ++p;
        } else {
          Now = In::ScriptDataDoubleEscaped;
        }
        break;

      case In::ScriptDataDoubleEscapeEnd:
        p = DoubleEscape(c, p, End, In::ScriptDataEscaped, In::ScriptDataDoubleEscaped);
        break;

      case In::BeforeAttributeName:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '/' || c == '>' || c == Eof) {
          Now = In::AfterAttributeName;
        } else if (c == '=') {
          Now = In::AttributeName;
          StartAttribute();
          Put(Part::AttributeName, "=");
          ++p;
        } else {
          Now = In::AttributeName;
          StartAttribute();
        }
        break;

      case In::AttributeName:
        if (IsWhitespace(c) || c == '/' || c == '>' || c == Eof) {
          Now = In::AfterAttributeName;
          FinishAttributeName();
        } else if (c == '=') {
          Now = In::BeforeAttributeValue;
          FinishAttributeName();
          ++p;
        } else if (c == 0) {
          Put(Part::AttributeName, Replacement);
          ++p;
        } else {
          NameTo.template operator()<'\t', '\n', '\f', ' ', '/', '>', '=', '\0'>(Part::AttributeName);
          if (End - p >= 2 && p[0] == '=' && (p[1] == '"' || p[1] == '\'')) {
            // The usual name="value": the before attribute value state's turn taken at once.
            Now = p[1] == '"' ? In::AttributeValueDoubleQuoted : In::AttributeValueSingleQuoted;
            FinishAttributeName();
            p += 2;
          }
        }
        break;

      case In::AfterAttributeName:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '/') {
          Now = In::SelfClosingStartTag;
          ++p;
        } else if (c == '=') {
          Now = In::BeforeAttributeValue;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          Now = In::AttributeName;
          StartAttribute();
        }
        break;

      case In::BeforeAttributeValue:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '"') {
          Now = In::AttributeValueDoubleQuoted;
          ++p;
        } else if (c == '\'') {
          Now = In::AttributeValueSingleQuoted;
          ++p;
        } else if (c == '>') {
          ++p;  // a missing value (a parse error)
          EmitTag();
        } else {
          Now = In::AttributeValueUnquoted;
        }
        break;

      case In::AttributeValueDoubleQuoted:
        if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        }
        QuotedValue.template operator()<'"'>();
        break;

      case In::AttributeValueSingleQuoted:
        if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        }
        QuotedValue.template operator()<'\''>();
        break;

      case In::AttributeValueUnquoted:
        if (IsWhitespace(c)) {
          Now = In::BeforeAttributeName;
          Consume();
        } else if (c == '&') {
          Return = In::AttributeValueUnquoted;
          Now = In::CharacterReference;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == 0) {
          Put(Part::AttributeValue, Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          // '"', '\'', '<', '=' and '`' are parse errors, kept in the value.
          PutTo.template operator()<'\t', '\n', '\f', ' ', '&', '>', '\0'>(Part::AttributeValue);
        }
        break;

      case In::AfterAttributeValueQuoted:
        if (IsWhitespace(c)) {
          Now = In::BeforeAttributeName;
          Consume();
        } else if (c == '/') {
          Now = In::SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          Now = In::BeforeAttributeName;
        }
        break;

      case In::SelfClosingStartTag:
        if (c == '>') {
          SelfClosing = true;
          ++p;
          EmitTag();
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          Now = In::BeforeAttributeName;
        }
        break;

      case In::BogusComment:
        if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == Eof) {
          return EndInComment();
        } else if (c == 0) {
          Put(Part::Comment, Replacement);
          ++p;
        } else {
          PutTo.template operator()<'>', '\0'>(Part::Comment);
        }
        break;

      case In::MarkupDeclarationOpen: {
        const int Dashes = Next("--", false);
        const int Doctype = Dashes == 0 ? Next("doctype", true) : 0;
        const int Cdata = Dashes == 0 && Doctype == 0 ? Next("[CDATA[", false) : 0;
        if (Dashes < 0 || Doctype < 0 || Cdata < 0) return p;
        if (Dashes > 0) {
          Now = In::CommentStart;
          p += 2;
          StartComment();
        } else if (Doctype > 0) {
          Now = In::Doctype;
          p += 7;
        } else if (Cdata > 0 && CdataAllowed) {
          Now = In::CdataSection;
          p += 7;
        } else if (Cdata > 0) {
          Now = In::BogusComment;
          p += 7;
          StartComment();
          Put(Part::Comment, "[CDATA[");
        } else {
          Now = In::BogusComment;
          StartComment();
        }
        break;
      }

      case In::CommentStart:
        if (c == '-') {
          Now = In::CommentStartDash;
          ++p;
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else {
          Now = In::Comment;
        }
        break;

      case In::CommentStartDash:
        if (c == '-') {
          Now = In::CommentEnd;
          ++p;
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "-");
        }
        break;

      case In::Comment:
        if (c == '<') {
          Now = In::CommentLessThanSign;
          Put(Part::Comment, "<");
          ++p;
        } else if (c == '-') {
          Now = In::CommentEndDash;
          ++p;
        } else if (c == 0) {
          Put(Part::Comment, Replacement);
          ++p;
        } else if (c == Eof) {
          return EndInComment();
        } else {
          PutTo.template operator()<'<', '-', '\0'>(Part::Comment);
        }
        break;

      case In::CommentLessThanSign:
        if (c == '!') {
          Now = In::CommentLessThanSignBang;
          Put(Part::Comment, "!");
          ++p;
        } else if (c == '<') {
          Put(Part::Comment, "<");
          ++p;
        } else {
          Now = In::Comment;
        }
        break;

      case In::CommentLessThanSignBang:
        if (c == '-') {
          Now = In::CommentLessThanSignBangDash;
          ++p;
        } else {
          Now = In::Comment;
        }
        break;

      case In::CommentLessThanSignBangDash:
        if (c == '-') {
          Now = In::CommentLessThanSignBangDashDash;
          ++p;
        } else {
          Now = In::CommentEndDash;
        }
        break;

      case In::CommentLessThanSignBangDashDash:
        Now = In::CommentEnd;  // anything but '>' or the end is a nested comment (a parse error)
        break;

      case In::CommentEndDash:
        if (c == '-') {
          Now = In::CommentEnd;
          ++p;
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "-");
        }
        break;

      case In::CommentEnd:
        if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == '!') {
          Now = In::CommentEndBang;
          ++p;
        } else if (c == '-') {
          const std::string_view Dashes = Repeats(p, End, '-');  // each is one more '-' of the comment
          Put(Part::Comment, Dashes);
          p += Dashes.size();
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "--");
        }
        break;

      case In::CommentEndBang:
        if (c == '-') {
          Now = In::CommentEndDash;
          Put(Part::Comment, "--!");
          ++p;
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "--!");
        }
        break;

      case In::Doctype:
        if (IsWhitespace(c)) {
          Now = In::BeforeDoctypeName;
          Consume();
        } else if (c == Eof) {
          StartDoctype();
          return EndInDoctype();
        } else {
          Now = In::BeforeDoctypeName;
        }
        break;

      case In::BeforeDoctypeName:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          StartDoctype();
          ForceQuirks = true;
          EmitDoctype();
        } else if (c == Eof) {
          StartDoctype();
          return EndInDoctype();
        } else {
          Now = In::DoctypeName;
          StartDoctype();
        }
        break;

      case In::DoctypeName:
        if (IsWhitespace(c)) {
          Now = In::AfterDoctypeName;
          Consume();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == 0) {
          Put(Part::DoctypeName, Replacement);
          ++p;
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          NameTo.template operator()<'\t', '\n', '\f', ' ', '>', '\0'>(Part::DoctypeName);
        }
        break;

      case In::AfterDoctypeName:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          const int Public = Next("public", true);
          const int System = Public == 0 ? Next("system", true) : 0;
          if (Public < 0 || System < 0) return p;
          if (Public > 0) {
            Now = In::AfterDoctypePublicKeyword;
            p += 6;
          } else if (System > 0) {
            Now = In::AfterDoctypeSystemKeyword;
            p += 6;
          } else {
            Now = In::BogusDoctype;
            ForceQuirks = true;
          }
        }
        break;

      case In::AfterDoctypePublicKeyword:
        if (IsWhitespace(c)) {
          Now = In::BeforeDoctypePublicIdentifier;
          Consume();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypePublicId);  // a quote right after the keyword is a parse error, read the same
        }
        break;

      case In::BeforeDoctypePublicIdentifier:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypePublicId);
        }
        break;

      case In::DoctypePublicIdentifierDoubleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'"'>(Part::DoctypePublicId, In::AfterDoctypePublicIdentifier);
        break;

      case In::DoctypePublicIdentifierSingleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'\''>(Part::DoctypePublicId, In::AfterDoctypePublicIdentifier);
        break;

      case In::AfterDoctypePublicIdentifier:
        if (IsWhitespace(c)) {
          Now = In::BetweenDoctypePublicAndSystemIdentifiers;
          Consume();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);  // a quote right after the public one is a parse error, read the same
        }
        break;

      case In::BetweenDoctypePublicAndSystemIdentifiers:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);
        }
        break;

      case In::AfterDoctypeSystemKeyword:
        if (IsWhitespace(c)) {
          Now = In::BeforeDoctypeSystemIdentifier;
          Consume();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);  // a quote right after the keyword is a parse error, read the same
        }
        break;

      case In::BeforeDoctypeSystemIdentifier:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);
        }
        break;

      case In::DoctypeSystemIdentifierDoubleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'"'>(Part::DoctypeSystemId, In::AfterDoctypeSystemIdentifier);
        break;

      case In::DoctypeSystemIdentifierSingleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'\''>(Part::DoctypeSystemId, In::AfterDoctypeSystemIdentifier);
        break;

      case In::AfterDoctypeSystemIdentifier:
        if (IsWhitespace(c)) {
          Consume();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Now = In::BogusDoctype;  // a parse error, but not quirks
        }
        break;

      case In::BogusDoctype:
        if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          EmitDoctype();
          EmitEndOfFile();
          return p;
        } else {
          p = ScanTo<'>'>(p, End);  // everything else is ignored
        }
        break;

      case In::CdataSection:
        if (c == ']') {
          Now = In::CdataSectionBracket;
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo.template operator()<']'>();
        }
        break;

      case In::CdataSectionBracket:
        if (c == ']') {
          Now = In::CdataSectionEnd;
          ++p;
        } else {
          Now = In::CdataSection;
          Text("]");
        }
        break;

      case In::CdataSectionEnd:
        if (c == ']') {
          const std::string_view Brackets = Repeats(p, End, ']');
          Text(Brackets);
          p += Brackets.size();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
        } else {
          Now = In::CdataSection;
          Text("]]");
        }
        break;

      case In::CharacterReference:
        Reference[0] = '&';
        ReferenceLength = 1;
        if (IsAlnum(c)) {
          const char* After = p;
          if (const std::size_t Index = WholeName(p, After); Index < NamedReferenceCount) {
            Now = Return;
            p = After;
            Flush(ReferenceText(Index));
            break;
          }
          Now = In::NamedCharacterReference;
          First = 0;
          Last = NamedReferenceCount;
          MatchLength = 0;
        } else if (c == '#') {
          Now = In::NumericCharacterReference;
          ++p;
        } else {
          Now = Return;
          Flush("&");
        }
        break;

      case In::NamedCharacterReference: {
        // The name grows while some name of the table begins with it; the
        // longest whole name met on the way is the match.
        if (c != Eof && ReferenceLength <= LongestReferenceName) {
          std::size_t Lo = First, Hi = Last;
          Narrow(Lo, Hi, ReferenceLength - 1, static_cast<char>(c));
          if (Lo < Hi) {
            First = Lo, Last = Hi;
            Reference[ReferenceLength++] = static_cast<char>(c);
            if (ReferenceName(First).size() == ReferenceLength - 1) Match = First, MatchLength = ReferenceLength;
            ++p;
            break;
          }
        }
        const std::string_view Held(Reference, ReferenceLength);
        if (MatchLength == 0) {
          Now = In::AmbiguousAmpersand;
          Flush(Held, false);
          break;
        }
        // What follows the match: the rest of the name read, or c.
        const int After = MatchLength < ReferenceLength ? Reference[MatchLength] : c;
        const bool InAttribute = Return != In::Data && Return != In::Rcdata;
        Now = Return;
        if (InAttribute && Reference[MatchLength - 1] != ';' && (After == '=' || IsAlnum(After))) {
          Flush(Held, false);  // for historical reasons, as it is
        } else {
          Flush(ReferenceText(Match));
          if (MatchLength < ReferenceLength) Flush(Held.substr(MatchLength), false);
        }
        break;
      }

      case In::AmbiguousAmpersand:
        if (IsAlnum(c)) {
          const char* e = p;
          while (e < End && IsAlnum(static_cast<unsigned char>(*e))) ++e;
          Flush({p, static_cast<std::size_t>(e - p)});
          p = e;
        } else {
          Now = Return;  // ';' is a parse error, read the same
        }
        break;

      case In::NumericCharacterReference:
        Code = 0;
        if (c == 'x' || c == 'X') {
          HexMark = static_cast<char>(c);
          Now = In::HexadecimalCharacterReferenceStart;
          ++p;
        } else {
          Now = In::DecimalCharacterReferenceStart;
        }
        break;

      case In::HexadecimalCharacterReferenceStart:
        if (IsHex(c)) {
          Now = In::HexadecimalCharacterReference;
        } else {
          Now = Return;
          Flush(HexMark == 'x' ? "&#x" : "&#X");
        }
        break;

      case In::DecimalCharacterReferenceStart:
        if (IsDigit(c)) {
          Now = In::DecimalCharacterReference;
        } else {
          Now = Return;
          Flush("&#");
        }
        break;

      case In::HexadecimalCharacterReference:
        if (IsHex(c)) {
          AddDigit(16, IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
          ++p;
        } else {
          Now = In::NumericCharacterReferenceEnd;
          if (c == ';') ++p;  // otherwise a parse error, and c is read again
        }
        break;

      case In::DecimalCharacterReference:
        if (IsDigit(c)) {
          AddDigit(10, c - '0');
          ++p;
        } else {
          Now = In::NumericCharacterReferenceEnd;
          if (c == ';') ++p;  // otherwise a parse error, and c is read again
        }
        break;

      case In::NumericCharacterReferenceEnd: {
        char Bytes[4];
        Now = Return;
        Flush({Bytes, utf8::Encode(Checked(Code), Bytes)}, false);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The page's pieces

void Tokenizer::Feed(const char* Utf8, std::size_t Count) {
  if (Ended) return;
  // Bytes held from the last piece are read first, with as many of this
  // piece's as they need.
  while (HoldLength > 0 && Count > 0) {
    const std::size_t Taken = std::min(Count, HoldCapacity - HoldLength);
    std::memcpy(Hold + HoldLength, Utf8, Taken);
    HoldLength += Taken, Utf8 += Taken, Count -= Taken;
    const char* Stop = Run(Hold, Hold + HoldLength, false);
    FlushText();
    HoldLength = static_cast<std::size_t>(Hold + HoldLength - Stop);
    std::memmove(Hold, Stop, HoldLength);
  }
  if (Count == 0) return;
  const char* Stop = Run(Utf8, Utf8 + Count, false);
  FlushText();
  HoldLength = static_cast<std::size_t>(Utf8 + Count - Stop);
  std::memcpy(Hold, Stop, HoldLength);
}

void Tokenizer::Finish() {
  if (Ended) return;
  Run(Hold, Hold + HoldLength, true);
  FlushText();
  HoldLength = 0;
}

}  // namespace htm2txt::html
