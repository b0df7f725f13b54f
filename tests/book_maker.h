// Small books made from their parts, for the tests: a package document, its
// manifest items, chapters, and the zip that holds them with a mimetype
// first, as books are made.
#pragma once

#include <string>
#include <vector>

#include "tests/zip_writer.h"

namespace booktest {

using ziptest::Entry;

inline const std::string Container =
    "<?xml version=\"1.0\"?><container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

inline std::string Package(const std::string& Metadata, const std::string& Manifest, const std::string& Spine) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
         "version=\"3.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         Metadata + "</metadata><manifest>" + Manifest + "</manifest><spine>" + Spine + "</spine></package>";
}

inline std::string Item(const std::string& Id, const std::string& Href) {
  return "<item id=\"" + Id + "\" href=\"" + Href + "\" media-type=\"application/xhtml+xml\"/>";
}

inline std::string Chapter(const std::string& Body, const std::string& Head = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head>" +
         Head + "</head><body>" + Body + "</body></html>";
}

// A book of the given package document and entries beside it.
inline std::string Book(const std::string& Opf, std::vector<Entry> Entries) {
  std::vector<Entry> All{{"mimetype", "application/epub+zip", false}, {"META-INF/container.xml", Container}};
  All.push_back({"OEBPS/content.opf", Opf});
  for (Entry& E : Entries) All.push_back(std::move(E));
  return ziptest::Zip(All);
}

// Two chapters, in that order.
inline std::string TwoChapters(const std::string& Metadata, const std::string& One, const std::string& Two) {
  return Book(Package(Metadata, Item("c1", "one.xhtml") + Item("c2", "two.xhtml"),
                      "<itemref idref=\"c1\"/><itemref idref=\"c2\"/>"),
              {{"OEBPS/one.xhtml", One}, {"OEBPS/two.xhtml", Two}});
}

}  // namespace booktest
