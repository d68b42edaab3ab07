// The edit-object picker and the picker factory over the elements of real
// pages: data/picking.pdf (written with qpdf's QDF mode) holds, in painting
// order, two overlapping paths, a path nested in two containers, a path
// under a watermark, decorations of other kinds, and a path under hidden
// optional content.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CanvasSupport.h"
#include "CompositeEditObject.h"
#include "EditObjectPicker.h"
#include "ViewSupport.h"
#include "graphics/internal/RenderService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"

namespace {

using ect::Canvas;
using ect::CodeOf;
using ect::EditView;
using ect::Near;
using ect::OverWhite;
using ect::Ptr;
using ect::TestObject;
using ect::Tinted;
using edit::EditObjects;

// Claims every path, by point when the point lies in the path's box; the
// objects it makes carry its type.
class PathFactory : public SOImpl::CppEditCoreObjectFactoryBase<PathFactory> {
 public:
  explicit PathFactory(uint32_t type) : type_(type) {}
  // Detach gives up the reference that CreateInstance returned and Attach takes it over, so the
  // object ends up with one owner.
  static Ptr<EditCoreObjectFactory> Make(uint32_t type) {
    return Ptr<EditCoreObjectFactory>::Attach(static_cast<EditCoreObjectFactory*>(CreateInstance(type).Detach()));
  }
  // An element of another kind is not an error: the call succeeds and leaves *out as it was, which
  // tells the caller that this factory does not claim it.
  int32_t CreateEditObject(BLDocument* document, unsigned page, _PDEElementRec* element, EditCoreObject** out) {
    if (ect::TypeOf(element) == PDEElementPath) *out = Make(document, page, element).Detach();
    return SOResult::kOk;
  }
  int32_t CreateEditObjectByPagePoint(BLDocument* document, unsigned page, _PDEElementRec* element,
                                      const SLPointF* point, EditCoreObject** out) {
    ++asked;
    if (ect::TypeOf(element) == PDEElementPath && ect::BoxOf(element).Contains(SL::PointF(*point))) {
      *out = Make(document, page, element).Detach();
    }
    return SOResult::kOk;
  }
  int asked = 0;

 private:
  Ptr<EditCoreObject> Make(BLDocument* document, unsigned page, _PDEElementRec* element) {
    // The element comes in as a plain parameter, so it is wrapped with false, unlike the handles
    // returned by getters, which are wrapped with true.
    return TestObject::Make(Ptr<BLDocument>(document), page, edit::ElementRef(element, false), type_);
  }
  // Carried into the objects, so a test can tell which of several factories made the one it got.
  uint32_t type_;
};

Ptr<EditCoreObjectPickerFactory> NewFactory() {
  // Creates the implementation directly and not through the service registry, so a test starts
  // with a factory of its own that has no entries.
  return Ptr<EditCoreObjectPickerFactory>::Attach(
      static_cast<EditCoreObjectPickerFactory*>(EditCoreObjectPickerFactoryImpl::CreateInstance().Detach()));
}

uint32_t TypeOfObject(const Ptr<EditCoreObject>& object) {
  // Starts as kNoValue, so a call that writes nothing cannot pass for a real type.
  unsigned type = BL::kNoValue;
  object->GetObjectType(&type);
  return type;
}

// Opens picking.pdf with a view and an empty factory. A search made before the page has loaded
// succeeds without an object, so At asks again until the answer is final. Tests about the state
// before loading, or about error codes, call the factory directly.
class PickerFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    document = mlt::Open(ORLO_EDIT_CORE_DATA_DIR "/picking.pdf");
    ASSERT_TRUE(document);
    view = EditView::Make(document);
    factory = NewFactory();
  }

  // The object under the point once the page has loaded.
  Ptr<EditCoreObject> At(float x, float y, unsigned page = 0) {
    const SLPointF point{x, y};
    // With 500 attempts and 10 ms between them, this gives up after about 5 seconds.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      EditCoreObject* out = nullptr;
      EXPECT_EQ(factory->CreateEditObjectByPagePoint(view.get(), page, &point, &out), SOResult::kOk);
      // No object can mean that nothing is there or that the page is still loading, so an empty
      // answer counts only once the page has loaded. An object is returned at once.
      if (out || Loaded(page)) return Ptr<EditCoreObject>::Attach(out);
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    // Recorded as a failure, so that the empty result below is not taken for a point with nothing
    // under it.
    ADD_FAILURE() << "the page never loaded";
    return {};
  }
  bool Loaded(unsigned index) {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    const ZUVI::Page page(raw, true);
    uint8_t loaded = 0;
    ZUVI_READ(PDPageIsContentLoaded)(page.get(), &loaded);
    return loaded != 0;
  }
  static SL::RectF BoxOfObject(const Ptr<EditCoreObject>& object) {
    return ect::BoxOf(TestObject::Of(object)->element());
  }

  static constexpr int kAttempts = 500;
  static constexpr int kPollMs = 10;
  Ptr<BLDocument> document;
  Ptr<BLDocumentView> view;
  Ptr<EditCoreObjectPickerFactory> factory;
};

