// Page contents, elements, colours and clips through the content read and
// write tables, over the elements fixture (one element of every kind).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <sstream>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

#include "DocTableSupport.h"
#include "content/Images.h"
#include "resources/ColorSpace.h"
#include "resources/Shading.h"
#include "resources/Image.h"
#include "resources/XObject.h"
#include "support-proxy/atoms.h"

namespace {

using namespace doctable;

// Fails the test without stopping it when the call reports an error, and then returns whatever
// atom holds, which is 0 if nothing was written. EXPECT is needed here because gtest's ASSERT
// macros return without a value, which a function with a result does not allow.
uint32_t Atom(const char* text) {
  uint32_t atom = 0;
  EXPECT_EQ(SLGetAtomFromString(text, &atom), 0);
  return atom;
}

// The null check matters because building a std::string from a null pointer is undefined. It also
// lets a caller compare the atom of an untagged container with "" and not care which of the two it
// got.
std::string AtomText(uint32_t atom) {
  const char* text = nullptr;
  EXPECT_EQ(SLGetStringFromAtom(atom, &text), 0);
  return text ? text : "";
}

// The elements fixture's page 0, released with the document.
struct ElementsPage {
  // A constructor cannot use ASSERT, so a failed open or acquire is recorded and page stays null.
  // The test then stops at its own first ASSERT, since asking for the content of a null page
  // answers PDResultInvalidArgument.
  explicit ElementsPage(const char* file = "elements.pdf") {
    doc = Open(Fixture(file));
    EXPECT_NE(doc, nullptr);
    if (doc) {
      EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
    }
  }
  // The page goes back before its document is closed. Contents and elements are plain pointers
  // that this struct knows nothing of, so each test releases them itself before its fixture leaves
  // scope.
  ~ElementsPage() {
    PD(PDPageRelease)(page);
    if (doc) PD(PDDocClose)(doc);
  }
  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
};

// Each call hands out a handle that the caller has to give back with PDEElementRelease. On failure
// the index is printed and null is returned.
_PDEElementRec* ElementAt(_PDEContentRec* content, int32_t index) {
  _PDEElementRec* e = nullptr;
  EXPECT_EQ(PR(PDEContentGetElement)(content, index, &e), PDResultOK) << index;
  return e;
}

// Starting from -1 gives a failed call a fixed answer in place of an uninitialised one.
PDEElementType TypeOf(_PDEElementRec* e) {
  PDEElementType t = -1;
  EXPECT_EQ(PR(PDEElementGetType)(e, &t), PDResultOK);
  return t;
}

// The order is left, top, right, bottom in page space, where y grows upwards, so top is the larger
// y: the image's box is 300, 550, 400, 500. The tolerance takes up float rounding in the matrix
// arithmetic.
void ExpectRect(const SLRectF& r, float l, float t, float rr, float b, const char* what) {
  EXPECT_NEAR(r.x1, l, 1e-3) << what;
  EXPECT_NEAR(r.y1, t, 1e-3) << what;
  EXPECT_NEAR(r.x2, rr, 1e-3) << what;
  EXPECT_NEAR(r.y2, b, 1e-3) << what;
}

// The fixture's elements in painting order.
enum : int32_t { kFill, kStroke, kClipped, kSpan, kArtifact, kImage, kInline, kShading, kText, kForm, kCount };

// Gathers a handle for every element first, checks kinds, boxes, matrices, quads, hits and clips
// through them, and releases the content before the handles so that the last box is read from an
// element whose content handle is gone.
TEST(PageContent, ElementKindsBoxesAndMatrices) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  // No load was asked for separately, so a flag of 1 here shows that getting the content has
  // itself loaded the page.
  uint8_t loaded = 0;
  EXPECT_EQ(PR(PDPageIsContentLoaded)(f.page, &loaded), PDResultOK);
  EXPECT_EQ(loaded, 1);
  int32_t count = 0;
  ASSERT_EQ(PR(PDEContentGetNumElements)(content, &count), PDResultOK);
  // This has to stop the test on a mismatch: the loop below uses count as its bound while reading
  // kinds, which has kCount entries.
  ASSERT_EQ(count, kCount);
  // Listed in the order of the enum above, so the two must change together. Some kinds repeat: the
  // span and the artifact are both containers, and the image and the form are both XObjects.
  const PDEElementType kinds[kCount] = {PDEElementPath,        PDEElementPath,     PDEElementPath,
                                        PDEElementContainer,   PDEElementContainer, PDEElementXObject,
                                        PDEElementInlineImage, PDEElementShading,  PDEElementText,
                                        PDEElementXObject};
  std::vector<_PDEElementRec*> e;
  for (int32_t i = 0; i < count; ++i) {
    e.push_back(ElementAt(content, i));
    EXPECT_EQ(TypeOf(e.back()), kinds[i]) << i;
  }

  SLRectF box{};
  // The rectangle runs from 150 150 to 250 200 and its line is 2 wide, so the box grows by 1 on
  // each side to 149, 201, 251, 149.
  ASSERT_EQ(PR(PDEElementGetBBox)(e[kStroke], &box), PDResultOK);
  // Half the line width out on every side.
  ExpectRect(box, 149, 201, 251, 149, "stroked rectangle");
  ASSERT_EQ(PR(PDEElementGetBBox)(e[kImage], &box), PDResultOK);
  ExpectRect(box, 300, 550, 400, 500, "image");
  ASSERT_EQ(PR(PDEElementGetBBox)(e[kSpan], &box), PDResultOK);
  ExpectRect(box, 10, 350, 60, 300, "container of one square");

  SLMatrix m{};
  // An image fills the unit square, so its matrix is its placement: a and d give 100 by 50, h and
  // v the lower left corner at 300 500. That yields the box 300 to 400 by 500 to 550 checked
  // above.
  ASSERT_EQ(PR(PDEElementGetMatrix)(e[kImage], &m), PDResultOK);
  EXPECT_FLOAT_EQ(m.a, 100);
  EXPECT_FLOAT_EQ(m.d, 50);
  EXPECT_FLOAT_EQ(m.h, 300);
  EXPECT_FLOAT_EQ(m.v, 500);
  // Text shown at 72 720 under the identity: its items' text matrices hold
  // the position, the element's matrix is the identity.
  ASSERT_EQ(PR(PDEElementGetMatrix)(e[kText], &m), PDResultOK);
  EXPECT_FLOAT_EQ(m.a, 1);
  EXPECT_FLOAT_EQ(m.h, 0);
  EXPECT_FLOAT_EQ(m.v, 0);

  SLQuad q{};
  ASSERT_EQ(PR(PDEElementGetQuad)(e[kImage], &q), PDResultOK);
  EXPECT_FLOAT_EQ(q.p1.x, 300);  // top-left
  EXPECT_FLOAT_EQ(q.p1.y, 550);
  EXPECT_FLOAT_EQ(q.p4.x, 400);  // bottom-right
  EXPECT_FLOAT_EQ(q.p4.y, 500);

  // A table row is an element, a page point and the expected answer. The image rows show that
  // edges count as inside: the corner 400 550 is a hit, while 299 525, one unit left of the image,
  // is not. The text rows probe inside, above and to the right of the line.
  struct Hit {
    int32_t element;
    SLPointF point;
    uint8_t hit;
  };
  const Hit hits[] = {
      {kImage, {350, 525}, 1}, {kImage, {299, 525}, 0}, {kImage, {400, 550}, 1},
      {kText, {80, 724}, 1},   {kText, {80, 740}, 0},   {kText, {300, 720}, 0},
  };
  for (const Hit& h : hits) {
    // Reset to 7 for each row, a value that is neither answer, so a call that returns OK without
    // writing is caught.
    uint8_t hit = 7;
    ASSERT_EQ(PR(PDEElementHitTest)(e[h.element], &h.point, &hit), PDResultOK);
    EXPECT_EQ(hit, h.hit) << h.element << " at " << h.point.x << "," << h.point.y;
  }

  // The clip of the third fill is the W n rectangle; the first fill has none.
  _PDEClipRec* clip = reinterpret_cast<_PDEClipRec*>(0x1);
  // The pointer starts at 0x1, which nothing dereferences, so the null seen next must have been
  // stored by the call. Having no clip is an OK result, not an error.
  ASSERT_EQ(PR(PDEElementGetClip)(e[kFill], &clip), PDResultOK);
  EXPECT_EQ(clip, nullptr);
  ASSERT_EQ(PR(PDEElementGetClip)(e[kClipped], &clip), PDResultOK);
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(PR(PDEClipGetNumElements)(clip, &count), PDResultOK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(PR(PDEClipGetBBox)(clip, &box), PDResultOK);
  ExpectRect(box, 200, 300, 300, 200, "clip");
  PR(PDEClipRelease)(clip);

  // Element handles outlive their content.
  PR(PDEContentRelease)(content);
  ASSERT_EQ(PR(PDEElementGetBBox)(e[kImage], &box), PDResultOK);
  ExpectRect(box, 300, 550, 400, 500, "image after the content's release");
  for (auto* x : e) PR(PDEElementRelease)(x);
}

// Checks the three families of refusal: null arguments, indexes outside the list, and elements of
// a kind the call does not take. The result codes differ, so a caller can tell them apart.
TEST(PageContent, BadArgumentsIndexesAndKinds) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  EXPECT_EQ(PR(PDPageGetReadOnlyContent)(nullptr, &content), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDPageGetReadOnlyContent)(f.page, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PW(PDPageGetContent)(nullptr, &content), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDPageLoadContentAsync)(nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDPageIsContentLoaded)(f.page, nullptr), PDResultInvalidArgument);
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  // A marker address, compared but not dereferenced. It proves that a refused index leaves the
  // output pointer as it was.
  _PDEElementRec* e = reinterpret_cast<_PDEElementRec*>(0x1);
  // With kCount elements the last valid index is kCount - 1, so kCount is the first one past the
  // end. The two extremes catch index arithmetic that would wrap.
  for (int32_t index : {-1, int32_t(kCount), INT_MAX, INT_MIN}) {
    EXPECT_EQ(PR(PDEContentGetElement)(content, index, &e), PDResultIndexOutOfRange) << index;
    EXPECT_EQ(e, reinterpret_cast<_PDEElementRec*>(0x1));
  }
  EXPECT_EQ(PR(PDEContentGetElement)(content, 0, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDEContentGetNumElements)(nullptr, nullptr), PDResultInvalidArgument);

  _PDEElementRec* span = ElementAt(content, kSpan);
  _PDEElementRec* artifact = ElementAt(content, kArtifact);
  _PDEElementRec* path = ElementAt(content, kFill);
  _PDEElementRec* text = ElementAt(content, kText);
  // Left uninitialised on purpose of the table below: those calls are expected to be turned away,
  // and it is their result codes that are compared, not these variables.
  SLQuad q;
  SLMatrix m;
  uint32_t atom;
  uint8_t flag;
  const SLPointF point{0, 0};
  _PDEXObjectRec* x = nullptr;
  _PDEShadingRec* s = nullptr;
  _PDEMarkedPropsRec* props = nullptr;
  _PDEElementRec* out = nullptr;
  const SLRectI cropRect{0, 0, 1, 1};
  // Each call on an element of a kind it does not take.
  const std::pair<const char*, int32_t> wrong[] = {
      {"quad of a container", PR(PDEElementGetQuad)(span, &q)},
      {"quad of text", PR(PDEElementGetQuad)(text, &q)},
      {"matrix of a container", PR(PDEElementGetMatrix)(span, &m)},
      {"hit test of a container", PR(PDEElementHitTest)(span, &point, &flag)},
      {"tag of a BMC container", PR(PDEContainerGetTag)(artifact, &atom)},
      {"dictionary of a BMC container", PR(PDEContainerGetDict)(artifact, &props)},
      {"tag of a path", PR(PDEContainerGetTag)(path, &atom)},
      {"XObject of a path", PR(PDEXObjectElementGetXObject)(path, &x)},
      {"shading of a path", PR(PDEShadingElementGetShading)(path, &s)},
      {"crop of a path", PW(PDECreateXObjectElementCrop)(path, &cropRect, &out)},
  };
  // The calls already ran while the table was being initialised; this loop compares their results
  // and names the one that differs.
  for (const auto& [what, result] : wrong) EXPECT_EQ(result, PDResultWrongKind) << what;
  // A BMC container is still a container.
  EXPECT_EQ(TypeOf(artifact), PDEElementContainer);
  // Copying is for paths only.
  EXPECT_EQ(PW(PDEElementCopy)(text, &out), PDResultNotImplemented);
  // Still null after two refusals that were both given its address, the crop of a path and the
  // copy of a text element.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(PR(PDEElementHitTest)(path, nullptr, &flag), PDResultInvalidArgument);
  for (auto* h : {span, artifact, path, text}) PR(PDEElementRelease)(h);
  PR(PDEContentRelease)(content);
}

