// Fuzz target: ClassifyTag against the literal reference. The input is cut
// after its first '>', as the run cuts every tag.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/page/rules.h"
#include "tests/reference/literal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string tag(reinterpret_cast<const char*>(Data), Size);
  const size_t close = tag.find('>');
  if (close != std::string::npos) tag.resize(close + 1);

  const htm2txt::TagClass got = htm2txt::ClassifyTag(tag);
  const htm2txt::TagClass want = literal::ClassifyTag(tag);
  if (got.Breaks != want.Breaks || got.IsTitle != want.IsTitle || got.AttrLine != want.AttrLine) {
    std::fprintf(stderr, "fuzz_classify: Breaks %d/%d IsTitle %d/%d AttrLine \"%s\"/\"%s\"\n", got.Breaks,
                 want.Breaks, got.IsTitle, want.IsTitle, got.AttrLine.c_str(), want.AttrLine.c_str());
    std::abort();
  }
  return 0;
}