TEST_F(PickerFactory, TheRegistryAndNoFactory) {
  EXPECT_STREQ(factory->so_name, "EditCoreObjectPickerFactory");
  EXPECT_EQ(factory->so_size, 5 * sizeof(void*));
  // With no factory registered a point search still succeeds and finds nothing, while asking for
  // the object of a given element, below, ends in kNotFound.
  EXPECT_FALSE(At(200, 200));
  const auto elements = ect::ElementsOf(document, 0);
  EditCoreObject* out = nullptr;
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObject(view.get(), 0u, elements[0].get(), &out); }),
            SOResult::kNotFound);
  EXPECT_EQ(out, nullptr);
  auto paths = PathFactory::Make(5);
  EXPECT_EQ(factory->RegisterFactory(5u, paths.get()), SOResult::kOk);
  // The id is taken, so a different factory is refused too and the first one stays: the object
  // made below has type 5.
  EXPECT_EQ(CodeOf([&] { return factory->RegisterFactory(5u, PathFactory::Make(6).get()); }),
            SOResult::kAlreadyPresent);
  EXPECT_EQ(CodeOf([&] { return factory->RegisterFactory(BL::kNoValue, paths.get()); }), SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return factory->RegisterFactory(6u, nullptr); }), SOResult::kInvalidArgument);
  ASSERT_EQ(factory->CreateEditObject(view.get(), 0u, elements[0].get(), &out), SOResult::kOk);
  const auto made = Ptr<EditCoreObject>::Attach(out);
  EXPECT_EQ(TypeOfObject(made), 5u);
  EXPECT_EQ(CodeOf([&] { return factory->UnregisterFactory(BL::kNoValue); }), SOResult::kInvalidArgument);
  // Removing an id that was not registered succeeds as well.
  EXPECT_EQ(factory->UnregisterFactory(9u), SOResult::kOk);
  EXPECT_EQ(factory->UnregisterFactory(5u), SOResult::kOk);
  EXPECT_FALSE(At(200, 200));
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObject(view.get(), BL::kNoValue, elements[0].get(), &out); }),
            SOResult::kInvalidArgument);
}

TEST_F(PickerFactory, TheSearchFromTheTop) {
  // The larger id is registered first. Both factories claim the same paths, so finding type 5
  // shows that the choice goes by id and not by the time of registration.
  ASSERT_EQ(factory->RegisterFactory(7u, PathFactory::Make(7).get()), SOResult::kOk);
  ASSERT_EQ(factory->RegisterFactory(5u, PathFactory::Make(5).get()), SOResult::kOk);
  struct Case {
    const char* what;
    float x, y;
    SL::RectF box;  // of the element found; empty: nothing
  };
  // The first two cases share a pair of paths, with the box from 150 to 250 lying over the one
  // from 100 to 300. The point (200, 200) is in both and must give the upper path; (120, 120) is
  // in the lower one alone.
  const Case cases[] = {
      {"the topmost of two overlapping paths", 200, 200, {150, 150, 250, 250}},
      {"the lower path where only it lies", 120, 120, {100, 100, 300, 300}},
      {"a path nested in two containers", 425, 125, {400, 100, 450, 150}},
      {"a pagination watermark hides what it holds", 425, 425, {380, 380, 480, 480}},
      {"a pagination footnote does not", 125, 525, {100, 500, 150, 550}},
      {"nor a watermark of another type", 225, 525, {200, 500, 250, 550}},
      {"nor an artifact without dictionary", 325, 525, {300, 500, 350, 550}},
      {"hidden optional content is passed over", 125, 675, {90, 640, 160, 710}},
      {"nothing", 590, 20, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = At(c.x, c.y);
    // A default box marks the case where nothing should be found, so there is no object to
    // measure.
    if (c.box == SL::RectF()) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(BoxOfObject(found), c.box);
    // The smaller id wins every tie.
    EXPECT_EQ(TypeOfObject(found), 5u);
  }
}

TEST_F(PickerFactory, PagesThatCannotBeSearched) {
  ASSERT_EQ(factory->RegisterFactory(5u, PathFactory::Make(5).get()), SOResult::kOk);
  const SLPointF point{200, 200};
  EditCoreObject* out = nullptr;
  // Index 1 is past the last page, while kNoValue is no index at all, hence the two different
  // codes.
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObjectByPagePoint(view.get(), 1u, &point, &out); }),
            SOResult::kIndexOutOfRange);
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObjectByPagePoint(view.get(), BL::kNoValue, &point, &out); }),
            SOResult::kInvalidArgument);
  // The view itself is valid and only lacks a document, which gives kFailed and not an argument
  // error.
  auto empty = EditView::Make(Ptr<BLDocument>());
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObjectByPagePoint(empty.get(), 0u, &point, &out); }),
            SOResult::kFailed);
  // Still null after the three refused calls, so none of them wrote a result.
  EXPECT_EQ(out, nullptr);
}

