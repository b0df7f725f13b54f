// The layout: what every reader of a format (HTML pages, book chapters,
// office documents, PDF) tells the one writer of reading text, and that
// writer. A reader knows its format; the writer knows the text: blank lines
// between blocks, list markers and indentation, table rows, notes gathered
// where they belong, the frame, line ends, UTF-8.
//
// A reader calls, in document order:
//
//   Field(...)*  EndFrame()                      the frame, once, first
//   Begin(kind, ...) ... End(kind)                blocks, nested
//   Text(utf8) / LineBreak() / Image... / Link... / NoteReference(...) inside them
//   Finish()                                     once, last
//
// Text is UTF-8 (the reader decodes); outside Preformatted its white space
// collapses as CSS's "white-space: normal" does. Every value may come in
// pieces of any size: the writer holds nothing of unbounded size in memory
// (long values spill as HeldValue does), so a reader streams.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/source/run_io.h"

namespace htm2txt::layout {

// The frame's lines, in the order they are written: "Title: ", "Author: ",
// "Date: ", "Description: ", "Keywords: ".
enum class Field : uint8_t { Title, Author, Date, Description, Keywords };

enum class BlockKind : uint8_t {
  Paragraph,     // running text
  Heading,       // Level 1..6
  List,          // its items' markers: Marks below
  Item,          // an item of the innermost List
  Definitions,   // a definition list: Term and Definition inside
  Term,
  Definition,    // indented under its Term
  Table,
  Row,
  Cell,          // Header: a header cell
  Preformatted,  // white space and line ends kept
  Quotation,
  Caption,       // a figure's or table's caption
  Note,          // a footnote or endnote: gathered, written after the body
                 // (or the chapter) with its Marker first
  Chapter,       // a book's chapter, a sheet, a document part: set apart
};

// How a list marks its items.
enum class Marks : uint8_t { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, None };

struct BlockParams {
  int Level = 1;               // Heading: 1..6
  Marks Style = Marks::Bullet; // List
  int64_t Start = 1;           // List: the first item's number
  int Step = 1;                // List: +1, or -1 when reversed
  std::string_view Marker{};   // Item: a marker the reader computed itself ("3.", "iv)",
                               // "•"), used instead of the list's; Note: its marker ("1")
  bool Header = false;         // Cell
};

struct WriterOptions {
  bool LfLineEnds = false;  // LF instead of CR LF
  bool Links = false;       // "[N]" after a link's text and a "Links:" list at the end
};

class WriterState;  // the writer's state, in writer.cpp

class Writer {
 public:
  // Writes into Out (whose failures are Out's to note).
  Writer(Output& Out, const WriterOptions& Options);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The frame: each field's text in pieces (called again for the same
  // field, it appends); EndFrame writes the lines that hold text, then an
  // empty line and "Content:". A document with no field gives no frame.
  void FieldText(Field F, std::string_view Utf8);
  void EndFrame();

  void Begin(BlockKind Kind, const BlockParams& Params = {});
  void End(BlockKind Kind);

  void Text(std::string_view Utf8);
  void LineBreak();
  void Rule();  // a thematic break (hr)

  // An image: its alternative text in pieces between the two.
  void BeginImage();
  void EndImage();

  // A link: its target in pieces, then its text as ordinary Text.
  void BeginLink();
  void LinkTarget(std::string_view Utf8);
  void EndLink();

  // A note reference in running text ("1", "*"), marked apart from its word.
  void NoteReference(std::string_view Marker);

  // Writes what is gathered (notes; the links list) and ends the text.
  void Finish();

  // A value could not be held (a temporary file failed): the text ends,
  // later calls are ignored, and the run reports TempFileFailed.
  bool Stopped() const;

 private:
  WriterState* State;
};

}  // namespace htm2txt::layout
