// The widget handler's drawing on a software bitmap: the field highlight in
// the options' colour, the pressed push button, the outline band and the
// unsigned signature field's banner, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ScriptSupport.h"
#include "TestSupport.h"
#include "WidgetAnnotHandler.h"
#include "ZUVI/Page.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/typed-settings/Options.h"

using form_plugin::Ptr;

namespace {

// The canvas shows page x 0..200, y 620..720 at four pixels a unit, unless
// it is given another top left corner.
constexpr float kScale = 4.0f;
constexpr int kWidth = 800;
constexpr int kHeight = 400;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr uint32_t kBannerBlue = 0xFF4D82B8u;
constexpr uint32_t kDefaultHighlight = 0x3F000000u;
constexpr uint32_t kNoFlags = 0;

// `over` blended onto the opaque `under`, as a premultiplied target does.
uint32_t Over(uint32_t over, uint32_t under) {
  const uint32_t a = over >> 24;
  auto channel = [&](int shift) {
    const uint32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    return (o * a + u * (255 - a) + 127) / 255;
  };
  return 0xFF000000u | channel(16) << 16 | channel(8) << 8 | channel(0);
}

bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift : {0, 8, 16, 24}) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

class Canvas {
 public:
  explicit Canvas(float left = 0.0f, float top = 720.0f) : kLeft(left), kTop(top) {
    const auto render = SP::GetServiceAs<RenderService>("RenderService");
    EXPECT_TRUE(render);
    if (!render) return;
    const GBitmapAttrs attrs{kWidth, kHeight, GPixelFormat_ARGB8p, 96, 96};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    bitmap_ = Ptr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    render->CreateBitmapRenderTarget(bitmap_.get(), GRuntimeMode_Software, &rawTarget);
    target_ = Ptr<GRenderTarget>::Attach(rawTarget);
  }

  // Each widget drawn by the handler on white, in its own saved state, as
  // the drawing service calls it.
  void Draw(BLPDAnnotHandler* handler, const std::vector<_PDAnnotRec*>& widgets, unsigned char flags) {
    target_->BeginPaint();
    target_->Clear(kWhite);
    const SLMatrix page{kScale, 0, 0, -kScale, -kLeft * kScale, kTop * kScale};
    target_->SetCTM(&page);
    const PageRenderParams params{target_.get(), SLRectI{0, 0, kWidth, kHeight}, nullptr, nullptr,
                                  PageRenderMonitor{nullptr, nullptr, nullptr}};
    for (_PDAnnotRec* w : widgets) {
      target_->PushState();
      EXPECT_EQ(handler->Draw(w, &params, 1.0f, PDRotate{}, flags), 0);
      target_->PopState();
    }
    target_->EndPaint();
    pixels_.assign(std::size_t(kWidth) * kHeight, 0);
    const SLRectI all{0, 0, kWidth, kHeight};
    GLockedData data{};
    ASSERT_EQ(bitmap_->Lock(&all, GLockMode_Read, &data), 0);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data.bits + std::ptrdiff_t(y) * data.stride);
      for (int x = 0; x < kWidth; ++x) pixels_[std::size_t(y) * kWidth + x] = row[x];
    }
    bitmap_->Unlock();
  }

  // The pixel that holds page point (x, y).
  uint32_t At(float x, float y) const {
    const int px = int(std::floor((x - kLeft) * kScale));
    const int py = int(std::floor((kTop - y) * kScale));
    if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) return 0;
    return pixels_[std::size_t(py) * kWidth + px];
  }
  // How many pixels of the page rectangle have the colour `argb`.
  int Count(float x1, float y1, float x2, float y2, uint32_t argb) const {
    int n = 0;
    for (float y = y1 + 0.125f; y < y2; y += 0.25f)
      for (float x = x1 + 0.125f; x < x2; x += 0.25f) n += Near(At(x, y), argb);
    return n;
  }

 private:
  const float kLeft;
  const float kTop;
  Ptr<GBitmap> bitmap_;
  Ptr<GRenderTarget> target_;
  std::vector<uint32_t> pixels_;
};

TypedSettings::TypedValue<TypedSettings::Colour>& HighlightSetting() {
  return __TypeSettingOptions::Instance()->Forms.HighlightColor;
}

