#include "ui/WindowKitSupport.h"

#include <map>

#include "pk/Alert.h"
#include "pk/FileWatcher.h"
#include "pk/RunLoop.h"
#include "pk/TextEditing.h"
#include "support-proxy/conv.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

constexpr double kFieldWidth = 260;
constexpr double kFieldHeight = 24;

std::u16string Utf16(const std::string& text) {
  const std::wstring wide = conv::details::utf2w_conv(text).str();
  std::u16string out;
  for (wchar_t c : wide) {
    const auto u = static_cast<char32_t>(c);
    if (u >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(u);
    }
  }
  return out;
}

std::wstring Wide(const std::u16string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// Keeps OK enabled only while the field holds text.
class OkFollowsText : public pk::TextFieldDelegate {
 public:
  explicit OkFollowsText(pk::Button* ok) : ok_(ok) {}
  void ControlTextDidChange(pk::TextField* field) override { ok_->SetEnabled(!field->StringValue().empty()); }

 private:
  pk::Button* ok_;
};

}  // namespace

bool HasWindowKitText(const std::string& key) { return GetUiLocalizer()->localizingNameForKey(key).has_value(); }

std::u16string WindowKitText(const std::string& key) {
  if (auto text = GetUiLocalizer()->localizingNameForKey(key)) return *text;
  return Utf16(key);
}

PasswordSheet::PasswordSheet(std::string documentPath) : path_(std::move(documentPath)) {}

std::optional<std::wstring> PasswordSheet::queryPassword() {
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(kPasswordTitle);
  alert->SetMessageText(WindowKitText("PasswordSheetMessage"));
  alert->SetInformativeText(Utf16(path_) + u"\n" + WindowKitText("PasswordSheetInformative"));
  pk::Button* ok = alert->AddButtonWithTitle(WindowKitText("ButtonOKCaption"));
  alert->AddButtonWithTitle(pk::Alert::CancelButtonTitle());
  ok->SetEnabled(false);
  auto field = ui::Ref<pk::SecureTextField>::Adopt(new pk::SecureTextField({{0, 0}, {kFieldWidth, kFieldHeight}}));
  field->SetIdentifier("password");
  OkFollowsText follow(ok);
  field->SetDelegate(&follow);
  alert->SetAccessoryView(field.get());
  const int answer = alert->RunModal();
  field->SetDelegate(nullptr);
  std::u16string typed = field->StringValue();
  field->SetStringValue(u"");
  if (answer != pk::kAlertFirstButtonReturn) return std::nullopt;
  std::wstring out = Wide(typed);
  typed.assign(typed.size(), u'\0');
  return out;
}

void PasswordSheet::wrongPasswordAlert(const std::string& documentPath) {
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(kWrongPasswordTitle);
  alert->SetAlertStyle(pk::AlertStyle::Critical);
  alert->SetMessageText(WindowKitText("WrongPasswordMessage"));
  alert->SetInformativeText(Utf16(documentPath));
  alert->AddButtonWithTitle(WindowKitText("ButtonOKCaption"));
  alert->RunModal();
}

FileExistingController::FileExistingController() = default;
FileExistingController::~FileExistingController() { Reset(); }

bool FileExistingController::Watch(const std::string& path, Callback gone) {
  Reset();
  watcher_ = std::make_unique<pk::FileWatcher>();
  gone_ = std::move(gone);
  std::string error;
  const bool ok = watcher_->Watch(
      path, pk::kWatchIgnoreSelf,
      [this](const std::string& watched, uint32_t flags) {
        if ((flags & (pk::kWatchItemRemoved | pk::kWatchItemRenamed | pk::kWatchRootChanged)) == 0) return;
        // The callback may reset this controller: keep what it needs.
        const Callback gone = gone_;
        if (gone) gone(watched);
      },
      &error);
  if (!ok) Reset();
  return ok;
}

void FileExistingController::Reset() {
  if (watcher_) watcher_->Stop();
  watcher_.reset();
  gone_ = nullptr;
}

bool FileExistingController::IsWatching() const { return watcher_ && watcher_->IsWatching(); }
std::string FileExistingController::Path() const { return IsWatching() ? watcher_->Path() : std::string(); }

struct AppleTimerCppController::Held {
  ui::Ref<pk::Timer> timer;
};

AppleTimerCppController::AppleTimerCppController(double seconds, std::function<void()> tick)
    : seconds_(seconds), tick_(std::move(tick)), timer_(std::make_unique<Held>()) {}

AppleTimerCppController::~AppleTimerCppController() {
  if (timer_->timer) timer_->timer->Invalidate();
}

void AppleTimerCppController::OnStart() {
  if (++count_ != 1) return;
  auto tick = tick_;
  timer_->timer = pk::Timer::Schedule(
      seconds_, true, [tick](pk::Timer&) {
        if (tick) tick();
      },
      pk::kCommonModes);
}

void AppleTimerCppController::OnEnd() {
  if (count_ == 0) return;
  if (--count_ != 0) return;
  if (timer_->timer) timer_->timer->Invalidate();
  timer_->timer = ui::Ref<pk::Timer>();
}

bool AppleTimerCppController::IsRunning() const { return timer_->timer && timer_->timer->IsValid(); }

}  // namespace UI
