// Fuzz target: the whole conversion of a page, through the streaming core that
// ConvertPage runs, compared byte for byte with the literal reference.
//
// The input is the page. Its first byte, taken XOR '<' so that an ordinary
// page is fed plainly, also picks how the page is fed, so one corpus reaches
// the paths a file can take:
//   bit 0      put a filler of '>' and 20478 - Data[1] copies of Data[2] in
//              front, so the input straddles the first chunk border;
//   bits 1..2  0, 1: every read delivers what was asked;
//              2: reads deliver short pieces, as a read may;
//              3: the Nth read fails, N from Data[3];
//   bit 3      the text file refuses bytes after the first Data[4] * 8 (not
//              with a failing read: which came first would be a matter of
//              buffering);
//   bit 4      the Utf8 option;
//   bit 5      the SkipScripts option.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/htm2txt.h"
#include "convert/source/run_io.h"
#include "tests/reference/literal.h"

namespace {

struct Page {
  std::string Bytes;
  int64_t Delivered = 0;
  int Reads = 0;
  int FailAt = 0;          // read number that fails, 0 for none
  uint32_t ShortSeed = 0;  // nonzero: deliver short pieces
  bool Ended = false;      // a read answered 0 or -1
};

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_convert: %s\n", What);
  std::abort();
}

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  Page& p = *static_cast<Page*>(Context);
  const int64_t left = static_cast<int64_t>(p.Bytes.size()) - p.Delivered;
  // The run asks for Min(Size - position, 20480) and never reads on after
  // the source is exhausted.
  const int64_t asked = left < htm2txt::ChunkSize ? left : htm2txt::ChunkSize;
  if (p.Ended) Fail("read after the source was exhausted");
  if (Count < 0 || (Count > 0 && Count != asked)) Fail("read of the wrong size");
  ++p.Reads;
  if (p.FailAt != 0 && p.Reads == p.FailAt) {
    p.Ended = true;
    return -1;
  }
  int32_t n = Count;
  if (p.ShortSeed != 0 && n > 1) {
    p.ShortSeed = p.ShortSeed * 1103515245u + 12345u;
    n = 1 + static_cast<int32_t>((p.ShortSeed >> 8) % static_cast<uint32_t>(n));
  }
  std::memcpy(Buffer, p.Bytes.data() + p.Delivered, static_cast<size_t>(n));
  p.Delivered += n;
  if (n == 0) p.Ended = true;
  return n;
}

struct Text {
  std::string Bytes;
  size_t Limit = SIZE_MAX;
  bool Refused = false;
};

bool WriteText(void* Context, const char* Bytes, std::size_t Count) {
  Text& t = *static_cast<Text*>(Context);
  if (t.Refused || t.Bytes.size() + Count > t.Limit) {
    t.Refused = true;
    return false;
  }
  t.Bytes.append(Bytes, Count);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t mode = Data[0] ^ '<';
  auto arg = [&](size_t i) -> uint8_t { return i < Size ? Data[i] : 0; };

  Page page;
  if (mode & 1) {
    page.Bytes.assign(static_cast<size_t>(htm2txt::ChunkSize - 1 - arg(1)), static_cast<char>(arg(2)));
    page.Bytes[0] = '>';  // so the filler is text, not the first tag
  }
  page.Bytes.append(reinterpret_cast<const char*>(Data), Size);
  const int reads = (mode >> 1) & 3;
  if (reads == 2) page.ShortSeed = 0x9E3779B9u ^ arg(3);
  if (reads == 3) page.FailAt = 1 + arg(3) % 4;
  Text text;
  if ((mode & 8) && page.FailAt == 0) text.Limit = static_cast<size_t>(arg(4)) * 8;

  htm2txt::ConvertOptions options;
  options.Utf8 = (mode & 16) != 0;
  options.SkipScripts = (mode & 32) != 0;

  const int64_t size = static_cast<int64_t>(page.Bytes.size());
  const htm2txt::ConvertStatus status =
      htm2txt::ConvertStream(size, {&page, ReadPage}, {&text, WriteText}, options);

  // What the run read is what it must have converted.
  const std::string expected =
      literal::ConvertBytes(page.Bytes.substr(0, static_cast<size_t>(page.Delivered)), options);
  const bool readFailed = page.FailAt != 0 && page.Reads >= page.FailAt;

  if (text.Refused) {
    if (status != htm2txt::ConvertStatus::DestinationFailed) Fail("a refused write was not reported");
    if (!readFailed && page.Delivered != size) Fail("the page was not read to its end after a failed write");
    if (expected.compare(0, text.Bytes.size(), text.Bytes) != 0) Fail("the text written before the failure differs");
    return 0;
  }
  if (readFailed) {
    if (status != htm2txt::ConvertStatus::SourceReadFailed) Fail("a failed read was not reported");
  } else {
    if (page.Delivered != size) Fail("the page was not read to its end");
    if (status != htm2txt::ConvertStatus::Done) Fail("a clean run was not Done");
  }
  if (text.Bytes != expected) {
    size_t at = 0;
    while (at < text.Bytes.size() && at < expected.size() && text.Bytes[at] == expected[at]) ++at;
    std::fprintf(stderr, "fuzz_convert: text differs at byte %zu (got %zu bytes, want %zu)\n", at, text.Bytes.size(),
                 expected.size());
    std::abort();
  }
  return 0;
}
