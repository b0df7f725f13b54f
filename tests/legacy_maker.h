// Legacy office files made by the tests: a compound file of named streams
// (512-byte sectors, every stream in the FAT's sectors), BIFF8 records and
// workbooks, and a Word document of one piece of text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oletest {

// Low byte first, as these formats store numbers. It overwrites and does not grow S, so At + 2
// must lie within it; bits above the sixteenth are dropped.
inline void Put16(std::string& S, std::size_t At, uint32_t V) {
  S[At] = static_cast<char>(V & 0xFF);
  S[At + 1] = static_cast<char>((V >> 8) & 0xFF);
}
inline void Put32(std::string& S, std::size_t At, uint32_t V) {
  Put16(S, At, V & 0xFFFF);
  Put16(S, At + 2, V >> 16);
}
inline std::string U16(uint32_t V) {
  std::string S(2, '\0');
  Put16(S, 0, V);
  return S;
}
inline std::string U32(uint32_t V) {
  std::string S(4, '\0');
  Put32(S, 0, V);
  return S;
}
inline std::string F64(double D) {
  std::string S(8, '\0');
  std::memcpy(S.data(), &D, 8);  // the tests run on little-endian machines
  return S;
}

// A name may have at most 31 characters: a directory entry has 64 bytes for it in UTF-16, with its
// terminating zero.
struct Stream {
  std::string Name, Data;
};

struct Compound {
  std::string Bytes;
  std::vector<uint32_t> First;  // each stream's first sector
  // The FAT fills the sectors from 0 on, right after the 512-byte header, so the entry of sector 3
  // is at byte 524.
  std::size_t FatAt(uint32_t Sector) const { return 512 + 4 * Sector; }
  // The directory follows the FAT, and its entry 0 is the root, hence the + 1. With one FAT sector
  // the first stream's entry is at 512 * 2 + 128 = 1152.
  std::size_t EntryAt(std::size_t Stream) const { return 512 * (1 + Fats) + 128 * (Stream + 1); }
  uint32_t Fats = 0;
};

