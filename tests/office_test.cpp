// Office documents: the shared models (number formats, list numbering) as
// tables of cases, then documents made here from their XML parts, read back
// as text, with their faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/office/number_format.h"
#include "convert/office/numbering.h"

namespace {

using htm2txt::office::DateSystem;

// ---------------------------------------------------------------------------
// Number formats.

struct FormatCase {
  const char* Name;
  double Value;
  const char* Code;
  const char* Shown;
  DateSystem System = DateSystem::From1900;
};

TEST(NumberFormat, ShowsValuesAsSpreadsheetsDo) {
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
    std::string Out = "junk";
    Out.clear();
    htm2txt::office::FormatNumber(C.Value, C.Code, C.System, Out);
    EXPECT_EQ(Out, C.Shown) << C.Name;
  }
}

TEST(NumberFormat, BuiltInsAndText) {
  std::string Out;
  htm2txt::office::FormatNumber(0.5, htm2txt::office::BuiltInFormat(10), DateSystem::From1900, Out);
  EXPECT_EQ(Out, "50.00%");
  Out.clear();
  htm2txt::office::FormatNumber(45292, htm2txt::office::BuiltInFormat(14), DateSystem::From1900, Out);
  EXPECT_EQ(Out, "1/1/2024");
  EXPECT_EQ(htm2txt::office::BuiltInFormat(300), "");
  Out.clear();
  htm2txt::office::FormatText("x", "0;-0;0;\"Sum: \"@", Out);
  EXPECT_EQ(Out, "Sum: x");
  Out.clear();
  htm2txt::office::FormatText("x", "0.00", Out);
  EXPECT_EQ(Out, "x");
}

// ---------------------------------------------------------------------------
// List numbering.

TEST(Numbering, CountsAsWordProcessorsDo) {
  using namespace htm2txt::office;
  Numbering N;
  ListDefinition& D = N.Definition(7);
  D.Levels[0] = {NumberStyle::Decimal, "%1.", 1, -1, false};
  D.Levels[1] = {NumberStyle::LowerLetter, "%1.%2)", 1, -1, false};
  D.Levels[2] = {NumberStyle::UpperRoman, "%3", 3, -1, false};
  N.Instance(1, 7);
  N.Instance(2, 7);  // continues instance 1
  N.Instance(3, 7);
  N.Override(3, 0, 10);  // starts again at 10
  EXPECT_EQ(N.Next(1, 0), "1.");
  EXPECT_EQ(N.Next(1, 1), "1.a)");
  EXPECT_EQ(N.Next(1, 1), "1.b)");
  EXPECT_EQ(N.Next(1, 2), "III");
  EXPECT_EQ(N.Next(1, 0), "2.");
  EXPECT_EQ(N.Next(1, 1), "2.a)") << "a level restarts after the level above";
  EXPECT_EQ(N.Next(2, 0), "3.") << "another instance of the definition continues";
  EXPECT_EQ(N.Next(3, 0), "10.");
  EXPECT_EQ(N.Next(3, 0), "11.");
  EXPECT_EQ(N.Next(99, 0), "") << "an unknown instance";
}

TEST(Numbering, StylesAndBullets) {
  using namespace htm2txt::office;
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
  EXPECT_EQ(PlainBullet("\xEF\x82\xB7"), "\u2022") << "Symbol's bullet";
  EXPECT_EQ(PlainBullet("\xEF\x82\xA7"), "\u25AA") << "Wingdings' square";
  EXPECT_EQ(PlainBullet("-"), "-");
}

}  // namespace
