// The file entry point with everything a front end needs to tell the user:
// where the page comes from and where its text goes (a file, or a standard
// stream), and why a failure happened, in the system's own words.
#pragma once

#include <string>

#include "convert/htm2txt.h"

namespace htm2txt {

// One page and its text. A text on a disk is replaced whole or not at all:
// it is written into a temporary file beside the file it replaces and
// renamed over it once complete, so every failure, and a run stopped part
// way, leaves the old text as it was.
struct PageFiles {
  std::string Source;               // the page's path (ignored with FromStandardInput)
  std::string Destination;          // the text's path (ignored with ToStandardOutput)
  bool FromStandardInput = false;   // the page is read from standard input
  bool ToStandardOutput = false;    // the text is written to standard output
  bool DestinationDerived = false;  // the program made Destination from the
                                    // page's name: it replaces only a regular
                                    // file, never through a symbolic link;
                                    // else the user named it, and a link
                                    // there is followed, a device written
  std::string Top;                  // a folder the user named (-d's, or -r's
                                    // source) that Destination lies below:
                                    // every folder from it down to the
                                    // text's is opened without following a
                                    // symbolic link ("": none)
};

struct PageOutcome {
  ConvertStatus Status = ConvertStatus::Done;
  // Why a page could not be opened or a text not be written, in the
  // system's words ("Permission denied", "No space left on device") or the
  // file layer's ("is not a regular file", "is a symbolic link; not
  // replaced"); "" when there is none to tell.
  std::string Reason;
};

// Converts as ConvertPage does, over the files or streams Files names, and
// a book as well (convert/book.h tells one by its name or its first bytes).
// A book is read up to its chapters before its text is begun, so one that
// cannot be read leaves the old text; its text is committed whole, or with
// the chapters that could not be read left out (BookIncomplete), and never
// when it reached the text cap (TextTooLong). For a book's faults Reason
// says what is wrong ("it is not a zip file"; several joined by "; ").
// Nothing is thrown.
PageOutcome ConvertPageFiles(const PageFiles& Files, const ConvertOptions& Options = {}) noexcept;

}  // namespace htm2txt
