// "BLUIGateway": hands out main-thread invokers and shows message boxes
// through the kit's alerts. The print, save-as and mail dialogs come with
// their panels; until then their slots answer 1, as a slot that is not
// there does.
#include <cstdlib>
#include <string>

#include "pk/Alert.h"
#include "pk/RunLoop.h"
#include "service-common/module_entry.h"
#include "service-common/so_result.h"
#include "ui/BLUIGateway.h"

namespace {

constexpr std::size_t kTextLimit = 10240;
constexpr std::size_t kCaptionLimit = 256;

std::u16string Utf16(const std::wstring& text) {
  std::u16string out;
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    const auto c = static_cast<char32_t>(w);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The length of text up to limit (limit when it is that long or longer).
std::size_t BoundedLength(const wchar_t* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

// The buttons of each set in the order they are added, with the choice
// each answers; a set the table does not know adds none.
struct ButtonSet {
  const char16_t* titles[3];
  UIChoice choices[3];
  int count;
};

ButtonSet ButtonsOf(UIAlertButtons buttons) {
  switch (buttons) {
    case kUIButtonsOK:
      return {{u"OK"}, {kUIChoiceOK}, 1};
    case kUIButtonsOKCancel:
      return {{u"OK", nullptr}, {kUIChoiceOK, kUIChoiceCancel}, 2};
    case kUIButtonsYesNo:
      return {{u"Yes", u"No"}, {kUIChoiceYes, kUIChoiceNo}, 2};
    case kUIButtonsYesNoCancel:
      return {{u"Yes", u"No", nullptr}, {kUIChoiceYes, kUIChoiceNo, kUIChoiceCancel}, 3};
    default:
      return {{}, {}, 0};
  }
}

UIChoice RunBox(const std::wstring& text, const std::wstring& caption, UIAlertIcon icon, UIAlertButtons buttons) {
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(Utf8(caption));
  alert->SetMessageText(Utf16(text));
  if (icon == kUIAlertCritical) alert->SetAlertStyle(pk::AlertStyle::Critical);
  if (icon == kUIAlertWarning) alert->SetAlertStyle(pk::AlertStyle::Warning);
  if (icon == kUIAlertInformational) alert->SetAlertStyle(pk::AlertStyle::Informational);
  const ButtonSet set = ButtonsOf(buttons);
  for (int i = 0; i < set.count; ++i)
    alert->AddButtonWithTitle(set.titles[i] ? std::u16string(set.titles[i]) : pk::Alert::CancelButtonTitle());
  const int index = alert->RunModal() - pk::kAlertFirstButtonReturn;
  return index >= 0 && index < set.count ? set.choices[index] : kUIChoiceNone;
}

// Whether the kit can show a window at all: without a desktop to show it
// on, a box is as absent as before the user interface existed.
bool HasDesktop() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

class BLUIGatewayImpl : public SOImpl::CppBLUIGatewayBase<BLUIGatewayImpl> {
 public:
  int32_t GetUIInvoker(UIInvoker** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = CreateUIInvoker().Detach();
    return SOResult::kOk;
  }
  // An application-modal alert captioned by `caption`, run on the main
  // thread (a caller elsewhere waits for the answer); the choice is the
  // button pressed, none when the box ended otherwise.
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, UIAlertIcon icon, UIAlertButtons buttons,
                         UIChoice* choice) {
    if (!text || !caption || !choice) return SOResult::kInvalidArgument;
    const std::size_t textLength = BoundedLength(text, kTextLimit);
    const std::size_t captionLength = BoundedLength(caption, kCaptionLimit);
    if (textLength >= kTextLimit || captionLength >= kCaptionLimit) return SOResult::kInvalidArgument;
    if (!HasDesktop()) return SOResult::kNotPresent;
    const std::wstring t(text, textLength), c(caption, captionLength);
    UIChoice answer = kUIChoiceNone;
    if (pk::IsMainThread()) {
      answer = RunBox(t, c, icon, buttons);
    } else {
      pk::RunOnMainThread([&] { answer = RunBox(t, c, icon, buttons); });
    }
    *choice = answer;
    return SOResult::kOk;
  }
  int32_t ShowPrintDialog() { return SOResult::kNotPresent; }
  int32_t ShowSaveAsDialog() { return SOResult::kNotPresent; }
  int32_t ShowMailDialog(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return SOResult::kNotPresent;
  }
};

SO_REGISTER_CLASS(BLUIGatewayImpl, "BLUIGateway");

}  // namespace
