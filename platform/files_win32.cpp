// File services over Win32 handles. Paths arrive as UTF-8 and become UTF-16
// here, and only here, so a page whose name the ANSI code page cannot hold
// still opens.
#include "platform/files.h"
#include "platform/files_seams.h"

#include <windows.h>

#include "platform/win32_io.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// The path as the file calls take it (win32::LongPath), or "" when memory
// for it ran out: the file services answer a failure and throw nothing.
std::wstring FilePath(const std::string& Path) noexcept {
  try {
    return win32::LongPath(Path);
  } catch (...) {
    return {};
  }
}

HANDLE AsHandle(intptr_t Handle) { return reinterpret_cast<HANDLE>(Handle); }
intptr_t FromHandle(HANDLE Handle) { return reinterpret_cast<intptr_t>(Handle); }

// A read at an offset of a handle opened for synchronous reading: the
// OVERLAPPED record only carries the offset.
int32_t ReadAllAt(HANDLE h, int64_t Offset, char* Buffer, int32_t Count) {
  int32_t Done = 0;
  while (Done < Count) {
    OVERLAPPED At{};
    const uint64_t Position = static_cast<uint64_t>(Offset + Done);
    At.Offset = static_cast<DWORD>(Position);
    At.OffsetHigh = static_cast<DWORD>(Position >> 32);
    DWORD Got = 0;
    if (!ReadFile(h, Buffer + Done, static_cast<DWORD>(Count - Done), &Got, &At))
      return GetLastError() == ERROR_HANDLE_EOF ? Done : -1;
    if (Got == 0) break;
    Done += static_cast<int32_t>(Got);
  }
  return Done;
}

}  // namespace

bool OpenSource(const std::string& Path, SourceFile& File) {
  File = SourceFile{};
  seams::Reached(FileStep::OpeningSource);
  std::wstring Wide = FilePath(Path);
  if (Wide.empty()) return false;
  // Sharing read only: others may read the page, and nobody may write it,
  // neither a writer that already has it open (the open fails with a sharing
  // violation) nor one that comes later. A folder does not open without
  // FILE_FLAG_BACKUP_SEMANTICS, so it counts as missing.
  HANDLE h = CreateFileW(Wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER Size{};
  if (GetFileType(h) == FILE_TYPE_DISK) {
    if (!GetFileSizeEx(h, &Size)) {
      CloseHandle(h);
      return false;
    }
  }
  File.Handle = FromHandle(h);
  File.Size = Size.QuadPart;
  return true;
}

int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count) {
  if (seams::ReadFails()) return -1;
  return win32::ReadSome(AsHandle(File.Handle), Buffer, Count);
}

int32_t ReadSourceAt(SourceFile& File, int64_t Offset, char* Buffer, int32_t Count) {
  if (seams::ReadFails()) return -1;
  return ReadAllAt(AsHandle(File.Handle), Offset, Buffer, Count);
}

void CloseSource(SourceFile& File) {
  if (File.Handle != FromHandle(INVALID_HANDLE_VALUE)) CloseHandle(AsHandle(File.Handle));
  File = SourceFile{};
}

bool CreateText(const std::string& Path, TextFile& File) {
  if (!OpenText(Path, File)) return false;
  if (TruncateText(File)) return true;
  CloseText(File);
  return false;
}

