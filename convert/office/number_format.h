// A spreadsheet's number as it shows it: the cell's value through its number
// format code ("#,##0.00", "0%", "yyyy-mm-dd", "[$€-407]#,##0;-#,##0"), in
// the workbook's date system. Shared by every spreadsheet reader: the zip
// ones give a format by its code or built-in number, and so does a legacy
// workbook's FORMAT record.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace htm2txt::office {

// Where a workbook's day 0 is: 1899-12-31 with the day 1900-02-29 that never
// was (serial 60), or 1904-01-01.
enum class DateSystem : unsigned char { From1900, From1904 };

// The code of a built-in format number (0 "General", 14 a short date, ...),
// "" for a number no code is known for (read as General).
std::string_view BuiltInFormat(int Id);

// A format code read once, for the many cells that share it.
class NumberFormat {
 public:
  explicit NumberFormat(std::string_view Code);
  ~NumberFormat();
  NumberFormat(NumberFormat&&) noexcept;
  NumberFormat& operator=(NumberFormat&&) noexcept;
  // Appends Value as the code shows it (FormatNumber below).
  void Show(double Value, DateSystem System, std::string& Out) const;
  // The same for a value PlainNumber read from Plain, whose digits are taken
  // from that text.
  void Show(double Value, std::string_view Plain, DateSystem System, std::string& Out) const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> P;
};

// A value of at most 15 digits, with or without a point and a leading
// minus, read without from_chars: its digits and the power of ten are both
// exact in a double, so the one division rounds as from_chars does. Most of
// a sheet's values are such.
bool PlainNumber(std::string_view Text, double& Number);

// Appends Value as Code shows it. An empty code, or one that cannot be read,
// is General: up to 15 significant digits, scientific past 1E+15 and below
// 1E-5, as a spreadsheet shows a number in a column wide enough for it.
void FormatNumber(double Value, std::string_view Code, DateSystem System, std::string& Out);

// Appends Text through the text section of Code ("@", or a fourth section
// with "@" in it): "Sum: "@ shows "Sum: x".
void FormatText(std::string_view Text, std::string_view Code, std::string& Out);

// The day Serial names, for tests and readers that want the date alone.
struct CivilDate {
  int Year = 1900, Month = 1, Day = 1;
};
CivilDate DateOf(long long Serial, DateSystem System);

}  // namespace htm2txt::office
