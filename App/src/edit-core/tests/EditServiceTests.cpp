// The edit service and edit-core's select-edit-object service, over edit
// objects of the fixture page's elements and a stand-in view.
#include <gtest/gtest.h>

#include <cmath>

#include "CompositeEditObject.h"
#include "EditCoreService.h"
#include "SnapData.h"
#include "ViewSupport.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"

namespace {

using ect::CodeOf;
using ect::EditView;
using ect::Ptr;
using ect::TestObject;
using ect::TestSelection;
using edit::EditObjects;

// A module's select-edit-object service: records what it is asked and
// answers with `code`, setting the selected flag to `answer` on success.
class TestSelectService : public SOImpl::CppBLSelectEditObjectServiceBase<TestSelectService> {
 public:
  // CreateInstance's result gives up its pointer through Detach and Attach takes it over, so the
  // Ptr is the owner from there on. The caller gets the interface type, which is why the tests go
  // through Of to read the recorded fields.
  static Ptr<BLSelectEditObjectService> Make() {
    return Ptr<BLSelectEditObjectService>::Attach(static_cast<BLSelectEditObjectService*>(CreateInstance().Detach()));
  }
  // An unchecked downcast: valid just for services that came from Make above.
  static TestSelectService* Of(const Ptr<BLSelectEditObjectService>& s) { return static_cast<TestSelectService*>(s.get()); }
  int32_t SelectObject(BLDocumentView*, EditCoreObject* object, bool keepFlag, BLInputHandler**, bool* selected) {
    // Recorded before `code` is looked at, so a call that answers with a failure still counts in
    // `selects`.
    selects.push_back(object);
    keep = keepFlag;
    // Leaves `*selected` unwritten, so on failure the flag has whatever value the caller put
    // there.
    if (code != SOResult::kOk) return code;
    *selected = answer;
    return SOResult::kOk;
  }
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView*, EditCoreObject*, BLCompositeEditObject**) {
    return SOResult::kNotPresent;
  }
  int32_t RemoveObjectFromSelection(BLDocumentView*, EditCoreObject* object) {
    removes.push_back(object);
    // The edit service does not pass this answer on: RemovingRoutesByTheObjectsType gets kOk from
    // it although the module says kNotPresent here.
    return SOResult::kNotPresent;
  }
  int32_t code = SOResult::kOk;
  bool answer = true;
  bool keep = false;
  // Plain pointers for comparing identity; they hold no reference, so the test must keep the
  // objects alive itself.
  std::vector<EditCoreObject*> selects;
  std::vector<EditCoreObject*> removes;
};

// Makes a fresh instance for each fixture instead of asking the service provider, so what one test
// registers does not show up in the next.
Ptr<EditCoreService> NewService() {
  return Ptr<EditCoreService>::Attach(static_cast<EditCoreService*>(EditCoreServiceImpl::CreateInstance().Detach()));
}

// Gives each test one object per fixture element, all on page index 0 and of the transform type,
// and an edit service with a module registered for that type. The text type gets no service here,
// so the tests use it as the type without an entry.
class EditService : public ect::FixturePage {
 protected:
  void SetUp() override {
    FixturePage::SetUp();
    textType = ect::Atom(BL::kTextEditType);
    transformType = ect::Atom(BL::kTransformType);
    multi = ect::Atom(BL::kMultiSelectType);
    // Keeps the order of `elements`, so objects[i] always stands for elements[i].
    for (auto& element : elements) objects.push_back(TestObject::Make(document, 0, element, transformType));
    service = NewService();
    view = EditView::Make(document);
    transformService = TestSelectService::Make();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the module
    // in the registry.
    ASSERT_EQ(service->RegisterSelectEditObjectService(transformType, transformService.get()), SOResult::kOk);
  }

