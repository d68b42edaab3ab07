/*
 * Keeps one process-wide table of floating panel windows and drives their showing, hiding and
 * closing. A panel is made by createPanel, enters the table through addPanel, and is then
 * addressed by its key. The shown flag on the panel decides whether a call has work to do, and the
 * window's close request clears it through the delegate. The table exists only between initialize
 * and deinitialize; outside that span lookups find nothing and changes are ignored.
 */
#include "PanelsManager.h"

#include <atomic>

#include "pk/View.h"
#include "service-common/service_object.h"
#include "ui-locale-proxy/UiLocalizeListenerProxy.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kReleaseAllPanels = "releaseAllPanels";

// Built on first use, so it is ready even for a call made during static initialisation.
std::mutex& SharedLock() {
  static std::mutex lock;
  return lock;
}
std::atomic<PanelsManager*>& Shared() {
  static std::atomic<PanelsManager*> shared{nullptr};
  return shared;
}

std::u16string TitleOf(const pk::Window* window) { return WindowKitUtf16(window->Title()); }

}  // namespace

PanelsManager* PanelsManager::createSharedPanelsManager() {
  // The common case returns without locking. The pointer is read again under the lock, since
  // another thread may have created the manager in between.
  if (PanelsManager* shared = Shared().load()) return shared;
  std::lock_guard lock(SharedLock());
  if (!Shared().load()) Shared() = new PanelsManager();
  return Shared().load();
}

PanelsManager* PanelsManager::sharedPanelsManager() { return Shared().load(); }

void PanelsManager::releaseSharedPanelsManager() {
  if (!Shared().load()) return;
  std::lock_guard lock(SharedLock());
  // The pointer is cleared before the reference is dropped, so sharedPanelsManager already gives
  // null while the destructor runs.
  if (PanelsManager* shared = Shared().exchange(nullptr)) shared->Release();
}

PanelsManager::PanelsManager() { initialize(); }

PanelsManager::~PanelsManager() { deinitialize(); }

void PanelsManager::initialize() {
  // A second call does nothing, which keeps the existing table and its panels.
  if (panels_ || localizeListener_) return;
  panels_ = std::make_unique<std::map<std::string, ui::Ref<PanelSeparateWindowBase>>>();
  try {
    localizeListener_ = UiLocalizeListenerProxy::Create();
  } catch (const ServiceObjectException&) {
    // Without the listener service the titles stay in the start language.
  }
  if (localizeListener_ && localizeListener_->localizeListener())
    localizeListener_->localizeListener()->setLocalizationDelegate(this);
}

void PanelsManager::deinitialize() {
  // Panels are closed while the table still exists, and the listener loses its pointer to this
  // object before the proxy goes.
  releaseAllPanels();
  panels_.reset();
  if (localizeListener_ && localizeListener_->localizeListener())
    localizeListener_->localizeListener()->setLocalizationDelegate(nullptr);
  localizeListener_.reset();
}

// The new panel is not in the table yet: the caller holds the reference and must call addPanel to
// make it reachable by key.
ui::Ref<PanelSeparateWindowBase> PanelsManager::createPanel(const std::string& captionId, pk::Rect frame) {
  ui::Ref<PanelSeparateWindowBase> panel = PanelSeparateWindowBase::initWithRect(frame, captionId);
  panel->initialize();
  panel->SetDelegate(this);
  return panel;
}

bool PanelsManager::addPanel(PanelSeparateWindowBase* panel, const std::string& key) {
  // A taken key keeps its first panel. An empty key is accepted like any other.
  if (!panels_ || !panel || panels_->count(key)) return false;
  (*panels_)[key] = ui::Ref<PanelSeparateWindowBase>(panel);
  return true;
}

// Drops only the table's reference; the window is not closed.
void PanelsManager::removePanelForKey(const std::string& key) {
  if (panels_) panels_->erase(key);
}

bool PanelsManager::isHasPanel(const PanelSeparateWindowBase* panel) const {
  if (!panels_ || !panel) return false;
  for (const auto& [key, value] : *panels_)
    if (value.get() == panel) return true;
  return false;
}

bool PanelsManager::isHasPanelForKey(const std::string& key) const { return panels_ && panels_->count(key); }

PanelSeparateWindowBase* PanelsManager::getPanel(const std::string& key) const {
  if (!panels_) return nullptr;
  auto it = panels_->find(key);
  return it == panels_->end() ? nullptr : it->second.get();
}

void PanelsManager::showPanel(const std::string& key) {
  PanelSeparateWindowBase* panel = getPanel(key);
  // A panel already shown is left where the user moved it and gets no second Window-menu entry.
  if (!panel || panel->isShown()) return;
  panel->_setIsShown(true);
  panel->Center();
  panel->MakeKeyAndOrderFront();
  pk::Application::Shared()->AddWindowsItem(panel, TitleOf(panel), false);
}

void PanelsManager::hidePanel(const std::string& key) {
  PanelSeparateWindowBase* panel = getPanel(key);
  if (!panel || !panel->isShown()) return;
  panel->_setIsShown(false);
  panel->OrderOut();
}

void PanelsManager::updatePanelWithSubView(const std::string& key, pk::View* view) {
  PanelSeparateWindowBase* panel = getPanel(key);
  if (!panel || !view) return;
  pk::View* content = panel->ContentView();
  if (content) {
    // Works on a copy, because removing a subview changes the list being walked; the references
    // keep each view alive meanwhile.
    const std::vector<ui::Ref<pk::View>> old = content->Subviews();
    for (const ui::Ref<pk::View>& sub : old) sub->RemoveFromSuperview();
  }
  view->SetFrame(content ? content->Frame() : pk::Rect{});
  if (content) content->AddSubview(view);
}

void PanelsManager::releaseAllPanels() {
  if (!panels_) return;
  // Taken out first: a closing panel's delegate call finds the table as it
  // will be.
  std::map<std::string, ui::Ref<PanelSeparateWindowBase>> panels;
  // The local map holds the references until the loop is done, so no panel dies halfway through
  // its own closing.
  panels.swap(*panels_);
  for (auto& [key, panel] : panels) {
    // Hidden ones too: a released panel is never shown again, and an open
    // hidden one would keep its Window-menu entry.
    if (!panel->IsClosed()) panel->Close();
    panel->deinitialize();
    panel->SetDelegate(nullptr);
  }
}

void PanelsManager::localize() {
  if (!panels_) return;
  for (auto& [key, panel] : *panels_) {
    panel->localize();
    // Hidden panels get their new title too, but no menu change.
    if (panel->isShown()) pk::Application::Shared()->ChangeWindowsItem(panel.get(), TitleOf(panel.get()), false);
  }
}

bool PanelsManager::WindowShouldClose(pk::Window* window) {
  // The panel stays in the table, and with the flag cleared the next showPanel centres and lists
  // it again.
  if (auto* panel = dynamic_cast<PanelSeparateWindowBase*>(window)) panel->_setIsShown(false);
  return true;
}

bool PanelsManager::RespondsToAction(const ui::Selector& action) const {
  // Must accept the same name that TryToPerform handles.
  return action.Name() == kReleaseAllPanels || pk::Responder::RespondsToAction(action);
}

bool PanelsManager::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kReleaseAllPanels) {
    releaseAllPanels();
    return true;
  }
  return pk::Responder::TryToPerform(action, sender);
}

}  // namespace UI
