// Fonts as the content needs them: each code's text and advance. Simple
// fonts (Type 1, TrueType, Type 3) through their encodings and glyph names,
// composite fonts (Type 0) through their CMaps; a ToUnicode CMap wins over
// both. Fonts read are kept for the pages after, within FontCacheBytes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/encoding/encoding.h"
#include "convert/pdf/cmap.h"
#include "convert/pdf/glyph_list.h"

namespace htm2txt::pdf {

// ---- Glyph names

namespace {

// Reads the first Digits characters as a hexadecimal number and ignores what follows them. Returns
// 1 or 0; on 0, Out is left as it was.
int HexRun(std::string_view S, std::size_t Digits, uint32_t& Out) {
  if (S.size() < Digits) return 0;
  uint32_t V = 0;
  for (std::size_t i = 0; i < Digits; ++i) {
    char C = S[i];
    int D = C >= '0' && C <= '9' ? C - '0' : C >= 'A' && C <= 'F' ? C - 'A' + 10 : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
    if (D < 0) return 0;
    V = V << 4 | static_cast<uint32_t>(D);
  }
  Out = V;
  return 1;
}

// Appends the characters of one part of a glyph name and returns how many, 0 when the name says
// nothing. The glyph list is asked first, so a listed name wins over the uniXXXX and uXXXX forms.
int ComponentText(std::string_view Name, std::vector<uint32_t>& Out) {
  std::array<uint32_t, 4> Listed{};
  if (int Count = GlyphListText(Name, Listed)) {
    Out.insert(Out.end(), Listed.begin(), Listed.begin() + Count);
    return Count;
  }
  // uniXXXX, uniXXXXYYYY...: BMP code points, four digits each.
  if (Name.size() >= 7 && Name.substr(0, 3) == "uni" && (Name.size() - 3) % 4 == 0) {
    // "uni00660069" gives U+0066 and U+0069. One bad group, or a surrogate, takes back those
    // already appended, so that a name is read whole or not at all.
    std::size_t Before = Out.size();
    for (std::size_t i = 3; i < Name.size(); i += 4) {
      uint32_t V;
      if (!HexRun(Name.substr(i, 4), 4, V) || (V >= 0xD800 && V <= 0xDFFF)) {
        Out.resize(Before);
        return 0;
      }
      Out.push_back(V);
    }
    return static_cast<int>(Out.size() - Before);
  }
  // uXXXX to uXXXXXX: one code point.
  if (Name.size() >= 5 && Name.size() <= 7 && Name[0] == 'u') {
    uint32_t V;
    // The length test above leaves four to six digits, which can exceed Unicode's range, hence the
    // upper bound: "u1F600" passes, "u110000" does not.
    if (HexRun(Name.substr(1), Name.size() - 1, V) && V <= 0x10FFFF && !(V >= 0xD800 && V <= 0xDFFF)) {
      Out.push_back(V);
      return 1;
    }
  }
  return 0;
}

}  // namespace

// All or nothing: Out gains the text of every part, or is put back to its former length and 0
// returned. The count is in code points.
int GlyphNameText(std::string_view Name, std::vector<uint32_t>& Out) {
  // "a.sc" is a variant of "a"; "f_f_i" is f, f, i.
  Name = Name.substr(0, Name.find('.'));
  // ".notdef" ends up here: nothing is left before its dot, so it has no text.
  if (Name.empty()) return 0;
  std::size_t Before = Out.size();
  // The bound is inclusive so that a name ending in '_' finishes with an empty part. Empty parts
  // are skipped, not treated as unknown.
  for (std::size_t Start = 0; Start <= Name.size();) {
    std::size_t Stop = Name.find('_', Start);
    if (Stop == std::string_view::npos) Stop = Name.size();
    if (Stop > Start && !ComponentText(Name.substr(Start, Stop - Start), Out)) {
      Out.resize(Before);
      return 0;
    }
    Start = Stop + 1;
  }
  return static_cast<int>(Out.size() - Before);
}

// ---- Simple fonts

namespace {

// What the two font readers work on. It holds references only, so FontFor must keep the dictionary
// and the font alive for the whole call.
struct Reading {
  DocumentState& S;
  const Object& Dict;
  Font& F;
};

// An element that is missing or not a direct number gives Default; a reference is not followed
// here.
double NumberAt(const Object& Array, std::size_t I, double Default) {
  return Array.K == Kind::Array && I < Array.Items.size() && Array.Items[I].IsNumber() ? Array.Items[I].Number() : Default;
}

// Guesses the style from the base font name. It only sets flags, so StyleFromDescriptor can add to
// the result but neither takes back what the other found.
void StyleFromName(std::string_view Name, Font& F) {
  std::size_t Plus = Name.find('+');
  // A subset's six-letter tag goes first, as in "ABCDEF+CMBX10"; otherwise the tests for a name's
  // beginning would miss.
  if (Plus == 6) Name = Name.substr(7);
  std::string Lower(Name);
  for (char& C : Lower) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
  auto Has = [&](const char* W) { return Lower.find(W) != std::string::npos; };
  // The "cm" beginnings are the Computer Modern families, whose names do not spell out their
  // style.
  if (Has("bold") || Has("black") || Has("heavy") || Has("semibold") || Has("demi") || Lower.rfind("cmbx", 0) == 0 ||
      Lower.rfind("cmb", 0) == 0 || Has(",bold"))
    F.Bold = true;
  if (Has("italic") || Has("oblique") || Lower.rfind("cmti", 0) == 0 || Lower.rfind("cmsl", 0) == 0 || Lower.rfind("cmbxti", 0) == 0 ||
      Has("-it") || Has("slanted"))
    F.Italic = true;
}

void StyleFromDescriptor(const Object& Descriptor, Font& F) {
  if (!Descriptor.IsDict()) return;
  const Object* Flags = Descriptor.Find("Flags");
  if (Flags && Flags->K == Kind::Int) {
    if (Flags->Int & 64) F.Italic = true;
    if (Flags->Int & (1 << 18)) F.Bold = true;
  }
  const Object* Weight = Descriptor.Find("FontWeight");
  if (Weight && Weight->IsNumber() && Weight->Number() >= 600) F.Bold = true;
  const Object* Angle = Descriptor.Find("ItalicAngle");
  // Slanted fonts usually give a negative angle, so its size is what counts; half a degree or less
  // is taken as upright.
  if (Angle && Angle->IsNumber() && std::fabs(Angle->Number()) > 0.5) F.Italic = true;
}

// A Type 1 font program's own encoding: "dup 65 /A put" in its clear part.
bool BuiltInEncoding(DocumentState& S, const Object& Program, std::array<std::string, 256>& Names) {
  // Returning false makes ReadSimple fall back to a standard table. True means that an encoding
  // array was walked, even if it named no glyph.
  if (Program.K != Kind::Stream) return false;
  std::string Data;
  if (!S.StreamData(Program, Data)) return false;
  std::size_t Clear = Data.find("eexec");
  // The part after "eexec" is encrypted, so the search stays in front of it. Without that word the
  // whole program is searched.
  std::string_view Text = std::string_view(Data).substr(0, Clear);
  std::size_t At = Text.find("/Encoding");
  if (At == std::string_view::npos) return false;
  Lexer Lex(Text.substr(At + 9));
  Token T = Lex.Next();
  if (T == Token::Keyword && Lex.Text == "StandardEncoding") return false;
  int64_t Code = -1;
  int Steps = 0;
  // A number is remembered until a name uses it: in "dup 65 /A put" the 65 waits for /A. The size
  // in "256 array" is out of range and so takes no name. An entry is four tokens, so 4096 steps
  // leave room for 256 entries four times over.
  for (; T != Token::End && Steps < 4096; T = Lex.Next(), ++Steps) {
    if (T == Token::Keyword && (Lex.Text == "readonly" || Lex.Text == "def")) break;
    if (T == Token::Int) {
      Code = Lex.Int;
    } else if (T == Token::Name && Code >= 0 && Code < 256) {
      Names[static_cast<std::size_t>(Code)] = Lex.Text;
      Code = -1;
    }
  }
  return true;
}

// Glyphs named by their own code, as some makers of Type 3 and subset
// fonts write them: "a68" or "G44" (hexadecimal) at code 68 is "D".
bool NamesItsCode(std::string_view Name, uint32_t Code) {
  // One or two letters, then two or three digits. The number must equal the code the glyph sits
  // at, so an ordinary name that happens to end in digits is rarely taken for a code.
  std::size_t Letters = 0;
  while (Letters < Name.size() && Letters < 2 && ((Name[Letters] >= 'A' && Name[Letters] <= 'Z') || (Name[Letters] >= 'a' && Name[Letters] <= 'z')))
    ++Letters;
  std::string_view Digits = Name.substr(Letters);
  if (Letters == 0 || Digits.size() < 2 || Digits.size() > 3 || Code < 32) return false;
  uint32_t Decimal = 0, Hex = 0;
  bool IsDecimal = true, IsHex = true;
  for (char C : Digits) {
    IsDecimal = IsDecimal && C >= '0' && C <= '9';
    int H = C >= '0' && C <= '9' ? C - '0' : C >= 'A' && C <= 'F' ? C - 'A' + 10 : C >= 'a' && C <= 'f' ? C - 'a' + 10 : -1;
    IsHex = IsHex && H >= 0;
    if (IsDecimal) Decimal = Decimal * 10 + static_cast<uint32_t>(C - '0');
    if (IsHex) Hex = Hex * 16 + static_cast<uint32_t>(H);
  }
  // The hexadecimal reading needs a G in front: "G44" matches code 68 as 0x44 and code 44 as a
  // decimal, while "a44" matches only code 44.
  return (IsDecimal && Decimal == Code) || (IsHex && Digits.size() == 2 && (Name[0] == 'G' || Name[0] == 'g') && Hex == Code);
}

// The standard font a base font name stands for (Arial for Helvetica, as
// writers substitute them), whose widths a file may leave out.
StandardFont StandardFontOf(std::string_view Name) {
  // The subset tag is dropped first, since the families are recognised by how the name begins.
  if (Name.size() > 7 && Name[6] == '+') Name = Name.substr(7);
  auto Starts = [&](std::string_view P) { return Name.substr(0, P.size()) == P; };
  bool Bold = Name.find("Bold") != std::string_view::npos;
  bool Italic = Name.find("Italic") != std::string_view::npos || Name.find("Oblique") != std::string_view::npos;
  // The oblique faces of Helvetica are as wide as the upright ones, so only the weight matters
  // here. Courier needs no such split at all, as its faces share one width.
  if (Starts("Helvetica") || Starts("Arial")) return Bold ? StandardFont::HelveticaBold : StandardFont::Helvetica;
  if (Starts("Times")) {
    if (Bold) return Italic ? StandardFont::TimesBoldItalic : StandardFont::TimesBold;
    return Italic ? StandardFont::TimesItalic : StandardFont::TimesRoman;
  }
  if (Starts("Courier")) return StandardFont::Courier;
  if (Name == "Symbol") return StandardFont::Symbol;
  return StandardFont::None;
}

// A fixed-pitch font: its descriptor says so, or all its glyphs are as wide.
bool FixedPitch(const Object& Descriptor) {
  // Only the descriptor's flag is looked at. Both readers compare the widths themselves and ask
  // this when the widths do not settle it.
  const Object* Flags = Descriptor.Find("Flags");
  return Flags && Flags->K == Kind::Int && (Flags->Int & 1);
}

const std::array<uint16_t, 256>* BaseNamed(const Object& Name) {
  if (Name.IsName("WinAnsiEncoding")) return &WinAnsiEncoding;
  if (Name.IsName("MacRomanEncoding")) return &MacRomanEncoding;
  if (Name.IsName("StandardEncoding")) return &StandardEncoding;
  // An encoding name not known here counts as none given, and ReadSimple then picks a default.
  return nullptr;
}

// Fills in the 256 codes of a simple font: style, widths, the sources of text, then each code's
// text in Pool. The order matters: the standard font's widths are found through the finished Pool,
// and the space's width through both.
void ReadSimple(Reading R, std::string_view Subtype) {
  DocumentState& S = R.S;
  Font& F = R.F;
  // Get may return a reference into the holder it is given, so each value still in use needs a
  // holder of its own.
  Object H1, H2, H3;
  const Object& Base = S.Get(R.Dict, "BaseFont", H1);
  std::string BaseName = Base.K == Kind::Name ? Base.Bytes : std::string();
  StyleFromName(BaseName, F);
  Object Descriptor = S.Get(R.Dict, "FontDescriptor", H2);
  StyleFromDescriptor(Descriptor, F);
  bool Type3 = Subtype == "Type3";
  if (Type3) {
    Object MatrixHolder;
    const Object& Matrix = S.Get(R.Dict, "FontMatrix", MatrixHolder);
    // Its widths are in glyph space; its em is a unit of text space, as
    // makers of Type 3 fonts set the matrix, so Tf's size is its size.
    double A = NumberAt(Matrix, 0, 0.001);
    // The absolute value is taken because a mirrored matrix has a negative scale. A scale near
    // zero would make the divisions by GlyphScale below run away, so it gives way to 0.001.
    F.GlyphScale = std::fabs(A) > 1e-9 ? std::fabs(A) : 0.001;
  }
  // Widths.
  bool Monospace = BaseName.find("Courier") != std::string::npos;
  double Missing = Monospace ? 600 : 500;
  if (const Object* MW = Descriptor.Find("MissingWidth"); MW && MW->IsNumber() && MW->Number() > 0) Missing = MW->Number();
  // Half a unit of text space, in the font's own units: 50 for a scale of 0.01. This replaces any
  // MissingWidth for a Type 3 font.
  if (Type3) Missing = 0.5 / F.GlyphScale;
  F.Widths.fill(static_cast<float>(Missing));
  const Object* FirstValue = R.Dict.Find("FirstChar");
  Object WidthsHolder;
  const Object& Widths = S.Get(R.Dict, "Widths", WidthsHolder);
  int64_t First = FirstValue && FirstValue->K == Kind::Int ? FirstValue->Int : 0;
  if (Widths.K == Kind::Array) {
    for (std::size_t i = 0; i < Widths.Items.size(); ++i) {
      // Widths[i] belongs to code FirstChar + i. Codes beyond one byte are passed over, and an
      // entry that is no number leaves the missing width in place.
      int64_t Code = First + static_cast<int64_t>(i);
      if (Code < 0 || Code > 255) continue;
      Object WH;
      const Object& W = S.Resolve(Widths.Items[i], WH);
      if (W.IsNumber()) F.Widths[static_cast<std::size_t>(Code)] = static_cast<float>(W.Number());
    }
  }
  if (Type3 && Widths.K == Kind::Array) {
    // Its em, from its widths (a text face's middle width is about half
    // an em): makers of bitmap fonts set a matrix of 1 and a size of 0.12,
    // their glyphs a hundred units wide.
    std::vector<double> Shown;
    for (const Object& W : Widths.Items)
      if (W.IsNumber() && W.Number() > 0) Shown.push_back(W.Number());
    // Fewer than three widths say too little about a typical glyph, so SizeScale stays 1.
    if (Shown.size() >= 3) {
      std::nth_element(Shown.begin(), Shown.begin() + static_cast<std::ptrdiff_t>(Shown.size() / 2), Shown.end());
      // With a matrix of 1 and a middle width of 50 the em is 100, so a Tf size of 0.12 means 12.
      // A usual font, scale 0.001 and middle width 500, has an em of 1 and is left alone, as is
      // anything between 0.05 and 2.
      double Em = 2 * Shown[Shown.size() / 2] * F.GlyphScale;
      if (Em > 2 || Em < 0.05) F.SizeScale = Em;
    }
  }
  // The encoding: a base, differences, and the font program's own.
  const std::array<uint16_t, 256>* Table = nullptr;
  std::array<std::string, 256> Names;
  const Object& Encoding = S.Get(R.Dict, "Encoding", H3);
  if (Encoding.K == Kind::Name) {
    Table = BaseNamed(Encoding);
  } else if (Encoding.IsDict()) {
    const Object* BaseEncoding = Encoding.Find("BaseEncoding");
    if (BaseEncoding) Table = BaseNamed(*BaseEncoding);
    Object DH;
    const Object& Differences = S.Get(Encoding, "Differences", DH);
    int64_t Code = 0;
    // A number sets the code, and each name takes the current code and moves on by one: [65 /A /B
    // 97 /a] names 65, 66 and 97. Names for codes out of range are dropped but still counted.
    for (const Object& D : Differences.Items) {
      if (D.K == Kind::Int) {
        Code = D.Int;
      } else if (D.K == Kind::Name) {
        if (Code >= 0 && Code < 256) Names[static_cast<std::size_t>(Code)] = D.Bytes;
        ++Code;
      }
    }
  }
  bool Symbolic = false;
  // Flag 4 marks a symbolic font and 32 a nonsymbolic one; a font that sets both is not treated as
  // symbolic.
  if (const Object* Flags = Descriptor.Find("Flags"); Flags && Flags->K == Kind::Int) Symbolic = (Flags->Int & 4) && !(Flags->Int & 32);
  std::array<std::string, 256> BuiltIn;
  bool HasBuiltIn = false;
  // The font program is worth decoding only when no base table is known. Differences alone do not
  // supply one, so such a font still comes here.
  if (!Table && !Type3) {
    Object PH;
    const Object& Program = S.Get(Descriptor, "FontFile", PH);
    if (Program.K == Kind::Stream) HasBuiltIn = BuiltInEncoding(S, Program, BuiltIn);
    // Symbolic TrueType fonts and those named Symbol or Dingbats get no Latin table, since it
    // would give wrong letters.
    if (!HasBuiltIn && !(Symbolic && Subtype == "TrueType") && BaseName.find("Symbol") == std::string::npos &&
        BaseName.find("Dingbats") == std::string::npos)
      Table = Subtype == "TrueType" ? &WinAnsiEncoding : &StandardEncoding;
  }
  // The standard widths only stand in for a missing Widths array; None switches off that step
  // below.
  StandardFont Standard = Widths.K == Kind::Array ? StandardFont::None : StandardFontOf(BaseName);
  if (!Table && !HasBuiltIn && Standard == StandardFont::Symbol) Table = &SymbolEncoding;
  // ToUnicode over all of it.
  Object TH;
  const Object& ToUnicode = S.Get(R.Dict, "ToUnicode", TH);
  if (ToUnicode.K == Kind::Stream) {
    std::string Data;
    if (S.StreamData(ToUnicode, Data)) {
      std::string Problem;
      ReadCMap(Data, F, true, Problem);
      if (!Problem.empty()) S.Problem(Problem);
    }
  }
  std::vector<uint32_t> Text;
  for (uint32_t Code = 0; Code < 256; ++Code) {
    // Codes are appended to Pool in rising order, so a code's text ends where the next one's
    // starts. Equal offsets mean that the code has no text.
    F.Start[Code] = static_cast<uint32_t>(F.Pool.size());
    Text.clear();
    // A negative count sends the code on to the names and tables below. Zero or more is final, so
    // a ToUnicode entry wins even if it is empty.
    int Count = F.Texts.empty() ? -1 : CodeText(F, Code, 1, Text);
    if (Count < 0) {
      Text.clear();
      Count = 0;
      // The sources in order: the name from Differences, the font program's name, the base table,
      // and, with neither program nor table, printable ASCII as it stands. A Differences name
      // hides the later sources even where it cannot be read.
      if (!Names[Code].empty()) {
        Count = GlyphNameText(Names[Code], Text);
        if (!Count && NamesItsCode(Names[Code], Code)) Text.push_back(Table ? (*Table)[Code] : Code), Count = 1;
        // A Type 3 font's glyphs are named as its maker liked ("CP", "D0"):
        // the code then stands for its letter, as the base encoding has it.
        if (!Count && Type3 && !Names[Code].empty()) {
          // Without a table only visible ASCII codes pass as letters; for others U is 0 and the
          // glyph stays without text.
          uint32_t U = Table ? (*Table)[Code] : Code >= 0x21 && Code < 0x7F ? Code : 0;
          if (U) Text.push_back(U), Count = 1;
        }
      }
      else if (HasBuiltIn && !BuiltIn[Code].empty()) Count = GlyphNameText(BuiltIn[Code], Text);
      else if (Table && (*Table)[Code]) Text.push_back((*Table)[Code]), Count = 1;
      else if (!Table && !HasBuiltIn && Code >= 0x20 && Code < 0x7F) Text.push_back(Code), Count = 1;
    }
    for (uint32_t U : Text) AppendLetters(F.Pool, U);
  }
  F.Start[256] = static_cast<uint32_t>(F.Pool.size());
  if (Standard != StandardFont::None) {
    // No widths in the file: the standard font's, by each code's character.
    for (uint32_t Code = 0; Code < 256; ++Code) {
      std::string_view One(F.Pool.data() + F.Start[Code], F.Start[Code + 1] - F.Start[Code]);
      if (One.empty()) continue;
      auto C = static_cast<unsigned char>(One[0]);
      // The first byte tells how long the UTF-8 sequence is. If the code's text is longer than
      // that, it is several characters, which have no single entry to look up.
      std::size_t Need = C < 0x80 ? 1 : C < 0xE0 ? 2 : C < 0xF0 ? 3 : 4;
      if (Need != One.size()) continue;  // one character only
      // The mask keeps the lead byte's payload: for the bytes C3 A9, 0x1F leaves 3, and 3 << 6 |
      // 0x29 is U+00E9.
      uint32_t U = Need == 1 ? C : C & (0x7Fu >> Need);
      for (std::size_t i = 1; i < Need; ++i) U = U << 6 | (static_cast<unsigned char>(One[i]) & 0x3Fu);
      if (float W = StandardWidth(Standard, U)) F.Widths[Code] = W;
    }
  }
  // Pool now holds all the text, so the ToUnicode tables can go, which lowers what Cost charges to
  // the cache. This must stay after the loop that calls CodeText.
  F.Texts.clear();
  F.Texts.shrink_to_fit();
  F.TextPool.clear();
  F.TextPool.shrink_to_fit();
  F.TextSpaces.clear();
  // The first code whose text is a single space decides. If the file has a Widths array the code
  // must lie within it, since elsewhere the width is just the missing-width guess.
  for (uint32_t Code = 0; Code < 256; ++Code)
    if (F.Start[Code + 1] - F.Start[Code] == 1 && F.Pool[F.Start[Code]] == ' ' && F.Widths[Code] > 0 &&
        (Widths.K != Kind::Array || (Code >= First && Code < First + Widths.Items.size()))) {
      F.SpaceWidth = F.Widths[Code];
      break;
    }
  if (F.SpaceWidth <= 0) {
    // No space glyph: a fixed-pitch font's space is as wide as its letters.
    float Common = 0;
    // Widths are compared only when the file gives them, and only for codes that have text; the
    // first difference ends the search.
    bool Same = Widths.K == Kind::Array;
    for (uint32_t Code = 0; Code < 256 && Same; ++Code)
      if (F.Start[Code + 1] > F.Start[Code] && F.Widths[Code] > 0 && Code >= First && Code < First + Widths.Items.size()) {
        if (Common == 0) Common = F.Widths[Code];
        Same = F.Widths[Code] == Common;
      }
    // A font flagged as fixed pitch takes the first width found even if others differ. Failing
    // both, a Type 3 space is a quarter of an em: 250 for a scale of 0.001, and 25 for a scale of
    // 1 with an em of 100.
    if ((Same || FixedPitch(Descriptor)) && Common > 0) F.SpaceWidth = Common;
    else F.SpaceWidth = Type3 ? 0.25 * F.SizeScale / F.GlyphScale : Monospace ? 600 : 250;
  }
}

// ---- Composite fonts

struct Predefined {
  // The name without its "-H" or "-V" ending, which UsePredefined removes before comparing.
  std::string_view Name;
  Font::CodeText Text;
  encoding::Encoding Legacy;
};

// Predefined CMaps read without a ToUnicode CMap: the Unicode ones by their
// code, the others through the character set their codes are in.
constexpr std::array<Predefined, 31> PredefinedCMaps = {{
    {"90ms-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"90msp-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"90pv-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"83pv-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"Add-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"Ext-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"78-RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"RKSJ", Font::CodeText::Legacy, encoding::Encoding::ShiftJis},
    {"EUC", Font::CodeText::Legacy, encoding::Encoding::EucJp},
    {"78-EUC", Font::CodeText::Legacy, encoding::Encoding::EucJp},
    {"GB-EUC", Font::CodeText::Legacy, encoding::Encoding::Gbk},
    {"GBpc-EUC", Font::CodeText::Legacy, encoding::Encoding::Gbk},
    {"GBK-EUC", Font::CodeText::Legacy, encoding::Encoding::Gbk},
    {"GBKp-EUC", Font::CodeText::Legacy, encoding::Encoding::Gbk},
    {"GBT-EUC", Font::CodeText::Legacy, encoding::Encoding::Gbk},
    {"GBTpc-EUC", Font::CodeText::Legacy, encoding::Encoding::Gbk},
    {"GBK2K", Font::CodeText::Legacy, encoding::Encoding::Gb18030},
    {"B5pc", Font::CodeText::Legacy, encoding::Encoding::Big5},
    {"ETen-B5", Font::CodeText::Legacy, encoding::Encoding::Big5},
    {"ETenms-B5", Font::CodeText::Legacy, encoding::Encoding::Big5},
    {"HKscs-B5", Font::CodeText::Legacy, encoding::Encoding::Big5},
    {"KSC-EUC", Font::CodeText::Legacy, encoding::Encoding::EucKr},
    {"KSCms-UHC", Font::CodeText::Legacy, encoding::Encoding::EucKr},
    {"KSCms-UHC-HW", Font::CodeText::Legacy, encoding::Encoding::EucKr},
    {"KSCpc-EUC", Font::CodeText::Legacy, encoding::Encoding::EucKr},
    {"UniJIS-UCS2", Font::CodeText::Ucs2, encoding::Encoding::Utf16Be},
    {"UniJIS-UCS2-HW", Font::CodeText::Ucs2, encoding::Encoding::Utf16Be},
    {"UniGB-UCS2", Font::CodeText::Ucs2, encoding::Encoding::Utf16Be},
    {"UniCNS-UCS2", Font::CodeText::Ucs2, encoding::Encoding::Utf16Be},
    {"UniKS-UCS2", Font::CodeText::Ucs2, encoding::Encoding::Utf16Be},
    {"H", Font::CodeText::Legacy, encoding::Encoding::EucJp},  // JIS X 0208 rows: EUC-JP less 0x80
}};

// Sets the writing direction and how codes are to be read from a CMap's name. "Identity-V" gives
// vertical writing and two-byte codes; with Cids left empty, each code is its own CID.
void UsePredefined(std::string_view Name, Font& F) {
  bool Vertical = Name.size() >= 2 && Name.substr(Name.size() - 2) == "-V";
  if (Name == "V") Vertical = true;
  // The plain names "H" and "V" have no ending to remove; "V" is turned into "H" so that one table
  // row serves both.
  if (Vertical || (Name.size() >= 2 && Name.substr(Name.size() - 2) == "-H")) Name.remove_suffix(2);
  if (Name == "V") Name = "H";
  F.Vertical = Vertical;
  if (Name == "Identity") {
    F.Spaces = {{0, 0xFFFF, 2}};
    return;
  }
  if (Name.rfind("Uni", 0) == 0) {
    if (Name.find("UTF16") != std::string_view::npos) F.Predefined = Font::CodeText::Utf16;
    else if (Name.find("UTF8") != std::string_view::npos) F.Predefined = Font::CodeText::Utf8;
    else if (Name.find("UTF32") != std::string_view::npos) F.Predefined = Font::CodeText::Utf32;
    else F.Predefined = Font::CodeText::Ucs2;
    return;
  }
  for (const Predefined& P : PredefinedCMaps)
    if (P.Name == Name) {
      F.Predefined = P.Text;
      F.LegacyEncoding = static_cast<uint8_t>(P.Legacy);
      if (Name == "H") F.LegacyEncoding = 0xFF;  // marks the raw JIS rows
      return;
    }
  F.Spaces = {{0, 0xFFFF, 2}};  // unknown: two-byte codes, no text but ToUnicode's
}

// ---- TrueType programs' own cmap, for fonts without ToUnicode

uint32_t Be(std::string_view D, std::size_t At, int Bytes) {
  uint32_t V = 0;
  // Reads a big-endian number of up to four bytes. Bytes past the end count as 0, so a truncated
  // font cannot cause a read outside it, but the caller cannot tell such a 0 from a real one.
  for (int i = 0; i < Bytes; ++i) V = V << 8 | (At + static_cast<std::size_t>(i) < D.size() ? static_cast<unsigned char>(D[At + static_cast<std::size_t>(i)]) : 0);
  return V;
}

// Glyphs of a TrueType program read at most: a glyph index is 16 bits.
constexpr uint32_t GlyphLimit = 65536;
// Characters taken from a format 12 subtable at most (it may claim 2^32).
constexpr uint32_t CmapCharLimit = 1u << 20;

// Each glyph's character from the font's Unicode cmap (format 4 or 12);
// empty when it has none.
std::vector<uint32_t> GlyphCharacters(std::string_view Font) {
  std::vector<uint32_t> Text;
  // The table count is at offset 4 and the directory starts at 12, with 16 bytes per table: the
  // tag, then the table's offset at +8 and its length at +12.
  uint32_t Tables = Be(Font, 4, 2), Cmap = 0, CmapLength = 0;
  for (uint32_t i = 0; i < Tables && 12 + 16 * (i + 1) <= Font.size(); ++i)
    if (Font.substr(12 + 16 * i, 4) == "cmap") {
      Cmap = Be(Font, 12 + 16 * i + 8, 4);
      CmapLength = Be(Font, 12 + 16 * i + 12, 4);
    }
  if (!Cmap || Cmap >= Font.size()) return Text;
  std::string_view T = Font.substr(Cmap, CmapLength);
  uint32_t Best = 0, BestRank = 0;
  for (uint32_t i = 0, N = Be(T, 2, 2); i < N && 4 + 8 * (i + 1) <= T.size(); ++i) {
    uint32_t Platform = Be(T, 4 + 8 * i, 2), Encoding = Be(T, 6 + 8 * i, 2), Offset = Be(T, 8 + 8 * i, 4);
    // A full Unicode subtable beats one for the basic plane, and both beat platform 0. Rank 0 is
    // never chosen, and between equals the first stays.
    uint32_t Rank = Platform == 3 && Encoding == 10 ? 3 : Platform == 3 && Encoding == 1 ? 2 : Platform == 0 ? 1 : 0;
    if (Rank > BestRank && Offset < T.size()) Best = Offset, BestRank = Rank;
  }
  if (!BestRank) return Text;
  std::string_view Sub = T.substr(Best);
  // The table maps characters to glyphs and this turns it round. Several characters may share a
  // glyph; the first one met stays. Glyph 0 is the missing glyph and gets no character, and
  // GlyphLimit bounds how far Text can grow.
  auto Set = [&](uint32_t Glyph, uint32_t Char) {
    if (Glyph == 0 || Glyph >= GlyphLimit) return;
    if (Text.size() <= Glyph) Text.resize(Glyph + 1);
    if (!Text[Glyph]) Text[Glyph] = Char;
  };
  uint32_t Format = Be(Sub, 0, 2);
  if (Format == 4) {
    uint32_t Segments = Be(Sub, 6, 2) / 2;
    // Four arrays of 16-bit values follow each other, with 2 bytes of padding after the first. For
    // two segments they start at 14, 20, 24 and 28.
    std::size_t Ends = 14, Starts = Ends + 2 * Segments + 2, Deltas = Starts + 2 * Segments, Ranges = Deltas + 2 * Segments;
    if (Ranges + 2 * Segments > Sub.size()) return Text;
    for (uint32_t s = 0; s < Segments; ++s) {
      uint32_t End = Be(Sub, Ends + 2 * s, 2), Start = Be(Sub, Starts + 2 * s, 2), Delta = Be(Sub, Deltas + 2 * s, 2);
      uint32_t Range = Be(Sub, Ranges + 2 * s, 2);
      // 0xFFFF is left out because the closing segment uses it as its end mark.
      for (uint32_t C = Start; C <= End && C != 0xFFFF; ++C) {
        uint32_t Glyph;
        if (Range == 0) {
          // The addition wraps at 16 bits, which is how negative deltas work: character 65 with
          // delta 0xFFE4 (-28) is glyph 37.
          Glyph = (C + Delta) & 0xFFFF;
        } else {
          // Range is a byte distance from its own place in the array. With two segments, the first
          // one's Range of 4 leads from 28 to 32, just behind the array. A zero found there means
          // no glyph, so the delta is not added to it.
          std::size_t At = Ranges + 2 * s + Range + 2 * (C - Start);
          if (At + 2 > Sub.size()) break;
          Glyph = Be(Sub, At, 2);
          if (Glyph) Glyph = (Glyph + Delta) & 0xFFFF;
        }
        Set(Glyph, C);
      }
    }
  } else if (Format == 12) {
    uint32_t Groups = Be(Sub, 12, 4), Taken = 0;
    for (uint32_t g = 0; g < Groups && 16 + 12 * (static_cast<std::size_t>(g) + 1) <= Sub.size(); ++g) {
      uint32_t Start = Be(Sub, 16 + 12 * g, 4), End = std::min<uint32_t>(Be(Sub, 20 + 12 * g, 4), 0x10FFFF), Glyph = Be(Sub, 24 + 12 * g, 4);
      // Taken runs on across all groups, so a font with huge or many groups cannot exceed the
      // limit in total. Capping End at 0x10FFFF also keeps C from wrapping round.
      for (uint32_t C = Start; C <= End && Taken < CmapCharLimit; ++C, ++Taken) Set(Glyph + (C - Start), C);
    }
  }
  return Text;
}

// Fills in a composite font: how strings split into codes, the CIDs' widths, and the text, from
// ToUnicode or else from the TrueType program. The space's width comes last because it is looked
// up through the texts and widths read before.
void ReadComposite(Reading R) {
  DocumentState& S = R.S;
  Font& F = R.F;
  F.Composite = true;
  Object H1, H2, H3, H4;
  const Object& Base = S.Get(R.Dict, "BaseFont", H1);
  if (Base.K == Kind::Name) StyleFromName(Base.Bytes, F);
  std::string Problem;
  const Object& Encoding = S.Get(R.Dict, "Encoding", H2);
  if (Encoding.K == Kind::Name) {
    UsePredefined(Encoding.Bytes, F);
  } else if (Encoding.K == Kind::Stream) {
    const Object* Use = Encoding.Find("UseCMap");
    // The base CMap goes first so that the stream's own data is read on top of it. UsePredefined
    // also assigns Vertical, so WMode must be looked at after it.
    if (Use && Use->K == Kind::Name) UsePredefined(Use->Bytes, F);
    const Object* WMode = Encoding.Find("WMode");
    if (WMode && WMode->K == Kind::Int && WMode->Int == 1) F.Vertical = true;
    std::string Data;
    if (S.StreamData(Encoding, Data)) ReadCMap(Data, F, false, Problem);
  } else {
    F.Spaces = {{0, 0xFFFF, 2}};
  }
  const Object& Descendants = S.Get(R.Dict, "DescendantFonts", H3);
  Object Cid;
  if (Descendants.K == Kind::Array && !Descendants.Items.empty()) {
    Object CH;
    // Copied rather than kept as a reference, since CH ends with this block while Cid is used
    // until the end.
    Cid = S.Resolve(Descendants.Items[0], CH);
  }
  if (Cid.IsDict()) {
    Object DH;
    StyleFromDescriptor(S.Get(Cid, "FontDescriptor", DH), F);
    if (const Object* DW = Cid.Find("DW"); DW && DW->IsNumber()) F.DefaultWidth = static_cast<float>(DW->Number());
    Object WH;
    const Object& W = S.Get(Cid, "W", WH);
    // Two forms are mixed in one array: [10 [500 600] 20 29 1000] gives CID 10 width 500, CID 11
    // width 600, and CIDs 20 to 29 width 1000. At the first entry that fits neither, reading stops
    // and the widths so far are kept.
    for (std::size_t i = 0; i + 1 < W.Items.size();) {
      const Object& A = W.Items[i];
      const Object& B = W.Items[i + 1];
      if (A.K != Kind::Int || A.Int < 0) break;
      auto Low = static_cast<uint32_t>(A.Int);
      if (B.K == Kind::Array) {
        for (std::size_t k = 0; k < B.Items.size(); ++k)
          if (B.Items[k].IsNumber()) F.CidWidths.push_back({Low + static_cast<uint32_t>(k), Low + static_cast<uint32_t>(k), static_cast<float>(B.Items[k].Number())});
        i += 2;
      } else if (B.K == Kind::Int && i + 2 < W.Items.size() && W.Items[i + 2].IsNumber()) {
        if (B.Int >= A.Int) F.CidWidths.push_back({Low, static_cast<uint32_t>(B.Int), static_cast<float>(W.Items[i + 2].Number())});
        i += 3;
      } else {
        break;
      }
    }
    // Ordered by first CID; being stable, the sort leaves ranges with the same start in the file's
    // order.
    std::stable_sort(F.CidWidths.begin(), F.CidWidths.end(), [](const auto& X, const auto& Y) { return X.Low < Y.Low; });
  }
  const Object& ToUnicode = S.Get(R.Dict, "ToUnicode", H4);
  if (ToUnicode.K == Kind::Stream) {
    std::string Data;
    bool Cut = false;
    if (S.StreamData(ToUnicode, Data, &Cut)) ReadCMap(Data, F, true, Problem);
    // The cut replaces any message from reading the CMap, as it is the likelier cause of missing
    // text.
    if (Cut) Problem = "a font's ToUnicode CMap is larger than " + std::to_string(ResourceStreamLimit >> 20) + " MiB; the rest is not read";
  } else if (F.Predefined == Font::CodeText::None) {
    // A TrueType program's own cmap, read backwards, gives its glyphs'
    // characters.
    Object DH, PH, MH;
    const Object& Descriptor = Cid.IsDict() ? S.Get(Cid, "FontDescriptor", DH) : NullObject();
    const Object& Program = Descriptor.IsDict() ? S.Get(Descriptor, "FontFile2", PH) : NullObject();
    std::string Data;
    if (Program.K == Kind::Stream && S.StreamData(Program, Data)) F.GlyphText = GlyphCharacters(Data);
    const Object& Map = Cid.IsDict() ? S.Get(Cid, "CIDToGIDMap", MH) : NullObject();
    // Two bytes per CID, high byte first: CID 5 is at bytes 10 and 11. A map that is no stream,
    // such as the name Identity, leaves CidToGlyph empty, so that the CID is the glyph.
    if (Map.K == Kind::Stream && S.StreamData(Map, Data))
      for (std::size_t i = 0; i + 1 < Data.size() && i / 2 < GlyphLimit; i += 2)
        F.CidToGlyph.push_back(static_cast<uint16_t>(static_cast<unsigned char>(Data[i]) << 8 | static_cast<unsigned char>(Data[i + 1])));
    if (F.GlyphText.empty()) S.Problem("a composite font has no ToUnicode CMap: its text cannot be read");
  }
  if (!Problem.empty()) S.Problem(Problem);
  // The space: the code whose text is U+0020.
  F.SpaceWidth = 0;
  // Looks for a range of single characters that passes over U+0020. A range starting at code 1
  // with U+001E reaches it at code 3.
  for (const Font::TextRange& T : F.Texts)
    if (T.Length == 1 && T.Low <= T.High && T.At < F.TextPool.size() && F.TextPool[T.At] <= 0x20 &&
        F.TextPool[T.At] + (T.High - T.Low) >= 0x20) {
      uint32_t Code = T.Low + (0x20 - F.TextPool[T.At]);
      uint32_t C = CidOf(F, Code);
      F.SpaceWidth = F.DefaultWidth;
      // The search does not stop at the first match, so where ranges overlap the last one in
      // sorted order counts; with none, DefaultWidth stays.
      for (const Font::WidthRange& W : F.CidWidths)
        if (W.Low <= C && C <= W.High) F.SpaceWidth = W.Width;
      break;
    }
  if (F.SpaceWidth <= 0) {
    // No space glyph: a fixed-pitch font's space is as wide as its glyphs.
    bool Same = !F.CidWidths.empty();
    for (const Font::WidthRange& W : F.CidWidths) Same = Same && W.Width == F.CidWidths.front().Width;
    Object DH;
    // With no widths listed at all, a font flagged as fixed pitch uses DefaultWidth. 250 is the
    // last resort, which keeps SpaceWidth above zero.
    if (Same || (Cid.IsDict() && FixedPitch(S.Get(Cid, "FontDescriptor", DH))))
      F.SpaceWidth = F.CidWidths.empty() ? F.DefaultWidth : F.CidWidths.front().Width;
    if (F.SpaceWidth <= 0) F.SpaceWidth = 250;
  }
}

}  // namespace

std::shared_ptr<Font> DocumentState::FontFor(const Object& FontRef) {
  // Key 0 means a direct dictionary or a reference out of range. Such a font is read anew at each
  // call and never cached, as it has no object number to be found by.
  uint32_t Key = FontRef.K == Kind::Ref && FontRef.Int > 0 && FontRef.Int < ObjectLimit ? static_cast<uint32_t>(FontRef.Int) : 0;
  if (Key) {
    for (auto At = Fonts.begin(); At != Fonts.end(); ++At)
      if (At->first == Key) {
        // Moving a font to the front on each use leaves the least recently used one at the back,
        // where the cache drops it first.
        if (At != Fonts.begin()) Fonts.splice(Fonts.begin(), Fonts, At);
        return Fonts.front().second;
      }
  }
  auto F = std::make_shared<Font>();
  F->Id = Key ? Key : NextFontId++;
  Object Holder;
  Object Dict = Resolve(FontRef, Holder);
  if (Dict.IsDict()) {
    const Object* Subtype = Dict.Find("Subtype");
    std::string_view Type = Subtype && Subtype->K == Kind::Name ? std::string_view(Subtype->Bytes) : std::string_view();
    if (Type == "Type0") ReadComposite({*this, Dict, *F});
    else ReadSimple({*this, Dict, *F}, Type);
  } else {
    // Something that is no dictionary is read as an empty Type 1 font: the standard encoding and a
    // width of 500 throughout, so the caller still gets a usable font.
    Object Empty;
    Empty.K = Kind::Dict;
    ReadSimple({*this, Empty, *F}, "Type1");
  }
  if (Key) {
    // FontBytes is the sum of the cached fonts' costs. The cost is worked out again when a font is
    // dropped, so a font must not change in size once it is in the list.
    FontBytes += F->Cost();
    Fonts.emplace_front(Key, F);
    // The font just read stays even if it alone exceeds the limit. A dropped font lives on while a
    // caller still holds its pointer.
    while (Fonts.size() > 1 && FontBytes > FontCacheBytes) {
      FontBytes -= Fonts.back().second->Cost();
      Fonts.pop_back();
    }
  }
  return F;
}

}  // namespace htm2txt::pdf
