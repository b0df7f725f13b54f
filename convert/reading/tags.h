// What each element the reading text depends on is to it: the tag table,
// sorted by name to be read, and the same table hashed by packed name for
// the lookup every tag of a page makes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "convert/html/tokenizer.h"
#include "convert/layout/writer.h"

namespace htm2txt::reading {

enum Role : uint8_t {
  Inline,       // no effect of its own (listed to leave svg and math behind)
  Line,         // a block: starts and ends a line
  Paragraph,    // a block set apart by an empty line
  Br,
  Hr,
  List,
  Item,
  Table,
  Row,
  Cell,
  Caption,
  Section,      // thead, tbody, tfoot: end the row and cell in progress
  Pre,          // pre, listing
  Xmp,
  Textarea,
  Plaintext,
  Hidden,       // not shown; its text read in the state given
  Template,
  Title,
  Svg,
  Math,
  Integration,  // svg's foreignObject and desc: HTML inside svg
  Link,
  Img,
  Meta,
  Sup,          // marked "^", as text-mode browsers mark it
  Sub,          // marked "[...]"
  Quote,        // q: in quotation marks
  Control,      // input: its label, its value or its state, as the control shows it
  Button,       // button: its content is its label
  Select,       // select: only its chosen option shown
  Option,       // option, optgroup: an option's text is the select's to show
};

struct TagRule {
  std::string_view Name;
  Role R;
  bool BreaksOut;  // a start tag that ends svg and math (the Standard's list)
  html::State Reads = html::State::Data;
  // Line and Paragraph: the block it is to the layout (else Division and
  // Paragraph)
  std::optional<layout::BlockKind> Block = std::nullopt;
};

// Sorted by name, for the binary search in Lookup.
constexpr std::array<TagRule, 93> Tags = {{
    {"a", Link, false},
    {"address", Line, false},
    {"article", Line, false},
    {"aside", Line, false},
    {"b", Inline, true},
    {"big", Inline, true},
    {"blockquote", Paragraph, true, html::State::Data, layout::BlockKind::Quotation},
    {"body", Inline, true},
    {"br", Br, true},
    {"button", Button, false},
    {"caption", Caption, false},
    {"center", Line, true},
    {"code", Inline, true},
    {"dd", Line, true, html::State::Data, layout::BlockKind::Definition},
    {"desc", Integration, false},
    {"details", Line, false},
    {"dialog", Line, false},
    {"dir", List, false},
    {"div", Line, true},
    {"dl", Paragraph, true, html::State::Data, layout::BlockKind::Definitions},
    {"dt", Line, true, html::State::Data, layout::BlockKind::Term},
    {"em", Inline, true},
    {"embed", Inline, true},
    {"fieldset", Line, false},
    {"figcaption", Line, false},
    {"figure", Paragraph, false},
    {"footer", Line, false},
    {"foreignobject", Integration, false},
    {"form", Line, false},
    {"frameset", Line, false},
    {"h1", Paragraph, true, html::State::Data, layout::BlockKind::Heading},
    {"h2", Paragraph, true, html::State::Data, layout::BlockKind::Heading},
    {"h3", Paragraph, true, html::State::Data, layout::BlockKind::Heading},
    {"h4", Paragraph, true, html::State::Data, layout::BlockKind::Heading},
    {"h5", Paragraph, true, html::State::Data, layout::BlockKind::Heading},
    {"h6", Paragraph, true, html::State::Data, layout::BlockKind::Heading},
    {"head", Inline, true},
    {"header", Line, false},
    {"hgroup", Line, false},
    {"hr", Hr, true},
    {"i", Inline, true},
    {"iframe", Hidden, false, html::State::Rawtext},
    {"image", Img, false},
    {"img", Img, true},
    {"input", Control, false},
    {"legend", Line, false},
    {"li", Item, true},
    {"listing", Pre, true},
    {"main", Line, false},
    {"math", Math, false},
    {"menu", List, true},
    {"meta", Meta, true},
    {"nav", Line, false},
    {"nobr", Inline, true},
    {"noembed", Hidden, false, html::State::Rawtext},
    {"noframes", Hidden, false, html::State::Rawtext},
    {"ol", List, true},
    {"optgroup", Option, false},
    {"option", Option, false},
    {"p", Paragraph, true},
    {"plaintext", Plaintext, false, html::State::Plaintext},
    {"pre", Pre, true},
    {"q", Quote, false},
    {"ruby", Inline, true},
    {"s", Inline, true},
    {"script", Hidden, false, html::State::ScriptData},
    {"search", Line, false},
    {"section", Line, false},
    {"select", Select, false},
    {"small", Inline, true},
    {"span", Inline, true},
    {"strike", Inline, true},
    {"strong", Inline, true},
    {"style", Hidden, false, html::State::Rawtext},
    {"sub", Sub, true},
    {"summary", Line, false},
    {"sup", Sup, true},
    {"svg", Svg, false},
    {"table", Table, true},
    {"tbody", Section, false},
    {"td", Cell, false},
    {"template", Template, false},
    {"textarea", Textarea, false, html::State::Rcdata},
    {"tfoot", Section, false},
    {"th", Cell, false},
    {"thead", Section, false},
    {"title", Title, false, html::State::Rcdata},
    {"tr", Row, false},
    {"tt", Inline, true},
    {"u", Inline, true},
    {"ul", List, true},
    {"var", Inline, true},
    {"xmp", Xmp, false, html::State::Rawtext},
}};

constexpr uint8_t Unknown = static_cast<uint8_t>(Tags.size());

constexpr bool Sorted() {
  for (std::size_t i = 1; i < Tags.size(); ++i)
    if (!(Tags[i - 1].Name < Tags[i].Name)) return false;
  return true;
}
static_assert(Sorted(), "the tag table is kept in name order, to be read");

constexpr uint8_t IdOf(std::string_view Name) {
  for (std::size_t i = 0; i < Tags.size(); ++i)
    if (Tags[i].Name == Name) return static_cast<uint8_t>(i);
  return Unknown;
}

constexpr uint8_t TagCaption = IdOf("caption"), TagDir = IdOf("dir"),
                  TagListing = IdOf("listing"), TagMenu = IdOf("menu"), TagOl = IdOf("ol"),
                  TagPlaintext = IdOf("plaintext"), TagPre = IdOf("pre"),
                  TagTable = IdOf("table"), TagTd = IdOf("td"), TagTemplate = IdOf("template"),
                  TagTextarea = IdOf("textarea"), TagTh = IdOf("th"), TagTitle = IdOf("title"),
                  TagTr = IdOf("tr"), TagUl = IdOf("ul"), TagXmp = IdOf("xmp"), TagLi = IdOf("li"),
                  TagOption = IdOf("option");

// The tag table hashed by name, open addressing: a tag is looked up on
// every tag of the page, so the name is packed into four 32-bit words (its
// 16 bytes, zeros after it; 32-bit for the 32-bit build's sake) and each
// probe compares those.
using PackedName = std::array<uint32_t, 4>;

// Adds Name's bytes to P from byte At on (a name comes in pieces).
constexpr void PackInto(PackedName& P, std::size_t At, std::string_view Name) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    // The packed words are the bytes in order: copied in at once.
    std::size_t n = At < 16 ? std::min(Name.size(), 16 - At) : 0;
    if (n > 0) std::memcpy(reinterpret_cast<char*>(P.data()) + At, Name.data(), n);
    return;
  }
  for (std::size_t i = 0; i < Name.size() && At < 16; ++i, ++At)
    P[At / 4] |= uint32_t{static_cast<unsigned char>(Name[i])} << (8 * (At % 4));
}

