// The Rijndael block cipher (AES of FIPS 197 for 128-bit blocks) with ECB and
// CBC over whole blocks. An engine is set up for one operation on the caller's
// stack and allocates nothing.
#pragma once

#include <cstdint>

class AesAlgorithm {
 public:
  enum BlockMode { ECB = 0, CBC = 1 };

  AesAlgorithm();

  // Key and block sizes in bits: 128, 192 or 256 each. Any other size leaves
  // the engine without rounds, and it then transforms nothing.
  void SetParameters(int keyBits, int blockBits);
  void StartEncryption(const uint8_t* key);
  void StartDecryption(const uint8_t* key);

  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;

  // CBC starts from an all-zero chaining block; a caller with an
  // initialisation vector puts it in front of its data as the first block.
  void Encrypt(const uint8_t* in, uint8_t* out, unsigned long blocks, BlockMode mode) const;
  void Decrypt(const uint8_t* in, uint8_t* out, unsigned long blocks, BlockMode mode) const;

  int GetBlockBytes() const { return 4 * m_Nb; }
  int GetRounds() const { return m_Rounds; }

  // The shared tables, exposed for checking against the published ones.
  static const uint8_t* SBox();
  static const uint8_t* InverseSBox();

 private:
  static constexpr int kMaxWords = 8;
  static constexpr int kMaxRounds = 14;

  void ExpandKey(const uint8_t* key);

  int m_Nb = 0;
  int m_Nk = 0;
  int m_Rounds = 0;
  uint32_t m_Schedule[(kMaxRounds + 1) * kMaxWords] = {};
};