// Works on one writable content from start to end, so later counts depend on earlier steps: 10
// elements, 13 after three insertions, 12 after the removal.
TEST(PageContent, InsertRemoveAndCopy) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PW(PDPageGetContent)(f.page, &content), PDResultOK);
  _PDEElementRec* path = ElementAt(content, kFill);
  int32_t count = 0;
  // At the count, past it and at the all-ones index: appended.
  for (int32_t index : {int32_t(kCount), int32_t(kCount + 5), int32_t(-1)}) {
    // The index is lenient here: 10 with 10 elements, 15 with 11 and -1 with 12 all put the path
    // at the end. Removal, further down, refuses such indexes.
    ASSERT_EQ(PW(PDEContentInsertElement)(content, index, path), PDResultOK) << index;
    PR(PDEContentGetNumElements)(content, &count);
    _PDEElementRec* last = ElementAt(content, count - 1);
    // Equality is about the object behind the handle, not about looks: the copy made below has the
    // same box and still compares unequal.
    EXPECT_TRUE(PR(PDEElementEqual)(last, path)) << index;
    PR(PDEElementRelease)(last);
  }
  EXPECT_EQ(count, kCount + 3);
  // The same object three times: a new matrix shows in every place.
  const SLMatrix shift{1, 0, 0, 1, 5, 7};
  ASSERT_EQ(PW(PDEElementSetMatrix)(path, &shift), PDResultOK);
  // Index 11 is the second of the three appended places. The matrix was set through the path
  // handle, so reading 5 here shows that the list holds the object itself.
  _PDEElementRec* again = ElementAt(content, kCount + 1);
  SLMatrix m{};
  PR(PDEElementGetMatrix)(again, &m);
  EXPECT_FLOAT_EQ(m.h, 5);
  PR(PDEElementRelease)(again);
  // Null stands for the identity, so the shift of 5 is gone again when the matrix is read back.
  ASSERT_EQ(PW(PDEElementSetMatrix)(path, nullptr), PDResultOK);
  PR(PDEElementGetMatrix)(path, &m);
  EXPECT_FLOAT_EQ(m.h, 0);

  // A copy is a new path with the same box, not the same object.
  _PDEElementRec* copy = nullptr;
  ASSERT_EQ(PW(PDEElementCopy)(path, &copy), PDResultOK);
  EXPECT_FALSE(PR(PDEElementEqual)(copy, path));
  SLRectF a{}, b{};
  PR(PDEElementGetBBox)(path, &a);
  PR(PDEElementGetBBox)(copy, &b);
  ExpectRect(b, a.x1, a.y1, a.x2, a.y2, "copy");
  PR(PDEElementRelease)(copy);

  // Removed, the handle still answers.
  _PDEElementRec* image = ElementAt(content, kImage);
  // kImage is still the right index because the three insertions were appended behind it. An
  // insertion in front would have moved it.
  ASSERT_EQ(PW(PDEContentRemoveElement)(content, kImage), PDResultOK);
  PR(PDEContentGetNumElements)(content, &count);
  // 10 elements plus 3 appended minus 1 removed is 12.
  EXPECT_EQ(count, kCount + 2);
  EXPECT_EQ(TypeOf(image), PDEElementXObject);
  PR(PDEElementGetBBox)(image, &a);
  ExpectRect(a, 300, 550, 400, 500, "removed image");
  // count is 12 at this point, one past the last valid index. -1 is refused too, although an
  // insertion at -1 appends.
  for (int32_t index : {-1, count, INT_MAX})
    EXPECT_EQ(PW(PDEContentRemoveElement)(content, index), PDResultIndexOutOfRange) << index;
  EXPECT_EQ(PW(PDEContentInsertElement)(content, 0, nullptr), PDResultInvalidArgument);

  // A container into itself, or into one nested in it: refused.
  _PDEElementRec* outer = PW(PDECreateContainer)(Atom("Outer"), nullptr);
  _PDEElementRec* inner = PW(PDECreateContainer)(Atom("Inner"), nullptr);
  _PDEContentRec* outerContent = nullptr;
  _PDEContentRec* innerContent = nullptr;
  // A container's content is a handle of its own, to be released apart from the element. What is
  // inserted through it shows up inside the container.
  ASSERT_EQ(PR(PDEContainerGetContent)(outer, &outerContent), PDResultOK);
  ASSERT_EQ(PR(PDEContainerGetContent)(inner, &innerContent), PDResultOK);
  EXPECT_EQ(PW(PDEContentInsertElement)(outerContent, 0, outer), PDResultInvalidArgument);
  // The refusal that follows depends on this step: only once inner lies in outer would putting
  // outer into inner close a loop.
  ASSERT_EQ(PW(PDEContentInsertElement)(outerContent, 0, inner), PDResultOK);
  EXPECT_EQ(PW(PDEContentInsertElement)(innerContent, 0, outer), PDResultInvalidArgument);
  // The image was taken off the page above, and its handle can now be placed in another list. The
  // box of outer is then found through two levels of nesting.
  ASSERT_EQ(PW(PDEContentInsertElement)(innerContent, 0, image), PDResultOK);
  PR(PDEContentGetNumElements)(outerContent, &count);
  EXPECT_EQ(count, 1);
  PR(PDEElementGetBBox)(outer, &a);
  ExpectRect(a, 300, 550, 400, 500, "nested containers around the image");
  for (auto* c : {outerContent, innerContent}) PR(PDEContentRelease)(c);
  for (auto* h : {outer, inner, image, path}) PR(PDEElementRelease)(h);
  PR(PDEContentRelease)(content);
}

// The first half reads a container from the file, the second builds one. In both, a property list
// obtained from the table belongs to the caller, who destroys it.
TEST(PageContent, ContainersAndPropertyLists) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  _PDEElementRec* span = ElementAt(content, kSpan);
  uint32_t atom = 0;
  ASSERT_EQ(PR(PDEContainerGetTag)(span, &atom), PDResultOK);
  EXPECT_EQ(AtomText(atom), "Span");
  _PDEMarkedPropsRec* props = nullptr;
  ASSERT_EQ(PR(PDEContainerGetDict)(span, &props), PDResultOK);
  ASSERT_NE(props, nullptr);
  ASSERT_EQ(PR(PDEMarkedPropsGetValue)(props, Atom("Role"), &atom), PDResultOK);
  EXPECT_EQ(AtomText(atom), "Heading");
  // Three outcomes of a lookup: Role holds a name and gives its atom, MCID is present but its
  // value is not a name and gives PDResultWrongKind, and an absent key gives PDResultOK with
  // kNoAtom. A caller must therefore test the atom as well as the result.
  EXPECT_EQ(PR(PDEMarkedPropsGetValue)(props, Atom("MCID"), &atom), PDResultWrongKind);
  ASSERT_EQ(PR(PDEMarkedPropsGetValue)(props, Atom("Missing"), &atom), PDResultOK);
  EXPECT_EQ(atom, SL::kNoAtom);
  EXPECT_EQ(PW(PDEDestroyMarkedProps)(props), PDResultOK);
  _PDEContentRec* inside = nullptr;
  ASSERT_EQ(PR(PDEContainerGetContent)(span, &inside), PDResultOK);
  int32_t count = 0;
  PR(PDEContentGetNumElements)(inside, &count);
  EXPECT_EQ(count, 1);
  // Set to the marker so that the null below is known to be written: a container without optional
  // content membership answers OK and null.
  _PDOCMDRec* ocmd = reinterpret_cast<_PDOCMDRec*>(0x1);
  ASSERT_EQ(PR(PDEContainerGetOCMD)(span, &ocmd), PDResultOK);
  EXPECT_EQ(ocmd, nullptr);
  PR(PDEContentRelease)(inside);
  PR(PDEElementRelease)(span);
  PR(PDEContentRelease)(content);

  // Made here: without a list there is no dictionary; with one, a copy.
  _PDEElementRec* bare = PW(PDECreateContainer)(SL::kNoAtom, nullptr);
  ASSERT_NE(bare, nullptr);
  // props still holds the address of the list destroyed above, so the null checked next is proof
  // that the call wrote it.
  ASSERT_EQ(PR(PDEContainerGetDict)(bare, &props), PDResultOK);
  EXPECT_EQ(props, nullptr);
  ASSERT_EQ(PR(PDEContainerGetTag)(bare, &atom), PDResultOK);
  EXPECT_EQ(AtomText(atom), "");
  ASSERT_EQ(PW(PDECreateMarkedProps)(&props), PDResultOK);
  ASSERT_EQ(PW(PDEMarkedPropsPutValue)(props, Atom("Lang"), Atom("en")), PDResultOK);
  ASSERT_EQ(PW(PDEContainerSetDict)(bare, props), PDResultOK);
  // The container holds its own copy.
  ASSERT_EQ(PW(PDEMarkedPropsPutValue)(props, Atom("Lang"), Atom("de")), PDResultOK);
  // Destroying the caller's list leaves the container's copy alone. The list fetched next still
  // says en, although this one was changed to de after it was set.
  PW(PDEDestroyMarkedProps)(props);
  ASSERT_EQ(PR(PDEContainerGetDict)(bare, &props), PDResultOK);
  ASSERT_EQ(PR(PDEMarkedPropsGetValue)(props, Atom("Lang"), &atom), PDResultOK);
  EXPECT_EQ(AtomText(atom), "en");
  PW(PDEDestroyMarkedProps)(props);
  ASSERT_EQ(PW(PDEContainerSetTag)(bare, Atom("Figure")), PDResultOK);
  ASSERT_EQ(PR(PDEContainerGetTag)(bare, &atom), PDResultOK);
  EXPECT_EQ(AtomText(atom), "Figure");
  // A null list takes the dictionary away, which brings the container back to answering null. The
  // tag set above is a separate value.
  ASSERT_EQ(PW(PDEContainerSetDict)(bare, nullptr), PDResultOK);
  ASSERT_EQ(PR(PDEContainerGetDict)(bare, &props), PDResultOK);
  EXPECT_EQ(props, nullptr);
  PR(PDEElementRelease)(bare);
  EXPECT_EQ(PW(PDECreateMarkedProps)(nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PW(PDEDestroyMarkedProps)(nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PW(PDEMarkedPropsPutValue)(nullptr, 0, 0), PDResultInvalidArgument);
}

// Goes behind the table into the handle to reach the model's image. The cast is unchecked, so the
// element must be one whose XObject is an image; a form would be misread. The returned shared
// pointer keeps the image alive after the handle is released.
std::shared_ptr<Core::Image> ImageOf(_PDEElementRec* e) {
  _PDEXObjectRec* x = nullptr;
  EXPECT_EQ(PR(PDEXObjectElementGetXObject)(e, &x), PDResultOK);
  if (!x) return nullptr;
  auto image = std::static_pointer_cast<Core::XObjectImage>(x->xobject)->GetImage();
  PR(PDEXObjectRelease)(x);
  return image;
}

// Each source sample covers 25 by 25 units, since 4 samples span 100 and 2 rows span 50. The
// expected placements follow from that.
TEST(PageContent, CropsClampAndOrderTheirEdges) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  _PDEElementRec* image = ElementAt(content, kImage);
  // The source: 4 x 2 samples placed at 300 500, 100 wide and 50 high.
  struct Case {
    // The crop rectangle is in samples with row 0 at the top, while the placement below is in page
    // units with y upwards. For refused cases the size and placement fields are unused.
    SLRectI rect;
    int32_t result;
    int width, height;
    float left, top, right, bottom;  // where the crop lands
  };
  // Edges are put in order and cut to the image before anything is measured. {1,0,3,2} lands at
  // 300 + 25 = 325 to 300 + 75 = 375; {2,-5,90,1} becomes {2,0,4,1}; {3,1,1,0} becomes {1,0,3,1}.
  // In the last row right minus left would overflow an int if taken before the cut.
  const Case cases[] = {
      {{1, 0, 3, 2}, PDResultOK, 2, 2, 325, 550, 375, 500},
      {{1, 0, 3, 1}, PDResultOK, 2, 1, 325, 550, 375, 525},   // the first row is the top
      {{2, -5, 90, 1}, PDResultOK, 2, 1, 350, 550, 400, 525}, // wider than the image
      {{3, 1, 1, 0}, PDResultOK, 2, 1, 325, 550, 375, 525},   // edges reversed
      {{5, 0, 9, 2}, PDResultInvalidArgument, 0, 0, 0, 0, 0, 0},   // outside
      {{2, 1, 2, 2}, PDResultInvalidArgument, 0, 0, 0, 0, 0, 0},   // empty
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, PDResultOK, 4, 2, 300, 550, 400, 500},
  };
  for (const Case& c : cases) {
    _PDEElementRec* out = nullptr;
    // The result is compared for good and refused rectangles alike, so the checks after the
    // continue see only crops that were made.
    ASSERT_EQ(PW(PDECreateXObjectElementCrop)(image, &c.rect, &out), c.result) << c.rect.left << "," << c.rect.top;
    if (c.result != PDResultOK) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    const auto cropped = ImageOf(out);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->GetWidth(), c.width);
    EXPECT_EQ(cropped->GetHeight(), c.height);
    SLRectF box{};
    PR(PDEElementGetBBox)(out, &box);
    ExpectRect(box, c.left, c.top, c.right, c.bottom, "crop placement");
    PR(PDEElementRelease)(out);
  }
  // The samples are the source's: column 1..2 of the first row is green, blue.
  const SLRectI part{1, 0, 3, 1};
  _PDEElementRec* out = nullptr;
  ASSERT_EQ(PW(PDECreateXObjectElementCrop)(image, &part, &out), PDResultOK);
  const auto cropped = ImageOf(out);
  ASSERT_TRUE(cropped && cropped->GetData());
  // Two samples of three bytes each. The ASSERT above is needed first, since these bytes are read
  // straight from the image's memory.
  const std::vector<uint8_t> samples(cropped->GetData(), cropped->GetData() + 6);
  EXPECT_EQ(samples, (std::vector<uint8_t>{0, 255, 0, 0, 0, 255}));
  PR(PDEElementRelease)(out);
  EXPECT_EQ(PW(PDECreateXObjectElementCrop)(image, nullptr, &out), PDResultInvalidArgument);
  EXPECT_EQ(PW(PDECreateXObjectElementCrop)(image, &part, nullptr), PDResultInvalidArgument);
  // A form is placed too, but has no samples to crop.
  _PDEElementRec* form = ElementAt(content, kForm);
  EXPECT_EQ(PW(PDECreateXObjectElementCrop)(form, &part, &out), PDResultWrongKind);
  PR(PDEElementRelease)(form);
  PR(PDEElementRelease)(image);
  PR(PDEContentRelease)(content);
}

