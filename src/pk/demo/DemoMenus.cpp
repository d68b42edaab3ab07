// pk-demo menus: a main menu with check marks, submenus and keys in the
// window's menu bar (a right click in the window shows the alerts menu and
// the edit items), alerts of 0 to 3 buttons, a sheet and a modal window;
// every choice and code is printed. --script plays a short session without
// a desktop.
#include <cstdio>
#include <string>

#include "pk/Alert.h"
#include "pk/Menu.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace {

constexpr pk::Rect kWindowRect{{160, 160}, {520, 340}};
// Passed to StopModalWithCode when Done is pressed, so the line RunModalWindow prints can be told
// from an alert's answer.
constexpr int kModalDoneCode = 42;
// xkb keycodes the script presses.
constexpr uint32_t kXkbS = 39, kXkbG = 42, kXkb2 = 11, kXkb3 = 12, kXkbK = 45, kXkbM = 58, kXkbReturn = 36,
                   kXkbEscape = 9;

// The new object goes straight to Adopt, so no caller ever handles a bare pointer it would have to
// release.
template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// Flushes after each line, because the program may sit in a modal loop right afterwards and a
// reader on a pipe should already have the text.
void Say(const std::string& what) {
  std::printf("%s\n", what.c_str());
  std::fflush(stdout);
}

// Names the sender for the log. A null sender is fine: dynamic_cast of null gives null, so both
// tests fail and the answer is "code".
std::string Title(ui::Object* sender) {
  if (auto* item = dynamic_cast<pk::MenuItem*>(sender)) return "item \"" + pk::UTF8(item->Title()) + "\"";
  if (auto* b = dynamic_cast<pk::Button*>(sender)) return "button \"" + pk::UTF8(b->Title()) + "\"";
  return "code";
}

// Builds and shows one alert. The count indexes kTitles, so it must be 0 to 3; with 2 the message
// reads "An alert with 2 buttons". The script finds its alerts by parts of these messages, so a
// changed wording has to be changed there too.
void RunAlert(int buttons, pk::Window* sheetOn) {
  ui::Ref<pk::Alert> alert = pk::Alert::Create();
  // Row n holds n titles and null pointers after them. The loop below stops at the count, so the
  // nulls are not passed on.
  static const char16_t* const kTitles[][3] = {{}, {u"OK"}, {u"OK", u"Cancel"}, {u"Save", u"Cancel", u"Don't Save"}};
  alert->SetMessageText(buttons == 3 ? u"Save the changes?" : u"An alert with " +
                                                                   std::u16string(1, char16_t(u'0' + buttons)) +
                                                                   u" buttons");
  alert->SetInformativeText(u"Return picks the first button, Escape the one titled Cancel.");
  alert->SetAlertStyle(buttons == 3 ? pk::AlertStyle::Warning : pk::AlertStyle::Informational);
  for (int i = 0; i < buttons; ++i) alert->AddButtonWithTitle(kTitles[buttons][i]);
  if (sheetOn) {
    // The sheet's answer comes later, through the callback, which captures nothing and so does not
    // depend on this call's locals. The return keeps the same alert from also being run modally
    // below.
    alert->BeginSheetModalForWindow(sheetOn, [](int code) { Say("sheet answered " + std::to_string(code)); });
    return;
  }
  Say("alert answered " + std::to_string(alert->RunModal()));
}

