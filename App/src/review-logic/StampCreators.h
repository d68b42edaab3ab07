// The two makers of user stamps. Each owns one worker (newest request
// first) on which previews and appearances are made and announced; names
// and results are read from other threads under the creator's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/filesystem/path.hpp>

#include "BaseReviewInputHandler.h"
#include "bl/AnnotService.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "ZUVI/Wrappers.h"
#include "bl/DocManager.h"
#include "render-service/GBitmap.h"
#include "task/TaskQueue.h"

namespace review {

// Hands out stamp names that stay readable until the creator goes: a name
// another thread has just read is never freed under it.
class KeptNames {
 public:
  const wchar_t* Latest() const { return names_.empty() ? L"" : names_.back().c_str(); }
  void Set(std::wstring name) { names_.push_back(std::move(name)); }

 private:
  std::deque<std::wstring> names_;
};

// Throws the creators' and the store's "Not initialized" failure.
[[noreturn]] void ThrowNotInitialized(const char* function);

// A path and its wide text, through the UTF-8 form the file system uses.
std::wstring WideOf(const boost::filesystem::path& path);
boost::filesystem::path PathOf(const std::wstring& wide);

// The logic-layer hub; none raises "Not initialized" for `function`.
Ptr<BLService> Hub(const char* function);

}  // namespace review

class CustomStampAnnotationCreatorImpl
    : public SOImpl::CppBLCustomStampAnnotationCreatorBase<CustomStampAnnotationCreatorImpl> {
 public:
  explicit CustomStampAnnotationCreatorImpl(boost::filesystem::path source);
  ~CustomStampAnnotationCreatorImpl();

  int32_t Load();
  int32_t IsLoaded(bool* out);
  int32_t GetPageThumbnail(uint32_t page, GBitmap** out);
  int32_t IsEmpty(bool* out);
  int32_t GetStampName(const wchar_t** out);
  int32_t SetStampName(const wchar_t* name);
  int32_t GetSourceFilePath(const wchar_t** out);
  int32_t GetImportedFilePath(const wchar_t** out);
  int32_t GetCurrentPageNumber(uint32_t* out);
  int32_t GetSourceDocument(BLDocument** out);
  int32_t IsComplete(bool* out);
  int32_t Complete();
  int32_t CloseWait();

 private:
  void RenderThumbnail(uint32_t page);
  void RequestThumbnail(uint32_t page, GBitmap** out);
  const wchar_t* ShowPath(const boost::filesystem::path& path);

  review::Ptr<BLDocManager> docManager_;
  task::TaskQueueT<task::LifoQueue> queue_{"custom-stamp-annotation-creator-thread"};
  review::Ptr<BLDocument> source_;
  int32_t requestId_ = -1;
  const boost::filesystem::path sourcePath_;
  boost::filesystem::path importedPath_;
  std::wstring pathText_;
  uint32_t currentPage_ = review::kNoPage;
  review::Ptr<BLViewService> viewService_;
  std::map<uint32_t, review::Ptr<GBitmap>> thumbnails_;
  review::KeptNames name_;
  std::atomic<bool> complete_{false};
  mutable std::recursive_mutex lock_;
  std::atomic<bool> closing_{false};
};

class DynamicStampAnnotationCreatorImpl
    : public SOImpl::CppBLDynamicStampAnnotationCreatorBase<DynamicStampAnnotationCreatorImpl> {
 public:
  DynamicStampAnnotationCreatorImpl();
  ~DynamicStampAnnotationCreatorImpl();

  int32_t UpdateStampThumbnail(const PDStampAnnotCreateDynamicAppearanceStreamParams* params);
  int32_t GetStampName(const wchar_t** out);
  int32_t GetSourceDocument(BLDocument** out);
  int32_t GetApperance(_PDEXObjectRec** out);
  int32_t GetThumbnail(GBitmap** out);
  int32_t IsComplete(bool* out);
  int32_t Complete();
  int32_t CloseWait();

 private:
  struct Appearance;
  void Update(const std::shared_ptr<const Appearance>& appearance);

  using XObject = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
  XObject appearance_;
  review::Ptr<BLDrawingService> drawing_;
  review::Ptr<GBitmap> thumbnail_;
  review::Ptr<BLDocument> source_;
  review::Ptr<BLDocManager> docManager_;
  task::TaskQueueT<task::LifoQueue> queue_{"dynamic-stamp-annotation-creator-tread"};
  std::atomic<bool> complete_{false};
  review::KeptNames name_;
  mutable std::recursive_mutex lock_;
  std::atomic<bool> closing_{false};
};

namespace review {

// New creators with the caller's one reference; a missing service raises
// ServiceObjectException (code 2).
Ptr<BLCustomStampAnnotationCreator> CreateCustomStampAnnotationCreator(const boost::filesystem::path& source);
Ptr<BLDynamicStampAnnotationCreator> CreateDynamicStampAnnotationCreator();

}  // namespace review
