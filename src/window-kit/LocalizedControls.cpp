/*
 * Puts localized text on buttons, toolbar items and link fields, using each control's identifier
 * as the key into the current localizer. Buttons and toolbar items built by FromInterface are
 * localized once before they are handed out. The localizer is one process-wide pointer, read anew
 * at each lookup, so replacing it changes what later localize calls find and not the text already
 * on screen.
 */
#include "ui/LocalizedControls.h"

#include "pk/Foundation.h"
#include "pk/Graphics.h"
#include "pk/Text.h"
#include "service-common/ServiceProviderClient.h"
#include "ui/UiLocale.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kDuplicateMark = "_duplicate";
constexpr double kUnderlineThickness = 1;

// The texts of ui-locale's localizer, English unless a language was set;
// without the service no key has a text.
class ServiceLocalizer : public UiLocalizer {
 public:
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    LocalizationProtocol* l = Localizer();
    if (!l) return std::nullopt;
    return l->localizingNameForKey(key);
  }

 private:
  // The service's object, looked up on each call: the service may come
  // and go with the modules.
  static LocalizationProtocol* Localizer() {
    LocalizationProtocol* found = nullptr;
    try {
      auto service = SP::GetServiceAs<::UiLocalizer>(kServiceName);
      // Without a service the handle is never asked for, found stays null and the lookup reports
      // no text.
      if (service) service->GetObjectiveCObjectHandle(&found);
    } catch (const ServiceObjectException&) {
      found = nullptr;
    }
    if (found && !found->localizedCurrentLocalization()) found->setCurrentLocalization(kDefaultLanguage);
    return found;
  }
  static constexpr const char* kServiceName = "UiLocalizer";
  static constexpr const char* kDefaultLanguage = "English";
};

UiLocalizer*& CurrentLocalizer() {
  static UiLocalizer* current = nullptr;
  return current;
}

}  // namespace

UiLocalizer::~UiLocalizer() = default;

UiLocalizer* GetUiLocalizer() {
  static ServiceLocalizer fromService;
  // Passing null to SetUiLocalizer brings the service-backed localizer back, so the result here is
  // never null.
  UiLocalizer* set = CurrentLocalizer();
  return set ? set : &fromService;
}

void SetUiLocalizer(UiLocalizer* localizer) { CurrentLocalizer() = localizer; }

std::u16string LocalizedText(const std::string& key) {
  return WindowKitText(key);
}

// ---- CustomNSButton ----

ui::Ref<CustomNSButton> CustomNSButton::FromInterface(pk::Rect frame, const std::string& identifier,
                                                      const std::u16string& title) {
  auto button = ui::Ref<CustomNSButton>::Adopt(new CustomNSButton(frame));
  button->SetIdentifier(identifier);
  button->SetTitle(title);
  button->localize();
  return button;
}

CustomNSButton::CustomNSButton(pk::Rect frame) : pk::Button(frame) {}
CustomNSButton::~CustomNSButton() = default;

std::optional<std::u16string> CustomNSButton::Text() const {
  std::string key = Identifier();
  if (key.empty()) return std::nullopt;
  // The mark and all that follows it are cut off, so several controls can share one text: both
  // "Save_duplicate" and "Save_duplicate2" are looked up as "Save".
  const auto mark = key.find(kDuplicateMark);
  if (mark != std::string::npos) key.resize(mark);
  return GetUiLocalizer()->localizingNameForKey(key);
}

std::u16string CustomNSButton::getLocalizingIdentifier() const {
  try {
    // A missing text and a failing localizer both come out as an empty string here; localize works
    // on Text itself because it must tell the two apart.
    return Text().value_or(std::u16string());
  } catch (const pk::Exception&) {
    return std::u16string();
  }
}

void CustomNSButton::localize() {
  if (Identifier().empty()) return;
  std::optional<std::u16string> text;
  try {
    text = Text();
  } catch (const pk::Exception&) {
    text = std::u16string();
  }
  // A key without text keeps what the interface gave; a failing localizer
  // leaves no title.
  if (text) SetTitle(*text);
}

// ---- CustomNSToolbarItem ----

ui::Ref<CustomNSToolbarItem> CustomNSToolbarItem::FromInterface(const std::string& itemIdentifier) {
  auto item = ui::Ref<CustomNSToolbarItem>::Adopt(new CustomNSToolbarItem(itemIdentifier));
  item->localize();
  return item;
}

CustomNSToolbarItem::CustomNSToolbarItem(std::string itemIdentifier) : pk::ToolbarItem(std::move(itemIdentifier)) {}
CustomNSToolbarItem::~CustomNSToolbarItem() = default;

void CustomNSToolbarItem::localize() {
  if (ItemIdentifier().empty()) return;
  try {
    // Both a missing text and a failing lookup leave the label as it was.
    if (auto text = GetUiLocalizer()->localizingNameForKey(ItemIdentifier())) SetLabel(*text);
  } catch (const pk::Exception&) {
  }
}

// ---- LinkTextField ----

LinkTextField::LinkTextField(pk::Rect frame) : pk::TextField(frame) {
  SetEditable(false);
  SetBezeled(false);
  SetDrawsBackground(false);
}

LinkTextField::~LinkTextField() = default;

void LinkTextField::ResetCursorRects() {
  // Frame is in the superview's coordinates, so the rectangle is registered with the superview and
  // not with the field.
  if (pk::View* super = Superview()) super->AddCursorRect(Frame(), pk::CursorKind::PointingHand);
}

void LinkTextField::MouseUp(const pk::Event&) {
  if (Target()) pk::SendAction(Action(), Target(), Target());
}

void LinkTextField::localize() {
  if (!Identifier().empty())
    if (auto text = GetUiLocalizer()->localizingNameForKey(Identifier())) SetStringValue(*text);
  // The underline is switched on even when no text was found, since the field may already show
  // one.
  underlined_ = true;
  SetNeedsDisplay(true);
}

void LinkTextField::DrawRect(const pk::Rect& dirty) {
  pk::TextField::DrawRect(dirty);
  pk::GraphicsContext* context = pk::GraphicsContext::Current();
  if (!underlined_ || !context || StringValue().empty()) return;
  pk::TextAttributes attributes;
  attributes.font = GetFont();
  attributes.wrap = false;
  const pk::Size text = pk::MeasureText(StringValue(), attributes);
  // Text wider than the field is underlined only up to the field's width. A 40 wide text centred
  // in a field of 100 gives x = 30.
  const double width = std::min(text.width, Bounds().size.width);
  double x = 0;
  if (Alignment() == pk::TextAlignment::Center) x = (Bounds().size.width - width) / 2;
  if (Alignment() == pk::TextAlignment::Right) x = Bounds().size.width - width;
  const double top = IsFlipped() ? 0 : Bounds().size.height;
  // The line fills the last unit of the text's height, counted from the top edge. For text 14 high
  // in a field 20 high, it covers y 13 to 14 when flipped, and y 6 to 7 when not.
  const double baseline = IsFlipped() ? top + text.height : top - text.height;
  context->SetFillColor(pk::Color::Black());
  context->FillRect({{x, IsFlipped() ? baseline - kUnderlineThickness : baseline}, {width, kUnderlineThickness}});
}

}  // namespace UI
