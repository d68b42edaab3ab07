// The frame tracker on a real document view: the default frame of a click,
// turned with the page; a drag of five device pixels both ways taken as it
// is; nothing drawn on other pages or, with the hover flag clear, before a
// press.
#include <gtest/gtest.h>

#include "FrameTracker.h"
#include "ReviewTestSupport.h"

namespace {

constexpr uint32_t kFrameBlue = 0xFF4D82B8u;
constexpr uint32_t kHoverOutline = BL::FrameTracker::kShowHoverFrame | BL::FrameTracker::kOutline;
constexpr BL::FrameSize kSignatureSize{185.0f, 140.0f};

std::string RotatedPdf(int rotation) {
  return mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>", "<< /Title (Turned) >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                std::to_string(rotation) + " >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}

void ExpectRect(const SL::RectF& r, float x1, float y1, float x2, float y2) {
  EXPECT_FLOAT_EQ(r.x1, x1);
  EXPECT_FLOAT_EQ(r.y1, y1);
  EXPECT_FLOAT_EQ(r.x2, x2);
  EXPECT_FLOAT_EQ(r.y2, y2);
}

class FormFrame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mlt::LibraryStarted()); }
};

// (page rotation, view rotation, the frame of a click at (300, 400))
struct ClickCase {
  int page;
  int view;
  SL::RectF frame;
};

TEST_F(FormFrame, AClickGivesTheDefaultFrameTurnedWithThePage) {
  const ClickCase cases[] = {
      {0, 0, {115, 400, 300, 540}},
      {90, 0, {160, 215, 300, 400}},
      {0, 90, {160, 215, 300, 400}},
      {180, 0, {300, 260, 485, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " + " + std::to_string(c.view));
    rvt::Viewed v(mlt::WriteFile("turned.pdf", RotatedPdf(c.page)));
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(rvt::Code([&] { return v.view->SetPagesRotation(c.view); }), 0);
    BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
    const SLPointI at = v.ToView(0, SLPointF{300, 400});
    const SLPointF p = v.ToPage(0, at);
    ASSERT_TRUE(tracker.MouseDown(at));
    EXPECT_TRUE(tracker.IsTracking());
    ASSERT_TRUE(tracker.MouseUp(at));
    EXPECT_FALSE(tracker.IsTracking());
    EXPECT_EQ(tracker.GetPageIndex(), 0u);
    const float dx = p.x - 300, dy = p.y - 400;
    ExpectRect(tracker.GetRect(), c.frame.x1 + dx, c.frame.y1 + dy, c.frame.x2 + dx, c.frame.y2 + dy);
  }
}

TEST_F(FormFrame, SmallDragsJoinTheDefaultFrameAndRealDragsStayAsDragged) {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(2)));
  ASSERT_TRUE(v.ok());
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
  const SLPointI start = v.ToView(0, SLPointF{300, 400});
  const SLPointF s = v.ToPage(0, start);
  // 3 pixels across and 40 down: still a click, joined with the strip.
  const SLPointI thin{start.x + 3, start.y - 40};
  ASSERT_TRUE(tracker.MouseDown(start));
  EXPECT_TRUE(tracker.MouseMove(thin));
  ASSERT_TRUE(tracker.MouseUp(thin));
  const SLPointF end = v.ToPage(0, thin);
  const SL::RectF small = tracker.GetRect();
  EXPECT_FLOAT_EQ(small.x1, s.x - 185);
  EXPECT_FLOAT_EQ(small.y1, s.y);
  EXPECT_FLOAT_EQ(small.x2, s.x + (end.x - s.x));
  EXPECT_FLOAT_EQ(small.y2, std::max(s.y + 140, end.y));
  // Five pixels both ways, upwards and to the left, even off the page: the
  // dragged rectangle itself, unclamped and smaller than the default.
  const SLPointI far{start.x - 5, start.y + 5};
  ASSERT_TRUE(tracker.MouseDown(start));
  ASSERT_TRUE(tracker.MouseUp(far));
  const SLPointF corner = v.ToPage(0, far);
  ExpectRect(tracker.GetRect(), corner.x, corner.y, s.x, s.y);
  const SLPointI outside = v.ToView(0, SLPointF{700, -50});
  ASSERT_TRUE(tracker.MouseDown(start));
  ASSERT_TRUE(tracker.MouseUp(outside));
  const SLPointF o = v.ToPage(0, outside);
  ExpectRect(tracker.GetRect(), s.x, o.y, o.x, s.y);
  // A release with no press ends nothing.
  EXPECT_FALSE(tracker.MouseUp(start));
}

TEST_F(FormFrame, APressOffThePagesStartsNothing) {
  rvt::Viewed v(mlt::WriteFile("plain.pdf", mlt::PlainPdf(1)), SLSizeI{2000, 2000});
  ASSERT_TRUE(v.ok());
  BL::FrameTracker tracker(v.view.get(), kFrameBlue, 0, kSignatureSize, kHoverOutline);
  const SLPointI gap{1, 1};
  unsigned page = 0;
  v.view->GetPageAtPoint(&gap, &page);
  ASSERT_EQ(page, BL::FrameTracker::kNoPage) << "the corner of the view lies on a page";
  EXPECT_FALSE(tracker.MouseDown(gap));
  EXPECT_FALSE(tracker.IsTracking());
  EXPECT_FALSE(tracker.MouseMove(gap));
  EXPECT_EQ(tracker.GetPageIndex(), BL::FrameTracker::kNoPage);
  EXPECT_TRUE(tracker.MouseMove(v.ToView(0, SLPointF{300, 400})));
  EXPECT_EQ(tracker.GetPageIndex(), 0u);
}

}  // namespace
