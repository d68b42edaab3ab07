// Form design reached as its plug-in reaches it: the nine creation tools on
// a real document view of a real document, fed input events as the window
// feeds them; the new fields saved and read back with qpdf and pikepdf; the
// command "AddWidget" undone and redone; files and frames that refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "FormsTestSupport.h"
#include "Scripts.h"
#include "WidgetCreateTools.h"
#include "ZUVI/Page.h"
#include "commands-manager/Command.h"
#include "commands-manager/CommandsManager.h"
#include "ZUVI/Wrappers.h"
#include "service-common/ServiceProvider.h"
#include "service-common/task.h"
#include "support-proxy/locale/Translate.h"

namespace {

using nlohmann::json;
using rvt::Atom;
using rvt::Ptr;

// Bits of a PDF field's /Ff entry: push button, radio button and combo box. A check box and a list
// box are the same field types with these bits clear, so their tests expect 0.
constexpr uint32_t kPushFlag = 0x10000, kRadioFlag = 0x8000, kComboFlag = 0x20000;

// SetUp gets the start-up service but does not run its Init; a test calls Up() when it wants the
// tools registered. That leaves room for tests of the state before Init and of an Init that fails.
// TearDown runs DeInit only while `up` is set, then drops the service before its registration
// goes.
class FormDesign : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    init = fmt_test::InitForms();
    ASSERT_TRUE(init);
  }
  void TearDown() override {
    if (up) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    fmt_test::UnregisterInitForms();
  }
  // A failed assertion leaves only this helper, before `up` is set, so TearDown does not undo an
  // Init that did not succeed.
  void Up() {
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    up = true;
  }

  Ptr<InitService> init;
  bool up = false;
};

// The names under which the tools are created and activated. The start-up test and the refusal
// test walk the whole list, so a tool added here is covered by both.
const char* const kTools[] = {"CheckBoxCreate",   "ComboBoxCreate",   "ListBoxCreate",
                              "EmailButtonCreate", "PrintButtonCreate", "PushButtonCreate",
                              "RadioGroupCreate",  "SubmitButtonCreate", "TextFieldCreate"};

// `data` goes to the tool untyped, so it must point to what that tool reads:
// EmailButtonCreateParams for the e-mail button, a NUL-terminated wide string for the submit
// button. A failed assertion ends this helper but not the test that called it.
void Activate(rvt::Viewed& v, const char* tool, void* data = nullptr) {
  ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom(tool), data); }), 0) << tool;
  ASSERT_EQ(v.ToolName(), Atom(tool));
}

// A press at `from` and a release at `to`, page points of page 0, with the
// moves between them.
// A pointer position: the device pixel nearest to a page point of page 0
// and the page point of that pixel, which is what the tools receive.
struct Spot {
  SLPointI device;
  float x, y;
};
// Goes from page point to pixel and back. A pixel seldom falls exactly on the point asked for, so
// expected rectangles are built from x and y here; comparing with the asked point could miss the
// 0.01 tolerance of ExpectRect.
Spot On(rvt::Viewed& v, SLPointF p) {
  const SLPointI d = v.ToView(0, p);
  const SLPointF back = v.ToPage(0, d);
  return Spot{d, back.x, back.y};
}

// A press at `from` and a release at `to`, with the moves between them.
void Drag(rvt::Viewed& v, const Spot& from, const Spot& to) {
  // The pointer first arrives with no button down, as it would in a window. With equal ends the
  // same four events make a click, which is how Click uses this.
  v.Dispatch(kBLInputPointerMove, 0, from.device);
  v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, from.device);
  v.Dispatch(kBLInputPointerMove, 0, to.device);
  v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, to.device);
}
void Click(rvt::Viewed& v, const Spot& at) { Drag(v, at, at); }
void ClickAt(rvt::Viewed& v, SLPointF at) { Click(v, On(v, at)); }

// Reads the fields from a saved copy, not from the open document, so the checks see what reached
// the file. A failed save is reported here and gives a null value, which has no "fields" to read.
json Saved(rvt::Viewed& v, const std::string& name) {
  const std::string path = rvt::SaveCopy(v.document, name);
  EXPECT_FALSE(path.empty());
  return path.empty() ? json() : fmt_test::Fields(path);
}

// The result points into `form`, so the form must outlive it; null means that no field has the
// name. With duplicate names the first one wins.
const json* FieldNamed(const json& form, const std::string& name) {
  for (const auto& f : form["fields"])
    if (f["name"] == name) return &f;
  return nullptr;
}

// Leaves out the alpha byte and rounds to three decimals, because the results are compared for
// exact equality. For 0xFFABADB3: 171/255, 173/255 and 179/255 give 0.671, 0.678 and 0.702.
std::vector<double> Rgb(uint32_t argb) {
  return {std::round(((argb >> 16) & 0xFF) / 255.0 * 1000) / 1000, std::round(((argb >> 8) & 0xFF) / 255.0 * 1000) / 1000,
          std::round((argb & 0xFF) / 255.0 * 1000) / 1000};
}

// The three numbers before "rg" in a default appearance.
std::vector<double> TextColour(const std::string& da) {
  std::istringstream words(da);
  std::vector<std::string> all;
  for (std::string w; words >> w;) all.push_back(w);
  // Starting at 3 guarantees three words before the operator. "0.302 0.51 0.722 rg" has "rg" at
  // index 3 and gives those three numbers; the first "rg" wins. Without one the result is empty
  // and so differs from any colour Rgb returns.
  for (size_t i = 3; i < all.size(); ++i)
    if (all[i] == "rg")
      return {std::round(std::stod(all[i - 3]) * 1000) / 1000, std::round(std::stod(all[i - 2]) * 1000) / 1000,
              std::round(std::stod(all[i - 1]) * 1000) / 1000};
  return {};
}

