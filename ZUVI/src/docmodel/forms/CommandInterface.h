// The undo and redo history of the edits made inside one widget. The edit
// itself is applied by whoever records it; the history only moves commands
// between its two stacks and runs them.
#pragma once

#include <deque>
#include <memory>

namespace Core {

class CommandInterface {
 public:
  class Command {
   public:
    virtual void Redo() = 0;
    virtual void Undo() = 0;

   protected:
    // Held through shared pointers made from the concrete type, which delete
    // it as that type; concrete commands are final.
    ~Command() = default;
  };

  virtual ~CommandInterface() = default;

  // Records an edit already applied; what was undone cannot be redone after it.
  void AddCommand(std::shared_ptr<Command> command);
  void Undo();
  void Redo();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void ClearUndoStack() { undo_.clear(); }
  void ClearRedoStack() { redo_.clear(); }

 private:
  // Fronts are the most recent entries.
  std::deque<std::shared_ptr<Command>> undo_;
  std::deque<std::shared_ptr<Command>> redo_;
};

}  // namespace Core
