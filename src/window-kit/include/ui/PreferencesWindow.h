// The one preferences window of the process, as the commands reach it: a
// provider of its shared controller's maker and release, the window kit's
// own controller unless another is installed. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Controls.h"
#include "pk/Text.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "pk/WindowController.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API PreferencesWindowControllerProtocol {
 public:
  virtual ~PreferencesWindowControllerProtocol();
  // Brings the window up (again in front when it is up already).
  virtual void showWindow(ui::Object* sender) = 0;
};

struct PreferencesWindowProvider {
  // Made on first use, then the same one until released.
  std::function<PreferencesWindowControllerProtocol*()> sharedController;
  std::function<void()> releaseSharedController;
};

// The window kit's preferences window: start-up layout, page fit, units and
// full screen of document windows, the interface language, automatic update
// checks and whether we open PDF files by default. Every control writes its
// setting at once; closing the window saves the options.
class WINDOW_KIT_API PreferencesWindowController : public pk::WindowController,
                                                   public PreferencesWindowControllerProtocol,
                                                   public pk::WindowDelegate,
                                                   public pk::ToolbarDelegate {
 public:
  // A pop-up's title keys in menu order, each with its value.
  using KeyValues = std::vector<std::pair<std::string, std::string>>;

  static constexpr int kGeneralTag = 0;
  static constexpr int kDefaultsTag = 1;
  static constexpr int kLanguageTag = 2;
  static constexpr const char* kInterfaceName = "PreferencesWindow";

  // Made (window built, initialised) on the first call.
  static PreferencesWindowController* sharedController();
  static void releaseSharedController();
  // The provider that hands the commands this controller.
  static PreferencesWindowProvider Provider();

  void showWindow(ui::Object* sender) override;
  void AwakeFromNib() override;
  bool WindowShouldClose(pk::Window* window) override;
  void deinitialize();

  void allowAutoUpdatesAction(ui::Object* sender);
  void makeDefaultOrloForOpenPDFAction(ui::Object* sender);
  void openInFullScreenAtStartUpAction(ui::Object* sender);
  void _documentViewItemAction(ui::Object* sender);
  void _pageViewItemAction(ui::Object* sender);
  void _measurementItemAction(ui::Object* sender);
  void _languageItemAction(ui::Object* sender);
  void switchViewAction(ui::Object* sender);
  void _changeMakeDefaultOrloToOpenPDF(bool makeDefault);
  void _setPreviousAPPAsDefaultToOpenPDF(const std::string& extension);
  void _setLocalizingText();

  pk::PopUpButton* documentViewPopUp() const { return documentViewPopUp_; }
  pk::PopUpButton* pageViewPopUp() const { return pageViewPopUp_; }
  pk::PopUpButton* measurementPopUp() const { return measurementPopUp_; }
  pk::PopUpButton* languagePopUp() const { return languagePopUp_; }
  pk::Button* allowAutoUpdatesCheckBox() const { return allowAutoUpdatesCheckBox_; }
  pk::Button* makeDefaultToOpenCheckBox() const { return makeDefaultToOpenCheckBox_; }
  pk::Button* openInFullScreenAtStartUpCheckBox() const { return openInFullScreenCheckBox_; }
  pk::View* generalView() const { return generalView_; }
  pk::View* defaultView() const { return defaultView_; }
  pk::View* languageView() const { return languageView_; }
  int currentTag() const { return currentTag_; }

  // The window file's parts, handed over by the interface's builder.
  struct Outlets {
    pk::PopUpButton *documentViewPopUp = nullptr, *pageViewPopUp = nullptr, *measurementPopUp = nullptr,
                    *languagePopUp = nullptr;
    pk::TextField *documentViewLabel = nullptr, *pageViewLabel = nullptr, *measurementLabel = nullptr,
                  *languageLabel = nullptr;
    pk::Button* openInFullScreenCheckBox = nullptr;
    pk::View *generalView = nullptr, *defaultView = nullptr, *languageView = nullptr;
  };
  void setOutlets(const Outlets& outlets);

  std::vector<std::string> ToolbarAllowedItemIdentifiers(pk::Toolbar*) override;
  std::vector<std::string> ToolbarDefaultItemIdentifiers(pk::Toolbar*) override;
  std::optional<std::vector<std::string>> ToolbarSelectableItemIdentifiers(pk::Toolbar*) override;
  ui::Ref<pk::ToolbarItem> ToolbarItemForIdentifier(pk::Toolbar*, const std::string& identifier,
                                                    bool willBeInserted) override;

  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  PreferencesWindowController();
  ~PreferencesWindowController() override;

 private:
  void initialize();
  ui::Ref<pk::Button> _createCheckBoxWithAction(const char* action, const std::u16string& title);
  void _setXCoordinateOfComponentsIntoGeneralView();
  double _getCellWidth(const std::u16string& text) const;
  void _initializePopUpButton(pk::PopUpButton* popUp, const KeyValues& values,
                              const std::map<std::string, std::string>* images, bool needLocalized,
                              const char* action, const std::string& selectedValue);
  void _localizeMenu(pk::PopUpButton* popUp);
  pk::View* _viewForTag(int tag);
  // The value of the first key whose text is the title; none for no match.
  std::optional<std::string> _getObjectCompareWithLocalizingText(const std::u16string& title,
                                                                 const KeyValues& values) const;
  int64_t ChosenValue(ui::Object* sender, const KeyValues& values) const;
  void FillLanguagePopUp();
  void FillValuePopUps();

  Outlets o_;
  pk::PopUpButton* documentViewPopUp_ = nullptr;
  pk::PopUpButton* pageViewPopUp_ = nullptr;
  pk::PopUpButton* measurementPopUp_ = nullptr;
  pk::PopUpButton* languagePopUp_ = nullptr;
  pk::Button* allowAutoUpdatesCheckBox_ = nullptr;
  pk::Button* makeDefaultToOpenCheckBox_ = nullptr;
  pk::Button* openInFullScreenCheckBox_ = nullptr;
  pk::View* generalView_ = nullptr;
  pk::View* defaultView_ = nullptr;
  pk::View* languageView_ = nullptr;
  KeyValues documentViewDictionary_, pageViewDictionary_, measurementDictionary_;
  int currentTag_ = kGeneralTag;
  std::string titleLocalizingKey_;
  ui::Ref<pk::ToolbarItem> generalToolbarItem_, defaultToolbarItem_, languageToolbarItem_;
  ui::Ref<pk::Font> font_;
  bool _3dViewIsInstalled_ = false;
  bool initialized_ = false;
  bool placed_ = false;
};

// An empty provider removes the one installed.
WINDOW_KIT_API void SetPreferencesWindowProvider(PreferencesWindowProvider provider);
// Null without a provider.
WINDOW_KIT_API PreferencesWindowControllerProtocol* PreferencesWindowSharedController();
WINDOW_KIT_API void ReleasePreferencesWindowSharedController();

}  // namespace UI
