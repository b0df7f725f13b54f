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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/html/tokenizer.h"
#include "convert/source/zip_reader.h"

namespace htm2txt::xml {

// An attribute value or a name is kept up to this many bytes: the values a
// book's documents carry (paths, ids, media types) are far shorter.
inline constexpr std::size_t XmlValueLimit = 64 * 1024;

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

// Reads the entry as XML into Handler. Answers the zip's fault, if any
// (Fault::Stopped when the handler had enough).
zip::Fault ReadXml(zip::Archive& Zip, const zip::Entry& E, XmlHandler& Handler);

// Reads a whole document that is XML itself (a flat ODF file) from its first
// byte into Handler, in pieces of zip::PieceSize; false when a read failed.
bool ReadXml(const RandomAccess& Source, XmlHandler& Handler);

// Text of any length kept up to a bound (a description, a title).
inline void AppendBounded(std::string& To, std::string_view Text, std::size_t Limit) {
  if (To.size() < Limit) To.append(Text.substr(0, Limit - To.size()));
}

}  // namespace htm2txt::xml
