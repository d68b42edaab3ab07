// How the page-flip view, its book model and its page nodes report to their
// owner. Start and completion notices come in pairs and may arrive on the
// page renderer's threads; the listener must outlive every reporter.
#pragma once

#include "bl/BLDocumentView.h"
#include "graphics/internal/RenderTarget.h"

class IEventListener {
 public:
  // A page has just been drawn; the target's transformation maps that page's
  // coordinates.
  virtual void OnDrawPageView(unsigned page, GRenderTarget* target) = 0;
  // An activity began: a page view started rendering, or a page turn started.
  virtual void OnPageRenderStarted() = 0;
  virtual void OnPageRenderCompleted() = 0;
  virtual void OnRenderUpdated() = 0;
  virtual void OnFocusPageChanged(unsigned page) = 0;
  virtual void OnVisibleRangeChanged(const _BLPageRange* range) = 0;
  virtual void OnZoomChanged(BLZoomType type, float zoom) = 0;

 protected:
  ~IEventListener() = default;
};
