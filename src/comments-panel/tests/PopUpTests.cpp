// The annotation pop-up note: its layout, triangle and title colours, its
// text's keys and menu, the controller's placement and scroll following,
// and the manager over a real main window and a document with notes on
// pages 1, 4 and 7.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PopUpNote.h"
#include "ReviewPanel.h"
#include "ReviewTestSupport.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/Page.h"
#include "bl/BLService.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/DocumentScrollView.h"
#include "ui/LocalizedControls.h"
#include "ui/MainWindowController.h"

namespace {

// Tests the pop-up note in layers, from the panel alone, through the free placement and date
// functions and the controller over a bare window, up to the manager with a real document. Presses
// and key commands travel from the panel to its delegate, the controller, and from there to the
// manager, which saves, moves or closes; the lower layers are tested with counting delegates in
// the upper layer's place. Opening runs the other way: the document view announces a pop-up, the
// manager turns it into a record and the controller fills and places the panel. Part of this work
// waits in the event queue, so document tests call RunUntilIdle before they look. Local delegates
// are detached before they go out of scope, because the fixtures' panels and managers outlive
// them.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using UI::AnnotCommandContext;
using UI::AnnotWrapper;
// What the manager reports as page and annotation index while it holds no note; the focus test
// also passes it as the page when no annotation has the focus.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---- the note ----

class PopUpPanel : public testing::Test {
 protected:
  void SetUp() override {
    panel = UI::AnnotationPopUpPanel::Create();
    panel->initialize();
  }
  void TearDown() override {
    panel->deinitialize();
    panel->Close();
  }
  // Returns copies in subview order, so a list taken earlier can be compared item by item after a
  // new layout.
  std::vector<pk::Rect> Frames() const {
    std::vector<pk::Rect> frames;
    for (const auto& sub : panel->popUpView()->Subviews()) frames.push_back(sub->Frame());
    return frames;
  }
  ui::Ref<UI::AnnotationPopUpPanel> panel;
};

// The y axis points up. With the triangle on top, the body takes the lower 157 of the 166 points
// and the triangle the 9 above; the author field, for one, ends at 135 + 14 = 149.
TEST_F(PopUpPanel, TheFieldsTextAndButtonsStandWhereTheLayoutPutsThem) {
  EXPECT_EQ(panel->Frame().size.width, 270);
  EXPECT_EQ(panel->Frame().size.height, 166);
  EXPECT_EQ(panel->StyleMask(), pk::kBorderlessWindowMask);
  EXPECT_TRUE(panel->popUpView()->isDrawTriangelAtTop());
  struct Case {
    const char* name;
    pk::View* view;
    pk::Rect frame;
  } cases[] = {
      {"author", panel->authorField(), {{10, 135}, {110, 14}}},
      {"date", panel->dateField(), {{125, 135}, {111, 14}}},
      {"text", panel->textArea(), {{10, 34}, {250, 83}}},
      {"reply", panel->button(UI::kPopUpReplyButton), {{10, 10}, {14, 16}}},
      {"delete", panel->button(UI::kPopUpDeleteButton), {{26, 10}, {14, 16}}},
      {"next", panel->button(UI::kPopUpNextButton), {{248, 10}, {14, 14}}},
      {"previous", panel->button(UI::kPopUpPreviousButton), {{227, 10}, {14, 14}}},
      {"close", panel->button(UI::kPopUpCloseButton), {{248, 136}, {14, 14}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.view) << c.name;
    EXPECT_EQ(c.view->Frame(), c.frame) << c.name;
  }
  // The buttons in the order they were made.
  std::vector<uint32_t> ids;
  for (const auto& b : panel->buttons()) ids.push_back(b->btnId());
  // The ids are those of reply, delete, next, previous and close. The button presses in a later
  // test come back in this same order.
  EXPECT_EQ(ids, (std::vector<uint32_t>{4, 0, 1, 2, 3}));
  // The text view is narrower than its 250-point area by the scroller, so lines do not run beneath
  // it.
  EXPECT_EQ(panel->annotationContent()->Frame().size.width, 250 - pk::Scroller::ScrollerWidth());
}

TEST_F(PopUpPanel, MovingTheTriangleShiftsEverySubViewByItsHeightOnce) {
  UI::AnnotationPopUpView* view = panel->popUpView();
  const std::vector<pk::Rect> top = Frames();
  // Each shift is measured from the first layout, not from the step before. Repeating false must
  // stay at 9 and not grow to 18, and going back to true must give 0 again.
  struct Step {
    bool atTop;
    double shift;
  } steps[] = {{false, 9}, {false, 9}, {true, 0}, {true, 0}, {false, 9}};
  for (const Step& s : steps) {
    // Setting the flag comes first; layoutSubView then moves the subviews to match it.
    view->setDrawTriangelAtTop(s.atTop);
    view->layoutSubView();
    const std::vector<pk::Rect> now = Frames();
    // The frames are paired by index, so a view added or lost during layout has to stop the test
    // first.
    ASSERT_EQ(now.size(), top.size());
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i].origin.y, top[i].origin.y + s.shift) << i;
      EXPECT_EQ(now[i].origin.x, top[i].origin.x) << i;
    }
  }
}

// The note drawn into its own pixels: the triangle's tip row.
TEST_F(PopUpPanel, ATriangleOffsetMovesTheTipByThatMuchFromTheMiddle) {
  // Pure blue at full opacity makes the pixel check exact: its low 24 bits are 0x0000FF.
  const pk::Color blue{0, 0, 1, 1};
  panel->setCurrentTitleColor(blue);
  for (int offset : {0, -20, 30}) {
    panel->setTriangelXCenterOffset(offset);
    panel->popUpView()->setDrawTriangelAtTop(true);
    // The middle of the 270-point note is 135, so the three offsets put the tip at 135, 115 and
    // 165.
    EXPECT_EQ(panel->popUpView()->triangleTip().x, 135 + offset);
    panel->MakeKeyAndOrderFront();
    panel->Display();
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = panel->GrabPixels(&w, &h);
    ASSERT_GT(w, 0);
    // The grabbed image may hold more pixels than the note has points. At 540 pixels the scale is
    // 2, and the row two points down is pixel row 4.
    const double scale = double(w) / 270;
    // Two points under the top the triangle is about four points wide
    // around its tip; twenty points beside it nothing is drawn.
    const int row = int(2 * scale);
    // Takes x in points and looks it up in the row-by-row pixel array.
    auto at = [&](double x) { return pixels[size_t(row) * size_t(w) + size_t(x * scale)]; };
    EXPECT_EQ(at(135 + offset) & 0xFFFFFFu, 0x0000FFu) << offset;
    // The top byte is the opacity; 0 means that nothing was painted there, not that something dark
    // was.
    EXPECT_EQ(at(135 + offset + 20) >> 24, 0u) << offset;
    EXPECT_EQ(at(135 + offset - 20) >> 24, 0u) << offset;
  }
}

