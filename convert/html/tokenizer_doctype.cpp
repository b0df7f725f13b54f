// The tokenizer's DOCTYPE states, from the DOCTYPE state to the bogus
// DOCTYPE state.
#include "convert/html/tokenizer_shared.h"

namespace htm2txt::html {

using namespace tokenizing;

// Pending text goes out before the DOCTYPE begins, so the sink gets both in page order. The flag
// is reset here, so a caller that wants quirks must set it after this call.
void Tokenizer::StartDoctype() {
  FlushText();
  ForceQuirks = false;
  Sink.BeginDoctype();
}

void Tokenizer::EmitDoctype() { Sink.EndDoctype(ForceQuirks); }

// Reads from From and returns the first byte not consumed. Now and ForceQuirks are members, so a
// DOCTYPE cut by the end of a piece goes on in the next call from the state it had reached.
const char* Tokenizer::DoctypeStates(const char* From, const char* End, const bool Final) {
  Cursor r{From, End, Final};
  const char*& p = r.p;
  const int& c = r.c;
  // What the DOCTYPE states before an identifier do with anything but
  // whitespace and the end: a quote begins the identifier Which, '>' ends
  // the DOCTYPE without it, anything else makes it bogus.
  auto Identifier = [&](Part Which) {
    const bool Public = Which == Part::DoctypePublicId;
    if (c == '"' || c == '\'') {
      if (Public)
        Now = c == '"' ? In::DoctypePublicIdentifierDoubleQuoted : In::DoctypePublicIdentifierSingleQuoted;
      else
        Now = c == '"' ? In::DoctypeSystemIdentifierDoubleQuoted : In::DoctypeSystemIdentifierSingleQuoted;
      ++p;
      // The empty piece makes a Put happen even for an identifier with nothing between its quotes,
      // which sets it apart from one that is missing.
      Put(Which, {});
    } else if (c == '>') {
      Now = In::Data;
      ++p;
      ForceQuirks = true;
      EmitDoctype();
    } else {
      // p stays on c, which the bogus state reads again and skips. Callers deal with Eof before
      // they come here.
      Now = In::BogusDoctype;
      ForceQuirks = true;
    }
  };
  // The DOCTYPE identifier (double-quoted) and (single-quoted) states but
  // for the end of the page.
  auto QuotedIdentifier = [&]<char Quote>(Part Which, In After) {
    if (c == Quote) {
      Now = After;
      ++p;
    } else if (c == 0) {
      Put(Which, Replacement);
      ++p;
    } else if (c == '>') {
      // A '>' ends the DOCTYPE even inside quotes: with PUBLIC "a>b"> the identifier is a, and b">
      // is read as data.
      Now = In::Data;
      ++p;
      ForceQuirks = true;
      EmitDoctype();
    } else {
      PutTo<Quote, '>', '\0'>(r, Which);
    }
  };
  // The end of the page inside a DOCTYPE: it goes out, in quirks mode.
  auto EndInDoctype = [&] {
    // Needs StartDoctype to have run: it would otherwise clear the flag set here, and the sink
    // would get an end without a beginning.
    ForceQuirks = true;
    EmitDoctype();
    EmitEndOfFile();
    return p;
  };

  while (Read(r)) {
    switch (Now) {
      case In::Doctype:
        if (IsWhitespace(c)) {
          Now = In::BeforeDoctypeName;
          // Whitespace may be a CR, so it goes through Consume, which notes that a LF right after
          // it is to be skipped. A plain ++p is enough for '>' and NUL.
          Consume(r);
        } else if (c == Eof) {
          StartDoctype();
          return EndInDoctype();
        } else {
          // c is not consumed, so a name that directly follows the keyword is still read:
          // <!DOCTYPEhtml> gives the name html.
          Now = In::BeforeDoctypeName;
        }
        break;

      case In::BeforeDoctypeName:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          // No name has begun the token yet, so it is begun here, before the flag is set.
          StartDoctype();
          ForceQuirks = true;
          EmitDoctype();
        } else if (c == Eof) {
          StartDoctype();
          return EndInDoctype();
        } else {
          Now = In::DoctypeName;
          // The first character stays for the name state, which lower-cases it or replaces a NUL
          // like any later one.
          StartDoctype();
        }
        break;

      case In::DoctypeName:
        if (IsWhitespace(c)) {
          Now = In::AfterDoctypeName;
          Consume(r);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == 0) {
          Put(Part::DoctypeName, Replacement);
          ++p;
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          // Lower-cases as it goes, so HTML is put as html. A name split between two pieces
          // arrives in several Puts.
          NameTo<'\t', '\n', '\f', ' ', '>', '\0'>(r, Part::DoctypeName);
        }
        break;

      case In::AfterDoctypeName:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          // Next lowers only the page's bytes, so the words are given in lower case.
          const int Public = r.Next("public", true);
          const int System = Public == 0 ? r.Next("system", true) : 0;
          // The piece ends inside a possible keyword, such as after "pub". Neither p nor Now has
          // moved, so those bytes must come again at the start of the next piece. On the final
          // piece Next gives 0 instead, and the DOCTYPE becomes bogus.
          if (Public < 0 || System < 0) return p;
          if (Public > 0) {
            Now = In::AfterDoctypePublicKeyword;
            p += 6;
          } else if (System > 0) {
            Now = In::AfterDoctypeSystemKeyword;
            p += 6;
          } else {
            Now = In::BogusDoctype;
            ForceQuirks = true;
          }
        }
        break;

      case In::AfterDoctypePublicKeyword:
        if (IsWhitespace(c)) {
          Now = In::BeforeDoctypePublicIdentifier;
          Consume(r);
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypePublicId);  // a quote right after the keyword is a parse error, read the same
        }
        break;

