// The article's run: the page read twice through the reading text's decoder
// and tokenizer, first into the scoring sink, then through a filter that
// hands the reading text's builder only the blocks the first pass kept.
#include <array>
#include <iterator>
#include <utility>
#include <memory>
#include <optional>
#include <string>

#include "convert/article/article.h"
#include "convert/article/scan.h"
#include "convert/encoding/encoding.h"
#include "convert/html/token_pipeline.h"
#include "convert/html/tokenizer.h"
#include "convert/layout/writer.h"
#include "convert/reading/text_builder.h"
#include "convert/source/run_io.h"

namespace htm2txt {

namespace {

using namespace article;

class Switches final : public reading::TokenizerSwitches {
 public:
  html::Tokenizer* Tokenizer = nullptr;
  void SwitchTo(html::State S) override { Tokenizer->SwitchTo(S); }
  void SetCdataAllowed(bool Allowed) override { Tokenizer->SetCdataAllowed(Allowed); }
};

bool Discard(void*, const char*, std::size_t) { return true; }

// The first pass's sink: the scorer, and a builder that sees every tag's name
// (and writes nowhere) so that the tokenizer is switched exactly as in the
// second pass, where the builder sees them all too.
class ScanSink final : public html::TokenSink {
 public:
  ScanSink(const ConvertOptions& Options, Switches& Switch) : Layout(Nowhere, {}), Builder(Layout, Switch, Options) {
    Nowhere.Writer = TextWriter{nullptr, Discard};
    Nowhere.Status = &Ignored;
  }
  void Characters(std::string_view Text) override { Score.Characters(Text); }
  void BeginTag(html::TagKind Kind) override { Score.BeginTag(Kind), Builder.BeginTag(Kind); }
  // The builder switches the tokenizer by tag names alone: it is not given
  // the attributes.
  void BeginAttribute() override { Score.BeginAttribute(); }
  void Piece(html::Part Which, std::string_view Text) override {
    Score.Piece(Which, Text);
    if (Which == html::Part::TagName) Builder.Piece(Which, Text);
  }
  void EndTag(bool SelfClosing) override { Score.EndTag(SelfClosing), Builder.EndTag(SelfClosing); }
  void BeginComment() override {}
  void EndComment() override {}
  void BeginDoctype() override { Builder.BeginDoctype(); }
  void EndDoctype(bool Quirks) override { Builder.EndDoctype(Quirks); }
  void EndOfFile() override { Score.EndOfFile(); }
  bool Stopped() const { return Builder.Stopped(); }

  Scorer Score;
  ConvertStatus Ignored = ConvertStatus::Done;
  Output Nowhere;
  layout::Writer Layout;
  reading::TextBuilder Builder;
};

// The second pass's filter: every token goes on to the builder but the text
// of blocks that are not kept, and the alt of their images.
class Filter final : public html::TokenSink {
 public:
  Filter(const Decision& D, html::TokenSink& Next) : D(D), Next(Next) {}

  void Characters(std::string_view Text) override {
    Resolve();
    Cut.Text(Text);
    if (Kept(D, Cut.Ordinal)) Next.Characters(Text);
  }
  void BeginTag(html::TagKind K) override {
    Resolve();
    Kind = K;
    NameLength = 0;
    Pending = true;
  }
  void Piece(html::Part Which, std::string_view Text) override {
    if (Dropping) return;
    if (Which == html::Part::TagName && Pending) {
      for (char c : Text) {
        if (NameLength < Name.size()) Name[NameLength] = c;
        ++NameLength;
      }
      if (NameLength > NameLimit) Resolve();
      return;
    }
    if (AttrPending) {
      if (Which == html::Part::AttributeName) {
        AttrLength += Text.size();
        AltSoFar = AltSoFar && AttrLength <= 3 && std::string_view("alt").substr(AttrLength - Text.size(), Text.size()) == Text;
        if (AltSoFar) return;
        // Another attribute: handed on as it came.
        AttrPending = false;
        Next.BeginAttribute();
        std::size_t Before = AttrLength - Text.size();
        if (Before > 0) Next.Piece(html::Part::AttributeName, std::string_view("alt", Before));
        Next.Piece(html::Part::AttributeName, Text);
        return;
      }
      AttrPending = false;
      // An image's alt: left out in a block that is not kept, or when it is
      // an address.
      Swallow = AltSoFar && AttrLength == 3 && (DropAlt || AddressLike(Text));
      if (!Swallow) {
        Next.BeginAttribute();
        if (AttrLength > 0) Next.Piece(html::Part::AttributeName, std::string_view("alt", AttrLength));
      }
    }
    if (Swallow) return;
    Next.Piece(Which, Text);
  }
  void BeginAttribute() override {
    Resolve();
    if (Dropping) return;
    FinishAttribute();
    Swallow = false;
    if (InImage) {
      AttrPending = true;
      AttrLength = 0;
      AltSoFar = true;
      return;
    }
    Next.BeginAttribute();
  }
  void EndTag(bool SelfClosing) override {
    Resolve();
    if (Dropping) {
      Dropping = false;
      return;
    }
    FinishAttribute();
    Swallow = DropAlt = InImage = false;
    Next.EndTag(SelfClosing);
  }
  void BeginComment() override { Resolve(), Next.BeginComment(); }
  void EndComment() override { Next.EndComment(); }
  void BeginDoctype() override { Resolve(), Next.BeginDoctype(); }
  void EndDoctype(bool Quirks) override { Next.EndDoctype(Quirks); }
  void EndOfFile() override {
    Resolve();
    Dropping = false;
    FinishAttribute();
    Next.EndOfFile();
  }

