// The multi-select tool and selection over a group of the fixture page's
// objects, whose edits run the page-element commands, fed input events as
// a view hands them on; each gesture is one undo step.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cmath>

#include "CanvasSupport.h"
#include "EditCoreService.h"
#include "MultiSelectInputHandler.h"
#include "MultiSelectSelection.h"
#include "ViewSupport.h"
#include "bl/BLService.h"
#include "bl/BLProperties.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace {

using ect::BoxOf;
using ect::CodeOf;
using ect::EditView;
using ect::MatrixOf;
using ect::Ptr;
using ect::TestObject;
using ect::UndoDepth;
using edit::EditObjects;

constexpr uint32_t kCommand = kBLInputFlagCommand;
constexpr float kPi = 3.14159265f;

// Records what a module's select-edit-object service is asked to take out.
class RemovalService : public SOImpl::CppBLSelectEditObjectServiceBase<RemovalService> {
 public:
  // Answers that the object got selected and leaves the input handler out-value untouched. A test
  // that goes on to use that handler has to supply one here.
  int32_t SelectObject(BLDocumentView*, EditCoreObject*, bool, BLInputHandler**, bool* selected) {
    *selected = true;
    return SOResult::kOk;
  }
  // Reports that there is nothing to extract and writes no composite, so the out-value stays as
  // the caller set it.
  int32_t ExtractSelectedCompositeEditObjects(BLDocumentView*, EditCoreObject*, BLCompositeEditObject**) {
    return SOResult::kNotPresent;
  }
  // Stores the bare pointer without taking a reference. The pointers serve only for comparing
  // identity, so the test has to keep the objects alive itself.
  int32_t RemoveObjectFromSelection(BLDocumentView*, EditCoreObject* object) {
    removed.push_back(object);
    return SOResult::kOk;
  }
  std::vector<EditCoreObject*> removed;
};

// Absolute, inclusive tolerance. A NaN on either side compares false, so an expected match fails
// on NaN, but an expected mismatch would pass.
bool Near(float a, float b, float eps = 1e-3f) { return std::fabs(a - b) <= eps; }

// The fixture's first path (10..50 both ways) and its image (200..300),
// grouped; the view shows the page upright at scale 1, y down.
class MultiSelectTool : public ect::FixturePage {
 protected:
  // Order matters: the base fixture opens the document and fills `elements`, the group is made
  // from those elements, and Build() needs the document, the group and the view.
  void SetUp() override {
    FixturePage::SetUp();
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    type = ect::Atom("MultiSelectToolTestType");
    // The order fixes the indexes the tests rely on: group[0] is the path, elements[0], and
    // group[1] is the image, elements[3].
    for (int i : {0, 3}) {
      auto object = TestObject::Make(document, 0, elements[size_t(i)], type);
      // Makes a committed edit run the page-element commands, so that boxes, the undo depth and
      // saved files show it.
      TestObject::Of(object)->useElementCommands = true;
      group.push_back(object);
    }
    view = EditView::Make(document);
    // `stub` is a bare pointer into the object `view` owns. Whoever replaces `view` must fetch
    // `stub` again, as the test with the horizontal line does.
    stub = EditView::Of(view);
    stub->flipped = true;
    Build();
  }
  void TearDown() override {
    // `tool` is null if SetUp stopped before Build(). One test terminates the tool itself, so
    // Terminate() has to stand a second call.
    if (tool) tool->Terminate();
  }
  // Makes a new transformer and a new tool over the current document, group and view. Tests call
  // it again after a gesture that finished the tool, or to start from an untouched transform. It
  // undoes nothing in the document. It returns void because ASSERT_EQ needs that, and a failure
  // there leaves only this method, not its caller.
  void Build() {
    transformer = boost::make_shared<edit::MultiSelectTransformer>(document, 0,
                                                                   boost::make_shared<EditObjects>(group), nullptr);
    tool = Ptr<BLInputHandler>::Attach(
        static_cast<BLInputHandler*>(MultiSelectInputHandler::CreateInstance().Detach()));
    // The tool gets the address of the shared pointer, not of the transformer itself. The
    // selection is set up in the same way.
    ASSERT_EQ(tool->Initialize(view.get(), &transformer), SOResult::kOk);
  }
  // Feeds one event to the tool and returns whether it was handled. `handled` starts as false, so
  // a finished or terminated tool, which leaves the value alone, reads as not handled. The call
  // itself must succeed; a test that expects an error calls HandleEvent directly. The parameter
  // `type` hides the fixture's member of that name.
  bool Send(uint32_t type, uint32_t button, int x, int y, uint32_t flags = 0) {
    const BLInputEvent event{type, button, x, y, flags};
    bool handled = false;
    EXPECT_EQ(tool->HandleEvent(&event, &handled), SOResult::kOk);
    return handled;
  }
  bool Press(int x, int y, uint32_t flags = 0) { return Send(kBLInputButtonDown, kBLInputLeftButton, x, y, flags); }
  bool Move(int x, int y, uint32_t flags = 0) { return Send(kBLInputPointerMove, 0, x, y, flags); }
  bool Release(int x, int y, uint32_t flags = 0) { return Send(kBLInputButtonUp, kBLInputLeftButton, x, y, flags); }
  // For key events the button field carries the key code, and for Command() the atom of the
  // command's name. Neither has a pointer position, so both coordinates are 0.
  bool Key(uint32_t type, uint32_t code) { return Send(type, code, 0, 0); }
  bool Command(const char* name) { return Send(kBLInputCommand, ect::Atom(name), 0, 0); }
  bool Finished() {
    bool finished = false;
    tool->IsFinished(&finished);
    return finished;
  }
  // A view point of a page point.
  SLPointI ViewOf(float x, float y) const {
    // The result is in whole view units, so a fraction in the mapped point is lost. Angles and
    // distances built from it are therefore only approximate.
    SLPointI out{0, 0};
    const SLPointF p{x, y};
    stub->MapPointToDevice(0, &p, &out);
    return out;
  }
  // Both boxes are read from the page element at each call. To compare before and after an edit, a
  // test has to copy the box first. They refer to the fixture's own elements, even when a test has
  // put another document in `document`.
  SL::RectF ImageBox() const { return BoxOf(elements[3].get()); }
  SL::RectF PathBox() const { return BoxOf(elements[0].get()); }
  int PageElements() const { return int(ect::ElementsOf(document, 0).size()); }

