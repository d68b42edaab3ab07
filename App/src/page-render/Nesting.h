// How deep the drawing on this thread has gone into nested contents, and
// which forms it is inside. Each drawing call runs on one thread, so the
// state is the thread's own.
#pragma once

#include <vector>

#include "ZUVI/PDTypes.h"

namespace pdview {

struct NestingState {
  int depth = 0;
  std::vector<_PDEXObjectRec*> forms;
};

NestingState& CurrentNesting();

// One level of content for the scope's lifetime.
class NestingScope {
 public:
  NestingScope();
  ~NestingScope();
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  bool TooDeep() const;

 private:
  NestingState& state_;
};

// A form being drawn, for the scope's lifetime.
class FormScope {
 public:
  FormScope(NestingState& state, _PDEXObjectRec* form) : state_(state) { state_.forms.push_back(form); }
  ~FormScope() { state_.forms.pop_back(); }
  FormScope(const FormScope&) = delete;
  FormScope& operator=(const FormScope&) = delete;

 private:
  NestingState& state_;
};

}  // namespace pdview
