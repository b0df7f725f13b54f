// An Excel 97-2003 workbook (BIFF8; BIFF5's "Book" where the same records
// read it): the workbook's globals first (sheets, shared strings, number
// formats and cell formats, the date system, the code page), then each
// visible worksheet's cell records from its BOF on, shown through the
// sheet model as every spreadsheet reader shows them.
#include <cstring>
#include <unordered_map>

#include "convert/chars/utf8.h"
#include "convert/office/legacy.h"
#include "convert/office/number_format.h"
#include "convert/office/sheet_text.h"
#include "convert/office/string_pool.h"
#include "convert/office/xls_crypto.h"
#include "convert/source/capped_writer.h"

namespace htm2txt::office {

namespace {

enum : uint16_t {
  RecFormula = 0x0006, RecEof = 0x000A, RecDateMode = 0x0022, RecFilePass = 0x002F, RecContinue = 0x003C,
  RecCodePage = 0x0042, RecBoundSheet = 0x0085, RecMulRk = 0x00BD, RecRString = 0x00D6, RecXf = 0x00E0,
  RecSst = 0x00FC, RecLabelSst = 0x00FD, RecNumber = 0x0203, RecLabel = 0x0204, RecBoolErr = 0x0205,
  RecString = 0x0207, RecRk = 0x027E, RecFormat = 0x041E, RecBof = 0x0809,
};

constexpr std::size_t SheetLimit = 65536;
constexpr std::size_t CellFormatLimit = std::size_t{1} << 20;
constexpr std::size_t NumberFormatLimit = 4096;

// The bytes are read as unsigned, since a negative char would spread its sign into the high byte.
// The caller must have checked that two bytes are there.
uint16_t Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
uint32_t Le32(const char* p) { return Le16(p) | (uint32_t{Le16(p + 2)} << 16); }
double LeDouble(const char* p) {
  uint64_t Bits = Le32(p) | (uint64_t{Le32(p + 4)} << 32);
  double D;
  std::memcpy(&D, &Bits, 8);
  return D;
}

// The workbook stream's records, one at a time, with one record put back.
class Records {
 public:
  explicit Records(const ole2::Stream& S) : W(S), Size(S.Size()) {}
  void Seek(uint64_t At) { Pos = At, Back = false; }
  // 1: a record in Type and Data; 0: the stream's end; -1: a record that
  // runs past the stream's end, or a read that failed.
  int Next() {
    // A record put back is still in Type and Data and already decrypted, so it must not pass
    // through the cipher again.
    if (Back) return Back = false, 1;
    if (Pos >= Size) return 0;
    // One to three bytes left over cannot be a record header, so they count as an overrun and not
    // as the end.
    if (Pos + 4 > Size) return -1;
    const char* H = W.Get(Pos, 4);
    if (H == nullptr) return -1;
    Type = Le16(H);
    const uint16_t Length = Le16(H + 2);
    const char* D = W.Get(Pos + 4, Length);
    if (D == nullptr) return -1;
    Data.assign(D, Length);
    if (Cipher != nullptr && !WorkbookCipher::Plain(Type)) {
      // A sheet's offset in its BOUNDSHEET stays plain; the keystream runs on over it.
      const std::size_t Skip = Type == 0x0085 ? std::min<std::size_t>(4, Length) : 0;
      // The keystream is tied to the data's position in the stream, past the 4-byte header, so Pos
      // must not have moved yet.
      Cipher->Apply(Pos + 4, Data.data(), Length, Skip);
    }
    Pos += 4 + uint64_t{Length};
    return 1;
  }
  void PutBack() { Back = true; }
  WorkbookCipher* Cipher = nullptr;  // set once FILEPASS is read
  uint16_t Type = 0;
  std::string Data;

