// A chapter's run: its bytes -> the page decoder -> the tokenizer -> the
// XHTML sink, which reads the tokens as XML would and sends each to the
// chapter's text builder or, inside a note, to the notes' builder -> the
// book's layout writer, which writes the notes after the chapter's text.
#include "convert/epub/chapter.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/encoding/encoding.h"
#include "convert/xml/reader.h"
#include "convert/html/token_pipeline.h"
#include "convert/html/tokenizer.h"
#include "convert/reading/text_builder.h"

namespace htm2txt::epub {

namespace {

// Elements that have no end tag: "<br/>" gets no "</br>", which HTML reads
// as another <br>.
constexpr std::string_view VoidElements[] = {"area", "base", "br",   "col",   "embed",  "hr",    "img",
                                             "input", "link", "meta", "param", "source", "track", "wbr"};

bool IsVoid(std::string_view Name) {
  for (std::string_view V : VoidElements)
    if (V == Name) return true;
  return false;
}

// Whether a space-separated list of tokens holds one of Wanted.
bool HasToken(std::string_view List, std::initializer_list<std::string_view> Wanted) {
  for (std::size_t p = 0; p < List.size();) {
    const std::size_t Space = List.find_first_of(" \t\n\r\f", p);
    const std::string_view Token = List.substr(p, Space == std::string_view::npos ? List.npos : Space - p);
    for (std::string_view W : Wanted)
      if (Token == W) return true;
    if (Space == std::string_view::npos) break;
    p = Space + 1;
  }
  return false;
}

// In XML a self-closed element is closed: its start tag changes no
// tokenizer state (<script src="x"/> is no script data), and CDATA
// sections are text everywhere.
class XmlSwitches final : public reading::TokenizerSwitches {
 public:
  html::Tokenizer* Tokenizer = nullptr;
  bool Holding = false;  // inside a self-closed start tag
  void SwitchTo(html::State S) override {
    if (!Holding) Tokenizer->SwitchTo(S);
  }
  void SetCdataAllowed(bool) override {}
};

// Where a note's link back to its reference goes: its "↩" would only be
// noise in a text.
class Nowhere final : public xml::QuietSink {};

// The sink between the tokenizer and the two builders.
class XhtmlSink final : public html::TokenSink {
 public:
  XhtmlSink(reading::TextBuilder& Main, reading::TextBuilder& Notes, XmlSwitches& Switch, layout::Writer& Out)
      : Main(Main), Notes(Notes), Switch(Switch), Out(Out), Target(&Main) {}

