/*
 * Drives the kit from tests, first inside the process and then against a real X server. Mouse,
 * key, wheel and input method events are built as Qt events and sent straight to a window's host,
 * so their handlers have run when the call returns. Menus are read and chosen through their Qt
 * actions, while modal windows are answered by a polling timer that runs inside their own run. The
 * X server part starts Xvfb and openbox, runs command line tools, and waits by turning the Qt
 * event loop. Pixel grabs let a test compare what is painted.
 */
#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QMenu>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <xkbcommon/xkbcommon.h>

#include "../kit/KitInternal.h"
#include "pk/Controls.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"

namespace pk::test {

// The last argument of setenv keeps a platform already chosen in the environment. Qt reads the
// variable when its application object is made, so this has to come before the first use of the
// application.
void UseOffscreenPlatform() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application::Shared();
}

namespace {
Qt::MouseButton QtButton(int button) {
  switch (button) {
    case 0: return Qt::LeftButton;
    case 1: return Qt::RightButton;
    case 2: return Qt::MiddleButton;
    default: return Qt::ExtraButton1;
  }
}
// Command becomes Qt's Control and Control becomes Qt's Meta, the pairing Qt itself uses on macOS.
Qt::KeyboardModifiers QtModifiers(ModifierFlags f) {
  Qt::KeyboardModifiers m;
  if (f & kShiftKeyMask) m |= Qt::ShiftModifier;
  if (f & kCommandKeyMask) m |= Qt::ControlModifier;
  if (f & kAlternateKeyMask) m |= Qt::AltModifier;
  if (f & kControlKeyMask) m |= Qt::MetaModifier;
  if (f & kNumericPadKeyMask) m |= Qt::KeypadModifier;
  return m;
}
// Window points count up from the bottom left and Qt's count down from the top left: in a host 150
// high, (20, 120) becomes (20, 30).
QPointF Local(Window* w, Point at) { return QPointF(at.x, w->Host()->height() - at.y); }
// The buttons down at the moment, shared by all windows and kept between calls. A MouseDown
// without its MouseUp shows in the later moves and wheel events too.
Qt::MouseButtons held;

void SendMouse(Window* w, QEvent::Type type, Point at, Qt::MouseButton b, Qt::MouseButtons buttons, ModifierFlags f) {
  if (!w || !w->Host()) return;
  const QPointF local = Local(w, at);
  QMouseEvent e(type, local, w->Host()->mapToGlobal(local), b, buttons, QtModifiers(f));
  QCoreApplication::sendEvent(w->Host(), &e);
}
}  // namespace

void MouseDown(Window* w, Point at, int button, ModifierFlags f) {
  held |= QtButton(button);
  SendMouse(w, QEvent::MouseButtonPress, at, QtButton(button), held, f);
}
void MouseUp(Window* w, Point at, int button, ModifierFlags f) {
  // Cleared before sending, because Qt's buttons of a release no longer contain the button
  // released.
  held &= ~QtButton(button);
  SendMouse(w, QEvent::MouseButtonRelease, at, QtButton(button), held, f);
}
void MouseMove(Window* w, Point at, int buttonHeld) {
  // With buttonHeld at 0 or more the move reports exactly that button and leaves held as it was; a
  // negative value reports what is really held.
  SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, buttonHeld >= 0 ? Qt::MouseButtons(QtButton(buttonHeld)) : held, 0);
}
void Click(Window* w, Point at, int button, ModifierFlags f) {
  MouseDown(w, at, button, f);
  MouseUp(w, at, button, f);
}
// Unlike Click, which sends to the given window's host whatever lies above it, this finds the host
// that is on top at the point, so an overlay covering the window gets the click.
void ClickWhereShown(Window* w, Point at, int button) {
  if (!w || !w->Host()) return;
  QWidget* top = w->Host();
  const QPointF local = Local(w, at);
  // The widget Qt's own delivery picks: the deepest child under the point
  // (masks count), then the window host that holds it.
  const auto isOverlayHost = [w](QWidget* widget) {
    for (const auto& child : w->ChildWindows())
      if (static_cast<QWidget*>(child->Host()) == widget) return true;
    return false;
  };
  // Child widgets that are not an overlay's host are climbed out of, up to the nearest overlay
  // host or the window's own. No child at the point means the window itself.
  QWidget* hit = top->childAt(local.toPoint());
  while (hit && hit != top && !isOverlayHost(hit)) hit = hit->parentWidget();
  if (!hit) hit = top;
  // The event needs the position in the receiver's own coordinates: with an overlay host at (50,
  // 40) in the window, the point (60, 45) is sent as (10, 5).
  const QPointF there = hit == top ? local : QPointF(hit->mapFrom(top, local.toPoint()));
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    if (type == QEvent::MouseButtonPress) held |= QtButton(button);
    else held &= ~QtButton(button);
    QMouseEvent e(type, there, hit->mapToGlobal(there), QtButton(button), held, Qt::NoModifier);
    QCoreApplication::sendEvent(hit, &e);
  }
}