// A page of many paths answers nothing until it has loaded, without
// waiting; marked content opened 10,000 times deep (the document model keeps
// as many levels as the search descends) is searched without running out of
// stack.
TEST_F(PickerFactory, LoadingAndDeepNesting) {
  // Enough paths to keep the page loading while the first search runs. They span 10 to 15, far
  // from the point (310, 310), so only the path added last can answer there.
  constexpr int kPaths = 20000;
  constexpr int kDepth = 10000;
  std::string many;
  for (int i = 0; i < kPaths; ++i) many += "10 10 5 5 re f\n";
  many += "300 300 20 20 re f\n";
  std::string deep;
  for (int i = 0; i < kDepth; ++i) deep += "/P BMC ";
  deep += "100 100 20 20 re f ";
  for (int i = 0; i < kDepth; ++i) deep += "EMC ";
  // This path follows once the levels are closed, so the second page is searched both at full
  // depth and at the top level after it.
  deep += "\n400 400 20 20 re f\n";
  const auto stream = [](const std::string& s) {
    return "<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream";
  };
  // Object numbers follow the list: the pages are 4 and 5 and their streams 6 and 7, so the long
  // page has index 0 and the deep one index 1.
  const auto path = mlt::WriteFile(
      "picking-generated.pdf",
      mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
                         "<< /Title (Generated) >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>", stream(many),
                         stream(deep)}));
  document = mlt::Open(path);
  ASSERT_TRUE(document);
  // The view from SetUp shows picking.pdf and has to be replaced. The factory can stay, as it is
  // given the view with each call.
  view = EditView::Make(document);
  ASSERT_EQ(factory->RegisterFactory(5u, PathFactory::Make(5).get()), SOResult::kOk);
  // Guards the test itself: with a page already loaded, the next call would show nothing about
  // loading.
  ASSERT_FALSE(Loaded(0));
  const SLPointF point{310, 310};
  EditCoreObject* out = nullptr;
  // Called directly, since At would wait for the page.
  EXPECT_EQ(factory->CreateEditObjectByPagePoint(view.get(), 0u, &point, &out), SOResult::kOk);
  EXPECT_EQ(out, nullptr);
  const auto found = At(310, 310);
  ASSERT_TRUE(found);
  EXPECT_EQ(BoxOfObject(found), SL::RectF(300, 300, 320, 320));

  const auto nested = At(110, 110, 1);
  ASSERT_TRUE(nested);
  EXPECT_EQ(BoxOfObject(nested), SL::RectF(100, 100, 120, 120));
  ASSERT_TRUE(At(410, 410, 1));
}

// --- The picker --------------------------------------------------------------

