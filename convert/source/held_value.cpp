/*
 * Takes a value in pieces, keeps the first HeldInMemory bytes in Memory and passes the rest
 * through Block to a scratch file made on the first overflow. Once Memory is full, Append sends
 * everything to Spill, so file bytes follow memory bytes in order. A failed file only sets Lost;
 * Append reports nothing itself.
 */
#include "convert/source/held_value.h"

#include <cstring>
#include <utility>

namespace htm2txt {

void HeldValue::Append(const char* Bytes, std::size_t Count) {
  if (Count == 0) return;
  // Counted before anything can fail, because Clear looks at Size alone to decide whether there is
  // something to release.
  Size += Count;
  std::size_t Room = HeldInMemory - Memory.size();
  std::size_t Take = Count < Room ? Count : Room;
  if (Take > 0) {
    // Grown by doubling up to the limit, and not past it.
    std::size_t Need = Memory.size() + Take;
    if (Need > Memory.capacity()) {
      std::size_t Grown = 2 * Memory.capacity() > Need ? 2 * Memory.capacity() : Need;
      Memory.reserve(Grown < HeldInMemory ? Grown : HeldInMemory);
    }
    Memory.insert(Memory.end(), Bytes, Bytes + Take);
  }
  if (Take < Count) Spill(Bytes + Take, Count - Take);
}

void HeldValue::Spill(const char* Bytes, std::size_t Count) {
  if (Lost) return;
  if (!Spilled) {
    Block = std::make_unique<char[]>(SpillBlock);
    std::string Why;  // TempFileFailed says enough for a page's value
    File = SystemFiles().CreateScratch(Why);
    if (File == nullptr) {
      Lost = true;
      return;
    }
    Spilled = true;
  }
  while (Count > 0) {
    std::size_t n = SpillBlock - Blocked < Count ? SpillBlock - Blocked : Count;
    std::memcpy(Block.get() + Blocked, Bytes, n);
    Blocked += n;
    Bytes += n;
    Count -= n;
    // A full block goes out at once, so the next round has room to copy into.
    if (Blocked == SpillBlock && !WriteBlock()) return;
  }
}

bool HeldValue::WriteBlock() {
  if (Blocked > 0 && !File->Write(Block.get(), Blocked)) Lost = true;
  Blocked = 0;
  return !Lost;
}

// The partly filled last block must reach the file before Rewind, since StreamOut then reads into
// the same Block.
bool HeldValue::StartReading() { return WriteBlock() && File->Rewind(); }

void HeldValue::Release() {
  // clear keeps the vector's capacity, so the next value reuses the allocation.
  Memory.clear();
  File.reset();
  Spilled = false;
  Block.reset();
  Blocked = 0;
  Lost = false;
  Size = 0;
}

void swap(HeldValue& A, HeldValue& B) noexcept {
  using std::swap;
  swap(A.Memory, B.Memory);
  swap(A.Spilled, B.Spilled);
  swap(A.File, B.File);
  swap(A.Block, B.Block);
  swap(A.Blocked, B.Blocked);
  swap(A.Lost, B.Lost);
  swap(A.Size, B.Size);
}

}  // namespace htm2txt
