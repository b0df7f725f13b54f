// The scanner reads from a carried buffer that always begins between two
// tags; a construct cut by the end of a piece waits there for the next. It
// stops reading itself (Hand) at the first thing whose reading it would
// have to share with the tokenizer to get right, and feeds the buffer from
// that point, and every later piece, to xml::XmlFeed instead.
#include "convert/office/sheet_xml.h"

#include <array>
#include <memory>
#include <optional>

#include "convert/chars/block.h"
#include "convert/chars/utf8.h"

namespace htm2txt::office {

namespace {

// A construct longer than this (a tag of a million attributes, a value of
// megabytes) goes to the general path, whose bounds then apply.
constexpr std::size_t CarryLimit = xml::XmlTagBytesLimit + zip::PieceSize;
constexpr std::size_t PrescanBytes = encoding::PageDecoder::PrescanLength;

// The bytes of a tag, by class: 1 space, 2 a byte of a name; the others
// (/ > = < " ' & NUL FF, and non-ASCII, which the decoder may replace) end
// a name or are left to the general path.
constexpr std::array<uint8_t, 256> TagBytes = [] {
  std::array<uint8_t, 256> T{};
  for (int c = 0; c < 0x80; ++c) T[static_cast<std::size_t>(c)] = 2;
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) T[c] = 1;
  for (const unsigned char c : {'/', '>', '=', '<', '"', '\'', '&', '\0', '\f'}) T[c] = 0;
  return T;
}();
bool Space(char c) { return TagBytes[static_cast<unsigned char>(c)] == 1; }
bool NameByte(char c) { return TagBytes[static_cast<unsigned char>(c)] == 2; }
bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A byte by a plain loop: what it looks for is a few bytes on (a cell's
// value, an attribute's), where calling memchr costs more than it saves.
const char* Find(const char* P, const char* End, char c) {
  for (; P < End; ++P)
    if (*P == c) return P;
  return nullptr;
}

std::string_view Local(std::string_view Name) {
  const std::size_t Colon = Name.rfind(':');
  return Colon == std::string_view::npos ? Name : Name.substr(Colon + 1);
}

// ASCII letters lowered, as the tokenizer lowers names.
std::string_view Lowered(std::string_view Name, std::string& Buffer) {
  Buffer.assign(Name);
  for (char& c : Buffer)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Buffer;
}

// A value the scanner takes as it is: printable ASCII without a reference.
bool Plain(std::string_view Value) {
  for (char c : Value)
    if (c < 0x20 || c > 0x7e || c == '&') return false;
  return true;
}

// The length of the valid UTF-8 sequence at P (before End), 0 if there is none.
std::size_t Utf8Length(const unsigned char* P, const unsigned char* End) {
  const unsigned char c = P[0];
  std::size_t N = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (N == 0 || static_cast<std::size_t>(End - P) < N) return 0;
  unsigned char Low = 0x80, High = 0xbf;
  if (c == 0xe0) Low = 0xa0;
  else if (c == 0xed) High = 0x9f;
  else if (c == 0xf0) Low = 0x90;
  else if (c == 0xf4) High = 0x8f;
  if (P[1] < Low || P[1] > High) return 0;
  for (std::size_t i = 2; i < N; ++i)
    if (P[i] < 0x80 || P[i] > 0xbf) return 0;
  return N;
}

// One of XML's five entities or a numeric reference at P ('&'), decoded
// into Out; the bytes it took, or 0 for any other (left to the general
// path, as are references to characters the tokenizer would replace).
std::size_t Reference(std::string_view P, std::string& Out) {
  static constexpr std::pair<std::string_view, char> Named[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& [Name, Char] : Named)
    if (P.substr(0, Name.size()) == Name) return Out += Char, Name.size();
  if (P.size() < 4 || P[1] != '#') return 0;
  const bool Hex = P[2] == 'x' || P[2] == 'X';
  std::size_t i = Hex ? 3 : 2;
  uint32_t C = 0;
  const std::size_t First = i;
  for (; i < P.size() && i < First + 8; ++i) {
    const char c = P[i];
    const int Digit = c >= '0' && c <= '9'           ? c - '0'
                      : Hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : Hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
    if (Digit < 0) break;
    C = C * (Hex ? 16 : 10) + static_cast<uint32_t>(Digit);
  }
  if (i == First || i >= P.size() || P[i] != ';') return 0;
  const bool Kept = C == 0x9 || C == 0xa || (C >= 0x20 && C <= 0x7e) ||
                    (C >= 0xa0 && C <= 0x10ffff && (C < 0xd800 || C > 0xdfff));
  if (!Kept) return 0;
  char Bytes[4];
  Out.append(Bytes, utf8::Encode(C, Bytes));
  return i + 1;
}

}  // namespace

class SheetScan {
 public:
  explicit SheetScan(SheetEvents& Events) : Events(Events) {}