  bool Select(EditCoreObject* object, bool keep = false) {
    // Starts at the opposite of the answer that matters here: a false result proves that the
    // service wrote the flag. Add below starts at false for the same reason, since its callers
    // look for true.
    bool selected = true;
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns bool.
    EXPECT_EQ(service->SelectObject(view.get(), object, keep, nullptr, &selected), SOResult::kOk);
    return selected;
  }
  bool Add(EditCoreObject* object) {
    bool selected = false;
    EXPECT_EQ(service->AddObjectToSelection(view.get(), object, nullptr, &selected), SOResult::kOk);
    return selected;
  }

  uint32_t textType = 0, transformType = 0, multi = 0;
  EditObjects objects;
  Ptr<EditCoreService> service;
  Ptr<BLDocumentView> view;
  Ptr<BLSelectEditObjectService> transformService;
};

TEST_F(EditService, TheRegistry) {
  EXPECT_STREQ(service->so_name, "EditCoreService");
  EXPECT_EQ(service->so_size, 8 * sizeof(void*));
  auto second = TestSelectService::Make();
  EXPECT_EQ(CodeOf([&] { return service->RegisterSelectEditObjectService(transformType, second.get()); }),
            SOResult::kAlreadyPresent);
  // edit-core's own service is there from the start.
  EXPECT_EQ(CodeOf([&] { return service->RegisterSelectEditObjectService(multi, second.get()); }),
            SOResult::kAlreadyPresent);
  // The no-value marker is refused as a type, and below a null service is refused even for a type
  // that is still free.
  EXPECT_EQ(CodeOf([&] { return service->RegisterSelectEditObjectService(BL::kNoValue, second.get()); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return service->RegisterSelectEditObjectService(textType, nullptr); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return service->UnregisterSelectEditObjectService(BL::kNoValue); }),
            SOResult::kInvalidArgument);
  // Removing a type that has no entry counts as success: the only attempt to register the text
  // type was the refused one with a null service.
  EXPECT_EQ(service->UnregisterSelectEditObjectService(textType), SOResult::kOk);
  // The first registration stayed and is the one asked.
  EXPECT_TRUE(Select(objects[0].get()));
  EXPECT_EQ(TestSelectService::Of(transformService)->selects.size(), 1u);
  // A refused registration has no effect at all; the second service is never asked.
  EXPECT_TRUE(TestSelectService::Of(second)->selects.empty());
}

TEST_F(EditService, SelectingRoutesByTheObjectsType) {
  auto* module = TestSelectService::Of(transformService);
  EditView::Of(view)->selection = TestSelection::Make(textType, nullptr);
  // A type without entry: not selected, but the selection is gone all the same.
  auto text = TestObject::Make(document, 0, elements[2], textType);
  // Select also expects kOk, so a type without an entry is no error: the call succeeds and reports
  // through the flag that nothing was selected.
  EXPECT_FALSE(Select(text.get()));
  EXPECT_EQ(EditView::Of(view)->resets, 1);
  EXPECT_FALSE(EditView::Of(view)->selection);
  EXPECT_TRUE(module->selects.empty());
  // The keep flag keeps it and is passed on.
  EditView::Of(view)->selection = TestSelection::Make(textType, nullptr);
  EXPECT_TRUE(Select(objects[1].get(), true));
  EXPECT_EQ(EditView::Of(view)->resets, 1);
  EXPECT_TRUE(module->keep);
  ASSERT_EQ(module->selects.size(), 1u);
  EXPECT_EQ(module->selects[0], objects[1].get());
  // A module that answers 1 leaves the flag false.
  module->code = SOResult::kNotPresent;
  // The service itself still answers kOk here, as Select checks; the module's kNotPresent comes
  // out merely as a false flag. This call does not keep the selection, so it resets the view a
  // second time.
  EXPECT_FALSE(Select(objects[1].get()));
  // No type: 2, after the reset.
  auto untyped = TestObject::Make(document, 0, elements[0], BL::kNoValue);
  bool selected = false;
  EXPECT_EQ(CodeOf([&] { return service->SelectObject(view.get(), untyped.get(), false, nullptr, &selected); }),
            SOResult::kFailed);
  // One reset each for the text object, the module that answered kNotPresent and the untyped
  // object make 3. The call with the keep flag added none.
  EXPECT_EQ(EditView::Of(view)->resets, 3);
  EXPECT_EQ(CodeOf([&] { return service->SelectObject(view.get(), objects[0].get(), false, nullptr, nullptr); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return service->SelectObject(nullptr, objects[0].get(), false, nullptr, &selected); }),
            SOResult::kInvalidArgument);
}

