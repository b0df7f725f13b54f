// A captured attribute value of any length in bounded memory: its first
// HeldInMemory bytes in memory, the rest in a temporary file that is made
// only when a value grows past them (from the program's file layer,
// convert/source/file_layer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "convert/source/file_layer.h"

namespace htm2txt {

// Bytes of one value kept in memory. The values pages carry (an image's alt
// text, a description, keywords) are far shorter, so an ordinary page never
// makes a file; a longer value costs this much memory however long it is. A
// run holds at most four values at once (one per row of Specials, and the
// line being written), so this bounds what attribute values cost it.
inline constexpr std::size_t HeldInMemory = std::size_t{4} << 20;

// Bytes moved to or from the temporary file at a time.
inline constexpr std::size_t SpillBlock = 64 * 1024;

class HeldValue {
 public:
  HeldValue() = default;
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
  ~HeldValue() { Clear(); }

  // Adds Count bytes at the end. Where the temporary file cannot be made or
  // written, the value is lost: Failed() answers true until Clear.
  void Append(const char* Bytes, std::size_t Count);

  void Clear() {
    if (Size != 0) Release();
  }

  bool empty() const { return Size == 0; }
  bool Failed() const { return Lost; }

  // Hands the whole value to Out(const char* Bytes, std::size_t Count), in
  // order and in pieces. Answers false when the temporary file could not be
  // read back; Out has then had the value's first part only.
  template <class Emit>
  bool StreamOut(Emit&& Out) {
    if (!Memory.empty()) Out(Memory.data(), Memory.size());
    if (!Spilled) return true;
    if (!StartReading()) return false;
    for (;;) {
      int32_t n = File->Read(Block.get(), static_cast<int32_t>(SpillBlock));
      if (n <= 0) return n == 0;
      Out(Block.get(), static_cast<std::size_t>(n));
    }
  }

  friend void swap(HeldValue& A, HeldValue& B) noexcept;

 private:
  void Release();
  void Spill(const char* Bytes, std::size_t Count);
  bool WriteBlock();
  bool StartReading();

  std::vector<char> Memory;         // the first bytes, at most HeldInMemory
  bool Spilled = false;             // File holds the rest
  std::unique_ptr<ScratchFile> File;
  std::unique_ptr<char[]> Block;    // SpillBlock bytes on their way to or from File
  std::size_t Blocked = 0;          // bytes in Block not yet written
  bool Lost = false;                // File could not be made or written
  uint64_t Size = 0;                // bytes appended since the last Clear
};

}  // namespace htm2txt
