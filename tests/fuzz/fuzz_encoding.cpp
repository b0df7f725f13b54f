// Fuzz target: every decoder and the page's choice of encoding on any bytes.
// The first byte picks the encoding (or the PageDecoder, with or without a
// user's choice), the second the piece sizes; the text must be valid UTF-8
// and the same whatever the pieces (for a decoder; for a page whose encoding
// the first non-ASCII bytes decide, the pieces may change the decision).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "convert/encoding/encoding.h"
#include "convert/encoding/tables.h"
#include "tests/valid_utf8.h"

namespace {

using namespace htm2txt::encoding;
using testutf8::IsValidUtf8;

template <class D>
std::string Read(D& Dec, std::string_view In, uint8_t PieceSeed) {
  std::string Out;
  std::size_t At = 0;
  uint32_t Seed = PieceSeed;
  while (At < In.size()) {
    Seed = Seed * 1103515245u + 12345u;
    // Mostly short pieces, now and then a long one.
    const std::size_t Want = (Seed >> 16) % 8 == 0 ? (Seed >> 8) % 1500 : (Seed >> 16) % 5;
    const std::size_t Piece = std::min(In.size() - At, Want);
    Dec.Decode(In.data() + At, Piece, Out);
    At += Piece;
  }
  Dec.Finish(Out);
  return Out;
}

[[noreturn]] void Fail(const char* What, std::string_view Name) {
  std::fprintf(stderr, "fuzz_encoding: %s (%.*s)\n", What, static_cast<int>(Name.size()), Name.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const uint8_t Pick = Data[0], PieceSeed = Data[1];
  const std::string_view In(reinterpret_cast<const char*>(Data + 2), Size - 2);
  constexpr std::size_t Count = tables::EncodingCount;
  if (Pick % (Count + 2) < Count) {
    const auto E = static_cast<Encoding>(Pick % (Count + 2));
    Decoder Whole(E), Pieces(E);
    const std::string A = Read(Whole, In, 0), B = Read(Pieces, In, PieceSeed);
    std::string C;
    for (char Byte : In) Whole.Decode(&Byte, 1, C);  // after Finish, as new
    Whole.Finish(C);
    if (!IsValidUtf8(A)) Fail("invalid UTF-8", NameOf(E));
    if (A != B || A != C) Fail("the pieces changed the text", NameOf(E));
    return 0;
  }
  std::optional<Encoding> User;
  if (Pick % (Count + 2) == Count + 1) User = static_cast<Encoding>(PieceSeed % Count);
  PageDecoder Whole(User), Pieces(User);
  const std::string A = Read(Whole, In, 0), B = Read(Pieces, In, PieceSeed);
  if (!Whole.Decided() || !Pieces.Decided()) Fail("undecided after the end", "page");
  if (!IsValidUtf8(A) || !IsValidUtf8(B)) Fail("invalid UTF-8", NameOf(Whole.Chosen()));
  if (Whole.ChosenBecause() != Reason::Content && (A != B || Whole.Chosen() != Pieces.Chosen()))
    Fail("the pieces changed the text", NameOf(Whole.Chosen()));
  return 0;
}
