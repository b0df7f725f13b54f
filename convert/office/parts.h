// What the office readers share: the document read before its text (the zip,
// the frame, each format's parts), the run that writes it, and the helpers
// every reader uses to read a part of the zip as XML.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/htm2txt.h"
#include "convert/layout/writer.h"
#include "convert/office/office.h"
#include "convert/source/zip_reader.h"
#include "convert/xml/reader.h"

namespace htm2txt::office {

using xml::AttributeOf;
using xml::XmlAttribute;
using xml::XmlHandler;

// The run of one document's text.
struct Run {
  zip::Archive& Zip;
  layout::Writer& Out;
  const ConvertOptions& Options;
  const bool& Failed;       // the text reached its cap or could not be written
  bool Incomplete = false;  // a part was missing or damaged: told, the rest written
  bool Enough() const { return Failed || Out.Stopped(); }
  void Tell(std::string_view What) const;
};

// A format's parts once read, and how its body is written.
class Body {
 public:
  virtual ~Body() = default;
  // Writes the body (the frame is written before). Answers NothingToRead
  // when there is nothing to show (no visible sheet), else Done; faults of
  // parts go into R.Incomplete.
  virtual ConvertStatus Write(Run& R) = 0;
};

// The frame's fields, in the writer's order.
struct Frame {
  std::string Title, Author, Description, Subject, Keywords;
};

struct Document {
  zip::Archive Zip;
  RandomAccess Flat{};  // a flat ODF file: the source itself, kept by the caller for the run
  Format Kind = Format::None;
  Frame Facts;
  std::unique_ptr<Body> Reader;
};

// Each format's reading of its parts: Done, or BookUnreadable with what is
// wrong told.
ConvertStatus ReadDocx(Document& D, const std::string& Main, const ConvertOptions& Options);
ConvertStatus ReadXlsx(Document& D, const std::string& Main, const ConvertOptions& Options);
ConvertStatus ReadOdf(Document& D, const ConvertOptions& Options);

// A flat ODF file's root says which document it is: Format::FlatOdt,
// FlatOds, or None for another (a presentation, a drawing).
Format FlatKind(const RandomAccess& Source);

// A document that cannot be read: Problem told, BookUnreadable.
ConvertStatus Refuse(const ConvertOptions& Options, std::string_view Problem);

// A part read as XML into Handler: "" when it was read whole, else what is
// wrong with it ("word/styles.xml is missing from the document",
// "xl/sharedStrings.xml: the CRC-32 of its data is wrong").
std::string ReadPart(zip::Archive& Zip, std::string_view Name, XmlHandler& Handler);
bool HasPart(const zip::Archive& Zip, std::string_view Name);

// A path in a package resolved against the folder of the part naming it
// ("xl/" and "worksheets/sheet1.xml"; "/xl/x.xml" from the root; ".."
// steps up).
std::string Resolve(std::string_view Folder, std::string_view Target);

// The relationships of an OOXML part (word/_rels/document.xml.rels): each
// id's target, resolved against the part's folder (an external one, a
// link's, as it is).
struct Relationship {
  std::string Id, Type, Target;
};
std::string ReadRelationships(zip::Archive& Zip, std::string_view Part, std::vector<Relationship>& Out);

// Text values and attributes.
bool IsTrue(const std::string* Value, bool Default);  // "1", "true", "on"
int64_t NumberOr(const std::string* Value, int64_t Default);

// Bounds on what a part's small values may hold in memory: a frame's field,
// a format code; a style's or a list's name. Longer ones are cut; documents'
// own are far shorter. With the counts each reader bounds (styles, lists,
// formats), a hostile document's tables stay within a few MB.
inline constexpr std::size_t SmallValue = 4096;
inline constexpr std::size_t NameLimit = 256;

}  // namespace htm2txt::office
