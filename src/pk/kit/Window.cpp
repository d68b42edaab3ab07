#include <QBackingStore>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

#include "KitInternal.h"
#include "MenuInternal.h"
#include "pk/Menu.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "pk/Window.h"

namespace pk {

namespace {
int gNextWindowNumber = 1;
// Surfaces are capped, whatever a frame says.
constexpr int kMaxSurfaceExtent = 16384;
// Fades step at the display's usual rate.
constexpr double kFadeStepSeconds = 1.0 / 60;
constexpr double kNanosecondsPerSecond = 1e9;
// Qt's offscreen platform activates every window it shows, which a desktop
// told not to would not do: there, key moves only by the kit's own calls
// and clicks.
bool DesktopActivation() {
  static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  return !offscreen;
}
QColor ToQColor(Color c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

EventType MouseType(Qt::MouseButton b, bool down) {
  switch (b) {
    case Qt::RightButton: return down ? EventType::RightMouseDown : EventType::RightMouseUp;
    case Qt::LeftButton: return down ? EventType::LeftMouseDown : EventType::LeftMouseUp;
    default: return down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
  }
}
int ButtonNumber(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: {
      // The extra buttons count on from 3.
      int n = 3;
      for (unsigned bit = Qt::BackButton; bit && bit != unsigned(b); bit <<= 1) ++n;
      return n;
    }
  }
}
}  // namespace

// ---- WindowHost ----

WindowHost::WindowHost(Window* w) : owner(w) {
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}
WindowHost::~WindowHost() = default;

double WindowHost::Ratio() const { return devicePixelRatioF(); }

Point WindowHost::ToBase(QPointF local) const { return {local.x(), height() - local.y()}; }

QSize WindowHost::SurfaceSize() const {
  const double ratio = owner ? owner->BackingScaleFactor() : Ratio();
  return QSize(std::clamp(int(std::floor(width() * ratio)), 0, kMaxSurfaceExtent),
               std::clamp(int(std::floor(height() * ratio)), 0, kMaxSurfaceExtent));
}

void WindowHost::DrawViews(QImage& into, const QRegion& clip) {
  ++framesDrawn;
  PainterHost painterHost;
  QPainter painter(&into);
  if (!clip.isEmpty()) {
    painter.setClipRegion(clip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(into.rect(), ToQColor(owner->background_));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    into.fill(ToQColor(owner->background_));
  }
  painterHost.painter = &painter;
  {
    GraphicsContext context(&painterHost, true, owner->BackingScaleFactor());
    ui::Ref<View> root(owner->RootView());
    root->DisplayIn(context);
  }
  painter.end();
}

// Qt keeps what the window shows in its backing store anyway: an opaque
// top-level window draws its views there, rather than into a surface of
// its own that would only be copied over. That needs this paint to go to
// the store (a grab paints into a pixmap of its own) and the store to be a
// plain image of the surface's size.
bool WindowHost::PaintIntoBackingStore(const QRegion& region) {
  if (owner->KeepsSurface() || !owner->RootView()) return false;
  QPoint offset;
  QPaintDevice* device = redirected(&offset);
  QBackingStore* store = backingStore();
  if (!device || !store || device != store->paintDevice() || device->devType() != QInternal::Image ||
      !offset.isNull())
    return false;
  const QImage& image = *static_cast<QImage*>(device);
  if (image.isNull() || image.size() != SurfaceSize()) return false;
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  // The store's pixels without its device ratio, as the surface has them:
  // the kit's painters set the device transformation themselves.
  QImage pixels(const_cast<uchar*>(image.constBits()), image.width(), image.height(), image.bytesPerLine(),
                image.format());
  const double ratio = owner->BackingScaleFactor();
  QRegion clip;
  for (const QRect& r : region)
    clip += QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
  DrawViews(pixels, clip);
  return true;
}

void WindowHost::paintEvent(QPaintEvent* e) {
  if (!owner) return;
  if (PaintIntoBackingStore(e->region())) {
    surface = QImage();
    return;
  }
  // A new frame over a LockFocus drawing ends it, as on a display.
  if (owner->DrawSurfaceIfNeeded()) keepSurface = false;
  QPainter p(this);
  // A top-level window's alpha is the desktop's window opacity; an overlay
  // fades its own pixels over its parent's.
  if (owner->IsOverlay()) p.setOpacity(owner->AlphaValue());
  // The surface is in device pixels: shown 1:1 on the device, whatever
  // the painter's own high-DPI scale (the surface carries no ratio of its
  // own, since the kit's painters set the device transformation
  // themselves).
  const double ratio = Ratio();
  if (!surface.isNull() && ratio > 0)
    p.drawImage(QRectF(0, 0, surface.width() / ratio, surface.height() / ratio), surface);
}

void WindowHost::mousePressEvent(QMouseEvent* e) {
  if (!owner) return;
  ui::Ref<Window> hold(owner);
  const Point at = ToBase(e->position());
  if (!owner->IsKeyWindow()) {
    View* hit = owner->ContentView() ? owner->ContentView()->HitTest(at) : nullptr;
    if (owner->ShouldTakeKeyOnClick(hit)) owner->MakeKeyWindow();
    if (!owner) return;
  }
  const QPointF g = e->globalPosition();
  const double t = Application::Uptime();
  const int button = ButtonNumber(e->button());
  Event ev = Event::MouseEvent(MouseType(e->button(), true), at, ModifierFlagsFromQt(e->modifiers()), t, owner,
                               clicks.Press(t, {g.x(), g.y()}, button));
  ev.buttonNumber = button;
  owner->SendEvent(ev);
}

void WindowHost::mouseReleaseEvent(QMouseEvent* e) {
  if (!owner) return;
  Event ev = Event::MouseEvent(MouseType(e->button(), false), ToBase(e->position()),
                               ModifierFlagsFromQt(e->modifiers()), Application::Uptime(), owner, 0);
  ev.buttonNumber = ButtonNumber(e->button());
  owner->SendEvent(ev);
}

void WindowHost::mouseMoveEvent(QMouseEvent* e) {
  if (!owner) return;
  EventType type = EventType::MouseMoved;
  if (e->buttons() & Qt::LeftButton)
    type = EventType::LeftMouseDragged;
  else if (e->buttons() & Qt::RightButton)
    type = EventType::RightMouseDragged;
  else if (e->buttons() != Qt::NoButton)
    type = EventType::OtherMouseDragged;
  owner->SendEvent(Event::MouseEvent(type, ToBase(e->position()), ModifierFlagsFromQt(e->modifiers()),
                                     Application::Uptime(), owner, 0));
}

void WindowHost::wheelEvent(QWheelEvent* e) {
  if (!owner) return;
  const QPoint a = e->angleDelta();
  owner->SendEvent(Event::ScrollEvent(ToBase(e->position()), ModifierFlagsFromQt(e->modifiers()),
                                      Application::Uptime(), owner, WheelDeltaFromAngle(a.x()),
                                      WheelDeltaFromAngle(a.y())));
}

namespace {
Event KeyEventFromQt(QKeyEvent* e, Window* w, Point at, bool down) {
  const uint16_t code = MacKeyCodeFromXkb(e->nativeScanCode());
  std::u16string chars = KeyCodeCharacters(code);
  if (chars.empty()) chars = e->text().toStdU16String();
  std::u16string ignoring = chars;
  // With Command (Ctrl) held Qt's text is a control character; the key
  // equivalent needs the key's own character.
  if ((e->modifiers() & Qt::ControlModifier) && KeyCodeCharacters(code).empty()) {
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
      const char16_t c = char16_t((e->modifiers() & Qt::ShiftModifier) ? k : k - Qt::Key_A + u'a');
      chars = ignoring = std::u16string(1, c);
    } else if (k >= Qt::Key_Space && k <= Qt::Key_AsciiTilde) {
      // Digits and punctuation, the brackets and braces past the letters
      // too.
      chars = ignoring = std::u16string(1, char16_t(k));
    }
  }
  // Modifier keys by themselves change the flags; they type nothing.
  constexpr uint16_t kFirstModifierKey = 54, kLastModifierKey = 63;
  if (code >= kFirstModifierKey && code <= kLastModifierKey)
    return Event::KeyEvent(EventType::FlagsChanged, at, ModifierFlagsFromQt(e->modifiers()), Application::Uptime(), w,
                           {}, {}, false, code);
  return Event::KeyEvent(down ? EventType::KeyDown : EventType::KeyUp, at, ModifierFlagsFromQt(e->modifiers()),
                         Application::Uptime(), w, chars, ignoring, e->isAutoRepeat(), code);
}
}  // namespace

void WindowHost::keyPressEvent(QKeyEvent* e) {
  if (!owner) return;
  ui::Ref<Window> hold(owner);
  owner->SendEvent(KeyEventFromQt(e, owner, owner->MouseLocationOutsideOfEventStream(), true));
}

void WindowHost::keyReleaseEvent(QKeyEvent* e) {
  if (!owner) return;
  ui::Ref<Window> hold(owner);
  owner->SendEvent(KeyEventFromQt(e, owner, owner->MouseLocationOutsideOfEventStream(), false));
}

void WindowHost::inputMethodEvent(QInputMethodEvent* e) {
  if (!owner) return;
  ui::Ref<Window> hold(owner);
  // A text view takes the pre-edit and the commit as they are.
  if (auto* text = dynamic_cast<TextView*>(owner->FirstResponder())) {
    ui::Ref<TextView> keep(text);
    if (!e->commitString().isEmpty()) {
      text->UnmarkText();
      text->InsertText(e->commitString().toStdU16String());
    }
    text->SetMarkedText(e->preeditString().toStdU16String());
    e->accept();
    return;
  }
  // A plain view gets committed text as one key down per character (a
  // character outside the basic plane stays one character; a surrogate
  // half without its partner goes alone).
  const std::u16string text = e->commitString().toStdU16String();
  for (size_t i = 0; i < text.size() && !owner->IsClosed();) {
    const bool pair = QChar::isHighSurrogate(text[i]) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1]);
    const size_t n = pair ? 2 : 1;
    const std::u16string one = text.substr(i, n);
    owner->SendEvent(Event::KeyEvent(EventType::KeyDown, owner->MouseLocationOutsideOfEventStream(), 0,
                                     Application::Uptime(), owner, one, one, false, kUnknownKeyCode));
    i += n;
  }
  e->accept();
}

