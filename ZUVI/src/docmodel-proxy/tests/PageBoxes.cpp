// docmodel-proxy-page-boxes FILE: opens FILE through the document table, as
// a client module reaches it, and prints one line per page with what
// ZUVI::Page answers: the device page box at zoom 1 and 72 dpi (its width and
// height), the rotation and the user unit. The first line is the open result.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"

namespace fs = std::filesystem;

namespace {

template <class Proc>
Proc Fn(int slot) {
  return reinterpret_cast<Proc>(g_DocmodelHFT[slot]);
}
#define TABLE(Name) Fn<Name##_Proc>(Name##_Slot)

std::wstring Widen(const std::string& s) { return fs::path(s).wstring(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: docmodel-proxy-page-boxes FILE\n");
    return 2;
  }
  // The module's load bound the tables through the root provider.
  if (!g_DocmodelHFT) {
    std::fprintf(stderr, "the document table is not available\n");
    return 2;
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::wstring resources = (exe.parent_path().parent_path() / "Resources" / "Core").wstring();
  std::string pattern = (fs::temp_directory_path() / "page-boxes-XXXXXX").string();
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
    const std::wstring path = Widen(argv[1]);
    _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), nullptr, nullptr, nullptr, nullptr};
    _PDDocRec* doc = nullptr;
    const int32_t opened = TABLE(PDDocOpen)(&params, &doc);
    std::printf("open %d\n", opened);
    if (doc) {
      int32_t count = 0;
      TABLE(PDDocGetNumPages)(doc, &count);
      for (int32_t k = 0; k < count; ++k) {
        _PDPageRec* raw = nullptr;
        const int32_t rc = TABLE(PDDocAcquirePage)(doc, k, &raw);
        if (rc != PDResultOK) {
          std::printf("page %d error %d\n", k + 1, rc);
          continue;
        }
        const ZUVI::Page page(raw, true);
        try {
          const SL::RectF box = page.GetDevSpacePageBox(1.0f, 0, 72.0f);
          std::printf("page %d %.4f %.4f %d %.4f\n", k + 1, box.Right() - box.Left(), box.Top() - box.Bottom(),
                      page.GetRotate(), page.GetUserUnitSize());
        } catch (const ServiceObjectException& e) {
          std::printf("page %d error %d %s\n", k + 1, e.GetCode(), e.GetFunction().c_str());
        }
      }
      TABLE(PDDocClose)(doc);
    }
    TABLE(PDDone)();
  }
  fs::remove_all(work, ec);
  return status;
}
