// Command-line services over Win32. Arguments and names cross into UTF-8
// here, through platform/win32_text.h.
#include "platform/command.h"
#include "platform/files.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/win32_io.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

using win32::LongPath;
using win32::Narrow;
using win32::Widen;
using win32::WriteAll;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// What a file on disk is, from its attributes and size; no identity.
PathInfo FromAttributes(DWORD Attributes, DWORD SizeHigh, DWORD SizeLow) {
  PathInfo Info;
  const bool Folder = Attributes & FILE_ATTRIBUTE_DIRECTORY;
  Info.Kind = Folder ? PathKind::Folder : PathKind::RegularFile;
  Info.Size = Folder ? 0 : static_cast<int64_t>((uint64_t{SizeHigh} << 32) | SizeLow);
  return Info;
}

PathInfo FromHandle(HANDLE Handle) {
  BY_HANDLE_FILE_INFORMATION About{};
  if (GetFileType(Handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(Handle, &About))
    return PathInfo{PathKind::Other, 0, {}};
  PathInfo Info = FromAttributes(About.dwFileAttributes, About.nFileSizeHigh, About.nFileSizeLow);
  Info.Id = FileId{About.dwVolumeSerialNumber, (uint64_t{About.nFileIndexHigh} << 32) | About.nFileIndexLow};
  return Info;
}

// The files a pattern (* or ? in its last name) matches, spelled with the
// pattern's own folder part, in name order.
std::vector<std::string> Expand(const std::string& Pattern) {
  std::vector<std::string> Found;
  std::size_t Cut = Pattern.find_last_of("\\/:");
  std::string Folder = Cut == std::string::npos ? "" : Pattern.substr(0, Cut + 1);
  if (Pattern.find_first_of("*?", Folder.size()) == std::string::npos) return Found;
  WIN32_FIND_DATAW Data;
  HANDLE Find = FindFirstFileExW(LongPath(Pattern).c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
  if (Find == INVALID_HANDLE_VALUE) return Found;
  do {
    std::wstring Name = Data.cFileName;
    if (Name != L"." && Name != L"..") Found.push_back(Folder + Narrow(Name));
  } while (FindNextFileW(Find, &Data));
  FindClose(Find);
  std::sort(Found.begin(), Found.end());
  return Found;
}

bool ListBelow(const std::string& Folder, const std::string& Prefix, std::vector<std::string>& Files) {
  WIN32_FIND_DATAW Data;
  HANDLE Find = FindFirstFileExW(LongPath(JoinPath(Folder, "*")).c_str(), FindExInfoBasic, &Data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (Find == INVALID_HANDLE_VALUE) return false;
  bool Complete = true;
  std::vector<std::string> Folders;
  do {
    std::wstring Wide = Data.cFileName;
    if (Wide == L"." || Wide == L"..") continue;
    std::string Name = Narrow(Wide);
    if (!(Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Files.push_back(Prefix + Name);
    } else if (!(Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {  // links to folders are not walked
      Folders.push_back(Name);
    }
  } while (FindNextFileW(Find, &Data));
  if (GetLastError() != ERROR_NO_MORE_FILES) Complete = false;
  FindClose(Find);
  for (const std::string& Name : Folders)
    Complete = ListBelow(JoinPath(Folder, Name), Prefix + Name + "\\", Files) && Complete;
  return Complete;
}

}  // namespace

std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> Args;
  int Count = 0;
  wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Wide) return Args;
  for (int i = 1; i < Count; ++i) {
    std::string Arg = Narrow(Wide[i], wcslen(Wide[i]));
    std::vector<std::string> Found = Arg.empty() || Arg[0] == '-' ? std::vector<std::string>{} : Expand(Arg);
    if (Found.empty()) {
      Args.push_back(Arg);
    } else {
      Args.insert(Args.end(), Found.begin(), Found.end());
    }
  }
  LocalFree(Wide);
  return Args;
}

// Standard input and output are read and written with ReadFile and WriteFile,
// which change no byte (no LF to CR LF, no end at a Ctrl+Z). A closed
// stream's handle is no number a later file can take, so nothing is opened
// in its place.
void PrepareStandardStreams() {}

namespace {

std::atomic<int> Caught = 0;

// Runs on a thread of its own. Ctrl+C and Ctrl+Break stop the runs and let
// the program end by itself; closing the console ends the program when the
// handler returns, so it waits a little for the temporary files to go.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
  int Expected = 0;
  Caught.compare_exchange_strong(Expected, Event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  StopRuns();
  if (Event == CTRL_CLOSE_EVENT || Event == CTRL_LOGOFF_EVENT || Event == CTRL_SHUTDOWN_EVENT) Sleep(3000);
  return TRUE;
}

}  // namespace

void CatchInterruptions() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int Interruption() { return Caught.load(); }

void EndInterrupted(int) { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

bool WriteStandardOutput(const char* Bytes, std::size_t Count) {
  if (WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), Bytes, Count)) return true;
  const DWORD Error = GetLastError();
  // Windows answers ERROR_NO_DATA once the reader has closed the pipe; Wine
  // answers ERROR_PIPE_NOT_CONNECTED.
  if (Error == ERROR_NO_DATA || Error == ERROR_BROKEN_PIPE || Error == ERROR_PIPE_NOT_CONNECTED) std::_Exit(1);
  return false;
}

void WriteStandardError(std::string_view Text) {
  HANDLE Handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD Mode = 0;
  if (GetConsoleMode(Handle, &Mode)) {
    std::wstring Wide = Widen(std::string(Text));
    DWORD Done = 0;
    WriteConsoleW(Handle, Wide.data(), static_cast<DWORD>(Wide.size()), &Done, nullptr);
  } else {
    WriteAll(Handle, Text.data(), Text.size());
  }
}

bool StandardErrorIsTerminal() {
  DWORD Mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &Mode) != 0;
}

bool StandardInputIsTerminal() {
  DWORD Mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &Mode) != 0;
}