QVariant WindowHost::inputMethodQuery(Qt::InputMethodQuery query) const {
  auto* text = owner ? dynamic_cast<TextView*>(owner->FirstResponder()) : nullptr;
  if (!text) return QWidget::inputMethodQuery(query);
  switch (query) {
    case Qt::ImCursorRectangle: {
      // Qt's widget coordinates run down from the top.
      const Rect r = text->CaretRectInWindow();
      return QRectF(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height).toRect();
    }
    case Qt::ImEnabled: return true;
    case Qt::ImHints: return int(text->IsSecure() ? Qt::ImhHiddenText | Qt::ImhSensitiveData : Qt::ImhNone);
    default: return QWidget::inputMethodQuery(query);
  }
}

void WindowHost::leaveEvent(QEvent*) {
  if (owner) owner->UpdateTracking({-1e9, -1e9}, Application::Uptime(), false);
}

void WindowHost::resizeEvent(QResizeEvent*) {
  if (!owner) return;
  ui::Ref<Window> hold(owner);
  if (owner->RootView()) owner->RootView()->SetFrame({{0, 0}, {double(width()), double(height())}});
  for (const auto& child : owner->ChildWindows())
    if (child->IsOverlay()) child->ClampOverlay();
  if (owner->Delegate()) owner->Delegate()->WindowDidResize(owner);
}

void WindowHost::moveEvent(QMoveEvent*) {
  if (owner && owner->Delegate()) owner->Delegate()->WindowDidMove(owner);
}

void WindowHost::changeEvent(QEvent* e) {
  if (owner && e->type() == QEvent::WindowStateChange)
    owner->WindowStateChanged((static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized) != 0);
  QWidget::changeEvent(e);
}

void WindowHost::focusInEvent(QFocusEvent*) {
  if (owner && DesktopActivation() && owner->CanBecomeKeyWindow()) owner->SetKey(true);
}
void WindowHost::focusOutEvent(QFocusEvent*) {
  if (owner && DesktopActivation()) owner->SetKey(false);
}

bool WindowHost::event(QEvent* e) {
  // Shortcuts are never Qt's: every key goes the kit's way.
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();
    return true;
  }
  // An overlay shares its parent's desktop window: only its focus says
  // whether it is key.
  if (e->type() == QEvent::WindowActivate && owner && DesktopActivation() && !owner->IsOverlay() &&
      owner->CanBecomeKeyWindow()) {
    // An overlay of this window made key while the desktop had another
    // window active stays key: the activation it asked for comes after.
    Window* key = Application::Shared()->KeyWindow();
    if (!(key && key->IsOverlay() && key->ParentWindow() == owner && key->IsVisible())) owner->SetKey(true);
  }
  if (e->type() == QEvent::WindowDeactivate && owner && DesktopActivation() && !owner->IsOverlay())
    owner->SetKey(false);
  if (e->type() == QEvent::ScreenChangeInternal && owner) owner->Display();
  // The desktop's close (its button, the window manager's key) is a
  // performClose: the delegate may refuse, and the kit's own close takes
  // the window down, from the loop rather than inside Qt's event.
  if (e->type() == QEvent::Close && owner) {
    e->ignore();
    ui::Ref<Window> window(owner);
    PostToMainThread([window] { window->PerformClose(); });
    return true;
  }
  // Qt asks once the pointer rests; the kit's views hold the tips.
  if (e->type() == QEvent::ToolTip && owner) {
    const auto* help = static_cast<QHelpEvent*>(e);
    const std::string tip = owner->ToolTipAt(ToBase(QPointF(help->pos())));
    if (tip.empty()) {
      QToolTip::hideText();
      e->ignore();
    } else {
      QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
    }
    return true;
  }
  return QWidget::event(e);
}

