/*
 * Runs the preferences window: three pages switched by a toolbar, whose check boxes and pop-ups
 * show stored settings and write them back when used. The shared controller is created on first
 * request, and loading its window runs a registered builder that creates the pages and passes them
 * to the controller. The controller then attaches the general page and fills the controls. Control
 * actions arrive as selector names, which one table maps to methods. Choices other than the
 * language go to options held in memory, which are saved when the user closes the window; the
 * language goes to a user setting and re-titles the window at once.
 */
#include "ui/PreferencesWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "pk/Event.h"
#include "pk/Foundation.h"
#include "pk/Graphics.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/settings/settings.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/Dialogs.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"
#include "ui/UiLocale.h"
#include "ui/ViewCommandState.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

constexpr const char* kPdfExtension = "PDF";
// Given the PDF association when the option is switched off and no earlier application is on
// record.
constexpr const char* kPlatformPreview = "com.apple.preview";
constexpr const wchar_t* kLocaleSetting = L"locale";
constexpr const char* kDefaultLanguage = "English";
constexpr const char* k3DFlipperCommand = "CommandSet3DFlipperDocumentView";
constexpr const char* kDocumentZoomedCommand = "CommandDocumentZoomed";

constexpr const char* kGeneralTitleKey = "PreferencesWindowGeneralTextField";
constexpr const char* kDefaultsTitleKey = "PanelDefaultLayoutOptionsCaption";
constexpr const char* kLanguageTitleKey = "PanelLanguageOptionsCaption";
constexpr const char* kMakeDefaultKey = "PreferencesWindowMakeDefaultTextField";
constexpr const char* kAutoUpdatesKey = "CheckBoxAllowAutoUpdatesCaption";
constexpr const char* kFullScreenKey = "DefaultLayoutPanelCheckBoxOpenInFullScreenAtStartUpCaption";

constexpr const char* kGeneralItem = "PreferencesGeneral";
constexpr const char* kDefaultItem = "PreferencesDefault";
constexpr const char* kLanguageItem = "PreferencesLanguage";

constexpr double kFontSize = 13;
constexpr double kCheckBoxWidth = 500;
constexpr double kCheckBoxHeight = 20;
constexpr double kCheckBoxInitialSide = 20;
constexpr double kMakeDefaultY = 75;
constexpr double kAutoUpdatesY = 50;
constexpr double kCentre = 0.5;

// The pages and their controls, in points.
constexpr pk::Size kGeneralPage{500, 130};
constexpr pk::Size kDefaultsPage{500, 190};
constexpr pk::Size kLanguagePage{500, 90};
constexpr double kLabelX = 20;
constexpr double kLabelWidth = 200;
constexpr double kControlX = 230;
constexpr double kControlWidth = 230;
constexpr double kRowHeight = 26;

// Runs parallel to kFlags: FillLanguagePopUp reads both with one index, so a language added here
// needs its flag at the same place there. The names are also what the localization object is asked
// with.
const char* const kLanguages[] = {"English", "Fran\u00E7ais", "Deutsch", "Espan\xC3\xB5l", "Italiano",
                                  "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"};
const char* const kFlags[] = {"flag-eng-24", "flag-fr-24", "flag-de-24", "flag-es-24", "flag-it-24", "flag-jp-24"};

__TypeSettingOptions* Options() { return __TypeSettingOptions::Instance(); }

using SL::AtomOf;

// The localizer's text; empty without a localizer or a text.
std::u16string Text(const std::string& key) {
  UiLocalizer* localizer = GetUiLocalizer();
  if (!localizer) return {};
  return localizer->localizingNameForKey(key).value_or(u"");
}

// The localizer service's object; null without the service.
LocalizationProtocol* Localization() {
  LocalizationProtocol* found = nullptr;
  try {
    auto service = SP::GetServiceAs<::UiLocalizer>("UiLocalizer");
    // The object comes back through the out-parameter; found stays null if the service does not
    // set it.
    if (service) service->GetObjectiveCObjectHandle(&found);
  } catch (const ServiceObjectException&) {
    return nullptr;
  }
  return found;
}

// Settings hold wide strings while the toolkit and the localization object work with UTF-8; these
// two convert by way of UTF-16.
std::string Narrow(const std::wstring& text) { return pk::UTF8(WindowKitUtf16FromWide(text)); }
std::wstring Wide(const std::string& text) { return WindowKitWide(WindowKitUtf16(text)); }

// The user setting "locale"; empty when absent or unreadable.
std::string UserLocale() {
  try {
    auto root = Settings::UserSettings();
    if (!root || !root->IsValueExists(kLocaleSetting)) return {};
    return Narrow(root->ValueString(kLocaleSetting));
  } catch (const ServiceObjectException&) {
    return {};
  }
}

// Returns false when the settings are not available or the service throws; the exception does not
// reach the caller. ValueString writes when given a second argument and reads with one.
bool WriteUserLocale(const std::string& locale) {
  try {
    auto root = Settings::UserSettings();
    if (!root) return false;
    root->ValueString(kLocaleSetting, Wide(locale));
    return true;
  } catch (const ServiceObjectException&) {
    return false;
  }
}

