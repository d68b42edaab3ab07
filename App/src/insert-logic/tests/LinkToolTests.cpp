// The link tool on a real view of the five-page document, made by name
// through the input service: what a drag hands the callback, presses that
// start nothing, the clamps at the crop box, and the tool's refusals.
#include <cmath>
#include <vector>

#include "PageFileSupport.h"
#include "bl/BLInputService.h"
#include "bl/BLService.h"
#include "bl/LinkAnnotTool.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

// What the callback was given, one entry a call.
struct LinkCall {
  WeakServiceObject* owner;
  BLDocument* document;
  uint32_t page;
  SLRectF rect;
};
std::vector<LinkCall> g_calls;
int32_t g_answer = 0;

int32_t RecordLink(WeakServiceObject* owner, BLDocument* document, uint32_t page, const SLRectF* rect) {
  g_calls.push_back({owner, document, page, *rect});
  return g_answer;
}

Ptr<BLInputHandler> MakeTool() {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return {};
  BLInputService* rawInputs = nullptr;
  hub->GetInputService(&rawInputs);
  const auto inputs = Ptr<BLInputService>::Attach(rawInputs);
  BLInputHandler* raw = nullptr;
  if (!inputs || inputs->CreateInputHandler(Atom("AddLinkAnnot"), &raw) != 0) return {};
  return Ptr<BLInputHandler>::Attach(raw);
}

class LinkTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(DataFile("five-pages.pdf"));
    ASSERT_TRUE(viewed->ok());
    owner = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(viewed->document.get()));
    tool = MakeTool();
    ASSERT_TRUE(tool);
    AddLinkAnnotInitData data{owner.get(), &RecordLink};
    ASSERT_EQ(tool->Initialize(viewed->view.get(), &data), 0);
    g_calls.clear();
    g_answer = 0;
  }
  void TearDown() override {
    if (tool) tool->Terminate();
  }
  SLPointI At(unsigned page, float x, float y) const {
    SLPointF p{x, y};
    SLPointI out{0, 0};
    viewed->view->MapPointToDevice(page, &p, &out);
    return out;
  }
  SLPointF PageOf(unsigned page, SLPointI p) const {
    SLPointF out{0, 0};
    viewed->view->MapPointToPage(page, &p, &out);
    return out;
  }
  // Whether the tool handled the event.
  bool Send(uint32_t type, SLPointI at, uint32_t button = kBLInputLeftButton) {
    const BLInputEvent event{type, button, at.x, at.y, 0};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), 0);
    return handled;
  }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }

  std::unique_ptr<Viewed> viewed;
  SODetails::ServiceObjectWeakReference owner;
  Ptr<BLInputHandler> tool;
};

TEST_F(LinkTool, ADragHandsItsRectangleToTheCallbackOnce) {
  unsigned name = 0;
  ASSERT_EQ(tool->GetToolName(&name), 0);
  EXPECT_EQ(name, Atom("AddLinkAnnot"));
  const SLPointI start = At(0, 100, 100), end = At(0, 250, 200);
  EXPECT_TRUE(Send(kBLInputButtonDown, start));
  EXPECT_TRUE(Send(kBLInputPointerMove, At(0, 150, 150)));
  EXPECT_FALSE(Finished());
  EXPECT_TRUE(Send(kBLInputButtonUp, end));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].owner, owner.get());
  EXPECT_EQ(g_calls[0].document, viewed->document.get());
  EXPECT_EQ(g_calls[0].page, 0u);
  // The exact page points of the pixels the events carried.
  const SLPointF a = PageOf(0, start), b = PageOf(0, end);
  EXPECT_FLOAT_EQ(g_calls[0].rect.x1, std::min(a.x, b.x));
  EXPECT_FLOAT_EQ(g_calls[0].rect.y1, std::min(a.y, b.y));
  EXPECT_FLOAT_EQ(g_calls[0].rect.x2, std::max(a.x, b.x));
  EXPECT_FLOAT_EQ(g_calls[0].rect.y2, std::max(a.y, b.y));
  EXPECT_TRUE(Finished());
  // Done after one drag: a second one calls nothing.
  Send(kBLInputButtonUp, end);
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(LinkTool, AFlatDragIsWidenedAndDragsOffThePageAreClamped) {
  const SLPointI start = At(0, 100, 100);
  Send(kBLInputButtonDown, start);
  Send(kBLInputButtonUp, SLPointI{At(0, 300, 100).x, start.y});
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_NEAR(g_calls[0].rect.y2 - g_calls[0].rect.y1, 0.002f, 1e-5f);

  // Past the right and top edges the end stops at them, below 0 at 0.
  struct Case {
    SLPointF to;
    float endX, endY;  // a NaN: where the pointer was
  } cases[] = {{{900, 900}, 400, 300}, {{-50, -80}, 0, 0}, {{200, 700}, NAN, 300}};
  for (const auto& c : cases) {
    SetUp();
    const SLPointF s = PageOf(0, At(0, 100, 100));
    Send(kBLInputButtonDown, At(0, 100, 100));
    const SLPointI to = At(0, c.to.x, c.to.y);
    Send(kBLInputPointerMove, to);
    Send(kBLInputButtonUp, to);
    ASSERT_EQ(g_calls.size(), 1u) << c.to.x;
    const float ex = std::isnan(c.endX) ? PageOf(0, to).x : c.endX;
    const SLRectF& r = g_calls[0].rect;
    EXPECT_FLOAT_EQ(r.x1, std::min(s.x, ex)) << c.to.x;
    EXPECT_FLOAT_EQ(r.x2, std::max(s.x, ex)) << c.to.x;
    EXPECT_FLOAT_EQ(r.y1, std::min(s.y, c.endY)) << c.to.x;
    EXPECT_FLOAT_EQ(r.y2, std::max(s.y, c.endY)) << c.to.x;
  }
}

