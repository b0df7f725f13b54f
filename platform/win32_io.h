// The read and write loops over a Win32 handle, shared by the file services
// and the command. Win32 backends only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace platform::win32 {

// Largest single ReadFile/WriteFile request; DWORD counts, kept well inside.
inline constexpr DWORD MaxTransfer = 1u << 30;

// Writes all Count bytes, in requests of at most MaxTransfer. On a failure
// GetLastError tells why.
inline bool WriteAll(HANDLE Handle, const char* Bytes, std::size_t Count) {
  while (Count > 0) {
    DWORD Want = Count < MaxTransfer ? static_cast<DWORD>(Count) : MaxTransfer;
    DWORD Put = 0;
    if (!WriteFile(Handle, Bytes, Want, &Put, nullptr) || Put == 0) return false;
    Bytes += Put;
    Count -= Put;
  }
  return true;
}

// Reads up to Count bytes: the number read, 0 at the end, -1 on a failure
// (GetLastError tells why).
inline int32_t ReadSome(HANDLE Handle, char* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  DWORD Got = 0;
  if (!ReadFile(Handle, Buffer, static_cast<DWORD>(Count), &Got, nullptr)) return -1;
  return static_cast<int32_t>(Got);
}

}  // namespace platform::win32
