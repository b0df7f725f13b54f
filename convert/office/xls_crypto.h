// A legacy workbook encrypted with the password Excel uses for workbooks
// that are only write-protected ("VelvetSweatshop"), which it opens without
// asking: RC4 (MD5-derived keys) and RC4 CryptoAPI (SHA-1-derived ones),
// rekeyed every 1024 bytes of the workbook stream. A workbook with any
// other password, or one obfuscated by XOR, stays protected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace htm2txt::office {

inline constexpr std::u16string_view DefaultPassword = u"VelvetSweatshop";

class WorkbookCipher {
 public:
  // FILEPASS's data: true when Password opens the workbook (its verifier
  // holds).
  bool Open(std::string_view FilePass, std::u16string_view Password = DefaultPassword);
  // Decrypts (or encrypts: RC4 is its own inverse) Count bytes that lie at
  // Offset in the workbook stream.
  void Apply(uint64_t Offset, char* Data, std::size_t Count);
  // The records whose data is never encrypted.
  static bool Plain(uint16_t Type);

 private:
  std::string KeyOf(uint32_t Block) const;
  bool CryptoApi = false;
  std::string Base;      // MD5's truncated second hash, or SHA-1's first
  std::size_t KeyBytes = 16;
  uint32_t Keyed = UINT32_MAX;
  std::string Stream;    // the keystream of block Keyed
};

}  // namespace htm2txt::office
