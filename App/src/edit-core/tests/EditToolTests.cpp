// The edit tool over the fixture page's objects through edit-core's own
// services (edit service, picker factory, composite factory) and a test
// editing module, fed input events as a view hands them on.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "CompositeEditObject.h"
#include "ModuleFactories.h"
#include "EditCoreService.h"
#include "EditInputHandler.h"
#include "ViewSupport.h"
#include "bl/BLService.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/CompositeEditObjectFactoryItem.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "MultiSelectTransformer.h"
#include "support-proxy/Clipboard.h"
#include "service-common/ServiceProviderClient.h"

namespace {

using ect::CodeOf;
using ect::EditView;
using ect::Ptr;
using ect::TestObject;
using edit::EditObjects;

// The test module: its objects are the page's elements that it was given;
// one is found at a point inside its box; selecting records the request.
struct TestModule {
  EditObjects objects;
  std::vector<std::pair<EditCoreObject*, bool>> selects;
};

using ModuleFactory = ect::ModuleObjectFactory<TestModule>;
using ModuleItem = ect::ModuleCompositeItem<TestModule>;

class ModuleSelect : public SOImpl::CppBLSelectEditObjectServiceBase<ModuleSelect> {
 public:
  explicit ModuleSelect(TestModule* module) : module_(module) {}
  int32_t SelectObject(BLDocumentView*, EditCoreObject* object, bool highlightOnly, BLInputHandler**, bool* selected) {
    module_->selects.push_back({object, highlightOnly});
    *selected = true;
    return SOResult::kOk;
  }
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView*, EditCoreObject*, BLCompositeEditObject**) {
    return SOResult::kNotPresent;
  }
  int32_t RemoveObjectFromSelection(BLDocumentView*, EditCoreObject*) { return SOResult::kOk; }

 private:
  TestModule* module_;
};

template <class I, class C>
Ptr<I> Made(C&& made) {
  return Ptr<I>::Attach(static_cast<I*>(made.Detach()));
}

