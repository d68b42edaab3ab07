// "BLUIGateway": hands out main-thread invokers, shows message boxes
// through the kit's alerts with the interface language's button titles, and
// runs the print and save-as commands of the current main window. Mail is
// not offered: its slot answers 1, as a slot that is not there does.
#include <cstdlib>
#include <optional>
#include <string>

#include "pk/Screen.h"
#include "pk/Alert.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "ui/BLUIGateway.h"
#include "ui/MainWindowStore.h"
#include "ui/UiLocale.h"

namespace {

constexpr std::size_t kTextLimit = 10240;
constexpr std::size_t kCaptionLimit = 256;
constexpr const char* kLocalizerService = "UiLocalizer";
constexpr const char* kDefaultLanguage = "English";
constexpr const char* kOKKey = "ButtonOKCaption";
constexpr const char* kCancelKey = "ButtonCancelCaption";
constexpr const char* kYesKey = "ButtonYESCaption";
constexpr const char* kNoKey = "ButtonNOCaption";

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
  const char* keys[3];
  UIChoice choices[3];
  int count;
};

ButtonSet ButtonsOf(UIAlertButtons buttons) {
  switch (buttons) {
    case kUIButtonsOK:
      return {{kOKKey}, {kUIChoiceOK}, 1};
    case kUIButtonsOKCancel:
      return {{kOKKey, kCancelKey}, {kUIChoiceOK, kUIChoiceCancel}, 2};
    case kUIButtonsYesNo:
      return {{kYesKey, kNoKey}, {kUIChoiceYes, kUIChoiceNo}, 2};
    case kUIButtonsYesNoCancel:
      return {{kYesKey, kNoKey, kCancelKey}, {kUIChoiceYes, kUIChoiceNo, kUIChoiceCancel}, 3};
    default:
      return {{}, {}, 0};
  }
}

// ui-locale's localizer, looked up on each call (the service may come and
// go with its module); English until the application sets a language.
UI::LocalizationProtocol* Localizer() {
  UI::LocalizationProtocol* found = nullptr;
  try {
    auto service = SP::GetServiceAs<UiLocalizer>(kLocalizerService);
    if (service) service->GetObjectiveCObjectHandle(&found);
  } catch (const ServiceObjectException&) {
    found = nullptr;
  }
  if (found && !found->localizedCurrentLocalization()) found->setCurrentLocalization(kDefaultLanguage);
  return found;
}

// False, and nothing shown, without a localizer. A key without text titles
// its button with the key itself rather than leaving it blank.
bool RunBox(const std::wstring& text, const std::wstring& caption, UIAlertIcon icon, UIAlertButtons buttons,
            UIChoice* answer) {
  UI::LocalizationProtocol* localizer = Localizer();
  if (!localizer) return false;
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(Utf8(caption));
  alert->SetMessageText(Utf16(text));
  if (icon == kUIAlertCritical) alert->SetAlertStyle(pk::AlertStyle::Critical);
  if (icon == kUIAlertWarning) alert->SetAlertStyle(pk::AlertStyle::Warning);
  if (icon == kUIAlertInformational) alert->SetAlertStyle(pk::AlertStyle::Informational);
  const ButtonSet set = ButtonsOf(buttons);
  for (int i = 0; i < set.count; ++i) alert->AddButtonWithTitle(localizer->localizingNameForKeyOrKey(set.keys[i]));
  const int index = alert->RunModal() - pk::kAlertFirstButtonReturn;
  *answer = index >= 0 && index < set.count ? set.choices[index] : kUIChoiceNone;
  return true;
}

using SL::AtomOf;

// Runs the command class in the current main window, which must show a
// loaded document; whether the command itself succeeds is its own affair.
int32_t RunInCurrentWindow(const char* commandClass) {
  // Without a desktop no window can be open.
  if (!pk::HasDesktop()) return SOResult::kFailed;
  auto* owner = dynamic_cast<UI::MainWindowStoreOwner*>(pk::Application::Shared()->Delegate());
  UI::MainWindowStoreProtocol* store = owner ? owner->mainWindowStore() : nullptr;
  UI::StoreWindow* window = store ? store->currentWindow() : nullptr;
  if (!window) return SOResult::kFailed;
  UI::StoreDocumentViewController* controller = window->getPDFDocumentViewController();
  if (!controller || !controller->isDocumentLoaded()) return SOResult::kFailed;
  if (UI::StoreCommandManager* manager = window->getCommandManager())
    manager->executeCommandByClassName(AtomOf(commandClass), nullptr);
  return SOResult::kOk;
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
    if (!pk::HasDesktop()) return SOResult::kNotPresent;
    const std::wstring t(text, textLength), c(caption, captionLength);
    UIChoice answer = kUIChoiceNone;
    bool shown = false;
    if (pk::IsMainThread()) {
      shown = RunBox(t, c, icon, buttons, &answer);
    } else {
      pk::RunOnMainThread([&] { shown = RunBox(t, c, icon, buttons, &answer); });
    }
    // Raised on the caller's thread, whichever thread the box was built on.
    if (!shown)
      throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "_SetupButtons", __FILE__, __LINE__);
    *choice = answer;
    return SOResult::kOk;
  }
  int32_t ShowPrintDialog() { return RunInCurrentWindow("CommandPrintDocument"); }
  int32_t ShowSaveAsDialog() { return RunInCurrentWindow("CommandSaveAsDocument"); }
  int32_t ShowMailDialog(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) {
    return SOResult::kNotPresent;
  }
};

SO_REGISTER_CLASS(BLUIGatewayImpl, "BLUIGateway");

}  // namespace
