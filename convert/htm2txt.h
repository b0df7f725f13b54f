// htm2txt: turns a web page stored as a file into a small plain text file.
//
// One forward pass over the page's bytes, alternating between a tag (up to and
// including its '>') and the text after it (up to the next '<'). Each tag/text
// pair gives at most one paragraph, written at once. Bytes are bytes: no
// character set is converted; decoded references become single Latin-1 bytes;
// the only line ends written are CR LF.
//
// This header is the library's API. The rules the run applies, their tables
// and the map of where each is decided are in convert/page/rules.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace htm2txt {

// What a run did. Where several things go wrong, the first in the run's order
// counts: the page is opened, then the text begun, then the page converted.
// A text on a disk takes its place only when it is complete: after any
// status but Done an existing text is as it was, and no new one is left
// (a text written directly, to standard output or a device, keeps what was
// written before the failure).
enum class ConvertStatus {
  Done,               // the text file holds the page's text
  NoDestination,      // Destination was "": nothing was opened or created
  SameFile,           // Destination names the page itself (same path, another
                      // spelling, a hard or symbolic link, another letter
                      // case where the folder ignores case): nothing was
                      // touched
  SourceNotOpened,    // the page is missing, locked, a folder or not a
                      // regular file (a pipe, a device): nothing was written
  SourceReadFailed,   // a read failed part way (an I/O error): nothing was
                      // written
  DestinationFailed,  // the text could not be begun, written or put in
                      // place (disk full, read-only folder, missing folder,
                      // a derived name that is a symbolic link): the old
                      // text, if any, stays
  TempFileFailed,     // an attribute value too long to hold in memory (over
                      // HeldInMemory, 4 MiB, in convert/source/held_value.h) could
                      // not be moved to a temporary file or read back from
                      // it: for example a page with a 10 MB alt="..." value
                      // while TMPDIR names a missing folder (on Windows TMP),
                      // or a full temporary disk: nothing was written
  OutOfMemory,        // memory ran out part way: nothing was written
  UnknownCharset,     // reading text only: Options.Charset ("latin-9x")
                      // names no encoding; nothing was read or written
  // Books (convert/epub/book.h). What is wrong is told through BookProblem.
  BookUnreadable,     // not a zip, a damaged zip, no container or package
                      // document: nothing was written
  BookProtected,      // encryption.xml names more than font obfuscation
                      // (DRM): nothing was written
  BookIncomplete,     // a spine document is missing or damaged: the rest of
                      // the book was written (and a text file replaced)
  TextTooLong,        // the text reached MaxText (a zip bomb, say): a text
                      // file is left as it was; a stream holds the text
                      // until then
  // Any document (a book, an office document, a PDF). BookUnreadable,
  // BookProtected and BookIncomplete above mean the same for every format
  // that comes in a package: damaged, locked, or read with parts missing.
  NothingToRead,      // the document names or holds no text that can be read
                      // (a book with no readable chapter, a PDF of images):
                      // nothing was written
  SourceChanged,      // the source changed while it was read twice (the
                      // article's two passes): nothing was written
  InternalError,      // a fault of the program's own (an exception other
                      // than running out of memory): nothing was written
};

// Which text a run writes.
enum class TextKind {
  AsOnThePage,  // the program's own text, byte for byte (the default)
  Reading,      // reading text: the page read as a browser reads it (HTML5
                // tokenizer, its character set, every reference), UTF-8,
                // with lists, tables, pre and a frame of its head facts
};