 private:
  ole2::Window W;
  uint64_t Size, Pos = 0;
  bool Back = false;
};

struct SheetEntry {
  std::string Name;
  // Where the sheet's BOF record lies, counted from the start of the workbook stream.
  uint32_t At = 0;
};

struct Workbook {
  std::unique_ptr<ole2::File> File;
  ole2::Stream Stream;
  bool Biff8 = true;
  encoding::Encoding CodePage = encoding::Encoding::Windows1252;
  DateSystem Dates = DateSystem::From1900;
  std::vector<SheetEntry> Sheets;  // the visible worksheets, in order
  bool AnySheet = false;
  // Number format codes by format id, from the FORMAT records; an id not found here falls back on
  // BuiltInFormat.
  std::unordered_map<int64_t, std::string> Codes;
  std::vector<uint16_t> CellFormats;  // per XF: its number format
  StringPool Strings;
  std::unique_ptr<WorkbookCipher> Cipher;  // a workbook encrypted with the default password
};

// A string of a record: Count characters from At (BIFF8: a flags byte
// first, then 8-bit characters that are UTF-16's low bytes or UTF-16
// ones; BIFF5: bytes in the workbook's code page). False when it runs past
// the record.
bool TakeString(const Workbook& B, std::string_view Data, std::size_t& At, std::size_t Count, std::string& Out) {
  if (!B.Biff8) {
    if (At + Count > Data.size()) return false;
    AppendDecoded(Data.substr(At, Count), B.CodePage, Out);
    At += Count;
    return true;
  }
  // An empty string may lack its flags byte; with characters expected, the record is too short.
  if (At >= Data.size()) return Count == 0;
  const uint8_t Flags = static_cast<uint8_t>(Data[At++]);
  std::size_t Skip = 0;
  if (Flags & 0x08) {  // rich text runs, after the characters
    if (At + 2 > Data.size()) return false;
    Skip += 4u * Le16(Data.data() + At), At += 2;
  }
  if (Flags & 0x04) {  // phonetic data, after them too
    if (At + 4 > Data.size()) return false;
    Skip += Le32(Data.data() + At), At += 4;
  }
  const std::size_t Width = (Flags & 1) ? 2 : 1;
  if (At + Count * Width > Data.size()) return false;
  uint16_t Pending = 0;
  for (std::size_t i = 0; i < Count; ++i)
    AppendUtf16Unit(Width == 2 ? Le16(Data.data() + At + 2 * i) : static_cast<unsigned char>(Data[At + i]), Pending, Out);
  // The runs and phonetic data follow the characters. With 3 wide characters and 2 runs, the flags
  // and the run count take At to 3, the characters to 9 and the 8 bytes of runs to 17.
  At += Count * Width + Skip;
  return true;
}

// The shared strings: one SST record and the CONTINUE records after it, a
// string's characters split across them with a new flags byte at each
// split, its runs and phonetic data split anywhere.
class SharedStrings {
 public:
  SharedStrings(Records& R, StringPool& Pool) : R(R), Pool(Pool) {}
  std::string Read() {
    // A copy, because Continue has R read the next record into R.Data. The record must hold at
    // least 8 bytes, which ReadGlobals checks: two counts, the second being the number of strings
    // stored.
    Data = R.Data;
    At = 8;
    const uint32_t Unique = Le32(Data.data() + 4);
    // Unique comes from the file but cannot keep the loop going on its own: each string takes at
    // least 3 bytes, and Bytes fails once the records run out.
    for (uint32_t i = 0; i < Unique; ++i) {
      uint16_t Count = 0;
      uint8_t Flags = 0;
      if (!Bytes(2)) return Lied();
      Count = Le16(Data.data() + At), At += 2;
      if (!Bytes(1)) return Lied();
      Flags = static_cast<uint8_t>(Data[At++]);
      uint32_t Runs = 0, Phonetic = 0;
      if (Flags & 0x08) {
        if (!Bytes(2)) return Lied();
        Runs = Le16(Data.data() + At), At += 2;
      }
      if (Flags & 0x04) {
        if (!Bytes(4)) return Lied();
        Phonetic = Le32(Data.data() + At), At += 4;
      }
      Pool.Begin();
      Text.clear();
      uint16_t Pending = 0;
      bool Wide = Flags & 1;
      for (uint32_t Left = Count; Left > 0;) {
        // The characters reached the end of the record. If 6 of 10 fitted, the other 4 come from
        // the next CONTINUE and may be wide where the first 6 were narrow.
        if (At >= Data.size()) {
          if (!Continue()) return Lied();
          Wide = Data[At++] & 1;  // each split begins with the characters' width
          continue;
        }
        const std::size_t Width = Wide ? 2 : 1;
        if (Wide && At + 2 > Data.size()) return Lied();
        AppendUtf16Unit(Wide ? Le16(Data.data() + At) : static_cast<unsigned char>(Data[At]), Pending, Text);
        At += Width;
        --Left;
        // Long strings go to the pool in pieces, so Text stays near 4 KB.
        if (Text.size() >= 4096) Pool.Append(Text), Text.clear();
      }
      Pool.Append(Text);
      Pool.End();
      // Runs take 4 bytes each and may cross records without a flags byte: 3 runs and 20 phonetic
      // bytes skip 32. The sum is made in 64 bits so that a large Phonetic cannot wrap it.
      if (!Skip(4 * uint64_t{Runs} + Phonetic)) return Lied();
    }
    return {};
  }

