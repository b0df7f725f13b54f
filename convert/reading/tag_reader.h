// The tag being read, as the tokenizer streams its pieces: its name packed
// for the tag table, the attribute being read and where its value goes,
// and the short values the text needs (a list's start, type and reversed,
// an item's value, a meta's name).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/reading/tags.h"

namespace htm2txt::reading {

// The bytes of a tag or attribute name that are looked at: every name the
// builder knows is shorter, so a longer one is simply unknown.
inline constexpr std::size_t NameLimit = 16;

class TagReader {
 public:
  // Where an attribute's value goes.
  enum Route : uint8_t { RNone, RHref, RAlt, RMetaName, RMetaContent, RStart, RValue, RType, RInputType,
                         RControlValue, RControlAlt };
  // What an input is, as far as its text goes.
  enum Input : uint8_t { IText, IButton, ISubmit, IReset, IImage, ICheckbox, IRadio, IUnshown };

  void Begin(html::TagKind K) {
    Kind = K;
    InTag = true;
    Classified = false;
    NameLength = 0;
    Name = {};
    InAttribute = false;
    HasStart = Reversed = HasValue = false;
    ListStyle = layout::Marks::Decimal;
    MetaName = 0;
    InputKind = IText;
    Checked = Selected = Multiple = HasControlValue = HasControlAlt = false;
  }

  void NamePiece(std::string_view Text) {
    static_assert(NameLimit == 16);
    if (NameLength == 0)
      Name = PackWhole(Text);
    else
      PackInto(Name, NameLength, Text);  // as the table's names are packed
    NameLength = std::min(NameLength + Text.size(), NameLimit + 1);
  }

  // The name is complete: which element it is (once).
  const Slot& Classify() {
    const Slot& Tag = NameLength <= NameLimit ? Lookup(Name) : UnknownTag;
    return Take(Tag);
  }
  // The same for a name that came whole, which is then not kept.
  const Slot& ClassifyWhole(std::string_view Whole) {
    const Slot& Tag = Whole.size() <= NameLimit ? Lookup(PackWhole(Whole)) : UnknownTag;
    return Take(Tag);
  }

  void BeginAttribute() {
    InAttribute = true;
    AttrNameLength = 0;
    Routed = false;
    Where = RNone;
    SmallLength = 0;
  }

  void AttributeNamePiece(std::string_view Text) {
    std::size_t At = std::min(AttrNameLength, AttrName.size());
    std::size_t n = std::min(Text.size(), AttrName.size() - At);
    if (n > 0) std::memcpy(AttrName.data() + At, Text.data(), n);
    AttrNameLength = std::min(AttrNameLength + Text.size(), NameLimit + 1);
  }

  // The attribute's name, or empty when it is longer than any known one
  // (or the tag is an end tag or unknown).
  std::string_view AttributeName() const {
    if (Kind != html::TagKind::Start || Id == Unknown || AttrNameLength > NameLimit) return {};
    return {AttrName.data(), AttrNameLength};
  }

  void SmallPiece(std::string_view Text) {
    std::size_t n = std::min(Text.size(), Small.size() - SmallLength);
    if (n > 0) std::memcpy(Small.data() + SmallLength, Text.data(), n);
    SmallLength += n;
  }

  // The attribute is complete: a short value read into what it says.
  void FinishSmall();

  html::TagKind Kind = html::TagKind::Start;
  bool InTag = false;
  bool Classified = false;
  uint8_t Id = 0;
  Role R = Inline;
  bool InAttribute = false;
  bool Routed = false;
  Route Where = RNone;
  bool HasStart = false, Reversed = false, HasValue = false;
  layout::Marks ListStyle = layout::Marks::Decimal;
  int64_t StartValue = 1, ItemValue = 1;
  uint8_t MetaName = 0;  // 1 description, 2 keywords
  Input InputKind = IText;
  bool Checked = false, Selected = false, Multiple = false;
  bool HasControlValue = false, HasControlAlt = false;  // held by the builder

 private:
  const Slot& Take(const Slot& Tag) {
    Classified = true;
    Id = Tag.Id;
    R = Tag.R;
    return Tag;
  }

  PackedName Name{};                  // its first 16 bytes, packed for the tag table
  std::size_t NameLength = 0;         // NameLimit + 1: longer than any known name
  std::array<char, NameLimit> AttrName{};
  std::size_t AttrNameLength = 0;
  std::array<char, 32> Small{};       // a short value (start, value, type, a meta name, an input's type)
  std::size_t SmallLength = 0;
};

}  // namespace htm2txt::reading
