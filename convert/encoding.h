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
// Standard's order; the implementation defines the enumerators.
enum class Encoding : uint8_t;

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

// Planned public face (the implementation may add private members):
//
//   // Bytes of the page in, UTF-8 out, choosing the encoding on the way:
//   // a byte order mark; else the user's choice (when given); else the
//   // prescan of the first 1024 bytes (<meta charset>, <meta http-equiv
//   // content="...charset=...">, an XML declaration's encoding); else
//   // decided at the first non-ASCII bytes (UTF-8 when they and what
//   // follows in that piece are valid UTF-8, else windows-1252). Until it
//   // has decided it holds at most the first 1024 bytes.
//   class PageDecoder {
//    public:
//     explicit PageDecoder(std::optional<Encoding> UserChoice);
//     // Appends the UTF-8 of Count more bytes to Out (whole sequences only;
//     // an incomplete one waits for the next call). Invalid input gives
//     // U+FFFD. Out is the caller's, cleared by the caller.
//     void Decode(const char* Bytes, std::size_t Count, std::string& Out);
//     // The end of the page: what is still held, and an incomplete sequence
//     // as U+FFFD.
//     void Finish(std::string& Out);
//     // Known once decided (after Finish at the latest).
//     bool Decided() const;
//     Encoding Chosen() const;
//     Reason ChosenBecause() const;
//   };
//
//   // One encoding with no choosing, for tests and for text whose encoding
//   // is known: the Standard's decoder with its state across calls.
//   class Decoder {
//    public:
//     explicit Decoder(Encoding E);
//     void Decode(const char* Bytes, std::size_t Count, std::string& Out);
//     void Finish(std::string& Out);
//   };

}  // namespace htm2txt::encoding