class Picker : public ect::FixturePage {
 protected:
  void SetUp() override {
    // Has to run first, because the loop below reads the document and elements that the base class
    // provides.
    FixturePage::SetUp();
    for (auto& element : elements) {
      objects.push_back(TestObject::Make(document, 0, element, ect::Atom(BL::kTransformType)));
    }
    picker = Make(objects);
  }
  Ptr<EditCoreObjectPicker> Make(const EditObjects& candidates) {
    // make_shared copies the list, so later changes to the vector passed in do not reach the
    // picker; the objects themselves are shared.
    auto composite = CreateCompositeEditObjectByData(boost::make_shared<EditObjects>(candidates));
    return CreateEditObjectPiker(document, 0, composite.get());
  }
  std::vector<EditCoreObject*> Picked() {
    BLCompositeEditObject* raw = nullptr;
    picker->GetSelectedObjects(&raw);
    const auto composite = Ptr<BLCompositeEditObject>::Attach(raw);
    EditObjects held;
    BL::CopyFromCompositeToEditObjectStore(composite.get(), held, false);
    // Bare pointers, so that tests compare by identity. They stay valid after held is gone because
    // the fixture's objects list owns the candidates.
    std::vector<EditCoreObject*> out;
    for (const auto& o : held) out.push_back(o.get());
    return out;
  }
  std::vector<EditCoreObject*> Objects(std::initializer_list<size_t> indexes) {
    std::vector<EditCoreObject*> out;
    for (const size_t i : indexes) out.push_back(objects[i].get());
    return out;
  }
  // Begins a band and moves it once without ending it, so a test can look at the picked objects
  // while the band is open. Calling it again starts a new band, and the picked objects are then
  // those of the new one.
  void Band(float x1, float y1, float x2, float y2) {
    const SLPointF a{x1, y1}, b{x2, y2};
    ASSERT_EQ(picker->Begin(&a), SOResult::kOk);
    ASSERT_EQ(picker->Continue(&b), SOResult::kOk);
  }
  // Totals the hit tests over the candidates; comparing it before and after a step shows whether
  // the step asked them at all.
  int HitTests() const {
    int n = 0;
    for (const auto& o : objects) n += TestObject::Of(o)->hitTests;
    return n;
  }

  EditObjects objects;
  Ptr<EditCoreObjectPicker> picker;
};

TEST_F(Picker, TheBandPicksWhatItTouchesEitherWay) {
  // The two filled paths of the fixture: 10..50 and 40..100 across.
  Band(45, 45, 200, 45.5f);
  // The band is half a point high at 45, where the first path still reaches to 50 and the second
  // has begun at 40, so it touches both.
  EXPECT_EQ(Picked(), Objects({0, 1}));
  Band(200, 45.5f, 45, 45);
  EXPECT_EQ(Picked(), Objects({0, 1}));
  Band(20, 20, 25, 25);
  // The band from 20 to 25 lies wholly inside the first path, which is enough to pick it; the
  // second starts at 40.
  EXPECT_EQ(Picked(), Objects({0}));
  bool any = false;
  ASSERT_EQ(picker->End(&any), SOResult::kOk);
  EXPECT_TRUE(any);
  // Not moved: nothing is asked and the picked objects stay.
  const int asked = HitTests();
  // The last band ended at (25, 25), so this is the position the picker already has.
  const SLPointF same{25, 25};
  EXPECT_EQ(picker->Continue(&same), SOResult::kOk);
  EXPECT_EQ(HitTests(), asked);
  EXPECT_EQ(Picked().size(), 1u);
  // A band that touches nothing, and one from points that are not numbers.
  Band(590, 790, 600, 780);
  EXPECT_TRUE(Picked().empty());
  ASSERT_EQ(picker->End(&any), SOResult::kOk);
  EXPECT_FALSE(any);
  Band(std::nanf(""), 0, std::nanf(""), 1);
  // Comparisons with NaN are false, so the result would depend on how the tests are phrased; the
  // rule kept here is that such a band touches nothing.
  EXPECT_TRUE(Picked().empty());
  EXPECT_EQ(CodeOf([&] { return picker->End(static_cast<bool*>(nullptr)); }), SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return picker->Continue(static_cast<const SLPointF*>(nullptr)); }),
            SOResult::kInvalidArgument);
}

TEST_F(Picker, ASelectionCompositeFollowsTheBand) {
  BLCompositeEditObject* raw = nullptr;
  ASSERT_EQ(picker->GetSelectedObjects(&raw), SOResult::kOk);
  // Fetched before there is a band and kept. The count read through it later goes from 0 to the
  // number of candidates, so the composite is a live view and not a snapshot.
  const auto early = Ptr<BLCompositeEditObject>::Attach(raw);
  unsigned count = BL::kNoValue;
  early->GetCount(&count);
  EXPECT_EQ(count, 0u);
  Band(0, 0, 612, 792);
  early->GetCount(&count);
  EXPECT_EQ(count, objects.size());
  unsigned page = BL::kNoValue;
  EXPECT_EQ(picker->GetPageIndex(&page), SOResult::kOk);
  EXPECT_EQ(page, 0u);
  BLDocument* doc = nullptr;
  EXPECT_EQ(picker->GetDoc(&doc), SOResult::kOk);
  EXPECT_EQ(Ptr<BLDocument>::Attach(doc).get(), document.get());
}