// Text turns dark from a luminance of 151 upwards and stays light up to 150. The two greys use
// 151.5 and 150.5 over 255 so that rounding errors cannot push the truncated value over to the
// neighbouring number.
TEST(PopUpTitleColors, LuminanceDecidesTheTextAndCloseImage) {
  struct Case {
    std::optional<pk::Color> color;
    int luminance;
    bool dark;
    const char* image;
  } cases[] = {
      {pk::Color{1, 1, 0, 1}, 246, true, "close-annotation-pop-up-b"},
      {pk::Color{0, 0, 1, 1}, 66, false, "close-annotation-pop-up-w"},
      {pk::Color{0, 0, 0, 1}, 0, false, "close-annotation-pop-up-w"},
      // The sum in single precision falls just short of 255.
      {pk::Color{1, 1, 1, 1}, 254, true, "close-annotation-pop-up-b"},
      // Out of range: below 0 counts as 0, above 1 as 255.
      {pk::Color{-3, 7, -1, 1}, 211, true, "close-annotation-pop-up-b"},
      // Greys of 151 and 150 lie either side of the edge.
      {pk::Color{151.5 / 255, 151.5 / 255, 151.5 / 255, 1}, 151, true, "close-annotation-pop-up-b"},
      {pk::Color{150.5 / 255, 150.5 / 255, 150.5 / 255, 1}, 150, false, "close-annotation-pop-up-w"},
      {std::nullopt, -1, true, "close-annotation-pop-up-b"},
  };
  auto panel = UI::AnnotationPopUpPanel::Create();
  panel->initialize();
  for (const Case& c : cases) {
    // No colour means there is no luminance to compute; the -1 in that row merely labels a failure
    // message.
    if (c.color) {
      EXPECT_EQ(UI::AnnotationPopUpPanel::titleLuminance(*c.color), c.luminance);
    }
    EXPECT_EQ(UI::AnnotationPopUpPanel::isDarkText(c.color), c.dark) << c.luminance;
    panel->setCurrentTitleColor(c.color);
    EXPECT_EQ(panel->closeImageName(), c.image) << c.luminance;
    // One channel is enough to tell the two text colours apart: red is 0 in the dark one and 1 in
    // the light one.
    EXPECT_EQ(panel->authorField()->TextColor().red, c.dark ? 0.0 : 1.0) << c.luminance;
    EXPECT_DOUBLE_EQ(panel->dateField()->TextColor().alpha, 0.75);
    // The view keeps the absence of a colour as such instead of storing the default in its place,
    // so a reader can still tell the two apart.
    EXPECT_EQ(panel->popUpView()->currentTitleColor().has_value(), c.color.has_value());
  }
  EXPECT_EQ(UI::AnnotationPopUpView::defaultTitleColor().ToARGB(), 0xFFFFED82u) << "(255, 237, 130)";
  panel->deinitialize();
  panel->Close();
}

// Each press is recorded as the id of the button that should have caused it, so the list can be
// compared directly with the order in which the buttons were clicked.
class CountingPanelDelegate : public UI::AnnotationPopUpPanelDelegate {
 public:
  void onDeletePress(ui::Object*) override { presses.push_back(0); }
  void onNextAnnotationPress(ui::Object*) override { presses.push_back(1); }
  void onPreviousAnnotationPress(ui::Object*) override { presses.push_back(2); }
  void onClosePress(ui::Object*) override { presses.push_back(3); }
  void onReplyPress(ui::Object*) override { presses.push_back(4); }
  void onPressSaveContext() override { ++saves; }
  std::vector<int> presses;
  int saves = 0;
};

// Text commands go in by selector, as the key handling would send them. A true result means that
// the text view has dealt with the command, even where nothing visible happens.
TEST_F(PopUpPanel, ReturnSavesTabInsertsATabAndOptionReturnDoesNothing) {
  CountingPanelDelegate delegate;
  panel->setAnnotationPopUpPanelDelegate(&delegate);
  UI::CommentsTextView* text = panel->annotationContent();
  panel->setAnnotationContent(u"ab");
  // Puts the caret behind the b, so that the tab below lands at the end of the text.
  text->SetSelectedRange({2, 0});
  EXPECT_TRUE(text->DoCommandBySelector(ui::Selector("insertNewline:")));
  EXPECT_EQ(delegate.saves, 1);
  EXPECT_EQ(text->String(), u"ab") << "Return inserts no line break";
  EXPECT_TRUE(text->DoCommandBySelector(ui::Selector("insertNewlineIgnoringFieldEditor:")));
  EXPECT_EQ(text->String(), u"ab");
  // Option-Return is swallowed: neither the text nor the number of saves has moved since the plain
  // Return.
  EXPECT_EQ(delegate.saves, 1);
  EXPECT_TRUE(text->DoCommandBySelector(ui::Selector("insertTab:")));
  EXPECT_EQ(text->String(), u"ab\t");
  EXPECT_EQ(panel->getAnnotationContentString(), u"ab\t") << "typing follows into the kept text";
  // Every button reaches the delegate with its own call.
  for (const auto& b : panel->buttons()) b->PerformClick();
  EXPECT_EQ(delegate.presses, (std::vector<int>{4, 0, 1, 2, 3}));
  // The delegate dies with this function while the panel lives on until TearDown, so the pointer
  // has to be dropped first.
  panel->setAnnotationPopUpPanelDelegate(nullptr);
}

TEST_F(PopUpPanel, AnEmptyNoteShowsThePlaceholderUntilClickedAndLosingFocusSavesOnlyWhileShown) {
  CountingPanelDelegate delegate;
  panel->setAnnotationPopUpPanelDelegate(&delegate);
  panel->setAnnotationContentString(u"");
  // Marks the note as shown and decides between text and placeholder, so the text must be set
  // before this call.
  panel->initializeBeforeShowing();
  EXPECT_EQ(panel->annotationContent()->String(), UI::LocalizedText("AnnotationAddACommentLabel"));
  EXPECT_FALSE(panel->annotationContent()->String().empty());
  // The display and the kept text are separate. Reading the text view directly would hand the
  // placeholder to a save as if it had been typed.
  EXPECT_EQ(panel->getAnnotationContentString(), u"") << "the placeholder is never the text";
  // Taking the focus clears the placeholder, so typing starts in an empty view; a real text, as
  // further down, stays.
  panel->onBecomeFirstResponder();
  EXPECT_EQ(panel->annotationContent()->String(), u"");
  // Losing the focus saves while the note is shown, even with nothing typed; whether an empty text
  // gets written is decided further up.
  panel->onResignFirstResponder();
  EXPECT_EQ(delegate.saves, 1);
  panel->close();
  panel->onResignFirstResponder();
  EXPECT_EQ(delegate.saves, 1) << "a closed note saves nothing on losing the focus";
  // A note with text shows it.
  panel->setAnnotationContentString(u"kept");
  panel->initializeBeforeShowing();
  EXPECT_EQ(panel->annotationContent()->String(), u"kept");
  panel->onBecomeFirstResponder();
  EXPECT_EQ(panel->annotationContent()->String(), u"kept");
  panel->setAnnotationPopUpPanelDelegate(nullptr);
}

// Answers two of the three menu keys and gives no value for the rest, so one menu shows both a
// translated title and the fallback.
class Localizer : public UI::UiLocalizer {
 public:
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    if (key == "ButtonCutCaption") return u"Ausschneiden";
    if (key == "ButtonCopyCaption") return u"Kopieren";
    return std::nullopt;
  }
};

TEST_F(PopUpPanel, TheTextMenuOffersOnlyCutCopyAndPasteInTheInterfaceLanguage) {
  Localizer german;
  UI::SetUiLocalizer(&german);
  pk::Menu* menu = panel->annotationContent()->MenuForEvent(pk::Event{});
  // The localizer is a local object behind a global pointer, so it is taken out again at once. The
  // titles checked below were already set when the menu was made.
  UI::SetUiLocalizer(nullptr);
  ASSERT_TRUE(menu);
  std::vector<std::string> actions;
  std::vector<std::u16string> titles;
  for (const auto& item : menu->Items()) {
    actions.push_back(item->Action().Name());
    titles.push_back(item->Title());
  }
  // Compares the complete list, so an extra entry from the standard text menu would fail here.
  EXPECT_EQ(actions, (std::vector<std::string>{"cut:", "copy:", "paste:"}));
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Ausschneiden", u"Kopieren", u"Paste"}))
      << "a key without text keeps the item's title";
  // A menu made after the reset follows the built-in texts, so titles are looked up anew for each
  // menu.
  const pk::Menu* english = panel->annotationContent()->MenuForEvent(pk::Event{});
  EXPECT_EQ(english->Items()[2]->Title(), UI::LocalizedText("ButtonPasteCaption"));
}

