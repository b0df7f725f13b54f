#include "convert/reading/text_builder.h"

#include <array>

namespace htm2txt::reading {

namespace {

using html::Part;
using layout::BlockKind;
using layout::BlockParams;

// Blocks the writer keeps are named by their element, so that an end tag
// ends its own element (</ul> the ul, not an ol inside it).
constexpr uint8_t NameOf(uint8_t Id) { return static_cast<uint8_t>(Id + 1); }
static_assert(Tags.size() + 1 < layout::NameCount);

// The parameters of each element's block that its attributes do not change.
constexpr std::array<BlockParams, Tags.size()> MakeParams() {
  std::array<BlockParams, Tags.size()> All{};
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    const auto Id = static_cast<uint8_t>(i);
    All[i].Level = LevelOf(Id);
    All[i].Name = NameOf(Id);
    All[i].Header = Id == TagTh;
    All[i].HeadedFields = Id == TagTable;
    All[i].Tight = Id == TagTextarea;  // a form's field: its own lines, no empty line
  }
  return All;
}

constexpr std::array<BlockParams, Tags.size()> ParamsOf = MakeParams();

// A control's label in brackets, as text-mode browsers show a button
// ("[Send order]"); the writer's bracket marks, so an empty one has none.
constexpr layout::Span Bracketed = layout::Span::Subscript;

// A table's parts end a select left open in it, as in HTML.
constexpr bool IsTablePart(Role R) { return R == Table || R == Row || R == Cell || R == Caption || R == Section; }

layout::Span SpanOf(Role R) {
  return R == Sup ? layout::Span::Superscript : R == Sub ? layout::Span::Subscript : layout::Span::Quoted;
}

}  // namespace

TextBuilder::TextBuilder(layout::Writer& Out, TokenizerSwitches& Tokenizer, const ConvertOptions& Options, bool Page)
    : Out(Out), Tokenizer(Tokenizer), Links(Options.Links), Page(Page), Elements(Tokenizer) {
  Elements.TitleTag = TagTitle;
}

void TextBuilder::Characters(std::string_view Text) {
  if (Failed || Text.empty()) return;
  if (DropLf) {
    DropLf = false;
    if (Text.front() == '\n') Text.remove_prefix(1);
  }
  if (Elements.Hidden()) {
    if (Elements.Capturing) Out.FieldText(layout::Field::Title, Text);
    return;
  }
  if (InSelect) {
    if (OptionGoes == OptionText::Shown) Out.Text(Text);
    if (OptionGoes == OptionText::Held) FirstOption.Append(Text.data(), Text.size());
    if (FirstOption.Failed()) Failed = true;
    return;
  }
  Out.Text(Text);
}

// ---------------------------------------------------------------------------
// Tags as they come: name, attributes, end.

void TextBuilder::BeginTag(html::TagKind Kind) {
  DropLf = false;
  Tag.Begin(Kind);
  MetaContentHasText = false;
}

void TextBuilder::BeginComment() { DropLf = false; }
void TextBuilder::BeginDoctype() { DropLf = false; }

// The tag's name is complete: which element it is, and what it ends before
// its attributes are read (svg left behind, the previous link closed).
void TextBuilder::Classify() {
  if (!Tag.Classified) Classified(Tag.Classify());
}

void TextBuilder::Classified(const Slot& S) {
  if (S.Id == Unknown) return;
  if (Elements.InForeignContent()) {
    bool Leaves = Tag.Kind == html::TagKind::Start ? S.BreaksOut : (S.R >= Line && S.R <= Plaintext);
    if (Leaves) Elements.BreakOut();
  }
  if (S.R == Link && Tag.Kind == html::TagKind::Start && Shown()) Out.EndLink();
}

void TextBuilder::BeginAttribute() {
  if (Failed) return;
  if (Tag.InAttribute) FinishAttribute();
  Classify();
  Tag.BeginAttribute();
}

