// How deep one drawing call has gone into nested contents, and which forms
// it is inside. The draw contexts of one call share it.
#pragma once

#include <cstdint>
#include <vector>

#include "ZUVI/PDTypes.h"

namespace pdview {

struct NestingState {
  int depth = 0;
  std::vector<_PDEXObjectRec*> forms;
  // Tiling cells and soft-mask groups being drawn further up, and the cells
  // still allowed inside other cells: a cell that paints with its own
  // pattern, or patterns nested in patterns, would otherwise multiply the
  // work at every level.
  int patternDepth = 0;
  int maskDepth = 0;
  int64_t nestedCellBudget = int64_t(1) << 18;
};

// One level of content for the scope's lifetime.
class NestingScope {
 public:
  explicit NestingScope(NestingState& state);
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
