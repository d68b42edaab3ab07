// The typed repositories of graphics states, XObjects, shadings, patterns and
// property lists: which class each object makes, caching, registration,
// saving back, and what the document repository's end leaves of them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "resources/PageRepository.h"
#include "resources/tests/ResourceTestSupport.h"

namespace Core {
namespace {

using testing::ResourceFile;

// A membership of the test: records what it loaded from; /Fail throws.
class TestMembership : public Resource {
 public:
  // The type passed here is what GetType() reports, and the registration test feeds it back to
  // LoadResource to look the object up again.
  TestMembership() : Resource(kProperties, 0) {}
  // Stays PDF_Obj_Null until DoLoad has seen an object, so PDF_Obj_Dict proves both that loading
  // ran and what it was given.
  EPDF_Obj_Type loadedFrom = PDF_Obj_Null;

 protected:
  // The type is recorded from the object as handed over, before GetDirect is applied.
  // PropertyLists expects PDF_Obj_Dict even when it loads through a reference, so the repository
  // has to resolve the reference first.
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override {
    loadedFrom = object ? object->GetType() : PDF_Obj_Null;
    // A null object, or one that yields no dictionary, loads quietly; the failure below needs a
    // dictionary to look into.
    const auto* dict = object ? object->GetDirect<PDFObjectDict>(*repository.GetPdfFile()) : nullptr;
    // Only the presence of the key counts, not its value: /Fail false would throw as well. The
    // type has already been recorded by then.
    if (dict && dict->Find("Fail")) throw std::runtime_error("bad membership");
  }
  PDFObject* DoSave(Repository&, ISaveContext*) const override { return nullptr; }
  void DoUnload() override {}
};

// Makes a new object on each call, so a test that gets the same pointer twice knows that the
// second one came from the cache.
std::shared_ptr<Resource> NewTestMembership() { return std::make_shared<TestMembership>(); }

// Installs the test's membership factory for one test.
struct MembershipFactoryScope {
  // The factory is static state of PropertyRepository, shared by the tests of the process. Tying
  // it to a scope removes it again even when an ASSERT leaves the test early.
  MembershipFactoryScope() { PropertyRepository::SetMembershipFactory(&NewTestMembership); }
  // Resets to no factory and not to the one before, so these scopes must not be nested: the end of
  // an inner one would leave the outer one without a factory.
  ~MembershipFactoryScope() { PropertyRepository::SetMembershipFactory(nullptr); }
};

// Matches classes derived from T too, and gives false for a null pointer because dynamic_cast
// passes null through.
template <class T>
bool Is(const std::shared_ptr<Resource>& r) {
  return dynamic_cast<const T*>(r.get()) != nullptr;
}

// Turns the dynamic class into text, so that a failed comparison prints two readable names. The
// first match wins; a class derived from another one in the list would have to be tested before
// its base.
std::string ClassOf(const std::shared_ptr<Resource>& r) {
  // Null needs its own answer ahead of the casts, since it would fail them all and end up as
  // "another class".
  if (!r) return "none";
  if (Is<CGraphics_State>(r)) return "CGraphics_State";
  if (Is<XObjectImage>(r)) return "XObjectImage";
  if (Is<XObjectForm>(r)) return "XObjectForm";
  if (Is<XObjectPostScript>(r)) return "XObjectPostScript";
  if (Is<ShadingFunction>(r)) return "ShadingFunction";
  if (Is<ShadingAxial>(r)) return "ShadingAxial";
  if (Is<ShadingRadial>(r)) return "ShadingRadial";
  if (Is<ShadingFreeGouraud>(r)) return "ShadingFreeGouraud";
  if (Is<ShadingLatticeGouraud>(r)) return "ShadingLatticeGouraud";
  if (Is<ShadingCoonsPatch>(r)) return "ShadingCoonsPatch";
  if (Is<ShadingTensorPatch>(r)) return "ShadingTensorPatch";
  if (Is<PatternTiling>(r)) return "PatternTiling";
  if (Is<PatternShading>(r)) return "PatternShading";
  if (Is<TestMembership>(r)) return "TestMembership";
  return "another class";
}

// One row: an object written to the file and the class that loading it must give.
struct DispatchCase {
  Resource::Type type;
  // Source text of the object. It need not be a dictionary: one row gives an array, which must
  // load as nothing.
  const char* dict;
  bool stream;  // the dictionary of a stream, else the object itself
  // A name as ClassOf spells it; "none" stands for a null result.
  const char* expected;
};

TEST(TypedRepositories, TheObjectSelectsTheClass) {
  // The near misses fix the rules. /ShadingType 2.9 counts as 2, and /PatternType 2.0 is accepted
  // on a dictionary while 1.0 on a stream is not. An XObject with a missing, unknown or string
  // /Subtype becomes a form. Shading types 4 to 7 come from streams, 1 to 3 from plain
  // dictionaries; the wrong container gives nothing.
  const DispatchCase cases[] = {
      {Resource::kExtGState, "<< /Type /ExtGState /LW 2 >>", false, "CGraphics_State"},
      {Resource::kExtGState, "<< >>", false, "CGraphics_State"},
      {Resource::kExtGState, "<< /LW 2 >>", true, "none"},
      {Resource::kExtGState, "[/LW 2]", false, "none"},
      {Resource::kXObject, "<< >>", true, "XObjectForm"},
      {Resource::kXObject, "<< /Subtype /Foo >>", true, "XObjectForm"},
      {Resource::kXObject, "<< /Subtype (Image) >>", true, "XObjectForm"},
      {Resource::kXObject, "<< /Subtype /Form >>", true, "XObjectForm"},
      {Resource::kXObject, "<< /Subtype /Image >>", true, "XObjectImage"},
      {Resource::kXObject, "<< /Subtype /Alpha >>", true, "XObjectImage"},
      {Resource::kXObject, "<< /Subtype /PS >>", true, "XObjectPostScript"},
      {Resource::kXObject, "<< /Subtype /Image >>", false, "none"},
      {Resource::kShading, "<< /ShadingType 1 /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>", false, "ShadingFunction"},
      {Resource::kShading, "<< /ShadingType 2 /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>", false, "ShadingAxial"},
      {Resource::kShading, "<< /ShadingType 3 /Coords [0 0 0 1 0 1] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>", false, "ShadingRadial"},
      {Resource::kShading, "<< /ShadingType 2.9 /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>", false, "ShadingAxial"},
      {Resource::kShading, "<< /ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] /VerticesPerRow 2 >>", true, "ShadingFreeGouraud"},
      {Resource::kShading, "<< /ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] /VerticesPerRow 2 >>", true, "ShadingLatticeGouraud"},
      {Resource::kShading, "<< /ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] /VerticesPerRow 2 >>", true, "ShadingCoonsPatch"},
      {Resource::kShading, "<< /ShadingType 7 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] /VerticesPerRow 2 >>", true, "ShadingTensorPatch"},
      {Resource::kShading, "<< /ShadingType 4 >>", false, "none"},
      {Resource::kShading, "<< /ShadingType 2 >>", true, "none"},
      {Resource::kShading, "<< /ShadingType 8 >>", false, "none"},
      {Resource::kShading, "<< /ShadingType /Axial >>", false, "none"},
      {Resource::kShading, "<< >>", false, "none"},
      {Resource::kPattern, "<< /PatternType 1 >>", true, "PatternTiling"},
      {Resource::kPattern, "<< /PatternType 1.0 >>", true, "none"},
      {Resource::kPattern, "<< /PatternType 2 >>", true, "none"},
      {Resource::kPattern, "<< /PatternType 2 >>", false, "PatternShading"},
      {Resource::kPattern, "<< /PatternType 2.0 >>", false, "PatternShading"},
      {Resource::kPattern, "<< /PatternType 1 >>", false, "none"},
      {Resource::kPattern, "<< >>", false, "none"},
      {Resource::kProperties, "<< /Type /OCMD >>", false, "TestMembership"},
      {Resource::kProperties, "<< /Type /OCG /Name (L) >>", false, "TestMembership"},
      {Resource::kProperties, "<< /Type /Foo >>", false, "none"},
      {Resource::kProperties, "<< /Name (L) >>", false, "none"},
      {Resource::kProperties, "<< /Type (OCG) >>", false, "none"},
      {Resource::kProperties, "<< /Type /OCG >>", true, "none"},
  };
  // Must be in place before the loop: without a factory the kProperties rows that expect
  // TestMembership would load as nothing.
  MembershipFactoryScope factory;
  ResourceFile f;
  for (const DispatchCase& c : cases) {
    // Each row gets an object of its own, so no row can be answered from the cache entry of
    // another. The streams are empty: an image without size or samples still has to get its class.
    const PDFObjectReference ref = c.stream ? f.AddStream(c.dict, "") : f.Add(c.dict);
    std::shared_ptr<Resource> r = f.Repo().LoadResource(c.type, &ref, nullptr);
    // ClassOf returns a std::string, so this compares the text and not two char pointers.
    EXPECT_EQ(ClassOf(r), c.expected) << c.dict << (c.stream ? " (stream)" : "");
    // Rows that expect "none" end here, as the checks below dereference the resource. A null where
    // a class was expected has already failed above.
    if (!r) continue;
    EXPECT_EQ(r->GetType(), c.type) << c.dict;
    EXPECT_TRUE(r->IsLoaded());
    // Asserted, because the next line dereferences the reference.
    ASSERT_TRUE(r->IsIndirect()) << c.dict;
    EXPECT_EQ(r->GetReference()->GetNumber(), ref.GetNumber());
  }
}

TEST(TypedRepositories, EntriesBehindReferences) {
  // Needed so that the null for the property list below comes from its indirect /Type and not from
  // a missing factory.
  MembershipFactoryScope factory;
  ResourceFile f;
  // /Subtype is resolved; /ShadingType, /PatternType and a property list's
  // /Type are read only when direct.
  const PDFObjectReference image = f.Add("/Image");
  const PDFObjectReference two = f.Add("2");
  const PDFObjectReference ocmd = f.Add("/OCMD");
  // The numbers are known only once the objects have been added, so the dictionaries that refer to
  // them are put together as text, in the form "12 0 R".
  const std::string i = std::to_string(image.GetNumber()), t = std::to_string(two.GetNumber()),
                    o = std::to_string(ocmd.GetNumber());
  const PDFObjectReference x = f.AddStream("<< /Subtype " + i + " 0 R >>", "");
  const PDFObjectReference sh = f.Add("<< /ShadingType " + t + " 0 R >>");
  const PDFObjectReference pat = f.Add("<< /PatternType " + t + " 0 R >>");
  const PDFObjectReference prop = f.Add("<< /Type " + o + " 0 R >>");
  // Left unresolved, the reference would count as an unknown subtype and the result would be
  // XObjectForm.
  EXPECT_EQ(ClassOf(f.Repo().LoadXObjectResource(&x, nullptr)), "XObjectImage");
  EXPECT_FALSE(f.Repo().LoadShadingResource(&sh, nullptr));
  // The dispatch table loads the same dictionary with a direct 2 as PatternShading, so the
  // reference alone makes the difference.
  EXPECT_FALSE(f.Repo().LoadPatternResource(&pat, nullptr));
  EXPECT_FALSE(f.Repo().LoadPropertiesResource(&prop, nullptr));
}

TEST(TypedRepositories, PropertyLists) {
  ResourceFile f;
  const PDFObjectReference ocmd = f.Add("<< /Type /OCMD /OCGs [] >>");
  // Without a membership factory, property lists load as nothing.
  PropertyRepository::SetMembershipFactory(nullptr);
  // This null must not be remembered: the same reference is loaded again below, once a factory is
  // there, and has to give a membership.
  EXPECT_FALSE(f.Repo().LoadPropertiesResource(&ocmd, nullptr));

  MembershipFactoryScope factory;
  // An indirect membership loads through its reference and records it.
  auto m = std::dynamic_pointer_cast<TestMembership>(f.Repo().LoadPropertiesResource(&ocmd, nullptr));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->loadedFrom, PDF_Obj_Dict);
  ASSERT_TRUE(m->GetReference());
  EXPECT_EQ(m->GetReference()->GetNumber(), ocmd.GetNumber());
  // The factory would have made a different object, so an equal pointer shows that the cache
  // answered.
  EXPECT_EQ(f.Repo().LoadPropertiesResource(&ocmd, nullptr), m);
  // An inline one loads from the dictionary, without reference.
  auto inlineDict = f.Parse("<< /Type /OCMD /OCGs [] >>");
  auto inlined = std::dynamic_pointer_cast<TestMembership>(f.Repo().LoadPropertiesResource(inlineDict.get(), nullptr));
  ASSERT_TRUE(inlined);
  EXPECT_FALSE(inlined->IsIndirect());
  EXPECT_EQ(inlined->loadedFrom, PDF_Obj_Dict);
  // A failing membership reaches the caller, and nothing is cached.
  const PDFObjectReference failing = f.Add("<< /Type /OCG /Fail true >>");
  // The second call has to run DoLoad again in order to throw. Had the first one left its
  // half-loaded object in the cache, the second would return it without an exception.
  EXPECT_THROW(f.Repo().LoadPropertiesResource(&failing, nullptr), std::runtime_error);
  EXPECT_THROW(f.Repo().LoadPropertiesResource(&failing, nullptr), std::runtime_error);
}

// Only a tiling pattern takes its paint type from the file. A missing /PaintType, or a name in its
// place, reads as 1.
TEST(TypedRepositories, TilingPatternsReadTheirPaintType) {
  ResourceFile f;
  const struct {
    const char* dict;
    int paint;
  } cases[] = {{"<< /PatternType 1 /PaintType 2 >>", 2},
               {"<< /PatternType 1 /PaintType 1 >>", 1},
               {"<< /PatternType 1 >>", 1},
               {"<< /PatternType 1 /PaintType /Two >>", 1}};
  for (const auto& c : cases) {
    const PDFObjectReference ref = f.AddStream(c.dict, "");
    auto p = f.Repo().LoadPatternResource(&ref, nullptr);
    ASSERT_TRUE(p) << c.dict;
    EXPECT_EQ(p->GetPatternType(), 1);
    EXPECT_EQ(p->GetPaintType(), c.paint) << c.dict;
  }
  // The dictionary says 2, yet a shading pattern reports 1: the entry has no meaning for this
  // class and is not taken over.
  const PDFObjectReference shading = f.Add("<< /PatternType 2 /PaintType 2 >>");
  auto p = f.Repo().LoadPatternResource(&shading, nullptr);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetPatternType(), 2);
  EXPECT_EQ(p->GetPaintType(), 1);
}

