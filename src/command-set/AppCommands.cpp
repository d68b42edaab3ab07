// The application's own commands: the about panel, the web pages of the
// project's site, the network check, the message boxes other modules use
// to talk to the user, the offer to become the default application for PDF
// files, and the window command that takes the keyboard back from a pop-up.
#include <filesystem>
#include <string>

#include "pk/Foundation.h"
#include "pk/Panels.h"
#include "pk/Value.h"
#include "pk/Window.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/typed-settings/Options.h"
#include "support/HostServices.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppCommandParams.h"
#include "AppDialogs.h"
#include "pk/DefaultHandler.h"
#include "ui/InternetSupport.h"
#include "ui/LocalizedControls.h"
#include "ui/UiLocale.h"

namespace fs = std::filesystem;

namespace UI {

namespace {

constexpr double kConnected = 1;
// Stands in when the "locale" setting is missing, unreadable or not a plain name, so the about
// panel then looks for Credits-en.rtf.
constexpr const char* kDefaultLocale = "en";
constexpr const char* kPdfExtension = "PDF";
constexpr const char* kNoConnectionKey = "InternetConnectionIsUnavailableMessage";
constexpr const char* kCopyrightKey = "CopyrightCaption";
constexpr const char* kVersionKey = "VersionCaption";
constexpr const wchar_t* kLocaleSetting = L"locale";

// The project's web pages.
constexpr const char* kUserGuideUrl = "https://www.orlopdf.org/help/linux/";
constexpr const char* kSupportUrl = "https://www.orlopdf.org/support/";
constexpr const char* kFeedbackUrl = "https://www.orlopdf.org/feedback/";
// By the localizer's language identifier: English, German, Spanish,
// French, Italian, Japanese, Portuguese and two more.
constexpr const char* kFeedbackUrls[] = {
    kFeedbackUrl,
    "https://www.orlopdf.org/de/feedback/",
    "https://www.orlopdf.org/es/feedback/",
    "https://www.orlopdf.org/fr/feedback/",
    "https://www.orlopdf.org/it/feedback/",
    kFeedbackUrl,
    "https://www.orlopdf.org/pt/feedback/",
    kFeedbackUrl,
    kFeedbackUrl,
};
// Taken from the array itself, so the range check in CommandFeedback follows when a row is added;
// with the nine rows above, identifiers 0 to 8 are valid.
constexpr size_t kFeedbackRows = sizeof kFeedbackUrls / sizeof kFeedbackUrls[0];

// Wraps a number as a command result, for the commands whose callers read a number back.
ui::Ref<ui::Object> Answer(double value) { return ui::Ref<ui::Object>(pk::Value::WithNumber(value).get()); }

// The localizer's text for the key; empty without a localizer or a text.
std::u16string TextFor(const char* key) {
  // A pk::Exception from the lookup ends in the same empty text as a missing key, so callers need
  // no error path of their own; other exception types pass through.
  try {
    if (UiLocalizer* localizer = GetUiLocalizer()) return localizer->localizingNameForKey(key).value_or(u"");
  } catch (const pk::Exception&) {
  }
  return {};
}

// Goes by way of UTF-8, because the wide conversion starts from UTF-8; the message box gateway
// takes wchar_t text.
std::wstring Wide(const std::u16string& text) { return conv::details::utf2w_conv(pk::UTF8(text)).str(); }

// The product name for a caption; empty when the brand has none.
std::wstring ProductName() {
  try {
    // The null check matters: building a std::wstring from a null pointer is undefined behaviour.
    const wchar_t* name = BrandProxy::Raw::GetProductName();
    return name ? name : L"";
  } catch (const ServiceObjectException&) {
    return {};
  }
}

// The user setting "locale"; empty when it cannot be read.
std::string UserLocale() {
  try {
    auto root = Settings::UserSettings();
    // Asks whether the value exists before reading it, so an unset locale gives the same empty
    // string as unreadable settings.
    if (!root || !root->IsValueExists(kLocaleSetting)) return {};
    return conv::details::w2utf_conv(root->ValueString(kLocaleSetting)).str();
  } catch (const ServiceObjectException&) {
    return {};
  }
}

// A locale name names a file: only letters, digits, '-' and '_'.
bool IsPlainLocaleName(const std::string& name) {
  if (name.empty()) return false;
  // The unsigned char keeps std::isalnum defined for bytes above 127, which could be negative as
  // plain char. "pt-BR" passes; "../de" fails at its first character, so a setting cannot lead the
  // credits path into another folder.
  for (const unsigned char c : name)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

// The gateway's message box; kUIChoiceNone without a gateway.
UIChoice ShowGatewayBox(const wchar_t* text, UIAlertIcon icon, UIAlertButtons buttons) {
  // Starts as "none", so that is also the answer if the gateway returns without writing a choice.
  UIChoice choice = kUIChoiceNone;
  try {
    auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
    if (!gateway) return kUIChoiceNone;
    // Held in a named variable because the gateway receives only a pointer into it, which must
    // stay valid while the box is open.
    const std::wstring caption = ProductName();
    gateway->ShowMessageBox(text, caption.c_str(), icon, buttons, &choice);
  } catch (const ServiceObjectException&) {
    // Returns the constant rather than `choice`, so a value written before the exception is not
    // taken for the user's answer.
    return kUIChoiceNone;
  }
  return choice;
}

// ---- About ----

class CommandDisplayAboutBox : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  void Initialize() override {
    CommandBaseMac::Initialize();
    SetIsEnabled(true);
  }
  // A fixed answer, independent of the flag that SetIsEnabled stores.
  bool IsEnabled() const override { return true; }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    if (!GetUiLocalizer()) return {};
    const std::optional<std::string>& exe = PathHelper::GetExecutablePath();
    // Goes up two levels from the executable: /opt/app/bin/prog gives /opt/app/Resources. The path
    // stays empty when the executable is unknown.
    const fs::path resources = exe ? fs::path(*exe).parent_path().parent_path() / "Resources" : fs::path();
    pk::AboutPanel::Info info = pk::AboutPanel::BundleInfo();
    const fs::path credits = resources / ("Credits-" + _getLocaleName() + ".rtf");
    std::error_code ec;
    // Without the check for an empty folder, the bare file name would be looked up in the current
    // working directory. The error_code overload makes a failed file test count as "no file"
    // instead of throwing. An empty creditsPath means there are no localized credits.
    info.creditsPath = !resources.empty() && fs::is_regular_file(credits, ec) ? credits.string() : std::string();
    info.copyright = pk::UTF8(TextFor(kCopyrightKey));
    // Joins caption and number with a space, so "Version" and "2.1" become "Version 2.1".
    info.applicationVersion = pk::UTF8(TextFor(kVersionKey)) + " " + info.shortVersion;
    pk::AboutPanel::Show(info);
    return {};
  }

