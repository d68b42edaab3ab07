// Crypto++ in a program of its own: the processor detection the library used
// to run while loading waits for the first AES-256 key or password hash.
#include <gtest/gtest.h>

#include <cryptopp/cpu.h>
#include <cryptopp/sha.h>

#include <thread>
#include <vector>

#include "security/CryptAlgorithmAes256.h"
#include "TestHelpers.h"

using Core::ByteString;
using securitytest::FromHex;
using securitytest::ToHex;

TEST(CryptoppFirstUse, ProcessorIsDetectedByTheFirstHashNotByTheLoad) {
  ASSERT_FALSE(CryptoPP::g_x86DetectionDone) << "detected while loading";

  // The first hashes start on several threads at once.
  const ByteString salt = FromHex("0102030405060708");
  const ByteString password = Core::ToByteString("pw");
  constexpr int kThreads = 8;
  std::vector<ByteString> hashes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&, t] { hashes[t] = CryptAlgorithmAesBitCount256::Sha256Hash(password, salt.data(), nullptr); });
  for (std::thread& thread : threads) thread.join();

  EXPECT_TRUE(CryptoPP::g_x86DetectionDone);
  // Every x86-64 processor has SSE2; a flag still unset means the detection
  // was skipped, not done.
  EXPECT_TRUE(CryptoPP::HasSSE2());
  ByteString expected(32, 0);
  const ByteString input = password + salt;
  CryptoPP::SHA256().CalculateDigest(expected.data(), input.data(), input.size());
  for (const ByteString& hash : hashes) EXPECT_EQ(ToHex(expected), ToHex(hash));
}
