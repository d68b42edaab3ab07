// Tiling patterns and soft masks: how tilings are planned, the bitmaps and
// brushes they make, where a soft mask's cache lands and what its transfer
// function does, and what reaches the pixels of small pages the tests write.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Nesting.h"
#include "RenderTestSupport.h"
#include "Stages.h"

using prt::Canvas;
using prt::kAll;
using prt::kFlip;
using prt::Near;
using prt::Record;
using prt::TestDoc;
using pdview::Ptr;

namespace {

// Opaque colours as 0xAARRGGBB, the layout that the pixel probes and the recorded solid brushes
// are compared in.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Wraps both plain structs in SL::Matrix so that its operator== does the comparing.
bool SameMatrix(const SLMatrix& a, const SLMatrix& b) { return SL::Matrix(a) == SL::Matrix(b); }

// Builds the body of a PDF stream object. /Length is counted from the data, so a test can change a
// cell's operators freely: "0 0 5 5 re f" gives /Length 12. The line break before endstream is not
// part of that count.
std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// ------------------------------------------------- a render service that records

struct BrushMade {
  // Tells which creation call made the brush, and so which of the fields below were filled in; the
  // others keep their defaults.
  enum Kind { kSolid, kBitmap, kGradient } kind = kSolid;
  // Set for brushes made by CreateSolidBrushARGB. It stays 0 for those made from a GColor, whose
  // components are not converted.
  uint32_t argb = 0;
  float opacity = 1.0f;
  GBitmapBrushAttrs attrs{};
  // Separates a call that passed no matrix from one that passed the identity; matrix holds the
  // identity in both cases.
  bool hasMatrix = false;
  SLMatrix matrix = SL::Matrix();
  // Kept with the record so that a test can read the brush's pixels after the drawing has
  // finished.
  Ptr<GBitmap> bitmap;
  Ptr<GBrush> brush;
};

// What a RecordingServiceImpl saw, in call order. The record belongs to the test, which reads it
// once drawing is over.
struct ServiceRecord {
  std::vector<BrushMade> brushes;
  std::vector<GBitmapAttrs> bitmaps;
  // Looks a brush up by identity, not by its attributes, so two brushes made alike stay distinct.
  // Gives null for a brush that did not come from the recording service. The result points into
  // the vector, so it holds only until another brush is recorded.
  const BrushMade* Find(const Ptr<GBrush>& brush) const {
    for (const BrushMade& b : brushes)
      if (b.brush.get() == brush.get()) return &b;
    return nullptr;
  }
  // The brushes of one kind in the order they were made. Like Find, it hands out pointers into the
  // vector, so call it after drawing and not in between.
  std::vector<const BrushMade*> Of(BrushMade::Kind kind) const {
    std::vector<const BrushMade*> out;
    for (const BrushMade& b : brushes)
      if (b.kind == kind) out.push_back(&b);
    return out;
  }
};

// A render service that passes each call on to a real one, so drawing gives real pixels, and notes
// bitmap requests and created brushes on the way. The return codes and out pointers are those of
// the inner service.
class RecordingServiceImpl : public SOImpl::CppRenderServiceBase<RecordingServiceImpl> {
 public:
  // The record is borrowed: it has to outlive this service and whatever still creates brushes
  // through it.
  RecordingServiceImpl(Ptr<RenderService> inner, ServiceRecord* record) : in(std::move(inner)), rec(record) {}
  int32_t CreateNSViewRenderTarget(void* v, GRuntimeMode m, GRenderTarget** out) {
    return in->CreateNSViewRenderTarget(v, m, out);
  }
  int32_t CreateBitmapRenderTarget(GBitmap* b, GRuntimeMode m, GRenderTarget** out) {
    return in->CreateBitmapRenderTarget(b, m, out);
  }
  int32_t CreateBitmap(const GBitmapAttrs* a, GBitmap** out) {
    // Noted before the call, so a request that the inner service refuses is in the list too.
    // Brushes differ: Keep lists them after success.
    if (a) rec->bitmaps.push_back(*a);
    return in->CreateBitmap(a, out);
  }
  int32_t CreateBitmapFromFile(const wchar_t* p, GBitmap** out) { return in->CreateBitmapFromFile(p, out); }
  int32_t CreateBitmapFromMemory(const void* d, unsigned long n, GBitmap** out) {
    return in->CreateBitmapFromMemory(d, n, out);
  }
  int32_t CreateGeometry(GGeometry** out) { return in->CreateGeometry(out); }
  int32_t CreateLinearGradient(const GLinearGradientAttrs* a, GGradient** out) {
    return in->CreateLinearGradient(a, out);
  }
  int32_t CreateRadialGradient(const GRadialGradientAttrs* a, GGradient** out) {
    return in->CreateRadialGradient(a, out);
  }
  int32_t CreateMeshGradient(const GMeshVertex* v, unsigned long n, GGradient** out) {
    return in->CreateMeshGradient(v, n, out);
  }
  // Recorded with the defaults, a solid brush with argb 0. A test that filters out kBlack
  // therefore still sees a brush made this way.
  int32_t CreateSolidBrush(const GColor* c, GBrush** out) { return Keep(in->CreateSolidBrush(c, out), out, {}); }
  int32_t CreateSolidBrushARGB(unsigned int argb, GBrush** out) {
    BrushMade made;
    made.argb = argb;
    return Keep(in->CreateSolidBrushARGB(argb, out), out, made);
  }
  // The attributes and the matrix may be null and are copied only when given; the inner service
  // still gets the pointers exactly as the caller passed them.
  int32_t CreateBitmapBrush(GBitmap* b, float o, const GBitmapBrushAttrs* a, const SLMatrix* m, GBrush** out) {
    BrushMade made;
    made.kind = BrushMade::kBitmap;
    made.opacity = o;
    if (a) made.attrs = *a;
    made.hasMatrix = m != nullptr;
    if (m) made.matrix = *m;
    made.bitmap = Ptr<GBitmap>(b);
    return Keep(in->CreateBitmapBrush(b, o, a, m, out), out, made);
  }
  // Of a gradient brush the record holds the kind and the opacity; the gradient and the matrix are
  // passed on without being noted.
  int32_t CreateGradientBrush(GGradient* g, float o, const SLMatrix* m, GBrush** out) {
    BrushMade made;
    made.kind = BrushMade::kGradient;
    made.opacity = o;
    return Keep(in->CreateGradientBrush(g, o, m, out), out, made);
  }
  int32_t CreatePalette(const unsigned int* c, unsigned long n, GPalette** out) { return in->CreatePalette(c, n, out); }
  int32_t CreateRegion(GRegion** out) { return in->CreateRegion(out); }
  int32_t CreateRegionFromRect(const SLRectI* r, GRegion** out) { return in->CreateRegionFromRect(r, out); }
  int32_t CreateFontFace(const wchar_t* n, GFontStyle s, float size, GFont** out) {
    return in->CreateFontFace(n, s, size, out);
  }

