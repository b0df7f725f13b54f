// A book's run: the zip's directory, the package (a book that cannot be read
// stops before any text), then the frame and the spine's chapters into one
// output whose writer stops at the text cap. And the entry points that tell
// a book from a page.
#include "convert/book.h"

#include <algorithm>
#include <memory>

#include "convert/epub_chapter.h"
#include "convert/epub_package.h"
#include "convert/run_io.h"
#include "convert/zip_reader.h"
#include "platform/files.h"

namespace htm2txt {

namespace {

void Tell(const ConvertOptions& Options, std::string_view What) {
  if (Options.BookProblem == nullptr) return;
  try {
    Options.BookProblem(Options.BookProblemContext, What);
  } catch (...) {
    // a hook that throws changes nothing in the text
  }
}

// The text's writer, stopped at the cap.
struct CappedWriter {
  TextWriter Inner;
  uint64_t Limit = 0;
  uint64_t Stored = 0;
  bool Capped = false;
};

// Stored never exceeds Limit, so the subtraction cannot wrap. With Limit 100 and Stored 90, a
// piece of 15 bytes is cut to 10, Capped is set and false stops the output; a piece of exactly 10
// fits and leaves Capped unset.
bool WriteCapped(void* Context, const char* Bytes, std::size_t Count) {
  CappedWriter& W = *static_cast<CappedWriter*>(Context);
  if (Count > W.Limit - W.Stored) {
    const std::size_t Room = static_cast<std::size_t>(W.Limit - W.Stored);
    if (Room > 0) W.Inner.Write(W.Inner.Context, Bytes, Room);
    W.Stored = W.Limit;
    W.Capped = true;
    return false;
  }
  W.Stored += Count;
  return W.Inner.Write(W.Inner.Context, Bytes, Count);
}

// A chapter's bytes, with the progress display told the compressed bytes of
// the book read so far (those of the chapters before, and this one's).
struct ChapterReader {
  zip::EntryReader& Entry;
  const ConvertOptions& Options;
  uint64_t Before;
};

int32_t ReadEntry(void* Context, char* Buffer, int32_t Count) {
  ChapterReader& R = *static_cast<ChapterReader*>(Context);
  const int32_t n = R.Entry.ReadWhole(Buffer, Count);
  if (R.Options.Progress != nullptr) {
    try {
      // The hook gets a running total for the whole book, not this read's bytes: 5000 from earlier
      // chapters and 1200 consumed here are told as 6200.
      R.Options.Progress(R.Options.ProgressContext, static_cast<int64_t>(R.Before + R.Entry.Consumed()));
    } catch (...) {
      // a hook that throws changes nothing in the text
    }
  }
  return n;
}

// The book, once its zip and package have been read.
struct Book {
  zip::Archive Zip;
  epub::Package Package;
};

// Reads the zip's directory and the package; answers Done, or the failure
// (told through BookProblem).
ConvertStatus Prepare(Book& B, zip::RandomAccess Source, const ConvertOptions& Options) {
  if (zip::Fault F = B.Zip.Open(Source); F != zip::Fault::None) {
    if (F == zip::Fault::OutOfMemory) return ConvertStatus::OutOfMemory;
    Tell(Options, zip::Describe(F));
    return F == zip::Fault::ReadFailed ? ConvertStatus::SourceReadFailed : ConvertStatus::BookUnreadable;
  }
  epub::PackageProblem Problem = epub::ReadPackage(B.Zip, B.Package);
  if (Problem.Message.empty()) return ConvertStatus::Done;
  Tell(Options, Problem.Message);
  return Problem.Protected ? ConvertStatus::BookProtected : ConvertStatus::BookUnreadable;
}

// Fields without a value are skipped, and a book with none of them gets no "Content:" line either.
// Creators "A" and "B" become "Author: A, B".
void WriteFrame(Output& Out, const epub::Package& P, std::string_view Eol) {
  auto Joined = [](const std::vector<std::string>& Parts) {
    std::string Line;
    for (const std::string& Part : Parts) Line += (Line.empty() ? "" : ", ") + Part;
    return Line;
  };
  const std::pair<std::string_view, std::string> Lines[] = {
      {"Title: ", P.Title}, {"Author: ", Joined(P.Creators)}, {"Description: ", P.Description},
      {"Keywords: ", Joined(P.Subjects)}};
  bool Any = false;
  for (const auto& [Label, Value] : Lines) {
    if (Value.empty()) continue;
    Put(Out, Label);
    Put(Out, Value);
    Put(Out, Eol);
    Any = true;
  }
  if (!Any) return;
  Put(Out, Eol);
  Put(Out, "Content:");
  Put(Out, Eol);
}

// Out points at Status and Capped beside it, so the struct must stay where it is once WriteBook
// has connected them.
struct BookOutput {
  ConvertStatus Status = ConvertStatus::Done;
  CappedWriter Capped;
  Output Out;
  epub::ChapterSpace Space;
};

// Writes the frame and the chapters.
ConvertStatus Write(Book& B, TextWriter Writer, const ConvertOptions& Given) {
  ConvertOptions Options = Given;
  Options.Kind = TextKind::Reading;
  const std::string_view Eol = Options.LfLineEnds ? "\n" : "\r\n";
  auto Run = std::make_unique<BookOutput>();
  Run->Capped = CappedWriter{Writer, static_cast<uint64_t>(std::max<int64_t>(Options.MaxText, 0))};
  Run->Out.Writer = TextWriter{&Run->Capped, WriteCapped};
  Run->Out.Status = &Run->Status;
  Output& Out = Run->Out;
  WriteFrame(Out, B.Package, Eol);
  bool Incomplete = false;
  bool Apart = false;
  uint64_t Read = 0;  // compressed bytes of the chapters begun, for the progress display
  for (const uint32_t Document : B.Package.Spine) {
    if (Out.Failed) break;
    if (Document & epub::Package::MissingFlag) {
      const std::string& Name = B.Package.Missing[Document & ~epub::Package::MissingFlag];
      Tell(Options, Name[0] == '#' ? "the spine's item " + Name.substr(1) + " is not in the manifest"
                                   : Name + " is missing from the book");
      Incomplete = true;
      continue;
    }
    const zip::Entry* E = &B.Zip.Entries()[Document];
    const std::string_view Path = B.Zip.NameOf(*E);
    zip::EntryReader Reader(B.Zip, *E);
    ChapterReader Chapter{Reader, Options, Read};
    Read += E->Compressed;
    const ConvertStatus S = epub::ConvertChapter(PageReader{&Chapter, ReadEntry}, Out, Options, Apart, Run->Space);
    if (S == ConvertStatus::SourceReadFailed) {
      Tell(Options, std::string(Path) + ": " + std::string(zip::Describe(Reader.Problem())));
      Incomplete = true;
    } else if (S != ConvertStatus::Done) {
      Flush(Out);
      return S;
    }
  }
  Flush(Out);
  if (Run->Capped.Capped) {
    Tell(Options, "its text reached the limit of " + std::to_string(Options.MaxText) +
                      " bytes (--max-text), so the text stops there");
    return ConvertStatus::TextTooLong;
  }
  if (Run->Status != ConvertStatus::Done) return Run->Status;
  return Incomplete ? ConvertStatus::BookIncomplete : ConvertStatus::Done;
}

// ---------------------------------------------------------------------------
// Random access to a page file and to a temporary file.

int32_t ReadSourceAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  return platform::ReadSourceAt(*static_cast<platform::SourceFile*>(Context), Offset, Buffer, Count);
}

int32_t ReadTempAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  return platform::ReadTempAt(*static_cast<platform::TempFile*>(Context), Offset, Buffer, Count);
}

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  return platform::ReadSource(*static_cast<platform::SourceFile*>(Context), Buffer, Count);
}