void Wheel(Window* w, Point at, int ex, int ey, ModifierFlags f) {
  if (!w || !w->Host()) return;
  const QPointF local = Local(w, at);
  // The pixel delta stays empty and the angle delta carries the values, in Qt's eighths of a
  // degree: 120 is one notch of a common wheel.
  QWheelEvent e(local, w->Host()->mapToGlobal(local), QPoint(), QPoint(ex, ey), held, QtModifiers(f),
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w->Host(), &e);
}

namespace {
// Owns one reference to a compiled keymap. The map is null when the layout could not be compiled.
struct Keymap {
  xkb_keymap* map = nullptr;
  ~Keymap() {
    if (map) xkb_keymap_unref(map);
  }
};
xkb_keymap* KeymapFor(const std::string& layout) {
  // The flag keeps the XKB default variables of the environment from changing which keymap a test
  // gets.
  static xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  static std::map<std::string, std::unique_ptr<Keymap>> maps;
  // Each layout is compiled once. A failure is remembered as well: its slot holds a null map, and
  // later calls return null without another try.
  auto& slot = maps[layout];
  if (!slot) {
    slot = std::make_unique<Keymap>();
    const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
    if (ctx) slot->map = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  return slot->map;
}
// The keysym and text of a key under a layout.
bool Lookup(const std::string& layout, uint32_t keycode, bool shift, xkb_keysym_t* sym, std::string* text) {
  xkb_keymap* map = KeymapFor(layout);
  if (!map) return false;
  // A fresh state for each lookup, so no modifier or dead key carries over from an earlier one.
  xkb_state* st = xkb_state_new(map);
  if (!st) return false;
  if (shift) {
    const xkb_mod_index_t idx = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_SHIFT);
    // Shift is set as a pressed modifier. It is the only modifier that affects the text, so
    // Command with the a key still gives "a" under the us layout.
    xkb_state_update_mask(st, 1u << idx, 0, 0, 0, 0, 0);
  }
  *sym = xkb_state_key_get_one_sym(st, keycode);
  char buf[64] = {};
  xkb_state_key_get_utf8(st, keycode, buf, sizeof buf);
  *text = buf;
  xkb_state_unref(st);
  return true;
}
// Named keys go by keysym, since their text is empty or a control character. Other keys take the
// first UTF-16 unit of their upper-cased text, which matches Qt's codes for Latin letters: "a"
// gives 0x41, Qt::Key_A.
int QtKeyFor(xkb_keysym_t sym, const std::string& text) {
  switch (sym) {
    case XKB_KEY_Return: return Qt::Key_Return;
    case XKB_KEY_Tab: return Qt::Key_Tab;
    case XKB_KEY_BackSpace: return Qt::Key_Backspace;
    case XKB_KEY_Escape: return Qt::Key_Escape;
    case XKB_KEY_Delete: return Qt::Key_Delete;
    case XKB_KEY_Home: return Qt::Key_Home;
    case XKB_KEY_End: return Qt::Key_End;
    case XKB_KEY_Prior: return Qt::Key_PageUp;
    case XKB_KEY_Next: return Qt::Key_PageDown;
    case XKB_KEY_Left: return Qt::Key_Left;
    case XKB_KEY_Right: return Qt::Key_Right;
    case XKB_KEY_Up: return Qt::Key_Up;
    case XKB_KEY_Down: return Qt::Key_Down;
    default: break;
  }
  const QString t = QString::fromStdString(text);
  return t.isEmpty() ? Qt::Key_unknown : int(t.toUpper().at(0).unicode());
}
}  // namespace

