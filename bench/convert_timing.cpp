// The speed table without Google Benchmark, so that it builds for Windows too
// and runs under Wine: ConvertPage, the default text and the reading text,
// beside a plain copy of the same page through the same file layer, on the
// three 64 MiB pages of convert_bench.
//   convert_timing [RUNS [FOLDER]]
// Each run times one copy and one conversion to each text of each page (page
// cache warm, wall-clock time); the figures are the medians of RUNS (default
// 5) and each conversion's time as a multiple of the copy's. The pages are written to
// FOLDER (default: plumlets-bench in the temporary folder) when missing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/copy_page.h"
#include "bench/page_gen.h"
#include "convert/htm2txt.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t PageSize = 64 << 20;

struct Shape {
  benchpage::Kind Kind;
  const char* Label;
};
constexpr Shape Shapes[] = {
    {benchpage::Kind::Mixed, "(a) ordinary markup"},
    {benchpage::Kind::Entities, "(b) one <pre> run dense with references"},
    {benchpage::Kind::TagDense, "(c) tag-dense"},
};

template <class Work>
double Seconds(Work&& Do) {
  auto Start = std::chrono::steady_clock::now();
  Do();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int Runs = argc > 1 ? std::atoi(argv[1]) : 5;
  fs::path Folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "plumlets-bench";
  if (Runs < 1) {
    std::fprintf(stderr, "usage: convert_timing [RUNS [FOLDER]]\n");
    return 2;
  }
  fs::create_directories(Folder);
  std::printf("%-42s %9s %12s %7s %12s %7s\n", "page (64 MiB)", "copy", "conversion", "ratio", "reading", "ratio");
  htm2txt::ConvertOptions Reading;
  Reading.Kind = htm2txt::TextKind::Reading;
  for (const Shape& s : Shapes) {
    std::string Page = (Folder / (std::string(benchpage::Name(s.Kind)) + ".htm")).string();
    std::string Copy = (Folder / "copy.txt").string(), Text = (Folder / "out.txt").string();
    if (!fs::exists(Page) || fs::file_size(Page) != PageSize) benchpage::WritePage(s.Kind, PageSize, Page);
    benchpage::CopyPage(Page, Copy);  // page cache warm
    std::vector<double> CopyTimes, ConvertTimes, ReadingTimes;
    for (int i = 0; i < Runs; ++i) {
      CopyTimes.push_back(Seconds([&] { benchpage::CopyPage(Page, Copy); }));
      htm2txt::ConvertStatus Status = htm2txt::ConvertStatus::Done, ReadingStatus = Status;
      ConvertTimes.push_back(Seconds([&] { Status = htm2txt::ConvertPage(Page, Text); }));
      ReadingTimes.push_back(Seconds([&] { ReadingStatus = htm2txt::ConvertPage(Page, Text, Reading); }));
      if (Status != htm2txt::ConvertStatus::Done || ReadingStatus != htm2txt::ConvertStatus::Done) {
        std::fprintf(stderr, "convert_timing: %s did not convert\n", Page.c_str());
        return 1;
      }
    }
    double CopyTime = Median(CopyTimes), ConvertTime = Median(ConvertTimes), ReadingTime = Median(ReadingTimes);
    std::printf("%-42s %6.1f ms %9.1f ms %6.2fx %9.1f ms %6.2fx\n", s.Label, CopyTime * 1e3, ConvertTime * 1e3,
                ConvertTime / CopyTime, ReadingTime * 1e3, ReadingTime / CopyTime);
  }
  fs::remove(Folder / "copy.txt");
  fs::remove(Folder / "out.txt");
  return 0;
}
