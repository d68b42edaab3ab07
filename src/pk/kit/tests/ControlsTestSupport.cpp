/*
 * Builds the window fixture shared by the control tests and the target that notes the actions
 * controls send. A control's action reaches Record through the class table, which appends the
 * selector's name and the sender for the test to read. SetUp has to choose the offscreen platform
 * before it creates the window.
 */
#include "ControlsTestSupport.h"

// Qt's font database keeps fontconfig's patterns until the program ends;
// everything else must be freed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace controls_test {

namespace {
void Record(ui::Object* self, ui::Invocation& inv) {
  auto* t = static_cast<Target*>(self);
  // Arguments 0 and 1 are the receiver and the selector, as in "v@:@", so the sender is argument
  // 2.
  t->sent.push_back({inv.GetSelector().Name(), std::any_cast<ui::Object*>(inv.GetArgument(2))});
}
const ui::Class* TargetClass() {
  // Static, since the class must outlive the targets built on it.
  static const ui::Class cls("RecordingTarget", ui::Object::RootClass(),
                             {{ui::Selector("clicked:"), "v@:@", &Record},
                              {ui::Selector("changed:"), "v@:@", &Record},
                              {ui::Selector("colorChanged:"), "v@:@", &Record},
                              {ui::Selector("scrolled:"), "v@:@", &Record}});
  return &cls;
}
}  // namespace

Target::Target() : ui::Object(TargetClass()) {}

void ControlsWindow::SetUp() {
  pk::test::UseOffscreenPlatform();
  window = pk::Window::Create(kContent);
  content = Make<pk::View>(pk::Rect{{0, 0}, kContent.size});
  window->SetContentView(content.get());
  window->MakeKeyAndOrderFront();
  target = Make<Target>();
  pk::test::RunUntilIdle();
}

void ControlsWindow::TearDown() {
  window->Close();
  pk::test::RunUntilIdle();
}

void ControlsWindow::ClickIn(pk::View* v, pk::Point local, int clicks) {
  const pk::Point p = InWindow(v, local);
  for (int i = 0; i < clicks; ++i) pk::test::Click(window.get(), p);
}

}  // namespace controls_test
