// Command-line services over POSIX.
#include "platform/command.h"
#include "platform/files.h"
#include "platform/posix_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

PathInfo FromStat(const struct stat& Stat) {
  PathInfo Info;
  Info.Kind = S_ISREG(Stat.st_mode) ? PathKind::RegularFile : S_ISDIR(Stat.st_mode) ? PathKind::Folder : PathKind::Other;
  Info.Size = S_ISREG(Stat.st_mode) ? static_cast<int64_t>(Stat.st_size) : 0;
  Info.Id = FileId{static_cast<uint64_t>(Stat.st_dev), static_cast<uint64_t>(Stat.st_ino)};
  return Info;
}

bool ListBelow(const std::string& Folder, const std::string& Prefix, std::vector<std::string>& Files) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return false;
  bool Complete = true;
  std::vector<std::string> Folders;
  while (dirent* Entry = ::readdir(Dir)) {
    std::string Name = Entry->d_name;
    if (Name == "." || Name == "..") continue;
    struct stat Stat {};
    std::string Full = Folder + "/" + Name;
    if (::lstat(Full.c_str(), &Stat) != 0) {
      Complete = false;
      continue;
    }
    if (S_ISLNK(Stat.st_mode)) {  // a link to a file counts, a link to a folder is not walked
      if (::stat(Full.c_str(), &Stat) != 0) continue;
      if (S_ISREG(Stat.st_mode)) Files.push_back(Prefix + Name);
    } else if (S_ISREG(Stat.st_mode)) {
      Files.push_back(Prefix + Name);
    } else if (S_ISDIR(Stat.st_mode)) {
      Folders.push_back(Name);
    }
  }
  ::closedir(Dir);
  for (const std::string& Name : Folders)
    Complete = ListBelow(Folder + "/" + Name, Prefix + Name + "/", Files) && Complete;
  return Complete;
}

}  // namespace

std::vector<std::string> CommandArguments(int argc, char** argv) {
  std::vector<std::string> Args;
  for (int i = 1; i < argc; ++i) Args.emplace_back(argv[i]);
  return Args;
}

// SIGPIPE keeps the disposition the program was started with: by default a
// closed pipe ends it as it ends cat; where it is ignored, the write fails
// with EPIPE and WriteStandardOutput ends the program.
void PrepareStandardStreams() {
  for (int Fd = STDIN_FILENO; Fd <= STDERR_FILENO; ++Fd) {
    if (::fcntl(Fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Reopened so that no file the program opens takes the number, but a
    // text written there fails (files.h).
    StreamsClosedAtStart.fetch_or(1u << Fd);
    // open answers the lowest free number, which is Fd.
    const int Null = ::open("/dev/null", Fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (Null != Fd && Null >= 0) ::close(Null);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

volatile std::sig_atomic_t Caught = 0;
pthread_t MainThread;

// Only async-signal-safe work: the runs see the flag at their next read or
// write. A blocking read of standard input is broken off in the main thread,
// which reads it, by handing the signal on there.
void OnInterruption(int Signal) {
  const int Saved = errno;
  if (Caught == 0) Caught = Signal;
  StopRuns();
  if (!::pthread_equal(::pthread_self(), MainThread)) ::pthread_kill(MainThread, Signal);
  errno = Saved;
}

}  // namespace

void CatchInterruptions() {
  MainThread = ::pthread_self();
  struct sigaction Action {};
  Action.sa_handler = OnInterruption;
  ::sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  for (int Signal : {SIGINT, SIGTERM}) {
    struct sigaction Before {};
    // A signal the program was started ignoring (nohup, a background job)
    // stays ignored.
    if (::sigaction(Signal, nullptr, &Before) == 0 && Before.sa_handler == SIG_IGN) continue;
    ::sigaction(Signal, &Action, nullptr);
  }
}

int Interruption() { return Caught; }

void EndInterrupted(int Signal) {
  ::signal(Signal, SIG_DFL);
  sigset_t Only;
  ::sigemptyset(&Only);
  ::sigaddset(&Only, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &Only, nullptr);
  ::raise(Signal);
  std::_Exit(128 + Signal);
}

bool WriteStandardOutput(const char* Bytes, std::size_t Count) {
  if (posix::WriteAll(STDOUT_FILENO, Bytes, Count)) return true;
  if (errno == EPIPE) std::_Exit(1);
  return false;
}

void WriteStandardError(std::string_view Text) { posix::WriteAll(STDERR_FILENO, Text.data(), Text.size()); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

PathInfo LookAt(const std::string& Path) {
  struct stat Stat {};
  if (Path.empty() || ::stat(Path.c_str(), &Stat) != 0) return {};
  return FromStat(Stat);
}

PathInfo LookAtStandardStream(int Stream) {
  struct stat Stat {};
  if (::fstat(Stream == 0 ? STDIN_FILENO : STDOUT_FILENO, &Stat) != 0) return {};
  return FromStat(Stat);
}

bool ListFilesBelow(const std::string& Folder, std::vector<std::string>& Files) {
  return ListBelow(Folder, "", Files);
}

bool MakeFolders(const std::string& Folder) {
  std::error_code Error;
  std::filesystem::create_directories(Folder, Error);
  return LookAt(Folder).Kind == PathKind::Folder;
}

std::string FileName(const std::string& Path) {
  std::size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

std::string ParentFolder(const std::string& Path) {
  std::size_t Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string FolderKey(const std::string& Folder) {
  if (char* Real = ::realpath(Folder.c_str(), nullptr)) {
    std::string Key = Real;
    std::free(Real);
    return Key;
  }
  std::error_code Error;
  std::filesystem::path Absolute = std::filesystem::absolute(Folder, Error);
  return (Error ? std::filesystem::path(Folder) : Absolute).lexically_normal().string();
}

std::string NameKey(const std::string& Name) { return Name; }

namespace {

bool HasLetter(const std::string& Name) {
  return std::any_of(Name.begin(), Name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

std::string OtherCase(std::string Name) {
  for (char& c : Name) {
    const unsigned char Byte = static_cast<unsigned char>(c);
    c = static_cast<char>(std::isupper(Byte) ? std::tolower(Byte) : std::toupper(Byte));
  }
  return Name;
}

bool Lists(const std::string& Folder, const std::string& Name) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (!Dir) return false;
  bool Found = false;
  while (dirent* Entry = ::readdir(Dir))
    if (Name == Entry->d_name) Found = true;
  ::closedir(Dir);
  return Found;
}

// Name, in Folder, found by its other spelling although the folder does not
// list that spelling.
bool FoundInOtherCase(const std::string& Folder, const std::string& Name) {
  struct stat Stat {};
  const std::string Other = OtherCase(Name);
  return ::lstat(JoinPath(Folder, Other).c_str(), &Stat) == 0 && !Lists(Folder, Other);
}

}  // namespace

bool IgnoresCase(const std::string& Folder) {
  std::string At = Folder;
  for (int Up = 0; LookAt(At).Kind != PathKind::Folder && Up < 64; ++Up) At = ParentFolder(At);
  if (DIR* Dir = ::opendir(At.c_str())) {
    std::string Probe;
    while (dirent* Entry = ::readdir(Dir)) {
      if (HasLetter(Entry->d_name)) {
        Probe = Entry->d_name;
        break;
      }
    }
    ::closedir(Dir);
    if (!Probe.empty()) return FoundInOtherCase(At, Probe);
  }
  // An empty folder: its own name, in the folder above.
  const std::string Name = FileName(At);
  if (At != "/" && At != "." && HasLetter(Name)) return FoundInOtherCase(ParentFolder(At), Name);
  return false;
}

}  // namespace platform
