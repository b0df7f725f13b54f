// The elements that hide their content or change how the tokenizer reads
// it: script, style, title, template and the like, svg and math with the
// points where HTML comes back inside svg, and pre-like elements met inside
// hidden content (for their tokenizer states). Blocks the text shows are
// the layout writer's to keep; these are the reader's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/html/tokenizer.h"
#include "convert/layout/writer.h"

namespace htm2txt::reading {

// What the builder tells the tokenizer, as a tree builder would: the state
// after a start tag (script, style, title, textarea, ...) and whether CDATA
// sections are allowed (inside svg and math).
class TokenizerSwitches {
 public:
  virtual void SwitchTo(html::State S) = 0;
  virtual void SetCdataAllowed(bool Allowed) = 0;

 protected:
  ~TokenizerSwitches() = default;
};

// Such elements open at once. Past it (a page of 10^6 nested scripts in
// svg), only counts are kept, so memory stays flat and each tag costs the
// same.
inline constexpr std::size_t StackLimit = layout::StackLimit;

class OpenElements {
 public:
  enum Kind : uint8_t { KPre, KHidden, KSvg, KMath, KIntegration };

  explicit OpenElements(TokenizerSwitches& Tokenizer) : Tokenizer(Tokenizer) {}

  bool Hidden() const { return HiddenDepth > 0; }
  bool Foreign() const { return ForeignDepth > 0; }
  bool PastLimit() const { return ExcessPre + ExcessHidden + ExcessForeign > 0; }

  // The current node is svg's or math's (not HTML inside svg's
  // foreignObject, desc or title): tags are read by foreign content's rules.
  bool InForeignContent() const {
    return ForeignDepth > 0 &&  // nearly always 0: one test for every tag
           (ExcessForeign > 0 || (Depth > 0 && (Stack[Depth].K == KSvg || Stack[Depth].K == KMath)));
  }
  bool TopIsSvg() const { return Depth > 0 && Stack[Depth].K == KSvg; }

  bool Push(uint8_t Tag, Kind K);
  std::size_t Top(uint8_t Tag) const { return Last[Tag]; }
  void PopTo(std::size_t Index);

  // Leaves svg and math (a tag that breaks out of foreign content).
  void BreakOut();

  // Past the limit: the end tag of a counted element drops one count.
  void EndPastLimit(bool Pre, bool HiddenOne, bool Svg, bool Math);

  // Inside the title being kept for the frame (ends with its element).
  bool Capturing = false;
  uint8_t TitleTag = 0;

 private:
  struct Entry {
    uint8_t Tag = 0;
    Kind K = KHidden;
    uint16_t Below = 0;  // the next entry down for the same tag (0: none)
  };

  void Count(Kind K, int By);
  void Pop();
  void ClearExcess();

  TokenizerSwitches& Tokenizer;
  std::array<Entry, StackLimit + 1> Stack{};  // [1..Depth]
  std::size_t Depth = 0;
  std::array<uint16_t, 96> Last{};            // per tag: its topmost entry
  int64_t PreDepth = 0, HiddenDepth = 0, ForeignDepth = 0;
  int64_t ExcessPre = 0, ExcessHidden = 0, ExcessForeign = 0;  // past StackLimit
};

}  // namespace htm2txt::reading
