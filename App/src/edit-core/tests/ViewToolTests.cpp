// The edit tool and the multi-select tool on a real document view over the
// fixture page, with a test editing module whose objects are the page's
// first path and its image and whose edits run the page-element commands:
// every event goes through the view's dispatch, as the window sends it.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cmath>
#include <thread>

#include "CompositeEditObject.h"
#include "ModuleFactories.h"
#include "EditObjectSupport.h"
#include "IdleTool.h"
#include "MultiSelectTransformer.h"
#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_event.h"
#include "support-proxy/conv.h"

namespace {

using ect::BoxOf;
using ect::CodeOf;
using ect::Ptr;
using ect::TestObject;
using ect::UndoDepth;
using edit::EditObjects;

// Held after a press it keeps a drag unsnapped and steps a rotation; held at the press it takes an
// object out of a group, or keeps the selection on empty space.
constexpr uint32_t kCommand = kBLInputFlagCommand;
// Key codes here and below are macOS virtual key codes, which Key() sends as the word of the
// event.
constexpr uint32_t kEscape = 53;
constexpr uint32_t kKeyDelete = 117;
constexpr uint32_t kKeyLeft = 123;
constexpr uint32_t kKeyRight = 124;
constexpr uint32_t kKeyUp = 126;
// One view pixel per page unit: 100 % shows 96 pixels per 72 units.
constexpr float kUnitZoom = 0.75f;
// At 20 ms a round the wait for page content gives up after about 5 seconds of sleep.
constexpr int kLoadPolls = 250;
constexpr int kPollMs = 20;
constexpr unsigned kEditMenuOperations = 2;
constexpr unsigned kTransformMenuOperations = 31;
constexpr float kPi = 3.14159265f;

// Goes on until a pass returns zero, so work queued by an earlier pass also gets its turn before a
// test looks at the result.
void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// The tolerance is absolute, in the unit of the values compared. Checks that depend on a pointer
// position rounded to whole pixels pass a wider one.
bool Near(float a, float b, float eps = 1e-3f) { return std::fabs(a - b) <= eps; }

void RegisterIdleTool() {
  // The static initializer runs once per process, so the fixture can call this before each test
  // without registering again.
  static const bool once = [] {
    const auto inputs = SP::GetServiceAs<BLInputService>("BLInputService");
    const auto factory = orlo_test::IdleToolFactory::CreateInstance();
    // Another test of the program may have registered it first.
    if (inputs)
      CodeOf([&] {
        return inputs->RegisterInputHandlerFactory(ect::Atom("Hand"),
                                                   static_cast<BLInputHandlerFactory*>(factory.get()));
      });
    return true;
  }();
  (void)once;
}

// The test editing module: its objects are found at a point inside their
// boxes; selecting one makes it the view's multiple selection, the way a
// module shows its own objects; taking one out of a group leaves the other
// selected alone.
class ViewModule {
 public:
  // Set by Open() together with the objects; SelectAlone() builds its transformers on this
  // document.
  Ptr<BLDocument> document;
  // Index 0 is the path and index 1 the image; Held() turns these positions into its letters.
  EditObjects objects;
  // Counts calls to RemoveObjectFromSelection, which shows that a removal went through the
  // module's service.
  int removals = 0;

  // Replaces whatever is selected with a new group of this one object. The init data is the
  // address of the local shared pointer, so it is valid only until SetSelectionAndTool returns.
  void SelectAlone(BLDocumentView* view, EditCoreObject* object, BLInputHandler** handler) {
    edit::MultiSelectTransformerPtr transformer = boost::make_shared<edit::MultiSelectTransformer>(
        document, 0, boost::make_shared<EditObjects>(EditObjects{Ptr<EditCoreObject>(object)}), Ptr<BLSnapData>());
    view->ResetSelection();
    view->SetSelectionAndTool(ect::Atom("MultiSelect"), &transformer, handler);
  }
};

using ViewFactory = ect::ModuleObjectFactory<ViewModule>;
using ViewItem = ect::ModuleCompositeItem<ViewModule>;

// The selection service registered under the test type. It holds no state of its own and works
// through the module, which it points to without owning.
class ViewSelect : public SOImpl::CppBLSelectEditObjectServiceBase<ViewSelect> {
 public:
  explicit ViewSelect(ViewModule* module) : module_(module) {}
  // With highlightOnly the call succeeds but reports nothing selected and leaves the view alone;
  // otherwise the object becomes the whole selection and the caller's handler slot is passed on to
  // the view.
  int32_t SelectObject(BLDocumentView* view, EditCoreObject* object, bool highlightOnly, BLInputHandler** handler,
                       bool* selected) {
    *selected = !highlightOnly;
    if (!highlightOnly) module_->SelectAlone(view, object, handler);
    return SOResult::kOk;
  }
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView*, EditCoreObject*, BLCompositeEditObject**) {
    return SOResult::kNotPresent;
  }
  // The object passed in is the one that ends up selected, not the one that leaves: after a
  // Command press on the path, the image has to remain. No handler is asked for.
  int32_t RemoveObjectFromSelection(BLDocumentView* view, EditCoreObject* object) {
    ++module_->removals;
    module_->SelectAlone(view, object, nullptr);
    return SOResult::kOk;
  }

