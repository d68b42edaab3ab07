// pk-demo windows: a main window with buttons for the window states, a
// utility panel transient for it and a note overlay inside it that fades in.
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pasteboard-backend/PasteboardBackEnd.h"
#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/SingleInstance.h"
#include "pk/Text.h"
#include "pk/Window.h"

namespace {

constexpr double kFadeSeconds = 0.15;
constexpr pk::Rect kMainRect{{200, 200}, {480, 320}};
constexpr pk::Rect kPanelRect{{700, 300}, {200, 160}};
constexpr pk::Rect kNoteRect{{260, 260}, {180, 100}};
// Four buttons and five gaps fill the window's width exactly: 4 * 110 + 5 * 8 = 480. In height,
// 280 + 32 = 312 leaves the same gap of 8 below 320.
constexpr double kButtonWidth = 110, kButtonHeight = 32, kButtonGap = 8, kButtonTop = 280;
// Alpha, red, green and blue, one byte each from the top, as Color::FromARGB reads them; the
// leading FF makes the colour opaque.
constexpr uint32_t kBackground = 0xFF8C929Bu;
constexpr uint32_t kNoteColour = 0xFFFFED82u;

// A view that fills itself with a colour and shows a line of text.
class Label : public pk::View {
 public:
  Label(pk::Rect frame, uint32_t colour, std::u16string text) : View(frame), colour_(colour), text_(std::move(text)) {}
  // Repaints the whole bounds whatever part is dirty. The fill goes first, since it would cover
  // the border and the text.
  void DrawRect(const pk::Rect&) override {
    pk::GraphicsContext* c = pk::GraphicsContext::Current();
    c->SetFillColor(pk::Color::FromARGB(colour_));
    c->FillRect(Bounds());
    c->SetStrokeColor(pk::Color::Black());
    c->StrokeRect(Bounds());
    pk::TextAttributes a;
    a.alignment = pk::TextAlignment::Center;
    const pk::Rect b = Bounds();
    // The text gets the middle half of the height: in the 180 by 100 note that is a band starting
    // at 25 and 50 high.
    pk::DrawText(text_, a, {{b.origin.x, b.origin.y + b.size.height / 4}, {b.size.width, b.size.height / 2}});
  }

