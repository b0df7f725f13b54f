// Page bytes in, text bytes out: the run's rules as a table of cases, and the
// same pages read in every possible split to prove the streaming seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <stdexcept>
#include <string>

#include "convert/htm2txt.h"
#include "convert/page/rules.h"
#include "convert/source/run_io.h"
#include "tests/memory_page.h"

namespace {

using htm2txt::ConvertStatus;
using testpage::Convert;

// One row of the run table. The name ends up in the name of a test, so it must hold only letters
// and digits and must not repeat within the table, or googletest refuses the suite.
struct Case {
  const char* Name;
  // Built from a plain literal, so a zero byte inside a page would end it there.
  std::string Page;
  // The whole output, compared byte by byte: a line end is written out as \r\n, and a reference
  // decoded above ASCII is one byte unless UTF-8 is asked for.
  std::string Text;
};

// googletest finds this by argument lookup, which needs it in the namespace of Case. Without it a
// failure would dump the bytes of the object instead of naming the row.
void PrintTo(const Case& c, std::ostream* Out) { *Out << c.Name; }

// The worked example: a small page with a title, a description, a paragraph,
// an image and a line of references.
const std::string ExamplePage =
    "<html><head><title>My Page</title>\r\n"
    "<meta name=\"description\" content=\"A test\">\r\n"
    "</head><body><p>Hello &amp; welcome,\r\n"
    "  dear   reader</p><img src=\"logo.gif\" alt=\"Logo\"><br>Fine &copy; &nbsp;&nbsp;bye\r\n"
    "</body></html>";
// How the end comes about: the space before &nbsp; is text of its own and each &nbsp; decodes to
// one more, after spaces were collapsed, so three spaces stand before "bye". The line end after
// "bye" is dropped. The empty line after "Image: Logo" is that line's own end followed by the
// break of <br>. The meta tag breaks as well, because "description" holds a p, hence the empty
// line above it.
const std::string ExampleText =
    "Title: My Page\r\n\r\nContent:\r\n\r\nDescription: A test\r\n\r\n"
    "Hello & welcome, dear reader\r\nImage: Logo\r\n\r\nFine \xA9   bye";

// A run starts as if already inside a tag, so everything up to the first > is swallowed. That is
// why most pages begin with <x>, why text without any tag gives nothing, and why "title>T" makes a
// title block while "<title>T" does not: there the < counts as part of the tag. A break is only
// remembered, and becomes one \r\n when more output follows; at the start or end of the text it
// leaves nothing. An ampersand made by &amp; may begin another reference: &amp;lt; becomes &lt;
// and then <, but &amp;quot; stops at &quot;.
const Case Cases[] = {
    {"WorkedExample", ExamplePage, ExampleText},
    {"EmptyPage", "", ""},
    {"OnlyText", "no tags at all", ""},
    {"LeadingTextIsPartOfFirstTag", "lost text<b>kept", "kept"},
    {"LeadingBreakWritesNoLineEnd", "<p>a", "a"},
    {"NothingAfterLastParagraph", "<x>a<p>", "a"},
    {"PageEndsAfterGt", "<x>a<b>", "a"},
    {"PageEndsInsideTag", "<p>hi<img alt=\"x\"", "hiImage: x\r\n"},
    {"PageEndsOnLt", "<x>a<", "a"},
    // whitespace
    {"SpacesCollapse", "<x>a   b \t c", "a b \t c"},
    {"SpacesCollapseAcrossTags", "<x>a <b> c", "a c"},
    {"LineEndsJoinWords", "<x>a\r\nb\nc\rd", "abcd"},
    {"SpaceBesideLineEnd", "<x>a \r\n b", "a b"},
    {"LeadingSpaceKept", "<x> a", " a"},
    {"HighBytesAndTabsKept", "<x>\x80\xff\t\x01", "\x80\xff\t\x01"},
    // line breaks
    {"SeveralBreaksGiveOneLineEnd", "<x>a<br><br><p>b", "a\r\nb"},
    {"EndTagOfP", "<x>a</p>b", "a\r\nb"},
    {"SpanBreaksThroughP", "<x>a<span>b", "a\r\nb"},
    {"HrefBreaksThroughHr", "<x>a<a href=\"x\">b", "a\r\nb"},
    {"StrongBreaksThroughTr", "<x>a<strong>b", "a\r\nb"},
    {"InlineTagsDoNotBreak", "<x>a<b>b<i>c<font>d<a name=x>e", "abcde"},
    {"BreakWaitsForText", "<x>a<br> <b>", "a\r\n "},
    // title
    {"TitleBlock", "<html><title>T</title>x", "Title: T\r\n\r\nContent:\r\nx"},
    {"TitleMixedCase", "<x><TiTlE>T", "Title: T\r\n\r\nContent:\r\n"},
    {"EmptyTitleStillWritten", "<x><title></title>", "Title: \r\n\r\nContent:\r\n"},
    {"TitleWithAttributes", "<x><title id=1>T", "T"},
    {"TitleWithSpace", "<x><title >T", "T"},
    {"TitleAtFirstByte", "<title>T</title>", "T"},
    {"TitleWithoutLtAtFirstByte", "title>T", "Title: T\r\n\r\nContent:\r\n"},
    {"TitleDropsAttrLine", "<x><title>T", "Title: T\r\n\r\nContent:\r\n"},
    {"TitleAtEndOfPage", "<x><title>", "Title: \r\n\r\nContent:\r\n"},
    {"TitleAfterBreak", "<x>a<br><title>T", "a\r\nTitle: T\r\n\r\nContent:\r\n"},
    // labelled attribute values
    {"Image", "<x><img alt=\"A b\">t", "Image: A b\r\nt"},
    {"ImageUpperCase", "<x><IMG ALT=\"Q\">", "Image: Q\r\n"},
    {"ImageValueKeepsCase", "<x><img alt=\"MiXeD\">", "Image: MiXeD\r\n"},
    {"AltNeedsExactForm", "<x><img alt = \"A\"><img alt='B'><img alt=C>", ""},
    {"EmptyAltGivesNoLine", "<x><img alt=\"\">t", "t"},
    {"ValueCutByGt", "<x><img alt=\"a>b\">", "b\">"},
    {"Description", "<x><meta name=\"description\" content=\"D\">", "Description: D\r\n"},
    {"Keywords", "<x><meta name=\"keywords\" content=\"k1, k2\">", "Keywords: k1, k2\r\n"},
    {"MetaNeedsOneSpace", "<x><meta name=\"keywords\"  content=\"k\"><meta name=keywords content=\"k\">", ""},
    {"LaterRowWins", "<x><meta alt=\"i\" name=\"description\" content=\"d\">", "Description: d\r\n"},
    {"AttrLineAfterBreak", "<x>a<img alt=\"i\" src=\"p\">b", "a\r\nImage: i\r\nb"},
    {"AttrValueDecoded", "<x><img alt=\"&lt;3\">", "Image: <3\r\n"},
    {"ValueWithoutClosingQuote", "<x><img alt=\"open>", ""},
    // references
    {"AmpThenLt", "<x>&amp;lt;", "<"},
    {"AmpThenAmp", "<x>&amp;amp;", "&"},
    {"LtThenAmp", "<x>&lt;&amp;", "<&"},
    {"NameWithoutSemicolon", "<x>&nbspx", "&nbspx"},
    {"NumericNotDecoded", "<x>&#60;&#x3c;", "&#60;&#x3c;"},
    {"UnknownName", "<x>&bogus;&;&", "&bogus;&;&"},
    {"TwoNbsp", "<x>a&nbsp;&nbsp;b", "a  b"},
    {"ShyAndCopy", "<x>&shy;&copy;", "\xAD\xA9"},
    {"OnlyLt", "<x>&lt;", "<"},
    {"DecodedLtStartsNoTag", "<x>&lt;b&gt;c", "<b>c"},
    {"AnyCase", "<x>&AMP;&Lt;&NBSP;", "&< "},
    {"CapitalLetter", "<x>&Eacute;&EACUTE;", "\xC9\xC9"},
    {"SmallLetter", "<x>&eacute;&eACUTE;", "\xE9\xE9"},
    {"SingleRowLettersAnyCase", "<x>&szlig;&SZLIG;&yuml;&Yuml;", "\xDF\xDF\xFF\xFF"},
    {"QuotMadeFromAmpStays", "<x>&amp;quot;&quot;", "&quot;\""},
    {"CascadeToLetter", "<x>&amp;Auml;&amp;amp;ouml;", "\xC4\xF6"},
    {"AmpBeforeReference", "<x>&&lt;", "&<"},
    {"ReferenceAcrossLineEnd", "<x>&am\r\np;", "&"},
    {"ReferenceBrokenBySpace", "<x>&am p;", "&am p;"},
    {"ReferenceEndsTextRun", "<x>&amp<b>;", "&amp;"},
    {"TooLongName", "<x>&agravex;", "&agravex;"},
};

class RunCases : public testing::TestWithParam<Case> {};

// Reads the page without forced cuts; the cuts are left to the Streaming tests over the same
// table.
TEST_P(RunCases, GivesExactText) {
  const Case& c = GetParam();
  std::string Text;
  // Done is expected of every row, also of an empty page and of one that ends inside a tag: no
  // markup counts as an error.
  EXPECT_EQ(Convert(c.Page, Text), ConvertStatus::Done);
  EXPECT_EQ(Text, c.Text);
}

// The lambda replaces the default numbering, so a row can be run by its name, as in
// Pages/RunCases.GivesExactText/TwoNbsp.
INSTANTIATE_TEST_SUITE_P(Pages, RunCases, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& Info) { return std::string(Info.param.Name); });

