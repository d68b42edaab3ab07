// Document views made by the view service of the view-logic module over
// test documents of the real document model, with the module's real
// layouts, page views and renderer; the input, selection and action
// services are the fixture module's. The main queue is pumped by the test.
#include <Graphics/PixelFormat.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DocumentViewImpl.h"
#include "LayoutTestSupport.h"
#include "PageViewProbe.h"
#include "RecordingTarget.h"
#include "TestDocument.h"
#include "ZUVI/CharIterator.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/DocManager.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/BitmapCache.h"
#include "graphics/internal/RenderService.h"
#include "main-queue/MainQueue.h"
#include "pdview/DocumentView.h"
#include "pdview/PageViewPrivate.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "signal-service/Notifications.h"
#include "support/ScriptServices.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/BLUIGateway.h"


namespace document_view {

struct DocumentViewProbe {
  // The render cores of the page views the view's factory made that still exist.
  static std::vector<std::shared_ptr<pdview::PageViewPrivate>> PageViewCores(BLDocumentView* view) {
    return view ? pdview::PageViewCoresOf(static_cast<BLDocumentViewImpl*>(view)->pageViewService_.get())
                : std::vector<std::shared_ptr<pdview::PageViewPrivate>>{};
  }
};

}  // namespace document_view

namespace {

using dt::Ptr;
using dt::TestDocument;

// A bitmap of the render service with a software target over it, for
// drawing a view on the test's thread.
struct SoftwareCanvas {
  SoftwareCanvas(int32_t width, int32_t height) {
    auto render = SP::GetServiceAs<RenderService>("RenderService");
    const GBitmapAttrs attrs{width, height, GPixelFormat_ARGB8p, 96, 96};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    bitmap = Ptr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
    target = Ptr<GRenderTarget>::Attach(rawTarget);
  }
  Ptr<GBitmap> bitmap;
  Ptr<GRenderTarget> target;
};

constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr uint32_t kCmd = kBLInputFlagCommand;

void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

// The fixture module's services, registered under the services' names once.
std::string ControllersLog() {
  static const bool registered = [] {
    const char* module = "../tests/fixtures/view-logic-controllers.so";
    EXPECT_EQ(ServiceProviderRegService("BLInputService", "FakeInputService", module, "single", 0), 0);
    EXPECT_EQ(ServiceProviderRegService("BLSelectionService", "FakeSelectionService", module, "single", 0), 0);
    EXPECT_EQ(ServiceProviderRegService("BLPDActionService", "FakeActionService", module, "single", 0), 0);
    // The drawing service draws annotations through the annotation service.
    const char* annots = "../tests/fixtures/view-logic-annots.so";
    EXPECT_EQ(ServiceProviderRegService("BLPDAnnotService", "FakeAnnotService", annots, "single", 0), 0);
    return true;
  }();
  (void)registered;
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/view-logic-controllers.so").c_str(), RTLD_NOW);
  if (!h) return "(no fixture)";
  std::string log = reinterpret_cast<const char* (*)()>(dlsym(h, "controllers_log"))();
  dlclose(h);
  return log;
}

Ptr<BLViewService> Views() {
  ControllersLog();
  dt::Render();
  return SP::GetServiceAs<BLViewService>("BLViewService");
}

template <class F>
int Code(F&& call) {
  try {
    return int(call());
  } catch (const ServiceObjectException& e) {
    return int(e.GetCode());
  }
}

// A view over a document, with its events written to a log.
struct Viewed {
  explicit Viewed(const std::string& pdf, bool withGateway = true) : Viewed(TestDocument::FromText(pdf), withGateway) {}
  Viewed(Ptr<TestDocument> opened, bool withGateway) : doc(std::move(opened)) {
    auto views = Views();
    if (!views || !doc || !doc->ok()) return;
    Ptr<BLUIGateway> gateway;
    if (withGateway) gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
    BLDocumentView* raw = nullptr;
    views->CreateDocumentView(gateway.get(), doc.get(), &raw);
    view = Ptr<BLDocumentView>::Attach(raw);
    if (!view) return;
    subs += view->SubscribeEvent_OnDrawUpdated([this] { Log("updated"); });
    subs += view->SubscribeEvent_OnLayoutChanged([this](unsigned id) { Log("layout " + std::to_string(id)); });
    subs += view->SubscribeEvent_OnActiveToolChanged([this](unsigned t) { Log("tool " + std::to_string(t)); });
    subs += view->SubscribeEvent_OnSelectionChanged(
        [this](BLSelection* s) { Log(std::string("selection ") + (s ? "set" : "none")); });
    subs += view->SubscribeEvent_OnAvailableOperationsChanged([this](unsigned o) { Log("ops " + std::to_string(o)); });
    subs += view->SubscribeEvent_OnCaretPositionChanged([this](const SLPointI* a, const SLPointI* b) {
      Log("caret " + std::to_string(a->x) + "," + std::to_string(a->y) + " " + std::to_string(b->x) + "," +
          std::to_string(b->y));
    });
    subs += view->SubscribeEvent_OnZoomChanged([this](BLZoomType t, float) { Log("zoom " + std::to_string(t)); });
    subs += view->SubscribeEvent_OnFocusPageChanged([this](unsigned p) { Log("focus " + std::to_string(p)); });
    subs += view->SubscribeEvent_OnAnimationStarted([this] { ++animations; });
    subs += view->SubscribeEvent_OnAnimationCompleted([this] { --animations; });
  }
  ~Viewed() {
    subs.Cleanup();
    view.reset();
    Pump();
  }
  bool ok() const { return view.get() != nullptr; }
  void Log(const std::string& s) {
    if (logging) events.push_back(s);
  }
  std::vector<std::string> Take() {
    auto out = std::move(events);
    events.clear();
    return out;
  }
  void Start(SLSizeI size = {1000, 800}) {
    ASSERT_EQ(view->InitialUpdate(&size), 0);
    Take();
  }
  unsigned Focus() {
    unsigned f = kNoPage;
    view->GetFocusPage(&f);
    return f;
  }
  unsigned Layout() {
    unsigned id = kNoPage;
    view->GetLayout(&id);
    return id;
  }
  unsigned Tool() {
    unsigned t = kNoPage;
    view->GetActiveTool(&t);
    return t;
  }
  float Zoom() {
    float z = 0;
    view->GetZoom(&z);
    return z;
  }
  BLZoomType ZoomType() {
    BLZoomType t = kBLZoomCustom;
    view->GetZoomType(&t);
    return t;
  }
  int Dispatch(uint32_t type, uint32_t word1, int32_t x, int32_t y, uint32_t flags) {
    const BLInputEvent e{type, word1, x, y, flags};
    return Code([&] { return view->DispatchEvent(&e); });
  }

  Ptr<TestDocument> doc;
  Ptr<BLDocumentView> view;
  SOEvent::Subscriptions subs;
  std::vector<std::string> events;
  bool logging = true;
  std::atomic<int> animations{0};
};

std::string TenPages(const std::string& catalog = "") {
  return lt::PagesPdf(lt::Letters(10), {}, "", "<<>>", catalog);
}

struct Settings {
  Settings(int viewState, int pageView) {
    auto& layout = __TypeSettingOptions::Instance()->Layout;
    oldState = layout.ViewState.Value();
    oldView = layout.PageView.Value();
    layout.ViewState.Value(viewState);
    layout.PageView.Value(pageView);
  }
  ~Settings() {
    auto& layout = __TypeSettingOptions::Instance()->Layout;
    layout.ViewState.Value(oldState);
    layout.PageView.Value(oldView);
  }
  int oldState, oldView;
};

// --- the view service --------------------------------------------------------

class CountingFactory : public SOImpl::CppBLLayoutFactoryBase<CountingFactory> {
 public:
  explicit CountingFactory(int* made) : made_(made) {}
  int32_t CreateLayout(BLLayout** out) {
    ++*made_;
    *out = nullptr;
    return 0;
  }