  // Saves a copy, checks it with qpdf and gives its path.
  std::string Saved(const std::string& tag) {
    // The tag is the only part of the file name that varies, so two saves with the same tag share
    // one file.
    const std::string out = mlt::WorkFolder() + "/multiselect-" + tag + ".pdf";
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    // `params` borrows the buffer of `wide`, which therefore has to live until Save has returned.
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    // The qpdf program has to be present. It exits with 0 only when it finds neither errors nor
    // warnings, and its output goes into the failure message.
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << tag << ": " << text;
    return out;
  }

  uint32_t type = 0;
  EditObjects group;
  Ptr<BLDocumentView> view;
  EditView* stub = nullptr;
  edit::MultiSelectTransformerPtr transformer;
  Ptr<BLInputHandler> tool;
};

TEST_F(MultiSelectTool, TheToolsFace) {
  unsigned name = 0;
  EXPECT_EQ(tool->GetToolName(&name), SOResult::kOk);
  EXPECT_EQ(name, ect::Atom("Edit"));
  EXPECT_EQ(CodeOf([&] { return tool->GetToolName(nullptr); }), SOResult::kInvalidArgument);
  bool flag = true;
  // These optional calls answer kNotPresent, which differs from the kInvalidArgument given for a
  // null argument.
  EXPECT_EQ(CodeOf([&] { return tool->Removed(&flag); }), SOResult::kNotPresent);
  EXPECT_EQ(CodeOf([&] { return tool->RestoreSelection(); }), SOResult::kNotPresent);
  // A second tool that is never successfully initialized: a null transformer, a null view and a
  // null event are each refused as an invalid argument.
  auto fresh = Ptr<BLInputHandler>::Attach(
      static_cast<BLInputHandler*>(MultiSelectInputHandler::CreateInstance().Detach()));
  EXPECT_EQ(CodeOf([&] { return fresh->Initialize(view.get(), nullptr); }), SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return fresh->Initialize(nullptr, &transformer); }), SOResult::kInvalidArgument);
  EXPECT_EQ(CodeOf([&] { return fresh->HandleEvent(nullptr, &flag); }), SOResult::kInvalidArgument);
}

// Where a press lands decides the gesture: the corners' scale zones first,
// then the objects, then the corners' rotate zones.
TEST_F(MultiSelectTool, PressZones) {
  // The group's frame spans 10..300 both ways, the union of the path's and the image's boxes, so
  // its corners are not all corners of an object. The top-left one lies on empty page.
  const SLPointI topRight = ViewOf(300, 300);
  const SLPointI topLeft = ViewOf(10, 300);
  const SLPointI bottomLeft = ViewOf(10, 10);
  const struct {
    const char* what;
    int x, y;
    BL::TransformType operation;
    bool finished;
  } cases[] = {
      {"6 px right of the top-right corner", topRight.x + 6, topRight.y, BL::kTransformScale, false},
      {"7 px right of the top-right corner", topRight.x + 7, topRight.y, BL::kTransformRotate, false},
      {"15 px left of the top-left corner, off the objects", topLeft.x - 15, topLeft.y, BL::kTransformRotate, false},
      {"15 px right of the bottom-left corner, on the path", bottomLeft.x + 15, bottomLeft.y, BL::kTransformMove,
       false},
      {"in the frame, on no object, far from the corners", 150, 642, BL::kTransformNone, true},
      {"21 px above the top-right corner", topRight.x, topRight.y - 21, BL::kTransformNone, true},
  };
  for (const auto& c : cases) {
    // Each case needs its own tool, because two of the presses finish it and a finished tool
    // ignores the next press.
    Build();
    const bool handled = Press(c.x, c.y);
    EXPECT_EQ(transformer->GetOperationType(), c.operation) << c.what;
    EXPECT_EQ(Finished(), c.finished) << c.what;
    EXPECT_EQ(handled, !c.finished) << c.what;
    // Ends the gesture the press began, so that no operation is left open when the next Build()
    // replaces the tool.
    if (!c.finished) Release(c.x, c.y);
  }
  // A finished tool handles nothing and leaves the out-value alone.
  const BLInputEvent move{kBLInputPointerMove, 0, 250, 542, 0};
  // The tool is still the one from the last case, so the last row has to be one that finishes it.
  // Starting from true shows that the value was not written; a tool that cleared it would fail
  // here.
  bool handled = true;
  EXPECT_EQ(tool->HandleEvent(&move, &handled), SOResult::kOk);
  EXPECT_TRUE(handled);
}