// Receives the menu actions. The window must be set before "sheet:" or "modalWindow:" arrives, and
// grid before "toggleGrid:"; MenusDemo and MainMenu fill them in before the window is shown.
struct Controller : pk::Responder {
  ui::Ref<pk::Window> window;
  ui::Ref<pk::MenuItem> grid;
  // The list decides which actions this object claims, so a new menu action needs its name here as
  // well as any branch in TryToPerform. "paste:" is left out on purpose of the context menu's
  // disabled item.
  bool RespondsToAction(const ui::Selector& a) const override {
    static const char* const kActions[] = {"newDocument:", "save:", "saveAs:", "toggleGrid:", "zoomIn:", "zoomOut:",
                                           "copy:", "alert0:", "alert1:", "alert2:", "alert3:", "sheet:",
                                           "modalWindow:", "stopModalWindow:"};
    for (const char* n : kActions)
      if (a.Name() == n) return true;
    return false;
  }
  // Logs the action, then runs the branch for its name. Names without a branch, such as "save:" or
  // "zoomIn:", are only printed. The result is true whatever the name, so the choice of actions
  // rests with RespondsToAction.
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    const std::string n = a.Name();
    // Printed first, since an alert or modal window below does not return until it is answered;
    // the log then shows the action before its answer.
    Say("action " + n + " from " + Title(sender));
    if (n == "toggleGrid:") grid->SetState(grid->State() == pk::kMenuItemStateOn ? pk::kMenuItemStateOff
                                                                                 : pk::kMenuItemStateOn);
    // The sixth character is the button count: "alert2:" gives '2' - '0' = 2. Only the digits 0 to
    // 3 may stand there, as RunAlert uses the number as an index.
    if (n.rfind("alert", 0) == 0) RunAlert(n[5] - '0', nullptr);
    if (n == "sheet:") RunAlert(2, window.get());
    if (n == "modalWindow:") RunModalWindow();
    // Arrives while RunModalWindow is still waiting further up the stack, and ends that wait.
    if (n == "stopModalWindow:") pk::Application::Shared()->StopModalWithCode(kModalDoneCode);
    return true;
  }
  void RunModalWindow() {
    // A panel: a modal window shows no menu bar of its own.
    auto modal = pk::Panel::Create({{300, 300}, {260, 90}}, pk::kTitledWindowMask);
    modal->SetTitle("A modal window");
    auto content = Make<pk::View>(pk::Rect{{0, 0}, {260, 90}});
    modal->SetContentView(content.get());
    auto done = Make<pk::Button>(pk::Rect{{150, 20}, {90, 28}});
    done->SetTitle(u"Done");
    done->SetAction(ui::Selector("stopModalWindow:"));
    // The target is named outright, because this panel is given no window controller through which
    // the action could find its way here.
    done->SetTarget(this);
    done->SetKeyEquivalent(u"\r");
    content->AddSubview(done.get());
    Say("modal window answered " + std::to_string(pk::Application::Shared()->RunModalForWindow(modal.get())));
    modal->Close();
    window->MakeKeyAndOrderFront();
  }
};

// Builds a new menu on each call. It is used in the menu bar and again in the context menu, and
// each place gets its own menu and items.
ui::Ref<pk::Menu> AlertsMenu() {
  ui::Ref<pk::Menu> m = pk::Menu::Create(u"Alerts");
  m->AddItemWithTitle(u"No Buttons", ui::Selector("alert0:"), u"0");
  m->AddItemWithTitle(u"One Button", ui::Selector("alert1:"), u"1");
  m->AddItemWithTitle(u"Two Buttons", ui::Selector("alert2:"), u"2");
  m->AddItemWithTitle(u"Save, Cancel, Don't Save", ui::Selector("alert3:"), u"3");
  m->AddItem(pk::MenuItem::SeparatorItem().get());
  m->AddItemWithTitle(u"As a Sheet", ui::Selector("sheet:"), u"k");
  // A capital letter asks for Shift as well: the script reaches this item with the command and
  // shift masks together, as it does "Save As…" with its capital S.
  m->AddItemWithTitle(u"A Modal Window", ui::Selector("modalWindow:"), u"M");
  return m;
}

