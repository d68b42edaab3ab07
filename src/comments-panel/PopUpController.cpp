// The pop-up note's controller: fills the note, places it beside its
// annotation with the pointer towards it, keeps it on the screen and with
// the page while the view scrolls, and passes the note's buttons on.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PopUpNote.h"
#include "ReviewPanel.h"
#include "pk/Responder.h"
#include "pk/Value.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "ui/CommandManagerMac.h"
#include "ui/DocumentViewController.h"
#include "ui/MainWindowController.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

const uint32_t kActiveMainWindowControllerAtom = SL::AtomOf("CommandGetActiveMainWindowController");
constexpr double kHalf = 0.5;
constexpr int kUnknownPosition = -1;

// The delta of a notice as a whole number; what is not a number, or does
// not fit, is no motion.
int Whole(const pk::Dictionary* info, const char* key) {
  const auto value = info ? info->Number(key) : std::nullopt;
  if (!value || !std::isfinite(*value) || std::fabs(*value) > INT32_MAX) return 0;
  return static_cast<int>(*value);
}

MainWindowController* ActiveMainWindowController() {
  CommandManagerMac* global = GetGlobalCommandManager();
  if (!global) return nullptr;
  ui::Ref<ui::Object> result = global->ExecuteCommandByClassName(kActiveMainWindowControllerAtom, nullptr);
  return dynamic_cast<MainWindowController*>(result.get());
}

}  // namespace

PopUpEdgeFit FitPopUpToScreen(double x, double width, double left, double right) {
  const double half = kHalf * width;
  const int ix = static_cast<int>(x);
  if (half > std::abs(ix) && x < 0) return {left, ix};
  if (x + width > right) {
    int d = static_cast<int>(x + width - right);
    if (d > half) d = static_cast<int>(d - half);
    return {right - width, d};
  }
  return {x, 0};
}

int PopUpScrollStep(int delta, int position, int* remembered) {
  if (delta == 0) return 0;
  if (position <= 0) {
    const int step = *remembered;
    *remembered = 0;
    return step;
  }
  if (*remembered == kUnknownPosition) {
    *remembered = position;
    return 0;
  }
  if (*remembered == position) return 0;
  const int step = *remembered - position;
  *remembered = position;
  return step;
}

AnnotationPopUpPanelController::AnnotationPopUpPanelController() : ui::Object(ui::Object::RootClass()) {}

AnnotationPopUpPanelController::~AnnotationPopUpPanelController() { deinitialize(); }

ui::Ref<AnnotationPopUpPanelController> AnnotationPopUpPanelController::Create() {
  return ui::Ref<AnnotationPopUpPanelController>::Adopt(new AnnotationPopUpPanelController());
}

void AnnotationPopUpPanelController::initialize() {
  if (!observing_) {
    wheelToken_ = pk::NotificationCenter::Default().AddObserver(kPDFViewOnWheelScrolled, nullptr,
                                                               [this](const pk::Notification& n) {
                                                                 const pk::Dictionary* info = n.UserInfo();
                                                                 onWheelScrolled(Whole(info, "deltaX"),
                                                                                 Whole(info, "deltaY"),
                                                                                 Whole(info, "position"));
                                                               });
    observing_ = true;
  }
  isShow_ = false;
  if (!panel_) {
    panel_ = AnnotationPopUpPanel::Create();
    panel_->initialize();
    panel_->setAnnotationPopUpPanelDelegate(this);
    panel_->SetDelegate(this);
  }
}

void AnnotationPopUpPanelController::deinitialize() {
  if (panel_) {
    closePopUp();
    panel_->setAnnotationPopUpPanelDelegate(nullptr);
    panel_->SetDelegate(nullptr);
    panel_->deinitialize();
    if (!panel_->IsClosed()) panel_->Close();
    panel_ = nullptr;
  }
  if (observing_) pk::NotificationCenter::Default().RemoveObserver(wheelToken_);
  observing_ = false;
}

bool AnnotationPopUpPanelController::triangleAtTop(pk::Point cursor) const {
  const double h = panel_ ? panel_->Frame().size.height : 0;
  return cursor.y - h < 0;
}

