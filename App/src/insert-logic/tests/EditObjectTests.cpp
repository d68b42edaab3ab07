// Graphic edit objects on a file of every kind of page content: picking
// through the edit service's picker on a real view, hit tests, the
// object-space rectangle, the edit matrix kept on the crop box, the page
// composite, equality, the committed edit and deletion with undo, and the
// select-edit-object service.
#include <cmath>

#include "Fixtures.h"
#include "GraphicEditObjectImpl.h"
#include "InsertLogicServiceImpl.h"
#include "Transformer.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/EditCoreService.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

// The /Length entry counts the data alone, not the line break after "stream" or the one before
// "endstream". The form's 23 characters "0 1 0 rg 0 0 40 40 re f" give /Length 23.
std::string Stream(const std::string& data, const std::string& dict = "") {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Page 1 in content order: 0 a background artifact over the whole page,
// 1 a filled square (10, 10)-(110, 110), 2 a stroked-only square
// (150, 10)-(250, 110) with a 4-unit line, 3 an image XObject 200 x 100 at
// (50, 200), 4 an inline image 20 x 20 at (300, 300), 5 a form XObject
// (300, 150)-(340, 190), 6 an image hidden by optional content at
// (10, 350), 7 a page-number artifact at (380, 380), 8 an ordinary
// marked-content group holding a square (300, 10)-(350, 60), 9 a text.
// Page 2: the image turned by 45 degrees about (200, 300).
std::string AllKindsPdf() {
  // Two by two pixels of three 8-bit channels need exactly 12 bytes. The reader takes the data by
  // that size before it looks for EI, so a change to /W, /H or the colour space must change the
  // byte count too.
  const std::string inlineImage = std::string("BI /W 2 /H 2 /CS /RGB /BPC 8 ID\n") + std::string(12, '\x80') + "\nEI";
  // Each cm sits inside its own q and Q, so one element's matrix does not reach the next. A BDC to
  // EMC run becomes a single container element, which is why both artifacts and the group each
  // take up one index.
  const std::string page1 =
      "/Artifact << /Type /Pagination /Subtype /Background >> BDC 0.9 g 0 0 400 400 re f EMC "
      "0 0 1 rg 10 10 100 100 re f "
      "1 0 0 RG 4 w 150 10 100 100 re S "
      "q 200 0 0 100 50 200 cm /Im1 Do Q "
      "q 20 0 0 20 300 300 cm " + inlineImage + " Q "
      "q 1 0 0 1 300 150 cm /Fm1 Do Q "
      "q 30 0 0 30 10 350 cm /Im2 Do Q "
      "/Artifact << /Type /Pagination /Subtype /PageNumber >> BDC 0 g 380 380 10 10 re f EMC "
      "/Span << /MCID 0 >> BDC 0 1 0 rg 300 10 50 50 re f EMC "
      "BT /F1 12 Tf 10 385 Td (Words) Tj ET";
  // The matrix takes the unit square to a square of side 100, since 70.7107 is 100 times the
  // cosine of 45 degrees. The square's (0, 0) corner lands on (200, 300), and that is its lowest
  // point.
  const std::string page2 = "q 70.7107 70.7107 -70.7107 70.7107 200 300 cm /Im1 Do Q";
  const std::string form = "0 1 0 rg 0 0 40 40 re f";
  const std::string resources = "<< /XObject << /Im1 7 0 R /Fm1 8 0 R /Im2 9 0 R >> /Font << /F1 10 0 R >> >>";
  // An object's number is its place in this list, starting from 1: the catalog is 1, page one is 4
  // with its content in 5, the red image is 7 and page two's content is 12. Inserting an entry
  // anywhere but at the end shifts the later numbers, and the "n 0 R" references must follow.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] /D << /OFF [11 0 R] >> >> >>",
      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
      "<< /Title (Kinds) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources " + resources + " /Contents 5 0 R >>",
      Stream(page1),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources " + resources + " /Contents 12 0 R >>",
      ImageObject(4, 2, kRed),
      Stream(form, "/Type /XObject /Subtype /Form /BBox [0 0 40 40]"),
      ImageObject(2, 2, kGreen, 0, " /OC 11 0 R"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /OCG /Name (Hidden) >>",
      Stream(page2),
  });
}