// The fixture's page fails to parse after its first element. A reader gets that one element with
// an OK result, while a request for writable content is refused and leaves the output pointer
// unchanged.
TEST(PageContent, WritableContentOfAPageReadInPartIsRefused) {
  ElementsPage f("broken-content.pdf");
  _PDEContentRec* content = reinterpret_cast<_PDEContentRec*>(0x1);
  EXPECT_EQ(PW(PDPageGetContent)(f.page, &content), PDResultFailed);
  EXPECT_EQ(content, reinterpret_cast<_PDEContentRec*>(0x1));
  // Reading it is fine, and the failed request held nothing.
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  // What came before the failure.
  int32_t count = 0;
  PR(PDEContentGetNumElements)(content, &count);
  EXPECT_EQ(count, 1);
  PR(PDEContentRelease)(content);
}

// Contents act as a reader and writer lock on the page: readers share it, a writer waits until the
// last reader has released. The lock belongs to the content handle, so its reference count decides
// when the writer goes on.
TEST(PageContent, AWritableContentExcludesOtherContents) {
  ElementsPage f;
  _PDEContentRec* reader = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &reader), PDResultOK);
  // A second reader on another thread is granted at once.
  std::thread([&] {
    _PDEContentRec* other = nullptr;
    // Asked for on another thread because a second content on the holder's own thread is a
    // different case, covered by the death test below.
    EXPECT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &other), PDResultOK);
    PR(PDEContentRelease)(other);
  }).join();
  // Written by the writer thread and read by this one while both run, hence atomic.
  std::atomic<bool> granted{false};
  std::thread writer([&] {
    _PDEContentRec* w = nullptr;
    // Blocks here until the main thread has dropped both references to reader, so the flag after
    // it is set only once the lock is granted.
    EXPECT_EQ(PW(PDPageGetContent)(f.page, &w), PDResultOK);
    granted = true;
    PR(PDEContentRelease)(w);
  });
  // Gives the writer time to get through if nothing held it back. On a slow machine the check may
  // prove less, but it cannot fail for a correct lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(granted) << "the writer did not wait for the reader";
  // Acquire adds a reference; the lock goes with the last release.
  PR(PDEContentAcquire)(reader);
  // One of two references goes, so the page must stay locked for reading. A release that unlocked
  // at once would let the writer set the flag during the next sleep.
  PR(PDEContentRelease)(reader);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted);
  // This has to come before the join: the writer is waiting for this release, and joining first
  // would hang the test.
  PR(PDEContentRelease)(reader);
  writer.join();
  EXPECT_TRUE(granted);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Built under the sanitizers alone. The thread already holds a content when it asks for the
// writable one, so waiting would mean waiting for itself; the program stops with a message that
// the pattern must match.
TEST(PageContentDeathTest, ASecondContentOnTheSameThreadStopsInsteadOfHanging) {
  // The threadsafe style starts the test program afresh for the dying child instead of carrying on
  // from a fork, which matters in a program that also runs threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ElementsPage f;
        _PDEContentRec* first = nullptr;
        _PDEContentRec* second = nullptr;
        PR(PDPageGetReadOnlyContent)(f.page, &first);
        PW(PDPageGetContent)(f.page, &second);
      },
      "asked for another content of the same page");
}
#endif

// ----------------------------------------------------------------- colours

TEST(ContentColors, CreationComponentsAndConversion) {
  // These handles and values are reused throughout the test, so each one must be released before
  // it is overwritten by the next creation.
  _PDEColorRec* c = nullptr;
  _PDEColorSpaceRec* space = nullptr;
  int32_t family = -1, count = 0;
  float v = 0;
  uint32_t rgb = 0;
  struct FromValue {
    uint32_t value;
    int32_t family;
    std::vector<float> components;
  };
  // Equal red, green and blue bytes give a one component gray of family 0, anything else a three
  // component colour of family 1. The top byte does not count: 0xAB808080 gives the same gray as
  // 0x00808080, with the component 128 / 255.
  const FromValue values[] = {
      {0x00808080, 0, {128 / 255.0f}},
      {0xAB808080, 0, {128 / 255.0f}},
      {0x00FF0000, 1, {1, 0, 0}},
      {0xFF00FF80, 1, {0, 1, 128 / 255.0f}},
  };
  for (const auto& fv : values) {
    ASSERT_EQ(PW(PDECreateColorFromValue)(fv.value, &c), PDResultOK);
    ASSERT_EQ(PR(PDEColorGetColorSpace)(c, &space), PDResultOK);
    PR(PDEColorSpaceGetFamily)(space, &family);
    EXPECT_EQ(family, fv.family) << std::hex << fv.value;
    PR(PDEColorGetNumComponents)(c, &count);
    // Stops on a mismatch, because the loop below indexes the expected components by the actual
    // count.
    ASSERT_EQ(size_t(count), fv.components.size());
    std::vector<float> got(static_cast<size_t>(count));
    PR(PDEColorGetComponents)(c, got.data());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], fv.components[i]) << std::hex << fv.value;
    // Gray reaches RGB through the colour profiles: within one step.
    ASSERT_EQ(PR(PDEColorToRGB)(c, 1, &rgb), PDResultOK);
    // The packed result carries an opaque top byte whatever the input had there; the other three
    // bytes are compared one at a time.
    EXPECT_EQ(rgb >> 24, 0xFFu);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((rgb >> shift) & 0xFF), int((fv.value >> shift) & 0xFF), 1) << std::hex << fv.value;
    PR(PDEColorSpaceRelease)(space);
    PR(PDEColorRelease)(c);
  }
  for (int32_t bad : {3, 8, 11, -1}) EXPECT_EQ(PW(PDECreateColorSpace)(bad, &space), PDResultNotImplemented) << bad;
  ASSERT_EQ(PW(PDECreateColorSpace)(1, &space), PDResultOK);
  const float five[] = {0.25f, 0.5f, 0.75f, 0.1f, 0.2f};
  c = nullptr;
  // An RGB colour needs three values. Two are refused and leave c null, while five are accepted
  // just below and the surplus is dropped, so the count read back is 3.
  EXPECT_EQ(PW(PDECreateColor)(space, five, 2, nullptr, &c), PDResultIndexOutOfRange);
  EXPECT_EQ(c, nullptr);
  ASSERT_EQ(PW(PDECreateColor)(space, five, 5, nullptr, &c), PDResultOK);
  PR(PDEColorGetNumComponents)(c, &count);
  EXPECT_EQ(count, 3);
  for (int32_t index : {-1, 3, INT_MAX}) EXPECT_EQ(PR(PDEColorGetComponent)(c, index, &v), PDResultIndexOutOfRange);
  ASSERT_EQ(PR(PDEColorGetComponent)(c, 2, &v), PDResultOK);
  EXPECT_FLOAT_EQ(v, 0.75f);
  _PDEPatternRec* pattern = reinterpret_cast<_PDEPatternRec*>(0x1);
  ASSERT_EQ(PR(PDEColorGetPattern)(c, &pattern), PDResultOK);
  EXPECT_EQ(pattern, nullptr);
  // The next test converts with the intents 0 to 3; 4 is the first value past them and is refused.
  EXPECT_EQ(PR(PDEColorToRGB)(c, 4, &rgb), PDResultInvalidArgument);
  PR(PDEColorRelease)(c);

  // DeviceRGB packing truncates.
  const float values3[] = {0.999f, 1.0f, 0.0f};
  uint8_t packed[3] = {};
  // 0.999 times 255 is 254.7, which truncates to 254. The mesh vertex colours tested further down
  // round to the nearest level instead.
  ASSERT_EQ(PR(PDEColorSpacePackColor)(space, values3, packed), PDResultOK);
  EXPECT_EQ(packed[0], 254);
  EXPECT_EQ(packed[1], 255);
  float range[2] = {-1, -1};
  // The index is the component's, and the two floats are its lowest and highest value. Both start
  // at -1, so the 0 and the 1 must have been written.
  ASSERT_EQ(PR(PDEColorSpaceGetComponentRange)(space, 2, range), PDResultOK);
  EXPECT_EQ(range[0], 0.0f);
  EXPECT_EQ(range[1], 1.0f);
  for (int32_t index : {-1, 3})
    EXPECT_EQ(PR(PDEColorSpaceGetComponentRange)(space, index, range), PDResultIndexOutOfRange);
  const uint8_t pixels[6] = {255, 0, 0, 0, 0, 255};
  uint8_t out[6] = {};
  // The third argument counts pixels, not bytes: 2 pixels are 6 bytes here. Device RGB passes
  // through unchanged. A count of zero is refused just as a negative one is.
  ASSERT_EQ(PR(PDEColorSpaceTransformImageDataToRGB)(space, pixels, 2, 0, out), PDResultOK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(pixels, pixels + 6));
  EXPECT_EQ(PR(PDEColorSpaceTransformImageDataToRGB)(space, pixels, 0, 0, out), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDEColorSpaceTransformImageDataToRGB)(space, pixels, -1, 0, out), PDResultInvalidArgument);
  PR(PDEColorSpaceRelease)(space);
}

