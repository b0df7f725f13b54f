// CMaps: a ToUnicode CMap's codes to text, an embedded encoding CMap's
// code space and CIDs. Ranges are kept as ranges, so a CMap of 10^6 ranges
// costs its ranges, not the codes they span.
#include <algorithm>

#include "convert/pdf/cmap.h"

namespace htm2txt::pdf {

namespace {

// Reads up to four bytes, high byte first: <012F> gives 0x012F, an empty string 0, and bytes past
// the fourth are ignored. The value alone no longer tells <41> from <0041>, which is why the
// ranges keep their byte count beside it.
uint32_t CodeOf(std::string_view Bytes) {
  uint32_t V = 0;
  for (std::size_t i = 0; i < Bytes.size() && i < 4; ++i) V = V << 8 | static_cast<unsigned char>(Bytes[i]);
  return V;
}

// UTF-16BE to code points appended to Pool; how many.
uint16_t AppendUtf16(std::string_view B, std::vector<uint32_t>& Pool) {
  uint16_t Count = 0;
  // The loop has no step for i: NextUtf16Be moves it on. At most 64 code points are taken from one
  // destination.
  for (std::size_t i = 0; i + 1 < B.size() && Count < 64; ++Count) Pool.push_back(NextUtf16Be(B, i));
  if (B.size() == 1) {  // a one-byte destination, as some writers make
    Pool.push_back(static_cast<unsigned char>(B[0]));
    ++Count;
  }
  return Count;
}

}  // namespace

// One pass over the tokens: operands gather in Ops until the current section has enough for an
// entry, which is stored and Ops emptied. CodeText and CidOf search by halves, so the sorting and
// TextGroups at the end must follow the last entry added.
void ReadCMap(std::string_view Data, Font& F, bool ForText, std::string& Problem) {
  Lexer Lex(Data);
  enum class Section { None, Space, BfChar, BfRange, CidChar, CidRange } In = Section::None;
  struct Operand {
    Token T;
    std::string Bytes;
    int64_t Int;
  };
  std::vector<Operand> Ops;
  std::vector<Font::CodeSpace>& Spaces = ForText ? F.TextSpaces : F.Spaces;
  std::size_t Entries = 0;
  bool Full = false;
  // A large CMap's ranges get their room at once (an entry takes 14 bytes
  // or more of the CMap): grown by doubling, they would cost half again.
  if (ForText && Data.size() > (1u << 20)) F.Texts.reserve(std::min(Data.size() / 14, CMapEntryLimit));
  // Entries of all kinds share one limit. Past it the reading goes on but nothing more is stored,
  // and Problem is set just once. The conditions below call this last, so operands of the wrong
  // kind do not count.
  auto Entry = [&]() {
    if (++Entries <= CMapEntryLimit) return true;
    if (!Full) Problem = "a CMap maps more than " + std::to_string(CMapEntryLimit) + " ranges";
    Full = true;
    return false;
  };
  for (;;) {
    Token T = Lex.Next();
    if (T == Token::End) break;
    if (T == Token::Keyword) {
      const std::string& K = Lex.Text;
      if (K == "begincodespacerange") In = Section::Space;
      else if (K == "beginbfchar") In = Section::BfChar;
      else if (K == "beginbfrange") In = Section::BfRange;
      else if (K == "begincidchar") In = Section::CidChar;
      else if (K == "begincidrange") In = Section::CidRange;
      else if (K.rfind("end", 0) == 0) In = Section::None;
      // Also drops the entry count written before a begin keyword ("100 beginbfchar"), which would
      // otherwise be taken for the first operand.
      Ops.clear();
      continue;
    }
    if (T == Token::ArrayOpen && In == Section::BfRange && Ops.size() == 2) {
      // <lo> <hi> [<text> <text> ...]: one entry per code.
      uint32_t Low = CodeOf(Ops[0].Bytes);
      auto Bytes = static_cast<uint8_t>(std::min<std::size_t>(Ops[0].Bytes.size(), 4));
      // With <0010> <0012> [<0041> <0042> <0043>], 0x10 becomes A, 0x11 B and 0x12 C. Low and High
      // are equal in each entry, so CodeText adds no offset to the text.
      uint32_t Code = Low;
      for (Token E = Lex.Next(); E != Token::ArrayClose && E != Token::End; E = Lex.Next()) {
        if (E != Token::HexString && E != Token::String) continue;
        if (ForText && Entry()) {
          // The pool's size must be taken before the text is appended: it is where that text
          // starts.
          auto At = static_cast<uint32_t>(F.TextPool.size());
          uint16_t Length = AppendUtf16(Lex.Text, F.TextPool);
          F.Texts.push_back({Code, Code, At, Length, Bytes});
        }
        ++Code;
      }
      Ops.clear();
      continue;
    }
    if (T == Token::HexString || T == Token::String) {
      Ops.push_back({T, Lex.Text, 0});
    } else if (T == Token::Int) {
      Ops.push_back({T, {}, Lex.Int});
    } else if (T == Token::Name) {
      Ops.push_back({T, Lex.Text, 0});
    } else {
      Ops.clear();
      continue;
    }
    switch (In) {
      case Section::Space:
        if (Ops.size() == 2) {
          if (Ops[0].T != Token::Int && Ops[1].T != Token::Int && Entry()) {
            auto Bytes = static_cast<uint8_t>(std::clamp<std::size_t>(Ops[0].Bytes.size(), 1, 4));
            Spaces.push_back({CodeOf(Ops[0].Bytes), CodeOf(Ops[1].Bytes), Bytes});
          }
          Ops.clear();
        }
        break;
      case Section::BfChar:
        if (Ops.size() == 2) {
          if (ForText && Ops[0].T != Token::Int && Entry()) {
            uint32_t Code = CodeOf(Ops[0].Bytes);
            auto At = static_cast<uint32_t>(F.TextPool.size());
            uint16_t Length = 0;
            if (Ops[1].T == Token::Name) {
              Length = static_cast<uint16_t>(GlyphNameText(Ops[1].Bytes, F.TextPool));
            } else if (Ops[1].T != Token::Int) {
              Length = AppendUtf16(Ops[1].Bytes, F.TextPool);
            }
            // An entry with an empty text is kept too: CodeText then answers 0, not -1, and
            // CompositeText shows nothing instead of trying its other ways to a text.
            F.Texts.push_back({Code, Code, At, Length, static_cast<uint8_t>(std::clamp<std::size_t>(Ops[0].Bytes.size(), 1, 4))});
          }
          Ops.clear();
        }
        break;
      case Section::BfRange:
        if (Ops.size() == 3) {
          if (ForText && Ops[0].T != Token::Int && Ops[2].T != Token::Int && Entry()) {
            uint32_t Low = CodeOf(Ops[0].Bytes), High = CodeOf(Ops[1].Bytes);
            auto At = static_cast<uint32_t>(F.TextPool.size());
            uint16_t Length = AppendUtf16(Ops[2].Bytes, F.TextPool);
            // A reversed range, or one without text, makes no entry.
            if (High >= Low && Length > 0)
              F.Texts.push_back({Low, High, At, Length, static_cast<uint8_t>(std::clamp<std::size_t>(Ops[0].Bytes.size(), 1, 4))});
          }
          Ops.clear();
        }
        break;
      case Section::CidChar:
        if (Ops.size() == 2) {
          // A negative CID is refused because the cast to unsigned would turn it into a huge one.
          if (!ForText && Ops[1].T == Token::Int && Ops[1].Int >= 0 && Entry()) {
            uint32_t Code = CodeOf(Ops[0].Bytes);
            F.Cids.push_back({Code, Code, static_cast<uint32_t>(Ops[1].Int)});
          }
          Ops.clear();
        }
        break;
      case Section::CidRange:
        if (Ops.size() == 3) {
          if (!ForText && Ops[2].T == Token::Int && Ops[2].Int >= 0 && Entry()) {
            uint32_t Low = CodeOf(Ops[0].Bytes), High = CodeOf(Ops[1].Bytes);
            if (High >= Low) F.Cids.push_back({Low, High, static_cast<uint32_t>(Ops[2].Int)});
          }
          Ops.clear();
        }
        break;
      case Section::None:
        // Outside a section operands belong to nothing read here; the oldest goes, so that they
        // cannot pile up.
        if (Ops.size() > 8) Ops.erase(Ops.begin());
        break;
    }
  }
  auto ByCode = [](const auto& A, const auto& B) { return A.Low < B.Low; };
  // Stable, so ranges with the same Low stay in the CMap's order; the searches step backwards and
  // thus meet the later definition first.
  std::stable_sort(F.Texts.begin(), F.Texts.end(), [](const Font::TextRange& A, const Font::TextRange& B) {
    return A.Bytes != B.Bytes ? A.Bytes < B.Bytes : A.Low < B.Low;
  });
  std::stable_sort(F.Cids.begin(), F.Cids.end(), ByCode);
  // TextGroups[B] is the first range of B bytes or more, so length L spans TextGroups[L] to
  // TextGroups[L + 1]; length 4 needs the entry at 5. Ranges of 1, 1 and 2 bytes give 0, 0, 2, 3,
  // 3, 3.
  for (uint8_t B = 0; B <= 5; ++B)
    F.TextGroups[B] = static_cast<uint32_t>(
        std::lower_bound(F.Texts.begin(), F.Texts.end(), B, [](const Font::TextRange& R, uint8_t L) { return R.Bytes < L; }) - F.Texts.begin());
}

int CodeText(const Font& F, uint32_t Code, int Bytes, std::vector<uint32_t>& Out) {
  // The ranges of this code's length first; then those of other lengths
  // (a simple font's CMap written with two-byte codes).
  const Font::TextRange* Found = nullptr;
  // Pass 0 tries the code's own length, passes 1 to 4 the others. A one-byte 0x41 is thus found
  // under <0041> in pass 2.
  for (int Pass = 0; Pass < 5 && !Found; ++Pass) {
    int Length = Pass == 0 ? Bytes : Pass;
    if (Pass > 0 && Length == Bytes) continue;
    if (Length < 1 || Length > 4) continue;
    auto Begin = F.Texts.begin() + F.TextGroups[static_cast<std::size_t>(Length)];
    auto End = F.Texts.begin() + F.TextGroups[static_cast<std::size_t>(Length) + 1];
    auto At = std::upper_bound(Begin, End, Code, [](uint32_t C, const Font::TextRange& R) { return C < R.Low; });
    // Ranges may overlap, so the nearest Low need not be the one that holds Code. Looking back
    // stops after 16 ranges to bound the cost.
    for (int Back = 0; At != Begin && Back < 16 && !Found; ++Back) {
      --At;
      if (At->Low <= Code && Code <= At->High) Found = &*At;
    }
  }
  if (!Found || Found->At + Found->Length > F.TextPool.size()) return -1;
  for (uint16_t i = 0; i < Found->Length; ++i) Out.push_back(F.TextPool[Found->At + i]);
  // Only the last code point moves along the range: with <05> to <0A> mapped to U+0041, code 0x07
  // gives U+0043. An empty text must not touch what Out already held.
  if (Found->Length) Out.back() += Code - Found->Low;
  return Found->Length;
}

uint32_t CidOf(const Font& F, uint32_t Code) {
  // Without any CID ranges the code is itself the CID; with ranges, a code that none holds gets
  // CID 0.
  if (F.Cids.empty()) return Code;
  auto At = std::upper_bound(F.Cids.begin(), F.Cids.end(), Code, [](uint32_t C, const Font::CidRange& R) { return C < R.Low; });
  for (int Back = 0; At != F.Cids.begin() && Back < 16; ++Back) {
    --At;
    // A range from 0x0100 starting at CID 500 gives 505 for code 0x0105.
    if (At->Low <= Code && Code <= At->High) return At->Cid + (Code - At->Low);
  }
  return 0;
}

}  // namespace htm2txt::pdf
