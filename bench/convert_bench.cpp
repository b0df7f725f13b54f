// Throughput of ConvertPage, the default text and the reading text, beside a
// plain copy of the same page through the same file layer (20480-byte reads,
// 64 KiB buffered writes), in one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/copy_page.h"
#include "bench/page_gen.h"
#include "convert/htm2txt.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t PageSize = 64 << 20;

fs::path Folder() {
  static fs::path Dir = [] {
    fs::path d = fs::temp_directory_path() / "plumlets-bench";
    fs::create_directories(d);
    return d;
  }();
  return Dir;
}

std::string PageOf(benchpage::Kind k) {
  fs::path Path = Folder() / (std::string(benchpage::Name(k)) + ".htm");
  if (!fs::exists(Path) || fs::file_size(Path) != PageSize) benchpage::WritePage(k, PageSize, Path.string());
  return Path.string();
}

void Convert(benchmark::State& State, benchpage::Kind k, const htm2txt::ConvertOptions& Options) {
  std::string Page = PageOf(k), Text = (Folder() / "out.txt").string();
  for (auto _ : State)
    if (htm2txt::ConvertPage(Page, Text, Options) != htm2txt::ConvertStatus::Done)
      State.SkipWithError("conversion failed");
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PageSize));
  State.counters["out_bytes"] = static_cast<double>(fs::file_size(Text));
}

void BM_Convert(benchmark::State& State, benchpage::Kind k) { Convert(State, k, {}); }

void BM_Reading(benchmark::State& State, benchpage::Kind k) {
  htm2txt::ConvertOptions Options;
  Options.Kind = htm2txt::TextKind::Reading;
  Convert(State, k, Options);
}

void BM_Copy(benchmark::State& State, benchpage::Kind k) {
  std::string Page = PageOf(k), Text = (Folder() / "copy.txt").string();
  for (auto _ : State) benchpage::CopyPage(Page, Text);
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * PageSize));
}

BENCHMARK_CAPTURE(BM_Copy, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Reading, mixed, benchpage::Kind::Mixed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Reading, entities, benchpage::Kind::Entities)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Convert, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Reading, tagdense, benchpage::Kind::TagDense)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
