// Office documents: DOCX and XLSX (Office Open XML), ODT and ODS
// (OpenDocument), each a zip of XML parts. Known by what the zip holds,
// never by a name: [Content_Types].xml beside word/document.xml or
// xl/workbook.xml, or an ODF "mimetype" entry naming a text or a
// spreadsheet. An OLE2 compound file holding an EncryptedPackage stream is
// a password-protected OOXML document.
//
// A document gives reading text through the layout writer: the frame from
// its properties, then its body; a spreadsheet every visible sheet. The zip's
// directory and the parts the text needs (styles, numbering, shared strings)
// are read before any text is written, so a document that cannot be read
// leaves an existing text as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/source/zip_reader.h"

namespace htm2txt::office {

enum class Format : uint8_t { None, Docx, Xlsx, Odt, Ods, FlatOdt, FlatOds, Encrypted, Doc, Xls };

// The front door's tests. By first bytes: an OLE2 compound file (an
// encrypted OOXML document, or a legacy one), or a zip whose first entry is
// [Content_Types].xml or an ODF text's or spreadsheet's mimetype. By a zip's
// directory: an OOXML package's [Content_Types].xml with its main part, or
// ODF's mimetype entry beside content.xml. A flat ODF file (.fodt, .fods:
// the document as one XML file) by its first bytes: an XML document whose
// root is office:document.
bool LooksLikeOffice(std::string_view FirstBytes, std::string_view Name);
bool HoldsOffice(const zip::Archive& Zip);

struct Document;  // the zip and the parts read before the text

struct Deleter {
  void operator()(Document* D) const noexcept;
};
using DocumentPtr = std::unique_ptr<Document, Deleter>;

// Opens Source and reads what the text needs. Answers the format in Found
// (Format::None: a zip or OLE2 file that is no office document read here,
// nothing told, the status Done), or a status: BookUnreadable (damaged: a part the text needs is
// missing or broken), BookProtected (encrypted), SourceReadFailed,
// OutOfMemory; what is wrong is told through Options.BookProblem.
ConvertStatus ReadOffice(DocumentPtr& D, RandomAccess Source, const ConvertOptions& Options, Format& Found);

// Writes the document read by ReadOffice: Done; BookIncomplete when a part
// (a sheet, the notes) was missing or damaged (told, the rest written);
// NothingToRead when no sheet is visible; TextTooLong at Options.MaxText;
// DestinationFailed, TempFileFailed or OutOfMemory.
ConvertStatus WriteOffice(Document& D, TextWriter Writer, const ConvertOptions& Options);

// Both, the front door's converter: BookUnreadable for a source that is no
// office document (a compound file of another program's, a presentation).
ConvertStatus ConvertOffice(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options);

}  // namespace htm2txt::office
