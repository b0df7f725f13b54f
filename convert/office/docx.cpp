// WordprocessingML: the styles (which are headings, which number their
// paragraphs, which hide their text), the numbering definitions and the
// main part's relationships are read first; then the body streams through
// DocumentText, and the notes it referred to follow it.
//
// What shows is what Word shows with its changes accepted: w:t in runs,
// tabs as spaces, breaks as line ends, a field's result and never its
// instruction, insertions kept and deletions (w:del, w:moveFrom) left out,
// the fallback of alternate content (a copy of the same drawing) left out,
// hidden runs (w:vanish) left out. Comments, headers and footers are parts
// of their own that are not read.
#include <climits>
#include <cstdlib>
#include <unordered_map>

#include "convert/chars/utf8.h"
#include "convert/office/document_text.h"
#include "convert/office/numbering.h"
#include "convert/office/parts.h"
#include "convert/office/symbol_fonts.h"
#include "convert/source/capped_writer.h"

namespace htm2txt::office {

namespace {

// Styles beyond this many are read as plain ones: a document uses a few
// hundred, a hostile one a million (which would cost a hundred MB).
constexpr std::size_t StyleLimit = 16384;
// Notes referred to beyond this many keep their reference but not their text.
constexpr std::size_t NoteLimit = std::size_t{1} << 18;
// Fields nest (a PAGEREF inside a TOC); deeper than this they count as one.
constexpr std::size_t FieldDepthLimit = 64;

// What a style says itself; -1, or 0 for Named, means it says nothing on that point. Nothing is
// inherited while reading: Decide and HiddenStyle walk BasedOn when a paragraph or run needs the
// answer, so a style may stand before the one it is based on.
struct Style {
  std::string BasedOn;
  int Outline = -1;      // 0-based outline level, -1 none
  int Named = 0;         // "heading 3" -> 3
  int64_t NumId = -1;    // numbering from the style
  int Level = -1;
  int Hidden = -1;       // -1 as its base says
};

// What ReadDocx gathers before the body is read. Decide draws each next number from Lists, so the
// body and the notes share one copy, and paragraphs must be read in document order.
struct Parts {
  std::unordered_map<std::string, Style> Styles;
  Numbering Lists;
  std::unordered_map<std::string, std::string> Links;  // relationship id -> target
  std::string Footnotes, Endnotes;
};

// "Heading 3" lowers to nine characters ending in '3' and gives 3; "heading 10" is ten characters
// long and gives 0. Title counts as a first-level heading.
int HeadingFromName(std::string_view Name) {
  std::string Lower;
  for (const char c : Name) Lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (Lower == "title") return 1;
  if (Lower.size() == 9 && Lower.compare(0, 8, "heading ") == 0 && Lower[8] >= '1' && Lower[8] <= '9')
    return Lower[8] - '0';
  return 0;
}

// Fills P.Styles from the styles part. Current points at the style being read and is null outside
// one, which leaves document defaults and styles past StyleLimit unread. Element and attribute
// names are compared in lower case.
class StylesReader final : public XmlHandler {
 public:
  explicit StylesReader(Parts& P) : P(P) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    const std::string* Val = AttributeOf(A, "val");
    if (Name == "style") {
      const std::string* Id = AttributeOf(A, "styleid");
      Current = nullptr;
      // The id is cut to NameLimit just as basedOn's and a paragraph's pStyle values are, so a
      // long id still finds its style.
      if (Id != nullptr && P.Styles.size() < StyleLimit) Current = &P.Styles[Id->substr(0, NameLimit)];
      InRunProperties = false;
      return;
    }
    // An element without a val still matters here in two cases: a bare vanish means hidden, and
    // rPr opens the run properties. vanish counts only between rPr's start and end.
    if (Current == nullptr || Val == nullptr) {
      if (Current != nullptr && (Name == "vanish" || Name == "specvanish") && InRunProperties) Current->Hidden = 1;
      if (Name == "rpr") InRunProperties = true;
      return;
    }
    // vanish with a false value stores 0 rather than -1, so a style can show again what its base
    // hides.
    if (Name == "name") Current->Named = HeadingFromName(*Val);
    else if (Name == "basedon") Current->BasedOn = Val->substr(0, NameLimit);
    else if (Name == "outlinelvl") Current->Outline = static_cast<int>(NumberOr(Val, -1));
    else if (Name == "numid") Current->NumId = NumberOr(Val, -1);
    else if (Name == "ilvl") Current->Level = static_cast<int>(NumberOr(Val, -1));
    else if ((Name == "vanish" || Name == "specvanish") && InRunProperties) Current->Hidden = IsTrue(Val, true) ? 1 : 0;
  }
  void End(std::string_view Name) override {
    if (Name == "style") Current = nullptr;
    if (Name == "rpr") InRunProperties = false;
  }
  void Text(std::string_view) override {}