// ---- Window ----

WindowDelegate::~WindowDelegate() = default;

Window::Window() : number_(gNextWindowNumber++) {}
Window::Window(const ui::Class* cls) : Responder(cls), number_(gNextWindowNumber++) {}

Window::~Window() {
  if (fade_) fade_->Invalidate();
  // Overlays' desktop windows live inside this one's.
  for (auto& child : children_) {
    child->parent_ = nullptr;
    if (child->overlay_ && child->host_) {
      child->host_->owner = nullptr;
      child->host_ = nullptr;
    }
  }
  closing_ = true;
  DetachToolbar();
  LayOutFrame();
  if (content_) content_->SetWindowRecursive(nullptr);
  if (host_) {
    host_->owner = nullptr;
    delete host_;
  }
}

ui::Ref<Window> Window::Create(Rect contentRect, unsigned styleMask) {
  auto w = ui::Ref<Window>::Adopt(new Window());
  w->Init(contentRect, styleMask);
  return w;
}

void Window::Init(Rect contentRect, unsigned styleMask) {
  Application* app = Application::Shared();
  // Full screen is a state the window enters, not a style it is made with.
  style_ = styleMask & ~kFullScreenWindowMask;
  host_ = new WindowHost(this);
  // Flags first: setting them later moves the window by its decorations.
  ApplyFlags();
  SetNextResponder(app);
  const double sh = MainScreenHeight();
  const auto sane = [](double v, double lo) { return std::isfinite(v) ? std::clamp(v, lo, View::kMaxViewExtent) : lo; };
  const Size largest = LargestContentSize();
  host_->setMaximumSize(int(largest.width), int(largest.height));
  const int width = int(std::min(sane(contentRect.size.width, 1), largest.width));
  const int height = int(std::min(sane(contentRect.size.height, 1), largest.height));
  const int x = int(sane(contentRect.origin.x, -View::kMaxViewExtent));
  const int top = int(sh - sane(contentRect.origin.y, -View::kMaxViewExtent) - height);
  host_->setGeometry(x, top, width, height);
  auto content = ui::Ref<View>::Adopt(new View({{0, 0}, {double(width), double(height)}}));
  SetContentView(content.get());
  app->windows_.push_back(ui::Ref<Window>(this));
  // Under the main menu's bar when the window is one of those that have it.
  LayOutFrame();
}

Panel::~Panel() = default;

ui::Ref<Panel> Panel::Create(Rect contentRect, unsigned styleMask) {
  auto p = ui::Ref<Panel>::Adopt(new Panel());
  p->Init(contentRect, styleMask);
  return p;
}

void Panel::SetFloatingPanel(bool floating) {
  floating_ = floating;
  ApplyFlags();
}

void Panel::SetBecomesKeyOnlyIfNeeded(bool onlyIfNeeded) {
  becomesKeyOnlyIfNeeded_ = onlyIfNeeded;
  ApplyFlags();
}

void Window::ApplyFlags() {
  if (!host_ || overlay_) return;
  Qt::WindowFlags f = IsPanel() ? Qt::Tool : Qt::Window;
  if (!(style_ & kTitledWindowMask)) {
    f |= Qt::FramelessWindowHint;
  } else {
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style_ & kClosableWindowMask) f |= Qt::WindowCloseButtonHint;
    if (style_ & kMiniaturizableWindowMask) f |= Qt::WindowMinimizeButtonHint;
    if (style_ & kResizableWindowMask) f |= Qt::WindowMaximizeButtonHint;
  }
  if (floating_ || level_ >= kFloatingWindowLevel) f |= Qt::WindowStaysOnTopHint;
  if (!shadow_) f |= Qt::NoDropShadowWindowHint;
  host_->setAttribute(Qt::WA_ShowWithoutActivating, becomesKeyOnlyIfNeeded_);
  host_->setAttribute(Qt::WA_OpaquePaintEvent, opaque_);
  if (host_->windowFlags() != f) {
    // New flags take the desktop window down; show it again as it was.
    const bool visible = host_->isVisible();
    const QRect g = host_->geometry();
    host_->setWindowFlags(f);
    host_->setGeometry(g);
    if (visible) host_->show();
  }
}

bool Window::CanBecomeKeyWindow() const {
  return host_ && (overlay_ || (style_ & (kTitledWindowMask | kResizableWindowMask)) != 0);
}

bool Window::CanBecomeMainWindow() const {
  return host_ && !overlay_ && host_->isVisible() && (style_ & (kTitledWindowMask | kResizableWindowMask)) != 0;
}

bool Window::ShouldTakeKeyOnClick(View* hit) const {
  if (!CanBecomeKeyWindow()) return false;
  return !becomesKeyOnlyIfNeeded_ || (hit && hit->NeedsPanelToBecomeKey());
}

void Window::SetContentView(View* view) {
  if (content_) {
    if (frameView_ && content_->Superview() == frameView_.get()) content_->RemoveFromSuperview();
    content_->SetWindowRecursive(nullptr);
    content_->SetNextResponder(nullptr);
  }
  content_ = view;
  if (!view) return;
  view->RemoveFromSuperview();
  if (frameView_) {
    frameView_->AddSubview(view);
    LayOutFrame();
    view->SetNeedsDisplay(true);
    return;
  }
  const Rect r = ContentRect();
  view->SetFrame({{0, 0}, r.size});
  view->SetNextResponder(this);
  view->SetWindowRecursive(this);
  view->SetNeedsDisplay(true);
}

Rect Window::ContentRect() const {
  if (!host_) return {};
  const QRect g = host_->geometry();
  if (overlay_ && parent_ && parent_->host_) {
    const Rect pr = parent_->ContentRect();
    return {{pr.origin.x + g.x(), pr.origin.y + pr.size.height - g.y() - g.height()},
            {double(g.width()), double(g.height())}};
  }
  return {{double(g.x()), MainScreenHeight() - g.y() - g.height()}, {double(g.width()), double(g.height())}};
}

void Window::PlaceOverlay(Point o, Size size) {
  if (!host_ || !parent_ || !parent_->host_) return;
  const Rect pr = parent_->ContentRect();
  const auto fit = [](double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, std::max(lo, hi)) : lo; };
  const double w = fit(size.width, 1, pr.size.width);
  const double h = fit(size.height, 1, pr.size.height);
  const double x = fit(o.x - pr.origin.x, 0, pr.size.width - w);
  const double bottom = fit(o.y - pr.origin.y, 0, pr.size.height - h);
  host_->setGeometry(int(x), int(pr.size.height - bottom - h), int(w), int(h));
}

void Window::ClampOverlay() {
  const Rect r = ContentRect();
  PlaceOverlay(r.origin, overlayWanted_.width > 0 ? overlayWanted_ : r.size);
}

