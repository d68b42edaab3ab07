/*
 * Fills a menu with stamp items and renews them when the menu opens after a change. MenuWillOpen
 * runs Connect until the stamp store is there, then trades the shared stale flag for a call to
 * rebuild, which turns the id and title pairs from Stamps into bound items. The store's event
 * callbacks touch nothing but that flag, so the menu itself is changed in the opening call. A
 * ServiceObjectException from the store while listing costs one entry or the user's part of the
 * list, not the menu.
 */
#include "StampMenu.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bl/AnnotService.h"
#include "bl/BLDocument.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/LocaleManager.h"

namespace UI {

namespace {

template <class I>
using SOPtr = SODetails::BasicServiceObjectPtr<I>;

constexpr const wchar_t* kBusinessContext = L"Bussines Stamp";

struct Entry {
  uint32_t id;
  std::u16string title;
};

// Joins nothing and checks no pairing: a value below 0x10000 is copied as it is, a higher one
// becomes a surrogate pair, and one above 0x10FFFF is dropped. U+1F600 less 0x10000 is 0xF600,
// which gives 0xD83D and 0xDE00.
std::u16string Utf16(const std::wstring& w) {
  std::u16string out;
  for (const wchar_t c : w) {
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x10000u) {
      out.push_back(static_cast<char16_t>(u));
    } else if (u <= 0x10FFFFu) {
      out.push_back(static_cast<char16_t>(0xD800u + ((u - 0x10000u) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00u + ((u - 0x10000u) & 0x3FFu)));
    }
  }
  return out;
}

// Goes from id to file name to true name to translation. An empty result makes Stamps leave the id
// out; a missing or empty translation falls back to the true name.
std::wstring BusinessName(BLStampAnnotationStore& store, uint32_t id) {
  const wchar_t* file = nullptr;
  store.GetStampFileNameByStampId(id, &file);
  if (!file) return {};
  const wchar_t* trueName = nullptr;
  store.GetTrueBussinesStampName(file, &trueName);
  if (!trueName) return {};
  const auto locale = SP::GetServiceAs<LocaleManager>("LocaleManager");
  const wchar_t* translated = nullptr;
  if (locale) locale->TranslateW2(&translated, kBusinessContext, trueName);
  return translated && *translated ? translated : trueName;
}

// The Title of the stamp's file, or its stem when it has none.
std::wstring UserName(BLDocManager* manager, const std::filesystem::path& file) {
  const std::wstring stem = conv::PathToWide(file.stem());
  if (!manager) return stem;
  const std::wstring path = conv::PathToWide(file);
  BLDocument* raw = nullptr;
  // The request holds bare pointers into path and to raw, so both must outlive the call.
  const _BLDocManagerOpenDocumentExCtx request{path.c_str(), L"", BLDocOpen_NoProgress, nullptr, nullptr, &raw,
                                               nullptr};
  manager->OpenDocumentEx(&request);
  const auto document = SOPtr<BLDocument>::Attach(raw);
  if (!document) return stem;
  PDDocInfo info{};
  document->GetInfo(&info);
  // The title is copied into a string while document is still held.
  return info.title && *info.title ? std::wstring(info.title) : stem;
}

std::vector<Entry> UserEntries(BLStampAnnotationStore& store, BLDocManager* manager, const wchar_t* folder) {
  std::vector<Entry> out;
  if (!folder || !*folder) return out;
  std::error_code error;
  // With the error overload a folder that cannot be opened yields an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(conv::WideToPath(folder), error)) {
    if (entry.path().extension() != ".pdf") continue;
    // Reset for each file, so a lookup that leaves it untouched counts as no stamp.
    uint32_t id = kBLNoStampId;
    try {
      store.GetStampIdByStampFileName(conv::PathToWide(entry.path().stem()).c_str(), &id);
      if (id == kBLNoStampId) continue;
      out.push_back({id, Utf16(UserName(manager, entry.path()))});
    } catch (const ServiceObjectException&) {
      // A file the library does not hold (yet), or one that will not open.
    }
  }
  // Directory order is unspecified; the id breaks ties between equal titles, which keeps the order
  // the same between rebuilds.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    return a.title != b.title ? a.title < b.title : a.id < b.id;
  });
  return out;
}

