// The tokenizer's data state and the states of a tag: tag open, end tag
// open, tag name, and the attribute states to the self-closing start tag
// state. A page is mostly these: the usual turns (text up to a tag, a name
// up to its '>', name="value") are taken at once where the piece holds them.
#include <algorithm>
#include <cstring>

#include "convert/html/tokenizer_shared.h"

namespace htm2txt::html {

using namespace tokenizing;

// ---------------------------------------------------------------------------
// The tag in progress

void Tokenizer::EmitTag() {
  Now = In::Data;
  if (Kind == TagKind::Start) {
    LastStartTagLength = TagNameLength;
    std::memcpy(LastStartTag, TagNameSoFar, LastStartTagCapacity);  // whole: a fixed-size copy
  }
  Sink.EndTag(SelfClosing);
}

void Tokenizer::StartAttribute() {
  DroppingValue = false;
  ValueGiven = false;
  HoldingName = !NamesOverBudget;
  Name.clear();
  if (!HoldingName) Sink.BeginAttribute();
}

// Leaving the attribute name state: a name the tag already has drops the
// attribute; a new one is delivered and remembered. Few attributes are
// compared one by one; from this many on, through a hash set.
constexpr std::size_t FewAttributes = 16;

void Tokenizer::FinishAttributeName(const std::string_view N) {
  if (!HoldingName) return;
  HoldingName = false;
  const bool Repeated = Known.size() < FewAttributes ? std::find(Known.begin(), Known.end(), N) != Known.end()
                                                     : KnownSet.contains(N);
  if (Repeated) {
    DroppingValue = true;
    return;
  }
  if (Names.capacity() < AttributeNamesBudget) Names.reserve(AttributeNamesBudget);  // never moves after this
  const std::string_view Kept(Names.data() + Names.size(), N.size());
  Names += N;
  if (Known.size() < FewAttributes) {
    Known.push_back(Kept);
    if (Known.size() == FewAttributes) KnownSet.insert(Known.begin(), Known.end());
  } else {
    KnownSet.insert(Kept);
  }
  Sink.BeginAttribute();
  Sink.Piece(Part::AttributeName, N);
}

// The end of an attribute's name that starts at p, when the piece holds
// all of it, nothing of it is held yet, and it needs nothing done to it
// (lower case, no NUL): where it ends. Else nullptr.
[[gnu::noinline]] const char* Tokenizer::WholeAttributeName(const char* p, const char* End) const {
  if (!HoldingName || !Name.empty()) return nullptr;
  constexpr const std::array<uint8_t, 256>& Class = NameClasses<'\t', '\n', '\f', ' ', '/', '>', '=', '\0'>;
  const char* e = p;
  while (e < End && Class[static_cast<unsigned char>(*e)] == 0) ++e;
  if (e == End || e == p || *e == '\0' || Class[static_cast<unsigned char>(*e)] != NameStop) return nullptr;
  if (Names.size() + static_cast<std::size_t>(e - p) > AttributeNamesBudget) return nullptr;
  return e;
}

void Tokenizer::EndQuotedValue() {
  if (!ValueGiven) Put(Part::AttributeValue, {});
}

// ---------------------------------------------------------------------------
// The states

const char* Tokenizer::TagStates(const char* From, const char* End, const bool Final) {
  Cursor r{From, End, Final};
  const char*& p = r.p;
  const int& c = r.c;
  // Data's '<' read: the tag open state's usual turns (a start tag, an end
  // tag) taken at once when the next characters are at hand.
  auto TagOpen = [&] {
    if (p < End && IsAlpha(static_cast<unsigned char>(*p))) {
      Now = In::TagName;
      StartTag(TagKind::Start);
    } else if (End - p >= 2 && *p == '/' && IsAlpha(static_cast<unsigned char>(p[1]))) {
      Now = In::TagName;
      ++p;
      StartTag(TagKind::End);
    } else {
      Now = In::TagOpen;
    }
  };
  // After a '<': a tag without attributes whose name (lower case) and '>'
  // are at hand, <name> or </name>, read whole and handed on at once, as the
  // tag open and tag name states would. False for anything else, p unmoved.
  auto PlainTag = [&] {
    const char* s = p;
    TagKind K = TagKind::Start;
    if (End - s >= 2 && *s == '/') ++s, K = TagKind::End;
    if (s == End || *s < 'a' || *s > 'z') return false;
    constexpr const std::array<uint8_t, 256>& Class = NameClasses<'\t', '\n', '\f', ' ', '/', '>', '\0'>;
    const char* e = s + 1;
    while (e < End && Class[static_cast<unsigned char>(*e)] == 0) ++e;
    if (e == End || *e != '>') return false;
    FlushText();
    const std::string_view Name(s, static_cast<std::size_t>(e - s));
    Kind = K;
    Now = In::Data;
    p = e + 1;
    if (K == TagKind::Start && Name.size() <= LastStartTagCapacity) {
      std::memcpy(LastStartTag, Name.data(), Name.size());
      LastStartTagLength = Name.size();
    } else if (K == TagKind::Start) {
      LastStartTagLength = LastStartTagCapacity + 1;
    }
    Sink.PlainTag(K, Name);
    return true;
  };
  // The attribute value (double-quoted) and (single-quoted) states but for
  // the end of the page.
  auto QuotedValue = [&]<char Quote>() {
    if (c == Quote) {
      Now = In::AfterAttributeValueQuoted;
      EndQuotedValue();
      ++p;
    } else if (c == '&') {
      Return = Now;
      Now = In::CharacterReference;
      ++p;
    } else if (c == 0) {
      Put(Part::AttributeValue, Replacement);
      ++p;
    } else {
      PutTo<Quote, '&', '\0'>(r, Part::AttributeValue);
      if (p < End && *p == Quote && !SkipLf) {  // the closing quote, taken at once
        Now = In::AfterAttributeValueQuoted;
        EndQuotedValue();
        ++p;
      }
    }
  };

  while (Read(r)) {
    switch (Now) {
      case In::Data: {
        const char* After = p;
        std::size_t Index = NamedReferenceCount;
        if (c == '&' && (Index = WholeName(p + 1, End, After)) < NamedReferenceCount) {
          p = After;
          Text(ReferenceText(Index));
        } else if (c == '&') {
          Return = In::Data;
          Now = In::CharacterReference;
          ++p;
        } else if (c == '<') {
          ++p;
          if (!PlainTag()) TagOpen();
        } else if (c == 0) {
          const std::string_view Nuls = Repeats(p, End, '\0');  // as they are (a parse error)
          Text(Nuls);
          p += Nuls.size();
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else if (*p == '\r') {
          Text("\n");
          Consume(r);
        } else {
          // A run that ends at '<' with nothing held before it goes on at
          // once: a tag most often follows, and would hand it on anyway.
          // Tags without attributes and the text between them go round here.
          // Text and the references in it that are read whole, up to
          // anything else.
          for (;;) {
            const std::string_view Run = r.RunTo<'<', '&', '\0'>();
            if (p < End && *p == '<' && TextLength == 0) {
              if (!Run.empty()) Sink.Characters(Run);
              if (Now != In::Data) break;
              bool Plain = true;
              do {
                ++p;
                Plain = PlainTag();
              } while (Plain && Now == In::Data && p < End && *p == '<');
              if (!Plain) TagOpen();
              // Text after them, still at hand: read on here.
              if (!Plain || p == End || *p == '\r' || *p == '&' || *p == '\0' || Now != In::Data) break;
              continue;
            }
            Text(Run);
            if (p == End || *p != '&' || (Index = WholeName(p + 1, End, After)) == NamedReferenceCount) break;
            p = After;
            Text(ReferenceText(Index));
            if (p == End || *p == '\r' || *p == '<' || *p == '&' || *p == '\0' || Now != In::Data) break;
          }
        }
        break;
      }

      case In::TagOpen:
        if (c == '!') {
          Now = In::MarkupDeclarationOpen;
          ++p;
        } else if (c == '/') {
          Now = In::EndTagOpen;
          ++p;
        } else if (IsAlpha(c)) {
          Now = In::TagName;
          StartTag(TagKind::Start);
        } else if (c == '?') {
          Now = In::BogusComment;
          StartComment();
        } else {
          Now = In::Data;
          Text("<");
        }
        break;

      case In::EndTagOpen:
        if (IsAlpha(c)) {
          Now = In::TagName;
          StartTag(TagKind::End);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
        } else if (c == Eof) {
          Text("</");
          EmitEndOfFile();
          return p;
        } else {
          Now = In::BogusComment;
          StartComment();
        }
        break;

      case In::TagName:
        if (IsWhitespace(c)) {
          Now = In::BeforeAttributeName;
          Consume(r);
        } else if (c == '/') {
          Now = In::SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == 0) {
          Put(Part::TagName, Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          NameTo<'\t', '\n', '\f', ' ', '/', '>', '\0'>(r, Part::TagName);
          if (p < End && *p == '>' && Now == In::TagName) ++p, EmitTag();  // the usual end, taken at once
        }
        break;

      case In::BeforeAttributeName:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '/' || c == '>' || c == Eof) {
          Now = In::AfterAttributeName;
        } else if (c == '=') {
          Now = In::AttributeName;
          StartAttribute();
          Put(Part::AttributeName, "=");
          ++p;
        } else {
          Now = In::AttributeName;
          StartAttribute();
        }
        break;

      case In::AttributeName:
        if (IsWhitespace(c) || c == '/' || c == '>' || c == Eof) {
          Now = In::AfterAttributeName;
          FinishAttributeName(Name);
        } else if (c == '=') {
          Now = In::BeforeAttributeValue;
          FinishAttributeName(Name);
          ++p;
        } else if (c == 0) {
          Put(Part::AttributeName, Replacement);
          ++p;
        } else if (const char* e = WholeAttributeName(p, End); e != nullptr) {
          // The name at hand, ended: taken from the piece, not held.
          const std::string_view N(p, static_cast<std::size_t>(e - p));
          p = e;
          if (*e != '=') {
            Now = In::AfterAttributeName;
          } else if (End - e >= 2 && (e[1] == '"' || e[1] == '\'')) {
            Now = e[1] == '"' ? In::AttributeValueDoubleQuoted : In::AttributeValueSingleQuoted;
            p += 2;
          } else {
            Now = In::BeforeAttributeValue;
            ++p;
          }
          FinishAttributeName(N);
        } else {
          NameTo<'\t', '\n', '\f', ' ', '/', '>', '=', '\0'>(r, Part::AttributeName);
          if (End - p >= 2 && p[0] == '=' && (p[1] == '"' || p[1] == '\'')) {
            // The usual name="value": the before attribute value state's turn taken at once.
            Now = p[1] == '"' ? In::AttributeValueDoubleQuoted : In::AttributeValueSingleQuoted;
            FinishAttributeName(Name);
            p += 2;
          }
        }
        break;

      case In::AfterAttributeName:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '/') {
          Now = In::SelfClosingStartTag;
          ++p;
        } else if (c == '=') {
          Now = In::BeforeAttributeValue;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          Now = In::AttributeName;
          StartAttribute();
        }
        break;

      case In::BeforeAttributeValue:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '"') {
          Now = In::AttributeValueDoubleQuoted;
          ++p;
        } else if (c == '\'') {
          Now = In::AttributeValueSingleQuoted;
          ++p;
        } else if (c == '>') {
          ++p;  // a missing value (a parse error)
          EmitTag();
        } else {
          Now = In::AttributeValueUnquoted;
        }
        break;

      case In::AttributeValueDoubleQuoted:
        if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        }
        QuotedValue.template operator()<'"'>();
        break;

      case In::AttributeValueSingleQuoted:
        if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        }
        QuotedValue.template operator()<'\''>();
        break;

