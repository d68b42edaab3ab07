// The application delegate's store of main windows, as modules that do not
// link the window kit (the "BLUIGateway" service) reach it: the shared
// application's delegate answers mainWindowStore when it derives from
// MainWindowStoreOwner. Main thread only.
#pragma once

#include <cstdint>

// Type identity must hold across modules: these are cast to at run time.
#define ORLO_STORE_API __attribute__((visibility("default")))

namespace UI {

class ORLO_STORE_API StoreDocumentViewController {
 public:
  virtual ~StoreDocumentViewController() = default;
  virtual bool isDocumentLoaded() const = 0;
};

class ORLO_STORE_API StoreCommandManager {
 public:
  virtual ~StoreCommandManager() = default;
  // Runs the command of that class-name atom, if the manager has one.
  virtual void executeCommandByClassName(uint32_t classAtom, void* param) = 0;
};

// A main window's controller.
class ORLO_STORE_API StoreWindow {
 public:
  virtual ~StoreWindow() = default;
  // Null when the window has no document view controller or manager.
  virtual StoreDocumentViewController* getPDFDocumentViewController() = 0;
  virtual StoreCommandManager* getCommandManager() = 0;
};

class ORLO_STORE_API MainWindowStoreProtocol {
 public:
  virtual ~MainWindowStoreProtocol() = default;
  // The current main window; null when none is open.
  virtual StoreWindow* currentWindow() = 0;
};

// What the application delegate adds; null before the first window.
class ORLO_STORE_API MainWindowStoreOwner {
 public:
  virtual ~MainWindowStoreOwner() = default;
  virtual MainWindowStoreProtocol* mainWindowStore() = 0;
};

}  // namespace UI