// A click's frame moves onto a snapping guide within this many page units
// at the test view's zoom; its size stays.
constexpr float kSnapReach = 8.0f;

// Checks the size closely but the position loosely, since snapping moves a frame without resizing
// it. The rectangle holds left, bottom, right, top: a 15 by 15 click at (100, 700) gives [85 700
// 100 715] before snapping, so the right edge is compared with x and the bottom with y.
void ExpectClicked(const json& widget, float width, float height, const Spot& at) {
  const auto& r = widget["rect"];
  // Stops before the elements are indexed if the rectangle does not have four numbers.
  ASSERT_EQ(r.size(), 4u) << widget.dump();
  EXPECT_NEAR(r[2].get<double>() - r[0].get<double>(), width, 0.01) << widget.dump();
  EXPECT_NEAR(r[3].get<double>() - r[1].get<double>(), height, 0.01) << widget.dump();
  EXPECT_NEAR(r[2].get<double>(), at.x, kSnapReach) << widget.dump();
  EXPECT_NEAR(r[1].get<double>(), at.y, kSnapReach) << widget.dump();
}

// Expects left, bottom, right, top in that order, with no allowance for snapping. A caller whose
// drag ran in another direction must sort the corners first.
void ExpectRect(const json& widget, float x1, float y1, float x2, float y2) {
  const auto& r = widget["rect"];
  ASSERT_EQ(r.size(), 4u) << widget.dump();
  EXPECT_NEAR(r[0].get<double>(), x1, 0.01) << widget.dump();
  EXPECT_NEAR(r[1].get<double>(), y1, 0.01) << widget.dump();
  EXPECT_NEAR(r[2].get<double>(), x2, 0.01) << widget.dump();
  EXPECT_NEAR(r[3].get<double>(), y2, 0.01) << widget.dump();
}

// ---------------------------------------------------------------- start-up

TEST_F(FormDesign, InitRegistersTheNineToolsOnceAndDeInitTakesThemAway) {
  // DeInit is called here before any Init: it must succeed and leave no tool that can be created.
  EXPECT_EQ(rvt::Code([&] { return init->DeInit(); }), 0);
  for (const char* tool : kTools) EXPECT_FALSE(rvt::CreateTool(tool)) << tool;
  Up();
  EXPECT_EQ(rvt::Code([&] { return init->Init(); }), 0) << "a second Init";
  for (const char* tool : kTools) {
    const auto a = rvt::CreateTool(tool), b = rvt::CreateTool(tool);
    ASSERT_TRUE(a && b) << tool;
    EXPECT_NE(a.get(), b.get()) << "a new tool each time: " << tool;
    unsigned name = 0;
    EXPECT_EQ(rvt::Code([&] { return a->GetToolName(&name); }), 0);
    EXPECT_EQ(name, Atom(tool));
    EXPECT_EQ(rvt::Code([&] { return a->GetToolName(nullptr); }), 3);
    // Starts as the opposite of the expected answer, so that false proves the tool wrote it.
    // `handled` below is set to true for the same reason.
    bool finished = true;
    EXPECT_EQ(rvt::Code([&] { return a->IsFinished(&finished); }), 0);
    EXPECT_FALSE(finished);
    EXPECT_EQ(rvt::Code([&] { return a->Initialize(nullptr, nullptr); }), 3);
    EXPECT_EQ(rvt::Code([&] { return a->RestoreSelection(); }), 1);
    // Before Initialize the tool has no frame: nothing is handled.
    const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, 10, 10, 0};
    bool handled = true;
    EXPECT_EQ(rvt::Code([&] { return a->HandleEvent(&press, &handled); }), 0);
    EXPECT_FALSE(handled);
    EXPECT_EQ(rvt::Code([&] { return a->HandleEvent(nullptr, &handled); }), 3);
  }
  // One DeInit after two Inits leaves nothing behind.
  EXPECT_EQ(rvt::Code([&] { return init->DeInit(); }), 0);
  // This test ran DeInit itself, so TearDown must not run it again if the test ends before the
  // next Up().
  up = false;
  for (const char* tool : kTools) EXPECT_FALSE(rvt::CreateTool(tool)) << tool;
  // A full Init after DeInit must bring the tools back, which shows that DeInit leaves the service
  // usable.
  Up();
  EXPECT_TRUE(rvt::CreateTool("TextFieldCreate"));
}

