// Real faults through the Win32 file layer: destinations Windows refuses or
// swallows, "pages" that are devices, pipes or not text at all, paths longer
// than MAX_PATH. The page itself keeps its bytes and its last-write time
// whatever happens; the fixture checks that after every test. Runs that could
// hang go to a second process of this program, which is ended after a while.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "convert/htm2txt.h"
#include "convert/source/run_io.h"
#include "platform/files.h"
#include "platform/win32_text.h"
#include "tests/odd_pages.h"
#include "tests/reference/literal.h"
#include "tests/win32/untouched_page.h"
#include "tests/win32/whole_files.h"

namespace {

using namespace std::string_literals;
using htm2txt::ChunkSize;
using htm2txt::ConvertPage;
using htm2txt::ConvertStatus;

std::wstring Wide(const std::string& Text) { return platform::win32::Widen(Text); }
std::string Utf8(const std::wstring& Text) { return platform::win32::Narrow(Text); }

// Paths in these tests may be longer than MAX_PATH; the test's own file calls
// use the \\?\ form, which takes any length.
std::wstring Long(const std::string& Path) {
  std::wstring W = Wide(Path);
  for (wchar_t& c : W) if (c == L'/') c = L'\\';
  return W.rfind(L"\\\\", 0) == 0 ? W : L"\\\\?\\" + W;
}

void WriteBytes(const std::string& Path, const std::string& Bytes) { wholefile::Write(Long(Path), Bytes); }

std::string ReadBytes(const std::string& Path) { return wholefile::Read(Long(Path)); }

using testpages::MakePage;

std::wstring SelfPath() {
  wchar_t Buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, Buffer, MAX_PATH);
  return std::wstring(Buffer, n);
}

// What the second process answered: the ConvertStatus it ended with, or Hung
// when it was still running after its time and had to be ended.
constexpr DWORD Hung = 1000;

DWORD ConvertInChild(const std::string& Source, const std::string& Destination, DWORD Millis = 10000) {
  std::wstring Command =
      L"\"" + SelfPath() + L"\" --convert \"" + Wide(Source) + L"\" \"" + Wide(Destination) + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
    return 99;
  DWORD Code = 98;
  if (WaitForSingleObject(Process.hProcess, Millis) == WAIT_TIMEOUT) {
    TerminateProcess(Process.hProcess, Hung);
    WaitForSingleObject(Process.hProcess, INFINITE);
    Code = Hung;
  } else {
    GetExitCodeProcess(Process.hProcess, &Code);
  }
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return Code;
}

DWORD AsCode(ConvertStatus Status) { return static_cast<DWORD>(Status); }

// Each test gets a folder of its own with a page in it, dated in the past.
class Win32Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t Tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, Tmp);
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = Utf8(Tmp) + "plumlets-faults-" + Info->name() + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryW(Long(Dir).c_str(), nullptr);
    Page = In("page.htm");
    SetPage(MakePage(3 * ChunkSize + 100));
  }

  void TearDown() override {
    untouched::ExpectUntouched(Watched);
    Remove(Long(Dir));
  }

  static void Remove(const std::wstring& Folder) {
    WIN32_FIND_DATAW Found;
    HANDLE f = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring Name = Found.cFileName;
        if (Name == L"." || Name == L"..") continue;
        const std::wstring Full = Folder + L"\\" + Name;
        SetFileAttributesW(Full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(Full);
        else
          DeleteFileW(Full.c_str());
      } while (FindNextFileW(f, &Found));
      FindClose(f);
    }
    RemoveDirectoryW(Folder.c_str());
  }

  std::string In(const std::string& Name) const { return Dir + "\\" + Name; }

  void SetPage(const std::string& Bytes) {
    WriteBytes(Page, Bytes);
    Watched = untouched::Watch(Long(Page));
  }

  std::string Dir, Page;
  untouched::Page Watched;
};

// ---------------------------------------------------------------------------
// Destinations

