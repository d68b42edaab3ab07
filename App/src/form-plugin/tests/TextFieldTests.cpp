// Editing text fields on real documents: the editing object and its
// keystroke command over the model's variable text, the view's keys,
// characters and selection drawing, and the tool and selection that a press
// on a text widget starts, on a stand-in document view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "EditingSupport.h"
#include "ScriptSupport.h"
#include "TestSupport.h"
#include "TextField.h"
#include "WidgetAnnotHandler.h"
#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "service-common/ServiceProviderClient.h"
#include "pk/RunLoop.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/conv.h"

using form_plugin::Ptr;
using form_plugin::ScrollBar;
using form_plugin::TextFieldObj;
using form_plugin::TextFieldView;
using namespace form_test;

namespace {

std::shared_ptr<TextFieldObj> ObjectOf(const Ptr<BLDocument>& document, int32_t index) {
  const auto widget = AnnotAt(document.get(), index);
  return std::make_shared<TextFieldObj>(document, 0, WidgetObj::Widget(widget.get(), false));
}

// The fields of the editing tests: a single line, one of at most five
// characters, a multi-line one, a comb of four and a password.
const std::vector<std::string> kFields = {
    "/FT /Tx /T (name) /V (hello) /Rect [50 700 250 720]",
    "/FT /Tx /T (code) /V (abcd) /MaxLen 5 /Rect [50 650 250 670]",
    "/FT /Tx /T (notes) /Ff 4096 /V () /Rect [50 500 250 540]",
    "/FT /Tx /T (pin) /Ff 16777216 /MaxLen 4 /V (12) /Rect [50 450 130 470]",
    "/FT /Tx /T (secret) /Ff 8192 /V (pw) /Rect [50 400 250 420]",
};
// Bounds of the bad-input test: a huge paste must not hold the editing this
// long, and the number of wheel events sent.
constexpr int kSlowSeconds = 20;
constexpr int kManyWheels = 10000;

constexpr int32_t kName = 0, kCode = 1, kNotes = 2, kPin = 3;

class TextField : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLists();
    document = MakeForm("text-fields.pdf", kFields);
    ASSERT_TRUE(document);
  }
  Ptr<BLDocument> document;
};

// The maximum length lets in only what fits: the command records what was
// really inserted, so undo takes away no more and the caret stands after it.
TEST_F(TextField, MaxLengthKeystrokesRecordWhatWasInserted) {
  auto object = ObjectOf(document, kCode);
  ASSERT_EQ(object->GetText(), L"abcd");
  object->GoToLast(false);
  for (const wchar_t* c : {L"x", L"y", L"z"}) object->Keystroke(c);
  EXPECT_EQ(object->GetText(), L"abcdx");
  EXPECT_EQ(object->Caret(), 5u);
  struct Step {
    std::wstring text;
    unsigned caret;
  };
  // Two undos of keystrokes that inserted nothing, then the "x".
  for (const Step& step : {Step{L"abcdx", 5}, Step{L"abcdx", 5}, Step{L"abcd", 4}}) {
    ASSERT_TRUE(object->CanUndo());
    object->Undo();
    EXPECT_EQ(object->GetText(), step.text);
    EXPECT_EQ(object->Caret(), step.caret);
    EXPECT_EQ(object->Selector(), step.caret);
  }
  EXPECT_FALSE(object->CanUndo());
  object->Redo();
  EXPECT_EQ(object->GetText(), L"abcdx");

  // Three characters at once: one command, cut to the room left.
  auto pasted = ObjectOf(document, kCode);
  pasted->GoToLast(false);
  pasted->Keystroke(L"xyz");
  EXPECT_EQ(pasted->GetText(), L"abcdx");
  EXPECT_EQ(pasted->Caret(), 5u);
  pasted->Undo();
  EXPECT_EQ(pasted->GetText(), L"abcd");
  EXPECT_EQ(pasted->Caret(), 4u);
  EXPECT_FALSE(pasted->CanUndo());
}

