// The reading text's run: the page's chunks -> their encoding's decoder
// (UTF-8 out) -> the HTML tokenizer -> the text builder -> the layout
// writer -> the output.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "convert/encoding/encoding.h"
#include "convert/html/token_pipeline.h"
#include "convert/html/tokenizer.h"
#include "convert/reading/reading_run.h"
#include "convert/reading/text_builder.h"
#include "convert/source/run_io.h"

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
      : Options(Options),
        Writer(Out, layout::WriterOptionsOf(Options)),
        Builder(Writer, Switch, Options),
        Tokenizer(Builder),
        Pipeline(Tokenizer, UserChoice) {
    Out.Status = &Status;
    Switch.Tokenizer = &Tokenizer;
  }

  const ConvertOptions& Options;
  ConvertStatus Status = ConvertStatus::Done;
  ByteSource Source;
  Output Out;
  Switches Switch;
  layout::Writer Writer;
  reading::TextBuilder Builder;
  html::Tokenizer Tokenizer;
  html::TokenPipeline Pipeline;
  std::array<char, ChunkSize> Chunk;  // the page's next chunk, whole, when the reads cut it
  const char* ChunkAt = nullptr;      // the chunk: Chunk, or the source's buffer
  std::size_t ChunkUsed = 0;
  bool Told = false;  // EncodingChosen has been called
};

// Fills Run.Chunk with the page's next ChunkSize bytes (fewer at its end),
// however many reads they take: the decoder decides the page's encoding
// from its first non-ASCII bytes and what follows them in the same piece,
// so the pieces it gets must not depend on the sizes the reads come in.
// False at the end of the page.
bool NextChunk(ReadingRun& Run) {
  Run.ChunkUsed = 0;
  Run.ChunkAt = Run.Chunk.data();
  if (Run.Source.Index == Run.Source.Count) Refill(Run.Source, Run.Status);
  if (Run.Source.Index == 0 && Run.Source.Count == ChunkSize) {  // read whole: no copy
    Run.ChunkAt = Run.Source.Buffer.data();
    Run.ChunkUsed = ChunkSize;
    Run.Source.Index = ChunkSize;
    return true;
  }
  while (Run.ChunkUsed < ChunkSize) {
    if (Run.Source.Index == Run.Source.Count) Refill(Run.Source, Run.Status);
    if (Exhausted(Run.Source)) break;
    std::size_t n = std::min<std::size_t>(ChunkSize - Run.ChunkUsed,
                                          static_cast<std::size_t>(Run.Source.Count - Run.Source.Index));
    std::memcpy(Run.Chunk.data() + Run.ChunkUsed, Run.Source.Buffer.data() + Run.Source.Index, n);
    Run.ChunkUsed += n;
    Run.Source.Index += static_cast<int32_t>(n);
  }
  return Run.ChunkUsed > 0;
}

// Tells the caller once which encoding the page is read in, as soon as the
// decoder knows.
void TellEncoding(ReadingRun& Run) {
  const encoding::PageDecoder& Decoder = Run.Pipeline.Decoding();
  if (Run.Told || !Decoder.Decided()) return;
  Run.Told = true;
  if (Run.Options.EncodingChosen == nullptr) return;
  try {
    Run.Options.EncodingChosen(Run.Options.EncodingContext, encoding::NameOf(Decoder.Chosen()),
                               encoding::NameOf(Decoder.ChosenBecause()));
  } catch (...) {
    // a hook that throws changes nothing in the text
  }
}

void Convert(ReadingRun& Run) {
  while (NextChunk(Run)) {
    // After a failed write the rest of the page is still read, for nothing.
    if (Run.Out.Failed) continue;
    Run.Pipeline.Feed(Run.ChunkAt, Run.ChunkUsed);
    TellEncoding(Run);
    if (Run.Builder.Stopped()) return Note(Run.Status, ConvertStatus::TempFileFailed);
  }
  Run.Pipeline.Finish();
  TellEncoding(Run);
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
    return Run ? EndThrown(Run->Out) : ThrownStatus();
  }
}

}  // namespace htm2txt
