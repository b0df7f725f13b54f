// The front door: the source opened, its format found in the table below,
// the text asked for chosen, the format's converter run, and the text put in
// place when whole. The adapters ConvertPage and ConvertStream come last.
#include "convert/document.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>

#include "convert/article/article.h"
#include "convert/epub/book.h"
#include "convert/office/office.h"
#include "convert/page/page_text.h"
#include "convert/pdf/page_content.h"
#include "convert/reading/reading_run.h"
#include "convert/source/document_bytes.h"
#include "convert/source/file_layer.h"
#include "convert/source/run_io.h"
#include "convert/source/zip_reader.h"

namespace htm2txt {

namespace {

// ---------------------------------------------------------------------------
// The formats.

// A web page: its own text or its reading text, as Options.Kind asks.
ConvertStatus ConvertWebPage(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) {
  InOrderReader Bytes{Source};
  const PageReader Reader{&Bytes, ReadInOrder};
  if (Options.Kind == TextKind::Reading) return ConvertReading(Source.Size, Reader, Writer, Options);
  return ConvertPageText(Source.Size, Reader, Writer, Options);
}

// A format joins with one row; the first row whose test holds takes the
// source, and the last, with no test, takes anything.
struct DocumentFormat {
  std::string_view Name;
  // The source's first bytes (up to SniffSize) and its file name ("" for a
  // stream) say it is this format.
  bool (*ByFirstBytes)(std::string_view FirstBytes, std::string_view Name);
  // Asked where the first bytes are a zip's and no row took them by those:
  // the zip's directory says it is this format.
  bool (*ByZipDirectory)(const zip::Archive& Zip);
  // It reads its source once from start to end: standard input is not
  // spooled, and its text is begun before it reads (as a stream's is).
  bool ReadsInOrder;
  // It has a text of its own beside reading text (Options.Kind chooses);
  // else it always gives reading text.
  bool HasOwnText;
  ConvertStatus (*Convert)(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options);
};

constexpr auto Formats = std::to_array<DocumentFormat>({
    {"epub", LooksLikeBook, nullptr, false, false, ConvertBook},
    {"office", office::LooksLikeOffice, office::HoldsOffice, false, false, office::ConvertOffice},
    {"pdf", pdf::LooksLikePdfDocument, nullptr, false, false, pdf::ConvertPdfDocument},
    {"page", nullptr, nullptr, true, true, ConvertWebPage},
});

// The article is not a format but a text of a page's: asked for, a page is
// read twice from its start, so a stream is spooled first.
constexpr DocumentFormat ArticleOfPage{"article", nullptr, nullptr, false, false, ConvertArticle};

// Enough for every row's first-bytes test (a book's mimetype entry may
// carry an extra field; a PDF's header may follow up to 1024 bytes of
// anything).
constexpr std::size_t SniffSize = std::max(zip::BookPrefixSize, pdf::HeaderWithin);

bool IsZip(std::string_view FirstBytes) { return FirstBytes.substr(0, 4) == std::string_view("PK\3\4", 4); }

const DocumentFormat* Named(std::string_view Name) {
  for (const DocumentFormat& F : Formats)
    if (F.Name == Name) return &F;
  return nullptr;
}

// The format of Bytes, by its first bytes, then by its zip directory where
// a row asks for one; Done, or why the source could not be looked at.
ConvertStatus Sniff(DocumentBytes& Bytes, std::string_view Name, const DocumentFormat*& Found) {
  if (!Bytes.ReadPrefix(SniffSize)) return ConvertStatus::SourceReadFailed;
  for (const DocumentFormat& F : Formats)
    if (F.ByFirstBytes != nullptr && F.ByFirstBytes(Bytes.Prefix(), Name)) return Found = &F, ConvertStatus::Done;
  Found = &Formats.back();
  bool Asks = false;
  for (const DocumentFormat& F : Formats) Asks |= F.ByZipDirectory != nullptr;
  if (!Asks || !IsZip(Bytes.Prefix())) return ConvertStatus::Done;
  RandomAccess Access;
  if (const ConvertStatus S = Bytes.AtAnyOffset(Access); S != ConvertStatus::Done) return S;
  zip::Archive Zip;
  if (Zip.Open(Access) != zip::Fault::None) return ConvertStatus::Done;  // not a zip after all: a page
  for (const DocumentFormat& F : Formats)
    if (F.ByZipDirectory != nullptr && F.ByZipDirectory(Zip)) return Found = &F, ConvertStatus::Done;
  return ConvertStatus::Done;
}

// ---------------------------------------------------------------------------
// The run's state record.

// A reason gathered from a document's faults is kept to this many bytes:
// past a few faults nobody reads on, and a spine of 10^5 damaged chapters
// would make megabytes of it.
constexpr std::size_t ProblemsShown = 2000;

// What is wrong with a document, gathered for the outcome's reason and told
// to the caller's hook as well.
struct Problems {
  const ConvertOptions& Given;
  std::string Said;
  static void Tell(void* Context, std::string_view What) {
    Problems& P = *static_cast<Problems*>(Context);
    if (P.Said.size() < ProblemsShown) {
      P.Said += (P.Said.empty() ? "" : "; ") + std::string(What.substr(0, ProblemsShown));
      if (P.Said.size() >= ProblemsShown) P.Said += "; and more";
    }
    if (P.Given.BookProblem == nullptr) return;
    try {
      P.Given.BookProblem(P.Given.BookProblemContext, What);
    } catch (...) {
      // a hook that throws changes nothing in the text
    }
  }
};

// The text's side: a file begun when the format asks for it (or at its
// first byte), standard output, or the caller's writer.
struct TextSide {
  const DocumentDestination& To;
  const InputFile* Page;  // the open source, for the guard against writing over it
  std::unique_ptr<OutputFile> File;
  bool Began = false;
  ConvertStatus Refused = ConvertStatus::Done;  // why the text could not be begun
  std::string Error;

