// File services over POSIX descriptors.
#include "platform/files.h"
#include "platform/files_seams.h"
#include "platform/posix_io.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Permissions of a new text file, before the umask: readable and writable by
// all, as other programs make their files.
constexpr mode_t NewFileMode = 0666;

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

}  // namespace

bool OpenSource(const std::string& Path, SourceFile& File) {
  File = SourceFile{};
  seams::Reached(FileStep::OpeningSource);
  if (Path.empty()) return false;
  // Non-blocking, so a named pipe without a writer does not hang the open.
  int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // A page another program holds an exclusive lock on counts as locked.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0 ||
      !TakeRecordReadLock(fd)) {
    ::close(fd);
    return false;
  }
  File.Handle = fd;
  File.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  return true;
}

int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count) {
  if (seams::ReadFails()) return -1;
  return posix::ReadSome(static_cast<int>(File.Handle), Buffer, Count);
}

namespace {

int32_t ReadAllAt(int Fd, int64_t Offset, char* Buffer, int32_t Count) {
  int32_t Done = 0;
  while (Done < Count) {
    ssize_t n = ::pread(Fd, Buffer + Done, static_cast<size_t>(Count - Done), static_cast<off_t>(Offset + Done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    Done += static_cast<int32_t>(n);
  }
  return Done;
}

}  // namespace

int32_t ReadSourceAt(SourceFile& File, int64_t Offset, char* Buffer, int32_t Count) {
  if (seams::ReadFails()) return -1;
  return ReadAllAt(static_cast<int>(File.Handle), Offset, Buffer, Count);
}

void CloseSource(SourceFile& File) {
  if (File.Handle >= 0) ::close(static_cast<int>(File.Handle));  // closing drops the lock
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
  if (Path.empty()) return false;
  // Non-blocking open: a named pipe with no reader fails instead of hanging.
  int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, NewFileMode);
  if (fd < 0) return false;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  File.Handle = fd;
  return true;
}

bool TruncateText(TextFile& File) {
  const int fd = static_cast<int>(File.Handle);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return true;  // as O_TRUNC, which such files ignore
  for (;;) {
    if (::ftruncate(fd, 0) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool WriteText(TextFile& File, const char* Bytes, std::size_t Count) {
  return posix::WriteAll(static_cast<int>(File.Handle), Bytes, Count);
}

bool CloseText(TextFile& File) {
  bool ok = true;
  if (File.Handle >= 0) ok = ::close(static_cast<int>(File.Handle)) == 0;
  File = TextFile{};
  return ok;
}

namespace {

bool SameIdentity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool IsSameFile(const std::string& PathA, const std::string& PathB) {
  if (PathA.empty() || PathB.empty()) return false;
  struct stat a {}, b {};
  if (::stat(PathA.c_str(), &a) != 0 || ::stat(PathB.c_str(), &b) != 0) return false;
  return SameIdentity(a, b);
}

bool IsSameFile(const SourceFile& Page, const TextFile& Text) {
  struct stat a {}, b {};
  if (::fstat(static_cast<int>(Page.Handle), &a) != 0 || ::fstat(static_cast<int>(Text.Handle), &b) != 0) return false;
  return SameIdentity(a, b);
}

bool IsSameFile(const std::string& PagePath, const TextFile& Text) {
  if (PagePath.empty()) return false;
  struct stat a {}, b {};
  if (::stat(PagePath.c_str(), &a) != 0 || ::fstat(static_cast<int>(Text.Handle), &b) != 0) return false;
  return SameIdentity(a, b);
}

// ---------------------------------------------------------------------------
// Temporary files.

bool CreateTemp(TempFile& File) {
  File = TempFile{};
  const char* Folder = std::getenv("TMPDIR");
  std::string Name;
  try {
    Name = (Folder != nullptr && *Folder != '\0' ? std::string(Folder) : std::string("/tmp")) + "/plumlets-XXXXXX";
  } catch (...) {
    return false;
  }
  int fd = ::mkostemp(Name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Unlinked at once: nothing is left behind, whatever becomes of the run.
  if (::unlink(Name.c_str()) != 0) {
    ::close(fd);
    return false;
  }
  File.Handle = fd;
  return true;
}

bool WriteTemp(TempFile& File, const char* Bytes, std::size_t Count) {
  return posix::WriteAll(static_cast<int>(File.Handle), Bytes, Count);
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

}  // namespace platform
