// The selection a view shows while page text is edited in place: the fill of
// the selected characters, the hit test, where to scroll, and the caret's
// changes relayed to the view as the selection's events.
#pragma once

#include <boost/signals2.hpp>
#include <memory>
#include <set>
#include <vector>

#include "Caret.h"
#include "bl/BLProperties.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "support-proxy/SL/Geometry.h"

namespace edit_logic {

uint32_t TextEditAtom();

class TextEditSelection : public SOImpl::CppBLSelectionBase<TextEditSelection> {
 public:
  ~TextEditSelection();
  int32_t GetType(unsigned* out);
  // data: the address of a std::shared_ptr<BL::Caret>.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done();
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  // The edited block's kind and placement for the inspector; each call makes
  // a new context, whose properties follow the caret's changes.
  int32_t GetProperties(BLPropertiesContext** out);
  int32_t GetNumQuads(unsigned long* count);
  int32_t GetQuadPoints(SLQuad* quads);

  ZUVI::CharRange GetSelectionRangeOnPage(unsigned page) const;
  SODetails::BasicServiceObjectPtr<GGeometry> CreateSelectionGeometryForPage(unsigned page);
  const std::shared_ptr<BL::Caret>& Caret() const { return caret_; }
  SODetails::BasicServiceObjectPtr<BLPropertiesContext> CreateProperties();
  void OnCaretPropsChanged() { propertiesChanged_(); }
  // The frame and handles of the caret's block on `page`; while a gesture
  // runs, the old frame dashed, the snapped box, the guides and the moving
  // frame with its pivot.
  void DrawTextBlock(const SODetails::BasicServiceObjectPtr<GRenderTarget>& target, unsigned page);

 private:
  void RelayPosition(const ZUVI::CharIterator& position);
  void RelayNotification(int code);

  std::shared_ptr<BL::Caret> caret_;
  SODetails::BasicServiceObjectPtr<RenderService> render_;
  SODetails::BasicServiceObjectPtr<GBrush> selectionBrush_;
  // Colours are fixed for the selection's life; sizes are read at each paint.
  SODetails::BasicServiceObjectPtr<GBrush> frameBrush_, snapBrush_, markerBrush_;
  std::vector<SL::Quad> quads_;
  // Codes already shown: the view shows each as an alert, and one alert per
  // typed character would swallow the keys typed after it.
  std::set<int> warned_;
  boost::signals2::scoped_connection operations_, position_, notification_;
  boost::signals2::signal<void()> propertiesChanged_;
  SODetails::BasicServiceObjectPtr<BLPropertiesContext> properties_;
  boost::signals2::scoped_connection propertiesConnection_;
};

}  // namespace edit_logic
