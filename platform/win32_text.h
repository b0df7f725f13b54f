// UTF-8 <-> UTF-16 at the Win32 border, and paths as the file calls take them.
// The program keeps every text and path in UTF-8; only the calls into Windows
// take UTF-16. Win32 backends only.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// Answers "" for an empty text or one that is not valid UTF-8, so a broken
// path fails like a missing file instead of naming some other file.
inline std::wstring Widen(const std::string& Utf8) {
  if (Utf8.empty() || Utf8.size() > 0x7fffffff) return {};
  const int Size = static_cast<int>(Utf8.size());
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), Size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring Wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), Size, Wide.data(), n);
  return Wide;
}

inline std::string Narrow(const wchar_t* Wide, std::size_t Length) {
  if (Length == 0 || Length > 0x7fffffff) return {};
  const int Size = static_cast<int>(Length);
  int n = WideCharToMultiByte(CP_UTF8, 0, Wide, Size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string Utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide, Size, Utf8.data(), n, nullptr, nullptr);
  return Utf8;
}

inline std::string Narrow(const std::wstring& Wide) { return Narrow(Wide.data(), Wide.size()); }

// The longest plain path handed to Windows as it is. The tightest limit
// Win32 puts on a plain path is a folder's: MAX_PATH less 12 characters, the
// room an 8.3 file name needs inside it.
inline constexpr std::size_t PlainPathLimit = MAX_PATH - 12;

// The path as CreateFileW and FindFirstFileExW take it. Windows refuses a
// plain path of MAX_PATH characters or more (a page in deep folders), so a
// long one is made full and given the \\?\ prefix, which lifts that limit;
// short paths go as they are. "" when the path is not valid UTF-8.
inline std::wstring LongPath(const std::string& Path) {
  std::wstring Wide = Widen(Path);
  if (Wide.size() < PlainPathLimit || Wide.rfind(L"\\\\?\\", 0) == 0 || Wide.rfind(L"\\\\.\\", 0) == 0) return Wide;
  DWORD n = GetFullPathNameW(Wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Wide;
  std::wstring Full(n, L'\0');
  n = GetFullPathNameW(Wide.c_str(), n, Full.data(), nullptr);
  if (n == 0 || n >= Full.size()) return Wide;
  Full.resize(n);
  if (Full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + Full;
}

}  // namespace platform::win32
