// The article: the reading text of a page's main content alone, without its
// navigation, menus, share bars, related links, notices and footers.
//
// Two passes over the page, in flat memory. The first (scan.cpp) reads it
// through the reading text's decoder and tokenizer into a scoring sink that
// cuts the text into blocks (the text between two block-level tags), keeps a
// few bits per block and a bounded table of the best-scoring containers, and
// decides at the end which block ranges are the content. The second
// (run.cpp) reads the page again from its start and hands the reading
// text's builder only the kept blocks, with the article's frame (title,
// author, date, description) written from what the first pass found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/htm2txt.h"
#include "convert/source/held_value.h"
#include "convert/source/random_access.h"

namespace htm2txt {

// The page format's converter for Options.Article (the front door routes it
// here with a source it can read at any offset): Source is read twice from
// offset 0. Answers as the reading text does, and SourceChanged when the
// second pass read other bytes than the first (a text written straight to
// Writer then holds what came before the change was seen; a text file is
// not committed).
ConvertStatus ConvertArticle(const RandomAccess& Source, TextWriter Writer, const ConvertOptions& Options) noexcept;

}  // namespace htm2txt

namespace htm2txt::article {

// What a block is, as the first pass found it: two bits of kind and one of
// being inside boilerplate (navigation, a footer, a share bar...).
enum BlockKind : uint8_t {
  Empty = 0,   // no words, no image
  Short = 1,   // a few words, or an image: kept beside content
  Linked = 2,  // mostly the text of links: a menu, a list of related links
  Good = 3,    // text of its own: a paragraph
};
inline constexpr uint8_t KindBits = 3;
inline constexpr uint8_t Boiler = 4;      // inside an element that is not content
inline constexpr uint8_t Keep = 8;        // the decision: written in the second pass
// In the first pass, with Boiler, Keep marks a block of the comments under a
// post: left out, unless the page is a thread.
inline constexpr uint8_t Trail = Keep;

// One nibble per block. A page of more blocks than this (10^7 blocks fit)
// is described more coarsely: neighbouring blocks are merged in pairs, the
// better kind winning, so a 1 GB page of empty paragraphs costs 8 MB here.
inline constexpr std::size_t BlockLimit = std::size_t{1} << 24;

class BlockMap {
 public:
  void Set(uint64_t Block, uint8_t Bits);
  uint8_t Get(uint64_t Block) const {
    uint64_t i = Block >> Shift;
    if (i >= Count) return 0;
    return static_cast<uint8_t>((Nibbles[i >> 1] >> ((i & 1) * 4)) & 15);
  }
  // Entries, and the blocks each stands for.
  uint64_t Entries() const { return Count; }
  int Coarseness() const { return Shift; }
  uint8_t At(uint64_t i) const { return static_cast<uint8_t>((Nibbles[i >> 1] >> ((i & 1) * 4)) & 15); }
  void Put(uint64_t i, uint8_t Bits) {
    uint8_t& b = Nibbles[i >> 1];
    b = static_cast<uint8_t>((b & ~(15 << ((i & 1) * 4))) | ((Bits & 15) << ((i & 1) * 4)));
  }

 private:
  void Halve();
  std::vector<uint8_t> Nibbles;
  uint64_t Count = 0;  // entries in use
  int Shift = 0;       // each entry stands for 2^Shift blocks
};

// A stretch of blocks [First, Last] that is content.
struct Range {
  uint64_t First = 0, Last = 0;
};

// The most ranges a decision keeps (the best container and the siblings
// that join it).
inline constexpr std::size_t RangeLimit = 16;

// The frame's facts, each cut at FactLimit bytes.
inline constexpr std::size_t FactLimit = 600;

struct Facts {
  std::string Title, Author, Date, Description;
};

// What the first pass hands the second.
struct Decision {
  bool Found = false;  // false: no main content told apart, the whole page
  std::vector<Range> Ranges;
  BlockMap Blocks;
  Facts Frame;
  int64_t PageWords = 0, ArticleWords = 0;
  // The content is the page's JSON-LD articleBody, held here; no block of
  // the page is written.
  bool FromBody = false;
  HeldValue Body;
  // A page of items or a product's: their photos' alt (what each picture
  // shows) is not what the page says of them.
  bool WithoutAlt = false;
  // The page as the first pass read it, to see that the second reads the same.
  int64_t Size = 0;
  uint64_t Digest = 0;
};

// Whether a block of the decision is written.
bool Kept(const Decision& D, uint64_t Block);

// The first pass's digest of the bytes read, chunk by chunk.
uint64_t Mix(uint64_t Digest, const char* Bytes, std::size_t Count);

// The block boundaries, the same in both passes: every block-level tag ends
// the block before it, when that block had text or an image.
struct Blocks {
  uint64_t Ordinal = 0;
  bool Touched = false;
  void Boundary() {
    if (Touched) ++Ordinal, Touched = false;
  }
  void Text(std::string_view S) {
    if (Touched) return;
    for (char c : S)
      if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r') {
        Touched = true;
        return;
      }
  }
};

// An alt that is an address, not words ("https://.../blank.gif"): left out.
inline bool AddressLike(std::string_view Start) {
  for (std::string_view P : {"http:", "https:", "data:", "//", "/"})
    if (Start.starts_with(P)) return true;
  return false;
}

// The tags the article knows, by their lower-cased names: 0 for any other.
uint8_t TagOf(std::string_view Name);
bool IsBoundary(uint8_t Tag);
bool IsImage(uint8_t Tag);
bool Marks(uint8_t Tag);  // its start leaves a mark waiting for the next word
bool IsInput(uint8_t Tag);  // a form's field or button: not part of an article

// The bytes of a tag name that are looked at; every known name is shorter.
inline constexpr std::size_t NameLimit = 16;

}  // namespace htm2txt::article
