// Text fields on a real X server (Xvfb with openbox, started by the test):
// a dead key composed by Qt's compose input method, a German layout set
// with setxkbmap, and the clipboard as xclip sees it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

using namespace pk;

namespace {

// Notes the key codes of the key downs that pass it on their way to the editor.
class KeyNotingField : public TextField {
 public:
  using TextField::TextField;
  std::vector<uint16_t> codes;
  bool PerformKeyEquivalent(const Event& e) override {
    if (e.type == EventType::KeyDown) codes.push_back(e.keyCode);
    return false;
  }
};

class FieldsOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The compose input method reads the locale's compose table.
    setenv("LANG", "C.UTF-8", 1);
    setenv("QT_IM_MODULE", "compose", 1);
    server = new test::XServer();
    if (!server->StartKit()) {
      startError = server->Error();
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server, nullptr) << "no X server: " << startError;
    ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "us"}), 0);
    window = Window::Create({{100, 100}, {300, 120}});
    window->SetTitle("pk-x11-fields");
    content = ui::Ref<View>::Adopt(new View({{0, 0}, {300, 120}}));
    window->SetContentView(content.get());
    field = ui::Ref<KeyNotingField>::Adopt(new KeyNotingField({{20, 60}, {260, 24}}));
    content->AddSubview(field.get());
    ASSERT_TRUE(Focus());
    ASSERT_TRUE(window->MakeFirstResponder(field.get()));
    ASSERT_NE(field->CurrentEditor(), nullptr);
  }
  void TearDown() override {
    if (window) window->Close();
    test::ProcessUntil([] { return false; }, 20);
  }
  // Maps the window and waits until it has the keyboard focus.
  bool Focus() {
    const std::string id = std::to_string(test::NativeWindowId(window.get()));
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      window->OrderOut();
      window->MakeKeyAndOrderFront();
      if (!test::ProcessUntil([&] { return test::IsExposed(window.get()); }, 300)) continue;
      test::RunTool({"timeout", test::kSyncSeconds, "xdotool", "windowfocus", "--sync", id});
      if (test::ProcessUntil([&] {
            std::string out;
            return test::RunTool({"xdotool", "getwindowfocus"}, &out) == 0 && std::stoul("0" + out) == std::stoul(id);
          }, 300))
        return true;
    }
    return false;
  }
  bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return test::RunTool(argv) == 0;
  }
  bool WaitForValue(const std::u16string& value) {
    return test::ProcessUntil([&] { return field->StringValue() == value; }, 400);
  }
  static test::XServer* server;
  static std::string startError;
  ui::Ref<Window> window;
  ui::Ref<View> content;
  ui::Ref<KeyNotingField> field;
};
test::XServer* FieldsOnX11::server = nullptr;
std::string FieldsOnX11::startError;

TEST_F(FieldsOnX11, ADeadAcuteThenEComposesEAcute) {
  // A layout that has the dead key (xdotool would otherwise remap a spare
  // key for it just while it types).
  ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "us", "-variant", "intl"}), 0);
  ASSERT_TRUE(Keys({"dead_acute", "e"}));
  EXPECT_TRUE(WaitForValue(u"\u00e9")) << UTF8(field->StringValue());
  EXPECT_FALSE(field->CurrentEditor()->HasMarkedText());
}

TEST_F(FieldsOnX11, UnderAGermanLayoutTheKeysLabelledZAndYTypeZy) {
  ASSERT_EQ(test::RunTool({"setxkbmap", "-display", server->Display(), "de"}), 0);
  // The application takes the new keymap a while after setxkbmap returns:
  // the key labelled z is typed until it comes as "z".
  constexpr int kKeymapTries = 50;
  bool german = false;
  for (int i = 0; i < kKeymapTries && !german; ++i) {
    field->SetStringValue(u"");
    ASSERT_TRUE(Keys({"z"}));
    ASSERT_TRUE(test::ProcessUntil([&] { return !field->StringValue().empty(); }, 400));
    german = field->StringValue() == u"z";
  }
  ASSERT_TRUE(german) << "the German keymap never reached the application";
  field->SetStringValue(u"");
  field->codes.clear();
  ASSERT_TRUE(Keys({"z", "y"}));
  EXPECT_TRUE(WaitForValue(u"zy")) << UTF8(field->StringValue());
  // The codes are the physical keys': z is where a US keyboard has Y.
  EXPECT_EQ(field->codes, (std::vector<uint16_t>{keys::kY, keys::kZ}));
}

TEST_F(FieldsOnX11, TextCopiedFromAFieldIsWhatXclipPrintsAndXclipsTextPastesIn) {
  ASSERT_TRUE(Keys({"c", "o", "p", "y", "space", "m", "e"}));
  ASSERT_TRUE(WaitForValue(u"copy me"));
  ASSERT_TRUE(SendAction(ui::Selector("selectAll:"), nullptr, nullptr));
  ASSERT_TRUE(SendAction(ui::Selector("copy:"), nullptr, nullptr));
  std::string out;
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-o"}, &out), 0);
  EXPECT_EQ(out, "copy me");
  const std::string theirs = "from xclip \xE2\x82\xAC";
  ASSERT_EQ(test::RunToolServing({"xclip", "-selection", "clipboard", "-i"}, nullptr, &theirs), 0);
  ASSERT_TRUE(SendAction(ui::Selector("selectAll:"), nullptr, nullptr));
  // The clipboard changes owner asynchronously; paste once it has.
  EXPECT_TRUE(test::ProcessUntil([&] {
    SendAction(ui::Selector("selectAll:"), nullptr, nullptr);
    SendAction(ui::Selector("paste:"), nullptr, nullptr);
    return field->StringValue() == u"from xclip \u20ac";
  }, 400)) << UTF8(field->StringValue());
}

}  // namespace
