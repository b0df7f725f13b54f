// Books: the zip reader on good and bad zips, and small books made here from
// their parts, read back as text, their faults reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/epub/chapter.h"
#include "convert/epub/package.h"
#include "convert/document.h"
#include "convert/xml/reader.h"
#include "convert/source/zip_reader.h"
#include "tests/book_maker.h"
#include "tests/zip_writer.h"

namespace {

using htm2txt::ConvertStatus;
using htm2txt::zip::Fault;
using ziptest::Entry;
using namespace booktest;

// Backs both ways of reading the tests use: ReadAt takes bytes at an offset and leaves the object
// as it was, ReadOn goes forward from Position. The zip tests open an archive over it, the
// conversion tests hand it over as a stream without a name.
struct Memory {
  std::string Bytes;
  // Moved only by ReadOn, by as much as it copied, so it never passes Bytes.size() and the
  // subtraction there cannot wrap.
  std::size_t Position = 0;
};

// Context must be the Memory that Access put beside this function. The answer is the number of
// bytes copied: fewer than Count near the end, 0 at the end or past it.
int32_t ReadAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  const std::string& Bytes = static_cast<Memory*>(Context)->Bytes;
  // The cast turns a negative offset into a huge one, so this one test refuses both ends of the
  // range. It also has to come before the subtraction below, which would wrap for an offset past
  // the end.
  if (static_cast<uint64_t>(Offset) >= Bytes.size()) return 0;
  // With 10 bytes held, Offset 8 and Count 4, the smaller of 4 and 2 is taken, so 2 bytes are
  // copied.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count), Bytes.size() - static_cast<std::size_t>(Offset));
  std::memcpy(Buffer, Bytes.data() + Offset, n);
  return static_cast<int32_t>(n);
}

// Reads a stream in small pieces, so the spool and the prefix are exercised.
int32_t ReadOn(void* Context, char* Buffer, int32_t Count) {
  Memory& M = *static_cast<Memory*>(Context);
  // The smallest of what is asked for, what is left and 100. A stream of 250 bytes read with a
  // Count of 4096 comes as 100, 100, 50 and then 0, and the 0 is how its end shows.
  const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(Count), M.Bytes.size() - M.Position, 100});
  std::memcpy(Buffer, M.Bytes.data() + M.Position, n);
  M.Position += n;
  return static_cast<int32_t>(n);
}

// The sink for an entry's bytes and for converted text; Context is the std::string that grows. It
// answers true for every piece, so when a test sees the work stop early, the stop came from the
// code under test and not from here.
bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

// The result points at M and takes its size now. M must outlive whatever reads through it, and its
// Bytes must not change in the meantime.
htm2txt::zip::RandomAccess Access(Memory& M) {
  return {&M, ReadAt, static_cast<int64_t>(M.Bytes.size())};
}

// Every entry's bytes, or the first fault.
Fault ReadAll(const std::string& Zip, std::vector<std::string>& Contents) {
  // Declared before the archive, because Read still goes through the pointer to M after Open has
  // returned.
  Memory M{Zip};
  htm2txt::zip::Archive A;
  // A fault found while opening ends the work before any entry is read, with Contents untouched.
  // The caller cannot tell whether a fault came from Open or from Read.
  if (Fault F = A.Open(Access(M)); F != Fault::None) return F;
  for (const htm2txt::zip::Entry& E : A.Entries()) {
    std::string Data;
    // Each entry collects into its own string. On a fault the bytes already delivered for that
    // entry are dropped, while the entries read before it stay in Contents.
    if (Fault F = A.Read(E, {&Data, Append}); F != Fault::None) return F;
    Contents.push_back(Data);
  }
  return Fault::None;
}

// Makes text that looks varied and yet is the same on each run: a generator with a fixed seed
// picks the number after each "word". Because the seed is fixed, a shorter filler is the beginning
// of a longer one, and a Size of 0 gives an empty string.
std::string Filler(std::size_t Size) {
  std::string S;
  uint32_t x = 1;
  while (S.size() < Size) {
    // Unsigned arithmetic, so the overflow wraps in a defined way. The first step gives
    // 1103527590, whose upper 16 bits are 16838, and so the text begins with "word838 ".
    x = x * 1103515245 + 12345;
    S += "word" + std::to_string((x >> 16) % 1000) + ' ';
  }
  // The loop adds whole words and may overshoot, so the text is cut to exactly Size, possibly in
  // the middle of a word.
  S.resize(Size);
  return S;
}

// ---------------------------------------------------------------------------
// The zip reader.

TEST(ZipReader, ReadsEachKindOfEntry) {
  const std::string Big = Filler(1 << 20);  // many pieces in and out
  std::vector<Entry> Small;  // small reads through the read-ahead window, across its edges
  // The sizes run from 0 to 299 five times over. As 300 is even, i % 300 is odd exactly when i is,
  // so the entries of even size, the empty ones among them, are deflated and those of odd size are
  // stored.
  for (int i = 0; i < 1500; ++i) {
    std::string Name = "s";
    Name.append(std::to_string(i));
    Small.push_back({Name, Filler(static_cast<std::size_t>(i % 300)), i % 2 == 0});
  }
  struct Case {
    const char* Name;
    std::vector<Entry> Entries;
    // Given to the zip writer for the whole archive, not for one entry.
    bool Zip64;
  };
  // After the name and the data, an entry's third value chooses deflate or store, and the fourth
  // puts the sizes and checksum after the data. The two long runs in the last case are just past
  // one and two times 65536: 65536 + 1 and 131072 + 29 bytes.
  const Case Cases[] = {
      {"Stored", {{"a.txt", "stored bytes", false}}, false},
      {"Deflated", {{"a.txt", "deflated deflated deflated", true}}, false},
      {"Empty", {{"empty", "", true}, {"empty2", "", false}}, false},
      {"DataDescriptor", {{"a", "after the data", true, true}, {"b", "stored too", false, true}}, false},
      {"Zip64", {{"a", "zip64 sizes", true}, {"b", "and offsets", false}}, true},
      {"LargeEntryInPieces", {{"big", Big, true}, {"big2", Big, false}}, false},
      {"ManySmallEntries", Small, false},
      // inflate reads the stream's last bytes while its output is full at a
      // piece's end; the rest comes on the next call
      {"LastOutputAfterTheLastInput", {{"a", std::string(65'537, 'a'), true}, {"s", std::string(131'101, ' '), true}}, false},
  };
  for (const Case& c : Cases) {
    std::vector<std::string> Contents;
    // An assertion that ends the test, since after a fault Contents holds only part of the entries
    // and comparing them would say nothing more.
    ASSERT_EQ(ReadAll(ziptest::Zip(c.Entries, c.Zip64), Contents), Fault::None) << c.Name;
    // Must hold before the loop below, which uses an index into Contents to look up c.Entries as
    // well.
    ASSERT_EQ(Contents.size(), c.Entries.size()) << c.Name;
    // The comparison is made inside EXPECT_TRUE, so a failure prints the case and the index.
    // EXPECT_EQ would print both strings, which are a mebibyte long in one of the cases.
    for (std::size_t i = 0; i < Contents.size(); ++i) EXPECT_TRUE(Contents[i] == c.Entries[i].Data) << c.Name << " " << i;
  }
}

