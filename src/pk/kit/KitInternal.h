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
  // Device pixels (content size × ratio), drawn by Window::Display.
  QImage surface;
  ClickCounter clicks;

  double Ratio() const;
  Point ToBase(QPointF local) const;

 protected:
  void paintEvent(QPaintEvent*) override;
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
