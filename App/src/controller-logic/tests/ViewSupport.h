// A real document view over a fixture, with the module's selection and
// input services behind it, and points of characters in view pixels.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "TextSelectionSupport.h"
#include "bl/BLInputService.h"
#include "main-queue/MainQueue.h"
#include "support-proxy/SL/Geometry.h"

namespace tst {

inline void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// The default tool's stand-in beneath the text-copy tool: it takes no
// event and stays.
class HandStandIn : public SOImpl::CppBLInputHandlerBase<HandStandIn> {
 public:
  int32_t Initialize(BLDocumentView*, void*) { return 0; }
  int32_t Terminate() { return 0; }
  int32_t GetToolName(unsigned* out) {
    SLGetAtomFromString("Hand", out);
    return 0;
  }
  int32_t IsFinished(bool* out) {
    *out = false;
    return 0;
  }
  int32_t HandleEvent(const BLInputEvent*, bool* handled) {
    *handled = false;
    return 0;
  }
  int32_t Removed(bool* out) {
    *out = false;
    return 0;
  }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return 1; }
  int32_t RestoreSelection() { return 0; }
};

class HandFactory : public SOImpl::CppBLInputHandlerFactoryBase<HandFactory> {
 public:
  int32_t CreateInputHandler(BLInputHandler** out) {
    *out = static_cast<BLInputHandler*>(HandStandIn::CreateInstance().Detach());
    return 0;
  }
};

inline void RegisterHand() {
  static const bool registered = [] {
    auto inputs = SP::GetServiceAs<BLInputService>("BLInputService");
    uint32_t hand = SL::kNoAtom;
    SLGetAtomFromString("Hand", &hand);
    auto factory = HandFactory::CreateInstance();
    return inputs && inputs->RegisterInputHandlerFactory(hand, static_cast<BLInputHandlerFactory*>(factory.get())) == 0;
  }();
  EXPECT_TRUE(registered);
}

struct Viewed {
  explicit Viewed(const char* fixture, SLSizeI size = {800, 600}) : doc(OpenFixture(fixture)) {
    RegisterHand();
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    if (!views || !doc || !doc->ok()) return;
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(nullptr, doc.get(), &raw);
    view = Ptr<BLDocumentView>::Attach(raw);
    if (!view) return;
    subs += view->SubscribeEvent_OnAnimationStarted([this] { ++started; });
    subs += view->SubscribeEvent_OnAnimationCompleted([this] { ++completed; });
    view->InitialUpdate(&size);
    Pump();
  }
  ~Viewed() {
    // Renderings still running go first (within a bound).
    for (int k = 0; k < 1000 && started.load() != completed.load(); ++k) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    subs.Cleanup();
    if (view) view->ResetSelection();
    view.reset();
    Pump();
    // Page renderings of the view may still be running on the render
    // threads, and closing the document frees the pages under them: the
    // documents stay open, reachable, for the life of the process.
    static auto* kept = new std::vector<Ptr<TestDocument>>;
    kept->push_back(doc);
  }
  bool ok() const { return view.get() != nullptr; }

  // Installs the text-copy selection and tool over a new caret from anchor
  // to caret (character indexes).
  std::shared_ptr<SelectCaret> Select(int anchor, int caretAt) {
    auto caret = NewCaret(doc);
    caret->MoveTo(At(doc, anchor));
    caret->SetAutoSelect(true);
    caret->MoveTo(At(doc, caretAt));
    caret->SetAutoSelect(false);
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString("TextCopy", &atom);
    EXPECT_EQ(view->SetSelectionAndTool(atom, &caret, nullptr), 0);
    return caret;
  }

  // Whether the event was taken by the tool on top (the tool below is the
  // view's root tool, which takes none).
  int Dispatch(uint32_t type, uint32_t word1, int32_t x, int32_t y, uint32_t flags) {
    const BLInputEvent e{type, word1, x, y, flags};
    return ct::Code([&] { return view->DispatchEvent(&e); });
  }

  unsigned ToolName() {
    unsigned name = SL::kNoAtom;
    view->GetActiveToolName(&name);
    return name;
  }

  Ptr<BLSelection> Selection() {
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    return Ptr<BLSelection>::Attach(raw);
  }

  SLQuad Quad(int index) {
    SLQuad q{};
    ZUVI_TRY_READ(PDECharIteratorGetQuad, At(doc, index).getHandle(), &q);
    return q;
  }
  unsigned PageOf(int index) {
    int32_t page = -1;
    ZUVI_TRY_READ(PDECharIteratorGetPageIndex, At(doc, index).getHandle(), &page);
    return unsigned(page);
  }
  // A page point in view pixels.
  SLPointI ToView(unsigned page, SLPointF p) {
    SLPointI out{0, 0};
    view->MapPointToDevice(page, &p, &out);
    return out;
  }
  // A point of a character at fractions of its width (from the left) and
  // height (from the bottom).
  SLPointI InChar(int index, float across, float up) {
    const SLQuad q = Quad(index);
    const SLPointF p{q.p3.x + (q.p4.x - q.p3.x) * across, q.p3.y + (q.p1.y - q.p3.y) * up};
    return ToView(PageOf(index), p);
  }

  Ptr<TestDocument> doc;
  Ptr<BLDocumentView> view;
  SOEvent::Subscriptions subs;
  std::atomic<int> started{0}, completed{0};
};

}  // namespace tst
