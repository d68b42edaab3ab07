// ZUVI::Page over a stand-in document table: the getters' failures, the
// content handles, and the page-to-device matrix.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "FakeTables.h"
#include "ZUVI/Page.h"

namespace {

// One page as the stand-in table answers for it.
struct PageState {
  int32_t rotate = 0;
  SLRectF media{0, 792, 612, 0};
  SLRectF crop{0, 792, 612, 0};
  float userUnit = 1.0f;
  int32_t failWith = 0;  // answered by every getter when not 0
  int contentCalls = 0;
};
PageState g_page;

int32_t GetRotate(_PDPageRec* p, int32_t* out) {
  if (!p) return PDResultInvalidArgument;
  if (g_page.failWith) return g_page.failWith;
  *out = g_page.rotate;
  return 0;
}
int32_t GetMedia(_PDPageRec* p, SLRectF* out) {
  if (!p) return PDResultInvalidArgument;
  if (g_page.failWith) return g_page.failWith;
  *out = g_page.media;
  return 0;
}
int32_t GetCrop(_PDPageRec* p, SLRectF* out) {
  if (!p) return PDResultInvalidArgument;
  if (g_page.failWith) return g_page.failWith;
  *out = g_page.crop;
  return 0;
}
int32_t GetUserUnit(_PDPageRec* p, float* out) {
  if (!p) return PDResultInvalidArgument;
  if (g_page.failWith) return g_page.failWith;
  *out = g_page.userUnit;
  return 0;
}
// Hands out a new content handle even when it fails, as a model that built
// part of its answer might: the wrapper must release it.
int32_t GetContent(_PDPageRec* p, _PDEContentRec** out) {
  if (!p) return PDResultInvalidArgument;
  ++g_page.contentCalls;
  *out = fake::NewHandle<_PDEContentRec*>();
  return g_page.failWith;
}

class PageTest : public testing::Test {
 protected:
  void SetUp() override {
    g_page = {};
    fake::Tables::Count<ZUVI::_Detail::PDPageTraits>();
    fake::Tables::Count<ZUVI::_Detail::PDEContentTraits>();
    fake::Tables::Set(g_DocmodelHFT, PDPageGetRotate_Slot, &GetRotate);
    fake::Tables::Set(g_DocmodelHFT, PDPageGetMediaBox_Slot, &GetMedia);
    fake::Tables::Set(g_DocmodelHFT, PDPageGetCropBox_Slot, &GetCrop);
    fake::Tables::Set(g_DocmodelHFT, PDPageGetUserUnitSize_Slot, &GetUserUnit);
    fake::Tables::Set(g_PDEReadHFT, PDPageGetReadOnlyContent_Slot, &GetContent);
    fake::Tables::Set(g_PDEWriteHFT, PDPageGetContent_Slot, &GetContent);
    handle_ = fake::NewHandle<_PDPageRec*>();
  }
  void TearDown() override { fake::Release(handle_); }

