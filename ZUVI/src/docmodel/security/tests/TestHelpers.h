/*
 * Converts between bytes and hexadecimal text and captures what a shell command prints, so that
 * binary data and tool output can be compared as strings.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "util/ByteString.h"

namespace securitytest {

using Core::ToStdString;

// Characters that are no hex digits are skipped, even between the two digits of a byte, and an
// unpaired last digit is dropped: "4a 4" gives the single byte 0x4a.
inline Core::ByteString FromHex(const std::string& hex) {
  Core::ByteString out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) hi = v;
    else {
      out.push_back(uint8_t(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(d[p[i] >> 4]);
    s.push_back(d[p[i] & 15]);
  }
  return s;
}

// Output of a shell command (the tests' own fixed commands), with or without
// its error output.
inline std::string RunCommand(const std::string& command, bool withErrors = true) {
  // Stays empty when the command cannot be started; the exit status is not reported.
  std::string out;
  if (FILE* p = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline std::string ToHex(const Core::ByteString& b) { return ToHex(b.data(), b.size()); }

}  // namespace securitytest
