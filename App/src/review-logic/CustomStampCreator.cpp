#include <algorithm>
#include <utility>

#include "StampCreators.h"
#include "bl/BLService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace {

constexpr int32_t kThumbnailSide = 100;
constexpr int32_t kNoRequest = -1;

template <class I>
using Ptr = review::Ptr<I>;

using review::PathOf;

}  // namespace

std::wstring review::WideOf(const boost::filesystem::path& path) {
  return conv::PathToWide(std::filesystem::path(path.string()));
}

boost::filesystem::path review::PathOf(const std::wstring& wide) {
  return boost::filesystem::path(conv::WideToPath(wide).string());
}

review::Ptr<BLService> review::Hub(const char* function) {
  Ptr<BLService> hub;
  hub = SP::GetService(AtomOf("BLService"));
  if (!hub) ThrowNotInitialized(function);
  return hub;
}

void review::ThrowNotInitialized(const char* function) {
  throw ServiceObjectException(SOResult::kFailed, L"Not initialized", function);
}

CustomStampAnnotationCreatorImpl::CustomStampAnnotationCreatorImpl(boost::filesystem::path source)
    : sourcePath_(std::move(source)) {
  const auto hub = review::Hub("CustomStampAnnotationCreatorImpl");
  BLViewService* view = nullptr;
  hub->GetViewService(&view);
  viewService_ = Ptr<BLViewService>::Attach(view);
  BLDocManager* manager = nullptr;
  hub->GetDocManager(&manager);
  docManager_ = Ptr<BLDocManager>::Attach(manager);
  if (!viewService_ || !docManager_) review::ThrowNotInitialized("CustomStampAnnotationCreatorImpl");
}

CustomStampAnnotationCreatorImpl::~CustomStampAnnotationCreatorImpl() {
  // The worker reads the fields below; it ends before any of them goes.
  queue_.Close();
}

int32_t CustomStampAnnotationCreatorImpl::Load() {
  {
    std::lock_guard lock(lock_);
    if (source_ || complete_) return SOResult::kFailed;
  }
  const std::wstring path = review::WideOf(sourcePath_);
  BLDocument* opened = nullptr;
  uint32_t acceptedId = static_cast<uint32_t>(kNoRequest);
  const _BLDocManagerOpenDocumentExCtx request{path.c_str(), L"", BLDocOpen_NoProgress, nullptr, nullptr, &opened,
                                               &acceptedId};
  docManager_->OpenDocumentEx(&request);
  auto document = Ptr<BLDocument>::Attach(opened);
  // A file the manager neither opens nor converts gives no document.
  if (!document) return SOResult::kFailed;
  {
    std::lock_guard lock(lock_);
    source_ = document;
    requestId_ = static_cast<int32_t>(acceptedId);
    if (requestId_ == kNoRequest) return SOResult::kFailed;
  }
  const wchar_t* filePath = nullptr;
  document->GetFilePath(&filePath);
  if (!filePath) review::ThrowNotInitialized("Load");
  const wchar_t* title = nullptr;
  document->GetTitle(&title);
  if (!title) review::ThrowNotInitialized("Load");
  unsigned pages = 0;
  document->GetNumPages(&pages);
  if (pages == 0) review::ThrowNotInitialized("Load");
  {
    std::lock_guard lock(lock_);
    importedPath_ = PathOf(filePath);
    name_.Set(review::WideOf(PathOf(title).filename().stem()));
    RequestThumbnail(0, nullptr);
  }
  SO_FIRE_EVENT(BLCustomStampAnnotationCreator, OnLoaded);
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::IsLoaded(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = static_cast<bool>(source_);
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::GetPageThumbnail(uint32_t page, GBitmap** out) {
  if (page == review::kNoPage || !out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  if (!source_ || complete_) return SOResult::kFailed;
  RequestThumbnail(page, out);
  return SOResult::kOk;
}

void CustomStampAnnotationCreatorImpl::RequestThumbnail(uint32_t page, GBitmap** out) {
  currentPage_ = page;
  const auto found = thumbnails_.find(page);
  if (found != thumbnails_.end()) {
    if (out) *out = Ptr<GBitmap>(found->second).Detach();
    return;
  }
  thumbnails_.emplace(page, Ptr<GBitmap>());
  if (out) *out = nullptr;
  queue_.AddTask([this, page] { RenderThumbnail(page); });
}

void CustomStampAnnotationCreatorImpl::RenderThumbnail(uint32_t page) {
  Ptr<BLDocument> document;
  {
    std::lock_guard lock(lock_);
    document = source_;
  }
  if (!closing_) SO_FIRE_EVENT(BLCustomStampAnnotationCreator, OnAnimationStart);
  const SLSizeI box{kThumbnailSide, kThumbnailSide};
  GBitmap* raw = nullptr;
  // A failing code raises here and ends the job: the entry stays empty and
  // nothing is announced.
  viewService_->CreatePageThumbnail(document.get(), page, &box, &raw);
  auto bitmap = Ptr<GBitmap>::Attach(raw);
  {
    std::lock_guard lock(lock_);
    thumbnails_[page] = bitmap;
  }
  if (!closing_) SO_FIRE_EVENT(BLCustomStampAnnotationCreator, OnAnimationStop);
  Ptr<GBitmap> announced;
  {
    std::lock_guard lock(lock_);
    announced = thumbnails_[page];
  }
  SO_FIRE_EVENT(BLCustomStampAnnotationCreator, PageThumbnailComplete, announced.get());
}

int32_t CustomStampAnnotationCreatorImpl::IsEmpty(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = thumbnails_.empty();
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::GetStampName(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = name_.Latest();
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::SetStampName(const wchar_t* name) {
  if (!name) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  name_.Set(name);
  return SOResult::kOk;
}

const wchar_t* CustomStampAnnotationCreatorImpl::ShowPath(const boost::filesystem::path& path) {
  // One buffer for both getters, as callers expect; it is made large enough
  // for either path, so a pointer handed out earlier never dangles.
  const std::wstring shown = review::WideOf(path);
  const std::size_t longest =
      std::max({review::WideOf(sourcePath_).size(), review::WideOf(importedPath_).size(), shown.size()});
  pathText_.reserve(longest + 1);
  pathText_.assign(shown);
  return pathText_.c_str();
}

int32_t CustomStampAnnotationCreatorImpl::GetSourceFilePath(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = ShowPath(sourcePath_);
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::GetImportedFilePath(const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = ShowPath(importedPath_);
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::GetCurrentPageNumber(uint32_t* out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  *out = currentPage_;
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::GetSourceDocument(BLDocument** out) {
  if (!out) return SOResult::kInvalidArgument;
  std::lock_guard lock(lock_);
  if (!source_) return SOResult::kFailed;
  *out = Ptr<BLDocument>(source_).Detach();
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::IsComplete(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = complete_;
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::Complete() {
  complete_ = true;
  return SOResult::kOk;
}

int32_t CustomStampAnnotationCreatorImpl::CloseWait() {
  closing_ = true;
  queue_.Close();
  return SOResult::kOk;
}

review::Ptr<BLCustomStampAnnotationCreator> review::CreateCustomStampAnnotationCreator(
    const boost::filesystem::path& source) {
  Ptr<BLCustomStampAnnotationCreator> creator;
  creator = CustomStampAnnotationCreatorImpl::CreateInstance(source);
  return creator;
}