constexpr PackedName Pack(std::string_view Name) {
  PackedName P{};
  PackInto(P, 0, Name);
  return P;
}

// The same for a whole name, in registers: bytes stored one by one and
// read back at once as words would wait for the stores.
inline PackedName PackWhole(std::string_view Name) {
  uint64_t Low = 0, High = 0;
  for (std::size_t i = 0; i < Name.size() && i < 8; ++i) Low |= uint64_t{static_cast<unsigned char>(Name[i])} << (8 * i);
  for (std::size_t i = 8; i < Name.size() && i < 16; ++i)
    High |= uint64_t{static_cast<unsigned char>(Name[i])} << (8 * (i - 8));
  return {static_cast<uint32_t>(Low), static_cast<uint32_t>(Low >> 32), static_cast<uint32_t>(High),
          static_cast<uint32_t>(High >> 32)};
}

constexpr std::size_t HashSlots = 256;

// 32-bit multiplies, cheap on the 32-bit build too, of the name's first 12
// bytes (the longest name, "foreignobject", is told apart by the comparison);
// the factors were chosen so the commonest tags are found at the first probe.
constexpr std::size_t HashOf(PackedName P) {
  uint32_t h = P[0] * 0x9E377B1Du ^ P[1] * 0x85EBCA77u ^ P[2] * 0xC2B2AE3Du;
  return h >> 24;
}

// A slot holds what the tag's every use needs, so one load finds it.
struct Slot {
  PackedName Name{};
  uint8_t Id = Unknown;
  Role R = Inline;
  bool BreaksOut = false;
};

constexpr std::array<Slot, HashSlots> MakeTagHash() {
  std::array<Slot, HashSlots> Slots{};
  for (std::size_t i = 0; i < Tags.size(); ++i) {
    PackedName P = Pack(Tags[i].Name);
    std::size_t h = HashOf(P);
    while (Slots[h].Id != Unknown) h = (h + 1) % HashSlots;
    Slots[h] = Slot{P, static_cast<uint8_t>(i), Tags[i].R, Tags[i].BreaksOut};
  }
  return Slots;
}

constexpr std::array<Slot, HashSlots> TagHash = MakeTagHash();

inline const Slot& Lookup(PackedName Name) {
  for (std::size_t h = HashOf(Name);; h = (h + 1) % HashSlots) {
    const Slot& S = TagHash[h];
    // Word by word, as the name was packed: not as one wider load.
    if (S.Id == Unknown ||
        ((S.Name[0] ^ Name[0]) | (S.Name[1] ^ Name[1]) | (S.Name[2] ^ Name[2]) | (S.Name[3] ^ Name[3])) == 0)
      return S;
  }
}

constexpr Slot UnknownTag{};

// The block a Line or Paragraph element is to the layout, and a heading's level.
constexpr layout::BlockKind BlockOf(uint8_t Id) {
  return Tags[Id].Block ? *Tags[Id].Block
                        : Tags[Id].R == Line ? layout::BlockKind::Division : layout::BlockKind::Paragraph;
}

// Raw text and RCDATA elements: their content is text up to their end tag.
// Pages written as XHTML self-close them ("<iframe src=x/>"), and the HTML
// Standard keeps such an element open, so everything after it would be
// its text and vanish. Here a self-closed one is taken as empty: a
// departure from the Standard on purpose, since the author's intent is
// plain (and other text-mode browsers read it so).
constexpr bool ReadsAsText(uint8_t Id) {
  const html::State S = Tags[Id].Reads;
  return S == html::State::Rawtext || S == html::State::Rcdata || S == html::State::ScriptData;
}

constexpr int LevelOf(uint8_t Id) {
  std::string_view N = Tags[Id].Name;
  return N.size() == 2 && N[0] == 'h' && N[1] >= '1' && N[1] <= '6' ? N[1] - '0' : 1;
}

}  // namespace htm2txt::reading
