#include <QWindow>
#include <algorithm>
#include <cmath>

#include "KitInternal.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"

namespace pk {

struct Application::ModalSession {
  ui::Ref<Window> window;
  int code = kModalResponseContinue;
  bool stopped = false;
  // Run by RunModalForWindow: its stop ends a nested run of the loop.
  bool running = false;
};

namespace {
bool OnMainThread(const char* call) {
  if (IsMainThread()) return true;
  Log(std::string(call) + " called off the main thread is refused");
  return false;
}

// Qt's modality keeps the desktop's input away from the other windows; it
// is taken only by a hidden window, so a shown one is hidden for the change.
void SetQtModality(Window* w, Qt::WindowModality modality) {
  QWidget* h = w->Host();
  if (!h || h->windowModality() == modality) return;
  const bool visible = h->isVisible();
  if (visible) h->hide();
  h->setWindowModality(modality);
  if (visible) h->show();
}

// The desktop keeps a modal window above its owner (WM_TRANSIENT_FOR). An
// overlay is drawn inside its parent's desktop window and has none to keep:
// asking its id would give it one, which the parent's drawing and, once the
// overlay is taken out, its own would then share.
void SetTransientFor(Window* w, Window* owner) {
  if (!owner || owner == w || !w->Host() || !owner->Host() || owner->IsOverlay() || w->IsOverlay()) return;
  w->Host()->winId();
  owner->Host()->winId();
  if (w->Host()->windowHandle() && owner->Host()->windowHandle())
    w->Host()->windowHandle()->setTransientParent(owner->Host()->windowHandle());
}
}  // namespace

Application::ModalSession* Application::BeginModalSessionForWindow(Window* window) {
  if (!OnMainThread("beginModalSessionForWindow")) return nullptr;
  if (!window || window->IsClosed()) return nullptr;
  auto* s = new ModalSession();
  s->window = ui::Ref<Window>(window);
  Window* owner = main_ && main_ != window ? main_ : (key_ && key_ != window ? key_ : nullptr);
  sessions_.push_back(s);
  modal_ = window;
  SetTransientFor(window, owner);
  SetQtModality(window, Qt::ApplicationModal);
  window->MakeKeyAndOrderFront();
  return s;
}

int Application::RunModalSession(ModalSession* s) {
  if (!OnMainThread("runModalSession") || !s) return kModalResponseAbort;
  if (!s->stopped) RunLoop::Main().RunMode(kModalPanelMode, Now());
  return s->stopped ? s->code : kModalResponseContinue;
}

void Application::EndModalSession(ModalSession* s) {
  if (!OnMainThread("endModalSession") || !s) return;
  auto it = std::find(sessions_.begin(), sessions_.end(), s);
  if (it == sessions_.end()) return;
  sessions_.erase(it);
  modal_ = sessions_.empty() ? nullptr : sessions_.back()->window.get();
  if (!s->window->IsClosed()) SetQtModality(s->window.get(), Qt::NonModal);
  delete s;
  // An outer session stopped while this one ran ends now.
  if (!sessions_.empty() && sessions_.back()->stopped && sessions_.back()->running) RunLoop::Main().Stop();
  if (modal_ && !modal_->IsClosed()) modal_->MakeKeyAndOrderFront();
}

int Application::RunModalForWindow(Window* window) {
  if (!OnMainThread("runModalForWindow")) return kModalResponseAbort;
  ui::Ref<Window> hold(window);
  ModalSession* s = BeginModalSessionForWindow(window);
  if (!s) return kModalResponseAbort;
  s->running = true;
  while (!s->stopped && !terminated_ && !RunLoop::Main().HasEnded()) RunLoop::Main().Run(kModalPanelMode);
  const int code = s->stopped ? s->code : kModalResponseAbort;
  EndModalSession(s);
  return code;
}

void Application::StopSession(ModalSession* s, int code) {
  if (s->stopped) return;
  s->stopped = true;
  s->code = code;
  if (s->running && !sessions_.empty() && sessions_.back() == s) RunLoop::Main().Stop();
}

void Application::StopModal() { StopModalWithCode(kModalResponseStop); }

void Application::StopModalWithCode(int code) {
  if (!OnMainThread("stopModal")) return;
  if (sessions_.empty()) return;
  StopSession(sessions_.back(), code);
}

void Application::AbortModal() {
  if (!OnMainThread("abortModal")) return;
  if (sessions_.empty()) return;
  StopSession(sessions_.back(), kModalResponseAbort);
}

void Application::AbortAllModalSessions() {
  // Innermost first: each stop ends the nested run that is innermost now.
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) StopSession(*it, kModalResponseAbort);
}

void Application::ModalWindowClosing(Window* w) {
  for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
    if ((*it)->window.get() == w) StopSession(*it, kModalResponseAbort);
}

// ---- Sheets ----

void Window::BeginSheet(Window* sheet, std::function<void(int)> completion) {
  if (!OnMainThread("beginSheet")) return;
  if (!sheet || sheet == this || IsClosed() || sheet->IsClosed() || sheet_ || sheet->sheetParent_) {
    if (completion) completion(kModalResponseAbort);
    return;
  }
  sheet_ = ui::Ref<Window>(sheet);
  sheet->sheetParent_ = this;
  // A sheet shows no menu bar of its own.
  sheet->LayOutFrame();
  sheet->sheetDone_ = std::move(completion);
  // Centred at the top of this window's content, as a sheet drops down.
  const Rect parent = ContentRect();
  const Rect own = sheet->ContentRect();
  // The sheet hangs from the top of the content view (below a toolbar); the
  // delegate may move that edge.
  double top = parent.size.height;
  if (ContentView() && RootView() != ContentView()) {
    const Rect c = ContentView()->Frame();
    top = c.origin.y + c.size.height;
  }
  if (delegate_) {
    const Rect r = delegate_->WindowWillPositionSheet(this, sheet, {{0, top}, {parent.size.width, 0}});
    if (std::isfinite(r.origin.y)) top = r.origin.y;
  }
  sheet->SetFrameOrigin({parent.origin.x + (parent.size.width - own.size.width) / 2,
                         parent.origin.y + top - own.size.height});
  SetTransientFor(sheet, this);
  SetQtModality(sheet, Qt::WindowModal);
  sheet->MakeKeyAndOrderFront();
}

void Window::EndSheet(Window* sheet, int code) {
  if (!OnMainThread("endSheet")) return;
  if (!sheet || sheet != sheet_.get()) return;
  ui::Ref<Window> hold(sheet);
  ui::Ref<Window> self(this);
  sheet_ = nullptr;
  sheet->sheetParent_ = nullptr;
  std::function<void(int)> done = std::move(sheet->sheetDone_);
  sheet->sheetDone_ = nullptr;
  if (!sheet->IsClosed()) {
    sheet->LayOutFrame();
    sheet->OrderOut();
    SetQtModality(sheet, Qt::NonModal);
  }
  if (!IsClosed()) MakeKeyAndOrderFront();
  if (done) done(code);
}

}  // namespace pk
