// The page view of a print operation: the document's pages as the
// operation's pages, each fitted to the paper and centred on it, drawn by
// the drawing service onto a print render target on the view.
#include <cmath>
#include <cstdlib>

#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLService.h"
#include "graphics/internal/RenderTarget.h"
#include "pk/Graphics.h"
#include "print-plugin/Printing.h"
#include "service-common/ServiceProviderClient.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using OCConfigRef = ZUVI::_Detail::WrapperBase<_PDOCConfigRec*, ZUVI::_Detail::PDOCConfigTraits>;

// The paper's border that the view leaves free on every side.
constexpr double kPaperInset = 40;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr PDRotate kNoRotation = 0;
constexpr PDRotate kTurned = 90;
// Page boxes go to the print target in points; the drawing service maps
// pages at the screen's 96 dots per inch, so its zoom carries 72/96.
constexpr float kPointsPerInch = 72;
// With 72 points against 96 dots the service's zoom factor is 0.75, so a page drawn at its natural
// size is passed on with zoom 0.75.
constexpr float kServiceDotsPerInch = 96;
constexpr float kToServiceZoom = kPointsPerInch / kServiceDotsPerInch;
constexpr int32_t kNotInitialized = 2;
// A page is drawn again at most this often when its target was dropped
// while it was drawn.
constexpr int kMaxPasses = 3;

// Width and height are absolute values, so a rectangle whose edges come in reverse order still has
// usable sizes.
struct IntRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return std::abs(right - left); }
  int Height() const { return std::abs(bottom - top); }
};

// Conversion to int cuts toward zero: 595.28 becomes 595, and -0.5 becomes 0.
IntRect Truncated(double x1, double y1, double x2, double y2) {
  return {int(x1), int(y1), int(x2), int(y2)};
}

// The smaller of the two ratios of paper to page.
float CalculateZoom(const IntRect& paper, const IntRect& page) {
  // An empty page has no ratio; returning 0 avoids the division by zero.
  if (page.Width() == 0 || page.Height() == 0) return 0;
  return std::min(float(paper.Width()) / float(page.Width()), float(paper.Height()) / float(page.Height()));
}

// Scales the edges, not just the size, so an origin other than zero moves along with the zoom.
IntRect Scaled(const IntRect& r, float zoom) {
  return Truncated(double(r.left) * zoom, double(r.top) * zoom, double(r.right) * zoom, double(r.bottom) * zoom);
}

}  // namespace

namespace Print::_Stub {
// BuildOperation installs these three functions as its settings: pages are centred, never turned,
// and shrunk when larger than the paper but not enlarged.
Position _GetPosition() { return kPositionCentre; }
bool _GetAutoRotate() { return false; }
Filling _GetFilling() { return kFillingShrinkLarger; }
}  // namespace Print::_Stub

PrintPageView::PrintPageView(std::shared_ptr<Print::Settings> settings, pk::View* view,
                             const SODetails::ServiceObjectWeakReference& document)
    : settings_(std::move(settings)), view_(view), document_(document) {}

PrintPageView::~PrintPageView() { tag_ = 0; }

// Gives null without settings or view, or when the document is already gone; initWithDocumentWeak
// passes that on as a null view.
std::unique_ptr<PrintPageView> PrintPageView::CreateInstance(std::shared_ptr<Print::Settings> settings,
                                                             pk::View* view,
                                                             const SODetails::ServiceObjectWeakReference& document) {
  if (!settings || !view || !document || !document.IsAlive()) return nullptr;
  return std::unique_ptr<PrintPageView>(new PrintPageView(std::move(settings), view, document));
}

// Only a successful count is cached. After a failure the member still holds kUnknownCount, so the
// next call asks the document again.
uint32_t PrintPageView::GetNumPages() {
  if (pageCount_ != kUnknownCount) return pageCount_;
  Ptr<BLDocument> document;
  document = document_.Lock();
  if (!document) return kUnknownCount;
  unsigned count = 0;
  try {
    if (document->GetNumPages(&count) != 0) return kUnknownCount;
  } catch (const ServiceObjectException&) {
    return kUnknownCount;
  }
  pageCount_ = count;
  return pageCount_;
}

// Besides answering, it drops the render target, so the next pass creates one for the current
// paper. The inset is taken once per dimension: paper of 612 x 792 gives 572 x 752.
pk::Size PrintPageView::CurrentPaperSize() {
  renderTarget_.reset();
  pk::PrintOperation* operation = pk::PrintOperation::CurrentOperation();
  pk::PrintInfo* info = operation ? operation->GetPrintInfo() : nullptr;
  if (!info) return {};
  const pk::Size paper = info->PaperSize();
  return {paper.width - kPaperInset, paper.height - kPaperInset};
}

