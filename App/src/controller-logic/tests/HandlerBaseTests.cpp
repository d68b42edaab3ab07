// The annotation handler base through the handlers of the annotation
// service, on annotations of a real document shown in a test view.
#include "ControllerTestSupport.h"
#include "support-proxy/atom_of.h"

namespace {

using ct::Code;
using ct::Ptr;
using ct::TestDocument;
using ct::TestView;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// Attach takes over the reference that GetPDAnnotHandler hands out, without adding one. Without
// the service, or if the call gives nothing, the result is empty. The subtype 0xFFFFFFFF asks for
// the fallback handler.
Ptr<BLPDAnnotHandler> Handler(uint32_t subtype) {
  auto service = ct::Service<BLPDAnnotService>("BLPDAnnotService");
  EXPECT_TRUE(service);
  BLPDAnnotHandler* raw = nullptr;
  if (service) service->GetPDAnnotHandler(subtype, &raw);
  return Ptr<BLPDAnnotHandler>::Attach(raw);
}

// A page of annotations; `rects` are their /Rect arrays' contents.
struct Annotated {
  // Annotation k becomes object 5 + k, so two rectangles give the references "5 0 R 6 0 R ". The
  // callback gets `this`, so the object must stay at its address until the destructor has detached
  // it.
  explicit Annotated(const std::vector<std::string>& rects, const std::string& subtype = "Square") {
    std::vector<std::string> objects;
    std::string refs;
    for (std::size_t k = 0; k < rects.size(); ++k) {
      objects.push_back("<< /Type /Annot /Subtype /" + subtype + " /Rect [" + rects[k] + "] >>");
      refs += std::to_string(5 + k) + " 0 R ";
    }
    doc = TestDocument::FromText(dt::OnePagePdf("", "<<>>", objects, "0 0 200 200", "/Annots [" + refs + "]"));
    // Leaving here keeps `view` null, so ok() is false. A test has to assert ok() before it uses
    // the page, the view or State().
    if (!doc || !doc->ok()) return;
    _PDPageRec* rawPage = nullptr;
    doc->GetPage(0, &rawPage);
    page = ZUVI::Page(rawPage, true);
    for (std::size_t k = 0; k < rects.size(); ++k) {
      _PDAnnotRec* raw = nullptr;
      dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), int32_t(k), &raw);
      annots.emplace_back(raw, true);
    }
    view = TestView::Make(Ptr<BLDocument>(doc.get()));
    dt::DocFn<PDDocAttachAnnotChangedCallback_Proc>(PDDocAttachAnnotChangedCallback_Slot)(doc->doc(), &Changed, this);
    // Repaints go into the same log as the change callbacks, which lets a test check the order of
    // the two and not just their number.
    view->onInvalidate = [this] { log.push_back("invalidate"); };
  }
  ~Annotated() {
    // The condition mirrors the constructor's early return: a document that did not open never had
    // the callback attached. The body runs before the members go, so the document is still there
    // to detach from.
    if (doc && doc->ok())
      dt::DocFn<PDDocDetachAnnotChangedCallback_Proc>(PDDocDetachAnnotChangedCallback_Slot)(doc->doc(), &Changed, this);
  }
  static void Changed(int32_t op, uint32_t pageIndex, _PDAnnotRec* annot, void* data) {
    auto* self = static_cast<Annotated*>(data);
    // The state is read inside the callback, so the log holds what a listener sees at the
    // announcement. A handler that announced first and set the state afterwards would log the old
    // number. -1 means that nothing was read.
    int32_t state = -1;
    dt::DocFn<PDAnnotGetState_Proc>(PDAnnotGetState_Slot)(annot, &state);
    self->log.push_back("changed " + std::to_string(op) + " page " + std::to_string(pageIndex) + " state " +
                        std::to_string(state));
  }
  int32_t State(std::size_t k = 0) const {
    int32_t state = -1;
    dt::DocFn<PDAnnotGetState_Proc>(PDAnnotGetState_Slot)(annots[k].get(), &state);
    return state;
  }
  bool ok() const { return view && !annots.empty(); }
  // Hands over the log and leaves it empty, so the next call returns only what happened since. The
  // view's `invalidates` count is not reset with it.
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  // Members are destroyed in reverse order, so the annotations and the page are released before
  // this reference to the document.
  Ptr<TestDocument> doc;
  ZUVI::Page page;
  std::vector<AnnotW> annots;
  Ptr<TestView> view;
  std::vector<std::string> log;
};

