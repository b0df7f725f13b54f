// OpenDocument text and spreadsheets: the styles (styles.xml, then the
// automatic ones at the head of content.xml) say which paragraphs are hidden,
// which list style numbers a list and which sheets are hidden; the body then
// streams. A text's notes sit inside its sentences, so content.xml is read
// twice: the body with each note's citation alone, then the notes.
//
// Left out: tracked changes' record of deleted text (the inserted text is
// in the body already: accepted), annotations, hidden text and sections,
// the page numbers of a table of contents. A sheet's cells show the text
// the spreadsheet stored as displayed (their text:p), so no number format
// is needed.
#include <unordered_map>

#include "convert/chars/utf8.h"
#include "convert/office/document_text.h"
#include "convert/office/numbering.h"
#include "convert/office/parts.h"
#include "convert/office/sheet_text.h"
#include "convert/source/capped_writer.h"

namespace htm2txt::office {

namespace {

constexpr std::size_t StyleLimit = 16384;
// A run of repeated columns or rows that hold a value is written out up to
// this many times; a spreadsheet is at most 16384 columns wide.
constexpr int64_t ColumnLimit = 16384;
// A table of contents entry's text after a tab is held until the next tab
// or the entry's end (where it is its page number): this much of it.
constexpr std::size_t PageNumberLimit = 1024;

// What the body needs to know of a style. Hidden means something only with HiddenSet: a style that
// says nothing takes its parent's answer, while one that gives any display other than "none"
// overrides a hidden parent. An Outline of 0 and an empty ListStyle mean not set in the same way.
struct OdfStyle {
  std::string Parent, ListStyle;
  int Outline = 0;
  bool Hidden = false, HiddenSet = false;
  bool TableHidden = false;
};

// Filled by the styles readers and then used by the body's reader; both passes over a text work on
// the same maps and the same Lists. It must outlive the readers, which hold a reference to it.
struct OdfParts {
  std::unordered_map<std::string, OdfStyle> Styles;
  std::unordered_map<std::string, int64_t> ListStyles;  // name -> definition id
  Numbering Lists;
  bool Spreadsheet = false;
};

// An empty format means no number, and callers pass a missing attribute as an empty string.
// Whatever is not one of the four letters, "1" among them, counts in decimal.
NumberStyle StyleOfFormat(std::string_view F) {
  if (F == "a") return NumberStyle::LowerLetter;
  if (F == "A") return NumberStyle::UpperLetter;
  if (F == "i") return NumberStyle::LowerRoman;
  if (F == "I") return NumberStyle::UpperRoman;
  if (F.empty()) return NumberStyle::None;
  return NumberStyle::Decimal;
}

// The styles of styles.xml and of content.xml's automatic styles; the body
// itself is not this handler's.
class StylesReader : public XmlHandler {
 public:
  explicit StylesReader(OdfParts& P) : P(P) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override { Style(Name, A); }
  void End(std::string_view Name) override {
    // Current and List hold only while their element is open, so that properties or list levels
    // met later do not land in a style already closed.
    if (Name == "style") Current = nullptr;
    if (Name == "list-style") List = nullptr;
  }
  void Text(std::string_view) override {}

