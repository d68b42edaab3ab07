// model-logic-recent-runs: the recent-documents store across program runs,
// against the settings service of the user's HOME (ORLO_TEST_HOME).
//
//   model-logic-recent-runs add FILE...   opens each file and adds it to the
//                                         list, the last one first
//   model-logic-recent-runs list          prints the stored list, one line per
//                                         entry (see below)
//
// list prints "count N capacity C", then per entry
//   INDEX<TAB>PATH<TAB>SIZE<TAB>TITLE<TAB>CREATED<TAB>MODIFIED
// with the dates as seven numbers joined by ',' (year ... offset).
#include <cstdio>
#include <string>

#include "RecentDocumentList.h"
#include "TestSupport.h"
#include "support-proxy/conv.h"

namespace {

std::string Utf8(const wchar_t* text, uint32_t length) {
  return conv::details::w2utf_conv(std::wstring(text ? text : L"", text ? length : 0)).str();
}

std::string Date(const SLDateTime& d) {
  char text[96];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d,%d", d.year, d.month, d.day, d.hour, d.minute, d.second,
                d.utcOffsetHours);
  return text;
}

constexpr int kUsage = 2;
constexpr int kFailed = 1;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: model-logic-recent-runs add FILE... | list\n");
    return kUsage;
  }
  if (!mlt::LibraryStarted()) {
    std::fprintf(stderr, "the document model did not start\n");
    return kFailed;
  }
  const std::string command = argv[1];
  const auto list = model_logic::CreateRecentDocumentList();
  if (command == "add") {
    for (int i = 2; i < argc; ++i) {
      const auto document = mlt::Open(argv[i]);
      if (!document) {
        std::fprintf(stderr, "cannot open %s\n", argv[i]);
        return kFailed;
      }
      // Straight into the store: this program makes no pictures.
      model_logic::RecentStoreOf(list.get()).Push(conv::details::utf2w_conv(argv[i]).str(), document.get());
    }
    return 0;
  }
  if (command != "list") return kUsage;
  uint32_t count = 0;
  list->GetCount(&count);
  std::printf("count %u capacity %u\n", count, model_logic::RecentStoreOf(list.get()).GetCapacity());
  for (uint32_t i = 0; i < count; ++i) {
    _RecentItem item{};
    if (list->GetItem(i, &item) != 0) return kFailed;
    std::printf("%u\t%s\t%llu\t%s\t%s\t%s\n", i, Utf8(item.path, item.pathLength).c_str(),
                static_cast<unsigned long long>(item.fileSize), Utf8(item.title, item.titleLength).c_str(),
                Date(item.dateCreated).c_str(), Date(item.dateModified).c_str());
  }
  return 0;
}
