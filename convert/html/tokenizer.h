// The HTML Standard's tokenizer (13.2.5 Tokenization), streaming: the page's
// text goes in as UTF-8 in pieces of any size, and tokens come out in pieces
// of any size, so no token is ever held whole. Used by the reading text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "convert/html/named_references.h"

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
  // A tag without attributes, its name whole: what BeginTag,
  // Piece(TagName) and EndTag(false) would say, in one call.
  virtual void PlainTag(TagKind Kind, std::string_view Name) {
    BeginTag(Kind);
    Piece(Part::TagName, Name);
    EndTag(false);
  }
  virtual void BeginComment() = 0;
  virtual void EndComment() = 0;
  virtual void BeginDoctype() = 0;
  virtual void EndDoctype(bool ForceQuirks) = 0;
  virtual void EndOfFile() = 0;

 protected:
  ~TokenSink() = default;
};

// The tokenizer. Its state record is the Standard's: the current state, the
// return state, the temporary buffer (held only as far as it can still
// matter, see the bounds below) and the token in progress, of which it holds
// only what a later character may still change. Everything else goes to the
// sink as soon as it is read.
class Tokenizer {
 public:
  explicit Tokenizer(TokenSink& Sink);
  // The page's text, UTF-8, in pieces of any size (split anywhere, even
  // inside a UTF-8 sequence or a reference). The input stream's
  // preprocessing (CR LF and lone CR become LF) is done here.
  void Feed(const char* Utf8, std::size_t Count);
  // The end of the page: finishes the token in progress, then EndOfFile. A
  // tag the end cuts off is dropped, as the Standard says: its pieces are
  // followed by EndOfFile and no EndTag.
  void Finish();
  // The tree side's switches (the tokenizer has no tree). Each may be
  // called from inside a TokenSink call (EndTag of a start tag, say) and
  // takes effect at the next character.
  void SwitchTo(State S);
  // The appropriate end tag. The tokenizer remembers every start tag it
  // emits by itself; this is for a caller that starts it inside an element.
  void SetLastStartTag(std::string_view Name);
  void SetCdataAllowed(bool Allowed);  // the adjusted current node is
                                       // not an HTML element (svg, math)

  // Bounds on what is held, whatever the page:
  // The last start tag's name. The elements whose end tag ends RCDATA,
  // RAWTEXT or script data have short names ("plaintext" is the longest); a
  // longer name is remembered as one that no end tag matches.
  static constexpr std::size_t LastStartTagCapacity = 32;
  // The names of one tag's attributes, kept to drop a repeated one. Past
  // this many bytes of names in one tag, its later attributes are delivered
  // without the test, so a repeated one among them is no longer dropped.
  static constexpr std::size_t AttributeNamesBudget = 64 * 1024;
  // Bytes kept from one Feed to the next: a UTF-8 sequence cut by the
  // piece's end (3 bytes) or a keyword not yet read whole ("[CDATA[", 6).
  static constexpr std::size_t HoldCapacity = 16;
  // Text is handed on in runs as long as they come: pieces next to each
  // other in memory as one, the others (a reference's text, a CR read as a
  // LF) gathered in a buffer of this many bytes, so that the sink is not
  // called once per reference.
  static constexpr std::size_t TextCapacity = 2048;

 private:
  // Every state of the Standard's tokenizer, in its order and by its names.
  enum class In : uint8_t {
    Data, Rcdata, Rawtext, ScriptData, Plaintext, TagOpen, EndTagOpen, TagName,
    RcdataLessThanSign, RcdataEndTagOpen, RcdataEndTagName,
    RawtextLessThanSign, RawtextEndTagOpen, RawtextEndTagName,
    ScriptDataLessThanSign, ScriptDataEndTagOpen, ScriptDataEndTagName,
    ScriptDataEscapeStart, ScriptDataEscapeStartDash, ScriptDataEscaped, ScriptDataEscapedDash,
    ScriptDataEscapedDashDash, ScriptDataEscapedLessThanSign, ScriptDataEscapedEndTagOpen,
    ScriptDataEscapedEndTagName, ScriptDataDoubleEscapeStart, ScriptDataDoubleEscaped,
    ScriptDataDoubleEscapedDash, ScriptDataDoubleEscapedDashDash, ScriptDataDoubleEscapedLessThanSign,
    ScriptDataDoubleEscapeEnd,
    BeforeAttributeName, AttributeName, AfterAttributeName, BeforeAttributeValue,
    AttributeValueDoubleQuoted, AttributeValueSingleQuoted, AttributeValueUnquoted,
    AfterAttributeValueQuoted, SelfClosingStartTag, BogusComment, MarkupDeclarationOpen,
    CommentStart, CommentStartDash, Comment, CommentLessThanSign, CommentLessThanSignBang,
    CommentLessThanSignBangDash, CommentLessThanSignBangDashDash, CommentEndDash, CommentEnd,
    CommentEndBang,
    Doctype, BeforeDoctypeName, DoctypeName, AfterDoctypeName, AfterDoctypePublicKeyword,
    BeforeDoctypePublicIdentifier, DoctypePublicIdentifierDoubleQuoted,
    DoctypePublicIdentifierSingleQuoted, AfterDoctypePublicIdentifier,
    BetweenDoctypePublicAndSystemIdentifiers, AfterDoctypeSystemKeyword,
    BeforeDoctypeSystemIdentifier, DoctypeSystemIdentifierDoubleQuoted,
    DoctypeSystemIdentifierSingleQuoted, AfterDoctypeSystemIdentifier, BogusDoctype,
    CdataSection, CdataSectionBracket, CdataSectionEnd,
    CharacterReference, NamedCharacterReference, AmbiguousAmpersand, NumericCharacterReference,
    HexadecimalCharacterReferenceStart, DecimalCharacterReferenceStart,
    HexadecimalCharacterReference, DecimalCharacterReference, NumericCharacterReferenceEnd,
  };

