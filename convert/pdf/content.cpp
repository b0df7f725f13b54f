// A page's content streams interpreted for their text: the graphics state's
// CTM, the text state and matrices, the text-showing operators, Form
// XObjects, marked content (ActualText given once, artifacts left out);
// then its URI links. Glyphs are not drawn: each string shown becomes a run
// with its place, its size and the font's space.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/chars/utf8.h"
#include "convert/encoding/encoding.h"
#include "convert/pdf/cmap.h"
#include "convert/pdf/glyph_list.h"

namespace htm2txt::pdf {

namespace {

// Saved graphics states at most (q without Q); deeper q's are not kept.
constexpr std::size_t GraphicsStackLimit = 256;
// Form XObjects inside one another at most; a form that shows itself stops
// at once.
constexpr int FormDepthLimit = 12;
// Operands kept before an operator: no operator takes more than a handful,
// so a stream of numbers without one cannot grow the stack.
constexpr std::size_t OperandLimit = 64;
// Marked-content sequences open at once that are remembered.
constexpr std::size_t MarkLimit = 256;
// A content stream is interpreted in pieces of about PieceBytes as it is
// inflated, never held whole (a page of a million glyphs is 20 MB of
// content). Operands of any length wait for the piece that ends them; only
// an inline image longer than PieceMargin may be read on as content.
constexpr std::size_t PieceBytes = 1u << 20;
// Letter spacing (Tc) of this share of the font's space or more leaves a
// word's gap after each letter.
constexpr double LetterGapAsSpace = 0.6;
constexpr std::size_t PieceMargin = 256u << 10;

struct Matrix {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
};

// M then N: a point p goes to p x M x N.
Matrix Times(const Matrix& M, const Matrix& N) {
  return {M.A * N.A + M.B * N.C, M.A * N.B + M.B * N.D, M.C * N.A + M.D * N.C,
          M.C * N.B + M.D * N.D, M.E * N.A + M.F * N.C + N.E, M.E * N.B + M.F * N.D + N.F};
}

Point Apply(const Matrix& M, double X, double Y) { return {X * M.A + Y * M.C + M.E, X * M.B + Y * M.D + M.F}; }

struct GraphicsState {
  Matrix Ctm;
  std::shared_ptr<Font> TextFont;
  double Size = 0, CharSpace = 0, WordSpace = 0, Scale = 1, Leading = 0, Rise = 0;
  int Mode = 0;
};

// A resource dictionary's parts the content looks up, resolved once.
struct Resources {
  Object Fonts, XObjects, Properties;
};

struct Mark {
  enum class Kind : uint8_t { Other, Artifact, Actual } K = Kind::Other;
};

// The ActualText span being read: its text replaces its glyphs'.
struct Actual {
  bool Open = false;
  std::size_t Depth = 0;  // the mark stack's size when it began
  std::string Text;
  bool Shown = false;
  TextRun Run;
};

constexpr uint32_t Op(const char* S) {
  uint32_t V = 0;
  for (int i = 0; i < 3 && S[i]; ++i) V |= static_cast<uint32_t>(static_cast<unsigned char>(S[i])) << (8 * i);
  return V;
}

uint32_t OpOf(std::string_view S) {
  if (S.size() > 3) return 0;
  uint32_t V = 0;
  for (std::size_t i = 0; i < S.size(); ++i) V |= static_cast<uint32_t>(static_cast<unsigned char>(S[i])) << (8 * i);
  return V;
}

struct Interpreter {
  DocumentState& S;
  PageSink& Sink;
  GraphicsState G;
  std::vector<GraphicsState> Saved;
  Matrix Tm, Tlm;
  std::vector<Object> Ops;
  std::size_t OpCount = 0;
  std::vector<Resources> Levels;
  std::vector<uint32_t> Forms;  // the forms being shown, for loops
  std::vector<Mark> Marks;
  std::size_t Artifacts = 0;
  Actual Span;
  std::string Text;
  std::vector<uint32_t> CodePoints;
  std::shared_ptr<Font> Fallback;
  bool Damaged = false;
  // The last run, held back one run: an accent drawn over the letter of
  // the next (or the last) run joins it.
  bool Held = false;
  TextRun Last;
  std::string LastText;

  Interpreter(DocumentState& State, PageSink& To) : S(State), Sink(To) { Ops.resize(OperandLimit); }

  double Num(std::size_t I) const { return I < OpCount ? Ops[I].Number() : 0; }

