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
  // The shapes that only the reading text holds on to, for its memory:
  Text,       // one text run without a tag, spaces and line ends in it
  Comment,    // one comment
  Title,      // one title, which the reading text's frame writes first
  Nested,     // 10^6 lists nested in each other (an item of ~1000 bytes each)
  Row,        // one table row of 10^6 cells (~1000 bytes each)
  Unclosed,   // blocks, lists, tables, links and inline tags never closed
  // The shapes that only the article holds on to:
  Blocks,      // paragraphs of two words: 6 * 10^7 blocks in 1 GB
  Containers,  // a div around each short paragraph: 1.5 * 10^7 candidate containers in 1 GB
};

inline const char* Name(Kind k) {
  switch (k) {
    case Kind::Mixed: return "mixed";
    case Kind::Entities: return "entities";
    case Kind::TagDense: return "tagdense";
    case Kind::OneTag: return "onetag";
    case Kind::Text: return "text";
    case Kind::Comment: return "comment";
    case Kind::Title: return "title";
    case Kind::Nested: return "nested";
    case Kind::Row: return "row";
    case Kind::Unclosed: return "unclosed";
    case Kind::Blocks: return "blocks";
    case Kind::Containers: return "containers";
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
    case Kind::Text:
    case Kind::Comment:
    case Kind::Title:
      return Sentence(12) + (k == Kind::Comment ? " - <b> -" : "") + "\r\n";
    case Kind::Nested:
      return "<ul><li>" + Sentence(180) + "\r\n";
    case Kind::Row:
      return "<td>" + Sentence(180) + "</td>";
    case Kind::Unclosed:
      return "<div><p><span><b><a href=\"http://example.org/" + Sentence(1) + "\">" + Sentence(6) + "<ul><li>" +
             Sentence(5) + "<table><tr><td>" + Sentence(3) + "<pre>" + Sentence(4) + "<ol><li><blockquote><i>" +
             Sentence(5) + "\r\n";
    case Kind::Blocks:
      return "<p>" + Sentence(2) + "</p>\r\n";
    case Kind::Containers:
      return "<div class=\"item\"><p>" + Sentence(5) + ", " + Sentence(2) + "</p></div>\r\n";
  }
  return {};
}

// What the page starts and ends with around its blocks.
inline std::string Head(Kind k) {
  switch (k) {
    case Kind::Entities: return "<html><title>Listing</title><body><pre>\r\n";
    case Kind::OneTag: return "<html><body><div";
    case Kind::Text: return "<html><body><p>";
    case Kind::Comment: return "<html><body><p>before<!--";
    case Kind::Title: return "<html><head><title>";
    case Kind::Row: return "<html><body><table><tr>";
    case Kind::Nested:
    case Kind::Unclosed: return "<html><body>\r\n";
    default: return "<html><head><title>Generated page</title></head><body>\r\n";
  }
}

inline std::string Tail(Kind k) {
  switch (k) {
    case Kind::Comment: return "-->after</p>";
    case Kind::Title: return "</title></head><body><p>after</p>";
    case Kind::Row: return "</tr></table><p>after</p>";
    case Kind::Unclosed: return "<a href=\"never closed";
    default: return "";
  }
}

// Writes a page of exactly Size bytes to Path. Answers false, and stops, as
// soon as a write falls short (a full disk).
inline bool WritePage(Kind k, uint64_t Size, const std::string& Path) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  std::mt19937 Random(42);
  std::string Start = Head(k), End = Tail(k);
  bool Ok = std::fwrite(Start.data(), 1, Start.size(), f) == Start.size();
  uint64_t Written = Start.size(), Body = Size > End.size() ? Size - End.size() : 0;
  std::string Chunk;
  while (Ok && Written < Body) {
    Chunk.clear();
    while (Chunk.size() < 1 << 20) Chunk += Block(k, Random);
    std::size_t n = Chunk.size() < Body - Written ? Chunk.size() : static_cast<std::size_t>(Body - Written);
    Ok = std::fwrite(Chunk.data(), 1, n, f) == n;
    Written += n;
  }
  Ok = Ok && std::fwrite(End.data(), 1, End.size(), f) == End.size();
  return std::fclose(f) == 0 && Ok;
}

}  // namespace benchpage
