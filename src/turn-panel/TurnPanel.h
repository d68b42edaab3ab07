// The rotate-pages panel: which pages (all, the current, the first, the
// last or a typed range) and a push of one of four angles; its controller
// turns the choice into page indexes and runs the rotate command, and the
// show/hide command keeps the panel in step with the document.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/Menu.h"
#include "pk/TextEditing.h"
#include "pk/View.h"
#include "pk/WindowController.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

inline constexpr const char* kTurnPanelCaptionId = "PanelRotateCaption";
inline constexpr const char* kRotatePagesCommandName = "CommandRotatePages";
inline constexpr const char* kShowHideRotatePanelCommandName = "CommandShowHideRotatePanel";
inline constexpr uint32_t kNoPageValue = 0xFFFFFFFFu;
inline constexpr int kRotateSideBar = 2;

enum RangePageMode : uint32_t {
  kRangeAllPages = 0,
  kRangeCurrentPage = 1,
  kRangeFirstPage = 2,
  kRangeLastPage = 3,
  kRangeFromTo = 4,
};

// The angle each rotation segment sets, in degrees.
inline constexpr uint32_t kSegmentAngles[] = {0, 270, 90, 180};
inline constexpr int kSegmentCount = 4;

// The page indexes of a choice; its pointer always names its own list,
// also in a copy.
class _PageRange {
 public:
  explicit _PageRange(uint32_t index);
  _PageRange(uint32_t first, uint32_t last);
  _PageRange(const _PageRange& other);
  _PageRange& operator=(const _PageRange& other);

  const uint32_t* pageIndexes = nullptr;
  uint32_t pageCount = 0;
  const std::vector<uint32_t>& storage() const { return storage_; }

 private:
  void _MakeFromRange(uint32_t first, uint32_t last);
  void _InternalInit();
  std::vector<uint32_t> storage_;
};

class _InvalidRangeDetected : public std::exception {
 public:
  _InvalidRangeDetected(bool noPageCount, bool noFirstPage) : noPageCount_(noPageCount), noFirstPage_(noFirstPage) {}
  const char* what() const noexcept override { return "invalid page range"; }
  bool noPageCount() const { return noPageCount_; }
  bool noFirstPage() const { return noFirstPage_; }

 private:
  bool noPageCount_;
  bool noFirstPage_;
};

// The record of CommandRotatePages.
struct RotatePagesParam {
  const uint32_t* pageIndexes;
  uint32_t pageCount;
  uint32_t angle;
};

class RotatePanelDelegate {
 public:
  virtual ~RotatePanelDelegate() = default;
  virtual void setRangePageMode(uint32_t mode) = 0;
  virtual void setRotatePageMode(uint32_t angle) = 0;
  virtual void setFrom(uint32_t from) = 0;
  virtual void setTo(uint32_t to) = 0;
  virtual void setNumPages(uint32_t count) = 0;
  virtual uint32_t numPages() const = 0;
  virtual void rotateAction() = 0;
};

class RotatePageMenuItem : public pk::MenuItem {
 public:
  static ui::Ref<RotatePageMenuItem> Create(const std::string& key, uint32_t mode, const std::string& image);
  void setLocalizedKey(const std::string& key) { key_ = key; }
  const std::string& localizedKey() const { return key_; }
  void setRangePageMode(uint32_t mode) { mode_ = mode; }
  uint32_t rangePageMode() const { return mode_; }
  void localize();

 protected:
  RotatePageMenuItem() = default;

 private:
  std::string key_;
  uint32_t mode_ = kRangeAllPages;
};

class _FirstResponderObserver {
 public:
  virtual ~_FirstResponderObserver() = default;
  virtual bool _onBecomeFirstResponder(pk::TextField* field) = 0;
};

class _TextField : public pk::TextField {
 public:
  static ui::Ref<_TextField> Create(pk::Rect frame);
  void attachObserver(_FirstResponderObserver* observer) { observer_ = observer; }
  bool BecomeFirstResponder() override;

 protected:
  explicit _TextField(pk::Rect frame) : pk::TextField(frame) {}

 private:
  _FirstResponderObserver* observer_ = nullptr;
};

// The formatter of both range fields (RangeFormatter.cpp).
ui::Ref<pk::Formatter> MakeRangeFormatter();

class RotatePanel : public pk::View, public pk::TextFieldDelegate, public _FirstResponderObserver {
 public:
  // The panel of the interface "RotatePanel", built here.
  static ui::Ref<RotatePanel> Create();
  // After the panel was placed in a main window.
  void initialize();
  // Lets go of the range items, which hold the panel as their target.
  void deinitialize();
  void localize();
  void setRotatePanelDelegate(RotatePanelDelegate* delegate) { delegate_ = delegate; }
  void setNumPages(uint32_t count);
  void setEnabledAllComponents(bool enabled);
  void _rotatePageMenuItemAction(RotatePageMenuItem* item);
  void onPressRotateController(pk::SegmentedControl* sender);
  void onDocumentClosed();
  void ShowBadPageRangeMessage();