TEST_F(PopUpPanel, ALockedNoteCanBeNeitherEditedNorSelected) {
  panel->setEditableCommentsTextView(false);
  EXPECT_FALSE(panel->annotationContent()->IsEditable());
  EXPECT_FALSE(panel->annotationContent()->IsSelectable());
  // Refusing the focus also keeps a locked note from running the focus-loss save by way of its
  // text view.
  EXPECT_FALSE(panel->annotationContent()->AcceptsFirstResponder());
  panel->setEditableCommentsTextView(true);
  EXPECT_TRUE(panel->annotationContent()->IsEditable());
  panel->setEnabledBtn(false, UI::kPopUpDeleteButton);
  EXPECT_FALSE(panel->button(UI::kPopUpDeleteButton)->IsEnabled());
  // Switching one button off leaves the others as they were.
  EXPECT_TRUE(panel->button(UI::kPopUpReplyButton)->IsEnabled());
  panel->setEnabledBtn(false, 99);  // no such button: nothing
}

// ---- placement and scrolling ----

TEST(PopUpPlacement, TheScreenEdgesMoveTheNoteAndShiftItsTriangle) {
  // The two sides differ once more than half of the 270 points, that is 135, is cut off: on the
  // left the note is left where it is, on the right it is still pulled back and the triangle
  // offset is reduced by 135.
  struct Case {
    double x, left, right;
    double wantX;
    int wantOffset;
  } cases[] = {
      {100, 0, 1000, 100, 0},   // inside
      {-40, 0, 1000, 0, -40},   // past the left: starts at the visible x
      {-40, 25, 1000, 25, -40}, // the visible frame's x, whatever it is
      {-200, 0, 1000, -200, 0}, // more than half the width cut off: left as is
      {800, 0, 1000, 730, 70},  // past the right by 70
      {950, 0, 1000, 730, 85},  // by 220, more than half: 220 - 135
      {730, 0, 1000, 730, 0},   // exactly at the edge
  };
  for (const Case& c : cases) {
    // For x 800 the right end would be 1070, which is 70 too far: the note moves to 730 and the
    // triangle goes 70 to the right, so its tip still points at the old middle, 935.
    const UI::PopUpEdgeFit fit = UI::FitPopUpToScreen(c.x, 270, c.left, c.right);
    EXPECT_EQ(fit.x, c.wantX) << c.x;
    EXPECT_EQ(fit.triangleOffset, c.wantOffset) << c.x;
  }
}

TEST(PopUpPlacement, AScrollNoticeGivesTheChangeOfPositionAfterTheFirst) {
  // A remembered position of -1 means that none has been recorded yet. The delta just tells
  // whether the axis moved; the step is the remembered position minus the new one, as 50 - 40 =
  // 10.
  struct Case {
    int delta, position, remembered;
    int step, rememberedAfter;
  } cases[] = {
      {0, 50, 10, 0, 10},    // no motion on that axis
      {5, 50, -1, 0, 50},    // the first only records
      {5, 50, 50, 0, 50},    // same position
      {5, 40, 50, 10, 40},   // moved by 10
      {-5, 60, 50, -10, 60}, // back by 10
      {5, 0, 30, 30, 0},     // at the start: the whole remembered way
      {5, -7, 30, 30, 0},
  };
  for (const Case& c : cases) {
    // The function writes the new position back through the pointer, so each case works on a copy.
    // A position below 0 is kept as 0: from 30 to -7 the step is 30, not 37.
    int remembered = c.remembered;
    EXPECT_EQ(UI::PopUpScrollStep(c.delta, c.position, &remembered), c.step) << c.delta << " " << c.position;
    EXPECT_EQ(remembered, c.rememberedAfter);
  }
}

// Fields are padded to two digits on a 24-hour clock and the seconds are dropped, so 9:05:41 reads
// 09:05. A date of all zeros gives an empty text instead of 00/00/0000.
TEST(PopUpDates, TheDateReadsMonthDayYearHourAndMinute) {
  struct Case {
    SLDateTime date;
    std::u16string text;
  } cases[] = {
      {{2015, 3, 7, 9, 5, 41, 0}, u"03/07/2015, 09:05"},
      {{1999, 12, 31, 23, 59, 0, 2}, u"12/31/1999, 23:59"},
      {{0, 0, 0, 0, 0, 0, 0}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(UI::FormatPopUpDate(c.date), c.text);
}

// Stands in for the manager. On a close request it calls closePopUp back on the controller, so a
// test sees both that the request was made and that the note really went.
class CountingControllerDelegate : public UI::AnnotationPopUpPanelControllerDelegate {
 public:
  void onPressSaveContext() override { ++saves; }
  void onClosePress() override {
    ++closes;
    if (closeCloses && controller) controller->closePopUp();
  }
  void onDeletePress() override {}
  void onNextAnnotationPress() override {}
  void onPreviousAnnotationPress() override {}
  void onReplyPress() override {}
  UI::AnnotationPopUpPanelController* controller = nullptr;
  bool closeCloses = true;
  int saves = 0, closes = 0;
};

class PopUpController : public testing::Test {
 protected:
  void SetUp() override {
    // The window does not start at the screen's origin, so a mix-up of window and screen
    // coordinates shows up in the placement tests.
    window = pk::Window::Create({{100, 100}, {800, 600}});
    draw = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {800, 600}}));
    window->ContentView()->AddSubview(draw.get());
    window->MakeKeyAndOrderFront();
    controller = UI::AnnotationPopUpPanelController::Create();
    controller->initialize();
    delegate.controller = controller.get();
    controller->setPopUpPanelControllerDelegate(&delegate);
  }
  void TearDown() override {
    // The note hangs on this window as a child, so the controller lets go of it before the window
    // closes.
    controller->deinitialize();
    window->Close();
  }
  // Builds the smallest record that opens a note. The previous button's flag and the edit lock are
  // left at their defaults; the cursor's y is counted downwards from the view's top.
  UI::AnnotationPopUpPanelContext Record(pk::Point cursor, std::u16string contents = u"text") {
    UI::AnnotationPopUpPanelContext r;
    r.title = u"Ann";
    r.date = u"03/07/2015, 09:05";
    r.contents = std::move(contents);
    r.cursorPos = cursor;
    r.pdfDrawView = draw.get();
    r.nextEnabled = true;
    return r;
  }
  ui::Ref<pk::Window> window;
  ui::Ref<pk::View> draw;
  ui::Ref<UI::AnnotationPopUpPanelController> controller;
  CountingControllerDelegate delegate;
};

