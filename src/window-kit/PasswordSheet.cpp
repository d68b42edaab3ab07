/*
 * Asks for a document's password in a modal alert, and lets a toolbar field send the reader to a
 * page. In the password part a secure field reports each edit to the sheet, which enables OK only
 * for non-empty text, and the field is emptied after each run so that one sheet can ask again. In
 * the page part the field judges the typed number when editing ends, and its end notice makes the
 * controller run the command with a zero-based index. State changes of the command flow back the
 * other way and refresh the field, its limit and the page count label.
 */
#include "ui/PasswordSheet.h"

#include <algorithm>
#include <limits>
#include <string>

#include "notice-hub/NotificationCenter.h"
#include "pk/ClassRegistry.h"
#include "pk/Value.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "ui/CommandManagerMac.h"
#include "ui/Dialogs.h"
#include "SheetText.h"
#include "ui/LocalizedControls.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

// Mac virtual key codes stand for key positions, not characters, so these shortcuts stay on the
// same physical keys in other keyboard layouts.
constexpr uint16_t kKeyZ = 6, kKeyX = 7, kKeyC = 8, kKeyV = 9;
constexpr const wchar_t* kFallbackProductName = L"Orlo PDF";

// The accessory view's layout.
constexpr pk::Rect kContainerFrame{{0, 0}, {200, 10}};
constexpr pk::Rect kLabelFrame{{0, 0}, {50, 22}};
constexpr pk::Rect kFieldFrame{{0, 0}, {200, 10}};
constexpr double kFieldWidth = 300;
constexpr double kGap = 5;
// Far wider than a caption, so that the label is measured without being squeezed into a narrow
// line.
constexpr double kFitWidth = 1e6;

constexpr const char* kOkKey = "PasswordSheetButtonOkCaption";
constexpr const char* kCancelKey = "PasswordSheetButtonCancelCaption";
constexpr const char* kPart1Key = "PasswordSheetMessageTextPart1";
constexpr const char* kPart2Key = "PasswordSheetMessageTextPart2";
constexpr const char* kLabelKey = "PasswordSheetLabelText";
constexpr const char* kIncorrectKey = "PasswordSheetIncorrectPasswordMessageText";

using sheet::Text;
using sheet::Wipe;

