// The conversion as a literal procedure. The tables are written out again here
// rather than taken from convert/htm2txt.h, so a slip in either copy shows up
// as a difference.
#include "tests/reference/literal.h"

#include <array>
#include <cstdint>
#include <vector>

namespace literal {

namespace {

// ---------------------------------------------------------------------------
// Byte-string helpers, with 1-based positions.

std::string UpperCase(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

std::string LowerCase(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

// Position of the first occurrence of Needle in Haystack at or after From, 0
// when there is none or either is empty.
int64_t Find(const std::string& Needle, const std::string& Haystack, int64_t From = 1) {
  if (Needle.empty() || Haystack.empty()) return 0;
  const size_t at = Haystack.find(Needle, static_cast<size_t>(From - 1));
  return at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Count bytes from position Start, clamped to the end.
std::string Copy(const std::string& S, int64_t Start, int64_t Count) {
  if (Start < 1 || Count <= 0 || Start > static_cast<int64_t>(S.size())) return "";
  return S.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(Count));
}

const std::string CRLF = "\r\n";
const char Quote = '"';

// ---------------------------------------------------------------------------
// Tag classification tables.

const std::array<std::string, 37> BreakTags = {
    "P",  "/P",   "BR",  "CENTER", "/CENTER", "HR",       "LI",        "TABLE", "/TABLE", "DIR",
    "/DIR", "DIV", "/DIV", "FORM",  "/FORM",   "FRAME",    "FRAMESET",  "/FRAMESET", "H1", "H2",
    "H3", "H4",   "H5",  "H6",     "H7",      "/H1",      "/H2",       "/H3",   "/H4",    "/H5",
    "/H6", "/H7", "OL",  "/OL",    "TR",      "UL",       "/UL",
};

struct Special {
  std::string Marker;
  std::string Prefix;
};
const std::array<Special, 3> Specials = {{
    {std::string("ALT=") + Quote, "Image: "},
    {Quote + std::string("DESCRIPTION") + Quote + " CONTENT=" + Quote, "Description: "},
    {Quote + std::string("KEYWORDS") + Quote + " CONTENT=" + Quote, "Keywords: "},
}};

const std::string TitleTag = "TITLE>";

// Elements whose text is skipped with the SkipScripts option: the name that
// opens one at the start of the upper-cased tag, and the text whose tag
// closes it.
struct Skipped {
  std::string Name;
  std::string Closer;
};
const std::array<Skipped, 2> SkippedElements = {{{"SCRIPT", "/SCRIPT"}, {"STYLE", "/STYLE"}}};

// A byte that may follow the name in the tag that opens the element.
bool EndsOpeningName(const std::string& c) { return c == " " || c == ">" || c == "/"; }

// ---------------------------------------------------------------------------
// Entity table, built from its description: seven fixed rows, the 30 letter
// names for the capitals 0xC0..0xDE (0xD7 left out) and szlig for 0xDF, then
// the same 30 names for the small letters 0xE0..0xFE (0xF7 left out) and yuml
// for 0xFF.

struct Entity {
  std::string Name;
  unsigned char Ch;
};

std::vector<Entity> MakeEntities() {
  std::vector<Entity> rows = {
      {"&quot;", 0x22}, {"&amp;", 0x26}, {"&lt;", 0x3C},  {"&gt;", 0x3E},
      {"&nbsp;", 0x20}, {"&copy;", 0xA9}, {"&shy;", 0xAD},
  };
  const std::array<std::string, 30> letters = {
      "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
      "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
      "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "oslash",
      "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",
  };
  unsigned ch = 0xC0;
  for (const std::string& name : letters) {
    if (ch == 0xD7) ++ch;
    rows.push_back({"&" + name + ";", static_cast<unsigned char>(ch++)});
  }
  rows.push_back({"&szlig;", 0xDF});
  ch = 0xE0;
  for (const std::string& name : letters) {
    if (ch == 0xF7) ++ch;
    rows.push_back({"&" + name + ";", static_cast<unsigned char>(ch++)});
  }
  rows.push_back({"&yuml;", 0xFF});
  return rows;
}

const std::vector<Entity> Entities = MakeEntities();

// Which occurrences a row may take, by its 1-based number: the capital-letter
// rows only a reference whose first letter is a capital, the small-letter rows
// every other, the rest any.
bool RowTakes(size_t Row, const std::string& Text, int64_t At) {
  const char first = Copy(Text, At + 1, 1)[0];
  const bool capital = first >= 'A' && first <= 'Z';
  if (Row >= 8 && Row <= 37) return capital;
  if (Row >= 39 && Row <= 68) return !capital;
  return true;
}

// ---------------------------------------------------------------------------
// The byte source over a page in memory: chunks of 20480 bytes, Size taken
// once at open, Count = 0 once the last byte has been taken.

constexpr int32_t ChunkSize = 20480;

struct ByteSource {
  const std::string* Page = nullptr;
  int64_t Position = 0;  // bytes read from the page so far
  std::array<char, ChunkSize + 1> Buffer{};  // used from index 1
  int64_t Size = 0;
  int32_t Count = 0;
  int32_t Index = 1;

  void Open(const std::string& P) {
    Page = &P;
    Size = static_cast<int64_t>(P.size());
    Refill();
  }
  void Refill() {
    int64_t want = Size - Position;
    if (want > ChunkSize) want = ChunkSize;
    Page->copy(&Buffer[1], static_cast<size_t>(want), static_cast<size_t>(Position));
    Count = static_cast<int32_t>(want);
    Position += Count;
    Index = 1;
  }
  char Take() {
    const char c = Buffer[static_cast<size_t>(Index)];
    if (Index == Count)
      Refill();
    else
      Index = Index + 1;
    return c;
  }
  bool Exhausted() const { return Count == 0; }
};

}  // namespace

// The Latin-1 character Ch as UTF-8: one byte below 0x80, else two.
std::string Utf8Of(unsigned char Ch) {
  if (Ch < 0x80) return std::string(1, static_cast<char>(Ch));
  return std::string(1, static_cast<char>(0xC0 + Ch / 64)) + static_cast<char>(0x80 + Ch % 64);
}

// ---------------------------------------------------------------------------

htm2txt::TagClass ClassifyTag(const std::string& TagText) {
  htm2txt::TagClass result;
  const std::string TagUpper = UpperCase(TagText);

  result.Breaks = false;
  for (const std::string& row : BreakTags) {
    if (Find(row, TagUpper) != 0) {
      result.Breaks = true;
      break;
    }
  }

  result.AttrLine = "";
  for (const Special& s : Specials) {
    const int64_t p = Find(s.Marker, TagUpper);
    if (p == 0) continue;
    const int64_t from = p + static_cast<int64_t>(s.Marker.size());
    const std::string Rest = Copy(TagText, from, static_cast<int64_t>(TagText.size()) - from + 1);
    const int64_t q = Find(std::string(1, Quote), Rest);
    const std::string Value = Copy(Rest, 1, q - 1);
    if (!Value.empty()) result.AttrLine = s.Prefix + Value;
  }

  result.IsTitle = Copy(TagUpper, 1, 6) == TitleTag;
  return result;
}

void DecodeEntities(std::string& Text, const htm2txt::ConvertOptions& Options) {
  for (size_t row = 1; row <= Entities.size(); ++row) {
    const Entity& e = Entities[row - 1];
    const int64_t len = static_cast<int64_t>(e.Name.size());
    for (;;) {
      const std::string Lower = LowerCase(Text);
      // The first occurrence this row takes, searching from the beginning.
      int64_t p = Find(e.Name, Lower);
      while (p != 0 && !RowTakes(row, Text, p)) p = Find(e.Name, Lower, p + 1);
      if (p == 0) break;
      const std::string Replacement = Options.Utf8 ? Utf8Of(e.Ch) : std::string(1, static_cast<char>(e.Ch));
      Text = Copy(Text, 1, p - 1) + Replacement +
             Copy(Text, p + len, static_cast<int64_t>(Text.size()) - (p + len) + 1);
    }
  }
}

std::string ConvertBytes(const std::string& Page, const htm2txt::ConvertOptions& Options) {
  std::string Destination;

  bool FirstWrite = true;
  bool TitlePending = false;
  bool BreakPending = false;
  bool SpacePending = false;
  std::string TagText, AttrLine, TextRun;
  std::string SkippingUntil;  // the closer of the element being skipped, "" when none

  ByteSource Source;
  Source.Open(Page);

  while (!Source.Exhausted()) {
    // Tag phase. On the first pass this also takes any text before the first
    // '<', and the '<' itself.
    TagText = "";
    while (!Source.Exhausted()) {
      const char c = Source.Take();
      TagText += c;
      if (c == '>') break;
    }

    // Classification.
    const htm2txt::TagClass tag = ClassifyTag(TagText);
    if (tag.Breaks) BreakPending = true;
    AttrLine = tag.AttrLine;
    if (tag.IsTitle) TitlePending = true;

    // Scripts and styles. The tag that opens an element is not searched for
    // its closer; while one is skipped, no other opens.
    if (Options.SkipScripts) {
      const std::string TagUpper = UpperCase(TagText);
      if (SkippingUntil.empty()) {
        for (const Skipped& e : SkippedElements) {
          const int64_t n = static_cast<int64_t>(e.Name.size());
          if (Copy(TagUpper, 1, n) == e.Name && EndsOpeningName(Copy(TagUpper, n + 1, 1))) SkippingUntil = e.Closer;
        }
      } else if (Find(SkippingUntil + " ", TagUpper) != 0 || Find(SkippingUntil + ">", TagUpper) != 0) {
        SkippingUntil = "";
      }
    }

    // Text phase. In a skipped element the bytes are taken and dropped, and
    // SpacePending stays as it was.
    TextRun = "";
    while (!Source.Exhausted()) {
      const char c = Source.Take();
      if (c == '<') break;
      if (!SkippingUntil.empty()) continue;
      if (c == 13 || c == 10) continue;
      if (c == ' ') {
        if (!SpacePending) TextRun += c;
        SpacePending = true;
      } else {
        TextRun += c;
        SpacePending = false;
      }
    }

    // Paragraph assembly.
    if (TitlePending) {
      AttrLine = "";
      TextRun = "Title: " + TextRun + CRLF + CRLF + "Content:" + CRLF;
      TitlePending = false;
    }
    if (!AttrLine.empty()) TextRun = AttrLine + CRLF + TextRun;
    if (!TextRun.empty()) {
      if (BreakPending) {
        if (!FirstWrite) TextRun = CRLF + TextRun;
        BreakPending = false;
      }
      literal::DecodeEntities(TextRun, Options);
      Destination += TextRun;
      FirstWrite = false;
    }
  }
  return Destination;
}

}  // namespace literal
