// The drawing service over real documents and the real render services,
// run in this program over a copy of the document table in which stand-in
// annotations answer for the pages; their handlers are a fixture module's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "DrawingTestSupport.h"
#include "ZUVI/Page.h"
#include "bl/BLDocumentView.h"
#include "pdview/DrawingService.h"
#include "pdview/PageRenderService.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/atom_of.h"

namespace {

using dt::Canvas;
using dt::TestDoc;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// ------------------------------------------------ stand-in annotations

struct FakeAnnot {
  const char* subtype;  // null: the subtype cannot be read
};
std::vector<FakeAnnot>* gAnnots = nullptr;
void** gRealDoc = nullptr;

// Decides by address alone, without reading through the pointer, since a real annotation does not
// have the layout of FakeAnnot. A null or empty vector owns no handles, so everything then counts
// as real.
bool IsFake(const _PDAnnotRec* a) {
  if (!gAnnots || gAnnots->empty()) return false;
  const auto* p = reinterpret_cast<const FakeAnnot*>(a);
  return p >= gAnnots->data() && p < gAnnots->data() + gAnnots->size();
}
// The page is ignored, so every page reports the same annotations. It needs a live StandInAnnots,
// as gAnnots is not checked here.
int32_t NumAnnots(_PDPageRec*, int32_t* n) {
  *n = static_cast<int32_t>(gAnnots->size());
  return 0;
}
int32_t GetAnnot(_PDPageRec*, int32_t i, _PDAnnotRec** out) {
  // An index outside the vector gives a nonzero code and leaves the out pointer as it was. The
  // handle given out is the element's own address, which is what Entry later prints.
  if (i < 0 || i >= static_cast<int32_t>(gAnnots->size())) return 9;
  *out = reinterpret_cast<_PDAnnotRec*>(&(*gAnnots)[i]);
  return 0;
}
_PDAnnotRec* AnnotAcquire(_PDAnnotRec* a) {
  return IsFake(a) ? a : reinterpret_cast<PDAnnotAcquire_Proc>(gRealDoc[PDAnnotAcquire_Slot])(a);
}
void AnnotRelease(_PDAnnotRec* a) {
  if (!IsFake(a)) reinterpret_cast<PDAnnotRelease_Proc>(gRealDoc[PDAnnotRelease_Slot])(a);
}
int32_t AnnotSubtype(_PDAnnotRec* a, uint32_t* out) {
  // There is no IsFake check here, so while this slot is installed only handles from GetAnnot may
  // reach it.
  const auto* fake = reinterpret_cast<const FakeAnnot*>(a);
  // A null subtype plays an annotation whose subtype cannot be read: an error code comes back and
  // the out value is not written.
  if (!fake->subtype) return 2;
  *out = SL::AtomOf(fake->subtype);
  return 0;
}

class StandInAnnots {
 public:
  // Copies all the slots, so functions not replaced below still reach the real document model and
  // documents can be opened and closed under the swapped table.
  explicit StandInAnnots(std::vector<FakeAnnot>& annots) : doc_(g_DocmodelHFT, g_DocmodelHFT + ZUVIDocmodelSlotCount) {
    gAnnots = &annots;
    gRealDoc = g_DocmodelHFT;
    doc_[PDPageGetNumAnnots_Slot] = reinterpret_cast<void*>(&NumAnnots);
    doc_[PDPageGetAnnot_Slot] = reinterpret_cast<void*>(&GetAnnot);
    doc_[PDAnnotAcquire_Slot] = reinterpret_cast<void*>(&AnnotAcquire);
    doc_[PDAnnotRelease_Slot] = reinterpret_cast<void*>(&AnnotRelease);
    doc_[PDAnnotGetSubtype_Slot] = reinterpret_cast<void*>(&AnnotSubtype);
    // Switched over last, once every replacement is in its slot. The vector is not resized
    // afterwards, so the address stays valid until the destructor.
    g_DocmodelHFT = doc_.data();
  }
  ~StandInAnnots() {
    // The destructor body runs before doc_ is freed, so the global never points at released
    // memory.
    g_DocmodelHFT = gRealDoc;
    gAnnots = nullptr;
  }
  // A copy's destructor would restore the real table and clear gAnnots while the first object was
  // still in use.
  StandInAnnots(const StandInAnnots&) = delete;
  StandInAnnots& operator=(const StandInAnnots&) = delete;

