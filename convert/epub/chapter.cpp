// A chapter's run: its bytes -> the page decoder -> the tokenizer -> the
// XHTML sink, which reads the tokens as XML would and sends each to the
// chapter's text builder or, inside a note, to the notes' builder -> the
// book's layout writer, which writes the notes after the chapter's text.
#include "convert/epub/chapter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/chars/collapsed.h"
#include "convert/encoding/encoding.h"
#include "convert/epub/package.h"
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

// XML has no raw text: a script's or a style's content is markup like any
// other, so a CDATA section there is read as one ("<![CDATA[ "</script>"
// ]]>" does not end the script), and so is a textarea's or a title's. The
// builder's switches into raw text, script data or RCDATA are not made, and
// CDATA sections are text everywhere.
class XmlSwitches final : public reading::TokenizerSwitches {
 public:
  html::Tokenizer* Tokenizer = nullptr;
  void SwitchTo(html::State S) override {
    if (S == html::State::Data) Tokenizer->SwitchTo(S);
  }
  void SetCdataAllowed(bool) override {}
};

// A DOCTYPE's internal subset ("<!DOCTYPE html [ <!ENTITY ...> ]>") is
// XML's alone: HTML's tokenizer ends the DOCTYPE at the subset's first '>'
// and reads the rest, "]>" included, as text. The subset is left out before
// the tokenizer sees it. The filter stands aside at the first element, or
// after SubsetScanLimit bytes, so the chapter's body costs it nothing.
class InternalSubset final : public html::CharacterFilter {
 public:
  bool Done() const override { return At == Phase::Done; }

  // In with the subset left out, appended to Out.
  void Filter(std::string_view In, std::string& Out) override {
    static constexpr std::string_view Doctype = "<!doctype";
    std::size_t i = 0;
    for (; i < In.size() && At != Phase::Done; ++i, ++Seen) {
      const char c = In[i];
      const char Lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (Seen == SubsetScanLimit) At = Phase::Done;
      switch (At) {
        case Phase::Prolog:
          Out += c;
          if (Match == 1 && Lower >= 'a' && Lower <= 'z') {
            At = Phase::Done;  // an element, with no DOCTYPE before it
            break;
          }
          Match = Lower == Doctype[Match] ? Match + 1 : c == '<' ? 1 : 0;
          if (Match == Doctype.size()) At = Phase::Doctype, Match = 0;
          break;
        case Phase::Doctype:
          if (Quote != 0) {
            if (c == Quote) Quote = 0;
          } else if (c == '"' || c == '\'') {
            Quote = c;
          } else if (c == '[') {
            At = Phase::Subset;
            break;
          } else if (c == '>') {
            At = Phase::Done;
          }
          Out += c;
          break;
        case Phase::Subset:
          if (InComment) {  // up to "-->"
            if (c == '>' && Match >= 2) InComment = false;
            Match = c == '-' ? Match + 1 : 0;
          } else if (Quote != 0) {
            if (c == Quote) Quote = 0;
          } else {
            // "<!--" opens a comment, whose quotes are no quotes
            Match = (c == '<' && Match == 0) || (c == '!' && Match == 1) || (c == '-' && Match >= 2) ? Match + 1 : 0;
            if (Match == 4) InComment = true, Match = 0;
            if (Match == 0 && (c == '"' || c == '\'')) Quote = c;
            if (Match == 0 && c == ']') At = Phase::AfterSubset;
          }
          break;
        case Phase::AfterSubset:
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            if (c != '>') Out += '>';
            Out += c;
            At = Phase::Done;
          }
          break;
        case Phase::Done:
          Out += c;
          break;
      }
    }
    Out.append(In.substr(i));
  }

 private:
  static constexpr uint64_t SubsetScanLimit = 1u << 20;
  enum class Phase : uint8_t { Prolog, Doctype, Subset, AfterSubset, Done };
  Phase At = Phase::Prolog;
  std::size_t Match = 0;  // bytes matched of "<!doctype" (the prolog) or of "<!--" and "-->" (the subset)
  char Quote = 0;
  bool InComment = false;
  uint64_t Seen = 0;
};

// Where a note's link back to its reference goes (its "↩" would only be
// noise in a text), and the text of a document read for its notes alone.
class Nowhere final : public xml::QuietSink {};

// Elements that are a note when the book's text points at them in a
// document read for its notes (a section or a body could be a translation).
bool NoteBlock(std::string_view Name) {
  return Name == "p" || Name == "div" || Name == "li" || Name == "dd" || Name == "aside";
}

