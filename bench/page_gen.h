// Generated pages for the benchmarks, written straight to a file so that even
// a page of gigabytes never sits in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace benchpage {

enum class Kind {
  Mixed,      // ordinary markup: headings, paragraphs, links, tables, a few references
  Entities,   // one <pre> text run dense with references, like a code listing
  TagDense,   // short tags with little text between them
  OneTag,     // a single tag that never closes
};

inline const char* Name(Kind k) {
  switch (k) {
    case Kind::Mixed: return "mixed";
    case Kind::Entities: return "entities";
    case Kind::TagDense: return "tagdense";
    case Kind::OneTag: return "onetag";
  }
  return "?";
}

// One block of the page; blocks repeat (with varying words) up to the size.
inline std::string Block(Kind k, std::mt19937& Random) {
  static const char* Words[] = {"plain", "text", "for", "the", "handheld", "reader", "with", "some",
                                "longer", "words", "and", "numbers", "1234", "a", "page", "of"};
  auto Sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += Words[Random() % 16];
    }
    return s;
  };
  switch (k) {
    case Kind::Mixed:
      return "<h2 class=\"section\">" + Sentence(4) + "</h2>\r\n<p>" + Sentence(30) +
             " <a href=\"http://example.org/" + Sentence(1) + ".html\">" + Sentence(3) + "</a>, " + Sentence(25) +
             " &amp; " + Sentence(10) + ".</p>\r\n<table><tr><td>" + Sentence(3) + "</td><td>" + Sentence(2) +
             "</td></tr></table>\r\n<img src=\"pic.gif\" alt=\"" + Sentence(2) + "\">\r\n";
    case Kind::Entities:
      return "    if (a &lt; b &amp;&amp; c &gt; d) { s = &quot;" + Sentence(2) + "&quot;; }\r\n";
    case Kind::TagDense:
      return "<td><b>" + std::string(Words[Random() % 16]) + "</b></td><td><i>x</i></td><span class=c>1</span>";
    case Kind::OneTag:
      return Sentence(8).append(1, ' ');
  }
  return {};
}

// Writes a page of exactly Size bytes to Path. Answers false, and stops, as
// soon as a write falls short (a full disk).
inline bool WritePage(Kind k, uint64_t Size, const std::string& Path) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  std::mt19937 Random(42);
  std::string Head = k == Kind::Entities ? "<html><title>Listing</title><body><pre>\r\n"
                     : k == Kind::OneTag ? "<html><body><div"
                                         : "<html><head><title>Generated page</title></head><body>\r\n";
  bool Ok = std::fwrite(Head.data(), 1, Head.size(), f) == Head.size();
  uint64_t Written = Head.size();
  std::string Chunk;
  while (Ok && Written < Size) {
    Chunk.clear();
    while (Chunk.size() < 1 << 20) Chunk += Block(k, Random);
    std::size_t n = Chunk.size() < Size - Written ? Chunk.size() : static_cast<std::size_t>(Size - Written);
    Ok = std::fwrite(Chunk.data(), 1, n, f) == n;
    Written += n;
  }
  return std::fclose(f) == 0 && Ok;
}

}  // namespace benchpage