// Opens the file anew for each test, so an edit or selection left behind by one test is not seen
// by the next. Tests name elements by their index in page 1's content.
class GraphicObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    viewed = std::make_unique<Viewed>(mlt::WriteFile("graphic-kinds.pdf", AllKindsPdf()));
    ASSERT_TRUE(viewed->ok());
    elements = ElementsOf(viewed->document, 0);
    // The tests below index this list with fixed numbers. A different count means the content was
    // split into elements in another way, so the test stops here rather than checking the wrong
    // objects.
    ASSERT_EQ(elements.size(), 10u);
  }
  // Makes a new edit object on each call, so an edit matrix set on one is not carried to another
  // made from the same index. The index is looked up in the first page's list whatever the page
  // argument says; tests for the second page call the factory function themselves.
  Ptr<EditCoreObject> Object(int index, unsigned page = 0) {
    return insert::CreateGraphicsEditObject(viewed->document, page, elements[size_t(index)]);
  }
  // Takes a point in page units on the first page. When nothing is found the call still answers 0
  // and raw stays null, so the caller gets an empty pointer and can test it directly.
  Ptr<EditCoreObject> Pick(float x, float y) {
    const auto picker = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
    const SLPointF p{x, y};
    EditCoreObject* raw = nullptr;
    EXPECT_EQ(Code([&] { return picker->CreateEditObjectByPagePoint(viewed->view.get(), 0, &p, &raw); }), 0);
    return Ptr<EditCoreObject>::Attach(raw);
  }
  // The handle returned need not be the same pointer as the one in the elements list, so callers
  // compare with PDEElementEqual and not by address.
  static ElementRef ElementOf(const Ptr<EditCoreObject>& object) {
    _PDEElementRec* raw = nullptr;
    object->GetPDEElement(&raw);
    return ElementRef(raw, true);
  }

  std::unique_ptr<Viewed> viewed;
  // Declared after the view, so these handles are destroyed before it.
  std::vector<ElementRef> elements;
};

TEST_F(GraphicObjects, PickerFindsGraphicObjectsWhereTheyArePainted) {
  struct Case {
    float x, y;
    int index;  // -1: nothing; 100 + i: the i-th element of the group at 8
  };
  // The background artifact lies under all of these points, so each -1 row also shows that it is
  // not picked in place of nothing. The 4-unit line is centred on its path: the left side of the
  // stroked square, at x = 150, paints from 148 to 152, and 151 is on it.
  const Case cases[] = {
      {60, 60, 1},       // inside the filled square
      {200, 60, -1},     // inside the stroked square, away from its line
      {151, 60, 2},      // on the line
      {150, 250, 3},     // the image
      {310, 310, 4},     // the inline image
      {320, 170, 5},     // the form
      {20, 360, -1},     // the hidden image, over the background
      {385, 385, -1},    // the page number
      {320, 30, 100},    // inside the ordinary group
  };
  // The picker goes into an ordinary group and answers with the square inside it, not the
  // container. The expected element therefore has to come from the group's own list.
  const auto group = ElementsInside(viewed->document, 0, 8);
  ASSERT_EQ(group.size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const auto picked = Pick(c.x, c.y);
    if (c.index < 0) {
      EXPECT_FALSE(picked);
      continue;
    }
    ASSERT_TRUE(picked);
    unsigned type = 0;
    picked->GetObjectType(&type);
    EXPECT_EQ(type, Atom("Transform"));
    const ElementRef& expected = c.index >= 100 ? group[size_t(c.index - 100)] : elements[size_t(c.index)];
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementOf(picked).get(), expected.get()));
  }
  // The factory itself over text, a container and a hidden image.
  const auto factory = insert::CreateBLGraphicsEditObjectFactory();
  // Index 0 is the background artifact, which is a container as well. In all four cases the
  // factory answers 0 with a null object: having nothing to edit is not an error.
  for (const int index : {9, 8, 6, 0}) {
    SCOPED_TRACE(index);
    const SLPointF p{20, 385};
    // Only the address is used. Starting raw at something other than null proves that the factory
    // itself writes the null; a pointer left untouched would fail the check.
    static int sentinel = 0;
    EditCoreObject* raw = reinterpret_cast<EditCoreObject*>(&sentinel);
    EXPECT_EQ(factory->CreateEditObjectByPagePoint(viewed->document.get(), 0, elements[size_t(index)].get(), &p, &raw),
              0);
    EXPECT_EQ(raw, nullptr);
  }
  EditCoreObject* raw = nullptr;
  // Here neither the page nor the point is usable, and the request is refused as a bad argument,
  // unlike the unsuitable elements above, which give success and null.
  EXPECT_EQ(Code([&] {
              return factory->CreateEditObjectByPagePoint(viewed->document.get(), insert::kNoPage,
                                                          elements[1].get(), nullptr, &raw);
            }),
            SOResult::kInvalidArgument);
}