TEST_F(MultiSelectTool, DragMovesTheGroupAsOneUndoStep) {
  // Copied before the drag, since ImageBox() and PathBox() follow the elements.
  const SL::RectF image = ImageBox(), path = PathBox();
  const unsigned depth = UndoDepth(document);
  // Command held while dragging turns snapping off; held on the press it
  // would take the object out of the group.
  ASSERT_TRUE(Press(250, 542));
  EXPECT_EQ(transformer->GetOperationType(), BL::kTransformMove);
  EXPECT_TRUE(Move(255, 537, kCommand));
  // The count after a real move serves as the base. The next move returns to the press point, so
  // it must add no repaint.
  const int invalidations = stub->invalidations;
  // Back on the start point: nothing moves, nothing is repainted.
  EXPECT_TRUE(Move(250, 542, kCommand));
  EXPECT_EQ(stub->invalidations, invalidations);
  // From the press at (250, 542) this is 20 to the right and 30 up on the screen. The view's y
  // runs down, so on the page it is +20 and +30. The position is measured from the press, so the
  // earlier moves do not add up.
  EXPECT_TRUE(Move(270, 512, kCommand));
  EXPECT_TRUE(Release(270, 512, kCommand));
  // Three moves and a release give one step; a commit at each move would give more.
  EXPECT_EQ(UndoDepth(document), depth + 1);
  EXPECT_EQ(ImageBox(), SL::RectF(image.x1 + 20, image.y1 + 30, image.x2 + 20, image.y2 + 30));
  EXPECT_EQ(PathBox(), SL::RectF(path.x1 + 20, path.y1 + 30, path.x2 + 20, path.y2 + 30));
  EXPECT_TRUE(Near(transformer->GetTransform().h, 20) && Near(transformer->GetTransform().v, 30));
  // Saved before the Undo below, so the file holds the moved state.
  const std::string moved = Saved("moved");
  // Read back, the image sits at its new place.
  {
    // The inner block releases the second document before the first one is undone.
    const auto reopened = mlt::Open(moved);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(BoxOf(ect::ElementsOf(reopened, 0)[3].get()), ImageBox());
  }
  document->Undo();
  EXPECT_EQ(ImageBox(), image);
  EXPECT_EQ(PathBox(), path);
  document->Redo();
  EXPECT_EQ(ImageBox().Left(), image.Left() + 20);
}

TEST_F(MultiSelectTool, TheTopRightCornerScalesAboutTheBottomLeft) {
  // Dragged to twice the width and 1.5 times the height: the smaller factor.
  const SLPointI corner = ViewOf(300, 300);
  // The frame is 290 wide and high, so the target is the page point (590, 445): factor 2 across
  // and 1.5 up.
  const SLPointI to = ViewOf(10 + 2 * 290, 10 + 1.5f * 290);
  ASSERT_TRUE(Press(corner.x, corner.y));
  ASSERT_EQ(transformer->GetOperationType(), BL::kTransformScale);
  EXPECT_TRUE(Move(to.x, to.y));
  // Scaling by 1.5 about (10, 10) leaves that point fixed only with an offset of 10 - 1.5 * 10 =
  // -5, the value expected in h and v.
  const SL::Matrix m = transformer->GetOperationTransform();
  EXPECT_TRUE(Near(m.a, 1.5f) && Near(m.d, 1.5f) && Near(m.h, -5.0f) && Near(m.v, -5.0f))
      << m.a << " " << m.d << " " << m.h << " " << m.v;
  Release(to.x, to.y);
  EXPECT_EQ(UndoDepth(document), 1u);
  // With x' = 1.5x - 5 the image's 200..300 becomes 295..445, and the path's 10..50 becomes
  // 10..70.
  EXPECT_TRUE(Near(ImageBox().Left(), 295.0f) && Near(ImageBox().Right(), 445.0f));
  EXPECT_TRUE(Near(PathBox().Left(), 10.0f) && Near(PathBox().Right(), 70.0f));
  Saved("scaled");
}

