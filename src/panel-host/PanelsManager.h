// The floating panels of the application: one process-wide manager that
// makes separate panel windows, keeps them by key, shows them centred and
// listed in the Window menu, hides them, swaps their content and retitles
// them when the interface language changes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "pk/Responder.h"
#include "pk/Window.h"
#include "ui/PanelSeparateWindow.h"
#include "ui/UiLocale.h"

namespace UI {

class UiLocalizeListenerProxy;

class PanelsManager : public pk::Responder,
                      public pk::WindowDelegate,
                      public PanelsManagerProtocol,
                      public LocalizeDelegate {
 public:
  static PanelsManager* createSharedPanelsManager();
  static PanelsManager* sharedPanelsManager();
  static void releaseSharedPanelsManager();

  void initialize();
  void deinitialize();

  ui::Ref<PanelSeparateWindowBase> createPanel(const std::string& captionId, pk::Rect frame) override;
  void releasePanel(const std::string&) override {}
  bool addPanel(PanelSeparateWindowBase* panel, const std::string& key) override;
  void removePanelForKey(const std::string& key) override;
  bool isHasPanel(const PanelSeparateWindowBase* panel) const override;
  bool isHasPanelForKey(const std::string& key) const override;
  PanelSeparateWindowBase* getPanel(const std::string& key) const override;
  void showPanel(const std::string& key) override;
  void hidePanel(const std::string& key) override;
  void updatePanelWithSubView(const std::string& key, pk::View* view) override;
  void releaseAllPanels() override;
  void localize() override;

  bool WindowShouldClose(pk::Window* window) override;
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

  PanelsManager();

 protected:
  ~PanelsManager() override;

 private:
  std::unique_ptr<std::map<std::string, ui::Ref<PanelSeparateWindowBase>>> panels_;
  std::unique_ptr<UiLocalizeListenerProxy> localizeListener_;
};

}  // namespace UI