TEST_F(PopUpController, OpeningFillsTheNoteAndASecondOpenChangesNothing) {
  UI::AnnotationPopUpPanelContext none = Record({300, 300});
  // The draw view gives the note its parent window and its coordinates, so a record without one
  // cannot be placed.
  none.pdfDrawView = nullptr;
  controller->openPopUpWithContext(none);
  EXPECT_FALSE(controller->popUpIsOpend()) << "no draw view opens nothing";
  controller->openPopUpWithContext(Record({300, 300}));
  ASSERT_TRUE(controller->popUpIsOpend());
  UI::AnnotationPopUpPanel* panel = controller->window();
  EXPECT_EQ(panel->getAuthor(), u"Ann");
  EXPECT_EQ(panel->getDate(), u"03/07/2015, 09:05");
  EXPECT_EQ(panel->annotationContent()->String(), u"text");
  EXPECT_TRUE(panel->IsOverlay()) << "an overlay of the main window";
  EXPECT_EQ(panel->ParentWindow(), window.get());
  // The record switches next on and says nothing about previous, so the two buttons must come out
  // different.
  EXPECT_FALSE(panel->button(UI::kPopUpPreviousButton)->IsEnabled());
  EXPECT_TRUE(panel->button(UI::kPopUpNextButton)->IsEnabled());
  EXPECT_TRUE(panel->button(UI::kPopUpDeleteButton)->IsEnabled());
  UI::AnnotationPopUpPanelContext other = Record({100, 400}, u"other");
  other.lockEditMode = true;
  controller->openPopUpWithContext(other);
  EXPECT_EQ(panel->annotationContent()->String(), u"text") << "opening while open changes nothing";
  EXPECT_TRUE(panel->button(UI::kPopUpDeleteButton)->IsEnabled());
  // The second record takes effect only after a close; while the note is open, the whole record is
  // dropped, its lock included.
  controller->closePopUp();
  controller->openPopUpWithContext(other);
  EXPECT_FALSE(panel->button(UI::kPopUpDeleteButton)->IsEnabled()) << "locked: no delete";
  EXPECT_FALSE(panel->annotationContent()->IsEditable());
}

// A note above its anchor needs its full height of 166 points. At 165 it would stick out at the
// top, so it hangs below; at 166 it just fits.
TEST_F(PopUpController, AnAnchorNearTheTopHangsTheNoteBelowItWithTheTriangleOnTop) {
  struct Case {
    double y;
    bool atTop;
  } cases[] = {{0, true}, {165, true}, {166, false}, {400, false}};
  for (const Case& c : cases) {
    controller->openPopUpWithContext(Record({400, c.y}));
    ASSERT_TRUE(controller->popUpIsOpend());
    EXPECT_EQ(controller->window()->popUpView()->isDrawTriangelAtTop(), c.atTop) << c.y;
    const pk::Rect frame = controller->window()->Frame();
    // The triangle's tip on the anchor: below it the note's top, above it
    // its bottom, across the middle of the note.
    const pk::Point anchor = window->ConvertPointToScreen(draw->ConvertPointToView({400, 600 - c.y}, nullptr));
    if (c.atTop && c.y > 0) {
      EXPECT_NEAR(frame.origin.y + frame.size.height, anchor.y, 1) << c.y;
    } else if (!c.atTop) {
      EXPECT_NEAR(frame.origin.y, anchor.y, 1) << c.y;
    }
    EXPECT_NEAR(frame.origin.x + frame.size.width / 2, anchor.x, 1) << c.y;
    // Without this the next case would be ignored, because an open note takes no new record.
    controller->closePopUp();
  }
}

TEST_F(PopUpController, LosingKeyStatusClosesThroughTheManagerAndTheTextOutlivesTheNote) {
  controller->openPopUpWithContext(Record({300, 300}));
  controller->window()->setAnnotationContentString(u"typed");
  // The controller does not close the note by itself: it asks its delegate, which leaves the
  // manager room to save first.
  controller->WindowDidResignKey(controller->window());
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_FALSE(controller->popUpIsOpend());
  EXPECT_FALSE(controller->window()->IsVisible());
  // The text has to survive the close so that the manager can still read it. It stays until clear
  // is called.
  EXPECT_EQ(controller->getContentString(), u"typed");
  controller->clear();
  EXPECT_EQ(controller->getContentString(), u"");
  controller->setContentString(u"ignored");
  EXPECT_EQ(controller->getContentString(), u"") << "a closed note takes no text";
  // Reused for the next note.
  controller->openPopUpWithContext(Record({300, 300}, u"again"));
  EXPECT_TRUE(controller->popUpIsOpend());
  // Opening replaces what clear left behind, so nothing of the former note shows through.
  EXPECT_EQ(controller->getContentString(), u"again");
}

TEST_F(PopUpController, AClickBesideTheTriangleReachesTheWindowBelowAndClosesTheNote) {
  // An anchor 300 points down leaves room above it, so the triangle sits in the bottom 9 points,
  // where the second click goes.
  controller->openPopUpWithContext(Record({400, 300}));
  ASSERT_TRUE(controller->popUpIsOpend());
  UI::AnnotationPopUpPanel* panel = controller->window();
  ASSERT_FALSE(panel->popUpView()->isDrawTriangelAtTop()) << "the triangle along the note's bottom";
  // The note must be drawn before the clicks, since what it has painted at a spot decides which
  // window gets the click.
  panel->Display();
  const pk::Rect f = panel->Frame();
  // Turns a point measured from the note's lower left corner into the main window's coordinates,
  // by way of the screen.
  const auto inWindow = [&](double x, double y) {
    return window->ConvertPointFromScreen({f.origin.x + x, f.origin.y + y});
  };
  // The note's body keeps its clicks.
  pk::test::ClickWhereShown(window.get(), inWindow(f.size.width / 2, f.size.height / 2));
  EXPECT_TRUE(controller->popUpIsOpend());
  EXPECT_EQ(delegate.closes, 0);
  // Beside the triangle nothing is drawn: the click is the window's, which
  // takes the key status back, and the note closes.
  pk::test::ClickWhereShown(window.get(), inWindow(20, 4));
  // The point (20, 4) lies in the triangle's strip but far from its tip at 135, so it is
  // transparent.
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_FALSE(controller->popUpIsOpend());
}

TEST_F(PopUpController, AScrollNoticeWithoutAnActiveMainWindowClosesTheNote) {
  controller->openPopUpWithContext(Record({300, 300}));
  // The test's window is not a document window: there is no active main
  // window controller, and the note closes (through the manager).
  auto info = pk::Dictionary::Create();
  // No sideways motion, so only the vertical axis could ask for a step.
  info->Set("deltaX", 0.0);
  info->Set("deltaY", 20.0);
  info->Set("position", 40.0);
  pk::NotificationCenter::Default().Post(UI::kPDFViewOnWheelScrolled, nullptr, info.get());
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_FALSE(controller->popUpIsOpend());
  pk::NotificationCenter::Default().Post(UI::kPDFViewOnWheelScrolled, nullptr, info.get());
  EXPECT_EQ(delegate.closes, 1) << "a closed note ignores the notice";
}

// ---- the manager on a real document ----