  void ReadResources(const Object& Dict) {
    Resources R;
    if (Dict.IsDict()) {
      Object H;
      R.Fonts = S.Get(Dict, "Font", H);
      R.XObjects = S.Get(Dict, "XObject", H);
      R.Properties = S.Get(Dict, "Properties", H);
    }
    Levels.push_back(std::move(R));
  }

  // ---- Text

  void AppendText(uint32_t U) { AppendLetters(Text, U); }

  // The text of a composite font's code.
  void CompositeText(const Font& F, uint32_t Code, std::string_view Bytes) {
    CodePoints.clear();
    if (!F.Texts.empty() && CodeText(F, Code, static_cast<int>(Bytes.size()), CodePoints) >= 0) {
      for (uint32_t U : CodePoints) AppendText(U);
      return;
    }
    switch (F.Predefined) {
      case Font::CodeText::Ucs2:
      case Font::CodeText::Utf32:
        AppendText(Code);
        return;
      case Font::CodeText::Utf16:
        if (Bytes.size() == 4) AppendText(0x10000 + (((Code >> 16) - 0xD800) << 10) + ((Code & 0xFFFF) - 0xDC00));
        else AppendText(Code);
        return;
      case Font::CodeText::Utf8: {
        std::string Decoded = TextStringToUtf8(std::string("\xEF\xBB\xBF") + std::string(Bytes));
        Text += Decoded;
        return;
      }
      case Font::CodeText::Legacy: {
        std::string In(Bytes);
        auto E = static_cast<encoding::Encoding>(F.LegacyEncoding);
        if (F.LegacyEncoding == 0xFF) {
          E = encoding::Encoding::EucJp;
          for (char& C : In) C = static_cast<char>(C | 0x80);
        }
        encoding::Decoder Decode(E);
        std::string Out;
        Decode.Decode(In.data(), In.size(), Out);
        Decode.Finish(Out);
        Text += Out;
        return;
      }
      case Font::CodeText::None: break;
    }
    if (!F.GlyphText.empty()) {
      uint32_t Cid = CidOf(F, Code);
      uint32_t Glyph = F.CidToGlyph.empty() ? Cid : Cid < F.CidToGlyph.size() ? F.CidToGlyph[Cid] : 0;
      if (Glyph < F.GlyphText.size()) AppendText(F.GlyphText[Glyph]);
    }
  }

  // How many bytes the code at P takes in a composite font.
  static std::size_t CodeLength(const Font& F, std::string_view B, std::size_t P) {
    auto Lead = static_cast<unsigned char>(B[P]);
    std::size_t Left = B.size() - P;
    auto Two = [&](bool Is) { return Is && Left >= 2 ? 2 : 1; };
    switch (F.Predefined) {
      case Font::CodeText::Ucs2: return std::min<std::size_t>(2, Left);
      case Font::CodeText::Utf32: return std::min<std::size_t>(4, Left);
      case Font::CodeText::Utf16: return Lead >= 0xD8 && Lead <= 0xDB && Left >= 4 ? 4 : std::min<std::size_t>(2, Left);
      case Font::CodeText::Utf8: {
        std::size_t N = Lead < 0xC0 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
        return std::min(N, Left);
      }
      case Font::CodeText::Legacy: {
        auto E = static_cast<encoding::Encoding>(F.LegacyEncoding);
        if (F.LegacyEncoding == 0xFF) return std::min<std::size_t>(2, Left);
        if (E == encoding::Encoding::ShiftJis) return Two((Lead >= 0x81 && Lead <= 0x9F) || (Lead >= 0xE0 && Lead <= 0xFC));
        if (E == encoding::Encoding::EucJp) return Lead == 0x8F && Left >= 3 ? 3 : Two(Lead == 0x8E || Lead >= 0xA1);
        if (E == encoding::Encoding::Gb18030 && Lead >= 0x81 && Left >= 4 && B[P + 1] >= '0' && B[P + 1] <= '9') return 4;
        return Two(Lead >= 0x81 && Lead <= 0xFE);
      }
      case Font::CodeText::None: break;
    }
    const std::vector<Font::CodeSpace>& Spaces = !F.Spaces.empty() ? F.Spaces : F.TextSpaces;
    if (Spaces.empty()) return std::min<std::size_t>(2, Left);
    uint32_t Code = 0;
    uint8_t Shortest = 4;
    for (std::size_t N = 1; N <= 4 && N <= Left; ++N) {
      Code = Code << 8 | static_cast<unsigned char>(B[P + N - 1]);
      for (const Font::CodeSpace& R : Spaces) {
        if (R.Bytes < Shortest) Shortest = R.Bytes;
        if (R.Bytes == N && R.Low <= Code && Code <= R.High) return N;
      }
    }
    return std::min<std::size_t>(Shortest, Left);
  }