TEST_F(MultiSelectTool, AScaleThroughZeroKeepsAFactorWithAnInverse) {
  const SLPointI corner = ViewOf(300, 300);
  // The raw factor is the distance from the fixed corner over 290. At (10, 10) it is 0, raised to
  // kMinScale. At (9, 9) it is -1/290, about -0.003, which is pushed out to -kMinScale with its
  // sign kept. At (-280, -280) it is -290/290 = -1 and passes unchanged.
  const struct {
    const char* what;
    SLPointI to;
    float factor;
  } cases[] = {
      {"onto the fixed corner", ViewOf(10, 10), MultiSelectInputHandler::kMinScale},
      {"past the fixed corner", ViewOf(9, 9), -MultiSelectInputHandler::kMinScale},
      {"far past it", ViewOf(-280, -280), -1.0f},
  };
  for (const auto& c : cases) {
    Build();
    ASSERT_TRUE(Press(corner.x, corner.y));
    Move(c.to.x, c.to.y);
    EXPECT_TRUE(Near(transformer->GetOperationTransform().a, c.factor)) << c.what;
    Release(c.to.x, c.to.y);
    SL::Matrix inverse;
    // A factor of 0 would make the matrix singular and the group could not be scaled back. Both
    // the transformer's matrix and the one written to the image are checked.
    EXPECT_TRUE(transformer->GetTransform().Invert(&inverse)) << c.what;
    EXPECT_TRUE(MatrixOf(elements[3].get()).Invert(&inverse)) << c.what;
    // Build() renews only the transformer and the tool. Without this the next case would start
    // from elements already scaled down, and the corner would no longer be at (300, 300).
    document->Undo();
  }
  // A huge or undefined pointer leaves the committed transform sound.
  Build();
  ASSERT_TRUE(Press(corner.x, corner.y));
  // The pointer sits at the ends of the int range, where a difference from the press point taken
  // in int could overflow.
  Move(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
  Release(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
  SL::Matrix inverse;
  EXPECT_TRUE(transformer->GetTransform().Invert(&inverse));
  EXPECT_TRUE(std::isfinite(ImageBox().Left()));
}

// A group without height (one horizontal line) gives a scale no factor to
// read: its corner dragged anywhere leaves it as it was.
TEST_F(MultiSelectTool, AGroupWithoutHeightIsNotScaled) {
  // A line of width 0 from (10, 10) to (300, 10), so that the stroke adds no height to the box.
  const std::string content = "0 w 0 0 1 RG 10 10 m 300 10 l S";
  document = mlt::Open(mlt::WriteFile("multiselect-line.pdf", mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Line) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  })));
  ASSERT_TRUE(document);
  const auto line = ect::ElementsOf(document, 0);
  ASSERT_EQ(line.size(), 1u);
  const SL::RectF box = BoxOf(line[0].get());
  // Replaces the path and the image; from here on the fixture's `elements` belong to the earlier
  // document and are not used.
  group = {TestObject::Make(document, 0, line[0], type)};
  TestObject::Of(group[0])->useElementCommands = true;
  // The old tool works on the old view, so it is ended before that view is replaced and Build()
  // makes a new tool.
  tool->Terminate();
  view = EditView::Make(document);
  stub = EditView::Of(view);
  stub->flipped = true;
  Build();
  const SL::RectF r = transformer->GetUserSpaceRect();
  // Checks the premise: if the box had a height after all, the rest of the test would not exercise
  // the case without one.
  ASSERT_LE(std::fabs(r.Top() - r.Bottom()), 0.0001f) << r.Top() << " " << r.Bottom();
  // Without height, the right end of the line is the frame's top and bottom right corner at once.
  const SLPointI corner = ViewOf(300, 10);
  ASSERT_TRUE(Press(corner.x, corner.y));
  ASSERT_EQ(transformer->GetOperationType(), BL::kTransformScale);
  Move(corner.x + 200, corner.y - 150);
  // Dividing by the height would give an infinity or a NaN. The check comes before the release,
  // while the operation is still open.
  EXPECT_TRUE(std::isfinite(transformer->GetOperationTransform().a));
  Release(corner.x + 200, corner.y - 150);
  SL::Matrix inverse;
  EXPECT_TRUE(transformer->GetTransform().Invert(&inverse));
  // Compared exactly, not within a tolerance: the line's box must not change at all.
  EXPECT_EQ(BoxOf(line[0].get()), box);
  EXPECT_TRUE(Near(transformer->GetTransform().a, 1.0f) && Near(transformer->GetTransform().d, 1.0f));
}

// Command held on a press that meets no object of the group is a plain
// press: here inside the frame, away from the objects and the corners, it
// finishes the tool and takes nothing out.
TEST_F(MultiSelectTool, ACommandPressOnNoObjectIsAPlainPress) {
  // The press meets no object, so Command has nothing to take out. The count of 2 below shows that
  // the group is still whole.
  EXPECT_FALSE(Press(150, 642, kCommand));
  EXPECT_TRUE(Finished());
  EXPECT_EQ(transformer->GetObjects()->size(), 2u);
  Build();
  // On a corner's scale zone it scales, as without Command.
  const SLPointI topRight = ViewOf(300, 300);
  EXPECT_TRUE(Press(topRight.x + 6, topRight.y, kCommand));
  EXPECT_EQ(transformer->GetOperationType(), BL::kTransformScale);
  Release(topRight.x + 6, topRight.y);
  EXPECT_EQ(transformer->GetObjects()->size(), 2u);
}

TEST_F(MultiSelectTool, CommandRotationStepsBy45Degrees) {
  const SLPointI corner = ViewOf(10, 300);
  // The point is 15 view points left of the top-left corner, in its rotate zone, because a press
  // in the scale zone would scale instead.
  ASSERT_TRUE(Press(corner.x - 15, corner.y, kCommand));
  ASSERT_EQ(transformer->GetOperationType(), BL::kTransformRotate);
  // About the centre (155, 155): the corner's angle plus about 50 degrees.
  const SL::PointF o = transformer->GetRotationOrigin();
  // The corner lies at (-145, 145) from the centre, so `start` is 135 degrees and the pointer goes
  // to about 185.
  const float start = std::atan2(300 - o.y, 10 - o.x);
  const float angle = start + 50 * kPi / 180;
  const SLPointI to = ViewOf(o.x + 100 * std::cos(angle), o.y + 100 * std::sin(angle));
  EXPECT_TRUE(Move(to.x, to.y, kCommand));
  // A turn of about 50 degrees is nearer to 45 than to 90, so the step gives pi/4. The result is a
  // rounded step, so the tolerance can be tight although the pointer lies on whole view points.
  EXPECT_TRUE(Near(transformer->GetRotation_PropertyTest(), kPi / 4, 1e-4f)) << transformer->GetRotation_PropertyTest();
  // The same point without Command: the rotation must leave the 45 degree step at once, which
  // shows that the flag is read from each move and not kept from the press.
  EXPECT_TRUE(Move(to.x, to.y));
  EXPECT_FALSE(Near(transformer->GetRotation_PropertyTest(), kPi / 4, 1e-2f));
  Release(to.x, to.y);
  EXPECT_EQ(UndoDepth(document), 1u);
}

