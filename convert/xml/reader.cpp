// XML by the HTML tokenizer: the entry's bytes -> the page decoder (which
// honours a byte order mark and the XML declaration) -> the tokenizer with
// CDATA sections allowed throughout -> elements and text for the handler.
#include "convert/xml/reader.h"

#include <memory>

#include "convert/html/token_pipeline.h"
#include "convert/html/tokenizer.h"

namespace htm2txt::xml {

namespace {

std::string_view LocalName(std::string_view Name) {
  const std::size_t Colon = Name.rfind(':');
  return Colon == std::string_view::npos ? Name : Name.substr(Colon + 1);
}

class XmlSink final : public QuietSink {
 public:
  explicit XmlSink(XmlHandler& Handler) : Handler(Handler) {}

  void Characters(std::string_view Text) override { Handler.Text(Text); }
  void BeginTag(html::TagKind K) override {
    Kind = K;
    Name.clear();
    Attributes.clear();
  }
  void BeginAttribute() override { Attributes.emplace_back(); }
  void Piece(html::Part Which, std::string_view Text) override {
    switch (Which) {
      case html::Part::TagName:
        AppendBounded(Name, Text, XmlValueLimit);
        break;
      case html::Part::AttributeName:
        if (!Attributes.empty()) AppendBounded(Attributes.back().Name, Text, XmlValueLimit);
        break;
      case html::Part::AttributeValue:
        if (!Attributes.empty()) AppendBounded(Attributes.back().Value, Text, XmlValueLimit);
        break;
      default:
        break;
    }
  }
  void EndTag(bool SelfClosing) override {
    const std::string_view Local = LocalName(Name);
    if (Kind == html::TagKind::End) return Handler.End(Local);
    Handler.Start(Local, Attributes);
    if (SelfClosing) Handler.End(Local);
  }
 private:
  XmlHandler& Handler;
  html::TagKind Kind = html::TagKind::Start;
  std::string Name;
  std::vector<XmlAttribute> Attributes;
};

struct XmlRun {
  explicit XmlRun(XmlHandler& Handler)
      : Handler(Handler), Sink(Handler), Tokenizer(Sink), Pipeline(Tokenizer, std::nullopt) {
    Tokenizer.SetCdataAllowed(true);
  }
  XmlHandler& Handler;
  XmlSink Sink;
  html::Tokenizer Tokenizer;
  html::TokenPipeline Pipeline;
};

bool Take(void* Context, const char* Bytes, std::size_t Count) {
  XmlRun& Run = *static_cast<XmlRun*>(Context);
  Run.Pipeline.Feed(Bytes, Count);
  return !Run.Handler.Enough();
}

}  // namespace

const std::string* AttributeOf(const std::vector<XmlAttribute>& Attributes, std::string_view Local) {
  for (const XmlAttribute& A : Attributes)
    if (LocalName(A.Name) == Local) return &A.Value;
  return nullptr;
}

bool ReadXml(const RandomAccess& Source, XmlHandler& Handler) {
  auto Run = std::make_unique<XmlRun>(Handler);
  auto Piece = std::make_unique<char[]>(zip::PieceSize);
  for (int64_t At = 0; At < Source.Size && !Handler.Enough();) {
    const int32_t Got = Source.ReadAt(Source.Context, At, Piece.get(), static_cast<int32_t>(zip::PieceSize));
    if (Got <= 0) return false;
    Run->Pipeline.Feed(Piece.get(), static_cast<std::size_t>(Got));
    At += Got;
  }
  Run->Pipeline.Finish();
  return true;
}

zip::Fault ReadXml(zip::Archive& Zip, const zip::Entry& E, XmlHandler& Handler) {
  auto Run = std::make_unique<XmlRun>(Handler);
  const zip::Fault F = Zip.Read(E, zip::EntrySink{Run.get(), Take});
  Run->Pipeline.Finish();
  return F;
}

}  // namespace htm2txt::xml
