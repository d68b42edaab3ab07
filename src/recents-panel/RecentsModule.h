// The recent documents module: its show/hide command, what its start-up adds
// to the View menu and the toolbar through the bridge record, and the live
// panels behind the exports.
#pragma once

#include <cstdint>

#include "ui-command-base/CommandBase.h"
#include "ui/UiBridge.h"

namespace UI {

inline constexpr const char* kRecentsPanelCaptionId = "TabBarRecentDocumentsCaption";
inline constexpr const char* kRecentsCommandName = "CommandShowHideRecentDocumentsPanel";
inline constexpr const char* kRecentsAnchorKey = "MenuShowPagePreviewCaption";
inline constexpr const char* kRecentsShowKey = "MenuViewShowRecentDocumentsPanelCaption";
inline constexpr const char* kRecentsHideKey = "MenuViewHideRecentDocumentsPanelCaption";
inline constexpr const char* kRecentsImageName = "view-recent";
inline constexpr const char16_t* kRecentsKeyEquivalent = u"3";

// The registration state: 0 registered; 2 no bridge record or a part of it
// missing; 8 the View menu has no page-thumbnails item to follow.
inline constexpr int32_t kRecentsRegistered = 0;
inline constexpr int32_t kRecentsNoBridge = 2;
inline constexpr int32_t kRecentsNoAnchor = 8;

class CommandShowHideRecentDocumentsPanel : public CommandShowHideSideBarPanel {
 public:
  static const ui::Class* BaseClass();
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Initialize() override;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;

  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;
};

// What the module's start-up does with a record (null: state 2).
int32_t InitializeRecentsPanelModule(IUiBridge* bridge);
int32_t RecentsPanelRegistrationState();
void SetRecentsPanelRegistrationState(int32_t state);
// The load-time start: registration, then the manager when it succeeded (a
// manager that cannot be made is logged; its panels then show no tiles).
void StartRecentsPanelModule(IUiBridge* bridge);
void FinishRecentsPanelModule();

pk::View* CreateRecentsPanelView();
void ReleaseRecentsPanelView(pk::View* view);
const char* RecentsPanelCaptionId();
std::size_t LiveRecentsPanels();

}  // namespace UI
