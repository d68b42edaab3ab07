// Choosing in list boxes and combo boxes on real documents: the objects and
// their selection and keystroke commands over the model's choice widgets,
// the views' presses, keys, scrolling and drop-down list, the drop-down
// button's placement and drawing, and the tools that a focus or a press on
// a choice widget starts, on a stand-in document view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Choice.h"
#include "EditingSupport.h"
#include "bl/DocManager.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

using form_plugin::ComboBoxObj;
using form_plugin::ComboBoxView;
using form_plugin::ComboButton;
using form_plugin::kNoOption;
using form_plugin::ListBoxObj;
using form_plugin::ListBoxView;
using form_plugin::Ptr;
using form_plugin::SBPageDown;
using namespace form_test;

namespace {

constexpr unsigned kKeyTab = 48;
constexpr unsigned kKeyEscape = 53;
constexpr unsigned kKeyReturn = 36;
constexpr unsigned kKeyDown = 125;
constexpr unsigned kKeyUp = 126;
constexpr unsigned kKeyBackspace = 51;
constexpr unsigned kKeyForwardDelete = 117;
constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr int32_t kOk = 0, kNullOut = 2, kInvalid = 3;

std::string Refuses(const char* event) {
  return std::string("/AA << /") + event + " << /S /JavaScript /JS " + Literal("event.rc = false;") + " >> >>";
}

// Widgets of the choice tests, by index.
constexpr int32_t kPick = 0, kNone = 1, kEmpty = 2, kCombo = 3, kEdit = 4, kStrict = 5, kStrictCombo = 6;
const std::vector<std::string> kChoices = {
    "/FT /Ch /T (pick) /Opt [(a) (b) (c) (d) (e) (f)] /V (b) /Rect [50 600 150 700]",
    "/FT /Ch /T (none) /Opt [(a) (b) (c) (d) (e) (f)] /Rect [200 600 300 700]",
    "/FT /Ch /T (empty) /Opt [] /Rect [350 600 450 700]",
    "/FT /Ch /T (combo) /Ff 131072 /Opt [(xyz) (two) (three)] /V (two) /Rect [50 500 250 520]",
    "/FT /Ch /T (edit) /Ff 393216 /Opt [(xyz) (two) (three)] /Rect [50 450 250 470]",
    "/FT /Ch /T (strict) /Opt [(a) (b) (c)] /V (a) /Rect [50 300 150 400] " + Refuses("V"),
    "/FT /Ch /T (strictcombo) /Ff 393216 /Opt [(a) (b)] /V (a) /Rect [200 300 400 320] " + Refuses("V"),
};

template <class Object>
std::shared_ptr<Object> Make(const Ptr<BLDocument>& document, int32_t index) {
  const auto widget = AnnotAt(document.get(), index);
  return std::make_shared<Object>(document, 0, WidgetObj::Widget(widget.get(), false));
}

// A page point on the given row of a list, found down the middle of the
// widget; the test fails when the row is never under it.
SLPointI RowPoint(const ListBoxObj& list, int line) {
  const SL::RectF r(list.GetRect());
  const float x = (r.Left() + r.Right()) / 2;
  for (float y = r.Top() - 0.5f; y > r.Bottom(); y -= 0.5f)
    if (list.HitTestLine(SLPointF{x, y}) == line) {
      // The middle of the row: the first point of it plus a few units.
      float bottom = y;
      while (bottom > r.Bottom() && list.HitTestLine(SLPointF{x, bottom - 0.5f}) == line) bottom -= 0.5f;
      return SLPointI{int32_t(std::lround(x)), int32_t(std::lround((y + bottom) / 2))};
    }
  ADD_FAILURE() << "no row " << line;
  return SLPointI{0, 0};
}

unsigned UndoDepth(const Ptr<BLDocument>& document) {
  CommandsStack* raw = nullptr;
  document->GetCommandStack(&raw);
  const auto stack = Ptr<CommandsStack>::Attach(raw);
  unsigned undo = 0, redo = 0;
  if (stack) stack->GetStackSize(&undo, &redo);
  return undo;
}

class Choice : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLists();
    document = MakeForm("choice-fields.pdf", kChoices);
    ASSERT_TRUE(document);
  }
  Ptr<BLDocument> document;
};