 private:
  ViewModule* module_;
};

// Hands the reference held by a new concrete object over to a pointer to its interface. Detach and
// Attach move that one reference, so nothing is released in between.
template <class I, class C>
Ptr<I> Made(C&& made) {
  return Ptr<I>::Attach(static_cast<I*>(made.Detach()));
}

// Puts a real view over the fixture page with the test module registered for its objects. Open()
// does the work and can be called again on the same or another document; the helpers below send
// input through the view and read back selection, page and undo depth.
class ViewTools : public ect::FixturePage {
 protected:
  void SetUp() override {
    FixturePage::SetUp();
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    RegisterIdleTool();
    Open(document);
  }
  void TearDown() override {
    // Dropped first because the callbacks capture this fixture; closing the view must not reach
    // them. The view then goes before the factories it may use are unregistered.
    subs = SOEvent::Subscriptions();
    if (view) view->ResetSelection();
    view.reset();
    Pump();
    // The service pointers are still null when set-up stopped before Open() fetched them.
    if (pickers) pickers->UnregisterFactory(type);
    if (composites) composites->UnregisterFactory(type);
    if (editService) editService->UnregisterSelectEditObjectService(type);
  }

 public:
  // The gestures of the table tests reach these.
  void Open(const Ptr<BLDocument>& doc) {
    // Moves the whole fixture to this document: module objects, registrations, view and tool.
    // Later checks of boxes, element counts and undo depth then read the new document.
    document = doc;
    module.document = doc;
    // Objects are appended below, so those of an earlier Open() have to go or the two fixed
    // indexes would still name them.
    module.objects.clear();
    const auto shown = ect::ElementsOf(doc, 0);
    // Elements 0 and 3 are used, so at least four must exist.
    ASSERT_GE(shown.size(), 4u);
    path = shown[0];
    image = shown[3];
    type = ect::Atom("ViewToolTestType");
    // The order matters: the path is pushed first and the image second, as Held() expects.
    for (const auto& element : {path, image}) {
      auto object = TestObject::Make(doc, 0, element, type);
      // Makes edits run the page-element commands, so that they show in the page's boxes, its
      // element count and the undo depth.
      TestObject::Of(object)->useElementCommands = true;
      module.objects.push_back(object);
    }
    pickers = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
    composites = SP::GetServiceAs<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
    editService = SP::GetServiceAs<EditCoreService>("EditCoreService");
    ASSERT_TRUE(pickers && composites && editService);
    // An earlier Open() may have left entries under this type. They are removed without looking at
    // the result, since on a first call there is nothing to remove, and the registrations below
    // must then succeed.
    pickers->UnregisterFactory(type);
    composites->UnregisterFactory(type);
    editService->UnregisterSelectEditObjectService(type);
    // All three objects keep a plain pointer to the module member, so they must be unregistered
    // before the fixture is destroyed; TearDown does that.
    factory = Made<EditCoreObjectFactory>(ViewFactory::CreateInstance(&module));
    item = Made<BLCompositeEditObjectFactoryItem>(ViewItem::CreateInstance(&module));
    select = Made<BLSelectEditObjectService>(ViewSelect::CreateInstance(&module));
    ASSERT_EQ(pickers->RegisterFactory(type, factory.get()), SOResult::kOk);
    ASSERT_EQ(composites->RegisterFactory(type, item.get()), SOResult::kOk);
    ASSERT_EQ(editService->RegisterSelectEditObjectService(type, select.get()), SOResult::kOk);

    // An old view is let go in the same order as in TearDown before the new one is created. On the
    // first call there is none.
    subs = SOEvent::Subscriptions();
    if (view) view->ResetSelection();
    view.reset();
    const auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    ASSERT_TRUE(views);
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(nullptr, doc.get(), &raw);
    // Takes over the reference returned through the out parameter without adding another.
    view = Ptr<BLDocumentView>::Attach(raw);
    ASSERT_TRUE(view);
    SLSizeI size{900, 900};
    view->InitialUpdate(&size);
    Pump();
    // From here one pixel is one page unit, so a drag of 20 pixels can be checked as 20 units in a
    // box.
    Zoom(kUnitZoom);
    subs += view->SubscribeEvent_OnShowPermissionsDialog([this](BLPermReqObj, BLPermReqOp) { ++dialogs; });
    subs += view->SubscribeEvent_OnShowContextMenu(
        [this](unsigned menu, const SLPointI*, unsigned operations) { menus.push_back({menu, operations}); });
    // Each round asks for the content load and then whether it is finished, sleeping only if it is
    // not. The gestures need loaded content, so the edit tool is turned on after this.
    uint8_t loaded = 0;
    for (int i = 0; i < kLoadPolls && !loaded; ++i) {
      _PDPageRec* rawPage = nullptr;
      doc->GetPage(0, &rawPage);
      const ZUVI::Page page(rawPage, true);
      ZUVI_READ(PDPageLoadContentAsync)(page.get());
      ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
      if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    ASSERT_TRUE(loaded);
    EditTool();
  }
  void Zoom(float factor) {
    view->ZoomTo(kBLZoomCustom, factor, nullptr);
    Pump();
    // Reads the factor back, because the pixel distances in the tests hold only if the view took
    // exactly this zoom.
    float now = 0;
    view->GetZoom(&now);
    ASSERT_FLOAT_EQ(now, factor);
  }
  // Edit Objects as the window turns it on, also after a selection let the
  // tools go.
  void EditTool() { ASSERT_EQ(view->SetActiveTool(ect::Atom("Edit"), nullptr), SOResult::kOk); }
  // Every helper below ends here. The word carries the button, the key code or the command's atom,
  // depending on the type, and each event must be accepted with kOk.
  void Send(uint32_t type, uint32_t word, SLPointI at, uint32_t flags = 0) {
    const BLInputEvent event{type, word, at.x, at.y, flags};
    EXPECT_EQ(CodeOf([&] { return view->DispatchEvent(&event); }), SOResult::kOk);
  }
  void Press(SLPointI at, uint32_t flags = 0) { Send(kBLInputButtonDown, kBLInputLeftButton, at, flags); }
  void Move(SLPointI at, uint32_t flags = 0) { Send(kBLInputPointerMove, 0, at, flags); }
  void Release(SLPointI at, uint32_t flags = 0) { Send(kBLInputButtonUp, kBLInputLeftButton, at, flags); }
  void Key(uint32_t type, uint32_t code) { Send(type, code, SLPointI{0, 0}); }
  void Command(const char* name) { Send(kBLInputCommand, ect::Atom(name), SLPointI{0, 0}); }
  // Sends the press, a move to the midpoint, a move to the end and the release, all with the same
  // flags. Tests that need Command only after the press send the steps themselves.
  void Drag(SLPointI from, SLPointI to, uint32_t flags = 0) {
    Press(from, flags);
    Move(SLPointI{(from.x + to.x) / 2, (from.y + to.y) / 2}, flags);
    Move(to, flags);
    Release(to, flags);
  }
  // Maps a point on page 0 to view pixels at the current zoom, so points taken before a Zoom() are
  // stale after it. Page y grows upward while view y grows downward.
  SLPointI Device(float x, float y) {
    const SLPointF p{x, y};
    SLPointI out{0, 0};
    view->MapPointToDevice(0, &p, &out);
    return out;
  }
  // Works in view pixels: a negative dy goes up the page.
  static SLPointI Offset(SLPointI p, int dx, int dy) { return SLPointI{p.x + dx, p.y + dy}; }
  // The group the view's "MultiSelect" selection shows, or none.
  edit::MultiSelectTransformerPtr Group() {
    // The returned shared pointer keeps the transformer alive after the view has dropped the
    // selection, so a test can still look at a group that is no longer shown.
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    const auto selection = Ptr<BLSelection>::Attach(raw);
    return selection ? edit::TransformerOf(selection.get()) : nullptr;
  }
  // True for a selection of any kind, while Held() sees only groups with a transformer.
  bool HasSelection() {
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    return bool(Ptr<BLSelection>::Attach(raw));
  }
  // Which of the module's objects the group holds: 'p' the path, 'i' the
  // image, in order.
  std::string Held() {
    // Objects are matched by identity. No group gives an empty string, and an object that is not
    // the module's shows as a question mark.
    std::string out;
    const auto group = Group();
    if (!group) return out;
    for (const auto& object : *group->GetObjects())
      out += object.get() == module.objects[0].get() ? 'p' : object.get() == module.objects[1].get() ? 'i' : '?';
    return out;
  }
  // Both objects picked by a band from below the path's corner to above the
  // image's.
  void SelectBoth() {
    // The tool is turned on again first, since an earlier selection may have let it go and the
    // band needs it.
    EditTool();
    Drag(Device(5, 5), Device(310, 310));
    ASSERT_EQ(Held(), "pi");
  }
  // Read from the page element at each call, so it follows edits and undo; keep a copy to compare
  // with later.
  SL::RectF PathBox() const { return BoxOf(path.get()); }
  SL::RectF ImageBox() const { return BoxOf(image.get()); }
  int PageElements() const { return int(ect::ElementsOf(document, 0).size()); }
  std::string Saved(const std::string& tag) {
    const std::string out = mlt::WorkFolder() + "/view-tools-" + tag + ".pdf";
    // Must outlive the Save call, because the parameters hold only a pointer to its characters.
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    // The saved copy has to pass qpdf's structure check with exit code 0.
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << tag << ": " << text;
    return out;
  }

  struct Menu {
    unsigned name, operations;
  };
  uint32_t type = 0;
  // The registered factories and service point into this member.
  ViewModule module;
  ect::ElementRef path, image;
  Ptr<EditCoreObjectPickerFactory> pickers;
  Ptr<BLCompositeEditObjectFactory> composites;
  Ptr<EditCoreService> editService;
  Ptr<EditCoreObjectFactory> factory;
  Ptr<BLCompositeEditObjectFactoryItem> item;
  Ptr<BLSelectEditObjectService> select;
  Ptr<BLDocumentView> view;
  SOEvent::Subscriptions subs;
  // Counts permission dialogs over the whole test; nothing resets it.
  int dialogs = 0;
  std::vector<Menu> menus;
};

// The edit tool's presses, bands, keys and right releases, each from the
// edit tool over a fresh selection.
TEST_F(ViewTools, TheEditToolsGestures) {
  // The path's box spans 10 to 50 and the image's 200 to 300, so (30, 30) and (250, 250) hit one
  // object each and (400, 600) hits neither.
  const SLPointI onImage = Device(250, 250), onPath = Device(30, 30), blank = Device(400, 600);
  const struct {
    const char* what;
    std::function<void(ViewTools*)> gesture;
    const char* held;  // the group selected after it
    bool selected;     // whether anything is
  } cases[] = {
      {"a click on the image selects it alone",
       [&](ViewTools* t) {
         t->Press(onImage);
         t->Release(onImage);
       },
       "i", true},
      {"a click on empty page space clears the selection",
       [&](ViewTools* t) {
         t->Press(blank);
         t->Release(blank);
       },
       "", false},
      {"a band over both makes one group of both", [&](ViewTools* t) { t->Drag(t->Device(5, 5), t->Device(310, 310)); },
       "pi", true},
      {"a band over the path alone selects it alone",
       [&](ViewTools* t) { t->Drag(t->Device(5, 5), t->Device(60, 60)); }, "p", true},
      {"a band over nothing selects nothing",
       [&](ViewTools* t) { t->Drag(t->Device(350, 550), t->Device(500, 650)); }, "", false},
      {"a band from a one-pixel move picks what it touches",
       [&](ViewTools* t) {
         // The path ends at x = 50, so a band from 49 to 60 overlaps only its last unit. It is
         // picked because touching is enough and because the band starts at the press, not at the
         // first move.
         const SLPointI start = t->Device(49, 5);
         t->Press(start);
         t->Move(Offset(start, 1, 0));
         t->Move(t->Device(60, 60));
         t->Release(t->Device(60, 60));
       },
       "p", true},
      {"Command on empty space keeps the selection", [&](ViewTools* t) {
         t->Press(onImage);
         t->Release(onImage);
         // The click on the image may have let the edit tool go; without this the Command press
         // might not reach it.
         t->EditTool();
         t->Press(blank, kCommand);
         t->Release(blank, kCommand);
       },
       "i", true},
      {"Escape clears the selection",
       [&](ViewTools* t) {
         t->Press(onPath);
         t->Release(onPath);
         t->EditTool();
         t->Key(kBLInputKeyDown, kEscape);
       },
       "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with nothing selected, so the cases do not depend on their order.
    view->ResetSelection();
    EditTool();
    c.gesture(this);
    EXPECT_EQ(Held(), c.held);
    EXPECT_EQ(HasSelection(), c.selected);
    EXPECT_EQ(UndoDepth(document), 0u) << "selecting is no edit";
  }
  // A right release beside the objects shows the tool's own menu.
  view->ResetSelection();
  EditTool();
  Send(kBLInputButtonDown, kBLInputRightButton, blank);
  Send(kBLInputButtonUp, kBLInputRightButton, blank);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].name, ect::Atom("Edit"));
  EXPECT_EQ(menus[0].operations, kEditMenuOperations);
}