  // The name becomes part of a file name, hence the check: "de" leads to Credits-de.rtf, while an
  // empty setting or one containing a slash or a dot gives "en".
  static std::string _getLocaleName() {
    const std::string locale = UserLocale();
    return IsPlainLocaleName(locale) ? locale : kDefaultLocale;
  }
};

// ---- Web pages ----

class CommandOpenURLBase : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  // Deliberately empty: these commands keep no state to set up, as IsEnabled below is constant.
  void Initialize() override {}
  bool IsEnabled() const override { return true; }
  // The shared step of the page commands: a derived class overrides only getURL, and the opening
  // and its error handling stay here.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    _openUrl(getURL());
    return {};
  }
  virtual std::string getURL() const { return {}; }

  // A missing service or shell, or an address the shell refuses, opens
  // nothing.
  static void _openUrl(const std::string& address) {
    try {
      auto services = SP::GetServiceAs<SLMacServices>("SLMacServices");
      if (!services) return;
      // Stays null if GetShell hands nothing back, which the test before OpenUrl catches.
      SLShell* raw = nullptr;
      services->GetShell(&raw);
      auto shell = SODetails::BasicServiceObjectPtr<SLShell>::Attach(raw);
      if (shell) shell->OpenUrl(address.c_str());
    } catch (const ServiceObjectException& e) {
      // The failure is only written to stderr; the caller gets the same empty result as after
      // success.
      std::fprintf(stderr, "OrloPDF: %s was not opened: %s\n", address.c_str(),
                   conv::details::w2utf_conv(e.GetMessage()).str().c_str());
    }
  }
};

