// Fuzz target: the office readers. The first byte picks the format and the
// rest are its XML parts split at each 0xFF byte, packed by the test's
// makers into a DOCX (document, styles, numbering, footnotes), an XLSX
// (workbook-free: its sheet, shared strings, styles), an ODT or an ODS
// (content.xml, styles.xml); a first byte of 4 and up hands the rest over
// as a zip as it stands. Every run must end with a status, within the text
// cap, its text valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/document.h"
#include "tests/office_maker.h"
#include "tests/valid_utf8.h"

namespace {

struct Input {
  std::string Bytes;
  std::size_t Position = 0;
};

int32_t Read(void* Context, char* Buffer, int32_t Count) {
  Input& In = *static_cast<Input*>(Context);
  const std::size_t n = std::min(static_cast<std::size_t>(Count), In.Bytes.size() - In.Position);
  std::memcpy(Buffer, In.Bytes.data() + In.Position, n);
  In.Position += n;
  return static_cast<int32_t>(n);
}

bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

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
  Input In{Data[0] >= 4 ? Given : DocumentOf(Data[0], Given)};
  htm2txt::ConvertOptions Options;
  Options.MaxText = 1 << 20;
  std::string Text;
  htm2txt::DocumentSource From;
  From.Reader = {&In, Read};
  From.Format = "office";
  htm2txt::DocumentDestination To;
  To.Writer = {&Text, Append};
  (void)htm2txt::ConvertDocument(From, To, Options);
  if (Text.size() > static_cast<std::size_t>(Options.MaxText)) {
    std::fprintf(stderr, "fuzz_office: %zu bytes of text past the cap\n", Text.size());
    std::abort();
  }
  if (!testutf8::IsValidUtf8(Text)) {
    std::fprintf(stderr, "fuzz_office: the text is not valid UTF-8\n");
    std::abort();
  }
  return 0;
}
