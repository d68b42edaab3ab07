// The annotation pop-up note: a borderless overlay of the main window that
// shows one annotation's author, date and text with five buttons; its
// controller, which places it beside the annotation and keeps it with the
// page while the view scrolls; and the manager that ties it to the open
// document, saves the edited text through a command and carries out the
// buttons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZUVI/PDTypes.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "pk/Controls.h"
#include "pk/Menu.h"
#include "pk/NotificationCenter.h"
#include "pk/Responder.h"
#include "pk/ScrollViews.h"
#include "pk/TextEditing.h"
#include "pk/View.h"
#include "pk/Window.h"
#include "ui/AnnotCommandContext.h"

namespace UI {

class PDFDocumentViewController;

inline constexpr uint32_t kPopUpNone = 0xFFFFFFFFu;

// Button identifiers of the note.
inline constexpr uint32_t kPopUpDeleteButton = 0;
inline constexpr uint32_t kPopUpNextButton = 1;
inline constexpr uint32_t kPopUpPreviousButton = 2;
inline constexpr uint32_t kPopUpCloseButton = 3;
inline constexpr uint32_t kPopUpReplyButton = 4;

// What the note reports to its controller.
class AnnotationPopUpPanelDelegate {
 public:
  virtual ~AnnotationPopUpPanelDelegate() = default;
  virtual void onDeletePress(ui::Object* sender) = 0;
  virtual void onNextAnnotationPress(ui::Object* sender) = 0;
  virtual void onPreviousAnnotationPress(ui::Object* sender) = 0;
  virtual void onClosePress(ui::Object* sender) = 0;
  virtual void onReplyPress(ui::Object* sender) = 0;
  virtual void onPressSaveContext() = 0;
};

class CommentsTextViewFirstResponderDelegate {
 public:
  virtual ~CommentsTextViewFirstResponderDelegate() = default;
  virtual void onBecomeFirstResponder() = 0;
  virtual void onResignFirstResponder() = 0;
};

class AnnotationPopUpPanelButton : public pk::Button {
 public:
  static ui::Ref<AnnotationPopUpPanelButton> initWithId(uint32_t id);
  uint32_t btnId() const { return btnId_; }
  void setBtnId(uint32_t id) { btnId_ = id; }
  // Whether a press shows the pressed look.
  bool highlightsWhenPressed() const { return highlights_; }
  void setHighlightsWhenPressed(bool on) { highlights_ = on; }
  void DrawBezel(pk::Rect frame) override;

 protected:
  explicit AnnotationPopUpPanelButton(uint32_t id);

 private:
  uint32_t btnId_;
  bool highlights_ = true;
};

// The note's text: tells the panel when it takes and gives up the focus,
// and offers only cut, copy and paste in its context menu.
class CommentsTextView : public pk::TextView {
 public:
  explicit CommentsTextView(pk::Rect frame) : pk::TextView(frame) {}
  void setCommentsTextViewFirstResponderDelegate(CommentsTextViewFirstResponderDelegate* d) { firstResponder_ = d; }
  bool BecomeFirstResponder() override;
  bool ResignFirstResponder() override;
  pk::Menu* MenuForEvent(const pk::Event& e) override;
  void RightMouseDown(const pk::Event& e) override { pk::View::RightMouseDown(e); }

 private:
  CommentsTextViewFirstResponderDelegate* firstResponder_ = nullptr;
  ui::Ref<pk::Menu> menu_;
};

class AnnotationPopUpView : public pk::View {
 public:
  static ui::Ref<AnnotationPopUpView> initWithFrame(pk::Rect frame);
  static constexpr uint32_t kTitleHeight = 30;
  static constexpr uint32_t kSideOfTriangel = 10;
  static constexpr double kTriangelHeight = kSideOfTriangel - 1;
  static pk::Color defaultTitleColor() { return {1.0, 0.929411, 0.5098, 1.0}; }