std::string Decimal(int64_t value) { return std::to_string(value); }

// Gives null for a null object as well as for one of another type, so an action needs just one
// test.
template <class T>
T* As(ui::Object* object) {
  return dynamic_cast<T*>(object);
}

// A function-local static exists from its first use, whatever the order in which other statics are
// set up.
std::mutex& SharedLock() {
  static std::mutex lock;
  return lock;
}

// Holds the owning pointer to the one controller. It is returned by reference so that it can be
// assigned and swapped, and is to be touched only under SharedLock.
PreferencesWindowController*& Shared() {
  static PreferencesWindowController* shared = nullptr;
  return shared;
}

// The label starts without text; _setLocalizingText fills it in. Callers go on with a plain
// pointer, which is valid as long as the page holds the label.
ui::Ref<pk::TextField> AddLabel(pk::View* page, pk::Rect frame, const char* identifier) {
  auto label = pk::TextField::Label(u"", frame);
  label->SetIdentifier(identifier);
  page->AddSubview(label.get());
  return label;
}

ui::Ref<pk::PopUpButton> AddPopUp(pk::View* page, pk::Rect frame, const char* identifier) {
  auto popUp = ui::Ref<pk::PopUpButton>::Adopt(new pk::PopUpButton(frame));
  popUp->SetIdentifier(identifier);
  page->AddSubview(popUp.get());
  return popUp;
}

// Rows count from the top while y grows upwards. A row takes 26 + 13 = 39 points, so on the 190
// point page row 0 lies at y = 151 and row 3 at y = 34.
pk::Rect Row(int fromTop, pk::Size page, double x, double width) {
  return {{x, page.height - (fromTop + 1) * (kRowHeight + kRowHeight / 2)}, {width, kRowHeight}};
}

// The window file: the three pages (the general one shown), the labels,
// pop-ups and the full-screen box; the toolbar and the created check boxes
// come from the controller.
ui::Ref<pk::Window> BuildWindow(pk::WindowController& owner) {
  // Null for an owner of another class; the window is then built without outlets, button target or
  // toolbar delegate.
  auto* controller = dynamic_cast<PreferencesWindowController*>(&owner);
  auto window = pk::Window::Create({{0, 0}, kGeneralPage}, pk::kTitledWindowMask | pk::kClosableWindowMask);
  PreferencesWindowController::Outlets o;
  auto page = [](pk::Size size, const char* identifier) {
    auto view = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, size}));
    view->SetIdentifier(identifier);
    return view;
  };
  // These references end with the function. Two of the pages have no superview yet, so setOutlets
  // must have retained them before the return.
  auto general = page(kGeneralPage, "generalView");
  auto defaults = page(kDefaultsPage, "defaultView");
  auto language = page(kLanguagePage, "languageView");
  o.generalView = general.get();
  o.defaultView = defaults.get();
  o.languageView = language.get();

  o.documentViewLabel = AddLabel(defaults.get(), Row(0, kDefaultsPage, kLabelX, kLabelWidth), "documentViewLabel").get();
  o.documentViewPopUp = AddPopUp(defaults.get(), Row(0, kDefaultsPage, kControlX, kControlWidth), "documentViewPopUp").get();
  o.pageViewLabel = AddLabel(defaults.get(), Row(1, kDefaultsPage, kLabelX, kLabelWidth), "pageViewLabel").get();
  o.pageViewPopUp = AddPopUp(defaults.get(), Row(1, kDefaultsPage, kControlX, kControlWidth), "pageViewPopUp").get();
  o.measurementLabel = AddLabel(defaults.get(), Row(2, kDefaultsPage, kLabelX, kLabelWidth), "measurementLabel").get();
  o.measurementPopUp =
      AddPopUp(defaults.get(), Row(2, kDefaultsPage, kControlX, kControlWidth), "measurementPopUp").get();
  // Takes the rest of the page's width, 500 - 20 = 480 points, as its caption stands beside the
  // mark and there is no control to its right.
  auto fullScreen = ui::Ref<pk::Button>::Adopt(new pk::Button(Row(3, kDefaultsPage, kLabelX, kCheckBoxWidth - kLabelX)));
  fullScreen->SetButtonType(pk::ButtonType::Switch);
  fullScreen->SetIdentifier("openInFullScreenAtStartUpCheckBox");
  fullScreen->SetTarget(controller);
  fullScreen->SetAction(ui::Selector("openInFullScreenAtStartUpAction:"));
  defaults->AddSubview(fullScreen.get());
  o.openInFullScreenCheckBox = fullScreen.get();

  o.languageLabel = AddLabel(language.get(), Row(0, kLanguagePage, kLabelX, kLabelWidth), "languageLabel").get();
  o.languagePopUp = AddPopUp(language.get(), Row(0, kLanguagePage, kControlX, kControlWidth), "languagePopUp").get();

  // The controller holds the pages while they are out of the window.
  if (controller) controller->setOutlets(o);
  auto toolbar = pk::Toolbar::Create("PreferencesWindowToolbar");
  toolbar->SetAllowsUserCustomization(false);
  toolbar->SetAutosavesConfiguration(false);
  // Set before the toolbar joins the window, so that the delegate can supply the items from the
  // start.
  if (controller) toolbar->SetDelegate(controller);
  window->SetToolbar(toolbar.get());
  return window;
}