TEST_F(MultiSelectTool, ArrowsMoveTenViewPixels) {
  const SL::RectF image = ImageBox();
  // Code 124 is the right arrow, 123 the left, 125 the down and 126 the up arrow, as on a Mac
  // keyboard.
  EXPECT_TRUE(Key(kBLInputKeyDown, 124));
  EXPECT_TRUE(Near(ImageBox().Left(), image.Left() + 10));
  // Up on the screen is up on the page.
  EXPECT_TRUE(Key(kBLInputKeyDown, 126));
  EXPECT_TRUE(Near(ImageBox().Bottom(), image.Bottom() + 10));
  EXPECT_EQ(UndoDepth(document), 2u);
  // The step is fixed in view units, so at scale 2 ten of them are 5 page points. Going left from
  // +10 leaves the image at +5.
  stub->scale = 2.0f;
  EXPECT_TRUE(Key(kBLInputKeyDown, 123));
  EXPECT_TRUE(Near(ImageBox().Left(), image.Left() + 5));
  // A key the tool does not know is reported as not handled, so the view can use it elsewhere.
  EXPECT_FALSE(Key(kBLInputKeyDown, 0));
  // A refused change moves nothing but the key is used all the same.
  stub->refused = {405};
  EXPECT_TRUE(Key(kBLInputKeyDown, 125));
  EXPECT_TRUE(Near(ImageBox().Left(), image.Left() + 5));
  EXPECT_EQ(UndoDepth(document), 3u);
  // Three accepted presses need three undos. Had the refused press left a step of its own, the
  // image would not be back at its start.
  document->Undo();
  document->Undo();
  document->Undo();
  EXPECT_EQ(ImageBox(), image);
}

TEST_F(MultiSelectTool, ManyArrowPressesStayOneStepEach) {
  // With the element commands off, the test looks at the transformer and at the objects' own count
  // of applied transforms instead of the page.
  for (auto& object : group) TestObject::Of(object)->useElementCommands = false;
  constexpr int kPresses = 10000;
  for (int i = 0; i < kPresses; ++i) Key(kBLInputKeyDown, 124);
  // 10000 presses of 10 add up to 100000. The tolerance of 1 leaves room for float rounding over
  // that many additions.
  EXPECT_TRUE(Near(transformer->GetTransform().h, 10.0f * kPresses, 1.0f));
  EXPECT_EQ(TestObject::Of(group[0])->applied, kPresses);
}

TEST_F(MultiSelectTool, AThousandObjectsMoveAsOneStep) {
  constexpr int kObjects = 1000;
  group.clear();
  // The page has far fewer elements than that, so the index wraps around and many objects share an
  // element. The element commands are not switched on for these objects.
  for (int i = 0; i < kObjects; ++i)
    group.push_back(TestObject::Make(document, 0, elements[size_t(i % elements.size())], type));
  Build();
  const unsigned depth = UndoDepth(document);
  EXPECT_TRUE(Key(kBLInputKeyDown, 124));
  EXPECT_EQ(UndoDepth(document), depth + 1);
  // Each object gets the transform once, even where another object stands for the same element.
  for (const auto& object : group) EXPECT_EQ(TestObject::Of(object)->applied, 1);
}

TEST_F(MultiSelectTool, ForwardDeleteOnKeyUpDeletesTheGroup) {
  const int before = PageElements();
  // The key going down is left unhandled and deletes nothing; the work waits for the key going up.
  EXPECT_FALSE(Key(kBLInputKeyDown, 117));
  EXPECT_EQ(PageElements(), before);
  EXPECT_TRUE(Key(kBLInputKeyUp, 117));
  EXPECT_TRUE(Finished());
  EXPECT_EQ(PageElements(), before - 2);
  EXPECT_EQ(UndoDepth(document), 1u);
  // The view is asked for permission once for the whole group, not once for each object.
  EXPECT_EQ(stub->permissionRequests, std::vector<int>{302});
  Saved("deleted");
  document->Undo();
  EXPECT_EQ(PageElements(), before);
  // After the undo the image is back at index 3 and is the same page element as before, not just
  // one with an equal count.
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(ect::ElementsOf(document, 0)[3].get(), elements[3].get()));
}

TEST_F(MultiSelectTool, CutAsksForDeletionOnlyOnceCopyingIsAllowed) {
  stub->refused = {306};
  const int before = PageElements();
  EXPECT_TRUE(Command("Cut"));
  // The refusal for copying ends the cut at once: the second request is not made, the page is
  // unchanged, and the tool stays usable for the commands below.
  EXPECT_EQ(stub->permissionRequests, std::vector<int>{306});
  EXPECT_EQ(PageElements(), before);
  EXPECT_FALSE(Finished());
  // Only 302 is refused now. Delete does no copying, so this is the refusal that stops it.
  stub->refused = {302};
  stub->permissionRequests.clear();
  EXPECT_TRUE(Command("Delete"));
  EXPECT_EQ(PageElements(), before);
  // Paste is not one of the tool's commands, so it comes back as not handled.
  EXPECT_FALSE(Command("Paste"));
  stub->refused.clear();
  stub->permissionRequests.clear();
  EXPECT_TRUE(Command("Cut"));
  // The order of the two requests is part of the check: copying first, deletion second.
  EXPECT_EQ(stub->permissionRequests, (std::vector<int>{306, 302}));
  EXPECT_EQ(PageElements(), before - 2);
  EXPECT_TRUE(Finished());
}

TEST_F(MultiSelectTool, CommandClickTakesOneOfTwoOut) {
  const auto service = SP::GetServiceAs<EditCoreService>("EditCoreService");
  ASSERT_TRUE(service);
  const auto removal = Ptr<BLSelectEditObjectService>::Attach(
      static_cast<BLSelectEditObjectService*>(RemovalService::CreateInstance().Detach()));
  // Valid as long as `removal` holds the service, which is until the end of the test.
  auto* module = static_cast<RemovalService*>(removal.get());
  // Registered under the type the fixture's objects were made with, since the lookup goes by type.
  ASSERT_EQ(service->RegisterSelectEditObjectService(type, removal.get()), SOResult::kOk);
  const SLPointI onPath = ViewOf(30, 30);
  EXPECT_TRUE(Press(onPath.x, onPath.y, kCommand));
  // Unregistered before the checks: an ASSERT that fails leaves the test, and the service would
  // otherwise stay registered for later tests.
  service->UnregisterSelectEditObjectService(type);
  EXPECT_TRUE(Finished());
  ASSERT_EQ(module->removed.size(), 1u);
  // The press was on the path, group[0], yet the object handed to the service is the other one,
  // group[1].
  EXPECT_EQ(module->removed[0], group[1].get());
  EXPECT_EQ(transformer->GetObjects()->size(), 1u);
  // Changing the selection does not edit the document, so there is no undo step.
  EXPECT_EQ(UndoDepth(document), 0u);
}

