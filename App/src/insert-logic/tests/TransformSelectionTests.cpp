// The "Transform" selection over real elements: its answers before and
// after Init, the element's kind and placement as properties that follow a
// drag and a written rotation, and what it draws, read back pixel by pixel.
#include <cmath>

#include "Fixtures.h"
#include "bl/BLProperties.h"
#include "service-common/bl_property.h"
#include "service-common/so_event.h"
#include "service-common/so_result.h"
#include "transformer_selection.h"

namespace {

using namespace ilt;

constexpr float kPi = 3.14159265f;
constexpr int kSide = 400;
// The colours are written 0xAARRGGBB, the layout that Channel takes apart with shifts of 16, 8 and
// 0.
constexpr uint32_t kFrameRed = 0xFFFF0000u;
constexpr uint32_t kSnapGreen = 0xFF00FF00u;

// The shift binds tighter than the mask, so the byte is moved down first and cut out second:
// Channel(0xFFFF0000, 16) is 255 and Channel(0xFFFF0000, 8) is 0.
int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }

// A one-pixel line of a colour, as the renderer covers a pixel centre: the
// colour's strong channels nearly full, its empty ones far below them.
bool Shows(uint32_t pixel, uint32_t colour) {
  // Alpha is left out of the comparison; red, green and blue must each pass.
  for (const int shift : {16, 8, 0}) {
    // A channel of the wanted colour counts as strong at exactly 0xFF and as empty otherwise, so
    // this suits pure colours such as the two above. For kFrameRed a pixel 0xFFF84040 passes,
    // while white fails because its green 0xFF is over 0x60.
    const bool strong = Channel(colour, shift) == 0xFF;
    if (strong && Channel(pixel, shift) < 0xF0) return false;
    if (!strong && Channel(pixel, shift) > 0x60) return false;
  }
  return true;
}
// Page space on a 400 x 400 canvas: one pixel a unit, y down.
constexpr SLMatrix kPageToCanvas{1, 0, 0, -1, 0, float(kSide)};

Ptr<TransformerSelection> MakeSelection() {
  Ptr<TransformerSelection> made;
  made = TransformerSelection::CreateInstance();
  return made;
}

// The raw pointers start null, so a missing group or index ends in an empty Ptr. NameOf and
// FloatOf accept that and answer with values that fail the expectation.
Ptr<BLProperty> PropertyOf(const Ptr<BLPropertiesContext>& context, const wchar_t* group, uint32_t index) {
  BLPropertiesGroup* rawGroup = nullptr;
  context->FindGroup(group, &rawGroup);
  const auto found = Ptr<BLPropertiesGroup>::Attach(rawGroup);
  if (!found) return {};
  BLProperty* raw = nullptr;
  found->GetProperty(index, &raw);
  return Ptr<BLProperty>::Attach(raw);
}

std::wstring NameOf(const Ptr<BLProperty>& property) {
  const wchar_t* name = nullptr;
  if (property) property->GetName(&name);
  // The characters are copied into the returned string, so the caller does not depend on the
  // property staying alive.
  return name ? name : L"";
}

float FloatOf(const Ptr<BLProperty>& property) {
  // NAN equals nothing and is near nothing, so a property that is missing or leaves the value
  // unwritten cannot match an expected number by accident.
  float value = NAN;
  if (property) property->GetValue(&value);
  return value;
}

class TransformSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    // A failed ASSERT in SetUp makes the framework skip the test body, so the tests may use viewed
    // without checking it.
    viewed = std::make_unique<Viewed>(mlt::WriteFile("transform-selection.pdf", KindsPdf()));
    ASSERT_TRUE(viewed->ok());
  }
  // Puts a new transformer for the element in the fixture's member and a new selection over it.
  // Tests that drive a drag do so through that member, and a later call replaces it. The snap data
  // is an empty Ptr, so nothing here is set up to snap.
  Ptr<TransformerSelection> Over(int index, unsigned page = 0) {
    transformer = std::make_shared<BL::Transformer>(viewed->document, page,
                                                    ElementsOf(viewed->document, page)[size_t(index)],
                                                    Ptr<BLSnapData>());
    auto selection = MakeSelection();
    // Init gets the address of the shared pointer, not the transformer itself. The check is an
    // EXPECT because ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    EXPECT_EQ(selection->Init(viewed->document.get(), &transformer), 0);
    return selection;
  }
  Ptr<BLPropertiesContext> Properties(const Ptr<TransformerSelection>& selection) {
    BLPropertiesContext* raw = nullptr;
    EXPECT_EQ(selection->GetProperties(&raw), 0);
    return Ptr<BLPropertiesContext>::Attach(raw);
  }
  std::unique_ptr<Viewed> viewed;
  BL::TransformerPtr transformer;
};