TEST_F(Picker, SelectEqualAddsCandidatesOnce) {
  Band(20, 20, 25, 25);
  // Other objects over the same elements: equal, but the candidates are kept.
  auto twins = CreateCompositeEditObject();
  // A separate object over the element of candidate 2, with another type. It is pushed twice and
  // the selection is made twice, which covers repeats in the input and of the call.
  auto twin = TestObject::Make(document, 0, elements[2], 0);
  twins->Push(twin.get());
  twins->Push(twin.get());
  ASSERT_EQ(picker->SelectEqual(twins.get()), SOResult::kOk);
  ASSERT_EQ(picker->SelectEqual(twins.get()), SOResult::kOk);
  // The candidate itself is expected and not its twin, once, next to the object the band had
  // picked.
  EXPECT_EQ(Picked(), Objects({0, 2}));
  // Equal to no candidate.
  auto strangers = CreateCompositeEditObject();
  auto other = ect::ElementsOf(mlt::Open(ORLO_EDIT_CORE_DATA_DIR "/objects.pdf"), 0);
  // The stranger has the same document and page as the candidates, so it is the element, from a
  // separately opened file, that makes it unequal.
  auto stranger = TestObject::Make(document, 0, other[0], 0);
  strangers->Push(stranger.get());
  ASSERT_EQ(picker->SelectEqual(strangers.get()), SOResult::kOk);
  EXPECT_EQ(Picked().size(), 2u);
  EXPECT_EQ(CodeOf([&] { return picker->SelectEqual(nullptr); }), SOResult::kInvalidArgument);
}

TEST_F(Picker, ConstructionNeedsADocumentAPageAndAReadableComposite) {
  auto composite = CreateCompositeEditObject();
  // Turns an exception thrown during construction into its code, checking the message on the way;
  // kOk stands for no exception.
  const auto codeOf = [](auto&& make) {
    try {
      make();
    } catch (const ServiceObjectException& e) {
      EXPECT_EQ(e.GetMessage(), L"Not initialized");
      return static_cast<int32_t>(e.GetCode());
    }
    return SOResult::kOk;
  };
  EXPECT_EQ(codeOf([&] { CreateEditObjectPiker(Ptr<BLDocument>(), 0, composite.get()); }), SOResult::kFailed);
  EXPECT_EQ(codeOf([&] { CreateEditObjectPiker(document, BL::kNoValue, composite.get()); }), SOResult::kFailed);
  // The same composite as in the two calls above, which therefore failed for the document and the
  // page index alone.
  EXPECT_EQ(codeOf([&] { CreateEditObjectPiker(document, 0, composite.get()); }), SOResult::kOk);
}

// A render target that passes every call on and notes, for each fill and
// outline, the colour its brush gives a white pixel.
struct Painted {
  bool fill;
  uint32_t colour;
};

// Sits between the picker and the canvas and notes the calls in order. This gives the sequence and
// the brush colours, which the finished bitmap cannot show where shapes overlap or a thin line
// covers part of a pixel.
class ProbingTarget : public ect::ForwardingTarget<ProbingTarget> {
 public:
  ProbingTarget(Ptr<GRenderTarget> inner, Ptr<RenderService> service, std::vector<Painted>* out)
      : ForwardingTarget(std::move(inner)), service_(std::move(service)), out_(out) {}
  int32_t FillGeometry(GGeometry* g, GBrush* b) {
    out_->push_back({true, Probe(b)});
    return in_->FillGeometry(g, b);
  }
  int32_t StrokeGeometry(GGeometry* g, GBrush* b, float w, const GStrokeParams* p) {
    out_->push_back({false, Probe(b)});
    return in_->StrokeGeometry(g, b, w, p);
  }

 private:
  uint32_t Probe(GBrush* brush);

  Ptr<RenderService> service_;
  std::vector<Painted>* out_;
};

uint32_t ProbingTarget::Probe(GBrush* brush) {
  // Fills a single pixel with the brush and reads it back. A translucent brush gives its mix with
  // white, so the test compares such a colour with OverWhite.
  Canvas probe(service_, 1, 1);
  const SLRectF all{0, 0, 1, 1};
  probe.target->FillRect(&all, brush);
  probe.target->EndPaint();
  return probe.Pixel(0, 0);
}