// A hub that answers no object: Init applies the lists (which reach their
// registries through the hub and so enter nothing) and gives 2 without
// raising. In a child process: the lists' applied state is the process's.
TEST_F(FormDesign, InitWithoutAHubGivesTwo) {
  // In this style the child starts the test program afresh and runs this test again up to the
  // statement below, SetUp included. It therefore does not inherit lists that earlier tests
  // applied in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which answer was wrong: 1 for Init, 2 for DeInit, 3 for both, 0 for
  // neither. The child leaves through _Exit, so no static destructors run while the hub is
  // replaced.
  constexpr int kInitAnswered = 1, kDeInitAnswered = 2;
  EXPECT_EXIT(
      {
        int failures = 0;
        ServiceProviderRegService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
        if (rvt::Code([&] { return init->Init(); }) != 2) failures |= kInitAnswered;
        if (rvt::Code([&] { return init->DeInit(); }) != 2) failures |= kDeInitAnswered;
        ServiceProviderUnregService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single");
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- scripts

TEST(FormScripts, EveryValueIsOneLiteralThatHoldsItExactly) {
  // Quotes, backslashes and line ends are escaped, while other letters outside ASCII stand as they
  // are. U+2028 and U+2029 are escaped too, because JavaScript before ECMAScript 2019 treats them
  // as line ends inside a literal. The value with a NUL needs its length given, or the string
  // would stop at "a".
  const struct {
    std::wstring value, literal;
  } cases[] = {
      {L"", L"\"\""},
      {L"a@b.org", L"\"a@b.org\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"one\ntwo\rthree", L"\"one\\ntwo\\rthree\""},
      {L"Gr\u00fc\u00dfe \u65e5\u672c", L"\"Gr\u00fc\u00dfe \u65e5\u672c\""},
      {std::wstring(L"a\0b", 3), L"\"a\\u0000b\""},
      {L"x\u2028y\u2029", L"\"x\\u2028y\\u2029\""},
  };
  for (const auto& c : cases) EXPECT_EQ(forms::WrapString(c.value), c.literal);
  EXPECT_EQ(forms::PrintScript(), L"this.print(true);");
  // The "#FDF" suffix goes inside the literal, after the escaped address, so an empty address
  // still gives a complete call.
  EXPECT_EQ(forms::SubmitScript(L""), L"this.submitForm(\"#FDF\");");
  EXPECT_EQ(forms::SubmitScript(L"http://x/\"q"), L"this.submitForm(\"http://x/\\\"q#FDF\");");
  EXPECT_EQ(forms::SubmitScript(L"a\\\"b"), L"this.submitForm(\"a\\\\\\\"b#FDF\");");
  // The values are listed as to, cc, bcc, subject, message, the order of the script's arguments.
  // An empty value keeps its place as "", so the later ones do not shift.
  EXPECT_EQ(forms::MailScript({L"to", L"", L"b\"c", L"s", L"m\nn"}),
            L"this.mailDoc(true, \"to\", \"\", \"b\\\"c\", \"s\", \"m\\nn\");");
  EXPECT_EQ(forms::MailScript({}), L"this.mailDoc(true, \"\", \"\", \"\", \"\", \"\");");
  // Each quote becomes a backslash and a quote, and two more quotes enclose the text: 100,000
  // characters give 200,002.
  const std::wstring huge(100000, L'"');
  EXPECT_EQ(forms::WrapString(huge).size(), 2 * huge.size() + 2);
}

// ---------------------------------------------------------------- the nine kinds

TEST_F(FormDesign, EachKindPlacesItsFieldWithItsLook) {
  Up();
  rvt::Viewed v(mlt::WriteFile("blank.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  // The same spots drive the gestures and give the expected rectangles further down, so pixel
  // rounding affects both sides alike.
  const Spot p100_700 = On(v, {100, 700});
  const Spot p150_700 = On(v, {150, 700});
  const Spot p260_720 = On(v, {260, 720});
  const Spot p300_720 = On(v, {300, 720});
  const Spot p420_640 = On(v, {420, 640});
  const Spot p173_560 = On(v, {173, 560});
  const Spot p273_560 = On(v, {273, 560});
  const Spot p373_560 = On(v, {373, 560});
  const Spot p100_500 = On(v, {100, 500});
  const Spot p130_500 = On(v, {130, 500});
  const Spot p160_500 = On(v, {160, 500});
  const Spot p200_400 = On(v, {200, 400});
  const Spot p290_430 = On(v, {290, 430});
  const Spot p300_400 = On(v, {300, 400});
  const Spot p500_425 = On(v, {500, 425});
  // Five clicks, four drags, two more radio clicks.
  Activate(v, "CheckBoxCreate");
  Click(v, p100_700);
  Activate(v, "ComboBoxCreate");
  Drag(v, p150_700, p260_720);
  Activate(v, "ListBoxCreate");
  Drag(v, p300_720, p420_640);
  // The empty bcc, the quotes in the subject and the line break in the message each have to come
  // back in the saved script.
  EmailButtonCreateParams mail{L"to@x.org", L"cc", L"", L"Sub \"j\"", L"line\nbreak"};
  Activate(v, "EmailButtonCreate", &mail);
  Click(v, p173_560);
  Activate(v, "PrintButtonCreate");
  Click(v, p273_560);
  Activate(v, "PushButtonCreate");
  Click(v, p373_560);
  Activate(v, "RadioGroupCreate");
  Click(v, p100_500);
  // Further clicks under one activation add widgets to the radio field that the first click made;
  // they do not start new fields.
  Click(v, p130_500);
  Click(v, p160_500);
  std::wstring address = L"https://x.org/a\"b";
  Activate(v, "SubmitButtonCreate", address.data());
  Drag(v, p200_400, p290_430);
  Activate(v, "TextFieldCreate");
  Drag(v, p300_400, p500_425);
  // Nine fields but eleven widgets: eight kinds with one widget, and the radio group with three.
  EXPECT_EQ(v.AnnotCount(0), 11);

  const json form = Saved(v, "nine.pdf");
  // A failed save gives null, so this stops the test before members are read by name.
  ASSERT_TRUE(form.is_object());
  ASSERT_EQ(form["fields"].size(), 9u) << form.dump();
  // Returns a reference into `form`, or to a static empty value when the field is missing. The
  // explicit return type matters: without it the lambda would return a copy of the field.
  const auto check = [&](const char* name, const char* type, uint32_t flags) -> const json& {
    static const json none;
    const json* f = FieldNamed(form, name);
    EXPECT_NE(f, nullptr) << name << " in " << form.dump();
    if (!f) return none;
    EXPECT_EQ((*f)["type"], type) << name;
    EXPECT_EQ((*f)["flags"], flags) << name;
    return *f;
  };
  // Numbers run per name prefix in the order of the clicks. The check box takes Button1 and the
  // e-mail button Button2, although the combo box and list box came between them, since those
  // count as Choice1 and Choice2.
  const json& box = check("Button1", "/Btn", 0);
  const json& email = check("Button2", "/Btn", kPushFlag);
  const json& print = check("Button3", "/Btn", kPushFlag);
  const json& push = check("Button4", "/Btn", kPushFlag);
  const json& radio = check("Button5", "/Btn", kRadioFlag);
  const json& submit = check("Button6", "/Btn", kPushFlag);
  const json& combo = check("Choice1", "/Ch", kComboFlag);
  const json& list = check("Choice2", "/Ch", 0);
  const json& text = check("Text1", "/Tx", 0);
  // A missing field leaves an empty value above; going on would index into it.
  if (HasFailure()) return;

  // Applies to every widget of the field, so all three radio buttons are checked. The default
  // appearance may stand on the widget or be inherited from the field, so the field's is read when
  // the widget's is empty.
  const auto look = [&](const json& f, uint32_t bg, uint32_t bc, uint32_t textColour) {
    for (const auto& w : f["widgets"]) {
      EXPECT_EQ(w["page"], 0) << f.dump();
      EXPECT_EQ(w["bg"], Rgb(bg)) << f.dump();
      EXPECT_EQ(w["bc"], Rgb(bc)) << f.dump();
      EXPECT_EQ(TextColour(w["da"].get<std::string>().empty() ? f["da"].get<std::string>() : w["da"].get<std::string>()),
                Rgb(textColour))
          << f.dump();
      EXPECT_TRUE(w["appearance"].get<bool>()) << f.dump();
    }
  };
  look(box, 0xFFFFFFFF, 0xFFABADB3, 0xFF4D82B8);
  look(radio, 0xFFFFFFFF, 0xFFABADB3, 0xFF4D82B8);
  look(combo, 0xFFFFFFFF, 0xFFABADB3, 0xFF444444);
  look(list, 0xFFFFFFFF, 0xFFABADB3, 0xFF444444);
  look(text, 0xFFFFFFFF, 0xFFABADB3, 0xFF444444);
  for (const json* b : {&email, &print, &push, &submit}) look(*b, 0xFFE7EDF5, 0xFF7BB0E6, 0xFF6B96C2);

  // Clicks: the point is the lower-right corner of a default-size field.
  ExpectClicked(box["widgets"][0], 15, 15, p100_700);
  ExpectClicked(email["widgets"][0], 73, 20, p173_560);
  ExpectClicked(push["widgets"][0], 73, 20, p373_560);
  // Drags: the rectangle as dragged, whichever corner it started from.
  ExpectRect(combo["widgets"][0], p150_700.x, p150_700.y, p260_720.x, p260_720.y);
  // This drag ran from upper left to lower right, from (300, 720) to (420, 640), so the y values
  // are swapped here to put the lower one first.
  ExpectRect(list["widgets"][0], p300_720.x, p420_640.y, p420_640.x, p300_720.y);
  ExpectRect(submit["widgets"][0], p200_400.x, p200_400.y, p290_430.x, p290_430.y);
  ExpectRect(text["widgets"][0], p300_400.x, p300_400.y, p500_425.x, p500_425.y);

  EXPECT_EQ(box["widgets"][0]["states"], json::array({"/Off", "/Yes"}));
  EXPECT_EQ(box["widgets"][0]["caption"], "6");
  ASSERT_EQ(radio["widgets"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Each radio widget has an "on" state of its own, "/1", "/2" or "/3", which lets the field's
    // value tell which one is chosen.
    EXPECT_EQ(radio["widgets"][i]["states"], json::array({"/" + std::to_string(i + 1), "/Off"}));
    const Spot& at = (i == 0 ? p100_500 : i == 1 ? p130_500 : p160_500);
    ExpectClicked(radio["widgets"][i], 15, 15, at);
  }
  // A push button is captioned with its field name. The three scripted buttons have captions that
  // do not depend on the name.
  EXPECT_EQ(push["widgets"][0]["caption"], "Button4");
  EXPECT_EQ(email["widgets"][0]["caption"], "Email");
  EXPECT_EQ(print["widgets"][0]["caption"], "Print");
  EXPECT_EQ(submit["widgets"][0]["caption"], "Submit");
  EXPECT_EQ(push["widgets"][0]["action"], nullptr);
  EXPECT_EQ(email["widgets"][0]["action"], "/JavaScript");
  EXPECT_EQ(email["widgets"][0]["js"],
            "this.mailDoc(true, \"to@x.org\", \"cc\", \"\", \"Sub \\\"j\\\"\", \"line\\nbreak\");");
  EXPECT_EQ(print["widgets"][0]["js"], "this.print(true);");
  EXPECT_EQ(submit["widgets"][0]["js"], "this.submitForm(\"https://x.org/a\\\"b#FDF\");");
}

// ---------------------------------------------------------------- undo and redo

std::string ThreeNotesPdf() {
  // Squares serve as annotations that are not widgets. Object numbers follow the place in the list
  // below: the page is the fourth entry, so the notes are 5, 6 and 7, as its /Annots says.
  const std::string note = "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>";
  return mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                            "<< /Title (Notes) >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
                            note, note, note});
}

bool PageModified(rvt::Viewed& v) {
  _PDPageRec* raw = nullptr;
  v.document->GetPage(0, &raw);
  const ZUVI::Page page(raw, true);
  uint8_t flag = 0;
  ZUVI_DOC(PDPageIsModified)(page.get(), &flag);
  return flag != 0;
}

// The count starts at -1, so a call that writes nothing cannot be mistaken for a form without
// fields.
int FieldCount(rvt::Viewed& v) {
  _PDDocRec* model = nullptr;
  v.document->GetPDDoc(&model);
  int32_t count = -1;
  ZUVI_FORMS(PDDocGetNumAFFields)(model, &count);
  return count;
}

TEST_F(FormDesign, UndoTakesTheWidgetOffAndRedoPutsTheSameOneBack) {
  Up();
  rvt::Viewed v(mlt::WriteFile("notes.pdf", ThreeNotesPdf()));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v.AnnotCount(0), 3);
  // The flag must be clear beforehand, or finding it set after the click would prove nothing.
  ASSERT_FALSE(PageModified(v));
  Activate(v, "CheckBoxCreate");
  const Spot at = On(v, {300, 300});
  Click(v, at);
  ASSERT_EQ(v.AnnotCount(0), 4);
  EXPECT_TRUE(PageModified(v));
  EXPECT_EQ(FieldCount(v), 1);
  // Undo covers the page's side only: annotations go from 4 to 3 while the form still counts one
  // field. Redo can then put the same widget back instead of making another field.
  ASSERT_EQ(rvt::Code([&] { return v.document->Undo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 3);
  EXPECT_EQ(FieldCount(v), 1) << "the field stays in the form";
  ASSERT_EQ(rvt::Code([&] { return v.document->Redo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 4);
  EXPECT_EQ(FieldCount(v), 1) << "no second field";
  const json form = Saved(v, "redone.pdf");
  ASSERT_EQ(form["fields"].size(), 1u) << form.dump();
  // One number per page: the three squares and the check box.
  EXPECT_EQ(form["annots"], json::array({4}));
  ExpectClicked(form["fields"][0]["widgets"][0], 15, 15, at);
}

TEST_F(FormDesign, TheCommandNeedsAWidgetAndAnswersOnlyItsTwoTasks) {
  Up();
  rvt::Viewed v(mlt::WriteFile("blank.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  // The record has a document and a page but an empty widget holder; the command must refuse it
  // and leave the page as it was.
  AddWidgetParams empty{v.document, 0, forms::AnnotHolder()};
  EXPECT_NE(rvt::Code([&] { return v.document->Do(Atom("AddWidget"), &empty, nullptr); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 0);

  // Built as the command stack builds it, from a widget of a new check box.
  _PDDocRec* model = nullptr;
  v.document->GetPDDoc(&model);
  _AFPDFieldRec* rawField = nullptr;
  // Makes a field and its widget directly in the model, without a tool. The widget is not on the
  // page yet, which is why the annotation count can still be 0 at the end.
  ZUVI_FORMS(AFPDCreateButtonField)(model, nullptr, 0, &rawField);
  const forms::FieldHolder field(rawField, true);
  ASSERT_TRUE(field.get());
  SLRectF rect{100, 115, 115, 100};
  _PDAnnotRec* rawWidget = nullptr;
  ZUVI_FORMS(PDCreateButtonWidgetAnnot)(model, field.get(), &rect, &rawWidget);
  AddWidgetParams record{v.document, 0, forms::AnnotHolder(rawWidget, true)};
  ASSERT_TRUE(record.widget.get());
  const auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  ASSERT_TRUE(manager);
  Command* raw = nullptr;
  ASSERT_EQ(manager->CreateCommand(Atom("AddWidget"), &record, &raw), 0);
  const auto command = Ptr<Command>::Attach(raw);
  unsigned name = 0;
  EXPECT_EQ(command->GetCommandName(&name), SOResult::kOk);
  EXPECT_EQ(name, Atom("AddWidget"));
  // The address of this local marks the task pointer as unwritten. It is compared but not
  // followed, and it shows a write that a null start value could hide.
  int untouched = 0;
  Task* task = reinterpret_cast<Task*>(&untouched);
  EXPECT_EQ(command->GetCommandTask(static_cast<CommandTaskType>(2), &task), SOResult::kNotPresent);
  EXPECT_EQ(task, reinterpret_cast<Task*>(&untouched)) << "nothing written for a third kind of task";
  EXPECT_EQ(rvt::Code([&] { return command->GetCommandTask(CommandTaskDo, nullptr); }), SOResult::kInvalidArgument);
  // Both tasks are fetched before either is let go. Had the first been released early, the second
  // could have been given the same address and the comparison would fail for no reason.
  Task* first = nullptr;
  Task* second = nullptr;
  ASSERT_EQ(command->GetCommandTask(CommandTaskDo, &first), SOResult::kOk);
  ASSERT_EQ(command->GetCommandTask(CommandTaskDo, &second), SOResult::kOk);
  const auto firstHeld = Ptr<Task>::Attach(first), secondHeld = Ptr<Task>::Attach(second);
  EXPECT_NE(first, second) << "a new task each time";
  EXPECT_EQ(v.AnnotCount(0), 0) << "handing out tasks runs none";
}

// The window focuses each new annotation through the tools of the view: the
// creation tool takes the focus of a widget, so that the tool below it does
// not select the widget and end the creation tool; other annotations it
// leaves to the others.
TEST_F(FormDesign, TheToolKeepsTheFocusOfWidgetsSoItStays) {
  Up();
  rvt::Viewed v(mlt::WriteFile("notes.pdf", ThreeNotesPdf()));
  ASSERT_TRUE(v.ok());
  // The tool is created apart from the view's own one and initialised on the same view, so that
  // the test can call FocusAnnot on it directly. The one activated below places the widget.
  const auto tool = rvt::CreateTool("CheckBoxCreate");
  ASSERT_TRUE(tool);
  ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 0);
  Activate(v, "CheckBoxCreate");
  ClickAt(v, {300, 300});
  ASSERT_EQ(v.AnnotCount(0), 4);
  _PDPageRec* rawPage = nullptr;
  v.document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  forms::AnnotHolder note, widget;
  // Sorts the four annotations by subtype. `note` is overwritten as the loop goes and ends as one
  // of the squares; any of them would do.
  for (int32_t i = 0; i < 4; ++i) {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(page.get(), i, &raw);
    forms::AnnotHolder held(raw, true);
    uint32_t subtype = SL::kNoAtom;
    ZUVI_DOC(PDAnnotGetSubtype)(held.get(), &subtype);
    (subtype == Atom("Widget") ? widget : note) = held;
  }
  ASSERT_TRUE(note.get() && widget.get());
  bool handled = false;
  EXPECT_EQ(rvt::Code([&] { return tool->FocusAnnot(0, widget.get(), &handled); }), 0);
  EXPECT_TRUE(handled);
  // Reset before the next call, because a declined annotation must not be reported as handled.
  handled = false;
  EXPECT_EQ(rvt::Code([&] { return tool->FocusAnnot(0, note.get(), &handled); }), 1);
  EXPECT_FALSE(handled);
  // Once terminated, the tool declines even a widget, with the same answer it gave for the note.
  ASSERT_EQ(rvt::Code([&] { return tool->Terminate(); }), 0);
  EXPECT_EQ(rvt::Code([&] { return tool->FocusAnnot(0, widget.get(), &handled); }), 1);
  EXPECT_FALSE(handled);
  // The widget placed above was a new annotation too, so the check box tool still being active
  // shows that focusing it did not end the tool.
  EXPECT_EQ(v.ToolName(), Atom("CheckBoxCreate"));
}

// The view keeps the tools it stacks: a tool covered by another mid-drag
// forgets its frame, so its release places nothing.
TEST_F(FormDesign, ACoveredToolForgetsItsFrame) {
  Up();
  rvt::Viewed v(mlt::WriteFile("blank.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  // Driven by hand and initialised on the view, but not activated through it. The test can thus
  // send it a release after another tool has taken over, which the view itself would send
  // elsewhere.
  const auto tool = rvt::CreateTool("TextFieldCreate");
  ASSERT_TRUE(tool);
  ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 0);
  const SLPointI at = v.ToView(0, {300, 400});
  const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, at.x, at.y, 0};
  // Forty pixels away from the press on both axes, so press and release would span a real frame if
  // the tool still remembered where it began.
  const BLInputEvent release{kBLInputButtonUp, kBLInputLeftButton, at.x + 40, at.y - 40, 0};
  bool handled = false;
  ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&press, &handled); }), 0);
  ASSERT_TRUE(handled);
  Activate(v, "CheckBoxCreate");
  // The call itself succeeds; `handled`, still true from the press, must be written false.
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&release, &handled); }), 0);
  EXPECT_FALSE(handled);
  EXPECT_EQ(v.AnnotCount(0), 0);
  // Uncovered, it works as before.
  ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&press, &handled); }), 0);
  ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&release, &handled); }), 0);
  EXPECT_TRUE(handled);
  EXPECT_EQ(v.AnnotCount(0), 1);
  ASSERT_EQ(rvt::Code([&] { return tool->Terminate(); }), 0);
}

