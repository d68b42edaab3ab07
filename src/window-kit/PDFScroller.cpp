/*
 * Maps whole-number document coordinates (range, visible size, position) onto a toolkit scroller
 * that works with fractions. The setters store the numbers and pass on a knob proportion or scroll
 * value, and position() converts back. Set the range and knob size before the position, because
 * the position is divided by the travel they leave. Hit testing can also move the knob when the
 * click lands on the track beside it.
 */
#include "ui/PDFScroller.h"

#include <Graphics/SystemPreferences.h>

#include <cmath>

namespace UI {

namespace {
// With nothing to travel (a range equal to the knob size, or no range) the
// whole track is the knob and it sits at the start.
constexpr double kWholeTrack = 1.0;
constexpr double kStart = 0.0;
}  // namespace

ui::Ref<PDFScroller> PDFScroller::initWithFrame(pk::Rect frame, BLScrollBarType barType) {
  return ui::Ref<PDFScroller>::Adopt(new PDFScroller(frame, barType));
}

// A new bar starts hidden and disabled, so width() reports 0 until setState(true).
PDFScroller::PDFScroller(pk::Rect frame, BLScrollBarType barType) : Scroller(frame), barType_(barType) {
  setState(false);
}

PDFScroller::~PDFScroller() = default;

void PDFScroller::UpdateProportion() {
  // A knob size of 50 in a range of 200 gives 0.25. A zero range gives infinity or NaN, which the
  // finite test below turns into a full-length knob.
  const float proportion = static_cast<float>(knobSize_) / static_cast<float>(range_);
  SetKnobProportion(std::isfinite(proportion) && Travel() > 0 ? proportion : kWholeTrack);
}

// The scroll value is left alone here, so position() may give another number afterwards; set the
// position again to hold it.
void PDFScroller::setRange(int32_t range) {
  range_ = range;
  UpdateProportion();
}

void PDFScroller::setKnobSize(int32_t size) {
  knobSize_ = size;
  UpdateProportion();
}

void PDFScroller::setPosition(int32_t position) {
  const float value = static_cast<float>(position) / static_cast<float>(Travel());
  SetScrollValue(std::isfinite(value) && Travel() > 0 ? value : kStart);
}

int32_t PDFScroller::position() const {
  const double at = static_cast<double>(Travel()) * ScrollValue();
  // Narrowing to float before truncating absorbs the rounding of setPosition. With a travel of 10
  // and position 7 the stored value is about 0.69999999, and the product 6.9999999 rounds to 7 as
  // a float; truncating the double would give 6.
  return static_cast<int32_t>(std::trunc(static_cast<float>(at)));
}

void PDFScroller::setState(bool visible) {
  SetHidden(!visible);
  SetEnabled(visible);
}

double PDFScroller::width() const { return IsHidden() ? 0 : scrollerWidth(); }

pk::ScrollerPart PDFScroller::TestPart(pk::Point windowPoint) {
  const pk::ScrollerPart hit = Scroller::TestPart(windowPoint);
  // The part is recorded before any move below, and that same part is returned even if the knob
  // has moved since.
  part_ = static_cast<unsigned>(hit);
  const bool jump = Graphics::SystemPreferences::Scroll::GetPagingBehavior();
  if (barType_ == kBLScrollBarHorizontal || jump) {
    if (hit == pk::ScrollerPart::DecrementPage || hit == pk::ScrollerPart::IncrementPage) {
      const pk::Point p = ConvertPointFromView(windowPoint, nullptr);
      const bool horizontal = barType_ == kBLScrollBarHorizontal;
      // The length of the track before the knob marks the knob's leading edge, and both directions
      // measure from it. With an edge at 100, a click at 80 and a knob size of 50, the value drops
      // by 20 / 50 = 0.4.
      const pk::Rect before = RectForPart(pk::ScrollerPart::DecrementPage);
      const float c = static_cast<float>(horizontal ? p.x : p.y);
      const float k = static_cast<float>(horizontal ? before.size.width : before.size.height);
      const float knob = static_cast<float>(knobSize_);
      const double value = ScrollValue();
      if (hit == pk::ScrollerPart::DecrementPage)
        SetScrollValue(value - static_cast<double>((k - c) / knob));
      else
        SetScrollValue(value + static_cast<double>((c - k) / knob));
    }
  }
  return hit;
}

}  // namespace UI
