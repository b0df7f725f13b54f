// File services over POSIX descriptors.
#include "platform/files.h"
#include "platform/files_seams.h"
#include "platform/posix_io.h"
#include "platform/temporary_names.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Permissions of a new text file, before the umask: readable and writable by
// all, as other programs make their files.
constexpr mode_t NewFileMode = 0666;

// The file-creation mask, read while the program starts, before any thread
// can create a file (umask can only be read by setting it).
const mode_t CreationMask = [] {
  const mode_t Mask = ::umask(022);
  ::umask(Mask);
  return Mask;
}();

// linkat through /proc/self/fd names an O_TMPFILE file without privilege;
// without /proc a named temporary file is used instead.
const bool ProcFdReachable = ::access("/proc/self/fd", X_OK) == 0;

// Asked once: who the program runs as, and the mode a new file gets.
const uid_t User = ::geteuid();
const gid_t Group = ::getegid();
const mode_t NewTextMode = NewFileMode & ~CreationMask;
const uint64_t Process = static_cast<uint64_t>(::getpid());

// The system's words for an errno value.
std::string SystemReason(int Error) {
  char Buffer[256];
  return ::strerror_r(Error, Buffer, sizeof Buffer);
}

std::string Opening(int Error) { return "could not be opened: " + SystemReason(Error); }
std::string Creating(int Error) { return "could not be created: " + SystemReason(Error); }
std::string Placing(int Error) { return "could not be put in place: " + SystemReason(Error); }