bool WriteText(void* Context, const char* Bytes, std::size_t Count) {
  return platform::WriteText(*static_cast<platform::TextFile*>(Context), Bytes, Count);
}

enum class Kind { Page, Book, Unread };

// Whether an open file is a book by its name or its first bytes (Unread:
// they could not be read).
Kind KindOf(platform::SourceFile& File, const std::string& Path) {
  if (IsBookName(Path)) return Kind::Book;
  // Too short for a zip's first header, or not a file on a disk (a pipe, a
  // device: size 0): a page, read as ever.
  if (File.Size < 30) return Kind::Page;
  char Prefix[zip::BookPrefixSize];
  const int32_t n = platform::ReadSourceAt(File, 0, Prefix, static_cast<int32_t>(sizeof Prefix));
  if (n < 0) return Kind::Unread;
  return zip::LooksLikeBook(std::string_view(Prefix, static_cast<std::size_t>(n))) ? Kind::Book : Kind::Page;
}

ConvertStatus DocumentToFile(const std::string& Source, const std::string& Destination,
                             const ConvertOptions& Options) {
  if (Destination.empty()) return ConvertStatus::NoDestination;
  platform::SourceFile File;
  if (!platform::OpenSource(Source, File)) return ConvertPage(Source, Destination, Options);
  const Kind Is = KindOf(File, Source);
  if (Is == Kind::Page) {
    platform::CloseSource(File);
    return ConvertPage(Source, Destination, Options);
  }
  if (platform::IsSameFile(Source, Destination)) {
    platform::CloseSource(File);
    return ConvertStatus::SameFile;
  }
  if (Is == Kind::Unread) {
    // As a page whose first read fails: its text file made, and empty.
    platform::CloseSource(File);
    platform::TextFile Text;
    if (!platform::CreateText(Destination, Text)) return ConvertStatus::DestinationFailed;
    platform::CloseText(Text);
    return ConvertStatus::SourceReadFailed;
  }
  auto B = std::make_unique<Book>();
  ConvertStatus Status = Prepare(*B, zip::RandomAccess{&File, ReadSourceAt, File.Size}, Options);
  if (Status != ConvertStatus::Done) {
    platform::CloseSource(File);
    return Status;
  }
  platform::TextFile Text;
  if (!platform::OpenText(Destination, Text)) {
    platform::CloseSource(File);
    return ConvertStatus::DestinationFailed;
  }
  if (platform::IsSameFile(File, Text)) {
    platform::CloseText(Text);
    platform::CloseSource(File);
    return ConvertStatus::SameFile;
  }
  if (!platform::TruncateText(Text)) {
    platform::CloseText(Text);
    platform::CloseSource(File);
    return ConvertStatus::DestinationFailed;
  }
  Status = Write(*B, TextWriter{&Text, WriteText}, Options);
  const bool Closed = platform::CloseText(Text);
  platform::CloseSource(File);
  if (Status == ConvertStatus::Done && !Closed) return ConvertStatus::DestinationFailed;
  return Status;
}