TEST_F(EditService, RemovingRoutesByTheObjectsType) {
  auto* module = TestSelectService::Of(transformService);
  EXPECT_EQ(service->RemoveObjectFromSelection(view.get(), objects[2].get()), SOResult::kOk);
  ASSERT_EQ(module->removes.size(), 1u);
  EXPECT_EQ(module->removes[0], objects[2].get());
  auto text = TestObject::Make(document, 0, elements[2], textType);
  // As with selecting, a type without an entry is a success that reaches no module, so the count
  // below stays at 1.
  EXPECT_EQ(service->RemoveObjectFromSelection(view.get(), text.get()), SOResult::kOk);
  EXPECT_EQ(module->removes.size(), 1u);
  auto untyped = TestObject::Make(document, 0, elements[0], BL::kNoValue);
  // An object without any type is different from one whose type has no entry: the first fails, the
  // second is passed over.
  EXPECT_EQ(CodeOf([&] { return service->RemoveObjectFromSelection(view.get(), untyped.get()); }), SOResult::kFailed);
}

// Walks through the ways an addition can end: with no multiple selection to join, the object goes
// to its module and is selected alone; with one on the same page it is appended to it and the
// module is not asked. The counts in `selects` and `types` tell the two apart.
TEST_F(EditService, AddingBuildsOneMultipleSelectionInOrder) {
  auto* module = TestSelectService::Of(transformService);
  auto* shown = EditView::Of(view);
  // No selection: the object is selected alone, the selection reset.
  EXPECT_TRUE(Add(objects[0].get()));
  ASSERT_EQ(module->selects.size(), 1u);
  EXPECT_FALSE(module->keep);
  // The module's selection (of the object's own type) offers no composite:
  // the object is selected alone.
  shown->selection = TestSelection::Make(transformType, nullptr);
  EXPECT_TRUE(Add(objects[1].get()));
  EXPECT_EQ(module->selects.size(), 2u);
  // `types` gains an entry when the view is given a selection, as the two additions below show;
  // still empty, it proves that no multiple selection was made so far.
  EXPECT_TRUE(shown->types.empty());

  // A multiple selection of the first object, then two additions on its page.
  auto list = boost::make_shared<EditObjects>(EditObjects{objects[0]});
  // Created with an empty snap data pointer, so the snap data found further down must have come
  // from the additions.
  edit::MultiSelectTransformerPtr first =
      boost::make_shared<edit::MultiSelectTransformer>(document, 0, list, Ptr<BLSnapData>());
  shown->transformer = first;
  // The selection is handed the address of the view's own field, not a copy of the pointer. The
  // test then drops `first`, so it holds no further reference of its own.
  shown->selection = TestSelection::Make(multi, &shown->transformer);
  first.reset();
  EXPECT_TRUE(Add(objects[1].get()));
  EXPECT_TRUE(Add(objects[3].get()));
  // Still the 2 from before: joining a multiple selection does not call the module's SelectObject,
  // though Add reports true.
  EXPECT_EQ(module->selects.size(), 2u);
  // Two additions, two entries: the view is given the selection anew each time, not just when it
  // is first built.
  ASSERT_EQ(shown->types.size(), 2u);
  EXPECT_EQ(shown->types[1], multi);
  ASSERT_TRUE(shown->transformer);
  const auto held = shown->transformer->GetObjects();
  // The object that was there from the start plus the two additions, in the order they were added;
  // objects[2] was never added.
  ASSERT_EQ(held->size(), 3u);
  EXPECT_EQ((*held)[0].get(), objects[0].get());
  EXPECT_EQ((*held)[1].get(), objects[1].get());
  EXPECT_EQ((*held)[2].get(), objects[3].get());
  EXPECT_EQ(shown->transformer->GetPageIndex(), 0u);
  // It snaps to the page box only.
  const auto* snap = static_cast<SnapData*>(shown->transformer->GetSnapData().get());
  ASSERT_TRUE(snap);
  EXPECT_TRUE(snap->Rects().empty());
  EXPECT_EQ(snap->PageBox().x2, 612.0f);

  // An object of another page joins nothing: it is selected alone.
  auto elsewhere = TestObject::Make(document, 1, elements[2], transformType);
  // Holds the transformer beyond the next call, which may replace the view's selection, so that
  // its list can still be checked for being unchanged.
  const auto before = shown->transformer;
  EXPECT_TRUE(Add(elsewhere.get()));
  EXPECT_EQ(module->selects.size(), 3u);
  EXPECT_EQ(module->selects.back(), elsewhere.get());
  EXPECT_EQ(before->GetObjects()->size(), 3u);
}