 private:
  int* made_;
};

Ptr<BLLayoutFactory> Counting(int* made) {
  auto m = CountingFactory::CreateInstance(made);
  return Ptr<BLLayoutFactory>::Attach(static_cast<BLLayoutFactory*>(m.Detach()));
}

TEST(ViewService, RegistryRefusesBadArgumentsReplacesAndEnumeratesInAscendingOrder) {
  auto views = Views();
  ASSERT_TRUE(views);
  int first = 0, second = 0;
  const uint32_t a = SL::AtomOf("ViewTestLayoutB"), b = SL::AtomOf("ViewTestLayoutA");
  EXPECT_EQ(Code([&] { return views->RegisterLayout(0xFFFFFFFFu, Counting(&first).get()); }), 3);
  EXPECT_EQ(Code([&] { return views->RegisterLayout(a, nullptr); }), 3);
  EXPECT_EQ(Code([&] { return views->UnregisterLayout(0xFFFFFFFFu); }), 3);
  EXPECT_EQ(views->UnregisterLayout(SL::AtomOf("ViewTestNeverRegistered")), 0);
  EXPECT_EQ(views->RegisterLayout(a, Counting(&first).get()), 0);
  EXPECT_EQ(views->RegisterLayout(b, Counting(&first).get()), 0);
  EXPECT_EQ(views->RegisterLayout(a, Counting(&second).get()), 0);
  BLLayout* out = nullptr;
  EXPECT_EQ(views->CreateLayout(a, &out), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(Code([&] { return views->CreateLayout(a, nullptr); }), 3);

  std::vector<unsigned> ids;
  EXPECT_EQ(Code([&] { return views->EnumRegisteredLayouts(nullptr, nullptr); }), 3);
  auto collect = [](void* c, unsigned id) { static_cast<std::vector<unsigned>*>(c)->push_back(id); };
  EXPECT_EQ(views->EnumRegisteredLayouts(collect, &ids), 0);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (const char* name : {"Single", "Continuous", "Facing", "FacingContinuous"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), SL::AtomOf(name)), ids.end()) << name;

  EXPECT_EQ(views->UnregisterLayout(a), 0);
  EXPECT_EQ(views->UnregisterLayout(b), 0);
  auto* untouched = reinterpret_cast<BLLayout*>(0x1);
  out = untouched;
  EXPECT_EQ(Code([&] { return views->CreateLayout(a, &out); }), 8);
  EXPECT_EQ(out, untouched);
}

// The bitmap cache keeps decoded images and the page views' bitmaps under
// one quota. With the view service up, images filling the cache's own quota
// leave a page bitmap within the page bitmap budget where it is, though it
// is the least recently used entry.
TEST(ViewService, ImagesFillingTheCachesOwnQuotaEvictNoPageBitmapWithinTheBudget) {
  constexpr unsigned long kOwnQuota = 100ul << 20;  // the cache's quota for images
  constexpr int32_t kSide = 1024;                   // 1 MiB a bitmap of one byte a pixel
  auto views = Views();
  ASSERT_TRUE(views);
  ASSERT_GE(__TypeSettingOptions::Instance()->Graphics.PageBitmapBytes.Value(), kSide * kSide * 4);
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  auto cache = SP::GetServiceAs<GBitmapCache>("BitmapCache");
  ASSERT_TRUE(render && cache);
  const auto make = [&](int32_t height) {
    const GBitmapAttrs attrs{kSide, height, GPixelFormat_A8, 96, 96};
    GBitmap* raw = nullptr;
    render->CreateBitmap(&attrs, &raw);
    return Ptr<GBitmap>::Attach(raw);
  };
  uint32_t page = 0;
  {
    const Ptr<GBitmap> bitmap = make(4 * kSide);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(cache->Put_Lock(bitmap.get(), &page), 0);
    ASSERT_EQ(cache->Unlock(page), 0);
  }
  std::vector<uint32_t> images;
  for (unsigned long put = 0; put < kOwnQuota; put += static_cast<unsigned long>(kSide) * kSide) {
    const Ptr<GBitmap> bitmap = make(kSide);
    ASSERT_TRUE(bitmap);
    uint32_t id = 0;
    ASSERT_EQ(cache->Put_Lock(bitmap.get(), &id), 0);
    ASSERT_EQ(cache->Unlock(id), 0);
    images.push_back(id);
  }
  GBitmap* fetched = nullptr;
  ASSERT_EQ(cache->Fetch_Lock(page, &fetched), 0);
  const Ptr<GBitmap> kept = Ptr<GBitmap>::Attach(fetched);
  EXPECT_TRUE(kept) << "the page bitmap was evicted for images";
  if (kept) cache->Unlock(page);
  cache->Remove(page);
  for (uint32_t id : images) cache->Remove(id);
}

// With the view service up a freed page bitmap goes back to the system: the
// page views keep their bitmaps to their budget, and a block kept beside
// them for reuse would be resident memory no budget counts.
TEST(ViewService, AFreedPageBitmapIsNotKeptForReuse) {
  constexpr int32_t kSide = 1024;  // 4 MiB at four bytes a pixel, a page bitmap's size
  auto views = Views();
  ASSERT_TRUE(views);
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  {
    const GBitmapAttrs attrs{kSide, kSide, GPixelFormat_ARGB8p, 96, 96};
    GBitmap* raw = nullptr;
    render->CreateBitmap(&attrs, &raw);
    ASSERT_TRUE(Ptr<GBitmap>::Attach(raw));
  }
  EXPECT_EQ(Graphics::PixelBuffer::RecycledBytes(), 0u);
}

TEST(ViewService, ViewsWithAndWithoutGatewayAndThumbnailsKeepTheirProportions) {
  auto views = Views();
  ASSERT_TRUE(views);
  auto doc = TestDocument::FromText(lt::PagesPdf({"0 0 300 600"}));
  ASSERT_TRUE(doc->ok());
  BLDocumentView* raw = nullptr;
  EXPECT_EQ(Code([&] { return views->CreateDocumentView(nullptr, nullptr, &raw); }), 3);
  EXPECT_EQ(Code([&] { return views->CreateDocumentView(nullptr, doc.get(), nullptr); }), 3);
  EXPECT_EQ(views->CreateDocumentView(nullptr, doc.get(), &raw), 0);
  auto view = Ptr<BLDocumentView>::Attach(raw);
  ASSERT_TRUE(view);
  BLUIGateway* gateway = reinterpret_cast<BLUIGateway*>(0x1);
  EXPECT_EQ(view->GetUIGateway(&gateway), 0);
  EXPECT_EQ(gateway, nullptr);

  const SLSizeI size{256, 256};
  GBitmap* rawBitmap = nullptr;
  EXPECT_EQ(Code([&] { return views->CreatePageThumbnail(doc.get(), 0, nullptr, &rawBitmap); }), 3);
  EXPECT_EQ(Code([&] { return views->CreatePageThumbnail(doc.get(), 0, &size, &rawBitmap); }), 0);
  auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  ASSERT_TRUE(bitmap);
  SLSizeI made{};
  bitmap->GetSize(&made);
  EXPECT_EQ(made.width, 128);
  EXPECT_EQ(made.height, 256);
}

// --- first update ------------------------------------------------------------

TEST(DocumentViewCreation, FirstLayoutAndZoomFollowTheDocumentAndTheSettings) {
  struct Case {
    std::string catalog;
    int viewState;
    int pageView;
    const char* layout;
    BLZoomType zoom;
  } cases[] = {
      {"/PageLayout /TwoPageRight", 2, 2, "Facing", kBLZoomFitWidth},
      {"/PageLayout /TwoPageRight", 0, 2, "Facing", kBLZoomFitWidth},
      {"/PageLayout /SinglePage", 1, 0, "Single", kBLZoomCustom},
      {"/PageLayout /TwoColumnLeft", 1, 1, "FacingContinuous", kBLZoomFitPage},
      {"", 1, 1, "Facing", kBLZoomFitPage},
      {"", 7, 2, "Continuous", kBLZoomFitWidth},
      {"", 0, 5, "Single", kBLZoomFitWidth},
      // No module registers the page-flip layout here: it opens as Continuous.
      {"", 4, 2, "Continuous", kBLZoomFitWidth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catalog + " view state " + std::to_string(c.viewState));
    Settings settings(c.viewState, c.pageView);
    Viewed v(TenPages(c.catalog));
    ASSERT_TRUE(v.ok());
    v.Start();
    EXPECT_EQ(v.Layout(), SL::AtomOf(c.layout));
    EXPECT_EQ(v.ZoomType(), c.zoom);
    if (c.zoom == kBLZoomCustom) {
      EXPECT_EQ(v.Zoom(), 1.0f);
    }
    EXPECT_EQ(v.Tool(), SL::AtomOf("Hand"));
    EXPECT_EQ(v.Focus(), 0u);
  }
}

TEST(DocumentViewCreation, OpenDestinationsAreShownAndOpenActionsRunForTheView) {
  ControllersLog();
  Settings settings(2, 2);
  {
    // Page 4 (object 7) at zoom 2 through an XYZ destination.
    Viewed v(TenPages("/OpenAction [7 0 R /XYZ 0 0 2]"));
    ASSERT_TRUE(v.ok());
    v.Start();
    EXPECT_EQ(v.ZoomType(), kBLZoomCustom);
    EXPECT_EQ(v.Zoom(), 2.0f);
    EXPECT_EQ(v.Focus(), 3u);
  }
  {
    Viewed v(TenPages("/OpenAction [8 0 R /Fit]"));
    ASSERT_TRUE(v.ok());
    v.Start();
    EXPECT_EQ(v.ZoomType(), kBLZoomFitPage);
    EXPECT_EQ(v.Focus(), 4u);
  }
  {
    Viewed v(TenPages("/OpenAction << /S /JavaScript /JS (1) >>"));
    ASSERT_TRUE(v.ok());
    v.Start();
    EXPECT_EQ(ControllersLog(), "execute with view;init Hand;");
  }
}

// The script objects that reach the view while the document's scripts run,
// given back when the view goes: the document and its context outlive it.
TEST(DocumentViewCreation, ScriptsReachTheViewOnlyWhileItLives) {
  auto logic = SP::GetServiceAs<ScriptLogicService>("ScriptLogicService");
  ASSERT_TRUE(logic);
  ASSERT_EQ(logic->Initialize(), 0);
  JSContext* rawContext = nullptr;
  logic->CreateContextForDocument(&rawContext);
  auto context = Ptr<JSContext>::Attach(rawContext);
  ASSERT_TRUE(context);
  auto doc = TestDocument::FromText(TenPages());
  doc->SetScriptContext(context);
  auto field = [&](bool app, int index) {
    JSObject* rawGlobal = nullptr;
    context->GetGlobal(&rawGlobal);
    auto global = Ptr<JSObject>::Attach(rawGlobal);
    JSValue* rawValue = nullptr;
    if (app) {
      global->Get(L"app", &rawValue);
    } else {
      global->GetPrototype(&rawValue);
    }
    auto value = Ptr<JSValue>::Attach(rawValue);
    if (!value) return reinterpret_cast<void*>(0x1);
    JSObject* rawObject = nullptr;
    value->ToObject(&rawObject);
    auto object = Ptr<JSObject>::Attach(rawObject);
    void* held = reinterpret_cast<void*>(0x1);
    if (object) object->GetInternalField(index, &held);
    return held;
  };
  void* const documentField = field(false, 0);
  void* shown = nullptr;
  {
    Viewed v(doc, false);
    ASSERT_TRUE(v.ok());
    v.Start();
    shown = v.view.get();
    EXPECT_EQ(field(false, 1), shown);
    EXPECT_EQ(field(true, 0), shown);
    // A second view of the same document takes the fields over; the first
    // going does not clear what now belongs to the second.
    Viewed second(doc, false);
    ASSERT_TRUE(second.ok());
    second.Start();
    EXPECT_EQ(field(false, 1), static_cast<void*>(second.view.get()));
    v.view.reset();
    EXPECT_EQ(field(false, 1), static_cast<void*>(second.view.get()));
  }
  EXPECT_EQ(field(false, 1), nullptr);
  EXPECT_EQ(field(true, 0), nullptr);
  // The document's own field is not the view's to clear.
  EXPECT_EQ(field(false, 0), documentField);
}

TEST(DocumentViewSearch, ArgumentsAndADocumentWithoutAnEngine) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  EXPECT_EQ(Code([&] { return v.view->Search(nullptr, 3, false, kSearchForward); }), 3);
  EXPECT_EQ(Code([&] { return v.view->Search(L"abc", 0, false, kSearchForward); }), 3);
  ASSERT_EQ(v.view->SetSelectionNamed(SL::AtomOf("Text"), nullptr), 0);
  // Never searched: a reset keeps the selection.
  EXPECT_EQ(v.view->SearchReset(), 0);
  BLSelection* raw = nullptr;
  v.view->GetSelection(&raw);
  EXPECT_NE(Ptr<BLSelection>::Attach(raw).get(), nullptr);
  try {
    v.view->Search(L"abc", 3, false, kSearchForward);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
    EXPECT_EQ(e.GetFunction(), "InitSearchController");
  }
}

