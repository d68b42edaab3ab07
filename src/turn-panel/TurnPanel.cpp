/*
 * Builds the rotate-pages panel and carries a press on an angle segment to the open document.
 * RotatePanel passes the range mode, the typed pages and the angle to its delegate,
 * RotatePanelController, which turns them into zero-based page indexes and runs
 * CommandRotatePages; that command forwards them to the document. CommandShowHideRotatePanel feeds
 * the panel the page count and enables or disables it as documents open and close.
 * CreateTurnPanelView makes the controller and its view, after which the placed panel needs
 * initialize, and ReleaseTurnPanelView undoes the pair.
 */
#include "TurnPanel.h"

#include <algorithm>
#include <map>
#include <memory>

#include "bl/PageCommands.h"
#include "pk/Window.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/settings/brand_proxy.h"
#include "ui/BLUIGateway.h"
#include "ui/CommandManagerMac.h"
#include "ui/DocumentViewController.h"
#include "ui/LocalizedControls.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr int32_t kNotInitialized = 2;
constexpr int32_t kRegistered = 0;
constexpr const char* kRangeItemAction = "_rotatePageMenuItemAction:";
constexpr const char* kRotateAction = "onPressRotateController:";
constexpr const char* kInitializeAction = "initialize";
constexpr int kNoSegment = -1;
constexpr double kMargin = 12, kRow = 24, kGap = 8, kLabelWidth = 44, kFieldWidth = 60;

// Callers rely on this not returning: after a failed check they use the pointer without testing it
// again.
[[noreturn]] void NotInitialized(const char* function, uint32_t line) {
  throw ServiceObjectException(kNotInitialized, L"Not initialized", function, kSourceFile, line);
}

using SL::AtomOf;

// Two atoms for two receivers: this one finds the command class in the command manager, the next
// names the action the document is asked to do.
const uint32_t kRotatePagesAtom = AtomOf(kRotatePagesCommandName);
const uint32_t kRotatePagesDocumentAtom = AtomOf("RotatePages");

std::u16string Text(const std::string& key) {
  // Without a localizer, or without a text for the key, the key itself is shown. It is widened
  // char by char, which suits plain ASCII keys.
  if (UiLocalizer* localizer = GetUiLocalizer())
    if (auto text = localizer->localizingNameForKey(key)) return *text;
  return std::u16string(key.begin(), key.end());
}

std::u16string Decimal(uint32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// One row of the range pop-up. The mode goes to the delegate and also serves as the tag of the
// shown item.
struct RangeEntry {
  uint32_t mode;
  const char* image;
  const char* key;
};
// The order here is the order in the pop-up and in items_, which are matched by index. The first
// entry is the one initialize selects.
constexpr RangeEntry kRangeEntries[] = {{kRangeAllPages, "rotate-all", "LabelAllPageCaption"},
                                        {kRangeCurrentPage, "rotate-current", "LabelCurrentPageCaption"},
                                        {kRangeFirstPage, "rotate-first", "LabelFirstPageCaption"},
                                        {kRangeLastPage, "rotate-last", "LabelLastPageCaption"},
                                        {kRangeFromTo, "rotate-range", "LabelPageRangeCaption_"}};

// Hears the window's document-closed notice for the panel (the notices
// come by selector).
struct LifetimeRelay : ui::Object {
  static const ui::Class* Cls() {
    static const ui::Class* cls = new ui::Class(
        "RotatePanelLifetimeRelay", ui::Object::RootClass(),
        {{ui::Selector(kOnDocumentClosed), "v@:", [](ui::Object* self, ui::Invocation&) {
            if (auto* panel = static_cast<LifetimeRelay*>(self)->panel) panel->onDocumentClosed();
          }}});
    return cls;
  }
  explicit LifetimeRelay(RotatePanel* owner) : ui::Object(Cls()), panel(owner) {}
  // Not owned. The panel's destructor sets it to null, so a notice that comes later finds no panel
  // and does nothing.
  RotatePanel* panel;
};

int32_t& State() {
  // A function-local static is set up on first use, so a start-up initializer in another source
  // file can set the state whatever the order of static initialization.
  static int32_t state = kRegistered;
  return state;
}

// The live panels by their view, each with its controller.
std::unique_ptr<std::map<pk::View*, ui::Ref<RotatePanelController>>>& Controllers() {
  // The holder is allocated once and not deleted, so no static destructor runs on it at exit. The
  // map inside is made with the first panel and dropped with the last.
  static auto* controllers = new std::unique_ptr<std::map<pk::View*, ui::Ref<RotatePanelController>>>();
  return *controllers;
}

}  // namespace