 private:
  std::vector<void*> doc_;
};

// Builds the text one handler call is expected to leave in the fixture's log. The annotation is
// named by its address in decimal, which tells two annotations of the same subtype apart.
std::string Entry(const char* handler, const FakeAnnot& annot, int flags, int rotation) {
  return std::string(handler) + " " + std::to_string(reinterpret_cast<uintptr_t>(&annot)) + " flags " +
         std::to_string(flags) + " rot " + std::to_string(rotation) + ";";
}

// ------------------------------------------------ helpers

Ptr<BLDrawingService> Service() { return pdview::CreateDrawingService(); }

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlue = 0xFF0000FFu;
// A 200-point page at this zoom fills 200 pixels at 96 dots per inch.
constexpr float kPixelZoom = 0.75f;

PageRenderParams ParamsOn(GRenderTarget* target, SLRectI bounds = {0, 0, 200, 200},
                          PageRenderMonitor monitor = {nullptr, nullptr, nullptr}) {
  return PageRenderParams{target, bounds, nullptr, nullptr, monitor};
}

// Answers yes the first time it is asked, so a drawing call that polls it is cancelled before it
// has drawn anything.
bool Yes(void*) { return true; }
const PageRenderMonitor kCancelAtOnce{&Yes, nullptr, nullptr};

SLSizeI SizeOf(GBitmap* bitmap) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  return size;
}

// Copies the bitmap into a packed array in which pixel (x, y) is at y * width + x. It reads four
// bytes for each pixel, so it suits only 32-bit formats.
std::vector<uint32_t> Pixels(GBitmap* bitmap) {
  const SLSizeI size = SizeOf(bitmap);
  const SLRectI all{0, 0, size.width, size.height};
  GLockedData data{};
  bitmap->Lock(&all, GLockMode_Read, &data);
  std::vector<uint32_t> out;
  for (int y = 0; y < size.height; ++y) {
    // Each row is found through the stride, in bytes, because rows may be padded beyond width * 4.
    const auto* row = reinterpret_cast<const uint32_t*>(data.bits + y * data.stride);
    out.insert(out.end(), row, row + size.width);
  }
  // The pixels have been copied by now; data.bits may not be used once the lock is gone.
  bitmap->Unlock();
  return out;
}

// The first form placed on the page, with a reference for the caller.
_PDEXObjectRec* FirstForm(const TestDoc& doc) {
  const ZUVI::Page page(doc.page(), false);
  const ZUVI::ContentWrapper content = page.GetReadContent();
  int32_t n = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &n);
  for (int32_t i = 0; i < n; ++i) {
    _PDEElementRec* e = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &e);
    PDEElementType type = -1;
    ZUVI_READ(PDEElementGetType)(e, &type);
    _PDEXObjectRec* x = nullptr;
    if (type == PDEElementXObject)
      ZUVI_READ(PDEXObjectElementGetXObject)(e, &x);
    // The element is released on every pass, before the early return, and the form stays usable
    // through its own reference. The caller gives that one back with PDEXObjectRelease.
    ZUVI_READ(PDEElementRelease)(e);
    if (x) return x;
  }
  return nullptr;
}

// The form is object 5 because OnePagePdf writes four objects of its own first. The 600-point page
// leaves room for the 100 100 500 300 box that most callers use.
std::string FormPdf(const std::string& bbox, const std::string& formContent) {
  return dt::OnePagePdf("/F0 Do", "<< /XObject << /F0 5 0 R >> >>",
                         {"<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Length " +
                          std::to_string(formContent.size()) + " >>\nstream\n" + formContent + "\nendstream"},
                         "0 0 600 600");
}

// ------------------------------------------------ tests