// A tool that outlives its view mid-drag handles nothing more.
TEST_F(FormDesign, AToolWhoseViewIsGoneHandlesNothing) {
  Up();
  const auto tool = rvt::CreateTool("ComboBoxCreate");
  ASSERT_TRUE(tool);
  // Declared outside the block because it is sent after the view is gone. Its position is filled
  // in while the view can still convert points.
  BLInputEvent release{kBLInputButtonUp, kBLInputLeftButton, 0, 0, 0};
  {
    rvt::Viewed v(mlt::WriteFile("blank.pdf", mlt::PlainPdf(1)));
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 0);
    const SLPointI at = v.ToView(0, {300, 400});
    const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, at.x, at.y, 0};
    release.x = at.x + 40;
    release.y = at.y - 40;
    bool handled = false;
    ASSERT_EQ(rvt::Code([&] { return tool->HandleEvent(&press, &handled); }), 0);
    ASSERT_TRUE(handled);
  }
  // Starts as true, so the tool has to write false even though it has no view left.
  bool handled = true;
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&release, &handled); }), 0);
  EXPECT_FALSE(handled);
  // Terminate must also succeed without the view it was initialised on.
  EXPECT_EQ(rvt::Code([&] { return tool->Terminate(); }), 0);
}

// ---------------------------------------------------------------- rotation, names, refusals