 private:
  bool Continue() {
    if (R.Next() != 1) return false;
    if (R.Type != RecContinue) {
      R.PutBack();
      return false;
    }
    Data = R.Data;
    At = 0;
    return true;
  }
  // Count bytes from At within one record (a field is never split).
  bool Bytes(std::size_t Count) {
    // A field may start at the beginning of the next CONTINUE, and no flags byte comes before it
    // there.
    if (At == Data.size() && !Continue()) return false;
    return At + Count <= Data.size();
  }
  bool Skip(uint64_t Count) {
    while (Count > 0) {
      if (At == Data.size() && !Continue()) return false;
      const std::size_t Take = static_cast<std::size_t>(std::min<uint64_t>(Count, Data.size() - At));
      At += Take, Count -= Take;
    }
    return true;
  }
  static std::string Lied() { return "its shared strings run past their records (a CONTINUE record that lies)"; }
  Records& R;
  StringPool& Pool;
  std::string Data, Text;
  std::size_t At = 0;
};

constexpr std::string_view Protected = "is protected by a password and cannot be read";

// Returns the problem in words, or an empty string. Locked comes with an empty string too, so the
// caller must look at it before it treats the globals as read.
std::string ReadGlobals(Workbook& B, Records& R, bool& Locked) {
  if (R.Next() != 1 || R.Type != RecBof || R.Data.size() < 4) {
    if ((R.Type & 0xFF) == 0x09) return "it is an Excel workbook older than version 5, which is not read";
    return "its workbook stream does not begin with a BOF record";
  }
  const uint16_t Version = Le16(R.Data.data());
  if (Version == 0x0500) B.Biff8 = false;
  else if (Version != 0x0600) return "its workbook is of a version that is not read";
  for (;;) {
    const int Got = R.Next();
    if (Got == 0) return "its workbook globals end before their EOF record";
    if (Got < 0) return "a record runs past the end of its workbook stream";
    const std::string& D = R.Data;
    switch (R.Type) {
      case RecEof: return {};
      case RecFilePass:
        // B owns the cipher because the sheets are decrypted later, through another Records. R
        // gets it only once Open has accepted the password.
        B.Cipher = std::make_unique<WorkbookCipher>();
        if (!B.Cipher->Open(D)) {
          Locked = true;
          return {};
        }
        R.Cipher = B.Cipher.get();
        break;
      case RecCodePage:
        if (D.size() >= 2) B.CodePage = CodePageEncoding(Le16(D.data()));
        break;
      case RecDateMode:
        if (D.size() >= 2 && Le16(D.data()) == 1) B.Dates = DateSystem::From1904;
        break;
      case RecFormat:
        if (D.size() >= 3 && B.Codes.size() < NumberFormatLimit) {
          std::size_t At = 2;
          std::string Code;
          // BIFF8 has a 2-byte count and its string from offset 4, BIFF5 a 1-byte count and its
          // string from offset 3.
          const std::size_t Count = B.Biff8 ? (At += 2, Le16(D.data() + 2)) : static_cast<unsigned char>(D[At++]);
          if (D.size() >= At && TakeString(B, D, At, Count, Code)) B.Codes[Le16(D.data())] = utf8::Prefix(Code, SmallValue);
        }
        break;
      case RecXf:
        // A cell names its XF by position, so the order of these records is the index.
        if (D.size() >= 4 && B.CellFormats.size() < CellFormatLimit) B.CellFormats.push_back(Le16(D.data() + 2));
        break;
      case RecBoundSheet:
        if (D.size() >= 7) {
          const uint8_t State = D[4] & 3, Kind = static_cast<uint8_t>(D[5]);
          if (Kind != 0) break;  // a chart's, a macro's or a module's sheet
          B.AnySheet = true;
          if (State != 0 || B.Sheets.size() >= SheetLimit) break;
          std::size_t At = 7;
          SheetEntry S;
          S.At = Le32(D.data());
          // A sheet whose name cannot be read is kept, without a name, so its cells are still
          // shown.
          if (!TakeString(B, D, At, static_cast<unsigned char>(D[6]), S.Name)) S.Name.clear();
          B.Sheets.push_back(std::move(S));
        }
        break;
      case RecSst:
        if (D.size() >= 8) {
          SharedStrings Reader(R, B.Strings);
          if (std::string Problem = Reader.Read(); !Problem.empty()) return Problem;
        }
        break;
      default: break;
    }
  }
}

// Bit 1 marks a 30-bit signed integer, otherwise the value is the top 30 bits of a double; bit 0
// divides by 100. So 0x0000C0E7 is 12345 / 100 = 123.45, and 0x3FF00000 is 1.0.
double RkValue(uint32_t Rk) {
  double V;
  if (Rk & 2) {
    V = static_cast<double>(static_cast<int32_t>(Rk) >> 2);
  } else {
    const uint64_t Bits = uint64_t{Rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&V, &Bits, 8);
  }
  return (Rk & 1) ? V / 100 : V;
}

std::string_view ErrorText(uint8_t Code) {
  switch (Code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
  }
}

class SheetReader {
 public:
  SheetReader(Workbook& B, SheetText& Out, Run& R) : B(B), Out(Out), R(R) {}

