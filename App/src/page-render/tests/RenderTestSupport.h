// What the page-render tests share: small PDF files written by the tests and
// opened by the real document model, the real render services, and a target
// that records what the renderer asks of it while drawing into a bitmap.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace prt