// The displayed state goes 0, 1 on entering, 2 on the press, 1 on the release and 0 on leaving.
// Each step is announced before its repaint, which makes four pairs in the log.
TEST(ControllerHandlerBase, PointerEventsCycleTheDisplayedState) {
  for (const char* subtype : {"Square", "Unknown"}) {
    SCOPED_TRACE(subtype);
    Annotated a({"10 10 50 50"});
    ASSERT_TRUE(a.ok());
    // Either answer, the states change.
    auto handler = Handler(std::string(subtype) == "Unknown" ? 0xFFFFFFFFu : SL::AtomOf(subtype));
    ASSERT_TRUE(handler);
    BLDocumentView* view = a.view.get();
    _PDAnnotRec* annot = a.annots[0].get();
    const SLPointI at{20, 20};
    // Starting from true, the fallback has to write its false itself.
    bool handled = true;
    ASSERT_EQ(handler->MouseEnter(view, 0, annot), 0);
    EXPECT_EQ(a.State(), 1);
    // The markup policy takes the press and the release; the fallback neither.
    const bool takes = std::string(subtype) != "Unknown";
    ASSERT_EQ(handler->MouseDown(view, 0, annot, &at, &handled), 0);
    EXPECT_EQ(handled, takes);
    EXPECT_EQ(a.State(), 2);
    // The opposite of the expected answer, so a release that leaves the flag untouched fails for
    // both subtypes.
    handled = !takes;
    ASSERT_EQ(handler->MouseUp(view, 0, annot, &at, &handled), 0);
    EXPECT_EQ(handled, takes);
    ASSERT_EQ(handler->MouseExit(view, 0, annot), 0);
    EXPECT_EQ(a.State(), 0);
    // The state after the release is not read directly above; the third "changed" entry, with
    // state 1, is what checks it.
    EXPECT_EQ(a.Take(), (std::vector<std::string>{"changed 3 page 0 state 1", "invalidate", "changed 3 page 0 state 2",
                                                  "invalidate", "changed 3 page 0 state 1", "invalidate",
                                                  "changed 3 page 0 state 0", "invalidate"}));
    EXPECT_EQ(a.view->invalidates, 4);
  }
}

TEST(ControllerHandlerBase, KeysFocusAndChangesLeaveTheStateAlone) {
  Annotated a({"10 10 50 50"});
  ASSERT_TRUE(a.ok());
  // The fallback policy: the keys are the link and markup policies' to take.
  auto handler = Handler(0xFFFFFFFFu);
  _PDAnnotRec* annot = a.annots[0].get();
  // Entering first puts the state at 1, so a later hook that reset it to 0 or raised it to 2 would
  // show at the end.
  ASSERT_EQ(handler->MouseEnter(a.view.get(), 0, annot), 0);
  // Drops the entries made by entering; the log must then stay empty through all the calls below.
  a.Take();
  for (uint32_t key : {36u, 49u, 48u, 0u}) {
    bool handled = true;
    EXPECT_EQ(handler->KeyDown(a.view.get(), 0, annot, key, &handled), 0);
    EXPECT_FALSE(handled);
    handled = true;
    EXPECT_EQ(handler->KeyUp(a.view.get(), 0, annot, key, &handled), 0);
    EXPECT_FALSE(handled);
  }
  EXPECT_EQ(handler->Focus(a.view.get(), 0, annot), 0);
  EXPECT_EQ(handler->Blur(a.view.get(), 0, annot), 0);
  EXPECT_EQ(handler->NotifyChanged(a.view.get(), 3, 0, annot), 0);
  EXPECT_EQ(a.State(), 1);
  EXPECT_TRUE(a.Take().empty());
}

TEST(ControllerHandlerBase, HitTestsUseTheRectangleOnly) {
  // Corners in order, swapped, and an empty array the model cannot read as
  // a rectangle.
  Annotated a({"10 10 50 50", "50 50 10 10", ""});
  ASSERT_TRUE(a.ok());
  auto handler = Handler(0xFFFFFFFFu);
  const struct {
    // The edges belong to the rectangle: 10 and 50 hit, 9 and 51 miss. Both annotations get the
    // same points, so swapped corners must give the same answers as ordered ones.
    SLPointI point;
    bool hit;
  } points[] = {{{10, 10}, true}, {{50, 50}, true}, {{30, 50}, true}, {{9, 30}, false}, {{51, 30}, false},
                {{30, 51}, false}};
  for (std::size_t k = 0; k < 2; ++k) {
    for (const auto& p : points) {
      // Starts as the wrong answer, so HitTest has to write the flag each time.
      bool hit = !p.hit;
      ASSERT_EQ(handler->HitTest(a.view.get(), 0, &p.point, a.annots[k].get(), &hit), 0);
      EXPECT_EQ(hit, p.hit) << "annotation " << k << " at " << p.point.x << "," << p.point.y;
    }
  }
  SLRectF unread{};
  // The last check runs only if the model refuses the empty array. HitTest must then succeed and
  // answer false.
  if (dt::DocFn<PDAnnotGetRect_Proc>(PDAnnotGetRect_Slot)(a.annots[2].get(), &unread) != 0) {
    bool hit = true;
    // The origin is the telling point: with inclusive edges, a rectangle left at all zeros would
    // contain (0, 0) and report a hit.
    const SLPointI origin{0, 0};
    ASSERT_EQ(handler->HitTest(a.view.get(), 0, &origin, a.annots[2].get(), &hit), 0);
    EXPECT_FALSE(hit);
  }
}