// A stream's first bytes, read to tell a book, then handed out again before
// the rest.
struct PrefixedReader {
  PageReader Inner;
  std::string Prefix;
  std::size_t Given = 0;
};

int32_t ReadPrefixed(void* Context, char* Buffer, int32_t Count) {
  PrefixedReader& R = *static_cast<PrefixedReader*>(Context);
  if (R.Given < R.Prefix.size()) {
    const std::size_t n = std::min(R.Prefix.size() - R.Given, static_cast<std::size_t>(Count));
    std::copy_n(R.Prefix.data() + R.Given, n, Buffer);
    R.Given += n;
    return static_cast<int32_t>(n);
  }
  return R.Inner.Read(R.Inner.Context, Buffer, Count);
}

// Reads the stream's first bytes (up to BookPrefixSize) into R.Prefix;
// false when a read failed.
bool ReadPrefix(PrefixedReader& R) {
  char Buffer[zip::BookPrefixSize];
  while (R.Prefix.size() < zip::BookPrefixSize) {
    const int32_t n =
        R.Inner.Read(R.Inner.Context, Buffer, static_cast<int32_t>(zip::BookPrefixSize - R.Prefix.size()));
    if (n < 0) return false;
    if (n == 0) break;
    R.Prefix.append(Buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The page's first bytes are read in order, as its run reads them, so a
// page goes on from there and no read moves back.
ConvertStatus DocumentToWriter(const std::string& Source, TextWriter Writer, const ConvertOptions& Options) {
  platform::SourceFile File;
  if (!platform::OpenSource(Source, File)) return ConvertStatus::SourceNotOpened;
  PrefixedReader Prefixed{PageReader{&File, ReadPage}, {}};
  ConvertStatus Status;
  if (!ReadPrefix(Prefixed)) {
    Status = ConvertStatus::SourceReadFailed;
  } else if (IsBookName(Source) || zip::LooksLikeBook(Prefixed.Prefix)) {
    auto B = std::make_unique<Book>();
    Status = Prepare(*B, zip::RandomAccess{&File, ReadSourceAt, File.Size}, Options);
    if (Status == ConvertStatus::Done) Status = Write(*B, Writer, Options);
  } else {
    Status = ConvertStream(File.Size, PageReader{&Prefixed, ReadPrefixed}, Writer, Options);
  }
  platform::CloseSource(File);
  return Status;
}

struct Spool {
  platform::TempFile File;
  ~Spool() { platform::CloseTemp(File); }
};

ConvertStatus DocumentFromStream(int64_t Size, PageReader Reader, TextWriter Writer, const ConvertOptions& Options) {
  PrefixedReader Prefixed{Reader, {}};
  if (!ReadPrefix(Prefixed)) return ConvertStatus::SourceReadFailed;
  if (!zip::LooksLikeBook(Prefixed.Prefix))
    return ConvertStream(Size, PageReader{&Prefixed, ReadPrefixed}, Writer, Options);
  Spool S;
  if (!platform::CreateTemp(S.File)) return ConvertStatus::TempFileFailed;
  int64_t Spooled = 0;
  std::unique_ptr<char[]> Piece = std::make_unique<char[]>(zip::PieceSize);
  for (;;) {
    const int32_t n = ReadPrefixed(&Prefixed, Piece.get(), static_cast<int32_t>(zip::PieceSize));
    if (n < 0) return ConvertStatus::SourceReadFailed;
    if (n == 0) break;
    if (!platform::WriteTemp(S.File, Piece.get(), static_cast<std::size_t>(n))) return ConvertStatus::TempFileFailed;
    Spooled += n;
  }
  auto B = std::make_unique<Book>();
  ConvertStatus Status = Prepare(*B, zip::RandomAccess{&S.File, ReadTempAt, Spooled}, Options);
  if (Status == ConvertStatus::Done) Status = Write(*B, Writer, Options);
  return Status;
}

}  // namespace

// Compares the last five characters with ASCII capitals lowered: "Novel.EPUB" matches,
// "novel.epub.zip" does not.
bool IsBookName(std::string_view Path) {
  constexpr std::string_view Tail = ".epub";
  if (Path.size() < Tail.size()) return false;
  return std::equal(Tail.begin(), Tail.end(), Path.end() - static_cast<std::ptrdiff_t>(Tail.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

ConvertStatus ConvertDocument(const std::string& Source, const std::string& Destination,
                              const ConvertOptions& Options) noexcept {
  try {
    return DocumentToFile(Source, Destination, Options);
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

ConvertStatus ConvertDocumentTo(const std::string& Source, TextWriter Writer, const ConvertOptions& Options) noexcept {
  try {
    return DocumentToWriter(Source, Writer, Options);
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

ConvertStatus ConvertDocumentStream(int64_t Size, PageReader Reader, TextWriter Writer,
                                    const ConvertOptions& Options) noexcept {
  try {
    return DocumentFromStream(Size, Reader, Writer, Options);
  } catch (...) {
    // Every exception ends here as OutOfMemory; one that escaped a noexcept function would
    // terminate the program.
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