  uint32_t contentTitleHeight() const { return kTitleHeight; }
  pk::Rect contentRect() const;
  void DrawRect(const pk::Rect& dirty) override;
  void layoutSubView();
  void setDrawTriangelAtTop(bool top) { atTop_ = top; }
  bool isDrawTriangelAtTop() const { return atTop_; }
  void setSubViewAlignment(int alignment) { alignment_ = alignment; }
  int subViewAlignment() const { return alignment_; }
  void setTriangelXCenterOffset(int offset) { offset_ = offset; }
  int triangelXCenterOffset() const { return offset_; }
  void setCurrentTitleColor(std::optional<pk::Color> color) { color_ = color; }
  const std::optional<pk::Color>& currentTitleColor() const { return color_; }
  // The tip of the triangle in the view (its middle shifted by the offset).
  pk::Point triangleTip() const;
  bool AcceptsFirstResponder() const override { return true; }

 protected:
  explicit AnnotationPopUpView(pk::Rect frame) : pk::View(frame) {}

 private:
  std::optional<pk::Color> color_;
  bool atTop_ = false;
  int alignment_ = 0;
  int offset_ = 0;
};

class AnnotationPopUpPanel : public pk::Panel, public pk::TextViewDelegate, public CommentsTextViewFirstResponderDelegate {
 public:
  static ui::Ref<AnnotationPopUpPanel> Create();
  static constexpr pk::Size kSize{270, 166};
  static constexpr uint32_t kBorderOffset = 10;
  static constexpr uint32_t kInnerOffset = 5;
  static constexpr double kFieldHeight = 14;
  static constexpr double kButtonSide = 14;
  // Luminance above which the title band takes dark text.
  static constexpr int kDarkTextLuminance = 150;
  static int titleLuminance(const pk::Color& color);
  static bool isDarkText(const std::optional<pk::Color>& color);

  void initialize();
  void deinitialize();
  void initializeBeforeShowing();
  bool isInitializedBeforeShowing() const { return beforeShowing_; }
  void setAuthor(const std::u16string& author);
  std::u16string getAuthor() const;
  void setDate(const std::u16string& date);
  std::u16string getDate() const;
  void setAnnotationContentString(const std::u16string& text) { contentString_ = text; }
  const std::u16string& getAnnotationContentString() const { return contentString_; }
  void setAnnotationContent(const std::u16string& text);
  void setEditableCommentsTextView(bool editable);
  void setEnabledBtn(bool enabled, uint32_t id);
  void setCurrentTitleColor(std::optional<pk::Color> color);
  void setTriangelXCenterOffset(int offset);
  void setAnnotationPopUpPanelDelegate(AnnotationPopUpPanelDelegate* d) { delegate_ = d; }
  void update();
  void close();
  void setFrameTopLeftPoint(pk::Point topLeft);
  bool CanBecomeKeyWindow() const override { return true; }

  AnnotationPopUpView* popUpView() const;
  pk::TextField* authorField() const { return author_.get(); }
  pk::TextField* dateField() const { return date_.get(); }
  CommentsTextView* annotationContent() const { return text_.get(); }
  pk::ScrollView* textArea() const { return scroll_.get(); }
  AnnotationPopUpPanelButton* button(uint32_t id) const;
  const std::vector<ui::Ref<AnnotationPopUpPanelButton>>& buttons() const { return buttons_; }
  std::string closeImageName() const { return closeImage_; }

  void _onBtnPress(ui::Object* sender);
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

  // The text view's delegate.
  void TextDidChange(pk::TextView* view) override;
  bool TextViewDoCommandBySelector(pk::TextView* view, const ui::Selector& command) override;
  void onBecomeFirstResponder() override;
  void onResignFirstResponder() override;

 protected:
  AnnotationPopUpPanel() = default;
  ~AnnotationPopUpPanel() override;

 private:
  void setTextColor(std::optional<pk::Color> color);
  ui::Ref<AnnotationPopUpPanelButton> AddButton(uint32_t id, const char* image, pk::Rect frame);