// A shared record lock on the whole file, owned by the open file description
// (not by the process), so it lives exactly as long as the descriptor and
// conflicts with fcntl and lockf write locks of other programs.
bool TakeRecordReadLock(int Fd) {
  struct flock Range {};
  Range.l_type = F_RDLCK;
  Range.l_whence = SEEK_SET;
  Range.l_start = 0;
  Range.l_len = 0;  // to the end, however far the file grows
  for (;;) {
    if (::fcntl(Fd, F_OFD_SETLK, &Range) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  const std::size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// A name for a temporary file in Folder that no file has yet, most likely.
std::string TemporaryName(const std::string& Folder) {
  static std::atomic<uint64_t> Counter = 0;
  uint64_t Mix = (Process << 32) ^ static_cast<uint64_t>(::time(nullptr)) ^
                 (Counter++ * 0x9E3779B97F4A7C15ull);
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string Name = Folder + "/" + std::string(TemporaryPrefix);
  for (std::size_t i = 0; i < TemporaryLetters; ++i, Mix = Mix * 6364136223846793005ull + 1442695040888963407ull)
    Name += Letters[(Mix >> 33) % (sizeof Letters - 1)];
  return Name + std::string(TemporarySuffix);
}

// A temporary file is held under an exclusive flock for as long as it is
// ours, from before it has a name until it has taken the text's name: a
// temporary file whose lock can be taken belongs to no live run.
bool HoldTemporary(int Fd) {
  for (;;) {
    if (::flock(Fd, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Removes the temporary files a killed run left in Folder: those whose lock
// can be taken and whose name still leads to the file locked. Best effort;
// what cannot be opened or locked stays.
void SweepFolder(const std::string& Folder) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (Dir == nullptr) return;
  const int DirFd = ::dirfd(Dir);
  while (dirent* Entry = ::readdir(Dir)) {
    if (!IsTemporaryName(std::string_view(Entry->d_name))) continue;
    const int Fd = ::openat(DirFd, Entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0) continue;
    struct stat Held {}, Named {};
    if (::fstat(Fd, &Held) == 0 && S_ISREG(Held.st_mode) && ::flock(Fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(DirFd, Entry->d_name, &Named, AT_SYMLINK_NOFOLLOW) == 0 && Named.st_dev == Held.st_dev &&
        Named.st_ino == Held.st_ino)
      ::unlinkat(DirFd, Entry->d_name, 0);
    ::close(Fd);
  }
  ::closedir(Dir);
}

// Sweeps each folder once per run, before its first text is begun there.
// Folders are told apart by identity: a folder held open below -d is named
// /proc/self/fd/N, and N is taken again by the next one.
void SweepOnce(const std::string& Folder) {
  static std::mutex Guard;
  static std::set<std::pair<dev_t, ino_t>> Swept;
  struct stat Info {};
  if (::stat(Folder.c_str(), &Info) != 0) return;
  try {
    const std::lock_guard<std::mutex> Lock(Guard);
    if (Swept.insert({Info.st_dev, Info.st_ino}).second) SweepFolder(Folder);
  } catch (...) {
    // Out of memory: the folder is left for another run to sweep.
  }
}

// Gives the new text the existing one's owner (where the user may) and mode.
// Either temporary file is made with NewTextMode; a change of owner may drop
// set-id bits, so the mode is set after it.
void KeepOwnerAndMode(int Fd, const struct stat& Old) {
  const bool Owner = Old.st_uid != User || Old.st_gid != Group;
  if (Owner && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0) (void)!::fchown(Fd, static_cast<uid_t>(-1), Old.st_gid);
  if (Owner || (Old.st_mode & 07777) != NewTextMode) ::fchmod(Fd, Old.st_mode & 07777);
}

// Opens a file that is not a regular one (a device, a pipe) for writing in
// place. Non-blocking, so a named pipe with no reader fails instead of
// hanging, then blocking for the writes.
bool OpenDirect(const std::string& Path, TextFile& File) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  int Flags = Fd < 0 ? -1 : ::fcntl(Fd, F_GETFL);
  if (Flags < 0 || ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0) {
    File.Error = Creating(errno);
    if (Fd >= 0) ::close(Fd);
    return false;
  }
  File.Handle = Fd;
  File.Direct = true;
  return true;
}

bool Fail(TextFile& File, std::string Reason) {
  AbandonText(File);
  File.Error = std::move(Reason);
  return false;
}

// The descriptor a path names when it is one of the program's own streams:
// "/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N" or
// "/proc/PID/fd/N" for this process; else -1.
int OwnDescriptor(const std::string& Path) {
  if (Path == "/dev/stdout") return STDOUT_FILENO;
  if (Path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string& Folder :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(Process) + "/fd/"}) {
    if (Path.compare(0, Folder.size(), Folder) != 0 || Path.size() == Folder.size() || Path.size() > Folder.size() + 9)
      continue;
    int Fd = 0;
    for (std::size_t i = Folder.size(); i < Path.size(); ++i) {
      if (Path[i] < '0' || Path[i] > '9') return -1;
      Fd = Fd * 10 + (Path[i] - '0');
    }
    return Fd;
  }
  return -1;
}

// The same for a path or any link on its way to a file: /dev/stdout is a
// link to /proc/self/fd/1, itself a link to whatever the shell opened.
int StreamOf(const std::string& Path) {
  std::string At = Path;
  for (int Hop = 0; Hop < 40; ++Hop) {
    if (const int Fd = OwnDescriptor(At); Fd >= 0) return Fd;
    char Target[4096];
    const ssize_t Length = ::readlink(At.c_str(), Target, sizeof Target - 1);
    if (Length <= 0) return -1;
    const std::string Next(Target, static_cast<std::size_t>(Length));
    At = Next[0] == '/' ? Next : FolderOf(At) + "/" + Next;
  }
  return -1;
}

}  // namespace

bool OpenSource(const std::string& Path, SourceFile& File) {
  File = SourceFile{};
  seams::Reached(FileStep::OpeningSource);
  if (Path.empty()) {
    File.Error = Opening(ENOENT);
    return false;
  }
  // Non-blocking, so a named pipe without a writer does not hang the open.
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Fd < 0) {
    File.Error = Opening(errno);
    return false;
  }
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) {
    File.Error = Opening(errno);
  } else if (!S_ISREG(Info.st_mode)) {
    File.Error = S_ISDIR(Info.st_mode) ? "is a folder" : "is not a regular file";
  } else if (::flock(Fd, LOCK_SH | LOCK_NB) != 0 || !TakeRecordReadLock(Fd)) {
    // A page another program holds an exclusive lock on counts as locked.
    File.Error = errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES
                     ? "is locked by another program"
                     : Opening(errno);
  } else {
    File.Handle = Fd;
    File.Size = static_cast<int64_t>(Info.st_size);
    File.Volume = static_cast<uint64_t>(Info.st_dev);
    File.Index = static_cast<uint64_t>(Info.st_ino);
    return true;
  }
  ::close(Fd);
  return false;
}

void UseStandardInput(SourceFile& File) {
  File = SourceFile{};
  File.Handle = STDIN_FILENO;
  File.Size = -1;
  File.Borrowed = true;
}

int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count) {
  if (seams::ReadFails() || RunsStopped()) return -1;
  const int32_t Got = posix::ReadSome(static_cast<int>(File.Handle), Buffer, Count);
  if (Got < 0) File.Error = "could not be read: " + SystemReason(errno);
  return RunsStopped() ? -1 : Got;
}

namespace {

int32_t ReadAllAt(int Fd, int64_t Offset, char* Buffer, int32_t Count) {
  int32_t Done = 0;
  while (Done < Count) {
    const ssize_t Got = ::pread(Fd, Buffer + Done, static_cast<size_t>(Count - Done), static_cast<off_t>(Offset + Done));
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) return -1;
    if (Got == 0) break;
    Done += static_cast<int32_t>(Got);
  }
  return Done;
}

}  // namespace