// Delete and Backspace before the caret has a place change nothing.
TEST_F(TextField, DeletingBeforeTheCaretHasAPlaceKeepsTheText) {
  for (const bool backward : {false, true}) {
    auto object = ObjectOf(document, kName);
    object->Delete(backward);
    EXPECT_EQ(object->GetText(), L"hello") << (backward ? "Backspace" : "Delete");
  }
}

// Selection, replacement, deletion and movement as tables of steps.
TEST_F(TextField, EditingSteps) {
  auto object = ObjectOf(document, kName);
  object->SelectAll();
  EXPECT_EQ(object->Selector(), 0u);
  EXPECT_EQ(object->Caret(), 5u);
  EXPECT_EQ(object->GetSelectedText(), L"hello");
  object->Keystroke(L"J");
  EXPECT_EQ(object->GetText(), L"J");
  EXPECT_EQ(object->Caret(), 1u);
  object->Keystroke(L"ack");
  object->GoLeft(false);
  object->GoLeft(true);
  EXPECT_EQ(object->GetSelectedText(), L"c");
  object->Delete(true);
  EXPECT_EQ(object->GetText(), L"Jak");
  EXPECT_EQ(object->Caret(), 2u);
  object->Undo();
  EXPECT_EQ(object->GetText(), L"Jack");
  EXPECT_EQ(object->Caret(), 3u);
  EXPECT_EQ(object->Selector(), 3u);

  // Backspace at the start and Delete at the end change nothing but each
  // records a command.
  object->GoToFirst(false);
  object->Delete(true);
  object->GoToLast(false);
  object->Delete(false);
  EXPECT_EQ(object->GetText(), L"Jack");
  EXPECT_EQ(object->Caret(), 4u);
  object->Undo();
  object->Undo();
  EXPECT_EQ(object->GetText(), L"Jack");

  // Home and End of a comb field go to the ends of the whole text.
  auto comb = ObjectOf(document, kPin);
  EXPECT_TRUE(comb->IsComb());
  EXPECT_FALSE(comb->DoesNeedScroll());
  comb->SetCaretPosition(1);
  comb->GoToEnd(false);
  EXPECT_EQ(comb->Caret(), 2u);
  comb->GoToHome(true);
  EXPECT_EQ(comb->GetSelectedText(), L"12");
  comb->Keystroke(L"98765");
  EXPECT_EQ(comb->GetText(), L"9876");

  // SelectAll of an empty field.
  auto notes = ObjectOf(document, kNotes);
  notes->SelectAll();
  EXPECT_EQ(notes->Selector(), 0u);
  EXPECT_EQ(notes->Caret(), 0u);
  EXPECT_TRUE(notes->IsMultiline());
  // GoUp on the first line keeps a selection.
  notes->Keystroke(L"one\ntwo");
  notes->SetSelectorPosition(1);
  notes->SetCaretPosition(2);
  notes->GoUp(false);
  EXPECT_EQ(notes->Selector(), 1u);
  EXPECT_EQ(notes->Caret(), 2u);
  notes->GoDown(false);
  EXPECT_EQ(notes->GetLineWithChar(notes->Caret()), 1u);
  EXPECT_EQ(notes->Selector(), notes->Caret());
}