 private:
  // Runs after the inner call, because that call is evaluated as this function's first argument;
  // *out is filled by then. A failed call or a null result leaves no entry, so each recorded brush
  // is non-null and Find cannot match a null pointer.
  int32_t Keep(int32_t code, GBrush** out, BrushMade made) {
    if (code == 0 && out && *out) {
      made.brush = Ptr<GBrush>(*out);
      rec->brushes.push_back(made);
    }
    return code;
  }
  Ptr<RenderService> in;
  ServiceRecord* rec;
};

// Wraps the shared test service. Each call gives a new wrapper, so tests with records of their own
// do not mix.
Ptr<RenderService> RecordingService(ServiceRecord* record) {
  Ptr<RenderService> s;
  s = RecordingServiceImpl::CreateInstance(prt::Service(), record);
  return s;
}

// One pixel of a bitmap as 0xAARRGGBB, or the byte of a one-byte format.
uint32_t PixelOf(const Ptr<GBitmap>& bitmap, int x, int y) {
  GPixelFormat format{};
  bitmap->GetPixelFormat(&format);
  // Starts at 0 so that a one-byte format, which fills just the first byte, gives a plain value of
  // 0 to 255 on a little-endian machine, and a copy that writes nothing reads as 0.
  uint32_t p = 0;
  const int32_t bytes = (format == GPixelFormat_L8 || format == GPixelFormat_A8) ? 1 : 4;
  GLockedData data{reinterpret_cast<uint8_t*>(&p), bytes, bytes};
  // The rectangle's right and bottom edges are exclusive, so this covers exactly one pixel.
  const SLRectI one{x, y, x + 1, y + 1};
  bitmap->CopyToMemory(&one, &data);
  return p;
}

// Gives 0 by 0 if the bitmap does not write a size.
SLSizeI SizeOf(const Ptr<GBitmap>& bitmap) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  return size;
}

// A page whose content fills with pattern /P0 (object 5), drawn onto a
// recording target and service.
struct Drawn {
  Canvas canvas{200, 200};
  Record record;
  ServiceRecord service;
  // Stays false when the test document does not open. Tests assert it first, since an untouched
  // white canvas would satisfy the white probes.
  bool ok = false;
  // Turns a page coordinate, y upwards, into a canvas row, y downwards. Page pixel (50, 50) is row
  // 149, and page row 0 is the bottom row 199.
  uint32_t At(int x, int y) const { return canvas.Pixel(x, 199 - y); }  // page space
};

void DrawOnto(Drawn& out, const std::string& content, const std::string& resources,
              const std::vector<std::string>& objects) {
  TestDoc doc(prt::OnePagePdf(content, resources, objects));
  if (!doc.ok()) return;
  const auto target = prt::RecordingTarget(out.canvas.target, &out.record);
  // Set before the context is made and anything is drawn: it turns the page's upward y into the
  // canvas's downward y. The expected device matrices in the tests include this flip.
  target->SetCTM(&kFlip);
  pdview::DrawContext context(RecordingService(&out.service), target, pdview::OCConfigW(), &kAll);
  pdview::ContentView::Draw(context, doc.Content(), nullptr, nullptr);
  out.ok = true;
}

// A tiling pattern object. The caller's entries supply the paint type, box, steps and matrix; the
// resources matter for cells that name patterns or properties of their own.
std::string Tiling(const std::string& entries, const std::string& cell, const std::string& resources = "<< >>") {
  return Stream("/PatternType 1 /TilingType 1 /Resources " + resources + " " + entries, cell);
}

// /P0 refers to object 5, the first of the objects handed to DrawOnto, so the pattern has to come
// first in that list. /CS0 is for uncoloured patterns: its base space says how to read the
// operands before the name, as in "0 0 1 /P0 scn" for blue.
const std::string kPatternResources = "<< /Pattern << /P0 5 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>";

// ------------------------------------------------------------ tile planning

