// The encodings of the reading text: labels, a page per decoder, malformed
// input, pieces of any size, the prescan and the choice of a page's encoding.
// Expected text comes from the Encoding Standard's indexes (and from
// Python's codecs where they agree with it).
#include "convert/encoding/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/encoding/tables.h"
#include "tests/valid_utf8.h"

namespace htm2txt::encoding {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// An unknown label is recorded as a failure but doesn't stop the test. The fallback value avoids
// reading an empty optional, and the comparison that follows then runs on the replacement
// encoding.
Encoding MustLabel(std::string_view Label) {
  const std::optional<Encoding> E = FromLabel(Label);
  EXPECT_TRUE(E) << Label;
  return E.value_or(Encoding::Replacement);
}

// DecodeInPieces and ReadPage put this text in the output string first and check it afterwards, so
// a decoder that cleared or overwrote the caller's string would be caught.
constexpr std::string_view Kept = "kept:";

// The bytes decoded in pieces that end at each of Ends (then the rest).
std::string DecodeInPieces(Encoding E, std::string_view In, const std::vector<std::size_t>& Ends) {
  // One decoder serves all the pieces, since a sequence cut by a border must be finished with the
  // bytes of the next piece. Ends must rise and stay within In: End - From is unsigned and would
  // wrap to a huge length otherwise.
  Decoder D(E);
  std::string Out(Kept);  // the decoder appends to what the caller has
  std::size_t From = 0;
  for (std::size_t End : Ends) {
    D.Decode(In.data() + From, End - From, Out);
    From = End;
  }
  // The rest may be empty, as when the last end is In.size(); the decoder then has to accept a
  // call with no bytes.
  D.Decode(In.data() + From, In.size() - From, Out);
  // Finish has to follow the last piece. Until then a lead byte at the end, as in "a\x81" for
  // Shift_JIS, might still get its trail; here it becomes U+FFFD.
  D.Finish(Out);
  EXPECT_EQ(Out.substr(0, Kept.size()), Kept);
  return Out.substr(Kept.size());
}

std::string Decode(Encoding E, std::string_view In) { return DecodeInPieces(E, In, {}); }

// The ends are 1 to Size - 1, and the caller's final call takes the last byte: a size of 3 gives
// {1, 2}. Sizes 0 and 1 give no ends at all, so the input goes in as a single piece.
std::vector<std::size_t> EveryByte(std::size_t Size) {
  std::vector<std::size_t> Ends;
  for (std::size_t I = 1; I < Size; ++I) Ends.push_back(I);
  return Ends;
}

// ---- Labels -------------------------------------------------------------

TEST(Labels, FindTheirEncodingInAnyCaseAndSpacing) {
  struct Case {
    std::string_view Label;
    // An empty optional means that the label must not be found. That differs from
    // Encoding::Replacement, which is a real result for labels such as "hz-gb-2312".
    std::optional<Encoding> Expected;
  } Cases[] = {
      {"utf-8", Encoding::Utf8},
      {"  UTF8\t\n", Encoding::Utf8},
      {"unicode-1-1-utf-8", Encoding::Utf8},
      {"latin1", Encoding::Windows1252},
      {"ISO-8859-1", Encoding::Windows1252},
      {"us-ascii", Encoding::Windows1252},
      {"\fcp1252\r", Encoding::Windows1252},
      {"iso-8859-8-i", Encoding::Iso8859_8I},
      {"csisolatin9", Encoding::Iso8859_15},
      {"koi8-ru", Encoding::Koi8U},
      {"x-mac-ukrainian", Encoding::XMacCyrillic},
      {"dos-874", Encoding::Windows874},
      {"x-cp1251", Encoding::Windows1251},
      {"GB2312", Encoding::Gbk},
      {"x-gbk", Encoding::Gbk},
      {"gb18030", Encoding::Gb18030},
      {"big5-hkscs", Encoding::Big5},
      {"x-euc-jp", Encoding::EucJp},
      {"csiso2022jp", Encoding::Iso2022Jp},
      {"Windows-31J", Encoding::ShiftJis},
      {"sjis", Encoding::ShiftJis},
      {"ks_c_5601-1987", Encoding::EucKr},
      {"iso-2022-kr", Encoding::Replacement},
      {"hz-gb-2312", Encoding::Replacement},
      {"utf-16", Encoding::Utf16Le},
      {"ucs-2", Encoding::Utf16Le},
      {"unicodefffe", Encoding::Utf16Be},
      {"x-user-defined", Encoding::XUserDefined},
      // Unknown: no such label, inner spaces, other whitespace, too long.
      {"replacement", Encoding::Replacement},
      {"utf-7", std::nullopt},
      {"utf 8", std::nullopt},
      {"\vutf-8", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"latin1latin1latin1latin1", std::nullopt},
      {"utf-8\0"sv, std::nullopt},
  };
  // The quotes round the label keep an empty or blank one visible in the message.
  for (const Case& C : Cases) EXPECT_EQ(FromLabel(C.Label), C.Expected) << "label '" << C.Label << "'";
}

TEST(Labels, EveryLabelOfTheStandardIsFoundUpperCasedToo) {
  // The expected values come from the table that the library itself provides, so this test checks
  // the lookup over all its entries; the rows above check chosen labels against values written by
  // hand.
  for (const tables::LabelEntry& L : tables::Labels) {
    std::string Upper(L.Label);
    // Raises the letters a to z and leaves digits and punctuation alone, with no locale involved:
    // "koi8-r" becomes "KOI8-R".
    for (char& C : Upper) C = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
    EXPECT_EQ(FromLabel(L.Label), L.Of) << L.Label;
    EXPECT_EQ(FromLabel(Upper), L.Of) << Upper;
  }
}

TEST(Labels, NamesAreTheStandardsAndEachIsALabel) {
  EXPECT_EQ(NameOf(Encoding::Utf8), "UTF-8");
  EXPECT_EQ(NameOf(Encoding::Windows1251), "windows-1251");
  EXPECT_EQ(NameOf(Encoding::ShiftJis), "Shift_JIS");
  EXPECT_EQ(NameOf(Encoding::XUserDefined), "x-user-defined");
  // The cast relies on the enumerators running from 0 to EncodingCount - 1 without gaps. Each name
  // must lead back to its own encoding, so a name given to the wrong enumerator fails here even if
  // it is a valid label.
  for (std::size_t I = 0; I < tables::EncodingCount; ++I) {
    const auto E = static_cast<Encoding>(I);
    EXPECT_EQ(FromLabel(NameOf(E)), E) << NameOf(E);
  }
  EXPECT_EQ(NameOf(Reason::Meta), "meta");
  EXPECT_EQ(NameOf(Reason::ByteOrderMark), "bom");
}

// ---- Decoders -------------------------------------------------------------

struct DecoderCase {
  std::string_view Label;
  // Rows with zero bytes, such as the UTF-16 ones, need the sv suffix, because a plain character
  // pointer would end at the first zero. Some literals are split, as in "\xA9" "e", because a hex
  // escape takes in all the hex digits that follow and would swallow the e.
  std::string_view Bytes;
  // The text as UTF-8, which is what the decoders write whatever they read.
  std::string_view Expected;
};

// A page per decoder. The windows-1252 one holds the bytes 0x80-0x9F that
// the Standard's index maps (and Python's cp1252 does not); gb18030 holds a
// four-byte sequence and one from the ranges; Big5 two of the pointers that
// give two code points; Shift_JIS a EUDC pair; EUC-JP a JIS X 0212 one.
const DecoderCase Pages[] = {
    {"utf-8", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, \xE6\x9D\xB1\xE4\xBA\xAC, \xF0\x9F\x98\x80"sv, "Crème brûlée, 東京, 😀"},
    {"windows-1252", "Cr\xE8me Br\xFBl\xE9" "e \x80 \x85 \x91quoted\x92 \x81\x8D\x8F\x90\x9D \x9F"sv, "Crème Brûlée € … ‘quoted’ \u0081\u008D\u008F\u0090\u009D Ÿ"},
    {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"sv, "Привет, мир"},
    {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2"sv, "Привет, мир"},
    {"iso-8859-2", "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1"sv, "Zażółć gęślą jaźń"},
    {"iso-8859-7", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1"sv, "Καλημέρα"},
    {"windows-874", "\xCA\xC7\xD1\xCA\xB4\xD5"sv, "สวัสดี"},
    {"ibm866", "\x8F\xE0\xA8\xA2\xA5\xE2"sv, "Привет"},
    {"macintosh", "Caf\x8E \xAD \xB9"sv, "Café ≠ π"},
    {"shift_jis", "\x93\xFA\x96{\x8C\xEA\x82\xCC\x83" "e\x83L\x83X\x83g\x81" "A\xB6\xC0\xB6\xC5\xF0@"sv, "日本語のテキスト、ｶﾀｶﾅ\uE000"},
    {"euc-jp", "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8\xA1\xA2\x8E\xB6\x8E\xC0\x8E\xB6\x8E\xC5\x8F\xB0\xA1"sv, "日本語のテキスト、ｶﾀｶﾅ丂"},
    {"iso-2022-jp", "\x1B$BF|K\x5C" "8l\x1B(B \x1B(I6@6E\x1B(J\x5C~\x1B(B"sv, "日本語 ｶﾀｶﾅ¥‾"},
    {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE \xC5\xD8\xBD\xBA\xC6\xAE"sv, "한국어 텍스트"},
    {"gbk", "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4"sv, "简体中文"},
    {"gb18030", "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4 \xA8\xA6 \x95" "2\x82" "6"sv, "简体中文 é 𠀀"},
    {"big5", "\xC1" "c\xC5\xE9\xA4\xA4\xA4\xE5\x88" "b\x88" "d"sv, "繁體中文Ê\u0304Ê\u030C"},
    {"utf-16le", "A\x00 \x00\xE9\x00 \x00=\xD8\x00\xDE"sv, "A é 😀"},
    {"utf-16be", "\x00" "A\x00 \x00\xE9\x00 \xD8=\xDE\x00"sv, "A é 😀"},
    {"x-user-defined", "a\x80\xFF"sv, "a\uF780\uF7FF"},
    {"replacement", "abc"sv, "\uFFFD"},
};

// Several rows share a label, so each also has a name for the failure message.
struct MalformedCase {
  std::string_view Label;
  std::string_view Name;
  std::string_view Bytes;
  // How many U+FFFD appear matters as much as where. In UTF-8 the bytes E2 82 before "A" are a
  // good start cut short and give one; in E0 80 80 the second byte can't follow E0, so each byte
  // gives its own. In gb18030 the bytes 81 30 81 78 fail at the 78: the 81 becomes U+FFFD, "0" is
  // read again as itself, and 81 78 then makes a pair.
  std::string_view Expected;
};

// Invalid input gives U+FFFD where the Standard's algorithms give it; an
// ASCII byte that ends a sequence early is read again.
const MalformedCase Malformed[] = {
    {"shift_jis", "lead then ASCII", "\x81 x"sv, "\uFFFD x"},
    {"shift_jis", "lone 0xA0 and 0xFD", "\xA0\xFD"sv, "\uFFFD\uFFFD"},
    {"shift_jis", "lead at end", "a\x81"sv, "a\uFFFD"},
    {"shift_jis", "unmapped pair", "\x85@"sv, "\uFFFD@"},
    {"euc-jp", "0x8E then ASCII", "\x8E" "A"sv, "\uFFFDA"},
    {"euc-jp", "jis0212 unmapped", "\x8F\xA1\xA1"sv, "\uFFFD"},
    {"euc-jp", "lead at end", "\xB0"sv, "\uFFFD"},
    {"euc-jp", "0x8F then ASCII", "\x8F" "A"sv, "\uFFFDA"},
    {"iso-2022-jp", "escape at end", "a\x1B"sv, "a\uFFFD"},
    {"iso-2022-jp", "two escapes in a row", "\x1B(B\x1B$BF|"sv, "\uFFFD日"},
    {"iso-2022-jp", "unknown escape", "\x1B(Zx"sv, "\uFFFD(Zx"},
    {"iso-2022-jp", "shift out", "a\x0E" "b"sv, "a\uFFFDb"},
    {"iso-2022-jp", "trail cut by escape", "\x1B$BF\x1B(Bx"sv, "\uFFFDx"},
    {"iso-2022-jp", "lead at end", "\x1B$BF"sv, "\uFFFD"},
    {"iso-2022-jp", "escape start then ASCII", "\x1Bx"sv, "\uFFFDx"},
    {"iso-2022-jp", "escape cut at end", "\x1B$"sv, "\uFFFD$"},
    {"euc-kr", "lead then ASCII", "\x81 x"sv, "\uFFFD x"},
    {"euc-kr", "unmapped pair", "\xC9\xA1"sv, "\uFFFD"},
    {"euc-kr", "0x80 and 0xFF", "\x80\xFF"sv, "\uFFFD\uFFFD"},
    {"gb18030", "four-byte cut by a letter", "\x81" "0\x81x"sv, "\uFFFD0亁"},
    {"gb18030", "two then non-lead", "\x81" "0x"sv, "\uFFFD0x"},
    {"gb18030", "four-byte past the ranges", "\x84" "1\xA5" "0"sv, "\uFFFD"},
    {"gb18030", "lead then DEL", "\x81\x7F"sv, "\uFFFD\x7F"},
    {"gb18030", "0xFF", "\xFF"sv, "\uFFFD"},
    {"gb18030", "0x80 is the euro", "\x80"sv, "€"},
    {"gb18030", "cut at end", "\x81" "0\x81"sv, "\uFFFD"},
    {"gb18030", "pointer 7457", "\x81" "5\xF4" "7"sv, "\uE7C7"},
    {"big5", "lead then DEL", "\x81\x7F"sv, "\uFFFD\x7F"},
    {"big5", "lead at end", "\xA4"sv, "\uFFFD"},
    {"big5", "0x80 and 0xFF", "\x80\xFF"sv, "\uFFFD\uFFFD"},
    {"big5", "unmapped pair", "\x81@"sv, "\uFFFD@"},
    {"utf-8", "overlong", "\xC0\x80"sv, "\uFFFD\uFFFD"},
    {"utf-8", "overlong three", "\xE0\x80\x80"sv, "\uFFFD\uFFFD\uFFFD"},
    {"utf-8", "surrogate", "\xED\xA0\x80"sv, "\uFFFD\uFFFD\uFFFD"},
    {"utf-8", "past U+10FFFF", "\xF4\x90\x80\x80"sv, "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"utf-8", "cut then ASCII", "\xE2\x82" "A"sv, "\uFFFDA"},
    {"utf-8", "cut at end", "a\xE2\x82"sv, "a\uFFFD"},
    {"utf-8", "lone continuation", "\x80\xBF"sv, "\uFFFD\uFFFD"},
    {"utf-8", "F5 to FF", "\xF5\xFF"sv, "\uFFFD\uFFFD"},
    {"utf-16le", "lone lead surrogate", "=\xD8" "A\x00"sv, "\uFFFDA"},
    {"utf-16le", "lone trail surrogate", "\x00\xDC" "A\x00"sv, "\uFFFDA"},
    {"utf-16le", "odd byte at end", "A\x00" "B"sv, "A\uFFFD"},
    {"utf-16be", "lead surrogate at end", "\xD8="sv, "\uFFFD"},
    {"utf-16be", "two lead surrogates", "\xD8=\xD8=\xDE\x00"sv, "\uFFFD😀"},
    {"windows-1253", "unmapped byte", "\xAA"sv, "\uFFFD"},
    {"iso-8859-8", "unmapped byte", "\xA1"sv, "\uFFFD"},
    {"replacement", "nothing in, nothing out", ""sv, ""},
};

TEST(Decoders, APagePerDecoder) {
  for (const DecoderCase& C : Pages) EXPECT_EQ(Decode(MustLabel(C.Label), C.Bytes), C.Expected) << C.Label;
}

TEST(Decoders, MalformedInputGivesReplacementCharacters) {
  for (const MalformedCase& C : Malformed)
    EXPECT_EQ(Decode(MustLabel(C.Label), C.Bytes), C.Expected) << C.Label << ": " << C.Name;
}

// A split can fall inside any sequence, so this checks the state a decoder carries from one call
// to the next. It reuses the two tables above, and a new row there is tested here as well.
TEST(Decoders, EverySplitAndOneByteAtATimeGiveTheSameText) {
  auto Check = [](std::string_view Label, std::string_view Bytes, std::string_view Expected) {
    const Encoding E = MustLabel(Label);
    // Both ends of the range count: a split at 0 starts with an empty piece and a split at the
    // size ends with one. An empty input still gets one run.
    for (std::size_t Split = 0; Split <= Bytes.size(); ++Split)
      EXPECT_EQ(DecodeInPieces(E, Bytes, {Split}), Expected) << Label << " split at " << Split;
    EXPECT_EQ(DecodeInPieces(E, Bytes, EveryByte(Bytes.size())), Expected) << Label << " byte by byte";
  };
  for (const DecoderCase& C : Pages) Check(C.Label, C.Bytes, C.Expected);
  for (const MalformedCase& C : Malformed) Check(C.Label, C.Bytes, C.Expected);
}

// Runs longer than the 16-byte steps of the bulk paths, with the sequence
// that stops them on each side of a step's edge.
TEST(Decoders, BulkRunsStopAtTheRightByte) {
  // Take é after the run. With 14 letters before it, its two bytes are 14 and 15 and end right at
  // the edge; with 15 they lie on both sides of it; with 16 they start just after it.
  for (std::size_t Before = 13; Before <= 19; ++Before) {
    const std::string Ascii(Before, 'a');
    // The text ends in a sequence that is cut short, so the bulk path must leave those two bytes
    // over and Finish must turn them into a single U+FFFD.
    EXPECT_EQ(Decode(Encoding::Utf8, Ascii + "\xC3\xA9" + Ascii + "\xE2\x82"), Ascii + "é" + Ascii + "\uFFFD");
    // ED starts many valid sequences, but ED BF BF would be a surrogate. The run has to stop
    // before it, give three U+FFFD and then take up the letters again.
    EXPECT_EQ(Decode(Encoding::Utf8, Ascii + "\xED\xBF\xBF" + Ascii), Ascii + "\uFFFD\uFFFD\uFFFD" + Ascii);
    EXPECT_EQ(Decode(Encoding::Windows1252, Ascii + "\xE9" + Ascii), Ascii + "é" + Ascii);
    // The lead byte 82 and the trail A0 must stay together wherever the step's edge falls.
    EXPECT_EQ(Decode(Encoding::ShiftJis, Ascii + "\x82\xA0" + Ascii), Ascii + "あ" + Ascii);
  }
}

// Every encoding turns any bytes into valid UTF-8, the same in one piece and
// one byte at a time. The bytes are a fixed pseudo-random soup weighted to
// the lead, trail and escape bytes the decoders care about.
TEST(Decoders, AnyBytesGiveValidUtf8InEveryEncoding) {
  std::string Soup;
  // The seed is fixed and unsigned arithmetic wraps in a defined way, so the soup is the same in
  // each run and on each platform.
  uint32_t Seed = 12345;
  const std::string_view Favourites = "\x1B$(B@JI\x0E\x80\x81\x8E\x8F\xA1\xDF\xE0\xED\xF0\xF4\xFE\xFF\xD8\xDC\x30\x39"sv;
  for (int I = 0; I < 4000; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    // The upper half of the seed is used because the low bits of such a generator repeat after
    // short periods.
    const uint32_t R = Seed >> 16;
    // About a third of the bytes can have any value and the rest come from Favourites. In the
    // first round R is 54236, which leaves 2 when divided by 3, so the byte is Favourites[13559 %
    // 24], entry 23, the final "9".
    Soup.push_back(R % 3 == 0 ? static_cast<char>(R >> 2) : Favourites[(R >> 2) % Favourites.size()]);
  }
  // The yardstick itself refuses what the decoders must never write.
  for (std::string_view Bad : {"\xC0\x80"sv, "\xED\xA0\x80"sv, "\xF4\x90\x80\x80"sv, "\xE2\x82"sv, "\x80"sv})
    EXPECT_FALSE(testutf8::IsValidUtf8(Bad));
  for (std::size_t I = 0; I < tables::EncodingCount; ++I) {
    const auto E = static_cast<Encoding>(I);
    // The soup has no expected text. The result of the single piece is checked for validity and
    // then serves as the yardstick for the run byte by byte.
    const std::string Whole = Decode(E, Soup);
    EXPECT_TRUE(testutf8::IsValidUtf8(Whole)) << NameOf(E);
    EXPECT_EQ(DecodeInPieces(E, Soup, EveryByte(Soup.size())), Whole) << NameOf(E);
  }
}

// ---- The prescan ------------------------------------------------------------

TEST(Prescan, FindsTheMetaThatNamesTheEncoding) {
  struct Case {
    std::string_view Name;
    std::string_view Page;
    // Empty where the prescan must find nothing. Where a row holds two metas, they name different
    // encodings, so the result shows which one was taken.
    std::optional<Encoding> Expected;
  } Cases[] = {
      {"charset, double quotes", R"(<meta charset="koi8-r">)", Encoding::Koi8R},
      {"charset, single quotes, upper case", R"(<META CHARSET='KOI8-R'>)", Encoding::Koi8R},
      {"charset, no quotes, spaces round =", "<meta charset = koi8-r >", Encoding::Koi8R},
      {"charset after other attributes", R"(<meta name="x" id=y charset=koi8-r>)", Encoding::Koi8R},
      {"slash after meta", "<meta/charset=koi8-r>", Encoding::Koi8R},
      {"http-equiv then content",
       R"(<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">)", Encoding::Windows1251},
      {"content then http-equiv", R"(<meta content='text/html;charset=windows-1251' http-equiv=content-type>)",
       Encoding::Windows1251},
      {"content, quoted charset", R"(<meta http-equiv=content-type content="text/html; charset='shift_jis'">)",
       Encoding::ShiftJis},
      {"content, spaces round =", R"(<meta http-equiv=content-type content="text/html; charset = euc-kr; x">)",
       Encoding::EucKr},
      {"content, a first charset without =",
       R"(<meta http-equiv=content-type content="charsetx; charset=big5">)", Encoding::Big5},
      {"content without http-equiv", R"(<meta content="text/html; charset=windows-1251">)", std::nullopt},
      {"content with another http-equiv", R"(<meta http-equiv=refresh content="charset=big5">)", std::nullopt},
      {"charset wins over content", R"(<meta content="charset=big5" http-equiv=content-type charset=koi8-r>)",
       Encoding::Koi8R},
      {"a duplicate attribute is ignored", "<meta charset=koi8-r charset=big5>", Encoding::Koi8R},
      {"an unknown label, then a good meta", "<meta charset=bogus><meta charset=big5>", Encoding::Big5},
      {"UTF-16 means UTF-8", "<meta charset=utf-16le>", Encoding::Utf8},
      {"x-user-defined means windows-1252", "<meta charset=x-user-defined>", Encoding::Windows1252},
      {"after a doctype and other tags", "<!DOCTYPE html><html lang=en><head><meta charset=gbk>", Encoding::Gbk},
      {"in a comment", "<!-- <meta charset=koi8-r> --><meta charset=big5>", Encoding::Big5},
      {"after the shortest comment", "<!--><meta charset=big5>", Encoding::Big5},
      {"comment ends at -->", "<!-- -- > <meta charset=koi8-r> -->", std::nullopt},
      {"in another tag's attribute value", R"(<a title="<meta charset=koi8-r>">)", std::nullopt},
      {"after an end tag with attributes", R"(</p x="<meta charset=koi8-r>"><meta charset=big5>)", Encoding::Big5},
      {"in a processing instruction", "<?x <meta charset=koi8-r>?><meta charset=big5>", Encoding::Big5},
      {"metadata is no meta", "<metadata charset=koi8-r>", std::nullopt},
      {"no charset at all", "<meta name=viewport content=width=device-width>", std::nullopt},
      {"the tag cut by the end", "<meta charset=koi8-r", std::nullopt},
      {"an unclosed comment", "<!-- <meta charset=koi8-r>", std::nullopt},
  };
  // The prescan gets the whole text in one call, so a tag or comment still open at its end counts
  // as not there. In "comment ends at -->" the "-- >" doesn't close the comment, and the meta
  // after it must stay hidden. UTF-16 turns into UTF-8 because a meta that could be read as ASCII
  // can't be in UTF-16.
  for (const Case& C : Cases) EXPECT_EQ(PrescanMeta(C.Page), C.Expected) << C.Name;
}

// The declaration counts at the very first byte and once it is closed: a space before it or a
// missing ">" gives no encoding. An encoding= in the text after the declaration isn't part of it.
TEST(Prescan, ReadsAnXmlDeclarationAtTheStart) {
  struct Case {
    std::string_view Page;
    std::optional<Encoding> Expected;
  } Cases[] = {
      {R"(<?xml version="1.0" encoding="ISO-8859-2"?><html>)", Encoding::Iso8859_2},
      {"<?xml version='1.0' encoding = 'koi8-r' ?>", Encoding::Koi8R},
      {R"(<?xml version="1.0" encoding="UTF-16"?>)", Encoding::Utf8},
      {R"(<?xml version="1.0"?><p>encoding="koi8-r")", std::nullopt},
      {R"( <?xml version="1.0" encoding="koi8-r"?>)", std::nullopt},
      {R"(<?xml version="1.0" encoding="koi8-r")", std::nullopt},
  };
  for (const Case& C : Cases) EXPECT_EQ(XmlDeclarationEncoding(C.Page), C.Expected) << C.Page;
}

// ---- Choosing the page's encoding ------------------------------------------

struct Decision {
  // What the decoder added, without the Kept prefix.
  std::string Text;
  Encoding Chosen;
  Reason Because;
};

// Does for PageDecoder what DecodeInPieces does for Decoder, with the same demand that Ends rise
// and stay within the page. An empty UserChoice leaves the choice to the page.
Decision ReadPage(std::optional<Encoding> UserChoice, std::string_view Page, const std::vector<std::size_t>& Ends) {
  PageDecoder D(UserChoice);
  std::string Out(Kept);
  std::size_t From = 0;
  for (std::size_t End : Ends) {
    D.Decode(Page.data() + From, End - From, Out);
    From = End;
  }
  D.Decode(Page.data() + From, Page.size() - From, Out);
  D.Finish(Out);
  // After Finish a decision must exist for any page, even an empty one, which gets UTF-8 by
  // default. The choice and its reason are read below this point for that cause.
  EXPECT_TRUE(D.Decided());
  EXPECT_EQ(Out.substr(0, Kept.size()), Kept);
  return {Out.substr(Kept.size()), D.Chosen(), D.ChosenBecause()};
}

TEST(PageDecoder, ChoosesInTheOrderBomUserMetaContent) {
  // 1100 spaces are more than the first 1024 bytes, so whatever follows Filler lies beyond the
  // reach of the prescan.
  const std::string Filler(1100, ' ');
  struct Case {
    std::string_view Name;
    std::optional<Encoding> UserChoice;
    // Rows with zero bytes have the s suffix, as the UTF-16 pages would otherwise end at their
    // first zero.
    std::string Page;
    Encoding Chosen;
    Reason Because;
    std::string Text;
  } Cases[] = {
      {"UTF-8 byte order mark, stripped", {}, "\xEF\xBB\xBF" "caf\xC3\xA9", Encoding::Utf8, Reason::ByteOrderMark,
       "café"},
      {"UTF-16LE byte order mark", {}, "\xFF\xFEh\0i\0"s, Encoding::Utf16Le, Reason::ByteOrderMark, "hi"},
      {"UTF-16BE byte order mark", {}, "\xFE\xFF\0h\0i"s, Encoding::Utf16Be, Reason::ByteOrderMark, "hi"},
      {"a byte order mark wins over meta", {}, "\xEF\xBB\xBF<meta charset=koi8-r>\xC3\xA9", Encoding::Utf8,
       Reason::ByteOrderMark, "<meta charset=koi8-r>é"},
      {"a byte order mark wins over the user", Encoding::Koi8R, "\xEF\xBB\xBF\xC3\xA9", Encoding::Utf8,
       Reason::ByteOrderMark, "é"},
      {"the user wins over meta", Encoding::Koi8R, "<meta charset=big5>\xF0", Encoding::Koi8R, Reason::UserChoice,
       "<meta charset=big5>П"},
      {"the user's choice on a short page", Encoding::Windows1252, "\xE9", Encoding::Windows1252,
       Reason::UserChoice, "é"},
      {"meta", {}, "<meta charset=koi8-r>\xF0\xD2\xC9", Encoding::Koi8R, Reason::Meta, "<meta charset=koi8-r>При"},
      {"meta on a long page", {}, "<meta charset=koi8-r>" + Filler + "\xF0", Encoding::Koi8R, Reason::Meta,
       "<meta charset=koi8-r>" + Filler + "П"},
      {"an XML declaration", {}, "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?>\xB1", Encoding::Iso8859_2,
       Reason::XmlDeclaration, "<?xml version=\"1.0\" encoding=\"iso-8859-2\"?>ą"},
      {"meta beyond the first 1024 bytes is not seen", {}, Filler + "<meta charset=koi8-r>\xF0", Encoding::Windows1252,
       Reason::Content, Filler + "<meta charset=koi8-r>ð"},
      {"valid UTF-8", {}, "<p>Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", Encoding::Utf8, Reason::Content,
       "<p>Crème brûlée"},
      {"not UTF-8", {}, "<p>Cr\xE8me br\xFBl\xE9" "e", Encoding::Windows1252, Reason::Content, "<p>Crème brûlée"},
      {"UTF-8 that goes wrong later", {}, "\xC3\xA8 \xE8", Encoding::Windows1252, Reason::Content, "Ã¨ è"},
      {"valid UTF-8 after 1024 bytes", {}, Filler + "Cr\xC3\xA8me", Encoding::Utf8, Reason::Content,
       Filler + "Crème"},
      {"not UTF-8 after 1024 bytes", {}, Filler + "Cr\xE8me", Encoding::Windows1252, Reason::Content,
       Filler + "Crème"},
      {"a lone first sequence at the end", {}, Filler + "\xC3", Encoding::Windows1252, Reason::Content,
       Filler + "Ã"},
      {"ASCII only", {}, Filler + "<p>plain", Encoding::Utf8, Reason::Default, Filler + "<p>plain"},
      {"nothing", {}, "", Encoding::Utf8, Reason::Default, ""},
  };
  for (const Case& C : Cases) {
    const Decision Whole = ReadPage(C.UserChoice, C.Page, {});
    EXPECT_EQ(Whole.Text, C.Text) << C.Name;
    EXPECT_EQ(Whole.Chosen, C.Chosen) << C.Name << ": " << NameOf(Whole.Chosen);
    EXPECT_EQ(Whole.Because, C.Because) << C.Name << ": " << NameOf(Whole.Because);
    // Each split, a piece boundary inside the deciding sequence among them,
    // decides the same.
    for (std::size_t Split = 0; Split <= C.Page.size(); ++Split) {
      // Take the page C3 A8 20 E8, split after A8. The first piece is valid UTF-8 by itself, yet
      // the E8 makes the page windows-1252 and the text "Ã¨ è". A short page therefore can't be
      // decided on its first piece.
      const Decision Split2 = ReadPage(C.UserChoice, C.Page, {Split});
      EXPECT_EQ(Split2.Text, C.Text) << C.Name << " split at " << Split;
      EXPECT_EQ(Split2.Chosen, C.Chosen) << C.Name << " split at " << Split;
    }
    // Here a byte order mark arrives one byte at a time, so its first bytes must be held back
    // until it is known whether they are a mark.
    EXPECT_EQ(ReadPage(C.UserChoice, C.Page, EveryByte(C.Page.size())).Text, C.Text) << C.Name << " byte by byte";
  }
}

// The decision looks at the piece that holds the first non-ASCII bytes; ASCII
// before it is written at once, so the text streams before anything is known.
TEST(PageDecoder, WritesAsciiBeforeDecidingAndDecidesOnThatPiece) {
  const std::string Filler(1100, 'a');
  PageDecoder D({});
  std::string Out;
  D.Decode(Filler.data(), Filler.size(), Out);
  EXPECT_FALSE(D.Decided());
  // Out already holds all 1100 letters although no encoding is chosen yet: ASCII reads the same
  // under the encodings still open at this point.
  EXPECT_EQ(Out, Filler);
  D.Decode("\xC3", 1, Out);  // the first sequence, cut: it waits
  EXPECT_FALSE(D.Decided());
  // A9 completes the C3 that waited, and the pair is valid UTF-8, so this piece settles the
  // encoding. The waiting byte must come out before it, as one é.
  D.Decode("\xA9 ok", 4, Out);
  EXPECT_TRUE(D.Decided());
  EXPECT_EQ(D.Chosen(), Encoding::Utf8);
  D.Decode("\xE9", 1, Out);  // decided: a later invalid byte is an error in UTF-8
  // E9 could start a sequence of three bytes, so its U+FFFD is due when Finish shows that nothing
  // follows.
  D.Finish(Out);
  EXPECT_EQ(Out, Filler + "é ok\uFFFD");
}

// With a byte order mark or the user's choice nothing waits for the prescan.
TEST(PageDecoder, DecidesAtOnceOnAByteOrderMarkOrTheUsersChoice) {
  // Both starts are far shorter than 1024 bytes, so a decoder that first gathered enough for the
  // prescan would still be undecided after one call.
  struct Case {
    std::optional<Encoding> UserChoice;
    std::string_view Start;
    Encoding Chosen;
    std::string_view Text;
  } Cases[] = {
      {{}, "\xEF\xBB\xBF<p>\xC3\xA9", Encoding::Utf8, "<p>é"},
      {Encoding::Windows1251, "<p>\xEF", Encoding::Windows1251, "<p>п"},
  };
  for (const Case& C : Cases) {
    PageDecoder D(C.UserChoice);
    std::string Out = "";
    D.Decode(C.Start.data(), C.Start.size(), Out);
    EXPECT_TRUE(D.Decided()) << C.Text;
    EXPECT_EQ(D.Chosen(), C.Chosen) << C.Text;
    // Finish hasn't been called: the text must be complete after the one piece, with the byte
    // order mark gone.
    EXPECT_EQ(Out, C.Text);
  }
}

// Pass gives the text Decode gives, piece for piece (the decoders' pages,
// their malformed input, pages that decide late), and where a piece needs
// no change it is that piece.
TEST(PageDecoder, PassGivesWhatDecodeGives) {
  const std::string Filler(1100, 'a');
  // Feeds the same pieces to two decoders and compares their output, so no expected text is needed
  // and any page will do.
  auto Check = [](std::string_view Page, const std::vector<std::size_t>& Ends) {
    PageDecoder ByDecode({}), ByPass({});
    std::string Decoded, Passed, Scratch;
    std::size_t From = 0;
    std::vector<std::size_t> All = Ends;
    // With the size added as the last end, the loop also covers the rest of the page. That piece
    // is empty if Ends already reached the size.
    All.push_back(Page.size());
    for (std::size_t End : All) {
      ByDecode.Decode(Page.data() + From, End - From, Decoded);
      Scratch.clear();
      // Pass returns a view and not a string of its own. Its bytes are copied into Passed at once,
      // before Scratch is cleared for the next piece.
      Passed += ByPass.Pass(Page.data() + From, End - From, Scratch);
      From = End;
    }
    ByDecode.Finish(Decoded);
    // What is left at the end is appended straight to Passed, since Finish has no piece that it
    // could hand back.
    ByPass.Finish(Passed);
    EXPECT_EQ(Passed, Decoded) << Page.substr(0, 40);
    EXPECT_EQ(ByPass.Chosen(), ByDecode.Chosen()) << Page.substr(0, 40);
  };
  std::vector<std::string> Cases = {Filler, Filler + "caf\xC3\xA9 \xE2\x82\xAC", Filler + "caf\xE9",
                                      Filler + "\xC3", "\xEF\xBB\xBF" "caf\xC3\xA9", "\xFF\xFEh\0i\0"s};
  // Puts a meta before the bytes so that PageDecoder chooses the decoder by itself. A UTF-16 label
  // leads to UTF-8 here, as in the prescan, which does no harm because the two sides are compared
  // with each other.
  auto Declared = [](std::string_view Label, std::string_view Bytes) {
    return "<meta charset=\""s + std::string(Label) + "\">" + std::string(Bytes);
  };
  for (const DecoderCase& C : Pages) Cases.push_back(Declared(C.Label, C.Bytes));
  for (const MalformedCase& C : Malformed) {
    Cases.push_back(Declared(C.Label, C.Bytes));
    // The same bytes again without a label, after 1100 letters: now the content decides, and late,
    // on the piece where the bad bytes arrive.
    Cases.push_back(Filler + std::string(C.Bytes));
  }
  for (const std::string& Page : Cases) {
    // The splits fall after the first byte, one byte short of 1024, at the end of Filler and
    // before the last byte. A shorter page has the larger ones cut down to its size, so that no
    // end lies outside it.
    for (std::size_t Split : {std::size_t{1}, std::size_t{1023}, std::size_t{1100}, Page.size() - 1})
      Check(Page, {std::min(Split, Page.size())});
    Check(Page, EveryByte(Page.size()));
  }

  PageDecoder D({});
  std::string Scratch;
  const std::string Utf8 = Filler + "\xC3\xA9";
  // Settles the decoder on UTF-8 through its content; until then Pass might have to hold bytes
  // back.
  D.Decode(Utf8.data(), Utf8.size(), Scratch);
  const std::string_view Piece = "caf\xC3\xA9";
  Scratch.clear();
  // Compares addresses and not text: for valid UTF-8 on a decided page the view must point at the
  // caller's own bytes, with no copy made in Scratch.
  EXPECT_EQ(D.Pass(Piece.data(), Piece.size(), Scratch).data(), Piece.data());
}

}  // namespace
}  // namespace htm2txt::encoding
