// Tokenising page content: a page of text and paths, as PDF producers write it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "objects/Lexer.h"

namespace {

// Times the lexer over made-up page content held in memory. MakeContent() repeats a text object, a
// path and a dictionary with a hex string, and BM_LexContent() reads the whole of it with a new
// lexer in each iteration.
std::string MakeContent(int repeats) {
  std::string s;
  for (int i = 0; i < repeats; ++i) {
    s += "BT /F1 12 Tf 72 " + std::to_string(700 - i % 600) + " Td [(Hello, world) -250 (again)] TJ ET\n";
    s += "q 0.5 0 0 0.5 10.25 20.75 cm 0 0 m 100 0 l 100 100 l h f Q\n";
    s += "<< /Type /XObject /Subtype /Image /Width 10 /Height 10 >> <48656C6C6F>\n";
  }
  return s;
}

void BM_LexContent(benchmark::State& state) {
  const std::string content = MakeContent(static_cast<int>(state.range(0)));
  int64_t tokens = 0;
  for (auto _ : state) {
    Core::Lexer lexer(std::make_shared<Core::MemoryInputStream>(reinterpret_cast<const uint8_t*>(content.data()),
                                                                content.size()));
    Core::Token token;
    // The end token stops the loop before it is counted.
    for (lexer.NextToken(&token); token.kind != Core::Token_EOF; lexer.NextToken(&token)) ++tokens;
  }
  // Bytes are worked out from the iteration count, while tokens has already summed over all
  // iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexContent)->Arg(1000)->Arg(10000);

}  // namespace