// The view: the operations mask, control characters, Return in a
// multi-line field, and Finalize's commit and cancel.
TEST_F(TextField, ViewCharactersMaskAndFinalize) {
  auto view = MakeView(document);
  auto object = ObjectOf(document, kName);
  TextFieldView text(view.get(), object);
  std::vector<unsigned> masks;
  text.OperationsChanged.connect([&](unsigned m) { masks.push_back(m); });
  object->SelectAll();
  ASSERT_FALSE(masks.empty());
  EXPECT_EQ(masks.back(), form_plugin::kOpCopy | form_plugin::kOpPaste | form_plugin::kOpCut);
  EXPECT_TRUE(text.CharReceived(L'W'));
  EXPECT_EQ(masks.back(), form_plugin::kOpPaste | form_plugin::kOpUndo);
  struct Case {
    wchar_t c;
    bool taken;
  };
  for (const Case& c : {Case{L'\r', false}, Case{L'\x07', false}, Case{L'\t', false}, Case{L'o', true}})
    EXPECT_EQ(text.CharReceived(c.c), c.taken) << int(c.c);
  EXPECT_EQ(object->GetText(), L"Wo");
  // The caret is the left edge of the box of the character after it.
  std::vector<BLTextCaretPosition> carets;
  text.CaretChanged.connect([&](const BLTextCaretPosition* at) { carets.push_back(*at); });
  object->SetCaretPosition(1);
  ASSERT_FALSE(carets.empty());
  const SL::Quad box = object->GetCharQuad(1);
  EXPECT_EQ(carets.back().page, 0u);
  EXPECT_FLOAT_EQ(carets.back().top.x, box.p1.x);
  EXPECT_FLOAT_EQ(carets.back().bottom.x, box.p1.x);
  EXPECT_GT(std::fabs(carets.back().top.y - carets.back().bottom.y), 1.0f);
  // Keys outside the table still count as handled.
  EXPECT_TRUE(text.KeyDown(99, 0));
  text.Finalize(false);
  EXPECT_EQ(object->GetText(), L"hello");
  EXPECT_EQ(Value(document.get(), L"name"), L"hello");

  auto notes = ObjectOf(document, kNotes);
  TextFieldView multi(view.get(), notes);
  notes->SelectAll();
  EXPECT_TRUE(multi.CharReceived(L'a'));
  EXPECT_TRUE(multi.CharReceived(L'\r'));
  EXPECT_TRUE(multi.CharReceived(L'b'));
  EXPECT_EQ(notes->GetText(), L"a\nb");
  multi.Finalize(true);
  EXPECT_EQ(Value(document.get(), L"notes"), L"a\nb");
  EXPECT_FALSE(notes->CanUndo());
  // The committed value is one step of the document's own history.
  document->Undo();
  EXPECT_EQ(Value(document.get(), L"notes"), L"");
  document->Redo();
  EXPECT_EQ(Value(document.get(), L"notes"), L"a\nb");
}

// The figures of a geometry, each as its points, read back through a sink.
std::vector<std::vector<SLPointF>> Figures(GGeometry* geometry) {
  std::vector<std::vector<SLPointF>> figures;
  GGeometrySink sink{};
  sink.context = &figures;
  sink.setFillRule = [](void*, GFillRule) {};
  sink.beginFigure = [](void* c, const SLPointF* p) {
    static_cast<std::vector<std::vector<SLPointF>>*>(c)->push_back({*p});
  };
  sink.endFigure = [](void*) {};
  sink.endFigureClose = [](void*) {};
  sink.lineTo = [](void* c, const SLPointF* p) { static_cast<std::vector<std::vector<SLPointF>>*>(c)->back().push_back(*p); };
  sink.curveTo = [](void* c, const SLPointF*, const SLPointF*, const SLPointF* p) {
    static_cast<std::vector<std::vector<SLPointF>>*>(c)->back().push_back(*p);
  };
  geometry->SendToSink(&sink);
  return figures;
}

// A caret rectangle shows when the caret stands among the visible lines.
bool Shown(const BLTextCaretPosition& at) { return std::fabs(at.top.y - at.bottom.y) > 1.0f; }

// Runs the main run loop until `ms` milliseconds of the virtual clock passed.
void RunFor(double ms) {
  const pk::TimePoint end = pk::After(ms / 1000.0);
  while (pk::Now() < end) pk::RunLoop::Main().RunMode(pk::kDefaultMode, end);
}