TEST_F(EditService, EditCoresOwnServiceOnlyJoinsObjects) {
  auto own = Create_BLSelectEditObjectService_EditCore();
  bool selected = false;
  // Answers kNotPresent even with null for view and object. Since the edit service turns that
  // answer into a false flag, selecting an object of the multiple type directly has no effect.
  EXPECT_EQ(own->SelectObject(nullptr, nullptr, false, nullptr, &selected), SOResult::kNotPresent);
  EXPECT_EQ(own->RemoveObjectFromSelection(nullptr, nullptr), SOResult::kNotPresent);
  auto* shown = EditView::Of(view);
  // Returns the code together with the composite. `out` starts as null, so an empty Ptr means that
  // nothing was handed out; otherwise Attach takes over the reference and releases it with the
  // pair.
  const auto extract = [&](EditCoreObject* object) {
    BLCompositeEditObject* out = nullptr;
    const int32_t code = CodeOf([&] { return own->ExtractSelectedCompositeEditObjects(view.get(), object, &out); });
    return std::make_pair(code, Ptr<BLCompositeEditObject>::Attach(out));
  };
  // With no selection, or below with one of another type, there is nothing to join and the call
  // fails. That differs from the next cases, which succeed with an empty result.
  EXPECT_EQ(extract(objects[0].get()).first, SOResult::kFailed);
  shown->selection = TestSelection::Make(ect::Atom("AnnotEdit"), nullptr);
  EXPECT_EQ(extract(objects[0].get()).first, SOResult::kFailed);
  // A selection of the right type whose transformer pointer is empty: kOk and no composite.
  edit::MultiSelectTransformerPtr none;
  shown->selection = TestSelection::Make(multi, &none);
  auto [noneCode, noneOut] = extract(objects[0].get());
  EXPECT_EQ(noneCode, SOResult::kOk);
  EXPECT_FALSE(noneOut);
  auto list = boost::make_shared<EditObjects>(EditObjects{objects[0]});
  edit::MultiSelectTransformerPtr transformer =
      boost::make_shared<edit::MultiSelectTransformer>(document, 0, list, Ptr<BLSnapData>());
  shown->selection = TestSelection::Make(multi, &transformer);
  // On page index 1 while the transformer is for page 0. The answer is kOk without a composite,
  // and the list must not have grown.
  auto elsewhere = TestObject::Make(document, 1, elements[1], transformType);
  auto [otherCode, otherOut] = extract(elsewhere.get());
  EXPECT_EQ(otherCode, SOResult::kOk);
  EXPECT_FALSE(otherOut);
  EXPECT_EQ(list->size(), 1u);
  // The same object twice: no duplicate check.
  for (int round = 0; round < 2; ++round) {
    auto [code, composite] = extract(objects[1].get());
    EXPECT_EQ(code, SOResult::kOk);
    ASSERT_TRUE(composite);
    unsigned count = 0;
    composite->GetCount(&count);
    // The list starts with one object. Round 0 appends objects[1] and gives 2, round 1 appends it
    // again and gives 3.
    EXPECT_EQ(count, 2u + round);
  }
  // The caller's own list has grown: the transformer shares it, so extracting changes the current
  // selection's objects and does not work on a copy.
  EXPECT_EQ((*list)[1].get(), objects[1].get());
}

