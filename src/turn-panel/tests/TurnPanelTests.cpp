// The rotate panel and its controller: the pages of every range mode, the
// refused ranges, the range fields' formatter, the fields' rules while
// typing and when the focus enters them, the rotation press, and the
// panel in a window over a real document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TurnPanel.h"
#include "WindowKitTestSupport.h"
#include "pk/Window.h"
#include "ui/CommandManagerMac.h"

namespace {

// Reads through the raw pointer and count, as a command would, so a range whose pointer does not
// match its list fails the comparison.
std::vector<uint32_t> Indexes(const UI::_PageRange& range) {
  return std::vector<uint32_t>(range.pageIndexes, range.pageIndexes + range.pageCount);
}

// Both ends are included: Span(7, 14) gives eight indexes. A first above last gives an empty list.
std::vector<uint32_t> Span(uint32_t first, uint32_t last) {
  std::vector<uint32_t> out;
  for (uint32_t i = first; i <= last; ++i) out.push_back(i);
  return out;
}

constexpr uint32_t kNone = UI::kNoPageValue;

TEST(RotatePanelController, EveryModeListsItsPagesAndImpossibleRangesAreRefused) {
  auto controller = UI::RotatePanelController::Create();
  controller->GetView();
  // This controller sits in no window, so the focus page comes from here. It is already a
  // zero-based index: 4 is expected back as {4}.
  controller->setFocusPageQuery([] { return 4u; });
  controller->setNumPages(10);
  // Typed pages count from one and the results from zero, so 3 to 3 gives {2}. With ten pages, a
  // start of 0 or 11, an end before the start, or a missing end or start must throw.
  struct Case {
    uint32_t mode, from, to;
    std::vector<uint32_t> pages;  // empty: refused
  } cases[] = {
      {UI::kRangeAllPages, kNone, kNone, Span(0, 9)},
      {UI::kRangeCurrentPage, kNone, kNone, {4}},
      {UI::kRangeFirstPage, kNone, kNone, {0}},
      {UI::kRangeLastPage, kNone, kNone, {9}},
      {UI::kRangeFromTo, 3, 3, {2}},
      {UI::kRangeFromTo, 4, 3, {}},
      {UI::kRangeFromTo, 0, 5, {}},
      {UI::kRangeFromTo, 11, 12, {}},
      {UI::kRangeFromTo, kNone, 5, {}},
      {UI::kRangeFromTo, 2, kNone, {}},
      // The end past the page count is the document command's to leave out.
      {UI::kRangeFromTo, 8, 15, Span(7, 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.from << "-" << c.to);
    controller->setRangePageMode(c.mode);
    controller->setFrom(c.from);
    controller->setTo(c.to);
    if (c.pages.empty())
      EXPECT_THROW(controller->_getRanges(), UI::_InvalidRangeDetected);
    else
      EXPECT_EQ(Indexes(controller->_getRanges()), c.pages);
  }
  // Without a document every mode is refused, the current page too.
  for (uint32_t pages : {kNone, 0u}) {
    // The fields still hold 8 and 15 from the last case. Against kNone read as a plain number, 8
    // would be within the count, so the marker itself has to be refused.
    controller->setNumPages(pages);
    for (uint32_t mode = UI::kRangeAllPages; mode <= UI::kRangeFromTo; ++mode) {
      controller->setRangePageMode(mode);
      EXPECT_THROW(controller->_getRanges(), UI::_InvalidRangeDetected) << mode;
    }
  }
}

TEST(RotatePanelController, ACopiedRangeListsItsOwnPages) {
  UI::_PageRange copy(0);
  {
    const UI::_PageRange range(2, 5);
    // The source dies at the end of this block. Had the assignment copied its pointer, the checks
    // below would read freed memory.
    copy = range;
  }
  EXPECT_EQ(Indexes(copy), Span(2, 5));
  EXPECT_EQ(copy.pageIndexes, copy.storage().data());
  const UI::_PageRange again(copy);
  // The copy constructor must also point at its own list: different addresses, equal pages.
  EXPECT_NE(again.pageIndexes, copy.pageIndexes);
  EXPECT_EQ(Indexes(again), Span(2, 5));
}

TEST(RotatePanelFormatter, PageNumbersAndTheEmptyFieldAreAcceptedAndTheRestRefused) {
  ui::Ref<pk::Formatter> formatter = UI::MakeRangeFormatter();
  // Each text goes through both the check made while typing and the final conversion, which must
  // agree. The empty text passes so that a field can be cleared; 4294967296 is one more than a
  // uint32_t can hold.
  struct Case {
    std::u16string text;
    bool accepted;
  } cases[] = {{u"", true},     {u"12", true},   {u"0", false},          {u"-1", false},
               {u"1e3", false}, {u"abc", false}, {u"4294967296", false}, {u"3 4", false}};
  for (const Case& c : cases) {
    std::u16string error;
    std::any value;
    EXPECT_EQ(formatter->IsPartialStringValid(c.text, nullptr, &error), c.accepted) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(formatter->GetObjectValue(&value, c.text, &error), c.accepted) << std::string(c.text.begin(), c.text.end());
  }
}

// A main window's controller as the panel looks for it.
class WindowOwner : public pk::Responder, public UI::MainWindowControllerProtocol {
 public:
  // Keeps a plain pointer without owning the controller; the fixture's host_ owns it. The null
  // command manager is enough because the fixture sets its own command runner.
  explicit WindowOwner(UI::PDFDocumentViewController* controller) : controller_(controller) {}
  UI::CommandManagerMac* getCommandManager() const override { return nullptr; }
  bool isDocumentLoaded() const override { return true; }
  UI::PDFDocumentViewController* PDFViewController() const override { return controller_; }

 private:
  UI::PDFDocumentViewController* controller_;
};

class RotatePanelView : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(wkt::WriteFile("ten.pdf", TenPages())), 0);
    owner_ = ui::Ref<WindowOwner>::Adopt(new WindowOwner(host_->controller.get()));
    window_ = pk::Window::Create({{700, 100}, UI::RotatePanel::kSize});
    window_->SetWindowController(owner_.get());
    controller_ = UI::RotatePanelController::Create();
    // The cast gives null if the controller built some other view, and the assertion then ends the
    // setup before the panel is used.
    panel_ = ui::Ref<UI::RotatePanel>(dynamic_cast<UI::RotatePanel*>(controller_->GetView()));
    ASSERT_TRUE(panel_);
    window_->SetContentView(panel_.get());
    panel_->setMessageSink([this](const std::wstring& text) { messages_.push_back(text); });
    controller_->setCommandRunner([this](const UI::RotatePagesParam& p) {
      // The parameter record only points at its page list, so the pages are copied for checks made
      // after the call has returned.
      runs_.push_back({std::vector<uint32_t>(p.pageIndexes, p.pageIndexes + p.pageCount), p.angle});
    });
    controller_->setFocusPageQuery([] { return 2u; });
    // Comes last: the panel must already be in the window, and the window must have its
    // controller.
    panel_->initialize();
  }
  void TearDown() override {
    panel_ = {};
    controller_ = {};
    // TearDown also runs when an assertion stopped SetUp early, in which case there may be no
    // window yet.
    if (window_) window_->Close();
    window_ = {};
    host_.reset();
  }
  static std::string TenPages() {
    // Objects are numbered from one, so the catalog is 1, the page tree 2 and the pages 3 to 12.
    // The page tree stays empty until the loop has gathered the references to its kids.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < 10; ++i) {
      kids += std::to_string(3 + i) + " 0 R ";
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>";
    return wkt::WritePdf(objects);
  }
  // Puts the panel in the state of an open document; the count matches the ten pages of the file
  // made in SetUp.
  void Open() {
    panel_->setNumPages(10);
    panel_->setEnabledAllComponents(true);
  }
  // Setting the text is followed by the change call made by hand, so the panel's typing rules run.
  void Type(UI::_TextField* field, const std::u16string& text) {
    field->SetStringValue(text);
    panel_->ControlTextDidChange(field);
  }
  // Makes no change call, so a test can start from pairs that typing would have corrected, such as
  // 12 and 15.
  void Fields(const std::u16string& from, const std::u16string& to) {
    panel_->fromInput()->SetStringValue(from);
    panel_->toInput()->SetStringValue(to);
  }
  // True only if the control and all its segments are on. False therefore means that at least one
  // is off, not that all are.
  bool SegmentsEnabled() const {
    auto* s = panel_->rotationController();
    bool all = s->IsEnabled();
    for (int i = 0; i < UI::kSegmentCount; ++i) all = all && s->IsEnabled(i);
    return all;
  }
  // A segment of -1 stands for a press with nothing selected.
  void Press(int segment) {
    panel_->rotationController()->SetSelectedSegment(segment);
    panel_->onPressRotateController(panel_->rotationController());
  }
  struct Run {
    std::vector<uint32_t> pages;
    uint32_t angle;
  };
  std::unique_ptr<wkt::Host> host_;
  ui::Ref<WindowOwner> owner_;
  ui::Ref<pk::Window> window_;
  ui::Ref<UI::RotatePanelController> controller_;
  ui::Ref<UI::RotatePanel> panel_;
  std::vector<std::wstring> messages_;
  std::vector<Run> runs_;
};