TEST(DrawingService, FlagsChooseTheContentAndTheAnnotationsReachTheirHandlersInOrder) {
  // Page rotation 90 plus the view's 180 gives the handlers 270.
  TestDoc doc(dt::OnePagePdf("1 0 0 rg 0 0 200 200 re f", "<<>>", {}, "0 0 200 200] /Rotate 90 /CropBox [0 0 200 200"));
  // OnePagePdf sets its box string between brackets, so the string above closes the media box
  // array, adds /Rotate and opens a /CropBox array that the closing bracket then ends.
  ASSERT_TRUE(doc.ok());
  std::vector<FakeAnnot> annots{{"Square"}, {"Circle"}, {"Link"}, {nullptr}, {"Square"}};
  // Declared after doc, so it is destroyed first and the document is closed through the real
  // table.
  const StandInAnnots standIns(annots);
  // Registers the handlers on the first call and empties the log, so that entries left by an
  // earlier test are not counted here.
  dt::AnnotHandlerLog();
  auto service = Service();
  // Bit 2 leaves out the page content and bit 4 the annotations. So 6 = 4 + 2 draws neither, while
  // 9 = 8 + 1 has neither bit set and draws both.
  const struct {
    unsigned char flags;
    bool content;
    bool annots;
  } rows[] = {{6, false, false}, {4, true, false}, {2, false, true}, {0, true, true}, {1, true, true}, {9, true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.flags));
    // A new white canvas for each row, so red from an earlier row cannot pass for content drawn in
    // this one.
    Canvas canvas(200, 200);
    GRenderTarget* target = canvas.target.get();
    // A state of the test's own: a call that pops more than it pushed takes
    // it away, one that pushes more leaves its own on top.
    SLMatrix outer{}, mine{1, 0, 0, 1, 0.5f, 0.25f}, before{}, after{}, restored{};
    target->GetCTM(&outer);
    target->PushState();
    // A small offset instead of the identity, so that a call which resets the matrix is noticed.
    // It is too small to affect the pixel sampled at the centre.
    target->SetCTM(&mine);
    target->GetCTM(&before);
    auto params = ParamsOn(target);
    ASSERT_EQ(service->DrawPage(doc.page(), &params, kPixelZoom, 180, r.flags), 0);
    target->GetCTM(&after);
    target->PopState();
    target->GetCTM(&restored);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the target's transformation is as it was";
    EXPECT_EQ(std::memcmp(&outer, &restored, sizeof outer), 0) << "every state pushed was popped";
    EXPECT_EQ(canvas.Pixel(100, 100), r.content ? kRed : kWhite);
    const std::string expected =
        r.annots ? Entry("Square", annots[0], r.flags, 270) + Entry("Link", annots[2], r.flags, 270) +
                       Entry("Square", annots[4], r.flags, 270)
                 : "";
    // Reading the log also empties it, which gives the next row a clean start.
    EXPECT_EQ(dt::AnnotHandlerLog(), expected) << "Circle has no handler; the fourth has no readable subtype";
  }
}

TEST(DrawingService, ACancelAtOnceDrawsNothingAndGivesNoThumbnail) {
  TestDoc doc(FormPdf("100 100 500 300", "0 0 1 rg 100 100 400 200 re f"));
  ASSERT_TRUE(doc.ok());
  std::vector<FakeAnnot> annots{{"Square"}};
  const StandInAnnots standIns(annots);
  dt::AnnotHandlerLog();
  auto service = Service();
  Canvas canvas(200, 200);
  auto params = ParamsOn(canvas.target.get(), {0, 0, 200, 200}, kCancelAtOnce);
  // Calling the slot directly returns the code, 13 for a cancelled drawing. The wrapper method
  // below turns the same code into an exception.
  EXPECT_EQ(service->_DrawPage.slot(service.get(), doc.page(), &params, kPixelZoom, 0, 0), 13);
  try {
    service->DrawPage(doc.page(), &params, kPixelZoom, 0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"BLDrawingService::DrawPage() failed, code: 13");
  }
  _PDEXObjectRec* form = FirstForm(doc);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(service->_DrawXObj.slot(service.get(), form, &params), 13);
  EXPECT_EQ(canvas.Pixel(100, 100), kWhite);
  EXPECT_EQ(dt::AnnotHandlerLog(), "");

  const BLThumbParams thumb{100, 100, kWhite, nullptr};
  // Only a marker address that is never read through. With null as the start value, a call that
  // wrote null to the result would go unnoticed.
  GBitmap* untouched = reinterpret_cast<GBitmap*>(&canvas);
  GBitmap* result = untouched;
  const BLCreatePageThumbnailContext context{doc.page(), nullptr, &thumb, &kCancelAtOnce, 0, 0};
  EXPECT_EQ(service->_CreatePageThumbnailEx.slot(service.get(), &context, &result), 13);
  EXPECT_EQ(result, untouched);
  // A form thumbnail that is cancelled still comes out.
  GBitmap* formThumb = nullptr;
  EXPECT_EQ(service->CreateXObjThumbnail(form, nullptr, &thumb, &kCancelAtOnce, &formThumb), 0);
  ASSERT_NE(formThumb, nullptr);
  formThumb->so_Release(formThumb);
  ZUVI_READ(PDEXObjectRelease)(form);
}

