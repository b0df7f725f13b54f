// Reading text: page bytes in, reading text out. The rules as a table of
// cases, the same pages read in reads of every size, the statuses of a run,
// and the shapes of page that must stay flat.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/htm2txt.h"
#include "tests/valid_utf8.h"
#include "tests/memory_page.h"

namespace {

using htm2txt::ConvertOptions;
using htm2txt::ConvertStatus;
using htm2txt::TextKind;

// Line ends are LF so that the expected texts can be written with a plain \n. Designated
// initializers have to follow the order in which the members are declared, here and below.
constexpr ConvertOptions Reading{.Kind = TextKind::Reading, .LfLineEnds = true};
constexpr ConvertOptions ReadingLinks{.Kind = TextKind::Reading, .Links = true, .LfLineEnds = true};

// Pieces gives the sizes of the reads the page is handed over in, and left empty it asks for no
// special sizes. The status check is not fatal: on a failure the text is still returned, so the
// caller's comparison shows how far the conversion came.
std::string Read(const std::string& Page, const ConvertOptions& Options = Reading,
                 std::vector<std::size_t> Pieces = {}) {
  std::string Text;
  EXPECT_EQ(testpage::Convert(Page, Text, std::move(Pieces), Options), ConvertStatus::Done);
  return Text;
}

// One row of the tables below. Name becomes part of the test's name, so it must be unique in its
// table and made of letters, digits and underscores. Page is a std::string because it may hold NUL
// bytes: NulAndControlsDropped passes a length of 8, seven characters written out and the
// literal's closing NUL.
struct Case {
  const char* Name;
  std::string Page;
  std::string Text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* Out) { *Out << c.Name; }

// U+2022 in UTF-8 and a space, 4 bytes together. The tables build their strings from it, so it
// must be defined above them: objects in one source file are initialized in the order of their
// definitions.
const std::string Bullet = "\xE2\x80\xA2 ";

// Each rule with LF line ends (CR LF has cases of its own below).
const Case Cases[] = {
    {"EmptyPage", "", ""},
    {"OnlyMarkup", "<html><head></head><body></body></html>", ""},
    {"TextEndsWithLineEnd", "x", "x\n"},
    // the frame
    {"Frame",
     "<html><head><title>My  Page</title><meta name=description content=\"A test\">"
     "<meta name=keywords content='k1, k2'></head><body><p>Hello</p>",
     "Title: My Page\nDescription: A test\nKeywords: k1, k2\n\nContent:\nHello\n"},
    {"FrameInItsOrderWhateverThePage",
     "<meta content=\"k\" name=\"KeyWords\"><meta name=DESCRIPTION content=d><title>t</title>x",
     "Title: t\nDescription: d\nKeywords: k\n\nContent:\nx\n"},
    {"NoFactsNoFrame", "<head><meta name=author content=a></head><p>x", "x\n"},
    {"FrameOfAPageWithoutText", "<title>T</title>", "Title: T\n\nContent:\n"},
    {"EmptyTitleIsNone", "<title> \n </title><meta name=description content=d>x",
     "Description: d\n\nContent:\nx\n"},
    {"EmptyContentIsNone", "<meta name=description content=\" \">x", "x\n"},
    {"FirstTitleCounts", "<title>one</title><title>two</title>x", "Title: one\n\nContent:\nx\n"},
    {"TitleReferencesAndSpaces", "<title>\n  Fish &amp; Chips&nbsp;<b>2</b>  </title>x",
     "Title: Fish & Chips <b>2</b>\n\nContent:\nx\n"},
    {"SvgTitleIsNoTitle", "<svg><title>icon</title></svg><title>Page</title>x", "Title: Page\n\nContent:\nx\n"},
    {"HeadFactsAfterTextAreDropped", "x<title>late</title><meta name=keywords content=k>y", "xy\n"},
    {"FirstDescriptionCounts", "<meta name=description content=a><meta name=description content=b>x",
     "Description: a\n\nContent:\nx\n"},
    {"FrameBeforeAPageStartingWithAList", "<title>T</title><ul><li>a</ul>",
     "Title: T\n\nContent:\n" + Bullet + "a\n"},
    {"FrameBeforeAnImage", "<title>T</title><img alt=pic>", "Title: T\n\nContent:\nImage: pic\n"},
    // white space
    {"SpacesCollapse", "<p>  a \t\n b\f\r\n  c  </p>", "a b c\n"},
    {"InlineTagsJoinWords", "un<b>bro</b><i>ken</i> <span>x</span><a>y</a><code>z</code>", "unbroken xyz\n"},
    {"SupAndSubMarked", "<p>2<sup>32</sup> bytes, H<sub>2</sub>O, x<sup>n</sup>, see<sup><a href=\"#f1\">[1]</a></sup> here.</p>",
     "2^32 bytes, H[2]O, x^n, see^[1] here.\n"},
    {"EmptySupAndSubUnmarked", "a<sup></sup>b<sub> </sub>c", "ab c\n"},
    {"QuotationMarks", "<p>He said <q>hello <q>hi</q></q> there<q></q>.</p>",
     "He said \xE2\x80\x9Chello \xE2\x80\x98hi\xE2\x80\x99\xE2\x80\x9D there.\n"},
    {"StrayEndsOfMarksIgnored", "a</q>b</sub>c</sup>d", "abcd\n"},
    {"SpaceAcrossInlineTags", "a <b> b </b> c", "a b c\n"},
    {"NoBreakSpacesKeptBetweenWords", "a&nbsp;&nbsp;b&shy;c &nbsp; d", "a  bc  d\n"},
    {"NoBreakSpacesNotAtLineEnds", "<p>&nbsp;&nbsp;x&nbsp;<br>&nbsp;y</p><p>&nbsp;</p><table><td>&nbsp;<td>z</table>",
     "x\ny\n\nz\n"},  // the first cell holds only a space: an empty cell
    {"NulAndControlsDropped", std::string("a\0b\x01" "c\x7F" "d", 8), "abcd\n"},
    {"NoLineOfSpacesOnly", "<p> </p><p>&nbsp;</p>x", "x\n"},
    {"CommentsAndDoctypeLeaveNoText", "<!DOCTYPE html><!-- a -->a<!-- -->b<![CDATA[c]]>", "ab\n"},
    {"CharacterReferences", "&lt;&amp;&#8217;&rsquo;&#39;&hellip;&deg;&notit;&#x1F600;",
     "<&\xE2\x80\x99\xE2\x80\x99'\xE2\x80\xA6\xC2\xB0\xC2\xACit;\xF0\x9F\x98\x80\n"},
    // what is not shown
    {"ScriptStyleTemplateHidden",
     "a<script>if (a < b && c > d) x</script>b<style>p{}</style>c<template><p>t</p></template>d", "abcd\n"},
    {"ScriptHoldsMarkupAsText", "<script>document.write('<p>x</p>')</script>y", "y\n"},
    {"NoscriptShown", "<noscript>enable <b>it</b></noscript>", "enable it\n"},
    {"SvgHidden", "a <svg><text>in svg</text><style>s</style></svg> b", "a b\n"},
    {"SvgLeftOpenEndsAtABlock", "<div>a<svg><path/><p>back</div>", "a\n\nback\n"},
    {"MathShown", "<math><mi>x</mi><mo>=</mo><mn>2</mn></math>", "x=2\n"},
    {"HtmlInsideSvgHidden",
     "<svg><foreignObject><div>d</div><script>if (a<b) x='</svg>'</script></foreignObject><desc><p>p</desc></svg>after",
     "after\n"},
    {"MathTitleIsMath", "<math><title><mi>x</mi></title></math><p>y", "x\n\ny\n"},
    {"RawTextElementsHidden", "<iframe><b>i</b></iframe><noembed>n</noembed><noframes>f</noframes>x", "x\n"},
    // pre, listing, textarea, plaintext, xmp
    {"PreKeepsLinesAndSpaces", "<pre>\n  if (a)\n\tb();\n</pre>", "  if (a)\n\tb();\n"},
    {"PreOnlyFirstLineEndDropped", "<p>x</p><pre>\n\ncode</pre>", "x\n\ncode\n"},
    {"PreControlsFromReferences", "<pre>a&#13;b&#1;c&#12;d\n&#13;</pre><textarea>&#13;x</textarea>", "a bc d\n \n\n x\n"},
        {"PreSpacesAsWritten", "<pre>a \t \n  \n\fb&nbsp;c&shy;d</pre>", "a \t \n\n b cd\n"},
    {"PreParagraphApart", "a<pre>b</pre>c", "a\n\nb\n\nc\n"},
    {"PreInlineTags", "<pre>x<b>y</b> <i>z</i></pre>", "xy z\n"},
    {"PreLineEndAfterTagKept", "<pre><b></b>\nx</pre>", "x\n"},
    {"ListingLikePre", "<listing>\n a  b</listing>", " a  b\n"},
    {"TextareaHoldsText", "<textarea>\n<b>t</b>\n x</textarea>", "<b>t</b>\n x\n"},
    {"XmpHoldsMarkup", "<xmp>\n<p>x</p></xmp>", "<p>x</p>\n"},
    {"PlaintextToTheEnd", "a<plaintext></plaintext><b>", "a\n\n</plaintext><b>\n"},
    // blocks
    {"BlocksStartLines", "a<div>b</div>c<section>d<article>e</article></section>f", "a\nb\nc\nd\ne\nf\n"},
    {"ParagraphsApart", "<p>a</p><p>b</p><h1>c</h1>d<blockquote>e</blockquote><hr>f",
     "a\n\nb\n\n# c\n\nd\n\n> e\n\n----------\n\nf\n"},
    {"NeverTwoEmptyLines", "<p>a</p><p></p><hr><br><br><p>b", "a\n\n----------\n\nb\n"},
    {"BrEndsALine", "a<br>b<br><br>c<br><br><br>d", "a\nb\n\nc\n\nd\n"},
    {"BrEndsEvenAnEmptyLine", "<div>a</div><br>b<p>c<br></p><p>d", "a\n\nb\n\nc\n\nd\n"},
    {"EndPWithoutStartIsAParagraph", "a</p>b", "a\n\nb\n"},
    {"EndBrIsBr", "a</br>b", "a\nb\n"},
    {"UnknownAndCustomTagsInline", "a<my-tag>b</my-tag><foo>c", "abc\n"},
    // forms: labels, states, values and a select's choice in brackets
    {"ButtonLabels",
     "<form><input type=submit value=\"Send order\"><button>Log <b>in</b></button><input type=reset><input type=submit>"
     "<input type=image src=go.png alt=Go><input type=button value=Help><input type=button><button> </button></form>",
     "[Send order] [Log in] [Reset] [Submit] [Go] [Help]\n"},
    {"ValueBeforeTypeAndEmptyValue", "<p><input value=Go type=SUBMIT><input type=submit value=\"\">x</p>", "[Go] x\n"},
    {"BoxesCheckedOrNot",
     "<p><input type=checkbox checked> Remember me <input type=checkbox>Stay <input type=radio checked>A<input type=radio>B</p>",
     "[x] Remember me [ ] Stay (x) A ( ) B\n"},
    {"TextFieldsTheirValue",
     "<p>Name: <input name=n value=\"Ann &amp; Bob\"> <input type=password value=secret><input type=hidden value=h>"
     "<input type=text><input type=email value=a@b>.</p>",
     "Name: [Ann & Bob] [a@b] .\n"},
    {"SelectShowsItsChoice", "<select><option>One<option selected>Two<option>Three</select>", "[Two]\n"},
    {"SelectWithoutChoiceShowsItsFirst", "<select><option>One</option><option>Two</option></select>", "[One]\n"},
    {"MultipleSelectShowsEachChoice", "<select multiple><option selected>a<option>b<option selected>c</select>", "[a] [c]\n"},
    {"SelectHoldsOnlyOptions", "<p>Size: <select>junk<optgroup label=g><option>S<option><b>M</b></optgroup><p>no</select> now</p>",
     "Size: [S] now\n"},
    {"SelectEndedByWhatEndsIt", "<select><option>a<select>b<p><select><option>c<input value=d>e",
     "[a] b\n\n[c] [d] e\n"},
    {"SelectEndedByATableCell", "<table><tr><td><select><option>a<td>b</table>", "[a] | b\n"},
    {"OptionOutsideASelect", "<datalist><option>a<option>b</datalist>", "a b\n"},
    // an XHTML page's self-closed raw text element is empty; a closed one hides as ever
    {"SelfClosedRawTextIsEmpty",
     "<p>a<iframe src=\"x\"/>b<script src=\"s.js\" />c<style/>d<noembed/>e<noframes/>f<xmp/>g</p><title/><p>h<textarea/>i</p>",
     "abcdefg\n\nhi\n"},
    {"RawTextClosedAsEver", "<p>a<iframe>hidden</iframe>b<script>x</script>c</p>", "abc\n"},
    // lists
    {"Bullets", "<ul><li>a<li>b</ul><menu><li>c</menu>", Bullet + "a\n" + Bullet + "b\n\n" + Bullet + "c\n"},
    {"Numbers", "<ol><li>a<li>b</ol>", "1. a\n2. b\n"},
    {"StartAndValue", "<ol start=\"7\"><li>a<li value=20>b<li>c</ol>", "7. a\n20. b\n21. c\n"},
    {"StartParsedAsInteger", "<ol start=\" 3rd\"><li>a</ol><ol start=x><li>b</ol><ol start=-2><li>c</ol>",
     "3. a\n\n1. b\n\n-2. c\n"},
    {"ReversedWithStart", "<ol reversed start=3><li>a<li>b<li>c</ol>", "3. a\n2. b\n1. c\n"},
    {"ReversedWithoutStartCountsFromAValue", "<ol reversed><li>a<li value=5>b<li>c</ol>",
     Bullet + "a\n5. b\n4. c\n"},
    {"ListApartFromText", "a<ul><li>b</ul>c", "a\n\n" + Bullet + "b\n\nc\n"},
    {"NestedListsIndent", "<ul><li>a<ul><li>b<ol><li>c</ol></ul><li>d</ul>",
     Bullet + "a\n  " + Bullet + "b\n    1. c\n" + Bullet + "d\n"},
    {"ItemEndsThePrevious", "<ul><li>a<li>b<ul><li>c</ul>d<li>e</ul>",
     Bullet + "a\n" + Bullet + "b\n  " + Bullet + "c\n  d\n" + Bullet + "e\n"},
    {"ItemContinuationKeepsIndent", "<ul><li>a<ul><li>b<br>c<p>d</p></ul></ul>",
     Bullet + "a\n  " + Bullet + "b\n    c\n\n    d\n"},
    {"ItemStartingWithAListHasItsMarkerAlone", "<ol><li>one<li><ol><li>inner a<li>inner b</ol><li>three</ol>",
     "1. one\n2.\n   1. inner a\n   2. inner b\n3. three\n"},
    {"ListType", "<ol type=\"a\"><li>alpha<li>beta</ol><ol type=\"I\" start=\"3\"><li>three<li>four</ol><ol type=i><li>x</ol>",
     "a. alpha\nb. beta\n\nIII. three\nIV. four\n\ni. x\n"},
    {"ListTypeBeyondItsLetters", "<ol type=A start=26><li>z<li>aa</ol><ol type=i start=0><li>zero</ol>",
     "Z. z\nAA. aa\n\n0. zero\n"},
    {"EmptyItemsLeaveNothing", "<ul><li><li>a<li></ul>", Bullet + "a\n"},
    {"ItemOutsideAList", "<li>a", Bullet + "a\n"},
    {"StrayListEndIgnored", "<ul><li>a</ol>b</ul>c", Bullet + "ab\n\nc\n"},
    {"DefinitionList", "<dl><dt>term<dd>meaning</dl>x", "term\n  meaning\n\nx\n"},
    // tables
    {"TableRows", "<table><tr><th>h1<th>h2<tr><td>a<td>b</table>", "h1 | h2\na | b\n"},
    {"TableApartFromText", "a<table><tr><td>b</table>c", "a\n\nb\n\nc\n"},
    // an empty cell keeps its field under a heading, and only spaces a layout elsewhere
    {"EmptyCellsKeepTheirPlaceUnderHeadings",
     "<table><tr><th>h1<th>h2<th>h3<th>h4<th>h5<tr><td><td>a<td><td>b<td></table>", "h1 | h2 | h3 | h4 | h5\n| a | | b\n"},
    {"EmptyCellsWithoutHeadingsOnlySpace", "<table><tr><td><td>a<td><td>b<td></table>", "a | b\n"},
    {"EmptyCellsUnderNoHeadingOnlySpace",
     "<table><tr><td></td><th>Entry</th><td>&nbsp;</td><th>Section</th><tr><th>A</th><tr><td></td><td>ABI:</td>"
     "<td>&nbsp;</td><td>Intro</td><tr><td></td><td></td><td></td><td>Other</td></table>",
     "Entry | Section\nA\nABI: | Intro\n| Other\n"},
    {"RowHeadersAreNoHeadings", "<table><tr><th>Name<td>Ann<td><td>x<tr><th>Mail<td><td><td>y</table>",
     "Name | Ann | x\nMail | y\n"},
    // a row is one line while its cells hold inline content, blocks once one holds a block
    {"OneParagraphOrBreakInACellStaysInTheRow", "<table><tr><td><p>a</p><td>b<br>c<td><div>d</div></table>",
     "a | b c | d\n"},
    {"BlocksInACellReadAsBlocks", "<table><tr><td><p>a</p><div>b</div>c<br>d<td>e</table>", "a\n\nb\nc\nd\ne\n"},
    {"PreInALayoutCellKeepsItsLines", "<table><tr><td>&nbsp;</td><td><pre>a  b\nc  d\n</pre></table>", "a  b\nc  d\n"},
    {"BreakRunAndHeadingInCells",
     "<table><tr><td>Chapters:<br>1: Intro<br>2: Example</td><td><h2>19: License</h2><p>Gri is distributed</table>",
     "Chapters:\n1: Intro\n2: Example\n\n## 19: License\n\nGri is distributed\n"},
    {"ListInACell", "<table><tr><td><ul><li>a<li>b</ul><td>c</table>", Bullet + "a\n" + Bullet + "b\n\nc\n"},
    {"TableInACellReadsAsBlocks",
     "<table><tr><td>a<td><table><tr><td>b<td>c<tr><td>d</table>e<td>f<tr><td>g</table>", "a\n\nb | c\nd\n\ne\nf\ng\n"},
    {"EachRowDecidesForItself",
     "<table><tr><td>a<td><td>b<tr><td><pre>x</pre><td><td>y<tr><td><td>c<td>d</table>", "a | b\n\nx\n\ny\nc | d\n"},
    {"BlocksInALayoutCellInAQuotation", "<blockquote><table><tr><td>a<td><p>b<p>c</table></blockquote>",
     "> a\n> b\n\n> c\n"},
    {"CellsWithoutRow", "<table><td>a<td>b</table>", "a | b\n"},
    {"Caption", "<table><caption>Cap</caption><tr><td>a</table>", "Cap\na\n"},
    {"TableSections", "<table><thead><tr><td>h<tbody><tr><td>b<tfoot><tr><td>f</table>", "h\nb\nf\n"},
    {"CellOutsideATableIgnored", "a<td>b</td>c", "abc\n"},
    {"CellEndClosesWhatItHolds", "<table><tr><td><ul><li>a</td><td>b</table>after",
     Bullet + "a\nb\n\nafter\n"},
    // images
    {"ImageInALine", "a<img alt=\"A  picture\">b", "a[A picture]b\n"},
    {"EmptyAltIsNothing", "a<img alt=\"\" src=x>b<img src=y>c<img alt=\" \">d", "abcd\n"},
    {"ImageTagAlias", "<image alt=i>", "Image: i\n"},
    {"ImageInACell", "<table><tr><td>a<img alt=i>b<td>c</table>", "a[i]b | c\n"},
    {"ImageInAList", "<ul><li>a<ul><li><img alt=i></ul></ul>", Bullet + "a\n  " + Bullet + "Image: i\n"},
    {"ImageAltReferences", "<img alt=\"&lt;R&amp;D&gt;\">", "Image: <R&D>\n"},
    {"ImageInSvgHidden", "<svg><image alt=no></image></svg>x", "x\n"},
    // headings stand alone
    {"Headings", "<h2>Two</h2>text<h3>Three</h3>", "## Two\n\ntext\n\n### Three\n"},
    // the page's structure kept
    {"InlineImageStaysInItsSentence", "<p>Click the <img src=s.png alt=\"Save\"> button to save.</p>",
     "Click the [Save] button to save.\n"},
    {"ImageAloneInItsBlock", "<p>Text.</p><p><img alt=\"A chart\"></p><p>More.</p>", "Text.\n\nImage: A chart\n\nMore.\n"},
    {"CalloutImageInPreBreaksNoLine", "<pre>int x; <img alt=\"(1)\">\n<img alt=\"(2)\"> y;</pre>", "int x; [(1)]\n[(2)] y;\n"},
    {"NavigationIconsAreTheirLinksText", "<a href=p><img alt=Prev></a> | <a href=u><img alt=Up></a>", "Prev | Up\n"},
    {"EmptyCellKeepsTheColumns", "<table><tr><th>Name<th>Phone<th>Email<tr><td>Ann<td><td>ann@x</table>",
     "Name | Phone | Email\nAnn | | ann@x\n"},
    {"EmptyLastItemSwallowsNothing", "<ol><li>a</li><li></li></ol><p>after</p>", "1. a\n\nafter\n"},
    {"MenuEndingInAFormSwallowsNothing", "<ul><li>a<li><form><input type=text></form></ul><h2>Next</h2>",
     Bullet + "a\n\n## Next\n"},
    {"DefinitionsUnderTheirTerms", "<dl><dt>Parameters<dd>x - the value<dt>Returns<dd>nothing</dl>",
     "Parameters\n  x - the value\nReturns\n  nothing\n"},
    {"ItemParagraphsAndPreUnderItsText", "<ul><li><p>First para.</p><p>Second para.</p><li>Code:<pre>int x;\n  y = 1;</pre></ul>",
     Bullet + "First para.\n\n  Second para.\n\n" + Bullet + "Code:\n\n  int x;\n    y = 1;\n"},
    {"QuotationMarked", "<p>He wrote:</p><blockquote><p>One.</p><blockquote>Two.</blockquote></blockquote>after",
     "He wrote:\n\n> One.\n\n> > Two.\n\nafter\n"},
    {"RuleBetweenNavigationAndText", "<a href=p>Prev</a> | <a href=n>Next</a><hr><h1>Title</h1><hr>",
     "Prev | Next\n\n----------\n\n# Title\n"},
    {"LineOfBlanksInPreIsEmpty", "<p>a</p><pre>   </pre><p>b</p>", "a\n\nb\n"},
    {"JapaneseLineBreakIsNoSpace", "<p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\n\xE6\x96\x87\xE7\xAB\xA0</p><p>\xED\x95\x9C\n\xEA\xB5\xAD</p>",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\n\n\xED\x95\x9C \xEA\xB5\xAD\n"},
    {"FrameSaysEachThingOnce", "<title>X  Y</title><meta name=description content=\"X Y\"><meta name=keywords content=\" X Y \">x",
     "Title: X Y\n\nContent:\nx\n"},
};

// Empty, as the rows need no set-up. It exists to give this table a suite of its own, apart from
// the link table, which is read with other options.
class ReadingCases : public testing::TestWithParam<Case> {};

// Runs once for each row, so a row that fails does not keep the others from being checked.
TEST_P(ReadingCases, GiveExactText) {
  const Case& c = GetParam();
  std::string Text = Read(c.Page);
  // Compares the whole text with its final line end, so a missing or doubled empty line at the end
  // fails as well.
  EXPECT_EQ(Text, c.Text);
  // When the comparison above holds, this checks the expected text too: a mistyped escape in the
  // table cannot pass by matching equally broken output.
  EXPECT_TRUE(testutf8::IsValidUtf8(Text));
}

// The lambda names each test after its row, as in Pages/ReadingCases.GiveExactText/EmptyPage, so a
// single row can be picked with a test filter. Without it the tests would be numbered, and a new
// row in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Pages, ReadingCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

// --links: "[N]" after each link's text, the list at the end.
const Case LinkCases[] = {
    {"Links", "<p>See <a href=\"a.htm\">this</a> and <a href=b.htm>that</a>.</p>",
     "See this[1] and that[2].\n\nLinks:\n1. a.htm\n2. b.htm\n"},
    {"NoLinksNoList", "<a name=x>anchor</a> <a>plain</a>", "anchor plain\n"},
    {"LinkWithoutTextUnnumbered", "<a href=x><img alt=\"\"></a><a href=y></a>z<a href=w>w</a>", "zw[1]\n\nLinks:\n1. w\n"},
    {"HrefAsWritten", "<a href=\" http://x.org/a?b=1&amp;c=2\n#f \">l</a>", "l[1]\n\nLinks:\n1. http://x.org/a?b=1&c=2#f\n"},
    {"HrefWithInnerSpaceKept", "<a href='a b'>l</a>", "l[1]\n\nLinks:\n1. a b\n"},
    {"EmptyHref", "<a href=\"\">self</a>", "self[1]\n\nLinks:\n1.\n"},
    {"ImageLink", "<a href=home><img alt=Logo></a>", "Logo[1]\n\nLinks:\n1. home\n"},
    {"LinkSpanningBlocks", "<a href=x><p>one</p><p>two</p></a>", "one\n\ntwo[1]\n\nLinks:\n1. x\n"},
    {"ANewLinkEndsTheOpenOne", "<a href=1>a<a href=2>b</a>", "a[1]b[2]\n\nLinks:\n1. 1\n2. 2\n"},
    {"SpaceBeforeNumberMovesAfterIt", "<a href=x>a </a>b", "a[1] b\n\nLinks:\n1. x\n"},
    {"CellEndsALink", "<table><tr><td><a href=x>a<td>b</table>", "a[1] | b\n\nLinks:\n1. x\n"},
    {"HiddenLinkNotListed", "<template><a href=t>t</a></template><svg><a href=s>s</a></svg>x", "x\n"},
    {"LinkLeftOpenAtTheEnd", "<a href=x>a", "a[1]\n\nLinks:\n1. x\n"},
};

class LinkCasesTest : public testing::TestWithParam<Case> {};

TEST_P(LinkCasesTest, GiveExactText) {
  const Case& c = GetParam();
  // The same exact comparison with Links switched on; the rows therefore spell out the numbers in
  // the text as well as the list after it.
  EXPECT_EQ(Read(c.Page, ReadingLinks), c.Text);
}

// The prefix Pages is used for both tables. That is no clash, because the suite's name is part of
// the full test name.
INSTANTIATE_TEST_SUITE_P(Pages, LinkCasesTest, testing::ValuesIn(LinkCases),
                         [](const testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

TEST(ReadingText, LinesEndInCrLfUnlessAskedOtherwise) {
  // LfLineEnds is left out on purpose: its default is what this test is about.
  constexpr ConvertOptions CrLf{.Kind = TextKind::Reading};
  constexpr ConvertOptions CrLfLinks{.Kind = TextKind::Reading, .Links = true};
  // Covers the three sources of line ends at once: the frame's own lines, the gap between blocks,
  // and a line end copied out of a pre element, which is a bare LF in the page and still comes out
  // as CR LF.
  EXPECT_EQ(Read("<title>T</title><p>a</p><pre>b\nc</pre>", CrLf), "Title: T\r\n\r\nContent:\r\na\r\n\r\nb\r\nc\r\n");
  EXPECT_EQ(Read("<a href=x>a</a>", CrLfLinks), "a[1]\r\n\r\nLinks:\r\n1. x\r\n");
  // The page's own CR LF and lone CR are white space here, each turned into one space; the one
  // line end in the result is the text's own.
  EXPECT_EQ(Read("a\r\nb\rc", CrLf), "a b c\r\n");
}

// The page's encoding, as far as the text sees it (the decoders have tests
// of their own).
TEST(ReadingText, ReadsThePageInItsEncoding) {
  struct EncodingCase {
    const char* Name;
    std::string Page;
    // Empty where the user makes no choice and the encoding has to come from the page.
    std::string_view Charset;
    std::string Text;
    // What the callback is expected to report: the encoding under its standard name, so that
    // cp1251 comes back as windows-1251, and what decided it.
    std::string Encoding, Reason;
  };
  // Some literals are cut in two because a hex escape takes in all hex digits that follow: \xE9
  // directly before an e would be read as one number. The UTF-16 page gives its length, 2 bytes of
  // mark and 5 characters of 2 bytes, since it holds NULs. In the last row FF and the cut-off C3
  // give one replacement character each, and the z after them survives.
  const EncodingCase Pages[] = {
      {"utf8", "Cr\xC3\xA8me", "", "Cr\xC3\xA8me\n", "UTF-8", "content"},
      {"ascii", "plain", "", "plain\n", "UTF-8", "default"},
      {"windows-1252 found from the bytes", "Cr\xE8me Br\xFBl\xE9" "e", "", "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9" "e\n",
       "windows-1252", "content"},
      {"meta", "<meta charset=windows-1251><p>\xCF\xF0\xE8", "", "\xD0\x9F\xD1\x80\xD0\xB8\n", "windows-1251", "meta"},
      {"user choice", "\xCF\xF0\xE8", "cp1251", "\xD0\x9F\xD1\x80\xD0\xB8\n", "windows-1251", "--charset"},
      {"byte order mark", std::string("\xFF\xFEx\0<\0b\0>\0y\0", 12), "", "xy\n", "UTF-16LE", "bom"},
      {"invalid UTF-8", "<meta charset=utf-8>a\xFF\xC3z", "", "a\xEF\xBF\xBD\xEF\xBF\xBDz\n", "UTF-8", "meta"},
  };
  for (const EncodingCase& c : Pages) {
    // Declared inside the loop, so the count starts at zero for each page.
    struct Told {
      int Times = 0;
      std::string Encoding, Reason;
    } Seen;
    ConvertOptions Options = Reading;
    Options.Charset = c.Charset;
    Options.EncodingContext = &Seen;
    // The lambda captures nothing and reaches Seen through the context pointer, which must
    // therefore point to a Told that outlives the conversion.
    Options.EncodingChosen = [](void* Context, std::string_view Encoding, std::string_view Reason) {
      auto& s = *static_cast<Told*>(Context);
      ++s.Times;
      // Copied into strings, as the views need not stay valid once the callback has returned.
      s.Encoding = Encoding;
      s.Reason = Reason;
    };
    EXPECT_EQ(Read(c.Page, Options), c.Text) << c.Name;
    // Told exactly once, also when the page gives no hint and the default is taken, as in the
    // ascii row.
    EXPECT_EQ(Seen.Times, 1) << c.Name;
    EXPECT_EQ(Seen.Encoding, c.Encoding) << c.Name;
    EXPECT_EQ(Seen.Reason, c.Reason) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Streaming: the text does not depend on where the page's reads end.

// A page with something of every kind, long enough to cross chunk borders.
std::string MixedPage() {
  // The meta element has its content before its name, so the value must be kept until the name
  // shows what it is for.
  std::string Page =
      "<!DOCTYPE html><html><head><title>Mixed &amp; long</title>"
      "<meta content=\"all of it\" name=description></head><body>";
  // One round adds more than 400 bytes, so 300 rounds make well over 100,000, several times the
  // 20480 bytes that the converter reads at once.
  for (int i = 0; i < 300; ++i) {
    // References that are hard to cut: &notin; begins like the shorter &not, so after "&not" the
    // decoder has to wait for more, and &amp stands without its semicolon.
    Page += "<h2>Part " + std::to_string(i) + "</h2><p>Caf&eacute; &#8217;quoted&rsquo; &notin; &amp text&nbsp;here";
    Page += " <a href=\"p" + std::to_string(i) + ".htm?a=1&amp;b=2\">link</a> \xE2\x82\xAC</p>";
    Page += "<ul><li>one<li>two<ol start=4><li>x<li>y</ol></ul><pre>\n  code &lt;&gt;\n\tend</pre>";
    Page += "<table><tr><td>a<td>b<tr><td><img alt=\"pic &quot;" + std::to_string(i) + "\">c</table>";
    // Holds an end tag and comparison signs that must not be taken for markup, and a comment with
    // dashes inside that must not end it early.
    Page += "<script>if (a < b && c > d) { x = '</p>'; }</script><!-- a comment -- with dashes -->";
    // The title here belongs to the drawing and the CDATA section is hidden with it, while the
    // tags in the textarea are text to be shown.
    Page += "<svg><title>s</title><![CDATA[hidden]]></svg><textarea>\n<b>raw</b></textarea>";
  }
  return Page + "</body></html>";
}

TEST(ReadingText, SameTextWhateverTheReadSizes) {
  // The third page's first non-ASCII bytes are UTF-8, but a byte later in
  // its first chunk is not: the whole chunk decides (windows-1252), however
  // it is read.
  const std::string Pages[] = {MixedPage(), std::string(20470, ' ') + "a &amp; b &notin; c&#x20AC;d",
                               "<p>Caf\xC3\xA9 " + std::string(5000, 'x') + " na\xEFve",
                               std::string(20479, 'x') + "\xC3\xA9" + "&eacute;"};
  // Two of the pages are measured to the 20480-byte chunk. In the second, 20470 spaces and 10 more
  // characters put the & of &notin; first in the next chunk; in the fourth, C3 is the last byte of
  // one chunk and A9 the first of the next. The fixed seed makes a failing round come back on the
  // next run.
  std::mt19937 Random(13);
  for (const std::string& Page : Pages) {
    // The reference for the comparisons below. Whether this text is right is a matter for the
    // tables above; here it matters that the size of the reads does not change it.
    const std::string Whole = Read(Page, ReadingLinks);
    EXPECT_TRUE(testutf8::IsValidUtf8(Whole));
    EXPECT_EQ(Read(Page, ReadingLinks, {1}), Whole) << "one byte at a time";
    for (int Round = 0; Round < 20; ++Round) {
      std::vector<std::size_t> Pieces;
      // The upper bound is a power of two from 1 to 65536, drawn anew each round. An exponent of 3
      // gives reads of 1 to 8 bytes. Drawing sizes directly from the full range would hardly ever
      // produce small ones.
      std::size_t Top = std::size_t{1} << std::uniform_int_distribution<int>(0, 16)(Random);
      for (int i = 0; i < 50; ++i) Pieces.push_back(std::uniform_int_distribution<std::size_t>(1, Top)(Random));
      EXPECT_EQ(Read(Page, ReadingLinks, Pieces), Whole) << "round " << Round;
    }
  }
}

// A reference (or a UTF-8 sequence) split by a read at each of its bytes.
TEST(ReadingText, ReferencesAcrossReadBorders) {
  // The reference in the title attribute is split as well, though it leaves no text. &notit; is no
  // reference as a whole, so the decoder must fall back to &not and give back the letters it had
  // read ahead.
  const std::string Page = "<p title=\"&notin;\">a&amp;b&notin;c&#x1F600;d&#8217;e\xE2\x82\xAC" "f&notit;g</p>";
  const std::string Whole = Read(Page);
  // Pinned to an exact text first, so the splits below are not compared with a result that is
  // itself wrong.
  EXPECT_EQ(Whole, "a&b\xE2\x88\x89" "c\xF0\x9F\x98\x80" "d\xE2\x80\x99" "e\xE2\x82\xAC" "f\xC2\xACit;g\n");
  // Starts at 1 and stops before the page's size, so both parts hold at least one byte. The second
  // size is larger than what is left, which lets the rest come in one read.
  for (std::size_t Split = 1; Split < Page.size(); ++Split)
    EXPECT_EQ(Read(Page, Reading, {Split, Page.size()}), Whole) << "split at " << Split;
}

// ---------------------------------------------------------------------------
// Statuses.

TEST(ReadingText, UnknownCharsetReadsAndWritesNothing) {
  testpage::MemoryPage Page("<p>text");
  // Starts with other content so that a write would show, even a write of an empty text that
  // replaces what was there.
  std::string Text = "junk";
  ConvertOptions Options = Reading;
  Options.Charset = "latin-9x";
  // 7 is the length of the page above. The status has to come from the name of the charset alone.
  EXPECT_EQ(htm2txt::ConvertStream(7, Page.Reader(), testpage::StringWriter(Text), Options),
            ConvertStatus::UnknownCharset);
  // No request at all: the name is checked before the first read, so a wrong option does not use
  // up the source.
  EXPECT_TRUE(Page.Requests.empty());
  EXPECT_EQ(Text, "junk");
}

TEST(ReadingText, FailedReadKeepsTheTextBeforeIt) {
  std::string Page = "<p>" + std::string(30000, 'a') + "</p><p>never";
  testpage::MemoryPage Source(Page);
  // The first read succeeds and hands over 20480 bytes; the failure comes while the long paragraph
  // is still open.
  Source.FailAtRequest = 2;
  std::string Text;
  EXPECT_EQ(htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(), testpage::StringWriter(Text),
                                   Reading),
            ConvertStatus::SourceReadFailed);
  // The first chunk is 3 bytes of tag and 20477 letters. The paragraph cut off there still gets
  // its line end, and nothing from beyond the failed read appears.
  EXPECT_EQ(Text, std::string(20480 - 3, 'a') + "\n");
}

TEST(ReadingText, ReaderThatThrowsIsAFailedRead) {
  std::string Text = "junk";
  // The context is null because the lambda ignores it. The exception must not leave ConvertStream;
  // it is to be turned into the same status as a read that reports failure.
  htm2txt::PageReader Throws{nullptr, [](void*, char*, int32_t) -> int32_t { throw std::runtime_error("x"); }};
  EXPECT_EQ(htm2txt::ConvertStream(10, Throws, testpage::StringWriter(Text), Reading), ConvertStatus::SourceReadFailed);
  // Nothing was read, so nothing is written, not even a line end.
  EXPECT_EQ(Text, "junk");
}

TEST(ReadingText, FailedWriteStillReadsThePage) {
  // A writer can fail by returning false or by throwing; both have to end the same way.
  for (bool Throw : {false, true}) {
    std::string Page;
    // Makes several hundred thousand bytes of text, so that a converter which went on writing
    // after the failure would have plenty left to write.
    for (int i = 0; i < 20000; ++i) Page += "<p>paragraph " + std::to_string(i) + "</p>";
    testpage::MemoryPage Source(Page);
    int Writes = 0;
    // Counts the call and refuses it in one expression: the first call raises the count to 1, and
    // 1 < 0 is false.
    htm2txt::TextWriter Refuses{&Writes, [](void* Context, const char*, std::size_t) { return ++*static_cast<int*>(Context) < 0; }};
    // The return type is spelled out because the body has no return statement; left to deduction
    // it would be void and not fit the writer.
    htm2txt::TextWriter Throws{&Writes, [](void* Context, const char*, std::size_t) -> bool {
                                 ++*static_cast<int*>(Context);
                                 throw std::runtime_error("x");
                               }};
    EXPECT_EQ(htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(), Throw ? Throws : Refuses,
                                     Reading),
              ConvertStatus::DestinationFailed);
    // After the first failure the writer is not called again.
    EXPECT_EQ(Writes, 1);
    // The source is still read to its last byte, although the text has nowhere to go.
    EXPECT_EQ(Source.Offset, Page.size());
  }
}

TEST(ReadingText, ProgressIsToldAsTheDefaultTextTellsIt) {
  std::string Page(50000, 'x');
  std::vector<int64_t> Told;
  ConvertOptions Options = Reading;
  Options.ProgressContext = &Told;
  // Collects each report in the vector behind the context pointer, so the order of the reports and
  // their number are checked along with the values.
  Options.Progress = [](void* Context, int64_t Bytes) { static_cast<std::vector<int64_t>*>(Context)->push_back(Bytes); };
  Read(Page, Options);
  // The reports are running totals, one after each chunk: two full chunks of 20480 and then the
  // 9040 bytes left, so the last report equals the page's size.
  EXPECT_EQ(Told, (std::vector<int64_t>{20480, 40960, 50000}));
}

// ---------------------------------------------------------------------------
// Shapes of page that must cost no more than an ordinary one: the text is
// right, and nothing in the builder grows with them (the bench measures
// memory on 1 GB versions of these).

std::string Repeat(std::string_view Piece, int Times) {
  std::string s;
  // The final size is known, so it is reserved at once; some callers ask for a million pieces.
  // Times must not be negative, since the cast would turn it into a huge size.
  s.reserve(Piece.size() * static_cast<std::size_t>(Times));
  for (int i = 0; i < Times; ++i) s += Piece;
  return s;
}

TEST(ReadingText, DeepListsStayAtSixteenSpaces) {
  const int Depth = 3000;  // past the stack's limit
  std::string Text = Read(Repeat("<ul><li>x", Depth) + Repeat("</ul>", Depth) + "after");
  std::string Expected;
  // Two spaces for each level up to the eighth: level 3 is indented by 6, level 8 and all deeper
  // ones by 16. Without the limit the text would grow with the square of the depth.
  for (int Level = 0; Level < Depth; ++Level) Expected += std::string(2 * std::min(Level, 8), ' ') + Bullet + "x\n";
  // The 3000 end tags add no empty lines of their own; a single one sets the text after the
  // outermost list apart.
  EXPECT_EQ(Text, Expected + "\nafter\n");
}

TEST(ReadingText, DeepTablesAndUnclosedEverythingStayLinear) {
  // A table in a cell is a block, past the stack's limit too (where the
  // deepest tables' cells read as the innermost kept one's).
  std::string Tables = Read(Repeat("<table><tr><td>x", 3000) + "<p>end");
  // One x for each table, even the deepest, with an empty line between them, so no cell's text is
  // lost when the nesting exceeds what the stack keeps.
  EXPECT_EQ(Tables, Repeat("x\n\n", 3000) + "end\n");
  // Nothing is closed, and each round opens a list, a table, a link, a pre and a drawing inside
  // those before it.
  std::string Unclosed = Read(Repeat("<div><span><b><ul><li><table><tr><td><a href=x>y<pre><svg><math>", 2000));
  EXPECT_TRUE(testutf8::IsValidUtf8(Unclosed));
  // Checks the beginning only. The two bullets take 4 bytes each, and "y", two line ends, two
  // spaces, "y" and a line end are the 7 others. The second round is indented as a list inside the
  // first one's item.
  EXPECT_EQ(Unclosed.substr(0, 2 * Bullet.size() + 7), Bullet + "y\n\n  " + Bullet + "y\n");
  // With no option selected the first one is shown, and the 999,999 after it leave no trace in the
  // text.
  EXPECT_EQ(Read("<select>" + Repeat("<option>o", 1'000'000) + "</select>x"), "[o] x\n");
}

TEST(ReadingText, LongRowIsOneLine) {
  // 100,000 cells have 99,999 separators between them, so the last cell is written out separately,
  // without one.
  EXPECT_EQ(Read("<table><tr>" + Repeat("<td>c", 100000) + "</table>"), Repeat("c | ", 99999) + "c\n");
}

TEST(ReadingText, RowHeldPastItsLimitReadsAsBlocks) {
  // A row is held until it shows how it reads, and no longer than its bound.
  const std::string Word = "w ";
  // 614,400 words of 2 bytes are 1,228,800 bytes, all inline content, so it is the length alone
  // that makes this row read as blocks.
  const int Words = 600 * 1024;  // 1.2 MB in one cell
  std::string Text = Read("<table><tr><td>a<td>" + Repeat(Word, Words) + "<td>b<tr><td>c<td>d</table>");
  // The last word loses its space because the line ends there, hence one repeat fewer and a bare
  // w. The second row is short and reads as one line again: the decision for the first row does
  // not carry over.
  EXPECT_EQ(Text, "a\n" + Repeat(Word, Words - 1) + "w\nb\nc | d\n");
}

}  // namespace
