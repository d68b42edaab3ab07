// Page resource dictionaries: naming, parents, saving, and a page's
// /Resources read name by name, written back and the file saved.
#include <gtest/gtest.h>

#include "RunTool.h"
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

#include "file-save/PDFFileWriter.h"
#include "file/XrefTable.h"
#include "io/CoreFile.h"
#include "resources/PageRepository.h"
#include "resources/tests/ResourceTestSupport.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

using testing::ResourceFile;

const std::string kFixture = std::string(RESOURCES_TEST_DATA) + "/colorspaces.pdf";


// A font-kind stand-in: saves as a name, or as nothing.
class NamedResource : public Resource {
 public:
  explicit NamedResource(bool writes = true) : Resource(kFont, 0), writes_(writes) {}

 protected:
  void DoLoad(const PDFObject*, Repository&, std::shared_ptr<PageRepository>) override {}
  PDFObject* DoSave(Repository&, ISaveContext*) const override { return writes_ ? new PDFObjectName("X") : nullptr; }
  void DoUnload() override {}

 private:
  bool writes_;
};

std::shared_ptr<Resource> Font() { return std::make_shared<NamedResource>(); }

TEST(PageRepository, NamesForWriting) {
  ResourceFile f;
  auto page = std::make_shared<PageRepository>(f.Repo());
  page->SetResource("F0", Font());
  page->SetResource("F1", Font());
  EXPECT_EQ(page->InsertResource(Font()), "F2");
  page->RemoveResource("F1", Resource::kFont);
  EXPECT_EQ(page->InsertResource(Font()), "F3");  // F2 is taken, so F3
  auto again = Font();
  const std::string name = page->InsertResource(again);
  EXPECT_EQ(page->InsertResource(again), name);

  // The shared device spaces have their own names and are never entered.
  EXPECT_EQ(page->InsertResource(ColorSpaceRepository::defaultGray), "DeviceGray");
  EXPECT_TRUE(page->Group(Resource::kColorSpace).empty());
  EXPECT_EQ(page->GetResource("DeviceRGB", Resource::kColorSpace), ColorSpaceRepository::defaultRgb);

  // SetResource hands back what it replaced.
  auto first = Font(), second = Font();
  EXPECT_FALSE(page->SetResource("Z", first));
  EXPECT_EQ(page->SetResource("Z", second), first);
  EXPECT_FALSE(page->SetResource("Z", nullptr));
}

TEST(PageRepository, ParentsAndPropagation) {
  ResourceFile f;
  auto parent = std::make_shared<PageRepository>(f.Repo());
  auto shared = Font();
  parent->SetResource("F1", shared);
  auto child = std::make_shared<PageRepository>(f.Repo());
  child->Inherit(parent, false);
  EXPECT_EQ(child->InsertResource(Font()), "F0");
  EXPECT_EQ(child->InsertResource(shared), "F1");  // the parent's own name
  EXPECT_EQ(parent->Group(Resource::kFont).size(), 1u);

  auto appearance = std::make_shared<PageRepository>(f.Repo());
  appearance->Inherit(parent, true);
  auto typed = Font();
  appearance->InsertResource(typed);
  EXPECT_FALSE(parent->GetResourceName(typed).empty());
  // Inheriting from a descendant would make a loop: refused.
  parent->Inherit(child, false);
  EXPECT_FALSE(parent->HasName(Resource::kFont, "F0"));

  // A name the child lacks is loaded into the parent's group.
  auto dict = f.Parse("<< /ColorSpace << /C [/CalGray << /WhitePoint [0.95 1 1.09] >>] >> >>");
  auto top = std::make_shared<PageRepository>(f.Repo());
  top->Load(*static_cast<PDFObjectDict*>(dict.get()));
  auto form = std::make_shared<PageRepository>(f.Repo());
  form->Inherit(top, false);
  ASSERT_TRUE(form->GetResource("C", Resource::kColorSpace));
  EXPECT_TRUE(form->Group(Resource::kColorSpace).empty());
  EXPECT_EQ(top->Group(Resource::kColorSpace).size(), 1u);
  // After Clear, names load again from the kept dictionary.
  top->Clear();
  EXPECT_TRUE(top->GetResource("C", Resource::kColorSpace));
}

