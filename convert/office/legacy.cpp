// The legacy formats' common ground: code pages, UTF-16, the summary
// information; and which of them a compound file holds.
#include "convert/office/legacy.h"

#include "convert/chars/utf8.h"
#include "convert/source/capped_writer.h"

namespace htm2txt::office {

using encoding::Encoding;

Encoding CodePageEncoding(uint32_t CodePage) {
  switch (CodePage) {
    case 874: return Encoding::Windows874;
    case 1250: return Encoding::Windows1250;
    case 1251: return Encoding::Windows1251;
    case 1253: return Encoding::Windows1253;
    case 1254: return Encoding::Windows1254;
    case 1255: return Encoding::Windows1255;
    case 1256: return Encoding::Windows1256;
    case 1257: return Encoding::Windows1257;
    case 1258: return Encoding::Windows1258;
    case 866: return Encoding::Ibm866;
    case 932: return Encoding::ShiftJis;
    case 936: return Encoding::Gbk;
    case 949: return Encoding::EucKr;
    case 950: return Encoding::Big5;
    case 10000: return Encoding::Macintosh;
    case 20866: return Encoding::Koi8R;
    case 21866: return Encoding::Koi8U;
    case 28592: return Encoding::Iso8859_2;
    case 28595: return Encoding::Iso8859_5;
    case 28597: return Encoding::Iso8859_7;
    case 1200: return Encoding::Utf16Le;
    case 1201: return Encoding::Utf16Be;
    case 65001: return Encoding::Utf8;
    default: return Encoding::Windows1252;
  }
}

// A fresh decoder for each call, so no state passes from one string to the next; Finish deals with
// a character cut off at the end.
void AppendDecoded(std::string_view Bytes, Encoding E, std::string& Out) {
  encoding::Decoder D(E);
  D.Decode(Bytes.data(), Bytes.size(), Out);
  D.Finish(Out);
}

void AppendUtf16Unit(uint16_t Unit, uint16_t& Pending, std::string& Out) {
  // D83D then DE00: the first waits in Pending, the second gives 0x10000 + 0x3D * 0x400 + 0x200 =
  // U+1F600. A waiting unit not followed by a low surrogate is written as U+FFFD, and the new unit
  // is then handled by itself.
  if (Pending != 0) {
    if (Unit >= 0xDC00 && Unit <= 0xDFFF) {
      utf8::Append(Out, 0x10000 + ((uint32_t{Pending} - 0xD800) << 10) + (Unit - 0xDC00));
      Pending = 0;
      return;
    }
    utf8::Append(Out, 0xFFFD);
    Pending = 0;
  }
  if (Unit >= 0xD800 && Unit <= 0xDBFF) Pending = Unit;
  else utf8::Append(Out, Unit);  // a lone low surrogate becomes U+FFFD there
}

namespace {

// Read through unsigned char, so a byte of 0x80 or more is not sign-extended; the top byte is
// widened before its shift, which could overflow an int.
uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t{u[3]} << 24);
}

// A property set's string properties, as they are stored: 8-bit strings in
// the set's code page (property 1), or UTF-16 ones.
constexpr std::size_t SummaryLimit = std::size_t{1} << 20;

}  // namespace

void ReadSummary(const ole2::File& F, Frame& Facts) {
  ole2::Stream S;
  // 48 bytes hold the set's header up to the first section's offset, which is read at 44.
  if (!F.Find(u"\u0005SummaryInformation", S).empty() || S.Size() < 48 || S.Size() > SummaryLimit) return;
  std::string B;
  if (!S.Read(0, static_cast<std::size_t>(S.Size()), B)) return;
  const uint32_t Section = Le32(B.data() + 44);
  if (Section > B.size() - 8) return;
  const uint32_t Count = Le32(B.data() + Section + 4);
  // Each entry is 8 bytes, an id and an offset from the section's start. Dividing the room left,
  // rather than multiplying Count, keeps a huge count from wrapping round.
  if (Count > (B.size() - Section - 8) / 8) return;
  uint32_t CodePage = 1252;
  auto Value = [&](uint32_t i) -> const char* {
    const uint32_t At = Le32(B.data() + Section + 8 + 8 * i + 4);
    // Testing At by itself first keeps the subtraction after it from wrapping. The 8 bytes of a
    // value's type and its length or number must fit.
    if (At > B.size() - Section || B.size() - Section - At < 8) return nullptr;
    return B.data() + Section + At;
  };
  // A pass of its own, since strings listed before the code page need it as well. The mask keeps
  // 65001, negative as a signed 16-bit number, as 65001.
  for (uint32_t i = 0; i < Count; ++i)
    if (Le32(B.data() + Section + 8 + 8 * i) == 1)
      if (const char* V = Value(i); V != nullptr && (Le32(V) & 0xFFFF) == 2) CodePage = Le32(V + 4) & 0xFFFF;
  for (uint32_t i = 0; i < Count; ++i) {
    std::string* Into = nullptr;
    switch (Le32(B.data() + Section + 8 + 8 * i)) {
      case 2: Into = &Facts.Title; break;
      case 3: Into = &Facts.Subject; break;
      case 4: Into = &Facts.Author; break;
      case 5: Into = &Facts.Keywords; break;
      case 6: Into = &Facts.Description; break;
      default: continue;
    }
    const char* V = Value(i);
    if (V == nullptr) continue;
    const uint32_t Type = Le32(V) & 0xFFFF, Length = Le32(V + 4);
    const std::size_t Room = static_cast<std::size_t>(B.data() + B.size() - (V + 8));
    std::string Text;
    // Length counts bytes here and UTF-16 units in the branch below, hence Room / 2 there. A
    // length that does not fit leaves Text empty.
    if (Type == 0x1E && Length <= Room) {
      std::string_view Bytes(V + 8, Length);
      if (CodePage == 1200) {  // UTF-16 in an 8-bit string's place: ends at a zero unit
        std::size_t End = 0;
        while (End + 1 < Bytes.size() && (Bytes[End] != 0 || Bytes[End + 1] != 0)) End += 2;
        Bytes = Bytes.substr(0, End);
      } else {
        Bytes = Bytes.substr(0, Bytes.find('\0'));
      }
      AppendDecoded(Bytes, CodePageEncoding(CodePage), Text);
    } else if (Type == 0x1F && Length <= Room / 2) {
      uint16_t Pending = 0;
      for (uint32_t k = 0; k < Length; ++k) {
        const uint16_t Unit = static_cast<uint16_t>(static_cast<unsigned char>(V[8 + 2 * k]) |
                                                    (static_cast<unsigned char>(V[9 + 2 * k]) << 8));
        if (Unit == 0) break;
        AppendUtf16Unit(Unit, Pending, Text);
      }
    }
    *Into = utf8::Prefix(Text, SmallValue);
  }
}

}  // namespace htm2txt::office