// Puts the options' highlight colour back at the end of the scope.
class HighlightColour {
 public:
  explicit HighlightColour(uint32_t argb) : saved_(HighlightSetting().Value()) { HighlightSetting().Value(argb); }
  ~HighlightColour() { HighlightSetting().Value(saved_); }
  HighlightColour(const HighlightColour&) = delete;
  HighlightColour& operator=(const HighlightColour&) = delete;

 private:
  uint32_t saved_;
};

form_plugin::AnnotW AnnotAt(BLDocument* document, int32_t index) {
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* raw = nullptr;
  if (page) ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &raw);
  return form_plugin::AnnotW(raw, true);
}

std::string Stream(const std::string& content, int width = 30, int height = 30) {
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
         "] /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Objects from 5 on, with the page's annotations the first `widgets` of
// them and the fields `fields`.
Ptr<BLDocument> MakeForm(const std::string& file, const std::string& fields, const std::vector<std::string>& objects,
                         int widgets) {
  std::string annots;
  for (int i = 0; i < widgets; ++i) annots += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 10 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Form) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>"};
  all.insert(all.end(), objects.begin(), objects.end());
  auto document = mlt::Open(mlt::WriteFile(file, mlt::PdfOfObjects(all)));
  EXPECT_TRUE(document) << file;
  return document;
}

class WidgetDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    handler = form_plugin::CreatePDAnnotWidgetHandler();
    ASSERT_TRUE(handler);
  }
  Ptr<BLPDAnnotHandler> handler;
  Canvas canvas;
};

// A red check box with a field and the same drawing on a widget without
// one: with the highlight flag only the field's widget is darkened, by the
// options' colour, read afresh on every drawing.
TEST_F(WidgetDrawing, HighlightCoversFieldWidgetsOnly) {
  auto document = MakeForm("highlight.pdf", "5 0 R",
                           {"<< /FT /Btn /T (box) /V /Off /AS /Off /Type /Annot /Subtype /Widget /P 4 0 R"
                            " /Rect [10 650 40 680] /AP << /N << /Off 8 0 R >> >> >>",
                            "<< /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 650 80 680] /AP << /N 8 0 R >> >>",
                            "<< >>", Stream("1 0 0 rg 0 0 30 30 re f")},
                           2);
  ASSERT_TRUE(document);
  const auto box = AnnotAt(document.get(), 0);
  const auto orphan = AnnotAt(document.get(), 1);
  ASSERT_TRUE(box && orphan);

  canvas.Draw(handler.get(), {box.get(), orphan.get()}, kNoFlags);
  EXPECT_EQ(Hex(canvas.At(25, 665)), Hex(kRed));
  EXPECT_EQ(Hex(canvas.At(65, 665)), Hex(kRed));

  ASSERT_EQ(HighlightSetting().Value(), kDefaultHighlight);
  canvas.Draw(handler.get(), {box.get(), orphan.get()}, form_plugin::kDrawHighlightFields);
  const uint32_t shaded = Over(kDefaultHighlight, kRed);
  EXPECT_TRUE(Near(canvas.At(25, 665), shaded)) << Hex(canvas.At(25, 665)) << " not " << Hex(shaded);
  // The whole widget and nothing beside it.
  EXPECT_EQ(canvas.Count(10, 650, 40, 680, shaded), 120 * 120);
  EXPECT_EQ(Hex(canvas.At(9.9f, 665)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(65, 665)), Hex(kRed));

  const uint32_t blueish = 0x7F0000FFu;
  const HighlightColour changed(blueish);
  canvas.Draw(handler.get(), {box.get()}, form_plugin::kDrawHighlightFields);
  EXPECT_TRUE(Near(canvas.At(25, 665), Over(blueish, kRed))) << Hex(canvas.At(25, 665));
}