TEST_F(GraphicObjects, PickingOnALargePageFindsTheTopmost) {
  std::string content;
  // Squares of side 3 stand 4 apart in 100 columns and 100 rows, so none overlap. The last one, i
  // = 9999, starts at (396, 396) and ends at (399, 399); the point (397, 397) lies in it alone.
  for (int i = 0; i < 10000; ++i)
    content += std::to_string(i % 100 * 4) + " " + std::to_string(i / 100 * 4) + " 3 3 re f\n";
  Viewed large(mlt::WriteFile("graphic-large.pdf", PagePdf(content, "<< >>", {})));
  ASSERT_TRUE(large.ok());
  const auto all = ElementsOf(large.document, 0);  // loaded before picking
  ASSERT_EQ(all.size(), 10000u);
  const auto picker = SP::GetServiceAs<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  const SLPointF p{397, 397};
  EditCoreObject* raw = nullptr;
  ASSERT_EQ(Code([&] { return picker->CreateEditObjectByPagePoint(large.view.get(), 0, &p, &raw); }), 0);
  const auto picked = Ptr<EditCoreObject>::Attach(raw);
  ASSERT_TRUE(picked);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementOf(picked).get(), all.back().get()));
}

TEST_F(GraphicObjects, HitTestsFollowThePaintAndTheTurnedQuad) {
  struct Case {
    unsigned page;
    int index;
    float x, y;
    bool hit;
  };
  const auto page2 = ElementsOf(viewed->document, 1);
  ASSERT_EQ(page2.size(), 1u);
  // The right side of the stroked square paints from 248 to 252, so 254 misses. The turned image's
  // box runs from x = 129.3 to 270.7 and from y = 300 to 441.4, which includes (135, 305). Its
  // lower left edge is the line x + y = 500, however, and 135 + 305 = 440 falls outside it.
  const Case cases[] = {
      {0, 2, 200, 60, false}, {0, 2, 150, 60, true}, {0, 2, 254, 60, false}, {0, 1, 60, 60, true},
      {0, 1, 120, 60, false}, {0, 3, 249, 299, true}, {0, 3, 251, 299, false},
      // Inside the turned image, and inside its bounding box only.
      {1, 0, 200, 370, true}, {1, 0, 135, 305, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " at " << c.x << ", " << c.y);
    const auto object = insert::CreateGraphicsEditObject(viewed->document, c.page,
                                                         c.page ? page2[0] : elements[size_t(c.index)]);
    const SLPointF p{c.x, c.y};
    // Starts as the opposite of the expected answer, so a call that succeeds without writing the
    // result fails the test.
    bool hit = !c.hit;
    ASSERT_EQ(object->HitTestPoint(&p, &hit), 0);
    EXPECT_EQ(hit, c.hit);
  }
  // The image's own space is the unit square; its outline on the page.
  const auto image = Object(3);
  SLRectF rect{};
  ASSERT_EQ(image->GetObjectSpaceRect(&rect), 0);
  EXPECT_NEAR(rect.x1, 0, 1e-4);
  EXPECT_NEAR(rect.y1, 0, 1e-4);
  EXPECT_NEAR(rect.x2, 1, 1e-4);
  EXPECT_NEAR(rect.y2, 1, 1e-4);
  const auto turned = insert::CreateGraphicsEditObject(viewed->document, 1, page2[0]);
  SLQuad q{};
  ASSERT_EQ(turned->GetBounds(&q), 0);
  // The corners are the images of (0, 0), (1, 0), (0, 1) and (1, 1), in that order, so p4 is
  // opposite p1. Walking p1 to p4 in sequence does not trace the outline.
  const SLPointF expected[] = {{200, 300}, {270.7107f, 370.7107f}, {129.2893f, 370.7107f}, {200, 441.4214f}};
  const SLPointF got[] = {q.p1, q.p2, q.p3, q.p4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, 1e-2) << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 1e-2) << i;
  }
  // The band reaches past the image's corner at (250, 300), so only part of it lies on the image.
  // Meeting the object is enough; neither has to contain the other.
  const SLRectF band{240, 290, 260, 310};
  bool meets = false;
  ASSERT_EQ(image->HitTestRect(&band, &meets), 0);
  EXPECT_TRUE(meets);
}

