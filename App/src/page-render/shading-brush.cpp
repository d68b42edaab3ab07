// Shadings as brushes: axial and radial ones as gradients sampled from their
// function, triangle and patch meshes as mesh gradients in device space, and
// function-based ones as a bitmap sampled at device pixel centres.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "Calls.h"
#include "Shadings.h"

namespace pdview {

namespace {

// The numbers are those of the PDF ShadingType entry, which PDEShadingGetType answers with and
// Create switches on; they must not be renumbered.
enum ShadingType : int32_t {
  kFunctionBased = 1,
  kAxial = 2,
  kRadial = 3,
  kFreeForm = 4,
  kLattice = 5,
  kCoons = 6,
  kTensor = 7,
};

// Alpha sits in the top byte, so this is full alpha over zero colour. Create paints it for a
// shading whose type it cannot read or does not know.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The colour space families whose components ColorSampler rounds to the nearest of 255 steps.
// Other families go to the conversion as the function gave them.
enum Family : int32_t {
  kDeviceGray = 0,
  kDeviceRGB = 1,
};

Ptr<GBrush> Solid(const Ptr<RenderService>& service, uint32_t argb) {
  GBrush* raw = nullptr;
  service->CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

// Takes over the reference in `raw`, so a caller must not release it afterwards. A null `raw`
// gives an empty brush. `matrix` places the gradient on the device; meshes pass null because their
// vertices are mapped already.
Ptr<GBrush> GradientBrush(const Ptr<RenderService>& service, GGradient* raw, float opacity, const SLMatrix* matrix) {
  const Ptr<GGradient> gradient = Ptr<GGradient>::Attach(raw);
  if (!gradient) return {};
  GBrush* brush = nullptr;
  service->CreateGradientBrush(gradient.get(), opacity, matrix, &brush);
  return Ptr<GBrush>::Attach(brush);
}

// The shading's function evaluated with buffers wide enough for the colour
// space, the function's inputs and its outputs, so that neither side reads or
// writes past them whatever the file declares.
class ColorSampler {
 public:
  // Takes over the reference to `function` that its getter returned.
  ColorSampler(const ShadingW& shading, _PDEFunctionRec* function, int32_t intent) : intent_(intent) {
    _PDEColorSpaceRec* raw = nullptr;
    // A failed read sets the pointer back to null, so that the wrapper below does not take over
    // whatever the call may have left there.
    if (ZUVI_TRY_READ(PDEShadingGetColorSpace, shading.get(), &raw) != PDResultOK) raw = nullptr;
    space_ = ColorSpaceW(raw, true);
    function_ = FunctionW(function, true);
    int32_t components = 1, inputs = 0, outputs = 0;
    // Without a colour space the short circuit leaves the default of one component, and the null
    // handle is not read.
    if (!space_ || ZUVI_TRY_READ(PDEColorSpaceGetNumComponents, space_.get(), &components) != PDResultOK)
      components = 1;
    int32_t family = -1;
    if (space_ && ZUVI_TRY_READ(PDEColorSpaceGetFamily, space_.get(), &family) != PDResultOK) family = -1;
    // Clamping keeps the rounded outputs within outputs_, which holds at least `components` values
    // for these counts. RGB gives 3 and gray 1; a space of any other family gives 0, so the
    // rounding loop in At does not run.
    levels_ = (family == kDeviceGray || family == kDeviceRGB) ? std::clamp(components, 0, 3) : 0;
    if (function_) {
      if (ZUVI_TRY_READ(PDEFunctionGetNumInputs, function_.get(), &inputs) != PDResultOK) inputs = 0;
      if (ZUVI_TRY_READ(PDEFunctionGetNumOutputs, function_.get(), &outputs) != PDResultOK) outputs = 0;
      // A function of absurd width paints like a failed one.
      if (inputs < 0 || outputs < 0 || inputs > kMaxWidth || outputs > kMaxWidth) function_.reset();
    }
    // At least two, because At copies up to two inputs whatever the function declares.
    inputs_.assign(size_t(std::max(inputs, 2)), 0.0f);
    // The wider of the two sides decides: an RGB space with a function of one output gets 3
    // floats, of which the last two stay 0. The lower limit of 1 keeps the buffer from being
    // empty.
    outputs_.assign(size_t(std::clamp(std::max(components, outputs), 1, kMaxWidth)), 0.0f);
  }

  // The colour at the first `count` inputs (1 or 2); further inputs are 0.
  uint32_t At(const float* in, int count) {
    // With no function the outputs keep the zeros from the constructor, so the colour is that of
    // all-zero components at every input.
    if (function_) {
      std::copy(in, in + count, inputs_.begin());
      // The outputs are shared by all calls; clearing them keeps a colour of the previous sample
      // out of components that the function does not write.
      std::fill(outputs_.begin(), outputs_.end(), 0.0f);
      ZUVI_TRY_READ(PDEFunctionExec, function_.get(), inputs_.data(), outputs_.data());
    }
    // A device colour converts by truncating to its level below; a shading
    // takes the nearest level instead, so that a ramp is not a level darker
    // all along. The middle of the level survives the truncation.
    for (int32_t c = 0; c < levels_; ++c) {
      const float v = outputs_[size_t(c)];
      // For example 0.25 is 63.75 levels: it rounds to level 64 and is stored as 64.5 / 255, which
      // truncates back to 64 where the plain value would have given 63. Exact 0 and 1 are left
      // alone, as are values outside that range.
      if (v > 0.0f && v < 1.0f) outputs_[size_t(c)] = (std::floor(v * 255.0f + 0.5f) + 0.5f) / 255.0f;
    }
    uint32_t rgb = 0;
    if (ZUVI_TRY_READ(PDEColorSpaceTransformToRGB, space_.get(), outputs_.data(), intent_, &rgb) != PDResultOK) rgb = 0;
    return rgb;
  }

 private:
  // Bounds both buffers, so that a count declared by the file cannot ask for a huge allocation.
  static constexpr int32_t kMaxWidth = 256;
  ColorSpaceW space_;
  FunctionW function_;
  int32_t intent_;
  int32_t levels_ = 0;  // leading outputs rounded to the nearest level
  // Scratch buffers reused by every call of At, so one sampler must not be used from two threads
  // at once.
  std::vector<float> inputs_;
  std::vector<float> outputs_;
};

// Positions run from 0 to 1 along the gradient and are mapped linearly onto the function's domain:
// with a domain of 2 to 4, position 0.25 samples the function at 2.5. A descending domain works
// the same way, running backwards.
std::vector<GGradientStop> Stops(ColorSampler& sampler, const float domain[2], const std::vector<float>& positions) {
  return RampStops(positions, [&](float t) {
    const float input = domain[0] + (domain[1] - domain[0]) * t;
    return sampler.At(&input, 1);
  });
}

// Start, end and stops stay in the shading's own space and the brush carries `matrix` to the
// device. The matrix is also needed earlier, to choose how many stops the axis deserves at its
// size on the device.
Ptr<GBrush> Axial(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent, float opacity,
                  const SL::Matrix& matrix) {
  _PDEShadingRec* s = shading.get();
  float domain[2] = {0, 1};
  SLPointF start{0, 0}, end{0, 0};
  // Both ends are set again, since a failed read may have written one of them.
  if (ZUVI_TRY_READ(PDEShadingAxialGetDomain, s, domain) != PDResultOK) domain[0] = 0, domain[1] = 1;
  ZUVI_TRY_READ(PDEShadingAxialGetStartPoint, s, &start);
  ZUVI_TRY_READ(PDEShadingAxialGetEndPoint, s, &end);
  const std::vector<float> positions = AxialStopPositions(start, end, matrix);
  // Start and end coincide, so there is no axis and no brush. Leaving here, before the function is
  // fetched, means that there is no reference to give back.
  if (positions.empty()) return {};
  _PDEFunctionRec* function = nullptr;
  if (ZUVI_TRY_READ(PDEShadingAxialGetFunction, s, &function) != PDResultOK) function = nullptr;
  ColorSampler sampler(shading, function, intent);
  const std::vector<GGradientStop> stops = Stops(sampler, domain, positions);
  uint8_t extendStart = 0, extendEnd = 0;
  ZUVI_TRY_READ(PDEShadingAxialGetExtendStart, s, &extendStart);
  ZUVI_TRY_READ(PDEShadingAxialGetExtendEnd, s, &extendEnd);
  // The attributes point into `stops`, which therefore has to outlive the call that creates the
  // gradient.
  const GLinearGradientAttrs attrs{stops.data(), uint32_t(stops.size()), start, end, extendStart != 0,
                                   extendEnd != 0};
  GGradient* raw = nullptr;
  service->CreateLinearGradient(&attrs, &raw);
  return GradientBrush(service, raw, opacity, &matrix);
}

// Like Axial, but with a fixed set of stops that does not depend on the matrix, and without an
// early return for coinciding centres: two circles about one centre still make a ramp between
// their radii.
Ptr<GBrush> Radial(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent, float opacity,
                   const SL::Matrix& matrix) {
  _PDEShadingRec* s = shading.get();
  float domain[2] = {0, 1};
  SLPointF startCenter{0, 0}, endCenter{0, 0};
  float startRadius = 0, endRadius = 0;
  if (ZUVI_TRY_READ(PDEShadingRadialGetDomain, s, domain) != PDResultOK) domain[0] = 0, domain[1] = 1;
  ZUVI_TRY_READ(PDEShadingRadialGetStartPoint, s, &startCenter);
  ZUVI_TRY_READ(PDEShadingRadialGetEndPoint, s, &endCenter);
  ZUVI_TRY_READ(PDEShadingRadialGetStartRadius, s, &startRadius);
  ZUVI_TRY_READ(PDEShadingRadialGetEndRadius, s, &endRadius);
  _PDEFunctionRec* function = nullptr;
  if (ZUVI_TRY_READ(PDEShadingRadialGetFunction, s, &function) != PDResultOK) function = nullptr;
  ColorSampler sampler(shading, function, intent);
  const std::vector<GGradientStop> stops = Stops(sampler, domain, RadialStopPositions());
  uint8_t extendStart = 0, extendEnd = 0;
  ZUVI_TRY_READ(PDEShadingRadialGetExtendStart, s, &extendStart);
  ZUVI_TRY_READ(PDEShadingRadialGetExtendEnd, s, &extendEnd);
  // The order is start circle, then end circle, each as centre and radius.
  const GRadialGradientAttrs attrs{stops.data(), uint32_t(stops.size()), startCenter, startRadius,
                                   endCenter,    endRadius,              extendStart != 0, extendEnd != 0};
  GGradient* raw = nullptr;
  service->CreateRadialGradient(&attrs, &raw);
  return GradientBrush(service, raw, opacity, &matrix);
}

// Along a mesh's edges other renderers agree on filling the pixels whose
// upper right corner the mesh covers, not their centre: a column or row
// that a left or bottom edge reaches into is filled, one that a right or
// top edge reaches into is not, and along a fold the layer on top reaches
// a row further.
// Moving the mesh by this much before the filler takes pixel centres puts
// those corners on the centres; the x offset stops a sixteenth (the
// filler's grid) short of half a pixel, so that a left edge exactly on a
// column boundary still leaves the column before it unfilled.
constexpr double kMeshShiftX = -0.4375;
// Device y grows downwards, so this moves the mesh down. A bottom edge at 20.3 moves to 20.8 and
// takes in the centre of row 20 at 20.5; a top edge at 20.3 moves there too and leaves that row
// out. In x, a left edge at 10 moves to 9.5625, past the centre of column 9 at 9.5.
constexpr double kMeshShiftY = 0.5;

// Maps a point to the device and applies the mesh shift. The sums are done in double and narrowed
// once at the end, so that large offsets which cancel out do not cost the fraction that decides
// which pixels fill.
GMeshVertex Mapped(SLPointF p, uint32_t color, const SL::Matrix& m) {
  const double x = double(m.a) * p.x + double(m.c) * p.y + m.h;
  const double y = double(m.b) * p.x + double(m.d) * p.y + m.v;
  return GMeshVertex{float(x + kMeshShiftX), float(y + kMeshShiftY), color};
}

// Reads `count` vertices through the two accessors and maps each to the device. Every index adds a
// vertex, whatever its reads answer: the callers group vertices by position, in threes or in rows,
// and leaving one out would shift all that follow.
template <class CoordFn, class ColorFn>
std::vector<GMeshVertex> ReadVertices(_PDEShadingRec* s, int32_t count, int32_t intent, const SL::Matrix& m,
                                      CoordFn coord, ColorFn color) {
  std::vector<GMeshVertex> vertices;
  // A negative count would turn into an enormous size in the reserve below.
  if (count <= 0) return vertices;
  vertices.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    SLPointF p{0, 0};
    uint32_t rgb = 0;
    coord(s, i, &p);
    color(s, i, intent, &rgb);
    vertices.push_back(Mapped(p, rgb, m));
  }
  return vertices;
}

// The strip must be in device space with the mesh shift applied, as Mapped leaves it; hence no
// matrix for the brush.
Ptr<GBrush> Mesh(const Ptr<RenderService>& service, const std::vector<GMeshVertex>& strip, float opacity) {
  GGradient* raw = nullptr;
  service->CreateMeshGradient(strip.data(), static_cast<unsigned long>(strip.size()), &raw);
  return GradientBrush(service, raw, opacity, nullptr);
}

// The result is a flat list in which each three vertices in a row are one triangle, the form that
// FreeFormStrip takes.
std::vector<GMeshVertex> FreeFormVertices(_PDEShadingRec* s, int32_t intent, const SL::Matrix& m) {
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDEShadingFreeFormGouraudGetNumVertices, s, &count) != PDResultOK) count = 0;
  return ReadVertices(
      s, count, intent, m,
      [](_PDEShadingRec* sh, int32_t i, SLPointF* p) { ZUVI_TRY_READ(PDEShadingFreeFormGouraudGetVertexCoord, sh, i, p); },
      [](_PDEShadingRec* sh, int32_t i, int32_t in, uint32_t* c) {
        ZUVI_TRY_READ(PDEShadingFreeFormGouraudGetVertexColor, sh, i, in, c);
      });
}

