// The conversion run: one forward pass over the page, tag and text phases in
// turn, each paragraph written as soon as it is known.
//
// Nothing grows with the page: the tag and the text run stream through while
// what matters about them is decided on the way (whether the tag breaks the
// line, its labelled attribute value, whether it is the title tag). Only a
// captured attribute value is kept until its tag ends, because its line is
// written before the text that follows the tag; a HeldValue keeps it in
// bounded memory, the rest of a long one in a temporary file.
#include "convert/htm2txt.h"

#include <bit>
#include <cstring>
#include <memory>

#include "convert/held_value.h"
#include "platform/files.h"

namespace htm2txt {

namespace {

// ---------------------------------------------------------------------------
// ASCII case folding: only a-z and A-Z change, so lengths never do.

constexpr unsigned char ToUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
constexpr unsigned char ToLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
constexpr bool IsLetter(unsigned char c) { return ToLower(c) >= 'a' && ToLower(c) <= 'z'; }

// Does Upper (already upper-case) stand at s, compared without case?
bool MatchesUpper(const char* s, std::string_view Upper) {
  for (std::size_t i = 0; i < Upper.size(); ++i)
    if (ToUpper(static_cast<unsigned char>(s[i])) != static_cast<unsigned char>(Upper[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Output: every byte of text goes through one buffer, written out when full
// and at the end of the run. After a failed write the rest is dropped.

constexpr std::size_t OutputSize = 64 * 1024;

// The first failure of a run is the one it reports.
void Note(ConvertStatus& Status, ConvertStatus Failure) {
  if (Status == ConvertStatus::Done) Status = Failure;
}

struct Output {
  TextWriter Writer;
  ConvertStatus* Status = nullptr;  // the run's
  bool Failed = false;
  std::size_t Used = 0;
  std::array<char, OutputSize> Buffer;
};

// A writer that throws has failed to store the bytes.
bool Write(const TextWriter& Writer, const char* Bytes, std::size_t Count) {
  try {
    return Writer.Write(Writer.Context, Bytes, Count);
  } catch (...) {
    return false;
  }
}

void Store(Output& Out, const char* Bytes, std::size_t Count) {
  if (!Out.Failed && !Write(Out.Writer, Bytes, Count)) {
    Out.Failed = true;
    Note(*Out.Status, ConvertStatus::DestinationFailed);
  }
}

void Flush(Output& Out) {
  if (Out.Used > 0) Store(Out, Out.Buffer.data(), Out.Used);
  Out.Used = 0;
}

// The buffer is full: written out, and Bytes after it or straight through.
[[gnu::noinline]] void PutPastFull(Output& Out, const char* Bytes, std::size_t Count) {
  Flush(Out);
  if (Count >= OutputSize) {
    Store(Out, Bytes, Count);
    return;
  }
  std::memcpy(Out.Buffer.data(), Bytes, Count);
  Out.Used = Count;
}

// Small, so that it inlines where it is called with a few bytes.
void Put(Output& Out, const char* Bytes, std::size_t Count) {
  if (Out.Used + Count > OutputSize) return PutPastFull(Out, Bytes, Count);
  std::memcpy(Out.Buffer.data() + Out.Used, Bytes, Count);
  Out.Used += Count;
}

void Put(Output& Out, std::string_view Text) { Put(Out, Text.data(), Text.size()); }

// ---------------------------------------------------------------------------
// Entity decoding, one pass. A reference is '&', one to six letters and ';'
// (the longest name in Entities, "&agrave;", has six). Names hold no other
// byte, and no decoded byte but the '&' of "&amp;" can be part of a name, so
// after "&amp;" the new '&' may start a reference of its own. Decoding row by
// row in table order, "&quot;" has already been done by then, so a "&quot;"
// made that way stays as it is.

constexpr int MaxNameLetters = 6;
static_assert([] {
  std::size_t Longest = 0;
  for (const EntityRow& Row : Entities) Longest = Row.Name.size() > Longest ? Row.Name.size() : Longest;
  return Longest == MaxNameLetters + 2;  // with '&' and ';'
}());

// A name's letters, lower-cased, packed into one number.
constexpr uint64_t NameKey(const char* Letters, int Count) {
  uint64_t Key = static_cast<uint64_t>(Count);
  for (int i = 0; i < Count; ++i) Key = Key << 8 | ToLower(static_cast<unsigned char>(Letters[i]));
  return Key;
}

constexpr std::size_t SlotOf(uint64_t Key, std::size_t Mask) {
  return static_cast<std::size_t>((Key * 0x9E3779B97F4A7C15ull) >> 40) & Mask;
}

// Each distinct name of Entities with the byte for a capital first letter
// (its first row) and for any other (its second row, or the first again when
// the name has one row).
struct NameSlot {
  uint64_t Key = 0;  // 0: empty slot
  unsigned char Capital = 0;
  unsigned char Small = 0;
  bool IsQuot = false;  // row 1
  bool IsAmp = false;   // row 2
};

constexpr std::size_t NameSlots = 256;

constexpr std::array<NameSlot, NameSlots> MakeNameIndex() {
  std::array<NameSlot, NameSlots> Index{};
  for (std::size_t Row = 0; Row < Entities.size(); ++Row) {
    std::string_view Name = Entities[Row].Name;
    uint64_t Key = NameKey(Name.data() + 1, static_cast<int>(Name.size()) - 2);
    std::size_t Slot = SlotOf(Key, NameSlots - 1);
    while (Index[Slot].Key != 0 && Index[Slot].Key != Key) Slot = (Slot + 1) & (NameSlots - 1);
    if (Index[Slot].Key == Key) {
      Index[Slot].Small = Entities[Row].Ch;  // the second row of a letter name
    } else {
      Index[Slot] = {Key, Entities[Row].Ch, Entities[Row].Ch, Row == 0, Row == 1};
    }
  }
  return Index;
}

constexpr std::array<NameSlot, NameSlots> NameIndex = MakeNameIndex();

const NameSlot* FindName(const char* Letters, int Count) {
  uint64_t Key = NameKey(Letters, Count);
  for (std::size_t Slot = SlotOf(Key, NameSlots - 1);; Slot = (Slot + 1) & (NameSlots - 1)) {
    if (NameIndex[Slot].Key == Key) return &NameIndex[Slot];
    if (NameIndex[Slot].Key == 0) return nullptr;
  }
}

// A reference in progress: its bytes so far, starting with '&'. Lives in the
// run's state, because a reference may straddle two chunks of the page.
struct Reference {
  std::array<char, MaxNameLetters + 1> Bytes{};
  int Length = 0;         // 0: no reference in progress
  bool FromAmp = false;   // the '&' was decoded from "&amp;"
  bool Utf8 = false;      // the run's option: decoded bytes written as UTF-8
};

void Begin(Reference& Ref, bool FromAmp) {
  Ref.Bytes[0] = '&';
  Ref.Length = 1;
  Ref.FromAmp = FromAmp;
}

// Gives up the reference in progress: its bytes are plain text.
template <class Emit>
void Abandon(Reference& Ref, Emit& Out) {
  Out(Ref.Bytes.data(), static_cast<std::size_t>(Ref.Length));
  Ref.Length = 0;
}

// Offers the next byte to the reference in progress. Answers whether the
// reference took it; if not, the reference is given up and the byte is the
// caller's to handle.
template <class Emit>
bool Feed(Reference& Ref, unsigned char c, Emit& Out) {
  if (IsLetter(c) && Ref.Length <= MaxNameLetters) {
    Ref.Bytes[Ref.Length++] = static_cast<char>(c);
    return true;
  }
  if (c == ';') {
    const NameSlot* Name = Ref.Length > 1 ? FindName(Ref.Bytes.data() + 1, Ref.Length - 1) : nullptr;
    if (Name != nullptr && !(Name->IsQuot && Ref.FromAmp)) {
      if (Name->IsAmp) {
        Begin(Ref, true);
      } else {
        unsigned char First = static_cast<unsigned char>(Ref.Bytes[1]);
        unsigned char Ch = First >= 'A' && First <= 'Z' ? Name->Capital : Name->Small;
        if (Ch >= 0x80 && Ref.Utf8) {
          // U+0080..U+00FF in UTF-8: two bytes, C2 or C3 and a continuation byte.
          const char Pair[2] = {static_cast<char>(0xC0 | Ch >> 6), static_cast<char>(0x80 | (Ch & 0x3F))};
          Out(Pair, 2);
        } else {
          Out(reinterpret_cast<const char*>(&Ch), 1);
        }
        Ref.Length = 0;
      }
      return true;
    }
    Abandon(Ref, Out);
    char Semicolon = ';';
    Out(&Semicolon, 1);
    return true;
  }
  Abandon(Ref, Out);
  return false;
}

// Decodes the next Count bytes of a text that may go on in later pieces; a
// reference in progress at the end stays in Ref.
template <class Emit>
void DecodePiece(Reference& Ref, const char* Text, std::size_t Count, Emit& Out) {
  for (std::size_t i = 0; i < Count; ++i) {
    unsigned char c = static_cast<unsigned char>(Text[i]);
    if (Ref.Length > 0 && Feed(Ref, c, Out)) continue;
    if (c == '&') {
      Begin(Ref, false);
      continue;
    }
    const void* Next = std::memchr(Text + i, '&', Count - i);
    std::size_t To = Next != nullptr ? static_cast<std::size_t>(static_cast<const char*>(Next) - Text) : Count;
    Out(Text + i, To - i);
    i = To - 1;
  }
}

// ---------------------------------------------------------------------------
// Tag classification while the tag streams by. Every rule is a substring test
// on the upper-cased tag, so the tag is seen in pieces and a window of its
// last bytes catches what straddles two pieces.

// The longest text any rule looks for: the description marker.
constexpr std::size_t TailSize = Specials[1].Marker.size() - 1;

// A row that holds another row adds nothing to the substring test ("/P"
// holds "P", "FRAMESET" holds "FRAME"), so the scan looks for the rest only.
constexpr bool HoldsOtherRow(std::size_t r) {
  for (std::size_t o = 0; o < BreakTags.size(); ++o)
    if (o != r && BreakTags[r].find(BreakTags[o]) != std::string_view::npos &&
        (BreakTags[o].size() < BreakTags[r].size() || o < r))
      return true;
  return false;
}

constexpr std::size_t CountEssentialRows() {
  std::size_t n = 0;
  for (std::size_t r = 0; r < BreakTags.size(); ++r) n += !HoldsOtherRow(r);
  return n;
}

constexpr auto EssentialBreakRows = [] {
  std::array<std::string_view, CountEssentialRows()> Rows{};
  std::size_t n = 0;
  for (std::size_t r = 0; r < BreakTags.size(); ++r)
    if (!HoldsOtherRow(r)) Rows[n++] = BreakTags[r];
  return Rows;
}();

// Byte pairs, in any case, that begin an essential row, as a 64K-bit map; a
// one-byte row marks every pair that begins with it. A hit is then checked
// row by row, so the map only has to rule out quickly.
using PairMap = std::array<uint64_t, 65536 / 64>;

constexpr void Mark(PairMap& Map, unsigned Pair) { Map[Pair / 64] |= uint64_t{1} << (Pair % 64); }

constexpr PairMap BreakPairs = [] {
  PairMap Map{};
  for (std::string_view Row : EssentialBreakRows) {
    unsigned char a = static_cast<unsigned char>(Row[0]);
    for (unsigned char First : {a, ToLower(a)}) {
      if (Row.size() == 1) {
        for (unsigned Second = 0; Second < 256; ++Second) Mark(Map, First << 8 | Second);
      } else {
        unsigned char b = static_cast<unsigned char>(Row[1]);
        Mark(Map, First << 8 | b);
        Mark(Map, First << 8 | ToLower(b));
      }
    }
  }
  return Map;
}();

bool PairBegins(unsigned Pair) { return BreakPairs[Pair / 64] >> (Pair % 64) & 1; }

bool RowAt(const char* s, std::size_t Left) {
  for (std::string_view Row : EssentialBreakRows)
    if (Row.size() <= Left && MatchesUpper(s, Row)) return true;
  return false;
}

bool HoldsBreakTag(const char* s, std::size_t n) {
  if (n == 0) return false;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (PairBegins(u[i] << 8 | u[i + 1]) && RowAt(s + i, n - i)) return true;
  // The last byte pairs with nothing: only a one-byte row can stand there
  // (no row holds a NUL, so its pair with 0 is marked only for those).
  return PairBegins(u[n - 1] << 8) && RowAt(s + n - 1, 1);
}

enum class Capture { Searching, Capturing, Finished };

// Elements whose text runs are left out when scripts are skipped: a tag whose
// upper-cased text begins with Name and then a space, '>' or '/' opens one,
// and the next tag that holds Closer followed by a space or '>' closes it.
struct SkippedElement {
  std::string_view Name;
  std::string_view Closer;
};
constexpr std::array<SkippedElement, 2> SkippedElements = {{{"SCRIPT", "/SCRIPT"}, {"STYLE", "/STYLE"}}};

// The first bytes of a tag that the element test looks at: "SCRIPT" and the
// byte after it.
constexpr std::size_t ElementHeadSize = SkippedElements[0].Name.size() + 1;
static_assert(SkippedElements[1].Name.size() < ElementHeadSize);
static_assert(SkippedElements[0].Closer.size() + 1 <= TailSize);  // a closer and its byte fit the seam

// What is known of the current tag (TagText) so far.
struct TagScan {
  int64_t Length = 0;
  std::array<char, 6> Head{};  // upper-cased first bytes, for the title test
  bool Breaks = false;
  std::array<char, TailSize> Tail{};  // the last bytes seen, as written
  std::size_t TailLength = 0;
  std::array<Capture, Specials.size()> State{};
  std::array<HeldValue, Specials.size()> Value;
  // Only when scripts are skipped:
  std::array<char, ElementHeadSize> ElementHead{};  // upper-cased first bytes
  std::string_view Closer;  // while a script or style is skipped, its closer
  bool Closes = false;      // the tag holds Closer and a space or '>'
};

// Does Specials[Row].Marker end at Piece[At] (a double quote)? The bytes in
// front of it may lie in the tail of earlier pieces.
bool MarkerEndsAt(const TagScan& Tag, const char* Piece, std::size_t At, std::string_view Marker) {
  std::size_t Before = Marker.size() - 1;
  if (At >= Before) return MatchesUpper(Piece + At - Before, Marker);
  std::size_t FromTail = Before - At;
  if (FromTail > Tag.TailLength) return false;
  std::array<char, TailSize + 1> Window{};
  std::memcpy(Window.data(), Tag.Tail.data() + Tag.TailLength - FromTail, FromTail);
  std::memcpy(Window.data() + FromTail, Piece, At + 1);
  return MatchesUpper(Window.data(), Marker);
}

// The first Byte in [p, End), or End. Tags are mostly a few bytes long, where
// a plain loop beats a call to memchr.
const char* FindByte(const char* p, const char* End, char Byte) {
  for (const char* Near = End - p > 16 ? p + 16 : End; p < Near; ++p)
    if (*p == Byte) return p;
  const void* Far = p < End ? std::memchr(p, Byte, static_cast<std::size_t>(End - p)) : nullptr;
  return Far != nullptr ? static_cast<const char*>(Far) : End;
}

// Does Closer, followed by a space or '>', stand anywhere in s[0, n)?
bool HoldsCloser(const char* s, std::size_t n, std::string_view Closer) {
  for (std::size_t i = 0; i + Closer.size() < n; ++i) {
    char After = s[i + Closer.size()];
    if (s[i] == '/' && (After == ' ' || After == '>') && MatchesUpper(s + i, Closer)) return true;
  }
  return false;
}

// When scripts are skipped, takes the next n bytes of the tag before
// ScanTagPiece does: keeps its first bytes and looks for the closer of the
// skipped element in the piece and across the seam with the tail of the
// pieces before it.
void WatchForElements(TagScan& Tag, const char* Piece, std::size_t n) {
  for (std::size_t i = 0; Tag.Length + static_cast<int64_t>(i) < static_cast<int64_t>(ElementHeadSize) && i < n; ++i)
    Tag.ElementHead[static_cast<std::size_t>(Tag.Length) + i] = static_cast<char>(ToUpper(static_cast<unsigned char>(Piece[i])));
  if (Tag.Closer.empty() || Tag.Closes) return;
  if (Tag.TailLength > 0) {
    std::array<char, 2 * TailSize> Seam{};
    std::size_t Front = n < TailSize ? n : TailSize;
    std::memcpy(Seam.data(), Tag.Tail.data(), Tag.TailLength);
    std::memcpy(Seam.data() + Tag.TailLength, Piece, Front);
    Tag.Closes = HoldsCloser(Seam.data(), Tag.TailLength + Front, Tag.Closer);
  }
  if (!Tag.Closes) Tag.Closes = HoldsCloser(Piece, n, Tag.Closer);
}

// Takes the next n bytes of the tag; Last says the tag ends with them.
void ScanTagPiece(TagScan& Tag, const char* Piece, std::size_t n, bool Last) {
  for (std::size_t i = 0; Tag.Length + static_cast<int64_t>(i) < 6 && i < n; ++i)
    Tag.Head[static_cast<std::size_t>(Tag.Length) + i] = static_cast<char>(ToUpper(static_cast<unsigned char>(Piece[i])));

  if (!Tag.Breaks && Tag.TailLength > 0) {
    // A row may begin in the tail and end in this piece.
    std::array<char, 2 * TailSize> Seam{};
    std::size_t Front = n < TailSize ? n : TailSize;
    std::memcpy(Seam.data(), Tag.Tail.data(), Tag.TailLength);
    std::memcpy(Seam.data() + Tag.TailLength, Piece, Front);
    Tag.Breaks = HoldsBreakTag(Seam.data(), Tag.TailLength + Front);
  }
  if (!Tag.Breaks) Tag.Breaks = HoldsBreakTag(Piece, n);

  // Every marker ends in a double quote and every value ends at the next one,
  // so the double quotes of the piece drive the attribute capture.
  std::array<std::size_t, Specials.size()> From{};
  bool Pending = false;
  for (std::size_t Row = 0; Row < Specials.size(); ++Row) Pending |= Tag.State[Row] != Capture::Finished;
  for (std::size_t At = 0; Pending && At < n; ++At) {
    At = static_cast<std::size_t>(FindByte(Piece + At, Piece + n, '"') - Piece);
    if (At == n) break;
    for (std::size_t Row = 0; Row < Specials.size(); ++Row) {
      if (Tag.State[Row] == Capture::Capturing) {
        Tag.Value[Row].Append(Piece + From[Row], At - From[Row]);
        Tag.State[Row] = Capture::Finished;
      } else if (Tag.State[Row] == Capture::Searching && MarkerEndsAt(Tag, Piece, At, Specials[Row].Marker)) {
        Tag.State[Row] = Capture::Capturing;
        From[Row] = At + 1;
      }
    }
  }
  for (std::size_t Row = 0; Row < Specials.size(); ++Row)
    if (Tag.State[Row] == Capture::Capturing) Tag.Value[Row].Append(Piece + From[Row], n - From[Row]);

  if (Last) {
    // No later piece needs the tail.
  } else if (n >= TailSize) {
    std::memcpy(Tag.Tail.data(), Piece + n - TailSize, TailSize);
    Tag.TailLength = TailSize;
  } else {
    std::size_t Keep = Tag.TailLength + n > TailSize ? TailSize - n : Tag.TailLength;
    std::memmove(Tag.Tail.data(), Tag.Tail.data() + Tag.TailLength - Keep, Keep);
    std::memcpy(Tag.Tail.data() + Keep, Piece, n);
    Tag.TailLength = Keep + n;
  }
  Tag.Length += static_cast<int64_t>(n);
}

// The tag has ended: what it means (its labelled line as the prefix, "" for
// none, and the value, moved out of Tag), and Tag is ready for the next one.
// A value whose closing double quote never came is no value.
void FinishTag(TagScan& Tag, bool& Breaks, std::string_view& AttrPrefix, HeldValue& AttrValue, bool& IsTitle) {
  Breaks = Tag.Breaks;
  AttrPrefix = {};
  AttrValue.Clear();
  for (std::size_t Row = 0; Row < Specials.size(); ++Row) {
    if (Tag.State[Row] == Capture::Finished && !Tag.Value[Row].empty()) {
      AttrPrefix = Specials[Row].Prefix;
      swap(AttrValue, Tag.Value[Row]);  // an earlier row's value comes back here and is cleared
    }
    if (Tag.State[Row] != Capture::Searching) Tag.Value[Row].Clear();
    Tag.State[Row] = Capture::Searching;
  }
  IsTitle = Tag.Length >= 6 && std::string_view(Tag.Head.data(), 6) == TitleTag;
  Tag.Length = 0;
  Tag.Breaks = false;
  Tag.TailLength = 0;
}

// The tag has ended (not yet finished): a script or style it opens starts
// being skipped, or the one being skipped ends with it. An element opened
// while another is skipped is skipped with it and needs no closer of its own.
void FollowSkippedElements(TagScan& Tag) {
  if (!Tag.Closer.empty()) {
    if (Tag.Closes) Tag.Closer = {};
    Tag.Closes = false;
    return;
  }
  for (const SkippedElement& Element : SkippedElements) {
    std::size_t n = Element.Name.size();
    if (Tag.Length <= static_cast<int64_t>(n) || std::string_view(Tag.ElementHead.data(), n) != Element.Name) continue;
    char After = Tag.ElementHead[n];
    if (After == ' ' || After == '>' || After == '/') Tag.Closer = Element.Closer;
  }
}

// ---------------------------------------------------------------------------
// The page, chunk by chunk.

// A reader that throws has failed to read.
int32_t Read(const PageReader& Reader, char* Buffer, int32_t Count) {
  try {
    return Reader.Read(Reader.Context, Buffer, Count);
  } catch (...) {
    return -1;
  }
}

void Refill(ByteSource& Source, ConvertStatus& Status) {
  int64_t Left = Source.Size < 0 ? ChunkSize : Source.Size - Source.Position;
  int32_t Want = Left < ChunkSize ? static_cast<int32_t>(Left) : ChunkSize;
  int32_t Got = Want > 0 ? Read(Source.Reader, Source.Buffer.data(), Want) : 0;
  if (Got < 0) {  // a failed read ends the page like its end
    Note(Status, ConvertStatus::SourceReadFailed);
    Got = 0;
  }
  Source.Count = Got;
  Source.Position += Got;
  Source.Index = 0;
}

bool Exhausted(const ByteSource& Source) { return Source.Count == 0; }

// Ends the run here, as if the page ended.
void EndPage(ByteSource& Source) {
  Source.Count = 0;
  Source.Index = 0;
}

// ---------------------------------------------------------------------------
// The run.

struct RunState {
  ConvertOptions Options;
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

// Tag phase: takes bytes up to and including the next '>', or to the end.
void TagPhase(RunState& Run) {
  ByteSource& Source = Run.Source;
  while (!Exhausted(Source)) {
    const char* Start = Source.Buffer.data() + Source.Index;
    std::size_t Left = static_cast<std::size_t>(Source.Count - Source.Index);
    const char* Close = FindByte(Start, Start + Left, '>');
    bool Closed = Close != Start + Left;
    std::size_t n = static_cast<std::size_t>(Close - Start) + Closed;
    if (Run.Options.SkipScripts) WatchForElements(Run.TagText, Start, n);
    ScanTagPiece(Run.TagText, Start, n, Closed);
    Source.Index += static_cast<int32_t>(n);
    if (Source.Index == Source.Count) Refill(Source, Run.Status);
    if (Closed) break;
  }
  if (Run.Options.SkipScripts) FollowSkippedElements(Run.TagText);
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
  Ref.Utf8 = Run.Options.Utf8;
  bool Read = Run.AttrValue.StreamOut([&](const char* Bytes, std::size_t Count) { DecodePiece(Ref, Bytes, Count, Out); });
  if (Ref.Length > 0) Abandon(Ref, Out);
  if (!Read) return FailHolding(Run);
  Put(Run.Out, "\r\n");
}

// The paragraph is not empty: write what goes in front of its text.
void BeginParagraph(RunState& Run) {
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

// Skips, eight bytes at a time, the bytes from p on that the text phase
// keeps as they are: all but '<', '&', CR, LF and a space after a space.
// Stops early (at worst at p) where a byte needs a closer look.
const char* SkipKept(const char* p, const char* End, bool SpaceBefore) {
  if constexpr (std::endian::native != std::endian::little) return p;
  constexpr uint64_t Ones = 0x0101010101010101ull, Low7 = 0x7F7F7F7F7F7F7F7Full;
  // The high bit of each byte of x that is zero.
  auto Zero = [](uint64_t x) { return ~(((x & Low7) + Low7) | x | Low7); };
  while (End - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    uint64_t Space = Zero(w ^ (Ones * ' '));
    uint64_t Stop = Zero(w ^ (Ones * '<')) | Zero(w ^ (Ones * '&')) | Zero(w ^ (Ones * '\r')) |
                    Zero(w ^ (Ones * '\n')) | (Space & (Space << 8 | (SpaceBefore ? 0x80 : 0)));
    if (Stop != 0) return p + std::countr_zero(Stop) / 8;
    SpaceBefore = (w >> 56) == ' ';
    p += 8;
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
        if (Feed(Ref, c, Out)) {
          ++p;
          continue;
        }
      }
      // A run of kept bytes, put out in one piece.
      const char* q = SkipKept(p, End, Run.SpacePending);
      while (q < End) {
        unsigned char k = TextBytes[static_cast<unsigned char>(*q)];
        if (k == Plain || (k == Space && (q == p ? !Run.SpacePending : q[-1] != ' '))) {
          ++q;
          continue;
        }
        break;
      }
      if (q > p) {
        if (!Run.TextRunStarted) BeginParagraph(Run);
        Put(Run.Out, p, static_cast<std::size_t>(q - p));
        Run.SpacePending = q[-1] == ' ';
        p = q;
        if (p == End) break;
      }
      c = static_cast<unsigned char>(*p++);
      if (c == '<') {
        Ended = true;
        break;
      }
      if (c == '&') {
        if (!Run.TextRunStarted) BeginParagraph(Run);
        Begin(Ref, false);
        Run.SpacePending = false;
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

}  // namespace

// ---------------------------------------------------------------------------
// Entry points.

TagClass ClassifyTag(std::string_view TagText) {
  TagScan Tag;
  ScanTagPiece(Tag, TagText.data(), TagText.size(), true);
  TagClass Class;
  std::string_view Prefix;
  HeldValue Value;
  FinishTag(Tag, Class.Breaks, Prefix, Value, Class.IsTitle);
  if (!Prefix.empty()) {
    Class.AttrLine.assign(Prefix);
    Value.StreamOut([&Class](const char* Bytes, std::size_t Count) { Class.AttrLine.append(Bytes, Count); });
  }
  return Class;
}

void DecodeEntities(std::string& Text, const ConvertOptions& Options) {
  const void* First = std::memchr(Text.data(), '&', Text.size());
  if (First == nullptr) return;
  std::size_t Done = static_cast<std::size_t>(static_cast<const char*>(First) - Text.data());
  std::string Result(Text, 0, Done);
  auto Out = [&Result](const char* Bytes, std::size_t Count) { Result.append(Bytes, Count); };
  Reference Ref;
  Ref.Utf8 = Options.Utf8;
  DecodePiece(Ref, Text.data() + Done, Text.size() - Done, Out);
  if (Ref.Length > 0) Abandon(Ref, Out);
  Text = std::move(Result);
}

ConvertStatus ConvertStream(int64_t Size, PageReader Reader, TextWriter Writer,
                            const ConvertOptions& Options) noexcept {
  std::unique_ptr<RunState> Run;
  try {
    Run = std::make_unique<RunState>();
    Run->Options = Options;
    Run->TextRunReference.Utf8 = Options.Utf8;
    Run->Source.Reader = Reader;
    Run->Source.Size = Size;
    Run->Out.Writer = Writer;
    Run->Out.Status = &Run->Status;
    Refill(Run->Source, Run->Status);
    while (!Exhausted(Run->Source)) {
      TagPhase(*Run);
      TextPhase(*Run);
    }
    Flush(Run->Out);
    return Run->Status;
  } catch (...) {
    // Only allocation throws in the run (the callbacks are caught where they
    // are called). What was converted until then is written out; a temporary
    // file goes with the run's state.
    if (!Run) return ConvertStatus::OutOfMemory;
    Note(Run->Status, ConvertStatus::OutOfMemory);
    Flush(Run->Out);
    return Run->Status;
  }
}

namespace {

int32_t ReadPage(void* Context, char* Buffer, int32_t Count) {
  return platform::ReadSource(*static_cast<platform::SourceFile*>(Context), Buffer, Count);
}

bool WriteText(void* Context, const char* Bytes, std::size_t Count) {
  return platform::WriteText(*static_cast<platform::TextFile*>(Context), Bytes, Count);
}

bool DropText(void*, const char*, std::size_t) { return false; }

ConvertStatus ConvertFiles(const std::string& Source, const std::string& Destination,
                           const ConvertOptions& Options) {
  if (Destination.empty()) return ConvertStatus::NoDestination;
  // Emptying the text file would empty the page before it is read. The names
  // answer first (also where the text file cannot be opened for writing);
  // the open files decide before anything is emptied, so a name changed in
  // between cannot deceive the guard.
  if (platform::IsSameFile(Source, Destination)) return ConvertStatus::SameFile;

  platform::TextFile Text;
  bool Created = platform::OpenText(Destination, Text);
  platform::SourceFile Page;
  const bool Opened = platform::OpenSource(Source, Page);
  if (Created && (Opened ? platform::IsSameFile(Page, Text) : platform::IsSameFile(Source, Text))) {
    platform::CloseText(Text);
    if (Opened) platform::CloseSource(Page);
    return ConvertStatus::SameFile;
  }
  if (Created && !platform::TruncateText(Text)) {
    platform::CloseText(Text);
    Created = false;
  }
  if (!Opened) {
    if (Created) platform::CloseText(Text);
    return Created ? ConvertStatus::SourceNotOpened : ConvertStatus::DestinationFailed;
  }
  // Without a text file the page is still read to its end; the text is lost.
  TextWriter Writer = Created ? TextWriter{&Text, WriteText} : TextWriter{nullptr, DropText};
  ConvertStatus Status = ConvertStream(Page.Size, PageReader{&Page, ReadPage}, Writer, Options);
  bool Closed = !Created || platform::CloseText(Text);
  platform::CloseSource(Page);
  if (!Created) return ConvertStatus::DestinationFailed;
  if (Status == ConvertStatus::Done && !Closed) return ConvertStatus::DestinationFailed;
  return Status;
}

}  // namespace

ConvertStatus ConvertPage(const std::string& Source, const std::string& Destination,
                          const ConvertOptions& Options) noexcept {
  // The run and the file layer catch what they throw; this is the last
  // guard, so the caller never sees an exception.
  try {
    return ConvertFiles(Source, Destination, Options);
  } catch (...) {
    return ConvertStatus::OutOfMemory;
  }
}

}  // namespace htm2txt
