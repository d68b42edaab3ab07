// The logic-layer and render interfaces as modules call them: every position
// they rely on is pinned at compile time, and an implementation of a
// position-only declaration leaves its reserved slots empty while its
// operations and events work.
#include <gtest/gtest.h>

#include <vector>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLScripting.h"
#include "bl/BLService.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/BitmapCache.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"

// The render interfaces are declared by the render service; these are the
// positions the view layer calls them at.
SO_CHECK_METHOD_POSITION(GRenderTarget, GetSize, 1);
SO_CHECK_METHOD_POSITION(GRenderTarget, BeginPaint, 3);
SO_CHECK_METHOD_POSITION(GRenderTarget, EndPaint, 4);
SO_CHECK_METHOD_POSITION(GRenderTarget, PushState, 5);
SO_CHECK_METHOD_POSITION(GRenderTarget, PopState, 6);
SO_CHECK_METHOD_POSITION(GRenderTarget, GetCTM, 7);
SO_CHECK_METHOD_POSITION(GRenderTarget, SetCTM, 8);
SO_CHECK_METHOD_POSITION(GRenderTarget, ConcatCTM, 9);
SO_CHECK_METHOD_POSITION(GRenderTarget, RotateCTM, 10);
SO_CHECK_METHOD_POSITION(GRenderTarget, TranslateCTM, 12);
SO_CHECK_METHOD_POSITION(GRenderTarget, FillRect, 22);
SO_CHECK_METHOD_POSITION(GRenderTarget, FillEllipse, 23);
SO_CHECK_METHOD_POSITION(GRenderTarget, StrokeLine, 25);
SO_CHECK_METHOD_POSITION(GRenderTarget, StrokeRect, 26);
SO_CHECK_METHOD_POSITION(GRenderTarget, ClipRect, 29);
SO_CHECK_METHOD_POSITION(GRenderTarget, DrawBitmap, 31);
SO_CHECK_METHOD_POSITION(GRenderTarget, FillText, 35);
SO_CHECK_METHOD_POSITION(RenderService, CreateBitmapRenderTarget, 1);
SO_CHECK_METHOD_POSITION(RenderService, CreateBitmap, 2);
SO_CHECK_METHOD_POSITION(RenderService, CreateSolidBrushARGB, 10);
SO_CHECK_METHOD_POSITION(RenderService, CreateBitmapBrush, 11);
SO_CHECK_METHOD_POSITION(RenderService, CreateFontFace, 16);
SO_CHECK_METHOD_POSITION(GBitmapCache, Put_Lock, 3);
SO_CHECK_METHOD_POSITION(GBitmapCache, Fetch_Lock, 4);
SO_CHECK_METHOD_POSITION(GBitmapCache, Unlock, 5);
SO_CHECK_METHOD_POSITION(GBitmapCache, Remove, 6);

namespace {

// A document of the test's own over the position-only declaration.
class TestDocument : public SOImpl::CppBLDocumentBase<TestDocument> {
 public:
  int32_t GetNumPages(unsigned* n) {
    if (!n) return 3;
    *n = 4;
    return 0;
  }
  int32_t GetPage(unsigned, _PDPageRec**) { return 9; }
  int32_t GetRenderSharedData(PageRenderContext**) { return 1; }
  int32_t GetPDDoc(_PDDocRec**) { return 1; }
  int32_t GetLockedState(unsigned* state) {
    *state = 2;
    return 0;
  }
  int32_t GetOCConfig(_PDOCConfigRec**) { return 1; }
  int32_t GetJavaScriptContext(JSContext**) { return 1; }

  void PagesChanged(PDPageOperation op, const _PDPageRange* range) {
    SO_FIRE_EVENT(BLDocument, OnPagesChanged, op, range);
  }
  void AnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
    SO_FIRE_EVENT(BLDocument, OnAnnotChanged, op, page, annot);
  }
};

TEST(PositionProxies, ReservedSlotsAreEmptyAndTheNamedOnesWork) {
  auto object = TestDocument::CreateInstance();
  auto* doc = static_cast<BLDocument*>(object.get());
  EXPECT_EQ(doc->so_size, 87 * sizeof(void*));
  void* const* slots = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(doc) + sizeof(ServiceObject));
  // Reserved positions stay null; named ones are filled.
  for (int k : {0, 1, 4, 6, 11, 13, 24, 28, 36, 40, 46, 57, 59, 64, 68, 73, 80, 85}) {
    EXPECT_EQ(slots[k], nullptr) << "position " << k;
  }
  for (int k : {2, 3, 5, 12, 25, 26, 27, 37, 38, 39, 58, 69, 70, 86}) EXPECT_NE(slots[k], nullptr) << "position " << k;

  unsigned n = 0;
  EXPECT_EQ(doc->GetNumPages(&n), 0);
  EXPECT_EQ(n, 4u);
  unsigned state = 0;
  EXPECT_EQ(doc->GetLockedState(&state), 0);
  EXPECT_EQ(state, 2u);
}

TEST(PositionProxies, EventsAtTheirPositionsReachTheirSubscribers) {
  auto object = TestDocument::CreateInstance();
  auto* doc = static_cast<BLDocument*>(object.get());
  auto* impl = static_cast<TestDocument*>(doc);
  std::vector<int> seen;
  _PDPageRange range{};
  auto pages = doc->SubscribeEvent_OnPagesChanged([&](PDPageOperation op, const _PDPageRange* r) {
    seen.push_back(op);
    EXPECT_EQ(r, &range);
  });
  auto annots = doc->SubscribeEvent_OnAnnotChanged(
      [&](PDAnnotOperation op, unsigned page, _PDAnnotRec*) { seen.push_back(100 * op + static_cast<int>(page)); });
  ASSERT_TRUE(pages && annots);
  impl->PagesChanged(2, &range);
  impl->AnnotChanged(1, 7, nullptr);
  pages.reset();
  impl->PagesChanged(3, &range);
  EXPECT_EQ(seen, (std::vector<int>{2, 107}));
}

}  // namespace
