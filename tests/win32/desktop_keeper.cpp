// Keeps Wine's desktop process up for a whole test run.
//
// The first program that opens a window makes Wine start its desktop process,
// which inherits that program's output; when the program is a test, ctest
// waits on it until the desktop closes, up to 20 s after the test ended.
// tools/test-windows.sh runs this first, with its output on /dev/null: it
// opens a hidden window, starts a copy of itself that holds one until Wine
// is shut down, and returns once that copy is up.
#include <windows.h>

#include <string>

namespace {
const wchar_t* const ReadyEvent = L"plumlets-desktop-keeper-ready";

void OpenHiddenWindow() { CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr); }
}  // namespace

int wmain(int argc, wchar_t** argv) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEvent);
  OpenHiddenWindow();
  if (argc > 1 && std::wstring(argv[1]) == L"--hold") {
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }
  std::wstring cmd = L"\"" + std::wstring(argv[0]) + L"\" --hold";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0 ? 0 : 1;
}
