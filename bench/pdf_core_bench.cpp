// The PDF file layer alone: opens a PDF and reads every page into a sink
// that only counts, then prints the seconds taken, pages, runs, bytes of
// text and the peak resident memory. With --text it writes each page's runs
// as plain lines instead (a space where runs stand apart, a line break
// where the baseline moves), the raw words that bench/pdf_words.py checks
// against pdftotext -raw.
//   pdf_core_bench FILE.pdf [--text]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/pdf/page_content.h"

namespace {

struct File {
  std::FILE* F = nullptr;
  static int32_t ReadAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
    auto* Self = static_cast<File*>(Context);
    if (fseeko(Self->F, Offset, SEEK_SET) != 0) return -1;
    return static_cast<int32_t>(std::fread(Buffer, 1, static_cast<std::size_t>(Count), Self->F));
  }
};

struct Counter : htm2txt::pdf::PageSink {
  bool Text = false;
  uint64_t Runs = 0, Bytes = 0, Links = 0;
  std::string Line;
  bool Any = false;
  htm2txt::pdf::TextRun Last;
  void BeginPage(const htm2txt::pdf::PageInfo&) override { Any = false; }
  void Run(const htm2txt::pdf::TextRun& R) override {
    ++Runs;
    Bytes += R.Utf8.size();
    if (!Text) return;
    if (Any) {
      if (std::fabs(R.Origin.Y - Last.End.Y) > 0.5 * std::max(1.0, Last.FontSize)) {
        Line += '\n';
      } else if (R.Origin.X - Last.End.X > Last.SpaceWidth / 3 || R.Origin.X < Last.End.X - Last.SpaceWidth) {
        Line += ' ';
      }
    }
    Line.append(R.Utf8);
    Last = R;
    Any = true;
  }
  void Link(std::string_view, double, double, double, double) override { ++Links; }
  void EndPage() override {
    if (!Text) return;
    Line += "\n\f";
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    Line.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pdf_core_bench FILE.pdf [--text]\n");
    return 2;
  }
  File In;
  In.F = std::fopen(argv[1], "rb");
  if (!In.F) {
    std::perror(argv[1]);
    return 1;
  }
  fseeko(In.F, 0, SEEK_END);
  htm2txt::zip::RandomAccess Source{&In, File::ReadAt, ftello(In.F)};
  Counter Sink;
  Sink.Text = argc > 2 && std::strcmp(argv[2], "--text") == 0;
  auto Start = std::chrono::steady_clock::now();
  htm2txt::pdf::Document D;
  htm2txt::pdf::Fault Opened = D.Open(Source);
  if (Opened != htm2txt::pdf::Fault::None) {
    std::fprintf(stderr, "%s: not opened (%d): %.*s\n", argv[1], static_cast<int>(Opened), static_cast<int>(D.Problem().size()),
                 D.Problem().data());
    return 1;
  }
  int Damaged = 0;
  for (int i = 0; i < D.PageCount(); ++i)
    if (D.ReadPage(i, Sink) != htm2txt::pdf::Fault::None) ++Damaged;
  double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::fprintf(stderr, "%s: %.3f s, %d pages (%d damaged), %llu runs, %llu bytes of text, %llu links, peak %.1f MB\n", argv[1], Seconds,
               D.PageCount(), Damaged, static_cast<unsigned long long>(Sink.Runs), static_cast<unsigned long long>(Sink.Bytes),
               static_cast<unsigned long long>(Sink.Links), static_cast<double>(Usage.ru_maxrss) / 1024);
  return 0;
}