// The options of a run. Script and style tags hold P and TYPE holds P, so
// most of them break the line as they would without the option.
struct OptionCase {
  const char* Name;
  // Members a row does not set keep their defaults; {} is a run without options.
  htm2txt::ConvertOptions Options;
  std::string Page;
  std::string Text;
};

void PrintTo(const OptionCase& c, std::ostream* Out) { *Out << c.Name; }

// Both fills the first two members by position, so it depends on their order in ConvertOptions;
// the other two name the member they set.
constexpr htm2txt::ConvertOptions Utf8{.Utf8 = true}, Skip{.SkipScripts = true}, Both{true, true};

// Skipping drops the text inside the element but not the effect of its tags: <script> and
// </script> hold a p and still leave one line end, while a bare <style> joins its neighbours,
// giving "ab". Attribute lines and title blocks inside are written too. In "if (a<b)
// c();</script>d" the < opens a tag that runs to the > of the closer, so the closer has to be
// found anywhere within a tag, not just at its start.
const OptionCase OptionCases[] = {
    // decoded references as UTF-8; the page's own bytes as they are
    {"Utf8Copy", Utf8, "<x>&copy;&shy;", "\xC2\xA9\xC2\xAD"},
    {"Utf8LetterRows", Utf8, "<x>&Eacute;&eacute;&szlig;&yuml;", "\xC3\x89\xC3\xA9\xC3\x9F\xC3\xBF"},
    {"Utf8AsciiRowsStayOneByte", Utf8, "<x>&amp;&lt;&gt;&quot;a&nbsp;&nbsp;b", "&<>\"a  b"},
    {"Utf8PageBytesUnchanged", Utf8, "<x>\xA9\xC3\xA9\xFF&copy;", "\xA9\xC3\xA9\xFF\xC2\xA9"},
    {"Utf8Cascade", Utf8, "<x>&amp;eacute;&amp;amp;copy;", "\xC3\xA9\xC2\xA9"},
    {"Utf8NotReferencesStay", Utf8, "<x>&#233;&eacutex;&eacute", "&#233;&eacutex;&eacute"},
    {"Utf8InTitleAndAttrLine", Utf8, "<x><title>&Eacute;</title><img alt=\"&eacute;\">",
     "Title: \xC3\x89\r\n\r\nContent:\r\nImage: \xC3\xA9\r\n"},
    // scripts and styles left out
    {"ScriptsKeptByDefault", {}, "<x>a<style>p{}</style>b", "ap{}b"},
    {"StyleSkipped", Skip, "<x>a<style>p{}</style>b", "ab"},
    {"ScriptSkippedItsBreakCounts", Skip, "<x>a<script>var x;</script>b", "a\r\nb"},
    {"StyleWithTypeBreaks", Skip, "<x>a<style type=\"text/css\">p{}</style>b", "a\r\nb"},
    {"OpeningForms", Skip, "<x>a<SCRIPT>b</script>c<script/>d</script>e<script src=x>f</SCRIPT >g",
     "a\r\nc\r\ne\r\ng"},
    {"LtInsideScriptRunsToCloser", Skip, "<x>a<script>if (a<b) c();</script>d", "a\r\nd"},
    {"CloserAnywhereInTag", Skip, "<x>a<script>b<!-- </script> -->c", "a\r\n -->c"},
    {"CloserNeedsSpaceOrGt", Skip, "<x>a<script>b</scripts>c</script\t>d</script>e", "a\r\ne"},
    {"OnlyItsOwnCloser", Skip, "<x><style>a</script>b</style>c", "c"},
    {"ElementInsideIsSkippedWithIt", Skip, "<x><script>a<style>b</script>c</style>d", "cd"},
    {"ScriptNeverCloses", Skip, "<x>a<script>b<p>c</style>d", "a"},
    {"TagsLikeScriptsAreNot", Skip, "<x>a<scripts>b<scriptx>c<noscript>d</noscript>e<styles>f",
     "a\r\nb\r\nc\r\nd\r\nef"},
    {"ScriptAtFirstByteIsNotSkipped", Skip, "<script>a</script>b", "a\r\nb"},
    {"SpaceCollapsesAcrossSkipped", Skip, "<x>a <style> x </style> b", "a b"},
    {"AttrLineInsideStillWritten", Skip, "<x>a<script><img alt=\"i\">b</script>c", "a\r\nImage: i\r\n\r\nc"},
    {"TitleInsideHasEmptyText", Skip, "<x><script><title>T</title></script>c", "Title: \r\n\r\nContent:\r\n\r\nc"},
    {"BothOptions", Both, "<x>&copy;<style>&copy;</style>&copy;", "\xC2\xA9\xC2\xA9"},
};

