// The undoable insertion or removal of one element of a page's content.
#pragma once

#include <memory>

#include "structure/edits/RollableAction.h"

namespace Core {

class PageElement;

// Inserts an element into, or removes one from, the top level of a page's
// element list, each under the page's write lock for exactly that one change.
// The page is loaded first when it is not. A page index that names no page,
// or an element index outside the list (0 to the count for an insertion, 0 to
// the count less one for a removal), changes nothing.
class PageElementAction : public RollableAction {
 public:
  // Do inserts element before position index; an index equal to the count
  // appends. Without an element the action changes nothing either way.
  PageElementAction(int pageNo, int index, std::shared_ptr<PageElement> element);
  // Do removes the element at index.
  PageElementAction(int pageNo, int index);
  ~PageElementAction() override = default;

  void InsertElement(Document* document);
  void RemoveElement(Document* document);

  void Do(Document* document) override;
  void Undo(Document* document) override;

  int GetIndex() const { return m_Index; }
  // The element while it is out of the page; empty while it is in it.
  const std::shared_ptr<PageElement>& GetHeldElement() const { return m_Element; }

 private:
  int m_Index;
  std::shared_ptr<PageElement> m_Element;
  bool m_Inert = false;
};

}  // namespace Core