class CommandDisplayUserGuide : public CommandOpenURLBase {
 public:
  using CommandOpenURLBase::CommandOpenURLBase;
  std::string getURL() const override { return kUserGuideUrl; }
};

class CommandSupport : public CommandOpenURLBase {
 public:
  using CommandOpenURLBase::CommandOpenURLBase;
  std::string getURL() const override { return kSupportUrl; }
};

// Picks the feedback page by the user's language. Each step that can fail, from an empty locale
// setting to an identifier without a row, ends at the default page, so the command has an address
// in every case.
class CommandFeedback : public CommandOpenURLBase {
 public:
  using CommandOpenURLBase::CommandOpenURLBase;
  std::string getURL() const override {
    const std::string locale = UserLocale();
    if (locale.empty()) return kFeedbackUrl;
    try {
      auto service = SP::GetServiceAs<::UiLocalizer>("UiLocalizer");
      LocalizationProtocol* localizer = nullptr;
      // The localizer is reached through `service`, which stays in scope until the identifier has
      // been read.
      if (service) service->GetObjectiveCObjectHandle(&localizer);
      if (!localizer) return kFeedbackUrl;
      const int32_t id = localizer->getLanguageLocaleID(locale);
      // The sign is tested before the cast, since a negative identifier would turn into a huge
      // size_t. Identifier 1 gives the German page; -1 and 9 give the default one.
      return id >= 0 && size_t(id) < kFeedbackRows ? kFeedbackUrls[id] : kFeedbackUrl;
    } catch (...) {
      return kFeedbackUrl;
    }
  }
};

// ---- The network check ----

// The parameter: null only asks; anything else also tells the user when
// there is no connection. Answers the number 1 when connected, else null.
class CommandCheckInternetConection : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const bool connected = InternetSupport::IsInternetConectionExists();
    if (connected) return Answer(kConnected);
    // Only the pointer's presence counts here; it is not dereferenced, so a caller may pass any
    // non-null address to ask for the message.
    if (!param) return {};
    const std::wstring text = Wide(TextFor(kNoConnectionKey));
    ShowGatewayBox(text.c_str(), kUIAlertCritical, kUIButtonsOK);
    return {};
  }
};

// ---- Message boxes ----

// The parameter: a ShowMessageBoxParams*. Answers null.
class CommandShowMessageBox : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* request = static_cast<const ShowMessageBoxParams*>(param);
    // Without a message no box appears and `answer` is left untouched, so a caller should
    // initialize its variable first.
    if (!request || !request->message) return {};
    const UIChoice choice = ShowGatewayBox(request->message, request->icon, request->buttons);
    // The answer pointer is optional. When set, it receives kUIChoiceNone if the box could not be
    // shown.
    if (request->answer) *request->answer = choice;
    return {};
  }
};

// The parameter: a const std::u16string* message. Answers null.
class CommandShowCustomMessageBoxWindow : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* message = static_cast<const std::u16string*>(param);
    if (!message) return {};
    app_dialogs::ShowMessage(message);
    return {};
  }
};

// The parameter: a const std::u16string* message. Answers a number: 1 when
// the user pressed Yes, else 0.
class CommandShowCustomMessageBoxYesNoWindow : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* message = static_cast<const std::u16string*>(param);
    // A null message skips the dialog and counts as No, so the caller still receives a number.
    const bool yes = message && app_dialogs::AskYesNo(message);
    return Answer(yes ? 1 : 0);
  }
};