// Keyboard-style choices as a table, on a list with option 1 chosen, one
// with none and an empty one; each choice is one step of the list's own
// undo, and one that started from no option cannot be undone back to none.
TEST_F(Choice, ListSelectionStepsAndUndo) {
  auto pick = Make<ListBoxObj>(document, kPick);
  ASSERT_EQ(pick->GetNumLines(), 6u);
  ASSERT_EQ(pick->GetSelection(), 1u);
  pick->SetSelection(3);
  pick->SetSelection(5);
  pick->Undo();
  pick->Undo();
  EXPECT_EQ(pick->GetSelection(), 1u);
  pick->Redo();
  EXPECT_EQ(pick->GetSelection(), 3u);

  auto none = Make<ListBoxObj>(document, kNone);
  ASSERT_EQ(none->GetSelection(), kNoOption);
  none->SetSelection(2);
  none->Undo();
  EXPECT_EQ(none->GetSelection(), 2u);

  using Step = void (ListBoxObj::*)();
  struct Case {
    int32_t widget;
    unsigned from;  // kNoOption: as the field has it
    Step step;
    unsigned selected;
    bool recorded;
  };
  const Case cases[] = {
      {kNone, kNoOption, &ListBoxObj::SelectPrev, 5, true},  {kNone, kNoOption, &ListBoxObj::SelectNext, 0, true},
      {kPick, 0, &ListBoxObj::SelectPrev, 0, false},         {kPick, 5, &ListBoxObj::SelectNext, 5, false},
      {kPick, 0, &ListBoxObj::SelectFirst, 0, true},         {kPick, 5, &ListBoxObj::SelectLast, 5, true},
      {kPick, 2, &ListBoxObj::SelectNext, 3, true},          {kPick, 2, &ListBoxObj::SelectPrev, 1, true},
      {kEmpty, kNoOption, &ListBoxObj::SelectPrev, kNoOption, false},
      {kEmpty, kNoOption, &ListBoxObj::SelectNext, kNoOption, false},
      {kEmpty, kNoOption, &ListBoxObj::SelectFirst, kNoOption, false},
      {kEmpty, kNoOption, &ListBoxObj::SelectLast, kNoOption, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    auto form = MakeForm("list-steps.pdf", kChoices);
    auto list = Make<ListBoxObj>(form, c.widget);
    if (c.from != kNoOption) {
      list->SetSelection(c.from);
      list->ClearUndoRedoStack();
    }
    (list.get()->*c.step)();
    EXPECT_EQ(list->GetSelection(), c.selected);
    EXPECT_EQ(list->CanUndo(), c.recorded);
  }
}

// Commit puts the chosen option's value into the field as one document
// command, and does nothing when they are equal; cancel chooses again the
// option of the field's value, and keeps the choice when none matches.
TEST_F(Choice, ListCommitAndCancel) {
  auto pick = Make<ListBoxObj>(document, kPick);
  const unsigned before = UndoDepth(document);
  EXPECT_TRUE(pick->CommitChanges());
  EXPECT_EQ(UndoDepth(document), before);
  pick->SetSelection(4);
  EXPECT_TRUE(pick->CommitChanges());
  EXPECT_EQ(Value(document.get(), L"pick"), L"e");
  EXPECT_EQ(UndoDepth(document), before + 1);
  document->Undo();
  EXPECT_EQ(Value(document.get(), L"pick"), L"b");
  document->Redo();
  EXPECT_EQ(Value(document.get(), L"pick"), L"e");

  // The validate event refuses: no value, and Finalize chooses the field's
  // option again. Equal values run no event at all.
  auto strict = Make<ListBoxObj>(document, kStrict);
  EXPECT_TRUE(strict->CommitChanges());
  auto view = MakeView(document);
  ListBoxView strictView(view.get(), strict);
  strict->SetSelection(2);
  EXPECT_FALSE(strict->CommitChanges());
  strictView.Finalize(true);
  EXPECT_EQ(strict->GetSelection(), 0u);
  EXPECT_EQ(Value(document.get(), L"strict"), L"a");

  // A field value that is no option: the list keeps what it shows.
  auto none = Make<ListBoxObj>(document, kNone);
  none->SetSelection(3);
  none->CancelChanges();
  EXPECT_EQ(none->GetSelection(), 3u);
}

// The twelve months of a reportlab list that shows five: a press chooses
// the row at once, a drag keeps choosing, the notice comes once at the
// release; a press on the bar chooses nothing and sends no notice; the bar's
// page down stops at the last top line; keys scroll the choice into view;
// Escape puts back the field's option and clears the list's own undo.
TEST_F(Choice, ListViewPressDragScrollAndKeys) {
  auto form = mlt::Open(std::string(ORLO_FORM_TEST_DATA) + "/choice-form.pdf");
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  auto months = Make<ListBoxObj>(form, 1);
  ListBoxView list(view.get(), months);
  ASSERT_EQ(months->GetNumLines(), 12u);
  const unsigned n = months->GetNumLines(), v = months->GetNumVisibleLines();
  ASSERT_GT(v, 1u);
  ASSERT_LT(v, n);
  ASSERT_NE(list.GetScrollBar(), nullptr);
  EXPECT_EQ(months->GetSelection(), 0u);
  std::vector<unsigned> notices;
  list.SelectionChanged.connect([&](unsigned index) { notices.push_back(index); });

  const SLPointI row2 = RowPoint(*months, 2), row3 = RowPoint(*months, 3);
  EXPECT_TRUE(list.MouseDown(row2, 0));
  EXPECT_EQ(months->GetSelection(), 2u);
  EXPECT_TRUE(list.MouseMove(row3, 0));
  EXPECT_EQ(months->GetSelection(), 3u);
  // Off the widget the drag still belongs to the list.
  EXPECT_TRUE(list.MouseMove(SLPointI{0, 0}, 0));
  EXPECT_TRUE(notices.empty());
  EXPECT_FALSE(list.MouseUp(row3, 0));
  EXPECT_EQ(notices, std::vector<unsigned>{3});

  const SL::RectF bar = list.GetScrollBar()->GetPlacement();
  const SLPointI downArrow{int32_t(std::lround((bar.Left() + bar.Right()) / 2)), int32_t(std::ceil(bar.Bottom())) + 1};
  EXPECT_TRUE(list.MouseDown(downArrow, 0));
  EXPECT_FALSE(list.MouseUp(downArrow, 0));
  EXPECT_EQ(months->GetTopLine(), 1u);
  EXPECT_EQ(months->GetSelection(), 3u);
  EXPECT_EQ(notices.size(), 1u);

  list.OnScroll(form_plugin::SBBottom, 0);
  EXPECT_EQ(months->GetTopLine(), n - v);
  list.OnScroll(SBPageDown, 0);
  EXPECT_EQ(months->GetTopLine(), n - v);
  EXPECT_EQ(list.GetScrollBar()->GetScrollPos(), int(n - v));
  // The wheel: one line up for any positive delta, none for no number.
  EXPECT_TRUE(list.MouseWheel(row3, 120));
  EXPECT_EQ(months->GetTopLine(), n - v - 1);
  EXPECT_TRUE(list.MouseWheel(row3, std::nanf("")));
  EXPECT_EQ(months->GetTopLine(), n - v - 1);
  EXPECT_FALSE(list.MouseWheel(SLPointI{100, 100}, -1));

  // Home shows the first row again.
  constexpr unsigned kKeyHome = 115;
  EXPECT_TRUE(list.KeyDown(kKeyHome, 0));
  EXPECT_EQ(months->GetSelection(), 0u);
  EXPECT_EQ(months->GetTopLine(), 0u);
  EXPECT_EQ(list.GetScrollBar()->GetScrollPos(), 0);
  EXPECT_TRUE(list.KeyDown(kKeyDown, 0));
  EXPECT_TRUE(list.KeyDown(kKeyDown, 0));
  EXPECT_EQ(months->GetSelection(), 2u);
  EXPECT_TRUE(months->CanUndo());
  list.Finalize(false);
  EXPECT_FALSE(months->CanUndo());
  EXPECT_EQ(months->GetSelection(), 0u);
  EXPECT_EQ(Value(form.get(), L"month"), L"January");

  // A list that fits has no bar and takes no wheel.
  auto pick = Make<ListBoxObj>(document, kPick);
  ListBoxView fits(view.get(), pick);
  EXPECT_EQ(fits.GetScrollBar(), nullptr);
  EXPECT_FALSE(fits.MouseWheel(SLPointI{100, 650}, -1));
}

// The wheel through the list box tool, as the window offers it before it
// scrolls the page: a line a notch while the list has lines to show that
// way; past its first or last line, or off the widget, it is the page's.
TEST_F(Choice, ListToolTakesTheWheelUntilTheListEnds) {
  auto form = mlt::Open(std::string(ORLO_FORM_TEST_DATA) + "/choice-form.pdf");
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  const auto widget = AnnotAt(form.get(), 1);
  auto months = Make<ListBoxObj>(form, 1);
  const unsigned last = months->GetNumLines() - months->GetNumVisibleLines();
  ASSERT_GT(last, 1u);
  const SLPointI row1 = RowPoint(*months, 1);
  bool handled = false;
  ASSERT_EQ(handler->MouseDown(view.get(), 0, widget.get(), &row1, &handled), 0);
  ASSERT_TRUE(view->tool);
  EXPECT_FALSE(view->Send(kBLInputButtonUp, kBLInputLeftButton, row1.x, row1.y));
  const auto wheel = [&](float delta, SLPointI at) {
    uint32_t word = 0;
    std::memcpy(&word, &delta, sizeof word);
    return view->Send(kBLInputWheel, word, at.x, at.y, kBLInputFlagToolsOnly);
  };
  constexpr float kDown = -1, kUp = 1;
  EXPECT_FALSE(wheel(kUp, row1));
  EXPECT_EQ(months->GetTopLine(), 0u);
  for (unsigned top = 1; top <= last; ++top) {
    EXPECT_TRUE(wheel(kDown, row1)) << top;
    EXPECT_EQ(months->GetTopLine(), top);
  }
  EXPECT_FALSE(wheel(kDown, row1));
  EXPECT_EQ(months->GetTopLine(), last);
  EXPECT_TRUE(wheel(kUp, row1));
  EXPECT_EQ(months->GetTopLine(), last - 1);
  EXPECT_FALSE(wheel(kDown, SLPointI{0, 0}));
  EXPECT_EQ(months->GetTopLine(), last - 1);
  // The choice stays what the press made it.
  EXPECT_EQ(months->GetSelection(), 1u);
}

// A choice committed and then undone through the document puts the field's
// old value back: a control started on the widget again steps from the
// option that value names, not from the one undone.
TEST_F(Choice, AControlAfterAnUndoneCommitStartsFromTheFieldsOption) {
  auto form = mlt::Open(std::string(ORLO_FORM_TEST_DATA) + "/choice-form.pdf");
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  constexpr int32_t kLetter = 0, kMonth = 1;
  struct Case {
    int32_t widget;
    const wchar_t* field;
    const wchar_t* first;
    const wchar_t* next;
  };
  for (const Case& c : {Case{kLetter, L"letter", L"A", L"B"}, Case{kMonth, L"month", L"January", L"February"}}) {
    const auto widget = AnnotAt(form.get(), c.widget);
    handler->Focus(view.get(), 0, widget.get());
    ASSERT_TRUE(view->tool) << c.widget;
    EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyDown));
    EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyReturn));
    EXPECT_EQ(Value(form.get(), c.field), c.next);
    // Finished, the tool leaves the stack, as the document view's does.
    ASSERT_TRUE(view->Finished());
    view->tool->Terminate();
    view->tool.reset();
    form->Undo();
    EXPECT_EQ(Value(form.get(), c.field), c.first);
    handler->Focus(view.get(), 0, widget.get());
    EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyDown));
    EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyReturn));
    EXPECT_EQ(Value(form.get(), c.field), c.next) << "stepped from the undone option";
  }
}