// Keycodes are XKB's, the evdev code plus 8: 29 gives "y" under us and "z" under de. The result is
// empty for a layout that does not compile as well as for a key without text.
std::string LayoutText(const std::string& layout, uint32_t keycode, bool shift) {
  xkb_keysym_t sym = 0;
  std::string text;
  return Lookup(layout, keycode, shift, &sym, &text) ? text : std::string();
}

// Sends a press and its release with the text the layout gives the key. True means the press was
// sent, not that anything handled it.
bool PressKey(Window* w, const std::string& layout, uint32_t keycode, ModifierFlags f) {
  if (!w || !w->Host()) return false;
  xkb_keysym_t sym = 0;
  std::string text;
  if (!Lookup(layout, keycode, f & kShiftKeyMask, &sym, &text)) return false;
  const int key = QtKeyFor(sym, text);
  const QString qtext = QString::fromStdString(text);
  QKeyEvent down(QEvent::KeyPress, key, QtModifiers(f), keycode, sym, 0, qtext);
  QCoreApplication::sendEvent(w->Host(), &down);
  // The press may have closed the window, so the host is asked for again; without one there is
  // nothing to release the key on.
  if (!w->Host()) return true;
  QKeyEvent up(QEvent::KeyRelease, key, QtModifiers(f), keycode, sym, 0, qtext);
  QCoreApplication::sendEvent(w->Host(), &up);
  return true;
}

// Text arrives as an input method commits it, with no key event around it.
void CommitText(Window* w, const std::u16string& text) {
  if (!w || !w->Host()) return;
  QInputMethodEvent e;
  e.setCommitString(QString::fromStdU16String(text));
  QCoreApplication::sendEvent(w->Host(), &e);
}

// The text goes in the preedit part, with no attributes and no commit string, so it is still being
// composed.
void PreeditText(Window* w, const std::u16string& text) {
  if (!w || !w->Host()) return;
  QInputMethodEvent e(QString::fromStdU16String(text), {});
  QCoreApplication::sendEvent(w->Host(), &e);
}

namespace {
// With several menus open, as with a submenu, the first visible one in Qt's list of top level
// widgets is taken.
QMenu* ShownMenu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
  return nullptr;
}

// A menu item's text without the keys shown after a tab.
std::string ItemTitle(const QAction* a) { return a->text().section(QLatin1Char('\t'), 0, 0).toStdString(); }
}  // namespace

// Disabled items come in brackets and shortcuts are cut off: "Copy", a tab and "Ctrl+C" reads as
// "Copy", or "[Copy]" when disabled. No menu shown and a menu without items both give an empty
// list.
std::vector<std::string> ShownMenuItems() {
  std::vector<std::string> titles;
  if (QMenu* m = ShownMenu())
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      const std::string t = ItemTitle(a);
      titles.push_back(a->isEnabled() ? t : "[" + t + "]");
    }
  return titles;
}

// The full texts, with the tab and shortcut kept and nothing marking disabled items.
std::vector<std::string> ShownMenuItemLabels() {
  std::vector<std::string> labels;
  if (QMenu* m = ShownMenu())
    for (QAction* a : m->actions())
      if (!a->isSeparator()) labels.push_back(a->text().toStdString());
  return labels;
}