// ---- _PageRange ----

_PageRange::_PageRange(uint32_t index) : storage_{index} { _InternalInit(); }
_PageRange::_PageRange(uint32_t first, uint32_t last) { _MakeFromRange(first, last); }
// pageIndexes points into the object's own storage_, so a copy must point at its new storage and
// not at the other object's.
_PageRange::_PageRange(const _PageRange& other) : storage_(other.storage_) { _InternalInit(); }
_PageRange& _PageRange::operator=(const _PageRange& other) {
  storage_ = other.storage_;
  _InternalInit();
  return *this;
}

void _PageRange::_MakeFromRange(uint32_t first, uint32_t last) {
  storage_.clear();
  // Both ends are included: first 2 and last 4 give 2, 3, 4 and a count of 3. A last below first
  // leaves the range empty, with a count of 0.
  if (last >= first) {
    storage_.reserve(size_t(last - first) + 1);
    for (uint32_t i = first;; ++i) {
      storage_.push_back(i);
      // The test comes after the push, so the loop also ends when last is the largest uint32_t,
      // where a condition of i <= last would hold forever.
      if (i == last) break;
    }
  }
  _InternalInit();
}

// Must follow each change of storage_, since growing or assigning the vector can move its data and
// leave pageIndexes dangling.
void _PageRange::_InternalInit() {
  pageIndexes = storage_.data();
  pageCount = static_cast<uint32_t>(storage_.size());
}

// ---- RotatePageMenuItem, _TextField ----

ui::Ref<RotatePageMenuItem> RotatePageMenuItem::Create(const std::string& key, uint32_t mode,
                                                       const std::string& image) {
  auto item = ui::Ref<RotatePageMenuItem>::Adopt(new RotatePageMenuItem());
  item->key_ = key;
  item->mode_ = mode;
  item->SetImage(pk::Image::ImageNamed(image).get());
  item->SetAction(ui::Selector(kRangeItemAction));
  return item;
}

void RotatePageMenuItem::localize() {
  // An item without a key keeps the title it has.
  if (!key_.empty()) SetTitle(Text(key_));
}

ui::Ref<_TextField> _TextField::Create(pk::Rect frame) { return ui::Ref<_TextField>::Adopt(new _TextField(frame)); }

bool _TextField::BecomeFirstResponder() {
  // The observer is asked before the field takes the focus, which lets the panel correct both page
  // texts first. A true answer would skip the base call; RotatePanel answers false, so the base
  // goes on.
  if (observer_ && observer_->_onBecomeFirstResponder(this)) return true;
  return pk::TextField::BecomeFirstResponder();
}

// ---- RotatePanel ----

ui::Ref<RotatePanel> RotatePanel::Create() { return ui::Ref<RotatePanel>::Adopt(new RotatePanel()); }

