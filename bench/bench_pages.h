// The 64 MiB pages the Google Benchmark programs share, generated once into
// plumlets-bench in the temporary folder and kept there between runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/page_gen.h"

namespace benchpage {

inline constexpr uint64_t PageSize = 64 << 20;

inline std::filesystem::path Folder() {
  static std::filesystem::path Dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / "plumlets-bench";
    std::filesystem::create_directories(d);
    return d;
  }();
  return Dir;
}

// The page of kind k, written when it is missing or of another size.
inline std::string PageOf(Kind k) {
  std::filesystem::path Path = Folder() / (std::string(Name(k)) + ".htm");
  if (!std::filesystem::exists(Path) || std::filesystem::file_size(Path) != PageSize)
    WritePage(k, PageSize, Path.string());
  return Path.string();
}

}  // namespace benchpage