  fake::Tables tables_;
  _PDPageRec* handle_ = nullptr;
};

template <class F>
ServiceObjectException Failure(F&& f) {
  try {
    f();
  } catch (const ServiceObjectException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

void ExpectFailure(const ServiceObjectException& e, int32_t code, const char* function, const wchar_t* message) {
  EXPECT_EQ(e.GetCode(), code);
  EXPECT_EQ(e.GetFunction(), function);
  EXPECT_EQ(e.GetMessage(), message);
  EXPECT_NE(e.GetFile().find("docmodel-proxy/Page"), std::string::npos) << e.GetFile();
  EXPECT_GT(e.GetLine(), 0u);
  EXPECT_EQ(e.GetNested(), nullptr);
}

TEST_F(PageTest, GettersThrowTheTableResultWithTheirOwnTexts) {
  struct Case {
    const char* function;
    const wchar_t* message;
    void (*call)(const ZUVI::Page&);
  } cases[] = {
      {"GetRotate", L"Call PDPageGetRotate failed.", [](const ZUVI::Page& p) { p.GetRotate(); }},
      {"GetCropBox", L"Call PDPageGetCropBox failed.", [](const ZUVI::Page& p) { p.GetCropBox(); }},
      {"GetMediaBox", L"Call PDPageGetMediaBox failed.", [](const ZUVI::Page& p) { p.GetMediaBox(); }},
      {"GetUserUnitSize", L"Call PDPageGetUserUnitSize failed.", [](const ZUVI::Page& p) { p.GetUserUnitSize(); }},
      {"GetReadContent", L"Call PDPageGetReadOnlyContent failed.", [](const ZUVI::Page& p) { p.GetReadContent(); }},
      {"GetContent", L"Call PDPageGetContent failed.", [](const ZUVI::Page& p) { p.GetContent(); }},
  };
  const ZUVI::Page page(handle_, false);
  const ZUVI::Page empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    g_page.failWith = PDResultMissingObject;
    ExpectFailure(Failure([&] { c.call(page); }), PDResultMissingObject, c.function, c.message);
    // An empty page passes a null handle: the model's 3 comes back.
    g_page.failWith = 0;
    ExpectFailure(Failure([&] { c.call(empty); }), PDResultInvalidArgument, c.function, c.message);
  }
  // The combined getters throw what the getter they call throws.
  g_page.failWith = 19;
  ExpectFailure(Failure([&] { page.GetPageBox(); }), 19, "GetMediaBox", L"Call PDPageGetMediaBox failed.");
  ExpectFailure(Failure([&] { page.GetDevSpacePageBox(1, 0, 72); }), 19, "GetRotate", L"Call PDPageGetRotate failed.");
  // The content handle of a failed call was released.
  EXPECT_EQ(fake::g_counts.releases, g_page.contentCalls);
}

TEST_F(PageTest, WithoutItsTableAGetterThrowsCodeTwo) {
  const ZUVI::Page page(handle_, false);
  void** const doc = std::exchange(g_DocmodelHFT, nullptr);
  void** const read = std::exchange(g_PDEReadHFT, nullptr);
  ExpectFailure(Failure([&] { page.GetRotate(); }), PDResultMissingObject, "GetRotate", L"Call PDPageGetRotate failed.");
  ExpectFailure(Failure([&] { page.GetReadContent(); }), PDResultMissingObject, "GetReadContent",
                L"Call PDPageGetReadOnlyContent failed.");
  // The page releases its reference into the table it was acquired from.
  g_DocmodelHFT = doc;
  g_PDEReadHFT = read;
}

TEST_F(PageTest, ContentWrappersHoldOneReferenceEach) {
  const ZUVI::Page page(handle_, false);
  {
    ZUVI::ContentWrapper read = page.GetReadContent();
    ZUVI::ContentWrapper write = page.GetContent();
    ASSERT_TRUE(read && write);
    EXPECT_EQ(fake::Refs(read.get()), 1);
    EXPECT_EQ(fake::Refs(write.get()), 1);
  }
  EXPECT_EQ(g_page.contentCalls, 2);
  // Two content releases, nothing else yet (the page is still held).
  EXPECT_EQ(fake::g_counts.releases, 2);
}

struct MatrixCase {
  const char* name;
  int32_t rotate;
  PDRotate view;
  float userUnit, zoom, resolution;
  SL::Matrix expected;
  SL::RectF deviceBox;
};

class PageMatrix : public PageTest, public testing::WithParamInterface<MatrixCase> {};

// Crop box (10, 700, 510, 20) inside a larger media box: L 10, T 700, R 510, B 20.
TEST_P(PageMatrix, FollowsTheRotationTable) {
  const MatrixCase& c = GetParam();
  g_page.media = {0, 792, 612, 0};
  g_page.crop = {10, 700, 510, 20};
  g_page.rotate = c.rotate;
  g_page.userUnit = c.userUnit;
  const ZUVI::Page page(handle_, false);
  const SL::Matrix m = page.GetPageToDevSpaceMatrix(c.zoom, c.view, c.resolution);
  const float* got = &m.a;
  const float* want = &c.expected.a;
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << "element " << k;
  const SL::RectF box = page.GetDevSpacePageBox(c.zoom, c.view, c.resolution);
  EXPECT_FLOAT_EQ(box.Left(), c.deviceBox.Left());
  EXPECT_FLOAT_EQ(box.Bottom(), c.deviceBox.Bottom());
  EXPECT_FLOAT_EQ(box.Right(), c.deviceBox.Right());
  EXPECT_FLOAT_EQ(box.Top(), c.deviceBox.Top());
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, PageMatrix,
    testing::Values(
        // r = 0: the page's top-left corner at the device origin.
        MatrixCase{"Upright", 0, 0, 1, 1, 72, {1, 0, 0, -1, -10, 700}, {0, 0, 500, 680}},
        MatrixCase{"Page90", 90, 0, 1, 1, 72, {0, 1, 1, 0, -20, -10}, {0, 0, 680, 500}},
        MatrixCase{"Page180", 180, 0, 1, 1, 72, {-1, 0, 0, 1, 510, -20}, {0, 0, 500, 680}},
        MatrixCase{"Page270", 270, 0, 1, 1, 72, {0, -1, -1, 0, 700, 510}, {0, 0, 680, 500}},
        // The page's 270 and the view's 180 make 90.
        MatrixCase{"Page270View180", 270, 180, 1, 1, 72, {0, 1, 1, 0, -20, -10}, {0, 0, 680, 500}},
        // 0 and -90 leave the remainder -90: the upright matrix.
        MatrixCase{"ViewMinus90", 0, -90, 1, 1, 72, {1, 0, 0, -1, -10, 700}, {0, 0, 500, 680}},
        // User unit 2 at zoom 1 and 72 dpi: one page unit is two pixels.
        MatrixCase{"UserUnit2", 0, 0, 2, 1, 72, {2, 0, 0, -2, -20, 1400}, {0, 0, 1000, 1360}},
        // Views pass 96 dpi: zoom 1.5 makes s = 2.
        MatrixCase{"Zoom150At96Dpi", 90, 0, 1, 1.5f, 96, {0, 2, 2, 0, -40, -20}, {0, 0, 1360, 1000}}),
    [](const testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.name); });

TEST_F(PageTest, ACropBoxOutsideTheMediaBoxGivesAnEmptyPage) {
  g_page.media = {0, 100, 100, 0};
  g_page.crop = {200, 400, 300, 300};
  const ZUVI::Page page(handle_, false);
  const SL::RectF box = page.GetPageBox();
  EXPECT_EQ(box, SL::RectF(0, 0, 0, 0));
  const SL::Matrix m = page.GetPageToDevSpaceMatrix(1, 0, 72);
  EXPECT_EQ(m, SL::Matrix(1, 0, 0, -1, 0, 0));
  const SL::RectF device = page.GetDevSpacePageBox(1, 0, 72);
  EXPECT_EQ(device.Right() - device.Left(), 0.0f);
  EXPECT_EQ(device.Top() - device.Bottom(), 0.0f);
}

TEST_F(PageTest, CopiesShareThePage) {
  {
    ZUVI::Page a(handle_, false);
    ZUVI::Page b(a);
    EXPECT_EQ(fake::Refs(handle_), 3);
    EXPECT_EQ(b.get(), handle_);
  }
  EXPECT_EQ(fake::Refs(handle_), 1);
}

}  // namespace