std::string TurnedPdf(int rotation) {
  return mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                            "<< /Title (Turned) >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                std::to_string(rotation) + " >>"});
}

TEST_F(FormDesign, TheWidgetTurnsWithThePageAsItIsShown) {
  Up();
  // The widget's rotation is the sum of the page's and the view's, reduced to one full turn: 90 +
  // 270 = 360 gives 0, 270 + 180 = 450 gives 90, and 0 + 90 stays 90.
  const struct {
    int page, view, widget;
  } cases[] = {{90, 270, 0}, {270, 180, 90}, {0, 90, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " + " + std::to_string(c.view));
    rvt::Viewed v(mlt::WriteFile("turned.pdf", TurnedPdf(c.page)));
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(rvt::Code([&] { return v.view->SetPagesRotation(c.view); }), 0);
    Activate(v, "TextFieldCreate");
    ClickAt(v, {300, 400});
    const json form = Saved(v, "turned-out.pdf");
    ASSERT_EQ(form["fields"].size(), 1u) << form.dump();
    EXPECT_EQ(form["fields"][0]["widgets"][0]["rotation"], c.widget);
  }
}

// Field and widget are one object here, number 5, so it is listed both in the form's /Fields and
// in the page's /Annots. Its /Ff of 65536 is the push button bit.
std::string FormWithButton2() {
  return mlt::PdfOfObjects(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
       "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Named) >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Button2) /Rect [10 10 60 30] /P 4 0 R >>"});
}