TEST_F(RotatePanelView, ControlsFollowTheDocumentAndTheRangeMode) {
  EXPECT_FALSE(panel_->rangeController()->IsEnabled());
  EXPECT_FALSE(SegmentsEnabled());
  ASSERT_EQ(panel_->rangeItems().size(), 5u);
  EXPECT_EQ(panel_->rangeController()->NumberOfItems(), 5);
  Open();
  EXPECT_TRUE(panel_->rangeController()->IsEnabled());
  EXPECT_TRUE(SegmentsEnabled());
  EXPECT_FALSE(panel_->fromInput()->IsEnabled());
  // Item positions equal the RangePageMode values, which is why a mode can be passed as an index.
  panel_->chooseRangeItem(UI::kRangeFromTo);
  EXPECT_TRUE(panel_->fromInput()->IsEnabled());
  // An empty field leaves the segments off in range mode only.
  Type(panel_->fromInput(), u"");
  EXPECT_FALSE(SegmentsEnabled());
  // The first field is still empty here, but this mode does not use it, so the segments come back
  // on.
  panel_->chooseRangeItem(UI::kRangeAllPages);
  EXPECT_TRUE(SegmentsEnabled());
  EXPECT_FALSE(panel_->toInput()->IsEnabled());
  panel_->onDocumentClosed();
  panel_->setNumPages(kNone);
  panel_->setEnabledAllComponents(false);
  EXPECT_EQ(panel_->fromInput()->StringValue(), u"1");
  EXPECT_EQ(panel_->toInput()->StringValue(), u"1");
  EXPECT_FALSE(SegmentsEnabled());
}