  bool Feed(const char* Bytes, std::size_t Count) {
    if (Slow) return Slow->Feed(Bytes, Count);
    Carry.append(Bytes, Count);
    if (Kind == Mode::Sniff && Carry.size() >= PrescanBytes) Sniff();
    if (!Slow && Kind != Mode::Sniff) Scan();
    return Events.Exceeded.empty() && !Events.Enough();
  }

  bool HandedOver() const { return Slow != nullptr; }

  void Finish() {
    if (!Slow && Kind == Mode::Sniff) Sniff();
    if (!Slow && Kind != Mode::Sniff) Scan(true);
    // What is left is cut by the document's end: the general path says how.
    if (!Slow && !Carry.empty()) Hand(0);
    if (Slow) Slow->Finish();
  }

 private:
  // How the bytes are known to be encoded: UTF-8 by a byte order mark or
  // the declaration; else, for the decoder, not yet known, so the scanner
  // reads only ASCII.
  enum class Mode { Sniff, Utf8, Ascii };

  // The encoding from the first bytes, as the decoder chooses it: a byte
  // order mark, else the prescan's <meta>, else the XML declaration's.
  void Sniff() {
    const std::string_view Head = std::string_view(Carry).substr(0, PrescanBytes);
    Kind = Mode::Ascii;
    if (Head.starts_with("\xEF\xBB\xBF")) {
      Kind = Mode::Utf8;
      Carry.erase(0, 3);
      Passed = 3;
      return;
    }
    if (Head.starts_with("\xFE\xFF") || Head.starts_with("\xFF\xFE")) return Hand(0, std::nullopt);
    std::optional<encoding::Encoding> Declared = encoding::PrescanMeta(Head);
    if (!Declared) Declared = encoding::XmlDeclarationEncoding(Head);
    if (Declared && *Declared != encoding::Encoding::Utf8) return Hand(0, std::nullopt);
    if (Declared) Kind = Mode::Utf8;
  }

  // The general path from Carry[At] on (a point between two tags), the
  // bytes' encoding as known (from the start: its own to choose).
  void Hand(std::size_t At, std::optional<encoding::Encoding> Known) {
    Slow = std::make_unique<xml::XmlFeed>(Events, Known);
    // Past the part's start, a fresh decoder would look for a byte order
    // mark and prescan again where the part's own decoder no longer does:
    // a comment as long as the prescan, which the handler is not told of,
    // takes its place.
    if (Passed + At > 0) {
      const std::string Blind = "<!--" + std::string(PrescanBytes - 7, ' ') + "-->";
      Slow->Feed(Blind.data(), Blind.size());
    }
    Slow->Feed(Carry.data() + At, Carry.size() - At);
    Carry.clear();
    Carry.shrink_to_fit();
  }
  void Hand(std::size_t At) {
    Hand(At, Kind == Mode::Utf8 ? std::optional(encoding::Encoding::Utf8) : std::nullopt);
  }

  // Undeclared, the decoder takes the bytes for UTF-8 when its first
  // non-ASCII ones and the rest of their piece are valid UTF-8 (a sequence
  // cut at the piece's end waiting), else for windows-1252; when the piece
  // ends inside the first sequence, the choice waits for the next one; a
  // sequence cut by the part's end is not valid. False while it waits.
  bool Decide(bool AtEnd) {
    const auto* P = reinterpret_cast<const unsigned char*>(Carry.data());
    const auto* End = P + Carry.size();
    while (End - P >= BlockSize && !Any(Load(reinterpret_cast<const char*>(P)) & 0x80)) P += BlockSize;
    while (P < End && *P < 0x80) ++P;
    if (P == End) return true;
    if (Utf8Length(P, End) == 0 && Cut(P, End)) {
      if (!AtEnd) return false;
      Hand(0, encoding::Encoding::Windows1252);
      return true;
    }
    while (P < End) {
      if (*P < 0x80) {
        ++P;
        continue;
      }
      const std::size_t N = Utf8Length(P, End);
      if (N == 0 && (AtEnd || !Cut(P, End))) {
        Hand(0, encoding::Encoding::Windows1252);
        return true;
      }
      if (N == 0) break;
      P += N;
    }
    Kind = Mode::Utf8;
    return true;
  }

  // The bytes to the end are the start of a valid sequence, cut.
  static bool Cut(const unsigned char* P, const unsigned char* End) {
    unsigned char Whole[4] = {P[0], 0x80, 0x80, 0x80};
    const std::size_t Have = static_cast<std::size_t>(End - P);
    if (Have >= 4) return false;
    if (P[0] == 0xe0 || P[0] == 0xf0) Whole[1] = 0xa0;
    for (std::size_t i = 1; i < Have; ++i) Whole[i] = P[i];
    return Utf8Length(Whole, Whole + 4) > Have;
  }