TEST_F(TransformSelection, AnswersBeforeAndAfterInit) {
  auto selection = MakeSelection();
  // The refused Init must leave the selection as unusable as before, which the two kFailed answers
  // below confirm.
  EXPECT_EQ(selection->Init(viewed->document.get(), nullptr), SOResult::kInvalidArgument);
  BLPropertiesContext* context = nullptr;
  EXPECT_EQ(selection->GetProperties(&context), SOResult::kFailed);
  SLQuad quad{};
  EXPECT_EQ(selection->GetQuadPoints(&quad), SOResult::kFailed);

  selection = Over(kImage);
  unsigned type = 0;
  EXPECT_EQ(selection->GetType(&type), 0);
  EXPECT_EQ(type, Atom("Transform"));
  void* data = nullptr;
  EXPECT_EQ(selection->GetSelectionData(&data), 0);
  // The untyped result points at a shared pointer, not at a transformer, so it has to be cast back
  // to exactly that type. Comparing the inner pointers checks that both share one transformer,
  // wherever the holder itself is stored.
  EXPECT_EQ(static_cast<BL::TransformerPtr*>(data)->get(), transformer.get());
  // The centre of the image, which covers x 50 to 250 and y 200 to 300 in page units.
  const SLPointF inside{150, 250};
  bool hit = false;
  EXPECT_EQ(selection->HitTest(0, &inside, &hit), 0);
  EXPECT_TRUE(hit);
  // hit is still true from the call before, so a false afterwards proves that a miss writes its
  // answer too.
  EXPECT_EQ(selection->HitTest(1, &inside, &hit), 0);
  EXPECT_FALSE(hit) << "another page";
  // Starts at a page that is not the answer, so reading 0 shows it was written.
  unsigned page = 9;
  SLRectF box{};
  EXPECT_EQ(selection->GetDestination(&page, &box), 0);
  EXPECT_EQ(page, 0u);
  EXPECT_NEAR(SL::RectF(box).Left(), 50, 1e-3);
  // The page's y axis points up, so the top is the larger value: 200 + 100 = 300.
  EXPECT_NEAR(SL::RectF(box).Top(), 300, 1e-3);
  unsigned long count = 0;
  EXPECT_EQ(selection->GetNumQuads(&count), 0);
  // The count has to be 1 before GetQuadPoints is given room for a single quad.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(selection->GetQuadPoints(&quad), 0);
  EXPECT_NEAR(quad.p1.x, 50, 1e-3);
  EXPECT_NEAR(quad.p1.y, 300, 1e-3);
}

TEST_F(TransformSelection, PropertiesNameTheKind) {
  struct Case {
    int index;
    const wchar_t* kind;
  };
  for (const Case& c : {Case{kPath, L"Path"}, Case{kImage, L"Image"}, Case{kInline, L"Image"},
                        Case{kForm, L"Container"}, Case{kText, L"Text"}}) {
    const auto selection = Over(c.index);
    const auto context = Properties(selection);
    ASSERT_TRUE(context);
    uint32_t groups = 0;
    context->GetGroupsCount(&groups);
    // The two groups are "Type" with the kind and "Information" with the placement.
    EXPECT_EQ(groups, 2u);
    const auto kind = PropertyOf(context, L"Type", 0);
    EXPECT_EQ(NameOf(kind), L"PDF Page Element");
    std::wstring text;
    ASSERT_EQ(kind->GetValue(&text), 0);
    EXPECT_EQ(text, c.kind);
    bool readOnly = false;
    kind->IsReadOnly(&readOnly);
    EXPECT_TRUE(readOnly);
  }
  // A path drawn without a matrix reads unscaled.
  const auto path = Properties(Over(kPath));
  // Entries 3 and 4 are the width and height, taken from the element's matrix and not from the
  // path's extent, so without a matrix they read 1. The selection was a temporary that is already
  // released here; the properties must work without the caller holding it.
  EXPECT_FLOAT_EQ(FloatOf(PropertyOf(path, L"Information", 3)), 1);
  EXPECT_FLOAT_EQ(FloatOf(PropertyOf(path, L"Information", 4)), 1);
}

