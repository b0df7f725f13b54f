// Stream filters: Flate (with PNG and TIFF predictors), LZW, ASCII85,
// ASCIIHex, RunLength. Image filters are never decoded: images are not
// text. Every stage stops at the stream's limit.
#include <zlib.h>

#include <algorithm>
#include <array>

#include "convert/pdf/objects.h"

namespace htm2txt::pdf {

namespace {

// Where one decoding step writes. A decoder asks Room before it appends; when refused it still
// returns true, with Cut set, since a shortened text is usable. False is kept for input it cannot
// read.
struct Stage {
  std::string& Out;
  bool& Cut;
  std::size_t Limit;
  // Whether More bytes may be appended, the room made for them; false once
  // the limit is reached. The string grows by doubling up to the limit and
  // no further, so a stream at the limit never holds twice its size.
  bool Room(std::size_t More) {
    if (Out.size() + More > Limit) {
      Cut = true;
      return false;
    }
    if (Out.size() + More > Out.capacity())
      Out.reserve(std::min(std::max(Out.capacity() * 2, Out.size() + More), Limit));
    return true;
  }
};

// Inflates In, handing each piece to Take until it returns false. A
// stream whose end (or checksum) is missing still gives its text.
template <class Taker>
bool InflatePieces(std::string_view In, Taker&& Take) {
  // Output comes in pieces of 64 KiB at most, so memory stays flat however far the data expands.
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return false;
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
  Z.avail_in = static_cast<uInt>(std::min<std::size_t>(In.size(), UINT32_MAX));
  std::array<char, 64 * 1024> Piece;
  int Result = Z_OK;
  bool Stopped = false;
  for (;;) {
    Z.next_out = reinterpret_cast<Bytef*>(Piece.data());
    Z.avail_out = static_cast<uInt>(Piece.size());
    Result = inflate(&Z, Z_NO_FLUSH);
    std::size_t Got = Piece.size() - Z.avail_out;
    // Take runs before Result is looked at, so bytes decoded just ahead of an error still arrive.
    // The loop is left by break, since inflateEnd must free zlib's state.
    if (!Take(std::string_view(Piece.data(), Got))) {
      Stopped = true;
      break;
    }
    if (Result != Z_OK) break;
    if (Z.avail_in == 0 && Got == 0) break;
  }
  inflateEnd(&Z);
  // Z_OK and Z_BUF_ERROR here mean that the input ran out early, which counts as success. Damaged
  // data gives false, though its earlier pieces have already been taken.
  return Result == Z_STREAM_END || Result == Z_OK || Result == Z_BUF_ERROR || Stopped;
}

bool Inflate(std::string_view In, Stage& S) {
  return InflatePieces(In, [&S](std::string_view Piece) {
    if (!S.Room(Piece.size())) {
      // The piece is cut to the room left: with a limit of 100 and 90 bytes written, its first 10
      // go in.
      S.Out.append(Piece.data(), S.Limit - S.Out.size());
      S.Cut = true;
      return false;
    }
    S.Out.append(Piece);
    return true;
  });
}

// Codes are read high bit first, 9 to 12 bits wide. An entry links to a shorter one and adds a
// last byte, so a string is written from its end backwards along Prefix. Input that runs out ends
// the data with success, as code 257 does.
bool Lzw(std::string_view In, int EarlyChange, Stage& S) {
  // Each code: the code it extends and its last byte; lengths for writing.
  std::array<uint16_t, 4096> Prefix{};
  std::array<uint8_t, 4096> Suffix{};
  std::array<uint16_t, 4096> Length{};
  for (int i = 0; i < 256; ++i) {
    Suffix[i] = static_cast<uint8_t>(i);
    Length[i] = 1;
  }
  // Codes 0 to 255 are single bytes, 256 clears the table and 257 ends the data, so new entries
  // start at 258. Previous is -1 when no string precedes the next code: at the start and after a
  // clear.
  int Next = 258, Width = 9, Previous = -1;
  uint32_t Bits = 0;
  int Held = 0;
  std::size_t At = 0;
  // The caller must have had Room for Length[Code] bytes. The string's first byte is returned
  // because the entry being defined ends with it.
  auto Emit = [&](int Code) -> uint8_t {
    std::size_t L = Length[Code];
    std::size_t Start = S.Out.size();
    S.Out.resize(Start + L);
    int C = Code;
    for (std::size_t i = L; i-- > 0;) {
      S.Out[Start + i] = static_cast<char>(Suffix[C]);
      C = Prefix[C];
    }
    return static_cast<uint8_t>(S.Out[Start]);
  };
  for (;;) {
    while (Held < Width && At < In.size()) {
      Bits = (Bits << 8) | static_cast<unsigned char>(In[At++]);
      Held += 8;
    }
    if (Held < Width) return true;
    int Code = static_cast<int>((Bits >> (Held - Width)) & ((1u << Width) - 1));
    Held -= Width;
    if (Code == 256) {
      Next = 258;
      Width = 9;
      Previous = -1;
      continue;
    }
    if (Code == 257) return true;
    if (Previous < 0) {
      if (Code > 255) return false;
      if (!S.Room(1)) return true;
      Emit(Code);
      Previous = Code;
      continue;
    }
    uint8_t First;
    if (Code < Next) {
      if (!S.Room(Length[Code])) return true;
      First = Emit(Code);
    } else if (Code == Next) {
      // The code being defined: the previous string and its own first byte.
      if (!S.Room(Length[Previous] + 1u)) return true;
      // With "A" as the previous string and 258 both read and next to be defined, this writes
      // "AA", which is what entry 258 becomes below.
      First = Emit(Previous);
      S.Out += static_cast<char>(First);
    } else {
      return false;
    }
    if (Next < 4096) {
      Prefix[Next] = static_cast<uint16_t>(Previous);
      Suffix[Next] = First;
      Length[Next] = static_cast<uint16_t>(std::min<int>(Length[Previous] + 1, 4095));
      ++Next;
    }
    // With EarlyChange 1 the width grows one entry sooner: codes become 10 bits wide once Next is
    // 511, with 0 once it is 512.
    if (Next + EarlyChange >= (1 << Width) && Width < 12) ++Width;
    Previous = Code;
  }
}

// Five characters are the base 85 digits of a number that gives four bytes, high byte first. 'z'
// stands for four zero bytes between groups only; inside a group it is out of range and fails.
bool Ascii85(std::string_view In, Stage& S) {
  std::size_t At = 0;
  if (In.substr(0, 2) == "<~") At = 2;
  uint32_t Group = 0;
  int Count = 0;
  for (; At < In.size(); ++At) {
    unsigned char C = static_cast<unsigned char>(In[At]);
    if (IsPdfSpace(C)) continue;
    if (C == '~') break;
    if (C == 'z' && Count == 0) {
      if (!S.Room(4)) return true;
      S.Out.append(4, '\0');
      continue;
    }
    if (C < '!' || C > 'u') return false;
    Group = Group * 85 + (C - '!');
    if (++Count == 5) {
      if (!S.Room(4)) return true;
      for (int i = 3; i >= 0; --i) S.Out += static_cast<char>((Group >> (8 * i)) & 0xFF);
      Group = 0;
      Count = 0;
    }
  }
  // A last group of n characters gives n - 1 bytes. Filling it with the highest digit keeps those
  // bytes right: "5l" is 20 and 75, which becomes 0x41028C2F, and the first byte, 'A', is written.
  // A lone character gives nothing.
  if (Count > 1) {
    for (int i = Count; i < 5; ++i) Group = Group * 85 + 84;
    if (!S.Room(Count - 1)) return true;
    for (int i = 0; i < Count - 1; ++i) S.Out += static_cast<char>((Group >> (24 - 8 * i)) & 0xFF);
  }
  return true;
}

bool AsciiHex(std::string_view In, Stage& S) {
  int High = -1;
  for (char Ch : In) {
    unsigned char C = static_cast<unsigned char>(Ch);
    if (C == '>') break;
    int V = C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
    if (V < 0) {
      if (IsPdfSpace(C)) continue;
      return false;
    }
    if (High < 0) {
      High = V;
      continue;
    }
    if (!S.Room(1)) return true;
    S.Out += static_cast<char>(High * 16 + V);
    High = -1;
  }
  // An odd last digit counts as if a 0 followed: "7>" gives 0x70.
  if (High >= 0 && S.Room(1)) S.Out += static_cast<char>(High * 16);
  return true;
}

// A length byte below 128 is followed by L + 1 bytes to copy, one above 128 by a single byte to
// repeat 257 - L times: 254 and 'x' give "xxx".
bool RunLength(std::string_view In, Stage& S) {
  std::size_t At = 0;
  while (At < In.size()) {
    unsigned L = static_cast<unsigned char>(In[At++]);
    if (L == 128) return true;
    if (L < 128) {
      std::size_t N = std::min<std::size_t>(L + 1, In.size() - At);
      if (!S.Room(N)) return true;
      S.Out.append(In.substr(At, N));
      At += N;
    } else {
      if (At >= In.size()) return false;
      if (!S.Room(257 - L)) return true;
      S.Out.append(257 - L, In[At++]);
    }
  }
  return true;
}

// A missing, negative or non-integer value, or one of 2^20 or more, gives Default. The row size in
// Unpredict, a product of three such values, thus stays below 2^60.
int IntOf(const Object* Parms, std::string_view Key, int Default) {
  const Object* V = Parms ? Parms->Find(Key) : nullptr;
  return V && V->K == Kind::Int && V->Int >= 0 && V->Int < (1 << 20) ? static_cast<int>(V->Int) : Default;
}

// PNG (10-15) and TIFF (2) predictors, undone in place.
bool Unpredict(std::string& Data, const Object* Parms) {
  int Predictor = IntOf(Parms, "Predictor", 1);
  if (Predictor < 2) return true;
  int Colors = std::max(1, IntOf(Parms, "Colors", 1));
  int Bpc = std::max(1, IntOf(Parms, "BitsPerComponent", 8));
  int Columns = std::max(1, IntOf(Parms, "Columns", 1));
  // Rows are padded to whole bytes: 10 columns of one 1-bit colour take 2. Pixel is the distance
  // to the matching byte on the left, 1 where a pixel is smaller than a byte.
  std::size_t RowBytes = (static_cast<std::size_t>(Colors) * Bpc * Columns + 7) / 8;
  std::size_t Pixel = std::max<std::size_t>(1, static_cast<std::size_t>(Colors) * Bpc / 8);
  if (RowBytes == 0 || RowBytes > ContentStreamLimit) return false;
  if (Predictor == 2) {
    if (Bpc != 8) return true;
    for (std::size_t Row = 0; Row + RowBytes <= Data.size(); Row += RowBytes)
      for (std::size_t i = Pixel; i < RowBytes; ++i) Data[Row + i] = static_cast<char>(Data[Row + i] + Data[Row + i - Pixel]);
    return true;
  }
  // Each PNG row starts with a tag byte that picks its own filter, so the exact Predictor value
  // makes no difference from here on.
  std::string Out;
  Out.reserve(Data.size());
  std::string Prior(RowBytes, '\0'), Row(RowBytes, '\0');
  std::size_t At = 0;
  while (At < Data.size()) {
    int Type = static_cast<unsigned char>(Data[At++]);
    // A short last row is filled up with zeros for decoding, but only its N real bytes are
    // written.
    std::size_t N = std::min(RowBytes, Data.size() - At);
    std::fill(Row.begin(), Row.end(), '\0');
    std::copy_n(Data.begin() + static_cast<std::ptrdiff_t>(At), N, Row.begin());
    At += N;
    for (std::size_t i = 0; i < RowBytes; ++i) {
      // The decoded bytes to the left, above, and above left; 0 outside the image.
      int A = i >= Pixel ? static_cast<unsigned char>(Row[i - Pixel]) : 0;
      int B = static_cast<unsigned char>(Prior[i]);
      int C = i >= Pixel ? static_cast<unsigned char>(Prior[i - Pixel]) : 0;
      int X = static_cast<unsigned char>(Row[i]);
      switch (Type) {
        case 0: break;
        case 1: X += A; break;
        case 2: X += B; break;
        case 3: X += (A + B) / 2; break;
        case 4: {
          // The neighbour nearest to A + B - C is added, ties going to A, then B. For 10, 20 and
          // 15 the estimate is 15, so C is taken.
          int P = A + B - C, Pa = std::abs(P - A), Pb = std::abs(P - B), Pc = std::abs(P - C);
          X += Pa <= Pb && Pa <= Pc ? A : Pb <= Pc ? B : C;
          break;
        }
        default: return false;
      }
      Row[i] = static_cast<char>(X);
    }
    Out.append(Row, 0, N);
    Prior.swap(Row);
  }
  Data.swap(Out);
  return true;
}

bool IsImageFilter(std::string_view Name) {
  return Name == "DCTDecode" || Name == "DCT" || Name == "JPXDecode" || Name == "JBIG2Decode" || Name == "CCITTFaxDecode" ||
         Name == "CCF";
}

}  // namespace

// Runs the filters in the order listed, each on the output of the one before. Limit applies to the
// stored bytes and to each step's output. On false, Out may still hold what was decoded before the
// damage.
bool DecodeStream(const Object& Dict, std::string Data, std::string& Out, bool* Cut, std::size_t Limit) {
  bool WasCut = false;
  if (Cut) *Cut = false;
  const Object* Filter = Dict.Find("Filter");
  if (!Filter) Filter = Dict.Find("F");
  const Object* Parms = Dict.Find("DecodeParms");
  if (!Parms) Parms = Dict.Find("DP");
  std::vector<const Object*> Filters, AllParms;
  if (Filter && Filter->K == Kind::Name) {
    Filters.push_back(Filter);
    AllParms.push_back(Parms && Parms->K == Kind::Dict ? Parms : nullptr);
  } else if (Filter && Filter->K == Kind::Array) {
    for (std::size_t i = 0; i < Filter->Items.size(); ++i) {
      Filters.push_back(&Filter->Items[i]);
      // Parameters pair with filters by position; a missing entry means the defaults.
      const Object* P = Parms && Parms->K == Kind::Array && i < Parms->Items.size() ? &Parms->Items[i] : nullptr;
      AllParms.push_back(P && P->K == Kind::Dict ? P : nullptr);
    }
  }
  if (Data.size() > Limit) {
    Data.resize(Limit);
    WasCut = true;
  }
  bool Good = true;
  for (std::size_t i = 0; i < Filters.size() && Good; ++i) {
    if (Filters[i]->K != Kind::Name) {
      Good = false;
      break;
    }
    const std::string& Name = Filters[i]->Bytes;
    if (IsImageFilter(Name)) {
      // An image counts as success with no data, whatever filters came before it.
      Out.clear();
      return true;
    }
    if (Name == "Crypt") continue;  // decrypted before the filters, or identity
    std::string Next;
    bool StageCut = false;
    Stage S{Next, StageCut, Limit};
    if (Name == "FlateDecode" || Name == "Fl") {
      Good = Inflate(Data, S) && Unpredict(Next, AllParms[i]);
    } else if (Name == "LZWDecode" || Name == "LZW") {
      Good = Lzw(Data, IntOf(AllParms[i], "EarlyChange", 1) ? 1 : 0, S) && Unpredict(Next, AllParms[i]);
    } else if (Name == "ASCII85Decode" || Name == "A85") {
      Good = Ascii85(Data, S);
    } else if (Name == "ASCIIHexDecode" || Name == "AHx") {
      Good = AsciiHex(Data, S);
    } else if (Name == "RunLengthDecode" || Name == "RL") {
      Good = RunLength(Data, S);
    } else {
      Good = false;
    }
    WasCut = WasCut || StageCut;
    Data.swap(Next);
  }
  Out.swap(Data);
  if (Cut) *Cut = WasCut;
  return Good;
}

// Flate data without a predictor reaches Take while it is inflated, so a long stream is not held
// decoded as a whole. Other filters go through DecodeStream and arrive in one call.
bool DecodeStreamPieces(const Object& Dict, std::string Data, std::size_t Limit, bool* Cut,
                        const std::function<void(std::string_view)>& Take) {
  if (Cut) *Cut = false;
  const Object* Filter = Dict.Find("Filter");
  if (!Filter) Filter = Dict.Find("F");
  if (Filter && Filter->K == Kind::Array && Filter->Items.size() == 1) Filter = &Filter->Items[0];
  if (Filter && Filter->K == Kind::Array && Filter->Items.empty()) Filter = nullptr;
  const Object* Parms = Dict.Find("DecodeParms");
  if (!Parms) Parms = Dict.Find("DP");
  if (Parms && Parms->K == Kind::Array) Parms = Parms->Items.size() == 1 ? &Parms->Items[0] : nullptr;
  bool Flate = Filter && (Filter->IsName("FlateDecode") || Filter->IsName("Fl")) && IntOf(Parms && Parms->K == Kind::Dict ? Parms : nullptr, "Predictor", 1) <= 1;
  if (!Filter) {
    if (Data.size() > Limit) {
      Data.resize(Limit);
      if (Cut) *Cut = true;
    }
    Take(Data);
    return true;
  }
  if (!Flate) {
    std::string Out;
    bool Good = DecodeStream(Dict, std::move(Data), Out, Cut, Limit);
    Take(Out);
    return Good;
  }
  std::size_t Total = 0;
  return InflatePieces(Data, [&](std::string_view Piece) {
    // Total counts what earlier pieces gave. The piece that would pass Limit is shortened to fit,
    // and returning false stops the inflating.
    if (Total + Piece.size() > Limit) {
      Take(Piece.substr(0, Limit - Total));
      if (Cut) *Cut = true;
      return false;
    }
    Total += Piece.size();
    if (!Piece.empty()) Take(Piece);
    return true;
  });
}

}  // namespace htm2txt::pdf