  enum class Step { Done, Wait, Hand };

  void Scan(bool AtEnd = false) {
    if (Kind == Mode::Ascii && !Decide(AtEnd)) return;
    if (Slow) return;
    const char* const Begin = Carry.data();
    const char* const End = Begin + Carry.size();
    const char* P = Begin;
    while (P < End) {  // (a sheet's handler passes no bound itself)
      if (*P != '<') {
        const char* Lt = Find(P, End, '<');
        if (!Events.WantsText()) {
          P = Lt != nullptr ? Lt : End;
          continue;
        }
        if (Lt == nullptr) break;
        if (!Text(std::string_view(P, static_cast<std::size_t>(Lt - P)))) return Hand(static_cast<std::size_t>(P - Begin));
        P = Lt;
        continue;
      }
      // A cell's own short tags, most of the part, matched whole.
      if (End - P >= 4 && P[2] == '>' && P[1] == 'v') {
        Events.Open("v", {}, {}, {});
        P += 3;
        continue;
      }
      if (End - P >= 4 && P[1] == '/' && P[3] == '>' && (P[2] == 'v' || P[2] == 'c')) {
        Events.End(P[2] == 'v' ? "v" : "c");
        P += 4;
        continue;
      }
      if (End - P >= 3 && P[1] == 'c' && P[2] == ' ') {
        if (const char* Next = CellTag(P, End)) {
          P = Next;
          continue;
        }
      }
      const char* Next = P;
      const Step S = Tag(P, End, Next);
      if (S == Step::Wait) break;
      if (S == Step::Hand) return Hand(static_cast<std::size_t>(P - Begin));
      P = Next;
    }
    Passed += static_cast<std::size_t>(P - Begin);
    Carry.erase(0, static_cast<std::size_t>(P - Begin));
    if (Carry.size() > CarryLimit) Hand(0);
  }

