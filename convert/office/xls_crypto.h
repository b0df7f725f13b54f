// A legacy workbook encrypted with the password Excel uses for workbooks
// that are only write-protected ("VelvetSweatshop"), which it opens without
// asking: RC4 (MD5-derived keys) and RC4 CryptoAPI (SHA-1-derived ones),
// rekeyed every 1024 bytes of the workbook stream, and XOR obfuscation (a
// 16-byte array from the password, each byte also rotated). A workbook with
// any other password stays protected.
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
  // Decrypts (or, with Encrypt, encrypts) a record's data of Length bytes
  // that begins at Offset in the workbook stream, but for its first Skip
  // bytes.
  void Apply(uint64_t Offset, char* Data, std::size_t Length, std::size_t Skip = 0, bool Encrypt = false);
  // The records whose data is never encrypted.
  static bool Plain(uint16_t Type);
  // XOR obfuscation's key and password verifier, as its FILEPASS holds them.
  static uint16_t XorKey(std::u16string_view Password);
  static uint16_t XorVerifier(std::u16string_view Password);

 private:
  bool OpenXor(std::string_view FilePass, std::u16string_view Password);
  std::string KeyOf(uint32_t Block) const;
  bool Xor = false;
  unsigned char XorArray[16] = {};
  bool CryptoApi = false;
  std::string Base;      // MD5's truncated second hash, or SHA-1's first
  std::size_t KeyBytes = 16;
  uint32_t Keyed = UINT32_MAX;
  std::string Stream;    // the keystream of block Keyed
};

}  // namespace htm2txt::office
