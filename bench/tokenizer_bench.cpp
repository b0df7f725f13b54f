// Throughput of the HTML tokenizer alone beside a plain copy of the same
// page through the same file layer (20480-byte reads, 64 KiB buffered
// writes), in one run; and its peak memory on 1 GiB shapes (one text run,
// one tag name, attribute value, comment, attribute name, one tag of
// repeated attributes, one script), fed from a repeated piece so that the
// page itself never sits in memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/copy_page.h"
#include "bench/bench_pages.h"
#include "convert/html/tokenizer.h"
#include "platform/files.h"

namespace {

using htm2txt::html::Part;
using htm2txt::html::TagKind;

using benchpage::Folder;
using benchpage::PageOf;
using benchpage::PageSize;

// Takes the tokens as a tree builder would have to at the least: it looks at
// every piece.
struct Counting : htm2txt::html::TokenSink {
  uint64_t Bytes = 0, Tokens = 0;
  void Characters(std::string_view t) override { Bytes += t.size(); }
  void BeginTag(TagKind) override { ++Tokens; }
  void BeginAttribute() override {}
  void Piece(Part, std::string_view t) override { Bytes += t.size(); }
  void EndTag(bool) override {}
  void BeginComment() override { ++Tokens; }
  void EndComment() override {}
  void BeginDoctype() override { ++Tokens; }
  void EndDoctype(bool) override {}
  void EndOfFile() override {}
};

double PeakMegabytes() {
  struct rusage Usage {};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

void BM_Tokenize(benchmark::State& State, benchpage::Kind k) {
  const std::string Page = PageOf(k);
  std::vector<char> Chunk(htm2txt::ChunkSize);
  Counting Sink;
  for (auto _ : State) {
    platform::SourceFile Source;
    if (!platform::OpenSource(Page, Source)) State.SkipWithError("cannot open the page");
    htm2txt::html::Tokenizer Tokenizer(Sink);
    for (int32_t n; (n = platform::ReadSource(Source, Chunk.data(), htm2txt::ChunkSize)) > 0;)
      Tokenizer.Feed(Chunk.data(), static_cast<std::size_t>(n));
    Tokenizer.Finish();
    platform::CloseSource(Source);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PageSize));
  State.counters["tokens"] = static_cast<double>(Sink.Tokens / State.iterations());
}

void BM_Copy(benchmark::State& State, benchpage::Kind k) {
  const std::string Page = PageOf(k), Copy = (Folder() / "copy.txt").string();
  for (auto _ : State) benchpage::CopyPage(Page, Copy);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PageSize));
}

// One token of 1 GiB: Head, then Filler over and over, then Tail.
struct Huge {
  const char* Head;
  const char* Filler;
  const char* Tail;
};

void BM_Huge(benchmark::State& State, Huge Shape) {
  constexpr uint64_t Size = uint64_t{1} << 30;
  std::string Piece;
  while (Piece.size() < htm2txt::ChunkSize) Piece += Shape.Filler;
  Counting Sink;
  for (auto _ : State) {
    htm2txt::html::Tokenizer Tokenizer(Sink);
    Tokenizer.Feed(Shape.Head, std::strlen(Shape.Head));
    for (uint64_t Fed = 0; Fed < Size; Fed += Piece.size()) Tokenizer.Feed(Piece.data(), Piece.size());
    Tokenizer.Feed(Shape.Tail, std::strlen(Shape.Tail));
    Tokenizer.Finish();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Size));
  State.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK_CAPTURE(BM_Copy, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tokenize, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tokenize, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tokenize, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(BM_Huge, text, Huge{"<p>", "words of text &amp; more, ", "</p>"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, tag, Huge{"<div", "abcdefghijklmnop", ">"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, attribute_value, Huge{"<img alt=\"", "a description &amp; more, ", "\">"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, comment, Huge{"<!--", "a comment - with -- dashes ", "-->"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, attribute_name, Huge{"<div a", "bcdefghijklmnop", ">"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, repeated_attributes, Huge{"<div", " id=1 class='a b' hidden", ">"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_Huge, script, Huge{"<script>", "if (a < b && c-- > d) x = '<!--'; ", "</script>"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
