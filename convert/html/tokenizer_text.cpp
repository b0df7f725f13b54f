// The tokenizer's states of text that holds no tags: RCDATA, RAWTEXT,
// script data with its escapes, PLAINTEXT, and CDATA sections; each ends
// only at the appropriate end tag (or "]]>").
#include <cstring>

#include "convert/html/tokenizer_shared.h"

namespace htm2txt::html {

using namespace tokenizing;

// ---------------------------------------------------------------------------
// The states shared by RCDATA, RAWTEXT and script data

// The "... end tag name state" of each: the name goes to the temporary
// buffer while it may still be the appropriate end tag; when it cannot be,
// "</" and the buffer go out as text and Fallback reads on.
const char* Tokenizer::EndTagName(int c, const char* p, const char* End, In Fallback) {
  // Letters are gathered a run at a time. Now is left as it is, so a name cut by the end of a
  // piece goes on in the next call with what Temp already holds.
  if (IsAlpha(c)) {
    const char* e = p;
    while (e < End && IsAlpha(static_cast<unsigned char>(*e))) ++e;
    const auto n = static_cast<std::size_t>(e - p);
    // A name longer than the last start tag cannot match it, so the run is refused before it is
    // copied, which also bounds what Temp must hold. With "title" as the last start tag,
    // "</titles" brings 6 letters against 5: "</" goes out as text and "titles", still unread, is
    // left to Fallback.
    if (LastStartTagLength <= LastStartTagCapacity && TempLength + n <= LastStartTagLength) {
      std::memcpy(Temp + TempLength, p, n);
      TempLength += n;
      return e;
    }
  } else if ((IsWhitespace(c) || c == '/' || c == '>') && AppropriateEndTag()) {
    Now = c == '>' ? In::Data : c == '/' ? In::SelfClosingStartTag : In::BeforeAttributeName;
    // Temp keeps the letters as the page wrote them, because they may yet have to go out as text;
    // they are lower-cased here, once they are known to be a tag's name.
    StartTag(TagKind::End);
    PutLowered(Part::TagName, Temp, Temp + TempLength);
    // The raw byte is tested, not c: after a CR, an LF that follows, perhaps in the next piece,
    // belongs to the same line end and must not count again.
    if (*p == '\r') SkipLf = true;
    // After white space or '/', the tag stays open and the attribute states carry it on.
    if (c == '>') EmitTag();
    return p + 1;
  }
  // p is returned unmoved, so Fallback reads the refused character itself: a '<' there can open
  // another end tag, and the end of the file is handled there after the held text has gone out.
  Now = Fallback;
  Text("</");
  if (TempLength > 0) PutText({Temp, TempLength}, false);
  return p;
}

// The script data double escape start and end states: a run of letters is
// text, and its first bytes, lower-cased, are compared with "script".
const char* Tokenizer::DoubleEscape(int c, const char* p, const char* End, In Matched, In Otherwise) {
  constexpr std::string_view Script = "script";
  if (IsWhitespace(c) || c == '/' || c == '>') {
    // The length is compared too, so "scr" and "scripts" both lead to Otherwise, as does an empty
    // buffer, which "</>" gives.
    Now = TempLength == Script.size() && std::string_view(Temp, TempLength) == Script ? Matched : Otherwise;
    if (*p == '\r') {
      SkipLf = true;
      Text("\n");
    } else {
      Text({p, 1});
    }
    return p + 1;
  }
  if (IsAlpha(c)) {
    const char* e = p;
    while (e < End && IsAlpha(static_cast<unsigned char>(*e))) ++e;
    // One letter more than "script" has may be stored, so TempLength stops at 7. That seventh
    // letter is what tells "scripts" from "script"; a stop at 6 would make them equal.
    for (const char* q = p; q < e && TempLength <= Script.size(); ++q) Temp[TempLength++] = Lower(*q);
    // The letters are text whatever the comparison says, so they go out at once, and Temp serves
    // the comparison alone. EndTagName has to hold its letters back instead.
    Text({p, static_cast<std::size_t>(e - p)});
    return e;
  }
  Now = Otherwise;
  return p;
}

// ---------------------------------------------------------------------------
// The states

const char* Tokenizer::TextStates(const char* From, const char* End, const bool Final) {
  Cursor r{From, End, Final};
  // References into the cursor: moving p moves what Read looks at next, and c is the character of
  // the current turn.
  const char*& p = r.p;
  const int& c = r.c;
  // The "... end tag open" states after RCDATA, RAWTEXT and script data.
  auto EndTagOpen = [&](In Named, In Otherwise) {
    // The letter is not consumed, since the name state has to put it into the temporary buffer.
    if (IsAlpha(c)) {
      Now = Named;
    } else {
      Now = Otherwise;
      Text("</");
    }
  };

  // A branch that changes Now without moving p has the same character read again under the new
  // state. What must outlast a piece is in members, so a later call resumes in the middle of a
  // "</" or a "]]".
  while (Read(r)) {
    switch (Now) {
      case In::Rcdata:
        if (c == '&') {
          // The reference states belong to another family: the next turn reaches the default case
          // and returns, and Return records where reading goes on afterwards. RAWTEXT and script
          // data have no such branch, so "&amp;" stays as written there.
          Return = In::Rcdata;
          Now = In::CharacterReference;
          ++p;
        } else if (c == '<') {
          Now = In::RcdataLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          // The stops are the bytes that the branches above handle; one left out would pass as
          // plain text in the middle of a run.
          TextTo<'<', '&', '\0'>(r);
        }
        break;

      case In::Rawtext:
        if (c == '<') {
          Now = In::RawtextLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo<'<', '\0'>(r);
        }
        break;

      case In::ScriptData:
        if (c == '<') {
          Now = In::ScriptDataLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo<'<', '\0'>(r);
        }
        break;

      // No branch here changes Now, so whatever looks like a tag is text up to the end of the
      // file.
      case In::Plaintext:
        if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo<'\0'>(r);
        }
        break;

      case In::RcdataLessThanSign:
        if (c == '/') {
          // The buffer is emptied before the name states add to it; letters left from an earlier
          // attempt would spoil the match. The "</" is held back until it is known whether a tag
          // follows.
          TempLength = 0;
          Now = In::RcdataEndTagOpen;
          ++p;
        } else {
          Now = In::Rcdata;
          // The '<' held back is text after all, and the present character is read again in
          // RCDATA: in "<</title>" the second '<' still opens the end tag.
          Text("<");
        }
        break;

      case In::RcdataEndTagOpen:
        EndTagOpen(In::RcdataEndTagName, In::Rcdata);
        break;

      case In::RcdataEndTagName:
        p = EndTagName(c, p, End, In::Rcdata);
        break;

      case In::RawtextLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::RawtextEndTagOpen;
          ++p;
        } else {
          Now = In::Rawtext;
          Text("<");
        }
        break;

      case In::RawtextEndTagOpen:
        EndTagOpen(In::RawtextEndTagName, In::Rawtext);
        break;

      case In::RawtextEndTagName:
        p = EndTagName(c, p, End, In::Rawtext);
        break;

      case In::ScriptDataLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::ScriptDataEndTagOpen;
          ++p;
        } else if (c == '!') {
          Now = In::ScriptDataEscapeStart;
          // This "<!" is text in either case, so it goes out at once, and the states after it have
          // nothing to give back when no "--" follows.
          Text("<!");
          ++p;
        } else {
          Now = In::ScriptData;
          Text("<");
        }
        break;