// The attribute's name is complete: where its value goes.
void TextBuilder::RouteAttribute() {
  Tag.Routed = true;
  Tag.Where = TagReader::RNone;
  std::string_view N = Tag.AttributeName();
  if (N.empty()) return;
  switch (Tag.R) {
    case Link:
      if (N == "href" && Shown()) {
        if (Links) Tag.Where = TagReader::RHref;
        Out.BeginLink();  // no word can come before the tag's end
      }
      break;
    case Img:
      if (N == "alt" && !Elements.Hidden()) {
        Tag.Where = TagReader::RAlt;
        Out.BeginImage();
        ImageOpen = true;
      }
      break;
    case Meta:
      if (N == "name") Tag.Where = TagReader::RMetaName;
      if (N == "content" && !Out.FrameDone()) {
        Tag.Where = TagReader::RMetaContent;
        MetaContent.Clear();
      }
      break;
    case List:
      if (Tag.Id == TagOl && N == "start") Tag.Where = TagReader::RStart;
      if (Tag.Id == TagOl && N == "reversed") Tag.Reversed = true;
      if (Tag.Id == TagOl && N == "type") Tag.Where = TagReader::RType;
      break;
    case Item:
      if (N == "value") Tag.Where = TagReader::RValue;
      break;
    case Control:
      if (N == "type") Tag.Where = TagReader::RInputType;
      if (N == "checked") Tag.Checked = true;
      if (N == "value" && !Tag.HasControlValue) {
        Tag.Where = TagReader::RControlValue;
        Tag.HasControlValue = true;
        ControlValue.Clear();
      }
      if (N == "alt" && !Tag.HasControlAlt) {
        Tag.Where = TagReader::RControlAlt;
        Tag.HasControlAlt = true;
        ControlAlt.Clear();
      }
      break;
    case Option:
      if (N == "selected") Tag.Selected = true;
      break;
    case Select:
      if (N == "multiple") Tag.Multiple = true;
      break;
    default:
      break;
  }
}

void TextBuilder::AttributeValue(std::string_view Text) {
  if (!Tag.Routed) RouteAttribute();
  switch (Tag.Where) {
    case TagReader::RHref:
      Out.LinkTarget(Text);
      break;
    case TagReader::RAlt:
      Out.Text(Text);
      break;
    case TagReader::RMetaContent:
      MetaContent.Append(Text.data(), Text.size());
      if (MetaContent.Failed()) Failed = true;
      if (!MetaContentHasText) MetaContentHasText = layout::HoldsWord(Text);
      break;
    case TagReader::RControlValue:
    case TagReader::RControlAlt: {
      HeldValue& Held = Tag.Where == TagReader::RControlValue ? ControlValue : ControlAlt;
      Held.Append(Text.data(), Text.size());
      if (Held.Failed()) Failed = true;
      break;
    }
    case TagReader::RNone:
      break;
    default:  // a short value
      Tag.SmallPiece(Text);
      break;
  }
}

// The attribute is complete (the next one begins, or the tag ends).
void TextBuilder::FinishAttribute() {
  Tag.InAttribute = false;
  if (!Tag.Routed) RouteAttribute();
  if (Tag.Where == TagReader::RAlt) {
    Out.EndImage();
    ImageOpen = false;
  } else {
    Tag.FinishSmall();
  }
}

void TextBuilder::Piece(Part Which, std::string_view Text) {
  if (Failed) return;
  switch (Which) {
    case Part::TagName:
      Tag.NamePiece(Text);
      break;
    case Part::AttributeName:
      Tag.AttributeNamePiece(Text);
      break;
    case Part::AttributeValue:
      AttributeValue(Text);
      break;
    default:
      break;
  }
}

void TextBuilder::EndTag(bool SelfClosing) {
  if (Failed || !Tag.InTag) return;
  if (Tag.InAttribute) FinishAttribute();
  if (Failed) return;
  Classify();
  Tag.InTag = false;
  if (Tag.Id == Unknown) return;
  if (Tag.Kind == html::TagKind::Start) {
    StartTag(SelfClosing);
  } else {
    EndTagOf();
  }
}

// BeginTag, the name's Piece and EndTag in one.
void TextBuilder::PlainTag(html::TagKind Kind, std::string_view Name) {
  DropLf = false;
  Tag.Begin(Kind);
  MetaContentHasText = false;
  if (Failed) return;
  Classified(Tag.ClassifyWhole(Name));
  Tag.InTag = false;
  if (Tag.Id == Unknown) return;
  if (Kind == html::TagKind::Start) {
    StartTag(false);
  } else {
    EndTagOf();
  }
}

