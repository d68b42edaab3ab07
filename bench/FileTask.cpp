// One file-layer task on one file, for timing and peak memory beside other
// tools (bench/vs-peers): the task runs once and the process ends.
//   orlo-file-task load FILE         read every object
//   orlo-file-task decode FILE       read every object, decode every stream
//   orlo-file-task save FILE OUT     full save (ORLO_SAVE_ONE_THREAD=1: all on
//                                    the calling thread, for comparison)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "file-save/PDFFileWriter.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "io/CoreFile.h"
#include "util/TextConversion.h"

namespace {

constexpr int kOk = 0;
constexpr int kUsage = 2;
constexpr int kFailed = 1;

int Usage() {
  std::fputs("usage: orlo-file-task load|decode FILE | save FILE OUT\n", stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string task = argv[1];
  const bool save = task == "save";
  if ((save && argc != 4) || (!save && (argc != 3 || (task != "load" && task != "decode")))) return Usage();
  try {
    Core::PDFFile file;
    file.Load(MultiByteToWideCharWrapper(argv[2]), nullptr);
    if (save) {
      Core::CCore_File destination;
      if (!destination.Create(MultiByteToWideCharWrapper(argv[3]))) {
        std::fprintf(stderr, "%s: can't be created\n", argv[3]);
        return kFailed;
      }
      Core::PDFFileWriter writer(file);
      const char* oneThread = std::getenv("ORLO_SAVE_ONE_THREAD");
      writer.SetParallelCompression(!(oneThread && std::strcmp(oneThread, "1") == 0));
      writer.Save(destination, nullptr);
      destination.Close();
      return kOk;
    }
    uint64_t objects = 0, streams = 0, bytes = 0, failures = 0;
    for (const auto& [number, entry] : file.GetXrefTable()->GetEntries()) {
      if (entry.type == 0) continue;
      Core::PDFObject* object = file.GetObjByID(number);
      ++objects;
      if (task != "decode" || !object || object->GetType() != Core::PDF_Obj_Stream) continue;
      try {
        bytes += static_cast<Core::PDFObjectStream*>(object)->GetData(file).size();
        ++streams;
      } catch (const std::exception&) {
        ++failures;
      }
    }
    std::printf("%llu objects, %llu streams, %llu bytes decoded, %llu failed\n",
                (unsigned long long)objects, (unsigned long long)streams, (unsigned long long)bytes,
                (unsigned long long)failures);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[2], e.what());
    return kFailed;
  }
  return kOk;
}