// Choices for one run. The default is the program's own text, byte for byte;
// each option changes the text only when it is asked for.
//
// SkipScripts: a tag whose upper-cased text begins with SCRIPT or STYLE and
// then a space, '>' or '/' opens an element; the next tag whose upper-cased
// text holds /SCRIPT (or /STYLE) followed by a space or '>' anywhere closes
// it. The text runs after the opening tag and after every tag up to the
// closing one are dropped as if they were empty, and the last kept byte stays
// what it was (so a space after the element still collapses with one before
// it). Tags inside are read as ever: a break still counts, and an attribute
// line or title block of a tag inside is still written, with the empty text
// after it ("<b><script><img alt="a">x</script>" gives "Image: a" and CR LF,
// no "x"). A page's
// first tag holds the page's leading bytes and its '<', so it never opens an
// element; an element that never closes drops the rest of the page's text.
struct ConvertOptions {
  bool Utf8 = false;         // decoded references written as UTF-8 ("&copy;"
                             // gives C2 A9 instead of A9); ASCII ones stay
                             // one byte, "&nbsp;" a plain space; the page's
                             // own bytes pass unchanged
  bool SkipScripts = false;  // the text of <script> and <style> elements is
                             // left out
  // Told after every read how many bytes of the source have been read so
  // far, on the converting thread; for a progress display. The text and the
  // status are the same with or without it, and when it throws.
  void (*Progress)(void* Context, int64_t BytesRead) = nullptr;
  void* ProgressContext = nullptr;
  // Which text, and the reading text's choices (the page's own text ignores
  // them). Last, so that {Utf8, SkipScripts} still initializes the first two.
  TextKind Kind = TextKind::AsOnThePage;
  // Reading text only (the page's own text ignores them):
  std::string_view Charset{};  // the user's encoding label ("windows-1251"),
                               // "" to choose it from the page; the caller
                               // keeps the bytes for the run
  bool Links = false;        // each link's text followed by "[N]", and a
                             // "Links:" list at the end
  bool LfLineEnds = false;   // lines end in LF instead of CR LF
  // Told once per page which encoding it was read in and why ("windows-1251",
  // "meta"), on the converting thread.
  void (*EncodingChosen)(void* Context, std::string_view Encoding, std::string_view Reason) = nullptr;
  void* EncodingContext = nullptr;
  // Books only (convert/epub/book.h): the text of one book is cut at MaxText
  // bytes, so a zip bomb ends there; and what is wrong with a book is told
  // once per fault ("OEBPS/ch2.xhtml is missing from the book"), on the
  // converting thread.
  int64_t MaxText = int64_t{1} << 30;
  // Packaged documents (books, office documents): the bytes their zip's
  // entries inflate to, all told, are cut at MaxInflated, so a part that
  // inflates far but gives no text (a comment gigabytes long) ends there
  // too: TextTooLong, nothing written.
  int64_t MaxInflated = int64_t{256} << 20;
  void (*BookProblem)(void* Context, std::string_view What) = nullptr;
  void* BookProblemContext = nullptr;
  // The page's main content alone (convert/article/article.h): reading text
  // without navigation, menus, share bars, notices and footers. A book is
  // its content already and gives its reading text.
  bool Article = false;
  // Told once per page, between the article's two passes, whether main
  // content was told apart (else the whole page is written), with the
  // article's words and the page's, on the converting thread.
  void (*ArticleFound)(void* Context, bool Found, int64_t ArticleWords, int64_t PageWords) = nullptr;
  void* ArticleContext = nullptr;
};

// Converts the page at Source into the text file at Destination. The text is
// written beside Destination and takes its name only when it is whole, so an
// existing text is replaced whole or, on any failure, left as it was. Paths
// are byte strings (UTF-8 on every platform). Nothing is thrown: every
// failure is a status. The front door (convert/document.h) over two files:
// a book is known by its content, as there.
ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options = {}) noexcept;

// ---------------------------------------------------------------------------
// The streaming core, for callers that hold the page or the text elsewhere
// (tests, fuzzing, benchmarks): the front door with the source taken as a
// page.

// Hands out the page. Read fills up to Count bytes and answers how many it
// delivered (0 at the end), or -1 when the read failed.
struct PageReader {
  void* Context;
  int32_t (*Read)(void* Context, char* Buffer, int32_t Count);
};

// Takes the text. Write answers false when the bytes could not be stored.
struct TextWriter {
  void* Context;
  bool (*Write)(void* Context, const char* Bytes, std::size_t Count);
};

// A page whose size is not known when it is opened (standard input, a pipe):
// it is read until a read answers 0.
inline constexpr int64_t UnknownSize = -1;

// Converts a page of Size bytes (the size taken when it was opened, or
// UnknownSize) read through Reader into Writer. Answers Done,
// SourceReadFailed, DestinationFailed, TempFileFailed, OutOfMemory or
// InternalError; after a failed write the rest of the page is still read and
// the text is dropped. Nothing is thrown: a Read that throws counts as a
// failed read, a Write that throws as a failed write.
ConvertStatus ConvertStream(int64_t Size, PageReader Reader, TextWriter Writer,
                            const ConvertOptions& Options = {}) noexcept;

}  // namespace htm2txt
