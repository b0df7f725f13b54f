// Real faults on real files: the kernel refuses a write part way, the disk is
// full, the folder is missing or read-only, a read fails, the "page" is a
// folder, a pipe, a device, a file that changes under the run, or not text at
// all. Whatever happens, the page itself keeps its bytes and its modification
// time; the fixture checks that after every test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/page_gen.h"
#include "convert/htm2txt.h"
#include "convert/source/run_io.h"
#include "platform/files.h"
#include "platform/files_seams.h"
#include "tests/file_bytes.h"
#include "tests/odd_pages.h"
#include "tests/reference/literal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using htm2txt::ChunkSize;
using htm2txt::ConvertPage;
using htm2txt::ConvertStatus;

using testfiles::ReadAll;
using testfiles::WriteAll;

using testpages::MakePage;

// What a child process did: its exit code, or the signal that ended it.
struct ChildEnd {
  bool Exited = false;
  int Code = -1;
  int Signal = 0;
  long PeakKilobytes = 0;
};

// Runs Body in a child process, which exits with Body's result. A child that
// hangs is killed after TimeoutSeconds (SIGALRM).
ChildEnd InChild(const std::function<int()>& Body, unsigned TimeoutSeconds = 30) {
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::alarm(TimeoutSeconds);
    ::_exit(Body());
  }
  ChildEnd End;
  int Status = 0;
  struct rusage Usage {};
  if (Pid < 0 || ::wait4(Pid, &Status, 0, &Usage) != Pid) return End;
  End.Exited = WIFEXITED(Status);
  End.Code = End.Exited ? WEXITSTATUS(Status) : -1;
  End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  End.PeakKilobytes = Usage.ru_maxrss;
  return End;
}

int AsCode(ConvertStatus Status) { return static_cast<int>(Status); }

// The uid and gid of "nobody", for checks the kernel waives for root.
constexpr uid_t Nobody = 65534;

class Faults : public testing::Test {
 protected:
  void SetUp() override {
    Dir = testfiles::FreshFolder("plumlets-faults-");
    fs::permissions(Dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    Page = Dir / "page.htm";
    SetPage(MakePage(3 * ChunkSize + 100));
  }

  void TearDown() override {
    ExpectPageUntouched();
    std::error_code Ignored;
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, Ignored);
    fs::remove_all(Dir, Ignored);
  }

  // Writes the page and dates it in the past, so that any write to it, even
  // of the same bytes, would show in its modification time.
  void SetPage(const std::string& Bytes) {
    PageBytes = Bytes;
    WriteAll(Page, PageBytes);
    const struct timespec Times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Page.c_str(), Times, 0), 0);
  }

  void ExpectPageUntouched() {
    struct stat St {};
    ASSERT_EQ(::stat(Page.c_str(), &St), 0) << "the page is gone";
    EXPECT_EQ(St.st_mtim.tv_sec, 1000000000) << "the page was written to";
    EXPECT_EQ(St.st_mtim.tv_nsec, 0) << "the page was written to";
    EXPECT_TRUE(ReadAll(Page) == PageBytes) << "the page's bytes changed";
  }

  fs::path Dir, Page;
  std::string PageBytes;
};

// ---------------------------------------------------------------------------
// The text file cannot be written.

// A text refused part way is dropped whole: the old text stays, and no
// temporary file is left beside it.
TEST_F(Faults, WriteRefusedPartWayByTheFileSizeLimit) {
  // Several times the run's output buffer, and a limit that falls inside one.
  SetPage(MakePage(400 * 1024));
  const fs::path Text = Dir / "out.txt";
  WriteAll(Text, "old text");
  const std::string Expected = literal::ConvertBytes(PageBytes);
  const rlim_t Limit = 100000;
  ASSERT_GT(Expected.size(), 2 * Limit);
  const ChildEnd End = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit Small = {Limit, Limit};
    if (::setrlimit(RLIMIT_FSIZE, &Small) != 0) return 100;
    return AsCode(ConvertPage(Page.string(), Text.string()));
  });
  ASSERT_TRUE(End.Exited) << "signal " << End.Signal;
  EXPECT_EQ(End.Code, AsCode(ConvertStatus::DestinationFailed));
  EXPECT_EQ(ReadAll(Text), "old text");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

