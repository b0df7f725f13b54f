/*
 * Lays strings end to end in one run of bytes and finds them again through the offsets in Starts.
 * Begin, Append and End must come in that order; Append fills Memory first and passes what no
 * longer fits through Pending to a temporary file. Once making or writing that file fails, Lost
 * stays set and Get refuses every index.
 */
#include "convert/office/string_pool.h"

#include <algorithm>

#include "convert/chars/utf8.h"

namespace htm2txt::office {

namespace {
constexpr std::size_t WriteBlock = 64 * 1024;
}

StringPool::~StringPool() {
  if (Spilled) platform::CloseTemp(File);
}

void StringPool::Begin() {
  if (Starts.empty()) Starts.push_back(0);
  Open = Starts.size() <= PoolCountLimit;
  Begun = Size;
}

void StringPool::Append(std::string_view Piece) {
  if (!Open || Lost) return;
  if (Size - Begun + Piece.size() > PooledStringLimit) Piece = utf8::Prefix(Piece, PooledStringLimit - (Size - Begun));
  const std::size_t InMemory = Size < PoolInMemory ? std::min(Piece.size(), static_cast<std::size_t>(PoolInMemory - Size)) : 0;
  Memory.append(Piece.substr(0, InMemory));
  Size += Piece.size();
  Piece.remove_prefix(InMemory);
  if (Piece.empty()) return;
  if (!Spilled) {
    if (!platform::CreateTemp(File)) {
      Lost = true;
      return;
    }
    Spilled = true;
  }
  Pending.append(Piece);
  if (Pending.size() >= WriteBlock) Flush();
}

void StringPool::End() {
  // A string begun past PoolCountLimit is not open, so it leaves no entry in Starts.
  if (!Open) return;
  Starts.push_back(Size);
  Open = false;
}

bool StringPool::Flush() {
  if (!Pending.empty() && !platform::WriteTemp(File, Pending.data(), Pending.size())) Lost = true;
  Pending.clear();
  return !Lost;
}

bool StringPool::Get(std::size_t Index, std::string& Out) {
  Out.clear();
  if (Index + 1 >= Starts.size() || Lost) return false;
  uint64_t At = Starts[Index];
  const uint64_t End = Starts[Index + 1];
  if (At < PoolInMemory) {
    const uint64_t Stop = End < PoolInMemory ? End : PoolInMemory;
    Out.append(Memory, static_cast<std::size_t>(At), static_cast<std::size_t>(Stop - At));
    At = Stop;
  }
  if (At >= End) return true;
  // Bytes waiting in Pending are not in the file yet, so they must be written before the read.
  if (!Pending.empty() && !Flush()) return false;
  const std::size_t Before = Out.size();
  Out.resize(Before + static_cast<std::size_t>(End - At));
  std::size_t Got = 0;
  while (Got < End - At) {
    // The file holds the pool from PoolInMemory on: a string from 8388600 to 8388620 takes 8 bytes
    // from Memory and 12 from file offset 0.
    const int32_t n = platform::ReadTempAt(File, static_cast<int64_t>(At - PoolInMemory + Got), Out.data() + Before + Got,
                                           static_cast<int32_t>(std::min<uint64_t>(End - At - Got, 1 << 20)));
    if (n <= 0) return false;
    Got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace htm2txt::office