  ui::Ref<pk::TextField> author_, date_;
  ui::Ref<pk::ScrollView> scroll_;
  ui::Ref<CommentsTextView> text_;
  std::vector<ui::Ref<AnnotationPopUpPanelButton>> buttons_;
  AnnotationPopUpPanelDelegate* delegate_ = nullptr;
  std::u16string contentString_;
  bool beforeShowing_ = false;
  bool built_ = false;
  std::string closeImage_;
};

// The record the manager fills and the controller opens the note with.
struct AnnotationPopUpPanelContext {
  std::u16string title;
  std::u16string date;
  std::u16string contents;
  pk::Point cursorPos{0, 0};
  pk::View* pdfDrawView = nullptr;
  bool lockEditMode = false;
  double leftOffset = 0;
  bool previousEnabled = false;
  bool nextEnabled = false;
  std::optional<pk::Color> color;
};

// What the controller reports to the manager.
class AnnotationPopUpPanelControllerDelegate {
 public:
  virtual ~AnnotationPopUpPanelControllerDelegate() = default;
  virtual void onPressSaveContext() = 0;
  virtual void onClosePress() = 0;
  virtual void onDeletePress() = 0;
  virtual void onNextAnnotationPress() = 0;
  virtual void onPreviousAnnotationPress() = 0;
  virtual void onReplyPress() = 0;
};

// Keeping a note of width w starting at x on the screen [left, right):
// the new x and the shift of its triangle's tip.
struct PopUpEdgeFit {
  double x;
  int triangleOffset;
};
PopUpEdgeFit FitPopUpToScreen(double x, double width, double left, double right);

// One scroll notice's delta turned into the change of the scroll position
// since the last notice; `remembered` is -1 before the first.
int PopUpScrollStep(int delta, int position, int* remembered);

class AnnotationPopUpPanelController : public ui::Object, public AnnotationPopUpPanelDelegate, public pk::WindowDelegate {
 public:
  static ui::Ref<AnnotationPopUpPanelController> Create();
  void initialize();
  void deinitialize();
  void openPopUpWithContext(AnnotationPopUpPanelContext context);
  bool popUpIsOpend() const { return isShow_; }
  // Counts every opening and closing of the note, so that work queued for
  // the note as it then was can tell whether it still stands.
  uint64_t shownChanges() const { return shownChanges_; }
  void closePopUp();
  std::u16string getContentString();
  void setContentString(const std::u16string& text);
  void clear();
  void setPopUpPanelControllerDelegate(AnnotationPopUpPanelControllerDelegate* d) { delegate_ = d; }
  void setPopupAnnotationColor(std::optional<pk::Color> color);
  AnnotationPopUpPanel* window() const { return panel_.get(); }

  // The scroll notice (user info "deltaX", "deltaY", "position").
  void onWheelScrolled(int dx, int dy, int position);

  // Geometry of placement, in the draw view and on the screen.
  bool triangleAtTop(pk::Point cursor) const;
  pk::Point anchorInView(pk::View* view, pk::Point cursor) const;
  static pk::Point toScreen(pk::View* view, pk::Point point);
  void keepOnScreen(pk::Point topLeft, pk::Window* main);

  void onDeletePress(ui::Object* sender) override;
  void onNextAnnotationPress(ui::Object* sender) override;
  void onPreviousAnnotationPress(ui::Object* sender) override;
  void onClosePress(ui::Object* sender) override;
  void onReplyPress(ui::Object* sender) override;
  void onPressSaveContext() override;
  // Only an open note closes: taking it out of the main window also takes
  // away its key status.
  void WindowDidResignKey(pk::Window*) override {
    if (isShow_) onClosePress(nullptr);
  }

 protected:
  AnnotationPopUpPanelController();
  ~AnnotationPopUpPanelController() override;

 private:
  void Forward(void (AnnotationPopUpPanelControllerDelegate::*call)());

