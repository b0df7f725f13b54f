// Fuzz target: the zip reader, the package reader and the chapters. An input
// whose first byte is even is a zip as it stands; otherwise its bytes after
// the first are parts split at each 0xFF byte, packed by the test's zip
// writer into a book: the package document, then chapters. Either way the
// run must end with a status, within the text cap, its text valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/book.h"
#include "convert/zip_reader.h"
#include "tests/zip_writer.h"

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

bool ValidUtf8(const std::string& S) {
  for (std::size_t i = 0; i < S.size();) {
    const unsigned char c = static_cast<unsigned char>(S[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > S.size()) return false;
    uint32_t Code = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(S[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      Code = Code << 6 | (d & 0x3F);
    }
    const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Code < Least[n] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

std::string BookOf(const std::string& Parts) {
  std::vector<std::string> Split{""};
  for (char c : Parts) {
    if (static_cast<unsigned char>(c) == 0xFF) Split.emplace_back();
    else Split.back() += c;
  }
  std::vector<ziptest::Entry> Entries{
      {"mimetype", "application/epub+zip", false},
      {"META-INF/container.xml",
       "<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>"},
      {"OEBPS/content.opf", Split[0]}};
  for (std::size_t i = 1; i < Split.size(); ++i)
    Entries.push_back({"OEBPS/c" + std::to_string(i) + ".xhtml", Split[i], i % 2 == 1});
  return ziptest::Zip(Entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string Given(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  Input In{Data[0] % 2 == 0 ? Given : BookOf(Given)};
  htm2txt::ConvertOptions Options;
  Options.MaxText = 1 << 20;
  std::string Text;
  (void)htm2txt::ConvertDocumentStream(htm2txt::UnknownSize, {&In, Read}, {&Text, Append}, Options);
  if (Text.size() > static_cast<std::size_t>(Options.MaxText)) {
    std::fprintf(stderr, "fuzz_epub: %zu bytes of text past the cap\n", Text.size());
    std::abort();
  }
  // A page gives its own text (bytes as they are); a book gives reading text.
  const bool Book = htm2txt::zip::LooksLikeBook(std::string_view(In.Bytes).substr(0, htm2txt::zip::BookPrefixSize));
  if (Book && !ValidUtf8(Text)) {
    std::fprintf(stderr, "fuzz_epub: the text is not valid UTF-8\n");
    std::abort();
  }
  return 0;
}
