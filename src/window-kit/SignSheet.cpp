/*
 * Asks in a modal alert for a PKCS#12 file, its password, a signing reason and whether to show
 * name and date, and returns the loaded certificate with those choices. Create builds the alert
 * and its fields once; Run then repeats the alert until a certificate loads or the user leaves it.
 * Loading goes through the signing service, and a refusal is told to the user before the next
 * round. The typed password is wiped from the local buffers and cleared from the field, while the
 * other fields keep their values for a later run.
 */
#include "ui/SignSheet.h"

#include <algorithm>
#include <optional>

#include "bl/BLService.h"
#include "bl/SigningLogicService.h"
#include "pk/Event.h"
#include "pk/Panels.h"
#include "service-common/ServiceProviderClient.h"
#include "SheetText.h"
#include "ui/LocalizedControls.h"
#include "ui/PasswordSheet.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// The service error code that brings up the wrong-password alert; every other failure gets the
// general message about an unreadable certificate.
constexpr int kWrongPassword = 11;
// Only this entry of the store is asked for, so further certificates in the same file are not
// offered.
constexpr uint32_t kFirstCertificate = 0;

constexpr const char* kMessageKey = "SignSheetMessageText";
constexpr const char* kOkKey = "SignSheetButtonOkCaption";
constexpr const char* kCertificateKey = "SignSheetCertificateLabel";
constexpr const char* kChooseKey = "SignSheetChooseButtonCaption";
constexpr const char* kPasswordKey = "SignSheetPasswordLabel";
constexpr const char* kReasonKey = "SignSheetReasonLabel";
constexpr const char* kShowNameKey = "SignSheetShowNameAndDateCaption";
constexpr const char* kUnreadableKey = "SignSheetUnreadableCertificateMessageText";
constexpr const char* kChooseSelector = "chooseCertificate:";

// The accessory's layout: four rows of a label and a control, as wide as
// the alert's text column; the path field leaves room for its button. The
// labels' column holds "Certificate file" whole.
constexpr double kLabelWidth = 120;
constexpr double kFieldWidth = 200;
constexpr double kChooseWidth = 80;
constexpr double kRowHeight = 24;
constexpr double kRowGap = 8;
constexpr double kGap = 4;
constexpr int kRows = 4;

// Shared by all sheets, not kept per object, so that a second sheet can't start while one is on
// screen.
bool g_running = false;

using sheet::Text;
using sheet::Wipe;

// Row 0 is the top one, as y grows upwards: it lies at 3 * 32 = 96, and row 3 lies at 0.
double RowY(int row) { return (kRows - 1 - row) * (kRowHeight + kRowGap); }

// Takes the "Choose…" button's action: the open panel for the PKCS#12 file,
// whose choice goes into the path field.
class AccessoryView : public pk::View {
 public:
  explicit AccessoryView(pk::Rect frame) : pk::View(frame) {}
  // Not owned. Build points it at the field that Impl holds in path_.
  pk::TextField* pathField = nullptr;

  bool RespondsToAction(const ui::Selector& action) const override {
    return action.Name() == kChooseSelector || pk::View::RespondsToAction(action);
  }
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override {
    if (action.Name() != kChooseSelector) return pk::View::TryToPerform(action, sender);
    auto panel = pk::OpenPanel::Create();
    panel->SetCanChooseFiles(true);
    panel->SetCanChooseDirectories(false);
    panel->SetAllowsMultipleSelection(false);
    panel->SetAllowedFileTypes({"p12", "pfx"});
    // Cancelling the panel leaves the path as it was. The action counts as handled either way.
    if (panel->RunModal() == pk::kFileHandlingPanelOKButton && pathField)
      pathField->SetStringValue(WindowKitUtf16(panel->Path()));
    return true;
  }
};

Ptr<SigningLogicService> SigningService() {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return {};
  SigningLogicService* raw = nullptr;
  hub->GetSignService(&raw);
  // Attach takes over the reference that GetSignService handed out, without adding one. The result
  // is empty when the hub gives no service.
  return Ptr<SigningLogicService>::Attach(raw);
}

void Tell(const std::u16string& message) {
  auto alert = pk::Alert::Create();
  alert->SetWindowTitle(ProductWindowTitle());
  alert->SetAlertStyle(pk::AlertStyle::Warning);
  alert->SetMessageText(message);
  // The fallback keeps the button captioned even when the localized text can't be found.
  alert->AddButtonWithTitle(Text(kOkKey).value_or(u"OK"));
  alert->RunModal();
}

}  // namespace

