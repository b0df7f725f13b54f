// XML by the HTML tokenizer: the entry's bytes -> the page decoder (which
// honours a byte order mark and the XML declaration) -> the tokenizer with
// CDATA sections allowed throughout -> elements and text for the handler.
#include "convert/xml/reader.h"

#include <memory>
#include <string>

#include "convert/html/token_pipeline.h"
#include "convert/html/tokenizer.h"

namespace htm2txt::xml {

namespace {

// Cuts after the last colon, so "dc:title" gives "title", and a name without a colon comes back
// whole. The result is a view into Name and lives no longer than it does.
std::string_view LocalName(std::string_view Name) {
  const std::size_t Colon = Name.rfind(':');
  return Colon == std::string_view::npos ? Name : Name.substr(Colon + 1);
}

// Gathers one tag at a time: BeginTag clears what the last one left, Piece appends to the name or
// to the newest attribute, and the handler hears of the element only at EndTag, when all of it is
// in.
class XmlSink final : public QuietSink {
 public:
  explicit XmlSink(XmlHandler& Handler) : Handler(Handler) {}

  bool Stopped() const { return !Handler.Exceeded.empty(); }

  void Characters(std::string_view Text) override {
    if (!Stopped()) Handler.Text(Text);
  }
  void BeginTag(html::TagKind K) override {
    Kind = K;
    Name.clear();
    Attributes.clear();
    TagBytes = 0;
  }
  void BeginAttribute() override {
    if (Stopped()) return;
    // Checked before adding: the 256th attribute is still taken, the 257th passes the bound.
    if (Attributes.size() == XmlAttributeLimit)
      return Handler.Exceed("an element of more than " + std::to_string(XmlAttributeLimit) + " attributes");
    Attributes.emplace_back();
  }
  void Piece(html::Part Which, std::string_view Text) override {
    if (Stopped()) return;
    std::string* To = Which == html::Part::TagName ? &Name
                      : Attributes.empty()          ? nullptr
                      : Which == html::Part::AttributeName  ? &Attributes.back().Name
                      : Which == html::Part::AttributeValue ? &Attributes.back().Value
                                                            : nullptr;
    if (To == nullptr) return;
    // Only bytes kept are counted. A value already at XmlValueLimit grows no further and adds
    // nothing, so one endless value cannot pass the tag's bound, while 16 full values of 64 KiB
    // reach it exactly and one more byte passes it.
    const std::size_t Before = To->size();
    AppendBounded(*To, Text, XmlValueLimit);
    TagBytes += To->size() - Before;
    if (TagBytes > XmlTagBytesLimit)
      Handler.Exceed("an element whose attributes hold more than " + std::to_string(XmlTagBytesLimit >> 20) +
                     " MiB");
  }
  void EndTag(bool SelfClosing) override {
    if (Stopped()) return;
    const std::string_view Local = LocalName(Name);
    // Whatever attributes an end tag carried are dropped here.
    if (Kind == html::TagKind::End) return Handler.End(Local);
    Handler.Start(Local, Attributes);
    if (SelfClosing) Handler.End(Local);
  }
 private:
  XmlHandler& Handler;
  html::TagKind Kind = html::TagKind::Start;
  std::string Name;
  std::vector<XmlAttribute> Attributes;
  std::size_t TagBytes = 0;
};

}  // namespace

// Members are built in the order declared, and each of Sink, Tokenizer and Pipeline is constructed
// from the one before it, so that order must stay.
struct XmlRun {
  explicit XmlRun(XmlHandler& Handler, std::optional<encoding::Encoding> Known = std::nullopt)
      : Handler(Handler), Sink(Handler), Tokenizer(Sink), Pipeline(Tokenizer, Known) {
    Tokenizer.SetCdataAllowed(true);
  }
  XmlHandler& Handler;
  XmlSink Sink;
  html::Tokenizer Tokenizer;
  html::TokenPipeline Pipeline;
  uint64_t Read = 0;
  uint64_t DocumentLimit = UINT64_MAX;
};

namespace {

bool Take(void* Context, const char* Bytes, std::size_t Count) {
  XmlRun& Run = *static_cast<XmlRun*>(Context);
  if (Run.Sink.Stopped()) return false;
  // Counted before feeding, so the piece that crosses the limit never reaches the pipeline; a
  // document of exactly DocumentLimit bytes passes.
  Run.Read += Count;
  if (Run.Read > Run.DocumentLimit) {
    Run.Handler.Exceed("more than " + std::to_string(Run.DocumentLimit >> 20) + " MiB of XML");
    return false;
  }
  Run.Pipeline.Feed(Bytes, Count);
  return !Run.Handler.Enough();
}

}  // namespace

// The first match wins when two prefixes share a local name. Local is compared as given, so it
// must be lower-case and without a prefix.
const std::string* AttributeOf(const std::vector<XmlAttribute>& Attributes, std::string_view Local) {
  for (const XmlAttribute& A : Attributes)
    if (LocalName(A.Name) == Local) return &A.Value;
  return nullptr;
}

XmlFeed::XmlFeed(XmlHandler& Handler, std::optional<encoding::Encoding> Known)
    : Run(std::make_unique<XmlRun>(Handler, Known)) {}
XmlFeed::~XmlFeed() = default;

bool XmlFeed::Feed(const char* Bytes, std::size_t Count) { return Take(Run.get(), Bytes, Count); }

void XmlFeed::Finish() {
  if (Run->Handler.Exceeded.empty()) Run->Pipeline.Finish();
}

bool ReadXml(const RandomAccess& Source, XmlHandler& Handler) {
  auto Run = std::make_unique<XmlRun>(Handler);
  auto Piece = std::make_unique<char[]>(zip::PieceSize);
  // Advances by what was really read, so short reads are fine.
  for (int64_t At = 0; At < Source.Size && !Handler.Enough() && Handler.Exceeded.empty();) {
    const int32_t Got = Source.ReadAt(Source.Context, At, Piece.get(), static_cast<int32_t>(zip::PieceSize));
    // Zero bytes before Source.Size counts as a failed read; otherwise the loop would never
    // advance.
    if (Got <= 0) return false;
    Run->Pipeline.Feed(Piece.get(), static_cast<std::size_t>(Got));
    At += Got;
  }
  if (Handler.Exceeded.empty()) Run->Pipeline.Finish();
  return true;
}

zip::Fault ReadXml(zip::Archive& Zip, const zip::Entry& E, XmlHandler& Handler, uint64_t DocumentLimit) {
  auto Run = std::make_unique<XmlRun>(Handler);
  Run->DocumentLimit = DocumentLimit;
  const zip::Fault F = Zip.Read(E, zip::EntrySink{Run.get(), Take});
  // A passed bound outranks whatever fault the zip reported.
  if (!Handler.Exceeded.empty()) return zip::Fault::Stopped;
  // Runs after a fault too, so the handler may have had a partial document when F is not None.
  Run->Pipeline.Finish();
  return F;
}

}  // namespace htm2txt::xml