TEST_F(LinkTool, PressesThatStartNothingAreStillHandled) {
  // Page 2 is in the view but not the focus page; below the pages there is
  // no page at all.
  const SLPointI other = At(1, 100, 100), none{5, 5};
  unsigned page = 0;
  viewed->view->GetPageAtPoint(&other, &page);
  ASSERT_EQ(page, 1u);
  for (const SLPointI at : {other, none}) {
    EXPECT_TRUE(Send(kBLInputButtonDown, at));
    EXPECT_TRUE(Send(kBLInputButtonUp, At(0, 200, 200)));
  }
  // The right button neither starts nor ends a drag.
  EXPECT_TRUE(Send(kBLInputButtonDown, At(0, 100, 100), kBLInputRightButton));
  EXPECT_TRUE(Send(kBLInputButtonUp, At(0, 200, 200), kBLInputRightButton));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(Finished());
  EXPECT_FALSE(Send(kBLInputWheel, At(0, 100, 100)));
  EXPECT_TRUE(Send(kBLInputKeyDown, At(0, 100, 100)));
  // A click makes no link and still ends the tool.
  Send(kBLInputButtonDown, At(0, 100, 100));
  Send(kBLInputButtonUp, At(0, 100, 100));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(Finished());
}

TEST_F(LinkTool, AFailedCallbackStillFinishesAndAGoneViewIsRefused) {
  g_answer = SOResult::kFailed;
  Send(kBLInputButtonDown, At(0, 100, 100));
  Send(kBLInputButtonUp, At(0, 150, 150));
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_TRUE(Finished());
  // The view closes while the tool still has it.
  viewed.reset();
  const BLInputEvent event{kBLInputButtonDown, kBLInputLeftButton, 10, 10, 0};
  bool handled = false;
  EXPECT_EQ(Code([&] { return tool->HandleEvent(&event, &handled); }), SOResult::kFailed);
  EXPECT_EQ(Code([&] { return tool->HandleEvent(nullptr, &handled); }), SOResult::kInvalidArgument);
}

TEST_F(LinkTool, StartingWithoutALiveOwnerOrACallbackIsRefused) {
  SODetails::ServiceObjectWeakReference released;
  {
    const auto gone = mlt::Open(DataFile("source-three.pdf"));
    released = SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(gone.get()));
  }
  ASSERT_FALSE(released.IsAlive());
  const AddLinkAnnotInitData noOwner{nullptr, &RecordLink}, deadOwner{released.get(), &RecordLink},
      noCallback{owner.get(), nullptr}, fine{owner.get(), &RecordLink};
  struct Case {
    BLDocumentView* view;
    const AddLinkAnnotInitData* data;
    int code;
  } cases[] = {{nullptr, &fine, SOResult::kInvalidArgument},
               {viewed->view.get(), nullptr, SOResult::kInvalidArgument},
               {viewed->view.get(), &noOwner, SOResult::kFailed},
               {viewed->view.get(), &deadOwner, SOResult::kFailed},
               {viewed->view.get(), &noCallback, SOResult::kFailed}};
  for (const auto& c : cases) {
    const auto fresh = MakeTool();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Code([&] { return fresh->Initialize(c.view, const_cast<AddLinkAnnotInitData*>(c.data)); }), c.code)
        << (&c - cases);
  }
}

}  // namespace
