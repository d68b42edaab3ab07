// The review side panel: the markup style control that marks up the
// current text selection, the colour control of new markups, the review
// manager behind them, the annotations manager that walks and runs the
// window's annotation commands, and the module's registration with the
// main menu and the toolbar.
#pragma once

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PopUpNote.h"
#include "ReviewCommands.h"
#include "pk/Controls.h"
#include "pk/TextEditing.h"
#include "pk/View.h"
#include "pk/Window.h"
#include "pk/WindowController.h"
#include "ui/AnnotCommandContext.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiBridge.h"

namespace UI {

inline constexpr int kNoSegment = -1;
inline constexpr int kHighlightSegment = 0, kUnderlineSegment = 1, kStrikeOutSegment = 2;
inline constexpr int kMarkupSegments = 3;
inline constexpr uint32_t kNoAnnotIndexValue = 0xFFFFFFFFu;
// The document lock the window takes on open and the panel releases.
inline constexpr unsigned kEditLock = 1;

// Registration state: 0 registered; 2 no bridge record or a part missing,
// or no View menu; 8 neither anchor item in the View menu.
inline constexpr int32_t kReviewRegistered = 0;
inline constexpr int32_t kReviewNoBridge = 2;
inline constexpr int32_t kReviewNoAnchor = 8;

class AnnotsManager {
 public:
  using DocumentPtr = SODetails::BasicServiceObjectPtr<BLDocument>;
  AnnotsManager() = default;
  ~AnnotsManager();
  AnnotsManager(const AnnotsManager&) = delete;
  AnnotsManager& operator=(const AnnotsManager&) = delete;

  void initialize() {}
  void deinitialize() { lockedSubscription_.reset(); }
  void setParentView(pk::View* view) { parentView_ = view; }
  pk::View* getParentView() const { return parentView_; }
  void setDocumentWeak(const SODetails::ServiceObjectWeakReference& document);
  void setDocumentViewWeak(const SODetails::ServiceObjectWeakReference& view) { documentViewWeak_ = view; }
  bool getDocumentIsLocked() const { return documentLocked_; }
  void setDocumentIsLocked();

  void navigateToAnnot(AnnotCommandContext* context);
  void deleteAnnot(AnnotCommandContext* context);
  uint32_t getAnnotIndex(const AnnotCommandContext* context);
  bool isMarkup(const AnnotWrapper* annot) const;
  std::string getAnnotClass(const AnnotWrapper* annot) const;
  uint32_t getAnnotSubtypeAtom(const AnnotWrapper* annot) const;
  bool isAnnotExists(const AnnotCommandContext* context);
  AnnotWrapper findAnnot(uint32_t pageIndex, const std::string& uniqueName);
  AnnotWrapper getAnnot(uint32_t pageIndex, uint32_t annotIndex);
  std::string getUniqueAnnotName(const AnnotCommandContext* context);
  void nextAnnot(const AnnotCommandContext* current, AnnotCommandContext* result);
  void previousAnnot(const AnnotCommandContext* current, AnnotCommandContext* result);
  void addTextMarkupHighlight();
  void addTextMarkupUnderline();
  void addTextMarkupStrikeOut();
  void setColorTextMarkupCommands(uint32_t color);
  void addReply2FocusAnnot();

 private:
  // The document, or throws "Not initialized" when the reference is empty
  // or dead; `taken` is false when it lives but cannot be had.
  DocumentPtr Document(const char* method, bool* taken) const;
  CommandManagerMac* Manager(const char* method) const;
  CommandManagerMac* ManagerOrNull() const;
  void AddTextMarkup(uint32_t atom, const char* method);
  bool Candidate(_PDPageRec* page, int32_t index, const AnnotWrapper& current, AnnotWrapper* found) const;
  bool ScanPage(const DocumentPtr& document, uint32_t page, int32_t from, bool forward, const AnnotWrapper& current,
                AnnotCommandContext* result) const;