TEST(TypedRepositories, CachingRegistrationAndNulls) {
  MembershipFactoryScope factory;
  ResourceFile f;
  Repository& repo = f.Repo();
  // A null object is a normal argument for each of these five kinds and gives a null resource, not
  // a failure.
  for (int t : {0, 2, 3, 4, 6}) EXPECT_FALSE(repo.LoadResource(Resource::Type(t), nullptr, nullptr));
  const PDFObjectReference form = f.AddStream("<< /Subtype /Form >>", "");
  // Same object number, different generation. The lookup below must still find the form, so the
  // cache goes by number alone.
  const PDFObjectReference otherGeneration(form.GetNumber(), 7);
  auto x = repo.LoadXObjectResource(&form, nullptr);
  ASSERT_TRUE(x);
  EXPECT_EQ(repo.LoadXObjectResource(&otherGeneration, nullptr), x);
  // Another kind's repository does not answer for the number.
  EXPECT_FALSE(repo.LoadGraphicsStateResource(&form, nullptr));

  // Registered objects are handed out without reading the file, per kind.
  const std::vector<std::shared_ptr<Resource>> made = {
      std::make_shared<CGraphics_State>(), std::make_shared<PatternShading>(), std::make_shared<ShadingAxial>(),
      std::make_shared<XObjectImage>(), std::make_shared<TestMembership>()};
  for (const auto& r : made) {
    // Read from the file, this dictionary would give a new graphics state or membership and
    // nothing at all for the other three kinds. Getting the very pointer back therefore shows that
    // the registered object was used.
    const PDFObjectReference ref = f.Add("<< /Type /OCG >>");  // what the file says is not read
    // No kind is passed: the repository has to choose the typed one from the resource itself.
    ASSERT_TRUE(repo.InsertResource(r, ref.GetNumber())) << ClassOf(r);
    EXPECT_EQ(repo.LoadResource(r->GetType(), &ref, nullptr), r) << ClassOf(r);
    // Handing out a registered object must not load it either.
    EXPECT_FALSE(r->IsLoaded());
  }
  EXPECT_FALSE(repo.InsertResource(nullptr, 5));

  // A resource of a kind's number but not of its class is refused.
  class Foreign : public Resource {
   public:
    // Claims the number of a shading but derives straight from Resource, so a check of GetType()
    // alone would let it in.
    Foreign() : Resource(kShading, 0) {}

   protected:
    void DoLoad(const PDFObject*, Repository&, std::shared_ptr<PageRepository>) override {}
    PDFObject* DoSave(Repository&, ISaveContext*) const override { return nullptr; }
    void DoUnload() override {}
  };
  EXPECT_FALSE(repo.InsertResource(std::make_shared<Foreign>(), 5));
}

