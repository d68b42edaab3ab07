// wk-dialogs-demo [--script] [--language German]: a window with a button
// for each of the window kit's dialogs (the message box, the yes/no box,
// the text box, the default-application prompt) and its separate panel
// window; each answer is printed. Texts come from the staged
// LocalizationData.xml. The prompt changes the desktop's default PDF
// application only when the user answers Yes. --script presses the
// buttons offscreen and answers each dialog (never Yes on the prompt).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <functional>
#include <vector>

#include <unistd.h>

#include "pk/Controls.h"
#include "pk/Event.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"
#include "pk/XmlParser.h"
#include "ui/Dialogs.h"
#include "ui/LocalizedControls.h"
#include "ui/PanelSeparateWindow.h"

// Qt's font database keeps fontconfig's patterns until the program ends.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

constexpr const char* kDataFile = "/../Resources/LocalizationData.xml";
constexpr const char* kDefaultLanguage = "English";
constexpr pk::Rect kWindowRect{{200, 200}, {560, 80}};
constexpr double kButtonWidth = 100, kButtonHeight = 28, kGap = 8, kMargin = 12;
constexpr const char* kPdfExtension = "pdf";

// Decodes by hand: E2 80 A6 has two following bytes, keeps 2 from the first, becomes 0x80 and then
// 0x2026, the ellipsis. A bad first byte, or a sequence cut off by the end of the text, costs one
// byte and gives one U+FFFD.
std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The count of following bytes comes from the top bits: 110 gives 1, 1110 gives 2, 11110 gives
    // 3. A byte that starts with 10 or 11111 gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= s.size()) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += size_t(extra) + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// The texts of one language of the staged data file.
class FileLocalizer : public UI::UiLocalizer, public pk::XmlParserDelegate {
 public:
  FileLocalizer(const std::string& path, std::string language) : language_(std::move(language)) {
    // The parser calls DidStartElement on this object while the constructor runs; the members are
    // already built by then. After a failed parse, the texts read so far stay in use.
    pk::XmlParser parser(this);
    if (!parser.ParseFile(path)) std::fprintf(stderr, "wk-dialogs-demo: %s: %s\n", path.c_str(), parser.Error().c_str());
  }
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    auto it = texts_.find(key);
    if (it == texts_.end()) return std::nullopt;
    return it->second;
  }
  void DidStartElement(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& attributes) override {
    if (name != "LocalizationElement") return;
    std::string key, english, text;
    for (const auto& [n, v] : attributes) {
      if (n == "key") key = v;
      if (n == kDefaultLanguage) english = v;
      if (n == language_) text = v;
    }
    // A missing translation falls back to English. If that is empty too, the key still holds an
    // empty text, so a lookup finds it instead of returning nullopt. A repeated key keeps the last
    // element's text.
    if (!key.empty()) texts_[key] = FromUtf8(text.empty() ? english : text);
  }

 private:
  std::string language_;
  std::map<std::string, std::u16string> texts_;
};

std::string ExecutableFolder() {
  char buffer[4096];
  // readlink writes no closing zero, so the string is built from the returned length.
  // /opt/kit/bin/wk-dialogs-demo gives /opt/kit/bin.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, size_t(n));
  return path.substr(0, path.rfind('/'));
}

std::vector<std::string>& Said() {
  static std::vector<std::string> said;
  return said;
}

