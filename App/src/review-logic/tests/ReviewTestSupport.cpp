/*
 * Gives the review tests their shared fixtures: services fetched by name, a document shown in a
 * view, and helpers that turn saved files and geometries into values a test can compare. Viewed
 * holds a document and its view together, and its constructor registers the idle hand tool before
 * it creates the view. Work queued on the main queue runs only when it is pumped, which Viewed
 * does after the first update and on both sides of releasing the view. Several helpers report
 * failure through an empty pointer or string, so callers must check the result before using it.
 */
#include "ReviewTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "IdleTool.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLService.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProvider.h"
#include "support-proxy/conv.h"

namespace rvt {

namespace {

// Registering and unregistering must pass the same name, module and instancing, so both take them
// from here.
constexpr const char* kInitName = "BLInitReview";
constexpr const char* kModule = "review-logic.so";
constexpr const char* kInstancing = "single";

using orlo_test::IdleToolFactory;

Ptr<BLInputService> Inputs() {
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return {};
  BLInputService* raw = nullptr;
  hub->GetInputService(&raw);
  return Ptr<BLInputService>::Attach(raw);
}

// The static makes the registration happen once per process, however many views are built. Its
// result is kept, so after a failed first try every later call fails the expectation too.
void RegisterIdleHand() {
  static const bool registered = [] {
    const auto inputs = Inputs();
    const auto factory = IdleToolFactory::CreateInstance();
    return inputs &&
           inputs->RegisterInputHandlerFactory(Atom("Hand"), static_cast<BLInputHandlerFactory*>(factory.get())) == 0;
  }();
  EXPECT_TRUE(registered);
}

// Repeats until a pass runs nothing, so tasks that queue further due tasks are drained as well.
void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

}  // namespace

const std::string& Home() {
  // The document library's start gives each test process a home of its own.
  static const std::string home = mlt::LibraryStarted() && std::getenv("HOME") ? std::getenv("HOME") : "";
  return home;
}

// The name must be registered before it is looked up.
Ptr<InitService> InitReview() {
  ServiceProviderRegService(kInitName, kInitName, kModule, kInstancing, 0);
  return SP::GetServiceAs<InitService>(kInitName);
}

void UnregisterInitReview() { ServiceProviderUnregService(kInitName, kInitName, kModule, kInstancing); }

Ptr<BLInputHandler> CreateTool(const char* name) {
  const auto inputs = Inputs();
  BLInputHandler* raw = nullptr;
  if (!inputs || inputs->CreateInputHandler(Atom(name), &raw) != 0) return {};
  return Ptr<BLInputHandler>::Attach(raw);
}

// view stays empty when the document, the service or the view is not available; the methods below
// dereference it unchecked, so test it first.
Viewed::Viewed(const std::string& path, SLSizeI size) : document(mlt::Open(path)) {
  RegisterIdleHand();
  const auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  if (!views || !document) return;
  BLDocumentView* raw = nullptr;
  views->CreateDocumentView(nullptr, document.get(), &raw);
  view = Ptr<BLDocumentView>::Attach(raw);
  if (!view) return;
  view->InitialUpdate(&size);
  Pump();
}

Viewed::~Viewed() {
  Pump();
  // Released here, while the document member is still held; the second pump runs whatever the
  // release queued.
  view.reset();
  Pump();
}

int Viewed::Dispatch(uint32_t type, uint32_t button, SLPointI at, uint32_t flags) {
  const BLInputEvent e{type, button, at.x, at.y, flags};
  return Code([&] { return view->DispatchEvent(&e); });
}

SLPointI Viewed::ToView(unsigned page, SLPointF p) {
  SLPointI out{0, 0};
  view->MapPointToDevice(page, &p, &out);
  return out;
}

SLPointF Viewed::ToPage(unsigned page, SLPointI p) {
  SLPointF out{0, 0};
  view->MapPointToPage(page, &p, &out);
  return out;
}

unsigned Viewed::ToolName() {
  unsigned name = SL::kNoAtom;
  view->GetActiveToolName(&name);
  return name;
}

int Viewed::AnnotCount(unsigned page) {
  _PDPageRec* raw = nullptr;
  document->GetPage(page, &raw);
  const ZUVI::Page held(raw, true);
  int32_t count = 0;
  ZUVI_DOC(PDPageGetNumAnnots)(held.get(), &count);
  return count;
}

std::string SaveCopy(const Ptr<BLDocument>& document, const std::string& name) {
  const std::string out = mlt::WorkFolder() + "/" + name;
  // Named because params keeps only a pointer into it, which must last until Save returns.
  const std::wstring wide = conv::details::utf2w_conv(out).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                   nullptr};
  // A failed save returns an empty path without failing the test, whereas a failed check below
  // also records the tool's output. qpdf exits non-zero for warnings too, so these count as
  // failures.
  if (mlt::Code([&] { document->Save(&params); }) != 0) return {};
  std::string text;
  if (mlt::RunTool({"qpdf", "--check", out}, &text) != 0) {
    ADD_FAILURE() << text;
    return {};
  }
  return out;
}

std::string Annots(const std::string& path) {
  std::string text;
  EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", std::string(ORLO_REVIEW_TEST_DIR) + "/annots.py", path}, &text), 0)
      << text;
  return text;
}

std::vector<Figure> FiguresOf(GGeometry* geometry) {
  std::vector<Figure> out;
  if (!geometry) return out;
  GGeometrySink sink{};
  sink.context = &out;
  sink.setFillRule = [](void*, GFillRule) {};
  // Starts the figure with its first point, so the callbacks that use back() rely on a figure
  // having begun.
  sink.beginFigure = [](void* c, const SLPointF* p) { static_cast<std::vector<Figure>*>(c)->push_back(Figure{{*p}}); };
  sink.endFigure = [](void*) {};
  sink.endFigureClose = [](void* c) { static_cast<std::vector<Figure>*>(c)->back().closed = true; };
  sink.lineTo = [](void* c, const SLPointF* p) { static_cast<std::vector<Figure>*>(c)->back().points.push_back(*p); };
  // Only the curve's end point is kept and the control points are dropped; curved marks that the
  // points alone don't give the shape.
  sink.curveTo = [](void* c, const SLPointF*, const SLPointF*, const SLPointF* p) {
    auto& f = static_cast<std::vector<Figure>*>(c)->back();
    f.points.push_back(*p);
    f.curved = true;
  };
  geometry->SendToSink(&sink);
  return out;
}

}  // namespace rvt
