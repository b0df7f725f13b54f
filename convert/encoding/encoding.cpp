// The Encoding Standard's labels and names, and its decoders that need no
// multi-byte index: UTF-8, UTF-16BE/LE, the single-byte ones, x-user-defined
// and replacement. The multi-byte ones are in multibyte.cpp.
#include "convert/encoding/encoding.h"

#include <algorithm>
#include <array>

#include "convert/encoding/tables.h"
#include "convert/chars/utf8.h"
#include "convert/chars/utf8_runs.h"

namespace htm2txt::encoding {

// ---- Labels and names ------------------------------------------------------

std::optional<Encoding> FromLabel(std::string_view Label) {
  auto IsSpace = [](char C) { return C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == ' '; };
  while (!Label.empty() && IsSpace(Label.front())) Label.remove_prefix(1);
  while (!Label.empty() && IsSpace(Label.back())) Label.remove_suffix(1);
  if (Label.empty() || Label.size() > tables::LongestLabel) return std::nullopt;
  char Lower[tables::LongestLabel];
  for (std::size_t I = 0; I < Label.size(); ++I) {
    const char C = Label[I];
    Lower[I] = C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
  }
  const std::string_view Key(Lower, Label.size());
  const auto It = std::lower_bound(tables::Labels.begin(), tables::Labels.end(), Key,
                                   [](const tables::LabelEntry& E, std::string_view K) { return E.Label < K; });
  if (It == tables::Labels.end() || It->Label != Key) return std::nullopt;
  return It->Of;
}

std::string_view NameOf(Encoding E) { return tables::Names[static_cast<std::size_t>(E)]; }

std::string_view NameOf(Reason R) {
  switch (R) {
    case Reason::ByteOrderMark: return "bom";
    case Reason::UserChoice: return "--charset";
    case Reason::Meta: return "meta";
    case Reason::XmlDeclaration: return "xml declaration";
    case Reason::Content: return "content";
    case Reason::Default: return "default";
  }
  return "default";
}

// ---- Single-byte: each high byte's UTF-8, made from the index at compile time

namespace {

// Four bytes, so that one fixed-size copy writes a character.
struct Utf8Bytes {
  char Bytes[3];
  uint8_t Length;
};

// The index holds code points from U+0080 to U+FFFF: two or three bytes.
constexpr Utf8Bytes Utf8Of(uint16_t C) {
  if (C == 0) C = 0xFFFD;  // the index has no code point: error
  char B[4]{};
  const std::size_t Length = utf8::Encode(C, B);
  return {{B[0], B[1], B[2]}, static_cast<uint8_t>(Length)};
}

constexpr auto SingleByteUtf8 = [] {
  std::array<std::array<Utf8Bytes, 128>, tables::SingleByte.size()> T{};
  for (std::size_t E = 0; E < T.size(); ++E)
    for (std::size_t B = 0; B < 128; ++B) T[E][B] = Utf8Of(tables::SingleByte[E][B]);
  return T;
}();

constexpr std::size_t SingleByteSlot(Encoding E) {
  return static_cast<std::size_t>(E) - static_cast<std::size_t>(tables::FirstSingleByte);
}
static_assert(SingleByteSlot(tables::LastSingleByte) + 1 == tables::SingleByte.size());
// windows-1252's 0x80 is the euro sign, as its index says (not U+0080).
static_assert(sizeof(Utf8Bytes) == 4);
static_assert(SingleByteUtf8[SingleByteSlot(Encoding::Windows1252)][0].Length == 3 &&
              SingleByteUtf8[SingleByteSlot(Encoding::Windows1252)][0].Bytes[1] == '\x82');

bool IsSingleByte(Encoding E) { return E >= tables::FirstSingleByte && E <= tables::LastSingleByte; }

bool IsMultiByte(Encoding E) { return E >= Encoding::Gbk && E <= Encoding::EucKr; }

}  // namespace

void Decoder::DecodeSingleByte(const uint8_t* P, const uint8_t* End, std::string& Out) const {
  const auto& Table = SingleByteUtf8[SingleByteSlot(Enc)];
  Utf8Sink Sink(Out);
  while (P != End) {
    if (*P < 0x80) {
      // Runs of ASCII in bulk; a lone space between words byte by byte.
      if (End - P >= BlockSize && AsciiRunEnd(P, P + BlockSize) == P + BlockSize) {
        const uint8_t* Ascii = AsciiRunEnd(P + BlockSize, End);
        Sink.PutRun(P, static_cast<std::size_t>(Ascii - P));
        P = Ascii;
      } else {
        Sink.PutByte(static_cast<char>(*P++));
      }
      continue;
    }
    const Utf8Bytes& U = Table[*P++ - 0x80];
    Sink.Put(U.Bytes, U.Length);
  }
}

// ---- UTF-8: valid runs in bulk, the Standard's decoder for the rest ---------

void Decoder::DecodeUtf8(const uint8_t* P, const uint8_t* End, std::string& Into) {
  Utf8Sink Out(Into);
  while (P != End) {
    if (BytesNeeded == 0) {
      const uint8_t* Valid = ValidUtf8End(P, End);
      Out.PutRun(P, static_cast<std::size_t>(Valid - P));
      P = Valid;
      if (P == End) return;
    }
    const uint8_t B = *P;
    if (BytesNeeded == 0) {
      ++P;
      if (B < 0x80) {
        Out.PutByte(static_cast<char>(B));
      } else if (B >= 0xC2 && B <= 0xDF) {
        BytesNeeded = 1;
        CodePoint = B & 0x1F;
      } else if (B >= 0xE0 && B <= 0xEF) {
        if (B == 0xE0) LowerBoundary = 0xA0;
        if (B == 0xED) UpperBoundary = 0x9F;
        BytesNeeded = 2;
        CodePoint = B & 0xF;
      } else if (B >= 0xF0 && B <= 0xF4) {
        if (B == 0xF0) LowerBoundary = 0x90;
        if (B == 0xF4) UpperBoundary = 0x8F;
        BytesNeeded = 3;
        CodePoint = B & 0x7;
      } else {
        Out.PutReplacement();
      }
      continue;
    }
    if (B < LowerBoundary || B > UpperBoundary) {
      // Error; the byte is read again as the start of what follows.
      CodePoint = 0, BytesNeeded = 0, BytesSeen = 0, LowerBoundary = 0x80, UpperBoundary = 0xBF;
      Out.PutReplacement();
      continue;
    }
    ++P;
    LowerBoundary = 0x80, UpperBoundary = 0xBF;
    CodePoint = (CodePoint << 6) | (B & 0x3F);
    if (++BytesSeen != BytesNeeded) continue;
    Out.PutCodePoint(CodePoint);
    CodePoint = 0, BytesNeeded = 0, BytesSeen = 0;
  }
}

std::string_view Decoder::Pass(const char* Bytes, std::size_t Count, std::string& Out) {
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes);
  if (Enc == Encoding::Utf8 && BytesNeeded == 0 && ValidUtf8End(P, P + Count) == P + Count) return {Bytes, Count};
  Decode(Bytes, Count, Out);
  return Out;
}

