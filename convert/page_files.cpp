// The file entry point: a page or a book converted into a text file, with
// the guard that a text file never replaces its own page. The page is opened
// (and a book read up to its chapters) before anything is written, and the
// text takes its place only when it is complete, so a page or book that
// cannot be read, or any later failure, leaves an existing text as it was.
#include "convert/page_files.h"

#include <memory>

#include "convert/epub/book.h"
#include "platform/files.h"

namespace htm2txt {

namespace {

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  return platform::ReadSource(*static_cast<platform::SourceFile*>(Context), Buffer, Count);
}

int32_t ReadPageAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  return platform::ReadSourceAt(*static_cast<platform::SourceFile*>(Context), Offset, Buffer, Count);
}

int32_t ReadSpoolAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  return platform::ReadTempAt(*static_cast<platform::TempFile*>(Context), Offset, Buffer, Count);
}

bool WriteText(void* Context, const char* Bytes, std::size_t Count) {
  return platform::WriteText(*static_cast<platform::TextFile*>(Context), Bytes, Count);
}

bool OpenPage(const PageFiles& Files, platform::SourceFile& Page) {
  if (Files.FromStandardInput) {
    platform::UseStandardInput(Page);
    return true;
  }
  return platform::OpenSource(Files.Source, Page);
}

// Whatever ends the run, thrown memory included, an unfinished text is
// removed and the page closed.
struct OpenFiles {
  platform::SourceFile Page;
  platform::TempFile Spool;  // a book from standard input
  platform::PinnedFolder Folder;  // the text's, below Files.Top
  platform::TextFile Text;
  ~OpenFiles() {
    platform::AbandonText(Text);
    platform::UnpinFolder(Folder);
    platform::CloseTemp(Spool);
    platform::CloseSource(Page);
  }
};

bool BeginText(const PageFiles& Files, OpenFiles& Open) {
  platform::TextFile& Text = Open.Text;
  if (Files.ToStandardOutput) return platform::UseStandardOutput(Text);
  const platform::TextPath Kind = Files.DestinationDerived ? platform::TextPath::Derived : platform::TextPath::Named;
  if (Files.Top.empty()) return platform::BeginText(Files.Destination, Kind, Text);
  if (!platform::PinTextFolder(Files.Top, Files.Destination, Open.Folder)) {
    Text.Error = Open.Folder.Error;
    return false;
  }
  return platform::BeginText(platform::PinnedPath(Open.Folder), Kind, Text);
}

// A message of a book's faults is kept to this many bytes: past a few
// faults nobody reads on, and a spine of 10^5 damaged chapters would make
// megabytes of it.
constexpr std::size_t ProblemsShown = 2000;

// What is wrong with a book, gathered for the outcome's reason ("OPS/c2.xhtml
// is missing from the book; OPS/c5.xhtml: the zip is truncated") and told to
// the caller's hook as well.
struct BookProblems {
  const ConvertOptions& Given;
  std::string Said;
  static void Tell(void* Context, std::string_view What) {
    BookProblems& Problems = *static_cast<BookProblems*>(Context);
    if (Problems.Said.size() < ProblemsShown) {
      Problems.Said += (Problems.Said.empty() ? "" : "; ") + std::string(What.substr(0, ProblemsShown));
      if (Problems.Said.size() >= ProblemsShown) Problems.Said += "; and more";
    }
    if (Problems.Given.BookProblem != nullptr) Problems.Given.BookProblem(Problems.Given.BookProblemContext, What);
  }
};

// A zip's first header alone is 30 bytes: a shorter file is a page without
// a look at its bytes.
constexpr int64_t ShortestBook = 30;

