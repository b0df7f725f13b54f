// A Word 97-2003 document: the FIB, the piece table (where each run of the
// text lies in the WordDocument stream, 8-bit in the document's code page
// or UTF-16), the paragraphs' properties from their FKP pages (tables,
// lists, outline levels), the style sheet (the built-in headings), the
// list tables; then the main text, and the footnotes and endnotes after it.
// Headers, footers, comments and text boxes are their own stretches of the
// text, never read.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "convert/office/document_text.h"
#include "convert/office/legacy.h"
#include "convert/office/numbering.h"
#include "convert/office/symbol_fonts.h"
#include "convert/source/capped_writer.h"

namespace htm2txt::office {

namespace {

// Bytes are combined one by one as unsigned, so P needs no alignment and a byte above 0x7F does
// not spread its sign: 34 12 gives 0x1234. The caller must have checked that two bytes are there.
uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
// The upper half is widened to 32 bits before the shift; as a plain int it could overflow into the
// sign.
uint32_t Le32(const char* p) { return Le16(p) | (uint32_t{Le16(p + 2)} << 16); }

// Tables of the document read whole: a real one's are a few hundred KB; at
// this bound a piece table's pieces take some 16 MB.
constexpr uint32_t TableLimit = 8u << 20;
constexpr int FieldDepth = 64;

// Covers the characters from Start up to but not including End. ReadDoc keeps the pieces
// non-empty, ascending and without overlap, which the binary search in Range relies on.
struct Piece {
  uint32_t Start, End;  // characters
  uint64_t At;          // byte offset in the WordDocument stream
  bool Narrow;          // 8-bit characters
};

// The defaults stand whenever a paragraph's properties cannot be found: style 0, outside any
// table, no list. Outline -1 means none; 0..8 become headings 1..9.
struct Paragraph {
  uint16_t Style = 0;
  bool InTable = false, RowEnd = false;
  int List = 0, Level = 0, Outline = -1;
};

// The sprms of a property list, each with its operand.
template <class Each>
void ForEachSprm(const char* P, std::size_t Size, Each&& Take) {
  std::size_t At = 0;
  while (At + 2 <= Size) {
    const uint16_t Sprm = Le16(P + At);
    At += 2;
    std::size_t Length = 0;
    // The top three bits give the operand's size: 0x2416 >> 13 is 1, so one byte; 0x4600 gives 2,
    // so two bytes; 0x6A09 gives 3, so four. The value 6 means that the operand begins with its
    // own size.
    switch (Sprm >> 13) {
      case 0: case 1: Length = 1; break;
      case 2: case 4: case 5: Length = 2; break;
      case 3: Length = 4; break;
      case 7: Length = 3; break;
      default:
        if (Sprm == 0xD608 || Sprm == 0xD606) {  // a table's definition: a 16-bit size, one more than it
          if (At + 2 > Size) return;
          // The stored size counts one byte more than what follows it, so with its own two bytes
          // the operand takes the stored value plus one: a stored 10 means 2 + 9 = 11 bytes.
          Length = Le16(P + At) + 1u;
        } else {
          if (At >= Size) return;
          const uint8_t Count = static_cast<uint8_t>(P[At]);
          // Here 255 is not taken as a length, so the place of the next sprm is unknown; the walk
          // stops and keeps what was already taken.
          if (Sprm == 0xC615 && Count == 255) return;
          Length = Count + 1u;
        }
    }
    // A cut-off operand ends the walk before Take sees it. The callbacks rely on this when they
    // read two or four bytes without a check of their own.
    if (At + Length > Size) return;
    Take(Sprm, P + At, Length);
    At += Length;
  }
}

// ReadDoc fills the tables and Write turns them into text. The text itself and the FKP pages are
// read from Word only during Write, so the file is kept here beyond ReadDoc's return.
class DocBody final : public Body {
 public:
  std::unique_ptr<ole2::File> File;
  ole2::Stream Word;
  std::vector<Piece> Pieces;
  // Each Fc list has one entry more than its Page list: page k describes the bytes from Fc[k] up
  // to Fc[k + 1]. Both are ascending byte offsets, or both lists are empty and the plain
  // properties apply.
  std::vector<uint32_t> PapxFc, PapxPage, ChpxFc, ChpxPage;
  std::vector<uint16_t> Sti;  // per style: its built-in identifier
  Numbering Lists;
  struct Notes {
    // Reference i belongs to text i, so the index alone gives both the same marker. Text i runs
    // from Base + Texts[i] to Base + Texts[i + 1].
    std::vector<uint32_t> Refs, Texts;  // reference positions; each text's start, one more
    uint32_t Base = 0;                  // where their stretch begins
    bool Roman = false;
  } Foot, End;
  // Text boxes: the main text's drawing anchors (position, shape), and the
  // stories of the text box stretch (its start, one more) by their shape.
  std::vector<std::pair<uint32_t, uint32_t>> Anchors;
  // Story i lies between Boxes[i] and Boxes[i + 1] and belongs to shape BoxShapes[i], so Boxes is
  // one entry longer.
  std::vector<uint32_t> Boxes, BoxShapes;
  uint32_t BoxBase = 0;
  std::vector<SymbolFont> Fonts;  // per font of the font table: the symbol font it is
  uint32_t MainLength = 0;
  std::array<uint32_t, 128> High{};  // the code page's characters for 8-bit bytes 0x80..0xFF

