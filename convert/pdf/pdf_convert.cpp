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
#include "convert/source/run_io.h"

namespace htm2txt::pdf {

namespace {

void Tell(const ConvertOptions& Options, std::string_view What) {
  if (Options.BookProblem == nullptr) return;
  try {
    Options.BookProblem(Options.BookProblemContext, What);
  } catch (...) {
    // a hook that throws changes nothing in the text
  }
}

void Report(const ConvertOptions& Options, int64_t Bytes) {
  if (Options.Progress == nullptr) return;
  try {
    Options.Progress(Options.ProgressContext, Bytes);
  } catch (...) {
  }
}

// The text's writer, stopped at --max-text.
struct CappedText {
  TextWriter Inner;
  uint64_t Limit = 0, Stored = 0;
  bool Capped = false;
  static bool Write(void* Context, const char* Bytes, std::size_t Count) {
    CappedText& W = *static_cast<CappedText*>(Context);
    const std::size_t Room = static_cast<std::size_t>(W.Limit - W.Stored);
    if (Count > Room) {
      if (Room > 0) W.Inner.Write(W.Inner.Context, Bytes, Room);
      W.Stored = W.Limit;
      W.Capped = true;
      return false;
    }
    W.Stored += Count;
    return W.Inner.Write(W.Inner.Context, Bytes, Count);
  }
};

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

std::string PageName(int Index) { return "page " + std::to_string(Index + 1); }

// Everything a run holds, on the heap: the word set alone is 8 MiB.
struct Run {
  explicit Run(layout::Writer& W) : Sink(W), Flow(Sink) {}
  Document Doc;
  WordCollector Collector;
  WriterSink Sink;
  Reflow Flow;
};

// The text's output, made before the run so that the writer can be.
struct Text {
  ConvertStatus Status = ConvertStatus::Done;
  CappedText Capped;
  Output Out;
};

ConvertStatus OpenFault(Fault F, const Document& D, const ConvertOptions& Options) {
  switch (F) {
    case Fault::None: return ConvertStatus::Done;
    case Fault::Protected:
      Tell(Options, "it is protected by a password and cannot be read");
      return ConvertStatus::BookProtected;
    case Fault::ReadFailed: return ConvertStatus::SourceReadFailed;
    case Fault::OutOfMemory: return ConvertStatus::OutOfMemory;
    case Fault::NotPdf: Tell(Options, "it is not a PDF file"); return ConvertStatus::BookUnreadable;
    case Fault::Damaged:
    case Fault::TooLarge:
    case Fault::PageDamaged:
      break;
  }
  Tell(Options, D.Problem().empty() ? std::string_view("the PDF is damaged") : D.Problem());
  return ConvertStatus::BookUnreadable;
}

ConvertStatus Convert(const zip::RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) {
  auto T = std::make_unique<Text>();
  T->Capped = CappedText{Writer, static_cast<uint64_t>(std::max<int64_t>(Options.MaxText, 0))};
  T->Out.Writer = TextWriter{&T->Capped, CappedText::Write};
  T->Out.Status = &T->Status;
  layout::WriterOptions WO;
  WO.LfLineEnds = Options.LfLineEnds;
  WO.Links = Options.Links;
  // Nothing reaches the writer's output before the first pass is done.
  layout::Writer Written(T->Out, WO);
  auto R = std::make_unique<Run>(Written);
  if (const ConvertStatus S = OpenFault(R->Doc.Open(Source), R->Doc, Options); S != ConvertStatus::Done) return S;
  R->Collector.WantLinks = Options.Links;
  const int Pages = R->Doc.PageCount();
  const int64_t Steps = 2 * static_cast<int64_t>(std::max(Pages, 1));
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
      const std::string_view Why = R->Doc.Problem();
      Tell(Options, PageName(i) + (Why.empty() ? std::string(" cannot be read") : ": " + std::string(Why)));
      Damaged[static_cast<std::size_t>(i)] = true;
      Incomplete = true;
    }
    return true;
  };

  for (int i = 0; i < Pages; ++i) {
    if (!ReadPage(i)) return Stop;
    R->Flow.Survey(R->Collector.Page);
    Report(Options, Source.Size * (i + 1) / Steps);
  }
  if (!R->Flow.EndSurvey(Pages)) {
    Tell(Options, "it has no text (its pages are images)");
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
    Report(Options, Source.Size * (Pages + i + 1) / Steps);
  }
  R->Flow.Finish();
  Written.Finish();
  Flush(T->Out);
  if (T->Capped.Capped) {
    Tell(Options, "its text reached the limit of " + std::to_string(Options.MaxText) + " bytes (--max-text)");
    return ConvertStatus::TextTooLong;
  }
  if (Written.Stopped()) return ConvertStatus::TempFileFailed;
  if (T->Status != ConvertStatus::Done) return T->Status;
  return Incomplete ? ConvertStatus::BookIncomplete : ConvertStatus::Done;
}

}  // namespace

ConvertStatus ConvertPdf(const zip::RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) noexcept {
  try {
    return Convert(Source, Writer, Options);
  } catch (const std::bad_alloc&) {
    return ConvertStatus::OutOfMemory;
  } catch (...) {
    return ConvertStatus::InternalError;
  }
}

}  // namespace htm2txt::pdf
