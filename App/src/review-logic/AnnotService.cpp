#include "AnnotService.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "BaseReviewInputHandler.h"
#include "ZUVI/tables/DocmodelTable.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLTextSelection.h"
#include "service-common/ServiceProviderClient.h"

namespace {

template <class I>
using Ptr = review::Ptr<I>;

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The selections whose quadrilaterals can be marked; interned on first use,
// when the atom table is certainly up.
bool IsMarkable(uint32_t type) {
  static const uint32_t kMarkable[] = {review::AtomOf("TextEdit"), review::AtomOf("TextCopy"),
                                       review::AtomOf("TextMarkup")};
  return std::find(std::begin(kMarkable), std::end(kMarkable), type) != std::end(kMarkable);
}

SL::RectF BoundsOf(const SL::Quad& quad) {
  const SLPointF corners[] = {quad.p1, quad.p2, quad.p3, quad.p4};
  return SL::RectF(corners, std::size(corners));
}

}  // namespace

SL::RectF BLAnnotServiceImpl::MakeRect(const SL::Quad* quads, uint32_t count) {
  SL::RectF rect = BoundsOf(quads[0]);
  for (uint32_t i = 1; i < count; ++i) rect = SL::RectF::Union(rect, BoundsOf(quads[i]));
  return rect;
}

int32_t BLAnnotServiceImpl::CreateTextMarkupAnnotation(BLDocumentView* view, uint32_t page, uint32_t subtype,
                                                       uint32_t color, _PDAnnotRec** out) {
  if (!view || !out || page == kNone || subtype == kNone || color == kNone) return SOResult::kInvalidArgument;
  const Ptr<BLDocumentView> held(view);
  const review::ViewDocument doc = review::DocumentOf(held);
  if (!doc.document || !doc.model) return SOResult::kFailed;
  BLSelection* rawSelection = nullptr;
  held->GetSelection(&rawSelection);
  const auto selection = Ptr<BLSelection>::Attach(rawSelection);
  if (!selection) return SOResult::kOk;
  uint32_t type = kNone;
  selection->GetType(&type);
  if (!IsMarkable(type)) return SOResult::kOk;
  unsigned long count = 0;
  selection->GetNumQuads(&count);
  if (count == 0) return SOResult::kOk;
  std::vector<SLQuad> quads(count);
  selection->GetQuadPoints(quads.data());
  std::vector<SL::Quad> shapes(quads.begin(), quads.end());
  const SL::RectF rect = MakeRect(shapes.data(), static_cast<uint32_t>(shapes.size()));
  const PDTextMarkupAnnotCreateParams record{SLRectF(rect), quads.data(), static_cast<uint32_t>(count), color,
                                             review::AuthorName()};
  return ZUVI_DOC(PDAnnotCreate)(doc.model, subtype, &record, out);
}

int32_t BLAnnotServiceImpl::GetStampAnnotationStore(BLStampAnnotationStore** out) {
  if (!out) return SOResult::kInvalidArgument;
  Ptr<BLStampAnnotationStore> store;
  store = SP::GetService(review::AtomOf("BLStampAnnotationStore"));
  if (!store) return SOResult::kFailed;
  *out = store.Detach();
  return SOResult::kOk;
}
