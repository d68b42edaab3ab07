// The resource protocol and the typed repository's cache, over a small test
// kind: dictionaries with /Type /Test load, /Type /Fail throws.
#include <gtest/gtest.h>

#include <stdexcept>

#include "resources/ResourceRepository.h"
#include "resources/tests/ResourceTestSupport.h"
#include "util/Exception.h"

namespace Core {
namespace {

using testing::ResourceFile;

// Exercises caching, unloading, reloading and saving with a stub resource that counts its loads
// and unloads. LoadResource on the test repository reaches LoadDirectResource, which creates the
// stub and calls Load, which in turn runs DoLoad. The tests compare pointers and counters to tell
// a cached object from a fresh one. References are cached by object number, while inline
// dictionaries give a new resource each time.
class TestResource : public Resource {
 public:
  TestResource() : Resource(kExtGState, 0) {}
  int loads = 0, unloads = 0;
  PDFObject* saveResult = nullptr;  // handed out by DoSave

 protected:
  void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) override {
    // Counted before anything can throw, so failed attempts count too.
    ++loads;
    // GetDirect accepts a reference as well as a dictionary. A null or differently typed object
    // leaves dict null and loads without error.
    const auto* dict = object ? object->GetDirect<PDFObjectDict>(*repository.GetPdfFile()) : nullptr;
    const auto* type = dict ? dict->FindDirectP<PDFObjectName>(*repository.GetPdfFile(), "Type") : nullptr;
    if (type && type->GetName() == "Fail") throw std::runtime_error("bad test resource");
  }
  PDFObject* DoSave(Repository&, ISaveContext*) const override {
    PDFObject* r = saveResult;
    // The caller of Save owns what it gets, while saveResult points to an object of the test, so a
    // clone is handed out.
    return r ? r->Clone() : nullptr;
  }
  void DoUnload() override { ++unloads; }
};

class TestRepository : public ResourceRepository<TestResource> {
 public:
  explicit TestRepository(Repository& r) : ResourceRepository<TestResource>(r) {}
  std::shared_ptr<TestResource> LoadDirectResource(const PDFObject* object, const PDFObjectReference*,
                                                   std::shared_ptr<PageRepository> pages) override {
    // Anything but a dictionary gives null and no exception; the object 42 below takes this way.
    if (!object || object->GetType() != PDF_Obj_Dict) return nullptr;
    auto r = std::make_shared<TestResource>();
    r->Load(object, GetRepository(), std::move(pages));
    return r;
  }
};

TEST(ResourceRepository, CachesByObjectNumberWhileHeld) {
  ResourceFile f;
  TestRepository repo(f.Repo());
  const PDFObjectReference ref = f.Add("<< /Type /Test >>");
  // Same number, another generation: the lookup is expected to find the same resource, so the
  // generation plays no part in the key.
  const PDFObjectReference otherGeneration(ref.GetNumber(), 3);

  std::shared_ptr<TestResource> a = repo.LoadResource(&ref, nullptr);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->IsLoaded());
  ASSERT_TRUE(a->IsIndirect());
  EXPECT_EQ(a->GetReference()->GetNumber(), ref.GetNumber());
  EXPECT_EQ(a->GetReference()->GetGeneration(), 0);
  EXPECT_EQ(repo.LoadResource(&otherGeneration, nullptr), a);

  // Once nothing holds it, the next request loads a fresh object.
  const TestResource* old = a.get();
  a.reset();
  std::shared_ptr<TestResource> b = repo.LoadResource(&ref, nullptr);
  ASSERT_TRUE(b);
  // A count of 1 shows a new object; the old one loaded again would show 2.
  EXPECT_EQ(b->loads, 1);
  EXPECT_EQ(repo.GetResource(ref.GetNumber(), nullptr), b);
  (void)old;
}

