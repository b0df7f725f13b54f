// The small XML documents of a book (META-INF/container.xml, the package
// document, META-INF/encryption.xml) read with the reading text's tokenizer
// in XML's way: the encoding from a byte order mark or the XML declaration,
// CDATA sections as text, character references decoded, <x/> closing x, and
// names without their namespace prefix. The vocabularies a book uses give
// each local name one meaning (dc:title and opf:title are not both
// possible in one place), so the prefix, whatever the book binds it to, is
// not needed to tell them apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/chars/utf8.h"
#include "convert/html/tokenizer.h"
#include "convert/source/zip_reader.h"

namespace htm2txt::xml {

// An attribute value or a name is kept up to this many bytes: the values a
// book's documents carry (paths, ids, media types) are far shorter.
inline constexpr std::size_t XmlValueLimit = 64 * 1024;

// Bounds on what one of these documents may cost, so that a small zip
// cannot make the reader keep gigabytes: one tag of 2*10^7 attributes
// deflates to 39 KB. Past a bound reading stops and the book is refused.
inline constexpr std::size_t XmlAttributeLimit = 256;      // attributes of one element
inline constexpr std::size_t XmlTagBytesLimit = 1u << 20;  // their names and values, kept
inline constexpr uint64_t XmlDocumentLimit = 64u << 20;    // bytes of a book's package document, inflated

struct XmlAttribute {
  std::string Name;   // lower-cased, prefix kept ("epub:type")
  std::string Value;
};

class XmlHandler {
 public:
  // Local names, lower-cased ("title" for <dc:title>).
  virtual void Start(std::string_view Name, const std::vector<XmlAttribute>& Attributes) = 0;
  virtual void End(std::string_view Name) = 0;
  virtual void Text(std::string_view Utf8) = 0;
  // True once the handler wants no more (its text reached the cap): the
  // entry is not read further.
  virtual bool Enough() const { return false; }

  // The bound the document went past, said for a message ("an element of
  // more than 256 attributes"); "" while within them. Once set,
  // the handler is told nothing more and the read stops.
  std::string Exceeded;
  void Exceed(std::string What) {
    if (Exceeded.empty()) Exceeded = std::move(What);
  }

 protected:
  ~XmlHandler() = default;
};

// A token sink that takes every token and does nothing with it: the base of
// the sinks here that want only some of them.
class QuietSink : public html::TokenSink {
 public:
  void Characters(std::string_view) override {}
  void BeginTag(html::TagKind) override {}
  void BeginAttribute() override {}
  void Piece(html::Part, std::string_view) override {}
  void EndTag(bool) override {}
  void BeginComment() override {}
  void EndComment() override {}
  void BeginDoctype() override {}
  void EndDoctype(bool) override {}
  void EndOfFile() override {}

 protected:
  ~QuietSink() = default;
};

// The value of the attribute whose local name is Local, or nullptr.
const std::string* AttributeOf(const std::vector<XmlAttribute>& Attributes, std::string_view Local);

// Reads the entry as XML into Handler. Answers the zip's fault, if any;
// Fault::Stopped when the handler had enough or a bound was passed
// (Handler.Exceeded says which).
// Past DocumentLimit inflated bytes the read stops as past a bound: a book's
// package documents are small, an office document's body may not be.
zip::Fault ReadXml(zip::Archive& Zip, const zip::Entry& E, XmlHandler& Handler,
                   uint64_t DocumentLimit = UINT64_MAX);

// Reads a whole document that is XML itself (a flat ODF file) from its first
// byte into Handler, in pieces of zip::PieceSize; false when a read failed.
bool ReadXml(const RandomAccess& Source, XmlHandler& Handler);

// Text of any length kept up to a bound (a description, a title).
inline void AppendBounded(std::string& To, std::string_view Text, std::size_t Limit) {
  if (To.size() < Limit) To.append(utf8::Prefix(Text, Limit - To.size()));
}

}  // namespace htm2txt::xml