void Say(const std::string& line) {
  Said().push_back(line);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// What the script's answers must give, in order.
const std::vector<std::string>& ScriptedAnswers() {
  // Must match the lines the dialog methods pass to Say, letter for letter, and follow the order
  // of main's buttons.
  static const std::vector<std::string> answers = {
      "message box: closed", "yes/no box: yes", "text box: \"Chapter 2\"",
      "default-application prompt: show again no, make default no"};
  return answers;
}

// Target of the window's buttons. The dialog methods share one course: build the controller, fill
// its window, queue the scripted answer, run the dialog, then say the outcome. The queueing has to
// come before showModalDialog, which holds up the method until the box is closed.
class Demo : public pk::Responder {
 public:
  bool script = false;
  ui::Ref<UI::PanelSeparateWindowBase> panel;

  bool RespondsToAction(const ui::Selector& a) const override { return a.Name().rfind("show", 0) == 0; }
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    const std::string& n = a.Name();
    if (n == "showMessage:") Message();
    else if (n == "showYesNo:") YesNo();
    else if (n == "showText:") Text();
    else if (n == "showDefaultApp:") DefaultApp();
    else if (n == "showPanel:") Panel();
    else return pk::Responder::TryToPerform(a, sender);
    return true;
  }

 private:
  // In a script, the dialog is answered by pressing the button of that
  // title (or the close button when none).
  void Answer(const std::string& caption, const char* button, std::function<void(pk::Window*)> before = {}) {
    if (!script) return;
    // The lambda keeps button as a bare pointer, so the caller's string must live until the dialog
    // has closed; the callers hold it in a local across showModalDialog. The before function, when
    // given, acts on the window ahead of the press.
    pk::test::AnswerModal(caption, [button, before](pk::Window* w) {
      if (before) before(w);
      if (button) {
        pk::test::PressButtonTitled(w, button);
      } else {
        w->PerformClose();
      }
    });
  }
  static std::string Caption(const char* key) { return pk::UTF8(UI::LocalizedText(key)); }
  static std::string ButtonText(const char* key) { return pk::UTF8(UI::LocalizedText(key)); }

  void Message() {
    auto c = UI::CustomDialogWindowController::initWithWindowNibName(UI::kMessageBoxInterface);
    // The interface name and the class here belong together and must be changed together: for
    // another window type the cast gives null.
    auto* box = dynamic_cast<UI::CustomMessageBoxWindow*>(c->GetWindow());
    const std::u16string text = u"The document was saved.";
    box->initilizeWithValue(&text);
    const std::string ok = ButtonText("ButtonOKCaption");
    Answer(Caption(UI::kMessageBoxCaptionKey), ok.c_str());
    c->showModalDialog(nullptr);
    Say("message box: closed");
  }
  void YesNo() {
    auto c = UI::CustomDialogWindowController::initWithWindowNibName(UI::kYesNoBoxInterface);
    auto* box = dynamic_cast<UI::CustomMessageBoxYesNoWindow*>(c->GetWindow());
    const std::u16string text = u"Replace the existing file?";
    box->initilizeWithValue(&text);
    const std::string yes = ButtonText("ButtonYesCaption");
    Answer(Caption(UI::kMessageBoxCaptionKey), yes.c_str());
    c->showModalDialog(nullptr);
    Say(std::string("yes/no box: ") + (box->isPressYes() ? "yes" : "no"));
  }
  void Text() {
    auto c = UI::CustomDialogWindowController::initWithWindowNibName(UI::kTextBoxInterface);
    auto* box = dynamic_cast<UI::CustomMessageBoxWithTextField*>(c->GetWindow());
    const std::u16string text = u"Name of the new bookmark:", value = u"Chapter 1";
    box->initilizeWithMessage(&text, &value);
    const std::string ok = ButtonText("ButtonOKCaption");
    // Overwrites the proposed "Chapter 1" before OK is pressed, so the expected "Chapter 2" shows
    // that the answer is read back from the box and not from the starting value.
    Answer(Caption(UI::kMessageBoxCaptionKey), ok.c_str(),
           [box](pk::Window*) { box->inputTextField()->SetStringValue(u"Chapter 2"); });
    c->showModalDialog(nullptr);
    Say("text box: \"" + pk::UTF8(box->getInpuText()) + "\"");
  }
  void DefaultApp() {
    auto c = UI::CustomDialogWindowController::initWithWindowNibName(UI::kDefaultAppInterface);
    auto* prompt = dynamic_cast<UI::AllowOrloAsDefaultToOpenPDFWindow*>(c->GetWindow());
    UI::DefaultAppDialogAnswer answer;
    // The prompt is given the address of answer, so this local has to outlast the modal run, after
    // which the choices are read from it.
    prompt->initilizeWithValue(&answer);
    const std::string no = ButtonText("ButtonNoCaption");
    const std::string check = ButtonText("MakeDefaultDoNotShowAgain");
    // Two presses: the check box first, then No; the expected line therefore has "no" for both
    // values.
    Answer(Caption(UI::kDefaultAppCaptionKey), no.c_str(),
           [check](pk::Window* w) { pk::test::PressButtonTitled(w, check); });
    c->showModalDialog(nullptr);
    Say(std::string("default-application prompt: show again ") + (answer.showAgain ? "yes" : "no") +
        ", make default " + (answer.makeDefault ? "yes" : "no"));
    // A scripted run stops here, having pressed No, so this prompt adds exactly one line to Said.
    if (!answer.makeDefault) return;
    UI::LaunchServicesHelper* helper = UI::LaunchServicesHelper::sharedLaunchServicesHelper();
    const bool done = helper->setOrloPDFAsDefaultApplicationForFileExtension(kPdfExtension);
    Say(std::string("default PDF application set: ") + (done ? "yes" : "no"));
  }
  void Panel() {
    // Made on the first press and kept for later ones, which bring the same window back to the
    // front; main closes it after a scripted run.
    if (!panel) {
      const UI::PanelRect r = UI::PanelsUIHelper::getRectAttachmentsPanel();
      panel = UI::PanelSeparateWindowBase::initWithRect({{r.x + 200, r.y + 300}, {r.width, r.height}},
                                                        "ButtonAttachmentsCaption");
      panel->initialize();
    }
    panel->MakeKeyAndOrderFront();
    panel->_setIsShown(true);
    Say("separate panel: \"" + panel->Title() + "\" shown");
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool script = false;
  std::string language = kDefaultLanguage;
  constexpr const char* kUsage =
      "usage: wk-dialogs-demo [--script] [--language NAME]\n"
      "       wk-dialogs-demo -h | --help\n"
      "Shows the window kit's message box, yes/no box, text box, default-application prompt and\n"
      "attachments panel window, each answer printed.\n"
      "  --script         answers every box offscreen and fails on an answer that differs\n"
      "  --language NAME  the interface language (English, Deutsch, ...)\n";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("%s", kUsage);
      return 0;
    }
    if (std::strcmp(argv[i], "--script") == 0) {
      script = true;
    } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
      // When --language is the last word it has no name to take, fails the i + 1 test and ends in
      // the usage text with code 2.
      language = argv[++i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // Comes before Application::Shared, so that the platform is chosen by the time the application
  // is made.
  if (script) pk::test::UseOffscreenPlatform();
  FileLocalizer localizer(ExecutableFolder() + kDataFile, language);
  // The kit is handed the address of a local, hence the reset to nullptr on both ways out below.
  // It is set before a dialog or the panel asks for its texts.
  UI::SetUiLocalizer(&localizer);
  pk::Application* app = pk::Application::Shared();
  auto demo = ui::Ref<Demo>::Adopt(new Demo());
  demo->script = script;
  auto window = pk::Window::Create(kWindowRect);
  window->SetTitle("wk-dialogs-demo");
  const struct {
    const char16_t* title;
    const char* action;
  } buttons[] = {{u"Message…", "showMessage:"},
                 {u"Yes or No…", "showYesNo:"},
                 {u"Text…", "showText:"},
                 {u"Default App…", "showDefaultApp:"},
                 {u"Panel", "showPanel:"}};
  double x = kMargin;
  std::vector<ui::Ref<pk::Button>> made;
  for (const auto& b : buttons) {
    auto button = ui::Ref<pk::Button>::Adopt(new pk::Button({{x, kMargin}, {kButtonWidth, kButtonHeight}}));
    button->SetTitle(b.title);
    button->SetTarget(demo.get());
    button->SetAction(ui::Selector(b.action));
    window->ContentView()->AddSubview(button.get());
    made.push_back(button);
    // Left edges run 12, 120, 228, 336, 444; the last button ends at 544, inside the window's
    // width of 560. A sixth would need a wider window.
    x += kButtonWidth + kGap;
  }
  window->MakeKeyAndOrderFront();
  if (script) {
    // A press runs its dialog to the end before the next one starts, so the lines in Said follow
    // the button order.
    for (const auto& b : made) pk::test::PressButtonTitled(window.get(), pk::UTF8(b->Title()));
    // Taken before the windows are closed; a value other than 0 fails the run even if the printed
    // lines match.
    const int pending = pk::test::PendingModalAnswers();
    if (demo->panel) demo->panel->Close();
    window->Close();
    pk::test::RunUntilIdle();
    UI::SetUiLocalizer(nullptr);
    const std::vector<std::string>& want = ScriptedAnswers();
    // Four answers plus the panel's line make five; the panel's own text is not compared. The size
    // test comes first, so equal cannot read past the end of Said.
    const bool answered = Said().size() == want.size() + 1 && std::equal(want.begin(), want.end(), Said().begin());
    if (!answered) std::fprintf(stderr, "wk-dialogs-demo: the script's answers differ from what it pressed\n");
    return pending == 0 && answered ? 0 : 1;
  }
  app->Run();
  UI::SetUiLocalizer(nullptr);
  return 0;
}
