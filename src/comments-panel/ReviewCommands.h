// The review panel's commands: the three text markups over the current
// text selection (and their base, which marks up nothing), hiding and
// showing every comment of the view, applying a pop-up note's edited text,
// and showing or hiding the review panel in the right side bar. Also the
// packed colour form the markup commands take.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ZUVI/PDTypes.h"
#include "bl/BLTextSelection.h"
#include "pk/Graphics.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

class AnnotationPopUpManager;

inline constexpr const char* kReviewPanelCaptionId = "TabReviewCaption";
inline constexpr const char* kCommentsListSideBarId = "ButtonCommentsListCaption";
inline constexpr uint32_t kNoColorValue = 0xFFFFFFFFu;
inline constexpr uint32_t kNoMarkupType = 0xFFFFFFFFu;
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// Bit 0 of the document view's state: comments are hidden.
inline constexpr unsigned kCommentsHiddenBit = 1;
inline constexpr int kReviewSideBar = 2;

// 0xAARRGGBB, each component clamped to 0..1, times 255, truncated;
// kNoColorValue for a colour that is not a number.
uint32_t getPDColorValue(const pk::Color& color);
pk::Color colorWithPDColorValue(uint32_t value);

// The creation record of a text markup, as the document model reads it.
using TextMarkupCreationParams = PDTextMarkupAnnotCreateParams;
static_assert(sizeof(TextMarkupCreationParams) == 4 * sizeof(float) + 3 * sizeof(void*),
              "rectangle, quads pointer, count and colour words, author pointer");

// Result codes of CreateTextMarkupAnnotation (the document table's kind).
inline constexpr int32_t kMarkupCreated = 0;
inline constexpr int32_t kMarkupNoDocument = 2;
inline constexpr int32_t kMarkupBadArgument = 3;

// Makes (does not insert) a markup of `subtype` over the view's selection
// on `pageIndex`; *out gets the new handle with one reference for the
// caller. 0 without a text selection or quads, and nothing made.
int32_t CreateTextMarkupAnnotation(BLDocumentView* view, uint32_t pageIndex, uint32_t subtype, uint32_t color,
                                   _PDAnnotRec** out);

// The state notice of a text-markup command.
class _CmdATMA_OnSelChanged_Param : public ui::Object {
 public:
  static const ui::Class* ParamClass();
  _CmdATMA_OnSelChanged_Param(uint32_t markupType, bool enabled)
      : ui::Object(ParamClass()), markupType_(markupType), enabled_(enabled) {}
  uint32_t markupType() const { return markupType_; }
  bool isEnabled() const { return enabled_; }

 private:
  uint32_t markupType_;
  bool enabled_;
};

class CommandAddTextMarkupAnnotation : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass();
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  virtual void setMarkupType(uint32_t type) { markupType_ = type; }
  uint32_t markupType() const { return markupType_; }
  void setAnnotColor(uint32_t color) { color_ = color; }
  uint32_t annotColor() const { return color_; }
  bool IsEnabled() const override;
  void SetIsEnabled(bool enabled) override;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void OnCommandExecutingFinished(CommandMac*) override {}
  void onSelectionChanged(const SODetails::BasicServiceObjectPtr<BLSelection>& selection) override;
  void _OnCaretPositionChanged(const BLTextCaretPosition* position);
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override;
  void onDocumentClosed() override;
  void OnViewStateChanged(uint32_t state) override;
  bool isUnLockState() const { return unlocked_; }
  bool isCommentsHidden() const { return commentsHidden_; }

  using CommandBaseRespondToController::CommandBaseRespondToController;

 protected:
  void CopyInto(CommandBaseMac& copy) const override;
  void storeMarkupType(uint32_t type) { markupType_ = type; }

 private:
  bool _IsEnabled() const;
  void OnLockedState(unsigned state);

  uint32_t markupType_ = kNoMarkupType;
  uint32_t color_ = 0;
  bool unlocked_ = false;
  std::shared_ptr<SOEvent::SubscriptionBase> lockedSubscription_;
  std::shared_ptr<SOEvent::SubscriptionBase> caretSubscription_;
  bool commentsHidden_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Each stores its own subtype whatever it is given.
