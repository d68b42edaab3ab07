// Decoding that every page pays for: Flate streams of several densities
// decoded whole, strings of a composite font split into codes by its
// Encoding CMap, with and without the code table, and the Unicode text of
// CIDs looked up in a collection's map.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/PDFFile.h"
#include "filters/bytestreams/ByteStreams.h"
#include "filters/decode/SimpleFilters.h"
#include "fonts/cmaps/FontCMap.h"
#include "objects/PDFObject.h"
#include "util/TextConversion.h"

namespace {

constexpr size_t kFlateBytes = size_t(2) << 20;

// kFlateBytes of data whose runs are `run` bytes long: 1 is noise-like,
// longer runs compress better.
std::vector<uint8_t> Data(int64_t run) {
  std::vector<uint8_t> data(kFlateBytes);
  uint32_t x = 12345;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % size_t(run) == 0) x = x * 1103515245u + 12345u;
    data[i] = uint8_t(x >> 24);
  }
  return data;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION);
  out.resize(size);
  return out;
}

void BM_FlateDecodeWhole(benchmark::State& state) {
  const std::vector<uint8_t> z = Compress(Data(state.range(0)));
  std::vector<uint8_t> out(kFlateBytes + 1);
  for (auto _ : state) {
    Core::DecodeStream stream(std::make_shared<Core::MemoryInputStream>(z.data(), z.size()),
                              std::make_shared<Core::FlateDecodeFilter>());
    uint64_t total = 0;
    for (uint64_t n; (n = stream.Read(out.data(), out.size())) > 0;) total += n;
    if (total != kFlateBytes) state.SkipWithError("the data did not decode whole");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFlateBytes));
  state.counters["ratio"] = double(kFlateBytes) / double(z.size());
}
// Runs of 1, 64 and 4096 bytes: about 1, 60 and 900 times denser than the data.
BENCHMARK(BM_FlateDecodeWhole)->Arg(1)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The predefined CMap of that name from the staged resources; false (and
// the benchmark skipped) when it does not load.
bool LoadStaged(Core::FontCMap& cmap, const char* name, benchmark::State& state) {
  Core::FontCMap::SetResourcesDirectory(MultiByteToWideCharWrapper(ORLO_STAGE_DIR "/Resources/Core"));
  Core::PDFFile file;
  Core::PDFObjectName object(name);
  if (cmap.Load(&object, file, false)) return true;
  state.SkipWithError("the CMap does not load");
  return false;
}

// Shift-JIS text of one- and two-byte codes, split by 90ms-RKSJ-H; argument
// 1 with the code table, 0 walking the codespace ranges.
void BM_SplitCodes(benchmark::State& state) {
  Core::FontCMap cmap;
  if (!LoadStaged(cmap, "90ms-RKSJ-H", state)) return;
  if (state.range(0)) cmap.MakeCodeTable();
  std::string text;
  for (int i = 0; text.size() < 10000; ++i) {
    text += char(0x41 + i % 26);
    text += char(0x88 + i % 8);
    text += char(0x9F + i % 64);
  }
  int64_t codes = 0;
  for (auto _ : state) {
    uint32_t cid = 0, sum = 0;
    for (size_t at = 0, n = 0; at < text.size(); at += n) {
      n = cmap.ReadCode(text.data() + at, text.size() - at, cid);
      if (n == 0) break;
      sum += cid;
      ++codes;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["codes"] = benchmark::Counter(double(codes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitCodes)->Arg(0)->Arg(1);

// The characters of CIDs scattered over Adobe-GB1-UCS2, as text extraction
// asks for them: argument 0 by number (UIntCidToUnicode), 1 by code
// (CidToUnicode).
void BM_CollectionUnicode(benchmark::State& state) {
  Core::FontCMap cmap;
  if (!LoadStaged(cmap, "Adobe-GB1-UCS2", state)) return;
  std::vector<uint32_t> cids;
  uint32_t x = 12345;
  for (int i = 0; i < 10000; ++i) {
    x = x * 1103515245u + 12345u;
    cids.push_back((x >> 8) % 30000);
  }
  std::vector<std::string> codes;
  for (uint32_t cid : cids) codes.push_back(std::string{char(cid >> 8), char(cid & 0xFF)});
  int64_t looked = 0;
  for (auto _ : state) {
    uint32_t sum = 0;
    if (state.range(0) == 0) {
      for (uint32_t cid : cids) sum += uint32_t(cmap.UIntCidToUnicode(cid));
    } else {
      for (const std::string& code : codes) sum += uint32_t(cmap.CidToUnicode(code).size());
    }
    benchmark::DoNotOptimize(sum);
    looked += int64_t(cids.size());
  }
  state.counters["lookups"] = benchmark::Counter(double(looked), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CollectionUnicode)->Arg(0)->Arg(1);

}  // namespace