// ---------------------------------------------------------------------------
// A start tag, complete with its attributes.

// Inside svg or math, or hidden content: only what changes how the page
// reads on.
void TextBuilder::StartUnshown(bool SelfClosing) {
  const Role R = Tag.R;
  const uint8_t Id = Tag.Id;
  const auto ForeignKind = R == Svg ? OpenElements::KSvg : OpenElements::KMath;
  if (Elements.InForeignContent()) {
    // Nested svg and math, and the points where HTML comes back (their
    // content is still svg's).
    if ((R == Svg || R == Math) && !SelfClosing) Elements.Push(Id, ForeignKind);
    if ((R == Integration || R == Title) && !SelfClosing && Elements.TopIsSvg()) Elements.Push(Id, OpenElements::KIntegration);
    return;
  }
  switch (R) {
    case Hidden:
    case Title:
    case Xmp:
    case Textarea:
    case Plaintext:
      Elements.Push(Id, R == Hidden || R == Title ? OpenElements::KHidden : OpenElements::KPre);
      Switch(Tags[Id].Reads);
      break;
    case Template:
      Elements.Push(Id, OpenElements::KHidden);
      break;
    case Svg:
    case Math:
      if (!SelfClosing) Elements.Push(Id, ForeignKind);
      break;
    default:
      break;
  }
}

void TextBuilder::StartTag(bool SelfClosing) {
  const Role R = Tag.R;
  const uint8_t Id = Tag.Id;
  if (Elements.InForeignContent()) return StartUnshown(SelfClosing);
  if (SelfClosing && ReadsAsText(Id)) return;  // empty, as its author meant (tags.h)
  if (Elements.Hidden()) return StartUnshown(SelfClosing);
  if (InSelect && !StartInSelect()) return;
  switch (R) {
    case Inline:
    case Integration:
    case Link:  // opened by its href
    case Img:   // its alt is its text
      break;
    case Line:
    case Paragraph:
      Out.Begin(BlockOf(Id), ParamsOf[Id]);
      break;
    case Hr:
      Out.Rule();
      break;
    case Control:
      StartControl();
      break;
    case Button:
      Out.Space();
      Out.BeginSpan(Bracketed);
      break;
    case Select:
      Out.Space();
      InSelect = true;
      SelectMultiple = Tag.Multiple;
      SelectShown = OptionSeen = false;
      OptionGoes = OptionText::Dropped;
      FirstOption.Clear();
      break;
    case Option:  // outside a select (a datalist's): words apart
      Out.Space();
      break;
    case Br:
      Out.LineBreak();
      break;
    case List:
      if (Id == TagOl) {
        Out.Begin(BlockKind::List, BlockParams{.Style = Tag.ListStyle,
                                               .Start = Tag.HasStart ? Tag.StartValue : 1,
                                               .Step = Tag.Reversed ? -1 : 1,
                                               .StartKnown = Tag.HasStart || !Tag.Reversed,
                                               .Name = NameOf(Id)});
      } else {
        Out.Begin(BlockKind::List, ParamsOf[Id]);
      }
      break;
    case Item:
      if (Tag.HasValue) {
        Out.Begin(BlockKind::Item, BlockParams{.HasValue = true, .Value = Tag.ItemValue, .Name = NameOf(Id)});
      } else {
        Out.Begin(BlockKind::Item, ParamsOf[Id]);
      }
      break;
    case Table:
      Out.Begin(BlockKind::Table, ParamsOf[Id]);
      break;
    case Row:
      Out.Begin(BlockKind::Row, ParamsOf[Id]);
      break;
    case Cell:
      Out.Begin(BlockKind::Cell, ParamsOf[Id]);
      break;
    case Caption:
      if (Out.InTable()) Out.Begin(BlockKind::Caption, ParamsOf[Id]);
      break;
    case Section:
      Out.Begin(BlockKind::RowGroup);
      break;
    case Pre:
      Out.Begin(BlockKind::Preformatted, ParamsOf[Id]);
      DropLf = true;
      break;
    case Xmp:
    case Plaintext:
      Out.Begin(BlockKind::Preformatted, ParamsOf[Id]);
      Switch(Tags[Id].Reads);
      break;
    case Textarea:
      Out.Begin(BlockKind::Preformatted, ParamsOf[Id]);
      Switch(Tags[Id].Reads);
      DropLf = true;
      break;
    case Hidden:
      Elements.Push(Id, OpenElements::KHidden);
      Switch(Tags[Id].Reads);
      break;
    case Template:
      Elements.Push(Id, OpenElements::KHidden);
      break;
    case Title:
      Elements.Capturing = Elements.Push(Id, OpenElements::KHidden) && !TitleSeen && !Out.FrameDone();
      TitleSeen = true;
      Switch(Tags[Id].Reads);
      break;
    case Svg:
    case Math:
      if (!SelfClosing) Elements.Push(Id, R == Svg ? OpenElements::KSvg : OpenElements::KMath);
      break;
    case Sup:
    case Sub:
    case Quote:
      Out.BeginSpan(SpanOf(R));
      break;
    case Meta:
      StartMeta();
      break;
  }
}

