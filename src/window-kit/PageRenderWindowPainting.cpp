#include "PageRenderWindowImpl.h"

#include "ZUVI/Wrappers.h"
#include "bl/SigningLogicService.h"
#include "logger/Logger.h"

namespace UI {

namespace {
constexpr const char* kSourceFile = __FILE__;
[[noreturn]] void Raise(int code, const char* function, uint32_t line) { RaiseIn(kSourceFile, code, function, line); }
}  // namespace

void PageRenderWindow::Impl::InvalidateView() {
  if (!drawer || !drawer->invalidate) Raise(kNotInitialized, "InvalidateView", __LINE__);
  drawer->invalidate();
}

void PageRenderWindow::Impl::InvalidateQuietly() {
  try {
    InvalidateView();
  } catch (const ServiceObjectException&) {
  }
}

// The document view announces one rendering pass at a time and its last
// word counts: a second start before a completion is the same pass, and
// a completion ends it.
void PageRenderWindow::Impl::AnimationStarted() {
  if (animation && animation->Count() == 0) animation->OnStart();
}

void PageRenderWindow::Impl::AnimationCompleted() {
  if (!animation) return;
  while (animation->Count() > 0) animation->OnEnd();
  InvalidateQuietly();
}

DrawContext PageRenderWindow::Impl::GetDrawContext() {
  if (!drawer || !drawer->drawContext) Raise(kNotInitialized, "GetDrawContext", __LINE__);
  return drawer->drawContext();
}

SLSizeI PageRenderWindow::Impl::PaintSize(const DrawContext& c) {
  return SLSizeI{std::abs(c.frame.right - c.frame.left), std::abs(c.frame.bottom - c.frame.top)};
}

void PageRenderWindow::Impl::SizeUpdate(const SLSizeI& size) {
  if (!view || size.width == 0 || size.height == 0) return;
  if (!viewInitialised) {
    view->InitialUpdate(&size);
    viewInitialised = true;
    return;
  }
  SLSizeI now{0, 0};
  view->GetViewSize(&now);
  if (now.width != size.width || now.height != size.height) view->ResizeView(&size);
}

void PageRenderWindow::Impl::CompleteRenderTarget(const DrawContext& c) {
  // A target draws at the screen scale the view had when it was made: a
  // window that reached a screen of another scale (as it maps) needs a
  // new one.
  const float ratio = c.view ? c.view->GetBackingScale() : 1.0f;
  if (target && ratio == targetRatio) return;
  target = Ptr<GRenderTarget>();
  GRenderTarget* raw = nullptr;
  render->CreateNSViewRenderTarget(c.view, GRuntimeMode_Hardware, &raw);
  targetRatio = ratio;
  target = Ptr<GRenderTarget>::Attach(raw);
  if (!target) Raise(kNotInitialized, "CompleteRenderTarget", __LINE__);
}

// Where the drawing resets the transformation, it goes back to what the
// view target's pass starts with: the identity in view points (the
// screen's scale on a device-sized target), whatever the back end.
void PageRenderWindow::Impl::ResetTransform() {
  SLMatrix start{1, 0, 0, 1, 0, 0};
  target->GetCTM(&start);
  target->SetCTM(&start);
}

void PageRenderWindow::Impl::FillBackground() {
  if (!background) {
    const GBitmapAttrs attrs{kTileSide, kTileSide, GPixelFormat_ARGB8, kTileDpi, kTileDpi};
    GBitmap* raw = nullptr;
    render->CreateBitmap(&attrs, &raw);
    auto tile = Ptr<GBitmap>::Attach(raw);
    if (!tile) Raise(kNotInitialized, "ScopedBitmapLocker", __LINE__);
    const SLRectI all{0, 0, kTileSide, kTileSide};
    GLockedData data{};
    tile->Lock(&all, GLockMode_Write, &data);
    for (int y = 0; y < kTileSide; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data.bits + static_cast<std::ptrdiff_t>(y) * data.stride);
      for (int x = 0; x < kTileSide; ++x) row[x] = kBackground;
    }
    tile->Unlock();
    background = tile;
  }
  const GBitmapBrushAttrs attrs{GInterpolationMode_Nearest, GExtendMode_Repeat, GExtendMode_Repeat};
  GBrush* raw = nullptr;
  render->CreateBitmapBrush(background.get(), 1.0f, &attrs, nullptr, &raw);
  const auto brush = Ptr<GBrush>::Attach(raw);
  SLSizeI size{0, 0};
  target->GetSize(&size);
  // The size is in device pixels and the fill in view points: at any
  // scale of one or more it covers the whole target.
  const SLRectF rect{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
  target->FillRect(&rect, brush.get());
}

void PageRenderWindow::Impl::Paint(const DrawContext& c, bool content) {
  for (int attempt = 0;; ++attempt) {
    CompleteRenderTarget(c);
    try {
      target->BeginPaint();
      ResetTransform();
      FillBackground();
      if (content && view && target) view->Draw(target.get());
      target->EndPaint();
      if (caret) DrawCaret();
      return;
    } catch (const ServiceObjectException& e) {
      if (e.GetCode() != kPresentFailed || attempt >= kMostPresentRetries) return;
      target = Ptr<GRenderTarget>();
    }
  }
}

void PageRenderWindow::Impl::DrawView(bool content) {
  if (!viewInitialised || drawing) return;
  if (!view && content) return;
  drawing = true;
  try {
    const DrawContext c = GetDrawContext();
    SizeUpdate(PaintSize(c));
    Paint(c, content);
  } catch (...) {
  }
  drawing = false;
}

void PageRenderWindow::Impl::DrawCaret() {
  if (caretStart.x == caretEnd.x && caretStart.y == caretEnd.y) return;
  const bool wasDrawing = drawing;
  drawing = true;
  try {
    const DrawContext c = GetDrawContext();
    CompleteRenderTarget(c);
    target->BeginPaint();
    ResetTransform();
    GBrush* raw = nullptr;
    render->CreateSolidBrushARGB(kCaretColour, &raw);
    const auto pen = Ptr<GBrush>::Attach(raw);
    if (!pen) Raise(kNotInitialized, "operator()", __LINE__);
    target->SetBlendMode(GBlendMode_Difference);
    // The ends are pixels: a line through their middles lights the column
    // the caret's edge falls in, where one on their corners would light
    // the column left of it.
    const SLPointF a{static_cast<float>(caretStart.x) + kPixelMiddle, static_cast<float>(caretStart.y) + kPixelMiddle};
    const SLPointF b{static_cast<float>(caretEnd.x) + kPixelMiddle, static_cast<float>(caretEnd.y) + kPixelMiddle};
    target->StrokeLine(&a, &b, pen.get(), kCaretWidth, nullptr);
    caret = !caret;
    target->EndPaint();
  } catch (...) {
    // A tick that cannot draw ends quietly; the next one tries again.
  }
  drawing = wasDrawing;
}

void PageRenderWindow::Impl::ResetCaret() {
  if (caretTimer) caretTimer->OnEnd();
  caretTimer.reset();
  caretStart = caretEnd = SLPointI{0, 0};
  caret = false;
}

void PageRenderWindow::Impl::CaretMoved(const SLPointI* start, const SLPointI* end) {
  if (!start || !end) Raise(kBadParam, "OnCaretPositionChanged", __LINE__);
  if (start->x == caretStart.x && start->y == caretStart.y && end->x == caretEnd.x && end->y == caretEnd.y) return;
  caretStart = *start;
  caretEnd = *end;
  if (!caretTimer) {
    std::weak_ptr<Impl> weak = self;
    caretTimer = std::make_unique<AppleTimerCppController>(
        [weak] {
          if (auto s = weak.lock()) s->DrawCaret();
        },
        kCaretMilliseconds, kTicksFromTheRunLoop);
  }
  caretTimer->OnEnd();
  caretTimer->OnStart();
  if (start->x != end->x || start->y != end->y) caret = true;
}

void PageRenderWindow::Impl::PrepareToDraw() {
  if (render || !view || animation) Raise(kNotInitialized, "PrepareToDraw", __LINE__);
  const DrawContext c = GetDrawContext();
  render = SP::GetServiceAs<RenderService>("RenderService");
  if (!render) Raise(kNotInitialized, "PrepareToDraw", __LINE__);
  std::weak_ptr<Impl> weak = self;
  animation = std::make_unique<AppleTimerCppController>(
      [weak] {
        if (auto s = weak.lock()) s->InvalidateQuietly();
      },
      kAnimationMilliseconds, kTicksFromTheRunLoop);
  viewSubscriptions += view->SubscribeEvent_OnAnimationStarted([weak] {
    if (auto s = weak.lock()) s->OnMain(&Impl::AnimationStarted);
  });
  viewSubscriptions += view->SubscribeEvent_OnAnimationCompleted([weak] {
    if (auto s = weak.lock()) s->OnMain(&Impl::AnimationCompleted);
  });
  viewSubscriptions += view->SubscribeEvent_OnDrawUpdated([weak] {
    if (auto s = weak.lock()) s->OnMain(&Impl::InvalidateQuietly);
  });
  viewSubscriptions += view->SubscribeEvent_OnZoomChanged([weak](BLZoomType type, float) {
    if (auto s = weak.lock()) {
      s->pageViewType = type;
      s->ResetCaret();
    }
  });
  viewSubscriptions += view->SubscribeEvent_OnLayoutChanged([weak](unsigned atom) {
    if (auto s = weak.lock()) s->layout = atom;
  });
  viewSubscriptions += view->SubscribeEvent_OnCaretPositionChanged([weak](const SLPointI* a, const SLPointI* b) {
    if (auto s = weak.lock()) s->CaretMoved(a, b);
  });
  viewSubscriptions += view->SubscribeEvent_OnShowUserNotification([weak](const wchar_t* text, unsigned long n) {
    if (auto s = weak.lock()) s->UserNotification(text, n);
  });
  viewSubscriptions += view->SubscribeEvent_OnSignSignature([weak](unsigned page, _PDAnnotRec* widget) {
    if (auto s = weak.lock()) s->SignRequested(page, widget);
  });
  try {
    view->SetActiveTool(AtomOf("Root"), nullptr);
  } catch (const ServiceObjectException&) {
    // Without the default tool the view still shows the document.
  }
  SizeUpdate(PaintSize(c));
  view->ZoomTo(pageViewType, 1.0f, nullptr);
}

// The widget's click comes in the middle of the view's event: the sheet
// asks after it, with the widget held, and fills the field only when the
// window and its view are still there. One sheet at a time.
void PageRenderWindow::Impl::SignRequested(unsigned page, _PDAnnotRec* widget) {
  if (!widget || SignSheet::IsRunning()) return;
  using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
  auto held = std::make_shared<AnnotW>(widget, false);
  std::weak_ptr<Impl> weak = self;
  pk::PostToMainThread([weak, page, held] {
    if (SignSheet::IsRunning()) return;
    const auto sheet = SignSheet::Create();
    if (!sheet) return;
    const SignSheet::Choice choice = sheet->Run();
    auto s = weak.lock();
    if (!choice.certificate || !s || !s->view) return;
    const SigningLogicParams params{choice.reason.c_str(), choice.certificate.get(), nullptr,
                                    static_cast<uint8_t>(choice.showNameAndDate ? 1 : 0)};
    try {
      auto service = SP::GetServiceAs<BLService>("BLService");
      SigningLogicService* raw = nullptr;
      if (service) service->GetSignService(&raw);
      const auto signing = Ptr<SigningLogicService>::Attach(raw);
      if (signing) signing->FillInSignature(s->view.get(), page, held->get(), &params);
    } catch (const ServiceObjectException& e) {
      // A field signed meanwhile, or a document that closed: nothing to fill.
      ORLO_LOG(1) << L"The signature field was not filled, code: " << e.GetCode();
    }
    s->InvalidateView();
  });
}

}  // namespace UI