      case In::ScriptDataEndTagOpen:
        EndTagOpen(In::ScriptDataEndTagName, In::ScriptData);
        break;

      case In::ScriptDataEndTagName:
        p = EndTagName(c, p, End, In::ScriptData);
        break;

      case In::ScriptDataEscapeStart:
        if (c == '-') {
          Now = In::ScriptDataEscapeStartDash;
          Text("-");
          ++p;
        } else {
          Now = In::ScriptData;
        }
        break;

      case In::ScriptDataEscapeStartDash:
        if (c == '-') {
          // The two dashes of the opening already count as the two before a '>', so "<!-->" goes
          // straight back to plain script data.
          Now = In::ScriptDataEscapedDashDash;
          Text("-");
          ++p;
        } else {
          Now = In::ScriptData;
        }
        break;

      case In::ScriptDataEscaped:
        if (c == '-') {
          Now = In::ScriptDataEscapedDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataEscapedLessThanSign;
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo<'-', '<', '\0'>(r);
        }
        break;

      case In::ScriptDataEscapedDash:
        if (c == '-') {
          Now = In::ScriptDataEscapedDashDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataEscapedLessThanSign;
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          // Another character breaks the run of dashes, so "- ->" does not end the escape.
          Now = In::ScriptDataEscaped;
          Text(c == 0 ? Replacement : r.Current());
          Consume(r);
        }
        break;

      case In::ScriptDataEscapedDashDash:
        if (c == '-') {
          // In "--->" the third dash keeps the state, and the '>' still ends the escape. A run cut
          // by the end of a piece goes on in the next one.
          const std::string_view Dashes = Repeats(p, End, '-');  // each is emitted, the state stays
          Text(Dashes);
          p += Dashes.size();
        } else if (c == '<') {
          Now = In::ScriptDataEscapedLessThanSign;
          ++p;
        } else if (c == '>') {
          Now = In::ScriptData;
          Text(">");
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataEscaped;
          Text(c == 0 ? Replacement : r.Current());
          Consume(r);
        }
        break;