// The parameter: a pk::Dictionary with the texts "message" and "value".
// Answers a pk::Dictionary whose text "text" is what the user entered
// (empty after cancelling and for a null parameter).
class CommandShowCustomMessageBoxWithTextField : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  static constexpr const char* kMessageKey = "message";
  static constexpr const char* kValueKey = "value";
  static constexpr const char* kTextKey = "text";
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    std::u16string entered;
    // The void* must have been made from a ui::Object*, since the static_cast adjusts no address.
    // The dynamic_cast then turns null or an object of another type into the empty-text result.
    if (const auto* request = dynamic_cast<const pk::Dictionary*>(static_cast<ui::Object*>(param))) {
      const std::optional<std::string> message = request->Text(kMessageKey), value = request->Text(kValueKey);
      const std::u16string messageText = message ? Utf16(*message) : u"", valueText = value ? Utf16(*value) : u"";
      // A missing key is passed on as null and an empty text as a pointer to an empty string, so
      // the dialog can tell them apart. Both strings live in this scope and so outlast the modal
      // run.
      entered = app_dialogs::AskText(message ? &messageText : nullptr, value ? &valueText : nullptr);
    }
    // Created outside the branch above, so the caller gets a dictionary with "text" in it whatever
    // the parameter was.
    ui::Ref<pk::Dictionary> result = pk::Dictionary::Create();
    result->Set(kTextKey, pk::UTF8(entered));
    return ui::Ref<ui::Object>(result.get());
  }

 private:
  // Converts UTF-8 to UTF-16 through wide characters, splitting code points above U+FFFF into
  // surrogate pairs.
  static std::u16string Utf16(const std::string& text) {
    const std::wstring wide = conv::details::utf2w_conv(text).str();
    std::u16string out;
    for (const wchar_t c : wide) {
      const auto cp = static_cast<char32_t>(c);
      if (cp >= 0x10000) {
        // For U+1F600 the offset is 0xF600: its upper bits give 0x3D and the high surrogate
        // 0xD83D, its lower ten bits give 0x200 and the low surrogate 0xDE00.
        out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        out.push_back(char16_t(cp));
      }
    }
    return out;
  }
};

// ---- The default application ----

class CommandAllowOrloAsDefaultToOpen : public CommandBaseMac {
  static __TypeSettingOptions::__TypeGroupGeneral& Options() { return __TypeSettingOptions::Instance()->General; }