// The digits are plain ASCII, so widening them one by one gives valid UTF-16.
std::u16string Decimal(uint32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

const std::string& ProductWindowTitle() {
  // Read once the brand answers; until then (a kit without its services)
  // the built-in name stands in and the brand is asked again next time.
  static std::string brand;
  static const std::string fallback = conv::details::w2utf_conv(kFallbackProductName).str();
  if (!brand.empty()) return brand;
  try {
    const std::wstring& name = BrandProxy::GetProductName();
    if (!name.empty()) brand = conv::details::w2utf_conv(name).str();
  } catch (const ServiceObjectException&) {
    brand.clear();
  }
  return brand.empty() ? fallback : brand;
}

// ---- _PasswordTextField ----

_PasswordTextFieldObserver::~_PasswordTextFieldObserver() = default;

ui::Ref<_PasswordTextField> _PasswordTextField::Create(pk::Rect frame, _PasswordTextFieldObserver* observer) {
  return ui::Ref<_PasswordTextField>::Adopt(new _PasswordTextField(frame, observer));
}

_PasswordTextField::_PasswordTextField(pk::Rect frame, _PasswordTextFieldObserver* observer)
    : pk::SecureTextField(frame), observer_(observer) {}
_PasswordTextField::~_PasswordTextField() = default;

// The base class handles the edit first; the observer then gets the field's whole text, not just
// the change.
void _PasswordTextField::TextDidChange(pk::TextView* editor) {
  pk::SecureTextField::TextDidChange(editor);
  if (observer_) observer_->onPasswordChanged(StringValue());
}

// The base call can run other code that drops the field or closes its window, hence the reference
// held here and the window being looked up only afterwards. After Return in a window that is still
// open the text is selected again, so that new typing replaces it.
void _PasswordTextField::TextDidEndEditing(pk::TextView* editor, pk::TextMovement movement) {
  ui::Ref<_PasswordTextField> hold(this);
  pk::SecureTextField::TextDidEndEditing(editor, movement);
  pk::Window* w = GetWindow();
  if (movement == pk::TextMovement::Return && w && !w->IsClosed()) SelectText();
}

// Handles Command with Z, X, C or V directly on the text view that has the focus, and passes other
// events to the base class. Further modifiers are not looked at, so Shift+Command+Z acts like
// Command+Z.
bool _PasswordTextField::PerformKeyEquivalent(const pk::Event& event) {
  if (event.type != pk::EventType::KeyDown || !(event.modifierFlags & pk::kCommandKeyMask))
    return pk::SecureTextField::PerformKeyEquivalent(event);
  pk::Window* w = GetWindow();
  auto* editor = w ? dynamic_cast<pk::TextView*>(w->FirstResponder()) : nullptr;
  if (!editor) return pk::SecureTextField::PerformKeyEquivalent(event);
  ui::Ref<_PasswordTextField> hold(this);
  switch (event.keyCode) {
    case kKeyZ: {
      pk::UndoManager* undo = editor->GetUndoManager();
      if (!undo) return pk::SecureTextField::PerformKeyEquivalent(event);
      // One key serves for both directions: it undoes while something can be undone and redoes
      // otherwise. After a single undoable edit the first press takes it back and the second
      // restores it. The key counts as handled even when neither is possible.
      if (undo->CanUndo()) {
        undo->Undo();
      } else if (undo->CanRedo()) {
        undo->Redo();
      }
      return true;
    }
    case kKeyX:
      editor->Cut();
      return true;
    case kKeyC:
      editor->Copy();
      return true;
    case kKeyV:
      editor->Paste();
      return true;
    default:
      return pk::SecureTextField::PerformKeyEquivalent(event);
  }
}

// ---- PasswordSheet ----

class PasswordSheet::Impl : public _PasswordTextFieldObserver {
 public:
  // Returns null before any control exists if the localizer, the first message part or the OK
  // caption is missing. The other texts fall back to empty strings in Build.
  static std::unique_ptr<Impl> Make(const std::string& path) {
    if (!GetUiLocalizer()) return nullptr;
    // The sheet's own message is what it cannot ask without.
    if (!Text(kPart1Key) || !Text(kOkKey)) return nullptr;
    auto impl = std::unique_ptr<Impl>(new Impl());
    impl->Build(path);
    return impl;
  }
  ~Impl() override {
    // The field is reference counted and may outlive this object, while its observer is a plain
    // pointer; clearing it keeps a late edit from calling a destroyed Impl.
    if (field_) field_->setObserver(nullptr);
  }

  // Uses ok_ without a test, which works because Build adds the button before it creates the field
  // that reports here.
  void onPasswordChanged(const std::u16string& text) override { ok_->SetEnabled(!text.empty()); }

  // Runs the alert once. The typed text is returned for the first button; every other answer gives
  // nullopt.
  std::optional<std::wstring> Query() {
    const int answer = alert_->RunModal();
    std::optional<std::wstring> out;
    if (answer == pk::kAlertFirstButtonReturn) {
      std::u16string typed = field_->StringValue();
      out = WindowKitWide(typed);
      // Has to follow the conversion, which still reads typed. The wide copy in out belongs to the
      // caller.
      Wipe(&typed);
    }
    // The next run edits afresh, in whatever window the alert shows then.
    if (pk::TextView* editor = field_->CurrentEditor()) {
      // During an edit the text view has its own copy of the text, so both it and the field are
      // emptied; otherwise the old password could show up in the next run.
      editor->SetString(u"");
      field_->AbortEditing();
    }
    field_->SetStringValue(u"");
    // Disables OK explicitly instead of relying on the calls above to report a text change.
    onPasswordChanged(u"");
    return out;
  }

  ui::Ref<pk::Alert> alert_;
  ui::Ref<_PasswordTextField> field_;
  // Not owned: the button comes from alert_, which this object keeps for its whole life.
  pk::Button* ok_ = nullptr;

 private:
  Impl() = default;
  void Build(const std::string& path) {
    alert_ = pk::Alert::Create();
    alert_->SetWindowTitle(ProductWindowTitle());
    alert_->SetAlertStyle(pk::AlertStyle::Warning);
    // OK must be added first, because Query recognises it by the first button's return code. It
    // starts disabled as the field starts empty.
    ok_ = alert_->AddButtonWithTitle(Text(kOkKey).value_or(u""));
    ok_->SetEnabled(false);
    alert_->AddButtonWithTitle(Text(kCancelKey).value_or(u""));
    // The path stands in quotes between the two message parts. Without a second part the message
    // ends after the quoted path and a space.
    alert_->SetMessageText(Text(kPart1Key).value_or(u"") + u" \"" + WindowKitUtf16(path) + u"\" " +
                           Text(kPart2Key).value_or(u""));

    auto container = ui::Ref<pk::View>::Adopt(new pk::View(kContainerFrame));
    auto label = pk::TextField::Label(Text(kLabelKey).value_or(u""), kLabelFrame);
    label->SetEditable(false);
    label->SetDrawsBackground(false);
    label->SetBezeled(false);
    label->SetFrameSize(label->FittingSize(kFitWidth));
    field_ = _PasswordTextField::Create(kFieldFrame, this);
    field_->SetIdentifier(_PasswordTextField::kIdentifier);
    field_->SetEditable(true);
    field_->SetDrawsBackground(true);
    field_->SetBezeled(true);
    // The initial frame height is not kept: the real one is what the field needs at its final
    // width.
    const double fieldHeight = field_->FittingSize(kFieldWidth).height;
    field_->SetFrameSize({kFieldWidth, fieldHeight});
    const pk::Size labelSize = label->Frame().size;
    // Centres the label against the field: heights of 16 and 22 points give y = 3.
    label->SetFrameOrigin({0, (fieldHeight - labelSize.height) * 0.5});
    field_->SetFrameOrigin({labelSize.width + kGap, 0});
    // With a label 60 points wide the field starts at 60 + 5 = 65 and the container is 65 + 300 +
    // 5 = 370 points wide. The label therefore has to be sized before this.
    container->SetFrameSize({field_->Frame().origin.x + kFieldWidth + kGap, fieldHeight});
    container->AddSubview(label.get());
    container->AddSubview(field_.get());
    alert_->SetAccessoryView(container.get());
  }
};

// Returns null for an empty path or when Make refuses, so callers must test the result. An
// existing sheet has a fully built impl_, which is why the accessors below don't test it.
std::unique_ptr<PasswordSheet> PasswordSheet::initWithDocumentPath(const std::string& documentPath) {
  if (documentPath.empty()) return nullptr;
  auto impl = Impl::Make(documentPath);
  if (!impl) return nullptr;
  return std::unique_ptr<PasswordSheet>(new PasswordSheet(std::move(impl)));
}

PasswordSheet::PasswordSheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PasswordSheet::~PasswordSheet() = default;

std::optional<std::wstring> PasswordSheet::queryPassword() { return impl_->Query(); }
pk::Alert* PasswordSheet::alert() const { return impl_->alert_.get(); }
_PasswordTextField* PasswordSheet::passwordField() const { return impl_->field_.get(); }
pk::Button* PasswordSheet::okButton() const { return impl_->ok_; }

// Uses a new alert and none of the sheet's state. A missing message text leaves the message unset
// but the alert still appears.
void PasswordSheet::wrongPasswordAlert() {
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(ProductWindowTitle());
  alert->SetAlertStyle(pk::AlertStyle::Warning);
  if (auto text = Text(kIncorrectKey)) alert->SetMessageText(*text);
  alert->AddButtonWithTitle(Text(kOkKey).value_or(u""));
  alert->RunModal();
}

// ---- PageNumberTextField ----

ui::Ref<PageNumberTextField> PageNumberTextField::Create(pk::Rect frame) {
  return ui::Ref<PageNumberTextField>::Adopt(new PageNumberTextField(frame));
}

PageNumberTextField::PageNumberTextField(pk::Rect frame) : pk::TextField(frame), formatter_(_PNTF_Formatter::Create()) {
  SetFormatter(formatter_.get());
}
PageNumberTextField::~PageNumberTextField() = default;

// Reads a leading decimal number after blanks and an optional plus sign, and stops at the first
// other character: " 12abc" gives 12. A minus sign or no digits gives 0, which the field treats as
// no page.
uint32_t PageNumberTextField::PageNumberOfText(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i < text.size() && text[i] == u'-') return 0;
  if (i < text.size() && text[i] == u'+') ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + uint64_t(text[i] - u'0');
    // Stops while the 64-bit value is still far from overflowing: 4294967296 comes back as
    // 4294967295.
    if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  }
  return uint32_t(value);
}