  bool documentLocked_ = false;
  SODetails::ServiceObjectWeakReference documentWeak_;
  SODetails::ServiceObjectWeakReference documentViewWeak_;
  pk::View* parentView_ = nullptr;
  std::shared_ptr<SOEvent::SubscriptionBase> lockedSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ReviewManager : public AnnotationPopUpManagerDelegate {
 public:
  ReviewManager() = default;
  ~ReviewManager() override { deinitialize(); }
  ReviewManager(const ReviewManager&) = delete;
  ReviewManager& operator=(const ReviewManager&) = delete;

  void initialize();
  void deinitialize();
  void onPressHighlight();
  void onPressUnderline();
  void onPressStrikeOut();
  void onPressLockUnlockEdit(bool unlocked);
  void notifierOnLockEditMode();
  void onSelectedColor(const pk::Color& color);
  void setDocViewWeak(const SODetails::ServiceObjectWeakReference& view) { docViewWeak_ = view; }
  void onDoUnpressAction() {}
  AnnotationPopUpManager* popUpManager() const { return popUpManager_.get(); }
  AnnotsManager* annotsManager() const { return annotsManager_.get(); }
  bool editModeIsLocked() const { return editModeIsLocked_; }

  // The pop-up delegate's calls; each does nothing without an annotations
  // manager.
  void onDeleteAnnot(AnnotCommandContext* context) override;
  void go2Annot(AnnotCommandContext* context) override;
  void addReply2Annot() override;
  AnnotCommandContext getNextAnnot(const AnnotCommandContext* context) override;
  AnnotCommandContext getPreviousAnnot(const AnnotCommandContext* context) override;
  bool go2NextAnnot(const AnnotCommandContext* context) override;
  bool go2PreviousAnnot(const AnnotCommandContext* context) override;

 private:
  void Press(void (AnnotsManager::*add)());

  bool editModeIsLocked_ = false;
  std::unique_ptr<AnnotationPopUpManager> popUpManager_;
  std::unique_ptr<AnnotsManager> annotsManager_;
  SODetails::ServiceObjectWeakReference docViewWeak_;
};

class ColorSegmentedControllerDelegate {
 public:
  virtual ~ColorSegmentedControllerDelegate() = default;
  virtual void onColorChanged() = 0;
};

// The palette of new markups' colours, in the order the buttons are made;
// entry 25 has no colour and leaves a gap.
struct PaletteEntry {
  bool present;
  pk::Color color;
};
const std::vector<PaletteEntry>& MarkupPalette();

// A grid of colour buttons over its parent window's content.
class ColorPopUpView : public pk::View {
 public:
  static ui::Ref<ColorPopUpView> Create();
  static constexpr int kRowCount = 5;
  static constexpr double kButtonWidth = 34, kButtonHeight = 20, kStepX = 35, kStepY = 21, kMargin = 6;
  static constexpr int kSideOfTriangel = 20;
  int getTriangelTopOffsetY() const { return kSideOfTriangel / 2 - 1; }
  // Button i's frame in the view (origin bottom left).
  static pk::Rect ButtonFrame(int index);
  pk::Size FittingSize() const;
  // The colour of the button under a point, false on the gap or outside.
  bool ColorAt(pk::Point local, pk::Color* color) const;
  void setTriangelTopOffsetX(double x) { offsetX_ = x; }
  double getTriangelTopOffsetX() const { return offsetX_; }
  std::function<void(const pk::Color&)> onPick;
  void DrawRect(const pk::Rect& dirty) override;
  void MouseDown(const pk::Event& e) override;

 protected:
  ColorPopUpView();

 private:
  double offsetX_ = kSideOfTriangel;
};

// Segment 0 shows the selected colour and opens the palette; segment 1 the
// shared colour panel.
class ColorSegmentedController : public pk::SegmentedControl, public pk::WindowDelegate {
 public:
  static ui::Ref<ColorSegmentedController> Create(pk::Rect frame);
  static constexpr double kPaletteSegmentWidth = 40, kPanelSegmentWidth = 20;
  // Points the palette keeps from its parent's right edge.
  static constexpr double kEdgeInset = 10;
  void initialize();
  void deinitialize();
  void setColorSegmentedControllerDelegate(ColorSegmentedControllerDelegate* delegate) { delegate_ = delegate; }
  const pk::Color& selectedColor() const { return selected_; }
  void setNewColor(const pk::Color& color);
  void _onColorSegmentedControllerPress(ui::Object* sender);
  void _changeColor(ui::Object* sender);
  void windowWillClose();
  // The shared colour panel's window, which the control is delegate of.
  void WindowWillClose(pk::Window*) override { windowWillClose(); }
  double _colorCustomPaletteSegmentWidth() const { return Width(0); }
  // The palette overlay, when open. A mouse press or a wheel turn anywhere
  // else in the window closes it and then goes where it was aimed.
  ColorPopUpView* palette() const { return palette_.get(); }
  bool paletteIsOpened() const;
  void closePalette();
  // How often the palette's colour repainted segment 0 (tests).
  int repaints() const { return repaints_; }
  void DrawSegment(int segment, pk::Rect frame) override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

