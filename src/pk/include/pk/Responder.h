// The responder chain: a view, its superviews, the window, its controller,
// the application and its delegate. Each answers what it handles and hands
// the rest to its next responder.
#pragma once

#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Event.h"

namespace pk {

class PK_API Responder : public ui::Object {
 public:
  Responder();
  Responder* NextResponder() const { return next_; }
  // Not held: the chain is made of the objects' own links (a superview, a
  // window), which end before the objects do.
  void SetNextResponder(Responder* next) { next_ = next; }

  virtual bool AcceptsFirstResponder() const { return false; }
  virtual bool BecomeFirstResponder() { return true; }
  virtual bool ResignFirstResponder() { return true; }
  // True when the event was a key equivalent this object acted on.
  virtual bool PerformKeyEquivalent(const Event& event);

  // Each passes the event on to the next responder unless overridden.
  virtual void MouseDown(const Event& e);
  virtual void MouseUp(const Event& e);
  virtual void MouseDragged(const Event& e);
  virtual void MouseMoved(const Event& e);
  virtual void MouseEntered(const Event& e);
  virtual void MouseExited(const Event& e);
  virtual void RightMouseDown(const Event& e);
  virtual void RightMouseUp(const Event& e);
  virtual void RightMouseDragged(const Event& e);
  virtual void OtherMouseDown(const Event& e);
  virtual void OtherMouseUp(const Event& e);
  virtual void OtherMouseDragged(const Event& e);
  virtual void ScrollWheel(const Event& e);
  virtual void KeyDown(const Event& e);
  virtual void KeyUp(const Event& e);
  virtual void FlagsChanged(const Event& e);
  virtual void CursorUpdate(const Event& e);
  // The end of the chain: an event nobody handled.
  virtual void NoResponderFor(const Event& e);

 protected:
  ~Responder() override;

 private:
  Responder* next_ = nullptr;
};

// The application: the chain's last responder before its delegate; keeps
// the open windows and knows the key window.
class Window;
class PK_API Application : public Responder {
 public:
  // Sets up Qt's widget application (once, before the run loop's core
  // application) and answers the one application object.
  static Application* Shared();
  // The delegate is the chain's last link; not held.
  void SetDelegate(Responder* delegate) { delegate_ = delegate; SetNextResponder(delegate); }
  Responder* Delegate() const { return delegate_; }
  Window* KeyWindow() const;
  const std::vector<ui::Ref<Window>>& Windows() const { return windows_; }
  Window* WindowWithNumber(int number) const;
  // Delivers an event to its window (events of a closed window are dropped).
  void SendEvent(const Event& e);
  // Seconds since the system started, as event timestamps count them.
  static double Uptime();

 private:
  friend class Window;
  Application();
  Responder* delegate_ = nullptr;
  std::vector<ui::Ref<Window>> windows_;
  Window* key_ = nullptr;
};

}  // namespace pk
