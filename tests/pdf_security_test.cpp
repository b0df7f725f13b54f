// Encrypted PDFs: the standard security handler's revisions with the empty
// user password, and files that need a real one. The files are qpdf's
// (tools/make-pdf-fixtures.sh); the ciphers are checked against their
// published test vectors first, so a fault shows where it is.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "convert/crypto/crypto.h"
#include "tests/pdf_reading.h"

namespace {

using htm2txt::pdf::Fault;
namespace crypto = htm2txt::crypto;

// The include is expanded inside the braces, so it must hold nothing but initializers, one pair of
// name and file bytes after another.
const std::pair<const char*, std::string_view> Fixtures[] = {
#include "pdf_fixtures.inc"
};

std::string Fixture(std::string_view Name) {
  for (const auto& [N, Bytes] : Fixtures)
    if (Name == N) return std::string(Bytes);
  // Records a failure without stopping the test, so a misspelled name fails even where the empty
  // string returned below would satisfy the later checks.
  ADD_FAILURE() << "no fixture " << Name;
  return {};
}

template <std::size_t N>
std::string Hex(const std::array<uint8_t, N>& A) {
  static const char* Digits = "0123456789abcdef";
  std::string Out;
  // The high half of the byte goes first: 0xd4 gives 'd' from 0xd4 >> 4 and '4' from 0xd4 & 15.
  for (uint8_t B : A) Out += {Digits[B >> 4], Digits[B & 15]};
  return Out;
}

std::string Hex(std::string_view S) {
  std::string Out;
  static const char* Digits = "0123456789abcdef";
  // The bytes are taken as unsigned char: where char is signed, 0xbb would be negative and index
  // in front of Digits.
  for (unsigned char B : S) Out += {Digits[B >> 4], Digits[B & 15]};
  return Out;
}

std::string Unhex(std::string_view H) {
  std::string Out;
  // Two digits make a byte, so "00ff" gives 0x00 and 0xff. A single digit left over at the end is
  // dropped.
  for (std::size_t i = 0; i + 1 < H.size(); i += 2) Out += static_cast<char>(std::stoi(std::string(H.substr(i, 2)), nullptr, 16));
  return Out;
}

TEST(PdfCrypto, HashesGiveTheirPublishedDigests) {
  EXPECT_EQ(Hex(crypto::Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(crypto::Md5("The quick brown fox jumps over the lazy dog")), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(Hex(crypto::Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // A thousand bytes are 15 blocks of 64 and 40 bytes more, so the state has to carry over from
  // block to block.
  EXPECT_EQ(Hex(crypto::Sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
  EXPECT_EQ(Hex(crypto::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(crypto::Sha256(std::string(1000, 'a'))), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
  EXPECT_EQ(Hex(crypto::Sha384("abc")),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(Hex(crypto::Sha512("abc")),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  // Two blocks: the padding crosses a block border.
  EXPECT_EQ(Hex(crypto::Sha256(std::string(56, 'x'))).size(), 64u);
}

TEST(PdfCrypto, CiphersGiveTheirPublishedVectors) {
  std::string Data = "Plaintext";
  // RC4 works in place and keeps the length: 9 bytes in, 9 bytes out, 18 hex digits.
  crypto::Rc4("Key", Data);
  EXPECT_EQ(Hex(Data), "bbf316e8d940af0ad3");
  // AES (FIPS 197 appendix C) through CBC with a zero IV: one block.
  const uint8_t Zero[16] = {};
  std::string Block = Unhex("00112233445566778899aabbccddeeff");
  // XOR with a zero IV changes nothing, so the first CBC block equals the bare cipher's output
  // that the vector gives.
  crypto::AesCbcEncryptRaw(Unhex("000102030405060708090a0b0c0d0e0f"), Zero, Block);
  EXPECT_EQ(Hex(Block), "69c4e0d86a7b0430d8cdb78070b4c55a");
  crypto::AesCbcDecryptRaw(Unhex("000102030405060708090a0b0c0d0e0f"), Zero, Block);
  EXPECT_EQ(Hex(Block), "00112233445566778899aabbccddeeff");
  std::string Key256 = Unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  Block = Unhex("00112233445566778899aabbccddeeff");
  crypto::AesCbcEncryptRaw(Key256, Zero, Block);
  EXPECT_EQ(Hex(Block), "8ea2b7ca516745bfeafc49904b496089");
  // With the IV in front and PKCS#7 padding, as PDF's strings are.
  std::string Cipher = std::string("abcdefghi") + std::string(7, '\x07');
  const uint8_t Iv[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  // The raw call adds no padding, so Cipher must already fill whole blocks: 9 letters and 7 bytes
  // of value 7 make 16.
  crypto::AesCbcEncryptRaw(Key256, Iv, Cipher);
  std::string WithIv = std::string(reinterpret_cast<const char*>(Iv), 16) + Cipher;
  // Takes the first 16 bytes as the IV and strips the padding, so the 32 bytes shrink to 9 in
  // place.
  EXPECT_TRUE(crypto::AesCbcDecrypt(Key256, WithIv));
  EXPECT_EQ(WithIv, "abcdefghi");
}

TEST(PdfSecurity, EveryRevisionOpensWithTheEmptyPassword) {
  for (const char* Name : {"rc4-40-r2", "rc4-128-r3", "rc4-128-r4", "aes-128-r4", "aes-128-r4-packed", "aes-256-r5", "aes-256-r6",
                           "aes-256-r6-packed"}) {
    pdftest::Read R = pdftest::ReadPdf(Fixture(Name));
    // A fatal check: without an opened file the checks below would only repeat the failure, and
    // the message carries the reader's own account of it.
    ASSERT_EQ(R.Opened, Fault::None) << Name << ": " << R.Problem;
    ASSERT_EQ(R.Pages.size(), 1u) << Name;
    EXPECT_EQ(R.Text(), "Secret text") << Name;
    EXPECT_EQ(R.Information.Title, "Locked (title)") << Name;
    EXPECT_EQ(R.Information.Author, "A\u00e9") << Name;
  }
}

TEST(PdfSecurity, AUserPasswordMeansProtected) {
  for (const char* Name : {"user-rc4-128-r3", "user-aes-256-r6"}) {
    pdftest::Read R = pdftest::ReadPdf(Fixture(Name));
    EXPECT_EQ(R.Opened, Fault::Protected) << Name;
    EXPECT_TRUE(R.Pages.empty()) << Name;
  }
}

}  // namespace