// A colour converted right after another (as text items of a page are) is
// its own: repeats, a neighbour of the same space, another intent, another
// space of the family with the same values.
TEST(ContentColors, EachConversionIsOfItsOwnColourWhateverCameBefore) {
  // One conversion in the sequence. The spaces stay alive over all steps, so two steps that name
  // the same index really use the same space object.
  struct Step {
    int32_t space;  // index into spaces
    std::vector<float> values;
    int32_t intent;
  };
  // Gray, RGB, CMYK, and a second gray.
  const int32_t families[] = {0, 1, 2, 0};
  _PDEColorSpaceRec* spaces[std::size(families)] = {};
  for (size_t k = 0; k < std::size(families); ++k)
    ASSERT_EQ(PW(PDECreateColorSpace)(families[k], &spaces[k]), PDResultOK);
  // The order is the test. Steps 0 to 2 repeat a gray and then change its value, steps 3 and 4
  // change the intent, and step 5 keeps value 0.1 and intent 3 but moves to the second gray space.
  // A remembered result keyed on too little would return the previous colour at one of these.
  const Step steps[] = {
      {0, {0.1f}, 1},       {0, {0.1f}, 1},       {0, {0.9f}, 1},       {0, {0.1f}, 0},     {0, {0.1f}, 3},
      {3, {0.1f}, 3},       {1, {1, 0, 0}, 1},    {1, {1, 0, 0}, 1},    {1, {0, 0, 1}, 1},  {2, {0, 1, 0, 0}, 1},
      {2, {0, 1, 0, 0}, 2}, {2, {0, 0, 1, 0}, 2}, {0, {0.9f}, 1},       {0, {0.5f}, 1},     {0, {0.55f}, 1},
      {3, {0.55f}, 1},      {0, {0.55f}, 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    _PDEColorSpaceRec* space = spaces[step.space];
    _PDEColorRec* c = nullptr;
    ASSERT_EQ(PW(PDECreateColor)(space, step.values.data(), uint32_t(step.values.size()), nullptr, &c), PDResultOK);
    uint32_t expected = 0, got = 0;
    // The expected value comes from the space directly rather than from the colour object, so no
    // profile dependent numbers are written into the test.
    ASSERT_EQ(PR(PDEColorSpaceTransformToRGB)(space, step.values.data(), step.intent, &expected), PDResultOK);
    ASSERT_EQ(PR(PDEColorToRGB)(c, step.intent, &got), PDResultOK);
    EXPECT_EQ(got, expected) << "step " << i;
    PR(PDEColorRelease)(c);
  }
  for (_PDEColorSpaceRec* space : spaces) PR(PDEColorSpaceRelease)(space);
}

// A clip is a list of shared elements: copying it duplicates the list but not the paths and texts
// in it. The test separates the two by removing from one list and then moving a member that both
// hold.
TEST(ContentClips, MembersAreSharedAndListsCopied) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  _PDEElementRec* path = ElementAt(content, kStroke);
  _PDEElementRec* text = ElementAt(content, kText);
  _PDEElementRec* image = ElementAt(content, kImage);
  _PDEClipRec* clip = PW(PDECreateClip)();
  SLRectF box{1, 1, 1, 1};
  // box is preset to ones, so the zeros show that an empty clip writes an empty box and does not
  // leave the output alone.
  ASSERT_EQ(PR(PDEClipGetBBox)(clip, &box), PDResultOK);
  ExpectRect(box, 0, 0, 0, 0, "empty clip");
  EXPECT_EQ(PW(PDEClipInsertElement)(clip, 0, image), PDResultWrongKind);
  // Unlike an insertion into a content, one past the end is not turned into an append: in an empty
  // clip 0 is the one index taken here, and 1 is refused.
  EXPECT_EQ(PW(PDEClipInsertElement)(clip, 1, path), PDResultIndexOutOfRange);
  ASSERT_EQ(PW(PDEClipInsertElement)(clip, 0, path), PDResultOK);
  ASSERT_EQ(PW(PDEClipInsertElement)(clip, 1, text), PDResultOK);
  _PDEClipRec* copy = nullptr;
  ASSERT_EQ(PW(PDEClipCopy)(clip, &copy), PDResultOK);
  // The removal touches the copy alone, which the counts 2 and 1 confirm.
  ASSERT_EQ(PW(PDEClipRemoveElement)(copy, 1), PDResultOK);
  int32_t a = 0, b = 0;
  PR(PDEClipGetNumElements)(clip, &a);
  PR(PDEClipGetNumElements)(copy, &b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  for (int32_t index : {-1, 1, INT_MAX}) EXPECT_EQ(PW(PDEClipRemoveElement)(copy, index), PDResultIndexOutOfRange);
  // Both lists hold the same path: moving it moves both.
  const SLMatrix shift{1, 0, 0, 1, 100, 0};
  // The stroked path's box was 149 to 251 across; shifted by 100 it is 249 to 351. The line width
  // is counted in the clip's box just as in the element's own.
  ASSERT_EQ(PW(PDEElementSetMatrix)(path, &shift), PDResultOK);
  _PDEElementRec* member = nullptr;
  ASSERT_EQ(PR(PDEClipGetElement)(copy, 0, &member), PDResultOK);
  EXPECT_TRUE(PR(PDEElementEqual)(member, path));
  PR(PDEElementRelease)(member);
  ASSERT_EQ(PR(PDEClipGetBBox)(copy, &box), PDResultOK);
  ExpectRect(box, 249, 201, 351, 149, "moved member");
  // The union with the text's box reaches up to the text.
  ASSERT_EQ(PR(PDEClipGetBBox)(clip, &box), PDResultOK);
  // The text starts at 72, left of the moved path, so it sets the left edge. Its glyphs rise above
  // the baseline at 720, which sets the top, and the path still sets the bottom at 149.
  EXPECT_NEAR(box.x1, 72, 1);
  EXPECT_GT(box.y1, 720);
  EXPECT_NEAR(box.y2, 149, 1e-3);
  // Set on an element, shared; null removes it.
  ASSERT_EQ(PW(PDEElementSetClip)(image, copy), PDResultOK);
  _PDEClipRec* got = nullptr;
  ASSERT_EQ(PR(PDEElementGetClip)(image, &got), PDResultOK);
  ASSERT_NE(got, nullptr);
  // Compares the clip behind the two handles: the element holds the same list that was set, not a
  // copy of it.
  EXPECT_EQ(got->clip, copy->clip);
  PR(PDEClipRelease)(got);
  ASSERT_EQ(PW(PDEElementSetClip)(image, nullptr), PDResultOK);
  ASSERT_EQ(PR(PDEElementGetClip)(image, &got), PDResultOK);
  EXPECT_EQ(got, nullptr);
  for (auto* c : {clip, copy}) PR(PDEClipRelease)(c);
  for (auto* e : {path, text, image}) PR(PDEElementRelease)(e);
  PR(PDEContentRelease)(content);
}

}  // namespace

namespace {

// Covers a fresh graphics state, then the dash record, then values stored without checking, and
// last the exchange of states with page elements.
TEST(ContentGState, DefaultsDashesBlendModesAndElements) {
  _PDEGStateRec* gs = PW(PDECreateGState)();
  ASSERT_NE(gs, nullptr);
  float f = 0;
  int32_t i = -1;
  PR(PDEGStateGetLineWidth)(gs, &f);
  EXPECT_EQ(f, 1.0f);
  PR(PDEGStateGetMiterLimit)(gs, &f);
  EXPECT_EQ(f, 10.0f);
  PR(PDEGStateGetIntent)(gs, &i);
  EXPECT_EQ(i, 1);
  PR(PDEGStateGetFillAlpha)(gs, &f);
  EXPECT_EQ(f, 1.0f);
  PR(PDEGStateGetSmoothness)(gs, &f);
  EXPECT_FLOAT_EQ(f, 0.01f);
  _PDEColorRec* color = nullptr;
  ASSERT_EQ(PR(PDEGStateGetStrokeColor)(gs, &color), PDResultOK);
  ASSERT_NE(color, nullptr);
  _PDEColorSpaceRec* space = nullptr;
  PR(PDEColorGetColorSpace)(color, &space);
  PR(PDEColorSpaceGetFamily)(space, &i);
  EXPECT_EQ(i, 0);
  PR(PDEColorSpaceRelease)(space);
  PR(PDEColorRelease)(color);
  SLMatrix m{};
  // Answered with the identity although no soft mask has been set. Setting a null matrix is
  // refused, whereas an element takes null as the identity.
  ASSERT_EQ(PR(PDEGStateGetSoftMaskMatrix)(gs, &m), PDResultOK);
  EXPECT_EQ(m.a, 1.0f);
  EXPECT_EQ(m.h, 0.0f);
  EXPECT_EQ(PW(PDEGStateSetSoftMaskMatrix)(gs, nullptr), PDResultInvalidArgument);

  // Dashes: slots past the count are the caller's; 11 fit, 12 do not.
  PDEDash dash{};
  // The unused input slots hold -7 and the output slots 42. If the whole array were copied instead
  // of the first count entries, lengths[3] would come back as -7.
  for (float& l : dash.lengths) l = -7;
  dash.count = 3;
  dash.phase = 2;
  dash.lengths[0] = 1, dash.lengths[1] = 2, dash.lengths[2] = 3;
  ASSERT_EQ(PW(PDEGStateSetDash)(gs, &dash), PDResultOK);
  PDEDash out{};
  for (float& l : out.lengths) l = 42;
  ASSERT_EQ(PR(PDEGStateGetDash)(gs, &out), PDResultOK);
  EXPECT_EQ(out.count, 3u);
  EXPECT_EQ(out.phase, 2.0f);
  EXPECT_EQ(out.lengths[2], 3.0f);
  EXPECT_EQ(out.lengths[3], 42.0f);
  // 12 is one more than the record holds. 0x80000000 is negative when read as a signed 32-bit
  // number, so it would slip through a signed comparison with the upper limit.
  for (uint32_t bad : {12u, 0x80000000u}) {
    dash.count = bad;
    EXPECT_EQ(PW(PDEGStateSetDash)(gs, &dash), PDResultInvalidArgument) << bad;
  }
  // Both refused records must leave the earlier dash of three lengths in place.
  ASSERT_EQ(PR(PDEGStateGetDash)(gs, &out), PDResultOK);
  EXPECT_EQ(out.count, 3u);
  // A null dash resets to a solid line: no lengths and phase 0.
  ASSERT_EQ(PW(PDEGStateSetDash)(gs, nullptr), PDResultOK);
  ASSERT_EQ(PR(PDEGStateGetDash)(gs, &out), PDResultOK);
  EXPECT_EQ(out.count, 0u);
  EXPECT_EQ(out.phase, 0.0f);
  // Values are kept as given; the burn and dodge numbers survive the model's order.
  for (int32_t mode : {6, 7, 15, 99}) {
    // 99 comes back as 99: the number is stored, not checked against a list of modes, and the same
    // holds for the line cap 7 below.
    PW(PDEGStateSetBlendMode)(gs, mode);
    PR(PDEGStateGetBlendMode)(gs, &i);
    EXPECT_EQ(i, mode);
  }
  PW(PDEGStateSetLineCap)(gs, 7);
  PR(PDEGStateGetLineCap)(gs, &i);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(PR(PDEGStateGetLineWidth)(nullptr, &f), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDEGStateGetLineWidth)(gs, nullptr), PDResultInvalidArgument);
  // This call returns the handle itself rather than a result code, so null is its way to refuse.
  EXPECT_EQ(PR(PDEGStateCopy)(nullptr), nullptr);

  // An element's parameters: the dashed stroke's dash and width come out;
  // a new set goes in without moving or unclipping the element.
  ElementsPage f2;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PW(PDPageGetContent)(f2.page, &content), PDResultOK);
  _PDEElementRec* stroke = ElementAt(content, kStroke);
  _PDEElementRec* clipped = ElementAt(content, kClipped);
  _PDEGStateRec* got = nullptr;
  ASSERT_EQ(PR(PDEElementGetGState)(stroke, &got), PDResultOK);
  PR(PDEGStateGetLineWidth)(got, &f);
  EXPECT_EQ(f, 2.0f);
  ASSERT_EQ(PR(PDEGStateGetDash)(got, &out), PDResultOK);
  EXPECT_EQ(out.count, 2u);
  EXPECT_EQ(out.lengths[1], 2.0f);
  // Changes the state taken from the stroke and then gives it to another element, so the 9 read
  // back can only have come through the set.
  PW(PDEGStateSetLineWidth)(got, 9);
  ASSERT_EQ(PW(PDEElementSetGState)(clipped, got), PDResultOK);
  _PDEGStateRec* back = nullptr;
  ASSERT_EQ(PR(PDEElementGetGState)(clipped, &back), PDResultOK);
  PR(PDEGStateGetLineWidth)(back, &f);
  EXPECT_EQ(f, 9.0f);
  _PDEClipRec* clip = nullptr;
  ASSERT_EQ(PR(PDEElementGetClip)(clipped, &clip), PDResultOK);
  EXPECT_NE(clip, nullptr);
  PR(PDEClipRelease)(clip);
  _PDEElementRec* span = ElementAt(content, kSpan);
  // back still holds the state read from the clipped path. The refused call must leave it alone,
  // because it is released with the others below.
  EXPECT_EQ(PR(PDEElementGetGState)(span, &back), PDResultWrongKind);
  EXPECT_EQ(PW(PDEElementSetGState)(stroke, nullptr), PDResultInvalidArgument);
  for (auto* g : {gs, got, back}) PR(PDEGStateRelease)(g);
  for (auto* e : {stroke, clipped, span}) PR(PDEElementRelease)(e);
  PR(PDEContentRelease)(content);
}

}  // namespace

