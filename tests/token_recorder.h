// A TokenSink that puts the tokenizer's pieces back together into whole
// tokens, as a test compares them: adjacent text merged into one Character
// token, a tag cut off by the end of the page dropped. It also notes what the
// sink's contract forbids: a piece that is not whole UTF-8, a piece outside
// its token, a call out of order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/html_tokenizer.h"

namespace tokentest {

using htm2txt::html::Part;
using htm2txt::html::TagKind;

struct Token {
  enum Type { Character, StartTag, EndTag, Comment, Doctype } Kind = Character;
  std::string Data;  // the text, the tag's name, the comment, the DOCTYPE's name
  std::vector<std::pair<std::string, std::optional<std::string>>> Attributes;  // a value may be missing
  std::optional<std::string> Name, PublicId, SystemId;                         // of a DOCTYPE
  bool Flag = false;  // self-closing, or the DOCTYPE's force-quirks
  bool operator==(const Token&) const = default;
};

// Whether s is whole, valid UTF-8 (no surrogates, nothing past U+10FFFF).
inline bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    i += n;
  }
  return true;
}

class Recorder : public htm2txt::html::TokenSink {
 public:
  std::vector<Token> Tokens;
  std::vector<std::string> Faults;  // breaches of the contract, in words
  bool Ended = false;

  void Characters(std::string_view Text) override {
    Check(Text, "text");
    if (Open) Fault("text inside a token");
    if (Tokens.empty() || Tokens.back().Kind != Token::Character || !TextOpen) {
      Tokens.push_back({});
      TextOpen = true;
    }
    Tokens.back().Data += Text;
  }
  void BeginTag(TagKind Kind) override {
    Begin();
    Current.Kind = Kind == TagKind::Start ? Token::StartTag : Token::EndTag;
  }
  void BeginAttribute() override {
    if (!Open || (Current.Kind != Token::StartTag && Current.Kind != Token::EndTag)) Fault("attribute outside a tag");
    Current.Attributes.emplace_back();
    Last = Part::TagName;
  }
  void Piece(Part Which, std::string_view Text) override {
    Check(Text, "piece");
    if (!Open) Fault("piece outside a token");
    if (Which < Last) Fault("parts out of order");
    Last = Which;
    switch (Which) {
      case Part::TagName: Current.Data += Text; break;
      case Part::AttributeName:
      case Part::AttributeValue:
        if (Current.Attributes.empty()) {
          Fault("attribute piece before BeginAttribute");
          break;
        }
        if (Which == Part::AttributeName) {
          Current.Attributes.back().first += Text;
        } else {
          auto& Value = Current.Attributes.back().second;
          if (!Value) Value.emplace();
          *Value += Text;
        }
        break;
      case Part::Comment: Current.Data += Text; break;
      case Part::DoctypeName: Grow(Current.Name, Text); break;
      case Part::DoctypePublicId: Grow(Current.PublicId, Text); break;
      case Part::DoctypeSystemId: Grow(Current.SystemId, Text); break;
    }
  }
  void EndTag(bool SelfClosing) override {
    Current.Flag = SelfClosing;
    End();
  }
  void BeginComment() override {
    Begin();
    Current.Kind = Token::Comment;
  }
  void EndComment() override { End(); }
  void BeginDoctype() override {
    Begin();
    Current.Kind = Token::Doctype;
  }
  void EndDoctype(bool ForceQuirks) override {
    Current.Flag = ForceQuirks;
    End();
  }
  void EndOfFile() override {
    if (Ended) Fault("a second end of file");
    if (Open && Current.Kind != Token::StartTag && Current.Kind != Token::EndTag) Fault("end of file inside a token");
    Open = false;  // a tag cut off by the end is dropped
    Ended = true;
  }

 private:
  void Fault(const char* What) { Faults.emplace_back(What); }
  void Check(std::string_view Text, const char* What) {
    if (!ValidUtf8(Text)) Faults.push_back(std::string(What) + " not whole UTF-8: " + std::string(Text));
  }
  void Begin() {
    if (Open) Fault("a token inside a token");
    if (Ended) Fault("a token after the end of file");
    Current = {};
    Open = true;
    TextOpen = false;
    Last = Part::TagName;
  }
  void End() {
    if (!Open) Fault("end of a token never begun");
    Open = false;
    Tokens.push_back(std::move(Current));
  }
  static void Grow(std::optional<std::string>& Part, std::string_view Text) {
    if (!Part) Part.emplace();
    *Part += Text;
  }

  Token Current;
  bool Open = false, TextOpen = false;
  Part Last = Part::TagName;
};

}  // namespace tokentest
