// Fuzz target: the reading text of a page. No crash, no hang, valid UTF-8
// out, and the same text whatever sizes the reads come in.
//
// The input is the page. Its first byte, taken XOR '<' so that an ordinary
// page is fed plainly, also picks the run's options:
//   bit 0      --links;
//   bit 1      LF line ends;
//   bits 2..3  0: the encoding chosen from the page; 1: windows-1252;
//              2: Shift_JIS; 3: UTF-16LE (the user's label).
// The page is read once whole and once in short pieces (sizes from a seed
// in the input), and the two texts must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"
#include "tests/fuzz/short_reads.h"
#include "tests/valid_utf8.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_reading: %s\n", What);
  std::abort();
}

struct Page {
  std::string_view Bytes;
  std::size_t Delivered = 0;
  uint32_t ShortSeed = 0;  // nonzero: deliver short pieces
};

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  Page& p = *static_cast<Page*>(Context);
  std::size_t n = std::min(static_cast<std::size_t>(Count), p.Bytes.size() - p.Delivered);
  n = fuzzreads::Next(p.ShortSeed, n);
  std::memcpy(Buffer, p.Bytes.data() + p.Delivered, n);
  p.Delivered += n;
  return static_cast<int32_t>(n);
}

std::string Convert(Page p, const htm2txt::ConvertOptions& Options) {
  std::string Text;
  auto Status = htm2txt::ConvertStream(static_cast<int64_t>(p.Bytes.size()), {&p, ReadPage}, {&Text, fuzzreads::Gather},
                                       Options);
  if (Status != htm2txt::ConvertStatus::Done) Fail("a clean run was not Done");
  if (p.Delivered != p.Bytes.size()) Fail("the page was not read to its end");
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t Mode = Data[0] ^ '<';
  constexpr std::string_view Labels[] = {"", "windows-1252", "shift_jis", "utf-16le"};
  htm2txt::ConvertOptions Options;
  Options.Kind = htm2txt::TextKind::Reading;
  Options.Links = (Mode & 1) != 0;
  Options.LfLineEnds = (Mode & 2) != 0;
  Options.Charset = Labels[(Mode >> 2) & 3];

  std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const std::string Whole = Convert(Page{Bytes}, Options);
  if (!testutf8::IsValidUtf8(Whole)) Fail("the text is not valid UTF-8");
  if (!Whole.empty() && Whole.back() != '\n') Fail("the text does not end with a line end");
  uint32_t Seed = 0x9E3779B9u ^ (Size > 1 ? Data[1] : 0u) ^ static_cast<uint32_t>(Size);
  const std::string Pieces = Convert(Page{Bytes, 0, Seed}, Options);
  if (Pieces != Whole) {
    std::size_t At = 0;
    while (At < Whole.size() && At < Pieces.size() && Whole[At] == Pieces[At]) ++At;
    std::fprintf(stderr, "fuzz_reading: the text read in pieces differs at byte %zu (%zu bytes, whole %zu)\n", At,
                 Pieces.size(), Whole.size());
    std::abort();
  }
  return 0;
}
