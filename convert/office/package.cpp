// An office document's package: the zip opened, its format known from its
// content types or its mimetype entry, protection found, the frame read from
// its properties; then the text written through the layout writer, capped.
#include <algorithm>
#include <cstring>
#include <memory>

#include "convert/office/legacy.h"
#include "convert/office/parts.h"
#include "convert/source/capped_writer.h"
#include "convert/source/run_io.h"

namespace htm2txt::office {

void Run::Tell(std::string_view What) const { TellProblem(Options, What); }

// Defined here, where Document is a complete type; office.h only declares it, so a holder of a
// DocumentPtr need not know its members.
void Deleter::operator()(Document* D) const noexcept { delete D; }

ConvertStatus Refuse(const ConvertOptions& Options, std::string_view Problem) {
  TellProblem(Options, Problem);
  return ConvertStatus::BookUnreadable;
}

// ---------------------------------------------------------------------------
// Parts, paths and values.

bool HasPart(const zip::Archive& Zip, std::string_view Name) { return Zip.Find(Name) != nullptr; }

// Gives an empty string when the part was read, else a problem ready to be told. The handler goes
// to PartFault by reference and the XML is read before that call begins, so the bound PartFault
// looks at is the final one.
std::string ReadPart(zip::Archive& Zip, std::string_view Name, XmlHandler& Handler) {
  const zip::Entry* E = Zip.Find(Name);
  if (E == nullptr) return std::string(Name) + " is missing from the document";
  return PartFault(Name, Handler, xml::ReadXml(Zip, *E, Handler));
}

// A bound the handler reports comes before the reader's own fault. A handler that stopped the
// reading early is no fault either.
std::string PartFault(std::string_view Name, const XmlHandler& Handler, zip::Fault F) {
  if (!Handler.Exceeded.empty()) return std::string(Name) + " goes past a bound: " + Handler.Exceeded;
  // Past the inflate limit the document as a whole is refused (WriteOffice).
  if (F == zip::Fault::None || F == zip::Fault::Stopped || F == zip::Fault::OverBudget) return {};
  return std::string(Name) + ": " + std::string(zip::Describe(F));
}

// Folder must be empty or end in a slash. A Target with a leading slash counts from the package's
// root, another from Folder: "xl/worksheets/" with "../drawings/d.xml" loses its last folder,
// becomes "xl/", and ends as "xl/drawings/d.xml". Empty steps and "." are skipped.
std::string Resolve(std::string_view Folder, std::string_view Target) {
  std::string Path;
  if (!Target.empty() && Target[0] == '/') Target.remove_prefix(1);
  else Path = Folder;
  while (!Target.empty()) {
    const std::size_t Slash = Target.find('/');
    const std::string_view Step = Target.substr(0, Slash);
    Target = Slash == std::string_view::npos ? std::string_view() : Target.substr(Slash + 1);
    if (Step == "..") {
      // The closing slash goes first, so that the search finds the one before the last folder. At
      // the root the path stays empty, so ".." cannot climb out of the package.
      if (!Path.empty()) Path.pop_back();
      const std::size_t Up = Path.rfind('/');
      Path.resize(Up == std::string::npos ? 0 : Up + 1);
    } else if (!Step.empty() && Step != ".") {
      Path += Step;
      if (!Target.empty() || Slash != std::string_view::npos) Path += '/';
    }
  }
  return Path;
}

namespace {

class RelationshipsReader final : public XmlHandler {
 public:
  RelationshipsReader(std::string Folder, std::vector<Relationship>& Out) : Folder(std::move(Folder)), Out(Out) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    // Past either bound further relationships are skipped without a problem being told. Held is
    // tested before the next one is added, so the last one taken may pass the bound by its own,
    // already cut, length.
    if (Name != "relationship" || Out.size() >= RelationshipLimit || Held > RelationshipBytes) return;
    const std::string* Id = AttributeOf(A, "id");
    const std::string* Type = AttributeOf(A, "type");
    const std::string* Target = AttributeOf(A, "target");
    const std::string* Mode = AttributeOf(A, "targetmode");
    if (Id == nullptr || Target == nullptr) return;
    // An external target is kept as written, being no path in the zip; the others are resolved
    // against the folder of the part that owns them.
    const bool External = Mode != nullptr && *Mode == "External";
    Out.push_back({Id->substr(0, NameLimit), Type != nullptr ? Type->substr(0, NameLimit) : std::string(),
                   External ? Target->substr(0, SmallValue) : Resolve(Folder, Target->substr(0, SmallValue))});
    Held += Out.back().Id.size() + Out.back().Type.size() + Out.back().Target.size();
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

