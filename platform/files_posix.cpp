// File services over POSIX descriptors.
#include "platform/files.h"
#include "platform/files_seams.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool OpenSource(const std::string& Path, SourceFile& File) {
  File = SourceFile{};
  seams::Reached(FileStep::OpeningSource);
  if (Path.empty()) return false;
  // Non-blocking, so a named pipe without a writer does not hang the open.
  int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // A page another program holds an exclusive lock on counts as locked.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  File.Handle = fd;
  File.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  return true;
}

int32_t ReadSource(SourceFile& File, char* Buffer, int32_t Count) {
  if (seams::ReadFails()) return -1;
  for (;;) {
    ssize_t n = ::read(static_cast<int>(File.Handle), Buffer, static_cast<size_t>(Count));
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno != EINTR) return -1;
  }
}

void CloseSource(SourceFile& File) {
  if (File.Handle >= 0) ::close(static_cast<int>(File.Handle));  // closing drops the lock
  File = SourceFile{};
}

bool CreateText(const std::string& Path, TextFile& File) {
  File = TextFile{};
  seams::Reached(FileStep::OpeningText);
  if (Path.empty()) return false;
  // Non-blocking open: a named pipe with no reader fails instead of hanging.
  int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  File.Handle = fd;
  return true;
}

bool WriteText(TextFile& File, const char* Bytes, std::size_t Count) {
  while (Count > 0) {
    ssize_t n = ::write(static_cast<int>(File.Handle), Bytes, Count < SSIZE_MAX ? Count : SSIZE_MAX);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    Bytes += n;
    Count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CloseText(TextFile& File) {
  bool ok = true;
  if (File.Handle >= 0) ok = ::close(static_cast<int>(File.Handle)) == 0;
  File = TextFile{};
  return ok;
}

bool IsSameFile(const std::string& PathA, const std::string& PathB) {
  if (PathA.empty() || PathB.empty()) return false;
  struct stat a {}, b {};
  if (::stat(PathA.c_str(), &a) != 0 || ::stat(PathB.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
