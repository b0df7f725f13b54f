// The ciphers and hashes protected documents need (PDF's standard security
// handler, a legacy workbook's RC4 encryption), written out small here so
// that both builds give the same bytes with no new library: MD5, SHA-1,
// SHA-256/384/512, RC4, AES-128/256 (CBC decryption, and the CBC
// encryption that PDF revision 6's key hashing uses).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace htm2txt::crypto {

std::array<uint8_t, 16> Md5(std::string_view Data);
std::array<uint8_t, 20> Sha1(std::string_view Data);
std::array<uint8_t, 32> Sha256(std::string_view Data);
std::array<uint8_t, 48> Sha384(std::string_view Data);
std::array<uint8_t, 64> Sha512(std::string_view Data);

// RC4 with Key over Data, in place.
void Rc4(std::string_view Key, std::string& Data);

// AES in CBC mode with a key of 16 or 32 bytes. Decrypt takes the IV from
// Data's first 16 bytes and removes the PKCS#7 padding (when it is sound);
// false when Data is no whole number of blocks past the IV.
bool AesCbcDecrypt(std::string_view Key, std::string& Data);
// Without an IV in front and without padding: Iv given, Data whole blocks.
void AesCbcDecryptRaw(std::string_view Key, const uint8_t* Iv, std::string& Data);
void AesCbcEncryptRaw(std::string_view Key, const uint8_t* Iv, std::string& Data);

}  // namespace htm2txt::crypto
