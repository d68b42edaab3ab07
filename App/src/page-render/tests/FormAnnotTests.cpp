// Forms, groups and annotations. The document model does not hand out form
// XObjects or annotations through its tables yet, so these tests put
// stand-in forms and annotations into copies of the tables for the
// program's own calls; everything else (contents, paths, states) is read
// from real documents by the real functions.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Nesting.h"
#include "RenderTestSupport.h"

using prt::Canvas;
using prt::Record;
using prt::TestDoc;

namespace {

// Draws forms and annotations through the real drawing functions while selected table entries
// answer from plain structs on the test's stack. A struct's address is cast to a handle and
// registered in Fakes(); the replaced entries look it up there and read the struct's fields.
// StandIns points the global tables at its copies on construction and puts the old ones back on
// destruction, so it has to exist before the first handle is made and outlast the last one. The
// tests then draw and check what the target recorded (layers, clips, fills, matrices, push depth)
// or the pixels left on the canvas.
struct FakeForm {
  SLRectF bbox{0, 0, 100, 100};
  SLMatrix matrix{1, 0, 0, 1, 0, 0};
  bool hasGroup = false;
  // Bit 1 makes the group isolated and bit 2 makes it knockout: the rows below expect 3 to give
  // both and 2 to give knockout alone. Read only when hasGroup is set, since FormGroup otherwise
  // hands out null.
  uint8_t groupFlags = 0;
  // Borrowed from the test's ContentW, which must outlive the form. Null makes FormContent fail,
  // which is one of the two ways to have an empty form.
  _PDEContentRec* content = nullptr;
};

struct FakeAnnot {
  // The bits the rows below use: 1 invisible, 2 hidden, 4 print, 8 no zoom, 16 no rotate, 32 no
  // view.
  int32_t flags = 0;
  SLRectF rect{0, 0, 0, 0};
  FakeForm* appearance = nullptr;
  // When false, AnnotOpacity returns an error and the opacity below is never handed out.
  bool markup = false;
  float opacity = 1.0f;
};

// The table entries are plain functions with no object to ask, so the set they consult is one
// static shared by the tests. StandIns empties it at its end; an address left behind could match
// an unrelated object later placed at the same spot.
std::set<const void*>& Fakes() {
  static std::set<const void*> fakes;
  return fakes;
}
bool IsFake(const void* p) { return Fakes().count(p) != 0; }

// The tables as they were before the copies went in. Replaced entries pass real handles on through
// these; going through the globals instead would lead straight back to the replaced entry and
// recurse.
void** gRealRead = nullptr;
void** gRealDoc = nullptr;

// Nothing checks that Proc fits the slot: the type named at the call must be the one belonging to
// that slot, or the call is made with the wrong signature.
template <class Proc>
Proc Real(void** table, int slot) {
  return reinterpret_cast<Proc>(table[slot]);
}

FakeForm* FormOf(_PDEXObjectRec* x) { return reinterpret_cast<FakeForm*>(x); }
FakeAnnot* AnnotOf(_PDAnnotRec* a) { return reinterpret_cast<FakeAnnot*>(a); }
// A group handle is the address of its form's flags.
FakeForm* GroupOwner(_PDEXGroupRec* g) {
  return reinterpret_cast<FakeForm*>(reinterpret_cast<char*>(g) - offsetof(FakeForm, groupFlags));
}

_PDEXObjectRec* XAcquire(_PDEXObjectRec* x) {
  return IsFake(x) ? x : Real<PDEXObjectAcquire_Proc>(gRealRead, PDEXObjectAcquire_Slot)(x);
}
void XRelease(_PDEXObjectRec* x) {
  if (!IsFake(x)) Real<PDEXObjectRelease_Proc>(gRealRead, PDEXObjectRelease_Slot)(x);
}
int32_t XCompare(_PDEXObjectRec* a, _PDEXObjectRec* b) {
  if (IsFake(a) || IsFake(b)) return a == b ? 0 : (a < b ? -1 : 1);
  return Real<PDEXObjectCompare_Proc>(gRealRead, PDEXObjectCompare_Slot)(a, b);
}
int32_t XType(_PDEXObjectRec* x, int32_t* type) {
  if (!IsFake(x)) return Real<PDEXObjectGetType_Proc>(gRealRead, PDEXObjectGetType_Slot)(x, type);
  *type = 0;
  return 0;
}
// Unlike XAcquire, the form getters do not pass other handles on: they return 1 and leave the
// output unwritten. So while the copies are installed, only registered forms have a box, matrix,
// content or group.
int32_t FormBBox(_PDEXObjectRec* x, SLRectF* box) {
  if (!IsFake(x)) return 1;
  *box = FormOf(x)->bbox;
  return 0;
}
int32_t FormMatrix(_PDEXObjectRec* x, SLMatrix* m) {
  if (!IsFake(x)) return 1;
  *m = FormOf(x)->matrix;
  return 0;
}
// Hands out a new reference to real content, which the caller can release without using up the one
// the test's ContentW holds.
int32_t FormContent(_PDEXObjectRec* x, _PDEContentRec** out) {
  if (!IsFake(x) || !FormOf(x)->content) return 1;
  *out = Real<PDEContentAcquire_Proc>(gRealRead, PDEContentAcquire_Slot)(FormOf(x)->content);
  return 0;
}
using GroupOut = pdview::calls::OutArg<PDEFormXObjectGetXGroup_Proc, 1>::type;
// Having no group is a success with a null handle, not an error. With a group, the handle points
// into the form itself, so it is valid just as long as the form is.
int32_t FormGroup(_PDEXObjectRec* x, GroupOut** out) {
  if (!IsFake(x)) return 1;
  *out = FormOf(x)->hasGroup ? reinterpret_cast<GroupOut*>(&FormOf(x)->groupFlags) : nullptr;
  return 0;
}
int32_t FormOCMD(_PDEXObjectRec*, _PDOCMDRec** out) {
  *out = nullptr;
  return 0;
}
// The group entries, like the annotation ones further down, do not ask IsFake but read the struct
// at once. Groups come only from FormGroup, which gives out addresses inside registered forms.
_PDEXGroupRec* GroupAcquire(_PDEXGroupRec* g) { return g; }
void GroupRelease(_PDEXGroupRec*) {}
int32_t GroupFlags(_PDEXGroupRec* g, uint8_t* flags) {
  *flags = GroupOwner(g)->groupFlags;
  return 0;
}
int32_t AnnotAppearance(_PDAnnotRec* a, int32_t kind, uint32_t, _PDEXObjectRec** out) {
  if (!IsFake(a) || kind != 0 || !AnnotOf(a)->appearance) return 8;
  *out = reinterpret_cast<_PDEXObjectRec*>(AnnotOf(a)->appearance);
  return 0;
}
_PDAnnotRec* AnnotAcquire(_PDAnnotRec* a) { return a; }
void AnnotRelease(_PDAnnotRec*) {}
int32_t AnnotFlags(_PDAnnotRec* a, int32_t* f) {
  *f = AnnotOf(a)->flags;
  return 0;
}
int32_t AnnotRect(_PDAnnotRec* a, SLRectF* r) {
  *r = AnnotOf(a)->rect;
  return 0;
}
int32_t AnnotState(_PDAnnotRec*, uint32_t* s) {
  *s = static_cast<uint32_t>(-1);
  return 0;
}
int32_t AnnotOpacity(_PDAnnotRec* a, float* o) {
  if (!AnnotOf(a)->markup) return 0x2000A;
  *o = AnnotOf(a)->opacity;
  return 0;
}

// The stand-ins in copies of the two tables, for one test.
class StandIns {
 public:
  // The whole tables are copied, so a slot not replaced below keeps its real function.
  StandIns() : read_(g_PDEReadHFT, g_PDEReadHFT + ZUVIPDEReadSlotCount),
               doc_(g_DocmodelHFT, g_DocmodelHFT + ZUVIDocmodelSlotCount) {
    // Saved before the globals change. Only one StandIns may be alive at a time: a second would
    // save the first one's copy as the real table, and XAcquire would then call itself for a real
    // handle.
    gRealRead = g_PDEReadHFT;
    gRealDoc = g_DocmodelHFT;
    Set(read_, PDEXObjectAcquire_Slot, &XAcquire);
    Set(read_, PDEXObjectRelease_Slot, &XRelease);
    Set(read_, PDEXObjectCompare_Slot, &XCompare);
    Set(read_, PDEXObjectGetType_Slot, &XType);
    Set(read_, PDEFormXObjectGetBBox_Slot, &FormBBox);
    Set(read_, PDEFormXObjectGetMatrix_Slot, &FormMatrix);
    Set(read_, PDEFormXObjectGetContent_Slot, &FormContent);
    Set(read_, PDEFormXObjectGetXGroup_Slot, &FormGroup);
    Set(read_, PDEFormXObjectGetOCMD_Slot, &FormOCMD);
    Set(read_, PDEXGroupAcquire_Slot, &GroupAcquire);
    Set(read_, PDEXGroupRelease_Slot, &GroupRelease);
    Set(read_, PDEXGroupGetFlags_Slot, &GroupFlags);
    Set(read_, PDAnnotGetAppearance_Slot, &AnnotAppearance);
    Set(doc_, PDAnnotAcquire_Slot, &AnnotAcquire);
    Set(doc_, PDAnnotRelease_Slot, &AnnotRelease);
    Set(doc_, PDAnnotGetFlags_Slot, &AnnotFlags);
    Set(doc_, PDAnnotGetRect_Slot, &AnnotRect);
    Set(doc_, PDAnnotGetAppearanceState_Slot, &AnnotState);
    Set(doc_, PDMarkupAnnotGetOpacity_Slot, &AnnotOpacity);
    // The globals now point into the vectors' storage, so the vectors must not be resized while
    // this object lives.
    g_PDEReadHFT = read_.data();
    g_DocmodelHFT = doc_.data();
  }
  ~StandIns() {
    g_PDEReadHFT = gRealRead;
    g_DocmodelHFT = gRealDoc;
    Fakes().clear();
  }
  // A copy's destructor would put the real tables back and empty the set while the first object
  // was still in use.
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  pdview::XObjectW Form(FakeForm* f) {
    Fakes().insert(f);
    return pdview::XObjectW(reinterpret_cast<_PDEXObjectRec*>(f), true);
  }
  // The appearance is registered too, because AnnotAppearance hands it out as a form and the form
  // getters refuse unregistered ones. It must therefore be set on the annotation before this call.
  pdview::AnnotW Annot(FakeAnnot* a) {
    Fakes().insert(a);
    if (a->appearance) Fakes().insert(a->appearance);
    return pdview::AnnotW(reinterpret_cast<_PDAnnotRec*>(a), true);
  }

