// Fuzz target: the PDF file layer. An input whose first byte is even is a
// PDF as it stands; otherwise its bytes after the first are one page's
// content stream, put into a PDF (tests/pdf_writer.h) with a simple font, a
// Type 0 font with a ToUnicode CMap and a form. Either way every page must
// be read to its end and its runs be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/pdf_reading.h"
#include "tests/pdf_writer.h"
#include "tests/valid_utf8.h"

namespace {

struct Checker : htm2txt::pdf::PageSink {
  int Open = 0;
  void BeginPage(const htm2txt::pdf::PageInfo&) override {
    if (Open++) std::abort();
  }
  void Run(const htm2txt::pdf::TextRun& R) override {
    if (!testutf8::IsValidUtf8(R.Utf8)) std::abort();
  }
  void Link(std::string_view Uri, double, double, double, double) override {
    if (!testutf8::IsValidUtf8(Uri)) std::abort();
  }
  void EndPage() override {
    if (--Open) std::abort();
  }
};

std::string WithContent(const std::string& Content) {
  pdftest::Pdf P;
  P.Helvetica();  // object 3
  int Map = P.Add(pdftest::Stream("", "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0000> <00FF> <0041> endbfrange"));
  int Cid = P.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 1000 /W [0 [500 600] 10 20 300] >>");
  int Type0 = P.Add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [" + pdftest::Pdf::Ref(Cid) +
                    "] /ToUnicode " + pdftest::Pdf::Ref(Map) + " >>");
  int Form = P.Add(pdftest::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT /F1 9 Tf (form) Tj ET"));
  P.Page(Content, "/Font << /F1 3 0 R /F2 " + pdftest::Pdf::Ref(Type0) + " >> /XObject << /X " + pdftest::Pdf::Ref(Form) +
                      " >> /Properties << /P << /ActualText (a) >> >>");
  return P.Write();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  std::string Bytes(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  pdftest::MemoryFile File{Data[0] % 2 == 0 ? Bytes : WithContent(Bytes)};
  htm2txt::pdf::Document D;
  if (D.Open(File.Access()) != htm2txt::pdf::Fault::None) return 0;
  for (int i = 0; i < D.PageCount() && i < 64; ++i) {
    Checker Sink;
    D.ReadPage(i, Sink);
    if (Sink.Open) std::abort();
  }
  (void)htm2txt::pdf::LooksLikePdf(Bytes);
  return 0;
}
