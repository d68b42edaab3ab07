// The undoable removal of one phrase of a text object (and its insertion on
// undo): the page content only, the text model is its user's business.
#pragma once

#include <memory>
#include <utility>

#include "structure/edits/RollableAction.h"

namespace Core {

class CPhrase;
class Page;
class TextObject;

// Do removes the phrase at index from the text object; Undo puts the same
// phrase object back there. The creator sets m_PageNo to the page holding the
// text object; a page number that names no page changes nothing.
//
// The action holds its page from its first Do on: a save unloads the pages
// that only the page list holds, and with its page would go the text object
// this action edits. The first call that finds the text object in the page's
// content holds it; each call checks, under the page's write lock, that the
// held object is still part of the content, and changes nothing when it is
// not (the page was unloaded and read again). Holding it keeps its address
// its own, so that a new text object can never pass for it.
class PhraseAction : public RollableAction {
 public:
  PhraseAction(TextObject* textObject, int index);
  ~PhraseAction() override;

  void Do(Document* document) override;
  void Undo(Document* document) override;

  virtual void InsertPhrase();
  virtual void RemovePhrase();

  // For a caller that already holds the sequence write lock of this page (a
  // block removal runs its phrase removals inside the caller's hold): the
  // action then edits that page and takes no lock of its own, which would
  // wait for itself, nor looks its page up in the document, whose page-list
  // lock must not be taken under a page's lock. Null changes nothing.
  void SetCallerHoldsLock(std::shared_ptr<Page> page) {
    m_Page = std::move(page);
    m_CallerHoldsLock = true;
  }

  int GetIndex() const { return m_Index; }
  TextObject* GetTextObject() const { return m_TextObject; }
  // The phrase while it is out of the text object; empty while it is in it.
  const std::shared_ptr<CPhrase>& GetHeldPhrase() const { return m_Phrase; }

 private:
  // Runs insert (or the removal) when the page is there and still holds the
  // text object.
  void Run(Document* document, bool insert);

  TextObject* m_TextObject;
  std::shared_ptr<CPhrase> m_Phrase;
  int m_Index;
  std::shared_ptr<Page> m_Page;
  std::shared_ptr<TextObject> m_Kept;
  bool m_CallerHoldsLock = false;
};

}  // namespace Core
