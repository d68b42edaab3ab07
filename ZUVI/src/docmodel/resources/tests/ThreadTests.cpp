// Eight threads loading one document's resources get the same objects, and
// convert through one space's shared transform caches; images saved on one
// thread while others load them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <set>
#include <utility>
#include <thread>
#include <vector>

#include "resources/Image.h"
#include "resources/LoadLatches.h"
#include "resources/PageRepository.h"
#include "resources/XObject.h"
#include "resources/tests/ResourceTestSupport.h"
#include "util/TextConversion.h"

namespace Core {
namespace {

TEST(ResourceThreads, EightThreadsShareTheIndirectResources) {
  const std::string dir = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/";
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::make_shared<IccProfile>(dir + "sRGB Color Space Profile.icm"));
  testing::BareDocument document(std::string(RESOURCES_TEST_DATA) + "/colorspaces.pdf");
  PDFFile& file = document.GetPDFFile();
  Repository repository(&document);
  const PDFObjectDict* resources =
      file.GetObjByID(3)->GetDirect<PDFObjectDict>(file)->FindDirectP<PDFObjectDict>(file, "Resources");
  ASSERT_TRUE(resources);
  auto shared = repository.LoadColorSpaceResource(
      resources->FindDirectP<PDFObjectDict>(file, "ColorSpace")->Find("CS0"), nullptr);
  ASSERT_TRUE(shared);
  // Held here for the whole test, so every load of 5 0 R must give it.
  const PDFObjectReference indexedRef(5, 0);
  auto held = repository.LoadColorSpaceResource(&indexedRef, nullptr);
  ASSERT_TRUE(held);

