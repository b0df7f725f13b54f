// Fuzz target: DecodeEntities against the literal row-by-row reference, on
// any bytes (a paragraph may hold every byte value).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/page/rules.h"
#include "tests/reference/literal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string in(reinterpret_cast<const char*>(Data), Size);
  std::string got = in, want = in;
  htm2txt::DecodeEntities(got);
  literal::DecodeEntities(want);
  if (got != want) {
    std::fprintf(stderr, "fuzz_entities: \"%s\" gave \"%s\", want \"%s\"\n", in.c_str(), got.c_str(), want.c_str());
    std::abort();
  }
  return 0;
}
