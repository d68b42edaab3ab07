// Composite undoable edits: a list of actions applied and taken back as one.
#pragma once

#include <cstddef>

#include "util/CoreList.h"
#include "structure/edits/RollableAction.h"

namespace Core {

// Applies its children in the order they were added and takes them back in
// the reverse order, so that each child is undone onto the state its own Do
// left. A step that must run last on Undo is added first.
class MultipleAction : public RollableAction {
 public:
  MultipleAction() : RollableAction(true, Default_Page_No) {}
  // Deletes the children, first to last.
  ~MultipleAction() override;

  // From now on the composite owns the action (deleted at once should the
  // list fail to grow). A null action is ignored.
  void Add(RollableAction* action);
  bool IsEmpty() const { return m_Actions.empty(); }
  size_t Count() const { return m_Actions.size(); }

  void Do(Document* document) override;
  void Undo(Document* document) override;
  // The data of the child that runs last in the direction asked about;
  // without children the composite's own.
  RollableData GetUndoData() override;
  RollableData GetRedoData() override;

 protected:
  CoreList<RollableAction*> m_Actions;
};

// Runs its children in the order added in both directions: an edit followed
// by a re-layout of what it changed stays in that order on Undo.
class FIFOMultipleAction : public MultipleAction {
 public:
  FIFOMultipleAction() = default;

  void Undo(Document* document) override;
  RollableData GetUndoData() override;
};

}  // namespace Core