int32_t ReadSourceAt(SourceFile& File, int64_t Offset, char* Buffer, int32_t Count) {
  if (seams::ReadFails() || RunsStopped()) return -1;
  const int32_t Got = ReadAllAt(static_cast<int>(File.Handle), Offset, Buffer, Count);
  if (Got < 0) File.Error = "could not be read: " + SystemReason(errno);
  return RunsStopped() ? -1 : Got;
}

void CloseSource(SourceFile& File) {
  if (File.Handle >= 0 && !File.Borrowed) ::close(static_cast<int>(File.Handle));  // closing drops the lock
  File = SourceFile{};
}

bool BeginText(const std::string& Path, TextPath Kind, TextFile& File) {
  File = TextFile{};
  seams::Reached(FileStep::OpeningText);
  if (Path.empty()) return Fail(File, Creating(ENOENT));
  struct stat Old {};
  bool Exists = ::lstat(Path.c_str(), &Old) == 0;
  if (!Exists && errno != ENOENT) return Fail(File, Creating(errno));
  File.Final = Path;
  if (Kind == TextPath::Named) {
    // One of the program's own streams is written where it stands.
    if (const int Fd = StreamOf(Path); Fd >= 0) {
      if (Fd <= STDERR_FILENO && (StreamsClosedAtStart.load() >> Fd & 1))
        return Fail(File, "could not be written: it was closed when the program started");
      if (::fcntl(Fd, F_GETFD) == -1) return Fail(File, Creating(errno));
      File.Handle = Fd;
      File.Direct = true;
      File.Borrowed = true;
      return true;
    }
  }
  if (Exists && S_ISLNK(Old.st_mode)) {
    if (Kind == TextPath::Derived) return Fail(File, "is a symbolic link; not replaced");
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (Real == nullptr) {
      return Fail(File, errno == ENOENT ? "is a symbolic link to a file that does not exist; not written"
                                        : Creating(errno));
    }
    File.Final = Real;
    std::free(Real);
    if (::stat(File.Final.c_str(), &Old) != 0) return Fail(File, Creating(errno));
  }
  if (Exists && S_ISDIR(Old.st_mode))
    return Fail(File, Kind == TextPath::Derived ? "is a folder; not replaced" : Creating(EISDIR));
  if (Exists && !S_ISREG(Old.st_mode)) {
    if (Kind == TextPath::Derived) return Fail(File, "is not a regular file; not replaced");
    return OpenDirect(File.Final, File);
  }

  const std::string Folder = FolderOf(File.Final);
  SweepOnce(Folder);
  int Fd = -1;
  if (ProcFdReachable) {
    Fd = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode);
    // Not every file system has O_TMPFILE (vfat, FUSE); a kernel without it
    // at all answers EISDIR.
    if (Fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(File, Creating(errno));
    if (Fd >= 0) (void)HoldTemporary(Fd);
  }
  if (Fd < 0) {
    for (int Try = 0; Fd < 0 && Try < 100; ++Try) {
      File.Temporary = TemporaryName(Folder);
      Fd = ::open(File.Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, NewFileMode);
      if (Fd < 0 && errno != EEXIST) break;
      // Named before it was locked: a sweep may have taken it in between,
      // which shows in the name no longer leading to it.
      struct stat Held {}, Named {};
      if (Fd >= 0 && HoldTemporary(Fd) && ::fstat(Fd, &Held) == 0 &&
          (::stat(File.Temporary.c_str(), &Named) != 0 || Named.st_ino != Held.st_ino || Named.st_dev != Held.st_dev)) {
        ::close(Fd);
        Fd = -1;
      }
    }
    if (Fd < 0) {
      const int Error = errno;
      File.Temporary.clear();
      return Fail(File, Creating(Error));
    }
  }
  File.Handle = Fd;
  File.Replaces = Exists;
  if (Exists) {
    File.Volume = static_cast<uint64_t>(Old.st_dev);
    File.Index = static_cast<uint64_t>(Old.st_ino);
    KeepOwnerAndMode(Fd, Old);
  }
  return true;
}