TEST_F(MultiSelectTool, RightReleaseOnTheGroupOpensTheTransformMenu) {
  // The press of the right button is not handled; the menu opens on the release.
  EXPECT_FALSE(Send(kBLInputButtonDown, kBLInputRightButton, 250, 542));
  EXPECT_TRUE(Send(kBLInputButtonUp, kBLInputRightButton, 250, 542));
  ASSERT_EQ(stub->menus.size(), 1u);
  EXPECT_EQ(stub->menus[0].name, ect::Atom("Transform"));
  // 31 has the five lowest bits set, so all five of those operation flags are offered.
  EXPECT_EQ(stub->menus[0].operations, 31u);
  // The same release on a point inside the frame but on no object is not handled.
  EXPECT_FALSE(Send(kBLInputButtonUp, kBLInputRightButton, 150, 642));
}

TEST_F(MultiSelectTool, ObjectsDeletedMidOperationLeaveNoCrash) {
  ASSERT_TRUE(Press(250, 542));
  Move(260, 532, kCommand);
  // The image goes from the page while the drag runs: the commit moves the
  // path, and the image's refusal reaches the view as the tool's error.
  DeleteElementParams gone{document, 0, elements[3]};
  // Runs straight on the document, past the tool, so the transformer still holds the image's
  // object and does not learn of the deletion beforehand.
  document->Do(ect::Atom("DeleteElement"), &gone, nullptr);
  Move(270, 522, kCommand);
  const BLInputEvent release{kBLInputButtonUp, kBLInputLeftButton, 270, 522, 0};
  // Send() expects success, so the release that should fail is passed to HandleEvent directly.
  bool handled = false;
  EXPECT_NE(CodeOf([&] { return tool->HandleEvent(&release, &handled); }), SOResult::kOk);
  // The drag went 20 to the right, so the path's left edge goes from 10 to 30: one object's
  // failure does not hold back the other.
  EXPECT_TRUE(Near(PathBox().Left(), 30.0f));
  EXPECT_EQ(PageElements(), 3);
  // TearDown terminates the tool again after this.
  tool->Terminate();
  // A terminated tool has no view to work on.
  EXPECT_FALSE(Press(250, 542));
}

// The selection over the same transformer.
class MultiSelectDrawing : public MultiSelectTool {
 protected:
  // The base SetUp comes first because Init() needs its document and transformer.
  void SetUp() override {
    MultiSelectTool::SetUp();
    selection = Ptr<BLSelection>::Attach(static_cast<BLSelection*>(MultiSelectSelection::CreateInstance().Detach()));
    ASSERT_EQ(selection->Init(document.get(), &transformer), SOResult::kOk);
    service = SP::GetServiceAs<RenderService>("RenderService");
    ASSERT_TRUE(service);
  }
  // The selection drawn over a white page-sized canvas whose pixels are
  // page points, y up.
  ect::Canvas Drawn() {
    ect::Canvas canvas(service, 400, 400);
    // Maps page y to 400 - y, so the canvas row runs down while page points run up.
    const SLMatrix flip{1, 0, 0, -1, 0, 400};
    canvas.target->SetCTM(&flip);
    EXPECT_EQ(selection->Draw(canvas.target.get(), 0), SOResult::kOk);
    // Painting is ended before a test reads the pixels.
    canvas.target->EndPaint();
    return canvas;
  }
  // Takes page coordinates and undoes the flip that Drawn() set.
  static uint32_t At(const ect::Canvas& c, int x, int y) { return c.Pixel(x, 400 - y); }

  Ptr<BLSelection> selection;
  Ptr<RenderService> service;
};

TEST_F(MultiSelectDrawing, TheFaceAndTheDestination) {
  unsigned t = 0;
  EXPECT_EQ(selection->GetType(&t), SOResult::kOk);
  EXPECT_EQ(t, ect::Atom("MultiSelect"));
  void* data = nullptr;
  EXPECT_EQ(selection->GetSelectionData(&data), SOResult::kOk);
  // The returned data is the address of a shared pointer, so it is cast to that type and not to
  // the transformer.
  EXPECT_EQ(static_cast<edit::MultiSelectTransformerPtr*>(data)->get(), transformer.get());
  EXPECT_EQ(CodeOf([&] { return selection->GetSelectionData(nullptr); }), SOResult::kFailed);
  EXPECT_EQ(CodeOf([&] { return selection->DrawHighlight(nullptr, 0); }), SOResult::kNotPresent);
  unsigned long n = 0;
  EXPECT_EQ(CodeOf([&] { return selection->GetNumQuads(&n); }), SOResult::kNotPresent);
  bool hit = true;
  // Both points are inside the group's frame; only the one on an object counts as a hit.
  const SLPointF onImage{250, 250}, between{150, 150};
  EXPECT_EQ(selection->HitTest(0, &onImage, &hit), SOResult::kOk);
  EXPECT_TRUE(hit);
  EXPECT_EQ(selection->HitTest(0, &between, &hit), SOResult::kOk);
  EXPECT_FALSE(hit);
  EXPECT_EQ(selection->HitTest(1, &onImage, &hit), SOResult::kOk);
  EXPECT_FALSE(hit);
  // Turned by 45 degrees about its centre, the box around it grows.
  transformer->StartOperation(BL::kTransformRotate);
  const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
  // A turn about (155, 155): the offsets are chosen so that the centre maps to itself. For x this
  // is 155c - 155s + (155 - 155c + 155s) = 155.
  transformer->SetOperationTransform(SL::Matrix(c, s, -s, c, 155 - 155 * c + 155 * s, 155 - 155 * s - 155 * c));
  transformer->EndOperation();
  unsigned page = 9;
  SLRectF box{};
  EXPECT_EQ(selection->GetDestination(&page, &box), SOResult::kOk);
  EXPECT_EQ(page, 0u);
  // The frame is a square with a half side of 145. Turned by 45 degrees it reaches 145 * sqrt(2),
  // about 205.1, from the centre, so its left edge is at about -50.1.
  EXPECT_TRUE(Near(SL::RectF(box).Left(), 155 - 145 * std::sqrt(2.0f), 0.05f)) << SL::RectF(box).Left();
}

