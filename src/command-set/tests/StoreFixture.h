// The store of main windows as the window kit asks it, and a scope that
// installs one. Kept apart from CommandTestSupport.h: the gateway's store
// protocol of the same name must not meet this one in a test file.
#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include "ui/ViewCommandState.h"

namespace cst {

class FixtureStore : public UI::MainWindowStoreProtocol {
 public:
  size_t windowCount() const override { return windows.size(); }
  std::vector<uint32_t> windowIdStore() const override {
    std::vector<uint32_t> ids;
    for (const auto& entry : windows) ids.push_back(entry.first);
    return ids;
  }
  UI::MainWindowControllerProtocol* windowControllerById(uint32_t id) const override {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second;
  }
  UI::MainWindowControllerProtocol* currentWindow() const override { return current; }
  boost::signals2::connection subscribeOnCurrentWindowChanged(CurrentWindowChangedSlot slot) override {
    return changed.connect(slot);
  }
  // Makes the window current and tells the subscribers.
  void MakeCurrent(UI::MainWindowControllerProtocol* now) {
    UI::MainWindowControllerProtocol* previous = current;
    current = now;
    changed(previous, now);
  }
  boost::signals2::signal<void(UI::MainWindowControllerProtocol*, UI::MainWindowControllerProtocol*)> changed;
  std::map<uint32_t, UI::MainWindowControllerProtocol*> windows;
  UI::MainWindowControllerProtocol* current = nullptr;
};

// Installs a store for the scope's life, then puts the one before back.
class StoreScope {
 public:
  explicit StoreScope(UI::MainWindowStoreProtocol* store) : before_(UI::GetMainWindowStore()) {
    UI::SetMainWindowStore(store);
  }
  ~StoreScope() { UI::SetMainWindowStore(before_); }
  StoreScope(const StoreScope&) = delete;
  StoreScope& operator=(const StoreScope&) = delete;

 private:
  UI::MainWindowStoreProtocol* before_;
};

}  // namespace cst