 private:
  uint32_t colour_;
  std::u16string text_;
};

// A Label that runs a function when the mouse is released over it. It is separate from pk::Button
// and has no target, action or pressed look.
class Button : public Label {
 public:
  Button(pk::Rect frame, std::u16string title, std::function<void()> action)
      : Label(frame, 0xFFFFFFFFu, std::move(title)), action_(std::move(action)) {}
  // Takes the press without passing it on; the action waits for the release.
  void MouseDown(const pk::Event&) override {}
  void MouseUp(const pk::Event&) override {
    // Calling an empty std::function throws, so a button without an action does nothing.
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

// Shared by the application and all three windows, so their reports arrive in one place and the
// window's title tells them apart.
struct Delegate : pk::Responder, pk::ApplicationDelegate, pk::WindowDelegate {
  void ApplicationDidFinishLaunching(pk::Application*) override { Say("launched"); }
  // Only reports the path and answers that it was handled; no file is read.
  bool ApplicationOpenFile(pk::Application*, const std::string& path) override {
    Say("open " + path);
    return true;
  }
  // Recognises the main window by its title, so the text must match the one BuildWindowsDemo sets.
  // Closing the panel or the note leaves the demo running.
  void WindowWillClose(pk::Window* w) override {
    // The main window going ends the demo.
    if (w->Title() == "pk-demo windows") pk::Application::Shared()->Terminate();
  }
  void WindowDidBecomeKey(pk::Window* w) override { Say("key " + w->Title()); }
  void WindowDidEnterFullScreen(pk::Window*) override { Say("full screen"); }
  void WindowDidExitFullScreen(pk::Window*) override { Say("full screen ended"); }
  void WindowDidMiniaturize(pk::Window*) override { Say("miniaturised"); }
  static void Say(const std::string& s) {
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
  }
};

}  // namespace

// Builds the demo's windows; the caller runs the application.
void BuildWindowsDemo(const std::function<void()>& copy) {
  // Static because the application and windows go on calling the delegate after this function has
  // returned.
  static ui::Ref<Delegate> held = ui::Ref<Delegate>::Adopt(new Delegate());
  Delegate* delegate = held.get();
  pk::Application* app = pk::Application::Shared();
  app->SetDelegate(delegate);

  auto window = pk::Window::Create(kMainRect);
  window->SetTitle("pk-demo windows");
  window->SetDelegate(delegate);
  window->SetMinSize({320, 240});
  // The frame starts at 0,0 because it lies inside the window; the origin of kMainRect is the
  // window's place on the screen.
  auto content = ui::Ref<Label>::Adopt(new Label({{0, 0}, kMainRect.size}, kBackground, u""));
  content->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  window->SetContentView(content.get());
  // A plain pointer, since the buttons hold their actions and the window holds the buttons: a Ref
  // captured here would close a cycle and keep the window alive for good.
  pk::Window* w = window.get();
  const std::pair<const char16_t*, std::function<void()>> buttons[] = {
      {u"Full screen", [w] { w->ToggleFullScreen(); }},
      {u"Zoom", [w] { w->Zoom(); }},
      {u"Miniaturise", [w] { w->Miniaturize(); }},
      {u"Copy", copy},
  };
  // The left edges come out at 8, 126, 244 and 362, so the last button ends at 472.
  double x = kButtonGap;
  for (const auto& [title, action] : buttons) {
    auto b = ui::Ref<Button>::Adopt(new Button({{x, kButtonTop}, {kButtonWidth, kButtonHeight}}, title, action));
    // Lets the margin on the low side of y stretch, so the row keeps its distance from the
    // opposite edge when the height changes.
    b->SetAutoresizingMask(pk::kViewMinYMargin);
    content->AddSubview(b.get());
    x += kButtonWidth + kButtonGap;
  }
  window->MakeKeyAndOrderFront();

  auto panel = pk::Panel::Create(kPanelRect);
  panel->SetTitle("pk-demo panel");
  panel->SetDelegate(delegate);
  panel->SetFloatingPanel(true);
  auto tools = ui::Ref<Label>::Adopt(new Label({{0, 0}, kPanelRect.size}, 0xFFE3E7EDu, u"Utility panel"));
  panel->SetContentView(tools.get());
  // Ordered front without being made key, so the keyboard stays with the main window.
  panel->OrderFront();

  auto note = pk::Window::Create(kNoteRect, pk::kBorderlessWindowMask);
  note->SetTitle("note");
  note->SetDelegate(delegate);
  auto text = ui::Ref<Label>::Adopt(new Label({{0, 0}, kNoteRect.size}, kNoteColour, u"An overlay note"));
  note->SetContentView(text.get());
  // Made transparent before it is attached to the main window, so it does not flash at full
  // strength before the fade.
  note->SetAlphaValue(0);
  window->AddChildWindow(note.get());
  note->AnimateAlphaValue(1, kFadeSeconds);
}

// Claims the single instance before any window is built, so a second start leaves without showing
// one. A count of 0 is fine and gives an empty list.
int WindowsDemo(int fileCount, char** files) {
  pk::Application* app = pk::Application::Shared();
  // A second start hands its files to the first and ends.
  if (pk::SingleInstance::Claim(std::vector<std::string>(files, files + fileCount)) ==
      pk::InstanceClaim::HandedOver) {
    std::printf("handed %d file(s) to the running instance\n", fileCount);
    return 0;
  }
  BuildWindowsDemo([] {
    // Straight to the desktop clipboard the application put in place.
    if (auto board = HostServices::InstalledPasteboardBackEnd()) {
      // One item with one type. Without an installed pasteboard nothing is written or printed.
      board->Write({{{"public.utf8-plain-text", "Copied by pk-demo windows"}}});
      std::printf("copied\n");
    }
  });
  // The delegate is already set by now, so "launched" is reported, and the files follow in
  // command-line order.
  app->FinishLaunching();
  for (int i = 0; i < fileCount; ++i) app->OpenFile(files[i]);
  // Blocks until the application ends, which closing the main window asks for.
  app->Run();
  return 0;
}
