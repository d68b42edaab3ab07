// The comments list as the user meets it: the outline view that shows the
// data source's tree, keeps it in step with the document's annotation
// events and the view's focused annotation, and turns clicks, keys and its
// context menu into document commands; and the side-bar page around it with
// its reply, delete, previous and next buttons, expand and collapse, and the
// progress bar of a running build. Main thread, except where said.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pk/Controls.h"
#include "pk/Menu.h"
#include "pk/NotificationCenter.h"
#include "pk/ScrollViews.h"
#include "ui/CommentsListData.h"
#include "ui/PanelContents.h"
#include "ui/SideBarNodes.h"

namespace SOEvent {
class SubscriptionBase;
}  // namespace SOEvent

namespace UI {

class UIInvokerProtocol;
class CommandManagerMac;

// The invoker that hands work back to the main thread: the application's,
// set at start-up (null: the hand-overs are skipped).
WINDOW_KIT_API UIInvokerProtocol* GetGlobalInvoker();
WINDOW_KIT_API void SetGlobalInvoker(UIInvokerProtocol* invoker);

inline constexpr const char* kStartUpdateItemsOnPage = "StartUpdateItemsOnPage";
inline constexpr const char* kNeedCancelUpdateItemsCommentsList = "NeedCancelUpdateItemsCommentsList";
inline constexpr const char* kCommentsListCaptionKey = "ButtonCommentsListCaption";

class CommentsListOutlineViewDelegate {
 public:
  virtual ~CommentsListOutlineViewDelegate() = default;
  virtual void commentsListOutlineViewItemDidExpand() {}
  virtual void commentsListOutlineViewItemDidCollapse() {}
  virtual void commentsListOutlineViewSelectionDidChange() {}
  virtual void commentsListOutlineViewItemDidRemove() {}
  virtual void commentsListOutlineViewDidCancelUpdateProgressing() {}
  virtual void commentsListOutlineViewDidChangeUpdateProgressingState() {}
  virtual void commentsListOutlineViewDidReloadData() {}
};

class WINDOW_KIT_API CommentsListOutlineView : public LeftSideBarOutlineView, public CommentsListOutlineViewProtocol {
 public:
  static ui::Ref<CommentsListOutlineView> Create(pk::Rect frame = {});
  void initialize();

  // CommentsListOutlineViewProtocol.
  bool inUpdateProgressing() const override { return inUpdateProgressing_.load(); }
  bool isListCreated() const override { return isListCreated_; }
  void setCommentsListOutlineViewDataSourceWithPdfViewController(PDFDocumentViewController* controller,
                                                                ui::Object* observer) override;
  void updateListDataTreeInBackground() override;
  void performUpdateListDataTreeInBackground() override;
  void _commentsListAction() override;

  // Waits for a running build or update to end, then lets the list go.
  void clearDataSource();
  const std::shared_ptr<CommentsListDataSource>& _commentsListDataSource() const { return source_; }
  void setCommentsListOutlineViewDelegate(CommentsListOutlineViewDelegate* delegate) { delegate_ = delegate; }

  // Builds and updates.
  void updateNodeOnPageInBackground(uint32_t pageIndex);
  // On a thread of the view's own; returns at once.
  void onUpdateItemsOnPage(uint32_t pageIndex);
  void cancelUpdateItemsCommentsList();
  void startUpdateItemsOnPage(const pk::Notification& notice);
  void needCancelUpdateItemsCommentsList(const pk::Notification& notice);
  void localize();
  void onAnnotationContentChanged();
  // The document's annotation event, on the thread that raised it.
  void _OnAnnotChanged(PDAnnotOperation operation, uint32_t pageIndex, _PDAnnotRec* annot);
  void _selectedFocusAnnot(_PDAnnotRec* annot, uint32_t pageIndex);

  // Selection, navigation and editing.
  void selectNext() { _selectItemWithStep(1); }
  void selectPrevious() { _selectItemWithStep(-1); }
  void removeItem();
  void addReply();
  void expandAll();
  void collapseAll();
  // Any thread: the work runs on the main thread.
  void resetSelection();
  pk::Menu* _defaultMenuForRow(int row);

