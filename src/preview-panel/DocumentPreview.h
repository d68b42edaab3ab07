// The page thumbnails panel: its scroll view (one cell per page in a
// bottom-up column, page 1 at the top), the controller that lays the cells
// out, follows the document and its view and goes to a clicked page, the
// show/hide command, and the module's start-up through the bridge record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PagePreviewBuilder.h"
#include "PageView.h"
#include "bl/BLDocument.h"
#include "pk/ScrollViews.h"
#include "service-common/service_object.h"
#include "ui-command-base/CommandBase.h"
#include "ui/ModuleKeepers.h"
#include "ui/PageRenderWindow.h"
#include "ui/UiBridge.h"

class DocumentPreviewController;

namespace UI {

inline constexpr const char* kPreviewPanelCaptionId = "ButtonPagePreviewCaption";
inline constexpr const char* kPreviewCommandName = "CommandShowHidePagePreviewPanel";
inline constexpr const char* kPreviewAnchorKey = "MenuShowBookmarksCaption";
inline constexpr const char* kPreviewMenuKey = "MenuShowPagePreviewCaption";
inline constexpr const char* kPreviewShowKey = "ToolbarShowPageThumbnailsCaption";
inline constexpr const char* kPreviewHideKey = "MenuHidePagePreviewCaption";
inline constexpr const char* kPreviewImageName = "tb-preview";
inline constexpr const char16_t* kPreviewKeyEquivalent = u"2";
inline constexpr const char* kPreviewFolderPrefix = "PageThumbnailFor_";

// The registration state: 0 registered; 2 no bridge record or a part of it
// missing; 8 the View menu has no bookmarks item to follow.
inline constexpr int32_t kPreviewRegistered = 0;
inline constexpr int32_t kPreviewNoBridge = 2;
inline constexpr int32_t kPreviewNoAnchor = 8;

// Layout of the column.
inline constexpr double kPreviewDrawSide = 200.0;
inline constexpr double kFirstOriginYShift = 14.0;
// The annotation change that leaves the pictures as they are.
inline constexpr int kAnnotOperationUntouched = 3;

// One name within a file name's 255 bytes: "/" and control characters
// become "_", and the text is cut on a whole UTF-8 sequence.
std::string SafeFileNamePart(const std::string& utf8, std::size_t maxBytes);
// The thumbnail folder's name for a document title (empty: none).
std::string PreviewFolderName(const std::wstring& title, const std::string& unique);

class CommandShowHidePagePreviewPanel : public CommandShowHideSideBarPanel {
 public:
  static const ui::Class* BaseClass();
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void updateContent() override;
  void clearContent() override;
  pk::View* _DocumentPreview() const { return _getPanelView(); }

  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;
};

// What the module's start-up does with a record (null: state 2).
int32_t InitializePreviewPanelModule(IUiBridge* bridge);
int32_t PreviewPanelRegistrationState();
void SetPreviewPanelRegistrationState(int32_t state);

}  // namespace UI

// The scrolling surface; its document view holds the cells.
class DocumentPreview : public pk::ScrollView {
 public:
  static ui::Ref<DocumentPreview> Create(pk::Rect frame);
  void setController(DocumentPreviewController* controller) { controller_ = controller; }
  DocumentPreviewController* controller() const { return controller_; }

  pk::Rect getBoundsUniversal() const;
  void setBoundsUniversal(pk::Rect bounds);
  pk::Size getUniversalContentSize() const;
  void setUniversalContentSize(pk::Size size);
  pk::Point _getUniversalContentOffset() const;
  void _setUniversalContentOffset(pk::Point offset);
  pk::Point _calculateNewScrollOrigin() const;
  void universalScrollsToTop();
  std::vector<UI::BackgroundPageView*> universalSubviews() const;
  void setUniversalSubviews(const std::vector<ui::Ref<UI::BackgroundPageView>>& cells);
  void cleenUniversalSubviews();
  pk::View* _getUniversalPagesParentView() const { return DocumentView(); }
  void updateContent();
  void clearContent();
  // Shown: in a side tab bar and neither it nor an ancestor hidden.
  bool isOpen() const;

