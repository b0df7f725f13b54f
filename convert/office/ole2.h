// An OLE2 compound file, the container of the legacy office documents: a
// header, the FAT (its sectors listed by the header and the DIFAT chain),
// the directory, and small streams in the mini stream through the mini-FAT.
// Every chain is checked when the file is opened or a stream found: a loop,
// a sector index past the end of the file, or a stream size that its chain
// cannot hold refuses the file, with what is wrong in words. Streams are
// read at any offset through their sector lists, a window at a time, so a
// stream is never held whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source/random_access.h"

namespace htm2txt::office::ole2 {

inline constexpr unsigned char Magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

class File;

// One stream: its sectors resolved once, read at any offset.
class Stream {
 public:
  uint64_t Size() const { return Bytes; }
  // Reads Count bytes at Offset into Buffer; false when they are not all
  // in the stream or the source could not be read.
  bool Read(uint64_t Offset, char* Buffer, std::size_t Count) const;
  // The same into Out (resized to Count).
  bool Read(uint64_t Offset, std::size_t Count, std::string& Out) const;

 private:
  friend class File;
  const File* Owner = nullptr;
  bool Mini = false;
  uint64_t Bytes = 0;
  std::vector<uint32_t> Sectors;
};

// A stream read through a window of Size bytes, for readers that walk it
// in small steps (records, characters).
class Window {
 public:
  static constexpr std::size_t Size = std::size_t{64} << 10;
  explicit Window(const Stream& S) : S(S) {}
  // The Count (<= Size) bytes at Offset, or nullptr when the stream does not
  // hold them all or could not be read.
  const char* Get(uint64_t Offset, std::size_t Count);

 private:
  const Stream& S;
  std::string Held;
  uint64_t From = 0;
};

class File {
 public:
  // "" when Source is a sound compound file, else what is wrong with it.
  // ReadFailed tells a source that could not be read apart.
  std::string Open(RandomAccess Source);
  bool ReadFailed() const { return Failed; }
  // The stream of that name (any case) in the root storage: "" and Out set,
  // "missing" when there is none, else what is wrong with its chain.
  std::string Find(std::u16string_view Name, Stream& Out) const;
  bool Has(std::u16string_view Name) const;

 private:
  friend class Stream;
  struct Entry {
    std::u16string Name;
    uint8_t Type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t Start = 0;
    uint64_t Size = 0;
  };
  std::string Chain(const std::vector<uint32_t>& Table, uint32_t First, uint64_t Limit,
                    std::vector<uint32_t>& Out) const;
  bool ReadSector(uint32_t Sector, uint32_t Within, char* Buffer, std::size_t Count) const;
  RandomAccess Source;
  mutable bool Failed = false;
  uint32_t SectorSize = 512, MiniCutoff = 4096;
  uint32_t SectorCount = 0;  // whole sectors after the header
  std::vector<uint32_t> Fat, MiniFat;
  std::vector<Entry> Entries;  // the root storage's streams
  Stream MiniStream;
};

}  // namespace htm2txt::office::ole2