bool UseStandardOutput(TextFile& File) {
  File = TextFile{};
  if (StreamsClosedAtStart.load() & 2) {
    File.Error = "could not be written: it was closed when the program started";
    return false;
  }
  File.Handle = STDOUT_FILENO;
  File.Direct = true;
  File.Borrowed = true;
  return true;
}

bool WriteText(TextFile& File, const char* Bytes, std::size_t Count) {
  if (RunsStopped()) return false;
  if (posix::WriteAll(static_cast<int>(File.Handle), Bytes, Count)) return true;
  if (errno == EPIPE && File.Borrowed) std::_Exit(1);
  File.Error = "could not be written: " + SystemReason(errno);
  return false;
}

bool CommitText(TextFile& File) {
  const int Fd = static_cast<int>(File.Handle);
  if (File.Direct) {
    const bool Closed = File.Borrowed || ::close(Fd) == 0;
    const int Error = errno;
    File.Handle = -1;
    if (!Closed) File.Error = "could not be written: " + SystemReason(Error);
    return Closed;
  }
  if (RunsStopped()) return Fail(File, "interrupted");
  if (File.Temporary.empty()) {
    // An O_TMPFILE file: named only now that it is complete. Where no text
    // is there yet it takes its name at once (linkat never replaces a name,
    // so a file or link made there meanwhile is not lost); else under a
    // temporary name, renamed over the old text.
    const std::string Link = "/proc/self/fd/" + std::to_string(Fd);
    if (!File.Replaces && ::linkat(AT_FDCWD, Link.c_str(), AT_FDCWD, File.Final.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      File.Handle = -1;
      if (::close(Fd) == 0) return true;
      const int Error = errno;
      ::unlink(File.Final.c_str());
      File.Error = "could not be written: " + SystemReason(Error);
      return false;
    }
    if (!File.Replaces && errno != EEXIST) return Fail(File, Placing(errno));
    const std::string Folder = FolderOf(File.Final);
    for (int Try = 0; File.Temporary.empty() && Try < 100; ++Try) {
      std::string Name = TemporaryName(Folder);
      if (::linkat(AT_FDCWD, Link.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        File.Temporary = std::move(Name);
      } else if (errno != EEXIST) {
        return Fail(File, Placing(errno));
      }
    }
    if (File.Temporary.empty()) return Fail(File, Placing(EEXIST));
  }
  // The lock stays on a second descriptor of the file until it has its
  // name, so that no sweep takes it between the close and the rename.
  const int Holder = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  File.Handle = -1;
  if (::close(Fd) != 0) {
    const int Error = errno;
    if (Holder >= 0) ::close(Holder);
    return Fail(File, Placing(Error));
  }
  const bool Renamed = ::rename(File.Temporary.c_str(), File.Final.c_str()) == 0;
  const int Error = errno;
  if (Holder >= 0) ::close(Holder);
  if (!Renamed) return Fail(File, Placing(Error));
  File.Temporary.clear();
  return true;
}

void AbandonText(TextFile& File) {
  // Removed while still locked, so that no sweep meets it unlocked.
  if (!File.Temporary.empty()) ::unlink(File.Temporary.c_str());
  File.Temporary.clear();
  if (File.Handle >= 0 && !File.Borrowed) ::close(static_cast<int>(File.Handle));
  File.Handle = -1;
}

namespace {

bool SameIdentity(const struct stat& InfoA, const struct stat& InfoB) { return InfoA.st_dev == InfoB.st_dev && InfoA.st_ino == InfoB.st_ino; }

bool EqualIgnoringCase(const std::string& InfoA, const std::string& InfoB) {
  return InfoA.size() == InfoB.size() && std::equal(InfoA.begin(), InfoA.end(), InfoB.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// True when Folder lists Name exactly as spelled.
bool Lists(const std::string& Folder, const std::string& Name) {
  DIR* Dir = ::opendir(Folder.c_str());
  if (Dir == nullptr) return false;
  bool Found = false;
  while (dirent* Entry = ::readdir(Dir))
    if (Name == Entry->d_name) Found = true;
  ::closedir(Dir);
  return Found;
}

// Two spellings of one name in one folder, PathB existing: the same file
// where the folder ignores case, which shows in PathB being found although
// the folder lists no entry spelled so.
bool SameNameIgnoringCase(const std::string& PathA, const std::string& PathB) {
  const std::string NameA = NameOf(PathA), NameB = NameOf(PathB);
  if (NameA == NameB || !EqualIgnoringCase(NameA, NameB)) return false;
  const std::string FolderA = FolderOf(PathA), FolderB = FolderOf(PathB);
  if (FolderA != FolderB && !IsSameFile(FolderA, FolderB)) return false;
  struct stat InfoB {};
  return ::stat(PathB.c_str(), &InfoB) == 0 && !Lists(FolderB, NameB);
}

}  // namespace

bool IsSameFile(const std::string& PathA, const std::string& PathB) {
  if (PathA.empty() || PathB.empty()) return false;
  struct stat InfoA {}, InfoB {};
  if (::stat(PathA.c_str(), &InfoA) != 0) return false;
  if (::stat(PathB.c_str(), &InfoB) == 0 && SameIdentity(InfoA, InfoB)) return true;
  return SameNameIgnoringCase(PathA, PathB) || SameNameIgnoringCase(PathB, PathA);
}

// The identities were taken on the open page and when the text was begun,
// after the page was open.
bool IsSameFile(const SourceFile& Page, const TextFile& Text) {
  struct stat InfoA {}, InfoB {};
  if (Page.Borrowed) {
    if (::fstat(static_cast<int>(Page.Handle), &InfoA) != 0) return false;
  } else {
    InfoA.st_dev = static_cast<dev_t>(Page.Volume);
    InfoA.st_ino = static_cast<ino_t>(Page.Index);
  }
  if (Text.Direct) return ::fstat(static_cast<int>(Text.Handle), &InfoB) == 0 && SameIdentity(InfoA, InfoB);
  return Text.Replaces && InfoA.st_dev == static_cast<dev_t>(Text.Volume) && InfoA.st_ino == static_cast<ino_t>(Text.Index);
}

// ---------------------------------------------------------------------------
// Temporary files.

namespace {

std::string TempFolder() {
  const char* Folder = std::getenv("TMPDIR");
  return Folder != nullptr && *Folder != '\0' ? std::string(Folder) : std::string("/tmp");
}

bool TempFailed(TempFile& File, const char* What, int Error) {
  try {
    File.Error = std::string(What) + " " + TempFolder() + (TempFolder() == "/tmp" ? "" : " (TMPDIR)") + ": " +
                 SystemReason(Error);
  } catch (...) {
  }
  return false;
}

}  // namespace

bool CreateTemp(TempFile& File) {
  File = TempFile{};
  std::string Name;
  try {
    Name = TempFolder() + "/plumlets-XXXXXX";
  } catch (...) {
    return false;
  }
  int Fd = ::mkostemp(Name.data(), O_CLOEXEC);
  if (Fd < 0) return TempFailed(File, "no temporary file could be made in", errno);
  // Unlinked at once: nothing is left behind, whatever becomes of the run.
  if (::unlink(Name.c_str()) != 0) {
    const int Error = errno;
    ::close(Fd);
    return TempFailed(File, "no temporary file could be made in", Error);
  }
  File.Handle = Fd;
  return true;
}

bool WriteTemp(TempFile& File, const char* Bytes, std::size_t Count) {
  if (posix::WriteAll(static_cast<int>(File.Handle), Bytes, Count)) return true;
  return TempFailed(File, "a temporary file could not be written in", errno);
}

bool RewindTemp(TempFile& File) { return ::lseek(static_cast<int>(File.Handle), 0, SEEK_SET) == 0; }

int32_t ReadTemp(TempFile& File, char* Buffer, int32_t Count) {
  return posix::ReadSome(static_cast<int>(File.Handle), Buffer, Count);
}

int32_t ReadTempAt(TempFile& File, int64_t Offset, char* Buffer, int32_t Count) {
  return ReadAllAt(static_cast<int>(File.Handle), Offset, Buffer, Count);
}

void CloseTemp(TempFile& File) {
  if (File.Handle >= 0) ::close(static_cast<int>(File.Handle));
  File = TempFile{};
}

// ---------------------------------------------------------------------------
// Folders below the one the user named.

bool PinFolder(const std::string& Given, const std::string& Folder, bool Create, PinnedFolder& Pinned) {
  std::string Top = Given.empty() ? "." : Given;
  while (Top.size() > 1 && Top.back() == '/') Top.pop_back();
  UnpinFolder(Pinned);
  Pinned.Error.clear();
  Pinned.Folder = Folder;
  if (Folder.compare(0, Top.size(), Top) != 0 ||
      (Folder.size() > Top.size() && Folder[Top.size()] != '/' && Top.back() != '/')) {
    Pinned.Error = "could not be written: its folder " + Folder + " is not below " + Top;
    return false;
  }
  int Fd = ::open(Top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0 && errno == ENOENT && Create) {
    std::error_code Ignored;
    std::filesystem::create_directories(Top, Ignored);
    Fd = ::open(Top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (Fd < 0) {
    Pinned.Error = "could not be created: its folder " + Top + " could not be " + (Create ? "made: " : "opened: ") +
                   SystemReason(errno);
    return false;
  }
  std::string Reached = Top;
  for (std::size_t At = Top.size(); At < Folder.size();) {
    if (Folder[At] == '/') {
      ++At;
      continue;
    }
    const std::size_t End = std::min(Folder.find('/', At), Folder.size());
    const std::string Name = Folder.substr(At, End - At);
    At = End;
    if (Name == ".") continue;
    Reached += (Reached.back() == '/' ? "" : "/") + Name;
    int Next = Name == ".." ? -1 : ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Next < 0 && errno == ENOENT && Create) {
      if (::mkdirat(Fd, Name.c_str(), 0777) == 0 || errno == EEXIST)
        Next = ::openat(Fd, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (Next < 0) {
      const int Error = Name == ".." ? EINVAL : errno;
      struct stat Info {};
      const bool Link = ::fstatat(Fd, Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(Info.st_mode);
      ::close(Fd);
      Pinned.Error = Link ? "could not be written: its folder " + Reached +
                                " is a symbolic link, and no text is written through one"
                          : "could not be created: its folder " + Reached + " could not be " +
                                (Create ? "made: " : "opened: ") + SystemReason(Error);
      return false;
    }
    ::close(Fd);
    Fd = Next;
  }
  Pinned.Handle = Fd;
  return true;
}

bool PinTextFolder(const std::string& Top, const std::string& Path, PinnedFolder& Pinned) {
  const bool Done = PinFolder(Top, FolderOf(Path), false, Pinned);
  Pinned.Name = NameOf(Path);
  return Done;
}

std::string PinnedPath(const PinnedFolder& Pinned) {
  // Through /proc the held folder itself is named, whatever becomes of the
  // path to it meanwhile.
  if (ProcFdReachable && Pinned.Handle >= 0) return "/proc/self/fd/" + std::to_string(Pinned.Handle) + "/" + Pinned.Name;
  return Pinned.Folder + (!Pinned.Folder.empty() && Pinned.Folder.back() == '/' ? "" : "/") + Pinned.Name;
}

void UnpinFolder(PinnedFolder& Pinned) {
  if (Pinned.Handle >= 0) ::close(static_cast<int>(Pinned.Handle));
  Pinned.Handle = -1;
}

}  // namespace platform