TEST(ControllerHandlerBase, MissingArgumentsChangeNothing) {
  Annotated a({"10 10 50 50"});
  ASSERT_TRUE(a.ok());
  auto handler = Handler(SL::AtomOf("Square"));
  BLDocumentView* v = a.view.get();
  _PDAnnotRec* n = a.annots[0].get();
  const SLPointI at{20, 20};
  bool out = false;
  // The parameters exist but name no render target, so the last Draw call below has to look inside
  // them to fail.
  const PageRenderParams noTarget{nullptr, SLRectI{0, 0, 1, 1}, nullptr, nullptr, {nullptr, nullptr, nullptr}};
  const std::vector<std::function<int32_t()>> calls = {
      [&] { return handler->HitTest(nullptr, 0, &at, n, &out); },
      [&] { return handler->HitTest(v, 0, nullptr, n, &out); },
      [&] { return handler->HitTest(v, 0, &at, nullptr, &out); },
      [&] { return handler->HitTest(v, 0, &at, n, nullptr); },
      [&] { return handler->Focus(nullptr, 0, n); },
      [&] { return handler->Blur(v, 0, nullptr); },
      [&] { return handler->MouseEnter(nullptr, 0, n); },
      [&] { return handler->MouseExit(v, 0, nullptr); },
      [&] { return handler->MouseDown(v, 0, n, nullptr, &out); },
      [&] { return handler->MouseDown(v, 0, n, &at, nullptr); },
      [&] { return handler->MouseUp(nullptr, 0, n, &at, &out); },
      [&] { return handler->KeyDown(v, 0, n, 36, nullptr); },
      [&] { return handler->KeyUp(v, 0, nullptr, 36, &out); },
      [&] { return handler->NotifyChanged(nullptr, 3, 0, n); },
      [&] { return handler->Draw(nullptr, &noTarget, 1.0f, 0, 0); },
      [&] { return handler->Draw(n, nullptr, 1.0f, 0, 0); },
      [&] { return handler->Draw(n, &noTarget, 1.0f, 0, 0); },
  };
  // Code() turns a returned code and a thrown ServiceObjectException into the same number, so a
  // call may refuse in either way as long as the code is 3.
  for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(Code(calls[k]), 3) << "call " << k;
  EXPECT_EQ(a.State(), 0);
  EXPECT_TRUE(a.Take().empty());
  EXPECT_EQ(a.view->invalidates, 0);
}

TEST(ControllerHandlerBase, APressInAViewWithoutADocumentFailsAfterTheDownState) {
  Annotated a({"10 10 50 50"});
  ASSERT_TRUE(a.ok());
  auto handler = Handler(SL::AtomOf("Square"));
  // Only the view lets go of the document; `a.doc` still holds it, so the annotation stays valid
  // and its state can be read afterwards.
  a.view->DropDocument();
  const SLPointI at{20, 20};
  bool handled = true;
  try {
    handler->MouseDown(a.view.get(), 0, a.annots[0].get(), &at, &handled);
    // Without this line a press that returned normally would skip the checks in the catch block
    // unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
  }
  // The down state is set before the document is needed, and the failure does not take it back.
  // The repaint would come later and is not reached.
  EXPECT_EQ(a.State(), 2);
  EXPECT_TRUE(handled);
  EXPECT_EQ(a.view->invalidates, 0);
}

// A document model without the functions that set and announce the
// displayed state leaves the state alone; the policy and the repaint still
// run.
TEST(ControllerHandlerBase, MissingStateFunctionsAreSkipped) {
  Annotated a({"10 10 50 50"});
  ASSERT_TRUE(a.ok());
  auto handler = Handler(SL::AtomOf("Square"));
  ASSERT_TRUE(handler);
  const SLPointI at{20, 20};
  bool handled = false;
  // The table is shared with every caller: it is put back on every way out.
  struct Emptied {
    // Member initialisers run before the constructor's body, even though the members are declared
    // further down, so both entries are saved before they are cleared.
    Emptied() { g_DocmodelHFT[PDAnnotSetState_Slot] = g_DocmodelHFT[PDDocNotifyAnnotChanged_Slot] = nullptr; }
    ~Emptied() {
      g_DocmodelHFT[PDAnnotSetState_Slot] = setState;
      g_DocmodelHFT[PDDocNotifyAnnotChanged_Slot] = notify;
    }
    void* const setState = g_DocmodelHFT[PDAnnotSetState_Slot];
    void* const notify = g_DocmodelHFT[PDDocNotifyAnnotChanged_Slot];
  };
  {
    // The braces end the guard's life before the checks, so the table is whole again by then.
    const Emptied gone;
    EXPECT_EQ(handler->MouseDown(a.view.get(), 0, a.annots[0].get(), &at, &handled), 0);
  }
  EXPECT_TRUE(handled);
  EXPECT_EQ(a.State(), 0);
  // The change callback is still attached, so the absence of a "changed" entry shows that nothing
  // was announced.
  EXPECT_EQ(a.Take(), (std::vector<std::string>{"invalidate"}));
}

}  // namespace