RotatePanel::RotatePanel() : pk::View({{0, 0}, kSize}) {
  SetIdentifier("RotatePanel");
  // Rows are placed from the top down, each kRow + kGap = 32 below the last: range label, pop-up,
  // page fields, rotation label, segments.
  const double w = kSize.width, top = kSize.height - kMargin - kRow;
  auto label = [](pk::Rect frame) { return pk::TextField::Label(u"", frame); };
  rangeLabel_ = label({{kMargin, top}, {w - 2 * kMargin, kRow}});
  range_ = ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton({{kMargin, top - kRow - kGap}, {w - 2 * kMargin, kRow}}));
  range_->SetIdentifier("rotateRange");
  range_->SetTarget(this);
  range_->SetAction(ui::Selector(kRangeItemAction));
  const double fieldsY = top - 2 * (kRow + kGap);
  fromLabel_ = label({{kMargin, fieldsY}, {kLabelWidth, kRow}});
  from_ = _TextField::Create({{kMargin + kLabelWidth, fieldsY}, {kFieldWidth, kRow}});
  from_->SetIdentifier("rotateFrom");
  // With the constants above, toX is 12 + 44 + 60 + 8 = 124, so the second field starts at 168.
  const double toX = kMargin + kLabelWidth + kFieldWidth + kGap;
  toLabel_ = label({{toX, fieldsY}, {kLabelWidth, kRow}});
  to_ = _TextField::Create({{toX + kLabelWidth, fieldsY}, {kFieldWidth, kRow}});
  to_->SetIdentifier("rotateTo");
  for (_TextField* field : {from_.get(), to_.get()}) {
    field->SetEditable(true);
    field->SetBezeled(true);
    field->SetDrawsBackground(true);
    field->SetStringValue(u"1");
  }
  rotationLabel_ = label({{kMargin, fieldsY - kRow - kGap}, {w - 2 * kMargin, kRow}});
  rotation_ = ui::Ref<pk::SegmentedControl>::Adopt(
      new pk::SegmentedControl({{kMargin, fieldsY - 2 * (kRow + kGap)}, {w - 2 * kMargin, kRow}}));
  rotation_->SetIdentifier("rotateAngle");
  rotation_->SetSegmentCount(kSegmentCount);
  const char16_t* labels[] = {u"0°", u"90° ⟲", u"90° ⟳", u"180°"};
  for (int i = 0; i < kSegmentCount; ++i) rotation_->SetLabel(labels[i], i);
  rotation_->SetTrackingMode(pk::SegmentSwitchTracking::SelectOne);
  rotation_->SetTarget(this);
  rotation_->SetAction(ui::Selector(kRotateAction));
  for (pk::View* v : {static_cast<pk::View*>(rangeLabel_.get()), static_cast<pk::View*>(range_.get()),
                      static_cast<pk::View*>(fromLabel_.get()), static_cast<pk::View*>(from_.get()),
                      static_cast<pk::View*>(toLabel_.get()), static_cast<pk::View*>(to_.get()),
                      static_cast<pk::View*>(rotationLabel_.get()), static_cast<pk::View*>(rotation_.get())}) {
    v->SetAutoresizingMask(pk::kViewMinYMargin);
    AddSubview(v);
  }
  SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
}

RotatePanel::~RotatePanel() {
  // The relay can outlive the panel if others still hold it, so its back pointer is cleared before
  // it is detached.
  if (auto* relay = static_cast<LifetimeRelay*>(lifetime_.get())) relay->panel = nullptr;
  if (auto* controller = dynamic_cast<PDFDocumentViewController*>(attachedTo_))
    controller->detachDocumentLifetimeController(lifetime_.get());
  // Both fields hold the panel as delegate and observer. They are cleared here so that a field
  // kept alive elsewhere does not call a destroyed panel.
  for (_TextField* field : {from_.get(), to_.get()}) {
    field->SetDelegate(nullptr);
    field->attachObserver(nullptr);
  }
}

RotatePanelDelegate* RotatePanel::Delegate() const { return delegate_; }

void RotatePanel::deinitialize() {
  // The items have the panel as their target, so this is cleared before they are let go. With
  // items_ empty, SelectedItem finds nothing.
  for (const auto& item : items_) item->SetTarget(nullptr);
  items_.clear();
}

