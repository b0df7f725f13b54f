// Small office documents made from their XML parts, for the tests, fuzz
// seeds and benchmarks: a DOCX of a body (and styles, numbering, notes), an
// XLSX of sheets, an ODT or ODS of a content.xml body.
#pragma once

#include <string>
#include <vector>

#include "tests/zip_writer.h"

namespace officetest {

using ziptest::Entry;

// Namespace declarations for the root element of the Word parts made below, so that a test's
// fragments can use the w: and r: prefixes undeclared. It is bare attribute text with no space at
// either end: whoever inserts it writes the space before it.
inline const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Type is the last word of the relationship's type, such as "styles"; the long prefix is added
// here. The arguments go into attributes as they are, so an ampersand in Target has to arrive
// already escaped.
inline std::string Rel(const std::string& Id, const std::string& Type, const std::string& Target,
                       bool External = false) {
  // With TargetMode "External" the target lies outside the package; without it Target names a
  // part, relative to the folder of the part that owns the relationships.
  return "<Relationship Id=\"" + Id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         Type + "\" Target=\"" + Target + "\"" + (External ? " TargetMode=\"External\"" : "") + "/>";
}

// Inside is a run of elements made by Rel, simply joined; an empty string gives a relationships
// part with nothing in it.
inline std::string Rels(const std::string& Inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + Inside + "</Relationships>";
}

// Main is written with a leading slash, "/word/document.xml", while the zip entry of the same part
// has none. Type is what follows "vnd.openxmlformats-officedocument." in the main part's content
// type, and is what tells a DOCX from an XLSX here.
inline std::string ContentTypes(const std::string& Main, const std::string& Type) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"" + Main +
         "\" ContentType=\"application/vnd.openxmlformats-officedocument." + Type + "\"/></Types>";
}

// Declares the cp and dc prefixes, so Inside may use dc:title or cp:keywords but no prefix beyond
// these two.
inline std::string Core(const std::string& Inside) {
  return "<?xml version=\"1.0\"?><cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + Inside + "</cp:coreProperties>";
}

// The fields are raw XML, inserted unescaped: text with an ampersand or a less-than sign must be
// written as entities, and a test may just as well put in markup that is deliberately odd. Tests
// fill the struct with designated initializers, which C++ wants in the order of declaration, so
// moving a field breaks them.
struct DocxParts {
  std::string Body;           // inside w:body
  std::string Styles;         // inside w:styles
  std::string Numbering;      // inside w:numbering
  std::string Footnotes;      // inside w:footnotes
  std::string Endnotes;       // inside w:endnotes
  // Their Ids must differ from rS, rN, rF and rE, which DocxEntries gives out itself.
  std::string Links;          // more relationships of the document
  std::string Properties;     // inside cp:coreProperties
};

// Gives the parts before they are zipped, so that a test can rename or damage one entry and leave
// the others as they were. Styles and numbering are present even when their fields are empty;
// notes and properties are not.
inline std::vector<Entry> DocxEntries(const DocxParts& P) {
  // Grows along with the optional parts below, so the document's relationships name a notes part
  // just when there is one.
  std::string R = Rel("rS", "styles", "styles.xml") + Rel("rN", "numbering", "numbering.xml") + P.Links;
  std::vector<Entry> E{
      {"[Content_Types].xml", ContentTypes("/word/document.xml", "wordprocessingml.document.main+xml")},
      {"_rels/.rels", Rels(Rel("r1", "officeDocument", "word/document.xml"))},
      {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " + W +
                                "><w:body>" + P.Body + "</w:body></w:document>"},
      {"word/styles.xml", "<w:styles " + W + ">" + P.Styles + "</w:styles>"},
      {"word/numbering.xml", "<w:numbering " + W + ">" + P.Numbering + "</w:numbering>"}};
  // An empty field leaves out both the part and its relationship, which is a document without
  // footnotes and not one whose footnotes are missing.
  if (!P.Footnotes.empty()) {
    R += Rel("rF", "footnotes", "footnotes.xml");
    E.push_back({"word/footnotes.xml", "<w:footnotes " + W + ">" + P.Footnotes + "</w:footnotes>"});
  }
  if (!P.Endnotes.empty()) {
    R += Rel("rE", "endnotes", "endnotes.xml");
    E.push_back({"word/endnotes.xml", "<w:endnotes " + W + ">" + P.Endnotes + "</w:endnotes>"});
  }
  // Comes after the notes because R is complete only here.
  E.push_back({"word/_rels/document.xml.rels", Rels(R)});
  if (!P.Properties.empty()) E.push_back({"docProps/core.xml", Core(P.Properties)});
  return E;
}

inline std::string Docx(const DocxParts& P) { return ziptest::Zip(DocxEntries(P)); }

