// The article from the page's JSON-LD: where the visible page holds little
// of the text (a page its scripts fill in), its articleBody is the content,
// written as paragraphs, one per line of it.
#include "convert/article/scan.h"

#include "convert/chars/utf8.h"
#include "convert/layout/writer.h"

namespace htm2txt::article {

namespace {

// The body's bytes gathered before they go to the held value at once.
constexpr std::size_t PendingLimit = 4096;

// Words an articleBody needs to stand for the article, and how many times
// the words of the container found on the page it must have.
constexpr int64_t BodyLeast = 50;
constexpr int64_t BodyOverPage = 2;

}  // namespace

void LdBody::Flush() {
  if (Pending.empty()) return;
  Text.Append(Pending.data(), Pending.size());
  Failed = Failed || Text.Failed();
  Pending.clear();
}

void LdBody::Add(char c) {
  if (Done) return;
  if (High != 0) High = 0, utf8::Append(Pending, 0xFFFD);
  const bool White = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
  if (!White && Space) ++Words;
  Space = White;
  Pending.push_back(c);
  if (Pending.size() >= PendingLimit) Flush();
}

void LdBody::Code(uint32_t Unit) {
  if (Done) return;
  if (Unit >= 0xD800 && Unit < 0xDC00) {
    if (High != 0) utf8::Append(Pending, 0xFFFD);
    High = Unit;
    return;
  }
  uint32_t Scalar = Unit;
  if (Unit >= 0xDC00 && Unit < 0xE000) {
    Scalar = High != 0 ? 0x10000 + ((High - 0xD800) << 10) + (Unit - 0xDC00) : 0xFFFD;
    High = 0;
  } else if (High != 0) {
    High = 0, utf8::Append(Pending, 0xFFFD);
  }
  if (Scalar == '\n' || Scalar == ' ' || Scalar == '\t' || Scalar == '\r') return Add(static_cast<char>(Scalar));
  if (Space) ++Words;
  Space = false;
  utf8::Append(Pending, Scalar);
  if (Pending.size() >= PendingLimit) Flush();
}

void LdBody::End() {
  if (Done) return;
  if (High != 0) High = 0, utf8::Append(Pending, 0xFFFD);
  Flush();
  Done = true;
}

bool UseBody(const Decision& D, const LdBody& Body) {
  return !Body.Failed && Body.Words >= BodyLeast &&
         (!D.Found || (!Body.OfProduct && D.ArticleWords * BodyOverPage < Body.Words));
}

bool WriteBody(layout::Writer& Out, HeldValue& Body) {
  bool Open = false;
  return Body.StreamOut([&](const char* Bytes, std::size_t Count) {
    std::size_t Start = 0;
    for (std::size_t i = 0; i <= Count; ++i) {
      if (i < Count && Bytes[i] != '\n') continue;
      if (i > Start) {
        if (!Open) Out.Begin(layout::BlockKind::Paragraph), Open = true;
        Out.Text(std::string_view(Bytes + Start, i - Start));
      }
      if (i < Count && Open) Out.End(layout::BlockKind::Paragraph), Open = false;
      Start = i + 1;
    }
  }) && (!Open || (Out.End(layout::BlockKind::Paragraph), true));
}

}  // namespace htm2txt::article
