// A PDF opened: objects loaded on demand through the index, the page tree
// walked once, the info dictionary and XMP read; pages interpreted when
// asked for (content.cpp).
#include <algorithm>
#include <cstring>
#include <new>

#include "convert/chars/utf8.h"
#include "convert/pdf/document.h"

namespace htm2txt::pdf {

// ---- Bytes and objects

bool DocumentState::ReadAt(int64_t Offset, int64_t Count, std::string& Out) const {
  // Out holds whatever arrived, even when the result is false, so callers can use a partial read
  // by looking at its size.
  Out.clear();
  if (Offset < 0 || Offset >= Source.Size || Count <= 0) return Offset >= 0 && Count == 0;
  // A read that runs past the end is shortened and still succeeds: 2048 bytes asked for 100 before
  // the end give 100 bytes and true. False after this point means the source stopped early.
  Count = std::min(Count, Source.Size - Offset);
  Out.resize(static_cast<std::size_t>(Count));
  int64_t Done = 0;
  while (Done < Count) {
    // The source takes its count as int32_t, so a large read goes in pieces of at most 16 MiB.
    int32_t Piece = static_cast<int32_t>(std::min<int64_t>(Count - Done, 1 << 24));
    int32_t Got = Source.ReadAt(Source.Context, Offset + Done, Out.data() + Done, Piece);
    if (Got <= 0) break;
    Done += Got;
  }
  Out.resize(static_cast<std::size_t>(Done));
  return Done == Count;
}

namespace {

}  // namespace

// Parses "N G obj" and the value after it at Offset. A Number of UINT32_MAX accepts whichever
// object stands there; otherwise a different number fails, which is how Load notices a wrong index
// entry.
bool DocumentState::ReadIndirect(int64_t Offset, uint32_t Number, Object& Out) {
  DocumentState& S = *this;
  std::string Window;
  // The object's size isn't known beforehand, so the window grows fourfold (2048, 8192, 32768...)
  // and the parse starts over from Offset each time the text runs out.
  for (int64_t Size = 2048;; Size *= 4) {
    if (!S.ReadAt(Offset, Size, Window) && Window.empty()) return false;
    // When the window already touches the end of the file, a larger one would bring nothing new,
    // so running out is then final.
    bool Whole = Offset + static_cast<int64_t>(Window.size()) >= S.Source.Size;
    Lexer Lex(Window);
    if (Lex.Next() != Token::Int || (Number != UINT32_MAX && Lex.Int != Number) || Lex.Int < 0 || Lex.Int >= ObjectLimit) return false;
    if (Number == UINT32_MAX) Number = static_cast<uint32_t>(Lex.Int);
    if (Lex.Next() != Token::Int) return false;
    int64_t Gen = Lex.Int;
    if (Lex.Next() != Token::Keyword || Lex.Text != "obj") return false;
    bool RanOut = false;
    bool Good = ParseObject(Lex, Out, &RanOut);
    bool Grow = !Whole && Size < ObjectBytesLimit;
    if (!Good) {
      if (RanOut && Grow) continue;
      // "N G obj endobj" and the like: a null, as readers take it.
      if (Lex.Text == "endobj") {
        Out = Object();
        return true;
      }
      return false;
    }
    if (Out.K == Kind::Dict) {
      const char* After = Lex.At;
      Token T = Lex.Next();
      // The window ended right behind the dictionary, so a "stream" keyword may still follow.
      // Without another round a stream would be taken for a plain dictionary.
      if (T == Token::End && Grow) continue;
      if (T == Token::Keyword && Lex.Text == "stream") {
        const char* P = Lex.At;
        // The data begins after one line end, which may be CR LF, LF or a lone CR.
        if (P < Lex.Stop && *P == '\r') ++P;
        if (P < Lex.Stop && *P == '\n') ++P;
        Out.K = Kind::Stream;
        // A stream keeps only the file position of its data: an object at 1000 whose data starts
        // 57 bytes into the window gets 1057. RawStream reads from there, and uses the owner
        // numbers for decryption.
        Out.Int = Offset + (P - Lex.Begin);
        Out.Owner = Number;
        Out.OwnerGen = static_cast<uint32_t>(Gen);
      }
      Lex.At = After;
    }
    // Strings are decrypted here, where number and generation are known. The encryption
    // dictionary's own object is left as it stands. Members of object streams don't pass through
    // here, as their container is decrypted as a whole.
    if (S.Crypt.On && Number != S.Crypt.EncryptObject) S.DecryptStrings(Out, Number, static_cast<uint32_t>(Gen));
    return true;
  }
}

namespace {

// Takes an object out of a decoded object stream. The decoded streams are kept in a list with the
// most recently used in front, so that neighbouring objects don't decode the same stream again.
bool LoadFromStream(DocumentState& S, uint32_t StreamNumber, uint32_t At, uint32_t Number, Object& Out) {
  auto Found = std::find_if(S.ObjectStreams.begin(), S.ObjectStreams.end(),
                            [&](const ObjectStream& O) { return O.Number == StreamNumber; });
  if (Found == S.ObjectStreams.end()) {
    Object Stream;
    if (!S.Load(StreamNumber, Stream) || Stream.K != Kind::Stream) return false;
    const Object* N = Stream.Find("N");
    const Object* First = Stream.Find("First");
    if (!N || !First || N->K != Kind::Int || First->K != Kind::Int || N->Int < 0 || First->Int < 0) return false;
    ObjectStream O;
    O.Number = StreamNumber;
    if (!S.StreamData(Stream, O.Data)) return false;
    Lexer Lex(O.Data);
    // The header is a run of "number offset" pairs ending at First. N is only an upper bound, so
    // an exaggerated count can't run the loop into the objects themselves.
    for (int64_t i = 0; i < N->Int && Lex.Offset() < First->Int; ++i) {
      if (Lex.Next() != Token::Int) break;
      int64_t Member = Lex.Int;
      if (Lex.Next() != Token::Int) break;
      // Offsets count from First: with First 20, the pair "7 35" puts object 7 at byte 55 of the
      // decoded data.
      int64_t Where = Lex.Int + First->Int;
      // Dropping a pair moves the later ones forward, so a position from the index may no longer
      // fit; the lookup below allows for that.
      if (Member < 0 || Member >= ObjectLimit || Where < 0 || Where >= static_cast<int64_t>(O.Data.size())) continue;
      O.Members.emplace_back(static_cast<uint32_t>(Member), static_cast<uint32_t>(Where));
    }
    // Eight bytes stand for one pair of 32-bit numbers. The eviction below must subtract by the
    // same formula, or the running total drifts.
    S.ObjectStreamBytes += O.Data.size() + O.Members.size() * 8;
    S.ObjectStreams.push_front(std::move(O));
    // The stream just added is in front and is never evicted, even if it exceeds the cache limit
    // alone, because it is read right after this.
    while (S.ObjectStreams.size() > 1 && S.ObjectStreamBytes > ObjectStreamCacheBytes) {
      const ObjectStream& Old = S.ObjectStreams.back();
      S.ObjectStreamBytes -= Old.Data.size() + Old.Members.size() * 8;
      S.ObjectStreams.pop_back();
    }
    Found = S.ObjectStreams.begin();
  } else if (Found != S.ObjectStreams.begin()) {
    S.ObjectStreams.splice(S.ObjectStreams.begin(), S.ObjectStreams, Found);
    Found = S.ObjectStreams.begin();
  }
  const ObjectStream& O = *Found;
  uint32_t Where = UINT32_MAX;
  // The position from the index is only a hint and counts when the number there agrees. Otherwise
  // the whole list is searched, and the last entry wins if a number occurs twice.
  if (At < O.Members.size() && O.Members[At].first == Number) {
    Where = O.Members[At].second;
  } else {
    for (const auto& [Member, Offset] : O.Members)
      if (Member == Number) Where = Offset;
  }
  if (Where == UINT32_MAX) return false;
  Lexer Lex(std::string_view(O.Data).substr(Where));
  return ParseObject(Lex, Out);
}

}  // namespace

// Loading an object may load its object stream, which comes back through here; LoadDepth bounds
// that recursion. Out is only meaningful when the result is true.
bool DocumentState::Load(uint32_t Number, Object& Out) {
  if (Number >= Index.size() || LoadDepth >= ReferenceChainLimit) return false;
  Place P = Index[Number];
  ++LoadDepth;
  bool Good = false;
  if (P.Type() == Place::InFile) {
    Good = ReadIndirect(static_cast<int64_t>(P.Offset()), Number, Out);
    // A rebuild is tried only from the outermost load and only if none has been done. The index is
    // then consulted afresh, since the old place has just proved wrong.
    if (!Good && !Repaired && LoadDepth == 1) {
      Problem("object " + std::to_string(Number) + " is not where the cross-reference table says");
      if (Repair()) Good = Index.size() > Number && Index[Number].Type() == Place::InFile &&
                           ReadIndirect(static_cast<int64_t>(Index[Number].Offset()), Number, Out);
    }
  } else if (P.Type() == Place::InStream) {
    // An object said to lie inside itself is refused at once.
    Good = P.StreamNumber() != Number && LoadFromStream(*this, P.StreamNumber(), P.IndexInStream(), Number, Out);
  }
  --LoadDepth;
  return Good;
}

// The result refers to Value, to Holder or to the shared null object, so Holder must outlive its
// use and must not be reused meanwhile. A target that can't be loaded counts as null.
const Object& DocumentState::Resolve(const Object& Value, Object& Holder) {
  if (Value.K != Kind::Ref) return Value;
  int64_t Number = Value.Int;
  for (int i = 0; i < ReferenceChainLimit; ++i) {
    if (Number < 0 || Number >= ObjectLimit || !Load(static_cast<uint32_t>(Number), Holder)) return NullObject();
    if (Holder.K != Kind::Ref) return Holder;
    // Only a direct self-reference is seen here. A longer ring, such as 5 to 6 to 5, ends when the
    // loop reaches ReferenceChainLimit, and both give the same message.
    if (Holder.Int == Number) break;
    Number = Holder.Int;
  }
  Problem("object " + std::to_string(Value.Int) + " refers to itself");
  return NullObject();
}

// A missing key and an unresolvable reference both come back as the null object, so callers just
// test the kind.
const Object& DocumentState::Get(const Object& Dict, std::string_view Key, Object& Holder) {
  const Object* V = Dict.Find(Key);
  return V ? Resolve(*V, Holder) : NullObject();
}

bool DocumentState::RawStream(const Object& Stream, std::string& Raw, bool* Cut, std::size_t Limit) {
  if (Cut) *Cut = false;
  if (Stream.K != Kind::Stream) return false;
  int64_t Start = Stream.Int;
  Object Holder;
  const Object& LengthValue = Get(Stream, "Length", Holder);
  int64_t Length = LengthValue.K == Kind::Int ? LengthValue.Int : -1;
  Raw.clear();
  bool Known = false;
  // A missing, non-integer, oversized or overlong /Length skips this attempt and goes to the
  // search below.
  if (Length >= 0 && Start + Length <= Source.Size && Length <= static_cast<int64_t>(Limit)) {
    // The length is right when "endstream" follows it.
    ReadAt(Start, Length + 32, Raw);
    // The read took 32 bytes more than the data, room for white space and the keyword. For a
    // length of 100, the scan starts at byte 100 and expects "endstream" after any white space;
    // data ending exactly with the file is accepted too.
    std::size_t P = static_cast<std::size_t>(Length);
    while (P < Raw.size() && IsPdfSpace(static_cast<unsigned char>(Raw[P]))) ++P;
    if (Raw.compare(P, 9, "endstream") == 0 || (P == Raw.size() && Start + Length == Source.Size)) {
      Raw.resize(static_cast<std::size_t>(Length));
      Known = true;
    }
  }
  if (!Known) {
    // A /Length that lies: the data runs to "endstream".
    Raw.clear();
    std::string Piece;
    int64_t At = Start;
    std::size_t Found = std::string::npos;
    while (Found == std::string::npos && Raw.size() <= Limit) {
      ReadAt(At, 1 << 16, Piece);
      if (Piece.empty()) break;
      // The nine letters of "endstream" may be split between two pieces, with at most eight in the
      // earlier one, so the search steps back by eight.
      std::size_t From = Raw.size() >= 8 ? Raw.size() - 8 : 0;
      Raw += Piece;
      At += static_cast<int64_t>(Piece.size());
      Found = Raw.find("endstream", From);
      // A short piece means the file has ended. With no "endstream" found, everything up to there
      // is kept as data and Cut stays false.
      if (Found == std::string::npos && Piece.size() < (1 << 16)) break;
    }
    if (Found != std::string::npos) {
      Raw.resize(Found);
      // The line end before "endstream" isn't data. LF goes first and CR second, so that CR LF is
      // removed whole.
      if (!Raw.empty() && Raw.back() == '\n') Raw.pop_back();
      if (!Raw.empty() && Raw.back() == '\r') Raw.pop_back();
    } else if (Raw.size() > Limit) {
      Raw.resize(Limit);
      if (Cut) *Cut = true;
    }
  }
  if (Crypt.On) {
    const Object* Type = Stream.Find("Type");
    // Cross-reference streams are stored unencrypted, and so is the XMP when the document says its
    // metadata is left out.
    bool Plain = Type && (Type->IsName("XRef") || (Type->IsName("Metadata") && !Crypt.EncryptMetadata));
    // A stream's own crypt filter naming Identity is not encrypted.
    const Object* Filter = Stream.Find("Filter");
    if (Filter && (Filter->IsName("Crypt") || (Filter->K == Kind::Array && !Filter->Items.empty() && Filter->Items[0].IsName("Crypt")))) {
      const Object* Parms = Stream.Find("DecodeParms");
      // Parameters run parallel to the filters. Crypt was matched as the first filter, so its
      // parameters are the first item.
      if (Parms && Parms->K == Kind::Array && !Parms->Items.empty()) Parms = &Parms->Items[0];
      const Object* Name = Parms ? Parms->Find("Name") : nullptr;
      // A crypt filter without a name means Identity by default.
      if (!Name || Name->IsName("Identity")) Plain = true;
    }
    if (!Plain) DecryptStream(Raw, Stream.Owner, Stream.OwnerGen);
  }
  return true;
}

// The common frame of StreamData and StreamPieces: fetch the raw bytes, decode, and report Cut if
// either stage was shortened. Cut is set on failure as well, so callers needn't initialise it.
bool DocumentState::Decoded(const Object& Stream, bool* Cut, std::size_t Limit,
                            const std::function<bool(std::string, bool*)>& Decode) {
  std::string Raw;
  bool RawCut = false;
  if (!RawStream(Stream, Raw, &RawCut, Limit)) {
    if (Cut) *Cut = false;
    return false;
  }
  bool StageCut = false;
  bool Good = Decode(std::move(Raw), &StageCut);
  if (Cut) *Cut = RawCut || StageCut;
  return Good;
}

// Limit applies twice, to the stored bytes and again to the decoded ones, as a small stream can
// expand a great deal.
bool DocumentState::StreamData(const Object& Stream, std::string& Out, bool* Cut, std::size_t Limit) {
  Out.clear();
  return Decoded(Stream, Cut, Limit, [&](std::string Raw, bool* StageCut) { return DecodeStream(Stream, std::move(Raw), Out, StageCut, Limit); });
}

bool DocumentState::StreamPieces(const Object& Stream, const std::function<void(std::string_view)>& Take, bool* Cut,
                                 std::size_t Limit) {
  return Decoded(Stream, Cut, Limit,
                 [&](std::string Raw, bool* StageCut) { return DecodeStreamPieces(Stream, std::move(Raw), Limit, StageCut, Take); });
}

// ---- The page tree

namespace {

// Walks the tree depth first with its own stack instead of recursion. The results are cleared
// first because OpenState may run this again after a repair.
bool ReadPageTree(DocumentState& S) {
  S.PageObjects.clear();
  S.PageParents.clear();
  S.Nodes.clear();
  Object RootHolder, PagesHolder;
  Object Root = S.Get(S.Trailer, "Root", RootHolder);
  if (!Root.IsDict()) return false;
  const Object* Pages = Root.Find("Pages");
  // Nodes are tracked by object number, so the root of the tree must be a reference.
  if (!Pages || Pages->K != Kind::Ref) return false;
  struct Pending {
    int64_t Number;
    int32_t Parent;
    int Depth;
  };
  std::vector<Pending> Stack{{Pages->Int, -1, 0}};
  std::vector<bool> Seen(S.Index.size());
  while (!Stack.empty()) {
    Pending P = Stack.back();
    Stack.pop_back();
    if (P.Number < 0 || static_cast<std::size_t>(P.Number) >= Seen.size()) continue;
    // This stops cycles, and also means that a page listed twice is counted once.
    if (Seen[static_cast<std::size_t>(P.Number)]) {
      S.Problem("the page tree refers back to object " + std::to_string(P.Number));
      continue;
    }
    Seen[static_cast<std::size_t>(P.Number)] = true;
    Object Node;
    if (!S.Load(static_cast<uint32_t>(P.Number), Node) || !Node.IsDict()) continue;
    const Object* Type = Node.Find("Type");
    Object KidsHolder;
    const Object& Kids = S.Get(Node, "Kids", KidsHolder);
    // A Kids array makes an inner node even if /Type is missing or odd; only an explicit Page
    // overrules it.
    if (Kids.K == Kind::Array && !(Type && Type->IsName("Page"))) {
      if (P.Depth >= PageTreeDepthLimit) {
        S.Problem("the page tree is nested too deeply");
        continue;
      }
      int32_t Here = static_cast<int32_t>(S.Nodes.size());
      Object Inherits;
      Inherits.K = Kind::Dict;
      // Each node starts from a copy of its parent's inherited values and then puts its own over
      // them. A parent with MediaBox and Rotate 90 and a child with Rotate 0 leave the child with
      // that MediaBox and Rotate 0.
      if (P.Parent >= 0) Inherits = S.Nodes[static_cast<std::size_t>(P.Parent)].Inherits;
      for (const char* Key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        const Object* Own = Node.Find(Key);
        if (!Own) continue;
        auto At = std::find_if(Inherits.Items.begin(), Inherits.Items.end(), [&](const Object& K) { return K.K == Kind::Name && K.Bytes == Key; });
        // Items alternates key and value, so a key stands at an even position. The test keeps a
        // value that happens to be an equal name from being taken for a key.
        if (At != Inherits.Items.end() && (At - Inherits.Items.begin()) % 2 == 0) {
          *(At + 1) = *Own;
        } else {
          Object Name;
          Name.K = Kind::Name;
          Name.Bytes = Key;
          Inherits.Items.push_back(std::move(Name));
          Inherits.Items.push_back(*Own);
        }
      }
      S.Nodes.push_back({static_cast<uint32_t>(P.Number), P.Parent, std::move(Inherits)});
      // Pushed backwards so that the first kid is popped first: for 4, 5, 6 the stack gets 6, 5,
      // 4, and all of 4's subtree comes before 5. This keeps the pages in reading order.
      for (std::size_t i = Kids.Items.size(); i-- > 0;)
        if (Kids.Items[i].K == Kind::Ref) Stack.push_back({Kids.Items[i].Int, Here, P.Depth + 1});
      continue;
    }
    // A leaf of some other type is still taken as a page if it has contents or a media box.
    if (Type && !Type->IsName("Page") && !Node.Find("Contents") && !Node.Find("MediaBox")) continue;
    if (static_cast<int>(S.PageObjects.size()) >= PageLimit) {
      S.Problem("the document has more than " + std::to_string(PageLimit) + " pages");
      break;
    }
    // PageObjects and PageParents stay in step, one entry each per page. The parent is an index
    // into Nodes, or -1 when the root itself is a page.
    S.PageObjects.push_back(static_cast<uint32_t>(P.Number));
    S.PageParents.push_back(P.Parent);
  }
  return true;
}

// ---- Metadata

std::string XmlText(std::string_view Xml) {
  std::string Out;
  for (std::size_t i = 0; i < Xml.size(); ++i) {
    if (Xml[i] != '&') {
      Out += Xml[i];
      continue;
    }
    std::size_t End = Xml.find(';', i);
    // No semicolon within ten characters means a bare ampersand, which is kept as text. The
    // longest useful form, "&#x10FFFF;", fits.
    if (End == std::string_view::npos || End - i > 10) {
      Out += '&';
      continue;
    }
    std::string_view E = Xml.substr(i + 1, End - i - 1);
    uint32_t C = 0;
    if (E == "amp") C = '&';
    else if (E == "lt") C = '<';
    else if (E == "gt") C = '>';
    else if (E == "quot") C = '"';
    else if (E == "apos") C = '\'';
    else if (E.size() > 1 && E[0] == '#') {
      bool Hex = E[1] == 'x' || E[1] == 'X';
      for (std::size_t k = Hex ? 2 : 1; k < E.size(); ++k) {
        char D = E[k];
        int V = D >= '0' && D <= '9' ? D - '0' : Hex && D >= 'a' && D <= 'f' ? D - 'a' + 10 : Hex && D >= 'A' && D <= 'F' ? D - 'A' + 10 : -1;
        // A bad digit ends the number but keeps what came before, so "&#65z;" gives "A". Testing C
        // before each multiplication keeps it from overflowing 32 bits.
        if (V < 0 || C > 0x10FFFF) break;
        C = C * (Hex ? 16 : 10) + static_cast<uint32_t>(V);
      }
    }
    // Unknown entities and a zero code leave the ampersand in place, and the rest follows as
    // ordinary text.
    if (!C) {
      Out += '&';
      continue;
    }
    utf8::Append(Out, C);
    i = End;
  }
  return Out;
}

// The text of an XMP property: <dc:title><rdf:Alt><rdf:li ...>Text</rdf:li>
// (the first item, joined with ", " for a list of authors) or its plain
// content, or an attribute pdf:Keywords="...".
std::string XmpField(std::string_view Xml, std::string_view Name, bool AllItems) {
  std::string Open(1, '<');
  Open.append(Name);
  std::size_t At = Xml.find(Open);
  // The name must end here, or "<dc:title" would also match a longer element name that begins the
  // same way.
  while (At != std::string_view::npos && At + Open.size() < Xml.size() &&
         !(Xml[At + Open.size()] == '>' || IsPdfSpace(static_cast<unsigned char>(Xml[At + Open.size()])) || Xml[At + Open.size()] == '/'))
    At = Xml.find(Open, At + 1);
  if (At == std::string_view::npos) {
    std::string Attribute(Name);
    Attribute += "=\"";
    std::size_t A = Xml.find(Attribute);
    if (A == std::string_view::npos) return {};
    A += Attribute.size();
    std::size_t E = Xml.find('"', A);
    return E == std::string_view::npos ? std::string() : XmlText(Xml.substr(A, E - A));
  }
  std::size_t Start = Xml.find('>', At);
  // A self-closed element has no content, so no closing tag is looked for.
  if (Start == std::string_view::npos || Xml[Start - 1] == '/') return {};
  std::string Close("</");
  Close.append(Name);
  Close += '>';
  std::size_t End = Xml.find(Close, Start);
  if (End == std::string_view::npos) return {};
  std::string_view Body = Xml.substr(Start + 1, End - Start - 1);
  if (Body.find("<rdf:li") == std::string_view::npos) return XmlText(Body);
  std::string Out;
  for (std::size_t Li = Body.find("<rdf:li"); Li != std::string_view::npos; Li = Body.find("<rdf:li", Li + 1)) {
    std::size_t S = Body.find('>', Li);
    std::size_t E = Body.find("</rdf:li>", Li);
    if (S == std::string_view::npos || E == std::string_view::npos || S > E) break;
    // Testing Out rather than counting items avoids a leading separator when the first items are
    // empty: "", "A", "B" give "A, B".
    if (!Out.empty()) Out += ", ";
    Out += XmlText(Body.substr(S + 1, E - S - 1));
    if (!AllItems) break;
  }
  return Out;
}

// Zero bytes are stripped only at the end, where a terminator may have been stored with the text.
std::string Trimmed(std::string Text) {
  std::size_t B = 0, E = Text.size();
  while (B < E && (Text[B] == ' ' || Text[B] == '\n' || Text[B] == '\r' || Text[B] == '\t')) ++B;
  while (E > B && (Text[E - 1] == ' ' || Text[E - 1] == '\n' || Text[E - 1] == '\r' || Text[E - 1] == '\t' || Text[E - 1] == '\0')) --E;
  return Text.substr(B, E - B);
}

// The info dictionary comes first, and XMP fills only the fields it left empty. If the XMP can't
// be read, the fields found so far stay.
void ReadInformation(DocumentState& S) {
  Info& I = S.Information;
  I = Info();
  Object Holder;
  const Object& Dict = S.Get(S.Trailer, "Info", Holder);
  if (Dict.IsDict()) {
    auto Field = [&](std::string_view Key) {
      const Object* V = Dict.Find(Key);
      // The value needs a holder of its own: Dict may refer into Holder, and loading into that
      // would overwrite the dictionary still being read.
      Object H;
      const Object& Value = V ? S.Resolve(*V, H) : NullObject();
      return Value.K == Kind::String ? Trimmed(TextStringToUtf8(Value.Bytes)) : std::string();
    };
    I.Title = Field("Title");
    I.Author = Field("Author");
    I.Subject = Field("Subject");
    I.Keywords = Field("Keywords");
  }
  Object RootHolder;
  Object Root = S.Get(S.Trailer, "Root", RootHolder);
  Object MetadataHolder;
  const Object& Metadata = Root.IsDict() ? S.Get(Root, "Metadata", MetadataHolder) : NullObject();
  if (Metadata.K != Kind::Stream) return;
  std::string Xml;
  if (!S.StreamData(Metadata, Xml)) return;
  if (I.Title.empty()) I.Title = Trimmed(XmpField(Xml, "dc:title", false));
  if (I.Author.empty()) I.Author = Trimmed(XmpField(Xml, "dc:creator", true));
  if (I.Subject.empty()) I.Subject = Trimmed(XmpField(Xml, "dc:description", false));
  if (I.Keywords.empty()) I.Keywords = Trimmed(XmpField(Xml, "pdf:Keywords", false));
}

}  // namespace

// ---- The document

Document::Document() : State(new (std::nothrow) DocumentState) {}
Document::~Document() { delete State; }

// The order matters: the cross-reference gives the trailer, security must be set up before strings
// and streams are read, and the page tree and metadata come last.
static Fault OpenState(DocumentState& S, const zip::RandomAccess& Source) {
  S.Source = Source;
  std::string Head;
  // A partial read is enough to look for the header. An empty file counts as not a PDF rather than
  // as a read error.
  if (!S.ReadAt(0, 1024, Head) && Head.empty()) return Source.Size == 0 ? Fault::NotPdf : Fault::ReadFailed;
  if (!LooksLikePdf(Head)) return Fault::NotPdf;
  bool Structure = S.ReadCrossReference();
  if (!Structure) {
    S.Problem("its cross-reference table is damaged");
    if (!S.Repair()) return Fault::Damaged;
  }
  Fault Security = S.OpenSecurity();
  if (Security != Fault::None) return Security;
  Object Holder;
  bool Tree = S.Get(S.Trailer, "Root", Holder).IsDict() && ReadPageTree(S);
  // An index can parse well and still point to wrong places, which shows here as a missing catalog
  // or no pages. A rebuild is then worth one try, unless it has already been done.
  if ((!Tree || S.PageObjects.empty()) && !S.Repaired) {
    S.Problem("its catalog or page tree is not where the cross-reference table says");
    if (S.Repair()) {
      Security = S.OpenSecurity();
      if (Security != Fault::None) return Security;
      Tree = ReadPageTree(S);
    }
  }
  // A readable tree without pages still opens, with a PageCount of 0.
  if (!Tree) return Fault::Damaged;
  ReadInformation(S);
  return Fault::None;
}

Fault Document::Open(const zip::RandomAccess& Source) {
  // The constructor allocates without throwing, so a failed allocation shows up here as a null
  // State.
  if (!State) return Fault::OutOfMemory;
  try {
    return OpenState(*State, Source);
  } catch (const std::bad_alloc&) {
    return Fault::OutOfMemory;
  }
}

int Document::PageCount() const { return State ? static_cast<int>(State->PageObjects.size()) : 0; }

const Info& Document::Information() const {
  // A static empty value keeps the returned reference valid when there is no State.
  static const Info None;
  return State ? State->Information : None;
}

Fault Document::ReadPage(int Index, PageSink& Sink) {
  // Index counts from 0. With no State, PageCount gives 0 as well.
  if (!State || Index < 0 || Index >= PageCount()) return Fault::ReadFailed;
  try {
    return State->Interpret(Index, Sink);
  } catch (const std::bad_alloc&) {
    return Fault::OutOfMemory;
  }
}

std::string_view Document::Problem() const { return State ? std::string_view(State->ProblemText) : std::string_view(); }

bool LooksLikePdf(std::string_view FirstBytes) {
  // The marker may stand anywhere in the first 1024 bytes, since some files carry other bytes
  // before it.
  return FirstBytes.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

}  // namespace htm2txt::pdf
