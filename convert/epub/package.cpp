// The package of a book, read in its order: META-INF/encryption.xml (a
// protected book stops here), META-INF/container.xml for the package
// document's path, then the package document's metadata, manifest and spine.
#include "convert/epub/package.h"

#include <algorithm>
#include <string>

#include "convert/chars/collapsed.h"
#include "convert/chars/shown.h"
#include "convert/xml/reader.h"
#include "convert/html/tokenizer.h"

namespace htm2txt::epub {

using xml::AppendBounded, xml::AttributeOf, xml::QuietSink, xml::ReadXml, xml::XmlAttribute, xml::XmlHandler,
    xml::XmlDocumentLimit, xml::XmlValueLimit;

namespace {

// Both fixed names go to Zip.Find as they stand; the package document's path is the one that first
// passes through ResolveHref.
constexpr std::string_view ContainerPath = "META-INF/container.xml";
constexpr std::string_view EncryptionPath = "META-INF/encryption.xml";

// Font obfuscation (the IDPF's and Adobe's) hides fonts, not text.
constexpr std::string_view FontObfuscation[] = {"http://www.idpf.org/2008/embedding", "http://ns.adobe.com/pdf/enc#RC"};

// What went wrong reading one of the package's documents: a bound passed,
// or the zip's fault.
std::string Why(std::string_view Path, const XmlHandler& Handler, zip::Fault F) {
  // Callers come here only with a fault other than None. The bound is looked at first because its
  // text says which limit was passed, while F can only be described in general.
  if (!Handler.Exceeded.empty()) return Shown(Path) + " goes past a bound: " + Handler.Exceeded;
  return Shown(Path) + ": " + std::string(zip::Describe(F));
}

// encryption.xml: every EncryptionMethod's Algorithm.
class EncryptionHandler final : public XmlHandler {
 public:
  bool Protected = false;
  void Start(std::string_view Name, const std::vector<XmlAttribute>& Attributes) override {
    if (Name != "encryptionmethod") return;
    const std::string* Algorithm = AttributeOf(Attributes, "algorithm");
    // A method without an algorithm counts as protection too, since nothing shows that it covers
    // fonts alone.
    if (Algorithm == nullptr ||
        std::find(std::begin(FontObfuscation), std::end(FontObfuscation), *Algorithm) == std::end(FontObfuscation))
      Protected = true;
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// container.xml: the first rootfile's full-path.
class ContainerHandler final : public XmlHandler {
 public:
  std::string Path;
  // Kept apart from Path, so that an empty full-path still counts as found.
  bool Found = false;
  void Start(std::string_view Name, const std::vector<XmlAttribute>& Attributes) override {
    if (Name != "rootfile" || Found) return;
    const std::string* MediaType = AttributeOf(Attributes, "media-type");
    const std::string* FullPath = AttributeOf(Attributes, "full-path");
    // A rootfile without a media type is taken; one with another type, or without a path, is
    // passed over and the search goes on to the next.
    if (FullPath == nullptr || (MediaType != nullptr && *MediaType != "application/oebps-package+xml")) return;
    Path = *FullPath;
    Found = true;
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// The package document.
class PackageHandler final : public XmlHandler {
 public:
  explicit PackageHandler(Package& Into) : Into(Into) {}

  // The manifest's ids and hrefs and the spine's idrefs, end to end in one
  // pool: a book of 10^5 chapters costs a few MB, not a string each.
  struct Span {
    // Offsets rather than views, because Pool moves its bytes as it grows and a view taken earlier
    // would dangle.
    uint32_t At, Length;
  };
  struct Item {
    Span Id, Href;
  };
  std::string Pool;
  std::vector<Item> Manifest;
  std::vector<Span> Linear, Aside;  // idrefs

  // The view holds only until the next Keep. A Span that went past the bound still starts within
  // Pool, so substr does not throw and gives what bytes there are.
  std::string_view Of(Span S) const { return std::string_view(Pool).substr(S.At, S.Length); }
  Span Keep(const std::string& Text) {
    // Both casts are exact for text that is kept, as PoolLimit is far below 2^32. The Span is made
    // before the append, so At is where the text will start.
    Span S{static_cast<uint32_t>(Pool.size()), static_cast<uint32_t>(Text.size())};
    if (Pool.size() + Text.size() > PoolLimit)
      Exceed("more than " + std::to_string(PoolLimit >> 20) + " MiB of manifest ids, paths and spine idrefs");
    else
      Pool += Text;
    return S;
  }
  // The manifest sorted by id, its first item of each id kept.
  void SortManifest() {
    // The sort must be stable: lower_bound lands on the first of equal ids, which is then the
    // first in the document. Ids b, a, b become a, b (the first), b (the second), and Find("b")
    // gives the first.
    std::stable_sort(Manifest.begin(), Manifest.end(),
                     [&](const Item& a, const Item& b) { return Of(a.Id) < Of(b.Id); });
  }
  // Works only after SortManifest. The pointer is into Manifest, so it holds until the manifest
  // changes; null means that no item has the id.
  const Item* Find(std::string_view Id) const {
    auto At = std::lower_bound(Manifest.begin(), Manifest.end(), Id,
                               [&](const Item& a, std::string_view b) { return Of(a.Id) < b; });
    return At != Manifest.end() && Of(At->Id) == Id ? &*At : nullptr;
  }

  void Start(std::string_view Name, const std::vector<XmlAttribute>& Attributes) override {
    if (Name == "metadata") {
      // While a value is being captured, elements inside it open no capture of their own, so their
      // text joins the outer value.
      InMetadata = true;
    } else if (InMetadata && Capture == nullptr) {
      // Cleared for each new element, or a creator without an id or role would inherit those of
      // the one before.
      Captured.clear();
      CapturedId.clear();
      CapturedRole = Role::None;
      if (Name == "title" && !TitleSeen) {
        // Title and description are captured straight into the package and tidied by ReadPackage.
        // An empty first title still counts as seen, so a second one is ignored.
        Capture = &Into.Title, TitleSeen = true;
      } else if (Name == "creator") {
        Capture = &Captured;
        if (const std::string* Id = AttributeOf(Attributes, "id")) CapturedId = *Id;
        if (const std::string* R = AttributeOf(Attributes, "role")) CapturedRole = RoleOf(*R);
      } else if (Name == "description" && !DescriptionSeen) {
        Capture = &Into.Description, DescriptionSeen = true;
      } else if (Name == "subject") {
        Capture = &Captured;
      } else if (Name == "meta") {
        // EPUB 3 gives a creator its role apart: <meta refines="#id" property="role">
        const std::string* Property = AttributeOf(Attributes, "property");
        const std::string* Refines = AttributeOf(Attributes, "refines");
        // The value of refines must be a fragment: "#c1" gives the id "c1", matched with creators
        // later, in KeepAuthors. The role itself is the element's text, read when it ends.
        if (Property != nullptr && Collapsed(*Property) == "role" && Refines != nullptr && !Refines->empty() &&
            (*Refines)[0] == '#') {
          Capture = &Captured;
          CapturedId = Refines->substr(1);
        }
      }
      // End needs this name twice: to know which end tag closes the capture, and to choose the
      // list the value goes to.
      if (Capture != nullptr) CaptureName = Name;
    } else if (Name == "item") {
      const std::string* Id = AttributeOf(Attributes, "id");
      const std::string* Href = AttributeOf(Attributes, "href");
      if (Id == nullptr || Href == nullptr) return;
      if (Manifest.size() == ManifestLimit)
        return Exceed("more than " + std::to_string(ManifestLimit) + " items in the manifest");
      Manifest.push_back({Keep(*Id), Keep(*Href)});
    } else if (Name == "itemref") {
      const std::string* Idref = AttributeOf(Attributes, "idref");
      // Only the exact value "no" sets a document aside; an absent attribute or another value
      // leaves it in the reading order.
      const std::string* IsLinear = AttributeOf(Attributes, "linear");
      if (Idref == nullptr) return;
      if (Linear.size() + Aside.size() == SpineLimit)
        return Exceed("more than " + std::to_string(SpineLimit) + " items in the spine");
      (IsLinear != nullptr && *IsLinear == "no" ? Aside : Linear).push_back(Keep(*Idref));
    }
  }
  void End(std::string_view Name) override {
    if (Name == "metadata") InMetadata = false;
    if (Capture == nullptr || Name != CaptureName) return;
    // A title or description is already in its place; only values gathered in Captured still have
    // to be filed.
    if (Capture == &Captured) {
      std::string Value = Collapsed(Captured);
      // Equality is enough, because each value kept adds one to the sum of the three lists. With a
      // limit of 10,000 the value after the 10,000th is refused; empty values are dropped and not
      // counted.
      if (!Value.empty() && Creators.size() + Roles.size() + Into.Subjects.size() == MetadataValueLimit)
        Exceed("more than " + std::to_string(MetadataValueLimit) + " authors and subjects");
      else if (Value.empty())
        ;
      else if (CaptureName == "creator")
        Creators.push_back({std::move(Value), std::move(CapturedId), CapturedRole});
      else if (CaptureName == "meta")
        Roles.push_back({std::move(CapturedId), RoleOf(Value)});
      else
        Into.Subjects.push_back(std::move(Value));
    }
    Capture = nullptr;
  }

  // The creators that are authors, in their order: a creator is one unless
  // every role it is given is another ("trl", "edt", "ill").
  void KeepAuthors() {
    // Runs once the whole document is read, since a role may stand before or after its creator.
    // The order among equal ids does not matter, as the strongest role is taken; Creators keeps
    // document order.
    std::sort(Roles.begin(), Roles.end(), [](const Refined& a, const Refined& b) { return a.Id < b.Id; });
    for (Creator& C : Creators) {
      Role Given = C.Given;
      // A creator without an id must not be looked up, or it would match a role whose refines was
      // a bare "#".
      if (!C.Id.empty()) {
        auto At = std::lower_bound(Roles.begin(), Roles.end(), C.Id,
                                   [](const Refined& a, const std::string& b) { return a.Id < b; });
        // A creator marked "trl" starts as Other; a refinement "aut" raises it to Author and it is
        // kept. With "edt" instead it stays Other and is dropped. With no role it stays None and
        // is kept.
        for (; At != Roles.end() && At->Id == C.Id; ++At) Given = std::max(Given, At->Given);
      }
      if (Given != Role::Other) Into.Authors.push_back(std::move(C.Name));
    }
  }
  void Text(std::string_view Utf8) override {
    if (Capture == nullptr) return;
    // Counted by how much the string grew, so bytes that AppendBounded leaves out cost nothing.
    // The total runs over all captured values, before white space is collapsed, and is never
    // reset.
    const std::size_t Before = Capture->size();
    AppendBounded(*Capture, Utf8, XmlValueLimit);
    MetadataBytes += Capture->size() - Before;
    if (MetadataBytes > MetadataLimit)
      Exceed("more than " + std::to_string(MetadataLimit >> 20) + " MiB of metadata (title, authors, description, subjects)");
  }

 private:
  Package& Into;
  bool InMetadata = false;
  std::string* Capture = nullptr;
  std::string CaptureName;
  std::string Captured;
  // A creator's role as far as authorship goes, ordered so that the
  // strongest of several roles wins: one that is "aut" among others is an author.
  enum class Role : uint8_t { None, Other, Author };
  static Role RoleOf(std::string_view Value) {
    const std::string Code = Collapsed(Value);
    if (Code.empty()) return Role::None;
    // Or-ing 0x20 turns an upper-case ASCII letter into its lower case, so "AUT" and "Aut" match
    // too: 'A' is 0x41, and 0x41 | 0x20 is 0x61, 'a'.
    return Code.size() == 3 && (Code[0] | 0x20) == 'a' && (Code[1] | 0x20) == 'u' && (Code[2] | 0x20) == 't'
               ? Role::Author
               : Role::Other;
  }
  struct Creator {
    std::string Name, Id;
    Role Given;
  };
  struct Refined {
    std::string Id;
    Role Given;
  };
  std::vector<Creator> Creators;
  std::vector<Refined> Roles;
  std::string CapturedId;
  Role CapturedRole = Role::None;
  bool TitleSeen = false, DescriptionSeen = false;
  std::size_t MetadataBytes = 0;
};

// Collects a fragment of markup's text only.
class TextOnly final : public QuietSink {
 public:
  std::string Text;
  void Characters(std::string_view T) override { AppendBounded(Text, T, XmlValueLimit); }
  // Keeps words on both sides of a tag apart: "One<p>Two" becomes "One Two". Surplus spaces go
  // when PlainText collapses the text.
  void BeginTag(html::TagKind) override { AppendBounded(Text, " ", XmlValueLimit); }
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PlainText(std::string_view Html) {
  TextOnly Sink;
  html::Tokenizer Tokenizer(Sink);
  Tokenizer.Feed(Html.data(), Html.size());
  // The text is complete only once the tokenizer knows the input has ended, so this comes before
  // Sink.Text is read.
  Tokenizer.Finish();
  return Collapsed(Sink.Text);
}

std::string ResolveHref(std::string_view Base, std::string_view Href) {
  // Cut before decoding, so an escaped "%23" stays in the name as '#' and does not start a
  // fragment.
  Href = Href.substr(0, Href.find('#'));
  std::string Decoded;
  for (std::size_t i = 0; i < Href.size(); ++i) {
    // An escape needs two hex digits after the '%', else the '%' is kept as it is: "a%20b" gives
    // "a b", "100%" stays "100%". Decoded bytes are not looked at again, so "%2520" gives "%20".
    if (Href[i] == '%' && i + 2 < Href.size() + 0 && HexValue(Href[i + 1]) >= 0 && HexValue(Href[i + 2]) >= 0) {
      Decoded += static_cast<char>(HexValue(Href[i + 1]) * 16 + HexValue(Href[i + 2]));
      i += 2;
    } else {
      Decoded += Href[i];
    }
  }
  // A leading '/' means the root of the zip, so Base is left out. With Base "OEBPS/text/",
  // "../img/a.png" becomes "OEBPS/text/../img/a.png" here and "OEBPS/img/a.png" after the loop.
  const std::string Joined = !Decoded.empty() && Decoded[0] == '/' ? Decoded.substr(1) : std::string(Base) + Decoded;
  // Views into Joined, which therefore has to stay unchanged until Out is built.
  std::vector<std::string_view> Segments;
  std::string_view Rest = Joined;
  for (;;) {
    const std::size_t Slash = Rest.find('/');
    const std::string_view Segment = Rest.substr(0, Slash);
    if (Segment == "..") {
      // A ".." with nothing left to remove is dropped, so the name cannot climb above the zip's
      // root: "../../x" from "OEBPS/" is "x".
      if (!Segments.empty()) Segments.pop_back();
    } else if (Segment != "." && !(Segment.empty() && Slash != std::string_view::npos)) {
      // Empty segments inside the path are dropped ("a//b" is "a/b"), but an empty last one is
      // kept, so "text/" keeps its slash.
      Segments.push_back(Segment);
    }
    if (Slash == std::string_view::npos) break;
    Rest.remove_prefix(Slash + 1);
  }
  std::string Out;
  for (std::size_t i = 0; i < Segments.size(); ++i) {
    if (i > 0) Out += '/';
    Out += Segments[i];
  }
  return Out;
}

// Into is filled while the document is read, so after a problem it may hold part of the metadata.
PackageProblem ReadPackage(zip::Archive& Zip, Package& Into) {
  // The file is optional: without it the book counts as unprotected.
  if (const zip::Entry* Encryption = Zip.Find(EncryptionPath)) {
    EncryptionHandler Handler;
    if (zip::Fault F = ReadXml(Zip, *Encryption, Handler, XmlDocumentLimit); F != zip::Fault::None)
      return {false, Why(EncryptionPath, Handler, F)};
    if (Handler.Protected) return {true, "is protected (DRM) and cannot be read"};
  }
  const zip::Entry* Container = Zip.Find(ContainerPath);
  if (Container == nullptr) return {false, "the book has no META-INF/container.xml"};
  ContainerHandler Where;
  if (zip::Fault F = ReadXml(Zip, *Container, Where, XmlDocumentLimit); F != zip::Fault::None)
    return {false, Why(ContainerPath, Where, F)};
  if (!Where.Found) return {false, "META-INF/container.xml names no package document"};
  // The path in container.xml counts from the zip's root, hence the empty Base.
  const std::string PackagePath = ResolveHref("", Where.Path);
  const zip::Entry* Document = Zip.Find(PackagePath);
  if (Document == nullptr) return {false, "the package document " + Shown(PackagePath) + " is missing from the book"};
  PackageHandler Handler(Into);
  if (zip::Fault F = ReadXml(Zip, *Document, Handler, XmlDocumentLimit); F != zip::Fault::None)
    return {false, Why(PackagePath, Handler, F)};
  Handler.KeepAuthors();
  Into.Title = Collapsed(Into.Title);
  // The XML reader has already undone the escapes, so markup written as &lt;p&gt; is a real tag by
  // now and can be removed.
  Into.Description = PlainText(Into.Description);
  const std::size_t Slash = PackagePath.rfind('/');
  // The folder with its slash, as ResolveHref wants it: "OEBPS/content.opf" gives "OEBPS/",
  // "content.opf" gives "".
  const std::string Base = Slash == std::string::npos ? "" : PackagePath.substr(0, Slash + 1);
  Handler.SortManifest();
  // One bit for each zip entry, shared by both parts. The linear part goes first, so a document
  // named in both is listed in Spine alone.
  std::vector<bool> Listed(Zip.Entries().size());
  // The spine's missing documents by their idref (one manifest item each),
  // counted once each; a missing document out of the reading order is not
  // missed.
  std::vector<PackageHandler::Span> Missing;
  // With no linear document the first part is empty and the second fills Spine, so its missing
  // documents are reported as well.
  const bool AllAside = Handler.Linear.empty();
  const std::pair<const std::vector<PackageHandler::Span>*, std::vector<uint32_t>*> Parts[] = {
      {&Handler.Linear, &Into.Spine}, {&Handler.Aside, AllAside ? &Into.Spine : &Into.NonLinear}};
  for (const auto& [Part, Documents] : Parts) {
    Documents->reserve(Part->size());
    for (const PackageHandler::Span Idref : *Part) {
      const PackageHandler::Item* Item = Handler.Find(Handler.Of(Idref));
      // An idref the manifest lacks is reported as its own missing document.
      std::string Name;
      if (Item == nullptr) Name.append("#").append(Handler.Of(Idref));
      else Name = ResolveHref(Base, Handler.Of(Item->Href));
      const zip::Entry* E = Item == nullptr ? nullptr : Zip.Find(Name);
      if (E != nullptr) {
        // A document is read once, however often the spine names it: a
        // small zip naming one huge chapter 10^5 times is a bomb too.
        const std::size_t Index = static_cast<std::size_t>(E - Zip.Entries().data());
        if (!Listed[Index]) Documents->push_back(static_cast<uint32_t>(Index));
        Listed[Index] = true;
      } else if (Documents == &Into.Spine) {
        Missing.push_back(Idref);
        // The search for a duplicate runs over at most MissingNamed names, so it stays cheap
        // however long the spine is.
        if (Into.Missing.size() < MissingNamed &&
            std::find(Into.Missing.begin(), Into.Missing.end(), Name) == Into.Missing.end())
          Into.Missing.push_back(std::move(Name));
      }
    }
  }
  // Compared by text, not by offset, since a repeated idref is stored in Pool again at another
  // place.
  const auto Less = [&](PackageHandler::Span a, PackageHandler::Span b) { return Handler.Of(a) < Handler.Of(b); };
  const auto Same = [&](PackageHandler::Span a, PackageHandler::Span b) { return Handler.Of(a) == Handler.Of(b); };
  std::sort(Missing.begin(), Missing.end(), Less);
  // The sort has put equal idrefs side by side, as unique needs: c9, c2, c9 becomes c2, c9, c9 and
  // counts 2.
  Into.MissingCount = static_cast<std::size_t>(std::unique(Missing.begin(), Missing.end(), Same) - Missing.begin());
  // Missing documents are no problem in this sense: the package counts as read, and the caller
  // finds them in Into.
  return {};
}

}  // namespace htm2txt::epub