// An engine that counts what it is asked to search again, with the
// responders' storage the controller listens on.
class CountingEngine : public SOImpl::CppBLSearchEngineBase<CountingEngine> {
 public:
  CountingEngine() : signaler_(SP::GetServiceAs<NSSignaler>("NSSignaler")) {}
  int32_t SearchStart(const SearchParams* p) { return p ? 0 : 3; }
  int32_t SearchCancel() { return 0; }
  int32_t SearchStop() { return 0; }
  int32_t NeedResearch(unsigned page) {
    std::lock_guard lock(mutex_);
    researched_.push_back(page);
    return 0;
  }
  int32_t SearchReset() { return 0; }
  int32_t GetRespondersStorage(NSRespondersStorage** out) {
    if (!out) return 3;
    *out = nullptr;
    if (signaler_) signaler_->GetRespondersStorage(out);
    return 0;
  }
  std::vector<unsigned> Researched() {
    std::lock_guard lock(mutex_);
    return std::exchange(researched_, {});
  }

 private:
  Ptr<NSSignaler> signaler_;
  std::mutex mutex_;
  std::vector<unsigned> researched_;
};

// Page operations that change no page's text (3 and 4) keep the matches;
// inserted, deleted or moved pages have every page searched again, and a
// page whose content changed has that page searched again.
TEST(DocumentViewSearch, OnlyPagesThatChangedTextAreSearchedAgain) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  auto made = CountingEngine::CreateInstance();
  auto* engine = static_cast<CountingEngine*>(made.get());
  v.doc->searchEngine = Ptr<BLSearchEngine>::Attach(static_cast<BLSearchEngine*>(made.Detach()));
  v.Start();
  ASSERT_EQ(v.view->Search(L"abc", 3, false, kSearchForward), 0);
  uint32_t indexes[] = {2, 3};
  const _PDPageRange range{indexes, 2};
  for (PDPageOperation op : {3, 4}) v.doc->FirePagesChanged(op, &range);
  EXPECT_EQ(engine->Researched(), std::vector<unsigned>{});
  for (PDPageOperation op : {0, 1, 2}) v.doc->FirePagesChanged(op, &range);
  EXPECT_EQ(engine->Researched(), (std::vector<unsigned>{kNoPage, kNoPage, kNoPage}));
  v.doc->NotifyPageContentChanged(5, nullptr, 0);
  EXPECT_EQ(engine->Researched(), std::vector<unsigned>{5});
  EXPECT_EQ(v.view->SearchReset(), 0);
}