// Push buttons held down whose normal drawing is a black bar over their
// left third: one in push mode without a down appearance is drawn half a
// unit up and right, one with a down appearance and one in invert mode in
// place (the invert mode's inversion on top); the outline mode inverts a
// band of the border's width.
TEST_F(WidgetDrawing, PressedButtonsOffsetInvertAndOutline) {
  const std::string bar = Stream("0 0 0 rg 0 0 10 30 re f");
  const std::string red = Stream("1 0 0 rg 0 0 30 30 re f");
  auto document = MakeForm(
      "pressed.pdf", "5 0 R 6 0 R 7 0 R 8 0 R",
      {"<< /FT /Btn /Ff 65536 /T (push) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 650 40 680]"
       " /H /P /AP << /N 9 0 R >> >>",
       "<< /FT /Btn /Ff 65536 /T (down) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 650 80 680]"
       " /H /P /AP << /N 9 0 R /D 9 0 R >> >>",
       "<< /FT /Btn /Ff 65536 /T (invert) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [90 650 120 680]"
       " /H /I /AP << /N 9 0 R >> >>",
       "<< /FT /Btn /Ff 65536 /T (outline) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [130 650 160 680]"
       " /H /O /BS << /W 1 >> /AP << /N 10 0 R >> >>",
       bar, red},
      4);
  ASSERT_TRUE(document);
  std::vector<form_plugin::AnnotW> widgets;
  std::vector<_PDAnnotRec*> raw;
  for (int i = 0; i < 4; ++i) {
    widgets.push_back(AnnotAt(document.get(), i));
    ASSERT_TRUE(widgets.back());
    raw.push_back(widgets.back().get());
  }

  // Not pressed: every bar in place, the outline button plain red.
  canvas.Draw(handler.get(), raw, kNoFlags);
  for (float left : {10.0f, 50.0f, 90.0f}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(Hex(canvas.At(left + 0.1f, 665)), Hex(kBlack));
    EXPECT_EQ(Hex(canvas.At(left + 10.1f, 665)), Hex(kWhite));
  }
  EXPECT_EQ(Hex(canvas.At(130.1f, 665)), Hex(kRed));

  for (auto* w : raw) ASSERT_EQ(ZUVI_DOC(PDAnnotSetState)(w, form_plugin::kStateDown), 0);
  canvas.Draw(handler.get(), raw, kNoFlags);
  // Half a unit (two pixels) right and up.
  EXPECT_EQ(Hex(canvas.At(10.1f, 665)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(10.6f, 665)), Hex(kBlack));
  EXPECT_EQ(Hex(canvas.At(20.3f, 665)), Hex(kBlack));
  EXPECT_EQ(Hex(canvas.At(20.6f, 665)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(15, 650.1f)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(15, 680.4f)), Hex(kBlack));
  // The down appearance in place.
  EXPECT_EQ(Hex(canvas.At(50.1f, 665)), Hex(kBlack));
  EXPECT_EQ(Hex(canvas.At(60.1f, 665)), Hex(kWhite));
  // Inverted in place: the bar white, the rest black.
  EXPECT_EQ(Hex(canvas.At(90.1f, 665)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(100.1f, 665)), Hex(kBlack));
  EXPECT_EQ(Hex(canvas.At(89.9f, 665)), Hex(kWhite));
  // A one-unit inverted band round the red inside.
  EXPECT_EQ(canvas.Count(130, 650, 160, 680, kCyan), 120 * 120 - 112 * 112);
  EXPECT_EQ(Hex(canvas.At(130.9f, 665)), Hex(kCyan));
  EXPECT_EQ(Hex(canvas.At(131.1f, 665)), Hex(kRed));
  EXPECT_EQ(Hex(canvas.At(145, 679.1f)), Hex(kCyan));
  EXPECT_EQ(Hex(canvas.At(145, 678.9f)), Hex(kRed));
}