void Window::SetContentSize(Size size) {
  if (!host_) return;
  const auto sane = [](double v) { return std::isfinite(v) ? std::clamp(v, 1.0, View::kMaxViewExtent) : 1.0; };
  Size want{std::max(sane(size.width), minSize_.width), std::max(sane(size.height), minSize_.height)};
  if (!overlay_) {
    // The bound follows the screen the window is on now.
    const Size largest = LargestContentSize();
    host_->setMaximumSize(int(largest.width), int(largest.height));
    want = {std::min(want.width, largest.width), std::min(want.height, largest.height)};
  }
  if (overlay_) {
    // The top edge stays, as it does for desktop windows.
    const Rect r = ContentRect();
    overlayWanted_ = want;
    PlaceOverlay({r.origin.x, r.origin.y + r.size.height - want.height}, want);
  } else {
    host_->resize(int(want.width), int(want.height));
  }
  if (RootView()) RootView()->SetFrame({{0, 0}, {double(host_->width()), double(host_->height())}});
}

void Window::SetFrameOrigin(Point o) {
  if (!host_ || !std::isfinite(o.x) || !std::isfinite(o.y)) return;
  if (overlay_) {
    PlaceOverlay(o, overlayWanted_.width > 0 ? overlayWanted_ : ContentRect().size);
    return;
  }
  // The frame's bottom left: move() places the desktop's frame.
  host_->move(int(o.x), int(MainScreenHeight() - o.y - host_->frameGeometry().height()));
}

Rect Window::Frame() const {
  if (!host_) return {};
  if (overlay_) return ContentRect();
  const QRect f = host_->frameGeometry();
  return {{double(f.x()), MainScreenHeight() - f.y() - f.height()}, {double(f.width()), double(f.height())}};
}

void Window::SetFrame(Rect frame, bool display) {
  if (!host_) return;
  if (overlay_) {
    overlayWanted_ = frame.size;
    PlaceOverlay(frame.origin, frame.size);
  } else {
    // The decorations keep their size; the content takes the rest.
    const QRect g = host_->geometry();
    const QRect f = host_->frameGeometry();
    const double left = g.x() - f.x(), top = g.y() - f.y();
    const double right = f.right() - g.right(), bottom = f.bottom() - g.bottom();
    SetContentSize({frame.size.width - left - right, frame.size.height - top - bottom});
    SetFrameOrigin(frame.origin);
  }
  if (display) Display();
}

Rect Window::VisibleFrame() const {
  const QScreen* s = (host_ && host_->screen()) ? host_->screen() : QGuiApplication::primaryScreen();
  if (!s) return {};
  const QRect a = s->availableGeometry();
  return {{double(a.x()), MainScreenHeight() - a.y() - a.height()}, {double(a.width()), double(a.height())}};
}

Size Window::LargestContentSize() const {
  const QScreen* s = (host_ && host_->screen()) ? host_->screen() : QGuiApplication::primaryScreen();
  const double ratio = BackingScaleFactor();
  const double least = kLeastLargestExtent / (std::isfinite(ratio) && ratio > 0 ? ratio : 1);
  const QRect desktop = s ? s->virtualGeometry() : QRect();
  const auto bound = [&](int extent) { return std::floor(std::clamp(std::max(double(extent), least), 1.0, View::kMaxViewExtent)); };
  return {bound(desktop.width()), bound(desktop.height())};
}

void Window::SetMinSize(Size size) {
  const auto sane = [](double v) { return std::isfinite(v) ? std::clamp(v, 1.0, View::kMaxViewExtent) : 1.0; };
  const Size largest = LargestContentSize();
  minSize_ = {std::min(sane(size.width), largest.width), std::min(sane(size.height), largest.height)};
  if (host_ && !overlay_) host_->setMinimumSize(int(minSize_.width), int(minSize_.height));
}

void Window::Center() {
  if (!host_ || overlay_) return;
  const Rect v = VisibleFrame();
  const Rect f = Frame();
  // A third of the free height above, two thirds below.
  constexpr double kAboveShare = 1.0 / 3;
  const double x = v.origin.x + (v.size.width - f.size.width) / 2;
  const double top = v.origin.y + v.size.height - (v.size.height - f.size.height) * kAboveShare;
  SetFrame({{x, top - f.size.height}, f.size}, false);
}

Rect Window::ConstrainFrameRect(Rect frame) const {
  const auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  // The screen that holds most of the frame, else the primary one.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double sh = MainScreenHeight();
  const QRect wanted(int(finite(frame.origin.x, 0)), int(sh - finite(frame.origin.y, 0) - finite(frame.size.height, 0)),
                     int(std::max(1.0, finite(frame.size.width, 1))), int(std::max(1.0, finite(frame.size.height, 1))));
  long long most = 0;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect shared = s->availableGeometry().intersected(wanted);
    const long long area = shared.isEmpty() ? 0 : (long long)shared.width() * shared.height();
    if (area > most) {
      most = area;
      screen = s;
    }
  }
  if (!screen) return frame;
  const QRect a = screen->availableGeometry();
  Rect v{{double(a.x()), sh - a.y() - a.height()}, {double(a.width()), double(a.height())}};
  // Decorations the desktop has not added yet take their room now. The
  // place asked for is the frame's top left (north-west gravity), so the
  // title bar the desktop adds pushes the content, and the frame's bottom,
  // down by its height.
  const bool framed = host_ && host_->isVisible() && host_->frameGeometry() != host_->geometry();
  if (!framed && !overlay_ && (style_ & kTitledWindowMask)) {
    const double taken = kAssumedEdge + kAssumedTitleBar;
    v.origin.y += taken;
    v.size.height = std::max(1.0, v.size.height - taken);
    v.size.width = std::max(1.0, v.size.width - 2 * kAssumedEdge);
  }
  Rect r{{finite(frame.origin.x, v.origin.x), finite(frame.origin.y, v.origin.y)},
         {std::clamp(finite(frame.size.width, v.size.width), 1.0, v.size.width),
          std::clamp(finite(frame.size.height, v.size.height), 1.0, v.size.height)}};
  r.size.width = std::max(r.size.width, std::min(minSize_.width, v.size.width));
  r.size.height = std::max(r.size.height, std::min(minSize_.height, v.size.height));
  r.origin.x = std::clamp(r.origin.x, v.origin.x, v.origin.x + v.size.width - r.size.width);
  r.origin.y = std::clamp(r.origin.y, v.origin.y, v.origin.y + v.size.height - r.size.height);
  return r;
}

void Window::SetTitle(std::string title) {
  title_ = std::move(title);
  if (host_) host_->setWindowTitle(QString::fromStdString(title_));
  Application::Shared()->UpdateWindowsMenu();
}

void Window::OrderFront() {
  if (!host_) return;
  Application* app = Application::Shared();
  if (!overlay_) {
    // Panels and child windows stay with their owner on the desktop.
    Window* owner = parent_ ? parent_ : (IsPanel() ? app->MainWindow() : nullptr);
    if (owner && owner != this && owner->host_ && !owner->overlay_) {
      host_->winId();
      owner->host_->winId();
      if (host_->windowHandle() && owner->host_->windowHandle())
        host_->windowHandle()->setTransientParent(owner->host_->windowHandle());
    }
  }
  // Ordering front is not making key: the desktop is asked not to
  // activate the window (MakeKeyAndOrderFront activates it after).
  if (!overlay_) host_->setAttribute(Qt::WA_ShowWithoutActivating, true);
  host_->show();
  host_->raise();
  if (!overlay_) host_->setAttribute(Qt::WA_ShowWithoutActivating, becomesKeyOnlyIfNeeded_);
  ApplyAlpha();
  if (!overlay_) app->WindowOrderedFront(this);
  app->UpdateWindowsMenu();
}

