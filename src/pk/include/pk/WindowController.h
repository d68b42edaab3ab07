// Window and view controllers. Their interfaces are built in code: the
// interface name a controller is made with picks the builder registered
// under that name. Loading runs AppKit's order: windowWillLoad, the
// builder, awakeFromNib, windowDidLoad (loadView, awakeFromNib,
// viewDidLoad for views).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "pk/View.h"
#include "pk/Window.h"

namespace pk {

class WindowController;
class ViewController;

using WindowBuilder = std::function<ui::Ref<Window>(WindowController& owner)>;
using ViewBuilder = std::function<ui::Ref<View>(ViewController& owner)>;

// A later registration under a name replaces the earlier one.
PK_API void RegisterWindowInterface(const std::string& name, WindowBuilder builder);
PK_API void RegisterViewInterface(const std::string& name, ViewBuilder builder);
PK_API bool HasInterface(const std::string& name);

class PK_API WindowController : public Responder {
 public:
  explicit WindowController(std::string windowNibName = {});
  const std::string& WindowNibName() const { return nibName_; }
  // Loads the window on the first call; null when the interface has no
  // builder (logged once).
  Window* GetWindow();
  bool IsWindowLoaded() const { return loaded_; }
  // Takes the window over: it becomes the next responder of the window.
  void SetWindow(Window* window);
  void ShowWindow();
  void Close();

  virtual void WindowWillLoad() {}
  virtual void LoadWindow();
  virtual void AwakeFromNib() {}
  virtual void WindowDidLoad() {}

 protected:
  ~WindowController() override;

 private:
  std::string nibName_;
  ui::Ref<Window> window_;
  bool loaded_ = false;
};

class PK_API ViewController : public Responder {
 public:
  explicit ViewController(std::string nibName = {});
  // A controller of a class of its own, whose methods answer messages
  // (an observer's notices, actions) sent by selector.
  ViewController(std::string nibName, const ui::Class* cls);
  const std::string& NibName() const { return nibName_; }
  View* GetView();
  bool IsViewLoaded() const { return loaded_; }
  void SetView(View* view);

  virtual void LoadView();
  virtual void AwakeFromNib() {}
  virtual void ViewDidLoad() {}

 protected:
  ~ViewController() override;

 private:
  std::string nibName_;
  ui::Ref<View> view_;
  bool loaded_ = false;
};

// The document architecture's base: reading and writing do nothing until
// a subclass says otherwise.
class PK_API Document : public Responder {
 public:
  Document();
  // The document's bytes of a type; none by default (error: not
  // implemented, when one is asked for).
  virtual std::optional<std::vector<uint8_t>> DataOfType(const std::string& type, ui::Ref<Error>* error);
  virtual bool ReadFromData(const std::vector<uint8_t>& data, const std::string& type, ui::Ref<Error>* error);
  virtual void WindowControllerDidLoadNib(WindowController*) {}
  static bool AutosavesInPlace() { return false; }

 protected:
  ~Document() override;
};

inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
// The platform's "unimplemented" status.
inline constexpr long kUnimplementedErrorCode = -4;

}  // namespace pk
