// The form controls' context menu built on a real view of a main window
// with recording commands, through the main menu's creators of a bridge
// record: Copy, Cut and Paste in the interface language, Copy running its
// window's command; a view of no main window gets no menu.
#include <gtest/gtest.h>

#include <optional>

#include "FakeUiBridge.h"
#include "MenuBarTestSupport.h"
#include "WidgetCtxMenu.h"
#include "pk/Responder.h"
#include "pk/View.h"
#include "pk/Window.h"
#include "ui/ContextMenus.h"
#include "ui/UiBridgeClient.h"

namespace {

const char* const kCommands[] = {"CommandBlInputCopy", "CommandBlInputCut", "CommandBlInputPaste"};
const char* const kCaptions[] = {"ButtonCopyCaption", "ButtonCutCaption", "ButtonPasteCaption"};

class WindowOwner : public pk::Responder, public UI::MainWindowControllerProtocol {
 public:
  explicit WindowOwner(UI::CommandManagerMac* manager) : manager_(manager) {}
  UI::CommandManagerMac* getCommandManager() const override { return manager_; }

 private:
  UI::CommandManagerMac* manager_;
};

int32_t CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return SOResult::kOk;
}

class WidgetMenuOnAView : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kCommands) mbt::Register(name, UI::kWindowCommandManager);
    window.emplace();
    ASSERT_EQ(UI::StartUiBridge(&fake.bridge), 0);
    owner = ui::Ref<WindowOwner>::Adopt(new WindowOwner(window->manager));
    mainWindow = pk::Window::Create({{0, 0}, {400, 300}});
    mainWindow->SetWindowController(owner.get());
    view = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {400, 300}}));
    mainWindow->SetContentView(view.get());
    for (const char* name : kCommands) mbt::SetEnabled(window->manager->CommandByClassName(cst::Atom(name)), true);
    cst::Log().clear();
  }
  void TearDown() override {
    UI::StopUiBridge();
    mainWindow->Close();
    window.reset();
  }
  ui::Ref<pk::Menu> Build(pk::View* v, int32_t* code) {
    pk::Menu* made = nullptr;
    UI::ContextMenuInstanceWrapper wrapper{&made};
    *code = CodeOf([&] { factory->CreateCtxMenu(v, &wrapper); });
    return ui::Ref<pk::Menu>::Adopt(made);
  }

  mbt::TestLocalizer localizer;
  orlo_test::FakeUiBridge fake{"ApplicationMenu_Edit", u"Edit"};
  std::optional<mbt::Manager> window;
  ui::Ref<WindowOwner> owner;
  ui::Ref<pk::Window> mainWindow;
  ui::Ref<pk::View> view;
  SODetails::BasicServiceObjectPtr<ContextMenuFactory> factory = form_plugin::_CreateWidgetCtxMenuFactory();
};

TEST_F(WidgetMenuOnAView, CopyCutPasteInTheInterfaceLanguage) {
  ASSERT_TRUE(factory);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    int32_t code = -1;
    auto menu = Build(view.get(), &code);
    ASSERT_EQ(code, SOResult::kOk);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->NumberOfItems(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(menu->ItemAtIndex(i)->Title(), mbt::Text("en", kCaptions[i])) << i;
    // Copy runs the window's recording command. (Cut and Paste are the
    // command set's own classes in this program, disabled without a
    // document view, so their runs cannot be seen here.)
    cst::Log().clear();
    menu->PerformActionForItemAtIndex(0);
    EXPECT_EQ(cst::Log(), (std::vector<std::string>{"CommandBlInputCopy:run"}));
  }
}

TEST_F(WidgetMenuOnAView, AViewOfNoMainWindowGetsNoMenu) {
  ASSERT_TRUE(factory);
  auto loose = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {10, 10}}));
  int32_t code = 0;
  EXPECT_FALSE(Build(loose.get(), &code));
  EXPECT_EQ(code, SOResult::kFailed);
}

}  // namespace
