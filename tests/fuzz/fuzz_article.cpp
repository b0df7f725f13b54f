// Fuzz target: the article of a page. No crash, no hang, valid UTF-8 out, a
// clean run Done, and the same text whatever sizes the reads come in.
//
// The input is the page. Its first byte, taken XOR '<' so that an ordinary
// page is fed plainly, also picks the run's options:
//   bit 0  --links;
//   bit 1  LF line ends;
//   bit 2  windows-1252 named by the user (else chosen from the page).
// The page is read once in whole reads and once in short ones (sizes from a
// seed in the input), and the two texts must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/article/article.h"
#include "convert/htm2txt.h"
#include "tests/fuzz/short_reads.h"
#include "tests/valid_utf8.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_article: %s\n", What);
  std::abort();
}

struct Page {
  std::string_view Bytes;
  uint32_t ShortSeed = 0;  // nonzero: deliver short pieces
};

int32_t ReadAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  Page& p = *static_cast<Page*>(Context);
  if (Offset < 0 || static_cast<std::size_t>(Offset) > p.Bytes.size()) Fail("a read outside the page");
  std::size_t n = std::min(static_cast<std::size_t>(Count), p.Bytes.size() - static_cast<std::size_t>(Offset));
  n = fuzzreads::Next(p.ShortSeed, n);
  std::memcpy(Buffer, p.Bytes.data() + Offset, n);
  return static_cast<int32_t>(n);
}

std::string Convert(Page p, const htm2txt::ConvertOptions& Options) {
  std::string Text;
  htm2txt::RandomAccess Source{&p, ReadAt, static_cast<int64_t>(p.Bytes.size())};
  if (htm2txt::ConvertArticle(Source, {&Text, fuzzreads::Gather}, Options) != htm2txt::ConvertStatus::Done)
    Fail("a clean run was not Done");
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t Mode = Data[0] ^ '<';
  htm2txt::ConvertOptions Options;
  Options.Kind = htm2txt::TextKind::Reading;
  Options.Article = true;
  Options.Links = (Mode & 1) != 0;
  Options.LfLineEnds = (Mode & 2) != 0;
  Options.Charset = (Mode & 4) != 0 ? "windows-1252" : "";

  std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const std::string Whole = Convert(Page{Bytes}, Options);
  if (!testutf8::IsValidUtf8(Whole)) Fail("the text is not valid UTF-8");
  if (!Whole.empty() && Whole.back() != '\n') Fail("the text does not end with a line end");
  uint32_t Seed = 0x9E3779B9u ^ (Size > 1 ? Data[1] : 0u) ^ static_cast<uint32_t>(Size);
  if (Convert(Page{Bytes, Seed}, Options) != Whole) Fail("the text read in pieces differs");
  return 0;
}
