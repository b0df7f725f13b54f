// Pages the fault tests feed to the program on every platform: ordinary
// markup of a chosen size, every byte value, and the same page as UTF-16.
#pragma once

#include <cstddef>
#include <string>

namespace testpages {

// A page of ordinary markup, about Bytes long.
inline std::string MakePage(std::size_t Bytes) {
  std::string Page = "<html><head><title>Faults &amp; files</title></head><body>\r\n";
  for (int i = 0; Page.size() < Bytes; ++i)
    Page += "<p>Paragraph " + std::to_string(i) + " with &lt;markup&gt;, <b>bold</b> and <img alt=\"picture " +
            std::to_string(i) + "\"> text.</p>\r\n";
  return Page + "</body></html>";
}

// Every byte value, many times over, in a shifting order.
inline std::string EveryByte() {
  std::string Bytes;
  for (int Round = 0; Round < 300; ++Round)
    for (int c = 0; c < 256; ++c) Bytes += static_cast<char>((c * 7 + Round) & 0xFF);
  return Bytes;
}

// Page as UTF-16 little-endian, with its byte-order mark.
inline std::string AsUtf16(const std::string& Page) {
  std::string Utf16 = "\xFF\xFE";
  for (char c : Page) Utf16 += std::string{c, '\0'};
  return Utf16;
}

}  // namespace testpages