void RotatePanel::initialize() {
  range_->RemoveAllItems();
  // Starting from empty lists lets initialize run again without doubling the entries.
  items_.clear();
  for (const RangeEntry& entry : kRangeEntries) {
    ui::Ref<RotatePageMenuItem> item = RotatePageMenuItem::Create(entry.key, entry.mode, entry.image);
    item->SetTarget(this);
    items_.push_back(item);
    pk::PopUpMenuItem shown;
    shown.tag = int(entry.mode);
    shown.image = ui::Ref<pk::Image>(item->GetImage());
    range_->AddItem(shown);
  }
  range_->SelectItemAtIndex(0);
  // SelectedItem reads this state and not the pop-up's selection, so both must be set to the same
  // first entry.
  items_.front()->SetState(pk::kOnState);
  // Comes after the loop because it writes titles into the items just added to the pop-up.
  localize();
  // Passing false does not reach the delegate, so this step works before one is set.
  setEnabledAllComponents(false);
  formatter_ = MakeRangeFormatter();
  for (_TextField* field : {from_.get(), to_.get()}) {
    field->SetDelegate(this);
    field->attachObserver(this);
    field->SetFormatter(formatter_.get());
  }
  pk::Window* window = GetWindow();
  // The document view controller is reached through the window's next responder, so the panel must
  // already sit in a main window. Otherwise the call throws, with the controls above already
  // filled.
  auto* main = window ? dynamic_cast<MainWindowControllerProtocol*>(window->NextResponder()) : nullptr;
  PDFDocumentViewController* controller = main ? main->PDFViewController() : nullptr;
  if (!controller) NotInitialized("initialize", __LINE__);
  // One relay serves the panel for its whole life, even when initialize runs again.
  if (!lifetime_) lifetime_ = ui::Ref<ui::Object>::Adopt(new LifetimeRelay(this));
  controller->attachDocumentLifetimeController(lifetime_.get());
  attachedTo_ = controller;
  // A check that is already set is kept. The default one holds a reference to the controller, so
  // it can be called as long as the panel has it.
  if (!loaded_) {
    ui::Ref<PDFDocumentViewController> held(controller);
    loaded_ = [held] { return held->isDocumentLoaded(); };
  }
}

void RotatePanel::localize() {
  for (size_t i = 0; i < items_.size(); ++i) {
    items_[i]->localize();
    // Item i of items_ and item i of the pop-up are the same entry; the pop-up shows its own copy
    // of the title.
    if (pk::PopUpMenuItem* shown = range_->ItemAtIndex(int(i))) shown->title = items_[i]->Title();
  }
  range_->SetNeedsDisplay(true);
  rangeLabel_->SetStringValue(Text("LabelRangeCaption"));
  rotationLabel_->SetStringValue(Text("PanelRotateCaption"));
  fromLabel_->SetStringValue(Text("FromCaption"));
  toLabel_->SetStringValue(Text("ToCaption"));
}

void RotatePanel::setNumPages(uint32_t count) {
  RotatePanelDelegate* delegate = Delegate();
  if (!delegate) NotInitialized("setNumPages", __LINE__);
  delegate->setNumPages(count);
}

RotatePageMenuItem* RotatePanel::SelectedItem() const {
  for (const auto& item : items_)
    if (item->State() == pk::kOnState) return item.get();
  return nullptr;
}

void RotatePanel::setEnabledAllComponents(bool enabled) {
  // The page fields start disabled in either case. Only the from-to mode opens them, through the
  // replayed item action at the end.
  from_->SetEnabled(false);
  to_->SetEnabled(false);
  range_->SetEnabled(enabled);
  rotation_->SetEnabled(enabled);
  for (int i = 0; i < kSegmentCount; ++i) rotation_->SetEnabled(enabled, i);
  // Replaying the selected item sends the mode, and the typed pages in from-to mode, to the
  // delegate again. It can also disable the segments once more when a page field is empty. A
  // delegate is needed here, or the action throws.
  if (enabled)
    if (RotatePageMenuItem* item = SelectedItem()) _rotatePageMenuItemAction(item);
}

uint32_t RotatePanel::FieldValue(const pk::TextField* field) {
  const std::u16string text = field->StringValue();
  // An empty field has a value of its own, distinct from 0 for unreadable text, so that callers
  // can tell nothing typed from something wrong.
  if (text.empty()) return kNoPageValue;
  // Digits only; anything else reads as 0, which no range takes, and a
  // number past the largest reads as one no document reaches.
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    // Capping at every digit keeps the product within 64 bits however long the text is, and keeps
    // a huge number apart from kNoPageValue.
    value = std::min<uint64_t>(value * 10 + uint64_t(c - u'0'), kNoPageValue - 1);
  }
  return static_cast<uint32_t>(value);
}

