// Command-line helper for the bench scripts:
//   peak_memory generate mixed|entities|tagdense|onetag BYTES PAGE
//   peak_memory convert PAGE TEXT
// "convert" prints the seconds taken, MB/s and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/page_gen.h"
#include "convert/htm2txt.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "generate") == 0) {
    for (auto k : {benchpage::Kind::Mixed, benchpage::Kind::Entities, benchpage::Kind::TagDense, benchpage::Kind::OneTag})
      if (std::strcmp(argv[2], benchpage::Name(k)) == 0)
        return benchpage::WritePage(k, std::strtoull(argv[3], nullptr, 10), argv[4]) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "convert") == 0) {
    auto Start = std::chrono::steady_clock::now();
    htm2txt::ConvertStatus Status = htm2txt::ConvertPage(argv[2], argv[3]);
    double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    struct rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    double Mb = static_cast<double>(std::filesystem::file_size(argv[2])) / 1e6;
    std::printf("status %d  %.2f s  %.0f MB/s  peak RSS %.1f MB\n", static_cast<int>(Status), Seconds, Mb / Seconds,
                static_cast<double>(Usage.ru_maxrss) / 1024.0);
    return Status == htm2txt::ConvertStatus::Done ? 0 : 1;
  }
  std::fprintf(stderr, "usage: peak_memory generate KIND BYTES PAGE | peak_memory convert PAGE TEXT\n");
  return 2;
}
