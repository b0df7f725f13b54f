// The page's encoding chosen as the reading text reads it: a byte order mark,
// the user's choice, the prescan of the first bytes (prescan.cpp),
// else the first non-ASCII bytes; then its decoder for the rest.
#include <algorithm>

#include "convert/encoding/encoding.h"
#include "convert/chars/utf8_runs.h"

namespace htm2txt::encoding {

namespace {

// A byte order mark is 3 bytes at most: with one, or with the user's choice,
// the page waits no longer.
constexpr std::size_t LongestByteOrderMark = 3;

struct ByteOrderMark {
  Encoding Of;
  std::size_t Length;
};

std::optional<ByteOrderMark> ByteOrderMarkOf(std::string_view First) {
  if (First.substr(0, 3) == "\xEF\xBB\xBF") return ByteOrderMark{Encoding::Utf8, 3};
  if (First.substr(0, 2) == "\xFE\xFF") return ByteOrderMark{Encoding::Utf16Be, 2};
  if (First.substr(0, 2) == "\xFF\xFE") return ByteOrderMark{Encoding::Utf16Le, 2};
  return std::nullopt;
}

const char* AsChars(const uint8_t* P) { return reinterpret_cast<const char*>(P); }

}  // namespace

// The Standard's UTF-8 decoder without its output: only whether the bytes are
// valid so far, and whether a whole non-ASCII sequence has been seen.
void PageDecoder::ContentCheck::Feed(const uint8_t* P, const uint8_t* End) {
  while (P != End && !Bad) {
    if (Needed == 0) {
      const uint8_t* Valid = ValidUtf8End(P, End);
      SawSequence = SawSequence || Valid != P;
      if ((P = Valid) == End) return;
      const uint8_t B = *P++;
      if (B >= 0xC2 && B <= 0xDF) {
        Needed = 1;
      } else if (B >= 0xE0 && B <= 0xEF) {
        Needed = 2, Lower = B == 0xE0 ? 0xA0 : 0x80, Upper = B == 0xED ? 0x9F : 0xBF;
      } else if (B >= 0xF0 && B <= 0xF4) {
        Needed = 3, Lower = B == 0xF0 ? 0x90 : 0x80, Upper = B == 0xF4 ? 0x8F : 0xBF;
      } else {
        Bad = true;
      }
      continue;
    }
    const uint8_t B = *P++;
    if (B < Lower || B > Upper) {
      Bad = true;
    } else {
      Lower = 0x80, Upper = 0xBF;
      if (--Needed == 0) SawSequence = true;
    }
  }
}

PageDecoder::PageDecoder(std::optional<Encoding> Choice) : UserChoice(Choice) {}

void PageDecoder::Decide(Encoding E, Reason R) {
  Now = Phase::Decided;
  Dec = Decoder(E);
  Because = R;
}

// The first non-ASCII bytes decide, with what follows them in the piece; the
// piece is A then B (the held first bytes, then the rest of the piece that
// completed them). ASCII before them is written at once.
void PageDecoder::Content(const uint8_t* A, const uint8_t* AEnd, const uint8_t* B, const uint8_t* BEnd,
                          bool AtEnd, std::string& Out) {
  const uint8_t* FirstA = AsciiRunEnd(A, AEnd);
  Out.append(AsChars(A), static_cast<std::size_t>(FirstA - A));
  const uint8_t* FirstB = B;
  if (FirstA == AEnd) {
    FirstB = AsciiRunEnd(B, BEnd);
    Out.append(AsChars(B), static_cast<std::size_t>(FirstB - B));
  }
  std::string Undecided(AsChars(FirstA), static_cast<std::size_t>(AEnd - FirstA));
  if (Undecided.empty() && FirstB == BEnd) {  // nothing but ASCII so far
    Held.clear();
    Now = Phase::AsciiSoFar;
    if (AtEnd) Decide(Encoding::Utf8, Reason::Default);
    return;
  }
  Check = ContentCheck{};
  Check.Feed(FirstA, AEnd);
  Check.Feed(FirstB, BEnd);
  Encoding E = Encoding::Utf8;
  if (Check.Bad || (AtEnd && Check.Needed != 0)) {  // the page ends inside a sequence
    E = Encoding::Windows1252;
  } else if (!Check.SawSequence) {
    // The piece ends inside the first sequence: it waits for the next.
    Undecided.append(AsChars(FirstB), static_cast<std::size_t>(BEnd - FirstB));
    Held = std::move(Undecided);
    Now = Phase::AsciiSoFar;
    return;
  }
  Decide(E, Reason::Content);
  std::string().swap(Held);
  Dec.Decode(Undecided.data(), Undecided.size(), Out);
  Dec.Decode(AsChars(FirstB), static_cast<std::size_t>(BEnd - FirstB), Out);
}

// Content() on the held bytes, then the piece.
void PageDecoder::ContentAfterHeld(const uint8_t* P, const uint8_t* End, bool AtEnd, std::string& Out) {
  const std::string First = std::move(Held);
  Held.clear();
  const auto* F = reinterpret_cast<const uint8_t*>(First.data());
  Content(F, F + First.size(), P, End, AtEnd, Out);
}

void PageDecoder::EndSniffing(const uint8_t* P, const uint8_t* End, bool AtEnd, std::string& Out) {
  std::optional<Encoding> Found;
  std::size_t Skip = 0;
  if (const std::optional<ByteOrderMark> Mark = ByteOrderMarkOf(Held)) {
    Decide(Mark->Of, Reason::ByteOrderMark);
    Skip = Mark->Length;
  } else if (UserChoice) {
    Decide(*UserChoice, Reason::UserChoice);
  } else if ((Found = PrescanMeta(Held))) {
    Decide(*Found, Reason::Meta);
  } else if ((Found = XmlDeclarationEncoding(Held))) {
    Decide(*Found, Reason::XmlDeclaration);
  } else {
    return ContentAfterHeld(P, End, AtEnd, Out);
  }
  const std::string First = std::move(Held);
  std::string().swap(Held);
  Dec.Decode(First.data() + Skip, First.size() - Skip, Out);
  Dec.Decode(AsChars(P), static_cast<std::size_t>(End - P), Out);
}

void PageDecoder::Decode(const char* Bytes, std::size_t Count, std::string& Out) {
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes);
  const auto* End = P + Count;
  switch (Now) {
    case Phase::Decided:
      Dec.Decode(Bytes, Count, Out);
      return;
    case Phase::Sniffing: {
      const std::size_t Take = std::min(Count, PrescanLength - Held.size());
      Held.append(Bytes, Take);
      // A byte order mark or the user's choice needs no prescan.
      const bool Known = Held.size() >= LongestByteOrderMark && (UserChoice || ByteOrderMarkOf(Held));
      if (Known || Held.size() == PrescanLength) EndSniffing(P + Take, End, false, Out);
      return;
    }
    case Phase::AsciiSoFar:
      return ContentAfterHeld(P, End, false, Out);
  }
}

std::string_view PageDecoder::Pass(const char* Bytes, std::size_t Count, std::string& Out) {
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes);
  if (Now == Phase::Decided) return Dec.Pass(Bytes, Count, Out);
  // ASCII so far and still: Content() would copy it all and wait on.
  if (Now == Phase::AsciiSoFar && Held.empty() && AsciiRunEnd(P, P + Count) == P + Count) return {Bytes, Count};
  Decode(Bytes, Count, Out);
  return Out;
}

void PageDecoder::Finish(std::string& Out) {
  static constexpr uint8_t NoMore[1] = {};  // an empty piece, at an address
  if (Now == Phase::Sniffing) {
    EndSniffing(NoMore, NoMore, true, Out);
  } else if (Now == Phase::AsciiSoFar) {
    ContentAfterHeld(NoMore, NoMore, true, Out);
  }
  Dec.Finish(Out);
}

}  // namespace htm2txt::encoding