TEST_F(RotatePanelView, APageBeyondTheCountIsReportedOnceAndReplaced) {
  Open();
  panel_->chooseRangeItem(UI::kRangeFromTo);
  Type(panel_->fromInput(), u"12");
  // Exactly one message: putting 10 in place of 12 must not report again.
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(panel_->fromInput()->StringValue(), u"10");
  EXPECT_EQ(controller_->from(), 10u);
  Type(panel_->toInput(), u"99");
  EXPECT_EQ(messages_.size(), 2u);
  EXPECT_EQ(panel_->toInput()->StringValue(), u"10");
  EXPECT_EQ(controller_->to(), 10u);
}

TEST_F(RotatePanelView, TheFocusEnteringAFieldSettlesBothFields) {
  Open();
  panel_->chooseRangeItem(UI::kRangeFromTo);
  // The same rules hold whichever field gets the focus. An empty start becomes 1 if there is an
  // end, an empty end takes the start, and two empty fields stay empty. Numbers above the count
  // drop to 10, and an end below the start is raised to it: 7 and 3 become 7 and 7.
  struct Case {
    const char16_t *from, *to;
    bool intoFrom;
    const char16_t *wantFrom, *wantTo;
  } cases[] = {
      {u"9", u"10", true, u"9", u"10"},   {u"9", u"10", false, u"9", u"10"},
      {u"", u"", true, u"", u""},         {u"4", u"", false, u"4", u"4"},
      {u"", u"6", true, u"1", u"6"},      {u"7", u"3", true, u"7", u"7"},
      {u"7", u"3", false, u"7", u"7"},    {u"12", u"15", true, u"10", u"10"},
      {u"12", u"15", false, u"10", u"10"}, {u"2", u"15", true, u"2", u"10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.from, c.from + std::char_traits<char16_t>::length(c.from)) << "-"
                                    << std::string(c.to, c.to + std::char_traits<char16_t>::length(c.to)) << " "
                                    << c.intoFrom);
    Fields(c.from, c.to);
    UI::_TextField* field = c.intoFrom ? panel_->fromInput() : panel_->toInput();
    EXPECT_FALSE(panel_->_onBecomeFirstResponder(field));
    EXPECT_EQ(panel_->fromInput()->StringValue(), c.wantFrom);
    EXPECT_EQ(panel_->toInput()->StringValue(), c.wantTo);
  }
  // Drops whatever the cases above reported, so the final check covers only the valid pair 3 to 5,
  // which must reach the controller silently.
  messages_.clear();
  Fields(u"3", u"5");
  panel_->_onBecomeFirstResponder(panel_->fromInput());
  EXPECT_EQ(controller_->from(), 3u);
  EXPECT_EQ(controller_->to(), 5u);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RotatePanelView, APressRotatesWithItsAngleAndARefusedRangeResetsTheFields) {
  Open();
  // No segment pressed: the previous angle, 0 at first.
  Press(-1);
  // Segment order is not angle order: kSegmentAngles maps segment 2 to 90 and segment 1 to 270.
  // The empty press in between repeats 90.
  Press(2);
  Press(-1);
  Press(1);
  ASSERT_EQ(runs_.size(), 4u);
  EXPECT_EQ(runs_[0].angle, 0u);
  EXPECT_EQ(runs_[0].pages, Span(0, 9));
  EXPECT_EQ(runs_[1].angle, 90u);
  EXPECT_EQ(runs_[2].angle, 90u);
  EXPECT_EQ(runs_[3].angle, 270u);
  // The selection is cleared after a press, so the same angle can be pressed again.
  EXPECT_EQ(panel_->rotationController()->SelectedSegment(), -1);
  panel_->chooseRangeItem(UI::kRangeCurrentPage);
  Press(3);
  EXPECT_EQ(runs_.back().pages, std::vector<uint32_t>{2});
  EXPECT_EQ(runs_.back().angle, 180u);
  panel_->chooseRangeItem(UI::kRangeFromTo);
  Fields(u"6", u"4");
  // Fields makes no change call, so the mode is chosen once more to follow the new texts before
  // the press.
  panel_->chooseRangeItem(UI::kRangeFromTo);
  const size_t before = runs_.size();
  Press(0);
  // A range of 6 to 4 runs nothing, gives one message and sets both the fields and the
  // controller's values back to 1.
  EXPECT_EQ(runs_.size(), before);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(panel_->fromInput()->StringValue(), u"1");
  EXPECT_EQ(panel_->toInput()->StringValue(), u"1");
  EXPECT_EQ(controller_->from(), 1u);
  EXPECT_EQ(controller_->to(), 1u);
}