TEST_F(MultiSelectDrawing, FramesHandlesAndTheOriginMarker) {
  // At rest: the objects filled, the group frame, a white round handle on
  // each corner.
  {
    const auto canvas = Drawn();
    // The fill lets the canvas show through, so the expected colour is the blend over white.
    EXPECT_TRUE(ect::Near(At(canvas, 250, 250), ect::OverWhite(0x6C419BEAu))) << std::hex << At(canvas, 250, 250);
    EXPECT_TRUE(ect::Near(At(canvas, 150, 150), 0xFFFFFFFFu));
    // (150, 300) is on the top edge of the frame, away from the handles. The edge may be smoothed,
    // so a tint of the frame colour is enough.
    EXPECT_TRUE(ect::Tinted(At(canvas, 150, 300), 0xFF639AE7u)) << std::hex << At(canvas, 150, 300);
    EXPECT_TRUE(ect::Near(At(canvas, 300, 300), 0xFFFFFFFFu)) << "the handle's white middle";
    EXPECT_TRUE(ect::Tinted(At(canvas, 304, 300), 0xFF639AE7u)) << std::hex << At(canvas, 304, 300);
  }
  // Moving: the committed frame dashed, no handles, no origin.
  transformer->StartOperation(BL::kTransformMove);
  // Moves the frame to 60..350. The committed one stays at 10..300, so the two can be told apart
  // left of x = 60.
  transformer->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 50, 0));
  {
    const auto canvas = Drawn();
    // Left of the moved frame only the committed one runs along the top.
    int framed = 0;
    // Counts the pixels that are not white among 44 on the old top edge. A solid line would colour
    // nearly all of them, a missing one none.
    for (int x = 12; x < 56; ++x) framed += ect::Near(At(canvas, x, 300), 0xFFFFFFFFu) ? 0 : 1;
    EXPECT_GT(framed, 10);
    EXPECT_LT(framed, 35) << "dashed";
    // (6, 10) is 4 to the left of the old corner (10, 10), where a handle's ring would run.
    EXPECT_TRUE(ect::Near(At(canvas, 6, 10), 0xFFFFFFFFu)) << "no handle at the old corner";
    // The moving frame's centre is 155 + 50 = 205 across.
    EXPECT_TRUE(ect::Near(At(canvas, 205, 155), 0xFFFFFFFFu)) << "no origin marker";
  }
  transformer->EndOperation();
  // Scaling: the origin marker at the centre of the moving frame.
  transformer->StartOperation(BL::kTransformScale);
  transformer->SetOperationTransform(transformer->GetTransform());
  {
    const auto canvas = Drawn();
    const SL::Quad q = transformer->GetOperationBounds();
    // p1 and p4 are opposite corners, so their mean is the centre. It is cut to whole pixels,
    // which is why two neighbouring columns are accepted below.
    const int cx = int((q.p1.x + q.p4.x) / 2), cy = int((q.p1.y + q.p4.y) / 2);
    EXPECT_TRUE(ect::Tinted(At(canvas, cx + 7, cy + 3), 0xFF639AE7u) ||
                ect::Tinted(At(canvas, cx + 6, cy + 3), 0xFF639AE7u))
        << std::hex << At(canvas, cx + 7, cy + 3);
  }
  transformer->EndOperation();
  // Another page: nothing drawn.
  ect::Canvas other(service, 50, 50);
  EXPECT_EQ(selection->Draw(other.target.get(), 1), SOResult::kOk);
  other.target->EndPaint();
  EXPECT_TRUE(ect::Near(other.Pixel(10, 10), 0xFFFFFFFFu));
}

