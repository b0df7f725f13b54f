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

#include "convert/html/tokenizer.h"

namespace tokentest {

using htm2txt::html::Part;
using htm2txt::html::TagKind;

struct Token {
  enum Type { Character, StartTag, EndTag, Comment, Doctype } Kind = Character;
  std::string Data;  // the text, the tag's name, the comment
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

// The tokens in a line each, for a failure's message.
inline std::string Show(const std::vector<Token>& Tokens) {
  static const char* Types[] = {"Character", "StartTag", "EndTag", "Comment", "DOCTYPE"};
  auto Opt = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("none"); };
  std::string Out;
  for (const Token& t : Tokens) {
    Out.append(Types[t.Kind]).append(" \"").append(t.Data).append("\"");
    for (auto& [Name, Value] : t.Attributes) Out.append(" ").append(Name).append("=").append(Opt(Value));
    if (t.Kind == Token::Doctype)
      for (auto* Id : {&t.Name, &t.PublicId, &t.SystemId}) Out.append(" ").append(Opt(*Id));
    if (t.Flag) Out += " (flag)";
    Out += "\n";
  }
  return Out;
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

// A Recorder that switches the tokenizer as a tree builder would, from
// inside EndTag: title and textarea to RCDATA, style, xmp, iframe, noembed
// and noframes to RAWTEXT, script to script data, plaintext to PLAINTEXT;
// CDATA sections allowed inside svg and math.
class TreeRecorder : public Recorder {
 public:
  htm2txt::html::Tokenizer* Tokenizer = nullptr;

  void EndTag(bool SelfClosing) override {
    Recorder::EndTag(SelfClosing);
    using htm2txt::html::State;
    const Token& t = Tokens.back();
    const std::string& n = t.Data;
    if (t.Kind == Token::EndTag) {
      if (n == "svg" || n == "math") Tokenizer->SetCdataAllowed(false);
      return;
    }
    if (n == "title" || n == "textarea") Tokenizer->SwitchTo(State::Rcdata);
    if (n == "style" || n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes")
      Tokenizer->SwitchTo(State::Rawtext);
    if (n == "script") Tokenizer->SwitchTo(State::ScriptData);
    if (n == "plaintext") Tokenizer->SwitchTo(State::Plaintext);
    if (n == "svg" || n == "math") Tokenizer->SetCdataAllowed(true);
  }
};

// The tokens of Page fed in pieces of the sizes Sizes gives in turn (all
// at once when it gives 0), by a TreeRecorder, from the state Start.
template <typename SizeSource>
Recorder Tokenize(std::string_view Page, SizeSource Sizes,
                  htm2txt::html::State Start = htm2txt::html::State::Data,
                  std::optional<std::string_view> LastStartTag = std::nullopt) {
  TreeRecorder Sink;
  htm2txt::html::Tokenizer Tokenizer(Sink);
  Sink.Tokenizer = &Tokenizer;
  Tokenizer.SwitchTo(Start);
  if (LastStartTag) Tokenizer.SetLastStartTag(*LastStartTag);
  for (std::size_t At = 0; At < Page.size();) {
    std::size_t n = Sizes();
    n = n == 0 || n > Page.size() - At ? Page.size() - At : n;
    Tokenizer.Feed(Page.data() + At, n);
    At += n;
  }
  Tokenizer.Finish();
  return Sink;
}

}  // namespace tokentest