// Over a group of both objects (frame 10..300 both ways) the multi-select
// tool sits on the view's stack: where a press lands decides the gesture.
TEST_F(ViewTools, TheGroupsPressZones) {
  // Corners of the frame around both objects; the cases step away from them in pixels, which equal
  // page units at this zoom.
  const SLPointI topRight = Device(300, 300), topLeft = Device(10, 300), bottomLeft = Device(10, 10);
  const struct {
    const char* what;
    SLPointI at;
    BL::TransformType operation;
  } cases[] = {
      {"6 px right of the top-right corner", Offset(topRight, 6, 0), BL::kTransformScale},
      {"15 px left of the top-left corner, off the objects", Offset(topLeft, -15, 0), BL::kTransformRotate},
      {"15 px right of the bottom-left corner, on the path", Offset(bottomLeft, 15, 0), BL::kTransformMove},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->ResetSelection();
    SelectBoth();
    const auto group = Group();
    ASSERT_TRUE(group);
    Press(c.at);
    // Read while the button is still down, when the press alone has decided the operation.
    EXPECT_EQ(group->GetOperationType(), c.operation);
    Release(c.at);
    EXPECT_EQ(UndoDepth(document), 0u) << "a press without a move changes nothing";
  }
}

// Drag, scale, rotation and arrow key each have to add exactly one undo step. The local depth is
// raised after every edit and lowered after every undo, so it mirrors the document's.
TEST_F(ViewTools, TheGroupsDragsAndKeysAreOneStepEach) {
  const SL::RectF path0 = PathBox(), image0 = ImageBox();
  SelectBoth();
  unsigned depth = UndoDepth(document);
  // Moved with Command held after the press: unsnapped, by the pixels.
  const SLPointI from = Device(250, 250);
  // Pressed without Command, because a Command press on an object would take it out of the group.
  Press(from);
  Move(Offset(from, 5, -5), kCommand);
  // Offsets count from the press, not from the last move: the result is 20 right and 30 up, not 25
  // and 35.
  Move(Offset(from, 20, -30), kCommand);
  Release(Offset(from, 20, -30), kCommand);
  EXPECT_EQ(UndoDepth(document), ++depth);
  EXPECT_TRUE(Near(ImageBox().Left(), image0.Left() + 20) && Near(ImageBox().Bottom(), image0.Bottom() + 30))
      << ImageBox().Left() << " " << ImageBox().Bottom();
  EXPECT_TRUE(Near(PathBox().Left(), path0.Left() + 20) && Near(PathBox().Bottom(), path0.Bottom() + 30));
  document->Undo();
  --depth;
  // Undo has to restore the box exactly, so no tolerance is used.
  EXPECT_EQ(ImageBox(), image0);

  // The top-right corner dragged to twice the width and 1.5 times the
  // height: the smaller factor, about the bottom-left corner.
  view->ResetSelection();
  SelectBoth();
  const SLPointI corner = Device(300, 300);
  Press(corner);
  // The pointer goes to (590, 445), which asks for 580 / 290 = 2 across and 435 / 290 = 1.5 up;
  // the smaller, 1.5, applies to both directions.
  Move(Device(10 + 2 * 290, 10 + 1.5f * 290), kCommand);
  Release(Device(10 + 2 * 290, 10 + 1.5f * 290), kCommand);
  EXPECT_EQ(UndoDepth(document), ++depth);
  // About the corner at 10, the path's right edge goes from 50 to 10 + 40 * 1.5 = 70 and its left
  // edge stays.
  EXPECT_TRUE(Near(PathBox().Left(), 10, 0.05f) && Near(PathBox().Right(), 70, 0.05f))
      << PathBox().Left() << " " << PathBox().Right();
  // In the same way 200 becomes 10 + 190 * 1.5 = 295 and 300 becomes 10 + 290 * 1.5 = 445.
  EXPECT_TRUE(Near(ImageBox().Left(), 295, 0.05f) && Near(ImageBox().Right(), 445, 0.05f))
      << ImageBox().Left() << " " << ImageBox().Right();
  const std::string scaled = Saved("scaled");
  {
    const auto reopened = mlt::Open(scaled);
    ASSERT_TRUE(reopened);
    // The scaled box must survive saving, and the image must still be the fourth element.
    EXPECT_EQ(BoxOf(ect::ElementsOf(reopened, 0)[3].get()), ImageBox());
  }
  document->Undo();
  --depth;

  // Command rotation steps by 45 degrees.
  view->ResetSelection();
  SelectBoth();
  auto group = Group();
  ASSERT_TRUE(group);
  // Command can be held at this press because it lands in the rotation zone, off both objects.
  Press(Offset(Device(10, 300), -15, 0), kCommand);
  ASSERT_EQ(group->GetOperationType(), BL::kTransformRotate);
  const SL::PointF o = group->GetRotationOrigin();
  // Aims 50 degrees beyond the corner's direction from the origin. As that is no multiple of 45, a
  // result of exactly 45 shows the stepping; the distance of 100 does not affect the angle.
  const float angle = std::atan2(300 - o.y, 10 - o.x) + 50 * kPi / 180;
  const SLPointI to = Device(o.x + 100 * std::cos(angle), o.y + 100 * std::sin(angle));
  Move(to, kCommand);
  EXPECT_TRUE(Near(group->GetRotation_PropertyTest(), kPi / 4, 1e-4f)) << group->GetRotation_PropertyTest();
  Release(to, kCommand);
  EXPECT_EQ(UndoDepth(document), ++depth);
  document->Undo();
  --depth;

  // The arrows: 10 view pixels, half as far on the page at zoom 2.
  view->ResetSelection();
  SelectBoth();
  Key(kBLInputKeyDown, kKeyRight);
  EXPECT_TRUE(Near(ImageBox().Left(), image0.Left() + 10, 0.05f)) << ImageBox().Left();
  Key(kBLInputKeyDown, kKeyUp);
  EXPECT_TRUE(Near(ImageBox().Bottom(), image0.Bottom() + 10, 0.05f)) << ImageBox().Bottom();
  // Two key presses are two steps; they are not merged.
  EXPECT_EQ(UndoDepth(document), depth += 2);
  Zoom(2 * kUnitZoom);
  // The zoom is now 1.5, so 10 pixels are 5 page units: the image goes from 10 right of its start
  // back to 5. The group has to stay selected through the zoom.
  Key(kBLInputKeyDown, kKeyLeft);
  EXPECT_TRUE(Near(ImageBox().Left(), image0.Left() + 5, 0.05f)) << ImageBox().Left();
  EXPECT_EQ(UndoDepth(document), ++depth);
  // One undo for each of the three arrows, back to the boxes from the start of the test.
  for (int i = 0; i < 3; ++i) document->Undo();
  EXPECT_EQ(ImageBox(), image0);
  EXPECT_EQ(PathBox(), path0);
}