// ---- UTF-16BE and UTF-16LE ------------------------------------------------

void Decoder::DecodeUtf16(const uint8_t* P, const uint8_t* End, std::string& Into) {
  Utf8Sink Out(Into);
  const bool BigEndian = Enc == Encoding::Utf16Be;
  for (; P != End; ++P) {
    if (!HasLeadByte) {
      LeadByte = *P;
      HasLeadByte = true;
      continue;
    }
    HasLeadByte = false;
    const uint16_t Unit = BigEndian ? static_cast<uint16_t>(LeadByte << 8 | *P)
                                    : static_cast<uint16_t>(*P << 8 | LeadByte);
    if (LeadSurrogate != 0) {
      const uint16_t Lead = LeadSurrogate;
      LeadSurrogate = 0;
      if (Unit >= 0xDC00 && Unit <= 0xDFFF) {
        Out.PutCodePoint(0x10000 + ((Lead - 0xD800u) << 10) + (Unit - 0xDC00u));
        continue;
      }
      // Error; the unit's two bytes are read again, which is reading the
      // unit again with no lead surrogate.
      Out.PutReplacement();
    }
    if (Unit >= 0xD800 && Unit <= 0xDBFF) {
      LeadSurrogate = Unit;
    } else if (Unit >= 0xDC00 && Unit <= 0xDFFF) {
      Out.PutReplacement();
    } else {
      Out.PutCodePoint(Unit);
    }
  }
}

// ---- The decoder ------------------------------------------------------------

Decoder::Decoder(Encoding E) : Enc(E) {}

void Decoder::Decode(const char* Bytes, std::size_t Count, std::string& Out) {
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes);
  const auto* End = P + Count;
  if (Enc == Encoding::Utf8) {
    DecodeUtf8(P, End, Out);
  } else if (IsSingleByte(Enc)) {
    DecodeSingleByte(P, End, Out);
  } else if (IsMultiByte(Enc)) {
    DecodeMultiByte(P, End, Out);
  } else if (Enc == Encoding::Utf16Be || Enc == Encoding::Utf16Le) {
    DecodeUtf16(P, End, Out);
  } else if (Enc == Encoding::Replacement) {
    // One error for the whole input, then nothing.
    if (Count != 0 && !ReplacementErrorReturned) Out.append("\xEF\xBF\xBD");
    if (Count != 0) ReplacementErrorReturned = true;
  } else {  // x-user-defined
    Utf8Sink Sink(Out);
    while (P != End) {
      const uint8_t* Ascii = AsciiRunEnd(P, End);
      Sink.PutRun(P, static_cast<std::size_t>(Ascii - P));
      for (P = Ascii; P != End && *P >= 0x80; ++P) Sink.PutCodePoint(0xF780u + *P - 0x80u);
    }
  }
}

void Decoder::Finish(std::string& Out) {
  if (IsMultiByte(Enc)) {
    FinishMultiByte(Out);
  } else if (BytesNeeded != 0 || HasLeadByte || LeadSurrogate != 0) {
    Out.append("\xEF\xBF\xBD");  // UTF-8 or UTF-16 ended inside a sequence: U+FFFD
  }
  *this = Decoder(Enc);
}

}  // namespace htm2txt::encoding