 private:
  // The tag's name is whole (or too long for any known one): the block
  // boundary it makes, and whether its alt is dropped, are known.
  void Resolve() {
    if (!Pending) return;
    Pending = false;
    uint8_t Tag = NameLength <= NameLimit ? TagOf(std::string_view(Name.data(), NameLength)) : 0;
    if (IsBoundary(Tag)) Cut.Boundary();
    if (Kind == html::TagKind::Start && IsImage(Tag)) {
      Cut.Touched = true;
      InImage = true;
      DropAlt = D.WithoutAlt || !Kept(D, Cut.Ordinal);
    }
    // A mark whose words are left out would wait for the next kept word (a
    // bullet before a heading): such an element is not opened at all, and
    // the builder ignores the end tag of an element it does not have open.
    if ((Marks(Tag) && !Kept(D, Cut.Ordinal) && (Kind == html::TagKind::Start || !IsBoundary(Tag))) ||
        (D.Found && IsInput(Tag))) {
      Dropping = true;
      return;
    }
    Next.BeginTag(Kind);
    Next.Piece(html::Part::TagName, std::string_view(Name.data(), std::min(NameLength, NameLimit)));
  }
  // An attribute whose name was held and that had no value.
  void FinishAttribute() {
    if (!AttrPending) return;
    AttrPending = false;
    if (AltSoFar && AttrLength == 3 && DropAlt) return;
    Next.BeginAttribute();
    if (AttrLength > 0) Next.Piece(html::Part::AttributeName, std::string_view("alt", AttrLength));
  }