pk::Point AnnotationPopUpPanelController::anchorInView(pk::View* view, pk::Point cursor) const {
  // The cursor counts down from the view's top; the note's top-left
  // corner stands at it, or a note's height above it when it stands over
  // its anchor.
  const double h = panel_ ? panel_->Frame().size.height : 0;
  double y = view->IsFlipped() ? cursor.y : view->Bounds().size.height - cursor.y;
  if (!triangleAtTop(cursor)) y += view->IsFlipped() ? -h : h;
  return {cursor.x, y};
}

pk::Point AnnotationPopUpPanelController::toScreen(pk::View* view, pk::Point point) {
  if (!view) return {0, 0};
  const pk::Point w = view->ConvertPointToView(point, nullptr);
  pk::Window* window = view->GetWindow();
  return window ? window->ConvertPointToScreen(w) : pk::Point{0, 0};
}

void AnnotationPopUpPanelController::keepOnScreen(pk::Point topLeft, pk::Window* main) {
  if (!panel_) return;
  const double width = panel_->Frame().size.width;
  const pk::Rect visible = panel_->VisibleFrame();
  double right = visible.size.width;
  if (main && main->IsFullScreen()) right = main->Frame().size.width;
  const PopUpEdgeFit fit = FitPopUpToScreen(topLeft.x, width, visible.origin.x, right);
  panel_->setTriangelXCenterOffset(fit.triangleOffset);
  panel_->setFrameTopLeftPoint({fit.x, topLeft.y});
}

void AnnotationPopUpPanelController::openPopUpWithContext(AnnotationPopUpPanelContext r) {
  if (isShow_ || !r.pdfDrawView) return;
  previousScrollPosVert_ = previousScrollPosHoriz_ = kUnknownPosition;
  AnnotationPopUpPanel* p = panel_.get();
  if (!p) return;
  const pk::Rect f = p->Frame();
  AnnotationPopUpView* v = p->popUpView();
  if (!v) return;
  p->setCurrentTitleColor(r.color);
  p->setAnnotationContentString(r.contents);
  p->setAuthor(r.title);
  p->setDate(r.date);
  p->setEditableCommentsTextView(!r.lockEditMode);
  p->setEnabledBtn(!r.lockEditMode, kPopUpDeleteButton);
  p->setEnabledBtn(r.previousEnabled, kPopUpPreviousButton);
  p->setEnabledBtn(r.nextEnabled, kPopUpNextButton);
  v->setDrawTriangelAtTop(triangleAtTop(r.cursorPos));
  const pk::Point a = anchorInView(r.pdfDrawView, r.cursorPos);
  const pk::Point s = toScreen(r.pdfDrawView, a);
  // The draw view's conversion already counts the left side bar, whose
  // width the record carries as leftOffset.
  const pk::Point t{s.x - kHalf * f.size.width, s.y};
  p->setFrameTopLeftPoint(t);
  p->initializeBeforeShowing();
  // Activating an application that is already active would, on a
  // desktop, hand the key status back to the main window a moment later
  // and close the note at once.
  if (pk::Application* app = pk::Application::Shared(); !app->IsActive()) app->Activate(false);
  pk::Window* m = r.pdfDrawView->GetWindow();
  keepOnScreen(t, m);
  // Placed while still a window of its own, then made an overlay of the
  // main window where it stands, so that it moves with the window.
  if (m) m->AddChildWindow(p);
  p->MakeKeyAndOrderFront();
  p->update();
  isShow_ = true;
  ++shownChanges_;
}

void AnnotationPopUpPanelController::closePopUp() {
  if (!isShow_) return;
  isShow_ = false;
  ++shownChanges_;
  if (!panel_) return;
  contentString_ = panel_->getAnnotationContentString();
  // Hidden while still inside its window: taken out of it first, the note
  // would show for a moment as a desktop window of its own, which the
  // window manager may activate, and the keys would not come back.
  panel_->close();
  if (pk::Window* parent = panel_->ParentWindow()) {
    parent->RemoveChildWindow(panel_.get());
    pk::Application* app = pk::Application::Shared();
    if (parent->IsVisible() && !parent->IsMainWindow() && !app->MainWindow()) {
      parent->MakeKeyAndOrderFront();
    } else if (parent->IsVisible() && !app->KeyWindow()) {
      // The note shared its window's desktop window: the keys go back to
      // that window, or they would reach nobody.
      parent->MakeKeyWindow();
    }
  }
  previousScrollPosVert_ = previousScrollPosHoriz_ = kUnknownPosition;
}

