// The zip reader: the end record (ZIP64's when the classic one overflows),
// the central directory in one forward pass through a window, the layout
// check that no two entries share bytes, and the entry streamed through
// zlib's inflate.
#include "convert/source/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace htm2txt::zip {

namespace {

// Reads little-endian whatever the machine: bytes 0x34 0x12 give 0x1234. The casts to unsigned
// char matter where char is signed, as a byte of 0x80 or more would otherwise fill the upper bits
// with ones.
uint16_t U16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
// The upper half is widened before the shift; left as a promoted int, it could be shifted into the
// sign bit.
uint32_t U32(const char* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const char* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// Written as U32 reads them: 0x04034b50 stands in the file as the bytes 'P', 'K', 3, 4.
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr uint32_t CentralSignature = 0x02014b50;
constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t End64Signature = 0x06064b50;
constexpr uint32_t Locator64Signature = 0x07064b50;
// The fixed parts only; names, extra fields and comments of variable length follow them.
constexpr std::size_t LocalSize = 30, CentralSize = 46, EndSize = 22, Locator64Size = 20, End64Size = 56;
// The end record sits in the file's last EndSize + 65535 (its longest
// comment) bytes.
constexpr std::size_t EndSearch = EndSize + 0xFFFF;

}  // namespace

std::string_view Describe(Fault F) {
  switch (F) {
    case Fault::None: return "no fault";
    case Fault::NotZip: return "it is not a zip file";
    case Fault::Truncated: return "the zip is truncated";
    case Fault::ReadFailed: return "it could not be read";
    case Fault::TooManyEntries: return "its zip directory is too large";
    case Fault::BadDirectory: return "its zip directory is damaged";
    case Fault::Overlap: return "entries of the zip overlap (a zip bomb)";
    case Fault::Unsupported: return "an entry is compressed by a method other than deflate";
    case Fault::Encrypted: return "an entry is encrypted";
    case Fault::BadLocalHeader: return "an entry's header is damaged";
    case Fault::BadDeflate: return "an entry's compressed data is damaged";
    case Fault::BadCrc: return "an entry's data is damaged (bad CRC-32)";
    case Fault::OverDeclared: return "an entry inflates past its declared size (damaged, or a zip bomb)";
    case Fault::ShortData: return "an entry is shorter than its declared size";
    case Fault::Stopped: return "reading was stopped";
    case Fault::OutOfMemory: return "memory ran out";
    case Fault::OverBudget: return "its entries inflate past the bytes allowed (--max-inflated)";
  }
  return "it is damaged";
}

Archive::Archive() = default;
Archive::~Archive() = default;

bool Archive::ReadExactly(uint64_t At, char* Buffer, std::size_t Count, Fault& Why) {
  // The second test subtracts instead of adding, so a huge offset or count taken from a damaged
  // zip cannot wrap round and pass. The window test below may then add At and Count freely.
  if (At > static_cast<uint64_t>(Source.Size) || Count > static_cast<uint64_t>(Source.Size) - At) {
    Why = Fault::Truncated;
    return false;
  }
  // A small read (a local header, a short chapter's data) comes from a
  // window read ahead: books of many small chapters then cost one read a
  // window instead of three a chapter (a read is a server call under Wine).
  if (Count <= SmallRead && Window) {
    if (At < WindowAt || At + Count > WindowAt + WindowLength) {
      const std::size_t Length = static_cast<std::size_t>(std::min<uint64_t>(PieceSize, static_cast<uint64_t>(Source.Size) - At));
      // Emptied before the read overwrites the buffer: if the read fails, no later call takes the
      // half-filled window for good bytes.
      WindowLength = 0;
      if (!ReadThrough(At, Window.get(), Length, Why)) return false;
      WindowAt = At;
      WindowLength = Length;
    }
    std::memcpy(Buffer, Window.get() + (At - WindowAt), Count);
    return true;
  }
  return ReadThrough(At, Buffer, Count, Why);
}

// Asks again until Count bytes are there, as a source may deliver fewer than asked. Each request
// is capped at 1 << 30 to fit the int32_t count. An answer of 0 before Count is reached means the
// source ended early.
bool Archive::ReadThrough(uint64_t At, char* Buffer, std::size_t Count, Fault& Why) {
  while (Count > 0) {
    const int32_t Want = static_cast<int32_t>(std::min<std::size_t>(Count, 1u << 30));
    int32_t Got = Source.ReadAt(Source.Context, static_cast<int64_t>(At), Buffer, Want);
    if (Got < 0) {
      Why = Fault::ReadFailed;
      return false;
    }
    if (Got == 0) {
      Why = Fault::Truncated;
      return false;
    }
    At += static_cast<uint64_t>(Got);
    Buffer += Got;
    Count -= static_cast<std::size_t>(Got);
  }
  return true;
}

// Each step relies on the one before: the end record gives the directory's place and size,
// ReadDirectory fills List and Names, CheckLayout fills Limits, and only then is the name index
// built. An exception on the way is answered as OutOfMemory.
Fault Archive::Open(RandomAccess From) {
  Source = From;
  List.clear();
  ByName.clear();
  Names.clear();
  try {
    // The end record: the last signature whose comment fits in the file.
    const uint64_t Size = static_cast<uint64_t>(Source.Size);
    if (Size < EndSize) return Fault::NotZip;
    const std::size_t Tail = static_cast<std::size_t>(std::min<uint64_t>(Size, EndSearch));
    std::vector<char> Buffer(Tail);
    Fault Why = Fault::None;
    if (!ReadExactly(Size - Tail, Buffer.data(), Tail, Why)) return Why;
    std::ptrdiff_t End = -1;
    // Searched from the back, starting where a record without a comment would sit. In a tail of
    // 1000 bytes that is 978, and 978 + 22 + 0 <= 1000 accepts it. A signature that merely occurs
    // inside a comment is passed over when the length read after it would run beyond the tail.
    // Bytes after the comment are tolerated.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(Tail - EndSize); i >= 0; --i) {
      if (U32(&Buffer[static_cast<std::size_t>(i)]) != EndSignature) continue;
      if (static_cast<std::size_t>(i) + EndSize + U16(&Buffer[static_cast<std::size_t>(i) + 20]) <= Tail) {
        End = i;
        break;
      }
    }
    if (End < 0) {
      // A zip's first entry with no directory at its end: the end was cut off.
      char First[4];
      return ReadExactly(0, First, sizeof First, Why) && U32(First) == LocalSignature ? Fault::Truncated
                                                                                       : Fault::NotZip;
    }
    const char* e = &Buffer[static_cast<std::size_t>(End)];
    // From an index in the tail to an offset in the file: with Size 100000 the tail holds 65557
    // bytes and begins at 34443, so End 65535 means offset 99978.
    const uint64_t EndAt = Size - Tail + static_cast<uint64_t>(End);
    uint64_t Count = U16(e + 10), Bytes = U32(e + 12), At = U32(e + 16);
    // A field with all bits set says that the real value is in the ZIP64 record. One such field is
    // enough for all three to be taken from there.
    if (Count == 0xFFFF || Bytes == 0xFFFFFFFF || At == 0xFFFFFFFF) {
      // ZIP64: the locator right before the end record names its record.
      char Locator[Locator64Size], End64[End64Size];
      if (EndAt < Locator64Size || !ReadExactly(EndAt - Locator64Size, Locator, Locator64Size, Why) ||
          U32(Locator) != Locator64Signature)
        return Fault::BadDirectory;
      if (!ReadExactly(U64(Locator + 8), End64, End64Size, Why)) return Why;
      if (U32(End64) != End64Signature) return Fault::BadDirectory;
      Count = U64(End64 + 32);
      Bytes = U64(End64 + 40);
      At = U64(End64 + 48);
    }
    // These tests come before ReadDirectory reserves room for Count entries, so a false count is
    // refused before it costs memory. A count must also fit its directory: 10 entries need at
    // least 460 bytes, so 10 entries in 400 bytes are BadDirectory.
    if (Count > EntryLimit || Bytes > DirectoryLimit) return Fault::TooManyEntries;
    if (At > Size || Bytes > Size - At) return Fault::Truncated;
    if (Count * CentralSize > Bytes) return Fault::BadDirectory;
    if (Fault F = ReadDirectory(At, Bytes, Count); F != Fault::None) return F;
    if (Fault F = CheckLayout(At); F != Fault::None) return F;
    // ByName holds indices into List, sorted by name for Find, while List stays in directory
    // order. The sort is stable so that, of several entries with one name, the first in the
    // directory is the one Find meets.
    ByName.resize(List.size());
    for (uint32_t i = 0; i < ByName.size(); ++i) ByName[i] = i;
    std::stable_sort(ByName.begin(), ByName.end(),
                     [&](uint32_t a, uint32_t b) { return NameOf(List[a]) < NameOf(List[b]); });
    In = std::make_unique<char[]>(PieceSize);
    Out = std::make_unique<char[]>(PieceSize);
    Window = std::make_unique<char[]>(PieceSize);
    WindowLength = 0;
    return Fault::None;
  } catch (...) {
    return Fault::OutOfMemory;
  }
}