// Builds the menu bar, stores the Show Grid item in the controller and hands out the Window menu.
// The order of the add calls is the order in the bar, and the script's click on View depends on
// File being the only title before it.
ui::Ref<pk::Menu> MainMenu(Controller* c, pk::Menu** windows) {
  ui::Ref<pk::Menu> main = pk::Menu::Create(u"Main");
  auto add = [&](const std::u16string& title, const ui::Ref<pk::Menu>& sub) {
    main->AddItemWithTitle(title, {}, u"")->SetSubmenu(sub.get());
  };
  ui::Ref<pk::Menu> file = pk::Menu::Create(u"File");
  file->AddItemWithTitle(u"New", ui::Selector("newDocument:"), u"n");
  file->AddItemWithTitle(u"Save", ui::Selector("save:"), u"s");
  file->AddItemWithTitle(u"Save As…", ui::Selector("saveAs:"), u"S");
  file->AddItem(pk::MenuItem::SeparatorItem().get());
  file->AddItemWithTitle(u"Quit", ui::Selector("terminate:"), u"q");
  add(u"File", file);
  ui::Ref<pk::Menu> view = pk::Menu::Create(u"View");
  c->grid = view->AddItemWithTitle(u"Show Grid", ui::Selector("toggleGrid:"), u"g");
  ui::Ref<pk::Menu> zoom = pk::Menu::Create(u"Zoom");
  zoom->AddItemWithTitle(u"Zoom In", ui::Selector("zoomIn:"), u"=");
  zoom->AddItemWithTitle(u"Zoom Out", ui::Selector("zoomOut:"), u"-");
  view->AddItemWithTitle(u"Zoom", {}, u"")->SetSubmenu(zoom.get());
  add(u"View", view);
  add(u"Alerts", AlertsMenu());
  ui::Ref<pk::Menu> win = pk::Menu::Create(u"Window");
  win->AddItemWithTitle(u"Minimise All", ui::Selector("hide:"), u"");
  win->AddItemWithTitle(u"Bring All to Front", ui::Selector("arrangeInFront:"), u"");
  add(u"Window", win);
  *windows = win.get();
  ui::Ref<pk::Menu> help = pk::Menu::Create(u"Help");
  help->AddItemWithTitle(u"Hide Others", ui::Selector("hideOtherApplications:"), u"");
  add(u"Help", help);
  return main;
}

// Lists a menu and, by recursion, its submenus, four spaces deeper each time: Zoom In sits two
// levels down and so starts after eight spaces. Update comes first so that the states read below
// are current.
void Print(pk::Menu* m, const std::string& indent = "") {
  m->Update();
  for (const auto& item : m->Items()) {
    if (item->IsSeparatorItem()) {
      Say(indent + "----");
      continue;
    }
    // Both marks are two characters wide, which keeps checked and unchecked titles in line.
    std::string line = indent + (item->State() == pk::kMenuItemStateOn ? "* " : "  ") + pk::UTF8(item->Title());
    if (!item->KeyEquivalentLabel().empty()) line += "  (" + item->KeyEquivalentLabel() + ")";
    if (!item->IsEnabled()) line += "  [disabled]";
    Say(line);
    if (item->Submenu()) Print(item->Submenu(), indent + "    ");
  }
}

