// Opens arbitrary bytes as a PDF file, saves it in full and opens the saved
// file again: a save that succeeds must leave a file that opens, with its
// catalog and at least the pages the source had.
#include <cstdio>
#include <cstdlib>

#include "file-save/PDFFileWriter.h"
#include "file/PDFFile.h"
#include "file/fuzz/FuzzFile.h"
#include "util/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Core::fuzz::InputFile input("save-in");
  static const Core::fuzz::InputFile output("save-out");
  const std::string& in = input.path();
  const std::string& out = output.path();
  if (!Core::fuzz::WriteInput(in, data, size)) return 0;
  int64_t pages = 0;
  {
    Core::PDFFile file;
    try {
      if (file.Open(std::wstring(in.begin(), in.end()), L"") != Core::PDFFile::OpenResult::Opened) return 0;
      pages = file.CountPages();
      Core::CCore_File destination;
      if (!destination.Create(std::wstring(out.begin(), out.end()))) return 0;
      Core::PDFFileWriter writer(file);
      writer.Save(destination, nullptr);
      destination.Close();
    } catch (const std::exception&) {
      // A save that fails with a clear error loses nothing.
      return 0;
    }
  }
  Core::PDFFile saved;
  try {
    if (saved.Open(std::wstring(out.begin(), out.end()), L"") != Core::PDFFile::OpenResult::Opened) std::abort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the saved file can't be opened: %s\n", e.what());
    std::abort();
  }
  const int64_t savedPages = saved.CountPages();
  if (savedPages < pages) {
    std::fprintf(stderr, "the save lost pages: %lld of %lld\n", (long long)savedPages, (long long)pages);
    std::abort();
  }
  return 0;
}