      case In::BeforeDoctypePublicIdentifier:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypePublicId);
        }
        break;

      case In::DoctypePublicIdentifierDoubleQuoted:
        // Eof has to be caught first, because PutTo reads the byte at p and there is none at the
        // end.
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'"'>(Part::DoctypePublicId, In::AfterDoctypePublicIdentifier);
        break;

      case In::DoctypePublicIdentifierSingleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'\''>(Part::DoctypePublicId, In::AfterDoctypePublicIdentifier);
        break;

      case In::AfterDoctypePublicIdentifier:
        if (IsWhitespace(c)) {
          Now = In::BetweenDoctypePublicAndSystemIdentifiers;
          Consume(r);
        } else if (c == '>') {
          // A public identifier alone is enough here: the flag stays false. As '>' is taken before
          // Identifier is called, its quirks branch for '>' is not reached from this state.
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);  // a quote right after the public one is a parse error, read the same
        }
        break;

      case In::BetweenDoctypePublicAndSystemIdentifiers:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);
        }
        break;

      case In::AfterDoctypeSystemKeyword:
        if (IsWhitespace(c)) {
          Now = In::BeforeDoctypeSystemIdentifier;
          Consume(r);
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);  // a quote right after the keyword is a parse error, read the same
        }
        break;

      case In::BeforeDoctypeSystemIdentifier:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Identifier(Part::DoctypeSystemId);
        }
        break;

      case In::DoctypeSystemIdentifierDoubleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'"'>(Part::DoctypeSystemId, In::AfterDoctypeSystemIdentifier);
        break;

      case In::DoctypeSystemIdentifierSingleQuoted:
        if (c == Eof) return EndInDoctype();
        QuotedIdentifier.template operator()<'\''>(Part::DoctypeSystemId, In::AfterDoctypeSystemIdentifier);
        break;

      case In::AfterDoctypeSystemIdentifier:
        if (IsWhitespace(c)) {
          Consume(r);
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitDoctype();
        } else if (c == Eof) {
          return EndInDoctype();
        } else {
          Now = In::BogusDoctype;  // a parse error, but not quirks
        }
        break;

      case In::BogusDoctype:
        if (c == '>') {
          Now = In::Data;
          ++p;
          // The flag goes out as the earlier states left it: true for <!DOCTYPE html foo>, false
          // for <!DOCTYPE html SYSTEM "a" b>.
          EmitDoctype();
        } else if (c == Eof) {
          // Not EndInDoctype, which would force quirks on a DOCTYPE that became bogus only after
          // its system identifier.
          EmitDoctype();
          EmitEndOfFile();
          return p;
        } else {
          // The bytes are dropped, so CRs and cut UTF-8 sequences need no care; a '>' byte is
          // never part of a longer sequence.
          p = ScanTo<'>'>(p, End);  // everything else is ignored
        }
        break;

      default:
        // Also the way out after each '>', which sets Now to Data: p is then just past the
        // DOCTYPE.
        return p;  // a state of another family
    }
  }
  return p;
}

}  // namespace htm2txt::html
