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

#include "convert/document.h"
#include "convert/source/zip_reader.h"
#include "tests/valid_utf8.h"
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
  htm2txt::DocumentSource From;
  From.Reader = {&In, Read};
  htm2txt::DocumentDestination To;
  To.Writer = {&Text, Append};
  (void)htm2txt::ConvertDocument(From, To, Options);
  if (Text.size() > static_cast<std::size_t>(Options.MaxText)) {
    std::fprintf(stderr, "fuzz_epub: %zu bytes of text past the cap\n", Text.size());
    std::abort();
  }
  // A page gives its own text (bytes as they are); a book gives reading text.
  const bool Book = htm2txt::zip::LooksLikeBook(std::string_view(In.Bytes).substr(0, htm2txt::zip::BookPrefixSize));
  if (Book && !testutf8::IsValidUtf8(Text)) {
    std::fprintf(stderr, "fuzz_epub: the text is not valid UTF-8\n");
    std::abort();
  }
  return 0;
}
