// Attaching change callbacks to a document's signals, and raising them.
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"

namespace {

// The pointer to member picks the signal, so one body serves events whose callbacks have different
// types. A null proc is refused here, while data goes into the slot unchecked and may be null.
template <class Signal, class Proc>
int32_t Attach(_PDDocRec* doc, Signal _PDDocRec::*signal, Proc proc, void* data) {
  if (!doc || !proc) return PDResultInvalidArgument;
  (doc->*signal).connect(DazedIver::CallbackSlot<Proc>{proc, data});
  return PDResultOK;
}

// The slot to drop is rebuilt from proc and data, not found through a stored connection, so both
// values count in naming it. The result is OK without any report of whether a slot was removed.
template <class Signal, class Proc>
int32_t Detach(_PDDocRec* doc, Signal _PDDocRec::*signal, Proc proc, void* data) {
  if (!doc || !proc) return PDResultInvalidArgument;
  (doc->*signal).disconnect(DazedIver::CallbackSlot<Proc>{proc, data});
  return PDResultOK;
}

}  // namespace

// Name is pasted into the exported names, so PagesChanged yields PDDocAttachPagesChangedCallback
// and PDDocDetachPagesChangedCallback; a search for the full names won't find them here.
#define ZUVI_CALLBACK_PAIR(Name, member, Proc)                                                      \
  extern "C" int32_t PDDocAttach##Name##Callback(_PDDocRec* doc, Proc proc, void* data) {          \
    return Attach(doc, &_PDDocRec::member, proc, data);                                             \
  }                                                                                                 \
  extern "C" int32_t PDDocDetach##Name##Callback(_PDDocRec* doc, Proc proc, void* data) {          \
    return Detach(doc, &_PDDocRec::member, proc, data);                                             \
  }
ZUVI_CALLBACK_PAIR(PageLoaded, pageLoaded, PDPageLoadedProc)
ZUVI_CALLBACK_PAIR(AnnotChanged, annotChanged, PDAnnotChangedProc)
ZUVI_CALLBACK_PAIR(PageContentChanged, pageContentChanged, PDPageContentChangedProc)
ZUVI_CALLBACK_PAIR(PagesChanged, pagesChanged, PDPagesChangedProc)
ZUVI_CALLBACK_PAIR(AttachmentChanged, attachmentChanged, PDAttachmentChangedProc)
ZUVI_CALLBACK_PAIR(OCConfigChanged, ocConfigChanged, PDOCConfigChangedProc)
#undef ZUVI_CALLBACK_PAIR

extern "C" int32_t PDDocNotifyAnnotChanged(_PDDocRec* doc, int32_t operation, uint32_t page, _PDAnnotRec* annot) {
  if (!doc || !annot) return PDResultInvalidArgument;
  doc->annotChanged(operation, page, annot);
  return PDResultOK;
}

extern "C" int32_t PDDocNotifyPageContentChanged(_PDDocRec* doc, uint32_t page, const SLRectF* area,
                                                 uint32_t value) {
  // Only the document is checked, so a null area reaches the callbacks as it is.
  if (!doc) return PDResultInvalidArgument;
  doc->pageContentChanged(page, area, value);
  return PDResultOK;
}

extern "C" int32_t PDDocNotifyPagesChanged(_PDDocRec* doc, int32_t operation, const _PDPageRange* pages) {
  if (!doc) return PDResultInvalidArgument;
  doc->pagesChanged(operation, pages);
  return PDResultOK;
}

extern "C" int32_t PDDocNotifyAttachmentChanged(_PDDocRec* doc, const wchar_t* name, int32_t operation) {
  // The name isn't tested either; callbacks must be ready for null.
  if (!doc) return PDResultInvalidArgument;
  doc->attachmentChanged(name, operation);
  return PDResultOK;
}

extern "C" int32_t PDDocNotifyOCConfigChanged(_PDDocRec* doc) {
  if (!doc) return PDResultInvalidArgument;
  doc->ocConfigChanged();
  return PDResultOK;
}

// Bookmark changes go out as a named notification with the document as its argument, not through a
// signal member of the record.
extern "C" int32_t PDDocNotifyBookmarksChanged(_PDDocRec* doc) {
  if (!doc) return PDResultInvalidArgument;
  // The lookup's result isn't read, so the starting value keeps atom defined if nothing is written
  // to it.
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("PDDoc_BookmarksChanged_Notification", &atom);
  // Without a signal service nothing is sent, and that is no error.
  ns::Notify(atom, doc);
  return PDResultOK;
}
