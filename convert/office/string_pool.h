// Many strings kept in flat memory, for a workbook's shared strings (a
// million of them is a workbook of an ordinary size): their bytes in one
// pool, the first PoolInMemory of them in memory and the rest in a
// temporary file, found again by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace htm2txt::office {

inline constexpr std::size_t PoolInMemory = std::size_t{8} << 20;
// One string is cut past this: a spreadsheet's cell holds at most 32767
// characters, so this is no real document's.
inline constexpr std::size_t PooledStringLimit = std::size_t{1} << 20;
// Strings beyond this many are not kept (their cells show empty).
inline constexpr std::size_t PoolCountLimit = std::size_t{1} << 24;

class StringPool {
 public:
  StringPool() = default;
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;
  ~StringPool();

  // A string in pieces: Begin, Append*, End.
  void Begin();
  void Append(std::string_view Piece);
  void End();
  std::size_t size() const { return Starts.empty() ? 0 : Starts.size() - 1; }
  // False once the temporary file could not be made or written.
  bool Good() const { return !Lost; }

  // String Index into Out (cleared first); false when there is none, or the
  // temporary file could not be read.
  bool Get(std::size_t Index, std::string& Out);

 private:
  bool Flush();
  std::vector<uint64_t> Starts;  // Starts[i] .. Starts[i + 1]: string i; one more than strings
  std::string Memory;            // the pool's first bytes
  std::string Pending;           // bytes on their way to the file
  platform::TempFile File;
  bool Spilled = false, Lost = false, Open = false;
  uint64_t Size = 0, Begun = 0;
};

}  // namespace htm2txt::office
