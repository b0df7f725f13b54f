// What a command-line program needs from the platform: its arguments, its
// standard streams, and a look at paths and folders. Paths and texts are UTF-8
// on every platform. One implementation per platform (command_posix.cpp,
// command_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's arguments in UTF-8, without the program's name. On Windows
// they are taken from the UTF-16 command line, and an argument holding * or ?
// in its last name is replaced by the files it matches (kept as it is when
// nothing matches), as the shell does elsewhere.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Readies the standard streams: a stream that was closed is opened on the
// null device, so no file the program opens later can take its number and
// receive its messages; binary standard input and output on Windows. A
// write to a closed pipe ends the program quietly (see WriteStandardOutput).
// A file size limit (SIGXFSZ) becomes an ordinary write error.
void PrepareStandardStreams();

// From now on SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and closing the console
// on Windows) stop the runs (platform::StopRuns) instead of ending the
// program, which then ends by EndInterrupted.
void CatchInterruptions();

// The signal that stopped the runs, or 0 while none has.
int Interruption();

// Ends the program as the signal would have: its default action restored
// and the signal raised, so the caller sees 130 for SIGINT and 143 for
// SIGTERM; on Windows the status a console program stopped by Ctrl+C has.
[[noreturn]] void EndInterrupted(int Signal);

// Writes all Count bytes to standard output, or answers false. When the
// reader has gone (a closed pipe) the program ends at once with status 1
// and no message, where SIGPIPE has not ended it already.
bool WriteStandardOutput(const char* Bytes, std::size_t Count);

// Writes Text to standard error in one piece; on a Windows console through
// its UTF-16 output, so every name reads right.
void WriteStandardError(std::string_view Text);

bool StandardErrorIsTerminal();
bool StandardInputIsTerminal();

// Identity of a file (device and inode, or volume and file index).
struct FileId {
  uint64_t Volume = 0;
  uint64_t Index = 0;
  bool operator==(const FileId&) const = default;
  auto operator<=>(const FileId&) const = default;
};

enum class PathKind { Missing, RegularFile, Folder, Other };

struct PathInfo {
  PathKind Kind = PathKind::Missing;
  int64_t Size = 0;  // of a regular file
  FileId Id;         // of anything that exists; all zero where none is known
};

// Looks at what Path names, following symbolic links.
PathInfo LookAt(const std::string& Path);

// The same for standard input (0) or standard output (1); Kind is Missing
// when the stream is closed.
PathInfo LookAtStandardStream(int Stream);

// Every regular file below Folder (following no symbolic link to a folder),
// as paths relative to it ('/' between names; '\\' on Windows). Answers false when Folder
// or a folder below it cannot be read; the files found are still listed.
bool ListFilesBelow(const std::string& Folder, std::vector<std::string>& Files);

// Creates Folder and the folders above it that are missing. Answers false
// when it does not exist as a folder afterwards.
bool MakeFolders(const std::string& Folder);

// The last name of Path ("a/b.htm" gives "b.htm").
std::string FileName(const std::string& Path);

// Path with Name below it ("a" and "b/c.htm" give "a/b/c.htm").
std::string JoinPath(const std::string& Folder, const std::string& Name);

// The folder holding Path ("a/b.htm" gives "a", "b.htm" gives ".").
std::string ParentFolder(const std::string& Path);

// Keys under which two spellings of one path, existing or not, compare equal
// as FolderKey(its folder) + '/' + NameKey(its name). A folder's key is
// absolute, without "." and "..", its links resolved where it exists; both
// are case-folded where the file system ignores case.
std::string FolderKey(const std::string& Folder);
std::string NameKey(const std::string& Name);

// True when names in Folder (or, where it does not exist yet, in the nearest
// folder above it that does) are found whatever their letter case: probed
// by looking a name up in another case. Always true on Windows.
bool IgnoresCase(const std::string& Folder);

}  // namespace platform