TEST_F(GraphicObjects, EditMatrixIsKeptOnTheCropBox) {
  struct Case {
    const char* name;
    SL::Matrix proposed;
    SL::Matrix stored;
    bool corrected;
  };
  const float r = 70.7107f;
  // The page is 400 x 400. A matrix that leaves part of the object on the page is kept; otherwise
  // the object is moved until its whole box is inside, so x from 500 to 700 becomes 200 to 400. In
  // the turned row the box starts at 389.29 on both axes, but the nearest edge is x + y = 849.29,
  // beyond the corner's 800. The box ends at 530.71, so both axes move back by 130.71.
  const Case cases[] = {
      {"partly over the page", {200, 0, 0, 100, 300, 100}, {200, 0, 0, 100, 300, 100}, false},
      {"wholly past the right edge", {200, 0, 0, 100, 500, 100}, {200, 0, 0, 100, 200, 100}, true},
      {"wholly below and left", {200, 0, 0, 100, -300, -200}, {200, 0, 0, 100, 0, 0}, true},
      {"wholly above", {200, 0, 0, 100, 50, 450}, {200, 0, 0, 100, 50, 300}, true},
      // Turned beside the top-right corner: its box overlaps, its outline
      // does not; pulled in on both axes.
      {"turned beside a corner", {r, r, -r, r, 460, 460 - r}, {r, r, -r, r, 460 - (460 + r - 400), 460 - r - (460 + r - 400)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, so the matrix stored for the row before plays no part.
    const auto object = Object(3);
    bool corrected = !c.corrected;
    ASSERT_EQ(object->SetEditCTM(&c.proposed, &corrected), 0);
    EXPECT_EQ(corrected, c.corrected);
    SLQuad edit{};
    ASSERT_EQ(object->GetEditBounds(&edit), 0);
    // An image's own space is the unit square, so mapping that square through the stored matrix
    // gives the outline that the edit bounds must report.
    const SL::Quad expected = c.stored.MapQuad(insert::QuadOf(SL::RectF(0, 0, 1, 1)));
    EXPECT_NEAR(edit.p1.x, expected.p1.x, 1e-2);
    EXPECT_NEAR(edit.p1.y, expected.p1.y, 1e-2);
    EXPECT_NEAR(edit.p4.x, expected.p4.x, 1e-2);
    EXPECT_NEAR(edit.p4.y, expected.p4.y, 1e-2);
  }
}

TEST_F(GraphicObjects, EditsAndDeletionsAreUndoableCommands) {
  const auto object = Object(3);
  const SL::Matrix before = insert::MatrixOf(elements[3].get());
  // The image would cover (120, 40) to (320, 140), wholly on the page, so the matrix is stored as
  // given and can be compared exactly after the command.
  const SL::Matrix moved(200, 0, 0, 100, 120, 40);
  bool corrected = true;
  ASSERT_EQ(object->SetEditCTM(&moved, &corrected), 0);
  EXPECT_FALSE(corrected);
  // Read after the edit matrix is set, so the one added step belongs to ApplyEdit alone.
  const int depth = UndoDepth(viewed->document);
  ASSERT_EQ(Code([&] { return object->ApplyEdit(); }), 0);
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_TRUE(insert::MatrixOf(elements[3].get()) == moved);
  viewed->document->Undo();
  EXPECT_TRUE(insert::MatrixOf(elements[3].get()) == before);

  // Without an edit matrix the identity is sent.
  ASSERT_EQ(Code([&] { return Object(1)->ApplyEdit(); }), 0);
  // The square had no edit matrix set, and its own matrix ends up as the identity. The undo that
  // follows restores the content for the deletion check.
  EXPECT_TRUE(insert::MatrixOf(ElementsOf(viewed->document, 0)[1].get()) == SL::Matrix());
  viewed->document->Undo();

  ASSERT_EQ(Code([&] { return Object(4)->Delete(); }), 0);
  // The list is read again from the document because the one taken at set-up keeps its ten handles
  // whatever is deleted.
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), 9u);
  viewed->document->Undo();
  EXPECT_EQ(ElementsOf(viewed->document, 0).size(), 10u);
}

