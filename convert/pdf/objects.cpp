// PDF's syntax: tokens, objects, text strings.
#include "convert/pdf/objects.h"

#include <array>
#include <cstdlib>

#include "convert/chars/utf8.h"

namespace htm2txt::pdf {

// Items holds a dictionary flat, key then value, so the scan steps by two and gives back the slot
// after the match. When a key occurs twice the first one wins. A key whose value is null gives a
// pointer to that object, while nullptr means there is no such key or this is no dictionary.
const Object* Object::Find(std::string_view Key) const {
  if (!IsDict()) return nullptr;
  for (std::size_t i = 0; i + 1 < Items.size(); i += 2)
    if (Items[i].Bytes == Key) return &Items[i + 1];
  return nullptr;
}

// One default object lives for the whole run, so callers may keep the reference.
const Object& NullObject() {
  static const Object Null;
  return Null;
}

// ---- Tokens

bool IsPdfSpace(unsigned char C) { return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == 0; }

bool IsPdfDelimiter(unsigned char C) {
  return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' || C == '}' || C == '/' || C == '%';
}

static bool IsRegular(unsigned char C) { return !IsPdfSpace(C) && !IsPdfDelimiter(C); }

// Returns -1 for a byte that is no hex digit; callers use that as their test as well as for the
// value.
static int HexValue(unsigned char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// A comment counts as space: the inner loop stops at its line end, which the next turn then takes
// as ordinary space.
void Lexer::SkipSpace() {
  while (At < Stop) {
    unsigned char C = static_cast<unsigned char>(*At);
    if (IsPdfSpace(C)) {
      ++At;
    } else if (C == '%') {
      while (At < Stop && *At != '\n' && *At != '\r') ++At;
    } else {
      break;
    }
  }
}

// Leaves the token's value in Text, Int or Real, where a later call may overwrite it. Every call
// that does not return End moves At forward by at least one byte, and the loops in ParseFrom rely
// on that to finish.
Token Lexer::Next() {
  SkipSpace();
  if (At >= Stop) return Token::End;
  unsigned char C = static_cast<unsigned char>(*At);
  switch (C) {
    case '[': ++At; return Token::ArrayOpen;
    case ']': ++At; return Token::ArrayClose;
    case '{': case '}':
      ++At;
      Text.assign(1, static_cast<char>(C));
      return Token::Keyword;
    case ')': ++At; return Token::Bad;
    case '>':
      ++At;
      if (At < Stop && *At == '>') { ++At; return Token::DictClose; }
      return Token::Bad;
    case '<': {
      ++At;
      if (At < Stop && *At == '<') { ++At; return Token::DictOpen; }
      Text.clear();
      // The first digit of a pair waits here; -1 means none is waiting.
      int High = -1;
      while (At < Stop && *At != '>') {
        int V = HexValue(static_cast<unsigned char>(*At++));
        // Spaces and other bytes that are not hex digits may stand anywhere, even between the two
        // digits of a pair.
        if (V < 0) continue;
        if (High < 0) {
          High = V;
        } else {
          Text += static_cast<char>(High * 16 + V);
          High = -1;
        }
      }
      // An odd last digit counts as if a 0 followed: <901FA> gives the bytes 90 1F A0.
      if (High >= 0) Text += static_cast<char>(High * 16);
      if (At < Stop) ++At;
      return Token::HexString;
    }
    case '(': {
      ++At;
      Text.clear();
      // Balanced parentheses belong to the string and need no escape: (a(b)c) gives a(b)c. Only
      // the one that brings Depth to 0 ends it and is left out.
      int Depth = 1;
      while (At < Stop) {
        char Ch = *At++;
        if (Ch == '(') {
          ++Depth;
        } else if (Ch == ')') {
          if (--Depth == 0) return Token::String;
        } else if (Ch == '\\') {
          if (At >= Stop) break;
          char E = *At++;
          switch (E) {
            case 'n': Text += '\n'; continue;
            case 'r': Text += '\r'; continue;
            case 't': Text += '\t'; continue;
            case 'b': Text += '\b'; continue;
            case 'f': Text += '\f'; continue;
            // A backslash before a line end joins the lines and adds nothing. CR LF counts as one
            // line end, so both bytes go.
            case '\r':
              if (At < Stop && *At == '\n') ++At;
              continue;
            case '\n': continue;
            default:
              if (E >= '0' && E <= '7') {
                int V = E - '0';
                // At most three octal digits in all: \0053 is the byte 5 and then the character 3.
                // Values above 255 keep their low eight bits.
                for (int i = 0; i < 2 && At < Stop && *At >= '0' && *At <= '7'; ++i) V = V * 8 + (*At++ - '0');
                Text += static_cast<char>(V & 0xFF);
              } else {
                // Any other escaped character stands for itself, which covers \( \) and \\.
                Text += E;
              }
              continue;
          }
        } else if (Ch == '\r') {
          // An unescaped CR or CR LF inside a string becomes a single LF.
          if (At < Stop && *At == '\n') ++At;
          Ch = '\n';
        }
        Text += Ch;
      }
      return Token::String;  // unterminated: what there was
    }
    case '/': {
      ++At;
      Text.clear();
      while (At < Stop && IsRegular(static_cast<unsigned char>(*At))) {
        char Ch = *At++;
        // At is already past the #, so At[0] and At[1] are the two digits: /A#42 gives AB. A #
        // without two hex digits after it stays as it is. The loop tests the raw bytes only, so an
        // escaped space or delimiter (#20, #2F) becomes part of the name.
        if (Ch == '#' && At + 1 < Stop && HexValue(static_cast<unsigned char>(At[0])) >= 0 &&
            HexValue(static_cast<unsigned char>(At[1])) >= 0) {
          Ch = static_cast<char>(HexValue(static_cast<unsigned char>(At[0])) * 16 + HexValue(static_cast<unsigned char>(At[1])));
          At += 2;
        }
        Text += Ch;
      }
      return Token::Name;
    }
    default: break;
  }
  // The whole run of regular characters is taken first and then tried as a number. It must be used
  // up to the last character, so 12abc and 1.2.3 are keywords.
  const char* Start = At;
  while (At < Stop && IsRegular(static_cast<unsigned char>(*At))) ++At;
  if (At == Start) {  // a stray byte
    ++At;
    return Token::Bad;
  }
  // A number: [+-] digits [. digits], or [+-] . digits.
  const char* P = Start;
  bool Negative = false;
  if (*P == '+' || *P == '-') {
    Negative = *P == '-';
    ++P;
    while (P < At && (*P == '-' || *P == '+')) ++P;  // "--5" as some writers do
  }
  int64_t Whole = 0;
  int Digits = 0;
  while (P < At && *P >= '0' && *P <= '9') {
    // Digits are dropped once Whole reaches 2^58. The largest value still multiplied gives under
    // 2.9e18, which fits in int64_t.
    if (Whole < (int64_t{1} << 58)) Whole = Whole * 10 + (*P - '0');
    ++P;
    ++Digits;
  }
  if (P == At && Digits > 0) {
    Int = Negative ? -Whole : Whole;
    return Token::Int;
  }
  if (P < At && *P == '.') {
    ++P;
    double Fraction = 0, Scale = 1;
    int FractionDigits = 0;
    while (P < At && *P >= '0' && *P <= '9') {
      // Fraction digits past the 18th are passed over, which keeps Scale at 1e18 or less.
      if (FractionDigits < 18) {
        Fraction = Fraction * 10 + (*P - '0');
        Scale *= 10;
      }
      ++P;
      ++FractionDigits;
    }
    // One digit on either side of the point is enough: "4." and "-.5" are numbers, a lone "." is a
    // keyword.
    if (P == At && Digits + FractionDigits > 0) {
      Real = static_cast<double>(Whole) + Fraction / Scale;
      if (Negative) Real = -Real;
      return Token::Real;
    }
  }
  Text.assign(Start, At);
  return Token::Keyword;
}

// ---- Objects

static bool ParseFrom(Lexer& Lex, Token T, Object& Out, int Depth, bool* RanOut);

static bool ParseNext(Lexer& Lex, Object& Out, int Depth, bool* RanOut) {
  return ParseFrom(Lex, Lex.Next(), Out, Depth, RanOut);
}

// T is a token the caller has already read; the rest comes from Lex. Depth counts the enclosing
// arrays and dictionaries, and NestingLimit bounds the recursion. RanOut may be null; otherwise it
// is set when End comes where a value, a key or a closing bracket was due.
static bool ParseFrom(Lexer& Lex, Token T, Object& Out, int Depth, bool* RanOut) {
  Out.Items.clear();
  switch (T) {
    case Token::End:
      if (RanOut) *RanOut = true;
      return false;
    case Token::Int: {
      Out.K = Kind::Int;
      Out.Int = Lex.Int;
      // "N G R" is a reference.
      const char* Save = Lex.At;
      // Number is kept aside because the look ahead overwrites Lex.Int. In [1 0 5] the tokens 0
      // and 5 are read, no R is found, and At goes back to just after the 1, so both are read
      // again as items. An integer at the very end of the input still succeeds and leaves RanOut
      // alone.
      int64_t Number = Lex.Int;
      if (Number >= 0 && Lex.Next() == Token::Int) {
        int64_t Gen = Lex.Int;
        if (Gen >= 0 && Gen <= 65535 && Lex.Next() == Token::Keyword && Lex.Text == "R") {
          Out.K = Kind::Ref;
          Out.Int = Number;
          Out.Gen = static_cast<int>(Gen);
          return true;
        }
      }
      Lex.At = Save;
      return true;
    }
    case Token::Real:
      Out.K = Kind::Real;
      Out.Real = Lex.Real;
      return true;
    case Token::String:
    case Token::HexString:
      Out.K = Kind::String;
      // Swapping saves a copy; Lex.Text is left with the old bytes of Out, and the lexer clears or
      // assigns Text before filling it again.
      Out.Bytes.swap(Lex.Text);
      return true;
    case Token::Name:
      Out.K = Kind::Name;
      Out.Bytes.swap(Lex.Text);
      return true;
    case Token::ArrayOpen: {
      if (Depth >= NestingLimit) return false;
      Out.K = Kind::Array;
      // Items are gathered in a local and moved over only at the closing bracket, so a failed
      // parse leaves Out.Items empty.
      std::vector<Object> Items;
      for (;;) {
        Token Item = Lex.Next();
        if (Item == Token::ArrayClose) break;
        if (Item == Token::End) {
          if (RanOut) *RanOut = true;
          return false;
        }
        Object Value;
        if (!ParseFrom(Lex, Item, Value, Depth + 1, RanOut)) {
          // A Bad token is one stray delimiter already consumed, so the array goes on without it.
          // An unknown keyword, a stray >> or a broken nested value fails the whole array.
          if (Item == Token::Bad) continue;
          return false;
        }
        Items.push_back(std::move(Value));
      }
      Out.Items = std::move(Items);
      Out.K = Kind::Array;
      return true;
    }
    case Token::DictOpen: {
      if (Depth >= NestingLimit) return false;
      std::vector<Object> Items;
      for (;;) {
        Token Key = Lex.Next();
        if (Key == Token::DictClose) break;
        if (Key == Token::End) {
          if (RanOut) *RanOut = true;
          return false;
        }
        if (Key != Token::Name) {
          // A stray token where a key belongs: skip it, as readers do.
          if (Key == Token::Keyword && (Lex.Text == "stream" || Lex.Text == "endobj")) return false;
          // Parsing the stray value consumes an array or dictionary whole, so names inside it are
          // not taken for keys of this one.
          Object Skipped;
          if (!ParseFrom(Lex, Key, Skipped, Depth + 1, RanOut) && RanOut && *RanOut) return false;
          continue;
        }
        Object Name;
        Name.K = Kind::Name;
        Name.Bytes.swap(Lex.Text);
        Object Value;
        Token V = Lex.Next();
        // The key is dropped along with its missing value, which keeps Items in pairs as Find
        // expects.
        if (V == Token::DictClose) {  // a key without its value
          break;
        }
        if (!ParseFrom(Lex, V, Value, Depth + 1, RanOut)) {
          if (V == Token::End || (RanOut && *RanOut)) return false;
          // An unknown keyword or a stray delimiter as the value turns into a default object and
          // the key stays. A nested array or dictionary that fails takes this one down with it.
          if (V != Token::Keyword && V != Token::Bad) return false;
          Value = Object();
        }
        Items.push_back(std::move(Name));
        Items.push_back(std::move(Value));
      }
      Out.Items = std::move(Items);
      Out.K = Kind::Dict;
      return true;
    }
    case Token::Keyword:
      if (Lex.Text == "true" || Lex.Text == "false") {
        Out.K = Kind::Bool;
        Out.Bool = Lex.Text[0] == 't';
        return true;
      }
      if (Lex.Text == "null") {
        Out.K = Kind::Null;
        return true;
      }
      // Any other keyword is not an object. Lex.Text still holds it, so the caller can look at it.
      return false;
    default:
      return false;
  }
}

bool ParseObject(Lexer& Lex, Object& Out, bool* RanOut) {
  if (RanOut) *RanOut = false;
  return ParseNext(Lex, Out, 0, RanOut);
}

// For a caller that has already taken the first token from Lex. It gets no word on whether a
// failure was due to the input's end.
bool ParseObjectFrom(Lexer& Lex, Token First, Object& Out) { return ParseFrom(Lex, First, Out, 0, nullptr); }

// ---- Text strings

uint32_t NextUtf16Be(std::string_view B, std::size_t& i) {
  // The caller must make sure that two bytes are left at i; they are read unchecked.
  uint32_t U = static_cast<unsigned char>(B[i]) << 8 | static_cast<unsigned char>(B[i + 1]);
  i += 2;
  if (U >= 0xD800 && U < 0xDC00 && i + 1 < B.size()) {
    const uint32_t L = static_cast<unsigned char>(B[i]) << 8 | static_cast<unsigned char>(B[i + 1]);
    if (L >= 0xDC00 && L < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high surrogate without its low half
      // is returned as it is, and the unit after it is left for the next call.
      U = 0x10000 + ((U - 0xD800) << 10) + (L - 0xDC00);
      i += 2;
    }
  }
  return U;
}

// Spells the Latin ligatures U+FB00 to U+FB06 out as plain letters and drops U+0000 and U+FEFF.
// TextStringToUtf8 does not come through here, so a ligature in a text string stays one character.
void AppendLetters(std::string& Out, uint32_t C) {
  static constexpr std::array<const char*, 7> Ligatures = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  if (C >= 0xFB00 && C <= 0xFB06) Out += Ligatures[C - 0xFB00];
  else if (C != 0 && C != 0xFEFF) utf8::Append(Out, C);
}

// PDFDocEncoding where it is not Latin-1: 0x18-0x1F and 0x80-0xA0 (the
// reference's table of the encoding), 0 for an undefined code.
static constexpr std::array<uint16_t, 8> PdfDocLow = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by code - 0x80. The 0 is for 0x9F, and the last entry, the euro sign, is for 0xA0.
static constexpr std::array<uint16_t, 33> PdfDocHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000,
    0x20AC};