  constexpr int kThreads = 8;
  std::vector<const Resource*> indexed(kThreads), separation(kThreads);
  std::vector<uint32_t> colours(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        auto page = std::make_shared<PageRepository>(repository);
        page->Load(*resources);
        auto cs1 = page->GetResource("CS1", Resource::kColorSpace);
        for (const char* n : {"CS0", "CS2", "CS3", "CS4", "CS6", "CS7"}) page->GetResource(n, Resource::kColorSpace);
        indexed[size_t(t)] = repository.LoadColorSpaceResource(&indexedRef, nullptr).get();
        EXPECT_EQ(cs1.get(), indexed[size_t(t)]);
        const float v[3] = {0.2f, 0.4f, 0.6f};
        colours[size_t(t)] = shared->TransformToRgb(v, RenderingIntent(round % 4));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::set<const Resource*>(indexed.begin(), indexed.end()).size(), 1u);
  EXPECT_EQ(indexed[0], held.get());
  EXPECT_EQ(std::set<uint32_t>(colours.begin(), colours.end()).size(), 1u);
}

// Every kind, loaded by name through pages of their own on eight threads:
// while one holder keeps each indirect resource, every thread gets it.
TEST(ResourceThreads, EveryKindIsSharedAcrossThreads) {
  testing::BareDocument document(std::string(RESOURCES_TEST_DATA) + "/kinds.pdf");
  PDFFile& file = document.GetPDFFile();
  Repository repository(&document);
  const PDFObjectDict* resources =
      file.GetObjByID(3)->GetDirect<PDFObjectDict>(file)->FindDirectP<PDFObjectDict>(file, "Resources");
  ASSERT_TRUE(resources);
  const std::pair<Resource::Type, const char*> names[] = {
      {Resource::kExtGState, "GS0"}, {Resource::kXObject, "Im0"}, {Resource::kXObject, "Fm0"},
      {Resource::kPattern, "P0"},    {Resource::kPattern, "P1"},  {Resource::kShading, "Sh0"},
      {Resource::kShading, "Sh1"}};
  auto first = std::make_shared<PageRepository>(repository);
  first->Load(*resources);
  std::vector<std::shared_ptr<Resource>> held;
  for (const auto& [type, name] : names) {
    held.push_back(first->GetResource(name, type));
    ASSERT_TRUE(held.back()) << name;
  }
  constexpr int kThreads = 8;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        auto page = std::make_shared<PageRepository>(repository);
        page->Load(*resources);
        for (size_t i = 0; i < std::size(names); ++i)
          if (page->GetResource(names[i].second, names[i].first) != held[i]) ++mismatches[size_t(t)];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

// The indirect resources of kinds.pdf's page that load once per object.
const std::pair<Resource::Type, const char*> kLatchedKinds[] = {
    {Resource::kExtGState, "GS0"}, {Resource::kXObject, "Im0"}, {Resource::kXObject, "Fm0"},
    {Resource::kPattern, "P0"},    {Resource::kPattern, "P1"},  {Resource::kShading, "Sh0"},
    {Resource::kShading, "Sh1"}};

// A thread holding the repository's lock (parsing Type 3 glyphs, saving)
// holds up no load of these kinds on other threads.
TEST(ResourceThreads, LoadsGoOnWhileAnotherThreadHoldsTheRepositoryLock) {
  testing::BareDocument document(std::string(RESOURCES_TEST_DATA) + "/kinds.pdf");
  PDFFile& file = document.GetPDFFile();
  const PDFObjectDict* resources =
      file.GetObjByID(3)->GetDirect<PDFObjectDict>(file)->FindDirectP<PDFObjectDict>(file, "Resources");
  ASSERT_TRUE(resources);
  for (const auto& [type, name] : kLatchedKinds) {
    SCOPED_TRACE(name);
    Repository repository(&document);
    auto page = std::make_shared<PageRepository>(repository);
    page->Load(*resources);
    std::unique_lock<OwnedRecursiveMutex> held(repository.GetLock());
    std::future<std::shared_ptr<Resource>> loading =
        std::async(std::launch::async, [&, type = type, name = name] { return page->GetResource(name, type); });
    // A bound on a wait that must not happen, far above any load here.
    const bool finished = loading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the load waited for the repository's lock";
    held.unlock();
    EXPECT_NE(loading.get(), nullptr);
  }
}

// Eight threads let go at once, each asking for every resource in its own
// order through a page of its own: each resource is one object for all of
// them.
TEST(ResourceThreads, ThreadsAskingForOneResourceAtOnceGetOneInstance) {
  testing::BareDocument document(std::string(RESOURCES_TEST_DATA) + "/kinds.pdf");
  PDFFile& file = document.GetPDFFile();
  const PDFObjectDict* resources =
      file.GetObjByID(3)->GetDirect<PDFObjectDict>(file)->FindDirectP<PDFObjectDict>(file, "Resources");
  ASSERT_TRUE(resources);
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  constexpr size_t kKinds = std::size(kLatchedKinds);
  for (int round = 0; round < kRounds; ++round) {
    // A new repository each round, so that every load is a first one.
    Repository repository(&document);
    std::vector<std::vector<std::shared_ptr<Resource>>> got(kThreads, std::vector<std::shared_ptr<Resource>>(kKinds));
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        auto page = std::make_shared<PageRepository>(repository);
        page->Load(*resources);
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (size_t k = 0; k < kKinds; ++k) {
          const size_t i = (k + size_t(t)) % kKinds;
          got[size_t(t)][i] = page->GetResource(kLatchedKinds[i].second, kLatchedKinds[i].first);
        }
      });
    for (auto& th : threads) th.join();
    for (size_t i = 0; i < kKinds; ++i) {
      std::set<const Resource*> seen;
      for (int t = 0; t < kThreads; ++t) seen.insert(got[size_t(t)][i].get());
      ASSERT_EQ(seen.size(), 1u) << "round " << round << ", " << kLatchedKinds[i].second;
      EXPECT_NE(*seen.begin(), nullptr) << kLatchedKinds[i].second;
    }
  }
}

