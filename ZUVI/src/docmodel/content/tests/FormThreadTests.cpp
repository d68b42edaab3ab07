// Forms loaded by several threads at once, each once per object: waits that
// could never end are not entered, and the forms come out whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContentTestSupport.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core::testing {
namespace {

std::string Ref(const PDFObjectReference& r) { return std::to_string(r.GetNumber()) + " 0 R"; }

// A wait that never ends leaves threads that cannot be joined: the run stops
// here with the reason instead of hanging until the test's time is up.
template <class T>
T WithinBound(std::future<T>& result, const char* what) {
  // Far above any load here.
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: the threads wait for each other for good\n", what);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  return result.get();
}

std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<Resource>& r) {
  return std::dynamic_pointer_cast<XObjectForm>(r);
}

// Forms that draw each other, loaded from two threads let go at once: a
// thread whose form waits for the other's, while the other's waits for its,
// loads the other form itself. Each load gives its form.
TEST(FormThreads, FormsDrawingEachOtherLoadFromTwoThreadsAtOnce) {
  ContentFixture c;
  constexpr int kRounds = 100;
  std::future<int> run = std::async(std::launch::async, [&] {
    int missing = 0;
    for (int round = 0; round < kRounds; ++round) {
      // Numbers for two forms, each naming the other in its resources.
      const PDFObjectReference x = c.f.Add("null");
      const PDFObjectReference y = c.f.Add("null");
      auto form = [&](const PDFObjectReference& self, const PDFObjectReference& other) {
        auto stream = std::make_unique<PDFObjectStream>(ToByteString(std::string("0 0 5 5 re f /Other Do")));
        std::unique_ptr<PDFObject> dict =
            c.f.Parse("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Other " + Ref(other) + " >> >> >>");
        for (const auto& [key, value] : static_cast<PDFObjectDict*>(dict.get())->Entries())
          stream->GetDict()->Put(key, *value);
        c.f.File().ChangeIndirectObject(self.GetNumber(), stream.release());
      };
      form(x, y);
      form(y, x);
      const std::string names = "<< /XObject << /X " + Ref(x) + " /Y " + Ref(y) + " >> >>";
      std::unique_ptr<PDFObject> resources = c.f.Parse(names);
      std::atomic<int> waiting{2};
      std::shared_ptr<Resource> got[2];
      auto load = [&](int k) {
        auto page = std::make_shared<PageRepository>(c.f.Repo());
        page->Load(*static_cast<PDFObjectDict*>(resources.get()));
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        got[k] = page->GetResource(k == 0 ? "X" : "Y", Resource::kXObject);
      };
      std::thread other(load, 1);
      load(0);
      other.join();
      // Which of the two meets itself inside the other depends on the
      // threads, and content that draws itself is kept as read: what counts
      // is that each name gives its form.
      for (const auto& r : got)
        if (!FormOf(r)) ++missing;
    }
    return missing;
  });
  EXPECT_EQ(WithinBound(run, "forms drawing each other"), 0);
}

// A thread parsing a Type 3 font's glyphs holds the repository's lock; a
// glyph of it draws a form that another thread is loading, and that load
// waits for the lock (its text is in another Type 3 font). The parsing
// thread loads the form itself instead of waiting for it.
TEST(FormThreads, AThreadHoldingTheRepositoryLockDoesNotWaitForAFormLoad) {
  ContentFixture c;
  Repository& repository = c.f.Repo();
  const PDFObjectReference glyph = c.f.AddStream("<< >>", "500 0 d0 0 0 400 400 re f");
  const PDFObjectReference type3 =
      c.f.Add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
              "/CharProcs << /a " + Ref(glyph) + " >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
              "/FirstChar 97 /LastChar 97 /Widths [500] >>");
  const PDFObjectReference formRef =
      c.f.AddStream("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /T " + Ref(type3) + " >> >> >>",
                    "BT /T 10 Tf (a) Tj ET 0 0 5 5 re f");
  std::unique_ptr<PDFObject> resources = c.f.Parse("<< /XObject << /Fm " + Ref(formRef) + " >> >>");
  auto page = std::make_shared<PageRepository>(repository);
  page->Load(*static_cast<PDFObjectDict*>(resources.get()));

  std::promise<void> holding;
  std::promise<void> letGo;
  std::shared_future<void> release = letGo.get_future().share();
  std::future<std::shared_ptr<Resource>> parser = std::async(std::launch::async, [&] {
    std::unique_lock<OwnedRecursiveMutex> held(repository.GetLock());
    holding.set_value();
    release.wait();
    // As a glyph procedure that draws the form would.
    return page->GetResource("Fm", Resource::kXObject);
  });
  holding.get_future().wait();
  // This load takes the form's latch and then waits for the lock in the
  // Type 3 font's glyphs.
  std::future<std::shared_ptr<Resource>> loader =
      std::async(std::launch::async, [&] { return page->GetResource("Fm", Resource::kXObject); });
  // Time for the loader to reach the lock; had it not, the parsing thread
  // would take the latch itself and nothing would be shown.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  letGo.set_value();
  const auto parsed = FormOf(WithinBound(parser, "the lock holder and a form load"));
  const auto loaded = FormOf(WithinBound(loader, "a form load and the lock holder"));
  ASSERT_TRUE(parsed && loaded);
  EXPECT_TRUE(parsed->GetSequence() && !parsed->GetSequence()->m_Elements.empty());
  EXPECT_TRUE(loaded->GetSequence() && !loaded->GetSequence()->m_Elements.empty());
}

}  // namespace
}  // namespace Core::testing
