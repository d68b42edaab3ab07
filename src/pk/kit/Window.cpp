#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "KitInternal.h"
#include "pk/Window.h"

namespace pk {

namespace {
int gNextWindowNumber = 1;
// Surfaces are capped, whatever a frame says.
constexpr int kMaxSurfaceExtent = 16384;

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

void WindowHost::paintEvent(QPaintEvent*) {
  if (!owner) return;
  owner->DisplayIfNeeded();
  QPainter p(this);
  if (!surface.isNull()) p.drawImage(QPointF(0, 0), surface);
}

void WindowHost::mousePressEvent(QMouseEvent* e) {
  if (!owner) return;
  const Point at = ToBase(e->position());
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
    } else if (k >= Qt::Key_Space && k < Qt::Key_A) {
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
  // A plain view gets committed text as one key down per character (a
  // character outside the basic plane stays one character).
  const std::u16string text = e->commitString().toStdU16String();
  for (size_t i = 0; i < text.size() && !owner->IsClosed();) {
    const size_t n = (QChar::isHighSurrogate(text[i]) && i + 1 < text.size()) ? 2 : 1;
    const std::u16string one = text.substr(i, n);
    owner->SendEvent(Event::KeyEvent(EventType::KeyDown, owner->MouseLocationOutsideOfEventStream(), 0,
                                     Application::Uptime(), owner, one, one, false, kUnknownKeyCode));
    i += n;
  }
  e->accept();
}

void WindowHost::leaveEvent(QEvent*) {
  if (owner) owner->UpdateTracking({-1e9, -1e9}, Application::Uptime(), false);
}

void WindowHost::resizeEvent(QResizeEvent*) {
  if (!owner || !owner->ContentView()) return;
  owner->ContentView()->SetFrame({{0, 0}, {double(width()), double(height())}});
}

void WindowHost::focusInEvent(QFocusEvent*) {
  if (owner) owner->SetKey(true);
}
void WindowHost::focusOutEvent(QFocusEvent*) {
  if (owner) owner->SetKey(false);
}

bool WindowHost::event(QEvent* e) {
  // Shortcuts are never Qt's: every key goes the kit's way.
  if (e->type() == QEvent::ShortcutOverride) {
    e->accept();
    return true;
  }
  if (e->type() == QEvent::WindowActivate && owner) owner->SetKey(true);
  if (e->type() == QEvent::WindowDeactivate && owner) owner->SetKey(false);
  if (e->type() == QEvent::ScreenChangeInternal && owner) owner->Display();
  return QWidget::event(e);
}

// ---- Window ----

Window::Window() : number_(gNextWindowNumber++) {}

Window::~Window() {
  if (content_) content_->SetWindowRecursive(nullptr);
  if (host_) {
    host_->owner = nullptr;
    delete host_;
  }
}

ui::Ref<Window> Window::Create(Rect contentRect) {
  Application* app = Application::Shared();
  auto w = ui::Ref<Window>::Adopt(new Window());
  w->host_ = new WindowHost(w.get());
  w->SetNextResponder(app);
  const double sh = MainScreenHeight();
  const auto sane = [](double v, double lo) { return std::isfinite(v) ? std::clamp(v, lo, View::kMaxViewExtent) : lo; };
  const int width = int(sane(contentRect.size.width, 1));
  const int height = int(sane(contentRect.size.height, 1));
  const int x = int(sane(contentRect.origin.x, -View::kMaxViewExtent));
  const int top = int(sh - sane(contentRect.origin.y, -View::kMaxViewExtent) - height);
  w->host_->setGeometry(x, top, width, height);
  auto content = ui::Ref<View>::Adopt(new View({{0, 0}, {double(width), double(height)}}));
  w->SetContentView(content.get());
  app->windows_.push_back(w);
  return w;
}

void Window::SetContentView(View* view) {
  if (content_) {
    content_->SetWindowRecursive(nullptr);
    content_->SetNextResponder(nullptr);
  }
  content_ = view;
  if (!view) return;
  view->RemoveFromSuperview();
  const Rect r = ContentRect();
  view->SetFrame({{0, 0}, r.size});
  view->SetNextResponder(this);
  view->SetWindowRecursive(this);
  view->SetNeedsDisplay(true);
}

Rect Window::ContentRect() const {
  if (!host_) return {};
  const QRect g = host_->geometry();
  return {{double(g.x()), MainScreenHeight() - g.y() - g.height()}, {double(g.width()), double(g.height())}};
}

void Window::SetContentSize(Size size) {
  if (!host_) return;
  const auto sane = [](double v) { return std::isfinite(v) ? std::clamp(v, 1.0, View::kMaxViewExtent) : 1.0; };
  host_->resize(int(sane(size.width)), int(sane(size.height)));
  if (content_) content_->SetFrame({{0, 0}, {double(host_->width()), double(host_->height())}});
}

void Window::SetFrameOrigin(Point o) {
  if (!host_ || !std::isfinite(o.x) || !std::isfinite(o.y)) return;
  host_->move(int(o.x), int(MainScreenHeight() - o.y - host_->height()));
}

void Window::SetTitle(std::string title) {
  title_ = std::move(title);
  if (host_) host_->setWindowTitle(QString::fromStdString(title_));
}

void Window::MakeKeyAndOrderFront() {
  if (!host_) return;
  host_->show();
  host_->raise();
  host_->activateWindow();
  host_->setFocus();
  // The offscreen platform and some window managers never activate:
  // ordering a window front makes it the key window in any case.
  SetKey(true);
}

void Window::OrderOut() {
  if (!host_) return;
  host_->hide();
  SetKey(false);
}

bool Window::IsVisible() const { return host_ && host_->isVisible(); }
bool Window::IsKeyWindow() const { return key_; }

void Window::SetKey(bool key) {
  Application* app = Application::Shared();
  if (key) {
    if (app->key_ && app->key_ != this) app->key_->key_ = false;
    app->key_ = this;
  } else if (app->key_ == this) {
    app->key_ = nullptr;
  }
  key_ = key;
}

void Window::Close() {
  if (!host_) return;
  ui::Ref<Window> hold(this);
  SetKey(false);
  if (content_) content_->SetWindowRecursive(nullptr);
  mouseDownView_ = nullptr;
  firstResponder_ = nullptr;
  host_->owner = nullptr;
  host_->hide();
  host_->deleteLater();
  host_ = nullptr;
  auto& list = Application::Shared()->windows_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == this; }), list.end());
}

