// Marked points and marked-content groups written back, with inline and named
// properties and optional content.
#include <gtest/gtest.h>

#include "content/MarkedContent.h"
#include "content/VectorImage.h"
#include "content/tests/ContentTestSupport.h"
#include "resources/Repository.h"

namespace Core {
namespace {

using testing::ContentFixture;

// A filled box written as "1 2 3 4 re" and "f". It starts at 1 and is 3 wide, so its right edge is
// at 4, as the bound of the group around it shows.
std::shared_ptr<VectorImage> Box() {
  auto v = std::make_shared<VectorImage>(GraphicsParams());
  v->AddRectElement(1, 2, 3, 4);
  v->m_PaintMode = PaintMode_Fill;
  return v;
}

TEST(MarkedContent, PointsAndGroupsWriteTheirOperators) {
  ContentFixture fx;
  MPElement artifact("Artifact");
  EXPECT_EQ(fx.WriteOne(artifact), "/Artifact MP\n");
  MPElement spaced("A B");
  // A space would end the name, so it is written as # and its hex code, 20.
  EXPECT_EQ(fx.WriteOne(spaced), "/A#20B MP\n");
  EXPECT_TRUE(artifact.Bound().IsEmpty());

  std::unique_ptr<PDFObject> props = fx.f.Parse("<< /ActualText (x) >>");
  BDCElement span("Span", *static_cast<PDFObjectDict*>(props.get()));
  EXPECT_EQ(fx.WriteOne(span), "");  // no children, no operators
  span.m_Elements.push_back(Box());
  EXPECT_EQ(fx.WriteOne(span), "/Span <</ActualText(x)>> BDC\n1 2 3 4 re\nf\nEMC\n");
  EXPECT_FLOAT_EQ(span.Bound().Right(), 4);

  BMCElement bmc("Tag");
  EXPECT_EQ(fx.WriteOne(bmc), "");
  bmc.m_Elements.push_back(Box());
  EXPECT_EQ(fx.WriteOne(bmc), "/Tag BMC\n1 2 3 4 re\nf\nEMC\n");

  DPElement dp("Tag", *static_cast<PDFObjectDict*>(props.get()));
  EXPECT_EQ(fx.WriteOne(dp), "/Tag <</ActualText(x)>> DP\n");
  BDCElement nothing("X", std::string());
  // A marked point paints nothing but still counts as a child, so the group writes its operators.
  nothing.m_Elements.push_back(std::make_shared<MPElement>("M"));
  EXPECT_EQ(fx.WriteOne(nothing), "/X / BDC\n/M MP\nEMC\n");
}

TEST(MarkedContent, NamedPropertiesAndOptionalContentAreRegistered) {
  ContentFixture fx;
  const PDFObjectReference ocg = fx.f.Add("<< /Type /OCG /Name (Layer) >>");
  const PDFObjectReference info = fx.f.Add("<< /MCID 3 >>");
  // Optional content is governed by whatever resource stands for the group;
  // the element names it as it names any Properties resource.
  std::shared_ptr<Resource> group = KeptProperties::Make(ocg, fx.f.Repo());
  std::shared_ptr<Resource> kept = KeptProperties::Make(info, fx.f.Repo());
  ASSERT_TRUE(group);
  ASSERT_TRUE(kept);

  // This constructor takes no tag; the group is written with the tag OC.
  BDCElement oc(group);
  oc.m_Elements.push_back(Box());
  const std::string ocText = fx.WriteOne(oc);
  // The name is asked for only after writing, because writing the element is what registers the
  // resource with the page.
  const std::string ocName = fx.page->GetResourceName(group);
  ASSERT_FALSE(ocName.empty());
  EXPECT_EQ(ocText, "/OC /" + ocName + " BDC\n1 2 3 4 re\nf\nEMC\n");

  // P9 is not a name the page knows. As with images, the name registered for the resource replaces
  // it in the output.
  DPElement dp("Tag", "P9", kept);
  const std::string dpText = fx.WriteOne(dp);
  const std::string keptName = fx.page->GetResourceName(kept);
  EXPECT_EQ(dpText, "/Tag /" + keptName + " DP\n");
  BDCElement bdc("Span", "P9", kept);
  bdc.m_Elements.push_back(Box());
  // Both elements share one resource, so the group must use the name the point was given and not
  // register a second one.
  EXPECT_EQ(fx.WriteOne(bdc).rfind("/Span /" + keptName + " BDC\n", 0), 0u);

  // The rebuilt resources hold both under the names written.
  std::unique_ptr<PDFObjectDict> resources(fx.page->Save(nullptr));
  ASSERT_TRUE(resources);
  const auto* properties = resources->FindDirectP<PDFObjectDict>(fx.f.File(), "Properties");
  ASSERT_TRUE(properties);
  // The entries may be references to the original objects; FindDirectP follows them to the
  // dictionary.
  const auto* g = properties->FindDirectP<PDFObjectDict>(fx.f.File(), ocName);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->FindDirectP<PDFObjectName>(fx.f.File(), "Type")->GetName(), "OCG");
  const auto* k = properties->FindDirectP<PDFObjectDict>(fx.f.File(), keptName);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->FindDirectP<PDFObjectNumber>(fx.f.File(), "MCID")->GetInt(), 3);

  // Without the kept entry the name is written as it stands.
  DPElement plain("Tag", "P1");
  // With no resource to look up, P1 is all the element has.
  EXPECT_EQ(fx.WriteOne(plain), "/Tag /P1 DP\n");
}

}  // namespace
}  // namespace Core