// Each case is a zip with one thing wrong, or no zip at all, and names the one fault that ReadAll
// must return for it, so the faults are also checked against being taken for one another.
TEST(ZipReader, RefusesBadZips) {
  // One deflated and one stored entry. Half of this zip must be reported as cut short and not as
  // something other than a zip, although the directory at its end is gone.
  const std::string Good = ziptest::Zip({{"a", Filler(5000), true}, {"b", "second", false}});
  std::string Shifted = Good;  // the directory names an offset past the end
  Shifted[Shifted.size() - 6] = '\x7F';
  struct Case {
    const char* Name;
    std::string Zip;
    Fault Expected;
  };
  // The values after an entry's first four each spoil one thing, and the others keep the values
  // that do no harm. "abcdef" with -2 declares 4 bytes and holds 6, so it runs past its size; a
  // filler of 3000 bytes with 5 declares 3005 and comes up short. The entry b placed at offset 0
  // lands on top of a, where the other cases pass -1.
  const Case Cases[] = {
      {"NotAZip", "<html><body>a page</body></html>", Fault::NotZip},
      {"EmptyFile", "", Fault::NotZip},
      {"CutInTheMiddle", Good.substr(0, Good.size() / 2), Fault::Truncated},
      {"DirectoryPastTheEnd", Shifted, Fault::Truncated},
      {"BadCrc", ziptest::Zip({{"a", "data", true, false, 1}}), Fault::BadCrc},
      {"BadCrcStored", ziptest::Zip({{"a", "data", false, false, 0x100}}), Fault::BadCrc},
      {"BadDeflate", ziptest::Zip({{"a", Filler(3000), true, false, 0, 0, true}}), Fault::BadDeflate},
      {"InflatesPastItsSize", ziptest::Zip({{"a", Filler(3000), true, false, 0, -1}}), Fault::OverDeclared},
      {"StoredPastItsSize", ziptest::Zip({{"a", "abcdef", false, false, 0, -2}}), Fault::OverDeclared},
      {"ShorterThanItsSize", ziptest::Zip({{"a", Filler(3000), true, false, 0, 5}}), Fault::ShortData},
      {"Overlapping", ziptest::Zip({{"a", Filler(3000), true}, {"b", "x", true, false, 0, 0, false, 0}}),
       Fault::Overlap},
      {"Encrypted", ziptest::Zip({{"a", "secret", false, false, 0, 0, false, -1, 1}}), Fault::Encrypted},
      {"OtherMethod", ziptest::Zip({{"a", "bzip2?", false, false, 0, 0, false, -1, 0, 12}}), Fault::Unsupported},
  };
  for (const Case& c : Cases) {
    std::vector<std::string> Contents;
    // Only the fault is compared. Contents may already hold entries read before it, as nothing
    // here requires them to be absent.
    EXPECT_EQ(ReadAll(c.Zip, Contents), c.Expected) << c.Name;
  }
}

// Four things must hold together: the bytes are a zip, its first entry is the one named mimetype,
// that entry is stored, and it holds exactly the type of an EPUB. Each refusal below breaks one of
// them.
TEST(ZipReader, KnowsABookByItsFirstEntry) {
  // Stored, as the EPUB container format asks, so that the type can be read near the start of the
  // file without inflating anything.
  const Entry Type{"mimetype", "application/epub+zip", false};
  EXPECT_TRUE(htm2txt::zip::LooksLikeBook(ziptest::Zip({Type, {"x", "y"}})));
  // Same name, place and text as the good one; only the deflating makes the difference.
  EXPECT_FALSE(htm2txt::zip::LooksLikeBook(ziptest::Zip({{"mimetype", "application/epub+zip", true}})));
  EXPECT_FALSE(htm2txt::zip::LooksLikeBook(ziptest::Zip({{"x", "y"}, Type})));
  EXPECT_FALSE(htm2txt::zip::LooksLikeBook(ziptest::Zip({{"mimetype", "application/zip", false}})));
  EXPECT_FALSE(htm2txt::zip::LooksLikeBook("<html>"));
}

// Base is the folder of the package document, ending in a slash, or empty when the package lies at
// the zip's root. The result has to be the exact name of an entry in the zip, with no fragment, no
// escapes and no dot segments.
TEST(EpubPaths, ResolvedAgainstThePackage) {
  struct Case {
    const char* Base;
    const char* Href;
    const char* Name;
  };
  // "ch%201.xhtml#part" loses its fragment and its escape becomes a space. "../../../up.xhtml"
  // climbs further than OEBPS/ is deep and stops at the root. In "100%.xhtml" the percent sign has
  // no two hex digits after it, so it stays as it is. "%C3%A9" becomes two bytes, which together
  // are one UTF-8 character.
  const Case Cases[] = {
      {"OEBPS/", "text/ch1.xhtml", "OEBPS/text/ch1.xhtml"},
      {"OEBPS/", "ch%201.xhtml#part", "OEBPS/ch 1.xhtml"},
      {"OEBPS/a/", "../b/./c.xhtml", "OEBPS/b/c.xhtml"},
      {"", "ch.xhtml", "ch.xhtml"},
      {"OEBPS/", "../../../up.xhtml", "up.xhtml"},
      {"OEBPS/", "%C3%A9t%C3%A9.xhtml", "OEBPS/\xC3\xA9t\xC3\xA9.xhtml"},
      {"OEBPS/", "100%.xhtml", "OEBPS/100%.xhtml"},
  };
  for (const Case& c : Cases) EXPECT_EQ(htm2txt::epub::ResolveHref(c.Base, c.Href), c.Name) << c.Href;
}

// ---------------------------------------------------------------------------
// Books made from their parts.

struct Result {
  ConvertStatus Status;
  std::string Text;
  // Each message told during the conversion, in order, with a line end after each. An empty string
  // means that nothing was told.
  std::string Problems;
};

// Ends each message with a line feed, so one comparison of strings checks the wording, the order
// and the number of messages at once.
void Tell(void* Context, std::string_view What) {
  *static_cast<std::string*>(Context) += std::string(What) + "\n";
}

// Converts bytes held in memory through the stream interface and collects text and messages in
// strings. The default cap of 1 GiB is far above what the tests that leave it alone produce, so
// they never meet it.
Result Convert(const std::string& Bytes, int64_t MaxText = int64_t{1} << 30, bool Links = false) {
  Result R{ConvertStatus::Done, "junk", "junk"};
  R.Text.clear();
  R.Problems.clear();
  htm2txt::ConvertOptions Options;
  // Lets the expected texts be written with \n. ConvertFile leaves this off, and its tests expect
  // \r\n.
  Options.LfLineEnds = true;
  Options.MaxText = MaxText;
  Options.Links = Links;
  Options.BookProblem = Tell;
  // A pointer into the local result, as is the writer's below; both are used only while
  // ConvertDocument runs, before R is returned.
  Options.BookProblemContext = &R.Problems;
  Memory M{Bytes};
  htm2txt::DocumentSource From;
  // A reader and no path: there is no file name to go by, so page or book must be decided by the
  // bytes.
  From.Reader = {&M, ReadOn};
  htm2txt::DocumentDestination To;
  To.Writer = {&R.Text, Append};
  R.Status = htm2txt::ConvertDocument(From, To, Options).Status;
  return R;
}