TEST(TilingPlan, SmallOnlyWhereTheCellRepeatsExactly) {
  // The area to be filled. With the steps it decides the number of cells: steps of 0.5 make 600 by
  // 600, or 360,000, which is past the cell limit.
  const SL::RectF page(0, 0, 300, 300);
  // A small plan is one bitmap of whole pixels that repeats by itself, so its size is the step:
  // the box 2..5 with steps 10 and 20 gives 10 by 20, with empty space around the box. A box that
  // starts below 0 or passes the step would spill into neighbouring cells, and a step of 10.5 has
  // no whole-pixel period. With a step of 0 the box's own size, 10, is expected instead.
  struct Row {
    const char* what;
    SL::RectF bbox;
    float xStep, yStep;
    SL::RectF area;
    bool small;
    int32_t width, height;
  } rows[] = {
      {"whole steps holding the box", SL::RectF(0, 0, 10, 10), 10, 10, page, true, 10, 10},
      {"negative steps are their magnitude", SL::RectF(0, 0, 10, 10), -10, -10, page, true, 10, 10},
      {"a box smaller than the steps", SL::RectF(2, 2, 5, 5), 10, 20, page, true, 10, 20},
      {"fractional steps drift", SL::RectF(0, 0, 10, 10), 10.5f, 10.5f, page, false, 0, 0},
      {"a box at a negative origin", SL::RectF(-5, -5, 5, 5), 10, 10, page, false, 0, 0},
      {"a box larger than the steps", SL::RectF(0, 0, 15, 15), 10, 10, page, false, 0, 0},
      {"exactly 1024 wide is small", SL::RectF(0, 0, 1024, 10), 1024, 10, page, true, 1024, 10},
      {"1024.5 wide is large", SL::RectF(0, 0, 1024.5f, 10), 1024.5f, 10, page, false, 0, 0},
      {"a step of 2000 is large", SL::RectF(0, 0, 10, 10), 2000, 10, page, false, 0, 0},
      // Past the cell limit the cell is drawn once even where it drifts.
      {"tiny steps over the cell limit", SL::RectF(0, 0, 0.5f, 0.5f), 0.5f, 0.5f, page, true, 1, 1},
      {"a step of 0 has no lattice", SL::RectF(0, 0, 10, 10), 0, 10, page, true, 10, 10},
      {"a NaN step is 0", SL::RectF(0, 0, 10, 10), kNaN, 10, page, true, 10, 10},
      {"a large cell stays large past the limit", SL::RectF(0, 0, 2000, 1), 0.001f, 0.001f, page, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const pdview::TilePlan plan = pdview::PlanTiles(r.bbox, r.xStep, r.yStep, r.area);
    EXPECT_EQ(plan.small, r.small);
    // The rows for large plans carry 0 by 0 as filler; the size is compared for small plans alone.
    if (r.small) {
      EXPECT_EQ(plan.width, r.width);
      EXPECT_EQ(plan.height, r.height);
    }
  }
}

TEST(TilingPlan, CellsWhoseBoxReachesIntoTheArea) {
  // The count is a double so that it can be infinite: a zero step or an area that is not finite
  // has no countable lattice.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The count is the product of the columns and rows whose boxes overlap the area. The area 5..25
  // meets the cells at 0, 10 and 20, so 3 by 3 is 9. A box of -5..5 counts from cell 0 to cell 10,
  // 11 each way, 121. A box 30 wide reaches 0..10 from the cells at -20, -10 and 0. Sharing just
  // an edge does not count.
  struct Row {
    const char* what;
    SL::RectF bbox;
    float xStep, yStep;
    SL::RectF area;
    double cells;
  } rows[] = {
      {"ten by ten", SL::RectF(0, 0, 10, 10), 10, 10, SL::RectF(0, 0, 100, 100), 100},
      {"partly covered cells count", SL::RectF(0, 0, 10, 10), 10, 10, SL::RectF(5, 5, 25, 25), 9},
      // Cells at -5..5 and 95..105 reach in from outside.
      {"boxes reaching in from outside", SL::RectF(-5, -5, 5, 5), 10, 10, SL::RectF(0, 0, 100, 100), 121},
      {"a box touching the area only along an edge", SL::RectF(0, 0, 10, 10), 10, 10, SL::RectF(10, 10, 20, 20), 1},
      {"a box wider than the step", SL::RectF(0, 0, 30, 10), 10, 10, SL::RectF(0, 0, 10, 10), 3},
      {"a step of 0", SL::RectF(0, 0, 10, 10), 0, 10, SL::RectF(0, 0, 100, 100), kInf},
      {"an area that is not finite", SL::RectF(0, 0, 10, 10), 10, 10, SL::RectF(0, 0, kNaN, 100), kInf},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Compared exactly: infinity equals itself, while a check by difference would have to deal
    // with infinity minus infinity, which is NaN.
    EXPECT_EQ(pdview::TileCellCount(r.bbox, r.xStep, r.yStep, r.area), r.cells);
  }
}

// --------------------------------------------------------- brushes and bitmaps

TEST(TilingBrushes, BitmapsBrushKindsAndMatrices) {
  // Each row fixes the one bitmap brush that a fill should make. A small cell's bitmap is in
  // pattern units, so its brush carries the pattern matrix followed by the page flip: [2 0 0 2 5
  // 5] becomes 2, -2 with y offset 200 - 5 = 195. A large tiling is drawn into a bitmap of device
  // pixels over the path, so its matrix is just the move to the path's corner.
  struct Row {
    const char* what;
    std::string entries;
    std::string fill;  // colour operators before the path
    int32_t bitmapWidth, bitmapHeight;
    // Linear for small cells, whose bitmap the matrix may scale; nearest for large ones, whose
    // pixels lie one to one on the device's.
    GInterpolationMode interpolation;
    SLMatrix matrix;
    // True where the pattern is uncoloured: the cell then acts as an alpha shape mask, and the
    // colour is painted through it.
    bool shape;
  } rows[] = {
      {"coloured small cell", "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [2 0 0 2 5 5]",
       "/Pattern cs /P0 scn", 10, 10, GInterpolationMode_Linear, SLMatrix{2, 0, 0, -2, 5, 195}, false},
      {"uncoloured small cell", "/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10", "/CS0 cs 0 0 1 /P0 scn", 10,
       10, GInterpolationMode_Linear, kFlip, true},
      // The path 20 20 100 100 covers device pixels 20..120 by 80..180.
      {"a large step", "/PaintType 1 /BBox [0 0 10 10] /XStep 2000 /YStep 10", "/Pattern cs /P0 scn", 100, 100,
       GInterpolationMode_Nearest, SLMatrix{1, 0, 0, 1, 20, 80}, false},
      {"fractional steps", "/PaintType 1 /BBox [0 0 10 10] /XStep 10.5 /YStep 10.5", "/Pattern cs /P0 scn", 100, 100,
       GInterpolationMode_Nearest, SLMatrix{1, 0, 0, 1, 20, 80}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drawn drawn;
    // The cell sets no colour, so it fills with the initial black. That lets the check on solid
    // brushes below tell the cell's own brush from the paint of an uncoloured pattern.
    DrawOnto(drawn, r.fill + " 20 20 100 100 re f", kPatternResources, {Tiling(r.entries, "0 0 5 5 re f")});
    ASSERT_TRUE(drawn.ok);
    const auto bitmaps = drawn.service.Of(BrushMade::kBitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // The reference stays valid because drawing is over and no more brushes are added to the
    // record.
    const BrushMade& tiles = *bitmaps[0];
    ASSERT_TRUE(tiles.bitmap);
    GPixelFormat format{};
    tiles.bitmap->GetPixelFormat(&format);
    EXPECT_EQ(format, GPixelFormat_ARGB8);
    EXPECT_EQ(SizeOf(tiles.bitmap).width, r.bitmapWidth);
    EXPECT_EQ(SizeOf(tiles.bitmap).height, r.bitmapHeight);
    EXPECT_EQ(tiles.attrs.interpolationMode, r.interpolation);
    EXPECT_EQ(tiles.attrs.extendModeX, GExtendMode_Repeat);
    EXPECT_EQ(tiles.attrs.extendModeY, GExtendMode_Repeat);
    ASSERT_TRUE(tiles.hasMatrix);
    // The brush matrix is compared as a whole; on failure the two scales and the two offsets are
    // printed.
    EXPECT_TRUE(SameMatrix(tiles.matrix, r.matrix))
        << tiles.matrix.a << " " << tiles.matrix.d << " " << tiles.matrix.h << " " << tiles.matrix.v;
    // Solid brushes besides the cell's own black fill.
    std::vector<const BrushMade*> solids;
    for (const BrushMade* b : drawn.service.Of(BrushMade::kSolid))
      if (b->argb != kBlack) solids.push_back(b);
    if (r.shape) {
      // The colour is the paint, exactly as given; the cell is the shape.
      ASSERT_EQ(drawn.record.masks.size(), 1u);
      EXPECT_TRUE(drawn.record.masks[0].shape);
      EXPECT_EQ(drawn.record.masks[0].mode, GMaskMode_Alpha);
      // Compares addresses of record entries, so the mask must use this very bitmap brush and not
      // just one that looks the same.
      EXPECT_EQ(drawn.service.Find(drawn.record.masks[0].brush), &tiles);
      ASSERT_EQ(solids.size(), 1u);
      EXPECT_EQ(solids[0]->argb, kBlue);
      // The fill opacity is 1 here, and the shape brush must not bring in another factor.
      EXPECT_EQ(tiles.opacity, 1.0f);
    } else {
      EXPECT_TRUE(drawn.record.masks.empty());
      EXPECT_TRUE(solids.empty());
    }
    EXPECT_EQ(drawn.record.depth, 0);
  }
}

TEST(TilingBrushes, SmallCellBitmapIsClippedToTheBox) {
  // A cell that paints past its box: pattern units are bitmap pixels,
  // y downwards from the cell's origin.
  struct Row {
    const char* what;
    const char* bbox;
    uint32_t inside, outside;  // pixels (2, 2) and (7, 7)
  } rows[] = {
      {"box of the whole step", "[0 0 10 10]", kRed, kRed},
      {"box of a quarter", "[0 0 5 5]", kRed, 0},
  };
  // Both rows have steps of 10, so the bitmap is 10 by 10 and pixel (7, 7) exists in each. The red
  // square covers 0..20: with the box 0..5 the clip must leave (7, 7) fully transparent, 0, while
  // (2, 2) stays red.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drawn drawn;
    DrawOnto(drawn, "/Pattern cs /P0 scn 0 0 200 200 re f", kPatternResources,
             {Tiling(std::string("/PaintType 1 /XStep 10 /YStep 10 /BBox ") + r.bbox, "1 0 0 rg 0 0 20 20 re f")});
    ASSERT_TRUE(drawn.ok);
    const auto bitmaps = drawn.service.Of(BrushMade::kBitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_TRUE(Near(PixelOf(bitmaps[0]->bitmap, 2, 2), r.inside)) << std::hex << PixelOf(bitmaps[0]->bitmap, 2, 2);
    EXPECT_TRUE(Near(PixelOf(bitmaps[0]->bitmap, 7, 7), r.outside)) << std::hex << PixelOf(bitmaps[0]->bitmap, 7, 7);
  }
}

TEST(TilingBrushes, PatternsThatCannotPaintGiveBlackOrNothing) {
  // A pattern whose type cannot be read (no pattern at all) paints black.
  {
    Canvas canvas(10, 10);
    ServiceRecord service;
    pdview::DrawContext context(RecordingService(&service), canvas.target, pdview::OCConfigW(), nullptr);
    // The factory is called directly with an empty pattern. Blue is passed as the colour so that a
    // black result shows the fallback and not the given colour coming through.
    const pdview::BrushPair pair = pdview::PatternBrushFactory::Create(context, pdview::PatternW(), 0, 1.0f, kBlue,
                                                                       SL::Matrix(), nullptr);
    ASSERT_TRUE(pair.paint);
    EXPECT_FALSE(pair.shape);
    // Find must succeed here, which means that the fallback brush was made through the context's
    // own service, by the call that records an ARGB value.
    EXPECT_EQ(service.Find(pair.paint)->argb, kBlack);
  }
  struct Row {
    const char* what;
    std::string pattern;
    // Black where the pattern cannot be used as a tiling, because of its type or a matrix without
    // an inverse; white, the untouched canvas, where the cell has nothing to paint. Each cell is
    // red, so red at the probe would mean that it was painted after all.
    uint32_t expected;
  } rows[] = {
      {"pattern type 3", Stream("/PatternType 3 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
                                "1 0 0 rg 0 0 10 10 re f"),
       kBlack},
      {"singular pattern matrix", Tiling("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0 0 0 0 5 5]",
                                         "1 0 0 rg 0 0 10 10 re f"),
       kBlack},
      {"a cell of no size", Tiling("/PaintType 1 /BBox [0 0 0 0] /XStep 0 /YStep 0", "1 0 0 rg 0 0 10 10 re f"), kWhite},
      {"a box of no area", Tiling("/PaintType 1 /BBox [0 0 10 0] /XStep 10 /YStep 10", "1 0 0 rg 0 0 10 10 re f"),
       kWhite},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drawn drawn;
    DrawOnto(drawn, "/Pattern cs /P0 scn 20 20 100 100 re f", kPatternResources, {r.pattern});
    ASSERT_TRUE(drawn.ok);
    // (50, 50) is inside the path 20..120 and (150, 150) outside, so a black fallback must still
    // keep to the path.
    EXPECT_TRUE(Near(drawn.At(50, 50), r.expected)) << std::hex << drawn.At(50, 50);
    EXPECT_TRUE(Near(drawn.At(150, 150), kWhite)) << "outside the path";
  }
}

// -------------------------------------------------------------- tiled pixels

TEST(TilingPixels, CellsLandOnTheirLattice) {
  struct Probe {
    // The default colour lets a probe for red be written as two coordinates.
    Probe(int px, int py, uint32_t expected = kRed) : x(px), y(py), argb(expected) {}
    int x, y;
    uint32_t argb;
  };
  // Each row fills the whole 200 by 200 page and probes chosen cells in page space. With the
  // matrix moving the origin to (100, 100) and steps of 20, the cell at (120, 80) paints its lower
  // left quarter, 115..120 by 75..80: (117, 77) is red and (122, 82) white. In the uncoloured row
  // the cell at (50, 150) paints 50..55 by 150..155, so (52, 152) is blue and (57, 152) white.
  struct Row {
    const char* what;
    std::string fill;
    std::string entries;
    std::string cell;
    std::vector<Probe> probes;
  } rows[] = {
      // Cell i spans 10.5 i .. 10.5 i + 5: cell 10 at 105..110, cell 11 at
      // 115.5..120.5. A period of 11 would put cell 10 at 110..115.
      {"fractional steps", "/Pattern cs /P0 scn", "/PaintType 1 /BBox [0 0 5 5] /XStep 10.5 /YStep 10.5",
       "1 0 0 rg 0 0 5 5 re f", {{107, 2}, {112, 2, kWhite}, {118, 2}, {2, 107}, {2, 112, kWhite}}},
      {"box clipping on the large path", "/Pattern cs /P0 scn", "/PaintType 1 /BBox [0 0 5 5] /XStep 10.5 /YStep 10.5",
       "1 0 0 rg 0 0 10 10 re f", {{2, 2}, {7, 2, kWhite}, {12, 2}}},
      {"a box at a negative origin", "/Pattern cs /P0 scn",
       "/PaintType 1 /BBox [-5 -5 5 5] /XStep 20 /YStep 20 /Matrix [1 0 0 1 100 100]", "1 0 0 rg -5 -5 5 5 re f",
       {{97, 97}, {102, 102, kWhite}, {117, 77}, {122, 82, kWhite}}},
      // Cell 0 reaches over into cell 1's place, 10..15; cell 1 paints 10..15
      // of its own, 20..25.
      {"a box larger than the step", "/Pattern cs /P0 scn", "/PaintType 1 /BBox [0 0 15 15] /XStep 10 /YStep 100",
       "1 0 0 rg 12 2 3 3 re f", {{13, 3}, {17, 3, kWhite}, {23, 3}, {13, 103}}},
      {"uncoloured small cells", "/CS0 cs 0 0 1 /P0 scn", "/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10",
       "0 0 5 5 re f", {{2, 2, kBlue}, {7, 7, kWhite}, {52, 152, kBlue}, {57, 152, kWhite}}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drawn drawn;
    // The fill operators come first so that the path is painted with the pattern colour already
    // set.
    DrawOnto(drawn, r.fill + " 0 0 200 200 re f", kPatternResources, {Tiling(r.entries, r.cell)});
    ASSERT_TRUE(drawn.ok);
    for (const Probe& p : r.probes) {
      EXPECT_TRUE(Near(drawn.At(p.x, p.y), p.argb, 4))
          << "at " << p.x << ", " << p.y << ": " << std::hex << drawn.At(p.x, p.y);
    }
  }
}

TEST(TilingPixels, FillOpacityAppliesToPatternPaints) {
  // Red (or the blue colour of an uncoloured cell) at half opacity over white.
  struct Row {
    const char* what;
    std::string fill;
    std::string entries;
    // Half of the paint plus half of white: a channel of 255 stays 255, and one of 0 becomes
    // 127.5, or 0x80. Red gives FF8080 and blue 8080FF. Applying the opacity twice, to the cell
    // and to the brush, would give a paler result.
    uint32_t expected;
  } rows[] = {
      {"coloured", "/Pattern cs /P0 scn", "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", 0xFFFF8080u},
      {"uncoloured", "/CS0 cs 0 0 1 /P0 scn", "/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10", 0xFF8080FFu},
      {"large", "/Pattern cs /P0 scn", "/PaintType 1 /BBox [0 0 10 10] /XStep 10.5 /YStep 10.5", 0xFFFF8080u},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drawn drawn;
    // All rows share a cell that sets red. The uncoloured row still expects blue, because a cell
    // of paint type 2 takes its colour from the fill and its own colour operators do not count.
    DrawOnto(drawn, "/GS0 gs " + r.fill + " 0 0 200 200 re f",
             "<< /Pattern << /P0 5 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> /ExtGState << /GS0 << /ca 0.5 >> >> >>",
             {Tiling(r.entries, "1 0 0 rg 0 0 5 5 re f")});
    ASSERT_TRUE(drawn.ok);
    EXPECT_TRUE(Near(drawn.At(2, 2), r.expected, 3)) << std::hex << drawn.At(2, 2);
  }
}

TEST(TilingPixels, OptionalContentInsideCellsFollowsTheConfiguration) {
  // Object 6 is an optional content group that the default configuration
  // turns off; the cell's red square is in it.
  const std::string pattern = Tiling("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
                                     "/OC /oc1 BDC 1 0 0 rg 0 0 5 5 re f EMC", "<< /Properties << /oc1 6 0 R >> >>");
  // The pattern is object 5 and the group object 6, the numbers that the resources and the
  // /OCProperties entry refer to.
  TestDoc doc(prt::OnePagePdf("/Pattern cs /P0 scn 0 0 200 200 re f", kPatternResources,
                              {pattern, "<< /Type /OCG /Name (Off) >>"}, "0 0 200 200",
                              "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>"));
  ASSERT_TRUE(doc.ok());
  _PDOCConfigRec* raw = nullptr;
  ASSERT_EQ(ZUVI_TRY_DOC(PDDocGetOCConfig, doc.doc(), &raw), 0);
  // The configuration as read from the document, whose /D dictionary lists the group under /OFF.
  const pdview::OCConfigW config(raw, true);
  ASSERT_TRUE(config);
  // The same document is drawn both ways: with an empty configuration the marked content shows,
  // and with the document's own it is hidden. The configuration has to reach the drawing of the
  // cell, since the marked content is in the pattern and not on the page.
  for (bool withConfig : {false, true}) {
    SCOPED_TRACE(withConfig);
    Canvas canvas(200, 200);
    canvas.target->SetCTM(&kFlip);
    pdview::DrawContext context(prt::Service(), canvas.target, withConfig ? config : pdview::OCConfigW(), &kAll);
    pdview::ContentView::Draw(context, doc.Content(), nullptr, nullptr);
    // This probe is in device space: row 197 is page row 2, inside the 0..5 square of the cell at
    // the origin.
    EXPECT_TRUE(Near(canvas.Pixel(2, 197), withConfig ? kWhite : kRed)) << std::hex << canvas.Pixel(2, 197);
  }
}

TEST(TilingBadInput, RecursionZeroAndTinyStepsEndAndDrawTheRest) {
  // The rows aim at endless work. Two cells fill with their own pattern, one along the small path
  // and one along the large. Steps of 0.0001 over the 200 by 100 fill would mean 2,000,000 columns
  // by 1,000,000 rows, and steps of 0.01 still 20,000 by 10,000. What the pattern area looks like
  // is left open.
  struct Row {
    const char* what;
    std::string pattern;
  } rows[] = {
      {"a small cell painting with itself",
       Tiling("/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "/Pattern cs /P0 scn 0 0 10 10 re f",
              "<< /Pattern << /P0 5 0 R >> >>")},
      {"a large cell painting with itself",
       Tiling("/PaintType 1 /BBox [-1 -1 11 11] /XStep 10.5 /YStep 10.5", "/Pattern cs /P0 scn -1 -1 12 12 re f",
              "<< /Pattern << /P0 5 0 R >> >>")},
      {"zero steps", Tiling("/PaintType 1 /BBox [0 0 2000 2000] /XStep 0 /YStep 0", "0 0 1 rg 0 0 10 10 re f")},
      {"tiny steps", Tiling("/PaintType 1 /BBox [0 0 2000 2000] /XStep 0.0001 /YStep 0.0001", "0 0 1 rg 0 0 1 1 re f")},
      {"tiny small cells", Tiling("/PaintType 1 /BBox [0 0 0.01 0.01] /XStep 0.01 /YStep 0.01", "0 0 1 rg 0 0 1 1 re f")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Drawn drawn;
    // The pattern fills the lower half of the page between q and Q. The red square after it lies
    // at 10..50 by 150..190, clear of the pattern, so its colour shows that drawing went on with
    // the state restored.
    DrawOnto(drawn, "q /Pattern cs /P0 scn 0 0 200 100 re f Q 1 0 0 rg 10 150 40 40 re f", kPatternResources,
             {r.pattern});
    ASSERT_TRUE(drawn.ok);
    // The recorded depth must be back at 0 even when a cell's drawing was cut short.
    EXPECT_EQ(drawn.record.depth, 0);
    EXPECT_TRUE(Near(drawn.At(30, 170), kRed)) << "the element after the pattern fill";
  }
}

// ------------------------------------------------------------- soft masks

TEST(SoftMaskPlacementTest, CacheOnTheTargetsPixelGrid) {
  // Wider than high, so that swapped axes would show up in the clipped rows.
  const SLSizeI target{200, 100};
  // The device box is grown by 2 on each side, its start cut to a whole pixel and its size rounded
  // up, then the rectangle is clipped to the target. For the scale and flip, x 50..70 grows to
  // 48..72, and y 80..100 to 78..102, clipped to 100. For the strip, a width of 541.67 + 4 rounds
  // up to 546, so it runs from 39 to 585.
  struct Row {
    const char* what;
    SL::RectF bbox;
    SL::Matrix toDevice;
    SLSizeI target;
    // The translation expected in the cache's own matrix: the device translation less the
    // rectangle's corner. For the scale and flip it is 50 - 48 = 2 and 100 - 78 = 22.
    float ox, oy;
    SLRectI rect;
  } rows[] = {
      // The box grown by 2 begins at 10.25: the cache starts at pixel 10.
      {"begins at 10.25", SL::RectF(2.25f, 2, 22.25f, 12), SL::Matrix(1, 0, 0, 1, 10, 0), target, 0, 0,
       SLRectI{10, 0, 34, 14}},
      // Begins at -3.5: from pixel 0, three pixels fewer, the origin kept.
      {"begins at -3.5", SL::RectF(-1.5f, 2, 18.5f, 12), SL::Matrix(), target, 0, 0, SLRectI{0, 0, 21, 14}},
      {"a fractional translation", SL::RectF(2, 2, 12, 12), SL::Matrix(1, 0, 0, 1, 10.6f, 20), target, 0.6f, 0,
       SLRectI{10, 20, 24, 34}},
      {"a scale and a flip", SL::RectF(0, 0, 10, 10), SL::Matrix(2, 0, 0, -2, 50, 100), target, 2, 22,
       SLRectI{48, 78, 72, 100}},
      // A strip 2.658 high at 150 dpi: the box grown by 2 begins at
      // 104.254, where the float sum of its edge and the translation rounds
      // up. The cache still starts at pixel 104, the origin 7.79 into it.
      {"a sum that rounds up", SL::RectF(0, 0, 260, 2.658f),
       SL::Matrix(150.0f / 72, 0, 0, -150.0f / 72, 41.67f, 111.791664f), SLSizeI{600, 300}, 41.67f - 39,
       111.791664f - 104, SLRectI{39, 104, 585, 114}},
      // Wider than the target: the whole target, the translation kept.
      {"wider than the target", SL::RectF(0, 0, 400, 10), SL::Matrix(1, 0, 0, 1, 3.5f, 0), target, 3.5f, 0,
       SLRectI{0, 0, 200, 12}},
      {"wholly outside", SL::RectF(500, 500, 600, 600), SL::Matrix(), target, 0, 0, SLRectI{0, 0, 0, 0}},
      {"not finite", SL::RectF(0, 0, 10, 10), SL::Matrix(kNaN, 0, 0, 1, 0, 0), target, 0, 0, SLRectI{0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The second argument is the group's own matrix, held at the identity in the table so that the
    // rows test the device matrix alone.
    const pdview::SoftMaskPlacement p = pdview::PlaceSoftMask(r.bbox, SL::Matrix(), r.toDevice, r.target);
    EXPECT_EQ(p.rect.left, r.rect.left);
    EXPECT_EQ(p.rect.top, r.rect.top);
    EXPECT_EQ(p.rect.right, r.rect.right);
    EXPECT_EQ(p.rect.bottom, r.rect.bottom);
    // An empty rectangle has no pixels to map, so its matrix is not checked.
    if (r.rect.right > r.rect.left) {
      // The translation comes from float subtraction and gets a tolerance. The scale must be
      // carried over unchanged, so it is compared exactly.
      EXPECT_NEAR(p.matrix.h, r.ox, 1e-4);
      EXPECT_NEAR(p.matrix.v, r.oy, 1e-4);
      EXPECT_EQ(p.matrix.a, r.toDevice.a);
      EXPECT_EQ(p.matrix.d, r.toDevice.d);
    }
  }
  // The group's own matrix moves its box.
  const pdview::SoftMaskPlacement moved = pdview::PlaceSoftMask(
      SL::RectF(0, 0, 10, 10), SL::Matrix(1, 0, 0, 1, 50, 30), SL::Matrix(), target);
  // The box 0..10 moved by (50, 30) begins at 50 and 30; the margin of 2 takes it to 48 and 28.
  EXPECT_EQ(moved.rect.left, 48);
  EXPECT_EQ(moved.rect.top, 28);
}

TEST(SoftMaskTransfer, BytesAreTruncatedClampedAndNaNIsZero) {
  struct Row {
    // The value is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, and 0.999 gives
    // 254.7 and so 254. Values outside 0..1 are clamped. NaN needs a defined result of its own,
    // because converting it to an integer is undefined in C++.
    float value;
    uint8_t byte;
  } rows[] = {{0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {-1.0f, 0}, {2.0f, 255}, {kNaN, 0}, {0.999f, 254}};
  for (const Row& r : rows) EXPECT_EQ(pdview::TransferByte(r.value), r.byte) << r.value;
}

// A page with a red square under /GS0 and the soft mask's group as object 5.
struct MaskPage {
  // The defaults describe a group over the whole page with no resources and no further objects, so
  // a table row spells out just what it varies. The arguments are positional: a later one needs
  // those before it, even if empty.
  MaskPage(std::string mask, std::string content, std::string box = "[0 0 200 200]", std::string extra = "",
           std::vector<std::string> objects = {}, std::string resources = "<< >>")
      : smask(std::move(mask)),
        groupContent(std::move(content)),
        groupBox(std::move(box)),
        stateExtra(std::move(extra)),
        more(std::move(objects)),
        groupResources(std::move(resources)) {}
  std::string smask;  // entries of the SMask dictionary besides /G
  std::string groupContent;
  std::string groupBox;
  // Entries of the /GS0 dictionary beside /SMask, such as "/AIS true".
  std::string stateExtra;
  std::vector<std::string> more;  // objects 6 and up
  std::string groupResources;
};

// Puts the group at object 5 and the further objects after it, which is why a transfer function is
// written as "/TR 6 0 R". The page itself is one red fill under /GS0, so each pixel shows the mask
// directly: red where it is 1, white where it is 0 and FF8080 at a half.
std::string MaskPdf(const MaskPage& m) {
  std::vector<std::string> objects = {
      Stream("/Type /XObject /Subtype /Form /BBox " + m.groupBox + " /Group << /S /Transparency /CS /DeviceRGB >> "
             "/Resources " + m.groupResources,
             m.groupContent)};
  objects.insert(objects.end(), m.more.begin(), m.more.end());
  return prt::OnePagePdf("/GS0 gs 1 0 0 rg 0 0 200 200 re f",
                         "<< /ExtGState << /GS0 << /SMask << /G 5 0 R " + m.smask + " >> " + m.stateExtra + " >> >> >>",
                         objects);
}

TEST(SoftMaskPixels, LuminosityAndAlphaMasksThroughTheTarget) {
  struct Probe {
    int x, y;
    uint32_t argb;
  };
  struct Row {
    const char* what;
    // Not const in the table because the rows are plain aggregates; each page is turned into a
    // document of its own inside the loop.
    MaskPage page;
    // True for the row with /AIS true, where the mask counts as shape; the other rows expect it to
    // count as opacity.
    bool shape;
    GMaskMode mode;
    // The values follow from the mask. An empty group has the luminosity of its black backdrop, 0,
    // and hides the red; 1 - x turns that 0 into 1 and shows it. A backdrop of 0.5 outside the box
    // mixes red and white to FF8080.
    std::vector<Probe> probes;
  } rows[] = {
      {"an empty luminosity group hides everything", {"/S /Luminosity", ""}, false, GMaskMode_Luminosity,
       {{100, 100, kWhite}}},
      {"white over part of the group", {"/S /Luminosity", "1 g 0 0 100 200 re f"}, false, GMaskMode_Luminosity,
       {{50, 100, kRed}, {150, 100, kWhite}}},
      // Outside the group's box the backdrop's luminosity holds.
      {"a grey backdrop outside the box",
       {"/S /Luminosity /BC [0.5 0.5 0.5]", "1 g 0 0 100 200 re f", "[0 0 100 200]"}, false, GMaskMode_Luminosity,
       {{50, 100, kRed}, {150, 100, 0xFFFF8080u}, {150, 10, 0xFFFF8080u}}},
      {"an alpha mask with alpha as shape", {"/S /Alpha", "0 g 0 0 100 200 re f", "[0 0 200 200]", "/AIS true"}, true,
       GMaskMode_Alpha, {{50, 100, kRed}, {150, 100, kWhite}}},
      {"half-opaque alpha group", {"/S /Alpha", "/GA gs 0 g 0 0 200 200 re f", "[0 0 200 200]", "", {},
                                   "<< /ExtGState << /GA << /ca 0.5 >> >> >>"},
       false, GMaskMode_Alpha, {{100, 100, 0xFFFF8080u}}},
      {"a transfer function 1 - x inverts", {"/S /Luminosity /TR 6 0 R", "", "[0 0 200 200]", "",
                                             {"<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"}},
       false, GMaskMode_Luminosity, {{100, 100, kRed}}},
      {"a mask wholly outside the page shows its backdrop",
       {"/S /Luminosity /BC [1 1 1]", "0 g 1000 1000 50 50 re f", "[1000 1000 1100 1100]"}, false,
       GMaskMode_Luminosity, {{100, 100, kRed}}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    TestDoc doc(MaskPdf(r.page));
    ASSERT_TRUE(doc.ok());
    Drawn drawn;
    // The same set-up as DrawOnto, written out because MaskPdf gives a whole document and not
    // content with resources.
    const auto target = prt::RecordingTarget(drawn.canvas.target, &drawn.record);
    target->SetCTM(&kFlip);
    pdview::DrawContext context(RecordingService(&drawn.service), target, pdview::OCConfigW(), &kAll);
    pdview::ContentView::Draw(context, doc.Content(), nullptr, nullptr);
    ASSERT_EQ(drawn.record.masks.size(), 1u);
    EXPECT_EQ(drawn.record.masks[0].shape, r.shape);
    EXPECT_EQ(drawn.record.masks[0].mode, r.mode);
    const BrushMade* brush = drawn.service.Find(drawn.record.masks[0].brush);
    // Finding the brush shows that it was made through the recording service, and its bitmap is
    // the soft mask's cache.
    ASSERT_TRUE(brush && brush->bitmap);
    GPixelFormat format{};
    brush->bitmap->GetPixelFormat(&format);
    // One byte a pixel in either mode: luminosity in L8, alpha in A8.
    EXPECT_EQ(format, r.mode == GMaskMode_Luminosity ? GPixelFormat_L8 : GPixelFormat_A8);
    // The cache lies on the target's pixel grid, so nearest picks exactly the matching pixel and
    // nothing is blurred.
    EXPECT_EQ(brush->attrs.interpolationMode, GInterpolationMode_Nearest);
    // Clamping carries the cache's edge pixels outwards, so the backdrop also holds beyond the
    // cache. In the grey row the cache ends at column 102, the box's 100 and the margin of 2, yet
    // the probes at x = 150 must be half covered.
    EXPECT_EQ(brush->attrs.extendModeX, GExtendMode_Clamp);
    EXPECT_EQ(brush->opacity, 1.0f);
    for (const Probe& p : r.probes)
      EXPECT_TRUE(Near(drawn.At(p.x, p.y), p.argb, 3))
          << "at " << p.x << ", " << p.y << ": " << std::hex << drawn.At(p.x, p.y);
    EXPECT_EQ(drawn.record.depth, 0);
  }
}

// The realization of the first element's soft mask on a 200 x 200 target.
struct Realized {
  // Runs the steps that drawing would take, without drawing the element: open the document, take
  // the first element's state, read its soft mask, then fill the cache for a flipped canvas. If
  // the document does not open, realization stays empty, so tests check it before asking for the
  // cache.
  explicit Realized(const MaskPage& page) : doc(MaskPdf(page)) {
    if (!doc.ok()) return;
    gstate = prt::FirstElementGState(doc);
    _PDESoftMaskRec* rawMask = nullptr;
    ZUVI_TRY_READ(PDEGStateGetSoftMask, gstate.get(), &rawMask);
    realization.emplace(prt::Service(), pdview::SoftMaskW(rawMask, true));
    // Set before the cache is made, since the cache's place and size depend on the target's
    // transform.
    canvas.target->SetCTM(&kFlip);
    pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kAll);
    realization->EnsureCache(context, gstate);
  }
  // Declared first so that it is destroyed last: the state and the realization below come from
  // this document.
  TestDoc doc;
  pdview::GStateW gstate;
  Canvas canvas{200, 200};
  // Optional because it needs the soft mask, which can be read only after the document is open.
  std::optional<pdview::SoftMaskRealization> realization;
};

TEST(SoftMaskCache, BackdropCachesAndTransferResults) {
  {
    // Outside the target: an empty rectangle and a 1 x 1 cache of the backdrop.
    MaskPage page{"/S /Luminosity /BC [1 1 1]", "0 g 1000 1000 50 50 re f", "[1000 1000 1100 1100]"};
    Realized r(page);
    ASSERT_TRUE(r.realization && r.realization->Cache());
    // The rectangle is empty, but there is still a cache of one pixel, so the mask brush has
    // something to clamp outwards. A white backdrop makes that pixel 255.
    const SLRectI& rect = r.realization->CacheRect();
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(SizeOf(r.realization->Cache()).width, 1);
    EXPECT_EQ(SizeOf(r.realization->Cache()).height, 1);
    EXPECT_EQ(PixelOf(r.realization->Cache(), 0, 0), 255u);
  }
  {
    // A group box of 100 x 50 at (20, 30) on the flipped page: device 20..120
    // by 120..170, grown by 2.
    MaskPage page{"/S /Alpha", "0 g 20 30 100 50 re f", "[20 30 120 80]"};
    Realized r(page);
    ASSERT_TRUE(r.realization && r.realization->Cache());
    const SLRectI& rect = r.realization->CacheRect();
    EXPECT_EQ(rect.left, 18);
    EXPECT_EQ(rect.top, 118);
    EXPECT_EQ(rect.right, 122);
    EXPECT_EQ(rect.bottom, 172);
    // Cache coordinates count from the rectangle's corner: (50, 25) is device (68, 143), inside
    // the painted 20..120 by 120..170, while (1, 1) is device (19, 119), in the margin just
    // outside.
    EXPECT_EQ(PixelOf(r.realization->Cache(), 50, 25), 255u) << "inside the group's paint";
    EXPECT_EQ(PixelOf(r.realization->Cache(), 1, 1), 0u) << "in the grown margin";
  }
  // Transfer results: mid grey through each function. The group's grey
  // 0.5 has luminosity 127 or 128, 1 - x of which is 0.5 within a step.
  struct Row {
    const char* what;
    std::string function;
    // A function's result goes through the same clamping as a transfer byte: a constant 2 gives
    // 255 and a constant -1 gives 0. With two outputs the first runs from 0 to 1 and leaves the
    // grey as it was, 128 within a step; the second is a constant 1 and would give 255.
    int expected;
    // 0 for the constant functions, whose result does not depend on how the grey was rounded.
    int tolerance;
  } rows[] = {
      {"1 - x", "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>", 127, 1},
      {"always 2", "<< /FunctionType 2 /Domain [0 1] /C0 [2] /C1 [2] /N 1 >>", 255, 0},
      {"always -1", "<< /FunctionType 2 /Domain [0 1] /C0 [-1] /C1 [-1] /N 1 >>", 0, 0},
      {"two outputs, the first counts", "<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [1 1] /N 1 >>", 128, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The grey covers the whole group, so the pixel read at (100, 100) is far from the margin and
    // the edges.
    MaskPage page{"/S /Luminosity /TR 6 0 R", "0.5 g 0 0 200 200 re f", "[0 0 200 200]", "", {row.function}};
    Realized r(page);
    ASSERT_TRUE(r.realization && r.realization->Cache());
    EXPECT_NEAR(int(PixelOf(r.realization->Cache(), 100, 100)), row.expected, row.tolerance);
  }
}

TEST(SoftMaskBadInput, RecursionSingularMatricesAndOddTransfers) {
  struct Row {
    const char* what;
    // Object 5 masks itself in the first row; in the second it uses object 6, which masks itself.
    // For the NaN row the exponent is -1: an input of 0 gives infinity, and infinity times C1 - C0
    // = 0 is NaN. The next function wants two inputs where a transfer has one, and the last group
    // has a box of no area.
    MaskPage page;
  } rows[] = {
      {"a group using its own soft mask",
       {"/S /Luminosity", "/GS0 gs 1 g 0 0 200 200 re f", "[0 0 200 200]", "", {},
        "<< /ExtGState << /GS0 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>"}},
      {"a chain of masks in masks",
       {"/S /Luminosity", "/GM gs 1 g 0 0 200 200 re f", "[0 0 200 200]", "",
        {Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency >> "
                "/Resources << /ExtGState << /GM << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
                "/GM gs 1 g 0 0 200 200 re f")},
        "<< /ExtGState << /GM << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>"}},
      {"a transfer function giving NaN",
       {"/S /Luminosity /TR 6 0 R", "1 g 0 0 200 200 re f", "[0 0 200 200]", "",
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N -1 >>"}}},
      {"a transfer function of two inputs",
       {"/S /Luminosity /TR 6 0 R", "1 g 0 0 200 200 re f", "[0 0 200 200]", "",
        {Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 2 div }")}}},
      {"a group with no box", {"/S /Alpha", "0 g 0 0 200 200 re f", "[0 0 0 0]"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TestDoc doc(MaskPdf(r.page));
    ASSERT_TRUE(doc.ok());
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    target->SetCTM(&kFlip);
    // A result of 0 and a balanced depth are all that is asked: the point is that drawing ends and
    // reports success, not which pixels it leaves.
    EXPECT_EQ(prt::DrawPage(doc, target.get(), kAll), 0);
    EXPECT_EQ(record.depth, 0);
  }
  {
    // A singular soft-mask matrix set on the state: the group collapses to
    // its grown margin, and drawing goes on.
    MaskPage page{"/S /Luminosity /BC [1 1 1]", "0 g 0 0 200 200 re f"};
    TestDoc doc(MaskPdf(page));
    ASSERT_TRUE(doc.ok());
    const pdview::GStateW gstate = prt::FirstElementGState(doc);
    _PDESoftMaskRec* rawMask = nullptr;
    ZUVI_TRY_READ(PDEGStateGetSoftMask, gstate.get(), &rawMask);
    const pdview::SoftMaskW mask(rawMask, true);
    ASSERT_TRUE(mask);
    // Sends every point to (50, 50), so the group's box becomes a single point.
    const SLMatrix singular{0, 0, 0, 0, 50, 50};
    // Has to come before EnsureCache, which is given this state and places the cache for it.
    ZUVI_WRITE(PDEGStateSetSoftMaskMatrix)(gstate.get(),
                                                                                                      &singular);
    Canvas canvas(200, 200);
    canvas.target->SetCTM(&kFlip);
    pdview::DrawContext context(prt::Service(), canvas.target, pdview::OCConfigW(), &kAll);
    pdview::SoftMaskRealization realization(prt::Service(), mask);
    realization.EnsureCache(context, gstate);
    // There must be a cache even for a collapsed group, so that the mask can still be applied.
    ASSERT_TRUE(realization.Cache());
    // The margin of 2 on each side leaves 4 pixels, and rounding to whole pixels may add one.
    EXPECT_LE(SizeOf(realization.Cache()).width, 5);
    EXPECT_LE(SizeOf(realization.Cache()).height, 5);
  }
}

}  // namespace