// The list box tool as a press on the widget starts it: the hand tool's
// name, Tab left to others, a right press not taken, Undo on an empty stack
// still taken; Return commits and finishes, after which nothing is taken;
// null arguments are refused.
TEST_F(Choice, ListToolFromAPress) {
  auto view = MakeView(document);
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  const auto pick = AnnotAt(document.get(), kPick);
  auto probe = Make<ListBoxObj>(document, kPick);
  const SLPointI row3 = RowPoint(*probe, 3);
  bool handled = false;
  ASSERT_EQ(handler->MouseDown(view.get(), 0, pick.get(), &row3, &handled), 0);
  EXPECT_TRUE(handled);
  ASSERT_TRUE(view->tool);
  unsigned atom = 0;
  view->tool->GetToolName(&atom);
  EXPECT_EQ(atom, form_plugin::AtomOf("Hand"));
  view->selection->GetType(&atom);
  EXPECT_EQ(atom, form_plugin::AtomOf("ListBox"));
  EXPECT_EQ(probe->GetSelection(), 3u);
  EXPECT_FALSE(view->Send(kBLInputButtonUp, kBLInputLeftButton, row3.x, row3.y));
  EXPECT_FALSE(view->Send(kBLInputKeyDown, kKeyTab));
  EXPECT_FALSE(view->Send(kBLInputButtonDown, kBLInputRightButton, row3.x, row3.y));
  EXPECT_FALSE(view->Send(kBLInputDoubleClick, kBLInputLeftButton, row3.x, row3.y));
  EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyDown));
  EXPECT_EQ(probe->GetSelection(), 4u);
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Undo")));
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Undo")));
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Undo")));  // empty: taken, nothing done
  EXPECT_EQ(probe->GetSelection(), 1u);
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Redo")));
  EXPECT_TRUE(view->Send(kBLInputCommand, form_plugin::AtomOf("Redo")));
  EXPECT_TRUE(view->Send(kBLInputKeyUp, kKeyDown));

  bool hit = false;
  const SLPointF inside{100, 650}, outside{10, 10};
  EXPECT_EQ(view->selection->HitTest(0, &inside, &hit), kOk);
  EXPECT_TRUE(hit);
  view->selection->HitTest(0, &outside, &hit);
  EXPECT_FALSE(hit);
  const auto code = [](auto&& call) { return mlt::Code(call); };
  EXPECT_EQ(code([&] { view->selection->GetSelectionData(nullptr); }), kNullOut);
  EXPECT_EQ(code([&] { view->selection->HitTest(0, nullptr, &hit); }), kInvalid);
  EXPECT_EQ(code([&] { view->selection->Draw(nullptr, 0); }), kInvalid);
  EXPECT_EQ(code([&] { view->selection->GetDestination(nullptr, nullptr); }), kInvalid);
  EXPECT_EQ(code([&] { view->tool->GetToolName(nullptr); }), kInvalid);
  EXPECT_EQ(code([&] { view->tool->IsFinished(nullptr); }), kInvalid);
  EXPECT_EQ(code([&] { view->tool->HandleEvent(nullptr, &handled); }), kInvalid);
  unsigned page = 1;
  SLRectF rect{0, 0, 0, 0};
  EXPECT_EQ(view->selection->GetDestination(&page, &rect), kOk);
  EXPECT_EQ(page, 0u);
  EXPECT_FLOAT_EQ(SL::RectF(rect).Top(), 700.0f);

  EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyReturn));
  EXPECT_TRUE(view->Finished());
  EXPECT_EQ(view->focused, std::vector<unsigned>{kNoPage});
  EXPECT_EQ(Value(document.get(), L"pick"), L"e");
  EXPECT_FALSE(view->Send(kBLInputKeyDown, kKeyDown));
  view->tool->Terminate();
  EXPECT_EQ(probe->GetSelection(), 4u);

  // A press on another list commits the one beneath; Escape cancels.
  const auto none = AnnotAt(document.get(), kNone);
  handler->MouseDown(view.get(), 0, pick.get(), &row3, &handled);
  const SLPointI other{250, 650};
  handler->MouseDown(view.get(), 0, none.get(), &other, &handled);
  EXPECT_EQ(Value(document.get(), L"pick"), L"d");
  EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyEscape));
  EXPECT_EQ(Value(document.get(), L"none"), L"");
}

// The combo box object: typing after a choice keeps the option; choosing
// the chosen option again is a step; Down with none chooses the first and
// Up the last; typing over a selection undoes and redoes as one step.
TEST_F(Choice, ComboChoicesAndTyping) {
  auto edit = Make<ComboBoxObj>(document, kEdit);
  ASSERT_TRUE(edit->IsEditable());
  ASSERT_EQ(edit->GetNumOptions(), 3u);
  ASSERT_EQ(edit->GetSelection(), kNoOption);
  std::vector<std::pair<unsigned, unsigned>> notices;
  edit->SelectionChanged.connect([&](unsigned s, unsigned c) { notices.emplace_back(s, c); });
  // An empty text: both ends at 0 already fire nothing the second time.
  edit->SelectAll();
  const std::size_t fired = notices.size();
  edit->SelectAll();
  EXPECT_EQ(notices.size(), fired);
  edit->SelectNext();
  EXPECT_EQ(edit->GetSelection(), 0u);
  EXPECT_EQ(edit->GetText(), L"xyz");
  EXPECT_EQ(edit->GetSelectedText(), L"xyz");
  edit->Keystroke(L"abc");
  EXPECT_EQ(edit->GetText(), L"abc");
  EXPECT_EQ(edit->Caret(), 3u);
  EXPECT_EQ(edit->GetSelection(), 0u);
  edit->Undo();
  EXPECT_EQ(edit->GetText(), L"xyz");
  EXPECT_EQ(edit->Caret(), 3u);
  EXPECT_EQ(edit->Selector(), 3u);
  edit->Redo();
  EXPECT_EQ(edit->GetText(), L"abc");
  EXPECT_EQ(edit->Caret(), 3u);
  // Backspace at the start and Delete at the end remove nothing, each a step.
  edit->GoToFirst(false);
  edit->Delete(true);
  edit->GoToLast(false);
  edit->Delete(false);
  EXPECT_EQ(edit->GetText(), L"abc");
  EXPECT_EQ(edit->Caret(), 3u);
  edit->Undo();
  edit->Undo();
  EXPECT_EQ(edit->GetText(), L"abc");
  EXPECT_TRUE(edit->CommitChanges());
  EXPECT_EQ(Value(document.get(), L"edit"), L"abc");

  auto combo = Make<ComboBoxObj>(document, kCombo);
  EXPECT_FALSE(combo->IsEditable());
  ASSERT_EQ(combo->GetSelection(), 1u);
  combo->SelectFirst();
  combo->ClearUndoRedoStack();
  combo->SelectFirst();
  EXPECT_TRUE(combo->CanUndo());
  combo->SelectLast();
  EXPECT_EQ(combo->GetText(), L"three");
  combo->SelectNext();  // at the last: nothing
  EXPECT_EQ(combo->GetSelection(), 2u);
  combo->Undo();
  EXPECT_EQ(combo->GetSelection(), 0u);
  EXPECT_EQ(combo->GetText(), L"xyz");
  // Cancel shows the field's value and its option.
  combo->CancelChanges();
  EXPECT_EQ(combo->GetSelection(), 1u);
  EXPECT_EQ(combo->GetText(), L"two");

  auto another = MakeForm("combo-up.pdf", {kChoices[kEdit]});
  auto fresh = Make<ComboBoxObj>(another, 0);
  ASSERT_EQ(fresh->GetSelection(), kNoOption);
  fresh->SelectPrev();
  EXPECT_EQ(fresh->GetSelection(), 2u);

  // Equal to the field's value: no event runs, so the refusing validate
  // script does not stop it; a new value it refuses.
  auto strict = Make<ComboBoxObj>(document, kStrictCombo);
  EXPECT_TRUE(strict->CommitChanges());
  strict->SelectAll();
  strict->Keystroke(L"q");
  EXPECT_FALSE(strict->CommitChanges());
  EXPECT_EQ(Value(document.get(), L"strictcombo"), L"a");
}

