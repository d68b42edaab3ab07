// Form XObjects, transparency groups, pages shown as forms and the values of
// patterns, through the content read and write tables, over the
// forms-patterns fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "DocTableSupport.h"
#include "resources/XObject.h"

namespace {

using namespace doctable;

// The fixture's first page and its read-only content, released in order.
struct FixturePage {
  // Opens the document, then its first page, then the page's content, each step needing the one
  // before. A constructor cannot hold ASSERT_ checks, so a failed open is recorded with EXPECT and
  // the body is left with all three pointers null; tests still have to check what they get from
  // here.
  FixturePage() {
    doc = Open(Fixture("forms-patterns.pdf"));
    EXPECT_NE(doc, nullptr);
    if (!doc) return;
    EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    EXPECT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  }
  // Runs on an early return from a failed ASSERT too, so the tests release just the handles they
  // took themselves. The content goes before its page and the page before its document. Only the
  // close is guarded: after a failed open both releases are called with null.
  ~FixturePage() {
    PR(PDEContentRelease)(content);
    PD(PDPageRelease)(page);
    if (doc) PD(PDDocClose)(doc);
  }
  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
  _PDEContentRec* content = nullptr;
};

// The count starts at -1 so that a refused call which writes nothing cannot pass for an empty
// content. A loop up to -1 then simply does not run.
int32_t Count(_PDEContentRec* content) {
  int32_t n = -1;
  EXPECT_EQ(PR(PDEContentGetNumElements)(content, &n), PDResultOK);
  return n;
}

// The k-th element of the given kind, as a new handle.
_PDEElementRec* NthOfKind(_PDEContentRec* content, PDEElementType kind, int k = 0) {
  // Each element comes as a handle that has to be released. Those passed over are released in the
  // loop; the one returned belongs to the caller, and null means that there are fewer than k + 1
  // of the kind.
  for (int32_t i = 0, n = Count(content); i < n; ++i) {
    _PDEElementRec* e = nullptr;
    EXPECT_EQ(PR(PDEContentGetElement)(content, i, &e), PDResultOK);
    PDEElementType t = -1;
    PR(PDEElementGetType)(e, &t);
    // The && keeps k from counting down on elements of another kind. With k = 1 the first match
    // compares 1 with 0, leaves k at 0 and is passed over; the second match is returned.
    if (t == kind && k-- == 0) return e;
    PR(PDEElementRelease)(e);
  }
  return nullptr;
}

// Takes the XObject of the first placed XObject element without checking that it is a form, so the
// content's first one has to be a form. The caller releases the result. The element's handle is
// released here, as the XObject's handle is used without it.
_PDEXObjectRec* FirstForm(_PDEContentRec* content) {
  _PDEElementRec* placed = NthOfKind(content, PDEElementXObject);
  EXPECT_NE(placed, nullptr);
  _PDEXObjectRec* x = nullptr;
  if (placed) {
    EXPECT_EQ(PR(PDEXObjectElementGetXObject)(placed, &x), PDResultOK);
  }
  PR(PDEElementRelease)(placed);
  return x;
}

// The pattern the k-th path fills with.
_PDEPatternRec* FillPattern(_PDEContentRec* content, int k) {
  // Walks from the path to its graphics state, to the fill colour, to the pattern. Each step runs
  // only if the one before gave a handle, so a break in the chain ends in null. The caller owns
  // the pattern handle, and setters called on it change the pattern that the document saves, as
  // EditedPatternsAreSaved relies on.
  _PDEElementRec* path = NthOfKind(content, PDEElementPath, k);
  EXPECT_NE(path, nullptr);
  _PDEGStateRec* gs = nullptr;
  _PDEColorRec* fill = nullptr;
  _PDEPatternRec* pattern = nullptr;
  if (path) {
    EXPECT_EQ(PR(PDEElementGetGState)(path, &gs), PDResultOK);
  }
  if (gs) {
    EXPECT_EQ(PR(PDEGStateGetFillColor)(gs, &fill), PDResultOK);
  }
  if (fill) {
    EXPECT_EQ(PR(PDEColorGetPattern)(fill, &pattern), PDResultOK);
  }
  // The handles on the way are released in the reverse of the order they were taken, and the
  // pattern handle outlives them. After a break in the chain some of these are null.
  PR(PDEColorRelease)(fill);
  PR(PDEGStateRelease)(gs);
  PR(PDEElementRelease)(path);
  return pattern;
}

// Compares in the order a, b, c, d, h, v, the last two being the shift. The list has to hold six
// values, since it is indexed without a check of its size.
void ExpectMatrix(const SLMatrix& m, std::vector<float> want, const char* what) {
  const float got[6] = {m.a, m.b, m.c, m.d, m.h, m.v};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[size_t(k)], 1e-4) << what << " [" << k << "]";
}

// An XObject that is not a form, for the calls that have to refuse one. It is made without a
// document, and the caller releases it.
_PDEXObjectRec* NewImage() {
  _PDEColorSpaceRec* gray = nullptr;
  EXPECT_EQ(PW(PDECreateColorSpace)(0, &gray), PDResultOK);
  // The first member carries the size of the structure itself, so it has to stay a sizeof when the
  // structure changes.
  const _PDEImageAttrs attrs{sizeof(_PDEImageAttrs), 0, 2, 2, 8};
  _PDEXObjectRec* image = nullptr;
  EXPECT_EQ(PW(PDECreateImageXObject)(&attrs, gray, &image), PDResultOK);
  PR(PDEColorSpaceRelease)(gray);
  return image;
}