 public:
  using CommandBaseMac::CommandBaseMac;

  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandBaseMac::InitializeWithContext(context, parent);
    // Both initialization paths take the enabled state from the saved option, after the base class
    // has done its part.
    setIsEnabled(Options().ShowDlgAllowOrloAsDefaultToOpenPDF.Value());
  }
  void Initialize() override {
    CommandBaseMac::Initialize();
    setIsEnabled(Options().ShowDlgAllowOrloAsDefaultToOpenPDF.Value());
  }
  void SetIsEnabled(bool enabled) override { setIsEnabled(enabled); }
  void setIsEnabled(bool enabled) {
    // Subscribers hear only of real changes; setting the same state again ends here.
    if (enabled == IsEnabled()) return;
    // The qualified call is needed: a virtual one would come back through the override above and
    // recurse without end.
    CommandBaseMac::SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    auto& general = Options();
    // Checked again here, so running the command while the option is off does not prompt.
    if (!general.ShowDlgAllowOrloAsDefaultToOpenPDF.Value()) return {};
    if (app_dialogs::IsOursDefaultFor(kPdfExtension)) {
      // The application is already the default, so the option is brought into line without a
      // prompt. The remembered predecessor is cleared only on this change from off to on; if the
      // option was already on, it stays.
      if (!general.AllowOrloAsDefaultToOpenPDF.Value()) {
        general.PreviousAPPAsDefaultToOpenPDF.Value(L"");
        general.AllowOrloAsDefaultToOpenPDF.Value(true);
      }
      return {};
    }
    // Closed without an answer, the dialog changes nothing.
    app_dialogs::DefaultAppAnswer answer{true, false};
    app_dialogs::AskDefaultApp(&answer);
    general.ShowDlgAllowOrloAsDefaultToOpenPDF.Value(answer.showAgain);
    // Updates the command at once, so subscribers learn of a "don't show again" without a restart.
    setIsEnabled(answer.showAgain);
    general.AllowOrloAsDefaultToOpenPDF.Value(answer.makeDefault);
    _changeMakeDefaultOrloToOpenPDF(answer.makeDefault, kPdfExtension);
    // Saved last, because the step before may also have written the previous application into the
    // options.
    __TypeSettingOptions::Instance()->Save();
    return {};
  }

  void _changeMakeDefaultOrloToOpenPDF(bool make, const std::string& extension) {
    if (make) {
      // Must come before the change: afterwards the desktop would name this application as the
      // default, and its predecessor could no longer be found.
      _setPreviousAPPAsDefaultToOpenPDF(extension);
      app_dialogs::MakeOursDefaultFor(extension);
      return;
    }
    // Another application's claim is left alone; there is something to hand back only while this
    // one is the default.
    if (!app_dialogs::IsOursDefaultFor(extension)) return;
    const std::wstring previous = Options().PreviousAPPAsDefaultToOpenPDF.Value();
    // With no predecessor remembered, the platform's own viewer takes the files.
    const std::string identifier = previous.empty() ? std::string(pk::kPlatformViewerIdentifier)
                                                    : conv::details::w2utf_conv(previous).str();
    app_dialogs::GiveDefaultTo(identifier, extension);
  }

  void _setPreviousAPPAsDefaultToOpenPDF(const std::string& extension) {
    // If this application is already the default, the name remembered earlier is kept instead of
    // being overwritten with its own.
    if (app_dialogs::IsOursDefaultFor(extension)) return;
    // When the desktop names no default, the remembered value also stays as it was.
    if (const std::optional<std::string> app = app_dialogs::DefaultAppFor(extension))
      Options().PreviousAPPAsDefaultToOpenPDF.Value(conv::details::utf2w_conv(*app).str());
  }
};

// ---- Window: the keyboard back from a pop-up ----

class CommandResetPopUps : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    PDFDocumentViewController* controller = pdfViewControllerProtocol();
    PDFDocumentScrollView* view = controller ? controller->getPDFDocumentView() : nullptr;
    pk::Window* window = view ? view->GetWindow() : nullptr;
    // Acts only when the document's window is main but lacks the keyboard, the state a pop-up
    // leaves it in. A window that is not main is not pulled forward, and one that already has the
    // keyboard is left as it is.
    if (window && window->IsMainWindow() && !window->IsKeyWindow()) window->MakeKeyAndOrderFront();
    return {};
  }
};

// Each line pairs a command with its direct base, so a change of base in a declaration has to be
// repeated here.
ORLO_COMMAND_CLASS(CommandDisplayAboutBox, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandOpenURLBase, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandDisplayUserGuide, CommandOpenURLBase);
ORLO_COMMAND_CLASS(CommandSupport, CommandOpenURLBase);
ORLO_COMMAND_CLASS(CommandFeedback, CommandOpenURLBase);
ORLO_COMMAND_CLASS(CommandCheckInternetConection, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandShowMessageBox, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandShowCustomMessageBoxWindow, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandShowCustomMessageBoxYesNoWindow, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandShowCustomMessageBoxWithTextField, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandAllowOrloAsDefaultToOpen, CommandBaseMac);
ORLO_COMMAND_CLASS(CommandResetPopUps, CommandBaseRespondToController);

}  // namespace

}  // namespace UI