// The directory is read through a window as long as its longest record.
Fault Archive::ReadDirectory(uint64_t At, uint64_t Bytes, uint64_t Count) {
  // A length of 46 + 3 * 65535 = 196651 bytes, which hides the member buffer of the same name
  // inside this method.
  constexpr std::size_t Window = CentralSize + 3 * 0xFFFF;
  std::vector<char> Buffer(Window);
  uint64_t WindowAt = At, WindowEnd = At;  // Buffer holds [WindowAt, WindowEnd)
  const uint64_t DirectoryEnd = At + Bytes;
  Fault Why = Fault::None;
  // Answers a pointer to Length bytes at From, refilling Buffer from From on when they are not all
  // in it. The pointer holds only until the next Get, which may overwrite the buffer. On nullptr,
  // Why says what failed.
  auto Get = [&](uint64_t From, std::size_t Length) -> const char* {
    if (From + Length > DirectoryEnd) {
      Why = Fault::BadDirectory;
      return nullptr;
    }
    if (From < WindowAt || From + Length > WindowEnd) {
      const std::size_t Take = static_cast<std::size_t>(std::min<uint64_t>(Window, DirectoryEnd - From));
      if (!ReadExactly(From, Buffer.data(), Take, Why)) return nullptr;
      WindowAt = From;
      WindowEnd = From + Take;
    }
    return Buffer.data() + (From - WindowAt);
  };
  List.reserve(static_cast<std::size_t>(Count));
  uint64_t p = At;
  for (uint64_t i = 0; i < Count; ++i) {
    const char* r = Get(p, CentralSize);
    if (r == nullptr) return Why;
    if (U32(r) != CentralSignature) return Fault::BadDirectory;
    Entry E;
    E.Flags = U16(r + 8);
    E.Method = U16(r + 10);
    E.Crc = U32(r + 16);
    E.Compressed = U32(r + 20);
    E.Size = U32(r + 24);
    const std::size_t NameLength = U16(r + 28), ExtraLength = U16(r + 30), CommentLength = U16(r + 32);
    E.Header = U32(r + 42);
    // The same record again, now with its variable parts, whose lengths came from the fixed part.
    // This call may refill Buffer, so r must not be used after it.
    const char* v = Get(p, CentralSize + NameLength + ExtraLength + CommentLength);
    if (v == nullptr) return Why;
    // An offset rather than a pointer, because Names may move as it grows.
    E.NameAt = static_cast<uint32_t>(Names.size());
    E.NameLength = static_cast<uint32_t>(NameLength);
    Names.append(v + CentralSize, NameLength);
    // ZIP64's extra field holds, in this order, the values that overflowed.
    for (const char *x = v + CentralSize + NameLength, *xEnd = x + ExtraLength; xEnd - x >= 4;) {
      const uint16_t Id = U16(x), Length = U16(x + 2);
      const char* Data = x + 4;
      // An extra field that claims more than the area holds is damage; one to three bytes left
      // over at the end are ignored.
      if (static_cast<std::size_t>(xEnd - Data) < Length) return Fault::BadDirectory;
      if (Id == 0x0001) {
        const char* f = Data;
        auto Take = [&](uint64_t& Value) {
          if (f + 8 > Data + Length) return false;
          Value = U64(f);
          f += 8;
          return true;
        };
        // A value is taken only where the 32-bit field was all ones, and the order of the tests is
        // the order in the file. If Size and Header overflowed but Compressed did not, the first 8
        // bytes are Size and the next 8 are Header.
        if ((E.Size == 0xFFFFFFFF && !Take(E.Size)) || (E.Compressed == 0xFFFFFFFF && !Take(E.Compressed)) ||
            (E.Header == 0xFFFFFFFF && !Take(E.Header)))
          return Fault::BadDirectory;
      }
      x = Data + Length;
    }
    List.push_back(E);
    p += CentralSize + NameLength + ExtraLength + CommentLength;
  }
  return Fault::None;
}