  std::string Read(Records& Rec, const SheetEntry& S) {
    Rec.Seek(S.At);
    if (Rec.Next() != 1 || Rec.Type != RecBof) return "the sheet " + S.Name + " does not begin with a BOF record";
    // Counts BOF records still without their EOF, so that what lies in a substream nested in the
    // sheet, such as an embedded chart, is passed over.
    int Depth = 1;
    while (Depth > 0 && !R.Enough()) {
      const int Got = Rec.Next();
      if (Got == 0) return "the sheet " + S.Name + " ends before its EOF record";
      if (Got < 0) return "a record of the sheet " + S.Name + " runs past the end of its workbook stream";
      if (Rec.Type == RecBof) ++Depth;
      else if (Rec.Type == RecEof) --Depth;
      else if (Depth == 1) Cell(Rec);
    }
    return {};
  }

 private:
  // The cell's XF gives a format id and the id a code; the workbook's own code goes before the
  // built-in one. An XF outside the table counts as id 0.
  void Number(uint16_t Row, uint16_t Column, uint16_t Xf, double Value) {
    const uint16_t Id = Xf < B.CellFormats.size() ? B.CellFormats[Xf] : 0;
    auto Format = Formats.find(Id);
    if (Format == Formats.end()) {
      const auto Custom = B.Codes.find(Id);
      const std::string_view Code = Custom != B.Codes.end() ? std::string_view(Custom->second) : BuiltInFormat(Id);
      Format = Formats.emplace(Id, NumberFormat(Code)).first;
    }
    Shown.clear();
    Format->second.Show(Value, B.Dates, Shown);
    Out.Cell(Row, Column, Shown);
  }