namespace {

// The segments a path enumerates, as text.
struct Recorder {
  std::string out;
  // Turns the caller's pointer, which the enumeration passes through untyped, back into the
  // recorder. The pointer handed to PDEPathEnum together with kRecord must therefore be a
  // Recorder.
  static Recorder& Of(void* data) { return *static_cast<Recorder*>(data); }
  // Writes the operator, its numbers rounded to whole ones and a semicolon, as in "m 10 10;".
  // Rounding keeps the expected strings short, but a difference of less than half a unit may go
  // unseen.
  void Add(const char* op, std::initializer_list<float> v) {
    out += op;
    for (float x : v) out += " " + std::to_string(int(std::lround(x)));
    out += ";";
  }
};

// The callbacks are matched to the struct's fields by position, so their order must follow it.
// They capture nothing, as a lambda must to become a plain function pointer. The v form leaves out
// the first control point and the y form the second, as in the PDF operators.
const PDEPathEnumProcs kRecord = {
    [](void* d, const SLPointF* p) { Recorder::Of(d).Add("m", {p->x, p->y}); },
    [](void* d, const SLPointF* p) { Recorder::Of(d).Add("l", {p->x, p->y}); },
    [](void* d, const SLPointF* a, const SLPointF* b, const SLPointF* c) {
      Recorder::Of(d).Add("c", {a->x, a->y, b->x, b->y, c->x, c->y});
    },
    [](void* d, const SLPointF* b, const SLPointF* c) { Recorder::Of(d).Add("v", {b->x, b->y, c->x, c->y}); },
    [](void* d, const SLPointF* a, const SLPointF* c) { Recorder::Of(d).Add("y", {a->x, a->y, c->x, c->y}); },
    [](void* d, const SLRectF* r) { Recorder::Of(d).Add("re", {r->x1, r->y1, r->x2, r->y2}); },
    [](void* d) { Recorder::Of(d).Add("h", {}); },
};

// The recorder lives in this call and its address is the callback data, so each call starts from
// an empty text. Another set of callbacks may be given, but it must write to a Recorder as well.
std::string Segments(_PDEElementRec* path, const PDEPathEnumProcs& procs = kRecord) {
  Recorder r;
  EXPECT_EQ(PR(PDEPathEnum)(path, &procs, &r), PDResultOK);
  return r.out;
}

TEST(ContentPaths, ReadSegmentsPaintOperatorsAndEnumeration) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  _PDEElementRec* fill = ElementAt(content, kFill);
  _PDEElementRec* stroke = ElementAt(content, kStroke);
  // Points in path space; f closes once more after the explicit h.
  EXPECT_EQ(Segments(fill), "m 10 10;l 100 10;c 100 50 100 80 50 100;v 30 90 40 80;y 20 70 10 60;h;h;");
  // A rectangle is reported by two corners, not by corner and size: 150 150 with 100 by 50 gives
  // 250 200. The lower y comes first here, whereas a box puts the top first.
  EXPECT_EQ(Segments(stroke), "re 150 150 250 200;");
  uint8_t op = 99;
  ASSERT_EQ(PR(PDEPathGetPaintOp)(fill, &op), PDResultOK);
  EXPECT_EQ(op, PDEPathFill);
  ASSERT_EQ(PR(PDEPathGetPaintOp)(stroke, &op), PDResultOK);
  EXPECT_EQ(op, PDEPathStroke);
  // Null curve callbacks skip the curves only.
  PDEPathEnumProcs noCurves = kRecord;
  noCurves.curveTo = nullptr;
  noCurves.curveToV = nullptr;
  noCurves.curveToY = nullptr;
  EXPECT_EQ(Segments(fill, noCurves), "m 10 10;l 100 10;h;h;");
  _PDEElementRec* text = ElementAt(content, kText);
  // The kind is refused although the callback data is null as well; for a path, it is the null
  // callback table that is refused.
  EXPECT_EQ(PR(PDEPathEnum)(text, &kRecord, nullptr), PDResultWrongKind);
  EXPECT_EQ(PR(PDEPathEnum)(fill, nullptr, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PR(PDEPathGetPaintOp)(text, &op), PDResultWrongKind);
  for (auto* e : {fill, stroke, text}) PR(PDEElementRelease)(e);
  PR(PDEContentRelease)(content);
}

TEST(ContentPaths, BuiltSegmentsAndPaintFlags) {
  _PDEElementRec* path = PW(PDECreatePath)();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(TypeOf(path), PDEElementPath);
  // v has room for the longest segment, a curve with three points. Shorter ones leave the rest
  // zero, and the call takes six numbers for every kind.
  const struct {
    int32_t kind;
    float v[6];
  } segments[] = {{PDEPathMoveTo, {1, 2}},      {PDEPathLineTo, {3, 4}},        {PDEPathCurveTo, {5, 6, 7, 8, 9, 10}},
                  {PDEPathCurveToV, {1, 1, 2, 2}}, {PDEPathCurveToY, {3, 3, 4, 4}}, {PDEPathRect, {0, 0, 10, 20}},
                  {PDEPathClosePath, {}}};
  for (const auto& s : segments)
    ASSERT_EQ(PW(PDEPathAddSegment)(path, s.kind, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]), PDResultOK);
  // These add nothing: the enumeration right after still lists just the seven segments.
  for (int32_t bad : {-1, 7, INT_MAX}) EXPECT_EQ(PW(PDEPathAddSegment)(path, bad, 0, 0, 0, 0, 0, 0), PDResultInvalidArgument);
  const std::string all = "m 1 2;l 3 4;c 5 6 7 8 9 10;v 1 1 2 2;y 3 3 4 4;re 0 0 10 20;h;";
  EXPECT_EQ(Segments(path), all);
  // Flags to operator and back: (flags, reported, extra close after the segments).
  struct Case {
    // The value set, the value read back, and whether the enumeration ends with one more h than
    // was added.
    uint32_t flags;
    uint8_t reported;
    bool extraClose;
  };
  // Not every value survives: 4 is dropped when 2 is set as well, so 6 reads back as 2 and 7 as 3.
  // The extra close appears for 2, 4 and 6, the nonzero values without the lowest bit.
  const Case cases[] = {
      {0, 0, false}, {1, 1, false}, {2, 2, true}, {3, 3, false}, {4, 4, true},
      {5, 5, false}, {6, 2, true},  {7, 3, false},
  };
  for (const Case& c : cases) {
    // The same path is used for every row. The extra h must come from the paint value and not be
    // stored as a segment, or it would pile up over the rows.
    ASSERT_EQ(PW(PDEPathSetPaintOp)(path, c.flags), PDResultOK);
    uint8_t op = 99;
    ASSERT_EQ(PR(PDEPathGetPaintOp)(path, &op), PDResultOK);
    EXPECT_EQ(op, c.reported) << c.flags;
    EXPECT_EQ(Segments(path), c.extraClose ? all + "h;" : all) << c.flags;
  }
  // Even a valid index is refused for a path. The argument's kind is checked as well, so a
  // container gives PDResultWrongKind instead.
  EXPECT_EQ(PW(PDEPathRemoveSegment)(path, 0), PDResultNotImplemented);
  _PDEElementRec* container = PW(PDECreateContainer)(SL::kNoAtom, nullptr);
  EXPECT_EQ(PW(PDEPathAddSegment)(container, 0, 0, 0, 0, 0, 0, 0), PDResultWrongKind);
  EXPECT_EQ(PW(PDEPathSetPaintOp)(container, 1), PDResultWrongKind);
  EXPECT_EQ(PW(PDEPathRemoveSegment)(container, 0), PDResultWrongKind);
  EXPECT_EQ(PW(PDEPathAddSegment)(nullptr, 0, 0, 0, 0, 0, 0, 0), PDResultInvalidArgument);
  PR(PDEElementRelease)(container);
  PR(PDEElementRelease)(path);
}

}  // namespace

namespace {

// Readers on eight threads, a writer, and the page loader on the same page:
// every request is granted in the end, and nothing races.
TEST(ContentThreads, ReadersAWriterAndTheLoaderShareOnePage) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 3, &page), PDResultOK);
  // Starts loading without waiting, so the threads below may meet the page while it is still being
  // read.
  ASSERT_EQ(PR(PDPageLoadContentAsync)(page), PDResultOK);
  std::atomic<int> reads{0}, writes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Each pass takes and releases its own content, which gives the writer a chance between
      // passes. A refused request is skipped and not counted, so it shows up in the total at the
      // end.
      for (int k = 0; k < 40; ++k) {
        _PDEContentRec* content = nullptr;
        if (PR(PDPageGetReadOnlyContent)(page, &content) != PDResultOK) continue;
        int32_t count = 0;
        PR(PDEContentGetNumElements)(content, &count);
        for (int32_t i = 0; i < count; ++i) {
          _PDEElementRec* e = nullptr;
          // Left uninitialised and not compared: reading the box is there to touch the element's
          // data while other threads do the same.
          SLRectF box;
          if (PR(PDEContentGetElement)(content, i, &e) == PDResultOK) {
            PR(PDEElementGetBBox)(e, &box);
            PR(PDEElementRelease)(e);
          }
        }
        PR(PDEContentRelease)(content);
        ++reads;
      }
    });
  // Each pass adds a rectangle and takes it off again under one writable content. No other thread
  // can change the list in between, so the last element is the one just added and the page ends as
  // it began.
  threads.emplace_back([&] {
    for (int k = 0; k < 20; ++k) {
      _PDEContentRec* content = nullptr;
      if (PW(PDPageGetContent)(page, &content) != PDResultOK) continue;
      _PDEElementRec* path = PW(PDECreatePath)();
      PW(PDEPathAddSegment)(path, PDEPathRect, 0, 0, 10, 10, 0, 0);
      PW(PDEContentInsertElement)(content, -1, path);
      int32_t count = 0;
      PR(PDEContentGetNumElements)(content, &count);
      PW(PDEContentRemoveElement)(content, count - 1);
      PR(PDEElementRelease)(path);
      PR(PDEContentRelease)(content);
      ++writes;
    }
  });
  // Goes over all ten pages, the shared page 3 among them, with a handle of its own for each. It
  // does not wait for a load to finish, so the page handle may be released while loading is under
  // way.
  threads.emplace_back([&] {
    for (int k = 0; k < 10; ++k) {
      for (int32_t i = 0; i < 10; ++i) {
        _PDPageRec* other = nullptr;
        if (PD(PDDocAcquirePage)(doc, i, &other) != PDResultOK) continue;
        PR(PDPageLoadContentAsync)(other);
        uint8_t loaded = 0;
        PR(PDPageIsContentLoaded)(other, &loaded);
        PD(PDPageRelease)(other);
      }
    }
  });
  // The threads use doc and page by reference, so they all have to end before either is released.
  for (auto& t : threads) t.join();
  // 8 readers with 40 passes make 320. An exact total means that no request was refused or lost.
  EXPECT_EQ(reads, 8 * 40);
  EXPECT_EQ(writes, 20);
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

}  // namespace

namespace {

// A rendered page as raw samples: three bytes per pixel, rows from the top down without padding.
struct Shot {
  int width = 0, height = 0;
  std::string pixels;
  // The colour at a page point of a 72 dpi rendering.
  std::array<int, 3> At(float x, float y) const {
    // Page y grows upwards and image rows grow downwards. In an image 612 wide and 792 high, the
    // point 100 100 is row 691, so its bytes start at (691 * 612 + 100) * 3 = 1268976. The point
    // has to lie inside the page.
    const int px = int(x), py = height - 1 - int(y);
    const size_t at = (size_t(py) * size_t(width) + size_t(px)) * 3;
    // pixels holds char, which may be signed; without the cast a full channel could read as -1
    // instead of 255.
    return {uint8_t(pixels[at]), uint8_t(pixels[at + 1]), uint8_t(pixels[at + 2])};
  }
};

// Has pdftoppm write page 1 to its standard output at 72 dpi, one pixel per point, and parses the
// binary PPM: a text header followed by the samples.
Shot Render(const std::filesystem::path& pdf) {
  const ToolRun run = RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf.string()});
  EXPECT_EQ(run.status, 0);
  Shot shot;
  std::istringstream in(run.out);
  std::string magic;
  int maxValue = 0;
  in >> magic >> shot.width >> shot.height >> maxValue;
  // Exactly one blank separates the header from the samples. Skipping more would eat samples whose
  // bytes happen to be blanks, which is also why the rest is read with stream buffer iterators.
  in.get();
  shot.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P6");
  EXPECT_GE(shot.pixels.size(), size_t(shot.width) * size_t(shot.height) * 3);
  return shot;
}

// The tolerance of 8 levels allows for colour conversion in the renderer and is still far from
// confusing the colours used here.
void ExpectColor(const Shot& shot, float x, float y, std::array<int, 3> want) {
  const auto got = shot.At(x, y);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 8) << "at " << x << "," << y << " channel " << k;
}

