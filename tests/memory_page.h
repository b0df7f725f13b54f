// A page held in memory, read through the same reader interface as a file,
// for tests that need to see or steer every read.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/htm2txt.h"

namespace testpage {

struct MemoryPage {
  explicit MemoryPage(std::string Page, std::vector<std::size_t> ReadPieces = {})
      : Bytes(std::move(Page)), Pieces(std::move(ReadPieces)) {}

  std::string Bytes;
  std::vector<std::size_t> Pieces;  // cycle of the most bytes one read delivers; empty: as many as asked
  int FailAtRequest = 0;            // this read (1-based) fails
  std::size_t Offset = 0;
  std::vector<int32_t> Requests;

  static int32_t Read(void* Context, char* Buffer, int32_t Count) {
    auto& Page = *static_cast<MemoryPage*>(Context);
    Page.Requests.push_back(Count);
    if (static_cast<int>(Page.Requests.size()) == Page.FailAtRequest) return -1;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count), Page.Bytes.size() - Page.Offset);
    if (!Page.Pieces.empty()) n = std::min(n, Page.Pieces[(Page.Requests.size() - 1) % Page.Pieces.size()]);
    std::memcpy(Buffer, Page.Bytes.data() + Page.Offset, n);
    Page.Offset += n;
    return static_cast<int32_t>(n);
  }
  htm2txt::PageReader Reader() { return {this, Read}; }
};

inline htm2txt::TextWriter StringWriter(std::string& Text) {
  return {&Text, [](void* Context, const char* Bytes, std::size_t Count) {
            static_cast<std::string*>(Context)->append(Bytes, Count);
            return true;
          }};
}

// Converts Page into Text, each read delivering at most the next of Pieces.
inline htm2txt::ConvertStatus Convert(const std::string& Page, std::string& Text, std::vector<std::size_t> Pieces = {},
                                      const htm2txt::ConvertOptions& Options = {}) {
  MemoryPage Source(Page, std::move(Pieces));
  Text.clear();
  return htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(), StringWriter(Text), Options);
}

}  // namespace testpage
