// The reflow from text runs the test lays out itself, as a PDF's file
// layer would give them: paragraphs set ragged or justified, two columns,
// running heads and page numbers, hyphens, headings, lists, tables, right
// to left and CJK text, a turned page. The blocks are recorded in a short
// notation: "P:text" a paragraph, "H2:text" a heading, "[" "]" a list with
// "*:text" or "3.:text" items, "T{...}" a table with rows "(a|b)".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/pdf/reflow.h"

namespace htm2txt::pdf {
namespace {

// Turns the sink calls into the notation as they arrive, so one string comparison checks the kinds
// of the blocks, their order, their nesting and their text.
class Recorder final : public BlockSink {
 public:
  std::string Got;
  void Begin(layout::BlockKind Kind, const layout::BlockParams& P) override {
    using K = layout::BlockKind;
    switch (Kind) {
      case K::Paragraph: Open("P:"); break;
      case K::Heading: Open("H" + std::to_string(P.Level) + ":"); break;
      case K::List: Open("["); break;
      // An empty marker stands for a bullet and shows as "*"; a number keeps the marker's own
      // text, so "3." gives "3.:".
      case K::Item: Got += (P.Marker.empty() ? std::string("*") : std::string(P.Marker)) + ":"; break;
      case K::Table: Open("T{"); break;
      case K::Row: Got += "("; break;
      // The first cell of a row finds the "(" just written and adds no bar; later cells are parted
      // by one. Reading back() needs a Row to have begun, or Got could be empty.
      case K::Cell: if (Got.back() != '(') Got += "|"; break;
      default: Open("?"); break;
    }
  }
  void End(layout::BlockKind Kind) override {
    using K = layout::BlockKind;
    // Paragraphs, headings and cells leave no closing mark: the next Open, bar or bracket shows
    // where they stop.
    if (Kind == K::List) Got += "]";
    if (Kind == K::Table) Got += "}";
    if (Kind == K::Row) Got += ")";
    if (Kind == K::Item) Got += ";";
  }
  void Text(std::string_view Utf8) override { Got += Utf8; }
  void LinkedText(std::string_view Uri, std::string_view Utf8) override {
    Got += "<" + std::string(Utf8) + ">(" + std::string(Uri) + ")";
  }

 private:
  void Open(const std::string& Mark) {
    // Blocks stand on lines of their own, but one that starts right after "[" stays on the
    // bracket's line. Rows, cells and items don't come through here, so a whole list or table is
    // one line unless a block opens inside it.
    if (!Got.empty() && Got.back() != '[' && Got.back() != '\n') Got += "\n";
    Got += Mark;
  }
};

// A page the test sets: runs of 10-point type, each character 5 points
// wide, 12 points from baseline to baseline.
struct Setter {
  PageInfo Info;
  // Parallel to Texts: Runs[i] has its text in Texts[i], and whoever adds to one must add to the
  // other. Utf8 stays unset here; Reflowed fills it in once the texts no longer move.
  std::vector<TextRun> Runs;
  std::vector<std::string> Texts;  // the runs' text, kept
  struct LinkBox {
    std::string Uri;
    double L, B, R, T;
  };
  std::vector<LinkBox> Links;

  static double Width(std::string_view s, double Size) {
    double n = 0;
    // Counts characters, not bytes, by passing over UTF-8 continuation bytes (10xxxxxx). A
    // three-byte bullet counts once and is 5 points wide at size 10.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n * Size / 2;
  }

  void Run(double X, double Y, std::string_view Text, double Size = 10, bool Bold = false, double Stretch = 0) {
    Texts.emplace_back(Text);
    TextRun R;
    R.Origin = {X, Y};
    // Stretch moves only the end of the run, as justified setting would; the text keeps its single
    // spaces.
    R.End = {X + Width(Text, Size) + Stretch, Y};
    R.FontSize = Size;
    R.SpaceWidth = Size / 2;
    R.Font = Bold ? 2 : 1;
    R.Bold = Bold;
    Runs.push_back(R);
  }

