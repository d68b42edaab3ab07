/*
 * Queues scripted answers for file and print panels. The first answer of a kind adds a show hook,
 * which takes the oldest queued answer when a panel shows and posts it to the main thread, to run
 * once the hook has returned. The two kinds have separate queues, and a panel shown with its queue
 * empty is left alone.
 */
#include <deque>

#include "pk/PanelTestDriver.h"
#include "pk/RunLoop.h"

namespace pk::test {

namespace {
std::deque<std::function<void(SavePanel*)>> gFileAnswers;
std::deque<std::function<void(PrintPanel*)>> gPrintAnswers;
int gFileHook = 0;
int gPrintHook = 0;

// Answered after every other show hook saw the panel, still inside its run.
void OnFilePanel(SavePanel* panel) {
  if (gFileAnswers.empty()) return;
  auto answer = std::move(gFileAnswers.front());
  gFileAnswers.pop_front();
  // The reference keeps the panel alive until the posted call runs; if the panel is hidden by
  // then, its answer is used up without being called.
  ui::Ref<SavePanel> hold(panel);
  PostToMainThread([hold, answer = std::move(answer)] {
    if (hold->IsVisible()) answer(hold.get());
  });
}
void OnPrintPanel(PrintPanel* panel) {
  if (gPrintAnswers.empty()) return;
  auto answer = std::move(gPrintAnswers.front());
  gPrintAnswers.pop_front();
  ui::Ref<PrintPanel> hold(panel);
  PostToMainThread([hold, answer = std::move(answer)] {
    if (hold->IsVisible()) answer(hold.get());
  });
}
}  // namespace

void AnswerFilePanel(std::function<void(SavePanel*)> answer) {
  if (!gFileHook) gFileHook = SavePanel::AddShowHook(&OnFilePanel);
  gFileAnswers.push_back(std::move(answer));
}

void AnswerPrintPanel(std::function<void(PrintPanel*)> answer) {
  if (!gPrintHook) gPrintHook = PrintPanel::AddShowHook(&OnPrintPanel);
  gPrintAnswers.push_back(std::move(answer));
}

int PendingPanelAnswers() { return int(gFileAnswers.size() + gPrintAnswers.size()); }

void ClearPanelAnswers() {
  gFileAnswers.clear();
  gPrintAnswers.clear();
}

}  // namespace pk::test
