// What the page-render tests share: small PDF files written by the tests and
// opened by the real document model, the real render services, and a target
// that records what the renderer asks of it while drawing into a bitmap.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Calls.h"
#include "pdview/PageRender.h"

namespace prt {

using pdview::Ptr;

// One page with the given content stream; extra objects (numbered from 5)
// and the page's /Resources dictionary text are optional.
std::string OnePagePdf(const std::string& content, const std::string& resources = "<<>>",
                       const std::vector<std::string>& extraObjects = {}, const std::string& mediaBox = "0 0 200 200",
                       const std::string& catalogExtra = "");

// An open document and its first page, closed at the end.
class TestDoc {
 public:
  explicit TestDoc(const std::string& pdfText);
  ~TestDoc();
  TestDoc(const TestDoc&) = delete;
  TestDoc& operator=(const TestDoc&) = delete;
  bool ok() const { return doc_ && page_; }
  _PDPageRec* page() const { return page_; }
  _PDDocRec* doc() const { return doc_; }
  pdview::ContentW Content() const;

 private:
  std::string path_;
  _PDDocRec* doc_ = nullptr;
  _PDPageRec* page_ = nullptr;
};

// The graphics state of the first element of the page's content.
pdview::GStateW FirstElementGState(const TestDoc& doc);

// Page space (y up, 200 units) onto a 200 x 200 pixel canvas.
inline const SLMatrix kFlip{1, 0, 0, -1, 0, 200};
inline const SLRectI kAll{0, 0, 200, 200};

// Whether no 8-bit channel of two 0xAARRGGBB pixels differs by more than
// `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance = 2);

Ptr<RenderService> Service();
Ptr<PageRenderService> PageService();

// A white ARGB8p bitmap and a software target on it.
struct Canvas {
  Canvas(int width, int height);
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
  int width;
  int height;
  // 0xAARRGGBB as stored (premultiplied).
  uint32_t Pixel(int x, int y) const;
};

// One SetOpacityMask or SetShapeMask call.
struct MaskCall {
  bool shape;
  GMaskMode mode;
  Ptr<GBrush> brush;
};

// What a recording target saw.
struct Record {
  int depth = 0;
  int maxDepth = 0;
  int fills = 0;
  std::vector<SLRectF> fillBounds;  // each filled geometry's bound on the device
  int strokes = 0;
  int clipRects = 0;
  int clipGeometries = 0;
  std::vector<GLayerParams> layers;
  std::vector<float> strokeWidths;
  std::vector<GBlendMode> blendModes;
  std::vector<SLMatrix> concats;
  std::vector<MaskCall> masks;
};

// Forwards every call to a real bitmap target and records it.
Ptr<GRenderTarget> RecordingTarget(const Ptr<GRenderTarget>& inner, Record* record);

// Drawing one page's content through the service onto a target.
int32_t DrawPage(const TestDoc& doc, GRenderTarget* target, const SLRectI& bounds,
                 const PageRenderMonitor& monitor = {nullptr, nullptr, nullptr},
                 PageRenderContext* context = nullptr);

// Annotation rectangles, form boxes and matrices that are not finite or
// have no area, and zooms that are not finite: every caller of the
// placement draws nothing for them.
struct BadPlacement {
  const char* what;
  SLRectF rect;
  SLRectF bbox;
  SLMatrix formMatrix;
  int32_t flags;
  float zoom;
};
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kHuge = 3e38f;
inline const BadPlacement kBadPlacements[] = {
    {"NaN rectangle", {100, 100, kNaN, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"infinite rectangle", {-kInf, 100, 120, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"rectangle without width", {100, 100, 100, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"rectangle without height", {100, 140, 120, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"NaN box", {100, 100, 120, 140}, {0, 0, kNaN, 10}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"infinite box", {100, 100, 120, 140}, {0, 0, 10, kInf}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"box without height", {100, 100, 120, 140}, {0, 0, 10, 0}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    // A flat box turned by its matrix still covers nothing.
    {"flat box turned", {100, 100, 120, 140}, {5, 0, 5, 20}, {0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0}, 0, 1.0f},
    {"NaN matrix", {100, 100, 120, 140}, {0, 0, 10, 10}, {kNaN, 0, 0, 1, 0, 0}, 0, 1.0f},
    {"infinite matrix", {100, 100, 120, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, kInf, 0}, 0, 1.0f},
    {"singular matrix", {100, 100, 120, 140}, {0, 0, 10, 10}, {0, 0, 0, 0, 0, 0}, 0, 1.0f},
    {"fit overflows", {-kHuge, -kHuge, kHuge, kHuge}, {0, 0, 1e-3f, 1e-3f}, {1, 0, 0, 1, 0, 0}, 0, 1.0f},
    // Finite fit, but the turn about the far corner overflows.
    {"NoRotate turn overflows", {0, kHuge / 2, 10, kHuge}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, kAnnotFlagNoRotate,
     1.0f},
    {"NaN zoom", {100, 100, 120, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, kAnnotFlagNoZoom, kNaN},
    {"infinite zoom", {100, 100, 120, 140}, {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0}, kAnnotFlagNoZoom, kInf},
};
// The page turn the rows are drawn at, so that NoRotate turns.
inline constexpr int64_t kBadPlacementRotation = 180;

}  // namespace prt