// Windows refuses to replace a read-only file, for administrators too. Wine
// keeps the attribute as the file's mode bits, which root may ignore.
TEST_F(Win32Faults, ReadOnlyDestinationIsKept) {
  const std::string Text = In("read-only.txt");
  WriteBytes(Text, "old text");
  ASSERT_TRUE(SetFileAttributesW(Wide(Text).c_str(), FILE_ATTRIBUTE_READONLY));
  const ConvertStatus Status = ConvertPage(Page, Text);
  EXPECT_EQ(GetFileAttributesW(Wide(Text).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_EQ(Status, ConvertStatus::DestinationFailed);
  EXPECT_TRUE(ReadBytes(Text) == "old text");
}

// The NUL device takes every byte and keeps none, as "> NUL" does for a
// command: the run is Done and nothing is stored.
TEST_F(Win32Faults, NulDeviceAsDestinationSwallowsTheText) {
  for (const std::string& Destination : {"NUL"s, "nul"s, "\\\\.\\NUL"s}) {
    SCOPED_TRACE(Destination);
    EXPECT_EQ(ConvertInChild(Page, Destination), AsCode(ConvertStatus::Done));
  }
}

// A pipe that takes the text and hangs up after Limit bytes: the writes
// fail part way, as on a disk that fills up. Each client (the same-file check
// connects too) gets an instance; the bytes of the one that wrote most count.
class HangingUpPipe {
 public:
  HangingUpPipe(const std::wstring& Name, std::size_t Limit) : Name(Name) {
    for (int i = 0; i < 4; ++i) {
      HANDLE h = CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                  PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) Pipes.push_back(h);
    }
    Serving = std::thread([this, Limit] {
      for (HANDLE& h : Pipes) {
        if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) continue;
        if (Stopping) return;
        std::string Got;
        char Buffer[4096];
        DWORD n = 0;
        while (Got.size() < Limit && ReadFile(h, Buffer, static_cast<DWORD>(std::min(sizeof Buffer, Limit - Got.size())), &n, nullptr))
          Got.append(Buffer, n);
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        if (Got.size() > Received.size()) Received = Got;
      }
    });
  }
  ~HangingUpPipe() { Stop(); }
  // Answers the bytes of the client that wrote most, once all are served.
  const std::string& Stop() {
    if (Serving.joinable()) {
      Stopping = true;
      std::vector<HANDLE> Clients;
      for (HANDLE h : Pipes) {
        if (h == INVALID_HANDLE_VALUE) continue;
        HANDLE c = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (c != INVALID_HANDLE_VALUE) Clients.push_back(c);
      }
      Serving.join();
      for (HANDLE c : Clients) CloseHandle(c);
      for (HANDLE h : Pipes) if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    return Received;
  }
  bool Ready() const { return Pipes.size() == 4; }

 private:
  std::wstring Name;
  std::vector<HANDLE> Pipes;
  std::thread Serving;
  volatile bool Stopping = false;
  std::string Received;
};

TEST_F(Win32Faults, WriteRefusedPartWayByAPipeThatHangsUp) {
  SetPage(MakePage(400 * 1024));
  const std::string Expected = literal::ConvertBytes(Watched.Bytes);
  const std::size_t Limit = 100000;
  ASSERT_GT(Expected.size(), 2 * Limit);
  const std::string Name = "\\\\.\\pipe\\plumlets-text-" + std::to_string(GetCurrentProcessId());
  HangingUpPipe Pipe(Wide(Name), Limit);
  ASSERT_TRUE(Pipe.Ready());
  const DWORD Code = ConvertInChild(Page, Name);
  EXPECT_EQ(Code, AsCode(ConvertStatus::DestinationFailed)) << (Code == Hung ? "hung" : "");
  const std::string& Received = Pipe.Stop();
  EXPECT_EQ(Received.size(), Limit);
  EXPECT_TRUE(Expected.compare(0, Received.size(), Received) == 0) << "the text that got through is not the text's start";
  // A pipe nobody serves cannot be created as a file.
  EXPECT_EQ(ConvertInChild(Page, Name + "-none"), AsCode(ConvertStatus::DestinationFailed));
}

// Windows drops trailing dots and spaces from a name and knows device forms
// of a path: each of these spellings opens the page itself, so creating the
// text file there would empty the page.
TEST_F(Win32Faults, SpellingsWindowsReadAsThePageAreRefused) {
  for (const std::string& Same : {Page + ".", Page + " ", Page + ". .", "\\\\?\\" + Page, "\\\\.\\" + Page}) {
    SCOPED_TRACE(Same);
    EXPECT_EQ(ConvertPage(Page, Same), ConvertStatus::SameFile);
    untouched::ExpectUntouched(Watched);
  }
}

// ---------------------------------------------------------------------------
// Sources that are not pages. None may hang the run or be read endlessly:
// what is not a file on a disk has no size and reads as empty.

// A pipe server that answers every client with a page and then keeps the
// connection open, so a reader would get the page and then wait for ever.
class PipeServer {
 public:
  PipeServer(const std::wstring& Name, std::size_t Instances) : Name(Name), Instances(Instances) {
    for (std::size_t i = 0; i < Instances; ++i) {
      HANDLE h = CreateNamedPipeW(Name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                  PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) Pipes.push_back(h);
    }
    Serving = std::thread([this] {
      for (HANDLE h : Pipes) {
        if (!ConnectNamedPipe(h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) continue;
        if (Stopping) return;
        DWORD Put = 0;
        WriteFile(h, "<p>in the pipe", 14, &Put, nullptr);
      }
    });
  }
  ~PipeServer() {
    // Unblocks the thread if it still waits for a client.
    Stopping = true;
    std::vector<HANDLE> Clients;
    for (std::size_t i = 0; i < Pipes.size(); ++i) {
      HANDLE c = CreateFileW(Name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (c == INVALID_HANDLE_VALUE) break;
      Clients.push_back(c);
    }
    Serving.join();
    for (HANDLE c : Clients) CloseHandle(c);
    for (HANDLE h : Pipes) CloseHandle(h);
  }
  bool Ready() const { return Pipes.size() == Instances; }

 private:
  std::wstring Name;
  std::size_t Instances;
  std::vector<HANDLE> Pipes;
  std::thread Serving;
  volatile bool Stopping = false;
};

TEST_F(Win32Faults, SourcesThatAreNotFilesOnADiskLeaveTheOldText) {
  const std::string Pipe = "\\\\.\\pipe\\plumlets-faults-" + std::to_string(GetCurrentProcessId());
  PipeServer Server(Wide(Pipe), 4), Single(Wide(Pipe + "-single"), 1);
  ASSERT_TRUE(Server.Ready() && Single.Ready());
  const struct {
    const char* Name;
    std::string Source;
    ConvertStatus Status, Or;
  } Cases[] = {
      {"a named pipe holding a page", Pipe, ConvertStatus::SourceNotOpened, ConvertStatus::SourceNotOpened},
      {"a named pipe with one instance", Pipe + "-single", ConvertStatus::SourceNotOpened,
       ConvertStatus::SourceNotOpened},
      {"a named pipe nobody serves", Pipe + "-none", ConvertStatus::SourceNotOpened, ConvertStatus::SourceNotOpened},
      {"the NUL device", "NUL", ConvertStatus::SourceNotOpened, ConvertStatus::SourceNotOpened},
      {"the NUL device by its device path", "\\\\.\\NUL", ConvertStatus::SourceNotOpened,
       ConvertStatus::SourceNotOpened},
  };
  const std::string Text = In("out.txt");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteBytes(Text, "old text");
    const DWORD Code = ConvertInChild(Case.Source, Text);
    EXPECT_TRUE(Code == AsCode(Case.Status) || Code == AsCode(Case.Or)) << Code << (Code == Hung ? " (hung)" : "");
    EXPECT_EQ(ReadBytes(Text), "old text");
  }
}

// The console: whether it opens depends on how the program was started (a
// program started from a shortcut has none); either way it is no file on a
// disk, and nothing is waited for.
TEST_F(Win32Faults, ConsoleAsSourceDoesNotWaitForTyping) {
  const std::string Text = In("out.txt");
  for (const std::string& Source : {"CON"s, "CONIN$"s}) {
    SCOPED_TRACE(Source);
    WriteBytes(Text, "old text");
    const DWORD Code = ConvertInChild(Source, Text);
    EXPECT_EQ(Code, AsCode(ConvertStatus::SourceNotOpened));
    EXPECT_EQ(ReadBytes(Text), "old text");
  }
}

// Pages that other programs hold open: a reader that shares reading does not
// stop the run; one that shares nothing does.
TEST_F(Win32Faults, PageHeldByAnotherProgram) {
  const struct {
    const char* Name;
    DWORD Access, Sharing;
    ConvertStatus Status;
  } Cases[] = {
      {"a reader sharing reading", GENERIC_READ, FILE_SHARE_READ, ConvertStatus::Done},
      {"a reader sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       ConvertStatus::Done},
      {"a reader sharing nothing", GENERIC_READ, 0, ConvertStatus::SourceNotOpened},
      {"a writer sharing reading", GENERIC_WRITE, FILE_SHARE_READ, ConvertStatus::SourceNotOpened},
  };
  const std::string Text = In("out.txt");
  const std::string Expected = literal::ConvertBytes(Watched.Bytes);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteBytes(Text, "old text");
    HANDLE Holder = CreateFileW(Wide(Page).c_str(), Case.Access, Case.Sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConvertInChild(Page, Text), AsCode(Case.Status));
    EXPECT_TRUE(ReadBytes(Text) == (Case.Status == ConvertStatus::Done ? Expected : "old text"));
    CloseHandle(Holder);
  }
}

// A reader elsewhere that locks a range of the page shares the page but not
// those bytes: the read that reaches them fails, and the text of the chunks
// before it stays.
TEST_F(Win32Faults, ReadFailsWhereAnotherProgramLockedTheBytes) {
  HANDLE Locker = CreateFileW(Wide(Page).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(Locker, INVALID_HANDLE_VALUE);
  OVERLAPPED At{};
  At.Offset = 2 * ChunkSize + 10;
  ASSERT_TRUE(LockFileEx(Locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &At));
  HANDLE Probe = CreateFileW(Wide(Page).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  char Byte;
  DWORD Got = 0;
  OVERLAPPED Inside = At;
  const bool Enforced = !ReadFile(Probe, &Byte, 1, &Got, &Inside) && GetLastError() == ERROR_LOCK_VIOLATION;
  CloseHandle(Probe);
  if (!Enforced) {
    UnlockFileEx(Locker, 0, 100, 0, &At);
    CloseHandle(Locker);
    GTEST_SKIP() << "this Wine does not stop reads of locked bytes, which Windows does";
  }
  const std::string Text = In("out.txt");
  EXPECT_EQ(ConvertInChild(Page, Text), AsCode(ConvertStatus::SourceReadFailed));
  EXPECT_TRUE(ReadBytes(Text) == literal::ConvertBytes(Watched.Bytes.substr(0, 2 * ChunkSize)));
  UnlockFileEx(Locker, 0, 100, 0, &At);
  CloseHandle(Locker);
}

// ---------------------------------------------------------------------------
// Pages of any bytes, read through ReadFile exactly as the reference reads
// them: no text mode, no end-of-file byte, no byte-order mark handling.

TEST_F(Win32Faults, PagesOfAnyBytesConvertExactly) {
  const std::string AllBytes = testpages::EveryByte();
  const std::string Utf16 = testpages::AsUtf16(MakePage(ChunkSize));
  const struct {
    const char* Name;
    std::string Bytes;
    DWORD Attributes;
  } Cases[] = {
      {"binary", AllBytes, FILE_ATTRIBUTE_NORMAL},
      {"NUL bytes in text, tags and references",
       "<p>a\0b<ti\0tle>\0<title>\0T\0</title>&am\0p;&amp;\0<br\0>\0\0end"s, FILE_ATTRIBUTE_NORMAL},
      {"Ctrl-Z, lone CR and LF", "<p>one\x1Atwo\rthree\nfour\x1A<br>\x1A"s + MakePage(ChunkSize), FILE_ATTRIBUTE_NORMAL},
      {"UTF-16", Utf16, FILE_ATTRIBUTE_NORMAL},
      {"a read-only page", MakePage(2 * ChunkSize), FILE_ATTRIBUTE_READONLY},
      {"a hidden page", MakePage(100), FILE_ATTRIBUTE_HIDDEN},
  };
  const std::string Text = In("out.txt");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetFileAttributesW(Wide(Page).c_str(), FILE_ATTRIBUTE_NORMAL);
    SetPage(Case.Bytes);
    ASSERT_TRUE(SetFileAttributesW(Wide(Page).c_str(), Case.Attributes));
    EXPECT_EQ(ConvertPage(Page, Text), ConvertStatus::Done);
    EXPECT_TRUE(ReadBytes(Text) == literal::ConvertBytes(Case.Bytes));
    untouched::ExpectUntouched(Watched);
  }
}

// ---------------------------------------------------------------------------
// Paths longer than MAX_PATH (260): deep folders are common, and the run must
// reach a page there by its plain path as well as by its \\?\ form.

TEST_F(Win32Faults, PathsLongerThanMaxPath) {
  std::string Deep = Dir;
  while (Deep.size() < 300) {
    Deep += "\\a folder with a long name for the deep path test";
    ASSERT_TRUE(CreateDirectoryW(Long(Deep).c_str(), nullptr)) << Deep.size();
  }
  const std::string DeepPage = Deep + "\\deep page.htm";
  WriteBytes(DeepPage, MakePage(2 * ChunkSize));
  const untouched::Page Watch = untouched::Watch(Long(DeepPage));
  const std::string Expected = literal::ConvertBytes(Watch.Bytes);
  const std::string Prefixed = "\\\\?\\" + DeepPage;
  std::string Slashed = DeepPage;
  for (char& c : Slashed) if (c == '\\') c = '/';

  const struct {
    const char* Name;
    std::string Source, Destination;
  } Cases[] = {
      {"plain paths", DeepPage, Deep + "\\deep page.txt"},
      {"\\\\?\\ paths", Prefixed, "\\\\?\\" + Deep + "\\prefixed.txt"},
      {"forward slashes", Slashed, Deep + "/slashed.txt"},
      {"a long page to a short text", DeepPage, In("short.txt")},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(ConvertPage(Case.Source, Case.Destination), ConvertStatus::Done);
    EXPECT_TRUE(ReadBytes(Case.Destination) == Expected);
  }
  for (const std::string& Same : {DeepPage, Prefixed, Slashed}) {
    SCOPED_TRACE(Same);
    EXPECT_EQ(ConvertPage(DeepPage, Same), ConvertStatus::SameFile);
  }
  untouched::ExpectUntouched(Watch);
}

}  // namespace

// The test program doubles as the second process of the tests above:
// "--convert SOURCE DESTINATION" exits with the run's ConvertStatus.
int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"--convert")
    return static_cast<int>(ConvertPage(Utf8(argv[2]), Utf8(argv[3])));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
