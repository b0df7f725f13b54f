// The conversion's view of the files (convert/source/file_layer.h) over this
// platform's file services (platform/files.h).
#include <memory>
#include <string>

#include "convert/source/file_layer.h"
#include "platform/files.h"

namespace platform {

namespace {

// Owns one open page. Each read passes straight to the platform service on File, and destruction
// closes the page, except standard input, which is marked Borrowed and stays open.
class Source final : public htm2txt::InputFile {
 public:
  ~Source() override { CloseSource(File); }
  int32_t Read(char* Buffer, int32_t Count) override { return ReadSource(File, Buffer, Count); }
  int32_t ReadAt(int64_t Offset, char* Buffer, int32_t Count) override {
    return ReadSourceAt(File, Offset, Buffer, Count);
  }
  int64_t Size() const override { return File.Size; }
  // On POSIX a read refused because the runs were stopped answers -1 without setting this, so it
  // can be empty after a failure.
  const std::string& Error() const override { return File.Error; }
  SourceFile File;
};

class Text final : public htm2txt::OutputFile {
 public:
  ~Text() override {
    // The order matters: the temporary file's name may lead through the held folder
    // (/proc/self/fd/N), so it must be removed before that descriptor is closed. After a
    // successful Commit there is nothing left to abandon.
    AbandonText(File);
    UnpinFolder(Folder);
  }
  bool Write(const char* Bytes, std::size_t Count) override { return WriteText(File, Bytes, Count); }
  bool Commit() override { return CommitText(File); }
  const std::string& Error() const override { return File.Error; }
  TextFile File;
  PinnedFolder Folder;  // the text's, held while it is written below a folder the user named
};

// Reads go on from where the last write ended, so Rewind must come between writing and Read;
// ReadAt takes its own offset.
class Scratch final : public htm2txt::ScratchFile {
 public:
  ~Scratch() override { CloseTemp(File); }
  bool Write(const char* Bytes, std::size_t Count) override { return WriteTemp(File, Bytes, Count); }
  bool Rewind() override { return RewindTemp(File); }
  int32_t Read(char* Buffer, int32_t Count) override { return ReadTemp(File, Buffer, Count); }
  int32_t ReadAt(int64_t Offset, char* Buffer, int32_t Count) override {
    return ReadTempAt(File, Offset, Buffer, Count);
  }
  const std::string& Error() const override { return File.Error; }
  TempFile File;
};

class Files final : public htm2txt::FileLayer {
 public:
  std::unique_ptr<htm2txt::InputFile> OpenSource(const std::string& Path, std::string& Error) const override {
    auto S = std::make_unique<Source>();
    if (platform::OpenSource(Path, S->File)) return S;
    Error = S->File.Error;
    return nullptr;
  }
  std::unique_ptr<htm2txt::InputFile> StandardInput() const override {
    auto S = std::make_unique<Source>();
    UseStandardInput(S->File);
    return S;
  }
  std::unique_ptr<htm2txt::OutputFile> BeginText(const std::string& Path, bool Derived, const std::string& Top,
                                                 std::string& Error) const override {
    auto T = std::make_unique<Text>();
    // An empty Top means no folder is pinned and Path is used as given.
    if (!Top.empty() && !PinTextFolder(Top, Path, T->Folder)) {
      Error = T->Folder.Error;
      return nullptr;
    }
    // For Top "out" and Path "out/a/b.txt" this can be "/proc/self/fd/7/b.txt" with folder "out/a"
    // held as 7. Either branch yields a temporary string, which the reference keeps alive to the
    // end of the function.
    const std::string& Through = Top.empty() ? Path : PinnedPath(T->Folder);
    // The qualifier is needed because the member of the same name hides the platform function.
    if (platform::BeginText(Through, Derived ? TextPath::Derived : TextPath::Named, T->File)) return T;
    Error = T->File.Error;
    return nullptr;
  }
  std::unique_ptr<htm2txt::OutputFile> StandardOutput(std::string& Error) const override {
    auto T = std::make_unique<Text>();
    if (UseStandardOutput(T->File)) return T;
    Error = T->File.Error;
    return nullptr;
  }
  bool IsSameFile(const std::string& PathA, const std::string& PathB) const override {
    return platform::IsSameFile(PathA, PathB);
  }
  // Both were made here: the conversion has no other kind.
  bool IsSameFile(const htm2txt::InputFile& Page, const htm2txt::OutputFile& Written) const override {
    return platform::IsSameFile(static_cast<const Source&>(Page).File, static_cast<const Text&>(Written).File);
  }
  std::unique_ptr<htm2txt::ScratchFile> CreateScratch(std::string& Error) const override {
    auto S = std::make_unique<Scratch>();
    if (CreateTemp(S->File)) return S;
    Error = S->File.Error;
    return nullptr;
  }
};

}  // namespace

}  // namespace platform

// The one stateless layer is built on the first call, which C++ makes thread-safe, and is shared
// by all callers.
const htm2txt::FileLayer& htm2txt::SystemFiles() {
  static const platform::Files Layer;
  return Layer;
}
