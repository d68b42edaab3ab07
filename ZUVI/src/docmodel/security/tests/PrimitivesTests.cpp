/*
 * Checks the AES, MD5 and RC4 code against published answers, with byte arrays turned into hex
 * text so that a mismatch is readable. An AES object is used in a fixed order: SetParameters with
 * key and block size in bits, then StartEncryption or StartDecryption with the key, then the block
 * calls. Published vectors pin down the exact output, while round trips cover size combinations
 * that have no vector here. MD5 and RC4 are called through static functions, so their callers hold
 * the buffers and, for RC4 byte by byte, the cipher state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "security/AesAlgorithm.h"
#include "security/MD5Algorithm.h"
#include "security/RC4Algorithm.h"
#include "TestHelpers.h"

using securitytest::FromHex;
using securitytest::ToHex;

TEST(AesAlgorithm, SBoxesMatchPublishedTables) {
  const uint8_t* s = AesAlgorithm::SBox();
  const uint8_t* si = AesAlgorithm::InverseSBox();
  // Spot values across FIPS 197 figure 7 and figure 14, then the bijection.
  EXPECT_EQ(s[0x00], 0x63);
  EXPECT_EQ(s[0x01], 0x7c);
  EXPECT_EQ(s[0x53], 0xed);
  EXPECT_EQ(s[0xff], 0x16);
  EXPECT_EQ(s[0x9a], 0xb8);
  EXPECT_EQ(si[0x00], 0x52);
  EXPECT_EQ(si[0x63], 0x00);
  EXPECT_EQ(si[0xff], 0x7d);
  // ToHex(s, 16) prints entries 0x00 to 0x0f, and s + 240 below starts at 0xf0, so both ends of
  // the 256-byte table are compared in full.
  const std::string firstRow = "637c777bf26b6fc53001672bfed7ab76";
  EXPECT_EQ(ToHex(s, 16), firstRow);
  const std::string lastRow = "8ca1890dbfe6426841992d0fb054bb16";
  EXPECT_EQ(ToHex(s + 240, 16), lastRow);
  // If the inverse gives back x for all 256 inputs, no two inputs share an S-box value, so the
  // table is a permutation. ASSERT stops at the first bad entry.
  for (int x = 0; x < 256; ++x) ASSERT_EQ(si[s[x]], x);
}

// One known answer for a single 16-byte block. The key text must hold keyBits / 4 hex digits, for
// example 48 for 192 bits, because the engine gets only a pointer and takes the length from
// keyBits.
struct AesVector {
  int keyBits;
  const char* key;
  const char* cipher;
};

TEST(AesAlgorithm, Fips197AppendixC) {
  const AesVector vectors[] = {
      {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  const auto plain = FromHex("00112233445566778899aabbccddeeff");
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.keyBits);
    const auto key = FromHex(v.key);
    uint8_t out[16], back[16];
    AesAlgorithm enc;
    enc.SetParameters(v.keyBits, 128);
    // With a 128-bit block the round count follows from the key size: 128 / 32 + 6 = 10, 192 gives
    // 12 and 256 gives 14.
    EXPECT_EQ(enc.GetRounds(), v.keyBits / 32 + 6);
    enc.StartEncryption(key.data());
    enc.EncryptBlock(plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), v.cipher);
    // A separate object makes decryption rest on its own key setup and not on state left behind by
    // enc.
    AesAlgorithm dec;
    dec.SetParameters(v.keyBits, 128);
    dec.StartDecryption(key.data());
    dec.DecryptBlock(out, back);
    EXPECT_EQ(ToHex(back, 16), ToHex(plain));
  }
}

TEST(AesAlgorithm, Fips197AppendixBExample) {
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto plain = FromHex("3243f6a8885a308d313198a2e0370734");
  uint8_t out[16];
  AesAlgorithm enc;
  enc.SetParameters(128, 128);
  enc.StartEncryption(key.data());
  enc.Encrypt(plain.data(), out, 1, AesAlgorithm::ECB);
  EXPECT_EQ(ToHex(out, 16), "3925841d02dc09fbdc118597196a0b32");
}

TEST(AesAlgorithm, CbcRoundTripsAndMatchesEcbOnOneBlock) {
  // Every Rijndael block size the engine accepts, with each key size.
  for (int blockBits : {128, 192, 256}) {
    for (int keyBits : {128, 192, 256}) {
      SCOPED_TRACE(std::to_string(keyBits) + "/" + std::to_string(blockBits));
      const int bs = blockBits / 8;
      // Five blocks make the chaining run past the first one; with a 192-bit block that is 5 * 24
      // = 120 bytes.
      std::vector<uint8_t> key(keyBits / 8), plain(bs * 5), cipher(bs * 5), back(bs * 5);
      for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 7 + 1);
      // The cast wraps modulo 256, so i = 20 gives 265 - 256 = 9. As 13 is odd and there are at
      // most 160 bytes, no value repeats and no two plaintext blocks are equal.
      for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 13 + 5);
      AesAlgorithm enc;
      enc.SetParameters(keyBits, blockBits);
      enc.StartEncryption(key.data());
      enc.Encrypt(plain.data(), cipher.data(), 5, AesAlgorithm::CBC);
      EXPECT_NE(cipher, plain);
      std::vector<uint8_t> ecb(bs);
      // No IV is passed in, so the first CBC block can equal the ECB block only if chaining starts
      // from zero. The call also shows that the key setup in enc can be used again after a CBC
      // run.
      enc.Encrypt(plain.data(), ecb.data(), 1, AesAlgorithm::ECB);
      EXPECT_TRUE(std::equal(ecb.begin(), ecb.end(), cipher.begin()));
      AesAlgorithm dec;
      dec.SetParameters(keyBits, blockBits);
      dec.StartDecryption(key.data());
      dec.Decrypt(cipher.data(), back.data(), 5, AesAlgorithm::CBC);
      EXPECT_EQ(back, plain);
    }
  }
}

TEST(AesAlgorithm, CbcMatchesNistSp80038aVector) {
  // With the vector's IV put in front as an extra block, output block 0 is
  // dropped and the rest is standard CBC (NIST SP 800-38A F.2.1).
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  // The first 16 bytes are the IV and the next 16 the ciphertext. CBC XORs each decrypted block
  // with the ciphertext block before it, so block 1 is XORed with the IV, as in the standard.
  const auto cipher = FromHex("000102030405060708090a0b0c0d0e0f7649abac8119b246cee98e9b12e9197d");
  uint8_t out[32];
  AesAlgorithm dec;
  dec.SetParameters(128, 128);
  dec.StartDecryption(key.data());
  dec.Decrypt(cipher.data(), out, 2, AesAlgorithm::CBC);
  EXPECT_EQ(ToHex(out + 16, 16), "6bc1bee22e409f96e93d7e117393172a");
}

TEST(AesAlgorithm, ZeroBlocksBadModeAndBadSizesWriteNothing) {
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f");
  uint8_t in[16] = {1}, out[16];
  AesAlgorithm good;
  good.SetParameters(128, 128);
  good.StartEncryption(key.data());
  // Fills the output with a marker byte, so that any write by the calls below shows up.
  std::memset(out, 0xAB, 16);
  good.Encrypt(in, out, 0, AesAlgorithm::CBC);
  good.Decrypt(in, out, 0, AesAlgorithm::ECB);
  // 7 is cast in as a mode the engine must reject; the block count is valid here, so only the mode
  // can stop the write.
  good.Encrypt(in, out, 1, static_cast<AesAlgorithm::BlockMode>(7));
  for (uint8_t b : out) EXPECT_EQ(b, 0xAB);
  AesAlgorithm bad;
  // 100 bits is no AES key size. The object must report zero rounds, and the later key setup and
  // Encrypt must leave out as it was; the marker bytes are still those from the memset above.
  bad.SetParameters(100, 128);
  EXPECT_EQ(bad.GetRounds(), 0);
  bad.StartEncryption(key.data());
  bad.Encrypt(in, out, 1, AesAlgorithm::ECB);
  for (uint8_t b : out) EXPECT_EQ(b, 0xAB);
}

TEST(MD5Algorithm, Rfc1321TestSuite) {
  const std::pair<std::string, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) {
    SCOPED_TRACE(text);
    uint8_t out[16];
    Common::MD5Algorithm::CreateHash(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), out);
    EXPECT_EQ(ToHex(out, 16), digest);
    // In place: the digest overwrites the start of the input.
    std::vector<uint8_t> buf(text.begin(), text.end());
    // The digest needs 16 bytes even when the text is shorter: "abc" grows from 3 to 16 bytes. The
    // length passed on stays text.size(), so the added zeros are not hashed.
    buf.resize(std::max<size_t>(buf.size(), 16));
    Common::MD5Algorithm::CreateHash(buf.data(), int(text.size()), buf.data());
    EXPECT_EQ(ToHex(buf.data(), 16), digest);
  }
}

TEST(MD5Algorithm, BlockBoundaryLengths) {
  // 55, 56 and 64 bytes straddle the one- or two-block padding; values from
  // the md5sum of the same runs of 'a'.
  const std::pair<int, const char*> cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},
      {56, "3b0c8ac703f828b04c6c197006d17218"},
      {64, "014842d480b571495a4a0363793f7367"},
  };
  // MD5 padding adds at least 9 bytes, one marker and an 8-byte length. 55 + 9 = 64 still fits one
  // block, 56 + 9 = 65 needs a second, and 64 bytes fill a block so that all the padding goes into
  // the next.
  for (const auto& [n, digest] : cases) {
    std::vector<uint8_t> a(n, 'a');
    uint8_t out[16];
    Common::MD5Algorithm::CreateHash(a.data(), n, out);
    EXPECT_EQ(ToHex(out, 16), digest) << n;
  }
}

TEST(RC4Algorithm, PublishedVectors) {
  const struct {
    std::string key, plain;
    const char* cipher;
  } vectors[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& v : vectors) {
    std::vector<uint8_t> out(v.plain.size());
    // Keys and plaintexts are raw characters here, not hex. RC4 keeps the length, so out is sized
    // from the plaintext.
    RC4Algorithm::Apply(reinterpret_cast<const uint8_t*>(v.key.data()), int(v.key.size()),
                        reinterpret_cast<const uint8_t*>(v.plain.data()), out.data(), long(out.size()));
    EXPECT_EQ(ToHex(out.data(), out.size()), v.cipher) << v.key;
  }
}

TEST(RC4Algorithm, Rfc6229KeystreamAndSymmetry) {
  // Keystream at offset 0 for the 40-bit and 128-bit keys of RFC 6229.
  const std::pair<const char*, const char*> cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (const auto& [keyHex, stream] : cases) {
    const auto key = FromHex(keyHex);
    uint8_t zeros[16] = {}, out[16], back[16];
    // The caller owns the whole cipher state. Both indexes must start at 0 and be kept between
    // calls, since each byte depends on those before it.
    uint8_t state[256], i = 0, j = 0;
    RC4Algorithm::InitKey(key.data(), int(key.size()), state);
    // XOR with zero leaves the keystream itself in out, which is what the RFC lists.
    for (int k = 0; k < 16; ++k) out[k] = RC4Algorithm::DecryptByte(state, &i, &j, zeros[k]);
    EXPECT_EQ(ToHex(out, 16), stream);
    // Apply starts again from the key, so running it over the keystream must give the zeros back.
    // This also ties the bulk call to the byte-by-byte one.
    RC4Algorithm::Apply(key.data(), int(key.size()), out, back, 16);
    EXPECT_EQ(ToHex(back, 16), ToHex(zeros, 16));
  }
}