// Called back by the drawing service with the pointer passed in the render monitor. A null pointer
// or a wrong tag reads as not cancelled.
bool PrintPageView::_Cancel(void* view) {
  const auto* self = static_cast<const PrintPageView*>(view);
  if (!self || self->tag_ != kTag) return false;
  return self->cancel_.load();
}

// The drawing flag is set for the whole call, and DrawRect tests it to turn away nested calls.
// Because exceptions end here, the flag is cleared after a failed page too.
void PrintPageView::Draw() {
  drawing_ = true;
  try {
    pk::PrintOperation* operation = pk::PrintOperation::CurrentOperation();
    if (operation) {
      if (!renderService_) renderService_ = SP::GetServiceAs<RenderService>("RenderService");
      const int page = operation->CurrentPage();
      // The operation counts pages from 1, the document from 0; a number below 1 would wrap around
      // when made unsigned.
      if (page >= 1) _DrawPage(uint32_t(page - 1));
    }
  } catch (...) {
    // A page that cannot be drawn stays blank; the others still print.
  }
  drawing_ = false;
}

// Keeps an existing target and otherwise makes one for the print mode. Failure, including a
// missing render service, is thrown and caught in Draw.
void PrintPageView::_CompleteRenderTarget() {
  if (renderTarget_) return;
  GRenderTarget* made = nullptr;
  if (renderService_)
    renderService_->CreateNSViewRenderTarget(static_cast<GPlatformView*>(view_), GRuntimeMode_Print, &made);
  renderTarget_ = Ptr<GRenderTarget>::Attach(made);
  if (!renderTarget_)
    throw ServiceObjectException(kNotInitialized, L"Not initialized", "_CompleteRenderTarget", __FILE__, __LINE__);
}

// Runs passes until one fails or its target survives it. CurrentPaperSize is what can empty
// renderTarget_ meanwhile, and the limit stops a page whose target is dropped each time.
void PrintPageView::_DrawPage(uint32_t index) {
  if (!settings_ || !settings_->position || !settings_->autoRotate || !settings_->filling) return;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const bool drawn = _DrawPass(index);
    // A paper-size query while the page was drawn dropped the target: the
    // page is drawn again on a new one.
    if (!drawn || renderTarget_) return;
  }
}

// Draws the page once on the current target. False means the page cannot be drawn and stops the
// repetition; true means the drawing call was made, though the target may have been dropped since.
bool PrintPageView::_DrawPass(uint32_t index) {
  _CompleteRenderTarget();
  // A reference of its own keeps the target alive to the end of the pass, even if a paper-size
  // query resets the member during drawing.
  const Ptr<GRenderTarget> target = renderTarget_;
  target->BeginPaint();
  // Pairs BeginPaint with EndPaint on every way out, early returns and exceptions included. Errors
  // are swallowed because an exception leaving a destructor ends the process. Declared after the
  // target reference, it runs before that reference is released.
  struct EndPaint {
    GRenderTarget* target;
    ~EndPaint() {
      try {
        target->EndPaint();
      } catch (...) {
      }
    }
  } endPaint{target.get()};
  // The target can serve several pages, and the translation further down would otherwise add to
  // that of the page before.
  const SLMatrix identity{1, 0, 0, 1, 0, 0};
  target->SetCTM(&identity);
  target->Clear(kOpaqueWhite);

  Ptr<BLDocument> document;
  document = document_.Lock();
  if (!document) return false;
  _PDPageRec* rawPage = nullptr;
  if (document->GetPage(index, &rawPage) != 0 || !rawPage) return false;
  const ZUVI::Page page(rawPage, true);

  // The drawing service, like the render context below, is fetched on the first page and reused
  // for the following ones.
  if (!drawingService_) {
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    BLDrawingService* raw = nullptr;
    if (hub) hub->GetDrawingService(&raw);
    drawingService_ = Ptr<BLDrawingService>::Attach(raw);
    if (!drawingService_) return false;
  }
  if (!renderContext_) {
    PageRenderContext* raw = nullptr;
    document->GetRenderSharedData(&raw);
    renderContext_ = Ptr<PageRenderContext>::Attach(raw);
    if (!renderContext_) return false;
  }

  pk::PrintOperation* operation = pk::PrintOperation::CurrentOperation();
  pk::PrintInfo* info = operation ? operation->GetPrintInfo() : nullptr;
  const bool landscape = info && info->Orientation() == pk::PaperOrientation::Landscape;
  // A turn needs both the setting and landscape paper; with the auto-rotate function
  // BuildOperation installs, it stays at none.
  const PDRotate rotation = settings_->autoRotate() && landscape ? kTurned : kNoRotation;

  // At scale 1 and 72 dots per inch the box comes out in points, the unit of the view's frame it
  // is compared with.
  const SL::RectF box = page.GetDevSpacePageBox(1.0f, rotation, kPointsPerInch);
  const IntRect pageRect = Truncated(box.x1, box.y1, box.x2, box.y2);
  IntRect paperRect;
  if (view_) {
    const pk::Rect f = view_->Frame();
    paperRect = Truncated(f.origin.x, f.origin.y, f.origin.x + f.size.width, f.origin.y + f.size.height);
  }

  const float fit = CalculateZoom(paperRect, pageRect);
  float zoom = 1.0f;
  IntRect targetRect, deviceRect;
  switch (settings_->filling()) {
    case Print::kFillingFitAll:
      zoom = fit;
      targetRect = Scaled(pageRect, zoom);
      deviceRect = targetRect;
      break;
    // On a frame of 500 x 700 a page of 1000 x 1000 has ratios 0.5 and 0.7, so it shrinks by 0.5
    // to 500 x 500. A page of 300 x 400 fits and keeps zoom 1. The device rectangle is the whole
    // paper in both cases.
    case Print::kFillingShrinkLarger:
      if (paperRect.Width() < pageRect.Width() || paperRect.Height() < pageRect.Height()) {
        zoom = fit;
        targetRect = Scaled(pageRect, zoom);
      } else {
        targetRect = pageRect;
      }
      deviceRect = paperRect;
      break;
    default:
      return false;
  }

  // Half of the space left over goes before the page: 500 x 500 on 500 x 700 moves by 0 and 100.
  // The division is between integers, so an odd remainder loses half a point. Empty rectangles are
  // not moved.
  if (settings_->position() != Print::kPositionOrigin && paperRect.Width() && paperRect.Height() &&
      targetRect.Width() && targetRect.Height()) {
    target->TranslateCTM(float((paperRect.Width() - targetRect.Width()) / 2),
                         float((paperRect.Height() - targetRect.Height()) / 2));
  }

  _PDOCConfigRec* rawConfig = nullptr;
  document->GetOCConfig(&rawConfig);
  const OCConfigRef config(rawConfig, true);

  const PageRenderParams params{
      target.get(), SLRectI{deviceRect.left, deviceRect.top, deviceRect.right, deviceRect.bottom}, config.get(),
      renderContext_.get(), PageRenderMonitor{&PrintPageView::_Cancel, nullptr, this}};
  // The page zoom is converted to the service's scale here: a fit of 0.5 is passed as 0.375.
  drawingService_->DrawPage(rawPage, &params, zoom * kToServiceZoom, rotation, settings_->drawFlags);
  return true;
}

}  // namespace UI

