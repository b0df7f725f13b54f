#include "convert/office/xls_crypto.h"

#include <algorithm>

#include "convert/crypto/crypto.h"

namespace htm2txt::office {

namespace {

constexpr std::size_t Block = 1024;

uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t{u[3]} << 24);
}

std::string Bytes(const auto& Digest) { return std::string(reinterpret_cast<const char*>(Digest.data()), Digest.size()); }

std::string Utf16(std::u16string_view Password) {
  std::string Out;
  for (const char16_t c : Password) Out += static_cast<char>(c & 0xFF), Out += static_cast<char>(c >> 8);
  return Out;
}

std::string Le32Bytes(uint32_t V) {
  return {static_cast<char>(V & 0xFF), static_cast<char>((V >> 8) & 0xFF), static_cast<char>((V >> 16) & 0xFF),
          static_cast<char>(V >> 24)};
}

}  // namespace

bool WorkbookCipher::Plain(uint16_t Type) {
  switch (Type) {
    case 0x0809: case 0x002F: case 0x0194: case 0x0195: case 0x00E1: case 0x0196: case 0x0138: return true;
    default: return false;
  }
}

std::string WorkbookCipher::KeyOf(uint32_t Number) const {
  if (!CryptoApi) return Bytes(crypto::Md5(Base + Le32Bytes(Number)));
  std::string Key = Bytes(crypto::Sha1(Base + Le32Bytes(Number))).substr(0, KeyBytes);
  if (KeyBytes == 5) Key.resize(16, '\0');  // a 40-bit key is used as 128 bits, zero-padded
  return Key;
}

bool WorkbookCipher::Open(std::string_view F, std::u16string_view Password) {
  if (F.size() < 6 || F[0] != 1 || F[1] != 0) return false;  // XOR obfuscation, or no RC4
  const uint16_t Major = static_cast<uint16_t>(static_cast<unsigned char>(F[2]) | (static_cast<unsigned char>(F[3]) << 8));
  const std::string Secret = Utf16(Password);
  std::string Check;
  std::size_t Verifier = 16;
  if (Major == 1) {
    if (F.size() < 6 + 48) return false;
    const std::string_view Salt = F.substr(6, 16);
    const std::string H0 = Bytes(crypto::Md5(Secret)).substr(0, 5);
    std::string Buffer;
    for (int i = 0; i < 16; ++i) Buffer += H0, Buffer += Salt;
    Base = Bytes(crypto::Md5(Buffer)).substr(0, 5);
    CryptoApi = false;
    Check = std::string(F.substr(22, 32));
  } else if (Major >= 2 && Major <= 4) {
    if (F.size() < 14) return false;
    const uint32_t HeaderSize = Le32(F.data() + 10);
    if (HeaderSize < 20 || HeaderSize > F.size() - 14) return false;
    const uint32_t Bits = Le32(F.data() + 14 + 16);
    KeyBytes = Bits == 0 ? 5 : Bits / 8;
    if (KeyBytes < 5 || KeyBytes > 16) return false;
    const std::size_t V = 14 + HeaderSize;
    if (F.size() < V + 4 + 16 + 16 + 4 + 20 || Le32(F.data() + V) != 16) return false;
    Base = Bytes(crypto::Sha1(std::string(F.substr(V + 4, 16)) + Secret));
    CryptoApi = true;
    Check = std::string(F.substr(V + 20, 16)) + std::string(F.substr(V + 40, 20));
  } else {
    return false;
  }
  crypto::Rc4(KeyOf(0), Check);
  const std::string_view Plain(Check.data(), Verifier);
  const std::string Hash = CryptoApi ? Bytes(crypto::Sha1(Plain)) : Bytes(crypto::Md5(Plain));
  Keyed = UINT32_MAX;
  return Check.compare(Verifier, Hash.size(), Hash) == 0;
}

void WorkbookCipher::Apply(uint64_t Offset, char* Data, std::size_t Count) {
  while (Count > 0) {
    const uint32_t Number = static_cast<uint32_t>(Offset / Block);
    const std::size_t Within = static_cast<std::size_t>(Offset % Block);
    const std::size_t Take = std::min(Count, Block - Within);
    if (Number != Keyed) {
      Stream.assign(Block, '\0');
      crypto::Rc4(KeyOf(Number), Stream);
      Keyed = Number;
    }
    for (std::size_t i = 0; i < Take; ++i) Data[i] ^= Stream[Within + i];
    Data += Take, Offset += Take, Count -= Take;
  }
}

}  // namespace htm2txt::office
