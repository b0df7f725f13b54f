// One short page per row of the tag tables, on exact output bytes: the
// reading text's (what each element is to it) and the page's own text's
// (the tags that start a line), so that a row changed (h6 a line instead of
// a paragraph, dt inline instead of a line) fails here.
#include <gtest/gtest.h>

#include <string>

#include "convert/htm2txt.h"
#include "tests/memory_page.h"

namespace {

using htm2txt::ConvertOptions;
using htm2txt::ConvertStatus;
using htm2txt::TextKind;

std::string Convert(const std::string& Page, const ConvertOptions& Options) {
  std::string Text;
  EXPECT_EQ(testpage::Convert(Page, Text, {}, Options), ConvertStatus::Done) << Page;
  return Text;
}

constexpr ConvertOptions Reading{.Kind = TextKind::Reading, .LfLineEnds = true};
constexpr ConvertOptions ReadingLinks{.Kind = TextKind::Reading, .Links = true, .LfLineEnds = true};

// Every element the reading text knows, in its table's order, on two pages:
// "x<TAG>y<b>&amp;</b></TAG>z" shows what the element does to the text
// around it and in it (a line, a paragraph, hidden, read as raw text), and
// "<svg>s<TAG>y" whether its start tag ends the svg it is in (the
// Standard's list; only then is "y" read).
struct TagRow {
  const char* Tag;
  const char* InBody;
  const char* InSvg;
};
constexpr TagRow TagRows[] = {
    {"a", "xy&z\n", ""},  // Link
    {"address", "x\ny&\nz\n", ""},  // Line
    {"article", "x\ny&\nz\n", ""},  // Line
    {"aside", "x\ny&\nz\n", ""},  // Line
    {"b", "xy&z\n", "y\n"},  // Inline, breaks out
    {"big", "xy&z\n", "y\n"},  // Inline, breaks out
    {"blockquote", "x\n\n> y&\n\nz\n", "> y\n"},  // Paragraph (Quotation), breaks out
    {"body", "xy&z\n", "y\n"},  // Inline, breaks out
    {"br", "x\ny&\nz\n", "y\n"},  // Br, breaks out
    {"button", "x [y&] z\n", ""},  // Button
    {"caption", "xy&z\n", ""},  // Caption
    {"center", "x\ny&\nz\n", "y\n"},  // Line, breaks out
    {"code", "xy&z\n", "y\n"},  // Inline, breaks out
    {"dd", "x\n  y&\nz\n", "  y\n"},  // Line (Definition), breaks out
    {"desc", "xy&z\n", ""},  // Integration
    {"details", "x\ny&\nz\n", ""},  // Line
    {"dialog", "x\ny&\nz\n", ""},  // Line
    {"dir", "x\n\ny&\n\nz\n", ""},  // List
    {"div", "x\ny&\nz\n", "y\n"},  // Line, breaks out
    {"dl", "x\n\ny&\n\nz\n", "y\n"},  // Paragraph, breaks out
    {"dt", "x\ny&\nz\n", "y\n"},  // Line, breaks out
    {"em", "xy&z\n", "y\n"},  // Inline, breaks out
    {"embed", "xy&z\n", "y\n"},  // Inline, breaks out
    {"fieldset", "x\ny&\nz\n", ""},  // Line
    {"figcaption", "x\ny&\nz\n", ""},  // Line
    {"figure", "x\n\ny&\n\nz\n", ""},  // Paragraph
    {"footer", "x\ny&\nz\n", ""},  // Line
    {"foreignobject", "xy&z\n", ""},  // Integration
    {"form", "x\ny&\nz\n", ""},  // Line
    {"frameset", "x\ny&\nz\n", ""},  // Line
    {"h1", "x\n\n# y&\n\nz\n", "# y\n"},  // Paragraph (Heading), breaks out
    {"h2", "x\n\n## y&\n\nz\n", "## y\n"},  // Paragraph (Heading), breaks out
    {"h3", "x\n\n### y&\n\nz\n", "### y\n"},  // Paragraph (Heading), breaks out
    {"h4", "x\n\n#### y&\n\nz\n", "#### y\n"},  // Paragraph (Heading), breaks out
    {"h5", "x\n\n##### y&\n\nz\n", "##### y\n"},  // Paragraph (Heading), breaks out
    {"h6", "x\n\n###### y&\n\nz\n", "###### y\n"},  // Paragraph (Heading), breaks out
    {"head", "xy&z\n", "y\n"},  // Inline, breaks out
    {"header", "x\ny&\nz\n", ""},  // Line
    {"hgroup", "x\ny&\nz\n", ""},  // Line
    {"hr", "x\n\n----------\n\ny&z\n", "y\n"},  // Hr, breaks out
    {"i", "xy&z\n", "y\n"},  // Inline, breaks out
    {"iframe", "xz\n", ""},  // Hidden, Rawtext
    {"image", "xy&z\n", ""},  // Img
    {"img", "xy&z\n", "y\n"},  // Img, breaks out
    {"input", "x y&z\n", ""},  // Control (no end tag)
    {"legend", "x\ny&\nz\n", ""},  // Line
    {"li", "x\n\xE2\x80\xA2 y&\nz\n", "\xE2\x80\xA2 y\n"},  // Item, breaks out
    {"listing", "x\n\ny&\n\nz\n", "y\n"},  // Pre, breaks out
    {"main", "x\ny&\nz\n", ""},  // Line
    {"math", "xy&z\n", ""},  // Math
    {"menu", "x\n\ny&\n\nz\n", "y\n"},  // List, breaks out
    {"meta", "xy&z\n", "y\n"},  // Meta, breaks out
    {"nav", "x\ny&\nz\n", ""},  // Line
    {"nobr", "xy&z\n", "y\n"},  // Inline, breaks out
    {"noembed", "xz\n", ""},  // Hidden, Rawtext
    {"noframes", "xz\n", ""},  // Hidden, Rawtext
    {"ol", "x\n\ny&\n\nz\n", "y\n"},  // List, breaks out
    {"optgroup", "x y& z\n", ""},  // Option (outside a select)
    {"option", "x y& z\n", ""},  // Option (outside a select)
    {"p", "x\n\ny&\n\nz\n", "y\n"},  // Paragraph, breaks out
    {"plaintext", "x\n\ny<b>&amp;</b></plaintext>z\n", ""},  // Plaintext, Plaintext
    {"pre", "x\n\ny&\n\nz\n", "y\n"},  // Pre, breaks out
    {"q", "x\xE2\x80\x9Cy&\xE2\x80\x9Dz\n", ""},  // Quote
    {"ruby", "xy&z\n", "y\n"},  // Inline, breaks out
    {"s", "xy&z\n", "y\n"},  // Inline, breaks out
    {"script", "xz\n", ""},  // Hidden, ScriptData
    {"search", "x\ny&\nz\n", ""},  // Line
    {"section", "x\ny&\nz\n", ""},  // Line
    {"select", "x z\n", ""},  // Select (shows only options)
    {"small", "xy&z\n", "y\n"},  // Inline, breaks out
    {"span", "xy&z\n", "y\n"},  // Inline, breaks out
    {"strike", "xy&z\n", "y\n"},  // Inline, breaks out
    {"strong", "xy&z\n", "y\n"},  // Inline, breaks out
    {"style", "xz\n", ""},  // Hidden, Rawtext
    {"sub", "x[y&]z\n", "[y\n"},  // Sub, breaks out
    {"summary", "x\ny&\nz\n", ""},  // Line
    {"sup", "x^y&z\n", "^y\n"},  // Sup, breaks out
    {"svg", "x&z\n", ""},  // Svg
    {"table", "x\n\ny&\n\nz\n", "y\n"},  // Table, breaks out
    {"tbody", "xy&z\n", ""},  // Section
    {"td", "xy&z\n", ""},  // Cell
    {"template", "xz\n", ""},  // Template
    {"textarea", "x\ny<b>&</b>\nz\n", ""},  // Textarea, Rcdata
    {"tfoot", "xy&z\n", ""},  // Section
    {"th", "xy&z\n", ""},  // Cell
    {"thead", "xy&z\n", ""},  // Section
    {"title", "xz\n", ""},  // Title, Rcdata
    {"tr", "xy&z\n", ""},  // Row
    {"tt", "xy&z\n", "y\n"},  // Inline, breaks out
    {"u", "xy&z\n", "y\n"},  // Inline, breaks out
    {"ul", "x\n\ny&\n\nz\n", "y\n"},  // List, breaks out
    {"var", "xy&z\n", "y\n"},  // Inline, breaks out
    {"xmp", "x\n\ny<b>&amp;</b>\n\nz\n", ""},  // Xmp, Rawtext
};

TEST(TagTable, EachElementOnItsOwnPage) {
  for (const TagRow& Row : TagRows) {
    SCOPED_TRACE(Row.Tag);
    const std::string Tag = Row.Tag;
    EXPECT_EQ(Convert("x<" + Tag + ">y<b>&amp;</b></" + Tag + ">z", Reading), Row.InBody);
    EXPECT_EQ(Convert("<svg>s<" + Tag + ">y", Reading), Row.InSvg);
  }
}

// The elements whose role the two pages above cannot tell from an inline
// one's: each in the place where it acts.
struct PlaceRow {
  const char* Tag;
  const char* Page;
  const char* Text;
  const ConvertOptions& Options = Reading;
};
const PlaceRow PlaceRows[] = {
    {"a", "x<a href=\"u\">y</a>z", "xy[1]z\n\nLinks:\n1. u\n", ReadingLinks},
    {"caption", "x<table><tr><td>a<caption>c</caption></table>z", "x\n\na\nc\n\nz\n"},
    {"desc", "<svg>s<desc><b>y</b></desc>z</svg>w", "w\n"},
    {"foreignobject", "<svg>s<foreignobject><b>y</b></foreignobject>z</svg>w", "w\n"},
    {"g (no row: the inline case beside desc)", "<svg>s<g><b>y</b></g>z</svg>w", "yzw\n"},
    {"image", "x<image alt=\"y\">z", "x[y]z\n"},
    {"img", "<p>x</p><img alt=\"y\">z", "x\n\nImage: y\nz\n"},
    {"math", "x<math><title>t</title></math>w", "xtw\n"},
    {"meta", "<meta name=\"description\" content=\"d\"><p>x", "Description: d\n\nContent:\nx\n"},
    {"tbody", "x<table><tr><td>a<tbody><tr><td>b</table>z", "x\n\na\nb\n\nz\n"},
    {"td", "x<table><tr><td>a<td>b</table>z", "x\n\na | b\n\nz\n"},
    {"tfoot", "x<table><td>a<tfoot><td>b</table>z", "x\n\na\nb\n\nz\n"},
    {"th", "x<table><tr><th>a<th>b</table>z", "x\n\na | b\n\nz\n"},
    {"thead", "x<table><tr><td>a<thead><td>b</table>z", "x\n\na\nb\n\nz\n"},
    {"tr", "x<table><tr><td>a<tr><td>b</table>z", "x\n\na\nb\n\nz\n"},
};

TEST(TagTable, EachElementWhereItActs) {
  for (const PlaceRow& Row : PlaceRows) {
    SCOPED_TRACE(Row.Tag);
    EXPECT_EQ(Convert(Row.Page, Row.Options), Row.Text);
  }
}

// The page's own text: a tag whose upper-cased text holds a row of
// BreakTags (convert/page/rules.h) starts a new line. Each row as a tag of
// its own, written out here so that a row changed there shows; then tags
// that hold no row and start none.
TEST(TagTable, EachBreakRowStartsALine) {
  for (const char* Row : {"P",  "/P",  "BR",  "CENTER", "/CENTER", "HR",  "LI",  "TABLE",    "/TABLE", "DIR",
                          "/DIR", "DIV", "/DIV", "FORM", "/FORM",   "FRAME", "FRAMESET", "/FRAMESET", "H1", "H2",
                          "H3", "H4",  "H5",  "H6",     "H7",      "/H1", "/H2", "/H3",      "/H4",    "/H5",
                          "/H6", "/H7", "OL",  "/OL",    "TR",      "UL",  "/UL"}) {
    SCOPED_TRACE(Row);
    EXPECT_EQ(Convert(std::string("<b>x<") + Row + ">y", {}), "x\r\ny");
  }
  for (const char* Tag : {"H8", "TD", "TH", "DT", "DL", "EM", "BLOCKQUOTE"}) {
    SCOPED_TRACE(Tag);
    EXPECT_EQ(Convert(std::string("<b>x<") + Tag + ">y", {}), "xy");
  }
}

}  // namespace
