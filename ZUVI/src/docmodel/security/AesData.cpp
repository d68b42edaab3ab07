/*
 * Wraps the CBC engine in a layout of initialisation block, data and padding. Encryption runs the
 * random block through the cipher as the first block after the zero chaining value, and its
 * ciphertext then serves as the initialisation vector for the data. Decryption therefore just
 * discards the first 16 plain bytes. Keys must have 16, 24 or 32 bytes.
 */
#include "security/AesData.h"

#include <cstring>
#include <vector>

#include "security/AesAlgorithm.h"
#include "security/CryptAlgorithm.h"

namespace aesdata {

void Encrypt(const Core::ByteString& key, const Core::ByteString& randomBlock, const uint8_t* input,
             int length, uint8_t*& output, int& outputLength) {
  const int total = 16 * (length / 16) + 32;
  const int pad = 16 - length % 16;
  // Prefilling with the pad value leaves the padding in place behind the data. For length 20 the
  // total is 48 and the pad 12; for length 16 a full block of 16 is added.
  std::vector<uint8_t> plain(static_cast<size_t>(total), static_cast<uint8_t>(pad));
  std::memcpy(plain.data(), randomBlock.data(), 16);
  std::memcpy(plain.data() + 16, input, size_t(length));
  AesAlgorithm aes;
  aes.SetParameters(int(key.size()) * 8, 128);
  aes.StartEncryption(key.data());
  uint8_t* out = new uint8_t[size_t(total)];
  aes.Encrypt(plain.data(), out, static_cast<unsigned long>(total / 16), AesAlgorithm::CBC);
  WipeSecret(plain.data(), plain.size());
  output = out;
  outputLength = total;
}

void Decrypt(const Core::ByteString& key, const uint8_t* input, int length, uint8_t*& output,
             int& outputLength) {
  std::vector<uint8_t> plain(static_cast<size_t>(length));
  AesAlgorithm aes;
  aes.SetParameters(int(key.size()) * 8, 128);
  aes.StartDecryption(key.data());
  aes.Decrypt(input, plain.data(), static_cast<unsigned long>(length / 16), AesAlgorithm::CBC);
  // The padding length is taken from the last byte alone, as lenient readers
  // do; a value that eats the whole data leaves nothing.
  const int result = length - 16 - plain.back();
  if (result <= 0) {
    output = nullptr;
    outputLength = 0;
  } else {
    output = new uint8_t[size_t(result)];
    std::memcpy(output, plain.data() + 16, size_t(result));
    outputLength = result;
  }
  WipeSecret(plain.data(), plain.size());
}

}  // namespace aesdata
