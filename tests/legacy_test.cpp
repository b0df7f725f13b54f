// Word and Excel 97-2003 files: compound files, workbooks and documents made
// here record by record (with the faults a hostile file has), and documents
// LibreOffice saves in the legacy formats at test time, read back as text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/office/office.h"
#include "tests/legacy_maker.h"
#include "tests/office_run.h"

namespace {

using htm2txt::ConvertStatus;
using namespace oletest;
using namespace officerun;

// Wraps the stream that Workbook builds in a compound file holding just that one stream, named
// "Workbook", and returns the file's bytes ready for Convert. Tests that need a damaged or
// encrypted stream skip this helper and call MakeCompound themselves, since the stream has to be
// changed before it is wrapped.
std::string Xls(const std::string& Globals, const std::vector<Sheet>& Sheets) {
  return MakeCompound({{"Workbook", Workbook(Globals, Sheets)}}).Bytes;
}

// ---------------------------------------------------------------------------
// Workbooks.

TEST(Xls, ShowsCellsAsTheWorkbookDoes) {
  // Shared strings: "alpha" whole, then "beta" split by a CONTINUE whose
  // flags byte turns its characters to UTF-16 ("beβa").
  const std::string Sst = Record(0x00FC, U32(2) + U32(2) + Narrow("alpha") + U16(4) + std::string(1, '\0') + "be") +
                          Record(0x003C, std::string(1, '\1') + U16(0x03B2) + U16('a'));
  // XF records have no number of their own: a cell names one by its place in this list, so adding
  // or reordering them changes the format of the cells below. The second U16 is the number format.
  // 164 is the one defined by the FORMAT record just above, while 14 and 10 are built into Excel
  // and need no record.
  const std::string Formats = Record(0x041E, U16(164) + Narrow("0.000")) +
                              Record(0x00E0, U16(0) + U16(0) + std::string(16, '\0')) +    // XF 0: General
                              Record(0x00E0, U16(0) + U16(164) + std::string(16, '\0')) +  // XF 1: 0.000
                              Record(0x00E0, U16(0) + U16(14) + std::string(16, '\0')) +   // XF 2: a date
                              Record(0x00E0, U16(0) + U16(10) + std::string(16, '\0'));    // XF 3: 0.00%
  // Cell takes row, column and XF index. In the 4-byte packed numbers bit 1 means integer and bit
  // 0 means divide by 100, so (42 << 2) | 2 is 42 and (1234 << 2) | 3 is 12.34, shown as 1234.00%.
  // In a formula's 8 result bytes a final 0xFFFF means "not a number": a first byte of 0 takes the
  // text from the STRING record that must follow, and 1 makes the third byte a boolean. The last
  // byte of a 0x0205 record tells an error code (7 is #DIV/0!) from a boolean.
  const std::string Cells =
      Record(0x00FD, Cell(0, 0, 0) + U32(0)) + Record(0x00FD, Cell(0, 2, 0) + U32(1)) +  // an empty cell between
      Record(0x0203, Cell(1, 0, 1) + F64(3.14159)) + Record(0x027E, Cell(1, 1, 0) + U32((42u << 2) | 2)) +
      Record(0x027E, Cell(1, 2, 3) + U32((1234u << 2) | 3)) +  // 12.34: an integer over 100, in percent
      Record(0x00BD, U16(2) + U16(0) + U16(0) + U32((7u << 2) | 2) + U16(2) + U32((366u << 2) | 2) + U16(1)) +
      Record(0x0006, Cell(3, 0, 0) + std::string(6, '\0') + U16(0xFFFF) + std::string(6, '\0')) +
      Record(0x0207, Narrow("cached")) +
      Record(0x0006, Cell(3, 1, 0) + std::string(1, '\1') + std::string(1, '\0') + std::string(1, '\1') + std::string(3, '\0') +
                         U16(0xFFFF) + std::string(6, '\0')) +
      Record(0x0006, Cell(3, 2, 0) + F64(2.5) + std::string(6, '\0')) +
      Record(0x0205, Cell(4, 0, 0) + std::string(1, '\0') + std::string(1, '\0')) +
      Record(0x0205, Cell(4, 1, 0) + std::string(1, '\x07') + std::string(1, '\1')) +
      Record(0x0204, Cell(5, 3, 0) + Narrow("label"));
  // The third member, 1, hides the sheet "Secret", so neither its name nor its cell may appear in
  // the text, while "Last" after it still must.
  const std::vector<Sheet> Sheets = {{"First", Cells}, {"Secret", Record(0x0204, Cell(0, 0, 0) + Narrow("hidden")), 1},
                                     {"Last", Record(0x0204, Cell(0, 1, 0) + Narrow("x"))}};
  // The shared strings go last in the globals with their CONTINUE directly behind the SST record,
  // because a CONTINUE extends whichever record stands before it.
  Converted Got = Convert(Xls(Formats + Sst, Sheets));
  EXPECT_EQ(Got.Status, ConvertStatus::Done) << Got.Said;
  // Cells that are skipped still hold their column: "label" in column 3 follows three empty cells.
  // Day 366 is 12/31/1900 and not a day later because Excel's 1900 calendar counts a February 29
  // that never was. The literal is split after \xB2 since the "a" would otherwise be read as
  // another hex digit.
  EXPECT_EQ(Got.Text,
            "Sheet: First\nalpha |  | be\xCE\xB2" "a\n3.142 | 42 | 1234.00%\n7 | 12/31/1900\ncached | TRUE | 2.5\n"
            "FALSE | #DIV/0!\n |  |  | label\n\nSheet: Last\n | x\n");
  // The 1904 date system moves the dates.
  Got = Convert(Xls(Record(0x0022, U16(1)) + Formats, {{"D", Record(0x027E, Cell(0, 0, 2) + U32((1u << 2) | 2))}}));
  // In this system day 0 is 1/1/1904, so the stored 1 becomes 1/2/1904. The same XF 2 is used as
  // above; the 0x0022 record alone makes the difference.
  EXPECT_EQ(Got.Text, "Sheet: D\n1/2/1904\n");
}

// Checks that each kind of fault gives its own status and a message that names it, then that a
// workbook cut short in its last sheet still yields the text read so far.
TEST(Xls, RefusesWhatItCannotRead) {
  // Workbook holds the bytes of a whole compound file, not just the stream. Said is a fragment the
  // message must contain, so the wording around it can change without breaking the test.
  struct Case {
    const char* Name;
    std::string Workbook;
    ConvertStatus Status;
    const char* Said;
  };
  // From here to the end of the test the name Sheet means this string and hides the type, which is
  // why the sheets below are written as brace lists.
  const std::string Sheet = Record(0x0204, Cell(0, 0, 0) + Narrow("x"));
  // Each file breaks one rule. The SST promises 3 strings but holds one, with no CONTINUE behind
  // it. The record past the end has a header that claims 500 bytes of body where the stream stops.
  // The stream without a BOF starts at once with a cell record, and the last file has no stream by
  // a name that Word or Excel uses.
  const Case Cases[] = {
      {"a CONTINUE that lies", Xls(Record(0x00FC, U32(3) + U32(3) + Narrow("one")), {{"S", Sheet}}),
       ConvertStatus::BookUnreadable, "CONTINUE record that lies"},
      {"a password", Xls(Record(0x002F, U16(1) + std::string(52, '\0')), {{"S", Sheet}}), ConvertStatus::BookProtected,
       "is protected by a password"},
      {"a record past the stream's end", MakeCompound({{"Workbook", Workbook("", {}).substr(0, 20) + U16(0x0204) + U16(500)}}).Bytes,
       ConvertStatus::BookUnreadable, "runs past the end of its workbook stream"},
      {"no BOF", MakeCompound({{"Workbook", Record(0x0204, "")}}).Bytes, ConvertStatus::BookUnreadable,
       "does not begin with a BOF"},
      {"only hidden sheets", Xls("", {{"S", Sheet, 1}}), ConvertStatus::NothingToRead, ""},
      {"another program's file", MakeCompound({{"Contents", "x"}}).Bytes, ConvertStatus::BookUnreadable,
       "no document this program reads"},
  };
  for (const Case& C : Cases) {
    const Converted Got = Convert(C.Workbook);
    EXPECT_EQ(Got.Status, C.Status) << C.Name;
    EXPECT_NE(Got.Said.find(C.Said), std::string::npos) << C.Name << ": " << Got.Said;
  }
  // A sheet whose records end early: the sheets before it are written.
  std::string Cut = Workbook("", {{"A", Sheet}, {"B", Sheet}});
  // An EOF record is a 4-byte header with an empty body, so dropping 4 bytes removes the EOF of
  // sheet B and leaves its cells whole.
  Cut.resize(Cut.size() - 4);
  const Converted Got = Convert(MakeCompound({{"Workbook", Cut}}).Bytes);
  EXPECT_EQ(Got.Status, ConvertStatus::BookIncomplete);
  // The cell of B was complete before the cut, so it is kept too. The loss is reported through the
  // status and the message, not by dropping text.
  EXPECT_EQ(Got.Text, "Sheet: A\nx\n\nSheet: B\nx\n");
  EXPECT_NE(Got.Said.find("the sheet B ends before its EOF record"), std::string::npos) << Got.Said;
}

// Runs the same workbook through three encryption schemes, first with the default password, which
// must open without asking, and then with passwords that must be reported as protection.
TEST(Xls, OpensWorkbooksEncryptedWithTheDefaultPassword) {
  // Strings past the first 1024 bytes of the stream, so that the key
  // changes inside the shared strings.
  std::string Long(1500, 'w');
  // At 1500 characters the second string is longer than a 1024-byte block, so it crosses a block
  // boundary wherever it starts. A cipher that failed to change its key there would garble the
  // tail of the string, and the comparison with Long would show it.
  const std::string Sst = Record(0x00FC, U32(2) + U32(2) + Narrow("first") + Narrow(Long));
  const std::vector<Sheet> Sheets = {{"Locked", Record(0x00FD, Cell(0, 0, 0) + U32(0)) + Record(0x0203, Cell(0, 1, 0) + F64(2.5)) +
                                                    Record(0x00FD, Cell(1, 0, 0) + U32(1))}};
  // XOR obfuscation's key and verifier for the default password, as a
  // workbook LibreOffice reads carries them.
  EXPECT_EQ(htm2txt::office::WorkbookCipher::XorKey(htm2txt::office::DefaultPassword), 0xB359);
  // These two values are checked before any workbook is read, so a mistake in deriving them shows
  // up here and not only as a workbook that fails to open.
  EXPECT_EQ(htm2txt::office::WorkbookCipher::XorVerifier(htm2txt::office::DefaultPassword), 0x9A0A);
  for (const Scheme Kind : {Scheme::Xor, Scheme::Rc4, Scheme::CryptoApi}) {
    // The scheme as a number, to tell the rounds apart in failure messages.
    const int K = static_cast<int>(Kind);
    const Converted Got = Convert(MakeCompound({{"Workbook", Encrypted(Sst, Sheets, Kind)}}).Bytes);
    EXPECT_EQ(Got.Status, ConvertStatus::Done) << K << Got.Said;
    EXPECT_EQ(Got.Text, "Sheet: Locked\nfirst | 2.5\n" + Long + "\n") << K;
    // Other passwords, of odd and even length: protected.
    for (const char16_t* Password : {u"secret", u"hidden1"}) {
      const Converted Other = Convert(MakeCompound({{"Workbook", Encrypted(Sst, Sheets, Kind, Password)}}).Bytes);
      EXPECT_EQ(Other.Status, ConvertStatus::BookProtected) << K;
      // A protected workbook must leave the output empty, with no half-decoded text written before
      // the password is found to be wrong.
      EXPECT_EQ(Other.Text, "");
    }
  }
}

// ---------------------------------------------------------------------------
// Compound files: each chain is checked.

TEST(Compound, RefusesBrokenChains) {
  // The 600 zero bytes push the stream past one 512-byte sector, so its chain has a second link
  // for the loop case to bend back. They stand after the last sheet and add nothing to the text.
  const std::string Book = Workbook("", {{"S", Record(0x0204, Cell(0, 0, 0) + Narrow("x"))}}) + std::string(600, '\0');
  const Compound Good = MakeCompound({{"Workbook", Book}});
  // The undamaged file must convert first. Otherwise the refusals below could come from the file
  // itself and not from the damage done to it.
  ASSERT_EQ(Convert(Good.Bytes).Text, "Sheet: S\nx\n");
  // At is a byte offset into the file and Value the 32-bit number written over what stands there.
  struct Case {
    const char* Name;
    std::size_t At;
    uint32_t Value;
    const char* Said;
  };
  const uint32_t First = Good.First[0];
  // Each FAT entry names the next sector of a chain. Pointing the second entry back to First makes
  // a loop, 5000 is a sector the file does not have, and 0xFFFFFFFE ends the chain after one
  // sector although the size asks for more. In a directory entry 0x78 is the stream's size and
  // 0x48 its right sibling. In the file header 0x30 is the first directory sector and 0x2C the
  // number of FAT sectors.
  const Case Cases[] = {
      {"a loop", Good.FatAt(First + 1), First, "runs in a loop"},
      {"a sector past the end", Good.FatAt(First), 5000, "points past the end of the file"},
      {"a chain shorter than its size", Good.FatAt(First), 0xFFFFFFFE, "shorter than its size says"},
      {"a size larger than the file", Good.EntryAt(0) + 0x78, 1u << 30, "larger than the file"},
      {"a directory that loops", Good.EntryAt(0) + 0x48, 1, "directory runs in a loop"},
      {"a directory chain past the end", 0x30, 900, "points past the end of the file"},
      {"more FAT sectors than the file holds", 0x2C, 100000, "more FAT sectors than the file holds"},
  };
  for (const Case& C : Cases) {
    // A fresh copy for each case, so a file carries one fault and the message can be pinned to it.
    std::string Bad = Good.Bytes;
    Put32(Bad, C.At, C.Value);
    const Converted Got = Convert(Bad);
    EXPECT_EQ(Got.Status, ConvertStatus::BookUnreadable) << C.Name;
    EXPECT_NE(Got.Said.find(C.Said), std::string::npos) << C.Name << ": " << Got.Said;
    EXPECT_EQ(Got.Text, "") << C.Name;
  }
  // A DIFAT chain (needed past 109 + 127 FAT sectors) whose sector names
  // itself as the next.
  Compound Large = MakeCompound({{"Workbook", Book + std::string(300 * 512, '\0')}});
  // The header lists 109 FAT sectors and one DIFAT sector 127 more, 236 in all, so a claim of 300
  // forces the reader to follow the link to a second DIFAT sector. The 300 extra sectors of data
  // keep that claim within the file's size, or the check on the number of FAT sectors would answer
  // first. The sector used lies inside the workbook's own data, ten after its start.
  const uint32_t Difat = Large.First[0] + 10;
  Put32(Large.Bytes, 0x2C, 300);
  Put32(Large.Bytes, 0x44, Difat);
  // Sector n starts at 512 * (1 + n) because the header fills the first 512 bytes. The last 4
  // bytes of a DIFAT sector, at 508, name the next one.
  Put32(Large.Bytes, 512 * (1 + Difat) + 508, Difat);
  const Converted Looped = Convert(Large.Bytes);
  EXPECT_EQ(Looped.Status, ConvertStatus::BookUnreadable);
  EXPECT_NE(Looped.Said.find("its DIFAT chain runs in a loop"), std::string::npos) << Looped.Said;
  // 700 bytes leave the 512-byte header and 188 bytes of the first sector. Which message comes is
  // left open; there just has to be one.
  const Converted Cut = Convert(Good.Bytes.substr(0, 700));
  EXPECT_EQ(Cut.Status, ConvertStatus::BookUnreadable);
  EXPECT_FALSE(Cut.Said.empty());
}

// ---------------------------------------------------------------------------
// Documents made here: one piece of text.

TEST(Doc, ReadsItsPieceOfText) {
  struct Case {
    const char* Name;
    std::vector<Stream> Document;
    const char* Text;
  };
  // A drawing anchored at the 8th character whose text box (shape 1025)
  // holds the 6 characters after the main text; a drawing of another shape
  // has none.
  const auto Boxed = [](uint32_t Shape) {
    // The mark \x08 stands at position 7, counted from 0, which is where the first table anchors
    // the drawing. Positions 0 to 6 in the second table count from the start of the text-box text,
    // not of the document. The box is found by shape number: 1025 matches the second table and
    // 1026 does not. The literal is split after \x08 because the "a" of "after" is a hex digit.
    return WordDocument("Before \x08" "after\rBoxed\r", true, 0x0409, 0, 6,
                        {{40, U32(7) + U32(8) + U32(Shape) + std::string(22, '\0')},
                         {56, U32(0) + U32(6) + std::string(14, '\0') + U32(1025) + U32(0)}});
  };
  // The text as two bytes for each character, for the one case that passes false to WordDocument
  // and so stores UTF-16 rather than 8-bit text.
  std::string Wide;
  for (const char16_t c : std::u16string(u"\u0393\u03b5\u03b9\u03ac\tx\r2nd\x0b line\r"))
    Wide += U16(c);
  // \x13 opens a field, \x14 parts its instruction from its result and \x15 closes it. A field
  // without \x14 has no result and shows nothing. In the nested case the inner field lies in the
  // outer one's instruction, so "inner" is dropped although it is a result, which leaves "aouter
  // b". Language 0x0419 is Russian, so its bytes are read as Windows-1251.
  const Case Cases[] = {
      {"fields show their result", WordDocument("See \x13 HYPERLINK \"x\" \x14the site\x15 now.\r\x13 PAGE \x15no result\r", true),
       "See the site now.\n\nno result\n"},
      {"nested fields", WordDocument("a\x13 IF \x13 X \x14inner\x15 \x14outer\x15 b\r", true), "aouter b\n"},
      {"8-bit text in its language's code page", WordDocument("\xcf\xf0\xe8\xe2\xe5\xf2\r", true, 0x0419),
       "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"},
      {"soft and hard hyphens", WordDocument("co\x1fop re\x1e" "do\r", true), "coop re\xe2\x80\x91" "do\n"},
      {"UTF-16, tabs and line breaks", WordDocument(Wide, false), "\u0393\u03b5\u03b9\u03ac x\n\n2nd\nline\n"},
      {"a text box in its place", Boxed(1025), "Before\n\nBoxed\n\nafter\n"},
      {"a drawing with no text box", Boxed(1026), "Before after\n"},
  };
  for (const Case& C : Cases) {
    const Converted Got = Convert(MakeCompound(C.Document).Bytes);
    EXPECT_EQ(Got.Status, ConvertStatus::Done) << C.Name << ": " << Got.Said;
    EXPECT_EQ(Got.Text, C.Text) << C.Name;
  }
}

TEST(Doc, HyperlinkFieldsAreLinks) {
  // M holds the bytes that RandomAccess reads through a pointer, so it has to live until
  // ConvertOffice returns. The test calls ConvertOffice itself in order to switch Links on.
  Memory M{MakeCompound(WordDocument("See \x13 HYPERLINK \"https://example.org/a\" \\o \"tip\" \x14the site\x15.\r", true)).Bytes};
  std::string Text;
  htm2txt::ConvertOptions Options;
  Options.LfLineEnds = true;
  Options.Links = true;
  ASSERT_EQ(htm2txt::office::ConvertOffice(htm2txt::RandomAccess{&M, ReadAt, static_cast<int64_t>(M.Bytes.size())},
                                           htm2txt::TextWriter{&Text, Append}, Options),
            ConvertStatus::Done);
  // The number follows the link's text, before the full stop, and the address moves to the list at
  // the end. The tip given with \o appears nowhere.
  EXPECT_EQ(Text, "See the site[1].\n\nLinks:\n1. https://example.org/a\n");
}

TEST(Doc, RefusesWhatItCannotRead) {
  struct Case {
    const char* Name;
    std::vector<Stream> Document;
    ConvertStatus Status;
    const char* Said;
  };
  // Stream 0 is WordDocument and stream 1 the table stream. The piece table there starts with 5
  // bytes of type and length, then two text positions at 5 and 9, then the piece at 13 with its
  // file offset 2 bytes in. Bit 30 of that offset marks 8-bit text and the rest is twice the real
  // offset, so this piece claims to start at byte 900000.
  std::vector<Stream> Outside = WordDocument("text\r", true);
  Put32(Outside[1].Data, 13 + 2, (900000u * 2) | 0x40000000u);
  std::vector<Stream> Backwards = WordDocument("text\r", true);
  // The piece now runs from position 4 to position 2, so a length taken by subtraction would be
  // negative.
  Put32(Backwards[1].Data, 5, 4), Put32(Backwards[1].Data, 9, 2);
  std::vector<Stream> Old = WordDocument("text\r", true);
  // Offset 2 of the WordDocument stream holds the format's version number, which is 0x00C1 for
  // Word 97; this value lies well below it.
  Put16(Old[0].Data, 2, 0x0065 - 1);
  // The flag 0x0100 marks the document as encrypted. The last case keeps only the WordDocument
  // stream, so the table stream it refers to cannot be found.
  const Case Cases[] = {
      {"a password", WordDocument("secret\r", true, 0x0409, 0x0100), ConvertStatus::BookProtected, "protected by a password"},
      {"a piece outside the stream", Outside, ConvertStatus::BookUnreadable, "points outside its WordDocument stream"},
      {"pieces out of order", Backwards, ConvertStatus::BookUnreadable, "out of order"},
      {"Word 6", Old, ConvertStatus::BookUnreadable, "older than Word 97"},
      {"no table stream", {WordDocument("x\r", true)[0]}, ConvertStatus::BookUnreadable, "its table stream: missing"},
  };
  for (const Case& C : Cases) {
    const Converted Got = Convert(MakeCompound(C.Document).Bytes);
    EXPECT_EQ(Got.Status, C.Status) << C.Name;
    EXPECT_NE(Got.Said.find(C.Said), std::string::npos) << C.Name << ": " << Got.Said;
    EXPECT_EQ(Got.Text, "") << C.Name;
  }
}

// ---------------------------------------------------------------------------
// Documents LibreOffice saves as Word and Excel 97-2003 files.

const char* const Fodt = R"X(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Notes test</dc:title><meta:initial-creator>Nora</meta:initial-creator><dc:description>About notes</dc:description></office:meta>
<office:styles><text:list-style style:name="Num"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/><text:list-level-style-number text:level="2" style:num-format="a" style:num-suffix=")"/></text:list-style>
<text:list-style style:name="Dots"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style></office:styles>
<office:master-styles><style:master-page style:name="Standard"><style:header><text:p>HEADER TEXT</text:p></style:header><style:footer><text:p>FOOTER TEXT</text:p></style:footer></style:master-page></office:master-styles>
<office:body><office:text>
<text:h text:outline-level="2">A heading</text:h>
<text:p>Body with a note<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The footnote text.</text:p></text:note-body></text:note> and an end<text:note text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>The endnote text.</text:p></text:note-body></text:note> here.</text:p>
<text:p>A link <text:a xlink:href="http://example.org/">example site</text:a> and a <text:annotation><dc:creator>C</dc:creator><text:p>COMMENT TEXT</text:p></text:annotation>comment.</text:p>
<text:list text:style-name="Num"><text:list-item><text:p>one</text:p></text:list-item><text:list-item><text:p>two</text:p><text:list><text:list-item><text:p>two a</text:p></text:list-item></text:list></text:list-item></text:list>
<text:p>Between.</text:p>
<text:list text:style-name="Num" text:continue-numbering="true"><text:list-item><text:p>three</text:p></text:list-item></text:list>
<text:list text:style-name="Dots"><text:list-item><text:p>dot</text:p></text:list-item></text:list>
<table:table><table:table-column table:number-columns-repeated="3"/><table:table-row><table:table-cell><text:p>a1</text:p></table:table-cell><table:table-cell><text:p>b1</text:p></table:table-cell><table:table-cell><text:p>c1</text:p></table:table-cell></table:table-row><table:table-row><table:table-cell><text:p>a2</text:p></table:table-cell><table:table-cell><text:p>b2</text:p></table:table-cell><table:table-cell><text:p>c2</text:p></table:table-cell></table:table-row></table:table>
<text:p>Second note<text:note text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p>Another footnote.</text:p></text:note-body></text:note>.</text:p>
</office:text></office:body></office:document>
)X";

