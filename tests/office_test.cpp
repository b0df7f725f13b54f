// Office documents: the shared models (number formats, list numbering) as
// tables of cases, then documents made here from their XML parts, read back
// as text, with their faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/office/number_format.h"
#include "convert/office/numbering.h"
#include "convert/office/office.h"
#include "tests/legacy_maker.h"
#include "tests/office_maker.h"
#include "tests/office_run.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"  // the parts a case leaves out are empty

namespace {

using htm2txt::ConvertStatus;
using htm2txt::office::DateSystem;
using namespace officetest;
using namespace officerun;

// ---------------------------------------------------------------------------
// Number formats.

struct FormatCase {
  const char* Name;
  double Value;
  const char* Code;
  const char* Shown;
  // Stands last with a default, so that only the rows on the 1904 date system need to name it.
  DateSystem System = DateSystem::From1900;
};

TEST(NumberFormat, ShowsValuesAsSpreadsheetsDo) {
  // Some rows in numbers: 2.675 is stored as a double a little below that, and still has to show
  // as 2.68. The last comma of "#,##0," divides by 1000, so 1234567 becomes 1234.567 and shows as
  // 1,235. Day 60 of the 1900 system is 29 February 1900, a day that never was, which pushes 1
  // March to 61. The same date lies 1462 days lower in the 1904 system: 45292 and 43830 are both 1
  // January 2024. The letters mm mean minutes next to h or ss, and months elsewhere.
  const FormatCase Cases[] = {
      {"general integer", 42, "General", "42"},
      {"general fraction", 0.1 + 0.2, "General", "0.3"},
      {"general negative", -1.5, "General", "-1.5"},
      {"general large", 1.5e20, "General", "1.5E+20"},
      {"general small", 0.000001234, "General", "1.234E-06"},
      {"general fifteen digits", 1.0 / 3, "", "0.333333333333333"},
      {"fixed decimals", 3.14159, "0.00", "3.14"},
      {"half away from zero in decimal", 2.675, "0.00", "2.68"},
      {"negative rounds up in magnitude", -2.5, "0", "-3"},
      {"integer padding", 7, "000", "007"},
      {"thousands", 1234567.891, "#,##0.00", "1,234,567.89"},
      {"thousands small", 12, "#,##0", "12"},
      {"scaled by thousands", 1234567, "#,##0,", "1,235"},
      {"percent", 0.256, "0%", "26%"},
      {"percent decimals", 0.12345, "0.00%", "12.35%"},
      {"scientific", 12345.678, "0.00E+00", "1.23E+04"},
      {"scientific small", 0.00012, "0.00E+00", "1.20E-04"},
      {"engineering", 12345, "##0.0E+0", "12.3E+3"},
      {"optional decimals", 2.5, "0.##", "2.5"},
      {"optional decimals none", 2, "0.##", "2."},
      {"space decimals", 2.5, "0.0?", "2.5 "},
      {"no integer digit", 0.5, "#.00", ".50"},
      {"literal text", 5, "0 \"units\"", "5 units"},
      {"escaped", 5, "0\\x", "5x"},
      {"currency", 1234.5, "[$€-407]#,##0.00", "€1,234.50"},
      {"dollar", -1234.5, "$#,##0.00_);($#,##0.00)", "($1,234.50)"},
      {"negative section", -5, "0;[Red]-0.0", "-5.0"},
      {"negative section without sign", -5, "0;0", "5"},
      {"zero section", 0, "0;-0;\"zero\"", "zero"},
      {"colour ignored", 5, "[Blue]0", "5"},
      {"condition", 1234567, "[<=9999999]###-####;(###) ###-####", "123-4567"},
      {"fraction", 1.5, "# ?/?", "1 1/2"},
      {"fraction fixed", 0.75, "# ?/4", " 3/4"},
      {"fraction of a whole", 3, "# ?/?", "3"},
      {"fraction of a number too large for one", 1e300, "# ?/?", "1E+300"},
      {"iso date", 45292, "yyyy-mm-dd", "2024-01-01"},
      {"us date", 45292, "m/d/yyyy", "1/1/2024"},
      {"month names", 45292, "dddd, mmmm d, yy", "Monday, January 1, 24"},
      {"short names", 45293, "ddd d mmm", "Tue 2 Jan"},
      {"1900 leap-year quirk", 60, "yyyy-mm-dd", "1900-02-29"},
      {"before the quirk", 59, "yyyy-mm-dd", "1900-02-28"},
      {"after the quirk", 61, "yyyy-mm-dd", "1900-03-01"},
      {"day zero", 0, "yyyy-mm-dd", "1900-01-00"},
      {"1904 system", 0, "yyyy-mm-dd", "1904-01-01", DateSystem::From1904},
      {"1904 system later", 43830, "yyyy-mm-dd", "2024-01-01", DateSystem::From1904},
      {"time", 0.75, "h:mm", "18:00"},
      {"time twelve hours", 0.75, "h:mm AM/PM", "6:00 PM"},
      {"time midnight twelve hours", 0, "h:mm AM/PM", "12:00 AM"},
      {"seconds round", 0.5 + 0.4 / 86400, "hh:mm:ss", "12:00:00"},
      {"minutes not months", 0.5 + 5.0 / 1440, "h:mm", "12:05"},
      {"minutes before seconds", 65.0 / 86400, "mm:ss", "01:05"},
      {"elapsed hours", 1.5, "[h]:mm", "36:00"},
      {"tenths of seconds", 1.25 / 86400, "mm:ss.0", "00:01.3"},
      {"date and time", 45292.5, "yyyy-mm-dd hh:mm", "2024-01-01 12:00"},
      {"general in a section", 3, "\"Total: \"General", "Total: 3"},
  };
  for (const FormatCase& C : Cases) {
    // The string is emptied before the call, so the comparison sees this row's output and nothing
    // else.
    std::string Out = "junk";
    Out.clear();
    htm2txt::office::FormatNumber(C.Value, C.Code, C.System, Out);
    EXPECT_EQ(Out, C.Shown) << C.Name;
  }
}

// Formats known by number rather than by code, then the formatting of text. Out is used again and
// again, and is emptied before each call that fills it.
TEST(NumberFormat, BuiltInsAndText) {
  std::string Out;
  // Number 10 is the percent format with two decimals, so 0.5 becomes 50.00%.
  htm2txt::office::FormatNumber(0.5, htm2txt::office::BuiltInFormat(10), DateSystem::From1900, Out);
  EXPECT_EQ(Out, "50.00%");
  Out.clear();
  // Number 14 is the short date, shown here in the order month, day, year.
  htm2txt::office::FormatNumber(45292, htm2txt::office::BuiltInFormat(14), DateSystem::From1900, Out);
  EXPECT_EQ(Out, "1/1/2024");
  // A number with no built-in format gives an empty code, not an error.
  EXPECT_EQ(htm2txt::office::BuiltInFormat(300), "");
  Out.clear();
  // The fourth section of a code is the one for text, and @ stands for the text itself: "x"
  // becomes "Sum: x".
  htm2txt::office::FormatText("x", "0;-0;0;\"Sum: \"@", Out);
  EXPECT_EQ(Out, "Sum: x");
  Out.clear();
  // A code with no section for text lets the text through unchanged, although "0.00" would shape a
  // number.
  htm2txt::office::FormatText("x", "0.00", Out);
  EXPECT_EQ(Out, "x");
}

// A value read from its text shows as the value alone does, its digits
// taken from the text: every code that writes digits, on values at the
// edges of 15 digits and of rounding.
TEST(NumberFormat, PlainTextShowsAsItsValue) {
  // The spellings matter as much as the values: no digit after or before the point, leading and
  // trailing zeros, a negative zero. 999999999999999 fills all 15 digits, and 0.995 and 1.005 sit
  // at the edge of rounding to two decimals, where the digits of the text and the stored double
  // could part ways.
  const char* const Texts[] = {"0",        "-0",     "0.0",     "5.",          ".5",
                               "-0.05",    "007.50", "1234567", "0.000001",    "0.00000000000001",
                               "123.45",   "0.125",  "-2.5",    "99999999999999.9", "999999999999999",
                               "0.995",    "0.0049999", "1.005", "45292.75",   "0.99999999999999"};
  // Among them are codes that choose a section by sign or by a condition, and ones that scale the
  // value before rounding: two percent codes multiply by 100 and the last divides by 1000.
  const char* const Codes[] = {"General", "0",         "0.00",     "#,##0.00", "0.00%", "0%",    "0.0E+00",
                               "##0.0E+0", "# ?/?",    "0.0#;(0.0#);-", "[<1]0.000;0.0", "yyyy-mm-dd hh:mm", "#,##0,"};
  // Each code is parsed once and its NumberFormat then shows all 20 texts, so a Show that left
  // something behind in the object would also come to light. With 13 codes this makes 260
  // comparisons.
  for (const char* Code : Codes) {
    const htm2txt::office::NumberFormat Format(Code);
    for (const char* Text : Texts) {
      double Value = 0;
      // An assertion, not an expectation: if the text were refused, Value would not hold the
      // number and the comparison below would mean nothing.
      ASSERT_TRUE(htm2txt::office::PlainNumber(Text, Value)) << Text;
      std::string FromValue, FromText;
      Format.Show(Value, DateSystem::From1900, FromValue);
      // Takes the value together with the text it came from. What it gives is measured against the
      // overload above, not against a written result, so the table of codes needs no expected
      // strings.
      Format.Show(Value, Text, DateSystem::From1900, FromText);
      EXPECT_EQ(FromText, FromValue) << Code << " " << Text;
    }
  }
  // Texts that must not pass as plain numbers: no digit at all, an exponent, a second point, a
  // plus sign, a space in front, and 16 digits, one more than the longest number accepted above.
  double Value = 0;
  for (const char* Not : {"", "-", ".", "1e5", "1234567890123456", "1.2.3", "+1", " 1"})
    EXPECT_FALSE(htm2txt::office::PlainNumber(Not, Value)) << Not;
}

// ---------------------------------------------------------------------------
// List numbering.

TEST(Numbering, CountsAsWordProcessorsDo) {
  using namespace htm2txt::office;
  // One object holds the definitions, their instances and the running counts. The calls to Next
  // below are one long sequence: each moves a count on, so adding, removing or reordering a line
  // changes the numbers expected after it.
  Numbering N;
  // The levels are filled in through the reference before any instance of the definition is made.
  ListDefinition& D = N.Definition(7);
  // In a pattern %1 stands for the number of the outermost level and %2 for that of the next, so
  // level 1 shows "1.a)" with the outer number in front. The third value is the level's start.
  D.Levels[0] = {NumberStyle::Decimal, "%1.", 1, -1, false};
  D.Levels[1] = {NumberStyle::LowerLetter, "%1.%2)", 1, -1, false};
  // Starts at 3, which is why the first number of this level is III and not I.
  D.Levels[2] = {NumberStyle::UpperRoman, "%3", 3, -1, false};
  // Three instances of one definition share one count: below, instance 1 reaches 2 and instance 2
  // goes on with 3.
  N.Instance(1, 7);
  N.Instance(2, 7);  // continues instance 1
  N.Instance(3, 7);
  // The arguments are the instance, the level and the number to start from.
  N.Override(3, 0, 10);  // starts again at 10, and the others count on from there
  EXPECT_EQ(N.Next(1, 0), "1.");
  EXPECT_EQ(N.Next(1, 1), "1.a)");
  EXPECT_EQ(N.Next(1, 1), "1.b)");
  EXPECT_EQ(N.Next(1, 2), "III");
  EXPECT_EQ(N.Next(1, 0), "2.");
  // The count had reached b; the step of level 0 to 2 sends it back to a, and the pattern picks up
  // the new outer number.
  EXPECT_EQ(N.Next(1, 1), "2.a)") << "a level restarts after the level above";
  EXPECT_EQ(N.Next(2, 0), "3.") << "another instance of the definition continues";
  // The override takes effect at the first use of the instance and not again: the next call gives
  // 11, not 10 once more.
  EXPECT_EQ(N.Next(3, 0), "10.");
  EXPECT_EQ(N.Next(3, 0), "11.");
  EXPECT_EQ(N.Next(1, 0), "12.") << "after an override the instances count on together";
  N.Instance(4, 7);
  // Instance 4 leaves the shared count: it begins at 1 though the others stand at 12, and instance
  // 2 then goes on with 13 as if instance 4 had not been used.
  N.CountApart(4);
  EXPECT_EQ(N.Next(4, 0), "1.") << "an instance that counts apart";
  EXPECT_EQ(N.Next(2, 0), "13.");
  // An instance never declared yields an empty label, so a paragraph that names one can still be
  // written.
  EXPECT_EQ(N.Next(99, 0), "") << "an unknown instance";
}

TEST(Numbering, StylesAndBullets) {
  using namespace htm2txt::office;
  // Past z the letters are doubled and not counted like digits: 26 is z, 27 aa, 28 bb. DecimalZero
  // fills up to two digits, so 3 becomes 03 and 12 stays. 1994 and 4 go through the subtractive
  // Roman forms, CM, XC and IV.
  const struct {
    int64_t Number;
    NumberStyle Style;
    const char* Shown;
  } Cases[] = {{4, NumberStyle::LowerRoman, "iv"},   {1994, NumberStyle::UpperRoman, "MCMXCIV"},
               {28, NumberStyle::LowerLetter, "bb"}, {3, NumberStyle::DecimalZero, "03"},
               {12, NumberStyle::DecimalZero, "12"}, {26, NumberStyle::UpperLetter, "Z"}};
  for (const auto& C : Cases) {
    std::string Out;
    AppendNumber(C.Number, C.Style, Out);
    EXPECT_EQ(Out, C.Shown) << C.Shown;
  }
  // The three bytes are UTF-8 for U+F0B7, in the private area where symbol fonts keep their
  // characters. Without the font the code point shows nothing useful, so an ordinary bullet takes
  // its place.
  EXPECT_EQ(PlainBullet("\xEF\x82\xB7"), "\u2022") << "Symbol's bullet";
  // U+F0A7, from the same private area, becomes a small black square.
  EXPECT_EQ(PlainBullet("\xEF\x82\xA7"), "\u25AA") << "Wingdings' square";
  // A bullet that is an ordinary character stays as it is.
  EXPECT_EQ(PlainBullet("-"), "-");
}

// ---------------------------------------------------------------------------
// Documents made here, read back.

// Each of InOrder is found in the text after the one before it, and none of
// Absent anywhere: the rules' effects, whatever blank lines and indentation
// the writer gives them.
struct TextCase {
  // Shown in front of each failure, since the rows of a table share the same lines of code.
  const char* Name;
  std::string Document;
  // Matched one after another without overlap, so a piece listed twice, such as "1.", must stand
  // in the text twice.
  std::vector<std::string> InOrder;
  // The default lets a row end after InOrder when nothing has to be missing.
  std::vector<std::string> Absent = {};
};

// Converts the document with the default limits and then checks the text. A status other than Done
// is recorded with the problems told, and the text is compared all the same, which shows how far
// the conversion came.
void ExpectText(const TextCase& C) {
  const Converted Got = Convert(C.Document);
  EXPECT_EQ(Got.Status, ConvertStatus::Done) << C.Name << ": " << Got.Said;
  // Where the next search begins: just behind the last piece found.
  std::size_t At = 0;
  for (const std::string& Wanted : C.InOrder) {
    const std::size_t Found = Got.Text.find(Wanted, At);
    EXPECT_NE(Found, std::string::npos) << C.Name << ": \"" << Wanted << "\" (in order) in:\n" << Got.Text;
    // After a miss there is no place to go on from: Found is npos, and adding to it would wrap
    // round to a small number. The pieces behind it are therefore not reported.
    if (Found == std::string::npos) return;
    // With "1. one", finding "1." at 0 moves At to 2, so the next search cannot match the same
    // characters again.
    At = Found + Wanted.size();
  }
  // Searched from the start of the text, not from At, so an unwanted piece in the title lines
  // counts too. A short one such as "3" must therefore not occur anywhere else in its document.
  for (const std::string& Unwanted : C.Absent)
    EXPECT_EQ(Got.Text.find(Unwanted), std::string::npos) << C.Name << ": \"" << Unwanted << "\" in:\n" << Got.Text;
}

// One run, to be joined with others inside Para. Properties go into w:rPr, ahead of the text; the
// spaces at the ends of Text are kept, which the cases need where two runs meet within a sentence.
std::string R(const std::string& Text, const std::string& Properties = "") {
  return "<w:r>" + (Properties.empty() ? "" : "<w:rPr>" + Properties + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         Text + "</w:t></w:r>";
}

// Takes finished runs where P takes plain text, so that a paragraph can mix formatted runs,
// fields, notes and drawings.
std::string Para(const std::string& Runs, const std::string& Properties = "") {
  return "<w:p>" + (Properties.empty() ? "" : "<w:pPr>" + Properties + "</w:pPr>") + Runs + "</w:p>";
}

// Three definitions: 0 counts "1." with "a)" below it, 1 is a bullet in Symbol's private
// character, 2 counts in Roman numerals from 4. Instances 1, 3, 4, 6 and 7 all use definition 0.
// Of these, 4 starts level 0 again at 1, 7 does so for level 1, and 6 for both. Instance 2 is the
// bullet, and 5 the Roman list that the style "Steps" uses.
const std::string ListLevels =
    "<w:abstractNum w:abstractNumId=\"0\">"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%2)\"/></w:lvl>"
    "</w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
    "<w:lvlText w:val=\"\xEF\x82\xB7\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"4\"/>"
    "<w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\">"
    "<w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>"
    "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"2\"/></w:num>"
    "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"
    "</w:lvlOverride><w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>"
    "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"1\"/>"
    "</w:lvlOverride></w:num>";

// Three ways to be a heading: by the name "heading 2", by being based on such a style, and by an
// outline level of its own. "Steps" gives its paragraphs list instance 5 without a numPr of
// theirs, and "Secret" hides the runs that name it. The numbering cases that use these styles need
// ListLevels beside them.
const std::string HeadingStyles =
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Mine\"><w:basedOn w:val=\"Heading2\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Outlined\"><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Steps\"><w:pPr><w:numPr><w:numId w:val=\"5\"/></w:numPr></w:pPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Secret\"><w:rPr><w:vanish/></w:rPr></w:style>";

// Each row builds a DOCX out of a few fragments and names what its text must and must not hold.
// The heading row asks for the words alone, so it does not tell how a heading is marked in the
// text.
TEST(Docx, Text) {
  // The list rows by number: instance 1 gives 1., a), b), and after a plain paragraph 2., with a)
  // again below it. Instance 3 shares the definition and goes on to 3., while instance 4 overrides
  // level 0 and shows 1. In the row with instance 6, its items on level 1 show a) and b), and
  // instance 4 still follows with 2., as its outer count was left alone. In the row after,
  // instance 4 gives 1. and instance 3 then 2., and level 1 runs a), b) across instances 7 and 1.
  const TextCase Cases[] = {
      {"frame", Docx({.Body = P("Body."), .Properties = "<dc:title>The Title</dc:title><dc:creator>Ann</dc:creator>"
                                                        "<dc:subject>About</dc:subject><cp:keywords>a, b</cp:keywords>"}),
       {"Title: The Title", "Author: Ann", "Description: About", "Keywords: a, b", "Content:", "Body."}},
      {"paragraphs and runs", Docx({.Body = Para(R("one ") + R("run")) + P("two")}), {"one run", "two"}},
      {"headings by name, base style and outline level",
       Docx({.Body = P("Named", "<w:pStyle w:val=\"Heading2\"/>") + P("Based", "<w:pStyle w:val=\"Mine\"/>") +
                     P("Outlined", "<w:pStyle w:val=\"Outlined\"/>") + P("Direct", "<w:outlineLvl w:val=\"2\"/>"),
             .Styles = HeadingStyles}),
       {"Named", "Based", "Outlined", "Direct"}},
      {"numbered lists continue across interruptions and restart by override",
       Docx({.Body = Numbered("one", 1, 0) + Numbered("sub", 1, 1) + Numbered("sub2", 1, 1) + P("between") +
                     Numbered("two", 1, 0) + Numbered("sub3", 1, 1) + Numbered("three", 3, 0) +
                     Numbered("again", 4, 0) + Numbered("bullet", 2, 0),
             .Numbering = ListLevels}),
       {"1.", "one", "a)", "sub", "b)", "sub2", "between", "2.", "two", "a)", "sub3", "3.", "three", "1.", "again",
        "\u2022", "bullet"}},
      {"an inner list that counts on its own leaves the outer one's count",
       Docx({.Body = Numbered("x1", 4, 0) + Numbered("inner", 6, 1) + Numbered("inner2", 6, 1) + Numbered("x2", 4, 0),
             .Numbering = ListLevels}),
       {"1.", "x1", "a)", "inner", "b)", "inner2", "2.", "x2"}},
      {"instances of one definition count on together, each override once (as LibreOffice writes lists)",
       Docx({.Body = Numbered("p", 4, 0) + Numbered("q", 3, 0) + Numbered("r", 7, 1) + Numbered("s", 1, 1) +
                     Numbered("t", 3, 0),
             .Numbering = ListLevels}),
       {"1.", "p", "2.", "q", "a)", "r", "b)", "s", "3.", "t"}},
      {"numbering from the paragraph's style, with its start",
       Docx({.Body = P("first", "<w:pStyle w:val=\"Steps\"/>") + P("second", "<w:pStyle w:val=\"Steps\"/>"),
             .Styles = HeadingStyles,
             .Numbering = ListLevels}),
       {"IV.", "first", "V.", "second"}},
      {"a table's header row", Docx({.Body = "<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>" + P("Name") +
                                             "</w:tc><w:tc>" + P("Value") + "</w:tc></w:tr><w:tr><w:tc>" + P("x") +
                                             "</w:tc><w:tc>" + P("1") + "</w:tc></w:tr></w:tbl>"}),
       {"Name | Value", "x | 1"}},
      {"tables one row a line", Docx({.Body = "<w:tbl><w:tblPr/><w:tr><w:tc>" + P("a") + "</w:tc><w:tc>" + P("b") +
                                             "</w:tc></w:tr><w:tr><w:tc>" + P("c") + "</w:tc><w:tc>" + P("d") +
                                             "</w:tc></w:tr></w:tbl>"}),
       {"a | b", "c | d"}},
      {"footnotes after the body, endnotes numbered i, ii",
       Docx({.Body = Para(R("Claim") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" + R(" and more") +
                          "<w:r><w:endnoteReference w:id=\"5\"/></w:r>") +
                     P("Last body line."),
             .Footnotes = "<w:footnote w:type=\"separator\" w:id=\"-1\">" + P("----") + "</w:footnote>"
                          "<w:footnote w:id=\"2\">" + Para("<w:r><w:footnoteRef/></w:r>" + R(" The source.")) +
                          "</w:footnote><w:footnote w:id=\"3\">" + P("Never referred to") + "</w:footnote>",
             .Endnotes = "<w:endnote w:id=\"5\">" + P("An endnote.") + "</w:endnote>"}),
       {"Claim", "1", " and more", "i", "Last body line.", "The source.", "An endnote."},
       {"----", "Never referred to"}},
      {"tracked changes accepted", Docx({.Body = Para(R("kept ") + "<w:ins w:id=\"1\">" + R("inserted ") +
                                                      "</w:ins><w:del w:id=\"2\"><w:r><w:delText>deleted</w:delText>"
                                                      "</w:r></w:del>" + "<w:moveFrom>" + R("moved away") +
                                                      "</w:moveFrom><w:moveTo>" + R("moved here") + "</w:moveTo>")}),
       {"kept inserted moved here"},
       {"deleted", "moved away"}},
      {"fields show their result", Docx({.Body = Para("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>"
                                                     " REF _Ref1 \\h </w:instrText></w:r><w:r><w:fldChar "
                                                     "w:fldCharType=\"separate\"/></w:r>" + R("Table 3") +
                                                     "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + R(" and ") +
                                                     "<w:fldSimple w:instr=\" SEQ Figure \">" + R("7") +
                                                     "</w:fldSimple>")}),
       {"Table 3 and 7"},
       {"REF", "_Ref1", "SEQ"}},
      {"page numbers of a table of contents left out",
       Docx({.Body = Para(R("Intro") + "<w:r><w:tab/></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
                          "<w:instrText> PAGEREF _Toc1 \\h </w:instrText></w:r><w:r><w:fldChar "
                          "w:fldCharType=\"separate\"/></w:r>" + R("42") +
                          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")}),
       {"Intro"},
       {"42"}},
      {"hidden text left out", Docx({.Body = Para(R("shown ") + R("hidden", "<w:vanish/>") +
                                                  R("styled", "<w:rStyle w:val=\"Secret\"/>") + R("end")),
                                     .Styles = HeadingStyles}),
       {"shown end"},
       {"hidden", "styled"}},
      {"tabs, breaks, hyphens and symbols",
       Docx({.Body = Para(R("a") + "<w:r><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:softHyphen/><w:t>d</w:t>"
                                     "<w:noBreakHyphen/><w:t>e\xC2\xAD" "f</w:t><w:sym w:font=\"Symbol\" w:char=\"F061\"/>"
                                     "<w:sym w:font=\"Wingdings\" w:char=\"F0A7\"/></w:r>")}),
       {"a b", "cd\u2011ef\u03B1\u25AA"}},
      {"symbol fonts' runs as the characters they draw",
       Docx({.Body = Para(R("ab ") + R("abg\xEF\x82\xB3" "2 ", "<w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\"/>") +
                          R("\xEF\x83\xBCl\xEF\x83\xA8", "<w:rFonts w:hAnsi=\"Wingdings\"/>") + R(" ab"))}),
       {"ab αβγ≥2 ✓●➡ ab"}},
      {"image alt text and text boxes in place",
       Docx({.Body = Para(R("Before ") + "<w:r><w:drawing><wp:inline xmlns:wp=\"x\"><wp:docPr id=\"1\" name=\"P\" "
                          "descr=\"A red house\"/></wp:inline></w:drawing></w:r>" +
                          "<w:r><mc:AlternateContent xmlns:mc=\"m\"><mc:Choice><w:drawing><w:txbxContent>" +
                          P("Boxed text") + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
                          "<w:txbxContent>" + P("Boxed text") + "</w:txbxContent></w:pict></mc:Fallback>"
                          "</mc:AlternateContent></w:r>" + R("after"))}),
       {"Before", "[A red house]", "Boxed text", "after"}},
      {"entities are never expanded",
       Docx({.Body = "<!DOCTYPE w [<!ENTITY boom \"BOOM\">]>" + P("a &amp; b &boom; &#x263A;")}),
       {"a & b", "\u263A"},
       {"BOOM"}},
  };
  // Some literals in the rows are split, as in "e\xC2\xAD" "f", because a hex escape takes in
  // every hex digit that follows it: joined up, the f would become part of the number. In the
  // field rows, what stands between "begin" and "separate" is the instruction, and what stands
  // between "separate" and "end" is the result a reader sees. The result of a PAGEREF is dropped
  // as well, since a page number means nothing in plain text.
  for (const TextCase& C : Cases) ExpectText(C);
}

// Word writes a text box twice, as a Choice for newer readers and a Fallback for older ones, with
// the same words in both. A reader that took both would repeat them.
TEST(Docx, HiddenTextInTheBoxDoesNotRepeat) {
  const Converted C = Convert(Docx({.Body = Para("<w:r><mc:AlternateContent xmlns:mc=\"m\"><mc:Choice><w:txbxContent>" +
                                                 P("Once") + "</w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent>" +
                                                 P("Once") + "</w:txbxContent></mc:Fallback></mc:AlternateContent></w:r>")}));
  // The first and the last place of the word must be one and the same.
  EXPECT_EQ(C.Text.find("Once"), C.Text.rfind("Once")) << C.Text;
}

// Ref is the cell's address, such as "B4", and decides its column. Attributes is pasted directly
// behind the address, so it has to begin with a space, as in " t=\"s\"".
std::string Cell(const std::string& Ref, const std::string& Inside, const std::string& Attributes = "") {
  return "<c r=\"" + Ref + "\"" + Attributes + ">" + Inside + "</c>";
}

// What the value means depends on the cell's type attribute: a number without one, a position in
// the shared strings for "s", 1 for TRUE with "b", the text itself for "str".
std::string V(const std::string& Value) { return "<v>" + Value + "</v>"; }

// Cells choose a format by position in cellXfs: 0 is General, 1 the ISO date, 2 the built-in
// percent with two decimals, 3 the EUR amount, 4 the built-in format with thousands. Custom
// formats are numbered from 164. Thus a cell with s="3" leads to format 165. The xf in
// cellStyleXfs is a separate list and does not shift these positions.
const std::string NumberStyles =
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"&quot;EUR &quot;#,##0.00\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"10\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"3\"/></cellXfs>";

// Checks that cells come out as a spreadsheet program displays them and not as they are stored:
// 0.125 as 12.50%, 45292 as a date.
TEST(Xlsx, CellsAsShown) {
  // A formula cell shows its stored result and never the formula, hence the unwanted "A1&". In the
  // row on empty cells, B1 does not occur in the XML but keeps its place between 1 and 3, while
  // the empty D1 at the end is dropped. Row 4 begins at B, so its line starts with an empty field.
  // The -1234.5 has a code with a single section, so its minus sign goes in front of the whole,
  // "EUR" included.
  const TextCase Cases[] = {
      {"values of each kind",
       Xlsx({.Sheets = {{"Data",
                         "<row r=\"1\">" + Cell("A1", V("0"), " t=\"s\"") + Cell("B1", V("1"), " t=\"s\"") +
                             Cell("C1", "<is><t>inline</t></is>", " t=\"inlineStr\"") + "</row>"
                             "<row r=\"2\">" + Cell("A2", V("45292"), " s=\"1\"") + Cell("B2", V("0.125"), " s=\"2\"") +
                             Cell("C2", V("-1234.5"), " s=\"3\"") + Cell("D2", V("1234567"), " s=\"4\"") + "</row>"
                             "<row r=\"3\">" + Cell("A3", V("1"), " t=\"b\"") + Cell("B3", V("#DIV/0!"), " t=\"e\"") +
                             Cell("C3", "<f>A1&amp;B1</f>" + V("cached"), " t=\"str\"") +
                             Cell("D3", "<f>1/3</f>" + V("0.33333333333333331")) + "</row>",
                         ""}},
             .Strings = "<si><t>Name</t></si><si><r><t>Rich </t></r><r><t>text</t></r><rPh><t>phonetic</t></rPh></si>",
             .Styles = NumberStyles}),
       {"Sheet: Data", "Name | Rich text | inline", "2024-01-01 | 12.50% | -EUR 1,234.50 | 1,234,567",
        "TRUE | #DIV/0! | cached | 0.333333333333333"},
       {"phonetic", "A1&"}},
      {"empty cells: inner kept, trailing dropped, empty rows left out",
       Xlsx({.Sheets = {{"S", "<row r=\"1\">" + Cell("A1", V("1")) + Cell("C1", V("3")) + Cell("D1", "") +
                                  "</row><row r=\"2\"/><row r=\"4\">" + Cell("B4", V("x"), " t=\"str\"") + "</row>",
                         ""}}}),
       {"Sheet: S", "1 |  | 3\n", " | x\n"}},
      {"hidden sheets left out, the order kept",
       Xlsx({.Sheets = {{"One", "<row>" + Cell("A1", V("1")) + "</row>", ""},
                        {"Secret", "<row>" + Cell("A1", V("2")) + "</row>", "hidden"},
                        {"Very", "<row>" + Cell("A1", V("3")) + "</row>", "veryHidden"},
                        {"Two", "<row>" + Cell("A1", V("4")) + "</row>", ""}}}),
       {"Sheet: One", "1", "Sheet: Two", "4"},
       {"Secret", "Very"}},
      {"the 1904 date system",
       Xlsx({.Sheets = {{"D", "<row>" + Cell("A1", V("0"), " s=\"1\"") + "</row>", ""}},
             .Styles = NumberStyles,
             .Date1904 = true}),
       {"1904-01-01"}},
  };
  for (const TextCase& C : Cases) ExpectText(C);
}

// The style's name refers to one the test defines in OdfParts::Automatic or Styles; with none the
// attribute is left out.
std::string OdfP(const std::string& Inside, const std::string& Style = "") {
  return "<text:p" + (Style.empty() ? "" : " text:style-name=\"" + Style + "\"") + ">" + Inside + "</text:p>";
}

// The second level of "Num" displays two levels, so below item 1 it shows "1.a)", the outer number
// in front of its own. "Dots" has a bullet on its first level and no other.
const std::string OdfLists =
    "<text:list-style style:name=\"Num\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" "
    "style:num-suffix=\".\"/><text:list-level-style-number text:level=\"2\" style:num-format=\"a\" "
    "style:num-suffix=\")\" text:display-levels=\"2\"/></text:list-style>"
    "<text:list-style style:name=\"Dots\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\u2022\"/>"
    "</text:list-style>";

// The same ground as the DOCX cases, with OpenDocument's own ways of saying things: spaces as
// elements with a count, notes placed inside the sentence they belong to, deleted text collected
// at the head of the body.
TEST(Odt, Text) {
  // The list row in numbers: the first list counts 1., 2.; the next has continue-numbering and
  // goes on with 3.; the one after has not and begins at 1., until an item with start-value 7. The
  // last names the first list by its id and goes on with 4., past the bullets and the restarted
  // list in between. In the table of contents only the number behind the last tab is a page: the
  // 17 goes, while the 1 in front of "Methods" stays.
  const TextCase Cases[] = {
      {"frame: the author is the initial creator",
       Odf({.Body = OdfP("Body."), .Meta = "<dc:title>T</dc:title><dc:creator>Last editor</dc:creator>"
                                          "<meta:initial-creator>First</meta:initial-creator>"
                                          "<meta:keyword>k1</meta:keyword><meta:keyword>k2</meta:keyword>"}),
       {"Title: T", "Author: First", "Keywords: k1, k2", "Body."},
       {"Last editor"}},
      {"headings, spaces, tabs and breaks",
       Odf({.Body = "<text:h text:outline-level=\"2\">Head</text:h>" +
                    OdfP("a<text:s text:c=\"2\"/>b<text:tab/>c<text:line-break/>d<text:soft-page-break/>e")}),
       {"Head", "a", "b c", "de"}},
      {"lists numbered, nested, continued and restarted",
       Odf({.Body = "<text:list xml:id=\"first\" text:style-name=\"Num\"><text:list-item>" + OdfP("one") +
                    "<text:list><text:list-item>" + OdfP("sub") + "</text:list-item></text:list></text:list-item>"
                    "<text:list-item>" + OdfP("two") + "</text:list-item></text:list>" + OdfP("between") +
                    "<text:list text:style-name=\"Num\" text:continue-numbering=\"true\"><text:list-item>" +
                    OdfP("three") + "</text:list-item></text:list><text:list text:style-name=\"Num\"><text:list-item>" +
                    OdfP("restarted") + "</text:list-item><text:list-item text:start-value=\"7\">" + OdfP("seven") +
                    "</text:list-item></text:list><text:list text:style-name=\"Dots\"><text:list-item>" + OdfP("dot") +
                    "</text:list-item></text:list><text:list text:style-name=\"Num\" text:continue-list=\"first\">"
                    "<text:list-item>" + OdfP("four") + "</text:list-item></text:list>",
             .Styles = OdfLists}),
       {"1.", "one", "1.a)", "sub", "2.", "two", "between", "3.", "three", "1.", "restarted", "7.", "seven", "\u2022",
        "dot", "4.", "four"}},
      {"notes after the body, their citation in the sentence",
       Odf({.Body = OdfP("Claim<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
                         "<text:note-body>" + OdfP("The source.") + "</text:note-body></text:note> goes on.") +
                    OdfP("Last body line.")}),
       {"Claim", "1", "goes on.", "Last body line.", "The source."}},
      {"tracked changes accepted, annotations and hidden text left out",
       Odf({.Body = "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion>" + OdfP("deleted") +
                    "</text:deletion></text:changed-region></text:tracked-changes>" +
                    OdfP("kept <text:change-start text:change-id=\"c2\"/>inserted<text:change-end text:change-id=\"c2\"/>"
                         "<office:annotation><text:p>a comment</text:p></office:annotation>"
                         " <text:span text:style-name=\"H\">hidden</text:span>end"),
             .Automatic = "<style:style style:name=\"H\" style:family=\"text\"><style:text-properties "
                          "text:display=\"none\"/></style:style>"}),
       {"kept inserted end"},
       {"deleted", "a comment", "hidden"}},
      {"a table of contents keeps its entries, not their page numbers",
       Odf({.Body = "<text:table-of-content><text:index-body><text:index-title>" + OdfP("Contents") +
                    "</text:index-title>" + OdfP("Intro<text:tab/>3") + OdfP("1<text:tab/>Methods<text:tab/>17") +
                    "</text:index-body></text:table-of-content>" + OdfP("Body after.")}),
       {"Contents", "Intro", "1 Methods", "Body after."},
       {"3", "17"}},
      {"tables, frames' alt text and text boxes",
       Odf({.Body = "<table:table><table:table-row><table:table-cell>" + OdfP("a") + "</table:table-cell><table:table-cell>" +
                    OdfP("b") + "</table:table-cell></table:table-row></table:table>" +
                    OdfP("x<draw:frame><draw:image/><svg:title>A chart</svg:title></draw:frame>"
                         "<draw:frame><draw:text-box>" + OdfP("In a box") + "</draw:text-box></draw:frame>y")}),
       {"a | b", "x", "[A chart]", "In a box", "y"}},
  };
  for (const TextCase& C : Cases) ExpectText(C);
}

// A flat file is the whole document as one XML text, with no zip around it: metadata, styles and
// body all stand under the root element.
TEST(Odt, FlatFiles) {
  // Type completes the mimetype on the root element, the one place where this file states its
  // kind. The page header sits in a master page and must not show up in the text.
  auto Flat = [](const std::string& Type, const std::string& Inside) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document " + OdfNames +
           " office:mimetype=\"application/vnd.oasis.opendocument." + Type + "\"><office:meta><dc:title>Flat</dc:title>"
           "</office:meta><office:styles>" + OdfLists + "</office:styles><office:master-styles><style:master-page>"
           "<style:header><text:p>Page header</text:p></style:header></style:master-page></office:master-styles>"
           "<office:body>" + Inside + "</office:body></office:document>";
  };
  // Both kinds share the head made by Flat, yet the list style in it is used by the first alone.
  const TextCase Cases[] = {
      {"a flat text", Flat("text", "<office:text><text:list text:style-name=\"Num\"><text:list-item>" + OdfP("one") +
                                       "</text:list-item><text:list-item>" + OdfP("two") +
                                       "</text:list-item></text:list></office:text>"),
       {"Title: Flat", "Content:", "1.", "one", "2.", "two"},
       {"Page header"}},
      {"a flat spreadsheet", Flat("spreadsheet", "<office:spreadsheet><table:table table:name=\"S\"><table:table-row>"
                                                 "<table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell>"
                                                 "<text:p>b</text:p></table:table-cell></table:table-row></table:table>"
                                                 "</office:spreadsheet>"),
       {"Sheet: S", "a | b"}},
  };
  for (const TextCase& C : Cases) ExpectText(C);
  // The mimetype names a kind that is not read, so the file is refused even though its XML is in
  // order.
  EXPECT_EQ(Convert(Flat("presentation", "")).Status, ConvertStatus::BookUnreadable) << "a flat file of another kind";
}

// ODS cells carry their displayed text beside the value, and the text wins: 0.5 appears as the 50%
// of its paragraph.
TEST(Ods, CellsAsShown) {
  // The first row is a value, an empty cell, a merged cell, the cell it covers, and "end", giving
  // "50% |  | merged |  | end": the covered cell holds its place but not its text. The 1000 empty
  // cells after it add nothing. The last row of the sheet is repeated twice and its cell twice
  // within it, so "r | r" must come two times. The sheet "Gone" is hidden through its style, not
  // by an attribute of its own.
  const TextCase Cases[] = {
      {"shown text, repeats, covered cells, hidden sheets",
       Odf({.Spreadsheet = true,
            .Body = "<table:table table:name=\"First\"><table:table-row><table:table-cell office:value-type=\"float\" "
                    "office:value=\"0.5\"><text:p>50%</text:p></table:table-cell><table:table-cell/>"
                    "<table:table-cell table:number-columns-spanned=\"2\"><text:p>merged</text:p></table:table-cell>"
                    "<table:covered-table-cell><text:p>merged</text:p></table:covered-table-cell>"
                    "<table:table-cell><text:p>end</text:p></table:table-cell>"
                    "<table:table-cell table:number-columns-repeated=\"1000\"/></table:table-row>"
                    "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>"
                    "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
                    "table:number-columns-repeated=\"2\"><text:p>r</text:p></table:table-cell></table:table-row>"
                    "</table:table><table:table table:name=\"Gone\" table:style-name=\"ta2\"><table:table-row>"
                    "<table:table-cell><text:p>secret</text:p></table:table-cell></table:table-row></table:table>"
                    "<table:table table:name=\"Last\"><table:table-row><table:table-cell><text:p>z</text:p>"
                    "</table:table-cell></table:table-row></table:table>",
            .Automatic = "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
                         "table:display=\"false\"/></style:style>"}),
       {"Sheet: First", "50% |  | merged |  | end\n", "r | r\n", "r | r\n", "Sheet: Last", "z"},
       {"secret", "Gone", "merged | merged"}},
  };
  for (const TextCase& C : Cases) ExpectText(C);
}

// ---------------------------------------------------------------------------
// Faults.

TEST(Office, Faults) {
  // The base for the faulty documents below. Its body does not refer to the footnote, so the note
  // plays no part until WithNote adds a reference.
  DocxParts Good{.Body = P("Body text."), .Footnotes = "<w:footnote w:id=\"1\">" + P("n") + "</w:footnote>"};
  std::vector<Entry> NoStyles = DocxEntries(Good);
  // Styles are needed before a paragraph can be read rightly, so damage there refuses the
  // document, with no text written, instead of giving part of it.
  std::vector<Entry> DamagedStyles = DocxEntries(Good);
  for (Entry& E : DamagedStyles)
    if (E.Name == "word/styles.xml") E.CrcXor = 1;
  // The same package, but with a reference to note 1 in the body, so that the notes part is
  // needed.
  DocxParts WithNote = Good;
  WithNote.Body = Para(R("Body text.") + "<w:r><w:footnoteReference w:id=\"1\"/></w:r>");
  std::vector<Entry> NotesMissing = DocxEntries(WithNote);
  // Renaming the entry leaves the relationship pointing at word/footnotes.xml, so the document
  // promises a part that the package lacks. The body is intact, and its text must still come out.
  for (Entry& E : NotesMissing)
    if (E.Name == "word/footnotes.xml") E.Name = "word/elsewhere.xml";
  // Past the tokenizer's budget for telling attributes apart, every later
  // one reaches the reader, which keeps no more than a bound.
  std::string ManyAttributes = "<w:p " + std::string(70'000, 'n') + "=\"\"";
  // Adds 1000 attributes with no value, far more than the 256 the expected message names.
  for (int i = 0; i < 1000; ++i) ManyAttributes += " x";
  // The overloaded element stands behind an ordinary paragraph, so that there is text to be kept
  // when the reading stops at it.
  std::vector<Entry> AttributeBomb = DocxEntries({.Body = P("Body text.") + ManyAttributes + "/>"});
  // The sheets hold 1 and 2. With the part of the first renamed away below, the 2 of the second
  // shows that the reading went on behind the gap.
  XlsxParts Sheets{.Sheets = {{"A", "<row>" + Cell("A1", V("1")) + "</row>", ""}, {"B", "<row>" + Cell("A1", V("2")) + "</row>", ""}}};
  std::vector<Entry> SheetMissing = XlsxEntries(Sheets);
  for (Entry& E : SheetMissing)
    if (E.Name == "xl/worksheets/sheet1.xml") E.Name = "xl/worksheets/gone.xml";
  // The manifest says content.xml is encrypted while the part itself is plain XML; the entry in
  // the manifest is enough for the document to be refused.
  OdfParts Locked{.Body = OdfP("x"), .Manifest = "<manifest:file-entry manifest:full-path=\"content.xml\">"
                                                  "<manifest:encryption-data/></manifest:file-entry>"};
  // An OLE2 compound file whose root holds an EncryptedPackage stream.
  const std::string Encrypted = oletest::MakeCompound({{"EncryptedPackage", std::string(600, 'x')}}).Bytes;
  // Three outcomes: a document refused as a whole, with no text; one read in part, with the
  // problem told; and one protected by a password, for which the same message is expected from
  // both families of formats. The encrypted OOXML case holds 600 filler bytes in its stream, so it
  // is known by the stream's name and not by decrypting anything.
  const struct {
    const char* Name;
    std::string Document;
    ConvertStatus Status;
    // Part of the message, not all of it, so a row need not repeat the words around it. An empty
    // string is found in everything and checks nothing.
    std::string Said;
    // False demands an empty text. True only lifts that demand; what the text must hold is checked
    // further down, for incomplete documents.
    bool Text;  // some text was written
  } Cases[] = {
      {"not a zip", "plain text", ConvertStatus::BookUnreadable, "it is not a zip file", false},
      {"a zip of nothing known", ziptest::Zip({{"a.txt", "x"}}), ConvertStatus::BookUnreadable,
       "it is no document this program reads", false},
      {"the main part missing",
       ziptest::Zip({{"[Content_Types].xml", ContentTypes("/word/document.xml", "wordprocessingml.document.main+xml")}}),
       ConvertStatus::BookUnreadable, "word/document.xml is missing from the document", false},
      {"damaged styles", ziptest::Zip(DamagedStyles), ConvertStatus::BookUnreadable,
       "word/styles.xml: an entry's data is damaged", false},
      {"notes' part missing: the rest written", ziptest::Zip(NotesMissing), ConvertStatus::BookIncomplete,
       "word/footnotes.xml is missing from the document", true},
      {"no element's 1000 attributes kept: the text before it written", ziptest::Zip(AttributeBomb),
       ConvertStatus::BookIncomplete, "word/document.xml goes past a bound: an element of more than 256 attributes",
       true},
      {"a sheet missing: the rest written", ziptest::Zip(SheetMissing), ConvertStatus::BookIncomplete,
       "xl/worksheets/sheet1.xml is missing from the document", true},
      {"no visible sheet",
       Xlsx({.Sheets = {{"H", "<row>" + Cell("A1", V("1")) + "</row>", "hidden"}}}),
       ConvertStatus::NothingToRead, "", true},
      {"ODF encrypted", Odf(Locked), ConvertStatus::BookProtected, "is protected by a password and cannot be read", false},
      {"OOXML encrypted", Encrypted, ConvertStatus::BookProtected, "is protected by a password and cannot be read", false},
  };
  // The rows are independent: each converts its own document afresh and checks status, message and
  // text in turn, going on after a failure.
  for (const auto& C : Cases) {
    const Converted Got = Convert(C.Document);
    EXPECT_EQ(Got.Status, C.Status) << C.Name;
    EXPECT_NE(Got.Said.find(C.Said), std::string::npos) << C.Name << ": " << Got.Said;
    if (!C.Text) {
      EXPECT_EQ(Got.Text, "") << C.Name;
    }
    if (C.Status == ConvertStatus::BookIncomplete) {
      // The wanted text hangs on the first letter of the row's name: the two incomplete DOCX rows
      // begin with "n" and must hold "Body text.", while "a sheet missing" must hold the 2 of its
      // second sheet. Renaming a row, or adding an incomplete one, has to respect this.
      EXPECT_NE(Got.Text.find(C.Name[0] == 'n' ? "Body text." : "2"), std::string::npos) << Got.Text;
    }
  }
}

TEST(Office, TextCapStopsABomb) {
  // A sheet of many rows deflates to little; the text stops at the cap,
  // long before the sheet's end.
  std::string Rows;
  // All 200000 rows point to the same shared string, number 0.
  for (int i = 1; i <= 200000; ++i) Rows += "<row r=\"" + std::to_string(i) + "\"><c t=\"s\"><v>0</v></c></row>";
  // A string of 1000 characters, stored once and shown in every row, would make a text of some 200
  // MB out of a small file.
  const std::string Bomb = Xlsx({.Sheets = {{"S", Rows, ""}}, .Strings = "<si><t>" + std::string(1000, 'x') + "</t></si>"});
  // The cap is 1 MiB, which is reached after roughly a thousand of the rows.
  const Converted Got = Convert(Bomb, 1 << 20);
  EXPECT_EQ(Got.Status, ConvertStatus::TextTooLong);
  // The text ends exactly at the cap, 1048576 bytes: what fits is written, and the piece that
  // would cross the limit is cut, not dropped whole.
  EXPECT_EQ(Got.Text.size(), std::size_t{1} << 20);
}

// A body that inflates far and gives no text (an unterminated comment) is
// stopped by the cap on inflated bytes.
TEST(Office, InflatedBytesCapStopsABombWithoutText) {
  // The comment is 8 MiB of dashes with no end, eight times the 1 MiB allowed for inflated bytes.
  // The cap on text is left at 1 GiB, so it cannot be the one that stops the run.
  const Converted Got =
      Convert(ziptest::Zip(DocxEntries({.Body = P("Body text.") + "<!--" + std::string(8 << 20, '-')})), 1 << 30, 1 << 20);
  // Both caps answer with the same status; the message below tells which of them it was.
  EXPECT_EQ(Got.Status, ConvertStatus::TextTooLong);
  // The number is the last argument of the call, 1 << 20, written out: change one and the other
  // must follow. The comparison is exact, so no second problem may be told.
  EXPECT_EQ(Got.Said, "it inflates past the limit of 1048576 bytes (--max-inflated)");
}

TEST(Office, DeepNestingStaysFlat) {
  // A million nested elements cost no stack and no memory of their own.
  std::string Deep;
  // Each turn opens two elements and none is ever closed, so the paragraph lies two million levels
  // deep. A reader that called itself for each level would run out of stack here.
  for (int i = 0; i < 1000000; ++i) Deep += "<w:sdt><w:sdtContent>";
  const Converted Got = Convert(Docx({.Body = Deep + P("deep text")}));
  // The closing tags of the body arrive while all these elements are still open, and the document
  // must count as read in full nonetheless.
  EXPECT_EQ(Got.Status, ConvertStatus::Done) << Got.Said;
  EXPECT_NE(Got.Text.find("deep text"), std::string::npos);
}

TEST(Office, ManySharedStringsSpill) {
  // More shared strings than the pool keeps in memory: the rest are read
  // back from the temporary file.
  std::string Strings, Rows;
  // Close to 8 MB of string data in all; the count has to stay large enough to pass what the pool
  // holds in memory, or the test no longer reaches the file.
  const int Count = 400000;
  for (int i = 0; i < Count; ++i) Strings += "<si><t>string number " + std::to_string(i) + "</t></si>";
  // The first, the middle and the last string, numbers 0, 200000 and 399999: one from the start of
  // the pool, and two from far behind it.
  for (int i : {0, Count / 2, Count - 1})
    Rows += "<row><c t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
  const Converted Got = Convert(Xlsx({.Sheets = {{"S", Rows, ""}}, .Strings = Strings}));
  EXPECT_EQ(Got.Status, ConvertStatus::Done) << Got.Said;
  // The line end in the search makes sure the number stops there, so a longer number with the same
  // beginning does not pass for it.
  for (int i : {0, Count / 2, Count - 1})
    EXPECT_NE(Got.Text.find("string number " + std::to_string(i) + "\n"), std::string::npos) << i;
}

}  // namespace
