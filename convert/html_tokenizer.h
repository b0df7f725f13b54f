// The HTML Standard's tokenizer (13.2.5 Tokenization), streaming: the page's
// text goes in as UTF-8 in pieces of any size, and tokens come out in pieces
// of any size, so no token is ever held whole. Used by the reading text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace htm2txt::html {

// The states a caller may start in or switch to (the Standard's names).
enum class State : uint8_t { Data, Rcdata, Rawtext, ScriptData, Plaintext, CdataSection };

// The parts of a token that arrive as pieces.
enum class Part : uint8_t {
  TagName,          // lower-cased, as the Standard's tokenizer makes it
  AttributeName,    // lower-cased
  AttributeValue,   // character references decoded (the attribute-value rule)
  Comment,
  DoctypeName,      // lower-cased
  DoctypePublicId,
  DoctypeSystemId,
};

enum class TagKind : uint8_t { Start, End };

// Receives the tokens. Between a Begin and its End, pieces of each part
// arrive in order; a part that exists gets at least one call to Piece (an
// empty one for an empty value), a part that is missing (a DOCTYPE without a
// public id, an attribute without a value) gets none. Text arrives in
// Characters calls; consecutive calls are one run of character tokens,
// references already decoded. Every piece holds whole UTF-8 sequences.
//
// The order for a tag: BeginTag, Piece(TagName)..., then per attribute
// BeginAttribute, Piece(AttributeName)..., Piece(AttributeValue)..., and
// EndTag. A duplicate attribute (same name as an earlier one of the tag) is
// not delivered at all. For a comment: BeginComment, Piece(Comment)...,
// EndComment. For a DOCTYPE: BeginDoctype, its pieces, EndDoctype.
class TokenSink {
 public:
  virtual void Characters(std::string_view Text) = 0;
  virtual void BeginTag(TagKind Kind) = 0;
  virtual void BeginAttribute() = 0;
  virtual void Piece(Part Which, std::string_view Text) = 0;
  virtual void EndTag(bool SelfClosing) = 0;
  virtual void BeginComment() = 0;
  virtual void EndComment() = 0;
  virtual void BeginDoctype() = 0;
  virtual void EndDoctype(bool ForceQuirks) = 0;
  virtual void EndOfFile() = 0;

 protected:
  ~TokenSink() = default;
};

// The tokenizer's own state record lives in the class; its public face is
// this (the implementation may add private members and helpers freely):
//
//   class Tokenizer {
//    public:
//     explicit Tokenizer(TokenSink& Sink);
//     // The page's text, UTF-8, in pieces of any size (split anywhere, even
//     // inside a UTF-8 sequence or a reference). The input stream's
//     // preprocessing (CR LF and lone CR become LF) is done here.
//     void Feed(const char* Utf8, std::size_t Count);
//     // The end of the page: finishes the token in progress, then EndOfFile.
//     void Finish();
//     // The tree side's switches (the tokenizer has no tree). Each may be
//     // called from inside a TokenSink call (EndTag of a start tag, say) and
//     // takes effect at the next character.
//     void SwitchTo(State S);
//     void SetLastStartTag(std::string_view Name);  // the appropriate end tag
//     void SetCdataAllowed(bool Allowed);  // the adjusted current node is
//                                          // not an HTML element (svg, math)
//   };

}  // namespace htm2txt::html
