// The lifetime controllers of a render window: told of the document
// manager's notices for their window's document only.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "WindowKitTestSupport.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/DocumentViewController.h"

namespace {

using wkt::Host;

// Writes each notice down as text in the order of arrival, so that one string comparison checks
// which notices came, how often and in what order. The open and error notices also count calls
// made off the main thread.
class Recorder : public UI::IDocumentLifetimeController {
 public:
  std::vector<std::string> calls;
  // Calls that came on a thread other than the main one.
  int offMain = 0;
  std::wstring tracked;
  void KeepTrackOf(const std::wstring& path) override {
    tracked = path;
    calls.push_back("track " + conv::details::w2utf_conv(path).str());
  }
  // Matches by the path's hash, and only while a path is tracked. After NoTrack it refuses each
  // hash, including that of the empty string.
  bool ItI(uint32_t hash) override { return !tracked.empty() && UI::_WideStringHash(tracked) == hash; }
  void NoTrack() override {
    tracked.clear();
    calls.push_back("notrack");
  }
  void OnPrepareToOpen() override {
    // The bool adds 1 for a call on another thread and 0 on the main one.
    offMain += !pk::IsMainThread();
    calls.push_back("prepare-open");
  }
  void OnOpend(SODetails::BasicServiceObjectPtr<BLDocument> d) override {
    offMain += !pk::IsMainThread();
    calls.push_back(d ? "opened" : "opened without document");
  }
  void OnPrepareToClose() override { calls.push_back("prepare-close"); }
  void OnClosed() override { calls.push_back("closed"); }
  void OnSaved() override { calls.push_back("saved"); }
  void OnError(const ServiceObjectErrorInfo& e) override {
    offMain += !pk::IsMainThread();
    lastError = e;
    calls.push_back("error");
  }
  ServiceObjectErrorInfo lastError{};
};

// The separator follows the last entry as well, so expected strings end in "; " too.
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
  // Attaching null must not detach or replace ra, whose full list of notices is expected below.
  a.render->AttachDocumentLifetimeController(nullptr);
  const std::string fa = wkt::kSecurityFixtures + "base.pdf";
  const std::string fb = wkt::WriteFile("other.pdf", wkt::ColourPdf(100, 100, 0, 0, 1));
  ASSERT_EQ(a.render->OpenDocumentSync(fa), 0);
  ASSERT_EQ(b.render->OpenDocumentSync(fb), 0);
  ASSERT_EQ(a.render->CloseDocument(false), 0);
  // Tracking encloses the document's life: the path comes before the first notice and notrack
  // after the last. The second window is never closed here, so its list stops at "opened" and
  // shows nothing of the first window's close.
  EXPECT_EQ(Join(ra->calls), "track " + fa + "; prepare-open; opened; prepare-close; closed; notrack; ");
  EXPECT_EQ(Join(rb->calls), "track " + fb + "; prepare-open; opened; ");
}

