#include "BaseReviewInputHandler.h"

#include <unistd.h>

#include <string>

#include "bl/AnnotCommands.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atom_of.h"

uint32_t BaseReviewInputHandler::GetPageIndex(const SLPointI& point) const {
  unsigned page = review::kNoPage;
  const auto view = LockView();
  if (!view) return review::kNoPage;
  view->GetPageAtPoint(&point, &page);
  return page;
}

review::Ptr<BLDocumentView> BaseReviewInputHandler::LockView() const {
  const auto object = view_.Lock();
  return review::Ptr<BLDocumentView>(static_cast<BLDocumentView*>(object.get()));
}

void BaseReviewInputHandler::SetView(BLDocumentView* view) {
  view_ = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(view));
}

namespace review {

const wchar_t* AuthorName() {
  // A user without an entry in the password database is still named, by
  // number, so that no annotation goes out without an author.
  static const std::wstring name = [] {
    std::wstring user = UserSupport::GetCurrentUserNameW();
    return user.empty() ? std::to_wstring(getuid()) : user;
  }();
  return name.c_str();
}

void InsertAnnot(BLDocument* document, uint32_t page, _PDAnnotRec* annot) {
  static const uint32_t insert = AtomOf("Annot_Insert");
  AnnotCommandParams record{document, page, annot};
  document->Do(insert, &record, nullptr);
}

ViewDocument DocumentOf(const Ptr<BLDocumentView>& view) {
  ViewDocument out;
  if (!view) return out;
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  out.document = Ptr<BLDocument>::Attach(raw);
  if (!out.document) return out;
  out.document->GetPDDoc(&out.model);
  return out;
}

void SetCursorKind(int32_t kind) {
  SP::ServiceObjectPtr hub = SP::GetService(AtomOf("BLService"));
  if (!hub) return;
  BLCursor* raw = nullptr;
  static_cast<BLService*>(hub.get())->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(static_cast<BLCursorType>(kind));
}

}  // namespace review