// A paragraph of runs of plain text, with properties.
inline std::string P(const std::string& Text, const std::string& Properties = "") {
  // All of Text goes into one run. The properties, if there are some, stand first in the
  // paragraph, where WordprocessingML expects them, and xml:space keeps the spaces at the ends of
  // Text.
  return "<w:p>" + (Properties.empty() ? "" : "<w:pPr>" + Properties + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" +
         Text + "</w:t></w:r></w:p>";
}

// NumId names a w:num that the caller must supply in DocxParts::Numbering, not the abstract
// definition behind it. Level counts from 0: Numbered("sub", 1, 1) is an item on the second level
// of instance 1.
inline std::string Numbered(const std::string& Text, int NumId, int Level) {
  return P(Text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(Level) + "\"/><w:numId w:val=\"" +
                     std::to_string(NumId) + "\"/></w:numPr>");
}

struct Sheet {
  std::string Name;
  std::string Data;   // inside sheetData
  // Copied into the state attribute as given, so "veryHidden" works as well; empty leaves the
  // attribute out.
  std::string State;  // "hidden", or ""
};

struct XlsxParts {
  std::vector<Sheet> Sheets;
  // A cell of type "s" holds the position, from 0, of its string among the si elements here.
  std::string Strings;  // inside sst
  // A cell's s attribute is a position, from 0, in the cellXfs list in here.
  std::string Styles;   // inside styleSheet
  bool Date1904 = false;
};

inline std::vector<Entry> XlsxEntries(const XlsxParts& P) {
  const std::string S = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  // Left open inside the sheets element: the loop adds one sheet a turn, and the closing tags
  // follow when the entry is made.
  std::string Book = "<workbook " + S + ">" + (P.Date1904 ? "<workbookPr date1904=\"1\"/>" : "") + "<sheets>";
  std::string R = Rel("rS", "styles", "styles.xml") + Rel("rT", "sharedStrings", "sharedStrings.xml");
  std::vector<Entry> E{{"[Content_Types].xml", ContentTypes("/xl/workbook.xml", "spreadsheetml.sheet.main+xml")},
                       {"_rels/.rels", Rels(Rel("r1", "officeDocument", "xl/workbook.xml"))},
                       {"xl/styles.xml", "<styleSheet " + S + ">" + P.Styles + "</styleSheet>"},
                       {"xl/sharedStrings.xml", "<sst " + S + ">" + P.Strings + "</sst>"}};
  for (std::size_t i = 0; i < P.Sheets.size(); ++i) {
    // The number from 1 ties a sheet's three places together: for the first sheet, r:id "s1" in
    // the workbook, relationship "s1", and the part sheet1.xml.
    const std::string N = std::to_string(i + 1);
    Book += "<sheet name=\"" + P.Sheets[i].Name + "\" sheetId=\"" + N + "\" r:id=\"s" + N + "\"" +
            (P.Sheets[i].State.empty() ? "" : " state=\"" + P.Sheets[i].State + "\"") + "/>";
    // The target is relative to the xl folder, where workbook.xml lies, while the entry's name
    // below is the full path.
    R += Rel("s" + N, "worksheet", "worksheets/sheet" + N + ".xml");
    E.push_back({"xl/worksheets/sheet" + N + ".xml",
                 "<worksheet " + S + "><sheetData>" + P.Sheets[i].Data + "</sheetData></worksheet>"});
  }
  E.push_back({"xl/workbook.xml", Book + "</sheets></workbook>"});
  E.push_back({"xl/_rels/workbook.xml.rels", Rels(R)});
  return E;
}

inline std::string Xlsx(const XlsxParts& P) { return ziptest::Zip(XlsxEntries(P)); }

inline const std::string OdfNames =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"";

struct OdfParts {
  // Chooses two things that have to agree: the end of the mimetype and the element inside
  // office:body.
  bool Spreadsheet = false;
  std::string Body;       // inside office:text or office:spreadsheet
  std::string Automatic;  // inside content.xml's office:automatic-styles
  std::string Styles;     // inside styles.xml's office:styles
  std::string Meta;       // inside office:meta
  std::string Manifest;   // more of META-INF/manifest.xml
};

// OpenDocument wants mimetype to be the first entry of the package, so new entries belong after
// it.
inline std::vector<Entry> OdfEntries(const OdfParts& P) {
  const std::string Kind = P.Spreadsheet ? "spreadsheet" : "text";
  std::vector<Entry> E{
      {"mimetype", "application/vnd.oasis.opendocument." + Kind, false},
      {"content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + OdfNames +
                          "><office:automatic-styles>" + P.Automatic + "</office:automatic-styles><office:body><office:" +
                          Kind + ">" + P.Body + "</office:" + Kind + "></office:body></office:document-content>"},
      {"styles.xml", "<office:document-styles " + OdfNames + "><office:styles>" + P.Styles +
                         "</office:styles></office:document-styles>"},
      {"META-INF/manifest.xml", "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                                "<manifest:file-entry manifest:full-path=\"/\"/>" + P.Manifest + "</manifest:manifest>"}};
  // With no Meta the part is absent altogether, unlike styles.xml, which is written even when
  // empty.
  if (!P.Meta.empty())
    E.push_back({"meta.xml", "<office:document-meta " + OdfNames + "><office:meta>" + P.Meta +
                                 "</office:meta></office:document-meta>"});
  return E;
}

inline std::string Odf(const OdfParts& P) { return ziptest::Zip(OdfEntries(P)); }

}  // namespace officetest
