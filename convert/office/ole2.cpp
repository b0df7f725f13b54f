/*
 * Reads a compound file from a random-access source and hands out its streams by name. Open must
 * come first: it checks the header, loads the FAT, walks the directory for the root storage's
 * entries and resolves the mini stream with its own FAT. Find looks a name up among those entries
 * and turns its chain into a sector list, so that Stream::Read only has to compute offsets and ask
 * ReadSector for bytes. Small streams are read through the mini stream, itself a Stream over
 * ordinary sectors. Streams point back at their File, which must outlive them and stay at its
 * address.
 */
#include "convert/office/ole2.h"

#include <algorithm>
#include <cstring>

namespace htm2txt::office::ole2 {

namespace {

constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t NoStream = 0xFFFFFFFF;
constexpr uint32_t MiniSector = 64;
// Directory entries kept: a document has a few dozen; a directory of more
// is walked no further.
constexpr std::size_t EntryLimit = 1u << 16;

uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t{u[3]} << 24);
}
uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

char16_t Folded(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view A, std::u16string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (Folded(A[i]) != Folded(B[i])) return false;
  return true;
}

}  // namespace

// Sector 0 starts one sector size into the file, after the header: with 512-byte sectors, sector 2
// starts at byte 1536. Count may run on into the sectors that follow, as Stream::Read asks, but
// must fit an int32_t. Only a negative answer from the source sets Failed; a range past the end or
// a short read gives plain false.
bool File::ReadSector(uint32_t Sector, uint32_t Within, char* Buffer, std::size_t Count) const {
  const int64_t At = (int64_t{Sector} + 1) * SectorSize + Within;
  if (At + static_cast<int64_t>(Count) > Source.Size) return false;
  const int32_t Got = Source.ReadAt(Source.Context, At, Buffer, static_cast<int32_t>(Count));
  if (Got < 0) Failed = true;
  return Got == static_cast<int32_t>(Count);
}

// Collects at most Limit sectors into Out but checks the whole chain: with Limit 2, a chain 5, 6,
// 9 gives {5, 6}, and 9 is still tested. A First of EndOfChain gives an empty list and no problem,
// so callers compare the count with what the size needs.
std::string File::Chain(const std::vector<uint32_t>& Table, uint32_t First, uint64_t Limit,
                        std::vector<uint32_t>& Out) const {
  Out.clear();
  std::vector<bool> Seen(Table.size());
  uint32_t Next = First;
  // Followed to its end, past the sectors a stream's size needs, so that a
  // loop anywhere in it is found.
  while (Next != EndOfChain) {
    if (Next >= Table.size()) return "a sector chain points past the end of the file";
    if (Seen[Next]) return "a sector chain runs in a loop";
    Seen[Next] = true;
    if (Out.size() < Limit) Out.push_back(Next);
    Next = Table[Next];
  }
  return {};
}