  // Sets Text ragged right in a column Chars characters wide from X, the
  // first baseline at Y; answers the baseline after it. Indent: the first
  // line's, in characters. Justified: lines but the last fill the column.
  double Paragraph(double X, double Y, int Chars, std::string_view Text, bool Justified = false, int Indent = 0,
                   double Size = 10) {
    std::vector<std::string> Lines;
    std::string Line;
    int Room = Chars - Indent;
    std::size_t i = 0;
    while (i < Text.size()) {
      std::size_t j = Text.find(' ', i);
      if (j == std::string_view::npos) j = Text.size();
      const std::string Word(Text.substr(i, j - i));
      // At size 2 a character is exactly 1 wide, so Width serves as a character count. The extra 1
      // is the space before a word that isn't first in its line.
      const int Need = static_cast<int>(Width(Word, 2)) + (Line.empty() ? 0 : 1);
      // Breaks only when the line already holds something, so a word longer than the column gets a
      // line to itself and runs over the edge.
      if (!Line.empty() && static_cast<int>(Width(Line, 2)) + Need > Room) {
        Lines.push_back(Line);
        Line.clear();
        // The indent narrows the first line only; from here on lines have the full column.
        Room = Chars;
      }
      Line += (Line.empty() ? "" : " ") + Word;
      i = j + 1;
    }
    if (!Line.empty()) Lines.push_back(Line);
    for (std::size_t n = 0; n < Lines.size(); ++n) {
      const double Left = X + (n == 0 ? Indent * Size / 2 : 0);
      // The distance from this line's own start to the column's right edge: 40 characters at size
      // 10 give 200 points, or 185 for a first line indented by 3, so indented and plain lines end
      // at the same X.
      const double Full = X + Chars * Size / 2 - Left;
      const double Stretch = Justified && n + 1 < Lines.size() ? Full - Width(Lines[n], Size) : 0;
      Run(Left, Y, Lines[n], Size, false, Stretch);
      Y -= 1.2 * Size;
    }
    // One line step below the last baseline, so a paragraph set at this Y follows with no extra
    // space: three lines from 700 at size 10 answer 664.
    return Y;
  }
};

// Both passes over the pages, as a conversion drives them.
std::string Reflowed(std::vector<Setter>& Pages) {
  Recorder Out;
  Reflow R(Out);
  std::vector<PageWords> Words;
  for (std::size_t p = 0; p < Pages.size(); ++p) {
    // A new collector for each page, so no words or links carry over from the page before.
    WordCollector C;
    C.WantLinks = true;
    Pages[p].Info.Index = static_cast<int>(p);
    C.BeginPage(Pages[p].Info);
    for (std::size_t r = 0; r < Pages[p].Runs.size(); ++r) {
      TextRun Run = Pages[p].Runs[r];
      // Points into Pages, which the caller owns and which outlives both passes.
      Run.Utf8 = Pages[p].Texts[r];
      C.Run(Run);
    }
    for (const auto& L : Pages[p].Links) C.Link(L.Uri, L.L, L.B, L.R, L.T);
    C.EndPage();
    Words.push_back(C.Page);
  }
  // The survey has to see all pages before the first is read, since what it learns, such as
  // repeated heads or the words in use, can lie on a later page. The words are kept so that both
  // passes get the same input.
  for (const PageWords& W : Words) R.Survey(W);
  if (!R.EndSurvey(static_cast<int>(Pages.size()))) return "(no text)";
  for (const PageWords& W : Words) R.Read(W);
  R.Finish();
  return Out.Got;
}

// Takes the page by value, so the caller's Setter is unchanged by the index set on it.
std::string Reflowed(Setter Page) {
  std::vector<Setter> Pages{std::move(Page)};
  return Reflowed(Pages);
}

// At 40 characters this wraps into lines of 37, 39 and 10, so the last one is plainly short. With
// an indent of 3 the first line still fits, exactly filling its 37.
const char* const First =
    "The first paragraph runs over several lines of the page and ends with a short line here.";
const char* const Second = "A second paragraph follows it and is long enough to wrap onto a second line too.";

TEST(PdfReflowParagraphs, OneLineEachWhateverTheSetting) {
  struct Case {
    const char* Name;
    bool Justified;
    int Indent;
    double Gap;  // extra space between the paragraphs
  };
  const Case Cases[] = {
      {"ragged, set apart by space", false, 0, 8},
      {"ragged, nothing between them", false, 0, 0},
      {"justified, first lines indented", true, 3, 0},
      {"justified, set apart by space", true, 0, 8},
  };
  for (const Case& C : Cases) {
    Setter S;
    // Without a gap the second paragraph's first baseline is the usual 12 points below, and in the
    // ragged case only the short last line tells them apart. A gap of 8 makes that step 20.
    double y = S.Paragraph(72, 700, 40, First, C.Justified, C.Indent);
    S.Paragraph(72, y - C.Gap, 40, Second, C.Justified, C.Indent);
    EXPECT_EQ(Reflowed(S), std::string("P:") + First + "\nP:" + Second) << C.Name;
  }
}

TEST(PdfReflowParagraphs, TwoColumnsReadLeftThenRightUnderATitle) {
  Setter S;
  // 19 characters of 10 points run from 150 to 340, from inside the left column (72 to 222) across
  // the gutter into the right one (330 to 480).
  S.Run(150, 740, "A Title Across Both", 20);
  const std::string Long =
      "This paragraph starts in the left column and goes on for quite a while so that it fills the whole of "
      "that column and then it has to continue at the top of the right column where it ends.";
  // Left column lines 700 down, right column from 700 again; the split
  // falls where the left column is full.
  Setter Probe;
  Probe.Paragraph(0, 700, 30, Long, true);
  // Rounded up, so an odd line goes left: the text wraps into 7 lines, 4 on the left and 3 on the
  // right, and the paragraph breaks in mid-sentence.
  const std::size_t Half = (Probe.Runs.size() + 1) / 2;
  for (std::size_t i = 0; i < Probe.Runs.size(); ++i) {
    const bool Right = i >= Half;
    const double X = (Right ? 330 : 72) + (Probe.Runs[i].Origin.X);
    const double Y = 700 - 12.0 * static_cast<double>(Right ? i - Half : i);
    // Wins back the justification from the probe: the run's width less its natural width is the
    // stretch that Run adds again.
    S.Run(X, Y, Probe.Texts[i], 10, false, Probe.Runs[i].End.X - Probe.Runs[i].Origin.X - Setter::Width(Probe.Texts[i], 10));
  }
  // With 3 lines on the right this baseline is 654, 22 points below the last one instead of 12,
  // which sets the short paragraph apart.
  S.Paragraph(330, 700 - 12.0 * static_cast<double>(Probe.Runs.size() - Half) - 10, 30,
              "Then a short one in the right column alone.");
  EXPECT_EQ(Reflowed(S), "H1:A Title Across Both\nP:" + Long + "\nP:Then a short one in the right column alone.");
}

// Three pages with a running head whose page number changes, a footer,
// and a page number alone at the bottom; the paragraph turns the page.
TEST(PdfReflowParagraphs, RunningHeadsAndPageNumbersLeftOutAcrossPages) {
  std::vector<Setter> Pages(3);
  const char* Heads[] = {"Chapter 1. Getting Started          1", "2          Chapter 1. Getting Started",
                         "Chapter 1. Getting Started          3"};
  const char* Numbers[] = {"- 1 -", "- 2 -", "- 3 -"};
  const char* Roman[] = {"i", "ii", "iii"};
  for (int p = 0; p < 3; ++p) {
    Setter& S = Pages[static_cast<std::size_t>(p)];
    // The number changes on each page and switches sides on the second, so the heads are never the
    // same string twice.
    S.Run(72, 760, Heads[p]);
    S.Run(280, 40, Numbers[p]);
    S.Run(72, 28, "Printed for the reader");
    (void)Roman;
  }
  Pages[0].Paragraph(72, 700, 80, "Opening words of the book on its first page. The next paragraph turns the");
  // The first line of the next paragraph is full: the page's last line.
  Pages[0].Runs.back().End.X = 72 + 400;
  Pages[1].Paragraph(72, 700, 80, "page and ends on the second page.");
  // 40 points below the line before, so it starts a paragraph of its own.
  Pages[1].Paragraph(72, 660, 80, "Last words.");
  Pages[2].Paragraph(72, 700, 80, "The third page.");
  EXPECT_EQ(Reflowed(Pages),
            "P:Opening words of the book on its first page. The next paragraph turns the page and ends on the second "
            "page.\nP:Last words.\nP:The third page.");
}

TEST(PdfReflowParagraphs, LoneRomanAndArabicPageNumbers) {
  std::vector<Setter> Pages(2);
  Pages[0].Paragraph(72, 700, 40, First);
  Pages[0].Run(300, 100, "iv");  // TeX's number, 87 % down the page
  Pages[1].Paragraph(72, 700, 40, Second, false, 4);
  // Follows no sequence from "iv", so neither number can be known by comparing the two pages.
  Pages[1].Run(300, 100, "17");
  EXPECT_EQ(Reflowed(Pages), std::string("P:") + First + "\nP:" + Second);
}

TEST(PdfReflowHyphens, JoinedWhereTheDocumentUsesTheWordKeptOtherwise) {
  struct Case {
    const char* Name;
    const char* Tail;
    const char* Head;
    const char* Want;
  };
  // "example" stands in the first paragraph, so "exam-" and "ple" join, while "wellknown" stands
  // nowhere and the hyphen stays. A soft hyphen goes without such proof, and a hyphen after a
  // space is a dash.
  const Case Cases[] = {
      {"a word used elsewhere", "for exam-", "ple it goes", "for example it goes"},
      {"a compound", "a well-", "known fact", "a well-known fact"},
      {"a soft hyphen", "a hyphen\xC2\xAD", "ation here", "a hyphenation here"},
      {"a capital after the turn", "the Anglo-", "Saxon kings", "the Anglo-Saxon kings"},
      {"a dash", "one thing -", "and another", "one thing - and another"},
  };
  for (const Case& C : Cases) {
    Setter S;
    S.Paragraph(72, 700, 60, "This example is one a reader knows.");
    S.Run(72, 670, C.Tail);
    S.Runs.back().End.X = 72 + 300;  // a full line
    S.Run(72, 658, C.Head);
    EXPECT_EQ(Reflowed(S), std::string("P:This example is one a reader knows.\nP:") + C.Want) << C.Name;
  }
}

TEST(PdfReflowBlocks, HeadingsByTheirType) {
  Setter S;
  // Levels expected against 10-point body text: 18 points gives H1, 12 gives H3, and bold at the
  // body's own size gives H4.
  S.Run(72, 740, "Introduction", 18);
  S.Paragraph(72, 710, 60, "Body text of normal size, which is most of the page's letters by far.");
  S.Run(72, 680, "1.2 Background", 12);
  S.Paragraph(72, 660, 60, "More body text of normal size, which is most of the page's letters by far.");
  S.Run(72, 630, "A bold run-in heading", 10, true);
  S.Paragraph(72, 615, 60, "And the last body text after it, set in the plain weight again.");
  EXPECT_EQ(Reflowed(S),
            "H1:Introduction\nP:Body text of normal size, which is most of the page's letters by far.\n"
            "H3:1.2 Background\nP:More body text of normal size, which is most of the page's letters by far.\n"
            "H4:A bold run-in heading\nP:And the last body text after it, set in the plain weight again.");
}

TEST(PdfReflowBlocks, ListsOfBulletsAndNumbers) {
  Setter S;
  S.Paragraph(72, 700, 60, "Things to bring:");
  // The bullet is a run of its own, ending at 77, with the item's text from 84; the two share a
  // baseline and must come out as marker and text.
  S.Run(72, 688, "\xE2\x80\xA2");
  S.Paragraph(84, 688, 40, "a tent that is long enough to wrap onto the next line of the list");
  S.Run(72, 664, "\xE2\x80\xA2");
  S.Paragraph(84, 664, 40, "a lamp");
  S.Paragraph(72, 640, 60, "Steps:");
  S.Paragraph(72, 628, 60, "1. Open the box.");
  // Wraps after "ground" and goes on at 72, under the number itself, so the second line has no
  // indent to tie it to the item.
  S.Paragraph(72, 616, 60, "2. Take the tent out of it, and unfold it on the ground where it stands.");
  // Just 12 points below the item's last line at 604 and at the same left edge: the list must end
  // here without any extra space.
  S.Paragraph(72, 592, 60, "Done.");
  EXPECT_EQ(Reflowed(S),
            "P:Things to bring:\n[*:a tent that is long enough to wrap onto the next line of the list;*:a lamp;]\n"
            "P:Steps:\n[1.:Open the box.;2.:Take the tent out of it, and unfold it on the ground where it "
            "stands.;]\nP:Done.");
}

TEST(PdfReflowBlocks, AlignedShortCellsAreATable) {
  Setter S;
  S.Paragraph(72, 700, 60, "Prices this year:");
  const char* Rows[][3] = {{"Fruit", "Price", "Stock"}, {"Apples", "1.20", "40"}, {"Pears", "0.95", "7"}};
  double y = 680;
  for (auto& Row : Rows) {
    // The cells start at the same three X positions in each row, with wide gaps between them.
    S.Run(72, y, Row[0]);
    S.Run(200, y, Row[1]);
    S.Run(300, y, Row[2]);
    y -= 12;
  }
  S.Paragraph(72, y - 12, 60, "That is all.");
  EXPECT_EQ(Reflowed(S), "P:Prices this year:\nT{(Fruit|Price|Stock)(Apples|1.20|40)(Pears|0.95|7)}\nP:That is all.");

  // A table of contents: its numbers and titles are aligned, but its dot
  // leaders make its lines lines.
  Setter Contents;
  Contents.Run(72, 700, "1.1");
  Contents.Run(110, 700, "Overview . . . . . . 3");
  Contents.Run(72, 688, "1.2");
  Contents.Run(110, 688, "Details . . . . . . 5");
  EXPECT_EQ(Reflowed(Contents), "P:1.1 Overview . . . . . . 3\nP:1.2 Details . . . . . . 5");
}

TEST(PdfReflowScripts, RightToLeftInLogicalOrderAndCjkJoinedWithoutSpaces) {
  Setter S;
  // "שלום עולם" drawn glyph by glyph from the right: the PDF's order is visual.
  const char* Visual[] = {"\xD7\x9D", "\xD7\x9C", "\xD7\x95", "\xD7\xA2", " ", "\xD7\x9D", "\xD7\x95", "\xD7\x9C",
                          "\xD7\xA9"};
  // The runs touch, 5 points each, and the leftmost glyph is the last letter read. The expected
  // text is the nine runs in reverse.
  double x = 300;
  for (const char* g : Visual) {
    S.Run(x, 700, g);
    x += 5;
  }
  EXPECT_EQ(Reflowed(S), "P:\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D");
  // Two lines of Japanese, the first full.
  S = Setter();
  S.Run(72, 650, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87");
  // Five characters of 5 points fill the 25-point width, so the next line continues the paragraph,
  // and no space may appear at the join.
  S.Runs.back().End.X = 72 + 25;
  S.Run(72, 638, "\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99");
  S.Runs.back().End.X = 72 + 15;
  S.Runs[S.Runs.size() - 2].End.X = 72 + 25;
  EXPECT_EQ(Reflowed(S),
            "P:\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99");
}

TEST(PdfReflowPages, TurnedPagesBoldOverprintAndLinks) {
  // A page whose text runs upwards (shown turned a quarter): the same reading.
  Setter Up;
  Up.Info.Right = 792, Up.Info.Top = 612;
  Setter Flat;
  Flat.Paragraph(72, 500, 40, First);
  for (std::size_t i = 0; i < Flat.Runs.size(); ++i) {
    TextRun R = Flat.Runs[i];
    Up.Texts.push_back(Flat.Texts[i]);
    // A quarter turn: (x, y) becomes (792 - y, x). The first line, from (72, 500), starts at (292,
    // 72) and runs upwards, and the next one lies 12 points to its right.
    R.Origin = {792 - Flat.Runs[i].Origin.Y, Flat.Runs[i].Origin.X};
    R.End = {792 - Flat.Runs[i].End.Y, Flat.Runs[i].End.X};
    Up.Runs.push_back(R);
  }
  EXPECT_EQ(Reflowed(Up), std::string("P:") + First);

  Setter Twice;
  Twice.Run(72, 700, "Bold");
  // The same word 0.3 points further on, as bold is imitated by printing twice; it must be read
  // once.
  Twice.Run(72.3, 700, "Bold");
  Twice.Run(97, 700, " words, and a link.");
  // In the run from 97, "link." starts after 14 characters, at 167, and ends at 192. The box from
  // 165 to 200 takes it in but misses the "a", which ends at 162.
  Twice.Links.push_back({"https://example.org/", 165, 695, 200, 710});
  EXPECT_EQ(Reflowed(Twice), "P:Bold words, and a <link.>(https://example.org/)");
}

TEST(PdfReflowPages, NoTextIsToldApart) {
  Setter Empty;
  EXPECT_EQ(Reflowed(Empty), "(no text)");
}

TEST(PdfReflowMarkers, WhatStartsAnItem) {
  struct Case {
    const char* Text;
    // Bytes to drop before the item's text, the space after the marker included: 3 for the bullet
    // and 1 for the space make 4. 0 means no marker.
    std::size_t Length;
    bool Bullet;
    // The value of a number or single letter, so "b)" is 2; -1 for bullets, for "iv." and where
    // there is no marker.
    int64_t Number;
  };
  // The refused ones look like markers but begin ordinary text: a year, an initial, a section
  // number. "3." has nothing after it, and a hyphen needs a space where a bullet doesn't.
  const Case Cases[] = {
      {"\xE2\x80\xA2 item", 4, true, -1}, {"\xE2\x80\xA2item", 3, true, -1}, {"- item", 2, true, -1},
      {"-item", 0, false, -1},            {"3. item", 3, false, 3},          {"12) item", 4, false, 12},
      {"(4) item", 4, false, 4},          {"b) item", 3, false, 2},          {"iv. item", 4, false, -1},
      {"1984. It was", 0, false, -1},     {"A. Smith wrote", 0, false, -1},  {"1.2 Section", 0, false, -1},
      {"3.", 0, false, -1},
  };
  for (const Case& C : Cases) {
    const ListMarker M = MarkerOf(C.Text);
    EXPECT_EQ(M.Length, C.Length) << C.Text;
    EXPECT_EQ(M.Bullet, C.Bullet) << C.Text;
    EXPECT_EQ(M.Number, C.Number) << C.Text;
  }
}

}  // namespace
}  // namespace htm2txt::pdf