TEST(ContentForms, ReadValuesGroupsAndNestedContent) {
  FixturePage f;
  _PDEXObjectRec* form = FirstForm(f.content);
  ASSERT_NE(form, nullptr);
  int32_t kind = -1;
  // The type starts at -1 because the expected answer for a form is 0: an output that was never
  // written would otherwise look right.
  EXPECT_EQ(PR(PDEXObjectGetType)(form, &kind), PDResultOK);
  EXPECT_EQ(kind, 0);

  SLRectF box{};
  EXPECT_EQ(PR(PDEFormXObjectGetBBox)(form, &box), PDResultOK);
  // SLRectF is ordered x1, y1, x2, y2 with y1 as the top edge, so x2 and y1 are the right and top
  // sides of a box of 50 by 50.
  EXPECT_FLOAT_EQ(box.x2, 50);
  EXPECT_FLOAT_EQ(box.y1, 50);
  SLMatrix m{};
  EXPECT_EQ(PR(PDEFormXObjectGetMatrix)(form, &m), PDResultOK);
  // Doubles and then shifts by 5 each way: the box corner (50, 50) lands at 2 * 50 + 5 = 105
  // across and up.
  ExpectMatrix(m, {2, 0, 0, 2, 5, 5}, "form matrix");

  _PDEXGroupRec* group = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetXGroup)(form, &group), PDResultOK);
  ASSERT_NE(group, nullptr);
  uint8_t flags = 0;
  EXPECT_EQ(PR(PDEXGroupGetFlags)(group, &flags), PDResultOK);
  EXPECT_EQ(flags, 1);  // isolated, not knockout
  _PDEColorSpaceRec* space = nullptr;
  EXPECT_EQ(PR(PDEXGroupGetColorSpace)(group, &space), PDResultOK);
  int32_t family = 0;
  EXPECT_EQ(PR(PDEColorSpaceGetFamily)(space, &family), PDResultOK);
  EXPECT_EQ(family, 1);  // DeviceRGB
  PR(PDEColorSpaceRelease)(space);
  PR(PDEXGroupRelease)(group);

  // The pointer starts at an address that is not null, and is never followed, so the check below
  // proves that the call wrote null. A form without this entry is no error: the answer is OK with
  // a null handle. The same trick is used for other handles further down.
  _PDOCMDRec* ocmd = reinterpret_cast<_PDOCMDRec*>(&m);
  EXPECT_EQ(PR(PDEFormXObjectGetOCMD)(form, &ocmd), PDResultOK);
  EXPECT_EQ(ocmd, nullptr);

  // The form's content holds its fill and the nested form, whose own
  // content holds one fill.
  _PDEContentRec* inside = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetContent)(form, &inside), PDResultOK);
  EXPECT_EQ(Count(inside), 2);
  // Its fill sets a colour and no line state, opacity or blend mode: those read as
  // their defaults with the answer that they are the Do's; one set through
  // the table is its own. A colour the content set is its own.
  {
    _PDEElementRec* fill = NthOfKind(inside, PDEElementPath);
    ASSERT_NE(fill, nullptr);
    _PDEGStateRec* gs = nullptr;
    ASSERT_EQ(PR(PDEElementGetGState)(fill, &gs), PDResultOK);
    // The starting values differ from the defaults expected below (width 1, miter limit 10, cap
    // and join 0), which shows that a getter fills its output even when it answers
    // PDResultInherited.
    float width = 0, miter = 0;
    int32_t cap = -1, join = -1;
    PDEDash dash{};
    EXPECT_EQ(PR(PDEGStateGetLineWidth)(gs, &width), PDResultInherited);
    EXPECT_EQ(PR(PDEGStateGetMiterLimit)(gs, &miter), PDResultInherited);
    EXPECT_EQ(PR(PDEGStateGetLineCap)(gs, &cap), PDResultInherited);
    EXPECT_EQ(PR(PDEGStateGetLineJoin)(gs, &join), PDResultInherited);
    EXPECT_EQ(PR(PDEGStateGetDash)(gs, &dash), PDResultInherited);
    float fillAlpha = 0, strokeAlpha = 0;
    EXPECT_EQ(PR(PDEGStateGetFillAlpha)(gs, &fillAlpha), PDResultInherited);
    EXPECT_EQ(PR(PDEGStateGetStrokeAlpha)(gs, &strokeAlpha), PDResultInherited);
    EXPECT_EQ(fillAlpha, 1.0f);
    EXPECT_EQ(strokeAlpha, 1.0f);
    int32_t blend = -1;
    EXPECT_EQ(PR(PDEGStateGetBlendMode)(gs, &blend), PDResultInherited);
    EXPECT_EQ(blend, 0);
    EXPECT_EQ(width, 1.0f);
    EXPECT_EQ(miter, 10.0f);
    EXPECT_EQ(cap, 0);
    EXPECT_EQ(join, 0);
    EXPECT_EQ(dash.count, 0u);
    _PDEColorRec* colour = nullptr;
    EXPECT_EQ(PR(PDEGStateGetFillColor)(gs, &colour), PDResultOK);
    EXPECT_NE(colour, nullptr);
    PR(PDEColorRelease)(colour);
    // The handle was released just above, so the variable can be reused. An inherited colour
    // differs from the inherited numbers: there is no default value to read, the handle comes back
    // null and nothing needs a release.
    colour = reinterpret_cast<_PDEColorRec*>(&m);
    EXPECT_EQ(PR(PDEGStateGetStrokeColor)(gs, &colour), PDResultInherited);
    EXPECT_EQ(colour, nullptr);
    // The width set is 1, the very value read as the default before. The answer still turns from
    // inherited to OK, so what counts is that the value was set, not whether it differs from the
    // default.
    EXPECT_EQ(PW(PDEGStateSetLineWidth)(gs, 1), PDResultOK);
    EXPECT_EQ(PR(PDEGStateGetLineWidth)(gs, &width), PDResultOK);
    // A null dash is accepted and counts as set, so the next read answers OK.
    EXPECT_EQ(PW(PDEGStateSetDash)(gs, nullptr), PDResultOK);
    EXPECT_EQ(PR(PDEGStateGetDash)(gs, &dash), PDResultOK);
    // Setting the width and the dash leaves the rest of the line state inherited: each property is
    // tracked by itself.
    EXPECT_EQ(PR(PDEGStateGetLineCap)(gs, &cap), PDResultInherited);
    PR(PDEGStateRelease)(gs);
    PR(PDEElementRelease)(fill);
  }
  _PDEXObjectRec* nested = FirstForm(inside);
  ASSERT_NE(nested, nullptr);
  _PDEContentRec* innermost = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetContent)(nested, &innermost), PDResultOK);
  EXPECT_EQ(Count(innermost), 1);
  // The nested form has no transparency group. That reads as OK with a null handle, so callers
  // have to test the handle and not just the result.
  _PDEXGroupRec* none = reinterpret_cast<_PDEXGroupRec*>(&m);
  EXPECT_EQ(PR(PDEFormXObjectGetXGroup)(nested, &none), PDResultOK);
  EXPECT_EQ(none, nullptr);
  PR(PDEContentRelease)(innermost);
  PR(PDEXObjectRelease)(nested);
  PR(PDEContentRelease)(inside);
  PR(PDEXObjectRelease)(form);
}

