// The tokenizer's comment states, with the bogus comment state and the
// markup declaration open state that leads to them (and to DOCTYPE and
// CDATA sections).
#include "convert/html/tokenizer_shared.h"

namespace htm2txt::html {

using namespace tokenizing;

// Text still gathered must reach the sink before BeginComment, or it would arrive inside the
// comment. Put sets CommentGiven again at the first piece.
void Tokenizer::StartComment() {
  FlushText();
  CommentGiven = false;
  Sink.BeginComment();
}

// A comment that got no text still owes the sink one piece: for "<!-->" it sends an empty Piece,
// then EndComment.
void Tokenizer::EmitComment() {
  if (!CommentGiven) Sink.Piece(Part::Comment, {});
  Sink.EndComment();
}

// Everything that must survive a cut between pieces is in the members, above all Now, so the next
// call resumes mid-comment. A branch that sets Now without moving p leaves the same character for
// the new state.
const char* Tokenizer::CommentStates(const char* From, const char* End, const bool Final) {
  Cursor r{From, End, Final};
  const char*& p = r.p;
  const int& c = r.c;
  // The end of the page inside a comment: the comment goes out.
  auto EndInComment = [&] {
    // Dashes held back by the state are not put: a page ending in "<!--a--" gives the comment "a".
    EmitComment();
    EmitEndOfFile();
    return p;
  };

  while (Read(r)) {
    switch (Now) {
      case In::BogusComment:
        if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == Eof) {
          return EndInComment();
        } else if (c == 0) {
          Put(Part::Comment, Replacement);
          ++p;
        } else {
          PutTo<'>', '\0'>(r, Part::Comment);
        }
        break;

      case In::MarkupDeclarationOpen: {
        const int Dashes = r.Next("--", false);
        const int Doctype = Dashes == 0 ? r.Next("doctype", true) : 0;
        const int Cdata = Dashes == 0 && Doctype == 0 ? r.Next("[CDATA[", false) : 0;
        // A negative answer means the piece ends before the keyword is decided. Nothing has been
        // changed or put yet, so Feed can keep the bytes from p and this state tries them again
        // with more behind them.
        if (Dashes < 0 || Doctype < 0 || Cdata < 0) return p;
        if (Dashes > 0) {
          Now = In::CommentStart;
          p += 2;
          StartComment();
        } else if (Doctype > 0) {
          Now = In::Doctype;
          p += 7;
        } else if (Cdata > 0 && CdataAllowed) {
          Now = In::CdataSection;
          p += 7;
        } else if (Cdata > 0) {
          Now = In::BogusComment;
          p += 7;
          StartComment();
          // p has already passed the keyword, so it is put by hand: "<![CDATA[x]]>" gives the
          // comment "[CDATA[x]]".
          Put(Part::Comment, "[CDATA[");
        } else {
          Now = In::BogusComment;
          // Nothing is consumed, so what follows "<!" is the comment's text: "<!ELEMENT br>" gives
          // "ELEMENT br".
          StartComment();
        }
        break;
      }

      case In::CommentStart:
        if (c == '-') {
          Now = In::CommentStartDash;
          ++p;
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else {
          Now = In::Comment;
        }
        break;

      case In::CommentStartDash:
        if (c == '-') {
          Now = In::CommentEnd;
          ++p;
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          // The dash was held back as a possible part of the end; now it is text, so "<!---a-->"
          // gives "-a".
          Put(Part::Comment, "-");
        }
        break;

      case In::Comment:
        if (c == '<') {
          Now = In::CommentLessThanSign;
          // Put at once, since it is text whatever follows; the next states only watch for a
          // nested "<!--".
          Put(Part::Comment, "<");
          ++p;
        } else if (c == '-') {
          Now = In::CommentEndDash;
          ++p;
        } else if (c == 0) {
          Put(Part::Comment, Replacement);
          ++p;
        } else if (c == Eof) {
          return EndInComment();
        } else {
          PutTo<'<', '-', '\0'>(r, Part::Comment);
        }
        break;

      case In::CommentLessThanSign:
        if (c == '!') {
          Now = In::CommentLessThanSignBang;
          Put(Part::Comment, "!");
          ++p;
        } else if (c == '<') {
          Put(Part::Comment, "<");
          ++p;
        } else {
          Now = In::Comment;
        }
        break;

      case In::CommentLessThanSignBang:
        if (c == '-') {
          Now = In::CommentLessThanSignBangDash;
          ++p;
        } else {
          Now = In::Comment;
        }
        break;

      case In::CommentLessThanSignBangDash:
        if (c == '-') {
          Now = In::CommentLessThanSignBangDashDash;
          ++p;
        } else {
          // One dash is still owed, which is what CommentEndDash stands for: it puts the dash or
          // counts it towards the end.
          Now = In::CommentEndDash;
        }
        break;

      case In::CommentLessThanSignBangDashDash:
        Now = In::CommentEnd;  // anything but '>' or the end is a nested comment (a parse error)
        break;

      case In::CommentEndDash:
        if (c == '-') {
          Now = In::CommentEnd;
          ++p;
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "-");
        }
        break;

      case In::CommentEnd:
        if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == '!') {
          Now = In::CommentEndBang;
          ++p;
        } else if (c == '-') {
          // The last two dashes stay owed and the surplus goes out: "<!--a--->" gives "a-".
          const std::string_view Dashes = Repeats(p, End, '-');  // each is one more '-' of the comment
          Put(Part::Comment, Dashes);
          p += Dashes.size();
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "--");
        }
        break;

      case In::CommentEndBang:
        if (c == '-') {
          Now = In::CommentEndDash;
          // The held "--!" proves to be text, while this dash may begin the real end:
          // "<!--a--!-->" gives "a--!".
          Put(Part::Comment, "--!");
          ++p;
        } else if (c == '>') {
          Now = In::Data;
          ++p;
          EmitComment();
        } else if (c == Eof) {
          return EndInComment();
        } else {
          Now = In::Comment;
          Put(Part::Comment, "--!");
        }
        break;

      default:
        return p;  // a state of another family
    }
  }
  return p;
}

}  // namespace htm2txt::html