// Sets both colours even where an element is only filled, and leaves the rest at the defaults. The
// caller releases the state.
_PDEGStateRec* Paint(_PDEColorRec* fill, _PDEColorRec* stroke) {
  _PDEGStateRec* gs = PW(PDECreateGState)();
  PW(PDEGStateSetFillColor)(gs, fill);
  PW(PDEGStateSetStrokeColor)(gs, stroke);
  return gs;
}

// Takes the lower left corner with width and height. The clip paths below pass a null state and
// flags 0, because a clip needs the outline and no paint.
_PDEElementRec* Rect(float x, float y, float w, float h, _PDEGStateRec* gs, uint32_t flags) {
  _PDEElementRec* path = PW(PDECreatePath)();
  PW(PDEPathAddSegment)(path, PDEPathRect, x, y, w, h, 0, 0);
  PW(PDEPathSetPaintOp)(path, flags);
  if (gs) PW(PDEElementSetGState)(path, gs);
  return path;
}

// The two vectors run in parallel: kinds[i] and boxes[i] belong to the same element.
struct Summary {
  std::vector<PDEElementType> kinds;
  std::vector<SLRectF> boxes;
};

// Copies plain values and releases each handle, so the result can still be compared after the
// content and its document are gone.
Summary Summarise(_PDEContentRec* content) {
  Summary s;
  int32_t n = 0;
  PR(PDEContentGetNumElements)(content, &n);
  for (int32_t i = 0; i < n; ++i) {
    _PDEElementRec* e = ElementAt(content, i);
    s.kinds.push_back(TypeOf(e));
    SLRectF box{};
    PR(PDEElementGetBBox)(e, &box);
    s.boxes.push_back(box);
    PR(PDEElementRelease)(e);
  }
  return s;
}

// Builds a page from nothing, saves it, and checks the file in three independent ways: qpdf's
// syntax check, a second reading through the tables, and the colours of a rendering.
TEST(ContentWrite, APageBuiltThroughTheWriteTableSavesAndReadsBack) {
  const std::filesystem::path out = WorkDir() / "written.pdf";
  // Declared outside the block because it is compared after the first document has been closed.
  Summary built;
  {
    ElementsPage f;
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PW(PDPageGetContent)(f.page, &content), PDResultOK);
    // These three are picked up before the page is emptied. Their handles stay usable after the
    // removal and supply the shading, the form and the image used again below.
    _PDEElementRec* image = ElementAt(content, kImage);
    _PDEElementRec* shading = ElementAt(content, kShading);
    _PDEElementRec* form = ElementAt(content, kForm);
    int32_t count = 0;
    // The loop that follows removes from the back, so each index is valid and no remaining element
    // changes its place.
    PR(PDEContentGetNumElements)(content, &count);
    while (count > 0) PW(PDEContentRemoveElement)(content, --count);

    _PDEColorRec *red = nullptr, *green = nullptr, *blue = nullptr, *gray = nullptr;
    PW(PDECreateColorRGB)(1, 0, 0, &red);
    PW(PDECreateColorRGB)(0, 1, 0, &green);
    PW(PDECreateColorRGB)(0, 0, 1, &blue);
    PW(PDECreateColorGray)(0.5f, &gray);

    // Every segment kind, filled red and stroked blue with a dash.
    _PDEGStateRec* gs = Paint(red, blue);
    PW(PDEGStateSetLineWidth)(gs, 4);
    PDEDash dash{};
    dash.count = 2, dash.lengths[0] = 5, dash.lengths[1] = 3;
    PW(PDEGStateSetDash)(gs, &dash);
    // Starts at 50 50, runs along the bottom to 150 50, curves up to 150 150, across to 50 150 and
    // back to the start. The v and y forms use four of the six numbers; the last two are ignored
    // zeros.
    _PDEElementRec* shape = PW(PDECreatePath)();
    PW(PDEPathAddSegment)(shape, PDEPathMoveTo, 50, 50, 0, 0, 0, 0);
    PW(PDEPathAddSegment)(shape, PDEPathLineTo, 150, 50, 0, 0, 0, 0);
    PW(PDEPathAddSegment)(shape, PDEPathCurveTo, 170, 80, 170, 120, 150, 150);
    PW(PDEPathAddSegment)(shape, PDEPathCurveToV, 100, 170, 50, 150, 0, 0);
    PW(PDEPathAddSegment)(shape, PDEPathCurveToY, 30, 100, 50, 50, 0, 0);
    PW(PDEPathAddSegment)(shape, PDEPathClosePath, 0, 0, 0, 0, 0, 0);
    // Covers 200 to 280 by 50 to 110. Its centre 240 80 is one of the sampled points.
    PW(PDEPathAddSegment)(shape, PDEPathRect, 200, 50, 80, 60, 0, 0);
    PW(PDEPathSetPaintOp)(shape, PDEPathStroke | PDEPathFill);
    PW(PDEElementSetGState)(shape, gs);
    PW(PDEContentInsertElement)(content, -1, shape);

    // A green square clipped to its middle.
    _PDEGStateRec* greenFill = Paint(green, green);
    _PDEElementRec* clipped = Rect(300, 50, 100, 100, greenFill, PDEPathFill);
    _PDEClipRec* clip = PW(PDECreateClip)();
    // The square covers 300 to 400 by 50 to 150 and the clip keeps 320 to 360 by 70 to 110. So 340
    // 90 must come out green, while 310 60, inside the square but outside the clip, must be white.
    _PDEElementRec* clipPath = Rect(320, 70, 40, 40, nullptr, 0);
    PW(PDEClipInsertElement)(clip, 0, clipPath);
    PW(PDEElementSetClip)(clipped, clip);
    PW(PDEContentInsertElement)(content, -1, clipped);

    // A gray square in a container with properties.
    _PDEMarkedPropsRec* props = nullptr;
    PW(PDECreateMarkedProps)(&props);
    PW(PDEMarkedPropsPutValue)(props, Atom("Role"), Atom("Test"));
    _PDEElementRec* span = PW(PDECreateContainer)(Atom("Span"), props);
    // Can go at once, since the container made from it has its own copy.
    PW(PDEDestroyMarkedProps)(props);
    _PDEContentRec* inside = nullptr;
    PR(PDEContainerGetContent)(span, &inside);
    _PDEGStateRec* grayFill = Paint(gray, gray);
    _PDEElementRec* graySquare = Rect(50, 200, 50, 50, grayFill, PDEPathFill);
    PW(PDEContentInsertElement)(inside, 0, graySquare);
    PR(PDEContentRelease)(inside);
    PW(PDEContentInsertElement)(content, -1, span);

    // The shading again, under a clip of its own; the form again, moved; a
    // crop of the image: its first row's green and blue samples.
    _PDEShadingRec* sh = nullptr;
    PR(PDEShadingElementGetShading)(shading, &sh);
    _PDEElementRec* shade = nullptr;
    ASSERT_EQ(PW(PDECreateShadingElement)(sh, &shade), PDResultOK);
    _PDEClipRec* shadeClip = PW(PDECreateClip)();
    _PDEElementRec* shadeClipPath = Rect(300, 300, 50, 50, nullptr, 0);
    // A shading has no outline and fills whatever the clip leaves open. This one limits it to 300
    // to 350 both ways, so the sample at 360 325 must be white.
    PW(PDEClipInsertElement)(shadeClip, 0, shadeClipPath);
    PW(PDEElementSetClip)(shade, shadeClip);
    PW(PDEContentInsertElement)(content, -1, shade);
    _PDEXObjectRec* fx = nullptr;
    PR(PDEXObjectElementGetXObject)(form, &fx);
    _PDEElementRec* placed = nullptr;
    ASSERT_EQ(PW(PDECreateXObjectElement)(fx, &placed), PDResultOK);
    // Moves the form by 50 and 400, which brings its fill under the sample at 70 420.
    const SLMatrix at{1, 0, 0, 1, 50, 400};
    PW(PDEElementSetMatrix)(placed, &at);
    PW(PDEContentInsertElement)(content, -1, placed);
    // Lands at 325 to 375 by 525 to 550, 25 units to a sample. At height 537, therefore, 335 is
    // green, 365 is blue and 310 is bare page.
    const SLRectI part{1, 0, 3, 1};
    _PDEElementRec* crop = nullptr;
    ASSERT_EQ(PW(PDECreateXObjectElementCrop)(image, &part, &crop), PDResultOK);
    PW(PDEContentInsertElement)(content, -1, crop);

    // Taken while the content is still held; it is released before the page is marked and the
    // document saved.
    built = Summarise(content);
    PR(PDEContentRelease)(content);
    for (auto* c : {red, green, blue, gray}) PR(PDEColorRelease)(c);
    for (auto* g : {gs, greenFill, grayFill}) PR(PDEGStateRelease)(g);
    for (auto* c : {clip, shadeClip}) PR(PDEClipRelease)(c);
    for (auto* e : {image, shading, form, shape, clipped, clipPath, span, graySquare, shade, shadeClipPath, placed,
                    crop})
      PR(PDEElementRelease)(e);
    PR(PDEShadingRelease)(sh);
    PR(PDEXObjectRelease)(fx);
    ASSERT_EQ(PD(PDPageSetModified)(f.page, 1), PDResultOK);
    ASSERT_EQ(Save(f.doc, out, PDSaveCopy), PDResultOK);
  }
  // Judged by another program, so a mistake shared by this library's writer and reader does not go
  // unnoticed.
  const ToolRun check = RunTool({"qpdf", "--check", out.string()});
  EXPECT_EQ(check.status, 0) << check.out;

  // In the order of insertion. The last two are the moved form and the cropped image, which are
  // both XObjects.
  const PDEElementType kinds[] = {PDEElementPath,    PDEElementPath,    PDEElementContainer,
                                  PDEElementShading, PDEElementXObject, PDEElementXObject};
  EXPECT_EQ(built.kinds, std::vector<PDEElementType>(std::begin(kinds), std::end(kinds)));
  {
    ElementsPage again(out.c_str());
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PR(PDPageGetReadOnlyContent)(again.page, &content), PDResultOK);
    const Summary read = Summarise(content);
    EXPECT_EQ(read.kinds, built.kinds);
    // The shorter length keeps the index inside both vectors if the counts differ, which the
    // comparison of kinds has then already reported.
    for (size_t i = 0; i < std::min(read.boxes.size(), built.boxes.size()); ++i) {
      const SLRectF& b = built.boxes[i];
      ExpectRect(read.boxes[i], b.x1, b.y1, b.x2, b.y2, "read back");
    }
    PR(PDEContentRelease)(content);
  }

  const Shot shot = Render(out);
  // Stops here on another size, since the sample positions below were chosen for a page of this
  // width.
  ASSERT_EQ(shot.width, 612);
  ExpectColor(shot, 100, 100, {255, 0, 0});   // inside the shape
  ExpectColor(shot, 240, 80, {255, 0, 0});    // inside its rectangle
  ExpectColor(shot, 340, 90, {0, 255, 0});    // inside the clip
  ExpectColor(shot, 310, 60, {255, 255, 255});  // clipped away
  // The centre of the square at 50 200, 50 by 50, drawn inside the container.
  ExpectColor(shot, 75, 225, {128, 128, 128});
  ExpectColor(shot, 300, 325, {255, 0, 0});   // the shading's red end
  ExpectColor(shot, 349, 325, {0, 0, 255});   // and its blue end
  ExpectColor(shot, 360, 325, {255, 255, 255});
  ExpectColor(shot, 70, 420, {0, 255, 0});    // the form
  ExpectColor(shot, 335, 537, {0, 255, 0});   // the crop: green, then blue
  ExpectColor(shot, 365, 537, {0, 0, 255});
  ExpectColor(shot, 310, 537, {255, 255, 255});
}

}  // namespace