TEST(ContentForms, BadArgumentsAndWrongKinds) {
  FixturePage f;
  _PDEXObjectRec* form = FirstForm(f.content);
  _PDEXObjectRec* image = NewImage();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(image, nullptr);
  SLRectF box{};
  SLMatrix m{};
  _PDEContentRec* content = nullptr;
  _PDEXGroupRec* group = nullptr;
  _PDEXObjectRec* copy = nullptr;
  // The calls run while the array is being built, from top to bottom, and the loop below only
  // compares the results. A call added here therefore sees the effects of those above it.
  struct Case {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"bbox of an image", PR(PDEFormXObjectGetBBox)(image, &box), PDResultWrongKind},
      {"matrix of an image", PR(PDEFormXObjectGetMatrix)(image, &m), PDResultWrongKind},
      {"content of an image", PR(PDEFormXObjectGetContent)(image, &content), PDResultWrongKind},
      {"copy of an image", PW(PDEFormXObjectCopy)(image, &copy), PDResultWrongKind},
      {"modified of an image", PW(PDEFormXObjectSetModified)(image, 1), PDResultWrongKind},
      {"null form", PR(PDEFormXObjectGetBBox)(nullptr, &box), PDResultInvalidArgument},
      {"null out", PR(PDEFormXObjectGetXGroup)(form, nullptr), PDResultInvalidArgument},
      {"null bbox", PW(PDEFormXObjectSetBBox)(form, nullptr), PDResultInvalidArgument},
      {"null matrix", PW(PDEFormXObjectSetMatrix)(form, nullptr), PDResultInvalidArgument},
      {"null group flags", PR(PDEXGroupGetFlags)(nullptr, nullptr), PDResultInvalidArgument},
      {"null document", PW(PDECreateFormXObject)(nullptr, &copy), PDResultInvalidArgument},
      {"interpolate of a form", PW(PDEImageXObjectSetInterpolate)(form, 1), PDResultWrongKind},
      {"intent of a form", PW(PDEImageXObjectSetIntent)(form, 0), PDResultWrongKind},
      {"intent 4", PW(PDEImageXObjectSetIntent)(image, 4), PDResultInvalidArgument},
      {"intent -1", PW(PDEImageXObjectSetIntent)(image, -1), PDResultInvalidArgument},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // A refused call must not hand out a handle: nothing in this test would release one.
  EXPECT_EQ(content, nullptr);
  EXPECT_EQ(group, nullptr);
  EXPECT_EQ(copy, nullptr);
  // Cleared first, as m was also passed to the refused call on the image. The read then shows that
  // a null matrix was turned down without touching the form's own.
  m = SLMatrix{};
  EXPECT_EQ(PR(PDEFormXObjectGetMatrix)(form, &m), PDResultOK);
  ExpectMatrix(m, {2, 0, 0, 2, 5, 5}, "matrix after the refused null");
  PR(PDEXObjectRelease)(image);
  PR(PDEXObjectRelease)(form);
}

TEST(ContentForms, SettersGroupsAndCopies) {
  FixturePage f;
  _PDEXObjectRec* form = FirstForm(f.content);
  ASSERT_NE(form, nullptr);

  // Null leaves the group; flags 2 make it non-isolated and knockout, in the
  // handle's colour space (none here).
  EXPECT_EQ(PW(PDEFormXObjectSetXGroup)(form, nullptr), PDResultOK);
  // A view of the object behind the handle, so the checks below see what the table's setters
  // stored without going through its getters. The cast is unchecked and holds because the
  // fixture's first XObject is a form. The reference is good only while the form's handle is held.
  const auto& model = static_cast<Core::XObjectForm&>(*form->xobject);
  ASSERT_TRUE(model.IsGroup());
  EXPECT_TRUE(model.GetGroup()->isolated);
  // 0x102 is 0x100 + 0x02. Only the low byte is kept, which leaves 2: the knockout bit set and the
  // isolated bit, 1, clear.
  _PDEXGroupRec* knockout = PW(PDECreateXGroup)(nullptr, 0x102);
  ASSERT_NE(knockout, nullptr);
  uint8_t flags = 0;
  PR(PDEXGroupGetFlags)(knockout, &flags);
  EXPECT_EQ(flags, 2) << "the low byte of the flags";
  EXPECT_EQ(PW(PDEFormXObjectSetXGroup)(form, knockout), PDResultOK);
  // The group is asked for anew in each check, because setting one may put another object in its
  // place.
  EXPECT_FALSE(model.GetGroup()->isolated);
  EXPECT_TRUE(model.GetGroup()->knockout);
  EXPECT_EQ(model.GetGroup()->colorSpace, nullptr);
  PR(PDEXGroupRelease)(knockout);

  // A quarter turn counterclockwise and a shift of 30 to the right: a point (x, y) goes to (30 -
  // y, x), so (10, 0) lands at (30, 10).
  const SLMatrix turned{0, 1, -1, 0, 30, 0};
  EXPECT_EQ(PW(PDEFormXObjectSetMatrix)(form, &turned), PDResultOK);
  SLMatrix m{};
  PR(PDEFormXObjectGetMatrix)(form, &m);
  ExpectMatrix(m, {0, 1, -1, 0, 30, 0}, "set matrix");
  // Top 60 and right 70 differ from each other and from the 50 in the file, so the 70 read from
  // the copy below can only come from this call.
  const SLRectF box{0, 60, 70, 0};
  EXPECT_EQ(PW(PDEFormXObjectSetBBox)(form, &box), PDResultOK);
  EXPECT_EQ(PW(PDEFormXObjectSetADBECompoundType)(form, "Demo"), PDResultOK);
  EXPECT_EQ(model.m_CompoundType, "Demo");
  // Null is accepted here and clears the type, whereas a null box or matrix is refused.
  EXPECT_EQ(PW(PDEFormXObjectSetADBECompoundType)(form, nullptr), PDResultOK);
  EXPECT_EQ(model.m_CompoundType, "");
  EXPECT_EQ(PW(PDEFormXObjectSetModified)(form, 1), PDResultOK);
  EXPECT_TRUE(model.IsModified());

  // The copy is deep: emptying its content leaves the source's.
  _PDEXObjectRec* copy = nullptr;
  ASSERT_EQ(PW(PDEFormXObjectCopy)(form, &copy), PDResultOK);
  ASSERT_NE(copy, nullptr);
  // The handles are bound to differ, so it is the objects behind them that are compared.
  EXPECT_NE(copy->xobject, form->xobject);
  EXPECT_EQ(copy->xobject->GetReference(), nullptr) << "a copy is written as a new object";
  SLRectF copied{};
  PR(PDEFormXObjectGetBBox)(copy, &copied);
  EXPECT_FLOAT_EQ(copied.x2, 70);
  PR(PDEFormXObjectGetMatrix)(copy, &m);
  ExpectMatrix(m, {0, 1, -1, 0, 30, 0}, "copied matrix");
  _PDEContentRec* copyContent = nullptr;
  _PDEContentRec* sourceContent = nullptr;
  ASSERT_EQ(PR(PDEFormXObjectGetContent)(copy, &copyContent), PDResultOK);
  ASSERT_EQ(PR(PDEFormXObjectGetContent)(form, &sourceContent), PDResultOK);
  EXPECT_EQ(Count(copyContent), 2);
  EXPECT_EQ(PW(PDEContentRemoveElement)(copyContent, 0), PDResultOK);
  EXPECT_EQ(Count(copyContent), 1);
  EXPECT_EQ(Count(sourceContent), 2);
  PR(PDEContentRelease)(copyContent);
  PR(PDEContentRelease)(sourceContent);
  PR(PDEXObjectRelease)(copy);

  // A form without resources has nothing to be written with.
  _PDEXObjectRec* bare = nullptr;
  ASSERT_EQ(PW(PDECreateFormXObject)(f.doc, &bare), PDResultOK);
  // The resources are taken away directly on the model, after creation, to reach the state that
  // the copy refuses.
  static_cast<Core::XObjectForm&>(*bare->xobject).SetRepository(nullptr);
  // The variable still holds the handle released above. Without this reset the null check below
  // would fail on the old address although the refused copy wrote nothing.
  copy = nullptr;
  EXPECT_EQ(PW(PDEFormXObjectCopy)(bare, &copy), PDResultMissingObject);
  EXPECT_EQ(copy, nullptr);
  PR(PDEXObjectRelease)(bare);
  PR(PDEXObjectRelease)(form);
}