// Entries in the order of their data: each must end (by its local header's
// fixed part, its name and its data) before the next one begins, and the last
// before the directory. Overlapping entries are how a small zip claims
// terabytes.
Fault Archive::CheckLayout(uint64_t DirectoryStart) {
  std::vector<uint32_t> Order(List.size());
  for (uint32_t i = 0; i < Order.size(); ++i) Order[i] = i;
  // Entries that share a header offset become neighbours here. The first then has its own offset
  // as Limit, so it is found to overlap.
  std::sort(Order.begin(), Order.end(), [&](uint32_t a, uint32_t b) { return List[a].Header < List[b].Header; });
  for (std::size_t k = 0; k < Order.size(); ++k) {
    const Entry& E = List[Order[k]];
    const uint64_t Limit = k + 1 < Order.size() ? List[Order[k + 1]].Header : DirectoryStart;
    if (E.Header > DirectoryStart) return Fault::BadDirectory;
    // Compressed is tested alone first, so the sum that follows cannot wrap. An entry at 0 with an
    // 8-byte name and 20 compressed bytes ends at 58; a next header at 50 makes it an overlap. The
    // local header's extra field is not known yet, so EntryReader::Read tests again with it.
    if (E.Compressed > DirectoryStart || E.Header + LocalSize + E.NameLength + E.Compressed > Limit)
      return Fault::Overlap;
  }
  // Each entry's bound for its data, for the reader's check of its local header.
  Limits.assign(List.size(), DirectoryStart);
  // Limits is indexed like List, not like Order. The entry whose data comes last keeps
  // DirectoryStart.
  for (std::size_t k = 0; k + 1 < Order.size(); ++k) Limits[Order[k]] = List[Order[k + 1]].Header;
  return Fault::None;
}

