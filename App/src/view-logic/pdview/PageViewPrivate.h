// The render core of one page view: the page drawn at the view's zoom and
// rotation into cached bitmaps on the deferred renderer's threads, painted
// from the best bitmap there is while a pass runs.
//
// The bitmaps are kept at device scale: the scale of the painting target's
// transformation at the last Draw (the screen's pixel ratio). Rectangles of
// the render area, the dirty region and the slots are device pixels; the
// callers' rectangles and sizes are view pixels.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "graphics/internal/RenderService.h"
#include "pdview/DeferredRenderer.h"
#include "pdview/PageRenderService.h"
#include "bl/BLDocumentView.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/Geometry.h"

namespace pdview {

template <class I>
using SOPtr = SODetails::BasicServiceObjectPtr<I>;

class IRenderMonitor {
 public:
  virtual void OnRenderStarted() = 0;
  virtual void OnRenderUpdated() = 0;
  virtual void OnRenderCompleted() = 0;

 protected:
  ~IRenderMonitor() = default;
};

enum RenderState : int32_t {
  Idle = 0,
  Queued = 1,
  Rendering = 2,
  Rendered = 3,
};

// One bitmap in the bitmap cache service. Its lock count is guarded by the
// owning core's state lock.
class Cache {
 public:
  // Puts the bitmap into the cache locked; the creator holds that lock.
  Cache(SOPtr<GBitmapCache> cache, SOPtr<GBitmap> bitmap);
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  void Lock();
  void Unlock();
  // Valid while locked; empty when the cache evicted the bitmap.
  const SOPtr<GBitmap>& Bitmap() const { return bitmap_; }

 private:
  SOPtr<GBitmapCache> cache_;
  uint32_t id_ = 0;
  bool stored_ = false;
  int lockCount_ = 1;
  SOPtr<GBitmap> bitmap_;
};

class CacheLock {
 public:
  CacheLock(std::shared_ptr<Cache> entry, bool adopt);
  ~CacheLock();
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
  SOPtr<GBitmap> Bitmap() const { return entry_ ? entry_->Bitmap() : SOPtr<GBitmap>(); }

 private:
  std::shared_ptr<Cache> entry_;
};

// Releases a locked mutex for a scope.
class scoped_unlock {
 public:
  explicit scoped_unlock(std::unique_lock<std::mutex>& lock) : lock_(lock) { lock_.unlock(); }
  ~scoped_unlock() { lock_.lock(); }
  scoped_unlock(const scoped_unlock&) = delete;
  scoped_unlock& operator=(const scoped_unlock&) = delete;

 private:
  std::unique_lock<std::mutex>& lock_;
};

// Five dots chasing one another around a circle.
class ProgressRing {
 public:
  ProgressRing(SOPtr<RenderService> service, uint32_t argb);
  // The dot boxes at time t (seconds) around the centre.
  static std::vector<SLRectF> Dots(const SLPointF& centre, float radius, double t);
  void _DrawProgressRing(GRenderTarget* target, const SLPointF& centre, float radius, double t) const;

  // Processor time of the process in seconds, or the clock a test's probe set.
  static double Now();

 private:
  friend struct PageViewProbe;
  static std::atomic<double (*)()> clock_;
  SOPtr<RenderService> service_;
  SOPtr<GBrush> brush_;
};

struct CacheSlot {
  float zoom = 1.0f;  // the zoom the bitmap was drawn at, device scale included
  PDRotate rotation = 0;
  SLRectI rect{0, 0, 0, 0};  // device pixels
  std::shared_ptr<Cache> cache;
};

class PageViewPrivate : public IDeferredRenderTask, public std::enable_shared_from_this<PageViewPrivate> {
 public:
  // Raises ServiceObjectException (2, "Not initialized") when the render
  // service, the drawing service or the bitmap cache is missing.
  PageViewPrivate(const ZUVI::Page& page, _PDOCConfigRec* ocConfig, PageRenderContext* context);
  ~PageViewPrivate() override;
  PageViewPrivate(const PageViewPrivate&) = delete;
  PageViewPrivate& operator=(const PageViewPrivate&) = delete;