// Also hands back the row length, without which the flat list cannot be cut into rows. A row
// length of zero or less gives no vertices, before any is read.
std::vector<GMeshVertex> LatticeVertices(_PDEShadingRec* s, int32_t intent, const SL::Matrix& m, int32_t* perRow) {
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDEShadingLatticeFormGouraudGetNumVertices, s, &count) != PDResultOK) count = 0;
  if (ZUVI_TRY_READ(PDEShadingLatticeFormGouraudGetVerticesPerRow, s, perRow) != PDResultOK) *perRow = 0;
  if (*perRow <= 0) return {};
  return ReadVertices(
      s, count, intent, m,
      [](_PDEShadingRec* sh, int32_t i, SLPointF* p) {
        ZUVI_TRY_READ(PDEShadingLatticeFormGouraudGetVertexCoord, sh, i, p);
      },
      [](_PDEShadingRec* sh, int32_t i, int32_t in, uint32_t* c) {
        ZUVI_TRY_READ(PDEShadingLatticeFormGouraudGetVertexColor, sh, i, in, c);
      });
}

std::vector<PatchInput> ReadPatches(_PDEShadingRec* s, int32_t intent, const SL::Matrix& m) {
  int32_t count = 0;
  if (ZUVI_TRY_READ(PDEShadingPatchMeshGetNumPatches, s, &count) != PDResultOK) count = 0;
  std::vector<PatchInput> patches;
  if (count <= 0) return patches;
  patches.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    PatchInput patch{};
    SLPointF points[16] = {};
    // A patch whose points cannot be read is skipped whole. Unlike the vertices of a triangle
    // list, patches do not depend on each other's position, so the rest stay right.
    if (ZUVI_TRY_READ(PDEShadingPatchMeshGetPatchCoords, s, i, points) != PDResultOK) continue;
    ZUVI_TRY_READ(PDEShadingPatchMeshGetPatchColors, s, i, intent, patch.colors);
    for (int k = 0; k < 16; ++k) {
      // The points go to the device here, since Mesh gives its brush no matrix. The colour passed
      // is a filler that is dropped; the patch's colours were read above.
      const GMeshVertex v = Mapped(points[k], 0, m);
      patch.points[k] = SLPointF{v.x, v.y};
    }
    patches.push_back(patch);
  }
  return patches;
}

