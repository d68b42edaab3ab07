/*
 * Stands in for the application around the recents manager: a list with settable contents, a
 * bridge record with real menus and a toolbar registry, and an environment that joins them. A
 * change to the list by Set is silent; Announce sends the notice, on which a manager queues a
 * rebuild. Those jobs wait in a locked queue until DrainRebuilds runs them on the calling thread,
 * so a test decides when the store changes. The record's callbacks reach their bridge through a
 * static pointer, so only the bridge constructed last is served.
 */
#include "RecentsTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "WindowKitTestSupport.h"
#include "pk/RunLoop.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/LocalizedControls.h"

namespace rpt {

const std::vector<uint8_t>& SmallPng() {
  // Static, so that the raw pointers tests put into items stay valid.
  static const std::vector<uint8_t> png = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x21, 0xa7, 0x01, 0x47, 0x0c, 0xc4, 0x71, 0x00, 0xc1, 0x03, 0x10, 0xe1,
      0xb4, 0x8a, 0xee, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return png;
}

// Removes a file left by an earlier call first, so calling it again with false turns an existing
// document into a missing one.
std::string TestFile(const std::string& name, bool exists) {
  const std::filesystem::path path = std::filesystem::path(wkt::WorkFolder()) / name;
  std::filesystem::create_directories(path.parent_path());
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (exists) std::ofstream(path) << "%PDF-1.4\n";
  return path.string();
}

// Turns the main run loop in steps of 0.01 s until the condition holds, and gives up with false
// after 10 s.
bool RunUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pk::RunLoop::Main().RunMode(pk::kDefaultMode, pk::After(0.01));
  }
  return true;
}

// ---- The list ----

int32_t FakeList::GetCount(uint32_t* count) {
  std::lock_guard<std::mutex> hold(lock);
  *count = uint32_t(entries.size());
  // The count is written even when the result is an error, so a caller has to look at the result
  // first.
  return countResult;
}

int32_t FakeList::SetCapacity(uint32_t value) {
  capacity = value;
  Announce();
  return 0;
}

int32_t FakeList::GetItem(uint32_t index, _RecentItem* item) {
  // A unique_lock, because waiting at the gate must release the mutex for the test to open the
  // gate.
  std::unique_lock<std::mutex> hold(lock);
  ++reads;
  if (gateClosed) {
    atGate = true;
    gate.notify_all();
    gate.wait(hold, [this] { return !gateClosed; });
  }
  // Happens when the list shrinks between a rebuild's count and its reads.
  if (index >= entries.size())
    throw ServiceObjectException(9, L"Bad index of recent item!", "GetItem", "fake", __LINE__);
  const Entry& entry = entries[index];
  // The item only borrows the path and the thumbnail; the next Set invalidates both.
  item->path = widePaths[index].c_str();
  item->pathLength = uint32_t(widePaths[index].size());
  item->thumbnail = entry.thumbnail.empty() ? nullptr : entry.thumbnail.data();
  item->thumbnailSize = uint32_t(entry.thumbnail.size());
  item->thumbnailWidth = entry.width;
  item->thumbnailHeight = entry.height;
  return 0;
}

int32_t FakeList::Clear() {
  // Set has released the lock before the notice goes out, so a receiver may read the list at once
  // without a deadlock.
  Set({});
  ++clears;
  Announce();
  return 0;
}

void FakeList::Set(std::vector<Entry> list) {
  std::lock_guard<std::mutex> hold(lock);
  entries = std::move(list);
  // Kept in step with the entries, index by index, because GetItem hands out pointers to the wide
  // strings.
  widePaths.clear();
  for (const Entry& entry : entries) widePaths.push_back(conv::PathToWide(entry.path));
}

void FakeList::Announce() {
  ns::Notify(AtomOf(kRecentDocumentListChangedNotification), nullptr,
             static_cast<ServiceObject*>(static_cast<BLRecentDocumentList*>(this)));
}

List::List() : object(SOImpl::CppBLRecentDocumentListBase<FakeList>::CreateInstance()) {
  fake = static_cast<FakeList*>(static_cast<BLRecentDocumentList*>(object.get()));
}