  static double CidWidth(const Font& F, uint32_t Cid) {
    auto At = std::upper_bound(F.CidWidths.begin(), F.CidWidths.end(), Cid,
                               [](uint32_t C, const Font::WidthRange& R) { return C < R.Low; });
    for (int Back = 0; At != F.CidWidths.begin() && Back < 8; ++Back) {
      --At;
      if (At->Low <= Cid && Cid <= At->High) return At->Width;
    }
    return F.DefaultWidth;
  }

  // ---- Runs out, accents joined with their letters

  static uint32_t LastCodePoint(std::string_view S, std::size_t& At) {
    At = S.size();
    while (At > 0 && (static_cast<unsigned char>(S[At - 1]) & 0xC0) == 0x80) --At;
    if (At == 0) return 0;
    --At;
    std::size_t P = At;
    return DecodeAt(S, P);
  }

  static uint32_t DecodeAt(std::string_view S, std::size_t& P) {
    auto C = static_cast<unsigned char>(S[P++]);
    int More = C < 0x80 ? 0 : C < 0xE0 ? 1 : C < 0xF0 ? 2 : 3;
    uint32_t U = More == 0 ? C : C & (0x3Fu >> More);
    for (int i = 0; i < More && P < S.size(); ++i) U = U << 6 | (static_cast<unsigned char>(S[P++]) & 0x3Fu);
    return U;
  }

  void Emit(const TextRun& Run, std::string_view RunText) {
    if (Held && !RunText.empty()) {
      bool SameLine = std::fabs(Run.Origin.Y - Last.End.Y) < 0.5 * std::max(Last.FontSize, 1.0);
      bool Back = Run.Origin.X < Last.End.X - 0.1 * Last.FontSize;
      if (SameLine && Back) {
        std::size_t LastAt;
        uint32_t Tail = LastCodePoint(LastText, LastAt);
        std::size_t HeadEnd = 0;
        uint32_t Head = DecodeAt(RunText, HeadEnd);
        if (IsSpacingAccent(Tail) && HeadEnd <= RunText.size()) {
          if (uint32_t Composed = ComposedLetter(Head, Tail)) {
            // The accent first, then its letter: the letter takes it.
            LastText.resize(LastAt);
            if (Run.Origin.X < Last.End.X) Last.End = Run.Origin;
            std::string Joined;
            utf8::Append(Joined, Composed);
            Joined.append(RunText.substr(HeadEnd));
            TextRun Next = Run;
            Flush();
            Hold(Next, Joined);
            return;
          }
        } else if (IsSpacingAccent(Head) && HeadEnd == RunText.size()) {
          if (uint32_t Composed = ComposedLetter(Tail, Head)) {
            // The letter first, then its accent (a cedilla, as TeX draws it).
            LastText.resize(LastAt);
            utf8::Append(LastText, Composed);
            if (Run.End.X > Last.End.X) Last.End = Run.End;
            return;
          }
        }
      }
    }
    Flush();
    Hold(Run, RunText);
  }

  void Hold(const TextRun& Run, std::string_view RunText) {
    Last = Run;
    LastText.assign(RunText);
    Held = true;
  }

  void Flush() {
    if (!Held) return;
    Held = false;
    if (LastText.empty()) return;
    Last.Utf8 = LastText;
    Sink.Run(Last);
  }