// Works backwards from the device: each cell of a grid over the visible part of the domain is
// taken back through the inverse matrix and its colour sampled there. Where nothing can be shown
// it returns a fully transparent brush, not an empty one, so that a caller does not take it for a
// missing brush.
Ptr<GBrush> FunctionBased(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent, float opacity,
                          const SL::Matrix& matrix, const SLRectI* bounds) {
  _PDEShadingRec* s = shading.get();
  float xDomain[2] = {0, 1}, yDomain[2] = {0, 1};
  SLMatrix own = SL::Matrix();
  if (ZUVI_TRY_READ(PDEShadingFunctionBasedGetXDomain, s, xDomain) != PDResultOK) xDomain[0] = 0, xDomain[1] = 1;
  if (ZUVI_TRY_READ(PDEShadingFunctionBasedGetYDomain, s, yDomain) != PDResultOK) yDomain[0] = 0, yDomain[1] = 1;
  if (ZUVI_TRY_READ(PDEShadingFunctionBasedGetMatrix, s, &own) != PDResultOK) own = SL::Matrix();
  // The left factor applies first: the domain goes through the shading's own matrix and then
  // through the caller's.
  const SL::Matrix toDevice = SL::Matrix(own) * matrix;
  SampleGrid grid;
  SL::Matrix inverse;
  // The short circuit matters: `bounds` is dereferenced only once it is known not to be null. The
  // function has not been fetched yet, so returning leaves no reference behind.
  if (!bounds || !FunctionSampleGrid(xDomain, yDomain, toDevice, *bounds, &grid) || !toDevice.Invert(&inverse))
    return Solid(service, 0);

  _PDEFunctionRec* function = nullptr;
  if (ZUVI_TRY_READ(PDEShadingFunctionBasedGetFunction, s, &function) != PDResultOK) function = nullptr;
  ColorSampler sampler(shading, function, intent);

  // One transparent sample all round, so that the clamped edges of the
  // brush stay transparent outside the box.
  const int32_t width = grid.width + 2, height = grid.height + 2;
  GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8, 96.0f, 96.0f};
  GBitmap* rawBitmap = nullptr;
  service->CreateBitmap(&attrs, &rawBitmap);
  const Ptr<GBitmap> bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  if (!bitmap) return Solid(service, 0);
  {
    // The lock lives in its own block, so that it ends before the bitmap is handed to the brush
    // below.
    const AutoBitmapLock lock(bitmap, GLockMode_Write);
    const GLockedData& data = lock.Data();
    // A domain may be given in descending order, so its ends are sorted for the test against each
    // sample point.
    const float xLo = std::min(xDomain[0], xDomain[1]), xHi = std::max(xDomain[0], xDomain[1]);
    const float yLo = std::min(yDomain[0], yDomain[1]), yHi = std::max(yDomain[0], yDomain[1]);
    for (int32_t row = 0; row < height; ++row) {
      // The stride counts bytes, so the row is found before the cast to pixels. The product is
      // done in 64 bits to keep a large bitmap from overflowing it.
      auto* out = reinterpret_cast<uint32_t*>(data.bits + int64_t(row) * data.stride);
      for (int32_t col = 0; col < width; ++col) {
        uint32_t argb = 0;
        if (row > 0 && col > 0 && row <= grid.height && col <= grid.width) {
          // Column 1 is the first grid cell, so subtracting a half gives cell centres: with left
          // 100 and a step of 1, column 1 samples at 100.5; with a step of 2, at 101.
          const double dx = grid.left + (col - 0.5) * grid.stepX;
          const double dy = grid.top + (row - 0.5) * grid.stepY;
          const float point[2] = {float(inverse.a * dx + inverse.c * dy + inverse.h),
                                  float(inverse.b * dx + inverse.d * dy + inverse.v)};
          // The grid covers the upright box around the mapped domain. For a rotated or skewed
          // domain the corners of that box lie outside it and have to stay transparent.
          if (point[0] >= xLo && point[0] <= xHi && point[1] >= yLo && point[1] <= yHi)
            argb = 0xFF000000u | sampler.At(point, 2);
        }
        // Written for every pixel, border included, so the result does not depend on what a new
        // bitmap contains.
        out[col] = argb;
      }
    }
  }
  // With more than a pixel per cell the samples are blended to hide the cells. At one cell per
  // pixel the nearest sample is already the exact one for that pixel.
  const bool coarse = grid.stepX > 1.0 || grid.stepY > 1.0;
  const GBitmapBrushAttrs brushAttrs{coarse ? GInterpolationMode_Linear : GInterpolationMode_Nearest,
                                     GExtendMode_Clamp, GExtendMode_Clamp};
  // Bitmap pixel (1, 1) is the grid's first cell.
  const SLMatrix place{float(grid.stepX),
                       0,
                       0,
                       float(grid.stepY),
                       float(grid.left - grid.stepX),
                       float(grid.top - grid.stepY)};
  // The brush takes `place` and not `matrix`, because the samples were laid out in device space.
  GBrush* brush = nullptr;
  service->CreateBitmapBrush(bitmap.get(), opacity, &brushAttrs, &place, &brush);
  return Ptr<GBrush>::Attach(brush);
}

}  // namespace

