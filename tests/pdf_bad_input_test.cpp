// Filters, and PDFs built to break a reader: truncated files, loops,
// lying lengths, bombs, and the sizes that must stay linear (operators,
// nesting, CMap ranges, pages). Each must end with what could be read.
#include <gtest/gtest.h>

#include <map>

#include "convert/pdf/objects.h"
#include "tests/pdf_reading.h"
#include "tests/pdf_writer.h"

namespace {

using htm2txt::pdf::Fault;
using pdftest::Pdf;
using pdftest::ReadPdf;

// /F1 names object 3 by number, so Helvetica() has to be the first thing added to a Pdf that uses
// these resources. An object added before it would take that number, and the page's font would
// point at something else.
const std::string F1 = "/Font << /F1 3 0 R >>";
const std::string Hello = "BT /F1 12 Tf 72 720 Td (Hello world) Tj ET";

// Helvetica goes in before the page for the sake of F1's fixed number. Compress is passed on to
// the page's content stream and is on by default, which keeps the files of the multi-megabyte
// cases small.
Pdf OnePage(const std::string& Content, bool Compress = true) {
  Pdf P;
  P.Helvetica();
  P.Page(Content, F1, Compress);
  return P;
}

// ---- Encoders for the filter cases

std::string AsciiHex(const std::string& In) {
  static const char* Digits = "0123456789ABCDEF";
  std::string Out;
  // Two digits and a space for each byte, so the decoder also has to pass over white space between
  // pairs: "A" becomes "41 ". The ">" added at the end marks the end of the data.
  for (unsigned char C : In) Out += {Digits[C >> 4], Digits[C & 15], ' '};
  return Out + ">";
}

std::string Ascii85(const std::string& In) {
  std::string Out;
  for (std::size_t i = 0; i < In.size(); i += 4) {
    uint32_t V = 0;
    std::size_t N = std::min<std::size_t>(4, In.size() - i);
    // Four bytes form one big-endian number. A short last group is filled with zero bytes on the
    // right, so its real bytes stay in the high digits that are kept below.
    for (std::size_t k = 0; k < 4; ++k) V = V << 8 | (k < N ? static_cast<unsigned char>(In[i + k]) : 0);
    // "z" stands for four zero bytes, so it may replace full groups only. A short group of zeros
    // is spelled out as N + 1 "!" characters, from which the decoder learns its length.
    if (V == 0 && N == 4) {
      Out += 'z';
      continue;
    }
    char G[5];
    // The digits come out lowest first, so G is filled from its end.
    for (int k = 4; k >= 0; --k) {
      G[k] = static_cast<char>('!' + V % 85);
      V /= 85;
    }
    // N bytes need N + 1 digits: "A" alone is 0x41000000, whose first two base-85 digits are 20
    // and 75, written "5l".
    Out.append(G, N + 1);
  }
  return Out + "~>";
}

std::string RunLength(const std::string& In) {
  // Repeats of three or more as runs, the rest literally.
  std::string Out;
  for (std::size_t i = 0; i < In.size();) {
    std::size_t R = 1;
    while (i + R < In.size() && In[i + R] == In[i] && R < 128) ++R;
    if (R >= 3) {
      // A run's length byte is 257 minus the count: 3 gives 254 and 128 gives 129. The cap of 128
      // on R keeps this byte from becoming 128, which is the end mark written last.
      Out += static_cast<char>(257 - R);
      Out += In[i];
      i += R;
      continue;
    }
    // R is 1 or 2 here, so L equals R and literals go out one or two bytes at a time, each with
    // its own length byte: "abc" becomes 0 a 0 b 0 c.
    std::size_t L = std::min<std::size_t>(In.size() - i, 1 + (R - 1));
    Out += static_cast<char>(L - 1);
    Out.append(In, i, L);
    i += L;
  }
  return Out + '\x80';
}

std::string Lzw(const std::string& In) {
  // Codes of 9 to 12 bits, the table grown as the decoder grows it (early
  // change), cleared when full.
  std::string Out;
  uint32_t Bits = 0;
  // Codes 0 to 255 are the single bytes, 256 clears the table and 257 ends the data, so the first
  // sequence gets 258.
  int Held = 0, Width = 9, Next = 258;
  auto Put = [&](int Code) {
    // Bits pushed out at the top of the 32 have already been written: at most 7 are held over
    // between calls, and a code adds at most 12.
    Bits = Bits << Width | static_cast<uint32_t>(Code);
    Held += Width;
    while (Held >= 8) {
      Out += static_cast<char>((Bits >> (Held - 8)) & 0xFF);
      Held -= 8;
    }
  };
  std::map<std::string, int> Table;
  Put(256);
  std::string W;
  for (char C : In) {
    std::string WC = W + C;
    // Single bytes are known without being in Table, hence the test of the size. W grows as long
    // as the longer sequence is known, and is written once it isn't.
    if (WC.size() == 1 || Table.count(WC)) {
      W = WC;
      continue;
    }
    Put(W.size() == 1 ? static_cast<unsigned char>(W[0]) : Table[W]);
    Table[WC] = Next++;
    if (Next + 1 >= (1 << Width) && Width < 12) ++Width;
    if (Next >= 4094) {
      // The clear code still goes out at the width in force; Width may go back to 9 only
      // afterwards, or the decoder would read the code with the wrong number of bits.
      Put(256);
      Table.clear();
      Next = 258;
      Width = 9;
    }
    W = std::string(1, C);
  }
  if (!W.empty()) Put(W.size() == 1 ? static_cast<unsigned char>(W[0]) : Table[W]);
  Put(257);
  // The last bits are moved to the top of a final byte, with zeros below them.
  if (Held) Out += static_cast<char>((Bits << (8 - Held)) & 0xFF);
  return Out;
}

// PNG "Up" rows of Columns bytes, deflated.
std::string PngUp(const std::string& In, int Columns) {
  std::string Rows, Prior(static_cast<std::size_t>(Columns), '\0');
  for (std::size_t i = 0; i < In.size(); i += static_cast<std::size_t>(Columns)) {
    std::string Row = In.substr(i, static_cast<std::size_t>(Columns));
    // A short last row is filled with spaces, so the decoded data can be longer than In.
    Row.resize(static_cast<std::size_t>(Columns), ' ');
    Rows += '\x02';
    // Each byte is stored as its difference from the byte above it, modulo 256. Prior starts as
    // zeros, so the first row is stored unchanged.
    for (int k = 0; k < Columns; ++k) Rows += static_cast<char>(Row[static_cast<std::size_t>(k)] - Prior[static_cast<std::size_t>(k)]);
    Prior = Row;
  }
  return pdftest::Deflate(Rows);
}

TEST(PdfFilters, EachFilterAndChainsOfThem) {
  // After the "%" the rest is a PDF comment, so the page still shows Hello alone, while the long
  // repeats give the run-length and LZW encoders something to shorten.
  std::string Content = Hello + " % " + std::string(600, 'x') + "abcabcabcabcabcabc" + std::string(300, 'y') + "\n";
  struct Case {
    const char* Name;
    std::string Entries;
    std::string Data;
  };
  const Case Cases[] = {
      {"ASCIIHex", "/Filter /ASCIIHexDecode", AsciiHex(Content)},
      {"ASCII85", "/Filter /A85", Ascii85(Content)},
      {"RunLength", "/Filter /RunLengthDecode", RunLength(Content)},
      {"LZW", "/Filter /LZWDecode", Lzw(Content)},
      {"Flate with PNG predictors", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>", PngUp(Content, 7)},
      {"ASCII85 of Flate", "/Filter [/ASCII85Decode /FlateDecode]", Ascii85(pdftest::Deflate(Content))},
      {"ASCIIHex of LZW", "/Filter [/AHx /LZW] /DecodeParms [null << /EarlyChange 1 >>]", AsciiHex(Lzw(Content))},
  };
  for (const Case& C : Cases) {
    Pdf P;
    P.Helvetica();
    int S = P.Add("<< " + C.Entries + " /Length " + std::to_string(C.Data.size()) + " >>\nstream\n" + C.Data + "\nendstream");
    int Page = P.Add("<< /Type /Page /Parent " + Pdf::Ref(P.PagesNumber) + " /Resources << " + F1 + " >> /Contents " + Pdf::Ref(S) + " >>");
    P.Pages.push_back(Page);
    pdftest::Read R = ReadPdf(P.Write());
    ASSERT_EQ(R.Opened, Fault::None) << C.Name;
    EXPECT_EQ(R.Text(), "Hello world") << C.Name;
    EXPECT_EQ(R.Pages.at(0), Fault::None) << C.Name;
  }
  // Decoded directly: every byte back, for each of them.
  for (const Case& C : Cases) {
    std::string Source = "<< " + C.Entries + " >>";
    htm2txt::pdf::Lexer Lex(Source);
    htm2txt::pdf::Object Dict;
    ASSERT_TRUE(htm2txt::pdf::ParseObject(Lex, Dict));
    std::string Out;
    EXPECT_TRUE(htm2txt::pdf::DecodeStream(Dict, C.Data, Out, nullptr)) << C.Name;
    // A prefix is compared because the predictor case pads: 964 bytes in rows of 7 leave 5 in the
    // last row, so 966 come back.
    EXPECT_EQ(Out.substr(0, Content.size()), Content) << C.Name;
  }
}

// The Flate layer could be undone, but the chain ends in an image filter. The call must succeed
// and also empty Out, which starts as "junk" to show that it was cleared.
TEST(PdfFilters, ImagesAreNeverDecoded) {
  htm2txt::pdf::Lexer Lex("<< /Filter [/FlateDecode /DCTDecode] >>");
  htm2txt::pdf::Object Dict;
  ASSERT_TRUE(htm2txt::pdf::ParseObject(Lex, Dict));
  std::string Out = "junk";
  EXPECT_TRUE(htm2txt::pdf::DecodeStream(Dict, pdftest::Deflate("\xFF\xD8 not a jpeg"), Out, nullptr));
  EXPECT_EQ(Out, "");
}

// ---- Damage

TEST(PdfBadInput, NotPdfsAndEmptyOnes) {
  struct Case {
    const char* Name;
    std::string Bytes;
    Fault Expected;
  };
  // The header counts if it starts within the first 1024 bytes: 1030 spaces put it too far, 500
  // characters do not. In the last case every offset in the file is also 500 too small, and the
  // file must still open.
  const Case Cases[] = {
      {"empty", "", Fault::NotPdf},
      {"a page", "<html><body>x</body></html>", Fault::NotPdf},
      {"a header only", "%PDF-1.7\n", Fault::Damaged},
      {"header after 1024 bytes", std::string(1030, ' ') + "%PDF-1.4\n" + OnePage(Hello).Write(), Fault::NotPdf},
      {"garbage before the header", std::string(500, 'x') + OnePage(Hello).Write(), Fault::None},
  };
  for (const Case& C : Cases) EXPECT_EQ(ReadPdf(C.Bytes).Opened, C.Expected) << C.Name;
}

TEST(PdfBadInput, TruncatedAnywhere) {
  std::string File = OnePage(Hello).Write(pdftest::Xref::ObjectStreams);
  for (std::size_t Cut = 0; Cut < File.size(); Cut += 3) {
    pdftest::Read R = ReadPdf(File.substr(0, Cut));
    // No text is expected at a given cut. What must hold is that a page that was begun is also
    // ended, whatever was lost between.
    for (const pdftest::Recorder& Page : R.Recorded) EXPECT_EQ(Page.Begun, Page.Ended) << Cut;
  }
  // Cut in its cross-reference stream: the objects before are found.
  std::string Plain = OnePage(Hello).Write();
  EXPECT_EQ(ReadPdf(Plain.substr(0, Plain.find("xref") + 30)).Text(), "Hello world");
}

TEST(PdfBadInput, LoopsEndAtOnce) {
  // An object that is itself; resources through it; a page tree whose kids
  // point back at it; an xref section whose /Prev is itself.
  Pdf P;
  P.Helvetica();
  // Reserve gives the number before there is a body, which lets the body refer to itself.
  int Self = P.Reserve();
  P.Set(Self, Pdf::Ref(Self));
  int Content = P.Add(pdftest::Stream("", Hello));
  int Page = P.Add("<< /Type /Page /Parent " + Pdf::Ref(P.PagesNumber) + " /Resources << /Font << /F1 3 0 R >> /XObject " + Pdf::Ref(Self) +
                   " >> /Contents [" + Pdf::Ref(Content) + " " + Pdf::Ref(Self) + "] >>");
  P.Finish();
  P.Pages = {Page};
  std::string File = P.Write();
  std::size_t Kids = File.find("/Kids [");
  File.insert(Kids + 7, Pdf::Ref(P.PagesNumber) + " ");  // the tree's root is its own kid
  std::size_t Trailer = File.rfind(">>\nstartxref");
  std::string XrefAt = File.substr(File.rfind("startxref") + 10);
  File.insert(Trailer, " /Prev " + XrefAt.substr(0, XrefAt.find('\n')));
  pdftest::Read R = ReadPdf(File);
  ASSERT_EQ(R.Opened, Fault::None) << R.Problem;
  // The root listed as its own kid must add no further page and must not hide the real one.
  ASSERT_EQ(R.Pages.size(), 1u);
  EXPECT_EQ(R.Text(), "Hello world");
}

TEST(PdfBadInput, LengthsThatLie) {
  // Too short, past the end of the file, negative, not a number, and a reference to an object that
  // does not exist. Believing the 5 would leave "BT /F" and no text.
  for (std::string Length : {"5", "999999", "-3", "(x)", "99 0 R"}) {
    Pdf P;
    P.Helvetica();
    int Content = P.Add("<< /Length " + Length + " >>\nstream\n" + Hello + "\nendstream");
    P.Pages.push_back(P.Add("<< /Type /Page /Parent " + Pdf::Ref(P.PagesNumber) + " /Resources << " + F1 + " >> /Contents " +
                            Pdf::Ref(Content) + " >>"));
    EXPECT_EQ(ReadPdf(P.Write()).Text(), "Hello world") << Length;
  }
}

TEST(PdfBadInput, AFlateBombIsCutAtTheStreamLimit) {
  // 64 MiB of one byte deflate to about 64 KiB; the page keeps its text.
  std::string Content = Hello + "\n" + std::string(64u << 20, ' ') + "BT /F1 12 Tf 72 700 Td (Past the limit) Tj ET";
  pdftest::Read R = ReadPdf(OnePage(Content).Write());
  ASSERT_EQ(R.Opened, Fault::None);
  EXPECT_EQ(R.Pages.at(0), Fault::PageDamaged);
  EXPECT_EQ(R.Text(), "Hello world");
  EXPECT_NE(R.Problem.find("16 MiB"), std::string::npos) << R.Problem;
}

TEST(PdfBadInput, HugeCountsStayLinear) {
  struct Case {
    const char* Name;
    std::string Content;
    const char* Text;
  };
  std::string Operators;
  Operators.reserve(16'000'000);
  // Two bytes each make 16,000,000 bytes, under the 16,777,216 of 16 MiB, so Hello fits in front.
  // There is no "q" to match, so each "Q" finds nothing to restore.
  for (int i = 0; i < 8'000'000; ++i) Operators += "Q\n";  // 8·10^6 operators: the most a 16 MiB stream holds
  std::string Deep(1'000'000, '[');
  std::string Operands;
  for (int i = 0; i < 1'000'000; ++i) Operands += "1 ";
  const Case Cases[] = {
      {"8 million operators", Hello + "\n" + Operators, "Hello world"},
      {"a million nested arrays", Hello + "\n" + Deep + " TJ " + Deep, "Hello world"},
      {"a million operands", Hello + "\n" + Operands + " Tj", "Hello world"},
  };
  for (const Case& C : Cases) {
    pdftest::Read R = ReadPdf(OnePage(C.Content).Write());
    EXPECT_EQ(R.Text(), C.Text) << C.Name;
  }
  // A million nested arrays as an object: refused, the rest read.
  Pdf P = OnePage(Hello);
  // The same nesting has two outcomes. In the catalog, which the document cannot do without, it
  // stops the opening; in an object that nothing refers to, as in Q below, it costs nothing.
  P.Catalog = "/Junk " + Deep;
  EXPECT_EQ(ReadPdf(P.Write()).Opened, Fault::Damaged);
  Pdf Q = OnePage(Hello);
  Q.Add("<< /Junk " + Deep + " >>");
  EXPECT_EQ(ReadPdf(Q.Write()).Text(), "Hello world");
}

TEST(PdfBadInput, AContentOfManyPiecesReadsAsOne) {
  // Several MiB of content, read piece by piece as it is inflated: every
  // run once and in order, whatever token a piece ends in, a string longer
  // than a piece's margin among them.
  std::string Content, Long(600'000, 'x');
  std::vector<std::string> Expected;
  for (int i = 0; i < 60'000; ++i) {
    std::string Word = std::string("w").append(std::to_string(i));
    if (i == 30'000) Word = Long;
    // Numbers and comments of changing length keep the lines from falling into step with the
    // pieces. For i = 8 the line is "BT /F1 12 Tf 73 8.5 Td [(w8)] TJ ET % --------".
    Content += "BT /F1 12 Tf " + std::to_string(72 + i % 7) + " " + std::to_string(i % 700) + ".5 Td [(" + Word + ")] TJ ET % " +
               std::string(static_cast<std::size_t>(i % 13), '-') + "\n";
    Expected.push_back(Word);
  }
  for (bool Compress : {true, false}) {
    for (bool TwoStreams : {false, true}) {
      Pdf P;
      P.Helvetica();
      std::string Contents;
      if (TwoStreams) {
        // The cut is moved on to the next "BT", so that no token is split between the two streams.
        std::size_t Half = Content.find("BT", Content.size() / 2);
        int A = P.Add(pdftest::Stream("", Content.substr(0, Half), Compress));
        int B = P.Add(pdftest::Stream("", Content.substr(Half), Compress));
        Contents = "[" + Pdf::Ref(A) + " " + Pdf::Ref(B) + "]";
      } else {
        Contents = Pdf::Ref(P.Add(pdftest::Stream("", Content, Compress)));
      }
      P.Pages.push_back(P.Add("<< /Type /Page /Parent " + Pdf::Ref(P.PagesNumber) + " /Resources << " + F1 + " >> /Contents " + Contents + " >>"));
      pdftest::Read R = ReadPdf(P.Write());
      ASSERT_EQ(R.Opened, Fault::None);
      EXPECT_EQ(R.Pages.at(0), Fault::None);
      const auto& Runs = R.Recorded.at(0).Runs;
      // The counts must agree before the loop, which indexes Expected by the positions in Runs.
      ASSERT_EQ(Runs.size(), Expected.size()) << Compress << TwoStreams;
      for (std::size_t i = 0; i < Runs.size(); ++i) ASSERT_EQ(Runs[i].Text, Expected[i]) << i << " " << Compress << TwoStreams;
    }
  }
}

TEST(PdfBadInput, ACMapOfAMillionRanges) {
  std::string Map = "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n1000000 beginbfrange\n";
  char Line[64];
  for (int i = 0; i < 1'000'000; ++i) {
    // The codes start again after 65,536 ranges, and as that is a multiple of 256 a repeated code
    // gets the same character: 0001 is U+4E01 each time.
    std::snprintf(Line, sizeof Line, "<%04X> <%04X> <%04X>\n", i % 65536, i % 65536, 0x4E00 + i % 256);
    Map += Line;
  }
  Map += "endbfrange endcmap";
  Pdf P;
  int Cmap = P.Add(pdftest::Stream("", Map, true));
  int Cid = P.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 1000 >>");
  int F = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" + Pdf::Ref(Cid) + "] /ToUnicode " +
                Pdf::Ref(Cmap) + " >>");
  P.Page("BT /F1 12 Tf 72 720 Td <00000001> Tj ET", "/Font << /F1 " + Pdf::Ref(F) + " >>");
  pdftest::Read R = ReadPdf(P.Write());
  ASSERT_EQ(R.Opened, Fault::None);
  // Later ranges for the same codes come after: the first code maps to one
  // of the characters the ranges give it.
  ASSERT_EQ(R.Recorded.at(0).Runs.size(), 1u);
  // The four bytes shown are two codes, and each maps to a character of three bytes in UTF-8.
  EXPECT_EQ(R.Recorded[0].Runs[0].Text.size(), 6u);
}

TEST(PdfBadInput, AHundredThousandPages) {
  Pdf P;
  P.Helvetica();
  // All the pages share one content stream, so the file grows by page objects alone.
  int Content = P.Add(pdftest::Stream("", Hello, true));
  for (int i = 0; i < 100'000; ++i)
    P.Pages.push_back(P.Add("<< /Type /Page /Parent " + Pdf::Ref(P.PagesNumber) + " /Resources << " + F1 + " >> /Contents " + Pdf::Ref(Content) + " >>"));
  // M is declared before D and so outlives it, since D reads through the access M gives.
  pdftest::MemoryFile M{P.Write(pdftest::Xref::Stream)};
  htm2txt::pdf::Document D;
  ASSERT_EQ(D.Open(M.Access()), Fault::None);
  EXPECT_EQ(D.PageCount(), 100'000);
  // The first, middle and last page, each read directly by its index, which the recorder must be
  // given back.
  for (int Index : {0, 50'000, 99'999}) {
    pdftest::Recorder Page;
    EXPECT_EQ(D.ReadPage(Index, Page), Fault::None);
    EXPECT_EQ(Page.Text(), "Hello world");
    EXPECT_EQ(Page.Page.Index, Index);
  }
}

}  // namespace