  const Decision& D;
  html::TokenSink& Next;
  Blocks Cut;
  html::TagKind Kind = html::TagKind::Start;
  bool Pending = false;
  std::array<char, NameLimit + 1> Name{};
  std::size_t NameLength = 0;
  bool DropAlt = false, AttrPending = false, AltSoFar = false, Swallow = false;
  bool Dropping = false;  // the tag is not handed on
  bool InImage = false;   // its alt is looked at first
  std::size_t AttrLength = 0;
};

// Reads the page from its start in whole chunks (the decoder must see the
// same pieces whatever sizes the reads come in), decoded and tokenized.
struct Pass {
  const RandomAccess& Source;
  const ConvertOptions& Options;
  int64_t Size = 0;
  uint64_t Digest = 0xcbf29ce484222325ull;
  std::array<char, ChunkSize> Chunk;
};

bool NextChunk(Pass& P, ConvertStatus& Status, std::size_t& Used) {
  Used = 0;
  while (Used < ChunkSize) {
    int32_t Got = -1;
    try {
      Got = P.Source.ReadAt(P.Source.Context, P.Size, P.Chunk.data() + Used, static_cast<int32_t>(ChunkSize - Used));
    } catch (...) {
      Got = -1;
    }
    if (Got < 0) {
      Note(Status, ConvertStatus::SourceReadFailed);
      return false;
    }
    if (Got == 0) break;
    Used += static_cast<std::size_t>(Got);
    P.Size += Got;
  }
  P.Digest = Mix(P.Digest, P.Chunk.data(), Used);
  return Used > 0;
}

template <class Sink>
void Read(Pass& P, html::TokenPipeline& Pipe, Sink& S, ConvertStatus& Status, bool* Told) {
  std::size_t Used = 0;
  auto Tell = [&] {
    const encoding::PageDecoder& Decoder = Pipe.Decoding();
    if (Told == nullptr || *Told || !Decoder.Decided()) return;
    *Told = true;
    if (P.Options.EncodingChosen == nullptr) return;
    try {
      P.Options.EncodingChosen(P.Options.EncodingContext, encoding::NameOf(Decoder.Chosen()),
                               encoding::NameOf(Decoder.ChosenBecause()));
    } catch (...) {
    }
  };
  while (NextChunk(P, Status, Used)) {
    Pipe.Feed(P.Chunk.data(), Used);
    Tell();
    if (S.Stopped()) return Note(Status, ConvertStatus::TempFileFailed);
  }
  Pipe.Finish();
  Tell();
  if (S.Stopped()) Note(Status, ConvertStatus::TempFileFailed);
}

struct FirstPass {
  FirstPass(const ConvertOptions& Options, std::optional<encoding::Encoding> Choice)
      : Sink(Options, Switch), Tokenizer(Sink), Pipe(Tokenizer, Choice) {
    Switch.Tokenizer = &Tokenizer;
  }
  Switches Switch;
  ScanSink Sink;
  html::Tokenizer Tokenizer;
  html::TokenPipeline Pipe;
};

struct BuilderStop {
  const reading::TextBuilder& B;
  bool Stopped() const { return B.Stopped(); }
};

struct SecondPass {
  SecondPass(const ConvertOptions& Options, std::optional<encoding::Encoding> Choice, const Decision& D)
      : Layout(Out, layout::WriterOptionsOf(Options)),
        Builder(Layout, Switch, Options),
        Sieve(D, Builder),
        Tokenizer(Sieve),
        Pipe(Tokenizer, Choice) {
    Switch.Tokenizer = &Tokenizer;
  }
  Switches Switch;
  Output Out;
  layout::Writer Layout;
  reading::TextBuilder Builder;
  Filter Sieve;
  html::Tokenizer Tokenizer;
  html::TokenPipeline Pipe;
};

// The article's frame, from what the first pass found, instead of the
// page's own: the lines that exist, none repeating one before it.
void WriteFrame(layout::Writer& Frame, const Facts& F) {
  const std::pair<layout::Field, const std::string*> Lines[] = {{layout::Field::Title, &F.Title},
                                                                {layout::Field::Author, &F.Author},
                                                                {layout::Field::Date, &F.Date},
                                                                {layout::Field::Description, &F.Description}};
  for (std::size_t i = 0; i < std::size(Lines); ++i) {
    bool Repeats = false;
    for (std::size_t j = 0; j < i; ++j) Repeats = Repeats || *Lines[j].second == *Lines[i].second;
    if (!Repeats) Frame.FieldText(Lines[i].first, *Lines[i].second);
  }
  Frame.EndFrame();
}

ConvertStatus Run(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options,
                  std::optional<encoding::Encoding> Choice) {
  ConvertStatus Status = ConvertStatus::Done;
  ConvertOptions Quiet = Options;
  Quiet.Links = false;
  auto D = std::make_unique<Decision>();
  {
    auto First = std::make_unique<FirstPass>(Quiet, Choice);
    auto P = std::make_unique<Pass>(Pass{Source, Options, 0, 0xcbf29ce484222325ull, {}});
    bool Told = false;
    Read(*P, First->Pipe, First->Sink, Status, &Told);
    if (Status != ConvertStatus::Done) return Status;
    First->Sink.Score.Decide(*D);
    D->Size = P->Size;
    D->Digest = P->Digest;
  }
  if (Options.ArticleFound != nullptr) {
    try {
      Options.ArticleFound(Options.ArticleContext, D->Found, D->ArticleWords, D->PageWords);
    } catch (...) {
    }
  }
  auto Second = std::make_unique<SecondPass>(Options, Choice, *D);
  Second->Out.Writer = Writer;
  Second->Out.Status = &Status;
  if (D->Found) {
    WriteFrame(Second->Layout, D->Frame);
  }
  if (D->FromBody && !WriteBody(Second->Layout, D->Body)) return ConvertStatus::TempFileFailed;
  auto P = std::make_unique<Pass>(Pass{Source, Options, 0, 0xcbf29ce484222325ull, {}});
  BuilderStop Stop{Second->Builder};
  Read(*P, Second->Pipe, Stop, Status, nullptr);
  if (Status == ConvertStatus::Done && (P->Size != D->Size || P->Digest != D->Digest)) return ConvertStatus::SourceChanged;
  if (Status == ConvertStatus::SourceReadFailed) return Status;
  Flush(Second->Out);
  return Status;
}

}  // namespace

ConvertStatus ConvertArticle(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) noexcept {
  std::optional<encoding::Encoding> Choice;
  if (!Options.Charset.empty()) {
    Choice = encoding::FromLabel(Options.Charset);
    if (!Choice) return ConvertStatus::UnknownCharset;
  }
  try {
    return Run(Source, Writer, Options, Choice);
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