uint32_t PdfDocToUnicode(unsigned char C) {
  if (C >= 0x18 && C <= 0x1F) return PdfDocLow[C - 0x18];
  if (C >= 0x80 && C <= 0xA0) return PdfDocHigh[C - 0x80];
  // The soft hyphen counts as undefined here, so it vanishes from text strings.
  if (C == 0xAD) return 0;
  return C;
}

// The leading bytes choose the encoding: FE FF for UTF-16BE, EF BB BF for UTF-8, anything else
// PDFDocEncoding. The mark itself is not copied to the result.
std::string TextStringToUtf8(std::string_view B) {
  std::string Out;
  if (B.size() >= 2 && static_cast<unsigned char>(B[0]) == 0xFE && static_cast<unsigned char>(B[1]) == 0xFF) {
    // An odd byte at the end is ignored, which also keeps NextUtf16Be within B.
    for (std::size_t i = 2; i + 1 < B.size();) {
      const uint32_t U = NextUtf16Be(B, i);
      if (U == 0x1B) {  // a language escape: ESC code ESC
        while (i + 1 < B.size() && !(B[i] == 0 && B[i + 1] == 0x1B)) i += 2;
        // Steps over the closing ESC. Without one, the rest of the string is dropped and i passes
        // the end, which stops the outer loop.
        i += 2;
        continue;
      }
      utf8::Append(Out, U);
    }
    return Out;
  }
  if (B.size() >= 3 && B.substr(0, 3) == "\xEF\xBB\xBF") {
    // UTF-8 with its mark: whole sequences kept, anything else replaced.
    std::string_view Rest = B.substr(3);
    for (std::size_t i = 0; i < Rest.size();) {
      auto C = static_cast<unsigned char>(Rest[i]);
      // The length follows from the lead byte; 0 marks a byte that cannot start a sequence, such
      // as a continuation byte, C0, C1, or F5 and up.
      int Length = C < 0x80 ? 1 : C >= 0xC2 && C < 0xE0 ? 2 : C >= 0xE0 && C < 0xF0 ? 3 : C >= 0xF0 && C < 0xF5 ? 4 : 0;
      uint32_t U = Length == 1 ? C : Length ? C & (0x7Fu >> Length) : 0;
      bool Good = Length > 0 && i + static_cast<std::size_t>(Length) <= Rest.size();
      for (int k = 1; Good && k < Length; ++k) {
        auto T = static_cast<unsigned char>(Rest[i + static_cast<std::size_t>(k)]);
        Good = (T & 0xC0) == 0x80;
        U = U << 6 | (T & 0x3Fu);
      }
      // Rejects overlong forms, values above U+10FFFF and surrogates: E0 80 80 decodes to 0, below
      // the 0x800 a three-byte form needs.
      Good = Good && !(Length == 3 && U < 0x800) && !(Length == 4 && (U < 0x10000 || U > 0x10FFFF)) && !(U >= 0xD800 && U <= 0xDFFF);
      utf8::Append(Out, Good ? U : 0xFFFD);
      // After a bad sequence only one byte is passed, so decoding can pick up again at the next
      // one. A cut-off E2 82 at the end gives two replacement characters.
      i += Good ? static_cast<std::size_t>(Length) : 1;
    }
    return Out;
  }
  for (unsigned char C : B) {
    uint32_t U = PdfDocToUnicode(C);
    // Undefined codes, and the byte 0, leave nothing in the result.
    if (U) utf8::Append(Out, U);
  }
  return Out;
}

}  // namespace htm2txt::pdf