  // The states by family, each family read by a function of its own file:
  // data and tags (tokenizer_data.cpp); RCDATA, RAWTEXT, script data,
  // PLAINTEXT and CDATA sections (tokenizer_text.cpp); comments
  // (tokenizer_comment.cpp); DOCTYPE (tokenizer_doctype.cpp); character
  // references (tokenizer_references.cpp). Each reads on while the state is
  // one of its own and answers where it stopped; Run hands the piece from
  // one to the next.
  enum class Family : uint8_t { Tags, Text, Comment, Doctype, Reference };
  struct Cursor;  // the piece being read and its current character (tokenizer_shared.h)

  const char* Run(const char* p, const char* End, bool Final);
  const char* TagStates(const char* From, const char* End, bool Final);
  const char* TextStates(const char* From, const char* End, bool Final);
  const char* CommentStates(const char* From, const char* End, bool Final);
  const char* DoctypeStates(const char* From, const char* End, bool Final);
  const char* ReferenceStates(const char* From, const char* End, bool Final);

  // The steps the families share (tokenizer_shared.h).
  bool Read(Cursor& r);
  void Consume(Cursor& r);
  template <char... Stops>
  void TextTo(Cursor& r);
  template <char... Stops>
  void PutTo(Cursor& r, Part Which);
  template <char... Stops>
  void NameTo(Cursor& r, Part Which);

  const char* EndTagName(int c, const char* p, const char* End, In Fallback);
  const char* DoubleEscape(int c, const char* p, const char* End, In Matched, In Otherwise);
  void Text(std::string_view S) { PutText(S, true); }
  void PutText(std::string_view S, bool Stays) {
    if (Stays && TextLength == 0) {
      TextAt = S.data(), TextLength = S.size();
    } else if (Stays && TextAt + TextLength == S.data()) {
      TextLength += S.size();
    } else if (TextAt == TextBuffer && S.size() <= 8 && TextLength + S.size() <= TextCapacity) {
      for (char b : S) TextBuffer[TextLength++] = b;  // a reference's text, a LF: no call
    } else if (!S.empty()) {
      GatherText(S, Stays);
    }
  }
  void GatherText(std::string_view S, bool Stays);
  void FlushText() {
    if (TextLength > 0) HandOnText();
  }
  void HandOnText();
  void Put(Part Which, std::string_view S);
  void PutTagName(std::string_view S);
  void PutLowered(Part Which, const char* s, const char* e);
  void Flush(std::string_view S, bool Stays = true);
  void StartTag(TagKind Kind);
  void EmitTag();
  void StartAttribute();
  void FinishAttributeName(std::string_view N);
  const char* WholeAttributeName(const char* p, const char* End) const;
  void EndQuotedValue();
  void StartComment();
  void EmitComment();
  void StartDoctype();
  void EmitDoctype();
  void EmitEndOfFile();
  bool AppropriateEndTag() const;

  TokenSink& Sink;
  In Now = In::Data;
  In Return = In::Data;  // of a character reference
  bool SkipLf = false;   // the last character was a CR: a LF right after it goes
  bool Ended = false;
  bool CdataAllowed = false;

  char Hold[HoldCapacity];

  // The text not yet handed on: TextLength bytes at TextAt, which is either
  // where they are (the page's piece, a constant) or TextBuffer.
  const char* TextAt = nullptr;
  std::size_t TextLength = 0;
  char TextBuffer[TextCapacity];
  std::size_t HoldLength = 0;

  // The last start tag's name, lower-cased; LastStartTagLength beyond the
  // capacity means none (or one too long for any end tag to be its own).
  char LastStartTag[LastStartTagCapacity] = {};
  std::size_t LastStartTagLength = LastStartTagCapacity + 1;
  // The start tag in progress's name, as far as it could become the last.
  char TagNameSoFar[LastStartTagCapacity] = {};
  std::size_t TagNameLength = 0;

  // The temporary buffer of an end tag name after RCDATA, RAWTEXT or script
  // data (as written, to give back as text when it is not the appropriate
  // end tag), or of a double escape's name (lower-cased, against "script").
  // Once longer than the last start tag's name or than "script", it cannot
  // match, and it is not held.
  char Temp[LastStartTagCapacity];
  std::size_t TempLength = 0;

  // The character reference in progress: '&' and the name so far, and the
  // range of the sorted names that begin with it.
  char Reference[1 + LongestReferenceName];
  std::size_t ReferenceLength = 0;
  std::size_t First = 0, Last = 0;      // the range
  std::size_t Match = 0, MatchLength = 0;  // the longest whole name in it
  uint32_t Code = 0;                     // of a numeric reference
  char HexMark = 'x';

  // The tag in progress.
  TagKind Kind = TagKind::Start;
  bool SelfClosing = false;
  bool HoldingName = false;   // the attribute's name is held until it is whole
  bool DroppingValue = false;  // a repeated attribute: its value goes nowhere
  bool ValueGiven = false;
  bool NamesOverBudget = false;
  std::string Name;           // the attribute name held
  std::string Names;          // the tag's earlier names, end to end
  std::vector<std::string_view> Known;        // into Names
  std::unordered_set<std::string_view> KnownSet;  // the same, once there are many

  bool CommentGiven = false;
  bool ForceQuirks = false;
};

}  // namespace htm2txt::html