TEST(DrawingService, PageThumbnailsKeepTheirProportionsInsideTheGivenSize) {
  std::vector<FakeAnnot> none;
  const StandInAnnots standIns(none);
  dt::AnnotHandlerLog();
  auto service = Service();
  // The scale is the smaller of the two side ratios. For 612 x 792 in 100 x 100 it is 100 / 792,
  // about 0.126, which gives 77 x 100; a rotation of 90 swaps the sides to 100 x 77. For 150 x 150
  // in 50 x 80 the width decides, giving 50 x 50.
  const struct {
    const char* box;
    int width, height;
    PDRotate rotate;
    int outWidth, outHeight;
  } rows[] = {
      {"0 0 612 792", 100, 100, 0, 77, 100},
      {"0 0 300 600", 256, 256, 0, 128, 256},
      {"0 0 612 792", 100, 100, 90, 100, 77},
      {"0 0 150 150", 50, 80, 0, 50, 50},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.box);
    TestDoc doc(dt::OnePagePdf("", "<<>>", {}, r.box));
    ASSERT_TRUE(doc.ok());
    const BLThumbParams thumb{r.width, r.height, 0xFF00FF00u, nullptr};
    const BLCreatePageThumbnailContext context{doc.page(), nullptr, &thumb, nullptr, r.rotate, kBLDrawNoAnnots};
    GBitmap* out = nullptr;
    ASSERT_EQ(service->CreatePageThumbnailEx(&context, &out), 0);
    const auto bitmap = Ptr<GBitmap>::Attach(out);
    const SLSizeI size = SizeOf(out);
    EXPECT_EQ(size.width, r.outWidth);
    EXPECT_EQ(size.height, r.outHeight);
    // ASSERT stops at the first wrong pixel, where EXPECT could report thousands.
    for (uint32_t p : Pixels(out)) ASSERT_EQ(p, 0xFF00FF00u) << "an empty page shows its background";
  }
}

