// Bytes -> the page decoder (UTF-8 out) -> the tokenizer: the one way every
// reader of HTML and XML here (a page's reading text, a book's chapters, a
// package's XML documents) turns its bytes into tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "convert/encoding/encoding.h"
#include "convert/html/tokenizer.h"

namespace htm2txt::html {

// Sees the characters before the tokenizer and may leave some out (a
// chapter's DOCTYPE internal subset); once Done it is passed by.
class CharacterFilter {
 public:
  virtual bool Done() const = 0;
  virtual void Filter(std::string_view In, std::string& Out) = 0;

 protected:
  ~CharacterFilter() = default;
};

class TokenPipeline {
 public:
  TokenPipeline(Tokenizer& Tokens, std::optional<encoding::Encoding> UserChoice,
                CharacterFilter* Filter = nullptr)
      : Tokens(Tokens), Decoder(UserChoice), Filter(Filter) {}

  // Decodes Count more bytes and hands their characters to the tokenizer.
  void Feed(const char* Bytes, std::size_t Count) {
    Text.clear();
    Hand(Decoder.Pass(Bytes, Count, Text));
  }
  // The end of the bytes: what the decoder still holds, then the tokens'
  // end.
  void Finish() {
    Text.clear();
    Decoder.Finish(Text);
    Hand(Text);
    Tokens.Finish();
  }
  const encoding::PageDecoder& Decoding() const { return Decoder; }

 private:
  void Hand(std::string_view Utf8) {
    if (Filter == nullptr || Filter->Done()) return Tokens.Feed(Utf8.data(), Utf8.size());
    Filtered.clear();
    Filter->Filter(Utf8, Filtered);
    Tokens.Feed(Filtered.data(), Filtered.size());
  }

  Tokenizer& Tokens;
  encoding::PageDecoder Decoder;
  CharacterFilter* Filter;
  std::string Text;      // one piece's UTF-8, where it is not the piece itself
  std::string Filtered;  // what the filter left of it
};

}  // namespace htm2txt::html
