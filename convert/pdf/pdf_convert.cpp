// A PDF's run: the document opened (a PDF that cannot be read, or needs a
// password, stops before any text), the pages read twice: first to learn
// the body's size, the words the document uses and the lines repeated at
// the pages' edges, then to reflow them into the layout writer. A page
// that cannot be read is named and left out; the rest is written.
#include <algorithm>
#include <cmath>
#include <new>

#include "convert/layout/writer.h"
#include "convert/pdf/page_content.h"
#include "convert/pdf/reflow.h"
#include "convert/source/capped_writer.h"
#include "convert/source/run_io.h"

namespace htm2txt::pdf {

namespace {



class WriterSink final : public BlockSink {
 public:
  explicit WriterSink(layout::Writer& W) : W(W) {}
  void Begin(layout::BlockKind Kind, const layout::BlockParams& Params) override { W.Begin(Kind, Params); }
  void End(layout::BlockKind Kind) override { W.End(Kind); }
  void Text(std::string_view Utf8) override { W.Text(Utf8); }
  void LinkedText(std::string_view Uri, std::string_view Utf8) override {
    W.BeginLink();
    W.LinkTarget(Uri);
    W.Text(Utf8);
    W.EndLink();
  }

 private:
  layout::Writer& W;
};

// Everything a run holds, on the heap: the word set alone is 4 MiB.
struct Run {
  explicit Run(layout::Writer& W) : Sink(W), Flow(Sink) {}
  Document Doc;
  WordCollector Collector;
  WriterSink Sink;
  Reflow Flow;
};

ConvertStatus OpenFault(Fault F, const Document& D, const ConvertOptions& Options) {
  switch (F) {
    case Fault::None: return ConvertStatus::Done;
    case Fault::Protected:
      TellProblem(Options, "is protected by a password and cannot be read");
      return ConvertStatus::BookProtected;
    case Fault::ReadFailed: return ConvertStatus::SourceReadFailed;
    case Fault::OutOfMemory: return ConvertStatus::OutOfMemory;
    case Fault::NotPdf: TellProblem(Options, "it is not a PDF file"); return ConvertStatus::BookUnreadable;
    case Fault::Damaged:
    case Fault::TooLarge:
    case Fault::PageDamaged:
      break;
  }
  TellProblem(Options, D.Problem().empty() ? std::string_view("the PDF is damaged") : D.Problem());
  return ConvertStatus::BookUnreadable;
}

ConvertStatus Convert(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) {
  // The text's output, made before the run so that the writer can be;
  // nothing reaches it before the first pass is done.
  auto T = std::make_unique<CappedOutput>(Writer, Options);
  layout::Writer Written(T->Out, layout::WriterOptionsOf(Options));
  auto R = std::make_unique<Run>(Written);
  if (const ConvertStatus S = OpenFault(R->Doc.Open(Source), R->Doc, Options); S != ConvertStatus::Done) return S;
  R->Collector.WantLinks = Options.Links;
  const int Pages = R->Doc.PageCount();
  bool Incomplete = false;
  std::vector<bool> Damaged(static_cast<std::size_t>(std::max(Pages, 0)));
  // Reads page i into the collector: false when the run must stop there.
  ConvertStatus Stop = ConvertStatus::Done;
  auto ReadPage = [&](int i) {
    const Fault F = R->Doc.ReadPage(i, R->Collector);
    if (F == Fault::ReadFailed) Stop = ConvertStatus::SourceReadFailed;
    if (F == Fault::OutOfMemory) Stop = ConvertStatus::OutOfMemory;
    if (Stop != ConvertStatus::Done) return false;
    if (F != Fault::None && !Damaged[static_cast<std::size_t>(i)]) {
      // The file layer's problem names the page ("page 7 is damaged").
      const std::string_view Why = R->Doc.Problem();
      TellProblem(Options, Why.empty() ? "page " + std::to_string(i + 1) + " cannot be read" : std::string(Why));
      Damaged[static_cast<std::size_t>(i)] = true;
      Incomplete = true;
    }
    if (R->Collector.Dropped && !Damaged[static_cast<std::size_t>(i)]) {
      TellProblem(Options, "page " + std::to_string(i + 1) + " shows more text than can be held (over " +
                               std::to_string(WordCollector::MaxRunsPerPage) + " runs); the rest of it is left out");
      Damaged[static_cast<std::size_t>(i)] = true;
      Incomplete = true;
    }
    return true;
  };

  for (int i = 0; i < Pages; ++i) {
    if (!ReadPage(i)) return Stop;
    R->Flow.Survey(R->Collector.Page);
  }
  if (!R->Flow.EndSurvey(Pages)) {
    TellProblem(Options, "has no text (its pages are images)");
    return ConvertStatus::NothingToRead;
  }

  const Info& I = R->Doc.Information();
  const std::pair<layout::Field, const std::string*> Fields[] = {{layout::Field::Title, &I.Title},
                                                                  {layout::Field::Author, &I.Author},
                                                                  {layout::Field::Description, &I.Subject},
                                                                  {layout::Field::Keywords, &I.Keywords}};
  for (const auto& [F, Value] : Fields)
    if (!Value->empty()) Written.FieldText(F, *Value);
  Written.EndFrame();
  for (int i = 0; i < Pages && !T->Out.Failed && !Written.Stopped(); ++i) {
    if (!ReadPage(i)) return Stop;
    R->Flow.Read(R->Collector.Page);
  }
  R->Flow.Finish();
  Written.Finish();
  Flush(T->Out);
  if (T->Reached(Options)) return ConvertStatus::TextTooLong;
  if (Written.Stopped()) return ConvertStatus::TempFileFailed;
  if (T->Status != ConvertStatus::Done) return T->Status;
  return Incomplete ? ConvertStatus::BookIncomplete : ConvertStatus::Done;
}

}  // namespace

ConvertStatus ConvertPdf(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) noexcept {
  try {
    return Convert(Source, Writer, Options);
  } catch (const std::bad_alloc&) {
    return ConvertStatus::OutOfMemory;
  } catch (...) {
    return ConvertStatus::InternalError;
  }
}

bool LooksLikePdfDocument(std::string_view FirstBytes, std::string_view Name) {
  constexpr std::string_view Tail = ".pdf";
  const bool Named = Name.size() >= Tail.size() &&
                     std::equal(Tail.begin(), Tail.end(), Name.end() - static_cast<std::ptrdiff_t>(Tail.size()),
                                [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
  return Named || LooksLikePdf(FirstBytes);
}

}  // namespace htm2txt::pdf
