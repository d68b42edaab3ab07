// The application's store of main windows: it owns one controller per main
// window under a window id, knows which window is current, makes new
// windows, finds the window for a file or for a new document, opens
// documents into windows, and tells subscribers when the current window
// changes and when a window is about to close. Main thread only.
#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/MainWindowController.h"

namespace UI {

// Tells the user why a file did not open in a window (the file as the
// caller names it, the open's result code and the view's own message).
using OpenFailureReporter = std::function<void(const std::string& path, int code, const std::wstring& message)>;

class MainWindowControllersStore {
 public:
  using Controller = MainWindowController;
  using CurrentWindowChanged = boost::signals2::signal<void(Controller* old, Controller* now)>;
  using WindowWillClose = boost::signals2::signal<void(Controller*)>;

  static constexpr int kOpened = 0;
  static constexpr int kOpenFailedOrCancelled = 13;

  virtual ~MainWindowControllersStore();

  size_t WindowCount() const { return windows_.size(); }
  std::vector<uint32_t> WindowIds() const;
  Controller* WindowControllerById(uint32_t id) const;
  Controller* CurrentWindow() const { return current_; }
  // The id under which the store keeps the controller; 0 when it does not.
  uint32_t IdOf(const Controller* controller) const;
  Controller* WindowControllerByFilePath(const std::string& path, bool show);
  bool IsFileOpened(const std::string& path) { return FindWindowByFilePath(path) != nullptr; }
  boost::signals2::connection SubscribeOnCurrentWindowChanged(const CurrentWindowChanged::slot_type& slot);
  boost::signals2::connection SubscribeOnWindowWillClose(const WindowWillClose::slot_type& slot);

  // A new shown window, not current yet; null when none could be made.
  Controller* CreateWindowController(MainWindowProtocol* owner);
  // The window that shows the file afterwards (raised when it was open
  // already), or null. *code gets the open's result (kOpened when the
  // file was open already).
  Controller* OpenDocumentInWindow(const std::string& path, MainWindowProtocol* owner, bool recent,
                                   int* code = nullptr);
  // Whether an open is running, as during its password prompt.
  bool OpenInProgress() const { return opening_ > 0; }
  void SetCurrentWindow(Controller* controller);
  // The three steps of a window's close, in this order.
  void RemoveWindowId(uint32_t id);
  void OnWindowWillClose(Controller* controller);
  void UpdateCurrentFromMainWindow();

  void SetOpenFailureReporter(OpenFailureReporter reporter) { reportFailure_ = std::move(reporter); }
  static void ActivateWindow(Controller* controller);

 protected:
  MainWindowControllersStore() = default;
  virtual void CloseHook() {}

 private:
  Controller* FindEmptyWindow() const;
  Controller* GetWindowForOpening(MainWindowProtocol* owner);
  Controller* FindWindowByFilePath(const std::string& path) const;
  void MakeCurrent(Controller* controller);

  std::map<uint32_t, ui::Ref<Controller>> windows_;
  Controller* current_ = nullptr;
  CurrentWindowChanged currentWindowChanged_;
  WindowWillClose windowWillClose_;
  OpenFailureReporter reportFailure_;
  // Window ids count up: an id never repeats within a run.
  uint32_t lastId_ = 0;
  int opening_ = 0;
  // Windows placed so far; each new one cascades from the one before.
  int placed_ = 0;
  // Controllers that closed, kept until their window's close has run through.
  std::vector<ui::Ref<Controller>> closed_;
};

// The store the application delegate keeps; `closeHook` runs on every
// window close, right after the will-close signal.
std::unique_ptr<MainWindowControllersStore> CreateMainWindowControllersStore(std::function<void()> closeHook);

}  // namespace UI