// A disk that fills up part way: a 64 KB memory file system mounted in a
// mount namespace of the child's own. The child tells the test what is left
// on the small disk: the old text, and nothing else.
TEST_F(Faults, DiskFillingUpPartWay) {
  SetPage(MakePage(400 * 1024));
  const fs::path Small = Dir / "small", Seen = Dir / "seen.txt";
  fs::create_directories(Small);
  const ChildEnd End = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("plumlets-small", Small.c_str(), "tmpfs", 0, "size=64k") != 0)
      return 101;
    WriteAll(Small / "out.txt", "old text");
    const ConvertStatus Status = ConvertPage(Page.string(), (Small / "out.txt").string());
    WriteAll(Seen, ReadAll(Small / "out.txt"));
    if (std::distance(fs::directory_iterator(Small), fs::directory_iterator()) != 1) return 102;
    return AsCode(Status);
  });
  if (End.Code == 101) GTEST_SKIP() << "cannot mount a small file system here (needs root and mount namespaces)";
  EXPECT_EQ(End.Code, AsCode(ConvertStatus::DestinationFailed)) << "102: a temporary file was left";
  EXPECT_EQ(ReadAll(Seen), "old text");
}

TEST_F(Faults, DestinationsThatCannotBeWritten) {
  ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* Name;
    std::string Destination;
    ConvertStatus Status;
  } Cases[] = {
      {"disk full from the first byte", "/dev/full", ConvertStatus::DestinationFailed},
      {"a folder", Dir.string(), ConvertStatus::DestinationFailed},
      {"in a missing folder", (Dir / "missing" / "out.txt").string(), ConvertStatus::DestinationFailed},
      {"a named pipe nobody reads", (Dir / "fifo").string(), ConvertStatus::DestinationFailed},
      {"the page by its own name", Page.string(), ConvertStatus::SameFile},
      {"the page by another spelling", (Dir / "." / ".." / Dir.filename() / "page.htm").string(),
       ConvertStatus::SameFile},
      {"the page's name as a folder", Page.string() + "/", ConvertStatus::DestinationFailed},
  };
  for (const auto& Case : Cases) {
    const ChildEnd End = InChild([&] { return AsCode(ConvertPage(Page.string(), Case.Destination)); }, 10);
    EXPECT_TRUE(End.Exited) << Case.Name << ": signal " << End.Signal << (End.Signal == SIGALRM ? " (hung)" : "");
    EXPECT_EQ(End.Code, AsCode(Case.Status)) << Case.Name;
    ExpectPageUntouched();
  }
}

// The bench's page writer gives up on a full disk instead of writing on.
TEST_F(Faults, BenchPageWriterStopsOnAFullDisk) {
  const ChildEnd End =
      InChild([] { return benchpage::WritePage(benchpage::Kind::Mixed, 8 << 20, "/dev/full") ? 0 : 1; }, 10);
  EXPECT_TRUE(End.Exited) << "signal " << End.Signal << (End.Signal == SIGALRM ? " (hung)" : "");
  EXPECT_EQ(End.Code, 1);
}

