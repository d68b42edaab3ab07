/*
 * Runs a list of owned child actions as one step, with a variant whose Undo goes through them in
 * the same order as Do.
 */
#include "structure/edits/MultipleAction.h"

#include <memory>

namespace Core {

MultipleAction::~MultipleAction() { m_Actions.Delete_All(); }

void MultipleAction::Add(RollableAction* action) {
  if (!action) return;
  std::unique_ptr<RollableAction> owned(action);
  m_Actions.Add(owned.get());
  owned.release();
}

void MultipleAction::Do(Document* document) {
  for (size_t i = 0; i < m_Actions.size(); ++i) m_Actions[i]->Do(document);
}

void MultipleAction::Undo(Document* document) {
  // The test reads i before lowering it: 3 children run as 2, 1, 0, and an empty list ends at once
  // without the unsigned index wrapping.
  for (size_t i = m_Actions.size(); i-- > 0;) m_Actions[i]->Undo(document);
}

RollableData MultipleAction::GetUndoData() {
  return m_Actions.empty() ? RollableAction::GetUndoData() : m_Actions[0]->GetUndoData();
}

RollableData MultipleAction::GetRedoData() {
  return m_Actions.empty() ? RollableAction::GetRedoData() : m_Actions[m_Actions.size() - 1]->GetRedoData();
}

void FIFOMultipleAction::Undo(Document* document) {
  for (size_t i = 0; i < m_Actions.size(); ++i) m_Actions[i]->Undo(document);
}

RollableData FIFOMultipleAction::GetUndoData() {
  return m_Actions.empty() ? RollableAction::GetUndoData() : m_Actions[m_Actions.size() - 1]->GetUndoData();
}

}  // namespace Core
