/*
 * Builds the progress window in code and drives it through a controller that HeldWindow owns and
 * wraps for the conversion manager. The controller names a registered interface; BuildWindow makes
 * the views for it and hands back the title, status and bar pointers. Until then those pointers
 * are null, and the calls that set status or progress do nothing. Cancel goes through the same
 * closing step as the window's close button, then posts the task's cancellation to the main
 * thread.
 */
#include "OnlineConvertWindow.h"

#include <map>

#include "pk/Event.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"
#include "ui/LocalizedControls.h"

namespace converter {

namespace {

constexpr double kWidth = 420, kHeight = 130, kMargin = 20, kLineHeight = 20, kBarHeight = 16;
constexpr double kButtonWidth = 90, kButtonHeight = 28;
constexpr double kFullScale = 100.0;
constexpr double kIndeterminateValue = 10.0;
constexpr char32_t kLastBmp = 0xFFFF, kSurrogateBase = 0x10000, kHighSurrogate = 0xD800, kLowSurrogate = 0xDC00;
constexpr unsigned kSurrogateBits = 10, kSurrogateMask = 0x3FF;

// Splits characters above U+FFFF into surrogate pairs and copies the rest unchanged. For example,
// 0x1F600 leaves v = 0xF600, whose upper bits 0x3D give D83D and whose low ten bits 0x200 give
// DE00.
std::u16string Utf16(const std::wstring& text) {
  std::u16string out;
  for (const wchar_t w : text) {
    const char32_t c = char32_t(w);
    if (c <= kLastBmp) {
      out.push_back(char16_t(c));
    } else {
      const char32_t v = c - kSurrogateBase;
      out.push_back(char16_t(kHighSurrogate + (v >> kSurrogateBits)));
      out.push_back(char16_t(kLowSurrogate + (v & kSurrogateMask)));
    }
  }
  return out;
}

// The distance is measured down from the top edge and turned into a frame origin counted from the
// bottom: the title at 20 lands at 130 - 20 - 20 = 90, the status line at 50 lands at 60.
ui::Ref<pk::TextField> AddLabel(pk::View* content, double fromTop, const char* identifier) {
  auto label = pk::TextField::Label(u"", {{kMargin, kHeight - fromTop - kLineHeight}, {kWidth - 2 * kMargin, kLineHeight}});
  label->SetIdentifier(identifier);
  content->AddSubview(label.get());
  return label;
}

ui::Ref<pk::Window> BuildWindow(pk::WindowController& owner) {
  // An owner of another type gives null here; the window is still built, but its button has no
  // target and nothing is bound to the owner.
  auto* controller = dynamic_cast<OnlineConvertWindowController*>(&owner);
  auto window = pk::Window::Create({{0, 0}, {kWidth, kHeight}}, pk::kTitledWindowMask | pk::kClosableWindowMask);
  pk::View* content = window->ContentView();
  auto title = AddLabel(content, kMargin, "convertingTitle");
  auto status = AddLabel(content, kMargin + kLineHeight + kMargin / 2, "currentStatusLabel");
  auto bar = ui::Ref<pk::ProgressIndicator>::Adopt(new pk::ProgressIndicator(
      {{kMargin, kHeight - kMargin - 2 * kLineHeight - kMargin - kBarHeight}, {kWidth - 2 * kMargin, kBarHeight}}));
  bar->SetIdentifier("progressIndicator");
  content->AddSubview(bar.get());
  auto cancel = ui::Ref<pk::Button>::Adopt(
      new pk::Button({{kWidth - kMargin - kButtonWidth, kMargin / 2}, {kButtonWidth, kButtonHeight}}));
  cancel->SetIdentifier("cancelButton");
  cancel->SetTitle(UI::LocalizedText("ButtonCancelCaption"));
  cancel->SetTarget(controller);
  cancel->SetAction(ui::Selector("onPressCancel:"));
  content->AddSubview(cancel.get());
  // The controller receives plain pointers and the local references end with this function, so it
  // relies on the content view to keep the views alive.
  if (controller) {
    controller->setConvertingTitle(title.get());
    controller->setCurrentStatusLabel(status.get());
    controller->setProgressIndicator(bar.get());
    window->SetDelegate(controller);
  }
  return window;
}

// Registers the builder during static initialization, so the name is known by the time a
// controller loads its window.
const bool kInterfaceRegistered = [] {
  pk::RegisterWindowInterface(kConvertWindowInterface, BuildWindow);
  return true;
}();

class HeldWindow : public ConvertProgressWindow {
 public:
  HeldWindow() : controller_(ui::Ref<OnlineConvertWindowController>::Adopt(new OnlineConvertWindowController())) {}
  // A posted cancellation holds its own reference to the controller and can outlive this object,
  // so the task pointer is cleared before the reference is dropped.
  ~HeldWindow() override {
    controller_->setTask(nullptr);
    if (pk::Window* window = controller_->IsWindowLoaded() ? controller_->GetWindow() : nullptr) window->OrderOut();
  }
  void setTask(Task* task) override { controller_->setTask(task); }
  Task* task() const override { return controller_->task(); }
  void setConvertingFileName(const std::wstring& name) override { controller_->setConvertingFileName(name); }
  void showWindow() override { controller_->showWindow(); }
  bool isShow() const override { return controller_->isShow(); }
  bool windowShouldClose() override { return controller_->windowShouldClose(nullptr); }
  void setProgressStatus(uint32_t state) override { controller_->setProgressStatus(state); }
  void setProgress(double value) override { controller_->setProgress(value); }
  void setCurrentStatusText(const std::wstring& text) override { controller_->setCurrentStatusText(text); }

