// The page pictures of the thumbnails panel: rendered on one worker thread
// of the builder's own, newest request first, kept as PNG files in a folder
// of the builder's own and read back on every draw (no picture stays in
// memory between draws).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AnimationHost.h"
#include "graphics/internal/Bitmap.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/GeometryTypes.h"

namespace UI {

inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// The page drawing flags: normal, and with the annotations left out.
inline constexpr uint8_t kPreviewRenderNormal = 1;
inline constexpr uint8_t kPreviewRenderNoAnnots = 5;

struct PageViewBuilTask {
  uint32_t pageIndex = kNoPage;
  std::wstring bitmapPath;
  SLSizeI size{0, 0};
};

class IPagePreviewBuilder {
 public:
  virtual ~IPagePreviewBuilder() = default;
  // The stored picture (decoded from its file), or nothing while it is not
  // ready: the page is then queued and its view kept animating.
  virtual SODetails::BasicServiceObjectPtr<GBitmap> GetPageBitmapByIndex(
      uint32_t page, SLSizeI size, std::weak_ptr<IPageViewInvalidator>&& view) const = 0;
};

class PagePreviewBuilder : public IPagePreviewBuilder {
 public:
  // Creates the folder (its parent must exist, user-only); throws
  // std::filesystem::filesystem_error when it cannot be made.
  PagePreviewBuilder(const SODetails::ServiceObjectWeakReference& document, const std::string& storage,
                     bool removeOnExit);
  ~PagePreviewBuilder() override;
  PagePreviewBuilder(const PagePreviewBuilder&) = delete;
  PagePreviewBuilder& operator=(const PagePreviewBuilder&) = delete;

  SODetails::BasicServiceObjectPtr<GBitmap> GetPageBitmapByIndex(
      uint32_t page, SLSizeI size, std::weak_ptr<IPageViewInvalidator>&& view) const override;
  void RemovePageBitmapByIndex(uint32_t page);
  void Stop();
  void SetPDPageRenderFlags(uint8_t flags);

  const std::string& StoragePath() const;
  std::wstring BitmapPath(uint32_t page) const;
  const std::shared_ptr<AnimationHost>& Animation() const;
  bool StopRequested() const;
  // Called on the worker with each page it is about to render (tests hold
  // the worker busy and watch the order through it).
  void SetRenderObserver(std::function<void(uint32_t)> observer);

  struct Impl;

 private:
  void _Reset();
  Impl* impl_ = nullptr;
};

}  // namespace UI