TEST(ContentForms, PagesFromFormsAndFormsFromPagesSave) {
  const std::filesystem::path out = WorkDir() / "from-forms.pdf";
  {
    // Both documents live in this block and are closed at its end, before the outside tools read
    // the saved file.
    _PDDocRec* source = Open(Fixture("forms-patterns.pdf"));
    ASSERT_NE(source, nullptr);
    _PDDocRec* doc = nullptr;
    ASSERT_EQ(PD(PDDocCreate)(&doc), PDResultOK);
    int32_t pages = 0;
    PD(PDDocGetNumPages)(doc, &pages);
    ASSERT_EQ(pages, 1) << "a new document starts with one empty page";

    // A new form of one red square, with a compound type.
    _PDEXObjectRec* form = nullptr;
    ASSERT_EQ(PW(PDECreateFormXObject)(doc, &form), PDResultOK);
    // The box decides the size of the page made from the form: 100 by 100 points, which the pixel
    // checks at the end count on.
    const SLRectF box{0, 100, 100, 0};
    PW(PDEFormXObjectSetBBox)(form, &box);
    PW(PDEFormXObjectSetADBECompoundType)(form, "Demo");
    _PDEContentRec* content = nullptr;
    // This handle works on the form's own content, so the square inserted through it is what the
    // page made from the form shows.
    ASSERT_EQ(PR(PDEFormXObjectGetContent)(form, &content), PDResultOK);
    EXPECT_EQ(Count(content), 0);
    _PDEColorRec* red = nullptr;
    PW(PDECreateColorRGB)(1, 0, 0, &red);
    _PDEGStateRec* gs = PW(PDECreateGState)();
    PW(PDEGStateSetFillColor)(gs, red);
    _PDEElementRec* square = PW(PDECreatePath)();
    // Corner (10, 10) and size 50 by 50, so the square reaches from 10 to 60 both ways.
    PW(PDEPathAddSegment)(square, PDEPathRect, 10, 10, 50, 50, 0, 0);
    PW(PDEPathSetPaintOp)(square, PDEPathFill);
    PW(PDEElementSetGState)(square, gs);
    EXPECT_EQ(PW(PDEContentInsertElement)(content, -1, square), PDResultOK);
    // The square, its state and its colour are released once inserted. The content keeps what it
    // needs, as the rendered page shows.
    PR(PDEElementRelease)(square);
    PR(PDEGStateRelease)(gs);
    PR(PDEColorRelease)(red);
    PR(PDEContentRelease)(content);

    _PDEXObjectRec* image = NewImage();
    // The calls run in this order, and the one that succeeds has to stay last. The refusals are
    // written for a document of one page, where 2 is count + 1; a page added earlier would make 2
    // a valid place. Position -1 puts the new page in front of the first.
    struct Case {
      const char* what;
      int32_t got, want;
    } cases[] = {
        {"an image as the form", PW(PDDocCreatePageFromIcon)(doc, -1, doc, image), PDResultWrongKind},
        {"after -2", PW(PDDocCreatePageFromIcon)(doc, -2, doc, form), PDResultIndexOutOfRange},
        {"after count + 1", PW(PDDocCreatePageFromIcon)(doc, 2, doc, form), PDResultIndexOutOfRange},
        {"null owner", PW(PDDocCreatePageFromIcon)(doc, -1, nullptr, form), PDResultInvalidArgument},
        {"new page", PW(PDDocCreatePageFromIcon)(doc, -1, doc, form), PDResultOK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    PR(PDEXObjectRelease)(image);

    // The form placed on the starting page, which is page 1 now: written
    // with its compound type.
    _PDPageRec* letter = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 1, &letter), PDResultOK);
    _PDEContentRec* letterContent = nullptr;
    ASSERT_EQ(PW(PDPageGetContent)(letter, &letterContent), PDResultOK);
    _PDEElementRec* placed = nullptr;
    ASSERT_EQ(PW(PDECreateXObjectElement)(form, &placed), PDResultOK);
    EXPECT_EQ(PW(PDEContentInsertElement)(letterContent, -1, placed), PDResultOK);
    PR(PDEElementRelease)(placed);
    PR(PDEContentRelease)(letterContent);
    // Marked after the content was changed and while the page's handle is still held; the save
    // comes later.
    EXPECT_EQ(PD(PDPageSetModified)(letter, 1), PDResultOK);
    PD(PDPageRelease)(letter);
    // The last handle to the form goes before the save. The document has two uses of it by now, as
    // a page and as a placed element, and still writes it.
    PR(PDEXObjectRelease)(form);

    // The source's turned page as a form, and a page made from it.
    _PDEXObjectRec* icon = reinterpret_cast<_PDEXObjectRec*>(&pages);
    // The three page numbers give three different answers: -1 is refused, 2 (the source's page
    // count) is OK with a null handle, and 1 is the second page. The starting value of icon, an
    // address never followed, makes the null in the middle case a real result.
    EXPECT_EQ(PW(PDDocImportIcon)(source, doc, -1, &icon), PDResultInvalidArgument);
    EXPECT_EQ(PW(PDDocImportIcon)(source, doc, 2, &icon), PDResultOK);
    EXPECT_EQ(icon, nullptr) << "the page count names no page";
    ASSERT_EQ(PW(PDDocImportIcon)(source, doc, 1, &icon), PDResultOK);
    ASSERT_NE(icon, nullptr);
    SLRectF iconBox{};
    PR(PDEFormXObjectGetBBox)(icon, &iconBox);
    // The box is that of the page before turning, 300 wide and 100 high. The turn is carried by
    // the matrix alone, so code that needs the size as shown has to apply both.
    EXPECT_FLOAT_EQ(iconBox.x2, 300);
    EXPECT_FLOAT_EQ(iconBox.y1, 100);
    SLMatrix m{};
    PR(PDEFormXObjectGetMatrix)(icon, &m);
    EXPECT_NEAR(m.b, -1, 1e-4) << "turned a quarter clockwise";
    EXPECT_NEAR(m.c, 1, 1e-4);
    // Placed after page 0, so it becomes page 1 and pushes the starting page to 2. The tools below
    // count from 1 and see it as page 2.
    EXPECT_EQ(PW(PDDocCreatePageFromIcon)(doc, 0, doc, icon), PDResultOK);
    PR(PDEXObjectRelease)(icon);
    PD(PDDocGetNumPages)(doc, &pages);
    EXPECT_EQ(pages, 3);

    EXPECT_EQ(Save(doc, out), PDResultOK);
    PD(PDDocClose)(doc);
    // The source is closed only after the save, so the form imported from it is written while it
    // is still open.
    PD(PDDocClose)(source);
  }
  const ToolRun check = RunTool({"qpdf", "--check", out.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  // QDF form without object streams leaves the dictionaries as plain text, which is what lets the
  // names be found by a string search.
  const ToolRun qdf = RunTool({"qpdf", "--qdf", "--object-streams=disable", out.string(), "-"});
  EXPECT_NE(qdf.out.find("/ADBE_CompoundType"), std::string::npos);
  EXPECT_NE(qdf.out.find("/Private /Demo"), std::string::npos);

  // Page 0 shows the red square, page 1 the turned page: 100 x 300, its
  // blue box turned with it.
  const ToolRun info = RunTool({"pdfinfo", "-f", "1", "-l", "3", out.string()});
  EXPECT_NE(info.out.find("Page    2 size:  100 x 300"), std::string::npos) << info.out;
  // At 72 dots per inch one pixel is one point, so page coordinates serve as pixel positions once
  // y is counted from the top. Without an output name the tool writes the image to its standard
  // output.
  const ToolRun first = RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", out.string()});
  const ToolRun second = RunTool({"pdftoppm", "-r", "72", "-f", "2", "-l", "2", out.string()});
  // Reads one pixel of a binary PPM image: a text header with the magic, width, height and
  // maximum, then three bytes per pixel, row by row from the top.
  auto at = [](const std::string& ppm, int x, int yFromTop) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte parts the header from the pixels. Reading on with >> would also
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    const std::string px((std::istreambuf_iterator<char>(in)), {});
    // In an image 100 wide, the pixel at (30, 60) starts at byte (60 * 100 + 30) * 3 = 18090.
    const size_t i = (size_t(yFromTop) * size_t(w) + size_t(x)) * 3;
    // A position beyond the data, as when the tool printed nothing, gives an empty vector, which
    // equals no colour and fails the check. The casts matter where char is signed: 255 would
    // otherwise come out as -1.
    return i + 2 < px.size() ? std::vector<int>{uint8_t(px[i]), uint8_t(px[i + 1]), uint8_t(px[i + 2])}
                             : std::vector<int>{};
  };
  // Page 0 is 100 x 100: the square covers 10..60 from the bottom.
  EXPECT_EQ(at(first.out, 30, 60), (std::vector<int>{255, 0, 0}));
  // At 80 across, right of the square's edge at 60, so the paper shows.
  EXPECT_EQ(at(first.out, 80, 10), (std::vector<int>{255, 255, 255}));
  // The source's box (10..110 across, 10..60 up) turned clockwise lies at
  // 10..60 across and 10..110 down.
  EXPECT_EQ(at(second.out, 30, 50), (std::vector<int>{0, 0, 255}));
  // This point would be blue if the page had not been turned: 80 lies within 10..110 across and 50
  // within 10..60 up. White here is what proves the turn.
  EXPECT_EQ(at(second.out, 80, 50), (std::vector<int>{255, 255, 255}));
}

TEST(ContentPatterns, TilingAndShadingValues) {
  FixturePage f;
  // The fixture's first three paths fill with a tiling pattern, a shading pattern with a graphics
  // state, and a shading pattern without one. The numbers depend on the order of the paths in the
  // file.
  _PDEPatternRec* tiling = FillPattern(f.content, 0);
  _PDEPatternRec* withState = FillPattern(f.content, 1);
  _PDEPatternRec* plain = FillPattern(f.content, 2);
  ASSERT_NE(tiling, nullptr);
  ASSERT_NE(withState, nullptr);
  ASSERT_NE(plain, nullptr);

  int32_t type = 0;
  EXPECT_EQ(PR(PDEPatternTilingGetTilingType)(tiling, &type), PDResultOK);
  EXPECT_EQ(type, 2);
  float x = 0, y = 0;
  EXPECT_EQ(PR(PDEPatternTilingGetXStep)(tiling, &x), PDResultOK);
  EXPECT_EQ(PR(PDEPatternTilingGetYStep)(tiling, &y), PDResultOK);
  // The two steps differ from each other and from the cell's width of 10, so a mix-up of any of
  // them would show.
  EXPECT_FLOAT_EQ(x, 12);
  EXPECT_FLOAT_EQ(y, 14);
  SLRectF box{};
  EXPECT_EQ(PR(PDEPatternTilingGetBBox)(tiling, &box), PDResultOK);
  EXPECT_FLOAT_EQ(box.x2, 10);
  SLMatrix m{};
  EXPECT_EQ(PR(PDEPatternTilingGetMatrix)(tiling, &m), PDResultOK);
  ExpectMatrix(m, {1, 0, 0, 1, 3, 4}, "tiling matrix");
  _PDEContentRec* cell = nullptr;
  ASSERT_EQ(PR(PDEPatternTilingGetContent)(tiling, &cell), PDResultOK);
  EXPECT_EQ(Count(cell), 1);
  PR(PDEContentRelease)(cell);

  // Setters store what they are given; a null matrix is the identity.
  EXPECT_EQ(PW(PDEPatternTilingSetXStep)(tiling, -3.5f), PDResultOK);
  PR(PDEPatternTilingGetXStep)(tiling, &x);
  EXPECT_FLOAT_EQ(x, -3.5f);
  EXPECT_EQ(PW(PDEPatternTilingSetPaintType)(tiling, 2), PDResultOK);
  PR(PDEPatternTilingGetPaintType)(tiling, &type);
  EXPECT_EQ(type, 2);
  // Left 8 is greater than right 0 and bottom 9 greater than top 0. The box is read back just as
  // given, without the sides being put in order.
  const SLRectF reversed{8, 0, 0, 9};
  EXPECT_EQ(PW(PDEPatternTilingSetBBox)(tiling, &reversed), PDResultOK);
  PR(PDEPatternTilingGetBBox)(tiling, &box);
  EXPECT_FLOAT_EQ(box.x1, 8);
  EXPECT_FLOAT_EQ(box.y2, 9);
  // Unlike a form, which refuses a null matrix, a pattern takes null as a request for the
  // identity. The shading setter below does the same.
  EXPECT_EQ(PW(PDEPatternTilingSetMatrix)(tiling, nullptr), PDResultOK);
  PR(PDEPatternTilingGetMatrix)(tiling, &m);
  ExpectMatrix(m, {1, 0, 0, 1, 0, 0}, "identity for null");

  _PDEShadingRec* shading = nullptr;
  ASSERT_EQ(PR(PDEPatternShadingGetShading)(withState, &shading), PDResultOK);
  ASSERT_NE(shading, nullptr);
  PR(PDEShadingGetType)(shading, &type);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(PR(PDEPatternShadingGetMatrix)(withState, &m), PDResultOK);
  // Halves x and shifts it by 100, so the shading's axis from 0 to 200 runs from 100 to 200 on the
  // page.
  ExpectMatrix(m, {0.5f, 0, 0, 1, 100, 0}, "shading matrix");
  _PDEGStateRec* gs = nullptr;
  ASSERT_EQ(PR(PDEPatternShadingGetExtGState)(withState, &gs), PDResultOK);
  ASSERT_NE(gs, nullptr);
  float width = 0, alpha = 0;
  PR(PDEGStateGetLineWidth)(gs, &width);
  PR(PDEGStateGetStrokeAlpha)(gs, &alpha);
  EXPECT_FLOAT_EQ(width, 3);
  EXPECT_FLOAT_EQ(alpha, 0.25f);
  PR(PDEGStateRelease)(gs);
  // The state read above is released before the variable is reused. A pattern without a graphics
  // state answers OK with a null handle.
  gs = reinterpret_cast<_PDEGStateRec*>(&m);
  EXPECT_EQ(PR(PDEPatternShadingGetExtGState)(plain, &gs), PDResultOK);
  EXPECT_EQ(gs, nullptr);
  EXPECT_EQ(PW(PDEPatternShadingSetShading)(plain, shading), PDResultOK);
  _PDEShadingRec* shared = nullptr;
  PR(PDEPatternShadingGetShading)(plain, &shared);
  // The two handles are separate and each needs its release, but they lead to the same shading
  // object: setting a shading shares it and makes no copy.
  EXPECT_EQ(shared->shading, shading->shading);
  PR(PDEShadingRelease)(shared);
  EXPECT_EQ(PW(PDEPatternShadingSetMatrix)(withState, nullptr), PDResultOK);
  PR(PDEPatternShadingGetMatrix)(withState, &m);
  ExpectMatrix(m, {1, 0, 0, 1, 0, 0}, "shading identity for null");

  // The wrong kind of pattern is a bad argument; the operations not built
  // answer 1 for the right kind.
  struct Case {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"x step of a shading pattern", PR(PDEPatternTilingGetXStep)(withState, &x), PDResultInvalidArgument},
      {"cell of a shading pattern", PR(PDEPatternTilingGetContent)(plain, &cell), PDResultInvalidArgument},
      {"shading of a tiling pattern", PR(PDEPatternShadingGetShading)(tiling, &shared), PDResultInvalidArgument},
      {"gstate of a tiling pattern", PR(PDEPatternShadingGetExtGState)(tiling, &gs), PDResultInvalidArgument},
      {"null shading", PW(PDEPatternShadingSetShading)(plain, nullptr), PDResultInvalidArgument},
      {"null bbox", PW(PDEPatternTilingSetBBox)(tiling, nullptr), PDResultInvalidArgument},
      {"null pattern", PW(PDEPatternTilingSetXStep)(nullptr, 1), PDResultInvalidArgument},
      {"set cell", PW(PDEPatternTilingSetContent)(tiling, nullptr), PDResultNotImplemented},
      {"set cell of a shading pattern", PW(PDEPatternTilingSetContent)(plain, nullptr), PDResultInvalidArgument},
      {"set gstate", PW(PDEPatternShadingSetExtGState)(plain, nullptr), PDResultNotImplemented},
      {"set gstate of a tiling pattern", PW(PDEPatternShadingSetExtGState)(tiling, nullptr),
       PDResultInvalidArgument},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  PR(PDEShadingRelease)(shading);
  PR(PDEPatternRelease)(plain);
  PR(PDEPatternRelease)(withState);
  PR(PDEPatternRelease)(tiling);
}

// The first page's patterns as the saved file holds them, read by pikepdf:
// one line per pattern with its entries, and the tiling cell's bytes.
std::string SavedPatterns(const std::filesystem::path& file) {
  // The tests compare this output as text, so a change to a print or to the rounding also has to
  // be made in their expected lines. The cell's bytes are printed decoded and last on the T1 line,
  // which lets a test cut that line where they begin. An absent matrix or graphics state prints as
  // None.
  static const char* const kScript = R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
pat = pdf.pages[0].Resources.Pattern
def nums(a):
    return [round(float(v), 3) for v in a] if a is not None else None
t = pat.T1
print('T1', int(t.PaintType), int(t.TilingType), nums(t.BBox), float(t.XStep), float(t.YStep),
      nums(t.get('/Matrix')), sorted(t.Resources.keys()), t.read_bytes().decode())
for name in ('S1', 'S2'):
    s = pat['/' + name]
    gs = s.get('/ExtGState')
    print(name, nums(s.get('/Matrix')), int(s.Shading.ShadingType), nums(s.Shading.Coords),
          None if gs is None else (float(gs.LW), float(gs.CA)))
)";
  const ToolRun run = RunTool({"/usr/bin/python3", "-c", kScript, file.string()});
  EXPECT_EQ(run.status, 0) << "pikepdf could not read " << file;
  return run.out;
}

