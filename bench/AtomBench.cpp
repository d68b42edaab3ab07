// Atom lookups sit on the path of every service lookup and notification.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support-proxy/atoms.h"

namespace {

void BM_AtomOfKnownName(benchmark::State& state) {
  uint32_t atom = 0;
  // Looked up once before timing, so the loop measures finding a name that is already there, not
  // adding it.
  SLGetAtomFromString("SignalService", &atom);
  for (auto _ : state) {
    SLGetAtomFromString("SignalService", &atom);
    benchmark::DoNotOptimize(atom);
  }
}
BENCHMARK(BM_AtomOfKnownName)->ThreadRange(1, 8);

void BM_InternNewNames(benchmark::State& state) {
  std::vector<std::string> names;
  // Built before the loop so that string formatting is not timed.
  for (int i = 0; i < 4096; ++i) names.push_back("bench-name-" + std::to_string(i) + "-" + std::to_string(state.thread_index()));
  size_t i = 0;
  for (auto _ : state) {
    uint32_t atom = 0;
    // The mask works as a remainder because 4096 is a power of two: after names[4095] comes
    // names[0].
    SLGetAtomFromString(names[i++ & 4095].c_str(), &atom);
    benchmark::DoNotOptimize(atom);
  }
}
BENCHMARK(BM_InternNewNames);

void BM_SequenceHash(benchmark::State& state) {
  const std::string name = "BLDocumentViewSelectionService";
  uint32_t hash = 0;
  for (auto _ : state) {
    // The length leaves out the terminating zero.
    CalculateSequenceHash(name.data(), static_cast<uint32_t>(name.size()), &hash);
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(BM_SequenceHash);

}  // namespace
