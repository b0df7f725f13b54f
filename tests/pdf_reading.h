// What the PDF tests read back: a document opened from bytes in memory,
// and each page's runs recorded, with a plain text of them (a space where
// runs stand apart by more than a third of a space, a line break where the
// baseline moves) to compare words against.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "convert/pdf/page_content.h"

namespace pdftest {

struct MemoryFile {
  std::string Bytes;
  static int32_t ReadAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
    auto& M = *static_cast<MemoryFile*>(Context);
    if (Offset < 0 || Offset > static_cast<int64_t>(M.Bytes.size())) return -1;
    auto N = static_cast<int32_t>(std::min<int64_t>(Count, static_cast<int64_t>(M.Bytes.size()) - Offset));
    std::memcpy(Buffer, M.Bytes.data() + Offset, static_cast<std::size_t>(N));
    return N;
  }
  htm2txt::zip::RandomAccess Access() { return {this, ReadAt, static_cast<int64_t>(Bytes.size())}; }
};

struct ShownRun {
  std::string Text;
  htm2txt::pdf::TextRun Place;  // Utf8 not kept
};

struct ShownLink {
  std::string Uri;
  double Left, Bottom, Right, Top;
};

struct Recorder : htm2txt::pdf::PageSink {
  std::vector<ShownRun> Runs;
  std::vector<ShownLink> Links;
  htm2txt::pdf::PageInfo Page;
  int Begun = 0, Ended = 0;

  void BeginPage(const htm2txt::pdf::PageInfo& P) override {
    Page = P;
    ++Begun;
  }
  void Run(const htm2txt::pdf::TextRun& R) override {
    Runs.push_back({std::string(R.Utf8), R});
    Runs.back().Place.Utf8 = {};
  }
  void Link(std::string_view Uri, double L, double B, double R, double T) override { Links.push_back({std::string(Uri), L, B, R, T}); }
  void EndPage() override { ++Ended; }

  std::string Text() const {
    std::string Out;
    const htm2txt::pdf::TextRun* Last = nullptr;
    for (const ShownRun& R : Runs) {
      if (Last) {
        if (std::fabs(R.Place.Origin.Y - Last->End.Y) > 0.5 * std::max(1.0, Last->FontSize)) Out += '\n';
        else if (R.Place.Origin.X - Last->End.X > Last->SpaceWidth / 3) Out += ' ';
      }
      Out += R.Text;
      Last = &R.Place;
    }
    return Out;
  }
};

// Opens File and reads every page; the text of the pages, one after another.
struct Read {
  htm2txt::pdf::Fault Opened = htm2txt::pdf::Fault::None;
  std::vector<htm2txt::pdf::Fault> Pages;
  std::vector<Recorder> Recorded;
  htm2txt::pdf::Info Information;
  std::string Problem;

  std::string Text(std::size_t Page = 0) const { return Page < Recorded.size() ? Recorded[Page].Text() : std::string("<no page>"); }
};

inline Read ReadPdf(const std::string& File) {
  MemoryFile M{File};
  htm2txt::pdf::Document D;
  Read R;
  R.Opened = D.Open(M.Access());
  if (R.Opened != htm2txt::pdf::Fault::None) {
    R.Problem = std::string(D.Problem());
    return R;
  }
  R.Information = D.Information();
  for (int i = 0; i < D.PageCount(); ++i) {
    R.Recorded.emplace_back();
    R.Pages.push_back(D.ReadPage(i, R.Recorded.back()));
  }
  R.Problem = std::string(D.Problem());
  return R;
}

}  // namespace pdftest
