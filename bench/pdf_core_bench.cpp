// The PDF file layer alone: opens a PDF and reads every page into a sink
// that only counts, then prints the seconds taken, pages, runs, bytes of
// text and the peak resident memory. With --text it writes each page's runs
// as plain lines instead (a space where runs stand apart, a line break
// where the baseline moves, a right-to-left line read from its right,
// its runs' characters turned round), the raw words that bench/pdf_words.py checks
// against pdftotext -raw.
//   pdf_core_bench FILE.pdf [--text]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

bool RightToLeft(std::string_view S) {
  for (std::size_t i = 0; i + 1 < S.size(); ++i) {
    auto C = static_cast<unsigned char>(S[i]);
    if (C >= 0xD6 && C <= 0xDF) return true;  // U+0590-U+07FF: Hebrew, Arabic, Syriac, Thaana
  }
  return false;
}

// A run's characters in the other order, numbers kept in theirs.
std::string Reversed(const std::string& S) {
  std::vector<std::string> Units;
  for (std::size_t i = 0; i < S.size();) {
    std::size_t n = 1;
    while (i + n < S.size() && (static_cast<unsigned char>(S[i + n]) & 0xC0) == 0x80) ++n;
    std::string C = S.substr(i, n);
    bool Digit = n == 1 && C[0] >= '0' && C[0] <= '9';
    bool Mark = n == 2 && static_cast<unsigned char>(C[0]) == 0xD9 && static_cast<unsigned char>(C[1]) >= 0x8B && static_cast<unsigned char>(C[1]) <= 0x9F;
    if (!Units.empty() && (Mark || (Digit && Units.back().back() >= '0' && Units.back().back() <= '9'))) Units.back() += C;
    else Units.push_back(C);
    i += n;
  }
  std::string Out;
  for (std::size_t i = Units.size(); i-- > 0;) Out += Units[i];
  return Out;
}

struct Counter : htm2txt::pdf::PageSink {
  bool Text = false;
  uint64_t Runs = 0, Bytes = 0, Links = 0;
  std::string Page;
  struct Shown {
    std::string Text;
    htm2txt::pdf::TextRun At;
  };
  std::vector<Shown> Line;

  void BeginPage(const htm2txt::pdf::PageInfo&) override { Line.clear(); }
  void Run(const htm2txt::pdf::TextRun& R) override {
    ++Runs;
    Bytes += R.Utf8.size();
    if (!Text) return;
    if (!Line.empty() && std::fabs(R.Origin.Y - Line.back().At.End.Y) > 0.5 * std::max(1.0, Line.back().At.FontSize)) EndLine();
    Line.push_back({std::string(R.Utf8), R});
  }
  // A line's runs with a space where they stand apart; a line of mostly
  // right-to-left runs read from its right end.
  void EndLine() {
    if (Line.empty()) return;
    std::size_t Rtl = 0;
    for (const Shown& S : Line) Rtl += RightToLeft(S.Text);
    bool Backward = Rtl * 2 > Line.size();
    // A run's glyphs stand left to right: read backwards, each run is too.
    if (Backward)
      for (Shown& S : Line) S.Text = Reversed(S.Text);
    for (std::size_t k = 0; k < Line.size(); ++k) {
      const Shown& S = Line[Backward ? Line.size() - 1 - k : k];
      if (k > 0) {
        const Shown& P = Line[Backward ? Line.size() - k : k - 1];
        double Gap = Backward ? P.At.Origin.X - S.At.End.X : S.At.Origin.X - P.At.End.X;
        if (Gap > P.At.SpaceWidth / 3 || Gap < -P.At.SpaceWidth) Page += ' ';
      }
      Page += S.Text;
    }
    Page += '\n';
    Line.clear();
  }
  void Link(std::string_view, double, double, double, double) override { ++Links; }
  void EndPage() override {
    if (!Text) return;
    EndLine();
    Page += "\f";
    std::fwrite(Page.data(), 1, Page.size(), stdout);
    Page.clear();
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
