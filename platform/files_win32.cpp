// File services over Win32 handles. Paths arrive as UTF-8 and become UTF-16
// here, and only here, so a page whose name the ANSI code page cannot hold
// still opens.
#include "platform/files.h"
#include "platform/files_seams.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <system_error>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "platform/temporary_names.h"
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

std::string Opening(DWORD Error) { return "could not be opened: " + win32::SystemReason(Error); }
std::string Creating(DWORD Error) { return "could not be created: " + win32::SystemReason(Error); }

// A read at an offset of a handle opened for synchronous reading: the
// OVERLAPPED record only carries the offset.
int32_t ReadAllAt(HANDLE Handle, int64_t Offset, char* Buffer, int32_t Count) {
  int32_t Done = 0;
  while (Done < Count) {
    OVERLAPPED At{};
    const uint64_t Position = static_cast<uint64_t>(Offset + Done);
    At.Offset = static_cast<DWORD>(Position);
    At.OffsetHigh = static_cast<DWORD>(Position >> 32);
    DWORD Got = 0;
    if (!ReadFile(Handle, Buffer + Done, static_cast<DWORD>(Count - Done), &Got, &At))
      return GetLastError() == ERROR_HANDLE_EOF ? Done : -1;
    if (Got == 0) break;
    Done += static_cast<int32_t>(Got);
  }
  return Done;
}

// CON and CONOUT$ (also as \\.\CON, in any case): the console, which for
// this program is its standard output, written where it stands.
bool NamesConsole(const std::string& Path) {
  std::string Name = Path.substr(Path.find_last_of("\\/") == std::string::npos ? 0 : Path.find_last_of("\\/") + 1);
  for (char& c : Name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return Name == "con" || Name == "conout$";
}

}  // namespace

bool OpenSource(const std::string& Path, SourceFile& File) {
  File = SourceFile{};
  seams::Reached(FileStep::OpeningSource);
  std::wstring Wide = FilePath(Path);
  if (Wide.empty()) {
    File.Error = Opening(Path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
    return false;
  }
  // Sharing read only: others may read the page, and nobody may write it,
  // neither a writer that already has it open (the open fails with a sharing
  // violation) nor one that comes later. A folder does not open without
  // FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE Handle = CreateFileW(Wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    const DWORD Attributes = GetFileAttributesW(Wide.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      File.Error = "is a folder";
    } else if (Error == ERROR_SHARING_VIOLATION || Error == ERROR_LOCK_VIOLATION) {
      File.Error = "is locked by another program";
    } else {
      File.Error = Opening(Error);
    }
    return false;
  }
  LARGE_INTEGER Size{};
  if (GetFileType(Handle) != FILE_TYPE_DISK) {
    File.Error = "is not a regular file";
  } else if (!GetFileSizeEx(Handle, &Size)) {
    File.Error = Opening(GetLastError());
  } else {
    File.Handle = FromHandle(Handle);
    File.Size = Size.QuadPart;
    return true;
  }
  CloseHandle(Handle);
  return false;
}

void UseStandardInput(SourceFile& File) {
  File = SourceFile{};
  File.Handle = FromHandle(GetStdHandle(STD_INPUT_HANDLE));
  File.Size = -1;
  File.Borrowed = true;
}

int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count) {
  if (seams::ReadFails() || RunsStopped()) return -1;
  int32_t Got = win32::ReadSome(AsHandle(File.Handle), Buffer, Count);
  // A pipe whose writer has closed it has come to its end.
  if (Got < 0 && GetLastError() == ERROR_BROKEN_PIPE) Got = 0;
  if (Got < 0) File.Error = "could not be read: " + win32::SystemReason(GetLastError());
  return RunsStopped() ? -1 : Got;
}

int32_t ReadSourceAt(SourceFile& File, int64_t Offset, char* Buffer, int32_t Count) {
  if (seams::ReadFails() || RunsStopped()) return -1;
  const int32_t Got = ReadAllAt(AsHandle(File.Handle), Offset, Buffer, Count);
  if (Got < 0) File.Error = "could not be read: " + win32::SystemReason(GetLastError());
  return RunsStopped() ? -1 : Got;
}

