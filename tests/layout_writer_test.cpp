// The layout writer: layout events in, reading text out. Each rule as a case
// of events and the exact text they give, then what must not depend on how
// the text is cut into pieces, and the bounds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "convert/layout/writer.h"
#include "convert/source/held_value.h"

namespace {

using namespace htm2txt::layout;
using htm2txt::Output;
using htm2txt::TextWriter;

using Events = std::function<void(Writer&)>;

// Context is the std::string that Write hands over beside this function in the TextWriter. It has
// to outlive every write, the last ones at the Flush included. The constant true tells the writer
// that the sink took the bytes.
bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

// Gives one case a fresh Output and Writer and returns the finished text. Finish is called here,
// so a case may leave blocks, links or tables open, and many do. Line ends are a bare \n unless
// the caller passes other options.
std::string Write(const Events& Run, WriterOptions Options = {.LfLineEnds = true}) {
  std::string Text;
  auto Out = std::make_unique<Output>();
  Out->Writer = TextWriter{&Text, Append};
  {
    Writer W(*Out, Options);
    Run(W);
    W.Finish();
    // No case may make the writer give up early: a text that happened to match would still fail
    // here.
    EXPECT_FALSE(W.Stopped());
  }
  // Text is complete only after this flush, so it comes after Finish and before the return.
  htm2txt::Flush(*Out);
  return Text;
}

// Shorthands for the cases.
void P(Writer& W, std::string_view Text) {
  // A blank or empty Text is a case of its own here: the paragraph is still begun and ended, and
  // the cases expect it to leave no line.
  W.Begin(BlockKind::Paragraph);
  W.Text(Text);
  W.End(BlockKind::Paragraph);
}

// Expects a list to be open. Params can set the item's own number (HasValue with Value) or its own
// Marker.
void Item(Writer& W, std::string_view Text, const BlockParams& Params = {}) {
  W.Begin(BlockKind::Item, Params);
  W.Text(Text);
  W.End(BlockKind::Item);
}

// Begins no row. A cell that comes straight in a table or a row group has to make its row itself,
// and several cases rely on that.
void Cell(Writer& W, std::string_view Text) {
  W.Begin(BlockKind::Cell);
  W.Text(Text);
  W.End(BlockKind::Cell);
}

// The alternative text goes in as ordinary Text between the two calls, so white space in it
// collapses as elsewhere: "the  alt" reads "the alt".
void Image(Writer& W, std::string_view Alt) {
  W.BeginImage();
  W.Text(Alt);
  W.EndImage();
}

// Run sends the events and Text is the whole output expected for them, byte for byte, with its
// last line end. Name becomes part of the test's name.
struct Case {
  const char* Name;
  Events Run;
  std::string Text;
};

// GoogleTest finds this overload by the argument's type and prints the name of a failing case.
// Without it, it would dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* Out) { *Out << c.Name; }

// U+2022 in UTF-8 and a space. It has to stand before Cases, whose expected texts are built from
// it: both are set up at run time, in the order they are defined.
const std::string Bullet = "\xE2\x80\xA2 ";

// Each name has to be unique and of letters and digits, as GoogleTest builds the test names from
// them. String literals are split after some hex escapes because a letter such as b or c that
// follows would be read as one more hex digit.
const Case Cases[] = {
    {"Nothing", [](Writer&) {}, ""},
    {"OnlyEmptyBlocks", [](Writer& W) { P(W, ""); W.Begin(BlockKind::Division); W.LineBreak(); }, ""},
    {"TextEndsWithLineEnd", [](Writer& W) { W.Text("x"); }, "x\n"},
    // white space
    {"SpacesCollapse", [](Writer& W) { W.Text("  a \t\n b\f\r\n "); W.Text(" c  "); }, "a b c\n"},
    {"PiecesJoinWords", [](Writer& W) { W.Text("un"); W.Text("bro"); W.Text("ken "); W.Text("x"); }, "unbroken x\n"},
    {"NoBreakSpacesKeptBetweenWordsOnly",
     [](Writer& W) { W.Text("\xC2\xA0" "a\xC2\xA0\xC2\xA0" "b\xC2\xAD" "c \xC2\xA0 d\xC2\xA0"); W.LineBreak(); W.Text("\xC2\xA0" "e"); },
     "a  bc  d\ne\n"},
    {"LineBreakBetweenWideCharactersIsNoSpace",
     [](Writer& W) {
       // A line break between two wide characters joins them, since such text is written without
       // spaces between words: the third character follows the second directly.
       W.Text("\xE6\x97\xA5\xE6\x9C\xAC\n\xE8\xAA\x9E");  // 日本⏎語
       // Spaces around the line break change nothing: this run, between a wide character and
       // U+20000, leaves no space either.
       W.Text(" \n ");
       // One wide side is not enough: the break after "a" gives a space. Korean does put spaces
       // between words, so a break between two Hangul syllables gives one too.
       W.Text("\xF0\xA0\x80\x80 a\n\xE5\xAD\x97 \xED\x95\x9C\n\xEA\xB5\xAD");  // U+20000, a, 字, 한⏎국
     },
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xF0\xA0\x80\x80 a \xE5\xAD\x97 \xED\x95\x9C \xEA\xB5\xAD\n"},
    {"ControlsDropped", [](Writer& W) { W.Text("a\x01" "b\x7F" "c"); }, "abc\n"},
    {"SpaceIsOneSpace", [](Writer& W) { W.Text("a"); W.Space(); W.Space(); W.Text(" b"); W.Space(); }, "a b\n"},
    // blocks
    {"ParagraphsApartByOneEmptyLine",
     [](Writer& W) { W.Text("a"); P(W, "b"); P(W, " "); W.Begin(BlockKind::Heading, {.Level = 2}); W.Text("c"); },
     "a\n\nb\n\n## c\n"},
    {"LinesOfDivisionsTermsDefinitions",
     [](Writer& W) {
       // Two distances in one case: the term, its definition, x and y each only begin a new line,
       // while the end of the whole definition list asks for an empty line before x.
       W.Begin(BlockKind::Definitions);
       W.Begin(BlockKind::Term);
       W.Text("t");
       W.End(BlockKind::Term);
       W.Begin(BlockKind::Definition);
       W.Text("d");
       W.End(BlockKind::Definition);
       W.End(BlockKind::Definitions);
       W.Begin(BlockKind::Division);
       W.Text("x");
       W.End(BlockKind::Division);
       W.Text("y");
     },
     "t\n  d\n\nx\ny\n"},
    {"LineBreaksOneThenOneEmptyLine",
     [](Writer& W) { W.Text("a"); W.LineBreak(); W.Text("b"); W.LineBreak(); W.LineBreak(); W.LineBreak(); W.Text("c"); },
     "a\nb\n\nc\n"},
    {"RuleALineBetweenTextOnly",
     [](Writer& W) { W.Rule(); W.Text("a"); W.Rule(); W.Rule(); W.Begin(BlockKind::Paragraph); W.Text("b"); W.Rule(); },
     "a\n\n----------\n\nb\n"},
    {"QuotationsMarkedEachLine",
     [](Writer& W) {
       // The mark is repeated on each line that has text, also after a LineBreak, and once per
       // open quotation: "> > inner" for two. The empty lines between the paragraphs carry no
       // mark.
       W.Text("a");
       W.Begin(BlockKind::Quotation);
       P(W, "q");
       W.Text("r");
       W.LineBreak();
       W.Text("s");
       W.Begin(BlockKind::Quotation);
       W.Text("inner");
       W.End(BlockKind::Quotation);
       W.End(BlockKind::Quotation);
       W.End(BlockKind::Quotation);  // stray
       W.Text("b");
     },
     "a\n\n> q\n\n> r\n> s\n\n> > inner\n\nb\n"},
    {"HeadingsMarkedByLevel",
     [](Writer& W) {
       // Level 3 gives three marks, and 9 is held to six.
       for (int Level : {1, 3, 9}) {
         W.Begin(BlockKind::Heading, {.Level = Level});
         W.Text("h");
         W.End(BlockKind::Heading);
       }
       W.Begin(BlockKind::Heading, {.Level = 2});
       W.End(BlockKind::Heading);  // empty: its mark is not the next text's
       W.Text("after");
     },
     "# h\n\n### h\n\n###### h\n\nafter\n"},
    // lists
    {"EmptyItemEndsLikeAnyOther",
     [](Writer& W) {
       W.Begin(BlockKind::List, {.Style = Marks::Decimal});
       Item(W, "a");
       // An item of white space alone writes no marker, so there is no "2." line, and the
       // paragraph after the list is one empty line away as usual.
       Item(W, " ");
       W.End(BlockKind::List);
       P(W, "after");
     },
     "1. a\n\nafter\n"},
    {"BlocksInAnItemUnderItsText",
     [](Writer& W) {
       // Starting at 9 makes the marker grow within the list. "9. " puts the item's further blocks
       // three spaces in, "10. " puts them four in, and the code's own two spaces are added to
       // that.
       W.Begin(BlockKind::List, {.Style = Marks::Decimal, .Start = 9});
       W.Begin(BlockKind::Item);
       P(W, "First.");
       P(W, "Second.");
       // The item before is still open: this Begin ends it, and so "Second." belongs to item 9.
       W.Begin(BlockKind::Item);
       W.Text("code:");
       W.Begin(BlockKind::Preformatted);
       W.Text("int x;\n  y = 1;\n");
       W.End(BlockKind::Preformatted);
       W.Begin(BlockKind::List);
       Item(W, "inner");
       W.End(BlockKind::List);
       W.Text("tail");
     },
     "9. First.\n\n   Second.\n\n10. code:\n\n    int x;\n      y = 1;\n\n    " + Bullet + "inner\n    tail\n"},
    {"DefinitionsUnderTheirTerms",
     [](Writer& W) {
       // Checks which list a definition belongs to after a nested one has ended: "nested" is at
       // two spaces and "deeper" at four, then "d2" is back at two.
       W.Begin(BlockKind::Definitions);
       W.Begin(BlockKind::Term);
       W.Text("t");
       W.Begin(BlockKind::Definition);  // ends the term
       W.Text("d");
       W.Begin(BlockKind::Definitions);
       W.Begin(BlockKind::Term);
       W.Text("nested");
       W.Begin(BlockKind::Definition);
       W.Text("deeper");
       // The definition holding "deeper" is still open and ends with its list, while the outer
       // definition stays open until the next Begin.
       W.End(BlockKind::Definitions);
       W.Begin(BlockKind::Definition);  // the outer list's again
       W.Text("d2");
       W.End(BlockKind::Definitions);
       W.Text("x");
     },
     "t\n  d\n\n  nested\n    deeper\n\n  d2\n\nx\n"},
    {"Bullets", [](Writer& W) { W.Text("a"); W.Begin(BlockKind::List); Item(W, "x"); Item(W, "y"); W.End(BlockKind::List); W.Text("b"); },
     "a\n\n" + Bullet + "x\n" + Bullet + "y\n\nb\n"},
    {"NumbersFromStartAndValue",
     [](Writer& W) {
       W.Begin(BlockKind::List, {.Style = Marks::Decimal, .Start = 9});
       Item(W, "a");
       // A value sets the count for the items after it as well: 9, then 20, then 21 and not 10.
       Item(W, "b", {.HasValue = true, .Value = 20});
       Item(W, "c");
       W.End(BlockKind::List);
     },
     "9. a\n20. b\n21. c\n"},
    {"LettersRomanAndCountingDown",
     [](Writer& W) {
       // Letters go on past the alphabet: 26 is z and 27 is aa.
       W.Begin(BlockKind::List, {.Style = Marks::LowerAlpha, .Start = 26});
       Item(W, "z");
       Item(W, "aa");
       W.End(BlockKind::List);
       // Step -1 counts down, so the numbers are 4 and 3, written IV and III.
       W.Begin(BlockKind::List, {.Style = Marks::UpperRoman, .Start = 4, .Step = -1});
       Item(W, "four");
       Item(W, "three");
       W.End(BlockKind::List);
       // Roman numerals in plain letters end at 3999, so 4000 is written in digits.
       W.Begin(BlockKind::List, {.Style = Marks::LowerRoman, .Start = 4000});
       Item(W, "digits");
       W.End(BlockKind::List);
     },
     "z. z\naa. aa\n\nIV. four\nIII. three\n\n4000. digits\n"},
    {"CountDownFromAnUnknownStart",
     [](Writer& W) {
       // With the start unknown the first item has no number to show and gets a bullet. The value
       // 5 makes the count known, and Step -1 gives 4 for the item after it.
       W.Begin(BlockKind::List, {.Style = Marks::Decimal, .Step = -1, .StartKnown = false});
       Item(W, "a");
       Item(W, "b", {.HasValue = true, .Value = 5});
       Item(W, "c");
       W.End(BlockKind::List);
     },
     Bullet + "a\n5. b\n4. c\n"},
    {"ValueOfABulletItemIgnored",
     [](Writer& W) { W.Begin(BlockKind::List); Item(W, "a", {.HasValue = true, .Value = 5}); },
     Bullet + "a\n"},
    {"OwnMarkersAndNone",
     [](Writer& W) {
       W.Begin(BlockKind::List, {.Style = Marks::Decimal});
       // An item's own marker is written as given and takes no number from the count: the next
       // item is 1, not 2.
       Item(W, "a", {.Marker = "iv)"});
       Item(W, "b");
       W.End(BlockKind::List);
       W.Begin(BlockKind::List, {.Style = Marks::None});
       Item(W, "c");
     },
     "iv) a\n1. b\n\nc\n"},
    {"NestedListsIndentTwoSpacesALevel",
     [](Writer& W) {
       W.Begin(BlockKind::List);
       W.Begin(BlockKind::Item);
       W.Text("a");
       W.Begin(BlockKind::List, {.Style = Marks::Decimal});
       Item(W, "b");
       // This item has no text before its inner list. Its marker stands alone on the line, without
       // a trailing space, and the inner bullet is five spaces in: two for the outer item and
       // three for "2. ".
       W.Begin(BlockKind::Item);
       W.Begin(BlockKind::List);
       Item(W, "c");
       W.End(BlockKind::List);
       // Two ends in a row close the innermost list and then the numbered one. The item "d" is
       // therefore the outer list's again and has no indent.
       W.End(BlockKind::List);
       Item(W, "d");
       W.End(BlockKind::List);
       W.Text("e");
     },
     Bullet + "a\n  1. b\n  2.\n     " + Bullet + "c\n" + Bullet + "d\n\ne\n"},  // under the text of the item they are in
    {"ANewItemEndsTheOpenOne",
     [](Writer& W) {
       W.Begin(BlockKind::List, {.Style = Marks::Decimal});
       W.Begin(BlockKind::Item);
       W.Text("a");
       // No End comes for the item with "a". Had the new one been nested in it, it would be
       // indented; it gets the next number at the same depth instead.
       W.Begin(BlockKind::Item);
       W.Text("b");
       W.End(BlockKind::List);
       W.Text("c");
     },
     "1. a\n2. b\n\nc\n"},
    {"EndNamesWhichListItEnds",
     [](Writer& W) {
       // Names let an End reach past the innermost list. An End without a name, as in the other
       // cases, closes the innermost one.
       W.Begin(BlockKind::List, {.Name = 1});
       W.Begin(BlockKind::Item);
       W.Begin(BlockKind::List, {.Style = Marks::Decimal, .Name = 2});
       Item(W, "a");
       W.End(BlockKind::List, 1);  // ends both
       W.End(BlockKind::List, 2);  // no longer open
       W.Text("b");
     },
     "\xE2\x80\xA2\n  1. a\n\nb\n"},  // an item that begins with a list: its marker alone
    {"EndOutOfReachIgnored",
     [](Writer& W) {
       W.Begin(BlockKind::List);
       W.Begin(BlockKind::Item);
       W.Begin(BlockKind::Table);
       W.Begin(BlockKind::Cell);
       W.Text("a");
       // The list and the item lie outside the table that is open, and an End does not reach out
       // through a table. Both are ignored, so " b" still joins "a" in the same cell.
       W.End(BlockKind::List);
       W.End(BlockKind::Item);
       W.Text(" b");
       W.End(BlockKind::Table);
       // The same End works now, as the table no longer stands between it and the item.
       W.End(BlockKind::Item);
       W.Text("c");
     },
     Bullet + "a b\n\nc\n"},
    // tables
    {"RowsOneLineCellsApart",
     [](Writer& W) {
       W.Text("a");
       W.Begin(BlockKind::Table);
       W.Begin(BlockKind::Row);
       Cell(W, "1");
       W.Begin(BlockKind::Cell, {.Header = true});
       // Inside a cell a paragraph's distance and a line break each shrink to a space: the
       // paragraph "2" and then "3" read "2 3", which keeps the row on one line.
       P(W, "2");
       W.LineBreak();
       W.Text("3");
       // Ends the header cell and the first row, both still open.
       W.Begin(BlockKind::Row);
       Cell(W, "4");
       W.End(BlockKind::Table);
       W.Text("b");
     },
     "a\n\n1 | 2 3\n4\n\nb\n"},
    {"CellStraightInATableBeginsARow",
     [](Writer& W) {
       W.Begin(BlockKind::Table);
       W.Begin(BlockKind::RowGroup);
       Cell(W, "a");
       Cell(W, "b");
       // The end of the group ends the row that the two cells made, so "c" starts a row of its own
       // instead of becoming a third column.
       W.End(BlockKind::RowGroup);
       Cell(W, "c");
       W.Begin(BlockKind::Caption);
       W.Text("cap");
       W.End(BlockKind::Caption);
     },
     "a | b\nc\ncap\n"},
    {"TableInACellReadsAsBlocks",
     [](Writer& W) {
       W.Begin(BlockKind::Table);
       Cell(W, "a");
       W.Begin(BlockKind::Cell);
       // A table inside a cell cannot be put on the outer row's line. The outer cells are then
       // written as blocks with empty lines between them and no " | ", while the inner rows keep
       // theirs.
       W.Begin(BlockKind::Table);
       W.Begin(BlockKind::Row);
       Cell(W, "b");
       Cell(W, "c");
       W.Begin(BlockKind::Row);
       Cell(W, "d");
       W.End(BlockKind::Table);
       W.Text("e");
       W.End(BlockKind::Table);
       W.Text("f");
     },
     "a\n\nb | c\nd\n\ne\n\nf\n"},
    {"TableStraightInATableEndsIt",
     [](Writer& W) {
       W.Begin(BlockKind::Table);
       Cell(W, "a");
       // Ends a row that no Begin named: the cell before had made it.
       W.End(BlockKind::Row);
       // This table begins with no cell open around it, so it replaces the open table and is not
       // nested in it.
       W.Begin(BlockKind::Table);
       Cell(W, "b");
       W.End(BlockKind::Table);
       // The first table is gone by now, so this End has nothing to close. The cell after it
       // stands in no table and is plain text.
       W.End(BlockKind::Table);
       Cell(W, "no table");
     },
     "a\n\nb\n\nno table\n"},
    {"EmptyCellsKeepTheirColumns",
     [](Writer& W) {
       W.Begin(BlockKind::Table);
       // Each string is a row and each letter a cell, with '-' for a blank one. "A-e" gives "A | |
       // e" and "--e" gives "| | e", so the columns stay countable; "a--" gives just "a", and
       // "---" gives no line.
       for (const char* Row : {"NPE", "A-e", "--e", "a--", "---"}) {
         W.Begin(BlockKind::Row);
         for (const char* c = Row; *c != 0; ++c) Cell(W, *c == '-' ? " " : std::string_view(c, 1));
       }
       W.Begin(BlockKind::Row);
       Cell(W, "last");
     },
     "N | P | E\nA | | e\n| | e\na\nlast\n"},
    {"EmptyCellsEndingATableLeaveNothing",
     [](Writer& W) {
       // The table is ended by its End in the first round and by the paragraph that begins in the
       // second. Either way the empty last cell leaves neither a separator nor a line.
       for (bool Closed : {true, false}) {
         W.Begin(BlockKind::Table);
         Cell(W, "a");
         Cell(W, "");
         if (Closed) W.End(BlockKind::Table);
         W.Begin(BlockKind::Paragraph);
         W.Text("after");
       }
     },
     "a\n\nafter\n\na\n\nafter\n"},
    {"RowAndCellWithoutATableIgnored",
     [](Writer& W) { W.Begin(BlockKind::Row); W.Text("a"); W.Begin(BlockKind::Cell); W.Text("b"); W.End(BlockKind::Cell); W.Text("c"); },
     "abc\n"},
    // preformatted
    {"PreformattedKeepsSpacesAndLines",
     [](Writer& W) {
       W.Text("a");
       W.Begin(BlockKind::Preformatted);
       // The three line ends give one empty line, not two. The tab stays, U+00A0 and the lone \r
       // each become a space, and the control character and the soft hyphen go. The last \n adds
       // no empty line.
       W.Text("  x  y\n\n\n z\t\xC2\xA0" "\r\x01" "\xC2\xAD" "w\n");
       W.End(BlockKind::Preformatted);
       W.Text("b");
     },
     "a\n\n  x  y\n\n z\t  w\n\nb\n"},
    {"TightPreformattedOnItsOwnLines",
     [](Writer& W) { W.Text("a"); W.Begin(BlockKind::Preformatted, {.Tight = true}); W.Text("x "); W.End(BlockKind::Preformatted); W.Text("b"); },
     "a\nx \nb\n"},
    {"LineOfBlanksInPreformattedIsEmpty",
     [](Writer& W) {
       P(W, "a");
       W.Begin(BlockKind::Preformatted);
       // Spaces alone leave no line even in preformatted text, so "a" and "b" are as far apart as
       // if the block were not there.
       W.Text("   ");
       W.End(BlockKind::Preformatted);
       P(W, "b");
       W.Begin(BlockKind::Preformatted);
       // The line of blanks counts as empty and falls together with the empty line after it: one
       // empty line in the output, and then "  y" with its indent.
       W.Text("x\n \t \n\n  y");
     },
     "a\n\nb\n\nx\n\n  y\n"},
    {"PreformattedInACellKeepsItsLines",
     [](Writer& W) {
       W.Begin(BlockKind::Table);
       W.Begin(BlockKind::Cell);
       // Preformatted text is not flattened to fit a row: the line end and the double space stay,
       // unlike the paragraph and line break in RowsOneLineCellsApart.
       W.Begin(BlockKind::Preformatted);
       W.Text("a  b\nc");
     },
     "a  b\nc\n"},
    {"HeldRowInANoteAndItsFrame",
     [](Writer& W) {
       // The note's row "n | m" must not mix with the outer row it stands in. It comes after the
       // body behind its marker, while "a" and "b" get lines of their own and the break and the
       // rule are written as such.
       W.FieldText(Field::Title, "T");
       W.Begin(BlockKind::Table);
       Cell(W, "a");
       W.Begin(BlockKind::Cell);
       W.Begin(BlockKind::Note, {.Marker = "1"});
       W.Begin(BlockKind::Table);
       Cell(W, "n");
       Cell(W, "m");
       W.End(BlockKind::Table);
       W.End(BlockKind::Note);
       W.Text("b");
       W.LineBreak();
       W.Text("c");
       W.Rule();
       W.Text("d");
     },
     "Title: T\n\nContent:\na\nb\nc\n\n----------\n\nd\n\n1 n | m\n"},
    // images
    {"ImageInItsLine",
     [](Writer& W) { W.Text("Click the "); Image(W, " Save "); W.Text("button."); },
     "Click the [Save] button.\n"},
    {"ImageStartingALineOnALineOfItsOwn",
     [](Writer& W) { P(W, "a"); Image(W, "the  alt"); W.Text("b"); },
     "a\n\nImage: the alt\nb\n"},
    {"ImageInALinkIsItsText",
     [](Writer& W) {
       // Inside a link the alternative text has neither brackets nor "Image: ". No white space is
       // sent between the two links, yet the words come out apart.
       for (const char* Alt : {"Prev", "Up"}) {
         W.BeginLink();
         Image(W, Alt);
         W.EndLink();
       }
     },
     "Prev Up\n"},
    {"ImageWithoutTextLeavesNoTrace",
     [](Writer& W) { W.Text("a "); Image(W, " "); W.Text("b"); W.BeginImage(); W.EndImage(); W.Text("c"); P(W, ""); Image(W, ""); W.Text("d"); },
     "a bc\n\nd\n"},
    {"ImageInPreformattedBreaksNoLine",
     [](Writer& W) { W.Begin(BlockKind::Preformatted); W.Text("x\n"); Image(W, "a  b"); W.Text(" y"); },
     "x\n[a b] y\n"},
    {"ImageInACell",
     [](Writer& W) { W.Begin(BlockKind::Table); Cell(W, "a"); W.Begin(BlockKind::Cell); Image(W, "i"); W.Text("b"); },
     "a | [i]b\n"},
    {"ImageAsAnItemsText", [](Writer& W) { W.Begin(BlockKind::List); W.Begin(BlockKind::Item); Image(W, "i"); },
     Bullet + "Image: i\n"},
    // spans and note references
    {"SpansMarked",
     [](Writer& W) {
       // Superscript has a mark in front only, as in "2^32"; subscript has brackets on both sides,
       // as in "H[2]O".
       W.Text("2");
       W.BeginSpan(Span::Superscript);
       W.Text("32");
       W.EndSpan(Span::Superscript);
       W.Text(" H");
       W.BeginSpan(Span::Subscript);
       W.Text("2");
       W.EndSpan(Span::Subscript);
       W.Text("O ");
       W.BeginSpan(Span::Quoted);
       W.Text("a ");
       // The quotation marks go by depth: double outside, single inside, each closed by its own
       // kind.
       W.BeginSpan(Span::Quoted);
       W.Text("b");
       W.EndSpan(Span::Quoted);
       W.EndSpan(Span::Quoted);
     },
     "2^32 H[2]O \xE2\x80\x9C" "a \xE2\x80\x98" "b\xE2\x80\x99\xE2\x80\x9D\n"},
    {"EmptySpansAndStrayEndsUnmarked",
     [](Writer& W) {
       W.Text("a");
       W.BeginSpan(Span::Subscript);
       // A subscript of white space alone gets no brackets, but its space still parts "a" from
       // "b".
       W.Text(" ");
       W.EndSpan(Span::Subscript);
       // No quotation is open, so no closing mark is written.
       W.EndSpan(Span::Quoted);
       W.Text("b");
     },
     "a b\n"},
    {"NoteReferenceAfterItsWord", [](Writer& W) { W.Text("word"); W.NoteReference("12"); W.Text(", more"); },
     "word^12, more\n"},
    // the frame
    {"FrameFieldsInTheirOrder",
     [](Writer& W) {
       // The fields come in a fixed order whatever the order of the calls: Keywords is sent first
       // and written last. Pieces of one field are joined and then their white space collapsed,
       // which makes "My Page" of the title's two. A field of blanks gets no line.
       W.FieldText(Field::Keywords, "k1, ");
       W.FieldText(Field::Keywords, "k2");
       W.FieldText(Field::Title, "  My \n ");
       W.FieldText(Field::Title, " Page ");
       W.FieldText(Field::Description, "   ");
       W.FieldText(Field::Author, "A. Writer");
       P(W, "Hello");
     },
     "Title: My Page\nAuthor: A. Writer\nKeywords: k1, k2\n\nContent:\nHello\n"},
    {"FrameSaysEachThingOnce",
     [](Writer& W) {
       // Values are compared after their white space has collapsed, so the description and the
       // keywords count as repeats of the title and are left out. The author is written though it
       // is the same.
       W.FieldText(Field::Title, "The  Page");
       W.FieldText(Field::Description, " The Page ");
       W.FieldText(Field::Keywords, "The Page");
       W.FieldText(Field::Author, "The Page");
     },
     "Title: The Page\nAuthor: The Page\n\nContent:\n"},
    {"KeywordsThatRepeatTheDescription",
     [](Writer& W) { W.FieldText(Field::Title, "T"); W.FieldText(Field::Description, "d"); W.FieldText(Field::Keywords, "d"); },
     "Title: T\nDescription: d\n\nContent:\n"},
    {"FrameWaitsForTheFirstWord",
     [](Writer& W) {
       // Neither an opened list nor white space ends the wait for fields. The first word does: the
       // frame is written ahead of the bullet, and the date that comes later has no place any
       // more.
       W.Begin(BlockKind::List);
       W.Text(" ");
       W.FieldText(Field::Title, "T");
       Item(W, "a");
       W.FieldText(Field::Date, "late");
     },
     "Title: T\n\nContent:\n" + Bullet + "a\n"},
    {"FrameOfATextWithoutWords", [](Writer& W) { W.FieldText(Field::Title, "T"); }, "Title: T\n\nContent:\n"},
    {"EndFrameWritesItAtOnce",
     [](Writer& W) {
       W.FieldText(Field::Title, "T");
       W.EndFrame();
       W.FieldText(Field::Description, "dropped");
       W.Text("x");
     },
     "Title: T\n\nContent:\nx\n"},
    // notes and chapters
    {"NotesAfterTheBodyEachWithItsMarker",
     [](Writer& W) {
       W.Text("a");
       W.NoteReference("1");
       W.Begin(BlockKind::Note, {.Marker = "1"});
       P(W, "First note.");
       W.End(BlockKind::Note);
       // The body goes on as if the note were not there: " b" joins the line of "a^1".
       W.Text(" b");
       W.Begin(BlockKind::Note, {.Marker = " 2 "});
       // The note's text already begins with its marker, compared without the blanks around " 2 ",
       // so the marker is not written twice.
       W.Text(" 2. Begins with its marker.");
       W.End(BlockKind::Note);
       W.Begin(BlockKind::Note);
       W.Text("No marker.");
       W.End(BlockKind::Note);
     },
     "a^1 b\n\n1 First note.\n\n2. Begins with its marker.\nNo marker.\n"},
    {"ChaptersApartTheirNotesAfterEach",
     [](Writer& W) {
       W.FieldText(Field::Title, "Book");
       W.EndFrame();
       W.Begin(BlockKind::Chapter);
       W.Text("one");
       W.Begin(BlockKind::Note, {.Marker = "1"});
       W.Text("n1");
       W.End(BlockKind::Note);
       W.End(BlockKind::Chapter);
       // A chapter without content adds no empty lines between its neighbours.
       W.Begin(BlockKind::Chapter);
       W.End(BlockKind::Chapter);
       W.Begin(BlockKind::Chapter);
       W.Begin(BlockKind::List);
       W.Begin(BlockKind::Item);
       W.Text("two");
       W.Begin(BlockKind::Chapter);  // ends the one open, and its list
       W.Text("three");
     },
     "Title: Book\n\nContent:\none\n\n1 n1\n\n" + Bullet + "two\n\nthree\n"},
    {"NotesOfAChapterWithoutText",
     [](Writer& W) {
       W.Begin(BlockKind::Chapter);
       // A note is written even though its chapter has no text, and the next chapter still stands
       // one empty line apart from it.
       W.Begin(BlockKind::Note, {.Marker = "*"});
       W.Text("n");
       W.End(BlockKind::Note);
       W.End(BlockKind::Chapter);
       W.Begin(BlockKind::Chapter);
       W.Text("x");
     },
     "* n\n\nx\n"},
};

class WriterCases : public ::testing::TestWithParam<Case> {};

TEST_P(WriterCases, GiveTheirText) { EXPECT_EQ(Write(GetParam().Run), GetParam().Text); }

// The last argument names each test after its case instead of by its index.
INSTANTIATE_TEST_SUITE_P(Layout, WriterCases, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

// The empty options give \r\n. It has to hold for the frame, for the lines between blocks and for
// a \n inside preformatted text.
TEST(LayoutWriter, CrLfLineEnds) {
  EXPECT_EQ(Write([](Writer& W) {
              W.FieldText(Field::Title, "T");
              P(W, "a");
              W.Begin(BlockKind::Preformatted);
              W.Text("b\nc");
            },
            {}),
            "Title: T\r\n\r\nContent:\r\na\r\n\r\nb\r\nc\r\n");
}

TEST(LayoutWriter, LinksNumberedAndListed) {
  const WriterOptions Links{.LfLineEnds = true, .Links = true};
  auto Link = [](Writer& W, std::string_view Target, std::string_view Text) {
    W.BeginLink();
    W.LinkTarget(Target);
    W.Text(Text);
    W.EndLink();
  };
  EXPECT_EQ(Write(
                [&](Writer& W) {
                  // Targets are cleaned too: the white space around them goes, the run "\n "
                  // inside becomes one space, and the control character is dropped.
                  Link(W, " \t http://a/b c\n d \x01", "first");
                  Link(W, "x", " ");  // no text: no number
                  // An empty target still takes a number, as the link has text. Its line in the
                  // list is "2." with nothing after it.
                  Link(W, "", "empty");
                  // Left open on purpose: the end of the text has to give it its number and its
                  // line in the list.
                  W.BeginLink();
                  W.LinkTarget("http://open/");
                  W.Text(" last");
                },
                Links),
            "first[1] empty[2] last[3]\n\nLinks:\n1. http://a/b c d\n2.\n3. http://open/\n");
  // Without the option a link is its text.
  EXPECT_EQ(Write([&](Writer& W) { Link(W, "x", "text"); }), "text\n");
  // Each chapter's links after it, counted from 1.
  EXPECT_EQ(Write(
                [&](Writer& W) {
                  W.Begin(BlockKind::Chapter);
                  Link(W, "a", "one");
                  W.End(BlockKind::Chapter);
                  W.Begin(BlockKind::Chapter);
                  Link(W, "b", "two");
                },
                Links),
            "one[1]\n\nLinks:\n1. a\n\ntwo[1]\n\nLinks:\n1. b\n");
}

// Text cut into pieces anywhere (between the two bytes of U+00A0 too)
// reads the same.
TEST(LayoutWriter, PiecesOfAnySizeReadTheSame) {
  // U+00A0, the soft hyphen and U+00A9 share the first byte C2, so a piece ending there does not
  // yet tell which it is. The text also ends in a lone C2, which has no second byte to wait for.
  const std::string Text = "  a\xC2\xA0" "b \xC2\xAD\t c\xC3\xA9\xC2\xA9  " + std::string(40, 'x') + " \n y\xC2";
  for (bool Pre : {false, true}) {
    auto Run = [&](std::size_t Piece) {
      return Write([&](Writer& W) {
        if (Pre) W.Begin(BlockKind::Preformatted);
        for (std::size_t i = 0; i < Text.size(); i += Piece) W.Text(std::string_view(Text).substr(i, Piece));
      });
    };
    // The uncut text gives the expected result, so this test speaks only about the cuts; the cases
    // above say what the text should be.
    const std::string Whole = Run(Text.size());
    for (std::size_t Piece = 1; Piece < Text.size(); ++Piece) EXPECT_EQ(Run(Piece), Whole) << Piece << (Pre ? " pre" : "");
  }
}

TEST(LayoutWriter, DeepListsStayAtSixteenSpacesPastTheStack) {
  const int Depth = 3000;
  std::string Expected;
  // Two spaces a level up to level 8: level 3 has 6, level 8 has 16, and level 2999 has 16 too.
  for (int Level = 0; Level < Depth; ++Level) Expected += std::string(2 * std::min(Level, 8), ' ') + Bullet + "x\n";
  EXPECT_EQ(Write([&](Writer& W) {
              for (int i = 0; i < Depth; ++i) {
                W.Begin(BlockKind::List);
                W.Begin(BlockKind::Item);
                W.Text("x");
              }
              // Each End has to find its list, however deep. One lost on the way would leave
              // "after" indented under an item.
              for (int i = 0; i < Depth; ++i) W.End(BlockKind::List);
              W.Text("after");
            }),
            Expected + "\nafter\n");
}

TEST(LayoutWriter, LongValuesStream) {
  // A title and a link's target far past what is held in memory.
  const std::string Long(htm2txt::HeldInMemory + 100, 'a');
  const std::string Text = Write(
      [&](Writer& W) {
        // Both values are 100 bytes longer than HeldInMemory and have to come out whole, the title
        // ahead of the body and the target after it.
        W.FieldText(Field::Title, Long);
        W.BeginLink();
        W.LinkTarget(Long);
        W.Text("x");
        W.EndLink();
      },
      {.LfLineEnds = true, .Links = true});
  EXPECT_EQ(Text, "Title: " + Long + "\n\nContent:\nx[1]\n\nLinks:\n1. " + Long + "\n");
}

}  // namespace
