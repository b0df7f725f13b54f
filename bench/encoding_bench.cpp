// Throughput of the reading text's decoders beside a copy of the same bytes,
// in one run. Each page is 16 MiB in memory, handed over in 64 KiB pieces to
// an output string the caller clears per piece, as the reading text does;
// the copy appends each piece to that string unchanged. MB/s is the page's
// bytes over the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/encoding/encoding.h"

namespace {

using namespace htm2txt::encoding;

constexpr std::size_t PageSize = 16 << 20;
constexpr std::size_t PieceSize = 64 << 10;

// A paragraph repeated up to the page's size.
std::string PageOf(std::string_view Paragraph) {
  std::string Page;
  Page.reserve(PageSize + Paragraph.size());
  while (Page.size() < PageSize) Page.append(Paragraph);
  Page.resize(PageSize);
  return Page;
}

// An ordinary page: markup and English with a non-ASCII character now and
// then, in UTF-8 and in windows-1252.
const std::string& Ordinary(bool Utf8) {
  static const std::string Pages[2] = {
      PageOf("<p class=\"note\">The caf\xE9's cr\xE8me br\xFBl\xE9" "e is made fresh every morning; "
             "see <a href=\"menu.htm\">the menu</a> for prices \x96 and for what else is on today.</p>\n"),
      PageOf("<p class=\"note\">The caf\xC3\xA9's cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e is made fresh every morning; "
             "see <a href=\"menu.htm\">the menu</a> for prices \xE2\x80\x93 and for what else is on today.</p>\n"),
  };
  return Pages[Utf8 ? 1 : 0];
}

// A page of Cyrillic text, nearly every letter non-ASCII: UTF-8 and windows-1251.
const std::string& Cyrillic(bool Utf8) {
  static const std::string Pages[2] = {
      PageOf("<p>\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xEC\xFF\xE3\xEA\xE8\xF5 "
             "\xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA, \xE4\xE0 \xE2\xFB\xEF\xE5\xE9 "
             "\xF7\xE0\xFE.</p>\n"),
      PageOf("<p>\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
             "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85 "
             "\xD1\x84\xD1\x80\xD0\xB0\xD0\xBD\xD1\x86\xD1\x83\xD0\xB7\xD1\x81\xD0\xBA\xD0\xB8\xD1\x85 "
             "\xD0\xB1\xD1\x83\xD0\xBB\xD0\xBE\xD0\xBA, \xD0\xB4\xD0\xB0 \xD0\xB2\xD1\x8B\xD0\xBF\xD0\xB5\xD0\xB9 "
             "\xD1\x87\xD0\xB0\xD1\x8E.</p>\n"),
  };
  return Pages[Utf8 ? 1 : 0];
}

template <class Decode>
void Run(benchmark::State& State, const std::string& Page, Decode Piece) {
  std::string Out;
  Out.reserve(4 * PieceSize);
  for (auto _ : State) {
    for (std::size_t At = 0; At < Page.size(); At += PieceSize) {
      Out.clear();
      Piece(Page.data() + At, std::min(PieceSize, Page.size() - At), Out);
      benchmark::DoNotOptimize(Out.data());
    }
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Page.size()));
}

void BM_Copy(benchmark::State& State, const std::string& (*Page)(bool), bool Utf8) {
  Run(State, Page(Utf8), [](const char* P, std::size_t N, std::string& Out) { Out.append(P, N); });
}

void BM_Decoder(benchmark::State& State, const std::string& (*Page)(bool), Encoding E) {
  Decoder D(E);
  Run(State, Page(E == Encoding::Utf8), [&](const char* P, std::size_t N, std::string& Out) { D.Decode(P, N, Out); });
}

// The page's choice on the way: the prescan, then the decoder it picks.
void BM_PageDecoder(benchmark::State& State, const std::string& (*Page)(bool), bool Utf8) {
  const std::string& Bytes = Page(Utf8);
  std::string Out;
  Out.reserve(4 * PieceSize);
  for (auto _ : State) {
    PageDecoder D({});
    for (std::size_t At = 0; At < Bytes.size(); At += PieceSize) {
      Out.clear();
      D.Decode(Bytes.data() + At, std::min(PieceSize, Bytes.size() - At), Out);
      benchmark::DoNotOptimize(Out.data());
    }
    D.Finish(Out);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes.size()));
}

BENCHMARK_CAPTURE(BM_Copy, ordinary_utf8, Ordinary, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decoder, ordinary_utf8, Ordinary, Encoding::Utf8)->UseRealTime();
BENCHMARK_CAPTURE(BM_PageDecoder, ordinary_utf8, Ordinary, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, ordinary_1252, Ordinary, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decoder, ordinary_1252, Ordinary, Encoding::Windows1252)->UseRealTime();
BENCHMARK_CAPTURE(BM_PageDecoder, ordinary_1252, Ordinary, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, cyrillic_utf8, Cyrillic, true)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decoder, cyrillic_utf8, Cyrillic, Encoding::Utf8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, cyrillic_1251, Cyrillic, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decoder, cyrillic_1251, Cyrillic, Encoding::Windows1251)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