void RotatePanel::_rotatePageMenuItemAction(RotatePageMenuItem* item) {
  if (!item) return;
  // Exactly one item ends up on when item is one of items_, which is what SelectedItem counts on.
  for (const auto& other : items_) other->SetState(other.get() == item ? pk::kOnState : pk::kOffState);
  const uint32_t mode = item->rangePageMode();
  const bool range = mode == kRangeFromTo;
  from_->SetEnabled(range);
  to_->SetEnabled(range);
  // In from-to mode both fields must hold text before an angle can be pressed; the other modes do
  // not look at the fields.
  const bool segments = !(range && (from_->StringValue().empty() || to_->StringValue().empty()));
  rotation_->SetEnabled(segments);
  for (int i = 0; i < kSegmentCount; ++i) rotation_->SetEnabled(segments, i);
  RotatePanelDelegate* delegate = Delegate();
  if (!delegate) NotInitialized("_rotatePageMenuItemAction", __LINE__);
  delegate->setRangePageMode(mode);
  // The texts are sent along with the mode because they may have been changed while another mode
  // was selected, as onDocumentClosed does.
  if (range) {
    delegate->setFrom(FieldValue(from_.get()));
    delegate->setTo(FieldValue(to_.get()));
  }
}

void RotatePanel::chooseRangeItem(int index) {
  if (range_->ChooseItemAtIndex(index)) return;
  // A disabled pop-up sends nothing; the item still is the mode.
  if (index >= 0 && index < int(items_.size())) items_[size_t(index)]->SetState(pk::kOnState);
}

void RotatePanel::ControlTextDidChange(pk::TextField* field) {
  if (field == from_.get() || field == to_.get()) _textDidChangeImpl();
}

void RotatePanel::_textDidChangeImpl() {
  RotatePanelDelegate* delegate = Delegate();
  if (!delegate) NotInitialized("_textDidChangeImpl", __LINE__);
  const uint32_t n = delegate->numPages();
  // With no document there is no last page to compare with, so nothing is enabled, sent or
  // reported.
  if (n == 0 || n == kNoPageValue) return;
  const bool both = !from_->StringValue().empty() && !to_->StringValue().empty();
  rotation_->SetEnabled(both);
  for (int i = 0; i < kSegmentCount; ++i) rotation_->SetEnabled(both, i);
  const uint32_t from = FieldValue(from_.get()), to = FieldValue(to_.get());
  // The typed values go out first and a correction follows. With 12 pages and 15 typed in the
  // first field, the delegate gets 15, the message appears, and then field and delegate both get
  // 12.
  delegate->setFrom(from);
  delegate->setTo(to);
  // An empty field is no page: only a typed page past the end is reported.
  if (from != kNoPageValue && from > n) {
    ShowBadPageRangeMessage();
    from_->SetStringValue(Decimal(n));
    delegate->setFrom(n);
  } else if (to != kNoPageValue && to > n) {
    ShowBadPageRangeMessage();
    to_->SetStringValue(Decimal(n));
    delegate->setTo(n);
  }
}

bool RotatePanel::DocumentLoaded() const { return loaded_ && loaded_(); }

bool RotatePanel::_onBecomeFirstResponder(pk::TextField* field) {
  // Other fields, and a panel without a loaded document, are left alone. The answer is false on
  // every path, so the field still takes the focus.
  if ((field != from_.get() && field != to_.get()) || !DocumentLoaded()) return false;
  RotatePanelDelegate* delegate = Delegate();
  if (!delegate) NotInitialized("_onBecomeFirstResponder", __LINE__);
  const uint32_t n = delegate->numPages();
  std::u16string f = from_->StringValue(), t = to_->StringValue();
  if (f.empty() && t.empty()) return false;
  // A lone first page is copied to the second field, so "3" and empty become 3 to 3. A lone second
  // page gets 1 as its start, so empty and "7" become 1 to 7.
  if (!f.empty() && t.empty()) {
    to_->SetStringValue(f);
  } else if (f.empty()) {
    from_->SetStringValue(u"1");
  } else if (field == from_.get()) {
    const uint32_t fv = FieldValue(from_.get()), tv = FieldValue(to_.get());
    if (fv > tv) to_->SetStringValue(f);
    if (fv > n) from_->SetStringValue(Decimal(n));
    if (tv > n) to_->SetStringValue(Decimal(n));
  } else {
    // Both pages are cut to the page count before they are compared, and f follows the change.
    // With 10 pages, 12 and 5 become 10 and 5, and then the second is raised to 10.
    if (FieldValue(from_.get()) > n) from_->SetStringValue(f = Decimal(n));
    if (FieldValue(to_.get()) > n) to_->SetStringValue(t = Decimal(n));
    if (FieldValue(from_.get()) > FieldValue(to_.get())) to_->SetStringValue(f);
  }
  // Carries the corrected texts to the delegate and sets the segments to match.
  _textDidChangeImpl();
  return false;
}