class OptionRunCases : public testing::TestWithParam<OptionCase> {};

// Each row runs once uncut and then once for every place the page can be cut in two.
TEST_P(OptionRunCases, GivesExactTextWhereverThePageIsCut) {
  const OptionCase& c = GetParam();
  std::string Text;
  EXPECT_EQ(Convert(c.Page, Text, {}, c.Options), ConvertStatus::Done);
  EXPECT_EQ(Text, c.Text);
  for (std::size_t Cut = 1; Cut < c.Page.size(); ++Cut) {
    // Text still holds the result of the run before, so the comparison also needs Convert to
    // replace it and not append to it.
    Convert(c.Page, Text, {Cut}, c.Options);
    ASSERT_EQ(Text, c.Text) << "cut at " << Cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Options, OptionRunCases, testing::ValuesIn(OptionCases),
                         [](const testing::TestParamInfo<OptionCase>& Info) { return std::string(Info.param.Name); });

// Reads may deliver fewer bytes than asked for; wherever the page is cut,
// the text must be the same.
TEST(Streaming, EverySplitOfTheCasesGivesTheSameText) {
  for (const Case& c : Cases) {
    // Cuts run from 1 to size - 1, so both parts hold at least one byte. Pages of no or one byte
    // have no such cut and skip the loop.
    for (std::size_t Cut = 1; Cut < c.Page.size(); ++Cut) {
      std::string Text;
      testpage::Convert(c.Page, Text, {Cut});
      ASSERT_EQ(Text, c.Text) << c.Name << " cut at " << Cut;
    }
  }
}

// The meta tag holds a description and an alt value, and only the description gives a line. The
// fillers of 300 bytes keep both far from the ends of the tag.
TEST(Streaming, ByteByByteReadsOfALongTag) {
  // Markers, values and break rows all straddling reads of one byte.
  std::string Page = "<x>a<meta " + std::string(300, 'x') +
                     " name=\"description\" content=\"d&amp;d\" alt=\"i\"" + std::string(300, 'y') + ">t";
  std::string Whole, Bytes;
  testpage::Convert(Page, Whole);
  // One entry of size 1 for every byte of the page.
  testpage::Convert(Page, Bytes, std::vector<std::size_t>(Page.size(), 1));
  // The uncut result is held against the literal text first; comparing the two runs alone would
  // pass if both were wrong in the same way.
  EXPECT_EQ(Whole, "a\r\nDescription: d&d\r\nt");
  EXPECT_EQ(Bytes, Whole);
}

// Pages around the chunk size, with a tag and a reference straddling each
// chunk border, read in real chunks.
TEST(Streaming, ChunkBorders) {
  for (int Chunks = 1; Chunks <= 3; ++Chunks) {
    for (int Delta = -1; Delta <= 1; ++Delta) {
      // The sum is made in signed arithmetic because Delta may be -1, and converted only
      // afterwards. The sizes are one byte below, at and one byte above each multiple.
      std::size_t Size = static_cast<std::size_t>(htm2txt::ChunkSize * Chunks + Delta);
      std::string Page = "<x>";
      std::string Expected;
      // A unit is 11 bytes long and is added only while more than 40 are left, so 30 to 40 bytes
      // remain for the padding and the subtraction below cannot wrap.
      while (Page.size() + 40 < Size) {
        Page += "ab <br>&lt;";
        // Expected lags behind the page: the "\r\n<" made by one unit's <br>&lt; is added together
        // with the next unit's "ab ". Two units give "ab \r\n<ab " here, and the last "\r\n<"
        // comes with the padding.
        Expected += Expected.empty() ? "ab " : "\r\n<ab ";
      }
      // Pad to the exact size with text.
      std::size_t Pad = Size - Page.size();
      Page += std::string(Pad, 'z');
      Expected += (Expected.empty() ? "" : "\r\n<") + std::string(Pad, 'z');
      ASSERT_EQ(Page.size(), Size);
      std::string Text;
      EXPECT_EQ(Convert(Page, Text), ConvertStatus::Done);
      EXPECT_EQ(Text, Expected) << "size " << Size;
    }
  }
}

// The first byte closes the opening tag at once, so all the rest is text.
TEST(Streaming, ReadsEachChunkOnceInOrder) {
  std::string Page(htm2txt::ChunkSize * 2 + 5, 'a');
  Page[0] = '>';
  testpage::MemoryPage Source(Page);
  std::string Text;
  htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(), testpage::StringWriter(Text));
  // The last request is for the 5 bytes left, not for a full chunk, and no further read follows to
  // look for the end.
  EXPECT_EQ(Source.Requests, (std::vector<int32_t>{htm2txt::ChunkSize, htm2txt::ChunkSize, 5}));
  EXPECT_EQ(Text, Page.substr(1));
}