bool PageNumberTextField::BecomeFirstResponder() {
  // Remembers the page shown before the edit, so that a rejected or abandoned entry can be put
  // back.
  currentValue_ = PageNumberOfText(StringValue());
  return pk::TextField::BecomeFirstResponder();
}

bool PageNumberTextField::TextShouldBeginEditing(pk::TextView* editor) {
  // Taken again here because a command state change may have replaced the text since the field got
  // the focus.
  currentValue_ = PageNumberOfText(StringValue());
  return pk::TextField::TextShouldBeginEditing(editor);
}

// Writes to the text view as well as the field, since the view shows its own text until the edit
// is over.
void PageNumberTextField::_SetUpToCurrentValue(pk::TextView* editor) {
  const std::u16string shown = Decimal(currentValue_);
  if (editor) editor->SetString(shown);
  SetStringValue(shown);
}

// Accepts 1 to maxValue_, and commits on Return alone. With page 3 shown and a maximum of 10,
// typing 12 puts 3 back and runs nothing, 7 with Return keeps 7 and allows the command, and 7
// followed by another way out shows 3 again.
void PageNumberTextField::TextDidEndEditing(pk::TextView* editor, pk::TextMovement movement) {
  // The notice sent below can run a command that takes the toolbar apart, so the field and its
  // text view are held until the end.
  ui::Ref<PageNumberTextField> hold(this);
  ui::Ref<pk::TextView> keepEditor(editor);
  preferredValue_ = PageNumberOfText(editor ? editor->String() : StringValue());
  if (preferredValue_ == 0 || preferredValue_ > maxValue_) {
    preferredValue_ = currentValue_;
    shouldExecuteCommand_ = false;
  } else if (movement == pk::TextMovement::Return) {
    shouldExecuteCommand_ = true;
    currentValue_ = preferredValue_;
  } else {
    shouldExecuteCommand_ = false;
  }
  // Flag, number and text are settled before the base class sends the notice, because its
  // listeners read them.
  _SetUpToCurrentValue(editor);
  if (editor) editor->SetSelectedRange({0, 0});
  // The end notice the controller acts on goes out from here.
  pk::TextField::TextDidEndEditing(editor, movement);
  // Looked up only now, as the command may have taken the field out of its window.
  if (pk::Window* w = GetWindow()) w->MakeFirstResponder(nullptr);
}

