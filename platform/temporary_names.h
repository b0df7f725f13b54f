// The names of the temporary files a text is written into before it takes
// its own name: ".plumlets-", 8 letters or digits, ".tmp". Both file layers
// make them and sweep the ones a killed run left by this one rule.
#pragma once

#include <algorithm>
#include <string_view>

namespace platform {

inline constexpr std::string_view TemporaryPrefix = ".plumlets-", TemporarySuffix = ".tmp";
inline constexpr std::size_t TemporaryLetters = 8;

template <typename Char>
bool IsTemporaryName(std::basic_string_view<Char> Name) {
  if (Name.size() != TemporaryPrefix.size() + TemporaryLetters + TemporarySuffix.size()) return false;
  const auto Is = [](std::basic_string_view<Char> Part, std::string_view Expected) {
    return std::equal(Part.begin(), Part.end(), Expected.begin(), Expected.end(),
                      [](Char a, char b) { return a == static_cast<Char>(b); });
  };
  const auto Letters = Name.substr(TemporaryPrefix.size(), TemporaryLetters);
  return Is(Name.substr(0, TemporaryPrefix.size()), TemporaryPrefix) &&
         Is(Name.substr(Name.size() - TemporarySuffix.size()), TemporarySuffix) &&
         std::all_of(Letters.begin(), Letters.end(), [](Char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

}  // namespace platform
