// What the annotation-creation tools share: a weak reference to the view
// they work in (the view owns its tools, so a tool never keeps it alive), the
// page under a view point, and the flag a one-shot tool raises once its
// annotation is made.
#pragma once

#include <cstdint>

#include "bl/BLDocumentView.h"
#include "service-common/service_object.h"
#include "support-proxy/atom_of.h"

namespace review {

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

}  // namespace review

// Not polymorphic: the generated service-object wrapper needs its record at
// the start of the tool, so no base may bring a virtual table. The tools are
// destroyed through that wrapper, never through this base.
class BaseReviewInputHandler {
 public:

  // The page under the view point, or all bits set when there is none or
  // the view is gone.
  uint32_t GetPageIndex(const SLPointI& point) const;

 protected:
  // A counted reference to the view for the length of an operation, or null
  // when it is gone.
  review::Ptr<BLDocumentView> LockView() const;
  void SetView(BLDocumentView* view);
  void ResetView() { view_ = SODetails::ServiceObjectWeakReference(); }

  SODetails::ServiceObjectWeakReference view_;
  bool finished_ = false;
};

namespace review {

// The atom of a name, interned on first use.
using SL::AtomOf;

// The user's name as author of a new annotation.
const wchar_t* AuthorName();

// Puts a new annotation on the document's page with the undoable insert
// command; the command takes its own references. A refusal of the command
// stack raises out of here.
void InsertAnnot(BLDocument* document, uint32_t page, _PDAnnotRec* annot);

// The view's document with its model handle, or null ones.
struct ViewDocument {
  Ptr<BLDocument> document;
  _PDDocRec* model = nullptr;
};
ViewDocument DocumentOf(const Ptr<BLDocumentView>& view);

// Asks the hub's cursor service for the pointer shape; nothing happens
// without the hub or the cursor service.
void SetCursorKind(int32_t kind);

}  // namespace review
