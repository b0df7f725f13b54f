// The conversion over the Win32 file layer: sharing between processes,
// Unicode names, the same-file guard, and destinations that cannot be made.
#include "convert/htm2txt.h"
#include "convert/document.h"
#include "convert/source/run_io.h"
#include "platform/files.h"
#include "platform/files_seams.h"
#include "platform/win32_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "tests/win32/untouched_page.h"
#include "tests/win32/whole_files.h"

using htm2txt::ConvertPage;
using htm2txt::ConvertStatus;

namespace {

std::wstring Wide(const std::string& Text) { return platform::win32::Widen(Text); }
std::string Utf8(const std::wstring& Text) { return platform::win32::Narrow(Text); }

void WriteBytes(const std::string& Path, const std::string& Bytes) { wholefile::Write(Wide(Path), Bytes); }
std::string ReadBytes(const std::string& Path) { return wholefile::Read(Wide(Path)); }

// The names in Folder, in the order the folder gives them.
std::vector<std::string> FilesIn(const std::string& Folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE f = FindFirstFileW(Wide(Folder + "\\*").c_str(), &found);
  if (f == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Utf8(name));
  } while (FindNextFileW(f, &found));
  FindClose(f);
  return names;
}

// The path of this test program, to start it again as a second process.
std::wstring SelfPath() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return std::wstring(buf, n);
}

const char Page[] = "<html><title>Tea</title><p>Green &amp; black</p></html>";
const char PageText[] = "Title: Tea\r\n\r\nContent:\r\n\r\nGreen & black";

// Each test gets an empty folder of its own under the user's temp folder.
class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = Utf8(tmp) + "plumlets-" + info->name() + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryW(Wide(Dir).c_str(), nullptr);
  }
  void TearDown() override {
    for (const untouched::Page& page : Watched) untouched::ExpectUntouched(page);
    WIN32_FIND_DATAW found;
    HANDLE f = FindFirstFileW(Wide(Dir + "\\*").c_str(), &found);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = Wide(Dir) + L"\\" + found.cFileName;
        SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryW(name.c_str());
        else
          DeleteFileW(name.c_str());
      } while (FindNextFileW(f, &found));
      FindClose(f);
    }
    RemoveDirectoryW(Wide(Dir).c_str());
  }
  std::string In(const std::string& Name) const { return Dir + "\\" + Name; }

  // Dates the page in the past; TearDown checks that it kept its bytes and
  // that time.
  void Watch(const std::string& Path) { Watched.push_back(untouched::Watch(Wide(Path))); }

  std::string Dir;
  std::vector<untouched::Page> Watched;
};

