/*
 * Decrypts a workbook's record data in place, by the XOR scheme or one of two RC4 schemes. Open
 * must come first: it picks the scheme from the FILEPASS data, checks the password against the
 * verifier stored there and leaves either XorArray or the Base from which KeyOf makes one key per
 * 1024-byte block. Apply then works from the position of the bytes in the stream, not from what
 * was decrypted before, so records may be read in any order. The last block's keystream stays in
 * Stream, with its number in Keyed, and each call may replace it.
 */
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

// XOR obfuscation's fixed tables: the initial key by password length, the
// padding of short passwords, and the code each of a character's seven low
// bits adds (rows by position from the password's end).
constexpr uint16_t InitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                      0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
constexpr unsigned char PadArray[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                        0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
constexpr uint16_t EncryptionMatrix[15 * 7] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

// The password as the obfuscation takes it: one byte a character (its low
// byte, else its high one), at most 15.
std::string PasswordBytes(std::u16string_view Password) {
  std::string Out;
  for (const char16_t c : Password.substr(0, 15)) Out += static_cast<char>((c & 0xFF) != 0 ? c & 0xFF : c >> 8);
  return Out;
}

unsigned char Ror(unsigned char b, int n) { return static_cast<unsigned char>((b >> n) | (b << (8 - n))); }

}  // namespace

uint16_t WorkbookCipher::XorKey(std::u16string_view Password) {
  const std::string P = PasswordBytes(Password);
  if (P.empty()) return 0;
  uint16_t Key = InitialCode[P.size() - 1];
  // Starts at the last entry and goes back 7 a character, whatever the length: for "abc", c uses
  // 104 to 98, b 97 to 91 and a 90 to 84.
  int Element = 15 * 7 - 1;
  for (auto c = P.rbegin(); c != P.rend(); ++c) {
    unsigned char Char = static_cast<unsigned char>(*c);
    for (int Bit = 0; Bit < 7; ++Bit, --Element, Char = static_cast<unsigned char>(Char << 1))
      if (Char & 0x40) Key ^= EncryptionMatrix[Element];
  }
  return Key;
}

uint16_t WorkbookCipher::XorVerifier(std::u16string_view Password) {
  const std::string P = PasswordBytes(Password);
  const std::string Bytes = static_cast<char>(P.size()) + P;
  uint16_t Verifier = 0;
  // Each step turns the low 15 bits left by one before the XOR: 0x4001 becomes 0x0003.
  for (auto b = Bytes.rbegin(); b != Bytes.rend(); ++b)
    Verifier = static_cast<uint16_t>((((Verifier & 0x4000) ? 1 : 0) | ((Verifier << 1) & 0x7FFF)) ^ static_cast<unsigned char>(*b));
  return Verifier ^ 0xCE4B;
}

// The data of these records is stored plain even in an encrypted workbook; the first BOF and
// FILEPASS are read before there is a cipher.
bool WorkbookCipher::Plain(uint16_t Type) {
  switch (Type) {
    case 0x0809: case 0x002F: case 0x0194: case 0x0195: case 0x00E1: case 0x0196: case 0x0138: return true;
    default: return false;
  }
}

// Number is the block's. The MD5 form uses the whole 16-byte digest as the key, the SHA-1 form its
// first KeyBytes bytes.
std::string WorkbookCipher::KeyOf(uint32_t Number) const {
  if (!CryptoApi) return Bytes(crypto::Md5(Base + Le32Bytes(Number)));
  std::string Key = Bytes(crypto::Sha1(Base + Le32Bytes(Number))).substr(0, KeyBytes);
  if (KeyBytes == 5) Key.resize(16, '\0');  // a 40-bit key is used as 128 bits, zero-padded
  return Key;
}

