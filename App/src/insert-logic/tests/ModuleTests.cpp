// The module's start-up and its service on a real view: registrations
// made and taken away, and the switches between the object modes.
#include "ClipCommands.h"
#include "ClipEditObjects.h"
#include "Fixtures.h"
#include "GraphicEditObjectImpl.h"
#include "InsertLogicServiceImpl.h"
#include "Transformer.h"
#include "bl/BLService.h"
#include "bl/detail/EditCoreService.h"
#include "image_crop_transformer.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProvider.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

// Selects nothing, for asking whether a type slot is free.
class IdleSelectService : public SOImpl::CppBLSelectEditObjectServiceBase<IdleSelectService> {
 public:
  int32_t SelectObject(BLDocumentView*, EditCoreObject*, bool, BLInputHandler**, bool*) { return SOResult::kOk; }
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView*, EditCoreObject*, BLCompositeEditObject**) {
    return SOResult::kOk;
  }
  int32_t RemoveObjectFromSelection(BLDocumentView*, EditCoreObject*) { return SOResult::kOk; }
};

// Whether the edit service still holds a select service for "Transform".
bool TransformSlotTaken() {
  const auto edit = SP::GetServiceAs<EditCoreService>("EditCoreService");
  const auto probe = IdleSelectService::CreateInstance();
  const int code = Code([&] {
    return edit->RegisterSelectEditObjectService(Atom("Transform"), static_cast<BLSelectEditObjectService*>(probe.get()));
  });
  if (code == 0) edit->UnregisterSelectEditObjectService(Atom("Transform"));
  return code == SOResult::kAlreadyPresent;
}

bool EditServiceReachable() {
  try {
    return static_cast<bool>(SP::GetService("EditCoreService"));
  } catch (const ServiceObjectException&) {
    return false;
  }
}

bool InsertServiceReachable() {
  try {
    return static_cast<bool>(Service());
  } catch (const ServiceObjectException&) {
    return false;
  }
}

// Runs a clip command on the path of the kinds file; its code.
int RunClipInsert(Viewed& viewed) {
  const auto elements = ElementsOf(viewed.document, 0);
  const ElementRef rect(ZUVI_WRITE(PDECreatePath)(), true);
  ZUVI_WRITE(PDEPathAddSegment)(rect.get(), PDEPathRect, 0, 0, 10, 10, 0, 0);
  InsertClipElementParams record{viewed.document, 0, elements[kPath], 0, rect};
  return Code([&] { return viewed.document->Do(Atom("InsertClipElement"), &record, nullptr); });
}

TEST(InsertModule, StartsOnceAndTakesEverythingAwayAgain) {
  ASSERT_TRUE(mlt::LibraryStarted());
  const auto init = InitInsert();
  ASSERT_TRUE(init);
  EXPECT_TRUE(TransformSlotTaken());
  EXPECT_TRUE(InsertServiceReachable());

  // A second start registers nothing twice and ends at the edit service's
  // refusal of a second select service for the same type.
  EXPECT_EQ(Code([&] { return init->Init(); }), SOResult::kAlreadyPresent);

  Viewed viewed(mlt::WriteFile("module-kinds.pdf", KindsPdf()));
  ASSERT_TRUE(viewed.ok());
  EXPECT_EQ(RunClipInsert(viewed), 0);

  EXPECT_EQ(Code([&] { return init->DeInit(); }), 0);
  EXPECT_FALSE(TransformSlotTaken());
  EXPECT_FALSE(InsertServiceReachable());
  EXPECT_NE(RunClipInsert(viewed), 0) << "the clip commands left with the module";
  EXPECT_EQ(Code([&] { return init->DeInit(); }), 0);
  // The shared edit module is the hub's and the other modules' as well: no
  // number of starts and stops of this one takes it down.
  EXPECT_TRUE(EditServiceReachable());

  EXPECT_EQ(Code([&] { return init->Init(); }), 0);
  EXPECT_TRUE(TransformSlotTaken());
  EXPECT_TRUE(InsertServiceReachable());
  EXPECT_EQ(RunClipInsert(viewed), 0);

  // Stopped twice and started again: each stop gives back no more than its
  // own start took of the shared edit module.
  EXPECT_EQ(Code([&] { return init->DeInit(); }), 0);
  EXPECT_EQ(Code([&] { return init->DeInit(); }), 0);
  EXPECT_TRUE(EditServiceReachable());
  EXPECT_EQ(Code([&] { return init->Init(); }), 0);
  EXPECT_TRUE(TransformSlotTaken());
}

