// The object index: cross-reference tables and streams, newest revision
// first, hybrid files' streams beside their tables; and when that fails, the
// index rebuilt by scanning the file for "N G obj", as readers do.
#include <algorithm>
#include <cstring>

#include "convert/pdf/document.h"

namespace htm2txt::pdf {

void DocumentState::SetPlace(uint32_t Number, Place P, bool Override) {
  if (Number >= ObjectLimit) return;
  if (Number >= Index.size()) Index.resize(std::max<std::size_t>(Number + 1, std::min<std::size_t>(Index.size() * 2, ObjectLimit)));
  if (Override || Index[Number].Bits == 0) Index[Number] = P;
}

namespace {

// A lexer over a window of the file that moves along as it is read.
struct FileLexer {
  DocumentState& S;
  int64_t Base = 0;
  std::string Window;
  Lexer Lex;
  static constexpr int64_t Size = 256 * 1024;

  FileLexer(DocumentState& State, int64_t Offset) : S(State) { Load(Offset); }
  void Load(int64_t Offset, int64_t Bytes = Size) {
    Base = Offset;
    S.ReadAt(Offset, Bytes, Window);
    Lex = Lexer(Window);
  }
  bool AtEnd() const { return Base + static_cast<int64_t>(Window.size()) >= S.Source.Size; }
  // At least Bytes left in the window, unless the file ends first.
  void Ensure(int64_t Bytes) {
    if (Lex.Stop - Lex.At < Bytes && !AtEnd()) Load(Base + Lex.Offset(), std::max(Size, Bytes));
  }
  int64_t Here() const { return Base + Lex.Offset(); }
  // An object at the current place, the window grown as it needs.
  bool Parse(Object& Out) {
    for (int64_t Bytes = 4096;; Bytes *= 4) {
      Ensure(Bytes);
      const char* Start = Lex.At;
      bool RanOut = false;
      if (ParseObject(Lex, Out, &RanOut)) return true;
      if (!RanOut || AtEnd() || Bytes >= ObjectBytesLimit) return false;
      Lex.At = Start;
    }
  }
};

struct Entry {
  uint32_t Number;
  Place P;
};

uint64_t Field(const unsigned char* P, int Width) {
  uint64_t V = 0;
  for (int i = 0; i < Width; ++i) V = V << 8 | P[i];
  return V;
}

bool ReadXrefStream(DocumentState& S, int64_t Offset, Object& Trailer) {
  Object Stream;
  if (!S.ReadIndirect(Offset, UINT32_MAX, Stream) || Stream.K != Kind::Stream) return false;
  const Object* Type = Stream.Find("Type");
  const Object* W = Stream.Find("W");
  if (!Type || !Type->IsName("XRef") || !W || W->K != Kind::Array || W->Items.size() < 3) return false;
  int Widths[3];
  for (int i = 0; i < 3; ++i) {
    if (W->Items[static_cast<std::size_t>(i)].K != Kind::Int || W->Items[static_cast<std::size_t>(i)].Int < 0 ||
        W->Items[static_cast<std::size_t>(i)].Int > 8)
      return false;
    Widths[i] = static_cast<int>(W->Items[static_cast<std::size_t>(i)].Int);
  }
  int Row = Widths[0] + Widths[1] + Widths[2];
  if (Row == 0) return false;
  std::string Data;
  S.StreamData(Stream, Data, nullptr, ContentStreamLimit);
  std::vector<int64_t> Sections;
  const Object* Index = Stream.Find("Index");
  if (Index && Index->K == Kind::Array) {
    for (const Object& V : Index->Items) Sections.push_back(V.K == Kind::Int ? V.Int : -1);
  } else {
    const Object* Size = Stream.Find("Size");
    Sections = {0, Size && Size->K == Kind::Int ? Size->Int : 0};
  }
  const auto* P = reinterpret_cast<const unsigned char*>(Data.data());
  std::size_t At = 0;
  for (std::size_t k = 0; k + 1 < Sections.size(); k += 2) {
    int64_t First = Sections[k], Count = Sections[k + 1];
    if (First < 0 || Count < 0) break;
    for (int64_t i = 0; i < Count && At + static_cast<std::size_t>(Row) <= Data.size(); ++i, At += static_cast<std::size_t>(Row)) {
      int64_t Number = First + i;
      if (Number >= ObjectLimit) break;
      uint64_t T = Widths[0] ? Field(P + At, Widths[0]) : 1;
      uint64_t A = Field(P + At + Widths[0], Widths[1]);
      uint64_t B = Field(P + At + Widths[0] + Widths[1], Widths[2]);
      auto N = static_cast<uint32_t>(Number);
      if (T == 1) S.SetPlace(N, Place::File(A, static_cast<uint32_t>(B)), false);
      else if (T == 2 && A < ObjectLimit) S.SetPlace(N, Place::Stream(static_cast<uint32_t>(A), static_cast<uint32_t>(B)), false);
      else if (T == 0 && N != 0) S.SetPlace(N, Place{Place::Free}, false);
    }
  }
  Trailer = std::move(Stream);
  Trailer.K = Kind::Dict;
  return true;
}

bool ReadXrefTable(DocumentState& S, int64_t Offset, Object& Trailer) {
  FileLexer F(S, Offset);
  if (F.Lex.Next() != Token::Keyword || F.Lex.Text != "xref") return false;
  std::vector<Entry> Entries;
  for (;;) {
    F.Ensure(64);
    Token T = F.Lex.Next();
    if (T == Token::Keyword && F.Lex.Text == "trailer") break;
    if (T != Token::Int) return false;
    int64_t First = F.Lex.Int;
    if (F.Lex.Next() != Token::Int) return false;
    int64_t Count = F.Lex.Int;
    for (int64_t i = 0; i < Count; ++i) {
      F.Ensure(64);
      if (F.Lex.Next() != Token::Int) return false;
      int64_t Where = F.Lex.Int;
      if (F.Lex.Next() != Token::Int) return false;
      int64_t Gen = F.Lex.Int;
      if (F.Lex.Next() != Token::Keyword) return false;
      int64_t Number = First + i;
      if (Number < 0 || Number >= ObjectLimit) continue;
      auto N = static_cast<uint32_t>(Number);
      if (F.Lex.Text == "n" && Where > 0) Entries.push_back({N, Place::File(static_cast<uint64_t>(Where), static_cast<uint32_t>(Gen))});
      else if (F.Lex.Text == "f" && N != 0) Entries.push_back({N, Place{Place::Free}});
    }
  }
  if (!F.Parse(Trailer) || Trailer.K != Kind::Dict) return false;
  // A hybrid file: its stream's entries (objects in object streams) first.
  const Object* Stream = Trailer.Find("XRefStm");
  if (Stream && Stream->K == Kind::Int) {
    Object Ignored;
    ReadXrefStream(S, Stream->Int, Ignored);
  }
  for (const Entry& E : Entries) S.SetPlace(E.Number, E.P, false);
  return true;
}

void Merge(Object& Into, const Object& From) {
  for (std::size_t i = 0; i + 1 < From.Items.size(); i += 2) {
    const std::string& Key = From.Items[i].Bytes;
    if (Key == "Prev" || Key == "XRefStm" || Key == "W" || Key == "Index" || Key == "Filter" || Key == "DecodeParms" ||
        Key == "Length" || Key == "Type")
      continue;
    if (!Into.Find(Key)) {
      Into.Items.push_back(From.Items[i]);
      Into.Items.push_back(From.Items[i + 1]);
    }
  }
}

}  // namespace

bool DocumentState::ReadCrossReference() {
  Index.clear();
  Trailer = Object();
  Trailer.K = Kind::Dict;
  std::string Tail;
  int64_t TailAt = std::max<int64_t>(0, Source.Size - 2048);
  ReadAt(TailAt, Source.Size - TailAt, Tail);
  std::size_t Mark = Tail.rfind("startxref");
  if (Mark == std::string::npos) return false;
  Lexer Lex(std::string_view(Tail).substr(Mark + 9));
  if (Lex.Next() != Token::Int) return false;
  int64_t Offset = Lex.Int;
  std::vector<int64_t> Seen;
  bool Any = false;
  while (Offset > 0 && Offset < Source.Size) {
    if (std::find(Seen.begin(), Seen.end(), Offset) != Seen.end()) {
      Problem("its cross-reference sections refer back to each other");
      break;
    }
    if (Seen.size() >= static_cast<std::size_t>(RevisionLimit)) break;
    Seen.push_back(Offset);
    Object Section;
    std::string Head;
    ReadAt(Offset, 16, Head);
    Lexer Peek(Head);
    bool Table = Peek.Next() == Token::Keyword && Peek.Text == "xref";
    if (!(Table ? ReadXrefTable(*this, Offset, Section) : ReadXrefStream(*this, Offset, Section))) {
      if (!Any) return false;
      Problem("an older cross-reference section is damaged");
      break;
    }
    Any = true;
    Merge(Trailer, Section);
    const Object* Prev = Section.Find("Prev");
    Offset = Prev && Prev->K == Kind::Int ? Prev->Int : 0;
  }
  return Any && Trailer.Find("Root");
}

bool DocumentState::Repair() {
  Repaired = true;
  Index.clear();
  ObjectStreams.clear();
  ObjectStreamBytes = 0;
  Object OldTrailer = std::move(Trailer);
  Trailer = Object();
  Trailer.K = Kind::Dict;
  std::vector<int64_t> Trailers;
  std::vector<uint32_t> Streams, XrefStreams, Catalogs;
  constexpr int64_t Chunk = 1 << 20, Margin = 64;
  std::string Bytes;
  for (int64_t Base = 0; Base < Source.Size; Base += Chunk) {
    int64_t From = std::max<int64_t>(0, Base - Margin);
    ReadAt(From, Base - From + Chunk + 1024, Bytes);
    if (Bytes.empty()) break;
    const char* Data = Bytes.data();
    std::size_t Size = Bytes.size();
    std::size_t Start = static_cast<std::size_t>(Base - From);
    std::size_t Stop = std::min<std::size_t>(Size, Start + Chunk);
    for (std::size_t i = Start; i < Stop; ++i) {
      char C = Data[i];
      if (C == 't' && i + 7 <= Size && std::memcmp(Data + i, "trailer", 7) == 0) {
        Trailers.push_back(From + static_cast<int64_t>(i) + 7);
        continue;
      }
      if (C != 'o' || i + 3 > Size || Data[i + 1] != 'b' || Data[i + 2] != 'j') continue;
      if (i + 3 < Size && !IsPdfSpace(static_cast<unsigned char>(Data[i + 3])) && !IsPdfDelimiter(static_cast<unsigned char>(Data[i + 3])))
        continue;
      // Back over " G " and "N".
      std::size_t P = i;
      auto Back = [&](bool Digits) {
        std::size_t Q = P;
        while (Q > 0 && (Digits ? (Data[Q - 1] >= '0' && Data[Q - 1] <= '9') : IsPdfSpace(static_cast<unsigned char>(Data[Q - 1])))) --Q;
        bool Moved = Q != P;
        P = Q;
        return Moved && i - P < 40;
      };
      if (!Back(false) || !Back(true)) continue;
      std::size_t GenAt = P;
      if (!Back(false) || !Back(true)) continue;
      if (P > 0 && !IsPdfSpace(static_cast<unsigned char>(Data[P - 1])) && !IsPdfDelimiter(static_cast<unsigned char>(Data[P - 1]))) continue;
      int64_t Number = 0, Gen = 0;
      for (std::size_t k = P; k < Size && Data[k] >= '0' && Data[k] <= '9' && Number < ObjectLimit; ++k) Number = Number * 10 + (Data[k] - '0');
      for (std::size_t k = GenAt; k < Size && Data[k] >= '0' && Data[k] <= '9' && Gen < 65536; ++k) Gen = Gen * 10 + (Data[k] - '0');
      if (Number <= 0 || Number >= ObjectLimit || Gen > 65535) continue;
      auto N = static_cast<uint32_t>(Number);
      SetPlace(N, Place::File(static_cast<uint64_t>(From) + P, static_cast<uint32_t>(Gen)), true);
      // What kind of object it is, from its first bytes.
      std::string_view Head(Data + i, std::min<std::size_t>(Size - i, 512));
      std::size_t End = std::min(Head.find("stream"), Head.find("endobj"));
      Head = Head.substr(0, End);
      if (Head.find("/ObjStm") != std::string_view::npos) Streams.push_back(N);
      if (Head.find("/XRef") != std::string_view::npos) XrefStreams.push_back(N);
      if (Head.find("/Catalog") != std::string_view::npos) Catalogs.push_back(N);
    }
  }
  for (auto T = Trailers.rbegin(); T != Trailers.rend(); ++T) {
    FileLexer F(*this, *T);
    Object Dict;
    if (F.Parse(Dict) && Dict.K == Kind::Dict) Merge(Trailer, Dict);
  }
  for (auto X = XrefStreams.rbegin(); X != XrefStreams.rend() && !Trailer.Find("Root"); ++X) {
    Object Stream;
    if (Load(*X, Stream) && Stream.IsDict()) Merge(Trailer, Stream);
  }
  // Objects in object streams: the scan cannot see them.
  if (!Streams.empty() && OpenSecurity() == Fault::None) {
    for (uint32_t Number : Streams) {
      Object Stream;
      std::string Data;
      if (!Load(Number, Stream) || Stream.K != Kind::Stream || !StreamData(Stream, Data)) continue;
      const Object* N = Stream.Find("N");
      Lexer Lex(Data);
      for (int64_t i = 0; N && N->K == Kind::Int && i < N->Int; ++i) {
        if (Lex.Next() != Token::Int) break;
        int64_t Member = Lex.Int;
        if (Lex.Next() != Token::Int) break;
        if (Member > 0 && Member < ObjectLimit && Member != Number)
          SetPlace(static_cast<uint32_t>(Member), Place::Stream(Number, static_cast<uint32_t>(i)), false);
      }
    }
  }
  Object Holder;
  if (!Get(Trailer, "Root", Holder).IsDict()) {
    for (auto I = Trailer.Items.begin(); I != Trailer.Items.end(); I += 2)
      if (I->Bytes == "Root") {
        Trailer.Items.erase(I, I + 2);
        break;
      }
    if (!Catalogs.empty()) {
      Object Key, Value;
      Key.K = Kind::Name;
      Key.Bytes = "Root";
      Value.K = Kind::Ref;
      Value.Int = Catalogs.back();
      Trailer.Items.push_back(std::move(Key));
      Trailer.Items.push_back(std::move(Value));
    }
  }
  Merge(Trailer, OldTrailer);
  return Trailer.Find("Root") != nullptr;
}

}  // namespace htm2txt::pdf