class SignSheet::Impl {
 public:
  static std::unique_ptr<Impl> Make() {
    // Without these two texts there is no sheet at all. Other absent texts only leave a label,
    // caption or tip empty.
    if (!Text(kMessageKey) || !Text(kOkKey)) return nullptr;
    auto impl = std::unique_ptr<Impl>(new Impl());
    impl->Build();
    return impl;
  }

  // The certificate of the file with the typed password; empty after a
  // refusal, which has been told.
  Ptr<SigningLogicCertificate> Load() {
    const std::wstring path = WindowKitWide(path_->StringValue());
    // The password passes through two local buffers. This one is wiped as soon as the wide copy
    // exists, the other after the service is done with it.
    std::u16string typed = password_->StringValue();
    std::wstring password = WindowKitWide(typed);
    Wipe(&typed);
    Ptr<SigningLogicCertificate> certificate;
    int refused = 0;
    try {
      const auto service = SigningService();
      if (service) {
        SigningLogicCertificateStore* rawStore = nullptr;
        service->LoadPkcs12CertificateStore(path.c_str(), password.c_str(), &rawStore);
        const auto store = Ptr<SigningLogicCertificateStore>::Attach(rawStore);
        SigningLogicCertificate* rawCertificate = nullptr;
        // The password is needed twice, once to open the store and once to take the certificate
        // out of it.
        if (store) store->GetCertificate(kFirstCertificate, password.c_str(), &rawCertificate);
        certificate = Ptr<SigningLogicCertificate>::Attach(rawCertificate);
      }
    } catch (const ServiceObjectException& e) {
      // Only the code is kept here; the alert waits until the password has been wiped and the
      // field cleared.
      refused = e.GetCode();
    }
    // Placed after the try block so that success and a caught refusal both pass through it.
    Wipe(&password);
    if (certificate) return certificate;
    // The next try types the password afresh.
    ClearPassword();
    // With no service, or a store that yields nothing without throwing, refused is still 0 and the
    // general message is shown.
    if (refused == kWrongPassword)
      PasswordSheet::wrongPasswordAlert();
    else
      Tell(Text(kUnreadableKey).value_or(u""));
    return {};
  }

  void ClearPassword() {
    // While the field is being edited its text also lives in the editor. That is emptied first and
    // the editing aborted, so that the old text can't come back into the field after it is
    // cleared.
    if (pk::TextView* editor = password_->CurrentEditor()) {
      editor->SetString(u"");
      password_->AbortEditing();
    }
    password_->SetStringValue(u"");
  }

  Choice Run() {
    Choice choice;
    g_running = true;
    for (;;) {
      // Any answer but the first button ends the loop with an empty certificate, which is how the
      // caller recognizes a cancelled sheet.
      if (alert_->RunModal() != pk::kAlertFirstButtonReturn) break;
      choice.certificate = Load();
      if (choice.certificate) break;
    }
    // Load clears the field only after a failure, so success and cancelling are covered here.
    ClearPassword();
    g_running = false;
    // The reason and the box count only together with a certificate; otherwise the choice keeps
    // its defaults.
    if (choice.certificate) {
      choice.reason = WindowKitWide(reason_->StringValue());
      choice.showNameAndDate = showName_->State() == pk::kOnState;
    }
    return choice;
  }

  ui::Ref<pk::Alert> alert_;
  ui::Ref<pk::TextField> path_;
  ui::Ref<pk::SecureTextField> password_;
  ui::Ref<pk::TextField> reason_;
  ui::Ref<pk::Button> showName_;

 private:
  Impl() = default;

  ui::Ref<pk::TextField> Field(const char* labelKey, double y, double width = kFieldWidth) {
    auto field = ui::Ref<pk::TextField>::Adopt(new pk::TextField({{kLabelWidth + kGap, y}, {width, kRowHeight}}));
    Prepare(field.get(), labelKey);
    return field;
  }
  void Prepare(pk::TextField* field, const char* labelKey) {
    field->SetEditable(true);
    field->SetDrawsBackground(true);
    field->SetBezeled(true);
    // A field is read out by its tip, never by what is typed into it.
    field->SetToolTip(pk::UTF8(Text(labelKey).value_or(u"")));
  }
  void Label(pk::View* container, const char* key, double y) {
    // The label is 18 high and raised by 3, which centres it in the 24 high row.
    auto label = pk::TextField::Label(Text(key).value_or(u""), {{0, y + 3}, {kLabelWidth, kRowHeight - 6}});
    container->AddSubview(label.get());
  }