      case In::AttributeValueUnquoted:
        if (IsWhitespace(c)) {
          Now = In::BeforeAttributeName;
          Consume(r);
        } else if (c == '&') {
          Return = In::AttributeValueUnquoted;
          Now = In::CharacterReference;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == 0) {
          Put(Part::AttributeValue, Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          // '"', '\'', '<', '=' and '`' are parse errors, kept in the value.
          PutTo<'\t', '\n', '\f', ' ', '&', '>', '\0'>(r, Part::AttributeValue);
        }
        break;

      case In::AfterAttributeValueQuoted:
        if (IsWhitespace(c)) {
          Now = In::BeforeAttributeName;
          Consume(r);
        } else if (c == '/') {
          Now = In::SelfClosingStartTag;
          ++p;
        } else if (c == '>') {
          ++p;
          EmitTag();
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          Now = In::BeforeAttributeName;
        }
        break;

      case In::SelfClosingStartTag:
        if (c == '>') {
          SelfClosing = true;
          ++p;
          EmitTag();
        } else if (c == Eof) {
          EmitEndOfFile();  // the tag is dropped
          return p;
        } else {
          Now = In::BeforeAttributeName;
        }
        break;

      default:
        return p;  // a state of another family
    }
  }
  return p;
}

}  // namespace htm2txt::html