 private:
  Parts& P;
  Style* Current = nullptr;
  bool InRunProperties = false;
};

NumberStyle StyleOfFormat(std::string_view F) {
  if (F == "decimalZero") return NumberStyle::DecimalZero;
  if (F == "lowerLetter") return NumberStyle::LowerLetter;
  if (F == "upperLetter") return NumberStyle::UpperLetter;
  if (F == "lowerRoman") return NumberStyle::LowerRoman;
  if (F == "upperRoman") return NumberStyle::UpperRoman;
  if (F == "bullet") return NumberStyle::Bullet;
  if (F == "none") return NumberStyle::None;
  return NumberStyle::Decimal;  // decimal, and the many formats shown here as decimal
}

// Reads two kinds of entry: an abstractNum describes levels, and a num is an instance that points
// to one and may override where a level starts. Definition is set inside the first and Num inside
// the second, so abstractNumId and startOverride act only where they belong.
class NumberingReader final : public XmlHandler {
 public:
  explicit NumberingReader(Numbering& N) : N(N) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    const std::string* Val = AttributeOf(A, "val");
    if (Name == "abstractnum") {
      Definition = &N.Definition(NumberOr(AttributeOf(A, "abstractnumid"), -1));
      Level = nullptr;
    } else if (Name == "num") {
      Num = NumberOr(AttributeOf(A, "numid"), -1);
      Definition = nullptr;
    } else if (Name == "abstractnumid" && Num >= 0) {
      N.Instance(Num, NumberOr(Val, -1));
    } else if (Name == "lvl" || Name == "lvloverride") {
      const int64_t L = NumberOr(AttributeOf(A, "ilvl"), -1);
      Level = nullptr;
      OverrideLevel = -1;
      // A level outside 0 to LevelCount - 1 leaves Level null and OverrideLevel -1, so its
      // contents are ignored instead of written past the array.
      if (L < 0 || L >= LevelCount) return;
      if (Name == "lvloverride") OverrideLevel = static_cast<int>(L);
      else if (Definition != nullptr) Level = &Definition->Levels[static_cast<std::size_t>(L)];
    } else if (Name == "startoverride" && Num >= 0 && OverrideLevel >= 0) {
      N.Override(Num, OverrideLevel, NumberOr(Val, 1));
    } else if (Level != nullptr && Val != nullptr) {
      if (Name == "start") Level->Start = NumberOr(Val, 1);
      else if (Name == "numfmt") Level->Style = StyleOfFormat(*Val);
      else if (Name == "lvltext") Level->Text = utf8::Prefix(*Val, 64);
      else if (Name == "lvlrestart") {
        const int64_t After = NumberOr(Val, -1);
        // The file counts levels from 1 and RestartAfter from 0: a val of 2 is stored as 1. A val
        // of 0 asks for no restart at all and becomes LevelCount, an index no level has; a
        // negative one becomes -1.
        Level->RestartAfter = After == 0 ? LevelCount : After > 0 ? static_cast<int>(After - 1) : -1;
      }
    } else if (Level != nullptr && Name == "islgl") {
      Level->Legal = IsTrue(Val, true);
    }
  }
  void End(std::string_view Name) override {
    if (Name == "lvl") Level = nullptr;
    if (Name == "abstractnum") Definition = nullptr;
    if (Name == "num") Num = -1;
    if (Name == "lvloverride") OverrideLevel = -1;
  }
  void Text(std::string_view) override {}

 private:
  Numbering& N;
  ListDefinition* Definition = nullptr;
  ListLevel* Level = nullptr;
  int64_t Num = -1;
  int OverrideLevel = -1;
};

