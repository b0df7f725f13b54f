// What a PDF's pages show, as the reflow needs it: runs of text with their
// place on the page, page by page. The file layer (objects, cross-reference,
// filters, decryption, fonts, content streams) produces them; the reflow
// (words, lines, columns, paragraphs, running heads) consumes them and
// calls the layout writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/source/zip_reader.h"

namespace htm2txt::pdf {

// A point in the page's default user space (1/72 inch, y up), after the
// CTM and the text matrix.
struct Point {
  double X = 0, Y = 0;
};

// One glyph or one run of glyphs shown by a single text operator element,
// already in Unicode. A run never spans a change of font, size or line.
// Its text is in the order its glyphs are shown, left to right, as Origin
// to End: right-to-left letters (Hebrew, Arabic) are in that visual order,
// and putting a line of them in reading order is the reflow's. An accent
// drawn over a letter of the next run is already that letter's (e and
// U+00B4 give U+00E9).
struct TextRun {
  std::string_view Utf8;  // its text (ligatures already split into letters;
                          // an ActualText span gives its text once, here)
  Point Origin;           // where its baseline starts
  Point End;              // where its baseline ends (after the last advance)
  double FontSize = 0;    // the rendered size: Tf's size times the matrices' scale
  double SpaceWidth = 0;  // the font's space at that size (or an estimate)
  uint32_t Font = 0;      // the font's number within the document, for "font changed"
  bool Bold = false;      // from the font's name or descriptor
  bool Italic = false;
  bool Invisible = false; // rendering mode 3: still text
  bool Vertical = false;  // a vertical writing mode
  bool Apart = false;     // a word's gap before it: the string's letter spacing
};

struct PageInfo {
  int Index = 0;                    // 0-based
  double Left = 0, Bottom = 0;      // the crop box (the media box where there is none)
  double Right = 612, Top = 792;
  int Rotate = 0;                   // 0, 90, 180, 270
};

// Takes one page's content in the order the content stream shows it.
class PageSink {
 public:
  virtual void BeginPage(const PageInfo& Page) = 0;
  virtual void Run(const TextRun& Run) = 0;
  virtual void Link(std::string_view Uri, double Left, double Bottom, double Right, double Top) = 0;
  virtual void EndPage() = 0;

 protected:
  ~PageSink() = default;
};

// What is wrong with a PDF as a whole, or with one page.
enum class Fault : uint8_t {
  None,
  NotPdf,
  Damaged,       // no usable cross-reference and nothing recovered by scanning
  Protected,     // needs a user password
  ReadFailed,
  TooLarge,      // past a stated bound (objects, nesting, a stream's size)
  PageDamaged,   // one page could not be read: the others are
  OutOfMemory,
};

// The info dictionary's and XMP's fields, UTF-8.
struct Info {
  std::string Title, Author, Subject, Keywords;
};

class DocumentState;  // the file layer's state

// A PDF opened for reading: its structure read, its pages found. Reading a
// page again gives the same runs, so the reflow may read the pages twice.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Reads the trailer, cross-reference and page tree (and opens the
  // standard security handler with the empty password).
  Fault Open(const zip::RandomAccess& Source);
  int PageCount() const;
  const Info& Information() const;
  // Interprets page Index's content into Sink. Fault::None or PageDamaged
  // (what could be read was given), ReadFailed, OutOfMemory.
  Fault ReadPage(int Index, PageSink& Sink);
  // What went wrong last, for messages ("object 12 0 points at itself").
  std::string_view Problem() const;

 private:
  DocumentState* State;
};

// Whether a file's first bytes (up to 1024) are a PDF's: "%PDF-" within them.
inline constexpr std::size_t HeaderWithin = 1024;
bool LooksLikePdf(std::string_view FirstBytes);
// The front door's test: the first bytes, or a name ending in ".pdf" (so
// that a damaged PDF is told as one).
bool LooksLikePdfDocument(std::string_view FirstBytes, std::string_view Name);

// The whole conversion: opens Source, reflows its pages into reading text
// through the layout writer. Faults are told through Options.BookProblem.
ConvertStatus ConvertPdf(const zip::RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) noexcept;
// The same as the front door's row calls it.
inline ConvertStatus ConvertPdfDocument(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) {
  return ConvertPdf(Source, Writer, Options);
}

}  // namespace htm2txt::pdf
