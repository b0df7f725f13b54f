// The front door: which format takes a source, the progress hook whatever
// the format, and what a fault thrown inside a run becomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "convert/document.h"
#include "platform/files_seams.h"
#include "tests/book_maker.h"

namespace {

namespace fs = std::filesystem;
using htm2txt::ConvertStatus;

class Door : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("plumlets-door-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override {
    platform::OnFileStepForTesting({});
    fs::remove_all(Dir);
  }
  std::string Made(const std::string& Name, const std::string& Bytes) const {
    const fs::path P = Dir / Name;
    std::ofstream(P, std::ios::binary) << Bytes;
    return P.string();
  }
  static std::string Read(const fs::path& P) {
    std::ifstream In(P, std::ios::binary);
    if (!In) return "(missing)";
    return {std::istreambuf_iterator<char>(In), {}};
  }
  std::size_t FilesInDir() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(Dir), {})); }
  fs::path Dir;
};

bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

struct Converted {
  ConvertStatus Status;
  std::string Text;
};

Converted ToString(const std::string& Path, const htm2txt::ConvertOptions& Options = {},
                   std::string_view Format = {}) {
  Converted C{ConvertStatus::InternalError, "junk"};
  C.Text.clear();
  htm2txt::DocumentSource From;
  From.Path = Path;
  From.Format = Format;
  htm2txt::DocumentDestination To;
  To.Writer = {&C.Text, Append};
  C.Status = htm2txt::ConvertDocument(From, To, Options).Status;
  return C;
}

const std::string Page = "<p>Hi</p>";
const std::string Book =
    booktest::TwoChapters("<dc:title>T</dc:title>", booktest::Chapter("a"), booktest::Chapter("b"));
const std::string BookText = "Title: T\r\n\r\nContent:\r\na\r\n\r\nb\r\n";

// One row of the table each: the first bytes or the name choose, a zip that
// is no book stays a page, and a caller may name the format.
TEST_F(Door, TheFormatIsChosenByContentOrName) {
  const struct {
    const char* Name;
    std::string Bytes;
    const char* File;
    std::string_view Format;
    ConvertStatus Status;
    std::optional<std::string> Text;  // nullopt: any text but ""
  } Cases[] = {
      {"a page", Page, "page.htm", "", ConvertStatus::Done, "Hi"},
      {"an empty page", "", "empty.htm", "", ConvertStatus::Done, ""},
      {"a book by its first bytes, whatever its name", Book, "book.bin", "", ConvertStatus::Done, BookText},
      {"a book by its name in any case", Book, "book.EPUB", "", ConvertStatus::Done, BookText},
      {"a name ending in .epub that is no zip", Page, "fake.epub", "", ConvertStatus::BookUnreadable, ""},
      {"a zip too short to be one, named .epub", "PK", "short.epub", "", ConvertStatus::BookUnreadable, ""},
      {"a zip that is no book is a page", ziptest::Zip({{"a.htm", "<p>hello</p>", false}}), "a.zip", "",
       ConvertStatus::Done,
       std::nullopt},
      {"a book taken as a page when the caller says so", Book, "book.epub", "page", ConvertStatus::Done,
       std::nullopt},
      {"a format the table does not hold", Page, "page.htm", "no-such-format", ConvertStatus::InternalError, ""},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const Converted C = ToString(Made(c.File, c.Bytes), {}, c.Format);
    EXPECT_EQ(C.Status, c.Status);
    if (c.Text) EXPECT_EQ(C.Text, *c.Text);
    else EXPECT_NE(C.Text, "");
  }
}

// The hook hears the bytes read, for a page's either text and for a book,
// and one that throws changes neither the text nor the status.
TEST_F(Door, AThrowingProgressHookChangesNothing) {
  struct Heard {
    int64_t Last = -1;
    int Calls = 0;
  };
  auto Count = [](void* Context, int64_t BytesRead) {
    Heard& H = *static_cast<Heard*>(Context);
    EXPECT_GE(BytesRead, H.Last);
    H.Last = BytesRead;
    ++H.Calls;
  };
  auto Throw = [](void*, int64_t) { throw std::runtime_error("hook"); };
  const std::string Long = "<p>" + std::string(100000, 'x') + "</p><p>end &amp; more";
  const struct {
    const char* Name;
    std::string Bytes;
    htm2txt::TextKind Kind;
  } Cases[] = {
      {"page, own text", Long, htm2txt::TextKind::AsOnThePage},
      {"page, reading text", Long, htm2txt::TextKind::Reading},
      {"book", Book, htm2txt::TextKind::AsOnThePage},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const std::string Path = Made("source", c.Bytes);
    htm2txt::ConvertOptions Options;
    Options.Kind = c.Kind;
    const Converted Plain = ToString(Path, Options);
    EXPECT_EQ(Plain.Status, ConvertStatus::Done);

    Heard H;
    Options.Progress = Count;
    Options.ProgressContext = &H;
    const Converted Counted = ToString(Path, Options);
    EXPECT_EQ(Counted.Status, Plain.Status);
    EXPECT_EQ(Counted.Text, Plain.Text);
    EXPECT_GT(H.Calls, 0);
    EXPECT_EQ(H.Last, static_cast<int64_t>(c.Bytes.size()));

    Options.Progress = Throw;
    const Converted Thrown = ToString(Path, Options);
    EXPECT_EQ(Thrown.Status, Plain.Status);
    EXPECT_EQ(Thrown.Text, Plain.Text);
  }
}

// A fault of the program's own is not reported as memory running out; both
// leave the old text, and no other file, for a page (whose text is begun
// before it is read) and a book (begun at its first byte of text).
TEST_F(Door, WhatIsThrownInsideIsAnInternalErrorOrOutOfMemory) {
  const struct {
    const char* Name;
    std::string Bytes;
    bool OutOfMemory;
    ConvertStatus Status;
  } Cases[] = {
      {"page, a fault", Page, false, ConvertStatus::InternalError},
      {"page, no memory", Page, true, ConvertStatus::OutOfMemory},
      {"book, a fault", Book, false, ConvertStatus::InternalError},
      {"book, no memory", Book, true, ConvertStatus::OutOfMemory},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const std::string Source = Made("source", c.Bytes), Text = Made("text.txt", "old");
    platform::OnFileStepForTesting([&c](platform::FileStep Step) {
      if (Step != platform::FileStep::OpeningText) return;
      if (c.OutOfMemory) throw std::bad_alloc();
      throw std::logic_error("a fault");
    });
    htm2txt::DocumentSource From;
    From.Path = Source;
    htm2txt::DocumentDestination To;
    To.Path = Text;
    EXPECT_EQ(htm2txt::ConvertDocument(From, To).Status, c.Status);
    platform::OnFileStepForTesting({});
    EXPECT_EQ(Read(Text), "old");
    EXPECT_EQ(FilesInDir(), 2u);
  }
}

}  // namespace