void RotatePanel::onPressRotateController(pk::SegmentedControl* sender) {
  RotatePanelDelegate* delegate = Delegate();
  if (!delegate) NotInitialized("onPressRotateController", __LINE__);
  const int segment = sender ? sender->SelectedSegment() : kNoSegment;
  // Without a valid segment the delegate keeps the angle it had, and the rotation below still
  // runs.
  if (segment >= 0 && segment < kSegmentCount) delegate->setRotatePageMode(kSegmentAngles[segment]);
  try {
    delegate->rotateAction();
  } catch (const _InvalidRangeDetected&) {
    // Thrown by _getRanges before any command has run, so no page was turned. Fields and delegate
    // are both set back to 1 so that they agree.
    ShowBadPageRangeMessage();
    to_->SetStringValue(u"1");
    from_->SetStringValue(u"1");
    delegate->setTo(1);
    delegate->setFrom(1);
  }
  // No segment stays selected: the segments act as push buttons.
  if (sender)
    for (int i = 0; i < sender->SegmentCount(); ++i) sender->SetSelected(false, i);
}

void RotatePanel::onDocumentClosed() {
  // Only the texts change here. The delegate gets them when the from-to item is next applied, by a
  // choice in the pop-up or by setEnabledAllComponents(true).
  to_->SetStringValue(u"1");
  from_->SetStringValue(u"1");
}

void RotatePanel::ShowBadPageRangeMessage() {
  std::wstring text;
  // Checked here because Text would otherwise fall back to the key and show that as the message.
  if (GetUiLocalizer()) {
    const std::u16string message = Text("PageRangeInvalidMessage");
    text.assign(message.begin(), message.end());
  }
  // A sink takes the place of the message box, and the gateway is then not asked for.
  if (sink_) {
    sink_(text);
    return;
  }
  auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  if (!gateway) return;
  UIChoice choice = kUIChoiceNone;
  const wchar_t* caption = L"";
  // A missing product name must not stop the message, so the caption stays empty if the call
  // throws.
  try {
    caption = BrandProxy::Raw::GetProductName();
  } catch (const ServiceObjectException&) {
  }
  gateway->ShowMessageBox(text.c_str(), caption, kUIAlertWarning, kUIButtonsOK, &choice);
}

bool RotatePanel::RespondsToAction(const ui::Selector& action) const {
  // These are the three names TryToPerform handles; the two lists must stay in step.
  return action.Name() == kRangeItemAction || action.Name() == kRotateAction || action.Name() == kInitializeAction ||
         pk::View::RespondsToAction(action);
}

bool RotatePanel::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  // What a host that knows the panel only as a view sends it once placed.
  if (action.Name() == kInitializeAction) {
    initialize();
    return true;
  }
  if (action.Name() == kRangeItemAction) {
    RotatePageMenuItem* item = dynamic_cast<RotatePageMenuItem*>(sender);
    // The pop-up sends itself and not an item, so the selected index is looked up in items_. If no
    // item is found, the action below returns at once on null.
    if (!item && sender == range_.get()) {
      const int index = range_->IndexOfSelectedItem();
      if (index >= 0 && index < int(items_.size())) item = items_[size_t(index)].get();
    }
    _rotatePageMenuItemAction(item);
    return true;
  }
  if (action.Name() == kRotateAction) {
    onPressRotateController(dynamic_cast<pk::SegmentedControl*>(sender));
    return true;
  }
  return pk::View::TryToPerform(action, sender);
}

// ---- RotatePanelController ----

ui::Ref<RotatePanelController> RotatePanelController::Create() {
  return ui::Ref<RotatePanelController>::Adopt(new RotatePanelController());
}

RotatePanelController::RotatePanelController() : pk::ViewController("RotatePanel") {}

void RotatePanelController::LoadView() {
  ui::Ref<RotatePanel> panel = RotatePanel::Create();
  // The view must be set before AwakeFromNib, which fetches it to make this controller the panel's
  // delegate.
  SetView(panel.get());
  AwakeFromNib();
}