  void Show(std::string_view Bytes) {
    if (!G.TextFont) {
      if (!Fallback) Fallback = S.FontFor(NullObject());
      G.TextFont = Fallback;
    }
    const Font& F = *G.TextFont;
    Text.clear();
    double Advance = 0;
    // A letter spacing as wide as a space sets the letters apart as words:
    // Ghostscript ends one word and starts the next in one string so. Each
    // letter is then a run of its own, ending before the spacing.
    const double Natural = F.SpaceWidth > 0 ? F.SpaceWidth * F.GlyphScale * std::fabs(G.Size) : 0.25 * std::fabs(G.Size);
    const bool Cuts = G.CharSpace >= LetterGapAsSpace * Natural && Natural > 0;
    bool Apart = false;
    for (std::size_t P = 0; P < Bytes.size();) {
      double Width;
      bool Space;
      if (!F.Composite) {
        auto Code = static_cast<unsigned char>(Bytes[P++]);
        Text.append(F.Pool, F.Start[Code], F.Start[Code + 1] - F.Start[Code]);
        Width = F.Widths[Code];
        Space = Code == 32;
      } else {
        std::size_t N = CodeLength(F, Bytes, P);
        uint32_t Code = 0;
        for (std::size_t i = 0; i < N; ++i) Code = Code << 8 | static_cast<unsigned char>(Bytes[P + i]);
        CompositeText(F, Code, Bytes.substr(P, N));
        Width = F.Vertical ? 1000 : F.Predefined == Font::CodeText::Legacy && N == 1 ? F.DefaultWidth / 2 : CidWidth(F, CidOf(F, Code));
        Space = N == 1 && Code == 32;
        P += N;
      }
      double Glyph = Width * F.GlyphScale * G.Size + G.CharSpace + (Space ? G.WordSpace : 0);
      Advance += F.Vertical ? Glyph : Glyph * G.Scale;
      if (Cuts && !Space && P < Bytes.size() && !Text.empty()) {
        ShowPiece(F, Advance - (F.Vertical ? G.CharSpace : G.CharSpace * G.Scale), Advance, Apart);
        Apart = true;
        Text.clear();
        Advance = 0;
      }
    }
    ShowPiece(F, Cuts && Advance > 0 ? Advance - (F.Vertical ? G.CharSpace : G.CharSpace * G.Scale) : Advance, Advance, Apart);
  }

  // The run of glyphs Show gathered in Text: Shown is their advance, Moved
  // how far the text matrix moves on.
  void ShowPiece(const Font& F, double Shown, double Moved, bool Apart) {
    Matrix M = Times(Tm, G.Ctm);
    TextRun Run;
    Run.Apart = Apart;
    Run.Origin = Apply(M, 0, G.Rise);
    Run.End = F.Vertical ? Apply(M, 0, G.Rise - Shown) : Apply(M, Shown, G.Rise);
    double YScale = std::hypot(M.C, M.D), XScale = std::hypot(M.A, M.B);
    Run.FontSize = std::fabs(G.Size) * F.SizeScale * YScale;
    Run.SpaceWidth = std::max((F.SpaceWidth * F.GlyphScale * G.Size + G.WordSpace + G.CharSpace) * G.Scale, 0.1 * G.Size * F.SizeScale) * XScale;
    Run.Font = F.Id;
    Run.Bold = F.Bold;
    Run.Italic = F.Italic;
    Run.Invisible = G.Mode == 3;
    Run.Vertical = F.Vertical;
    // The text matrix moves on past the glyphs.
    if (F.Vertical) Tm = Times(Matrix{1, 0, 0, 1, 0, -Moved}, Tm);
    else Tm = Times(Matrix{1, 0, 0, 1, Moved, 0}, Tm);
    if (Artifacts > 0) return;
    if (Span.Open) {
      if (!Span.Shown) {
        Span.Run = Run;
        Span.Shown = true;
      }
      Span.Run.End = Run.End;
      return;
    }
    if (Text.empty()) return;
    Emit(Run, Text);
  }


  void NextLine(double Tx, double Ty) {
    Tlm = Times(Matrix{1, 0, 0, 1, Tx, Ty}, Tlm);
    Tm = Tlm;
  }

  // ---- Marked content

  bool IsActualText(const Object& Properties, std::string& Out) {
    Object H;
    const Object* Dict = &Properties;
    if (Properties.K == Kind::Name) {
      const Object* Named = Levels.back().Properties.Find(Properties.Bytes);
      if (!Named) return false;
      Dict = &S.Resolve(*Named, H);
    }
    const Object* Actual = Dict->Find("ActualText");
    if (!Actual) return false;
    Object AH;
    const Object& Value = S.Resolve(*Actual, AH);
    if (Value.K != Kind::String) return false;
    Out = TextStringToUtf8(Value.Bytes);
    return true;
  }

  void BeginMark(bool WithProperties) {
    Mark M;
    if (OpCount >= 1 && Ops[0].IsName("Artifact")) {
      M.K = Mark::Kind::Artifact;
      ++Artifacts;
    } else if (WithProperties && OpCount >= 2 && !Span.Open) {
      std::string Actual;
      if (IsActualText(Ops[1], Actual)) {
        M.K = Mark::Kind::Actual;
        Span = ::htm2txt::pdf::Actual();
        Span.Open = true;
        Span.Depth = Marks.size();
        Span.Text = std::move(Actual);
      }
    }
    if (Marks.size() < MarkLimit) Marks.push_back(M);
    else if (M.K == Mark::Kind::Artifact) --Artifacts;
  }