 private:
  template <class F>
  static void Set(std::vector<void*>& table, int slot, F fn) {
    table[slot] = reinterpret_cast<void*>(fn);
  }
  std::vector<void*> read_;
  std::vector<void*> doc_;
};

using prt::kAll;

pdview::DrawContext ContextOn(const pdview::Ptr<GRenderTarget>& target) {
  return pdview::DrawContext(prt::Service(), target, pdview::OCConfigW(), &kAll);
}

// What drawing the form through stand-ins on a 200 x 200 canvas did.
void DrawRecorded(FakeForm& form, float opacity, Record* record) {
  StandIns standIns;
  const auto xobject = standIns.Form(&form);
  Canvas canvas(200, 200);
  const auto target = prt::RecordingTarget(canvas.target, record);
  auto context = ContextOn(target);
  pdview::FormXObjectView::Draw(context, xobject, opacity, nullptr, nullptr);
}

// The rows pin where opacity starts to count as opaque: 0.92 still takes a layer, 0.93 draws
// straight onto the target. A row with a layer expects no clip rectangle and the directly drawn
// one expects one clip, while the boxes with no usable area expect neither, and no fill.
TEST(FormXObjectViewTest, GroupsOpacityAndBoxes) {
  TestDoc doc(prt::OnePagePdf("1 0 0 rg 0 0 100 100 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  struct Row {
    const char* what;
    bool hasGroup;
    uint8_t flags;
    float opacity;
    SLRectF bbox;
    int layers;  // 0 or 1
    bool isolated, knockout;
    int clipRects, fills;
  } rows[] = {
      {"no group at 0.5", false, 0, 0.5f, {0, 0, 100, 100}, 1, false, false, 0, 1},
      {"no group at 0.92", false, 0, 0.92f, {0, 0, 100, 100}, 1, false, false, 0, 1},
      {"no group at 0.93 draws opaque", false, 0, 0.93f, {0, 0, 100, 100}, 0, false, false, 1, 1},
      {"isolated knockout group", true, 3, 1.0f, {0, 0, 100, 100}, 1, true, true, 0, 1},
      {"knockout group", true, 2, 0.4f, {0, 0, 100, 100}, 1, false, true, 0, 1},
      {"zero-height box", false, 0, 1.0f, {0, 0, 100, 0}, 0, false, false, 0, 0},
      {"NaN box", false, 0, 1.0f, {0, 0, NAN, 100}, 0, false, false, 0, 0},
      {"box outside the bounds", false, 0, 1.0f, {300, 300, 400, 400}, 0, false, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FakeForm form;
    form.bbox = r.bbox;
    form.hasGroup = r.hasGroup;
    form.groupFlags = r.flags;
    form.content = content.get();
    Record record;
    DrawRecorded(form, r.opacity, &record);
    // An ASSERT, because layers[0] is read next and must exist.
    ASSERT_EQ(static_cast<int>(record.layers.size()), r.layers);
    if (r.layers) {
      EXPECT_FLOAT_EQ(record.layers[0].opacity, r.opacity);
      EXPECT_EQ(record.layers[0].isolated, r.isolated);
      EXPECT_EQ(record.layers[0].knockout, r.knockout);
    }
    EXPECT_EQ(record.clipRects, r.clipRects);
    EXPECT_EQ(record.fills, r.fills);
    // Back at 0, whatever was pushed has been popped, also in the rows that paint nothing.
    EXPECT_EQ(record.depth, 0);
  }
}

// A form without content paints nothing: no layer, clip or fill is made
// for it, whatever its group and opacity.
TEST(FormXObjectViewTest, AnEmptyFormOpensNoLayer) {
  TestDoc doc(prt::OnePagePdf(""));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW empty = doc.Content();
  struct Row {
    const char* what;
    bool hasGroup;
    uint8_t flags;
    float opacity;
  } rows[] = {
      {"isolated group", true, 1, 1.0f},
      {"knockout group at 0.4", true, 2, 0.4f},
      {"no group at 0.5", false, 0, 0.5f},
      {"no group, opaque", false, 0, 1.0f},
  };
  for (const Row& r : rows)
    for (const bool hasContent : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (hasContent ? ", no elements" : ", no content"));
      FakeForm form;
      form.hasGroup = r.hasGroup;
      form.groupFlags = r.flags;
      // Two kinds of empty: content that was read but has no elements, and no content at all,
      // where FormContent returns 1.
      form.content = hasContent ? empty.get() : nullptr;
      Record record;
      DrawRecorded(form, r.opacity, &record);
      EXPECT_EQ(record.layers.size(), 0u);
      EXPECT_EQ(record.clipRects, 0);
      EXPECT_EQ(record.fills, 0);
      EXPECT_EQ(record.depth, 0);
    }
}

TEST(FormXObjectViewTest, AFormAlreadyBeingDrawnIsLeftOut) {
  TestDoc doc(prt::OnePagePdf("1 0 0 rg 0 0 100 100 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  StandIns standIns;
  FakeForm form;
  form.content = content.get();
  const auto xobject = standIns.Form(&form);
  Canvas canvas(200, 200);
  Record record;
  const auto target = prt::RecordingTarget(canvas.target, &record);
  auto context = ContextOn(target);
  {
    // Plays the part of an outer draw of the same form, as when a form's content leads back to
    // itself. The scope closes with the block, so the second draw below finds the form free again.
    const pdview::FormScope open(context.Nesting(), xobject.get());
    pdview::FormXObjectView::Draw(context, xobject, 1.0f, nullptr, nullptr);
  }
  EXPECT_EQ(record.fills, 0);
  pdview::FormXObjectView::Draw(context, xobject, 1.0f, nullptr, nullptr);
  EXPECT_EQ(record.fills, 1) << "drawn once it is no longer on the way";
  EXPECT_EQ(record.depth, 0);
  EXPECT_TRUE(context.Nesting().forms.empty());
}

TEST(FormXObjectViewTest, NestingStopsAtItsDepth) {
  TestDoc doc(prt::OnePagePdf("0 g 0 0 10 10 re f"));
  ASSERT_TRUE(doc.ok());
  Canvas canvas(200, 200);
  Record record;
  const auto target = prt::RecordingTarget(canvas.target, &record);
  auto context = ContextOn(target);
  // Held by pointer so the vector can grow without moving an open scope; clear() closes them.
  std::vector<std::unique_ptr<pdview::NestingScope>> levels;
  // One level short of the limit, so the draw that follows takes the last one. After the extra
  // scope further down, the limit is used up and the same draw paints nothing.
  for (int k = 0; k < pdview::kMaxContentNesting - 1; ++k) levels.push_back(std::make_unique<pdview::NestingScope>(context.Nesting()));
  pdview::ContentView::Draw(context, doc.Content(), nullptr, nullptr);
  EXPECT_EQ(record.fills, 1) << "the last level still draws";
  levels.push_back(std::make_unique<pdview::NestingScope>(context.Nesting()));
  pdview::ContentView::Draw(context, doc.Content(), nullptr, nullptr);
  EXPECT_EQ(record.fills, 1) << "one more level does not";
  levels.clear();
  EXPECT_EQ(context.Nesting().depth, 0);
}

// A form drawn under a blend mode: its elements, which set none of their
// own, blend with the backdrop whether the form is drawn straight onto the
// target or through a layer.
TEST(FormXObjectViewTest, ContentBlendsUnderTheFormsBlendMode) {
  TestDoc doc(prt::OnePagePdf("1 0 0 rg 0 0 100 100 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  struct Row {
    const char* what;
    GBlendMode mode;
    bool hasGroup;
    float opacity;
    // Screen gives 1 - (1 - s)(1 - b) per channel: red (1, 0, 0) over blue (0, 0, 1) becomes (1,
    // 0, 1), FF00FF. At 0.5 that is mixed half and half with the blue, so red falls to 7F while
    // blue stays FF. Normal simply covers the blue with red.
    uint32_t expected;  // red screened or not over blue
  } rows[] = {
      {"no group, opaque, Screen", GBlendMode_Screen, false, 1.0f, 0xFFFF00FFu},
      {"no group at 0.5, Screen", GBlendMode_Screen, false, 0.5f, 0xFF7F00FFu},
      {"isolated group, Screen", GBlendMode_Screen, true, 1.0f, 0xFFFF00FFu},
      {"no group, opaque, Normal", GBlendMode_Normal, false, 1.0f, 0xFFFF0000u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StandIns standIns;
    FakeForm form;
    form.hasGroup = r.hasGroup;
    // Set in the rows without a group as well, where it has no effect because FormGroup then
    // returns null.
    form.groupFlags = 1;
    form.content = content.get();
    const auto xobject = standIns.Form(&form);
    Canvas canvas(200, 200);
    canvas.target->Clear(0xFF0000FFu);
    auto context = ContextOn(canvas.target);
    // What the XObject element's graphics state sets before its form is drawn.
    canvas.target->SetBlendMode(r.mode);
    pdview::FormXObjectView::Draw(context, xobject, r.opacity, nullptr, nullptr);
    EXPECT_TRUE(prt::Near(canvas.Pixel(50, 50), r.expected, 3)) << std::hex << canvas.Pixel(50, 50);
    EXPECT_TRUE(prt::Near(canvas.Pixel(150, 150), 0xFF0000FFu)) << "outside the box";
  }
}

// A group's layer covers its box at every transform, also where the page
// space lands on the pixels unchanged (box edges bottom-up on the device).
TEST(FormXObjectViewTest, GroupsDrawAtEveryTransform) {
  TestDoc doc(prt::OnePagePdf("1 0 0 rg 0 0 100 100 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  struct Row {
    const char* what;
    SLMatrix ctm;
    // In device pixels. On the 200-pixel canvas the flip takes y to 200 - y, so the box's middle
    // (50, 50) lands at (50, 150); the one-pixel move takes it to (51, 50).
    int x, y;  // a pixel inside the drawn box
  } rows[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, 50, 50},
      {"flipped", prt::kFlip, 50, 150},
      {"moved by a pixel", {1, 0, 0, 1, 1, 0}, 51, 50},
  };
  // A box with its corners in either order: documents give both.
  const SLRectF boxes[] = {{0, 0, 100, 100}, {0, 100, 100, 0}};
  for (const Row& r : rows) {
    for (const SLRectF& box : boxes)
    for (const bool hasGroup : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (hasGroup ? ", group" : ", no group at 0.5") + ", box from y " +
                   std::to_string(box.y1));
      StandIns standIns;
      FakeForm form;
      form.bbox = box;
      form.hasGroup = hasGroup;
      form.groupFlags = 1;
      form.content = content.get();
      const auto xobject = standIns.Form(&form);
      Canvas canvas(200, 200);
      canvas.target->SetCTM(&r.ctm);
      auto context = ContextOn(canvas.target);
      // Without a group, 0.5 is what calls for a layer, so both kinds of row go through one.
      pdview::FormXObjectView::Draw(context, xobject, hasGroup ? 1.0f : 0.5f, nullptr, nullptr);
      // Opaque red for the group; red at 0.5 over the white canvas leaves green and blue at about
      // half, 7F.
      const uint32_t expected = hasGroup ? 0xFFFF0000u : 0xFFFF7F7Fu;
      EXPECT_TRUE(prt::Near(canvas.Pixel(r.x, r.y), expected, 3)) << std::hex << canvas.Pixel(r.x, r.y);
      // Picks the half of the canvas the box does not reach: y 150 when the box covers 0 to 100, y
      // 50 when the flip has moved it to 100 to 200.
      EXPECT_TRUE(prt::Near(canvas.Pixel(150, r.y == 50 ? 150 : 50), 0xFFFFFFFFu)) << "outside the box";
    }
  }
}

TEST(RenderAnnotTest, VisibilityFlags) {
  TestDoc doc(prt::OnePagePdf("0 g 0 0 10 10 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  struct Row {
    const char* what;
    int32_t flags;
    // 1 draws for printing, which requires the print bit: flags 0 are then left out and 4 is
    // drawn. Flags 36 are 32 + 4, and no view wins over print even here.
    unsigned char drawFlags;
    bool drawn;
  } rows[] = {
      {"plain", 0, 0, true},          {"hidden", 2, 0, false},        {"no view", 32, 0, false},
      {"invisible alone", 1, 0, true}, {"printing without Print", 0, 1, false},
      {"printing with Print", 4, 1, true}, {"no view when printing", 36, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StandIns standIns;
    FakeForm form;
    form.bbox = SLRectF{0, 0, 10, 10};
    form.content = content.get();
    FakeAnnot annot;
    annot.flags = r.flags;
    annot.rect = SLRectF{100, 100, 120, 140};
    annot.appearance = &form;
    const auto handle = standIns.Annot(&annot);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    auto context = ContextOn(target);
    pdview::RenderAnnot(context, handle, 1.0f, 0, 0, r.drawFlags, nullptr, nullptr);
    // The content has a single fill, so 1 means the appearance was drawn exactly once.
    EXPECT_EQ(record.fills, r.drawn ? 1 : 0);
    EXPECT_EQ(record.depth, 0);
  }
}

TEST(RenderAnnotTest, BadBoxesAndMatricesDrawNothing) {
  TestDoc doc(prt::OnePagePdf("0 g 0 0 10 10 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  for (const prt::BadPlacement& r : prt::kBadPlacements) {
    SCOPED_TRACE(r.what);
    StandIns standIns;
    FakeForm form;
    form.bbox = r.bbox;
    form.matrix = r.formMatrix;
    form.content = content.get();
    FakeAnnot annot;
    annot.flags = r.flags;
    annot.rect = r.rect;
    annot.appearance = &form;
    const auto handle = standIns.Annot(&annot);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    auto context = ContextOn(target);
    pdview::RenderAnnot(context, handle, r.zoom, 0, static_cast<PDRotate>(prt::kBadPlacementRotation), 0, nullptr,
                        nullptr);
    EXPECT_EQ(record.fills, 0);
    // Stricter than painting nothing: a bad placement must be turned down before the target's
    // state is touched. The final depth would be 0 even after a push and a pop, so the greatest
    // depth is checked instead.
    EXPECT_TRUE(record.concats.empty());
    EXPECT_EQ(record.maxDepth, 0);
  }
}

TEST(RenderAnnotTest, PlacementRotationZoomAndOpacity) {
  TestDoc doc(prt::OnePagePdf("0 g 0 0 10 10 re f"));
  ASSERT_TRUE(doc.ok());
  const pdview::ContentW content = doc.Content();
  // The scales are 20 / 10 = 2 and 40 / 10 = 4, and the offset is the rectangle's lower corner:
  // (10, 10) goes to (2 * 10 + 100, 4 * 10 + 100) = (120, 140).
  const SL::Matrix place(2, 0, 0, 4, 100, 100);  // [0 0 10 10] onto [100 100 120 140]
  // The adjusting matrix comes before the placement and must leave the corner (100, 140) where it
  // is. Turned by 90: x = -140 + 240 = 100, y = 100 + 40 = 140. Halved at zoom 2: x = 50 + 50 =
  // 100, y = 70 + 70 = 140. At zoom 0.5 there is no such matrix, so the annotation shrinks with
  // the page.
  struct Row {
    const char* what;
    int32_t flags;
    float zoom;
    // The two turns add up: 90 + 270 is a full turn, which yields an identity matrix that is still
    // concatenated and so still has its place in the list.
    PDRotate page, view;
    std::vector<SL::Matrix> concats;  // before the appearance's own matrix
  } rows[] = {
      {"plain", 0, 1.0f, 0, 0, {place}},
      {"NoRotate, turns cancel out", 16, 1.0f, 90, 270, {SL::Matrix(1, 0, -0, 1, 0, 0), place}},
      // 90 degrees about the upper-left corner (100, 140).
      {"NoRotate on a turned page", 16, 1.0f, 90, 0, {SL::Matrix(0, 1, -1, 0, 240, 40), place}},
      // Half scale about the upper-left corner at zoom 2.
      {"NoZoom zoomed in", 8, 2.0f, 0, 0, {SL::Matrix(0.5f, 0, 0, 0.5f, 50, 70), place}},
      {"NoZoom zoomed out", 8, 0.5f, 0, 0, {place}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StandIns standIns;
    FakeForm form;
    form.bbox = SLRectF{0, 0, 10, 10};
    form.content = content.get();
    FakeAnnot annot;
    annot.flags = r.flags;
    annot.rect = SLRectF{100, 100, 120, 140};
    annot.appearance = &form;
    const auto handle = standIns.Annot(&annot);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    auto context = ContextOn(target);
    // The view's turn is passed before the page's, the reverse of their order in Row.
    pdview::RenderAnnot(context, handle, r.zoom, r.view, r.page, 0, nullptr, nullptr);
    // At least as many, not exactly: the appearance's own matrix, and whatever its content
    // concatenates, may follow the ones listed.
    ASSERT_GE(record.concats.size(), r.concats.size());
    for (std::size_t k = 0; k < r.concats.size(); ++k) {
      const SL::Matrix got(record.concats[k]);
      const SL::Matrix& want = r.concats[k];
      EXPECT_NEAR(got.a, want.a, 1e-4);
      EXPECT_NEAR(got.b, want.b, 1e-4);
      EXPECT_NEAR(got.c, want.c, 1e-4);
      EXPECT_NEAR(got.d, want.d, 1e-4);
      EXPECT_NEAR(got.h, want.h, 1e-3);
      EXPECT_NEAR(got.v, want.v, 1e-3);
    }
    EXPECT_TRUE(record.layers.empty()) << "an opaque annotation takes no layer";
  }
  {
    // A markup annotation's CA is not applied over its appearance, which
    // carries its own transparency: no layer.
    StandIns standIns;
    FakeForm form;
    form.bbox = SLRectF{0, 0, 10, 10};
    form.content = content.get();
    FakeAnnot annot;
    annot.rect = SLRectF{100, 100, 120, 140};
    annot.appearance = &form;
    // Needed along with the opacity: without it AnnotOpacity fails and the 0.5 is never seen. A
    // form drawn at 0.5 does open a layer, as the first test shows, so an empty layer list means
    // the value was not applied.
    annot.markup = true;
    annot.opacity = 0.5f;
    const auto handle = standIns.Annot(&annot);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    auto context = ContextOn(target);
    pdview::RenderAnnot(context, handle, 1.0f, 0, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(record.layers.empty());
    EXPECT_FALSE(record.concats.empty()) << "the appearance is still drawn";
  }
  {
    // No appearance, or a box without height: nothing drawn, nothing pushed.
    StandIns standIns;
    FakeForm flat;
    flat.bbox = SLRectF{0, 0, 10, 0};
    flat.content = content.get();
    // The second one keeps its null appearance, for which AnnotAppearance returns 8.
    FakeAnnot withFlat, without;
    withFlat.rect = without.rect = SLRectF{100, 100, 120, 140};
    withFlat.appearance = &flat;
    const auto a = standIns.Annot(&withFlat);
    const auto b = standIns.Annot(&without);
    Canvas canvas(200, 200);
    Record record;
    const auto target = prt::RecordingTarget(canvas.target, &record);
    auto context = ContextOn(target);
    pdview::RenderAnnot(context, a, 1.0f, 0, 0, 0, nullptr, nullptr);
    pdview::RenderAnnot(context, b, 1.0f, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(record.fills, 0);
    // Both annotations draw into the same record, so one check covers the two.
    EXPECT_EQ(record.maxDepth, 0);
  }
}

}  // namespace