 protected:
  ~StylesReader() = default;
  void Style(std::string_view Name, const std::vector<XmlAttribute>& A) {
    if (Name == "style") {
      const std::string* StyleName = AttributeOf(A, "name");
      // Cleared before the early return: the properties of a style with no name, or of one past
      // the limit, are then dropped and not written into another style.
      Current = nullptr;
      if (StyleName == nullptr || P.Styles.size() >= StyleLimit) return;
      // The pointer stays good while more styles are added, since an unordered_map keeps its
      // elements in place. A name met again, as on the second pass over a text, fills the same
      // entry.
      Current = &P.Styles[StyleName->substr(0, NameLimit)];
      if (const std::string* Parent = AttributeOf(A, "parent-style-name")) Current->Parent = Parent->substr(0, NameLimit);
      if (const std::string* L = AttributeOf(A, "list-style-name")) Current->ListStyle = L->substr(0, NameLimit);
      Current->Outline = static_cast<int>(NumberOr(AttributeOf(A, "default-outline-level"), 0));
    } else if (Name == "text-properties" && Current != nullptr) {
      if (const std::string* Display = AttributeOf(A, "display")) {
        Current->Hidden = *Display == "none";
        Current->HiddenSet = true;
      }
    } else if (Name == "table-properties" && Current != nullptr) {
      Current->TableHidden = AttributeOf(A, "display") != nullptr && *AttributeOf(A, "display") == "false";
    } else if (Name == "list-style") {
      const std::string* ListName = AttributeOf(A, "name");
      List = nullptr;
      if (ListName == nullptr || P.ListStyles.size() >= StyleLimit) return;
      // The map's size before the insertion is the new id, so the first list style gets 0 and the
      // next 1; nothing is erased, so ids do not clash. A name already there keeps its id, which
      // lets a second reading fill the same definition.
      const auto [At, New] = P.ListStyles.emplace(ListName->substr(0, NameLimit), static_cast<int64_t>(P.ListStyles.size()));
      List = &P.Lists.Definition(At->second);
    } else if ((Name == "list-level-style-number" || Name == "list-level-style-bullet" ||
                Name == "list-level-style-image") && List != nullptr) {
      // The attribute is 1-based and Levels is 0-based. A level outside 1 to LevelCount is
      // ignored, which also keeps the '1' + k below within a single digit.
      const int64_t Level = NumberOr(AttributeOf(A, "level"), 1) - 1;
      if (Level < 0 || Level >= LevelCount) return;
      ListLevel& L = List->Levels[static_cast<std::size_t>(Level)];
      // Back to the defaults first, so a level read a second time keeps nothing of its earlier
      // state.
      L = ListLevel{};
      if (Name != "list-level-style-number") {
        L.Style = NumberStyle::Bullet;
        const std::string* Bullet = AttributeOf(A, "bullet-char");
        L.Text = Bullet != nullptr ? std::string(utf8::Prefix(*Bullet, 16)) : "\u2022";
        return;
      }
      const std::string* Format = AttributeOf(A, "num-format");
      L.Style = StyleOfFormat(Format != nullptr ? *Format : std::string());
      L.Start = NumberOr(AttributeOf(A, "start-value"), 1);
      // At least the level itself and at most it and all above it. With level 3 (Level is 2) and
      // two levels to show, k runs from 1 to 2 and the text becomes "%2.%3", the form
      // Numbering::Next fills in.
      const int64_t Shown = std::max<int64_t>(1, std::min<int64_t>(NumberOr(AttributeOf(A, "display-levels"), 1), Level + 1));
      const std::string* Prefix = AttributeOf(A, "num-prefix");
      const std::string* Suffix = AttributeOf(A, "num-suffix");
      L.Text = Prefix != nullptr ? std::string(utf8::Prefix(*Prefix, 64)) : std::string();
      for (int64_t k = Level + 1 - Shown; k <= Level; ++k) {
        if (k > Level + 1 - Shown) L.Text += '.';
        L.Text += '%';
        L.Text += static_cast<char>('1' + k);
      }
      if (Suffix != nullptr) L.Text += utf8::Prefix(*Suffix, 64);
      // The text built above may name the levels over this one, which Next would still number; a
      // level without a format shows its prefix and suffix alone.
      if (L.Style == NumberStyle::None) L.Text = (Prefix != nullptr ? *Prefix : "") + (Suffix != nullptr ? *Suffix : "");
    }
  }

  const OdfStyle* Find(const std::string& Name) const {
    const auto Found = P.Styles.find(Name);
    return Found == P.Styles.end() ? nullptr : &Found->second;
  }

  OdfParts& P;

 private:
  OdfStyle* Current = nullptr;
  ListDefinition* List = nullptr;
};

// StylesReader has a protected destructor and so cannot be created by itself; this is the reader
// for styles.xml, where no body follows.
class StylesOnly final : public StylesReader {
 public:
  using StylesReader::StylesReader;
};

// ---------------------------------------------------------------------------
// A text's body.

class TextReader final : public StylesReader {
 public:
  TextReader(OdfParts& P, DocumentText& Out, Run& R, bool NotesPass) : StylesReader(P), Out(Out), R(R), NotesPass(NotesPass) {}

