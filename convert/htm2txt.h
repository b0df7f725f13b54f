// htm2txt: turns a web page stored as a file into a small plain text file.
//
// One forward pass over the page's bytes, alternating between a tag (up to and
// including its '>') and the text after it (up to the next '<'). Each tag/text
// pair gives at most one paragraph, written at once. Bytes are bytes: no
// character set is converted; decoded references become single Latin-1 bytes;
// the only line ends written are CR LF.
#pragma once

#include <array>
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
                      // HeldInMemory, 4 MiB, in convert/held_value.h) could
                      // not be moved to a temporary file or read back from
                      // it: for example a page with a 10 MB alt="..." value
                      // while TMPDIR names a missing folder (on Windows TMP),
                      // or a full temporary disk: nothing was written
  OutOfMemory,        // memory ran out part way (anything thrown inside a
                      // run ends it so): nothing was written
  UnknownCharset,     // reading text only: Options.Charset ("latin-9x")
                      // names no encoding; nothing was read or written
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
  // Told after every read how many bytes of the page have been read so far,
  // on the converting thread; for a progress display. The text is the same
  // with or without it.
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
};

// Converts the page at Source into the text file at Destination, which is
// created anew (an existing file is replaced). Paths are byte strings (UTF-8
// on every platform). Nothing is thrown: every failure is a status.
ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options = {}) noexcept;

// ---------------------------------------------------------------------------
// The streaming core, for callers that hold the page or the text elsewhere
// (tests, fuzzing, benchmarks). ConvertPage is this core over two files.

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
// SourceReadFailed, DestinationFailed, TempFileFailed or OutOfMemory; after a
// failed write the rest of the page is still read and the text is dropped.
// Nothing is thrown: a Read that throws counts as a failed read, a Write that
// throws as a failed write.
ConvertStatus ConvertStream(int64_t Size, PageReader Reader, TextWriter Writer,
                            const ConvertOptions& Options = {}) noexcept;

// ---------------------------------------------------------------------------
// The rules the run applies, with their tables.
//
// Where each rule is decided in convert/htm2txt.cpp. A tag or reference that
// lies wholly in its chunk (nearly all of them) is decided straight from the
// chunk, 16 bytes at a time; one that crosses a chunk border goes piece by
// piece. Each of these functions names its rule in its first comment line.
//
//   rule                                      in the chunk           across chunks
//   a tag runs up to its first '>'            FindTagEnd, TagPhase   TagPhase
//   break: the upper-cased tag holds a        BreakRowLanes,         HoldsBreakTag (from
//     BreakTags row anywhere                  HoldsBreakRowInChunk   ScanTagPiece)
//   attribute line: a Specials marker, its    CaptureInChunk         MarkerEndsAt (from
//     value up to the next double quote                              ScanTagPiece)
//   title: the upper-cased tag begins with    ClassifyInChunk,       FinishTag
//     TitleTag                                ClassifyInBlock
//   text: '<' ends it, CR and LF dropped, a   TextStops, TextPhase   KeptUpTo
//     space after a kept space dropped
//   references: the Entities rows             DecodeInChunk          Feed
//   paragraph: a pending break, the title     BeginParagraph, TextPhase
//     block, the attribute line
//   SkipScripts: skipped elements             FollowElementsInChunk  WatchForElements,
//                                                                    FollowSkippedElements
//
// ShortPairs takes the commonest pairs, a tag of at most 16 bytes and an
// empty or short text run up to its '<', in one loop with the same tests
// (ClassifyInBlock for the tag, as in TagPhase).

// The page is read in chunks of this many bytes.
inline constexpr int32_t ChunkSize = 20480;

// Tags that start a new line: a tag breaks when its upper-cased text holds any
// row anywhere (so HREF breaks through HR, SPAN through P, STRONG through TR).
inline constexpr std::array<std::string_view, 37> BreakTags = {
    "P",         "/P",        "BR",        "CENTER",    "/CENTER",   "HR",        "LI",        "TABLE",
    "/TABLE",    "DIR",       "/DIR",      "DIV",       "/DIV",      "FORM",      "/FORM",     "FRAME",
    "FRAMESET",  "/FRAMESET", "H1",        "H2",        "H3",        "H4",        "H5",        "H6",
    "H7",        "/H1",       "/H2",       "/H3",       "/H4",       "/H5",       "/H6",       "/H7",
    "OL",        "/OL",       "TR",        "UL",        "/UL",
};

// Attribute values written as labelled lines, found in exactly this form in
// the upper-cased tag. A later row's line replaces an earlier one's.
struct SpecialReplacements {
  std::string_view Marker;
  std::string_view Prefix;
};
inline constexpr std::array<SpecialReplacements, 3> Specials = {{
    {"ALT=\"", "Image: "},
    {"\"DESCRIPTION\" CONTENT=\"", "Description: "},
    {"\"KEYWORDS\" CONTENT=\"", "Keywords: "},
}};