// Runs this program again with Mode and Path; answers its exit code. The
// child runs in the same Wine prefix, where sharing modes are enforced.
DWORD RunChild(const char* Mode, const std::string& Path) {
  std::wstring cmd = L"\"" + SelfPath() + L"\" " + Wide(Mode) + L" \"" + Wide(Path) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 99;
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 98;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST_F(Win32Files, OpenPageKeepsWritersOutAndLetsReadersIn) {
  WriteBytes(In("page.htm"), Page);
  platform::SourceFile source;
  ASSERT_TRUE(platform::OpenSource(In("page.htm"), source));
  EXPECT_EQ(source.Size, static_cast<int64_t>(sizeof Page - 1));
  EXPECT_EQ(RunChild("--open-for-writing", In("page.htm")), 1u) << "another process could write the open page";
  EXPECT_EQ(RunChild("--open-for-reading", In("page.htm")), 0u) << "another process could not read the open page";
  platform::CloseSource(source);
  EXPECT_EQ(RunChild("--open-for-writing", In("page.htm")), 0u) << "the page stayed locked after closing";
}

// A text takes its place whole: while it is written the old one is there as
// it was, and afterwards no temporary file is left.
TEST_F(Win32Files, TextReplacesTheOldOneOnlyWhenComplete) {
  WriteBytes(In("out.txt"), "old");
  platform::TextFile text;
  ASSERT_TRUE(platform::BeginText(In("out.txt"), platform::TextPath::Derived, text));
  ASSERT_TRUE(platform::WriteText(text, "abc", 3));
  EXPECT_EQ(ReadBytes(In("out.txt")), "old");
  EXPECT_EQ(RunChild("--open-for-writing", text.Temporary), 1u) << "another process could write the text";
  EXPECT_TRUE(platform::CommitText(text));
  EXPECT_EQ(ReadBytes(In("out.txt")), "abc");
  ASSERT_TRUE(platform::BeginText(In("out.txt"), platform::TextPath::Derived, text));
  ASSERT_TRUE(platform::WriteText(text, "lost", 4));
  platform::AbandonText(text);
  EXPECT_EQ(ReadBytes(In("out.txt")), "abc");
  EXPECT_EQ(FilesIn(Dir), std::vector<std::string>{"out.txt"});
}

// A run writing into a folder removes the temporary files a killed run left
// there, and nothing else: not a live run's (here this process's, open while
// a second process converts into the folder), not a file that only looks
// like one.
TEST_F(Win32Files, TemporaryFilesOfKilledRunsAreRemovedFromTheFolderWritten) {
  const char* const lookAlikes[] = {".plumlets-abc.tmp", ".plumlets-abcd1234.txt", "plumlets-abcd1234.tmp",
                                    ".plumlets-abcd-234.tmp"};
  for (const char* name : lookAlikes) WriteBytes(In(name), "mine");
  WriteBytes(In(".plumlets-abcd1234.tmp"), "left by a killed run");
  platform::TextFile live;
  ASSERT_TRUE(platform::BeginText(In("live.txt"), platform::TextPath::Derived, live));
  ASSERT_TRUE(platform::WriteText(live, "abc", 3));
  EXPECT_EQ(ReadBytes(In(".plumlets-abcd1234.tmp")), "<missing>") << "this run's sweep left it";

  WriteBytes(In(".plumlets-efgh5678.tmp"), "left by another killed run");
  WriteBytes(In("page.htm"), Page);
  EXPECT_EQ(RunChild("--convert", In("page.htm")), 0u);
  EXPECT_EQ(ReadBytes(In("page.htm.txt")), PageText);
  EXPECT_EQ(ReadBytes(In(".plumlets-efgh5678.tmp")), "<missing>") << "the second process's sweep left it";
  EXPECT_NE(GetFileAttributesW(Wide(live.Temporary).c_str()), INVALID_FILE_ATTRIBUTES)
      << "a live run's temporary file was taken";
  EXPECT_TRUE(platform::CommitText(live));
  EXPECT_EQ(ReadBytes(In("live.txt")), "abc");
  for (const char* name : lookAlikes) EXPECT_EQ(ReadBytes(In(name)), "mine") << name;
}

TEST_F(Win32Files, PageThatAnotherProgramWritesIsNotOpened) {
  WriteBytes(In("page.htm"), Page);
  Watch(In("page.htm"));
  HANDLE writer = CreateFileW(Wide(In("page.htm")).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  WriteBytes(In("out.txt"), "old");
  EXPECT_EQ(ConvertPage(In("page.htm"), In("out.txt")), ConvertStatus::SourceNotOpened);
  EXPECT_EQ(ReadBytes(In("out.txt")), "old");
  CloseHandle(writer);
  EXPECT_EQ(ConvertPage(In("page.htm"), In("out.txt")), ConvertStatus::Done);
  EXPECT_EQ(ReadBytes(In("out.txt")), PageText);
}

// Names outside every ANSI code page: Cyrillic, CJK, Greek, an emoji (a
// surrogate pair in UTF-16), and a name the code page 1252 could hold.
TEST_F(Win32Files, UnicodeNamesConvert) {
  const std::string names[] = {
      "\xd1\x81\xd1\x82\xd1\x80\xd0\xb0\xd0\xbd\xd0\xb8\xd1\x86\xd0\xb0.htm",  // страница
      "\xe9\xa0\x81\xe9\x9d\xa2 \xce\xb1\xce\xb2.html",                        // 頁面 αβ
      "tea \xf0\x9f\x8d\xb5.htm",                                              // 🍵
      "caf\xc3\xa9.htm",                                                       // café
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteBytes(In(name), Page);
    Watch(In(name));
    EXPECT_EQ(ConvertPage(In(name), In(name + ".txt")), ConvertStatus::Done);
    EXPECT_EQ(ReadBytes(In(name + ".txt")), PageText);
  }
  // The names on disk are the UTF-16 of those names, not a code-page guess.
  WIN32_FIND_DATAW found;
  HANDLE f = FindFirstFileW(Wide(In(names[2] + ".txt")).c_str(), &found);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(found.cFileName), L"tea \U0001F375.htm.txt");
  FindClose(f);
}

TEST_F(Win32Files, NameThatIsNotUtf8DoesNotOpen) {
  platform::SourceFile source;
  EXPECT_FALSE(platform::OpenSource(In("bad\xff.htm"), source));
  platform::TextFile text;
  EXPECT_FALSE(platform::BeginText(In("bad\xff.txt"), platform::TextPath::Named, text));
}

// Every spelling of the page itself is refused, and the page is left whole.
TEST_F(Win32Files, SameFileUnderAnotherNameIsRefused) {
  const std::string page = In("Long Page Name.html");
  WriteBytes(page, Page);
  Watch(page);
  ASSERT_TRUE(CreateHardLinkW(Wide(In("hard link.htm")).c_str(), Wide(page).c_str(), nullptr));
  // The 8.3 name, where the volume makes them. Wine builds it by listing
  // each folder on the way, which can fail for a moment while other tests
  // add and remove their folders beside this one; a few tries ride that out.
  std::string shortPath;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5 && shortPath.empty(); ++attempt) {
    wchar_t shortName[MAX_PATH];
    DWORD n = GetShortPathNameW(Wide(page).c_str(), shortName, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      shortPath = Utf8(std::wstring(shortName, n));
    } else {
      error = GetLastError();
      Sleep(100);
    }
  }

  std::string slashed = page;
  for (char& c : slashed) if (c == '\\') c = '/';
  std::string upper = page;
  for (char& c : upper) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string dotted = Dir + "\\.\\sub\\..\\Long Page Name.html";
  CreateDirectoryW(Wide(In("sub")).c_str(), nullptr);

  struct Case {
    const char* Name;
    std::string Destination;
  };
  // A stream of the page is written into the page itself on NTFS; Wine
  // would make a file of that name. Either way it is the page.
  std::vector<Case> cases = {
      {"same path", page},
      {"forward slashes", slashed},
      {"upper case", upper},
      {"dot and dot-dot", dotted},
      {"hard link", In("hard link.htm")},
      {"a stream of the page", page + ":txt"},
      {"the page's data stream", page + "::$DATA"},
      {"a stream of another spelling", upper + ":txt:$DATA"},
  };
  if (!shortPath.empty() && shortPath != page)
    cases.push_back({"8.3 short name", shortPath});
  else
    std::cout << "No 8.3 name for the page here (error " << error << "); that spelling is not tried.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(platform::IsSameFile(page, c.Destination)) << c.Destination;
    EXPECT_EQ(ConvertPage(page, c.Destination), ConvertStatus::SameFile) << c.Destination;
    EXPECT_EQ(ReadBytes(page), Page);
  }
  EXPECT_EQ(GetFileAttributesW(Wide(page + ":txt").c_str()), INVALID_FILE_ATTRIBUTES) << "a stream was made";
  EXPECT_FALSE(platform::IsSameFile(page, In("other.txt")));
  EXPECT_FALSE(platform::IsSameFile(page, In("other.txt:txt")));
  EXPECT_FALSE(platform::IsSameFile(page, Dir));
}

