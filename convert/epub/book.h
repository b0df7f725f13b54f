// A book: one frame from its package document's metadata, then the
// documents of its spine in order, each as reading text, set apart by an
// empty line, each chapter's notes after its text; then the notes its text
// points at in the documents out of the reading order. The front door
// (convert/document.h) knows one by its first bytes or its name.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/source/random_access.h"

namespace htm2txt {

// A zip whose first entry is a stored "mimetype" holding
// "application/epub+zip", or a name ending in ".epub" in any case (so that a
// damaged book is reported as one).
bool LooksLikeBook(std::string_view FirstBytes, std::string_view Name);

// The zip's directory and the package are read before any text, so a book
// that cannot be read (BookUnreadable, BookProtected, SourceReadFailed,
// OutOfMemory) writes nothing. Then Done; BookIncomplete when a spine
// document was missing or damaged (the rest written); TextTooLong when the
// text reached Options.MaxText (cut there); or the writer's failure. What is
// wrong is told through Options.BookProblem.
ConvertStatus ConvertBook(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options);

}  // namespace htm2txt
