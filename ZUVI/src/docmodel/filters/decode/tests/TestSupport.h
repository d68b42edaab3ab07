// Helpers of the filter tests: running a filter over bytes, calling the
// standard tools that give the expected answers, and reading fixtures.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "OracleHarness.h"
#include "ScratchFolder.h"
#include "filters/bytestreams/ByteStreams.h"
#include "util/Exception.h"

namespace Core::test {

inline ByteString Bytes(const std::string& s) { return ByteString(s.begin(), s.end()); }
inline ByteString Bytes(std::initializer_list<int> v) {
  ByteString b;
  for (int c : v) b.push_back(uint8_t(c));
  return b;
}

// zlib's compress2 at level 6.
inline ByteString Zlib(const ByteString& data) {
  uLongf n = compressBound(uLong(data.size()));
  ByteString out(n, 0);
  compress2(out.data(), &n, data.data(), uLong(data.size()), 6);
  out.resize(n);
  return out;
}

inline ByteString ReadAll(InputStream& s, uint64_t chunk = 4096) {
  ByteString out;
  std::vector<uint8_t> buf(chunk);
  for (uint64_t n; (n = s.Read(buf.data(), chunk)) > 0;) out.append(buf.data(), n);
  return out;
}

// The filter over the bytes, read to the end in chunks of the given size.
inline ByteString Decode(std::shared_ptr<DecodeFilter> filter, const ByteString& input,
                         uint64_t chunk = 4096) {
  auto stream = std::make_shared<DecodeStream>(std::make_shared<MemoryInputStream>(input),
                                               std::move(filter));
  return ReadAll(*stream, chunk);
}

// The message of the Core::Exception the call raises ("" when none), checking
// the filter error code.
inline std::string FilterError(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 78) << e.GetMessage();
    return e.GetMessage();
  }
  return "";
}

// Quotes a path for the shell of a test tool.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The standard output of a command; the test fails when it exits non-zero.
inline ByteString RunTool(const std::string& command, bool mustSucceed = true) {
  ByteString out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  if (mustSucceed) {
    EXPECT_EQ(rc, 0) << command;
  }
  return out;
}

inline ByteString ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return Bytes(ss.str());
}

inline void WriteFile(const std::string& path, const ByteString& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::string Corpus(const std::string& rel) { return orlo_oracle::CorpusDir().string() + "/" + rel; }
inline std::string Fixture(const std::string& rel) { return std::string(ORLO_FILTER_DATA_DIR) + "/" + rel; }

// Stream data of object n as qpdf gives it: raw, or decoded as far as qpdf
// goes. Damaged files make qpdf warn (exit code 3) but still answer.
inline ByteString QpdfRaw(const std::string& file, int n) {
  return RunTool("qpdf --show-object=" + std::to_string(n) + " --raw-stream-data " + Quote(file), false);
}
inline ByteString QpdfDecoded(const std::string& file, int n) {
  return RunTool("qpdf --show-object=" + std::to_string(n) +
             " --filtered-stream-data --decode-level=specialized " + Quote(file), false);
}

// A fresh scratch folder for files a test hands to the tools, inside one
// of the process that goes when it ends.
inline std::string ScratchDir() {
  static const orlo_test::ScratchFolder process("orlo-filters");
  std::string tmpl = (process.path() / "test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("can't make a folder like " + tmpl);
  return tmpl;
}

}  // namespace Core::test