TEST_F(EditService, CleaningUpEmptiesTheRegistry) {
  EXPECT_TRUE(Select(objects[0].get()));
  ns::Notify(ect::Atom("AppIsCleaningUp"));
  // The type now counts as one without an entry: kOk with a false flag, and the module is not
  // asked, as the count of 1 at the end confirms.
  EXPECT_FALSE(Select(objects[0].get()));
  // The module's service was let go with the rest: it can come again.
  EXPECT_EQ(service->RegisterSelectEditObjectService(multi, transformService.get()), SOResult::kOk);
  EXPECT_EQ(TestSelectService::Of(transformService)->selects.size(), 1u);
}

// --- Snap collection ---------------------------------------------------------

// An object with fixed bounds, equal only to itself.
class BoxObject : public SOImpl::CppEditCoreObjectBase<BoxObject> {
 public:
  BoxObject(uint32_t page, SL::RectF box) : page_(page), box_(box) {}
  static Ptr<EditCoreObject> Make(uint32_t page, SL::RectF box) {
    return Ptr<EditCoreObject>::Attach(static_cast<EditCoreObject*>(CreateInstance(page, box).Detach()));
  }
  // Collecting snap data needs just the page index, equality and bounds of an object. The other
  // methods answer kNotPresent, so a collector that came to depend on one of them would show up in
  // these tests.
  int32_t GetDoc(BLDocument**) { return SOResult::kNotPresent; }
  int32_t GetPageIndex(unsigned* out) {
    // For the no-value marker `*out` is left alone while the answer is still kOk, so the caller
    // can notice the missing page only by the value it preset. TheMovedObjectOrAnnotationIsLeftOut
    // relies on this for its pageless object.
    if (page_ != BL::kNoValue) *out = page_;
    return SOResult::kOk;
  }
  int32_t GetObjectType(unsigned*) { return SOResult::kNotPresent; }
  int32_t IsEqual(EditCoreObject* other, bool* out) {
    *out = other == this;
    return SOResult::kOk;
  }
  int32_t HitTestPoint(const SLPointF*, bool*) { return SOResult::kNotPresent; }
  int32_t HitTestRect(const SLRectF*, bool*) { return SOResult::kNotPresent; }
  int32_t GetObjectSpaceRect(SLRectF*) { return SOResult::kNotPresent; }
  int32_t GetCTM(SLMatrix*) { return SOResult::kNotPresent; }
  // For the box 10, 20, 30, 40 the corners come out as (30,20), (10,40), (10,20), (30,40). Whoever
  // turns them into a rectangle has to take the smallest and largest coordinates; taking the first
  // and last corner would give a width of 0.
  int32_t GetBounds(SLQuad* out) {
    // Corners in an order that is not the rectangle's own.
    *out = SL::Quad(SL::PointF(box_.x2, box_.y1), SL::PointF(box_.x1, box_.y2), SL::PointF(box_.x1, box_.y1),
                    SL::PointF(box_.x2, box_.y2));
    return SOResult::kOk;
  }
  int32_t SetEditCTM(const SLMatrix*, bool*) { return SOResult::kNotPresent; }
  int32_t GetEditBounds(SLQuad*) { return SOResult::kNotPresent; }
  int32_t ApplyEdit() { return SOResult::kNotPresent; }
  int32_t Delete() { return SOResult::kNotPresent; }
  int32_t GetData(const void**) { return SOResult::kNotPresent; }
  int32_t GetPDEElement(_PDEElementRec**) { return SOResult::kNotPresent; }