TEST(DocumentViewSearch, TheDocumentsOwnEngineFindsEveryMatchAndANewTextSearchesAgain) {
  // The current match is selected through the text selection service, whose
  // module is not built yet: the search controller tests' stand-in serves.
  static const int registered = ServiceProviderRegService(
      "BLTextSelectionService", "FakeTextSelectionService", "../tests/fixtures/view-logic-text-selection.so", "single", 0);
  ASSERT_EQ(registered, 0);
  const auto views = Views();
  ASSERT_TRUE(views);
  ASSERT_TRUE(dt::Library::The().started);
  const auto manager = SP::GetServiceAs<BLDocManager>("DocManager");
  ASSERT_TRUE(manager);
  // Ten pages, "Page i aaaa" on page i.
  const std::wstring path =
      (std::filesystem::path(ORLO_SOURCE_DIR) / "App/src/model-logic/tests/data/search-ten.pdf").wstring();
  BLDocument* rawDocument = nullptr;
  const _BLDocManagerOpenDocumentExCtx ctx{path.c_str(), L"", 0, nullptr, nullptr, &rawDocument, nullptr};
  ASSERT_EQ(manager->OpenDocumentEx(&ctx), 0);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  ASSERT_TRUE(document);
  const auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
  BLDocumentView* rawView = nullptr;
  views->CreateDocumentView(gateway.get(), document.get(), &rawView);
  auto view = Ptr<BLDocumentView>::Attach(rawView);
  ASSERT_TRUE(view);
  SLSizeI size{1000, 800};
  ASSERT_EQ(view->InitialUpdate(&size), 0);
  std::vector<unsigned> pages;
  unsigned matches = 0;
  int built = 0;
  SOEvent::Subscriptions subs;
  subs += view->SubscribeEvent_OnSearchMatchFound([&](BLSearchMatch* match) {
    unsigned page = kNoPage;
    match->GetOwnerPageNumber(&page);
    pages.push_back(page);
  });
  subs += view->SubscribeEvent_OnSearchMatchesFound([&](unsigned count) { matches = count; });
  subs += view->SubscribeEvent_OnSearchBuildCompleted([&] { ++built; });
  auto searched = [&](const wchar_t* text, bool matchCase) {
    built = 0;
    EXPECT_EQ(view->Search(text, unsigned(std::wcslen(text)), matchCase, kSearchForward), 0);
    for (int i = 0; i < 2000 && built == 0; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    return built;
  };
  auto focus = [&] {
    unsigned f = kNoPage;
    view->GetFocusPage(&f);
    return f;
  };
  // Where the first page's corner is in the view: moves with any scroll.
  auto visible = [&] {
    const SLPointF corner{0, 0};
    SLPointI at{0, 0};
    view->MapPointToDevice(0, &corner, &at);
    return std::make_pair(at.x, at.y);
  };
  // The current match is selected and brought into view when it is not in
  // view (the stand-in selection lies on the first page).
  ASSERT_EQ(view->GoToPageRect(7, nullptr, static_cast<unsigned char>(0)), 0);
  Pump();
  ASSERT_EQ(focus(), 7u);
  ASSERT_EQ(searched(L"AAAA", false), 1);
  EXPECT_EQ(matches, 10u);
  std::vector<unsigned> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  {
    BLSelection* raw = nullptr;
    view->GetSelection(&raw);
    EXPECT_NE(Ptr<BLSelection>::Attach(raw).get(), nullptr);
  }
  EXPECT_EQ(focus(), 0u);
  // In view already: nothing moves.
  const auto before = visible();
  pages.clear();
  ASSERT_EQ(searched(L"aaaa", true), 1);
  EXPECT_EQ(pages.size(), 10u);
  EXPECT_EQ(visible(), before);
  EXPECT_EQ(focus(), 0u);
  // Another text starts a new search; with the case kept, "page" is nowhere.
  pages.clear();
  EXPECT_EQ(searched(L"page", true), 1);
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(view->SearchReset(), 0);
  subs.Cleanup();
  view.reset();
  Pump();
  manager->CloseDocument(false, document.get());
}

// --- document events ---------------------------------------------------------

TEST(DocumentViewEvents, TheFocusPageFollowsInsertedDeletedAndMovedPages) {
  struct Case {
    PDPageOperation op;
    std::vector<uint32_t> pages;
    unsigned focus;
    unsigned expected;
  } cases[] = {
      {0, {2, 3}, 5, 7}, {1, {5}, 5, 4}, {1, {0}, 0, 0},    {2, {5, 1, 2}, 1, 4},
      {2, {5, 1, 2}, 6, 6}, {2, {5, 1, 2}, 4, 2}, {2, {2, 7, 8}, 4, 6}, {2, {4}, 4, 4},
  };
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  ASSERT_EQ(v.view->SetLayout(SL::AtomOf("Single")), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE("operation " + std::to_string(c.op) + " focus " + std::to_string(c.focus));
    v.view->GoToPageRect(c.focus, nullptr, 0);
    ASSERT_EQ(v.Focus(), c.focus);
    unsigned seen = 0;
    auto sub = v.view->SubscribeEvent_OnPagesChanged([&](PDPageOperation, const _PDPageRange* r) { seen = r->count; });
    std::vector<uint32_t> pages = c.pages;
    const _PDPageRange range{pages.data(), static_cast<uint32_t>(pages.size())};
    v.doc->FirePagesChanged(c.op, &range);
    EXPECT_EQ(v.Focus(), c.expected);
    EXPECT_EQ(seen, pages.size());
  }
}

TEST(DocumentViewEvents, UndoClearsSelectionOnceAndOffThreadEventsArriveThroughTheMainQueue) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  ASSERT_EQ(v.view->SetSelectionNamed(SL::AtomOf("Text"), nullptr), 0);
  v.Take();
  v.doc->FireUndoRedo(false);
  EXPECT_EQ(v.Take(), (std::vector<std::string>{"caret 0,0 0,0", "ops 0", "updated", "selection none", "tool " +
                                                std::to_string(SL::AtomOf("Hand")), "updated", "updated"}));
  BLSelection* selection = reinterpret_cast<BLSelection*>(0x1);
  v.view->GetSelection(&selection);
  EXPECT_EQ(selection, nullptr);

  std::thread loader([&] { v.doc->FirePageLoaded(3); });
  loader.join();
  EXPECT_TRUE(v.Take().empty());
  Pump();
  EXPECT_EQ(v.Take(), std::vector<std::string>{"updated"});

  // Without a gateway there is no invoker: an off-thread event is dropped.
  Viewed bare(TenPages(), false);
  ASSERT_TRUE(bare.ok());
  bare.Start();
  std::thread other([&] { bare.doc->FirePageLoaded(1); });
  other.join();
  Pump();
  EXPECT_TRUE(bare.Take().empty());
}

std::string AnnotsLog() {
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/view-logic-annots.so").c_str(), RTLD_NOW);
  if (!h) return "(no fixture)";
  std::string log = reinterpret_cast<const char* (*)()>(dlsym(h, "annots_log"))();
  dlclose(h);
  return log;
}

TEST(DocumentViewEvents, AnAnnotationChangeReachesItsHandlerOnlyAfterTheChangingCallReturned) {
  const std::string pdf = lt::PagesPdf(
      {"0 0 612 792"}, {"/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >> "
                        "<< /Type /Annot /Subtype /Circle /Rect [60 60 90 90] >>]"});
  Viewed v(pdf);
  ASSERT_TRUE(v.ok());
  v.Start();
  _PDPageRec* rawPage = nullptr;
  ASSERT_EQ(v.doc->GetPage(0, &rawPage), 0);
  const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> page(rawPage, true);
  _PDAnnotRec* square = nullptr;
  _PDAnnotRec* circle = nullptr;
  ASSERT_EQ(dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(rawPage, 0, &square), 0);
  ASSERT_EQ(dt::DocFn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(rawPage, 1, &circle), 0);
  const ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits> a(square, true), b(circle, true);
  AnnotsLog();
  v.doc->FireAnnotChanged(1, 0, square);
  // A subtype without a handler changes nothing.
  v.doc->FireAnnotChanged(1, 0, circle);
  EXPECT_EQ(AnnotsLog(), "");
  Pump();
  EXPECT_EQ(AnnotsLog(), "changed Square op 1 page 0;");
}

TEST(DocumentViewEvents, AJobQueuedForAViewThatIsGoneDoesNothing) {
  auto doc = TestDocument::FromText(TenPages());
  {
    Viewed v(doc, true);
    ASSERT_TRUE(v.ok());
    v.Start();
    std::thread loader([&] { doc->FirePageLoaded(2); });
    loader.join();
    v.subs.Cleanup();
  }
  // The view is gone; its job finds no view (ASan sees any use after free).
  Pump();
  // Events of the document after the view went reach nothing.
  std::thread late([&] { doc->FirePageLoaded(2); });
  late.join();
  Pump();
}

// --- navigation, zoom, mapping, layout switching ------------------------------

TEST(DocumentViewNavigation, EmptyAnswersBeforeALayoutAndARememberedZoom) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  _BLPageRange range{0, 0};
  EXPECT_EQ(v.view->GetVisibleRange(&range), 0);
  EXPECT_EQ(range.first, kNoPage);
  EXPECT_EQ(range.last, kNoPage);
  EXPECT_EQ(v.Focus(), kNoPage);
  const SLPointI at{10, 10};
  unsigned page = 0;
  EXPECT_EQ(v.view->GetPageAtPoint(&at, &page), 0);
  EXPECT_EQ(page, kNoPage);
  SLPointF mapped{5, 5};
  EXPECT_EQ(v.view->MapPointToPage(0, &at, &mapped), 0);
  EXPECT_EQ(mapped.x, 0.0f);
  bool ranged = true;
  EXPECT_EQ(v.view->IsUsingVisibleRangeNavigation(&ranged), 0);
  EXPECT_FALSE(ranged);
  EXPECT_EQ(Code([&] { return v.view->MapPointToPage(0, nullptr, &mapped); }), 3);
  EXPECT_EQ(Code([&] { return v.view->GetLayout(nullptr); }), 3);
  EXPECT_EQ(v.Layout(), kNoPage);
  EXPECT_EQ(Code([&] { return v.view->Draw(nullptr); }), 3);

  // Remembered without a layout, handed to the first one.
  Settings settings(2, 1);
  EXPECT_EQ(v.view->ZoomTo(kBLZoomCustom, 1.5f, nullptr), 0);
  EXPECT_EQ(v.view->SetPagesRotation(90), 0);
  ASSERT_EQ(v.view->SetLayout(SL::AtomOf("Continuous")), 0);
  EXPECT_EQ(v.Zoom(), 1.5f);
  PDRotate rotation = 0;
  v.view->GetPagesRotation(&rotation);
  EXPECT_EQ(rotation, 90);
  // Layout events arrive before OnLayoutChanged.
  const auto events = v.Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "layout " + std::to_string(SL::AtomOf("Continuous")));
  EXPECT_NE(std::find(events.begin(), events.end(), "zoom 0"), events.end());
}

