// Fuzz target: the zip reader, the package reader and the chapters. An input
// whose first byte is even is a zip as it stands; otherwise its bytes after
// the first are parts split at each 0xFF byte, packed by the test's zip
// writer into a book: the package document, then chapters. Either way the
// run must end with a status, within the text cap, its text valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/source/zip_reader.h"
#include "tests/fuzz/document_fuzz.h"
#include "tests/zip_writer.h"

namespace {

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
  const std::string Document = Data[0] % 2 == 0 ? Given : BookOf(Given);
  const std::string Text = documentfuzz::Convert("fuzz_epub", Document, {});
  // A page gives its own text (bytes as they are); a book gives reading text.
  if (htm2txt::zip::LooksLikeBook(std::string_view(Document).substr(0, htm2txt::zip::BookPrefixSize)))
    documentfuzz::ExpectUtf8("fuzz_epub", Text);
  return 0;
}
