// SpreadsheetML: the workbook (its sheets in order, their states, the date
// system), its relationships (where each sheet, the shared strings and the
// styles are), the styles' number formats per cell format, the shared
// strings into a pool; then each visible sheet's cells as they are shown.
#include <charconv>
#include <unordered_map>

#include "convert/office/number_format.h"
#include "convert/office/parts.h"
#include "convert/office/sheet_text.h"
#include "convert/office/sheet_xml.h"
#include "convert/office/string_pool.h"
#include "convert/source/capped_writer.h"

namespace htm2txt::office {

namespace {

struct SheetEntry {
  std::string Name, Part;
  bool Hidden = false;
};

// Cell formats beyond this many share the last one's number format; a
// workbook needs a few hundred, 4 MiB of them is a hostile one.
constexpr std::size_t CellFormatLimit = std::size_t{1} << 20;
constexpr std::size_t NumberFormatLimit = 4096;
// A workbook holds as many sheets as its memory allows; past this many the
// rest are not read.
constexpr std::size_t SheetLimit = 65536;

struct Workbook {
  DateSystem Dates = DateSystem::From1900;
  std::vector<SheetEntry> Sheets;
  std::vector<std::string> Ids;  // each sheet's relationship id
  std::unordered_map<int64_t, std::string> Codes;  // custom number formats
  std::vector<uint32_t> CellFormats;               // per style index: its number format
  StringPool Strings;
};

class WorkbookReader final : public XmlHandler {
 public:
  explicit WorkbookReader(Workbook& B) : B(B) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    if (Name == "workbookpr") {
      if (IsTrue(AttributeOf(A, "date1904"), false)) B.Dates = DateSystem::From1904;
    } else if (Name == "sheet" && B.Sheets.size() < SheetLimit) {
      const std::string* SheetName = AttributeOf(A, "name");  // at most 31 characters in a workbook
      const std::string* State = AttributeOf(A, "state");
      const std::string* Id = AttributeOf(A, "id");
      B.Sheets.push_back({SheetName != nullptr ? SheetName->substr(0, NameLimit) : std::string(), "",
                          State != nullptr && (*State == "hidden" || *State == "veryHidden")});
      B.Ids.push_back(Id != nullptr ? Id->substr(0, NameLimit) : std::string());
    }
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

 private:
  Workbook& B;
};

class StylesReader final : public XmlHandler {
 public:
  explicit StylesReader(Workbook& B) : B(B) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>& A) override {
    if (Name == "cellxfs") InCellFormats = true;
    else if (Name == "numfmt" && B.Codes.size() < NumberFormatLimit) {
      const std::string* Code = AttributeOf(A, "formatcode");
      if (Code != nullptr) B.Codes[NumberOr(AttributeOf(A, "numfmtid"), -1)] = Code->substr(0, SmallValue);
    } else if (Name == "xf" && InCellFormats && B.CellFormats.size() < CellFormatLimit) {
      B.CellFormats.push_back(static_cast<uint32_t>(NumberOr(AttributeOf(A, "numfmtid"), 0)));
    }
  }
  void End(std::string_view Name) override {
    if (Name == "cellxfs") InCellFormats = false;
  }
  void Text(std::string_view) override {}

 private:
  Workbook& B;
  bool InCellFormats = false;
};

// Shared strings: the text of each si, phonetic runs (rPh) left out.
class StringsReader final : public XmlHandler {
 public:
  explicit StringsReader(StringPool& P) : P(P) {}
  void Start(std::string_view Name, const std::vector<XmlAttribute>&) override {
    if (Name == "si") P.Begin(), In = true;
    else if (Name == "rph") ++Phonetic;
    else if (Name == "t") InText = true;
  }
  void End(std::string_view Name) override {
    if (Name == "si" && In) P.End(), In = false;
    else if (Name == "rph" && Phonetic > 0) --Phonetic;
    else if (Name == "t") InText = false;
  }
  void Text(std::string_view Utf8) override {
    if (In && InText && Phonetic == 0) P.Append(Utf8);
  }

