/*
 * Keeps a snapshot of the recent documents with their previews and makes the File menu's
 * open-recent submenu from it. A change notice from the list queues a rebuild in the background,
 * which brings the store up to date under accessLock_, posts a copy to the main thread when the
 * submenu has to change, and fires signal_. Choices in the submenu come back through MenuTarget,
 * which has a lock of its own and drops calls once the manager is gone. The shared instance must
 * be created before it is asked for, or the request throws.
 */
#include "RecentsManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "menu-bar/MenuItems.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiBridgeClient.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr int32_t kNotInitialized = 2;
constexpr int32_t kResultOk = 0;
constexpr const char* kSourceFile = __FILE__;
// Limits the destructor's wait, so a queue that has stopped cannot hold up the exit for good.
constexpr auto kLastRebuildsWait = std::chrono::seconds(5);

template <class I>
using SOPtr = SODetails::BasicServiceObjectPtr<I>;

[[noreturn]] void NotInitialized(const char* function, uint32_t line) {
  throw ServiceObjectException(kNotInitialized, L"Not initialized", function, kSourceFile, line);
}

using SL::AtomOf;

// Atoms computed when the library is loaded, before any thread asks.
const uint32_t kOpenByPathAtom = AtomOf(kOpenByPathCommand);
const uint32_t kComicBookAtom = AtomOf(kComicBookCommand);

// A null path gives an empty string, which FileExists then turns down. The length is passed along,
// so the wide text need not end in a null.
std::string Utf8PathOf(const _RecentItem& item) {
  if (!item.path) return {};
  return conv::WideToPath(std::wstring(item.path, item.pathLength)).string();
}

// stat follows links, so a link whose target is gone counts as missing, while a folder counts as
// existing. Any other failure of stat also reads as missing.
bool FileExists(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

// One item of the list, read afresh; false when the list refused it.
bool ReadItem(BLRecentDocumentList* list, uint32_t index, _RecentItem* item) {
  *item = _RecentItem{};
  return list->GetItem(index, item) == kResultOk;
}

// Read without the lock by the panels' threads; made and cleared under it.
std::atomic<UIRecentDocumentsManager*>& Shared() {
  static std::atomic<UIRecentDocumentsManager*> shared{nullptr};
  return shared;
}

std::mutex& SharedLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// ---- Previews ----

PreviewSize ScaledPreviewSize(uint32_t w, uint32_t h) {
  // The share to cut away, taken from the side that overshoots more, so that both sides shrink
  // alike and the proportions stay. If the limit were 200, a size of 400 by 300 would give 0.5 and
  // 0.33, so f is 0.5 and the result 200 by 150. A size within the limit keeps f at 0 and is
  // returned unchanged.
  float f = 0;
  // The comparison has to come first: the sides are unsigned, and the subtraction would wrap for a
  // smaller one.
  if (w > kPreviewMaxSide) f = float(w - kPreviewMaxSide) / float(w);
  if (h > kPreviewMaxSide) f = std::max(f, float(h - kPreviewMaxSide) / float(h));
  if (f > 0) {
    w = uint32_t(float(w) - f * float(w));
    h = uint32_t(float(h) - f * float(h));
  }
  return {w, h};
}

// An empty result stands for no preview, whether the bytes are absent, cannot be decoded or cannot
// be drawn. The target size comes from the width and height stated in the item, not from the
// decoded image.
ui::Ref<pk::Image> PreviewOfRecentItem(const _RecentItem& item) {
  if (!item.thumbnail || item.thumbnailSize == 0) return {};
  const PreviewSize size = ScaledPreviewSize(uint32_t(item.thumbnailWidth), uint32_t(item.thumbnailHeight));
  ui::Ref<pk::Image> decoded = pk::Image::FromBytes(item.thumbnail, item.thumbnailSize);
  if (!decoded) return {};
  ui::Ref<pk::Image> preview = pk::Image::WithSize({double(size.width), double(size.height)});
  // From here to UnlockFocus the current context draws into the preview, so an early return in
  // between would leave the focus locked.
  if (!preview || !preview->LockFocus()) return {};
  pk::GraphicsContext* context = pk::GraphicsContext::Current();
  context->SaveGraphicsState();
  context->SetImageInterpolation(pk::ImageInterpolation::High);
  context->DrawImage(decoded.get(), {{0, 0}, {double(size.width), double(size.height)}}, {},
                     pk::CompositingOperation::Copy, 1);
  context->RestoreGraphicsState();
  preview->UnlockFocus();
  return preview;
}

// Only the last extension counts, in any case of letters: B.CBZ gets the comic-book command, while
// x.cbz.pdf and a name without an extension are opened by path.
uint32_t CommandForDocumentExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The bytes go through unsigned char because tolower is undefined for negative values, which the
  // bytes of non-ASCII names can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".cbz" || extension == ".cbr" ? kComicBookAtom : kOpenByPathAtom;
}

