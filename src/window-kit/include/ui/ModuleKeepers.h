// The user-interface modules the window kit loads by file name on first use
// (side tab bars, the side panels, the toolstrip, the page thumbnails, the
// property inspector, the panel manager and the command set). Each function
// loads its module once, resolves its export of the same name once and
// forwards to it; a module or export that is missing gives no object (and
// the release functions then do nothing). A failed load is tried again by
// the next call. Main thread only.
#pragma once

#include <limits>
#include <string>

#include "bl/BLDocument.h"
#include "pk/Graphics.h"
#include "pk/View.h"
#include "ui/CommandManagerMac.h"
#include "ui/ToolbarRegistration.h"
#include "ui/WindowKitApi.h"

namespace pk {
class Toolbar;
}

namespace UI {

class IDocumentController;

// What a side bar may announce of its width. A bar that keeps the defaults
// has no limit: the smallest positive normal float stands for no minimum,
// the largest float for no maximum, wherever they are compared.
class WINDOW_KIT_API SideBarWidthLimits {
 public:
  static constexpr float kNoMinWidth = std::numeric_limits<float>::min();
  static constexpr float kNoMaxWidth = std::numeric_limits<float>::max();
  virtual ~SideBarWidthLimits();
  virtual float minWidth() const { return kNoMinWidth; }
  virtual float maxWidth() const { return kNoMaxWidth; }
};

// What a side panel answers when it has set-up and tear-down of its own;
// the side tab bar sends initialize to every panel that answers it.
class InitializeProtocol {
 public:
  virtual ~InitializeProtocol() = default;
  virtual void initialize() = 0;
  virtual void deinitialize() = 0;
};

// A side tab bar of the side-tabs module: panels under caption keys, one
// selected, and the width limits the main window's split view keeps to.
class WINDOW_KIT_API SideTabBar : public pk::View, public SideBarWidthLimits {
 public:
  using pk::View::View;
  virtual void SetMinWidth(float width) = 0;
  virtual void SetMaxWidth(float width) = 0;
  // Retitles the header and asks every panel that localises itself.
  virtual void Localize() = 0;
  virtual void Initialize() = 0;
  virtual void Deinitialize() = 0;
  virtual void SetBackgroundColor(pk::Color color) = 0;
  virtual void SetTextColor(pk::Color color) = 0;
  virtual void SetBorderColor(pk::Color color) = 0;
  virtual void AddSideBar(pk::View* panel, const std::string& key) = 0;
  virtual void SelectSideBar(const std::string& key) = 0;
  // Null for a key the bar lacks.
  virtual pk::View* GetSideBarForId(const std::string& key) = 0;
  // The selected page's key; empty when none is.
  virtual std::string GetSelectedSideBarId() const = 0;
  virtual void InitializeToolbars() = 0;
};

// The comment review panel's extra calls.
class WINDOW_KIT_API ReviewPanel {
 public:
  virtual ~ReviewPanel();
  virtual void SetPdfViewController(IDocumentController* controller) = 0;
  virtual void RefreshNSColorPanel() = 0;
};

// The page-thumbnails panel's controller.
class WINDOW_KIT_API DocumentPreviewController : public ui::Object {
 public:
  using ui::Object::Object;
  virtual void SetDocument(SODetails::BasicServiceObjectPtr<BLDocument> document) = 0;
  virtual pk::View* GetDocumentPreviewSource() = 0;
};

// The toolstrip: the window's toolbar with its commands.
class WINDOW_KIT_API Toolstrip : public ui::Object {
 public:
  using ui::Object::Object;
  virtual void InitializeWithCommandManager(CommandManagerMac* manager) = 0;
  virtual void Deinitialize() = 0;
  // The platform toolbar the window shows.
  virtual pk::Toolbar* PlatformToolbar() = 0;
  virtual void DisabledToolbarMenuItems() = 0;
  // Where the toolbar's customisation sheet hangs.
  virtual pk::Rect PositionCustomizationSheet(pk::Rect proposed) = 0;
};

// Keepers look in this folder before the application's own (tests point it
// at their fixtures; empty: only the application's folders).
WINDOW_KIT_API void SetModuleKeeperFolder(const std::string& folder);

WINDOW_KIT_API SideTabBar* CreateSideTabs(pk::Rect frame);
WINDOW_KIT_API void ReleaseSideTabs(SideTabBar* bar);

WINDOW_KIT_API pk::View* CreateCommentsPanel();
WINDOW_KIT_API void ReleaseCommentsPanel(pk::View* panel);
WINDOW_KIT_API const char* GetCommentsPanelCaptionID();
// The comments panel's application-wide input handlers.
WINDOW_KIT_API void BLInitCommentsPanelInputeHandlers();
WINDOW_KIT_API void BLDoneCommentsPanelInputHandlers();

WINDOW_KIT_API Toolstrip* CreateToolstrip();
WINDOW_KIT_API void ReleaseToolstrip(Toolstrip** toolbar);
// The toolstrip's registry of item descriptions, and new registration items
// that the caller owns until it inserts them.
WINDOW_KIT_API ui::Object* GetToolbarRegistrationProtocol();
WINDOW_KIT_API ui::Object* CreateToolbarRegistrationItemProtocol(ToolbarItemTypes type, const ToolbarItemCreateCtx* ctx);
WINDOW_KIT_API ui::Object* CreateToolbarRegistrationItemProtocolWith(ToolbarItemTypes type,
                                                                     const ToolbarItemCreateExtendedCtx* ctx);

WINDOW_KIT_API DocumentPreviewController* CreateDocumentPreviewPanelController(IDocumentController* controller);
WINDOW_KIT_API void ReleaseDocumentPreviewPanelController(DocumentPreviewController** controller);
WINDOW_KIT_API const char* GetDocumentPreviewPanelCaptionID();

WINDOW_KIT_API pk::View* CreateRecentsPanel();
WINDOW_KIT_API void ReleaseRecentsPanel(pk::View* panel);
WINDOW_KIT_API const char* GetRecentsPanelCaptionID();

WINDOW_KIT_API pk::View* CreateFindPanel();
WINDOW_KIT_API void ReleaseFindPanel(pk::View* panel);
WINDOW_KIT_API const char* GetFindPanelCaptionID();

WINDOW_KIT_API pk::View* CreateOutlinePanel();
WINDOW_KIT_API void ReleaseOutlinePanel(pk::View* panel);
WINDOW_KIT_API const char* GetOutlinePanelCaptionID();

// turn-panel.so: the rotate-pages panel of the right side bar, and its two
// command classes, registered for per-window managers once.
WINDOW_KIT_API pk::View* CreateTurnPanel();
WINDOW_KIT_API void ReleaseTurnPanel(pk::View* panel);
WINDOW_KIT_API const char* GetTurnPanelCaptionID();
WINDOW_KIT_API void RegisterTurnPanelCommands();

WINDOW_KIT_API ui::Object* CreateInspectorPanel(CommandManagerMac* manager);
WINDOW_KIT_API void ReleaseInspectorPanel(ui::Object* inspector);

// The panel manager, made once by the application and released by it.
WINDOW_KIT_API ui::Object* CreatePanelsManager();
WINDOW_KIT_API ui::Object* GetPanelsManager();
WINDOW_KIT_API void ReleasePanelsManager();

WINDOW_KIT_API CommandManagerMac* CreateCommandManager();
WINDOW_KIT_API void ReleaseCommandManager(CommandManagerMac** manager);
// Managers initialised later make instances of the class; a second
// registration of an atom replaces its class and kind.
WINDOW_KIT_API void RegisterCommandClass(const ui::Class* cls, unsigned int atom, CommandManagerIdType type);
// Managers already initialised keep their instances (plug-ins withdraw
// their classes before they are unloaded).
WINDOW_KIT_API void UnregisterCommandClass(unsigned int atom);
WINDOW_KIT_API bool IsCommandClassRegistred(unsigned int atom);
// The application's global command manager; null when the command set has
// none.
WINDOW_KIT_API CommandManagerMac* GetGlobalCommandManager();
// The manager of the main window that shows the view; null when the view,
// its window or a main window controller is missing.
WINDOW_KIT_API CommandManagerMac* GetCommandManagerForView(pk::View* view);

}  // namespace UI
