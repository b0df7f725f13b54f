// ConvertPage on real files in a temporary folder: what each status means for
// the page and for the text file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "convert/htm2txt.h"
#include "tests/file_bytes.h"
#include "platform/files.h"
#include "platform/files_seams.h"

namespace {

namespace fs = std::filesystem;
using htm2txt::ConvertPage;
using htm2txt::ConvertStatus;

using testfiles::ReadAll;
using testfiles::WriteAll;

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

TEST_F(Files, UnopenedSourceLeavesAnEmptyTextFile) {
  fs::path Text = Dir / "out.txt";
  const std::string Sources[] = {"", (Dir / "missing.htm").string(), Dir.string()};
  for (const std::string& Source : Sources) {
    WriteAll(Text, "old");
    EXPECT_EQ(ConvertPage(Source, Text.string()), ConvertStatus::SourceNotOpened) << Source;
    EXPECT_TRUE(fs::exists(Text));
    EXPECT_EQ(fs::file_size(Text), 0u) << Source;
  }
}

TEST_F(Files, PageLockedByAnotherWriterIsNotOpened) {
  int Writer = ::open(Page.c_str(), O_RDWR);
  ASSERT_GE(Writer, 0);
  ASSERT_EQ(::flock(Writer, LOCK_EX | LOCK_NB), 0);
  fs::path Text = Dir / "out.txt";
  EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::SourceNotOpened);
  EXPECT_EQ(fs::file_size(Text), 0u);
  ::close(Writer);
  EXPECT_EQ(ConvertPage(Page.string(), Text.string()), ConvertStatus::Done);
  ExpectPageUntouched();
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
  // Creating the text file fails before the page is found missing.
  EXPECT_EQ(ConvertPage((Dir / "missing.htm").string(), "/nonexistent-folder/x.txt"), ConvertStatus::DestinationFailed);
}

TEST_F(Files, ReadFailurePartWayKeepsTheTextSoFar) {
  std::string Big = "<p>" + std::string(htm2txt::ChunkSize, 'a') + "<br>lost";
  fs::path BigPage = Dir / "big.htm", Text = Dir / "out.txt";
  WriteAll(BigPage, Big);
  platform::FailNthReadForTesting(2);
  EXPECT_EQ(ConvertPage(BigPage.string(), Text.string()), ConvertStatus::SourceReadFailed);
  platform::FailNthReadForTesting(0);
  EXPECT_EQ(ReadAll(Text), std::string(htm2txt::ChunkSize - 3, 'a'));
  EXPECT_EQ(ReadAll(BigPage), Big);
}

}  // namespace
