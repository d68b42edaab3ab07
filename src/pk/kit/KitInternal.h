// The Qt side of the kit's seam: only the kit's own sources include this.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "pk/Event.h"
#include "pk/Graphics.h"
#include "pk/Window.h"

namespace pk {

struct PainterHost {
  QPainter* painter = nullptr;
};

// The desktop window behind a pk::Window: it shows the window's surface
// and turns Qt's input into the kit's events.
struct WindowHost : public QWidget {
  explicit WindowHost(Window* owner);
  ~WindowHost() override;
  Window* owner;
  // Device pixels (content size × ratio). Overlays and translucent windows
  // always draw here. An opaque top-level window draws straight into the
  // desktop's backing store; it has this only while a view's LockFocus
  // drawing is shown (keepSurface) or when its views drew where the store
  // could not take them, until a paint goes into the store again.
  QImage surface;
  bool keepSurface = false;
  // Counts the view tree's drawings, wherever they went.
  uint64_t framesDrawn = 0;
  ClickCounter clicks;

  double Ratio() const;
  Point ToBase(QPointF local) const;
  // The content in device pixels: the size the window's pixels have.
  QSize SurfaceSize() const;
  // Draws the window's view tree over `into` (of the surface's size), inside
  // `clip` (device pixels) unless it is empty.
  void DrawViews(QImage& into, const QRegion& clip);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void leaveEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;

 private:
  bool PaintIntoBackingStore(const QRegion& region);
};

ModifierFlags ModifierFlagsFromQt(Qt::KeyboardModifiers m);
// The main screen's height in points: the flip between Qt's screen
// coordinates and the kit's.
double MainScreenHeight();
void ApplyCursorToWidgets();
// Assistive technologies see windows and their controls (once, after the
// application object).
void InstallAccessibility();
// The main screen goes to the drawing library's preferences now and on every
// change of its geometry, physical size or of the primary screen (once,
// after the application object).
void WatchMainScreen();
// The folder of the running program (the bundle's bin).
std::string ExecutableFolder();
// Validates the window's toolbar items, as after each event (Toolbar.cpp).
void ValidateToolbarNow(Window* w);

}  // namespace pk