// ---- The submenu's entries ----

int IndexOfItemWithLocalizedKey(const pk::Menu* menu, const std::string& key) {
  // Compares the visible titles with the key's text in the current language, so the first of two
  // items with equal titles wins. Separators are passed over, so an empty text cannot pick one.
  if (!menu) return -1;
  const std::u16string title = LocalizedText(key);
  for (int i = 0; i < menu->NumberOfItems(); ++i) {
    const pk::MenuItem* item = menu->ItemAtIndex(i);
    if (item && !item->IsSeparatorItem() && item->Title() == title) return i;
  }
  return -1;
}

pk::MenuItem* FindItemWithLocalizedKey(pk::Menu* menu, const std::string& key) {
  const int index = IndexOfItemWithLocalizedKey(menu, key);
  return index < 0 ? nullptr : menu->ItemAtIndex(index);
}

ui::Ref<RecentDocumentsMenuItem> RecentDocumentsMenuItem::initWithPath(const std::string* path,
                                                                     const ui::Selector& action) {
  if (!path) return {};
  auto item = ui::Ref<RecentDocumentsMenuItem>::Adopt(new RecentDocumentsMenuItem());
  item->path_ = *path;
  item->SetTitle(WindowKitUtf16(std::filesystem::path(*path).filename().string()));
  item->SetAction(action);
  item->SetKeyEquivalent(u"");
  return item;
}

// What the submenu's items are sent to. It outlives the manager when a menu
// keeps it: the manager lets go of it on its way out.
class UIRecentDocumentsManager::MenuTarget : public ui::Object {
 public:
  explicit MenuTarget(UIRecentDocumentsManager* manager) : ui::Object(TargetClass()), manager(manager) {}
  // Recursive: a clear chosen from the menu rebuilds the menu through it.
  std::recursive_mutex lock;
  // The manager's destructor sets this to null; check it under the lock before each use.
  UIRecentDocumentsManager* manager;

  static constexpr const char* kSelect = "_selectRecentDocuments:";
  static constexpr const char* kClear = "_clearRecentDocuments:";

 private:
  static pk::MenuItem* Sender(ui::Invocation& invocation) {
    // Arguments 0 and 1 are the receiver and the selector, so 2 is the first real one. The pointer
    // form of any_cast gives null for another type instead of throwing.
    const std::any& argument = invocation.GetArgument(2);
    ui::Object* const* object = std::any_cast<ui::Object*>(&argument);
    return object ? dynamic_cast<pk::MenuItem*>(*object) : nullptr;
  }
  static void Select(ui::Object* self, ui::Invocation& invocation) {
    auto* target = static_cast<MenuTarget*>(self);
    // Held for the whole call, so the manager's destructor, which takes the same lock, cannot
    // finish while a choice is being carried out.
    std::lock_guard<std::recursive_mutex> hold(target->lock);
    if (target->manager) target->manager->_selectRecentDocuments(Sender(invocation));
  }
  static void Clear(ui::Object* self, ui::Invocation&) {
    auto* target = static_cast<MenuTarget*>(self);
    std::lock_guard<std::recursive_mutex> hold(target->lock);
    if (target->manager) target->manager->_clearRecentDocuments();
  }
  static const ui::Class* TargetClass() {
    static const ui::Class cls("UIRecentDocumentsMenuTarget", ui::Object::RootClass(),
                               {{ui::Selector(kSelect), "v@:@", &Select}, {ui::Selector(kClear), "v@:@", &Clear}});
    return &cls;
  }
};

