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
//   Text(utf8) / Space() / LineBreak() / Rule() / Image... / Link... /
//   Span... / NoteReference(...) inside them
//   Finish()                                     once, last
//
// Text is UTF-8 (the reader decodes); outside Preformatted its white space
// collapses as CSS's "white-space: normal" does (a line break between two
// Chinese or Japanese characters is no space). Every value may come in
// pieces of any size that hold whole characters: the writer holds nothing
// of unbounded size in memory (long values spill as HeldValue does), so a
// reader streams.
//
// How blocks read: a block asks for a new line or an empty line before and
// after it, written only when the next text comes, so breaks in a row merge
// and the text never begins or ends with an empty line. A table row whose
// cells hold only inline content is one line, its cells apart by " | " (a
// break inside a cell is a space there); a row where a cell holds a block
// reads as blocks, cell after cell (flow.h says how that is decided).
//
// Blocks that hold others (List, Item, Table, RowGroup, Row, Cell, Caption,
// Preformatted) are kept on a stack, and their ends are forgiving, as an
// HTML page needs: End(K) ends the innermost open K (of that Name, when
// given) and, quietly, every block still open inside it; an End that finds
// none in reach (an end does not reach out of a table or a cell) is
// ignored; a Row or Cell begun while one is open ends it first; a Cell
// straight in a Table begins a Row. The other blocks (Paragraph, Heading,
// Division, Definitions, Term, Definition, Quotation) only ask for their
// lines, so their Begin and End need not pair.
#pragma once

#include <cstddef>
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
  Division,      // a block of no other kind: its own lines, no empty line
  RowGroup,      // a table's head, body or foot: its start and end end the open row
};

// Inline spans that are marked in the text.
enum class Span : uint8_t {
  Superscript,  // "^" before it
  Subscript,    // "[" and "]" around it
  Quoted,       // quotation marks around it (single ones inside double ones)
};

// How a list marks its items.
enum class Marks : uint8_t { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, None };

struct BlockParams {
  int Level = 1;               // Heading: 1..6
  Marks Style = Marks::Bullet; // List
  int64_t Start = 1;           // List: the first item's number
  int Step = 1;                // List: +1, or -1 when reversed
  bool StartKnown = true;      // List: false for a count down whose start is not given
                               // (its items are bullets until one gives its Value)
  std::string_view Marker{};   // Item: a marker the reader computed itself ("3.", "iv)",
                               // "•"), used instead of the list's; Note: its marker ("1"),
                               // written before the note's first word unless that begins with it
  bool HasValue = false;       // Item: its number is Value, and the list counts on from it
  int64_t Value = 0;
  bool Header = false;         // Cell
  bool HeadedFields = false;   // Table: an empty cell keeps its field only under a column
                               // whose heading has text (a row of two or more header
                               // cells with text and no other text, the first such
                               // row); elsewhere it only spaces a layout and is dropped
  bool Tight = false;          // Preformatted: apart by a line end only (a form's text field)
  uint8_t Name = 0;            // the reader's own number for the block's element (below
                               // NameCount), so an end can say which of several open
                               // blocks of a kind it ends; 0 when it need not
};

// Blocks kept open at once. Real documents nest a few dozen; past this
// (a page of 10^6 nested lists) only lists and Preformatted are counted,
// other blocks are not kept and their ends are ignored while any counted
// one is open, so memory stays flat and each event costs the same.
inline constexpr std::size_t StackLimit = 1024;

// Names a reader may give its blocks (BlockParams::Name).
inline constexpr std::size_t NameCount = 128;

// Nested lists indent two spaces per level up to this many levels; deeper
// ones stay there, so a deep list costs each line at most 16 spaces.
inline constexpr int IndentLevels = 8;

// No-break spaces in a row that wait for the next word on their line (they
// do not collapse, but a line neither begins nor ends with them). More in a
// row are dropped, so a page of them costs nothing.
inline constexpr std::size_t NbspLimit = 256;

struct WriterOptions {
  bool LfLineEnds = false;  // LF instead of CR LF
  bool Links = false;       // "[N]" after a link's text and a "Links:" list at the end
};

inline WriterOptions WriterOptionsOf(const ConvertOptions& Options) {
  return {.LfLineEnds = Options.LfLineEnds, .Links = Options.Links};
}

class WriterState;  // the writer's state, in writer.cpp
struct Flow;        // the text being written: the body, or the notes

// The writer's commonest calls, reached from its inline members in one
// call (a tag-dense page makes them for every tag).
void TextIn(Flow& Into, std::string_view Utf8);
void BeginIn(Flow& Into, BlockKind Kind, const BlockParams& Params);
void EndIn(Flow& Into, BlockKind Kind, uint8_t Name);

inline constexpr BlockParams NoParams{};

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

  void Begin(BlockKind Kind, const BlockParams& Params) {
    if (Live != nullptr) BeginIn(*Live, Kind, Params);
  }
  void Begin(BlockKind Kind) { Begin(Kind, NoParams); }
  void End(BlockKind Kind, uint8_t Name = 0) {
    if (Live != nullptr) EndIn(*Live, Kind, Name);
  }

  void Text(std::string_view Utf8) {
    if (Live != nullptr && !Utf8.empty()) TextIn(*Live, Utf8);
  }
  void Space();      // words apart, as a space between them (a form's controls)
  void LineBreak();  // the line ends here, even an empty one: two make an empty line
  void Rule();       // a thematic break (hr)

  // A marked inline span; an empty one gets no marks.
  void BeginSpan(Span S);
  void EndSpan(Span S);

  // An image: its alternative text in pieces between the two, on a line of
  // its own after "Image: ". An image without text leaves no trace.
  void BeginImage();
  void EndImage();

  // A link: its target in pieces (white space trimmed at its ends and line
  // ends dropped inside, as a browser reads a URL), then its text as
  // ordinary Text. With Links, a link that had text is numbered.
  void BeginLink();
  void LinkTarget(std::string_view Utf8);
  void EndLink();

  // A note reference in running text ("1", "*"), marked apart from its word.
  void NoteReference(std::string_view Marker);

  // Writes what is gathered (notes; the links list) and ends the text.
  void Finish();

  // The frame is out (or there is none): later fields are dropped.
  bool FrameDone() const;

  // A table is open where the text stands (HTML's caption means nothing
  // outside one).
  bool InTable() const;

  // A value could not be held (a temporary file failed): the text ends,
  // later calls are ignored, and the run reports TempFileFailed.
  bool Stopped() const;

 private:
  Flow* Live = nullptr;  // where text goes; none once the text has ended (set by State)
  WriterState* State;
};

// Whether Utf8 holds a word: anything but white space (U+00A0 among it),
// controls and U+00AD.
bool HoldsWord(std::string_view Utf8);

}  // namespace htm2txt::layout