  void EndMark() {
    if (Marks.empty()) return;
    Mark M = Marks.back();
    Marks.pop_back();
    if (M.K == Mark::Kind::Artifact && Artifacts > 0) --Artifacts;
    if (M.K == Mark::Kind::Actual && Span.Open) {
      Span.Open = false;
      if (Span.Text.empty() || Artifacts > 0) return;
      if (!Span.Shown) {
        Matrix At = Times(Tm, G.Ctm);
        Span.Run.Origin = Span.Run.End = Apply(At, 0, G.Rise);
        Span.Run.FontSize = std::fabs(G.Size) * std::hypot(At.C, At.D);
        Span.Run.SpaceWidth = 0.25 * Span.Run.FontSize;
        Span.Run.Font = G.TextFont ? G.TextFont->Id : 0;
      }
      Text.clear();
      for (std::size_t i = 0; i < Span.Text.size();) {
        // Ligatures as letters here too.
        auto C = static_cast<unsigned char>(Span.Text[i]);
        if (C == 0xEF && i + 2 < Span.Text.size() && static_cast<unsigned char>(Span.Text[i + 1]) == 0xAC &&
            static_cast<unsigned char>(Span.Text[i + 2]) <= 0x86) {
          AppendText(0xFB00 + (static_cast<unsigned char>(Span.Text[i + 2]) - 0x80));
          i += 3;
        } else {
          Text += Span.Text[i++];
        }
      }
      Emit(Span.Run, Text);
    }
  }

  // ---- Operators

  void SetFont() {
    if (OpCount < 2 || Ops[0].K != Kind::Name) return;
    const Object* Ref = Levels.back().Fonts.Find(Ops[0].Bytes);
    G.TextFont = Ref ? S.FontFor(*Ref) : nullptr;
    if (!Ref) S.Problem("a page uses a font its resources do not name");
    G.Size = Ops[1].Number();
  }

  void ShowArray(const Object& Array) {
    for (const Object& E : Array.Items) {
      if (E.K == Kind::String) {
        Show(E.Bytes);
      } else if (E.IsNumber()) {
        double Shift = -E.Number() / 1000 * G.Size;
        if (G.TextFont && G.TextFont->Vertical) Tm = Times(Matrix{1, 0, 0, 1, 0, Shift}, Tm);
        else Tm = Times(Matrix{1, 0, 0, 1, Shift * G.Scale, 0}, Tm);
      }
    }
  }

  void ShowForm() {
    if (OpCount < 1 || Ops[0].K != Kind::Name) return;
    const Object* Ref = Levels.back().XObjects.Find(Ops[0].Bytes);
    if (!Ref || Ref->K != Kind::Ref) return;
    auto Number = static_cast<uint32_t>(Ref->Int);
    if (std::find(Forms.begin(), Forms.end(), Number) != Forms.end()) {
      S.Problem("a form shows itself");
      return;
    }
    if (Forms.size() >= static_cast<std::size_t>(FormDepthLimit)) {
      S.Problem("forms are nested too deeply");
      return;
    }
    Object Form;
    if (!S.Load(Number, Form) || Form.K != Kind::Stream) return;
    const Object* Subtype = Form.Find("Subtype");
    if (!Subtype || !Subtype->IsName("Form")) return;
    Object MH;
    const Object& M = S.Get(Form, "Matrix", MH);
    GraphicsState Outer = G;
    Matrix Save = Tm, SaveLine = Tlm;
    if (M.K == Kind::Array && M.Items.size() == 6) {
      Matrix F{M.Items[0].Number(), M.Items[1].Number(), M.Items[2].Number(), M.Items[3].Number(), M.Items[4].Number(), M.Items[5].Number()};
      G.Ctm = Times(F, G.Ctm);
    }
    Object RH;
    const Object& Own = S.Get(Form, "Resources", RH);
    bool HasOwn = Own.IsDict();
    if (HasOwn) ReadResources(Own);
    Forms.push_back(Number);
    std::size_t Depth = Saved.size(), MarkDepth = Marks.size();
    Feed Content(*this);
    if (!Content.Add(Form) || Content.Cut) Damaged = true;
    Content.Finish();
    Forms.pop_back();
    if (HasOwn) Levels.pop_back();
    Saved.resize(std::min(Saved.size(), Depth));
    while (Marks.size() > MarkDepth) EndMark();
    G = Outer;
    Tm = Save;
    Tlm = SaveLine;
  }