// Progress is given the running total, not the size of each read. The page is 2 chunks and 7 bytes
// long, so the third and last call tells its full size.
TEST(Streaming, ProgressToldAfterEveryReadAndTextUnchanged) {
  std::string Page = "<x>" + std::string(htm2txt::ChunkSize * 2, 'a') + "<p>b";
  std::vector<int64_t> Told;
  htm2txt::ConvertOptions Options;
  Options.ProgressContext = &Told;
  // The lambda captures nothing, so that it can serve as a plain function pointer; the vector
  // reaches it through the context.
  Options.Progress = [](void* Context, int64_t BytesRead) { static_cast<std::vector<int64_t>*>(Context)->push_back(BytesRead); };
  std::string Text, Plain;
  EXPECT_EQ(Convert(Page, Text, {}, Options), ConvertStatus::Done);
  EXPECT_EQ(Convert(Page, Plain), ConvertStatus::Done);
  EXPECT_EQ(Text, Plain);
  const int64_t Chunk = htm2txt::ChunkSize;
  EXPECT_EQ(Told, (std::vector<int64_t>{Chunk, 2 * Chunk, static_cast<int64_t>(Page.size())}));
}

TEST(Streaming, SizeTakenAtOpenRules) {
  // The page grew after its size was taken: the rest is not read.
  testpage::MemoryPage Source("<x>abcdef");
  std::string Text;
  // The 6 bytes announced are "<x>abc"; "def" lies beyond them.
  htm2txt::ConvertStream(6, Source.Reader(), testpage::StringWriter(Text));
  EXPECT_EQ(Text, "abc");
}