TEST(Lifetime, AControllerAttachedWhileOpenIsToldThePathFirst) {
  Host host;
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  ASSERT_EQ(host.render->OpenDocumentSync(file), 0);
  auto r = std::make_shared<Recorder>();
  host.render->AttachDocumentLifetimeController(r);
  // Notices from before the attachment are not repeated: the late controller learns the path, but
  // hears neither prepare-open nor opened.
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

TEST(Lifetime, AnAsynchronousOpensNoticesReachTheControllersOnTheMainThread) {
  Host host;
  auto r = std::make_shared<Recorder>();
  host.render->AttachDocumentLifetimeController(r);
  const std::string file = wkt::kSecurityFixtures + "base.pdf";
  ASSERT_EQ(host.render->OpenDocumentAsync(file), 0);
  ASSERT_TRUE(wkt::WaitForOpen(*host.render));
  EXPECT_EQ(Join(r->calls), "track " + file + "; prepare-open; opened; ");
  ASSERT_EQ(host.render->CloseDocument(false), 0);
  // A failed one: the error, then the tracking ends, before the next open.
  r->calls.clear();
  const std::string broken = wkt::WriteFile("async-broken.pdf", "no pdf here");
  // Starting the open succeeds even for a broken file. The failure is known only later and comes
  // through the notices, so the return value cannot stand in for them.
  ASSERT_EQ(host.render->OpenDocumentAsync(broken), 0);
  ASSERT_TRUE(wkt::WaitForOpen(*host.render));
  EXPECT_EQ(Join(r->calls), "track " + broken + "; prepare-open; error; notrack; ");
  EXPECT_NE(r->lastError.code, 0);
  // Covers both opens, the good and the broken one, since the counter is not reset between them.
  EXPECT_EQ(r->offMain, 0);
}

// An observer whose class answers the lifetime messages given: it records
// what it hears, with the arguments' contents.
class Observer : public ui::Object {
 public:
  // The class is passed in for each object, so two observers of the same C++ type can answer
  // different messages. Which notices arrive depends on that class alone.
  explicit Observer(const ui::Class* cls) : ui::Object(cls) {}
  std::vector<std::string> heard;

  // One handler serves all six messages and tells them apart by the selector's name. The cast
  // holds because the classes naming this handler are given to Observer objects only. Arguments 0
  // and 1 are the receiver and the selector, so a message's own argument is number 2;
  // std::any_cast throws if its type is not exactly the one named.
  static void Heard(ui::Object* self, ui::Invocation& inv) {
    auto* o = static_cast<Observer*>(self);
    std::string note = inv.GetSelector().Name();
    if (note == UI::kOnDocumentError)
      note += std::to_string(std::any_cast<const ServiceObjectErrorInfo*>(inv.GetArgument(2))->code);
    if (note == UI::kOnDocumentOpened)
      note += std::any_cast<const SODetails::ServiceObjectWeakReference*>(inv.GetArgument(2))->Lock() ? "alive" : "gone";
    o->heard.push_back(note);
  }
};

// The position is the bit number used in masks: bit 0 is the error, bit 2 the opened notice, bit 5
// the saved one. TellAll sends and lists the notices in this same order, so the three must change
// together.
const char* const kMessages[] = {UI::kOnDocumentError, UI::kOnDocumentPrepareToOpen, UI::kOnDocumentOpened,
                                 UI::kOnPrepareToClose, UI::kOnDocumentClosed,        UI::kOnDocumentSaved};

// A class answering the messages whose bits are set (kept for the program's
// life, as classes are).
const ui::Class* ClassAnswering(uint32_t mask) {
  std::vector<ui::Method> methods;
  // Mask 5, binary 101, gives a class that answers the error and opened messages. A name ending in
  // ':' takes one argument, so its signature has the extra "^v".
  for (int i = 0; i < 6; ++i) {
    if (!(mask & (1u << i))) continue;
    const std::string name = kMessages[i];
    methods.push_back({ui::Selector(name), name.back() == ':' ? "v@:^v" : "v@:", &Observer::Heard});
  }
  // Keeps one class per mask, so a repeated mask gets the same object back and no second class of
  // the same name is made.
  static std::map<uint32_t, std::unique_ptr<ui::Class>> made;
  auto& cls = made[mask];
  if (!cls) cls = std::make_unique<ui::Class>("LifetimeObserver" + std::to_string(mask), ui::Object::RootClass(), methods);
  return cls.get();
}

// Every notice, in the mask's order.
std::vector<std::string> TellAll(UI::DocumentLifetimeObserverController& c, BLDocument* document) {
  // The 7 is the code that comes back in the note as "onDocumentError:7".
  ServiceObjectErrorInfo error{7, L"bad", "f", "file", 1};
  c.OnError(error);
  c.OnPrepareToOpen();
  c.OnOpend(SODetails::BasicServiceObjectPtr<BLDocument>(document));
  c.OnPrepareToClose();
  c.OnClosed();
  c.OnSaved();
  return {"onDocumentError:7", "onDocumentPrepareToOpen", "onDocumentOpened:alive", "onPrepareToClose",
          "onDocumentClosed", "onDocumentSaved"};
}

TEST(LifetimeObserver, EachNoticeReachesTheObserverOnlyWhenItsClassAnswersIt) {
  Host host;
  ASSERT_EQ(host.render->OpenDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  const auto document = host.render->GetDocumentWeak();
  // Six bits set: 1 + 2 + 4 + 8 + 16 + 32 = 63.
  constexpr uint32_t kAll = 63;
  for (int bit = 0; bit < 6; ++bit) {
    // Tries each message alone and then all but that one. For bit 2 the masks are 4 and 59, so
    // both a notice sent wrongly and one left out show up.
    for (const uint32_t mask : {1u << bit, kAll & ~(1u << bit)}) {
      auto observer = ui::Ref<Observer>::Adopt(new Observer(ClassAnswering(mask)));
      UI::DocumentLifetimeObserverController c(observer.get());
      // The controller works the mask out from the observer's class, and it has to agree with the
      // bits the class was built from.
      EXPECT_EQ(c.Mask(), mask);
      const auto all = TellAll(c, document.get());
      std::vector<std::string> expected;
      for (int i = 0; i < 6; ++i)
        if (mask & (1u << i)) expected.push_back(all[i]);
      EXPECT_EQ(observer->heard, expected) << "mask " << mask;
    }
  }
  // Nobody to tell: nothing is sent.
  UI::DocumentLifetimeObserverController none(nullptr);
  EXPECT_EQ(none.Mask(), 0u);
  // With no observer there is no list to compare; the calls only have to come back without
  // touching the null pointer.
  TellAll(none, document.get());
}

TEST(LifetimeObserver, TracksOnePathAndNeverTheAllOnesHash) {
  UI::DocumentLifetimeObserverController c(nullptr);
  EXPECT_FALSE(c.ItI(UI::_WideStringHash(L"/a.pdf")));
  c.KeepTrackOf(L"/a.pdf");
  EXPECT_TRUE(c.ItI(UI::_WideStringHash(L"/a.pdf")));
  EXPECT_FALSE(c.ItI(UI::_WideStringHash(L"/b.pdf")));
  // Checked while a path is tracked, so the reserved value is refused even when other hashes are
  // being compared.
  EXPECT_FALSE(c.ItI(UI::DocumentLifetimeObserverController::kNoTrack));
  c.NoTrack();
  EXPECT_FALSE(c.ItI(UI::_WideStringHash(L"/a.pdf")));
}

TEST(LifetimeObserver, TheViewControllersObserverHearsItsWindowsOpenAndClose) {
  // Not held by the controller: it outlives the window.
  auto observer = ui::Ref<Observer>::Adopt(new Observer(ClassAnswering(63)));
  Host host;
  host.controller->attachDocumentLifetimeController(observer.get());
  ASSERT_EQ(host.controller->openDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  host.controller->closeDocumentSync();
  // A plain close sends no saved notice, and "alive" shows that the document could still be locked
  // while the opened message was being handled.
  EXPECT_EQ(observer->heard, (std::vector<std::string>{"onDocumentPrepareToOpen", "onDocumentOpened:alive",
                                                       "onPrepareToClose", "onDocumentClosed"}));
  observer->heard.clear();
  EXPECT_NE(host.controller->openDocumentSync(wkt::WriteFile("observer-broken.pdf", "not a pdf")), 0);
  ASSERT_EQ(observer->heard.size(), 2u);
  EXPECT_EQ(observer->heard[0], "onDocumentPrepareToOpen");
  // The exact code is left open: the note must start with the error's name, and the next check
  // rules out code 0, which would mean no error.
  EXPECT_EQ(observer->heard[1].rfind("onDocumentError:", 0), 0u);
  EXPECT_NE(observer->heard[1], "onDocumentError:0");
}

using SL::AtomOf;

// What the view controller hands the render window: the layout, the
// modified flag, actions and destinations, with and without a document.
TEST(ViewControllerPassThroughs, LayoutModifiedActionAndDestination) {
  Host host;
  // Before any view the layout is the "View State" setting's command.
  EXPECT_EQ(host.controller->getViewLayout(), AtomOf("CommandSetContinuousDocumentView"));
  EXPECT_FALSE(host.controller->isDocumentModified());
  host.controller->setDocumentModified(true);
  // Without a document the flag has nowhere to be kept, so setting it does not stick. The same
  // call takes effect below, once a file is open.
  EXPECT_FALSE(host.controller->isDocumentModified());
  host.controller->executeAction(nullptr);
  host.controller->goToDestination(nullptr);

  ASSERT_EQ(host.controller->openDocumentSync(wkt::kSecurityFixtures + "base.pdf"), 0);
  const uint32_t single = AtomOf("Single");
  host.controller->setViewLayout(single);
  EXPECT_EQ(host.controller->getViewLayout(), single);
  // Read from the document view as well, because the controller returning the value it was given
  // would not prove that it reached the view.
  unsigned viewLayout = 0;
  host.render->GetDocumentViewWeak()->GetLayout(&viewLayout);
  EXPECT_EQ(viewLayout, single);
  host.controller->setDocumentModified(true);
  EXPECT_TRUE(host.controller->isDocumentModified());
  // A null action or destination is refused by the view's services; the
  // controller lets nothing out.
  EXPECT_NO_THROW(host.controller->executeAction(nullptr));
  EXPECT_NO_THROW(host.controller->goToDestination(nullptr));
  EXPECT_TRUE(host.render->IsDocumenOpen());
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
  // The list belongs to the process-wide document manager, and other tests in this program open
  // files too, so the counts below need an empty start.
  list->Clear();
  auto count = [&] {
    // Starts at 0, so the result is defined even if GetCount writes nothing.
    uint32_t n = 0;
    list->GetCount(&n);
    return n;
  };
  Host host;
  ASSERT_EQ(host.controller->openRecentDocumentSync(wkt::WriteFile("recent-a.pdf", wkt::ColourPdf(100, 100, 1, 0, 0))),
            0);
  EXPECT_FALSE(host.scroll->IsHidden());
  host.controller->closeDocumentSync();
  // Counted after the close, so an entry added on closing would be noticed as well.
  EXPECT_EQ(count(), 0u);
  ASSERT_EQ(host.controller->openDocumentSync(wkt::WriteFile("recent-b.pdf", wkt::ColourPdf(100, 100, 0, 1, 0))), 0);
  host.controller->closeDocumentSync();
  // Exactly one entry, from the ordinary open. It also shows that the list does record files, so
  // the 0 above was not that of a list that never fills.
  EXPECT_EQ(count(), 1u);
  list->Clear();
}

}  // namespace