  // The order of the checks matters. Before the body, elements go to the styles; inside it, a
  // skipped element swallows what it holds; then the note elements are looked at, ahead of the
  // filter that drops everything outside a note on the notes pass. Structure comes next, and the
  // marks that add text to a paragraph come last.
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    if (!InBody) {
      if (Name == "text" && !NotesPass) InBody = true;
      if (Name == "text" && NotesPass) InBody = true;
      if (!InBody) return Style(Name, A);
      return;
    }
    // Only elements of the skipped one's name are counted, which is enough to find its own end: a
    // section inside a hidden section takes Skipping to 2, and the outer end brings it to 0.
    if (Skipping > 0) {
      if (Name == SkipName) ++Skipping;
      return;
    }
    if (Name == "tracked-changes" || Name == "annotation" || Name == "hidden-text" || Name == "hidden-paragraph" ||
        (Name == "section" && IsHiddenSection(A)) || Name == "page-number" || Name == "page-count" ||
        Name == "sequence-decls" || Name == "variable-decls" || Name == "user-field-decls" || Name == "forms")
      return Skip(Name);
    if (Name == "note") return void(++InNote);
    if (Name == "note-citation") {
      Citation.clear();
      InCitation = true;
      return;
    }
    if (Name == "note-body") {
      // The first pass leaves the note's text out of the sentence around it. The second opens a
      // note under the citation gathered just before, so note-citation has to come ahead of
      // note-body.
      if (!NotesPass) return Skip(Name);
      Out.BeginNote(Citation);
      NoteOpen = true;
      return;
    }
    // Past this line the notes pass sees only what is inside an open note. End has the same check,
    // so the stacks and counters that Start did not touch are not taken down there.
    if (NotesPass && !NoteOpen) return;
    if (Name == "p" || Name == "h") return BeginP(Name == "h", A);
    if (Name == "span") {
      const std::string* StyleName = AttributeOf(A, "style-name");
      const bool Hide = StyleName != nullptr && Hidden(*StyleName);
      // Every span is pushed, hidden or not, so that its end knows whether to lower HiddenSpans.
      // Text shows again only when the count is back at 0.
      Spans.push_back(Hide);
      if (Hide) ++HiddenSpans;
      return;
    }
    if (Name == "list") return BeginList(A);
    if (Name == "list-item" || Name == "list-header") {
      // Kept for the item's first paragraph, where BeginP makes the marker; -1 means the item
      // gives no start value. A list-header is part of the list but takes no number.
      ItemStart = NumberOr(AttributeOf(A, "start-value"), -1);
      ItemNumbered = Name == "list-item";
      ItemFresh = true;
      return;
    }
    if (Name == "index-body") return void(++InIndex);
    if (Name == "table") return Out.BeginTable();
    if (Name == "table-header-rows") return void(++HeaderRows);
    if (Name == "table-row") return Out.BeginRow();
    if (Name == "table-cell") return Out.BeginCell(HeaderRows > 0);
    if (Name == "covered-table-cell") return Skip(Name);
    if (Name == "text-box") return Out.BeginBox();
    if (Name == "a") {
      if (const std::string* Href = AttributeOf(A, "href")) Out.BeginLink(*Href);
      return;
    }
    if (Name == "title" || Name == "desc") {
      if (InFrame > 0) {
        Alt.clear();
        InAlt = true;
      }
      return;
    }
    if (Name == "frame") {
      ++InFrame;
      AltShown = false;
      return;
    }
    // The elements below only add characters to a paragraph, so hidden text loses them just as
    // Text loses its characters.
    if (!InParagraph || HiddenSpans > 0) return;
    if (Name == "s") {
      // A missing count means one space; the upper bound keeps a large count in the document from
      // making a huge string.
      const int64_t Count = std::min<int64_t>(std::max<int64_t>(NumberOr(AttributeOf(A, "c"), 1), 1), 1024);
      return Show(std::string(static_cast<std::size_t>(Count), ' '));
    }
    if (Name == "tab") {
      // Text after a tab waits until it is known whether it is the last. In "1", tab, "Intro",
      // tab, "5" the second tab lets " Intro" out and holds "5", which the paragraph's end drops:
      // "1 Intro".
      if (InIndex > 0) {
        // An entry's page number follows its last tab.
        if (Held) Out.Text(" " + AfterTab);
        Held = true;
        AfterTab.clear();
        return;
      }
      return Show(" ");
    }
    if (Name == "line-break") return Out.LineBreak();
  }

