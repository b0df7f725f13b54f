// Fuzz target: the HTML tokenizer gives the same tokens for the page given
// whole and in two other cuts (pieces of sizes the input chooses, and one
// byte at a time), every piece whole UTF-8 and every call in its order.
// The first byte picks the initial state and the largest piece; the rest,
// made valid UTF-8 as the decoding before the tokenizer makes it, is the page.
// The rest as it is, not always UTF-8, is tokenized too: no crash, and the
// same tokens whole and one byte at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/token_recorder.h"

namespace {

// Invalid bytes become U+FFFD, as the decoder in front of the tokenizer does.
std::string ValidUtf8(const uint8_t* Data, size_t Size) {
  std::string Out;
  for (size_t i = 0; i < Size;) {
    for (size_t n = 4; n >= 1; --n)
      if (i + n <= Size && tokentest::ValidUtf8({reinterpret_cast<const char*>(Data + i), n})) {
        Out.append(reinterpret_cast<const char*>(Data + i), n);
        i += n;
        goto next;
      }
    Out += "\xEF\xBF\xBD";
    ++i;
  next:;
  }
  return Out;
}

void Fail(const char* What, const std::string& Page, const tokentest::Recorder& Got, const tokentest::Recorder& Want) {
  std::fprintf(stderr, "fuzz_tokenizer: %s\npage: %s\ngot:\n%s%s\nwant:\n%s", What, Page.c_str(),
               tokentest::Show(Got.Tokens).c_str(), Got.Faults.empty() ? "" : Got.Faults.front().c_str(),
               tokentest::Show(Want.Tokens).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  using htm2txt::html::State;
  constexpr State States[] = {State::Data, State::Rcdata, State::Rawtext, State::ScriptData, State::Plaintext,
                              State::CdataSection};
  const State Start = States[Data[0] % 6];
  const std::size_t Largest = 1 + (Data[0] >> 3);
  const std::string Page = ValidUtf8(Data + 1, Size - 1);

  const auto Whole = tokentest::Tokenize(Page, [] { return 0; }, Start, "title");
  if (!Whole.Faults.empty() || !Whole.Ended) Fail("the page given whole", Page, Whole, Whole);
  uint32_t Seed = 2166136261u;
  for (size_t i = 0; i < Size; ++i) Seed = (Seed ^ Data[i]) * 16777619u;
  auto Sizes = [&] {
    Seed = Seed * 1103515245u + 12345u;
    return 1 + (Seed >> 16) % Largest;
  };
  const auto Cut = tokentest::Tokenize(Page, Sizes, Start, "title");
  if (!(Cut.Tokens == Whole.Tokens) || !Cut.Faults.empty()) Fail("in pieces", Page, Cut, Whole);
  const auto Bytes = tokentest::Tokenize(Page, [] { return 1; }, Start, "title");
  if (!(Bytes.Tokens == Whole.Tokens) || !Bytes.Faults.empty()) Fail("one byte at a time", Page, Bytes, Whole);

  // Bytes that are not UTF-8 are the caller's fault, but still no crash,
  // and still the same tokens in any pieces.
  const std::string Raw(reinterpret_cast<const char*>(Data + 1), Size - 1);
  const auto RawWhole = tokentest::Tokenize(Raw, [] { return 0; }, Start, "title");
  const auto RawBytes = tokentest::Tokenize(Raw, [] { return 1; }, Start, "title");
  if (!(RawBytes.Tokens == RawWhole.Tokens)) Fail("bytes not UTF-8, one at a time", Raw, RawBytes, RawWhole);
  return 0;
}