// Runs during static initialisation and registers the builder under the name that the controller's
// constructor gives to its base class.
const bool kInterfaceRegistered = [] {
  pk::RegisterWindowInterface(PreferencesWindowController::kInterfaceName, BuildWindow);
  return true;
}();

// Never destroyed: a command may release the window while the process
// exits, after the statics have gone.
PreferencesWindowProvider& Installed() {
  // Starts out with this file's own controller until SetPreferencesWindowProvider puts another
  // provider in its place.
  static PreferencesWindowProvider* const provider =
      new PreferencesWindowProvider(PreferencesWindowController::Provider());
  return *provider;
}

// The window's content area holds the toolbar above the page: sized to the
// page alone, the bar would cover the page's top rows. Rounded up, as the
// desktop's windows are sized in whole pixels.
pk::Size PageAreaSize(pk::Window* window, pk::Size page) {
  // A 130 point page under a bar of 38.5 points needs 130 + 39 = 169 points. Without a visible
  // toolbar the page's own size is returned.
  if (const pk::Toolbar* toolbar = window->GetToolbar(); toolbar && toolbar->IsVisible())
    page.height += std::ceil(toolbar->BarHeight());
  return page;
}

}  // namespace

PreferencesWindowControllerProtocol::~PreferencesWindowControllerProtocol() = default;

void SetPreferencesWindowProvider(PreferencesWindowProvider provider) { Installed() = std::move(provider); }

// Returns null if the provider has no function for it, so callers must test the result.
PreferencesWindowControllerProtocol* PreferencesWindowSharedController() {
  const PreferencesWindowProvider& provider = Installed();
  return provider.sharedController ? provider.sharedController() : nullptr;
}

void ReleasePreferencesWindowSharedController() {
  const PreferencesWindowProvider& provider = Installed();
  if (provider.releaseSharedController) provider.releaseSharedController();
}

// ---- PreferencesWindowController ----

PreferencesWindowProvider PreferencesWindowController::Provider() {
  return {[]() -> PreferencesWindowControllerProtocol* { return sharedController(); },
          [] { releaseSharedController(); }};
}

PreferencesWindowController* PreferencesWindowController::sharedController() {
  (void)kInterfaceRegistered;
  // The window is loaded under the lock too, so another thread has to wait until it is complete.
  // The mutex is not recursive: nothing that runs while the window loads may ask for the shared
  // controller or release it.
  std::lock_guard<std::mutex> guard(SharedLock());
  if (!Shared()) {
    Shared() = new PreferencesWindowController();
    Shared()->GetWindow();
  }
  return Shared();
}

// Takes the pointer out under the lock and does the rest without it, so code called during the
// teardown can use the lock again. A second call finds null and returns.
void PreferencesWindowController::releaseSharedController() {
  PreferencesWindowController* shared = nullptr;
  {
    std::lock_guard<std::mutex> guard(SharedLock());
    std::swap(shared, Shared());
  }
  if (!shared) return;
  shared->deinitialize();
  // Asks first whether the window is loaded, so that GetWindow does not build one just to put it
  // away.
  if (pk::Window* window = shared->IsWindowLoaded() ? shared->GetWindow() : nullptr) {
    // The window and its toolbar may live on after the controller, so both have to forget it.
    window->SetDelegate(nullptr);
    if (pk::Toolbar* toolbar = window->GetToolbar()) toolbar->SetDelegate(nullptr);
    window->OrderOut();
  }
  // Gives up the reference that new created in sharedController. An action still running holds its
  // own, so the object goes when that one ends.
  shared->Release();
}

PreferencesWindowController::PreferencesWindowController() : pk::WindowController(kInterfaceName) {}
PreferencesWindowController::~PreferencesWindowController() { deinitialize(); }

// Expects no earlier outlets, because it retains the pages without releasing previous ones. The
// matching releases are in deinitialize.
void PreferencesWindowController::setOutlets(const Outlets& outlets) {
  o_ = outlets;
  documentViewPopUp_ = o_.documentViewPopUp;
  pageViewPopUp_ = o_.pageViewPopUp;
  measurementPopUp_ = o_.measurementPopUp;
  languagePopUp_ = o_.languagePopUp;
  openInFullScreenCheckBox_ = o_.openInFullScreenCheckBox;
  generalView_ = o_.generalView;
  defaultView_ = o_.defaultView;
  languageView_ = o_.languageView;
  // The pages not shown live here alone.
  for (pk::View* page : {generalView_, defaultView_, languageView_})
    if (page) page->Retain();
}

// Can run twice, from releaseSharedController and again from the destructor: each page pointer is
// nulled after its release, so no page is released a second time.
void PreferencesWindowController::deinitialize() {
  font_ = {};
  for (pk::View** page : {&generalView_, &defaultView_, &languageView_}) {
    if (*page) (*page)->Release();
    *page = nullptr;
  }
}

void PreferencesWindowController::showWindow(ui::Object*) {
  pk::Window* window = GetWindow();
  if (!window) return;
  // The window is built at the screen's corner, where its lower part falls
  // off the screen: the first showing centres it, later ones leave it
  // where the user put it.
  if (!placed_) {
    window->Center();
    placed_ = true;
  }
  window->MakeKeyAndOrderFront();
}

