// A book's run: the zip's directory, the package (a book that cannot be read
// stops before any text), then the frame and the spine's chapters into one
// output whose writer stops at the text cap.
#include "convert/epub/book.h"

#include <algorithm>
#include <memory>

#include "convert/chars/shown.h"
#include "convert/epub/chapter.h"
#include "convert/epub/package.h"
#include "convert/source/capped_writer.h"
#include "convert/source/run_io.h"
#include "convert/source/zip_reader.h"

namespace htm2txt {

namespace {

// A chapter's bytes in pieces that depend on the entry alone.
int32_t ReadEntry(void* Context, char* Buffer, int32_t Count) {
  // Context is the EntryReader that ReadDocument puts in its PageReader; it lives on the stack
  // there until the chapter is converted.
  return static_cast<zip::EntryReader*>(Context)->ReadWhole(Buffer, Count);
}

// A book once its zip's directory and its package have been read.
struct Book {
  // Kept together because the package's Spine and NonLinear are indexes into this archive's
  // Entries().
  zip::Archive Zip;
  epub::Package Package;
};

// The spine's documents the book lacks: the first few named, the rest
// counted.
void TellMissing(const ConvertOptions& Options, const epub::Package& P) {
  // A leading '#' marks a spine item without a manifest entry and is cut off before the name is
  // shown.
  for (const std::string& Name : P.Missing)
    TellProblem(Options, Name[0] == '#' ? "the spine's item " + Shown(Name.substr(1)) + " is not in the manifest"
                                 : Shown(Name) + " is missing from the book");
  // MissingCount is the full number: with 12 missing and 5 named, this tells of 7 more. The test
  // also keeps the unsigned subtraction from wrapping.
  if (P.MissingCount > P.Missing.size())
    TellProblem(Options, "and " + std::to_string(P.MissingCount - P.Missing.size()) + " more of the spine's documents are missing");
}

// Writes no text; Done means that WriteBook has at least one chapter to try. Running out of memory
// is the one failure returned without a message.
ConvertStatus ReadBook(Book& B, const RandomAccess& Source, const ConvertOptions& Options) {
  if (zip::Fault F = B.Zip.Open(Source); F != zip::Fault::None) {
    if (F == zip::Fault::OutOfMemory) return ConvertStatus::OutOfMemory;
    TellProblem(Options, zip::Describe(F));
    return F == zip::Fault::ReadFailed ? ConvertStatus::SourceReadFailed : ConvertStatus::BookUnreadable;
  }
  // Set ahead of ReadPackage, which is the first here to read entries, and kept for the chapters
  // after it.
  B.Zip.LimitInflated(InflateLimit(Options));
  epub::PackageProblem Problem = epub::ReadPackage(B.Zip, B.Package);
  if (!Problem.Message.empty()) {
    TellProblem(Options, Problem.Message);
    return Problem.Protected ? ConvertStatus::BookProtected : ConvertStatus::BookUnreadable;
  }
  if (!B.Package.Spine.empty()) return ConvertStatus::Done;
  // WriteBook would tell of these, but it is not reached with an empty spine.
  TellMissing(Options, B.Package);
  TellProblem(Options, "it names no chapter that can be read");
  return ConvertStatus::NothingToRead;
}

// A field without a value gets no line, and with none at all even "Content:" is left out.
// Otherwise a blank line parts the fields from "Content:".
void WriteFrame(Output& Out, const epub::Package& P, std::string_view Eol) {
  auto Joined = [](const std::vector<std::string>& Parts) {
    std::string Line;
    // The comma depends on what is in Line so far, so empty parts at the front leave no stray
    // separator.
    for (const std::string& Part : Parts) Line += (Line.empty() ? "" : ", ") + Part;
    return Line;
  };
  const std::pair<std::string_view, std::string> Lines[] = {
      {"Title: ", P.Title}, {"Author: ", Joined(P.Authors)}, {"Description: ", P.Description},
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

// One for the whole book: the cap counts across chapters, and each chapter is handed the same
// Space.
struct BookOutput {
  BookOutput(TextWriter Writer, const ConvertOptions& Options) : Text(Writer, Options) {}
  CappedOutput Text;
  epub::ChapterSpace Space;
};

// What reading one document of the book did.
enum class Read : uint8_t { Done, Failed, Stop };

ConvertStatus WriteBook(Book& B, TextWriter Writer, const ConvertOptions& Options) {
  const std::string_view Eol = Options.LfLineEnds ? "\n" : "\r\n";
  auto Run = std::make_unique<BookOutput>(Writer, Options);
  Output& Out = Run->Text.Out;
  WriteFrame(Out, B.Package, Eol);
  layout::Writer Text(Out, layout::WriterOptionsOf(Options));
  Text.EndFrame();  // the book's, above
  TellMissing(Options, B.Package);
  bool Incomplete = B.Package.MissingCount > 0;
  std::size_t ChaptersRead = 0;
  ConvertStatus Stopped = ConvertStatus::Done;
  // Failed costs one document and the book goes on; Stop ends it, with the status to return left
  // in Stopped.
  const auto ReadDocument = [&](uint32_t Document, const epub::ChapterPlace& Place) {
    const zip::Entry* E = &B.Zip.Entries()[Document];
    zip::EntryReader Reader(B.Zip, *E);
    const uint64_t Before = Run->Text.Written();
    const ConvertStatus S = epub::ConvertChapter(PageReader{&Reader, ReadEntry}, Text, Out, Options, Run->Space, Place);
    // Tested before S, so passing the limit is reported as such whatever status the chapter came
    // back with.
    if (B.Zip.PastInflateLimit()) {
      // Stop returns from WriteBook past the Finish and Flush at its end, so what Out holds has to
      // go out here.
      Flush(Out);
      TellProblem(Options, InflatedMessage(Options.MaxInflated));
      Stopped = ConvertStatus::TextTooLong;
      return Read::Stop;
    }
    if (S == ConvertStatus::SourceReadFailed) {
      const std::string Fault(zip::Describe(Reader.Problem()));
      TellProblem(Options, Shown(Place.Path) + ": " + Fault);
      // What the chapter gave before its fault stays, marked as cut short.
      if (Run->Text.Written() != Before) {
        Put(Out, "[the rest of this chapter could not be read: " + Fault + "]");
        Put(Out, Eol);
      }
      Incomplete = true;
      return Read::Failed;
    }
    if (S != ConvertStatus::Done) {
      Flush(Out);
      Stopped = S;
      return Read::Stop;
    }
    return Read::Done;
  };
  // The documents out of the reading order, for the references into them.
  epub::NoteDocuments Notes;
  // Filled before the spine is read, since the chapters get Notes through their ChapterPlace. The
  // loop over the notes uses find without a check and relies on a key for each of these documents.
  for (const uint32_t Document : B.Package.NonLinear)
    Notes.Documents.try_emplace(std::string(B.Zip.NameOf(B.Zip.Entries()[Document])));
  for (const uint32_t Document : B.Package.Spine) {
    // A failed output is no return: the code after the loops finds out whether the cap or the
    // writer was the cause.
    if (Out.Failed) break;
    const epub::ChapterPlace Place{.Path = B.Zip.NameOf(B.Zip.Entries()[Document]), .Notes = &Notes};
    const Read R = ReadDocument(Document, Place);
    if (R == Read::Stop) return Stopped;
    if (R == Read::Done) ++ChaptersRead;
  }
  // Then the notes the book points at in them, in spine order.
  for (const uint32_t Document : B.Package.NonLinear) {
    if (Out.Failed) break;
    const std::string_view Path = B.Zip.NameOf(B.Zip.Entries()[Document]);
    const epub::NoteDocuments::Ids& Ids = Notes.Documents.find(std::string(Path))->second;
    // No chapter pointed into this document, so it is left out of the text.
    if (Ids.empty()) continue;
    // A note document that fails makes the book incomplete, but one that is read does not count as
    // a chapter.
    if (ReadDocument(Document, epub::ChapterPlace{.Path = Path, .NotesOnly = &Ids}) == Read::Stop) return Stopped;
  }
  Text.Finish();
  Flush(Out);
  // The order ranks the outcomes: a book that reached the cap and also lacks a chapter returns
  // TextTooLong, not BookIncomplete.
  if (Run->Text.Reached(Options)) return ConvertStatus::TextTooLong;
  if (Run->Text.Status != ConvertStatus::Done) return Run->Text.Status;
  if (ChaptersRead == 0) {
    TellProblem(Options, "none of its chapters could be read");
    return ConvertStatus::NothingToRead;
  }
  return Incomplete ? ConvertStatus::BookIncomplete : ConvertStatus::Done;
}

}  // namespace

bool LooksLikeBook(std::string_view FirstBytes, std::string_view Name) {
  constexpr std::string_view Tail = ".epub";
  // The size is compared first, as the iterator arithmetic needs a name at least as long as Tail.
  // Only the name's letters are folded, so "A.EPUB" matches and Tail must stay lower case.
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