TEST(DocumentViewNavigation, ZoomRulesAndTheFitFactorTheLayoutReports) {
  Settings settings(2, 2);
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  ASSERT_EQ(v.ZoomType(), kBLZoomFitWidth);
  const float fit = v.Zoom();
  EXPECT_GT(fit, 0.0f);
  EXPECT_NE(fit, 1.0f);
  // A fit already in force is not applied again.
  EXPECT_EQ(v.view->ZoomTo(kBLZoomFitWidth, 3.0f, nullptr), 0);
  EXPECT_TRUE(v.Take().empty());
  // The same scale as an explicit zoom is forwarded: the type changes.
  EXPECT_EQ(v.view->ZoomTo(kBLZoomCustom, fit, nullptr), 0);
  EXPECT_EQ(v.ZoomType(), kBLZoomCustom);
  v.Take();
  EXPECT_EQ(v.view->ZoomTo(kBLZoomCustom, fit, nullptr), 0);
  EXPECT_TRUE(v.Take().empty());

  // Kept across switches; the lower half of page 5 is carried over.
  ASSERT_EQ(v.view->ZoomTo(kBLZoomCustom, 1.25f, nullptr), 0);
  const SLRectF lower{0, 0, 612, 396};
  v.view->GoToPageRect(5, &lower, 0);
  for (const char* name : {"Single", "Facing", "FacingContinuous", "Continuous"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(v.view->SetLayout(SL::AtomOf(name)), 0);
    EXPECT_EQ(v.Zoom(), 1.25f);
    EXPECT_EQ(v.Layout(), SL::AtomOf(name));
    // Page 5 is in view: the same page is under the view's centre or, in
    // the facing layouts, in the visible range.
    _BLPageRange range{};
    v.view->GetVisibleRange(&range);
    EXPECT_LE(range.first, 5u);
    EXPECT_GE(range.last, 5u);
  }
  // The current id again does nothing; an unknown id leaves the layout.
  v.Take();
  EXPECT_EQ(v.view->SetLayout(SL::AtomOf("Continuous")), 0);
  EXPECT_TRUE(v.Take().empty());
  EXPECT_EQ(Code([&] { return v.view->SetLayout(SL::AtomOf("NoSuchLayout")); }), 8);
  EXPECT_EQ(v.Layout(), SL::AtomOf("Continuous"));
  v.view->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
  EXPECT_FALSE(v.Take().empty());
}

TEST(DocumentViewNavigation, WithTheRulersViewAndPageMappingsStayInverse) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start({800, 600});
  ASSERT_EQ(v.view->SetLayout(SL::AtomOf("Single")), 0);
  for (bool rulers : {false, true}) {
    SCOPED_TRACE(rulers);
    v.view->SetRulersEnabled(rulers);
    const SLPointF middle{306, 396};
    SLPointI shown{0, 0};
    ASSERT_EQ(v.view->MapPointToDevice(0, &middle, &shown), 0);
    unsigned page = kNoPage;
    v.view->GetPageAtPoint(&shown, &page);
    EXPECT_EQ(page, 0u);
    SLPointF back{0, 0};
    v.view->MapPointToPage(0, &shown, &back);
    EXPECT_NEAR(back.x, middle.x, 1.0f);
    EXPECT_NEAR(back.y, middle.y, 1.0f);
    // An anchored zoom keeps the page point under the anchor.
    const float before = v.Zoom();
    v.view->ZoomTo(kBLZoomCustom, before * 1.5f, &shown);
    SLPointF anchored{0, 0};
    v.view->MapPointToPage(0, &shown, &anchored);
    EXPECT_NEAR(anchored.x, middle.x, 1.5f);
    EXPECT_NEAR(anchored.y, middle.y, 1.5f);
    v.view->ZoomTo(kBLZoomCustom, before, nullptr);
  }
  SLSizeI size{};
  v.view->GetViewSize(&size);
  EXPECT_EQ(size.width, 800);
  EXPECT_EQ(size.height, 600);
}

TEST(DocumentViewNavigation, TenThousandSwitchesLeaveOneLayoutRelayed) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start({100, 100});
  v.logging = false;
  const uint32_t ids[] = {SL::AtomOf("Single"), SL::AtomOf("Continuous"), SL::AtomOf("Facing"), SL::AtomOf("FacingContinuous")};
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(v.view->SetLayout(ids[i % 4]), 0);
  v.logging = true;
  EXPECT_EQ(v.Layout(), ids[3]);
  // One layout's events reach the view, once each.
  v.view->SetFocusPage(2);
  const auto events = v.Take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "focus 2"), 1);
}

// A layout of the test's own, registered with the view service: it writes
// what the view asks of it, and draws by announcing page 0's overlay pass.
std::vector<std::string>* gLayoutLog = nullptr;
unsigned gLayoutFocus = kNoPage;

class RecordingLayout : public SOImpl::CppBLLayoutBase<RecordingLayout> {
 public:
  static void Log(const std::string& s) {
    if (gLayoutLog) gLayoutLog->push_back(s);
  }
  int32_t Initialize(BLDocument*, BLPageViewService*) {
    Log("initialize");
    return 0;
  }
  int32_t ResizeView(const SLSizeI* s) {
    Log("resize " + std::to_string(s->width) + "x" + std::to_string(s->height));
    return 0;
  }
  int32_t ProcessScrollEvent(BLScrollBarType, BLScrollEvent, int) { return 0; }
  int32_t GetFocusPage(unsigned int* out) {
    *out = gLayoutFocus;
    return 0;
  }
  int32_t SetFocusPage(unsigned int) { return 0; }
  int32_t GoToPageRect(unsigned int page, const SLRectF* r, unsigned char flags) {
    Log("go " + std::to_string(page) + (r ? " " + std::to_string(int(r->y1)) + ".." + std::to_string(int(r->y2)) : "") +
        " flags " + std::to_string(flags));
    return 0;
  }
  int32_t GoToPrevPage() { return 0; }
  int32_t GoToNextPage() { return 0; }
  int32_t GetVisibleRange(_BLPageRange*) { return 0; }
  int32_t IsUsingVisibleRangeNavigation(bool*) { return 0; }
  int32_t GetPageAtPoint(const SLPointI*, unsigned int*) { return 0; }
  int32_t MapPointToPage(unsigned int, const SLPointI*, SLPointF*) { return 0; }
  int32_t MapPointToDevice(unsigned int, const SLPointF*, SLPointI*) { return 0; }
  // The lower half of a Letter page.
  int32_t MapRectToPage(unsigned int, const SLRectI*, SLRectF* out) {
    *out = {0, 0, 612, 396};
    return 0;
  }
  int32_t MapRectToDevice(unsigned int, const SLRectF*, SLRectI*) { return 0; }
  int32_t ZoomTo(BLZoomType t, float, const SLPointI* p) {
    Log("zoom " + std::to_string(t) + (p ? " at " + std::to_string(p->x) + "," + std::to_string(p->y) : ""));
    return 0;
  }
  int32_t SetPagesRotation(PDRotate r) {
    Log("rotate " + std::to_string(r));
    return 0;
  }
  int32_t UpdatePages() { return 0; }
  int32_t Draw(GRenderTarget* target, unsigned char flags) {
    Log("draw flags " + std::to_string(flags));
    SO_FIRE_EVENT(BLLayout, OnDrawPageView, 0u, target);
    return 0;
  }
  int32_t PointerPressed(const SLPointI* p) {
    Log("press " + std::to_string(p->x) + "," + std::to_string(p->y));
    return 0;
  }
  int32_t PointerReleased(const SLPointI*) { return 0; }
  int32_t PointerMoved(const SLPointI*) { return 0; }
  int32_t PointerWheel(const SLPointI*, float) { return 0; }
};

TEST(DocumentViewLayouts, SwitchesCarryThePageAndTheRulersTakeTheirBands) {
  auto views = Views();
  ASSERT_TRUE(views);
  const uint32_t id = SL::AtomOf("ViewTestRecordingLayout");
  ASSERT_EQ(views->RegisterLayout(id, _AutoReg_BLLayout::MakeFactory<RecordingLayout>().get()), 0);
  std::vector<std::string> log;
  gLayoutLog = &log;
  Viewed v(TenPages(), false);
  ASSERT_TRUE(v.ok());
  const SLSizeI size{800, 600};
  ASSERT_EQ(v.view->ResizeView(&size), 0);
  // The first switch carries no page; the remembered zoom and rotation follow.
  v.view->ZoomTo(kBLZoomFitPage, 0.0f, nullptr);
  v.view->SetPagesRotation(180);
  ASSERT_EQ(v.view->SetLayout(id), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"initialize", "resize 800x600", "zoom 1", "rotate 180"}));
  log.clear();

  v.view->SetRulersEnabled(true);
  v.view->SetRulersEnabled(true);
  const SLSizeI narrow{10, 600};
  v.view->ResizeView(&narrow);
  v.view->SetRulersEnabled(false);
  EXPECT_EQ(log, (std::vector<std::string>{"resize 785x585", "resize 5x585", "resize 10x600"}));
  log.clear();

  // With the rulers, points reach the layout in its own viewport's space,
  // and it draws clipped beneath the rulers; the view's own overlays come
  // after the layout's pages.
  v.view->ResizeView(&size);
  v.view->SetRulersEnabled(true);
  v.view->SetViewState(7, 0);
  const SLPointI at{115, 215};
  v.view->PointerPressed(&at);
  v.view->ZoomTo(kBLZoomCustom, 2.0f, &at);
  EXPECT_EQ(log, (std::vector<std::string>{"resize 800x600", "resize 785x585", "press 100,200", "zoom 0 at 100,200"}));
  log.clear();
  std::vector<std::string> order;
  auto pages = v.view->SubscribeEvent_OnDrawPageView([&](unsigned, GRenderTarget*) { order.push_back("page"); });
  auto whole = v.view->SubscribeEvent_OnDraw([&](GRenderTarget*) { order.push_back("whole"); });
  const SoftwareCanvas canvas(800, 600);
  const Ptr<GRenderTarget>& target = canvas.target;
  target->BeginPaint();
  EXPECT_EQ(v.view->Draw(target.get()), 0);
  target->EndPaint();
  // View-state bits 0 and 1 only, as the layout's flags 8 and 16.
  EXPECT_EQ(log, std::vector<std::string>{"draw flags 24"});
  EXPECT_EQ(order, (std::vector<std::string>{"page", "whole"}));
  log.clear();
  v.view->SetRulersEnabled(false);
  v.view->ZoomTo(kBLZoomCustom, 1.0f, &at);
  v.view->PointerPressed(&at);
  EXPECT_EQ(log, (std::vector<std::string>{"resize 800x600", "zoom 0 at 115,215", "press 115,215"}));
  log.clear();

  // A switch away while page 5 shows its lower half asks the next layout
  // for the same part of page 5 before it sizes it.
  gLayoutFocus = 5;
  const uint32_t second = SL::AtomOf("ViewTestRecordingLayout2");
  ASSERT_EQ(views->RegisterLayout(second, _AutoReg_BLLayout::MakeFactory<RecordingLayout>().get()), 0);
  ASSERT_EQ(v.view->SetLayout(second), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"initialize", "go 5 0..396 flags 0", "resize 800x600", "zoom 0",
                                           "rotate 180"}));
  gLayoutLog = nullptr;
  gLayoutFocus = kNoPage;
  v.view.reset();
  views->UnregisterLayout(id);
  views->UnregisterLayout(second);
}

