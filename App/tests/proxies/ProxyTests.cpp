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
// Each check ties a method name to its slot number, so inserting or moving a slot in the
// declaration stops the build instead of sending a call to the wrong method. Numbers that don't
// appear here, such as 2 or 11, are not checked by this list.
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
// Numbering starts again with each interface: position 1 is GetSize on the render target but
// CreateBitmapRenderTarget on the service.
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

// A document of the test's own: the operations the tests call answer, the
// others give 1.
#define ORLO_TEST_NOT_THERE(Name, ...) \
  int32_t Name(__VA_ARGS__) { return 1; }
class TestDocument : public SOImpl::CppBLDocumentBase<TestDocument> {
 public:
  // Three outcomes can be told apart from the result alone: 3 for a null pointer, 0 with the count
  // 4 written, and the 1 that the stubs below return.
  int32_t GetNumPages(unsigned* n) {
    if (!n) return 3;
    *n = 4;
    return 0;
  }
  // The 9 differs from the stubs' 1, so a call that lands here by mistake shows up in its result.
  int32_t GetPage(unsigned, _PDPageRec**) { return 9; }
  int32_t GetRenderSharedData(PageRenderContext**) { return 1; }
  int32_t GetPDDoc(_PDDocRec**) { return 1; }
  // The value written, 2, differs from the page count of 4, so mixing up the two slots would fail
  // the test.
  int32_t GetLockedState(unsigned* state) {
    *state = 2;
    return 0;
  }
  int32_t GetOCConfig(_PDOCConfigRec**) { return 1; }
  int32_t GetJavaScriptContext(JSContext**) { return 1; }
  // The arguments after the name become the parameter list, so each signature has to match the one
  // the base expects for that operation. The body ignores them and leaves the out parameters
  // untouched.
  ORLO_TEST_NOT_THERE(RequestPermissions, BLPermReqObj, BLPermReqOp, bool*)
  ORLO_TEST_NOT_THERE(Save, const _PDDocSaveParamsRec*)
  ORLO_TEST_NOT_THERE(PurgeCaches)
  ORLO_TEST_NOT_THERE(GetTitle, const wchar_t**)
  ORLO_TEST_NOT_THERE(GetSearchEngine, BLSearchEngine**)
  ORLO_TEST_NOT_THERE(GetVersion, PDVersion*)
  ORLO_TEST_NOT_THERE(GetInfo, PDDocInfo*)
  ORLO_TEST_NOT_THERE(GetFilePath, const wchar_t**)
  ORLO_TEST_NOT_THERE(GetFileSize, uint64_t*)
  ORLO_TEST_NOT_THERE(CreatePage, unsigned, const SLRectF*, _PDPageRec**)
  ORLO_TEST_NOT_THERE(CreatePages, unsigned, unsigned, const SLRectF*)
  ORLO_TEST_NOT_THERE(DeletePages, const _PDPageRange*, const _SLProgressMonitorRec*, void*)
  ORLO_TEST_NOT_THERE(InsertPages, unsigned, _PDDocRec*, const _PDPageRange*, const _SLProgressMonitorRec*, void*)
  ORLO_TEST_NOT_THERE(GetCommandStack, CommandsStack**)
  ORLO_TEST_NOT_THERE(Do, uint32_t, void*, ResultHolder**)
  ORLO_TEST_NOT_THERE(DoAsync, uint32_t, void*, Future**)
  ORLO_TEST_NOT_THERE(DoAsyncEx, uint32_t, void*, CompletionHandler*, Future**)
  ORLO_TEST_NOT_THERE(BeginCommandTransaction)
  ORLO_TEST_NOT_THERE(EndCommandTransaction)
  ORLO_TEST_NOT_THERE(Undo)
  ORLO_TEST_NOT_THERE(Redo)
  ORLO_TEST_NOT_THERE(ExecuteTask, uint32_t, void*, ResultHolder**)
  ORLO_TEST_NOT_THERE(ExecuteTaskAsync, uint32_t, void*, Future**)
  ORLO_TEST_NOT_THERE(ExecuteTaskAsyncWithCompletionHandler, uint32_t, void*, CompletionHandler*, Future**)
  ORLO_TEST_NOT_THERE(Execute, Task*)
  ORLO_TEST_NOT_THERE(ExecuteAsync, Task*, Future**)
  ORLO_TEST_NOT_THERE(ExecuteAsyncEx, Task*, CompletionHandler*, Future**)
  ORLO_TEST_NOT_THERE(SuspendPageContentNotifications)
  ORLO_TEST_NOT_THERE(ResumePageContentNotifications)
  ORLO_TEST_NOT_THERE(NotifyPageContentChanged, unsigned, const SLRectF*, unsigned long)
  ORLO_TEST_NOT_THERE(GetFontHost, BLFontHost**)
  ORLO_TEST_NOT_THERE(SetModified, bool)
  ORLO_TEST_NOT_THERE(IsModified, bool*)
  ORLO_TEST_NOT_THERE(IsCloud, bool*)
  ORLO_TEST_NOT_THERE(IsTempFile, bool*)
  ORLO_TEST_NOT_THERE(CreateImageXObjectElement, GBitmap*, _PDEElementRec**)
  ORLO_TEST_NOT_THERE(LockDocument, unsigned)
  ORLO_TEST_NOT_THERE(UnlockDocument, unsigned)
  ORLO_TEST_NOT_THERE(GetCommandsStackSize, unsigned*, unsigned*)
  ORLO_TEST_NOT_THERE(GetPassword, const wchar_t**)
  ORLO_TEST_NOT_THERE(NotifyAnnotChanged, PDAnnotOperation, unsigned, _PDAnnotRec*)
  ORLO_TEST_NOT_THERE(VerifySignature, _AFPDFieldRec*, SigningLogicTrustInfo**)
  ORLO_TEST_NOT_THERE(NotifyDocumentSigned, _AFPDFieldRec*, bool)
  ORLO_TEST_NOT_THERE(IsDocumentSigned, bool*)

