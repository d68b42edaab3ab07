// model-logic-recent-picture: the picture the recent-documents list makes of
// a document's first page, written out as the list stores it.
//
//   model-logic-recent-picture FILE OUT.png
//
// Opens FILE, adds it to a recent-documents list (in the settings of the
// user's HOME: ORLO_TEST_HOME, or a folder of the program's own), waits for
// the picture task of the task executer to store the entry's picture, writes
// its PNG bytes to OUT.png and prints "WIDTH HEIGHT" as the entry holds them.
// Exit codes: 0 written; 1 no picture came or it could not be written;
// 2 bad arguments or a file that does not open.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "RecentDocumentList.h"
#include "TestSupport.h"
#include "service-common/ServiceProvider.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace {

constexpr int kWritten = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kPatience = std::chrono::minutes(2);

// The task executer's pool and the view service's renderer stop before the
// document model's statics go, as the application's clean-up has them.
struct CleanUpAtExit {
  ~CleanUpAtExit() {
    ns::Notify(SL::AtomOf("UIAppIsCleaningUp"));
    ns::Notify(SL::AtomOf("AppIsCleaningUp"));
  }
};

int Run(const std::string& file, const std::string& out) {
  // The drawing service draws annotations through the annotation service,
  // whose module is not built yet: the view tests' stand-in takes its place.
  if (ServiceProviderRegService("BLPDAnnotService", "FakeAnnotService", "../tests/fixtures/view-logic-annots.so",
                                "single", 0) != 0) {
    std::fprintf(stderr, "the annotation service stand-in is not registered\n");
    return kFailed;
  }
  const auto document = mlt::Open(file);
  if (!document) {
    std::fprintf(stderr, "cannot open %s\n", file.c_str());
    return kUsage;
  }
  const auto list = model_logic::CreateRecentDocumentList();
  list->AddItem(conv::details::utf2w_conv(file).str().c_str(), document.get());
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  _RecentItem item{};
  for (;;) {
    uint32_t count = 0;
    list->GetCount(&count);
    if (count > 0 && list->GetItem(0, &item) == 0 && item.thumbnailSize > 0) break;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "no picture of %s came\n", file.c_str());
      return kFailed;
    }
    std::this_thread::sleep_for(kPoll);
  }
  std::ofstream png(out, std::ios::binary);
  png.write(reinterpret_cast<const char*>(item.thumbnail), item.thumbnailSize);
  png.close();
  if (!png) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return kFailed;
  }
  std::printf("%d %d\n", item.thumbnailWidth, item.thumbnailHeight);
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: model-logic-recent-picture FILE OUT.png\n");
    return kUsage;
  }
  if (!mlt::LibraryStarted()) {
    std::fprintf(stderr, "the document model did not start\n");
    return kFailed;
  }
  const CleanUpAtExit cleanUp;
  return Run(argv[1], argv[2]);
}
