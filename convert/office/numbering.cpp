// List counters as word processors keep them: one set per list definition,
// shared by its instances, and one of its own for an instance that starts a
// level again.
#include "convert/office/numbering.h"

#include <utility>

namespace htm2txt::office {

namespace {

// Goes down the steps, writing the largest value that still fits and taking it off, so Steps must
// stay in falling order with pairs such as "cm" in their places: 1994 gives m, cm, xc, iv. Zero,
// negatives and numbers from 4000 up come out in decimal digits.
void AppendRoman(int64_t Number, bool Upper, std::string& Out) {
  if (Number <= 0 || Number >= 4000) return void(Out += std::to_string(Number));
  static constexpr std::pair<int, std::string_view> Steps[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  for (const auto& [Value, Letters] : Steps) {
    for (; Number >= Value; Number -= Value)
      for (const char c : Letters) Out += Upper ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

}  // namespace

void AppendNumber(int64_t Number, NumberStyle Style, std::string& Out) {
  switch (Style) {
    case NumberStyle::Decimal: Out += std::to_string(Number); break;
    case NumberStyle::DecimalZero:
      // 7 becomes "07"; 10 and -3 stay as they are.
      if (Number >= 0 && Number < 10) Out += '0';
      Out += std::to_string(Number);
      break;
    case NumberStyle::LowerLetter:
    case NumberStyle::UpperLetter: {
      // a .. z, then aa .. zz, aaa ...: the letter repeated.
      if (Number <= 0) return void(Out += std::to_string(Number));
      // Number is 1-based, hence the - 1: 28 gives 27 % 26 = 1, a "b", and 27 / 26 + 1 = 2 of
      // them, "bb".
      const char Letter = static_cast<char>((Style == NumberStyle::LowerLetter ? 'a' : 'A') + (Number - 1) % 26);
      const int64_t Times = (Number - 1) / 26 + 1;
      // A document may start a list at a huge number; the cap of 64 letters keeps the marker
      // short.
      Out.append(static_cast<std::size_t>(Times < 64 ? Times : 64), Letter);
      break;
    }
    case NumberStyle::LowerRoman: AppendRoman(Number, false, Out); break;
    case NumberStyle::UpperRoman: AppendRoman(Number, true, Out); break;
    case NumberStyle::Bullet:
    case NumberStyle::None: break;
  }
}

std::string PlainBullet(std::string_view Utf8) {
  // Private-use code points of the symbol fonts, as their bullets look.
  static constexpr std::pair<char32_t, std::string_view> Symbols[] = {
      {0xF0B7, "\u2022"}, {0xF0A7, "\u25AA"}, {0xF0D8, "\u27A2"}, {0xF0FC, "\u2714"}, {0xF076, "\u2756"},
      {0xF06E, "\u25A0"}, {0xF0A8, "\u25FB"}, {0xF0E0, "\u2192"}, {0xF06F, "\u25A1"}, {0xF0B0, "\u00B0"},
      {0xF02D, "\u2013"}, {0xF0D2, "\u00AE"}, {0xF0FB, "\u2717"}, {0xF0F0, "\u21E8"}, {0xF0A1, "\u25CB"}};
  std::string Out;
  for (std::size_t i = 0; i < Utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(Utf8[i]);
    // 0xEF leads the three-byte sequences of U+F000 to U+FFFF. The bound check makes sure both
    // following bytes are there; a sequence cut off at the end is copied as it is.
    if (c == 0xEF && i + 2 < Utf8.size()) {
      // The bytes EF 82 B7 give 0xF000 + (0x02 << 6) + 0x37 = 0xF0B7, shown as a round bullet.
      const char32_t Code = (char32_t{0x0F} << 12) | (char32_t(static_cast<unsigned char>(Utf8[i + 1]) & 0x3F) << 6) |
                            (static_cast<unsigned char>(Utf8[i + 2]) & 0x3F);
      std::string_view Shown;
      for (const auto& [From, To] : Symbols)
        if (From == Code) Shown = To;
      if (Code >= 0xF000 && Code <= 0xF0FF && Shown.empty()) Shown = "\u2022";  // a symbol we do not know
      if (!Shown.empty()) {
        Out += Shown;
        i += 3;
        continue;
      }
    }
    Out += Utf8[i++];
  }
  return Out;
}

ListDefinition& Numbering::Definition(int64_t Id) {
  auto Found = Defs.find(Id);
  if (Found != Defs.end()) return Found->second.Value;
  // The spare is cleared on each such call, so a caller does not find levels left by an earlier
  // one. A reference into Defs stays good as definitions are added, since an unordered_map does
  // not move its elements.
  if (Defs.size() >= ListLimit) return Spare = ListDefinition{};
  return Defs[Id].Value;
}

void Numbering::Instance(int64_t Id, int64_t DefinitionId) {
  if (Insts.size() >= ListLimit && Insts.find(Id) == Insts.end()) return;
  Instances& I = Insts[Id];
  I.DefinitionId = DefinitionId;
  I.Overrides.fill(-1);
}

// Instance has to come first: an id it has not made is ignored here, and Instance also clears the
// overrides. A negative Start is never applied, as Next takes only values from 0 up.
void Numbering::Override(int64_t Id, int Level, int64_t Start) {
  auto Found = Insts.find(Id);
  if (Found == Insts.end() || Level < 0 || Level >= LevelCount) return;
  Found->second.Overrides[static_cast<std::size_t>(Level)] = Start;
}

void Numbering::CountApart(int64_t Id) {
  auto Found = Insts.find(Id);
  if (Found != Insts.end()) Found->second.Own = true;
}

bool Numbering::HasInstance(int64_t Id) const { return Insts.find(Id) != Insts.end(); }

void Numbering::Restart(int64_t Id, int Level, int64_t Value) {
  auto I = Insts.find(Id);
  if (I == Insts.end() || Level < 0 || Level >= LevelCount) return;
  auto D = Defs.find(I->second.DefinitionId);
  if (D == Defs.end()) return;
  Counters& C = I->second.Own ? I->second.Counted : D->second.Shared;
  // One less, since Next adds one before it shows the number: 5 is kept as 4. Started must be set
  // too, or Next would put the level's own start over it.
  C.Value[static_cast<std::size_t>(Level)] = Value - 1;
  C.Started[static_cast<std::size_t>(Level)] = true;
}

std::string Numbering::Next(int64_t Id, int Level) {
  auto I = Insts.find(Id);
  if (I == Insts.end()) return {};
  auto D = Defs.find(I->second.DefinitionId);
  if (D == Defs.end()) return {};
  const ListDefinition& Def = D->second.Value;
  Instances& Inst = I->second;
  Counters& C = Inst.Own ? Inst.Counted : D->second.Shared;
  auto StartOf = [&](std::size_t k) { return Def.Levels[k].Start; };
  if (Level < 0) Level = 0;
  if (Level >= LevelCount) Level = LevelCount - 1;
  const std::size_t L = static_cast<std::size_t>(Level);
  const ListLevel& This = Def.Levels[L];
  // Used once, then set back to -1, so the items after it count on: an override of 3 stores 2, the
  // step below makes it 3, and the next item is 4.
  if (Inst.Overrides[L] >= 0) {
    C.Value[L] = Inst.Overrides[L] - 1;
    C.Started[L] = true;
    Inst.Overrides[L] = -1;
  }
  if (!C.Started[L]) C.Value[L] = StartOf(L) - 1;
  ++C.Value[L];
  C.Started[L] = true;
  for (std::size_t k = L + 1; k < LevelCount; ++k) {
    const int After = Def.Levels[k].RestartAfter;
    if (After < 0 || Level <= After) C.Started[k] = false;
  }
  // Returned only after the counters moved, so bullet items count as well.
  if (This.Style == NumberStyle::Bullet) return PlainBullet(This.Text);
  std::string Marker;
  const std::string& Text = This.Text;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '%' && i + 1 < Text.size() && Text[i + 1] >= '1' && Text[i + 1] <= '9') {
      const std::size_t Of = static_cast<std::size_t>(Text[i + 1] - '1');
      const ListLevel& Shown = Def.Levels[Of];
      // A level that has had no item yet shows its start value: "%1.%2" with both starts at 1
      // gives "1.1" even when no first-level item came before.
      const int64_t Value = C.Started[Of] ? C.Value[Of] : StartOf(Of);
      const NumberStyle Style = This.Legal && Of != L ? NumberStyle::Decimal : Shown.Style;
      // A bullet level named in another level's text has no number form of its own, so its count
      // is written in decimal.
      if (Style != NumberStyle::None)
        AppendNumber(Value, Style == NumberStyle::Bullet ? NumberStyle::Decimal : Style, Marker);
      ++i;
    } else {
      Marker += Text[i];
    }
  }
  return Marker;
}

}  // namespace htm2txt::office