 private:
  ui::Ref<OnlineConvertWindowController> controller_;
};

}  // namespace

OnlineConvertWindowController::OnlineConvertWindowController() : pk::WindowController(kConvertWindowInterface) {
  (void)kInterfaceRegistered;
}

// The window may outlive its controller, so it must not keep a delegate pointer to a destroyed
// object.
OnlineConvertWindowController::~OnlineConvertWindowController() {
  if (IsWindowLoaded())
    if (pk::Window* window = GetWindow()) window->SetDelegate(nullptr);
}

void OnlineConvertWindowController::showWindow() {
  _isShow = true;
  // Fetched before the bar is used, because building the window is what fills in
  // _progressIndicator.
  pk::Window* window = GetWindow();
  if (_progressIndicator) _progressIndicator->StartAnimation();
  // The main window is raised first so that the progress window, raised after it, ends up in front
  // and key.
  if (pk::Window* main = pk::Application::Shared()->MainWindow()) main->MakeKeyAndOrderFront();
  if (window) window->MakeKeyAndOrderFront();
}

// The file name is read into the title here and nowhere else, so setConvertingFileName has to be
// called before the window is loaded; a later call leaves the label as it was.
void OnlineConvertWindowController::AwakeFromNib() {
  if (pk::Window* window = GetWindow()) window->SetTitle(pk::UTF8(UI::LocalizedText("CreatePDFFileTitle")));
  if (_convertingTitle)
    _convertingTitle->SetStringValue(UI::LocalizedText("ConvertingCaption") + u" " + Utf16(_convertingFileName));
  if (_currentStatusLabel)
    _currentStatusLabel->SetStringValue(UI::LocalizedText("OnlineConvertServicesCurrentStatePrepareToConvertingLabel"));
  // Makes Cancel work, as onPressCancel ignores a press while this flag is set.
  _isTaskClose = false;
}

bool OnlineConvertWindowController::windowShouldClose(ui::Object*) {
  // A close is agreed to once per showing: the first call clears _isShow, and a repeat before the
  // next showWindow answers false.
  if (!_isShow) return false;
  _isTaskClose = true;
  if (_progressIndicator) _progressIndicator->StopAnimation();
  _isShow = false;
  return true;
}

void OnlineConvertWindowController::onPressCancel(ui::Object*) {
  if (_isTaskClose) return;
  // Set here as well, because windowShouldClose returns early and leaves the flag alone when the
  // window is not shown. It also makes a second press do nothing.
  _isTaskClose = true;
  windowShouldClose(this);
  if (IsWindowLoaded())
    if (pk::Window* window = GetWindow()) window->OrderOut();
  // The reference keeps the controller alive until the posted call runs. The task is read at that
  // point, not now, so a setTask(nullptr) in between turns the cancellation into nothing.
  ui::Ref<OnlineConvertWindowController> self(this);
  pk::PostToMainThread([self] {
    if (self->_task) self->_task->Cancel();
  });
}

void OnlineConvertWindowController::setProgressStatus(uint32_t state) {
  if (!_progressIndicator) return;
  // A transfer restarts the bar at 0 on a scale of 0 to 100, so an upload followed by a download
  // fills it twice. Steps without a measurable share switch it to indeterminate, and other states
  // leave it as it is.
  switch (state) {
    case kStateUploading:
    case kStateDownloading:
      _progressIndicator->SetMinValue(0);
      _progressIndicator->SetMaxValue(kFullScale);
      _progressIndicator->SetDoubleValue(0);
      _progressIndicator->SetIndeterminate(false);
      break;
    case kStateConverting:
    case kStateChoosingTarget:
      _progressIndicator->SetDoubleValue(kIndeterminateValue);
      _progressIndicator->SetIndeterminate(true);
      break;
    default:
      break;
  }
}

void OnlineConvertWindowController::setProgress(double value) {
  if (_progressIndicator) _progressIndicator->SetDoubleValue(value);
}

void OnlineConvertWindowController::setCurrentStatusText(const std::wstring& text) {
  if (_currentStatusLabel) _currentStatusLabel->SetStringValue(Utf16(text));
}

// The name tested here and in TryToPerform must match the selector given to the button in
// BuildWindow, or the press does not reach onPressCancel.
bool OnlineConvertWindowController::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == "onPressCancel:" || pk::WindowController::RespondsToAction(action);
}

bool OnlineConvertWindowController::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() != "onPressCancel:") return pk::WindowController::TryToPerform(action, sender);
  // Handling the press may drop the last outside reference, so one is held until the call is over.
  ui::Ref<ui::Object> hold(this);
  onPressCancel(sender);
  return true;
}

std::unique_ptr<ConvertProgressWindow> MakeOnlineConvertWindow() { return std::make_unique<HeldWindow>(); }

}  // namespace converter