  // One Reading serves the main text and the notes in turn, and Range resets what must not carry
  // over between them. Text that cannot be read does not fail the conversion: the rest is still
  // written, and the result is marked incomplete.
  ConvertStatus Write(Run& R) override {
    DocumentText Out(R.Out);
    Reading Text(*this, Out, R);
    Text.Range(0, MainLength, true);
    // The last entry of Texts only ends the note before it, hence i + 1: three entries make two
    // notes, and an empty list makes none.
    for (Notes* N : {&Foot, &End})
      for (std::size_t i = 0; i + 1 < N->Texts.size() && !R.Enough(); ++i) {
        Out.BeginNote(Marker(*N, i));
        Text.Range(N->Base + N->Texts[i], N->Base + N->Texts[i + 1], false);
        Out.EndNote();
      }
    Out.Finish();
    if (Text.Damaged) {
      R.Tell("its text lies partly outside its WordDocument stream");
      R.Incomplete = true;
    }
    return ConvertStatus::Done;
  }

  // Used for both the reference and the note itself, so the two agree. Index 3 gives "4" for a
  // footnote and "iv" for an endnote.
  static std::string Marker(const Notes& N, std::size_t i) {
    std::string M;
    AppendNumber(static_cast<int64_t>(i) + 1, N.Roman ? NumberStyle::LowerRoman : NumberStyle::Decimal, M);
    return M;
  }

 private:
  // Walks stretches of characters and keeps the state between them: the open fields, the table,
  // the current character run and the text not yet handed to Out.
  class Reading {
   public:
    // Three windows on one stream, because the walk switches between the text, the paragraph pages
    // and the character pages, which lie apart in it.
    Reading(DocBody& D, DocumentText& Out, Run& R) : D(D), Out(Out), R(R), W(D.Word), Fkp(D.Word), Chpx(D.Word) {}
    bool Damaged = false;

    // Writes the characters from From up to but not including To. Main tells whether note
    // references and drawing anchors are followed, as their positions are counted in the main
    // text.
    void Range(uint32_t From, uint32_t To, bool Main) {
      InMain = Main;
      Fields.clear();
      if (Linked) Out.EndLink(), Linked = false;
      NewParagraph = true;
      // Finds the first piece that ends after From. With pieces 0..100 and 100..250, a From of 100
      // lands in the second.
      auto P = std::upper_bound(D.Pieces.begin(), D.Pieces.end(), From,
                                [](uint32_t Cp, const Piece& Pc) { return Cp < Pc.End; });
      for (; P != D.Pieces.end() && P->Start < To && !R.Enough(); ++P) {
        const uint32_t First = std::max(From, P->Start), Last = std::min(To, P->End);
        for (uint32_t Cp = First; Cp < Last; ++Cp) {
          // For a piece that starts at character 100 and byte 2048, character 110 lies at byte
          // 2058 in 8-bit text and at 2068 in UTF-16.
          const uint64_t Fc = P->At + uint64_t{Cp - P->Start} * (P->Narrow ? 1 : 2);
          const char* B = W.Get(Fc, P->Narrow ? 1 : 2);
          if (B == nullptr) {
            // Only the rest of this piece is given up; the walk goes on with the next one.
            Damaged = true;
            break;
          }
          uint32_t C = P->Narrow ? static_cast<unsigned char>(*B) : Le16(B);
          if (Fc < RunFrom || Fc >= RunTo) Characters(Fc);
          // Paragraph and cell marks pass even when hidden; without them paragraphs, cells and
          // rows would run together.
          if (Hidden && C != 0x0D && C != 0x07) continue;
          if (P->Narrow && C >= 0x80) C = D.High[C - 0x80];
          Char(C, Cp, Fc);
          // One piece may hold the whole text, so the question is also put inside it, once every
          // 4096 characters.
          if ((Cp & 0xFFF) == 0 && R.Enough()) return;
        }
      }
      // A table that ends the stretch has no paragraph after it to close it.
      EndTable();
      Out.EndParagraph();
    }

   private:
    // Text shows only when every field around it is past its separator. A field nested in
    // another's instruction therefore stays hidden, its result included: {false, true} gives
    // false.
    bool Visible() const {
      for (bool Result : Fields)
        if (!Result) return false;
      return true;
    }

    // Runs at a paragraph's first character, before any of its text goes out, because the table,
    // row, cell and kind of paragraph must be open by then. The properties are looked up by that
    // character's byte offset.
    void Begin(uint32_t C, uint64_t Fc) {
      NewParagraph = false;
      const Paragraph P = Properties(Fc);
      if (P.InTable && !InTable) {
        Out.BeginTable();
        InTable = true, RowOpen = false, CellOpen = false;
      } else if (!P.InTable) {
        EndTable();
      }
      if (InTable) {
        // The mark that ends a row is a paragraph of its own with no cell behind it. It closes the
        // row, and Skip makes Char drop the mark, which would otherwise count as the end of a
        // cell.
        if (P.RowEnd && C == 0x07) {
          if (RowOpen) Out.EndRow();
          RowOpen = false;
          Skip = true;
          return;
        }
        // Row and cell open with the first paragraph in them. A paragraph mark leaves them open,
        // so a cell can hold several paragraphs until 0x07 closes it.
        if (!RowOpen) Out.BeginRow(), RowOpen = true;
        if (!CellOpen) Out.BeginCell(false), CellOpen = true;
      }
      ParagraphKind K;
      const uint16_t Sti = P.Style < D.Sti.size() ? D.Sti[P.Style] : 0;
      // The built-in heading style wins over an outline level. Outline 0 gives heading 1, while a
      // level of 9 or more gives none.
      if (Sti >= 1 && Sti <= 9) K.Heading = Sti;
      else if (P.Outline >= 0 && P.Outline < 9) K.Heading = P.Outline + 1;
      if (P.List > 0 && P.List < 0x07FF && D.Lists.HasInstance(P.List)) {
        K.Marker = D.Lists.Next(P.List, std::clamp(P.Level, 0, LevelCount - 1));
        // A numbered heading keeps its marker but does not become a list item. The level comes
        // from a byte of the file and may be as high as 255, hence the clamp.
        if (K.Heading == 0) K.ListLevel = std::clamp(P.Level, 0, LevelCount - 1);
      }
      Out.BeginParagraph(K);
    }