TEST_F(Picker, DrawingCandidatesPickedObjectsAndTheBand) {
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(service);
  // The fixture's first two paths: 10..50 and 40..100 across, 10..50 and
  // 40..80 up, shown in a canvas whose pixels are page points.
  picker = Make({objects[0], objects[1]});
  // The band from 120 to 160 lies to the right of both paths, which end at 100, so it picks
  // nothing. The second object is picked through SelectEqual, which leaves the first as a plain
  // candidate.
  Band(120, 20, 160, 60);
  auto second = CreateCompositeEditObject();
  second->Push(objects[1].get());
  picker->SelectEqual(second.get());
  Canvas canvas(service, 200, 200);
  std::vector<Painted> painted;
  auto made = ProbingTarget::CreateInstance(canvas.target, service, &painted);
  const auto probing = Ptr<GRenderTarget>::Attach(static_cast<GRenderTarget*>(made.Detach()));
  ASSERT_EQ(picker->Draw(probing.get()), SOResult::kOk);
  canvas.target->EndPaint();
  // In order: the outline of the unpicked candidate, the fill of the picked object, the band's
  // fill and the band's outline.
  ASSERT_EQ(painted.size(), 4u);
  EXPECT_FALSE(painted[0].fill);
  EXPECT_TRUE(Near(painted[0].colour, 0xFF3058A6u));
  EXPECT_TRUE(painted[1].fill);
  EXPECT_TRUE(Near(painted[1].colour, OverWhite(0x6C419BEAu)));
  EXPECT_TRUE(painted[2].fill);
  EXPECT_FALSE(painted[3].fill);
  EXPECT_TRUE(Near(painted[3].colour, 0xFF60788Cu));
  // On the bitmap: the band's fill and a picked object's fill; the thinnest
  // outlines (of the band and of a candidate) cover one pixel column in
  // part, in their own colour over white.
  EXPECT_TRUE(Near(canvas.Pixel(140, 40), 0xFFE7F3FBu)) << std::hex << canvas.Pixel(140, 40);
  // Column 10 is the left edge of the first path. Columns 9 and 11 are white, so the outline is
  // one pixel wide and the candidate is not filled.
  EXPECT_TRUE(Tinted(canvas.Pixel(10, 30), 0xFF3058A6u)) << std::hex << canvas.Pixel(10, 30);
  EXPECT_TRUE(Near(canvas.Pixel(9, 30), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(canvas.Pixel(11, 30), 0xFFFFFFFFu));
  EXPECT_TRUE(Tinted(canvas.Pixel(130, 20), 0xFF60788Cu)) << std::hex << canvas.Pixel(130, 20);
  // The point (70, 60) is in the second path, beyond the first, which ends at 50, and left of the
  // band, so the picked object's fill shows alone.
  EXPECT_TRUE(Near(canvas.Pixel(70, 60), OverWhite(0x6C419BEAu))) << std::hex << canvas.Pixel(70, 60);
  EXPECT_TRUE(Near(canvas.Pixel(180, 180), 0xFFFFFFFFu));
  EXPECT_EQ(CodeOf([&] { return picker->Draw(nullptr); }), SOResult::kInvalidArgument);
}

// Through the module: the picker of a page gets the objects the composite
// factory's items report.
TEST_F(Picker, TheFactoryMakesPickersOverThePagesObjects) {
  constexpr const char* kComposite = "BLCompositeEditObjectFactory";
  // The service is registered for this test and removed at its end, so that tests run later do not
  // find it.
  ASSERT_EQ(ServiceProviderRegService(kComposite, kComposite, "edit-core.so", "single", 0), 0);
  auto view = EditView::Make(document);
  auto factory = NewFactory();
  EditCoreObjectPicker* raw = nullptr;
  ASSERT_EQ(factory->CreateEditObjectPicker(view.get(), 0u, &raw), SOResult::kOk);
  const auto empty = Ptr<EditCoreObjectPicker>::Attach(raw);
  ASSERT_TRUE(empty);
  // Takes the place of the fixture's picker, so that Band and Picked work on this one.
  picker = empty;
  Band(0, 0, 612, 792);
  EXPECT_TRUE(Picked().empty());
  auto blank = EditView::Make(Ptr<BLDocument>());
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObjectPicker(blank.get(), 0u, &raw); }), SOResult::kFailed);
  EXPECT_EQ(CodeOf([&] { return factory->CreateEditObjectPicker(view.get(), BL::kNoValue, &raw); }),
            SOResult::kInvalidArgument);
  ServiceProviderUnregService(kComposite, kComposite, "edit-core.so", "single");
}

}  // namespace