void PreferencesWindowController::AwakeFromNib() {
  // Must be known before initialize, which offers the 3D entry in the document view pop-up only if
  // this command is present.
  _3dViewIsInstalled_ = IsCommandClassRegistred(AtomOf(k3DFlipperCommand));
  pk::Window* window = GetWindow();
  if (!window || !generalView_) return;
  window->SetDelegate(this);
  // The builder made the window as large as the bare page; now that the toolbar is there, its
  // height is added.
  window->SetContentSize(PageAreaSize(window, generalView_->Frame().size));
  window->ContentView()->AddSubview(generalView_);
  // Title key and tag are set before initialize, as _setLocalizingText takes the window title from
  // the key and switchViewAction later finds the page to remove by the tag.
  titleLocalizingKey_ = kGeneralTitleKey;
  currentTag_ = kGeneralTag;
  initialize();
}

bool PreferencesWindowController::WindowShouldClose(pk::Window* window) {
  try {
    // The actions of this window change the options in memory only; here they are written out.
    Options()->Save();
  } catch (const ServiceObjectException&) {
    // The values stay in memory; the next save writes them.
  }
  // A closed window is gone for good here, and the command shows this one
  // again: it is only put away.
  if (window) window->OrderOut();
  return false;
}

// Runs once, as a second pass would add the check boxes to the general page again. The font comes
// before the boxes that use it, and the texts come after all controls, since that step titles and
// places them.
void PreferencesWindowController::initialize() {
  if (initialized_) return;
  initialized_ = true;
  font_ = pk::Font::SystemFont(kFontSize);
  FillLanguagePopUp();

  auto makeDefault = _createCheckBoxWithAction("makeDefaultOrloForOpenPDFAction:", Text(kMakeDefaultKey));
  makeDefault->SetIdentifier("makeDefaultToOpenCheckBox");
  generalView_->AddSubview(makeDefault.get());
  makeDefaultToOpenCheckBox_ = makeDefault.get();
  // Notes which application opens PDF files now, before the next step can change that. An existing
  // record is left as it is at this point.
  if (Options()->General.PreviousAPPAsDefaultToOpenPDF.Value().empty()) _setPreviousAPPAsDefaultToOpenPDF(kPdfExtension);
  const bool isDefault = Options()->General.AllowOrloAsDefaultToOpenPDF.Value();
  // Applies the stored choice to the system as well as to the box: if the option is on, a default
  // that was changed elsewhere is taken back when the window is first built.
  _changeMakeDefaultOrloToOpenPDF(isDefault);
  makeDefault->SetState(isDefault ? pk::kOnState : pk::kOffState);

  auto autoUpdates = _createCheckBoxWithAction("allowAutoUpdatesAction:", Text(kAutoUpdatesKey));
  autoUpdates->SetIdentifier("allowAutoUpdatesCheckBox");
  generalView_->AddSubview(autoUpdates.get());
  allowAutoUpdatesCheckBox_ = autoUpdates.get();
  autoUpdates->SetState(Options()->General.AllowAutomaticUpdates.Value() ? pk::kOnState : pk::kOffState);

  FillValuePopUps();
  if (openInFullScreenCheckBox_)
    openInFullScreenCheckBox_->SetState(Options()->Layout.Fullscreen.Value() ? pk::kOnState : pk::kOffState);
  _setLocalizingText();

  pk::Toolbar* toolbar = GetWindow()->GetToolbar();
  // A selection that the toolbar already has is respected.
  if (toolbar && toolbar->SelectedItemIdentifier().empty()) toolbar->SetSelectedItemIdentifier(kGeneralItem);
}

// Key and value of an entry are both the language's own name, which is shown untranslated. English
// stays selected when no locale is stored or the localization object is missing.
void PreferencesWindowController::FillLanguagePopUp() {
  KeyValues titles;
  std::map<std::string, std::string> images;
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    titles.emplace_back(kLanguages[i], kLanguages[i]);
    images[kLanguages[i]] = kFlags[i];
  }
  std::string selected = kDefaultLanguage;
  const std::string locale = UserLocale();
  if (LocalizationProtocol* localization = Localization(); localization && !locale.empty())
    selected = localization->fromLanguageToLocalization(locale);
  _initializePopUpButton(languagePopUp_, titles, &images, false, "_languageItemAction:", selected);
}

