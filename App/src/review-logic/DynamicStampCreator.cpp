#include <cmath>
#include <utility>

#include "StampCreators.h"
#include "ZUVI/tables/DocmodelTable.h"
#include "ZUVI/tables/PDEReadTable.h"

namespace {

template <class I>
using Ptr = review::Ptr<I>;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

// A self-contained copy of the caller's record: the texts are the copy's own.
struct DynamicStampAnnotationCreatorImpl::Appearance {
  explicit Appearance(const PDStampAnnotCreateDynamicAppearanceStreamParams& from)
      : params(from), author(from.author ? from.author : L""), caption(from.caption ? from.caption : L"") {
    params.author = author.c_str();
    params.caption = caption.c_str();
  }
  Appearance(const Appearance&) = delete;
  Appearance& operator=(const Appearance&) = delete;

  PDStampAnnotCreateDynamicAppearanceStreamParams params;
  const std::wstring author;
  const std::wstring caption;
};

DynamicStampAnnotationCreatorImpl::DynamicStampAnnotationCreatorImpl() {
  const char* const function = "DynamicStampAnnotationCreatorImpl";
  const auto hub = review::Hub(function);
  BLDocManager* manager = nullptr;
  hub->GetDocManager(&manager);
  docManager_ = Ptr<BLDocManager>::Attach(manager);
  BLDrawingService* drawing = nullptr;
  hub->GetDrawingService(&drawing);
  drawing_ = Ptr<BLDrawingService>::Attach(drawing);
  if (!docManager_ || !drawing_) review::ThrowNotInitialized(function);
  BLDocument* document = nullptr;
  docManager_->CreateDocument(&document);
  source_ = Ptr<BLDocument>::Attach(document);
  if (!source_) review::ThrowNotInitialized(function);
}

DynamicStampAnnotationCreatorImpl::~DynamicStampAnnotationCreatorImpl() {
  // A running update uses the fields below; it ends before any of them goes.
  queue_.Close();
}

int32_t DynamicStampAnnotationCreatorImpl::UpdateStampThumbnail(
    const PDStampAnnotCreateDynamicAppearanceStreamParams* params) {
  if (!params) return SOResult::kInvalidArgument;
  if (!source_ || complete_) return SOResult::kFailed;
  if (closing_) return SOResult::kOk;
  std::lock_guard lock(lock_);
  auto appearance = std::make_shared<const Appearance>(*params);
  queue_.AddTask([this, appearance] { Update(appearance); });
  return SOResult::kOk;
}

void DynamicStampAnnotationCreatorImpl::Update(const std::shared_ptr<const Appearance>& appearance) {
  {
    std::lock_guard lock(lock_);
    name_.Set(appearance->caption);
  }
  if (!closing_) SO_FIRE_EVENT(BLDynamicStampAnnotationCreator, OnAnimationStart);
  _PDDocRec* model = nullptr;
  source_->GetPDDoc(&model);
  if (!model) review::ThrowNotInitialized("UpdateStampThumbnail");
  _PDEXObjectRec* raw = nullptr;
  const int32_t built = ZUVI_DOC(PDStampAnnotCreateDynamicAppearanceStream)(model, &appearance->params, &raw);
  XObject form(raw, true);
  if (built != 0) throw ServiceObjectException(built, L"", "UpdateStampThumbnail");
  if (!form) review::ThrowNotInitialized("UpdateStampThumbnail");
  {
    std::lock_guard lock(lock_);
    appearance_ = form;
  }
  SLRectF box{0, 0, 0, 0};
  const int32_t measured = ZUVI_READ(PDEFormXObjectGetBBox)(form.get(), &box);
  if (measured != 0) throw ServiceObjectException(measured, L"", "UpdateStampThumbnail");
  const BLThumbParams size{static_cast<int32_t>(std::ceil(std::fabs(box.x2 - box.x1))),
                           static_cast<int32_t>(std::ceil(std::fabs(box.y2 - box.y1))), kWhite, nullptr};
  GBitmap* bitmap = nullptr;
  drawing_->CreateXObjThumbnail(form.get(), nullptr, &size, nullptr, &bitmap);
  auto thumbnail = Ptr<GBitmap>::Attach(bitmap);
  {
    std::lock_guard lock(lock_);
    thumbnail_ = thumbnail;
  }
  if (!thumbnail) review::ThrowNotInitialized("UpdateStampThumbnail");
  if (!closing_) SO_FIRE_EVENT(BLDynamicStampAnnotationCreator, OnAnimationStop);
  Ptr<GBitmap> announced;
  {
    std::lock_guard lock(lock_);
    announced = thumbnail_;
  }
  SO_FIRE_EVENT(BLDynamicStampAnnotationCreator, OnUpdateStampThumbnailComplete, announced.get());
}

int32_t DynamicStampAnnotationCreatorImpl::GetStampName(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = name_.Latest();
  return SOResult::kOk;
}

int32_t DynamicStampAnnotationCreatorImpl::GetSourceDocument(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!source_) return SOResult::kFailed;
  *out = Ptr<BLDocument>(source_).Detach();
  return SOResult::kOk;
}

int32_t DynamicStampAnnotationCreatorImpl::GetApperance(_PDEXObjectRec** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  if (!appearance_) return SOResult::kFailed;
  *out = ZUVI_READ(PDEXObjectAcquire)(appearance_.get());
  return SOResult::kOk;
}

int32_t DynamicStampAnnotationCreatorImpl::GetThumbnail(GBitmap** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = Ptr<GBitmap>(thumbnail_).Detach();
  return SOResult::kOk;
}

int32_t DynamicStampAnnotationCreatorImpl::IsComplete(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = complete_;
  return SOResult::kOk;
}

int32_t DynamicStampAnnotationCreatorImpl::Complete() {
  complete_ = true;
  return SOResult::kOk;
}

int32_t DynamicStampAnnotationCreatorImpl::CloseWait() {
  closing_ = true;
  queue_.Close();
  return SOResult::kOk;
}

review::Ptr<BLDynamicStampAnnotationCreator> review::CreateDynamicStampAnnotationCreator() {
  Ptr<BLDynamicStampAnnotationCreator> creator;
  creator = DynamicStampAnnotationCreatorImpl::CreateInstance();
  return creator;
}