// Lays the file out as header, FAT, directory, then the streams in the order given. Sector n
// begins at byte 512 * (1 + n), since the header is not counted.
inline Compound MakeCompound(const std::vector<Stream>& Streams) {
  constexpr uint32_t End = 0xFFFFFFFE, Free = 0xFFFFFFFF;
  // Four entries of 128 bytes fit a sector, the root's included, rounded up: 3 streams need one
  // sector, 4 need two.
  const uint32_t Dirs = static_cast<uint32_t>((Streams.size() + 1 + 3) / 4);
  uint32_t Data = 0;
  for (const Stream& S : Streams) Data += static_cast<uint32_t>((S.Data.size() + 511) / 512);
  // The FAT has entries for its own sectors too, so its size depends on itself. With 1 directory
  // and 127 data sectors, 128 entries are too few for 129 sectors, and a second FAT sector is
  // added.
  uint32_t Fats = 1;
  while (Fats * 128 < Fats + Dirs + Data) ++Fats;
  Compound C;
  C.Fats = Fats;
  const uint32_t Total = Fats + Dirs + Data;
  std::string& B = C.Bytes;
  B.assign(512 * (1 + Total), '\0');
  const unsigned char Magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(B.data(), Magic, 8);
  Put16(B, 0x18, 0x3E);
  Put16(B, 0x1A, 3);
  Put16(B, 0x1C, 0xFFFE);
  Put16(B, 0x1E, 9);
  Put16(B, 0x20, 6);
  Put32(B, 0x2C, Fats);
  // The same number as the line before in another sense: that is the count of FAT sectors, this is
  // the directory's first sector, which comes right after them.
  Put32(B, 0x30, Fats);
  Put32(B, 0x38, 1);  // every stream in big sectors
  Put32(B, 0x3C, End);
  Put32(B, 0x44, End);
  // Only the header's 109 slots list FAT sectors, so the streams have to fit in what 109 of them
  // can map: 13952 sectors, about 7 MB.
  for (uint32_t i = 0; i < 109; ++i) Put32(B, 0x4C + 4 * i, i < Fats ? i : Free);
  std::vector<uint32_t> Fat(Fats * 128, Free);
  for (uint32_t i = 0; i < Fats; ++i) Fat[i] = 0xFFFFFFFD;
  for (uint32_t i = 0; i < Dirs; ++i) Fat[Fats + i] = i + 1 < Dirs ? Fats + i + 1 : End;
  auto Entry = [&](std::size_t Index, const std::string& Name, uint8_t Type, uint32_t Start, uint32_t Size,
                   uint32_t Right, uint32_t Child) {
    const std::size_t At = 512 * (1 + Fats) + 128 * Index;
    for (std::size_t k = 0; k < Name.size(); ++k) Put16(B, At + 2 * k, static_cast<unsigned char>(Name[k]));
    // The length is in bytes and counts the terminating zero: 22 for "Root Entry".
    Put16(B, At + 0x40, static_cast<uint32_t>(2 * (Name.size() + 1)));
    B[At + 0x42] = static_cast<char>(Type);
    Put32(B, At + 0x44, Free);
    Put32(B, At + 0x48, Right);
    Put32(B, At + 0x4C, Child);
    Put32(B, At + 0x74, Start);
    Put32(B, At + 0x78, Size);
  };
  // The root points to the first stream's entry, and each stream's right sibling is the next one.
  // The tree is thus a plain chain with no left branches.
  Entry(0, "Root Entry", 5, End, 0, Free, Streams.empty() ? Free : 1);
  uint32_t Next = Fats + Dirs;
  for (std::size_t i = 0; i < Streams.size(); ++i) {
    const uint32_t Count = static_cast<uint32_t>((Streams[i].Data.size() + 511) / 512);
    // An empty stream has no sector: its start is the end mark, and Next does not move.
    C.First.push_back(Count > 0 ? Next : End);
    for (uint32_t k = 0; k < Count; ++k) Fat[Next + k] = k + 1 < Count ? Next + k + 1 : End;
    std::memcpy(B.data() + 512 * (1 + Next), Streams[i].Data.data(), Streams[i].Data.size());
    Entry(i + 1, Streams[i].Name, 2, Count > 0 ? Next : End, static_cast<uint32_t>(Streams[i].Data.size()),
          i + 1 < Streams.size() ? static_cast<uint32_t>(i + 2) : Free, Free);
    Next += Count;
  }
  for (std::size_t i = 0; i < Fat.size(); ++i) Put32(B, 512 + 4 * i, Fat[i]);
  return C;
}

// ---------------------------------------------------------------------------
// BIFF8.

inline std::string Record(uint16_t Type, const std::string& Data) { return U16(Type) + U16(static_cast<uint32_t>(Data.size())) + Data; }
// Only the six bytes that a cell's record data begins with. The value goes after them, and the
// whole into Record.
inline std::string Cell(uint16_t Row, uint16_t Column, uint16_t Xf) { return U16(Row) + U16(Column) + U16(Xf); }
// An XLUnicodeString of 8-bit characters.
inline std::string Narrow(const std::string& Latin1) { return U16(static_cast<uint32_t>(Latin1.size())) + std::string(1, '\0') + Latin1; }

struct Sheet {
  // Whole records, header included, as Workbook copies them unchanged between the sheet's BOF and
  // EOF.
  std::string Name, Cells;  // its cell records
  uint8_t State = 0;        // 1 hidden
};