TEST_F(GraphicObjects, PageCompositeSkipsFurnitureAndHiddenObjects) {
  const auto item = insert::CreateBLCompositeEditObjectFactoryItemGraphics();
  BLCompositeEditObject* raw = nullptr;
  ASSERT_EQ(item->CreateCompositeEditObjectForPage(viewed->document.get(), 0, &raw), 0);
  const auto composite = Ptr<BLCompositeEditObject>::Attach(raw);
  const auto group = ElementsInside(viewed->document, 0, 8);
  // Left out are the two artifacts (0 and 7), the hidden image (6) and the text (9). The group at
  // 8 is replaced by the square inside it, and content order is kept.
  const std::vector<ElementRef> expected = {elements[1], elements[2], elements[3], elements[4], elements[5], group[0]};
  unsigned count = 0;
  composite->GetCount(&count);
  ASSERT_EQ(count, expected.size());
  for (unsigned i = 0; i < count; ++i) {
    EditCoreObject* member = nullptr;
    composite->Get(i, &member);
    const auto held = Ptr<EditCoreObject>::Attach(member);
    EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementOf(held).get(), expected[i].get())) << i;
  }
  EXPECT_EQ(Code([&] { return item->CreateCompositeEditObjectForPage(viewed->document.get(), insert::kNoPage, &raw); }),
            SOResult::kInvalidArgument);

  // The transformer's object, for its page only.
  EXPECT_EQ(Code([&] { return item->GetSelectedObjectsOnPage(viewed->view.get(), 0, &raw); }), SOResult::kFailed);
  viewed->Select(0, elements[3]);
  // An address that is only compared, never followed. For a page without the selection the call
  // succeeds and leaves the out pointer as it was, so callers must set it themselves beforehand.
  BLCompositeEditObject* untouched = reinterpret_cast<BLCompositeEditObject*>(&count);
  EXPECT_EQ(item->GetSelectedObjectsOnPage(viewed->view.get(), 1, &untouched), 0);
  EXPECT_EQ(untouched, reinterpret_cast<BLCompositeEditObject*>(&count));
  ASSERT_EQ(item->GetSelectedObjectsOnPage(viewed->view.get(), 0, &raw), 0);
  const auto selected = Ptr<BLCompositeEditObject>::Attach(raw);
  selected->GetCount(&count);
  EXPECT_EQ(count, 1u);
}

// An edit object of another module, whose data is of its own class.
class ForeignObject : public SOImpl::CppEditCoreObjectBase<ForeignObject> {
 public:
  int32_t GetDoc(BLDocument**) { return SOResult::kNotPresent; }
  int32_t GetPageIndex(unsigned* out) {
    *out = 0;
    return SOResult::kOk;
  }
  // A type other than "Transform" is what tells a caller that the data is not a graphic object's.
  int32_t GetObjectType(unsigned* out) {
    *out = Atom("TextEdit");
    return SOResult::kOk;
  }
  int32_t IsEqual(EditCoreObject*, bool*) { return SOResult::kNotPresent; }
  int32_t HitTestPoint(const SLPointF*, bool*) { return SOResult::kNotPresent; }
  int32_t HitTestRect(const SLRectF*, bool*) { return SOResult::kNotPresent; }
  int32_t GetObjectSpaceRect(SLRectF*) { return SOResult::kNotPresent; }
  int32_t GetCTM(SLMatrix*) { return SOResult::kNotPresent; }
  int32_t GetBounds(SLQuad*) { return SOResult::kNotPresent; }
  int32_t SetEditCTM(const SLMatrix*, bool*) { return SOResult::kNotPresent; }
  int32_t GetEditBounds(SLQuad*) { return SOResult::kNotPresent; }
  int32_t ApplyEdit() { return SOResult::kNotPresent; }
  int32_t Delete() { return SOResult::kNotPresent; }
  // Hands out the address of a plain int. Code that cast it to a shared pointer of an edit object
  // without checking the type first would read memory that holds no such thing.
  int32_t GetData(const void** out) {
    *out = &data_;
    return SOResult::kOk;
  }
  int32_t GetPDEElement(_PDEElementRec**) { return SOResult::kNotPresent; }

 private:
  int data_ = 42;
};