// Seven pages; a note with its pop-up on pages 1, 4 and 7, each with an
// author, a date, a colour and contents; page 1 also has a second note
// without any of them. The model lists pop-ups with their notes, so the
// notes of page 1 are its annotations 0 and 1.
std::string NotesFixture() {
  // The file is written once, on first use, and shared by the tests. Edits made by a test stay in
  // the opened document unless it is saved, so each one starts from the same notes.
  static const std::string path = [] {
    // An object's number is its place in this vector plus one. The page tree, object 2, is left
    // empty until all its children are known.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const int notePages[] = {0, 3, 6};
    const char* colours[] = {"[1 1 0]", "[0 0 1]", "[0 1 0]"};
    // The annotations start at 10: page 1 takes 10 to 13, page 4 takes 14 and 15, page 7 takes 16
    // and 17.
    int next = 3 + 7;  // the pages are objects 3..9
    // Collected apart from the pages, because their numbers come after all seven pages while they
    // are made in the same loop.
    std::vector<std::string> annots;
    for (int page = 0; page < 7; ++page) {
      std::string list;
      for (int n = 0; n < 3; ++n) {
        if (notePages[n] != page) continue;
        const int note = next++, popup = next++;
        list += std::to_string(note) + " 0 R " + std::to_string(popup) + " 0 R ";
        annots.push_back("<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /T (Author " + std::to_string(n + 1) +
                         ") /Contents (Note " + std::to_string(n + 1) +
                         ") /CreationDate (D:20150307090541) /M (D:20150307090541) /C " + colours[n] + " /Popup " +
                         std::to_string(popup) + " 0 R >>");
        annots.push_back("<< /Type /Annot /Subtype /Popup /Rect [120 500 300 620] /Parent " + std::to_string(note) +
                         " 0 R >>");
        if (page == 0) {
          const int bare = next++, barePopup = next++;
          list += std::to_string(bare) + " 0 R " + std::to_string(barePopup) + " 0 R ";
          // An empty colour array and no author, contents or date: this is the note on which the
          // defaults have to show.
          annots.push_back("<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /C [] /Popup " +
                           std::to_string(barePopup) + " 0 R >>");
          annots.push_back("<< /Type /Annot /Subtype /Popup /Rect [220 200 400 320] /Parent " + std::to_string(bare) +
                           " 0 R >>");
        }
      }
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 700]" +
                        (list.empty() ? std::string() : " /Annots [" + list + "]") + " >>");
      kids += std::to_string(3 + page) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 7 >>";
    // Appending in the order in which the numbers were handed out is what makes the references to
    // notes and pop-ups come true.
    for (auto& a : annots) objects.push_back(a);
    return wkt::WriteFile("notes.pdf", wkt::WritePdf(objects));
  }();
  return path;
}

// Sets up the manager by hand on a real window, without the side bar's panel. The document and its
// view have to exist first, since the manager subscribes to their events.
class PopUpManagerWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The commands are registered before the window controller is made, so that it can find them;
    // saving a note goes through one.
    RegisterReviewCommands();
    // This is a setting shared by the whole program, so it is fixed here and does not depend on
    // what ran before.
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    ASSERT_EQ(controller->OpenDocument(NotesFixture()), 0);
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    document = controller->PDFViewController()->getDocumentWeak();
    ASSERT_TRUE(view && document);
    unsigned state = 0;
    document->GetLockedState(&state);
    // The state is a set of bits, and other locks may be on. The edit lock alone is released, and
    // only if it is set, because saving and deleting need it gone.
    if (state & UI::kEditLock) document->UnlockDocument(UI::kEditLock);
    review = std::make_unique<UI::ReviewManager>();
    review->initialize();
    UI::AnnotsManager* annots = review->annotsManager();
    annots->setDocumentWeak(SODetails::ServiceObjectWeakReference(document.get()));
    annots->setDocumentViewWeak(SODetails::ServiceObjectWeakReference(view.get()));
    annots->setParentView(controller->PDFViewController()->getPDFDocumentView());
    annots->setDocumentIsLocked();
    manager = review->popUpManager();
    // The manager asks this function for the view when it saves. A later test swaps it to make a
    // save fail.
    manager->setBlockGetContentView([this] { return controller->PDFViewController()->getPDFDocumentView(); });
    manager->subscribeAnnotsEventsWithPdfViewController(controller->PDFViewController());
    manager->setLockEditMode(false);
  }
  void TearDown() override {
    // The review manager is subscribed to the view and document, so it goes before they and the
    // window are let go.
    review.reset();
    view = nullptr;
    document = nullptr;
    if (controller) controller->deinitialize();
  }
  AnnotWrapper Annot(uint32_t page, int32_t index) {
    _PDPageRec* raw = nullptr;
    document->GetPage(page, &raw);
    const ZUVI::Page p(raw, true);
    _PDAnnotRec* annot = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(p.get(), index, &annot);
    return AnnotWrapper(annot, true);
  }
  // Reads the text from the document and not from the note, so it shows what has truly been saved.
  // The zeroed buffer is one longer than the length passed, so the text is ended in any case.
  std::wstring Contents(uint32_t page, int32_t index) {
    const AnnotWrapper annot = Annot(page, index);
    wchar_t buffer[256] = {};
    uint32_t length = 0;
    ZUVI_DOC(PDAnnotGetContents)(annot.get(), buffer, 255, &length);
    return buffer;
  }
  // The note's context as the default tool makes it.
  Ptr<PopupAnnotationContext> Context(uint32_t page, int32_t index, SLPointI cursor = {300, 300}) {
    // The context needs both the note and the pop-up that belongs to it. If the service cannot be
    // had, an empty pointer comes back and the caller's assert stops the test.
    const AnnotWrapper note = Annot(page, index);
    _PDAnnotRec* rawPopup = nullptr;
    ZUVI_DOC(PDMarkupAnnotGetPopup)(note.get(), &rawPopup);
    const AnnotWrapper popup(rawPopup, true);
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    if (!hub) return {};
    BLPDAnnotService* rawService = nullptr;
    hub->GetPDAnnotService(&rawService);
    const auto service = Ptr<BLPDAnnotService>::Attach(rawService);
    // The parameters point at the local cursor and at the wrappers above, which therefore have to
    // live until the context is made.
    const PopupAnnotationParams params{page, document.get(), &cursor, note.get(), popup.get()};
    PopupAnnotationContext* rawContext = nullptr;
    service->CreatePopupAnnotationContext(&params, &rawContext);
    return Ptr<PopupAnnotationContext>::Attach(rawContext);
  }
  // Goes through the document view, so whoever is subscribed hears of it as in use. Tests that
  // call the manager's onShowPopupAnnotation directly leave this step out.
  void Show(uint32_t page, int32_t index, SLPointI cursor = {300, 300}) {
    const auto context = Context(page, index, cursor);
    ASSERT_TRUE(context);
    view->ShowPopupAnnotation(context.get());
    pk::test::RunUntilIdle();
  }
  UI::AnnotationPopUpPanel* Panel() const { return manager->controller()->window(); }
  bool Open() const { return manager->controller()->popUpIsOpend(); }
  // Selecting everything first makes the typed text replace the old one. It goes in through the
  // text view, so the kept text follows.
  void Type(const std::u16string& text) {
    Panel()->annotationContent()->SelectAll();
    Panel()->annotationContent()->InsertText(text);
  }

  ui::Ref<UI::MainWindowController> controller;
  Ptr<BLDocumentView> view;
  Ptr<BLDocument> document;
  std::unique_ptr<UI::ReviewManager> review;
  // Belongs to the review manager, or to the panel in the derived fixture, and is not to be used
  // after either is gone.
  UI::AnnotationPopUpManager* manager = nullptr;
};

TEST_F(PopUpManagerWindow, ANoteOpensWithItsAuthorDateTextAndColourBeside) {
  Show(0, 0);
  ASSERT_TRUE(Open());
  EXPECT_EQ(Panel()->getAuthor(), u"Author 1");
  EXPECT_EQ(Panel()->getDate(), u"03/07/2015, 09:05");
  EXPECT_EQ(Panel()->annotationContent()->String(), u"Note 1");
  ASSERT_TRUE(Panel()->popUpView()->currentTitleColor());
  // The file's colour [1 1 0] as opaque yellow.
  EXPECT_EQ(Panel()->popUpView()->currentTitleColor()->ToARGB(), 0xFFFFFF00u);
  EXPECT_EQ(manager->getCurrentPage(), 0u);
  EXPECT_EQ(manager->getCurrentAnnotIndex(), 0u);
  EXPECT_EQ(Panel()->ParentWindow(), controller->getMainWindow());
  // Page 1's first note: nothing before it, the bare note after it.
  EXPECT_FALSE(Panel()->button(UI::kPopUpPreviousButton)->IsEnabled());
  EXPECT_TRUE(Panel()->button(UI::kPopUpNextButton)->IsEnabled());
}

