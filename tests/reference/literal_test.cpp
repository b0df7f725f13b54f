// The yardstick itself must be right: the worked example, and the entity rules
// that the row order decides.
#include "tests/reference/literal.h"

#include <gtest/gtest.h>

namespace {

TEST(LiteralReference, WorkedExample) {
  // The line break and two spaces before "dear" come out as one space, while the two &nbsp; after
  // "&copy; " each keep theirs, making three before "bye".
  const std::string page =
      "<html><head><title>My Page</title>\r\n"
      "<meta name=\"description\" content=\"A test\">\r\n"
      "</head><body><p>Hello &amp; welcome,\r\n"
      "  dear   reader</p><img src=\"logo.gif\" alt=\"Logo\"><br>Fine &copy; &nbsp;&nbsp;bye\r\n"
      "</body></html>";
  const std::string text =
      "Title: My Page\r\n"
      "\r\n"
      "Content:\r\n"
      "\r\n"
      "Description: A test\r\n"
      "\r\n"
      "Hello & welcome, dear reader\r\n"
      "Image: Logo\r\n"
      "\r\n"
      "Fine \xA9   bye";
  EXPECT_EQ(literal::ConvertBytes(page), text);
}

TEST(LiteralReference, EntityRowOrder) {
  // With "&amp;lt;" the amp row leaves "&lt;", which the later lt row turns into "<"; with
  // "&amp;quot;" the quot row has already passed, so "&quot;" stays. For accented letters the
  // first letter's case picks the row: "&eACUTE;" gives \xE9, not \xC9.
  const struct {
    const char* Name;
    std::string In, Out;
  } cases[] = {
      {"amp then lt cascades", "&amp;lt;", "<"},
      {"amp repeats", "&amp;amp;", "&"},
      {"quot comes before amp", "&amp;quot;", "&quot;"},
      {"lt then amp", "&lt;&amp;", "<&"},
      {"case-blind fixed rows", "&AMP;&Lt;&NBSP;", "&< "},
      {"capital letter row", "&Eacute;&EACUTE;", "\xC9\xC9"},
      {"small letter row", "&eacute;&eACUTE;", "\xE9\xE9"},
      {"szlig and yuml case-blind", "&SZLIG;&Yuml;", "\xDF\xFF"},
      {"no semicolon, numeric, unknown", "&nbspx &#65; &euro;", "&nbspx &#65; &euro;"},
  };
  for (const auto& c : cases) {
    // Decoding works in place, so each const case is copied first.
    std::string text = c.In;
    literal::DecodeEntities(text);
    EXPECT_EQ(text, c.Out) << c.Name;
  }
}

}  // namespace