// Edits of the patterns of a page that is itself not edited (so not
// written again), saved and read back: through the interface, by qpdf and by
// pikepdf. Values set keep the cell's bytes as read; an edited cell is
// written from its tree; an untouched pattern stays as it was.
TEST(ContentPatterns, EditedPatternsAreSaved) {
  // The untouched fixture goes through the same script, so an unchanged pattern can be compared as
  // text. The check that follows also makes sure of the marks at which this text is cut later.
  const std::string asRead = SavedPatterns(Fixture("forms-patterns.pdf"));
  ASSERT_NE(asRead.find("T1 1 2 [0.0, 0.0, 10.0, 10.0] 12.0 14.0 [1.0, 0.0, 0.0, 1.0, 3.0, 4.0] [] "
                        "0 0 1 rg 0 0 5 5 re f"),
            std::string::npos)
      << asRead;

  // An empty list of lines means that the saved patterns must equal those of the fixture. A case
  // that edits the cell does not use the list and is compared in pieces.
  struct Case {
    const char* name;
    bool setValues;
    bool editCell;
    std::vector<std::string> want;  // lines of SavedPatterns
  };
  const std::vector<Case> cases = {
      {"nothing set, cell handed out", false, false, {}},
      {"values set",
       true,
       false,
       {"T1 2 2 [1.0, 2.0, 8.0, 9.0] 20.0 14.0 [2.0, 0.0, 0.0, 2.0, 1.0, 1.0] [] 0 0 1 rg 0 0 5 5 re f",
        "S1 [1.0, 0.0, 0.0, 1.0, 7.0, 0.0] 2 [0.0, 0.0, 200.0, 0.0] (3.0, 0.25)",
        "S2 None 2 [0.0, 0.0, 200.0, 0.0] None"}},
      {"cell edited", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path out = WorkDir() / (std::string("patterns-") + c.name + ".pdf");
    {
      // Each case opens the fixture anew, so no edit carries over to the next. The block closes
      // the document before the saved file is read.
      FixturePage f;
      ASSERT_NE(f.content, nullptr);
      _PDEPatternRec* tiling = FillPattern(f.content, 0);
      _PDEPatternRec* withState = FillPattern(f.content, 1);
      _PDEContentRec* cell = nullptr;
      // The cell is fetched in all the cases, also where nothing is edited: merely handing out a
      // cell must not cause it to be written again.
      ASSERT_EQ(PR(PDEPatternTilingGetContent)(tiling, &cell), PDResultOK);
      if (c.setValues) {
        EXPECT_EQ(PW(PDEPatternTilingSetPaintType)(tiling, 2), PDResultOK);
        EXPECT_EQ(PW(PDEPatternTilingSetXStep)(tiling, 20), PDResultOK);
        // In the file the box is written with its lower left corner first, so these four values
        // are saved as 1, 2, 8, 9.
        const SLRectF box{1, 9, 8, 2};  // left, top, right, bottom
        EXPECT_EQ(PW(PDEPatternTilingSetBBox)(tiling, &box), PDResultOK);
        const SLMatrix m{2, 0, 0, 2, 1, 1};
        EXPECT_EQ(PW(PDEPatternTilingSetMatrix)(tiling, &m), PDResultOK);
        const SLMatrix shift{1, 0, 0, 1, 7, 0};
        // Only the first shading pattern is changed. The second has to come out with no matrix at
        // all, which shows that saving adds no entry to a pattern left alone.
        EXPECT_EQ(PW(PDEPatternShadingSetMatrix)(withState, &shift), PDResultOK);
      }
      if (c.editCell) {
        _PDEElementRec* square = NthOfKind(cell, PDEElementPath);
        ASSERT_NE(square, nullptr);
        // Adds a second rectangle to the cell's existing path instead of a new element, so the
        // cell still holds one path, now with two rectangles.
        EXPECT_EQ(PW(PDEPathAddSegment)(square, PDEPathRect, 6, 6, 2, 2, 0, 0), PDResultOK);
        PR(PDEElementRelease)(square);
      }
      PR(PDEContentRelease)(cell);
      PR(PDEPatternRelease)(withState);
      PR(PDEPatternRelease)(tiling);
      // The handles are gone by now and the edits are still there to save, as they live in the
      // document's patterns. No call marks the page as modified: the pattern changes have to reach
      // the file by themselves.
      ASSERT_EQ(Save(f.doc, out), PDResultOK);
    }
    const ToolRun check = RunTool({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.status, 0) << check.out;

    std::string want;
    // How the edited cell is spelled out is left to the writer, so what is expected stops just
    // before the cell's bytes. The checks below then look for the new rectangle and for shading
    // lines that have not changed.
    if (c.editCell) {
      // The cell now draws both squares; its values and resources stay.
      want = asRead.substr(0, asRead.find("0 0 1 rg"));
    } else if (c.want.empty()) {
      want = asRead;
    } else {
      // Each line gets the newline that print adds, so the whole output can be compared at once.
      for (const std::string& line : c.want) want += line + "\n";
    }
    const std::string saved = SavedPatterns(out);
    if (c.editCell) {
      EXPECT_EQ(saved.substr(0, want.size()), want) << saved;
      EXPECT_NE(saved.find("6 6 2 2 re"), std::string::npos) << saved;
      EXPECT_EQ(saved.substr(saved.find("\nS1")), asRead.substr(asRead.find("\nS1"))) << saved;
    } else {
      EXPECT_EQ(saved, want);
    }

    // Read back through the interface, the values are the saved ones.
    _PDDocRec* doc = Open(out);
    ASSERT_NE(doc, nullptr);
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
    _PDEPatternRec* tiling = FillPattern(content, 0);
    float x = 0;
    EXPECT_EQ(PR(PDEPatternTilingGetXStep)(tiling, &x), PDResultOK);
    EXPECT_FLOAT_EQ(x, c.setValues ? 20 : 12);
    _PDEContentRec* cell = nullptr;
    ASSERT_EQ(PR(PDEPatternTilingGetContent)(tiling, &cell), PDResultOK);
    _PDEElementRec* square = NthOfKind(cell, PDEElementPath);
    int32_t segments = 0;
    // Counts the rectangles of a path. The enumeration passes its data pointer on to the callback,
    // here the address of the counter. The other callbacks stay null, as procs is zeroed and only
    // rect is filled in.
    struct Counter {
      static void Rect(void* data, const SLRectF*) { ++*static_cast<int32_t*>(data); }
    };
    PDEPathEnumProcs procs{};
    procs.rect = Counter::Rect;
    EXPECT_EQ(PR(PDEPathEnum)(square, &procs, &segments), PDResultOK);
    // One rectangle as read, two after the edit. This shows that the written cell reads back as
    // path data and not merely as matching text.
    EXPECT_EQ(segments, c.editCell ? 2 : 1);
    PR(PDEElementRelease)(square);
    PR(PDEContentRelease)(cell);
    PR(PDEPatternRelease)(tiling);
    PR(PDEContentRelease)(content);
    PD(PDPageRelease)(page);
    PD(PDDocClose)(doc);
  }
}

TEST(ContentImages, InterpolationAndIntentSetters) {
  // The elements fixture places an image XObject and an inline image, both
  // read without Interpolate and with the default intent.
  _PDDocRec* doc = Open(Fixture("elements.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PW(PDPageGetContent)(page, &content), PDResultOK);
  _PDEElementRec* placed = NthOfKind(content, PDEElementXObject);
  _PDEElementRec* inlined = NthOfKind(content, PDEElementInlineImage);
  ASSERT_NE(placed, nullptr);
  ASSERT_NE(inlined, nullptr);
  _PDEXObjectRec* image = nullptr;
  ASSERT_EQ(PR(PDEXObjectElementGetXObject)(placed, &image), PDResultOK);
  // Looks at the image behind the handle, to see the modified mark directly. It has to be clear
  // before the setters run, or finding it set afterwards would prove nothing.
  const auto& model = static_cast<Core::XObjectImage&>(*image->xobject);
  ASSERT_FALSE(model.IsModified());

  uint8_t interpolate = 1;
  int32_t intent = -1;
  EXPECT_EQ(PW(PDEImageXObjectSetInterpolate)(image, 1), PDResultOK);
  EXPECT_EQ(PW(PDEImageXObjectSetIntent)(image, 3), PDResultOK);
  PR(PDEImageXObjectGetInterpolate)(image, &interpolate);
  PR(PDEImageXObjectGetIntent)(image, &intent);
  EXPECT_EQ(interpolate, 1);
  EXPECT_EQ(intent, 3);
  EXPECT_TRUE(model.IsModified()) << "the next save writes the image anew";
  // Intents run from 0 to 3. One outside the range is refused before anything is stored, so the 3
  // set above stays.
  EXPECT_EQ(PW(PDEImageXObjectSetIntent)(image, 7), PDResultInvalidArgument);
  PR(PDEImageXObjectGetIntent)(image, &intent);
  EXPECT_EQ(intent, 3) << "a refused intent changes nothing";

  // An inline image has no XObject of its own, so these setters take the element itself, where the
  // ones above take the handle got from the placed element.
  EXPECT_EQ(PW(PDEInlineImageSetInterpolate)(inlined, 1), PDResultOK);
  EXPECT_EQ(PW(PDEInlineImageSetIntent)(inlined, 0), PDResultOK);
  // Both are set to values other than those expected, so the getters have to write them for the
  // checks to pass.
  interpolate = 0;
  intent = -1;
  PR(PDEInlineImageGetInterpolate)(inlined, &interpolate);
  PR(PDEInlineImageGetIntent)(inlined, &intent);
  EXPECT_EQ(interpolate, 1);
  EXPECT_EQ(intent, 0);
  // An element of another kind answers PDResultWrongKind and a null one PDResultInvalidArgument.
  // The calls run while the array is built, so they come after the checks of the values set above.
  struct Case {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"inline intent 4", PW(PDEInlineImageSetIntent)(inlined, 4), PDResultInvalidArgument},
      {"inline interpolate of an XObject element", PW(PDEInlineImageSetInterpolate)(placed, 1), PDResultWrongKind},
      {"inline intent of an XObject element", PW(PDEInlineImageSetIntent)(placed, 1), PDResultWrongKind},
      {"null element", PW(PDEInlineImageSetInterpolate)(nullptr, 1), PDResultInvalidArgument},
      {"null XObject", PW(PDEImageXObjectSetInterpolate)(nullptr, 1), PDResultInvalidArgument},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // The image's handle goes first, then the elements, the content, the page and the document, the
  // reverse of how they were reached.
  PR(PDEXObjectRelease)(image);
  PR(PDEElementRelease)(inlined);
  PR(PDEElementRelease)(placed);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

}  // namespace