// A symbol character: what its font draws there.
std::string SymbolCharacter(std::string_view Font, uint32_t Code) {
  // Three tries in order: the font's table, then the code itself as ASCII for a font other than
  // Wingdings and Symbol, then a private-use character handed to PlainBullet.
  const std::string_view Drawn = SymbolDrawn(SymbolFontNamed(Font), Code);
  if (!Drawn.empty()) return std::string(Drawn);
  // A symbol may be written as F0xx or as xx alone; 0xF0B7 and 0xB7 both give 0xB7 here.
  const uint32_t Low = Code >= 0xF000 && Code <= 0xF0FF ? Code - 0xF000 : Code;
  if (Low < 0x80 && Font != "Wingdings" && Font != "Symbol") return std::string(1, static_cast<char>(Low));
  // Anything else as the private-use character its font draws, which
  // PlainBullet knows for the usual bullets.
  const uint32_t Private = 0xF000 + (Low & 0xFF);
  std::string Utf8;
  Utf8 += static_cast<char>(0xE0 | (Private >> 12));
  Utf8 += static_cast<char>(0x80 | ((Private >> 6) & 0x3F));
  Utf8 += static_cast<char>(0x80 | (Private & 0x3F));
  return PlainBullet(Utf8);
}

// The body, or the notes: one handler, the notes' mode taking only the
// notes the body referred to.
class BodyReader final : public XmlHandler {
 public:
  BodyReader(Parts& P, DocumentText& Out, Run& R) : P(P), Out(Out), R(R) {}