// A name changed between the guard's steps: the text file's name made a hard
// link to the page just before it is opened, or the page's name made a hard
// link to the text file just before the page is opened. The open files
// themselves are compared before anything is emptied.
TEST_F(Win32Files, NameSwappedForALinkBetweenTheStepsLeavesBothFiles) {
  WriteBytes(In("page.htm"), Page);
  Watch(In("page.htm"));
  const std::wstring Text = Wide(In("out.txt")), Link = Wide(In("link.htm")), PagePath = Wide(In("page.htm"));
  const struct {
    const char* Name;
    platform::FileStep Step;
    const std::wstring& Replaced;
    const std::wstring& Target;
  } cases[] = {
      {"text file's name made a link to the page", platform::FileStep::OpeningText, Text, PagePath},
      {"page's name made a link to the text file", platform::FileStep::OpeningSource, Link, Text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DeleteFileW(Text.c_str());
    WriteBytes(In("out.txt"), "old text");
    DeleteFileW(Link.c_str());
    ASSERT_TRUE(CreateHardLinkW(Link.c_str(), PagePath.c_str(), nullptr));
    bool swapped = false;
    platform::OnFileStepForTesting([&](platform::FileStep Step) {
      if (Step != c.Step || swapped) return;
      swapped = DeleteFileW(c.Replaced.c_str()) && CreateHardLinkW(c.Replaced.c_str(), c.Target.c_str(), nullptr);
    });
    const ConvertStatus status = ConvertPage(In("link.htm"), In("out.txt"));
    platform::OnFileStepForTesting({});
    EXPECT_TRUE(swapped);
    EXPECT_EQ(status, ConvertStatus::SameFile);
    EXPECT_EQ(ReadBytes(In("page.htm")), Page);
    if (c.Step == platform::FileStep::OpeningSource) {
      EXPECT_EQ(ReadBytes(In("out.txt")), "old text");
    }
  }
}

TEST_F(Win32Files, SameFileIsFoundWhileThePageIsLocked) {
  WriteBytes(In("page.htm"), Page);
  HANDLE locker = CreateFileW(Wide(In("page.htm")).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::IsSameFile(In("page.htm"), In("PAGE.HTM")));
  CloseHandle(locker);
}

TEST_F(Win32Files, DestinationThatCannotBeMadeFails) {
  WriteBytes(In("page.htm"), Page);
  Watch(In("page.htm"));
  CreateDirectoryW(Wide(In("folder.txt")).c_str(), nullptr);
  WriteBytes(In("held.txt"), "held");
  HANDLE holder = CreateFileW(Wide(In("held.txt")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  const struct {
    const char* Name;
    std::string Destination;
    const char* Reason;
  } cases[] = {
      {"missing folder", In("no such folder\\out.txt"), "could not be created: "},
      {"a folder", In("folder.txt"), "could not be created: "},
      {"held open without sharing", In("held.txt"), "is held open by another program"},
      {"invalid name", In("what?.txt"), "could not be created: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    htm2txt::DocumentSource from;
    from.Path = In("page.htm");
    htm2txt::DocumentDestination to;
    to.Path = c.Destination;
    const htm2txt::DocumentOutcome outcome = htm2txt::ConvertDocument(from, to);
    EXPECT_EQ(outcome.Status, ConvertStatus::DestinationFailed);
    EXPECT_EQ(outcome.Reason.rfind(c.Reason, 0), 0u) << outcome.Reason;
  }
  EXPECT_EQ(FilesIn(Dir).size(), 3u) << "a temporary file was left";
  CloseHandle(holder);
  EXPECT_EQ(ReadBytes(In("held.txt")), "held");
  EXPECT_EQ(ReadBytes(In("page.htm")), Page);
}

TEST_F(Win32Files, ExistingDestinationIsReplaced) {
  WriteBytes(In("page.htm"), Page);
  Watch(In("page.htm"));
  WriteBytes(In("out.txt"), std::string(100000, 'x'));
  EXPECT_EQ(ConvertPage(In("page.htm"), In("out.txt")), ConvertStatus::Done);
  EXPECT_EQ(ReadBytes(In("out.txt")), PageText);
}

// A page that cannot be opened leaves the old text; what is not a file on a
// disk says so.
TEST_F(Win32Files, MissingPageFolderOrDeviceIsNotOpened) {
  CreateDirectoryW(Wide(In("folder.htm")).c_str(), nullptr);
  const struct {
    std::string Source;
    const char* Reason;
  } cases[] = {
      {In("missing.htm"), "could not be opened: "},
      {In("folder.htm"), "is a folder"},
      {std::string(), "could not be opened: "},
      {"NUL", "is not a regular file"},
      {"\\\\.\\NUL", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    WriteBytes(In("out.txt"), "old");
    htm2txt::DocumentSource from;
    from.Path = c.Source;
    htm2txt::DocumentDestination to;
    to.Path = In("out.txt");
    const htm2txt::DocumentOutcome outcome = htm2txt::ConvertDocument(from, to);
    EXPECT_EQ(outcome.Status, ConvertStatus::SourceNotOpened);
    EXPECT_EQ(outcome.Reason.rfind(c.Reason, 0), 0u) << outcome.Reason;
    EXPECT_EQ(ReadBytes(In("out.txt")), "old");
  }
}

// The size is 64-bit: a sparse page of 5 GiB reports all of it.
TEST_F(Win32Files, SizeOfPageOver4GiB) {
  const int64_t size = 5LL << 30;
  HANDLE h = CreateFileW(Wide(In("huge.htm")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = size;
  ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  platform::SourceFile source;
  ASSERT_TRUE(platform::OpenSource(In("huge.htm"), source));
  EXPECT_EQ(source.Size, size);
  char buf[16];
  EXPECT_EQ(platform::ReadSource(source, buf, sizeof buf), 16);
  platform::CloseSource(source);
}

TEST_F(Win32Files, ReadFailurePartWayKeepsTheOldText) {
  WriteBytes(In("page.htm"), "<p>" + std::string(htm2txt::ChunkSize, 'a') + "<br>lost");
  Watch(In("page.htm"));
  WriteBytes(In("out.txt"), "old");
  platform::FailNthReadForTesting(2);
  EXPECT_EQ(ConvertPage(In("page.htm"), In("out.txt")), ConvertStatus::SourceReadFailed);
  platform::FailNthReadForTesting(0);
  EXPECT_EQ(ReadBytes(In("out.txt")), "old");
  EXPECT_EQ(FilesIn(Dir), (std::vector<std::string>{"out.txt", "page.htm"}));
}

}  // namespace

// The test program doubles as the second process of the sharing tests:
// "--open-for-writing PATH" and "--open-for-reading PATH" exit 0 when the
// open succeeds and 1 when it fails; "--convert PAGE" converts PAGE beside
// itself and exits 0 when that is done.
int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && (std::wstring(argv[1]) == L"--open-for-writing" || std::wstring(argv[1]) == L"--open-for-reading")) {
    bool writing = std::wstring(argv[1]) == L"--open-for-writing";
    HANDLE h = CreateFileW(argv[2], writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(h);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"--convert") {
    const std::string page = Utf8(argv[2]);
    return ConvertPage(page, page + ".txt") == ConvertStatus::Done ? 0 : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