 private:
  // A workbook of many sheets has as many relationships; more than this
  // is no document's.
  static constexpr std::size_t RelationshipLimit = 100'000;
  static constexpr std::size_t RelationshipBytes = std::size_t{8} << 20;  // of their ids, types and targets
  std::size_t Held = 0;
  std::string Folder;
  std::vector<Relationship>& Out;
};

}  // namespace

// The relationships of "word/document.xml" stand in "word/_rels/document.xml.rels", those of a
// part at the root in "_rels/". A part without such a file simply has none: no problem, and Out is
// left as it was. What is read is appended to Out, and entries taken before a fault stay there.
std::string ReadRelationships(zip::Archive& Zip, std::string_view Part, std::vector<Relationship>& Out) {
  const std::size_t Slash = Part.rfind('/');
  const std::string Folder(Slash == std::string_view::npos ? std::string_view() : Part.substr(0, Slash + 1));
  const std::string Rels = Folder + "_rels/" + std::string(Part.substr(Folder.size())) + ".rels";
  if (!HasPart(Zip, Rels)) return {};
  RelationshipsReader Reader(Folder, Out);
  return ReadPart(Zip, Rels, Reader);
}

// Default is for a missing attribute only; one that is present with other text, even empty, is
// false.
bool IsTrue(const std::string* Value, bool Default) {
  if (Value == nullptr) return Default;
  return *Value == "1" || *Value == "true" || *Value == "on";
}

int64_t NumberOr(const std::string* Value, int64_t Default) {
  return Value == nullptr ? Default : NumberOr(std::string_view(*Value), Default);
}

// Takes an optional minus and then digits to the end: "-12" gives -12, while "+3", "12.5", " 7"
// and a lone "-" give Default. There is no partial result.
int64_t NumberOr(std::string_view Value, int64_t Default) {
  if (Value.empty()) return Default;
  int64_t N = 0;
  bool Negative = false;
  std::size_t i = 0;
  if (Value[0] == '-') Negative = true, i = 1;
  if (i == Value.size()) return Default;
  for (; i < Value.size(); ++i) {
    const char c = Value[i];
    if (c < '0' || c > '9') return Default;
    // Tested before the multiplication, so that N * 10 + 9 cannot overflow. The few values just
    // below INT64_MAX, from 9223372036854775800 on, are turned away too and give Default. As N is
    // never negative here, the final -N is always representable.
    if (N > (INT64_MAX - 9) / 10) return Default;
    N = N * 10 + (c - '0');
  }
  return Negative ? -N : N;
}

// ---------------------------------------------------------------------------
// Which format: OOXML's content types, ODF's mimetype.

namespace {

// Finds the main part through the content types, so it need not have the usual name. The first
// override with a known main type sets both Kind and Main, and later ones are ignored. A
// presentation matches neither list and leaves Kind at None.
class ContentTypes final : public XmlHandler {
 public:
  Format Kind = Format::None;
  std::string Main;
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    if (Name != "override" || Kind != Format::None) return;
    const std::string* Part = AttributeOf(A, "partname");
    const std::string* Type = AttributeOf(A, "contenttype");
    if (Part == nullptr || Type == nullptr) return;
    // Looks for a piece of the type, as the full value has a vendor prefix before it and can end
    // in "+xml".
    auto Has = [&](std::string_view What) { return Type->find(What) != std::string::npos; };
    if (Has("wordprocessingml.document.main") || Has("wordprocessingml.template.main") ||
        Has("ms-word.document.macroEnabled.main") || Has("ms-word.template.macroEnabledTemplate.main"))
      Kind = Format::Docx;
    else if (Has("spreadsheetml.sheet.main") || Has("spreadsheetml.template.main") ||
             Has("ms-excel.sheet.macroEnabled.main") || Has("ms-excel.template.macroEnabled.main"))
      Kind = Format::Xlsx;
    // Part names start with a slash and zip entries do not: "/word/document.xml" becomes
    // "word/document.xml".
    if (Kind != Format::None) Main = Resolve("", *Part);
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// A sink for a short entry, handed to Zip.Read with itself as Context. A piece that would take it
// past 256 bytes is refused whole, not cut, and Bytes keeps what came before.
struct Collect {
  std::string Bytes;
  static bool Take(void* Context, const char* B, std::size_t Count) {
    std::string& S = static_cast<Collect*>(Context)->Bytes;
    if (S.size() + Count > 256) return false;
    S.append(B, Count);
    return true;
  }
};

// ODF's packages name their encrypted entries in the manifest.
class Manifest final : public XmlHandler {
 public:
  bool Encrypted = false;
  void Start(std::string_view Name, const std::vector<XmlAttribute>&) override {
    if (Name == "encryption-data") Encrypted = true;
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// The frame's facts from docProps/core.xml or meta.xml: the text of the
// elements named here. ODF's author is meta:initial-creator, its dc:creator
// being whoever saved it last.
class FrameReader final : public XmlHandler {
 public:
  FrameReader(Frame& F, bool Odf) : F(F), Odf(Odf) {}
  // Into points at the fact being filled while its element is open. Elements nested in it do not
  // change the target, and the end tag of the same name releases it. Nothing is taken once the
  // body has started, so a title inside the text cannot join the frame.
  void Start(std::string_view Name, const std::vector<XmlAttribute>&) override {
    if (Name == "body") Done = true;
    if (Into != nullptr || Done) return;
    if (Name == "title") Into = &F.Title;
    else if (Name == (Odf ? "initial-creator" : "creator")) Into = &F.Author;
    else if (Name == "description") Into = &F.Description;
    else if (Name == "subject") Into = &F.Subject;
    else if (Name == "keywords" || Name == "keyword") {
      Into = &F.Keywords;
      // Keywords may come in several elements, which are joined: "tax" and "2020" give "tax,
      // 2020".
      if (!F.Keywords.empty()) xml::AppendBounded(F.Keywords, ", ", SmallValue);
    }
    if (Into != nullptr) Element = std::string(Name);
  }
  void End(std::string_view Name) override {
    if (Into != nullptr && Name == Element) Into = nullptr;
  }
  void Text(std::string_view Utf8) override {
    if (Into != nullptr) xml::AppendBounded(*Into, Utf8, SmallValue);
  }
  // A flat ODF file holds its metadata and its text in one XML document; the frame needs nothing
  // from the body on.
  bool Enough() const override { return Done; }

 private:
  Frame& F;
  bool Odf, Done = false;
  std::string* Into = nullptr;
  std::string Element;
};

constexpr std::string_view Protected = "is protected by a password and cannot be read";

// A compound file: an OOXML document with a password (its EncryptedPackage
// stream), a Word or Excel 97-2003 one, or none read here.
ConvertStatus ReadCompound(DocumentPtr& Out, RandomAccess Source, const ConvertOptions& Options, Format& Found) {
  auto F = std::make_unique<ole2::File>();
  if (const std::string Problem = F->Open(Source); !Problem.empty()) {
    if (F->ReadFailed()) return ConvertStatus::SourceReadFailed;
    TellProblem(Options, Problem);
    return ConvertStatus::BookUnreadable;
  }
  if (F->Has(u"EncryptedPackage")) {
    Found = Format::Encrypted;
    TellProblem(Options, Protected);
    return ConvertStatus::BookProtected;
  }
  const bool Word = F->Has(u"WordDocument");
  if (!Word && !F->Has(u"Workbook") && !F->Has(u"Book")) return ConvertStatus::Done;
  DocumentPtr D(new Document);
  D->Kind = Found = Word ? Format::Doc : Format::Xls;
  ReadSummary(*F, D->Facts);
  // ReadSummary has to run before this line: the reader takes over the file, and F is empty after
  // the move.
  const ConvertStatus S = Word ? ReadDoc(*D, std::move(F), Options) : ReadXls(*D, std::move(F), Options);
  if (S == ConvertStatus::Done) Out = std::move(D);
  return S;
}

}  // namespace

// The blank after "<office:document" matters: it keeps out roots such as office:document-content,
// which the parts inside an ODF zip have. Both the root and its namespace must fall within the
// bytes given; ReadOffice passes up to 1,024.
bool LooksLikeFlat(std::string_view FirstBytes) {
  // "<?xml" (after a byte order mark), then the root office:document, its
  // namespace declared before the sniffed bytes end.
  if (FirstBytes.substr(0, 3) == "\xEF\xBB\xBF") FirstBytes.remove_prefix(3);
  return FirstBytes.substr(0, 5) == "<?xml" && FirstBytes.find("<office:document ") != std::string_view::npos &&
         FirstBytes.find("urn:oasis:names:tc:opendocument:xmlns:office:1.0") != std::string_view::npos;
}

bool LooksLikeOffice(std::string_view FirstBytes, std::string_view) {
  if (FirstBytes.size() >= 8 && std::memcmp(FirstBytes.data(), ole2::Magic, 8) == 0) return true;
  if (FirstBytes.substr(0, 5) == "{\\rtf") return true;  // RTF: refused with its reason, not read as a page
  if (LooksLikeFlat(FirstBytes)) return true;
  // A zip whose first entry is OOXML's content types or ODF's mimetype of a
  // text or a spreadsheet, as office programs write them: known so even
  // when its directory is lost (a file cut short), to be reported as such.
  if (FirstBytes.size() < 30 || FirstBytes.substr(0, 4) != std::string_view("PK\3\4", 4)) return false;
  // A zip's local header has 30 fixed bytes, with the lengths of the name and the extra field at
  // 26 and 28, low byte first. A name of 8 bytes and no extra field put the entry's content at
  // byte 38.
  const std::size_t NameLength =
      static_cast<unsigned char>(FirstBytes[26]) | (static_cast<std::size_t>(static_cast<unsigned char>(FirstBytes[27])) << 8);
  const std::size_t Extra =
      static_cast<unsigned char>(FirstBytes[28]) | (static_cast<std::size_t>(static_cast<unsigned char>(FirstBytes[29])) << 8);
  const std::string_view Name = FirstBytes.substr(30, NameLength);
  if (Name == "[Content_Types].xml") return true;
  if (Name != "mimetype" || FirstBytes.size() < 30 + NameLength + Extra) return false;
  const std::string_view Type = FirstBytes.substr(30 + NameLength + Extra);
  // Compared as a prefix, as other bytes follow the type in the file. So a longer type such as
  // "application/vnd.oasis.opendocument.text-master" passes here too, while ReadOffice compares
  // the whole entry and may still answer None.
  for (const std::string_view Known : {"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.spreadsheet"})
    if (Type.substr(0, Known.size()) == Known) return true;
  return false;
}

// Goes by the directory alone: the mimetype's content is not looked at, so a true here can still
// end in Format::None from ReadOffice.
bool HoldsOffice(const zip::Archive& Zip) {
  if (HasPart(Zip, "mimetype") && HasPart(Zip, "content.xml")) return true;
  return HasPart(Zip, "[Content_Types].xml") && (HasPart(Zip, "word/document.xml") || HasPart(Zip, "xl/workbook.xml"));
}

// Tries the kinds in turn: compound file, RTF, flat ODF, then zip. Out is set only when the answer
// is Done and a format was found; Done with Found at None leaves it empty. Found is set as soon as
// the format is known, so it can name one even when the status is a failure, for example Docx with
// a missing main part.
ConvertStatus ReadOffice(DocumentPtr& Out, RandomAccess Source, const ConvertOptions& Options, Format& Found) {
  Found = Format::None;
  char Magic[8];
  if (Source.Size >= 8 && Source.ReadAt(Source.Context, 0, Magic, 8) == 8 && std::memcmp(Magic, ole2::Magic, 8) == 0)
    return ReadCompound(Out, Source, Options, Found);
  if (Source.Size >= 5 && Source.ReadAt(Source.Context, 0, Magic, 5) == 5 && std::string_view(Magic, 5) == "{\\rtf") {
    TellProblem(Options, "it is an RTF document, which is not read (a word processor saves it as DOCX or ODT)");
    return ConvertStatus::BookUnreadable;
  }
  DocumentPtr D(new Document);
  char First[1024];
  // An empty source gives 0 bytes here and a failed read a negative count; neither is taken for a
  // flat file, and both go on to Zip.Open, whose fault decides the status.
  const int32_t Got = Source.Size > 0 ? Source.ReadAt(Source.Context, 0, First, static_cast<int32_t>(std::min<int64_t>(Source.Size, 1024))) : 0;
  if (Got > 0 && LooksLikeFlat(std::string_view(First, static_cast<std::size_t>(Got)))) {
    D->Flat = Source;
    D->Kind = FlatKind(Source);
    if (D->Kind == Format::None) return ConvertStatus::Done;
    Found = D->Kind;
    FrameReader Reader(D->Facts, true);
    // The result is dropped on purpose: whatever frame was gathered is kept, and ReadOdf judges
    // the document itself.
    xml::ReadXml(Source, Reader);
    const ConvertStatus S = ReadOdf(*D, Options);
    if (S == ConvertStatus::Done) Out = std::move(D);
    return S;
  }
  if (zip::Fault F = D->Zip.Open(Source); F != zip::Fault::None) {
    // Lack of memory and a failing source say nothing about the document, so they get their own
    // statuses; the other faults count as damage.
    if (F == zip::Fault::OutOfMemory) return ConvertStatus::OutOfMemory;
    if (F == zip::Fault::ReadFailed) return ConvertStatus::SourceReadFailed;
    TellProblem(Options, zip::Describe(F));
    return ConvertStatus::BookUnreadable;
  }
  zip::Archive& Zip = D->Zip;
  // Set before the first part is read. WriteOffice asks later whether the limit was passed.
  Zip.LimitInflated(InflateLimit(Options));
  bool Odf = false;
  if (const zip::Entry* M = Zip.Find("mimetype"); M != nullptr) {
    Collect Type;
    // The result is not looked at: a mimetype that is cut short or unknown matches none of the
    // four types, and the content types are tried next.
    Zip.Read(*M, {&Type, Collect::Take});
    if (Type.Bytes == "application/vnd.oasis.opendocument.text" ||
        Type.Bytes == "application/vnd.oasis.opendocument.text-template")
      D->Kind = Format::Odt;
    else if (Type.Bytes == "application/vnd.oasis.opendocument.spreadsheet" ||
             Type.Bytes == "application/vnd.oasis.opendocument.spreadsheet-template")
      D->Kind = Format::Ods;
    Odf = D->Kind != Format::None;
  }
  std::string MainPart;
  if (!Odf && HasPart(Zip, "[Content_Types].xml")) {
    ContentTypes Types;
    // Damage here refuses the document, as the format and the main part's name are known from
    // nowhere else.
    if (std::string Problem = ReadPart(Zip, "[Content_Types].xml", Types); !Problem.empty()) {
      TellProblem(Options, Problem);
      return ConvertStatus::BookUnreadable;
    }
    D->Kind = Types.Kind;
    MainPart = Types.Main;
  }
  if (D->Kind == Format::None) return ConvertStatus::Done;
  Found = D->Kind;
  if (Odf && HasPart(Zip, "META-INF/manifest.xml")) {
    Manifest M;
    // Only the flag matters, so a damaged manifest is not refused. This comes before ReadOdf,
    // which would otherwise meet encrypted parts as broken XML instead of answering BookProtected.
    ReadPart(Zip, "META-INF/manifest.xml", M);
    if (M.Encrypted) {
      TellProblem(Options, Protected);
      return ConvertStatus::BookProtected;
    }
  }
  const std::string_view Facts = Odf ? "meta.xml" : "docProps/core.xml";
  if (HasPart(Zip, Facts)) {
    FrameReader Reader(D->Facts, Odf);
    ReadPart(Zip, Facts, Reader);  // a damaged frame is no reason to refuse the text
  }
  if (D->Kind == Format::Docx || D->Kind == Format::Xlsx) {
    // The name comes from the content types, which may list a part that the zip does not hold.
    if (!HasPart(Zip, MainPart)) {
      TellProblem(Options, MainPart + " is missing from the document");
      return ConvertStatus::BookUnreadable;
    }
  }
  ConvertStatus S = ConvertStatus::Done;
  switch (D->Kind) {
    case Format::Docx: S = ReadDocx(*D, MainPart, Options); break;
    case Format::Xlsx: S = ReadXlsx(*D, MainPart, Options); break;
    default: S = ReadOdf(*D, Options); break;
  }
  if (S == ConvertStatus::Done) Out = std::move(D);
  return S;
}

// ---------------------------------------------------------------------------
// The text.

namespace {

// The subject stands in only when there is no description, so a document with both shows the
// description. Empty facts give no line, but the frame is ended in any case, before the reader
// writes its text.
void WriteFrame(layout::Writer& W, const Frame& F) {
  const std::pair<layout::Field, const std::string*> Lines[] = {
      {layout::Field::Title, &F.Title},
      {layout::Field::Author, &F.Author},
      {layout::Field::Description, F.Description.empty() ? &F.Subject : &F.Description},
      {layout::Field::Keywords, &F.Keywords}};
  for (const auto& [Field, Value] : Lines)
    if (!Value->empty()) W.FieldText(Field, *Value);
  W.EndFrame();
}

}  // namespace

// The layout writer puts its text into the capped output O, so O is made first and outlives it.
// The frame is written here, the body by the reader that ReadOffice left in D; without a reader
// the text is the frame alone.
ConvertStatus WriteOffice(Document& D, TextWriter Writer, const ConvertOptions& Options) {
  auto O = std::make_unique<CappedOutput>(Writer, Options);
  auto W = std::make_unique<layout::Writer>(O->Out, layout::WriterOptionsOf(Options));
  WriteFrame(*W, D.Facts);
  Run R{D.Zip, *W, Options, O->Out.Failed};
  ConvertStatus S = ConvertStatus::Done;
  if (D.Reader != nullptr) S = D.Reader->Write(R);
  W->Finish();
  const bool Stopped = W->Stopped();
  // The order matters: Stopped is asked while the writer still exists, the writer is destroyed,
  // and only then is the output flushed, so nothing it still had to write is left behind.
  W.reset();
  Flush(O->Out);
  // The first cause that applies is the answer: the text's cap, the inflate limit, the
  // destination, the layout writer, the reader, and last a missing part. So a text that was both
  // capped and incomplete answers TextTooLong.
  if (O->Reached(Options)) return ConvertStatus::TextTooLong;
  // PartFault lets an overrun of the inflate limit pass as no fault, so it is here that it is told
  // and becomes a status.
  if (D.Zip.PastInflateLimit()) {
    TellProblem(Options, InflatedMessage(Options.MaxInflated));
    return ConvertStatus::TextTooLong;
  }
  if (O->Status != ConvertStatus::Done) return O->Status;
  if (Stopped) return ConvertStatus::TempFileFailed;
  if (S != ConvertStatus::Done) return S;
  return R.Incomplete ? ConvertStatus::BookIncomplete : ConvertStatus::Done;
}

ConvertStatus ConvertOffice(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) {
  DocumentPtr D;
  Format Found = Format::None;
  const ConvertStatus S = ReadOffice(D, Source, Options, Found);
  if (S != ConvertStatus::Done) return S;
  // Must come before D is used: with no format found ReadOffice answers Done but leaves D empty.
  // It also told no problem in that case, so the reason is given here.
  if (Found == Format::None) {
    TellProblem(Options, "it is no document this program reads (a presentation, or another program's compound file)");
    return ConvertStatus::BookUnreadable;
  }
  return WriteOffice(*D, Writer, Options);
}

}  // namespace htm2txt::office