TEST_F(TransformSelection, InformationFollowsADragAndARotationWrite) {
  const auto selection = Over(kImage);
  const auto context = Properties(selection);
  const wchar_t* names[] = {L"X Position", L"Y Position", L"Rotation", L"Width", L"Height"};
  Ptr<BLProperty> info[5];
  for (uint32_t i = 0; i < 5; ++i) {
    info[i] = PropertyOf(context, L"Information", i);
    EXPECT_EQ(NameOf(info[i]), names[i]);
    // Starts true so that the rotation, the one writable entry, has to overwrite it with false.
    bool readOnly = true;
    info[i]->IsReadOnly(&readOnly);
    EXPECT_EQ(readOnly, i != 2) << i;
  }
  EXPECT_FLOAT_EQ(FloatOf(info[0]), 50);
  // The position is the matrix offset, the lower left corner, so y is 200 here where
  // GetDestination reports a top of 300.
  EXPECT_FLOAT_EQ(FloatOf(info[1]), 200);
  EXPECT_FLOAT_EQ(FloatOf(info[3]), 200);
  EXPECT_FLOAT_EQ(FloatOf(info[4]), 100);
  // A second context is new; the first one still works.
  const auto second = Properties(selection);
  // Both contexts are alive at this point, so different addresses really mean different objects.
  EXPECT_NE(second.get(), context.get());
  EXPECT_FLOAT_EQ(FloatOf(info[0]), 50);

  // Slots 0 to 4 count the information entries and slot 5 the kind. The handlers write here by
  // reference, so the array is declared before the subscriptions and outlives them.
  int changes[6] = {};
  SOEvent::Subscriptions subs;
  for (int i = 0; i < 5; ++i) subs += info[i]->SubscribeEvent_OnChange([&changes, i] { ++changes[i]; });
  const auto kind = PropertyOf(context, L"Type", 0);
  subs += kind->SubscribeEvent_OnChange([&changes] { ++changes[5]; });

  // While a drag runs the values are the drag's.
  transformer->StartOperation(BL::kTransformMove);
  // The whole matrix of the running operation, not a step: the image keeps its 200 x 100 and has
  // moved by (+30, -30) from (50, 200).
  transformer->SetOperationTransform(SL::Matrix(200, 0, 0, 100, 80, 170));
  EXPECT_FLOAT_EQ(FloatOf(info[0]), 80);
  EXPECT_FLOAT_EQ(FloatOf(info[1]), 170);
  transformer->EndOperation();
  EXPECT_FLOAT_EQ(FloatOf(info[0]), 80);

  // Depth and counters are taken afresh after the drag, so what follows measures the rotation
  // alone.
  const int depth = UndoDepth(viewed->document);
  for (int& c : changes) c = 0;
  float quarter = kPi / 2;
  ASSERT_EQ(info[2]->SetValue(&quarter), 0);
  EXPECT_EQ(UndoDepth(viewed->document), depth + 1);
  EXPECT_NEAR(FloatOf(info[2]), kPi / 2, 1e-4);
  // Writing the rotation changes the whole placement, so every entry reports once and not just the
  // one written.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(changes[i], 1) << names[i];
  EXPECT_EQ(changes[5], 0) << "the kind does not change";
  const auto saved = MatrixOfPlacement(Placements(SaveCopy(viewed->document, "transform-selection-turned.pdf")), 0);
  ASSERT_EQ(saved.size(), 6u);
  // A quarter turn takes the width vector (200, 0) to (0, 200) and the height vector (0, 100) to
  // (-100, 0), which gives the first three numbers 0, 200 and -100.
  EXPECT_NEAR(saved[0], 0, 1e-3);
  EXPECT_NEAR(saved[1], 200, 1e-3);
  EXPECT_NEAR(saved[2], -100, 1e-3);
}