// ---- The manager ----

UIRecentDocumentsManager::Environment UIRecentDocumentsManager::DefaultEnvironment() {
  Environment env;
  try {
    env.bridge = GetIUiBridge();
  } catch (const ServiceObjectException&) {
    // No record deposited: the manager then refuses to start.
  }
  // Looks the document manager up afresh at each use. A missing service or manager throws; when
  // that happens in the constructor, no instance is made.
  auto docManager = [] {
    auto hub = SP::GetServiceAs<BLService>("BLService");
    if (!hub) NotInitialized("_blService", __LINE__);
    BLDocManager* rawManager = nullptr;
    hub->GetDocManager(&rawManager);
    auto manager = SOPtr<BLDocManager>::Attach(rawManager);
    if (!manager) NotInitialized("_docManager", __LINE__);
    return manager;
  };
  env.initRecentList = [docManager] { docManager()->InitRecentDocumentList(); };
  env.recentList = [docManager] {
    auto manager = docManager();
    BLRecentDocumentList* rawList = nullptr;
    manager->GetRecentDocumentList(&rawList);
    auto list = SOList::Attach(rawList);
    if (!list) NotInitialized("_getRecentDocumentList", __LINE__);
    return list;
  };
  env.background = [](std::function<void()> work) { pk::GlobalQueue::Default().Async(std::move(work)); };
  env.mainThread = [](std::function<void()> work) { pk::PostToMainThread(std::move(work)); };
  env.globalCommands = [] { return GetGlobalCommandManager(); };
  return env;
}

void UIRecentDocumentsManager::createSharedInstance() {
  if (Shared()) return;
  createSharedInstance(DefaultEnvironment());
}

void UIRecentDocumentsManager::createSharedInstance(Environment environment) {
  if (Shared()) return;
  std::lock_guard<std::mutex> hold(SharedLock());
  // Tested again under the lock, since two threads can both get past the check above. If the
  // constructor throws, the shared pointer stays null and a later call may try again.
  if (!Shared()) Shared() = new UIRecentDocumentsManager(std::move(environment));
}

void UIRecentDocumentsManager::releaseSharedInstance() {
  UIRecentDocumentsManager* gone = nullptr;
  {
    std::lock_guard<std::mutex> hold(SharedLock());
    // Taken out under the lock but deleted outside it, as the destructor may wait for seconds.
    // Callers find null at once, and a second release deletes null, which does nothing.
    gone = Shared().exchange(nullptr);
  }
  delete gone;
}

// The reference is not counted: it is good only until releaseSharedInstance deletes the manager.
UIRecentDocumentsManager& UIRecentDocumentsManager::recentDocumentManagerSharedInstance() {
  UIRecentDocumentsManager* shared = Shared();
  if (!shared) NotInitialized("recentDocumentManagerSharedInstance", __LINE__);
  return *shared;
}

bool UIRecentDocumentsManager::hasSharedInstance() { return Shared() != nullptr; }

UIRecentDocumentsManager::UIRecentDocumentsManager(Environment environment)
    : env_(std::move(environment)), menuTarget_(ui::Ref<ui::Object>::Adopt(new MenuTarget(this))) {
  if (!env_.bridge) NotInitialized("init", __LINE__);
  // The application frees its record while quitting, and a rebuild queued
  // by the last documents closing may still run then: the manager keeps the
  // record's functions, which live as long as the program.
  bridge_ = *env_.bridge;
  // Cleared so that later code goes through the copy in bridge_ and not to the record.
  env_.bridge = nullptr;
  if (!env_.recentList) NotInitialized("_initRecentDocumentList", __LINE__);
  if (env_.initRecentList) env_.initRecentList();
  SOList list = env_.recentList();
  if (!list) NotInitialized("_initRecentDocumentList", __LINE__);
  // Has to be in place before SetCapacity below, or the notice that fills the store for the first
  // time would be missed.
  _recentChangeResponder = std::make_unique<ns::RespondersHolder<>>();
  _recentChangeResponder->Push(AtomOf(kRecentDocumentListChangedNotification),
                               [this](SODetails::BasicServiceObjectPtr<ServiceObject> sender, void*, bool*) {
                                 // The sender is the list the notice is about.
                                 QueueRebuild(SOList(static_cast<BLRecentDocumentList*>(sender.get())));
                               });
  // The list announces the new capacity: that queues the first rebuild.
  list->SetCapacity(kRecentCapacity);
}