TEST(Statuses, ReadFailureKeepsTextSoFar) {
  std::string Page = "<x>" + std::string(htm2txt::ChunkSize, 'a') + "<p>lost";
  testpage::MemoryPage Source(Page);
  // Requests count from 1, so the first chunk arrives and the second does not.
  Source.FailAtRequest = 2;
  std::string Text;
  EXPECT_EQ(htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(), testpage::StringWriter(Text)),
            ConvertStatus::SourceReadFailed);
  // The first chunk is "<x>" and ChunkSize - 3 letters. The three letters left over and "<p>lost"
  // were in the chunk that failed.
  EXPECT_EQ(Text, std::string(htm2txt::ChunkSize - 3, 'a'));
}

TEST(Statuses, WriteFailureIsReportedAndPageReadToEnd) {
  std::string Page = "<x>" + std::string(300000, 'a');
  testpage::MemoryPage Source(Page);
  auto Refuse = [](void*, const char*, std::size_t) { return false; };
  // The writer refuses every call, so the failure comes early, yet the status is given only after
  // the whole page has been read, as the offset shows.
  EXPECT_EQ(htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Source.Reader(), htm2txt::TextWriter{nullptr, Refuse}),
            ConvertStatus::DestinationFailed);
  EXPECT_EQ(Source.Offset, Page.size());
}

