// The bookmarks panel of the left side bar: the panel, its scroll view, the
// outline of the document's bookmarks with its data source, the show/hide
// command, and the module's start-up through the bridge record.
#pragma once

#include <cstdint>
#include <memory>

#include "BookmarkTreeModel.h"
#include "pk/ScrollViews.h"
#include "pk/View.h"
#include "ui-command-base/CommandBase.h"
#include "ui/DocumentViewController.h"
#include "ui/UiBridge.h"

namespace UI {

inline constexpr const char* kOutlinePanelCaptionId = "ButtonBookmarksCaption";
inline constexpr const char* kBookmarksCommandName = "CommandShowHideBookmarksPanel";
inline constexpr const char* kRulerItemKey = "MenuShowRulerCaption";
inline constexpr const char* kSearchButtonIdentifier = "CommandShowHideSearchPanel";

// The registration state: 0 registered; 2 no bridge record or a part of it
// missing; 8 no ruler item in the View menu or no search button.
inline constexpr int32_t kOutlineRegistered = 0;
inline constexpr int32_t kOutlineNoBridge = 2;
inline constexpr int32_t kOutlineNoPlace = 8;

// The window's document view controller as the model's owner needs it.
class DocumentViewControllerLink : public BookmarkViewController {
 public:
  explicit DocumentViewControllerLink(PDFDocumentViewController* controller) : controller_(controller) {}
  SODetails::BasicServiceObjectPtr<BLDocument> getDocumentWeak() const override;
  void executeAction(_PDActionRec* action) override;
  void goToDestination(_PDDestRec* destination) override;

 private:
  ui::Ref<PDFDocumentViewController> controller_;
};

class BookmarksDataSource : public pk::OutlineViewDataSource {
 public:
  BookmarksDataSource();
  ~BookmarksDataSource() override;
  BaseNode* rootNode() const { return root_.get(); }
  void setRootNode(BaseNode* root);

  long NumberOfChildrenOfItem(pk::OutlineView*, ui::Object* item) override;
  ui::Object* ChildOfItem(pk::OutlineView*, long index, ui::Object* item) override;
  bool IsItemExpandable(pk::OutlineView*, ui::Object* item) override;
  std::u16string ObjectValueForTableColumnByItem(pk::OutlineView*, pk::TableColumn*, ui::Object* item) override;

 private:
  ui::Ref<BaseNode> root_;
};

class BookmarksOutlineView : public LeftSideBarOutlineView {
 public:
  static ui::Ref<BookmarksOutlineView> Create();
  // The base's set-up, then the view is its own target.
  void initialize();

  // A new model of the controller's document, shown with its open
  // top-level items expanded.
  void setBookmarksDataSourceFor(PDFDocumentViewController* controller);
  // The same with a controller of the caller's own.
  void setBookmarksDataSourceWith(std::shared_ptr<BookmarkViewController> controller);
  void clearContent();

  const std::shared_ptr<BookmarkTreeModelWraper>& bookmarkWraper() const { return wraper_; }
  BookmarksDataSource* bookmarksDataSource() const { return source_.get(); }

  pk::Cell* PreparedCellAtColumnRow(int column, int row) override;
  void KeyDown(const pk::Event& e) override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;
  void _bookmarkAction();

  static constexpr const char* kColumnIdentifier = "Col1";
  static constexpr double kColumnMinWidth = 150;
  static constexpr uint16_t kReturnKeyCode = 36;
  static constexpr double kLevelOffset = 1;

 protected:
  BookmarksOutlineView();
  ~BookmarksOutlineView() override;

 private:
  void _setBookmarksDataSource();
  std::shared_ptr<BookmarkTreeModelWraper> wraper_;
  std::shared_ptr<BookmarksDataSource> source_;
};

class BookmarkScrollView : public pk::ScrollView {
 public:
  static ui::Ref<BookmarkScrollView> Create(pk::Rect frame);
  BookmarksOutlineView* outlineView() const { return outline_.get(); }
  void clearContent();
  void updateContentFor(PDFDocumentViewController* controller);
  void fitOutline();

  static constexpr pk::Rect kOutlineFrame{{0, 0}, {150, 300}};

 protected:
  explicit BookmarkScrollView(pk::Rect frame);

 private:
  ui::Ref<BookmarksOutlineView> outline_;
};

class BookmarkPanel : public pk::View {
 public:
  static ui::Ref<BookmarkPanel> Create(pk::Rect frame);
  BookmarkScrollView* bookmarkScrollView() const { return scroll_.get(); }
  double border() const { return border_; }
  void clearContent();
  void updateContentFor(PDFDocumentViewController* controller);

  static constexpr double kBorder = 20.0;
  static constexpr double kScrollBorderWidth = 0.5;
  static constexpr pk::Color kBackground{0.8902, 0.9059, 0.9294, 1.0};

 protected:
  explicit BookmarkPanel(pk::Rect frame);
  ~BookmarkPanel() override;

 private:
  void _layoutSubView();
  double border_ = kBorder;
  ui::Ref<BookmarkScrollView> scroll_;
  pk::NotificationCenter::Token frameToken_ = 0;
};

class CommandShowHideBookmarksPanel : public CommandShowHideSideBarPanel {
 public:
  static const ui::Class* BaseClass();
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void updateContent() override;
  void clearContent() override;
  BookmarkPanel* bookmarkPanel() const;

  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;
};

// What the module's start-up does with a record (null: state 2).
int32_t InitializeOutlinePanelModule(IUiBridge* bridge);
int32_t OutlinePanelRegistrationState();
void SetOutlinePanelRegistrationState(int32_t state);

pk::View* CreateOutlinePanelView();
void ReleaseOutlinePanelView(pk::View* view);
const char* OutlinePanelCaptionId();
std::size_t LiveOutlinePanels();

// The localized key of a menu item the menu library made; empty for any
// other item.
std::string MenuItemLocalizedKey(pk::MenuItem* item);

}  // namespace UI