// The sheet named Hidden uses the style ta2, whose display is false, so its "secret" must stay out
// of the text. Other features under test are a grouped number, a date with its own format, a
// formula, a boolean, a letter outside ASCII and rows that begin with an empty cell.
const char* const Fods = R"X(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles><number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<number:date-style style:name="D1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N2"/><style:style style:name="ce2" style:family="table-cell" style:data-style-name="D1"/>
<style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style></office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Data"><table:table-row><table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Amount</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>When</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>Zoë</text:p></table:table-cell><table:table-cell table:style-name="ce1" office:value-type="float" office:value="1234.5"/><table:table-cell table:style-name="ce2" office:value-type="date" office:date-value="2024-02-29"/></table:table-row>
<table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="3" table:formula="of:=1+2"/><table:table-cell office:value-type="boolean" office:boolean-value="true"/></table:table-row></table:table>
<table:table table:name="Hidden" table:style-name="ta2"><table:table-row><table:table-cell office:value-type="string"><text:p>secret</text:p></table:table-cell></table:table-row></table:table>
<table:table table:name="Other"><table:table-row><table:table-cell/><table:table-cell office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
)X";

// The file LibreOffice saves from Source in Format ("doc", "xls"), or ""
// when it is not there.
std::string Saved(const std::string& Name, const char* Source, const char* Format) {
  namespace fs = std::filesystem;
  // The process number in the name keeps test programs that run at the same time out of each
  // other's files.
  const fs::path Dir = fs::temp_directory_path() / ("legacy_test_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const fs::path In = Dir / Name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // soffice opens the file.
  std::ofstream(In) << Source;
  // A profile of its own keeps this run apart from the user's settings and from a LibreOffice that
  // is already open, which could otherwise take over the command.
  const std::string Command = "soffice -env:UserInstallation=file://" + (Dir / "profile").string() +
                              " --headless --convert-to " + Format + " --outdir " + Dir.string() + " " + In.string() +
                              " >/dev/null 2>&1";
  if (std::system(Command.c_str()) != 0) return {};
  // LibreOffice keeps the base name and changes the extension, so notes.fodt is read back as
  // notes.doc. If that file was not written, the open fails, nothing is copied and the result is
  // the empty string the callers test for.
  std::ifstream Out(fs::path(In).replace_extension(Format), std::ios::binary);
  std::stringstream S;
  S << Out.rdbuf();
  return S.str();
}

// The shell's "command -v" exits with 0 when it finds the program, without starting it.
bool HasOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

TEST(LibreOffice, DocumentAsWord97) {
  if (!HasOffice()) GTEST_SKIP() << "soffice is not installed (tools/test-native.sh installs it)";
  const std::string Doc = Saved("notes.fodt", Fodt, "doc");
  ASSERT_FALSE(Doc.empty());
  const Converted Got = Convert(Doc);
  EXPECT_EQ(Got.Status, ConvertStatus::Done) << Got.Said;
  // The header, the footer and the comment of the source must be absent. The list that continues
  // after "Between." goes on at 3, and the notes come after the body, footnotes first and endnotes
  // last, under the marks that ^1, ^2 and ^i refer to.
  EXPECT_EQ(Got.Text,
            "Title: Notes test\nAuthor: Nora\nDescription: About notes\n\nContent:\n"
            "## A heading\n\nBody with a note^1 and an end^i here.\n\nA link example site and a comment.\n\n"
            "1. one\n2. two\n   a) two a\n\nBetween.\n\n3. three\n\xE2\x80\xA2 dot\n\n"
            "a1 | b1 | c1\na2 | b2 | c2\n\nSecond note^2.\n\n"
            "1 The footnote text.\n\n2 Another footnote.\n\ni The endnote text.\n");
}

// Text boxes, in the line and floating, and runs in the symbol fonts.
const char* const BoxesAndSymbols = R"X(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Symbol" svg:font-family="Symbol" style:font-charset="x-symbol"/><style:font-face style:name="Wingdings" svg:font-family="Wingdings" style:font-charset="x-symbol"/></office:font-face-decls>
<office:automatic-styles><style:style style:name="S" style:family="text"><style:text-properties style:font-name="Symbol"/></style:style><style:style style:name="W" style:family="text"><style:text-properties style:font-name="Wingdings"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:p>Before <draw:frame draw:name="F1" text:anchor-type="as-char" svg:width="5cm" svg:height="2cm"><draw:text-box><text:p>In the line.</text:p></draw:text-box></draw:frame> after.</text:p>
<text:p><draw:frame draw:name="F2" text:anchor-type="paragraph" draw:z-index="0" svg:width="5cm" svg:height="2cm"><draw:text-box><text:p>Floating.</text:p></draw:text-box></draw:frame>Beside.</text:p>
<text:p>Angle <text:span text:style-name="S">abg&#xF0B3;</text:span> and <text:span text:style-name="W">&#xF0FC;&#xF06C;</text:span> end.</text:p>
</office:text></office:body></office:document>
)X";