UIRecentDocumentsManager::~UIRecentDocumentsManager() {
  // No notice queues anything from here on; what is queued runs first,
  // unless the queue itself has stopped (the process is ending).
  _recentChangeResponder.reset();
  {
    // Queued work holds a plain this, so the count has to come down before the members go. With
    // nothing pending the wait returns at once.
    std::unique_lock<std::mutex> hold(pendingLock_);
    pendingDone_.wait_for(hold, kLastRebuildsWait, [this] { return pending_ == 0; });
  }
  auto* target = static_cast<MenuTarget*>(menuTarget_.get());
  // Waits for a menu action or a submenu rebuild that is under way. Those that come later find a
  // null manager and do nothing.
  std::lock_guard<std::recursive_mutex> hold(target->lock);
  target->manager = nullptr;
}

void UIRecentDocumentsManager::QueueRebuild(SOList list) {
  if (!env_.background) return;
  {
    std::lock_guard<std::mutex> hold(pendingLock_);
    // Raised before the work is handed over; counted inside the work, a waiter could see 0 while a
    // rebuild was still queued.
    ++pending_;
  }
  // The list is captured as a counted pointer and so stays alive until the rebuild has run.
  env_.background([this, list] {
    {
      std::lock_guard<std::recursive_mutex> hold(objectLock_);
      try {
        _createRecentDocumentsDict(list.get());
      } catch (const ServiceObjectException&) {
        // The list changed under the rebuild (an item went meanwhile): the
        // store stays, and the notice of that change rebuilds it again.
      } catch (const std::exception& e) {
        std::fprintf(stderr, "recents-panel: a rebuild of the recent documents failed: %s\n", e.what());
      }
    }
    std::lock_guard<std::mutex> hold(pendingLock_);
    // Notified with pendingLock_ still held, so a waiting destructor cannot go on and destroy the
    // condition before notify_all has returned.
    if (--pending_ == 0) pendingDone_.notify_all();
  });
}

// Has no time limit, unlike the destructor. Do not call it from inside a rebuild, a subscriber's
// function included: that rebuild is itself pending, and the wait would not end.
void UIRecentDocumentsManager::waitForQueuedRebuilds() {
  std::unique_lock<std::mutex> hold(pendingLock_);
  pendingDone_.wait(hold, [this] { return pending_ == 0; });
}

// The caller gets a copy of its own, made under the lock, and can read it while rebuilds go on.
// Previews are redrawn for it, so the cost grows with the list.
std::unique_ptr<IRecentDocumentStore> UIRecentDocumentsManager::_getStore() const {
  std::lock_guard<std::mutex> hold(accessLock_);
  return std::make_unique<RecentDocumentStore>(store_);
}

// Subscribers run on the thread that rebuilds or clears, while it holds accessLock_. They must
// pass the work on to another thread and not call _getStore directly, as it takes the same lock,
// which is not recursive.
boost::signals2::connection UIRecentDocumentsManager::subscribe2OnRecentDocumentsDictCreated(
    const std::function<void()>& fn) {
  return signal_.connect(fn);
}

