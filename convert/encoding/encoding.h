// The page's bytes to UTF-8 by the Encoding Standard: its labels, its
// decoders (single-byte, the multi-byte ones, UTF-16) and the HTML Standard's
// way of choosing the page's encoding. Used by the reading text. Tables are
// generated from the Standard's own index data (tools/, committed beside
// the code that reads them); no platform code page service is used, so every
// build gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace htm2txt::encoding {

// One value per encoding of the Standard (its "name" column), in the
// Standard's order (tables.cpp checks it against the Standard's data).
enum class Encoding : uint8_t {
  Utf8,
  // The single-byte encodings, one run (the tables rely on it).
  Ibm866, Iso8859_2, Iso8859_3, Iso8859_4, Iso8859_5, Iso8859_6, Iso8859_7, Iso8859_8,
  Iso8859_8I, Iso8859_10, Iso8859_13, Iso8859_14, Iso8859_15, Iso8859_16, Koi8R, Koi8U,
  Macintosh, Windows874, Windows1250, Windows1251, Windows1252, Windows1253, Windows1254,
  Windows1255, Windows1256, Windows1257, Windows1258, XMacCyrillic,
  Gbk, Gb18030, Big5, EucJp, Iso2022Jp, ShiftJis, EucKr,
  Replacement, Utf16Be, Utf16Le, XUserDefined,
};

// The Standard's "get an encoding": a label, ASCII whitespace trimmed, in
// any case; nothing for an unknown label. "replacement" is an encoding too.
std::optional<Encoding> FromLabel(std::string_view Label);

// The encoding's name as the Standard writes it ("windows-1251", "UTF-8").
std::string_view NameOf(Encoding E);

// Why the page is read in its encoding, in the order they are tried.
enum class Reason : uint8_t {
  ByteOrderMark,    // "bom"
  UserChoice,       // "--charset"
  Meta,             // "meta": the prescan of the first 1024 bytes
  XmlDeclaration,   // "xml declaration"
  Content,          // "content": the first non-ASCII bytes decided it
  Default,          // "default": nothing but ASCII, or nothing at all
};
std::string_view NameOf(Reason R);

// One encoding with no choosing, for tests and for text whose encoding is
// known: the Standard's decoder with its state across calls. A byte order
// mark is not its business (a UTF-8 one reads as U+FEFF); PageDecoder strips
// it.
class Decoder {
 public:
  explicit Decoder(Encoding E);
  // Appends the UTF-8 of Count more bytes to Out (whole sequences only; an
  // incomplete one waits for the next call). Invalid input gives U+FFFD as
  // the Standard's decoder does. Out is the caller's, cleared by the caller.
  void Decode(const char* Bytes, std::size_t Count, std::string& Out);
  // The same UTF-8, Out empty before: the bytes themselves where they are
  // already that (whole valid UTF-8, nothing held before them), else Out.
  std::string_view Pass(const char* Bytes, std::size_t Count, std::string& Out);
  // The end of the input: an incomplete sequence as the Standard ends it.
  // The decoder is then back at its start.
  void Finish(std::string& Out);
  Encoding Of() const { return Enc; }

 private:
  void DecodeUtf8(const uint8_t* P, const uint8_t* End, std::string& Out);
  void DecodeUtf16(const uint8_t* P, const uint8_t* End, std::string& Out);
  void DecodeSingleByte(const uint8_t* P, const uint8_t* End, std::string& Out) const;
  void DecodeMultiByte(const uint8_t* P, const uint8_t* End, std::string& Out);
  void FinishMultiByte(std::string& Out);

