#include "EditObjectPicker.h"

#include <algorithm>

#include "CompositeEditObject.h"
#include "bl/TransformerPainter.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"

namespace {

using edit::Ptr;

// Colours of the picker, 0xAARRGGBB.
constexpr unsigned kCandidateOutline = 0xFF3058A6u;
constexpr unsigned kPickedFill = 0x6C419BEAu;
constexpr unsigned kBandFill = 0x44A6D2F1u;
constexpr unsigned kBandOutline = 0xFF60788Cu;

Ptr<GBrush> Brush(const Ptr<RenderService>& service, unsigned argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

SL::Quad BoundsOf(EditCoreObject* object) {
  SLQuad bounds{};
  object->GetBounds(&bounds);
  return SL::Quad(bounds);
}

}  // namespace

EditCoreObjectPickerImpl::EditCoreObjectPickerImpl(Ptr<BLDocument> document, unsigned page,
                                                   BLCompositeEditObject* candidates)
    : document_(std::move(document)),
      page_(page),
      candidates_(MakeCompositeEditObjectData()),
      picked_(MakeCompositeEditObjectData()) {
  if (!document_ || page_ == BL::kNoValue || !candidates) {
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "EditCoreObjectPickerImpl", __FILE__,
                                 __LINE__);
  }
  BL::CopyFromCompositeToEditObjectStore(candidates, *candidates_, true);
}

int32_t EditCoreObjectPickerImpl::GetDoc(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Ptr<BLDocument>(document_).Detach();
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerImpl::GetPageIndex(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = page_;
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerImpl::GetSelectedObjects(BLCompositeEditObject** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = CreateCompositeEditObjectByData(picked_).Detach();
  return SOResult::kOk;
}

bool EditCoreObjectPickerImpl::IsPicked(const EditCoreObject* object) const {
  return std::any_of(picked_->begin(), picked_->end(), [object](const auto& p) { return p.get() == object; });
}

int32_t EditCoreObjectPickerImpl::SelectEqual(BLCompositeEditObject* composite) {
  if (!composite) return SOResult::kInvalidArgument;
  unsigned count = BL::kNoValue;
  composite->GetCount(&count);
  if (count == BL::kNoValue) return SOResult::kFailed;
  for (const auto& candidate : *candidates_) {
    for (unsigned i = 0; i < count; ++i) {
      EditCoreObject* raw = nullptr;
      composite->Get(i, &raw);
      const auto entry = Ptr<EditCoreObject>::Attach(raw);
      if (!entry) return SOResult::kFailed;
      bool equal = false;
      candidate->IsEqual(entry.get(), &equal);
      if (equal && !IsPicked(candidate.get())) picked_->push_back(candidate);
    }
  }
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerImpl::Begin(const SLPointF* point) {
  if (!point) return SOResult::kInvalidArgument;
  start_ = *point;
  current_ = *point;
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerImpl::Continue(const SLPointF* point) {
  if (!point) return SOResult::kInvalidArgument;
  if (point->x == current_.x && point->y == current_.y) return SOResult::kOk;
  current_ = *point;
  // Not normalised: each candidate's own test takes the corners either way.
  const SLRectF band{start_.x, start_.y, current_.x, current_.y};
  picked_->clear();
  for (const auto& candidate : *candidates_) {
    bool hit = false;
    candidate->HitTestRect(&band, &hit);
    if (hit) picked_->push_back(candidate);
  }
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerImpl::End(bool* picked) {
  if (!picked) return SOResult::kInvalidArgument;
  *picked = !picked_->empty();
  return SOResult::kOk;
}

int32_t EditCoreObjectPickerImpl::Draw(GRenderTarget* rawTarget) {
  if (!rawTarget) return SOResult::kInvalidArgument;
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  if (!service) return SOResult::kFailed;
  const Ptr<GRenderTarget> target(rawTarget);
  const auto outline = Brush(service, kCandidateOutline);
  for (const auto& candidate : *candidates_) {
    if (IsPicked(candidate.get())) continue;
    BL::TransformerPainter::DrawFrame(service, target, BoundsOf(candidate.get()), nullptr, outline, nullptr);
  }
  const auto fill = Brush(service, kPickedFill);
  for (const auto& picked : *picked_) {
    BL::TransformerPainter::DrawFrame(service, target, BoundsOf(picked.get()), fill, nullptr, nullptr);
  }
  const SL::Quad band(SL::PointF(start_.x, start_.y), SL::PointF(current_.x, start_.y), SL::PointF(start_.x, current_.y),
                      SL::PointF(current_.x, current_.y));
  BL::TransformerPainter::DrawFrame(service, target, band, Brush(service, kBandFill), Brush(service, kBandOutline),
                                    nullptr);
  return SOResult::kOk;
}

Ptr<EditCoreObjectPicker> CreateEditObjectPiker(Ptr<BLDocument> document, unsigned page,
                                                BLCompositeEditObject* candidates) {
  auto made = EditCoreObjectPickerImpl::CreateInstance(std::move(document), page, candidates);
  return Ptr<EditCoreObjectPicker>::Attach(static_cast<EditCoreObjectPicker*>(made.Detach()));
}
