/*
 * Draws annotations and keeps the table that maps an annotation subtype to its handler. The
 * fallback policy's drawing hook calls DrawAnnotThroughService, which finds the annotation service
 * through the hub; that service's DrawAnnotCommon forwards to the free function, where visibility,
 * appearance and placement are settled before the page renderer draws the form. The constructor
 * registers the built-in handlers. Table access after construction takes lock_, and replaced or
 * removed handlers are released only once it is free again.
 */
#include "AnnotService.h"

#include <cmath>
#include <utility>

#include "AnnotHandlerBase.h"
#include "Registries.h"
#include "bl/BLService.h"
#include "graphics/internal/RenderStateScope.h"
#include "service-common/ServiceProviderClient.h"

namespace controller_logic {

namespace {

// Used as the state name when the annotation's own cannot be read; the appearance is still asked
// for.
constexpr uint32_t kNoAppearanceState = 0xFFFFFFFFu;

uint32_t PageRenderServiceAtom() {
  static const uint32_t atom = AtomOf("PageRenderService");
  return atom;
}

const char* const kMarkupSubtypes[] = {"Text",      "FreeText", "Line",     "Square",    "Circle",
                                       "Polygon",   "PolyLine", "Highlight", "Underline", "Squiggly",
                                       "StrikeOut", "Stamp",    "Caret",    "Ink",       "FileAttachment",
                                       "Sound",     "Redact"};

// Each policy gets its own handler class from PDAnnotHandlerBase; its one reference passes to the
// interface pointer.
template <class Policy>
Ptr<BLPDAnnotHandler> MakeHandler() {
  auto made = PDAnnotHandlerBase<Policy>::CreateInstance();
  return Ptr<BLPDAnnotHandler>::Attach(static_cast<BLPDAnnotHandler*>(made.Detach()));
}

using XObjectW = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

}  // namespace

// An annotation that is hidden, filtered out or has no appearance answers kOk, so the code does
// not tell drawn from skipped. The zoom test is written as !(zoom > 0) because that also catches
// NaN.
int32_t DrawAnnotCommon(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                        unsigned char flags) {
  // A zoom that is not a finite positive number has no drawing.
  if (!params || !annot || !(zoom > 0.0f) || !std::isfinite(zoom)) return SOResult::kInvalidArgument;
  if (!params->target) return SOResult::kInvalidArgument;

  if (flags & kBLDrawAnnotNoMarkup) {
    // The start value decides what a failed query means: markup 0 here and visible 1 below both
    // let the annotation be drawn.
    uint8_t markup = 0;
    ZUVI_TRY_DOC(PDAnnotIsMarkupAnnot, annot, &markup);
    if (markup) return SOResult::kOk;
  }
  if (params->ocConfig) {
    uint8_t visible = 1;
    ZUVI_TRY_DOC(PDOCConfigIsAnnotVisible, params->ocConfig, annot, &visible);
    if (!visible) return SOResult::kOk;
  }
  // Flags that cannot be read stay 0: on screen the annotation is then drawn, in print it is
  // skipped because the print flag is not set.
  int32_t annotFlags = 0;
  ZUVI_TRY_DOC(PDAnnotGetFlags, annot, &annotFlags);
  if (annotFlags & kAnnotFlagHidden) return SOResult::kOk;
  int32_t state = kPDAnnotStateNormal;
  if (flags & kBLDrawAnnotPrinting) {
    // Printing keeps the normal state, whatever state the annotation is in on screen, and does not
    // look at kAnnotFlagNoView.
    if (!(annotFlags & kAnnotFlagPrint)) return SOResult::kOk;
  } else {
    if (annotFlags & kAnnotFlagNoView) return SOResult::kOk;
    if (ZUVI_TRY_DOC(PDAnnotGetState, annot, &state) != SOResult::kOk) state = kPDAnnotStateNormal;
  }

  const Ptr<GRenderTarget> target(params->target);
  SLRectF rect{0, 0, 0, 0};
  if (ZUVI_TRY_DOC(PDAnnotGetRect, annot, &rect) != SOResult::kOk) rect = SLRectF{0, 0, 0, 0};
  uint32_t appearanceName = kNoAppearanceState;
  if (ZUVI_TRY_DOC(PDAnnotGetAppearanceState, annot, &appearanceName) != SOResult::kOk) appearanceName = kNoAppearanceState;
  _PDEXObjectRec* rawForm = nullptr;
  if (ZUVI_TRY_READ(PDAnnotGetAppearance, annot, state, appearanceName, &rawForm) != SOResult::kOk) rawForm = nullptr;
  const XObjectW form(rawForm, true);
  if (!form) return SOResult::kOk;

  // Opened before the placement changes the target's transform, so the old state returns on every
  // way out, also when GetService throws. It is declared after `target`, so the restore comes
  // before that reference goes.
  const GRenderStateScope saved(target.get());
  SLMatrix own{1, 0, 0, 1, 0, 0};
  if (ZUVI_TRY_READ(PDEFormXObjectGetMatrix, form.get(), &own) != SOResult::kOk) own = SLMatrix{1, 0, 0, 1, 0, 0};
  SLRectF box{0, 0, 0, 0};
  if (ZUVI_TRY_READ(PDEFormXObjectGetBBox, form.get(), &box) != SOResult::kOk) box = SLRectF{0, 0, 0, 0};
  AnnotPlacement placement;
  // A rectangle or box that could not be read arrives here as all zeros, and a matrix as the
  // identity; without a placement nothing is drawn.
  if (!PlaceAnnotAppearance(AnnotPlacementInput{rect, box, own, annotFlags, zoom, rotation}, &placement))
    return SOResult::kOk;

  // The appearance carries its own transparency: the annotation's /CA is
  // not applied over it (the model writes it into the appearances it
  // builds), as the page renderer and other readers draw it.
  ConcatAnnotPlacement(target.get(), placement);
  auto pageRender = SP::GetService(PageRenderServiceAtom());
  As<PageRenderService>(pageRender)->DrawFormXObject(form.get(), params);
  return SOResult::kOk;
}

// The handler base's shared operations.

uint32_t atom_BLService() {
  static const uint32_t atom = AtomOf("BLService");
  return atom;
}

// With x1 = 200 and x2 = 100, a point at x = 150 passes, since fmin and fmax give 100 and 200. The
// point is mapped to page coordinates first, because the rectangle is in those.
bool AnnotRectHitTest(const ViewPtr& view, unsigned page, const SLPointI& point, const AnnotW& annot) {
  SLRectF rect{0, 0, 0, 0};
  if (ZUVI_TRY_DOC(PDAnnotGetRect, annot.get(), &rect) != SOResult::kOk) return false;
  SLPointF at{0, 0};
  view->MapPointToPage(page, &point, &at);
  return std::fmin(rect.x1, rect.x2) <= at.x && at.x <= std::fmax(rect.x1, rect.x2) &&
         std::fmin(rect.y1, rect.y2) <= at.y && at.y <= std::fmax(rect.y1, rect.y2);
}

bool DrawAnnotThroughService(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                             unsigned char flags) {
  Ptr<BLPDAnnotService> service;
  try {
    auto hub = As<BLService>(SP::GetService(atom_BLService()));
    if (!hub) return false;
    BLPDAnnotService* raw = nullptr;
    hub->GetPDAnnotService(&raw);
    service = Ptr<BLPDAnnotService>::Attach(raw);
  } catch (const ServiceObjectException&) {
    // The hub answers a missing service with its error: nothing is drawn.
    return false;
  }
  if (!service) return false;
  // The result is dropped: true means that the service was reached, not that anything was drawn.
  service->DrawAnnotCommon(annot, params, zoom, rotation, flags);
  return true;
}

// The service.

PDAnnotServiceImpl::PDAnnotServiceImpl() {
  ApplyCommandList();
  // Stored directly, because RegisterPDAnnotHandler refuses kNoAtom. UnregisterPDAnnotHandler
  // refuses it too, so it cannot remove the fallback.
  handlers_[kNoAtom] = MakeHandler<UnknownAnnotHandler>();
  RegisterPDAnnotHandler(AtomOf("Link"), CreatePDAnnotLinkHandler().get());
  // One handler object serves all 17 markup subtypes. Each entry has its own reference, so
  // replacing one leaves the others working.
  const auto markup = CreatePDAnnotMarkupHandler();
  for (const char* name : kMarkupSubtypes) RegisterPDAnnotHandler(AtomOf(name), markup.get());
}

PDAnnotServiceImpl::~PDAnnotServiceImpl() {
  // Declared before the lock and so destroyed after it: a handler that calls back into the service
  // while being released does not meet a held lock.
  std::map<uint32_t, Ptr<BLPDAnnotHandler>> gone;
  std::unique_lock lock(lock_);
  gone.swap(handlers_);
}

int32_t PDAnnotServiceImpl::RegisterPDAnnotHandler(uint32_t subtype, BLPDAnnotHandler* handler) {
  if (subtype == kNoAtom || !handler) return SOResult::kInvalidArgument;
  Ptr<BLPDAnnotHandler> entry(handler);
  {
    std::unique_lock lock(lock_);
    // The replaced handler is released outside the lock.
    std::swap(handlers_[subtype], entry);
  }
  return SOResult::kOk;
}

int32_t PDAnnotServiceImpl::UnregisterPDAnnotHandler(uint32_t subtype) {
  if (subtype == kNoAtom) return SOResult::kInvalidArgument;
  // Outlives the locked block, so the handler is released with the lock free. Removing a subtype
  // that has no entry is also kOk.
  Ptr<BLPDAnnotHandler> gone;
  {
    std::unique_lock lock(lock_);
    auto it = handlers_.find(subtype);
    if (it == handlers_.end()) return SOResult::kOk;
    gone = std::move(it->second);
    handlers_.erase(it);
  }
  return SOResult::kOk;
}

// A subtype without an entry gives kOk and a null *out, not the fallback, which is found under
// kNoAtom. A non-null *out carries a reference that the caller must release.
int32_t PDAnnotServiceImpl::GetPDAnnotHandler(uint32_t subtype, BLPDAnnotHandler** out) {
  if (!out) return SOResult::kInvalidArgument;
  Ptr<BLPDAnnotHandler> found;
  {
    // Lookups can run side by side. The reference is taken under the lock, so an unregister on
    // another thread cannot release the handler first.
    std::shared_lock lock(lock_);
    auto it = handlers_.find(subtype);
    if (it != handlers_.end()) found = it->second;
  }
  *out = found.Detach();
  return SOResult::kOk;
}

int32_t PDAnnotServiceImpl::DrawAnnotCommon(_PDAnnotRec* annot, const PageRenderParams* params, float zoom,
                                            PDRotate rotation, unsigned char flags) {
  return controller_logic::DrawAnnotCommon(annot, params, zoom, rotation, flags);
}

// kOk does not promise a context: *out stays null when the making throws, so the caller has to
// test it. Otherwise it carries one reference for the caller.
int32_t PDAnnotServiceImpl::CreatePopupAnnotationContext(const PopupAnnotationParams* params,
                                                         PopupAnnotationContext** out) {
  if (!params || !out) return SOResult::kInvalidArgument;
  *out = nullptr;
  try {
    *out = controller_logic::CreatePopupAnnotationContext(*params, false).Detach();
  } catch (const ServiceObjectException&) {
    // No note for an annotation whose content cannot be read, or for a
    // record without its handles; the caller opens none.
  }
  return SOResult::kOk;
}

}  // namespace controller_logic