// A logic layer whose hub answers no object: a start and a stop each give
// 2 and keep what they did before they needed the hub (the service stays
// registered), with the shared edit module untouched. In a child process:
// the lists' applied state is the process's.
TEST(InsertModule, WithoutAHubStartAndStopGiveTwo) {
  ASSERT_TRUE(mlt::LibraryStarted());
  const auto init = InitInsert();
  ASSERT_TRUE(init);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kStartAnswered = 1, kStopAnswered = 2, kServiceGone = 4, kEditGone = 8;
  EXPECT_EXIT(
      {
        int failures = 0;
        ServiceProviderRegService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
        if (Code([&] { return init->Init(); }) != SOResult::kFailed) failures |= kStartAnswered;
        if (Code([&] { return init->DeInit(); }) != SOResult::kFailed) failures |= kStopAnswered;
        if (!InsertServiceReachable()) failures |= kServiceGone;
        ServiceProviderUnregService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single");
        if (!EditServiceReachable()) failures |= kEditGone;
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// A command of the module asked for without its record is refused and
// changes nothing, whichever command it is.
TEST(InsertModule, CommandsWithoutARecordAreRefused) {
  ASSERT_TRUE(mlt::LibraryStarted());
  Viewed viewed(mlt::WriteFile("module-null-records.pdf", KindsPdf()));
  ASSERT_TRUE(viewed.ok());
  const int depth = UndoDepth(viewed.document);
  for (const char* name : {"InsertClipElement", "DeleteClipElement", "ChangeClipElementMatrix", "ImageCrop"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Code([&] { return viewed.document->Do(Atom(name), nullptr, nullptr); }), SOResult::kInvalidArgument);
    EXPECT_EQ(UndoDepth(viewed.document), depth);
  }
  EXPECT_EQ(ElementsOf(viewed.document, 0).size(), 5u);
}

class ModeSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(InitInsert());
    kinds = std::make_unique<Viewed>(mlt::WriteFile("modes-kinds.pdf", KindsPdf()));
    ASSERT_TRUE(kinds->ok());
    elements = ElementsOf(kinds->document, 0);
    ASSERT_EQ(elements.size(), 5u);
  }
  std::unique_ptr<Viewed> kinds;
  std::vector<ElementRef> elements;
};

TEST_F(ModeSwitches, TransformerIsMadeForASelectionOrAHighlight) {
  BLDocumentView* view = kinds->view.get();
  EXPECT_EQ(Code([&] { return Service()->CreateAndSetTransformer(view, insert::kNoPage, elements[kPath].get(), false, nullptr); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(Code([&] { return Service()->CreateAndSetTransformer(view, 0, nullptr, false, nullptr); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(Code([&] { return Service()->CreateAndSetTransformer(nullptr, 0, elements[kPath].get(), false, nullptr); }),
            SOResult::kInvalidArgument);
  // A highlight leaves the selection alone and shows a transformer of the
  // element as the view's hover highlight: an outline on the path's frame.
  SLSizeI size{0, 0};
  view->GetViewSize(&size);
  Canvas before(size.width, size.height), after(size.width, size.height);
  const SLMatrix identity{1, 0, 0, 1, 0, 0};
  const SLPointF corner{10, 100}, inside{55, 55};
  SLPointI onCorner{0, 0}, onInside{0, 0};
  view->MapPointToDevice(0, &corner, &onCorner);
  view->MapPointToDevice(0, &inside, &onInside);
  // The page itself is drawn on the renderer's threads: a drawing counts
  // once two in a row agree where the test looks.
  const auto drawSettled = [&](Canvas& canvas) {
    constexpr int kTries = 100;
    uint64_t last = 0;
    for (int i = 0; i < kTries; ++i) {
      view->Draw(canvas.Begin(identity).get());
      canvas.End();
      const uint64_t now =
          (uint64_t(canvas.Pixel(onCorner.x, onCorner.y)) << 32) | canvas.Pixel(onInside.x, onInside.y);
      if (i > 0 && now == last) return;
      last = now;
      while (MainQueueRunDue() > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  drawSettled(before);
  EXPECT_EQ(Code([&] { return Service()->CreateAndSetTransformer(view, 0, elements[kPath].get(), true, nullptr); }), 0);
  EXPECT_EQ(kinds->SelectionName(), SL::kNoAtom);
  drawSettled(after);
  EXPECT_NE(after.Pixel(onCorner.x, onCorner.y), before.Pixel(onCorner.x, onCorner.y)) << "the outline";
  EXPECT_EQ(after.Pixel(onInside.x, onInside.y), before.Pixel(onInside.x, onInside.y)) << "not filled";
  kinds->Select(0, elements[kImage]);
  const auto transformer = kinds->Object<BL::Transformer>();
  ASSERT_TRUE(transformer);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(transformer->GetElement().get(), elements[kImage].get()));
  EXPECT_TRUE(transformer->GetSnapData()) << "selecting collects the edit service's snap data";

  unsigned page = 7;
  _PDEElementRec* raw = nullptr;
  EXPECT_EQ(Code([&] { return Service()->GetSelectedElement(kinds->Selection().get(), &page, &raw); }), 0);
  const ElementRef selected(raw, true);
  EXPECT_EQ(page, 0u);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(selected.get(), elements[kImage].get()));
}

// Services that answer no object, in a child process: selecting still
// works without the edit service, only without snap data; the select
// service refuses without the module service.
TEST_F(ModeSwitches, MissingServicesAreAnsweredNotRaised) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kNotSelected = 1, kSnapped = 2, kSelectAnswered = 4;
  EXPECT_EXIT(
      {
        int failures = 0;
        ServiceProviderRegService("EditCoreService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
        if (Code([&] {
              return Service()->CreateAndSetTransformer(kinds->view.get(), 0, elements[kImage].get(), false, nullptr);
            }) != 0 ||
            kinds->SelectionName() != Atom("Transform"))
          failures |= kNotSelected;
        else if (kinds->Object<BL::Transformer>()->GetSnapData())
          failures |= kSnapped;
        ServiceProviderUnregService("EditCoreService", "NullHub", ORLO_NULL_HUB_MODULE, "single");
        ServiceProviderRegService("InsertLogicService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
        const auto select = insert::Create_BLSelectEditObjectService_InsertModule();
        const auto object = insert::CreateGraphicsEditObject(kinds->document, 0, elements[kPath]);
        bool handled = false;
        if (Code([&] { return select->SelectObject(kinds->view.get(), object.get(), false, nullptr, &handled); }) !=
                SOResult::kFailed ||
            handled)
          failures |= kSelectAnswered;
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ModeSwitches, ImageCropModeOnlyForImages) {
  struct Case {
    int index;
    bool image;
  };
  for (const Case c : {Case{kPath, false}, Case{kImage, true}, Case{kInline, true}, Case{kForm, false}}) {
    SCOPED_TRACE(c.index);
    kinds->Select(0, elements[size_t(c.index)]);
    bool can = !c.image;
    EXPECT_EQ(Code([&] { return Service()->CanEnterImageCropMode(kinds->Selection().get(), &can); }), 0);
    EXPECT_EQ(can, c.image);
    const int code = Code([&] { return Service()->ToggleImageCropMode(kinds->view.get()); });
    EXPECT_EQ(code, c.image ? 0 : int(PDResultWrongKind));
    EXPECT_EQ(kinds->SelectionName(), Atom(c.image ? "ImageCrop" : "Transform"));
    if (!c.image) continue;
    // Already cropping: no further crop mode, and no transformer's element.
    bool again = true;
    EXPECT_EQ(Code([&] { return Service()->CanEnterImageCropMode(kinds->Selection().get(), &again); }), 0);
    EXPECT_FALSE(again);
    unsigned page = 7;
    _PDEElementRec* raw = nullptr;
    EXPECT_EQ(Code([&] { return Service()->GetSelectedElement(kinds->Selection().get(), &page, &raw); }), 19);
    EXPECT_EQ(page, 7u);
    EXPECT_EQ(raw, nullptr);
    // Back without a crop rectangle: the same element, nothing run.
    const int depth = UndoDepth(kinds->document);
    EXPECT_EQ(Code([&] { return Service()->ToggleImageCropMode(kinds->view.get()); }), 0);
    EXPECT_EQ(kinds->SelectionName(), Atom("Transform"));
    EXPECT_EQ(UndoDepth(kinds->document), depth);
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(kinds->Object<BL::Transformer>()->GetElement().get(),
                                           elements[size_t(c.index)].get()));
  }
}

TEST_F(ModeSwitches, LeavingImageCropAppliesTheCrop) {
  Viewed crop(mlt::WriteFile("modes-crop.pdf", CropPdf()));
  ASSERT_TRUE(crop.ok());
  const auto before = ElementsOf(crop.document, 0);
  crop.Select(0, before[3]);
  ASSERT_EQ(Code([&] { return Service()->ToggleImageCropMode(crop.view.get()); }), 0);
  const auto cropper = crop.Object<edit::ImageCropTransformer>();
  ASSERT_TRUE(cropper);
  cropper->StartOperation(BL::kTransformScale);
  cropper->SetOperationCropRect(SL::RectI(10, 20, 110, 220));
  cropper->EndOperation();
  ASSERT_EQ(Code([&] { return Service()->ToggleImageCropMode(crop.view.get()); }), 0);
  EXPECT_EQ(crop.SelectionName(), Atom("Transform"));
  const auto after = ElementsOf(crop.document, 0);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_FALSE(ZUVI_READ(PDEElementEqual)(after[3].get(), before[3].get()));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(crop.Object<BL::Transformer>()->GetElement().get(), after[3].get()));
}

TEST_F(ModeSwitches, ClipModesComeBackToTheTransformer) {
  BLDocumentView* view = kinds->view.get();
  for (const int index : {int(kPath), int(kImage), int(kForm)}) {
    SCOPED_TRACE(index);
    kinds->Select(0, elements[size_t(index)]);
    ASSERT_EQ(Code([&] { return Service()->ToggleClipEditMode(view); }), 0);
    EXPECT_EQ(kinds->SelectionName(), Atom("ClipCreate"));
    const auto collection = kinds->Object<BL::ClipEditCollection>();
    ASSERT_TRUE(collection);
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(collection->GetElement().get(), elements[size_t(index)].get()));
    ASSERT_EQ(Code([&] { return Service()->ToggleClipEditMode(view); }), 0);
    EXPECT_EQ(kinds->SelectionName(), Atom("Transform"));
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(kinds->Object<BL::Transformer>()->GetElement().get(),
                                           elements[size_t(index)].get()));
  }
  // From the edit of one clip element.
  auto object = std::make_shared<BL::ClipEditObject>(kinds->document, 0, elements[kImage], 0);
  kinds->view->ResetSelection();
  kinds->view->SetSelectionAndTool(Atom("ClipEdit"), &object, nullptr);
  object.reset();
  ASSERT_EQ(kinds->SelectionName(), Atom("ClipEdit"));
  ASSERT_EQ(Code([&] { return Service()->ToggleClipEditMode(view); }), 0);
  EXPECT_EQ(kinds->SelectionName(), Atom("Transform"));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(kinds->Object<BL::Transformer>()->GetElement().get(), elements[kImage].get()));
}

TEST_F(ModeSwitches, OtherSelectionsAreLeftAlone) {
  BLDocumentView* view = kinds->view.get();
  // No selection at all.
  EXPECT_EQ(Code([&] { return Service()->ToggleClipEditMode(view); }), SOResult::kFailed);
  EXPECT_EQ(Code([&] { return Service()->ToggleImageCropMode(view); }), SOResult::kFailed);
  EXPECT_EQ(Code([&] { return Service()->ToggleClipEditMode(nullptr); }), SOResult::kInvalidArgument);
  bool can = true;
  EXPECT_EQ(Code([&] { return Service()->CanEnterImageCropMode(nullptr, &can); }), SOResult::kInvalidArgument);
  // A selection of another name.
  auto collection = std::make_shared<BL::ClipEditCollection>(kinds->document, 0, elements[kPath]);
  kinds->view->SetSelectionAndTool(Atom("ClipCreate"), &collection, nullptr);
  const auto before = kinds->Selection();
  EXPECT_EQ(Code([&] { return Service()->ToggleImageCropMode(view); }), 0);
  EXPECT_EQ(kinds->Selection().get(), before.get());
  unsigned page = 7;
  _PDEElementRec* raw = nullptr;
  EXPECT_EQ(Code([&] { return Service()->GetSelectedElement(before.get(), &page, &raw); }), 19);
  EXPECT_EQ(raw, nullptr);
  // The clip toggle over a crop: neither of its modes, nothing changes.
  auto crop = std::make_shared<edit::ImageCropTransformer>(kinds->document, 0, elements[kImage]);
  kinds->view->ResetSelection();
  kinds->view->SetSelectionAndTool(Atom("ImageCrop"), &crop, nullptr);
  const auto cropping = kinds->Selection();
  EXPECT_EQ(Code([&] { return Service()->ToggleClipEditMode(view); }), 0);
  EXPECT_EQ(kinds->Selection().get(), cropping.get());
  EXPECT_EQ(kinds->SelectionName(), Atom("ImageCrop"));
}

}  // namespace
