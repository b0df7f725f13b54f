// Fuzz target: the PDF reflow on runs of any place, size and script. The
// input is records of a flag byte (bit 0: a new page; bit 1: bold; bit 2:
// a link over the run; bits 3-4: the run's direction), the run's origin
// (two bytes each), its advance and its size (one byte each), then a length
// and that many bytes of text, each byte under 0x80 itself (controls
// skipped) and every other one a letter of a right-to-left or CJK script, a
// combining mark, a soft hyphen or a bullet. Both passes run over the
// pages; the blocks must nest, and every text given be valid UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/pdf/reflow.h"
#include "tests/valid_utf8.h"

namespace {

using htm2txt::layout::BlockKind;
using namespace htm2txt::pdf;

struct Checker final : BlockSink {
  std::vector<BlockKind> Open;
  void Begin(BlockKind Kind, const htm2txt::layout::BlockParams& P) override {
    if (!testutf8::IsValidUtf8(P.Marker)) std::abort();
    Open.push_back(Kind);
  }
  void End(BlockKind Kind) override {
    if (Open.empty() || Open.back() != Kind) std::abort();
    Open.pop_back();
  }
  void Text(std::string_view Utf8) override {
    if (Open.empty() || !testutf8::IsValidUtf8(Utf8)) std::abort();
  }
  void LinkedText(std::string_view Uri, std::string_view Utf8) override {
    if (Open.empty() || !testutf8::IsValidUtf8(Uri) || !testutf8::IsValidUtf8(Utf8)) std::abort();
  }
};

// What a byte of 0x80 and over stands for.
constexpr const char* Others[] = {"\xD7\x90", "\xD7\xA9", "\xD8\xA7", "\xD9\x84", "\xD9\x8E", "\xE6\x97\xA5",
                                  "\xE3\x81\xAE", "\xC2\xAD", "\xE2\x80\xA2", "\xCC\x81", "\xE2\x80\x90", "\xC3\xA9"};

struct Page {
  PageInfo Info;
  std::vector<TextRun> Runs;
  std::vector<std::string> Texts;
  std::vector<std::array<double, 4>> Links;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  std::vector<Page> Pages(1);
  std::size_t i = 0;
  while (i + 8 <= Size && Pages.size() <= 16) {
    const uint8_t Flags = Data[i];
    const double X = (Data[i + 1] << 8 | Data[i + 2]) / 64.0, Y = (Data[i + 3] << 8 | Data[i + 4]) / 64.0;
    const double Advance = Data[i + 5] / 4.0, FontSize = Data[i + 6] / 8.0;
    std::size_t Length = Data[i + 7];
    i += 8;
    if (Flags & 1) {
      Pages.emplace_back();
      Pages.back().Info.Index = static_cast<int>(Pages.size() - 1);
    }
    std::string Text;
    for (; Length > 0 && i < Size; --Length, ++i) {
      const uint8_t b = Data[i];
      if (b >= 0x80) Text += Others[b % (sizeof Others / sizeof *Others)];
      else if (b >= 0x20 || b == '\t') Text += static_cast<char>(b);
    }
    static constexpr double Dx[] = {1, 0, -1, 0}, Dy[] = {0, 1, 0, -1};
    const int Turn = (Flags >> 3) & 3;
    TextRun R;
    R.Origin = {X, Y};
    R.End = {X + Dx[Turn] * Advance * static_cast<double>(Text.size()), Y + Dy[Turn] * Advance * static_cast<double>(Text.size())};
    R.FontSize = FontSize;
    R.SpaceWidth = FontSize / 4;
    R.Font = Flags >> 5;
    R.Bold = Flags & 2;
    Page& P = Pages.back();
    P.Texts.push_back(std::move(Text));
    P.Runs.push_back(R);
    if (Flags & 4) P.Links.push_back({X, Y, R.End.X, Y + FontSize});
  }
  std::vector<PageWords> Words;
  for (Page& P : Pages) {
    WordCollector C;
    C.WantLinks = true;
    C.BeginPage(P.Info);
    for (std::size_t r = 0; r < P.Runs.size(); ++r) {
      P.Runs[r].Utf8 = P.Texts[r];
      C.Run(P.Runs[r]);
    }
    for (const auto& L : P.Links) C.Link("https://example.org/", L[0], L[1], L[2], L[3]);
    C.EndPage();
    Words.push_back(std::move(C.Page));
  }
  Checker Out;
  Reflow R(Out);
  for (const PageWords& W : Words) R.Survey(W);
  if (R.EndSurvey(static_cast<int>(Words.size())))
    for (const PageWords& W : Words) R.Read(W);
  R.Finish();
  if (!Out.Open.empty()) std::abort();
  return 0;
}