// Many cases follow a note. It leaves its place and comes after the text of its chapter, or after
// the last chapter when it lies in a document outside the reading order. It starts with its
// reference's marker, which is not added twice: "1 The note." stays, while " A source." referred
// to as 2 becomes "2 A source.". Notes in a list keep the list's numbers, and the link back to the
// text disappears.
TEST(Book, Text) {
  struct Case {
    const char* Name;
    std::string Book;
    std::string Text;
    // Last in the struct, so rows that leave it out get false. When on, links are numbered afresh
    // in each chapter and listed after its text, one number for each link even if the targets are
    // equal: three links to #s give 1, 2 and 3.
    bool Links = false;
  };
  const std::string Plain = Chapter("<p>One.</p>");
  // The lines of the frame appear only for metadata that exists, and "Content:" only if there is
  // such a line. In EachDocumentReadOnce the spine names a, b, a and a2, but a2's "./a.xhtml"
  // resolves to the same path as a, so the text is just A and B. That is decided by path and not
  // by manifest id.
  const Case Cases[] = {
      {"FrameFromMetadata",
       TwoChapters("<dc:title>The  Book</dc:title><dc:creator>Ann</dc:creator><dc:creator>Bob</dc:creator>"
                   "<dc:description>&lt;p&gt;A &lt;b&gt;fine&lt;/b&gt; book&lt;/p&gt;</dc:description>"
                   "<dc:subject>Tests</dc:subject><dc:subject>Zips</dc:subject><dc:language>en</dc:language>",
                   Plain, Chapter("<p>Two.</p>")),
       "Title: The Book\nAuthor: Ann, Bob\nDescription: A fine book\nKeywords: Tests, Zips\n\nContent:\n"
       "One.\n\nTwo.\n"},
      {"OnlyTheLinesThatExist", TwoChapters("<dc:creator>Ann</dc:creator>", Plain, Chapter("<p>Two.</p>")),
       "Author: Ann\n\nContent:\nOne.\n\nTwo.\n"},
      {"NoMetadataNoFrame", TwoChapters("", Plain, Chapter("<p>Two.</p>")), "One.\n\nTwo.\n"},
      {"ChapterTitlesNotShown",
       TwoChapters("<dc:title>Book</dc:title>", Chapter("<h1>Head</h1><p>a</p>", "<title>Chapter 1</title>"),
                   Chapter("b", "<title>Chapter 2</title><meta name=\"description\" content=\"no\"/>")),
       "Title: Book\n\nContent:\n# Head\n\na\n\nb\n"},
      {"PrefixedPackageAndCdata",
       Book("<?xml version=\"1.0\"?><opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\"><opf:metadata>"
            "<dc:title><![CDATA[Fish & <Chips>]]> &#x263A; &amp;c</dc:title></opf:metadata><opf:manifest>"
            "<opf:item id=\"x\" href=\"x.xhtml\"/></opf:manifest><opf:spine><opf:itemref idref=\"x\"/>"
            "</opf:spine></opf:package>",
            {{"OEBPS/x.xhtml", Plain}}),
       "Title: Fish & <Chips> \xE2\x98\xBA &c\n\nContent:\nOne.\n"},
      {"PackageInUtf16",
       Book(std::string("\xFF\xFE", 2) + [] {
              std::string Wide;
              // Widens the package to little-endian UTF-16, as the mark FF FE in front of it
              // announces: 'T' becomes 54 00. Adding a zero byte to each char is right only while
              // the package is plain ASCII.
              for (char c : Package("<dc:title>Wide</dc:title>", Item("c", "c.xhtml"), "<itemref idref=\"c\"/>"))
                Wide += c, Wide += '\0';
              return Wide;
            }(),
            {{"OEBPS/c.xhtml", Plain}}),
       "Title: Wide\n\nContent:\nOne.\n"},
      {"PackageInTheEncodingItsDeclarationNames",
       Book("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><package><!-- <dc:title>Not this</dc:title> -->"
            "<metadata><dc:title>Caf\xE9 &#233;t&eacute;</dc:title></metadata><manifest>"
            "<item id=\"x\" href=\"x.xhtml\"/></manifest><spine><itemref idref=\"x\"/></spine></package>",
            {{"OEBPS/x.xhtml", Plain}}),
       "Title: Caf\xC3\xA9 \xC3\xA9t\xC3\xA9\n\nContent:\nOne.\n"},
      {"EachDocumentReadOnce",
       Book(Package("", Item("a", "a.xhtml") + Item("b", "b.xhtml") + Item("a2", "./a.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"b\"/><itemref idref=\"a\"/><itemref idref=\"a2\"/>"),
            {{"OEBPS/a.xhtml", Chapter("A")}, {"OEBPS/b.xhtml", Chapter("B")}}),
       "A\n\nB\n"},
      {"PathsPercentDecodedAndRelative",
       Book(Package("", Item("a", "text/ch%201.xhtml") + Item("b", "../top.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
            {{"OEBPS/text/ch 1.xhtml", Chapter("In text")}, {"top.xhtml", Chapter("At top")}}),
       "In text\n\nAt top\n"},
      {"EmptyChapterAddsNoLine",
       Book(Package("", Item("a", "a.xhtml") + Item("e", "e.xhtml") + Item("b", "b.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"e\"/><itemref idref=\"b\"/>"),
            {{"OEBPS/a.xhtml", Chapter("A")}, {"OEBPS/e.xhtml", Chapter("<div> </div>")},
             {"OEBPS/b.xhtml", Chapter("B")}}),
       "A\n\nB\n"},
      {"XmlSelfClosedElementsClose",
       TwoChapters("", Chapter("<p>before</p><p>after</p>", "<title/><script src=\"x.js\"/><style/>"),
                   Chapter("<p>a<span/>b</p><textarea/><p>c<br/>d</p><div/>e")),
       "before\n\nafter\n\nab\n\nc\nd\n\ne\n"},
      {"CdataIsText", TwoChapters("", Chapter("<p><![CDATA[a < b && c]]></p>"), Chapter("<p>x</p>")),
       "a < b && c\n\nx\n"},
      {"ImagesAsInPages", TwoChapters("", Chapter("<p>See <img src=\"a.png\" alt=\"A map\"/></p>"), Plain),
       "See [A map]\n\nOne.\n"},
      {"FootnoteGatheredAtChapterEnd",
       TwoChapters("",
                   Chapter("<p>Text<a epub:type=\"noteref\" href=\"#n1\">1</a> goes on.</p>"
                           "<aside epub:type=\"footnote\" id=\"n1\"><p>1 The note.</p></aside><p>More text.</p>"),
                   Chapter("<p>Next chapter.</p>")),
       "Text^1 goes on.\n\nMore text.\n\n1 The note.\n\nNext chapter.\n"},
      {"AsideAReferencePointsAt",
       TwoChapters("",
                   Chapter("<p>A claim<a href=\"#s\">*</a>.</p><aside id=\"s\"><p>* A source.</p></aside>"
                           "<aside id=\"other\"><p>A sidebar.</p></aside><p>End.</p>"),
                   Plain),
       "A claim*.\n\nA sidebar.\n\nEnd.\n\n* A source.\n\nOne.\n"},
      {"AsideTheChapterPointsAtByItsOwnName",
       TwoChapters("", Chapter("<p>A claim<a href=\"one.xhtml#s\">*</a>.</p><aside id=\"s\"><p>A source.</p></aside>"
                               "<p>End.</p>"),
                   Plain),
       "A claim*.\n\nEnd.\n\n* A source.\n\nOne.\n"},
      {"NoteGetsItsReferencesMarker",
       TwoChapters("",
                   Chapter("<p>Claim<a epub:type=\"noteref\" href=\"#s\"> 2 </a>, and<a href=\"#t\">*</a>.</p>"
                           "<aside epub:type=\"footnote\" id=\"s\"><p> A source.</p></aside>"
                           "<aside epub:type=\"footnote\" id=\"t\"><p>* Already marked.</p></aside>"),
                   Plain),
       "Claim^2, and*.\n\n2 A source.\n\n* Already marked.\n\nOne.\n"},
      {"NotesSectionWithBacklinks",
       TwoChapters("",
                   Chapter("<p>Alpha,<a href=\"#fn1\" id=\"r1\" epub:type=\"noteref\">1</a> beta.</p>"
                           "<section epub:type=\"footnotes\"><hr/><ol><li id=\"fn1\" epub:type=\"footnote\"><p>"
                           "The note.<a href=\"#r1\" role=\"doc-backlink\">\xE2\x86\xA9<b>x</b></a></p></li></ol>"
                           "</section>"),
                   Plain),
       "Alpha,^1 beta.\n\n1. The note.\n\nOne.\n"},
      {"NoteReferencesApartFromTheirWord",
       TwoChapters("",
                   Chapter("<p>module<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" role=\"doc-noteref\">"
                           "<sup>1</sup></a>, which <a href=\"#sec\">see</a>.</p>"
                           "<section class=\"footnotes\"><hr/><ol><li id=\"fn1\"><p>A note. <a href=\"#fnref1\" "
                           "class=\"footnote-back\">\xE2\x86\xA9\xEF\xB8\x8E</a></p></li></ol></section>"),
                   Chapter("<p>Two<a href=\"#n2\" epub:type=\"noteref\">2</a>.</p><p id=\"n2\"><a href=\"#r2\">"
                           "\xE2\x86\xA9</a> Back-linked by its arrow.</p>")),
       "module^1, which see.\n\n1. A note.\n\nTwo^2.\n\nBack-linked by its arrow.\n"},
      {"CaptionThatRepeatsTheAltOnce",
       TwoChapters("",
                   Chapter("<figure><img src=\"m.png\" alt=\"A map\"/><figcaption aria-hidden=\"true\">A map"
                           "</figcaption></figure><figure><img src=\"n.png\" alt=\"N\"/><figcaption>Its own"
                           "</figcaption></figure>"),
                   Plain),
       "Image: A map\n\nImage: N\nIts own\n\nOne.\n"},
      {"EndnotesSectionAndNestedAsides",
       TwoChapters("",
                   Chapter("<p>a<sup>1</sup> b<sup>2</sup></p><section epub:type=\"endnotes\"><ol>"
                           "<li>First <aside>inner</aside> note</li><li>Second</li></ol></section><p>c</p>"),
                   Plain),
       "a^1 b^2\n\nc\n\n1. First\n   inner\n   note\n2. Second\n\nOne.\n"},
      {"LinksInsideTheChapterAreLinks",
       TwoChapters("",
                   Chapter("<p>See <a href=\"#s\"><em>this</em> part</a>, <a href=\"#s\">that</a>,"
                           "<a href=\"#n\" epub:type=\"noteref\">1</a> <a href=\"#s\">" + Filler(100) + "</a>."
                           "<a href=\"#r\"> \xE2\x86\xA9 </a></p><aside epub:type=\"footnote\" id=\"n\">A note</aside>"),
                   Chapter("<p><a href=\"#t\"><img src=\"t.png\" alt=\"Top\"/></a></p>")),
       "See this part[1], that[2],^1 " + Filler(100) + "[3].\n\nLinks:\n1. #s\n2. #s\n3. #s\n\n1 A note\n\n"
       "Top[1]\n\nLinks:\n1. #t\n",
       true},
      {"NotesOutOfTheReadingOrderGathered",
       Book(Package("", Item("a", "a.xhtml") + Item("n", "notes/n.xhtml") + Item("d", "de.xhtml") + Item("b", "b.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"n\" linear=\"no\"/><itemref idref=\"d\" linear=\"no\"/>"
                    "<itemref idref=\"b\"/>"),
            {{"OEBPS/a.xhtml",
              Chapter("<p>One<a epub:type=\"noteref\" href=\"notes/n.xhtml#n1\">1</a>, two<a href=\"notes/n.xhtml#n2\">"
                      "<sup>2</sup></a>, three<a href=\"./notes/n.xhtml#n3\">[3]</a>; <a href=\"de.xhtml#top\">Deutsch"
                      "</a>.</p>")},
             {"OEBPS/notes/n.xhtml",
              Chapter("<h1>Notes</h1><aside epub:type=\"footnote\" id=\"n1\"><p>A note.</p></aside>"
                      "<p id=\"n2\"><a href=\"../a.xhtml#r2\">2</a> Its own number.</p><p>Not a note.</p>"
                      "<p><a id=\"n3\" href=\"../a.xhtml#r3\">[3]</a> An anchor\'s block. <a href=\"../a.xhtml#r3\">"
                      "\xE2\x86\xA9</a></p><div id=\"n4\">Pointed at by nothing.</div>")},
             {"OEBPS/de.xhtml", Chapter("<h1 id=\"top\">Eins</h1><p>Auf Deutsch.</p>")},
             {"OEBPS/b.xhtml", Chapter("<p>Two.</p>")}}),
       "One^1, two^2, three[3]; Deutsch.\n\nTwo.\n\n1 A note.\n\n2 Its own number.\n\n[3] An anchor's block.\n"},
      {"ListItemNotesTakeTheirMarkers",
       Book(Package("", Item("a", "a.xhtml") + Item("n", "n.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"n\" linear=\"no\"/>"),
            {{"OEBPS/a.xhtml",
              Chapter("<p>A<a epub:type=\"noteref\" href=\"#f\">1</a> b<a href=\"n.xhtml#m\"><sup>2</sup></a> c"
                      "<a href=\"n.xhtml#k\">[3]</a>.</p><ol><li id=\"f\" epub:type=\"footnote\">Here.</li></ol>")},
             {"OEBPS/n.xhtml", Chapter("<ol><li id=\"m\"><p>There.</p></li><li><a id=\"k\" href=\"a.xhtml\">[3]</a> "
                                       "Anchored.</li><li>Not linked.</li></ol>")}}),
       "A^1 b^2 c[3].\n\n1 Here.\n\n2 There.\n\n[3] Anchored.\n"},
      {"LongLinkTextWhole",
       TwoChapters("", Chapter("<p>a <a href=\"#s\">" + Filler(300) + "</a>b</p>"), Plain),
       "a " + Filler(300) + "b\n\nOne.\n"},
  };
  for (const Case& c : Cases) {
    // The cap is spelled out with Convert's own default value because Links comes after it in the
    // parameter list.
    Result R = Convert(c.Book, int64_t{1} << 30, c.Links);
    EXPECT_EQ(R.Status, ConvertStatus::Done) << c.Name << ": " << R.Problems;
    EXPECT_EQ(R.Text, c.Text) << c.Name;
    // None of these oddities, such as a document named twice or a chapter without text, may be
    // told as a problem.
    EXPECT_EQ(R.Problems, "") << c.Name;
  }
}

// Which of the spine's documents are read, and which creators are authors.
TEST(Book, ReadingOrderAndAuthors) {
  struct Case {
    const char* Name;
    std::string Metadata;
    std::string Spine;  // of the manifest's a, b, c and the missing m
    std::string Text;
  };
  // All four are in the manifest, but m.xhtml is never put in the zip. A spine item m is therefore
  // a missing file and not an unknown id.
  const std::string Manifest = Item("a", "a.xhtml") + Item("b", "b.xhtml") + Item("c", "c.xhtml") + Item("m", "m.xhtml");
  // Declares the opf prefix on the very element that carries opf:role, so the attribute's prefix
  // is bound there.
  const std::string Opf2 = "xmlns:opf=\"http://www.idpf.org/2007/opf\"";
  // A document marked linear="no" is left out unless the spine also names it as linear, and then
  // it takes the place of that mention: a(no), b, a gives B, A. If no item is linear, all are read
  // in order. A creator without a role counts as an author, and one "aut" among several roles is
  // enough. The role may stand before or after the creator it refines, and its spaces and case do
  // not matter.
  const Case Cases[] = {
      {"NonLinearLeftOut", "",
       "<itemref idref=\"c\"/><itemref idref=\"a\" linear=\"no\"/><itemref idref=\"b\" linear=\"yes\"/>",
       "C\n\nB\n"},
      {"NonLinearMissingNotMissed", "", "<itemref idref=\"a\"/><itemref idref=\"m\" linear=\"no\"/>", "A\n"},
      {"LinearAndNonLinearOnce", "", "<itemref idref=\"a\" linear=\"no\"/><itemref idref=\"b\"/><itemref idref=\"a\"/>",
       "B\n\nA\n"},
      {"AllNonLinearReadInOrder", "", "<itemref idref=\"b\" linear=\"no\"/><itemref idref=\"a\" linear=\"no\"/>",
       "B\n\nA\n"},
      {"Epub2Roles",
       "<dc:creator " + Opf2 + " opf:role=\"aut\">Ann</dc:creator><dc:creator " + Opf2 +
           " opf:role=\"trl\">Tom</dc:creator><dc:creator>Bob</dc:creator><dc:creator " + Opf2 +
           " opf:role=\"edt\">Eve</dc:creator><dc:creator " + Opf2 + " opf:role=\" AUT \">Cy</dc:creator>",
       "<itemref idref=\"a\"/>", "Author: Ann, Bob, Cy\n\nContent:\nA\n"},
      {"Epub3RolesBeforeAndAfter",
       "<meta refines=\"#t\" property=\"role\" scheme=\"marc:relators\">trl</meta>"
       "<dc:creator id=\"t\">Tom</dc:creator><dc:creator id=\"a\">Ann</dc:creator>"
       "<meta refines=\"#a\" property=\"role\">aut</meta><dc:creator id=\"e\">Eve</dc:creator>"
       "<meta refines=\"#e\" property=\"role\">edt</meta><meta refines=\"#e\" property=\"file-as\">aut</meta>"
       "<dc:creator id=\"n\">Ned</dc:creator><meta refines=\"#x\" property=\"role\">trl</meta>",
       "<itemref idref=\"a\"/>", "Author: Ann, Ned\n\nContent:\nA\n"},
      {"AnAuthorAmongRoles",
       "<dc:creator id=\"i\">Ida</dc:creator><meta refines=\"#i\" property=\"role\">ill</meta>"
       "<meta refines=\"#i\" property=\"role\">aut</meta>",
       "<itemref idref=\"a\"/>", "Author: Ida\n\nContent:\nA\n"},
      {"OnlyTranslatorsNoAuthorLine",
       "<dc:title>T</dc:title><dc:creator " + Opf2 + " opf:role=\"trl\">Tom</dc:creator>", "<itemref idref=\"a\"/>",
       "Title: T\n\nContent:\nA\n"},
  };
  for (const Case& c : Cases) {
    // The zip holds a, b and c in every case, so a chapter absent from the text was left out
    // because of the spine and not because its file was lacking.
    Result R = Convert(Book(Package(c.Metadata, Manifest, c.Spine), {{"OEBPS/a.xhtml", Chapter("A")},
                                                                     {"OEBPS/b.xhtml", Chapter("B")},
                                                                     {"OEBPS/c.xhtml", Chapter("C")}}));
    EXPECT_EQ(R.Status, ConvertStatus::Done) << c.Name;
    EXPECT_EQ(R.Text, c.Text) << c.Name;
    EXPECT_EQ(R.Problems, "") << c.Name;
  }
}

// A book, what converting it must answer and tell, and the text it gives.
struct BookCase {
  const char* Name;
  std::string Book;
  ConvertStatus Status;
  // The messages expected in order, each with its line end, or empty if there must be none.
  std::string Problems;
  // Not always empty when the status is a failure: what was written before the fault was found
  // still reaches a stream.
  std::string Text;
};

// Converts each book with Convert's defaults and compares status, messages and text. These are
// expectations that do not end the test, so one bad case does not hide those after it.
void ExpectBooks(const std::vector<BookCase>& Cases) {
  for (const BookCase& c : Cases) {
    Result R = Convert(c.Book);
    EXPECT_EQ(R.Status, c.Status) << c.Name;
    EXPECT_EQ(R.Problems, c.Problems) << c.Name;
    EXPECT_EQ(R.Text, c.Text) << c.Name;
  }
}

TEST(Book, Faults) {
  const std::string Opf = Package("<dc:title>T</dc:title>", Item("a", "a.xhtml"), "<itemref idref=\"a\"/>");
  // The path is what the manifest's "a.xhtml" becomes when resolved against the folder of
  // OEBPS/content.opf.
  const Entry A{"OEBPS/a.xhtml", Chapter("A")};
  // Makes an encryption.xml that names the chapter whatever the algorithm. The two cases using it
  // differ in nothing else, so it is the algorithm that decides between a protected book and one
  // that is read normally.
  auto Encryption = [](const std::string& Algorithm) {
    return Entry{"META-INF/encryption.xml",
                 "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                 "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
                 "Algorithm=\"" + Algorithm + "\"/><enc:CipherData><enc:CipherReference URI=\"OEBPS/a.xhtml\"/>"
                 "</enc:CipherData></enc:EncryptedData></encryption>"};
  };
  std::string Cut = Book(Opf, {A});
  // A zip's closing record is 22 bytes long when it has no comment, so a cut of 30 takes it away
  // entirely. The beginning stays whole, and the bytes are still refused as a book and not read as
  // a page.
  Cut.resize(Cut.size() - 30);
  // A fault in the zip, the container or the package refuses the whole book, while a fault in one
  // chapter leaves the others readable and gives BookIncomplete. The damaged chapter's text "A"
  // still appears, because a checksum can be compared only after all the data has been read; the
  // notice in brackets follows it.
  ExpectBooks({
      {"Truncated", Cut, ConvertStatus::BookUnreadable, "the zip is truncated\n", ""},
      {"NoContainer",
       ziptest::Zip({{"mimetype", "application/epub+zip", false}, {"OEBPS/content.opf", Opf}, A}),
       ConvertStatus::BookUnreadable, "the book has no META-INF/container.xml\n", ""},
      {"NoPackageDocument",
       ziptest::Zip({{"mimetype", "application/epub+zip", false}, {"META-INF/container.xml", Container}, A}),
       ConvertStatus::BookUnreadable, "the package document OEBPS/content.opf is missing from the book\n", ""},
      {"Protected", Book(Opf, {A, Encryption("http://www.w3.org/2001/04/xmlenc#aes128-cbc")}),
       ConvertStatus::BookProtected, "is protected (DRM) and cannot be read\n", ""},
      {"FontObfuscationIsFine", Book(Opf, {A, Encryption("http://www.idpf.org/2008/embedding")}),
       ConvertStatus::Done, "", "Title: T\n\nContent:\nA\n"},
      {"MissingChapterReportedRestWritten",
       Book(Package("", Item("a", "a.xhtml") + Item("m", "gone.xhtml") + Item("b", "b.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"m\"/><itemref idref=\"nowhere\"/><itemref idref=\"b\"/>"),
            {A, {"OEBPS/b.xhtml", Chapter("B")}}),
       ConvertStatus::BookIncomplete,
       "OEBPS/gone.xhtml is missing from the book\nthe spine's item nowhere is not in the manifest\n", "A\n\nB\n"},
      {"DamagedChapterReportedRestWritten",
       Book(Package("", Item("a", "a.xhtml") + Item("b", "b.xhtml"), "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
            {{"OEBPS/a.xhtml", Chapter("A"), true, false, 7}, {"OEBPS/b.xhtml", Chapter("B")}}),
       ConvertStatus::BookIncomplete, "OEBPS/a.xhtml: an entry's data is damaged (bad CRC-32)\n",
       "A\n[the rest of this chapter could not be read: an entry's data is damaged (bad CRC-32)]\n\nB\n"},
  });
}

// Hostile books: each small as a zip, each past one of the reader's bounds
// or built to make it say or keep too much. Each is refused (or read) with
// a message naming what is wrong, once.
TEST(Book, HostileBooks) {
  const Entry A{"OEBPS/a.xhtml", Chapter("A")};
  const std::string Spine = "<itemref idref=\"a\"/>";
  // Joins Times copies of Piece. The full size is reserved first, so the long inputs are built
  // without moving the string again and again.
  auto Repeated = [](const std::string& Piece, std::size_t Times) {
    std::string Out;
    Out.reserve(Piece.size() * Times);
    for (std::size_t i = 0; i < Times; ++i) Out += Piece;
    return Out;
  };
  // Past the tokenizer's budget for telling attributes apart, every later
  // one reaches the reader.
  const std::string ManyAttributes =
      "<item id=\"a\" href=\"a.xhtml\" " + std::string(70'000, 'n') + "=\"\" " + Repeated("x ", 1000) + "/>";
  std::string ManyItems;
  // Runs up to and including the limit, which makes one item more than is allowed. The empty ids
  // and hrefs keep each item short, and they must be counted all the same.
  for (std::size_t i = 0; i <= htm2txt::epub::ManifestLimit; ++i) ManyItems += "<item id=\"\" href=\"\"/>";
  // A book with one good chapter and Distinct missing ones, the whole list of missing ones being
  // named Times times in the spine.
  auto Missing = [&](std::size_t Distinct, std::size_t Times) {
    std::string Items = Item("a", "a.xhtml"), Refs = Spine;
    for (std::size_t i = 0; i < Distinct; ++i) {
      const std::string N = std::to_string(i);
      Items += Item("m" + N, "gone" + N + ".xhtml");
    }
    // The round is repeated as a whole, m0 to m4 and then m0 again, so equal items are not
    // neighbours. Missing(5, 3) makes 15 references to 5 documents: three are named and the count
    // says 2 more, not 12.
    for (std::size_t t = 0; t < Times; ++t)
      for (std::size_t i = 0; i < Distinct; ++i) Refs.append("<itemref idref=\"m").append(std::to_string(i)).append("\"/>");
    return Book(Package("", Items, Refs), {A});
  };
  // A container whose rootfile may name any entry, even the container itself or a chapter. The zip
  // has no package document, so what is named gets read as one and yields no chapters.
  auto ContainerNaming = [&](const std::string& Path) {
    return ziptest::Zip({{"mimetype", "application/epub+zip", false},
                         {"META-INF/container.xml",
                          "<container><rootfiles><rootfile full-path=\"" + Path + "\"/></rootfiles></container>"},
                         A});
  };
  // The manifest lists a chapter that exists, but there is no spine to name it. Being in the
  // manifest must not be enough for a chapter to be read.
  const std::string NoSpine = "<package><metadata/><manifest>" + Item("a", "a.xhtml") + "</manifest></package>";
  // The cases are sized to pass one bound and stay under the others. 10'001 authors named Ann are
  // one too many but only about 30 KB of names, while 20 subjects of 60'000 bytes are few but
  // 1'200'000 bytes together, more than 1 MiB. When no chapter can be read the status is
  // NothingToRead, even if the frame or part of a chapter was already written.
  const std::vector<BookCase> Cases = {
      {"AttributesOfOneElement", Book(Package("", ManyAttributes, Spine), {A}), ConvertStatus::BookUnreadable,
       "OEBPS/content.opf goes past a bound: an element of more than 256 attributes\n", ""},
      {"BytesOfOneElement",
       Book(Package("", "<item id=\"a\" href=\"a.xhtml\" " + [&] {
                          std::string Long;
                          // The names v0 to v19 differ, so none is a repeat. 20 values of 60'000
                          // bytes pass 1 MiB, which is 1'048'576, while 20 attributes are far from
                          // the bound of 256.
                          for (int i = 0; i < 20; ++i)
                            Long.append("v").append(std::to_string(i)).append("=\"").append(60'000, 'v').append("\" ");
                          return Long;
                        }() + "/>",
                    Spine),
            {A}),
       ConvertStatus::BookUnreadable,
       "OEBPS/content.opf goes past a bound: an element whose attributes hold more than 1 MiB\n", ""},
      {"ManyAuthors", Book(Package(Repeated("<dc:creator>Ann</dc:creator>", 10'001), Item("a", "a.xhtml"), Spine), {A}),
       ConvertStatus::BookUnreadable, "OEBPS/content.opf goes past a bound: more than 10000 authors and subjects\n", ""},
      {"MuchMetadata",
       Book(Package(Repeated("<dc:subject>" + std::string(60'000, 's') + "</dc:subject>", 20), Item("a", "a.xhtml"), Spine),
            {A}),
       ConvertStatus::BookUnreadable,
       "OEBPS/content.opf goes past a bound: more than 1 MiB of metadata (title, authors, description, subjects)\n", ""},
      {"ManyManifestItems", Book(Package("", ManyItems, Spine), {A}), ConvertStatus::BookUnreadable,
       "OEBPS/content.opf goes past a bound: more than 400000 items in the manifest\n", ""},
      {"ManySpineItems",
       Book(Package("", Item("a", "a.xhtml"), Repeated(Spine, htm2txt::epub::SpineLimit + 1)), {A}),
       ConvertStatus::BookUnreadable, "OEBPS/content.opf goes past a bound: more than 400000 items in the spine\n", ""},
      {"LongPackageDocument",
       Book(Package("", Item("a", "a.xhtml"), Spine) + std::string(htm2txt::xml::XmlDocumentLimit, ' '), {A}),
       ConvertStatus::BookUnreadable, "OEBPS/content.opf goes past a bound: more than 64 MiB of XML\n", ""},
      {"LongContainer",
       ziptest::Zip({{"mimetype", "application/epub+zip", false},
                     {"META-INF/container.xml", Container + std::string(htm2txt::xml::XmlDocumentLimit, ' ')},
                     {"OEBPS/content.opf", Package("", Item("a", "a.xhtml"), Spine)}, A}),
       ConvertStatus::BookUnreadable, "META-INF/container.xml goes past a bound: more than 64 MiB of XML\n", ""},
      {"EncryptionOfManyAttributes",
       Book(Package("", Item("a", "a.xhtml"), Spine),
            {A, {"META-INF/encryption.xml", "<encryption " + std::string(70'000, 'n') + "=\"\" " + Repeated("x ", 300) + "/>"}}),
       ConvertStatus::BookUnreadable, "META-INF/encryption.xml goes past a bound: an element of more than 256 attributes\n", ""},
      {"OneMissingItemNamedOften", Missing(1, 100'000), ConvertStatus::BookIncomplete,
       "OEBPS/gone0.xhtml is missing from the book\n", "A\n"},
      {"ManyMissingItemsCounted", Missing(5, 3), ConvertStatus::BookIncomplete,
       "OEBPS/gone0.xhtml is missing from the book\nOEBPS/gone1.xhtml is missing from the book\n"
       "OEBPS/gone2.xhtml is missing from the book\nand 2 more of the spine's documents are missing\n",
       "A\n"},
      {"SpineOfMissingItemsOnly",
       Book(Package("<dc:title>T</dc:title>", Item("m", "gone.xhtml"), Repeated("<itemref idref=\"m\"/>", 1000)), {A}),
       ConvertStatus::NothingToRead,
       "OEBPS/gone.xhtml is missing from the book\nit names no chapter that can be read\n", ""},
      {"ContainerNamingItself", ContainerNaming("META-INF/container.xml"), ConvertStatus::NothingToRead,
       "it names no chapter that can be read\n", ""},
      {"PackageWithoutSpineOrMetadata", Book(NoSpine, {A}), ConvertStatus::NothingToRead,
       "it names no chapter that can be read\n", ""},
      {"ContainerNamingAChapter", ContainerNaming("OEBPS/a.xhtml"), ConvertStatus::NothingToRead,
       "it names no chapter that can be read\n", ""},
      {"NoChapterInASupportedMethod",
       Book(Package("<dc:title>T</dc:title>", Item("a", "a.xhtml") + Item("b", "b.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
            {{"OEBPS/a.xhtml", Chapter("A"), false, false, 0, 0, false, -1, 0, 12},
             {"OEBPS/b.xhtml", Chapter("B"), false, false, 0, 0, false, -1, 0, 14}}),
       ConvertStatus::NothingToRead,
       "OEBPS/a.xhtml: an entry is compressed by a method other than deflate\n"
       "OEBPS/b.xhtml: an entry is compressed by a method other than deflate\n"
       "none of its chapters could be read\n",
       "Title: T\n\nContent:\n"},
      {"EveryChapterDamaged",
       Book(Package("", Item("a", "a.xhtml") + Item("b", "b.xhtml"), "<itemref idref=\"a\"/><itemref idref=\"b\"/>"),
            {{"OEBPS/a.xhtml", Chapter("A"), true, false, 7}, {"OEBPS/b.xhtml", Chapter("B"), true, false, 7}}),
       ConvertStatus::NothingToRead,
       "OEBPS/a.xhtml: an entry's data is damaged (bad CRC-32)\nOEBPS/b.xhtml: an entry's data is damaged (bad CRC-32)\n"
       "none of its chapters could be read\n",
       "A\n[the rest of this chapter could not be read: an entry's data is damaged (bad CRC-32)]\n\n"
       "B\n[the rest of this chapter could not be read: an entry's data is damaged (bad CRC-32)]\n"},
      {"ReferencesIntoANotesDocumentBounded",
       Book(Package("", Item("a", "a.xhtml") + Item("n", "n.xhtml"),
                    "<itemref idref=\"a\"/><itemref idref=\"n\" linear=\"no\"/>"),
            {{"OEBPS/a.xhtml", Chapter("<p>A<a href=\"n.xhtml#first\">*</a></p><p>" + [] {
                                         std::string Links;
                                         // The reference to "first" comes before these, so when
                                         // the one to "past" arrives the bound has been used up.
                                         // Its marker still stands in the text as "B+", but its
                                         // note is not gathered, and that is not told as a
                                         // problem.
                                         for (std::size_t i = 0; i < htm2txt::epub::ReferenceLimit; ++i)
                                           Links.append("<a href=\"n.xhtml#").append(std::to_string(i)).append("\"/>");
                                         return Links;
                                       }() + "</p><p>B<a href=\"n.xhtml#past\">+</a></p>")},
             {"OEBPS/n.xhtml", Chapter("<p id=\"first\">* First.</p><p id=\"past\">+ Past the bound.</p>")}}),
       ConvertStatus::Done, "", "A*\n\nB+\n\n* First.\n"},
      {"ControlCharactersInNamesEscaped",
       Book(Package("", Item("a", "a.xhtml") + Item("e", "%1b]0;OWNED%07%1b[2J") + Item("z", "x%00y%c2%9b"),
                    Spine + "<itemref idref=\"e\"/><itemref idref=\"z\"/><itemref idref=\"\x1b[1m\"/>"),
            {A}),
       ConvertStatus::BookIncomplete,
       "OEBPS/\\x1b]0;OWNED\\x07\\x1b[2J is missing from the book\nOEBPS/x\\x00y\\xc2\\x9b is missing from the book\n"
       "the spine's item \\x1b[1m is not in the manifest\n",
       "A\n"},
  };
  // Checks the test data itself: the cases show a small input growing large, which holds only
  // while the zips stay small. Even the documents padded with 64 MiB of spaces pass, since a run
  // of spaces deflates to very little.
  for (const BookCase& c : Cases) EXPECT_LT(c.Book.size(), 1'000'000u) << c.Name;
  ExpectBooks(Cases);
}

// A chapter that inflates far and gives no text (an unterminated comment)
// is stopped by the cap on inflated bytes, ZIP64 or not.
TEST(Book, InflatedBytesCapStopsABombWithoutText) {
  for (const bool Zip64 : {false, true}) {
    // Names the archive form in a failure message, since both rounds run the same checks.
    SCOPED_TRACE(Zip64);
    const std::string Bomb =
        ziptest::Zip({{"mimetype", "application/epub+zip", false},
                      {"META-INF/container.xml", Container},
                      {"OEBPS/content.opf", Package("", Item("a", "a.xhtml"), "<itemref idref=\"a\"/>")},
                      {"OEBPS/a.xhtml", Chapter("<p>x</p><!--" + std::string(8 << 20, '-'))}},
                     Zip64);
    htm2txt::ConvertOptions Options;
    // The chapter inflates to more than 8 MiB, eight times this cap. Convert has no parameter for
    // the cap, so the source, destination and options are put together by hand here.
    Options.MaxInflated = 1 << 20;
    std::string Text, Problems;
    Options.BookProblem = Tell;
    Options.BookProblemContext = &Problems;
    Memory M{Bomb};
    htm2txt::DocumentSource From;
    From.Reader = {&M, ReadOn};
    htm2txt::DocumentDestination To;
    To.Writer = {&Text, Append};
    // The same status as for the cap on text, although hardly any text was written. The message is
    // what tells which of the two limits was met.
    EXPECT_EQ(htm2txt::ConvertDocument(From, To, Options).Status, ConvertStatus::TextTooLong);
    EXPECT_EQ(Problems, "it inflates past the limit of 1048576 bytes (--max-inflated)\n");
  }
}

// Chapters read as XML reads them: a note's marker whole and spaced, a
// script's CDATA section kept out of the text, a DOCTYPE's internal subset
// left out.
TEST(Book, ChaptersAsXml) {
  struct Case {
    const char* Name;
    // The whole document and not only a body, so that a case can bring its own XML declaration and
    // DOCTYPE.
    std::string Chapter;
    std::string Text;
  };
  // The reference's line break and spaces collapse to one space. The marker repeated before the
  // note is shortened, and it ends before the two-byte sign C2 B0 and not between its bytes.
  // Inside a CDATA section "</script>" is text and does not close the element. In the DOCTYPE, the
  // "]>" in a quoted value and the "]" and apostrophe in a comment must not be taken for the
  // subset's end or a quote's start.
  const Case Cases[] = {
      {"MarkerCutOnACharacterWithItsSpaces",
       Chapter("<p>Texte<a href=\"#n\">Voir la note\n  no\xC2\xB0\x31</a>.</p>"
               "<aside epub:type=\"footnote\" id=\"n\"><p>La note.</p></aside>"),
       "TexteVoir la note no\xC2\xB0\x31.\n\nVoir la note no La note.\n"},
      {"CdataInScriptAndStyle",
       Chapter("<p>a</p>", "<script>//<![CDATA[\nvar s = \"</script>\"; //]]></script>"
                           "<style>/*<![CDATA[*/ p:after { content: \"</style>\" } /*]]>*/</style>") +
           "",
       "a\n"},
      {"ScriptWithMarkupInside", Chapter("<p>a</p><script><![CDATA[ if (a < b) x(); ]]></script><p>b</p>"), "a\n\nb\n"},
      {"DoctypeInternalSubset",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE html [\n  <!ENTITY x \"a]>b\">\n  <!-- it's ] here -->\n]>\n"
       "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Body</p></body></html>",
       "Body\n"},
  };
  for (const Case& c : Cases) {
    Result R = Convert(Book(Package("", Item("a", "a.xhtml"), "<itemref idref=\"a\"/>"), {{"OEBPS/a.xhtml", c.Chapter}}));
    EXPECT_EQ(R.Status, ConvertStatus::Done) << c.Name << ": " << R.Problems;
    EXPECT_EQ(R.Text, c.Text) << c.Name;
  }
}

// A chapter of 16 MB of text deflates to a small zip: the text cap stops it
// after its first bytes, not after inflating it all.
TEST(Book, TextCapStopsABomb) {
  const std::string Bomb = Book(Package("", Item("a", "a.xhtml"), "<itemref idref=\"a\"/>"),
                                {{"OEBPS/a.xhtml", Chapter("<p>" + std::string(16 << 20, 'a') + "</p>")}});
  // Shows that the input really is a bomb: 16'777'216 letters in fewer than 50'000 bytes of zip,
  // more than 300 to 1.
  EXPECT_LT(Bomb.size(), 50'000u);
  Result R = Convert(Bomb, 100'000);
  EXPECT_EQ(R.Status, ConvertStatus::TextTooLong);
  // Exactly the cap: a stream receives the text up to the limit and then stops. A destination file
  // is treated differently and keeps its old contents, as TextReplacedWholeOrNotAtAll checks.
  EXPECT_EQ(R.Text.size(), 100'000u);
  EXPECT_EQ(R.Problems, "its text reached the limit of 100000 bytes (--max-text)\n");
}

// A page is still a page on the same path, a book given as a page's bytes
// still a book, whatever the stream's name.
TEST(Book, PageOrBookByContent) {
  // Goes through the same Convert as the books, with the book options set. Without a zip's
  // structure the bytes are read as a page, and none of the book's layout is added.
  Result Page = Convert("<p>Just a page</p>");
  EXPECT_EQ(Page.Status, ConvertStatus::Done);
  EXPECT_EQ(Page.Text, "Just a page");  // the page's own text, as without books
}

// The names are fixed, so a file left by an earlier run may still be there. Tests that depend on a
// file being absent or new must remove it first.
std::string TempPath(const std::string& Name) {
  return ::testing::TempDir() + "epub_test_" + Name;
}

// Returns void because ASSERT_NE needs that. A failed assertion leaves only this function, and the
// calling test runs on with the file unwritten.
void WriteFile(const std::string& Path, const std::string& Bytes) {
  // Binary mode, so that zip bytes and line ends reach the disk unchanged on Windows too.
  FILE* f = std::fopen(Path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
}

std::string ReadFile(const std::string& Path) {
  std::string Bytes;
  FILE* f = std::fopen(Path.c_str(), "rb");
  // A marker in place of an empty string, so that a test can tell a file that was never made from
  // one that was made empty.
  if (f == nullptr) return "(missing)";
  char Buffer[4096];
  for (std::size_t n; (n = std::fread(Buffer, 1, sizeof Buffer, f)) > 0;) Bytes.append(Buffer, n);
  std::fclose(f);
  return Bytes;
}

// Converts from path to path. With the default options the text has \r\n line ends, and the caller
// gets the whole outcome, its Reason included.
htm2txt::DocumentOutcome ConvertFile(const std::string& Source, const std::string& Destination,
                                     const htm2txt::ConvertOptions& Options = {}) {
  htm2txt::DocumentSource From;
  From.Path = Source;
  htm2txt::DocumentDestination To;
  To.Path = Destination;
  return htm2txt::ConvertDocument(From, To, Options);
}

// Files: a book by its content whatever its name; a file named .epub that
// is no zip is refused as a book, and its text file is not made, unless the
// caller names the format.
TEST(Book, Files) {
  const std::string Good = TwoChapters("<dc:title>T</dc:title>", Chapter("a"), Chapter("b"));
  // The name ends in .bin and so gives no hint of a book; only the content can lead to the right
  // reading.
  const std::string Named = TempPath("book.bin"), Text = TempPath("book.txt");
  WriteFile(Named, Good);
  std::remove(Text.c_str());
  EXPECT_EQ(ConvertFile(Named, Text).Status, ConvertStatus::Done);
  EXPECT_EQ(ReadFile(Text), "Title: T\r\n\r\nContent:\r\na\r\n\r\nb\r\n");

  const std::string Fake = TempPath("fake.epub"), FakeText = TempPath("fake.txt");
  WriteFile(Fake, "<p>not a zip</p>");
  // Needed for the check further down that no file was made: one left from an earlier run would
  // look like output.
  std::remove(FakeText.c_str());
  std::string Problems;
  htm2txt::ConvertOptions Options;
  Options.BookProblem = Tell;
  Options.BookProblemContext = &Problems;
  const htm2txt::DocumentOutcome Refused = ConvertFile(Fake, FakeText, Options);
  EXPECT_EQ(Refused.Status, ConvertStatus::BookUnreadable);
  // The same words as the message told through the callback, without the line end that Tell adds.
  EXPECT_EQ(Refused.Reason, "it is not a zip file");
  EXPECT_EQ(Problems, "it is not a zip file\n");
  // The refusal has to come before the destination is created, or an empty file would be found
  // here.
  EXPECT_EQ(ReadFile(FakeText), "(missing)");

  // The page call follows the same rule: the name .epub makes it expect a book, so it refuses
  // these bytes as well.
  EXPECT_EQ(htm2txt::ConvertPage(Fake, FakeText), ConvertStatus::BookUnreadable);
  htm2txt::DocumentSource AsPage;
  AsPage.Path = Fake;
  // The format named by the caller outweighs the file's name, so the very bytes refused above are
  // now converted as a page.
  AsPage.Format = "page";
  htm2txt::DocumentDestination To;
  To.Path = FakeText;
  EXPECT_EQ(htm2txt::ConvertDocument(AsPage, To).Status, ConvertStatus::Done);
  EXPECT_EQ(ReadFile(FakeText), "not a zip");
  // Source and destination are one path. This must be noticed before writing, because the output
  // would otherwise replace the book being read.
  EXPECT_EQ(ConvertFile(Named, Named).Status, ConvertStatus::SameFile);
  for (const std::string& P : {Named, Text, Fake, FakeText}) std::remove(P.c_str());
}

// A book's text replaces an old one whole, or not at all: a book that cannot
// be read, is protected or reaches the text cap leaves the old text and no
// other file; one missing a chapter replaces it with the rest of the book.
TEST(Book, TextReplacedWholeOrNotAtAll) {
  struct Case {
    const char* Name;
    std::string Book;
    int64_t MaxText;
    ConvertStatus Status;
    std::string Reason;
    // What the destination file holds afterwards: the new text, or "old text" if it must have been
    // left alone.
    std::string Text;
  };
  const std::string Opf = Package("<dc:title>T</dc:title>", Item("a", "a.xhtml"), "<itemref idref=\"a\"/>");
  const Entry A{"OEBPS/a.xhtml", Chapter("A")};
  std::string Cut = Book(Opf, {A});
  Cut.resize(Cut.size() - 30);
  // As small as it can be, with no namespace and no reference to a file. The algorithm's name
  // alone must be enough to make the book count as protected.
  const Entry Drm{"META-INF/encryption.xml",
                  "<encryption><EncryptedData><EncryptionMethod "
                  "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/></EncryptedData></encryption>"};
  // With a cap of 10, the line "Title: T" and its \r\n already fill all 10 bytes, so the rest of
  // the book cannot fit. Of the faulty books, only the one missing a chapter replaces the old
  // text.
  const Case Cases[] = {
      {"Whole", Book(Opf, {A}), 1 << 20, ConvertStatus::Done, "", "Title: T\r\n\r\nContent:\r\nA\r\n"},
      {"Truncated", Cut, 1 << 20, ConvertStatus::BookUnreadable, "the zip is truncated", "old text"},
      {"Protected", Book(Opf, {A, Drm}), 1 << 20, ConvertStatus::BookProtected,
       "is protected (DRM) and cannot be read", "old text"},
      {"OverTheCap", Book(Opf, {A}), 10, ConvertStatus::TextTooLong,
       "its text reached the limit of 10 bytes (--max-text)", "old text"},
      {"MissingChapter",
       Book(Package("", Item("a", "a.xhtml") + Item("m", "gone.xhtml"), "<itemref idref=\"a\"/><itemref idref=\"m\"/>"),
            {A}),
       1 << 20, ConvertStatus::BookIncomplete, "OEBPS/gone.xhtml is missing from the book", "A\r\n"},
  };
  const std::filesystem::path Dir = TempPath("replaced");
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts with an empty folder of its own, or files left by the case before would be
    // counted in the listing at the end.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    const std::string Source = (Dir / "book.epub").string(), Text = (Dir / "book.epub.txt").string();
    WriteFile(Source, c.Book);
    // Stands for the result of an earlier conversion. Finding it unchanged shows that a failed one
    // did not even empty the file.
    WriteFile(Text, "old text");
    htm2txt::ConvertOptions Options;
    Options.MaxText = c.MaxText;
    const htm2txt::DocumentOutcome Outcome = ConvertFile(Source, Text, Options);
    EXPECT_EQ(Outcome.Status, c.Status);
    EXPECT_EQ(Outcome.Reason, c.Reason);
    EXPECT_EQ(ReadFile(Text), c.Text);
    std::vector<std::string> Left;
    for (const auto& File : std::filesystem::directory_iterator(Dir)) Left.push_back(File.path().filename().string());
    // The order in which a directory is listed is not specified, so the names are sorted before
    // they are compared.
    std::sort(Left.begin(), Left.end());
    // Exactly the source and the destination: a temporary file left behind, after success or
    // failure, would show up as a third name.
    EXPECT_EQ(Left, (std::vector<std::string>{"book.epub", "book.epub.txt"}));
  }
  std::filesystem::remove_all(Dir);
}

}  // namespace