    // Closes from the inside out: paragraph, cell, row, table. Outside a table it does nothing, so
    // Begin and Range can call it without asking.
    void EndTable() {
      if (!InTable) return;
      Out.EndParagraph();
      if (CellOpen) Out.EndCell();
      if (RowOpen) Out.EndRow();
      Out.EndTable();
      InTable = RowOpen = CellOpen = false;
    }

    // The order matters: first the paragraph opens, then the marks of structure act, even inside a
    // field's instruction, and only then is it decided whether the character is shown.
    void Char(uint32_t C, uint32_t Cp, uint64_t Fc) {
      // A paragraph opens even if its first character is its own mark, so empty paragraphs and
      // empty cells go through Begin too.
      if (NewParagraph) {
        Begin(C, Fc);
        if (Skip) {
          Skip = false;
          NewParagraph = true;
          return;
        }
      }
      switch (C) {
        case 0x0D: case 0x0C: case 0x0E:
          // Buffered text belongs to the paragraph that ends here, so it must go out first.
          Flush();
          Out.EndParagraph();
          NewParagraph = true;
          return;
        case 0x07:
          Flush();
          Out.EndParagraph();
          if (InTable && CellOpen) Out.EndCell(), CellOpen = false;
          NewParagraph = true;
          return;
        case 0x13:
          if (Fields.size() < FieldDepth) Fields.push_back(false);
          // Only the outermost field's instruction is gathered, so it is emptied when that field
          // begins.
          if (Fields.size() == 1) Instruction.clear();
          return;
        case 0x14:
          if (!Fields.empty()) Fields.back() = true;
          if (Fields.size() == 1) Link();
          return;
        case 0x15:
          // This comes before the pop, while a size of 1 still means the outermost field. The
          // flush keeps the last words of the result inside the link.
          if (Fields.size() == 1 && Linked) Flush(), Out.EndLink(), Linked = false;
          if (!Fields.empty()) Fields.pop_back();
          return;
        default: break;
      }
      // The outermost instruction is collected instead of shown, up to about 2 KB. Characters of
      // nested fields pass by here and are left to Visible.
      if (Fields.size() == 1 && !Fields.back()) {
        if (Instruction.size() < 2048) AppendUtf16Unit(static_cast<uint16_t>(C), Pending, Instruction);
        return;
      }
      if (!Visible()) return;
      switch (C) {
        case 0x0B: Flush(); Out.LineBreak(); return;
        case 0x09: Text += ' '; return;
        case 0x1E: Text += "\u2011"; return;
        case 0x1F: return;  // a soft hyphen
        case 0x02:
          if (InMain) Reference(Cp);
          return;
        case 0x08:
          // A story is read with InMain false, so an anchor within a box is not followed and the
          // recursion goes one level deep at most.
          if (InMain) Box(Cp);
          return;
        default: break;
      }
      if (C < 0x20) return;  // pictures, drawn objects, annotation marks
      // An inserted symbol stands in the text as "("; its real code and font come from the run's
      // properties. A code of 0 means that the run has none.
      if (C == 0x28 && Symbol.second != 0) C = Symbol.second;
      // The symbol's own font applies only to its code, the run's font to other characters.
      // Without a symbol the code is 0, which nothing equals here, as characters below 0x20 have
      // already returned. An empty answer lets the character pass as ordinary text.
      if (const std::string_view Drawn = SymbolDrawn(C == Symbol.second ? Symbol.first : RunFont, C); !Drawn.empty()) {
        Text += Drawn;
        return;
      }
      // A character beyond U+FFFF takes two UTF-16 units, which arrive in separate calls; Pending
      // carries the state from one to the next.
      AppendUtf16Unit(static_cast<uint16_t>(C), Pending, Text);
      if (Text.size() >= 4096) Flush();
    }

    // A HYPERLINK field's result is a link to the target its instruction
    // names ("HYPERLINK \"https://...\" \o \"tip\"").
    void Link() {
      std::string_view I(Instruction);
      const std::size_t First = I.find_first_not_of(' ');
      if (First == std::string_view::npos || I.substr(First, 9) != "HYPERLINK") return;
      I.remove_prefix(First + 9);
      const std::size_t Open = I.find('"');
      if (Open == std::string_view::npos) return;
      const std::size_t Close = I.find('"', Open + 1);
      // Without a closing quote the target runs to the end of the instruction, since npos as a
      // length takes all that is left.
      const std::string_view Target = I.substr(Open + 1, Close == std::string_view::npos ? Close : Close - Open - 1);
      if (Target.empty()) return;
      // The text before the field must go out first, or it would become part of the link.
      Flush();
      Out.BeginLink(Target);
      Linked = true;
    }

    // Needs an exact match of the position; the index found gives the number, so footnotes and
    // endnotes count separately. A mark that neither list knows writes nothing.
    void Reference(uint32_t Cp) {
      for (const Notes* N : {&D.Foot, &D.End}) {
        const auto At = std::lower_bound(N->Refs.begin(), N->Refs.end(), Cp);
        if (At != N->Refs.end() && *At == Cp) {
          Flush();
          Out.NoteReference(Marker(*N, static_cast<std::size_t>(At - N->Refs.begin())));
          return;
        }
      }
    }