// ---- The toolbar and the bridge ----

Bridge* Bridge::current = nullptr;

Bridge::Bridge() {
  current = this;
  // The record holds plain function pointers, so the lambdas can capture nothing and go through
  // current.
  record.registerCommandClass = [](const ui::Class*, unsigned atom, UI::CommandManagerIdType) {
    current->registered.push_back(atom);
  };
  record.menuByAtom = [](uint32_t atom) -> pk::Menu* {
    if (atom == AtomOf("ApplicationMenu_View")) return current->view.get();
    if (atom == AtomOf("ApplicationMenu_File")) return current->file.get();
    return nullptr;
  };
  record.menuItemCreator = []() -> ui::Object* { return current->items.get(); };
  record.getToolbarRegistrationProtocol = []() -> ui::Object* { return current->registry.get(); };
  record.createToolbarRegistrationItemProtocol = [](UI::ToolbarItemTypes type,
                                                    const UI::ToolbarItemCreateCtx* ctx) -> ui::Object* {
    return new ToolbarEntry(type, *ctx);
  };
}

Bridge::~Bridge() { current = nullptr; }

void Bridge::BuildMenus(bool withAnchor) {
  view = pk::Menu::Create(u"View");
  view->AddItemWithTitle(u"Ruler", {}, u"");
  items->setClassMenuItem("MenuItemShowHidePanel");
  if (withAnchor)
    if (auto thumbnails = items->createMenuItemWith(u"2", "MenuShowPagePreviewCaption", AtomOf("CommandNone")))
      view->AddItem(thumbnails.get());
  view->AddItemWithTitle(u"Zoom", {}, u"");
  file = pk::Menu::Create(u"File");
  items->setClassMenuItem("MenuItemWithLocalizedTitle");
  file->AddItem(items->createMenuItemWithSEl(ui::Selector("appOpenDocument:"), u"o", "MenuFileOpenDocumentCaption").get());
  auto openRecent = items->createMenuItemWithLocalizedTitle(UI::kOpenRecentKey);
  // Starts with an empty submenu for the manager to replace.
  openRecent->SetSubmenu(pk::Menu::Create(u"").get());
  file->AddItem(openRecent.get());
}

// Relies on the order in BuildMenus: the open item at 0, this one at 1.
pk::MenuItem* Bridge::OpenRecent() const { return file ? file->ItemAtIndex(1) : nullptr; }

namespace {
std::vector<std::function<void()>>& Queued() {
  static std::vector<std::function<void()>> queued;
  return queued;
}
std::mutex& QueuedLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void DrainRebuilds() {
  for (;;) {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard<std::mutex> hold(QueuedLock());
      // The batch is taken out under the lock and run without it, since a job may queue another;
      // the outer loop then picks that one up.
      jobs.swap(Queued());
    }
    if (jobs.empty()) return;
    for (auto& job : jobs) job();
  }
}

UI::UIRecentDocumentsManager::Environment TestEnvironment(Bridge& bridge, List& list, RecordingCommands* commands) {
  UI::UIRecentDocumentsManager::Environment env;
  env.bridge = &bridge.record;
  SODetails::BasicServiceObjectPtr<BLRecentDocumentList> held(list.get());
  // Like the document manager: the list is made once, a second time fails.
  env.initRecentList = [made = std::make_shared<bool>(false)] {
    if (*made) throw ServiceObjectException(SOResult::kFailed, L"InitRecentDocumentList() failed");
    *made = true;
  };
  env.recentList = [held] { return held; };
  env.background = [](std::function<void()> work) {
    std::lock_guard<std::mutex> hold(QueuedLock());
    Queued().push_back(std::move(work));
  };
  // Runs the work at once on the calling thread, so menus are up to date when a drain returns.
  env.mainThread = [](std::function<void()> work) { work(); };
  env.globalCommands = [commands] { return static_cast<UI::CommandManagerMac*>(commands); };
  return env;
}

}  // namespace rpt
