// Reading text: the page read as a browser reads it, written as UTF-8 text
// with its structure (paragraphs, lists, tables, pre, a frame of the head's
// facts). The run is encoding (encoding.h) -> tokenizer (html/tokenizer.h)
// -> the text builder here, which reads HTML's rules into layout events ->
// the layout writer (layout/writer.h), which owns the text's own rules.
//
// The builder keeps no tree. Blocks go to the writer, which keeps those
// that hold others (lists, items, tables, rows, cells, pre) with the ends a
// browser implies: a new <li> ends the previous item of its list, a cell or
// row the previous one, an end tag closes what its element holds, and an end
// tag whose element is not open (or not in reach past a table or cell) is
// ignored. The builder keeps the elements that hide their content or change
// how it is tokenized (open_elements.h). Everything else is decided tag by
// tag.
//
// Where each rule is decided:
//
//   rule                                         where
//   what an element is to the text               tags.h (the table, Lookup); TagReader::Classify
//   white space: one space, none at line ends    writer.cpp: FlowText, Settle
//   CJK: a line break between them no space      writer.cpp: BreakBetweenWide, WideAt
//   pre, listing, xmp, textarea, plaintext       writer.cpp: PreText (a line of blanks is empty);
//                                                StartTag here (tokenizer states, DropLf)
//   not shown: script, style, template, svg...   StartUnshown, EndUnshown, Characters (OpenElements)
//   svg and math: their rules, leaving them      OpenElements::InForeignContent, BreakOut; Classify
//   blocks: a new line or an empty line; br      writer.cpp: Break (asked), Settle (written)
//   headings "#", blockquote "> ", hr a line     writer.cpp: Flow::Begin, Settle, LineStart
//   lists: markers, numbers, indentation         StartTag (ol's attributes); writer.cpp: StartItem, LineStart
//   dl: dd under its dt                          writer.cpp: Flow::Begin (Term, Definition), LineStart
//   tables: one line a row, " | ", empty cells   writer.cpp: StartTable, StartRow, StartCell (Separators)
//   sup "^", sub "[...]", q                      StartTag, EndTagOf; writer.cpp: OpenMark, CloseMark
//   images: "Image: " line, "[alt]", link text   RouteAttribute, FinishAttribute; writer.cpp: BeginImage
//   the frame: title, description, keywords      StartTag (Title), StartMeta; writer.cpp: WriteFrame
//   --links: "[N]" and the "Links:" list         RouteAttribute; writer.cpp: CloseLink, Finish
//   forms: "[label]", "[x]", a select's choice  StartControl, StartInSelect, BeginOption, EndSelect
//   a self-closed raw text element is empty      StartTag (tags.h: ReadsAsText)
//   implied ends, an end tag's reach             writer.cpp: Flow::End, BoundaryBelow
//   past StackLimit: counts only                 writer.cpp: Push; OpenElements::Push
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/html/tokenizer.h"
#include "convert/layout/writer.h"
#include "convert/reading/open_elements.h"
#include "convert/reading/tag_reader.h"
#include "convert/source/held_value.h"

namespace htm2txt {

// ConvertStream for Options.Kind == TextKind::Reading, with the same
// contract (statuses, nothing thrown, a failed write drops the rest).
ConvertStatus ConvertReading(int64_t Size, PageReader Reader, TextWriter Writer,
                             const ConvertOptions& Options) noexcept;

}  // namespace htm2txt

namespace htm2txt::reading {

class TextBuilder final : public html::TokenSink {
 public:
  // Page: the page's end finishes the writer's text. A book's chapter
  // (Page false) leaves that to the chapter's end.
  TextBuilder(layout::Writer& Out, TokenizerSwitches& Tokenizer, const ConvertOptions& Options, bool Page = true);

  void Characters(std::string_view Text) override;
  void BeginTag(html::TagKind Kind) override;
  void BeginAttribute() override;
  void Piece(html::Part Which, std::string_view Text) override;
  void EndTag(bool SelfClosing) override;
  void PlainTag(html::TagKind Kind, std::string_view Name) override;
  void BeginComment() override;
  void EndComment() override {}
  void BeginDoctype() override;
  void EndDoctype(bool) override {}
  void EndOfFile() override;

  // A value could not be held (or read back from its temporary file): the
  // text ends where it stood, every later call is ignored, and the run
  // reports TempFileFailed.
  bool Stopped() const { return Failed || Out.Stopped(); }

 private:
  void Classify();
  void Classified(const Slot& S);
  void RouteAttribute();
  void AttributeValue(std::string_view Text);
  void FinishAttribute();
  void StartTag(bool SelfClosing);
  void EndTagOf();
  void StartUnshown(bool SelfClosing);
  void StartMeta();
  void EndUnshown();
  void StartControl();
  void Label(HeldValue& Held, std::string_view Otherwise);
  bool StartInSelect();
  bool EndInSelect();
  void BeginOption(bool Selected);
  void EndOption();
  void EndSelect();
  void Switch(html::State S) { Tokenizer.SwitchTo(S); }
  bool Shown() const { return !Elements.Hidden() && !Elements.Foreign(); }

  layout::Writer& Out;
  TokenizerSwitches& Tokenizer;
  bool Links;
  bool Page;
  bool Failed = false;
  bool DropLf = false;     // a line feed right after <pre>, <listing>, <textarea>
  bool ImageOpen = false;  // an alt being read

  OpenElements Elements;
  TagReader Tag;

  // The head's facts, until the frame is written.
  HeldValue MetaContent;
  bool MetaContentHasText = false;
  bool TitleSeen = false, DescriptionHasText = false, KeywordsHasText = false;

  // Forms. An input's value and alt, held until its tag's end says its
  // type; a select's first option, shown at its end when none was chosen
  // (a select of 10^6 options holds one).
  HeldValue ControlValue, ControlAlt, FirstOption;
  bool InSelect = false, SelectMultiple = false, SelectShown = false, OptionSeen = false;
  enum class OptionText : uint8_t { Dropped, Held, Shown } OptionGoes = OptionText::Dropped;
};

}  // namespace htm2txt::reading