// Root may write anywhere, so a root test process checks this as "nobody".
TEST_F(Faults, ReadOnlyDestinationFolderAndFile) {
  const fs::path Locked = Dir / "locked";
  fs::create_directories(Locked);
  WriteAll(Locked / "old.txt", "old text");
  WriteAll(Dir / "readonly.txt", "old text");
  fs::permissions(Dir / "readonly.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(Locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const bool AsRoot = ::geteuid() == 0;
  const std::string Destinations[] = {(Locked / "new.txt").string(), (Dir / "readonly.txt").string()};
  for (const std::string& Destination : Destinations) {
    const ChildEnd End = InChild([&] {
      if (AsRoot && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) return 101;
      return AsCode(ConvertPage(Page.string(), Destination));
    });
    if (End.Code == 101) GTEST_SKIP() << "running as root and cannot become nobody to meet the permission check";
    EXPECT_EQ(End.Code, AsCode(ConvertStatus::DestinationFailed)) << Destination;
  }
  EXPECT_FALSE(fs::exists(Locked / "new.txt"));
  EXPECT_EQ(ReadAll(Locked / "old.txt"), "old text");
  EXPECT_EQ(ReadAll(Dir / "readonly.txt"), "old text");
  fs::permissions(Locked, fs::perms::owner_all, fs::perm_options::add);
}

// ---------------------------------------------------------------------------
// The page cannot be read to its end.

TEST_F(Faults, ReadFailingOnTheNthChunkKeepsTheOldText) {
  const fs::path Text = Dir / "out.txt";
  for (int Nth = 1; Nth <= 4; ++Nth) {
    WriteAll(Text, "old text");
    platform::FailNthReadForTesting(Nth);
    const ConvertStatus Status = ConvertPage(Page.string(), Text.string());
    platform::FailNthReadForTesting(0);
    EXPECT_EQ(Status, ConvertStatus::SourceReadFailed) << "read " << Nth;
    EXPECT_EQ(ReadAll(Text), "old text") << "read " << Nth;
  }
}

// ---------------------------------------------------------------------------
// Sources that are not pages, or not to be read now. None may hang the run
// or be read endlessly.

TEST_F(Faults, SourcesThatAreNotPagesLeaveTheOldText) {
  const fs::path Fifo = Dir / "fifo", FedFifo = Dir / "fed-fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(FedFifo.c_str(), 0600), 0);
  // A writer that has put a page into the pipe and keeps it open.
  const int Feeder = ::open(FedFifo.c_str(), O_RDWR);
  ASSERT_GE(Feeder, 0);
  ASSERT_EQ(::write(Feeder, "<p>in the pipe", 14), 14);
  fs::create_symlink("loop-b", Dir / "loop-a");
  fs::create_symlink("loop-a", Dir / "loop-b");
  // Another program writing the page holds it locked.
  const int Writer = ::open(Page.c_str(), O_RDWR);
  ASSERT_GE(Writer, 0);
  ASSERT_EQ(::flock(Writer, LOCK_EX | LOCK_NB), 0);

  const struct {
    const char* Name;
    std::string Source;
    ConvertStatus Status;
  } Cases[] = {
      {"a folder", Dir.string(), ConvertStatus::SourceNotOpened},
      {"a symbolic link loop", (Dir / "loop-a").string(), ConvertStatus::SourceNotOpened},
      {"the page while a writer holds it locked", Page.string(), ConvertStatus::SourceNotOpened},
      {"a named pipe with no writer", Fifo.string(), ConvertStatus::SourceNotOpened},
      {"a named pipe holding a page", FedFifo.string(), ConvertStatus::SourceNotOpened},
      {"an endless device", "/dev/zero", ConvertStatus::SourceNotOpened},
      {"an empty device", "/dev/null", ConvertStatus::SourceNotOpened},
  };
  const fs::path Text = Dir / "out.txt";
  for (const auto& Case : Cases) {
    WriteAll(Text, "old text");
    const ChildEnd End = InChild([&] { return AsCode(ConvertPage(Case.Source, Text.string())); }, 10);
    EXPECT_TRUE(End.Exited) << Case.Name << ": signal " << End.Signal << (End.Signal == SIGALRM ? " (hung)" : "");
    EXPECT_EQ(End.Code, AsCode(Case.Status)) << Case.Name;
    EXPECT_EQ(ReadAll(Text), "old text") << Case.Name;
  }
  ::close(Feeder);
  ::close(Writer);
}

TEST_F(Faults, PagesOfAnyBytesConvertExactly) {
  const std::string AllBytes = testpages::EveryByte();
  const std::string Utf16 = testpages::AsUtf16(MakePage(ChunkSize));
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"binary", AllBytes},
      {"NUL bytes in text, tags and references", "<p>a\0b<ti\0tle>\0<title>\0T\0</title>&am\0p;&amp;\0<br\0>"
                                                 "\0\0end"s},
      {"UTF-16", Utf16},
  };
  const fs::path Text = Dir / "out.txt";
  for (const auto& Case : Cases) {
    SetPage(Case.Bytes);
    EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::Done) << Case.Name;
    EXPECT_TRUE(ReadAll(Text) == literal::ConvertBytes(Case.Bytes)) << Case.Name;
    ExpectPageUntouched();
  }
}