// The resources made in the first steps stay in scope to the end, where their state after the
// repository is gone is compared: those loaded through a reference against the inline one.
TEST(TypedRepositories, SavedAsReadAndUnloadedWithTheRepository) {
  ResourceFile f;
  // Refers to the repository that DropRepository ends below, so it must not be used after that
  // call.
  Repository& repo = f.Repo();
  const PDFObjectReference gsRef = f.Add("<< /LW 2 >>");
  auto indirect = repo.LoadGraphicsStateResource(&gsRef, nullptr);
  ASSERT_TRUE(indirect);
  // Save hands back an object that the caller has to delete, hence the unique_ptr around each
  // result.
  std::unique_ptr<PDFObject> saved(indirect->Save(repo, nullptr));
  ASSERT_TRUE(ReferenceOf(saved.get()));
  EXPECT_EQ(ReferenceOf(saved.get())->GetNumber(), gsRef.GetNumber());

  // An inline dictionary is written anew, as an object holding its entries.
  auto dict = f.Parse("<< /Type /ExtGState /CA 0.5 /SMask /None >>");
  auto inlined = repo.LoadGraphicsStateResource(dict.get(), nullptr);
  ASSERT_TRUE(inlined);
  saved.reset(inlined->Save(repo, nullptr));
  ASSERT_TRUE(ReferenceOf(saved.get()));
  // The saved value is only a reference; it is resolved in the file before its entries are
  // compared with the dictionary that was read.
  EXPECT_TRUE(saved->GetDirectObj(f.File())->IsEqual(dict.get()));

  // A stream handed over directly becomes a new object once, then keeps it.
  auto* stream = new PDFObjectStream(ToByteString("0 0 1 rg"));
  stream->GetDict()->Put("Subtype", PDFObjectName("Form"));
  std::unique_ptr<PDFObject> direct(stream);
  auto form = repo.LoadXObjectResource(direct.get(), nullptr);
  ASSERT_TRUE(form);
  // Loading alone gives the stream no number. That happens in the first Save, and the second one
  // must find it.
  EXPECT_FALSE(form->IsIndirect());
  // The two declarators are initialised in order, so the second save runs after the first has
  // created the object.
  std::unique_ptr<PDFObject> first(form->Save(repo, nullptr)), second(form->Save(repo, nullptr));
  ASSERT_TRUE(ReferenceOf(first.get()) && ReferenceOf(second.get()));
  EXPECT_EQ(ReferenceOf(first.get())->GetNumber(), ReferenceOf(second.get())->GetNumber());
  const auto* written = f.File().GetObjByID(ReferenceOf(first.get())->GetNumber());
  // The type is checked first because the static_cast below does not check it.
  ASSERT_TRUE(written && written->GetType() == PDF_Obj_Stream);
  EXPECT_EQ(static_cast<const PDFObjectStream*>(written)->GetDict()->FindDirectP<PDFObjectName>(f.File(), "Subtype")->GetName(),
            "Form");

  // Held past the repository: still valid, the indirect ones unloaded.
  const PDFObjectReference imageRef = f.AddStream("<< /Subtype /Image >>", "abc");
  auto image = repo.LoadXObjectResource(&imageRef, nullptr);
  f.DropRepository();
  EXPECT_FALSE(image->IsLoaded());
  EXPECT_FALSE(indirect->IsLoaded());
  // An inline resource has no number in the file, and the end of the repository leaves it loaded.
  EXPECT_TRUE(inlined->IsLoaded());
  // The family is still answered after unloading, so it does not depend on loaded data.
  EXPECT_EQ(image->GetFamily(), XObject::kImage);
}

}  // namespace
}  // namespace Core
