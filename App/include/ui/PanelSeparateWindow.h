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

 protected:
  PanelSeparateWindowBase() = default;
  ~PanelSeparateWindowBase() override;

 private:
  std::string captionId_;
  bool shown_ = false;
  PanelSeparateWindowBaseDelegate* delegate_ = nullptr;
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