// The button's numbers: 12 units in a widget 100 wide with a one-unit solid
// border; 8.67 units of a widget 15 wide answer presses and 7.33 are drawn;
// beveled and inset borders put it one unit further in; none in a widget
// thinner than twice its border; a quarter turn puts it along the top.
TEST_F(Choice, ComboButtonPlacement) {
  auto form = MakeForm("combo-buttons.pdf",
                       {"/FT /Ch /T (wide) /Ff 131072 /Opt [(a)] /MK << /BC [0 0 0] >> /BS << /W 1 /S /S >> /Rect [0 0 100 20]",
                        "/FT /Ch /T (narrow) /Ff 131072 /Opt [(a)] /BS << /W 1 /S /S >> /Rect [0 100 15 120]",
                        "/FT /Ch /T (bevel) /Ff 131072 /Opt [(a)] /BS << /W 1 /S /B >> /Rect [0 200 100 220]",
                        "/FT /Ch /T (inset) /Ff 131072 /Opt [(a)] /BS << /W 1 /S /I >> /Rect [0 300 100 320]",
                        "/FT /Ch /T (thin) /Ff 393216 /Opt [(a)] /BS << /W 3 /S /S >> /Rect [0 400 100 405]",
                        "/FT /Ch /T (turned) /Ff 131072 /Opt [(a)] /MK << /R 90 >> /BS << /W 1 /S /S >> "
                        "/Rect [300 0 320 100]"});
  ASSERT_TRUE(form);
  struct Case {
    int32_t widget;
    float inset;  // the press area's; the drawn one is one further in
    float left, right;
  };
  const float wideLeft = 99 - 12;
  for (const Case& c : {Case{0, 1, wideLeft, 99}, Case{1, 1, 14 - 13 / 1.5f, 14}, Case{2, 2, 98 - 12, 98},
                        Case{3, 2, 98 - 12, 98}}) {
    SCOPED_TRACE(c.widget);
    const auto w = AnnotAt(form.get(), c.widget);
    SLRectF rect{0, 0, 0, 0};
    form_plugin::WidgetRect(w.get(), &rect);
    const SL::RectF button = ComboButton::Place(rect, 0, c.inset);
    EXPECT_NEAR(button.Left(), c.left, 0.01f);
    EXPECT_NEAR(button.Right(), c.right, 0.01f);
    EXPECT_NEAR(button.Bottom(), SL::RectF(rect).Bottom() + c.inset, 0.01f);
    const float midY = (button.Bottom() + button.Top()) / 2;
    EXPECT_TRUE(ComboButton::HitTest(w.get(), SL::PointF(c.right - 0.1f, midY)));
    EXPECT_FALSE(ComboButton::HitTest(w.get(), SL::PointF(c.left - 0.2f, midY)));
  }
  // 15 wide: the drawn strip, with the border plus one as its inset.
  const SL::RectF drawn = ComboButton::Place(SLRectF{0, 100, 15, 120}, 0, 2);
  EXPECT_NEAR(drawn.Right() - drawn.Left(), 11 / 1.5f, 0.01f);
  EXPECT_FALSE(ComboButton::HitTest(AnnotAt(form.get(), 4).get(), SL::PointF(97, 402)));
  // Turned a quarter: the text runs upwards, its right end is the top.
  const auto turned = AnnotAt(form.get(), 5);
  EXPECT_TRUE(ComboButton::HitTest(turned.get(), SL::PointF(310, 98)));
  EXPECT_FALSE(ComboButton::HitTest(turned.get(), SL::PointF(310, 50)));
  EXPECT_FALSE(ComboButton::HitTest(turned.get(), SL::PointF(310, 2)));
}

// The combo box view: the editable one opens on its button only and a
// press in its text places the caret; a non-editable one opens anywhere; a
// row click chooses, closes and is undone; arrows choose with the list
// closed; the mask follows selection and undo; typing into a non-editable
// combo box changes nothing but is taken; the wheel over a closed one is
// not taken.
TEST_F(Choice, ComboViewDropdownAndKeys) {
  auto view = MakeView(document);
  auto edit = Make<ComboBoxObj>(document, kEdit);
  ComboBoxView editView(view.get(), edit);
  std::vector<unsigned> masks;
  editView.OperationsChanged.connect([&](unsigned m) { masks.push_back(m); });
  ASSERT_TRUE(editView.DropdownList());
  const SLPointI onButton{244, 460}, inText{60, 460};
  EXPECT_TRUE(editView.MouseDown(onButton, 0));
  EXPECT_FALSE(editView.MouseUp(onButton, 0));
  EXPECT_TRUE(editView.IsDropdownOpen());
  EXPECT_TRUE(editView.MouseDown(onButton, 0));
  editView.MouseUp(onButton, 0);
  EXPECT_FALSE(editView.IsDropdownOpen());
  EXPECT_TRUE(editView.MouseDown(inText, 0));
  editView.MouseUp(inText, 0);
  EXPECT_FALSE(editView.IsDropdownOpen());
  EXPECT_EQ(edit->Caret(), 0u);
  ASSERT_FALSE(masks.empty());
  EXPECT_EQ(masks.back(), form_plugin::kOpPaste);

  // Open, then a click on row 2 of the list below the widget.
  editView.MouseDown(onButton, 0);
  editView.MouseUp(onButton, 0);
  const auto& list = editView.DropdownList();
  const SL::RectF listRect = list->GetRect();
  EXPECT_LE(listRect.Top(), 450.5f);
  EXPECT_NEAR(listRect.Left(), 50.0f, 0.01f);
  EXPECT_NEAR(listRect.Right(), 250.0f, 0.01f);
  const SLPointI row2 = RowPoint(*list->Object(), 2);
  EXPECT_TRUE(editView.HitTest(0, SLPointF{float(row2.x), float(row2.y)}));
  EXPECT_TRUE(editView.MouseDown(row2, 0));
  EXPECT_TRUE(editView.IsDropdownOpen());
  editView.MouseUp(row2, 0);
  EXPECT_FALSE(editView.IsDropdownOpen());
  EXPECT_EQ(edit->GetSelection(), 2u);
  EXPECT_EQ(edit->GetText(), L"three");
  EXPECT_EQ(edit->GetSelectedText(), L"three");
  EXPECT_EQ(masks.back(), form_plugin::kOpCopy | form_plugin::kOpPaste | form_plugin::kOpCut | form_plugin::kOpUndo);
  EXPECT_FALSE(editView.HitTest(0, SLPointF{float(row2.x), float(row2.y)}));
  // The first choice of a combo box without one cannot be undone to none:
  // the model refuses no option and the text stays.
  editView.Undo();
  EXPECT_EQ(edit->GetSelection(), 2u);
  EXPECT_EQ(masks.back() & (form_plugin::kOpUndo | form_plugin::kOpRedo), unsigned(form_plugin::kOpRedo));
  EXPECT_TRUE(editView.KeyDown(kKeyUp, 0));
  EXPECT_EQ(edit->GetSelection(), 1u);
  editView.Undo();
  EXPECT_EQ(edit->GetSelection(), 2u);
  // Undo leaves the selection where it was: Command-A takes the whole text.
  constexpr unsigned kKeyA = 0;
  EXPECT_TRUE(editView.KeyDown(kKeyA, kBLInputFlagCommand));
  EXPECT_EQ(edit->GetSelectedText(), L"three");
  EXPECT_TRUE(editView.CharReceived(L'!'));
  EXPECT_FALSE(editView.CharReceived(L'\x07'));
  EXPECT_EQ(edit->GetText(), L"!");
  EXPECT_TRUE(editView.KeyDown(kKeyBackspace, 0));
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_FALSE(editView.MouseWheel(inText, -1));

  auto combo = Make<ComboBoxObj>(document, kCombo);
  ComboBoxView comboView(view.get(), combo);
  const SLPointI anywhere{60, 510};
  EXPECT_TRUE(comboView.MouseDown(anywhere, 0));
  comboView.MouseUp(anywhere, 0);
  EXPECT_TRUE(comboView.IsDropdownOpen());
  EXPECT_TRUE(comboView.MouseMove(anywhere, 0));
  EXPECT_TRUE(comboView.MouseDown(anywhere, 0));
  comboView.MouseUp(anywhere, 0);
  EXPECT_FALSE(comboView.IsDropdownOpen());
  // A press outside both leaves it as it is.
  EXPECT_FALSE(comboView.MouseDown(SLPointI{400, 10}, 0));
  EXPECT_TRUE(comboView.KeyDown(kKeyDown, 0));
  EXPECT_EQ(combo->GetSelection(), 2u);
  EXPECT_TRUE(comboView.KeyDown(kKeyDown, 0));
  EXPECT_EQ(combo->GetSelection(), 2u);
  for (unsigned key : {kKeyBackspace, kKeyForwardDelete}) EXPECT_TRUE(comboView.KeyDown(key, 0));
  EXPECT_TRUE(comboView.CharReceived(L'q'));
  comboView.Cut();
  comboView.Paste();
  comboView.Delete();
  EXPECT_EQ(combo->GetText(), L"three");
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  combo->SelectAll();
  EXPECT_FALSE(combo->GetSelectedText().empty());
  // A non-editable combo box's selection is never drawn: DrawSelection
  // returns before it builds one, which the geometry of its text shows is
  // there to draw.
  EXPECT_TRUE(comboView.CreateSelectionGeom(service.get()));
  comboView.Finalize(true);
  EXPECT_EQ(Value(document.get(), L"combo"), L"three");
}