// Each entry pairs a caption key with the option's number as text; the order here is the menu's
// order, not the numeric one. The lists are members because the actions look up the chosen value
// in them later.
void PreferencesWindowController::FillValuePopUps() {
  documentViewDictionary_ = {{"ButtonSingleViewCaption", "0"},
                             {"ButtonContinuousViewCaption", "2"},
                             {"ButtonFacingViewCaption", "1"},
                             {"ButtonFacingContinuousViewCaption", "3"}};
  // If 4 is stored but the command is not present, no entry matches and the pop-up shows no
  // selection.
  if (_3dViewIsInstalled_) documentViewDictionary_.emplace_back("Button3DFlipperViewCaption", "4");
  pageViewDictionary_ = {
      {"ButtonFitPageViewCaption", "1"}, {"ButtonFitWidthViewCaption", "2"}, {"ButtonActualSizeViewCaption", "0"}};
  measurementDictionary_ = {{"MeasurementUnitCentimetersCaption", "3"},
                            {"MeasurementUnitMillimetersCaption", "2"},
                            {"MeasurementUnitPointsCaption", "4"},
                            {"MeasurementUnitInchesCaption", "1"}};
  auto* options = Options();
  _initializePopUpButton(documentViewPopUp_, documentViewDictionary_, nullptr, true, "_documentViewItemAction:",
                         Decimal(options->Layout.ViewState.Value()));
  _initializePopUpButton(pageViewPopUp_, pageViewDictionary_, nullptr, true, "_pageViewItemAction:",
                         Decimal(options->Layout.PageView.Value()));
  _initializePopUpButton(measurementPopUp_, measurementDictionary_, nullptr, true, "_measurementItemAction:",
                         Decimal(options->Layout.Units.Value()));
}

// Needs font_ to be set. The box is left at the origin, and
// _setXCoordinateOfComponentsIntoGeneralView moves it once its title is known. The caller must add
// it to a page before dropping the reference, as the controller keeps a plain pointer.
ui::Ref<pk::Button> PreferencesWindowController::_createCheckBoxWithAction(const char* action,
                                                                         const std::u16string& title) {
  auto box = ui::Ref<pk::Button>::Adopt(new pk::Button({{0, 0}, {kCheckBoxInitialSide, kCheckBoxInitialSide}}));
  box->SetButtonType(pk::ButtonType::Switch);
  box->SetTitle(title);
  box->SetFont(font_.get());
  box->SetFrame({{0, 0}, {kCheckBoxWidth, kCheckBoxHeight}});
  box->SetTarget(this);
  box->SetAction(ui::Selector(action));
  return box;
}

double PreferencesWindowController::_getCellWidth(const std::u16string& text) const {
  pk::TextAttributes attributes;
  attributes.font = font_.get();
  attributes.wrap = true;
  return pk::MeasureText(text, attributes).width;
}

// Places both boxes at one left edge, so that the block with the wider title is centred: title
// widths of 180 and 260 on the 500 point page give x = (500 - 260) * 0.5 = 120. It has to run
// again whenever a title changes.
void PreferencesWindowController::_setXCoordinateOfComponentsIntoGeneralView() {
  if (!generalView_) return;
  double widest = 0;
  for (pk::Button* box : {makeDefaultToOpenCheckBox_, allowAutoUpdatesCheckBox_})
    if (box) widest = std::max(widest, _getCellWidth(box->Title()));
  const double x = (generalView_->Frame().size.width - widest) * kCentre;
  if (makeDefaultToOpenCheckBox_) makeDefaultToOpenCheckBox_->SetFrameOrigin({x, kMakeDefaultY});
  if (allowAutoUpdatesCheckBox_) allowAutoUpdatesCheckBox_->SetFrameOrigin({x, kAutoUpdatesY});
  generalView_->SetNeedsDisplay(true);
}

// Rebuilds the menu and selects the entry whose value equals selectedValue. Without entries, a
// localizer or the localization object it returns at once and leaves the pop-up untouched.
void PreferencesWindowController::_initializePopUpButton(pk::PopUpButton* popUp, const KeyValues& values,
                                                         const std::map<std::string, std::string>* images,
                                                         bool needLocalized, const char* action,
                                                         const std::string& selectedValue) {
  if (!popUp || values.empty() || !GetUiLocalizer() || !Localization()) return;
  popUp->RemoveAllItems();
  std::optional<std::u16string> selectedTitle;
  for (size_t i = 0; i < values.size(); ++i) {
    const auto& [key, value] = values[i];
    // Separators take up menu positions: the third value has index 2 in values but 4 in the menu.
    // That is why the selection below goes by title and not by i.
    if (i > 0) popUp->AddSeparator();
    pk::PopUpMenuItem item;
    item.title = needLocalized ? Text(key) : WindowKitUtf16(key);
    // Re-titling reads the key back from here.
    item.keyEquivalent = WindowKitUtf16(key);
    if (images)
      if (auto found = images->find(key); found != images->end()) item.image = pk::Image::ImageNamed(found->second);
    popUp->AddItem(item);
    // If two entries had the same value, the first would be selected.
    if (value == selectedValue && !selectedTitle) selectedTitle = item.title;
  }
  popUp->SetTarget(this);
  popUp->SetAction(ui::Selector(action));
  // An index of -1 stands for no selection, used when the stored value is not in the list.
  popUp->SelectItemAtIndex(selectedTitle ? popUp->IndexOfItemWithTitle(*selectedTitle) : -1);
}

// Puts new titles on the existing items, so their number and positions do not change.
// keyEquivalent holds the caption key here, not a shortcut; separators and items without a key are
// skipped.
void PreferencesWindowController::_localizeMenu(pk::PopUpButton* popUp) {
  if (!popUp) return;
  for (int i = 0; i < popUp->NumberOfItems(); ++i) {
    pk::PopUpMenuItem* item = popUp->ItemAtIndex(i);
    if (!item || item->separator || item->keyEquivalent.empty()) continue;
    item->title = Text(pk::UTF8(item->keyEquivalent));
  }
  popUp->SetNeedsDisplay(true);
}

