// Pages and books behind one call: a source is a book when its first bytes
// are a zip whose first entry is a stored "mimetype" holding
// "application/epub+zip", or when its name ends in ".epub" (so that a
// damaged book is reported as one); anything else is a page. A book always
// gives reading text: one frame from its package document's metadata, then
// the documents of its spine in order, each as reading text, set apart by an
// empty line, each chapter's notes after its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"

namespace htm2txt {

// Whether a path names a book by its extension (".epub", in any case).
bool IsBookName(std::string_view Path);

// ConvertPage for a page or a book. A book is read before its text file is
// made: one that cannot be read (BookUnreadable, BookProtected) leaves the
// disk as it was. A missing or damaged spine document is told through
// Options.BookProblem, the rest is written, and BookIncomplete is answered.
ConvertStatus ConvertDocument(const std::string& Source, const std::string& Destination,
                              const ConvertOptions& Options = {}) noexcept;

// The same from a file into Writer (standard output, say): SourceNotOpened
// when it cannot be opened.
ConvertStatus ConvertDocumentTo(const std::string& Source, TextWriter Writer,
                                const ConvertOptions& Options = {}) noexcept;

// The same from a stream of Size bytes (or UnknownSize), standard input say:
// a book is first copied to a temporary file, since a zip's directory is at
// its end (TempFileFailed when none can be made).
ConvertStatus ConvertDocumentStream(int64_t Size, PageReader Reader, TextWriter Writer,
                                    const ConvertOptions& Options = {}) noexcept;

}  // namespace htm2txt
