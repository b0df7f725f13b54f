// The tokenizer's streaming and its bounds; its conformance to the Standard
// is the html5lib suite's (html5lib_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "bench/page_gen.h"
#include "convert/html/tokenizer.h"
#include "tests/token_recorder.h"

namespace {

using htm2txt::html::Part;
using htm2txt::html::State;
using htm2txt::html::TagKind;
using htm2txt::html::Tokenizer;
using tokentest::Token;

// Every construct the states tell apart, with the tree's switches (title,
// script, plaintext is left out: it would end the page), split by the
// pieces in every way.
std::string Constructs(int i) {
  // The index goes into the DOCTYPE ids, the first comment, the title text and one class value, so
  // neighbouring copies on a long page are not identical.
  const std::string n = std::to_string(i);
  // The U+0000 is appended as a string of its own because a literal turned into a std::string ends
  // at its first NUL. The closing "x\r<\ny" puts a '<' between CR and LF, so they are two line
  // ends, not one CR LF.
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD " + n + "//EN\" 'sys" + n + "'>\r\n<!-- c" + n +
         " -- <!-- -> --!> still --><TITLE>t&amp;" + n + "</tit</TITLE ><p CLASS=a" + n +
         " class=b id='x&notit;' data-x=\"&amp\" v=&noti=1 w=&ampx>caf\xC3\xA9 \xF0\x9F\x98\x80 &#x1F600; &#128; &#0;"
         " &CounterClockwiseContourIntegral; &notin &# &#x; &zz;\r\r\n</p><script>a<!--b<script>c</script>d-->"
         "e</script><svg><![CDATA[x]]y]]]>z</svg><![CDATA[not]]><style>a</b></style><br/><?pi?></ p>" +
         std::string(1, '\0') + "<textarea>&lt;\r\n</textarea x=1><xmp></xmp>x\r<\ny";
}

// Every eighth block, from the first on, is a set of constructs and the others are generated text.
// The fixed seed gives the same page on each run; its length passes Size by less than one block.
std::string GeneratedPage(benchpage::Kind k, std::size_t Size) {
  std::mt19937 Random(1);
  std::string Page;
  for (int i = 0; Page.size() < Size; ++i) Page += i % 8 == 0 ? Constructs(i) : benchpage::Block(k, Random);
  return Page;
}

TEST(TokenizerPieces, SameTokensWhateverThePiecesOfAGeneratedPage) {
  for (auto k : {benchpage::Kind::Mixed, benchpage::Kind::Entities, benchpage::Kind::TagDense}) {
    // At 1 MiB, even the largest random pieces, 65536 bytes, cut the page at least 16 times.
    const std::string Page = GeneratedPage(k, 1 << 20);
    const auto Whole = tokentest::Tokenize(Page, [] { return 0; });
    // The whole-page run is the reference for the runs below, so a fault in it stops the test.
    ASSERT_TRUE(Whole.Faults.empty()) << Whole.Faults.front();
    const auto Bytes = tokentest::Tokenize(Page, [] { return 1; });
    EXPECT_TRUE(Bytes.Tokens == Whole.Tokens) << benchpage::Name(k) << ", one byte at a time";
    EXPECT_TRUE(Bytes.Faults.empty()) << Bytes.Faults.front();
    std::mt19937 Random(3);
    for (std::size_t Largest : {16, 4096, 65536}) {
      // Adding 1 keeps the size from 1 to Largest; a 0 would ask for the page whole.
      const auto Pieces = tokentest::Tokenize(Page, [&] { return 1 + Random() % Largest; });
      EXPECT_TRUE(Pieces.Tokens == Whole.Tokens) << benchpage::Name(k) << ", random pieces up to " << Largest;
      EXPECT_TRUE(Pieces.Faults.empty()) << Pieces.Faults.front();
    }
  }
}

TEST(TokenizerPieces, TheConstructsReadAsTheStandardSays) {
  const auto Got = tokentest::Tokenize(Constructs(1), [] { return 0; });
  ASSERT_TRUE(Got.Faults.empty()) << Got.Faults.front();
  // Matches a token's entire data, so text broken over several Character tokens would not be
  // found.
  auto Find = [&](Token::Type Kind, const std::string& Data) {
    return std::find_if(Got.Tokens.begin(), Got.Tokens.end(),
                        [&](const Token& t) { return t.Kind == Kind && t.Data == Data; });
  };
  ASSERT_EQ(Got.Tokens[0].Kind, Token::Doctype);
  EXPECT_EQ(Got.Tokens[0].PublicId, "-//W3C//DTD 1//EN");
  EXPECT_EQ(Got.Tokens[0].SystemId, "sys1");
  EXPECT_NE(Find(Token::Comment, " c1 -- <!-- -> "), Got.Tokens.end()) << "a comment ends at --!>";
  // "</tit" is not the title's end tag, so it stays text, while &amp; is still decoded.
  EXPECT_NE(Find(Token::Character, "t&1</tit"), Got.Tokens.end()) << "title read as RCDATA";
  const auto P = Find(Token::StartTag, "p");
  ASSERT_NE(P, Got.Tokens.end());
  // A reference without its semicolon stays as written in a value when a letter, digit or '='
  // follows, as in "&noti=1" and "&ampx". In data-x the quote follows, so "&amp" becomes "&".
  const decltype(P->Attributes) Attributes = {
      {"class", "a1"}, {"id", "x&notit;"}, {"data-x", "&"}, {"v", "&noti=1"}, {"w", "&ampx"}};
  EXPECT_EQ(P->Attributes, Attributes) << "the repeated class dropped, legacy references as the value rule says";
  EXPECT_NE(Find(Token::Character, "a<!--b<script>c</script>d-->e"), Got.Tokens.end()) << "double escaped script";
  // Of the three brackets before '>', the first is data and the last two close the section; the
  // "z" after it joins the same text.
  EXPECT_NE(Find(Token::Character, "x]]y]z"), Got.Tokens.end()) << "CDATA inside svg";
  EXPECT_NE(Find(Token::Comment, "[CDATA[not]]"), Got.Tokens.end()) << "CDATA outside foreign content";
  EXPECT_NE(Find(Token::Character, "a</b>"), Got.Tokens.end()) << "style read as RAWTEXT";
  EXPECT_NE(Find(Token::Character, "<\n"), Got.Tokens.end()) << "textarea's CR LF as one LF";
  EXPECT_EQ(Got.Tokens.back().Data, "x\n<\ny") << "a CR, then '<' and a LF of its own";
}

// What a piece of the page may become: runs go out as they come, held only
// where a later character may still change them.
struct Shape {
  const char* Name;
  std::string Head, Repeat;
  // Head opens a construct and Repeat prolongs it.
  std::size_t Largest;  // the largest piece the sink may get, fed 4 KiB pieces
};

TEST(TokenizerBounds, NoTokenPartIsHeldWhole) {
  constexpr std::size_t Feed = 4096;
  const Shape Shapes[] = {
      {"text", "", "plain text &amp; more ", Feed},
      {"tag name", "<div", "abcdefgh", Feed},
      {"attribute name", "<div a", "bcdefgh", Tokenizer::AttributeNamesBudget},
      {"attribute value", "<div a=\"", "value &amp; more ", Feed},
      {"unquoted value", "<div a=", "value&amp;more", Feed},
      {"comment", "<!--", "a comment - with -- dashes ", Feed},
      {"bogus comment", "<?", "a bogus comment ", Feed},
      {"doctype id", "<!DOCTYPE html PUBLIC \"", "a public id ", Feed},
      {"script", "<script>", "if (a < b && c-- > d) <!-- x ", Feed},
      {"cdata", "<svg><![CDATA[", "data ] ]] ", Feed},
      {"end tag name", "<title>", "</titletitletitle", Feed},
  };
  for (const Shape& s : Shapes) {
    // Grows to 8 MiB, so a part held until its end would far exceed the 4096 bytes of one feed.
    std::string Page = s.Head;
    while (Page.size() < (8u << 20)) Page += s.Repeat;
    // Keeps only the size of the largest piece, not the text. Tag names still reach the base
    // recorder, which needs them to switch state for title, script and svg.
    struct Largest : tokentest::TreeRecorder {
      std::size_t Most = 0;
      void Characters(std::string_view t) override { Most = std::max(Most, t.size()); }
      void Piece(Part Which, std::string_view t) override {
        Most = std::max(Most, t.size());
        if (Which == Part::TagName) TreeRecorder::Piece(Which, t);  // for the switches
      }
    } Sink;
    Tokenizer T(Sink);
    // Must be set before the first Feed, as the switches go through this pointer.
    Sink.Tokenizer = &T;
    for (std::size_t At = 0; At < Page.size(); At += Feed) T.Feed(Page.data() + At, std::min(Feed, Page.size() - At));
    T.Finish();
    EXPECT_LE(Sink.Most, s.Largest) << s.Name;
    // Guards against a pass in which the sink was given nothing to measure.
    EXPECT_GT(Sink.Most, 0u) << s.Name;
  }
}

// Past the budget of one tag's attribute names, repeats are delivered; below
// it they are dropped, however many there are.
TEST(TokenizerBounds, RepeatedAttributesDroppedUpToTheBudget) {
  // Each name is 'a' plus Width characters, the number padded with 'x': for Width 8, number 0
  // gives "axxxxxxx0", which the closing attribute repeats. The min keeps the unsigned subtraction
  // from wrapping when a number is wider than Width.
  auto Attributes = [](std::size_t Count, std::size_t Width) {
    std::string Tag = "<p";
    for (std::size_t i = 0; i < Count; ++i) {
      std::string Name = std::to_string(i);
      Tag += " a" + std::string(Width - std::min(Width, Name.size()), 'x') + Name + "=" + std::to_string(i);
    }
    return Tag + " a" + std::string(Width - 1, 'x') + "0=again>";  // the first name once more
  };
  const auto Within = tokentest::Tokenize(Attributes(1000, 8), [] { return 0; });
  ASSERT_EQ(Within.Tokens.size(), 1u);
  // Names total 1000 * 9 = 9000 bytes here, and the repeat is dropped.
  EXPECT_EQ(Within.Tokens[0].Attributes.size(), 1000u);
  const auto Past = tokentest::Tokenize(Attributes(2000, 40), [] { return 0; });  // 82 000 bytes of names
  ASSERT_EQ(Past.Tokens.size(), 1u);
  // All 2000 names plus the delivered repeat.
  EXPECT_EQ(Past.Tokens[0].Attributes.size(), 2001u);
  EXPECT_EQ(Past.Tokens[0].Attributes.back().second, "again");
}

// The tree's switches take effect at the next character, from inside the
// sink or between pieces.
TEST(TokenizerSwitches, TakeEffectAtTheNextCharacter) {
  struct Case {
    const char* Name;
    std::string Page;
    std::vector<Token> Want;
  };
  auto Tok = [](Token::Type Kind, std::string Data, bool Flag = false) {
    Token t;
    t.Kind = Kind, t.Data = std::move(Data), t.Flag = Flag;
    return t;
  };
  using T = Token;
  // The slash on "<script/>" does not close the element, so "a<b" is script text up to the end of
  // the page.
  const Case Cases[] = {
      {"title", "<title><b>&lt;</title>x",
       {Tok(T::StartTag, "title"), Tok(T::Character, "<b><"), Tok(T::EndTag, "title"), Tok(T::Character, "x")}},
      {"a self-closing script", "<script/>a<b", {Tok(T::StartTag, "script", true), Tok(T::Character, "a<b")}},
      {"not the last start tag", "<xmp></title></xmp>",
       {Tok(T::StartTag, "xmp"), Tok(T::Character, "</title>"), Tok(T::EndTag, "xmp")}},
      {"cdata in svg only", "<svg><![CDATA[<a>]]></svg><![CDATA[x]]>",
       {Tok(T::StartTag, "svg"), Tok(T::Character, "<a>"), Tok(T::EndTag, "svg"), Tok(T::Comment, "[CDATA[x]]")}},
  };
  for (const Case& c : Cases)
    for (int Size : {0, 1}) {
      // Given whole, the text after a start tag is already in the piece when the sink switches
      // state, so the switch has to act in mid-piece.
      const auto Got = tokentest::Tokenize(c.Page, [&] { return Size; });
      EXPECT_EQ(tokentest::Show(Got.Tokens), tokentest::Show(c.Want)) << c.Name << (Size ? ", one byte at a time" : "");
    }
}

}  // namespace
