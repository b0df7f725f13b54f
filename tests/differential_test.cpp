// The streaming conversion against the literal reference: generated soups of
// the bytes the rules care about, compared byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "convert/source/held_value.h"
#include "convert/htm2txt.h"
#include "convert/page/rules.h"
#include "tests/memory_page.h"
#include "tests/reference/literal.h"

namespace {

// Pieces that make references, near-references and cascades likely.
const char* const EntityPieces[] = {
    "&", "&amp;", "amp;", "&lt;", "lt;", "&quot;", "quot;", "&nbsp;", "&NBSP;", "&Eacute;", "&eacute;", "EACUTE;",
    "eacute;", "&szlig;", "&Yuml;", "yuml;", "&AMP;", "&Amp;", ";", "&#60;", "&agrave", "&shy;", "&copy;", "&gt;",
    "a", "E", "x", " ", "\r\n", "&aelig;", "&AElig;", "&thorn;", "&oslash;", "&agravex;", "&&",
};

// ... and that make tags, spaces and line ends around them.
const char* const PagePieces[] = {
    "<", ">", "<p>", "</p>", "<br>", "<b>", "</b>", "<title>", "<TITLE>", "title>", "<title >", "</title>",
    "<img alt=\"", "ALT=\"", "\"", "<meta name=\"description\" content=\"", "\"KEYWORDS\" CONTENT=\"",
    "\" content=\"", "<span>", "<a href=", "<STRONG>", " ", "  ", "\r", "\n", "\r\n", "\t", "word", "W",
    "&amp;", "&lt;", "&amp;lt;", "&nbsp;", "&Eacute;", "&", "amp;", "\xE9", "\0", "<h1>", "/h7", "frame",
};

// N is deduced from the array, so a table can grow with no count to keep in step. The generator
// comes by reference: each call moves it on, so a soup depends on all the draws before it. Joined
// pieces can make tokens the table doesn't list, as "&" followed by "yuml;" gives "&yuml;".
template <std::size_t N>
std::string Soup(std::mt19937& Random, const char* const (&Pieces)[N], int Count) {
  std::string s;
  for (int i = 0; i < Count; ++i) {
    const char* p = Pieces[Random() % N];
    // Read as a C string the "\0" piece looks empty, so an empty piece stands for one zero byte
    // here; std::string(p) alone would drop it.
    s += *p ? std::string(p) : std::string(1, '\0');
  }
  return s;
}

TEST(AgainstReference, DecodeEntitiesOnEntitySoup) {
  // With a fixed seed mt19937 gives the same sequence in each run, so a failing round can be
  // repeated.
  std::mt19937 Random(20261220);
  for (int Round = 0; Round < 20000; ++Round) {
    std::string Text = Soup(Random, EntityPieces, 1 + static_cast<int>(Random() % 12));
    // Both decoders rewrite their argument, so each gets its own copy and Text stays whole for the
    // failure message.
    std::string Fast = Text, Slow = Text;
    htm2txt::DecodeEntities(Fast);
    literal::DecodeEntities(Slow);
    ASSERT_EQ(Fast, Slow) << "text: " << testing::PrintToString(Text);
  }
}

// The soup need not have the shape of one tag: brackets and quotes may repeat or stay open, and
// the two classifiers must still agree. The members are compared singly, so a failure names the
// one that differs.
TEST(AgainstReference, ClassifyTagOnTagSoup) {
  std::mt19937 Random(7);
  for (int Round = 0; Round < 20000; ++Round) {
    std::string Tag = Soup(Random, PagePieces, 1 + static_cast<int>(Random() % 8));
    htm2txt::TagClass Fast = htm2txt::ClassifyTag(Tag), Slow = literal::ClassifyTag(Tag);
    ASSERT_EQ(Fast.Breaks, Slow.Breaks) << testing::PrintToString(Tag);
    ASSERT_EQ(Fast.AttrLine, Slow.AttrLine) << testing::PrintToString(Tag);
    ASSERT_EQ(Fast.IsTitle, Slow.IsTitle) << testing::PrintToString(Tag);
  }
}

TEST(AgainstReference, WholePagesReadInRandomPieces) {
  std::mt19937 Random(1);
  for (int Round = 0; Round < 5000; ++Round) {
    std::string Page = Soup(Random, PagePieces, 1 + static_cast<int>(Random() % 40));
    std::vector<std::size_t> Pieces;
    // Five piece sizes of 1 to 9 bytes. A token such as <meta name="description" content=" is
    // longer than any of them, so a border can fall inside tags, names and references.
    for (int i = 0; i < 5; ++i) Pieces.push_back(1 + Random() % 9);
    std::string Text;
    testpage::Convert(Page, Text, Pieces);
    ASSERT_EQ(Text, literal::ConvertBytes(Page)) << "page: " << testing::PrintToString(Page);
  }
}

TEST(AgainstReference, PagesAcrossChunkBorders) {
  // Long pages so that tags, values and references meet real chunk borders.
  std::mt19937 Random(99);
  for (int Round = 0; Round < 6; ++Round) {
    std::string Page = Soup(Random, PagePieces, 9000 + static_cast<int>(Random() % 9000));
    std::string Text;
    testpage::Convert(Page, Text);
    // The message gives the round and not the page, which is 9000 pieces or longer; the fixed seed
    // is enough to rebuild it.
    ASSERT_EQ(Text, literal::ConvertBytes(Page)) << "round " << Round;
  }
}

// The options: every combination, on soups that also hold script and style
// tags, near-misses of them, and bytes the decoder turns into high bytes.
const char* const ScriptPieces[] = {
    "<script>", "<SCRIPT type=\"x\">", "<script/>", "</script>", "</SCRIPT >", "</script", "/script>", "<style>",
    "<Style media=x>", "</style>", "</STYLE\t>", "<scripts>", "<styles>", "<scriptx>", "<noscript>", "<x a=\"/script\">",
    "if (a<b) ", "<!-- </script> -->", "&copy;", "&yuml;", "&Agrave;", "\xA9", "\xC3\xA9",
};

// Three rows are enough, as the tests above cover the call with no options given.
const htm2txt::ConvertOptions EveryOption[] = {{true, false}, {false, true}, {true, true}};

// Each word ends in a space so that the result can stand right before "page: " or "round ". The
// first operand is made a std::string because two character pointers can't be added.
std::string Describe(const htm2txt::ConvertOptions& Options) {
  return std::string(Options.Utf8 ? "utf8 " : "") + (Options.SkipScripts ? "skip-scripts " : "");
}

std::string ScriptSoup(std::mt19937& Random, int Count) {
  std::string s;
  // About one piece in three comes from ScriptPieces. Soup is asked for a single piece each time,
  // so the two tables mix within a page and a script tag can end up inside an attribute value or a
  // title.
  for (int i = 0; i < Count; ++i)
    s += Random() % 3 == 0 ? Soup(Random, ScriptPieces, 1) : Soup(Random, PagePieces, 1);
  return s;
}

TEST(AgainstReference, DecodeEntitiesAsUtf8) {
  std::mt19937 Random(8);
  for (int Round = 0; Round < 20000; ++Round) {
    std::string Text = Soup(Random, EntityPieces, 1 + static_cast<int>(Random() % 12));
    std::string Fast = Text, Slow = Text;
    htm2txt::DecodeEntities(Fast, {.Utf8 = true});
    literal::DecodeEntities(Slow, {.Utf8 = true});
    ASSERT_EQ(Fast, Slow) << "text: " << testing::PrintToString(Text);
  }
}

TEST(AgainstReference, OptionsOnPagesReadInRandomPieces) {
  std::mt19937 Random(3);
  for (int Round = 0; Round < 5000; ++Round) {
    std::string Page = ScriptSoup(Random, 1 + static_cast<int>(Random() % 40));
    std::vector<std::size_t> Pieces;
    for (int i = 0; i < 5; ++i) Pieces.push_back(1 + Random() % 9);
    // The options take turns on the same page and piece sizes, so when one combination fails and
    // another passes, the options are the difference and not the input.
    for (const htm2txt::ConvertOptions& Options : EveryOption) {
      std::string Text;
      testpage::Convert(Page, Text, Pieces, Options);
      ASSERT_EQ(Text, literal::ConvertBytes(Page, Options))
          << Describe(Options) << "page: " << testing::PrintToString(Page);
    }
  }
}

TEST(AgainstReference, OptionsOnPagesAcrossChunkBorders) {
  std::mt19937 Random(98);
  for (int Round = 0; Round < 6; ++Round) {
    std::string Page = ScriptSoup(Random, 9000 + static_cast<int>(Random() % 9000));
    for (const htm2txt::ConvertOptions& Options : EveryOption) {
      std::string Text;
      // The empty list sets no piece sizes; it is there because Options comes after it in the
      // call.
      testpage::Convert(Page, Text, {}, Options);
      ASSERT_EQ(Text, literal::ConvertBytes(Page, Options)) << Describe(Options) << "round " << Round;
    }
  }
}

// Attribute values around the most a run keeps of one in memory: their ends,
// their references and the tag's end on either side of it, closed, never
// closed, replaced by a later row, and one big value after another.
TEST(AgainstReference, ValuesAcrossTheMemoryLimit) {
  const std::size_t Limit = htm2txt::HeldInMemory;
  // Gives exactly n bytes: whole "word " units until there are enough, then a cut. For n = 7 that
  // is "word word " cut to "word wo".
  auto Words = [](std::size_t n) {
    std::string s;
    while (s.size() < n) s += "word ";
    s.resize(n);
    return s;
  };
  struct Page {
    const char* Name;
    std::string Bytes;
  };
  // The rows are measured in bytes of the page. In "references across" the value has Limit - 3
  // bytes before &eacute;, so "&ea" lies below the limit and "cute;" beyond it. Add new rows at
  // the end: the last loop picks two rows by index.
  const Page Pages[] = {
      {"one below", "<x>a<img alt=\"" + Words(Limit - 1) + "\">b"},
      {"at", "<x>a<img alt=\"" + Words(Limit) + "\">b"},
      {"one above", "<x>a<img alt=\"" + Words(Limit + 1) + "\">b"},
      {"a spill block above", "<x>a<img alt=\"" + Words(Limit + htm2txt::SpillBlock + 7) + "\">b"},
      {"references across", "<x><img alt=\"" + Words(Limit - 3) + "&eacute;&amp;lt;" + Words(99) + "&copy;\">"},
      {"reference cut by the end", "<x><img alt=\"" + Words(Limit + 10) + "&amp\">b"},
      {"never closed, tag ends", "<x>a<img alt=\"" + Words(Limit + 100) + ">b"},
      {"never closed, page ends", "<x>a<img alt=\"" + Words(Limit + 100)},
      {"replaced by a later row",
       "<x><meta alt=\"" + Words(Limit + 5) + "\" name=\"description\" content=\"" + Words(Limit + 9) + "&copy;\">t"},
      {"later row written first",
       "<x><meta name=\"keywords\" content=\"" + Words(Limit + 3) + "\" alt=\"" + Words(Limit + 4) + "\">t"},
      {"empty later row", "<x><img alt=\"" + Words(Limit + 1) + "\" name=\"description\" content=\"\">t"},
      {"one after another", "<x><img alt=\"" + Words(Limit + 1) + "\"><p><img alt=\"" + Words(Limit + 2) + "&lt;\">end"},
  };
  for (const Page& p : Pages) {
    std::string Text;
    ASSERT_EQ(testpage::Convert(p.Bytes, Text), htm2txt::ConvertStatus::Done) << p.Name;
    ASSERT_EQ(Text, literal::ConvertBytes(p.Bytes)) << p.Name;
  }
  // Read in odd pieces, and with the references as UTF-8.
  for (const Page& p : {Pages[4], Pages[8]}) {
    // p is a copy of row 4, "references across", or row 8, "replaced by a later row", counted from
    // 0. Both hold references whose characters lie outside ASCII, so the Utf8 option has something
    // to change.
    const htm2txt::ConvertOptions Utf8{.Utf8 = true};
    std::string Text;
    testpage::Convert(p.Bytes, Text, {7, 4096, 1, 20000}, Utf8);
    ASSERT_EQ(Text, literal::ConvertBytes(p.Bytes, Utf8)) << p.Name;
  }
}

}  // namespace