class CommandAddTextMarkupHighlight : public CommandAddTextMarkupAnnotation {
 public:
  static const ui::Class* BaseClass();
  void setMarkupType(uint32_t) override;
  using CommandAddTextMarkupAnnotation::CommandAddTextMarkupAnnotation;
};

class CommandAddTextMarkupUnderline : public CommandAddTextMarkupAnnotation {
 public:
  static const ui::Class* BaseClass();
  void setMarkupType(uint32_t) override;
  using CommandAddTextMarkupAnnotation::CommandAddTextMarkupAnnotation;
};

class CommandAddTextMarkupStrikeOut : public CommandAddTextMarkupAnnotation {
 public:
  static const ui::Class* BaseClass();
  void setMarkupType(uint32_t) override;
  using CommandAddTextMarkupAnnotation::CommandAddTextMarkupAnnotation;
};

// On: comments shown.
class CommandShowHideAnnotations : public CommandOnOffBaseMac {
 public:
  static const ui::Class* BaseClass();
  void Initialize() override;
  bool IsDominating() const override { return true; }
  bool IsEnabled() const override { return true; }
  bool _getHideCommentsState() const;
  void _setStateAndnotifySubscribersOnStateChange(bool on);
  void _synchronizeState();
  void OnDocumentViewCreated() override;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void onDocumentClosed() override;

  using CommandOnOffBaseMac::CommandOnOffBaseMac;

 protected:
  void CopyInto(CommandBaseMac& copy) const override;

 private:
  bool synchronized_ = false;
};

// The parameter of the pop-up change: the edited text (none: nothing to
// apply) and the open note's context.
struct PopupAnnotationChangeParam {
  std::optional<std::u16string> contents;
  SODetails::BasicServiceObjectPtr<PopupAnnotationContext> context;
};

class CommandPopupAnnotationChange : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass();
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  // The command itself when the document command ran, else null.
  ui::Ref<ui::Object> _doWithParam(const PopupAnnotationChangeParam* param);

  using CommandBaseRespondToController::CommandBaseRespondToController;
};

class CommandShowHideReviewPanel : public CommandShowHideSideBarPanel {
 public:
  static const ui::Class* BaseClass();
  std::string _getID() const { return kReviewPanelCaptionId; }
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Initialize() override;
  void updateContent() override {
    lastZoom_.reset();
    _setPanelEnabledAllComponents(true);
  }
  void clearContent() override {
    lastZoom_.reset();
    _setPanelEnabledAllComponents(false);
  }
  void _setPanelEnabledAllComponents(bool enabled);
  void OnZoomChanged(int32_t type, float value) override;
  void OnCommandExecutingFinished(CommandMac* finished) override;
  void SetViewStateMode(int32_t mode) override;
  void _reOpenAnnotPopup();
  // Queues one re-open for every zoom and side-bar change until it runs:
  // showing a side bar at a fitting zoom changes the zoom as well, and the
  // note is to be placed anew once, after the layout has settled. A note
  // the user opens or closes in the meantime is left as the user left it.
  void _asyncReOpenAnnotPopup();

  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;

 private:
  AnnotationPopUpManager* _popUpManager() const;
  bool reOpenQueued_ = false;
  // The view reports its zoom again whenever it fits the page anew, also
  // when nothing changed (a save, a click): only a new type or factor
  // moves the note.
  struct Zoom {
    int32_t type;
    float value;
  };
  std::optional<Zoom> lastZoom_;
};

const ui::Class* CommandAddTextMarkupAnnotationClass();
const ui::Class* CommandAddTextMarkupHighlightClass();
const ui::Class* CommandAddTextMarkupUnderlineClass();
const ui::Class* CommandAddTextMarkupStrikeOutClass();
const ui::Class* CommandShowHideAnnotationsClass();
const ui::Class* CommandPopupAnnotationChangeClass();
const ui::Class* CommandShowHideReviewPanelClass();

// Names the seven classes to the class registry, once.
void RegisterReviewCommandTypes();


}  // namespace UI