TEST_F(PopUpManagerWindow, ANoteWithoutAuthorTextOrColourShowsThePlaceholderAndTheDefaultBand) {
  const auto context = Context(0, 1);
  ASSERT_TRUE(context);
  // Called directly, so the note is open on return and there is no queue to run.
  manager->onShowPopupAnnotation(context.get());
  ASSERT_TRUE(Open());
  EXPECT_EQ(Panel()->getAuthor(), u"");
  EXPECT_FALSE(Panel()->popUpView()->currentTitleColor()) << "colour 0: the default band";
  EXPECT_EQ(Panel()->annotationContent()->String(), UI::LocalizedText("AnnotationAddACommentLabel"));
  EXPECT_TRUE(Panel()->button(UI::kPopUpPreviousButton)->IsEnabled()) << "the first note is before it";
  manager->onClosePress();
  // The placeholder is on display during the close, and it must not end up in the document.
  EXPECT_EQ(Contents(0, 1), L"") << "closing an untouched empty note writes nothing";
  EXPECT_FALSE(Open());
}

TEST_F(PopUpManagerWindow, ReturnSavesTheTypedTextThroughTheCommandAndTheNoteStaysOpen) {
  Show(0, 0);
  ASSERT_TRUE(Open());
  Type(u"Changed");
  Panel()->annotationContent()->DoCommandBySelector(ui::Selector("insertNewline:"));
  // The save changes the document, and its change notice may still be waiting in the queue. The
  // checks below are to see the note after that notice.
  pk::test::RunUntilIdle();
  EXPECT_TRUE(Open());
  EXPECT_EQ(Contents(0, 0), L"Changed");
  // The document's change came back: the note keeps the text.
  EXPECT_EQ(Panel()->annotationContent()->String(), u"Changed");
  manager->onClosePress();
  EXPECT_FALSE(Open());
  EXPECT_EQ(manager->getCurrentPage(), kNone);
  EXPECT_EQ(manager->getCurrentAnnotIndex(), kNone);
}

TEST_F(PopUpManagerWindow, LockedSavesAndDeletesNothingButRepliesAndCloses) {
  // The lock is set before the note opens, because the record made at opening carries it to the
  // buttons and the text.
  manager->setLockEditMode(true);
  Show(3, 0);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(Panel()->button(UI::kPopUpDeleteButton)->IsEnabled());
  EXPECT_FALSE(Panel()->annotationContent()->IsEditable());
  // Changes the text behind the locked view, so that there is something a wrong save would write.
  Panel()->setAnnotationContentString(u"not saved");
  manager->onPressSaveContext();
  manager->onDeletePress();
  EXPECT_TRUE(Open()) << "delete does nothing";
  EXPECT_EQ(Contents(3, 0), L"Note 2");
  int32_t before = 0, after = 0;
  _PDPageRec* raw = nullptr;
  document->GetPage(3, &raw);
  const ZUVI::Page page(raw, true);
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &before);
  manager->onClosePress();
  EXPECT_EQ(Contents(3, 0), L"Note 2");
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &after);
  EXPECT_EQ(after, before);
}

TEST_F(PopUpManagerWindow, TheSameNoteAgainChangesNothingAndAnotherClosesTheFirstUnsaved) {
  Show(0, 0);
  Type(u"edited");
  // The note already shown is recognised by its page and index. Opening it afresh would load the
  // saved text over what has been typed.
  Show(0, 0);
  EXPECT_TRUE(Open());
  EXPECT_EQ(Panel()->annotationContent()->String(), u"edited") << "no reopen";
  Show(3, 0);
  EXPECT_TRUE(Open());
  EXPECT_EQ(Panel()->getAuthor(), u"Author 2");
  EXPECT_EQ(Contents(0, 0), L"Note 1") << "the first closed without saving";
  // Pages count from 0 here, so 3 is the fourth page.
  EXPECT_EQ(manager->getCurrentPage(), 3u);
  // A middle note can step both ways.
  EXPECT_TRUE(Panel()->button(UI::kPopUpPreviousButton)->IsEnabled());
  EXPECT_TRUE(Panel()->button(UI::kPopUpNextButton)->IsEnabled());
  Show(6, 0);
  // The following note would be the first of the document again, which lies before this one, so
  // the button is off.
  EXPECT_FALSE(Panel()->button(UI::kPopUpNextButton)->IsEnabled()) << "no step round the end";
}

TEST_F(PopUpManagerWindow, ADroppedFocusSavesAndClosesAndADeletedAnnotationClosesUnsaved) {
  Show(3, 0);
  Type(u"on focus loss");
  // No page and no annotation is how a lost focus is reported. Unlike the switch to another note,
  // this way out saves.
  manager->onInputHandleFocusAnnot(kNone, nullptr);
  EXPECT_FALSE(Open());
  EXPECT_EQ(Contents(3, 0), L"on focus loss");
  Show(6, 0);
  Type(u"lost");
  // Any deleted annotation of the document closes the note.
  const AnnotWrapper other = Annot(0, 1);
  // The deleted annotation is on page 1 while the note is open on page 7, so the test covers a
  // deletion that has nothing to do with the shown note.
  manager->onAnnotChanged(1, 0, other.get());
  EXPECT_FALSE(Open());
  EXPECT_EQ(Contents(6, 0), L"Note 3");
  // The context goes together with the note, so a later button press has nothing stale to work on.
  EXPECT_FALSE(manager->context());
}

TEST_F(PopUpManagerWindow, NextMovesToTheFollowingNoteWithItsPopUpAndDeleteRemovesIt) {
  Show(3, 0);
  Type(u"saved on next");
  // Saves the present note before leaving it. The next one opens by way of the queue, which is why
  // the test runs it before looking.
  manager->onNextAnnotationPress();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Contents(3, 0), L"saved on next");
  ASSERT_TRUE(Open());
  EXPECT_EQ(manager->getCurrentPage(), 6u);
  EXPECT_EQ(Panel()->getAuthor(), u"Author 3");
  manager->onPreviousAnnotationPress();
  pk::test::RunUntilIdle();
  ASSERT_TRUE(Open());
  EXPECT_EQ(manager->getCurrentPage(), 3u);
  int32_t before = 0, after = 0;
  _PDPageRec* raw = nullptr;
  document->GetPage(3, &raw);
  const ZUVI::Page page(raw, true);
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &before);
  manager->onDeletePress();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Open());
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &after);
  // Not a difference of exactly one, because the note's pop-up is an annotation too and may go
  // with it.
  EXPECT_LT(after, before);
  EXPECT_EQ(manager->getCurrentPage(), kNone);
}

// The review panel of the window's right side bar, as the window kit puts
// it there: its own pop-up manager opens the notes the view shows.
class ReviewPanelPopUps : public PopUpManagerWindow {
 protected:
  // Replaces the base's set-up completely: the review manager comes from the panel, so the base's
  // own review member stays empty.
  void SetUp() override {
    RegisterReviewCommands();
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    panelController = UI::ReviewPanelController::Create();
    panel = dynamic_cast<UI::CommentsReviewPanel*>(panelController->GetView());
    ASSERT_TRUE(panel);
    UI::SideTabBar* right = controller->getRightSideTabBar();
    ASSERT_TRUE(right);
    right->AddSideBar(panel, UI::kReviewPanelCaptionId);
    // The panel gets its window before the document opens. It is the creation of the document view
    // that subscribes the panel's manager, so the other order would miss it.
    panel->SetPdfViewController(controller->PDFViewController()->RenderWindow().get());
    ASSERT_EQ(controller->OpenDocument(NotesFixture()), 0);
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    document = controller->PDFViewController()->getDocumentWeak();
    ASSERT_TRUE(view && document);
    manager = panel->reviewManager()->popUpManager();
    // Counts the times the view announces a pop-up. Opening a note again goes through the view, so
    // this number tells a single re-open from a double one.
    shows = view->SubscribeEvent_OnShowPopupAnnotation([this](PopupAnnotationContext*) { ++shown; });
  }
  void TearDown() override {
    // The handler holds this fixture, so it is taken off first, then the panel goes, and the base
    // closes the window last.
    shows.reset();
    panelController = nullptr;
    PopUpManagerWindow::TearDown();
  }
  UI::CommandShowHideReviewPanel* ReviewCommand() const {
    return dynamic_cast<UI::CommandShowHideReviewPanel*>(
        controller->getCommandManager()->CommandByClassName(SL::AtomOf("CommandShowHideReviewPanel")));
  }
  ui::Ref<UI::ReviewPanelController> panelController;
  UI::CommentsReviewPanel* panel = nullptr;
  std::shared_ptr<SOEvent::SubscriptionBase> shows;
  int shown = 0;
};