  void End(std::string_view Name) override {
    if (!InBody) return StylesReader::End(Name);
    if (Skipping > 0) {
      if (Name == SkipName) --Skipping;
      return;
    }
    if (Name == "note-citation") {
      InCitation = false;
      // The reference goes into the sentence on the body pass alone; on the notes pass the
      // citation is only kept for BeginNote.
      if (!NotesPass) Out.NoteReference(Citation);
      return;
    }
    if (Name == "note-body" && NoteOpen) {
      Out.EndNote();
      NoteOpen = false;
      return;
    }
    if (Name == "note") {
      if (InNote > 0) --InNote;
      return;
    }
    if (NotesPass && !NoteOpen) return;
    if (Name == "p" || Name == "h") {
      Held = false;
      AfterTab.clear();
      // A paragraph in a box goes back to the one the box is in.
      InParagraph = !Paragraphs.empty() && Paragraphs.back();
      // The stack holds the InParagraph of the paragraph around this one, put there by BeginP; one
      // pop for each push keeps the nesting right.
      if (!Paragraphs.empty()) Paragraphs.pop_back();
      return Out.EndParagraph();
    }
    if (Name == "span" && !Spans.empty()) {
      if (Spans.back()) --HiddenSpans;
      Spans.pop_back();
      return;
    }
    if (Name == "list" && !Lists.empty()) return void(Lists.pop_back());
    if (Name == "index-body" && InIndex > 0) return void(--InIndex);
    if (Name == "table-cell") return Out.EndCell();
    if (Name == "table-row") return Out.EndRow();
    if (Name == "table-header-rows" && HeaderRows > 0) return void(--HeaderRows);
    if (Name == "table") return Out.EndTable();
    if (Name == "text-box") return Out.EndBox();
    if (Name == "a") return Out.EndLink();
    if ((Name == "title" || Name == "desc") && InAlt) {
      InAlt = false;
      // A frame may have both a title and a description; the first that is not empty is shown and
      // the other left out. AltShown is reset when a frame starts.
      if (!AltShown && !Alt.empty()) Out.Image(Alt);
      AltShown = AltShown || !Alt.empty();
      return;
    }
    if (Name == "frame" && InFrame > 0) --InFrame;
  }

  void Text(std::string_view Utf8) override {
    if (!InBody || Skipping > 0) return;
    // Ahead of the notes filter below, because on the notes pass a citation is read while its note
    // is not open yet.
    if (InCitation) return xml::AppendBounded(Citation, Utf8, 64);
    if (InAlt) return xml::AppendBounded(Alt, Utf8, SmallValue);
    if (NotesPass && !NoteOpen) return;
    if (!InParagraph || HiddenSpans > 0) return;
    // White space in ODF text collapses; text:s and text:tab stand for
    // the spaces and tabs kept, and the writer collapses the rest.
    Show(Utf8);
  }

  bool Enough() const override { return R.Enough(); }

 private:
  struct ListState {
    int64_t Instance;
  };

  void Skip(std::string_view Name) {
    SkipName = std::string(Name);
    Skipping = 1;
  }

  bool IsHiddenSection(const std::vector<XmlAttribute>& A) const {
    const std::string* Display = AttributeOf(A, "display");
    return Display != nullptr && *Display == "none";
  }

  // The nearest style in the parent chain that sets display decides. The bound of 16 steps ends a
  // chain whose styles name each other as parents in a ring; such a chain, like an unknown name,
  // counts as not hidden.
  bool Hidden(const std::string& Name) const {
    const OdfStyle* S = Find(Name);
    for (int Steps = 0; S != nullptr && Steps < 16; ++Steps) {
      if (S->HiddenSet) return S->Hidden;
      S = Find(S->Parent);
    }
    return false;
  }

