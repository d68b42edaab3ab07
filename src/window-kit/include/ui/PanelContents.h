// What the panel commands ask of the views they fill: the attachments view
// inside the shared attachments panel, and the comments list page of the
// left side tab bar with its outline view. The views answer these by
// deriving from them; a view that does not is left alone. Main thread only,
// except where said.
#pragma once

#include "bl/BLDocument.h"
#include "notice-hub/ObjectModel.h"
#include "service-common/service_object.h"

namespace UI {

class PDFDocumentViewController;

class AttachmentsContentView {
 public:
  virtual ~AttachmentsContentView() = default;
  virtual void clearContent() = 0;
  // Lists the attachments of the document the reference names.
  virtual void updateContentFor(const SODetails::ServiceObjectWeakReference& document) = 0;
};

class CommentsListOutlineViewProtocol {
 public:
  virtual ~CommentsListOutlineViewProtocol() = default;
  virtual bool inUpdateProgressing() const = 0;
  virtual bool isListCreated() const = 0;
  // Installs the list's data source over the controller's document; the
  // observer hears its build progress.
  virtual void setCommentsListOutlineViewDataSourceWithPdfViewController(PDFDocumentViewController* controller,
                                                                        ui::Object* observer) = 0;
  // The full build, once per list; run on a background thread.
  virtual void updateListDataTreeInBackground() = 0;
  // Runs updateListDataTreeInBackground on a thread of the view's own,
  // which the view waits for or cancels before it goes; returns at once.
  virtual void performUpdateListDataTreeInBackground() = 0;
  // The row action for the current selection.
  virtual void _commentsListAction() = 0;
};

class CommentsListViewProtocol {
 public:
  virtual ~CommentsListViewProtocol() = default;
  virtual CommentsListOutlineViewProtocol* commentsListOutlineView() = 0;
  virtual void clearContent() = 0;
  // Null: the list stops following a document's lock state.
  virtual void subscribeOnDocumentLockedStateChanged(SODetails::BasicServiceObjectPtr<BLDocument> document) = 0;
};

}  // namespace UI
