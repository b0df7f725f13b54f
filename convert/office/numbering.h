// List numbering as word processors count it, for every document reader:
// list definitions (a format, a text such as "%1.%2)", a start value per
// level), list instances that use a definition, and the counters that carry
// on across paragraphs in between and reset a level's counter when an item
// of a level above it comes. Instances of a definition share its counters
// (they continue each other); an instance that overrides a level's start
// sets that level's count to it at its own first item of the level, and
// the instances after it count on from there, as Word counts (an inner list
// of its own between two items leaves the outer count alone). An instance
// may instead count apart (ODF: a list that continues no other).
//
// DOCX maps w:abstractNum to a definition and w:num to an instance; a
// legacy document's list tables (LSTF, LFO) map the same way; ODF's list
// styles give a definition each, and each text:list that does not continue
// another is a new instance.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace htm2txt::office {

enum class NumberStyle : uint8_t {
  Decimal,
  DecimalZero,  // 01, 02, ... 10
  LowerLetter,  // a .. z, aa ..
  UpperLetter,
  LowerRoman,
  UpperRoman,
  Bullet,       // Text is the bullet
  None,         // no number: Text alone
};

inline constexpr int LevelCount = 9;

struct ListLevel {
  NumberStyle Style = NumberStyle::Decimal;
  // "%1." : %N is level N's number (1-based), the rest as it is. For a
  // bullet, the bullet itself.
  std::string Text = "%1.";
  int64_t Start = 1;
  // The level's counter starts again after an item of this level or above
  // (0-based; -1: after any level above it, the usual rule; LevelCount:
  // never).
  int RestartAfter = -1;
  bool Legal = false;  // the levels above shown as decimal numbers
};

struct ListDefinition {
  std::array<ListLevel, LevelCount> Levels;
};

// One number written out: 3 as "c", "iii", "03" ...
void AppendNumber(int64_t Number, NumberStyle Style, std::string& Out);

// A symbol font's private-use bullet (Symbol's U+F0B7, Wingdings' U+F0A7
// and U+F0D8 ...) as the character it shows; other text as it is.
std::string PlainBullet(std::string_view Utf8);

class Numbering {
 public:
  // Definitions and instances are numbered by the caller's ids (as the
  // document numbers them); ids are looked up, not indexed, so a document
  // with few lists but large ids costs little. Past ListLimit of either,
  // Definition answers a spare one that numbers nothing and the rest are
  // not kept: a document of a million list definitions stays small, its
  // later lists unnumbered.
  static constexpr std::size_t ListLimit = 4096;
  ListDefinition& Definition(int64_t Id);
  // An instance of a definition; its overrides, when any, start a level
  // again at the instance's first item.
  void Instance(int64_t Id, int64_t DefinitionId);
  void Override(int64_t Id, int Level, int64_t Start);
  void CountApart(int64_t Id);
  bool HasInstance(int64_t Id) const;
  // The next item of instance Id at Level is numbered Value (an ODF item's
  // own start value).
  void Restart(int64_t Id, int Level, int64_t Value);

  // The marker of the next item of instance Id at Level ("2.", "b)", "•"),
  // the counters moved on; "" when the instance is not known.
  std::string Next(int64_t Id, int Level);

 private:
  struct Counters {
    std::array<int64_t, LevelCount> Value{};
    std::array<bool, LevelCount> Started{};
  };
  struct Definitions {
    ListDefinition Value;
    Counters Shared;  // of its instances that start no level again
  };
  struct Instances {
    int64_t DefinitionId = 0;
    std::array<int64_t, LevelCount> Overrides;  // a level's count from its first item on; -1: none or used
    bool Own = false;                           // counts apart from the definition's other instances
    Counters Counted;                           // when Own
  };
  std::unordered_map<int64_t, Definitions> Defs;
  std::unordered_map<int64_t, Instances> Insts;
  ListDefinition Spare;
};

}  // namespace htm2txt::office