  // The same walk up the parents, taking the first style that names a list style; empty when none
  // does.
  std::string ListStyleOf(const std::string& Name) const {
    const OdfStyle* S = Find(Name);
    for (int Steps = 0; S != nullptr && Steps < 16; ++Steps) {
      if (!S->ListStyle.empty()) return S->ListStyle;
      S = Find(S->Parent);
    }
    return {};
  }

  int OutlineOf(const std::string& Name) const {
    const OdfStyle* S = Find(Name);
    for (int Steps = 0; S != nullptr && Steps < 16; ++Steps) {
      if (S->Outline > 0) return S->Outline;
      S = Find(S->Parent);
    }
    return 0;
  }

  // A list: an instance of its style's numbering, new unless it continues
  // the one before (text:continue-numbering, text:continue-list); a list
  // inside an item is a level of its outer list.
  void BeginList(const std::vector<XmlAttribute>& A) {
    if (!Lists.empty()) {
      // The copy carries the outer list's instance, and the depth of the stack gives the level, so
      // the inner list's own style name is not looked at.
      Lists.push_back(Lists.back());
      return;
    }
    const std::string* StyleName = AttributeOf(A, "style-name");
    std::string ListStyle = StyleName != nullptr ? *StyleName : std::string();
    const auto Found = P.ListStyles.find(ListStyle);
    const int64_t Definition = Found != P.ListStyles.end() ? Found->second : -1;
    int64_t Instance = -1;
    const std::string* Named = AttributeOf(A, "continue-list");
    const auto Continued = Named != nullptr ? ListIds.find(*Named) : ListIds.end();
    const auto Last = LastOf.find(Definition);
    // A list named by continue-list comes first, whatever its style. Next is continue-numbering,
    // which needs an earlier list of the same style. With no list style known, Instance stays -1
    // and BeginP decides.
    if (Continued != ListIds.end()) {
      Instance = Continued->second;  // the list of that xml:id goes on
    } else if (Definition >= 0 && IsTrue(AttributeOf(A, "continue-numbering"), false) && Last != LastOf.end()) {
      Instance = Last->second;  // the last list of the style goes on
    } else if (Definition >= 0) {
      // A list that does not continue another starts again: an instance
      // that counts on its own.
      Instance = ++Instances;
      P.Lists.Instance(Instance, Definition);
      // Must follow Instance, since it ignores an id that does not exist. Without it, all lists of
      // a style would share the definition's counters and run on from one another.
      P.Lists.CountApart(Instance);
    }
    // Set for continued lists too, so a later continue-numbering goes on from the list that came
    // last.
    if (Definition >= 0 && Instance >= 0 && LastOf.size() < StyleLimit) LastOf[Definition] = Instance;
    if (const std::string* Id = AttributeOf(A, "id"); Id != nullptr && Instance >= 0 && ListIds.size() < StyleLimit)
      ListIds[Id->substr(0, NameLimit)] = Instance;
    Lists.push_back({Instance});
  }

