// What the table-client programs share: reaching the document table as a
// client module does, and opening one file through it.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ZUVI/TableClient.h"

namespace table_document {

template <class Proc>
Proc Fn(int slot) {
  return reinterpret_cast<Proc>(g_DocmodelHFT[slot]);
}
#define TABLE(Name) ::table_document::Fn<Name##_Proc>(Name##_Slot)

inline std::wstring Widen(const std::string& s) { return std::filesystem::path(s).wstring(); }

// Starts the document library with its temporary and user folders in a fresh
// folder named after `workName` (removed again at the end), opens `file`,
// prints "open RC" and, when a document came back, hands it to `use` before
// closing it. Returns the program's exit status: 2 when the library or its
// folder could not be set up, 0 otherwise.
template <class Use>
int WithDocument(const char* workName, const std::string& file, Use use) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::wstring resources = (exe.parent_path().parent_path() / "Resources" / "Core").wstring();
  std::string pattern = (fs::temp_directory_path() / (std::string(workName) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return 2;
  const fs::path work(pattern);
  const std::wstring temp = (work / "temp").wstring();
  const std::wstring user = (work / "user").wstring();
  _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
  int status = 0;
  if (TABLE(PDInit)(&init) != PDResultOK) {
    std::fprintf(stderr, "the document library did not start\n");
    status = 2;
  } else {
    const std::wstring path = Widen(file);
    _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
    _PDDocRec* doc = nullptr;
    const int32_t opened = TABLE(PDDocOpen)(&params, &doc);
    std::printf("open %d\n", opened);
    if (doc) {
      use(doc);
      TABLE(PDDocClose)(doc);
    }
    TABLE(PDDone)();
  }
  std::fflush(stdout);
  fs::remove_all(work, ec);
  return status;
}

}  // namespace table_document
