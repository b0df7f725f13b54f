/*
 * Reads an attribute's short value, once complete, into the field its route calls for. The bytes
 * come from Small, which SmallPiece fills and cuts at 32, so a longer value is read as if it ended
 * there. The helpers work on the text alone, and FinishSmall stores what they return in the tag's
 * state.
 */
#include "convert/reading/tag_reader.h"

#include <utility>

namespace htm2txt::reading {

namespace {

// The HTML Standard's rules for parsing integers: white space, a sign,
// digits; anything after them ignored. Saturates far beyond any list.
bool ParseInteger(std::string_view Text, int64_t& Value) {
  std::size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t' || Text[i] == '\n' || Text[i] == '\f' ||
                             Text[i] == '\r'))
    ++i;
  bool Negative = false;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) Negative = Text[i++] == '-';
  // A lone sign, an empty text or a leading letter fails here, with Value left untouched.
  if (i == Text.size() || Text[i] < '0' || Text[i] > '9') return false;
  int64_t v = 0;
  constexpr int64_t Ceiling = int64_t{1} << 40;
  // Clamping at every digit keeps v at 2^40 or less, so v * 10 + 9 cannot overflow 64 bits. "-7px"
  // stops at the p and gives -7.
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) v = std::min(Ceiling, v * 10 + (Text[i] - '0'));
  Value = Negative ? -v : v;
  return true;
}

// Only Text is folded, so Lower must already be in lower case to match.
bool EqualsAsciiNoCase(std::string_view Text, std::string_view Lower) {
  if (Text.size() != Lower.size()) return false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != Lower[i]) return false;
  }
  return true;
}

// How an ordered list counts (its type attribute).
layout::Marks NumberingOf(std::string_view Type) {
  // Case matters here: "a" and "A" are different numberings, so these comparisons do not fold it.
  if (Type == "a") return layout::Marks::LowerAlpha;
  if (Type == "A") return layout::Marks::UpperAlpha;
  if (Type == "i") return layout::Marks::LowerRoman;
  if (Type == "I") return layout::Marks::UpperRoman;
  return layout::Marks::Decimal;
}

// An input's type attribute; an unknown one is a text field, as in a browser.
TagReader::Input InputOf(std::string_view Type) {
  constexpr std::pair<std::string_view, TagReader::Input> Kinds[] = {
      {"button", TagReader::IButton},   {"submit", TagReader::ISubmit},  {"reset", TagReader::IReset},
      {"image", TagReader::IImage},     {"checkbox", TagReader::ICheckbox}, {"radio", TagReader::IRadio},
      {"hidden", TagReader::IUnshown},  {"password", TagReader::IUnshown}, {"file", TagReader::IUnshown},
      {"range", TagReader::IUnshown},   {"color", TagReader::IUnshown}};
  for (const auto& [Name, Kind] : Kinds)
    if (EqualsAsciiNoCase(Type, Name)) return Kind;
  return TagReader::IText;
}

}  // namespace

void TagReader::FinishSmall() {
  std::string_view Value(Small.data(), SmallLength);
  switch (Where) {
    case RMetaName:
      if (EqualsAsciiNoCase(Value, "description")) MetaName = 1;
      if (EqualsAsciiNoCase(Value, "keywords")) MetaName = 2;
      break;
    case RStart:
      // Begin resets HasStart but not StartValue, which after a failed parse still holds an
      // earlier number: it means something only while HasStart is true. ItemValue and HasValue
      // work alike.
      HasStart = ParseInteger(Value, StartValue);
      break;
    case RValue:
      HasValue = ParseInteger(Value, ItemValue);
      break;
    case RType:
      ListStyle = NumberingOf(Value);
      break;
    case RInputType:
      InputKind = InputOf(Value);
      break;
    default:
      break;
  }
}

}  // namespace htm2txt::reading
