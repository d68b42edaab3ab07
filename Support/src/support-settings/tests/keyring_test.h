// What the tests of secrets share: where they run (private-keyring.sh), the
// log of the process, and a look for a secret's bytes in files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logger/Logger.h"
#include "service-common/ServiceProviderClient.h"

namespace keyringtest {

// Part of the one warning of a store that falls back to memory.
inline const char* const kMemoryWarning = "kept in memory only";

// "private" with a private keyring, "none" with no session bus.
inline std::string Mode() {
  const char* mode = std::getenv("ORLO_TEST_KEYRING");
  return mode ? mode : "";
}

// Sends the log (errors and warnings) of this process to `path`.
inline void LogTo(const std::string& path) {
  auto logger = SP::GetServiceAs<Logger>("Logger");
  ASSERT_TRUE(logger);
  ASSERT_EQ(logger->SetSeverity(2), 0);
  ASSERT_EQ(logger->SetOutputFile(path.c_str()), 0);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

inline size_t Lines(const std::string& text) { return Count(text, "\n"); }

// Every byte of every file below `folder`.
inline std::string EveryFileBelow(const std::string& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) all += ReadFile(entry.path().string());
  return all;
}

// The secret's UTF-8 or its 32-bit wide form, as a file could hold it.
inline bool Holds(const std::string& bytes, const std::wstring& secret, const std::string& secret_utf8) {
  const std::string wide(reinterpret_cast<const char*>(secret.data()), secret.size() * sizeof(wchar_t));
  return bytes.find(secret_utf8) != std::string::npos || bytes.find(wide) != std::string::npos;
}

}  // namespace keyringtest
