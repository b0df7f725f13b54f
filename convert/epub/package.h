// What a book's package says: where its package document is (container.xml),
// its frame (the dc: metadata), its spine as zip entry names, and whether it
// is protected (encryption.xml naming anything but font obfuscation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source/zip_reader.h"

namespace htm2txt::epub {

// Bounds on a package document, in the spirit of the zip's entry limit: a
// book of 10^5 chapters is within each by far, and a package past one is
// refused as damaged (5*10^6 manifest items deflate to 280 KB).
inline constexpr std::size_t ManifestLimit = 400'000;      // items
inline constexpr std::size_t SpineLimit = 400'000;         // itemrefs
inline constexpr std::size_t PoolLimit = 16u << 20;        // bytes of their ids, hrefs and idrefs
inline constexpr std::size_t MetadataValueLimit = 10'000;  // dc:creator and dc:subject values
inline constexpr std::size_t MetadataLimit = 1u << 20;     // bytes of the metadata values kept

// Documents of the spine missing from the book are named up to this many,
// then counted: a spine naming one missing item 5*10^6 times made a 215 MB
// message.
inline constexpr std::size_t MissingNamed = 3;

struct Package {
  std::string Title;                  // the first dc:title
  // The dc:creators that are authors: those with no role, or with the role
  // "aut" (EPUB 2's opf:role, EPUB 3's <meta refines="#id" property="role">);
  // a translator or an editor is not one.
  std::vector<std::string> Authors;
  std::string Description;            // the first dc:description, its markup removed
  std::vector<std::string> Subjects;  // every dc:subject
  // The spine's linear documents in spine order: each an index into the
  // zip's entries, each once. Four bytes a chapter, for books of 10^5.
  // Those marked linear="no" are out of the reading order, as reading
  // systems leave them (one book's six translations of itself were 7 times
  // its text): they are in NonLinear, in spine order, unless the spine has
  // no linear document at all, when they are the reading order themselves.
  // The notes the text points at in them are still the book's.
  std::vector<uint32_t> Spine;
  std::vector<uint32_t> NonLinear;
  // The first MissingNamed documents of the spine the book lacks, in spine
  // order, each once (a name the zip lacks, or "#idref" for an idref the
  // manifest lacks), and how many distinct ones there are.
  std::vector<std::string> Missing;
  std::size_t MissingCount = 0;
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
