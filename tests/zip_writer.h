// A small zip writer for tests, fuzz seeds and benchmarks: stored or
// deflated entries, a data descriptor, ZIP64 records, and the faults a
// reader must catch (a wrong CRC, a size declared too small or too large,
// damaged deflate data, an entry pointing into another's data).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

struct Entry {
  std::string Name;
  std::string Data;
  bool Deflate = true;
  bool Descriptor = false;       // sizes and CRC after the data (flag bit 3)
  uint32_t CrcXor = 0;           // a wrong CRC in the directory
  int64_t SizeDelta = 0;         // a wrong inflated size in the directory
  bool DamageDeflate = false;    // the deflate stream's first bytes replaced
  int SharesHeaderOf = -1;       // its directory record points at entry N's header
  uint16_t Flags = 0;            // more flag bits (1: encrypted)
  uint16_t Method = 0xFFFF;      // another method than the one Deflate says
};

inline void Le(std::string& Out, uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
}

inline std::string Deflated(const std::string& Data) {
  z_stream Z{};
  deflateInit2(&Z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  // One call is not always enough for tens of MB, whatever deflateBound says.
  while (deflate(&Z, Z_FINISH) == Z_OK) {
    const std::size_t Made = Z.total_out;
    Out.resize(Out.size() * 2);
    Z.next_out = reinterpret_cast<Bytef*>(Out.data() + Made);
    Z.avail_out = static_cast<uInt>(Out.size() - Made);
  }
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

// The zip's bytes. Zip64: every size and offset in ZIP64's records.
inline std::string Zip(const std::vector<Entry>& Entries, bool Zip64 = false) {
  std::string Out, Directory;
  std::vector<uint64_t> Headers;
  for (const Entry& E : Entries) {
    std::string Data = E.Deflate ? Deflated(E.Data) : E.Data;
    if (E.DamageDeflate)
      for (std::size_t i = 0; i < Data.size() && i < 4; ++i) Data[i] = static_cast<char>(0xFF);
    const uint32_t Crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(E.Data.data()), static_cast<uInt>(E.Data.size())));
    const uint16_t Method = E.Method != 0xFFFF ? E.Method : E.Deflate ? 8 : 0;
    const uint16_t Flags = static_cast<uint16_t>(E.Flags | (E.Descriptor ? 8 : 0));
    Headers.push_back(Out.size());
    const uint64_t Header = E.SharesHeaderOf >= 0 ? Headers[static_cast<std::size_t>(E.SharesHeaderOf)] : Out.size();
    Le(Out, 0x04034b50, 4);
    Le(Out, 20, 2);
    Le(Out, Flags, 2);
    Le(Out, Method, 2);
    Le(Out, 0, 4);  // time, date
    Le(Out, E.Descriptor ? 0 : Crc, 4);
    Le(Out, E.Descriptor ? 0 : Data.size(), 4);
    Le(Out, E.Descriptor ? 0 : E.Data.size(), 4);
    Le(Out, E.Name.size(), 2);
    Le(Out, 0, 2);
    Out += E.Name;
    Out += Data;
    if (E.Descriptor) {
      Le(Out, 0x08074b50, 4);
      Le(Out, Crc, 4);
      Le(Out, Data.size(), 4);
      Le(Out, E.Data.size(), 4);
    }
    const uint64_t Size = static_cast<uint64_t>(static_cast<int64_t>(E.Data.size()) + E.SizeDelta);
    Le(Directory, 0x02014b50, 4);
    Le(Directory, Zip64 ? 45 : 20, 2);
    Le(Directory, Zip64 ? 45 : 20, 2);
    Le(Directory, Flags, 2);
    Le(Directory, Method, 2);
    Le(Directory, 0, 4);
    Le(Directory, Crc ^ E.CrcXor, 4);
    Le(Directory, Zip64 ? 0xFFFFFFFF : Data.size(), 4);
    Le(Directory, Zip64 ? 0xFFFFFFFF : Size, 4);
    Le(Directory, E.Name.size(), 2);
    Le(Directory, Zip64 ? 28 : 0, 2);
    Le(Directory, 0, 2);  // comment
    Le(Directory, 0, 2);  // disk
    Le(Directory, 0, 2);
    Le(Directory, 0, 4);
    Le(Directory, Zip64 ? 0xFFFFFFFF : Header, 4);
    Directory += E.Name;
    if (Zip64) {
      Le(Directory, 0x0001, 2);
      Le(Directory, 24, 2);
      Le(Directory, Size, 8);
      Le(Directory, Data.size(), 8);
      Le(Directory, Header, 8);
    }
  }
  const uint64_t DirectoryAt = Out.size();
  Out += Directory;
  if (Zip64) {
    const uint64_t End64At = Out.size();
    Le(Out, 0x06064b50, 4);
    Le(Out, 44, 8);
    Le(Out, 45, 2);
    Le(Out, 45, 2);
    Le(Out, 0, 4);
    Le(Out, 0, 4);
    Le(Out, Entries.size(), 8);
    Le(Out, Entries.size(), 8);
    Le(Out, Directory.size(), 8);
    Le(Out, DirectoryAt, 8);
    Le(Out, 0x07064b50, 4);
    Le(Out, 0, 4);
    Le(Out, End64At, 8);
    Le(Out, 1, 4);
  }
  Le(Out, 0x06054b50, 4);
  Le(Out, 0, 2);
  Le(Out, 0, 2);
  Le(Out, Zip64 ? 0xFFFF : Entries.size(), 2);
  Le(Out, Zip64 ? 0xFFFF : Entries.size(), 2);
  Le(Out, Zip64 ? 0xFFFFFFFF : Directory.size(), 4);
  Le(Out, Zip64 ? 0xFFFFFFFF : DirectoryAt, 4);
  Le(Out, 0, 2);
  return Out;
}

}  // namespace ziptest

namespace ziptest {

// A book of one chapter: its title in the frame, Body as the chapter.
inline std::string SmallBook(const std::string& Title, const std::string& Body) {
  const std::string Container =
      "<?xml version=\"1.0\"?><container version=\"1.0\" "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
      "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
      "</rootfiles></container>";
  const std::string Package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" + Title + "</dc:title></metadata>"
      "<manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
      "<spine><itemref idref=\"c\"/></spine></package>";
  const std::string Chapter = "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                              "<head><title/></head><body>" + Body + "</body></html>";
  return Zip({{"mimetype", "application/epub+zip", false},
              {"META-INF/container.xml", Container},
              {"OEBPS/content.opf", Package},
              {"OEBPS/c.xhtml", Chapter}});
}

}  // namespace ziptest
