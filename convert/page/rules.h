// The rules the page's own text applies, with their tables, for the run and
// for the tests that hold it against the literal reference. Internal: the
// public header is convert/htm2txt.h.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "convert/htm2txt.h"

namespace htm2txt {

// Where each rule is decided, and in which file of convert/. A tag or
// reference that lies wholly in its chunk (nearly all of them) is decided
// straight from the chunk, 16 bytes at a time; one that crosses a chunk
// border goes piece by piece. Each of these functions names its rule in the
// first line of its comment (in the header, for one declared there).
//
//   rule                            in the chunk            across chunks           file
//   a tag runs up to its first '>'  FindTagEnd, TagPhase    TagPhase                run.cpp
//   break: the upper-cased tag      BreakRowLanes,          HoldsBreakTag (from     tag_rules.h, .cpp
//     holds a BreakTags row         HoldsBreakRowInChunk    ScanTagPiece)
//     anywhere
//   attribute line: a Specials      CaptureInChunk          MarkerEndsAt (from      tag_rules.h, .cpp
//     marker, its value up to the                           ScanTagPiece)
//     next double quote
//   title: the upper-cased tag      ClassifyInChunk,        FinishTag               tag_rules.h, .cpp
//     begins with TitleTag          ClassifyInBlock
//   text: '<' ends it, CR and LF    TextStops, TextPhase    KeptUpTo                run.cpp
//     dropped, a space after a
//     kept space dropped
//   references: the Entities rows   DecodeInChunk           Feed                    entity_decoding.h
//   paragraph: a pending break,     BeginParagraph, TextPhase                       run.cpp
//     the title block, the
//     attribute line
//   SkipScripts: skipped elements   FollowElementsInChunk   WatchForElements,       tag_rules.h, .cpp
//                                                           FollowSkippedElements
//     (their text runs are dropped by SkipTextRun, run.cpp)
//
// ShortPairs (run.cpp) takes the commonest pairs, a tag of at most 16
// bytes and an empty or short text run up to its '<', in one loop with the
// same tests (ClassifyInBlock for the tag, as in TagPhase). The 16-byte
// blocks they test are in chars/block.h; the page's chunks and the text's buffer
// in source/run_io.h.

// Tags that start a new line: a tag breaks when its upper-cased text holds any
// row anywhere (so HREF breaks through HR, SPAN through P, STRONG through TR).
inline constexpr std::array<std::string_view, 37> BreakTags = {
    "P",         "/P",        "BR",        "CENTER",    "/CENTER",   "HR",        "LI",        "TABLE",
    "/TABLE",    "DIR",       "/DIR",      "DIV",       "/DIV",      "FORM",      "/FORM",     "FRAME",
    "FRAMESET",  "/FRAMESET", "H1",        "H2",        "H3",        "H4",        "H5",        "H6",
    "H7",        "/H1",       "/H2",       "/H3",       "/H4",       "/H5",       "/H6",       "/H7",
    "OL",        "/OL",       "TR",        "UL",        "/UL",
};

// Attribute values written as labelled lines, found in exactly this form in
// the upper-cased tag. A later row's line replaces an earlier one's.
struct SpecialReplacements {
  std::string_view Marker;
  std::string_view Prefix;
};
inline constexpr std::array<SpecialReplacements, 3> Specials = {{
    {"ALT=\"", "Image: "},
    {"\"DESCRIPTION\" CONTENT=\"", "Description: "},
    {"\"KEYWORDS\" CONTENT=\"", "Keywords: "},
}};

// A tag whose upper-cased text begins with this is the title tag.
inline constexpr std::string_view TitleTag = "TITLE>";

// Named references and the Latin-1 byte each becomes. Names are stored in
// lower case and found whatever their case. The letter names appear twice:
// a reference whose first letter is a capital takes the first (capital) row,
// any other the second (small) row.
struct EntityRow {
  std::string_view Name;
  unsigned char Ch;
};
inline constexpr std::array<EntityRow, 69> Entities = {{
    {"&quot;", 0x22},   {"&amp;", 0x26},    {"&lt;", 0x3C},     {"&gt;", 0x3E},
    {"&nbsp;", 0x20},   {"&copy;", 0xA9},   {"&shy;", 0xAD},
    // capital letters 0xC0..0xDE without 0xD7, then 0xDF
    {"&agrave;", 0xC0}, {"&aacute;", 0xC1}, {"&acirc;", 0xC2},  {"&atilde;", 0xC3},
    {"&auml;", 0xC4},   {"&aring;", 0xC5},  {"&aelig;", 0xC6},  {"&ccedil;", 0xC7},
    {"&egrave;", 0xC8}, {"&eacute;", 0xC9}, {"&ecirc;", 0xCA},  {"&euml;", 0xCB},
    {"&igrave;", 0xCC}, {"&iacute;", 0xCD}, {"&icirc;", 0xCE},  {"&iuml;", 0xCF},
    {"&eth;", 0xD0},    {"&ntilde;", 0xD1}, {"&ograve;", 0xD2}, {"&oacute;", 0xD3},
    {"&ocirc;", 0xD4},  {"&otilde;", 0xD5}, {"&ouml;", 0xD6},   {"&oslash;", 0xD8},
    {"&ugrave;", 0xD9}, {"&uacute;", 0xDA}, {"&ucirc;", 0xDB},  {"&uuml;", 0xDC},
    {"&yacute;", 0xDD}, {"&thorn;", 0xDE},  {"&szlig;", 0xDF},
    // small letters 0xE0..0xFF without 0xF7
    {"&agrave;", 0xE0}, {"&aacute;", 0xE1}, {"&acirc;", 0xE2},  {"&atilde;", 0xE3},
    {"&auml;", 0xE4},   {"&aring;", 0xE5},  {"&aelig;", 0xE6},  {"&ccedil;", 0xE7},
    {"&egrave;", 0xE8}, {"&eacute;", 0xE9}, {"&ecirc;", 0xEA},  {"&euml;", 0xEB},
    {"&igrave;", 0xEC}, {"&iacute;", 0xED}, {"&icirc;", 0xEE},  {"&iuml;", 0xEF},
    {"&eth;", 0xF0},    {"&ntilde;", 0xF1}, {"&ograve;", 0xF2}, {"&oacute;", 0xF3},
    {"&ocirc;", 0xF4},  {"&otilde;", 0xF5}, {"&ouml;", 0xF6},   {"&oslash;", 0xF8},
    {"&ugrave;", 0xF9}, {"&uacute;", 0xFA}, {"&ucirc;", 0xFB},  {"&uuml;", 0xFC},
    {"&yacute;", 0xFD}, {"&thorn;", 0xFE},  {"&yuml;", 0xFF},
}};

// What a tag means to the run.
struct TagClass {
  bool Breaks = false;   // the tag starts a new line
  std::string AttrLine;  // "Image: ...", "Description: ..." or "Keywords: ...", or ""
  bool IsTitle = false;  // the text after the tag is the page title
};

// Classifies one whole tag as read (without its opening '<', with its '>').
// The run itself classifies tags while they stream by, with the same result.
TagClass ClassifyTag(std::string_view TagText);

// Replaces the named references in Text, in place, by their bytes (with
// Options.Utf8, a byte from 0x80 on as its two UTF-8 bytes). A reference that
// decoding produces is decoded too ("&amp;lt;" gives "<"), except a "&quot;"
// made that way. Linear in the length of Text.
void DecodeEntities(std::string& Text, const ConvertOptions& Options = {});

// ASCII case folding, as every rule compares: only a-z and A-Z change, so
// lengths never do.

constexpr unsigned char ToUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }
constexpr unsigned char ToLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
// Setting 0x20 lower-cases a letter and makes no other byte one.
constexpr bool IsLetter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') <= 'z' - 'a'; }

// Does Upper (already upper-case) stand at s, compared without case?
inline bool MatchesUpper(const char* s, std::string_view Upper) {
  for (std::size_t i = 0; i < Upper.size(); ++i)
    if (ToUpper(static_cast<unsigned char>(s[i])) != static_cast<unsigned char>(Upper[i])) return false;
  return true;
}

}  // namespace htm2txt
