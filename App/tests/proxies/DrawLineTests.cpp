// DrawLine on a recording render target: the line runs through pixel centres
// in device space, with the thinnest width, and the target's transform is
// back where it was afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bl/TransformerPainter.h"

namespace {

// The calls a target received, in order.
struct Recorder {
  SLMatrix ctm{1, 0, 0, 1, 0, 0};
  std::vector<std::string> calls;
  std::vector<std::optional<SLMatrix>> setCTM;
  SLPointF from{}, to{};
  GBrush* brush = nullptr;
  float width = -1;
  GStrokeParams params{};
  int32_t strokeResult = 0;
};
Recorder g_rec;

int32_t RecordGetCTM(ServiceObject*, SLMatrix* m) {
  g_rec.calls.push_back("GetCTM");
  *m = g_rec.ctm;
  return 0;
}
int32_t RecordSetCTM(ServiceObject*, const SLMatrix* m) {
  g_rec.calls.push_back("SetCTM");
  g_rec.setCTM.push_back(m ? std::optional<SLMatrix>(*m) : std::nullopt);
  g_rec.ctm = m ? *m : SLMatrix{1, 0, 0, 1, 0, 0};
  return 0;
}
int32_t RecordStrokeLine(ServiceObject*, const SLPointF* a, const SLPointF* b, GBrush* brush, float width,
                         const GStrokeParams* params) {
  g_rec.calls.push_back("StrokeLine");
  g_rec.from = *a;
  g_rec.to = *b;
  g_rec.brush = brush;
  g_rec.width = width;
  g_rec.params = *params;
  return g_rec.strokeResult;
}
ServiceObjectErrorInfo g_info;
int32_t LastError(ServiceObject*, ServiceObjectErrorInfo* info, void**) {
  *info = g_info;
  return 0;
}

// A record with only the three slots DrawLine needs; no counting statics.
struct RecordingTarget : GRenderTarget {
  RecordingTarget() {
    std::memset(static_cast<void*>(static_cast<GRenderTarget*>(this)), 0, sizeof(GRenderTarget));
    so_size = sizeof(GRenderTarget) - sizeof(ServiceObject);
    so_GetLastErrorInfo = &LastError;
    _GetCTM.slot = &RecordGetCTM;
    _SetCTM.slot = &RecordSetCTM;
    _StrokeLine.slot = &RecordStrokeLine;
  }
};

struct BrushRecord : GBrush {
  BrushRecord() { std::memset(static_cast<void*>(static_cast<GBrush*>(this)), 0, sizeof(GBrush)); }
};

class DrawLine : public testing::Test {
 protected:
  void SetUp() override { g_rec = {}; }
  void Draw(SL::PointF from, SL::PointF to, const GDashPattern* dash) {
    BL::TransformerPainter::DrawLine(SODetails::BasicServiceObjectPtr<GRenderTarget>(&target_), from, to,
                                     SODetails::BasicServiceObjectPtr<GBrush>(&brush_), dash);
  }
  RecordingTarget target_;
  BrushRecord brush_;
};

TEST_F(DrawLine, EndsGoToPixelCentresInDeviceSpace) {
  struct Case {
    SLMatrix ctm;
    SLPointF from, to;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, {10.5f, 3.5f}, {20.5f, 3.5f}},
      {{2, 0, 0, 2, 0, 0}, {21.5f, 6.5f}, {40.5f, 7.5f}},
      // Cut towards zero, not down: -3.2 becomes -2.5.
      {{-1, 0, 0, -1, 0, 0}, {-9.5f, -2.5f}, {-19.5f, -2.5f}},
  };
  for (const Case& c : cases) {
    SetUp();
    g_rec.ctm = c.ctm;
    Draw({10.7f, 3.2f}, {20.2f, 3.9f}, nullptr);
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"GetCTM", "SetCTM", "StrokeLine", "SetCTM"}));
    ASSERT_EQ(g_rec.setCTM.size(), 2u);
    EXPECT_FALSE(g_rec.setCTM[0].has_value());  // drawn with the identity
    EXPECT_FLOAT_EQ(g_rec.from.x, c.from.x);
    EXPECT_FLOAT_EQ(g_rec.from.y, c.from.y);
    EXPECT_FLOAT_EQ(g_rec.to.x, c.to.x);
    EXPECT_FLOAT_EQ(g_rec.to.y, c.to.y);
    EXPECT_EQ(g_rec.width, 0.0f);
    EXPECT_EQ(g_rec.brush, &brush_);
    // The transform before the call is the one after it.
    EXPECT_EQ(0, std::memcmp(&g_rec.ctm, &c.ctm, sizeof(SLMatrix)));
  }
}

TEST_F(DrawLine, ANullDashStrokesSolidAndADashIsCopied) {
  Draw({0, 0}, {5, 0}, nullptr);
  EXPECT_EQ(g_rec.params.lineJoin, 0);
  EXPECT_EQ(g_rec.params.lineCap, 0);
  EXPECT_EQ(g_rec.params.miterLimit, 10.0f);
  EXPECT_EQ(g_rec.params.dash.count, 0u);
  EXPECT_EQ(g_rec.params.dash.phase, 0.0f);

  GDashPattern dash{};
  dash.phase = 1.5f;
  dash.lengths[0] = 3;
  dash.lengths[1] = 2;
  dash.count = 2;
  Draw({0, 0}, {5, 0}, &dash);
  EXPECT_EQ(g_rec.params.dash.count, 2u);
  EXPECT_EQ(g_rec.params.dash.phase, 1.5f);
  EXPECT_EQ(g_rec.params.dash.lengths[1], 2.0f);
}

TEST_F(DrawLine, AFailingStrokeIsThrownAndLeavesTheIdentity) {
  g_rec.ctm = {2, 0, 0, 2, 5, 5};
  g_rec.strokeResult = 3;
  g_info = {3, L"GRenderTarget::StrokeLine() failed, code: 3", "StrokeLine", "render-target.cpp", 12};
  try {
    Draw({0, 0}, {5, 0}, nullptr);
    ADD_FAILURE() << "nothing was thrown";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"GRenderTarget::StrokeLine() failed, code: 3");
  }
  EXPECT_EQ(g_rec.calls.back(), "StrokeLine");
  EXPECT_EQ(g_rec.ctm.a, 1.0f);
}

}  // namespace