// The page shown upright at scale 1, y up as page space (the stand-in
// view's plain mapping).
class EditTool : public ect::FixturePage {
 protected:
  void SetUp() override {
    FixturePage::SetUp();
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    type = ect::Atom("EditToolTestType");
    for (int i : {0, 1, 3}) module.objects.push_back(TestObject::Make(document, 0, elements[size_t(i)], type));
    pickers = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
    composites = SP::GetServiceAs<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
    editService = SP::GetServiceAs<EditCoreService>("EditCoreService");
    ASSERT_TRUE(pickers && composites && editService);
    factory = Made<EditCoreObjectFactory>(ModuleFactory::CreateInstance(&module));
    item = Made<BLCompositeEditObjectFactoryItem>(ModuleItem::CreateInstance(&module));
    select = Made<BLSelectEditObjectService>(ModuleSelect::CreateInstance(&module));
    ASSERT_EQ(pickers->RegisterFactory(type, factory.get()), SOResult::kOk);
    ASSERT_EQ(composites->RegisterFactory(type, item.get()), SOResult::kOk);
    ASSERT_EQ(editService->RegisterSelectEditObjectService(type, select.get()), SOResult::kOk);
    view = EditView::Make(document);
    stub = EditView::Of(view);
    tool = Made<BLInputHandler>(EditInputHandler::CreateInstance());
    ASSERT_EQ(tool->Initialize(view.get(), nullptr), SOResult::kOk);
    WaitForContent();
  }
  void TearDown() override {
    tool->Terminate();
    pickers->UnregisterFactory(type);
    composites->UnregisterFactory(type);
    editService->UnregisterSelectEditObjectService(type);
  }
  void WaitForContent() {
    for (int i = 0; i < kAttempts; ++i) {
      _PDPageRec* raw = nullptr;
      document->GetPage(0, &raw);
      const ZUVI::Page page(raw, true);
      ZUVI_READ(PDPageLoadContentAsync)(page.get());
      uint8_t loaded = 0;
      ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
      if (loaded) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    FAIL() << "the page never loaded";
  }
  bool Send(uint32_t kind, uint32_t button, int x, int y, uint32_t flags = 0) {
    const BLInputEvent event{kind, button, x, y, flags};
    bool handled = !kHandledPreset;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  }

  static constexpr bool kHandledPreset = false;
  static constexpr int kAttempts = 500;
  static constexpr int kPollMs = 10;
  uint32_t type = 0;
  TestModule module;
  Ptr<EditCoreObjectPickerFactory> pickers;
  Ptr<BLCompositeEditObjectFactory> composites;
  Ptr<EditCoreService> editService;
  Ptr<EditCoreObjectFactory> factory;
  Ptr<BLCompositeEditObjectFactoryItem> item;
  Ptr<BLSelectEditObjectService> select;
  Ptr<BLDocumentView> view;
  EditView* stub = nullptr;
  Ptr<BLInputHandler> tool;
};

TEST_F(EditTool, TheToolsFace) {
  unsigned name = 0;
  EXPECT_EQ(tool->GetToolName(&name), SOResult::kOk);
  EXPECT_EQ(name, ect::Atom("Edit"));
  bool finished = true;
  EXPECT_EQ(tool->IsFinished(&finished), SOResult::kOk);
  EXPECT_FALSE(finished);
  EXPECT_EQ(CodeOf([&] { return tool->Removed(&finished); }), SOResult::kNotPresent);
  EXPECT_EQ(CodeOf([&] { return tool->FocusAnnot(0, nullptr, &finished); }), SOResult::kNotPresent);
  EXPECT_EQ(CodeOf([&] { return tool->RestoreSelection(); }), SOResult::kNotPresent);
  auto fresh = Made<BLInputHandler>(EditInputHandler::CreateInstance());
  const BLInputEvent event{kBLInputKeyDown, 53, 0, 0, 0};
  bool handled = false;
  EXPECT_EQ(CodeOf([&] { return fresh->HandleEvent(&event, &handled); }), SOResult::kFailed);
  EXPECT_EQ(CodeOf([&] { return fresh->Initialize(nullptr, nullptr); }), SOResult::kInvalidArgument);
}

// What each event answers, and what it leaves on the view.
TEST_F(EditTool, Dispatch) {
  const struct {
    const char* what;
    uint32_t kind, button;
    int x, y;
    bool handled;
  } cases[] = {
      {"Escape", kBLInputKeyDown, 53, 0, 0, true},
      {"another key", kBLInputKeyDown, 54, 0, 0, false},
      {"a key up", kBLInputKeyUp, 53, 0, 0, false},
      {"right release", kBLInputButtonUp, kBLInputRightButton, 500, 500, true},
      {"left release", kBLInputButtonUp, kBLInputLeftButton, 500, 500, false},
      {"middle press", kBLInputButtonDown, 2, 500, 500, true},
      {"a command", kBLInputCommand, ect::Atom("Copy"), 0, 0, false},
      {"a wheel", kBLInputWheel, 0, 0, 0, false},
      {"a double click off the module", kBLInputDoubleClick, kBLInputLeftButton, 500, 500, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Send(c.kind, c.button, c.x, c.y), c.handled) << c.what;
  EXPECT_EQ(stub->resets, 1);
  ASSERT_EQ(stub->menus.size(), 1u);
  EXPECT_EQ(stub->menus[0].name, ect::Atom("Edit"));
  EXPECT_EQ(stub->menus[0].operations, 2u);
}

// A view with no page in focus (none shown yet) gives a paste nowhere to
// go: annotation data and page objects are taken as handled and nothing is
// made.
TEST_F(EditTool, APasteWithNoPageInFocusMakesNothing) {
  ASSERT_EQ(stub->focusPage, BL::kNoValue);
  std::ifstream in(ORLO_EDIT_CORE_DATA_DIR "/objects.pdf", std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(pdf.empty());
  const std::size_t before = ect::ElementsOf(document, 0).size();
  for (const char* format : {"EditCoreAnnotData", "EditCorePDFData"}) {
    SCOPED_TRACE(format);
    {
      Clipboard clipboard;
      clipboard.Clear();
      edit::RegisterFormat(clipboard, ect::Atom(format));
      ASSERT_EQ(clipboard.PutData(ect::Atom(format), pdf), 0);
    }
    EXPECT_TRUE(Send(kBLInputCommand, ect::Atom("Paste"), 0, 0));
    EXPECT_EQ(ect::ElementsOf(document, 0).size(), before);
    EXPECT_EQ(ect::UndoDepth(document), 0u);
  }
}

TEST_F(EditTool, HoverAndPressSelectTheObjectUnderThePointer) {
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, 250, 250));
  ASSERT_EQ(module.selects.size(), 1u);
  EXPECT_EQ(module.selects[0].first, module.objects[2].get());
  EXPECT_TRUE(module.selects[0].second) << "highlight only";
  // Over nothing: the highlight goes and the view sees the move.
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, 500, 600));
  EXPECT_EQ(stub->highlightSets, 1);
  EXPECT_EQ(stub->forwarded, 1);
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, 20, 20));
  ASSERT_EQ(module.selects.size(), 2u);
  EXPECT_EQ(module.selects[1].first, module.objects[0].get());
  EXPECT_FALSE(module.selects[1].second);
  EXPECT_EQ(stub->focusPage, 0u);
  Send(kBLInputButtonUp, kBLInputLeftButton, 20, 20);
  // Off the pages a press goes to the view, and so do the moves after it.
  stub->forwarded = 0;
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, -5, 20));
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, -6, 20));
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputLeftButton, -6, 20));
  EXPECT_EQ(stub->forwarded, 3);
  // A right press off the pages is not handled; on an object it selects.
  EXPECT_FALSE(Send(kBLInputButtonDown, kBLInputRightButton, -5, 20));
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputRightButton, 250, 250));
  EXPECT_EQ(module.selects.back().first, module.objects[2].get());
}