// Chooses between a full rebuild and filling in missing previews. The second leaves the submenu
// alone, since its entries are made from the paths only.
void UIRecentDocumentsManager::_createRecentDocumentsDict(BLRecentDocumentList* list) {
  std::unique_lock<std::mutex> hold(accessLock_);
  _isCreateRecentDocumentsDictInProgress = true;
  // Every way out, a throw included, ends the flag and wakes a waiting clear.
  struct EndRebuild {
    // Declared after the lock and therefore destroyed before it, so the flag changes while
    // accessLock_ is still held.
    UIRecentDocumentsManager* self;
    ~EndRebuild() {
      self->_isCreateRecentDocumentsDictInProgress = false;
      self->accessCondition_.notify_all();
    }
  } end{this};
  const bool stale = _checkIsRefreshRecentDocumentList(list);
  uint32_t count = 0;
  if (!list || list->GetCount(&count) != kResultOk || count == 0) {
    // No list, a failed count and an empty list are treated alike: the store is emptied and the
    // submenu is left with a disabled clear item.
    store_.Clear();
    _refreshRecentDocumentsMenu();
    return;
  }
  if (stale) {
    // A list that shrank under the rebuild keeps the store as it was; the
    // notice of that change comes next.
    if (_createStoreFromRecentList(list, count)) _refreshRecentDocumentsMenu();
  } else {
    _updateImagesFromRecentList(list);
  }
}

// True asks for a full rebuild. The count and the newest path stand for the whole list: a store of
// 3 against a list of 4 is stale, and so is an equal count with another first path. Whatever
// cannot be read counts as stale. While the store leaves out a missing file its count stays below
// the list's, so each notice rebuilds in full.
bool UIRecentDocumentsManager::_checkIsRefreshRecentDocumentList(BLRecentDocumentList* list) const {
  if (!list || store_.GetCount() == 0) return true;
  uint32_t count = 0;
  if (list->GetCount(&count) != kResultOk || count == 0 || count != store_.GetCount()) return true;
  const std::string& first = store_.GetNodeByIndex(0).GetPath();
  if (first.empty()) return true;
  _RecentItem item;
  if (!ReadItem(list, 0, &item)) return true;
  const std::string path = Utf8PathOf(item);
  return !FileExists(path) || path != first;
}

// Gathers everything in a separate store first, so answering false leaves store_ untouched. Items
// whose file is gone are skipped without failing, and the result may be shorter than count.
bool UIRecentDocumentsManager::_createStoreFromRecentList(BLRecentDocumentList* list, uint32_t count) {
  RecentDocumentStore fresh;
  for (uint32_t i = 0; i < count; ++i) {
    _RecentItem item;
    if (!ReadItem(list, i, &item)) return false;
    const std::string path = Utf8PathOf(item);
    if (!FileExists(path)) continue;
    RecentDocumentStore::RecentNode node;
    node.SetPath(path);
    node.SetPreviewImage(PreviewOfRecentItem(item).get());
    fresh.PushBack(node);
  }
  store_.Clear();
  for (unsigned i = 0; i < fresh.GetCount(); ++i) store_.PushBack(fresh.NodeAt(i));
  return true;
}

// Uses the store's index for the list as well, which relies on the equal counts that the stale
// check has just found. A node that still gets no preview is tried again on a later pass. The
// signal is sent even when nothing was filled in.
void UIRecentDocumentsManager::_updateImagesFromRecentList(BLRecentDocumentList* list) {
  for (unsigned i = 0; i < store_.GetCount(); ++i) {
    RecentDocumentStore::RecentNode& node = store_.NodeAt(i);
    if (node.GetPreviewImage()) continue;
    _RecentItem item;
    if (!ReadItem(list, i, &item)) continue;
    if (ui::Ref<pk::Image> preview = PreviewOfRecentItem(item)) node.SetPreviewImage(preview.get());
  }
  signal_();
}

// Call with accessLock_ held, as both callers do, because store_ is read here.
void UIRecentDocumentsManager::_refreshRecentDocumentsMenu() {
  if (!bridge_.menuByAtom || !bridge_.menuItemCreator)
    NotInitialized("_refreshRecentDocumentsMenu", __LINE__);
  // The kit's menus live on the main thread: the submenu is made there from
  // a copy of this store, and nobody here waits for it.
  if (env_.mainThread) {
    // Shared by pointer, so copying the posted function does not redraw the previews.
    auto copy = std::make_shared<RecentDocumentStore>(store_);
    // The work captures the target and not this, so if it runs after the manager is gone it finds
    // null and stops.
    ui::Ref<ui::Object> target = menuTarget_;
    env_.mainThread([copy, target] {
      auto* menuTarget = static_cast<MenuTarget*>(target.get());
      std::lock_guard<std::recursive_mutex> hold(menuTarget->lock);
      if (menuTarget->manager) menuTarget->manager->rebuildRecentMenu(*copy);
    });
  }
  signal_();
}

