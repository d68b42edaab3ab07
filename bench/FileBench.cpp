// Opening a PDF file and reading every object, as opening a document does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "file-save/PDFFileWriter.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "io/CoreFile.h"
#include "util/TextConversion.h"

namespace {

// ORLO_BENCH_PDF names the file; the default is a public test file.
std::string BenchFile() {
  if (const char* f = std::getenv("ORLO_BENCH_PDF")) return f;
  return std::string(ORLO_SOURCE_DIR) + "/../shared/corpus/py-pdf/009-pdflatex-geotopo_GeoTopo-komprimiert.pdf";
}

// Loads the bench file into `file`; false (and the benchmark marked) when it does not open.
bool Open(Core::PDFFile& file, benchmark::State& state) {
  try {
    file.Load(MultiByteToWideCharWrapper(BenchFile()), nullptr);
    return true;
  } catch (...) {
    state.SkipWithError("the file does not open");
    return false;
  }
}

void BM_OpenAndReadEveryObject(benchmark::State& state) {
  int64_t objects = 0;
  for (auto _ : state) {
    Core::PDFFile file;
    if (!Open(file, state)) return;
    for (const auto& [number, entry] : file.GetXrefTable()->GetEntries()) {
      benchmark::DoNotOptimize(file.GetObjByID(number));
      ++objects;
    }
  }
  state.counters["objects"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenAndReadEveryObject)->Unit(benchmark::kMillisecond);

void BM_DecodeEveryStream(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    Core::PDFFile file;
    if (!Open(file, state)) return;
    for (const auto& [number, entry] : file.GetXrefTable()->GetEntries()) {
      auto* object = file.GetObjByID(number);
      if (object->GetType() != Core::PDF_Obj_Stream) continue;
      try {
        bytes += static_cast<int64_t>(static_cast<Core::PDFObjectStream*>(object)->GetData(file).size());
      } catch (...) {
        // A stream that does not decode counts nothing.
      }
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodeEveryStream)->Unit(benchmark::kMillisecond);

// A full save of the file just opened, to a scratch file.
void BM_FullSave(benchmark::State& state) {
  const std::wstring target = MultiByteToWideCharWrapper("/tmp/orlo-bench-save-" + std::to_string(::getpid()) + ".pdf");
  for (auto _ : state) {
    Core::PDFFile file;
    if (!Open(file, state)) return;
    Core::CCore_File destination;
    if (!destination.Create(target)) {
      state.SkipWithError("the scratch file can't be created");
      return;
    }
    try {
      Core::PDFFileWriter(file).Save(destination, nullptr);
    } catch (...) {
      state.SkipWithError("the file does not save");
      return;
    }
    destination.Close();
  }
  Core::CCore_File::Delete(target);
}
BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond);

// Opening a damaged copy, as a document opens it: the table fails, the
// repair scan rebuilds it, the catalog and the page tree are read. Made at
// build time (bench/make-damaged-copies); the argument is its size in MB.
// Its bytes per second should hold from the smallest to the largest.
void BM_OpenDamagedCopy(benchmark::State& state) {
  const std::string path = std::string(ORLO_STAGE_DIR) + "/bench/damaged/damaged-" +
                           std::to_string(state.range(0)) + "mb.pdf";
  int64_t bytes = 0;
  int64_t pages = 0;
  bool repaired = false;
  for (auto _ : state) {
    Core::PDFFile file;
    try {
      file.Open(MultiByteToWideCharWrapper(path), L"");
      pages = file.CountPages();
      repaired = file.IsRepaired();
    } catch (...) {
      state.SkipWithError("the damaged copy does not open");
      return;
    }
    bytes += static_cast<int64_t>(file.GetFileHandle().Size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["repaired"] = repaired ? 1 : 0;
}
BENCHMARK(BM_OpenDamagedCopy)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