// ---- the view ----

PrintPageView::PrintPageView() : pk::View({{0, 0}, pk::PrintInfo::SharedPrintInfo()->PaperSize()}) {}

// Creates the view first, since the drawing object needs a pointer to it. The view owns that
// object, which keeps only a raw pointer back. If the object is refused, the half-made view is
// released with its reference.
ui::Ref<PrintPageView> PrintPageView::initWithDocumentWeak(const SODetails::ServiceObjectWeakReference& document,
                                                          std::shared_ptr<UI::Print::Settings> settings) {
  auto view = ui::Ref<PrintPageView>::Adopt(new PrintPageView());
  view->view_ = UI::PrintPageView::CreateInstance(std::move(settings), view.get(), document);
  if (!view->view_) return {};
  return view;
}

// Reports pages 1 to count. An unknown count returns false and leaves the range untouched, so the
// marker value is never taken for a number of pages.
bool PrintPageView::KnowsPageRange(pk::Range* range) {
  if (!view_ || !range) return false;
  const uint32_t count = view_->GetNumPages();
  if (count == UI::PrintPageView::kUnknownCount) return false;
  range->location = 1;
  range->length = count;
  return true;
}

// The page number is not used: the view takes the size of the paper less its border for any page.
// _DrawPass later reads this frame as the paper to fit to, and asking for the size also drops the
// render target.
pk::Rect PrintPageView::RectForPage(int) {
  if (view_) {
    const pk::Size paper = view_->CurrentPaperSize();
    // Paper no larger than the border leaves the frame as it was.
    if (std::isfinite(paper.width) && std::isfinite(paper.height) && paper.width > 0 && paper.height > 0)
      SetFrameSize(paper);
  }
  return Bounds();
}

// Draws for printing, not for the screen, and returns when called again during a drawing, which
// would otherwise start a second pass inside the first.
void PrintPageView::DrawRect(const pk::Rect&) {
  const pk::GraphicsContext* context = pk::GraphicsContext::Current();
  if (context && context->IsDrawingToScreen()) return;
  if (!view_ || view_->IsDrawing()) return;
  const UI::Print::Settings* settings = view_->GetSettings();
  if (!settings || !settings->position || !settings->autoRotate || !settings->filling) return;
  view_->Draw();
}
