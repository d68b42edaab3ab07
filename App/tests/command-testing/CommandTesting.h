// Checks one command kind through a real command stack: its do, undo and
// redo against snapshots of the document the caller supplies, then failures
// injected into each of its tasks, after which the document and the stack
// must be as they were before the step.
//
// Failures reach a task through the run's notices: before its body runs
// (the task is cancelled from the stack's before-event), and inside its body
// at its first progress report (a standard exception thrown by a progress
// subscriber, or the task cancelled, which the body sees through its
// controller). A kind that reports no progress is not reached inside; the
// report says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace command_testing {

struct Kind {
  uint32_t command;                       // the atom its factory is registered under
  std::function<void*()> params;          // a parameter record for one creation
  std::function<std::string()> snapshot;  // the document's state, as text
};

struct Report {
  std::vector<std::string> problems;
  std::vector<std::string> notReached;  // injections that the kind's tasks never met
  bool ok() const { return problems.empty(); }
};

Report Check(const Kind& kind);

}  // namespace command_testing