void RotatePanelController::AwakeFromNib() {
  if (auto* panel = dynamic_cast<RotatePanel*>(GetView())) panel->setRotatePanelDelegate(this);
  // These values make _getRanges refuse until a document gives a page count.
  from_ = to_ = numPages_ = kNoPageValue;
}

_PageRange RotatePanelController::_getRanges() const {
  const uint32_t n = numPages_;
  // Checked before the mode, since n - 1 below would wrap around for a count of 0.
  if (n == 0 || n == kNoPageValue) throw _InvalidRangeDetected(true, true);
  switch (rangePageMode_) {
    case kRangeAllPages:
      // Pages are counted from 1 in the fields and from 0 here: with 10 pages this gives 0 to 9,
      // and the last page alone is 9.
      return _PageRange(0, n - 1);
    case kRangeCurrentPage:
      return _PageRange(_getFocusPage());
    case kRangeFirstPage:
      return _PageRange(0);
    case kRangeLastPage:
      return _PageRange(n - 1);
    default:
      break;
  }
  // Catches both special results of FieldValue, 0 for unreadable text and kNoPageValue for an
  // empty field, before 1 is subtracted. Pages 2 to 4 then become the indexes 1, 2, 3.
  if (from_ == 0 || from_ == kNoPageValue || from_ > n) throw _InvalidRangeDetected(false, true);
  if (to_ == 0 || to_ == kNoPageValue || to_ < from_) throw _InvalidRangeDetected(false, false);
  return _PageRange(from_ - 1, to_ - 1);
}

uint32_t RotatePanelController::_getFocusPage() const {
  // A set focus_ function answers in place of the window's document view.
  if (focus_) return focus_();
  // The view is fetched only if it is already loaded, so asking for the page does not load it as a
  // side effect. The cast is there because GetView is called from a const method.
  pk::View* view = IsViewLoaded() ? const_cast<RotatePanelController*>(this)->GetView() : nullptr;
  pk::Window* window = view ? view->GetWindow() : nullptr;
  auto* main = window ? dynamic_cast<MainWindowControllerProtocol*>(window->NextResponder()) : nullptr;
  PDFDocumentViewController* controller = main ? main->PDFViewController() : nullptr;
  SODetails::BasicServiceObjectPtr<BLDocumentView> documentView =
      controller ? controller->getDocumentViewWeak() : SODetails::BasicServiceObjectPtr<BLDocumentView>();
  if (!documentView) NotInitialized("_getFocusPage", __LINE__);
  unsigned page = kNoPageValue;
  documentView->GetFocusPage(&page);
  return page;
}

void RotatePanelController::rotateAction() {
  CommandManagerMac* manager = nullptr;
  if (!runner_) {
    // Looked up before the range is worked out, so a missing manager is reported even when the
    // range is invalid too. With a runner_ no manager is needed.
    manager = GetCommandManagerForView(IsViewLoaded() ? GetView() : nullptr);
    if (!manager) NotInitialized("rotateAction", __LINE__);
  }
  const _PageRange range = _getRanges();
  // The record borrows the index array from range, which lives until this method returns. A runner
  // or command that needs the indexes later must copy them.
  RotatePagesParam param{range.pageIndexes, range.pageCount, rotatePageMode_};
  if (runner_)
    runner_(param);
  else
    manager->ExecuteCommandByClassName(kRotatePagesAtom, &param);
}

// ---- The commands ----

ORLO_COMMAND_CLASS(CommandShowHideRotatePanel, CommandShowHideSideBarPanel);
ORLO_COMMAND_CLASS(CommandRotatePages, CommandBaseRespondToController);

const ui::Class* CommandShowHideRotatePanel::BaseClass() { return CommandShowHideRotatePanelClass(); }
const ui::Class* CommandRotatePages::BaseClass() { return CommandRotatePagesClass(); }
// Returns the same class object as BaseClass above, as a free function for the module's entry
// points.
const ui::Class* CommandShowHideRotatePanelClassOf() { return CommandShowHideRotatePanelClass(); }
const ui::Class* CommandRotatePagesClassOf() { return CommandRotatePagesClass(); }

void CommandShowHideRotatePanel::InitializeWithContext(const CommandInitializeContext* context,
                                                       CommandManagerMac* parent) {
  CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
  setSubViewId(kRotateSideBar);
  setSideTabBarPanel();
  // The same id that TurnPanelCaptionId gives the host.
  setSelectedSideBarId(kTurnPanelCaptionId);
}