// The unsigned field of the example, 100 by 40 with its top at 700: the
// banner over x 50 to 80 and y 693 to 700, its point down to (78, 691),
// white text from x 50.5; the same widget signed shows nothing of it.
TEST_F(WidgetDrawing, BannerOnTheUnsignedFieldOnly) {
  auto document = MakeForm(
      "banner.pdf", "5 0 R 6 0 R",
      {"<< /FT /Sig /T (empty) /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 660 150 700] >>",
       "<< /FT /Sig /T (signed) /V 7 0 R /Type /Annot /Subtype /Widget /P 4 0 R /Rect [50 660 150 700] >>",
       "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0]"
       " /Contents <00> >>"},
      2);
  ASSERT_TRUE(document);
  const auto empty = AnnotAt(document.get(), 0);
  const auto signedField = AnnotAt(document.get(), 1);
  ASSERT_TRUE(empty && signedField);

  canvas.Draw(handler.get(), {empty.get()}, kNoFlags);
  // Right of the text the banner is solid.
  EXPECT_EQ(canvas.Count(74, 693, 80, 700, kBannerBlue), 24 * 28);
  EXPECT_EQ(Hex(canvas.At(79.9f, 693.1f)), Hex(kBannerBlue));
  EXPECT_EQ(Hex(canvas.At(80.1f, 696)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(65, 692.9f)), Hex(kWhite));
  // The point: down to (78, 691) between x 76 and 80.
  EXPECT_TRUE(Near(canvas.At(78.0f, 692.0f), kBannerBlue, 40)) << Hex(canvas.At(78, 692));
  EXPECT_EQ(Hex(canvas.At(78.0f, 690.8f)), Hex(kWhite));
  EXPECT_EQ(Hex(canvas.At(76.2f, 691.5f)), Hex(kWhite));
  // White text inside the banner, none left of x 50.5.
  EXPECT_GT(canvas.Count(50.5f, 693, 74, 700, kWhite), 20);
  EXPECT_EQ(canvas.Count(50, 693, 50.5f, 700, kWhite), 0);
  EXPECT_EQ(canvas.Count(50, 660, 150, 691, kBannerBlue), 0);
  EXPECT_EQ(canvas.Count(50, 691, 76, 693, kBannerBlue), 0);

  canvas.Draw(handler.get(), {signedField.get()}, kNoFlags);
  EXPECT_EQ(canvas.Count(50, 660, 150, 700, kWhite), 400 * 160);
}

// The form signed by the project's own signing code: its empty field shows
// the banner, the signed one does not.
TEST_F(WidgetDrawing, BannerOnTheEmptyFieldOfASignedForm) {
  auto document = mlt::Open(std::string(ORLO_FORM_TEST_DATA) + "/signed-form.pdf");
  ASSERT_TRUE(document);
  form_plugin::AnnotW empty, approved;
  for (int32_t i = 0;; ++i) {
    auto annot = AnnotAt(document.get(), i);
    if (!annot) break;
    const std::wstring name = form_plugin::FieldName(form_plugin::FieldOf(annot.get()).get());
    if (name == L"sig") empty = annot;
    if (name == L"approved") approved = annot;
  }
  ASSERT_TRUE(empty && approved);
  // Page x 290..490, y 550..650: both fields, 100 units high, 40 apart.
  Canvas around(290.0f, 650.0f);
  around.Draw(handler.get(), {empty.get(), approved.get()}, kNoFlags);
  EXPECT_EQ(around.Count(322, 633, 330, 640, kBannerBlue), 32 * 28);
  EXPECT_EQ(around.Count(300, 520, 400, 560, kBannerBlue), 0);
}

// A field widget a thousand million units wide is highlighted where the
// canvas shows it, at once; the model refuses a rectangle that is not a
// number, so that widget is drawn where it was.
TEST_F(WidgetDrawing, HugeAndNotANumberRectanglesDraw) {
  auto document = MakeForm("odd-draw.pdf", "5 0 R 6 0 R",
                           {"<< /FT /Tx /T (wide) /V () /Type /Annot /Subtype /Widget /P 4 0 R"
                            " /Rect [10 650 1000000000 680] >>",
                            "<< /FT /Tx /T (nan) /V () /Type /Annot /Subtype /Widget /P 4 0 R /Rect [10 690 40 710] >>"},
                           2);
  ASSERT_TRUE(document);
  const auto wide = AnnotAt(document.get(), 0);
  const auto nan = AnnotAt(document.get(), 1);
  ASSERT_TRUE(wide && nan);
  const float q = std::numeric_limits<float>::quiet_NaN();
  const SLRectF notANumber{q, q, q, q};
  // The model takes the rectangle as it takes a damaged file's.
  EXPECT_EQ(ZUVI_DOC(PDAnnotSetRect)(nan.get(), &notANumber), 0);
  canvas.Draw(handler.get(), {wide.get(), nan.get()}, form_plugin::kDrawHighlightFields);
  const uint32_t shaded = Over(kDefaultHighlight, kWhite);
  EXPECT_EQ(canvas.Count(10, 650, 200, 680, shaded), 760 * 120);
  EXPECT_EQ(Hex(canvas.At(9.9f, 665)), Hex(kWhite));
  // A widget whose rectangle is no number draws nowhere.
  EXPECT_EQ(canvas.Count(10, 690, 40, 710, shaded), 0);
}

}  // namespace