class SelectionPicture : public TransformSelection {
 protected:
  void Paint(const Ptr<TransformerSelection>& selection, unsigned page = 0) {
    // A new canvas for each paint, so a pixel read by At comes from the latest Paint alone. Paint
    // must have run before At is used.
    canvas = std::make_unique<Canvas>(kSide, kSide);
    const auto target = canvas->Begin(kPageToCanvas);
    ASSERT_TRUE(target);
    EXPECT_EQ(selection->Draw(target.get(), page), 0);
    canvas->End();
  }
  uint32_t At(int x, int y) const { return canvas->Pixel(x, y); }
  std::unique_ptr<Canvas> canvas;
};

// The image 200 x 100 at (50, 200): its frame runs along rows 100 and 200
// and columns 50 and 250 of the canvas.
TEST_F(SelectionPicture, FrameAndHandlesAtRest) {
  const auto selection = Over(kImage);
  std::vector<unsigned> announced;
  SOEvent::Subscriptions subs;
  subs += selection->SubscribeEvent_OnAvailableOperationsChanged([&](unsigned ops) { announced.push_back(ops); });
  Paint(selection, 1);
  EXPECT_TRUE(announced.empty()) << "nothing drawn, nothing told";
  EXPECT_EQ(At(120, 100), Canvas::kWhite) << "another page draws nothing";
  Paint(selection);
  // Page y 300 is canvas row 400 - 300 = 100; column 120 lies clear of the handles at 50 and 150.
  EXPECT_TRUE(Shows(At(120, 100), kFrameRed)) << std::hex << At(120, 100);
  EXPECT_TRUE(Shows(At(50, 170), kFrameRed));
  EXPECT_EQ(At(120, 101), Canvas::kWhite) << "one pixel wide";
  EXPECT_EQ(At(120, 99), Canvas::kWhite);
  EXPECT_EQ(At(120, 150), Canvas::kWhite) << "not filled";
  // A white handle of radius 4 covers the frame at each corner and middle.
  for (const SLPointI& p : {SLPointI{50, 100}, SLPointI{250, 100}, SLPointI{50, 200}, SLPointI{250, 200},
                            SLPointI{150, 100}, SLPointI{150, 200}, SLPointI{50, 150}, SLPointI{250, 150}}) {
    EXPECT_EQ(At(p.x + 2, p.y), Canvas::kWhite) << p.x << ", " << p.y;
    // (4, 1) from the centre is about 4.1 pixels away, on the rim of the handle.
    EXPECT_NE(At(p.x + 4, p.y + 1), Canvas::kWhite) << "outlined at " << p.x << ", " << p.y;
  }
  EXPECT_EQ(At(150, 107), Canvas::kWhite) << "no origin at rest";
  // The first paint tells the view that Copy and Cut reach the tool, once.
  Paint(selection);
  // Comparing the whole list also catches a second announcement from the repeated paint.
  EXPECT_EQ(announced, (std::vector<unsigned>{1 | 4}));
}

