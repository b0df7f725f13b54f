// Number format codes as spreadsheets read them: the code split into its
// sections (positive; negative; zero; text), the section chosen for the
// value, then its tokens written with the value's digits, or its date and
// time parts. Digits are rounded in decimal, half away from zero, from the
// value's 15 significant digits, as spreadsheets round what they show
// (2.675 with "0.00" shows 2.68 though the double is 2.67499...).
#include "convert/office/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace htm2txt::office {

// ---------------------------------------------------------------------------
// Built-in formats (ECMA-376 Part 1, 18.8.30), as an en-US spreadsheet shows them.

std::string_view BuiltInFormat(int Id) {
  // An id not listed gives an empty code, which IsGeneral takes as General.
  switch (Id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "$#,##0_);($#,##0)";
    case 6: return "$#,##0_);[Red]($#,##0)";
    case 7: return "$#,##0.00_);($#,##0.00)";
    case 8: return "$#,##0.00_);[Red]($#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "";
  }
}

// ---------------------------------------------------------------------------
// Dates.

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard
// Hinnant's algorithms).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day is the last day of its year and the month lengths
  // follow one formula. 1899-12-30: era 4, yoe 299, doy 304, doe 109511, so 584388 + 109511 -
  // 719468 = -25569.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The way back: 719468 moves day 0 to 0000-03-01, and subtracting 146096 before dividing makes the
// division round down for days before it. mp counts months from March, so 10 and 11 are January
// and February of the next year.
CivilDate CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace

CivilDate DateOf(long long Serial, DateSystem System) {
  if (System == DateSystem::From1904) return CivilFromDays(DaysFromCivil(1904, 1, 1) + Serial);
  // The 1900 system counts 1900-02-29, serial 60, a day that never was; day
  // 0 is 1900-01-00.
  if (Serial == 60) return {1900, 2, 29};
  if (Serial == 0) return {1900, 1, 0};
  // Below 60 the base is 1899-12-31, so serial 1 is 1900-01-01 and 59 is 1900-02-28. Above it the
  // base is a day earlier to make up for the day that never was: 61 is 1900-03-01.
  return CivilFromDays(DaysFromCivil(1899, 12, Serial < 60 ? 31 : 30) + Serial);
}

