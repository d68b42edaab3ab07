// The lifetime controllers of a render window: told of the document
// manager's notices for their window's document only.
#include <gtest/gtest.h>

#include "WindowKitTestSupport.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace {

using wkt::Host;

class Recorder : public UI::IDocumentLifetimeController {
 public:
  std::vector<std::string> calls;
  std::wstring tracked;
  void KeepTrackOf(const std::wstring& path) override {
    tracked = path;
    calls.push_back("track " + conv::details::w2utf_conv(path).str());
  }
  bool ItI(uint32_t hash) override { return !tracked.empty() && UI::_WideStringHash(tracked) == hash; }
  void NoTrack() override {
    tracked.clear();
    calls.push_back("notrack");
  }
  void OnPrepareToOpen() override { calls.push_back("prepare-open"); }
  void OnOpend(SODetails::BasicServiceObjectPtr<BLDocument> d) override {
    calls.push_back(d ? "opened" : "opened without document");
  }
  void OnPrepareToClose() override { calls.push_back("prepare-close"); }
  void OnClosed() override { calls.push_back("closed"); }
  void OnSaved() override { calls.push_back("saved"); }
  void OnError(const ServiceObjectErrorInfo& e) override {
    lastError = e;
    calls.push_back("error");
  }
  ServiceObjectErrorInfo lastError{};
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "; ";
  return s;
}

TEST(Lifetime, AnOpenAndACloseReachTheWindowsControllerOnly) {
  Host a, b;
  auto ra = std::make_shared<Recorder>(), rb = std::make_shared<Recorder>();
  a.render->AttachDocumentLifetimeController(ra);
  b.render->AttachDocumentLifetimeController(rb);
  a.render->AttachDocumentLifetimeController(nullptr);
  const std::string fa = wkt::kSecurityFixtures + "base.pdf";
  const std::string fb = wkt::WriteFile("other.pdf", wkt::ColourPdf(100, 100, 0, 0, 1));
  ASSERT_EQ(a.render->OpenDocumentSync(fa), 0);
  ASSERT_EQ(b.render->OpenDocumentSync(fb), 0);
  ASSERT_EQ(a.render->CloseDocument(false), 0);
  EXPECT_EQ(Join(ra->calls), "track " + fa + "; prepare-open; opened; prepare-close; closed; notrack; ");
  EXPECT_EQ(Join(rb->calls), "track " + fb + "; prepare-open; opened; ");
}

TEST(Lifetime, AControllerAttachedWhileOpenIsToldThePathFirst) {
  Host host;
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  ASSERT_EQ(host.render->OpenDocumentSync(file), 0);
  auto r = std::make_shared<Recorder>();
  host.render->AttachDocumentLifetimeController(r);
  EXPECT_EQ(Join(r->calls), "track " + file + "; ");
}

TEST(Lifetime, AFailedOpenStopsTracking) {
  Host host;
  auto r = std::make_shared<Recorder>();
  host.render->AttachDocumentLifetimeController(r);
  const std::string file = wkt::WriteFile("broken.pdf", "no pdf here");
  EXPECT_NE(host.render->OpenDocumentSync(file), 0);
  // The manager's failure notice carries the error and no document: the
  // controllers hear the error once, then that tracking ends.
  EXPECT_EQ(Join(r->calls), "track " + file + "; prepare-open; error; notrack; ");
  EXPECT_NE(r->lastError.code, 0);
  // The window stays able to open, and its controller hears of it.
  r->calls.clear();
  ASSERT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  EXPECT_NE(Join(r->calls).find("opened"), std::string::npos);
}

// The recent-documents list: files opened by hand join it, files opened
// from it do not join it again.
TEST(RenderWindowOpen, AnOpenFromTheRecentListLeavesTheListAlone) {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  ASSERT_TRUE(hub);
  BLDocManager* rawManager = nullptr;
  hub->GetDocManager(&rawManager);
  auto manager = SODetails::BasicServiceObjectPtr<BLDocManager>::Attach(rawManager);
  ASSERT_TRUE(manager);
  BLRecentDocumentList* rawList = nullptr;
  manager->InitRecentDocumentList();
  manager->GetRecentDocumentList(&rawList);
  auto list = SODetails::BasicServiceObjectPtr<BLRecentDocumentList>::Attach(rawList);
  ASSERT_TRUE(list);
  list->Clear();
  auto count = [&] {
    uint32_t n = 0;
    list->GetCount(&n);
    return n;
  };
  Host host;
  ASSERT_EQ(host.controller->openRecentDocumentSync(wkt::WriteFile("recent-a.pdf", wkt::ColourPdf(100, 100, 1, 0, 0))),
            0);
  EXPECT_FALSE(host.scroll->IsHidden());
  host.controller->closeDocumentSync();
  EXPECT_EQ(count(), 0u);
  ASSERT_EQ(host.controller->openDocumentSync(wkt::WriteFile("recent-b.pdf", wkt::ColourPdf(100, 100, 0, 1, 0))), 0);
  host.controller->closeDocumentSync();
  EXPECT_EQ(count(), 1u);
  list->Clear();
}

}  // namespace
