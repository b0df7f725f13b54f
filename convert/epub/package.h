// What a book's package says: where its package document is (container.xml),
// its frame (the dc: metadata), its spine as zip entry names, and whether it
// is protected (encryption.xml naming anything but font obfuscation).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source/zip_reader.h"

namespace htm2txt::epub {

struct Package {
  std::string Title;                  // the first dc:title
  std::vector<std::string> Creators;  // every dc:creator
  std::string Description;            // the first dc:description, its markup removed
  std::vector<std::string> Subjects;  // every dc:subject
  // The spine's documents, the linear ones in spine order and then those
  // marked linear="no": each an index into the zip's entries or, with
  // MissingFlag, into Missing (a name the zip lacks, or "#idref" for an
  // idref the manifest lacks). Four bytes a chapter, for books of 10^5.
  std::vector<uint32_t> Spine;
  std::vector<std::string> Missing;
  static constexpr uint32_t MissingFlag = 0x80000000u;
};

// Why a book's package could not be read; the message names what is wrong.
struct PackageProblem {
  bool Protected = false;  // DRM: the message is the fixed one
  std::string Message;     // "" when the package was read
};

// Reads container.xml, the package document and encryption.xml.
PackageProblem ReadPackage(zip::Archive& Zip, Package& Into);

// An href of the package document made a zip entry name: the fragment cut
// off, percent-escapes decoded, resolved against Base (the package
// document's folder, "" or ending in '/'), "." and ".." segments applied.
std::string ResolveHref(std::string_view Base, std::string_view Href);

// Text with its markup removed and its white space collapsed, as a frame
// line shows it.
std::string PlainText(std::string_view Html);

}  // namespace htm2txt::epub