bool Window::MakeFirstResponder(Responder* r) {
  if (r == firstResponder_) return true;
  if (r && !r->AcceptsFirstResponder()) return false;
  if (firstResponder_ && !firstResponder_->ResignFirstResponder()) return false;
  firstResponder_ = nullptr;
  if (r && !r->BecomeFirstResponder()) return false;
  firstResponder_ = r;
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
}  // namespace

void Window::DeliverKey(const Event& e) {
  ui::Ref<Window> hold(this);
  if (e.type != EventType::FlagsChanged && content_ && PerformKeyEquivalentIn(ui::Ref<View>(content_).get(), e))
    return;
  if (IsClosed()) return;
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
  } else if (content_) {
    target = content_->HitTest(e.locationInWindow);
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
  switch (e.type) {
    case EventType::KeyDown: case EventType::KeyUp: case EventType::FlagsChanged: DeliverKey(e); break;
    default: DeliverMouse(e); break;
  }
}

Point Window::MouseLocationOutsideOfEventStream() const {
  return ConvertPointFromScreen(Event::MouseLocation());
}

double Window::BackingScaleFactor() const { return host_ ? host_->Ratio() : 1; }

Point Window::ConvertPointToScreen(Point p) const {
  const Rect r = ContentRect();
  return {p.x + r.origin.x, p.y + r.origin.y};
}
Point Window::ConvertPointFromScreen(Point p) const {
  const Rect r = ContentRect();
  return {p.x - r.origin.x, p.y - r.origin.y};
}

namespace {
bool AnyNeedsDisplay(const View* v) {
  if (v->NeedsDisplay()) return true;
  for (const auto& s : v->Subviews())
    if (AnyNeedsDisplay(s.get())) return true;
  return false;
}
}  // namespace

void Window::DisplayIfNeeded() {
  if (!host_ || !content_) return;
  const double ratio = BackingScaleFactor();
  const QSize want(std::clamp(int(std::floor(host_->width() * ratio)), 0, kMaxSurfaceExtent),
                   std::clamp(int(std::floor(host_->height() * ratio)), 0, kMaxSurfaceExtent));
  if (host_->surface.size() != want || AnyNeedsDisplay(content_.get())) Display();
}

void Window::Display() {
  if (!host_ || !content_) return;
  const double ratio = BackingScaleFactor();
  const int w = std::clamp(int(std::floor(host_->width() * ratio)), 0, kMaxSurfaceExtent);
  const int h = std::clamp(int(std::floor(host_->height() * ratio)), 0, kMaxSurfaceExtent);
  if (w == 0 || h == 0) return;
  if (host_->surface.size() != QSize(w, h)) host_->surface = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  host_->surface.fill(Qt::white);
  PainterHost painterHost;
  QPainter painter(&host_->surface);
  painterHost.painter = &painter;
  {
    GraphicsContext context(&painterHost, true, ratio);
    ui::Ref<View> root(content_);
    root->DisplayIn(context);
  }
  painter.end();
  host_->update();
}

std::vector<uint32_t> Window::GrabPixels(int* width, int* height) const {
  std::vector<uint32_t> out;
  *width = *height = 0;
  if (!host_) return out;
  const_cast<Window*>(this)->DisplayIfNeeded();
  const QImage& s = host_->surface;
  if (s.isNull()) return out;
  *width = s.width();
  *height = s.height();
  out.resize(size_t(s.width()) * size_t(s.height()));
  for (int y = 0; y < s.height(); ++y)
    std::memcpy(&out[size_t(y) * size_t(s.width())], s.constScanLine(y), size_t(s.width()) * 4);
  return out;
}

bool Window::GrabToPNG(const std::string& path) const {
  if (!host_) return false;
  const_cast<Window*>(this)->DisplayIfNeeded();
  return !host_->surface.isNull() && host_->surface.save(QString::fromStdString(path), "PNG");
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
  if (!content_) return;
  ui::Ref<Window> hold(this);
  std::vector<std::pair<View*, TrackingArea*>> areas;
  CollectTracking(content_.get(), &areas);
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
  if (!IsClosed()) CollectCursorRects(content_.get(), at, &kind, &found);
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
  if (content_) ResetRects(content_.get());
}

}  // namespace pk