  // From a note's id to the marker shown for it. Reference fills them while the body is read;
  // DocxBody::Write then hands each to a second reader as Notes.
  std::unordered_map<int64_t, std::string> FootnoteMarks, EndnoteMarks;
  const std::unordered_map<int64_t, std::string>* Notes = nullptr;  // the notes' mode

  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    // Elements of the skipped name are counted so that the end of an inner one does not end the
    // skip: a del within a del goes 1, 2, 1, 0.
    if (Skipping > 0) {
      if (Name == SkipName) ++Skipping;
      return;
    }
    if (Notes != nullptr && (Name == "footnote" || Name == "endnote")) {
      // A note the body did not refer to, such as Word's separator lines, has no marker and is
      // skipped whole.
      const auto Found = Notes->find(NumberOr(AttributeOf(A, "id"), INT64_MIN));
      if (Found == Notes->end()) return Skip(Name);
      Out.BeginNote(Found->second);
      return;
    }
    // Deleted and moved-away text, alternate content's copy, and the parts
    // of a paragraph or run that are properties.
    if (Name == "del" || Name == "movefrom" || Name == "fallback" || Name == "rprchange" || Name == "pprchange" ||
        Name == "sdtpr" || Name == "tblpr" || Name == "tblgrid" || Name == "sectpr")
      return Skip(Name);
    if (Name == "p") return BeginP();
    if (Name == "ppr") return void(InParagraphProperties = true);
    // Everything inside pPr stops here, so the rPr of the paragraph's mark cannot set the state of
    // a run.
    if (InParagraphProperties) return ParagraphProperty(Name, A);
    if (Name == "r") {
      InRun = true;
      RunHidden = false;
      RunFont = SymbolFont::None;
      return;
    }
    if (Name == "rpr") return void(InRunProperties = true);
    if (InRunProperties) {
      // A direct vanish replaces what the run's style said. That works because rStyle comes first
      // in rPr by the schema; a style met later could still hide the run but not show it.
      if (Name == "vanish" || Name == "specvanish") RunHidden = IsTrue(AttributeOf(A, "val"), true);
      if (Name == "rfonts") {
        const std::string* Font = AttributeOf(A, "ascii");
        if (Font == nullptr) Font = AttributeOf(A, "hansi");
        if (Font != nullptr) RunFont = SymbolFontNamed(*Font);
      }
      if (Name == "rstyle") {
        const std::string* Val = AttributeOf(A, "val");
        if (Val != nullptr) RunHidden = RunHidden || HiddenStyle(*Val);
      }
      return;
    }
    if (Name == "t") return void(InText = InRun);
    if (Name == "fldchar") return FieldChar(AttributeOf(A, "fldchartype"));
    if (Name == "instrtext" && !Fields.empty()) return void(InInstruction = true);
    if (Name == "fldsimple") {
      const std::string* Instr = AttributeOf(A, "instr");
      // A simple field has its instruction in an attribute and no separate mark, so it is pushed
      // as already in its result. The size stored next includes it: from one open field it becomes
      // 2, and its end cuts Fields back to 1.
      Fields.push_back({true, Instr != nullptr && Hides(*Instr), {}});
      SimpleFields.push_back(Fields.size());
      return;
    }
    if (Name == "hyperlink") {
      const std::string* Id = AttributeOf(A, "id");
      const std::string* Anchor = AttributeOf(A, "anchor");
      if (Id != nullptr) {
        const auto Target = P.Links.find(*Id);
        // A link whose id has no relationship shows its text alone. InLink is set just when
        // BeginLink was called, so EndLink is called for those links and no others.
        if (Target != P.Links.end()) {
          Show();
          Out.BeginLink(Target->second);
          InLink = true;
        }
      } else if (Anchor != nullptr) {
        (void)Anchor;  // a link within the document: its text alone
      }
      return;
    }
    if (Name == "tbl") return Out.BeginTable();
    if (Name == "tr") {
      Out.BeginRow();
      // A row is plain until its own properties say tblHeader, which the schema puts before the
      // cells, so BeginCell sees the final value.
      HeaderRow = false;
      return;
    }
    if (Name == "tblheader") return void(HeaderRow = IsTrue(AttributeOf(A, "val"), true));
    if (Name == "tc") return Out.BeginCell(HeaderRow);
    if (Name == "txbxcontent") return Out.BeginBox();
    // Tables and boxes are handled above this test and content below it: hidden text or a field's
    // instruction drops what would show, while the calls that open and close structure stay
    // paired.
    if (!Visible()) return;
    if (Name == "tab" || Name == "ptab") return Show(" ");
    if (Name == "br" || Name == "cr") {
      Show();
      return Out.LineBreak();
    }
    if (Name == "nobreakhyphen") return Show("\u2011");
    if (Name == "sym") {
      const std::string* Font = AttributeOf(A, "font");
      const std::string* Char = AttributeOf(A, "char");
      if (Char == nullptr) return;
      const uint32_t Code = static_cast<uint32_t>(std::strtoul(Char->c_str(), nullptr, 16));
      return Show(SymbolCharacter(Font != nullptr ? *Font : std::string(), Code));
    }
    if (Name == "footnotereference" || Name == "endnotereference") return Reference(Name == "endnotereference", A);
    if (Name == "docpr" || Name == "cnvpr" || Name == "imagedata" || Name == "shape") {
      const std::string* Alt = AttributeOf(A, "descr");
      if (Alt == nullptr || Alt->empty()) Alt = AttributeOf(A, "title");
      if (Name == "shape" && (Alt == nullptr || Alt->empty())) Alt = AttributeOf(A, "alt");
      if (Alt != nullptr && !Alt->empty() && !ImageShown) {
        Show();
        Out.Image(*Alt);
        ImageShown = true;  // a drawing names its alt text in docPr and cNvPr both
      }
      return;
    }
    if (Name == "drawing" || Name == "pict" || Name == "object") ImageShown = false;
  }

  void End(std::string_view Name) override {
    if (Skipping > 0) {
      if (Name == SkipName) --Skipping;
      return;
    }
    if (Notes != nullptr && (Name == "footnote" || Name == "endnote")) return Out.EndNote();
    if (Name == "ppr") {
      InParagraphProperties = false;
      // The properties are complete at this point. Deciding now, not at the first text, lets an
      // empty list item take its number and show its marker.
      return Decide();
    }
    if (InParagraphProperties) return;
    if (Name == "rpr") return void(InRunProperties = false);
    if (InRunProperties) return;
    if (Name == "t") return void(InText = false);
    if (Name == "instrtext") return void(InInstruction = false);
    if (Name == "r") return void(InRun = false);
    if (Name == "p") {
      // A paragraph with neither properties nor text has not been decided yet; without this its
      // EndParagraph would have no BeginParagraph.
      Decide();
      if (InLink) Out.EndLink(), InLink = false;
      return Out.EndParagraph();
    }
    if (Name == "fldsimple" && !SimpleFields.empty()) {
      if (Fields.size() >= SimpleFields.back()) Fields.resize(SimpleFields.back() - 1);
      SimpleFields.pop_back();
      return;
    }
    if (Name == "hyperlink" && InLink) {
      Out.EndLink();
      InLink = false;
      return;
    }
    if (Name == "tc") return Out.EndCell();
    if (Name == "tr") return Out.EndRow();
    if (Name == "tbl") return Out.EndTable();
    if (Name == "txbxcontent") return Out.EndBox();
  }

  void Text(std::string_view Utf8) override {
    if (Skipping > 0) return;
    if (InInstruction) {
      // An instruction may come in pieces from several runs. Just its first word is needed, so it
      // stops growing at 64 bytes; a last piece may take it to 127 at most.
      if (!Fields.empty() && Fields.back().Instruction.size() < 64) Fields.back().Instruction.append(Utf8.substr(0, 64));
      return;
    }
    if (InText && Visible()) Show(RunFont == SymbolFont::None ? std::string(Utf8) : SymbolText(RunFont, Utf8));
  }

  bool Enough() const override { return R.Enough(); }

 private:
  // Between begin and separate a field is in its instruction and shows nothing; after separate it
  // shows its result unless HideResult is set. A field that has no separate shows nothing.
  struct Field {
    bool InResult = false;
    bool HideResult = false;
    std::string Instruction;
  };

  // Start calls this for rPrChange and pPrChange before it looks at properties: they hold the
  // former ones, which would otherwise overwrite the present.
  void Skip(std::string_view Name) {
    SkipName = std::string(Name);
    Skipping = 1;
  }

  // A page number means nothing in a text: PAGEREF's and PAGE's results
  // are left out (a table of contents keeps its entries, not their pages).
  static bool Hides(std::string_view Instruction) {
    // Leading blanks are common, as in " PAGEREF _Toc1 ". The word must be followed by a blank or
    // the end, so that PAGE does not match a longer word that begins with it.
    const std::size_t First = Instruction.find_first_not_of(' ');
    if (First == std::string_view::npos) return false;
    Instruction.remove_prefix(First);
    auto Is = [&](std::string_view Word) {
      return Instruction.substr(0, Word.size()) == Word &&
             (Instruction.size() == Word.size() || Instruction[Word.size()] == ' ');
    };
    return Is("PAGEREF") || Is("PAGE") || Is("NUMPAGES");
  }

  // Overflow counts the begins past FieldDepthLimit. Their separates are ignored and their ends
  // lower the count, so that such an end does not close an outer field by mistake.
  void FieldChar(const std::string* Type) {
    if (Type == nullptr) return;
    if (*Type == "begin") {
      if (Fields.size() < FieldDepthLimit) Fields.push_back({});
      else ++Overflow;
    } else if (*Type == "separate") {
      if (Overflow > 0 || Fields.empty()) return;
      Fields.back().InResult = true;
      Fields.back().HideResult = Hides(Fields.back().Instruction);
    } else if (*Type == "end") {
      if (Overflow > 0) --Overflow;
      else if (!Fields.empty()) Fields.pop_back();
    }
  }

  // All the open fields must agree: in a table of contents the TOC field is in its result, but a
  // PAGEREF inside it hides its own, so the entry shows without its page.
  bool Visible() const {
    if (RunHidden || ParagraphHidden) return false;
    for (const Field& F : Fields)
      if (!F.InResult || F.HideResult) return false;
    return true;
  }

  // The nearest style that says anything decides. Sixteen steps bound the walk, so two styles
  // based on each other cannot hold it forever.
  bool HiddenStyle(const std::string& Id) const {
    const Style* S = Find(Id);
    for (int Steps = 0; S != nullptr && Steps < 16; ++Steps) {
      if (S->Hidden >= 0) return S->Hidden == 1;
      S = Find(S->BasedOn);
    }
    return false;
  }

  const Style* Find(const std::string& Id) const {
    if (Id.empty()) return nullptr;
    const auto Found = P.Styles.find(Id);
    return Found == P.Styles.end() ? nullptr : &Found->second;
  }

  // -1 and an empty StyleId mean not said by the paragraph, which lets Decide ask the styles.
  void BeginP() {
    if (InLink) Out.EndLink(), InLink = false;
    Decided = false;
    StyleId.clear();
    NumId = -1;
    Level = -1;
    Outline = -1;
    ParagraphHidden = false;
  }

  void ParagraphProperty(std::string_view Name, const std::vector<XmlAttribute>& A) {
    // From the mark's rPr on, nothing more is read as the paragraph's own; Decide sets the count
    // back. The schema puts rPr after the style, numbering and outline level, so those have been
    // seen.
    if (Name == "rpr") ++MarkProperties;
    const std::string* Val = AttributeOf(A, "val");
    if (Val == nullptr || MarkProperties > 0) return;
    if (Name == "pstyle") StyleId = Val->substr(0, NameLimit);
    else if (Name == "numid") NumId = NumberOr(Val, -1);
    else if (Name == "ilvl") Level = static_cast<int>(NumberOr(Val, 0));
    else if (Name == "outlinelvl") Outline = static_cast<int>(NumberOr(Val, -1));
  }

  // The paragraph's kind, from its properties and its style's, once they
  // are known: at the end of w:pPr, or at its first text.
  void Decide() {
    MarkProperties = 0;
    // Called from up to three places for a paragraph; the flag keeps it to one BeginParagraph and
    // one step of the list's counter.
    if (Decided) return;
    Decided = true;
    // Outline level 2 is heading 3. Level 9 is Word's body text and makes no heading.
    int Heading = Outline >= 0 && Outline < 9 ? Outline + 1 : 0;
    int64_t Num = NumId;
    int Lvl = Level;
    const Style* S = Find(StyleId.empty() ? std::string("Normal") : StyleId);
    // Each property is filled by the nearest style that has it, and a style's outline level goes
    // before its name. The step limit ends a circle of base styles.
    for (int Steps = 0; S != nullptr && Steps < 16; ++Steps) {
      if (Heading == 0 && S->Outline >= 0 && S->Outline < 9) Heading = S->Outline + 1;
      if (Heading == 0 && S->Named > 0) Heading = S->Named;
      if (Num < 0 && S->NumId >= 0) Num = S->NumId;
      if (Lvl < 0 && S->Level >= 0) Lvl = S->Level;
      S = Find(S->BasedOn);
    }
    ParagraphKind K;
    K.Heading = Heading;
    // A numId of 0 takes numbering away: it is not below 0, so the style's is not used above, and
    // not over 0, so no marker is made here.
    if (Num > 0 && P.Lists.HasInstance(Num)) {
      K.Marker = P.Lists.Next(Num, Lvl < 0 ? 0 : Lvl);
      // A numbered heading keeps its marker but is not made a list item.
      if (Heading == 0) K.ListLevel = Lvl < 0 ? 0 : Lvl;
    }
    Out.BeginParagraph(K);
  }

  void Show(std::string_view Utf8 = {}) {
    if (!Decided) Decide();
    Out.Text(Utf8);
  }

  void Reference(bool Endnote, const std::vector<XmlAttribute>& A) {
    auto& Marks = Endnote ? EndnoteMarks : FootnoteMarks;
    const int64_t Id = NumberOr(AttributeOf(A, "id"), INT64_MIN);
    // Word numbers footnotes 1, 2, 3 and endnotes i, ii, iii, in the order
    // they are referred to.
    std::string Marker;
    // The marker is the next number unless the id is known: references to 5, 7 and 5 again show 1,
    // 2 and 1. emplace leaves a known id's entry alone, and At points to the earlier marker.
    AppendNumber(static_cast<int64_t>(Marks.size()) + 1, Endnote ? NumberStyle::LowerRoman : NumberStyle::Decimal,
                 Marker);
    if (Marks.size() < NoteLimit) {
      const auto [At, New] = Marks.emplace(Id, Marker);
      if (!New) Marker = At->second;
    }
    Show();
    Out.NoteReference(Marker);
  }

  Parts& P;
  DocumentText& Out;
  Run& R;
  int Skipping = 0;
  std::string SkipName;
  bool InParagraphProperties = false, InRunProperties = false, InRun = false, InText = false;
  bool InInstruction = false, InLink = false, RunHidden = false, ParagraphHidden = false, Decided = true;
  SymbolFont RunFont = SymbolFont::None;  // a run in a symbol font draws other characters
  bool HeaderRow = false, ImageShown = false;
  int MarkProperties = 0;
  std::string StyleId;
  int64_t NumId = -1;
  int Level = -1, Outline = -1;
  std::vector<Field> Fields;
  std::vector<std::size_t> SimpleFields;  // Fields' size when each open w:fldSimple began
  std::size_t Overflow = 0;
};

