// Keeps the layout, page-fit and zoom commands of main windows that show no
// document in step with the stored defaults, so that an empty window's menus
// and toolbar show what the user chose. Exported for the application (its
// first window, a closed document) and the preferences window.
#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/CommandManagerMac.h"
#include "ui/WindowKitApi.h"

namespace UI {

// The atom no command class has.
inline constexpr uint32_t kInvalidCommandAtom = 0xFFFFFFFFu;

// The stored page layouts and page fits, as the settings keep them.
enum class DocumentViewState : int64_t { Single = 0, Facing = 1, Continuous = 2, FacingContinuous = 3, Flipper3D = 4 };
enum class PageViewState : int64_t { ActualSize = 0, FitPage = 1, FitWidth = 2 };

// The application's main windows, by identifier in opening order.
class WINDOW_KIT_API MainWindowStoreProtocol {
 public:
  virtual ~MainWindowStoreProtocol();
  virtual size_t windowCount() const = 0;
  virtual std::vector<uint32_t> windowIdStore() const = 0;
  // Null for an identifier it does not hold.
  virtual MainWindowControllerProtocol* windowControllerById(uint32_t id) const = 0;
  // The window that shows the file, brought forward when asked; null when
  // no window shows it.
  virtual MainWindowControllerProtocol* windowControllerByFilePath(const std::string& path, bool needShowIfFound) {
    (void)path;
    (void)needShowIfFound;
    return nullptr;
  }
  // The current main window; null when none is open.
  virtual MainWindowControllerProtocol* currentWindow() const { return nullptr; }
  // Called with the previous and the new current window whenever the
  // current one changes; a store that does not tell gives an empty
  // connection.
  using CurrentWindowChangedSlot =
      std::function<void(MainWindowControllerProtocol* previous, MainWindowControllerProtocol* now)>;
  virtual boost::signals2::connection subscribeOnCurrentWindowChanged(CurrentWindowChangedSlot slot) {
    (void)slot;
    return {};
  }
};

// The store the application keeps (not held); null when it has none.
WINDOW_KIT_API void SetMainWindowStore(MainWindowStoreProtocol* store);
WINDOW_KIT_API MainWindowStoreProtocol* GetMainWindowStore();

// The layout command of a stored layout; the 3D flip only when allowed,
// anything else the invalid atom.
WINDOW_KIT_API uint32_t _DocViewStateCommandAtom(int64_t state, bool allow3DFlip);
WINDOW_KIT_API uint32_t _PageViewStateCommandAtom(int64_t state);

// Runs the command of the atom in a window that shows no document; a window
// with a document keeps what it shows.
WINDOW_KIT_API void _UpdateViewCmdState(uint32_t atom, MainWindowControllerProtocol* controller);
WINDOW_KIT_API void _UpdatePageViewCmdStateDefault(MainWindowControllerProtocol* controller);
WINDOW_KIT_API void _UpdateDocViewCmdStateDefault(MainWindowControllerProtocol* controller);
WINDOW_KIT_API void _UpdateDocZoomCmdStateDefault(MainWindowControllerProtocol* controller);
// The same in every main window of the store, in its order.
WINDOW_KIT_API void _UpdateAllWindowViewCmdState(uint32_t atom);

}  // namespace UI
