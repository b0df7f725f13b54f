// What a sheet's reader is told by the worksheet scanner or by the general
// XML path, as text, for the tests and the fuzz target that compare them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/office/sheet_xml.h"
#include "convert/xml/reader.h"

namespace sheetlog {

// Each event as a mark in Said; text is kept inside v
// and t, as the sheet's reader keeps it.
class Log final : public htm2txt::office::SheetEvents {
 public:
  std::string Said;
  void Open(std::string_view Name, std::string_view R, std::string_view T, std::string_view S) override {
    Said += "<" + std::string(Name) + " r=" + std::string(R) + " t=" + std::string(T) + " s=" + std::string(S) + ">";
    if (Name == "v" || Name == "t") ++Depth;
  }
  void End(std::string_view Name) override {
    Said += "</" + std::string(Name) + ">";
    if ((Name == "v" || Name == "t") && Depth > 0) --Depth;
  }
  void Text(std::string_view Utf8) override {
    if (Depth > 0) Said += Utf8;
  }
  bool WantsText() const override { return Depth > 0; }

 private:
  int Depth = 0;
};

// The general path fed the same two pieces: undeclared, the decoder's
// choice of encoding looks at the piece it is given.
inline std::string General(std::string_view Xml, std::size_t Cut) {
  Log L;
  htm2txt::xml::XmlFeed Feed(L, std::nullopt);
  if (Feed.Feed(Xml.data(), Cut)) Feed.Feed(Xml.data() + Cut, Xml.size() - Cut);
  Feed.Finish();
  return L.Said + L.Exceeded;
}

inline std::string Scanned(std::string_view Xml, std::size_t Cut, bool& HandedOver) {
  Log L;
  htm2txt::office::SheetScanner Scan(L);
  if (Scan.Feed(Xml.data(), Cut)) Scan.Feed(Xml.data() + Cut, Xml.size() - Cut);
  Scan.Finish();
  HandedOver = Scan.HandedOver();
  return L.Said + L.Exceeded;
}

}  // namespace sheetlog
