// Whole files as byte strings through Win32 calls, for the Windows tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace wholefile {

// Answers "<missing>" when the file cannot be read.
inline std::string Read(const std::wstring& Path) {
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string All;
  char Buffer[65536];
  DWORD Got = 0;
  while (ReadFile(h, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0) All.append(Buffer, Got);
  CloseHandle(h);
  return All;
}

// Creates the file anew with Bytes; a failure fails the test.
inline void Write(const std::wstring& Path, const std::string& Bytes) {
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD Put = 0;
  ASSERT_TRUE(WriteFile(h, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Put, nullptr));
  CloseHandle(h);
}

}  // namespace wholefile
