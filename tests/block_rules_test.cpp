// The rules the conversion decides 16 bytes at a time, against the literal
// reference where the lanes make a difference: every pair of bytes (the break
// test compares the first two bytes of every row in all lanes at once) at the
// start of a block, at its last lane and across into the next block, both in
// ClassifyTag and in tags the run meets in its chunk.
#include <gtest/gtest.h>

#include <string>

#include "convert/htm2txt.h"
#include "convert/page/rules.h"
#include "tests/memory_page.h"
#include "tests/reference/literal.h"

namespace {

// Where the pair stands in its tag: first, in the block's last lane (its
// second byte in the next block), and in the next block.
constexpr std::size_t PairOffsets[] = {0, 15, 17};

TEST(BlockRules, EveryBytePairBreaksAsTheReferenceSays) {
  for (std::size_t Offset : PairOffsets)
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        std::string Tag(Offset, 'x');
        Tag += static_cast<char>(a);
        Tag += static_cast<char>(b);
        Tag += '>';
        ASSERT_EQ(htm2txt::ClassifyTag(Tag).Breaks, literal::ClassifyTag(Tag).Breaks)
            << testing::PrintToString(Tag);
      }
}

TEST(BlockRules, EveryBytePairInARunAsTheReferenceSays) {
  // One page per offset and first byte: the 256 tags holding the pair, each
  // followed by a short text, so the run takes them straight from its chunk.
  for (std::size_t Offset : PairOffsets)
    for (int a = 0; a < 256; ++a) {
      std::string Page = "<html>";
      for (int b = 0; b < 256; ++b) {
        if (a == '>' || b == '>') continue;  // would end the tag before the pair
        Page += '<';
        Page += std::string(Offset, 'x');
        Page += static_cast<char>(a);
        Page += static_cast<char>(b);
        Page += ">t";
      }
      std::string Text;
      testpage::Convert(Page, Text);
      ASSERT_EQ(Text, literal::ConvertBytes(Page)) << "offset " << Offset << ", first byte " << a;
    }
}

}  // namespace