TEST_F(ViewTools, ForwardDeleteOnKeyUpAndCommandClickOnOneOfTwo) {
  const int before = PageElements();
  SelectBoth();
  Key(kBLInputKeyDown, kKeyDelete);
  EXPECT_EQ(PageElements(), before) << "a key going down deletes nothing";
  Key(kBLInputKeyUp, kKeyDelete);
  EXPECT_EQ(PageElements(), before - 2);
  // Both objects go in a single step, so one undo brings both back.
  EXPECT_EQ(UndoDepth(document), 1u);
  // Saved before the undo, so that the page without the two objects is what gets checked.
  Saved("deleted");
  document->Undo();
  EXPECT_EQ(PageElements(), before);

  // Command on the path takes it out: the image stays selected alone and
  // the group's tool is done.
  view->ResetSelection();
  SelectBoth();
  const auto group = Group();
  ASSERT_TRUE(group);
  Press(Device(30, 30), kCommand);
  Release(Device(30, 30), kCommand);
  EXPECT_EQ(module.removals, 1);
  EXPECT_EQ(Held(), "i");
  // This is the old transformer, held since before the press. It has shrunk to one object itself,
  // while Held() reads the new group that SelectAlone() made.
  EXPECT_EQ(group->GetObjects()->size(), 1u);
  EXPECT_EQ(UndoDepth(document), 0u) << "taking one out is no edit";
  // A right release on the group shows its transform menu.
  menus.clear();
  view->ResetSelection();
  SelectBoth();
  Send(kBLInputButtonDown, kBLInputRightButton, Device(250, 250));
  Send(kBLInputButtonUp, kBLInputRightButton, Device(250, 250));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].name, ect::Atom("Transform"));
  EXPECT_EQ(menus[0].operations, kTransformMenuOperations);
}