  void Build() {
    alert_ = pk::Alert::Create();
    alert_->SetWindowTitle(ProductWindowTitle());
    alert_->SetAlertStyle(pk::AlertStyle::Informational);
    alert_->SetMessageText(Text(kMessageKey).value_or(u""));
    // Has to be added first, since Run takes the first button's return code as consent.
    alert_->AddButtonWithTitle(Text(kOkKey).value_or(u""));
    alert_->AddButtonWithTitle(pk::Alert::CancelButtonTitle());

    const double width = kLabelWidth + kGap + kFieldWidth;
    // The path field and its button share one field's width: 200 - 4 - 80 leaves 116 for the path.
    const double pathWidth = kFieldWidth - kGap - kChooseWidth;
    auto container = ui::Ref<AccessoryView>::Adopt(
        new AccessoryView({{0, 0}, {width, kRows * kRowHeight + (kRows - 1) * kRowGap}}));
    Label(container.get(), kCertificateKey, RowY(0));
    path_ = Field(kCertificateKey, RowY(0), pathWidth);
    path_->SetIdentifier("certificateFile");
    container->pathField = path_.get();
    auto choose = ui::Ref<pk::Button>::Adopt(
        new pk::Button({{kLabelWidth + kGap + pathWidth + kGap, RowY(0)}, {kChooseWidth, kRowHeight}}));
    choose->SetTitle(Text(kChooseKey).value_or(u""));
    choose->SetIdentifier("chooseCertificate");
    choose->SetTarget(container.get());
    choose->SetAction(ui::Selector(kChooseSelector));

    Label(container.get(), kPasswordKey, RowY(1));
    password_ = ui::Ref<pk::SecureTextField>::Adopt(
        new pk::SecureTextField({{kLabelWidth + kGap, RowY(1)}, {kFieldWidth, kRowHeight}}));
    Prepare(password_.get(), kPasswordKey);
    password_->SetIdentifier("password");

    Label(container.get(), kReasonKey, RowY(2));
    reason_ = Field(kReasonKey, RowY(2));
    reason_->SetIdentifier("reason");

    showName_ = ui::Ref<pk::Button>::Adopt(
        new pk::Button({{kLabelWidth + kGap, RowY(3)}, {kFieldWidth, kRowHeight}}));
    showName_->SetButtonType(pk::ButtonType::Switch);
    showName_->SetTitle(Text(kShowNameKey).value_or(u""));
    showName_->SetIdentifier("showNameAndDate");
    // Ticked only when the sheet is built. A later Run on the same sheet shows the box as the user
    // left it.
    showName_->SetState(pk::kOnState);

    for (pk::View* v : std::initializer_list<pk::View*>{path_.get(), choose.get(), password_.get(), reason_.get(),
                                                         showName_.get()})
      container->AddSubview(v);
    // The Tab key goes round path, password and reason; the button and the box are not part of
    // this loop.
    path_->SetNextKeyView(password_.get());
    password_->SetNextKeyView(reason_.get());
    reason_->SetNextKeyView(path_.get());
    alert_->SetAccessoryView(container.get());
  }
};

std::unique_ptr<SignSheet> SignSheet::Create() {
  auto impl = Impl::Make();
  if (!impl) return nullptr;
  return std::unique_ptr<SignSheet>(new SignSheet(std::move(impl)));
}

SignSheet::SignSheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SignSheet::~SignSheet() = default;

SignSheet::Choice SignSheet::Run() {
  // A call made while a sheet is up returns at once with an empty choice, the same result as
  // cancelling.
  if (g_running) return {};
  return impl_->Run();
}
bool SignSheet::IsRunning() { return g_running; }

// This and the accessors below lend pointers to objects that the sheet holds, so they should not
// be kept beyond its life.
pk::Alert* SignSheet::alert() const { return impl_->alert_.get(); }
pk::TextField* SignSheet::certificateField() const { return impl_->path_.get(); }
pk::SecureTextField* SignSheet::passwordField() const { return impl_->password_.get(); }
pk::TextField* SignSheet::reasonField() const { return impl_->reason_.get(); }
pk::Button* SignSheet::showNameAndDateBox() const { return impl_->showName_.get(); }

}  // namespace UI