// ---- Go2PageController ----

namespace {
// Arguments 0 and 1 are the receiver and the selector, as the type string "v@:@" says, so the
// value is number 2. An argument of another type leaves it null, and the handler then clears the
// display.
void OnCommandState(ui::Object* self, ui::Invocation& invocation) {
  ui::Object* value = nullptr;
  if (const auto* given = std::any_cast<ui::Object*>(&invocation.GetArgument(2))) value = *given;
  static_cast<Go2PageController*>(self)->onCommandStateChangedEventHandler(value);
}

constexpr pk::Rect kGoToFrame{{0, 0}, {100, 22}};
constexpr pk::Rect kPageFieldFrame{{0, 0}, {44, 22}};
// The label starts 4 points after the 44 point field and ends at 48 + 52 = 100, the full width of
// the view.
constexpr pk::Rect kOfLabelFrame{{48, 3}, {52, 16}};
}  // namespace

const ui::Class* Go2PageController::Cls() {
  // Never destroyed: the class registry and the command centres refer to
  // it until exit.
  static const ui::Class* const cls = [] {
    auto* c = new ui::Class(kClassName, ui::Object::RootClass(),
                            {{ui::Selector(kOnCommandStateChanged), "v@:@", &OnCommandState}},
                            {CommandBaseMacDelegateProtocol()});
    pk::ClassRegistry::Shared().Register(c, [] { return ui::Ref<ui::Object>(Go2PageController::Create().get()); });
    return c;
  }();
  return cls;
}

