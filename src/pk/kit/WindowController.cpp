/*
 * Keeps process-wide tables of window and view builders, and lets a controller build its window or
 * view from them on first request. GetWindow or GetView looks up the controller's nib name, runs
 * the builder found there and keeps the result, so a builder has to be registered before that
 * first request. Both tables share one mutex, which is released before a builder runs. The
 * document base at the end answers data requests with an unimplemented error.
 */
#include "pk/WindowController.h"

#include <map>
#include <mutex>

#include "pk/Foundation.h"

namespace pk {

namespace {
struct Interfaces {
  std::mutex lock;
  std::map<std::string, WindowBuilder> windows;
  std::map<std::string, ViewBuilder> views;
};
// Never deleted, so static initializers can register in any order and lookups during exit still
// find live tables.
Interfaces& TheInterfaces() {
  static Interfaces* interfaces = new Interfaces();
  return *interfaces;
}
// Returns a copy, usable after the lock is released, or an empty builder for an unknown name,
// without inserting an entry.
template <typename Builder>
Builder Find(const std::map<std::string, Builder>& table, const std::string& name) {
  auto it = table.find(name);
  return it == table.end() ? Builder() : it->second;
}
}  // namespace

void RegisterWindowInterface(const std::string& name, WindowBuilder builder) {
  std::lock_guard<std::mutex> hold(TheInterfaces().lock);
  // A second registration under the same name replaces the first.
  TheInterfaces().windows[name] = std::move(builder);
}

void RegisterViewInterface(const std::string& name, ViewBuilder builder) {
  std::lock_guard<std::mutex> hold(TheInterfaces().lock);
  TheInterfaces().views[name] = std::move(builder);
}

bool HasInterface(const std::string& name) {
  std::lock_guard<std::mutex> hold(TheInterfaces().lock);
  return TheInterfaces().windows.count(name) != 0 || TheInterfaces().views.count(name) != 0;
}

// ---- WindowController ----

WindowController::WindowController(std::string windowNibName) : nibName_(std::move(windowNibName)) {}

WindowController::~WindowController() {
  if (window_ && window_->NextResponder() == this) window_->SetWindowController(nullptr);
}

Window* WindowController::GetWindow() {
  if (!loaded_) {
    // Set before loading, so a GetWindow call from a hook or the builder returns the current
    // window, perhaps null, instead of recursing. A failed load is not tried again.
    loaded_ = true;
    // Holds a reference until the hooks are done, in case one of them drops the last other
    // reference.
    ui::Ref<WindowController> hold(this);
    WindowWillLoad();
    LoadWindow();
    AwakeFromNib();
    WindowDidLoad();
  }
  return window_.get();
}

void WindowController::LoadWindow() {
  WindowBuilder builder;
  {
    // Only the copy is made under the lock. std::mutex is not recursive, so a builder that
    // registers or loads another interface would deadlock if it ran inside.
    std::lock_guard<std::mutex> hold(TheInterfaces().lock);
    builder = Find(TheInterfaces().windows, nibName_);
  }
  if (!builder) {
    Log("pk: no window interface named \"" + nibName_ + "\"");
    return;
  }
  auto w = builder(*this);
  if (w) SetWindow(w.get());
}

void WindowController::SetWindow(Window* window) {
  // The old window is detached only while its next responder is still this controller, which
  // leaves a window since taken over by another one alone.
  if (window_ && window_->NextResponder() == this) window_->SetWindowController(nullptr);
  window_ = window;
  // A window set directly counts as loaded, so a later GetWindow skips the builder and the load
  // hooks.
  loaded_ = true;
  if (window_) window_->SetWindowController(this);
}

void WindowController::ShowWindow() {
  if (Window* w = GetWindow()) w->MakeKeyAndOrderFront();
}

void WindowController::Close() {
  // Reads the field rather than calling GetWindow, so closing never builds a window.
  if (window_) window_->Close();
}

// ---- ViewController ----

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}
ViewController::ViewController(std::string nibName, const ui::Class* cls)
    : Responder(cls ? cls : ui::Object::RootClass()), nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
  if (view_ && view_->NextResponder() == this) view_->SetNextResponder(nullptr);
}

View* ViewController::GetView() {
  if (!loaded_) {
    loaded_ = true;
    ui::Ref<ViewController> hold(this);
    LoadView();
    AwakeFromNib();
    ViewDidLoad();
  }
  return view_.get();
}

void ViewController::LoadView() {
  ViewBuilder builder;
  {
    std::lock_guard<std::mutex> hold(TheInterfaces().lock);
    builder = Find(TheInterfaces().views, nibName_);
  }
  if (!builder) {
    Log("pk: no view interface named \"" + nibName_ + "\"");
    return;
  }
  auto v = builder(*this);
  if (v) SetView(v.get());
}

void ViewController::SetView(View* view) {
  view_ = view;
  loaded_ = true;
}

// ---- Document ----

Document::Document() = default;
Document::~Document() = default;

namespace {
void NotImplemented(ui::Ref<Error>* error) {
  if (error) *error = Error::Create(kOSStatusErrorDomain, kUnimplementedErrorCode, "not implemented");
}
}  // namespace

std::optional<std::vector<uint8_t>> Document::DataOfType(const std::string&, ui::Ref<Error>* error) {
  NotImplemented(error);
  return std::nullopt;
}

// The base reads nothing and reports success, with the same error for a
// caller that asks.
bool Document::ReadFromData(const std::vector<uint8_t>&, const std::string&, ui::Ref<Error>* error) {
  NotImplemented(error);
  return true;
}

}  // namespace pk