TEST_F(SelectionPicture, DragsShowTheOldFrameTheBoxAndTheOrigin) {
  const auto selection = Over(kImage);
  // A move: the old frame dashed, the new one solid, no handles, no origin.
  transformer->StartOperation(BL::kTransformMove);
  // Moved by (+30, -20): the new top is at page y 280, canvas row 120, while the old frame stays
  // on row 100.
  transformer->SetOperationTransform(SL::Matrix(200, 0, 0, 100, 80, 180));
  Paint(selection);
  int red = 0, white = 0;
  // Of the 180 pixels between the corners both colours must turn up often. A solid line would have
  // no white, a missing one no red.
  for (int x = 60; x < 240; ++x) {
    if (Shows(At(x, 100), kFrameRed)) ++red;
    if (At(x, 100) == Canvas::kWhite) ++white;
  }
  EXPECT_GT(red, 40);
  EXPECT_GT(white, 40);
  // The new frame lies over the box of the same place, which shows through
  // the line's edges.
  const auto frameOverBox = [](uint32_t p) { return Channel(p, 16) >= 0xC0 && Channel(p, 16) > 2 * Channel(p, 8); };
  // Red must reach 0xC0 and be more than twice the green: 0xFFE04000 passes, while white and the
  // pure snap green fail.
  EXPECT_TRUE(frameOverBox(At(150, 120))) << "the new frame " << std::hex << At(150, 120);
  EXPECT_TRUE(frameOverBox(At(80 + 2, 120))) << "no handle on the new frame";
  EXPECT_EQ(At(180, 170), Canvas::kWhite) << "no origin during a move";
  transformer->EndOperation();

  // A rotation: the bounding box of the turned frame in the snap colour and
  // the origin at its centre.
  const SL::PointF o = transformer->GetRotationOrigin();
  const float a = kPi / 6, c = std::cos(a), s = std::sin(a);
  transformer->StartOperation(BL::kTransformRotate);
  // The offset keeps o fixed: x goes to c * o.x - s * o.y + o.x * (1 - c) + o.y * s, which is o.x
  // again. The rotation stands on the right because the element's own matrix applies first.
  transformer->SetOperationTransform(transformer->GetTransform() *
                                     SL::Matrix(c, s, -s, c, o.x * (1 - c) + o.y * s, o.y * (1 - c) - o.x * s));
  Paint(selection);
  const SL::RectF b = insert::BoundsOf(transformer->GetOperationBounds());
  // The box is 200 * sin 30 + 100 * cos 30, about 186.6, high around y 230. Its top is near 323.3,
  // and truncating 76.7 picks row 76, the pixel the line runs through.
  const int top = int(kSide - b.Top());
  EXPECT_TRUE(Shows(At(int(b.Left()) + 5, top), kSnapGreen)) << std::hex << At(int(b.Left()) + 5, top);
  const int cx = int(o.x), cy = int(kSide - o.y);
  EXPECT_TRUE(Shows(At(cx, cy), kFrameRed)) << "the origin's dot";
  EXPECT_EQ(At(cx + 5, cy), Canvas::kWhite) << "inside the origin's circle";
  EXPECT_NE(At(cx + 7, cy), Canvas::kWhite) << "its outline";
  transformer->EndOperation();
}

TEST_F(SelectionPicture, TwoClipsShowTheirOverlap) {
  // The image over the whole page, clipped by (50, 50)-(150, 150) and
  // (100, 100)-(200, 200).
  const std::string clipped = PagePdf("q 50 50 100 100 re W n 100 100 100 100 re W n 400 0 0 400 0 0 cm /Im1 Do Q",
                                      "<< /XObject << /Im1 6 0 R >> >>", {ImageObject(4, 4, kRed)});
  viewed = std::make_unique<Viewed>(mlt::WriteFile("transform-selection-clipped.pdf", clipped));
  ASSERT_TRUE(viewed->ok());
  Paint(Over(0));
  // The clips share (100, 100)-(150, 150), and this is its middle. Red stays full while green
  // drops from 0xFF to about 0xC0, so the fill is a light tint over the white.
  const uint32_t overlap = At(125, kSide - 125);
  EXPECT_GE(Channel(overlap, 16), 0xFE);
  EXPECT_NEAR(int(overlap >> 8 & 0xFF), 0xC0, 4) << std::hex << overlap;
  EXPECT_EQ(At(75, kSide - 75), Canvas::kWhite) << "in one clip only";
  EXPECT_EQ(At(175, kSide - 175), Canvas::kWhite) << "in the other only";
  // An unclipped element shows no fill.
  viewed = std::make_unique<Viewed>(mlt::WriteFile("transform-selection-kinds.pdf", KindsPdf()));
  Paint(Over(kImage));
  // Canvas (150, 150) is page (150, 250), the middle of the image.
  EXPECT_EQ(At(150, 150), Canvas::kWhite);
}

}  // namespace
