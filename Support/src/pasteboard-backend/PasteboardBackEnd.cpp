/*
 * Keeps the installed back end and the change listeners in one process-wide slot, under a single
 * mutex. A change report copies the listeners under that lock and calls them after releasing it.
 * Shared pointers keep a back end or listener alive for whoever is still using it after it is
 * replaced or removed.
 */
#include "pasteboard-backend/PasteboardBackEnd.h"

#include <mutex>

namespace HostServices {

namespace {
struct Slot {
  std::mutex lock;
  std::shared_ptr<PasteboardBackEnd> backEnd;
  std::map<int, std::shared_ptr<std::function<void()>>> listeners;
  int nextToken = 1;
};
// Never torn down: modules may report changes while the process ends.
Slot& TheSlot() {
  static Slot* slot = new Slot();
  return *slot;
}
}  // namespace

void InstallPasteboardBackEnd(std::shared_ptr<PasteboardBackEnd> backEnd) {
  std::lock_guard<std::mutex> hold(TheSlot().lock);
  TheSlot().backEnd = std::move(backEnd);
}

std::shared_ptr<PasteboardBackEnd> InstalledPasteboardBackEnd() {
  std::lock_guard<std::mutex> hold(TheSlot().lock);
  return TheSlot().backEnd;
}

int AddPasteboardChangeListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> hold(TheSlot().lock);
  const int token = TheSlot().nextToken++;
  TheSlot().listeners[token] = std::make_shared<std::function<void()>>(std::move(listener));
  return token;
}

// A report that has already copied the listener may still call it after this returns. An unknown
// token is ignored.
void RemovePasteboardChangeListener(int token) {
  std::lock_guard<std::mutex> hold(TheSlot().lock);
  TheSlot().listeners.erase(token);
}

void NotifyPasteboardChanged() {
  std::vector<std::shared_ptr<std::function<void()>>> calls;
  {
    std::lock_guard<std::mutex> hold(TheSlot().lock);
    for (const auto& [token, fn] : TheSlot().listeners) calls.push_back(fn);
  }
  // Outside the lock: a listener may add or remove listeners.
  for (const auto& fn : calls) (*fn)();
}

}  // namespace HostServices