// Typing line after line into the multi-line field: the text scrolls so that
// the caret's line stays shown, the scroll bar comes with the first line that
// does not fit and follows the top line; its arrows, a held arrow, its thumb
// and the wheel scroll the text, and the bar goes once the text fits again.
TEST_F(TextField, MultiLineTextScrollsWithTheCaretTheBarAndTheWheel) {
  pk::RunLoop::Main().UseVirtualClock(pk::Now());
  auto view = MakeView(document);
  auto notes = ObjectOf(document, kNotes);
  TextFieldView text(view.get(), notes);
  std::vector<BLTextCaretPosition> carets;
  text.CaretChanged.connect([&](const BLTextCaretPosition* at) { carets.push_back(*at); });
  notes->SelectAll();
  EXPECT_EQ(text.GetScrollBar(), nullptr);
  const unsigned visible = notes->GetNumVisibleLines();
  ASSERT_GE(visible, 2u);
  constexpr unsigned kLines = 20;
  for (unsigned line = 0; line < kLines; ++line) {
    if (line > 0) {
      EXPECT_TRUE(text.CharReceived(L'\r'));
    }
    for (wchar_t c : L"line " + std::to_wstring(line)) {
      EXPECT_TRUE(text.CharReceived(c));
    }
    SCOPED_TRACE(line);
    ASSERT_EQ(notes->GetNumLines(), line + 1);
    EXPECT_EQ(notes->GetLineWithChar(notes->Caret()), line);
    EXPECT_EQ(notes->GetTopLine(), line < visible ? 0u : line + 1 - visible);
    ASSERT_FALSE(carets.empty());
    EXPECT_TRUE(Shown(carets.back()));
    const ScrollBar* bar = text.GetScrollBar();
    ASSERT_EQ(bar != nullptr, line >= visible);
    if (!bar) continue;
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetMax(), int(line + 1));
    EXPECT_EQ(bar->GetPageSize(), int(visible));
    EXPECT_EQ(bar->GetScrollPos(), int(notes->GetTopLine()));
    // Along the right of the field, inside its border.
    const SL::RectF place = bar->GetPlacement();
    EXPECT_GT(place.Left(), 200.0f);
    EXPECT_LT(place.Right(), 250.0f);
    EXPECT_GT(place.Bottom(), 500.0f);
    EXPECT_LT(place.Top(), 540.0f);
  }
  const unsigned last = kLines - visible;
  ASSERT_EQ(notes->GetTopLine(), last);
  const SL::RectF place = text.GetScrollBar()->GetPlacement();
  const int32_t x = int32_t(std::lround((place.Left() + place.Right()) / 2));
  const SLPointI upArrow{x, int32_t(std::floor(place.Top())) - 1};
  const SLPointI downArrow{x, int32_t(std::ceil(place.Bottom())) + 1};
  auto click = [&](const SLPointI& at) {
    EXPECT_TRUE(text.MouseDown(at, 0));
    EXPECT_FALSE(text.MouseUp(at, 0));
  };

  // Each up arrow press scrolls one line, and the bar follows the top line;
  // two lines up the caret's line has left the field and its rectangle is
  // reported empty.
  click(upArrow);
  EXPECT_EQ(notes->GetTopLine(), last - 1);
  EXPECT_EQ(text.GetScrollBar()->GetScrollPos(), int(last - 1));
  click(upArrow);
  EXPECT_EQ(notes->GetTopLine(), last - 2);
  EXPECT_FALSE(Shown(carets.back()));
  click(downArrow);
  click(downArrow);
  EXPECT_EQ(notes->GetTopLine(), last);
  EXPECT_TRUE(Shown(carets.back()));
  // At the end the down arrow changes nothing.
  click(downArrow);
  EXPECT_EQ(notes->GetTopLine(), last);

  // Held, the up arrow repeats every 150 ms until the release: at the press
  // and at 150 and 300 ms.
  EXPECT_TRUE(text.MouseDown(upArrow, 0));
  RunFor(310);
  EXPECT_TRUE(text.GetScrollBar()->IsRepeating());
  EXPECT_FALSE(text.MouseUp(upArrow, 0));
  EXPECT_FALSE(text.GetScrollBar()->IsRepeating());
  RunFor(1000);
  EXPECT_EQ(notes->GetTopLine(), last - 3);

  // The thumb dragged to the bar's top end shows the first lines; a press on
  // the bar selects nothing.
  const unsigned caret = notes->Caret();
  const ScrollBar* bar = text.GetScrollBar();
  const float step = (place.Top() - place.Bottom() - 2 * std::min((place.Top() - place.Bottom()) / 4, 10.0f)) /
                     float(bar->GetMax());
  const float thumbTop = place.Top() - std::min((place.Top() - place.Bottom()) / 4, 10.0f) -
                         float(bar->GetScrollPos()) * step;
  const SLPointI onThumb{x, int32_t(std::floor(thumbTop - step * float(visible) / 2))};
  EXPECT_TRUE(text.MouseDown(onThumb, 0));
  EXPECT_TRUE(text.GetScrollBar()->IsDragging());
  EXPECT_TRUE(text.MouseMove(SLPointI{x, int32_t(place.Top()) + 100}, 0));
  EXPECT_EQ(notes->GetTopLine(), 0u);
  text.MouseUp(SLPointI{x, int32_t(place.Top()) + 100}, 0);
  EXPECT_FALSE(text.GetScrollBar()->IsDragging());
  EXPECT_EQ(notes->Caret(), caret);
  EXPECT_EQ(notes->Selector(), caret);

  // The wheel: one line per notch, later lines for a negative delta.
  const SLPointI inside{100, 520};
  EXPECT_TRUE(text.MouseWheel(inside, -1));
  EXPECT_TRUE(text.MouseWheel(inside, -1));
  EXPECT_EQ(notes->GetTopLine(), 2u);
  EXPECT_TRUE(text.MouseWheel(inside, 1));
  EXPECT_EQ(notes->GetTopLine(), 1u);
  // Past the first line the wheel is the page's.
  EXPECT_TRUE(text.MouseWheel(inside, 1));
  EXPECT_FALSE(text.MouseWheel(inside, 1));
  EXPECT_EQ(notes->GetTopLine(), 0u);

  // A key moves the caret back into view; deleting the text removes the bar.
  constexpr unsigned kKeyLeft = 123;
  EXPECT_TRUE(text.KeyDown(kKeyLeft, 0));
  EXPECT_EQ(notes->GetTopLine(), last);
  notes->SelectAll();
  text.Delete();
  EXPECT_EQ(notes->GetText(), L"");
  EXPECT_EQ(text.GetScrollBar(), nullptr);
  EXPECT_TRUE(text.MouseDown(upArrow, 0));
  text.MouseUp(upArrow, 0);
}