// Runs at set-up and after each change of language, and fetches the texts anew. Controls and
// toolbar items that do not exist yet are skipped.
void PreferencesWindowController::_setLocalizingText() {
  pk::Window* window = GetWindow();
  if (!window) return;
  window->SetTitle(pk::UTF8(Text(titleLocalizingKey_)));
  if (allowAutoUpdatesCheckBox_) allowAutoUpdatesCheckBox_->SetTitle(Text(kAutoUpdatesKey));
  if (openInFullScreenCheckBox_) openInFullScreenCheckBox_->SetTitle(Text(kFullScreenKey));
  for (auto [item, key] : {std::pair{generalToolbarItem_.get(), "PreferencesWindowButtonGeneralCaption"},
                           std::pair{defaultToolbarItem_.get(), "PreferencesWindowDefaultCaption"},
                           std::pair{languageToolbarItem_.get(), "PanelLanguageOptionsCaption"}})
    if (item) item->SetLabel(Text(key));
  for (auto [label, key] : {std::pair{o_.languageLabel, "PreferencesWindowLanguageTextField"},
                            std::pair{o_.pageViewLabel, "PreferencesWindowPageViewCaption"},
                            std::pair{o_.documentViewLabel, "PreferencesWindowDocumentViewCaption"},
                            std::pair{o_.measurementLabel, "PreferencesWindowMeasurementUnitsCaption"}})
    if (label) label->SetStringValue(Text(key));
  if (makeDefaultToOpenCheckBox_) makeDefaultToOpenCheckBox_->SetTitle(Text(kMakeDefaultKey));
  // The language pop-up is left out: its items carry language names instead of caption keys, and a
  // lookup would replace them.
  for (pk::PopUpButton* popUp : {documentViewPopUp_, pageViewPopUp_, measurementPopUp_}) _localizeMenu(popUp);
  // Comes last, since the position depends on the new widths of the titles set above.
  _setXCoordinateOfComponentsIntoGeneralView();
}

// ---- Actions ----

namespace {
// A null sender or one that is not a button counts as off.
bool IsOn(ui::Object* sender) {
  auto* button = As<pk::Button>(sender);
  return button && button->State() == pk::kOnState;
}
}  // namespace

void PreferencesWindowController::allowAutoUpdatesAction(ui::Object* sender) {
  Options()->General.AllowAutomaticUpdates.Value(IsOn(sender));
}

void PreferencesWindowController::makeDefaultOrloForOpenPDFAction(ui::Object* sender) {
  const bool on = IsOn(sender);
  Options()->General.AllowOrloAsDefaultToOpenPDF.Value(on);
  _changeMakeDefaultOrloToOpenPDF(on);
}

void PreferencesWindowController::openInFullScreenAtStartUpAction(ui::Object* sender) {
  Options()->Layout.Fullscreen.Value(IsOn(sender));
}

// Goes back from a title to its value by localizing each key again, so the menu must already have
// its titles in the current language; _setLocalizingText sees to that after a change. The first
// match wins.
std::optional<std::string> PreferencesWindowController::_getObjectCompareWithLocalizingText(
    const std::u16string& title, const KeyValues& values) const {
  for (const auto& [key, value] : values)
    if (Text(key) == title) return value;
  return std::nullopt;
}

// Turns the selected title into the option's number: the facing view's caption finds "1" and gives
// 1. A wrong sender, an unknown title or a text that is no number gives 0, which is also the real
// value of the single view and of actual size.
int64_t PreferencesWindowController::ChosenValue(ui::Object* sender, const KeyValues& values) const {
  auto* popUp = As<pk::PopUpButton>(sender);
  if (!popUp) return 0;
  const std::optional<std::string> value = _getObjectCompareWithLocalizingText(popUp->TitleOfSelectedItem(), values);
  if (!value) return 0;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return 0;
  }
}

// Keeps the value within the known view states and stores it before the open windows are told to
// update the matching command. Which command that is also depends on the 3D view being present.
void PreferencesWindowController::_documentViewItemAction(ui::Object* sender) {
  const int64_t value = std::clamp<int64_t>(ChosenValue(sender, documentViewDictionary_),
                                            int64_t(DocumentViewState::Single), int64_t(DocumentViewState::Flipper3D));
  Options()->Layout.ViewState.Value(value);
  _UpdateAllWindowViewCmdState(_DocViewStateCommandAtom(value, _3dViewIsInstalled_));
}

void PreferencesWindowController::_pageViewItemAction(ui::Object* sender) {
  const int64_t value = std::clamp<int64_t>(ChosenValue(sender, pageViewDictionary_),
                                            int64_t(PageViewState::ActualSize), int64_t(PageViewState::FitWidth));
  Options()->Layout.PageView.Value(value);
  _UpdateAllWindowViewCmdState(_PageViewStateCommandAtom(value));
  // The zoom command is refreshed too, besides the command of the chosen page view.
  _UpdateAllWindowViewCmdState(AtomOf(kDocumentZoomedCommand));
}

