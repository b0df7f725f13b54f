// The conversion run: one forward pass over the page, tag and text phases in
// turn, each paragraph written as soon as it is known.
//
// Nothing grows with the page: the tag and the text run stream through while
// what matters about them is decided on the way (whether the tag breaks the
// line, its labelled attribute value, whether it is the title tag). Only a
// captured attribute value is kept until its tag ends, because its line is
// written before the text that follows the tag; a HeldValue keeps it in
// bounded memory, the rest of a long one in a temporary file.
//
// Each phase has two ways through, with the same result: a tag or reference
// that lies wholly in its chunk (nearly every one) is decided straight from
// the chunk, 16 bytes at a time; one that crosses a chunk border streams
// through piece by piece. The rules themselves are in tag_rules.* and
// entity_decoding.*; the map in rules.h names the function that decides
// each rule on each way, and the file it is in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/article/article.h"
#include "convert/chars/block.h"
#include "convert/page/entity_decoding.h"
#include "convert/source/held_value.h"
#include "convert/htm2txt.h"
#include "convert/page/rules.h"
#include "convert/source/run_io.h"
#include "convert/page/tag_rules.h"
#include "convert/page/page_text.h"

namespace htm2txt {

namespace {

// The run's state record: what crosses from one phase to the next and from
// one chunk to the next.
struct RunState {
  explicit RunState(const ConvertOptions& Options) : Utf8(Options.Utf8), SkipScripts(Options.SkipScripts) {}
  const bool Utf8, SkipScripts;  // the two choices the page's own text takes
  bool FirstWrite = true;
  bool BreakPending = false;
  bool SpacePending = false;
  bool TitlePending = false;
  std::string_view AttrPrefix;  // the current tag's labelled line: its prefix, "" for none,
  HeldValue AttrValue;          // and its value
  TagScan TagText;
  bool TextRunStarted = false;  // the current paragraph has been begun
  Reference TextRunReference;   // a reference straddling pieces of the text run
  ByteSource Source;
  Output Out;
  ConvertStatus Status = ConvertStatus::Done;
};

struct Emitter {
  Output& Out;
  void operator()(const char* Bytes, std::size_t Count) { Put(Out, Bytes, Count); }
};

// Tag rule: a tag runs up to its first '>'. The first '>' in [p, End), or
// End (the chunk's end).
const char* FindTagEnd(const char* p, const char* End) { return FindInChunk(p, End, End, '>'); }

// Tag phase: takes bytes up to and including the next '>', or to the end.
void TagPhase(RunState& Run) {
  ByteSource& Source = Run.Source;
  const char* Start = Source.Buffer.data() + Source.Index;
  const char* End = Source.Buffer.data() + Source.Count;
  std::size_t InChunk = 0;  // the tag's length, where it ends in this chunk
  if (End - Start > BlockSize) {
    Block v = Load(Start), Gt = Is(v, '>');
    int Close = FirstLane(Gt);
    if (Close < BlockSize) {
      ClassifyInBlock(Start, v, Gt, Close, End, Run.BreakPending, Run.AttrPrefix, Run.AttrValue, Run.TitlePending);
      InChunk = static_cast<std::size_t>(Close) + 1;
    }
  }
  if (InChunk == 0) {
    const char* Close = FindTagEnd(Start, End);
    if (Close != End) {
      InChunk = static_cast<std::size_t>(Close - Start) + 1;
      ClassifyInChunk(Start, InChunk, End, Run.BreakPending, Run.AttrPrefix, Run.AttrValue, Run.TitlePending);
    }
  }
  if (InChunk > 0) {
    if (Run.SkipScripts) FollowElementsInChunk(Run.TagText, Start, InChunk);
    Source.Index += static_cast<int32_t>(InChunk);
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
    return;
  }
  while (!Exhausted(Source)) {
    Start = Source.Buffer.data() + Source.Index;
    std::size_t Left = static_cast<std::size_t>(Source.Count - Source.Index);
    const char* Close = FindByte(Start, Start + Left, '>');
    bool Closed = Close != Start + Left;
    std::size_t n = static_cast<std::size_t>(Close - Start) + Closed;
    if (Run.SkipScripts) WatchForElements(Run.TagText, Start, n);
    ScanTagPiece(Run.TagText, Start, n, Closed);
    Source.Index += static_cast<int32_t>(n);
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
    if (Closed) break;
  }
  if (Run.SkipScripts) FollowSkippedElements(Run.TagText);
  bool Breaks, IsTitle;
  FinishTag(Run.TagText, Breaks, Run.AttrPrefix, Run.AttrValue, IsTitle);
  if (Breaks) Run.BreakPending = true;
  if (IsTitle) Run.TitlePending = true;
}

// A value that could not be held, or read back, ends the run: the text
// before its line stays.
void FailHolding(RunState& Run) {
  Note(Run.Status, ConvertStatus::TempFileFailed);
  EndPage(Run.Source);
  Run.AttrPrefix = {};
  Run.AttrValue.Clear();
}

// The tag's labelled line: its references decoded as the value streams out,
// by the same decoder as the text. Rare, and kept out of line so that the
// paragraph code around it stays small enough to inline.
[[gnu::noinline]] void WriteAttrLine(RunState& Run) {
  Put(Run.Out, Run.AttrPrefix);  // ends in a space, so no reference starts in it
  // Not the text phase's Emitter: the decoder is then compiled apart for
  // each, and the text phase keeps its own inlined.
  auto Out = [&Run](const char* Bytes, std::size_t Count) { Put(Run.Out, Bytes, Count); };
  Reference Ref;
  bool Read = Run.AttrValue.StreamOut(
      [&](const char* Bytes, std::size_t Count) { DecodePiece(Ref, Bytes, Count, Run.Utf8, Out); });
  if (Ref.Length > 0) Abandon(Ref, Out);
  if (!Read) return FailHolding(Run);
  Put(Run.Out, "\r\n");
}

// Paragraph rule: the paragraph is not empty, so what goes in front of its
// text is written (a pending break as CR LF, the title block's start or the
// attribute line). Inline: the text phase's inner loop begins paragraphs.
inline void BeginParagraph(RunState& Run) {
  Run.TextRunStarted = true;
  if (Run.BreakPending) {
    if (!Run.FirstWrite) Put(Run.Out, "\r\n");
    Run.BreakPending = false;
  }
  Run.FirstWrite = false;
  if (Run.TitlePending) {
    Put(Run.Out, "Title: ");
  } else if (!Run.AttrPrefix.empty()) {
    WriteAttrLine(Run);
  }
}

// Bytes of the text phase: '<' ends it; CR and LF are dropped; a space after
// a kept space is dropped; '&' may begin a reference.
enum : unsigned char { Plain, Space, Special };
constexpr std::array<unsigned char, 256> MakeTextBytes() {
  std::array<unsigned char, 256> Kind{};
  Kind[' '] = Space;
  Kind['<'] = Kind['\r'] = Kind['\n'] = Kind['&'] = Special;
  return Kind;
}
constexpr std::array<unsigned char, 256> TextBytes = MakeTextBytes();

// Text rule, 16 lanes at a time: the lanes of p[0, 16) that end a run of
// kept bytes: '<', '&', CR, LF, and a space after a kept space (p[-1] is
// read; where the run begins at p, the caller looks at a space in lane 0).
Block TextStops(const char* p, bool RunBegins) {
  constexpr Block AfterFirst = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Block v = Load(p), SpaceAfterSpace = Is(v, ' ') & Is(Load(p - 1), ' ');
  if (RunBegins) SpaceAfterSpace &= AfterFirst;
  return Is(v, '<') | Is(v, '&') | Is(v, '\r') | Is(v, '\n') | SpaceAfterSpace;
}

// Text rule, byte by byte: the first byte from p on that the text phase does
// not keep as it is (SpaceBefore: the byte kept before p was a space).
const char* KeptUpTo(const char* p, const char* End, bool SpaceBefore) {
  for (; p < End; ++p) {
    unsigned char k = TextBytes[static_cast<unsigned char>(*p)];
    if (k == Special || (k == Space && SpaceBefore)) break;
    SpaceBefore = k == Space;
  }
  return p;
}

// The text run of a skipped script or style: taken up to and including the
// next '<', or to the end, and dropped as if it were empty (the last kept
// byte stays what it was).
void SkipTextRun(ByteSource& Source, ConvertStatus& Status) {
  while (!Exhausted(Source)) {
    const char* End = Source.Buffer.data() + Source.Count;
    const char* Lt = FindByte(Source.Buffer.data() + Source.Index, End, '<');
    Source.Index = static_cast<int32_t>(Lt - Source.Buffer.data()) + (Lt != End);
    if (Source.Index == Source.Count) Refill(Source, Status);
    if (Lt != End) return;
  }
}

// Text phase with paragraph assembly: takes bytes up to and including the
// next '<', or to the end, and writes the paragraph they make.
void TextPhase(RunState& Run) {
  ByteSource& Source = Run.Source;
  Reference& Ref = Run.TextRunReference;
  Emitter Out{Run.Out};
  bool Plain = !Run.TitlePending && Run.AttrPrefix.empty() && Run.TagText.Closer.empty();
  if (Plain && Source.Count - Source.Index > 1 && Source.Buffer[static_cast<std::size_t>(Source.Index)] == '<') {
    ++Source.Index;  // text rule: a '<' right after the tag, an empty text run, writes nothing
    return;
  }
  Run.TextRunStarted = false;
  if (Run.TitlePending || !Run.AttrPrefix.empty()) {
    if (Run.AttrValue.Failed()) return FailHolding(Run);
    BeginParagraph(Run);
  }

  bool Ended = false;
  if (!Run.TagText.Closer.empty()) {
    SkipTextRun(Source, Run.Status);
    Ended = true;
  }
  while (!Ended && !Exhausted(Source)) {
    const char* p = Source.Buffer.data() + Source.Index;
    const char* End = Source.Buffer.data() + Source.Count;
    while (p < End) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (Ref.Length > 0) {
        if (c == '\r' || c == '\n') {
          ++p;
          continue;
        }
        if (Feed(Ref, c, Run.Utf8, Out)) {
          ++p;
          continue;
        }
      }
      // Text rule: a run of kept bytes, put out in one piece, found a block
      // at a time where the chunk holds one (TextStops), else byte by byte.
      if (End - p >= BlockSize && p > Source.Buffer.data() && !(Run.SpacePending && c == ' ')) {
        // Each block is put out as it is scanned.
        int Lane = FirstLane(TextStops(p, true));
        if (Lane > 0) {
          if (!Run.TextRunStarted) BeginParagraph(Run);
          PutBlock(Run.Out, Load(p), Lane);
          p += Lane;
          while (Lane == BlockSize && End - p >= BlockSize) {
            Lane = FirstLane(TextStops(p, false));
            PutBlock(Run.Out, Load(p), Lane);
            p += Lane;
          }
          Run.SpacePending = p[-1] == ' ';
        }
        if (Lane == BlockSize) continue;  // the chunk ends within a block
      } else {
        const char* q = KeptUpTo(p, End, Run.SpacePending);
        if (q > p) {
          if (!Run.TextRunStarted) BeginParagraph(Run);
          Put(Run.Out, p, static_cast<std::size_t>(q - p));
          Run.SpacePending = q[-1] == ' ';
          p = q;
          if (p == End) break;
        }
      }
      c = static_cast<unsigned char>(*p++);
      if (c == '<') {
        Ended = true;
        break;
      }
      if (c == '&') {
        if (!Run.TextRunStarted) BeginParagraph(Run);
        Run.SpacePending = false;
        int Taken = DecodeInChunk(Run.Out, p, End, Run.Utf8);
        p += Taken;
        if (Taken == 0) Begin(Ref, false);
      }
      if (c == ' ')
        while (p < End && *p == ' ') ++p;  // dropped: the last kept byte was a space
      // CR and LF are dropped.
    }
    Source.Index = static_cast<int32_t>(p - Source.Buffer.data());
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
  }