TEST(DrawingService, AOneColourFormFillsEveryPixelOfItsThumbnail) {
  TestDoc doc(FormPdf("100 100 500 300", "0 0 1 rg 100 100 400 200 re f"));
  ASSERT_TRUE(doc.ok());
  _PDEXObjectRec* form = FirstForm(doc);
  ASSERT_NE(form, nullptr);
  auto service = Service();
  // The form's box is 400 x 200, so fitting it into 200 x 200 halves it to 200 x 100.
  const BLThumbParams thumb{200, 200, kWhite, nullptr};
  GBitmap* out = nullptr;
  ASSERT_EQ(service->CreateXObjThumbnail(form, nullptr, &thumb, nullptr, &out), 0);
  const auto bitmap = Ptr<GBitmap>::Attach(out);
  const SLSizeI size = SizeOf(out);
  EXPECT_EQ(size.width, 200);
  EXPECT_EQ(size.height, 100);
  // Counts the pixels that differ, border included, so a blended edge row or column shows up as
  // one number.
  int off = 0;
  for (uint32_t p : Pixels(out)) off += p != kBlue;
  EXPECT_EQ(off, 0);

  // Drawn onto a target: flipped about the box's height, in the form's space.
  Canvas canvas(600, 600);
  // With y flipped to 200 - y, form y 100 to 200 covers canvas rows 100 to 0 and the rest of the
  // box falls above the canvas. x is not shifted, so blue runs from 100 to 500.
  auto params = ParamsOn(canvas.target.get(), {0, 0, 600, 600});
  SLMatrix before{}, after{};
  canvas.target->GetCTM(&before);
  ASSERT_EQ(service->DrawXObj(form, &params), 0);
  canvas.target->GetCTM(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(canvas.Pixel(300, 50), kBlue) << "form y 150 lands at 200 - 150";
  EXPECT_EQ(canvas.Pixel(50, 50), kWhite) << "left of the box";
  ZUVI_READ(PDEXObjectRelease)(form);
}

TEST(DrawingService, ThumbnailsAreDrawnWithoutABackdropThenPutOnTheBackground) {
  // Red in Difference over nothing is red; over a white backdrop it would be cyan.
  TestDoc doc(dt::OnePagePdf("/D gs 1 0 0 rg 0 0 200 200 re f", "<< /ExtGState << /D << /BM /Difference >> >> >>"));
  ASSERT_TRUE(doc.ok());
  std::vector<FakeAnnot> none;
  const StandInAnnots standIns(none);
  dt::AnnotHandlerLog();
  auto service = Service();
  const BLThumbParams thumb{200, 200, kWhite, nullptr};
  GBitmap* out = nullptr;
  ASSERT_EQ(service->CreatePageThumbnail(doc.page(), nullptr, &thumb, nullptr, &out), 0);
  const auto bitmap = Ptr<GBitmap>::Attach(out);
  const auto pixels = Pixels(out);
  ASSERT_FALSE(pixels.empty());
  // Of 40000 pixels this is index 20050, row 100 and column 50. The tolerance of 1 leaves room for
  // rounding when the layers are combined.
  EXPECT_TRUE(dt::Near(pixels[pixels.size() / 2 + 50], kRed, 1));
}

TEST(DrawingService, BadInputIsRefusedWithoutDrawing) {
  TestDoc doc(FormPdf("100 100 500 300", "0 0 1 rg 100 100 400 200 re f"));
  ASSERT_TRUE(doc.ok());
  _PDEXObjectRec* form = FirstForm(doc);
  ASSERT_NE(form, nullptr);
  std::vector<FakeAnnot> none;
  const StandInAnnots standIns(none);
  dt::AnnotHandlerLog();
  auto service = Service();
  // The slots are called directly so that refusals arrive as codes; the wrapper methods would
  // throw.
  BLDrawingService* s = service.get();
  Canvas canvas(200, 200);
  auto params = ParamsOn(canvas.target.get());
  PageRenderParams noTarget = ParamsOn(nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GBitmap* out = nullptr;
  EXPECT_EQ(s->_DrawPage.slot(s, nullptr, &params, 1, 0, 0), 3);
  EXPECT_EQ(s->_DrawPage.slot(s, doc.page(), nullptr, 1, 0, 0), 3);
  EXPECT_EQ(s->_DrawPage.slot(s, doc.page(), &noTarget, 1, 0, 0), 3);
  // NaN needs a case of its own because every ordered comparison with it is false, so a plain test
  // for zoom <= 0 would let it through.
  for (float zoom : {nan, -1.0f, 0.0f, std::numeric_limits<float>::infinity()})
    EXPECT_EQ(s->_DrawPage.slot(s, doc.page(), &params, zoom, 0, 0), 3) << zoom;
  EXPECT_EQ(s->_DrawXObj.slot(s, nullptr, &params), 3);
  EXPECT_EQ(s->_DrawXObj.slot(s, form, &noTarget), 3);
  EXPECT_EQ(canvas.Pixel(100, 100), kWhite);
  // For two sides of 1 << 20 the square page would need 2^40 pixels, more than 32 bits can count,
  // and is refused. With a height of 100 the same width is accepted, because the proportions bring
  // it down.
  const struct {
    int width, height;
    int32_t result;
  } sides[] = {{0, 100, 3}, {-1, 100, 3}, {100, 0, 3}, {100, -1, 3}, {1 << 20, 1 << 20, 3}, {1 << 20, 100, 0}};
  for (const auto& side : sides) {
    SCOPED_TRACE(std::to_string(side.width) + " x " + std::to_string(side.height));
    const BLThumbParams sized{side.width, side.height, kWhite, nullptr};
    // 0 makes a page thumbnail and 1 a form thumbnail, so both paths meet the same sizes.
    for (int form_or_page = 0; form_or_page < 2; ++form_or_page) {
      GBitmap* made = nullptr;
      const int32_t r = form_or_page ? s->_CreateXObjThumbnail.slot(s, form, nullptr, &sized, nullptr, &made)
                                     : s->_CreatePageThumbnail.slot(s, doc.page(), nullptr, &sized, nullptr, &made);
      EXPECT_EQ(r, side.result);
      EXPECT_EQ(made != nullptr, side.result == 0);
      if (made) {
        const SLSizeI size = SizeOf(made);
        // A huge width is bounded by the height: the page is square, the form 2:1.
        EXPECT_EQ(size.height, 100);
        EXPECT_EQ(size.width, form_or_page ? 200 : 100);
        made->so_Release(made);
      }
    }
  }
  const BLThumbParams thumb{100, 100, kWhite, nullptr};
  EXPECT_EQ(s->_CreatePageThumbnail.slot(s, nullptr, nullptr, &thumb, nullptr, &out), 3);
  EXPECT_EQ(s->_CreatePageThumbnail.slot(s, doc.page(), nullptr, nullptr, nullptr, &out), 3);
  EXPECT_EQ(s->_CreatePageThumbnail.slot(s, doc.page(), nullptr, &thumb, nullptr, nullptr), 3);
  EXPECT_EQ(s->_CreatePageThumbnailEx.slot(s, nullptr, &out), 3);
  EXPECT_EQ(s->_CreateXObjThumbnail.slot(s, nullptr, nullptr, &thumb, nullptr, &out), 3);
  EXPECT_EQ(s->_CreateXObjThumbnail.slot(s, form, nullptr, nullptr, nullptr, &out), 3);
  // One check serves all the calls above that were given out: none of them may write to it when
  // refusing.
  EXPECT_EQ(out, nullptr);
  ZUVI_READ(PDEXObjectRelease)(form);

  // Empty and enormous boxes.
  for (const char* box : {"0 0 0 0", "0 0 1e30 1e30"}) {
    SCOPED_TRACE(box);
    TestDoc odd(dt::OnePagePdf("", "<<>>", {}, box));
    // The document model may itself turn down a page with such a box, and then there is nothing
    // left to draw.
    if (!odd.ok()) continue;
    GBitmap* thumbOut = nullptr;
    const int32_t r = s->_CreatePageThumbnail.slot(s, odd.page(), nullptr, &thumb, nullptr, &thumbOut);
    // Either answer will do, a refusal or a bitmap, as long as a bitmap stays within the size
    // asked for.
    EXPECT_TRUE(r == 0 || r == 3) << r;
    if (thumbOut) {
      const SLSizeI size = SizeOf(thumbOut);
      EXPECT_LE(size.width, 100);
      EXPECT_LE(size.height, 100);
      thumbOut->so_Release(thumbOut);
    }
  }
  for (const char* box : {"0 0 0 0", "100 100 100 300", "0 0 1e30 1e30"}) {
    SCOPED_TRACE(box);
    TestDoc odd(FormPdf(box, "0 0 1 rg 0 0 10 10 re f"));
    // Here only the form's box is odd and the page keeps its 600-point box, so the document has to
    // open.
    ASSERT_TRUE(odd.ok());
    _PDEXObjectRec* oddForm = FirstForm(odd);
    if (!oddForm) continue;
    GBitmap* thumbOut = nullptr;
    const int32_t r = s->_CreateXObjThumbnail.slot(s, oddForm, nullptr, &thumb, nullptr, &thumbOut);
    EXPECT_TRUE(r == 0 || r == 3) << r;
    if (thumbOut) {
      const SLSizeI size = SizeOf(thumbOut);
      EXPECT_LE(size.width, 100);
      EXPECT_LE(size.height, 100);
      thumbOut->so_Release(thumbOut);
    }
    ZUVI_READ(PDEXObjectRelease)(oddForm);
  }
}

// Boxes the document model would not hand out: stand-ins answer them for
// every page and form of one test.
SLRectF gBox{0, 0, 0, 0};
SLMatrix gMatrix{1, 0, 0, 1, 0, 0};
// Serves both the media box and the crop box slot, so the two always agree.
int32_t FakePageBox(_PDPageRec*, SLRectF* box) {
  *box = gBox;
  return 0;
}
int32_t FakeFormBox(_PDEXObjectRec*, SLRectF* box) {
  *box = gBox;
  return 0;
}
int32_t FakeFormMatrix(_PDEXObjectRec*, SLMatrix* m) {
  *m = gMatrix;
  return 0;
}

TEST(DrawingService, BoxesThatAreEmptyHugeOrNotNumbersGiveNoCrashAndBoundedBitmaps) {
  TestDoc doc(FormPdf("100 100 500 300", "0 0 1 rg 100 100 400 200 re f"));
  ASSERT_TRUE(doc.ok());
  _PDEXObjectRec* form = FirstForm(doc);
  ASSERT_NE(form, nullptr);
  auto service = Service();
  BLDrawingService* s = service.get();
  // Taken after the document and the form were obtained, so those came from the real tables. Both
  // pointers are needed again at the end to undo the swap.
  void** const realDoc = g_DocmodelHFT;
  void** const realRead = g_PDEReadHFT;
  std::vector<void*> docTable(realDoc, realDoc + ZUVIDocmodelSlotCount);
  std::vector<void*> readTable(realRead, realRead + ZUVIPDEReadSlotCount);
  docTable[PDPageGetMediaBox_Slot] = reinterpret_cast<void*>(&FakePageBox);
  docTable[PDPageGetCropBox_Slot] = reinterpret_cast<void*>(&FakePageBox);
  readTable[PDEFormXObjectGetBBox_Slot] = reinterpret_cast<void*>(&FakeFormBox);
  readTable[PDEFormXObjectGetMatrix_Slot] = reinterpret_cast<void*>(&FakeFormMatrix);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    SLRectF box;
    SLMatrix matrix;
  } rows[] = {
      {"empty", {0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}},
      {"flat", {0, 10, 100, 10}, {1, 0, 0, 1, 0, 0}},
      {"NaN corner", {nan, 0, 100, 100}, {1, 0, 0, 1, 0, 0}},
      {"infinite", {0, 0, inf, 100}, {1, 0, 0, 1, 0, 0}},
      {"1e30", {0, 0, 1e30f, 1e30f}, {1, 0, 0, 1, 0, 0}},
      {"1e30 both ways", {-1e30f, -1e30f, 1e30f, 1e30f}, {1, 0, 0, 1, 0, 0}},
      {"NaN matrix", {0, 0, 100, 100}, {nan, 0, 0, 1, 0, 0}},
      {"singular matrix", {0, 0, 100, 100}, {0, 0, 0, 0, 0, 0}},
  };
  const BLThumbParams thumb{100, 100, kWhite, nullptr};
  // From here until the tables are restored the test uses EXPECT only: a failing ASSERT would
  // return at once and leave the globals pointing into vectors that are about to be freed.
  g_DocmodelHFT = docTable.data();
  g_PDEReadHFT = readTable.data();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gBox = r.box;
    gMatrix = r.matrix;
    for (int form_or_page = 0; form_or_page < 2; ++form_or_page) {
      GBitmap* made = nullptr;
      const BLCreatePageThumbnailContext context{doc.page(), nullptr, &thumb, nullptr, 0, kBLDrawNoAnnots};
      // A value that stays only if neither a return code nor an exception's code replaces it,
      // which the check after the call looks for.
      int32_t result = -1;
      // Catching here also keeps a ServiceObjectException from skipping the lines that restore the
      // tables.
      try {
        result = form_or_page ? s->_CreateXObjThumbnail.slot(s, form, nullptr, &thumb, nullptr, &made)
                              : s->_CreatePageThumbnailEx.slot(s, &context, &made);
      } catch (const ServiceObjectException& e) {
        // A drawing call may refuse such a box itself; it must not crash.
        result = e.GetCode();
      }
      EXPECT_NE(result, -1);
      if (made) {
        EXPECT_EQ(result, 0);
        const SLSizeI size = SizeOf(made);
        EXPECT_GT(size.width, 0);
        EXPECT_LE(size.width, 100);
        EXPECT_LE(size.height, 100);
        made->so_Release(made);
      }
    }
  }
  // Must come before the local tables go out of scope, and before doc's destructor, which releases
  // the page and closes the document through g_DocmodelHFT.
  g_DocmodelHFT = realDoc;
  g_PDEReadHFT = realRead;
  ZUVI_READ(PDEXObjectRelease)(form);
}

}  // namespace
