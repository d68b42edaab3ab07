#include "forms/CommandInterface.h"

namespace Core {

void CommandInterface::AddCommand(std::shared_ptr<Command> command) {
  if (!command) return;
  redo_.clear();
  undo_.push_front(std::move(command));
}

void CommandInterface::Undo() {
  if (undo_.empty()) return;
  // Moved before it runs, and held here, so that the command may clear the
  // stacks while it runs.
  const std::shared_ptr<Command> command = undo_.front();
  undo_.pop_front();
  redo_.push_front(command);
  command->Undo();
}

void CommandInterface::Redo() {
  if (redo_.empty()) return;
  const std::shared_ptr<Command> command = redo_.front();
  redo_.pop_front();
  undo_.push_front(command);
  command->Redo();
}

}  // namespace Core