TEST(TurnPanelModule, TheExportsMakePanelsWithControllers) {
  // With state 1 the exports give null. The state is shared by the whole process, so it has to
  // return to 0 before panels can be made.
  UI::SetTurnPanelRegistrationState(1);
  EXPECT_EQ(UI::CreateTurnPanelView(), nullptr);
  EXPECT_EQ(UI::TurnPanelCaptionId(), nullptr);
  UI::SetTurnPanelRegistrationState(0);
  EXPECT_STREQ(UI::TurnPanelCaptionId(), "PanelRotateCaption");
  pk::View* a = UI::CreateTurnPanelView();
  pk::View* b = UI::CreateTurnPanelView();
  ASSERT_NE(dynamic_cast<UI::RotatePanel*>(a), nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(UI::LiveTurnPanels(), 2u);
  UI::ReleaseTurnPanelView(a);
  // A second release of the same pointer and a release of null must leave the count alone: it
  // falls from 2 to 1 only once.
  UI::ReleaseTurnPanelView(a);
  UI::ReleaseTurnPanelView(nullptr);
  EXPECT_EQ(UI::LiveTurnPanels(), 1u);
  UI::ReleaseTurnPanelView(b);
  EXPECT_EQ(UI::LiveTurnPanels(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Has to run before the tests, since the fixtures build windows and open documents.
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
