// ConvertPage on real files in a temporary folder: what each status means for
// the page and for the text file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/htm2txt.h"
#include "convert/document.h"
#include "convert/source/run_io.h"
#include "tests/file_bytes.h"
#include "platform/files.h"
#include "platform/files_seams.h"

namespace {

namespace fs = std::filesystem;
using htm2txt::ConvertPage;
using htm2txt::ConvertStatus;

using testfiles::ReadAll;
using testfiles::WriteAll;

// The kinds of lock a writer in another program may hold or try to take.
enum class Lock { Flock, Fcntl, Lockf };

const struct {
  const char* Name;
  Lock Kind;
} LockKinds[] = {{"flock", Lock::Flock}, {"fcntl", Lock::Fcntl}, {"lockf", Lock::Lockf}};

// Takes Kind of lock on Fd without waiting; exclusive unless Shared (lockf
// has only exclusive locks).
bool TakeLock(int Fd, Lock Kind, bool Shared = false) {
  switch (Kind) {
    case Lock::Flock: return ::flock(Fd, (Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
    case Lock::Fcntl: {
      struct flock Range {};
      Range.l_type = Shared ? F_RDLCK : F_WRLCK;
      Range.l_whence = SEEK_SET;
      return ::fcntl(Fd, F_SETLK, &Range) == 0;
    }
    case Lock::Lockf: return ::lockf(Fd, F_TLOCK, 0) == 0;
  }
  return false;
}

// Runs Body in a second process and answers its exit code (-1 if it did not
// exit).
int InOtherProcess(const std::function<int()>& Body) {
  const pid_t Pid = ::fork();
  if (Pid == 0) ::_exit(Body());
  int Status = 0;
  if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status)) return -1;
  return WEXITSTATUS(Status);
}

// Another program writing Path: a second process that holds Kind of write
// lock on it for as long as this object lives.
class LockingWriter {
 public:
  LockingWriter(const fs::path& Path, Lock Kind) {
    int Ready[2], Release[2];
    if (::pipe(Ready) != 0 || ::pipe(Release) != 0) return;
    Pid = ::fork();
    if (Pid == 0) {
      ::close(Ready[0]);
      ::close(Release[1]);
      const int Fd = ::open(Path.c_str(), O_RDWR);
      const char Held = Fd >= 0 && TakeLock(Fd, Kind) ? 1 : 0;
      if (::write(Ready[1], &Held, 1) != 1) ::_exit(1);
      char Ignored;
      while (::read(Release[0], &Ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(Ready[1]);
    ::close(Release[0]);
    ReleaseFd = Release[1];
    char Answer = 0;
    Held = ::read(Ready[0], &Answer, 1) == 1 && Answer == 1;
    ::close(Ready[0]);
  }
  ~LockingWriter() {
    if (ReleaseFd >= 0) ::close(ReleaseFd);
    if (Pid > 0) ::waitpid(Pid, nullptr, 0);
  }
  bool Held = false;

 private:
  pid_t Pid = -1;
  int ReleaseFd = -1;
};

class Files : public testing::Test {
 protected:
  void SetUp() override {
    Dir = testfiles::FreshFolder("plumlets-files-");
    Page = Dir / "page.htm";
    WriteAll(Page, PageBytes);
    // In the past, so that any write to the page would show.
    fs::last_write_time(Page, fs::last_write_time(Page) - std::chrono::hours(1));
    PageTime = fs::last_write_time(Page);
  }
  void TearDown() override {
    ExpectPageUntouched();
    fs::remove_all(Dir);
  }

  // The page must come out of every run as it went in; checked again after
  // each test.
  void ExpectPageUntouched() {
    EXPECT_EQ(ReadAll(Page), PageBytes);
    EXPECT_EQ(fs::last_write_time(Page), PageTime);
  }

  const std::string PageBytes = "<html><title>T</title><p>Caf&eacute; &amp; more";
  const std::string PageText = "Title: T\r\n\r\nContent:\r\n\r\nCaf\xE9 & more";
  fs::path Dir, Page;
  fs::file_time_type PageTime;
};

TEST_F(Files, ConvertsAndReplacesAnExistingFile) {
  fs::path Text = Dir / "page.htm.txt";
  WriteAll(Text, std::string(100000, 'x'));
  EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::Done);
  EXPECT_EQ(ReadAll(Text), PageText);
  ExpectPageUntouched();
}

// The new text takes the old one's place with its mode and owner; a hard
// link to the old text keeps the old text.
TEST_F(Files, ReplacedTextKeepsModeAndOwnerAndHardLinksKeepTheOld) {
  const fs::path Text = Dir / "page.htm.txt", Other = Dir / "other-name.txt";
  WriteAll(Text, "old");
  ASSERT_EQ(::chmod(Text.c_str(), 0640), 0);
  const bool AsRoot = ::geteuid() == 0;
  if (AsRoot) {
    ASSERT_EQ(::chown(Text.c_str(), 65534, 65534), 0);
  }
  fs::create_hard_link(Text, Other);
  EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::Done);
  EXPECT_EQ(ReadAll(Text), PageText);
  EXPECT_EQ(ReadAll(Other), "old");
  struct stat Info {};
  ASSERT_EQ(::stat(Text.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0640u);
  if (AsRoot) {
    EXPECT_EQ(Info.st_uid, 65534u);
  }
  // A new text gets the mode new files get.
  const mode_t Mask = ::umask(022);
  ::umask(Mask);
  const fs::path Fresh = Dir / "fresh.txt";
  EXPECT_EQ(ConvertPage(Page.string(), Fresh.string()), ConvertStatus::Done);
  ASSERT_EQ(::stat(Fresh.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0666u & ~Mask);
}

TEST_F(Files, EmptyDestinationCreatesNothing) {
  EXPECT_EQ(ConvertPage(Page.string(), ""), ConvertStatus::NoDestination);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(Files, SameFileUnderAnyNameLeavesThePage) {
  fs::create_hard_link(Page, Dir / "hard.htm");
  fs::create_symlink(Page, Dir / "soft.htm");
  const fs::path Names[] = {Page, Dir / "." / "page.htm", Dir / "hard.htm", Dir / "soft.htm"};
  for (const fs::path& Name : Names) {
    EXPECT_EQ(ConvertPage(Page.string(), Name.string()), ConvertStatus::SameFile) << Name;
    ExpectPageUntouched();
  }
  // The other way round too: the page named through its link.
  EXPECT_EQ(ConvertPage((Dir / "soft.htm").string(), Page.string()), ConvertStatus::SameFile);
  ExpectPageUntouched();
}

// A name changed between the guard's steps: the text file's name made a link
// to the page just before it is opened, or the page's name made a link to
// the text file just before the page is opened. The open files themselves
// are compared before anything is emptied.
TEST_F(Files, NameSwappedForALinkBetweenTheStepsLeavesBothFiles) {
  const fs::path Text = Dir / "out.txt", Link = Dir / "link.htm";
  const struct {
    const char* Name;
    platform::FileStep Step;
    std::function<void()> Swap;
  } Cases[] = {
      {"text file's name made a symbolic link to the page", platform::FileStep::OpeningText,
       [&] {
         fs::remove(Text);
         fs::create_symlink(Page, Text);
       }},
      {"text file's name made a hard link to the page", platform::FileStep::OpeningText,
       [&] {
         fs::remove(Text);
         fs::create_hard_link(Page, Text);
       }},
      {"page's name made a link to the text file", platform::FileStep::OpeningSource,
       [&] {
         fs::remove(Link);
         fs::create_symlink(Text, Link);
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove(Text);
    WriteAll(Text, "old text");
    fs::remove(Link);
    fs::create_symlink(Page, Link);
    bool Swapped = false;
    platform::OnFileStepForTesting([&](platform::FileStep Step) {
      if (Step != Case.Step || Swapped) return;
      Swapped = true;
      Case.Swap();
    });
    const ConvertStatus Status = ConvertPage(Link.string(), Text.string());
    platform::OnFileStepForTesting({});
    EXPECT_TRUE(Swapped);
    EXPECT_EQ(Status, ConvertStatus::SameFile);
    ExpectPageUntouched();
    if (Case.Step == platform::FileStep::OpeningSource) {
      EXPECT_EQ(ReadAll(Text), "old text");
    }
  }
}

// A page that cannot be opened leaves the old text as it was and no new
// file; what is not a regular file on a disk is told so, however it got
// there (a pipe without a writer would hang a blocking open).
TEST_F(Files, UnopenedSourceLeavesTheOldText) {
  const fs::path Text = Dir / "out.txt", Fifo = Dir / "fifo.htm", Device = Dir / "zero.htm";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Device);
  const struct {
    std::string Source;
    const char* Reason;
  } Cases[] = {
      {"", "could not be opened: No such file or directory"},
      {(Dir / "missing.htm").string(), "could not be opened: No such file or directory"},
      {Dir.string(), "is a folder"},
      {Fifo.string(), "is not a regular file"},
      {Device.string(), "is not a regular file"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Source);
    WriteAll(Text, "old");
    htm2txt::DocumentSource From;
    From.Path = Case.Source;
    htm2txt::DocumentDestination To;
    To.Path = Text.string();
    const htm2txt::DocumentOutcome Outcome = htm2txt::ConvertDocument(From, To);
    EXPECT_EQ(Outcome.Status, ConvertStatus::SourceNotOpened);
    EXPECT_EQ(Outcome.Reason, Case.Reason);
    EXPECT_EQ(ReadAll(Text), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 4);
  }
}

// A page that another program holds a write lock on, of any of the kinds,
// counts as locked.
TEST_F(Files, PageLockedByAnotherWriterIsNotOpened) {
  const fs::path Text = Dir / "out.txt";
  for (const auto& Kind : LockKinds) {
    SCOPED_TRACE(Kind.Name);
    WriteAll(Text, "old");
    {
      LockingWriter Writer(Page, Kind.Kind);
      ASSERT_TRUE(Writer.Held);
      EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::SourceNotOpened);
      EXPECT_EQ(ReadAll(Text), "old");
    }
    EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::Done);
    EXPECT_EQ(ReadAll(Text), PageText);
  }
}

// A run writing into a folder removes the temporary files a killed run left
// there (nobody holds their lock), and nothing else: not a live run's (its
// lock held), not a file that only looks like one, not another folder's.
TEST_F(Files, TemporaryFilesOfKilledRunsAreRemovedFromTheFolderWritten) {
  const fs::path Left = Dir / ".plumlets-abcd1234.tmp", Live = Dir / ".plumlets-Live0000.tmp";
  const fs::path Other = Dir / "other" / ".plumlets-abcd1234.tmp";
  const char* const LookAlikes[] = {".plumlets-abc.tmp", ".plumlets-abcd1234.txt", "plumlets-abcd1234.tmp",
                                    ".plumlets-abcd-234.tmp", ".plumlets-abcd12345.tmp"};
  WriteAll(Left, "left by a killed run");
  WriteAll(Live, "being written");
  fs::create_directory(Dir / "other");
  WriteAll(Other, "another folder's");
  for (const char* Name : LookAlikes) WriteAll(Dir / Name, "mine");
  fs::create_directory(Dir / ".plumlets-dir00000.tmp");
  LockingWriter LiveRun(Live, Lock::Flock);
  ASSERT_TRUE(LiveRun.Held);

  EXPECT_EQ(ConvertPage(Page.string(), (Dir / "page.htm.txt").string()), ConvertStatus::Done);
  EXPECT_FALSE(fs::exists(Left));
  EXPECT_EQ(ReadAll(Live), "being written");
  EXPECT_EQ(ReadAll(Other), "another folder's");
  for (const char* Name : LookAlikes) EXPECT_TRUE(fs::exists(Dir / Name)) << Name;
  EXPECT_TRUE(fs::is_directory(Dir / ".plumlets-dir00000.tmp"));
}

// While the page is open, writers in other programs get none of the locks;
// readers get theirs.
TEST_F(Files, OpenPageKeepsLockingWritersOffAndLetsReadersIn) {
  platform::SourceFile Source;
  ASSERT_TRUE(platform::OpenSource(Page.string(), Source));
  for (const auto& Kind : LockKinds) {
    SCOPED_TRACE(Kind.Name);
    EXPECT_EQ(InOtherProcess([&] {
                const int Fd = ::open(Page.c_str(), O_RDWR);
                return Fd >= 0 && TakeLock(Fd, Kind.Kind) ? 1 : 0;
              }),
              0)
        << "a writer took its lock on the open page";
    if (Kind.Kind != Lock::Lockf) {
      EXPECT_EQ(InOtherProcess([&] {
                  const int Fd = ::open(Page.c_str(), O_RDONLY);
                  return Fd >= 0 && TakeLock(Fd, Kind.Kind, true) ? 1 : 0;
                }),
                1)
          << "a reader did not get its lock";
    }
  }
  platform::CloseSource(Source);
  for (const auto& Kind : LockKinds) {
    EXPECT_EQ(InOtherProcess([&] {
                const int Fd = ::open(Page.c_str(), O_RDWR);
                return Fd >= 0 && TakeLock(Fd, Kind.Kind) ? 1 : 0;
              }),
              1)
        << Kind.Name << ": the page stayed locked after closing";
  }
}

TEST_F(Files, ReadersMayShareThePage) {
  int Reader = ::open(Page.c_str(), O_RDONLY);
  ASSERT_GE(Reader, 0);
  ASSERT_EQ(::flock(Reader, LOCK_SH | LOCK_NB), 0);
  EXPECT_EQ(ConvertPage(Page.string(), (Dir / "out.txt").string()), ConvertStatus::Done);
  ::close(Reader);
}

TEST_F(Files, DestinationFailures) {
  const std::string Destinations[] = {"/dev/full", (Dir / "no" / "such" / "folder.txt").string(), Dir.string()};
  for (const std::string& Destination : Destinations) {
    EXPECT_EQ(ConvertPage(Page.string(), Destination), ConvertStatus::DestinationFailed) << Destination;
    ExpectPageUntouched();
  }
  // The page is opened first: nothing is begun for a page that is missing.
  EXPECT_EQ(ConvertPage((Dir / "missing.htm").string(), "/nonexistent-folder/x.txt"), ConvertStatus::SourceNotOpened);
}

// A failure part way leaves the old text whole, and no temporary file.
TEST_F(Files, ReadFailurePartWayKeepsTheOldText) {
  std::string Big = "<p>" + std::string(htm2txt::ChunkSize, 'a') + "<br>lost";
  fs::path BigPage = Dir / "big.htm", Text = Dir / "out.txt";
  WriteAll(BigPage, Big);
  WriteAll(Text, "old");
  platform::FailNthReadForTesting(2);
  EXPECT_EQ(ConvertPage(BigPage.string(), Text.string()), ConvertStatus::SourceReadFailed);
  platform::FailNthReadForTesting(0);
  EXPECT_EQ(ReadAll(Text), "old");
  EXPECT_EQ(ReadAll(BigPage), Big);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3);
}

}  // namespace
