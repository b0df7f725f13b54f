// Bytes -> the page decoder (UTF-8 out) -> the tokenizer: the one way every
// reader of HTML and XML here (a page's reading text, a book's chapters, a
// package's XML documents) turns its bytes into tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "convert/encoding/encoding.h"
#include "convert/html/tokenizer.h"

namespace htm2txt::html {

class TokenPipeline {
 public:
  TokenPipeline(Tokenizer& Tokens, std::optional<encoding::Encoding> UserChoice)
      : Tokens(Tokens), Decoder(UserChoice) {}

  // Decodes Count more bytes and hands their characters to the tokenizer.
  void Feed(const char* Bytes, std::size_t Count) {
    Text.clear();
    Decoder.Decode(Bytes, Count, Text);
    Tokens.Feed(Text.data(), Text.size());
  }
  // The end of the bytes: what the decoder still holds, then the tokens'
  // end.
  void Finish() {
    Text.clear();
    Decoder.Finish(Text);
    Tokens.Feed(Text.data(), Text.size());
    Tokens.Finish();
  }
  const encoding::PageDecoder& Decoding() const { return Decoder; }

 private:
  Tokenizer& Tokens;
  encoding::PageDecoder Decoder;
  std::string Text;  // one piece's UTF-8
};

}  // namespace htm2txt::html
