// Feeds arbitrary bytes to the lexer: every input must end in tokens and
// end-of-data or in the lexer's own error, never in a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filters/bytestreams/ByteStreams.h"
#include "objects/Lexer.h"
#include "util/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto source = std::make_shared<Core::MemoryInputStream>(data, size);
  Core::Lexer lexer(source);
  Core::Token token;
  try {
    // Each token consumes at least one byte, so size + 2 calls reach the end.
    for (size_t i = 0; i < size + 2; ++i) {
      lexer.NextToken(&token);
      if (token.kind == Core::Token_EOF) {
        lexer.NextToken(&token);
        if (token.kind != Core::Token_EOF) std::abort();
        return 0;
      }
      if (lexer.GetPos() > int64_t(size)) std::abort();
    }
    std::abort();  // no end of data reached
  } catch (const Core::Exception& e) {
    if (e.GetCode() != 0) std::abort();
  }
  return 0;
}