TEST_F(FormDesign, NewButtonsSkipANameTheFormHas) {
  Up();
  rvt::Viewed v(mlt::WriteFile("named.pdf", FormWithButton2()));
  ASSERT_TRUE(v.ok());
  Activate(v, "PushButtonCreate");
  // The first click takes the free Button1. The second finds Button2 in use and goes on to
  // Button3, so the file ends with three fields.
  ClickAt(v, {200, 300});
  ClickAt(v, {300, 300});
  const json form = Saved(v, "named-out.pdf");
  ASSERT_EQ(form["fields"].size(), 3u) << form.dump();
  EXPECT_NE(FieldNamed(form, "Button1"), nullptr) << form.dump();
  const json* third = FieldNamed(form, "Button3");
  ASSERT_NE(third, nullptr) << form.dump();
  // The caption must follow the name finally chosen, not the one that was skipped.
  EXPECT_EQ((*third)["widgets"][0]["caption"], "Button3");
}

TEST_F(FormDesign, ThinDragsAreClicksAndOtherButtonsPlaceNothing) {
  Up();
  rvt::Viewed v(mlt::WriteFile("blank.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  Activate(v, "ListBoxCreate");
  // 50 pixels across, 4 down: the default size joined with the strip.
  const Spot start = On(v, {300, 400});
  // The offsets are in device pixels, so the length of the strip in page units depends on the
  // zoom. That is why its end is converted back with ToPage below.
  const SLPointI a = start.device;
  const SLPointI b{a.x + 50, a.y - 4};
  v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, a);
  v.Dispatch(kBLInputPointerMove, 0, b);
  v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, b);
  const SLPointF end = v.ToPage(0, b);
  // The right button neither starts nor ends a frame.
  const SLPointI c = v.ToView(0, {100, 100});
  v.Dispatch(kBLInputButtonDown, kBLInputRightButton, c);
  v.Dispatch(kBLInputButtonUp, kBLInputRightButton, c);
  // Still the one list box: the press and release of the right button added nothing.
  EXPECT_EQ(v.AnnotCount(0), 1);
  const json form = Saved(v, "thin.pdf");
  ASSERT_EQ(form["fields"].size(), 1u) << form.dump();
  // A plain click at (300, 400) would give the default 100 by 73 frame, [200 400 300 473]. Joining
  // it with the strip moves the right edge out to the end of the drag, and min and max choose the
  // outer values.
  ExpectRect(form["fields"][0]["widgets"][0], start.x - 100, std::min(start.y, end.y), std::max(start.x, end.x), start.y + 73);
}