    // A drawing anchored here: its text box's story, in its place.
    void Box(uint32_t Cp) {
      // Shape 0 is the lowest second value, so the search lands on the first anchor at Cp whatever
      // its shape.
      const auto At = std::lower_bound(D.Anchors.begin(), D.Anchors.end(), std::pair{Cp, uint32_t{0}});
      if (At == D.Anchors.end() || At->first != Cp) return;
      for (std::size_t i = 0; i < D.BoxShapes.size() && i + 1 < D.Boxes.size(); ++i) {
        if (D.BoxShapes[i] != At->second) continue;
        Flush();
        Out.BeginBox();
        // A Reading of its own keeps the box's fields, table and paragraph apart from those
        // interrupted here. It writes to the same Out, so only its damage has to be carried back.
        Reading Story(D, Out, R);
        Story.Range(D.BoxBase + D.Boxes[i], D.BoxBase + D.Boxes[i + 1], false);
        Damaged = Damaged || Story.Damaged;
        Out.EndBox();
        return;
      }
    }

    // Font numbers come from the file; one beyond the font table counts as no symbol font.
    SymbolFont FontOf(uint16_t Index) const { return Index < D.Fonts.size() ? D.Fonts[Index] : SymbolFont::None; }

    void Flush() {
      if (Text.empty()) return;
      Out.Text(Text);
      Text.clear();
    }

    // Whether the run of characters holding Fc is hidden, and where the run
    // begins and ends.
    void Characters(uint64_t Fc) {
      // Plain properties for this one byte are set first, so each early return below leaves a
      // valid state, and the next character outside the range looks again.
      Hidden = false;
      RunFont = SymbolFont::None, Symbol = {SymbolFont::None, 0};
      RunFrom = Fc, RunTo = Fc + 1;
      // The page is the one before the first boundary beyond Fc: with boundaries 1000, 5000, 9000,
      // offset 5000 stops at 9000 and takes page 1. Stopping at the first or past the last
      // boundary means that no page covers Fc.
      const auto Bin = std::upper_bound(D.ChpxFc.begin(), D.ChpxFc.end(), Fc);
      if (Bin == D.ChpxFc.begin() || Bin == D.ChpxFc.end()) return;
      const char* F = Chpx.Get(uint64_t{D.ChpxPage[static_cast<std::size_t>(Bin - D.ChpxFc.begin() - 1)]} * 512, 512);
      if (F == nullptr) return;
      const unsigned Runs = static_cast<unsigned char>(F[511]);
      // The page's last byte counts its runs, each with a four-byte boundary and a one-byte
      // offset, plus one closing boundary. 101 runs take 509 bytes and fit; 102 would take 514.
      if (Runs == 0 || 5 * Runs + 4 > 511) return;
      unsigned j = 0;
      while (j < Runs && Le32(F + 4 * (j + 1)) <= Fc) ++j;
      if (j == Runs || Le32(F + 4 * j) > Fc) return;
      // Set before the property list is examined: a run without a list is remembered whole, with
      // plain properties, and is not looked up again for each character.
      RunFrom = Le32(F + 4 * j), RunTo = Le32(F + 4 * (j + 1));
      // Offsets within a page are stored in two-byte units: 0x80 means byte 256. Zero means that
      // the run has no property list.
      const unsigned Offset = 2u * static_cast<unsigned char>(F[4 * (Runs + 1) + j]);
      if (Offset == 0 || Offset >= 511) return;
      const unsigned Size = static_cast<unsigned char>(F[Offset]);
      if (Offset + 1 + Size > 511) return;
      ForEachSprm(F + Offset + 1, Size, [&](uint16_t Sprm, const char* Op, std::size_t) {
        if (Sprm == 0x083C) Hidden = Op[0] == 1 || static_cast<unsigned char>(Op[0]) == 0x81;
        if (Sprm == 0x4A4F) RunFont = FontOf(Le16(Op));
        if (Sprm == 0x6A09) Symbol = {FontOf(Le16(Op)), Le16(Op + 2)};  // an inserted symbol: its font and code
      });
    }

    // The properties of the paragraph holding Fc: its FKP page by the bin
    // table, its run in the page, its property list.
    Paragraph Properties(uint64_t Fc) {
      Paragraph P;
      const auto Bin = std::upper_bound(D.PapxFc.begin(), D.PapxFc.end(), Fc);
      if (Bin == D.PapxFc.begin() || Bin == D.PapxFc.end()) return P;
      const uint32_t Page = D.PapxPage[static_cast<std::size_t>(Bin - D.PapxFc.begin() - 1)];
      const char* F = Fkp.Get(uint64_t{Page} * 512, 512);
      if (F == nullptr) return P;
      const unsigned Runs = static_cast<unsigned char>(F[511]);
      // Each run takes a four-byte boundary and a 13-byte entry, of which only the first byte is
      // used here: 29 runs need 497 bytes and fit, 30 would need 514.
      if (Runs == 0 || 4 * (Runs + 1) + 13 * Runs > 511) return P;
      unsigned j = 0;
      while (j < Runs && Le32(F + 4 * (j + 1)) <= Fc) ++j;
      if (j == Runs) return P;
      const unsigned Offset = 2u * static_cast<unsigned char>(F[4 * (Runs + 1) + 13 * j]);
      if (Offset == 0 || Offset + 1 >= 511) return P;
      unsigned Size = static_cast<unsigned char>(F[Offset]), Start = Offset + 1;
      // The size has two forms. A first byte of 5 means 2 * 5 - 1 = 9 bytes right after it; a
      // first byte of 0 leaves the size to the next one, where 6 means 12 bytes that start one
      // byte later.
      if (Size == 0) Size = 2u * static_cast<unsigned char>(F[Offset + 1]), Start = Offset + 2;
      else Size = 2 * Size - 1;
      if (Size < 2 || Start + Size > 511) return P;
      // The list opens with the paragraph's two-byte style, and the sprms follow it; one of them
      // may still replace the style.
      P.Style = Le16(F + Start);
      ForEachSprm(F + Start + 2, Size - 2, [&](uint16_t Sprm, const char* Op, std::size_t) {
        switch (Sprm) {
          case 0x4600: P.Style = Le16(Op); break;
          case 0x2416: P.InTable = Op[0] != 0; break;
          case 0x2417: P.RowEnd = Op[0] != 0; break;
          // Only whether the table depth is above 0 is kept, not the depth itself, so a table
          // inside a cell is not told apart from the one around it.
          case 0x6649: P.InTable = P.InTable || Le32(Op) > 0; break;
          case 0x260A: P.Level = static_cast<unsigned char>(Op[0]); break;
          // Read as signed: 0xFFFF becomes -1, which Begin's test for a positive number passes
          // over.
          case 0x460B: P.List = static_cast<int16_t>(Le16(Op)); break;
          case 0x2640: P.Outline = static_cast<unsigned char>(Op[0]); break;
          default: break;
        }
      });
      return P;
    }

