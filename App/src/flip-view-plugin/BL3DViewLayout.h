// The page-flip layout: the document view drives it through the layout
// interface as it drives its own layouts, and it hands every call to one
// flipper view whose reports it relays as the interface's events.
#pragma once

#include <atomic>
#include <memory>

#include "EventListener.h"
#include "FlipperView.h"
#include "bl/BLDocumentView.h"
#include "service-common/so_declare.h"

class BL3DViewLayout : public SOImpl::CppBLLayoutBase<BL3DViewLayout> {
 public:
  // The name the layout is registered and chosen under.
  static constexpr const char* kLayoutName = "3DViewLayout";

  // Relays the view's reports as the owning layout's events. Activity
  // reports may come from the page renderer's threads.
  class EventForwarder final : public IEventListener {
   public:
    explicit EventForwarder(BL3DViewLayout* owner) : m_Owner(owner) {}
    void OnDrawPageView(unsigned page, GRenderTarget* target) override;
    void OnPageRenderStarted() override;
    void OnPageRenderCompleted() override;
    void OnRenderUpdated() override {}
    void OnFocusPageChanged(unsigned page) override;
    void OnVisibleRangeChanged(const _BLPageRange* range) override;
    void OnZoomChanged(BLZoomType type, float zoom) override;

   private:
    BL3DViewLayout* m_Owner;
  };

  BL3DViewLayout() = default;
  ~BL3DViewLayout();
  BL3DViewLayout(const BL3DViewLayout&) = delete;
  BL3DViewLayout& operator=(const BL3DViewLayout&) = delete;

  int32_t Initialize(BLDocument* document, BLPageViewService* pageViews);
  int32_t ResizeView(const SLSizeI* size);
  int32_t ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent event, int position);
  int32_t GetFocusPage(unsigned* out);
  int32_t SetFocusPage(unsigned page);
  int32_t GoToPageRect(unsigned page, const SLRectF* rect, unsigned char flags);
  int32_t GoToPrevPage();
  int32_t GoToNextPage();
  int32_t GetVisibleRange(_BLPageRange* out);
  int32_t IsUsingVisibleRangeNavigation(bool* out);
  int32_t GetPageAtPoint(const SLPointI* point, unsigned* out);
  int32_t MapPointToPage(unsigned page, const SLPointI* point, SLPointF* out);
  int32_t MapPointToDevice(unsigned page, const SLPointF* point, SLPointI* out);
  int32_t MapRectToPage(unsigned page, const SLRectI* rect, SLRectF* out);
  int32_t MapRectToDevice(unsigned page, const SLRectF* rect, SLRectI* out);
  int32_t ZoomTo(BLZoomType type, float zoom, const SLPointI* anchor);
  int32_t SetPagesRotation(PDRotate rotation);
  int32_t UpdatePages();
  int32_t Draw(GRenderTarget* target, unsigned char flags);
  int32_t PointerPressed(const SLPointI* point);
  int32_t PointerReleased(const SLPointI* point);
  int32_t PointerMoved(const SLPointI* point);
  int32_t PointerWheel(const SLPointI* point, float delta);


 private:
  // A test's reader of the view and of the forwarder the view reports to.
  friend struct FlipLayoutProbe;
  // Destroys the view before its forwarder: the view still reports while it
  // goes.
  void Teardown();
  int32_t Side(int32_t index) const;

  std::shared_ptr<EventForwarder> m_Forwarder;
  std::shared_ptr<FlipperView> m_View;
  std::atomic<int32_t> m_Activity{0};
};
