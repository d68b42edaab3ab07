// Stand-ins for what the recent documents module reaches: the document
// manager's list (entries, failures and a gate to hold a read), a global
// command manager that records what it was asked to run, a bridge record
// with File and View menus and a toolbar registry, and a manager made over
// them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PanelModuleFakes.h"
#include "RecentsManager.h"
#include "bl/RecentDocumentList.h"
#include "menu-bar/MenuItems.h"
#include "service-common/so_declare.h"
#include "support-proxy/atom_of.h"
#include "ui/ToolbarRegistration.h"

namespace rpt {

using SL::AtomOf;
// A 4 x 4 PNG.
const std::vector<uint8_t>& SmallPng();
// A file of this program's work folder (made, or removed first when
// `exists` is false); its path.
std::string TestFile(const std::string& name, bool exists = true);
// Runs the main loop until done holds or about ten seconds passed.
bool RunUntil(const std::function<bool()>& done);

struct Entry {
  explicit Entry(std::string p, std::vector<uint8_t> bytes = {}, int32_t w = 0, int32_t h = 0)
      : path(std::move(p)), thumbnail(std::move(bytes)), width(w), height(h) {}
  std::string path;
  std::vector<uint8_t> thumbnail;
  int32_t width = 0;
  int32_t height = 0;
};

class FakeList : public SOImpl::CppBLRecentDocumentListBase<FakeList> {
 public:
  int32_t GetCount(uint32_t* count);
  int32_t SetCapacity(uint32_t capacity);
  int32_t AddItem(const wchar_t*, BLDocument*) { return 0; }
  int32_t GetItem(uint32_t index, _RecentItem* item);
  int32_t RemoveItem(uint32_t) { return 0; }
  int32_t Clear();
  int32_t OpenRecentDocumentByIndex(uint32_t) { return 0; }

  // Entries are set under the list's lock: rebuilds read them on other
  // threads.
  void Set(std::vector<Entry> entries);
  // Sends the change notice with the list as sender.
  void Announce();

  std::mutex lock;
  std::vector<Entry> entries;
  std::vector<std::wstring> widePaths;
  int32_t countResult = 0;
  std::atomic<uint32_t> capacity{0};
  std::atomic<int> clears{0};
  std::atomic<int> reads{0};
  // While closed, GetItem waits at the gate (and says so).
  bool gateClosed = false;
  bool atGate = false;
  std::condition_variable gate;
};

struct List {
  List();
  FakeList* operator->() const { return fake; }
  BLRecentDocumentList* get() const { return static_cast<BLRecentDocumentList*>(object.get()); }
  SODetails::BasicServiceObjectPtr<ServiceObject> object;
  FakeList* fake;
};

class RecordingCommands : public UI::CommandManagerMac {
 public:
  struct Call {
    uint32_t atom;
    std::string path;
  };
  std::vector<Call> calls;
  void InitializeWithContext(const UI::CommandInitializeContext*) override {}
  ui::Ref<ui::Object> ExecuteCommandByClassName(uint32_t atom, void* param) override {
    calls.push_back({atom, param ? *static_cast<const std::string*>(param) : std::string("<null>")});
    return {};
  }
  ui::Ref<ui::Object> ExecuteCommand(UI::CommandMac*, void*) override { return {}; }
  void NotifyCommandsOnFinishExecuting(UI::CommandMac*) override {}
  void ReinitializeAllCommands() override {}
  void ReleaseAllCommands() override {}
  UI::CommandMac* CommandByClassName(uint32_t) override { return nullptr; }
  void AddCommand(UI::CommandMac*, uint32_t) override {}
  bool AddObserver(ui::Object*, uint32_t) override { return false; }
  bool RemoveObserver(ui::Object*, uint32_t) override { return false; }
};

using ToolbarEntry = wkt::ToolbarEntry;
using Registry = wkt::ToolbarRegistry;

// One at a time: the record's functions reach the current bridge.
struct Bridge {
  static Bridge* current;
  Bridge();
  ~Bridge();
  // The View menu with the page-thumbnails item between two others, or
  // without it; the File menu with its open-recent item.
  void BuildMenus(bool withAnchor);
  pk::MenuItem* OpenRecent() const;

  std::vector<uint32_t> registered;
  ui::Ref<pk::Menu> view;
  ui::Ref<pk::Menu> file;
  ui::Ref<UI::MenuItemCreator> items = ui::Ref<UI::MenuItemCreator>::Adopt(new UI::MenuItemCreator());
  ui::Ref<Registry> registry = ui::Ref<Registry>::Adopt(new Registry());
  IUiBridge record;
};

// The manager's world made of the stand-ins: menu work runs inline, rebuilds
// wait until DrainRebuilds (a clear holds the store's lock while the list
// announces its change, so a rebuild run inline would wait for itself).
UI::UIRecentDocumentsManager::Environment TestEnvironment(Bridge& bridge, List& list, RecordingCommands* commands);
// Runs the rebuilds queued so far, and those they queue.
void DrainRebuilds();

}  // namespace rpt