TEST(ResourceRepository, UnknownNumbersWrongKindsAndInlineObjects) {
  ResourceFile f;
  TestRepository repo(f.Repo());
  const PDFObjectReference missing(999, 0);
  EXPECT_FALSE(repo.LoadResource(&missing, nullptr));
  const PDFObjectReference number = f.Add("42");
  EXPECT_FALSE(repo.LoadResource(&number, nullptr));

  // Inline objects are never cached: each load is a new resource.
  auto inlineDict = f.Parse("<< /Type /Test >>");
  auto x = repo.LoadResource(inlineDict.get(), nullptr);
  auto y = repo.LoadResource(inlineDict.get(), nullptr);
  ASSERT_TRUE(x && y);
  EXPECT_NE(x, y);
  EXPECT_FALSE(x->IsIndirect());
  // An inline resource cannot load again, so it is never unloaded.
  x->Unload();
  EXPECT_TRUE(x->IsLoaded());
  EXPECT_EQ(x->unloads, 0);
}

TEST(ResourceRepository, FailedLoadsPassOnAndCacheNothing) {
  ResourceFile f;
  TestRepository repo(f.Repo());
  const PDFObjectReference ref = f.Add("<< /Type /Fail >>");
  EXPECT_THROW(repo.LoadResource(&ref, nullptr), std::runtime_error);
  // The second call must throw as well: a half-loaded resource left in the cache would be returned
  // here instead.
  EXPECT_THROW(repo.LoadResource(&ref, nullptr), std::runtime_error);
}

TEST(ResourceRepository, SetResourceAndUnloadAll) {
  ResourceFile f;
  TestRepository repo(f.Repo());
  const PDFObjectReference ref = f.Add("<< /Type /Test >>");
  // Never loaded, so a load count still at 0 after LoadResource proves that the answer came from
  // the cache.
  auto made = std::make_shared<TestResource>();
  made->SetReference(&ref);
  EXPECT_TRUE(repo.SetResource(ref.GetNumber(), made));
  EXPECT_EQ(repo.LoadResource(&ref, nullptr), made);  // not read from the file
  EXPECT_EQ(made->loads, 0);

  const PDFObjectReference ref2 = f.Add("<< /Type /Test >>");
  auto loaded = repo.LoadResource(&ref2, nullptr);
  // The test's own pointer keeps the resource alive, so its state and counters can still be read
  // after the unload.
  repo.UnloadAll();
  EXPECT_FALSE(loaded->IsLoaded());
  EXPECT_EQ(loaded->unloads, 1);
  // Reload reads it again from its reference.
  loaded->Reload(f.Repo());
  EXPECT_TRUE(loaded->IsLoaded());
  // One load from LoadResource and one from Reload.
  EXPECT_EQ(loaded->loads, 2);
}

TEST(Resource, SaveTakesTheReturnedReferenceAndReloadFailureDropsIt) {
  ResourceFile f;
  TestResource r;
  // Number 17 is not looked up; Save only has to adopt the returned reference as the resource's
  // own.
  PDFObjectReference written(17, 0);
  r.saveResult = &written;
  std::unique_ptr<PDFObject> saved(r.Save(f.Repo(), nullptr));
  ASSERT_TRUE(saved && ReferenceOf(saved.get()));
  ASSERT_TRUE(r.IsIndirect());
  EXPECT_EQ(r.GetReference()->GetNumber(), 17u);

  PDFObjectName name("X");
  r.SetReference(&name);  // not a reference: none kept
  EXPECT_FALSE(r.IsIndirect());

  const PDFObjectReference failing = f.Add("<< /Type /Fail >>");
  TestResource g;
  g.SetReference(&failing);
  // DoLoad throws here, but Reload does not pass it on, unlike LoadResource. The resource ends up
  // unloaded and without its reference.
  g.Reload(f.Repo());
  EXPECT_FALSE(g.IsLoaded());
  EXPECT_FALSE(g.IsIndirect());
}

TEST(Repository, FontIdsCountDownFromTheLargest) {
  ResourceFile f;
  // 2147483647 is 2^31 - 1. The exact values hold only while no id has been taken from this
  // repository before.
  EXPECT_EQ(f.Repo().GetNewFontUniqueID(), 2147483647);
  EXPECT_EQ(f.Repo().GetNewFontUniqueID(), 2147483646);
}

}  // namespace
}  // namespace Core