  void SetViewParams(const SLRectI& viewport, float zoom, PDRotate rotate);
  void InvalidateRects(const SLRectI* rects, unsigned long count);
  void Invalidate();
  void Draw(GRenderTarget* target, bool snapToPixels);
  void DrawAnnots(GRenderTarget* target, unsigned char flags);

  // View pixels.
  SLSizeI GetViewSize() const override;
  SL::Matrix GetPageToViewMatrix() const;
  SLPointI MapPointToView(const SL::PointF& p) const;
  SL::PointF MapPointToPage(const SLPointI& p) const;
  SLRectI MapRectToView(const SL::RectF& r) const;
  SL::RectF MapRectToPage(const SLRectI& r) const;

  // What the service object reads and writes, under the state lock.
  float GetZoom() const;
  PDRotate GetRotate() const;
  // The render area in view pixels.
  SLRectI GetRenderArea() const;
  void SetPriority(int priority);

  void AttachRenderMonitor(const std::shared_ptr<IRenderMonitor>& monitor);
  void DetachRenderMonitor(const std::shared_ptr<IRenderMonitor>& monitor);
  void NotifyParentDestroyed();
  void CancelAndWaitForCurrentRendering();
  // Cancels a queued or running pass and waits until no page is being drawn
  // (a queued pass ends at once when it runs); not waited for on the thread
  // running the pass itself.
  void CancelAndWaitForDrawing();
  // Stops a queued or running pass without waiting; what it left undrawn
  // stays dirty and is drawn after the next SetViewParams, which is also
  // where invalidations made meanwhile start drawing.
  void Suspend();
  bool Suspended() const;
  // The bytes of the page bitmaps held: the bitmap of the last pass, the
  // one it replaces while a pass runs, and a copy painted meanwhile; at
  // least the bitmap of its area while a pass is queued or runs.
  uint64_t BitmapBytes() const;

  // Where the page is found again by its index. With one, a suspended view
  // with no pass to come lets go of its page, so that a purge can drop the
  // page's parsed content while only its bitmap is kept; the page is taken
  // again when the view is next used. Set before the view is used.
  void SetPageSource(std::function<ZUVI::Page(int32_t)> source);
  // Whether the view holds its page now.
  bool HoldsPage() const;

  void OnRender() override;

  // The device scale that a page view made now starts at.
  static float LastDeviceScale();

  // Whether a pass is queued or running, or the last one ended and how.
  RenderState State() const;

  // What the passes drew, told to a test's probe (PageViewProbe sets them).
  struct Hooks {
    // Each rectangle that a pass draws, in device pixels, before it draws it.
    std::function<void(const SLRectI&)> renderRect;
    // On the renderer thread while the page is drawn, state lock released.
    std::function<void()> whileDrawing;
    // The same, once the page has been drawn into the bitmap.
    std::function<void()> afterDrawing;
    // On the renderer thread after each step the drawing reports, told
    // whether the step took a copy of the bitmap in progress for the paints.
    std::function<void(bool copied)> afterUpdate;
  };

 private:
  friend struct PageViewProbe;
  static bool _RenderCancelled(void* core);
  static void _RenderUpdated(void* core);
  // False when no copy could be made.
  bool TakeSnapshot();

