// Answers for the kit's file and print panels, given by tests from inside
// the panel's run once it shows: the oldest answer of the panel's kind is
// used (once). A panel nobody answers keeps running, as it would for a user.
#pragma once

#include <functional>

#include "pk/Api.h"
#include "pk/Panels.h"
#include "pk/Printing.h"

namespace pk::test {

// The answer sets what a user would (the folder and name, the chosen
// paths, the print choices) and presses OK or Cancel.
PK_API void AnswerFilePanel(std::function<void(SavePanel*)> answer);
PK_API void AnswerPrintPanel(std::function<void(PrintPanel*)> answer);
PK_API int PendingPanelAnswers();
PK_API void ClearPanelAnswers();

}  // namespace pk::test
