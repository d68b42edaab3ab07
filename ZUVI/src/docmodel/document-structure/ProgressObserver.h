// What a progress display watches: a value to show, and a job that may be
// done or cancelled.
#pragma once

#include <string>

namespace ObserverGUI {

class ProgressModel {
 public:
  virtual int GetProgress() = 0;
  virtual bool IsStringPainted() = 0;
  virtual std::wstring GetPrefixString() = 0;
  virtual ~ProgressModel() = default;
};

class Future {
 public:
  virtual bool IsDone() = 0;
  virtual bool IsCancelable() = 0;
  virtual void Cancel() = 0;
  virtual bool IsCanceled() = 0;
  virtual ~Future() = default;
};

}  // namespace ObserverGUI
