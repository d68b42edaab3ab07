// Windows: a content view in a desktop window (a Qt widget behind the
// seam), the first responder, the key window, event dispatch, tracking and
// cursor rectangles, and the window's pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Responder.h"
#include "pk/View.h"

namespace pk {

struct WindowHost;

class PK_API Window : public Responder {
 public:
  // A window whose content area is contentRect in screen points (origin at
  // the bottom left of the main screen). Kept open by the application until
  // Close.
  static ui::Ref<Window> Create(Rect contentRect);

  int WindowNumber() const { return number_; }
  View* ContentView() const { return content_.get(); }
  void SetContentView(View* view);
  Rect ContentRect() const;
  void SetContentSize(Size size);
  void SetFrameOrigin(Point screenOrigin);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);

  void MakeKeyAndOrderFront();
  void OrderOut();
  bool IsVisible() const;
  bool IsKeyWindow() const;
  // Closes the window; its views are taken out, and events still on their
  // way to it are dropped.
  void Close();
  bool IsClosed() const { return host_ == nullptr; }

  Responder* FirstResponder() const { return firstResponder_; }
  // False when the responder refuses, or the current one will not resign.
  bool MakeFirstResponder(Responder* responder);
  // Not held; the chain continues from the window to the controller.
  void SetWindowController(Responder* controller) { SetNextResponder(controller); }

  // Dispatch: key events go through PerformKeyEquivalent over the view tree,
  // front to back, then to the first responder; mouse events to the view
  // under the pointer (drags and ups to the view that took the down).
  void SendEvent(const Event& e);
  // The pointer in window points.
  Point MouseLocationOutsideOfEventStream() const;

  double BackingScaleFactor() const;
  Point ConvertPointToScreen(Point p) const;
  Point ConvertPointFromScreen(Point p) const;

  // Draws views that need it now (otherwise at the next pass of the loop).
  void DisplayIfNeeded();
  void Display();
  // The window's content pixels as last drawn, premultiplied 0xAARRGGBB,
  // device pixels, rows from the top.
  std::vector<uint32_t> GrabPixels(int* width, int* height) const;
  bool GrabToPNG(const std::string& path) const;

  // Recomputes which tracking areas hold the pointer, and the cursor.
  void UpdateTracking(Point locationInWindow, double timestamp, bool dragging);
  void InvalidateCursorRects();

  WindowHost* Host() const { return host_; }

 protected:
  ~Window() override;

 private:
  friend struct WindowHost;
  friend class View;
  friend class Application;
  Window();
  void DeliverMouse(const Event& e);
  void DeliverKey(const Event& e);
  void ViewLeaving(View* view);
  void SetKey(bool key);

  WindowHost* host_ = nullptr;
  int number_ = 0;
  std::string title_;
  ui::Ref<View> content_;
  Responder* firstResponder_ = nullptr;
  ui::Ref<View> mouseDownView_;
  bool key_ = false;
  Point lastMouse_{-1e9, -1e9};
  bool cursorFromRect_ = false;
};

}  // namespace pk
