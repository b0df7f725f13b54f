// An office document held in memory, converted by the office reader with
// the problems it tells gathered, for the office tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/office/office.h"

namespace officerun {

struct Memory {
  std::string Bytes;
};

// Copies what there is from Offset on and answers how much: of a 10-byte document, 4 bytes asked
// at offset 8 give 2. An offset at or past the end gives 0, and so does a negative one, which the
// cast turns into a huge number.
inline int32_t ReadAt(void* Context, int64_t Offset, char* Buffer, int32_t Count) {
  const std::string& Bytes = static_cast<Memory*>(Context)->Bytes;
  if (static_cast<uint64_t>(Offset) >= Bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count), Bytes.size() - static_cast<std::size_t>(Offset));
  std::memcpy(Buffer, Bytes.data() + Offset, n);
  return static_cast<int32_t>(n);
}

// Answers true whatever comes, so a conversion under test is not stopped by its writer.
inline bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

// Joins the problems with "; ", so a test can look for one of several in a single string.
inline void Told(void* Context, std::string_view What) {
  std::string& Said = *static_cast<std::string*>(Context);
  Said += (Said.empty() ? "" : "; ") + std::string(What);
}

struct Converted {
  htm2txt::ConvertStatus Status;
  std::string Text, Said;
};

inline Converted Convert(const std::string& Document, int64_t MaxText = int64_t{1} << 30,
                         int64_t MaxInflated = int64_t{256} << 20) {
  // The reader below points into M, which therefore has to outlive the call to ConvertOffice.
  Memory M{Document};
  Converted C{htm2txt::ConvertStatus::InternalError, "junk", "junk"};
  C.Text.clear();
  C.Said.clear();
  htm2txt::ConvertOptions Options;
  Options.Kind = htm2txt::TextKind::Reading;
  Options.LfLineEnds = true;
  Options.MaxText = MaxText;
  Options.MaxInflated = MaxInflated;
  Options.BookProblem = Told;
  Options.BookProblemContext = &C.Said;
  C.Status = htm2txt::office::ConvertOffice(htm2txt::RandomAccess{&M, ReadAt, static_cast<int64_t>(M.Bytes.size())},
                                            htm2txt::TextWriter{&C.Text, Append}, Options);
  return C;
}

}  // namespace officerun