PathInfo LookAt(const std::string& Path) {
  std::wstring Wide = LongPath(Path);
  if (Wide.empty()) return {};
  WIN32_FILE_ATTRIBUTE_DATA About{};
  if (!GetFileAttributesExW(Wide.c_str(), GetFileExInfoStandard, &About)) {
    // Device names (NUL, CON, COM1) have no attributes but open.
    HANDLE Handle = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) return {};
    CloseHandle(Handle);
    return PathInfo{PathKind::Other, 0, {}};
  }
  HANDLE Handle = CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Handle != INVALID_HANDLE_VALUE) {
    PathInfo Info = FromHandle(Handle);
    CloseHandle(Handle);
    return Info;
  }
  // Exists but will not answer (locked): no identity, so it meets nothing.
  return FromAttributes(About.dwFileAttributes, About.nFileSizeHigh, About.nFileSizeLow);
}

PathInfo LookAtStandardStream(int Stream) {
  HANDLE Handle = GetStdHandle(Stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE) return {};
  if (GetFileType(Handle) != FILE_TYPE_DISK) return PathInfo{PathKind::Other, 0, {}};
  // A stream redirected to a file may lack the right to read its attributes:
  // asked again through a handle that has it. Where even that fails (Wine's
  // inherited streams) the file has no known identity.
  HANDLE Again = ReOpenFile(Handle, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  PathInfo Info = FromHandle(Again != INVALID_HANDLE_VALUE ? Again : Handle);
  if (Again != INVALID_HANDLE_VALUE) CloseHandle(Again);
  if (Info.Kind == PathKind::Other) Info.Kind = PathKind::RegularFile;
  return Info;
}

bool ListFilesBelow(const std::string& Folder, std::vector<std::string>& Files) {
  return ListBelow(Folder, "", Files);
}

bool MakeFolders(const std::string& Folder) {
  std::wstring Wide = LongPath(Folder);
  for (std::size_t i = 1; i <= Wide.size(); ++i)
    if (i == Wide.size() || IsSeparator(Wide[i])) CreateDirectoryW(Wide.substr(0, i).c_str(), nullptr);
  return LookAt(Folder).Kind == PathKind::Folder;
}

std::string FileName(const std::string& Path) {
  std::size_t i = Path.size();
  while (i > 0 && !IsSeparator(Path[i - 1])) --i;
  return Path.substr(i);
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  return IsSeparator(Folder.back()) ? Folder + Name : Folder + "\\" + Name;
}

std::string ParentFolder(const std::string& Path) {
  std::size_t i = Path.size();
  while (i > 0 && !IsSeparator(Path[i - 1])) --i;
  if (i == 0) return ".";
  if (i == 1 || Path[i - 1] == ':' || (i == 3 && Path[1] == ':')) return Path.substr(0, i);  // \, C:, C:\ .
  return Path.substr(0, i - 1);
}

std::string FolderKey(const std::string& Folder) {
  std::wstring Wide = Widen(Folder);
  if (Wide.empty()) return Folder;
  DWORD n = GetFullPathNameW(Wide.c_str(), 0, nullptr, nullptr);
  std::wstring Full(n, L'\0');
  if (n == 0 || (n = GetFullPathNameW(Wide.c_str(), n, Full.data(), nullptr)) == 0 || n >= Full.size()) Full = Wide;
  else Full.resize(n);
  while (!Full.empty() && IsSeparator(Full.back())) Full.pop_back();
  CharLowerBuffW(Full.data(), static_cast<DWORD>(Full.size()));
  return Narrow(Full);
}

bool IgnoresCase(const std::string&) { return true; }

std::string NameKey(const std::string& Name) {
  std::wstring Wide = Widen(Name);
  CharLowerBuffW(Wide.data(), static_cast<DWORD>(Wide.size()));
  return Narrow(Wide);
}

}  // namespace platform