TEST_F(FormDesign, AFormThatRefusesFieldsGetsNoWidgetAndNoOrphan) {
  Up();
  // The catalog's /AcroForm is the number 5 where a dictionary belongs, so fields cannot be added
  // to this form.
  rvt::Viewed v(mlt::WriteFile(
      "refused.pdf", mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 >>",
                                        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Refused) >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})));
  ASSERT_TRUE(v.ok());
  for (const char* tool : kTools) {
    Activate(v, tool);
    ClickAt(v, {300, 400});
  }
  EXPECT_EQ(v.AnnotCount(0), 0);
  // Starts as true, so false must come from the document. A refused click may not even mark the
  // document as changed.
  bool modified = true;
  v.document->IsModified(&modified);
  EXPECT_FALSE(modified);
}

TEST_F(FormDesign, TenThousandRadioClicksMakeOneFieldAndANewActivationANewOne) {
  Up();
  rvt::Viewed v(mlt::WriteFile("blank.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  Activate(v, "RadioGroupCreate");
  constexpr int kClicks = 10000;
  // Lays the clicks out in 200 rows of 50, where i / 50 is a whole-number division. Click 123 is
  // column 23 of row 2, at (273, 27); the last one is at (559, 716.5).
  for (int i = 0; i < kClicks; ++i) ClickAt(v, {float(20 + (i % 50) * 11), float(20 + (i / 50) * 3.5f)});
  EXPECT_EQ(v.AnnotCount(0), kClicks);
  EXPECT_EQ(FieldCount(v), 1);
  // Switching to another tool ends the group. The text tool gets no click and adds no field, so
  // the second field counted below comes from the new radio activation.
  Activate(v, "TextFieldCreate");
  Activate(v, "RadioGroupCreate");
  ClickAt(v, {590, 780});
  EXPECT_EQ(FieldCount(v), 2);
}

}  // namespace

namespace {

// Takes each wchar_t as a whole code point, which suits platforms where it has 32 bits; surrogate
// pairs are not joined. U+2028 takes the three-byte branch and becomes E2 80 A8.
std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// Values with a NUL, a line separator and 100,000 characters: each script
// holds its text exactly once the file is saved and read back.
TEST_F(FormDesign, HardValuesHoldThroughASavedFile) {
  Up();
  rvt::Viewed v(mlt::WriteFile("hard-values.pdf", mlt::PlainPdf(1)));
  ASSERT_TRUE(v.ok());
  // The length is given because the constructor without one would stop at the NUL and keep only
  // "a".
  const std::wstring nul(L"a\0b", 3);
  EmailButtonCreateParams mail{nul, L"x\u2028y", std::wstring(100000, L'w'), L"\u2028", nul + L"\"\\"};
  Activate(v, "EmailButtonCreate", &mail);
  ClickAt(v, {200, 600});
  const std::wstring address = L"https://x.org/\u2028" + std::wstring(100000, L'q');
  // The tool receives a bare pointer with no length, so the address ends at its first NUL. For
  // that reason the NUL is tried in the mail values only. The cast is there because tool data is
  // not const.
  Activate(v, "SubmitButtonCreate", const_cast<wchar_t*>(address.c_str()));
  ClickAt(v, {200, 400});
  const json form = Saved(v, "hard-values-saved.pdf");
  ASSERT_EQ(form["fields"].size(), 2u) << form.dump().substr(0, 400);
  // The expected scripts come from the same builders, whose escaping is checked against
  // written-out literals in the FormScripts test. What is tested here is the way through the tool
  // and the file.
  const forms::MailValues values{mail.to, mail.cc, mail.bcc, mail.subject, mail.message};
  EXPECT_EQ(form["fields"][0]["widgets"][0]["js"].get<std::string>(), Utf8(forms::MailScript(values)));
  EXPECT_EQ(form["fields"][1]["widgets"][0]["js"].get<std::string>(), Utf8(forms::SubmitScript(address)));
}

// A page whose /Rotate is 45, which no quarter turn names: the field is
// placed, its widget turned by a quarter turn, and the file saves clean.
TEST_F(FormDesign, APageTurnedFortyFiveDegreesTakesAField) {
  Up();
  rvt::Viewed v(mlt::WriteFile(
      "turned-45.pdf", mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                                          "<< /Title (Turned) >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 45 >>"})));
  ASSERT_TRUE(v.ok());
  Activate(v, "CheckBoxCreate");
  ClickAt(v, {300, 300});
  ASSERT_EQ(v.AnnotCount(0), 1);
  const json form = Saved(v, "turned-45-saved.pdf");
  ASSERT_EQ(form["fields"].size(), 1u) << form.dump();
  // Leaves open which quarter turn is chosen; 0 passes as well.
  EXPECT_EQ(form["fields"][0]["widgets"][0]["rotation"].get<int>() % 90, 0) << form.dump();
}

