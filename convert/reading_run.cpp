// The reading text's run: the page's chunks -> their encoding's decoder
// (UTF-8 out) -> the HTML tokenizer -> the text builder -> the writer.
#include <memory>
#include <optional>
#include <string>

#include "convert/encoding.h"
#include "convert/html_tokenizer.h"
#include "convert/reading_text.h"
#include "convert/run_io.h"

namespace htm2txt {

namespace {

// The tokenizer's switches, as the builder asks for them.
class Switches final : public reading::TokenizerSwitches {
 public:
  html::Tokenizer* Tokenizer = nullptr;
  void SwitchTo(html::State S) override { Tokenizer->SwitchTo(S); }
  void SetCdataAllowed(bool Allowed) override { Tokenizer->SetCdataAllowed(Allowed); }
};

struct ReadingRun {
  ReadingRun(const ConvertOptions& Options, std::optional<encoding::Encoding> UserChoice)
      : Options(Options), Decoder(UserChoice), Builder(Out, Switch, Options), Tokenizer(Builder) {
    Out.Status = &Status;
    Switch.Tokenizer = &Tokenizer;
  }

  const ConvertOptions& Options;
  ConvertStatus Status = ConvertStatus::Done;
  ByteSource Source;
  Output Out;
  encoding::PageDecoder Decoder;
  Switches Switch;
  reading::TextBuilder Builder;
  html::Tokenizer Tokenizer;
  std::string Text;   // one chunk's UTF-8
  bool Told = false;  // EncodingChosen has been called
};

// Tells the caller once which encoding the page is read in, as soon as the
// decoder knows.
void TellEncoding(ReadingRun& Run) {
  if (Run.Told || !Run.Decoder.Decided()) return;
  Run.Told = true;
  if (Run.Options.EncodingChosen == nullptr) return;
  try {
    Run.Options.EncodingChosen(Run.Options.EncodingContext, encoding::NameOf(Run.Decoder.Chosen()),
                               encoding::NameOf(Run.Decoder.ChosenBecause()));
  } catch (...) {
    // a hook that throws changes nothing in the text
  }
}

void Convert(ReadingRun& Run) {
  Refill(Run.Source, Run.Status);
  while (!Exhausted(Run.Source)) {
    // After a failed write the rest of the page is still read, for nothing.
    if (!Run.Out.Failed) {
      Run.Text.clear();
      Run.Decoder.Decode(Run.Source.Buffer.data(), static_cast<std::size_t>(Run.Source.Count), Run.Text);
      TellEncoding(Run);
      Run.Tokenizer.Feed(Run.Text.data(), Run.Text.size());
      if (Run.Builder.Stopped()) return Note(Run.Status, ConvertStatus::TempFileFailed);
    }
    Refill(Run.Source, Run.Status);
  }
  Run.Text.clear();
  Run.Decoder.Finish(Run.Text);
  TellEncoding(Run);
  Run.Tokenizer.Feed(Run.Text.data(), Run.Text.size());
  Run.Tokenizer.Finish();
  if (Run.Builder.Stopped()) Note(Run.Status, ConvertStatus::TempFileFailed);
}

}  // namespace

ConvertStatus ConvertReading(int64_t Size, PageReader Reader, TextWriter Writer,
                             const ConvertOptions& Options) noexcept {
  std::optional<encoding::Encoding> UserChoice;
  if (!Options.Charset.empty()) {
    UserChoice = encoding::FromLabel(Options.Charset);
    if (!UserChoice) return ConvertStatus::UnknownCharset;
  }
  ReportingReader Reporting{Reader, Options};
  if (Options.Progress != nullptr) Reader = PageReader{&Reporting, ReadAndReport};
  std::unique_ptr<ReadingRun> Run;
  try {
    Run = std::make_unique<ReadingRun>(Options, UserChoice);
    Run->Source.Reader = Reader;
    Run->Source.Size = Size;
    Run->Out.Writer = Writer;
    Convert(*Run);
    Flush(Run->Out);
    return Run->Status;
  } catch (...) {
    // Only allocation throws in the run (the callbacks are caught where they
    // are called). What was written until then is written out.
    if (!Run) return ConvertStatus::OutOfMemory;
    Note(Run->Status, ConvertStatus::OutOfMemory);
    Flush(Run->Out);
    return Run->Status;
  }
}

}  // namespace htm2txt