TEST(Statuses, ReadFailureBeforeWriteFailureCounts) {
  // The title block is written after the page ended on a failed read.
  testpage::MemoryPage Source("<x><title>");
  Source.FailAtRequest = 1;
  auto Refuse = [](void*, const char*, std::size_t) { return false; };
  EXPECT_EQ(htm2txt::ConvertStream(10, Source.Reader(), htm2txt::TextWriter{nullptr, Refuse}),
            ConvertStatus::SourceReadFailed);
}

// Nothing is thrown out of a run: a reader or writer that throws is a read
// or write that failed, and the text so far is kept.
TEST(Statuses, CallbacksThatThrow) {
  // Hides the Case and Cases of the whole file within this test.
  struct Case {
    const char* Name;
    bool ReaderThrows;  // else the writer throws, at its first call
    // A function and not a stored exception, so each row can throw its own type. The int shows
    // that catching std::exception alone would not be enough.
    std::function<void()> Throw;
    ConvertStatus Status;
  };
  const Case Cases[] = {
      {"writer, runtime_error", false, [] { throw std::runtime_error("disk"); }, ConvertStatus::DestinationFailed},
      {"writer, bad_alloc", false, [] { throw std::bad_alloc(); }, ConvertStatus::DestinationFailed},
      {"writer, an int", false, [] { throw 7; }, ConvertStatus::DestinationFailed},
      {"reader, runtime_error", true, [] { throw std::runtime_error("read"); }, ConvertStatus::SourceReadFailed},
      {"reader, bad_alloc", true, [] { throw std::bad_alloc(); }, ConvertStatus::SourceReadFailed},
  };
  // Two chunks, the second read throws; or a page of several output buffers.
  const std::string Page = "<x>" + std::string(htm2txt::ChunkSize, 'a') + std::string(200000, 'b');
  for (const Case& c : Cases) {
    // Everything the two callbacks share, reached through their void pointer. It is made anew for
    // each row, so no count or text carries over.
    struct Context {
      const Case* Test;
      testpage::MemoryPage Source;
      std::string Text;
      int Reads = 0;
    } Run{&c, testpage::MemoryPage(Page), "", 0};
    htm2txt::PageReader Reader{&Run, [](void* p, char* Buffer, int32_t Count) {
                                 auto& r = *static_cast<Context*>(p);
                                 // Reads is counted only in the rows where the reader throws. The
                                 // first read goes through, so there is text that must survive the
                                 // second.
                                 if (r.Test->ReaderThrows && ++r.Reads == 2) r.Test->Throw();
                                 return testpage::MemoryPage::Read(&r.Source, Buffer, Count);
                               }};
    htm2txt::TextWriter Writer{&Run, [](void* p, const char* Bytes, std::size_t Count) {
                                 auto& r = *static_cast<Context*>(p);
                                 if (!r.Test->ReaderThrows) r.Test->Throw();
                                 r.Text.append(Bytes, Count);
                                 return true;
                               }};
    // No row expects Done, so if an exception escaped and the assignment never happened, the
    // status check would fail too.
    ConvertStatus Status = ConvertStatus::Done;
    EXPECT_NO_THROW(Status = htm2txt::ConvertStream(static_cast<int64_t>(Page.size()), Reader, Writer)) << c.Name;
    EXPECT_EQ(Status, c.Status) << c.Name;
    if (c.ReaderThrows) {
      EXPECT_EQ(Run.Text, std::string(htm2txt::ChunkSize - 3, 'a')) << c.Name;
    } else {
      EXPECT_EQ(Run.Source.Offset, Page.size()) << c.Name << ": the page is read to its end";
    }
  }
}

