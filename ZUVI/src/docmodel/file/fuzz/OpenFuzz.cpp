// Opens arbitrary bytes as a PDF file and reads every object the table
// lists, and the first mebibyte of every stream's decoded data: every input
// must end in an object or a clear error, never in a crash, a hang or a
// sanitizer report.
#include <cstdlib>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "file/fuzz/FuzzFile.h"
#include "util/Exception.h"

namespace {

constexpr uint64_t kDecodedBytesRead = uint64_t(1) << 20;

void ReadStream(Core::PDFFile& file, Core::PDFObjectStream& stream) {
  auto in = stream.OpenRead(file, Core::Stream_Buffer_Decoded);
  if (!in) return;
  uint8_t block[4096];
  for (uint64_t total = 0; total < kDecodedBytesRead;) {
    const uint64_t n = in->Read(block, sizeof block);
    if (n == 0) break;
    if (n > sizeof block) std::abort();
    total += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Core::fuzz::InputFile input("open");
  const std::string& path = input.path();
  if (!Core::fuzz::WriteInput(path, data, size)) return 0;
  Core::PDFFile file;
  try {
    if (file.Open(std::wstring(path.begin(), path.end()), L"") != Core::PDFFile::OpenResult::Opened) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  file.CountPages();
  std::vector<uint32_t> numbers;
  for (const auto& [n, e] : file.GetXrefTable()->GetEntries())
    if (e.type != 0) numbers.push_back(n);
  for (uint32_t n : numbers) {
    try {
      Core::PDFObject* o = file.GetObjByID(n);
      if (!o) std::abort();  // never null: a missing object is the null object
      if (o->GetType() == Core::PDF_Obj_Stream) ReadStream(file, *static_cast<Core::PDFObjectStream*>(o));
    } catch (const std::exception&) {
      // A clear error for this object; the others are still read.
    }
  }
  return 0;
}
