// The link and markup policies of the annotation handler base.
#include <cmath>

#include "AnnotHandlerBase.h"
#include "bl/BLPDAction.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"

namespace controller_logic {

namespace {

using ActionW = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using DestW = ZUVI::_Detail::WrapperBase<_PDDestRec*, ZUVI::_Detail::PDDestinationTraits>;

// The atom is looked up on the first call and kept; later calls return the stored value.
uint32_t ActionServiceAtom() {
  static const uint32_t atom = AtomOf("BLPDActionService");
  return atom;
}
uint32_t FreeTextAtom() {
  static const uint32_t atom = AtomOf("FreeText");
  return atom;
}

// Shared by the key-down and key-up methods of both policies, so that a key claimed on the way
// down is the one acted on when it comes up.
bool ActivatingKey(uint32_t key) { return key == kKeyReturn || key == kKeySpace; }

// Purely cosmetic: without the hub service or a cursor object it does nothing and reports nothing.
void SetPointingHand() {
  const auto hub = As<BLService>(SP::GetService(atom_BLService()));
  if (!hub) return;
  BLCursor* raw = nullptr;
  hub->GetBLCursor(&raw);
  const auto cursor = Ptr<BLCursor>::Attach(raw);
  if (cursor) cursor->SetCursor(kBLCursorPointingHand);
}

// Builds the common handler base around one policy class and passes its single reference on as the
// interface type.
template <class Policy>
Ptr<BLPDAnnotHandler> MakeHandler() {
  auto made = PDAnnotHandlerBase<Policy>::CreateInstance();
  return Ptr<BLPDAnnotHandler>::Attach(static_cast<BLPDAnnotHandler*>(made.Detach()));
}

}  // namespace

// Link.

void LinkAnnotHandler::OnMouseEnter(const ViewPtr&, unsigned, const AnnotW&) { SetPointingHand(); }
// The press itself starts nothing; the link is followed on release, in OnMouseUp.
bool LinkAnnotHandler::OnMouseDown(const ViewPtr&, unsigned, const AnnotW&, const SLPointI&) { return true; }
bool LinkAnnotHandler::OnMouseUp(const ViewPtr& view, unsigned, const AnnotW& annot, const SLPointI&) {
  _PerformAction(view, annot);
  return true;
}
bool LinkAnnotHandler::OnKeyDown(const ViewPtr&, unsigned, const AnnotW&, uint32_t key) { return ActivatingKey(key); }
bool LinkAnnotHandler::OnKeyUp(const ViewPtr& view, unsigned, const AnnotW& annot, uint32_t key) {
  if (!ActivatingKey(key)) return false;
  _PerformAction(view, annot);
  return true;
}

// An action wins over a destination. The destination is read only when no action was obtained,
// which includes a failed PDLinkAnnotGetAction. A link with neither does nothing.
void LinkAnnotHandler::_PerformAction(const ViewPtr& view, const AnnotW& annot) {
  _PDActionRec* rawAction = nullptr;
  const int32_t got = ZUVI_TRY_DOC(PDLinkAnnotGetAction, annot.get(), &rawAction);
  // The raw pointer is used only if the call succeeded; otherwise the wrapper is empty and the
  // destination is tried.
  const ActionW action(got == SOResult::kOk ? rawAction : nullptr, true);
  if (action) {
    // The chain's failures stay with the action service; the destination
    // is not a fallback for a link that has an action.
    auto service = As<BLPDActionService>(SP::GetService(ActionServiceAtom()));
    if (service) service->Execute(view.get(), action.get());
    return;
  }
  _PDDestRec* rawDest = nullptr;
  const int32_t found = ZUVI_TRY_DOC(PDLinkAnnotGetDestination, annot.get(), &rawDest);
  const DestW dest(found == SOResult::kOk ? rawDest : nullptr, true);
  if (dest) view->GoToDestination(dest.get());
}

// Markup.

void MarkupAnnotHandler::OnFocus(const ViewPtr& view, unsigned page, const AnnotW& annot) {
  // The method returns nothing, so a missing view is reported by an exception carrying the code.
  if (!view) throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "OnFocus", __FILE__, __LINE__);
  view->InputHandleFocusAnnot(page, annot.get());
}
void MarkupAnnotHandler::OnMouseEnter(const ViewPtr&, unsigned, const AnnotW&) { SetPointingHand(); }
bool MarkupAnnotHandler::OnMouseDown(const ViewPtr&, unsigned, const AnnotW&, const SLPointI&) { return true; }
bool MarkupAnnotHandler::OnMouseUp(const ViewPtr& view, unsigned page, const AnnotW& annot, const SLPointI& point) {
  // The result is dropped on purpose of the return value: the release counts as handled whether or
  // not a note was opened.
  SwitchPopupAnnotationVisibility::Call(view.get(), page, annot.get(), point);
  return true;
}
bool MarkupAnnotHandler::OnKeyDown(const ViewPtr&, unsigned, const AnnotW&, uint32_t key) { return ActivatingKey(key); }
bool MarkupAnnotHandler::OnKeyUp(const ViewPtr& view, unsigned page, const AnnotW& annot, uint32_t key) {
  if (!ActivatingKey(key)) return false;
  SLRectF rect{0, 0, 0, 0};
  ZUVI_TRY_DOC(PDAnnotGetRect, annot.get(), &rect);
  // There is no mouse position for a key press, so the note is anchored at the annotation's
  // corner. The two points of the rectangle may come in either order: x1=100, y1=700, x2=60,
  // y2=720 gives the corner (60, 700), which is then mapped to device coordinates.
  const SLPointF corner{std::fmin(rect.x1, rect.x2), std::fmin(rect.y1, rect.y2)};
  SLPointI at{0, 0};
  view->MapPointToDevice(page, &corner, &at);
  SwitchPopupAnnotationVisibility::Call(view.get(), page, annot.get(), at);
  return true;
}