// The title is compared whole, without shortcut or brackets. A disabled item does not match, so
// asking for one gives false and leaves the menu open.
bool ChooseShownMenuItem(const std::string& title) {
  QMenu* m = ShownMenu();
  if (!m) return false;
  for (QAction* a : m->actions())
    if (!a->isSeparator() && a->isEnabled() && ItemTitle(a) == title) {
      a->trigger();
      // Triggering an action from code does not close its menu, so the menu is closed here.
      m->close();
      return true;
    }
  return false;
}

namespace {
struct ModalAnswer {
  std::string match;
  std::function<void(Window*)> answer;
};
// Answers still waiting, in the order they were given. An entry leaves when its window turns up or
// when all are cleared.
std::vector<ModalAnswer> gAnswers;
ui::Ref<Timer> gAnswering;
// How often a waiting answer looks for its window (in every mode, so that
// it runs inside the modal run).
constexpr double kAnswerPollSeconds = 0.01;

// The modal window goes before any sheet, so an answer meant for a sheet waits while an
// application modal window is up.
Window* WaitingWindow() {
  Application* app = Application::Shared();
  if (Window* m = app->ModalWindow()) return m;
  for (const auto& w : app->Windows())
    if (w->IsSheet() && w->IsVisible()) return w.get();
  return nullptr;
}

// Each tick of the timer gives at most one answer: the oldest whose text occurs in the waiting
// window's title. Without a match the answers stay queued for a later tick.
void Answer(Timer&) {
  Window* w = WaitingWindow();
  if (!w || !w->IsVisible()) return;
  for (auto it = gAnswers.begin(); it != gAnswers.end(); ++it)
    if (w->Title().find(it->match) != std::string::npos) {
      // Taken out of the list before it is called: the answer may queue another one, which can
      // invalidate the iterator, or open a further modal window, during which this timer runs
      // again and must not find the same entry.
      auto fn = std::move(it->answer);
      gAnswers.erase(it);
      ui::Ref<Window> hold(w);
      fn(w);
      return;
    }
}

// Searches depth first and presses the first enabled button whose title is equal to the one asked
// for. A disabled button of that title is passed over.
bool PressIn(View* v, const std::string& title) {
  if (!v) return false;
  if (auto* b = dynamic_cast<Button*>(v); b && b->IsEnabled() && UTF8(b->Title()) == title) {
    // The button's action may close its window, so the button is kept alive until the click
    // returns.
    ui::Ref<Button> hold(b);
    b->PerformClick();
    return true;
  }
  for (const auto& sub : v->Subviews())
    if (PressIn(sub.get(), title)) return true;
  return false;
}
}  // namespace

void AnswerModal(const std::string& titleContains, std::function<void(Window*)> answer) {
  gAnswers.push_back({titleContains, std::move(answer)});
  // One repeating timer serves all answers. It goes on after the last one is used, until
  // ClearModalAnswers stops it, and the next call here starts a new one.
  if (!gAnswering || !gAnswering->IsValid())
    gAnswering = Timer::Schedule(kAnswerPollSeconds, true, &Answer, kCommonModes);
}

// The answer counts as given once the window turns up, even if it has no such button; the result
// of the press is not reported.
void AnswerAlert(const std::string& titleContains, const std::string& buttonTitle) {
  AnswerModal(titleContains, [buttonTitle](Window* w) { PressButtonTitled(w, buttonTitle); });
}

bool PressButtonTitled(Window* w, const std::string& title) {
  return w && !w->IsClosed() && PressIn(w->ContentView(), title);
}

void ClearModalAnswers() {
  gAnswers.clear();
  if (gAnswering) gAnswering->Invalidate();
  gAnswering = nullptr;
}

int PendingModalAnswers() { return int(gAnswers.size()); }

bool ResetCursor() {
  constexpr int kMostResetSteps = 1000;  // a pop or unhide that undoes nothing fails, never spins
  for (int i = 0; i < kMostResetSteps && Cursor::StackDepth() > 0; ++i) Cursor::Pop();
  for (int i = 0; i < kMostResetSteps && Cursor::IsHidden(); ++i) Cursor::Unhide();
  Cursor::Set(CursorKind::Arrow);
  return Cursor::StackDepth() == 0 && !Cursor::IsHidden();
}

