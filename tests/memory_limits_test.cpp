// The run at the edges of memory and of the temporary folder, each case in a
// child process: a page with a 1 GB attribute value converted exactly under
// an address-space limit far below the value's size; a temporary file that
// cannot be made or written; memory that runs out inside the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/source/held_value.h"
#include "convert/htm2txt.h"
#include "tests/file_bytes.h"
#include "tests/memory_page.h"

// ---------------------------------------------------------------------------
// Allocation that fails on demand: while FailFrom is nonzero, every request
// of at least FailFrom bytes throws std::bad_alloc, as a full heap would.

namespace {
std::size_t FailFrom = 0;
}

void* operator new(std::size_t Size) {
  if (FailFrom != 0 && Size >= FailFrom) throw std::bad_alloc();
  if (void* p = std::malloc(Size != 0 ? Size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using htm2txt::ConvertStatus;
using htm2txt::HeldInMemory;

int AsCode(ConvertStatus Status) { return static_cast<int>(Status); }

// What a child process did: its exit code, or the signal that ended it.
struct ChildEnd {
  bool Exited = false;
  int Code = -1;
  int Signal = 0;
};

// What a child answers when something was thrown out of Body.
constexpr int Thrown = 103;

// Runs Body in a child process, which exits with Body's result (Thrown when
// it throws, so the child never unwinds into the test framework); killed
// after TimeoutSeconds.
ChildEnd InChild(const std::function<int()>& Body, unsigned TimeoutSeconds = 120) {
  std::fflush(nullptr);
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::alarm(TimeoutSeconds);
    int Code = Thrown;
    try {
      Code = Body();
    } catch (...) {
    }
    ::_exit(Code);
  }
  ChildEnd End;
  int Status = 0;
  if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid) return End;
  End.Exited = WIFEXITED(Status);
  End.Code = End.Exited ? WEXITSTATUS(Status) : -1;
  End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  return End;
}

// The process's address space now, in bytes (VmSize).
rlim_t AddressSpace() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::strtoull(Line.c_str() + 7, nullptr, 10)) * 1024;
  return 0;
}

std::string Words(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "word ";
  s.resize(n);
  return s;
}

bool FolderIsEmpty(const fs::path& Dir) { return fs::is_empty(Dir); }

class MemoryLimits : public testing::Test {
 protected:
  void SetUp() override { Dir = testfiles::FreshFolder("plumlets-memory-"); }
  void TearDown() override {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
  }
  fs::path Dir;
};

// ---------------------------------------------------------------------------
// A value of 1 GB, never held whole: the page is made as it is read and the
// text checked as it is written, so nothing of that size exists in memory.

// Head, Count copies of Repeat, Tail.
struct Repeated {
  std::string Head, Repeat, Tail;
  uint64_t Count = 0;
  uint64_t Size() const { return Head.size() + Repeat.size() * Count + Tail.size(); }
  // Copies up to n bytes from offset At into Out; answers how many.
  std::size_t Copy(uint64_t At, char* Out, std::size_t n) const {
    std::size_t Done = 0;
    while (Done < n && At < Size()) {
      const char* From;
      uint64_t Left;
      if (At < Head.size()) {
        From = Head.data() + At, Left = Head.size() - At;
      } else if (At - Head.size() < Repeat.size() * Count) {
        uint64_t k = (At - Head.size()) % Repeat.size();
        From = Repeat.data() + k, Left = Repeat.size() - k;
      } else {
        uint64_t k = At - Head.size() - Repeat.size() * Count;
        From = Tail.data() + k, Left = Tail.size() - k;
      }
      std::size_t Take = Left < n - Done ? static_cast<std::size_t>(Left) : n - Done;
      std::memcpy(Out + Done, From, Take);
      Done += Take;
      At += Take;
    }
    return Done;
  }
};

struct MadePage {
  const Repeated* Bytes;
  uint64_t Offset = 0;
  static int32_t Read(void* Context, char* Buffer, int32_t Count) {
    auto& p = *static_cast<MadePage*>(Context);
    std::size_t n = p.Bytes->Copy(p.Offset, Buffer, static_cast<std::size_t>(Count));
    p.Offset += n;
    return static_cast<int32_t>(n);
  }
};

struct CheckedText {
  const Repeated* Expected;
  uint64_t Offset = 0;
  bool Differs = false;
  static bool Write(void* Context, const char* Bytes, std::size_t Count) {
    auto& t = *static_cast<CheckedText*>(Context);
    static char Want[1 << 16];
    while (Count > 0 && !t.Differs) {
      std::size_t n = Count < sizeof Want ? Count : sizeof Want;
      t.Differs = t.Expected->Copy(t.Offset, Want, n) != n || std::memcmp(Want, Bytes, n) != 0;
      t.Offset += n;
      Bytes += n;
      Count -= n;
    }
    return true;
  }
};

