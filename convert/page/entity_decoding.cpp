// Entity decoding of a whole string, by the decoder the run uses.
#include <cstring>
#include <string>

#include "convert/page/entity_decoding.h"
#include "convert/page/rules.h"

namespace htm2txt {

void DecodeEntities(std::string& Text, const ConvertOptions& Options) {
  const void* First = std::memchr(Text.data(), '&', Text.size());
  if (First == nullptr) return;
  std::size_t Done = static_cast<std::size_t>(static_cast<const char*>(First) - Text.data());
  std::string Result(Text, 0, Done);
  auto Out = [&Result](const char* Bytes, std::size_t Count) { Result.append(Bytes, Count); };
  Reference Ref;
  DecodePiece(Ref, Text.data() + Done, Text.size() - Done, Options.Utf8, Out);
  if (Ref.Length > 0) Abandon(Ref, Out);
  Text = std::move(Result);
}

}  // namespace htm2txt
