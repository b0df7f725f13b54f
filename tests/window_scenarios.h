// What the window tests on Qt (tests/window_test.cpp) and on Win32
// (tests/win32/window_win32_test.cpp) both check, in one place: the design's
// words and sizes, the save dialog's types and the steps through them, the
// book dropped on the window and what it gives, the handlers that throw and
// what the message says. Each suite drives its own toolkit through them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/htm2txt.h"
#include "tests/office_maker.h"
#include "tests/pdf_writer.h"
#include "tests/zip_writer.h"

namespace windowcases {

// The window as designed.
inline constexpr const char* Caption = "Plumlets, by Norvane";
inline constexpr const char* ApplicationTitle = "TARNWICK";  // the task bar's, and every message box's
inline constexpr int ClientWidth = 440, ClientHeight = 287;  // at 96 dpi
inline constexpr const char* FontName = "MS Sans Serif";
inline constexpr int FontHeight = -11;
inline constexpr const char* ConvertButton = "Make a Plumlet from Web-Page";
inline constexpr const char* BrowseButton = "...";

// The save dialog's types, in order; the first is chosen at start.
inline const std::vector<std::string> SaveTypes = {"Text as on the page (*.*)", "Text for reading, UTF-8 (*.*)",
                                                   "Article for reading, UTF-8 (*.*)"};

// Saving the page five times over, each time choosing a type in the save
// dialog: the text follows the type, and the dialog opens the next time on
// the type chosen last.
struct TypeStep {
  const char* Name;
  int Type;  // from 0, in SaveTypes
};
inline constexpr TypeStep TypeSteps[] = {
    {"reading text", 1},
    {"reading text again", 1},
    {"the article", 2},
    {"the article again", 2},
    {"back to the text as on the page", 0},
};

// The page saved through the types: its article is not its whole reading
// text (the navigation and the footer are left out).
inline const std::string ArticlePage =
    "<html><head><title>Bridge</title></head><body><nav><a href=/>Home</a> <a href=/n>News</a></nav><article>"
    "<p>The new bridge was opened on Monday, and the mayor, with many residents, walked across it first.</p>"
    "<p>The old one, closed for years, will be kept as a footpath, the council said, once it is repaired.</p>"
    "</article><footer>Copyright</footer></body></html>";

// The text each save type writes of the page at Page (converted into the
// file Scratch): the three differ, and the article has no navigation.
inline std::vector<std::string> TypeTexts(const std::string& Page, const std::string& Scratch) {
  htm2txt::ConvertOptions AsReading, AsArticle;
  AsReading.Kind = AsArticle.Kind = htm2txt::TextKind::Reading;
  AsArticle.Article = true;
  std::vector<std::string> Texts;
  for (const htm2txt::ConvertOptions& Options : {htm2txt::ConvertOptions{}, AsReading, AsArticle}) {
    EXPECT_EQ(htm2txt::ConvertPage(Page, Scratch, Options), htm2txt::ConvertStatus::Done);
    std::ifstream File(Scratch, std::ios::binary);
    Texts.emplace_back(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(Texts[1], Texts[0]);
  EXPECT_NE(Texts[2], Texts[1]);
  EXPECT_EQ(Texts[2].find("Home"), std::string::npos);
  return Texts;
}

// A small book dropped on the window gives its reading text whatever type is
// chosen; a file named .epub that is no zip gives this message and leaves
// the old text.
inline constexpr const char* BookTitle = "Small";
inline constexpr const char* BookChapter = "<p>One <b>fine</b> line.</p><br/><p>Two.</p>";
inline constexpr const char* BookText = "Title: Small\r\n\r\nContent:\r\nOne fine line.\r\n\r\nTwo.\r\n";
inline constexpr const char* BrokenBookBytes = "<p>not a zip";

// Documents dropped on the window as a book is, each giving its reading text
// whatever type is chosen: the book above, a word processor's document and a
// spreadsheet.
struct DroppedDocument {
  const char* Name;
  std::string Bytes;
  const char* Text;
};
inline std::vector<DroppedDocument> DroppedDocuments() {
  officetest::DocxParts Report;
  Report.Body = officetest::P("One fine line.") + officetest::P("Two.");
  officetest::XlsxParts Sums;
  Sums.Sheets = {{"Sums", "<row><c t=\"inlineStr\"><is><t>pens</t></is></c><c><v>0.5</v></c></row>", ""}};
  return {{"novel.epub", ziptest::SmallBook(BookTitle, BookChapter), BookText},
          {"report.docx", officetest::Docx(Report), "One fine line.\r\n\r\nTwo.\r\n"},
          {"sums.xlsx", officetest::Xlsx(Sums), "Sheet: Sums\r\npens | 0.5\r\n"}};
}
inline std::string BrokenBookSays(const std::string& Path) { return "\"" + Path + "\" cannot be read (it is not a zip file)"; }

// A hostile book: a name full of terminal controls, named 10^5 times by its
// spine, which reads nothing else. The message is short, names the missing
// document once with its controls escaped, and the old text stays.
inline std::string HostileBookBytes() {
  std::string Spine;
  for (int i = 0; i < 100'000; ++i) Spine += "<itemref idref=\"m\"/>";
  return ziptest::Zip({{"mimetype", "application/epub+zip", false},
                       {"META-INF/container.xml",
                        "<container><rootfiles><rootfile full-path=\"p.opf\"/></rootfiles></container>"},
                       {"p.opf", "<package><manifest><item id=\"m\" href=\"%1b]0;OWNED%07%00\"/></manifest><spine>" +
                                     Spine + "</spine></package>"}});
}
inline constexpr const char* HostileBookSays =
    "\\x1b]0;OWNED\\x07\\x00 is missing from the book; it names no chapter that can be read";
inline constexpr std::size_t HostileMessageLimit = 1000;

// A small PDF dropped on the window gives its reading text whatever type is
// chosen (its two lines one paragraph); a PDF whose page is only an image
// gives this message and leaves the old text.
inline std::string SmallPdf() {
  pdftest::Pdf P;
  P.Helvetica();
  P.Page("BT /F1 10 Tf 72 700 Td (Two lines of a PDF that the window) Tj 0 -12 Td (reads as one paragraph.) Tj ET",
         "/Font << /F1 3 0 R >>", false);
  return P.Write();
}
inline constexpr const char* PdfText = "Two lines of a PDF that the window reads as one paragraph.\r\n";
inline std::string ImagePdf() {
  pdftest::Pdf P;
  const int Image = P.Add(pdftest::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                          "/BitsPerComponent 8", "\x80"));
  P.Page("q 100 0 0 100 72 600 cm /Im1 Do Q", "/XObject << /Im1 " + pdftest::Pdf::Ref(Image) + " >>", false);
  return P.Write();
}
// A PDF whose second page is damaged: the others are written.
inline std::string TornPdf() {
  pdftest::Pdf P;
  P.Helvetica();
  P.Page("BT /F1 10 Tf 72 700 Td (The first page.) Tj ET", "/Font << /F1 3 0 R >>", false);
  P.Pages.push_back(P.Add("<< /Type /Page /Parent " + pdftest::Pdf::Ref(P.PagesNumber) + " /Contents [999 0 R] >>"));
  P.Page("BT /F1 10 Tf 72 700 Td (The third page.) Tj ET", "/Font << /F1 3 0 R >>", false);
  return P.Write();
}
inline std::string ImagePdfSays(const std::string& Path) {
  return "\"" + Path + "\" has no text (its pages are images)";
}

// Every message about a conversion that failed ends so.
inline constexpr const char* NothingWritten = "so nothing was written";

// A button's handler that throws: the window shows a message with these
// words and goes on.
struct ThrowingHandler {
  const char* Name;
  std::function<void()> Throw;
  const char* Says;
};
inline const ThrowingHandler ThrowingHandlers[] = {
    {"a standard exception", [] { throw std::runtime_error("disk on fire"); }, "(disk on fire)"},
    {"out of memory", [] { throw std::bad_alloc(); }, "ran out of memory"},
    {"anything else", [] { throw 42; }, "An unexpected error"},
};

}  // namespace windowcases
