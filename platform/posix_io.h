// The read and write loops over a POSIX descriptor, shared by the file
// services and the command. POSIX backends only.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

#include "platform/files.h"

namespace platform::posix {

// Writes all Count bytes, going on after short writes and interruptions
// (but not once the runs are stopped). On a failure errno tells why.
inline bool WriteAll(int Fd, const char* Bytes, std::size_t Count) {
  while (Count > 0) {
    ssize_t n = ::write(Fd, Bytes, Count < SSIZE_MAX ? Count : SSIZE_MAX);
    if (n < 0 && errno == EINTR && !RunsStopped()) continue;
    if (n <= 0) return false;
    Bytes += n;
    Count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to Count bytes, going on after interruptions (but not once the
// runs are stopped): the number read, 0 at the end, -1 on a failure.
inline int32_t ReadSome(int Fd, char* Buffer, int32_t Count) {
  for (;;) {
    ssize_t n = ::read(Fd, Buffer, static_cast<size_t>(Count));
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno != EINTR || RunsStopped()) return -1;
  }
}

}  // namespace platform::posix