 protected:
  explicit DocumentPreview(pk::Rect frame);

 private:
  DocumentPreviewController* controller_ = nullptr;
};

class DocumentPreviewController : public UI::DocumentPreviewController, public UI::PageViewControllerProtocol {
 public:
  // The scroll view made in code, then the window's document controller
  // (a render window; null: no document view to follow).
  static ui::Ref<DocumentPreviewController> Create(UI::IDocumentController* controller);

  void SetDocument(SODetails::BasicServiceObjectPtr<BLDocument> document) override;
  pk::View* GetDocumentPreviewSource() override { return preview_.get(); }
  void setDocument(const SODetails::ServiceObjectWeakReference* document);
  void updateContent();
  void clearContent();
  DocumentPreview* documentPreview() const { return preview_.get(); }
  UI::PagePreviewBuilder* pagePreviewBuilder() const { return builder_.get(); }

  // PageViewControllerProtocol.
  void mouseDown(const pk::Event& e, UI::PageView* view) override;
  void mouseUp(const pk::Event&, UI::PageView*) override {}
  void rightMouseDown(const pk::Event&, UI::PageView*) override {}
  void rightMouseUp(const pk::Event&, UI::PageView*) override {}
  uint32_t activePageIndex() const override { return activePageIndex_; }

  // The handlers, as the document and its view call them (main thread).
  void _OnFocusPageChanged(uint32_t page);
  void _OnViewStateChanged(uint32_t state);
  void _OnAnnotChanged(int operation, uint32_t page);
  void _OnPagesChanged();
  void _OnDocumentViewCreated();
  void _DocumentPreviewGo2PageNumber(uint32_t number);
  void _LoadVisiblePages();
  double _GetContentWidth() const;

 protected:
  DocumentPreviewController();
  ~DocumentPreviewController() override;

 private:
  void _InitComplete(UI::IDocumentController* controller);
  bool _IsInitialized() const;
  void _InitPagesForDocument(BLDocument* document);
  void _RefreshPagesForDocument();
  void _LayoutContentViews(bool refresh, double* height);
  void _DocumentPreviewGo2PageView(UI::BackgroundPageView* cell);
  void _Subscribe2View();
  void _UnsubscribeFromView();
  void _Subscribe2DocumentViewController();
  void _UnsubscribeFromDocumentViewController();
  void _Subscribe2Document(BLDocument* document);
  void _UnsubscribeFromDocument();
  void _SynchronizedViewFrameDidChange();
  void _NullLastFrame() { lastFrame_ = {}; }
  void _DropBuilder();
  // Runs fn on the main thread while this controller lives.
  void _OnMain(std::function<void()> fn);

  ui::Ref<DocumentPreview> preview_;
  std::unique_ptr<UI::PagePreviewBuilder> builder_;
  SOEvent::Subscriptions documentSubscriptions_;
  SODetails::ServiceObjectWeakReference documentWeak_;
  pk::Rect lastFrame_{};
  UI::PageRenderWindow* documentViewController_ = nullptr;
  std::shared_ptr<SOEvent::SubscriptionBase> onFocusPageChanged_;
  std::shared_ptr<bool> onDocumentViewCreated_;
  std::shared_ptr<SOEvent::SubscriptionBase> onViewStateChanged_;
  uint32_t activePageIndex_ = UI::kNoPage;
  uint64_t boundsToken_ = 0;
  uint64_t frameToken_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace UI {
// The exports' work: null, or nothing, unless the start-up succeeded.
::DocumentPreviewController* CreatePreviewController(IDocumentController* controller);
void ReleasePreviewController(UI::DocumentPreviewController** controller);
const char* PreviewPanelCaptionId();
}  // namespace UI
