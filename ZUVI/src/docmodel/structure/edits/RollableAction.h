// The base of undoable edits: an action applies itself with Do and takes
// itself back with Undo; Do after Undo is the redo. Keeping actions for undo
// and redo is the caller's business.
#pragma once

#include "util/Geometry.h"

namespace Core {

class Document;

// Where the effect of an undo or a redo can be seen.
struct RollableData {
  int pageNo;
  Math::Point point;
};

class RollableAction {
 public:
  static const int Default_Page_No = -1;
  static const int ColontitlePage = -2;
  static const int ColontitleAllPages = -3;
  static const int ColontitleOddPages = -4;
  static const int ColontitleEvenPages = -5;
  // Stands for no particular point.
  static const Math::Point m_DefaultPoint;

  RollableAction(bool forward, int pageNo) : m_Forward(forward), m_PageNo(pageNo) {}
  virtual ~RollableAction() = default;
  RollableAction(const RollableAction&) = delete;
  RollableAction& operator=(const RollableAction&) = delete;

  virtual void Do(Document* document) = 0;
  virtual void Undo(Document* document) = 0;
  virtual RollableData GetUndoData() { return {m_PageNo, m_DefaultPoint}; }
  virtual RollableData GetRedoData() { return {m_PageNo, m_DefaultPoint}; }

  // True when Do performs the insertion and Undo the removal.
  bool m_Forward;
  int m_PageNo;
};

}  // namespace Core
