// The kit's test driver: input through the desktop window's own event
// delivery on Qt's offscreen platform, keys as a named xkb layout types
// them, the loop run until idle, windows grabbed and events recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Event.h"
#include "pk/View.h"
#include "pk/Window.h"

namespace pk::test {

// Selects the offscreen platform (unless QT_QPA_PLATFORM is set) and
// starts the application. Call before anything else of the kit.
PK_API void UseOffscreenPlatform();

// Mouse input at a location in window points; button 0 left, 1 right, 2 middle.
PK_API void MouseDown(Window* w, Point at, int button = 0, ModifierFlags flags = 0);
PK_API void MouseUp(Window* w, Point at, int button = 0, ModifierFlags flags = 0);
PK_API void MouseMove(Window* w, Point at, int buttonHeld = -1);
PK_API void Click(Window* w, Point at, int button = 0, ModifierFlags flags = 0);
// A click at a location of w's content that goes where the desktop's
// pointer would: to an overlay of w standing there, or to w.
PK_API void ClickWhereShown(Window* w, Point at, int button = 0);
// A wheel turn in Qt's eighths of a degree (120 = one notch).
PK_API void Wheel(Window* w, Point at, int eighthsX, int eighthsY, ModifierFlags flags = 0);

// The characters a physical key (xkb keycode) types under an xkb layout
// ("us", "de", "fr", "ru") with Shift as given; empty for unknown layouts.
PK_API std::string LayoutText(const std::string& layout, uint32_t xkbKeycode, bool shift);
// A key press and release carrying the keycode and the layout's text.
PK_API bool PressKey(Window* w, const std::string& layout, uint32_t xkbKeycode, ModifierFlags flags = 0);
// An input method's commit and pre-edit to the window.
PK_API void CommitText(Window* w, const std::u16string& text);
PK_API void PreeditText(Window* w, const std::u16string& text);

// The titles of the items of the menu the kit shows now (a pop-up
// button's, a text view's context menu), disabled ones in brackets; empty
// when none is shown. Choose triggers the enabled item of that title and
// closes the menu; false when there is none.
PK_API std::vector<std::string> ShownMenuItems();
// The same items' titles with the keys the menu shows after a tab
// ("Save\tCtrl+S").
PK_API std::vector<std::string> ShownMenuItemLabels();
PK_API bool ChooseShownMenuItem(const std::string& title);
// Answers for modal windows, alerts and sheets, given from inside their
// nested run once the window shows: the oldest answer whose match is part
// of the window's title is used (once). A modal run nobody answers keeps
// running, as it would for a user.
PK_API void AnswerModal(const std::string& titleContains, std::function<void(Window*)> answer);
// Presses the button of that title in the matching alert or modal window.
PK_API void AnswerAlert(const std::string& titleContains, const std::string& buttonTitle);
// Presses the enabled button of that title in w as a click does.
PK_API bool PressButtonTitled(Window* w, const std::string& title);
PK_API void ClearModalAnswers();
PK_API int PendingModalAnswers();
// Runs the loop until nothing is left to do now; Advance moves the clock.
PK_API void RunUntilIdle();
// The cursor back to the arrow, shown, with an empty stack, through its own
// calls (each pop and unhide undoes a step another test left); false when
// a pop or unhide undoes nothing.
PK_API bool ResetCursor();
PK_API View* Find(Window* w, const std::string& identifier);

// A view that records the events it gets as lines ("mouseDown 1 (10,20)").
class PK_API RecordingView : public View {
 public:
  explicit RecordingView(Rect frame) : View(frame) {}
  std::vector<Event> events;
  std::vector<std::string> lines;
  bool acceptsFirstResponder = true;
  bool AcceptsFirstResponder() const override { return acceptsFirstResponder; }
  void MouseDown(const Event& e) override;
  void MouseUp(const Event& e) override;
  void MouseDragged(const Event& e) override;
  void MouseMoved(const Event& e) override;
  void MouseEntered(const Event& e) override;
  void MouseExited(const Event& e) override;
  void RightMouseDown(const Event& e) override;
  void RightMouseUp(const Event& e) override;
  void OtherMouseDown(const Event& e) override;
  void OtherMouseUp(const Event& e) override;
  void ScrollWheel(const Event& e) override;
  void KeyDown(const Event& e) override;
  void KeyUp(const Event& e) override;
  void CursorUpdate(const Event& e) override;
  void FlagsChanged(const Event& e) override;
  void Record(const char* name, const Event& e);
};

PK_API std::string Describe(const Event& e);

}  // namespace pk::test