// The page changes while it is read. Its size taken at open rules: bytes
// added later are not read, and a page cut short simply ends early. The run
// is ConvertPage's own: the file layer under the streaming core.
TEST_F(Faults, PageThatShrinksOrGrowsWhileRead) {
  struct Changing {
    platform::SourceFile File;
    std::function<void()> AfterFirstRead;
    int Reads = 0;
    static int32_t Read(void* Context, char* Buffer, int32_t Count) {
      auto& Self = *static_cast<Changing*>(Context);
      const int32_t Got = platform::ReadSource(Self.File, Buffer, Count);
      if (++Self.Reads == 1) Self.AfterFirstRead();
      return Got;
    }
  };
  const std::string Original = PageBytes;
  const std::string Added = "<p>added later" + std::string(ChunkSize, 'x');
  const struct {
    const char* Name;
    std::function<void()> Change;
    std::size_t BytesRead;
  } Cases[] = {
      {"cut to half a chunk after the first", [&] { fs::resize_file(Page, ChunkSize + ChunkSize / 2); },
       ChunkSize + ChunkSize / 2},
      {"cut to nothing", [&] { fs::resize_file(Page, 0); }, ChunkSize},
      {"grown", [&] { std::ofstream(Page, std::ios::binary | std::ios::app) << Added; }, Original.size()},
  };
  for (const auto& Case : Cases) {
    SetPage(Original);
    Changing Source;
    ASSERT_TRUE(platform::OpenSource(Page.string(), Source.File));
    Source.AfterFirstRead = Case.Change;
    std::string Text;
    const ConvertStatus Status =
        htm2txt::ConvertStream(Source.File.Size, {&Source, Changing::Read},
                               {&Text, [](void* Context, const char* Bytes, std::size_t Count) {
                                  static_cast<std::string*>(Context)->append(Bytes, Count);
                                  return true;
                                }});
    platform::CloseSource(Source.File);
    EXPECT_EQ(Status, ConvertStatus::Done) << Case.Name;
    EXPECT_TRUE(Text == literal::ConvertBytes(Original.substr(0, Case.BytesRead))) << Case.Name;
    // This test changed the page on purpose; put it back for the fixture.
    SetPage(Original);
  }
}

// ---------------------------------------------------------------------------
// A sparse page of over 4 GB: positions past 2^31 and 2^32, one tag of
// gigabytes. Long (seconds to minutes), so it runs only when asked:
//   PLUMLETS_LONG_TESTS=1 build/tests/faults_tests --gtest_filter='*Sparse*'
// It prints the run's time and its peak memory.

TEST_F(Faults, SparsePageOverFourGigabytes) {
  if (std::getenv("PLUMLETS_LONG_TESTS") == nullptr) GTEST_SKIP() << "long; set PLUMLETS_LONG_TESTS=1 to run";
  const fs::path Big = Dir / "big.htm";
  const int64_t Size = (int64_t{1} << 32) + 12345;
  const std::string Tail = "><p>End &amp; done";
  // The holes read as NUL bytes; each lies inside a tag, so the text is
  // small while the tags are gigabytes long.
  const std::pair<int64_t, std::string> Pieces[] = {
      {0, "<html><title>Big</title><p>Start <a "},
      {(int64_t{1} << 31) - 3, "><b>mid</b><i "},
      {(int64_t{1} << 32) - 3, "><b>four</b><u "},
      {Size - static_cast<int64_t>(Tail.size()), Tail},
  };
  std::string Small;  // the same page with short holes, for the reference
  {
    const int Fd = ::open(Big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Fd, 0);
    for (const auto& [At, Bytes] : Pieces) {
      ASSERT_EQ(::pwrite(Fd, Bytes.data(), Bytes.size(), At), static_cast<ssize_t>(Bytes.size()));
      Small += (Small.empty() ? ""s : "\0\0\0"s) + Bytes;
    }
    ASSERT_EQ(::ftruncate(Fd, Size), 0);
    ::close(Fd);
  }
  const struct timespec Times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Big.c_str(), Times, 0), 0);

  const fs::path Text = Dir / "out.txt";
  const auto Start = std::chrono::steady_clock::now();
  const ChildEnd End = InChild([&] { return AsCode(ConvertPage(Big.string(), Text.string())); }, 1800);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf("sparse page of %lld bytes: %.1f s, %.0f MB/s, peak resident memory %ld KB\n",
              static_cast<long long>(Size), Seconds, static_cast<double>(Size) / 1e6 / Seconds, End.PeakKilobytes);
  ASSERT_TRUE(End.Exited) << "signal " << End.Signal;
  EXPECT_EQ(End.Code, AsCode(ConvertStatus::Done));
  EXPECT_EQ(ReadAll(Text), literal::ConvertBytes(Small));
  EXPECT_EQ(ReadAll(Text), "Title: Big\r\n\r\nContent:\r\n\r\nStart midfour\r\nEnd & done");

  struct stat St {};
  ASSERT_EQ(::stat(Big.c_str(), &St), 0);
  EXPECT_EQ(St.st_size, Size);
  EXPECT_EQ(St.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(St.st_mtim.tv_nsec, 0);
}

}  // namespace
