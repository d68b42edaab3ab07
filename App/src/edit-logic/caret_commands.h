// The edit module's text commands, run by name through a document's command
// stack. Each lets the document model make its change while the model
// creates a text command for it, and undoes and redoes through that.
#pragma once

#include <memory>

#include "ZUVI/CharIterator.h"
#include "bl/BasicCommandImpl.h"
#include "bl/TextCommands.h"
#include "service-common/task.h"

namespace edit_logic {

// Puts every command of the module's list not yet registered with the
// "CommandsManager" service, and takes them out again.
void RegisterCommands();
void UnregisterCommands();

// Owns one CaretCommandResult: each GetResult hands out new iterators.
class CaretCommandResultHolder : public SOImpl::CppResultHolderBase<CaretCommandResultHolder> {
 public:
  explicit CaretCommandResultHolder(const CaretCommandResult& result) : result_(result) {}
  int32_t GetResult(void* result);

 private:
  CaretCommandResult result_;
};

// Owns one character range, the merged block of "MergeTextBlocks".
class CharRangeResultHolder : public SOImpl::CppResultHolderBase<CharRangeResultHolder> {
 public:
  explicit CharRangeResultHolder(const ZUVI::CharRange& range) : range_(range) {}
  int32_t GetResult(void* result);

 private:
  ZUVI::CharRange range_;
};

}  // namespace edit_logic