void PreferencesWindowController::_measurementItemAction(ui::Object* sender) {
  // A title of no key reads as 0, kept as it is read.
  constexpr int64_t kLeastUnit = 0;
  constexpr int64_t kLargestUnit = 4;
  // Stored only; unlike the two view actions, this one does not update the open windows.
  Options()->Layout.Units.Value(std::clamp<int64_t>(ChosenValue(sender, measurementDictionary_), kLeastUnit,
                                                    kLargestUnit));
}

// The title is the language's own name, such as "Deutsch", which the localization object turns
// into a locale. Choosing the locale that is already stored changes nothing.
void PreferencesWindowController::_languageItemAction(ui::Object* sender) {
  auto* popUp = As<pk::PopUpButton>(sender);
  LocalizationProtocol* localization = Localization();
  if (!popUp || !localization) return;
  const std::string title = pk::UTF8(popUp->TitleOfSelectedItem());
  const std::string locale = localization->fromLocalizationToLanguage(title);
  if (locale == UserLocale()) return;
  SODetails::BasicServiceObjectPtr<LocaleManager> manager;
  try {
    manager = SP::GetServiceAs<LocaleManager>("LocaleManager");
  } catch (const ServiceObjectException&) {
    return;
  }
  // The locale service is fetched before anything is changed, so that without it the setting and
  // the interface language both stay as they were.
  if (!manager) return;
  WriteUserLocale(locale);
  localization->setCurrentLocalization(title);
  try {
    manager->SetCurrentLocale(locale.c_str(), nullptr);
  } catch (const ServiceObjectException&) {
    // The interface language changed; the locale service keeps its own.
  }
  // Has to follow setCurrentLocalization, or the old language's texts would be fetched again.
  _setLocalizingText();
}

void PreferencesWindowController::_setPreviousAPPAsDefaultToOpenPDF(const std::string& extension) {
  LaunchServicesHelper* helper = LaunchServicesHelper::sharedLaunchServicesHelper();
  // If this product already holds the association there is no other application to note; recording
  // it would leave nothing to go back to when the option is switched off.
  if (helper->isOrloPDFSetAsDefaultApplicationForFileExtension(extension)) return;
  const std::optional<std::string> app = helper->getAppAsDefaultApplicationForFileExtension(extension);
  if (!app) return;
  const std::wstring wide = Wide(*app);
  auto& previous = Options()->General.PreviousAPPAsDefaultToOpenPDF;
  // Writes the option only when the application differs from the one on record.
  if (previous.Value() != wide) previous.Value(wide);
}

// Switching on notes the current application and then takes over; the other way round, the product
// would find itself as the default and note nothing. Switching off acts only while the product
// holds the association, so a choice of another application made elsewhere is not overwritten.
void PreferencesWindowController::_changeMakeDefaultOrloToOpenPDF(bool makeDefault) {
  LaunchServicesHelper* helper = LaunchServicesHelper::sharedLaunchServicesHelper();
  if (makeDefault) {
    _setPreviousAPPAsDefaultToOpenPDF(kPdfExtension);
    helper->setOrloPDFAsDefaultApplicationForFileExtension(kPdfExtension);
    return;
  }
  if (!helper->isOrloPDFSetAsDefaultApplicationForFileExtension(kPdfExtension)) return;
  const std::string previous = Narrow(Options()->General.PreviousAPPAsDefaultToOpenPDF.Value());
  helper->setAppAsDefaultApplicationForFileExtension(previous.empty() ? kPlatformPreview : previous, kPdfExtension);
}

// Also sets titleLocalizingKey_, so the last call decides the window's title. A tag other than the
// general and defaults ones means the language page.
pk::View* PreferencesWindowController::_viewForTag(int tag) {
  switch (tag) {
    case kGeneralTag:
      titleLocalizingKey_ = kGeneralTitleKey;
      return generalView_;
    case kDefaultsTag:
      titleLocalizingKey_ = kDefaultsTitleKey;
      return defaultView_;
    default:
      titleLocalizingKey_ = kLanguageTitleKey;
      return languageView_;
  }
}

void PreferencesWindowController::switchViewAction(ui::Object* sender) {
  // Stays the general page if the sender is neither a toolbar item nor a control.
  int tag = kGeneralTag;
  if (auto* item = As<pk::ToolbarItem>(sender)) tag = item->Tag();
  else if (auto* control = As<pk::Control>(sender)) tag = control->Tag();
  pk::Window* window = GetWindow();
  if (!window) return;
  // Must come before the call for the new page: this one is made for the old view, and the title
  // key it sets is overwritten by the second.
  pk::View* old = _viewForTag(currentTag_);
  currentTag_ = tag;
  pk::View* page = _viewForTag(currentTag_);
  if (!page) return;
  if (pk::Toolbar* toolbar = window->GetToolbar()) {
    const char* ids[] = {kGeneralItem, kDefaultItem, kLanguageItem};
    // Treats unknown tags as _viewForTag does, so that the marked item and the shown page agree.
    toolbar->SetSelectedItemIdentifier(ids[tag == kGeneralTag ? 0 : tag == kDefaultsTag ? 1 : 2]);
  }
  // The top edge stays where it is; the frame changes without animation.
  const pk::Rect before = window->Frame();
  // Choosing the page already shown leaves it in place. A removed page is not destroyed, as the
  // controller holds a reference to it.
  if (old != page) {
    if (old) old->RemoveFromSuperview();
    window->ContentView()->AddSubview(page);
  }
  window->SetContentSize(PageAreaSize(window, page->Frame().size));
  pk::Rect after = window->Frame();
  // y is the bottom edge, so a change of height has to move it. A window at y = 300 with height
  // 200 has its top at 500; growing to 260 it goes to y = 240.
  after.origin.y = before.origin.y + before.size.height - after.size.height;
  window->SetFrame(after, true);
  window->SetTitle(pk::UTF8(Text(titleLocalizingKey_)));
}