 private:
  uint32_t page_;
  SL::RectF box_;
};

// An item that offers the given objects for every page, or answers `code`.
class BoxItem : public SOImpl::CppBLCompositeEditObjectFactoryItemBase<BoxItem> {
 public:
  BoxItem(EditObjects objects, int32_t code) : objects_(std::move(objects)), code_(code) {}
  static Ptr<BLCompositeEditObjectFactoryItem> Make(EditObjects objects, int32_t code = SOResult::kOk) {
    return Ptr<BLCompositeEditObjectFactoryItem>::Attach(
        static_cast<BLCompositeEditObjectFactoryItem*>(CreateInstance(std::move(objects), code).Detach()));
  }
  // Ignores the page, so the boxes also turn up in the collection for the second page. Each call
  // copies the list into a new shared one, so changes made through a composite do not reach the
  // item, and Detach hands the reference to the caller.
  int32_t CreateCompositeEditObjectForPage(BLDocument*, unsigned, BLCompositeEditObject** out) {
    if (code_ != SOResult::kOk) return code_;
    *out = CreateCompositeEditObjectByData(boost::make_shared<EditObjects>(objects_)).Detach();
    return SOResult::kOk;
  }
  int32_t GetSelectedObjectsOnPage(BLDocumentView*, unsigned, BLCompositeEditObject**) {
    return SOResult::kNotPresent;
  }

 private:
  EditObjects objects_;
  int32_t code_;
};

constexpr const char* kComposite = "BLCompositeEditObjectFactory";

// Two annotations on an upright page, and a page turned by 90 degrees.
std::string SnapFixture() {
  // The references count the strings from 1: the two pages are entries 4 and 5, the annotations 6
  // and 7. The title entry has to stay in third place, as adding or removing an entry shifts the
  // numbers of those after it.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Title (Snap) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Type /Annot /Subtype /Square /Rect [300 300 350 320] >>",
      "<< /Type /Annot /Subtype /Square /Rect [400 400 420 450] >>",
  });
}

// Sets up a composite factory with two items, one offering two boxes and one offering nothing, and
// a fresh edit service that collects from it. The factory comes from the service provider and is
// therefore shared state, which TearDown has to put back.
class SnapCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    document = mlt::Open(mlt::WriteFile("snap.pdf", SnapFixture()));
    ASSERT_TRUE(document);
    // Has to come before GetServiceAs, which looks the factory up under this name. TearDown
    // unregisters with the same name, library and context.
    ASSERT_EQ(ServiceProviderRegService(kComposite, kComposite, "edit-core.so", "single", 0), 0);
    factory = SP::GetServiceAs<BLCompositeEditObjectFactory>(kComposite);
    ASSERT_TRUE(factory);
    boxes = {BoxObject::Make(0, SL::RectF(10, 20, 30, 40)), BoxObject::Make(0, SL::RectF(50, 60, 70, 80))};
    item = ect::Atom("SnapTestItem");
    // The Ptr returned by Make is a temporary that ends with this statement; afterwards the item
    // lives on the reference held by the factory.
    ASSERT_EQ(factory->RegisterFactory(item, BoxItem::Make(boxes).get()), SOResult::kOk);
    // One that answers 1 adds nothing and breaks nothing.
    quiet = ect::Atom("SnapTestQuietItem");
    ASSERT_EQ(factory->RegisterFactory(quiet, BoxItem::Make({}, SOResult::kNotPresent).get()), SOResult::kOk);
    service = NewService();
    view = EditView::Make(document);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there may be no factory to clean up.
    if (factory) {
      factory->UnregisterFactory(item);
      factory->UnregisterFactory(quiet);
    }
    // Lets go of the factory before its service is unregistered.
    factory = nullptr;
    ServiceProviderUnregService(kComposite, kComposite, "edit-core.so", "single");
  }

  // Returns a copy, so it may be called on a temporary Ptr: the rectangles outlast the snap data
  // they came from.
  static std::vector<_SnapRect> RectsOf(BLSnapData* snap) { return static_cast<SnapData*>(snap)->Rects(); }

  Ptr<BLDocument> document;
  Ptr<BLCompositeEditObjectFactory> factory;
  EditObjects boxes;
  uint32_t item = 0, quiet = 0;
  Ptr<EditCoreService> service;
  Ptr<BLDocumentView> view;
};

