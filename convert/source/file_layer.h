// The files the conversion reads and writes, as it sees them: a source, a
// text written whole or not at all, and scratch files for what it cannot
// keep in memory. The conversion includes no platform header; the program's
// file layer implements these (platform/convert_files.cpp, over
// platform/files.h) and supplies them through SystemFiles(). Errors are
// values: nothing here throws but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace htm2txt {

// A source open for reading. Size() is taken once, at open (-1 for standard
// input). Error() says why the last call failed, in words for a person.
class InputFile {
 public:
  virtual ~InputFile() = default;  // closes it
  // Up to Count bytes in order: the number read, 0 at the end, -1 on failure.
  virtual int32_t Read(char* Buffer, int32_t Count) = 0;
  // Up to Count bytes from Offset on (fewer only at the end), -1 on failure;
  // where the next Read reads from afterwards is not said.
  virtual int32_t ReadAt(int64_t Offset, char* Buffer, int32_t Count) = 0;
  virtual int64_t Size() const = 0;
  virtual const std::string& Error() const = 0;
};

// A text being written: on a disk into a temporary file that takes the
// text's name at Commit, so the old text stays until then; destroyed
// uncommitted, what was written is dropped.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(const char* Bytes, std::size_t Count) = 0;
  virtual bool Commit() = 0;
  virtual const std::string& Error() const = 0;
};

// A nameless file for bytes a run cannot keep in memory, gone once destroyed.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  virtual bool Write(const char* Bytes, std::size_t Count) = 0;  // appends all, or false
  virtual const std::string& Error() const = 0;                  // why the last Write failed
  virtual bool Rewind() = 0;
  virtual int32_t Read(char* Buffer, int32_t Count) = 0;                   // as InputFile::Read
  virtual int32_t ReadAt(int64_t Offset, char* Buffer, int32_t Count) = 0;  // as InputFile::ReadAt
};

class FileLayer {
 public:
  // nullptr with Error when the source cannot be opened (missing, locked, not
  // a regular file).
  virtual std::unique_ptr<InputFile> OpenSource(const std::string& Path, std::string& Error) const = 0;
  virtual std::unique_ptr<InputFile> StandardInput() const = 0;
  // Derived: the program made the name, so only a regular file (or nothing)
  // is replaced, never through a link. Top: a folder the user named that
  // Path lies below ("" for none), every folder from it down to the text's
  // opened without following a link. nullptr with Error when it cannot be
  // begun.
  virtual std::unique_ptr<OutputFile> BeginText(const std::string& Path, bool Derived, const std::string& Top,
                                                std::string& Error) const = 0;
  // nullptr with Error when standard output was closed when the program
  // started.
  virtual std::unique_ptr<OutputFile> StandardOutput(std::string& Error) const = 0;
  // Both name one existing file, by its identity.
  virtual bool IsSameFile(const std::string& PathA, const std::string& PathB) const = 0;
  // The open source is the file the text replaces.
  virtual bool IsSameFile(const InputFile& Source, const OutputFile& Text) const = 0;
  // nullptr, with Error naming the folder and why, when none can be made
  // (no temporary folder, no room).
  virtual std::unique_ptr<ScratchFile> CreateScratch(std::string& Error) const = 0;

 protected:
  ~FileLayer() = default;
};

// The program's file layer: defined by the platform library a program links
// (the shipped one, or the one with test seams).
const FileLayer& SystemFiles();

}  // namespace htm2txt