  // Character data kept, its references decoded; false to hand over.
  bool Text(std::string_view T) {
    std::size_t Run = 0;
    while (Run < T.size() && T[Run] >= 0x20 && T[Run] <= 0x7e && T[Run] != '&') ++Run;
    if (Run == T.size()) return Events.Text(T), true;
    Decoded.assign(T.substr(0, Run));
    for (std::size_t i = Run; i < T.size();) {
      const char c = T[i];
      if (c == '&') {
        const std::size_t Took = Reference(T.substr(i), Decoded);
        if (Took == 0) return false;
        i += Took;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        const auto* U = reinterpret_cast<const unsigned char*>(T.data());
        const std::size_t N = Utf8Length(U + i, U + T.size());
        if (N == 0) return false;
        Decoded.append(T.substr(i, N));
        i += N;
      } else if ((c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n') {
        Decoded += c;
        ++i;
      } else {
        return false;
      }
    }
    Events.Text(Decoded);
    return true;
  }

  // A cell's start tag at P ("<c ") as sheets write it: r, s and t each at
  // most once, a space before each, their plain values in double quotes.
  // Past it, or nullptr for anything else (or a cut), which Tag reads.
  const char* CellTag(const char* P, const char* End) {
    std::string_view Values[3];  // r, s, t
    bool Seen[3] = {};
    const char* Q = P + 2;
    while (Q < End && *Q == ' ') {
      if (End - Q < 4 || Q[2] != '=' || Q[3] != '"') return nullptr;
      const int Which = Q[1] == 'r' ? 0 : Q[1] == 's' ? 1 : Q[1] == 't' ? 2 : -1;
      if (Which < 0 || Seen[Which]) return nullptr;
      const char* const Value = Q + 4;
      const char* Close = Value;
      for (; Close < End && *Close != '"'; ++Close)
        if (*Close < 0x20 || *Close > 0x7e || *Close == '&') return nullptr;
      if (Close == End) return nullptr;
      Seen[Which] = true;
      Values[Which] = std::string_view(Value, static_cast<std::size_t>(Close - Value));
      Q = Close + 1;
    }
    if (Q == End || *Q != '>') return nullptr;
    Events.Open("c", Values[0], Values[2], Values[1]);
    return Q + 1;
  }

  // A start or end tag at P ('<'); Next past it when Done.
  Step Tag(const char* P, const char* End, const char*& Next) {
    if (End - P < 2) return Step::Wait;
    const bool Closing = P[1] == '/';
    const char* Q = P + (Closing ? 2 : 1);
    if (Q == End) return Step::Wait;
    if (*Q == '?' && !Closing) {  // a declaration or processing instruction, to the first '>' as HTML reads it
      const char* Close = Find(Q, End, '>');
      if (Close == nullptr) return Step::Wait;
      Next = Close + 1;
      return Step::Done;
    }
    if (!Alpha(*Q)) return Step::Hand;
    const char* NameStart = Q;
    bool Upper = false;
    for (; Q < End && NameByte(*Q); ++Q) {
      if (*Q == ':') NameStart = Q + 1;
      Upper |= *Q >= 'A' && *Q <= 'Z';
    }
    if (Q == End) return Step::Wait;
    std::string_view Name(NameStart, static_cast<std::size_t>(Q - NameStart));
    if (Upper) Name = Lowered(Name, NameBuffer);
    if (Closing) {
      while (Q < End && Space(*Q)) ++Q;
      if (Q == End) return Step::Wait;
      if (*Q != '>') return Step::Hand;
      Next = Q + 1;
      Events.End(Name);
      return Step::Done;
    }
    std::string_view R, T, S;
    bool HasR = false, HasT = false, HasS = false;
    std::size_t Count = 0;
    for (;;) {
      const char* Before = Q;
      while (Q < End && Space(*Q)) ++Q;
      if (Q == End) return Step::Wait;
      if (*Q == '>' || *Q == '/') break;
      if (Q == Before) return Step::Hand;  // attributes apart by spaces, as XML has them
      if (++Count > xml::XmlAttributeLimit) return Step::Hand;
      const char* AttrStart = Q;
      while (Q < End && NameByte(*Q)) ++Q;
      if (Q == End) return Step::Wait;
      if (Q == AttrStart) return Step::Hand;
      const std::string_view AttrName(AttrStart, static_cast<std::size_t>(Q - AttrStart));
      while (Q < End && Space(*Q)) ++Q;
      if (Q == End) return Step::Wait;
      if (*Q != '=') return Step::Hand;
      ++Q;
      while (Q < End && Space(*Q)) ++Q;
      if (Q == End) return Step::Wait;
      if (*Q != '"' && *Q != '\'') return Step::Hand;
      const char* Close = Find(Q + 1, End, *Q);
      if (Close == nullptr) return Step::Wait;
      const std::string_view Value(Q + 1, static_cast<std::size_t>(Close - Q - 1));
      Q = Close + 1;
      const std::string_view Which = Local(AttrName);
      std::string_view* To = nullptr;
      if (Which.size() == 1) {
        const char c = Which[0] | 0x20;
        To = c == 'r' && !HasR ? (HasR = true, &R) : c == 't' && !HasT ? (HasT = true, &T)
             : c == 's' && !HasS                                        ? (HasS = true, &S)
                                                                        : nullptr;
      }
      if (To != nullptr) {
        if (!Plain(Value)) return Step::Hand;
        *To = Value;
      }
    }
    bool Empty = false;
    if (*Q == '/') {
      if (Q + 1 == End) return Step::Wait;
      if (Q[1] != '>') return Step::Hand;
      Empty = true;
      ++Q;
    }
    Next = Q + 1;
    Events.Open(Name, R, T, S);
    if (Empty) Events.End(Name);
    return Step::Done;
  }

  SheetEvents& Events;
  Mode Kind = Mode::Sniff;
  uint64_t Passed = 0;  // bytes of the part before Carry
  std::string Carry, Decoded, NameBuffer;
  std::unique_ptr<xml::XmlFeed> Slow;
};

void SheetEvents::Start(std::string_view Name, const std::vector<XmlAttribute>& A) {
  const auto Of = [&A](std::string_view Local) {
    const std::string* V = AttributeOf(A, Local);
    return V != nullptr ? std::string_view(*V) : std::string_view();
  };
  Open(Name, Of("r"), Of("t"), Of("s"));
}

SheetScanner::SheetScanner(SheetEvents& Events) : Scan(std::make_unique<SheetScan>(Events)) {}
SheetScanner::~SheetScanner() = default;
bool SheetScanner::Feed(const char* Bytes, std::size_t Count) { return Scan->Feed(Bytes, Count); }
void SheetScanner::Finish() { Scan->Finish(); }
bool SheetScanner::HandedOver() const { return Scan->HandedOver(); }

namespace {

bool Take(void* Context, const char* Bytes, std::size_t Count) {
  return static_cast<SheetScanner*>(Context)->Feed(Bytes, Count);
}

}  // namespace

std::string ReadSheetPart(zip::Archive& Zip, std::string_view Name, SheetEvents& Events) {
  const zip::Entry* E = Zip.Find(Name);
  if (E == nullptr) return std::string(Name) + " is missing from the document";
  SheetScanner Scan(Events);
  const zip::Fault F = Zip.Read(*E, zip::EntrySink{&Scan, Take});
  if (Events.Exceeded.empty()) Scan.Finish();
  return PartFault(Name, Events, F);
}

}  // namespace htm2txt::office
