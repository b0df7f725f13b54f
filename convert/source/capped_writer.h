// What every packaged document's run shares: the text's writer stopped at
// the text cap (Options.MaxText, so a zip bomb ends there), and faults told
// to the caller's hook.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"
#include "convert/source/run_io.h"

namespace htm2txt {

inline void TellProblem(const ConvertOptions& Options, std::string_view What) {
  if (Options.BookProblem == nullptr) return;
  try {
    Options.BookProblem(Options.BookProblemContext, What);
  } catch (...) {
    // a hook that throws changes nothing in the text
  }
}

struct CappedWriter {
  TextWriter Inner;
  uint64_t Limit = 0;
  uint64_t Stored = 0;
  bool Capped = false;
};

inline bool WriteCapped(void* Context, const char* Bytes, std::size_t Count) {
  CappedWriter& W = *static_cast<CappedWriter*>(Context);
  if (Count > W.Limit - W.Stored) {
    const std::size_t Room = static_cast<std::size_t>(W.Limit - W.Stored);
    if (Room > 0) W.Inner.Write(W.Inner.Context, Bytes, Room);
    W.Stored = W.Limit;
    W.Capped = true;
    return false;
  }
  W.Stored += Count;
  return W.Inner.Write(W.Inner.Context, Bytes, Count);
}

// The bytes a packaged document's entries may inflate to, all told, and
// what the user is told when they reached it.
inline uint64_t InflateLimit(const ConvertOptions& Options) {
  return static_cast<uint64_t>(Options.MaxInflated < 0 ? 0 : Options.MaxInflated);
}
inline std::string InflatedMessage(int64_t Limit) {
  return "it inflates past the limit of " + std::to_string(Limit) + " bytes (--max-inflated)";
}

// What the user is told when the text reached the limit.
inline std::string CappedMessage(int64_t Limit) {
  return "its text reached the limit of " + std::to_string(Limit) + " bytes (--max-text)";
}

// A packaged document's output: its text's writer stopped at the text cap,
// and the run's status, which a failed write notes. Out points into it, so
// it stays where it is made (on the heap: its buffer is OutputSize bytes).
struct CappedOutput {
  CappedOutput(TextWriter Writer, const ConvertOptions& Options)
      : Capped{Writer, static_cast<uint64_t>(std::max<int64_t>(Options.MaxText, 0))} {
    Out.Writer = TextWriter{&Capped, WriteCapped};
    Out.Status = &Status;
  }
  CappedOutput(const CappedOutput&) = delete;
  CappedOutput& operator=(const CappedOutput&) = delete;

  // The bytes written, those still in the buffer among them.
  uint64_t Written() const { return Capped.Stored + Out.Used; }

  // Whether the text reached the cap; if so the user is told.
  bool Reached(const ConvertOptions& Options) const {
    if (Capped.Capped) TellProblem(Options, CappedMessage(Options.MaxText));
    return Capped.Capped;
  }

  ConvertStatus Status = ConvertStatus::Done;
  CappedWriter Capped;
  Output Out;
};

}  // namespace htm2txt
