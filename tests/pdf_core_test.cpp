// The PDF file layer: structure (tables, streams, object streams,
// updates, repair), the text operators, fonts and encodings, marked
// content, forms, metadata and links. Every PDF is made here, by
// tests/pdf_writer.h.
#include <gtest/gtest.h>

#include <map>

#include "tests/pdf_reading.h"
#include "tests/pdf_writer.h"

using htm2txt::pdf::Fault;
using pdftest::Pdf;
using pdftest::ReadPdf;

namespace {

// The number 3 holds only while Helvetica() is the first call that adds an object. Tests that
// bring their own fonts write a resource entry with Pdf::Ref instead.
const std::string F1 = "/Font << /F1 3 0 R >>";

// A one-page document whose page shows Content with Helvetica as /F1
// (object 3).
Pdf OnePage(const std::string& Content, const std::string& Resources = F1) {
  // The order of the calls fixes the numbers: the font is object 3 and the page's content stream
  // object 4, which the update test below replaces by number.
  Pdf P;
  P.Helvetica();
  P.Page(Content, Resources);
  return P;
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot stand
// in a function that returns a string. After a failed opening the caller still gets whatever text
// there is.
std::string TextOf(const std::string& File) {
  pdftest::Read R = ReadPdf(File);
  EXPECT_EQ(R.Opened, Fault::None) << R.Problem;
  return R.Text();
}

// ---- Structure

TEST(PdfStructure, EveryWayOfIndexingReadsTheSamePage) {
  struct Case {
    const char* Name;
    pdftest::Xref How;
  };
  // The same document is written five ways and must read alike. The last two leave the reader no
  // usable offsets, so the objects, the page tree and the Info dictionary must be found from the
  // bytes themselves.
  for (Case C : {Case{"table", pdftest::Xref::Table}, Case{"stream", pdftest::Xref::Stream},
                 Case{"object streams", pdftest::Xref::ObjectStreams}, Case{"no table (scanned)", pdftest::Xref::None},
                 Case{"offsets that lie (scanned)", pdftest::Xref::LyingOffsets}}) {
    Pdf P = OnePage("BT /F1 12 Tf 72 720 Td (Hello world) Tj ET");
    P.Info = "/Title (A title)";
    pdftest::Read R = ReadPdf(P.Write(C.How));
    ASSERT_EQ(R.Opened, Fault::None) << C.Name << ": " << R.Problem;
    ASSERT_EQ(R.Pages.size(), 1u) << C.Name;
    EXPECT_EQ(R.Pages[0], Fault::None) << C.Name;
    EXPECT_EQ(R.Text(), "Hello world") << C.Name;
    EXPECT_EQ(R.Information.Title, "A title") << C.Name;
  }
}

TEST(PdfStructure, APageReadAgainGivesTheSameRuns) {
  // The -300 moves right by 300 / 1000 * 12 = 3.6 points, a little more than Helvetica's space of
  // 3.34, so the two strings are read as two words.
  Pdf P = OnePage("BT /F1 12 Tf 72 720 Td [(Twice) -300 (read)] TJ ET");
  pdftest::MemoryFile M{P.Write(pdftest::Xref::ObjectStreams)};
  htm2txt::pdf::Document D;
  ASSERT_EQ(D.Open(M.Access()), Fault::None);
  pdftest::Recorder First, Second;
  EXPECT_EQ(D.ReadPage(0, First), Fault::None);
  EXPECT_EQ(D.ReadPage(0, Second), Fault::None);
  EXPECT_EQ(First.Text(), "Twice read");
  EXPECT_EQ(Second.Text(), First.Text());
  ASSERT_EQ(Second.Runs.size(), First.Runs.size());
  // The second run's place depends on the width of the first and on the gap, so equal positions
  // show that nothing was carried over from the first reading.
  EXPECT_EQ(Second.Runs[1].Place.Origin.X, First.Runs[1].Place.Origin.X);
  // Indexes start at 0, so 1 is already past the end of this document and must give a fault rather
  // than a page.
  EXPECT_EQ(D.ReadPage(1, First), Fault::ReadFailed);
}

TEST(PdfStructure, ObjectStreamsWithBrokenIndexAreFoundByScanning) {
  Pdf P = OnePage("BT /F1 12 Tf 72 720 Td (Packed) Tj ET");
  std::string File = P.Write(pdftest::Xref::ObjectStreams);
  // "startxref" and its line end take 10 characters, so this overwrites the first digit of the
  // offset. Objects packed in object streams have no "obj" line of their own, so the scan must
  // also look inside those streams.
  File.replace(File.rfind("startxref") + 10, 1, "9");  // a startxref that lies
  EXPECT_EQ(TextOf(File), "Packed");
}

TEST(PdfStructure, TheNewestRevisionWins) {
  Pdf P = OnePage("BT /F1 12 Tf 72 720 Td (Old text) Tj ET");
  std::string File = P.Write();
  // Object 4 is the page's content stream: replaced in an update.
  std::string Updated = pdftest::Update(File, {{4, pdftest::Stream("", "BT /F1 12 Tf 72 720 Td (New text) Tj ET")}},
                                        static_cast<int>(P.Bodies.size()) + 1, P.CatalogNumber);
  // The file before the update is read as well, to show that the new text comes from the added
  // revision.
  EXPECT_EQ(TextOf(File), "Old text");
  EXPECT_EQ(TextOf(Updated), "New text");
}

TEST(PdfStructure, HybridFileTakesItsStreamsObjects) {
  // The table lists the page but not the font; the /XRefStm stream has the
  // font in an object stream.
  Pdf P = OnePage("BT /F1 12 Tf 72 720 Td (Hybrid) Tj ET");
  std::string File = P.Write(pdftest::Xref::ObjectStreams);
  // Turn the xref stream's trailer into a hybrid: a table that covers the
  // catalog only, whose /XRefStm points at the stream.
  std::size_t StreamAt = File.rfind("startxref");
  // The digits between "startxref" and the end of its line are where the cross-reference stream
  // starts; they become the value of /XRefStm.
  std::string StreamOffset = File.substr(StreamAt + 10, File.find('\n', StreamAt + 10) - StreamAt - 10);
  std::string Hybrid = File.substr(0, StreamAt);
  std::size_t TableAt = Hybrid.size();
  // The table holds nothing but the free entry of object 0, in the 20 bytes an entry must have.
  // Every object the page needs, the catalog included, is listed in the stream alone.
  Hybrid += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size " + std::to_string(P.Bodies.size() + 2) + " /Root " +
            Pdf::Ref(P.CatalogNumber) + " /XRefStm " + StreamOffset + " >>\nstartxref\n" + std::to_string(TableAt) + "\n%%EOF\n";
  EXPECT_EQ(TextOf(Hybrid), "Hybrid");
}

TEST(PdfStructure, PagesInheritResourcesAndBoxesFromTheirTree) {
  std::string Out = "%PDF-1.4\n";
  std::vector<std::size_t> Offsets;
  // An object's number is its place in the order of the calls, starting at 1, so the calls must
  // stay in the order that the references in the bodies expect.
  auto Obj = [&](const std::string& Body) {
    Offsets.push_back(Out.size());
    Out += std::to_string(Offsets.size()) + " 0 obj\n" + Body + "\nendobj\n";
  };
  Obj("<< /Type /Catalog /Pages 2 0 R >>");
  Obj("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] /Rotate 90 /Resources << /Font << /F1 4 0 R >> >> >>");
  // The page has no box, rotation or resources of its own. The font, the size of 300 by 400 and
  // the turn of 90 checked below can come only from the /Pages node above it.
  Obj("<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  Obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  Obj(pdftest::Stream("", "BT /F1 10 Tf 10 10 Td (Inherited) Tj ET"));
  Out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";  // no table: found by scanning
  pdftest::Read R = ReadPdf(Out);
  ASSERT_EQ(R.Opened, Fault::None) << R.Problem;
  EXPECT_EQ(R.Text(), "Inherited");
  EXPECT_EQ(R.Recorded[0].Page.Right, 300);
  EXPECT_EQ(R.Recorded[0].Page.Top, 400);
  EXPECT_EQ(R.Recorded[0].Page.Rotate, 90);
}

// ---- Text operators

TEST(PdfText, OperatorsPlaceTheirRuns) {
  struct Case {
    const char* Name;
    const char* Content;
    const char* Text;
  };
  // In TJ a positive number moves back and a negative one forward, in thousandths of the font
  // size: 80 closes up by 0.96 points, while -400 opens 4.8, more than a space of 3.34. In the
  // inline image the first "EI" is followed by a data byte instead of white space, so the image
  // ends at the second.
  const Case Cases[] = {
      {"Tj", "BT /F1 12 Tf 72 720 Td (One) Tj ET", "One"},
      {"TJ kerning stays in the word", "BT /F1 12 Tf 72 720 Td [(W) 80 (ord)] TJ ET", "Word"},
      {"TJ gap is a space", "BT /F1 12 Tf 72 720 Td [(Two) -400 (words)] TJ ET", "Two words"},
      {"T* with TL", "BT /F1 12 Tf 14 TL 72 720 Td (Line one) Tj T* (Line two) Tj ET", "Line one\nLine two"},
      {"' moves to the next line", "BT /F1 12 Tf 14 TL 72 720 Td (A) Tj (B) ' ET", "A\nB"},
      {"\" sets spacing and moves", "BT /F1 12 Tf 14 TL 72 720 Td (A) Tj 1 0 (B) \" ET", "A\nB"},
      {"TD sets the leading", "BT /F1 12 Tf 72 720 Td (A) Tj 0 -14 TD (B) Tj T* (C) Tj ET", "A\nB\nC"},
      {"Tm places absolutely", "BT /F1 12 Tf 1 0 0 1 72 720 Tm (A) Tj 1 0 0 1 72 700 Tm (B) Tj ET", "A\nB"},
      {"q/Q restore the font", "BT /F1 12 Tf ET q BT /F1 30 Tf ET Q BT 72 720 Td (x) Tj ET", "x"},
      {"escapes in strings", "BT /F1 12 Tf 72 720 Td (a\\(b\\)c\\\\d\\101) Tj ET", "a(b)c\\dA"},
      {"hex strings", "BT /F1 12 Tf 72 720 Td <48656c6c6f> Tj ET", "Hello"},
      {"inline image skipped", "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02 EI\x03\x04 EI BT /F1 12 Tf 72 720 Td (After) Tj ET", "After"},
      {"unknown operators ignored", "1 0 0 RG 0 0 m 10 10 l S BT /F1 12 Tf 72 720 Td (Drawn) Tj ET", "Drawn"},
  };
  // A new line in the expected text comes from a run placed on a lower baseline; the content
  // streams hold no line ends of their own.
  for (const Case& C : Cases) EXPECT_EQ(TextOf(OnePage(C.Content).Write()), C.Text) << C.Name;
}

TEST(PdfText, RunsCarryGeometryThroughTheMatrices) {
  // Widths: space 278, others 500 per 1000. cm scales by 2 and moves.
  pdftest::Read R = ReadPdf(OnePage("2 0 0 2 10 20 cm BT /F1 10 Tf 1.5 Tc 10 Tw 50 Tz 1 0 0 1 30 40 Tm (ab c) Tj 3 Tr (d) Tj ET").Write());
  ASSERT_EQ(R.Recorded.size(), 1u);
  const auto& Runs = R.Recorded[0].Runs;
  ASSERT_EQ(Runs.size(), 2u);
  const auto& A = Runs[0].Place;
  EXPECT_DOUBLE_EQ(A.Origin.X, 10 + 2 * 30);
  EXPECT_DOUBLE_EQ(A.Origin.Y, 20 + 2 * 40);
  // Advance: ((5 + 5 + 2.78 + 5) glyphs + 4 * Tc + Tw) * Tz, times the cm's 2
  // (a Tc narrower than the space, which would set the letters apart).
  double Advance = ((5 + 5 + 2.78 + 5) + 4 * 1.5 + 10) * 0.5 * 2;
  EXPECT_NEAR(A.End.X - A.Origin.X, Advance, 1e-9);
  // The size is 10 times the cm's 2. The 50 of Tz narrows the advance but leaves the size alone.
  EXPECT_DOUBLE_EQ(A.FontSize, 20);
  EXPECT_FALSE(A.Invisible);
  EXPECT_TRUE(Runs[1].Place.Invisible);
  EXPECT_EQ(Runs[1].Text, "d");
  EXPECT_NE(A.Font, 0u);
}

TEST(PdfText, StyleComesFromTheFontsNameAndDescriptor) {
  Pdf P;
  P.Helvetica();
  // The six letters and the plus sign mark an embedded subset and are no part of the name; the
  // boldness must be read from what follows them.
  int Bold = P.Add("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-Bold >>");
  // The name X says nothing about style, so the italic must come from the descriptor: 64 is its
  // italic flag, and the angle leans the same way.
  int Desc = P.Add("<< /Type /FontDescriptor /FontName /X /Flags 64 /ItalicAngle -12 >>");
  int Italic = P.Add("<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor " + Pdf::Ref(Desc) + " >>");
  P.Page("BT /F1 12 Tf 72 720 Td (a) Tj /F2 12 Tf (b) Tj /F3 12 Tf (c) Tj ET",
         "/Font << /F1 3 0 R /F2 " + Pdf::Ref(Bold) + " /F3 " + Pdf::Ref(Italic) + " >>");
  pdftest::Read R = ReadPdf(P.Write());
  const auto& Runs = R.Recorded.at(0).Runs;
  ASSERT_EQ(Runs.size(), 3u);
  EXPECT_FALSE(Runs[0].Place.Bold || Runs[0].Place.Italic);
  EXPECT_TRUE(Runs[1].Place.Bold && !Runs[1].Place.Italic);
  EXPECT_TRUE(Runs[2].Place.Italic && !Runs[2].Place.Bold);
  // Different fonts must get different identifiers, even where the size is the same.
  EXPECT_NE(Runs[0].Place.Font, Runs[1].Place.Font);
}

// ---- Fonts and encodings

TEST(PdfFonts, EncodingsAndGlyphNames) {
  struct Case {
    const char* Name;
    std::string Font;  // the font dictionary
    std::string Shown;
    const char* Text;
  };
  const std::string Type1 = "/Type /Font /Subtype /Type1 /BaseFont /Times-Roman ";
  // Differences count up from 65. A to C take the three characters named first, "a.sc" loses its
  // suffix, "f_f_i" is spelled out as three letters, and ligature names give their letters. H is
  // past the list and falls back to the base encoding. In the last case A and B have names that
  // mean nothing and vanish, while C keeps its standard meaning.
  const Case Cases[] = {
      {"WinAnsi quotes and euro", "<< " + Type1 + "/Encoding /WinAnsiEncoding >>", "(\x93q\x94 \x80 \xe9)", "\u201cq\u201d \u20ac \u00e9"},
      {"MacRoman", "<< " + Type1 + "/Encoding /MacRomanEncoding >>", "(\x8e\xd2\xd3)", "\u00e9\u201c\u201d"},
      {"Standard by default", "<< " + Type1 + ">>", "(\x27\x60\xae)", "\u2019\u2018fi"},
      {"Differences by glyph name",
       "<< " + Type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Alpha /uni00DF /u1F600 /a.sc /f_f_i /fl /ffi] >> >>",
       "(ABCDEFGH)", "\u0391\u00df\U0001F600affiflffiH"},
      {"unknown glyph names give nothing", "<< " + Type1 + "/Encoding << /Differences [65 /g123 /cid45] >> >>", "(ABC)", "C"},
  };
  for (const Case& C : Cases) {
    Pdf P;
    int F = P.Add(C.Font);
    // The font is the first object added and Helvetica is not used, so the resource entry is built
    // from F.
    P.Page("BT /F1 12 Tf 72 720 Td " + C.Shown + " Tj ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
    EXPECT_EQ(TextOf(P.Write()), C.Text) << C.Name;
  }
}

// The PostScript set-up around the map is what real files carry. The words before "begincmap" and
// after "endcmap" must be passed over without disturbing the mappings.
std::string ToUnicode(const std::string& Body) {
  return pdftest::Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + Body + "\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

TEST(PdfFonts, ToUnicodeWinsOverTheEncoding) {
  Pdf P;
  // Targets are UTF-16: 01 maps to the two letters "fi", and 31 to a surrogate pair that makes one
  // character. The range 61 to 63 counts up from "x", while 30 to 31 takes its targets one by one
  // from an array.
  int Map = P.Add(ToUnicode("1 begincodespacerange <00> <FF> endcodespacerange\n"
                            "2 beginbfchar <41> <0042> <01> <00660069> endbfchar\n"
                            "2 beginbfrange <61> <63> <0078> <30> <31> [<0030> <D83DDE00>] endbfrange"));
  int F = P.Add("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /WinAnsiEncoding /ToUnicode " + Pdf::Ref(Map) + " >>");
  P.Page("BT /F1 12 Tf 72 720 Td (A\\001abcd01) Tj ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
  // A, which the encoding would leave as A, becomes B. The "d" has no entry in the map, so the
  // encoding still supplies it.
  EXPECT_EQ(TextOf(P.Write()), "Bfixyzd0\U0001F600");
}

TEST(PdfFonts, CompositeFontsThroughTheirCMaps) {
  Pdf P;
  int Map = P.Add(ToUnicode("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                            "1 beginbfrange <0010> <0012> <0061> endbfrange\n"
                            "2 beginbfchar <0020> <0020> <0030> <FB01> endbfchar"));
  // /W has two forms: 16 [500 600] gives widths to CIDs 16 and 17 in turn, and 32 32 250 gives one
  // width to a range. CID 18 is in neither and takes the 1000 of /DW.
  int Cid = P.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  "/DW 1000 /W [16 [500 600] 32 32 250] >>");
  int F = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" + Pdf::Ref(Cid) +
                "] /ToUnicode " + Pdf::Ref(Map) + " >>");
  // A two-byte code space with a one-byte range, as an embedded CMap.
  int Enc = P.Add(pdftest::Stream("/Type /CMap /CMapName /Mixed",
                                  "begincmap 2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
                                  "1 begincidrange <00> <7F> 0 endcidrange 1 begincidrange <8000> <8002> 16 endcidrange endcmap"));
  // Codes up to 7F are one byte and those from 8000 two, so the bytes 80 00 80 01 20 80 02 must be
  // split into 8000, 8001, 20 and 8002, which read "AB C".
  int Map2 = P.Add(ToUnicode("2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
                             "1 beginbfrange <8000> <8002> <0041> endbfrange 1 beginbfchar <20> <0020> endbfchar"));
  int G = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding " + Pdf::Ref(Enc) + " /DescendantFonts [" + Pdf::Ref(Cid) +
                "] /ToUnicode " + Pdf::Ref(Map2) + " >>");
  // This font and the next have no /ToUnicode, so their text must follow from the name of the
  // predefined encoding: two-byte Unicode here, and Shift-JIS with its mix of one and two bytes
  // below.
  int Ucs = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Z /Encoding /UniGB-UCS2-H /DescendantFonts [" + Pdf::Ref(Cid) + "] >>");
  int Sjis = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Z /Encoding /90ms-RKSJ-H /DescendantFonts [" + Pdf::Ref(Cid) + "] >>");
  P.Page("BT /F1 10 Tf 72 720 Td <00100011001200200030> Tj /F2 10 Tf 72 700 Td <80008001208002> Tj "
         "/F3 10 Tf 72 680 Td <4E2D6587> Tj /F4 10 Tf 72 660 Td <93FA967B8CEA41> Tj ET",
         "/Font << /F1 " + Pdf::Ref(F) + " /F2 " + Pdf::Ref(G) + " /F3 " + Pdf::Ref(Ucs) + " /F4 " + Pdf::Ref(Sjis) + " >>");
  pdftest::Read R = ReadPdf(P.Write());
  ASSERT_EQ(R.Opened, Fault::None);
  const auto& Runs = R.Recorded.at(0).Runs;
  ASSERT_EQ(Runs.size(), 4u);
  // Code 0030 maps to the single character U+FB01, but the text must hold the two letters "fi".
  EXPECT_EQ(Runs[0].Text, "abc fi");
  // Widths from /W: 500, 600, then 1000 (DW), 250 for the space, 1000.
  EXPECT_NEAR(Runs[0].Place.End.X - Runs[0].Place.Origin.X, (500 + 600 + 1000 + 250 + 1000) / 100.0, 1e-9);
  // At 10 points the 250 given for CID 32 makes 2.5, so a composite font's space width also comes
  // from /W.
  EXPECT_NEAR(Runs[0].Place.SpaceWidth, 2.5, 1e-9);
  EXPECT_EQ(Runs[1].Text, "AB C");
  EXPECT_EQ(Runs[2].Text, "\u4e2d\u6587");
  EXPECT_EQ(Runs[3].Text, "\u65e5\u672c\u8a9eA");
}

TEST(PdfFonts, ATrueTypeProgramsCmapWhereThereIsNoToUnicode) {
  // A TrueType program of one table, 'cmap': A, B, C at glyphs 10, 11, 12;
  // the CIDs map to glyphs 12, 11, 10.
  auto Be = [](std::string& Out, uint64_t V, int Bytes) {
    // Numbers in a TrueType file are stored with the high byte first.
    for (int i = Bytes - 1; i >= 0; --i) Out += static_cast<char>((V >> (8 * i)) & 0xFF);
  };
  std::string Sub;
  // A subtable of format 4: its format, its length of 32 bytes, the language, twice the number of
  // segments (two here), and 6 bytes of search fields left at zero.
  Be(Sub, 4, 2), Be(Sub, 32, 2), Be(Sub, 0, 2), Be(Sub, 4, 2), Be(Sub, 0, 6);
  // The segments' last codes. The format requires a closing segment at 0xFFFF, so there are two,
  // although only A to C are mapped.
  Be(Sub, 0x43, 2), Be(Sub, 0xFFFF, 2), Be(Sub, 0, 2);                 // ends, pad
  Be(Sub, 0x41, 2), Be(Sub, 0xFFFF, 2);                                // starts
  // A glyph is the code plus the delta, modulo 65,536: 0x41 - 55 = 10 for A. The closing segment's
  // delta of 1 takes 0xFFFF round to glyph 0.
  Be(Sub, (10 - 0x41) & 0xFFFF, 2), Be(Sub, 1, 2), Be(Sub, 0, 4);      // deltas, range offsets
  std::string Cmap;
  // One subtable, for platform 3 and encoding 1, which is Windows Unicode. It starts at 12, after
  // the 4 bytes of the header and the 8 of this record.
  Be(Cmap, 0, 2), Be(Cmap, 1, 2), Be(Cmap, 3, 2), Be(Cmap, 1, 2), Be(Cmap, 12, 4);
  Cmap += Sub;
  std::string Program;
  Be(Program, 0x00010000, 4), Be(Program, 1, 2), Be(Program, 0, 6);
  Program += "cmap";
  // The table starts at 28, after the 12 bytes of the file header and this one 16-byte directory
  // entry; a header of another size would make this offset wrong.
  Be(Program, 0, 4), Be(Program, 28, 4), Be(Program, static_cast<uint32_t>(Cmap.size()), 4);
  Program += Cmap;
  Pdf P;
  int File = P.Add(pdftest::Stream("", Program, true));
  // Two bytes for each CID in turn: 0, 1 and 2 go to glyphs 12, 11 and 10. The length of 6 must be
  // given because the data begins with a zero byte, which would otherwise end the string.
  int Gids = P.Add(pdftest::Stream("", std::string("\0\x0c\0\x0b\0\x0a", 6)));
  int Desc = P.Add("<< /Type /FontDescriptor /FontName /X /Flags 4 /FontFile2 " + Pdf::Ref(File) + " >>");
  int Cid = P.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> /FontDescriptor " +
                  Pdf::Ref(Desc) + " /CIDToGIDMap " + Pdf::Ref(Gids) + " >>");
  int F = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" + Pdf::Ref(Cid) + "] >>");
  P.Page("BT /F1 12 Tf 72 720 Td <000000010002> Tj ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
  // The glyphs are traced back through the cmap: CID 0 is glyph 12, which belongs to C, so the
  // codes 0, 1, 2 read backwards as "CBA".
  EXPECT_EQ(TextOf(P.Write()), "CBA");
}

TEST(PdfFonts, Type3FontsThroughTheirMatrix) {
  struct Case {
    const char* Name;
    std::string Matrix, Names, Widths, Shown;
    double Size;
    const char* Text;
    double FontSize, Advance, SpaceWidth;
  };
  // In the first case a unit is 0.01 of text space, so at size 10 the widths 50 and 70 make 5 and
  // 7 points, and the 5 for C brings the advance to 17. In the second a unit is a whole one, and
  // 185 units at 0.12 make 22.2. The space is a quarter of the expected size in both.
  const Case Cases[] = {
      // Widths in glyph space (0.01 of text space here); its size is Tf's;
      // C has no name: its code, half an em wide.
      {"an em of a text space unit", "0.01 0 0 0.01 0 0", "65 /A /B", "/FirstChar 65 /LastChar 66 /Widths [50 70]", "(ABC)", 10, "ABC", 10,
       (50 + 70) * 0.01 * 10 + 5, 2.5},
      // A bitmap font's way: a matrix of 1, its glyphs a hundred units
      // wide, a size of 0.12; glyph names of its maker's own stand for
      // their codes.
      {"an em of a hundred units", "1 0 0 -1 0 0", "97 /CP /CQ /D0", "/FirstChar 97 /LastChar 99 /Widths [60 70 55]", "(abc)", 0.12, "abc",
       0.12 * 120, (60 + 70 + 55) * 0.12, 0.25 * 0.12 * 120},
  };
  for (const Case& C : Cases) {
    Pdf P;
    // The glyph procedure draws nothing, and both names share it; the text must come from names
    // and codes, not from drawings.
    int Proc = P.Add(pdftest::Stream("", "50 0 d0"));
    int F = P.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [" + C.Matrix + "] /CharProcs << /A " + Pdf::Ref(Proc) +
                  " /B " + Pdf::Ref(Proc) + " >> /Encoding << /Type /Encoding /Differences [" + C.Names + "] >> " + C.Widths + " >>");
    P.Page("BT /F1 " + std::to_string(C.Size) + " Tf 72 720 Td " + C.Shown + " Tj ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
    pdftest::Read R = ReadPdf(P.Write());
    const auto& Runs = R.Recorded.at(0).Runs;
    ASSERT_EQ(Runs.size(), 1u) << C.Name;
    EXPECT_EQ(Runs[0].Text, C.Text) << C.Name;
    EXPECT_NEAR(Runs[0].Place.FontSize, C.FontSize, 1e-9) << C.Name;
    EXPECT_NEAR(Runs[0].Place.End.X - Runs[0].Place.Origin.X, C.Advance, 1e-9) << C.Name;
    EXPECT_NEAR(Runs[0].Place.SpaceWidth, C.SpaceWidth, 1e-9) << C.Name;
  }
}

TEST(PdfFonts, StandardFontsWithoutWidthsTakeTheirOwn) {
  // Helvetica's "T" 611, "o" 556, space 278; Courier 600 throughout; a
  // file that gives widths is believed.
  struct Case {
    std::string Font;
    double Width;
  };
  // "To o" has four glyphs, so at 10 points Helvetica comes to 20.01 and Courier to 24.
  // "ABCDEF+Arial,Bold" must lose its prefix and take the widths of Helvetica's bold, where "o" is
  // 611.
  for (const Case& C : {Case{"/BaseFont /Helvetica", (611 + 556 + 278 + 556) / 100.0}, Case{"/BaseFont /ABCDEF+Arial,Bold", (611 + 611 + 278 + 611) / 100.0},
                 Case{"/BaseFont /Courier-Oblique", 4 * 6.0},
                 Case{"/BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" + Pdf::Widths() + "]", (500 + 500 + 278 + 500) / 100.0}}) {
    Pdf P;
    int F = P.Add("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding " + C.Font + " >>");
    P.Page("BT /F1 10 Tf 72 720 Td (To o) Tj ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
    pdftest::Read R = ReadPdf(P.Write());
    const auto& Runs = R.Recorded.at(0).Runs;
    ASSERT_EQ(Runs.size(), 1u) << C.Font;
    EXPECT_NEAR(Runs[0].Place.End.X - Runs[0].Place.Origin.X, C.Width, 1e-6) << C.Font;
  }
}

TEST(PdfFonts, AccentsDrawnOverTheirLettersJoinThem) {
  // TeX's way: the accent, a move back, the letter ("\\'e"); and the
  // cedilla after its letter. Apart, or over a letter it makes nothing
  // with, an accent stays as it is.
  struct Case {
    const char* Name;
    const char* Content;
    const char* Text;
  };
  // In the standard encoding octal 302 is the acute, 310 the dieresis and 313 the cedilla. Courier
  // glyphs are 6 points wide at this size, so 500 moves back 5 points and lays the accent over its
  // neighbour, while -300 leaves a gap of 3 that reads as a space.
  const Case Cases[] = {
      {"accent first", "[(caf\302) 500 (e)] TJ", "caf\u00e9"},
      {"accent then more letters", "[(na\310) 278 (ive)] TJ", "na\u00efve"},
      {"cedilla after", "[(fac) 500 (\313) 100 (ade)] TJ", "fa\u00e7ade"},
      {"apart", "[(caf\302) -300 (e)] TJ", "caf\u00b4 e"},
      {"nothing to make", "[(\302) 500 (q)] TJ", "\u00b4q"},
  };
  for (const Case& C : Cases) {
    Pdf P;
    int F = P.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /StandardEncoding >>");
    P.Page(std::string("BT /F1 10 Tf 72 720 Td ") + C.Content + " ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
    EXPECT_EQ(TextOf(P.Write()), C.Text) << C.Name;
  }
}

// ---- Marked content and forms

TEST(PdfContent, ActualTextOnceAndArtifactsLeftOut) {
  struct Case {
    const char* Name;
    const char* Content;
    const char* Text;
  };
  // The replacement text stands for its whole span, so two Tj inside one span still give it once.
  // FE FF marks it as UTF-16. Spans left open and EMC without a beginning must not lose text
  // either.
  const Case Cases[] = {
      {"ActualText replaces its glyphs", "BT /F1 12 Tf 72 720 Td /Span << /ActualText (\xfe\xff\x4e\x2d) >> BDC (xyz) Tj (w) Tj EMC ET", "\u4e2d"},
      {"nested ActualText: the outer one", "BT /F1 12 Tf 72 720 Td /Span << /ActualText (out) >> BDC /Span << /ActualText (in) >> BDC (x) Tj EMC EMC ET", "out"},
      {"named properties", "BT /F1 12 Tf 72 720 Td /Span /P1 BDC (x) Tj EMC ET", "named"},
      {"Artifact is left out", "BT /F1 12 Tf 72 720 Td /Artifact BMC (12) Tj EMC (Body) Tj /Artifact << /Type /Pagination >> BDC (Head) Tj EMC ET", "Body"},
      {"an unclosed span ends with the page", "BT /F1 12 Tf 72 720 Td /Span << /ActualText (end) >> BDC (x) Tj ET", "end"},
      {"EMC without BMC", "EMC EMC BT /F1 12 Tf 72 720 Td (ok) Tj ET", "ok"},
  };
  // Every case gets the /P1 property list, though just one of them names it, because "BDC" with a
  // name looks its properties up in the page's resources.
  for (const Case& C : Cases)
    EXPECT_EQ(TextOf(OnePage(C.Content, F1 + " /Properties << /P1 << /ActualText (named) >> >>").Write()), C.Text) << C.Name;
}

TEST(PdfContent, FormsAreShownAndCannotLoop) {
  Pdf P;
  P.Helvetica();
  // The number is reserved first, so that the form's own resources can list the form itself as /X.
  int Self = P.Reserve();
  P.Set(Self, pdftest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X " + Pdf::Ref(Self) + " >> >>",
                              "BT /F1 12 Tf 0 0 Td (loop) Tj ET /X Do"));
  // This form has no resources of its own and the other lists no font, yet both must show their
  // text with the page's /F1. The matrix moves the form's origin to 100, 200, where its run is
  // checked.
  int Form = P.Add(pdftest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 100 200]",
                                   "BT /F1 12 Tf 0 0 Td (inside) Tj ET"));
  P.Page("/Fm Do /Me Do BT /F1 12 Tf 72 720 Td (after) Tj ET",
         F1 + " /XObject << /Fm " + Pdf::Ref(Form) + " /Me " + Pdf::Ref(Self) + " >>");
  pdftest::Read R = ReadPdf(P.Write());
  const auto& Runs = R.Recorded.at(0).Runs;
  // Three runs mean that "loop" was shown once: the form's call of itself was not followed, and
  // the page went on to the text after it.
  ASSERT_EQ(Runs.size(), 3u);
  EXPECT_EQ(Runs[0].Text, "inside");
  EXPECT_DOUBLE_EQ(Runs[0].Place.Origin.X, 100);
  EXPECT_DOUBLE_EQ(Runs[0].Place.Origin.Y, 200);
  EXPECT_EQ(Runs[1].Text, "loop");
  EXPECT_EQ(Runs[2].Text, "after");
}

// ---- Metadata and links

TEST(PdfMetadata, InfoDictionaryThenXmp) {
  Pdf P = OnePage("BT /F1 12 Tf 72 720 Td (x) Tj ET");
  // The title is UTF-16, marked by FEFF, and the author is in PDFDocEncoding, where 8D and 8E are
  // the curly quotes. The empty subject counts as missing.
  P.Info = "/Title <FEFF004100E9> /Author (Ren\xe9 \x8dQ\x8e) /Subject ()";
  // Each source fills a different gap: the title here must lose to the Info dictionary, while the
  // description replaces the empty subject, with its entity decoded. The keywords are given as an
  // attribute rather than an element.
  std::string Xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description pdf:Keywords=\"one, two\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Not this</rdf:li></rdf:Alt></dc:title>"
      "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>About &amp; more</rdf:li></rdf:Alt></dc:description>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  int Meta = P.Add(pdftest::Stream("/Type /Metadata /Subtype /XML", Xmp));
  P.Catalog = "/Metadata " + Pdf::Ref(Meta);
  pdftest::Read R = ReadPdf(P.Write());
  EXPECT_EQ(R.Information.Title, "A\u00e9");
  EXPECT_EQ(R.Information.Author, "Ren\u00e9 \u201cQ\u201d");
  EXPECT_EQ(R.Information.Subject, "About & more");
  EXPECT_EQ(R.Information.Keywords, "one, two");
}

TEST(PdfMetadata, UriLinksWithTheirRectangles) {
  Pdf P;
  P.Helvetica();
  // The space in the address is not allowed in a URI and must come back as %20.
  int Uri = P.Add("<< /Type /Annot /Subtype /Link /Rect [72 700 200 714] /A << /S /URI /URI (https://example.org/a b) >> >>");
  // A link to a place in the document has no address, so it must not be reported; that is why one
  // link is expected from two annotations.
  int Other = P.Add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [0 /Fit] >>");
  P.Page("BT /F1 12 Tf 72 720 Td (x) Tj ET", F1, true, "/Annots [" + Pdf::Ref(Uri) + " " + Pdf::Ref(Other) + "]");
  pdftest::Read R = ReadPdf(P.Write());
  ASSERT_EQ(R.Recorded.at(0).Links.size(), 1u);
  EXPECT_EQ(R.Recorded[0].Links[0].Uri, "https://example.org/a%20b");
  // A rectangle is given as left, bottom, right, top, so the top is the fourth number.
  EXPECT_EQ(R.Recorded[0].Links[0].Top, 714);
}

}  // namespace