// The typed text must come through a close and a re-open. That works only if the close saves it
// and the new note then reads it from the document.
TEST_F(ReviewPanelPopUps, TheViewsNotesOpenInThePanelsManagerAndAZoomOrASideBarChangeSavesAndReopensThemOnce) {
  Show(3, 0);
  ASSERT_TRUE(Open()) << "the document view's creation subscribed the panel's manager";
  EXPECT_TRUE(Panel()->annotationContent()->IsEditable()) << "the panel released the edit lock";
  UI::CommandShowHideReviewPanel* command = ReviewCommand();
  ASSERT_TRUE(command);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::u16string typed;
  } cases[] = {
      {"a zoom", [&] { command->OnZoomChanged(0, 2.0f); }, u"kept over a zoom"},
      {"a side bar shown or hidden",
       [&] { controller->getCommandManager()->ExecuteCommandByClassName(SL::AtomOf("CommandShowHideReviewPanel"), nullptr); },
       u"kept over a side bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type(c.typed);
    // Reset after the note is open and typed in, so the first showing does not count.
    shown = 0;
    c.change();
    pk::test::RunUntilIdle();
    EXPECT_EQ(shown, 1) << "opened again once";
    ASSERT_TRUE(Open());
    EXPECT_EQ(manager->getCurrentPage(), 3u);
    EXPECT_EQ(manager->getCurrentAnnotIndex(), 0u);
    // Copying unit by unit into a wide string does for these plain ASCII texts; others might need
    // a real conversion.
    EXPECT_EQ(Contents(3, 0), std::wstring(c.typed.begin(), c.typed.end())) << "saved as it closed";
    EXPECT_EQ(Panel()->annotationContent()->String(), c.typed);
  }
  // Disabled, the panel's manager no longer hears the view.
  manager->onClosePress();
  panel->setEnabledAllComponents(false);
  Show(0, 0);
  EXPECT_FALSE(Open());
  shown = 0;
  // A zoom after the note was closed: the command must look at whether a note is open and not
  // re-open the last one it knew.
  command->OnZoomChanged(0, 1.0f);
  pk::test::RunUntilIdle();
  EXPECT_EQ(shown, 0) << "nothing open, nothing to reopen";
}

// A side panel's command of the left side bar that only shows and hides
// the bar, as the outline's and the thumbnails' do.
class LeftBarCommand : public UI::CommandShowHideSideBarPanel {
 public:
  LeftBarCommand() : UI::CommandShowHideSideBarPanel(UI::CommandShowHideSideBarPanel::BaseClass()) {}
  // Does the normal set-up and then names the left side as the one this command works on.
  void InitializeWithContext(const UI::CommandInitializeContext* context, UI::CommandManagerMac* parent) override {
    UI::CommandShowHideSideBarPanel::InitializeWithContext(context, parent);
    setSubViewId(UI::MainSplitView::kLeft);
  }
};

// At a fitting zoom the left side bar takes width from the page, so its
// showing and hiding also change the zoom: the note, open over page 4, is
// still placed anew only once, each way.
TEST_F(ReviewPanelPopUps, ALeftSideBarThatAlsoChangesTheZoomReopensTheNoteOnceEachWay) {
  // At a fixed factor the bar would leave the zoom alone and there would be one trigger; fitting
  // to the width gives two for one action.
  view->ZoomTo(kBLZoomFitWidth, 0, nullptr);
  pk::test::RunUntilIdle();
  UI::CommandManagerMac* commands = controller->getCommandManager();
  const auto left = ui::Ref<LeftBarCommand>::Adopt(new LeftBarCommand());
  UI::CommandInitializeContext context;
  context.pdfViewController = controller->PDFViewController();
  context.mainSplitView = controller->getMainSplitView();
  left->InitializeWithContext(&context, commands);
  Show(3, 0);
  ASSERT_TRUE(Open());
  // The same command is run twice: the first run shows the bar and the second hides it.
  for (const char* step : {"shown", "hidden"}) {
    SCOPED_TRACE(step);
    float before = 0, after = 0;
    view->GetZoom(&before);
    shown = 0;
    // What the window's command manager does with any command it runs.
    left->ExecuteCommandWithParam(nullptr);
    // The review command learns through this call that a side bar command has finished, which is
    // the other reason to place the note anew.
    commands->NotifyCommandsOnFinishExecuting(left.get());
    pk::test::RunUntilIdle();
    view->GetZoom(&after);
    // Shows that both triggers really happened. Without it, a count of 1 below would prove nothing
    // about merging them.
    EXPECT_NE(after, before) << "the bar changed the zoom too";
    EXPECT_EQ(shown, 1) << "opened again once";
    ASSERT_TRUE(Open());
    EXPECT_EQ(manager->getCurrentPage(), 3u);
  }
}

// The view's own zoom places the open note anew once for each change,
// though a fitting zoom reports itself twice, the second time with the
// factor it already has (the view fits itself anew whenever its
// viewport is laid out).
TEST_F(ReviewPanelPopUps, AZoomReopensTheNoteOnceThoughAFitReportsItselfAgain) {
  Show(3, 0);
  ASSERT_TRUE(Open());
  struct Step {
    BLZoomType type;
    float zoom;
    int showings;
  } steps[] = {{kBLZoomCustom, 2.0f, 1}, {kBLZoomFitWidth, 0, 1}, {kBLZoomCustom, 1.5f, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.type << " " << step.zoom);
    shown = 0;
    view->ZoomTo(step.type, step.zoom, nullptr);
    pk::test::RunUntilIdle();
    EXPECT_EQ(shown, step.showings);
    ASSERT_TRUE(Open());
    EXPECT_EQ(manager->getCurrentPage(), 3u);
  }
  // The zoom the view has, reported again later on its own.
  UI::CommandShowHideReviewPanel* command = ReviewCommand();
  ASSERT_TRUE(command);
  shown = 0;
  // The last step left the view at 1.5, so this report brings no new factor and must be dropped.
  command->OnZoomChanged(kBLZoomCustom, 1.5f);
  pk::test::RunUntilIdle();
  EXPECT_EQ(shown, 0) << "nothing changed, nothing to place anew";
  EXPECT_TRUE(Open());
}

