// A run's input and output, for both texts: the page read in chunks, each
// byte handed out once, and the text written through one buffer. A run
// keeps one of each in its state record; both report their first failure
// into the run's status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/chars/block.h"
#include "convert/htm2txt.h"
#include "convert/source/random_access.h"

namespace htm2txt {

// The first failure of a run is the one it reports.
inline void Note(ConvertStatus& Status, ConvertStatus Failure) {
  if (Status == ConvertStatus::Done) Status = Failure;
}

// ---------------------------------------------------------------------------
// The page, chunk by chunk.

// The page is read in chunks of this many bytes.
inline constexpr int32_t ChunkSize = 20480;

// The page as the run reads it: 20480-byte chunks, each byte handed out once,
// in order. Size is taken once when the page is opened; Count = 0 means the
// page is exhausted. The bytes not yet handed out are Buffer[Index, Count).
struct ByteSource {
  PageReader Reader{};
  int64_t Size = 0;      // bytes the page had when it was opened
  int64_t Position = 0;  // bytes read so far
  int32_t Count = 0;     // bytes the last read delivered
  int32_t Index = 0;     // next byte of Buffer to hand out (0-based)
  std::array<char, ChunkSize> Buffer;
};

// Reads the next chunk (at most what is left of Size, or a whole chunk for a
// page of UnknownSize) and hands it out from its first byte. A failed read,
// or a reader that throws, notes SourceReadFailed and ends the page.
void Refill(ByteSource& Source, ConvertStatus& Status);

inline bool Exhausted(const ByteSource& Source) { return Source.Count == 0; }

// Ends the run here, as if the page ended.
inline void EndPage(ByteSource& Source) {
  Source.Count = 0;
  Source.Index = 0;
}

// A source read from its start to its end as a page's run reads it:
// PageReader{&Bytes, ReadInOrder}.
struct InOrderReader {
  RandomAccess Source;
  int64_t Position = 0;
};

int32_t ReadInOrder(void* Context, char* Buffer, int32_t Count);

// The status for what a run caught (call inside a catch block): memory ran
// out, or a fault of the program's own.
ConvertStatus ThrownStatus() noexcept;

// ---------------------------------------------------------------------------
// The text: every byte goes through one buffer, written out when full and at
// the end of the run. After a failed write the rest is dropped.

inline constexpr std::size_t OutputSize = 64 * 1024;

struct Output {
  TextWriter Writer;
  ConvertStatus* Status = nullptr;  // the run's
  bool Failed = false;
  std::size_t Used = 0;
  std::array<char, OutputSize> Buffer;
};

// Hands Count bytes to the writer at once, unless a write has failed; a
// writer that answers false or throws notes DestinationFailed.
void Store(Output& Out, const char* Bytes, std::size_t Count);

// Writes out what the buffer holds; the run calls it once at its end.
inline void Flush(Output& Out) {
  if (Out.Used > 0) Store(Out, Out.Buffer.data(), Out.Used);
  Out.Used = 0;
}

// The buffer is full: written out, and Bytes after it or straight through.
[[gnu::noinline]] void PutPastFull(Output& Out, const char* Bytes, std::size_t Count);

// Small, so that it inlines where it is called with a few bytes.
inline void Put(Output& Out, const char* Bytes, std::size_t Count) {
  if (Out.Used + Count > OutputSize) return PutPastFull(Out, Bytes, Count);
  std::memcpy(Out.Buffer.data() + Out.Used, Bytes, Count);
  Out.Used += Count;
}

inline void Put(Output& Out, std::string_view Text) { Put(Out, Text.data(), Text.size()); }

// Puts the first Count bytes of a block (the buffer keeps room for a whole
// one, so no length-dependent copy is needed).
inline void PutBlock(Output& Out, Block v, int Count) {
  if (Out.Used + BlockSize > OutputSize) Flush(Out);
  std::memcpy(Out.Buffer.data() + Out.Used, &v, BlockSize);
  Out.Used += static_cast<std::size_t>(Count);
}

inline void PutByte(Output& Out, char c) {
  if (Out.Used == OutputSize) Flush(Out);
  Out.Buffer[Out.Used++] = c;
}

// Ends a run that threw (call inside its catch block; Out is the run's):
// the failure noted, and what was written until then written out.
inline ConvertStatus EndThrown(Output& Out) {
  Note(*Out.Status, ThrownStatus());
  Flush(Out);
  return *Out.Status;
}

}  // namespace htm2txt