  SLSizeI SizeAt(float zoom, PDRotate rotation) const;
  // The page, taken again from the source when the view let go of it; kept
  // again only once the view is no longer suspended.
  ZUVI::Page Page_NoLock() const;
  void LetGoOfPageIfIdle_NoLock();
  float RenderZoom_NoLock() const { return zoom_ * deviceScale_; }
  // force: the device scale changed, so every pixel is drawn again.
  void ApplyViewParams_NoLock(const SLRectI& viewport, float zoom, PDRotate rotate, bool force);
  void InvalidateDevice_NoLock(const SLRectI* rects, size_t count);
  void InvalidateOne_NoLock(const SLRectI& rect) { InvalidateDevice_NoLock(&rect, 1); }
  void Queue_NoLock();
  void Resume_NoLock();
  void LogDrawn_NoLock(const SLRectI& rect) const;
  void AnnounceStarted_NoLock();
  void AnnounceCompleted_NoLock();
  void EndCancelled_NoLock();
  void RunPass(std::unique_lock<std::mutex>& lock);
  void EndFailed(std::unique_lock<std::mutex>& lock, const std::wstring& why);
  void CopyFromPrevCache_NoLock(GBitmap* bitmap);
  // beginsPage: the first drawing of the page at this zoom and rotation,
  // which the render caches age their entries by.
  void RenderRect(std::unique_lock<std::mutex>& lock, GBitmap* bitmap, const SLRectI& rect, const SLPointI& origin,
                  float zoom, PDRotate rotation, bool beginsPage);
  void TellCachesAPageBegins() const;
  void _DrawCachedBitmap(GRenderTarget* target, GBitmap* bitmap, const SLPointI& point, bool snapToPixels) const;
  void _DrawProgressRing(GRenderTarget* target, const SLRectI& viewArea) const;
  SLRectI ToView_NoLock(const SLRectI& device) const;
  SLRectI ToDevice_NoLock(const SLRectI& view) const;

  mutable std::mutex stateMutex_;
  SOPtr<RenderService> renderService_;
  SOPtr<BLDrawingService> drawingService_;
  SOPtr<GBitmapCache> bitmapCache_;
  SOPtr<PageRenderContext> renderContext_;

  mutable std::mutex monitorsMutex_;
  std::vector<std::shared_ptr<IRenderMonitor>> monitors_;

  // Under the state lock: null while a suspended, idle view let go of it.
  mutable ZUVI::Page page_;
  std::function<ZUVI::Page(int32_t)> pageSource_;
  int32_t pageIndex_ = -1;
  ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits> ocConfig_;
  int drawsUntilRefresh_ = 0;
  std::atomic<bool> hasPartialContent_{false};
  float zoom_ = 1.0f;
  PDRotate rotation_ = 0;
  float deviceScale_ = 1.0f;
  SLRectI viewport_{0, 0, 0, 0};  // view pixels, as last given
  SLRectI renderArea_{0, 0, 0, 0};
  SOPtr<GRegion> dirtyRegion_;
  std::atomic<bool> cancelRequested_{false};
  SLRectI renderingRect_{0, 0, 0, 0};
  std::atomic<bool> restartRequested_{false};
  bool suspended_ = false;
  // Whether the drawing under way was told to stop (it may have ended
  // whole before a cancel came).
  std::atomic<bool> stopSeen_{false};
  std::condition_variable passFinished_;
  std::thread::id passThread_;  // the renderer thread running a pass, if any
  int priority_ = 0;
  RenderState state_ = Idle;
  CacheSlot currentSlot_;
  CacheSlot previousSlot_;
  bool failureLogged_ = false;
  Hooks hooks_;

  // The bitmap in progress is painted from copies the renderer thread makes
  // between two drawing steps when a paint asks for one: the bitmap itself
  // is being written while the main thread paints.
  mutable std::mutex snapshotMutex_;
  SOPtr<GBitmap> snapshot_;
  SLRectI snapshotRect_{0, 0, 0, 0};
  float snapshotZoom_ = 1.0f;
  std::atomic<bool> snapshotWanted_{false};
  // The part of the bitmap in progress the asking paint shows (device
  // pixels of the pass): the copy holds no more.
  SLRectI snapshotWantedRect_{0, 0, 0, 0};
  // Only the renderer thread of the running pass reads and writes these.
  GBitmap* drawing_ = nullptr;
  std::function<void(bool)> drawingUpdateHook_;
  SLRectI drawingRect_{0, 0, 0, 0};
  float drawingZoom_ = 1.0f;
};

}  // namespace pdview