namespace {

// The caption of each button's widget and the base font its /DA names, as
// pikepdf reads the saved file, in field order.
json CaptionsAndFonts(const std::string& path) {
  // Prints one [caption, font] pair per field. The font's name is two words before "Tf", as in
  // "/F1 12 Tf", and is looked up in the form's /DR, then in the widget's normal appearance. If
  // neither has it, the whole default appearance comes back in its place, so a failed comparison
  // shows it.
  static const char kScript[] = R"(import json, sys, pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    form = pdf.Root.AcroForm
    fonts = form.get("/DR", {}).get("/Font", {})
    out = []
    for f in form.Fields:
        w = f.Kids[0] if "/Kids" in f else f
        da = str(w.get("/DA", f.get("/DA", ""))).split()
        name = da[da.index("Tf") - 2] if "Tf" in da else None
        font = fonts.get(name) if name else None
        ap = w.get("/AP")
        if font is None and name and ap is not None and isinstance(ap.N, pikepdf.Stream):
            font = ap.N.get("/Resources", {}).get("/Font", {}).get(name)
        out.append([str(w.MK.get("/CA", "")), str(font.BaseFont) if font is not None else " ".join(da)])
    print(json.dumps(out)))";
  std::string text;
  EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", "-c", kScript, path}, &text), 0) << text;
  // With exceptions turned off, output that is not JSON gives a discarded value, and the callers'
  // size checks then fail.
  return json::parse(text, nullptr, false);
}

}  // namespace

// The scripted buttons' captions follow the language of the moment, and
// their text takes the Japanese face for Japanese alone, not for a regional
// variant of it; the push button keeps Arial and its field name throughout.
TEST_F(FormDesign, ScriptButtonsFollowTheLanguage) {
  // Outside the child, the test only starts itself again in a process that has the three locales;
  // everything below runs in that child.
  if (!locale_bundle::InChild())
    return locale_bundle::RunCurrentTestInBundle(
        {{"de", "de", "de"}, {"ja", "ja", ""}, {"ja_JP", "ja_JP", ""}}, true, {}, true);
  auto& service = *localization::translate_impl::LocaleHolder::Instance();
  ASSERT_TRUE(service);
  // Init runs once, before any of the three languages is set. The captions must therefore be
  // looked up later than registration, or they could not change from one locale to the next.
  Up();
  // Uses a fresh document per locale, so the field names start at Button1 each time. The clicks go
  // e-mail, print, submit, push, and the indexes 0 to 3 used below rely on that order.
  const auto Placed = [&](const char* locale) {
    EXPECT_EQ(service->SetCurrentLocale(locale, nullptr), 0) << locale;
    rvt::Viewed v(mlt::WriteFile(std::string("script-buttons-") + locale + ".pdf", mlt::PlainPdf(1)));
    EXPECT_TRUE(v.ok());
    EmailButtonCreateParams mail;
    Activate(v, "EmailButtonCreate", &mail);
    ClickAt(v, {100, 700});
    Activate(v, "PrintButtonCreate");
    ClickAt(v, {100, 600});
    std::wstring address;
    Activate(v, "SubmitButtonCreate", address.data());
    ClickAt(v, {100, 500});
    Activate(v, "PushButtonCreate");
    ClickAt(v, {100, 400});
    const std::string path = rvt::SaveCopy(v.document, std::string("script-buttons-") + locale + "-saved.pdf");
    EXPECT_FALSE(path.empty());
    return path.empty() ? json() : CaptionsAndFonts(path);
  };
  const json german = Placed("de"), japanese = Placed("ja"), regional = Placed("ja_JP");
  ASSERT_EQ(german.size(), 4u) << german.dump();
  ASSERT_EQ(japanese.size(), 4u) << japanese.dump();
  ASSERT_EQ(regional.size(), 4u) << regional.dump();
  // Entry 3 is the push button, whose font is the same in all locales, so it serves as the
  // reference for the others.
  const json arial = german[3][1];
  EXPECT_NE(arial.get<std::string>().find("LiberationSans"), std::string::npos) << "Arial's stand-in: " << arial;
  // The first row is German, the second holds the English words expected in both Japanese locales.
  // Those two thus differ in font alone. The push button is the fourth button made, hence Button4.
  const std::string words[][4] = {{"E-Mail", "Drucken", "Senden", "Button4"}, {"Email", "Print", "Submit", "Button4"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(german[i][0], words[0][i]) << german.dump();
    EXPECT_EQ(japanese[i][0], words[1][i]) << japanese.dump();
    EXPECT_EQ(regional[i][0], words[1][i]) << regional.dump();
    EXPECT_EQ(german[i][1], arial) << german.dump();
    EXPECT_EQ(regional[i][1], arial) << regional.dump();
  }
  // Stops at the three scripted buttons; the push button is checked separately because it must not
  // take the Japanese face.
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(japanese[i][1].get<std::string>().find("IPAGothic"), std::string::npos) << japanese.dump();
  EXPECT_EQ(japanese[3][1], arial) << "the push button keeps Arial: " << japanese.dump();
}
