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

// True when Base is a name Windows keeps for a device (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, the console's CONIN$ and CONOUT$), in any case.
inline bool IsDeviceName(std::wstring Base) {
  while (!Base.empty() && Base.back() == L' ') Base.pop_back();
  for (wchar_t& c : Base) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  if (Base == L"CON" || Base == L"PRN" || Base == L"AUX" || Base == L"NUL" || Base == L"CONIN$" || Base == L"CONOUT$")
    return true;
  return Base.size() == 4 && (Base.rfind(L"COM", 0) == 0 || Base.rfind(L"LPT", 0) == 0) && Base[3] >= L'1' &&
         Base[3] <= L'9';
}

// True when Name (one name of a path) is such a name with an extension
// ("nul.htm", "Aux.HTML"): a plain path ending so reaches the device, not
// the file. A bare device name ("NUL") is the device the user means.
inline bool HasDeviceBase(const std::wstring& Name) {
  const std::size_t Dot = Name.find(L'.');
  if (Dot == std::wstring::npos) return false;
  return IsDeviceName(Name.substr(0, Dot));
}

// A path that reaches a device as it is spelled: "\\.\..." or a bare
// device name as its last name ("NUL", "C:\\x\\com1").
inline bool NamesDevice(const std::wstring& Wide) {
  if (Wide.rfind(L"\\\\.\\", 0) == 0) return true;
  const std::size_t Cut = Wide.find_last_of(L"\\/:");
  return IsDeviceName(Cut == std::wstring::npos ? Wide : Wide.substr(Cut + 1));
}

// Path made full with the \\?\ prefix, under which Windows takes every name
// as it is spelled. The last name is kept out of GetFullPathNameW, which
// would turn "nul.htm" into the device.
inline std::wstring VerbatimPath(const std::wstring& Wide) {
  std::size_t Cut = Wide.find_last_of(L"\\/");
  std::wstring Folder = Cut == std::wstring::npos ? L"." : Wide.substr(0, Cut + 1);
  std::wstring Name = Cut == std::wstring::npos ? Wide : Wide.substr(Cut + 1);
  if (Cut == std::wstring::npos && Wide.size() >= 2 && Wide[1] == L':') {  // "C:nul.htm"
    Folder = Wide.substr(0, 2);
    Name = Wide.substr(2);
  }
  DWORD n = GetFullPathNameW(Folder.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Wide;
  std::wstring Full(n, L'\0');
  n = GetFullPathNameW(Folder.c_str(), n, Full.data(), nullptr);
  if (n == 0 || n >= Full.size()) return Wide;
  Full.resize(n);
  if (Full.empty() || Full.back() != L'\\') Full += L'\\';
  Full += Name;
  if (Full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + Full;
}

// The path as CreateFileW and FindFirstFileExW take it. Windows refuses a
// plain path of MAX_PATH characters or more (a page in deep folders), and
// takes a last name such as "nul.htm" for a device, so such paths are made
// verbatim (VerbatimPath); other paths go as they are. "" when the path is
// not valid UTF-8.
inline std::wstring LongPath(const std::string& Path) {
  std::wstring Wide = Widen(Path);
  if (Wide.rfind(L"\\\\?\\", 0) == 0 || Wide.rfind(L"\\\\.\\", 0) == 0) return Wide;
  const std::size_t Cut = Wide.find_last_of(L"\\/:");
  const bool Device = HasDeviceBase(Cut == std::wstring::npos ? Wide : Wide.substr(Cut + 1));
  if (Wide.size() < PlainPathLimit && !Device) return Wide;
  return VerbatimPath(Wide);
}

// The system's words for a GetLastError value, without the closing full stop
// and line end ("Access is denied").
inline std::string SystemReason(DWORD Error) {
  wchar_t* Text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, Error, 0, reinterpret_cast<LPWSTR>(&Text), 0, nullptr);
  std::wstring Wide = n > 0 && Text != nullptr ? std::wstring(Text, n) : std::wstring();
  if (Text != nullptr) LocalFree(Text);
  while (!Wide.empty() && (Wide.back() == L'\r' || Wide.back() == L'\n' || Wide.back() == L' ' || Wide.back() == L'.'))
    Wide.pop_back();
  if (Wide.empty()) return "system error " + std::to_string(Error);
  return Narrow(Wide);
}

}  // namespace platform::win32