// A re-open waits for the layout; a note the user opens or closes before
// it runs is left as the user left it: the click's note is not closed
// again, and a closed note stays closed.
TEST_F(ReviewPanelPopUps, ANoteOpenedOrClosedByHandWhileAReopenWaitsStaysAsTheUserLeftIt) {
  // Both cases start from an open note on page 4 with a re-open waiting, and let the user's action
  // come before the queue has run.
  UI::CommandShowHideReviewPanel* command = ReviewCommand();
  ASSERT_TRUE(command);
  struct Case {
    const char* what;
    std::function<void()> byHand;
    bool open;
    int showings;
  } cases[] = {
      {"another note opened",
       [&] {
         const auto context = Context(0, 0);
         ASSERT_TRUE(context);
         // Called on the view itself and not through Show, since Show would run the queue and end
         // the wait too early.
         view->ShowPopupAnnotation(context.get());
       },
       true, 1},
      {"the note closed", [&] { manager->onClosePress(); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(3, 0);
    ASSERT_TRUE(Open());
    // As a side bar's change leaves it.
    command->_asyncReOpenAnnotPopup();
    // The hand's action comes before the queue runs.
    shown = 0;
    c.byHand();
    // Taken after the user's action and before the queue runs, so any further opening or closing
    // by the waiting re-open changes the number.
    const uint64_t handled = manager->controller()->shownChanges();
    pk::test::RunUntilIdle();
    EXPECT_EQ(manager->controller()->shownChanges(), handled) << "not closed or opened again";
    EXPECT_EQ(Open(), c.open);
    // In the first case the one showing is the user's own; a second would come from the waiting
    // re-open.
    EXPECT_EQ(shown, c.showings);
    if (c.open) {
      EXPECT_EQ(manager->getCurrentPage(), 0u);
      // Leaves no note open, so that the next case starts from a fresh showing of page 4.
      manager->onClosePress();
    }
  }
}

// A delegate whose neighbours are set by the test, for the buttons' table.
class FixedNeighbours : public UI::AnnotationPopUpManagerDelegate {
 public:
  AnnotCommandContext getPreviousAnnot(const AnnotCommandContext*) override { return prev; }
  AnnotCommandContext getNextAnnot(const AnnotCommandContext*) override { return next; }
  // False says that there was nowhere to go, for this and the next call; the manager then closes
  // the note.
  bool go2PreviousAnnot(const AnnotCommandContext*) override { return false; }
  bool go2NextAnnot(const AnnotCommandContext*) override { return false; }
  // Keeps the page of each move asked for, without moving, so the test can tell a request from
  // none.
  void go2Annot(AnnotCommandContext* c) override { moved.push_back(c->pageIndex); }
  void onDeleteAnnot(AnnotCommandContext*) override {}
  void addReply2Annot() override { ++replies; }
  AnnotCommandContext prev, next;
  std::vector<uint32_t> moved;
  int replies = 0;
};

// A neighbour search may wrap round the document's end, so the manager compares positions:
// previous must lie before the shown note and next behind it, first by page and then by index.
TEST_F(PopUpManagerWindow, PreviousAndNextAreOfferedOnlyTowardsTheirSide) {
  FixedNeighbours neighbours;
  manager->setAnnotationPopUpManagerDelegate(&neighbours);
  auto at = [&](uint32_t page, int32_t index) {
    AnnotCommandContext c;
    c.pageIndex = page;
    c.annot = Annot(page, index);
    return c;
  };
  // The shown note is page 1's bare note (index 1).
  struct Case {
    AnnotCommandContext prev, next;
    bool prevEnabled, nextEnabled;
    const char* what;
  };
  std::vector<Case> cases;
  // Against page 0, index 1: (0, 0) has the lower index, so previous is on; (3, 0) is on a later
  // page, so next is on. The row below swaps the two, and both go off.
  cases.push_back({at(0, 0), at(3, 0), true, true, "lower index before, later page after"});
  cases.push_back({at(3, 0), at(0, 0), false, false, "round the end both ways"});
  cases.push_back({AnnotCommandContext{}, AnnotCommandContext{}, false, false, "none"});
  cases.push_back({at(0, 1), at(0, 1), false, false, "the same index"});
  cases.push_back({at(0, 0), at(0, 0), true, false, "same page: index 0 is before, not after"});
  for (const Case& c : cases) {
    neighbours.prev = c.prev;
    neighbours.next = c.next;
    // The same note is shown in each round, and showing it while it is open would change nothing,
    // buttons included. On the first round there is no note to close.
    manager->onClosePress();
    const auto context = Context(0, 1);
    manager->onShowPopupAnnotation(context.get());
    ASSERT_TRUE(Open()) << c.what;
    EXPECT_EQ(manager->getCurrentAnnotIndex(), 1u);
    EXPECT_EQ(Panel()->button(UI::kPopUpPreviousButton)->IsEnabled(), c.prevEnabled) << c.what;
    EXPECT_EQ(Panel()->button(UI::kPopUpNextButton)->IsEnabled(), c.nextEnabled) << c.what;
  }
  // A next that leads nowhere closes the note.
  manager->onNextAnnotationPress();
  // The fixed delegate answers false to the step, so the note does not stay open on the old
  // annotation.
  EXPECT_FALSE(Open());
  // Reply reaches the delegate even while locked.
  manager->setLockEditMode(true);
  manager->onReplyPress();
  EXPECT_EQ(neighbours.replies, 1);
  // A change of another annotation on the page moves the note there; on
  // another page nothing.
  Show(0, 0);
  // The shown note is now index 0 on page 1, which makes the bare note another annotation on the
  // same page.
  const AnnotWrapper bare = Annot(0, 1);
  // The same annotation is passed both times. Here the page given is 3 and no move follows; with
  // page 0 below, one does.
  manager->onAnnotChanged(2, 3, bare.get());
  EXPECT_TRUE(neighbours.moved.empty());
  manager->onAnnotChanged(2, 0, bare.get());
  EXPECT_EQ(neighbours.moved, (std::vector<uint32_t>{0}));
  // The local delegate is about to go, so the review manager is put back before TearDown runs.
  manager->setAnnotationPopUpManagerDelegate(review.get());
}

TEST_F(PopUpManagerWindow, ASaveThatCannotFindTheViewKeepsTheNoteOpenWithItsText) {
  Show(0, 0);
  Type(u"kept when the save fails");
  // Without a content view the save cannot run its command, so it fails before anything is
  // written.
  manager->setBlockGetContentView([]() -> pk::View* { return nullptr; });
  // The close that a lost key status asks for stops at the failed save.
  manager->controller()->WindowDidResignKey(Panel());
  // The failure does not come out of the lost key status, but it does end the close: closing
  // anyway would throw the typed text away.
  EXPECT_TRUE(Open());
  EXPECT_EQ(Panel()->annotationContent()->String(), u"kept when the save fails");
  // Called directly, the same close passes the failure on to the caller.
  EXPECT_THROW(manager->onClosePress(), ServiceObjectException);
  manager->setBlockGetContentView([this] { return controller->PDFViewController()->getPDFDocumentView(); });
  manager->onClosePress();
  EXPECT_FALSE(Open());
  // The text held through both failed tries is written as soon as the view can be found again.
  EXPECT_EQ(Contents(0, 0), L"kept when the save fails");
}

TEST(PopUpManager, SubscribingWithoutAControllerIsRefused) {
  UI::AnnotationPopUpManager manager;
  manager.initialize();
  EXPECT_EQ(manager.getCurrentPage(), kNone);
  // A missing controller is reported at once by an exception, and the manager can still be used
  // afterwards, as the calls below show.
  EXPECT_THROW(manager.subscribeAnnotsEventsWithPdfViewController(nullptr), ServiceObjectException);
  // Nothing held: every button does nothing.
  manager.onClosePress();
  manager.onDeletePress();
  // There is no delegate and no context here, so these calls must check for a held note before
  // they reach for either.
  manager.onNextAnnotationPress();
  manager.onPressSaveContext();
  EXPECT_FALSE(manager.controller()->popUpIsOpend());
  manager.deinitialize();
}

}  // namespace