TEST(LibreOffice, TextBoxesAndSymbolFonts) {
  if (!HasOffice()) GTEST_SKIP() << "soffice is not installed (tools/test-native.sh installs it)";
  // The same source is saved in the old and the new Word format, and both must give the same
  // lines, though only the order around the .doc's box is compared in full.
  for (const char* Format : {"doc", "docx"}) {
    const std::string Written = Saved("boxes.fodt", BoxesAndSymbols, Format);
    ASSERT_FALSE(Written.empty()) << Format;
    const Converted Got = Convert(Written);
    EXPECT_EQ(Got.Status, ConvertStatus::Done) << Format << Got.Said;
    // In the symbol fonts a character code picks a picture, so "abg" in Symbol has to come out as
    // Greek letters and 0xF0FC in Wingdings as a check mark. Each piece is sought with a line end
    // behind it, so extra text after it on the line fails the test.
    for (const char* Line : {"In the line.", "Floating.", "Beside.", "Angle \u03B1\u03B2\u03B3\u2265 and \u2713\u25CF end."})
      EXPECT_NE(Got.Text.find(std::string(Line) + "\n"), std::string::npos) << Format << ": " << Line << "\n" << Got.Text;
    // A .doc's box in the line splits its paragraph where it stands.
    if (std::string_view(Format) == "doc")
      EXPECT_NE(Got.Text.find("Before\n\nIn the line.\n\nafter.\n"), std::string::npos) << Got.Text;
  }
}

TEST(LibreOffice, SpreadsheetAsExcel97) {
  if (!HasOffice()) GTEST_SKIP() << "soffice is not installed (tools/test-native.sh installs it)";
  const std::string Xls = Saved("sheets.fods", Fods, "xls");
  ASSERT_FALSE(Xls.empty());
  const Converted Got = Convert(Xls);
  EXPECT_EQ(Got.Status, ConvertStatus::Done) << Got.Said;
  // A boolean is saved as the number 1 in General, and shows so.
  EXPECT_EQ(Got.Text, "Sheet: Data\nName | Amount | When\nZo\xC3\xAB | 1,234.50 | 2024-02-29\n | 3 | 1\n\nSheet: Other\n | x\n");
}

}  // namespace
