// What the command shows on standard error while it runs: each page's
// message, in the order of the pages whatever order they finish in, and on
// a terminal one progress line redrawn below them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ProgressDisplay {
 public:
  // Sizes: each page's size in bytes, in the order of the pages. The line is
  // drawn only with ShowLine; without a thread to draw it, it is left out.
  ProgressDisplay(std::vector<int64_t> Sizes, bool ShowLine);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Bytes of one page read so far, told by the conversion after every read
  // (ConvertOptions::Progress with a PageProgress as its context).
  struct PageProgress {
    ProgressDisplay* Display;
    int64_t BytesRead = 0;
  };
  static void Advance(void* Context, int64_t BytesRead);

  // -v: which encoding a page was read in and why, told by the conversion
  // (ConvertOptions::EncodingChosen with an EncodingNote as its context) and
  // kept to come before the page's messages, as
  // "page.htm: windows-1251 (meta)".
  struct EncodingNote {
    ProgressDisplay* Display;
    std::size_t Index;
    std::string Page;
  };
  static void EncodingChosen(void* Context, std::string_view Encoding, std::string_view Reason);
  // -v with --article: "page.htm: article, 1 234 of 5 678 words" or
  // "page.htm: no article found, whole page" (ConvertOptions::ArticleFound,
  // the same EncodingNote as its context), after the encoding's line.
  static void ArticleFound(void* Context, bool Found, int64_t ArticleWords, int64_t PageWords);

  // Page Index ended after Read of its bytes, Done or with Message ("" for
  // none); what was not read counts as done.
  void Finished(std::size_t Index, bool Done, std::string Message, int64_t Read);

  std::size_t PagesDone() const;

  // Ends the line and, with Summary, writes "N pages, X MB, S s" in its
  // place.
  void Close(bool Summary);

 private:
  void Write(const std::string& Text);
  void DrawUntilClosed();

  std::vector<int64_t> Sizes;
  std::vector<std::optional<std::string>> Messages;
  std::vector<std::string> Notes;  // each page's, written by its own thread only
  std::size_t NextToTell = 0;
  std::size_t PagesEnded = 0;
  std::size_t PagesConverted = 0;
  std::atomic<int64_t> BytesDone = 0;
  int64_t TotalBytes = 0;
  std::size_t LineWidth = 0;  // of the progress line on the screen, 0 when none is
  bool Closed = false;
  std::chrono::steady_clock::time_point Start;
  mutable std::mutex Mutex;
  std::condition_variable Wake;
  std::thread Drawer;
};
