// The front door: a document (a file, standard input, or the caller's bytes)
// into its text (a file replaced whole, standard output, or the caller's
// writer). What the document is, is decided once, by its content, from the
// table of formats in document.cpp; which text, from Options.Kind and what
// the format offers (a book always gives reading text).
//
// A text file takes its place only when it is whole: after any status but
// Done (and BookIncomplete, which keeps what could be read) an existing
// text is as it was and no new one is left. A format that reads its source
// in order (a page) begins its text before it reads; one that reads a
// package first (a book) begins it at its first byte of text, so a book that
// cannot be read never touches the old text.
//
// Hooks: Options.Progress is told the bytes of the source handed to the
// format so far (a book's reads of its zip included), after each read; a
// hook that throws is ignored and changes neither the text nor the status,
// for every format, as EncodingChosen and BookProblem that throw do.
// Nothing is thrown: running out of memory is OutOfMemory, anything else
// thrown inside a run InternalError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"

namespace htm2txt {

struct DocumentSource {
  std::string Path;            // a file, when neither of the next two is given
  bool StandardInput = false;  // standard input, spooled once where a format needs random access
  PageReader Reader{};         // the caller's bytes, when Reader.Read is set,
  int64_t Size = UnknownSize;  // of this many bytes
  // A format's name from the table ("page", "epub") to take the source as
  // that format without a look at it; "" decides by content.
  std::string_view Format{};
};

struct DocumentDestination {
  std::string Path;             // a file, when neither of the next two is given
  bool StandardOutput = false;  // written in place, as it comes
  TextWriter Writer{};          // the caller's, when Writer.Write is set
  // The program made Path from the source's name: it replaces only a
  // regular file, never through a symbolic link; else the user named it,
  // and a link there is followed, a device written.
  bool Derived = false;
  // A folder the user named (-d's, or -r's source) that Path lies below:
  // every folder from it down to the text's is opened without following a
  // symbolic link, so a link planted there leads no text elsewhere.
  std::string Top;
};

struct DocumentOutcome {
  ConvertStatus Status = ConvertStatus::Done;
  // Why, in words for a person: the system's or the file layer's for a
  // source that cannot be opened or read and a text that cannot be written
  // ("Permission denied", "is a symbolic link; not replaced"); what is wrong
  // with a document for the others ("it is not a zip file"; several joined
  // by "; "); "" when there is none to tell.
  std::string Reason;
  // The name of the format that read the source ("epub", "office", "pdf",
  // "page"), once one was chosen.
  std::string_view Format{};
};

// What a message calls the source: a book is a "book", anything else a
// "document".
inline std::string SourceNoun(const DocumentOutcome& Outcome) {
  return Outcome.Format.empty() || Outcome.Format == "epub" ? "book" : "document";
}

DocumentOutcome ConvertDocument(const DocumentSource& Source, const DocumentDestination& Destination,
                                const ConvertOptions& Options = {}) noexcept;

}  // namespace htm2txt
