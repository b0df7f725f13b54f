// Command-line helper for the bench scripts:
//   peak_memory generate KIND BYTES PAGE
//   peak_memory convert PAGE TEXT [reading|links|article]
//   peak_memory copy PAGE TEXT
// KIND is one of bench/page_gen.h's (mixed, entities, tagdense, onetag, text,
// comment, title, nested, row, unclosed, blocks, containers) or altvalue /
// altopen / hrefvalue.
// "convert" writes the default text, or the reading text when asked (with
// its Links list for "links"; the article for "article"), and prints the
// seconds taken, MB/s and the peak resident memory; "copy" prints the
// seconds of a plain copy through the same file layer, the baseline.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/copy_page.h"
#include "bench/page_gen.h"
#include "convert/htm2txt.h"

// A page that is one image whose alt value fills it: closed by its double
// quote (altvalue) or never closed (altopen, the tag ends without one); or
// one link whose href fills it (hrefvalue), which the reading text's Links
// list keeps.
bool WriteAltPage(bool Closed, uint64_t Size, const char* Path, bool Href = false) {
  const std::string Head =
      Href ? "<html><body><p>A link: <a href=\"" : "<html><body><p>An image: <img src=\"big.png\" alt=\"";
  const std::string Tail = std::string(Closed ? "\"" : "") + (Href ? ">the link</a>" : ">") + "after</p></body></html>";
  const std::string Words = "a long description &amp; more words of it, ";
  std::FILE* f = std::fopen(Path, "wb");
  if (!f || Size < Head.size() + Tail.size()) return f && std::fclose(f) != 0;
  std::string Chunk;
  while (Chunk.size() < 1 << 20) Chunk += Words;
  bool Ok = std::fwrite(Head.data(), 1, Head.size(), f) == Head.size();
  for (uint64_t Left = Size - Head.size() - Tail.size(); Ok && Left > 0;) {
    std::size_t n = Chunk.size() < Left ? Chunk.size() : static_cast<std::size_t>(Left);
    Ok = std::fwrite(Chunk.data(), 1, n, f) == n;
    Left -= n;
  }
  Ok = Ok && std::fwrite(Tail.data(), 1, Tail.size(), f) == Tail.size();
  return std::fclose(f) == 0 && Ok;
}

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "generate") == 0) {
    for (bool Closed : {true, false})
      if (std::strcmp(argv[2], Closed ? "altvalue" : "altopen") == 0)
        return WriteAltPage(Closed, std::strtoull(argv[3], nullptr, 10), argv[4]) ? 0 : 1;
    if (std::strcmp(argv[2], "hrefvalue") == 0)
      return WriteAltPage(true, std::strtoull(argv[3], nullptr, 10), argv[4], true) ? 0 : 1;
    using benchpage::Kind;
    for (auto k : {Kind::Mixed, Kind::Entities, Kind::TagDense, Kind::OneTag, Kind::Text, Kind::Comment, Kind::Title,
                   Kind::Nested, Kind::Row, Kind::Unclosed, Kind::Blocks, Kind::Containers})
      if (std::strcmp(argv[2], benchpage::Name(k)) == 0)
        return benchpage::WritePage(k, std::strtoull(argv[3], nullptr, 10), argv[4]) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
    auto Start = std::chrono::steady_clock::now();
    benchpage::CopyPage(argv[2], argv[3]);
    std::printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
    return 0;
  }
  bool Links = argc == 5 && std::strcmp(argv[4], "links") == 0;
  bool Article = argc == 5 && std::strcmp(argv[4], "article") == 0;
  bool Reading = Links || Article || (argc == 5 && std::strcmp(argv[4], "reading") == 0);
  if ((argc == 4 || Reading) && std::strcmp(argv[1], "convert") == 0) {
    htm2txt::ConvertOptions Options;
    if (Reading) Options.Kind = htm2txt::TextKind::Reading;
    Options.Links = Links;
    Options.Article = Article;
    auto Start = std::chrono::steady_clock::now();
    htm2txt::ConvertStatus Status = htm2txt::ConvertPage(argv[2], argv[3], Options);
    double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    struct rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    double Mb = static_cast<double>(std::filesystem::file_size(argv[2])) / 1e6;
    std::printf("status %d  %.3f s  %.0f MB/s  peak RSS %.1f MB\n", static_cast<int>(Status), Seconds, Mb / Seconds,
                static_cast<double>(Usage.ru_maxrss) / 1024.0);
    return Status == htm2txt::ConvertStatus::Done ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: peak_memory generate KIND BYTES PAGE | peak_memory convert PAGE TEXT [reading|links|article] |"
               " peak_memory copy PAGE TEXT\n");
  return 2;
}