// The content may use a name nothing loaded yet (a font that failed to load,
// one a later element asks for): a new resource must not take it.
TEST(PageRepository, ANewResourceTakesNoNameTheDictionaryGivesAnotherObject) {
  ResourceFile f;
  auto parentDict = f.Parse("<< /Font << /F1 << /Type /Font /Subtype /Type3 >> >> >>");
  auto pageDict = f.Parse("<< /Font << /F0 << /Type /Font /Subtype /Bogus >> /F2 /NotAFont >> >>");
  auto parent = std::make_shared<PageRepository>(f.Repo());
  parent->Load(*static_cast<PDFObjectDict*>(parentDict.get()));
  auto page = std::make_shared<PageRepository>(f.Repo());
  page->Load(*static_cast<PDFObjectDict*>(pageDict.get()));
  page->Inherit(parent, false);
  EXPECT_EQ(page->InsertResource(Font()), "F3");
  EXPECT_EQ(page->InsertResource(Font()), "F4");
}

// A save that writes a resource anew gives it its copy's number, which in
// the file as read may be another object's: the name follows the object the
// resource was loaded from.
TEST(PageRepository, AResourceSavedAnewKeepsTheNameOfTheObjectItWasLoadedFrom) {
  ResourceFile f;
  const PDFObjectReference black = f.Add("[/Separation /black /DeviceCMYK /DeviceCMYK]");
  const PDFObjectReference spot = f.Add("[/Separation /spot /DeviceCMYK /DeviceCMYK]");
  auto dict = f.Parse("<< /ColorSpace << /black " + std::to_string(black.GetNumber()) + " 0 R /spot " +
                      std::to_string(spot.GetNumber()) + " 0 R >> >>");
  auto space = f.Space(spot);
  ASSERT_TRUE(space);
  // As a save that wrote the space as a new object numbered like black.
  space->SetReference(&black);
  auto page = std::make_shared<PageRepository>(f.Repo());
  page->Load(*static_cast<PDFObjectDict*>(dict.get()));
  EXPECT_EQ(page->InsertResource(space), "spot");
}

TEST(PageRepository, SaveForms) {
  ResourceFile f;
  auto page = std::make_shared<PageRepository>(f.Repo());
  EXPECT_EQ(page->Save(nullptr), nullptr);
  page->SetResource("F0", std::make_shared<NamedResource>(false));
  std::unique_ptr<PDFObjectDict> saved(page->Save(nullptr));
  ASSERT_TRUE(saved);
  const auto* fonts = saved->FindDirectP<PDFObjectDict>(f.File(), "Font");
  ASSERT_TRUE(fonts);
  EXPECT_EQ(fonts->Count(), 0u);
}

using orlo_test::RunResult;
using orlo_test::RunTool;

