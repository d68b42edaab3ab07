// The responder chain: a view, its superviews, the window, its controller,
// the application and its delegate. Each answers what it handles and hands
// the rest to its next responder.
#pragma once

#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Event.h"

namespace pk {

class MenuItem;
class Menu;

class PK_API Responder : public ui::Object {
 public:
  Responder();
  explicit Responder(const ui::Class* cls) : ui::Object(cls) {}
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
  // An action sent through the chain (sender as its one argument); the
  // default sends it as a message when this object's class answers it.
  virtual bool TryToPerform(const ui::Selector& action, ui::Object* sender);
  virtual bool RespondsToAction(const ui::Selector& action) const { return RespondsToSelector(action); }
  // Asked before a menu item whose action reaches this object shows or
  // fires its key equivalent; false disables the item.
  virtual bool ValidateMenuItem(MenuItem*) { return true; }

 protected:
  ~Responder() override;

 private:
  Responder* next_ = nullptr;
};

// What the application asks its delegate (an object that is also the
// chain's last responder). Every call has AppKit's default answer.
enum class TerminateReply { Cancel = 0, Now = 1 };
class Application;
class PK_API ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate();
  virtual void ApplicationWillFinishLaunching(Application*) {}
  virtual void ApplicationDidFinishLaunching(Application*) {}
  // True when the file was opened.
  virtual bool ApplicationOpenFile(Application*, const std::string&) { return false; }
  virtual TerminateReply ApplicationShouldTerminate(Application*) { return TerminateReply::Now; }
  virtual void ApplicationWillTerminate(Application*) {}
};

// What a modal run answers, as AppKit's.
inline constexpr int kModalResponseStop = -1000;
inline constexpr int kModalResponseAbort = -1001;
inline constexpr int kModalResponseContinue = -1002;

// Presentation options (bits as AppKit's).
inline constexpr unsigned kPresentationDefault = 0;
inline constexpr unsigned kPresentationAutoHideDock = 1u << 0;
inline constexpr unsigned kPresentationAutoHideMenuBar = 1u << 2;
inline constexpr unsigned kPresentationHideMenuBar = 1u << 3;
inline constexpr unsigned kPresentationFullScreen = 1u << 10;

// The application: the chain's last responder before its delegate; keeps
// the open windows and knows the key, main and modal windows.
class Window;
class PK_API Application : public Responder {
 public:
  // Sets up Qt's widget application (once, before the run loop's core
  // application) and answers the one application object.
  static Application* Shared();
  // The delegate is the chain's last link; not held. Its application calls
  // are made when it is also an ApplicationDelegate.
  void SetDelegate(Responder* delegate) { delegate_ = delegate; SetNextResponder(delegate); }
  Responder* Delegate() const { return delegate_; }
  Window* KeyWindow() const;
  Window* MainWindow() const { return main_; }
  Window* ModalWindow() const { return modal_; }
  const std::vector<ui::Ref<Window>>& Windows() const { return windows_; }
  // The visible windows, front to back.
  std::vector<Window*> OrderedWindows() const;
  Window* WindowWithNumber(int number) const;
  // Delivers an event to its window (events of a closed window are dropped).
  void SendEvent(const Event& e);
  // Seconds since the system started, as event timestamps count them.
  static double Uptime();

  // Will and did finish launching, once.
  void FinishLaunching();
  // Finishes launching and runs the main loop until the application
  // terminates.
  void Run();
  bool IsRunning() const { return running_; }
  // Asks the delegate; "cancel" keeps the application running. Answers
  // whether it is terminating (then the delegate heard will-terminate and
  // Run returns).
  bool Terminate();
  bool HasTerminated() const { return terminated_; }
  // Hands a file to the delegate (application:openFile:).
  bool OpenFile(const std::string& path);

  // Runs the loop in the modal-panel mode with the window key until
  // StopModal; answers the code given. Sessions nest: a stop ends the
  // innermost. Input to every other window is dropped with a beep. On any
  // thread but the main one these calls are refused (and logged); a worker
  // posts its stop to the main queue.
  int RunModalForWindow(Window* window);
  void StopModal();
  void StopModalWithCode(int code);
  void AbortModal();
  // A session run step by step: RunModalSession answers
  // kModalResponseContinue until the session was stopped.
  struct ModalSession;
  ModalSession* BeginModalSessionForWindow(Window* window);
  int RunModalSession(ModalSession* session);
  void EndModalSession(ModalSession* session);

  // The main menu (held): its key equivalents fire for key downs no view
  // of the key window took. The windows menu lists the open windows (the
  // key one checked); help and services menus are plain menus.
  void SetMainMenu(Menu* menu);
  Menu* MainMenu() const { return mainMenu_.get(); }
  void SetHelpMenu(Menu* menu);
  Menu* HelpMenu() const { return helpMenu_.get(); }
  void SetServicesMenu(Menu* menu);
  Menu* ServicesMenu() const { return servicesMenu_.get(); }
  void SetWindowsMenu(Menu* menu);
  Menu* WindowsMenu() const { return windowsMenu_.get(); }
  // Windows the list would leave out (panels) are listed by these.
  void AddWindowsItem(Window* window, const std::u16string& title, bool isFilename);
  void ChangeWindowsItem(Window* window, const std::u16string& title, bool isFilename);
  void RemoveWindowsItem(Window* window);
  void UpdateWindowsMenu();
  // hide: miniaturises every window; arrangeInFront: orders them all
  // front; terminate: asks to terminate. hideOtherApplications: and
  // unhideAllApplications: have no responder here; runPageLayout: runs the
  // page-layout panel on the shared print info, application-modal and
  // transient for the key window.
  void Hide();
  void ArrangeInFront();
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

  void Activate(bool ignoringOtherApps);
  bool IsActive() const;
  void Beep();
  // Beeps since the start (tests count them).
  unsigned BeepCount() const { return beeps_; }
  unsigned PresentationOptions() const { return presentation_; }
  void SetPresentationOptions(unsigned options) { presentation_ = options; }

  // The application's bundle facts, from the build.
  static std::string BundleIdentifier();
  static std::string BundleName();
  static std::string BundleVersion();

 private:
  friend class Window;
  Application();
  ApplicationDelegate* AppDelegate() const;
  void WindowOrderedFront(Window* w);
  void WindowOrderedOut(Window* w);
  void AbortAllModalSessions();
  // A closing window ends the sessions it is modal for.
  void ModalWindowClosing(Window* w);
  void StopSession(ModalSession* session, int code);
  Responder* delegate_ = nullptr;
  std::vector<ui::Ref<Window>> windows_;
  // Front to back; visible windows only.
  std::vector<Window*> order_;
  Window* key_ = nullptr;
  Window* main_ = nullptr;
  Window* modal_ = nullptr;
  std::vector<ModalSession*> sessions_;
  ui::Ref<Menu> mainMenu_;
  ui::Ref<Menu> helpMenu_;
  ui::Ref<Menu> servicesMenu_;
  ui::Ref<Menu> windowsMenu_;
  struct ListedWindow {
    Window* window;
    std::u16string title;
  };
  std::vector<ListedWindow> listed_;
  std::vector<ui::Ref<MenuItem>> windowItems_;
  bool launched_ = false;
  bool running_ = false;
  bool terminated_ = false;
  unsigned presentation_ = kPresentationDefault;
  unsigned beeps_ = 0;
};

}  // namespace pk