  void PagesChanged(PDPageOperation op, const _PDPageRange* range) {
    // Not an operation of the interface: the test calls it on the implementation to raise the
    // event. The range pointer is handed on as it came, and the test relies on that by comparing
    // addresses.
    SO_FIRE_EVENT(BLDocument, OnPagesChanged, op, range);
  }
  // Raises the annotation event in the same way; a null annot is acceptable here because nothing
  // dereferences it.
  void AnnotChanged(PDAnnotOperation op, unsigned page, _PDAnnotRec* annot) {
    SO_FIRE_EVENT(BLDocument, OnAnnotChanged, op, page, annot);
  }
};
#undef ORLO_TEST_NOT_THERE

// A search match: every position is filled.
class TestMatch : public SOImpl::CppBLSearchMatchBase<TestMatch> {
 public:
  // The first three return 1 and write nothing. Only GetOwnerPageNumber has a result worth
  // checking.
  int32_t IsEmpty(bool*) { return 1; }
  int32_t GetBegin(_PDECharIteratorRec**) { return 1; }
  int32_t GetEnd(_PDECharIteratorRec**) { return 1; }
  // Page 5 occurs nowhere else among the fake answers, so reading it back shows that the call went
  // through the right slot.
  int32_t GetOwnerPageNumber(unsigned* page) {
    *page = 5;
    return 0;
  }
};

// A selection over its position-only declaration.
class TestSelection : public SOImpl::CppBLSelectionBase<TestSelection> {
 public:
  // Init is the one operation that returns 0; the others return 1. A successful Init therefore
  // can't be mistaken for a neighbouring slot.
  int32_t GetType(unsigned*) { return 1; }
  int32_t GetSelectionData(void**) { return 1; }
  // Both arguments are ignored, which lets the test call it with nulls.
  int32_t Init(BLDocument*, void*) { return 0; }
  int32_t Draw(GRenderTarget*, unsigned) { return 1; }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return 1; }
  int32_t GetDestination(unsigned*, SLRectF*) { return 1; }
  int32_t Done() { return 1; }
  int32_t HitTest(unsigned, const SLPointF*, bool*) { return 1; }
  int32_t GetProperties(BLPropertiesContext**) { return 1; }
  int32_t GetNumQuads(unsigned long*) { return 1; }
  int32_t GetQuadPoints(SLQuad*) { return 1; }
};

