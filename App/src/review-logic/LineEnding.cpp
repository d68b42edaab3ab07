/*
 * Answers two lookups that build on each other: a line kind gives a style for either end, and a
 * style with a side gives the filler that draws it. A caller passes the start and end of the pair
 * from GetByType to CreateGeometryFiller, then runs FillGeometry with the whole line. The fillers
 * hold no state, so one instance can serve any number of lines. Tables and atoms are function
 * statics made on first use, so they don't depend on the order in which files initialise their
 * globals.
 */
#include "LineEnding.h"

#include <cmath>
#include <map>
#include <utility>

#include "BaseReviewInputHandler.h"

namespace review {

uint32_t LineKinds::line() {
  static const uint32_t atom = AtomOf("Line");
  return atom;
}
uint32_t LineKinds::arrow() {
  static const uint32_t atom = AtomOf("Arrow");
  return atom;
}
uint32_t LineKinds::doubleArrow() {
  static const uint32_t atom = AtomOf("DoubleArrow");
  return atom;
}

}  // namespace review

uint32_t LineEnding::Types::none() {
  static const uint32_t atom = review::AtomOf("None");
  return atom;
}
uint32_t LineEnding::Types::openArrow() {
  static const uint32_t atom = review::AtomOf("OpenArrow");
  return atom;
}

namespace {

// The open arrow's barbs: ten units long, ten degrees either side of the
// line, from the tip back along it.
constexpr double kBarbLength = 10.0;
constexpr float kBarbDegrees = 10.0f;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// An ending that draws nothing is still an object, so callers can run the filler without a null
// check.
class NoneGeometryFiller : public LineEnding::GeometryFiller {
 public:
  void FillGeometry(GGeometry*, const SL::PointF&, const SL::PointF&) const override {}
};

struct OpenArrowGeometryFillerBaseImpl {
  // Turns base around tip by the given angle and adds the segment from tip to the turned point as
  // a figure of its own. For tip (100, 0) and base (90, 0), 10 degrees gives about (90.15, -1.74)
  // and -10 degrees about (90.15, 1.74).
  static void MakeArrowLine(GGeometry* geometry, const SLPointF& tip, const SLPointF& base, float degrees) {
    const float radians = static_cast<float>(degrees * kRadiansPerDegree);
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    const SLPointF turned{tip.x + c * (base.x - tip.x) - s * (base.y - tip.y),
                          tip.y + s * (base.x - tip.x) + c * (base.y - tip.y)};
    geometry->BeginFigure(&tip);
    geometry->LineTo(&turned);
    geometry->EndFigure();
  }
};

template <bool kAtStart>
class OpenArrowGeometryFillerBase : public LineEnding::GeometryFiller {
 public:
  void FillGeometry(GGeometry* geometry, const SL::PointF& a, const SL::PointF& b) const override {
    // Widening before the subtraction keeps the squares of large float coordinates from
    // overflowing.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction to point along: no arrow.
    if (!geometry || !(length > 0.0) || !std::isfinite(length)) return;
    // The line's direction scaled to the barb length. For a line from (0, 0) to (30, 40) the
    // length is 50 and the step (6, 8), so the base is (6, 8) for the start arrow and (24, 32) for
    // the end arrow. The length of the line drops out: on a line shorter than ten units the base
    // lies beyond the opposite end.
    const double ux = kBarbLength * dx / length, uy = kBarbLength * dy / length;
    const SLPointF tip = kAtStart ? SLPointF{a.x, a.y} : SLPointF{b.x, b.y};
    const SLPointF base = kAtStart ? SLPointF{static_cast<float>(a.x + ux), static_cast<float>(a.y + uy)}
                                   : SLPointF{static_cast<float>(b.x - ux), static_cast<float>(b.y - uy)};
    OpenArrowGeometryFillerBaseImpl::MakeArrowLine(geometry, tip, base, kBarbDegrees);
    OpenArrowGeometryFillerBaseImpl::MakeArrowLine(geometry, tip, base, -kBarbDegrees);
  }
};

using OpenArrowStartPointGeometryFiller = OpenArrowGeometryFillerBase<true>;
using OpenArrowEndPointGeometryFiller = OpenArrowGeometryFillerBase<false>;

// Lets the style table treat both cases alike: a style that looks the same at either end keeps one
// filler, a style that depends on the side keeps two.
class FillerHolder {
 public:
  virtual ~FillerHolder() = default;
  virtual boost::shared_ptr<LineEnding::GeometryFiller> Get(bool atStart) const = 0;
};

class SimpleFillerHolder : public FillerHolder {
 public:
  explicit SimpleFillerHolder(boost::shared_ptr<LineEnding::GeometryFiller> filler) : filler_(std::move(filler)) {}
  boost::shared_ptr<LineEnding::GeometryFiller> Get(bool) const override { return filler_; }

 private:
  boost::shared_ptr<LineEnding::GeometryFiller> filler_;
};

class CompositeFillerHolder : public FillerHolder {
 public:
  CompositeFillerHolder(boost::shared_ptr<LineEnding::GeometryFiller> start,
                        boost::shared_ptr<LineEnding::GeometryFiller> end)
      : start_(std::move(start)), end_(std::move(end)) {}
  boost::shared_ptr<LineEnding::GeometryFiller> Get(bool atStart) const override { return atStart ? start_ : end_; }

 private:
  boost::shared_ptr<LineEnding::GeometryFiller> start_, end_;
};

}  // namespace

const LineEnding& LineEnding::GetByType(uint32_t lineKind) {
  // The first style belongs to the start of the line, the second to the end, so a plain arrow has
  // its tip where the line ends.
  static const std::map<uint32_t, LineEnding> store = {
      {review::LineKinds::line(), {Types::none(), Types::none()}},
      {review::LineKinds::arrow(), {Types::none(), Types::openArrow()}},
      {review::LineKinds::doubleArrow(), {Types::openArrow(), Types::openArrow()}},
  };
  return store.at(lineKind);
}

// Despite the name nothing is made per call: the returned pointer shares the filler that the table
// keeps for the life of the program.
boost::shared_ptr<LineEnding::GeometryFiller> LineEnding::CreateGeometryFiller(uint32_t style, bool atStart) {
  static const std::map<uint32_t, boost::shared_ptr<FillerHolder>> table = {
      {Types::none(), boost::shared_ptr<FillerHolder>(new SimpleFillerHolder(
                          boost::shared_ptr<GeometryFiller>(new NoneGeometryFiller)))},
      {Types::openArrow(),
       boost::shared_ptr<FillerHolder>(
           new CompositeFillerHolder(boost::shared_ptr<GeometryFiller>(new OpenArrowStartPointGeometryFiller),
                                     boost::shared_ptr<GeometryFiller>(new OpenArrowEndPointGeometryFiller)))},
  };
  return table.at(style)->Get(atStart);
}