// An input as it shows: a button's label, a box's state, a field's value.
void TextBuilder::StartControl() {
  Out.Space();
  switch (Tag.InputKind) {
    case TagReader::ICheckbox:
      Out.Text(Tag.Checked ? "[x]" : "[ ]");
      break;
    case TagReader::IRadio:
      Out.Text(Tag.Checked ? "(x)" : "( )");
      break;
    case TagReader::ISubmit:
      Label(ControlValue, Tag.HasControlValue ? "" : "Submit");
      break;
    case TagReader::IReset:
      Label(ControlValue, Tag.HasControlValue ? "" : "Reset");
      break;
    case TagReader::IImage:
      if (Tag.HasControlAlt) Label(ControlAlt, "");
      else Label(ControlValue, Tag.HasControlValue ? "" : "Submit");
      break;
    case TagReader::IButton:
    case TagReader::IText:
      Label(ControlValue, "");
      break;
    case TagReader::IUnshown:
      break;
  }
  ControlValue.Clear();
  ControlAlt.Clear();
  Out.Space();
}

// Held (when it holds anything) or else Otherwise, in brackets.
void TextBuilder::Label(HeldValue& Held, std::string_view Otherwise) {
  Out.BeginSpan(Bracketed);
  if (!Held.empty()) {
    if (!Held.StreamOut([&](const char* Bytes, std::size_t Count) { Out.Text({Bytes, Count}); })) Failed = true;
  } else {
    Out.Text(Otherwise);
  }
  Out.EndSpan(Bracketed);
}

// A select shows one option, the one chosen (each one chosen, when it is
// multiple) or else its first, and nothing else it holds. Inside it, as in
// HTML, an option or optgroup ends the option before, a select ends it, an
// input, a textarea or a table's part ends it and is itself, script and
// the like are read as anywhere, and any other tag is ignored. Answers
// whether the start tag is then read as usual.
bool TextBuilder::StartInSelect() {
  const Role R = Tag.R;
  if (R == Option) {
    EndOption();
    if (Tag.Id == TagOption) BeginOption(Tag.Selected);
    return false;
  }
  if (R == Select || R == Control || R == Textarea || IsTablePart(R)) {
    EndSelect();
    return R != Select;
  }
  return R == Hidden || R == Template || R == Title;
}

// An end tag inside a select: answers whether it is then read as usual.
bool TextBuilder::EndInSelect() {
  const Role R = Tag.R;
  if (R == Option) EndOption();
  if (R == Select || IsTablePart(R)) EndSelect();
  return IsTablePart(R);
}

void TextBuilder::BeginOption(bool Selected) {
  if (Selected && (!SelectShown || SelectMultiple)) {
    Out.Space();
    Out.BeginSpan(Bracketed);
    OptionGoes = OptionText::Shown;
    SelectShown = true;
    FirstOption.Clear();
  } else {
    OptionGoes = !OptionSeen && !SelectShown ? OptionText::Held : OptionText::Dropped;
  }
  OptionSeen = true;
}