namespace pk::test {

// A session bus address that leads nowhere. Without one, the first D-Bus
// call of a Qt program (its accessibility bridge, its theme) makes libdbus
// fork from a threaded process to start a bus; under the address
// sanitizer that child can stop for good on a lock another thread held
// at the fork, and the program then never ends. Tests that want a bus
// start one with dbus-run-session, which sets its own address.
inline constexpr const char* kNoSessionBus = "unix:path=/nonexistent/orlo-tests-use-no-session-bus";

// An Xvfb server (display number chosen by the server, -displayfd) with
// openbox on it, for one test program; ended by process id. Starting it
// also sets DBUS_SESSION_BUS_ADDRESS to kNoSessionBus for what this
// process runs on it.
class PK_API XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  // The screen's size in pixels for the next Start (1024 x 768 unless set).
  void SetScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // False (with the reason in Error) when Xvfb or openbox cannot start.
  bool Start();
  // Start, then the kit's application on this server (Qt's xcb platform,
  // no session bus, so the platform's accessibility bridge stays off).
  bool StartKit();
  // ":N", set as DISPLAY by Start.
  const std::string& Display() const { return display_; }
  const std::string& Error() const { return error_; }
  void Stop();

 private:
  bool StartOnce();
  int xvfb_ = -1;
  int wm_ = -1;
  int width_ = kDefaultWidth;
  int height_ = kDefaultHeight;
  static constexpr int kDefaultWidth = 1024;
  static constexpr int kDefaultHeight = 768;
  std::string display_;
  std::string markerDir_;
  std::string error_;
};

// What a tool that waits on the window manager (xdotool's --sync) is run
// under, through timeout(1): an activation the manager never grants, or a
// window that never maps, would otherwise block it for good. Searches for
// a window that a loaded machine maps late get the longer bound.
inline constexpr const char* kSyncSeconds = "15";
inline constexpr const char* kWindowSearchSeconds = "60";

// Runs a program (searched in PATH, no shell) and waits; its exit status,
// or -1 when it could not start. With output, its standard output.
PK_API int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);
// The same, the loop going on meanwhile (the program may ask this process
// for something, as a clipboard reader asks the clipboard's owner); input,
// when given, is its standard input. Ended after ProcessUntil's rounds.
PK_API int RunToolServing(const std::vector<std::string>& argv, std::string* output,
                          const std::string* input = nullptr);
// Processes the loop's events, waiting for more, until done() holds or
// maxRounds rounds have passed.
PK_API bool ProcessUntil(const std::function<bool()>& done, int maxRounds = 2000);
// Whether the desktop shows the window now.
PK_API bool IsExposed(Window* w);
// Whether the X server has the window of this id (of any program) mapped
// and viewable, as xwininfo tells it.
PK_API bool IsViewable(const std::string& windowId);
// The native window id of a window (X11).
PK_API unsigned long NativeWindowId(Window* w);
// What the desktop window shows, as its paint draws it into a device-sized
// image (0xAARRGGBB, rows from the top): GrabPixels gives the surface the
// kit drew, this the surface as the desktop gets it.
PK_API std::vector<uint32_t> GrabShownPixels(Window* w, int* width, int* height);
// What the desktop's backing store holds for the window now (0xAARRGGBB,
// device pixels, rows from the top; empty where it is no image), and the
// bytes of the surface the window keeps of its own beside it.
PK_API std::vector<uint32_t> GrabBackingStorePixels(Window* w, int* width, int* height);
PK_API size_t SurfaceBytes(Window* w);

}  // namespace pk::test