// The toolbar finds the controller by its class name once the kit is
// loaded.
[[maybe_unused]] static const ui::Class* const kRegisteredGo2Page = Go2PageController::Cls();

ui::Ref<Go2PageController> Go2PageController::Create() {
  auto controller = ui::Ref<Go2PageController>::Adopt(new Go2PageController());
  // Forces LoadView to run now, so that the field and the label exist before setCommand or a state
  // change uses them.
  controller->GetView();
  return controller;
}

Go2PageController::Go2PageController() : pk::ViewController(kViewName, Cls()) {}

Go2PageController::~Go2PageController() {
  itemCommand_ = nullptr;
  // The observer's lambda captures this, so it must not stay registered after the controller is
  // gone.
  if (endEditing_) pk::NotificationCenter::Default().RemoveObserver(endEditing_);
}

void Go2PageController::LoadView() {
  auto view = ui::Ref<pk::View>::Adopt(new pk::View(kGoToFrame));
  view->SetIdentifier(kViewName);
  pageNumberTextField_ = PageNumberTextField::Create(kPageFieldFrame);
  pageNumberTextField_->SetIdentifier("pageNumber");
  pageNumberTextField_->SetAlignment(pk::TextAlignment::Right);
  textLabel_ = pk::TextField::Label(u"of", kOfLabelFrame);
  textLabel_->SetIdentifier("pageCount");
  view->AddSubview(pageNumberTextField_.get());
  view->AddSubview(textLabel_.get());
  SetView(view.get());
  endEditing_ = pk::NotificationCenter::Default().AddObserver(
      pk::kControlTextDidEndEditingNotification, pageNumberTextField_.get(),
      [this](const pk::Notification& notice) { textDidEndEditing(notice); });
}

// Setting the same command again just refreshes the enabled state and adds no second subscription.
// A different one is observed after the old one has been dropped. Null detaches the controller and
// leaves the field's enabled state alone.
void Go2PageController::setCommand(CommandMac* command) {
  if (itemCommand_ != command) {
    unsubscribe();
    itemCommand_ = command;
    ui::NotificationCenter* center = command ? command->GetNotificationCenter() : nullptr;
    if (center) center->AddObserver(this);
  }
  if (command) pageNumberTextField_->SetEnabled(command->IsEnabled());
}

void Go2PageController::unsubscribe() {
  if (itemCommand_) {
    if (ui::NotificationCenter* center = itemCommand_->GetNotificationCenter()) center->RemoveObserver(this);
  }
  itemCommand_ = nullptr;
}

void Go2PageController::textDidEndEditing(const pk::Notification&) {
  if (!itemCommand_ || !pageNumberTextField_->shouldExecuteCommand()) return;
  CommandManagerMac* manager = itemCommand_->GetParentCommandManager();
  if (!manager) return;
  // The command counts pages from zero, so page 7 is sent as 6. The subtraction cannot wrap here,
  // as the field raises its flag only for numbers from 1. The address is that of a local and is
  // valid only during the call.
  uint32_t index = pageNumberTextField_->preferredValue() - 1;
  // Executing the command may release the controller's last other reference.
  ui::Ref<Go2PageController> hold(this);
  manager->ExecuteCommand(itemCommand_, &index);
}

// A value holding a range carries the current page as location and the page count as length: {3,
// 10} shows "3" and "of 10" and sets the limit to 10. Null or anything else blanks the page and
// the count, while the field's stored numbers stay as they were.
void Go2PageController::onCommandStateChangedEventHandler(ui::Object* value) {
  if (itemCommand_) pageNumberTextField_->SetEnabled(itemCommand_->IsEnabled());
  const auto* range = dynamic_cast<const pk::Value*>(value);
  if (range && std::holds_alternative<pk::Range>(range->Get())) {
    const pk::Range r = range->RangeValue();
    pageNumberTextField_->setCurrentValue(r.location);
    pageNumberTextField_->setPreferredValue(r.location);
    pageNumberTextField_->setMaxValue(r.length);
    pageNumberTextField_->SetStringValue(Decimal(r.location));
    textLabel_->SetStringValue(u"of " + Decimal(r.length));
    return;
  }
  pageNumberTextField_->SetStringValue(u"");
  textLabel_->SetStringValue(u"of");
}

}  // namespace UI