// Evenly spaced stops, about one interval for each pixel that the axis crosses on the device and
// at most 511. An axis 64 units long along x under an identity matrix gives 64 intervals and 65
// positions; one of 1000 units is cut to 511 intervals. Coinciding ends give an empty list, which
// Axial turns into no brush.
std::vector<float> AxialStopPositions(SLPointF start, SLPointF end, const SL::Matrix& matrix) {
  if (start.x == end.x && start.y == end.y) return {};
  const float dx = end.x - start.x, dy = end.y - start.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float c = std::cos(std::atan2(dy, dx)), s = std::sin(std::atan2(dy, dx));
  // (0, 0) onto the start and (1, 0) onto the end, then onto the device.
  const SL::Matrix frame = SL::Matrix(len * c, len * s, -len * s, len * c, start.x, start.y) * matrix;
  SL::Matrix inverse;
  // A matrix that flattens the axis frame cannot be inverted. The identity stands in, which makes
  // the width below 1 and gives just the two end stops.
  if (!frame.Invert(&inverse)) inverse = SL::Matrix();
  const SL::RectF unit = inverse.MapRect(SL::RectF(0, 0, 1, 1));
  // How much of the axis, as a fraction of its length, one device pixel spans; its reciprocal is
  // the number of pixels along the axis.
  const double w = double(unit.Right()) - double(unit.Left());
  int n = 1;
  // The minimum is taken before the cast, since a tiny width would give a quotient too large for
  // an int.
  if (w > 0 && std::isfinite(w)) n = int(std::min(511.0, std::ceil(1.0 / w)));
  n = std::max(n, 1);
  std::vector<float> positions;
  positions.reserve(size_t(n) + 1);
  for (int i = 0; i <= n; ++i) positions.push_back(float(i) / float(n));
  return positions;
}

