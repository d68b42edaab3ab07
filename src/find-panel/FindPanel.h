// The search panel module: its show/hide command, what the start-up adds
// to the main menu and the toolbar through the bridge record, and the
// table of live panels behind the exports.
#pragma once

#include <cstdint>

#include "ui-command-base/CommandBase.h"
#include "ui/UiBridge.h"

namespace UI {

class SearchBarView;

inline constexpr const char* kFindPanelCaptionId = "PanelSearchCaption";
inline constexpr const char* kFindCommandName = "CommandShowHideSearchPanel";
inline constexpr const char* kZoomItemIdentifier = "WindowZoom";
inline constexpr int kEditMenuLeastItems = 4;
inline constexpr int kFindItemIndex = 2;

// The registration state: 0 registered; 2 no bridge record or a part of it
// missing; 8 the Edit menu too short or no zoom item in the toolbar.
inline constexpr int32_t kFindRegistered = 0;
inline constexpr int32_t kFindNoBridge = 2;
inline constexpr int32_t kFindNoPlace = 8;

class CommandShowHideSearchPanel : public CommandShowHideSideBarPanel {
 public:
  static const ui::Class* BaseClass();
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override;
  void onDocumentClosed() override;
  void SetViewStateMode(int32_t mode) override;
  void clearContent() override {}
  SearchBarView* searchPanel() const;

  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;
};

// What the module's start-up does with a record (null: state 2); the
// result becomes the registration state.
int32_t InitializeFindPanelModule(IUiBridge* bridge);
int32_t FindPanelRegistrationState();
void SetFindPanelRegistrationState(int32_t state);
// The exports make panels when the state is 0, and also when only the
// toolbar step failed: the Edit menu's item already shows the panel.
bool FindPanelMenuReady();

pk::View* CreateFindPanelView();
void ReleaseFindPanelView(pk::View* view);
const char* FindPanelCaptionId();
// Panels the exports made and have not released.
std::size_t LiveFindPanels();

}  // namespace UI
