/*
 * Runs the kit's modal dialogs and passes default-application questions to the desktop helper.
 * Each dialog function goes through RunDialog, which loads the window, lets one callback fill it,
 * blocks while it is shown and lets a second callback read it. Results start at neutral values, so
 * a dialog that cannot be loaded looks to the caller like one left unanswered.
 */
#include "AppDialogs.h"

#include "ui/Dialogs.h"

namespace UI::app_dialogs {

namespace {

// Runs the dialog of the interface, handing its window to `prepare` first;
// `read` sees the window after the run.
template <class Window, class Prepare, class Read>
void RunDialog(const char* interface, Prepare prepare, Read read) {
  ui::Ref<CustomDialogWindowController> controller = CustomDialogWindowController::initWithWindowNibName(interface);
  // A missing controller and a window of an unexpected class both give null; then neither callback
  // runs.
  auto* window = controller ? dynamic_cast<Window*>(controller->GetWindow()) : nullptr;
  if (!window) return;
  // Keeps the window alive past the modal run, since `read` still needs it.
  const ui::Ref<pk::Window> hold(window);
  prepare(*window);
  controller->showModalDialog(nullptr);
  read(*window);
}

LaunchServicesHelper* Helper() { return LaunchServicesHelper::sharedLaunchServicesHelper(); }

}  // namespace

void ShowMessage(const std::u16string* message) {
  RunDialog<CustomMessageBoxWindow>(
      kMessageBoxInterface, [&](CustomMessageBoxWindow& w) { w.initilizeWithValue(message); },
      [](CustomMessageBoxWindow&) {});
}

bool AskYesNo(const std::u16string* message) {
  bool yes = false;
  // `yes` turns true only through the read callback, so a dialog that never opened counts as No.
  RunDialog<CustomMessageBoxYesNoWindow>(
      kYesNoBoxInterface, [&](CustomMessageBoxYesNoWindow& w) { w.initilizeWithValue(message); },
      [&](CustomMessageBoxYesNoWindow& w) { yes = w.isPressYes(); });
  return yes;
}

std::u16string AskText(const std::u16string* message, const std::u16string* value) {
  std::u16string entered;
  RunDialog<CustomMessageBoxWithTextField>(
      kTextBoxInterface, [&](CustomMessageBoxWithTextField& w) { w.initilizeWithMessage(message, value); },
      [&](CustomMessageBoxWithTextField& w) { entered = w.getInpuText(); });
  return entered;
}

PagesAnswer AskPages(const std::vector<std::u16string>& operations, const std::vector<std::u16string>& numberFormats,
                     const std::vector<std::u16string>& numberPositions,
                     const std::vector<std::u16string>& imageFormats) {
  PagesAnswer answer;
  RunDialog<PagesSheetWindow>(
      kPagesSheetInterface,
      [&](PagesSheetWindow& w) {
        w.initilizeWithOperations(operations);
        w.initilizeNumberChoices(numberFormats, numberPositions);
        w.initilizeTaskChoices(imageFormats);
      },
      [&](PagesSheetWindow& w) {
        // Positional: the order must match the fields of PagesAnswer, where neighbours of the same
        // type could be swapped unnoticed.
        answer = {w.isAccepted(),          w.chosenOperation(),      w.pagesText(),
                  w.argumentText(),        w.chosenNumberFormat(),   w.chosenNumberPosition(),
                  w.folderText(),          w.chosenImageFormat(),    w.opensFolder()};
      });
  return answer;
}

void AskDefaultApp(DefaultAppAnswer* answer) {
  // The window writes its answer through the pointer to this local, which outlives the modal run.
  // It starts with the caller's values, so copying it back changes nothing if the window wrote
  // nothing.
  DefaultAppDialogAnswer filled{answer->showAgain, answer->makeDefault};
  RunDialog<AllowOrloAsDefaultToOpenPDFWindow>(
      kDefaultAppInterface, [&](AllowOrloAsDefaultToOpenPDFWindow& w) { w.initilizeWithValue(&filled); },
      [](AllowOrloAsDefaultToOpenPDFWindow&) {});
  *answer = {filled.showAgain, filled.makeDefault};
}

bool IsOursDefaultFor(const std::string& extension) {
  return Helper()->isOrloPDFSetAsDefaultApplicationForFileExtension(extension);
}
bool MakeOursDefaultFor(const std::string& extension) {
  return Helper()->setOrloPDFAsDefaultApplicationForFileExtension(extension);
}
std::optional<std::string> DefaultAppFor(const std::string& extension) {
  return Helper()->getAppAsDefaultApplicationForFileExtension(extension);
}
bool GiveDefaultTo(const std::string& identifier, const std::string& extension) {
  return Helper()->setAppAsDefaultApplicationForFileExtension(identifier, extension);
}

}  // namespace UI::app_dialogs
