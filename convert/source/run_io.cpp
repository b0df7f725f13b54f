// A run's input and output: the parts that run once per chunk or per full
// buffer, and the guards around the caller's reader and writer.
#include "convert/source/run_io.h"

#include <new>

namespace htm2txt {

namespace {

// A reader that throws has failed to read.
int32_t Read(const PageReader& Reader, char* Buffer, int32_t Count) {
  try {
    return Reader.Read(Reader.Context, Buffer, Count);
  } catch (...) {
    return -1;
  }
}

// A writer that throws has failed to store the bytes.
bool Write(const TextWriter& Writer, const char* Bytes, std::size_t Count) {
  try {
    return Writer.Write(Writer.Context, Bytes, Count);
  } catch (...) {
    return false;
  }
}

}  // namespace

void Refill(ByteSource& Source, ConvertStatus& Status) {
  int64_t Left = Source.Size < 0 ? ChunkSize : Source.Size - Source.Position;
  int32_t Want = Left < ChunkSize ? static_cast<int32_t>(Left) : ChunkSize;
  int32_t Got = Want > 0 ? Read(Source.Reader, Source.Buffer.data(), Want) : 0;
  if (Got < 0) {  // a failed read ends the page like its end
    Note(Status, ConvertStatus::SourceReadFailed);
    Got = 0;
  }
  Source.Count = Got;
  Source.Position += Got;
  Source.Index = 0;
}

int32_t ReadInOrder(void* Context, char* Buffer, int32_t Count) {
  InOrderReader& Reader = *static_cast<InOrderReader*>(Context);
  const int32_t Got = Reader.Source.ReadAt(Reader.Source.Context, Reader.Position, Buffer, Count);
  if (Got > 0) Reader.Position += Got;
  return Got;
}

ConvertStatus ThrownStatus() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ConvertStatus::OutOfMemory;
  } catch (...) {
    return ConvertStatus::InternalError;
  }
}

void Store(Output& Out, const char* Bytes, std::size_t Count) {
  if (!Out.Failed && !Write(Out.Writer, Bytes, Count)) {
    Out.Failed = true;
    Note(*Out.Status, ConvertStatus::DestinationFailed);
  }
}

void PutPastFull(Output& Out, const char* Bytes, std::size_t Count) {
  Flush(Out);
  if (Count >= OutputSize) {
    Store(Out, Bytes, Count);
    return;
  }
  std::memcpy(Out.Buffer.data(), Bytes, Count);
  Out.Used = Count;
}

}  // namespace htm2txt
