/*
 * Turns a flat series of paragraph, table, note, box and link calls into nested blocks on Out. For
 * plain paragraphs and headings BeginParagraph only notes what is coming, and Start opens the
 * block at the first content, so empty ones leave no trace. Items holds the open lists, Cells the
 * open cells, and Saved the paragraphs interrupted by a box. Callers pair their Begin and End
 * calls and close with Finish, which ends the last paragraph and its lists.
 */
#include "convert/office/document_text.h"

namespace htm2txt::office {

using layout::BlockKind;

// Items has one entry per open list, true while an item is open in it; that item must end before
// its list. With three lists open, a Depth of 1 closes the two deepest.
void DocumentText::CloseLists(std::size_t Depth) {
  while (Items.size() > Depth) {
    if (Items.back()) Out.End(BlockKind::Item);
    Out.End(BlockKind::List);
    Items.pop_back();
  }
}

void DocumentText::BeginParagraph(const ParagraphKind& K) {
  if (Open) EndParagraph();
  Kind = K;
  Open = true;
  Begun = false;
  if (Boxes > 0 && Kind.ListLevel >= 0) {
    // A box's list keeps its markers as text: the lists outside stay open.
    Kind.ListLevel = -1;
    if (Kind.Heading == 0 && !Kind.Marker.empty()) {
      Start();
      Out.Text(Kind.Marker);
      Out.Text(" ");
    }
    return;
  }
  if (!Cells.empty()) {
    // In a cell: its paragraphs are lines of the cell's text.
    if (!Cells.back().FirstParagraph) Out.LineBreak();
    Cells.back().FirstParagraph = false;
    Begun = true;
    if (!Kind.Marker.empty()) {
      Out.Text(Kind.Marker);
      Out.Text(" ");
    }
    return;
  }
  if (Kind.ListLevel < 0) {
    if (Boxes == 0) CloseLists(0);
    return;
  }
  // A list item: the lists down to its level, then the item, shown even
  // when it holds nothing.
  const std::size_t Depth = static_cast<std::size_t>(Kind.ListLevel) + 1;
  CloseLists(Depth);
  // A jump in level opens the lists between as well: after an item of level 0, level 2 opens two
  // lists, and only the deepest gets an item.
  while (Items.size() < Depth) {
    layout::BlockParams P;
    P.Style = layout::Marks::None;
    Out.Begin(BlockKind::List, P);
    Items.push_back(false);
  }
  // EndParagraph left the previous item open so that deeper lists could nest in it; it ends only
  // when its neighbour begins.
  if (Items.back()) Out.End(BlockKind::Item);
  layout::BlockParams P;
  P.Marker = Kind.Marker;
  Out.Begin(BlockKind::Item, P);
  Items.back() = true;
  Begun = true;
}

// Has to run before anything is written to Out. Content that arrives without a paragraph gets a
// plain one.
void DocumentText::Start() {
  if (!Open) BeginParagraph({});
  if (Begun) return;
  Begun = true;
  if (Kind.Heading > 0) {
    layout::BlockParams P;
    P.Level = Kind.Heading > 6 ? 6 : Kind.Heading;
    Out.Begin(BlockKind::Heading, P);
    if (!Kind.Marker.empty()) {
      Out.Text(Kind.Marker);
      Out.Text(" ");
    }
  } else {
    Out.Begin(BlockKind::Paragraph);
  }
}

void DocumentText::EndParagraph() {
  if (!Open) return;
  if (Linked) EndLink();
  Open = false;
  if (!Cells.empty() || !Begun || Kind.ListLevel >= 0) return;  // an item stays open for what nests in it
  Out.End(Kind.Heading > 0 ? BlockKind::Heading : BlockKind::Paragraph);
}

// Soft hyphens, the bytes C2 AD, are left out: the text is written in the stretches between them.
void DocumentText::Text(std::string_view Utf8) {
  if (Utf8.empty()) return;
  Start();
  for (std::size_t From = 0;;) {
    const std::size_t Soft = Utf8.find("\xC2\xAD", From);
    Out.Text(Utf8.substr(From, Soft == std::string_view::npos ? std::string_view::npos : Soft - From));
    if (Soft == std::string_view::npos) break;
    From = Soft + 2;
  }
}

void DocumentText::LineBreak() {
  Start();
  Out.LineBreak();
}

void DocumentText::Image(std::string_view Alt) {
  if (Alt.empty()) return;
  Start();
  Out.BeginImage();
  Out.Text(Alt);
  Out.EndImage();
}

void DocumentText::NoteReference(std::string_view Marker) {
  Start();
  Out.NoteReference(Marker);
}

void DocumentText::BeginLink(std::string_view Target) {
  Start();
  if (Linked) EndLink();
  Out.BeginLink();
  Out.LinkTarget(Target);
  Linked = true;
}

void DocumentText::EndLink() {
  if (!Linked) return;
  Out.EndLink();
  Linked = false;
}

void DocumentText::BeginBox() {
  // The anchoring paragraph's block ends here and begins again after the
  // box; a cell's or an item's goes on.
  const bool Block = Open && Cells.empty() && Kind.ListLevel < 0;
  if (Block && Begun) Out.End(Kind.Heading > 0 ? BlockKind::Heading : BlockKind::Paragraph);
  Saved.push_back({Open, Block ? false : Begun, Kind});
  Open = false;
  ++Boxes;
}

void DocumentText::EndBox() {
  if (Boxes == 0) return;
  // The box's last paragraph must end while its own state is in place; only then does the
  // interrupted one return.
  EndParagraph();
  --Boxes;
  Open = Saved.back().Open;
  Begun = Saved.back().Begun;
  Kind = Saved.back().Kind;
  Saved.pop_back();
}

void DocumentText::BeginTable() {
  EndParagraph();
  CloseLists(0);
  Out.Begin(BlockKind::Table);
}

void DocumentText::BeginRow() { Out.Begin(BlockKind::Row); }

void DocumentText::BeginCell(bool Header) {
  layout::BlockParams P;
  P.Header = Header;
  Out.Begin(BlockKind::Cell, P);
  Cells.push_back({});
}

void DocumentText::EndCell() {
  // Comes before the pop, because EndParagraph sees from Cells that a cell's lines have no block
  // to close.
  EndParagraph();
  if (Cells.empty()) return;
  Cells.pop_back();
  Out.End(BlockKind::Cell);
}

void DocumentText::EndRow() { Out.End(BlockKind::Row); }

void DocumentText::EndTable() {
  EndParagraph();
  Out.End(BlockKind::Table);
}

void DocumentText::BeginNote(std::string_view Marker) {
  EndParagraph();
  CloseLists(0);
  layout::BlockParams P;
  P.Marker = Marker;
  Out.Begin(BlockKind::Note, P);
}

void DocumentText::EndNote() {
  EndParagraph();
  CloseLists(0);
  Out.End(BlockKind::Note);
}

void DocumentText::Finish() {
  EndParagraph();
  CloseLists(0);
}

}  // namespace htm2txt::office