// Dividing by one less than the count puts the last stop exactly at 1; the count therefore has to
// be at least 2.
std::vector<float> RadialStopPositions() {
  std::vector<float> positions;
  positions.reserve(kRadialStops);
  for (int i = 0; i < kRadialStops; ++i) positions.push_back(float(i) / float(kRadialStops - 1));
  return positions;
}

namespace {

// The largest difference in any one of the four bytes, alpha included, from 0 to 255: 0xFF102030
// against 0xFF182030 gives 8.
int ColourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)));
  return d;
}

}  // namespace

// Samples a colour at each position, then adds up to two stops between neighbours whose colours
// jump, so that a hard edge in the function is not smeared over the whole interval. Positions must
// ascend; the result then ascends too and keeps every original stop.
std::vector<GGradientStop> RampStops(const std::vector<float>& positions, const std::function<uint32_t(float)>& colorAt) {
  std::vector<GGradientStop> stops;
  stops.reserve(positions.size());
  for (const float t : positions) stops.push_back(GGradientStop{t, colorAt(t)});
  std::vector<GGradientStop> out;
  out.reserve(stops.size());
  for (size_t i = 0; i < stops.size(); ++i) {
    out.push_back(stops[i]);
    if (i + 1 == stops.size()) break;
    const int step = ColourDistance(stops[i].color, stops[i + 1].color);
    // Small steps are left to the gradient's own blending between the two stops.
    if (step <= kRampJump) continue;
    // Halve the interval towards the larger change: a function that jumps
    // keeps its whole step inside the last interval, a steep but continuous
    // one leaves only a sliver of it there.
    double lo = stops[i].offset, hi = stops[i + 1].offset;
    uint32_t before = stops[i].color, after = stops[i + 1].color;
    // Offsets are stored as floats, so the search also ends once the two ends, or the middle and
    // one end, are the same float.
    for (int k = 0; k < kRampJumpHalvings && float(lo) < float(hi); ++k) {
      const double mid = 0.5 * (lo + hi);
      if (float(mid) == float(lo) || float(mid) == float(hi)) break;
      const uint32_t c = colorAt(float(mid));
      // With black below 0.3 and white above, on 0 to 1: the middle 0.5 is white, so hi moves
      // there; 0.25 is black, so lo moves there; 0.375 is white again. The two ends close in on
      // 0.3 with the full step between them.
      if (ColourDistance(before, c) >= ColourDistance(c, after)) {
        hi = mid;
        after = c;
      } else {
        lo = mid;
        before = c;
      }
    }
    // If less than half of the step is left in the final interval, the change was spread out and
    // the plain stops describe it well enough. A straight ramp ends here, while a true jump still
    // has its whole step.
    if (2 * ColourDistance(before, after) < step) continue;
    // An end that the search did not move is already a stop of its own and is not added twice.
    if (float(lo) > stops[i].offset) out.push_back(GGradientStop{float(lo), before});
    if (float(hi) < stops[i + 1].offset) out.push_back(GGradientStop{float(hi), after});
  }
  return out;
}