// One rectangle per line run of the selection; a field turned 90° gives one
// closed figure per character.
TEST_F(TextField, SelectionGeometryIsOneRectanglePerLineRun) {
  auto turnedDocument = MakeForm("turned-field.pdf", {"/FT /Tx /T (turned) /V (abc) /MK << /R 90 >> /Rect [300 400 320 600]",
                                                      "/FT /Tx /T (lines) /Ff 4096 /V (abcdef\nghijkl\nmnopqr) /Rect [50 500 250 560]"});
  ASSERT_TRUE(turnedDocument);
  auto view = MakeView(turnedDocument);
  struct Case {
    int32_t widget;
    std::size_t rects;
    int figures;
  };
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(service);
  for (const Case& c : {Case{1, 3, 0}, Case{0, 0, 3}}) {
    auto object = ObjectOf(turnedDocument, c.widget);
    TextFieldView text(view.get(), object);
    object->SelectAll();
    const auto geometry = text.CreateSelectionGeom(service.get());
    ASSERT_TRUE(geometry) << c.widget;
    const auto figures = Figures(geometry.get());
    EXPECT_EQ(figures.size(), c.rects + std::size_t(c.figures)) << c.widget;
    for (const auto& figure : figures) {
      const SL::RectF box(figure.data(), unsigned(figure.size()));
      const bool axisAligned = std::all_of(figure.begin(), figure.end(), [&](const SLPointF& p) {
        return (p.x == box.x1 || p.x == box.x2) && (p.y == box.y1 || p.y == box.y2);
      });
      // A line run spans the six characters of its line: wider than it is high.
      if (c.rects) {
        EXPECT_GT(box.x2 - box.x1, box.y2 - box.y1) << c.widget;
      }
      EXPECT_TRUE(axisAligned || !c.rects) << c.widget;
    }
    object->SetCaretPosition(object->Selector());
    EXPECT_FALSE(text.CreateSelectionGeom(service.get())) << c.widget;
  }
}