// The pixels of a drawing on a software bitmap that shows page x 0..200 and
// y 300..500 at two pixels a unit.
class Canvas {
 public:
  static constexpr float kScale = 2.0f, kLeft = 0.0f, kTop = 500.0f;
  static constexpr int kSize = 400;
  static SLMatrix PageToDevice() { return SLMatrix{kScale, 0, 0, -kScale, -kLeft * kScale, kTop * kScale}; }
  template <class Paint>
  explicit Canvas(Paint&& paint) {
    const auto render = SP::GetServiceAs<RenderService>("RenderService");
    EXPECT_TRUE(render);
    if (!render) return;
    const GBitmapAttrs attrs{kSize, kSize, GPixelFormat_ARGB8p, 96, 96};
    GBitmap* rawBitmap = nullptr;
    render->CreateBitmap(&attrs, &rawBitmap);
    const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
    GRenderTarget* rawTarget = nullptr;
    render->CreateBitmapRenderTarget(bitmap.get(), GRuntimeMode_Software, &rawTarget);
    const auto target = Ptr<GRenderTarget>::Attach(rawTarget);
    target->BeginPaint();
    target->Clear(kWhite);
    const SLMatrix page = PageToDevice();
    target->SetCTM(&page);
    paint(target.get());
    target->EndPaint();
    const SLRectI all{0, 0, kSize, kSize};
    GLockedData data{};
    EXPECT_EQ(bitmap->Lock(&all, GLockMode_Read, &data), 0);
    pixels_.resize(std::size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data.bits + std::ptrdiff_t(y) * data.stride);
      for (int x = 0; x < kSize; ++x) pixels_[std::size_t(y) * kSize + x] = row[x];
    }
    bitmap->Unlock();
  }
  uint32_t At(float x, float y) const {
    const int px = int(std::floor((x - kLeft) * kScale)), py = int(std::floor((kTop - y) * kScale));
    if (px < 0 || py < 0 || px >= kSize || py >= kSize) return 0;
    return pixels_[std::size_t(py) * kSize + px];
  }
  // Pixels in the page rectangle that are not white.
  int Inked(float x1, float y1, float x2, float y2) const {
    int n = 0;
    for (float y = y1 + 0.25f; y < y2; y += 0.5f)
      for (float x = x1 + 0.25f; x < x2; x += 0.5f) n += At(x, y) != kWhite;
    return n;
  }
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;

 private:
  std::vector<uint32_t> pixels_;
};

uint32_t Over(uint32_t over, uint32_t under) {
  const uint32_t a = over >> 24;
  auto channel = [&](int shift) {
    const uint32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
    return (o * a + u * (255 - a) + 127) / 255;
  };
  return 0xFF000000u | channel(16) << 16 | channel(8) << 8 | channel(0);
}

bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift : {0, 8, 16, 24}) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The open drop-down is the list widget's appearance at its rectangle: the
// border colour along its edges, text in each visible row, and a scroll bar
// once the rows pass 100 units. The button is drawn over every combo box,
// turned with it.
TEST_F(Choice, DropdownAndButtonDrawing) {
  std::string many;
  for (int i = 0; i < 20; ++i) many += "(item " + std::to_string(i) + ") ";
  auto form = MakeForm("combo-draw.pdf",
                       {"/FT /Ch /T (few) /Ff 131072 /Opt [(one) (two) (three)] /V (one) /MK << /BC [1 0 0] >> "
                        "/BS << /W 1 /S /S >> /Rect [10 470 90 490]",
                        "/FT /Ch /T (many) /Ff 131072 /Opt [" + many + "] /MK << /BC [0 0 1] >> "
                        "/BS << /W 1 /S /S >> /Rect [110 470 190 490]",
                        "/FT /Ch /T (turned) /Ff 131072 /Opt [(a)] /MK << /R 90 >> /BS << /W 1 /S /S >> "
                        "/Rect [10 300 30 400]"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
  // The rows of a drop-down take at most 100 units, inside its border of
  // one unit and the gap of one more.
  constexpr float kMaxRows = 100, kListFrame = 2;
  view->pageToDevice = Canvas::PageToDevice();
  struct Case {
    int32_t widget;
    uint32_t border;
    bool bar;
  };
  for (const Case& c : {Case{0, kRed, false}, Case{1, kBlue, true}}) {
    SCOPED_TRACE(c.widget);
    auto object = Make<ComboBoxObj>(form, c.widget);
    ComboBoxView combo(view.get(), object);
    const SL::RectF r(object->GetRect());
    combo.MouseDown(SLPointI{int32_t(r.Left()) + 5, int32_t(r.Bottom()) + 5}, 0);
    ASSERT_TRUE(combo.IsDropdownOpen());
    const auto& list = combo.DropdownList();
    const SL::RectF l = list->GetRect();
    EXPECT_EQ(list->GetScrollBar() != nullptr, c.bar);
    EXPECT_LE(l.Top() - l.Bottom(), kMaxRows + 2 * kListFrame + 0.5f);
    const Canvas canvas([&](GRenderTarget* target) { combo.Draw(0, target); });
    const float midX = (l.Left() + l.Right()) / 2, midY = (l.Bottom() + l.Top()) / 2;
    for (const SLPointF& edge : {SLPointF{l.Left() + 0.25f, midY}, SLPointF{midX, l.Bottom() + 0.25f},
                                 SLPointF{midX, l.Top() - 0.25f}})
      EXPECT_TRUE(Near(canvas.At(edge.x, edge.y), c.border, 40)) << std::hex << canvas.At(edge.x, edge.y);
    // Nothing drawn outside the list.
    EXPECT_EQ(canvas.At(l.Left() - 2, midY), Canvas::kWhite);
    // Text in every visible row, left of the bar.
    const auto& rows = list->Object();
    const unsigned visible = c.bar ? rows->GetNumVisibleLines() : rows->GetNumLines();
    for (unsigned line = rows->GetTopLine(); line < rows->GetTopLine() + visible; ++line) {
      const SLPointI at = RowPoint(*rows, int(line));
      EXPECT_GT(canvas.Inked(l.Left() + 2, float(at.y) - 2, l.Left() + 30, float(at.y) + 2), 0) << line;
    }
    if (c.bar) {
      const SL::RectF bar = list->GetScrollBar()->GetPlacement();
      EXPECT_GT(canvas.Inked(bar.Left() + 1, bar.Bottom() + 1, bar.Right() - 1, bar.Top() - 1), 0);
      EXPECT_GT(bar.Left(), l.Left() + (l.Right() - l.Left()) / 2);
    }
  }

  // The button through the widget handler's drawing, at rotation 0 and 90:
  // the strip's fill over the widget where the placement puts it, and the
  // chevron's ink at its middle.
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  struct Strip {
    int32_t widget;
    int32_t rotation;
  };
  for (const Strip& s : {Strip{0, 0}, Strip{2, 90}}) {
    SCOPED_TRACE(s.rotation);
    const auto w = AnnotAt(form.get(), s.widget);
    SLRectF rect{0, 0, 0, 0};
    form_plugin::WidgetRect(w.get(), &rect);
    const SL::RectF strip = ComboButton::Place(rect, s.rotation, 2);
    const Canvas canvas([&](GRenderTarget* target) {
      const PageRenderParams params{target, SLRectI{0, 0, Canvas::kSize, Canvas::kSize}, nullptr, nullptr,
                                    PageRenderMonitor{nullptr, nullptr, nullptr}};
      target->PushState();
      EXPECT_EQ(handler->Draw(w.get(), &params, 1.0f, PDRotate{}, 0), 0);
      target->PopState();
    });
    // A corner of the strip, away from the chevron: the half-white fill
    // over the widget's own background.
    const SLPointF corner{strip.Left() + 0.75f, strip.Bottom() + 0.75f};
    const SLPointF outside = s.rotation == 0 ? SLPointF{strip.Left() - 3, corner.y} : SLPointF{corner.x, strip.Bottom() - 3};
    const uint32_t under = canvas.At(outside.x, outside.y);
    EXPECT_TRUE(Near(canvas.At(corner.x, corner.y), Over(0x8FFFFFFFu, under), 6))
        << std::hex << canvas.At(corner.x, corner.y) << " over " << under;
    const float cx = (strip.Left() + strip.Right()) / 2, cy = (strip.Bottom() + strip.Top()) / 2;
    EXPECT_GT(canvas.Inked(cx - 2, cy - 2, cx + 2, cy + 2), 0);
  }
}

// The handler: a focus on a combo box while its tool is active makes no
// second control; a focus on an editable one selects all its text; keys
// on an inactive choice widget are not taken; the combo box tool keeps Tab
// from itself, commits on Return and cancels on Escape, opens its menu on a
// right release, takes no double click, and a press on another field
// commits it.
TEST_F(Choice, ComboToolAndHandler) {
  auto view = MakeView(document);
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  const auto edit = AnnotAt(document.get(), kEdit);
  const auto combo = AnnotAt(document.get(), kCombo);
  bool handled = true;
  EXPECT_EQ(handler->KeyDown(view.get(), 0, combo.get(), kKeyDown, &handled), 0);
  EXPECT_FALSE(handled);
  EXPECT_EQ(handler->Focus(view.get(), 0, edit.get()), 0);
  ASSERT_TRUE(view->tool);
  const auto first = view->tool;
  void* data = nullptr;
  ASSERT_EQ(view->selection->GetSelectionData(&data), kOk);
  const auto shared = *static_cast<std::shared_ptr<ComboBoxView>*>(data);
  EXPECT_EQ(shared->Object()->Selector(), 0u);
  EXPECT_EQ(shared->Object()->Caret(), shared->Object()->GetNumChars());
  handler->Focus(view.get(), 0, edit.get());
  EXPECT_EQ(view->tool.get(), first.get());
  view->Type(L"Other");
  EXPECT_FALSE(view->Send(kBLInputKeyDown, kKeyTab));
  EXPECT_FALSE(view->Send(kBLInputDoubleClick, kBLInputLeftButton, 60, 460));
  EXPECT_TRUE(view->Send(kBLInputButtonDown, kBLInputRightButton, 60, 460));
  EXPECT_TRUE(view->Send(kBLInputButtonUp, kBLInputRightButton, 60, 460));
  EXPECT_EQ(view->menus, std::vector<unsigned>{form_plugin::AtomOf("ComboBox")});
  EXPECT_EQ(shared->Object()->GetText(), L"Other");
  EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyReturn));
  EXPECT_TRUE(view->Finished());
  EXPECT_EQ(Value(document.get(), L"edit"), L"Other");
  EXPECT_FALSE(view->Send(kBLInputCharacter, L'x'));

  // A non-editable combo box: a press opens it, a click on a row chooses;
  // Escape restores the value committed before.
  const SLPointI anywhere{60, 510};
  ASSERT_EQ(handler->MouseDown(view.get(), 0, combo.get(), &anywhere, &handled), 0);
  EXPECT_TRUE(handled);
  unsigned type = 0;
  view->selection->GetType(&type);
  EXPECT_EQ(type, form_plugin::AtomOf("ComboBox"));
  view->selection->GetSelectionData(&data);
  const auto comboView = *static_cast<std::shared_ptr<ComboBoxView>*>(data);
  EXPECT_TRUE(comboView->IsDropdownOpen());
  const SLPointI row0 = RowPoint(*comboView->DropdownList()->Object(), 0);
  EXPECT_TRUE(view->Send(kBLInputButtonDown, kBLInputLeftButton, row0.x, row0.y));
  view->Send(kBLInputButtonUp, kBLInputLeftButton, row0.x, row0.y);
  EXPECT_EQ(comboView->Object()->GetText(), L"xyz");
  EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyEscape));
  EXPECT_EQ(comboView->Object()->GetText(), L"two");
  EXPECT_EQ(Value(document.get(), L"combo"), L"two");

  // Chosen, then a press on another field: the choice is committed.
  handler->MouseDown(view.get(), 0, combo.get(), &anywhere, &handled);
  view->Send(kBLInputKeyDown, kKeyUp);
  const SLPointI onList{100, 650};
  handler->MouseDown(view.get(), 0, AnnotAt(document.get(), kPick).get(), &onList, &handled);
  EXPECT_EQ(Value(document.get(), L"combo"), L"xyz");

  const std::string saved = mlt::WorkFolder() + "/chosen.pdf";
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
                "    print(str(f['edit'].V), str(f['combo'].V))",
                saved},
               &out);
  EXPECT_EQ(out, "Other xyz\n");
}

}  // namespace

