// The legacy readers' fuzz targets share this: a compound file (made of
// the input's streams by the tests' maker, or the input as it stands) read
// through the front door as an office document; every run must end with a
// status, within the text cap, its text valid UTF-8.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/document.h"
#include "tests/legacy_maker.h"
#include "tests/valid_utf8.h"

namespace legacyfuzz {

struct Input {
  std::string Bytes;
  std::size_t Position = 0;
};

inline int32_t Read(void* Context, char* Buffer, int32_t Count) {
  Input& In = *static_cast<Input*>(Context);
  const std::size_t n = std::min(static_cast<std::size_t>(Count), In.Bytes.size() - In.Position);
  std::memcpy(Buffer, In.Bytes.data() + In.Position, n);
  In.Position += n;
  return static_cast<int32_t>(n);
}

inline bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

// The input's parts, split at each "\xFF\xFE\xFD".
inline std::vector<std::string> Parts(const uint8_t* Data, std::size_t Size, std::size_t Count) {
  const std::string All(reinterpret_cast<const char*>(Data), Size);
  std::vector<std::string> P;
  std::size_t At = 0;
  while (P.size() + 1 < Count) {
    const std::size_t Next = All.find("\xFF\xFE\xFD", At);
    if (Next == std::string::npos) break;
    P.push_back(All.substr(At, Next - At));
    At = Next + 3;
  }
  P.push_back(All.substr(At));
  P.resize(Count);
  return P;
}

inline int Run(const char* Name, std::string Document) {
  Input In{std::move(Document)};
  htm2txt::ConvertOptions Options;
  Options.MaxText = 1 << 20;
  std::string Text;
  htm2txt::DocumentSource From;
  From.Reader = {&In, Read};
  From.Size = static_cast<int64_t>(In.Bytes.size());
  From.Format = "office";
  htm2txt::DocumentDestination To;
  To.Writer = {&Text, Append};
  (void)htm2txt::ConvertDocument(From, To, Options);
  if (Text.size() > static_cast<std::size_t>(Options.MaxText)) {
    std::fprintf(stderr, "%s: %zu bytes of text past the cap\n", Name, Text.size());
    std::abort();
  }
  if (!testutf8::IsValidUtf8(Text)) {
    std::fprintf(stderr, "%s: the text is not valid UTF-8\n", Name);
    std::abort();
  }
  return 0;
}

}  // namespace legacyfuzz
