// The layout writer's text: words and the spaces between them, pre's lines
// as written, and what waits before a word (line ends, indentation, a
// separator, a marker, marks), straight into the output buffer.
#include <algorithm>
#include <bit>
#include <cstring>

#include "convert/chars/block.h"
#include "convert/layout/flow.h"

namespace htm2txt::layout {

namespace {

// Text outside Preformatted is copied into the output buffer this much at
// a time, with room beside it for what may come before a word (line ends,
// an indentation, a separator, a marker, "Image: ").
constexpr std::size_t FlowStretch = 16 * 1024;
constexpr std::size_t SettleRoom = 64;
// Pieces of text this short whose bytes all go out as they are skip the
// stretch's set-up (a reader hands out a reference's character as a piece
// of its own).
constexpr std::size_t ShortPiece = 16;
static_assert(FlowStretch + 1 + SettleRoom <= OutputSize && SettleRoom >= 16);

// The first lane where Test holds, or BlockSize, without a branch on where
// it is: words end anywhere in a block, and a branch on the half mispredicts.
int FirstStop(Block Test) {
  static_assert(BlockSize == 16);
  uint64_t Half[2];
  std::memcpy(Half, &Test, sizeof Half);
  if constexpr (std::endian::native != std::endian::little) return FirstLane(Test);
  int Low = std::countr_zero(Half[0]) >> 3, High = std::countr_zero(Half[1]) >> 3;
  return Half[0] != 0 ? Low : 8 + High;
}

// The lanes that are not plainly a word's byte: white space, a control,
// DEL, 0xC2 (which may start U+00A0 or U+00AD).
Block NotWordByte(Block v) {
  return std::bit_cast<Block>(v <= static_cast<unsigned char>(0x20)) | Is(v, '\x7F') | Is(v, '\xC2');
}

// A piece of a few bytes that go out as they are (in Preformatted, spaces
// and tabs too).
bool PlainShortPiece(std::string_view Text, bool InPre) {
  if (Text.size() > ShortPiece) return false;
  for (char c : Text)
    if (ClassOf(c) != W && !(InPre && (c == ' ' || c == '\t'))) return false;
  return true;
}

// Past a run of white space, 16 bytes at a time: a control among it is
// dropped all the same.
const char* SkipSpaces(const char* p, const char* End) {
  while (End - p >= BlockSize) {
    int Lane = FirstStop(std::bit_cast<Block>(Load(p) > static_cast<unsigned char>(0x20)));
    p += Lane;
    if (Lane < BlockSize) return p;
  }
  while (p < End && ClassOf(*p) == S) ++p;
  return p;
}

// East Asian wide and fullwidth characters but Hangul (CSS Text's
// segment break transformation): a line break between two of them is no
// space, as Chinese and Japanese are written without spaces.
bool WideCodePoint(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x312F) || (c >= 0x3190 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The character that begins at p (before End) is wide; only three- and
// four-byte sequences can be.
bool WideAt(const char* p, const char* End) {
  auto b = [&](std::ptrdiff_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  if (End - p >= 3 && (b(0) & 0xF0) == 0xE0) return WideCodePoint((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
  if (End - p >= 4 && (b(0) & 0xF8) == 0xF0)
    return WideCodePoint((b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F));
  return false;
}

// The character that ends at End (after Begin) is wide.
bool WideBefore(const char* Begin, const char* End) {
  const char* p = End;
  while (p > Begin && End - p < 4 && (static_cast<unsigned char>(p[-1]) & 0xC0) == 0x80) --p;
  return p > Begin && WideAt(p - 1, End);
}

// White space that holds a line break, between a wide character written
// (the output ends at o) and one to come: no space.
bool BreakBetweenWide(const char* Base, std::size_t o, const char* Space, const char* SpaceEnd) {
  return o >= 3 && static_cast<unsigned char>(Base[o - 1]) >= 0x80 &&
         std::memchr(Space, '\n', static_cast<std::size_t>(SpaceEnd - Space)) != nullptr && WideBefore(Base, Base + o);
}

constexpr std::string_view ImagePrefix = "Image: ";
constexpr std::string_view RuleLine = "----------";  // a thematic break

// Quotations nested deeper than this are marked as this deep.
constexpr int64_t QuoteMarkLimit = 8;

// The marks of spans. The opening mark waits for the span's first word, so
// an empty span has none, and then neither has its end.
std::string_view OpeningMark(Span S, int64_t Depth) {
  if (S == Span::Superscript) return "^";
  if (S == Span::Subscript) return "[";
  return Depth % 2 == 0 ? "\xE2\x80\x9C" : "\xE2\x80\x98";  // “ ‘
}

std::string_view ClosingMark(Span S, int64_t Depth) {
  if (S == Span::Superscript) return "";
  if (S == Span::Subscript) return "]";
  return Depth % 2 == 0 ? "\xE2\x80\x9D" : "\xE2\x80\x99";  // ” ’
}

}  // namespace

bool HoldsWord(std::string_view Text) {
  bool Lead = false, Any = false;
  ScanWords(Text.data(), Text.data() + Text.size(), Lead, [&](const char*, std::size_t) { Any = true; }, [] {});
  return Any;
}

// Writes what waits before a word: the line ends asked for, the line's
// indentation or the space or separator before the word, the item's
// marker, an image's label, marks.
void Flow::Settle() {
  if (Frame != nullptr && !*FrameDone) WriteFrame(*Frame);
  if (ImagePending) Break(1);  // the image's line of its own
  if (Gap > 0) {
    if (Written) {             // the text has begun
      if (!Column0) PutEol();  // Column0 here: a chapter after the line end of the one before
      if (Gap > 1) PutEol();
      Column0 = true;
      if (RulePending) {       // (a rule asks for an empty line) between text, never before or after it
        Put(*Out, RuleLine);
        PutEol();
        PutEol();
      }
    }
    RulePending = false;
    Gap = 0;
  }
  if (Column0) {
    if ((QuoteLevel | ListDepth | DefinitionDepth | static_cast<int64_t>(Separators) | LastOfKind[KItem]) != 0) LineStart();
  } else if (Separators > 0) {
    PutSeparators(MarkCell, false);
  } else {
    // A space that collapses (in a held row, a line break in a cell may
    // turn out to be one), and no-break spaces that do not.
    if (SpacePending) PutByte(*Out, HeldBreak == 0 ? ' ' : HeldBreak == 1 ? MarkLine : MarkEmptyLine);
    for (; NbspCount > 0; --NbspCount) PutByte(*Out, ' ');
  }
  NbspCount = 0;
  if ((MarkerLength | HeadingMarkLength | GlueLength | static_cast<int>(ImagePending)) != 0) {
    if (MarkerLength > 0) Put(*Out, Marker.data(), MarkerLength);
    if (HeadingMarkLength > 0) Put(*Out, HeadingMark.data(), HeadingMarkLength);
    if (ImagePending) Put(*Out, ImagePrefix);
    if (GlueLength > 0) Put(*Out, Glue.data(), GlueLength);
    MarkerLength = HeadingMarkLength = GlueLength = 0;
    ImagePending = false;
  }
  SpacePending = WideBreak = false;
  Separators = 0;
  HeldBreak = 0;
  Column0 = false;
  Written = true;
  Settled = true;
  ++Settles;
}

// What a line begins with: its quotations' marks, its indentation (lists,
// definitions, and under an item's text its later lines), and the
// separators of the empty cells a row begins with.
void Flow::LineStart() {
  for (int64_t q = std::min(QuoteLevel, QuoteMarkLimit); q > 0; --q) Put(*Out, "> ");
  std::size_t Indent = ListIndent();
  std::size_t Item = TopOfKind(KItem);
  if (Item > 0 && Item > TopOfKind(KList) && ExcessLists == 0)
    Indent = MarkerLength > 0 ? Stack[Item].MarkerColumn : Stack[Item].TextColumn;
  Indent = std::min(Indent + 2 * static_cast<std::size_t>(std::min<int64_t>(DefinitionDepth, IndentLevels)),
                    sizeof Spaces);
  if (Indent > 0) Put(*Out, Spaces, Indent);
  if (Separators > 0) PutSeparators(MarkLeadCell, true);
}


// The end of the next stretch of text from p: at most FlowStretch bytes (a
// 0xC2 kept with the byte after it), with room for them and for what may
// come before a word in the output buffer.
const char* Flow::Stretch(const char* p, const char* End) {
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(End - p), FlowStretch);
  if (p + n < End && static_cast<unsigned char>(p[n - 1]) == 0xC2) ++n;
  if (Out->Used + n + SettleRoom > OutputSize) Flush(*Out);
  return p + n;
}

// A short piece, byte by byte: cheaper than a call to copy a few bytes.
void Flow::PutShort(std::string_view Text) {
  if (Out->Used + ShortPiece > OutputSize) Flush(*Out);
  char* o = Out->Buffer.data() + Out->Used;
  for (char c : Text) *o++ = c;
  Out->Used += Text.size();
}

// Text outside Preformatted, straight into the output buffer: a stretch of
// it at a time with room for it and for what Settle writes before a word.
void Flow::FlowText(std::string_view Text) {
  if (Settled && !SpacePending && !HeldLead && PlainShortPiece(Text, false)) return PutShort(Text);
  const char* p = Text.data();
  const char* End = p + Text.size();
  if (HeldLead && p < End) {
    ScanWords(
        p, p + 1, HeldLead, [this](const char* w, std::size_t n) { Word(w, n); }, [this] { Space(); });
    ++p;
  }
  while (p < End) {
    const char* e = Stretch(p, End);
    char* Base = Out->Buffer.data();
    std::size_t o = Out->Used;
    while (p < e) {
      uint8_t k = ClassOf(*p);
      if (k == S) {
        const char* Blank = p;
        p = SkipSpaces(p + 1, e);
        WideBreak = WideBreak || BreakBetweenWide(Base, o, Blank, p);
        SpacePending = true;
      } else if (k == D) {
        ++p;
      } else if (k == L && !(p + 1 < e && WordPair(p))) {
        if (p + 1 == e) {  // 0xC2 ending the text
          HeldLead = true;
          ++p;
        } else {
          if (static_cast<unsigned char>(p[1]) == Nbsp2 && NbspCount < NbspLimit) {
            ++NbspCount;
            Settled = false;
          }
          p += 2;
        }
      } else {
        if (WideBreak) {
          WideBreak = false;
          if (WideAt(p, e)) SpacePending = false;
        }
        if (!Settled) {
          Out->Used = o;
          Settle();
          if (Out->Used + static_cast<std::size_t>(e - p) + SettleRoom > OutputSize) Flush(*Out);
          o = Out->Used;
        } else if (SpacePending) {
          Base[o++] = ' ';
          SpacePending = false;
        }
        // Words and the white space between them, which nothing can make
        // more than one space here: 16 bytes at a time up to the first that
        // is not plainly a word's (white space, a control, 0xC2), a lone
        // space before a word's byte going through as it is. The store may
        // run past the word, into room the buffer keeps.
        for (;;) {
          while (e - p > BlockSize) {  // room for the second load, one byte on
            Block v = Load(p);
            Block Blank = Is(v, ' ');
            Block Stop = (NotWordByte(v) & ~Blank) | (Blank & NotWordByte(Load(p + 1)));
            int Lane = FirstStop(Stop);
            std::memcpy(Base + o, &v, BlockSize);
            o += static_cast<std::size_t>(Lane);
            p += Lane;
            if (Lane < BlockSize) break;
          }
          while (p < e && ClassOf(*p) == W) Base[o++] = *p++;
          if (p + 1 < e && ClassOf(*p) == L && WordPair(p)) {
            Base[o++] = *p++;
            Base[o++] = *p++;
            continue;
          }
          if (p < e && ClassOf(*p) == S) {
            const char* Next = SkipSpaces(p + 1, e);
            const bool AfterWide = BreakBetweenWide(Base, o, p, Next);
            if (Next < e && ClassOf(*Next) == W) {
              if (!AfterWide || !WideAt(Next, e)) Base[o++] = ' ';
              p = Next;
              continue;
            }
            SpacePending = true;
            WideBreak = AfterWide;
            p = Next;
          }
          break;
        }
      }
    }
    Out->Used = o;
  }
}

// Text in Preformatted: its lines and spaces as written, straight into the
// output buffer as FlowText copies. A line feed ends a line; controls and
// U+00AD are dropped; U+00A0, a form feed and a carriage return (as a
// browser shows one in pre) are spaces. Every byte the word loop below
// does not take is one the tests before it take.
void Flow::PreText(std::string_view Text) {
  if (Settled && !SpacePending && !HeldLead && PlainShortPiece(Text, true)) return PutShort(Text);
  const char* p = Text.data();
  const char* End = p + Text.size();
  if (HeldLead && p < End) {
    HeldLead = false;
    const char Pair[2] = {'\xC2', *p++};
    PreText(std::string_view(Pair, 2));
  }
  while (p < End) {
    const char* e = Stretch(p, End);
    char* Base = Out->Buffer.data();
    std::size_t o = Out->Used;
    while (p < e) {
      char c = *p;
      if (c == '\n') {
        Gap = std::min(Gap + 1, 2);
        Settled = false;
        LeadBlankLength = 0;  // a line of blanks only is an empty line
        ++p;
        continue;
      }
      bool Lead = ClassOf(c) == L;
      if (Lead && p + 1 == e) {  // 0xC2 ending the text: the next piece says what it is
        HeldLead = true;
        ++p;
        continue;
      }
      if (ClassOf(c) == D || (Lead && static_cast<unsigned char>(p[1]) == Shy2)) {
        p += Lead ? 2 : 1;  // dropped
        continue;
      }
      if (!Settled && (c == ' ' || c == '\t')) {
        // Blanks at a line's start: dropped when the line ends after them,
        // held when the piece does, else written with what follows.
        const char* q = p;
        if (e - p >= BlockSize) {
          Block v = Load(p);
          q += FirstStop(~(Is(v, ' ') | Is(v, '\t')));
        }
        while (q < e && (*q == ' ' || *q == '\t')) ++q;
        if (q < e && *q == '\n') {
          p = q;
          continue;
        }
        if (q == e && LeadBlankLength + static_cast<std::size_t>(q - p) <= LeadBlank.size()) {
          std::memcpy(LeadBlank.data() + LeadBlankLength, p, static_cast<std::size_t>(q - p));
          LeadBlankLength += static_cast<std::size_t>(q - p);
          p = q;
          continue;
        }
      }
      if (!Settled) {
        Out->Used = o;
        Settle();
        if (LeadBlankLength > 0) {
          Put(*Out, LeadBlank.data(), LeadBlankLength);
          LeadBlankLength = 0;
        }
        if (Out->Used + static_cast<std::size_t>(e - p) + SettleRoom > OutputSize) Flush(*Out);
        o = Out->Used;
      } else if (SpacePending) {  // a form control's space
        Base[o++] = ' ';
        SpacePending = false;
      }
      // Up to the next line feed, control or 0xC2, 16 bytes at a time.
      for (;;) {
        while (e - p >= BlockSize) {
          Block v = Load(p);
          Block Stop = (std::bit_cast<Block>(v < static_cast<unsigned char>(0x20)) & ~Is(v, '\t')) | Is(v, '\x7F') |
                       Is(v, '\xC2');
          int Lane = FirstStop(Stop);
          std::memcpy(Base + o, &v, BlockSize);
          o += static_cast<std::size_t>(Lane);
          p += Lane;
          if (Lane < BlockSize) break;
        }
        while (p < e && (ClassOf(*p) == W || *p == ' ' || *p == '\t')) Base[o++] = *p++;
        if (p < e && (*p == '\f' || *p == '\r')) {  // a carriage return only from a reference
          Base[o++] = ' ';
          ++p;
          continue;
        }
        if (p + 1 < e && ClassOf(*p) == L && static_cast<unsigned char>(p[1]) != Shy2) {
          if (static_cast<unsigned char>(p[1]) == Nbsp2) {
            Base[o++] = ' ';
          } else {
            Base[o++] = p[0];
            Base[o++] = p[1];
          }
          p += 2;
          continue;
        }
        break;
      }
    }
    Out->Used = o;
  }
}

// Text where something may change how it reads: a note's marker waiting,
// or Preformatted (inside a cell and in an image's text, text flows).
void Flow::UnusualText(std::string_view Text) {
  if (RowFull && Holding) ToBlocks();
  if (NoteMarkerLength > 0 && ImageDepth == 0) {
    // A note's first text: its marker before it, unless it begins with it
    // (white space only waits for the text).
    const std::size_t First = Text.find_first_not_of(" \t\n\r\f");
    if (First != std::string_view::npos) {
      std::string_view Marker(NoteMarker.data(), NoteMarkerLength);
      NoteMarkerLength = 0;
      if (Text.substr(First, Marker.size()) != Marker) {
        FlowText(Marker);
        Space();
      }
    }
  }
  if (PreDepth > 0 && !InCell() && ImageDepth == 0) return PreText(Text);
  FlowText(Text);
}

void Flow::OpenMark(Span S) {
  int64_t& Open = S == Span::Superscript ? SupDepth : S == Span::Subscript ? SubDepth : QuoteDepth;
  std::string_view Mark = OpeningMark(S, Open);
  if (GlueLength + Mark.size() > Glue.size()) return;
  std::memcpy(Glue.data() + GlueLength, Mark.data(), Mark.size());
  GlueLength = static_cast<uint8_t>(GlueLength + Mark.size());
  ++Open;
  Settled = false;
}

void Flow::CloseMark(Span S) {
  int64_t& Open = S == Span::Superscript ? SupDepth : S == Span::Subscript ? SubDepth : QuoteDepth;
  if (Open == 0) return;  // a stray end, or a mark that found no room
  --Open;
  std::string_view Mark = OpeningMark(S, Open);
  if (GlueLength >= Mark.size() &&
      std::string_view(Glue.data() + GlueLength - Mark.size(), Mark.size()) == Mark) {
    GlueLength = static_cast<uint8_t>(GlueLength - Mark.size());  // never written: nothing to close
    return;
  }
  Put(*Out, ClosingMark(S, Open));
}

void TextIn(Flow& Into, std::string_view Utf8) { Into.Text(Utf8); }

}  // namespace htm2txt::layout