// A binary search over ByName, comparing names exactly, case included. The pointer leads into
// List, so it is good until the next Open; nullptr means no such entry.
const Entry* Archive::Find(std::string_view Name) const {
  auto At = std::lower_bound(ByName.begin(), ByName.end(), Name,
                             [&](uint32_t i, std::string_view N) { return NameOf(List[i]) < N; });
  if (At == ByName.end() || NameOf(List[*At]) != Name) return nullptr;
  return &List[*At];
}

// Passes the entry to Sink piece by piece through the archive's Out buffer. The size and CRC-32
// can be judged only at the end, so Sink may have taken bytes of an entry that then proves
// damaged; the answer must be looked at before they are relied on.
Fault Archive::Read(const Entry& E, EntrySink Sink) {
  EntryReader Reader(*this, E);
  for (;;) {
    const int32_t n = Reader.ReadWhole(Out.get(), static_cast<int32_t>(PieceSize));
    if (n < 0) return Reader.Problem();
    if (n == 0) return Fault::None;
    if (!Sink.Take(Sink.Context, Out.get(), static_cast<std::size_t>(n))) return Fault::Stopped;
  }
}

struct EntryReader::Inflater {
  z_stream S{};
  // Set once inflateInit2 has succeeded, so that inflateEnd is never called on a stream that was
  // not set up.
  bool Ready = false;
  ~Inflater() {
    if (Ready) inflateEnd(&S);
  }
};

