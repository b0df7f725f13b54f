// The worksheet scanner beside the general XML path: for each sheet, fed
// whole and cut at every offset, it tells its handler the same elements,
// attributes and kept text as the tokenizer's path fed the same pieces, and
// it reads an ordinary sheet itself rather than handing it over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sheet_events_log.h"

namespace {

using sheetlog::General;
using sheetlog::Scanned;

// Runs a table of small worksheets through Scanned and General, which turn the events each reader
// reports into one string, so agreement comes down to a string comparison. Most rows wrap a
// fragment in the constants below; the others spell out their own opening or stop early. Both
// readers get the same sheet in the same two pieces, split at the same offset. Whether the scanner
// kept the sheet to itself is a separate result, checked against the row's flag.
const std::string Ns = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
// Built from Ns, so it has to stay below it: constants in one file are initialised in the order
// they are written. The line feed after the declaration is text outside v and t, which the log
// drops.
const std::string Declared = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + Ns;
// Closes the two elements Ns opens. Rows that test input ending inside a tag, a value or a
// character leave it off.
const std::string End = "</sheetData></worksheet>";

struct Case {
  const char* Name;
  // A std::string and not a C string, because the NUL and UTF-16 rows hold zero bytes that would
  // end a C string early.
  std::string Xml;
  bool Lean;  // read by the scanner to the end
};

TEST(SheetScanner, TellsWhatTheGeneralPathTells) {
  // Covers both quote styles and a t whose outer spaces must survive. The log records just r, t
  // and s of a tag, so spans is read but never compared.
  const std::string Cells = "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>1.5</v></c>"
                            "<c r='C1' t='inlineStr'><is><t xml:space=\"preserve\"> x </t></is></c></row>";
  const std::string Big = std::string(300, 'x');
  // One c with r and a0 to a299, 301 attributes in all. The names differ, so the row does not also
  // exercise duplicates.
  std::string ManyAttributes = "<row r=\"1\"><c r=\"A1\"";
  for (int i = 0; i < 300; ++i) ManyAttributes += " a" + std::to_string(i) + "=\"1\"";
  ManyAttributes += "><v>1</v></c></row>";
  // The flag decides what is expected, not the place in the table: some rows below the handed-over
  // mark still carry true. In the literals, a hex escape takes every hex digit after it, so
  // "\xFF\xFE" is closed before "5v". The UTF-16 row passes its length, 2 bytes of mark plus 6
  // characters of 2 bytes, 14, since the constructor would otherwise stop at the first zero.
  const Case Cases[] = {
      {"declared UTF-8", Declared + Cells + End, true},
      {"no declaration, ASCII", Ns + Cells + End, true},
      {"byte order mark", "\xEF\xBB\xBF" + Declared + Cells + End, true},
      {"empty elements and spaces", Declared + "<row r=\"2\" ><c r=\"A2\" s = \"1\" /><c r=\"B2\"><v>2</v ></c></row>" + End, true},
      {"prefixes and capitals", Declared + "<x:Row R=\"3\"><x:C x:r=\"A3\" T=\"b\"><x:V>1</x:V></x:C></x:Row>" + End, true},
      {"the five entities and numeric references",
       Declared + "<row><c t=\"str\"><v>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#65;&#x42;&#x20AC;&#128512;</v></c></row>" + End, true},
      {"UTF-8 kept", Declared + "<row><c t=\"str\"><v>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</v></c></row>" + End, true},
      {"UTF-8 undeclared", Ns + "<row><c t=\"str\"><v>caf\xC3\xA9</v></c></row>" + End, true},
      {"text outside values passed over", Declared + "<row>  \n<c>junk &bogus; \x01<v>1</v></c></row>" + End, true},
      {"tab and line feed in a value", Declared + "<row><c t=\"str\"><v>a\tb\nc</v></c></row>" + End, true},
      {"a long value", Declared + "<row><c t=\"str\"><v>" + Big + "</v></c></row>" + End, true},
      // Handed over to the general path.
      {"comment", Declared + "<row><!-- <c><v>9</v></c> --><c><v>1</v></c></row>" + End, false},
      {"CDATA", Declared + "<row><c t=\"str\"><v><![CDATA[<b>&amp;</b>]]></v></c></row>" + End, false},
      {"DOCTYPE with an entity", "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY e \"boom\">]>" + Ns +
                                     "<row><c t=\"str\"><v>&e;</v></c></row>" + End, false},
      {"processing instruction", Declared + "<?pi x?><row><c><v>1</v></c></row>" + End, true},
      {"a declaration with a '>' before its end",
       "<?xml version/c><0\" encoding=\"UTF-8\"?><worksheet><row><c r=\"\xBE\xCE\"><v>1</v></c></row>" + End, false},
      {"a <meta> first", "<meta charset=\"windows-1252\"><row><c t=\"str\"><v>caf\xE9</v></c></row>" + End, false},
      {"an HTML entity", Declared + "<row><c t=\"str\"><v>a&nbsp;b</v></c></row>" + End, false},
      {"reference to a replaced character", Declared + "<row><c t=\"str\"><v>&#0;&#x80;&#xD800;&#x110000;</v></c></row>" + End, false},
      {"reference without its semicolon", Declared + "<row><c t=\"str\"><v>&amp x</v></c></row>" + End, false},
      {"carriage return", Declared + "<row><c t=\"str\"><v>a\r\nb\rc</v></c></row>" + End, false},
      {"NUL", Declared + "<row><c t=\"str\"><v>a" + std::string(1, '\0') + "b</v></c></row>" + End, false},
      {"invalid UTF-8", Declared + "<row><c t=\"str\"><v>a\xC3(\xFF b</v></c></row>" + End, false},
      {"undeclared, ending inside its first non-ASCII character", Ns + "<row><c t=\"str\"><v>0\xDF", false},
      {"undeclared, UTF-8 then not", Ns + "<row><c t=\"str\"><v>caf\xC3\xA9 caf\xE9</v></c></row>" + End, false},
      {"undeclared, UTF-8 then cut by the end", Ns + "<row><c t=\"str\"><v>caf\xC3\xA9</v><v>\xCC", false},
      {"bytes like a byte order mark where the general path takes over",
       "\xEF\xBB\xBF" + Declared + "<row><c t=\"str\"><v>\xFF\xFE" "5v</v></c></row>" + End, false},
      {"a <meta> where the general path takes over", Ns + "<row><!-- --><meta charset=\"windows-1252\"><c t=\"str\"><v>caf\xE9</v></c></row>" + End, false},
      {"windows-1252 undeclared", Ns + "<row><c t=\"str\"><v>caf\xE9</v></c></row>" + End, false},
      {"another encoding declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + Ns +
                                        "<row><c t=\"str\"><v>caf\xE9</v></c></row>" + End, false},
      {"UTF-16", std::string("\xFF\xFE<\0r\0o\0w\0/\0>\0", 14), false},
      {"a reference in r", Declared + "<row><c r=\"A&#49;\"><v>1</v></c></row>" + End, false},
      {"an unquoted value", Declared + "<row><c r=A1><v>1</v></c></row>" + End, false},
      {"attributes not apart", Declared + "<row><c r=\"A1\"t=\"b\"><v>1</v></c></row>" + End, false},
      {"an attribute without a value", Declared + "<row><c r=\"A1\" hidden><v>1</v></c></row>" + End, false},
      {"cell tags as sheets write them, and near them",
       Declared + "<row><c r=\"A4\" s=\"1\" t=\"n\"><v>1</v></c><c r=\"B4\"  t=\"b\"><v>1</v></c><c s=\"1\" s=\"2\">"
                  "<v>2</v></c><c r=\"D4\" t=\"s\" ><v>0</v></c><c r=\"\" t=\"\"><v>3</v></c><c x=\"1\" r=\"F4\">"
                  "<v>4</v></c><c R=\"G4\"><v>5</v></c><c r=\"H4\"/></row>" + End,
       true},
      {"duplicate attributes", Declared + "<row><c r=\"A1\" r=\"B1\"><v>1</v></c></row>" + End, true},
      {"a name of bytes that are not UTF-8", Declared + "<row><c\x97 r=\"A1\"><v>1</v></c\x97></row>" + End, false},
      {"a tag that is not one", Declared + "<row><c t=\"str\"><v>1 < 2</v></c></row>" + End, false},
      {"more attributes than the bound", Declared + ManyAttributes + End, false},
      {"cut inside a tag", Declared + "<row><c r=\"A1\"><v>1</v></c><c r=\"B", false},
      {"cut inside a value", Declared + "<row><c t=\"str\"><v>abc", false},
  };
  for (const Case& C : Cases) {
    // Both ends are included, so a sheet of n bytes is run n + 1 times: 0 gives an empty first
    // piece, n an empty second one.
    for (std::size_t Cut = 0; Cut <= C.Xml.size(); ++Cut) {
      bool HandedOver = false;
      // An assertion, so the first difference ends the whole test and the remaining offsets do not
      // repeat the same failure.
      ASSERT_EQ(Scanned(C.Xml, Cut, HandedOver), General(C.Xml, Cut)) << C.Name << ", cut at " << Cut;
      // Whole, an ordinary part is read by the scanner throughout.
      if (Cut == C.Xml.size()) {
        // Works in both directions: a row marked false fails if the scanner reads it through. At
        // smaller cuts a handover is not checked, only that the events agree.
        EXPECT_EQ(!HandedOver, C.Lean) << C.Name;
      }
    }
  }
}

}  // namespace
