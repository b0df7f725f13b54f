// Fuzz target: the compound file reader, on the input as it stands (its
// header, FAT, DIFAT, directory and mini stream), and the reader its
// streams name.
#include "tests/fuzz/legacy_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return legacyfuzz::Run("fuzz_ole2", std::string(reinterpret_cast<const char*>(Data), Size));
}
