// Fuzz target: the Word 97-2003 reader. The input is the WordDocument
// stream (its FIB and text), then the table stream (piece table, FKP bin
// table, styles, lists, notes), split at "\xFF\xFE\xFD", put in a sound
// compound file so that the document's own structures are what is fuzzed.
#include "tests/fuzz/legacy_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<std::string> P = legacyfuzz::Parts(Data, Size, 2);
  const bool Second = P[0].size() > 0x0B && (P[0][0x0B] & 0x02) != 0;  // the FIB names its table stream
  return legacyfuzz::Run("fuzz_doc", oletest::MakeCompound({{"WordDocument", P[0]}, {Second ? "1Table" : "0Table", P[1]}}).Bytes);
}
