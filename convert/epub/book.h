// Books beside pages: a source is a book when its first bytes are a zip
// whose first entry is a stored "mimetype" holding "application/epub+zip",
// or when its name ends in ".epub" (so that a damaged book is reported as
// one); anything else is a page. A book always gives reading text: one frame
// from its package document's metadata, then the documents of its spine in
// order, each as reading text, set apart by an empty line, each chapter's
// notes after its text.
//
// Files go through ConvertPageFiles (convert/page_files.h), which tells a
// book from a page and reads a book with the pieces below; a stream of bytes
// goes through ConvertDocumentStream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/epub/package.h"
#include "convert/htm2txt.h"
#include "convert/source/zip_reader.h"
#include "platform/files.h"

namespace htm2txt {

// Whether a path names a book by its extension (".epub", in any case).
bool IsBookName(std::string_view Path);

// ConvertStream for a page or a book, from a stream of Size bytes (or
// UnknownSize), standard input say: a book is first copied to a temporary
// file, since a zip's directory is at its end (TempFileFailed when none can
// be made). What is wrong with a book is told through Options.BookProblem.
ConvertStatus ConvertDocumentStream(int64_t Size, PageReader Reader, TextWriter Writer,
                                    const ConvertOptions& Options = {}) noexcept;

// ---------------------------------------------------------------------------
// The pieces of a book's run, for the entry points.

// A stream's first bytes, read in order to tell a book from a page, then
// handed out again before the rest (a read at an offset would move a Windows
// handle's position, so the first bytes are read as the page's run reads).
struct PrefixedReader {
  PageReader Inner;
  std::string Prefix;
  std::size_t Given = 0;
};

// Reads the stream's first bytes (up to zip::BookPrefixSize) into Prefix;
// false when a read failed.
bool ReadPrefix(PrefixedReader& Reader);

// A PageReader over a PrefixedReader: its Prefix, then the rest.
int32_t ReadPrefixed(void* Context, char* Buffer, int32_t Count);

// Copies what is left of Reader into Spool, and answers its Size: Done,
// SourceReadFailed or TempFileFailed.
ConvertStatus SpoolBook(PrefixedReader& Reader, platform::TempFile& Spool, int64_t& Size);

// A book once its zip's directory and its package have been read.
struct Book {
  zip::Archive Zip;
  epub::Package Package;
};

// Reads the zip's directory and the package from Source: Done, or
// BookUnreadable, BookProtected, SourceReadFailed, OutOfMemory, with what is
// wrong told through Options.BookProblem. Nothing is written yet, so a book
// that cannot be read never touches its text.
ConvertStatus ReadBook(Book& B, zip::RandomAccess Source, const ConvertOptions& Options);

// Writes the frame and the chapters: Done; BookIncomplete when a spine
// document was missing or damaged (told, the rest written); TextTooLong when
// the text reached Options.MaxText (told, the text cut there); or the
// writer's failure.
ConvertStatus WriteBook(Book& B, TextWriter Writer, const ConvertOptions& Options);

}  // namespace htm2txt