// Plays the session step by step. RunUntilIdle lets the input of one step take effect before the
// next looks at the result.
void Script(pk::Window* w) {
  using namespace pk;
  Say("-- Ctrl+S, Ctrl+Shift+S, Ctrl+G under us; Ctrl+S under ru");
  test::PressKey(w, "us", kXkbS, kCommandKeyMask);
  test::PressKey(w, "us", kXkbS, kCommandKeyMask | kShiftKeyMask);
  test::PressKey(w, "us", kXkbG, kCommandKeyMask);
  // The same physical key yields a Cyrillic letter in the Russian layout, so this shows whether
  // Save's key "s" is still found there.
  test::PressKey(w, "ru", kXkbS, kCommandKeyMask);
  test::RunUntilIdle();
  Say("-- a click on the menu bar's View, then Show Grid");
  {
    const pk::Rect bar = w->MenuBar()->Frame();
    // File, then View: the second title starts past the first.
    test::Click(w, {70, bar.origin.y + bar.size.height / 2});
    test::RunUntilIdle();
    for (const auto& t : test::ShownMenuItemLabels()) Say("   shown: " + t);
    // The second toggle after the Ctrl+G above, so it undoes that one.
    test::ChooseShownMenuItem("Show Grid");
    test::RunUntilIdle();
  }
  Say("-- a right click, then Copy");
  test::Click(w, {100, 100}, 1);
  test::RunUntilIdle();
  for (const auto& t : test::ShownMenuItems()) Say("   shown: " + t);
  test::ChooseShownMenuItem("Copy");
  test::RunUntilIdle();
  Say("-- alerts answered by Return, Escape and a click");
  // The answer has to be queued before the alert opens, because RunModal does not return to the
  // script until someone has answered. The same order holds for the other modal cases below.
  test::AnswerModal("0 buttons", [](Window* a) { test::PressKey(a, "us", kXkbReturn); });
  Application::Shared()->MainMenu()->ItemWithTitle(u"Alerts")->Submenu()->PerformActionForItemAtIndex(0);
  test::AnswerModal("2 buttons", [](Window* a) { test::PressKey(a, "us", kXkbEscape); });
  test::PressKey(w, "us", kXkb2, kCommandKeyMask);
  test::AnswerAlert("Save the changes?", "Don't Save");
  test::PressKey(w, "us", kXkb3, kCommandKeyMask);
  Say("-- a sheet answered by Return, a modal window by its button");
  test::PressKey(w, "us", kXkbK, kCommandKeyMask);
  test::RunUntilIdle();
  // BeginSheetModalForWindow returns at once, so this one needs no queued answer: the script looks
  // for the open sheet and presses Return in it.
  for (const auto& sheet : Application::Shared()->Windows())
    if (sheet->IsSheet()) test::PressKey(sheet.get(), "us", kXkbReturn);
  test::RunUntilIdle();
  test::AnswerAlert("A modal window", "Done");
  test::PressKey(w, "us", kXkbM, kCommandKeyMask | kShiftKeyMask);
  test::RunUntilIdle();
}

}  // namespace

int MenusDemo(bool script) {
  // Has to come before Shared() and the first window, which are to run on the offscreen platform.
  if (script) pk::test::UseOffscreenPlatform();
  pk::Application* app = pk::Application::Shared();
  auto controller = Make<Controller>();
  auto window = pk::Window::Create(kWindowRect);
  window->SetTitle("pk-demo menus");
  controller->window = window;
  auto view = Make<pk::View>(pk::Rect{{0, 0}, kWindowRect.size});
  view->SetLayerBackgroundColor(0xFFF4F4F4u);
  window->SetContentView(view.get());
  // The menu items have no target of their own; as window controller, this object is where their
  // actions can end up.
  window->SetWindowController(controller.get());
  pk::Menu* windows = nullptr;
  ui::Ref<pk::Menu> main = MainMenu(controller.get(), &windows);
  app->SetMainMenu(main.get());
  app->SetWindowsMenu(windows);
  ui::Ref<pk::Menu> context = pk::Menu::Create(u"Context");
  context->AddItemWithTitle(u"Copy", ui::Selector("copy:"), u"c");
  context->AddItemWithTitle(u"Paste", ui::Selector("paste:"), u"v");  // no responder: disabled
  context->AddItem(pk::MenuItem::SeparatorItem().get());
  context->AddItemWithTitle(u"Alerts", {}, u"")->SetSubmenu(AlertsMenu().get());
  view->SetMenu(context.get());
  window->MakeKeyAndOrderFront();
  Say("The main menu (in the window's menu bar; right-click in the window for the context menu):");
  Print(main.get());
  if (script) {
    Script(window.get());
    Say("-- the windows menu now");
    Print(windows);
    // The shared application outlives this function, so it is made to let go of the menus, and the
    // window of its controller, before the locals go away.
    app->SetMainMenu(nullptr);
    app->SetWindowsMenu(nullptr);
    window->SetWindowController(nullptr);
    window->Close();
    pk::test::RunUntilIdle();
    return 0;
  }
  app->Run();
  return 0;
}