// An href that names a scheme ("http:", "mailto:") points out of the book.
bool OutOfBook(std::string_view Href) {
  const std::size_t Colon = Href.find(':');
  return Colon != std::string_view::npos && Colon < Href.find_first_of("/?#");
}

// Where the text of a link goes while it is not yet known to be the link
// back from a note ("↩", "↩︎", "↑"), or of a note reference: its first
// characters are kept.
class LinkText final : public xml::QuietSink {
 public:
  static constexpr std::size_t Limit = 64;
  std::string Text;
  void Characters(std::string_view T) override {
    if (Text.size() < Limit) Text.append(T.substr(0, Limit - Text.size()));
  }
};

// A link's text that only points back: arrows, with or without the
// variation selector that asks for their text form.
bool OnlyArrows(std::string_view Text) {
  static constexpr std::string_view Arrows[] = {"\xE2\x86\xA9", "\xE2\x86\x91", "\xE2\x86\xB5", "\xEF\xB8\x8E",
                                                "\xEF\xB8\x8F", " "};
  bool Any = false;
  for (std::size_t i = 0; i < Text.size();) {
    bool Matched = false;
    for (std::string_view A : Arrows)
      if (Text.substr(i, A.size()) == A) {
        Any = Any || (A.size() == 3 && A[2] != '\x8E' && A[2] != '\x8F');
        i += A.size();
        Matched = true;
        break;
      }
    if (!Matched) return false;
  }
  return Any;
}

// The sink between the tokenizer and the two builders.
class XhtmlSink final : public html::TokenSink {
 public:
  XhtmlSink(reading::TextBuilder& Main, reading::TextBuilder& Notes, XmlSwitches& Switch, layout::Writer& Out,
            const ChapterPlace& Place)
      : Main(Main),
        Notes(Notes),
        Switch(Switch),
        Out(Out),
        Place(Place),
        Folder(Place.Path.substr(0, Place.Path.rfind('/') + 1)),
        Body(Place.NotesOnly != nullptr ? static_cast<html::TokenSink*>(&Unread) : &Main),
        Target(Body) {}