// Joins separate triangles into one strip by doubling the first and last vertex of each: A B C
// becomes A A B C C. In a strip every three neighbours form a triangle, so A B C is drawn, while A
// A B, B C C and those linking to the next triangle have no area.
std::vector<GMeshVertex> FreeFormStrip(const std::vector<GMeshVertex>& triangles) {
  std::vector<GMeshVertex> strip;
  strip.reserve(triangles.size() / 3 * 5);
  // One or two vertices left over at the end are dropped: 7 vertices make two triangles and 10
  // strip entries.
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    strip.push_back(triangles[i]);
    strip.push_back(triangles[i]);
    strip.push_back(triangles[i + 1]);
    strip.push_back(triangles[i + 2]);
    strip.push_back(triangles[i + 2]);
  }
  return strip;
}

// Zigzags between each pair of neighbouring rows, doubling the first and last vertex of the band
// so that the step to the next band has no area. Three rows of 3 vertices give two bands of 8
// entries. An incomplete last row is dropped by the division.
std::vector<GMeshVertex> LatticeStrip(const std::vector<GMeshVertex>& vertices, int32_t perRow) {
  std::vector<GMeshVertex> strip;
  if (perRow <= 0) return strip;
  const size_t m = size_t(perRow);
  const size_t rows = vertices.size() / m;
  // Besides having nothing to draw, no rows at all would make the unsigned `rows - 1` below wrap
  // round.
  if (rows < 2) return strip;
  strip.reserve((rows - 1) * (2 * m + 2));
  for (size_t r = 1; r < rows; ++r) {
    const GMeshVertex* previous = &vertices[(r - 1) * m];
    const GMeshVertex* current = &vertices[r * m];
    strip.push_back(previous[0]);
    for (size_t j = 0; j < m; ++j) {
      strip.push_back(previous[j]);
      strip.push_back(current[j]);
    }
    strip.push_back(current[m - 1]);
  }
  return strip;
}