void Window::MakeKeyAndOrderFront() {
  if (!host_) return;
  OrderFront();
  if (!overlay_) host_->activateWindow();
  if (CanBecomeKeyWindow()) host_->setFocus();
  // The offscreen platform and some window managers never activate:
  // ordering a window front makes it the key window in any case.
  MakeKeyWindow();
}

void Window::MakeKeyWindow() {
  if (!CanBecomeKeyWindow()) return;
  if (overlay_) host_->setFocus();
  SetKey(true);
}

void Window::MakeMainWindow() {
  if (CanBecomeMainWindow()) SetMain(true);
}

bool Window::IsMainWindow() const { return main_; }

void Window::OrderOut() {
  if (!host_) return;
  ui::Ref<Window> hold(this);
  host_->hide();
  SetKey(false);
  SetMain(false);
  if (!overlay_) Application::Shared()->WindowOrderedOut(this);
  Application::Shared()->UpdateWindowsMenu();
}

bool Window::IsVisible() const { return host_ && host_->isVisible(); }
bool Window::IsKeyWindow() const { return key_; }

// Key first, then main: the old key window resigns before the new one
// becomes key, and likewise for main.
void Window::SetKey(bool key) {
  Application* app = Application::Shared();
  ui::Ref<Window> hold(this);
  if (key) {
    if (!host_) return;
    if (app->key_ != this) {
      ui::Ref<Window> old(app->key_);
      app->key_ = this;
      key_ = true;
      if (old) {
        old->key_ = false;
        if (old->delegate_) old->delegate_->WindowDidResignKey(old.get());
      }
      if (delegate_ && app->key_ == this) delegate_->WindowDidBecomeKey(this);
    }
    if (app->key_ == this && CanBecomeMainWindow()) SetMain(true);
  } else if (app->key_ == this) {
    app->key_ = nullptr;
    key_ = false;
    if (delegate_) delegate_->WindowDidResignKey(this);
  } else {
    key_ = false;
  }
  app->UpdateWindowsMenu();
}

void Window::SetMain(bool main) {
  Application* app = Application::Shared();
  ui::Ref<Window> hold(this);
  if (main) {
    if (!host_ || app->main_ == this) return;
    ui::Ref<Window> old(app->main_);
    app->main_ = this;
    main_ = true;
    if (old) {
      old->main_ = false;
      if (old->delegate_) old->delegate_->WindowDidResignMain(old.get());
    }
    if (delegate_ && app->main_ == this) delegate_->WindowDidBecomeMain(this);
  } else if (app->main_ == this) {
    app->main_ = nullptr;
    main_ = false;
    if (delegate_) delegate_->WindowDidResignMain(this);
  } else {
    main_ = false;
  }
}

void Window::PerformClose() {
  if (!host_) return;
  ui::Ref<Window> hold(this);
  if (delegate_ && !delegate_->WindowShouldClose(this)) return;
  Close();
}

void Window::Close() {
  if (!host_) return;
  ui::Ref<Window> hold(this);
  if (delegate_) delegate_->WindowWillClose(this);
  if (!host_) return;
  if (sheet_) EndSheet(sheet_.get(), kModalResponseAbort);
  if (sheetParent_) sheetParent_->EndSheet(this, kModalResponseAbort);
  if (!host_) return;
  if (fade_) {
    fade_->Invalidate();
    fade_ = nullptr;
  }
  // Overlays live inside this window's desktop window and close with it;
  // other children go on by themselves.
  const auto children = children_;
  for (const auto& child : children) {
    if (child->overlay_)
      child->Close();
    else
      child->parent_ = nullptr;
  }
  children_.clear();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& r) { return r.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
  }
  SetKey(false);
  SetMain(false);
  closing_ = true;
  DetachToolbar();
  LayOutFrame();
  if (content_) content_->SetWindowRecursive(nullptr);
  mouseDownView_ = nullptr;
  firstResponder_ = nullptr;
  fieldEditor_ = nullptr;
  host_->owner = nullptr;
  host_->hide();
  host_->deleteLater();
  host_ = nullptr;
  Application* app = Application::Shared();
  app->WindowOrderedOut(this);
  auto& list = app->windows_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == this; }), list.end());
  app->ModalWindowClosing(this);
  app->UpdateWindowsMenu();
}

void Window::Zoom() {
  if (!host_ || overlay_) return;
  if (host_->isMaximized())
    host_->showNormal();
  else
    host_->showMaximized();
}

bool Window::IsZoomed() const { return host_ && host_->isMaximized(); }

void Window::Miniaturize() {
  if (!host_ || overlay_) return;
  host_->showMinimized();
}

void Window::Deminiaturize() {
  if (!host_ || overlay_ || !host_->isMinimized()) return;
  host_->setWindowState(host_->windowState() & ~Qt::WindowMinimized);
  host_->show();
}

bool Window::IsMiniaturized() const { return host_ && host_->isMinimized(); }

void Window::WindowStateChanged(bool wasMinimised) {
  if (!host_) return;
  ui::Ref<Window> hold(this);
  const bool minimised = host_->isMinimized();
  if (minimised && !wasMinimised) {
    // An iconified window is no longer key (the desktop may not say so).
    SetKey(false);
    if (delegate_) delegate_->WindowDidMiniaturize(this);
  } else if (!minimised && wasMinimised && delegate_) {
    delegate_->WindowDidDeminiaturize(this);
  }
}

void Window::ToggleFullScreen() {
  if (!host_ || overlay_) return;
  ui::Ref<Window> hold(this);
  Application* app = Application::Shared();
  if (!IsFullScreen()) {
    presentationBeforeFullScreen_ = app->PresentationOptions();
    unsigned options = presentationBeforeFullScreen_ | kPresentationFullScreen | kPresentationAutoHideDock |
                       kPresentationAutoHideMenuBar;
    if (delegate_) options = delegate_->WindowWillUseFullScreenPresentationOptions(this, options);
    // Whatever else the delegate picks, full screen stays full screen.
    app->SetPresentationOptions(options | kPresentationFullScreen);
    if (delegate_) delegate_->WindowWillEnterFullScreen(this);
    if (!host_) return;
    zoomedBeforeFullScreen_ = host_->isMaximized();
    style_ |= kFullScreenWindowMask;
    host_->showFullScreen();
    LayOutFrame();
    if (delegate_) delegate_->WindowDidEnterFullScreen(this);
  } else {
    if (delegate_) delegate_->WindowWillExitFullScreen(this);
    if (!host_) return;
    style_ &= ~kFullScreenWindowMask;
    if (zoomedBeforeFullScreen_)
      host_->showMaximized();
    else
      host_->showNormal();
    app->SetPresentationOptions(presentationBeforeFullScreen_);
    LayOutFrame();
    if (delegate_) delegate_->WindowDidExitFullScreen(this);
  }
}

