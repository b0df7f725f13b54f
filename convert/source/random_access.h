// A document's bytes read at any offset: how a format whose structure is
// found from its end or by offsets (a zip's directory, a PDF's
// cross-reference table) reads its source, and the one shape every
// format's converter takes its source in.
#pragma once

#include <cstdint>

namespace htm2txt {

// ReadAt answers how many bytes it delivered (fewer than Count only at the
// end) or -1 when the read failed. Size is the source's size, or -1
// (UnknownSize) for a stream read in order, where only a read at the offset
// the last one ended may be asked for.
struct RandomAccess {
  void* Context = nullptr;
  int32_t (*ReadAt)(void* Context, int64_t Offset, char* Buffer, int32_t Count) = nullptr;
  int64_t Size = 0;
};

}  // namespace htm2txt