// --- view state, rulers, requests ---------------------------------------------

TEST(DocumentViewState, SwitchesViewStateAndRequests) {
  Viewed v(TenPages(), false);
  ASSERT_TRUE(v.ok());
  std::vector<unsigned> states;
  auto sub = v.view->SubscribeEvent_OnViewStateChanged([&](unsigned s) { states.push_back(s); });
  v.view->SetViewState(1, 0);
  v.view->SetViewState(0, 1);
  v.view->SetViewState(1, 1);
  v.view->SetViewState(0, 0);
  EXPECT_EQ(states, (std::vector<unsigned>{1, 0, 0, 0}));

  std::vector<std::string> order;
  auto rulers = v.view->SubscribeEvent_OnViewRulerStateChanged(
      [&](bool on) { order.push_back(on ? "rulers on" : "rulers off"); });
  auto draw = v.view->SubscribeEvent_OnDrawUpdated([&] { order.push_back("updated"); });
  auto grid =
      v.view->SubscribeEvent_OnViewGridStateChanged([&](bool on) { order.push_back(on ? "grid on" : "grid off"); });
  // Without a layout the switches still change and announce themselves.
  v.view->SetRulersEnabled(true);
  v.view->SetRulersEnabled(true);
  v.view->SetGridEnabled(true);
  EXPECT_EQ(order, (std::vector<std::string>{"updated", "rulers on", "updated", "grid on"}));
  unsigned guides = 7;
  EXPECT_EQ(v.view->GetNumHorzGuides(&guides), 0);
  EXPECT_EQ(guides, 0u);
  float buffer = 0;
  EXPECT_EQ(v.view->GetHorzGuideCoords(&buffer), 0);
  EXPECT_EQ(Code([&] { return v.view->GetVertGuideCoords(nullptr); }), 3);

  bool granted = true;
  EXPECT_EQ(Code([&] { return v.view->RequestPermissions(3, 5, false, nullptr); }), 3);
  std::vector<int> prompts;
  auto ask = v.view->SubscribeEvent_OnShowPermissionsDialog([&](BLPermReqObj o, BLPermReqOp) { prompts.push_back(o); });
  // The test document answers no permission question: refused.
  EXPECT_EQ(v.view->RequestPermissions(3, 5, false, &granted), 0);
  EXPECT_FALSE(granted);
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(v.view->RequestPermissions(4, 5, true, &granted), 0);
  EXPECT_EQ(prompts, std::vector<int>{4});
  EXPECT_EQ(Code([&] { return v.view->ShowUserNotification(L"x", 0); }), 3);
  const SLPointI at{1, 1};
  EXPECT_EQ(Code([&] { return v.view->ShowContextMenu(0xFFFFFFFFu, &at, 0); }), 3);
  EXPECT_EQ(Code([&] { return v.view->SignSignature(0xFFFFFFFFu, reinterpret_cast<_PDAnnotRec*>(0x1)); }), 3);
  UIChoice choice = kUIChoiceNone;
  EXPECT_EQ(Code([&] { return v.view->ShowAlert(L"t", L"c", kUIAlertDefault, kUIButtonsOK, &choice); }), 3);
  // The empty positions answer "not present".
  const void* const* slots =
      reinterpret_cast<const void* const*>(reinterpret_cast<const char*>(v.view.get()) + sizeof(ServiceObject));
  for (int k = 164; k <= 167; ++k) EXPECT_EQ(slots[k], nullptr) << k;
  EXPECT_EQ(v.view->so_size, 187 * sizeof(void*));
}

// --- tools, dispatch, selection -----------------------------------------------

TEST(DocumentViewTools, RootSweepsTheStackAndRepeatedOrUnknownToolsChangeNothing) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  ControllersLog();
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Root"), nullptr), 0);
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Eater"), nullptr), 0);
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Pencil"), nullptr), 0);
  // Pencil gives way to the next tool.
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Once"), nullptr), 0);
  EXPECT_EQ(ControllersLog(), "term Hand;init Root;init Eater;init Pencil;init Once;term Pencil;");
  v.Take();
  EXPECT_EQ(v.view->SetActiveTool(SL::AtomOf("Once"), nullptr), 0);
  EXPECT_EQ(ControllersLog(), "");
  EXPECT_TRUE(v.Take().empty());

  try {
    v.view->SetActiveTool(SL::AtomOf("NotATool"), nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 8);
    EXPECT_EQ(e.GetMessage(), L"An error occured while changing the active tool");
  }
  EXPECT_EQ(v.Tool(), SL::AtomOf("Once"));

  // "Once" takes one event and finishes: the tool beneath is announced and
  // restores its selection.
  EXPECT_EQ(v.Dispatch(kBLInputKeyDown, 121, 0, 0, 0), 0);
  EXPECT_EQ(ControllersLog(), "event Once 6;term Once;restore Eater;");
  EXPECT_EQ(v.Take(), std::vector<std::string>{"tool " + std::to_string(SL::AtomOf("Eater"))});
  unsigned name = 0;
  v.view->GetActiveToolName(&name);
  EXPECT_EQ(name, SL::AtomOf("Eater"));

  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Root"), nullptr), 0);
  EXPECT_EQ(ControllersLog(), "term Eater;term Root;init Root;");
  EXPECT_EQ(v.Take(), (std::vector<std::string>{"updated", "tool " + std::to_string(SL::AtomOf("Root"))}));

  // Root takes the annotation focus; the walk stops there.
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Eater"), nullptr), 0);
  ControllersLog();
  v.view->FocusAnnot(2, nullptr);
  EXPECT_EQ(ControllersLog(), "focus Eater 2;focus Root 2;");
}

