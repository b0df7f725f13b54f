// The legacy readers' fuzz targets share this: a compound file (made of
// the input's streams by the tests' maker, or the input as it stands) read
// through the front door as an office document; every run must end with a
// status, within the text cap, its text valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/document_fuzz.h"
#include "tests/legacy_maker.h"

namespace legacyfuzz {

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

inline int Run(const char* Name, const std::string& Document) {
  documentfuzz::ExpectUtf8(Name, documentfuzz::Convert(Name, Document, {.Format = "office", .Sized = true}));
  return 0;
}

}  // namespace legacyfuzz