  void Characters(std::string_view Text) override {
    if (Capturing != nullptr) CaptureMarker(*Capturing, Text);
    // A held link's text past a marker's or an arrow's length is a link's.
    if (Target == &Link && Link.Text.size() + Text.size() > LinkText::Limit) ReleaseLink();
    if (Target == &Unread && !Fresh.empty() && Text.find_first_not_of(" \t\n\r\f") != std::string_view::npos)
      Fresh.clear();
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
    Class.clear();
    Hidden.clear();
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
              : AttributeName == "class"     ? &Class
              : AttributeName == "aria-hidden" ? &Hidden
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
    Target->EndTag(SelfClosing);
    if (Closed) {
      Target->BeginTag(html::TagKind::End);
      Target->Piece(html::Part::TagName, Name);
      Target->EndTag(false);
    }
    const bool Ends = Kind == html::TagKind::End || Closed;
    if (Ends) Fresh.clear();
    if (Ends && Capturing != nullptr && Name == "a" && --CapturingDepth <= 0) Capturing = nullptr;
    // A note reference or a link that may point back ended: its text read.
    if (Ends && Target == &Link && Name == "a") return EndLinkText();
    // A backlink ended: back to where it stood.
    if (Ends && Target == &Dropped && Name == DropName && --DropDepth == 0) Target = Resume;
    // The note's own element ended: text goes back to the chapter.
    else if (Ends && Target == &Notes && Name == NoteName && --NoteDepth == 0) {
      Target = Body;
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
    // (The note's own list item, begun or ended here, goes as a division.)
    const bool AsDivision = ItemAsDivision || (Kind == html::TagKind::End && NoteIsItem && Target == &Notes &&
                                               Name == NoteName && NoteDepth == 1);
    Target->BeginTag(Kind);
    for (Event& E : Held) {
      if (E.BeginsAttribute) Target->BeginAttribute();
      else Target->Piece(E.Which, AsDivision && E.Which == html::Part::TagName ? "div" : E.Text);
    }
    ItemAsDivision = false;
    Held.clear();
  }

  // A start tag: a note begins here (by its type or role, or an aside a
  // reference pointed at), or one like the note's element opens inside it.
  void Started() {
    if (Name == "a" && !Href.empty()) Refer();
    if (Capturing != nullptr && Name == "a") ++CapturingDepth;
    if (Target == &Dropped) {
      if (Name == DropName) ++DropDepth;
      return;
    }
    // A tag inside a link held as text: the link goes on as one.
    if (Target == &Link) ReleaseLink();
    if (IsVoid(Name)) return;
    // An anchor the book points at, first in a block ("<p><a id=n1>1</a>
    // The note.") makes that block the note.
    if (Target == &Unread && !Fresh.empty() && !NoteBlock(Name) && Linked()) BeginNote(std::string(Fresh), true);
    if (Name == "a" && (HasToken(Type, {"noteref"}) || HasToken(Role, {"doc-noteref"}))) {
      HoldLink(true);
      return;
    }
    // (A document read for notes points back into other documents.)
    const bool Fragment = !Href.empty() && (Href[0] == '#' || (Place.NotesOnly != nullptr && Href.find('#') != Href.npos));
    if (Name == "a" && Fragment && !HasToken(Role, {"doc-backlink"})) {
      HoldLink(false);
      return;
    }
    if (HasToken(Role, {"doc-backlink"}) || HasToken(Type, {"backlink"}) || HasToken(Class, {"footnote-back"}) ||
        (Name == "figcaption" && Hidden == "true")) {  // (pandoc's caption that says the image's alt again)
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
                      (Name == "section" && HasToken(Class, {"footnotes"})) ||
                      (Name == "aside" && !Id.empty() && References.count(Id) > 0) || (Linked() && NoteBlock(Name));
    if (Note) return BeginNote(Name, false);
    if (Target == &Unread && NoteBlock(Name)) Fresh = Name;
  }

  // Read for notes: whether the book points at this element.
  bool Linked() const { return Place.NotesOnly != nullptr && !Id.empty() && Place.NotesOnly->count(Id) > 0; }

  // A note begins, as the element Element (Anchored: one begun before
  // this tag, which is sent to the notes now).
  void BeginNote(const std::string& Element, bool Anchored) {
    Target = &Notes;
    NoteName = Element;
    NoteDepth = 1;
    Fresh.clear();
    // A note begins with its reference's marker (the writer's to put, unless
    // its text does). A note that is a list item is read without its list,
    // so as a division: the marker is its number.
    NoteIsItem = NoteName == "li";
    ItemAsDivision = NoteIsItem && !Anchored;
    const std::string* Reference = nullptr;
    if (auto R = References.find(Id); R != References.end()) Reference = &R->second;
    else if (Linked()) Reference = &Place.NotesOnly->find(Id)->second;
    const std::string Marker = Reference != nullptr ? MarkerOf(*Reference) : "";
    Out.Begin(layout::BlockKind::Note, layout::BlockParams{.Marker = Marker});
    if (Anchored) {
      Notes.BeginTag(html::TagKind::Start);
      Notes.Piece(html::Part::TagName, NoteIsItem ? "div" : NoteName);
      Notes.EndTag(false);
    }
  }

  // A link with a fragment: its id kept with the reference's text ("1",
  // "*") as the marker of a note of that id, for this document's asides or
  // for a document read for its notes.
  void Refer() {
    const std::size_t Hash = Href.find('#');
    if (Hash == std::string::npos) return;
    std::pair<NoteDocuments::Ids::iterator, bool> At;
    // (Resolved only where it may name this document or one read for notes.)
    const std::string_view File = std::string_view(Href).substr(0, Hash).substr(Href.rfind('/', Hash) + 1);
    const bool Resolve = Hash > 0 && !OutOfBook(Href) &&
                         ((Place.Notes != nullptr && !Place.Notes->Documents.empty()) ||
                          Place.Path.substr(Place.Path.rfind('/') + 1) == File);
    const std::string Path = Resolve ? ResolveHref(Folder, Href) : std::string();
    if (Hash == 0 || Path == Place.Path) {
      if (References.size() >= ReferenceLimit) return;
      At = References.try_emplace(Href.substr(Hash + 1));
    } else {
      NoteDocuments* Book = Place.Notes;
      const std::size_t Bytes = Href.size() - Hash - 1;
      if (Book == nullptr || Book->Count >= ReferenceLimit || Book->Bytes + Bytes > NoteIdBytes || Path.empty()) return;
      auto Document = Book->Documents.find(Path);
      if (Document == Book->Documents.end()) return;
      At = Document->second.try_emplace(Href.substr(Hash + 1));
      if (At.second) ++Book->Count, Book->Bytes += Bytes;
    }
    if (Target == Body && At.second) {
      Capturing = &At.first->second;
      CapturingDepth = 0;
    }
  }

  // A link's text held (Link) until its end says how it reads, and its
  // start tag, to be sent on if it reads as a link.
  void HoldLink(bool Reference) {
    Resume = Target;
    Target = &Link;
    Link.Text.clear();
    LinkIsReference = Reference;
    // (Taken, not copied: what Commit sends on of it would go to Link, which
    // keeps no tag.)
    LinkTag.clear();
    LinkTag.swap(Held);
  }

  // The held link is a link: its start tag and its text so far go on.
  void ReleaseLink() {
    Target = Resume;
    Target->BeginTag(html::TagKind::Start);
    for (const Event& E : LinkTag) {
      if (E.BeginsAttribute) Target->BeginAttribute();
      else Target->Piece(E.Which, E.Text);
    }
    Target->EndTag(false);
    LinkTag.clear();
    Target->Characters(Link.Text);
    Link.Text.clear();
  }

  // A note reference's text goes to the writer as one, apart from its word;
  // a link whose text only points back leaves nothing; another link goes on
  // as a link.
  void EndLinkText() {
    const std::string Text = Collapsed(Link.Text);
    if ((LinkIsReference && !Text.empty() && Resume == &Main) || OnlyArrows(Text)) {
      Target = Resume;
      Link.Text.clear();
      if (!OnlyArrows(Text)) Out.NoteReference(Text);
      return;
    }
    ReleaseLink();
    Target->BeginTag(html::TagKind::End);
    Target->Piece(html::Part::TagName, "a");
    Target->EndTag(false);
  }

  // A reference's text as its note's marker: white space collapsed to
  // single spaces, kept to a little past MarkerLimit bytes here and cut on a
  // character's boundary by MarkerOf.
  static void CaptureMarker(std::string& To, std::string_view Text) {
    for (std::size_t i = 0; i < Text.size() && To.size() < MarkerLimit + 4; ++i) {
      const char c = Text[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') To += c;
      else if (!To.empty() && To.back() != ' ') To += ' ';
    }
  }

  static std::string MarkerOf(std::string_view Captured) {
    std::size_t End = std::min(Captured.size(), MarkerLimit);
    if (End < Captured.size())
      while (End > 0 && (static_cast<unsigned char>(Captured[End]) & 0xC0) == 0x80) --End;
    std::string_view Marker = Captured.substr(0, End);
    while (!Marker.empty() && Marker.back() == ' ') Marker.remove_suffix(1);
    return std::string(Marker);
  }

 private:
  reading::TextBuilder& Main;
  reading::TextBuilder& Notes;
  XmlSwitches& Switch;
  layout::Writer& Out;
  const ChapterPlace& Place;
  std::string_view Folder;  // of Place.Path, "" or ending in '/'
  Nowhere Unread;           // the text of a document read for its notes alone
  html::TokenSink* Body;    // where the chapter's own text goes: Main or Unread
  html::TokenSink* Target;
  std::string Fresh;        // read for notes: a block just begun, no word in it yet

  bool InTag = false, Committed = false;
  bool ItemAsDivision = false;  // the tag being committed begins a note that is a list item
  bool NoteIsItem = false;      // the open note is one
  html::TagKind Kind = html::TagKind::Start;
  std::vector<Event> Held;
  std::size_t HeldBytes = 0;
  std::string Name, AttributeName, Id, Href, Type, Role, Class, Hidden;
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
  LinkText Link;
  std::vector<Event> LinkTag;  // the held link's start tag (its first HeldTagLimit bytes)
  bool LinkIsReference = false;
  html::TokenSink* Resume = nullptr;
  std::string DropName;
  int64_t DropDepth = 0;
};

struct ChapterRun {
  ChapterRun(layout::Writer& Out, const ConvertOptions& Options, const ChapterPlace& Place)
      : Out(Out),
        Main(Out, Switch, Options, false),
        Notes(Out, Switch, Options, false),
        Sink(Main, Notes, Switch, Out, Place),
        Tokenizer(Sink),
        Pipeline(Tokenizer, std::nullopt, &Subset) {
    Switch.Tokenizer = &Tokenizer;
    Tokenizer.SetCdataAllowed(true);
  }

  layout::Writer& Out;
  ConvertStatus Status = ConvertStatus::Done;
  ByteSource Source;
  InternalSubset Subset;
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
                             ChapterSpace& Space, const ChapterPlace& Place) {
  try {
    ChapterRun* Run = new (Space.Memory()) ChapterRun(Out, Options, Place);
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
