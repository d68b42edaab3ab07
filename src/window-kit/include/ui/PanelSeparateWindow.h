// A panel shown in a small floating window of its own, titled by the
// panel's key; the panel commands follow its show and hide through the
// delegate.
#pragma once

#include <string>

#include "pk/Window.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API PanelSeparateWindowBaseDelegate {
 public:
  virtual ~PanelSeparateWindowBaseDelegate();
  virtual void showStateChange(bool shown) = 0;
};

class WINDOW_KIT_API PanelSeparateWindowBase : public pk::Panel {
 public:
  // A titled, closable utility panel that takes key status when clicked.
  static ui::Ref<PanelSeparateWindowBase> initWithRect(pk::Rect contentRect, const std::string& captionId);
  bool AcceptsFirstResponder() const override { return true; }
  const std::string& getCaptionId() const { return captionId_; }
  void initialize();
  void deinitialize() {}
  // The title becomes the key's text; the content view's direct subviews
  // that localise themselves are asked to.
  void localize();
  void _setIsShown(bool shown);
  bool isShown() const { return shown_; }
  // Not held.
  void setPanelSeparateWindowBaseDelegate(PanelSeparateWindowBaseDelegate* delegate) { delegate_ = delegate; }
  PanelSeparateWindowBaseDelegate* panelSeparateWindowBaseDelegate() const { return delegate_; }

 protected:
  PanelSeparateWindowBase() = default;
  ~PanelSeparateWindowBase() override;

 private:
  std::string captionId_;
  bool shown_ = false;
  PanelSeparateWindowBaseDelegate* delegate_ = nullptr;
};

// What the panel manager of panel-host answers (the object
// GetPanelsManager gives, reached with dynamic_cast). Panels are kept by a
// string key, which is also their caption id. Main thread only.
class PanelsManagerProtocol {
 public:
  virtual ~PanelsManagerProtocol() = default;
  // A new, unregistered panel whose window delegate is the manager.
  virtual ui::Ref<PanelSeparateWindowBase> createPanel(const std::string& captionId, pk::Rect frame) = 0;
  virtual void releasePanel(const std::string& key) = 0;
  // False without a table or for a key already taken (the first stays).
  virtual bool addPanel(PanelSeparateWindowBase* panel, const std::string& key) = 0;
  // The panel is neither closed nor released.
  virtual void removePanelForKey(const std::string& key) = 0;
  virtual bool isHasPanel(const PanelSeparateWindowBase* panel) const = 0;
  virtual bool isHasPanelForKey(const std::string& key) const = 0;
  virtual PanelSeparateWindowBase* getPanel(const std::string& key) const = 0;
  // Centred, in front and listed in the Window menu; nothing when shown.
  virtual void showPanel(const std::string& key) = 0;
  virtual void hidePanel(const std::string& key) = 0;
  // The view becomes the content view's only subview.
  virtual void updatePanelWithSubView(const std::string& key, pk::View* view) = 0;
  virtual void releaseAllPanels() = 0;
  virtual void localize() = 0;
};

// Rectangles (x, y, width, height) of the separate panels.
struct PanelRect {
  float x, y, width, height;
};

class WINDOW_KIT_API PanelsUIHelper {
 public:
  static PanelRect getRectAttachmentsPanel() { return {0, 0, 750, 300}; }
  static PanelRect getRectCommentsPanel() { return {0, 0, 400, 300}; }
};

}  // namespace UI