 private:
  StringPool& P;
  bool In = false, InText = false;
  int Phonetic = 0;
};

// "BC12" -> column 54 (0-based), row 11; false for anything else.
bool ParseReference(std::string_view Ref, uint32_t& Column, uint32_t& Row) {
  std::size_t i = 0;
  uint32_t C = 0, R = 0;
  for (; i < Ref.size() && i < 4; ++i) {
    char c = Ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    C = C * 26 + static_cast<uint32_t>(c - 'A' + 1);
  }
  if (i == 0 || i == Ref.size()) return false;
  for (std::size_t j = i; j < Ref.size(); ++j) {
    if (Ref[j] < '0' || Ref[j] > '9' || R > 100'000'000) return false;
    R = R * 10 + static_cast<uint32_t>(Ref[j] - '0');
  }
  if (R == 0) return false;
  Column = C - 1;
  Row = R - 1;
  return true;
}

class SheetReader final : public SheetEvents {
 public:
  SheetReader(Workbook& B, SheetText& Out, Run& R) : B(B), Out(Out), R(R) {}
  void Open(std::string_view Name, std::string_view Ref, std::string_view T, std::string_view S) override {
    if (Name == "row") {
      const int64_t N = NumberOr(Ref, -1);
      Row = N > 0 ? static_cast<uint32_t>(N - 1) : RowSeen ? Row + 1 : 0;
      RowSeen = true;
      Column = 0;
    } else if (Name == "c") {
      InCell = true;
      uint32_t C = Column, Rw = Row;
      if (ParseReference(Ref, C, Rw)) Column = C, Row = Rw;
      Type = T;
      Style = static_cast<std::size_t>(NumberOr(S, 0));
      Value.clear();
    } else if (InCell && (Name == "v" || (Name == "t" && Phonetic == 0))) {
      InValue = true;
    } else if (Name == "rph") {
      ++Phonetic;
    }
  }
  void End(std::string_view Name) override {
    if (Name == "v" || Name == "t") InValue = false;
    else if (Name == "rph" && Phonetic > 0) --Phonetic;
    else if (Name == "c" && InCell) {
      InCell = false;
      Shown.clear();
      ShowCell();
      Out.Cell(Row, Column, Shown);
      ++Column;
    }
  }
  void Text(std::string_view Utf8) override {
    if (InValue && Value.size() < PooledStringLimit) Value.append(Utf8.substr(0, PooledStringLimit - Value.size()));
  }
  bool Enough() const override { return R.Enough(); }
  bool WantsText() const override { return InValue; }

 private:
  void ShowCell() {
    if (Type == "s") {
      std::size_t Index = 0;
      const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Index);
      if (Error == std::errc() && B.Strings.Get(Index, Shown)) return;
      Shown.clear();
      return;
    }
    if (Type == "b") return void(Shown = Value == "1" || Value == "true" ? "TRUE" : "FALSE");
    if (Type == "e" || Type == "str" || Type == "inlineStr" || Type == "d") return void(Shown = Value);
    double Number = 0;
    const bool Plain = PlainNumber(Value, Number);
    if (!Plain) {
      const auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), Number);
      if (Error != std::errc() || Value.empty()) return void(Shown = Value);
    }
    const uint32_t Id = B.CellFormats.empty() ? 0 : B.CellFormats[std::min(Style, B.CellFormats.size() - 1)];
    FormatOf(Id).Show(Number, Plain ? std::string_view(Value) : std::string_view(), B.Dates, Shown);
  }

  // The format of number format Id, read when a cell first needs it; the
  // common ids found by index, not hashed for each cell.
  const NumberFormat& FormatOf(uint32_t Id) {
    if (Id < FormatsByIndex.size() && FormatsByIndex[Id] != nullptr) return *FormatsByIndex[Id];
    auto Format = Formats.find(Id);
    if (Format == Formats.end()) {
      const auto Custom = B.Codes.find(Id);
      const std::string_view Code = Custom != B.Codes.end() ? std::string_view(Custom->second) : BuiltInFormat(static_cast<int>(Id));
      Format = Formats.emplace(Id, NumberFormat(Code)).first;
    }
    if (Id < IndexedFormats) {
      if (FormatsByIndex.size() <= Id) FormatsByIndex.resize(Id + 1);
      FormatsByIndex[Id] = &Format->second;
    }
    return Format->second;
  }

  Workbook& B;
  SheetText& Out;
  Run& R;
  uint32_t Row = 0, Column = 0;
  bool RowSeen = false, InCell = false, InValue = false;
  int Phonetic = 0;
  std::string Type, Value, Shown;
  std::size_t Style = 0;
  std::unordered_map<uint32_t, NumberFormat> Formats;  // each format read once, when a cell first needs it
  static constexpr uint32_t IndexedFormats = 4096;
  std::vector<const NumberFormat*> FormatsByIndex;  // into Formats, whose entries stay where they are
};

