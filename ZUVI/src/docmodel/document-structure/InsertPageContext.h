// Progress of one insertion of pages from another document, as a percentage.
// The insertion cannot be cancelled through it.
#pragma once

#include <string>

#include "document-structure/ProgressObserver.h"

namespace Core {

class InsertPageContext : public ObserverGUI::ProgressModel, public ObserverGUI::Future {
 public:
  // A count of 0 or less gives no steps: the progress jumps to 100 at the end.
  explicit InsertPageContext(int pageCount);

  void StartInsertNextPage() { progress_ += step_; }
  void EndInsertPages() {
    progress_ = 100.0f;
    done_ = true;
  }

  int GetProgress() override;
  bool IsStringPainted() override { return false; }
  std::wstring GetPrefixString() override { return std::wstring(); }
  void Cancel() override {}
  bool IsCanceled() override { return false; }
  bool IsDone() override { return done_; }
  bool IsCancelable() override { return false; }

 private:
  float progress_ = 0.0f;
  float step_ = 0.0f;
  bool done_ = false;
};

}  // namespace Core
