// A book's run: the zip's directory, the package (a book that cannot be read
// stops before any text), then the frame and the spine's chapters into one
// output whose writer stops at the text cap. And the entry points that tell
// a book from a page.
#include "convert/epub/book.h"

#include <algorithm>
#include <memory>

#include "convert/epub/chapter.h"
#include "convert/epub/package.h"
#include "convert/source/run_io.h"
#include "convert/source/zip_reader.h"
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
      R.Options.Progress(R.Options.ProgressContext, static_cast<int64_t>(R.Before + R.Entry.Consumed()));
    } catch (...) {
      // a hook that throws changes nothing in the text
    }
  }
  return n;
}

}  // namespace

ConvertStatus ReadBook(Book& B, zip::RandomAccess Source, const ConvertOptions& Options) {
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

namespace {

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

struct BookOutput {
  ConvertStatus Status = ConvertStatus::Done;
  CappedWriter Capped;
  Output Out;
  epub::ChapterSpace Space;
};

}  // namespace

ConvertStatus WriteBook(Book& B, TextWriter Writer, const ConvertOptions& Given) {
  ConvertOptions Options = Given;
  Options.Kind = TextKind::Reading;
  const std::string_view Eol = Options.LfLineEnds ? "\n" : "\r\n";
  auto Run = std::make_unique<BookOutput>();
  Run->Capped = CappedWriter{Writer, static_cast<uint64_t>(std::max<int64_t>(Options.MaxText, 0))};
  Run->Out.Writer = TextWriter{&Run->Capped, WriteCapped};
  Run->Out.Status = &Run->Status;
  Output& Out = Run->Out;
  WriteFrame(Out, B.Package, Eol);
  layout::Writer Text(Out, layout::WriterOptions{.LfLineEnds = Options.LfLineEnds, .Links = Options.Links});
  Text.EndFrame();  // the book's, above
  bool Incomplete = false;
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
    const ConvertStatus S = epub::ConvertChapter(PageReader{&Chapter, ReadEntry}, Text, Out, Options, Run->Space);
    if (S == ConvertStatus::SourceReadFailed) {
      Tell(Options, std::string(Path) + ": " + std::string(zip::Describe(Reader.Problem())));
      Incomplete = true;
    } else if (S != ConvertStatus::Done) {
      Flush(Out);
      return S;
    }
  }
  Text.Finish();
  Flush(Out);
  if (Run->Capped.Capped) {
    Tell(Options, "its text reached the limit of " + std::to_string(Options.MaxText) + " bytes (--max-text)");
    return ConvertStatus::TextTooLong;
  }
  if (Run->Status != ConvertStatus::Done) return Run->Status;
  return Incomplete ? ConvertStatus::BookIncomplete : ConvertStatus::Done;
}

namespace {

int32_t ReadTempAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  return platform::ReadTempAt(*static_cast<platform::TempFile*>(Context), Offset, Buffer, Count);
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
  int64_t Spooled = 0;
  if (const ConvertStatus Status = SpoolBook(Prefixed, S.File, Spooled); Status != ConvertStatus::Done) return Status;
  auto B = std::make_unique<Book>();
  ConvertStatus Status = ReadBook(*B, zip::RandomAccess{&S.File, ReadTempAt, Spooled}, Options);
  if (Status == ConvertStatus::Done) Status = WriteBook(*B, Writer, Options);
  return Status;
}

}  // namespace

bool IsBookName(std::string_view Path) {
  constexpr std::string_view Tail = ".epub";
  if (Path.size() < Tail.size()) return false;
  return std::equal(Tail.begin(), Tail.end(), Path.end() - static_cast<std::ptrdiff_t>(Tail.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

bool ReadPrefix(PrefixedReader& Reader) {
  char Buffer[zip::BookPrefixSize];
  while (Reader.Prefix.size() < zip::BookPrefixSize) {
    const int32_t Got = Reader.Inner.Read(Reader.Inner.Context, Buffer,
                                          static_cast<int32_t>(zip::BookPrefixSize - Reader.Prefix.size()));
    if (Got < 0) return false;
    if (Got == 0) break;
    Reader.Prefix.append(Buffer, static_cast<std::size_t>(Got));
  }
  return true;
}

int32_t ReadPrefixed(void* Context, char* Buffer, int32_t Count) {
  PrefixedReader& Reader = *static_cast<PrefixedReader*>(Context);
  if (Reader.Given < Reader.Prefix.size()) {
    const std::size_t Taken = std::min(Reader.Prefix.size() - Reader.Given, static_cast<std::size_t>(Count));
    std::copy_n(Reader.Prefix.data() + Reader.Given, Taken, Buffer);
    Reader.Given += Taken;
    return static_cast<int32_t>(Taken);
  }
  return Reader.Inner.Read(Reader.Inner.Context, Buffer, Count);
}

ConvertStatus SpoolBook(PrefixedReader& Reader, platform::TempFile& Spool, int64_t& Size) {
  Size = 0;
  if (!platform::CreateTemp(Spool)) return ConvertStatus::TempFileFailed;
  std::unique_ptr<char[]> Piece = std::make_unique<char[]>(zip::PieceSize);
  for (;;) {
    const int32_t Got = ReadPrefixed(&Reader, Piece.get(), static_cast<int32_t>(zip::PieceSize));
    if (Got < 0) return ConvertStatus::SourceReadFailed;
    if (Got == 0) return ConvertStatus::Done;
    if (!platform::WriteTemp(Spool, Piece.get(), static_cast<std::size_t>(Got))) return ConvertStatus::TempFileFailed;
    Size += Got;
  }
}

ConvertStatus ConvertDocumentStream(int64_t Size, PageReader Reader, TextWriter Writer,
                                    const ConvertOptions& Options) noexcept {
  try {
    return DocumentFromStream(Size, Reader, Writer, Options);
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