namespace {

TEST(ContentShadings, AxialAccessorsFunctionsAndMeshColours) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  _PDEElementRec* element = ElementAt(content, kShading);
  _PDEShadingRec* sh = nullptr;
  ASSERT_EQ(PR(PDEShadingElementGetShading)(element, &sh), PDResultOK);
  int32_t type = 0;
  ASSERT_EQ(PR(PDEShadingGetType)(sh, &type), PDResultOK);
  EXPECT_EQ(type, 2);
  SLPointF p{};
  ASSERT_EQ(PR(PDEShadingAxialGetEndPoint)(sh, &p), PDResultOK);
  EXPECT_EQ(p.x, 350.0f);
  EXPECT_EQ(p.y, 300.0f);
  // The shading is axial, so accessors for radial ones refuse it with PDResultInvalidArgument and
  // not with PDResultWrongKind as elements do.
  EXPECT_EQ(PR(PDEShadingRadialGetStartPoint)(sh, &p), PDResultInvalidArgument);
  float radius = 0;
  EXPECT_EQ(PR(PDEShadingRadialGetEndRadius)(sh, &radius), PDResultInvalidArgument);
  SLRectF box{};
  // A missing box is PDResultNotFound, whereas a missing background further down is PDResultOK
  // with a null handle. Setting a null box removes the one that was set.
  EXPECT_EQ(PR(PDEShadingGetBBox)(sh, &box), PDResultNotFound);
  const SLRectF given{0, 10, 20, 0};
  ASSERT_EQ(PW(PDEShadingSetBBox)(sh, &given), PDResultOK);
  ASSERT_EQ(PR(PDEShadingGetBBox)(sh, &box), PDResultOK);
  ExpectRect(box, 0, 10, 20, 0, "shading box");
  ASSERT_EQ(PW(PDEShadingSetBBox)(sh, nullptr), PDResultOK);
  EXPECT_EQ(PR(PDEShadingGetBBox)(sh, &box), PDResultNotFound);
  _PDEColorRec* background = reinterpret_cast<_PDEColorRec*>(0x1);
  ASSERT_EQ(PR(PDEShadingGetBackground)(sh, &background), PDResultOK);
  EXPECT_EQ(background, nullptr);

  // The exponential function: one input, three outputs, the input clipped
  // to its domain.
  _PDEFunctionRec* fn = nullptr;
  ASSERT_EQ(PR(PDEShadingAxialGetFunction)(sh, &fn), PDResultOK);
  ASSERT_NE(fn, nullptr);
  int32_t n = 0;
  PR(PDEFunctionGetNumInputs)(fn, &n);
  EXPECT_EQ(n, 1);
  PR(PDEFunctionGetNumOutputs)(fn, &n);
  EXPECT_EQ(n, 3);
  struct Eval {
    float in;
    float out[3];
  };
  // -1 is clipped to 0 and gives red, 7 is clipped to 1 and gives blue, and 0.5 gives half of
  // each, so the function runs linearly between its ends.
  for (const Eval& e : {Eval{-1, {1, 0, 0}}, Eval{0.5f, {0.5f, 0, 0.5f}}, Eval{7, {0, 0, 1}}}) {
    float out[3] = {-1, -1, -1};
    ASSERT_EQ(PR(PDEFunctionExec)(fn, &e.in, out), PDResultOK);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[k], e.out[k]) << e.in;
  }
  EXPECT_EQ(PR(PDEFunctionExec)(fn, nullptr, nullptr), PDResultInvalidArgument);

  // A mesh: colours as stored, or through a function; a vertex with too few
  // values, or a function whose outputs outnumber the space's components,
  // reads and writes inside zero-filled buffers.
  auto mesh = std::make_shared<Core::ShadingFreeGouraud>();
  // The mesh is built from model objects and wrapped in a handle on the stack, which goes with the
  // scope and is not passed to a release call. The handle shares the mesh, so later changes to its
  // colour space show through the handle.
  mesh->m_ColorSpace = Core::ColorSpaceRepository::defaultRgb;
  mesh->m_Vertices.push_back({Math::Point(1, 2), {0, 1, 0}});
  mesh->m_Vertices.push_back({Math::Point(3, 4), {1}});
  _PDEShadingRec meshHandle(mesh);
  uint32_t rgb = 0;
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetNumVertices)(&meshHandle, &n), PDResultOK);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&meshHandle, 0, 1, &rgb), PDResultOK);
  EXPECT_EQ(rgb, 0xFF00FF00u);
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&meshHandle, 1, 1, &rgb), PDResultOK);
  // The second vertex stores a single value; the missing two count as 0, so it reads as pure red.
  EXPECT_EQ(rgb, 0xFFFF0000u);
  for (int32_t bad : {-1, 2, INT_MAX})
    EXPECT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&meshHandle, bad, 1, &rgb), PDResultIndexOutOfRange);
  // With a function set, a vertex's first value becomes the function's input. Vertex 0 stores 0
  // first, so it turns from green to the red the function gives at 0.
  ASSERT_EQ(PW(PDEShadingFreeFormGouraudSetFunction)(&meshHandle, fn), PDResultOK);
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&meshHandle, 0, 1, &rgb), PDResultOK);
  EXPECT_EQ(rgb, 0xFFFF0000u);  // the function at 0
  mesh->m_ColorSpace = Core::ColorSpaceRepository::defaultGray;
  // The function yields three outputs and gray has one component. That the call succeeds is what
  // counts, so the colour is not compared.
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&meshHandle, 1, 1, &rgb), PDResultOK);
  EXPECT_EQ(PR(PDEShadingLatticeFormGouraudGetNumVertices)(&meshHandle, &n), PDResultInvalidArgument);
  SLPointF coord{};
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexCoord)(&meshHandle, 1, &coord), PDResultOK);
  EXPECT_EQ(coord.x, 3.0f);

  // Vertex colours between levels take the nearest level, not the one below
  // (127.5, 25.5 and 229.5 give 128, 26 and 230; gray 76.5 gives 77).
  auto between = std::make_shared<Core::ShadingFreeGouraud>();
  between->m_ColorSpace = Core::ColorSpaceRepository::defaultRgb;
  between->m_Vertices.push_back({Math::Point(0, 0), {0.5f, 0.1f, 0.9f}});
  _PDEShadingRec betweenHandle(between);
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&betweenHandle, 0, 1, &rgb), PDResultOK);
  // The levels 128, 26 and 230 are 80, 1A and E6 in hexadecimal, behind an opaque top byte.
  // Truncation would have given 7F, 19 and E5.
  EXPECT_EQ(rgb, 0xFF801AE6u);
  between->m_ColorSpace = Core::ColorSpaceRepository::defaultGray;
  between->m_Vertices[0].values = {0.3f};
  ASSERT_EQ(PR(PDEShadingFreeFormGouraudGetVertexColor)(&betweenHandle, 0, 1, &rgb), PDResultOK);
  EXPECT_EQ(rgb, 0xFF4D4D4Du);

  // Soft masks.
  auto mask = std::make_shared<Core::SoftMask>();
  _PDESoftMaskRec maskHandle(mask);
  int32_t subtype = -1;
  PW(PDESoftMaskSetSubtype)(&maskHandle, 5);
  PR(PDESoftMaskGetSubtype)(&maskHandle, &subtype);
  // Unlike the blend mode, which comes back as given, the subtype is folded into its range: 5
  // reads back as 1.
  EXPECT_EQ(subtype, 1);
  PW(PDESoftMaskSetSubtype)(&maskHandle, 0);
  PR(PDESoftMaskGetSubtype)(&maskHandle, &subtype);
  EXPECT_EQ(subtype, 0);
  _PDEXObjectRec* group = reinterpret_cast<_PDEXObjectRec*>(0x1);
  ASSERT_EQ(PR(PDESoftMaskGetGroup)(&maskHandle, &group), PDResultOK);
  EXPECT_EQ(group, nullptr);
  _PDEElementRec* image = ElementAt(content, kImage);
  _PDEXObjectRec* imageX = nullptr;
  PR(PDEXObjectElementGetXObject)(image, &imageX);
  // A mask's group has to be a form; the image XObject is refused and the form below is taken.
  EXPECT_EQ(PW(PDESoftMaskSetGroup)(&maskHandle, imageX), PDResultWrongKind);
  _PDEElementRec* form = ElementAt(content, kForm);
  _PDEXObjectRec* formX = nullptr;
  PR(PDEXObjectElementGetXObject)(form, &formX);
  ASSERT_EQ(PW(PDESoftMaskSetGroup)(&maskHandle, formX), PDResultOK);
  ASSERT_EQ(PR(PDESoftMaskGetGroup)(&maskHandle, &group), PDResultOK);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->xobject, formX->xobject);
  // A graphics state shares the mask: its matrix changes in place.
  _PDEGStateRec* gs = PW(PDECreateGState)();
  PW(PDEGStateSetSoftMask)(gs, &maskHandle);
  const SLMatrix twice{2, 0, 0, 2, 0, 0};
  ASSERT_EQ(PW(PDEGStateSetSoftMaskMatrix)(gs, &twice), PDResultOK);
  // Read from the mask itself and not from the state: the matrix was set through gs, yet the mask
  // made above has changed.
  EXPECT_EQ(mask->m_Matrix.A(), 2.0f);
  PR(PDEGStateRelease)(gs);
  for (auto* x : {group, imageX, formX}) PR(PDEXObjectRelease)(x);
  for (auto* e : {element, image, form}) PR(PDEElementRelease)(e);
  PR(PDEFunctionRelease)(fn);
  PR(PDEShadingRelease)(sh);
  PR(PDEContentRelease)(content);
}

}  // namespace

