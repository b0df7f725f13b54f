#include "convert/source/document_bytes.h"

#include <algorithm>
#include <cstring>

namespace htm2txt {

namespace {

// Bytes copied to the scratch file at a time.
constexpr int32_t SpoolPiece = 64 * 1024;

}  // namespace

DocumentBytes::DocumentBytes(std::unique_ptr<InputFile> File, const ConvertOptions& Options)
    : Options(Options), Opened(std::move(File)), Size(Opened->Size() <= 0 ? UnknownSize : Opened->Size()) {}

DocumentBytes::DocumentBytes(PageReader Reader, int64_t Size, const ConvertOptions& Options)
    : Options(Options), Reader(Reader), Size(Size < 0 ? UnknownSize : Size) {}

DocumentBytes::~DocumentBytes() = default;

int32_t DocumentBytes::ReadOn(char* Buffer, int32_t Count) {
  if (Opened != nullptr) return Opened->Read(Buffer, Count);
  try {
    return Reader.Read(Reader.Context, Buffer, Count);
  } catch (...) {
    return -1;
  }
}

bool DocumentBytes::ReadPrefix(std::size_t Count) {
  char Buffer[512];
  while (First.size() < Count) {
    const int32_t Got = ReadOn(Buffer, static_cast<int32_t>(std::min(Count - First.size(), sizeof Buffer)));
    if (Got < 0) return false;
    if (Got == 0) break;
    First.append(Buffer, static_cast<std::size_t>(Got));
  }
  Next = static_cast<int64_t>(First.size());
  return true;
}

// The hook is told after every read that delivered bytes; one that throws
// is not heard, and changes nothing in the run.
int32_t DocumentBytes::Counted(int32_t Got) {
  if (Got <= 0 || Options.Progress == nullptr) return Got;
  Handed += Got;
  const int64_t Total = Spool != nullptr || Size < 0 ? Handed : std::min(Handed, Size);
  try {
    Options.Progress(Options.ProgressContext, Total);
  } catch (...) {
  }
  return Got;
}

int32_t DocumentBytes::ReadAt(int64_t Offset, char* Buffer, int32_t Count) {
  if (Spool != nullptr) return Counted(Spool->ReadAt(Offset, Buffer, Count));
  if (Failed) return -1;
  int32_t Got = 0;
  if (Offset < static_cast<int64_t>(First.size())) {
    Got = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(First.size()) - Offset, Count));
    std::memcpy(Buffer, First.data() + Offset, static_cast<std::size_t>(Got));
    Offset += Got;
    if (Got == Count) return Counted(Got);
  }
  int32_t More = -1;
  if (Offset == Next) {
    More = ReadOn(Buffer + Got, Count - Got);
    if (More > 0) Next += More;
  } else if (Seekable()) {
    Next = -1;  // a read at an offset may move the file's position
    More = Opened->ReadAt(Offset, Buffer + Got, Count - Got);
  }
  // A failure after the first bytes is told on the next read, and stays.
  if (More < 0) {
    Failed = true;
    return Got > 0 ? Counted(Got) : -1;
  }
  return Counted(Got + More);
}

int32_t DocumentBytes::ReadAtThunk(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  return static_cast<DocumentBytes*>(Context)->ReadAt(Offset, Buffer, Count);
}

RandomAccess DocumentBytes::InOrder() { return RandomAccess{this, ReadAtThunk, Size}; }

ConvertStatus DocumentBytes::AtAnyOffset(RandomAccess& Access) {
  if (Seekable() || Spool != nullptr) {
    Access = RandomAccess{this, ReadAtThunk, Size};
    return ConvertStatus::Done;
  }
  // A zip's directory is at its end: a stream is kept in a scratch file.
  std::unique_ptr<ScratchFile> Copy = SystemFiles().CreateScratch(Scratched);
  if (Copy == nullptr) return ConvertStatus::TempFileFailed;
  if (!Copy->Write(First.data(), First.size())) return Scratched = Copy->Error(), ConvertStatus::TempFileFailed;
  int64_t Copied = static_cast<int64_t>(First.size());
  if (Next >= 0) {
    auto Piece = std::make_unique<char[]>(SpoolPiece);
    for (;;) {
      const int32_t Got = ReadOn(Piece.get(), SpoolPiece);
      if (Got < 0) return ConvertStatus::SourceReadFailed;
      if (Got == 0) break;
      if (!Copy->Write(Piece.get(), static_cast<std::size_t>(Got)))
        return Scratched = Copy->Error(), ConvertStatus::TempFileFailed;
      Copied += Got;
    }
  }
  Spool = std::move(Copy);
  Size = Copied;
  Access = RandomAccess{this, ReadAtThunk, Size};
  return ConvertStatus::Done;
}

}  // namespace htm2txt
