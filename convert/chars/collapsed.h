// A value's text with its runs of white space as one space and none at its
// ends: the frame's facts of a book's package and of a page's article.
#pragma once

#include <string>
#include <string_view>

namespace htm2txt {

inline std::string Collapsed(std::string_view Text) {
  std::string Out;
  bool Space = false;
  for (char c : Text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      Space = !Out.empty();
      continue;
    }
    if (Space) Out += ' ';
    Space = false;
    Out += c;
  }
  return Out;
}

}  // namespace htm2txt