// Finds the device box of the domain, cuts it to `bounds` and divides it into cells, one for each
// pixel unless that exceeds kMaxShadingSamples. It returns false, with `grid` untouched, if a
// corner is not a number or nothing lies within the bounds.
bool FunctionSampleGrid(const float xDomain[2], const float yDomain[2], const SL::Matrix& toDevice,
                        const SLRectI& bounds, SampleGrid* grid) {
  // The domain's corners onto the device, in double precision: a domain of
  // 1e30 must not turn into infinities before it is cut to the bounds.
  double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const float x : {xDomain[0], xDomain[1]})
    for (const float y : {yDomain[0], yDomain[1]}) {
      const double dx = double(toDevice.a) * x + double(toDevice.c) * y + toDevice.h;
      const double dy = double(toDevice.b) * x + double(toDevice.d) * y + toDevice.v;
      // Tested explicitly, because std::min and std::max as used below would pass over a NaN and
      // keep the other corners' box.
      if (std::isnan(dx) || std::isnan(dy)) return false;
      left = std::min(left, dx), right = std::max(right, dx);
      top = std::min(top, dy), bottom = std::max(bottom, dy);
    }
  // Rounding outwards to whole pixels makes the cell centres fall on pixel centres when the step
  // is 1.
  left = std::max(std::floor(left), double(bounds.left));
  top = std::max(std::floor(top), double(bounds.top));
  right = std::min(std::ceil(right), double(bounds.right));
  bottom = std::min(std::ceil(bottom), double(bounds.bottom));
  if (!(right > left) || !(bottom > top)) return false;
  const double pixels = (right - left) * (bottom - top);
  double scale = 1.0;
  // The square root shares the reduction between both directions: four times too many pixels give
  // a scale of 2, which halves width and height.
  if (pixels > double(kMaxShadingSamples)) scale = std::sqrt(pixels / double(kMaxShadingSamples));
  // The small subtraction keeps rounding in the division from adding a cell when the quotient
  // should be whole.
  grid->width = std::max(1, int32_t(std::ceil((right - left) / scale - 1e-9)));
  grid->height = std::max(1, int32_t(std::ceil((bottom - top) / scale - 1e-9)));
  grid->left = left;
  grid->top = top;
  // Taken from the rounded cell count, not from the scale, so that the cells fill the box exactly:
  // 101 pixels at a scale of 2 become 51 cells of about 1.98 pixels.
  grid->stepX = (right - left) / grid->width;
  grid->stepY = (bottom - top) / grid->height;
  return true;
}