void Window::SetLevel(int level) {
  level_ = level;
  ApplyFlags();
  if (host_ && host_->isVisible() && !overlay_) Application::Shared()->WindowOrderedFront(this);
}

void Window::SetOpaque(bool opaque) {
  opaque_ = opaque;
  ApplyFlags();
  if (overlay_ && host_) host_->setAttribute(Qt::WA_OpaquePaintEvent, opaque_);
  UpdateOverlayInputShape();
  if (content_) content_->SetNeedsDisplay(true);
}

void Window::SetBackgroundColor(Color color) {
  background_ = color;
  if (content_) content_->SetNeedsDisplay(true);
  if (host_) host_->update();
}

void Window::SetHasShadow(bool shadow) {
  shadow_ = shadow;
  ApplyFlags();
}

void Window::SetAlphaValue(double alpha) {
  alpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
  ApplyAlpha();
}

void Window::ApplyAlpha() {
  if (!host_) return;
  if (overlay_)
    host_->update();
  else
    host_->setWindowOpacity(alpha_);
}

void Window::AnimateAlphaValue(double target, double seconds, std::function<void()> done) {
  if (fade_) {
    fade_->Invalidate();
    fade_ = nullptr;
  }
  if (!host_) return;
  target = std::isfinite(target) ? std::clamp(target, 0.0, 1.0) : 1.0;
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    SetAlphaValue(target);
    if (done) done();
    return;
  }
  const double from = alpha_;
  const TimePoint start = Now();
  const double span = seconds * kNanosecondsPerSecond;
  // The timer is invalidated by the next fade, by Close and by the
  // destructor, so it never outlives the window it changes.
  fade_ = Timer::Schedule(kFadeStepSeconds, true, [this, from, target, start, span, done](Timer& t) {
    ui::Ref<Window> hold(this);
    const double progress = std::min(1.0, double(Now() - start) / span);
    SetAlphaValue(from + (target - from) * progress);
    if (progress < 1) return;
    t.Invalidate();
    if (fade_.get() == &t) fade_ = nullptr;
    if (done) done();
  }, kCommonModes);
}

void Window::AddChildWindow(Window* child) {
  if (!child || child == this || !host_ || !child->host_ || child->parent_ == this || overlay_) return;
  ui::Ref<Window> hold(child);
  if (child->parent_) child->parent_->RemoveChildWindow(child);
  children_.push_back(ui::Ref<Window>(child));
  child->parent_ = this;
  if (child->style_ != kBorderlessWindowMask) {
    if (child->IsVisible()) child->OrderFront();
    return;
  }
  // A borderless child becomes an overlay inside this window's content.
  const Rect r = child->ContentRect();
  Application::Shared()->WindowOrderedOut(child);
  if (child->main_) child->SetMain(false);
  child->overlay_ = true;
  child->overlayWanted_ = r.size;
  // A desktop window whose id was asked stays one when made a child: the
  // overlay would keep it, shared between this window's drawing and its own
  // once taken out again. Without the mark Qt lets it go.
  child->host_->setAttribute(Qt::WA_NativeWindow, false);
  child->host_->setParent(host_);
  child->host_->setWindowFlags(Qt::Widget);
  child->host_->setAttribute(Qt::WA_OpaquePaintEvent, child->opaque_);
  child->PlaceOverlay(r.origin, r.size);
  child->UpdateOverlayInputShape();
  child->host_->show();
  child->host_->raise();
}

void Window::RemoveChildWindow(Window* child) {
  if (!child || child->parent_ != this) return;
  ui::Ref<Window> hold(child);
  children_.erase(std::remove_if(children_.begin(), children_.end(), [&](const auto& r) { return r.get() == child; }),
                  children_.end());
  // Back to a desktop window of its own, where it was on the screen.
  const Rect r = child->ContentRect();
  child->parent_ = nullptr;
  if (!child->overlay_ || !child->host_) return;
  const bool visible = child->host_->isVisible();
  child->SetKey(false);
  child->overlay_ = false;
  child->overlayWanted_ = {};
  child->host_->clearMask();
  // While another window is active Qt keeps the overlay as this window's
  // focus child across the move and reads it on this window's next
  // activation, after the overlay may be gone: this window lets go of it
  // while it is still inside.
  child->host_->clearFocus();
  child->host_->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  child->host_->setGeometry(int(r.origin.x), int(MainScreenHeight() - r.origin.y - r.size.height),
                            int(r.size.width), int(r.size.height));
  child->ApplyFlags();
  if (visible) child->OrderFront();
}

bool Window::MakeFirstResponder(Responder* r) {
  if (r == firstResponder_) return true;
  if (r && !r->AcceptsFirstResponder()) return false;
  if (firstResponder_ && !firstResponder_->ResignFirstResponder()) return false;
  firstResponder_ = nullptr;
  if (r && !r->BecomeFirstResponder()) return false;
  // A responder may hand the role on while becoming it (a text field to
  // its field editor); the one it handed to stays.
  if (!firstResponder_) firstResponder_ = r;
  ValidateToolbarNow(this);
  return true;
}

void Window::ViewLeaving(View* view) {
  if (firstResponder_ && firstResponder_ != this) {
    auto* v = dynamic_cast<View*>(firstResponder_);
    if (v && v->IsDescendantOf(view)) firstResponder_ = nullptr;
  }
  if (mouseDownView_ && mouseDownView_->IsDescendantOf(view)) mouseDownView_ = nullptr;
  for (auto& a : view->tracking_) a->inside_ = false;
}

namespace {
// Front to back: the last subview first, a view's subviews before it.
bool PerformKeyEquivalentIn(View* v, const Event& e) {
  if (v->IsHidden()) return false;
  const auto children = v->Subviews();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (PerformKeyEquivalentIn(it->get(), e)) return true;
  return v->PerformKeyEquivalent(e);
}

// Whether a main-menu item's action would act inside w: on w itself, on a
// view of it, or on its sheet.
bool ActsInside(ui::Object* target, const Window* w) {
  if (!target || !w) return false;
  if (target == w) return true;
  if (auto* v = dynamic_cast<View*>(target)) return v->GetWindow() == w;
  return false;
}
}  // namespace

void Window::DeliverKey(const Event& e) {
  ui::Ref<Window> hold(this);
  if (e.type != EventType::FlagsChanged && RootView() && PerformKeyEquivalentIn(ui::Ref<View>(RootView()).get(), e))
    return;
  if (IsClosed()) return;
  Application* app = Application::Shared();
  if (e.type == EventType::KeyDown && app->MainMenu()) {
    // Behind a modal window or a sheet only the items acting inside it
    // fire: a key never saves the document an alert stands in front of.
    const Window* inside = app->ModalWindow() ? app->ModalWindow() : (IsSheet() ? this : nullptr);
    std::function<bool(ui::Object*)> allowed;
    if (inside) allowed = [inside](ui::Object* t) { return ActsInside(t, inside); };
    if (PerformMenuKeyEquivalent(ui::Ref<Menu>(app->MainMenu()).get(), e, allowed)) return;
    if (IsClosed()) return;
  }
  Responder* target = firstResponder_ ? firstResponder_ : this;
  ui::Ref<Responder> keep(target);
  if (e.type == EventType::KeyDown)
    target->KeyDown(e);
  else if (e.type == EventType::KeyUp)
    target->KeyUp(e);
  else
    target->FlagsChanged(e);
}