std::vector<Entry> Stamps() {
  std::vector<Entry> out;
  const auto store = SP::GetServiceAs<BLStampAnnotationStore>("BLStampAnnotationStore");
  if (!store) return out;
  for (uint32_t id = 0; id < kBLBusinessStampCount; ++id) {
    try {
      const std::wstring name = BusinessName(*store, id);
      if (!name.empty()) out.push_back({id, Utf16(name)});
    } catch (const ServiceObjectException&) {
    }
  }
  // Stays null without the service, and UserName then answers with file stems.
  SOPtr<BLDocManager> manager;
  if (const auto hub = SP::GetServiceAs<BLService>("BLService")) {
    BLDocManager* raw = nullptr;
    hub->GetDocManager(&raw);
    manager = SOPtr<BLDocManager>::Attach(raw);
  }
  const wchar_t* custom = nullptr;
  const wchar_t* dynamic = nullptr;
  try {
    store->GetCustomStampSourcesDir(&custom);
    store->GetDynamicStampSourcesDir(&dynamic);
  } catch (const ServiceObjectException&) {
    return out;
  }
  // Each folder is sorted by itself, so a custom "Z" still comes before a dynamic "A".
  for (const wchar_t* folder : {custom, dynamic}) {
    const std::vector<Entry> user = UserEntries(*store, manager.get(), folder);
    out.insert(out.end(), user.begin(), user.end());
  }
  return out;
}

}  // namespace

ui::Ref<MenuWithStamps> MenuWithStamps::Create() {
  auto menu = ui::Ref<MenuWithStamps>::Adopt(new MenuWithStamps());
  menu->SetDelegate(menu.get());
  return menu;
}

// Starts stale so that the first opening with a store builds the items.
MenuWithStamps::MenuWithStamps() : stale_(std::make_shared<std::atomic<bool>>(true)) {}

MenuWithStamps::~MenuWithStamps() { subscriptions_ = SOEvent::Subscriptions(); }

void MenuWithStamps::setCommandManager(CommandManagerMac* manager) {
  manager_ = manager;
  for (const auto& item : Items()) {
    auto* stamp = dynamic_cast<MenuItemWithStamp*>(item.get());
    if (!stamp) continue;
    // The old binding goes first, so an item is not bound to two managers; with a null manager it
    // stays unbound.
    if (stamp->isSubscribed()) stamp->unsubscribe();
    if (manager_) stamp->subscribeWithCommandManager(manager_);
  }
}

void MenuWithStamps::Connect() {
  const auto store = SP::GetServiceAs<BLStampAnnotationStore>("BLStampAnnotationStore");
  // Before the review plug-in has started there is no library yet: the
  // next opening asks again.
  if (!store) return;
  // Set before Load, so a failed load does not lead to a second set of subscriptions at the next
  // opening.
  connected_ = true;
  // The callbacks capture this copy and not the menu, which keeps the flag alive for a late call.
  const std::shared_ptr<std::atomic<bool>> stale = stale_;
  subscriptions_ += store->SubscribeEvent_OnLoaded([stale] { *stale = true; });
  subscriptions_ += store->SubscribeEvent_OnCustomStampAdded([stale](uint32_t) { *stale = true; });
  subscriptions_ += store->SubscribeEvent_OnDynamicStampAdded([stale](uint32_t) { *stale = true; });
  subscriptions_ += store->SubscribeEvent_OnStampDeleted([stale](uint32_t) { *stale = true; });
  try {
    store->Load();
  } catch (const ServiceObjectException&) {
    // The business stamps are listed without the user's.
  }
}

void MenuWithStamps::MenuWillOpen(pk::Menu* menu) {
  MenuWithLocalizedTitle::MenuWillOpen(menu);
  if (!connected_) Connect();
  // The flag is cleared before the rebuild: a change announced meanwhile sets it again and is
  // picked up at the next opening.
  if (connected_ && stale_->exchange(false)) rebuild();
}

void MenuWithStamps::rebuild() {
  while (NumberOfItems() > 0) RemoveItemAtIndex(NumberOfItems() - 1);
  for (const Entry& entry : Stamps()) {
    auto item = MenuItemWithStamp::Create(entry.id, entry.title);
    if (manager_) item->subscribeWithCommandManager(manager_);
    AddItem(item.get());
  }
}

}  // namespace UI