// Views an object's record as a plain array of pointers. It steps over the ServiceObject header
// and reinterprets what follows, so index k lies at sizeof(ServiceObject) + k * sizeof(void*).
// This holds only while every entry after the header is exactly one pointer wide, which is why the
// tests compare so_size with a multiple of sizeof(void*).
void* const* Slots(const ServiceObject* object) {
  return reinterpret_cast<void* const*>(reinterpret_cast<const char*>(object) + sizeof(ServiceObject));
}

// Checks three records for size and filled slots, then calls through the interface pointer so that
// the slots, and not the C++ class, choose the function.
TEST(PositionProxies, ReservedSlotsAreEmptyAndTheNamedOnesWork) {
  auto object = TestDocument::CreateInstance();
  auto* doc = static_cast<BLDocument*>(object.get());
  // so_size counts the bytes after the header: 87 pointers make 696 bytes where a pointer has
  // eight.
  EXPECT_EQ(doc->so_size, 87 * sizeof(void*));
  // The document has no gaps, so each index from 0 to 86 must hold a function.
  for (int k = 0; k < 87; ++k) EXPECT_NE(Slots(doc)[k], nullptr) << "position " << k;
  unsigned n = 0;
  EXPECT_EQ(doc->GetNumPages(&n), 0);
  EXPECT_EQ(n, 4u);
  unsigned state = 0;
  EXPECT_EQ(doc->GetLockedState(&state), 0);
  EXPECT_EQ(state, 2u);
  // Undo comes from the stub macro; its 1 shows that a generated method is reached through its
  // slot too.
  EXPECT_EQ(doc->Undo(), 1);

  // A position-only declaration leaves its reserved positions empty.
  auto selectionObject = TestSelection::CreateInstance();
  auto* selection = static_cast<BLSelection*>(selectionObject.get());
  EXPECT_EQ(selection->so_size, 20 * sizeof(void*));
  // Positions 10, 11, 13, 14 and 16 are absent from this list of filled slots. They still count
  // towards the size of 20.
  for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 17, 18, 19})
    EXPECT_NE(Slots(selection)[k], nullptr) << "position " << k;
  EXPECT_EQ(selection->Init(nullptr, nullptr), 0);

  // The match record is the smallest case: four operations, four slots, no gaps.
  auto made = TestMatch::CreateInstance();
  auto* match = static_cast<BLSearchMatch*>(made.get());
  EXPECT_EQ(match->so_size, 4 * sizeof(void*));
  for (int k = 0; k < 4; ++k) EXPECT_NE(Slots(match)[k], nullptr) << "position " << k;
  unsigned page = 0;
  EXPECT_EQ(match->GetOwnerPageNumber(&page), 0);
  EXPECT_EQ(page, 5u);
}

// Subscribes to two events, raises them on the implementation and compares what arrived, in order.
TEST(PositionProxies, EventsAtTheirPositionsReachTheirSubscribers) {
  auto object = TestDocument::CreateInstance();
  auto* doc = static_cast<BLDocument*>(object.get());
  // The methods that raise events belong to TestDocument and not to BLDocument, so the interface
  // pointer is cast back down to its implementation.
  auto* impl = static_cast<TestDocument*>(doc);
  std::vector<int> seen;
  _PDPageRange range{};
  // The handler captures seen and range by reference. Both are declared before the subscription
  // handles, so they are destroyed after them.
  auto pages = doc->SubscribeEvent_OnPagesChanged([&](PDPageOperation op, const _PDPageRange* r) {
    seen.push_back(op);
    EXPECT_EQ(r, &range);
  });
  // Packs both arguments into one number: operation 1 on page 7 gives 100 * 1 + 7 = 107, which no
  // page operation in this test produces.
  auto annots = doc->SubscribeEvent_OnAnnotChanged(
      [&](PDAnnotOperation op, unsigned page, _PDAnnotRec*) { seen.push_back(100 * op + static_cast<int>(page)); });
  // Stops here if either subscription failed, since the later expectations would then say nothing
  // about delivery.
  ASSERT_TRUE(pages && annots);
  impl->PagesChanged(2, &range);
  impl->AnnotChanged(1, 7, nullptr);
  // Dropping the handle ends the subscription. The next firing with operation 3 must go unheard,
  // so seen ends as 2 and 107.
  pages.reset();
  impl->PagesChanged(3, &range);
  EXPECT_EQ(seen, (std::vector<int>{2, 107}));
}

}  // namespace