// Globals (the records given, then the sheets' BOUNDSHEETs), then each sheet.
inline std::string Workbook(const std::string& Globals, const std::vector<Sheet>& Sheets, const std::string& Tail = "") {
  const std::string Bof = Record(0x0809, U16(0x0600) + U16(0x0005) + std::string(12, '\0'));
  const std::string SheetBof = Record(0x0809, U16(0x0600) + U16(0x0010) + std::string(12, '\0'));
  const std::string Eof = Record(0x000A, "");
  // A BOUNDSHEET holds the offset of its sheet from the start of the stream, so the size of
  // everything before the first sheet has to be known before any is written.
  std::size_t Size = Bof.size() + Globals.size() + Tail.size() + Eof.size();
  // 4 bytes of record header and 8 fixed ones (offset 4, state, type, name length and flags 1
  // each), then the name. It has to match the record built below, or the offsets point beside the
  // sheets.
  for (const Sheet& S : Sheets) Size += 4 + 8 + S.Name.size();
  std::string Out = Bof + Globals, Bodies;
  for (const Sheet& S : Sheets) {
    Out += Record(0x0085, U32(static_cast<uint32_t>(Size + Bodies.size())) + std::string(1, static_cast<char>(S.State)) +
                              std::string(1, '\0') + std::string(1, static_cast<char>(S.Name.size())) + std::string(1, '\0') + S.Name);
    // Added after the offset was taken, so that offset is where this body begins.
    Bodies += SheetBof + S.Cells + Eof;
  }
  return Out + Tail + Eof + Bodies;
}

// ---------------------------------------------------------------------------
// A Word document of one piece: 8-bit text (in the code page of Language)
// or UTF-16, as given. Its last Boxed characters are the text box stretch;
// Parts go in the table stream after the piece table, each at its FIB pair.

struct TablePart {
  // The index of an offset and size pair in the FIB. 33 is taken by the piece table, and the count
  // written below allows up to 92.
  std::size_t Pair;
  std::string Bytes;
};

inline std::vector<Stream> WordDocument(const std::string& Text, bool Narrow, uint16_t Language = 0x0409,
                                        uint16_t Flags = 0, uint32_t Boxed = 0,
                                        const std::vector<TablePart>& Parts = {}) {
  // The text starts right after these 1024 bytes, the offset the piece table gives. The counted
  // arrays end at byte 898, so they fit.
  std::string Fib(1024, '\0');
  Put16(Fib, 0, 0xA5EC);
  Put16(Fib, 2, 0x00C1);
  Put16(Fib, 6, Language);
  Put16(Fib, 0x0A, Flags);
  std::size_t At = 32;
  Put16(Fib, At, 14), At += 2 + 28;
  Put16(Fib, At, 22);
  const std::size_t Longs = At + 2;
  const uint32_t Characters = static_cast<uint32_t>(Narrow ? Text.size() : Text.size() / 2);
  // Boxed must not exceed the number of characters, or the unsigned difference wraps around.
  Put32(Fib, Longs + 4 * 3, Characters - Boxed);
  Put32(Fib, Longs + 4 * 9, Boxed);
  At = Longs + 88;
  Put16(Fib, At, 93);
  const std::size_t Pairs = At + 2;
  // The 16 is the size of what follows: two character positions of 4 bytes and one piece of 8. For
  // 8-bit text the offset is stored doubled with bit 30 set, so 1024 is written as 2048 and the
  // flag.
  const std::string Clx = std::string(1, '\2') + U32(16) + U32(0) + U32(Characters) + U16(0) +
                          U32(Narrow ? (1024u * 2) | 0x40000000u : 1024u) + U16(0);
  Put32(Fib, Pairs + 8 * 33, 0);
  Put32(Fib, Pairs + 8 * 33 + 4, static_cast<uint32_t>(Clx.size()));
  std::string Table = Clx;
  for (const TablePart& P : Parts) {
    // Taken before the part is added, so it is the part's own offset in the table stream.
    Put32(Fib, Pairs + 8 * P.Pair, static_cast<uint32_t>(Table.size()));
    Put32(Fib, Pairs + 8 * P.Pair + 4, static_cast<uint32_t>(P.Bytes.size()));
    Table += P.Bytes;
  }
  return {{"WordDocument", Fib + Text}, {"0Table", Table}};
}

}  // namespace oletest

// ---------------------------------------------------------------------------
// A workbook stream encrypted as Excel encrypts it with Password: its
// FILEPASS (XOR obfuscation, RC4, or RC4 CryptoAPI with a 128-bit key) goes first in Globals,
// then every record's data is encrypted at its offset in the stream but for
// the records that stay plain and a BOUNDSHEET's offset.