  // An inline image: its dictionary, then data up to "EI" on its own.
  static void SkipInlineImage(Lexer& Lex) {
    for (Token T = Lex.Next(); T != Token::End; T = Lex.Next())
      if (T == Token::Keyword && Lex.Text == "ID") break;
    if (Lex.At < Lex.Stop) ++Lex.At;
    for (const char* P = Lex.At; P + 1 < Lex.Stop; ++P) {
      if (P[0] == 'E' && P[1] == 'I' && (P == Lex.At || IsPdfSpace(static_cast<unsigned char>(P[-1]))) &&
          (P + 2 == Lex.Stop || IsPdfSpace(static_cast<unsigned char>(P[2])) || IsPdfDelimiter(static_cast<unsigned char>(P[2])))) {
        Lex.At = P + 2;
        return;
      }
    }
    Lex.At = Lex.Stop;
  }

  void Operator(std::string_view Name, Lexer& Lex) {
    switch (OpOf(Name)) {
      case Op("q"):
        if (Saved.size() < GraphicsStackLimit) Saved.push_back(G);
        break;
      case Op("Q"):
        if (!Saved.empty()) {
          G = std::move(Saved.back());
          Saved.pop_back();
        }
        break;
      case Op("cm"):
        if (OpCount >= 6) G.Ctm = Times(Matrix{Num(0), Num(1), Num(2), Num(3), Num(4), Num(5)}, G.Ctm);
        break;
      case Op("BT"):
        Tm = Tlm = Matrix();
        break;
      case Op("Tf"): SetFont(); break;
      case Op("Tc"): G.CharSpace = Num(0); break;
      case Op("Tw"): G.WordSpace = Num(0); break;
      case Op("Tz"): G.Scale = Num(0) / 100; break;
      case Op("TL"): G.Leading = Num(0); break;
      case Op("Ts"): G.Rise = Num(0); break;
      case Op("Tr"): G.Mode = static_cast<int>(Num(0)); break;
      case Op("Td"): NextLine(Num(0), Num(1)); break;
      case Op("TD"):
        G.Leading = -Num(1);
        NextLine(Num(0), Num(1));
        break;
      case Op("Tm"):
        if (OpCount >= 6) Tm = Tlm = Matrix{Num(0), Num(1), Num(2), Num(3), Num(4), Num(5)};
        break;
      case Op("T*"): NextLine(0, -G.Leading); break;
      case Op("Tj"):
        if (OpCount >= 1 && Ops[0].K == Kind::String) Show(Ops[0].Bytes);
        break;
      case Op("'"):
        NextLine(0, -G.Leading);
        if (OpCount >= 1 && Ops[0].K == Kind::String) Show(Ops[0].Bytes);
        break;
      case Op("\""):
        if (OpCount >= 3) {
          G.WordSpace = Num(0);
          G.CharSpace = Num(1);
          NextLine(0, -G.Leading);
          if (Ops[2].K == Kind::String) Show(Ops[2].Bytes);
        }
        break;
      case Op("TJ"):
        if (OpCount >= 1 && Ops[0].K == Kind::Array) ShowArray(Ops[0]);
        break;
      case Op("Do"): ShowForm(); break;
      case Op("BMC"): BeginMark(false); break;
      case Op("BDC"): BeginMark(true); break;
      case Op("EMC"): EndMark(); break;
      case Op("BI"): SkipInlineImage(Lex); break;
      default: break;
    }
  }

  // One content (a page's streams, or a form's) as it is decoded: the
  // pieces gather until there is enough to run, what the run leaves is
  // kept for the next. Fed counts the content against ContentStreamLimit.
  struct Feed {
    Interpreter& I;
    std::string Buffer;
    std::size_t Threshold = PieceBytes, Fed = 0;
    bool Cut = false;
    explicit Feed(Interpreter& Into) : I(Into) {}
    void Take(std::string_view Data) {
      if (Fed + Data.size() > ContentStreamLimit) {
        Data = Data.substr(0, ContentStreamLimit - Fed);
        Cut = true;
      }
      Fed += Data.size();
      // A stream without filters comes whole: in pieces, so as not to
      // copy it.
      while (!Data.empty()) {
        std::size_t Piece = std::min(Data.size(), PieceBytes);
        Buffer.append(Data.substr(0, Piece));
        Data.remove_prefix(Piece);
        if (Buffer.size() < Threshold) continue;
        Buffer.erase(0, I.Run(Buffer, false));
        // An operand longer than a piece waits for twice as much, so that
        // it is read again only a few times.
        Threshold = std::max(PieceBytes, Buffer.size() * 2);
      }
    }
    bool Add(const Object& Stream) {
      bool StreamCut = false;
      bool Good = I.S.StreamPieces(Stream, [this](std::string_view Piece) { Take(Piece); }, &StreamCut, ContentStreamLimit);
      Cut = Cut || StreamCut;
      return Good;
    }
    void Finish() {
      I.Run(Buffer, true);
      Buffer.clear();
      Buffer.shrink_to_fit();
    }
  };