  void Cell(Records& Rec) {
    const std::string& D = Rec.Data;
    if (Rec.Type == RecString) {
      // A STRING record has no address of its own: it is shown at the row and column the FORMULA
      // record left, and only once.
      if (!Waiting) return;
      Waiting = false;
      Shown.clear();
      std::size_t At = B.Biff8 ? 2 : 2;
      if (D.size() >= 2 && TakeString(B, D, At, Le16(D.data()), Shown)) Out.Cell(WaitRow, WaitColumn, Shown);
      return;
    }
    Waiting = false;
    if (D.size() < 6) return;
    const uint16_t Row = Le16(D.data()), Column = Le16(D.data() + 2), Xf = Le16(D.data() + 4);
    switch (Rec.Type) {
      case RecNumber:
        if (D.size() >= 14) Number(Row, Column, Xf, LeDouble(D.data() + 6));
        break;
      case RecRk:
        if (D.size() >= 10) Number(Row, Column, Xf, RkValue(Le32(D.data() + 6)));
        break;
      case RecMulRk:
        // After the row and first column come 6-byte pairs of XF and RK, then 2 bytes for the last
        // column. A 24-byte record has pairs at 4, 10 and 16. The check for 6 bytes above keeps
        // size() - 2 from wrapping.
        for (std::size_t At = 4, C = Column; At + 6 <= D.size() - 2; At += 6, ++C)
          Number(Row, static_cast<uint16_t>(C), Le16(D.data() + At), RkValue(Le32(D.data() + At + 2)));
        break;
      case RecLabelSst:
        if (D.size() >= 10) {
          // An index without a string, or a pool that cannot be read, still shows the cell, as
          // empty.
          if (!B.Strings.Get(Le32(D.data() + 6), Shown)) Shown.clear();
          Out.Cell(Row, Column, Shown);
        }
        break;
      case RecLabel:
      case RecRString:
        if (D.size() >= 8) {
          std::size_t At = 8;
          Shown.clear();
          if (TakeString(B, D, At, Le16(D.data() + 6), Shown)) Out.Cell(Row, Column, Shown);
        }
        break;
      case RecBoolErr:
        // Byte 7 says whether byte 6 is an error code or a boolean: 0x2A with 1 is #N/A, 1 with 0
        // is TRUE.
        if (D.size() >= 8) Out.Cell(Row, Column, D[7] ? ErrorText(static_cast<uint8_t>(D[6])) : D[6] ? "TRUE" : "FALSE");
        break;
      case RecFormula:
        if (D.size() >= 14) {
          // The 8-byte result is a double unless its top two bytes are 0xFFFF, a bit pattern only
          // a NaN has. Then byte 6 is the kind of result and byte 8 the boolean or error code.
          if (Le16(D.data() + 12) != 0xFFFF) return Number(Row, Column, Xf, LeDouble(D.data() + 6));
          switch (D[6]) {
            case 0: Waiting = true, WaitRow = Row, WaitColumn = Column; break;  // its STRING record follows
            case 1: Out.Cell(Row, Column, D[8] ? "TRUE" : "FALSE"); break;
            case 2: Out.Cell(Row, Column, ErrorText(static_cast<uint8_t>(D[8]))); break;
            default: break;
          }
        }
        break;
      default: break;
    }
  }

  Workbook& B;
  SheetText& Out;
  Run& R;
  std::string Shown;
  bool Waiting = false;
  uint16_t WaitRow = 0, WaitColumn = 0;
  std::unordered_map<uint16_t, NumberFormat> Formats;
};

class XlsBody final : public Body {
 public:
  // The body owns the workbook, because ReadXls only reads the globals and leaves the sheets to
  // Write.
  Workbook B;
  ConvertStatus Write(Run& R) override {
    SheetText Out(R.Out);
    Records Rec(B.Stream);
    // ReadGlobals used a Records of its own, so the cipher has to be set again.
    Rec.Cipher = B.Cipher.get();
    for (const SheetEntry& S : B.Sheets) {
      if (R.Enough()) break;
      Out.BeginSheet(S.Name);
      SheetReader Reader(B, Out, R);
      const std::string Problem = Reader.Read(Rec, S);
      // Called for a sheet cut short too, before its problem is told; the loop then goes on to the
      // next sheet.
      Out.EndSheet();
      if (!Problem.empty()) {
        R.Tell(Problem);
        R.Incomplete = true;
      }
    }
    return B.Sheets.empty() ? ConvertStatus::NothingToRead : ConvertStatus::Done;
  }
};

}  // namespace

ConvertStatus ReadXls(Document& D, std::unique_ptr<ole2::File> F, const ConvertOptions& Options) {
  auto Body = std::make_unique<XlsBody>();
  Workbook& B = Body->B;
  B.File = std::move(F);
  std::string Problem = B.File->Find(u"Workbook", B.Stream);
  // Only a missing stream leads to the older name; any other problem with Workbook is reported as
  // it is.
  if (Problem == "missing") Problem = B.File->Find(u"Book", B.Stream);
  if (!Problem.empty()) {
    TellProblem(Options, "its workbook stream: " + Problem);
    return ConvertStatus::BookUnreadable;
  }
  Records Rec(B.Stream);
  bool Locked = false;
  Problem = ReadGlobals(B, Rec, Locked);
  // Checked first because a failed read also shows up as a record that runs past the stream's end,
  // which would blame the file.
  if (B.File->ReadFailed()) return ConvertStatus::SourceReadFailed;
  if (Locked) {
    TellProblem(Options, Protected);
    return ConvertStatus::BookProtected;
  }
  if (Problem.empty() && !B.Strings.Good()) return ConvertStatus::TempFileFailed;
  if (!Problem.empty()) return Refuse(Options, Problem);
  D.Reader = std::move(Body);
  return ConvertStatus::Done;
}

}  // namespace htm2txt::office