// The book in Page (its first bytes already in Prefixed): read up to its
// chapters before its text is begun, then written, and committed when whole
// or when only some chapters were missing (the user is told which, and the
// rest is the book as far as it can be read).
PageOutcome ConvertBook(const PageFiles& Files, OpenFiles& Open, PrefixedReader& Prefixed,
                        const ConvertOptions& Given) {
  BookProblems Problems{Given, {}};
  ConvertOptions Options = Given;
  Options.BookProblem = BookProblems::Tell;
  Options.BookProblemContext = &Problems;
  zip::RandomAccess Source{&Open.Page, ReadPageAt, Open.Page.Size};
  if (Files.FromStandardInput || Open.Page.Size < ShortestBook) {
    // A zip's directory is at its end: standard input (or a file whose size
    // says less than it holds) is kept in a temporary file first.
    int64_t Size = 0;
    const ConvertStatus Spooled = SpoolBook(Prefixed, Open.Spool, Size);
    if (Spooled == ConvertStatus::SourceReadFailed) return {Spooled, Open.Page.Error};
    if (Spooled == ConvertStatus::TempFileFailed)
      return {Spooled, "the book could not be kept while it was read: " + Open.Spool.Error};
    if (Spooled != ConvertStatus::Done) return {Spooled, ""};
    Source = zip::RandomAccess{&Open.Spool, ReadSpoolAt, Size};
  }
  auto B = std::make_unique<Book>();
  const ConvertStatus Read = ReadBook(*B, Source, Options);
  if (Read == ConvertStatus::SourceReadFailed && !Open.Page.Error.empty()) return {Read, Open.Page.Error};
  if (Read != ConvertStatus::Done) return {Read, Problems.Said};
  if (!BeginText(Files, Open)) return {ConvertStatus::DestinationFailed, Open.Text.Error};
  if (platform::IsSameFile(Open.Page, Open.Text)) return {ConvertStatus::SameFile, ""};
  PageOutcome Outcome{WriteBook(*B, TextWriter{&Open.Text, WriteText}, Options), Problems.Said};
  if (Outcome.Status == ConvertStatus::DestinationFailed) Outcome.Reason = Open.Text.Error;
  const bool Keep = Outcome.Status == ConvertStatus::Done || Outcome.Status == ConvertStatus::BookIncomplete;
  if (Keep && !platform::CommitText(Open.Text)) Outcome = {ConvertStatus::DestinationFailed, Open.Text.Error};
  return Outcome;  // a book cut at the text cap, or any other failure, leaves the old text
}

PageOutcome ConvertFiles(const PageFiles& Files, const ConvertOptions& Options, bool Books) {
  if (!Files.ToStandardOutput && Files.Destination.empty()) return {ConvertStatus::NoDestination, ""};
  // The names answer first, also for a page that cannot be opened; the open
  // page decides once the text's file is known, so a name changed in between
  // cannot deceive the guard.
  if (!Files.FromStandardInput && !Files.ToStandardOutput && platform::IsSameFile(Files.Source, Files.Destination))
    return {ConvertStatus::SameFile, ""};

  OpenFiles Open;
  platform::SourceFile& Page = Open.Page;
  platform::TextFile& Text = Open.Text;
  if (!OpenPage(Files, Page)) return {ConvertStatus::SourceNotOpened, Page.Error};
  // The first bytes tell a book; a page goes on from them.
  PrefixedReader Prefixed{PageReader{&Page, ReadPage}, {}};
  // A file whose size reads 0 may hold bytes all the same (/proc/version):
  // it is read to its end.
  const bool SizeKnown = !Files.FromStandardInput && Page.Size > 0;
  if (Books) {
    const bool Named = !Files.FromStandardInput && IsBookName(Files.Source);
    if (Named || !SizeKnown || Page.Size >= ShortestBook) {
      if (!ReadPrefix(Prefixed)) return {ConvertStatus::SourceReadFailed, Page.Error};
      if (Named || zip::LooksLikeBook(Prefixed.Prefix)) return ConvertBook(Files, Open, Prefixed, Options);
    }
  }
  if (!BeginText(Files, Open)) return {ConvertStatus::DestinationFailed, Text.Error};
  if (platform::IsSameFile(Page, Text)) return {ConvertStatus::SameFile, ""};
  const int64_t Size = SizeKnown ? Page.Size : UnknownSize;
  PageOutcome Outcome{
      ConvertStream(Size, PageReader{&Prefixed, ReadPrefixed}, TextWriter{&Text, WriteText}, Options), ""};
  if (Outcome.Status == ConvertStatus::SourceReadFailed) Outcome.Reason = Page.Error;
  if (Outcome.Status == ConvertStatus::DestinationFailed) Outcome.Reason = Text.Error;
  if (Outcome.Status == ConvertStatus::Done && !platform::CommitText(Text))
    Outcome = {ConvertStatus::DestinationFailed, Text.Error};
  return Outcome;  // after a failure Open drops the text: the old one stays
}

}  // namespace

PageOutcome ConvertPageFiles(const PageFiles& Files, const ConvertOptions& Options) noexcept {
  // The run and the file layer catch what they throw; this is the last
  // guard, so the caller never sees an exception.
  try {
    return ConvertFiles(Files, Options, true);
  } catch (...) {
    return {ConvertStatus::OutOfMemory, ""};
  }
}

ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options) noexcept {
  try {
    PageFiles Files;
    Files.Source = Source;
    Files.Destination = Destination;
    return ConvertFiles(Files, Options, false).Status;
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