// Writes the document after ReadDocx has gathered P. The body must come first: its references tell
// which notes to write and under which markers.
class DocxBody final : public Body {
 public:
  Parts P;
  std::string Main;
  ConvertStatus Write(Run& R) override {
    DocumentText Out(R.Out);
    BodyReader Reader(P, Out, R);
    std::string Problem = ReadPart(R.Zip, Main, Reader);
    Out.Finish();
    if (!Problem.empty()) {
      // By now text may be out, so a problem marks the result incomplete instead of refusing it.
      R.Tell(Problem);
      R.Incomplete = true;
    }
    const std::pair<const std::string*, const std::unordered_map<int64_t, std::string>*> NoteParts[] = {
        {&P.Footnotes, &Reader.FootnoteMarks}, {&P.Endnotes, &Reader.EndnoteMarks}};
    for (const auto& [Part, Marks] : NoteParts) {
      if (Marks->empty() || R.Enough()) continue;
      if (Part->empty()) {
        R.Tell("the document's notes have no part");
        R.Incomplete = true;
        continue;
      }
      // A fresh reader, so no field, skip or hidden run left open by the body reaches the notes.
      BodyReader Notes(P, Out, R);
      Notes.Notes = Marks;
      Problem = ReadPart(R.Zip, *Part, Notes);
      Out.Finish();
      if (!Problem.empty()) {
        R.Tell(Problem);
        R.Incomplete = true;
      }
    }
    return ConvertStatus::Done;
  }
};

