// Feeds arbitrary bytes to the lexer: every input must end in tokens and
// end-of-data or in the lexer's own error, never in a crash or a hang, and
// give the same tokens whether the source lends its bytes whole or in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filters/bytestreams/ByteStreams.h"
#include "objects/Lexer.h"
#include "util/Exception.h"

namespace {

// Lends the input a few bytes at a time, so that runs of a token cross the
// windows the lexer reads from.
class WindowedSource : public Core::InputStream {
 public:
  WindowedSource(const uint8_t* data, size_t size, uint64_t window) : data_(data), size_(size), window_(window) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    const uint64_t n = std::min<uint64_t>(length, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    data = data_ + pos_;
    available = std::min<uint64_t>(window_, size_ - pos_);
    return true;
  }
  void Consume(uint64_t n) override { pos_ += n; }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t window_;
  uint64_t pos_ = 0;
};

struct Lexed {
  int kind;
  int64_t number;
  std::string text;
  int64_t position;
  bool operator==(const Lexed&) const = default;
};

// The tokens of the input, and whether it ended in the lexer's error.
std::vector<Lexed> Lex(std::shared_ptr<Core::InputStream> source, size_t size, bool& failed) {
  Core::Lexer lexer(std::move(source));
  Core::Token token;
  std::vector<Lexed> out;
  failed = false;
  try {
    // Each token consumes at least one byte, so size + 2 calls reach the end.
    for (size_t i = 0; i < size + 2; ++i) {
      lexer.NextToken(&token);
      int64_t number = 0;
      if (token.kind == Core::Token_Integer) number = token.number.integer;
      if (token.kind == Core::Token_Real) std::memcpy(&number, &token.number.real, sizeof number);
      out.push_back({token.kind, number, token.text, lexer.GetPos()});
      if (token.kind == Core::Token_EOF) {
        lexer.NextToken(&token);
        if (token.kind != Core::Token_EOF) std::abort();
        return out;
      }
      if (lexer.GetPos() > int64_t(size)) std::abort();
    }
    std::abort();  // no end of data reached
  } catch (const Core::Exception& e) {
    if (e.GetCode() != 0) std::abort();
    failed = true;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool failed = false;
  const auto whole = Lex(std::make_shared<Core::MemoryInputStream>(data, size), size, failed);
  // The same tokens at the same positions however the source lends its bytes.
  const uint64_t window = size ? data[0] % 7 + 1 : 1;
  bool windowedFailed = false;
  const auto windowed = Lex(std::make_shared<WindowedSource>(data, size, window), size, windowedFailed);
  if (windowed != whole || windowedFailed != failed) std::abort();
  return 0;
}
