// One bar of the document scroll view: a platform scroller that works in
// the document view's integer scroll units and, on a press in its track,
// moves its knob toward the spot pressed.
#pragma once

#include "ui/WindowKitApi.h"

#include <cstdint>

#include "bl/BLDocumentView.h"
#include "pk/Controls.h"

namespace UI {

class WINDOW_KIT_API PDFScroller : public pk::Scroller {
 public:
  static ui::Ref<PDFScroller> initWithFrame(pk::Rect frame, BLScrollBarType barType);
  // The platform's standard scroller width.
  static double scrollerWidth() { return pk::Scroller::ScrollerWidth(); }

  BLScrollBarType barType() const { return barType_; }
  // The largest scroll position and the visible extent, in document units.
  void setRange(int32_t range);
  int32_t range() const { return range_; }
  void setKnobSize(int32_t size);
  int32_t knobSize() const { return knobSize_; }
  void setPosition(int32_t position);
  int32_t position() const;
  // Shown and enabled, or hidden and disabled.
  void setState(bool visible);
  // 0 while hidden.
  double width() const;
  // The part the last press hit (the platform's part numbers).
  unsigned part() const { return part_; }

  pk::ScrollerPart TestPart(pk::Point windowPoint) override;

 protected:
  PDFScroller(pk::Rect frame, BLScrollBarType barType);
  ~PDFScroller() override;

 private:
  void UpdateProportion();
  // range − knob size, the positions the knob can take.
  int64_t Travel() const { return static_cast<int64_t>(range_) - knobSize_; }

  int32_t range_ = 0;
  int32_t knobSize_ = 0;
  BLScrollBarType barType_;
  unsigned part_ = 0;
};

}  // namespace UI