  // The range pop-up chooses an item as the menu does.
  void chooseRangeItem(int index);
  // The document view controller's "is a document loaded"; the window's
  // own when not set.
  void setDocumentLoadedQuery(std::function<bool()> query) { loaded_ = std::move(query); }
  // Where the bad-range message goes; the user-interface gateway when not
  // set.
  void setMessageSink(std::function<void(const std::wstring&)> sink) { sink_ = std::move(sink); }

  void ControlTextDidChange(pk::TextField* field) override;
  bool _onBecomeFirstResponder(pk::TextField* field) override;

  pk::PopUpButton* rangeController() const { return range_.get(); }
  pk::SegmentedControl* rotationController() const { return rotation_.get(); }
  _TextField* fromInput() const { return from_.get(); }
  _TextField* toInput() const { return to_.get(); }
  const std::vector<ui::Ref<RotatePageMenuItem>>& rangeItems() const { return items_; }
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

  static constexpr pk::Size kSize{260, 170};

 protected:
  RotatePanel();
  ~RotatePanel() override;

 private:
  RotatePanelDelegate* Delegate() const;
  pk::ViewController* DocumentControllerHolder() const;
  bool DocumentLoaded() const;
  void _textDidChangeImpl();
  static uint32_t FieldValue(const pk::TextField* field);
  RotatePageMenuItem* SelectedItem() const;

  ui::Ref<pk::PopUpButton> range_;
  ui::Ref<pk::TextField> rangeLabel_, rotationLabel_, fromLabel_, toLabel_;
  ui::Ref<pk::SegmentedControl> rotation_;
  ui::Ref<_TextField> from_, to_;
  ui::Ref<pk::Formatter> formatter_;
  std::vector<ui::Ref<RotatePageMenuItem>> items_;
  RotatePanelDelegate* delegate_ = nullptr;
  ui::Ref<ui::Object> lifetime_;
  ui::Object* attachedTo_ = nullptr;
  std::function<bool()> loaded_;
  std::function<void(const std::wstring&)> sink_;
};

class RotatePanelController : public pk::ViewController, public RotatePanelDelegate {
 public:
  static ui::Ref<RotatePanelController> Create();
  void LoadView() override;
  void AwakeFromNib() override;

  void setRangePageMode(uint32_t mode) override { rangePageMode_ = mode; }
  void setRotatePageMode(uint32_t angle) override { rotatePageMode_ = angle; }
  void setFrom(uint32_t from) override { from_ = from; }
  void setTo(uint32_t to) override { to_ = to; }
  void setNumPages(uint32_t count) override { numPages_ = count; }
  uint32_t numPages() const override { return numPages_; }
  void rotateAction() override;

  uint32_t rangePageMode() const { return rangePageMode_; }
  uint32_t rotatePageMode() const { return rotatePageMode_; }
  uint32_t from() const { return from_; }
  uint32_t to() const { return to_; }
  _PageRange _getRanges() const;
  uint32_t _getFocusPage() const;

  // Where the range goes in place of the window's command manager (a test's
  // recorder).
  void setCommandRunner(std::function<void(const RotatePagesParam&)> runner) { runner_ = std::move(runner); }
  // The focus page in place of the window's document view.
  void setFocusPageQuery(std::function<uint32_t()> query) { focus_ = std::move(query); }

 protected:
  RotatePanelController();

 private:
  uint32_t rangePageMode_ = kRangeAllPages;
  uint32_t rotatePageMode_ = 0;
  uint32_t from_ = kNoPageValue;
  uint32_t to_ = kNoPageValue;
  uint32_t numPages_ = kNoPageValue;
  std::function<void(const RotatePagesParam&)> runner_;
  std::function<uint32_t()> focus_;
};

class CommandShowHideRotatePanel : public CommandShowHideSideBarPanel {
 public:
  static const ui::Class* BaseClass();
  std::string _getID() const { return kTurnPanelCaptionId; }
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override;
  void Initialize() override;
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override;
  void onDocumentClosed() override;
  void _updataPanel(bool enabled, uint32_t count);

  using CommandShowHideSideBarPanel::CommandShowHideSideBarPanel;
};

class CommandRotatePages : public CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass();
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;

  using CommandBaseRespondToController::CommandBaseRespondToController;
};

const ui::Class* CommandShowHideRotatePanelClassOf();
const ui::Class* CommandRotatePagesClassOf();

int32_t TurnPanelRegistrationState();
void SetTurnPanelRegistrationState(int32_t state);
pk::View* CreateTurnPanelView();
void ReleaseTurnPanelView(pk::View* view);
const char* TurnPanelCaptionId();
std::size_t LiveTurnPanels();

}  // namespace UI