// Each pass serves Qt's events first and then the kit's run loop, whose limit of now keeps it from
// waiting for later timers. The bound on passes ends a test whose work keeps posting more work.
void RunUntilIdle() {
  // Passes until one runs nothing.
  constexpr int kMaxPasses = 1000;
  for (int i = 0; i < kMaxPasses; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!RunLoop::Main().RunMode(kDefaultMode, Now())) break;
  }
}

View* Find(Window* w, const std::string& id) {
  return w && w->ContentView() ? w->ContentView()->ViewWithIdentifier(id) : nullptr;
}

// After the number of the event type come button, click count and rounded location, as in "b0 c1
// (20,120)"; key events add the key code and the quoted characters.
std::string Describe(const Event& e) {
  std::string s = std::to_string(int(e.type)) + " b" + std::to_string(e.buttonNumber) + " c" +
                  std::to_string(e.clickCount) + " (" + std::to_string(int(std::lround(e.locationInWindow.x))) + "," +
                  std::to_string(int(std::lround(e.locationInWindow.y))) + ")";
  if (e.type == EventType::KeyDown || e.type == EventType::KeyUp)
    s += " key " + std::to_string(e.keyCode) + " \"" + UTF8(e.characters) + "\"";
  return s;
}

// One entry goes into each list, so the same index means the same event as long as a test clears
// both together.
void RecordingView::Record(const char* name, const Event& e) {
  events.push_back(e);
  lines.push_back(std::string(name) + " " + Describe(e));
}
void RecordingView::MouseDown(const Event& e) { Record("mouseDown", e); }
void RecordingView::MouseUp(const Event& e) { Record("mouseUp", e); }
void RecordingView::MouseDragged(const Event& e) { Record("mouseDragged", e); }
void RecordingView::MouseMoved(const Event& e) { Record("mouseMoved", e); }
void RecordingView::MouseEntered(const Event& e) { Record("mouseEntered", e); }
void RecordingView::MouseExited(const Event& e) { Record("mouseExited", e); }
void RecordingView::RightMouseDown(const Event& e) { Record("rightMouseDown", e); }
void RecordingView::RightMouseUp(const Event& e) { Record("rightMouseUp", e); }
void RecordingView::OtherMouseDown(const Event& e) { Record("otherMouseDown", e); }
void RecordingView::OtherMouseUp(const Event& e) { Record("otherMouseUp", e); }
void RecordingView::ScrollWheel(const Event& e) { Record("scrollWheel", e); }
void RecordingView::KeyDown(const Event& e) { Record("keyDown", e); }
void RecordingView::KeyUp(const Event& e) { Record("keyUp", e); }
void RecordingView::CursorUpdate(const Event& e) { Record("cursorUpdate", e); }
void RecordingView::FlagsChanged(const Event& e) { Record("flagsChanged", e); }

}  // namespace pk::test

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QWindow>

// Started programs get this process's environment, which is how the DISPLAY set by XServer reaches
// the tools.
extern char** environ;

namespace pk::test {

namespace {
// Starts a program found through PATH and returns without waiting, giving its process id or -1.
// With outFd negative the program shares this process's standard output.
pid_t Spawn(const std::vector<std::string>& argv, int outFd, int keepFd = -1) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The duplicate loses the close-on-exec flag, so the program keeps its standard output while the
  // pipe's own descriptors close in it.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
  (void)keepFd;
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}
void End(int* pid) {
  if (*pid > 0) {
    kill(*pid, SIGTERM);
    // Waiting collects the ended process, so none stays behind as a zombie.
    waitpid(*pid, nullptr, 0);
  }
  *pid = -1;
}
}  // namespace

