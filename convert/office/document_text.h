// A word processor's document as layout events, for every document reader
// (DOCX, ODT, and a legacy document's paragraphs): paragraphs that come one
// after another, each plain, a heading or a list item at a level with its
// marker; the writer's nested lists are opened and closed from the levels.
// Tables, notes and text boxes nest as the reader finds them. A paragraph's
// block is begun at its first text, so an empty paragraph writes nothing;
// an empty list item still shows its marker, as its document shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/layout/writer.h"

namespace htm2txt::office {

struct ParagraphKind {
  int Heading = 0;     // 1..6; 0 for none
  int ListLevel = -1;  // 0-based level of a list item; -1 for none
  std::string Marker;  // a list item's or a numbered heading's ("2.1")
};

class DocumentText {
 public:
  explicit DocumentText(layout::Writer& Out) : Out(Out) {}

  void BeginParagraph(const ParagraphKind& Kind);
  void EndParagraph();
  bool InParagraph() const { return Open; }

  // Inside a paragraph. Soft hyphens (U+00AD) are dropped here.
  void Text(std::string_view Utf8);
  void LineBreak();
  void Image(std::string_view Alt);
  void NoteReference(std::string_view Marker);
  void BeginLink(std::string_view Target);
  void EndLink();

  // A text box's paragraphs, in the place of the paragraph that anchors it:
  // that paragraph's block ends before them and goes on after them.
  void BeginBox();
  void EndBox();

  void BeginTable();
  void BeginRow();
  void BeginCell(bool Header);
  void EndCell();
  void EndRow();
  void EndTable();

  // A note's paragraphs: gathered by the writer, written after the body.
  void BeginNote(std::string_view Marker);
  void EndNote();

  // Closes what is open.
  void Finish();

 private:
  void Start();  // begins the paragraph's block at its first content
  void CloseLists(std::size_t Depth);
  layout::Writer& Out;
  bool Open = false, Begun = false, Linked = false;
  ParagraphKind Kind;
  std::vector<bool> Items;  // per open list: whether an item is open in it
  struct Cell {
    bool FirstParagraph = true;
  };
  std::vector<Cell> Cells;  // the cells open, innermost last
  struct Anchor {
    bool Open, Begun;
    ParagraphKind Kind;
  };
  std::vector<Anchor> Saved;  // per open box: the paragraph it is in
  int Boxes = 0;
};

}  // namespace htm2txt::office
