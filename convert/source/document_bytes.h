// The one source every format reads: a file, standard input or the caller's
// reader. Its first bytes are read once, for the sniffer, and handed out
// again; a format that reads in order gets the rest as it comes, one that
// needs random access gets the file as it is or, from a stream, a scratch
// copy made once. Every byte handed to a format is counted here, and the
// progress hook told, whatever the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/source/file_layer.h"
#include "convert/source/random_access.h"

namespace htm2txt {

class DocumentBytes {
 public:
  // A file or standard input (File->Size() < 0 reads it as a stream).
  DocumentBytes(std::unique_ptr<InputFile> File, const ConvertOptions& Options);
  // The caller's reader, of Size bytes or UnknownSize; a reader that throws
  // has failed to read.
  DocumentBytes(PageReader Reader, int64_t Size, const ConvertOptions& Options);
  ~DocumentBytes();
  DocumentBytes(const DocumentBytes&) = delete;
  DocumentBytes& operator=(const DocumentBytes&) = delete;

  // Reads the first Count bytes (fewer when the source is shorter) into
  // Prefix(), before anything else is read. False when a read failed.
  bool ReadPrefix(std::size_t Count);
  std::string_view Prefix() const { return First; }

  // The source read from its start to its end: each ReadAt at the offset the
  // last one ended, and it may deliver fewer bytes than asked (a pipe).
  RandomAccess InOrder();
  // The source at any offset: a file as it is, a stream (or a file whose
  // size reads 0) copied whole to a scratch file first. Done,
  // SourceReadFailed or TempFileFailed (ScratchError() says where and why).
  ConvertStatus AtAnyOffset(RandomAccess& Access);
  const std::string& ScratchError() const { return Scratched; }

  // The file it reads, or nullptr for the caller's reader.
  const InputFile* File() const { return Opened.get(); }

 private:
  static int32_t ReadAtThunk(void* Context, int64_t Offset, char* Buffer, int32_t Count);
  int32_t ReadAt(int64_t Offset, char* Buffer, int32_t Count);
  int32_t ReadOn(char* Buffer, int32_t Count);
  int32_t Counted(int32_t Got);
  // A file whose size reads 0 may hold bytes all the same (/proc/version):
  // it is read as a stream, to its end.
  bool Seekable() const { return Opened != nullptr && Opened->Size() > 0; }

  const ConvertOptions& Options;
  std::unique_ptr<InputFile> Opened;
  PageReader Reader{};
  int64_t Size = UnknownSize;
  std::string First;     // the first bytes, handed out again
  bool Failed = false;   // a read failed: every later one fails too
  int64_t Next = 0;      // where the next read in order begins; -1 once the file was read at an offset
  std::unique_ptr<ScratchFile> Spool;  // a stream's copy, for random access
  std::string Scratched;               // why it could not be made
  int64_t Handed = 0;    // bytes handed to the format, for the progress hook
};

}  // namespace htm2txt
