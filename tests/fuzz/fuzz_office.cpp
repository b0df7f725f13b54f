// Fuzz target: the office readers. The first byte picks the format and the
// rest are its XML parts split at each 0xFF byte, packed by the test's
// makers into a DOCX (document, styles, numbering, footnotes), an XLSX
// (workbook-free: its sheet, shared strings, styles), an ODT or an ODS
// (content.xml, styles.xml); a first byte of 4 and up hands the rest over
// as a zip as it stands. Every run must end with a status, within the text
// cap, its text valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/document_fuzz.h"
#include "tests/office_maker.h"

namespace {

std::string DocumentOf(uint8_t Kind, const std::string& Parts) {
  std::vector<std::string> P{""};
  for (char c : Parts) {
    if (static_cast<unsigned char>(c) == 0xFF) P.emplace_back();
    else P.back() += c;
  }
  P.resize(4);
  switch (Kind) {
    case 0: return officetest::Docx({P[0], P[1], P[2], P[3], P[3], "", "<dc:title>t</dc:title>"});
    case 1: return officetest::Xlsx({{{"S", P[0], ""}, {"T", P[3], ""}}, P[1], P[2], false});
    case 2: return officetest::Odf({false, P[0], P[1], P[2], "", ""});
    default: return officetest::Odf({true, P[0], P[1], P[2], "", ""});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string Given(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const std::string Document = Data[0] >= 4 ? Given : DocumentOf(Data[0], Given);
  documentfuzz::ExpectUtf8("fuzz_office", documentfuzz::Convert("fuzz_office", Document, {.Format = "office"}));
  return 0;
}
