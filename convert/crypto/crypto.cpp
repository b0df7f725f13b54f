// MD5 (RFC 1321), SHA-1 and SHA-2 (FIPS 180-4), RC4, AES (FIPS 197), plainly: the
// handler hashes a few hundred bytes per file and decrypts one page's
// streams at a time, so table-driven speed is not needed.
#include "convert/crypto/crypto.h"

#include <cstring>

namespace htm2txt::crypto {

namespace {

// N must stay between 1 and 31 in all three rotations: at 0 the second shift would be by the full
// width, which C++ leaves undefined. The callers pass constants in that range.
uint32_t Rotl(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }
uint32_t Rotr(uint32_t X, int N) { return (X >> N) | (X << (32 - N)); }
uint64_t Rotr64(uint64_t X, int N) { return (X >> N) | (X << (64 - N)); }

// The message padded to whole blocks of Block bytes, its bit length at the
// end in LengthBytes bytes, big- or little-endian.
std::string Padded(std::string_view Data, std::size_t Block, std::size_t LengthBytes, bool BigEndian) {
  std::string M(Data);
  // The marker byte goes in even when the data already fills its block, so the padding can cost a
  // whole block more. With 64-byte blocks and an 8-byte length, 55 bytes of data come to 56 here
  // and need no zeros, giving one block; 56 bytes come to 57, are filled up to 120, and give two.
  M += static_cast<char>(0x80);
  while (M.size() % Block != Block - LengthBytes) M += '\0';
  uint64_t Bits = static_cast<uint64_t>(Data.size()) * 8;
  for (std::size_t i = 0; i < LengthBytes; ++i) {
    std::size_t Shift = BigEndian ? LengthBytes - 1 - i : i;
    // Bits has only 8 bytes, while SHA-512 asks for a 16-byte length. The upper places are written
    // as zeros, since a shift by 64 or more would be undefined.
    M += Shift < 8 ? static_cast<char>((Bits >> (8 * Shift)) & 0xFF) : '\0';
  }
  return M;
}

// A 64-byte block's sixteen big-endian words (SHA-1, SHA-256).
void BigEndianWords(const char* Block, uint32_t* W) {
  for (int i = 0; i < 16; ++i) {
    const auto* P = reinterpret_cast<const uint8_t*>(Block + 4 * i);
    // The bytes are read as unsigned, or a char of 0x80 and up could spread its sign over the
    // word. The first is widened before its shift because a promoted int could not hold it shifted
    // by 24.
    W[i] = static_cast<uint32_t>(P[0]) << 24 | P[1] << 16 | P[2] << 8 | P[3];
  }
}

}  // namespace

// ---- MD5

std::array<uint8_t, 16> Md5(std::string_view Data) {
  // The sines' table and the shift amounts of RFC 1321.
  static constexpr std::array<uint32_t, 64> K = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1,
      0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453,
      0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942,
      0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
      0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d,
      0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  // Four shift amounts for each group of 16 steps, used in turn: step 37 takes entry 37 / 16 * 4 +
  // 37 % 4 = 9, a rotation by 11.
  static constexpr std::array<int, 16> R = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
  uint32_t H[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::string M = Padded(Data, 64, 8, false);
  for (std::size_t Block = 0; Block < M.size(); Block += 64) {
    uint32_t W[16];
    for (int i = 0; i < 16; ++i) {
      const auto* P = reinterpret_cast<const uint8_t*>(M.data() + Block + 4 * i);
      // MD5 reads its words little-endian, the reverse of BigEndianWords, so it has its own loop.
      W[i] = P[0] | P[1] << 8 | P[2] << 16 | static_cast<uint32_t>(P[3]) << 24;
    }
    uint32_t A = H[0], B = H[1], C = H[2], D = H[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t F;
      int G;
      // G is the message word this step mixes in. Each group of 16 steps visits all sixteen words
      // in another order: step 17 takes word (5 * 17 + 1) % 16 = 6.
      if (i < 16) F = (B & C) | (~B & D), G = i;
      else if (i < 32) F = (D & B) | (~D & C), G = (5 * i + 1) % 16;
      else if (i < 48) F = B ^ C ^ D, G = (3 * i + 5) % 16;
      else F = C ^ (B | ~D), G = (7 * i) % 16;
      // The four values move round by one place. The old D is kept for A, and A is replaced last
      // because the new B is still computed from the old one.
      uint32_t T = D;
      D = C;
      C = B;
      B = B + Rotl(A + F + K[static_cast<std::size_t>(i)] + W[G], R[static_cast<std::size_t>(i / 16 * 4 + i % 4)]);
      A = T;
    }
    // The block's result is added to the state it started from, and the sum, wrapping at 32 bits,
    // is where the next block starts.
    H[0] += A, H[1] += B, H[2] += C, H[3] += D;
  }
  std::array<uint8_t, 16> Out;
  // The digest is written low byte first: byte 5 is bits 8 to 15 of H[1].
  for (int i = 0; i < 16; ++i) Out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(H[i / 4] >> (8 * (i % 4)));
  return Out;
}

// ---- SHA-1

std::array<uint8_t, 20> Sha1(std::string_view Data) {
  uint32_t H[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string M = Padded(Data, 64, 8, true);
  for (std::size_t Block = 0; Block < M.size(); Block += 64) {
    uint32_t W[80];
    BigEndianWords(M.data() + Block, W);
    // The sixteen words of the block are stretched to eighty, each new one from four earlier ones,
    // so the loop has to run upwards.
    for (int i = 16; i < 80; ++i) W[i] = Rotl(W[i - 3] ^ W[i - 8] ^ W[i - 14] ^ W[i - 16], 1);
    uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t F, K;
      if (i < 20) F = (B & C) | (~B & D), K = 0x5A827999;
      else if (i < 40) F = B ^ C ^ D, K = 0x6ED9EBA1;
      else if (i < 60) F = (B & C) | (B & D) | (C & D), K = 0x8F1BBCDC;
      else F = B ^ C ^ D, K = 0xCA62C1D6;
      // T needs all five old values, so it is taken before they move. The moves then run from E
      // back to A, so that each value is read before it is overwritten.
      const uint32_t T = Rotl(A, 5) + F + E + K + W[i];
      E = D, D = C, C = Rotl(B, 30), B = A, A = T;
    }
    H[0] += A, H[1] += B, H[2] += C, H[3] += D, H[4] += E;
  }
  std::array<uint8_t, 20> Out{};
  // High byte first, unlike MD5: byte 5 is H[1] shifted right by 16.
  for (int i = 0; i < 20; ++i) Out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(H[i / 4] >> (24 - 8 * (i % 4)));
  return Out;
}

// ---- SHA-256

std::array<uint8_t, 32> Sha256(std::string_view Data) {
  static constexpr std::array<uint32_t, 64> K = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
      0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
      0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
      0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
      0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
      0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t H[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string M = Padded(Data, 64, 8, true);
  for (std::size_t Block = 0; Block < M.size(); Block += 64) {
    uint32_t W[64];
    BigEndianWords(M.data() + Block, W);
    for (int i = 16; i < 64; ++i) {
      uint32_t S0 = Rotr(W[i - 15], 7) ^ Rotr(W[i - 15], 18) ^ (W[i - 15] >> 3);
      uint32_t S1 = Rotr(W[i - 2], 17) ^ Rotr(W[i - 2], 19) ^ (W[i - 2] >> 10);
      W[i] = W[i - 16] + S0 + W[i - 7] + S1;
    }
    uint32_t V[8];
    // V is a working copy holding the standard's a to h as V[0] to V[7]; H keeps the block's
    // starting state for the addition at the end.
    std::memcpy(V, H, sizeof V);
    for (int i = 0; i < 64; ++i) {
      uint32_t S1 = Rotr(V[4], 6) ^ Rotr(V[4], 11) ^ Rotr(V[4], 25);
      uint32_t Ch = (V[4] & V[5]) ^ (~V[4] & V[6]);
      uint32_t T1 = V[7] + S1 + Ch + K[static_cast<std::size_t>(i)] + W[i];
      uint32_t S0 = Rotr(V[0], 2) ^ Rotr(V[0], 13) ^ Rotr(V[0], 22);
      uint32_t Maj = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
      uint32_t T2 = S0 + Maj;
      // Every value moves up one place, the regions overlapping, hence memmove. V[4] then holds
      // the old V[3] and only lacks T1, while V[0] is still stale and is replaced outright. T1 and
      // T2 must be ready before this, as they read the old places.
      std::memmove(V + 1, V, 7 * sizeof(uint32_t));
      V[4] += T1;
      V[0] = T1 + T2;
    }
    for (int i = 0; i < 8; ++i) H[i] += V[i];
  }
  std::array<uint8_t, 32> Out;
  for (int i = 0; i < 32; ++i) Out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(H[i / 4] >> (24 - 8 * (i % 4)));
  return Out;
}

// ---- SHA-512 and SHA-384

namespace {

// The rounds SHA-512 and SHA-384 share. H brings the caller's starting values and is updated in
// place; each caller then writes out as much of it as its digest holds.
void Sha512Blocks(std::string_view Data, uint64_t (&H)[8]) {
  static constexpr std::array<uint64_t, 80> K = {
      0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538, 0x59f111f1b605d019,
      0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
      0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3,
      0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65, 0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
      0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
      0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
      0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b, 0xa2bfe8a14cf10364, 0xa81a664bbc423001,
      0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
      0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb,
      0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
      0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c, 0xd186b8c721c0c207,
      0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
      0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a,
      0x5fcb6fab3ad6faec, 0x6c44198c4a475817};
  std::string M = Padded(Data, 128, 16, true);
  for (std::size_t Block = 0; Block < M.size(); Block += 128) {
    uint64_t W[80];
    for (int i = 0; i < 16; ++i) {
      W[i] = 0;
      // Eight bytes are shifted in, the first ending highest. Without the cast, a negative char
      // would set every bit above its own.
      for (int k = 0; k < 8; ++k) W[i] = W[i] << 8 | static_cast<uint8_t>(M[Block + 8 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)]);
    }
    for (int i = 16; i < 80; ++i) {
      uint64_t S0 = Rotr64(W[i - 15], 1) ^ Rotr64(W[i - 15], 8) ^ (W[i - 15] >> 7);
      uint64_t S1 = Rotr64(W[i - 2], 19) ^ Rotr64(W[i - 2], 61) ^ (W[i - 2] >> 6);
      W[i] = W[i - 16] + S0 + W[i - 7] + S1;
    }
    uint64_t V[8];
    std::memcpy(V, H, sizeof V);
    for (int i = 0; i < 80; ++i) {
      uint64_t S1 = Rotr64(V[4], 14) ^ Rotr64(V[4], 18) ^ Rotr64(V[4], 41);
      uint64_t Ch = (V[4] & V[5]) ^ (~V[4] & V[6]);
      uint64_t T1 = V[7] + S1 + Ch + K[static_cast<std::size_t>(i)] + W[i];
      uint64_t S0 = Rotr64(V[0], 28) ^ Rotr64(V[0], 34) ^ Rotr64(V[0], 39);
      uint64_t Maj = (V[0] & V[1]) ^ (V[0] & V[2]) ^ (V[1] & V[2]);
      std::memmove(V + 1, V, 7 * sizeof(uint64_t));
      V[4] += T1;
      V[0] = T1 + S0 + Maj;
    }
    for (int i = 0; i < 8; ++i) H[i] += V[i];
  }
}

}  // namespace

std::array<uint8_t, 64> Sha512(std::string_view Data) {
  uint64_t H[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                   0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  Sha512Blocks(Data, H);
  std::array<uint8_t, 64> Out;
  for (int i = 0; i < 64; ++i) Out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(H[i / 8] >> (56 - 8 * (i % 8)));
  return Out;
}

std::array<uint8_t, 48> Sha384(std::string_view Data) {
  // Different starting values keep this digest from being merely the start of the SHA-512 one.
  uint64_t H[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                   0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
  Sha512Blocks(Data, H);
  std::array<uint8_t, 48> Out;
  // Only H[0] to H[5] are written; the last two words take part in the rounds and are then
  // dropped.
  for (int i = 0; i < 48; ++i) Out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(H[i / 8] >> (56 - 8 * (i % 8)));
  return Out;
}

// ---- RC4

void Rc4(std::string_view Key, std::string& Data) {
  // An empty key leaves Data as it is; the key schedule below would otherwise take a remainder by
  // zero.
  if (Key.empty()) return;
  uint8_t S[256];
  for (int i = 0; i < 256; ++i) S[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    // A key shorter than 256 bytes is repeated: with 5 bytes, step 7 uses byte 2.
    j = (j + S[i] + static_cast<uint8_t>(Key[static_cast<std::size_t>(i) % Key.size()])) & 0xFF;
    std::swap(S[i], S[j]);
  }
  // Both indices wrap at 256 by their type. They and S start afresh on each call, so data cut over
  // two calls would not give the same bytes as one call.
  uint8_t I = 0, J = 0;
  for (char& C : Data) {
    I = static_cast<uint8_t>(I + 1);
    J = static_cast<uint8_t>(J + S[I]);
    std::swap(S[I], S[J]);
    // The key stream is only XORed in, so the same call both encrypts and decrypts.
    C = static_cast<char>(static_cast<uint8_t>(C) ^ S[static_cast<uint8_t>(S[I] + S[J])]);
  }
}

// ---- AES

namespace {

constexpr std::array<uint8_t, 256> MakeSbox() {
  // The S-box from its definition: the inverse in GF(2^8), then the affine map.
  std::array<uint8_t, 256> Box{};
  // P is multiplied by 3 at each step and Q divided by 3, so Q stays the inverse of P. Powers of 3
  // reach every nonzero value once before P is 1 again, which ends the loop. After the first step
  // P is 0x03 and Q is 0xF6, and Box[0x03] becomes 0x7B.
  uint8_t P = 1, Q = 1;
  do {
    P = static_cast<uint8_t>(P ^ (P << 1) ^ (P & 0x80 ? 0x1B : 0));
    Q = static_cast<uint8_t>(Q ^ (Q << 1));
    Q = static_cast<uint8_t>(Q ^ (Q << 2));
    Q = static_cast<uint8_t>(Q ^ (Q << 4));
    if (Q & 0x80) Q ^= 0x09;
    auto R = [](uint8_t X, int N) { return static_cast<uint8_t>((X << N) | (X >> (8 - N))); };
    Box[P] = static_cast<uint8_t>(Q ^ R(Q, 1) ^ R(Q, 2) ^ R(Q, 3) ^ R(Q, 4) ^ 0x63);
  } while (P != 1);
  // Zero has no inverse and P never reaches it; it counts as its own, which leaves only the affine
  // map's constant.
  Box[0] = 0x63;
  return Box;
}

constexpr std::array<uint8_t, 256> Sbox = MakeSbox();
// Checks known entries while compiling, so a slip in the construction stops the build.
static_assert(Sbox[0x00] == 0x63 && Sbox[0x01] == 0x7C && Sbox[0x53] == 0xED && Sbox[0xFF] == 0x16);

constexpr std::array<uint8_t, 256> MakeInverse() {
  std::array<uint8_t, 256> Inv{};
  // The S-box is a permutation, so every entry of Inv is written exactly once.
  for (int i = 0; i < 256; ++i) Inv[Sbox[static_cast<std::size_t>(i)]] = static_cast<uint8_t>(i);
  return Inv;
}
constexpr std::array<uint8_t, 256> InverseSbox = MakeInverse();

// Doubling in AES's field: a bit pushed out at the top is folded back as 0x1B, so 0x80 becomes
// 0x1B.
uint8_t Xtime(uint8_t X) { return static_cast<uint8_t>((X << 1) ^ (X & 0x80 ? 0x1B : 0)); }
// Multiplies in the same field by adding, with XOR, the doublings of X that Y's bits select: for Y
// = 14 these are 2X, 4X and 8X.
uint8_t Mul(uint8_t X, uint8_t Y) {
  uint8_t R = 0;
  while (Y) {
    if (Y & 1) R ^= X;
    X = Xtime(X);
    Y >>= 1;
  }
  return R;
}

// One expanded key and the two block transforms, which work in place on 16 bytes. The state is
// laid out by columns: row r of column c is byte 4 * c + r.
struct Aes {
  int Rounds = 10;
  // Room for the longer key: 15 round keys of 16 bytes. A 16-byte key fills 176 of them.
  uint8_t RoundKeys[240];

  explicit Aes(std::string_view Key) {
    // There is no 192-bit form: any key under 32 bytes runs as AES-128 on its first 16 bytes, a
    // shorter one filled up with zeros, and bytes past 32 are ignored.
    int Nk = Key.size() >= 32 ? 8 : 4;
    Rounds = Nk + 6;
    int Words = 4 * (Rounds + 1);
    for (int i = 0; i < 4 * Nk; ++i) RoundKeys[i] = static_cast<uint8_t>(i < static_cast<int>(Key.size()) ? Key[static_cast<std::size_t>(i)] : 0);
    uint8_t Rcon = 1;
    for (int i = Nk; i < Words; ++i) {
      uint8_t T[4];
      std::memcpy(T, RoundKeys + 4 * (i - 1), 4);
      if (i % Nk == 0) {
        // T[0] is overwritten first but is needed last, as the word is rotated by one byte while
        // it is substituted.
        uint8_t First = T[0];
        T[0] = static_cast<uint8_t>(Sbox[T[1]] ^ Rcon);
        T[1] = Sbox[T[2]];
        T[2] = Sbox[T[3]];
        T[3] = Sbox[First];
        Rcon = Xtime(Rcon);
      } else if (Nk > 6 && i % Nk == 4) {
        // Only the 32-byte key has this extra substitution, halfway through each group of eight
        // words.
        for (uint8_t& B : T) B = Sbox[B];
      }
      for (int k = 0; k < 4; ++k) RoundKeys[4 * i + k] = static_cast<uint8_t>(RoundKeys[4 * (i - Nk) + k] ^ T[k]);
    }
  }

  // XOR undoes itself, so Encrypt and Decrypt share this step and differ only in the order of the
  // round keys.
  void AddRoundKey(uint8_t* S, int Round) const {
    for (int i = 0; i < 16; ++i) S[i] ^= RoundKeys[16 * Round + i];
  }

  void Encrypt(uint8_t* S) const {
    AddRoundKey(S, 0);
    for (int Round = 1; Round <= Rounds; ++Round) {
      for (int i = 0; i < 16; ++i) S[i] = Sbox[S[i]];
      uint8_t T[16];
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) T[4 * c + r] = S[4 * ((c + r) % 4) + r];
      // The last round does not mix columns, which is why Decrypt begins with a key and an
      // unshift, with nothing to unmix.
      if (Round != Rounds) {
        for (int c = 0; c < 4; ++c) {
          uint8_t* Col = T + 4 * c;
          uint8_t A0 = Col[0], A1 = Col[1], A2 = Col[2], A3 = Col[3];
          // Each output is 2, 3, 1 and 1 times the column's bytes, turned by one place per row; 3X
          // is written as Xtime(X) ^ X.
          Col[0] = static_cast<uint8_t>(Xtime(A0) ^ Xtime(A1) ^ A1 ^ A2 ^ A3);
          Col[1] = static_cast<uint8_t>(A0 ^ Xtime(A1) ^ Xtime(A2) ^ A2 ^ A3);
          Col[2] = static_cast<uint8_t>(A0 ^ A1 ^ Xtime(A2) ^ Xtime(A3) ^ A3);
          Col[3] = static_cast<uint8_t>(Xtime(A0) ^ A0 ^ A1 ^ A2 ^ Xtime(A3));
        }
      }
      std::memcpy(S, T, 16);
      AddRoundKey(S, Round);
    }
  }

  void Decrypt(uint8_t* S) const {
    AddRoundKey(S, Rounds);
    // Each pass undoes the shift and substitution of round Round + 1, then the key and the mixing
    // of round Round.
    for (int Round = Rounds - 1; Round >= 0; --Round) {
      uint8_t T[16];
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) T[4 * ((c + r) % 4) + r] = S[4 * c + r];
      for (int i = 0; i < 16; ++i) S[i] = InverseSbox[T[i]];
      AddRoundKey(S, Round);
      // Key 0 was added before any mixing, so nothing is left to undo.
      if (Round == 0) break;
      for (int c = 0; c < 4; ++c) {
        uint8_t* Col = S + 4 * c;
        uint8_t A0 = Col[0], A1 = Col[1], A2 = Col[2], A3 = Col[3];
        // The factors 14, 11, 13 and 9 form the inverse of Encrypt's 2, 3, 1 and 1.
        Col[0] = static_cast<uint8_t>(Mul(A0, 14) ^ Mul(A1, 11) ^ Mul(A2, 13) ^ Mul(A3, 9));
        Col[1] = static_cast<uint8_t>(Mul(A0, 9) ^ Mul(A1, 14) ^ Mul(A2, 11) ^ Mul(A3, 13));
        Col[2] = static_cast<uint8_t>(Mul(A0, 13) ^ Mul(A1, 9) ^ Mul(A2, 14) ^ Mul(A3, 11));
        Col[3] = static_cast<uint8_t>(Mul(A0, 11) ^ Mul(A1, 13) ^ Mul(A2, 9) ^ Mul(A3, 14));
      }
    }
  }
};

}  // namespace

// Iv must point at 16 bytes. Bytes after the last whole block are left as they are, here and in
// AesCbcEncryptRaw.
void AesCbcDecryptRaw(std::string_view Key, const uint8_t* Iv, std::string& Data) {
  Aes A(Key);
  uint8_t Previous[16];
  std::memcpy(Previous, Iv, 16);
  for (std::size_t At = 0; At + 16 <= Data.size(); At += 16) {
    auto* Block = reinterpret_cast<uint8_t*>(Data.data() + At);
    uint8_t Cipher[16];
    // The block is decrypted in place, yet the next one must be XORed with its encrypted form, so
    // that is kept first.
    std::memcpy(Cipher, Block, 16);
    A.Decrypt(Block);
    for (int i = 0; i < 16; ++i) Block[i] ^= Previous[i];
    std::memcpy(Previous, Cipher, 16);
  }
}

void AesCbcEncryptRaw(std::string_view Key, const uint8_t* Iv, std::string& Data) {
  Aes A(Key);
  const uint8_t* Previous = Iv;
  for (std::size_t At = 0; At + 16 <= Data.size(); At += 16) {
    auto* Block = reinterpret_cast<uint8_t*>(Data.data() + At);
    for (int i = 0; i < 16; ++i) Block[i] ^= Previous[i];
    A.Encrypt(Block);
    // The chain needs the encrypted block, which now stands in Data, so a pointer is enough as
    // long as Data is not resized in the loop.
    Previous = Block;
  }
}

bool AesCbcDecrypt(std::string_view Key, std::string& Data) {
  // Too short to hold an IV: Data is emptied, so the caller is not left with encrypted bytes.
  if (Data.size() < 16) {
    Data.clear();
    return false;
  }
  uint8_t Iv[16];
  std::memcpy(Iv, Data.data(), 16);
  Data.erase(0, 16);
  bool Whole = Data.size() % 16 == 0;
  // A cut tail cannot be decrypted and is dropped, but the whole blocks are still given: 40 bytes
  // are an IV and 24 more, of which 16 are decrypted and the answer is false.
  if (!Whole) Data.erase(Data.size() / 16 * 16);
  AesCbcDecryptRaw(Key, Iv, Data);
  if (!Data.empty()) {
    std::size_t Pad = static_cast<uint8_t>(Data.back());
    // Only the last byte is consulted: 32 bytes ending in 5 become 27, and a value outside 1 to 16
    // removes nothing. The answer below speaks of the length alone, not of the padding.
    if (Pad >= 1 && Pad <= 16 && Pad <= Data.size()) Data.erase(Data.size() - Pad);
  }
  return Whole;
}

}  // namespace htm2txt::crypto