namespace {

// The images fixture's XObjects in placement order.
enum : int32_t { kStencil, kRgbDecoded, kOneBit, kSoftMasked, kMasked, kImageCount };

// The getters write as many values as the image's colour space calls for and leave the rest of the
// caller's array alone, so each array is filled with a marker first.
TEST(ContentImages, AttributesDecodeKeysMasksAndCrops) {
  ElementsPage f("images.pdf");
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  std::vector<_PDEXObjectRec*> x;
  for (int32_t i = 0; i < kImageCount; ++i) {
    _PDEElementRec* e = ElementAt(content, i);
    _PDEXObjectRec* xo = nullptr;
    EXPECT_EQ(PR(PDEXObjectElementGetXObject)(e, &xo), PDResultOK);
    x.push_back(xo);
    // The XObject handle is independent of the element it came from and is used through the rest
    // of the test.
    PR(PDEElementRelease)(e);
    int32_t type = -1;
    PR(PDEXObjectGetType)(xo, &type);
    EXPECT_EQ(type, 1) << i;
  }
  _PDEImageAttrs attrs{16, 9, 9, 9, 9};
  // The first field tells the size of the caller's record. 16 is too small, so the call refuses
  // and the 9 in width stays; with the true size the same call succeeds.
  EXPECT_EQ(PR(PDEImageXObjectGetAttrs)(x[kStencil], &attrs), PDResultInvalidArgument);
  EXPECT_EQ(attrs.width, 9);
  attrs.size = sizeof attrs;
  ASSERT_EQ(PR(PDEImageXObjectGetAttrs)(x[kStencil], &attrs), PDResultOK);
  EXPECT_EQ(attrs.imageMask, 1);
  EXPECT_EQ(attrs.width, 4);
  EXPECT_EQ(attrs.bitsPerComponent, 1);

  // Decode pairs: one per component, whatever the file holds.
  float decode[12];
  std::fill(std::begin(decode), std::end(decode), -9.0f);
  ASSERT_EQ(PR(PDEImageXObjectGetDecodeArray)(x[kStencil], decode), PDResultOK);
  // One component means one pair, here 1 0, so decode[2] keeps its marker. The RGB image writes
  // three pairs and leaves decode[6].
  EXPECT_EQ(decode[0], 1.0f);
  EXPECT_EQ(decode[1], 0.0f);
  EXPECT_EQ(decode[2], -9.0f);
  ASSERT_EQ(PR(PDEImageXObjectGetDecodeArray)(x[kRgbDecoded], decode), PDResultOK);
  EXPECT_EQ(decode[5], 1.0f);
  EXPECT_EQ(decode[6], -9.0f);
  EXPECT_EQ(PR(PDEImageXObjectGetDecodeArray)(x[kOneBit], decode), PDResultNotFound);

  int32_t key[8];
  std::fill(std::begin(key), std::end(key), -9);
  ASSERT_EQ(PR(PDEImageXObjectGetColorKey)(x[kRgbDecoded], key), PDResultOK);
  // Three components take a low and a high bound each, which is six numbers; the seventh slot
  // keeps -9.
  EXPECT_EQ(std::vector<int32_t>(key, key + 7), (std::vector<int32_t>{0, 10, 20, 30, 40, 50, -9}));
  EXPECT_EQ(PR(PDEImageXObjectGetColorKey)(x[kOneBit], key), PDResultNotFound);
  const int32_t newKey[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight numbers are offered, but a one component image takes the first two.
  ASSERT_EQ(PW(PDEImageXObjectSetColorKey)(x[kOneBit], newKey), PDResultOK);
  std::fill(std::begin(key), std::end(key), 0);
  ASSERT_EQ(PR(PDEImageXObjectGetColorKey)(x[kOneBit], key), PDResultOK);
  EXPECT_EQ(key[0], 1);
  EXPECT_EQ(key[1], 2);
  EXPECT_EQ(key[2], 0);  // one pair only: gray

  // Masks, and the matte of the soft mask.
  _PDEXObjectRec* soft = nullptr;
  ASSERT_EQ(PR(PDEImageXObjectGetSMask)(x[kSoftMasked], &soft), PDResultOK);
  ASSERT_NE(soft, nullptr);
  float matte[4] = {-1, -1, -1, -1};
  // The matte is asked of the soft mask and not of the image it belongs to. One component is
  // written, so matte[1] keeps its -1.
  ASSERT_EQ(PR(PDEImageXObjectGetMatteArray)(soft, matte), PDResultOK);
  EXPECT_FLOAT_EQ(matte[0], 0.5f);
  EXPECT_EQ(matte[1], -1.0f);
  _PDEXObjectRec* hard = nullptr;
  ASSERT_EQ(PR(PDEImageXObjectGetMask)(x[kMasked], &hard), PDResultOK);
  ASSERT_NE(hard, nullptr);

  // Crops: a soft mask is cropped alike; a 1-bit row from column 3 on starts
  // with the fourth sample.
  const SLRectI left{-4, 0, 1, 2};
  _PDEXObjectRec* crop = nullptr;
  // The rectangle from -4 to 1 is cut to column 0 alone, so the crop is one sample wide and two
  // high, and the mask read from it has the same size.
  ASSERT_EQ(PW(PDECreateImageXObjectCrop)(x[kSoftMasked], &left, &crop), PDResultOK);
  attrs.size = sizeof attrs;
  PR(PDEImageXObjectGetAttrs)(crop, &attrs);
  EXPECT_EQ(attrs.width, 1);
  _PDEXObjectRec* cropSoft = nullptr;
  ASSERT_EQ(PR(PDEImageXObjectGetSMask)(crop, &cropSoft), PDResultOK);
  ASSERT_NE(cropSoft, nullptr);
  PR(PDEImageXObjectGetAttrs)(cropSoft, &attrs);
  EXPECT_EQ(attrs.width, 1);
  EXPECT_EQ(attrs.height, 2);
  const void* data = nullptr;
  PR(PDEImageXObjectGetData)(crop, &data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(data)[0], 10);  // the first column kept
  int32_t uidA[2] = {}, uidB[2] = {};
  PR(PDEImageXObjectGetUID)(x[kSoftMasked], uidA);
  PR(PDEImageXObjectGetUID)(crop, uidB);
  // The id is a pair of numbers, and two images are the same only if both halves agree. A crop
  // must get an id of its own.
  EXPECT_FALSE(uidA[0] == uidB[0] && uidA[1] == uidB[1]);
  const SLRectI fromThree{3, 0, 8, 1};
  _PDEXObjectRec* bitsCrop = nullptr;
  ASSERT_EQ(PW(PDECreateImageXObjectCrop)(x[kOneBit], &fromThree, &bitsCrop), PDResultOK);
  // Columns 3 to 7 leave five samples, so five bits of the byte carry data. The comparison masks
  // off the lower three, which are padding.
  PR(PDEImageXObjectGetData)(bitsCrop, &data);
  // 00010110 from the fourth bit on: 10110, packed from the top bit.
  EXPECT_EQ(static_cast<const uint8_t*>(data)[0] & 0xF8, 0b10110000);
  // The first rectangle starts past the right edge, the second has no width. Both are refused and
  // leave the output null.
  for (const SLRectI& bad : {SLRectI{9, 0, 12, 2}, SLRectI{1, 1, 1, 2}}) {
    _PDEXObjectRec* none = nullptr;
    EXPECT_EQ(PW(PDECreateImageXObjectCrop)(x[kOneBit], &bad, &none), PDResultInvalidArgument);
    EXPECT_EQ(none, nullptr);
  }

  for (auto* h : {soft, hard, crop, cropSoft, bitsCrop}) PR(PDEXObjectRelease)(h);
  for (auto* h : x) PR(PDEXObjectRelease)(h);
  PR(PDEContentRelease)(content);
}

TEST(ContentImages, NewImagesAreBoundedAndStartZeroed) {
  _PDEColorSpaceRec* rgb = nullptr;
  ASSERT_EQ(PW(PDECreateColorSpace)(1, &rgb), PDResultOK);
  struct Case {
    int32_t width, height, bits;
    int32_t result;
  };
  // The 16-bit image is accepted, 3 bits are refused. The last case has positive sides, but at
  // three bytes a pixel it would need 3 * 2^40 bytes, and a size computed in 32 bits would wrap to
  // something small.
  const Case cases[] = {
      {4, 3, 8, PDResultOK},         {0, 3, 8, PDResultInvalidArgument},
      {-1, 3, 8, PDResultInvalidArgument}, {4, 3, 3, PDResultInvalidArgument},
      {4, 3, 16, PDResultOK},        {1 << 20, 1 << 20, 8, PDResultInvalidArgument},
  };
  for (const Case& c : cases) {
    const _PDEImageAttrs attrs{sizeof(_PDEImageAttrs), 0, c.width, c.height, c.bits};
    _PDEXObjectRec* image = nullptr;
    ASSERT_EQ(PW(PDECreateImageXObject)(&attrs, rgb, &image), c.result) << c.width << "x" << c.height << "/" << c.bits;
    // A refused image leaves the pointer null, which ends the row here.
    if (!image) continue;
    void* samples = nullptr;
    ASSERT_EQ(PR(PDEImageXObjectGetWritableData)(image, &samples), PDResultOK);
    // For the first case 4 * 3 * 1 * 3 = 36 bytes, for the 16-bit one 72. Rows have no padding at
    // these depths.
    const size_t size = size_t(c.width) * 3 * size_t(c.bits / 8) * size_t(c.height);
    const auto* bytes = static_cast<const uint8_t*>(samples);
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; }));
    _PDEXObjectRec* again = nullptr;
    // The same attributes and colour space once more: the ids must differ, so they are not derived
    // from what the image looks like.
    PW(PDECreateImageXObject)(&attrs, rgb, &again);
    int32_t a[2], b[2];
    PR(PDEImageXObjectGetUID)(image, a);
    PR(PDEImageXObjectGetUID)(again, b);
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1]);
    PR(PDEXObjectRelease)(again);
    PR(PDEXObjectRelease)(image);
  }
  PR(PDEColorSpaceRelease)(rgb);
}

}  // namespace

namespace {

TEST(ContentImages, InlineImageGettersAndCrop) {
  ElementsPage f;
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
  _PDEElementRec* inl = ElementAt(content, kInline);
  _PDEElementRec* path = ElementAt(content, kFill);
  // The size field is not looked at.
  _PDEImageAttrs attrs{16, 9, 0, 0, 0};
  // Takes the same undersized value of 16 that the XObject getter refuses in the test before last.
  ASSERT_EQ(PR(PDEInlineImageGetAttrs)(inl, &attrs), PDResultOK);
  EXPECT_EQ(attrs.width, 2);
  EXPECT_EQ(attrs.height, 2);
  EXPECT_EQ(attrs.bitsPerComponent, 8);
  EXPECT_EQ(attrs.imageMask, 0);
  EXPECT_EQ(PR(PDEInlineImageGetAttrs)(path, &attrs), PDResultWrongKind);
  const void* data = nullptr;
  ASSERT_EQ(PR(PDEInlineImageGetData)(inl, &data), PDResultOK);
  ASSERT_NE(data, nullptr);
  const auto* b = static_cast<const uint8_t*>(data);
  // Two rows of two gray samples, the top row first: 00 40, then 80 ff.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x00, 0x40, 0x80, 0xff}));
  EXPECT_EQ(PR(PDEInlineImageCompare)(inl, inl), 0);
  // A null image sorts before any given one, and the sign turns round with the arguments.
  EXPECT_EQ(PR(PDEInlineImageCompare)(nullptr, inl), -1);
  EXPECT_EQ(PR(PDEInlineImageCompare)(inl, nullptr), 1);
  // The right column, where it was drawn: 20 x 20 at 400 400.
  const SLRectI right{1, 0, 2, 2};
  _PDEElementRec* crop = nullptr;
  ASSERT_EQ(PW(PDECreateInlineImageCrop)(inl, &right, &crop), PDResultOK);
  EXPECT_EQ(TypeOf(crop), PDEElementInlineImage);
  SLRectF box{};
  PR(PDEElementGetBBox)(crop, &box);
  // Each sample covers 10 by 10 units, so column 1 lies at 410 to 420 over the full height of 400
  // to 420.
  ExpectRect(box, 410, 420, 420, 400, "inline crop");
  ASSERT_EQ(PR(PDEInlineImageGetData)(crop, &data), PDResultOK);
  b = static_cast<const uint8_t*>(data);
  // The right column of both rows, 40 and ff, now side by side: the crop's rows are packed to its
  // own width.
  EXPECT_EQ(std::vector<uint8_t>(b, b + 2), (std::vector<uint8_t>{0x40, 0xff}));
  // crop must still hold the image made above after this refusal, because it is released below.
  EXPECT_EQ(PW(PDECreateInlineImageCrop)(path, &right, &crop), PDResultWrongKind);
  for (auto* e : {inl, path, crop}) PR(PDEElementRelease)(e);
  PR(PDEContentRelease)(content);
}

}  // namespace

namespace {

// pdfimages writes each image of a page as a file of its samples: 8-bit
// samples without a Decode read through the table must be those bytes.
TEST(ContentImages, EightBitSamplesEqualPdfimages) {
  struct Case {
    const char* file;
    int32_t element;
    // Not the element's index: in images.pdf kMasked is element 4 but image 5, as pdfimages gives
    // a soft mask a number of its own.
    int image;  // pdfimages' number on the page
  };
  for (const Case& c : {Case{"elements.pdf", kImage, 0}, Case{"images.pdf", kMasked, 5}}) {
    const std::filesystem::path root = WorkDir() / (std::string("pdfimages-") + c.file);
    ASSERT_EQ(RunTool({"pdfimages", "-f", "1", "-l", "1", Fixture(c.file).string(), root.string()}).status, 0);
    char suffix[16];
    // Builds the tail pdfimages adds to the given root, a dash and three digits, so image 5 ends
    // in -005.
    std::snprintf(suffix, sizeof suffix, "-%03d", c.image);
    std::string bytes;
    // The extension depends on the format pdfimages chose, so both are tried and the one that
    // exists is read.
    for (const char* ext : {".ppm", ".pgm"}) {
      const auto path = std::filesystem::path(root.string() + suffix + ext);
      if (std::filesystem::exists(path)) bytes = ReadBytes(path);
    }
    ASSERT_FALSE(bytes.empty()) << c.file;
    // Header: magic, width, height, maximum, one blank.
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    const std::string pixels(std::istreambuf_iterator<char>(in), {});

    ElementsPage f(c.file);
    _PDEContentRec* content = nullptr;
    ASSERT_EQ(PR(PDPageGetReadOnlyContent)(f.page, &content), PDResultOK);
    _PDEElementRec* e = ElementAt(content, c.element);
    _PDEXObjectRec* x = nullptr;
    PR(PDEXObjectElementGetXObject)(e, &x);
    const void* data = nullptr;
    ASSERT_EQ(PR(PDEImageXObjectGetData)(x, &data), PDResultOK);
    ASSERT_NE(data, nullptr);
    _PDEImageAttrs attrs{sizeof attrs, 0, 0, 0, 0};
    ASSERT_EQ(PR(PDEImageXObjectGetAttrs)(x, &attrs), PDResultOK);
    _PDEColorSpaceRec* space = nullptr;
    int32_t n = 0;
    PR(PDEImageXObjectGetColorSpace)(x, &space);
    PR(PDEColorSpaceGetNumComponents)(space, &n);
    PR(PDEColorSpaceRelease)(space);
    EXPECT_EQ(w, attrs.width) << c.file;
    EXPECT_EQ(h, attrs.height) << c.file;
    const size_t count = size_t(attrs.width) * size_t(attrs.height);
    const auto* b = static_cast<const char*>(data);
    // One byte per component and no padding between rows, which holds for the 8-bit images listed
    // above. Another depth would need another length.
    std::string ours(b, b + count * size_t(n));
    // pdfimages writes gray images as RGB files too.
    if (magic == "P6" && n == 1) {
      std::string rgb;
      // Each gray byte is written three times, so 40 becomes 40 40 40 and the lengths match.
      for (char v : ours) rgb.append(3, v);
      ours = rgb;
    }
    EXPECT_EQ(ours, pixels) << c.file;
    PR(PDEXObjectRelease)(x);
    PR(PDEElementRelease)(e);
    PR(PDEContentRelease)(content);
  }
}

}  // namespace