// Blocks until the tool ends and runs no events meanwhile, so a tool that needs an answer from
// this process belongs in RunToolServing. Output is appended to the string. The result is the exit
// status, or -1 if the tool did not start or was ended by a signal.
int RunTool(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, output ? fds[1] : -1);
  // This copy of the write end has to go, or the reading below would never see the end of the
  // output.
  if (output) close(fds[1]);
  if (pid < 0) {
    if (output) close(fds[0]);
    return -1;
  }
  // Read to the end before waiting: a tool that writes more than the pipe holds would otherwise
  // block while this process waits for its exit.
  if (output) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, size_t(n));
    close(fds[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunToolServing(const std::vector<std::string>& argv, std::string* output, const std::string* input) {
  if (argv.empty()) return -1;
  int out[2] = {-1, -1}, in[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (input && pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  if (input) posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (input) {
    close(in[0]);
    if (rc == 0) {
      // Small inputs: the pipe takes them whole.
      const ssize_t written = write(in[1], input->data(), input->size());
      (void)written;
    }
    // Closing the write end is what tells the tool that its input is complete.
    close(in[1]);
  }
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  // Without this a read from the still empty pipe would stop the event loop that the tool may be
  // waiting on.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  bool exited = false;
  // The tool may ask this process for something (a clipboard's reader
  // asks its owner): the loop goes on while it runs.
  // What it wrote before it exited is read after: a child it left behind
  // may keep the pipe open.
  ProcessUntil([&] {
    if (!exited) exited = waitpid(pid, &status, WNOHANG) == pid;
    char buf[4096];
    ssize_t n;
    // The pipe is emptied even when no output is wanted, so a tool with much to say does not block
    // on a full pipe.
    while ((n = read(out[0], buf, sizeof buf)) > 0)
      if (output) output->append(buf, size_t(n));
    return exited;
  });
  close(out[0]);
  // The rounds ran out: the tool is ended and collected, and the caller gets -1, though output may
  // already hold part of its text.
  if (!exited) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XServer::~XServer() { Stop(); }

// Start sets DISPLAY, so it has to succeed before the application is made. The platform replaces
// any earlier choice, unlike in UseOffscreenPlatform.
bool XServer::StartKit() {
  if (!Start()) return false;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Application::Shared();
  return true;
}

bool XServer::Start() {
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
  // Servers of test programs started side by side can pick the same display
  // number, and one going away can take a newer one's socket with it; a
  // start that ends without a window manager on the display is begun again
  // on a fresh server.
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (StartOnce()) return true;
    Stop();
  }
  return false;
}

// One try at server and window manager. On failure it returns at once and leaves what it had
// started in the members, for Stop to clear away.
bool XServer::StartOnce() {
  int fds[2];
  // A plain pipe without close-on-exec, since Xvfb has to inherit the write end under the same
  // number.
  if (pipe(fds) != 0) {
    error_ = "no pipe";
    return false;
  }
  // The server writes its display number to the descriptor it is given.
  const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
  const std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                         "-nolisten", "tcp"};
  xvfb_ = Spawn(argv, -1);
  // With this copy closed, a server that ends early closes the pipe, and the loop below stops with
  // no number instead of hanging.
  close(fds[1]);
  if (xvfb_ < 0) {
    close(fds[0]);
    error_ = "Xvfb did not start";
    return false;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb reported no display";
    return false;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  // openbox names its check window on the root before it takes map requests:
  // a window mapped in between is never managed and never shown. Its start-up
  // command runs once it is ready, and leaves a marker behind.
  char dir[] = "/tmp/orlo-wm-XXXXXX";
  if (!mkdtemp(dir)) {
    error_ = "no folder for the window manager's marker";
    return false;
  }
  markerDir_ = dir;
  const std::string marker = markerDir_ + "/up";
  wm_ = Spawn({"openbox", "--sm-disable", "--startup", "touch " + marker}, -1);
  if (wm_ < 0) {
    error_ = "openbox did not start";
    return false;
  }
  // With the pause of 10 ms below, about ten seconds in all.
  constexpr int kMaxChecks = 1000;
  for (int i = 0; i < kMaxChecks; ++i) {
    if (access(marker.c_str(), F_OK) == 0) return true;
    // A window manager that could not open the display has gone already.
    if (waitpid(wm_, nullptr, WNOHANG) == wm_) {
      // The waitpid above has already collected it; -1 keeps Stop from signalling a process id
      // that may belong to another program by now.
      wm_ = -1;
      break;
    }
    usleep(10000);
  }
  error_ = "openbox did not take the display " + display_;
  return false;
}

// The window manager goes before the server it is connected to. May be called again or after a
// partial start, since ended processes and the removed folder are reset.
void XServer::Stop() {
  End(&wm_);
  End(&xvfb_);
  if (!markerDir_.empty()) {
    // The marker goes first because rmdir takes only an empty folder.
    unlink((markerDir_ + "/up").c_str());
    rmdir(markerDir_.c_str());
    markerDir_.clear();
  }
}

constexpr useconds_t kRoundPause = 5000;

// Each round pauses 5 ms, so 300 rounds are at least 1.5 seconds. A condition that is always false
// makes it a plain wait: 20 rounds let events run for at least 0.1 seconds.
bool ProcessUntil(const std::function<bool()>& done, int maxRounds) {
  for (int i = 0; i < maxRounds; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The server answers in its own time: give it a moment between rounds.
    usleep(kRoundPause);
  }
  return done();
}

// Qt's own view of the window. The native handle is null until Qt has created the window.
bool IsExposed(Window* w) {
  return w && w->Host() && w->Host()->windowHandle() && w->Host()->windowHandle()->isExposed();
}

// The server's view, asked through xwininfo; a window counts only when it and all its ancestors
// are mapped.
bool IsViewable(const std::string& windowId) {
  std::string info;
  return RunTool({"xwininfo", "-id", windowId}, &info) == 0 && info.find("IsViewable") != std::string::npos;
}

// Asking Qt for the id creates the native window if there is none yet. 0 stands for no window or
// no host.
unsigned long NativeWindowId(Window* w) { return w && w->Host() ? w->Host()->winId() : 0; }

// Has the widget paint itself again into an image, so it shows what would be drawn now. Sizes are
// in device pixels: at a ratio of 2, a window of 200 by 150 gives 400 by 300.
std::vector<uint32_t> GrabShownPixels(Window* w, int* width, int* height) {
  *width = *height = 0;
  std::vector<uint32_t> out;
  if (!w || !w->Host()) return out;
  const QImage shown = w->Host()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  *width = shown.width();
  *height = shown.height();
  out.resize(size_t(shown.width()) * size_t(shown.height()));
  for (int y = 0; y < shown.height(); ++y)
    std::memcpy(&out[size_t(y) * size_t(shown.width())], shown.constScanLine(y), size_t(shown.width()) * 4);
  return out;
}

// Reads what was last painted into the window's buffer, without a new paint, so a missed repaint
// shows here and not in GrabShownPixels.
std::vector<uint32_t> GrabBackingStorePixels(Window* w, int* width, int* height) {
  *width = *height = 0;
  std::vector<uint32_t> out;
  QBackingStore* store = w && w->Host() ? w->Host()->backingStore() : nullptr;
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  // Only a buffer held as an image can be read this way; for others the result is empty and both
  // sizes stay 0.
  if (!device || device->devType() != QInternal::Image) return out;
  const QImage held = static_cast<QImage*>(device)->convertToFormat(QImage::Format_ARGB32);
  *width = held.width();
  *height = held.height();
  out.resize(size_t(held.width()) * size_t(held.height()));
  for (int y = 0; y < held.height(); ++y)
    std::memcpy(&out[size_t(y) * size_t(held.width())], held.constScanLine(y), size_t(held.width()) * 4);
  return out;
}

size_t SurfaceBytes(Window* w) {
  return w && w->Host() ? size_t(w->Host()->surface.sizeInBytes()) : 0;
}

}  // namespace pk::test