TEST_F(EditTool, ABandPicksObjects) {
  // A press without moving: the selection is cleared, no band starts.
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, 500, 600));
  EXPECT_EQ(stub->selectionSets, 1);
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputLeftButton, 500, 600));
  EXPECT_TRUE(stub->types.empty());
  // Over the two paths and the image: the multiple selection, whose snap
  // data knows the page box.
  Send(kBLInputButtonDown, kBLInputLeftButton, 400, 400);
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, 399, 400));
  EXPECT_TRUE(Send(kBLInputPointerMove, 0, 5, 5));
  Send(kBLInputButtonUp, kBLInputLeftButton, 5, 5);
  ASSERT_EQ(stub->types, std::vector<unsigned>{ect::Atom(BL::kMultiSelectType)});
  ASSERT_TRUE(stub->transformer);
  EXPECT_EQ(stub->transformer->GetObjects()->size(), 3u);
  EXPECT_TRUE(stub->transformer->GetSnapData());
  // A band around one object selects it alone.
  module.selects.clear();
  Send(kBLInputButtonDown, kBLInputLeftButton, 190, 190);
  Send(kBLInputPointerMove, 0, 195, 195);
  Send(kBLInputPointerMove, 0, 310, 310);
  Send(kBLInputButtonUp, kBLInputLeftButton, 310, 310);
  ASSERT_EQ(module.selects.size(), 1u);
  EXPECT_EQ(module.selects[0].first, module.objects[2].get());
  EXPECT_EQ(stub->types.size(), 1u);
  // The band reaches from the press, not from the first motion: a first
  // motion already past the object still gives a band around it.
  module.selects.clear();
  Send(kBLInputButtonDown, kBLInputLeftButton, 190, 190);
  Send(kBLInputPointerMove, 0, 320, 320);
  Send(kBLInputPointerMove, 0, 310, 310);
  Send(kBLInputButtonUp, kBLInputLeftButton, 310, 310);
  ASSERT_EQ(module.selects.size(), 1u);
  EXPECT_EQ(module.selects[0].first, module.objects[2].get());
  EXPECT_EQ(stub->types.size(), 1u);
  // A band over nothing only repaints.
  const int invalidations = stub->invalidations;
  Send(kBLInputButtonDown, kBLInputLeftButton, 500, 600);
  Send(kBLInputPointerMove, 0, 510, 610);
  Send(kBLInputButtonUp, kBLInputLeftButton, 510, 610);
  EXPECT_GT(stub->invalidations, invalidations);
  EXPECT_EQ(module.selects.size(), 1u);
  // A band dragged off the window keeps working and ends cleanly.
  Send(kBLInputButtonDown, kBLInputLeftButton, 500, 600);
  Send(kBLInputPointerMove, 0, 510, 610);
  Send(kBLInputPointerMove, 0, -100000, -100000);
  Send(kBLInputButtonUp, kBLInputLeftButton, -100000, -100000);
  ASSERT_EQ(stub->types.size(), 2u);
  EXPECT_EQ(stub->transformer->GetObjects()->size(), 3u);
}

TEST_F(EditTool, CommandPressOnEmptySpaceKeepsTheSelection) {
  EXPECT_TRUE(Send(kBLInputButtonDown, kBLInputLeftButton, 500, 600, kBLInputFlagCommand));
  EXPECT_EQ(stub->selectionSets, 0);
  Send(kBLInputButtonUp, kBLInputLeftButton, 500, 600);
}

TEST_F(EditTool, ATerminatedToolForgetsItsView) {
  Send(kBLInputButtonDown, kBLInputLeftButton, 500, 600);
  Send(kBLInputPointerMove, 0, 510, 610);
  ASSERT_EQ(tool->Terminate(), SOResult::kOk);
  const BLInputEvent event{kBLInputPointerMove, 0, 520, 620, 0};
  bool handled = false;
  EXPECT_EQ(CodeOf([&] { return tool->HandleEvent(&event, &handled); }), SOResult::kFailed);
  view = nullptr;
}

}  // namespace
