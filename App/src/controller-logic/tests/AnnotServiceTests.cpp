// The annotation service of the controller-logic module through the real
// providers: its handler table, the common drawing of an appearance on the
// page renderer's recording target, and pop-up note contexts.
#include <cmath>
#include <filesystem>

#include "ControllerTestSupport.h"
#include "RenderTestSupport.h"
#include "support-proxy/atom_of.h"

namespace {

using ct::Code;
using ct::Ptr;
using ct::TestDocument;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// As with the action service, the table is shared by separate calls, so a test that changes a
// registration has to restore it.
Ptr<BLPDAnnotService> Annots() { return ct::Service<BLPDAnnotService>("BLPDAnnotService"); }

// The lookup answers 0 even when nothing is registered for the subtype; a null pointer is then the
// only sign. Attach takes over the reference the lookup handed out.
Ptr<BLPDAnnotHandler> Handler(uint32_t subtype) {
  BLPDAnnotHandler* raw = nullptr;
  EXPECT_EQ(Annots()->GetPDAnnotHandler(subtype, &raw), 0);
  return Ptr<BLPDAnnotHandler>::Attach(raw);
}

// The subtypes expected to share a single handler. Link has its own, and Popup and Widget have
// none, so these three are not listed.
const char* const kMarkup[] = {"Text",     "FreeText",  "Line",  "Square",    "Circle",   "Polygon",
                               "PolyLine", "Highlight", "Underline", "Squiggly", "StrikeOut", "Stamp",
                               "Caret",    "Ink",       "FileAttachment", "Sound", "Redact"};

TEST(ControllerAnnotService, AFreshTableHasOneMarkupHandlerALinkHandlerAndTheFallback) {
  ASSERT_TRUE(Annots());
  auto markup = Handler(SL::AtomOf("Text"));
  ASSERT_TRUE(markup);
  // Compares addresses: it must be the same object and not merely one of the same kind.
  for (const char* name : kMarkup) EXPECT_EQ(Handler(SL::AtomOf(name)).get(), markup.get()) << name;
  auto link = Handler(SL::AtomOf("Link"));
  // The atom for "no type" asks for the fallback.
  auto fallback = Handler(0xFFFFFFFFu);
  ASSERT_TRUE(link && fallback);
  EXPECT_NE(link.get(), markup.get());
  EXPECT_NE(fallback.get(), markup.get());
  EXPECT_NE(fallback.get(), link.get());
  // A subtype without a handler gives null and not the fallback, so a caller who wants the
  // fallback has to ask for it by its own atom.
  EXPECT_FALSE(Handler(SL::AtomOf("Popup")));
  EXPECT_FALSE(Handler(SL::AtomOf("Widget")));
  EXPECT_EQ(Code([] { return Annots()->GetPDAnnotHandler(SL::AtomOf("Text"), nullptr); }), 3);
}

TEST(ControllerAnnotService, TheLastRegistrationWinsAndTheFallbackStays) {
  auto service = Annots();
  auto link = Handler(SL::AtomOf("Link"));
  // Serves below as a second handler that can be told from the link handler by its address.
  auto other = Handler(0xFFFFFFFFu);
  // The fallback can be neither replaced nor removed. After the three refusals, both entries must
  // be what they were.
  EXPECT_EQ(Code([&] { return service->RegisterPDAnnotHandler(0xFFFFFFFFu, link.get()); }), 3);
  EXPECT_EQ(Code([&] { return service->RegisterPDAnnotHandler(SL::AtomOf("Link"), nullptr); }), 3);
  EXPECT_EQ(Code([&] { return service->UnregisterPDAnnotHandler(0xFFFFFFFFu); }), 3);
  EXPECT_EQ(Handler(0xFFFFFFFFu).get(), other.get());
  EXPECT_EQ(Handler(SL::AtomOf("Link")).get(), link.get());
  EXPECT_EQ(service->RegisterPDAnnotHandler(SL::AtomOf("Link"), other.get()), 0);
  EXPECT_EQ(Handler(SL::AtomOf("Link")).get(), other.get());
  // Removing what was never there answers 0, unlike in the action service, which answers 8.
  EXPECT_EQ(service->UnregisterPDAnnotHandler(SL::AtomOf("AnnotNeverRegistered")), 0);
  EXPECT_EQ(service->UnregisterPDAnnotHandler(SL::AtomOf("Link")), 0);
  EXPECT_FALSE(Handler(SL::AtomOf("Link")));
  // The pointer taken at the start kept the built-in handler alive while it was out of the table;
  // putting it back restores the state the fresh-table test expects.
  EXPECT_EQ(service->RegisterPDAnnotHandler(SL::AtomOf("Link"), link.get()), 0);
}

// One page with one annotation whose appearance is a blue triangle over the
// box; `entries` go into the annotation's dictionary.
std::string AnnotPdf(const std::string& subtype, const std::string& entries, const std::string& box = "0 0 10 20",
                     const std::string& extra = "", const std::string& catalog = "",
                     const std::string& rect = "100 100 150 200", const std::string& formEntries = "") {
  // The triangle has its corners at (0, 0), (10, 0) and (10, 20), so it spans the default box
  // exactly.
  const std::string form = "0 0 1 rg 0 0 m 10 0 l 10 20 l f";
  // Numbering starts at 5 for the annotation; the form is 6, and `extra` becomes 7, the number
  // callers use in entries such as /OC 7 0 R.
  std::vector<std::string> objects = {
      "<< /Type /Annot /Subtype /" + subtype + " /Rect [" + rect + "] " + entries + " /AP << /N 6 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [" + box + "] " + formEntries + " /Length " +
          std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"};
  if (!extra.empty()) objects.push_back(extra);
  std::string pdf = dt::OnePagePdf("", "<<>>", objects, "0 0 200 200", "/Annots [5 0 R]");
  if (!catalog.empty()) {
    const std::string plain = "<< /Type /Catalog /Pages 2 0 R >>";
    // Relies on OnePagePdf writing the catalog in exactly this form. If it did not, find would
    // give npos and replace would throw.
    pdf.replace(pdf.find(plain), plain.size(), "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>");
    // The offsets after the catalog moved: the model repairs the table.
  }
  return pdf;
}

struct Drawn {
  int32_t result = -1;
  prt::Record record;
};

// Draws the first annotation of the document's first page through the
// service onto a recording target.
Drawn Draw(const Ptr<TestDocument>& doc, float zoom, PDRotate rotation, unsigned char flags, bool withOC = false) {
  // The result starts at -1, which none of the tests expects, so it cannot pass for an answer of
  // the service.
  Drawn out;
  _PDPageRec* rawPage = nullptr;
  EXPECT_EQ(doc->GetPage(0, &rawPage), 0);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  EXPECT_EQ(dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), 0, &rawAnnot), 0);
  const AnnotW annot(rawAnnot, true);
  prt::Canvas canvas(200, 200);
  auto target = prt::RecordingTarget(canvas.target, &out.record);
  _PDOCConfigRec* oc = nullptr;
  // Without this the configuration stays null, and optional content is then ignored: an annotation
  // in a group that is off gets drawn.
  if (withOC) doc->GetOCConfig(&oc);
  // Holds the configuration until the drawing is done, since the parameters carry only the bare
  // pointer.
  const ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits> ocHeld(oc, true);
  const PageRenderParams params{target.get(), SLRectI{0, 0, 200, 200}, oc, nullptr, {nullptr, nullptr, nullptr}};
  out.result = Code([&] { return Annots()->DrawAnnotCommon(annot.get(), &params, zoom, rotation, flags); });
  return out;
}