// Relationship types are compared by their tail, since transitional and strict documents have
// different beginnings before it.
bool EndsWith(std::string_view S, std::string_view Tail) {
  return S.size() >= Tail.size() && S.substr(S.size() - Tail.size()) == Tail;
}

}  // namespace

ConvertStatus ReadDocx(Document& D, const std::string& Main, const ConvertOptions& Options) {
  auto Body = std::make_unique<DocxBody>();
  Body->Main = Main;
  std::vector<Relationship> Links;
  // Problems before the body refuse the document: each step runs only while Problem is empty, so
  // the first one is the one told, and D.Reader is set on success alone.
  std::string Problem = ReadRelationships(D.Zip, Main, Links);
  std::string StylesPart, NumberingPart;
  for (const Relationship& L : Links) {
    if (EndsWith(L.Type, "/styles")) StylesPart = L.Target;
    else if (EndsWith(L.Type, "/numbering")) NumberingPart = L.Target;
    else if (EndsWith(L.Type, "/footnotes")) Body->P.Footnotes = L.Target;
    else if (EndsWith(L.Type, "/endnotes")) Body->P.Endnotes = L.Target;
    else if (EndsWith(L.Type, "/hyperlink") && Body->P.Links.size() < 100'000) Body->P.Links[L.Id.substr(0, NameLimit)] = L.Target;
  }
  // A part that is named but absent is not a problem; the document is read without styles.
  if (Problem.empty() && !StylesPart.empty() && HasPart(D.Zip, StylesPart)) {
    StylesReader Styles(Body->P);
    Problem = ReadPart(D.Zip, StylesPart, Styles);
  }
  if (Problem.empty() && !NumberingPart.empty() && HasPart(D.Zip, NumberingPart)) {
    NumberingReader Lists(Body->P.Lists);
    Problem = ReadPart(D.Zip, NumberingPart, Lists);
  }
  if (!Problem.empty()) return Refuse(Options, Problem);
  D.Reader = std::move(Body);
  return ConvertStatus::Done;
}

}  // namespace htm2txt::office