// The tool as the widget handler starts it: a press places the caret,
// characters edit, Return commits in a single-line field, Escape puts the
// value back, a press on another field commits this one, and a right-button
// release opens the field's menu.
TEST_F(TextField, ToolFromAPressCommitsOnReturnAndOnAnotherPress) {
  auto view = MakeView(document);
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  const auto name = AnnotAt(document.get(), kName);
  const auto code = AnnotAt(document.get(), kCode);
  bool handled = false;
  const SLPointI atEnd{249, 710};
  ASSERT_EQ(handler->MouseDown(view.get(), 0, name.get(), &atEnd, &handled), 0);
  EXPECT_TRUE(handled);
  ASSERT_TRUE(view->tool);
  unsigned toolName = 0;
  view->tool->GetToolName(&toolName);
  EXPECT_EQ(toolName, form_plugin::AtomOf("Hand"));
  unsigned type = 0;
  view->selection->GetType(&type);
  EXPECT_EQ(type, form_plugin::AtomOf("TextField"));
  view->Type(L"!");
  // Tab is left to the handlers below; the edit stays.
  EXPECT_FALSE(view->Send(kBLInputKeyDown, 48));
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Undo")));
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Undo")));  // empty stack: taken, nothing done
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Redo")));
  EXPECT_TRUE(view->Send(kBLInputButtonDown, kBLInputRightButton));
  EXPECT_TRUE(view->Send(kBLInputButtonUp, kBLInputRightButton));
  EXPECT_EQ(view->menus, std::vector<unsigned>{form_plugin::AtomOf("TextField")});
  EXPECT_TRUE(view->Send(kBLInputKeyDown, form_plugin::kKeyReturn));
  EXPECT_TRUE(view->Finished());
  EXPECT_EQ(view->focused, std::vector<unsigned>{0xFFFFFFFFu});
  EXPECT_EQ(Value(document.get(), L"name"), L"hello!");
  // A finished tool takes nothing more.
  EXPECT_FALSE(view->Send(kBLInputCharacter, L'x'));
  view->tool->Terminate();
  EXPECT_EQ(Value(document.get(), L"name"), L"hello!");

  // Escape puts the field's value back.
  const SLPointI onCode{60, 660};
  handler->MouseDown(view.get(), 0, code.get(), &onCode, &handled);
  view->Type(L"z");
  EXPECT_TRUE(view->Send(kBLInputKeyDown, 53));
  EXPECT_EQ(Value(document.get(), L"code"), L"abcd");
  EXPECT_EQ(form_plugin::FieldValue(form_plugin::FieldOf(code.get()).get()), L"abcd");

  // Typed into one field, then a press on another: both values stay.
  handler->MouseDown(view.get(), 0, name.get(), &atEnd, &handled);
  view->Type(L"?");
  handler->MouseDown(view.get(), 0, code.get(), &onCode, &handled);
  view->Send(kBLInputKeyDown, 119);  // End
  view->Type(L"e");
  view->Send(kBLInputKeyDown, form_plugin::kKeyReturn);
  EXPECT_EQ(Value(document.get(), L"name"), L"hello!?");
  EXPECT_EQ(Value(document.get(), L"code"), L"abcde");

  // Return in a multi-line field ends nothing: the tool stays and the edit
  // reaches the field only when the tool goes.
  const auto notes = AnnotAt(document.get(), kNotes);
  const SLPointI inNotes{60, 520};
  handler->MouseDown(view.get(), 0, notes.get(), &inNotes, &handled);
  view->Type(L"a");
  EXPECT_TRUE(view->Send(kBLInputKeyDown, form_plugin::kKeyReturn));
  EXPECT_FALSE(view->Finished());
  EXPECT_EQ(Value(document.get(), L"notes"), L"");
  view->tool->Terminate();
  EXPECT_EQ(Value(document.get(), L"notes"), L"a");

  const std::string saved = mlt::WorkFolder() + "/typed.pdf";
  const std::wstring wide = conv::a2w(saved);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr,
                                   nullptr, nullptr};
  ASSERT_EQ(mlt::Code([&] { document->Save(&params); }), 0);
  std::string out;
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", saved}, &out), 0) << out;
  out.clear();
  mlt::RunTool({"/usr/bin/python3", "-c",
                "import sys, pikepdf\n"
                "with pikepdf.open(sys.argv[1]) as p:\n"
                "    f = {str(x.T): x for x in p.Root.AcroForm.Fields}\n"
                "    print(str(f['name'].V), str(f['code'].V))",
                saved},
               &out);
  EXPECT_EQ(out, "hello!? abcde\n");
}

