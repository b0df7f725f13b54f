/*
 * Shows a run's progress on standard error from two sides: the threads that convert pages report
 * through the static callbacks and Finished, while a thread of its own redraws one line. Mutex
 * guards the counters, the held messages and LineWidth, so page text and the line never
 * interleave; BytesDone is atomic and is added to without it. Page text first blanks the line,
 * which the next redraw puts back below. Close ends the drawing thread before it writes the last
 * text.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/command.h"

namespace {

// A speed is shown only after this much work: before it the figure says
// nothing (a few bytes in a few microseconds).
constexpr double SpeedAfterSeconds = 0.5;

// Carriage return, Width spaces, carriage return: the line blanked.
std::string Blanked(std::size_t Width) {
  std::string Text(Width + 2, ' ');
  Text.front() = '\r';
  Text.back() = '\r';
  return Text;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::vector<int64_t> PageSizes, bool ShowLine)
    : Sizes(std::move(PageSizes)), Messages(Sizes.size()), Notes(Sizes.size()), Start(std::chrono::steady_clock::now()) {
  for (int64_t Size : Sizes) TotalBytes += Size;
  if (!ShowLine) return;
  try {
    // Started last: the thread reads TotalBytes without a lock, so the sum must be complete.
    Drawer = std::thread([this] { DrawUntilClosed(); });
  } catch (const std::system_error&) {
    // No thread for the line: the pages convert without it.
  }
}

ProgressDisplay::~ProgressDisplay() { Close(false); }

void ProgressDisplay::Advance(void* Context, int64_t BytesRead) {
  PageProgress& Page = *static_cast<PageProgress*>(Context);
  // BytesRead is a running total, so only the growth is added: reports of 4096 and then 10000 add
  // 4096 and 5904.
  Page.Display->BytesDone += BytesRead - Page.BytesRead;
  Page.BytesRead = BytesRead;
}

void ProgressDisplay::EncodingChosen(void* Context, std::string_view Encoding, std::string_view Reason) {
  const EncodingNote& Note = *static_cast<EncodingNote*>(Context);
  Note.Display->Notes[Note.Index] = Note.Page + ": " + std::string(Encoding) + " (" + std::string(Reason) + ")\n";
}

namespace {

// 1234567 as "1 234 567": a reader's figure, the same in every locale.
std::string Grouped(int64_t N) {
  std::string Digits = std::to_string(N < 0 ? 0 : N), Out;
  for (std::size_t i = 0; i < Digits.size(); ++i) {
    // In "1234567" a space goes before i = 1 and i = 4, where 6 and 3 digits remain.
    if (i > 0 && (Digits.size() - i) % 3 == 0) Out.push_back(' ');
    Out.push_back(Digits[i]);
  }
  return Out;
}

}  // namespace

void ProgressDisplay::ArticleFound(void* Context, bool Found, int64_t ArticleWords, int64_t PageWords) {
  const EncodingNote& Note = *static_cast<EncodingNote*>(Context);
  Note.Display->Notes[Note.Index] +=
      Found ? Note.Page + ": article, " + Grouped(ArticleWords) + " of " + Grouped(PageWords) + " words\n"
            : Note.Page + ": no article found, whole page\n";
}

void ProgressDisplay::Finished(std::size_t Index, bool Done, std::string Message, int64_t Read) {
  std::lock_guard Lock(Mutex);
  Messages[Index] = Notes[Index] + Message;
  ++PagesEnded;
  if (Done) ++PagesConverted;
  if (Sizes[Index] > Read) BytesDone += Sizes[Index] - Read;
  std::string Out;
  // Stops at the first page not yet ended: if page 1 ends before page 0, its text waits and both
  // are written when page 0 ends. An empty message still counts as ended.
  for (; NextToTell < Sizes.size() && Messages[NextToTell]; ++NextToTell) Out += *Messages[NextToTell];
  if (!Out.empty()) Write(Out);
}

std::size_t ProgressDisplay::PagesDone() const {
  std::lock_guard Lock(Mutex);
  return PagesConverted;
}

void ProgressDisplay::Close(bool Summary) {
  {
    std::lock_guard Lock(Mutex);
    if (Closed) return;
    Closed = true;
  }
  Wake.notify_all();
  // Joined with Mutex released, since the drawer must take it again to leave its wait.
  if (Drawer.joinable()) Drawer.join();
  std::string End = LineWidth > 0 ? Blanked(LineWidth) : std::string();
  if (Summary) {
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    char Line[120];
    const int n = std::snprintf(Line, sizeof Line, "%zu page%s, %.1f MB, %.2f s\n", PagesConverted,
                                PagesConverted == 1 ? "" : "s", static_cast<double>(TotalBytes) / 1e6, Seconds);
    if (n > 0) End += std::string(Line, std::min(static_cast<std::size_t>(n), sizeof Line - 1));
  }
  if (!End.empty()) platform::WriteStandardError(End);
  LineWidth = 0;
}

// The caller holds Mutex.
void ProgressDisplay::Write(const std::string& Text) {
  if (LineWidth > 0) {
    platform::WriteStandardError(Blanked(LineWidth) + Text);
    LineWidth = 0;
  } else {
    platform::WriteStandardError(Text);
  }
}

void ProgressDisplay::DrawUntilClosed() {
  using namespace std::chrono;
  std::unique_lock Lock(Mutex);
  // The first line is drawn at once, the others every 250 ms; waiting releases Mutex, which lets
  // Finished in.
  for (bool First = true; First || !Wake.wait_for(Lock, milliseconds(250), [this] { return Closed; });
       First = false) {
    const double Seconds = duration<double>(steady_clock::now() - Start).count();
    const int64_t Bytes = std::min(BytesDone.load(), TotalBytes);
    const double Rate = Seconds >= SpeedAfterSeconds ? static_cast<double>(Bytes) / Seconds : 0;
    char Line[160];
    int n = std::snprintf(Line, sizeof Line, "%zu/%zu pages, %.1f of %.1f MB", PagesEnded, Sizes.size(),
                          static_cast<double>(Bytes) / 1e6, static_cast<double>(TotalBytes) / 1e6);
    if (Rate > 0 && n > 0) {
      // With 30 of 100 MB read in 10 s, the average is 3 MB/s and 70 MB remain: "0:23 left".
      const long Left = static_cast<long>(static_cast<double>(TotalBytes - Bytes) / Rate);
      n += std::snprintf(Line + n, sizeof Line - static_cast<std::size_t>(n), ", %.1f MB/s, %ld:%02ld left",
                         Rate / 1e6, Left / 60, Left % 60);
    } else if (n > 0) {
      const long Spent = static_cast<long>(Seconds);
      n += std::snprintf(Line + n, sizeof Line - static_cast<std::size_t>(n), ", %ld:%02ld so far", Spent / 60,
                         Spent % 60);
    }
    if (n <= 0) continue;
    const std::size_t Width = std::min(static_cast<std::size_t>(n), sizeof Line - 1);
    std::string Text(1, '\r');
    Text.append(Line, Width);
    // Spaces cover the tail of a longer earlier line: 52 characters after 60 get 8.
    if (LineWidth > Width) Text.append(LineWidth - Width, ' ');
    platform::WriteStandardError(Text);
    LineWidth = std::max(LineWidth, Width);
  }
}