  void BeginP(bool Heading, const std::vector<XmlAttribute>& A) {
    ParagraphKind K;
    const std::string* StyleName = AttributeOf(A, "style-name");
    const std::string Style = StyleName != nullptr ? *StyleName : std::string();
    if (Heading) {
      K.Heading = static_cast<int>(NumberOr(AttributeOf(A, "outline-level"), 0));
      // A heading without a usable level of its own takes the one its style or a parent style
      // gives, and 1 when there is none.
      if (K.Heading <= 0) K.Heading = OutlineOf(Style) > 0 ? OutlineOf(Style) : 1;
    }
    // Only the first paragraph of an item gets the marker. ItemFresh is cleared here, so a second
    // paragraph in the item neither shows a number nor moves the count.
    if (!Lists.empty() && ItemFresh && !Heading) {
      ItemFresh = false;
      // One open list is level 0. Lists nested deeper than LevelCount stay at the last level.
      K.ListLevel = static_cast<int>(std::min<std::size_t>(Lists.size(), LevelCount)) - 1;
      int64_t Instance = Lists.back().Instance;
      if (Instance < 0 && !Style.empty()) {
        // A list with no style of its own numbers as its paragraphs' style says.
        const std::string Named = ListStyleOf(Style);
        const auto Found = P.ListStyles.find(Named);
        if (Found != P.ListStyles.end()) {
          Instance = ++Instances;
          P.Lists.Instance(Instance, Found->second);
          // Every open level gets the new instance, so when an inner list closes, the outer one
          // goes on with it and does not make another.
          for (ListState& L : Lists) L.Instance = Instance;
        }
      }
      if (ItemNumbered && Instance >= 0) {
        // Restart has to come before Next: a start value of 5 is stored as 4, and Next then counts
        // it up to 5.
        if (ItemStart >= 0) P.Lists.Restart(Instance, K.ListLevel, ItemStart);
        K.Marker = P.Lists.Next(Instance, K.ListLevel);
      }
      // A plain bullet is for items with no numbering at all. With an instance, an empty marker is
      // left empty, as the style may have no format and no text.
      if (K.Marker.empty() && ItemNumbered && Instance < 0) K.Marker = "\u2022";
    } else if (!Lists.empty() && Heading) {
      // A heading that opens an item uses up its marker; the paragraph after it in the same item
      // gets none.
      ItemFresh = false;
    }
    Out.BeginParagraph(K);
    // The outer paragraph's state is saved before it is replaced. A hidden paragraph is begun all
    // the same, which keeps its end matched; its text is stopped by InParagraph.
    Paragraphs.push_back(InParagraph);
    InParagraph = !Hidden(Style);
  }

  void Show(std::string_view Utf8) {
    if (InIndex > 0 && Held) return xml::AppendBounded(AfterTab, Utf8, PageNumberLimit);
    Out.Text(Utf8);
  }

  DocumentText& Out;
  Run& R;
  bool NotesPass;
  bool InBody = false, InParagraph = false, InCitation = false, NoteOpen = false, InAlt = false, AltShown = false;
  bool ItemFresh = false, ItemNumbered = false, Held = false;
  int Skipping = 0, InNote = 0, InIndex = 0, HeaderRows = 0, InFrame = 0, HiddenSpans = 0;
  int64_t ItemStart = -1, Instances = 0;
  std::unordered_map<int64_t, int64_t> LastOf;         // per list style: its last list's instance
  std::unordered_map<std::string, int64_t> ListIds;    // per xml:id: its list's instance
  std::string SkipName, Citation, Alt, AfterTab;
  std::vector<ListState> Lists;
  // Spans has one entry for each open span, true if it hides its text. Paragraphs has the
  // InParagraph to return to at each paragraph's end.
  std::vector<bool> Spans, Paragraphs;
};

// ---------------------------------------------------------------------------
// A spreadsheet's body.

class SheetReader final : public StylesReader {
 public:
  SheetReader(OdfParts& P, SheetText& Out, Run& R) : StylesReader(P), Out(Out), R(R) {}
  bool AnyVisible = false;

