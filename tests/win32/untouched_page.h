// A page dated in the past, and the check that it kept its bytes and that
// date: any write to it, even of the same bytes, moves its last-write time.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/win32/whole_files.h"

namespace untouched {

// 2001-09-09 01:46:40 UTC, in 100 ns steps since 1601.
inline constexpr ULONGLONG PastTime = 126444736000000000ULL;

struct Page {
  std::wstring Path;
  std::string Bytes;
};

inline ULONGLONG LastWriteTime(const std::wstring& Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &Data)) return 0;
  return (ULONGLONG{Data.ftLastWriteTime.dwHighDateTime} << 32) | Data.ftLastWriteTime.dwLowDateTime;
}

inline std::string Bytes(const std::wstring& Path) { return wholefile::Read(Path); }

// Dates the file at Path in the past and remembers its bytes.
inline Page Watch(const std::wstring& Path) {
  HANDLE h = CreateFileW(Path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "cannot date the page";
  FILETIME Past{static_cast<DWORD>(PastTime & 0xffffffffu), static_cast<DWORD>(PastTime >> 32)};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &Past));
  CloseHandle(h);
  EXPECT_EQ(LastWriteTime(Path), PastTime);
  return {Path, Bytes(Path)};
}

inline void ExpectUntouched(const Page& P) {
  EXPECT_EQ(LastWriteTime(P.Path), PastTime) << "the page was written to";
  EXPECT_TRUE(Bytes(P.Path) == P.Bytes) << "the page's bytes changed";
}

}  // namespace untouched