// A tag whose upper-cased text begins with this is the title tag.
inline constexpr std::string_view TitleTag = "TITLE>";

// Named references and the Latin-1 byte each becomes. Names are stored in
// lower case and found whatever their case. The letter names appear twice:
// a reference whose first letter is a capital takes the first (capital) row,
// any other the second (small) row.
struct EntityRow {
  std::string_view Name;
  unsigned char Ch;
};
inline constexpr std::array<EntityRow, 69> Entities = {{
    {"&quot;", 0x22},   {"&amp;", 0x26},    {"&lt;", 0x3C},     {"&gt;", 0x3E},
    {"&nbsp;", 0x20},   {"&copy;", 0xA9},   {"&shy;", 0xAD},
    // capital letters 0xC0..0xDE without 0xD7, then 0xDF
    {"&agrave;", 0xC0}, {"&aacute;", 0xC1}, {"&acirc;", 0xC2},  {"&atilde;", 0xC3},
    {"&auml;", 0xC4},   {"&aring;", 0xC5},  {"&aelig;", 0xC6},  {"&ccedil;", 0xC7},
    {"&egrave;", 0xC8}, {"&eacute;", 0xC9}, {"&ecirc;", 0xCA},  {"&euml;", 0xCB},
    {"&igrave;", 0xCC}, {"&iacute;", 0xCD}, {"&icirc;", 0xCE},  {"&iuml;", 0xCF},
    {"&eth;", 0xD0},    {"&ntilde;", 0xD1}, {"&ograve;", 0xD2}, {"&oacute;", 0xD3},
    {"&ocirc;", 0xD4},  {"&otilde;", 0xD5}, {"&ouml;", 0xD6},   {"&oslash;", 0xD8},
    {"&ugrave;", 0xD9}, {"&uacute;", 0xDA}, {"&ucirc;", 0xDB},  {"&uuml;", 0xDC},
    {"&yacute;", 0xDD}, {"&thorn;", 0xDE},  {"&szlig;", 0xDF},
    // small letters 0xE0..0xFF without 0xF7
    {"&agrave;", 0xE0}, {"&aacute;", 0xE1}, {"&acirc;", 0xE2},  {"&atilde;", 0xE3},
    {"&auml;", 0xE4},   {"&aring;", 0xE5},  {"&aelig;", 0xE6},  {"&ccedil;", 0xE7},
    {"&egrave;", 0xE8}, {"&eacute;", 0xE9}, {"&ecirc;", 0xEA},  {"&euml;", 0xEB},
    {"&igrave;", 0xEC}, {"&iacute;", 0xED}, {"&icirc;", 0xEE},  {"&iuml;", 0xEF},
    {"&eth;", 0xF0},    {"&ntilde;", 0xF1}, {"&ograve;", 0xF2}, {"&oacute;", 0xF3},
    {"&ocirc;", 0xF4},  {"&otilde;", 0xF5}, {"&ouml;", 0xF6},   {"&oslash;", 0xF8},
    {"&ugrave;", 0xF9}, {"&uacute;", 0xFA}, {"&ucirc;", 0xFB},  {"&uuml;", 0xFC},
    {"&yacute;", 0xFD}, {"&thorn;", 0xFE},  {"&yuml;", 0xFF},
}};

// What a tag means to the run.
struct TagClass {
  bool Breaks = false;   // the tag starts a new line
  std::string AttrLine;  // "Image: ...", "Description: ..." or "Keywords: ...", or ""
  bool IsTitle = false;  // the text after the tag is the page title
};

// Classifies one whole tag as read (without its opening '<', with its '>').
// The run itself classifies tags while they stream by, with the same result.
TagClass ClassifyTag(std::string_view TagText);

// Replaces the named references in Text, in place, by their bytes (with
// Options.Utf8, a byte from 0x80 on as its two UTF-8 bytes). A reference that
// decoding produces is decoded too ("&amp;lt;" gives "<"), except a "&quot;"
// made that way. Linear in the length of Text.
void DecodeEntities(std::string& Text, const ConvertOptions& Options = {});

// The page as the run reads it: 20480-byte chunks, each byte handed out once,
// in order. Size is taken once when the page is opened; Count = 0 means the
// page is exhausted.
struct ByteSource {
  PageReader Reader{};
  int64_t Size = 0;      // bytes the page had when it was opened
  int64_t Position = 0;  // bytes read so far
  int32_t Count = 0;     // bytes the last read delivered
  int32_t Index = 0;     // next byte of Buffer to hand out (0-based)
  std::array<char, ChunkSize> Buffer;
};

}  // namespace htm2txt