TEST(PageRepository, APagesResourcesLoadNameByNameAndSaveBack) {
  testing::BareDocument document(kFixture);
  PDFFile& file = document.GetPDFFile();
  Repository repository(&document);
  PDFObject* pageObject = file.GetObjByID(3);
  auto* pageDict = pageObject->GetDirect<PDFObjectDict>(file);
  ASSERT_TRUE(pageDict);
  auto page = std::make_shared<PageRepository>(repository);
  page->Load(*pageDict->FindDirectP<PDFObjectDict>(file, "Resources"));
  for (const char* name : {"CS0", "CS1", "CS2", "CS3", "CS4", "CS5", "CS6", "CS7"})
    page->GetResource(name, Resource::kColorSpace);
  EXPECT_FALSE(page->GetResource("CS5", Resource::kColorSpace));  // [/Foo] loads nothing

  std::unique_ptr<PDFObjectDict> saved(page->Save(nullptr));
  ASSERT_TRUE(saved);
  const auto* cs = saved->FindDirectP<PDFObjectDict>(file, "ColorSpace");
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->Count(), 7u);
  EXPECT_FALSE(cs->Find("CS5"));
  auto kind = [&](const char* n) { return cs->Find(n) ? int(cs->Find(n)->GetType()) : -1; };
  // An indirect space keeps its reference; inline ones take their save forms.
  ASSERT_EQ(kind("CS1"), PDF_Obj_Reference);
  EXPECT_EQ(ReferenceOf(cs->Find("CS1"))->GetNumber(), 5u);
  EXPECT_EQ(kind("CS2"), PDF_Obj_Name);
  EXPECT_EQ(kind("CS0"), PDF_Obj_Reference);  // CalRGB: a new object
  EXPECT_EQ(kind("CS3"), PDF_Obj_Reference);  // Separation: a new object
  EXPECT_EQ(kind("CS7"), PDF_Obj_Reference);  // Lab: a new object
  EXPECT_EQ(kind("CS4"), PDF_Obj_Array);      // [/ICCBased 6 0 R]
  EXPECT_EQ(kind("CS6"), PDF_Obj_Array);      // DeviceN: the loaded array
  // Names that were never loaded are not written.
  EXPECT_FALSE(saved->Find("ExtGState"));

  pageDict->Put("Resources", *saved);
  file.SetObjectChanged(3);
  const std::string out = (std::filesystem::temp_directory_path() / ("orlo-resources-" + std::to_string(getpid()) + ".pdf")).string();
  {
    CCore_File destination;
    ASSERT_TRUE(destination.Create(Utf8ToWideChar(out)));
    PDFFileWriter writer(file);
    writer.Save(destination, nullptr);
    destination.Close();
  }
  const RunResult check = RunTool("qpdf --check '" + out + "'");
  EXPECT_EQ(check.status, 0) << check.output;

  // The saved file reads back with the same spaces.
  testing::BareDocument backDocument(out);
  PDFFile& back = backDocument.GetPDFFile();
  Repository backRepository(&backDocument);
  EXPECT_EQ(backRepository.GetDocument(), &backDocument);
  EXPECT_EQ(backRepository.GetPdfFile(), &back);
  auto backPage = std::make_shared<PageRepository>(backRepository);
  backPage->Load(*back.GetObjByID(3)->GetDirect<PDFObjectDict>(back)->FindDirectP<PDFObjectDict>(back, "Resources"));
  for (const char* name : {"CS0", "CS1", "CS2", "CS3", "CS4", "CS6", "CS7"}) {
    auto a = std::static_pointer_cast<ColorSpace>(page->GetResource(name, Resource::kColorSpace));
    auto b = std::static_pointer_cast<ColorSpace>(backPage->GetResource(name, Resource::kColorSpace));
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(a->GetFamily(), b->GetFamily()) << name;
    EXPECT_EQ(a->GetComponentsCount(), b->GetComponentsCount()) << name;
  }
  if (!HasFailure()) std::filesystem::remove(out);
}