// Builds a complete new submenu and puts it in place at the end. Without a File menu, a creator or
// the open-recent item, the menu stays as it was.
void UIRecentDocumentsManager::rebuildRecentMenu(const RecentDocumentStore& store) {
  pk::Menu* file = bridge_.menuByAtom(AtomOf("ApplicationMenu_File"));
  // The creator comes from menu-bar.so: its calls go through the virtual table.
  auto* creator = static_cast<MenuItemCreator*>(bridge_.menuItemCreator());
  if (!file || !creator) return;
  pk::MenuItem* openRecent = FindItemWithLocalizedKey(file, kOpenRecentKey);
  if (!openRecent) return;
  ui::Ref<pk::Menu> submenu = pk::Menu::Create(u"");
  for (unsigned i = 0; i < store.GetCount(); ++i) {
    const std::string& path = store.GetNodeByIndex(i).GetPath();
    ui::Ref<RecentDocumentsMenuItem> entry =
        RecentDocumentsMenuItem::initWithPath(&path, ui::Selector(MenuTarget::kSelect));
    if (!entry) continue;
    entry->SetTarget(menuTarget_.get());
    submenu->AddItem(entry.get());
  }
  creator->setClassMenuItemByAtom(AtomOf("MenuItemWithLocalizedTitle"));
  ui::Ref<pk::MenuItem> clear = creator->createMenuItemWithSEl(ui::Selector(MenuTarget::kClear), u"", kClearRecentKey);
  if (clear) {
    // An empty store leaves the clear item alone, disabled and without a target. Two documents
    // make four items: two entries, a separator and the clear item.
    if (store.GetCount() == 0) {
      clear->SetEnabled(false);
      clear->SetTarget(nullptr);
    } else {
      submenu->AddItem(pk::MenuItem::SeparatorItem().get());
      clear->SetTarget(menuTarget_.get());
    }
    submenu->AddItem(clear.get());
  }
  openRecent->SetSubmenu(submenu.get());
}

void UIRecentDocumentsManager::openRecentDocument(const std::string& path) {
  if (path.empty()) return;
  _executeGlobalCommandByClassName(CommandForDocumentExtension(path), path);
}

void UIRecentDocumentsManager::_executeGlobalCommandByClassName(uint32_t atom, const std::string& path) {
  CommandManagerMac* commands = env_.globalCommands ? env_.globalCommands() : nullptr;
  if (!commands) return;
  // The command is given the address of this local copy, so the pointer is good only during the
  // call.
  std::string parameter = path;
  commands->ExecuteCommandByClassName(atom, &parameter);
}

// Empties the list only; store_ keeps its nodes until a rebuild runs.
void UIRecentDocumentsManager::clearRecentDocuments() {
  SOList list = env_.recentList ? env_.recentList() : SOList();
  if (list) list->Clear();
}

void UIRecentDocumentsManager::_clearRecentDocuments() {
  std::unique_lock<std::mutex> hold(accessLock_);
  accessCondition_.wait(hold, [this] { return !_isCreateRecentDocumentsDictInProgress; });
  // Runs with accessLock_ held, so a notice raised by the list must not rebuild on this thread:
  // env_.background has to run its work elsewhere.
  clearRecentDocuments();
  _refreshRecentDocumentsMenu();
}

void UIRecentDocumentsManager::_selectRecentDocuments(pk::MenuItem* item) {
  // A null sender or an item of another class fails the cast and is ignored.
  if (auto* entry = dynamic_cast<RecentDocumentsMenuItem*>(item)) openRecentDocument(entry->path());
}

}  // namespace UI