class XlsxBody final : public Body {
 public:
  Workbook B;
  ConvertStatus Write(Run& R) override {
    SheetText Out(R.Out);
    bool Any = false;
    for (const SheetEntry& S : B.Sheets) {
      if (S.Hidden) continue;
      Any = true;
      if (R.Enough()) break;
      Out.BeginSheet(S.Name);
      SheetReader Reader(B, Out, R);
      const std::string Problem = S.Part.empty() ? "the sheet " + S.Name + " has no part in the workbook"
                                                 : ReadSheetPart(R.Zip, S.Part, Reader);
      Out.EndSheet();
      if (!Problem.empty()) {
        R.Tell(Problem);
        R.Incomplete = true;
      }
    }
    return Any ? ConvertStatus::Done : ConvertStatus::NothingToRead;
  }
};

bool EndsWith(std::string_view S, std::string_view Tail) {
  return S.size() >= Tail.size() && S.substr(S.size() - Tail.size()) == Tail;
}

}  // namespace

ConvertStatus ReadXlsx(Document& D, const std::string& Main, const ConvertOptions& Options) {
  auto Body = std::make_unique<XlsxBody>();
  Workbook& B = Body->B;
  WorkbookReader Book(B);
  std::string Problem = ReadPart(D.Zip, Main, Book);
  std::vector<Relationship> Links;
  if (Problem.empty()) Problem = ReadRelationships(D.Zip, Main, Links);
  if (!Problem.empty()) {
    TellProblem(Options, Problem);
    return ConvertStatus::BookUnreadable;
  }
  std::string StylesPart, StringsPart;
  for (const Relationship& L : Links) {
    if (EndsWith(L.Type, "/styles")) StylesPart = L.Target;
    if (EndsWith(L.Type, "/sharedStrings")) StringsPart = L.Target;
  }
  for (std::size_t i = 0; i < B.Sheets.size(); ++i)
    for (const Relationship& L : Links)
      if (L.Id == B.Ids[i]) B.Sheets[i].Part = L.Target;
  B.Ids.clear();
  // Styles and strings the text needs: when present, they must read.
  if (!StylesPart.empty() && HasPart(D.Zip, StylesPart)) {
    StylesReader Styles(B);
    Problem = ReadPart(D.Zip, StylesPart, Styles);
  }
  if (Problem.empty() && !StringsPart.empty()) {
    StringsReader Strings(B.Strings);
    Problem = ReadPart(D.Zip, StringsPart, Strings);
    if (Problem.empty() && !B.Strings.Good()) return ConvertStatus::TempFileFailed;
  }
  if (!Problem.empty()) return Refuse(Options, Problem);
  D.Reader = std::move(Body);
  return ConvertStatus::Done;
}

}  // namespace htm2txt::office