// A guide is expected as a rectangle without thickness: its two y values are equal for a
// horizontal line, its two x values for a vertical one. The `guide` flag marks it apart from the
// bounds of annotations and objects.
void ExpectRect(const _SnapRect& r, float minX, float minY, float maxX, float maxY, bool guide) {
  constexpr float kTolerance = 0.01f;
  EXPECT_NEAR(r.minX, minX, kTolerance);
  EXPECT_NEAR(r.minY, minY, kTolerance);
  EXPECT_NEAR(r.maxX, maxX, kTolerance);
  EXPECT_NEAR(r.maxY, maxY, kTolerance);
  EXPECT_EQ(r.guide, guide);
}

TEST_F(SnapCollection, AnnotationsObjectsAndGuidesInOrder) {
  auto* shown = EditView::Of(view);
  shown->horizontal = {96.0f};
  shown->vertical = {96.0f, 192.0f};
  BLSnapData* raw = nullptr;
  ASSERT_EQ(service->CollectSnapData(view.get(), 0u, &raw), SOResult::kOk);
  const auto snap = Ptr<BLSnapData>::Attach(raw);
  const auto rects = RectsOf(snap.get());
  // Two annotations, two boxes and three guides. The indexes below fix the order too: annotations,
  // objects, horizontal guides, then vertical ones.
  ASSERT_EQ(rects.size(), 7u);
  ExpectRect(rects[0], 300, 300, 350, 320, false);
  ExpectRect(rects[1], 400, 400, 420, 450, false);
  ExpectRect(rects[2], 10, 20, 30, 40, false);
  ExpectRect(rects[3], 50, 60, 70, 80, false);
  // 96 pixels at 96 per inch are 72 points: from the bottom edge for a
  // horizontal guide, from the left edge for a vertical one.
  ExpectRect(rects[4], 0, 72, 612, 72, true);
  ExpectRect(rects[5], 72, 0, 72, 792, true);
  // The second vertical guide: 192 pixels * 72 / 96 = 144 points.
  ExpectRect(rects[6], 144, 0, 144, 792, true);
  const SL::RectF box = static_cast<SnapData*>(snap.get())->PageBox();
  EXPECT_EQ(box.Right(), 612.0f);
  EXPECT_EQ(box.Top(), 792.0f);
}

TEST_F(SnapCollection, GuidesFollowTheShownRotation) {
  // Turned by 90 degrees the page's bottom edge is shown on the left and
  // its right edge at the bottom: a vertical guide 96 pixels right of the
  // shown left edge lies at y 72, a horizontal one 96 pixels above the shown
  // bottom edge at x 540.
  auto* shown = EditView::Of(view);
  shown->vertical = {96.0f};
  shown->horizontal = {96.0f};
  BLSnapData* raw = nullptr;
  ASSERT_EQ(service->CollectSnapData(view.get(), 1u, &raw), SOResult::kOk);
  auto rects = RectsOf(Ptr<BLSnapData>::Attach(raw).get());
  // This page has no annotations, so the two boxes take indexes 0 and 1 and the guides follow. The
  // horizontal one is again first, although the vertical one was set first: 612 - 72 = 540.
  ASSERT_EQ(rects.size(), 4u);
  ExpectRect(rects[2], 540, 0, 540, 792, true);
  ExpectRect(rects[3], 0, 72, 612, 72, true);
  // The view's own rotation adds to the page's: at 270 in all the top edge
  // is shown on the left and the left edge at the bottom.
  shown->rotation = 180;
  // Attach took over the old pointer and has released it by now, so the variable is cleared before
  // it is used again.
  raw = nullptr;
  ASSERT_EQ(service->CollectSnapData(view.get(), 1u, &raw), SOResult::kOk);
  rects = RectsOf(Ptr<BLSnapData>::Attach(raw).get());
  ASSERT_EQ(rects.size(), 4u);
  ExpectRect(rects[2], 72, 0, 72, 792, true);
  // 90 from the page and 180 from the view make 270. The vertical guide is now measured down from
  // the top edge, 792 - 72 = 720, and the horizontal one from the left edge, which gives x 72
  // above.
  ExpectRect(rects[3], 0, 720, 612, 720, true);
}