bool WorkbookCipher::Open(std::string_view F, std::u16string_view Password) {
  if (F.size() >= 6 && F[0] == 0 && F[1] == 0) return OpenXor(F, Password);
  if (F.size() < 6 || F[0] != 1 || F[1] != 0) return false;
  const uint16_t Major = static_cast<uint16_t>(static_cast<unsigned char>(F[2]) | (static_cast<unsigned char>(F[3]) << 8));
  const std::string Secret = Utf16(Password);
  std::string Check;
  std::size_t Verifier = 16;
  if (Major == 1) {
    if (F.size() < 6 + 48) return false;
    const std::string_view Salt = F.substr(6, 16);
    const std::string H0 = Bytes(crypto::Md5(Secret)).substr(0, 5);
    std::string Buffer;
    // Sixteen rounds of 5 hash bytes and 16 salt bytes make the 336 bytes that are hashed into
    // Base.
    for (int i = 0; i < 16; ++i) Buffer += H0, Buffer += Salt;
    Base = Bytes(crypto::Md5(Buffer)).substr(0, 5);
    CryptoApi = false;
    Check = std::string(F.substr(22, 32));
  } else if (Major >= 2 && Major <= 4) {
    if (F.size() < 14) return false;
    const uint32_t HeaderSize = Le32(F.data() + 10);
    // The key size read next lies at bytes 16 to 19 of the header, hence at least 20; comparing
    // with F.size() - 14 avoids a sum that could wrap.
    if (HeaderSize < 20 || HeaderSize > F.size() - 14) return false;
    const uint32_t Bits = Le32(F.data() + 14 + 16);
    KeyBytes = Bits == 0 ? 5 : Bits / 8;
    if (KeyBytes < 5 || KeyBytes > 16) return false;
    const std::size_t V = 14 + HeaderSize;
    if (F.size() < V + 4 + 16 + 16 + 4 + 20 || Le32(F.data() + V) != 16) return false;
    Base = Bytes(crypto::Sha1(std::string(F.substr(V + 4, 16)) + Secret));
    CryptoApi = true;
    // The 4 bytes at V + 36, between verifier and hash, are left out, because the two were
    // encrypted as one run.
    Check = std::string(F.substr(V + 20, 16)) + std::string(F.substr(V + 40, 20));
  } else {
    return false;
  }
  // Verifier and hash are decrypted in one call since they share the keystream of block 0; the
  // password is right if the hash of the first 16 bytes equals what follows them.
  crypto::Rc4(KeyOf(0), Check);
  const std::string_view Plain(Check.data(), Verifier);
  const std::string Hash = CryptoApi ? Bytes(crypto::Sha1(Plain)) : Bytes(crypto::Md5(Plain));
  // Marks that no block's keystream is held yet, so the first Apply makes one.
  Keyed = UINT32_MAX;
  return Check.compare(Verifier, Hash.size(), Hash) == 0;
}

bool WorkbookCipher::OpenXor(std::string_view F, std::u16string_view Password) {
  const auto Le16 = [&](std::size_t At) {
    return static_cast<uint16_t>(static_cast<unsigned char>(F[At]) | (static_cast<unsigned char>(F[At + 1]) << 8));
  };
  const uint16_t Key = XorKey(Password);
  if (Le16(2) != Key || Le16(4) != XorVerifier(Password)) return false;
  const std::string P = PasswordBytes(Password);
  const auto Put = [&](std::size_t At, unsigned char b) {
    // Even positions take the key's low byte, odd ones its high byte.
    XorArray[At] = Ror(static_cast<unsigned char>(b ^ ((At & 1) ? Key >> 8 : Key & 0xFF)), 1);
  };
  for (std::size_t i = 0; i < 16; ++i) Put(i, i < P.size() ? P[i] : PadArray[i - P.size()]);
  Xor = true;
  return true;
}

void WorkbookCipher::Apply(uint64_t Offset, char* Data, std::size_t Length, std::size_t Skip, bool Encrypt) {
  if (Xor) {
    // The array's index runs from the end of the record's data.
    for (std::size_t i = Skip; i < Length; ++i) {
      const unsigned char Mask = XorArray[(Offset + Length + i) % 16];
      auto& b = reinterpret_cast<unsigned char&>(Data[i]);
      // Turning right by 5 undoes turning right by 3, as the two make a full 8 bits; decrypting
      // therefore takes the steps of encrypting in reverse.
      b = Encrypt ? static_cast<unsigned char>(Ror(b, 3) ^ Mask) : Ror(static_cast<unsigned char>(b ^ Mask), 5);
    }
    return;
  }
  Offset += Skip, Data += Skip;
  std::size_t Count = Length - Skip;
  while (Count > 0) {
    const uint32_t Number = static_cast<uint32_t>(Offset / Block);
    const std::size_t Within = static_cast<std::size_t>(Offset % Block);
    // A record may cross blocks: 10 bytes at offset 1020 take 4 from block 0 and 6 from block 1.
    const std::size_t Take = std::min(Count, Block - Within);
    if (Number != Keyed) {
      // RC4 over zero bytes yields the keystream itself, kept so that later records in the block
      // do not run it again.
      Stream.assign(Block, '\0');
      crypto::Rc4(KeyOf(Number), Stream);
      Keyed = Number;
    }
    for (std::size_t i = 0; i < Take; ++i) Data[i] ^= Stream[Within + i];
    Data += Take, Offset += Take, Count -= Take;
  }
}

}  // namespace htm2txt::office