      case In::ScriptDataEscapedLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::ScriptDataEscapedEndTagOpen;
          ++p;
        } else if (IsAlpha(c)) {
          // This may be the start of "<script". The '<' is text either way, and the letter is left
          // for DoubleEscape to compare.
          TempLength = 0;
          Now = In::ScriptDataDoubleEscapeStart;
          Text("<");
        } else {
          Now = In::ScriptDataEscaped;
          Text("<");
        }
        break;

      case In::ScriptDataEscapedEndTagOpen:
        EndTagOpen(In::ScriptDataEscapedEndTagName, In::ScriptDataEscaped);
        break;

      case In::ScriptDataEscapedEndTagName:
        // Escaped script data can still be closed by the appropriate end tag; a name that fails
        // goes back to the escaped state and not to plain script data.
        p = EndTagName(c, p, End, In::ScriptDataEscaped);
        break;

      case In::ScriptDataDoubleEscapeStart:
        p = DoubleEscape(c, p, End, In::ScriptDataDoubleEscaped, In::ScriptDataEscaped);
        break;

      case In::ScriptDataDoubleEscaped:
        if (c == '-') {
          Now = In::ScriptDataDoubleEscapedDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataDoubleEscapedLessThanSign;
          // Unlike the escaped state, this one sends the '<' out at once, because no end tag can
          // begin here.
          Text("<");
          ++p;
        } else if (c == 0) {
          Text(Replacement);
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          TextTo<'-', '<', '\0'>(r);
        }
        break;

      case In::ScriptDataDoubleEscapedDash:
        if (c == '-') {
          Now = In::ScriptDataDoubleEscapedDashDash;
          Text("-");
          ++p;
        } else if (c == '<') {
          Now = In::ScriptDataDoubleEscapedLessThanSign;
          Text("<");
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataDoubleEscaped;
          Text(c == 0 ? Replacement : r.Current());
          Consume(r);
        }
        break;

      case In::ScriptDataDoubleEscapedDashDash:
        if (c == '-') {
          const std::string_view Dashes = Repeats(p, End, '-');  // each is emitted, the state stays
          Text(Dashes);
          p += Dashes.size();
        } else if (c == '<') {
          Now = In::ScriptDataDoubleEscapedLessThanSign;
          Text("<");
          ++p;
        } else if (c == '>') {
          Now = In::ScriptData;
          Text(">");
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          Now = In::ScriptDataDoubleEscaped;
          Text(c == 0 ? Replacement : r.Current());
          Consume(r);
        }
        break;

      case In::ScriptDataDoubleEscapedLessThanSign:
        if (c == '/') {
          TempLength = 0;
          Now = In::ScriptDataDoubleEscapeEnd;
          Text("/");
          ++p;
        } else {
          // Nothing is owed as text, as the '<' has already gone out.
          Now = In::ScriptDataDoubleEscaped;
        }
        break;

      case In::ScriptDataDoubleEscapeEnd:
        // The targets are the reverse of the start state's: "script" now leads back to the escaped
        // state. In "<!--<script></script></script>" the first "</script>" is text and undoes the
        // inner "<script>"; the second ends the element.
        p = DoubleEscape(c, p, End, In::ScriptDataEscaped, In::ScriptDataDoubleEscaped);
        break;

      case In::CdataSection:
        if (c == ']') {
          Now = In::CdataSectionBracket;
          ++p;
        } else if (c == Eof) {
          EmitEndOfFile();
          return p;
        } else {
          // A zero byte has no branch here, so it goes on with the text and is not replaced.
          TextTo<']'>(r);
        }
        break;

      case In::CdataSectionBracket:
        if (c == ']') {
          Now = In::CdataSectionEnd;
          ++p;
        } else {
          Now = In::CdataSection;
          Text("]");
        }
        break;

      case In::CdataSectionEnd:
        if (c == ']') {
          // Two brackets are held back on entry, and as brackets are all alike, sending the new
          // ones keeps two held. "]]]>" gives the text "]" and ends the section.
          const std::string_view Brackets = Repeats(p, End, ']');
          Text(Brackets);
          p += Brackets.size();
        } else if (c == '>') {
          Now = In::Data;
          ++p;
        } else {
          Now = In::CdataSection;
          // The two held brackets were text. At the end of the file they go out here first, and
          // the next turn emits the end.
          Text("]]");
        }
        break;

      default:
        // The character has been looked at but not consumed, so p still points at it for the
        // states that take over.
        return p;  // a state of another family
    }
  }
  return p;
}

}  // namespace htm2txt::html
