// The tokenizer's character reference states: named references against
// the sorted table of names (named_references.h), numeric ones with the
// Standard's checks, both flushed to the text or to the attribute value they
// were read in.
#include <algorithm>
#include <array>

#include "convert/html/tokenizer_shared.h"

namespace htm2txt::html {

using namespace tokenizing;

namespace {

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

// "Flush code points consumed as a character reference". Stays: S's bytes
// stay where they are (the page's piece, the table of references).
void Tokenizer::Flush(std::string_view S, bool Stays) {
  if (Return == In::AttributeValueDoubleQuoted || Return == In::AttributeValueSingleQuoted ||
      Return == In::AttributeValueUnquoted)
    Put(Part::AttributeValue, S);
  else
    PutText(S, Stays);
}

// ---------------------------------------------------------------------------
// The states

const char* Tokenizer::ReferenceStates(const char* From, const char* End, const bool Final) {
  Cursor r{From, End, Final};
  const char*& p = r.p;
  const int& c = r.c;
  // A digit of a numeric reference. Past the last code point the value
  // stays there: it is out of range whatever digits follow.
  auto AddDigit = [&](uint32_t Base, uint32_t Digit) {
    constexpr uint32_t OutOfRange = 0x110000;
    Code = std::min(Code * Base + Digit, OutOfRange);
  };

  while (Read(r)) {
    switch (Now) {
      case In::CharacterReference:
        Reference[0] = '&';
        ReferenceLength = 1;
        if (IsAlnum(c)) {
          const char* After = p;
          if (const std::size_t Index = WholeName(p, End, After); Index < NamedReferenceCount) {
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

      default:
        return p;  // a state of another family
    }
  }
  return p;
}

}  // namespace htm2txt::html
