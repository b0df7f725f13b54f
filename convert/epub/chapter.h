// One chapter of a book (XHTML) as reading text, written into the book's
// output: no frame of its own, read in XML's way (<x/> closes x, CDATA is
// text everywhere), and its footnotes and endnotes gathered after its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "convert/htm2txt.h"
#include "convert/layout/writer.h"
#include "convert/source/run_io.h"

namespace htm2txt::epub {

// Ids of note references kept per chapter to know an <aside> they point at;
// past this many, later asides are only notes by their epub:type or role.
inline constexpr std::size_t ReferenceLimit = 100'000;

// A tag's pieces are held until its end so that a note's start tag can be
// sent to the notes; past this many bytes (a huge attribute value) the tag
// is sent on where it stands and streamed from there.
inline constexpr std::size_t HeldTagLimit = 64 * 1024;

// The memory of one chapter's run (its buffers, its builders' stacks), kept
// from one chapter to the next: a book of 10^5 small chapters then does not
// allocate and free it 10^5 times.
class ChapterSpace {
 public:
  ChapterSpace();
  ~ChapterSpace();
  ChapterSpace(const ChapterSpace&) = delete;
  ChapterSpace& operator=(const ChapterSpace&) = delete;
  void* Memory() const { return Bytes; }

 private:
  void* Bytes;
};

// The ids the book's text points at in its documents out of the reading
// order (linear="no"), with each reference's text as the marker of a note
// of that id: those documents' notes are the book's notes. Documents holds
// one entry per such document (its zip entry name), made by the book; the
// chapters fill in the ids, ReferenceLimit of them in the whole book and
// NoteIdBytes of their bytes.
inline constexpr std::size_t NoteIdBytes = 4u << 20;
struct NoteDocuments {
  using Ids = std::unordered_map<std::string, std::string>;
  std::unordered_map<std::string, Ids> Documents;
  std::size_t Count = 0;
  std::size_t Bytes = 0;
};

// Where a chapter stands in its book.
struct ChapterPlace {
  std::string_view Path;            // its zip entry name, which its links are resolved against
  NoteDocuments* Notes = nullptr;   // where its references into them are recorded
  const NoteDocuments::Ids* NotesOnly = nullptr;  // read for its notes alone: those of these ids
                                                  // (or notes by their type or role); its other
                                                  // text is left out
};

// Reads the chapter through Reader into Out, the book's writer, as a
// Chapter of its text (Book: the output under it, whose failed write ends
// the reading). Answers Done, SourceReadFailed
// (the reader failed: the chapter's text until then stays), TempFileFailed
// or OutOfMemory; a failed write is Out's to note.
ConvertStatus ConvertChapter(PageReader Reader, layout::Writer& Out, const Output& Book, const ConvertOptions& Options,
                             ChapterSpace& Space, const ChapterPlace& Place);

}  // namespace htm2txt::epub