std::string File::Open(RandomAccess S) {
  Source = S;
  char H[512];
  if (S.Size < 512 || S.ReadAt(S.Context, 0, H, 512) != 512) {
    // A source of 512 bytes or more that did not deliver them failed to read; a smaller one is
    // just too short.
    Failed = S.Size >= 512;
    return "it is cut short before the end of its header";
  }
  if (std::memcmp(H, Magic, 8) != 0) return "it is not a compound document";
  const uint16_t Shift = Le16(H + 0x1E);
  if (Shift != 9 && Shift != 12) return "its sector size is not one a compound document has";
  SectorSize = 1u << Shift;
  MiniCutoff = Le32(H + 0x38);
  if (MiniCutoff == 0 || MiniCutoff > (1u << 20)) MiniCutoff = 4096;
  if (S.Size <= SectorSize) return "it holds no sector after its header";
  const uint64_t After = static_cast<uint64_t>(S.Size) - SectorSize;
  // Keeps valid sector numbers below EndOfChain and NoStream, and SectorCount within 32 bits.
  if (After / SectorSize >= 0xFFFFFFF0u) return "it is larger than a compound document can be";
  // Rounded up, so a partial last sector counts: a file of 1,300 bytes with 512-byte sectors has
  // 788 after the header, which make two sectors.
  SectorCount = static_cast<uint32_t>((After + SectorSize - 1) / SectorSize);
  const uint32_t PerSector = SectorSize / 4;

  // The FAT's sectors: 109 in the header, the rest along the DIFAT chain.
  const uint64_t FatNeeded = (uint64_t{SectorCount} + PerSector - 1) / PerSector;
  const uint32_t FatClaimed = Le32(H + 0x2C);
  if (FatClaimed > SectorCount) return "its header claims more FAT sectors than the file holds";
  std::vector<uint32_t> FatSectors;
  for (uint32_t i = 0; i < 109 && i < FatClaimed; ++i) FatSectors.push_back(Le32(H + 0x4C + 4 * i));
  uint32_t Difat = Le32(H + 0x44);
  std::vector<bool> SeenDifat;
  std::string Page(SectorSize, '\0');
  while (FatSectors.size() < FatClaimed && Difat != EndOfChain && Difat != NoStream) {
    if (Difat >= SectorCount) return "its DIFAT points past the end of the file";
    if (SeenDifat.empty()) SeenDifat.resize(SectorCount);
    if (SeenDifat[Difat]) return "its DIFAT chain runs in a loop";
    SeenDifat[Difat] = true;
    if (!ReadSector(Difat, 0, Page.data(), SectorSize)) return "it is cut short inside its DIFAT";
    // The last word of a DIFAT sector is the number of the next one, so a 512-byte sector lists
    // 127 FAT sectors, not 128.
    for (uint32_t i = 0; i + 1 < PerSector && FatSectors.size() < FatClaimed; ++i)
      FatSectors.push_back(Le32(Page.data() + 4 * i));
    Difat = Le32(Page.data() + 4 * (PerSector - 1));
  }
  if (FatSectors.size() < FatClaimed) return "its DIFAT ends before the FAT sectors it counts";
  // Sectors that no FAT sector describes keep EndOfChain: a chain reaching one ends there, and the
  // size checks decide whether it was long enough.
  Fat.assign(SectorCount, EndOfChain);
  for (std::size_t i = 0; i < FatSectors.size() && i < FatNeeded; ++i) {
    if (FatSectors[i] >= SectorCount) return "its FAT sectors lie past the end of the file";
    if (!ReadSector(FatSectors[i], 0, Page.data(), SectorSize)) return "it is cut short inside its FAT";
    // FAT sector i describes the sectors from i * PerSector on: with 128 entries, the second
    // covers 128 to 255.
    for (uint32_t j = 0; j < PerSector && i * PerSector + j < SectorCount; ++j)
      Fat[i * PerSector + j] = Le32(Page.data() + 4 * j);
  }

  // The directory.
  std::vector<uint32_t> DirSectors;
  if (std::string Problem = Chain(Fat, Le32(H + 0x30), UINT64_MAX, DirSectors); !Problem.empty())
    return "its directory: " + Problem;
  if (DirSectors.empty()) return "it has no directory";
  const std::size_t PerDir = SectorSize / 128;
  const std::size_t Total = std::min<std::size_t>(DirSectors.size() * PerDir, EntryLimit);
  std::vector<char> Dir(Total * 128);
  for (std::size_t i = 0; i * PerDir < Total; ++i)
    if (!ReadSector(DirSectors[i], 0, Dir.data() + i * SectorSize,
                    std::min<std::size_t>(SectorSize, (Total - i * PerDir) * 128)))
      return "it is cut short inside its directory";
  auto At = [&](std::size_t i) { return Dir.data() + i * 128; };
  if (static_cast<uint8_t>(At(0)[0x42]) != 5) return "its directory has no root entry";
  // The root storage's children: a tree by their left and right siblings.
  std::vector<bool> Seen(Total);
  // Follows the root's child link and then sibling links alone. The child link of a nested storage
  // is not followed, so Has and Find do not see the streams inside it.
  std::vector<uint32_t> Pending{Le32(At(0) + 0x4C)};
  while (!Pending.empty()) {
    const uint32_t i = Pending.back();
    Pending.pop_back();
    if (i == NoStream) continue;
    if (i >= Total) return "its directory points past its end";
    if (Seen[i] || i == 0) return "its directory runs in a loop";
    Seen[i] = true;
    const char* E = At(i);
    Entry Got;
    // The length counts bytes and includes the closing null, which the loop leaves out: "Book" is
    // stored as 10 and gives four characters. The clamp to 64 keeps the loop inside the name
    // field.
    const uint16_t Length = std::min<uint16_t>(Le16(E + 0x40), 64);
    for (uint16_t k = 0; k + 2 < Length; k += 2) Got.Name += static_cast<char16_t>(Le16(E + k));
    while (!Got.Name.empty() && Got.Name.back() == 0) Got.Name.pop_back();
    Got.Type = static_cast<uint8_t>(E[0x42]);
    Got.Start = Le32(E + 0x74);
    Got.Size = Le32(E + 0x78) | (SectorSize == 4096 ? uint64_t{Le32(E + 0x7C)} << 32 : 0);
    Entries.push_back(std::move(Got));
    Pending.push_back(Le32(E + 0x44));
    Pending.push_back(Le32(E + 0x48));
  }

  // The mini stream and its FAT.
  const uint64_t MiniSize = Le32(At(0) + 0x78) | (SectorSize == 4096 ? uint64_t{Le32(At(0) + 0x7C)} << 32 : 0);
  if (MiniSize > 0) {
    const uint64_t Needed = (MiniSize + SectorSize - 1) / SectorSize;
    if (Needed > SectorCount) return "its mini stream is larger than the file";
    if (std::string Problem = Chain(Fat, Le32(At(0) + 0x74), Needed, MiniStream.Sectors); !Problem.empty())
      return "its mini stream: " + Problem;
    if (MiniStream.Sectors.size() < Needed) return "its mini stream is shorter than its size says";
    // Ties the mini stream to this object's address, so the File must not be moved once opened;
    // ReadCompound holds it by unique_ptr and passes the pointer on.
    MiniStream.Owner = this;
    MiniStream.Bytes = MiniSize;
    std::vector<uint32_t> MiniFatSectors;
    if (std::string Problem = Chain(Fat, Le32(H + 0x3C), SectorCount, MiniFatSectors); !Problem.empty())
      return "its mini FAT: " + Problem;
    const uint64_t MiniCount = (MiniSize + MiniSector - 1) / MiniSector;
    MiniFat.assign(static_cast<std::size_t>(MiniCount), EndOfChain);
    for (std::size_t i = 0; i < MiniFatSectors.size() && i * PerSector < MiniCount; ++i) {
      if (!ReadSector(MiniFatSectors[i], 0, Page.data(), SectorSize)) return "it is cut short inside its mini FAT";
      for (uint32_t j = 0; j < PerSector && i * PerSector + j < MiniCount; ++j)
        MiniFat[i * PerSector + j] = Le32(Page.data() + 4 * j);
    }
  }
  return {};
}