TEST(DocumentViewTools, TheFallbackMovesZoomsAndTogglesAndHandlersThatChangeTheStackEndTheDispatch) {
  Settings settings(2, 0);
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  ASSERT_EQ(v.view->SetLayout(SL::AtomOf("Single")), 0);
  EXPECT_EQ(v.Dispatch(kBLInputKeyDown, 119, 0, 0, 0), 0);
  EXPECT_EQ(v.Focus(), 9u);
  EXPECT_EQ(v.Dispatch(kBLInputKeyDown, 115, 0, 0, 0), 0);
  EXPECT_EQ(v.Focus(), 0u);
  float delta = 2.0f;
  uint32_t word = 0;
  std::memcpy(&word, &delta, sizeof word);
  EXPECT_EQ(v.Dispatch(kBLInputWheel, word, 500, 400, kCmd), 0);
  EXPECT_NEAR(v.Zoom(), 1.3f, 1e-5f);
  delta = -2.0f;
  std::memcpy(&word, &delta, sizeof word);
  EXPECT_EQ(v.Dispatch(kBLInputWheel, word, 500, 400, kCmd), 0);
  EXPECT_NEAR(v.Zoom(), 1.3f * 0.7f, 1e-5f);
  // Offered to the tools alone, a wheel that none takes is the sender's:
  // the view answers so and neither zooms nor scrolls.
  const float zoom = v.Zoom();
  const unsigned focus = v.Focus();
  EXPECT_EQ(v.Dispatch(kBLInputWheel, word, 500, 400, kCmd | kBLInputFlagToolsOnly), 1);
  EXPECT_EQ(v.Dispatch(kBLInputWheel, word, 500, 400, kBLInputFlagToolsOnly), 1);
  EXPECT_EQ(v.Zoom(), zoom);
  EXPECT_EQ(v.Focus(), focus);
  bool on = false;
  EXPECT_EQ(v.Dispatch(kBLInputKeyDown, 5, static_cast<int32_t>(kCmd), 0, 0), 0);
  v.view->IsGridEnabled(&on);
  EXPECT_TRUE(on);
  EXPECT_EQ(v.Dispatch(kBLInputKeyDown, 15, 0, 0, 0), 0);
  v.view->IsRulersEnabled(&on);
  EXPECT_FALSE(on);
  EXPECT_EQ(v.Dispatch(kBLInputKeyDown, 15, static_cast<int32_t>(kCmd), 0, 0), 0);
  v.view->IsRulersEnabled(&on);
  EXPECT_TRUE(on);
  EXPECT_EQ(Code([&] { return v.view->DispatchEvent(nullptr); }), 3);

  // A handler that resets the view ends the walk: the handler beneath never
  // sees the event.
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Root"), nullptr), 0);
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Eater"), nullptr), 0);
  // One a tool takes is answered as any event.
  ControllersLog();
  EXPECT_EQ(v.Dispatch(kBLInputWheel, word, 500, 400, kBLInputFlagToolsOnly), 0);
  EXPECT_EQ(ControllersLog(), "event Eater 5;");
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Resetter"), nullptr), 0);
  ControllersLog();
  EXPECT_EQ(v.Dispatch(kBLInputPointerMove, 0, 500, 400, 0), 0);
  EXPECT_EQ(ControllersLog(), "event Resetter 3;term Resetter;term Eater;");
  EXPECT_EQ(v.Tool(), SL::AtomOf("Root"));
  // One that pushes a tool ends it too.
  ASSERT_EQ(v.view->SetActiveTool(SL::AtomOf("Pusher"), nullptr), 0);
  ControllersLog();
  EXPECT_EQ(v.Dispatch(kBLInputPointerMove, 0, 500, 400, 0), 0);
  EXPECT_EQ(ControllersLog(), "event Pusher 3;init Pencil;");
  EXPECT_EQ(v.Tool(), SL::AtomOf("Pencil"));
}

TEST(DocumentViewSelection, EventOrdersAndNamedSelectionsThatCannotBeMade) {
  Viewed v(TenPages());
  ASSERT_TRUE(v.ok());
  v.Start();
  // Nothing to clear: nothing fires.
  v.view->SetSelection(nullptr);
  EXPECT_TRUE(v.Take().empty());
  ASSERT_EQ(v.view->SetSelectionNamed(SL::AtomOf("Text"), nullptr), 0);
  EXPECT_EQ(v.Take(), (std::vector<std::string>{"caret 0,0 0,0", "updated", "selection set"}));
  Ptr<BLSelection> first;
  {
    BLSelection* raw = nullptr;
    v.view->GetSelection(&raw);
    first = Ptr<BLSelection>::Attach(raw);
  }
  ASSERT_TRUE(first);
  v.view->SetSelection(first.get());
  EXPECT_TRUE(v.Take().empty());
  EXPECT_EQ(Code([&] { return v.view->SetSelectionNamed(SL::AtomOf("NotASelection"), nullptr); }), 2);
  EXPECT_EQ(v.view->SetSelectionNamed(SL::AtomOf("Other"), nullptr), 0);
  EXPECT_EQ(v.Take(), (std::vector<std::string>{"caret 0,0 0,0", "updated", "selection set"}));
  v.view->SetSelection(nullptr);
  EXPECT_EQ(v.Take(), (std::vector<std::string>{"caret 0,0 0,0", "ops 0", "updated", "selection none"}));

  // A selection kind without a tool: nothing changes, the out-pointer stays.
  ControllersLog();
  auto* untouched = reinterpret_cast<BLInputHandler*>(0x1);
  BLInputHandler* handler = untouched;
  EXPECT_EQ(Code([&] { return v.view->SetSelectionAndTool(SL::AtomOf("Text"), nullptr, &handler); }), 2);
  EXPECT_EQ(handler, untouched);
  EXPECT_EQ(v.Tool(), SL::AtomOf("Hand"));
  EXPECT_EQ(v.view->SetSelectionAndTool(SL::AtomOf("Eater"), nullptr, nullptr), 0);
  EXPECT_EQ(v.Tool(), SL::AtomOf("Eater"));
  EXPECT_EQ(ControllersLog(), "sel init Text;sel init Eater;init Eater;");

  // The highlight and the selection are drawn over each page before the
  // view's page subscribers, then the whole-view overlays, then the caret.
  ASSERT_EQ(v.view->SetHighlightNamed(SL::AtomOf("Other"), nullptr), 0);
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  const SoftwareCanvas canvas(1000, 800);
  const Ptr<GRenderTarget>& target = canvas.target;
  std::vector<std::string> order;
  auto pages = v.view->SubscribeEvent_OnDrawPageView([&](unsigned p, GRenderTarget*) {
    order.push_back(ControllersLog() + "page " + std::to_string(p));
  });
  auto whole = v.view->SubscribeEvent_OnDraw([&](GRenderTarget*) { order.push_back("draw"); });
  auto caret = v.view->SubscribeEvent_OnCaretPositionChanged([&](const SLPointI*, const SLPointI*) {
    order.push_back("caret");
  });
  ControllersLog();
  target->BeginPaint();
  EXPECT_EQ(v.view->Draw(target.get()), 0);
  target->EndPaint();
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "sel highlight Other 0;sel draw Eater 0;page 0");
  EXPECT_EQ(order[order.size() - 2], "draw");
  EXPECT_EQ(order.back(), "caret");
}

