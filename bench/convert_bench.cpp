// Throughput of ConvertPage, the default text, the reading text and the
// article, beside a plain copy of the same page through the same file layer
// (20480-byte reads, 64 KiB buffered writes), in one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/copy_page.h"
#include "bench/bench_pages.h"
#include "convert/htm2txt.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

using benchpage::Folder;
using benchpage::PageOf;
using benchpage::PageSize;

// PageOf runs ahead of the timed loop, so generating a missing page never counts towards the rate.
// Every iteration writes the same out.txt.
void Convert(benchmark::State& State, benchpage::Kind k, const htm2txt::ConvertOptions& Options) {
  std::string Page = PageOf(k), Text = (Folder() / "out.txt").string();
  for (auto _ : State)
    if (htm2txt::ConvertPage(Page, Text, Options) != htm2txt::ConvertStatus::Done)
      State.SkipWithError("conversion failed");
  // Counts page bytes read, not text bytes written, so a conversion that drops much markup still
  // compares directly with BM_Copy: 10 iterations give 10 * 67108864 = 671088640 bytes.
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PageSize));
  // Read after the loop, so it is untimed and gives the size of the last iteration's text.
  State.counters["out_bytes"] = static_cast<double>(fs::file_size(Text));
}

void BM_Convert(benchmark::State& State, benchpage::Kind k) { Convert(State, k, {}); }

void BM_Reading(benchmark::State& State, benchpage::Kind k) {
  htm2txt::ConvertOptions Options;
  Options.Kind = htm2txt::TextKind::Reading;
  Convert(State, k, Options);
}

// Article is set on top of the Reading kind, so the gap to BM_Reading on the same page is the cost
// of that one option.
void BM_Article(benchmark::State& State, benchpage::Kind k) {
  htm2txt::ConvertOptions Options;
  Options.Kind = htm2txt::TextKind::Reading;
  Options.Article = true;
  Convert(State, k, Options);
}

// Needs no status check: CopyPage aborts the whole program when a file can't be opened or the copy
// can't be committed.
void BM_Copy(benchmark::State& State, benchpage::Kind k) {
  std::string Page = PageOf(k), Text = (Folder() / "copy.txt").string();
  for (auto _ : State) benchpage::CopyPage(Page, Text);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PageSize));
}

// UseRealTime bases the rate on wall-clock time; CPU time would leave out waits on the disk. The
// capture name ends up in the benchmark's name, so --benchmark_filter=mixed runs just this page's
// four.
BENCHMARK_CAPTURE(BM_Copy, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Reading, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Article, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Reading, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Article, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Reading, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Article, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Stays outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