void Window::DeliverMouse(const Event& e) {
  ui::Ref<Window> hold(this);
  const bool down = e.type == EventType::LeftMouseDown || e.type == EventType::RightMouseDown ||
                    e.type == EventType::OtherMouseDown;
  const bool dragOrUp = e.type == EventType::LeftMouseDragged || e.type == EventType::RightMouseDragged ||
                        e.type == EventType::OtherMouseDragged || e.type == EventType::LeftMouseUp ||
                        e.type == EventType::RightMouseUp || e.type == EventType::OtherMouseUp;
  ui::Ref<View> target;
  if (dragOrUp) {
    target = mouseDownView_;
    // A view that left the window since its mouse down gets nothing.
    if (!target || target->GetWindow() != this) target = nullptr;
  } else if (RootView()) {
    target = RootView()->HitTest(e.locationInWindow);
  }
  if (down) {
    mouseDownView_ = target;
    if (target && target->AcceptsFirstResponder()) MakeFirstResponder(target.get());
  }
  if (e.type == EventType::MouseMoved || dragOrUp)
    UpdateTracking(e.locationInWindow, e.timestamp, dragOrUp && !(e.type == EventType::LeftMouseUp ||
                                                                   e.type == EventType::RightMouseUp ||
                                                                   e.type == EventType::OtherMouseUp));
  if (IsClosed()) return;
  Responder* r = target ? static_cast<Responder*>(target.get()) : this;
  switch (e.type) {
    case EventType::LeftMouseDown: r->MouseDown(e); break;
    case EventType::LeftMouseUp: r->MouseUp(e); break;
    case EventType::LeftMouseDragged: r->MouseDragged(e); break;
    case EventType::RightMouseDown: r->RightMouseDown(e); break;
    case EventType::RightMouseUp: r->RightMouseUp(e); break;
    case EventType::RightMouseDragged: r->RightMouseDragged(e); break;
    case EventType::OtherMouseDown: r->OtherMouseDown(e); break;
    case EventType::OtherMouseUp: r->OtherMouseUp(e); break;
    case EventType::OtherMouseDragged: r->OtherMouseDragged(e); break;
    case EventType::ScrollWheel: r->ScrollWheel(e); break;
    case EventType::MouseMoved: break;
    default: break;
  }
  if (e.type == EventType::LeftMouseUp || e.type == EventType::RightMouseUp || e.type == EventType::OtherMouseUp)
    mouseDownView_ = nullptr;
}

void Window::SendEvent(const Event& e) {
  if (IsClosed()) return;
  // While a window is modal, the others (and their overlays) get no input.
  const bool pressed = e.type == EventType::LeftMouseDown || e.type == EventType::RightMouseDown ||
                       e.type == EventType::OtherMouseDown || e.type == EventType::KeyDown;
  Application* app = Application::Shared();
  const Window* modal = app->ModalWindow();
  if (modal) {
    const Window* root = this;
    while (root->parent_ && root != modal) root = root->parent_;
    // A modal window's sheet takes its input too.
    const Window* sheetOwner = sheetParent_;
    if (root != modal && this != modal && sheetOwner != modal) {
      if (pressed) app->Beep();
      return;
    }
  }
  // Behind an attached sheet a window takes no input.
  if (sheet_ && !sheet_->IsClosed()) {
    if (pressed) app->Beep();
    return;
  }
  ui::Ref<Window> hold(this);
  switch (e.type) {
    case EventType::KeyDown: case EventType::KeyUp: case EventType::FlagsChanged: DeliverKey(e); break;
    default: DeliverMouse(e); break;
  }
  ValidateToolbarNow(this);
}

Point Window::MouseLocationOutsideOfEventStream() const {
  return ConvertPointFromScreen(Event::MouseLocation());
}

double Window::BackingScaleFactor() const { return host_ ? host_->Ratio() : 1; }

std::string Window::ToolTipAt(Point pointInWindow) const {
  for (const View* v = RootView() ? RootView()->HitTest(pointInWindow) : nullptr; v; v = v->Superview())
    if (!v->ToolTip().empty()) return v->ToolTip();
  return {};
}

Point Window::ConvertPointToScreen(Point p) const {
  const Rect r = ContentRect();
  return {p.x + r.origin.x, p.y + r.origin.y};
}
Point Window::ConvertPointFromScreen(Point p) const {
  const Rect r = ContentRect();
  return {p.x - r.origin.x, p.y - r.origin.y};
}

namespace {
// A hidden subtree is not drawn, so what it asked for stays asked for: it
// must not make every paint draw the window again.
bool AnyNeedsDisplay(const View* v) {
  if (v->IsHidden()) return false;
  if (v->NeedsDisplay()) return true;
  for (const auto& s : v->Subviews())
    if (AnyNeedsDisplay(s.get())) return true;
  return false;
}
}  // namespace

bool Window::KeepsSurface() const { return overlay_ || !opaque_ || (host_ && host_->keepSurface); }

void Window::DisplayIfNeeded() {
  if (!host_ || !RootView()) return;
  if (KeepsSurface()) {
    DrawSurfaceIfNeeded();
    return;
  }
  if (AnyNeedsDisplay(RootView())) DrawNow();
}

// Into the backing store where the desktop shows the window; else (hidden,
// or inside a paint) into a surface, which the next paint into the store
// lets go.
void Window::DrawNow() {
  const uint64_t before = host_->framesDrawn;
  host_->repaint();
  if (host_->framesDrawn == before) DrawSurface();
}

void Window::PresentedPixelsChanged() {
  if (KeepsSurface()) {
    Display();
  } else if (host_) {
    host_->update();
  }
}

void Window::Display() {
  if (!host_ || !RootView()) return;
  // A LockFocus drawing kept in the surface goes: a display draws over it.
  host_->keepSurface = false;
  if (KeepsSurface()) {
    if (DrawSurface()) host_->update();
    return;
  }
  host_->surface = QImage();
  DrawNow();
}

bool Window::DrawSurfaceIfNeeded() {
  if (!host_ || !RootView()) return false;
  if (host_->surface.size() == host_->SurfaceSize() && !AnyNeedsDisplay(RootView())) return false;
  return DrawSurface();
}

bool Window::DrawSurface() {
  if (!host_ || !RootView()) return false;
  const QSize want = host_->SurfaceSize();
  if (want.isEmpty()) return false;
  if (host_->surface.size() != want) host_->surface = QImage(want, QImage::Format_ARGB32_Premultiplied);
  host_->DrawViews(host_->surface, QRegion());
  UpdateOverlayInputShape();
  return true;
}