  // Drawing, sizing and events.
  pk::Cell* PreparedCellAtColumnRow(int column, int row) override;
  void HighlightSelectionInClipRect(pk::Rect clip) override;
  void DrawRow(int row, pk::Rect clip) override;
  pk::Rect FrameOfOutlineCellAtRow(int row) const override;
  double HeightOfRowByItem(pk::OutlineView* outline, ui::Object* item) override;
  void WillDisplayOutlineCell(pk::OutlineView*, pk::Cell* cell, pk::TableColumn*, ui::Object*) override;
  bool ShouldSelectItem(pk::OutlineView* outline, ui::Object* item) override;
  void OutlineViewSelectionDidChange(pk::OutlineView*) override;
  void OutlineViewItemDidExpand(pk::OutlineView*, ui::Object*) override;
  void OutlineViewItemDidCollapse(pk::OutlineView*, ui::Object*) override;
  void MouseDown(const pk::Event& e) override;
  pk::Menu* MenuForEvent(const pk::Event& e) override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;
  std::string AccessibilityRole() const override { return "tree"; }

  static constexpr pk::Color kCellCustomBackgroundColor{224.0 / 255, 239.0 / 255, 1.0, 1.0};
  static constexpr pk::Color kCellBorderColor{147.0 / 255, 194.0 / 255, 235.0 / 255, 1.0};
  static constexpr pk::Color kCellTextColor{0, 0, 0.00001, 1.0};
  static constexpr double kDisclosureHeight = 18.0;
  static constexpr const char* kColumnIdentifier = "comments";

 protected:
  explicit CommentsListOutlineView(pk::Rect frame);
  ~CommentsListOutlineView() override;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void _setInUpdateProgressingState(bool state);
  void _subscribeAnnotsEventsWithPdfViewController(PDFDocumentViewController* controller);
  void _unsubscribeAnnotsEvents();
  void _reloadData();
  void _selectItemWithStep(int step);
  void _DeleteAnnot(CommentsListNode* node);
  void _resetPopupWindow();
  void _resetSelectionOnMain();
  void _clearRemembered();
  CommandManagerMac* _commandManager() const;
  // Runs fn on the main thread later, unless the view is gone by then.
  void _toMain(std::function<void()> fn);
  void _startWorker(std::function<void()> fn);
  void _joinWorkers(bool all);
  void _notifyDelegate(void (CommentsListOutlineViewDelegate::*notice)());
  CommentsListNode* _nodeAtRow(int row) const;
  void _onFinished();