// The same drawing on a recording target, call by call: at rest a solid
// group frame and a white handle of radius 4 on each corner; moving, the
// committed frame dashed and no handles or origin; scaling and rotating,
// the origin marker (a disc, its ring and its dot) at the moving frame's
// centre.
TEST_F(MultiSelectDrawing, CallsOnARecordingTarget) {
  constexpr float kHandleDiameter = 8.0f;
  const struct {
    const char* what;
    BL::TransformType operation;
    int handles;       // 8-pixel discs with their rings
    bool origin;       // the marker at the moving frame's centre
    bool dashedFrame;  // the committed frame
  } cases[] = {
      {"at rest", BL::kTransformNone, 4, false, false},
      {"moving", BL::kTransformMove, 0, false, true},
      {"scaling", BL::kTransformScale, 0, true, true},
      {"rotating", BL::kTransformRotate, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.operation != BL::kTransformNone) {
      // Left open while drawing, since the frames depend on the running operation; it is ended
      // after the counts are checked.
      transformer->StartOperation(c.operation);
      transformer->SetOperationTransform(SL::Matrix(1, 0, 0, 1, 20, 0));
    }
    ect::Canvas canvas(service, 400, 400);
    std::vector<ect::Drawing> calls;
    // Records each call while `canvas.target` lies underneath.
    const auto target = ect::RecordingTarget::Over(canvas.target, &calls);
    const SLMatrix flip{1, 0, 0, -1, 0, 400};
    target->SetCTM(&flip);
    ASSERT_EQ(selection->Draw(target.get(), 0), SOResult::kOk);
    // The moving frame's centre on the canvas.
    const SL::Quad q = transformer->GetOperationBounds();
    // Read from the transformer instead of written as a number, because the cases share one
    // transformer and each committed one may shift the frame. The y is flipped as on the canvas.
    const float cx = (q.p1.x + q.p4.x) / 2, cy = 400 - (q.p1.y + q.p4.y) / 2;
    int handles = 0, rings = 0, centred = 0, dashed = 0;
    for (const auto& call : calls) {
      const float w = call.box.x2 - call.box.x1;
      const bool atCentre = std::fabs((call.box.x1 + call.box.x2) / 2 - cx) < 1.5f &&
                            std::fabs((call.box.y1 + call.box.y2) / 2 - cy) < 1.5f;
      if (call.kind == ect::Drawing::kFillEllipse || call.kind == ect::Drawing::kStrokeEllipse) {
        // Ellipses are sorted by place: those at the centre belong to the origin marker, and each
        // other one has to be a handle's disc or ring, 8 wide.
        if (atCentre) {
          ++centred;
        } else {
          EXPECT_NEAR(w, kHandleDiameter, 0.01f);
          (call.kind == ect::Drawing::kFillEllipse ? handles : rings)++;
        }
      }
      if (call.kind == ect::Drawing::kStrokeGeometry && call.dashed) ++dashed;
    }
    EXPECT_EQ(handles, c.handles);
    EXPECT_EQ(rings, c.handles);
    EXPECT_EQ(centred, c.origin ? 3 : 0) << "disc, ring and dot";
    EXPECT_EQ(dashed, c.dashedFrame ? 1 : 0);
    if (c.operation != BL::kTransformNone) transformer->EndOperation();
    // Takes back the shift of the page elements that the case committed.
    document->Undo();
  }
}

TEST_F(MultiSelectDrawing, TheFirstDrawAnnouncesCopyCutAndPaste) {
  std::vector<unsigned> announced;
  // Declared after `announced`, so it is destroyed first and the callback cannot outlive the
  // vector it writes to.
  SOEvent::Subscriptions s;
  s += selection->SubscribeEvent_OnAvailableOperationsChanged([&](unsigned ops) { announced.push_back(ops); });
  Drawn();
  Drawn();
  // Two draws give one announcement. 7 is 1 + 2 + 4, one flag for each of the three operations.
  EXPECT_EQ(announced, std::vector<unsigned>{7});
}

TEST_F(MultiSelectDrawing, PropertiesFollowTheTransform) {
  BLPropertiesContext* raw = nullptr;
  ASSERT_EQ(selection->GetProperties(&raw), SOResult::kOk);
  // Attach takes over the reference that came through the out-pointer. The same is done for the
  // group and for each property below.
  const auto context = Ptr<BLPropertiesContext>::Attach(raw);
  BLPropertiesGroup* rawGroup = nullptr;
  ASSERT_EQ(context->GetGroup(0, &rawGroup), SOResult::kOk);
  // In this test `group` is the properties group and hides the fixture's list of objects.
  const auto group = Ptr<BLPropertiesGroup>::Attach(rawGroup);
  uint32_t count = 0;
  group->GetPropertiesCount(&count);
  ASSERT_EQ(count, 5u);
  const auto values = [&] {
    std::vector<float> out;
    for (uint32_t i = 0; i < count; ++i) {
      BLProperty* p = nullptr;
      group->GetProperty(i, &p);
      const auto property = Ptr<BLProperty>::Attach(p);
      // Starts at -1, so a GetValue that wrote nothing would show and not pass for one of the
      // expected zeros.
      float v = -1;
      property->GetValue(&v);
      out.push_back(v);
    }
    return out;
  };
  // The values of an untouched transform, with 1 in the last two places.
  EXPECT_EQ(values(), (std::vector<float>{0, 0, 0, 1, 1}));
  int changes = 0;
  BLProperty* first = nullptr;
  group->GetProperty(2, &first);
  const auto rotation = Ptr<BLProperty>::Attach(first);
  const wchar_t* name = nullptr;
  rotation->GetName(&name);
  EXPECT_EQ(std::wstring(name), L"Rotation");
  SOEvent::Subscriptions s;
  s += rotation->SubscribeEvent_OnChange([&] { ++changes; });
  transformer->StartOperation(BL::kTransformRotate);
  // The matrix has cosine 0 and sine 1, a quarter turn, so the rotation reads pi/2 while the
  // operation is still open.
  transformer->SetOperationTransform(SL::Matrix(0, 1, -1, 0, 0, 0));
  EXPECT_TRUE(Near(values()[2], kPi / 2));
  // At least one: how many notices a change sends is not fixed.
  EXPECT_GE(changes, 1);
  float v = 0;
  // The rotation can be read but not set through the property.
  EXPECT_NE(CodeOf([&] { return rotation->SetValue(&v); }), SOResult::kOk);
  transformer->EndOperation();
  // Once the selection is gone the values read 0.
  selection = nullptr;
  EXPECT_EQ(values(), (std::vector<float>{0, 0, 0, 0, 0}));
}

}  // namespace