// A desktop passes a click on the clear pixels of a non-opaque window to
// what lies below; an overlay is a widget inside its parent, so its shape
// is limited to the pixels it drew. The widget then takes the pointer only
// there (and paints nothing outside, where it drew nothing anyway).
void Window::UpdateOverlayInputShape() {
  if (!host_) return;
  if (!overlay_ || opaque_ || host_->surface.isNull()) {
    if (!host_->mask().isEmpty()) host_->clearMask();
    return;
  }
  const QImage& s = host_->surface;
  const double ratio = BackingScaleFactor() > 0 ? BackingScaleFactor() : 1.0;
  const int w = std::min(host_->width(), int(std::floor(s.width() / ratio)));
  const int h = std::min(host_->height(), int(std::floor(s.height() / ratio)));
  std::vector<QRect> runs;
  // One band per row of points: a point is inside when any device pixel
  // of it is not fully clear.
  const auto drawn = [&](int x, int y) {
    const int x0 = int(std::floor(x * ratio)), y0 = int(std::floor(y * ratio));
    const int x1 = std::max(x0 + 1, std::min(s.width(), int(std::floor((x + 1) * ratio))));
    const int y1 = std::max(y0 + 1, std::min(s.height(), int(std::floor((y + 1) * ratio))));
    for (int dy = y0; dy < y1; ++dy) {
      const auto* line = reinterpret_cast<const QRgb*>(s.constScanLine(dy));
      for (int dx = x0; dx < x1; ++dx)
        if (qAlpha(line[dx]) != 0) return true;
    }
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      if (!drawn(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && drawn(x, y)) ++x;
      runs.emplace_back(start, y, x - start, 1);
    }
  QRegion shape;
  if (!runs.empty()) shape.setRects(runs.data(), int(runs.size()));
  // A surface that drew nothing at all keeps the whole rectangle: an
  // empty mask would mean no mask.
  if (shape.isEmpty()) shape = QRegion(0, 0, std::max(1, w), std::max(1, h));
  if (host_->mask() != shape) host_->setMask(shape);
}

std::vector<uint32_t> Window::GrabPixels(int* width, int* height) const {
  std::vector<uint32_t> out;
  *width = *height = 0;
  if (!host_) return out;
  // A window that draws into the backing store alone draws its views for
  // the grab into a surface that goes again.
  auto* self = const_cast<Window*>(this);
  self->DrawSurfaceIfNeeded();
  const QImage& s = host_->surface;
  if (!s.isNull()) {
    *width = s.width();
    *height = s.height();
    out.resize(size_t(s.width()) * size_t(s.height()));
    for (int y = 0; y < s.height(); ++y)
      std::memcpy(&out[size_t(y) * size_t(s.width())], s.constScanLine(y), size_t(s.width()) * 4);
  }
  if (!KeepsSurface()) host_->surface = QImage();
  return out;
}

bool Window::GrabToPNG(const std::string& path) const {
  if (!host_) return false;
  auto* self = const_cast<Window*>(this);
  self->DrawSurfaceIfNeeded();
  const bool saved = !host_->surface.isNull() && host_->surface.save(QString::fromStdString(path), "PNG");
  if (!KeepsSurface()) host_->surface = QImage();
  return saved;
}

namespace {
void CollectTracking(View* v, std::vector<std::pair<View*, TrackingArea*>>* out) {
  for (auto& a : v->TrackingAreas()) out->push_back({v, a.get()});
  for (auto& s : v->Subviews()) CollectTracking(s.get(), out);
}
void CollectCursorRects(View* v, Point base, CursorKind* kind, bool* found) {
  if (v->IsHidden()) return;
  for (const auto& cr : v->CursorRects())
    if (PointInRect(v->ConvertPointFromView(base, nullptr), cr.rect)) {
      *kind = cr.kind;
      *found = true;
    }
  for (auto& s : v->Subviews()) CollectCursorRects(s.get(), base, kind, found);
}
}  // namespace

void Window::UpdateTracking(Point at, double timestamp, bool dragging) {
  if (!RootView()) return;
  ui::Ref<Window> hold(this);
  std::vector<std::pair<View*, TrackingArea*>> areas;
  CollectTracking(RootView(), &areas);
  std::vector<ui::Ref<ui::Object>> keep;
  for (auto& [v, a] : areas) {
    keep.emplace_back(v);
    keep.emplace_back(a);
  }
  const bool moved = !(at == lastMouse_);
  lastMouse_ = at;
  for (auto& [v, a] : areas) {
    if (IsClosed()) return;
    if (a->view_ != v || v->GetWindow() != this) continue;
    const unsigned o = a->options_;
    // An area is active while any of the conditions its options name holds.
    const bool active = (o & kTrackingActiveAlways) || (o & kTrackingActiveInActiveApp) ||
                        ((o & kTrackingActiveInKeyWindow) && key_) ||
                        ((o & kTrackingActiveWhenFirstResponder) && firstResponder_ == v);
    const bool live = active && !(dragging && !(o & kTrackingEnabledDuringMouseDrag));
    const Rect r = (o & kTrackingInVisibleRect) ? v->VisibleRect() : a->rect_;
    const bool inside = !v->IsHiddenOrHasHiddenAncestor() && PointInRect(v->ConvertPointFromView(at, nullptr), r);
    Responder* owner = a->owner_ ? a->owner_ : v;
    Event e = Event::MouseEvent(EventType::MouseEntered, at, Event::CurrentModifierFlags(), timestamp, this, 0);
    e.userData = a->userData_;
    if (!live) {
      // Inactive areas forget the pointer, so it enters again later.
      a->inside_ = inside && (o & kTrackingAssumeInside);
      continue;
    }
    if (inside && !a->inside_) {
      a->inside_ = true;
      if (o & kTrackingMouseEnteredAndExited) owner->MouseEntered(e);
      if (o & kTrackingCursorUpdate) {
        e.type = EventType::CursorUpdate;
        owner->CursorUpdate(e);
      }
    } else if (!inside && a->inside_) {
      a->inside_ = false;
      e.type = EventType::MouseExited;
      if (o & kTrackingMouseEnteredAndExited) owner->MouseExited(e);
    } else if (inside && moved && (o & kTrackingMouseMoved)) {
      e.type = EventType::MouseMoved;
      owner->MouseMoved(e);
    }
  }
  // Cursor rectangles: the frontmost one under the pointer, else the arrow.
  CursorKind kind = CursorKind::Arrow;
  bool found = false;
  if (!IsClosed()) CollectCursorRects(RootView(), at, &kind, &found);
  if (found)
    Cursor::Set(kind);
  else if (cursorFromRect_)
    Cursor::Set(CursorKind::Arrow);
  cursorFromRect_ = found;
}

namespace {
void ResetRects(View* v) {
  v->DiscardCursorRects();
  v->ResetCursorRects();
  for (auto& s : v->Subviews()) ResetRects(s.get());
}
}  // namespace

void Window::InvalidateCursorRects() {
  if (RootView()) ResetRects(RootView());
}

}  // namespace pk