void CommandShowHideRotatePanel::Initialize() {
  CommandShowHideSideBarPanel::Initialize();
  // The command is enabled without waiting for a document; the panel's own controls stay disabled
  // until onDocumentOpened.
  SetIsEnabled(true);
}

void CommandShowHideRotatePanel::_updataPanel(bool enabled, uint32_t count) {
  auto* panel = dynamic_cast<RotatePanel*>(_getPanelView());
  // Nothing is done when the panel view is absent or of another kind. A RotatePanel found here
  // must have its delegate, or setNumPages throws.
  if (!panel) return;
  panel->setNumPages(count);
  panel->setEnabledAllComponents(enabled);
}

void CommandShowHideRotatePanel::onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) {
  // The lock holds the document while its pages are counted. A null or expired reference throws
  // before the panel is touched.
  const auto held = document ? document->Lock() : SODetails::BasicServiceObjectPtr<ServiceObject>();
  if (!held) NotInitialized("onDocumentOpened", __LINE__);
  unsigned count = kNoPageValue;
  static_cast<BLDocument*>(held.get())->GetNumPages(&count);
  _updataPanel(true, count);
  CommandShowHideSideBarPanel::onDocumentOpened(document);
}

void CommandShowHideRotatePanel::onDocumentClosed() {
  // kNoPageValue is the count that marks no document, on which _textDidChangeImpl returns early.
  _updataPanel(false, kNoPageValue);
  CommandShowHideSideBarPanel::onDocumentClosed();
}

ui::Ref<ui::Object> CommandRotatePages::ExecuteCommandWithParam(void* param) {
  if (!param) return {};
  // The pointer carries no type, so a caller of this command must pass a RotatePagesParam, as
  // rotateAction does.
  const auto& record = *static_cast<const RotatePagesParam*>(param);
  try {
    SODetails::BasicServiceObjectPtr<BLDocument> document = _getDocumentPtr();
    if (!document) return {};
    // The index pointer is passed on, not copied, and this record lives on the stack; both are
    // valid only during the Do call.
    _RotatePagesCtx forwarded{document.get(), record.pageIndexes, record.pageCount, static_cast<int32_t>(record.angle)};
    document->Do(kRotatePagesDocumentAtom, &forwarded, nullptr);
  } catch (const ServiceObjectException&) {
    // The panel shows nothing for a failed rotation.
  }
  return {};
}

// ---- The module ----

int32_t TurnPanelRegistrationState() { return State(); }
// Any value but kRegistered turns the module off: creation and the caption id give null, and
// release does nothing.
void SetTurnPanelRegistrationState(int32_t state) { State() = state; }

pk::View* CreateTurnPanelView() {
  if (State() != kRegistered) return nullptr;
  auto& controllers = Controllers();
  if (!controllers) controllers = std::make_unique<std::map<pk::View*, ui::Ref<RotatePanelController>>>();
  ui::Ref<RotatePanelController> controller = RotatePanelController::Create();
  pk::View* view = controller->GetView();
  (*controllers)[view] = controller;
  return view;
}

void ReleaseTurnPanelView(pk::View* view) {
  auto& controllers = Controllers();
  if (State() != kRegistered || !view || !controllers) return;
  // The lookup compares only the address, so a view that is unknown or already released is turned
  // away before anything reads from it.
  auto it = controllers->find(view);
  if (it == controllers->end()) return;
  // The panel forgets its controller before the controller goes.
  if (auto* panel = dynamic_cast<RotatePanel*>(view)) {
    panel->setRotatePanelDelegate(nullptr);
    panel->deinitialize();
  }
  controllers->erase(it);
  // Dropping the empty map lets the next CreateTurnPanelView start afresh.
  if (controllers->empty()) controllers.reset();
}

const char* TurnPanelCaptionId() { return State() == kRegistered ? kTurnPanelCaptionId : nullptr; }

std::size_t LiveTurnPanels() {
  auto& controllers = Controllers();
  // No map means no live panels, so this can be asked before the first is made and after the last
  // is released.
  return controllers ? controllers->size() : 0;
}

}  // namespace UI