#include "convert/crypto/crypto.h"
#include "convert/office/xls_crypto.h"

namespace oletest {

inline std::string Digest(const auto& D) { return std::string(reinterpret_cast<const char*>(D.data()), D.size()); }

enum class Scheme { Xor, Rc4, CryptoApi };

// Gives an empty string if the cipher does not accept the FILEPASS built here. Encryption keeps
// each record's length, so the offsets Workbook has put into the BOUNDSHEETs stay right.
inline std::string Encrypted(const std::string& Globals, const std::vector<Sheet>& Sheets, Scheme Kind,
                             const std::u16string& Password = u"VelvetSweatshop") {
  const bool CryptoApi = Kind == Scheme::CryptoApi;
  namespace crypto = htm2txt::crypto;
  std::string Secret;
  for (const char16_t c : Password) Secret += static_cast<char>(c & 0xFF), Secret += static_cast<char>(c >> 8);
  const std::string Salt = "0123456789abcdef", Verifier = "the verifier 16b";
  std::string Key0, FilePass;
  if (Kind == Scheme::Xor) {
    FilePass = U16(0) + U16(htm2txt::office::WorkbookCipher::XorKey(Password)) +
               U16(htm2txt::office::WorkbookCipher::XorVerifier(Password));
  } else if (!CryptoApi) {
    std::string Buffer;
    // Sixteen times 5 bytes of the hash and 16 of salt, 336 bytes in all. The key for block 0 then
    // comes from 5 bytes of their hash and the block number.
    for (int i = 0; i < 16; ++i) Buffer += Digest(crypto::Md5(Secret)).substr(0, 5) + Salt;
    Key0 = Digest(crypto::Md5(Digest(crypto::Md5(Buffer)).substr(0, 5) + U32(0)));
    // Verifier and hash are encrypted in one go, because the key stream has to run on from the
    // first into the second.
    std::string Check = Verifier + Digest(crypto::Md5(Verifier));
    crypto::Rc4(Key0, Check);
    FilePass = U16(1) + U16(1) + U16(1) + Salt + Check;
  } else {
    Key0 = Digest(crypto::Sha1(Digest(crypto::Sha1(Salt + Secret)) + U32(0))).substr(0, 16);
    std::string Check = Verifier + Digest(crypto::Sha1(Verifier));
    crypto::Rc4(Key0, Check);
    const std::string Header = U32(0) + U32(0) + U32(0x6801) + U32(0x8004) + U32(128) + U32(1) + U32(0) + U32(0);
    FilePass = U16(1) + U16(4) + U16(2) + U32(0) + U32(static_cast<uint32_t>(Header.size())) + Header + U32(16) + Salt +
               Check.substr(0, 16) + U32(20) + Check.substr(16);
  }
  std::string Book = Workbook(Record(0x002F, FilePass) + Globals, Sheets);
  htm2txt::office::WorkbookCipher Cipher;
  if (!Cipher.Open(FilePass, Password)) return {};
  for (std::size_t At = 0; At + 4 <= Book.size();) {
    // Through unsigned char, as a plain char may be signed and a byte of 0x80 or more would spoil
    // the other one.
    const uint16_t Type = static_cast<uint16_t>(static_cast<unsigned char>(Book[At]) | (static_cast<unsigned char>(Book[At + 1]) << 8));
    const std::size_t Length = static_cast<unsigned char>(Book[At + 2]) | (static_cast<unsigned char>(Book[At + 3]) << 8);
    if (!htm2txt::office::WorkbookCipher::Plain(Type)) {
      // A reader needs the sheet's offset in the clear, so the first 4 bytes of a BOUNDSHEET are
      // passed over.
      const std::size_t Skip = Type == 0x0085 ? 4 : 0;
      // The cipher is given the data's position in the stream, past the 4-byte header, which
      // itself stays plain so that the records can still be walked.
      Cipher.Apply(At + 4, Book.data() + At + 4, Length, Skip, true);
    }
    At += 4 + Length;
  }
  return Book;
}

}  // namespace oletest