// Tags are passed as the run sees them: without the <, up to and including the >. With a < in
// front or without the >, "title" is not a title.
TEST(ClassifyTag, WholeTags) {
  struct TagCase {
    const char* Tag;
    bool Breaks;
    // Empty when the tag gives no line. The line end is not part of it; the run adds that.
    const char* AttrLine;
    bool IsTitle;
  };
  // The keywords marker wins over an alt in the same tag. Of two alt values the first counts, even
  // when it is empty: it then gives no line, and the second is not tried.
  const TagCase Tags[] = {
      {"p>", true, "", false},
      {"/P>", true, "", false},
      {"span>", true, "", false},
      {"b>", false, "", false},
      {"/font>", false, "", false},
      {"h7>", true, "", false},
      {"title>", false, "", true},
      {"TITLE>", false, "", true},
      {"<title>", false, "", false},
      {"title", false, "", false},
      {"img alt=\"x\">", false, "Image: x", false},
      {"meta name=\"keywords\" content=\"a\" alt=\"b\">", false, "Keywords: a", false},
      {"img alt=\"a\" alt=\"b\">", false, "Image: a", false},
      {"img alt=\"\" alt=\"b\">", false, "", false},
      {"", false, "", false},
  };
  for (const TagCase& t : Tags) {
    htm2txt::TagClass Class = htm2txt::ClassifyTag(t.Tag);
    EXPECT_EQ(Class.Breaks, t.Breaks) << t.Tag;
    EXPECT_EQ(Class.AttrLine, t.AttrLine) << t.Tag;
    EXPECT_EQ(Class.IsTitle, t.IsTitle) << t.Tag;
  }
}

TEST(DecodeEntities, LongRunsStayLinear) {
  // A million references decode in one pass (the row-by-row rule would take
  // hours here); the result is checked, not the time.
  std::string Text;
  for (int i = 0; i < 1000000; ++i) Text += "&lt;";
  // Works in place: 4,000,000 bytes shrink to 1,000,000. Erasing after each reference would move
  // the whole tail a million times.
  htm2txt::DecodeEntities(Text);
  EXPECT_EQ(Text, std::string(1000000, '<'));
}

}  // namespace