// A thread whose wait has just ended, but which has not woken yet, waits for
// nothing: a load it holds is no circle, and another thread asking for that
// load waits for it instead of loading the object a second time.
TEST(ResourceThreads, AnEndedWaitIsNoCircle) {
  OwnedRecursiveMutex exclusive;
  LoadLatches latches(exclusive);
  const int owner = 0;
  constexpr uint32_t kFirst = 1, kSecond = 2;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<bool> firstClaimed{false}, secondClaimed{false}, atSecond{false}, firstLoaded{false};
    std::thread first([&] {
      LoadLatches::Claim claim;
      EXPECT_EQ(latches.Enter(&owner, kFirst, [] { return false; }, claim), LoadLatches::Turn::kLoad);
      firstClaimed = true;
      while (!secondClaimed) std::this_thread::yield();
      // Seen under the latches' lock, which is held until the wait begins.
      LoadLatches::Claim other;
      latches.Enter(&owner, kSecond, [&] { atSecond = true; return false; }, other);
      other.Release();
      firstLoaded = true;
    });
    LoadLatches::Turn turn = LoadLatches::Turn::kLoad;
    {
      while (!firstClaimed) std::this_thread::yield();
      LoadLatches::Claim claim;
      ASSERT_EQ(latches.Enter(&owner, kSecond, [] { return false; }, claim), LoadLatches::Turn::kLoad);
      secondClaimed = true;
      while (!atSecond) std::this_thread::yield();
      claim.Release();
      LoadLatches::Claim again;
      turn = latches.Enter(&owner, kFirst, [&] { return firstLoaded.load(); }, again);
    }
    first.join();
    ASSERT_EQ(turn, LoadLatches::Turn::kCached) << "round " << round;
  }
}

// A save registers an image's mask with the document repository while other
// threads load images under the repository's lock: the two take the image's
// and the repository's locks in one order (ThreadSanitizer reports an
// inversion otherwise), and every save writes the mask it was given.
TEST(ResourceThreads, ImagesSaveWhileOtherThreadsLoadThem) {
  testing::BareDocument document(std::string(RESOURCES_TEST_DATA) + "/images.pdf");
  PDFFile& file = document.GetPDFFile();
  std::unique_ptr<Repository> repository = document.MakeRepository();
  auto load = [&](uint32_t number) {
    const PDFObjectReference ref(number, 0);
    return std::dynamic_pointer_cast<XObjectImage>(repository->LoadXObjectResource(&ref, nullptr));
  };
  // 18 has a stencil mask, 16 a soft mask, 15 a colour key.
  constexpr uint32_t kMasked = 18, kSoft = 16, kKeyed = 15;
  constexpr int kRounds = 20;
  constexpr int kLoaders = 4;
  std::vector<int> unmatched(kRounds, 0);
  std::vector<int> missing(kLoaders, 0);
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int round = 0; round < kRounds; ++round) {
      auto image = load(kMasked);
      if (!image || !image->GetMask()) {
        ++unmatched[size_t(round)];
        continue;
      }
      std::shared_ptr<XObjectImage> mask = image->GetMask();
      mask->SetImage(mask->GetImage());
      image->SetMask(mask);
      std::unique_ptr<PDFObject> written(image->Save(*repository, nullptr));
      const PDFObjectReference* ref = ReferenceOf(written.get());
      const PDFObjectDict* dict = ref ? file.GetObjByRef(*ref)->GetDirect<PDFObjectStream>(file)->GetDict() : nullptr;
      const PDFObjectReference* maskRef = dict ? ReferenceOf(dict->Find("Mask")) : nullptr;
      if (!maskRef || load(maskRef->GetNumber()) != mask) ++unmatched[size_t(round)];
    }
  });
  for (int t = 0; t < kLoaders; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (uint32_t number : {kSoft, kKeyed, kMasked}) {
          // Dropped at once, so that most rounds load the image anew.
          auto image = load(number);
          if (!image || !image->GetImage()) ++missing[size_t(t)];
        }
    });
  for (auto& th : threads) th.join();
  for (int round = 0; round < kRounds; ++round) EXPECT_EQ(unmatched[size_t(round)], 0) << "round " << round;
  for (int t = 0; t < kLoaders; ++t) EXPECT_EQ(missing[size_t(t)], 0) << "loader " << t;
}

}  // namespace
}  // namespace Core