  std::shared_ptr<SOEvent::SubscriptionBase> subscription_;
  std::shared_ptr<SOEvent::SubscriptionBase> subscription2AnnotOnFocus_;
  std::mutex conditionLock_;
  std::condition_variable condition_;
  std::atomic<bool> inUpdateProgressing_{false};
  std::atomic<uint32_t> addedAnnotIndex_{kNoAnnotIndex};
  std::atomic<uint32_t> addedAnnot2Page_{kNoAnnotIndex};
  ui::Ref<pk::Font> font_;
  bool isSelfInitialize_ = false;
  CommentsListOutlineViewDelegate* delegate_ = nullptr;
  bool isListCreated_ = false;
  bool isUpdatedListDataTree_ = false;
  SODetails::BasicServiceObjectPtr<BLDocument> documentPtr_;
  std::shared_ptr<CommentsListDataSource> source_;
  ui::Ref<ui::Object> noticeProxy_;
  ui::Ref<ui::Object> observer_;
  ui::Ref<pk::Menu> menu_;
  std::vector<Worker> workers_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class WINDOW_KIT_API CommentsListView : public pk::View,
                                       public CommentsListViewProtocol,
                                       public CommentsListOutlineViewDelegate {
 public:
  // Built in code as the interface file would build it, then given the
  // controller; initialize follows.
  static ui::Ref<CommentsListView> Create(pk::Rect frame);
  void setPdfViewController(PDFDocumentViewController* controller) { pdfViewController_ = controller; }
  // Throws ServiceObjectException code 2 without a controller.
  void initialize();
  void deinitialize();

  // CommentsListViewProtocol.
  CommentsListOutlineViewProtocol* commentsListOutlineView() override { return outline_.get(); }
  void clearContent() override;
  void subscribeOnDocumentLockedStateChanged(SODetails::BasicServiceObjectPtr<BLDocument> document) override;

  CommentsListOutlineView* outlineView() const { return outline_.get(); }
  pk::ScrollView* commentsListView() const { return scroll_.get(); }
  pk::SegmentedControl* btnController() const { return buttons_.get(); }
  pk::SegmentedControl* expandCollapseController() const { return expandCollapse_.get(); }
  ProgressBar* progressBar() const { return progressBar_.get(); }
  int showProgressCounter() const { return showProgressCounter_; }
  int updateProgressing() const { return updateProgressing_.load(); }
  bool isProgressBarShown() const;
  // What hears the data source's progress notices for the page: a proxy
  // that builds may hold on their threads, never the page itself.
  ui::Object* progressObserver() const { return noticeProxy_.get(); }

  void resetSelection() { outline_->resetSelection(); }
  void localize() { outline_->localize(); }
  void onDocumentClosed();
  void onPressbtnController(pk::SegmentedControl* control);
  void onPressExpandCollapseController(pk::SegmentedControl* control);
  void onProgressStopped() { outline_->cancelUpdateItemsCommentsList(); }

  // Progress notices, on the building thread.
  void onStartProgress(int64_t pages);
  void onUpdateProgress(int64_t pageIndex);
  void onStopProgress();

  // CommentsListOutlineViewDelegate.
  void commentsListOutlineViewItemDidExpand() override { _checkEnabledExpandAndCollapseControls(); }
  void commentsListOutlineViewItemDidCollapse() override { _checkEnabledExpandAndCollapseControls(); }
  void commentsListOutlineViewSelectionDidChange() override;
  void commentsListOutlineViewItemDidRemove() override { _checkEnabledExpandAndCollapseControls(); }
  void commentsListOutlineViewDidCancelUpdateProgressing() override { updateProgressing_ = kCancelled; }
  void commentsListOutlineViewDidChangeUpdateProgressingState() override;
  void commentsListOutlineViewDidReloadData() override { _checkEnabledExpandAndCollapseControls(); }

  void viewFrameDidChange();
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

  // Segments.
  static constexpr int kReplySegment = 0;
  static constexpr int kDeleteSegment = 1;
  static constexpr int kPreviousSegment = 2;
  static constexpr int kNextSegment = 3;
  static constexpr int kExpandAllSegment = 0;
  static constexpr int kCollapseAllSegment = 1;
  // Layout allowances, in points.
  static constexpr double kSideMargins = 40;
  static constexpr double kVerticalSpace = 60;
  static constexpr int kControlOffset = 3;
  static constexpr double kProgressBarAllowance = 40;
  static constexpr double kProgressBarDrop = 10;
  static constexpr double kProgressBarExtraWidth = 5;
  // The button strips below the list: their margin from the bottom, the
  // gap between them and the list's gap above the upper one; a segment is
  // its title's width plus the padding.
  static constexpr double kStripBottom = 10;
  static constexpr double kStripGap = 2;
  static constexpr double kListGap = 4;
  static constexpr double kSegmentPadding = 16;
  static constexpr double kStripHeight = 24;
  static constexpr int kNotUpdating = 0;
  static constexpr int kUpdating = 1;
  static constexpr int kCancelled = 2;

 protected:
  explicit CommentsListView(pk::Rect frame);
  ~CommentsListView() override;

 private:
  bool _isEnabledToWriteBLDocLockState() const;
  void _checkEnabledExpandAndCollapseControls();
  void _setEnabledReplyAndRemoveButtons(bool enabled);
  void _setDisabledPreviousAndNextButtons();
  void _setDisabledExpandAndCollapseButtons();
  void _showProgressBar();
  void _resetProgressBarSize();
  void _updateProgressBar(int n);
  void _hideProgressBar();
  pk::Rect _fullListFrame() const;
  void _placeList(pk::Rect frame);
  void _toMain(std::function<void()> fn);

  ui::Ref<CommentsListOutlineView> outline_;
  ui::Ref<pk::ScrollView> scroll_;
  ui::Ref<pk::SegmentedControl> buttons_;
  ui::Ref<pk::SegmentedControl> expandCollapse_;
  ui::Ref<ProgressBar> progressBar_;
  ui::Ref<ui::Object> noticeProxy_;
  std::mutex accessToProgressBar_;
  int showProgressCounter_ = 0;
  PDFDocumentViewController* pdfViewController_ = nullptr;
  std::shared_ptr<SOEvent::SubscriptionBase> subscription_;
  SODetails::BasicServiceObjectPtr<BLDocument> documentPtr_;
  std::atomic<int> updateProgressing_{kNotUpdating};
  std::vector<pk::NotificationCenter::Token> tokens_;
  bool initialized_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace UI