// The order in which one paint reaches the target: every page, then every
// page's annotations, then over each page in turn its grid, highlight,
// selection and page subscribers, then the rulers, the whole-view
// subscribers and last the caret. The target's calls, the fixtures' logs and
// the view's events go into one sequence; grid and rulers off show which of
// the target's calls are theirs.
TEST(DocumentViewDrawing, OnePaintReachesTheTargetInItsLayersOrder) {
  const std::string annot = "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>]";
  const std::string pdf = lt::PagesPdf({"0 0 200 200", "0 0 200 200"}, {annot, annot});
  auto render = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(render);
  struct Row {
    bool overlays;  // grid and rulers
    std::vector<std::string> expected;
  } rows[] = {
      {false, {"pages", "annots", "highlight", "selection", "page 0", "highlight", "selection", "page 1", "draw",
               "caret"}},
      {true, {"pages", "annots", "grid", "highlight", "selection", "page 0", "grid", "highlight", "selection",
              "page 1", "rulers", "draw", "caret"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.overlays ? "grid and rulers" : "no overlays");
    Viewed v(pdf);
    ASSERT_TRUE(v.ok());
    v.Start();
    ASSERT_EQ(Code([&] { return v.view->SetLayout(SL::AtomOf("Continuous")); }), 0);
    ASSERT_EQ(Code([&] { return v.view->SetRulersEnabled(r.overlays); }), 0);
    ASSERT_EQ(Code([&] { return v.view->SetGridEnabled(r.overlays); }), 0);
    // Both pages on the canvas, whatever zoom the settings open at.
    ASSERT_EQ(Code([&] { return v.view->ZoomTo(kBLZoomCustom, 1.0f, nullptr); }), 0);
    ASSERT_EQ(Code([&] { return v.view->SetHighlightNamed(SL::AtomOf("Other"), nullptr); }), 0);
    ASSERT_EQ(Code([&] { return v.view->SetSelectionAndTool(SL::AtomOf("Eater"), nullptr, nullptr); }), 0);
    const SoftwareCanvas canvas(1000, 800);
    const Ptr<GRenderTarget>& plain = canvas.target;
    // A page's annotations are drawn once a paint had its content loaded.
    std::string drawn;
    for (int round = 0; round < 100 && std::count(drawn.begin(), drawn.end(), ';') < 2; ++round) {
      plain->BeginPaint();
      v.view->Draw(plain.get());
      plain->EndPaint();
      Pump();
      drawn = AnnotsLog();
      if (drawn.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> sequence;
    auto drain = [&] {
      for (const std::string& log : {ControllersLog(), AnnotsLog()}) {
        size_t at = 0;
        for (size_t end; (end = log.find(';', at)) != std::string::npos; at = end + 1)
          sequence.push_back(log.substr(at, end - at));
      }
    };
    dt::Record record;
    record.onDraw = [&](const char* call) {
      drain();
      sequence.push_back(std::string("call ") + call);
    };
    const auto target = dt::Recording(plain, &record);
    auto pages = v.view->SubscribeEvent_OnDrawPageView([&](unsigned p, GRenderTarget*) {
      drain();
      sequence.push_back("page " + std::to_string(p));
    });
    auto whole = v.view->SubscribeEvent_OnDraw([&](GRenderTarget*) {
      drain();
      sequence.push_back("draw");
    });
    auto caret = v.view->SubscribeEvent_OnCaretPositionChanged([&](const SLPointI*, const SLPointI*) {
      drain();
      sequence.push_back("caret");
    });
    ControllersLog();
    AnnotsLog();
    target->BeginPaint();
    EXPECT_EQ(Code([&] { return v.view->Draw(target.get()); }), 0);
    target->EndPaint();
    drain();

    // Each entry by its layer; the target's calls take the layer they fall
    // in: before any annotation the pages', after the last page's
    // subscribers the rulers', between the two the grid's.
    std::vector<std::string> layers;
    bool pastPages = false, pastLastPage = false;
    for (const std::string& e : sequence) {
      std::string layer;
      if (e == "call InvertRect") continue;  // the fixtures' marks
      if (e.rfind("call ", 0) == 0) layer = !pastPages ? "pages" : pastLastPage ? "rulers" : "grid";
      else if (e.rfind("Square", 0) == 0) layer = "annots", pastPages = true;
      else if (e.rfind("sel highlight Other", 0) == 0) layer = "highlight";
      else if (e.rfind("sel draw Eater", 0) == 0) layer = "selection";
      else if (e == "page 1") layer = e, pastLastPage = true;
      else layer = e;
      if (layers.empty() || layers.back() != layer) layers.push_back(layer);
    }
    EXPECT_EQ(layers, r.expected) << ::testing::PrintToString(sequence);
  }
}

// Views destroyed while their pages render: nothing reaches a freed view.
TEST(DocumentViewThreads, ViewsGoWhileTheirPagesRender) {
  for (int round = 0; round < 8; ++round) {
    Viewed v(TenPages());
    ASSERT_TRUE(v.ok());
    v.Start();
    const SoftwareCanvas canvas(1000, 800);
    const Ptr<GRenderTarget>& target = canvas.target;
    target->BeginPaint();
    v.view->Draw(target.get());
    target->EndPaint();
    v.view->ZoomTo(kBLZoomCustom, 1.0f + round * 0.25f, nullptr);
  }
}

// A view closed while its pages are being drawn waits for those drawings:
// none goes on once the view has gone.
TEST(DocumentViewThreads, AClosedViewLeavesNoPageBeingDrawn) {
  constexpr auto kHold = std::chrono::milliseconds(300);
  constexpr int kPolls = 500;  // of 20 ms
  struct Seen {
    std::atomic<bool> entered{false}, closed{false}, drawnAfterClose{false};
  };
  for (int round = 0; round < 3; ++round) {
    const auto seen = std::make_shared<Seen>();
    std::vector<std::weak_ptr<pdview::PageViewPrivate>> weak;
    {
      Viewed v(TenPages());
      ASSERT_TRUE(v.ok());
      v.Start();
      const SoftwareCanvas canvas(1000, 800);
      const Ptr<GRenderTarget>& target = canvas.target;
      const auto draw = [&] {
        target->BeginPaint();
        v.view->Draw(target.get());
        target->EndPaint();
      };
      draw();
      pdview::PageViewPrivate::Hooks hooks;
      hooks.whileDrawing = [seen, kHold] {
        seen->entered = true;
        std::this_thread::sleep_for(kHold);
        if (seen->closed) seen->drawnAfterClose = true;
      };
      for (const auto& core : document_view::DocumentViewProbe::PageViewCores(v.view.get())) {
        pdview::PageViewProbe::SetHooks(*core, hooks);
        weak.push_back(core);
      }
      ASSERT_FALSE(weak.empty());
      v.view->ZoomTo(kBLZoomCustom, 2.0f + float(round), nullptr);
      draw();
      for (int i = 0; i < kPolls && !seen->entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_TRUE(seen->entered) << round;
      v.subs.Cleanup();
      v.view.reset();
      seen->closed = true;
    }
    // Whatever still draws ends before the next round.
    for (int i = 0; i < kPolls; ++i) {
      const bool drawing = std::any_of(weak.begin(), weak.end(), [](const auto& w) {
        const auto core = w.lock();
        return core && core->State() == pdview::Rendering;
      });
      if (!drawing) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(seen->drawnAfterClose) << round;
  }
}

// A page whose font names a CMap of the extended language pack that is not
// installed: a view made once the page was read tells the user, a view of a
// document that needs nothing does not, and neither does a view made before
// any page was read.
TEST(DocumentViewEvents, AViewOfADocumentMissingTheExtendedCMapsOffersTheFontPack) {
  const std::string font =
      "<< /Font << /F0 << /Type /Font /Subtype /Type0 /BaseFont /MingLiU /Encoding /HK-RKSJ-H "
      "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MingLiU "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> >>] >> >> >>";
  struct Row {
    const char* name;
    std::string pdf;
    bool readFirst;
    std::vector<std::wstring> notices;
  } rows[] = {
      {"needs the pack", lt::PagesPdf({"0 0 612 792"}, {}, "BT /F0 12 Tf 72 700 Td <8140> Tj ET", font), true,
       {L"Please install the Asian and Extended Font Package to view this document."}},
      {"not read yet", lt::PagesPdf({"0 0 612 792"}, {}, "BT /F0 12 Tf 72 700 Td <8140> Tj ET", font), false, {}},
      {"needs nothing", lt::PagesPdf({"0 0 612 792"}, {}, "BT /F0 12 Tf 72 700 Td (a) Tj ET",
                                     "<< /Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"),
       true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Viewed v(r.pdf);
    ASSERT_TRUE(v.ok());
    if (r.readFirst) {
      _PDPageRec* rawPage = nullptr;
      ASSERT_EQ(v.doc->GetPage(0, &rawPage), 0);
      const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> page(rawPage, true);
      // Walking the page's characters reads its content and its fonts.
      ZUVI::CharIteratorFactory::CreateEndPage(rawPage);
    }
    std::vector<std::wstring> notices;
    auto sub = v.view->SubscribeEvent_OnShowUserNotification([&](const wchar_t* text, unsigned long length) {
      notices.emplace_back(text, text + length);
    });
    v.Start();
    Pump();
    EXPECT_EQ(notices, r.notices);
  }
}

// The notice in the user's language: the locale service's translation is
// shown, and a translation that is empty shows nothing.
TEST(DocumentViewEvents, TheFontPackNoticeIsTranslatedAndAnEmptyOneIsNotShown) {
  ControllersLog();  // the fixture module is registered
  const char* module = "../tests/fixtures/view-logic-controllers.so";
  void* h = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/view-logic-controllers.so").c_str(), RTLD_NOW);
  ASSERT_NE(h, nullptr);
  const auto translate = reinterpret_cast<void (*)(const wchar_t*)>(dlsym(h, "controllers_set_translation"));
  ASSERT_NE(translate, nullptr);
  // Registered here, the fake is found before the application's service.
  ASSERT_EQ(ServiceProviderRegService("LocaleManager", "FakeLocaleManager", module, "single", 0), 0);
  const std::string font =
      "<< /Font << /F0 << /Type /Font /Subtype /Type0 /BaseFont /MingLiU /Encoding /HK-RKSJ-H "
      "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MingLiU "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> >>] >> >> >>";
  const std::string pdf = lt::PagesPdf({"0 0 612 792"}, {}, "BT /F0 12 Tf 72 700 Td <8140> Tj ET", font);
  struct Row {
    const wchar_t* translation;
    std::vector<std::wstring> notices;
  } rows[] = {
      {L"Bitte installieren Sie das Schriftpaket.", {L"Bitte installieren Sie das Schriftpaket."}},
      {L"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(r.translation)));
    translate(r.translation);
    Viewed v(pdf);
    ASSERT_TRUE(v.ok());
    _PDPageRec* rawPage = nullptr;
    ASSERT_EQ(v.doc->GetPage(0, &rawPage), 0);
    const ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits> page(rawPage, true);
    ZUVI::CharIteratorFactory::CreateEndPage(rawPage);
    std::vector<std::wstring> notices;
    auto sub = v.view->SubscribeEvent_OnShowUserNotification([&](const wchar_t* text, unsigned long length) {
      notices.emplace_back(text, text + length);
    });
    v.Start();
    Pump();
    EXPECT_EQ(notices, r.notices);
  }
  translate(nullptr);
  EXPECT_EQ(ServiceProviderUnregService("LocaleManager", "FakeLocaleManager", module, "single"), 0);
  EXPECT_TRUE(SP::GetServiceAs<LocaleManager>("LocaleManager")) << "the application's locale service is back";
  dlclose(h);
}

// The application's clean-up, after the last test: the renderer stops and
// the registry empties, as at exit.
class CleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    auto views = SP::GetServiceAs<BLViewService>("BLViewService");
    if (!views) return;
    ns::Notify(SL::AtomOf("AppIsCleaningUp"));
    BLLayout* out = nullptr;
    EXPECT_EQ(Code([&] { return views->CreateLayout(SL::AtomOf("Single"), &out); }), 8);
    Pump();
  }
};

const auto* const kCleanUp = ::testing::AddGlobalTestEnvironment(new CleanUp);

}  // namespace