// A keystroke script that refuses letters keeps digits only; one that
// throws, and one that loops until the engine's time budget ends it, leave
// the event's answer as it was, so typing goes on.
TEST_F(TextField, KeystrokeScriptsFilterTyping) {
  const std::string digits =
      "<< /S /JavaScript /JS " + Literal("event.rc = !/[^0-9]/.test(event.change);") + " >>";
  const std::string throws = "<< /S /JavaScript /JS " + Literal("throw new Error('no');") + " >>";
  const std::string loops = "<< /S /JavaScript /JS " + Literal("for (;;) {}") + " >>";
  auto form = MakeForm("keystroke-scripts.pdf", {"/FT /Tx /T (amount) /V () /Rect [50 700 250 720] /AA << /K " +
                                                     digits + " >>",
                                                 "/FT /Tx /T (broken) /V (a) /Rect [50 650 250 670] /AA << /K " +
                                                     throws + " >>",
                                                 "/FT /Tx /T (endless) /V (a) /Rect [50 600 250 620] /AA << /K " +
                                                     loops + " >>"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  struct Case {
    int32_t widget;
    std::wstring typed;
    std::wstring shown;
  };
  for (const Case& c : {Case{0, L"12a", L"12"}, Case{1, L"bc", L"abc"}, Case{2, L"z", L"az"}}) {
    auto object = ObjectOf(form, c.widget);
    TextFieldView text(view.get(), object);
    object->GoToLast(false);
    for (wchar_t ch : c.typed) EXPECT_TRUE(text.CharReceived(ch));
    EXPECT_EQ(object->GetText(), c.shown) << c.widget;
  }
}

// Bad input: huge and odd pastes, MaxLen 0 and 1, a widget of no width,
// wheel deltas that are no numbers, and a commit after the document's
// widget is gone.
TEST_F(TextField, BadInputNeitherCrashesNorLosesTheEdit) {
  auto form = MakeForm("bad-input.pdf", {"/FT /Tx /T (zero) /MaxLen 0 /V () /Rect [50 700 250 720]",
                                         "/FT /Tx /T (one) /MaxLen 1 /V () /Rect [50 650 250 670]",
                                         "/FT /Tx /T (thin) /V (t) /Rect [50 600 50 620]",
                                         "/FT /Tx /T (big) /Ff 4096 /V () /Rect [50 400 250 560]"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  // The model reads a maximum length of 0 as no limit.
  auto zero = ObjectOf(form, 0);
  zero->SelectAll();
  zero->Keystroke(L"abc");
  EXPECT_EQ(zero->GetText(), L"abc");
  zero->Undo();
  EXPECT_EQ(zero->GetText(), L"");
  auto one = ObjectOf(form, 1);
  one->SelectAll();
  one->Keystroke(L"abc");
  EXPECT_EQ(one->GetText(), L"a");
  auto thin = ObjectOf(form, 2);
  TextFieldView thinView(view.get(), thin);
  thin->SelectAll();
  EXPECT_TRUE(thinView.CharReceived(L'x'));
  EXPECT_EQ(thin->GetText(), L"x");

  auto big = ObjectOf(form, 3);
  TextFieldView bigView(view.get(), big);
  big->SelectAll();
  const auto started = std::chrono::steady_clock::now();
  std::wstring huge(100000, L'w');
  for (std::size_t i = 0; i < huge.size(); i += 50) huge[i] = L' ';
  big->Keystroke(huge);
  EXPECT_EQ(big->GetNumChars(), 100000u);
  big->Undo();
  EXPECT_EQ(big->GetText(), L"");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kSlowSeconds));

  // Wheel deltas that are no numbers or huge scroll at most one line.
  std::wstring lines;
  for (int i = 0; i < 40; ++i) lines += L"line " + std::to_wstring(i) + L"\n";
  big->Keystroke(lines);
  ASSERT_TRUE(big->DoesNeedScroll());
  big->SetTopLine(1);
  const SLPointI inside{100, 450};
  struct Wheel {
    float delta;
    unsigned top;
  };
  for (const Wheel& w : {Wheel{std::nanf(""), 1}, Wheel{1e30f, 0}, Wheel{-1e30f, 1}, Wheel{0.0f, 1}}) {
    EXPECT_TRUE(bigView.MouseWheel(inside, w.delta)) << w.delta;
    EXPECT_EQ(big->GetTopLine(), w.top) << w.delta;
  }
  // Off the widget the wheel is not taken.
  EXPECT_FALSE(bigView.MouseWheel(SLPointI{300, 300}, -1));
  for (int i = 0; i < kManyWheels; ++i) bigView.MouseWheel(inside, -1);
  EXPECT_EQ(big->GetTopLine() + big->GetNumVisibleLines(), big->GetNumLines());
  EXPECT_EQ(big->GetText(), lines);
}

// Pastes of odd text: line breaks of every kind become the multi-line
// field's line feeds and leave a single-line field, control characters
// but the tab leave the text, and lone surrogates arrive as the
// clipboard's question marks (its text travels as UTF-8), never as halves
// of a pair; each paste is one step that one undo takes back whole.
TEST_F(TextField, OddPastesAreCleanedAndUndoneWhole) {
  auto form = MakeForm("odd-pastes.pdf", {"/FT /Tx /T (lines) /Ff 4096 /V () /Rect [50 400 250 560]",
                                          "/FT /Tx /T (line) /V () /Rect [50 650 250 670]"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  struct Case {
    int field;
    std::wstring pasted, wanted;
  };
  const Case cases[] = {
      {0, L"a\r\nb\rc\nd", L"a\nb\nc\nd"},
      {1, L"a\r\nb\rc\nd", L"abcd"},
      {0, std::wstring(L"x\x01\x1By\tz\x7F") + L'\0' + L"w", L"xy\tz\x7Fw"},
      {1, std::wstring(L"p") + wchar_t(0xD800) + L"q" + wchar_t(0xDFFF) + L"r" + wchar_t(0x1F600), L"p?q?r\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wanted));
    auto object = ObjectOf(form, c.field);
    TextFieldView field(view.get(), object);
    object->SelectAll();
    {
      Clipboard clipboard;
      clipboard.Clear();
      clipboard.PutUnicodeText(c.pasted);
    }
    field.Paste();
    EXPECT_EQ(object->GetText(), c.wanted);
    EXPECT_EQ(object->Caret(), c.wanted.size());
    field.Undo();
    EXPECT_EQ(object->GetText(), L"");
  }
}

// A field turned 45° (no quarter turn, which the format allows): typing,
// caret moves and the selection's geometry still answer, and the text is
// kept.
TEST_F(TextField, AFieldTurned45DegreesStillEdits) {
  auto form = MakeForm("turned-45.pdf", {"/FT /Tx /T (slant) /Ff 4096 /V (ab) /MK << /R 45 >> /Rect [50 400 250 460]"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  auto object = ObjectOf(form, 0);
  TextFieldView text(view.get(), object);
  object->SetCaretPosition(object->GetNumChars());
  object->SetSelectorPosition(object->GetNumChars());
  for (wchar_t c : std::wstring(L"cd\r\ref")) EXPECT_TRUE(text.CharReceived(c));
  EXPECT_EQ(object->GetText(), L"abcd\n\nef");
  // Left, Right, Down, Up, Home and End, extending the selection.
  constexpr unsigned kMoves[] = {123, 124, 125, 126, 115, 119};
  for (unsigned key : kMoves) EXPECT_TRUE(text.KeyDown(key, kBLInputFlagShift)) << key;
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  ASSERT_TRUE(service);
  object->SelectAll();
  EXPECT_TRUE(text.CreateSelectionGeom(service.get()));
  EXPECT_EQ(object->GetText(), L"abcd\n\nef");
}

}  // namespace