namespace ShadingBrushCreator {

// Chooses the brush by shading type. Only the function-based type uses `bounds`, and without them
// it paints nothing. The result can be empty, for instance for an axial shading without length, so
// callers have to check it.
Ptr<GBrush> Create(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent, float opacity,
                   const SL::Matrix& matrix, const RenderMonitor*, const SLRectI* bounds) {
  int32_t type = 0;
  if (!shading || ZUVI_TRY_READ(PDEShadingGetType, shading.get(), &type) != PDResultOK) type = 0;
  // For a null shading the type is 0, which leads to the default case, where this handle is not
  // used.
  _PDEShadingRec* s = shading.get();
  switch (type) {
    case kFunctionBased:
      return FunctionBased(service, shading, intent, opacity, matrix, bounds);
    case kAxial:
      return Axial(service, shading, intent, opacity, matrix);
    case kRadial:
      return Radial(service, shading, intent, opacity, matrix);
    case kFreeForm:
      return Mesh(service, FreeFormStrip(FreeFormVertices(s, intent, matrix)), opacity);
    case kLattice: {
      int32_t perRow = 0;
      // A statement of its own, since it fills `perRow`: within one call expression the order in
      // which the arguments are evaluated would not be fixed.
      const std::vector<GMeshVertex> vertices = LatticeVertices(s, intent, matrix, &perRow);
      return Mesh(service, LatticeStrip(vertices, perRow), opacity);
    }
    // Both patch kinds are read as 16 points each, so they share one path.
    case kCoons:
    case kTensor:
      return Mesh(service, SubdividePatches(ReadPatches(s, intent, matrix)), opacity);
    default:
      return Solid(service, kOpaqueBlack);
  }
}

}  // namespace ShadingBrushCreator

namespace DrawUtils {
Ptr<GBrush> CreateBrushFromShading(const Ptr<RenderService>& service, const ShadingW& shading, int32_t intent,
                                   float opacity, const SL::Matrix& matrix, const SLRectI* bounds) {
  return ShadingBrushCreator::Create(service, shading, intent, opacity, matrix, nullptr, bounds);
}
}  // namespace DrawUtils

}  // namespace pdview