TEST_F(MemoryLimits, GigabyteValueUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
  // 40 million copies of a 25-byte piece with a reference: exactly 1e9 bytes.
  const std::string Piece = "a long value &amp; more, ", Decoded = "a long value & more, ";
  const uint64_t Copies = 40000000;
  ASSERT_EQ(Piece.size() * Copies, 1000000000u);
  struct Case {
    const char* Name;
    Repeated Page, Text;
  };
  // The value holds a P (in "&AMP;"), so its tag breaks the line.
  const Case Cases[] = {
      {"closed", {"<html><p>before<img alt=\"", Piece, "\">after", Copies},
       {"before\r\nImage: ", Decoded, "\r\nafter", Copies}},
      {"never closed", {"<html><p>before<img alt=\"", Piece, ">after", Copies}, {"before\r\nafter", "", "", 0}},
  };
  for (const Case& c : Cases) {
    const ChildEnd End = InChild([&] {
      ::setenv("TMPDIR", Dir.c_str(), 1);
      // Room for the program as it is and a little more, far below the value.
      const rlim_t Limit = AddressSpace() + (rlim_t{128} << 20);
      const struct rlimit Small = {Limit, Limit};
      if (::setrlimit(RLIMIT_AS, &Small) != 0) return 100;
      MadePage Page{&c.Page};
      CheckedText Text{&c.Text};
      ConvertStatus Status = htm2txt::ConvertStream(static_cast<int64_t>(c.Page.Size()), {&Page, MadePage::Read},
                                                    {&Text, CheckedText::Write});
      if (Text.Differs || Text.Offset != c.Text.Size()) return 101;
      return AsCode(Status);
    });
    ASSERT_TRUE(End.Exited) << c.Name << ": signal " << End.Signal;
    EXPECT_EQ(End.Code, AsCode(ConvertStatus::Done)) << c.Name << " (101: the text differs, 103: thrown)";
    EXPECT_TRUE(FolderIsEmpty(Dir)) << c.Name << ": a temporary file was left behind";
  }
}

// ---------------------------------------------------------------------------
// The temporary file cannot be made (TMPDIR names a missing folder) or
// written (the file size limit). Only a value that needs the file and is
// written out fails the run, and the text before its tag stays.

TEST_F(MemoryLimits, TemporaryFileRefused) {
  const std::string Missing = (Dir / "missing").string();
  struct Case {
    const char* Name;
    std::string Page;
    ConvertStatus Status;
    std::string Text;
    rlim_t FileSizeLimit;  // 0: none
  };
  const std::string Before = "<x>before<img alt=\"";
  const Case Cases[] = {
      {"value that fits", Before + Words(HeldInMemory) + "\">after", ConvertStatus::Done,
       "beforeImage: " + Words(HeldInMemory) + "\r\nafter", 0},
      {"value one byte too long", Before + Words(HeldInMemory + 1) + "\">after", ConvertStatus::TempFileFailed, "before",
       0},
      {"value never closed", Before + Words(HeldInMemory + 1) + ">after", ConvertStatus::Done, "beforeafter", 0},
      {"value replaced by a later row",
       "<x>before<meta alt=\"" + Words(HeldInMemory + 1) + "\" name=\"description\" content=\"d\">after",
       ConvertStatus::Done, "before\r\nDescription: d\r\nafter", 0},  // DESCRIPTION holds a P
      {"file full part way", Before + Words(3 * HeldInMemory) + "\">after", ConvertStatus::TempFileFailed, "before",
       HeldInMemory},
  };
  for (const Case& c : Cases) {
    const ChildEnd End = InChild([&] {
      if (c.FileSizeLimit != 0) {
        ::setenv("TMPDIR", Dir.c_str(), 1);
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit Small = {c.FileSizeLimit, c.FileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &Small) != 0) return 100;
      } else {
        ::setenv("TMPDIR", Missing.c_str(), 1);
      }
      std::string Text;
      ConvertStatus Status = testpage::Convert(c.Page, Text);
      return Text == c.Text ? AsCode(Status) : 101;
    });
    ASSERT_TRUE(End.Exited) << c.Name << ": signal " << End.Signal;
    EXPECT_EQ(End.Code, AsCode(c.Status)) << c.Name << " (101: the text differs, 103: thrown)";
  }
  EXPECT_TRUE(FolderIsEmpty(Dir));
}

