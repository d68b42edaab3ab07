// Writing the graphics state: only what differs from the state in force, clip
// levels that nest, and extended parameters through new graphics states; the
// text state over the same stack.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "content/Clipping.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "content/tests/ContentTestSupport.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"

namespace Core {
namespace {

using testing::ContentFixture;

// An element that writes its state only.
struct StateOnly : GraphicsObject {
  explicit StateOnly(const GraphicsParams& p) : GraphicsObject(p) {}
  Math::Rectangle GetRect() const override { return Math::Rectangle(); }
  int GetType() const override { return kElementVectorImage; }
};

std::shared_ptr<CVector_Clip_Object> RectClip(float x, float y, float w, float h, bool evenOdd = false) {
  auto v = std::make_shared<VectorImage>(GraphicsParams());
  v->AddRectElement(x, y, w, h);
  v->m_IsClip = true;
  v->m_EvenOddClip = evenOdd;
  return std::make_shared<CVector_Clip_Object>(v);
}

std::shared_ptr<CClipping> Clipping(std::vector<std::shared_ptr<CClip_Object>> objects) {
  return std::make_shared<CClipping>(objects);
}

TEST(GraphicsParams, WorkedSequenceE1ToE4) {
  ContentFixture fx;
  GraphicsParams p1;
  GraphicsParams p2;
  p2.clipping = Clipping({RectClip(0, 0, 100, 50)});
  GraphicsParams p3 = p2;
  p3.lineWidth = 2;
  StateOnly e1(p1), e2(p2), e3(p3), e4(p1);
  EXPECT_EQ(fx.Write(e1), "");
  EXPECT_EQ(fx.stack.Size(), 1u);
  EXPECT_EQ(fx.Write(e2), "q\n0 0 100 50 re\nW n\n");
  EXPECT_EQ(fx.stack.Size(), 2u);
  EXPECT_EQ(fx.Write(e3), "2 w\n");
  EXPECT_EQ(fx.Write(e4), "Q\n");
  EXPECT_EQ(fx.stack.Size(), 1u);
  EXPECT_EQ(fx.Write(e4), "");
}

TEST(GraphicsParams, EachParameterAgainstTheDefaults) {
  struct Case {
    const char* name;
    void (*set)(GraphicsParams&);
    const char* expected;
  } cases[] = {
      {"dash", [](GraphicsParams& p) { p.dashPattern = {3, 2}; }, "[3 2 ]0 d\n"},
      {"phase", [](GraphicsParams& p) { p.dashPhase = 1.5f; }, "[]1.5 d\n"},
      {"width", [](GraphicsParams& p) { p.lineWidth = 0.5f; }, ".5 w\n"},
      {"miter", [](GraphicsParams& p) { p.miterLimit = 4; }, "4 M\n"},
      {"cap", [](GraphicsParams& p) { p.lineCap = LineCap_Round; }, "1 J\n"},
      {"join", [](GraphicsParams& p) { p.lineJoin = LineJoin_Bevel; }, "2 j\n"},
      {"perceptual", [](GraphicsParams& p) { p.renderingIntent = RenderingIntent_Perceptual; }, "/Perceptual ri\n"},
      {"saturation", [](GraphicsParams& p) { p.renderingIntent = RenderingIntent_Saturation; }, "/Saturation ri\n"},
      {"flatness", [](GraphicsParams& p) { p.flatness = 50; }, "50 i\n"},
      {"smooth inside", [](GraphicsParams& p) { p.smoothness = 0.0105f; }, ""},
      {"fill", [](GraphicsParams& p) { p.fillColor = Color::CreateGray(0.5f); }, ".5 g\n"},
      {"stroke", [](GraphicsParams& p) { p.strokeColor = Color::CreateRgb(1.0f, 0.0f, 0.0f); }, "1 0 0 RG\n"},
      {"nan width", [](GraphicsParams& p) { p.lineWidth = std::numeric_limits<float>::quiet_NaN(); }, "0 w\n"},
      {"inf dash", [](GraphicsParams& p) { p.dashPattern = {std::numeric_limits<float>::infinity()}; }, "[0 ]0 d\n"},
  };
  for (const Case& c : cases) {
    ContentFixture fx;
    GraphicsParams p;
    c.set(p);
    StateOnly e(p);
    EXPECT_EQ(fx.Write(e), c.expected) << c.name;
    // The same state again writes nothing, except a NaN, which never equals
    // what was written.
    StateOnly again(p);
    EXPECT_EQ(fx.Write(again), std::isnan(p.lineWidth) ? c.expected : "") << c.name;
  }
}

TEST(GraphicsParams, IntentBackToPerceptualHasNoLineFeed) {
  ContentFixture fx;
  GraphicsParams a, b;
  a.renderingIntent = RenderingIntent_Saturation;
  b.renderingIntent = RenderingIntent_Perceptual;
  StateOnly ea(a), eb(b);
  EXPECT_EQ(fx.Write(ea), "/Saturation ri\n");
  EXPECT_EQ(fx.Write(eb), "/Perceptual ri ");
}

// The dictionary of the graphics state that a "/name gs" line names.
const PDFObjectDict* StateDict(ContentFixture& fx, const std::string& written, std::string* name = nullptr) {
  const size_t slash = written.find('/'), gs = written.find(" gs\n");
  if (slash == std::string::npos || gs == std::string::npos) return nullptr;
  const std::string n = written.substr(slash + 1, gs - slash - 1);
  if (name) *name = n;
  auto state = fx.page->GetResource(n, Resource::kExtGState);
  if (!state) return nullptr;
  std::unique_ptr<PDFObject> ref(state->Save(fx.f.Repo(), nullptr));
  if (!ref) return nullptr;
  return ref->GetDirect<PDFObjectDict>(fx.f.File());
}

TEST(GraphicsParams, ExtendedParametersMakeOneStateEach) {
  ContentFixture fx;
  GraphicsParams p;
  p.alphaConstantNonStroking = 0.5f;
  StateOnly e(p);
  const std::string out = fx.Write(e);
  std::string name;
  const PDFObjectDict* d = StateDict(fx, out, &name);
  ASSERT_NE(d, nullptr) << out;
  EXPECT_EQ(out, "/" + name + " gs\n");
  ASSERT_EQ(d->Count(), 1u);
  EXPECT_FLOAT_EQ(d->FindDirectP<PDFObjectNumber>(fx.f.File(), "ca")->GetReal(), 0.5f);

  // A second element with equal parameters after a reset stack gets a state of its own.
  ParamsStack fresh;
  fx.stack = fresh;
  StateOnly e2(p);
  std::string name2;
  ASSERT_NE(StateDict(fx, fx.Write(e2), &name2), nullptr);
  EXPECT_NE(name, name2);

  ContentFixture smooth;
  GraphicsParams s;
  s.smoothness = 0.02f;
  s.blendMode = BlendMode_Multiply;
  s.overPrintMode = 1;
  StateOnly es(s);
  const PDFObjectDict* sd = StateDict(smooth, smooth.Write(es));
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(sd->Count(), 3u);
  EXPECT_FLOAT_EQ(sd->FindDirectP<PDFObjectNumber>(smooth.f.File(), "SM")->GetReal(), 0.02f);
  EXPECT_EQ(sd->FindDirectP<PDFObjectName>(smooth.f.File(), "BM")->GetName(), "Multiply");
  EXPECT_EQ(sd->FindDirectP<PDFObjectNumber>(smooth.f.File(), "OPM")->GetInt(), 1);
}

TEST(GraphicsParams, ClipLevelsNest) {
  auto c1 = RectClip(0, 0, 100, 100), c2 = RectClip(10, 10, 50, 50, true), c3 = RectClip(20, 20, 5, 5);
  auto outer = Clipping({c1});
  auto inner = Clipping({c1, c2, c3});
  auto other = Clipping({RectClip(1, 1, 2, 2)});
  GraphicsParams po, pi, px, none;
  po.clipping = outer;
  pi.clipping = inner;
  px.clipping = other;
  ContentFixture fx;
  StateOnly eo(po), ei(pi), eo2(po), ex(px), en(none);
  EXPECT_EQ(fx.Write(eo), "q\n0 0 100 100 re\nW n\n");
  // Extending: one more level with the added clips only.
  EXPECT_EQ(fx.Write(ei), "q\n10 10 50 50 re\nW* n\n20 20 5 5 re\nW n\n");
  // Back to the outer clip: its level is still open.
  EXPECT_EQ(fx.Write(eo2), "Q\n");
  // A clip that does not extend the one in force: close, then open anew.
  EXPECT_EQ(fx.Write(ex), "Q\nq\n1 1 2 2 re\nW n\n");
  EXPECT_EQ(fx.Write(en), "Q\n");
  EXPECT_TRUE(fx.stack.Size() == 1u);
}

TEST(GraphicsParams, ClipsRestoreTheStateSavedByTheirLevel) {
  auto clip = Clipping({RectClip(0, 0, 10, 10)});
  GraphicsParams wide, clipped, after;
  wide.lineWidth = 3;
  clipped = wide;
  clipped.clipping = clip;
  clipped.lineWidth = 5;
  after.lineWidth = 3;
  ContentFixture fx;
  StateOnly a(wide), b(clipped), c(after);
  EXPECT_EQ(fx.Write(a), "3 w\n");
  EXPECT_EQ(fx.Write(b), "q\n0 0 10 10 re\nW n\n5 w\n");
  EXPECT_EQ(fx.Write(c), "Q\n");  // Q brings back width 3
}

TEST(GraphicsParams, SoftMaskStateIsWrittenUnderTheMaskMatrix) {
  ContentFixture fx;
  auto mask = std::make_shared<SoftMask>();
  mask->m_Matrix = Math::Matrix(2, 0, 0, 2, 10, 0);
  GraphicsParams p;
  p.softMask = mask;
  StateOnly e(p);
  const std::string out = fx.Write(e);
  std::string name;
  ASSERT_NE(StateDict(fx, out.substr(out.find('/')), &name), nullptr) << out;
  EXPECT_EQ(out, "2 0 0 2 10 0 cm\n/" + name + " gs\n.5 0 0 .5 -5 0 cm\n");

  ContentFixture singular;
  auto flat = std::make_shared<SoftMask>();
  flat->m_Matrix = Math::Matrix(0, 0, 0, 0, 1, 1);
  GraphicsParams q;
  q.softMask = flat;
  StateOnly es(q);
  const std::string s = singular.Write(es);
  EXPECT_EQ(s.find("cm"), std::string::npos) << s;
}

// The text-state half of the stack: each item's text part is what the written
// Tc, Tw, Tz, TL, Tr and Ts operators have set.
std::string WriteText(ContentFixture& fx, const TextParams& text) {
  CMemory_Output_Buffer out;
  text.Save_Differences(out, fx.page, fx.stack, fx.f.File());
  return out.String();
}

TEST(TextParamsDifferences, EachParameterAgainstTheDefaults) {
  struct Case {
    const char* name;
    void (*set)(TextParams&);
    const char* expected;
  } cases[] = {
      {"defaults", [](TextParams&) {}, ""},
      {"scaling", [](TextParams& t) { t.horizScaling = 90; }, "90 Tz\n"},
      {"mode", [](TextParams& t) { t.renderMode = 3; }, "3 Tr\n"},
      {"leading", [](TextParams& t) { t.leading = 14; }, "14 TL\n"},
      {"word", [](TextParams& t) { t.wordSpacing = 0.5f; }, ".5 Tw\n"},
      {"rise", [](TextParams& t) { t.rise = -0.25f; }, "-.25 Ts\n"},
      {"char", [](TextParams& t) { t.charSpacing = 1; }, "1 Tc\n"},
      {"nan", [](TextParams& t) { t.charSpacing = std::numeric_limits<float>::quiet_NaN(); }, "0 Tc\n"},
      {"all in order",
       [](TextParams& t) {
         t.rise = 2, t.renderMode = 7, t.leading = 3, t.horizScaling = 50, t.wordSpacing = 4, t.charSpacing = 5;
       },
       "5 Tc\n4 Tw\n50 Tz\n3 TL\n7 Tr\n2 Ts\n"},
      // Neither the font, the knockout flag nor the text matrix is written here.
      {"not written",
       [](TextParams& t) {
         t.font.SetSize(12);
         t.knockout = false;
         t.textMatrix = Math::Matrix(1, 0, 0, 1, 5, 5);
       },
       ""},
  };
  for (const Case& c : cases) {
    ContentFixture fx;
    TextParams t;
    c.set(t);
    EXPECT_EQ(WriteText(fx, t), c.expected) << c.name;
    ASSERT_EQ(fx.stack.Size(), 1u) << c.name;
    ASSERT_NE(fx.stack.Top()->text, nullptr) << c.name;
    EXPECT_EQ(fx.stack.Top()->graphics, nullptr) << c.name;
    // Again: nothing, except a NaN, which equals nothing written.
    EXPECT_EQ(WriteText(fx, t), std::isnan(t.charSpacing) ? c.expected : "") << c.name;
    EXPECT_EQ(fx.stack.Size(), 1u) << c.name;
  }
}

TEST(TextParamsDifferences, ShareTheStackWithTheGraphicsState) {
  ContentFixture fx;
  GraphicsParams wide;
  wide.lineWidth = 3;
  StateOnly e(wide);
  EXPECT_EQ(fx.Write(e), "3 w\n");
  // A top item of graphics only: compared with the defaults, and its
  // graphics part stays.
  TextParams t;
  t.horizScaling = 90;
  EXPECT_EQ(WriteText(fx, t), "90 Tz\n");
  ASSERT_EQ(fx.stack.Size(), 1u);
  ASSERT_NE(fx.stack.Top()->graphics, nullptr);
  EXPECT_EQ(fx.stack.Top()->graphics->lineWidth, 3);
  EXPECT_EQ(fx.Write(e), "");
  // The graphics writer keeps the text part in turn.
  EXPECT_EQ(WriteText(fx, t), "");

  // A clip level saves both parts: after its Q the text state in force is
  // the saved one again, and only what differs from it is written.
  GraphicsParams clipped = wide;
  clipped.clipping = Clipping({RectClip(0, 0, 10, 10)});
  StateOnly c(clipped);
  EXPECT_EQ(fx.Write(c), "q\n0 0 10 10 re\nW n\n");
  TextParams inner = t;
  inner.leading = 12;
  EXPECT_EQ(WriteText(fx, inner), "12 TL\n");
  EXPECT_EQ(fx.stack.Size(), 2u);
  EXPECT_EQ(fx.Write(e), "Q\n");
  EXPECT_EQ(WriteText(fx, inner), "12 TL\n");
  EXPECT_EQ(WriteText(fx, t), "0 TL\n");
}

// A reader may keep what it read of one state for another only when
// nothing of them differs: each field changed alone tells them apart, the
// shared objects by identity (an equal colour made anew is another colour),
// the numbers by their bits.
TEST(GraphicsParams, SameParamsTellsEachFieldApart) {
  GraphicsParams base;
  base.clipping = Clipping({RectClip(0, 0, 10, 10)});
  base.dashPattern = {3, 1};
  base.lineWidth = 0;  // a hairline: -0 is another width by its bits
  const GraphicsParams copy = base;
  EXPECT_TRUE(SameGraphicsParams(base, copy));
  EXPECT_TRUE(SameGraphicsParams(base, base));

  const std::vector<std::pair<const char*, std::function<void(GraphicsParams&)>>> changes = {
      {"ctm", [](GraphicsParams& p) { p.ctm = Math::Matrix(1, 0, 0, 1, 0, 0.5f); }},
      {"clipping", [](GraphicsParams& p) { p.clipping = Clipping({RectClip(0, 0, 10, 10)}); }},
      {"no clipping", [](GraphicsParams& p) { p.clipping.reset(); }},
      {"fill colour made anew", [](GraphicsParams& p) { p.fillColor = Color::CreateGray(0); }},
      {"stroke colour made anew", [](GraphicsParams& p) { p.strokeColor = Color::CreateGray(0); }},
      {"line width", [](GraphicsParams& p) { p.lineWidth = 2; }},
      {"line width -0", [](GraphicsParams& p) { p.lineWidth = -0.0f; }},
      {"miter limit", [](GraphicsParams& p) { p.miterLimit = 4; }},
      {"line cap", [](GraphicsParams& p) { p.lineCap = LineCap_Round; }},
      {"line join", [](GraphicsParams& p) { p.lineJoin = LineJoin_Bevel; }},
      {"dash", [](GraphicsParams& p) { p.dashPattern = {3, 2}; }},
      {"dash longer", [](GraphicsParams& p) { p.dashPattern.push_back(1); }},
      {"dash phase", [](GraphicsParams& p) { p.dashPhase = 1; }},
      {"intent", [](GraphicsParams& p) { p.renderingIntent = RenderingIntent_Perceptual; }},
      {"stroke adjustment", [](GraphicsParams& p) { p.strokeAdjustment = true; }},
      {"blend mode", [](GraphicsParams& p) { p.blendMode = BlendMode_Multiply; }},
      {"soft mask", [](GraphicsParams& p) { p.softMask = std::make_shared<SoftMask>(); }},
      {"stroke alpha", [](GraphicsParams& p) { p.alphaConstantStroking = 0.5f; }},
      {"fill alpha", [](GraphicsParams& p) { p.alphaConstantNonStroking = 0.5f; }},
      {"alpha is shape", [](GraphicsParams& p) { p.alphaSource = true; }},
      {"stroke overprint", [](GraphicsParams& p) { p.overPrintStroking = true; }},
      {"fill overprint", [](GraphicsParams& p) { p.overPrintNonStroking = true; }},
      {"overprint mode", [](GraphicsParams& p) { p.overPrintMode = 1; }},
      {"flatness", [](GraphicsParams& p) { p.flatness = 2; }},
      {"smoothness", [](GraphicsParams& p) { p.smoothness = 0.5f; }},
      {"carried entries", [](GraphicsParams& p) { p.carried = std::make_shared<PDFObjectDict>(); }},
      {"inherited", [](GraphicsParams& p) { p.inherited = kInheritsFillColor; }},
  };
  for (const auto& [what, change] : changes) {
    GraphicsParams changed = base;
    change(changed);
    EXPECT_FALSE(SameGraphicsParams(base, changed)) << what;
    EXPECT_FALSE(SameGraphicsParams(changed, base)) << what;
    // The matrix set aside, only another matrix compares the same.
    EXPECT_EQ(SameGraphicsParams(base, changed, false), std::string(what) == "ctm") << what;
  }
}

}  // namespace
}  // namespace Core