EntryReader::EntryReader(Archive& Zip, const Entry& E) : Zip(Zip), E(E) {}
// Defined here because destroying Z needs the complete Inflater.
EntryReader::~EntryReader() = default;

// Bytes made: never past the declared size, and into the CRC-32.
int32_t EntryReader::Hand(int32_t Count, const char* Bytes) {
  // Made never exceeds E.Size, so the subtraction cannot wrap. With 100 bytes declared and 90
  // made, a piece of 20 is refused, as only 10 are left.
  if (static_cast<uint64_t>(Count) > E.Size - Made) return Fail(Fault::OverDeclared);
  // InflateLeft belongs to the archive and is drawn down by all its entries, stored ones too, and
  // by repeated reads of one entry.
  if (static_cast<uint64_t>(Count) > Zip.InflateLeft) {
    Zip.OverBudget = true;
    return Fail(Fault::OverBudget);
  }
  Zip.InflateLeft -= static_cast<uint64_t>(Count);
  Made += static_cast<uint64_t>(Count);
  Crc = static_cast<uint32_t>(crc32(Crc, reinterpret_cast<const Bytef*>(Bytes), static_cast<uInt>(Count)));
  return Count;
}

// Gives the verdict at the end of the data, and gives it again if Read is called after that. Size
// is compared before the CRC-32, so missing bytes are reported as ShortData and not as a bad
// checksum.
int32_t EntryReader::Finish() {
  Ended = true;
  if (Why != Fault::None) return -1;
  if (Made != E.Size) return Fail(Fault::ShortData);
  if (Crc != E.Crc) return Fail(Fault::BadCrc);
  return 0;
}

// Repeats Read until Buffer is full or the entry ends. If 1000 of 4096 bytes arrive before a
// fault, it answers 1000, and the next call answers -1 because Why is kept.
int32_t EntryReader::ReadWhole(char* Buffer, int32_t Count) {
  int32_t Done = 0;
  while (Done < Count) {
    const int32_t n = Read(Buffer + Done, Count - Done);
    if (n < 0 && Done == 0) return -1;
    if (n <= 0) break;  // a fault comes with the next call
    Done += n;
  }
  return Done;
}