std::u16string AnnotationPopUpPanelController::getContentString() {
  if (isShow_ && panel_) contentString_ = panel_->getAnnotationContentString();
  return contentString_;
}

void AnnotationPopUpPanelController::setContentString(const std::u16string& text) {
  if (!isShow_ || !panel_) return;
  contentString_ = text;
  panel_->setAnnotationContentString(text);
  panel_->setAnnotationContent(text);
}

void AnnotationPopUpPanelController::clear() {
  contentString_.clear();
  if (!panel_) return;
  panel_->setAnnotationContentString(u"");
  panel_->setAuthor(u"");
  panel_->setDate(u"");
}

void AnnotationPopUpPanelController::setPopupAnnotationColor(std::optional<pk::Color> color) {
  if (panel_) panel_->setCurrentTitleColor(color);
}

void AnnotationPopUpPanelController::onWheelScrolled(int dx, int dy, int pos) {
  if (!isShow_ || !panel_) return;
  MainWindowController* c = ActiveMainWindowController();
  if (!c) {
    onClosePress(nullptr);
    return;
  }
  MainWindow* mw = c->getMainWindow();
  if (!mw) {
    onClosePress(nullptr);
    return;
  }
  dx = PopUpScrollStep(dx, pos, &previousScrollPosVert_);
  dy = PopUpScrollStep(dy, pos, &previousScrollPosHoriz_);
  const pk::Rect pf = panel_->Frame();
  double nx = pf.origin.x + dx, ny = pf.origin.y - dy;
  const pk::Rect mf = mw->Frame();
  pk::View* d = c->getMainSplitView() ? c->getMainSplitView()->getSubView(MainSplitView::kCentre) : nullptr;
  if (!d) d = mw->ContentView();
  const pk::Rect df = d ? d->Frame() : pk::Rect{};
  AnnotationPopUpView* v = panel_->popUpView();
  if (dy != 0) {
    const double h = pf.size.height;
    if (ny < mf.origin.y) {
      if (v && v->isDrawTriangelAtTop()) {
        v->setDrawTriangelAtTop(false);
        ny += h;
      } else {
        onClosePress(nullptr);
        return;
      }
    } else if (ny + h > mf.origin.y + df.size.height) {
      if (v && v->isDrawTriangelAtTop()) {
        onClosePress(nullptr);
        return;
      }
      if (v) v->setDrawTriangelAtTop(true);
      ny -= h;
    }
  }
  if (dx != 0) {
    const double w = pf.size.width, half = kHalf * w;
    const pk::Rect vs = panel_->VisibleFrame();
    if (df.origin.x + mf.origin.x > nx + half || nx - half > mf.origin.x + df.size.width || nx < 0 ||
        w + nx > vs.size.width) {
      onClosePress(nullptr);
      return;
    }
  }
  panel_->SetFrameOrigin({nx, ny});
  panel_->update();
}

// A save that fails leaves the note open with the typed text: the close
// that would follow it is not reached.
void AnnotationPopUpPanelController::Forward(void (AnnotationPopUpPanelControllerDelegate::*call)()) {
  if (!delegate_) return;
  try {
    (delegate_->*call)();
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "OrloPDF: the note could not be saved: %s\n",
                 conv::details::w2utf_conv(e.GetMessage()).str().c_str());
  }
}

void AnnotationPopUpPanelController::onDeletePress(ui::Object*) {
  Forward(&AnnotationPopUpPanelControllerDelegate::onDeletePress);
}
void AnnotationPopUpPanelController::onNextAnnotationPress(ui::Object*) {
  Forward(&AnnotationPopUpPanelControllerDelegate::onNextAnnotationPress);
}
void AnnotationPopUpPanelController::onPreviousAnnotationPress(ui::Object*) {
  Forward(&AnnotationPopUpPanelControllerDelegate::onPreviousAnnotationPress);
}
void AnnotationPopUpPanelController::onClosePress(ui::Object*) {
  Forward(&AnnotationPopUpPanelControllerDelegate::onClosePress);
}
void AnnotationPopUpPanelController::onReplyPress(ui::Object*) {
  Forward(&AnnotationPopUpPanelControllerDelegate::onReplyPress);
}
void AnnotationPopUpPanelController::onPressSaveContext() {
  Forward(&AnnotationPopUpPanelControllerDelegate::onPressSaveContext);
}

}  // namespace UI