// Every kind but fonts, indirect and inline, through a page: loaded name by
// name, written back with Save, the file saved and read again.
TEST(PageRepository, EveryKindRoundTripsThroughASavedFile) {
  testing::BareDocument document(std::string(RESOURCES_TEST_DATA) + "/kinds.pdf");
  PDFFile& file = document.GetPDFFile();
  Repository repository(&document);
  auto* pageDict = file.GetObjByID(3)->GetDirect<PDFObjectDict>(file);
  ASSERT_TRUE(pageDict);
  auto page = std::make_shared<PageRepository>(repository);
  page->Load(*pageDict->FindDirectP<PDFObjectDict>(file, "Resources"));
  struct Name {
    Resource::Type type;
    const char* name;
    const std::type_info* loads;  // null: loads as nothing
    int object;                   // 0: inline
  };
  const Name names[] = {
      {Resource::kExtGState, "GS0", &typeid(CGraphics_State), 10},
      {Resource::kExtGState, "GS1", &typeid(CGraphics_State), 0},
      {Resource::kXObject, "Im0", &typeid(XObjectImage), 11},
      {Resource::kXObject, "Fm0", &typeid(XObjectForm), 12},
      {Resource::kXObject, "PS0", &typeid(XObjectPostScript), 13},
      {Resource::kPattern, "P0", &typeid(PatternTiling), 14},
      {Resource::kPattern, "P1", &typeid(PatternShading), 15},
      {Resource::kPattern, "Bad0", nullptr, 20},
      {Resource::kShading, "Sh0", &typeid(ShadingAxial), 16},
      {Resource::kShading, "Sh1", &typeid(ShadingFreeGouraud), 17},
      {Resource::kShading, "Sh2", &typeid(ShadingAxial), 0},
      {Resource::kShading, "Bad1", nullptr, 0},
  };
  for (const Name& n : names) {
    std::shared_ptr<Resource> r = page->GetResource(n.name, n.type);
    ASSERT_EQ(r != nullptr, n.loads != nullptr) << n.name;
    if (r) {
      const Resource& loaded = *r;
      EXPECT_TRUE(typeid(loaded) == *n.loads) << n.name;
    }
  }

  std::unique_ptr<PDFObjectDict> saved(page->Save(nullptr));
  ASSERT_TRUE(saved);
  const auto* original = pageDict->FindDirectP<PDFObjectDict>(file, "Resources");
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    const char* key = PageRepository::GroupKey(n.type);
    const auto* group = saved->FindDirectP<PDFObjectDict>(file, key);
    ASSERT_TRUE(group);
    const PDFObject* value = group->Find(n.name);
    if (!n.loads) {
      EXPECT_FALSE(value);
      continue;
    }
    ASSERT_TRUE(value);
    if (n.object) {
      ASSERT_TRUE(ReferenceOf(value));
      EXPECT_EQ(ReferenceOf(value)->GetNumber(), uint32_t(n.object));
    } else {
      // An inline graphics state is written anew as an object of its own.
      if (n.type == Resource::kExtGState) {
        EXPECT_TRUE(ReferenceOf(value));
      }
      EXPECT_TRUE(value->GetDirectObj(file)->IsEqual(original->FindDirectP<PDFObjectDict>(file, key)->Find(n.name)));
    }
  }
  // The property lists load as nothing without the membership's library,
  // so none is written.
  EXPECT_FALSE(saved->Find("Properties"));

  saved->Put("Properties", *original->Find("Properties"));
  pageDict->Put("Resources", *saved);
  file.SetObjectChanged(3);
  const std::string out =
      (std::filesystem::temp_directory_path() / ("orlo-kinds-" + std::to_string(getpid()) + ".pdf")).string();
  {
    CCore_File destination;
    ASSERT_TRUE(destination.Create(Utf8ToWideChar(out)));
    PDFFileWriter writer(file);
    writer.Save(destination, nullptr);
    destination.Close();
  }
  const RunResult check = RunTool("qpdf --check '" + out + "'");
  EXPECT_EQ(check.status, 0) << check.output;

  testing::BareDocument backDocument(out);
  Repository backRepository(&backDocument);
  PDFFile& back = backDocument.GetPDFFile();
  auto backPage = std::make_shared<PageRepository>(backRepository);
  backPage->Load(*back.GetObjByID(3)->GetDirect<PDFObjectDict>(back)->FindDirectP<PDFObjectDict>(back, "Resources"));
  for (const Name& n : names) {
    std::shared_ptr<Resource> r = backPage->GetResource(n.name, n.type);
    ASSERT_EQ(r != nullptr, n.loads != nullptr) << n.name;
    if (r) {
      const Resource& loaded = *r;
      EXPECT_TRUE(typeid(loaded) == *n.loads) << n.name;
    }
  }
  if (!HasFailure()) std::filesystem::remove(out);
}

// pdftoppm paints the fixture's strips; each shows the colour ToRgb gives.
TEST(PageRepository, RenderedFillsMatchToRgb) {
  const std::string prefix = (std::filesystem::temp_directory_path() / ("orlo-cs-" + std::to_string(getpid()))).string();
  const RunResult r = RunTool("pdftoppm -r 72 -singlefile '" + kFixture + "' '" + prefix + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream ppm(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  ppm >> magic >> w >> h >> max;
  ppm.get();
  ASSERT_EQ(magic, "P6");
  std::string pixels((std::istreambuf_iterator<char>(ppm)), std::istreambuf_iterator<char>());
  std::filesystem::remove(prefix + ".ppm");
  ASSERT_EQ(pixels.size(), size_t(w) * size_t(h) * 3);

  testing::BareDocument document(kFixture);
  PDFFile& file = document.GetPDFFile();
  Repository repository(&document);
  auto page = std::make_shared<PageRepository>(repository);
  page->Load(*file.GetObjByID(3)->GetDirect<PDFObjectDict>(file)->FindDirectP<PDFObjectDict>(file, "Resources"));
  struct Strip {
    const char* name;
    std::vector<float> values;
    int x;
  } strips[] = {{"CS1", {1}, 10}, {"CS3", {1}, 30}, {"CS6", {1, 0.5f}, 50}};
  for (const Strip& s : strips) {
    SCOPED_TRACE(s.name);
    auto cs = std::static_pointer_cast<ColorSpace>(page->GetResource(s.name, Resource::kColorSpace));
    ASSERT_TRUE(cs);
    const uint32_t rgb = cs->TransformToRgb(s.values.data(), RenderingIntent_RelativeColorimetric);
    const size_t at = (size_t(h / 2) * size_t(w) + size_t(s.x)) * 3;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(uint8_t(pixels[at + size_t(c)])), int((rgb >> (16 - 8 * c)) & 0xFF), 3) << "channel " << c;
  }
}

}  // namespace
}  // namespace Core
