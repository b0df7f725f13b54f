// What the fuzz targets that hand a whole document to the front door share:
// the document read from memory, its text gathered, and the checks every
// run must pass: a status, the text within the cap, valid UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/document.h"
#include "tests/valid_utf8.h"

namespace documentfuzz {

struct Input {
  std::string_view Bytes;
  std::size_t Position = 0;
};

inline int32_t Read(void* Context, char* Buffer, int32_t Count) {
  Input& In = *static_cast<Input*>(Context);
  const std::size_t n = std::min(static_cast<std::size_t>(Count), In.Bytes.size() - In.Position);
  std::memcpy(Buffer, In.Bytes.data() + In.Position, n);
  In.Position += n;
  return static_cast<int32_t>(n);
}

inline bool Append(void* Context, const char* Bytes, std::size_t Count) {
  static_cast<std::string*>(Context)->append(Bytes, Count);
  return true;
}

// How a target hands its document over.
struct Given {
  const char* Format = nullptr;  // the front door's format, or none to let it tell
  bool Sized = false;            // its size given, as a file's is
};

inline constexpr int64_t TextCap = 1 << 20;

// Document's text through the front door; a text past the cap aborts.
inline std::string Convert(const char* Name, const std::string& Document, Given How) {
  Input In{Document};
  htm2txt::ConvertOptions Options;
  Options.MaxText = TextCap;
  std::string Text;
  htm2txt::DocumentSource From;
  From.Reader = {&In, Read};
  if (How.Sized) From.Size = static_cast<int64_t>(In.Bytes.size());
  if (How.Format != nullptr) From.Format = How.Format;
  htm2txt::DocumentDestination To;
  To.Writer = {&Text, Append};
  (void)htm2txt::ConvertDocument(From, To, Options);
  if (Text.size() > static_cast<std::size_t>(TextCap)) {
    std::fprintf(stderr, "%s: %zu bytes of text past the cap\n", Name, Text.size());
    std::abort();
  }
  return Text;
}

inline void ExpectUtf8(const char* Name, const std::string& Text) {
  if (testutf8::IsValidUtf8(Text)) return;
  std::fprintf(stderr, "%s: the text is not valid UTF-8\n", Name);
  std::abort();
}

}  // namespace documentfuzz