TEST_F(SnapCollection, TheMovedObjectOrAnnotationIsLeftOut) {
  BLSnapData* raw = nullptr;
  ASSERT_EQ(service->CollectObjectSnapData(view.get(), boxes[1].get(), &raw), SOResult::kOk);
  auto rects = RectsOf(Ptr<BLSnapData>::Attach(raw).get());
  // Both annotations and the first box remain. The page is not passed in: it comes from the
  // object, and the object is recognised through IsEqual.
  ASSERT_EQ(rects.size(), 3u);
  ExpectRect(rects[2], 10, 20, 30, 40, false);

  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  ASSERT_EQ(ZUVI_DOC(PDPageGetAnnot)(page.get(), 0, &rawAnnot), 0);
  const ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits> annot(rawAnnot, true);
  raw = nullptr;
  ASSERT_EQ(service->CollectAnnotSnapData(view.get(), 0u, annot.get(), &raw), SOResult::kOk);
  rects = RectsOf(Ptr<BLSnapData>::Attach(raw).get());
  // The annotation at index 0 is the one at 300, 300, so the one at 400, 400 moves up to the front
  // and both boxes follow.
  ASSERT_EQ(rects.size(), 3u);
  ExpectRect(rects[0], 400, 400, 420, 450, false);

  // Missing arguments and the no-page marker create nothing.
  raw = nullptr;
  EXPECT_EQ(CodeOf([&] { return service->CollectSnapData(view.get(), BL::kNoValue, &raw); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return service->CollectAnnotSnapData(view.get(), 0u, nullptr, &raw); }),
            SOResult::kInvalidArgument);
  EXPECT_EQ(raw, nullptr);
  // Answers kOk to the page question without giving a page, which the service must turn into a
  // failure instead of using an unset index.
  auto pageless = BoxObject::Make(BL::kNoValue, SL::RectF());
  EXPECT_EQ(CodeOf([&] { return service->CollectObjectSnapData(view.get(), pageless.get(), &raw); }),
            SOResult::kFailed);
  EXPECT_EQ(raw, nullptr);
  // Still working after the clean-up; a page past the end fails in the document.
  ns::Notify(ect::Atom("AppIsCleaningUp"));
  ASSERT_EQ(service->CollectSnapData(view.get(), 0u, &raw), SOResult::kOk);
  // The temporary Ptr takes the result and releases it at once; just the success of the call
  // matters here.
  Ptr<BLSnapData>::Attach(raw);
  raw = nullptr;
  // The fixture has two pages, so index 7 is past the end. The code is left open, since it comes
  // from the document and not from the service's own checks.
  EXPECT_NE(CodeOf([&] { return service->CollectSnapData(view.get(), 7u, &raw); }), SOResult::kOk);
  EXPECT_EQ(raw, nullptr);
}

// Catches the exception itself instead of using CodeOf, because the message and the function name
// are checked along with the code.
TEST_F(SnapCollection, AViewWithoutDocumentRaisesNotInitialized) {
  auto empty = EditView::Make(Ptr<BLDocument>());
  BLSnapData* raw = nullptr;
  try {
    service->CollectSnapData(empty.get(), 0u, &raw);
    // Reached only if the call returns normally; without it a missing exception would go
    // unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2u);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
    EXPECT_EQ(e.GetFunction(), "_CollectSnapData");
  }
  EXPECT_EQ(raw, nullptr);
}

}  // namespace