namespace {

// Bad input: no options and ten thousand, empty, duplicate and very long
// option texts, a selection index past the options, a multi-select list,
// a combo box without border colour, font or background, a widget thinner
// than its border, and one turned by 270 degrees. Nothing crashes, hangs or
// loses the value chosen.
TEST_F(Choice, BadInputNeitherCrashesNorLosesTheChoice) {
  std::string thousands;
  constexpr int kMany = 10000;
  for (int i = 0; i < kMany; ++i) thousands += "(" + std::to_string(i) + ")";
  const std::string longText(5000, 'w');
  auto form = MakeForm(
      "choice-bad-input.pdf",
      {"/FT /Ch /T (nothing) /Opt [] /Rect [10 700 110 750]",
       "/FT /Ch /T (nocombo) /Ff 393216 /Opt [] /Rect [150 700 250 720]",
       "/FT /Ch /T (many) /Opt [" + thousands + "] /Rect [10 500 110 600]",
       "/FT /Ch /T (manycombo) /Ff 131072 /Opt [" + thousands + "] /Rect [150 580 250 600]",
       "/FT /Ch /T (odd) /Opt [() (x) (x) (" + longText + ")] /I [40] /Rect [10 400 110 450]",
       "/FT /Ch /T (multi) /Ff 2097152 /Opt [(a) (b) (c)] /V [(a) (c)] /Rect [150 400 250 450]",
       "/FT /Ch /T (plain) /Ff 131072 /Opt [(p) (q)] /Rect [10 300 110 320]",
       "/FT /Ch /T (thin) /Ff 393216 /Opt [(t)] /BS << /W 4 /S /S >> /Rect [150 300 250 306]",
       "/FT /Ch /T (down) /Ff 131072 /Opt [(d)] /MK << /R 270 >> /BS << /W 1 /S /S >> /Rect [300 300 320 400]"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);

  // No options: nothing to choose, nothing to scroll; commit changes nothing.
  auto nothing = Make<ListBoxObj>(form, 0);
  ListBoxView nothingView(view.get(), nothing);
  for (unsigned key : {kKeyDown, kKeyUp, 115u, 119u}) EXPECT_TRUE(nothingView.KeyDown(key, 0));
  EXPECT_TRUE(nothingView.MouseDown(SLPointI{50, 740}, 0));
  EXPECT_FALSE(nothingView.MouseUp(SLPointI{50, 740}, 0));
  EXPECT_EQ(nothing->GetSelection(), kNoOption);
  nothingView.Finalize(true);
  EXPECT_EQ(Value(form.get(), L"nothing"), L"");
  auto nocombo = Make<ComboBoxObj>(form, 1);
  ComboBoxView nocomboView(view.get(), nocombo);
  EXPECT_TRUE(nocomboView.KeyDown(kKeyDown, 0));
  EXPECT_TRUE(nocomboView.MouseDown(SLPointI{245, 710}, 0));
  const Canvas empty([&](GRenderTarget* target) { nocomboView.Draw(0, target); });
  nocombo->SelectAll();
  EXPECT_TRUE(nocomboView.CharReceived(L'z'));
  nocomboView.Finalize(true);
  EXPECT_EQ(Value(form.get(), L"nocombo"), L"z");

  // Ten thousand: the last is reached and shown, the bar spans them all.
  auto many = Make<ListBoxObj>(form, 2);
  ListBoxView manyView(view.get(), many);
  EXPECT_TRUE(manyView.KeyDown(119, 0));
  EXPECT_EQ(many->GetSelection(), unsigned(kMany - 1));
  ASSERT_NE(manyView.GetScrollBar(), nullptr);
  EXPECT_EQ(manyView.GetScrollBar()->GetMax(), kMany);
  EXPECT_EQ(many->GetTopLine() + many->GetNumVisibleLines(), unsigned(kMany));
  manyView.OnScroll(form_plugin::SBThumbTrack, kMany * 2);
  EXPECT_EQ(many->GetTopLine() + many->GetNumVisibleLines(), unsigned(kMany));
  manyView.OnScroll(form_plugin::SBThumbTrack, -5);
  EXPECT_EQ(many->GetTopLine(), 0u);
  manyView.Finalize(true);
  EXPECT_EQ(Value(form.get(), L"many"), std::to_wstring(kMany - 1));
  auto manyCombo = Make<ComboBoxObj>(form, 3);
  ComboBoxView manyComboView(view.get(), manyCombo);
  manyComboView.MouseDown(SLPointI{200, 590}, 0);
  ASSERT_TRUE(manyComboView.IsDropdownOpen());
  EXPECT_NE(manyComboView.DropdownList()->GetScrollBar(), nullptr);
  EXPECT_TRUE(manyComboView.MouseWheel(RowPoint(*manyComboView.DropdownList()->Object(), 0), -1));
  EXPECT_EQ(manyComboView.DropdownList()->Object()->GetTopLine(), 1u);
  const Canvas drawn([&](GRenderTarget* target) { manyComboView.Draw(0, target); });

  // Empty, duplicate and long options, and an index past them.
  auto odd = Make<ListBoxObj>(form, 4);
  ListBoxView oddView(view.get(), odd);
  EXPECT_TRUE(oddView.KeyDown(kKeyDown, 0));
  const unsigned first = odd->GetSelection();
  ASSERT_LT(first, 4u);
  odd->SetSelection(2);
  EXPECT_TRUE(odd->CommitChanges());
  EXPECT_EQ(Value(form.get(), L"odd"), L"x");
  odd->SetSelection(3);
  EXPECT_TRUE(odd->CommitChanges());
  EXPECT_EQ(Value(form.get(), L"odd"), std::wstring(longText.begin(), longText.end()));
  odd->SetSelection(0);
  EXPECT_TRUE(odd->CommitChanges());
  EXPECT_EQ(Value(form.get(), L"odd"), L"");

  // A multi-select list keeps one selection here.
  auto multi = Make<ListBoxObj>(form, 5);
  ListBoxView multiView(view.get(), multi);
  EXPECT_TRUE(multiView.KeyDown(kKeyDown, 0));
  EXPECT_LT(multi->GetSelection(), 3u);
  multiView.Finalize(true);
  EXPECT_FALSE(Value(form.get(), L"multi").empty());

  // Without border colour, font or background the drop-down is still drawn.
  auto plain = Make<ComboBoxObj>(form, 6);
  ComboBoxView plainView(view.get(), plain);
  plainView.MouseDown(SLPointI{50, 310}, 0);
  ASSERT_TRUE(plainView.IsDropdownOpen());
  const SL::RectF l = plainView.DropdownList()->GetRect();
  view->pageToDevice = Canvas::PageToDevice();
  const Canvas plainDrawn([&](GRenderTarget* target) { plainView.Draw(0, target); });
  EXPECT_GT(plainDrawn.Inked(l.Left(), l.Bottom(), l.Right(), l.Top()), 0);
  const SLPointI row1 = RowPoint(*plainView.DropdownList()->Object(), 1);
  plainView.MouseDown(row1, 0);
  plainView.MouseUp(row1, 0);
  plainView.Finalize(true);
  EXPECT_EQ(Value(form.get(), L"plain"), L"q");

  // Thinner than twice its border: no button, so an editable one never
  // opens by a press; turned by 270 its button is at the bottom.
  auto thin = Make<ComboBoxObj>(form, 7);
  ComboBoxView thinView(view.get(), thin);
  EXPECT_TRUE(thinView.MouseDown(SLPointI{249, 303}, 0));
  EXPECT_FALSE(thinView.IsDropdownOpen());
  const auto down = AnnotAt(form.get(), 8);
  EXPECT_TRUE(ComboButton::HitTest(down.get(), SL::PointF(310, 302)));
  EXPECT_FALSE(ComboButton::HitTest(down.get(), SL::PointF(310, 398)));
}

}  // namespace

namespace {

// A LaTeX editable combo box: it opens on its button only, a press in its
// text places the caret, and "Other" typed and Return is its value.
TEST_F(Choice, HyperrefEditableCombo) {
  auto form = mlt::Open(std::string(ORLO_FORM_TEST_DATA) + "/hyperref-choice.pdf");
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  auto handler = form_plugin::CreatePDAnnotWidgetHandler();
  const auto shade = AnnotAt(form.get(), 0);
  SLRectF raw{0, 0, 0, 0};
  ASSERT_TRUE(form_plugin::WidgetRect(shade.get(), &raw));
  const SL::RectF r(raw);
  const int32_t midY = int32_t(std::lround((r.Bottom() + r.Top()) / 2));
  const SLPointI inText{int32_t(r.Left()) + 3, midY}, onButton{int32_t(r.Right()) - 3, midY};
  bool handled = false;
  ASSERT_EQ(handler->MouseDown(view.get(), 0, shade.get(), &inText, &handled), 0);
  EXPECT_TRUE(handled);
  void* data = nullptr;
  ASSERT_EQ(view->selection->GetSelectionData(&data), kOk);
  const auto combo = *static_cast<std::shared_ptr<ComboBoxView>*>(data);
  EXPECT_TRUE(combo->Object()->IsEditable());
  EXPECT_FALSE(combo->IsDropdownOpen());
  EXPECT_EQ(combo->Object()->Caret(), 0u);
  view->Send(kBLInputButtonUp, kBLInputLeftButton, inText.x, inText.y);
  EXPECT_TRUE(view->Send(kBLInputButtonDown, kBLInputLeftButton, onButton.x, onButton.y));
  view->Send(kBLInputButtonUp, kBLInputLeftButton, onButton.x, onButton.y);
  EXPECT_TRUE(combo->IsDropdownOpen());
  EXPECT_EQ(combo->DropdownList()->Object()->GetNumLines(), 3u);
  view->Type(L"Other");
  EXPECT_TRUE(view->Send(kBLInputKeyDown, kKeyReturn));
  EXPECT_EQ(Value(form.get(), L"shade"), L"Other");
  form->Undo();
  EXPECT_EQ(Value(form.get(), L"shade"), L"");
}

}  // namespace

namespace {

// The form opened as the user opens one, by the document manager, so that
// it can be closed as the user closes it.
Ptr<BLDocument> OpenManaged(const std::string& path, Ptr<BLDocManager>* manager) {
  *manager = SP::GetServiceAs<BLDocManager>("DocManager");
  if (!*manager) return {};
  const std::wstring wide = conv::a2w(path);
  BLDocument* raw = nullptr;
  uint32_t id = 0;
  const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), L"", BLDocOpen_NoProgress | BLDocOpen_NoRecent, nullptr,
                                           nullptr, &raw, &id};
  (*manager)->OpenDocumentEx(&ctx);
  return Ptr<BLDocument>::Attach(raw);
}

}  // namespace