  // A cell's text gathers in Value, its end copies that into RowCells, and the row's end hands the
  // cells to Out. Nothing is written earlier because a row's repeat count applies to all of its
  // cells together.
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    if (!InBody) {
      if (Name == "spreadsheet") InBody = true;
      else Style(Name, A);
      return;
    }
    if (Skipping > 0) {
      if (Name == SkipName) ++Skipping;
      return;
    }
    if (Name == "annotation" || Name == "shapes" || Name == "named-expressions" || Name == "database-ranges")
      return Skip(Name);
    if (Name == "table") {
      if (InTable) return Skip(Name);  // a table in a cell's shapes
      const std::string* StyleName = AttributeOf(A, "style-name");
      const OdfStyle* S = StyleName != nullptr ? Find(*StyleName) : nullptr;
      // The whole sheet is passed over without BeginSheet, so AnyVisible stays false when every
      // sheet is hidden.
      if (S != nullptr && S->TableHidden) return Skip(Name);
      const std::string* SheetName = AttributeOf(A, "name");
      Out.BeginSheet(SheetName != nullptr ? *SheetName : std::string());
      AnyVisible = true;
      InTable = true;
      Row = 0;
      return;
    }
    if (!InTable) return;
    if (Name == "table-row") {
      // At least 1, so that a zero or negative count still moves Row on and does not lose the row.
      RowRepeat = std::max<int64_t>(1, NumberOr(AttributeOf(A, "number-rows-repeated"), 1));
      Column = 0;
      RowCells.clear();
      return;
    }
    if (Name == "table-cell" || Name == "covered-table-cell") {
      ColumnRepeat = std::max<int64_t>(1, NumberOr(AttributeOf(A, "number-columns-repeated"), 1));
      Value.clear();
      Paragraphs = 0;
      Covered = Name == "covered-table-cell";
      return;
    }
    if (Name == "p") {
      // The paragraphs of a cell are joined by a space, as a cell is shown on one line: "North"
      // and "South" give "North South".
      if (Paragraphs++ > 0) xml::AppendBounded(Value, " ", RowTextLimit);
      InText = true;
      return;
    }
    if (!InText) return;
    if (Name == "s") {
      const int64_t Count = std::min<int64_t>(std::max<int64_t>(NumberOr(AttributeOf(A, "c"), 1), 1), 1024);
      xml::AppendBounded(Value, std::string(static_cast<std::size_t>(Count), ' '), RowTextLimit);
    } else if (Name == "tab") {
      xml::AppendBounded(Value, " ", RowTextLimit);
    } else if (Name == "line-break") {
      xml::AppendBounded(Value, " ", RowTextLimit);
    }
  }

  void End(std::string_view Name) override {
    if (!InBody) return StylesReader::End(Name);
    if (Skipping > 0) {
      if (Name == SkipName) --Skipping;
      return;
    }
    if (Name == "p") InText = false;
    else if (Name == "table-cell" || Name == "covered-table-cell") {
      // A covered cell lies under a merged one, so its text is not shown, but it still takes up
      // its columns.
      if (!Covered && !Value.empty()) {
        // From column 2 with a repeat of 3, the value goes to columns 2, 3 and 4, and the next
        // cell starts at 5. An empty cell only moves Column, however large its repeat is.
        for (int64_t i = 0; i < ColumnRepeat && Column + i < ColumnLimit; ++i)
          RowCells.emplace_back(static_cast<uint32_t>(Column + i), Value);
      }
      Column += ColumnRepeat;
    } else if (Name == "table-row") {
      // A long run of empty rows costs nothing: Row alone moves on. A row with values is written
      // once for each repeat, and Enough is asked between them so a huge count can be cut short.
      if (!RowCells.empty()) {
        for (int64_t i = 0; i < RowRepeat && !R.Enough(); ++i)
          for (const auto& [C, V] : RowCells) Out.Cell(static_cast<uint32_t>(std::min<int64_t>(Row + i, UINT32_MAX)), C, V);
      }
      Row += RowRepeat;
    } else if (Name == "table" && InTable) {
      Out.EndSheet();
      InTable = false;
    }
  }

  void Text(std::string_view Utf8) override {
    if (InBody && Skipping == 0 && InText) xml::AppendBounded(Value, Utf8, RowTextLimit);
  }

  bool Enough() const override { return R.Enough(); }

 private:
  void Skip(std::string_view Name) {
    SkipName = std::string(Name);
    Skipping = 1;
  }
  SheetText& Out;
  Run& R;
  bool InBody = false, InTable = false, InText = false, Covered = false;
  int Skipping = 0, Paragraphs = 0;
  std::string SkipName, Value;
  int64_t Row = 0, Column = 0, RowRepeat = 1, ColumnRepeat = 1;
  std::vector<std::pair<uint32_t, std::string>> RowCells;
};

