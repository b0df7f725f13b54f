// A worksheet part read by a scanner that knows its few elements (row, c,
// v, is, t, rPh) and attributes (r, t, s): 10^7 cells are most of what a
// large workbook costs, and the general XML path spends most of its time on
// their tags. Whatever the scanner does not read itself (a comment, CDATA,
// a DOCTYPE, an entity other than the five, bytes it would have to decode,
// markup XML does not allow) it hands over, from the last point between two
// tags, to the general path, which tells the same handler the rest: the two
// give the same events, and every rule and bound of convert/xml/reader.h
// holds as before.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "convert/office/parts.h"

namespace htm2txt::office {

class SheetEvents : public XmlHandler {
 public:
  // The general path's start tag, told as Open.
  void Start(std::string_view Name, const std::vector<XmlAttribute>& Attributes) final;
  // A start tag: its lower-cased local name and its attributes r, t and s
  // ("" when absent).
  virtual void Open(std::string_view Name, std::string_view R, std::string_view T, std::string_view S) = 0;
  // True while character data would be kept (inside a cell's v or t).
  virtual bool WantsText() const = 0;

 protected:
  ~SheetEvents() = default;
};

// The scanner, fed the part's bytes in pieces of any size.
class SheetScan;
class SheetScanner {
 public:
  explicit SheetScanner(SheetEvents& Events);
  ~SheetScanner();
  // False once the handler had enough or a bound was passed.
  bool Feed(const char* Bytes, std::size_t Count);
  void Finish();
  // True once the general path reads the rest.
  bool HandedOver() const;

 private:
  std::unique_ptr<SheetScan> Scan;
};

// As ReadPart.
std::string ReadSheetPart(zip::Archive& Zip, std::string_view Name, SheetEvents& Events);

}  // namespace htm2txt::office