TEST_F(GraphicObjects, EqualityIsSameElementOfSamePage) {
  const auto first = Object(3);
  const auto again = ElementsOf(viewed->document, 0);  // new handles of the same elements
  const auto second = insert::CreateGraphicsEditObject(viewed->document, 0, again[3]);
  bool equal = false;
  ASSERT_EQ(first->IsEqual(second.get(), &equal), 0);
  EXPECT_TRUE(equal);
  ASSERT_EQ(first->IsEqual(Object(4).get(), &equal), 0);
  EXPECT_FALSE(equal);
  const auto foreign = ForeignObject::CreateInstance();
  // Set to true first, so the false below must have been written by the call. Comparing with a
  // foreign object is an ordinary "not equal", not a failure.
  equal = true;
  ASSERT_EQ(first->IsEqual(static_cast<EditCoreObject*>(foreign.get()), &equal), 0);
  EXPECT_FALSE(equal);
  const void* data = nullptr;
  ASSERT_EQ(first->GetData(&data), 0);
  // GetData gives the address of the shared pointer kept in the edit object, with its type lost.
  // The cast must name that exact type, and the reference is good only while the edit object
  // lives.
  const auto& inner = *static_cast<const std::shared_ptr<edit::EditObject>*>(data);
  EXPECT_TRUE(inner && inner->IsEqual(*static_cast<const std::shared_ptr<edit::EditObject>*>([&] {
    const void* d = nullptr;
    second->GetData(&d);
    return d;
  }())));
}

TEST_F(GraphicObjects, SelectServiceSelectsJoinsAndFallsBack) {
  const auto edit = SP::GetServiceAs<EditCoreService>("EditCoreService");
  bool handled = false;
  // A hover only highlights.
  ASSERT_EQ(Code([&] { return edit->SelectObject(viewed->view.get(), Object(3).get(), true, nullptr, &handled); }), 0);
  EXPECT_EQ(viewed->SelectionName(), SL::kNoAtom);
  ASSERT_EQ(Code([&] { return edit->SelectObject(viewed->view.get(), Object(3).get(), false, nullptr, &handled); }), 0);
  EXPECT_TRUE(handled);
  ASSERT_EQ(viewed->SelectionName(), Atom("Transform"));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(viewed->Object<BL::Transformer>()->GetElement().get(), elements[3].get()));

  const auto service = insert::Create_BLSelectEditObjectService_InsertModule();
  const auto foreign = ForeignObject::CreateInstance();
  // The successful selection above left this true; it is cleared so that the check after the
  // failed call means something.
  handled = false;
  EXPECT_EQ(Code([&] {
              return service->SelectObject(viewed->view.get(), static_cast<EditCoreObject*>(foreign.get()), false,
                                           nullptr, &handled);
            }),
            SOResult::kFailed);
  EXPECT_FALSE(handled);

  // Joined on the same page, the added object first; not across pages.
  BLCompositeEditObject* raw = nullptr;
  // Element 3 is still selected from the earlier steps, so joining element 1 gives two objects.
  // These steps share one selection and depend on their order.
  ASSERT_EQ(service->ExtractSelectedCompositeEditObjects(viewed->view.get(), Object(1).get(), &raw), 0);
  const auto joined = Ptr<BLCompositeEditObject>::Attach(raw);
  ASSERT_TRUE(joined);
  unsigned count = 0;
  joined->GetCount(&count);
  ASSERT_EQ(count, 2u);
  EditCoreObject* firstRaw = nullptr;
  joined->Get(0, &firstRaw);
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ElementOf(Ptr<EditCoreObject>::Attach(firstRaw)).get(), elements[1].get()));
  // Cleared because it still points at the joined composite, which now has its own holder. For an
  // object on another page the call then succeeds and hands out nothing.
  raw = nullptr;
  const auto otherPage = insert::CreateGraphicsEditObject(viewed->document, 1, ElementsOf(viewed->document, 1)[0]);
  ASSERT_EQ(service->ExtractSelectedCompositeEditObjects(viewed->view.get(), otherPage.get(), &raw), 0);
  EXPECT_EQ(raw, nullptr);
  // An edit object can be made without a page; it is the join that refuses it, with a failure and
  // not with an empty answer.
  const auto nowhere = insert::CreateGraphicsEditObject(viewed->document, insert::kNoPage, elements[1]);
  EXPECT_EQ(Code([&] { return service->ExtractSelectedCompositeEditObjects(viewed->view.get(), nowhere.get(), &raw); }),
            SOResult::kFailed);

  // What remains of a multiple selection becomes the single one.
  ASSERT_EQ(Code([&] { return service->RemoveObjectFromSelection(viewed->view.get(), Object(5).get()); }), 0);
  // The object passed is the one that stays, not the one that goes: element 3 was selected before
  // the call and element 5 is selected after it.
  EXPECT_EQ(viewed->SelectionName(), Atom("Transform"));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(viewed->Object<BL::Transformer>()->GetElement().get(), elements[5].get()));
}

}  // namespace
