// The annotation service on a real view: a highlight over a text selection
// of two lines, made on no page, then inserted, saved and read back by
// pikepdf, the document model's dump and mutool's drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "AnnotService.h"
#include "BaseReviewInputHandler.h"
#include "ReviewTestSupport.h"
#include "ZUVI/CharIterator.h"
#include "ZUVI/tables/DocmodelTable.h"
#include "bl/BLService.h"
#include "bl/BLTextSelection.h"
#include "support-proxy/conv.h"

namespace {

using rvt::Atom;
using rvt::Ptr;
using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// Passed as page, subtype or colour, this is the value the service has to refuse.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFFFF00u;
// "Hello world" and, below it, "Second line"; the selection runs from the
// "w" of the first line to the "c" of the second.
constexpr int kFirstSelected = 6;
// Serves both as the number of iterator steps in Select and as the number of quadrilaterals the
// finished highlight must have.
constexpr int kSelectedCount = 9;

// The objects are numbered by their place in the list, from 1: the page is object 5, the font 4
// and the content stream 6, so inserting one means renumbering the references. The second Td is
// relative to the first, which puts the second baseline at (72, 660). The stream's Length is taken
// from the text, so the text can change freely.
std::string TwoLines() {
  const std::string text = "BT /F1 24 Tf 72 700 Td (Hello world) Tj 0 -40 Td (Second line) Tj ET";
  return mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
                            "<< /Title (Lines) >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                            "/Resources << /Font << /F1 4 0 R >> >> /Contents 6 0 R >>",
                            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream"});
}

// Starts the review module for each test and takes the annotation service from the logic layer.
// The service is released before the module is shut down. GoogleTest runs TearDown even when an
// ASSERT stopped SetUp halfway, hence the test for a null init.
class AnnotServiceThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    init = rvt::InitReview();
    ASSERT_TRUE(init);
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    ASSERT_TRUE(hub);
    BLAnnotService* raw = nullptr;
    ASSERT_EQ(hub->GetAnnotService(&raw), 0);
    service = Ptr<BLAnnotService>::Attach(raw);
    ASSERT_TRUE(service);
  }
  void TearDown() override {
    service.reset();
    if (init) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    rvt::UnregisterInitReview();
  }

  // Selects the characters [first, first + count) of the view's document
  // and has the selection hit-tested, which fills its quadrilaterals.
  void Select(rvt::Viewed& v, int first, int count, bool hitTest = true) {
    // The iterators form a half-open range: end starts as a copy of begin and moves on by count,
    // so first 6 and count 9 select the characters 6 to 14. A failing ASSERT in here leaves only
    // this helper, not the test that called it.
    _PDDocRec* model = nullptr;
    v.document->GetPDDoc(&model);
    ZUVI::CharIterator begin = ZUVI::CharIteratorFactory::CreateBeginDocument(model);
    for (int k = 0; k < first; ++k) ++begin;
    ZUVI::CharIterator end = begin;
    for (int k = 0; k < count; ++k) ++end;
    const auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
    ASSERT_TRUE(texts);
    BLSelection* raw = nullptr;
    ASSERT_EQ(texts->CreateTextSelection(v.document.get(), begin.getHandle(), end.getHandle(), &raw), 0);
    const auto selection = Ptr<BLSelection>::Attach(raw);
    v.view->SetSelection(selection.get());
    if (!hitTest) return;
    // The answer is ignored; the call is made for its effect on the selection.
    bool hit = false;
    const SLPointF somewhere{300, 700};
    selection->HitTest(0, &somewhere, &hit);
  }

  Ptr<InitService> init;
  Ptr<BLAnnotService> service;
};