namespace {

// 0 Sunday .. 6 Saturday; serials before 1900-03-01 keep the 1900 system's
// count, in which 1900-01-01 was a Sunday.
int WeekdayOf(long long Serial, DateSystem System) {
  if (System == DateSystem::From1900 && Serial < 61) return static_cast<int>(((Serial % 7) + 7) % 7);
  const long long Days = System == DateSystem::From1904 ? DaysFromCivil(1904, 1, 1) + Serial
                                                        : DaysFromCivil(1899, 12, 30) + Serial;
  // Serial 61 of the 1900 system is day -25508: plus 4 and modulo 7 is -3, and the second modulo
  // brings it to 4, a Thursday.
  return static_cast<int>((((Days + 4) % 7) + 7) % 7);  // 1970-01-01 was a Thursday
}

constexpr std::array<std::string_view, 12> MonthNames = {"January", "February", "March",     "April",
                                                         "May",     "June",     "July",      "August",
                                                         "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};

// ---------------------------------------------------------------------------
// Decimal digits of a value: 0.Digits x 10^Point, from 15 significant digits.

struct Decimal {
  // 123.45 is "12345" with Point 3, and 0.05 is "5" with Point -1, zeros padding the digits to 15.
  std::string Digits;  // no leading zero, unless the value is 0
  int Point = 0;       // digits before the decimal point
};

// The digits of a plain decimal's text (PlainNumber's) times 10^Shift,
// which are its value's own: a double holds 15 significant digits exactly,
// so to_chars would give them back, and taking them costs a tenth as much.
// (A value of at most 15 digits is at least 5e-16 of itself from a point
// where 15 digits round the other way; its double times 100 is within
// 2.3e-16 of it times 100, so a percent's digits are the same too.)
Decimal DecimalOfText(std::string_view Plain, int Shift) {
  // Zeros counts the zeros before the first other digit, on both sides of the point. "0.05":
  // Before is 1 and Zeros ends at 2, so Point is -1; a Shift of 2 makes it 1, which is 5. A minus
  // sign is passed over.
  Decimal D;
  int Before = -1, Zeros = 0;
  for (const char c : Plain) {
    if (c == '.') Before = static_cast<int>(D.Digits.size()) + Zeros;
    else if (c == '0' && D.Digits.empty()) ++Zeros;
    else if (c >= '0' && c <= '9') D.Digits += c;
  }
  if (D.Digits.empty()) {
    D.Digits.assign(1, '0');
    D.Point = 1;
    return D;
  }
  if (Before < 0) Before = static_cast<int>(D.Digits.size()) + Zeros;
  D.Point = Before - Zeros + Shift;
  // Pads, and does not cut: PlainNumber accepts at most 15 digits.
  D.Digits.resize(15, '0');
  return D;
}

// Plain: the value's text when PlainNumber read it, else empty.
Decimal DecimalOf(double Magnitude, std::string_view Plain = {}, int Shift = 0) {
  // The text wins over Magnitude, so Shift must say whatever scaling Magnitude already has.
  if (!Plain.empty()) return DecimalOfText(Plain, Shift);
  Decimal D;
  if (Magnitude == 0 || !std::isfinite(Magnitude)) {
    D.Digits.assign(1, '0');
    D.Point = 1;
    return D;
  }
  char Buffer[40];
  // One digit before the point and 14 after make 15, correctly rounded. In the buffer the 'e' is
  // at 16 and the sign at 17; from_chars does not take a '+', so it is stepped over. 1234.5 gives
  // 1.23450000000000e+03 and Point 4.
  const std::to_chars_result R =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Magnitude, std::chars_format::scientific, 14);
  // d.dddddddddddddde[+-]xx
  D.Digits += Buffer[0];
  D.Digits.append(Buffer + 2, 14);
  int Exponent = 0;
  std::from_chars(Buffer + 17 + (Buffer[17] == '+' ? 1 : 0), R.ptr, Exponent);
  D.Point = Exponent + 1;
  return D;
}

// Rounds D half up to Fraction digits after the point.
void RoundTo(Decimal& D, int Fraction) {
  // Keep is how many digits stay. 2.675 to two places: Point 1, Keep 3, and the fourth digit, 5,
  // turns "267" into "268".
  const long long Keep = static_cast<long long>(D.Point) + Fraction;
  // The value is under a tenth of the last place shown, too small to round up: 0.004 to one place
  // has Keep -1.
  if (Keep < 0) {
    D.Digits.assign(1, '0');
    D.Point = 1;
    return;
  }
  if (Keep >= static_cast<long long>(D.Digits.size())) return;
  const bool Up = D.Digits[static_cast<std::size_t>(Keep)] >= '5';
  D.Digits.resize(static_cast<std::size_t>(Keep));
  if (Up) {
    // Nines turn to zeros and the carry goes left. When it runs off the front, a 1 is put there
    // and the point moves: 9.99 to one place goes from "99" to "100" with Point 2, which is 10.0.
    // With Keep 0 the same step makes 0.05 into 0.1.
    std::size_t i = D.Digits.size();
    while (i > 0 && D.Digits[i - 1] == '9') D.Digits[--i] = '0';
    if (i == 0) {
      D.Digits.insert(D.Digits.begin(), '1');
      ++D.Point;
    } else {
      ++D.Digits[i - 1];
    }
  }
  // Keep was 0 and the first digit below 5: nothing is left, so the value is zero.
  if (D.Digits.empty()) {
    D.Digits.assign(1, '0');
    D.Point = 1;
  }
}

// The digits before the point ("" for none) and Fraction digits after it.
std::string IntegerDigits(const Decimal& D) {
  // Zero gives no digit, so "#.00" can leave the place empty; a '0' placeholder puts its own
  // there. Places past the stored digits are zeros.
  std::string S;
  for (int i = 0; i < D.Point; ++i)
    S += i < static_cast<int>(D.Digits.size()) ? D.Digits[static_cast<std::size_t>(i)] : '0';
  const std::size_t First = S.find_first_not_of('0');
  return First == std::string::npos ? std::string() : S.substr(First);
}

std::string FractionDigits(const Decimal& D, int Fraction) {
  std::string S;
  for (int i = 0; i < Fraction; ++i) {
    // Negative for the zeros between the point and the first digit: 0.05 has At -1, a '0', then 0,
    // the '5'.
    const long long At = static_cast<long long>(D.Point) + i;
    S += At >= 0 && At < static_cast<long long>(D.Digits.size()) ? D.Digits[static_cast<std::size_t>(At)] : '0';
  }
  return S;
}

void Exponent(int E, int MinDigits, bool ShowPlus, std::string& Out) {
  if (E < 0) Out += '-';
  else if (ShowPlus) Out += '+';
  std::string Digits = std::to_string(E < 0 ? -E : E);
  if (static_cast<int>(Digits.size()) < MinDigits)
    Digits = std::string(static_cast<std::size_t>(MinDigits) - Digits.size(), '0') + Digits;
  Out += Digits;
}

void General(double Value, std::string& Out, std::string_view Plain = {}) {
  if (std::isnan(Value)) return void(Out += "#NUM!");
  // A whole number below 10^15 is its own 15 digits: written at once, as
  // most of a sheet's numbers are.
  if (std::fabs(Value) < 1e15 && Value == std::trunc(Value)) {
    char Buffer[24];
    const std::to_chars_result R = std::to_chars(Buffer, Buffer + sizeof Buffer, static_cast<long long>(Value));
    return void(Out.append(Buffer, R.ptr));
  }
  if (Value < 0) Out += '-';
  Decimal D = DecimalOf(std::fabs(Value), Plain);
  if (D.Digits == "0") return void(Out += '0');
  while (D.Digits.size() > 1 && D.Digits.back() == '0') D.Digits.pop_back();
  // Beyond these bounds the number goes to scientific form: 0.00001 has Point -4 and is written
  // out, 0.000001 has -5 and is "1E-06"; 10^15 has 16 and is "1E+15".
  if (D.Point > 15 || D.Point < -4) {
    Out += D.Digits[0];
    if (D.Digits.size() > 1) {
      Out += '.';
      Out.append(D.Digits, 1);
    }
    Out += 'E';
    Exponent(D.Point - 1, 2, true, Out);
    return;
  }
  const std::string Integer = IntegerDigits(D);
  Out += Integer.empty() ? "0" : Integer;
  const int Fraction = static_cast<int>(D.Digits.size()) - D.Point;
  if (Fraction > 0) {
    Out += '.';
    Out += FractionDigits(D, Fraction);
  }
}

// ---------------------------------------------------------------------------
// The code: its sections and their tokens.

enum class Tok : uint8_t {
  Literal,      // Text shown as it is
  Digit,        // '0', '#' or '?' in Text[0]
  Point,        // '.'
  Thousands,    // ','
  Percent,
  Exp,          // "E+", "E-"
  Slash,        // a fraction's '/'
  At,           // the text
  General,
  Year, Month, Day, Hour, Minute, Second,  // Count letters
  Elapsed,      // [h], [m], [s]: Text[0] the unit
  AmPm,         // Text "AM/PM" or "A/P" as written
  SubSecond,    // '.' followed by Count zeros after seconds
};

struct Token {
  Tok Kind;
  std::string Text;
  int Count = 0;
};

// What writing a number needs of its section's tokens, found once when the
// section is read rather than for every cell.
struct NumberShape {
  // Each Percent multiplies by 100 and each Scale divides by 1000. Sharp, a '#' before the point,
  // makes the exponent go in steps of the integer placeholders' count when there are several.
  int Percent = 0, Integer = 0, Fraction = 0, ExpDigits = 0, Scale = 0;
  bool Grouped = false, Sharp = false, Slash = false, HasGeneral = false;
  int Exp = -1;  // the exponent's token
  std::string IntegerKinds, FractionKinds;  // each placeholder's '0', '#' or '?', before and after the point
};

// Op ends in a zero so that Holds can compare it as a string.
struct Section {
  std::vector<Token> Tokens;
  bool IsDate = false;
  bool HasCondition = false;
  char Op[3] = {0, 0, 0};
  double Against = 0;
  NumberShape Shape;
};

NumberShape ShapeOf(const std::vector<Token>& Tokens) {
  NumberShape N;
  bool InFraction = false, InExp = false;
  for (std::size_t i = 0; i < Tokens.size(); ++i) {
    const Token& T = Tokens[i];
    N.Slash = N.Slash || T.Kind == Tok::Slash;
    N.HasGeneral = N.HasGeneral || T.Kind == Tok::General;
    if (T.Kind == Tok::Percent) ++N.Percent;
    if (T.Kind == Tok::Point && !InExp) InFraction = true;
    if (T.Kind == Tok::Exp) N.Exp = static_cast<int>(i);  // the last one, as written
    if (T.Kind == Tok::Exp) InExp = true;
    if (T.Kind == Tok::Digit) {
      if (InExp) ++N.ExpDigits;
      else if (InFraction) ++N.Fraction, N.FractionKinds += T.Text[0];
      else {
        ++N.Integer;
        N.Sharp = N.Sharp || T.Text[0] == '#';
      }
    }
  }
  // Stops where the count in Integer stopped, so IntegerKinds has exactly Integer characters;
  // WriteNumber indexes it by placeholder.
  for (const Token& T : Tokens) {
    if (T.Kind == Tok::Point || T.Kind == Tok::Exp) break;
    if (T.Kind == Tok::Digit) N.IntegerKinds += T.Text[0];
  }
  // A ',' between integer digits groups thousands; ',' right after the last
  // digit (before the point or the end) divides by 1000.
  for (std::size_t i = 0; i < Tokens.size(); ++i) {
    // In "#,##0," the first comma has digits on both sides and groups, the last has none after it
    // and adds one to Scale, so 1234567 shows as 1,235. A comma before the first digit does
    // neither.
    if (Tokens[i].Kind != Tok::Thousands) continue;
    bool DigitBefore = false, DigitAfter = false;
    for (std::size_t j = 0; j < i; ++j) DigitBefore = DigitBefore || Tokens[j].Kind == Tok::Digit;
    for (std::size_t j = i + 1; j < Tokens.size() && Tokens[j].Kind != Tok::Point; ++j)
      DigitAfter = DigitAfter || Tokens[j].Kind == Tok::Digit;
    if (DigitBefore && DigitAfter) N.Grouped = true;
    else if (DigitBefore) ++N.Scale;
  }
  return N;
}

// The sections of Code, split at ';' outside quotes, escapes and brackets.
std::vector<std::string_view> SplitSections(std::string_view Code) {
  // The parts are views into Code, which must outlive them. At least one is returned, so callers
  // may use the first: an empty code is one empty section, "0;;" is three.
  std::vector<std::string_view> Parts;
  std::size_t Start = 0;
  bool Quoted = false;
  int Bracket = 0;
  for (std::size_t i = 0; i < Code.size(); ++i) {
    const char c = Code[i];
    if (Quoted) {
      if (c == '"') Quoted = false;
    } else if (c == '"') {
      Quoted = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      ++Bracket;
    } else if (c == ']') {
      if (Bracket > 0) --Bracket;
    } else if (c == ';' && Bracket == 0) {
      Parts.push_back(Code.substr(Start, i - Start));
      Start = i + 1;
    }
  }
  Parts.push_back(Code.substr(Start));
  return Parts;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Joining neighbours matters beyond saving tokens: in "# ?/16" the 1 and the 6 arrive one by one,
// and WriteFraction reads the denominator from a single literal.
void AddLiteral(Section& S, std::string_view Text) {
  if (!S.Tokens.empty() && S.Tokens.back().Kind == Tok::Literal) S.Tokens.back().Text += Text;
  else S.Tokens.push_back({Tok::Literal, std::string(Text)});
}

// A bracket's content: a colour and a locale say nothing; [$€-407] shows
// "€"; [h] [mm] [ss] are elapsed time; [>100] a condition.
void Bracket(Section& S, std::string_view In) {
  if (In.empty()) return;
  if (In[0] == '$') {
    const std::size_t Dash = In.find('-');
    AddLiteral(S, In.substr(1, Dash == std::string_view::npos ? std::string_view::npos : Dash - 1));
    return;
  }
  const char c = Lower(In[0]);
  // Every letter must be the same, which tells [mm] from a word that begins with one of them.
  if ((c == 'h' || c == 'm' || c == 's') && In.find_first_not_of(In[0]) == std::string_view::npos) {
    S.Tokens.push_back({Tok::Elapsed, std::string(1, c), static_cast<int>(In.size())});
    S.IsDate = true;
    return;
  }
  if (c == '<' || c == '>' || c == '=') {
    // Two operator characters at most, the rest is the number: ">=100" gives Op ">=" and 100. What
    // cannot be read as a number is 0.
    std::size_t n = 0;
    while (n < In.size() && n < 2 && (In[n] == '<' || In[n] == '>' || In[n] == '=')) {
      S.Op[n] = In[n];
      ++n;
    }
    S.HasCondition = true;
    S.Against = std::strtod(std::string(In.substr(n)).c_str(), nullptr);
  }
}

bool StartsWithNoCase(std::string_view S, std::size_t At, std::string_view Word) {
  // At must not be past the end, or the subtraction wraps.
  if (S.size() - At < Word.size()) return false;
  for (std::size_t i = 0; i < Word.size(); ++i)
    if (Lower(S[At + i]) != Lower(Word[i])) return false;
  return true;
}

// Goes through the code once, each branch taking its characters and moving i on, so the order of
// the tests decides what a character means. Two things need the finished list of tokens: the
// shape, and telling minutes from months.
Section ParseSection(std::string_view Code) {
  Section S;
  bool SeenExp = false;
  for (std::size_t i = 0; i < Code.size();) {
    const char c = Code[i];
    const char l = Lower(c);
    if (c == '"') {
      const std::size_t End = Code.find('"', i + 1);
      AddLiteral(S, Code.substr(i + 1, (End == std::string_view::npos ? Code.size() : End) - i - 1));
      i = End == std::string_view::npos ? Code.size() : End + 1;
    } else if (c == '\\') {
      // One byte; the rest of a longer UTF-8 character falls to the last branch and joins the same
      // literal.
      if (i + 1 < Code.size()) AddLiteral(S, Code.substr(i + 1, 1));
      i += 2;
    } else if (c == '_') {
      AddLiteral(S, " ");  // the width of the next character
      i += 2;
    } else if (c == '*') {
      i += 2;  // fill to the column's width: nothing in a text
    } else if (c == '[') {
      const std::size_t End = Code.find(']', i);
      if (End == std::string_view::npos) break;
      Bracket(S, Code.substr(i + 1, End - i - 1));
      i = End + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      S.Tokens.push_back({Tok::Digit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      // A point right after seconds with zeros behind it is a fraction of a second: "ss.00" gives
      // SubSecond with Count 2. Elsewhere it becomes a Point token.
      if (!S.Tokens.empty() && S.Tokens.back().Kind == Tok::Second && i + 1 < Code.size() && Code[i + 1] == '0') {
        int n = 0;
        while (i + 1 < Code.size() && Code[i + 1] == '0') ++i, ++n;
        S.Tokens.push_back({Tok::SubSecond, "", n});
        ++i;
      } else {
        S.Tokens.push_back({Tok::Point, "."});
        ++i;
      }
    } else if (c == ',') {
      S.Tokens.push_back({Tok::Thousands, ","});
      ++i;
    } else if (c == '%') {
      S.Tokens.push_back({Tok::Percent, "%"});
      ++i;
    } else if (l == 'e' && !SeenExp && i + 1 < Code.size() && (Code[i + 1] == '+' || Code[i + 1] == '-')) {
      S.Tokens.push_back({Tok::Exp, std::string(Code.substr(i, 2))});
      SeenExp = true;
      i += 2;
    } else if (c == '/' && !S.IsDate && !S.Tokens.empty() && S.Tokens.back().Kind == Tok::Digit) {
      // This is a fraction only just after a placeholder and outside a date; the '/' of "m/d/yyyy"
      // goes to the last branch as text.
      S.Tokens.push_back({Tok::Slash, "/"});
      ++i;
    } else if (c == '@') {
      S.Tokens.push_back({Tok::At, "@"});
      ++i;
    } else if (StartsWithNoCase(Code, i, "general")) {
      S.Tokens.push_back({Tok::General, ""});
      i += 7;
    } else if (StartsWithNoCase(Code, i, "am/pm") || StartsWithNoCase(Code, i, "a/p")) {
      // Taken whole before the single letters are tried, or the 'm' of "am/pm" would be read as a
      // month.
      const std::size_t n = StartsWithNoCase(Code, i, "am/pm") ? 5 : 3;
      S.Tokens.push_back({Tok::AmPm, std::string(Code.substr(i, n))});
      S.IsDate = true;
      i += n;
    } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      int n = 0;
      while (i < Code.size() && Lower(Code[i]) == l) ++i, ++n;
      const Tok K = l == 'y' ? Tok::Year : l == 'm' ? Tok::Month : l == 'd' ? Tok::Day : l == 'h' ? Tok::Hour : Tok::Second;
      S.Tokens.push_back({K, "", n});
      S.IsDate = true;
    } else {
      // UTF-8 continuation bytes stay with their lead byte.
      std::size_t n = 1;
      while (i + n < Code.size() && (static_cast<unsigned char>(Code[i + n]) & 0xC0) == 0x80) ++n;
      AddLiteral(S, Code.substr(i, n));
      i += n;
    }
  }
  S.Shape = ShapeOf(S.Tokens);
  if (!S.IsDate) return S;
  // An 'm' after an hour or before a second is minutes.
  for (std::size_t i = 0; i < S.Tokens.size(); ++i) {
    // The nearest token on either side that is not a literal decides. In "m/d/yyyy h:mm" the first
    // 'm' has a day after it and stays a month, the second has an hour before it. "mmm" and longer
    // are month names and are left alone.
    if (S.Tokens[i].Kind != Tok::Month || S.Tokens[i].Count > 2) continue;
    bool Minute = false;
    for (std::size_t j = i; j-- > 0;) {
      const Tok K = S.Tokens[j].Kind;
      if (K == Tok::Literal) continue;
      Minute = K == Tok::Hour || (K == Tok::Elapsed && S.Tokens[j].Text == "h");
      break;
    }
    for (std::size_t j = i + 1; !Minute && j < S.Tokens.size(); ++j) {
      const Tok K = S.Tokens[j].Kind;
      if (K == Tok::Literal) continue;
      Minute = K == Tok::Second || (K == Tok::Elapsed && S.Tokens[j].Text == "s");
      break;
    }
    if (Minute) S.Tokens[i].Kind = Tok::Minute;
  }
  return S;
}

std::string TwoDigits(long long v, int Count) {
  // Pads to two and does not cut, so 100 elapsed hours stay "100".
  std::string S = std::to_string(v);
  if (Count >= 2 && S.size() < 2) S = '0' + S;
  return S;
}

// Value must not be negative; Show sees to it. A negative one would give negative remainders for
// the time of day.
void WriteDate(double Value, const Section& S, DateSystem System, std::string& Out) {
  int SubDigits = 0;
  bool TwelveHours = false;
  for (const Token& T : S.Tokens) {
    if (T.Kind == Tok::SubSecond) SubDigits = T.Count;
    if (T.Kind == Tok::AmPm) TwelveHours = true;
  }
  if (SubDigits > 3) SubDigits = 3;
  const long long Scale = SubDigits == 0 ? 1 : SubDigits == 1 ? 10 : SubDigits == 2 ? 100 : 1000;
  // Rounded once, to seconds or the fraction of one shown, before it is taken apart, so a carry
  // reaches every part: 0.999999 is 86399.91 seconds, rounds to 86400 and shows as the next day at
  // 0:00:00. Rounding the seconds by themselves could show 60.
  const long long Units = std::llround(Value * 86400.0 * static_cast<double>(Scale));
  const long long Seconds = Units / Scale;
  const long long Sub = Units % Scale;
  const long long Serial = Seconds / 86400;
  const long long InDay = Seconds % 86400;
  const CivilDate Date = DateOf(Serial, System);
  const long long Hour = InDay / 3600, Minute = InDay / 60 % 60, Second = InDay % 60;
  for (const Token& T : S.Tokens) {
    switch (T.Kind) {
      case Tok::Year:
        Out += T.Count <= 2 ? TwoDigits(Date.Year % 100, 2) : std::to_string(Date.Year);
        break;
      case Tok::Month:
        if (T.Count <= 2) Out += TwoDigits(Date.Month, T.Count);
        else if (T.Count == 3) Out += MonthNames[static_cast<std::size_t>(Date.Month - 1)].substr(0, 3);
        else if (T.Count == 5) Out += MonthNames[static_cast<std::size_t>(Date.Month - 1)].substr(0, 1);
        else Out += MonthNames[static_cast<std::size_t>(Date.Month - 1)];
        break;
      case Tok::Day:
        if (T.Count <= 2) Out += TwoDigits(Date.Day, T.Count);
        else if (T.Count == 3) Out += DayNames[static_cast<std::size_t>(WeekdayOf(Serial, System))].substr(0, 3);
        else Out += DayNames[static_cast<std::size_t>(WeekdayOf(Serial, System))];
        break;
      case Tok::Hour: {
        long long H = Hour;
        // Hours 0 and 12 both show as 12, and 13 as 1.
        if (TwelveHours) H = H % 12 == 0 ? 12 : H % 12;
        Out += TwoDigits(H, T.Count);
        break;
      }
      case Tok::Minute: Out += TwoDigits(Minute, T.Count); break;
      case Tok::Second: Out += TwoDigits(Second, T.Count); break;
      case Tok::Elapsed: {
        // The whole value in one unit, not the part within a day: 1.5 with [h] is 36.
        const long long Total = T.Text == "h" ? Seconds / 3600 : T.Text == "m" ? Seconds / 60 : Seconds;
        Out += TwoDigits(Total, T.Count);
        break;
      }
      case Tok::SubSecond: {
        std::string Digits = std::to_string(Sub);
        // Sub is below Scale, so it has no more than SubDigits digits: 5 hundredths become "05". A
        // longer Count still shows three.
        Digits = std::string(static_cast<std::size_t>(SubDigits) - Digits.size(), '0') + Digits;
        Out += '.';
        Out += Digits.substr(0, static_cast<std::size_t>(T.Count));
        break;
      }
      case Tok::AmPm: {
        const bool Pm = Hour >= 12;
        if (T.Text.size() == 5) Out += Pm ? "PM" : "AM";
        else Out += Pm ? (T.Text[2] == 'p' ? 'p' : 'P') : (T.Text[0] == 'a' ? 'a' : 'A');
        break;
      }
      case Tok::General: General(Value, Out); break;
      // Placeholders write nothing in a date. A point or a comma does: it is written from its
      // Text, as in "mmm d, yyyy".
      case Tok::Digit: case Tok::Exp: case Tok::Slash: case Tok::At: break;
      default: Out += T.Text; break;
    }
  }
}

// A fraction's digits: the best p/q with q of at most Width digits, or q
// fixed when the code names it ("# ?/8").
void BestFraction(double Fraction, int Width, int Fixed, long long& P, long long& Q) {
  // A denominator named by the code is kept, not reduced: 0.25 with 8 is 2/8.
  if (Fixed > 0) {
    Q = Fixed;
    P = std::llround(Fraction * Fixed);
    return;
  }
  const long long Max = Width >= 3 ? 999 : Width == 2 ? 99 : 9;
  double Best = 2;
  P = 0;
  Q = 1;
  for (long long q = 1; q <= Max; ++q) {
    const long long p = std::llround(Fraction * static_cast<double>(q));
    const double Error = std::fabs(Fraction - static_cast<double>(p) / static_cast<double>(q));
    // The margin lets a later q win just when it is really closer, so 0.5 stays 1/2 and does not
    // become 2/4. Best starts above any possible error, so q = 1 is taken first.
    if (Error < Best - 1e-12) {
      Best = Error;
      P = p;
      Q = q;
    }
  }
}

void WriteFraction(double Magnitude, const Section& S, std::string& Out) {
  // Past 10^15 a double has no fraction left to show, and its whole part
  // would not fit the counts below.
  if (!(Magnitude < 1e15)) return General(Magnitude, Out);
  // Placeholders before the numerator's are the whole part's.
  std::size_t Slash = 0;
  while (S.Tokens[Slash].Kind != Tok::Slash) ++Slash;
  // Walks back over the placeholders touching the slash. In "# ?/?" this stops at the '?', and the
  // '#' before the blank is the whole part's; with none, as in "?/?", the whole value goes into
  // the fraction.
  std::size_t NumeratorAt = Slash;
  while (NumeratorAt > 0 && S.Tokens[NumeratorAt - 1].Kind == Tok::Digit) --NumeratorAt;
  bool Whole = false;
  for (std::size_t i = 0; i < NumeratorAt; ++i) Whole = Whole || S.Tokens[i].Kind == Tok::Digit;
  int Width = 0, Fixed = 0;
  std::size_t After = Slash + 1;
  std::string FixedDigits;
  for (; After < S.Tokens.size() && S.Tokens[After].Kind == Tok::Digit; ++After) ++Width;
  if (Width == 0 && After < S.Tokens.size() && S.Tokens[After].Kind == Tok::Literal) {
    const std::string& L = S.Tokens[After].Text;
    std::size_t n = 0;
    while (n < L.size() && L[n] >= '0' && L[n] <= '9') ++n;
    // Reached when no placeholder follows the slash: the denominator is then digits in a literal,
    // as the 8 of "# ?/8".
    if (n > 0) Fixed = std::atoi(L.substr(0, n).c_str());
  }
  const double WholePart = Whole ? std::floor(Magnitude) : 0;
  long long P = 0, Q = 1;
  BestFraction(Magnitude - WholePart, Width, Fixed, P, Q);
  long long W = static_cast<long long>(WholePart);
  // The fraction rounded up to one: 2.96 with "# ?/?" finds 1/1 and is shown as 3.
  if (Whole && Fixed == 0 && P == Q) {
    ++W;
    P = 0;
  }
  bool WholeWritten = false;
  for (std::size_t i = 0; i < S.Tokens.size(); ++i) {
    const Token& T = S.Tokens[i];
    if (i < NumeratorAt) {
      if (T.Kind == Tok::Digit) {
        // A whole part of 0 is left out beside a fraction, so 0.5 shows no 0, but a value of 0
        // does.
        if (!WholeWritten && (W != 0 || P == 0)) Out += std::to_string(W);
        WholeWritten = true;
      } else if (T.Kind == Tok::Literal) {
        if (P != 0 || !WholeWritten) Out += T.Text;
      }
    } else if (i == NumeratorAt) {
      if (P != 0 || !Whole) Out += std::to_string(P) + "/" + std::to_string(Q);
      i = After - 1;
      if (Fixed > 0) ++i;  // the denominator was written with the numerator
    } else if (T.Kind == Tok::Literal) {
      Out += T.Text;
    }
  }
}

// Value comes without its sign, which Show adds. The digits are made first, as a decimal rounded
// to the fraction placeholders, then dealt out to the integer ones, and at last the tokens are
// walked in order.
void WriteNumber(double Value, const Section& S, std::string& Out, std::string_view Plain) {
  const NumberShape& N = S.Shape;
  if (N.Slash) return WriteFraction(Value, S, Out);
  const int Integer = N.Integer, Fraction = N.Fraction, ExpDigits = N.ExpDigits;
  const bool Grouped = N.Grouped, Sharp = N.Sharp;
  const Token* Exp = N.Exp >= 0 ? &S.Tokens[static_cast<std::size_t>(N.Exp)] : nullptr;
  bool InFraction = false, InExp = false;
  double Magnitude = Value;
  for (int i = 0; i < N.Percent; ++i) Magnitude *= 100;
  for (int i = 0; i < N.Scale; ++i) Magnitude /= 1000;
  // The text's digits serve while only the point has to move: 0.125 with "0%" has "125", Point 0 +
  // 2, and rounds to 13%. With a division by 1000 or a second percent sign the computed Magnitude
  // is used.
  Decimal D = DecimalOf(Magnitude, N.Percent <= 1 && N.Scale == 0 ? Plain : std::string_view(), 2 * N.Percent);
  int E = 0;
  if (Exp != nullptr) {
    const int Lead = Integer > 0 ? Integer : 1;
    if (D.Digits != "0") {
      // "0.00E+00" puts the first digit in the units: 12345 has Point 5, E 4. With a '#' and
      // several placeholders E is a multiple of their count: "##0.0E+0" takes floor(4 / 3) * 3 = 3
      // and shows 12.3E+3. floor, not a cast, keeps this right for small values: 0.012 gets -3.
      E = Sharp && Lead > 1 ? static_cast<int>(std::floor(static_cast<double>(D.Point - 1) / Lead)) * Lead
                            : D.Point - Lead;
      D.Point -= E;
      RoundTo(D, Fraction);
      // Rounding carried into one more digit: 9.999 with "0.00E+00" is 10.00 after RoundTo and
      // becomes 1.00 with E raised to 1.
      if (!(Sharp && Lead > 1) && D.Point > Lead) {
        ++E;
        --D.Point;
      }
    }
  } else {
    RoundTo(D, Fraction);
  }
  std::string Whole = IntegerDigits(D);
  std::string Part = FractionDigits(D, Fraction);
  // '#' and '?' after the point drop trailing zeros ('?' keeps their room).
  {
    const std::string& Kinds = N.FractionKinds;
    // From the right up to the first digit that must stay. '\x01' marks a place that writes
    // nothing, so Part keeps one character for each placeholder: 2.5 with "0.0#" writes 2.5.
    for (std::size_t i = Part.size(); i-- > 0;) {
      if (Part[i] != '0' || Kinds[i] == '0') break;
      Part[i] = Kinds[i] == '?' ? ' ' : '\x01';
    }
  }
  if (Grouped) {
    std::string Grouping;
    for (std::size_t i = 0; i < Whole.size(); ++i) {
      if (i > 0 && (Whole.size() - i) % 3 == 0) Grouping += ',';
      Grouping += Whole[i];
    }
    Whole.swap(Grouping);
  }
  // Integer placeholders take the digits from the right; the first one
  // takes every digit left over.
  // Each a view into Whole or a placeholder's fill: a format has a few
  // integer placeholders, kept on the stack (one more for the digits of a
  // format without any).
  std::array<std::string_view, 16> FewSlots{};
  std::vector<std::string_view> ManySlots;
  std::string_view* Slots = FewSlots.data();
  if (static_cast<std::size_t>(Integer) + 1 > FewSlots.size()) {
    ManySlots.resize(static_cast<std::size_t>(Integer) + 1);
    Slots = ManySlots.data();
  }
  std::size_t Used = static_cast<std::size_t>(Integer);
  {
    int Digits = static_cast<int>(Whole.size());
    std::size_t Slot = static_cast<std::size_t>(Integer);
    const std::string& Kinds = N.IntegerKinds;
    // 1234567 with "#,##0" is "1,234,567" over four placeholders: the last three take 7, 6 and 5,
    // and the first takes "1,234,". Once the digits are used up, a '0' fills with 0, a '?' with a
    // blank and a '#' with nothing.
    while (Slot > 0) {
      --Slot;
      if (Digits > 0) {
        std::size_t Take = 1;
        // A separator goes along with the digit on its left and uses no placeholder.
        if (Grouped && Whole[static_cast<std::size_t>(Digits - 1)] == ',') Take = 2;
        if (Slot == 0) Take = static_cast<std::size_t>(Digits);
        Digits -= static_cast<int>(Take);
        Slots[Slot] = std::string_view(Whole).substr(static_cast<std::size_t>(Digits), Take);
      } else {
        Slots[Slot] = Kinds[Slot] == '#' ? "" : Kinds[Slot] == '0' ? "0" : " ";
      }
    }
    if (Integer == 0 && !Whole.empty() && !N.HasGeneral) Slots[Used++] = Whole;  // no placeholder: shown before the point
  }
  std::size_t Slot = 0, FractionAt = 0;
  int ExpWritten = 0;
  InFraction = false;
  InExp = false;
  bool PointWritten = false;
  if (Integer == 0 && Used > 0) Out += Slots[Slot++];
  for (const Token& T : S.Tokens) {
    switch (T.Kind) {
      case Tok::Digit:
        if (InExp) {
          // The first placeholder writes the whole exponent, padded to their number; the others
          // write nothing.
          if (ExpWritten++ == 0) Exponent(E, ExpDigits, Exp->Text[1] == '+', Out);
        } else if (InFraction) {
          if (Part[FractionAt] != '\x01') Out += Part[FractionAt];
          ++FractionAt;
        } else if (Slot < Used) {
          Out += Slots[Slot++];
        }
        break;
      case Tok::Point:
        if (!InExp && !PointWritten) {
          Out += '.';
          PointWritten = true;
          InFraction = true;
        }
        break;
      case Tok::Exp:
        Out += T.Text[0];
        InExp = true;
        if (ExpDigits == 0) Exponent(E, 1, T.Text[1] == '+', Out);
        break;
      case Tok::Thousands: break;
      case Tok::Percent: Out += '%'; break;
      case Tok::Literal: Out += T.Text; break;
      case Tok::General: General(Value, Out); break;
      default: break;
    }
  }
}

bool Holds(const Section& S, double Value) {
  const std::string_view Op(S.Op);
  if (Op == "<") return Value < S.Against;
  if (Op == "<=") return Value <= S.Against;
  if (Op == ">") return Value > S.Against;
  if (Op == ">=") return Value >= S.Against;
  if (Op == "<>") return Value != S.Against;
  return Value == S.Against;
}

bool IsGeneral(std::string_view Code) { return Code.empty() || (Code.size() == 7 && StartsWithNoCase(Code, 0, "general")); }

}  // namespace

struct NumberFormat::Parsed {
  bool General = true;
  std::vector<Section> Sections;
  std::size_t Numeric = 0;  // sections for numbers (the text section is not)
};

// General is kept as a flag without sections, so Show must test it before it looks at Sections.
NumberFormat::NumberFormat(std::string_view Code) : P(std::make_unique<Parsed>()) {
  if (IsGeneral(Code)) return;
  P->General = false;
  const std::vector<std::string_view> Parts = SplitSections(Code);
  for (std::size_t i = 0; i < Parts.size() && i < 4; ++i) P->Sections.push_back(ParseSection(Parts[i]));
  std::size_t Numeric = P->Sections.size();
  if (Numeric == 4) Numeric = 3;
  // A last section with '@' is for text, not numbers: "0;@" leaves one, so -5 takes the first and
  // gets a minus sign. One section is kept in every case, since Show uses Sections[0].
  while (Numeric > 1) {
    bool Text = false;
    for (const Token& T : P->Sections[Numeric - 1].Tokens) Text = Text || T.Kind == Tok::At;
    if (!Text) break;
    --Numeric;
  }
  P->Numeric = Numeric;
}

// Defined here, where Parsed is complete, as unique_ptr needs to destroy it. A format moved from
// has no Parsed and must not be shown with until it is assigned to.
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;

void NumberFormat::Show(double Value, DateSystem System, std::string& Out) const { Show(Value, {}, System, Out); }

void NumberFormat::Show(double Value, std::string_view Plain, DateSystem System, std::string& Out) const {
  if (P->General || !std::isfinite(Value)) return General(Value, Out, Plain);
  const std::vector<Section>& Sections = P->Sections;
  const std::size_t Numeric = P->Numeric;
  std::size_t Chosen = 0;
  bool Signed = true;  // the section shows the minus sign itself when false
  // With "[>100]0;[>10]0.0;0.00" the value 500 takes the first section, 50 the second and 5 the
  // third. Without a third, a value that no condition takes goes to the last one there is.
  if (Sections[0].HasCondition) {
    if (Holds(Sections[0], Value)) Chosen = 0;
    else if (Numeric > 1 && Sections[1].HasCondition && Holds(Sections[1], Value)) Chosen = 1;
    else Chosen = Numeric > 2 ? 2 : Numeric - 1;
    Signed = Chosen == 0 || Sections[Chosen].HasCondition || Numeric <= 2;
  } else if (Value < 0 && Numeric >= 2) {
    Chosen = 1;
    // The negative section has its own sign or brackets: -5 with "0;(0)" is (5).
    Signed = false;
  } else if (Value == 0 && Numeric >= 3) {
    Chosen = 2;
  }
  const Section& S = Sections[Chosen];
  bool Empty = true;
  for (const Token& T : S.Tokens) Empty = Empty && T.Kind == Tok::Literal;
  if (S.IsDate) {
    // Ends short of midnight so that rounding to seconds cannot pass the last day: .99999 of a day
    // is 86399.136 seconds.
    if (Value < 0 || Value > 2958465.99999) return General(Value, Out);  // past 9999-12-31: no date
    return WriteDate(Value, S, System, Out);
  }
  // Out may already hold text, so both the search for a digit and the minus sign start from here.
  // -0.001 with "0.00" has no digit from 1 to 9 and stays 0.00.
  const std::size_t Start = Out.size();
  WriteNumber(std::fabs(Value), S, Out, Plain);
  // "-0" shown for a value rounded to zero is only "0".
  if (Value < 0 && Signed && !Empty && Out.find_first_of("123456789", Start) != std::string::npos)
    Out.insert(Out.begin() + static_cast<std::ptrdiff_t>(Start), '-');
}

// Reads digits with an optional minus and one point; ".5" and "5." pass, while an exponent, a
// blank, a '+' or an empty text gives false and leaves Number as it was.
bool PlainNumber(std::string_view Value, double& Number) {
  static constexpr double Tens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* P = Value.data();
  const char* const End = P + Value.size();
  const bool Minus = P < End && *P == '-';
  if (Minus) ++P;
  int64_t N = 0;
  int Digits = 0;
  const char* Point = nullptr;
  for (; P < End; ++P) {
    const unsigned Digit = static_cast<unsigned>(static_cast<unsigned char>(*P)) - '0';
    if (Digit <= 9) {
      // Leading zeros count too. The limit keeps N below 10^15, which a double holds exactly, and
      // After within Tens.
      if (++Digits > 15) return false;
      N = N * 10 + Digit;
    } else if (*P == '.' && Point == nullptr) {
      Point = P;
    } else {
      return false;
    }
  }
  if (Digits == 0) return false;
  const auto After = Point != nullptr ? static_cast<std::size_t>(End - Point - 1) : 0;
  // Both operands are exact, so the single division gives the double nearest to the text.
  const double Magnitude = After > 0 ? static_cast<double>(N) / Tens[After] : static_cast<double>(N);
  Number = Minus ? -Magnitude : Magnitude;
  return true;
}

// Parses Code at each call; for many values with one code, keep a NumberFormat.
void FormatNumber(double Value, std::string_view Code, DateSystem System, std::string& Out) {
  NumberFormat(Code).Show(Value, System, Out);
}

void FormatText(std::string_view Text, std::string_view Code, std::string& Out) {
  const std::vector<std::string_view> Parts = SplitSections(Code);
  std::string_view Chosen;
  // Text uses the fourth section, or a single one that holds '@'. When such a section is used,
  // only its literals and the text are written, so its digit placeholders show nothing.
  if (Parts.size() >= 4) Chosen = Parts[3];
  else if (Parts[0].find('@') != std::string_view::npos && Parts.size() == 1) Chosen = Parts[0];
  if (Chosen.empty()) return void(Out += Text);
  const Section S = ParseSection(Chosen);
  for (const Token& T : S.Tokens) {
    if (T.Kind == Tok::At) Out += Text;
    else if (T.Kind == Tok::Literal) Out += T.Text;
  }
}

}  // namespace htm2txt::office