// Builds a note context for the annotation and has the view show it. Having nothing to show is not
// an error: an annotation that is not markup, is FreeText or has no popup gives kOk. Missing
// services or a missing document give kFailed.
int32_t SwitchPopupAnnotationVisibility::Call(BLDocumentView* view, unsigned page, _PDAnnotRec* annot,
                                              const SLPointI& point) {
  if (!view || !annot) return SOResult::kInvalidArgument;
  uint8_t markup = 0;
  if (const int32_t rc = ZUVI_TRY_DOC(PDAnnotIsMarkupAnnot, annot, &markup); rc != SOResult::kOk) return rc;
  if (!markup) return SOResult::kOk;
  uint32_t subtype = kNoAtom;
  ZUVI_TRY_DOC(PDAnnotGetSubtype, annot, &subtype);
  // FreeText annotations show their text on the page itself, so no note is opened for them.
  if (subtype == FreeTextAtom()) return SOResult::kOk;
  _PDAnnotRec* rawPopup = nullptr;
  if (const int32_t rc = ZUVI_TRY_DOC(PDMarkupAnnotGetPopup, annot, &rawPopup); rc != SOResult::kOk) return rc;
  const AnnotW popup(rawPopup, true);
  if (!popup) return SOResult::kOk;
  BLDocument* rawDoc = nullptr;
  view->GetDocument(&rawDoc);
  const auto document = Ptr<BLDocument>::Attach(rawDoc);
  if (!document) return SOResult::kFailed;
  const auto hub = As<BLService>(SP::GetService(atom_BLService()));
  if (!hub) return SOResult::kFailed;
  BLPDAnnotService* rawService = nullptr;
  hub->GetPDAnnotService(&rawService);
  const auto service = Ptr<BLPDAnnotService>::Attach(rawService);
  if (!service) return SOResult::kFailed;
  try {
    // The record only borrows its pointers. Document, point, annotation and popup have to outlive
    // the creating call, which they do as locals and arguments of this method.
    const PopupAnnotationParams params{page, document.get(), &point, annot, popup.get()};
    PopupAnnotationContext* rawContext = nullptr;
    service->CreatePopupAnnotationContext(&params, &rawContext);
    const auto context = Ptr<PopupAnnotationContext>::Attach(rawContext);
    // The creating call's own code is not looked at; an empty context is what marks the failure.
    if (!context) return SOResult::kFailed;
    view->ShowPopupAnnotation(context.get());
  } catch (const ServiceObjectException&) {
    // The note simply does not open.
  }
  return SOResult::kOk;
}

Ptr<BLPDAnnotHandler> CreatePDAnnotLinkHandler() { return MakeHandler<LinkAnnotHandler>(); }
Ptr<BLPDAnnotHandler> CreatePDAnnotMarkupHandler() { return MakeHandler<MarkupAnnotHandler>(); }

}  // namespace controller_logic