bool File::Has(std::u16string_view Name) const {
  for (const Entry& E : Entries)
    if (E.Type == 2 && SameName(E.Name, Name)) return true;
  return false;
}

// The size picks the table: with a cutoff of 4096, 5,000 bytes need 10 sectors of 512 through the
// FAT, while 100 bytes need 2 mini sectors through the mini FAT. On a problem, Out may be partly
// filled and must not be read.
std::string File::Find(std::u16string_view Name, Stream& Out) const {
  for (const Entry& E : Entries) {
    if (E.Type != 2 || !SameName(E.Name, Name)) continue;
    Out = Stream();
    Out.Owner = this;
    Out.Bytes = E.Size;
    Out.Mini = E.Size < MiniCutoff;
    const uint64_t Unit = Out.Mini ? MiniSector : SectorSize;
    const uint64_t Needed = (E.Size + Unit - 1) / Unit;
    const std::vector<uint32_t>& Table = Out.Mini ? MiniFat : Fat;
    if (Needed > Table.size()) return "a stream's size is larger than the file";
    if (std::string Problem = Chain(Table, E.Start, Needed, Out.Sectors); !Problem.empty()) return Problem;
    if (Out.Sectors.size() < Needed) return "a stream is shorter than its size says";
    return {};
  }
  return "missing";
}

bool Stream::Read(uint64_t Offset, char* Buffer, std::size_t Count) const {
  // Subtracting from Bytes, once Offset is known not to exceed it, avoids the overflow that Offset
  // + Count could have.
  if (Owner == nullptr || Offset > Bytes || Count > Bytes - Offset) return false;
  const uint32_t Unit = Mini ? MiniSector : Owner->SectorSize;
  while (Count > 0) {
    const uint64_t Index = Offset / Unit;
    const uint32_t Within = static_cast<uint32_t>(Offset % Unit);
    // Take starts as the rest of this sector and grows over sectors that follow it in the file.
    // With 512-byte sectors 7, 8, 9, 20, a read of 1,800 bytes from offset 100 goes as 1,436 bytes
    // from sector 7 on and 364 from sector 20. Growth stops once 1 MiB is reached, which suits
    // ReadSector's int32_t count.
    std::size_t Take = std::min<std::size_t>(Count, Unit - Within);
    const uint32_t Sector = Sectors[static_cast<std::size_t>(Index)];
    // Sectors that follow each other in the file are read at once.
    for (std::size_t Next = static_cast<std::size_t>(Index) + 1;
         !Mini && Take < Count && Take < (1u << 20) && Next < Sectors.size() && Sectors[Next] == Sector + (Next - Index); ++Next)
      Take = std::min<std::size_t>(Count, Take + Unit);
    // The mini stream is itself an ordinary stream, so this call goes one level deep and no
    // further.
    const bool Ok = Mini ? Owner->MiniStream.Read(uint64_t{Sector} * MiniSector + Within, Buffer, Take)
                         : Owner->ReadSector(Sector, Within, Buffer, Take);
    if (!Ok) return false;
    Buffer += Take;
    Offset += Take;
    Count -= Take;
  }
  return true;
}

bool Stream::Read(uint64_t Offset, std::size_t Count, std::string& Out) const {
  Out.resize(Count);
  return Read(Offset, Out.data(), Count);
}

// Refills from Offset on when the held bytes do not cover the range: with bytes 0 to 65,535 held,
// Get(65530, 10) reads anew from 65,530. The pointer is good until the next Get.
const char* Window::Get(uint64_t Offset, std::size_t Count) {
  if (Count > Size || Offset > S.Size() || Count > S.Size() - Offset) return nullptr;
  if (Offset >= From && Offset + Count <= From + Held.size()) return Held.data() + (Offset - From);
  const std::size_t Take = static_cast<std::size_t>(std::min<uint64_t>(Size, S.Size() - Offset));
  From = Offset;
  if (!S.Read(Offset, Take, Held)) {
    // Emptied so that a later call cannot take half-read bytes for the stream's.
    Held.clear();
    return nullptr;
  }
  return Held.data();
}

}  // namespace htm2txt::office::ole2