  void Characters(std::string_view Text) override {
    if (Capturing != nullptr && Capturing->size() < MarkerLimit)
      Capturing->append(Text.substr(0, MarkerLimit - Capturing->size()));
    Target->Characters(Text);
  }
  void BeginTag(html::TagKind K) override {
    InTag = true;
    Committed = false;
    Kind = K;
    Held.clear();
    HeldBytes = 0;
    Name.clear();
    Id.clear();
    Href.clear();
    Type.clear();
    Role.clear();
    Watch = nullptr;
  }
  void BeginAttribute() override {
    if (!InTag) return Target->BeginAttribute();
    AttributeName.clear();
    Watch = nullptr;
    if (Committed) return Target->BeginAttribute();  // a long tag streams on
    Hold(Event{true, html::Part::AttributeName, {}});
  }
  void Piece(html::Part Which, std::string_view Text) override {
    if (!InTag) return Target->Piece(Which, Text);
    if (Which == html::Part::TagName) Keep(Name, Text);
    if (Which == html::Part::AttributeName) {
      Keep(AttributeName, Text);
      Watch = AttributeName == "id"          ? &Id
              : AttributeName == "href"      ? &Href
              : AttributeName == "epub:type" ? &Type
              : AttributeName == "role"      ? &Role
                                             : nullptr;
    }
    if (Which == html::Part::AttributeValue && Watch != nullptr) Keep(*Watch, Text);
    if (Committed) return Target->Piece(Which, Text);  // a long tag streams on
    Hold(Event{false, Which, std::string(Text)});
  }
  void EndTag(bool SelfClosing) override {
    if (!InTag) return Target->EndTag(SelfClosing);
    Commit();
    InTag = false;
    const bool Closed = SelfClosing && Kind == html::TagKind::Start && !IsVoid(Name);
    Switch.Holding = Closed;
    Target->EndTag(SelfClosing);
    Switch.Holding = false;
    if (Closed) {
      Target->BeginTag(html::TagKind::End);
      Target->Piece(html::Part::TagName, Name);
      Target->EndTag(false);
    }
    const bool Ends = Kind == html::TagKind::End || Closed;
    if (Ends && Capturing != nullptr && Name == "a" && --CapturingDepth <= 0) Capturing = nullptr;
    // A backlink ended: back to where it stood.
    if (Ends && Target == &Dropped && Name == DropName && --DropDepth == 0) Target = Resume;
    // The note's own element ended: text goes back to the chapter.
    else if (Ends && Target == &Notes && Name == NoteName && --NoteDepth == 0) {
      Target = &Main;
      Out.End(layout::BlockKind::Note);
    }
  }
  void BeginComment() override { Target->BeginComment(); }
  void EndComment() override { Target->EndComment(); }
  void BeginDoctype() override { Target->BeginDoctype(); }
  void EndDoctype(bool ForceQuirks) override { Target->EndDoctype(ForceQuirks); }
  void EndOfFile() override {
    InTag = false;  // a tag the end cuts off is dropped
    Main.EndOfFile();
    Notes.EndOfFile();
  }

 private:
  struct Event {
    bool BeginsAttribute;
    html::Part Which;
    std::string Text;
  };

  static void Keep(std::string& To, std::string_view Text) {
    if (To.size() < 256) To.append(Text.substr(0, 256 - To.size()));
  }

  void Hold(Event E) {
    HeldBytes += E.Text.size() + 16;
    Held.push_back(std::move(E));
    if (HeldBytes > HeldTagLimit) Commit();
  }

  // The tag's target is decided, and what was held of it sent there.
  void Commit() {
    if (Committed) return;
    Committed = true;
    if (Kind == html::TagKind::Start) Started();
    Target->BeginTag(Kind);
    for (Event& E : Held) {
      if (E.BeginsAttribute) Target->BeginAttribute();
      else Target->Piece(E.Which, E.Text);
    }
    Held.clear();
  }

  // A start tag: a note begins here (by its type or role, or an aside a
  // reference pointed at), or one like the note's element opens inside it.
  void Started() {
    if (Name == "a" && !Href.empty() && Href[0] == '#' && References.size() < ReferenceLimit) {
      // The reference's text ("1", "*") is its note's marker.
      auto [At, New] = References.try_emplace(Href.substr(1));
      if (Target == &Main && New) {
        Capturing = &At->second;
        CapturingDepth = 0;
      }
    }
    if (Capturing != nullptr && Name == "a") ++CapturingDepth;
    if (Target == &Dropped) {
      if (Name == DropName) ++DropDepth;
      return;
    }
    if (IsVoid(Name)) return;
    if (HasToken(Role, {"doc-backlink"}) || HasToken(Type, {"backlink"})) {
      Resume = Target;
      Target = &Dropped;
      DropName = Name;
      DropDepth = 1;
      return;
    }
    if (Target == &Notes) {
      if (Name == NoteName) ++NoteDepth;
      return;
    }
    const bool Note = HasToken(Type, {"footnote", "endnote", "rearnote", "footnotes", "endnotes", "rearnotes"}) ||
                      HasToken(Role, {"doc-footnote", "doc-endnote", "doc-endnotes"}) ||
                      (Name == "aside" && !Id.empty() && References.count(Id) > 0);
    if (!Note) return;
    Target = &Notes;
    NoteName = Name;
    NoteDepth = 1;
    // A note that is a list item has the list's number; another begins with
    // its reference's marker (the writer's to put, unless its text does).
    auto Reference = References.find(Id);
    Out.Begin(layout::BlockKind::Note,
              layout::BlockParams{.Marker = Name != "li" && Reference != References.end() ? std::string_view(Reference->second)
                                                                                        : std::string_view()});
  }