// The reading text holds its title, description, keywords, hrefs, an
// input's value and a select's first option until it writes them: past
// HeldInMemory they go through a temporary file too, and read back whole;
// where the file cannot be made the run ends there.
TEST_F(MemoryLimits, ReadingTextHoldsLongValues) {
  const std::string Missing = (Dir / "missing").string();
  std::string Long = Words(HeldInMemory + 6);
  while (Long.back() == ' ') Long.pop_back();  // as written out: no space at the end
  ASSERT_GT(Long.size(), HeldInMemory);
  const htm2txt::ConvertOptions Options{.Kind = htm2txt::TextKind::Reading, .Links = true, .LfLineEnds = true};
  struct Case {
    const char* Name;
    std::string Page;
    bool FolderThere;
    ConvertStatus Status;
    std::string Text;
  };
  const Case Cases[] = {
      {"title", "<title>" + Long + " </title>x", true, ConvertStatus::Done, "Title: " + Long + "\n\nContent:\nx\n"},
      {"href", "<p>see <a href=\"" + Long + "\">this</a>", true, ConvertStatus::Done,
       "see this[1]\n\nLinks:\n1. " + Long + "\n"},
      {"button value", "<input type=submit value=\"" + Long + "\">", true, ConvertStatus::Done, "[" + Long + "]\n"},
      {"first option", "<select><option>" + Long + "<option>b</select>", true, ConvertStatus::Done, "[" + Long + "]\n"},
      {"title without its file", "<title>" + Long + "</title>x", false, ConvertStatus::TempFileFailed, ""},
      {"href without its file", "<p>before <a href=\"" + Long + "\">this</a> after", false,
       ConvertStatus::TempFileFailed, "before"},
  };
  for (const Case& c : Cases) {
    const ChildEnd End = InChild([&] {
      ::setenv("TMPDIR", c.FolderThere ? Dir.c_str() : Missing.c_str(), 1);
      std::string Text;
      ConvertStatus Status = testpage::Convert(c.Page, Text, {}, Options);
      return Text == c.Text ? AsCode(Status) : 101;
    });
    ASSERT_TRUE(End.Exited) << c.Name << ": signal " << End.Signal;
    EXPECT_EQ(End.Code, AsCode(c.Status)) << c.Name << " (101: the text differs, 103: thrown)";
  }
  EXPECT_TRUE(FolderIsEmpty(Dir));
}

// ---------------------------------------------------------------------------
// Memory runs out inside the run: the run ends with OutOfMemory, nothing is
// thrown, the text converted until then is written and the files are closed.

TEST_F(MemoryLimits, AllocationFailingInsideTheRun) {
  const std::string Page = "<x>before<img alt=\"" + Words(HeldInMemory / 2) + "\">after";
  struct Case {
    const char* Name;
    std::size_t FailFrom;  // requests of this many bytes or more fail
    std::string Text;
  };
  const Case Cases[] = {
      {"the run's own state", 64 * 1024, ""},
      {"a value growing", 1 << 20, "before"},
  };
  for (const Case& c : Cases) {
    const ChildEnd End = InChild([&] {
      testpage::MemoryPage Source(Page);
      std::string Text;
      Text.reserve(64);
      FailFrom = c.FailFrom;
      ConvertStatus Status = htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(),
                                                    testpage::StringWriter(Text));
      FailFrom = 0;
      return Text == c.Text ? AsCode(Status) : 101;
    });
    ASSERT_TRUE(End.Exited) << c.Name << ": signal " << End.Signal;
    EXPECT_EQ(End.Code, AsCode(ConvertStatus::OutOfMemory)) << c.Name << " (101: the text differs, 103: thrown)";

    // The same through the files: the old text stays, and no descriptor is
    // left open.
    const fs::path Source = Dir / "page.htm", Destination = Dir / "page.txt";
    testfiles::WriteAll(Source, Page);
    testfiles::WriteAll(Destination, "old text");
    const ChildEnd Files = InChild([&] {
      int Spare = ::dup(0);
      ::close(Spare);
      FailFrom = c.FailFrom;
      ConvertStatus Status = htm2txt::ConvertPage(Source.string(), Destination.string());
      FailFrom = 0;
      int Next = ::dup(0);  // the lowest free descriptor: the same again unless one leaked
      ::close(Next);
      return Next == Spare ? AsCode(Status) : 102;
    });
    ASSERT_TRUE(Files.Exited) << c.Name << ": signal " << Files.Signal;
    EXPECT_EQ(Files.Code, AsCode(ConvertStatus::OutOfMemory)) << c.Name << " (102: a file was left open, 103: thrown)";
    EXPECT_EQ(testfiles::ReadAll(Destination), "old text") << c.Name;
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2) << c.Name;
  }
}

}  // namespace
