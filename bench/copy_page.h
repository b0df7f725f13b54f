// The baseline every speed figure is measured beside: a plain copy of a page
// through the same file layer as ConvertPage (ChunkSize reads, 64 KiB
// buffered writes).
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/htm2txt.h"
#include "convert/source/run_io.h"
#include "platform/files.h"

namespace benchpage {

inline void CopyPage(const std::string& From, const std::string& To) {
  platform::SourceFile Source;
  platform::TextFile Text;
  if (!platform::OpenSource(From, Source) || !platform::BeginText(To, platform::TextPath::Named, Text)) std::abort();
  std::vector<char> Chunk(htm2txt::ChunkSize), Out(64 * 1024);
  std::size_t Used = 0;
  for (int32_t n; (n = platform::ReadSource(Source, Chunk.data(), htm2txt::ChunkSize)) > 0;) {
    if (Used + static_cast<std::size_t>(n) > Out.size()) {
      platform::WriteText(Text, Out.data(), Used);
      Used = 0;
    }
    std::memcpy(Out.data() + Used, Chunk.data(), static_cast<std::size_t>(n));
    Used += static_cast<std::size_t>(n);
  }
  platform::WriteText(Text, Out.data(), Used);
  if (!platform::CommitText(Text)) std::abort();
  platform::CloseSource(Source);
}

}  // namespace benchpage
