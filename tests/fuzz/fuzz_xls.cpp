// Fuzz target: the Excel 97-2003 reader. The input is the Workbook stream
// (its records: globals, shared strings and their CONTINUEs, sheets), put
// in a sound compound file so that the records are what is fuzzed.
#include "tests/fuzz/legacy_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return legacyfuzz::Run("fuzz_xls", oletest::MakeCompound({{"Workbook", std::string(reinterpret_cast<const char*>(Data), Size)}}).Bytes);
}