  // Where a piece may be cut when only spaces and comments follow From: at
  // its end, or after the last line end once a comment may have begun.
  static std::size_t Blank(std::string_view Data, std::size_t From) {
    if (Data.find('%', From) == std::string_view::npos) return Data.size();
    std::size_t Eol = Data.find_last_of("\r\n");
    return Eol != std::string_view::npos && Eol >= From ? Eol + 1 : From;
  }

  // Runs Data's operators. Unless Final, Data is a piece of a longer
  // stream: the run stops after the first operator within PieceMargin of
  // its end (or before an operator that may be cut there) and returns
  // where the next piece must begin, the operands after it read again.
  std::size_t Run(std::string_view Data, bool Final = true) {
    Lexer Lex(Data);
    OpCount = 0;
    std::size_t Boundary = 0;
    bool Since = false;  // a token after Boundary
    for (;;) {
      Token T = Lex.Next();
      if (T == Token::End) return Final ? Data.size() : Since ? Boundary : Blank(Data, Boundary);
      Since = true;
      if (OpCount == OperandLimit) OpCount = 0;
      Object& Slot = Ops[OpCount];
      switch (T) {
        case Token::Int:
          Slot.K = Kind::Int;
          Slot.Int = Lex.Int;
          ++OpCount;
          break;
        case Token::Real:
          Slot.K = Kind::Real;
          Slot.Real = Lex.Real;
          ++OpCount;
          break;
        case Token::String:
        case Token::HexString:
          Slot.K = Kind::String;
          Slot.Bytes.swap(Lex.Text);
          ++OpCount;
          break;
        case Token::Name:
          Slot.K = Kind::Name;
          Slot.Bytes.swap(Lex.Text);
          ++OpCount;
          break;
        case Token::ArrayOpen:
        case Token::DictOpen:
          if (ParseObjectFrom(Lex, T, Slot)) ++OpCount;
          else OpCount = 0;
          break;
        case Token::Keyword:
          if (!Final && static_cast<std::size_t>(Lex.Offset()) >= Data.size()) return Boundary;
          if (Lex.Text == "true" || Lex.Text == "false" || Lex.Text == "null") {
            Slot.K = Lex.Text == "null" ? Kind::Null : Kind::Bool;
            ++OpCount;
            break;
          }
          Operator(Lex.Text, Lex);
          OpCount = 0;
          Boundary = static_cast<std::size_t>(Lex.Offset());
          Since = false;
          if (!Final && Boundary + PieceMargin > Data.size()) return Boundary;
          break;
        default:
          break;
      }
    }
  }
};

double BoxValue(const Object& Box, std::size_t I) { return Box.Items[I].Number(); }

}  // namespace

Fault DocumentState::Interpret(int Index, PageSink& Sink) {
  ProblemText.clear();
  NextFontId = (1u << 31) | (static_cast<uint32_t>(Index) << 10);
  Object Page;
  if (!Load(PageObjects[static_cast<std::size_t>(Index)], Page) || !Page.IsDict()) {
    Problem("page " + std::to_string(Index + 1) + " cannot be read");
    Sink.BeginPage(PageInfo{Index});
    Sink.EndPage();
    return Fault::PageDamaged;
  }
  // Inherited attributes from the page tree nodes above.
  auto Inherited = [&](std::string_view Key, Object& Out) {
    Object H;
    const Object* V = Page.Find(Key);
    if (V) {
      Out = Resolve(*V, H);
      return true;
    }
    int32_t Parent = PageParents[static_cast<std::size_t>(Index)];
    if (Parent < 0) return false;
    const Object* Found = Nodes[static_cast<std::size_t>(Parent)].Inherits.Find(Key);
    if (!Found) return false;
    Out = Resolve(*Found, H);
    return true;
    return false;
  };
  PageInfo Info;
  Info.Index = Index;
  Object Box;
  auto IsBox = [](const Object& B) { return B.K == Kind::Array && B.Items.size() == 4 && std::all_of(B.Items.begin(), B.Items.end(), [](const Object& V) { return V.IsNumber(); }); };
  if ((Inherited("CropBox", Box) && IsBox(Box)) || (Inherited("MediaBox", Box) && IsBox(Box))) {
    Info.Left = std::min(BoxValue(Box, 0), BoxValue(Box, 2));
    Info.Right = std::max(BoxValue(Box, 0), BoxValue(Box, 2));
    Info.Bottom = std::min(BoxValue(Box, 1), BoxValue(Box, 3));
    Info.Top = std::max(BoxValue(Box, 1), BoxValue(Box, 3));
  }
  Object Rotate;
  if (Inherited("Rotate", Rotate) && Rotate.K == Kind::Int) Info.Rotate = static_cast<int>(((Rotate.Int % 360) + 360) % 360) / 90 * 90;
  Object ResourceDict;
  Inherited("Resources", ResourceDict);

  Interpreter I(*this, Sink);
  I.ReadResources(ResourceDict);
  Sink.BeginPage(Info);
  // The content: one stream, or an array of them read as one.
  Object CH;
  const Object& Contents = Get(Page, "Contents", CH);
  Interpreter::Feed Content(I);
  if (Contents.K == Kind::Stream) {
    if (!Content.Add(Contents)) I.Damaged = true;
  } else if (Contents.K == Kind::Array) {
    Object Items = Contents;
    for (const Object& Item : Items.Items) {
      Object SH;
      const Object& Stream = Resolve(Item, SH);
      if (Stream.K != Kind::Stream) {
        I.Damaged = true;
        continue;
      }
      if (Content.Fed) Content.Take("\n");  // streams of one content break between tokens
      if (!Content.Add(Stream)) I.Damaged = true;
    }
  }
  Content.Finish();
  if (Content.Cut) {
    I.Damaged = true;
    Problem("the content of page " + std::to_string(Index + 1) + " is larger than " + std::to_string(ContentStreamLimit >> 20) +
            " MiB; the rest is not read");
  }
  while (!I.Marks.empty()) I.EndMark();
  I.Flush();
  // URI links.
  Object AH;
  const Object& Annots = Get(Page, "Annots", AH);
  if (Annots.K == Kind::Array) {
    Object List = Annots;
    for (const Object& Item : List.Items) {
      Object H;
      Object Annot = Resolve(Item, H);
      const Object* Subtype = Annot.Find("Subtype");
      if (!Subtype || !Subtype->IsName("Link")) continue;
      Object ActionHolder;
      const Object& Action = Get(Annot, "A", ActionHolder);
      const Object* Kind = Action.Find("S");
      if (!Kind || !Kind->IsName("URI")) continue;
      Object UH;
      const Object& Uri = Get(Action, "URI", UH);
      if (Uri.K != Kind::String) continue;
      std::string Text;
      if (Uri.Bytes.size() >= 2 && static_cast<unsigned char>(Uri.Bytes[0]) == 0xFE) {
        Text = TextStringToUtf8(Uri.Bytes);
      } else {
        static constexpr char Hex[] = "0123456789ABCDEF";
        for (unsigned char C : Uri.Bytes) {
          if (C > 0x20 && C < 0x7F) {
            Text += static_cast<char>(C);
          } else {
            Text += '%';
            Text += Hex[C >> 4];
            Text += Hex[C & 15];
          }
        }
      }
      Object RH;
      const Object& Rect = Get(Annot, "Rect", RH);
      double L = 0, B = 0, R = 0, T = 0;
      if (IsBox(Rect)) {
        L = std::min(BoxValue(Rect, 0), BoxValue(Rect, 2));
        R = std::max(BoxValue(Rect, 0), BoxValue(Rect, 2));
        B = std::min(BoxValue(Rect, 1), BoxValue(Rect, 3));
        T = std::max(BoxValue(Rect, 1), BoxValue(Rect, 3));
      }
      Sink.Link(Text, L, B, R, T);
    }
  }
  Sink.EndPage();
  if (I.Damaged) {
    Problem("page " + std::to_string(Index + 1) + " is damaged");
    return Fault::PageDamaged;
  }
  return Fault::None;
}

}  // namespace htm2txt::pdf