void CloseSource(SourceFile& File) {
  if (File.Handle != FromHandle(INVALID_HANDLE_VALUE) && !File.Borrowed) CloseHandle(AsHandle(File.Handle));
  File = SourceFile{};
}

namespace {

bool Fail(TextFile& File, std::string Reason) {
  AbandonText(File);
  File.Error = std::move(Reason);
  return false;
}

// The file a link (a reparse point) leads to, as a verbatim path; "" when
// it leads nowhere.
std::wstring Resolved(const std::wstring& Wide) {
  HANDLE Handle = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return {};
  std::wstring Final(MAX_PATH, L'\0');
  DWORD Count = GetFinalPathNameByHandleW(Handle, Final.data(), static_cast<DWORD>(Final.size()), FILE_NAME_NORMALIZED);
  if (Count >= Final.size()) {
    Final.resize(Count + 1);
    Count = GetFinalPathNameByHandleW(Handle, Final.data(), static_cast<DWORD>(Final.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(Handle);
  if (Count == 0 || Count >= Final.size()) return {};
  Final.resize(Count);
  return Final;
}

// A name for a temporary file in Folder that no file has yet, most likely.
std::wstring TemporaryName(const std::wstring& Folder) {
  static std::atomic<uint64_t> Counter = 0;
  uint64_t Mix = (uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount64() ^ (Counter++ * 0x9E3779B97F4A7C15ull);
  static constexpr wchar_t Letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring Name = Folder;
  if (!Name.empty() && Name.back() != L'\\' && Name.back() != L'/') Name += L'\\';
  Name += win32::Widen(std::string(TemporaryPrefix));
  for (std::size_t i = 0; i < TemporaryLetters; ++i, Mix = Mix * 6364136223846793005ull + 1442695040888963407ull)
    Name += Letters[(Mix >> 33) % (sizeof Letters / sizeof Letters[0] - 1)];
  return Name + win32::Widen(std::string(TemporarySuffix));
}

std::wstring FolderOf(const std::wstring& Path) {
  const std::size_t Cut = Path.find_last_of(L"\\/");
  if (Cut == std::wstring::npos) return Path.size() >= 2 && Path[1] == L':' ? Path.substr(0, 2) : L".";
  return Path.substr(0, Cut + 1);
}

// A temporary file is open, shared for reading only, for as long as it is
// ours: nobody else can delete it meanwhile, so a temporary file that can be
// deleted belongs to no live run. Removes those a killed run left in Folder;
// best effort.
void SweepFolder(const std::wstring& Folder) {
  std::wstring Base = Folder;
  if (!Base.empty() && Base.back() != L'\\' && Base.back() != L'/' && Base.back() != L':') Base += L'\\';
  WIN32_FIND_DATAW Found{};
  HANDLE Search = FindFirstFileW((Base + L".plumlets-*.tmp").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return;
  do {
    if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsTemporaryName(std::wstring_view(Found.cFileName)))
      DeleteFileW((Base + Found.cFileName).c_str());
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
}

// Sweeps each folder once per run, before its first text is begun there.
void SweepOnce(const std::wstring& Folder) {
  static std::mutex Guard;
  static std::set<std::wstring> Swept;
  try {
    const std::lock_guard<std::mutex> Lock(Guard);
    if (Swept.insert(Folder).second) SweepFolder(Folder);
  } catch (...) {
    // Out of memory: the folder is left for another run to sweep.
  }
}

// Gives the open temporary file the name Final, replacing what is there,
// while it stays open (MoveFileExW would need it closed, and a sweep could
// take it in between).
DWORD RenameOpen(HANDLE Handle, const std::wstring& Final) {
  DWORD Length = GetFullPathNameW(Final.c_str(), 0, nullptr, nullptr);
  if (Length == 0) return GetLastError();
  std::vector<BYTE> Record(sizeof(FILE_RENAME_INFO) + Length * sizeof(wchar_t));
  auto* Rename = reinterpret_cast<FILE_RENAME_INFO*>(Record.data());
  Length = GetFullPathNameW(Final.c_str(), Length, Rename->FileName, nullptr);
  if (Length == 0) return GetLastError();
  Rename->ReplaceIfExists = TRUE;
  Rename->RootDirectory = nullptr;
  Rename->FileNameLength = Length * sizeof(wchar_t);
  if (!SetFileInformationByHandle(Handle, FileRenameInfo, Rename, static_cast<DWORD>(Record.size())))
    return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

bool BeginText(const std::string& Path, TextPath Kind, TextFile& File) {
  File = TextFile{};
  seams::Reached(FileStep::OpeningText);
  std::wstring Wide = FilePath(Path);
  if (Wide.empty()) return Fail(File, Creating(Path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME));
  if (Kind == TextPath::Named && NamesConsole(Path)) return UseStandardOutput(File);
  const DWORD Attributes = GetFileAttributesW(Wide.c_str());
  const DWORD Missing = Attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
  if (win32::NamesDevice(Wide) ||
      (Missing != ERROR_SUCCESS && Missing != ERROR_FILE_NOT_FOUND && Missing != ERROR_PATH_NOT_FOUND)) {
    // A device or a pipe (NUL, CON, \\.\pipe\x) has no attributes but opens.
    HANDLE Handle = CreateFileW(Wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) return Fail(File, Creating(GetLastError()));
    if (Kind == TextPath::Derived || GetFileType(Handle) == FILE_TYPE_DISK) {
      CloseHandle(Handle);
      return Fail(File, "is not a regular file; not replaced");
    }
    File.Handle = FromHandle(Handle);
    File.Direct = true;
    return true;
  }
  DWORD Existing = Missing == ERROR_SUCCESS ? Attributes : 0;
  if (Existing & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (Kind == TextPath::Derived) return Fail(File, "is a symbolic link; not replaced");
    Wide = Resolved(Wide);
    if (Wide.empty()) return Fail(File, "is a symbolic link to a file that does not exist; not written");
    Existing = GetFileAttributesW(Wide.c_str());
    if (Existing == INVALID_FILE_ATTRIBUTES) Existing = 0;
  }
  if (Existing & FILE_ATTRIBUTE_DIRECTORY)
    return Fail(File, Kind == TextPath::Derived ? "is a folder; not replaced" : Creating(ERROR_ACCESS_DENIED));
  // Windows refuses to replace a read-only file; Wine as root would not.
  if (Existing & FILE_ATTRIBUTE_READONLY) return Fail(File, "is read-only; not replaced");
  File.Final = win32::Narrow(Wide);

  std::wstring Temporary;
  HANDLE Handle = INVALID_HANDLE_VALUE;
  SweepOnce(FolderOf(Wide));
  for (int Try = 0; Handle == INVALID_HANDLE_VALUE && Try < 100; ++Try) {
    Temporary = TemporaryName(FolderOf(Wide));
    // DELETE access to rename it while open; no FILE_SHARE_DELETE, so no
    // sweep can remove it (see SweepFolder).
    Handle = CreateFileW(Temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (Handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (Handle == INVALID_HANDLE_VALUE) return Fail(File, Creating(GetLastError()));
  File.Handle = FromHandle(Handle);
  File.Temporary = win32::Narrow(Temporary);
  return true;
}

bool UseStandardOutput(TextFile& File) {
  File = TextFile{};
  const HANDLE Output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (Output == nullptr || Output == INVALID_HANDLE_VALUE || (StreamsClosedAtStart.load() & 2)) {
    File.Error = "could not be written: it was closed when the program started";
    return false;
  }
  File.Handle = FromHandle(Output);
  File.Direct = true;
  File.Borrowed = true;
  return true;
}

bool WriteText(TextFile& File, const char* Bytes, std::size_t Count) {
  if (RunsStopped()) return false;
  if (win32::WriteAll(AsHandle(File.Handle), Bytes, Count)) return true;
  const DWORD Error = GetLastError();
  // Windows answers ERROR_NO_DATA once the reader has closed the pipe; Wine
  // answers ERROR_PIPE_NOT_CONNECTED.
  if (File.Borrowed && (Error == ERROR_NO_DATA || Error == ERROR_BROKEN_PIPE || Error == ERROR_PIPE_NOT_CONNECTED))
    std::_Exit(1);
  File.Error = "could not be written: " + win32::SystemReason(Error);
  return false;
}

bool CommitText(TextFile& File) {
  HANDLE Handle = AsHandle(File.Handle);
  if (File.Direct) {
    File.Handle = FromHandle(INVALID_HANDLE_VALUE);
    if (File.Borrowed || CloseHandle(Handle)) return true;
    File.Error = "could not be written: " + win32::SystemReason(GetLastError());
    return false;
  }
  // Renamed while open (until then a failure's AbandonText closes it).
  if (RunsStopped()) return Fail(File, "interrupted");
  const DWORD Error = RenameOpen(Handle, win32::Widen(File.Final));
  if (Error != ERROR_SUCCESS) {
    if (Error == ERROR_SHARING_VIOLATION || Error == ERROR_ACCESS_DENIED || Error == ERROR_LOCK_VIOLATION)
      return Fail(File, "is held open by another program (" + win32::SystemReason(Error) + "); the old text was kept");
    return Fail(File, "could not be put in place: " + win32::SystemReason(Error));
  }
  File.Handle = FromHandle(INVALID_HANDLE_VALUE);
  File.Temporary.clear();
  CloseHandle(Handle);
  return true;
}

void AbandonText(TextFile& File) {
  const HANDLE Handle = AsHandle(File.Handle);
  File.Handle = FromHandle(INVALID_HANDLE_VALUE);
  if (Handle != INVALID_HANDLE_VALUE && !File.Borrowed) {
    // Deleted while still open, so that no sweep meets it unheld.
    if (!File.Temporary.empty()) {
      FILE_DISPOSITION_INFO Dispose{};
      Dispose.DeleteFile = TRUE;
      if (SetFileInformationByHandle(Handle, FileDispositionInfo, &Dispose, sizeof Dispose)) File.Temporary.clear();
    }
    CloseHandle(Handle);
  }
  if (!File.Temporary.empty()) DeleteFileW(win32::Widen(File.Temporary).c_str());
  File.Temporary.clear();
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
  HANDLE Handle = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return false;
  bool Ok = GetFileInformationByHandle(Handle, &Info) != 0;
  CloseHandle(Handle);
  return Ok;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& InfoA, const BY_HANDLE_FILE_INFORMATION& InfoB) {
  return InfoA.dwVolumeSerialNumber == InfoB.dwVolumeSerialNumber && InfoA.nFileIndexHigh == InfoB.nFileIndexHigh &&
         InfoA.nFileIndexLow == InfoB.nFileIndexLow;
}

}  // namespace

bool IsSameFile(const std::string& PathA, const std::string& PathB) {
  BY_HANDLE_FILE_INFORMATION InfoA{}, InfoB{};
  return Identify(PathA, InfoA) && Identify(PathB, InfoB) && SameIdentity(InfoA, InfoB);
}

bool IsSameFile(const SourceFile& Page, const TextFile& Text) {
  BY_HANDLE_FILE_INFORMATION InfoA{}, InfoB{};
  if (!GetFileInformationByHandle(AsHandle(Page.Handle), &InfoA)) return false;
  if (Text.Direct) return GetFileInformationByHandle(AsHandle(Text.Handle), &InfoB) && SameIdentity(InfoA, InfoB);
  return Identify(Text.Final, InfoB) && SameIdentity(InfoA, InfoB);
}

// ---------------------------------------------------------------------------
// Temporary files.

namespace {

bool TempFailed(TempFile& File, const std::string& What, DWORD Error) noexcept {
  try {
    File.Error = What + ": " + win32::SystemReason(Error);
  } catch (...) {
  }
  return false;
}

}  // namespace

bool CreateTemp(TempFile& File) {
  File = TempFile{};
  // GetTempPathW answers at most MAX_PATH + 1 characters with the NUL;
  // GetTempFileNameW writes at most MAX_PATH.
  wchar_t Folder[MAX_PATH + 1];
  wchar_t Name[MAX_PATH];
  DWORD Count = GetTempPathW(MAX_PATH + 1, Folder);
  if (Count == 0 || Count > MAX_PATH) return TempFailed(File, "no temporary folder is known (TMP)", GetLastError());
  // Makes the file under a new name, so no other program's file is opened.
  if (GetTempFileNameW(Folder, L"plm", 0, Name) == 0)
    return TempFailed(File, "no temporary file could be made in " + win32::Narrow(Folder) + " (TMP)", GetLastError());
  // Deleted when the handle closes, also when the program dies; shared with
  // nobody.
  HANDLE Handle = CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    DeleteFileW(Name);
    return TempFailed(File, "no temporary file could be made in " + win32::Narrow(Folder) + " (TMP)", Error);
  }
  File.Handle = FromHandle(Handle);
  return true;
}

bool WriteTemp(TempFile& File, const char* Bytes, std::size_t Count) {
  if (win32::WriteAll(AsHandle(File.Handle), Bytes, Count)) return true;
  return TempFailed(File, "a temporary file could not be written (TMP)", GetLastError());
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

// ---------------------------------------------------------------------------
// Folders below the one the user named. Windows has no openat: each folder
// below Top is looked at, and made, by its path, and one that is a reparse
// point (a symbolic link, a junction) stops the text.

bool PinFolder(const std::string& Given, const std::string& Folder, bool Create, PinnedFolder& Pinned) {
  std::string Top = Given.empty() ? "." : Given;
  while (Top.size() > 1 && (Top.back() == '\\' || Top.back() == '/') && Top[Top.size() - 2] != ':') Top.pop_back();
  Pinned.Error.clear();
  Pinned.Folder = Folder;
  auto Separator = [](char c) { return c == '\\' || c == '/'; };
  if (Folder.compare(0, Top.size(), Top) != 0 ||
      (Folder.size() > Top.size() && !Separator(Folder[Top.size()]) && !Separator(Top.back()))) {
    Pinned.Error = "could not be written: its folder " + Folder + " is not below " + Top;
    return false;
  }
  const std::wstring WideTop = FilePath(Top);
  if (Create) {
    std::error_code Ignored;
    std::filesystem::create_directories(std::filesystem::path(WideTop), Ignored);
  }
  const DWORD TopAttributes = GetFileAttributesW(WideTop.c_str());
  if (TopAttributes == INVALID_FILE_ATTRIBUTES || !(TopAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Pinned.Error = "could not be created: its folder " + Top + " could not be " + (Create ? "made: " : "opened: ") +
                   win32::SystemReason(TopAttributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
    return false;
  }
  std::string Reached = Top;
  for (std::size_t At = Top.size(); At < Folder.size();) {
    if (Separator(Folder[At])) {
      ++At;
      continue;
    }
    std::size_t End = At;
    while (End < Folder.size() && !Separator(Folder[End])) ++End;
    const std::string Name = Folder.substr(At, End - At);
    At = End;
    if (Name == ".") continue;
    Reached += (Separator(Reached.back()) ? "" : "\\") + Name;
    const std::wstring Wide = FilePath(Reached);
    DWORD Attributes = GetFileAttributesW(Wide.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES && Create && Name != ".." && CreateDirectoryW(Wide.c_str(), nullptr))
      Attributes = GetFileAttributesW(Wide.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      Pinned.Error = "could not be written: its folder " + Reached + " is a symbolic link, and no text is written through one";
      return false;
    }
    if (Name == ".." || Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const DWORD Error = Name == ".." ? ERROR_INVALID_NAME
                          : Attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
      Pinned.Error = "could not be created: its folder " + Reached + " could not be " + (Create ? "made: " : "opened: ") +
                     win32::SystemReason(Error);
      return false;
    }
  }
  return true;
}

bool PinTextFolder(const std::string& Top, const std::string& Path, PinnedFolder& Pinned) {
  const std::size_t Cut = Path.find_last_of("\\/");
  const std::string Folder = Cut == std::string::npos ? "." : Path.substr(0, Cut);
  const bool Done = PinFolder(Top, Folder, false, Pinned);
  Pinned.Name = Cut == std::string::npos ? Path : Path.substr(Cut + 1);
  return Done;
}

std::string PinnedPath(const PinnedFolder& Pinned) {
  const bool Ends = !Pinned.Folder.empty() && (Pinned.Folder.back() == '\\' || Pinned.Folder.back() == '/');
  return Pinned.Folder + (Ends ? "" : "\\") + Pinned.Name;
}

void UnpinFolder(PinnedFolder& Pinned) { Pinned.Handle = -1; }

}  // namespace platform