 private:
  reading::TextBuilder& Main;
  reading::TextBuilder& Notes;
  XmlSwitches& Switch;
  layout::Writer& Out;
  html::TokenSink* Target;

  bool InTag = false, Committed = false;
  html::TagKind Kind = html::TagKind::Start;
  std::vector<Event> Held;
  std::size_t HeldBytes = 0;
  std::string Name, AttributeName, Id, Href, Type, Role;
  std::string* Watch = nullptr;

  // Ids the chapter's links point at, with the reference's text (its first
  // MarkerLimit bytes) as the marker of a note of that id.
  static constexpr std::size_t MarkerLimit = 16;
  std::unordered_map<std::string, std::string> References;
  std::string* Capturing = nullptr;  // the marker of the reference being read
  int64_t CapturingDepth = 0;
  std::string NoteName;
  int64_t NoteDepth = 0;
  Nowhere Dropped;
  html::TokenSink* Resume = nullptr;
  std::string DropName;
  int64_t DropDepth = 0;
};

struct ChapterRun {
  ChapterRun(layout::Writer& Out, const ConvertOptions& Options)
      : Out(Out),
        Main(Out, Switch, Options, false),
        Notes(Out, Switch, Options, false),
        Sink(Main, Notes, Switch, Out),
        Tokenizer(Sink),
        Pipeline(Tokenizer, std::nullopt) {
    Switch.Tokenizer = &Tokenizer;
    Tokenizer.SetCdataAllowed(true);
  }

  layout::Writer& Out;
  ConvertStatus Status = ConvertStatus::Done;
  ByteSource Source;
  XmlSwitches Switch;
  reading::TextBuilder Main;
  reading::TextBuilder Notes;
  XhtmlSink Sink;
  html::Tokenizer Tokenizer;
  html::TokenPipeline Pipeline;
};

bool Stopped(const ChapterRun& Run) { return Run.Main.Stopped() || Run.Notes.Stopped(); }

void Convert(ChapterRun& Run, const Output& Book) {
  Refill(Run.Source, Run.Status);
  while (!Exhausted(Run.Source)) {
    // A failed write (or the text cap) ends the book: nothing more is read.
    if (Book.Failed) return;
    Run.Pipeline.Feed(Run.Source.Buffer.data(), static_cast<std::size_t>(Run.Source.Count));
    if (Stopped(Run)) return Note(Run.Status, ConvertStatus::TempFileFailed);
    Refill(Run.Source, Run.Status);
  }
  Run.Pipeline.Finish();
  // The notes after the chapter's text.
  Run.Out.End(layout::BlockKind::Chapter);
  if (Stopped(Run)) Note(Run.Status, ConvertStatus::TempFileFailed);
}

}  // namespace

ChapterSpace::ChapterSpace() : Bytes(::operator new(sizeof(ChapterRun), std::align_val_t{alignof(ChapterRun)})) {}

ChapterSpace::~ChapterSpace() { ::operator delete(Bytes, std::align_val_t{alignof(ChapterRun)}); }

ConvertStatus ConvertChapter(PageReader Reader, layout::Writer& Out, const Output& Book, const ConvertOptions& Options,
                             ChapterSpace& Space) {
  try {
    ChapterRun* Run = new (Space.Memory()) ChapterRun(Out, Options);
    struct Ender {
      ChapterRun* Run;
      ~Ender() { Run->~ChapterRun(); }
    } End{Run};
    Out.Begin(layout::BlockKind::Chapter);
    Run->Source.Reader = Reader;
    Run->Source.Size = UnknownSize;
    Convert(*Run, Book);
    return Run->Status;
  } catch (...) {
    return ThrownStatus();
  }
}

}  // namespace htm2txt::epub