void TextBuilder::EndOption() {
  if (OptionGoes == OptionText::Shown) {
    Out.EndSpan(Bracketed);
    Out.Space();
  }
  OptionGoes = OptionText::Dropped;
}

void TextBuilder::EndSelect() {
  EndOption();
  InSelect = false;
  if (!SelectShown && !FirstOption.empty()) {
    Label(FirstOption, "");
    Out.Space();
  }
  FirstOption.Clear();
}

// A description or keywords: the first that holds text.
void TextBuilder::StartMeta() {
  bool& Has = Tag.MetaName == 1 ? DescriptionHasText : KeywordsHasText;
  if (!Out.FrameDone() && MetaContentHasText && Tag.MetaName != 0 && !Has) {
    const auto F = Tag.MetaName == 1 ? layout::Field::Description : layout::Field::Keywords;
    if (!MetaContent.StreamOut([&](const char* Bytes, std::size_t Count) { Out.FieldText(F, {Bytes, Count}); }))
      Failed = true;
    Has = true;
  }
  MetaContent.Clear();
}

void TextBuilder::EndUnshown() {
  const Role R = Tag.R;
  const uint8_t Id = Tag.Id;
  if (Elements.PastLimit()) {
    // Past the stack's limit: the innermost open elements are only counted.
    Elements.EndPastLimit(R == Pre || R == Xmp || R == Textarea, R == Hidden || R == Template || R == Title,
                          R == Svg, R == Math);
    return;
  }
  if (Elements.InForeignContent()) {
    if ((R == Svg || R == Math || R == Integration || R == Title) && Elements.Top(Id) > 0)
      Elements.PopTo(Elements.Top(Id));
    return;
  }
  if (Elements.Hidden()) {
    if (R == Hidden || R == Title || R == Template || R == Xmp || R == Textarea || R == Svg || R == Math ||
        R == Integration) {
      if (Elements.Top(Id) > 0) Elements.PopTo(Elements.Top(Id));
    }
    return;
  }
}

// An end tag: closes its element where it is in reach (the writer's to say
// for the blocks it keeps).
void TextBuilder::EndTagOf() {
  const Role R = Tag.R;
  const uint8_t Id = Tag.Id;
  if (Elements.PastLimit() || Elements.InForeignContent() || Elements.Hidden()) return EndUnshown();
  if (InSelect && !EndInSelect()) return;
  switch (R) {
    case Line:
    case Paragraph:
      Out.End(BlockOf(Id), NameOf(Id));
      break;
    case Button:
      Out.EndSpan(Bracketed);
      Out.Space();
      break;
    case Option:  // outside a select
      Out.Space();
      break;
    case Br:
      Out.LineBreak();  // </br> reads as <br>
      break;
    case List:
      Out.End(BlockKind::List, NameOf(Id));
      break;
    case Item:
      Out.End(BlockKind::Item, NameOf(Id));
      break;
    case Table:
      Out.End(BlockKind::Table, NameOf(Id));
      break;
    case Row:
      Out.End(BlockKind::Row, NameOf(Id));
      break;
    case Cell:
      Out.End(BlockKind::Cell, NameOf(Id));
      break;
    case Caption:
      Out.End(BlockKind::Caption, NameOf(Id));
      break;
    case Section:
      Out.End(BlockKind::RowGroup);
      break;
    case Pre:
    case Xmp:
    case Textarea:
      Out.End(BlockKind::Preformatted, NameOf(Id));
      break;
    case Link:
      Out.EndLink();
      break;
    case Sup:
    case Sub:
    case Quote:
      Out.EndSpan(SpanOf(R));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The end: a tag cut off by it is dropped; a page's text is finished.

void TextBuilder::EndOfFile() {
  if (Failed) return;
  if (Tag.InTag) {
    Tag.InTag = false;
    if (ImageOpen) Out.EndImage();
    ImageOpen = false;
  }
  if (InSelect) EndSelect();
  if (Page) Out.Finish();
}

}  // namespace htm2txt::reading