  Encoding Enc;
  // The Standard's decoder state, named as it names them; each decoder uses
  // its own few.
  uint32_t CodePoint = 0;  // UTF-8
  uint8_t BytesSeen = 0, BytesNeeded = 0, LowerBoundary = 0x80, UpperBoundary = 0xBF;
  uint8_t Leading = 0;  // Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR; gb18030's first
  uint8_t Second = 0, Third = 0;  // gb18030
  bool Jis0212 = false;           // EUC-JP
  uint8_t State = 0, OutputState = 0;  // ISO-2022-JP, its decoder and output states
  bool Output = false;                 // ISO-2022-JP
  bool HasLeadByte = false;            // UTF-16
  uint8_t LeadByte = 0;
  uint16_t LeadSurrogate = 0;          // UTF-16, 0 for none
  bool ReplacementErrorReturned = false;
  friend struct MultiByte;
};

// Bytes of the page in, UTF-8 out, choosing the encoding on the way: a byte
// order mark; else the user's choice (when given); else the prescan of the
// first 1024 bytes (<meta charset>, <meta http-equiv content="...charset=...">,
// then an XML declaration's encoding); else decided at the first non-ASCII
// bytes: UTF-8 when they and what follows them in that piece are valid UTF-8,
// else windows-1252. A piece may end inside a sequence (inside the first one,
// the choice waits for the next piece); the page may not. ASCII before them is written at once: it reads the same
// either way. Until it has decided it holds at most the first 1024 bytes.
class PageDecoder {
 public:
  // The prescan reads this much of the page, as the HTML Standard says.
  static constexpr std::size_t PrescanLength = 1024;

  explicit PageDecoder(std::optional<Encoding> UserChoice);
  // Appends the UTF-8 of Count more bytes to Out (whole sequences only; an
  // incomplete one waits for the next call). Invalid input gives U+FFFD.
  // Out is the caller's, cleared by the caller.
  void Decode(const char* Bytes, std::size_t Count, std::string& Out);
  // As Decoder::Pass.
  std::string_view Pass(const char* Bytes, std::size_t Count, std::string& Out);
  // The end of the page: what is still held, and an incomplete sequence as
  // U+FFFD.
  void Finish(std::string& Out);
  // Known once decided (after Finish at the latest). Before that Chosen()
  // is UTF-8 for Default: a page of nothing but ASCII is read as UTF-8.
  bool Decided() const { return Now == Phase::Decided; }
  Encoding Chosen() const { return Dec.Of(); }
  Reason ChosenBecause() const { return Because; }

 private:
  enum class Phase : uint8_t { Sniffing, AsciiSoFar, Decided };
  // The UTF-8 check of the first non-ASCII bytes, across pieces.
  struct ContentCheck {
    uint8_t Needed = 0, Lower = 0x80, Upper = 0xBF;
    bool Bad = false, SawSequence = false;
    void Feed(const uint8_t* P, const uint8_t* End);
  };
  void EndSniffing(const uint8_t* P, const uint8_t* End, bool AtEnd, std::string& Out);
  void Decide(Encoding E, Reason R);
  void Content(const uint8_t* A, const uint8_t* AEnd, const uint8_t* B, const uint8_t* BEnd, bool AtEnd,
               std::string& Out);
  void ContentAfterHeld(const uint8_t* P, const uint8_t* End, bool AtEnd, std::string& Out);

  std::optional<Encoding> UserChoice;
  Phase Now = Phase::Sniffing;
  std::string Held;  // the first bytes while sniffing; then the first
                     // non-ASCII bytes while they are an incomplete sequence
  ContentCheck Check;
  Decoder Dec{Encoding::Utf8};
  Reason Because = Reason::Default;
};

// The HTML Standard's prescan of the page's first bytes for a <meta> that
// names the encoding, as PageDecoder uses it (UTF-16 read as UTF-8,
// x-user-defined as windows-1252); nothing when none does.
std::optional<Encoding> PrescanMeta(std::string_view First);
// The encoding an XML declaration at the very start names
// (<?xml version="1.0" encoding="...">), with the same two changes.
std::optional<Encoding> XmlDeclarationEncoding(std::string_view First);

}  // namespace htm2txt::encoding