// The tilted shape has x from 5 to 40 and y from 20 to 60, which gives left 5, top 60, right 40
// and bottom 20. The other covers 60 to 90 and 10 to 40 with its vertices listed from the right,
// so the union is 5 to 90 by 10 to 60. Taking fixed vertices as corners would fail on both.
TEST(AnnotServiceRect, TheRectIsTheUnionOfEveryQuadInAnyVertexOrder) {
  const SL::Quad tilted{SLQuad{{10, 50}, {40, 60}, {5, 20}, {35, 30}}};
  const SL::Quad reversed{SLQuad{{90, 10}, {60, 10}, {90, 40}, {60, 40}}};
  const SL::RectF one = BLAnnotServiceImpl::MakeRect(&tilted, 1);
  EXPECT_EQ(one, SL::RectF(5, 60, 40, 20));
  const SL::Quad both[] = {tilted, reversed};
  const SL::RectF r = BLAnnotServiceImpl::MakeRect(both, 2);
  EXPECT_EQ(r.Left(), 5.0f);
  EXPECT_EQ(r.Right(), 90.0f);
  EXPECT_EQ(r.Bottom(), 10.0f);
  EXPECT_EQ(r.Top(), 60.0f);
}

TEST_F(AnnotServiceThreads, AHighlightOverTwoLinesIsSavedWithItsQuadsAndColour) {
  rvt::Viewed v(mlt::WriteFile("lines.pdf", TwoLines()));
  ASSERT_TRUE(v.ok());
  const uint32_t highlight = Atom("Highlight");
  // A marker that is never dereferenced. Unlike null, it shows whether the service wrote to the
  // out value at all.
  _PDAnnotRec* raw = reinterpret_cast<_PDAnnotRec*>(0x1);
  // Without a selection nothing is made and the out value stays.
  ASSERT_EQ(service->CreateTextMarkupAnnotation(v.view.get(), 0, highlight, kYellow, &raw), 0);
  EXPECT_EQ(raw, reinterpret_cast<_PDAnnotRec*>(0x1));

  // A text selection neither drawn nor hit-tested holds no quadrilaterals.
  Select(v, kFirstSelected, kSelectedCount, false);
  ASSERT_EQ(service->CreateTextMarkupAnnotation(v.view.get(), 0, highlight, kYellow, &raw), 0);
  EXPECT_EQ(raw, reinterpret_cast<_PDAnnotRec*>(0x1));

  Select(v, kFirstSelected, kSelectedCount);
  // Refused before anything is read.
  struct Refused {
    uint32_t page, subtype, colour;
  };
  // Each row spoils one argument and keeps the other two good, with a valid selection in place, so
  // a refusal can only come from that argument.
  for (const Refused& bad : {Refused{kNone, highlight, kYellow}, Refused{0u, kNone, kYellow},
                             Refused{0u, highlight, kNone}})
    EXPECT_EQ(rvt::Code([&] {
                return service->CreateTextMarkupAnnotation(v.view.get(), bad.page, bad.subtype, bad.colour, &raw);
              }),
              3);
  EXPECT_EQ(rvt::Code([&] { return service->CreateTextMarkupAnnotation(nullptr, 0, highlight, kYellow, &raw); }), 3);
  const auto noOut = [&] { return service->CreateTextMarkupAnnotation(v.view.get(), 0, highlight, kYellow, nullptr); };
  EXPECT_EQ(rvt::Code(noOut), 3);

  // The marker is cleared first, so that a non-null pointer below is one the service has written.
  raw = nullptr;
  ASSERT_EQ(service->CreateTextMarkupAnnotation(v.view.get(), 0, highlight, kYellow, &raw), 0);
  const AnnotHolder annot(raw, true);
  ASSERT_TRUE(annot);
  // The annotation exists without belonging to a page until InsertAnnot below, where the count
  // goes from 0 to 1.
  EXPECT_EQ(v.AnnotCount(0), 0) << "made on no page";
  int32_t quads = 0;
  ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(annot.get(), &quads);
  EXPECT_EQ(quads, kSelectedCount) << "one a selected character";
  std::vector<SLQuad> q(quads);
  ZUVI_DOC(PDTextMarkupAnnotGetQuadPoints)(annot.get(), q.data());
  std::vector<SL::Quad> shapes(q.begin(), q.end());
  SLRectF made{};
  ZUVI_DOC(PDAnnotGetRect)(annot.get(), &made);
  // The model widens the rectangle by its appearance's margin around the
  // union it was given.
  const SL::RectF united = BLAnnotServiceImpl::MakeRect(shapes.data(), quads);
  // Both lines begin at x 72, but the first one is selected only from its seventh character, so 72
  // can only come from the second line. A rectangle made from the first line alone would start
  // further right.
  EXPECT_EQ(united.Left(), 72.0f) << "the second line's first character";
  EXPECT_TRUE(SL::RectF(made).Contains(united));

  review::InsertAnnot(v.document.get(), 0, annot.get());
  EXPECT_EQ(v.AnnotCount(0), 1);
  // From here on the checks read the saved file, not the annotation in memory.
  const std::string saved = rvt::SaveCopy(v.document, "highlight.pdf");
  ASSERT_FALSE(saved.empty());

  // Points inside the first selected character ("w") and inside "H".
  auto centre = [](const SLQuad& s) {
    // Takes the middle of the bounding box, so it does not matter in which order the quadrilateral
    // lists its vertices. The result is "x,y", one argument for the script.
    const SL::Quad shape(s);
    const SLPointF corners[] = {shape.p1, shape.p2, shape.p3, shape.p4};
    const SL::RectF box(corners, 4);
    return std::to_string((box.Left() + box.Right()) / 2) + "," + std::to_string((box.Bottom() + box.Top()) / 2);
  };
  // The text starts at (72, 700) in size 24, so this point is 8 units right of and above the
  // origin of the first character, which is not selected.
  const std::string unselected = std::to_string(80) + "," + std::to_string(708);
  std::string out;
  ASSERT_EQ(mlt::RunTool({"/usr/bin/python3", std::string(ORLO_REVIEW_TEST_DIR) + "/markup.py", saved,
                          std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump", centre(q[0]), unselected},
                         &out),
            0)
      << out;
  // The script's output is read by position: the line of pikepdf, the line of the model's dump,
  // then the colours at the selected and at the unselected point.
  std::istringstream lines(out);
  std::string pike, zuvi, selectedColour, plainColour;
  std::getline(lines, pike);
  std::getline(lines, zuvi);
  std::getline(lines, selectedColour);
  std::getline(lines, plainColour);
  // pikepdf and the model agree on rectangle and quadrilaterals; eight
  // numbers a character.
  const auto pikeRect = pike.substr(pike.find('['), pike.find(']') - pike.find('[') + 1);
  const auto rest = pike.substr(pike.find(']') + 2);
  const auto pikeQuads = rest.substr(0, rest.find(']') + 1);
  EXPECT_EQ("zuvi " + pikeRect + " " + pikeQuads, zuvi);
  // Numbers are counted by their commas: nine characters with eight numbers each make 72 numbers
  // and 71 commas.
  EXPECT_EQ(std::count(pikeQuads.begin(), pikeQuads.end(), ',') + 1, 8 * kSelectedCount) << pikeQuads;
  EXPECT_EQ(pike.substr(pike.rfind(']') + 2), conv::details::w2utf_conv(review::AuthorName()).str());
  // The colour lies over the selected words only.
  int r = 0, g = 0, b = 0;
  // Yellow over white keeps red and green high and takes the blue away. The wide bounds leave room
  // for the way the drawing blends the colour, and the same test must fail at the unselected
  // point.
  std::istringstream(selectedColour) >> r >> g >> b;
  EXPECT_TRUE(r > 200 && g > 200 && b < 120) << selectedColour;
  std::istringstream(plainColour) >> r >> g >> b;
  EXPECT_FALSE(r > 200 && g > 200 && b < 120) << plainColour;
}

// Each call hands out a pointer that is attached and released on its own, yet both must lead to
// one object, so that what one caller adds to the library is there for the next. A null out
// pointer is refused.
TEST_F(AnnotServiceThreads, TheStoreIsTheSameObjectEachTime) {
  BLStampAnnotationStore* first = nullptr;
  BLStampAnnotationStore* second = nullptr;
  ASSERT_EQ(rvt::Code([&] { return service->GetStampAnnotationStore(&first); }), 0);
  const auto a = Ptr<BLStampAnnotationStore>::Attach(first);
  ASSERT_EQ(rvt::Code([&] { return service->GetStampAnnotationStore(&second); }), 0);
  const auto b = Ptr<BLStampAnnotationStore>::Attach(second);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(rvt::Code([&] { return service->GetStampAnnotationStore(nullptr); }), 3);
}

}  // namespace