  if (Ref.Length > 0) Abandon(Ref, Out);
  if (Run.TitlePending) {
    Put(Run.Out, "\r\n\r\nContent:\r\n");
    Run.TitlePending = false;
  }
  Run.AttrPrefix = {};
  Run.AttrValue.Clear();
}

// The commonest pairs in one tight loop, with the run's flags in locals: a
// tag of at most 16 bytes with no title or attribute line, and a text run
// that is empty or a few kept bytes up to a '<'. The rules are the ones
// TagPhase, TextPhase and BeginParagraph apply. Stops before a tag it cannot
// take (answering false) or after one whose text it cannot take (true: the
// text phase comes next).
bool ShortPairs(RunState& Run) {
  if (Run.SkipScripts) return false;
  ByteSource& Source = Run.Source;
  const char* p = Source.Buffer.data() + Source.Index;
  const char* End = Source.Buffer.data() + Source.Count;
  bool BreakPending = Run.BreakPending, SpacePending = Run.SpacePending, FirstWrite = Run.FirstWrite;
  bool AfterTag = false;
  while (End - p > 2 * BlockSize) {  // whole blocks for the tag and for its text
    Block v = Load(p), Gt = Is(v, '>');
    int Close = FirstLane(Gt);
    if (Close == BlockSize) break;
    const char* Tag = p;
    p += Close + 1;
    if (ClassifyInBlock(Tag, v, Gt, Close, End, BreakPending, Run.AttrPrefix, Run.AttrValue, Run.TitlePending)) {
      AfterTag = true;
      break;
    }
    if (*p == '<') {  // an empty text run
      ++p;
      continue;
    }
    int Kept = FirstLane(TextStops(p, true));
    if (Kept == BlockSize || p[Kept] != '<' || (SpacePending && *p == ' ')) {
      AfterTag = true;
      break;
    }
    if (BreakPending && !FirstWrite) Put(Run.Out, "\r\n");
    BreakPending = FirstWrite = false;
    PutBlock(Run.Out, Load(p), Kept);
    SpacePending = p[Kept - 1] == ' ';
    p += Kept + 1;
  }
  Run.BreakPending = BreakPending;
  Run.SpacePending = SpacePending;
  Run.FirstWrite = FirstWrite;
  Source.Index = static_cast<int32_t>(p - Source.Buffer.data());
  return AfterTag;
}

}  // namespace

ConvertStatus ConvertPageText(int64_t Size, PageReader Reader, TextWriter Writer,
                              const ConvertOptions& Options) noexcept {
  std::unique_ptr<RunState> Run;
  try {
    Run = std::make_unique<RunState>(Options);
    Run->Source.Reader = Reader;
    Run->Source.Size = Size;
    Run->Out.Writer = Writer;
    Run->Out.Status = &Run->Status;
    Refill(Run->Source, Run->Status);
    while (!Exhausted(Run->Source)) {
      if (!ShortPairs(*Run)) TagPhase(*Run);
      TextPhase(*Run);
    }
    Flush(Run->Out);
    return Run->Status;
  } catch (...) {
    // Only allocation throws in the run (the callbacks are caught where they
    // are called). What was converted until then is written out; a temporary
    // file goes with the run's state.
    return Run ? EndThrown(Run->Out) : ThrownStatus();
  }
}

}  // namespace htm2txt