  bool Begin() {
    if (Began) return Refused == ConvertStatus::Done;
    Began = true;
    const FileLayer& Files = SystemFiles();
    File = To.StandardOutput ? Files.StandardOutput(Error) : Files.BeginText(To.Path, To.Derived, To.Top, Error);
    if (File == nullptr) Refused = ConvertStatus::DestinationFailed;
    else if (Page != nullptr && Files.IsSameFile(*Page, *File)) Refused = ConvertStatus::SameFile;
    return Refused == ConvertStatus::Done;
  }
  const std::string& Why() const { return File != nullptr ? File->Error() : Error; }
  // Why it was refused: a text that would replace its source has no reason
  // to tell beyond its status.
  DocumentOutcome Refusal() const {
    return {Refused, Refused == ConvertStatus::SameFile ? std::string() : Why()};
  }
  bool Ours() const { return To.Writer.Write == nullptr; }

  // What beginning the text throws is the run's, not a failed write: it is
  // thrown again once the format has returned.
  std::exception_ptr Thrown;
  static bool Write(void* Context, const char* Bytes, std::size_t Count) {
    TextSide& T = *static_cast<TextSide*>(Context);
    try {
      return T.Begin() && T.File->Write(Bytes, Count);
    } catch (...) {
      T.Thrown = std::current_exception();
      return false;
    }
  }
  TextWriter Writer() { return Ours() ? TextWriter{this, Write} : To.Writer; }
};

std::unique_ptr<DocumentBytes> Open(const DocumentSource& Source, const ConvertOptions& Options,
                                    std::string& Error) {
  if (Source.Reader.Read != nullptr) return std::make_unique<DocumentBytes>(Source.Reader, Source.Size, Options);
  const FileLayer& Files = SystemFiles();
  std::unique_ptr<InputFile> File =
      Source.StandardInput ? Files.StandardInput() : Files.OpenSource(Source.Path, Error);
  if (File == nullptr) return nullptr;
  return std::make_unique<DocumentBytes>(std::move(File), Options);
}

DocumentOutcome Convert(const DocumentSource& Source, const DocumentDestination& Destination,
                        const ConvertOptions& Given) {
  const bool ToFile = Destination.Writer.Write == nullptr && !Destination.StandardOutput;
  const bool FromFile = Source.Reader.Read == nullptr && !Source.StandardInput;
  if (ToFile && Destination.Path.empty()) return {ConvertStatus::NoDestination, ""};
  // The names answer first, also for a source that cannot be opened; the
  // open source decides once the text's file is known, so a name changed in
  // between cannot deceive the guard.
  if (FromFile && ToFile && SystemFiles().IsSameFile(Source.Path, Destination.Path))
    return {ConvertStatus::SameFile, ""};

  Problems Told{Given, {}};
  ConvertOptions Options = Given;
  Options.BookProblem = Problems::Tell;
  Options.BookProblemContext = &Told;

  std::string Error;
  std::unique_ptr<DocumentBytes> Bytes = Open(Source, Options, Error);
  if (Bytes == nullptr) return {ConvertStatus::SourceNotOpened, Error};
  auto ReadFailed = [&] {
    return DocumentOutcome{ConvertStatus::SourceReadFailed, Bytes->File() != nullptr ? Bytes->File()->Error() : ""};
  };

  const DocumentFormat* Format = Named(Source.Format);
  if (!Source.Format.empty() && Format == nullptr) return {ConvertStatus::InternalError, ""};
  if (Format == nullptr) {
    const ConvertStatus S = Sniff(*Bytes, FromFile ? std::string_view(Source.Path) : std::string_view(), Format);
    if (S == ConvertStatus::SourceReadFailed) return ReadFailed();
    if (S != ConvertStatus::Done) return {S, ""};
  }
  if (Options.Article && Format->Name == "page") Format = &ArticleOfPage;
  if (!Format->HasOwnText) Options.Kind = TextKind::Reading;

  RandomAccess Access = Bytes->InOrder();
  if (!Format->ReadsInOrder) {
    const ConvertStatus S = Bytes->AtAnyOffset(Access);
    if (S == ConvertStatus::SourceReadFailed) return ReadFailed();
    if (S == ConvertStatus::TempFileFailed)
      return {S, "it could not be kept while it was read: " + Bytes->ScratchError()};
    if (S != ConvertStatus::Done) return {S, ""};
  }
  TextSide Text{Destination, Bytes->File(), nullptr, false, ConvertStatus::Done, {}, {}};
  if (Format->ReadsInOrder && Text.Ours() && !Text.Begin()) return Text.Refusal();

  DocumentOutcome Outcome{Format->Convert(Access, Text.Writer(), Options), Told.Said, Format->Name};
  if (Text.Thrown) std::rethrow_exception(Text.Thrown);
  if (Text.Refused == ConvertStatus::SameFile) return {ConvertStatus::SameFile, ""};
  if (Outcome.Status == ConvertStatus::SourceReadFailed && Bytes->File() != nullptr &&
      !Bytes->File()->Error().empty())
    Outcome.Reason = Bytes->File()->Error();
  if (Outcome.Status == ConvertStatus::DestinationFailed && Text.Ours()) Outcome.Reason = Text.Why();
  const bool Keep = Outcome.Status == ConvertStatus::Done || Outcome.Status == ConvertStatus::BookIncomplete;
  if (Keep && Text.Ours()) {
    // A text never written to is begun now: an empty page has an empty text.
    if (!Text.Begin()) return Text.Refusal();
    if (!Text.File->Commit()) return {ConvertStatus::DestinationFailed, Text.Why()};
  }
  return Outcome;  // any other status drops the text file: the old one stays
}

}  // namespace

DocumentOutcome ConvertDocument(const DocumentSource& Source, const DocumentDestination& Destination,
                                const ConvertOptions& Options) noexcept {
  // The runs catch what they throw; this is the last guard, so the caller
  // never sees an exception.
  try {
    return Convert(Source, Destination, Options);
  } catch (...) {
    return {ThrownStatus(), ""};
  }
}

// ---------------------------------------------------------------------------
// The adapters of htm2txt.h.

ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options) noexcept {
  try {
    DocumentSource From;
    From.Path = Source;
    DocumentDestination To;
    To.Path = Destination;
    return ConvertDocument(From, To, Options).Status;
  } catch (...) {
    return ThrownStatus();
  }
}

ConvertStatus ConvertStream(int64_t Size, PageReader Reader, TextWriter Writer,
                            const ConvertOptions& Options) noexcept {
  DocumentSource From;
  From.Reader = Reader;
  From.Size = Size;
  From.Format = "page";
  DocumentDestination To;
  To.Writer = Writer;
  return ConvertDocument(From, To, Options).Status;
}

}  // namespace htm2txt