    DocBody& D;
    DocumentText& Out;
    Run& R;
    ole2::Window W, Fkp, Chpx;
    // An empty range to begin with: every offset is either below 1 or at least 0, so the first
    // character always loads its run.
    uint64_t RunFrom = 1, RunTo = 0;  // the character run read last
    bool Hidden = false;
    SymbolFont RunFont = SymbolFont::None;
    std::pair<SymbolFont, uint16_t> Symbol{SymbolFont::None, 0};
    std::vector<bool> Fields;  // per open field: past its separator
    std::string Text, Instruction;  // the outermost field's instruction
    bool Linked = false;
    uint16_t Pending = 0;
    bool InMain = true, NewParagraph = true, Skip = false;
    bool InTable = false, RowOpen = false, CellOpen = false;
  };
};

constexpr std::string_view Protected = "is protected by a password and cannot be read";

}  // namespace

// Fills a DocBody and hands it to D only at the very end, so a failed return leaves D as it was. A
// bad FIB, table stream or piece table ends the reading, and so does a property table that cannot
// be read. Styles, lists, notes, text boxes and fonts are optional: when theirs fail, the text is
// still read without them.
ConvertStatus ReadDoc(Document& D, std::unique_ptr<ole2::File> F, const ConvertOptions& Options) {
  // Tells a file that failed to read from a document that is damaged. It looks at F, so F must not
  // be moved away while a failure can still be reported.
  auto Unreadable = [&](std::string_view Why) {
    TellProblem(Options, Why);
    return F != nullptr && F->ReadFailed() ? ConvertStatus::SourceReadFailed : ConvertStatus::BookUnreadable;
  };
  auto Body = std::make_unique<DocBody>();
  DocBody& B = *Body;
  if (std::string Problem = F->Find(u"WordDocument", B.Word); !Problem.empty())
    return Unreadable("its WordDocument stream: " + Problem);
  std::string Fib;
  // 34 bytes are the fixed 32 and the first count. At most 4096 bytes of the FIB are loaded, and
  // what lies beyond them counts as absent.
  if (B.Word.Size() < 34 || !B.Word.Read(0, static_cast<std::size_t>(std::min<uint64_t>(B.Word.Size(), 4096)), Fib))
    return Unreadable("its WordDocument stream is too short to hold a FIB");
  if (Le16(Fib.data()) != 0xA5EC) return Unreadable("its WordDocument stream does not begin with a FIB");
  const uint16_t Version = Le16(Fib.data() + 2), Flags = Le16(Fib.data() + 0x0A);
  if (Flags & 0x0100) {
    TellProblem(Options, Protected);
    return ConvertStatus::BookProtected;
  }
  if (Version < 101) return Unreadable("it is a Word document older than Word 97, which is not read");
  // The FIB's parts: 16-bit values, 32-bit values, then (offset, size) pairs.
  std::size_t At = 32;
  auto Room = [&](std::size_t Bytes) { return At + Bytes <= Fib.size(); };
  if (!Room(2)) return Unreadable("its FIB is cut short");
  // Each part is preceded by its count, so the offsets are computed. With 14 short values the next
  // count lies at 32 + 2 + 28 = 62, and with 22 long ones the pairs begin at 64 + 88 + 2 = 154.
  At += 2 + 2u * Le16(Fib.data() + At);
  if (!Room(2)) return Unreadable("its FIB is cut short");
  const std::size_t Longs = At + 2, LongCount = Le16(Fib.data() + At);
  At = Longs + 4 * LongCount;
  // Long does not check its index; at least eleven values are required here, and the highest one
  // asked for below is 8.
  if (LongCount < 11 || !Room(2)) return Unreadable("its FIB is cut short");
  auto Long = [&](std::size_t i) { return Le32(Fib.data() + Longs + 4 * i); };
  // The pairs are limited to those that fit in the loaded bytes. Pair answers a missing one with
  // size 0, the same as an empty table.
  const std::size_t PairsAt = At + 2, PairCount = std::min<std::size_t>(Le16(Fib.data() + At), (Fib.size() - PairsAt) / 8);
  auto Pair = [&](std::size_t i, uint32_t& Offset, uint32_t& Size) {
    Offset = Size = 0;
    if (i < PairCount) Offset = Le32(Fib.data() + PairsAt + 8 * i), Size = Le32(Fib.data() + PairsAt + 8 * i + 4);
  };
  ole2::Stream Table;
  if (std::string Problem = F->Find((Flags & 0x0200) ? u"1Table" : u"0Table", Table); !Problem.empty())
    return Unreadable("its table stream: " + Problem);
  // An empty answer means success, and that includes a table of size 0, which leaves Out empty;
  // callers must check the size before they read from it. The sum is taken in 64 bits, so a large
  // offset cannot wrap past the test.
  auto Read = [&](std::size_t Index, std::string& Out, const char* What) -> std::string {
    uint32_t Offset, Size;
    Pair(Index, Offset, Size);
    Out.clear();
    if (Size == 0) return {};
    if (Size > TableLimit || uint64_t{Offset} + Size > Table.Size())
      return std::string("its ") + What + " lies outside its table stream";
    if (!Table.Read(Offset, Size, Out)) return std::string("its ") + What + " could not be read";
    return {};
  };

  // The code page of 8-bit text, from the document's language.
  const uint16_t Language = Le16(Fib.data() + 6);
  uint32_t CodePage = 1252;
  // The low ten bits name the language without its region: 0x0419 gives 0x19 and so 1251. Croatian
  // and Serbian share one such value, so the whole number decides for them below.
  switch (Language & 0x3FF) {
    case 0x19: case 0x22: case 0x23: case 0x02: case 0x2F: CodePage = 1251; break;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24: CodePage = 1250; break;
    case 0x08: CodePage = 1253; break;
    case 0x1F: CodePage = 1254; break;
    case 0x0D: CodePage = 1255; break;
    case 0x01: CodePage = 1256; break;
    case 0x25: case 0x26: case 0x27: CodePage = 1257; break;
    case 0x2A: CodePage = 1258; break;
    case 0x1E: CodePage = 874; break;
    default: break;
  }
  if (Language == 0x081A || Language == 0x041A) CodePage = 1250;  // Croatian, Serbian in Latin letters
  if (Language == 0x0C1A) CodePage = 1251;
  // Each high byte is decoded once and its UTF-8 turned back into a code: 0xE9 in 1252 becomes C3
  // A9, and (3 << 6) | 0x29 is 0xE9 again. A result that is not two or three bytes long becomes
  // U+FFFD.
  for (int b = 0x80; b < 0x100; ++b) {
    std::string U;
    const char Byte = static_cast<char>(b);
    AppendDecoded(std::string_view(&Byte, 1), CodePageEncoding(CodePage), U);
    uint32_t C = 0xFFFD;
    const auto* u = reinterpret_cast<const unsigned char*>(U.data());
    if (U.size() == 2) C = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    else if (U.size() == 3) C = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    B.High[b - 0x80] = C;
  }

  // The piece table, in the CLX after its property lists.
  std::string Clx;
  if (std::string Problem = Read(33, Clx, "piece table"); !Problem.empty()) return Unreadable(Problem);
  std::size_t C = 0;
  // Each property list is a 1, a 16-bit size and that many bytes, so a size of 20 moves on by 23.
  // The piece table follows, marked by a 2 and a 32-bit size.
  while (C < Clx.size() && Clx[C] == 1) {
    if (C + 3 > Clx.size()) break;
    C += 3 + Le16(Clx.data() + C + 1);
  }
  if (C + 5 > Clx.size() || Clx[C] != 2) return Unreadable("it has no piece table");
  const uint32_t PlcSize = Le32(Clx.data() + C + 1);
  C += 5;
  // N pieces take n + 1 positions of four bytes and n entries of eight, 12n + 4 in all; 16 is the
  // least, for one piece.
  if (PlcSize > Clx.size() - C || PlcSize < 16 || (PlcSize - 4) % 12 != 0) return Unreadable("its piece table is damaged");
  const std::size_t Count = (PlcSize - 4) / 12;
  for (std::size_t i = 0; i < Count; ++i) {
    const uint32_t Start = Le32(Clx.data() + C + 4 * i), End = Le32(Clx.data() + C + 4 * (i + 1));
    const uint32_t Fc = Le32(Clx.data() + C + 4 * (Count + 1) + 8 * i + 2);
    if (End < Start || (!B.Pieces.empty() && Start < B.Pieces.back().End))
      return Unreadable("its piece table is out of order");
    // The bit 0x40000000 marks 8-bit text, whose offset is stored doubled: 0x40001000 means byte
    // 0x1000 / 2 = 2048. Without the bit the offset is used as it stands.
    Piece P{Start, End, (Fc & 0x40000000u) ? uint64_t{(Fc & 0x3FFFFFFFu) / 2} : uint64_t{Fc}, (Fc & 0x40000000u) != 0};
    if (P.At + uint64_t{End - Start} * (P.Narrow ? 1 : 2) > B.Word.Size())
      return Unreadable("its piece table points outside its WordDocument stream");
    if (End > Start) B.Pieces.push_back(P);
  }
  B.MainLength = Long(3);

  // Paragraph and character properties: the bin tables of their FKP pages.
  for (auto [Index, Fcs, Pages] : {std::tuple{13u, &B.PapxFc, &B.PapxPage}, std::tuple{12u, &B.ChpxFc, &B.ChpxPage}}) {
    std::string Bins;
    if (std::string Problem = Read(Index, Bins, "property table"); !Problem.empty()) return Unreadable(Problem);
    // For n pages there are n + 1 offsets and n page numbers, 8n + 4 bytes. A table of another
    // size is passed over, and its properties stay plain.
    if (Bins.size() < 12 || (Bins.size() - 4) % 8 != 0) continue;
    const std::size_t N = (Bins.size() - 4) / 8;
    for (std::size_t i = 0; i <= N; ++i) Fcs->push_back(Le32(Bins.data() + 4 * i));
    for (std::size_t i = 0; i < N; ++i) Pages->push_back(Le32(Bins.data() + 4 * (N + 1) + 4 * i));
    // The lookups search by halves, so an unsorted list is of no use. Both lists are emptied
    // together because one indexes the other.
    if (!std::is_sorted(Fcs->begin(), Fcs->end())) Fcs->clear(), Pages->clear();
  }

  // The style sheet: each style's built-in identifier (1..9: the headings).
  std::string Styles;
  if (Read(1, Styles, "style sheet").empty() && Styles.size() >= 4) {
    std::size_t S = 2 + Le16(Styles.data());
    const uint16_t Total = Le16(Styles.data() + 2);
    for (uint16_t i = 0; i < Total && S + 2 <= Styles.size(); ++i) {
      const uint16_t Size = Le16(Styles.data() + S);
      // An entry is added even for an empty style, because paragraphs name a style by its
      // position. The low 12 bits hold the identifier; 0x0FFE stands in where there is none and is
      // no heading.
      B.Sti.push_back(Size >= 2 && S + 4 <= Styles.size() ? Le16(Styles.data() + S + 2) & 0x0FFF : 0x0FFE);
      S += 2 + Size;
    }
  }

  // The list tables: definitions with their levels, then the instances
  // paragraphs name, with their overrides of a level's start.
  std::string Lst, Lfo;
  // The levels follow the definitions in the table stream, past the size
  // the FIB gives them.
  uint32_t LstAt, LstSize;
  Pair(73, LstAt, LstSize);
  if (LstSize >= 2 && LstAt < Table.Size() &&
      Table.Read(LstAt, static_cast<std::size_t>(std::min<uint64_t>(Table.Size() - LstAt, TableLimit)), Lst) &&
      Read(74, Lfo, "list table").empty()) {
    const std::size_t Defs = std::min<std::size_t>(static_cast<uint16_t>(Le16(Lst.data())), Numbering::ListLimit);
    // The levels of all lists follow the last 28-byte definition. L starts past the definitions,
    // so the loop's test against the size also shows that each of them lies inside.
    std::size_t L = 2 + 28 * Defs;
    for (std::size_t i = 0; i < Defs && L <= Lst.size(); ++i) {
      const char* Def = Lst.data() + 2 + 28 * i;
      ListDefinition& Target = B.Lists.Definition(static_cast<int32_t>(Le32(Def)));
      // A list has either one level or nine. Since the levels of all lists lie end to end, a wrong
      // number here would shift every list after this one.
      const int Levels = (Def[26] & 1) ? 1 : 9;
      for (int Lv = 0; Lv < Levels; ++Lv) {
        if (L + 28 > Lst.size()) break;
        const char* V = Lst.data() + L;
        ListLevel& Level = Target.Levels[static_cast<std::size_t>(Lv)];
        Level.Start = static_cast<int32_t>(Le32(V));
        switch (static_cast<unsigned char>(V[4])) {
          case 1: Level.Style = NumberStyle::UpperRoman; break;
          case 2: Level.Style = NumberStyle::LowerRoman; break;
          case 3: Level.Style = NumberStyle::UpperLetter; break;
          case 4: Level.Style = NumberStyle::LowerLetter; break;
          case 22: Level.Style = NumberStyle::DecimalZero; break;
          case 23: Level.Style = NumberStyle::Bullet; break;
          case 255: Level.Style = NumberStyle::None; break;
          default: Level.Style = NumberStyle::Decimal; break;
        }
        Level.Legal = (V[5] & 0x04) != 0;
        // Skips the level's fixed 28 bytes and its two property lists, whose sizes are in bytes 24
        // and 25, to reach the number text.
        L += 28 + static_cast<unsigned char>(V[24]) + static_cast<unsigned char>(V[25]);
        if (L + 2 > Lst.size()) break;
        const uint16_t Chars = Le16(Lst.data() + L);
        L += 2;
        if (L + 2u * Chars > Lst.size()) break;
        std::string Text;
        uint16_t Pending = 0;
        for (uint16_t k = 0; k < Chars; ++k) {
          const uint16_t U = Le16(Lst.data() + L + 2 * k);
          // Units below 9 stand for the number of a level: 0 becomes "%1" and 2 becomes "%3", so
          // the units 0 . 1 . give "%1.%2.". A bullet's text has no such places and is taken as it
          // is.
          if (U < 9 && Level.Style != NumberStyle::Bullet) Text += '%', Text += static_cast<char>('1' + U);
          else AppendUtf16Unit(U, Pending, Text);
        }
        L += 2u * Chars;
        Level.Text = Level.Style == NumberStyle::Bullet ? PlainBullet(Text) : Text;
      }
    }
    if (Lfo.size() >= 4) {
      // The count is cut to the 16-byte instances that fit; the overrides begin after the last of
      // them.
      const std::size_t Instances = std::min<std::size_t>(Le32(Lfo.data()), (Lfo.size() - 4) / 16);
      std::size_t O = 4 + 16 * Instances;
      for (std::size_t i = 0; i < Instances && i < Numbering::ListLimit; ++i) {
        const char* Inst = Lfo.data() + 4 + 16 * i;
        // Paragraphs name an instance by its place counted from 1, since 0 means no list.
        const int64_t Id = static_cast<int64_t>(i) + 1;
        B.Lists.Instance(Id, static_cast<int32_t>(Le32(Inst)));
        const unsigned Overrides = static_cast<unsigned char>(Inst[12]);
        if (O + 4 > Lfo.size()) continue;
        // Four bytes precede the overrides of each instance, even one without any; they must be
        // skipped to stay in step.
        O += 4;
        for (unsigned k = 0; k < Overrides && O + 8 <= Lfo.size(); ++k) {
          const int32_t Start = static_cast<int32_t>(Le32(Lfo.data() + O));
          const uint32_t Bits = Le32(Lfo.data() + O + 4);
          O += 8;
          // The low four bits name the level, and the remainder keeps it in range, as they could
          // say up to 15.
          if (Bits & 0x10) B.Lists.Override(Id, static_cast<int>(Bits & 0x0F) % LevelCount, Start);
          if (Bits & 0x20) {  // a whole level of its own follows: skipped
            if (O + 28 > Lfo.size()) break;
            O += 28 + static_cast<unsigned char>(Lfo[O + 24]) + static_cast<unsigned char>(Lfo[O + 25]);
            if (O + 2 > Lfo.size()) break;
            O += 2 + 2u * Le16(Lfo.data() + O);
          }
        }
      }
    }
  }

  // Footnotes and endnotes: where they are referred to, where their texts
  // begin in their stretches after the main text.
  const uint32_t FootBase = Long(3), EndBase = Long(3) + Long(4) + Long(5) + Long(6) + Long(7);
  for (auto [Notes, RefIndex, TextIndex, Base, Roman] :
       {std::tuple{&B.Foot, 2u, 3u, FootBase, false}, std::tuple{&B.End, 46u, 47u, EndBase, true}}) {
    std::string Refs, Texts;
    if (!Read(RefIndex, Refs, "notes").empty() || !Read(TextIndex, Texts, "notes").empty()) continue;
    // N references take n + 1 positions of four bytes and n entries of two, 6n + 4 in all, so 10
    // is the least. The last position closes the table and is not a reference.
    if (Refs.size() < 10 || (Refs.size() - 4) % 6 != 0 || Texts.size() < 8) continue;
    const std::size_t N = (Refs.size() - 4) / 6;
    for (std::size_t i = 0; i < N; ++i) Notes->Refs.push_back(Le32(Refs.data() + 4 * i));
    for (std::size_t i = 0; i < Texts.size() / 4 && i <= N; ++i) Notes->Texts.push_back(Le32(Texts.data() + 4 * i));
    if (!std::is_sorted(Notes->Refs.begin(), Notes->Refs.end()) || !std::is_sorted(Notes->Texts.begin(), Notes->Texts.end()))
      Notes->Refs.clear(), Notes->Texts.clear();
    Notes->Base = Base;
    Notes->Roman = Roman;
  }

  // Text boxes: a drawing's anchor names its shape, and so does the story
  // its text box holds (one not reused by a chain).
  std::string Spa, Txbx;
  if (Read(40, Spa, "text boxes").empty() && Read(56, Txbx, "text boxes").empty() && Spa.size() >= 4 + 30 &&
      (Spa.size() - 4) % 30 == 0 && Txbx.size() >= 4 + 26 && (Txbx.size() - 4) % 26 == 0) {
    const std::size_t Drawings = (Spa.size() - 4) / 30, Stories = (Txbx.size() - 4) / 26;
    for (std::size_t i = 0; i < Drawings; ++i)
      B.Anchors.emplace_back(Le32(Spa.data() + 4 * i), Le32(Spa.data() + 4 * (Drawings + 1) + 26 * i));
    for (std::size_t i = 0; i <= Stories; ++i) B.Boxes.push_back(Le32(Txbx.data() + 4 * i));
    for (std::size_t i = 0; i < Stories; ++i) {
      const char* S = Txbx.data() + 4 * (Stories + 1) + 22 * i;
      // A reused story still gets an entry, so that BoxShapes stays in step with Boxes; UINT32_MAX
      // stands in for its shape.
      B.BoxShapes.push_back(Le16(S + 8) != 0 ? UINT32_MAX : Le32(S + 14));
    }
    std::sort(B.Anchors.begin(), B.Anchors.end());
    // Emptying the anchors is enough to leave out all boxes, because Box looks there first.
    if (!std::is_sorted(B.Boxes.begin(), B.Boxes.end())) B.Anchors.clear();
    B.BoxBase = EndBase + Long(8);
  }

  // The font table, for the fonts that draw symbols: each entry a size byte,
  // 39 bytes of properties, then its name in UTF-16.
  std::string Ffn;
  if (Read(15, Ffn, "font table").empty() && Ffn.size() >= 4) {
    const std::size_t Count = Le16(Ffn.data());
    for (std::size_t O = 4, i = 0; i < Count && O < Ffn.size(); ++i) {
      // The size byte does not count itself. Next is therefore at least O + 1, and the loop moves
      // on even when the size is 0.
      const std::size_t Next = O + 1 + static_cast<unsigned char>(Ffn[O]);
      std::string Name;
      for (std::size_t c = O + 40; c + 1 < std::min(Next, Ffn.size()) && Le16(Ffn.data() + c) != 0 && Name.size() < 32; c += 2)
        Name += static_cast<char>(Le16(Ffn.data() + c) & 0x7F);
      // Fonts that draw no symbols are added too, because the text names a font by its position in
      // this table.
      B.Fonts.push_back(SymbolFontNamed(Name));
      O = Next;
    }
  }

  B.File = std::move(F);
  D.Reader = std::move(Body);
  return ConvertStatus::Done;
}

}  // namespace htm2txt::office