// The view goes while the group is being dragged and while a band is out:
// its tools go with it, nothing is committed, and the page keeps its
// objects where they were.
TEST_F(ViewTools, AViewClosedMidGestureCommitsNothing) {
  const SL::RectF image0 = ImageBox();
  SelectBoth();
  const SLPointI from = Device(250, 250);
  Press(from);
  Move(Offset(from, 30, -30), kCommand);
  // The selection is dropped with the button still down; no release is ever sent, so the
  // unfinished move must leave no trace.
  view->ResetSelection();
  subs = SOEvent::Subscriptions();
  view.reset();
  Pump();
  EXPECT_EQ(UndoDepth(document), 0u);
  EXPECT_EQ(ImageBox(), image0);

  // The view is gone, so a new one is built over the same document for the second half.
  Open(document);
  Press(Device(350, 550));
  Move(Device(500, 650));
  subs = SOEvent::Subscriptions();
  // Here the view goes with the band still out and without a selection reset before it.
  view.reset();
  Pump();
  EXPECT_EQ(UndoDepth(document), 0u);
  EXPECT_EQ(PageElements(), 4);
}

// A copy that forbids copying: Cut is refused at the copy, asks for nothing
// more and deletes nothing; Delete still deletes.
TEST_F(ViewTools, CutOnACopyThatForbidsCopyingAsksNothingMore) {
  const std::string locked = mlt::WorkFolder() + "/view-tools-no-copy.pdf";
  std::string text;
  // Makes a copy of the fixture page with extraction turned off, so the refusal comes from the
  // document's own permissions.
  ASSERT_EQ(mlt::RunTool({"qpdf", "--encrypt", "", "owner", "256", "--extract=n", "--", ORLO_EDIT_CORE_DATA_DIR
                          "/objects.pdf", locked},
                         &text),
            0)
      << text;
  const auto protectedDoc = mlt::Open(locked);
  ASSERT_TRUE(protectedDoc);
  // SetUp opened the ordinary fixture; this replaces document, objects and view, and the baseline
  // below is taken afterwards.
  Open(protectedDoc);
  const int before = PageElements();
  SelectBoth();
  Command("Cut");
  EXPECT_EQ(dialogs, 1) << "one refusal, the copy's";
  EXPECT_EQ(PageElements(), before);
  EXPECT_EQ(UndoDepth(document), 0u);
  EXPECT_EQ(Held(), "pi") << "the group stays";
  Command("Delete");
  // The count still includes the refusal from Cut, so staying at 1 means Delete raised no dialog.
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(PageElements(), before - 2);
}

}  // namespace
