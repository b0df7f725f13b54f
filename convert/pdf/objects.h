// The records the file layer's phases share: PDF objects, the lexer and
// parser over a span of bytes, and the file's bytes with its object index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source/zip_reader.h"

namespace htm2txt::pdf {

// Bounds, each against a file built to exhaust something.
// Arrays and dictionaries nested deeper than this are refused: a file of
// 10^6 '[' would otherwise take the parser's stack.
inline constexpr int NestingLimit = 64;
// An object's own bytes (its dictionary, not its stream's data) read from
// the file at most: a dictionary of this size is damage, not a document.
inline constexpr int64_t ObjectBytesLimit = 4 << 20;
// The object numbers kept in the index: 8 bytes each, 16 MB at most. A
// cross-reference stream that claims more is cut there.
inline constexpr uint32_t ObjectLimit = 1u << 21;
// One stream decoded: past this its data is cut (a Flate stream that
// inflates to gigabytes gives its first 16 MiB). A page's content (and a
// cross-reference stream) may take ContentStreamLimit; anything read while
// a page's content is held (a font's CMap or program, a form's resources,
// an object stream) takes ResourceStreamLimit, so that the two together,
// with a string's growth, stay well under 64 MB.
inline constexpr std::size_t ContentStreamLimit = 16u << 20;
inline constexpr std::size_t ResourceStreamLimit = 8u << 20;
// References followed in a chain (a reference to a reference to ...).
inline constexpr int ReferenceChainLimit = 32;

enum class Kind : uint8_t { Null, Bool, Int, Real, String, Name, Array, Dict, Ref, Stream };

// A PDF object. An array's items are in Items; a dictionary's keys and
// values alternate in Items (keys are Names); a stream is its dictionary
// plus where its data starts in the file.
struct Object {
  Kind K = Kind::Null;
  bool Bool = false;
  int64_t Int = 0;         // Int; a Ref's object number; a Stream's data offset
  int Gen = 0;             // a Ref's generation
  double Real = 0;
  std::string Bytes;       // a String's bytes, a Name's name (without '/')
  std::vector<Object> Items;
  uint32_t Owner = 0, OwnerGen = 0;  // a Stream's object: its decryption key

  bool IsNumber() const { return K == Kind::Int || K == Kind::Real; }
  double Number() const { return K == Kind::Int ? static_cast<double>(Int) : K == Kind::Real ? Real : 0; }
  bool IsName(std::string_view N) const { return K == Kind::Name && Bytes == N; }
  bool IsDict() const { return K == Kind::Dict || K == Kind::Stream; }
  // A dictionary's (or a stream's) value for Key, or nullptr.
  const Object* Find(std::string_view Key) const;
};

const Object& NullObject();

// Tokens of the PDF syntax over one span of bytes.
enum class Token : uint8_t { End, Int, Real, String, HexString, Name, ArrayOpen, ArrayClose, DictOpen, DictClose, Keyword, Bad };

struct Lexer {
  const char* Begin = nullptr;
  const char* At = nullptr;
  const char* Stop = nullptr;
  // The last token's value: a Keyword's or Name's text, a string's bytes.
  std::string Text;
  int64_t Int = 0;
  double Real = 0;

  Lexer() = default;
  Lexer(std::string_view Bytes) : Begin(Bytes.data()), At(Bytes.data()), Stop(Bytes.data() + Bytes.size()) {}
  Token Next();
  void SkipSpace();
  int64_t Offset() const { return At - Begin; }
};

bool IsPdfSpace(unsigned char C);
bool IsPdfDelimiter(unsigned char C);

// Parses one object from Lex (a reference "N G R" included). Returns false
// at the end of the bytes, on a bad token, or past NestingLimit;
// RanOut tells that the bytes ended inside the object.
bool ParseObject(Lexer& Lex, Object& Out, bool* RanOut = nullptr);
// The same, its first token already read (a content stream's operands).
bool ParseObjectFrom(Lexer& Lex, Token First, Object& Out);

// Filters (filters.cpp). Decodes Data through the stream's /Filter chain
// with its /DecodeParms into Out, at most Limit bytes. False
// when a filter's data is damaged or unknown (Out holds what was decoded);
// Cut tells that the limit was reached. Image filters give nothing.
bool DecodeStream(const Object& Dict, std::string Data, std::string& Out, bool* Cut, std::size_t Limit = ResourceStreamLimit);
// The same, handed to Take in pieces as they are decoded, so that a
// page's content is never held whole: a stream without filters or with
// Flate alone (nearly every content stream) is inflated piece by piece;
// any other chain is decoded whole and handed over at once.
bool DecodeStreamPieces(const Object& Dict, std::string Data, std::size_t Limit, bool* Cut,
                        const std::function<void(std::string_view)>& Take);

// Text strings (the info dictionary, ActualText): UTF-16BE with its byte
// order mark, UTF-8 with its mark, else PDFDocEncoding; as UTF-8.
std::string TextStringToUtf8(std::string_view Bytes);
// The UTF-16BE unit at B[i] (i + 1 < B.size()), with the unit after it
// when the two are a surrogate pair; i moves past what was read.
uint32_t NextUtf16Be(std::string_view B, std::size_t& i);
// A code point as text, a ligature (U+FB00-FB06) as its letters.
void AppendLetters(std::string& Out, uint32_t CodePoint);
// A PDFDocEncoding byte's code point, 0 where it has none.
uint32_t PdfDocToUnicode(unsigned char Byte);

}  // namespace htm2txt::pdf
