// The window kit's modal dialogs as the application commands run them, in
// a file of their own: the kit's dialog header and the command bases each
// name a different ViewStateMode.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace UI::app_dialogs {

void ShowMessage(const std::u16string* message);
// Whether the user pressed Yes.
bool AskYesNo(const std::u16string* message);
// What the user entered after OK; empty after cancelling or closing.
std::u16string AskText(const std::u16string* message, const std::u16string* value);

// The page operations' sheet over the given operations, page-number
// choices and image formats.
struct PagesAnswer {
  bool accepted = false;
  int operation = -1;
  std::u16string pages;
  std::u16string argument;
  int numberFormat = -1;
  int numberPosition = -1;
  std::u16string folder;
  int imageFormat = -1;
  bool openFolder = false;
};
PagesAnswer AskPages(const std::vector<std::u16string>& operations, const std::vector<std::u16string>& numberFormats,
                     const std::vector<std::u16string>& numberPositions,
                     const std::vector<std::u16string>& imageFormats);

struct DefaultAppAnswer {
  bool showAgain = true;
  bool makeDefault = false;
};
// The default-application prompt; a prompt closed without an answer
// leaves `answer` as it was.
void AskDefaultApp(DefaultAppAnswer* answer);

// The desktop's default applications, by extension.
bool IsOursDefaultFor(const std::string& extension);
bool MakeOursDefaultFor(const std::string& extension);
std::optional<std::string> DefaultAppFor(const std::string& extension);
bool GiveDefaultTo(const std::string& identifier, const std::string& extension);

}  // namespace UI::app_dialogs
