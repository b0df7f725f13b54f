// A book's run: the zip's directory, the package (a book that cannot be read
// stops before any text), then the frame and the spine's chapters into one
// output whose writer stops at the text cap.
#include "convert/epub/book.h"

#include <algorithm>
#include <memory>

#include "convert/epub/chapter.h"
#include "convert/epub/package.h"
#include "convert/source/capped_writer.h"
#include "convert/source/run_io.h"
#include "convert/source/zip_reader.h"

namespace htm2txt {

namespace {

void Tell(const ConvertOptions& Options, std::string_view What) { TellProblem(Options, What); }

// A chapter's bytes in pieces that depend on the entry alone.
int32_t ReadEntry(void* Context, char* Buffer, int32_t Count) {
  return static_cast<zip::EntryReader*>(Context)->ReadWhole(Buffer, Count);
}

// A book once its zip's directory and its package have been read.
struct Book {
  zip::Archive Zip;
  epub::Package Package;
};

ConvertStatus ReadBook(Book& B, const RandomAccess& Source, const ConvertOptions& Options) {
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

ConvertStatus WriteBook(Book& B, TextWriter Writer, const ConvertOptions& Options) {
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
    const ConvertStatus S = epub::ConvertChapter(PageReader{&Reader, ReadEntry}, Text, Out, Options, Run->Space);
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

}  // namespace

bool LooksLikeBook(std::string_view FirstBytes, std::string_view Name) {
  constexpr std::string_view Tail = ".epub";
  const bool Named = Name.size() >= Tail.size() &&
                     std::equal(Tail.begin(), Tail.end(), Name.end() - static_cast<std::ptrdiff_t>(Tail.size()),
                                [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
  return Named || zip::LooksLikeBook(FirstBytes);
}

ConvertStatus ConvertBook(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) {
  auto B = std::make_unique<Book>();
  const ConvertStatus Read = ReadBook(*B, Source, Options);
  return Read == ConvertStatus::Done ? WriteBook(*B, Writer, Options) : Read;
}

}  // namespace htm2txt
