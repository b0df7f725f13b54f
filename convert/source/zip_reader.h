// A zip read the way a book needs it: the central directory once, then any
// entry streamed through inflate in bounded pieces, its CRC-32 and size
// checked. Stored and deflated entries, ZIP64, data descriptors. Entries
// whose data overlap, or that inflate past their declared size, are refused:
// that is how zip bombs are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source/random_access.h"

namespace htm2txt::zip {

// The zip's bytes, read at any offset.
using RandomAccess = htm2txt::RandomAccess;

// What is wrong with a zip or one of its entries.
enum class Fault : uint8_t {
  None,
  NotZip,          // no end of central directory record: a page, a PDF, ...
  Truncated,       // a record or an entry's data runs past the end of the file
  ReadFailed,      // the file could not be read
  TooManyEntries,  // more than EntryLimit entries, or a directory over DirectoryLimit
  BadDirectory,    // a central directory record is malformed
  Overlap,         // two entries' data share bytes (or reach into the directory)
  Unsupported,     // a method other than stored and deflated
  Encrypted,       // the entry is encrypted
  BadLocalHeader,  // the entry's local header is missing or disagrees
  BadDeflate,      // the deflate data is damaged
  BadCrc,          // the CRC-32 of the data is not the one declared
  OverDeclared,    // the data inflates past the size its headers declare
  ShortData,       // the data ends before the size its headers declare
  Stopped,         // the caller's sink asked to stop
  OutOfMemory,
  OverBudget,      // the archive's entries inflated past LimitInflated's bytes, all told
};

// For messages: "the CRC-32 of its data is wrong", ...
std::string_view Describe(Fault F);

// Bounds on what the directory costs in memory. A book of 100 000 chapters
// has about as many entries, and its directory a few MB.
inline constexpr std::size_t EntryLimit = 400'000;
inline constexpr uint64_t DirectoryLimit = 64u << 20;

// Compressed bytes read, and inflated bytes handed out, at a time.
inline constexpr std::size_t PieceSize = 64 * 1024;

struct Entry {
  uint64_t Header = 0;      // offset of its local header
  uint64_t Compressed = 0;  // bytes of data in the zip
  uint64_t Size = 0;        // bytes once inflated
  uint32_t Crc = 0;
  uint32_t NameAt = 0;      // in the archive's name pool
  uint32_t NameLength = 0;
  uint16_t Method = 0;      // 0 stored, 8 deflated
  uint16_t Flags = 0;
};

// Takes an entry's bytes in pieces; answers false to stop.
struct EntrySink {
  void* Context = nullptr;
  bool (*Take)(void* Context, const char* Bytes, std::size_t Count) = nullptr;
};

class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Reads the central directory. Fault::None, or what is wrong.
  Fault Open(RandomAccess Source);

  const std::vector<Entry>& Entries() const { return List; }
  std::string_view NameOf(const Entry& E) const { return std::string_view(Names).substr(E.NameAt, E.NameLength); }
  // The entry of exactly this name, or nullptr.
  const Entry* Find(std::string_view Name) const;

  // Bytes the archive's entries may inflate to, all told (unbounded until
  // set): a bomb that gives no text (a comment gigabytes long) stops there.
  void LimitInflated(uint64_t Bytes) { InflateLeft = Bytes; }
  bool PastInflateLimit() const { return OverBudget; }

  // Streams the entry's inflated bytes to Sink in pieces of at most
  // PieceSize, checking its size and CRC-32 at the end; answers Fault::None
  // when every byte was good. After a fault the sink has had a prefix only.
  Fault Read(const Entry& E, EntrySink Sink);

 private:
  friend class EntryReader;
  Fault ReadDirectory(uint64_t At, uint64_t Bytes, uint64_t Count);
  Fault CheckLayout(uint64_t DirectoryStart);
  bool ReadExactly(uint64_t At, char* Buffer, std::size_t Count, Fault& Why);
  bool ReadThrough(uint64_t At, char* Buffer, std::size_t Count, Fault& Why);

  RandomAccess Source{};
  std::vector<Entry> List;
  std::vector<uint32_t> ByName;  // indexes into List, sorted by name
  std::vector<uint64_t> Limits;  // per entry: where the next entry (or the directory) begins
  std::string Names;
  std::unique_ptr<char[]> In, Out;  // PieceSize each: compressed bytes read, bytes for Read's sink
  // Reads of at most SmallRead bytes are served from a window of PieceSize
  // bytes of the zip read ahead.
  static constexpr std::size_t SmallRead = 4096;
  std::unique_ptr<char[]> Window;
  uint64_t WindowAt = 0;
  std::size_t WindowLength = 0;
  uint64_t InflateLeft = UINT64_MAX;
  bool OverBudget = false;
};

// One entry read on demand, as a page is read: Read answers up to Count
// inflated bytes, 0 at the end once the size and CRC-32 proved good, -1 on a
// fault (Problem() says which). One reader at a time per archive: they share
// its buffers.
class EntryReader {
 public:
  EntryReader(Archive& Zip, const Entry& E);
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  int32_t Read(char* Buffer, int32_t Count);
  // Read until Count bytes are in (fewer only at the end or before a fault),
  // so the pieces a caller gets depend on the entry alone.
  int32_t ReadWhole(char* Buffer, int32_t Count);
  Fault Problem() const { return Why; }
  // Compressed bytes read so far.
  uint64_t Consumed() const { return E.Compressed - Left; }

 private:
  int32_t Fail(Fault F) {
    Why = F;
    return -1;
  }
  int32_t Hand(int32_t Count, const char* Bytes);
  int32_t Finish();

  Archive& Zip;
  const Entry& E;
  Fault Why = Fault::None;
  bool Started = false, Ended = false;
  uint64_t At = 0, Left = 0, Made = 0;
  uint32_t Crc = 0;
  struct Inflater;
  std::unique_ptr<Inflater> Z;
};

// A zip whose first entry is a stored "mimetype" holding
// "application/epub+zip": how a book is known by its first bytes. Prefix is
// what the file starts with: 58 bytes suffice when the entry has no extra
// field, as books are made; BookPrefixSize allows one of 198 bytes.
inline constexpr std::size_t BookPrefixSize = 256;
bool LooksLikeBook(std::string_view Prefix);

}  // namespace htm2txt::zip
