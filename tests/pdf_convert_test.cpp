// PDF documents through the front door, made by tests/pdf_writer.h: the
// reflowed reading text as the layout writer writes it, and the statuses
// and reasons of a PDF with no text, a protected one, one with a damaged
// page, and one whose text passes --max-text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "convert/document.h"
#include "tests/pdf_writer.h"

namespace {

using htm2txt::ConvertStatus;
using pdftest::Pdf;

struct Outcome {
  ConvertStatus Status;
  std::string Text, Reason;
};

int32_t ReadMemory(void* Context, char* Buffer, int32_t Count) {
  auto& [Bytes, At] = *static_cast<std::pair<const std::string*, std::size_t>*>(Context);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count), Bytes->size() - At);
  Bytes->copy(Buffer, n, At);
  At += n;
  return static_cast<int32_t>(n);
}

bool WriteMemory(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

Outcome Convert(const std::string& File, htm2txt::ConvertOptions Options = {}) {
  std::pair<const std::string*, std::size_t> Source{&File, 0};
  htm2txt::DocumentSource From;
  From.Reader = {&Source, ReadMemory};
  From.Size = static_cast<int64_t>(File.size());
  Outcome Got{ConvertStatus::InternalError, "junk", "junk"};
  Got.Text.clear();
  htm2txt::DocumentDestination To;
  To.Writer = {&Got.Text, WriteMemory};
  Options.LfLineEnds = true;
  const htm2txt::DocumentOutcome O = htm2txt::ConvertDocument(From, To, Options);
  Got.Status = O.Status;
  Got.Reason = O.Reason;
  return Got;
}

// Content that shows Text in Helvetica (5 points a letter at 10 points,
// as tests/pdf_writer.h gives its widths) with its baseline at X, Y.
std::string Show(double X, double Y, const std::string& Text, double Size = 10) {
  std::ostringstream S;
  S << "BT /F1 " << Size << " Tf " << X << " " << Y << " Td (" << Text << ") Tj ET\n";
  return S.str();
}

const std::string F1 = "/Font << /F1 3 0 R >>";

const std::pair<const char*, std::string_view> Fixtures[] = {
#include "pdf_fixtures.inc"
};

// Three pages of a paper: a title over two columns, running heads whose
// page number changes, page numbers at the foot; a paragraph that turns
// from the left column to the right and from page to page; a hyphen that
// joins ("exam-" / "ple", a word the paper uses elsewhere) and one that
// stays ("well-" / "known").
std::string Paper() {
  Pdf P;
  P.Helvetica();
  P.Info = "/Title (Reflow) /Author (A. Writer) /Subject (Columns and pages)";
  const char* Left[] = {"This first paragraph is an example",  "of the text in the left column and",
                        "it goes on down the column for a",     "while until it reaches the foot of",
                        "the column, where its last line is", "full and its words turn to the"};
  const char* Right[] = {"right column, and there it is", "ended.", "The next one starts here, a well-",
                         "known way to set a paper, and runs", "on to the foot of the page as an exam-",
                         "ple of a paragraph that turns the"};
  for (int Page = 1; Page <= 3; ++Page) {
    std::string C = Show(72, 750, Page % 2 ? "Reflow Studies " + std::to_string(Page) : std::to_string(Page) + " Reflow Studies");
    C += Show(300, 40, std::to_string(Page));
    if (Page == 1) {
      C += Show(200, 700, "A Paper on Reflow", 20);
      for (int i = 0; i < 6; ++i) C += Show(72, 660 - 12 * i, Left[i]);
      for (int i = 0; i < 6; ++i) C += Show(330, 660 - 12 * i, Right[i]);
    } else if (Page == 2) {
      C += Show(72, 700, "page, and ends on page two.");
    } else {
      C += Show(72, 700, "The third page has a line of its own.");
    }
    P.Page(C, F1);
  }
  return P.Write();
}

TEST(PdfConvert, APaperReflowedIntoReadingText) {
  const Outcome O = Convert(Paper());
  EXPECT_EQ(O.Status, ConvertStatus::Done) << O.Reason;
  EXPECT_EQ(O.Text,
            "Title: Reflow\nAuthor: A. Writer\nDescription: Columns and pages\n\nContent:\n"
            "# A Paper on Reflow\n\n"
            "This first paragraph is an example of the text in the left column and it goes on down the column for a "
            "while until it reaches the foot of the column, where its last line is full and its words turn to the "
            "right column, and there it is ended.\n\n"
            "The next one starts here, a well-known way to set a paper, and runs on to the foot of the page as an "
            "example of a paragraph that turns the page, and ends on page two.\n\n"
            "The third page has a line of its own.\n");
}

// Letter spacing (Tc) as wide as a space (2.78 points here; letters 5, and
// the next string placed by Td from the line's start) sets a
// string's letters apart as words, as Ghostscript ends one word and starts
// the next in one string; narrower or negative spacing keeps them one.
TEST(PdfConvert, LetterSpacingAsWideAsASpaceSetsWordsApart) {
  struct Case {
    const char* Name;
    std::string Content;
    const char* Text;
  };
  const Case Cases[] = {
      {"no spacing", "(the) Tj (ya) Tj (re read.) Tj", "theyare read."},
      {"a space's width between two words", "(the) Tj 2.5 Tc (ya) Tj 0 Tc 27.5 0 Td (re read.) Tj", "they are read."},
      {"the end of a sentence and the next", "(shell) Tj 6 Tc (.T) Tj 0 Tc 41 0 Td (his option) Tj", "shell. This option"},
      {"narrow spacing keeps a word", "1 Tc (word) Tj 0 Tc ( ends) Tj", "word ends"},
      {"negative spacing keeps a word", "-0.3 Tc (tight) Tj", "tight"},
  };
  for (const Case& C : Cases) {
    Pdf P;
    P.Helvetica();
    P.Page("BT /F1 10 Tf 72 700 Td " + C.Content + " ET", F1);
    const Outcome O = Convert(P.Write());
    EXPECT_EQ(O.Text, std::string(C.Text) + "\n") << C.Name;
  }
}

TEST(PdfConvert, WhatCannotBeReadIsTold) {
  // Pages that only paint images.
  Pdf Images;
  const int Image = Images.Add(pdftest::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                               "/BitsPerComponent 8", "\x80"));
  Images.Page("q 100 0 0 100 72 600 cm /Im1 Do Q", "/XObject << /Im1 " + Pdf::Ref(Image) + " >>");
  Images.Page("q 100 0 0 100 72 600 cm /Im1 Do Q", "/XObject << /Im1 " + Pdf::Ref(Image) + " >>");

  // A page whose content stream is damaged between two good ones.
  Pdf Damaged;
  Damaged.Helvetica();
  Damaged.Page(Show(72, 700, "The first page."), F1);
  const int Broken = Damaged.Add("<< /Filter /FlateDecode /Length 12 >>\nstream\nnot deflated\nendstream");
  Damaged.Pages.push_back(Damaged.Add("<< /Type /Page /Parent " + Pdf::Ref(Damaged.PagesNumber) +
                                      " /MediaBox [0 0 612 792] /Resources << " + F1 + " >> /Contents " +
                                      Pdf::Ref(Broken) + " >>"));
  Damaged.Page(Show(72, 700, "The third page."), F1);

  // Encrypted by qpdf (tests/pdf/): with the empty user password, and
  // with one the reader does not have.
  std::string Open, Locked;
  for (const auto& [Name, Bytes] : Fixtures) {
    if (std::string_view(Name) == "aes-256-r6") Open = Bytes;
    if (std::string_view(Name) == "user-aes-256-r6") Locked = Bytes;
  }

  htm2txt::ConvertOptions Capped;
  Capped.MaxText = 100;

  struct Case {
    const char* Name;
    std::string File;
    htm2txt::ConvertOptions Options;
    ConvertStatus Status;
    const char* Reason;  // found in the outcome's reason
    const char* Text;    // the text written, or "" for none
  };
  const Case Cases[] = {
      {"images only", Images.Write(), {}, ConvertStatus::NothingToRead, "has no text (its pages are images)", ""},
      {"a damaged page", Damaged.Write(), {}, ConvertStatus::BookIncomplete, "page 2",
       "The first page.\n\nThe third page.\n"},
      {"a user password", Locked, {}, ConvertStatus::BookProtected,
       "is protected by a password and cannot be read", ""},
      {"the empty user password", Open, {}, ConvertStatus::Done, "",
       "Title: Locked (title)\nAuthor: A\xC3\xA9\n\nContent:\nSecret text\n"},
      {"past --max-text", Paper(), Capped, ConvertStatus::TextTooLong, "the limit of 100 bytes", nullptr},
      {"not a PDF after all", "%PDF-1.4\nnothing else", {}, ConvertStatus::BookUnreadable, "", ""},
  };
  for (const Case& C : Cases) {
    const Outcome O = Convert(C.File, C.Options);
    EXPECT_EQ(O.Status, C.Status) << C.Name << ": " << O.Reason;
    EXPECT_NE(O.Reason.find(C.Reason), std::string::npos) << C.Name << ": " << O.Reason;
    if (C.Text != nullptr) {
      EXPECT_EQ(O.Text, C.Text) << C.Name;
    }
  }
}

TEST(PdfConvert, LinksListedWithLinks) {
  Pdf P;
  P.Helvetica();
  const int Link = P.Add("<< /Type /Annot /Subtype /Link /Rect [110 695 175 712] /A << /S /URI /URI "
                         "(https://example.org/) >> >>");
  P.Page(Show(72, 700, "Read the whole story online."), F1, true, "/Annots [" + Pdf::Ref(Link) + "]");
  htm2txt::ConvertOptions Options;
  Options.Links = true;
  const Outcome O = Convert(P.Write(), Options);
  EXPECT_EQ(O.Status, ConvertStatus::Done) << O.Reason;
  EXPECT_NE(O.Text.find("whole story[1]"), std::string::npos) << O.Text;
  EXPECT_NE(O.Text.find("https://example.org/"), std::string::npos) << O.Text;
}

}  // namespace