// The tolerance is absolute. Near 100 it lets a float be off by one step of about 0.0000076, but
// near 300 a step is about 0.00003, so such values must match exactly. A NaN entry compares false
// and counts as a mismatch.
bool Near(const SLMatrix& m, const SLMatrix& e) {
  const float tolerance = 1e-5f;
  return std::fabs(m.a - e.a) < tolerance && std::fabs(m.b - e.b) < tolerance && std::fabs(m.c - e.c) < tolerance &&
         std::fabs(m.d - e.d) < tolerance && std::fabs(m.h - e.h) < tolerance && std::fabs(m.v - e.v) < tolerance;
}

std::string Text(const SLMatrix& m) {
  return "(" + std::to_string(m.a) + ", " + std::to_string(m.b) + ", " + std::to_string(m.c) + ", " +
         std::to_string(m.d) + ", " + std::to_string(m.h) + ", " + std::to_string(m.v) + ")";
}

// Maps the default box onto the default rectangle: 50 / 10 = 5 across, 100 / 20 = 5 up, then a
// shift to the corner (100, 100).
constexpr SLMatrix kPlace{5, 0, 0, 5, 100, 100};

TEST(ControllerAnnotService, DrawAnnotCommonFiltersWhatIsNotShown) {
  const std::string ocg = "<< /Type /OCG /Name (Off) >>";
  // A zoom that is not a positive finite number is refused with 3; an annotation that is filtered
  // out answers 0 and just draws nothing. Of the call's flags, 1 means printing and 8 leaves out
  // markup. In the file, /F 2 is Hidden, 4 is Print and 32 is NoView, so 36 is NoView with Print:
  // absent on screen, present on paper.
  const struct {
    const char* what;
    std::string subtype, entries;
    float zoom;
    unsigned char flags;
    bool withOC;
    int result;
    bool draws;
  } cases[] = {
      {"zoom 0", "Square", "", 0.0f, 0, false, 3, false},
      {"zoom -1", "Square", "", -1.0f, 0, false, 3, false},
      {"zoom NaN", "Square", "", std::nanf(""), 0, false, 3, false},
      {"zoom infinite", "Square", "", INFINITY, 0, false, 3, false},
      {"shown", "Square", "", 1.0f, 0, false, 0, true},
      {"Hidden", "Square", "/F 2", 1.0f, 0, false, 0, false},
      {"printed without Print", "Square", "", 1.0f, 1, false, 0, false},
      {"printed with Print", "Square", "/F 4", 1.0f, 1, false, 0, true},
      {"NoView on screen", "Square", "/F 32", 1.0f, 0, false, 0, false},
      {"NoView printed with Print", "Square", "/F 36", 1.0f, 1, false, 0, true},
      {"markup left out: a note", "Text", "", 1.0f, 8, false, 0, false},
      {"markup left out: a link", "Link", "", 1.0f, 8, false, 0, true},
      {"hidden optional content", "Square", "/OC 7 0 R", 1.0f, 0, true, 0, false},
      {"optional content ignored", "Square", "/OC 7 0 R", 1.0f, 0, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets the same group, object 7, switched off in the default configuration. It
    // matters only to an annotation whose entries name it with /OC.
    auto doc = TestDocument::FromText(
        AnnotPdf(c.subtype, c.entries, "0 0 10 20", ocg, "/OCProperties << /OCGs [7 0 R] /D << /OFF [7 0 R] >> >>"));
    ASSERT_TRUE(doc && doc->ok());
    const Drawn d = Draw(doc, c.zoom, 0, c.flags, c.withOC);
    EXPECT_EQ(d.result, c.result);
    // A link draws its border, a stroke; the other kinds their appearance's fill.
    EXPECT_EQ(d.record.fills + d.record.strokes > 0, c.draws);
    // The filter must come before the placement: not even a matrix may reach the target.
    if (!c.draws) {
      EXPECT_TRUE(d.record.concats.empty());
    }
    // Each saved graphics state must have been restored, or the annotation would alter how later
    // ones are drawn.
    EXPECT_EQ(d.record.depth, 0);
  }
}

TEST(ControllerAnnotService, DrawAnnotCommonFitsTheBoxAndPinsTheUpperLeftCorner) {
  // The step before kPlace keeps the rectangle's upper left corner (100, 200) where it is. For
  // NoZoom at 2 it scales by 1/2, and the shift is 100 - 50 = 50 and 200 - 100 = 100. For NoRotate
  // at 90, x becomes -200 + 300 = 100 and y becomes 100 + 100 = 200. Below zoom 1 there is no such
  // step, while a NoRotate annotation gets one even when the turn is 0 or two full circles, then
  // as the identity.
  const struct {
    const char* what;
    std::string entries;
    float zoom;
    PDRotate rotation;
    std::vector<SLMatrix> first;  // the leading concatenations
  } cases[] = {
      {"plain", "", 1.0f, 0, {kPlace}},
      {"NoZoom at 2", "/F 8", 2.0f, 0, {{0.5f, 0, 0, 0.5f, 50, 100}, kPlace}},
      {"NoZoom at 0.5", "/F 8", 0.5f, 0, {kPlace}},
      {"NoRotate at 90", "/F 16", 1.0f, 90, {{0, 1, -1, 0, 300, 100}, kPlace}},
      {"NoRotate at 0", "/F 16", 1.0f, 0, {{1, 0, 0, 1, 0, 0}, kPlace}},
      {"NoRotate at 720", "/F 16", 1.0f, 720, {{1, 0, 0, 1, 0, 0}, kPlace}},
      {"NoRotate at 45", "/F 16", 1.0f, 45, {{0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, 170.71068f, -12.132034f}, kPlace}},
      {"NoZoom at 1e30", "/F 8", 1e30f, 0, {{1e-30f, 0, 0, 1e-30f, 100, 200}, kPlace}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = TestDocument::FromText(AnnotPdf("Square", c.entries));
    ASSERT_TRUE(doc && doc->ok());
    const Drawn d = Draw(doc, c.zoom, c.rotation, 0);
    EXPECT_EQ(d.result, 0);
    // Drawing the form may add matrices of its own after these, so only the leading ones are
    // compared. The size is asserted first because the loop indexes the record.
    ASSERT_GE(d.record.concats.size(), c.first.size());
    for (std::size_t k = 0; k < c.first.size(); ++k)
      EXPECT_TRUE(Near(d.record.concats[k], c.first[k])) << k << ": " << Text(d.record.concats[k]);
  }
}

TEST(ControllerAnnotService, DrawAnnotCommonDrawsNothingForBoxesWithoutArea) {
  // A point, a box without height, one without width, and one so large that the scale to the
  // rectangle nearly vanishes.
  for (const char* box : {"0 0 0 0", "0 0 10 0", "5 0 5 20", "0 0 1e30 1e30"}) {
    SCOPED_TRACE(box);
    auto doc = TestDocument::FromText(AnnotPdf("Square", "", box));
    ASSERT_TRUE(doc && doc->ok());
    const Drawn d = Draw(doc, 1.0f, 0, 0);
    EXPECT_EQ(d.result, 0);
    // For the huge box the test leaves open whether a fill is made; it asks only for the result 0
    // and a balanced state.
    const bool huge = std::string(box) == "0 0 1e30 1e30";
    if (!huge) {
      EXPECT_EQ(d.record.fills, 0);
    }
    // The saved state is restored on every way out.
    EXPECT_EQ(d.record.depth, 0);
    // The state was saved at least once, so the depth of 0 above comes from a restore and not from
    // an early return.
    EXPECT_GE(d.record.maxDepth, 1);
  }
}

// Every annotation of the placement fixture (pages turned 0 to 270 degrees,
// NoRotate, NoZoom, a turned form matrix), drawn zoomed in: the service
// concatenates what the shared placement gives for the file's values.
TEST(ControllerAnnotService, DrawAnnotCommonPlacesAFilesAnnotationsAsThePlacementDoes) {
  // Above 1, so that NoZoom annotations need their extra scaling step, which a zoom of 0.5 would
  // not bring out.
  constexpr float kZoom = 2.0f;
  auto doc = TestDocument::Open(std::filesystem::path(ORLO_SOURCE_DIR) /
                                "App/src/page-render/tests/data/annot-placement.pdf");
  ASSERT_TRUE(doc && doc->ok());
  // Counts the annotations actually compared. Without the check at the end, a file whose
  // annotations are all hidden, or that has none, would pass.
  int placed = 0;
  for (unsigned p = 0; p < 4; ++p) {
    _PDPageRec* rawPage = nullptr;
    ASSERT_EQ(doc->GetPage(p, &rawPage), 0);
    const ZUVI::Page page(rawPage, true);
    int32_t count = 0;
    ASSERT_EQ(ZUVI_TRY_DOC(PDPageGetNumAnnots, page.get(), &count), PDResultOK);
    for (int32_t a = 0; a < count; ++a) {
      SCOPED_TRACE("page " + std::to_string(p + 1) + " annotation " + std::to_string(a + 1));
      _PDAnnotRec* rawAnnot = nullptr;
      ASSERT_EQ(ZUVI_TRY_DOC(PDPageGetAnnot, page.get(), a, &rawAnnot), PDResultOK);
      const AnnotW annot(rawAnnot, true);
      int32_t flags = 0;
      SLRectF rect{};
      ASSERT_EQ(ZUVI_TRY_DOC(PDAnnotGetFlags, annot.get(), &flags), PDResultOK);
      ASSERT_EQ(ZUVI_TRY_DOC(PDAnnotGetRect, annot.get(), &rect), PDResultOK);
      _PDEXObjectRec* rawForm = nullptr;
      // The appearance is needed only for its box and matrix, which feed the expected placement;
      // the service gets just the annotation.
      ASSERT_EQ(ZUVI_TRY_READ(PDAnnotGetAppearance, annot.get(), kPDAnnotStateNormal, 0xFFFFFFFFu, &rawForm), PDResultOK);
      const pdview::XObjectW form(rawForm, true);
      ASSERT_TRUE(form);
      SLRectF bbox{};
      SLMatrix matrix{};
      ASSERT_EQ(ZUVI_TRY_READ(PDEFormXObjectGetBBox, form.get(), &bbox), PDResultOK);
      ASSERT_EQ(ZUVI_TRY_READ(PDEFormXObjectGetMatrix, form.get(), &matrix), PDResultOK);

      prt::Canvas canvas(200, 200);
      // A fresh record for each annotation, so that its first matrix is at index 0.
      prt::Record record;
      auto target = prt::RecordingTarget(canvas.target, &record);
      const PageRenderParams params{target.get(), SLRectI{0, 0, 200, 200}, nullptr, nullptr,
                                    {nullptr, nullptr, nullptr}};
      // The view is not turned beyond the page's own rotation, so this is the angle a NoRotate
      // annotation has to undo.
      const PDRotate rotation = page.GetRotate();
      EXPECT_EQ(Annots()->DrawAnnotCommon(annot.get(), &params, kZoom, rotation, 0), 0);
      // Drawn for the screen with no flags, so both kinds must leave the target untouched. They
      // have no placement to compare and are not counted.
      if (flags & (kAnnotFlagHidden | kAnnotFlagNoView)) {
        EXPECT_TRUE(record.concats.empty());
        continue;
      }
      AnnotPlacement want;
      // Gets the same six values the service works from. It has to succeed here; `count` tells how
      // many of the steps are filled in.
      ASSERT_TRUE(PlaceAnnotAppearance(AnnotPlacementInput{rect, bbox, matrix, flags, kZoom, rotation}, &want));
      ASSERT_GE(record.concats.size(), static_cast<std::size_t>(want.count));
      for (int k = 0; k < want.count; ++k)
        EXPECT_TRUE(Near(record.concats[k], want.steps[k])) << k << ": " << Text(record.concats[k]);
      ++placed;
    }
  }
  EXPECT_GT(placed, 0);
}

// A file carries no NaN and the model keeps its numbers far from the float
// limits: the rows a file can hold (the placement's own tests take the rest).
TEST(ControllerAnnotService, DrawAnnotCommonDrawsNothingForBadBoxesAndMatrices) {
  const struct {
    const char* what;
    std::string rect, box, formEntries, entries;
  } cases[] = {
      {"rectangle without width", "100 100 100 200", "0 0 10 20", "", ""},
      {"rectangle without height", "100 200 150 200", "0 0 10 20", "", ""},
      {"flat box turned", "100 100 150 200", "5 0 5 20", "/Matrix [0.7071 0.7071 -0.7071 0.7071 0 0]", ""},
      {"singular matrix", "100 100 150 200", "0 0 10 20", "/Matrix [0 0 0 0 0 0]", ""},
      {"flat box under NoRotate", "100 100 150 200", "0 0 0 20", "", "/F 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = TestDocument::FromText(AnnotPdf("Square", c.entries, c.box, "", "", c.rect, c.formEntries));
    ASSERT_TRUE(doc && doc->ok());
    const Drawn d = Draw(doc, 1.0f, static_cast<PDRotate>(prt::kBadPlacementRotation), 0);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.record.fills + d.record.strokes, 0);
    // Stricter than the test of boxes without area, which checks fills only: here no matrix at all
    // may be concatenated.
    EXPECT_TRUE(d.record.concats.empty());
    EXPECT_EQ(d.record.depth, 0);
  }
}

TEST(ControllerAnnotService, PopupContextsNeedAllFourHandles) {
  // The extra object 7 is the pop-up, tied to the note through /Popup and /Parent.
  auto doc = TestDocument::FromText(AnnotPdf("Text", "/Popup 7 0 R", "0 0 10 20",
                                             "<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] /Parent 5 0 R >>"));
  ASSERT_TRUE(doc && doc->ok());
  _PDPageRec* rawPage = nullptr;
  ASSERT_EQ(doc->GetPage(0, &rawPage), 0);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  ASSERT_EQ(dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), 0, &rawAnnot), 0);
  const AnnotW annot(rawAnnot, true);
  const SLPointI cursor{12, 34};
  auto service = Annots();
  EXPECT_EQ(Code([&] { return service->CreatePopupAnnotationContext(nullptr, nullptr); }), 3);
  // The note's own handle stands in for its pop-up: only the record is read.
  PopupAnnotationParams params{3, doc.get(), &cursor, annot.get(), nullptr};
  // Starts as a non-null value that is never dereferenced, so that the null found after the call
  // proves the service wrote it.
  PopupAnnotationContext* raw = reinterpret_cast<PopupAnnotationContext*>(&params);
  EXPECT_EQ(Code([&] { return service->CreatePopupAnnotationContext(&params, nullptr); }), 3);
  // A missing handle is no error: the answer is 0 and the context is null, so callers have to test
  // the pointer as well as the code. Only null arguments to the call itself give 3.
  EXPECT_EQ(service->CreatePopupAnnotationContext(&params, &raw), 0);
  EXPECT_EQ(raw, nullptr);
  // With document, cursor, note and now the pop-up set, the same call yields a context.
  params.popup = annot.get();
  ASSERT_EQ(service->CreatePopupAnnotationContext(&params, &raw), 0);
  auto context = Ptr<PopupAnnotationContext>::Attach(raw);
  ASSERT_TRUE(context);
  SLPointI at{0, 0};
  EXPECT_EQ(context->GetCursorPosition(&at), 0);
  EXPECT_EQ(at.x, 12);
  EXPECT_EQ(at.y, 34);
  // The service's contexts are editable.
  bool readOnly = true;
  // The variable starts as true, the opposite of what is expected, so a call that answers 0
  // without writing would be noticed.
  EXPECT_EQ(context->IsReadOnly(&readOnly), 0);
  EXPECT_FALSE(readOnly);
  unsigned pageIndex = 0;
  EXPECT_EQ(context->GetPageIndex(&pageIndex), 0);
  // The index is handed back as given; it is not checked against the document, which has a single
  // page.
  EXPECT_EQ(pageIndex, 3u);
  BLDocument* held = nullptr;
  EXPECT_EQ(context->GetDocument(&held), 0);
  EXPECT_EQ(held, doc.get());
  // Takes over the reference GetDocument gave and, being unnamed, releases it at once.
  Ptr<BLDocument>::Attach(held);
  _PDAnnotRec* kept = nullptr;
  EXPECT_EQ(context->GetAnnotation(&kept), 0);
  // The caller gets a reference of its own.
  const AnnotW keptRef(kept, true);
  EXPECT_EQ(kept, annot.get());
}

}  // namespace
