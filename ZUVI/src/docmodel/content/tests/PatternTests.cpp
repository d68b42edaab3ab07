// Tiling and shading patterns: their fields, the cell content parsed with the
// cell's own resources, shared shadings, and writing back as read. Runs in
// the builder's test binary, whose environment starts the document model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/VectorImage.h"
#include "resources/GraphicsState.h"
#include "resources/Pattern.h"
#include "resources/Repository.h"
#include "resources/Shading.h"

namespace Core::testing {
namespace {

std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

// A page whose /Pattern resources are the given dictionary body; its own
// graphics state A sets a stroking alpha of 0.5.
struct PatternPage : ContentFixture {
  explicit PatternPage(const std::string& patterns) { Use(patterns); }
  PatternPage() = default;
  void Use(const std::string& patterns) {
    const PDFObjectReference gs = f.Add("<< /CA 0.5 >>");
    resources = f.Parse("<< /ExtGState << /A " + Ref(gs) + " >> /Pattern << " + patterns + " >> >>");
    page->Load(*static_cast<PDFObjectDict*>(resources.get()));
  }
  template <class T = Pattern>
  std::shared_ptr<T> Get(const std::string& name) {
    return std::dynamic_pointer_cast<T>(page->GetResource(name, Resource::kPattern));
  }
  std::shared_ptr<PageElementSequence> Load(const std::string& content) {
    const PDFObjectReference ref = f.AddStream("<< >>", content);
    return PageElementSequence::Load(&ref, page);
  }
  std::unique_ptr<PDFObject> resources;
};

// The y-up box of two corners.
Math::Rectangle Box(float llx, float lly, float urx, float ury) {
  return Math::Rectangle(std::vector<Math::Point>{Math::Point(llx, lly), Math::Point(urx, ury)});
}

const char* const kTiling = "/PatternType 1 /PaintType 2 /TilingType 3 ";

TEST(TilingPattern, ReadsItsFields) {
  struct Case {
    const char* entries;
    Math::Matrix matrix;
    Math::Rectangle bbox;
    float xStep, yStep;
  };
  const Case cases[] = {
      {"/BBox [0 0 10 20] /XStep 10 /YStep 10.5", Math::Matrix(), Box(0, 0, 10, 20), 10.0f, 10.5f},
      // Three numbers: the missing one is 0, and the corners are put in order.
      {"/BBox [5 6 2] /XStep 1 /YStep 2 /Matrix [2 0 0 2 3 4]", Math::Matrix(2, 0, 0, 2, 3, 4),
       Box(2, 0, 5, 6), 1.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    PatternPage p;
    const PDFObjectReference cell = p.f.AddStream(std::string("<< ") + kTiling + c.entries + " /Resources << >> >>", "");
    p.Use("/P " + Ref(cell));
    auto tiling = p.Get<PatternTiling>("P");
    ASSERT_TRUE(tiling);
    EXPECT_EQ(tiling->GetPatternType(), 1);
    EXPECT_EQ(tiling->GetPaintType(), 2);
    EXPECT_EQ(tiling->GetTilingType(), 3);
    EXPECT_EQ(tiling->GetMatrix(), c.matrix);
    EXPECT_EQ(tiling->GetBBox(), c.bbox);
    EXPECT_EQ(tiling->GetXStep(), c.xStep);
    EXPECT_EQ(tiling->GetYStep(), c.yStep);
  }
}

TEST(TilingPattern, TheCellDrawsWithItsOwnResources) {
  PatternPage p;
  // The cell's A is another state than the page's A.
  const PDFObjectReference own = p.f.Add("<< /CA 0.25 >>");
  const PDFObjectReference cell = p.f.AddStream(std::string("<< ") + kTiling + "/BBox [0 0 1 1] /XStep 1 /YStep 1 " +
                                                    "/Resources << /ExtGState << /A " + Ref(own) + " >> >> >>",
                                                "/A gs 0 0 1 1 re S");
  // Without /Resources the cell has an empty set: its A is not the page's.
  const PDFObjectReference bare =
      p.f.AddStream(std::string("<< ") + kTiling + "/BBox [0 0 1 1] /XStep 1 /YStep 1 >>", "0 0 1 1 re S");
  p.Use("/P " + Ref(cell) + " /Q " + Ref(bare));

  auto tiling = p.Get<PatternTiling>("P");
  ASSERT_TRUE(tiling && tiling->GetSequence());
  ASSERT_EQ(tiling->GetSequence()->m_Elements.size(), 1u);
  EXPECT_EQ(static_cast<VectorImage&>(*tiling->GetSequence()->m_Elements[0]).m_Params.alphaConstantStroking, 0.25f);
  EXPECT_FALSE(tiling->GetSequence()->IsIncomplete());

  auto empty = p.Get<PatternTiling>("Q");
  ASSERT_TRUE(empty && empty->GetRepository() && empty->GetSequence());
  EXPECT_FALSE(empty->GetRepository()->GetResource("A", Resource::kExtGState));

  // Parsed once: a second page naming the pattern gets the same cell.
  auto again = std::make_shared<PageRepository>(p.f.Repo());
  again->Load(*static_cast<PDFObjectDict*>(p.resources.get()));
  EXPECT_EQ(std::dynamic_pointer_cast<PatternTiling>(again->GetResource("P", Resource::kPattern))->GetSequence(),
            tiling->GetSequence());
}

TEST(TilingPattern, BadPatternsEndAndAreKeptAsRead) {
  // A five-number matrix gives no pattern; the page naming it keeps its content.
  {
    PatternPage p;
    const PDFObjectReference cell =
        p.f.AddStream(std::string("<< ") + kTiling + "/Matrix [1 0 0 1 0] /Resources << >> >>", "");
    p.Use("/P " + Ref(cell));
    EXPECT_FALSE(p.Get("P"));
    EXPECT_TRUE(p.Load("/Pattern cs /P scn 0 0 1 1 re f")->IsIncomplete());
  }
  // A cell painting with itself loads without looping; its cell is marked
  // incomplete and the pattern is written back as its reference.
  {
    PatternPage p;
    const PDFObjectReference res = p.f.Add("<< >>");
    const PDFObjectReference cell = p.f.AddStream(
        std::string("<< ") + kTiling + "/BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources " + Ref(res) + " >>",
        "/Pattern cs /P scn 0 0 1 1 re f");
    p.f.File().ChangeIndirectObject(res.GetNumber(), p.f.Parse("<< /Pattern << /P " + Ref(cell) + " >> >>").release());
    p.Use("/P " + Ref(cell));
    auto tiling = p.Get<PatternTiling>("P");
    ASSERT_TRUE(tiling && tiling->GetSequence());
    EXPECT_TRUE(tiling->GetSequence()->IsIncomplete());
    std::unique_ptr<PDFObject> saved(tiling->Save(p.f.Repo(), nullptr));
    ASSERT_TRUE(saved && ReferenceOf(saved.get()));
    EXPECT_EQ(ReferenceOf(saved.get())->GetNumber(), cell.GetNumber());
  }
}

TEST(ShadingPattern, SharesShadingsAndStatesAndSavesItsReference) {
  PatternPage p;
  const PDFObjectReference shading =
      p.f.Add("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>");
  const PDFObjectReference gs = p.f.Add("<< /ca 0.5 >>");
  const PDFObjectReference a = p.f.Add("<< /PatternType 2 /Shading " + Ref(shading) + " /ExtGState " + Ref(gs) +
                                       " /Matrix [1 0 0 1 5 6] >>");
  const PDFObjectReference b = p.f.Add("<< /PatternType 2 /Shading " + Ref(shading) + " >>");
  const PDFObjectReference none = p.f.Add("<< /PatternType 2 >>");
  p.Use("/A " + Ref(a) + " /B " + Ref(b) + " /N " + Ref(none));

  auto first = p.Get<PatternShading>("A");
  auto second = p.Get<PatternShading>("B");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->GetShading());
  EXPECT_EQ(first->GetShading(), second->GetShading());
  EXPECT_EQ(first->GetMatrix(), Math::Matrix(1, 0, 0, 1, 5, 6));
  ASSERT_TRUE(first->GetGraphicsState());
  EXPECT_EQ(first->GetGraphicsState()->GetAlphaConstantNonStroking(), 0.5f);
  EXPECT_FALSE(second->GetGraphicsState());
  EXPECT_EQ(second->GetMatrix(), Math::Matrix());

  auto bare = p.Get<PatternShading>("N");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->GetPatternType(), 2);
  EXPECT_FALSE(bare->GetShading());

  std::unique_ptr<PDFObject> saved(first->Save(p.f.Repo(), nullptr));
  ASSERT_TRUE(saved && ReferenceOf(saved.get()));
  EXPECT_EQ(ReferenceOf(saved.get())->GetNumber(), a.GetNumber());
}

}  // namespace
}  // namespace Core::testing