bool OpenText(const std::string& Path, TextFile& File) {
  File = TextFile{};
  seams::Reached(FileStep::OpeningText);
  std::wstring Wide = FilePath(Path);
  if (Wide.empty()) return false;
  HANDLE h = CreateFileW(Wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  File.Handle = FromHandle(h);
  return true;
}

bool TruncateText(TextFile& File) {
  HANDLE h = AsHandle(File.Handle);
  if (GetFileType(h) != FILE_TYPE_DISK) return true;  // NUL, a pipe, the console: nothing to empty
  LARGE_INTEGER Start{};
  return SetFilePointerEx(h, Start, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

bool WriteText(TextFile& File, const char* Bytes, std::size_t Count) {
  return win32::WriteAll(AsHandle(File.Handle), Bytes, Count);
}

bool CloseText(TextFile& File) {
  bool ok = true;
  if (File.Handle != FromHandle(INVALID_HANDLE_VALUE)) ok = CloseHandle(AsHandle(File.Handle)) != 0;
  File = TextFile{};
  return ok;
}

namespace {

// The path of the file itself when Path names one of its streams
// ("page.htm:txt", "page.htm::$DATA"): the part before the stream's colon.
// A drive's colon ("C:page.htm") is not a stream's.
std::string WithoutStream(const std::string& Path) {
  std::size_t Name = Path.find_last_of("\\/");
  Name = Name == std::string::npos ? 0 : Name + 1;
  if (Name == 0 && Path.size() >= 2 && Path[1] == ':') Name = 2;
  std::size_t Colon = Path.find(':', Name);
  return Colon == std::string::npos ? Path : Path.substr(0, Colon);
}

// The file's identity: its volume and its index on that volume. Opened with
// no access at all, so a page that another program holds locked still
// answers; links are followed, folders allowed. A stream's path answers for
// the file the stream belongs to.
bool Identify(const std::string& Path, BY_HANDLE_FILE_INFORMATION& Info) noexcept {
  std::wstring Wide;
  try {
    Wide = FilePath(WithoutStream(Path));
  } catch (...) {
    return false;
  }
  if (Wide.empty()) return false;
  HANDLE h = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, &Info) != 0;
  CloseHandle(h);
  return ok;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool IsSameFile(const std::string& PathA, const std::string& PathB) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return Identify(PathA, a) && Identify(PathB, b) && SameIdentity(a, b);
}

// A stream of the page opened as the text file has the page's own identity.
bool IsSameFile(const SourceFile& Page, const TextFile& Text) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(AsHandle(Page.Handle), &a) &&
         GetFileInformationByHandle(AsHandle(Text.Handle), &b) && SameIdentity(a, b);
}

bool IsSameFile(const std::string& PagePath, const TextFile& Text) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return Identify(PagePath, a) && GetFileInformationByHandle(AsHandle(Text.Handle), &b) && SameIdentity(a, b);
}

// ---------------------------------------------------------------------------
// Temporary files.

bool CreateTemp(TempFile& File) {
  File = TempFile{};
  // GetTempPathW answers at most MAX_PATH + 1 characters with the NUL;
  // GetTempFileNameW writes at most MAX_PATH.
  wchar_t Folder[MAX_PATH + 1];
  wchar_t Name[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH + 1, Folder);
  if (n == 0 || n > MAX_PATH) return false;
  // Makes the file under a new name, so no other program's file is opened.
  if (GetTempFileNameW(Folder, L"plm", 0, Name) == 0) return false;
  // Deleted when the handle closes, also when the program dies; shared with
  // nobody.
  HANDLE h = CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(Name);
    return false;
  }
  File.Handle = FromHandle(h);
  return true;
}

bool WriteTemp(TempFile& File, const char* Bytes, std::size_t Count) {
  return win32::WriteAll(AsHandle(File.Handle), Bytes, Count);
}

bool RewindTemp(TempFile& File) {
  LARGE_INTEGER Start{};
  return SetFilePointerEx(AsHandle(File.Handle), Start, nullptr, FILE_BEGIN) != 0;
}

int32_t ReadTemp(TempFile& File, char* Buffer, int32_t Count) {
  return win32::ReadSome(AsHandle(File.Handle), Buffer, Count);
}

int32_t ReadTempAt(TempFile& File, int64_t Offset, char* Buffer, int32_t Count) {
  return ReadAllAt(AsHandle(File.Handle), Offset, Buffer, Count);
}

void CloseTemp(TempFile& File) {
  if (File.Handle != FromHandle(INVALID_HANDLE_VALUE)) CloseHandle(AsHandle(File.Handle));
  File = TempFile{};
}

}  // namespace platform