// The root of a flat ODF file, read up to its office:mimetype.
class RootReader final : public XmlHandler {
 public:
  Format Kind = Format::None;
  bool Seen = false;
  // Only the first element is looked at, since Enough then ends the reading. Kind stays None
  // unless the root is a document with one of the two types.
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    if (Seen) return;
    Seen = true;
    const std::string* Type = AttributeOf(A, "mimetype");
    if (Name != "document" || Type == nullptr) return;
    if (*Type == "application/vnd.oasis.opendocument.text") Kind = Format::FlatOdt;
    if (*Type == "application/vnd.oasis.opendocument.spreadsheet") Kind = Format::FlatOds;
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
  bool Enough() const override { return Seen; }
};

// Holds the styles and does the reading of the body when Write is called. ReadOdf fills
// P.Spreadsheet, which picks the reader, and Flat, whose null ReadAt means that the content is in
// the zip.
class OdfBody final : public Body {
 public:
  OdfParts P;
  RandomAccess Flat{};
  // content.xml, or the flat file that holds the styles and the body alike.
  std::string ReadContent(Run& R, XmlHandler& Reader) {
    if (Flat.ReadAt == nullptr) return ReadPart(R.Zip, "content.xml", Reader);
    if (!xml::ReadXml(Flat, Reader)) return "the document could not be read to its end";
    // An empty string means that all went well. XML that was read through may still have met a
    // bound, so Exceeded is checked as well.
    return Reader.Exceeded.empty() ? std::string() : "the document goes past a bound: " + Reader.Exceeded;
  }
  ConvertStatus Write(Run& R) override {
    if (P.Spreadsheet) {
      SheetText Out(R.Out);
      SheetReader Reader(P, Out, R);
      const std::string Problem = ReadContent(R, Reader);
      // Reading may stop inside a sheet, on an error or when Enough says so, and its end tag is
      // then not seen.
      Out.EndSheet();
      if (!Problem.empty()) {
        R.Tell(Problem);
        R.Incomplete = true;
      }
      // With no visible sheet and no problem there was nothing to read. After a problem the answer
      // is Done, with Incomplete set, as the missing sheets may lie in the unread part.
      return Reader.AnyVisible || !Problem.empty() ? ConvertStatus::Done : ConvertStatus::NothingToRead;
    }
    DocumentText Out(R.Out);
    // Out lives through both passes, so the notes follow the whole body. A problem in the first
    // pass ends the loop, as the same content would be read again.
    for (const bool NotesPass : {false, true}) {
      if (R.Enough()) break;
      TextReader Reader(P, Out, R, NotesPass);
      const std::string Problem = ReadContent(R, Reader);
      Out.Finish();
      if (!Problem.empty()) {
        R.Tell(Problem);
        R.Incomplete = true;
        break;
      }
    }
    return ConvertStatus::Done;
  }
};

}  // namespace

Format FlatKind(const RandomAccess& Source) {
  RootReader Root;
  // The result is not looked at: if no root was reached, Kind is still None, and that is the
  // answer.
  xml::ReadXml(Source, Root);
  return Root.Kind;
}

ConvertStatus ReadOdf(Document& D, const ConvertOptions& Options) {
  auto Body = std::make_unique<OdfBody>();
  Body->P.Spreadsheet = D.Kind == Format::Ods || D.Kind == Format::FlatOds;
  if (D.Flat.ReadAt != nullptr) {
    // One file: its styles come before its body, where the readers take them.
    Body->Flat = D.Flat;
    D.Reader = std::move(Body);
    return ConvertStatus::Done;
  }
  if (!HasPart(D.Zip, "content.xml")) {
    TellProblem(Options, "content.xml is missing from the document");
    return ConvertStatus::BookUnreadable;
  }
  // A document may do without styles.xml, but one that has it and cannot be read is refused. It is
  // read before the content, whose automatic styles may name parents found here.
  if (HasPart(D.Zip, "styles.xml")) {
    StylesOnly Styles(Body->P);
    if (const std::string Problem = ReadPart(D.Zip, "styles.xml", Styles); !Problem.empty()) {
      TellProblem(Options, Problem);
      return ConvertStatus::BookUnreadable;
    }
  }
  // Only the pointer moves; P stays where it is. The content itself is not read until Write.
  D.Reader = std::move(Body);
  return ConvertStatus::Done;
}

}  // namespace htm2txt::office