int32_t EntryReader::Read(char* Buffer, int32_t Count) {
  if (Why != Fault::None) return -1;
  if (Ended) return Finish();
  if (Count <= 0) return 0;
  // The local header is read and checked on the first read, not in the constructor, which has no
  // way to answer a fault.
  if (!Started) {
    Started = true;
    if (E.Flags & 1) return Fail(Fault::Encrypted);
    if (E.Method != 0 && E.Method != 8) return Fail(Fault::Unsupported);
    char Local[LocalSize];
    if (!Zip.ReadExactly(E.Header, Local, LocalSize, Why)) return -1;
    if (U32(Local) != LocalSignature) return Fail(Fault::BadLocalHeader);
    // The local header's own name and extra lengths count here, as they may differ from the
    // directory's. A header at 100 with an 8-byte name and 20 extra bytes puts the data at 158.
    const uint64_t DataAt = E.Header + LocalSize + U16(Local + 26) + U16(Local + 28);
    // The index comes from E's address, so E must be an element of this archive's List, as Find
    // returns it, and not a copy.
    const uint64_t Limit = Zip.Limits[static_cast<std::size_t>(&E - Zip.List.data())];
    if (DataAt > Limit || E.Compressed > Limit - DataAt) {
      const uint64_t Size = static_cast<uint64_t>(Zip.Source.Size);
      // Data that would pass the file's end is Truncated; data that stays in the file but passes
      // the entry's bound is Overlap.
      return Fail(DataAt > Size || E.Compressed > Size - DataAt ? Fault::Truncated : Fault::Overlap);
    }
    At = DataAt;
    Left = E.Compressed;
    Crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    if (E.Method == 8) {
      try {
        Z = std::make_unique<Inflater>();
      } catch (...) {
        return Fail(Fault::OutOfMemory);
      }
      // Negative window bits ask zlib for raw deflate, without the zlib header and trailer, which
      // is how a zip stores it.
      if (inflateInit2(&Z->S, -MAX_WBITS) != Z_OK) return Fail(Fault::OutOfMemory);
      Z->Ready = true;
    }
  }
  if (E.Method == 0) {
    if (Left == 0) return Finish();
    const std::size_t Take = static_cast<std::size_t>(std::min<uint64_t>(Left, static_cast<uint64_t>(Count)));
    if (!Zip.ReadExactly(At, Buffer, Take, Why)) return -1;
    At += Take;
    Left -= Take;
    return Hand(static_cast<int32_t>(Take), Buffer);
  }
  z_stream& S = Z->S;
  // The output is set anew on each call, while unused input stays in Zip.In with next_in pointing
  // at it. That buffer is shared by the archive's readers, so one deflated entry must be finished
  // before another is begun.
  S.next_out = reinterpret_cast<Bytef*>(Buffer);
  S.avail_out = static_cast<uInt>(Count);
  // Once every compressed byte is in, inflate may still hold output it had
  // no room for: it is asked once more before the data counts as cut short.
  bool Drained = false;
  // Runs until at least one byte is made, since an answer of 0 would mean the end of the entry to
  // the caller. inflate may use up its input without making any output.
  while (S.avail_out == static_cast<uInt>(Count)) {
    if (S.avail_in == 0 && Left == 0) {
      if (Drained) return Fail(Fault::BadDeflate);  // the data ends inside the stream
      Drained = true;
    } else if (S.avail_in == 0) {
      const std::size_t Take = static_cast<std::size_t>(std::min<uint64_t>(Left, PieceSize));
      if (!Zip.ReadExactly(At, Zip.In.get(), Take, Why)) return -1;
      At += Take;
      Left -= Take;
      S.next_in = reinterpret_cast<Bytef*>(Zip.In.get());
      S.avail_in = static_cast<uInt>(Take);
    }
    const int Result = inflate(&S, Z_NO_FLUSH);
    if (Result == Z_MEM_ERROR) return Fail(Fault::OutOfMemory);
    // Z_BUF_ERROR only says that no progress was possible this time; the next round brings more
    // input or ends the loop's patience through Drained.
    if (Result != Z_OK && Result != Z_BUF_ERROR && Result != Z_STREAM_END) return Fail(Fault::BadDeflate);
    if (Result == Z_STREAM_END) {
      // The last bytes go out; the next call checks size and CRC-32.
      Ended = true;
      const int32_t Last = Count - static_cast<int32_t>(S.avail_out);
      // With nothing left to hand out, the checks must run now: a 0 from Hand would pass for a
      // good end without them.
      if (Last == 0) return Finish();
      return Hand(Last, Buffer);
    }
  }
  return Hand(Count - static_cast<int32_t>(S.avail_out), Buffer);
}

// Decides from the first bytes alone, without Open, so it also works on the start of a stream. The
// first entry must be stored, or its text could not be compared directly. With no extra field the
// type starts at 30 + 8 = 38 and Prefix must hold at least 58 bytes; a shorter one answers false.
bool LooksLikeBook(std::string_view Prefix) {
  constexpr std::string_view Name = "mimetype", Type = "application/epub+zip";
  if (Prefix.size() < LocalSize || U32(Prefix.data()) != LocalSignature) return false;
  if (U16(Prefix.data() + 8) != 0 || U16(Prefix.data() + 26) != Name.size()) return false;
  const std::size_t Data = LocalSize + Name.size() + U16(Prefix.data() + 28);
  return Prefix.substr(LocalSize, Name.size()) == Name && Prefix.size() >= Data + Type.size() &&
         Prefix.substr(Data, Type.size()) == Type;
}

}  // namespace htm2txt::zip