// The document closes while a text field is edited, a combo box's drop-down
// is open and a list box has a new choice: drawing, a press on a row, keys
// and the commit still answer, and nothing is written to the closed
// document: no value command reaches it.
TEST(ClosedDocument, EditsAndChoicesAreNotCommittedToIt) {
  RegisterLists();
  const std::string path = mlt::WriteFile(
      "closed-while-editing.pdf",
      mlt::PdfOfObjects(
          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 10 Tf 0 g) >> >>",
           "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Form) >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
           "<< /Type /Annot /Subtype /Widget /P 4 0 R /DA (/Helv 10 Tf 0 g) /FT /Tx /T (name) /V (old) "
           "/Rect [50 700 250 720] >>",
           "<< /Type /Annot /Subtype /Widget /P 4 0 R /DA (/Helv 10 Tf 0 g) /FT /Ch /T (letter) /Ff 131072 "
           "/Opt [(A) (B) (C)] /V (A) /Rect [50 600 250 620] >>",
           "<< /Type /Annot /Subtype /Widget /P 4 0 R /DA (/Helv 10 Tf 0 g) /FT /Ch /T (month) "
           "/Opt [(Jan) (Feb) (Mar)] /V (Jan) /Rect [300 500 400 560] >>"}));
  Ptr<BLDocManager> manager;
  auto form = OpenManaged(path, &manager);
  ASSERT_TRUE(form);
  auto view = MakeView(form);

  auto text = std::make_shared<form_plugin::TextFieldObj>(
      form, 0, WidgetObj::Widget(AnnotAt(form.get(), 0).get(), false));
  form_plugin::TextFieldView textView(view.get(), text);
  text->SelectAll();
  for (wchar_t c : std::wstring(L"new")) textView.CharReceived(c);
  ASSERT_EQ(text->GetText(), L"new");

  auto combo = Make<ComboBoxObj>(form, 1);
  ComboBoxView comboView(view.get(), combo);
  comboView.MouseDown(SLPointI{100, 610}, 0);
  ASSERT_TRUE(comboView.IsDropdownOpen());
  ASSERT_TRUE(comboView.DropdownList());
  const SLPointI row = RowPoint(*comboView.DropdownList()->Object(), 2);

  auto list = Make<ListBoxObj>(form, 2);
  ListBoxView listView(view.get(), list);
  listView.KeyDown(kKeyDown, 0);
  ASSERT_EQ(list->GetSelection(), 1u);
  EXPECT_EQ(UndoDepth(form), 0u);

  ASSERT_EQ(manager->CloseDocument(false, form.get()), kOk);

  const Canvas canvas([&](GRenderTarget* target) {
    comboView.Draw(0, target);
    textView.Draw(0, target);
    listView.Draw(0, target);
  });
  (void)canvas;
  comboView.MouseDown(row, 0);
  comboView.MouseUp(row, 0);
  comboView.KeyDown(kKeyDown, 0);
  textView.CharReceived(L'x');
  listView.KeyDown(kKeyUp, 0);
  textView.Finalize(true);
  comboView.Finalize(true);
  listView.Finalize(true);
  EXPECT_EQ(UndoDepth(form), 0u);
  EXPECT_EQ(Value(form.get(), L"name"), L"old");
  EXPECT_EQ(Value(form.get(), L"letter"), L"A");
  EXPECT_EQ(Value(form.get(), L"month"), L"Jan");
}

// A list box whose file gives its widget no appearance stream, or one that
// names a missing object: the model builds the appearance it draws, so the
// view's own drawing is the scroll bar alone over the page, and as a
// drop-down list the rows the model built and the bar; choosing and
// scrolling still work.
TEST_F(Choice, AListWithoutAnAppearanceStreamDrawsItsBar) {
  std::string months;
  for (int i = 1; i <= 12; ++i) months += "(m" + std::to_string(i) + ") ";
  const std::string list = "/FT /Ch /Opt [" + months + "] /V (m1) /BS << /W 1 /S /S >> /Rect [20 400 120 460] ";
  auto form = MakeForm("list-no-appearance.pdf", {list + "/T (none)", list + "/T (missing) /AP << /N 99 0 R >>"});
  ASSERT_TRUE(form);
  auto view = MakeView(form);
  view->pageToDevice = Canvas::PageToDevice();
  for (int32_t widget : {0, 1}) {
    SCOPED_TRACE(widget);
    auto object = Make<ListBoxObj>(form, widget);
    ListBoxView listView(view.get(), object);
    ASSERT_TRUE(listView.GetScrollBar());
    const SL::RectF bar = listView.GetScrollBar()->GetPlacement();
    const SL::RectF r = listView.GetRect();
    for (bool dropdown : {false, true}) {
      SCOPED_TRACE(dropdown);
      const Canvas canvas([&](GRenderTarget* target) {
        if (dropdown)
          listView.DrawAsComboDropdownList(0, target);
        else
          listView.Draw(0, target);
      });
      EXPECT_GT(canvas.Inked(bar.Left() + 1, bar.Bottom() + 1, bar.Right() - 1, bar.Top() - 1), 0);
      const int rows = canvas.Inked(r.Left() + 2, r.Bottom() + 2, bar.Left() - 2, r.Top() - 2);
      if (dropdown)
        EXPECT_GT(rows, 0);
      else
        EXPECT_EQ(rows, 0);
    }
    listView.KeyDown(kKeyDown, 0);
    EXPECT_EQ(object->GetSelection(), 1u);
    listView.OnScroll(form_plugin::SBBottom, 0);
    EXPECT_EQ(object->GetTopLine() + object->GetNumVisibleLines(), object->GetNumLines());
  }
}