// ---- Toolbar ----

std::vector<std::string> PreferencesWindowController::ToolbarAllowedItemIdentifiers(pk::Toolbar*) {
  return {kGeneralItem, kDefaultItem, kLanguageItem};
}
std::vector<std::string> PreferencesWindowController::ToolbarDefaultItemIdentifiers(pk::Toolbar*) {
  return {kGeneralItem, kDefaultItem, kLanguageItem};
}
// The items work as tabs: being selectable lets the toolbar mark the one whose page is shown,
// which initialize and switchViewAction set by identifier.
std::optional<std::vector<std::string>> PreferencesWindowController::ToolbarSelectableItemIdentifiers(pk::Toolbar*) {
  return std::vector<std::string>{kGeneralItem, kDefaultItem, kLanguageItem};
}

// Builds the item from its table entry and gives it the tag that switchViewAction later reads. An
// unknown identifier gives an empty reference.
ui::Ref<pk::ToolbarItem> PreferencesWindowController::ToolbarItemForIdentifier(pk::Toolbar*,
                                                                               const std::string& identifier,
                                                                               bool willBeInserted) {
  struct Entry {
    const char* id;
    int tag;
    const char* key;
    // Names the controller's member that keeps the item, so that one loop can serve all three.
    ui::Ref<pk::ToolbarItem> PreferencesWindowController::*slot;
  };
  // The caption keys appear again in _setLocalizingText and must be changed in both places, or an
  // item would get another label after a change of language.
  static const Entry entries[] = {
      {kGeneralItem, kGeneralTag, "PreferencesWindowButtonGeneralCaption",
       &PreferencesWindowController::generalToolbarItem_},
      {kDefaultItem, kDefaultsTag, "PreferencesWindowDefaultCaption", &PreferencesWindowController::defaultToolbarItem_},
      {kLanguageItem, kLanguageTag, "PanelLanguageOptionsCaption", &PreferencesWindowController::languageToolbarItem_}};
  for (const Entry& e : entries) {
    if (identifier != e.id) continue;
    auto item = pk::ToolbarItem::Create(identifier);
    item->SetLabel(Text(e.key));
    item->SetTag(e.tag);
    item->SetTarget(this);
    item->SetAction(ui::Selector("switchViewAction:"));
    // Remembered only if it really goes into the toolbar; an item made for another purpose would
    // otherwise take the place of the visible one and receive the new labels instead.
    if (willBeInserted) this->*e.slot = item;
    return item;
  }
  return {};
}

// ---- Messages ----

namespace {
using Action = void (PreferencesWindowController::*)(ui::Object*);
// Each name must match the string given to ui::Selector, including the colon at its end. A new
// action needs an entry here, as one that is not listed goes to the base class.
const std::map<std::string, Action>& Actions() {
  static const std::map<std::string, Action> actions = {
      {"allowAutoUpdatesAction:", &PreferencesWindowController::allowAutoUpdatesAction},
      {"makeDefaultOrloForOpenPDFAction:", &PreferencesWindowController::makeDefaultOrloForOpenPDFAction},
      {"openInFullScreenAtStartUpAction:", &PreferencesWindowController::openInFullScreenAtStartUpAction},
      {"_documentViewItemAction:", &PreferencesWindowController::_documentViewItemAction},
      {"_pageViewItemAction:", &PreferencesWindowController::_pageViewItemAction},
      {"_measurementItemAction:", &PreferencesWindowController::_measurementItemAction},
      {"_languageItemAction:", &PreferencesWindowController::_languageItemAction},
      {"switchViewAction:", &PreferencesWindowController::switchViewAction},
      {"showWindow:", &PreferencesWindowController::showWindow},
  };
  return actions;
}
}  // namespace

// Uses the same table as TryToPerform, so an action that is claimed here is also carried out
// there.
bool PreferencesWindowController::RespondsToAction(const ui::Selector& action) const {
  return Actions().count(action.Name()) != 0 || pk::WindowController::RespondsToAction(action);
}

bool PreferencesWindowController::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  const auto found = Actions().find(action.Name());
  if (found == Actions().end()) return pk::WindowController::TryToPerform(action, sender);
  // An action may lead to the release of the shared controller; this reference keeps the object
  // alive until the method returns.
  ui::Ref<ui::Object> hold(this);
  (this->*found->second)(sender);
  return true;
}

}  // namespace UI
