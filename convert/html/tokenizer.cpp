// The HTML Standard's tokenizer, one case per state in the Standard's order,
// the states grouped by family, a file for each (tokenizer.h names them).
// Bytes, not code points, drive it: every character the states test is
// ASCII, and the rest of a UTF-8 sequence is "anything else", passed on whole.
// Where a state takes a run of ordinary characters, the run is handed on as
// one piece: text, attribute values and comments found 16 bytes at a time,
// names (short) one byte at a time through a table.
//
// This file: the state record's upkeep, what goes to the sink, and the
// driver that hands the page from one family to the next.
#include <cstring>

#include "convert/html/tokenizer_shared.h"

namespace htm2txt::html {

using namespace tokenizing;

namespace {

bool SameNoCase(const char* a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i)
    if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The state record

Tokenizer::Tokenizer(TokenSink& S) : Sink(S) {}

void Tokenizer::SwitchTo(State S) {
  constexpr In Of[] = {In::Data, In::Rcdata, In::Rawtext, In::ScriptData, In::Plaintext, In::CdataSection};
  Now = Of[static_cast<int>(S)];
}

void Tokenizer::SetLastStartTag(std::string_view Tag) {
  LastStartTagLength = Tag.size() <= LastStartTagCapacity ? Tag.size() : LastStartTagCapacity + 1;
  for (std::size_t i = 0; i < Tag.size() && i < LastStartTagCapacity; ++i)
    LastStartTag[i] = Lower(static_cast<unsigned char>(Tag[i]));
}

void Tokenizer::SetCdataAllowed(bool Allowed) { CdataAllowed = Allowed; }

bool Tokenizer::AppropriateEndTag() const {
  return TempLength == LastStartTagLength && SameNoCase(Temp, {LastStartTag, LastStartTagLength});
}

// Text to the sink, as one run with what came before it where it can be.
// Every other call to the sink, and the end of each read, hand on what is
// held first (FlushText). Bytes that stay where they are until then (the
// page's piece, a constant) are kept where they are while they follow one
// another; the others (a reference's name or digits, the temporary buffer)
// are copied.
void Tokenizer::GatherText(std::string_view S, bool Stays) {
  if (TextLength > 0 && TextAt != TextBuffer) {
    if (TextLength > TextCapacity / 4) {  // a long run goes as it is
      Sink.Characters({TextAt, TextLength});
      TextLength = 0;
    } else {
      std::memcpy(TextBuffer, TextAt, TextLength);
    }
  }
  TextAt = TextBuffer;
  if (TextLength + S.size() > TextCapacity) {
    if (TextLength > 0) Sink.Characters({TextAt, TextLength});
    TextLength = 0;
    if (Stays || S.size() > TextCapacity) {
      TextAt = S.data(), TextLength = S.size();
      if (!Stays) FlushText();
      return;
    }
  }
  if (S.size() <= 8) {  // a reference's text, a LF: no call to copy it
    for (char b : S) TextBuffer[TextLength++] = b;
    return;
  }
  std::memcpy(TextBuffer + TextLength, S.data(), S.size());
  TextLength += S.size();
}

void Tokenizer::HandOnText() {
  Sink.Characters({TextAt, TextLength});
  TextLength = 0;
}

// A piece of the token in progress, to the sink or, for an attribute's
// name not yet whole, to the name held.
void Tokenizer::Put(Part Which, std::string_view S) {
  switch (Which) {
    case Part::TagName:
      return PutTagName(S);
    case Part::AttributeName:
      if (!HoldingName) break;
      if (Names.size() + Name.size() + S.size() <= AttributeNamesBudget) {
        Name += S;
        return;
      }
      // Past the budget: this name and the tag's later ones go out unchecked.
      NamesOverBudget = true;
      HoldingName = false;
      Sink.BeginAttribute();
      if (!Name.empty()) Sink.Piece(Part::AttributeName, Name);
      break;
    case Part::AttributeValue:
      ValueGiven = true;
      if (DroppingValue) return;
      break;
    case Part::Comment:
      CommentGiven = true;
      break;
    default:
      break;
  }
  Sink.Piece(Which, S);
}

// Names are lower-cased: runs without an upper-case letter go as they are,
// the letters through a small buffer.
void Tokenizer::PutLowered(Part Which, const char* s, const char* e) {
  while (s < e) {
    const char* u = s;
    while (u < e && !IsUpper(static_cast<unsigned char>(*u))) ++u;
    if (u > s) Put(Which, {s, static_cast<std::size_t>(u - s)});
    char Buffer[64];
    std::size_t n = 0;
    while (u < e && n < sizeof Buffer && IsUpper(static_cast<unsigned char>(*u))) Buffer[n++] = Lower(*u++);
    if (n > 0) Put(Which, {Buffer, n});
    s = u;
  }
}

void Tokenizer::EmitEndOfFile() {
  FlushText();
  Ended = true;
  Sink.EndOfFile();
}

// ---------------------------------------------------------------------------
// The driver

// Reads [p, End) and answers where it stopped: End, or the first byte it
// needs more of the page to decide (a cut UTF-8 sequence, a keyword begun).
// With Final, End is the end of the page. Each family reads until the state
// is another family's; a family that stops with the state still its own
// has stopped for the piece.
const char* Tokenizer::Run(const char* p, const char* End, const bool Final) {
  static constexpr auto Families = [] {
    std::array<Family, static_cast<std::size_t>(In::NumericCharacterReferenceEnd) + 1> Of{};
    auto Span = [&](In First, In Last, Family F) {
      for (auto s = static_cast<std::size_t>(First); s <= static_cast<std::size_t>(Last); ++s) Of[s] = F;
    };
    Span(In::Data, In::NumericCharacterReferenceEnd, Family::Tags);
    Span(In::Rcdata, In::Plaintext, Family::Text);
    Span(In::RcdataLessThanSign, In::ScriptDataDoubleEscapeEnd, Family::Text);
    Span(In::BogusComment, In::CommentEndBang, Family::Comment);
    Span(In::Doctype, In::BogusDoctype, Family::Doctype);
    Span(In::CdataSection, In::CdataSectionEnd, Family::Text);
    Span(In::CharacterReference, In::NumericCharacterReferenceEnd, Family::Reference);
    return Of;
  }();
  auto FamilyOf = [](In S) { return Families[static_cast<std::size_t>(S)]; };
  for (;;) {
    const Family Was = FamilyOf(Now);
    switch (Was) {
      case Family::Tags: p = TagStates(p, End, Final); break;
      case Family::Text: p = TextStates(p, End, Final); break;
      case Family::Comment: p = CommentStates(p, End, Final); break;
      case Family::Doctype: p = DoctypeStates(p, End, Final); break;
      case Family::Reference: p = ReferenceStates(p, End, Final); break;
    }
    if (Ended || FamilyOf(Now) == Was) return p;
  }
}

// ---------------------------------------------------------------------------
// The page's pieces

void Tokenizer::Feed(const char* Utf8, std::size_t Count) {
  if (Ended) return;
  // Bytes held from the last piece are read first, with as many of this
  // piece's as they need.
  while (HoldLength > 0 && Count > 0) {
    const std::size_t Taken = std::min(Count, HoldCapacity - HoldLength);
    std::memcpy(Hold + HoldLength, Utf8, Taken);
    HoldLength += Taken, Utf8 += Taken, Count -= Taken;
    const char* Stop = Run(Hold, Hold + HoldLength, false);
    FlushText();
    HoldLength = static_cast<std::size_t>(Hold + HoldLength - Stop);
    std::memmove(Hold, Stop, HoldLength);
  }
  if (Count == 0) return;
  const char* Stop = Run(Utf8, Utf8 + Count, false);
  FlushText();
  HoldLength = static_cast<std::size_t>(Utf8 + Count - Stop);
  std::memcpy(Hold, Stop, HoldLength);
}

void Tokenizer::Finish() {
  if (Ended) return;
  Run(Hold, Hold + HoldLength, true);
  FlushText();
  HoldLength = 0;
}

}  // namespace htm2txt::html