 protected:
  explicit ColorSegmentedController(pk::Rect frame);
  ~ColorSegmentedController() override;

 private:
  void ShowCustomPalette();

  pk::Color selected_{0.37647, 0.745098, 1.0, 1.0};
  ui::Ref<ColorPopUpView> palette_;
  // Under the palette, over the rest of the window's content.
  ui::Ref<pk::View> backdrop_;
  bool customPaletteIsOpened_ = false;
  ColorSegmentedControllerDelegate* delegate_ = nullptr;
  bool panelTargeted_ = false;
  int repaints_ = 0;
};

class CommentsReviewPanel : public pk::View, public ReviewPanel, public ColorSegmentedControllerDelegate {
 public:
  static ui::Ref<CommentsReviewPanel> Create();
  static constexpr pk::Size kSize{260, 130};
  void initialize();
  void deinitialize();
  void localize();
  void setPdfViewController(PDFDocumentViewController* controller);
  void setEnabledAllComponents(bool enabled);
  void onPressSegmentedController(ui::Object* sender);
  void _onPressLockUnlockEdit(bool unlocked);
  void onCommandStateChangedEventHandler(ui::Object* parameter);
  void onColorChanged() override;
  ReviewManager* reviewManager() const { return reviewManager_.get(); }
  static int _segmentFromMarkupType(uint32_t atom);

  // Document lifetime notices of the window's controller.
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document);
  void onDocumentClosed();

  // ReviewPanel (window kit): the window's render window; the panel finds
  // the window's document view controller through its main window.
  void SetPdfViewController(IDocumentController* controller) override;
  void RefreshNSColorPanel() override;

  pk::TextField* titleLabel() const { return title_.get(); }
  pk::TextField* markupStileLabel() const { return markupLabel_.get(); }
  pk::TextField* editLockLabel() const { return lockLabel_.get(); }
  pk::SegmentedControl* segmentControllAnnotStyle() const { return style_.get(); }
  pk::Button* lockUnlockEditButton() const { return lock_.get(); }
  ColorSegmentedController* colorSegmentedController() const { return color_.get(); }
  PDFDocumentViewController* pdfViewController() const { return controller_; }
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

 protected:
  CommentsReviewPanel();
  ~CommentsReviewPanel() override;

 private:
  void _notifierOnChangedEnabled(bool enabled);
  void _doUnpressAction();
  void UpdateMarkupSegments();
  CommandManagerMac* Commands() const;
  void Observe(bool add);

  ui::Ref<pk::TextField> title_, markupLabel_, lockLabel_;
  ui::Ref<pk::SegmentedControl> style_;
  std::unique_ptr<ReviewManager> reviewManager_;
  ui::Ref<pk::Button> lock_;
  ui::Ref<ColorSegmentedController> color_;
  bool initialized_ = false;
  int selectedSegmentId_ = kNoSegment;
  PDFDocumentViewController* controller_ = nullptr;
  boost::signals2::scoped_connection onDocViewCreated_;
  ui::Ref<ui::Object> lifetime_;
  bool observing_ = false;
};

class ReviewPanelController : public pk::ViewController {
 public:
  static ui::Ref<ReviewPanelController> Create();
  void LoadView() override;
  void AwakeFromNib() override;
  CommentsReviewPanel* panel() const;

 protected:
  ReviewPanelController() = default;
  ~ReviewPanelController() override;
};

// The start-up's steps over a bridge record; the result is the state.
int32_t InitializeCommentsPanelModule(IUiBridge* bridge);
int32_t CommentsPanelRegistrationState();
void SetCommentsPanelRegistrationState(int32_t state);
pk::View* CreateCommentsPanelView();
void ReleaseCommentsPanelView(pk::View* view);
const char* CommentsPanelCaptionId();
std::size_t LiveCommentsPanels();
void InitCommentsPanelInputHandlers();
void DoneCommentsPanelInputHandlers();
bool CommentsPanelInputHandlersRegistered();
void SetCommentsPanelInputHandlersRegistered(bool registered);

}  // namespace UI