  std::u16string contentString_;
  AnnotationPopUpPanelControllerDelegate* delegate_ = nullptr;
  bool isShow_ = false;
  uint64_t shownChanges_ = 0;
  int previousScrollPosVert_ = -1;
  int previousScrollPosHoriz_ = -1;
  ui::Ref<AnnotationPopUpPanel> panel_;
  pk::NotificationCenter::Token wheelToken_{};
  bool observing_ = false;
};

// The review manager's side of the note.
class AnnotationPopUpManagerDelegate {
 public:
  virtual ~AnnotationPopUpManagerDelegate() = default;
  virtual AnnotCommandContext getPreviousAnnot(const AnnotCommandContext* context) = 0;
  virtual AnnotCommandContext getNextAnnot(const AnnotCommandContext* context) = 0;
  virtual bool go2PreviousAnnot(const AnnotCommandContext* context) = 0;
  virtual bool go2NextAnnot(const AnnotCommandContext* context) = 0;
  virtual void go2Annot(AnnotCommandContext* context) = 0;
  virtual void onDeleteAnnot(AnnotCommandContext* context) = 0;
  virtual void addReply2Annot() = 0;
};

// "%.2d/%.2d/%d, %.2d:%.2d" of month, day, year, hour and minute; empty
// for the all-zero record (no date).
std::u16string FormatPopUpDate(const SLDateTime& date);

class AnnotationPopUpManager : public AnnotationPopUpPanelControllerDelegate {
 public:
  using ContextPtr = SODetails::BasicServiceObjectPtr<PopupAnnotationContext>;
  AnnotationPopUpManager() = default;
  ~AnnotationPopUpManager() override;
  AnnotationPopUpManager(const AnnotationPopUpManager&) = delete;
  AnnotationPopUpManager& operator=(const AnnotationPopUpManager&) = delete;

  void initialize();
  void deinitialize();
  void subscribeAnnotsEventsWithPdfViewController(PDFDocumentViewController* controller);
  void unsubscribe();
  void setBlockGetContentView(std::function<pk::View*()> block) { getContentView_ = std::move(block); }
  void setLockEditMode(bool locked);
  void setAnnotationPopUpManagerDelegate(AnnotationPopUpManagerDelegate* d) { delegate_ = d; }
  uint32_t getCurrentAnnotIndex() const { return currentAnnotIndex_; }
  uint32_t getCurrentPage() const { return currentPage_; }
  AnnotationPopUpPanelController* controller() const { return controller_.get(); }
  const ContextPtr& context() const { return context_; }

  // The document view's and document's events.
  void onShowPopupAnnotation(PopupAnnotationContext* context);
  void onAnnotChanged(PDAnnotOperation operation, uint32_t pageIndex, _PDAnnotRec* annot);
  void onInputHandleFocusAnnot(uint32_t pageIndex, _PDAnnotRec* annot);

  void onPressSaveContext() override;
  void onClosePress() override;
  void onDeletePress() override;
  void onNextAnnotationPress() override;
  void onPreviousAnnotationPress() override;
  void onReplyPress() override;

 private:
  void Show(PopupAnnotationContext* context);
  void BuildAndOpen();
  void Save();
  void Close(bool save);
  void Step(bool forward);
  bool Locked();
  AnnotCommandContext CurrentContext() const;
  std::u16string Contents() const;
  double LeftOffset(pk::View* view) const;

  ui::Ref<AnnotationPopUpPanelController> controller_;
  ContextPtr context_;
  std::function<pk::View*()> getContentView_;
  bool editModeIsLocked_ = false;
  std::mutex accessToEditMode_;
  std::mutex accessToAnnot_;
  AnnotationPopUpManagerDelegate* delegate_ = nullptr;
  uint32_t currentAnnotIndex_ = kPopUpNone;
  uint32_t currentPage_ = kPopUpNone;
  std::shared_ptr<SOEvent::SubscriptionBase> annotChanged_;
  std::shared_ptr<SOEvent::SubscriptionBase> showPopup_;
  std::shared_ptr<SOEvent::SubscriptionBase> focusAnnot_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace UI
