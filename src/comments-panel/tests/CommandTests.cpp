// The review commands and the annotations manager on a real main window
// over small text and annotation fixtures: markups over the text selection
// with their enabled state, showing and hiding comments, the pop-up
// change, the walks and lookups, and the panel's presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReviewPanel.h"
#include "ReviewTestSupport.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/Page.h"
#include "support-proxy/atom_of.h"
#include "bl/BLTextSelection.h"
#include "pk/Foundation.h"
#include "pk/TestDriver.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/MainWindowController.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using UI::AnnotCommandContext;
using UI::AnnotWrapper;

constexpr unsigned kEditLock = 1;
// The value of a page or annotation index that names nothing.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Opaque blue in the packed form, alpha in the top byte. Comparisons with a stored annotation
// colour mask that byte off.
constexpr uint32_t kBlue = 0xFF0000FFu;

// Command classes, annotation subtypes and selection kinds are all looked up by the atom of their
// name.
uint32_t Atom(const char* name) { return SL::AtomOf(name); }

}  // namespace

// Registered once per process, as the module's start-up does.
void RegisterReviewCommands() {
  // The initializer of a local static runs on the first call only, so every fixture can call this
  // function before it makes a window without registering the classes twice.
  static const bool done = [] {
    UI::RegisterReviewCommandTypes();
    const std::pair<const ui::Class*, const char*> classes[] = {
        {UI::CommandAddTextMarkupAnnotationClass(), "CommandAddTextMarkupAnnotation"},
        {UI::CommandShowHideReviewPanelClass(), "CommandShowHideReviewPanel"},
        {UI::CommandShowHideAnnotationsClass(), "CommandShowHideAnnotations"},
        {UI::CommandAddTextMarkupHighlightClass(), "CommandAddTextMarkupHighlight"},
        {UI::CommandAddTextMarkupUnderlineClass(), "CommandAddTextMarkupUnderline"},
        {UI::CommandAddTextMarkupStrikeOutClass(), "CommandAddTextMarkupStrikeOut"},
        {UI::CommandPopupAnnotationChangeClass(), "CommandPopupAnnotationChange"}};
    // The atom must be made from the same name that the tests later pass to Command() and Run(),
    // since the manager finds a command by it.
    for (const auto& [cls, name] : classes) UI::RegisterCommandClass(cls, Atom(name), UI::kWindowCommandManager);
    return true;
  }();
  (void)done;
}

namespace {

// Two lines of text on one page, so that a select-all ends on it.
std::string TextFixture() {
  // Written once per process; later calls return the same path. The strings become objects 1 to 5
  // in order, and the references between them rely on that numbering.
  static const std::string path = [] {
    // Td moves relative to the line before, so the baselines lie at 300 and 270.
    const std::string content = "BT /F1 18 Tf 40 300 Td (Hello review) Tj 0 -30 Td (second line) Tj ET";
    return wkt::WriteFile(
        "text.pdf",
        wkt::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
                       "/Resources << /Font << /F1 5 0 R >> >> >>",
                       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  }();
  return path;
}

// PAGES pages, each with the line "Page N" and, on the first, a second one.
std::string PagesFixture(int pages) {
  // Objects are numbered by their place in the vector, from 1. The second slot is kept free
  // because the page tree needs the list of kids, which is complete only after the loop.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int n = 0; n < pages; ++n) {
    // Page n takes two numbers, one for the page and one for its stream, and the font follows them
    // all. With two pages: pages 3 and 5, streams 4 and 6, font 7.
    const int page = 3 + 2 * n, stream = page + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents " + std::to_string(stream) +
                      " 0 R /Resources << /Font << /F1 " + std::to_string(3 + 2 * pages) + " 0 R >> >> >>");
    std::string content = "BT /F1 18 Tf 40 300 Td (Page " + std::to_string(n + 1) + ") Tj";
    // The extra line at 270 exists on the first page only, so a markup made from that page's words
    // shows by reaching lower than the other pages' single line at 300.
    if (n == 0) content += " 0 -30 Td (second line) Tj";
    content += " ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The page count is part of the name, so fixtures of different lengths do not overwrite each
  // other.
  return wkt::WriteFile("pages-" + std::to_string(pages) + ".pdf", wkt::WritePdf(objects));
}

// One tall page of 10,000 lines of one letter each, 1.2 points apart.
constexpr int kManyLines = 10000;
// The first baseline is at 12040 and the last at 12040 - 9999 * 1.2 = 41.2, both inside the page
// height of 12060.
std::string ManyLinesFixture() {
  static const std::string path = [] {
    std::string content = "BT /F1 1 Tf 10 12040 Td";
    for (int i = 0; i < kManyLines; ++i) content += i == 0 ? " (a) Tj" : " 0 -1.2 Td (a) Tj";
    content += " ET";
    return wkt::WriteFile(
        "many-lines.pdf",
        wkt::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 12060] /Contents 4 0 R "
                       "/Resources << /Font << /F1 5 0 R >> >> >>",
                       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  }();
  return path;
}

// Page 1: a link, a highlight, a widget, a note and its pop-up; page 2:
// nothing; page 3: an underline. Every annotation has a rectangle.
std::string AnnotFixture() {
  static const std::string path = [] {
    const std::string box = "[0 0 300 400]";
    // Every annotation gets the same rectangle, so the tests tell them apart by subtype and index,
    // not by position.
    auto annot = [](const char* subtype, const char* extra = "") {
      return std::string("<< /Type /Annot /Subtype /") + subtype + " /Rect [10 10 60 30] " + extra + " >>";
    };
    // Objects 3 to 5 are the pages and 6 to 11 the annotations in the order below. The model's
    // order on page 1 differs from /Annots: link 0, widget 1, highlight 2, note 3. Indices in the
    // tests follow the model.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Annots [11 0 R] >>",
        annot("Link", "/Border [0 0 0]"),
        annot("Highlight", "/QuadPoints [10 30 60 30 10 10 60 10] /C [1 1 0]"),
        annot("Widget", "/FT /Tx /T (field) /P 3 0 R"),
        annot("Text", "/Contents (note) /Popup 10 0 R"),
        annot("Popup", "/Parent 9 0 R"),
        annot("Underline", "/QuadPoints [10 30 60 30 10 10 60 10] /C [0 0 1]")};
    return wkt::WriteFile("annots.pdf", wkt::WritePdf(objects));
  }();
  return path;
}

// Holds a real main window with one open document. Open() fills the three members, the helpers act
// on them, and TearDown() gives them up in the order that closing needs. No review panel is
// attached here, so the lock taken on open stays until a test calls Unlock().
class ReviewWindow : public testing::Test {
 protected:
  void Open(const std::string& path) {
    // Must come before the controller is made, so that the command classes are known when its
    // command manager is used.
    RegisterReviewCommands();
    // The page layout option is shared by the whole process; setting it before the window opens
    // gives each test the same start.
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    ASSERT_EQ(controller->OpenDocument(path), 0);
    // Work queued by the opening has to finish before the view and document are fetched.
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    document = controller->PDFViewController()->getDocumentWeak();
    ASSERT_TRUE(view && document);
  }
  // The strong references go first, so that the test does not keep the view and document alive
  // while the window shuts down. The check on the controller matters for tests that closed their
  // window themselves and cleared it.
  void TearDown() override {
    view = nullptr;
    document = nullptr;
    if (controller) controller->deinitialize();
  }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command(const char* name) const { return Manager()->CommandByClassName(Atom(name)); }
  // Null when the command is missing or is not a markup command, which the callers assert.
  UI::CommandAddTextMarkupAnnotation* Markup(const char* name) const {
    return dynamic_cast<UI::CommandAddTextMarkupAnnotation*>(Command(name));
  }
  // Goes through the window's manager as a menu or toolbar run would, then drains the queue, so
  // that effects and state events have arrived when it returns.
  void Run(const char* name, void* param = nullptr) {
    Manager()->ExecuteCommandByClassName(Atom(name), param);
    pk::test::RunUntilIdle();
  }
  unsigned Locked() const {
    unsigned state = 0;
    document->GetLockedState(&state);
    // Only the edit lock's bit is returned; other lock bits do not disturb the comparisons with
    // kEditLock and 0.
    return state & kEditLock;
  }
  // Asks first, so that a lock already released is not released again. The drain afterwards lets
  // the document's event reach the commands and managers that keep their own locked state.
  void Unlock() {
    if (Locked()) document->UnlockDocument(kEditLock);
    pk::test::RunUntilIdle();
  }
  // Makes the selection through the text selection service instead of mouse events. It is needed
  // again before each markup, because a successful markup drops the selection.
  void SelectAllText() {
    auto texts = SP::GetServiceAs<BLTextSelectionService>("BLTextSelectionService");
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->CreateAndSetDocumentTextSelection(Atom("DocumentAllTextCopySelection"), view.get()), 0);
    pk::test::RunUntilIdle();
  }
  ZUVI::Page Page(unsigned index) const {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    return ZUVI::Page(raw, true);
  }
  // Counts what the document model lists on the page, which can be fewer than the file's /Annots
  // entries: a note's pop-up is not counted.
  int32_t Count(unsigned page) const {
    int32_t count = 0;
    // The temporary page lives until the end of this statement, so its handle is valid during the
    // call.
    ZUVI_DOC(PDPageGetNumAnnots)(Page(page).get(), &count);
    return count;
  }
  // The index is the model's, the same numbering that Count() and the annotations manager use.
  AnnotWrapper At(unsigned page, int32_t index) const {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(Page(page).get(), index, &raw);
    return AnnotWrapper(raw, true);
  }
  unsigned ViewState() const {
    unsigned state = 0;
    view->GetViewState(&state);
    return state;
  }

  ui::Ref<UI::MainWindowController> controller;
  Ptr<BLDocumentView> view;
  Ptr<BLDocument> document;
};

TEST_F(ReviewWindow, MarkupsFollowTheTextSelectionOnceTheDocumentReportsItselfUnlocked) {
  Open(TextFixture());
  // The window keeps its open lock for the review panel to release.
  ASSERT_EQ(Locked(), kEditLock);
  auto* highlight = Markup("CommandAddTextMarkupHighlight");
  ASSERT_TRUE(highlight);
  SelectAllText();
  EXPECT_FALSE(highlight->IsEnabled()) << "a selection before the unlocked report";
  // No new selection is made after the unlock: the one made under the lock must count as soon as
  // the document reports itself unlocked.
  Unlock();
  EXPECT_TRUE(highlight->IsEnabled());
  for (const char* name : {"CommandAddTextMarkupUnderline", "CommandAddTextMarkupStrikeOut"})
    EXPECT_TRUE(Command(name)->IsEnabled()) << name;
  // A caret only is an empty selection.
  controller->PDFViewController()->getPfdViewSelectionController()->ResetSelection();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(highlight->IsEnabled());
}

TEST_F(ReviewWindow, AHighlightCoversTheSelectedLinesWithTheCommandsColourAndTheUsersName) {
  Open(TextFixture());
  Unlock();
  auto* highlight = Markup("CommandAddTextMarkupHighlight");
  ASSERT_TRUE(highlight);
  EXPECT_EQ(highlight->annotColor(), 0u) << "no colour before one is set";
  highlight->setAnnotColor(kBlue);
  SelectAllText();
  Run("CommandAddTextMarkupHighlight");
  ASSERT_EQ(Count(0), 1);
  const AnnotWrapper made = At(0, 0);
  uint32_t subtype = 0, colour = 0;
  ZUVI_DOC(PDAnnotGetSubtype)(made.get(), &subtype);
  EXPECT_EQ(subtype, Atom("Highlight"));
  ZUVI_DOC(PDAnnotGetColor)(made.get(), &colour);
  // Only red, green and blue are compared; the top byte is left out.
  EXPECT_EQ(colour & 0xFFFFFFu, kBlue & 0xFFFFFFu);
  int32_t quads = 0;
  ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(made.get(), &quads);
  ASSERT_EQ(quads, 2) << "one quad per line";
  // The buffer is sized from the count just read, because the call below is given no length.
  std::vector<SLQuad> points(static_cast<size_t>(quads));
  ZUVI_DOC(PDTextMarkupAnnotGetQuadPoints)(made.get(), points.data());
  SLRectF rect{};
  ZUVI_DOC(PDAnnotGetRect)(made.get(), &rect);
  for (const SLQuad& q : points)
    for (const SLPointF& p : {q.p1, q.p2, q.p3, q.p4}) {
      // The corners of a rectangle are not assumed to be ordered, hence min and max; 0.01 allows
      // for float rounding.
      EXPECT_GE(p.x, std::min(rect.x1, rect.x2) - 0.01f);
      EXPECT_LE(p.x, std::max(rect.x1, rect.x2) + 0.01f);
      EXPECT_GE(p.y, std::min(rect.y1, rect.y2) - 0.01f);
      EXPECT_LE(p.y, std::max(rect.y1, rect.y2) + 0.01f);
    }
  // The union reaches both lines: about 30 points apart.
  EXPECT_GT(std::max(rect.y1, rect.y2) - std::min(rect.y1, rect.y2), 30.f);
  wchar_t title[256] = {};
  uint32_t length = 0;
  // 255 leaves the last of the 256 elements as the terminating zero.
  ZUVI_DOC(PDMarkupAnnotGetTitle)(made.get(), title, 255, &length);
  const std::string user = pk::FullUserName();
  // Widening byte by byte is right for ASCII only, so another name is checked just for not being
  // empty. The cast matters where char is signed: bytes from 0x80 up would be negative and pass
  // the comparison.
  if (std::all_of(user.begin(), user.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    EXPECT_EQ(std::wstring(title, length), std::wstring(user.begin(), user.end()));
  else
    EXPECT_GT(length, 0u);
  // The selection is gone, so a second run adds nothing; undo takes the
  // markup back as one step.
  EXPECT_FALSE(highlight->IsEnabled());
  // Running a disabled command through the manager is allowed and must leave the page as it is.
  Run("CommandAddTextMarkupHighlight");
  EXPECT_EQ(Count(0), 1);
  document->Undo();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Count(0), 0);
}

TEST_F(ReviewWindow, ASelectionOverSeveralPagesMarksUpOnlyTheCaretsPageWithItsOwnWords) {
  // Every page drew the selection; each markup takes the caret's page, the
  // last, and only its one line.
  for (int pages : {2, 3}) {
    // Names the page count in a failure message, since both rounds run the same checks.
    SCOPED_TRACE(std::to_string(pages) + " pages");
    Open(PagesFixture(pages));
    Unlock();
    for (const char* name :
         {"CommandAddTextMarkupUnderline", "CommandAddTextMarkupHighlight", "CommandAddTextMarkupStrikeOut"}) {
      // Each command uses up the selection, so the next one needs its own.
      SelectAllText();
      Run(name);
    }
    for (int page = 0; page + 1 < pages; ++page) EXPECT_EQ(Count(page), 0) << "page " << page + 1;
    const unsigned last = static_cast<unsigned>(pages - 1);
    ASSERT_EQ(Count(last), 3);
    for (int32_t k = 0; k < 3; ++k) {
      int32_t quads = 0;
      ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(At(last, k).get(), &quads);
      EXPECT_EQ(quads, 1) << "the last page has one line";
      SLRectF rect{};
      ZUVI_DOC(PDAnnotGetRect)(At(last, k).get(), &rect);
      // The line's baseline is at 300 and its letters reach only a few points below, while the
      // first page's second line lies at 270. The limit of 290 separates the two.
      EXPECT_GT(std::min(rect.y1, rect.y2), 290.f) << "over \"Page N\", not the first page's second line";
    }
    // Closes this round's window before the next Open(). Clearing the controller afterwards lets
    // the framework's own TearDown() at the end find nothing left to close.
    TearDown();
    controller = nullptr;
  }
}

TEST_F(ReviewWindow, TenThousandLinesGiveOneMarkupOfTenThousandQuadsUndoneAsOneStep) {
  Open(ManyLinesFixture());
  Unlock();
  SelectAllText();
  Run("CommandAddTextMarkupHighlight");
  ASSERT_EQ(Count(0), 1);
  int32_t quads = 0;
  ZUVI_DOC(PDTextMarkupAnnotGetNumQuads)(At(0, 0).get(), &quads);
  // Every line keeps its own quad: neither the selection nor the markup may be cut off at some
  // smaller number.
  EXPECT_EQ(quads, kManyLines);
  SLRectF rect{};
  ZUVI_DOC(PDAnnotGetRect)(At(0, 0).get(), &rect);
  // From the last line near the bottom to the first near the top.
  EXPECT_LT(std::min(rect.y1, rect.y2), 60.f);
  EXPECT_GT(std::max(rect.y1, rect.y2), 12000.f);
  document->Undo();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Count(0), 0);
}

TEST_F(ReviewWindow, TheBaseCommandAndALockedDocumentCreateNothing) {
  Open(TextFixture());
  Unlock();
  SelectAllText();
  Run("CommandAddTextMarkupAnnotation");
  EXPECT_EQ(Count(0), 0) << "the base class has no subtype";
  // The text is still selected at this point, so it is the lock alone that stops the underline.
  document->LockDocument(kEditLock);
  pk::test::RunUntilIdle();
  Run("CommandAddTextMarkupUnderline");
  EXPECT_EQ(Count(0), 0) << "locked";
  EXPECT_FALSE(Command("CommandAddTextMarkupUnderline")->IsEnabled());
  document->UnlockDocument(kEditLock);
  pk::test::RunUntilIdle();
  // Runs without a new selection: neither the base command nor the refused underline may have used
  // it up, and the unlock must enable the command again.
  Run("CommandAddTextMarkupStrikeOut");
  ASSERT_EQ(Count(0), 1);
  uint32_t subtype = 0;
  ZUVI_DOC(PDAnnotGetSubtype)(At(0, 0).get(), &subtype);
  EXPECT_EQ(subtype, Atom("StrikeOut"));
}

TEST_F(ReviewWindow, HidingCommentsTogglesBitZeroAndAMarkupShowsThemAgain) {
  Open(TextFixture());
  Unlock();
  auto* showHide = dynamic_cast<UI::CommandShowHideAnnotations*>(Command("CommandShowHideAnnotations"));
  ASSERT_TRUE(showHide);
  // The on state means that comments are shown, the opposite of the hidden bit in the view state.
  EXPECT_TRUE(showHide->IsOnState());
  std::vector<unsigned> events;
  // The returned subscription is kept in a variable so that the handler stays attached for the
  // whole test. It is declared after the vector it writes to and so ends before it.
  auto subscription = view->SubscribeEvent_OnViewStateChanged([&](unsigned state) { events.push_back(state); });
  // The whole state is kept, not only bit zero, so the later comparisons also show that a toggle
  // leaves the other bits alone.
  const unsigned before = ViewState();
  SelectAllText();
  Run("CommandShowHideAnnotations");
  EXPECT_EQ(ViewState() & UI::kCommentsHiddenBit, UI::kCommentsHiddenBit);
  EXPECT_FALSE(showHide->IsOnState());
  // Hiding dropped the selection: select again, mark up, comments return.
  SelectAllText();
  EXPECT_TRUE(Markup("CommandAddTextMarkupHighlight")->isCommentsHidden());
  Run("CommandAddTextMarkupHighlight");
  EXPECT_EQ(Count(0), 1);
  EXPECT_EQ(ViewState(), before);
  EXPECT_TRUE(showHide->IsOnState());
  Run("CommandShowHideAnnotations");
  Run("CommandShowHideAnnotations");
  EXPECT_EQ(ViewState(), before);
  EXPECT_TRUE(showHide->IsOnState());
  // In order: the first hide, the markup that shows comments again, then the two toggles. The
  // hundred runs below add one event each, giving 104.
  EXPECT_EQ(events.size(), 4u) << "two toggles of ours and the markup's";
  for (int i = 0; i < 100; ++i) Run("CommandShowHideAnnotations");
  EXPECT_EQ(ViewState(), before) << "an even number of toggles";
  EXPECT_TRUE(showHide->IsOnState());
  EXPECT_EQ(events.size(), 104u);
}

TEST_F(ReviewWindow, TheCommandsRunAfterTheirWindowClosedDoNothing) {
  Open(TextFixture());
  Unlock();
  SelectAllText();
  // These references keep the commands alive after the window and its manager have gone, which is
  // the state under test.
  std::vector<ui::Ref<UI::CommandMac>> held;
  for (const char* name : {"CommandAddTextMarkupHighlight", "CommandShowHideAnnotations", "CommandPopupAnnotationChange",
                           "CommandShowHideReviewPanel"})
    held.emplace_back(Command(name));
  // A re-open queued as the window closes runs after it has gone.
  auto* review = dynamic_cast<UI::CommandShowHideReviewPanel*>(held[3].get());
  ASSERT_TRUE(review);
  // Only queues the work. The queue is not drained before the window closes, so the re-open runs
  // in the RunUntilIdle() that follows it.
  review->_asyncReOpenAnnotPopup();
  // Dropped before the shutdown, so that no reference of the test keeps the document or view alive
  // for the commands to find.
  view = nullptr;
  document = nullptr;
  controller->deinitialize();
  controller = nullptr;
  pk::test::RunUntilIdle();
  UI::PopupAnnotationChangeParam change;
  change.contents = u"late";
  for (const auto& command : held) {
    ASSERT_TRUE(command);
    // Called on the command itself, as there is no manager left to go through. The same parameter
    // goes to all four; it has contents but no pop-up context.
    EXPECT_NO_THROW(command->ExecuteCommandWithParam(&change)) << command->GetClass()->Name();
  }
  auto* markup = dynamic_cast<UI::CommandAddTextMarkupAnnotation*>(held[0].get());
  EXPECT_FALSE(markup->IsEnabled());
  // A zoom notice may also arrive late and must find no window without throwing.
  EXPECT_NO_THROW(review->OnZoomChanged(0, 2.0f));
  pk::test::RunUntilIdle();
}

TEST_F(ReviewWindow, HidingCommentsDropsTheSelection) {
  Open(TextFixture());
  Unlock();
  SelectAllText();
  // Checked first, since the final expectation would also hold if nothing had been selected at
  // all.
  ASSERT_TRUE(controller->PDFViewController()->getPfdViewSelectionController()->GetSelection());
  Run("CommandShowHideAnnotations");
  EXPECT_FALSE(controller->PDFViewController()->getPfdViewSelectionController()->GetSelection());
}

// A pop-up context of the tests' own that records what it is given.
class FakePopup : public SOImpl::CppPopupAnnotationContextBase<FakePopup> {
 public:
  // A getter that answers 1 here supplies nothing. The change command's path is carried by
  // GetContent, SetContent, HasPendingChanges and CommitChanges.
  int32_t GetDocument(BLDocument**) { return 1; }
  int32_t GetPageIndex(unsigned*) { return 1; }
  int32_t GetAnnotation(_PDAnnotRec**) { return 1; }
  int32_t GetAssociatedPopupAnnotation(_PDAnnotRec**) { return 1; }
  int32_t Compare(PopupAnnotationContext*, bool*) { return 1; }
  int32_t SetReadOnly(bool) { return 0; }
  int32_t IsReadOnly(bool*) { return 1; }
  int32_t GetCursorPosition(SLPointI*) { return 1; }
  int32_t GetOpacity(float*) { return 1; }
  int32_t GetColor(unsigned*) { return 1; }
  int32_t GetRect(SLRectF*) { return 1; }
  int32_t GetCreationDate(SLDateTime*) { return 1; }
  int32_t GetTitle(const wchar_t**) { return 1; }
  // An empty note is reported as a null pointer with a success code, so the caller has to treat
  // null as empty text.
  int32_t GetContent(const wchar_t** text) {
    *text = content.empty() ? nullptr : content.c_str();
    return 0;
  }
  int32_t SetCursorPosition(SLPointI) { return 0; }
  int32_t SetRect(SLRectF) { return 0; }
  int32_t SetContent(const wchar_t* text, unsigned length) {
    // Empty text is refused with 3 and leaves `sent` untouched. That is why the command must send
    // an emptied note as one zero character of length 1.
    if (!text || length == 0) return 3;
    sent.assign(text, length);
    pending = true;
    return 0;
  }
  int32_t HasPendingChanges(bool* out) {
    *out = pending;
    return 0;
  }
  // Succeeds only after SetContent accepted a text; otherwise it answers 2.
  int32_t CommitChanges() { return pending ? 0 : 2; }
  std::wstring content, sent;
  bool pending = false;
};

TEST_F(ReviewWindow, APopupChangeSendsOnlyNewTextAndAnEmptyNoteAsOneZeroCharacter) {
  Open(TextFixture());
  auto made = FakePopup::CreateInstance();
  auto* fake = static_cast<FakePopup*>(made.get());
  fake->content = L"same";
  UI::PopupAnnotationChangeParam param;
  // The cast picks the interface that the command's parameter holds; `fake` stays a plain pointer
  // to the same object for reading what was sent, and `made` keeps it alive.
  param.context = Ptr<PopupAnnotationContext>(static_cast<PopupAnnotationContext*>(made.get()));
  auto* change = dynamic_cast<UI::CommandPopupAnnotationChange*>(Command("CommandPopupAnnotationChange"));
  ASSERT_TRUE(change);
  EXPECT_FALSE(change->_doWithParam(nullptr));
  // A context without contents means that no change was asked for, which differs from contents
  // that are empty.
  EXPECT_FALSE(change->_doWithParam(&param)) << "no contents";
  param.contents = u"same";
  EXPECT_FALSE(change->_doWithParam(&param));
  EXPECT_TRUE(fake->sent.empty()) << "equal text changes nothing";
  param.contents = u"";
  // The document command applies the fake's change: it runs, whatever the
  // fake makes of it, and the command reports that it ran.
  const ui::Ref<ui::Object> ran = change->_doWithParam(&param);
  // If the command passed length 0, SetContent would refuse it and `sent` would still be empty.
  EXPECT_EQ(fake->sent, std::wstring(1, L'\0'));
  (void)ran;
  // A run through the manager never fails and answers nothing.
  Run("CommandPopupAnnotationChange", &param);
}

TEST_F(ReviewWindow, TheWalksPassOverLinksWidgetsAndPopupsAndWrapAround) {
  Open(AnnotFixture());
  // The model lists a note's pop-up with the note, not on the page.
  ASSERT_EQ(Count(0), 4);
  ASSERT_EQ(Count(2), 1);
  // A manager of the test's own, with no review panel behind it. It starts without a parent view
  // or document, so each step of setting it up can be checked.
  UI::AnnotsManager manager;
  manager.setParentView(controller->PDFViewController()->getPDFDocumentView());
  // The missing document is reported before the null context is looked at.
  EXPECT_THROW(manager.isAnnotExists(nullptr), ServiceObjectException) << "no document yet";
  manager.setDocumentIsLocked();
  EXPECT_TRUE(manager.getDocumentIsLocked()) << "no document counts as locked";
  manager.setDocumentWeak(SODetails::ServiceObjectWeakReference(document.get()));
  // Builds the context a pop-up would hand over: the page's index and the annotation, without a
  // check that the two belong together.
  auto context = [&](uint32_t page, int32_t index) {
    AnnotCommandContext c;
    c.pageIndex = page;
    c.annot = At(page, index);
    return c;
  };
  struct Case {
    const char* name;
    uint32_t page;
    int32_t index;
    bool forward;
    // Pages count from 0 here, so "page 2" in the names below is index 1.
    uint32_t foundPage;  // kNone: nothing found
    int32_t foundIndex;
  } cases[] = {
      {"widget forward finds the highlight", 0, 1, true, 0, 2},
      {"highlight forward finds the note", 0, 2, true, 0, 3},
      {"the note forward passes empty page 2", 0, 3, true, 2, 0},
      {"the underline forward wraps past the link and widget", 2, 0, true, 0, 2},
      {"the underline backward passes empty page 2", 2, 0, false, 0, 3},
      {"highlight backward passes widget and link and wraps", 0, 2, false, 2, 0},
      {"the link at index 0 of page 0 wraps at once", 0, 0, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AnnotCommandContext current = context(c.page, c.index);
    AnnotCommandContext found;
    if (c.forward)
      manager.nextAnnot(&current, &found);
    else
      manager.previousAnnot(&current, &found);
    // A walk writes its find into a fresh context. Going forward from the underline on page index
    // 2, it wraps to page 0, skips link 0 and widget 1 and stops at highlight 2.
    EXPECT_EQ(found.pageIndex, c.foundPage);
    if (c.foundPage != kNone) {
      ASSERT_TRUE(found.annot);
      // Equality is asked of the model, because two wrappers obtained separately need not hold the
      // same pointer.
      EXPECT_TRUE(ZUVI_DOC(PDAnnotEqual)(found.annot.get(), At(c.foundPage, c.foundIndex).get()));
    }
  }
  // Links, widgets and pop-ups are no reviewable class, yet exist.
  for (int32_t k = 0; k < 4; ++k) {
    const AnnotCommandContext c = context(0, k);
    EXPECT_TRUE(manager.isAnnotExists(&c)) << k;
  }
  const AnnotWrapper link = At(0, 0), highlight = At(0, 2);
  // An empty class marks an annotation that the walks pass over; a reviewable one has a name that
  // starts with a dot.
  EXPECT_EQ(manager.getAnnotClass(&link), "");
  EXPECT_EQ(manager.getAnnotClass(&highlight), ".highlight");
  EXPECT_TRUE(manager.isMarkup(&highlight));
  EXPECT_FALSE(manager.isMarkup(&link));
  const AnnotCommandContext elsewhere = context(2, 0);
  // The underline of page index 2, said to be on page 0. The search by page does not find it, so
  // it counts as not existing.
  AnnotCommandContext misplaced = elsewhere;
  misplaced.pageIndex = 0;
  EXPECT_FALSE(manager.isAnnotExists(&misplaced));
  // Names: the index, and 4294967295 for one not on its page.
  const AnnotCommandContext note = context(0, 3);
  EXPECT_EQ(manager.getUniqueAnnotName(&note), "3");
  // The not-found index 0xFFFFFFFF printed as a decimal number. It is not a usable name: looking
  // it up again throws.
  EXPECT_EQ(manager.getUniqueAnnotName(&misplaced), "4294967295");
  EXPECT_THROW(manager.findAnnot(0, "4294967295"), ServiceObjectException);
  // A name without leading digits reads as index 0, so it finds the link instead of failing.
  EXPECT_TRUE(ZUVI_DOC(PDAnnotEqual)(manager.findAnnot(0, "abc").get(), link.get()));
  EXPECT_TRUE(ZUVI_DOC(PDAnnotEqual)(manager.findAnnot(0, "3").get(), note.annot.get()));
  // The document has three pages, so page index 7 throws even though index 0 would be a valid
  // annotation name.
  EXPECT_THROW(manager.findAnnot(7, "0"), ServiceObjectException);
  EXPECT_TRUE(ZUVI_DOC(PDAnnotEqual)(manager.getAnnot(2, 0).get(), elsewhere.annot.get()));
}

TEST_F(ReviewWindow, AOneAnnotationDocumentAndTheLastOfAPageFindNothing) {
  const std::string one = wkt::WriteFile(
      "one.pdf", wkt::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>",
                                "<< /Type /Annot /Subtype /Link /Rect [60 60 90 90] >>"}));
  Open(one);
  UI::AnnotsManager manager;
  manager.setParentView(controller->PDFViewController()->getPDFDocumentView());
  manager.setDocumentWeak(SODetails::ServiceObjectWeakReference(document.get()));
  AnnotCommandContext square;
  square.pageIndex = 0;
  // The model lists the link first.
  square.annot = At(0, 1);
  uint32_t subtype = 0;
  ZUVI_DOC(PDAnnotGetSubtype)(square.annot.get(), &subtype);
  // Confirms the model's order first; with the link in its place, the walks below would start from
  // the wrong annotation.
  ASSERT_EQ(subtype, Atom("Square"));
  for (bool forward : {true, false}) {
    AnnotCommandContext found;
    // A value that neither walk could produce in a two-page document, so any write to the result
    // shows.
    found.pageIndex = 77;
    // Both walks skip the link, cross the empty second page and come round to the square itself,
    // which does not count as a find.
    forward ? manager.nextAnnot(&square, &found) : manager.previousAnnot(&square, &found);
    EXPECT_EQ(found.pageIndex, 77u) << "left as the caller left it";
    EXPECT_FALSE(found.annot);
  }
}

TEST_F(ReviewWindow, WhileLockedDeleteAndMarkupsDoNothingButNavigationRuns) {
  Open(AnnotFixture());
  // With no panel attached, the lock taken on open is still there, and the checks depend on it.
  ASSERT_EQ(Locked(), kEditLock);
  UI::AnnotsManager manager;
  AnnotCommandContext note;
  note.pageIndex = 0;
  note.annot = At(0, 3);
  // Without a parent view: the reply does nothing, navigation throws.
  EXPECT_NO_THROW(manager.addReply2FocusAnnot());
  // Caught by hand instead of with EXPECT_THROW because the code and message are checked too.
  try {
    manager.navigateToAnnot(&note);
    ADD_FAILURE() << "no throw";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
  }
  manager.setParentView(controller->PDFViewController()->getPDFDocumentView());
  manager.setDocumentWeak(SODetails::ServiceObjectWeakReference(document.get()));
  // Takes no argument: the state is read from the document, which is why the document has to be
  // set first.
  manager.setDocumentIsLocked();
  ASSERT_TRUE(manager.getDocumentIsLocked());
  manager.deleteAnnot(&note);
  manager.addTextMarkupHighlight();
  // Neither the delete nor the highlight went through: the page still has its link, widget,
  // highlight and note.
  EXPECT_EQ(Count(0), 4);
  // Moving to an annotation changes nothing in the document, so the lock does not hold it back.
  EXPECT_NO_THROW(manager.navigateToAnnot(&note));
  // The unlock reaches the manager through the document's event.
  Unlock();
  EXPECT_FALSE(manager.getDocumentIsLocked());
  manager.setColorTextMarkupCommands(kBlue);
  // The manager belongs to the test, yet the colour arrives at the window's own command, as the
  // two act on the same set of commands.
  EXPECT_EQ(Markup("CommandAddTextMarkupUnderline")->annotColor(), kBlue);
}

TEST_F(ReviewWindow, ZoomingWithoutAPopupNavigatesNowhereAndModeZeroKeepsTheStoredMode) {
  Open(TextFixture());
  auto* command = dynamic_cast<UI::CommandShowHideReviewPanel*>(Command("CommandShowHideReviewPanel"));
  ASSERT_TRUE(command);
  EXPECT_TRUE(command->IsEnabled());
  // Compared with the value found, not with a fixed number, so the test does not depend on the
  // command's starting mode.
  const int32_t mode = command->GetViewStateMode();
  command->SetViewStateMode(0);
  EXPECT_EQ(command->GetViewStateMode(), mode);
  command->SetViewStateMode(mode + 1);
  EXPECT_EQ(command->GetViewStateMode(), mode + 1);
  // No panel and no pop-up: nothing to re-open, nothing thrown.
  EXPECT_NO_THROW(command->OnZoomChanged(0, 2.0f));
  EXPECT_NO_THROW(command->_reOpenAnnotPopup());
}

// The panel in a window beside the document, bound to its controller as
// the window kit binds it.
class ReviewPanelWindow : public ReviewWindow {
 protected:
  void OpenWithPanel(const std::string& path) {
    RegisterReviewCommands();
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    // The panel is made and bound before the document opens, so that it receives the opening
    // notice. That notice is how it gets the document and releases the window's lock.
    panelController = UI::ReviewPanelController::Create();
    panel = panelController->panel();
    // GetView() supplies the view when panel() has none to give yet.
    if (!panel) panel = dynamic_cast<UI::CommentsReviewPanel*>(panelController->GetView());
    ASSERT_TRUE(panel);
    controller->getMainWindow()->ContentView()->AddSubview(panel);
    // The panel is given the render window, not the controller; it has to find the controller
    // through its main window. It must therefore already be in that window's content view.
    panel->SetPdfViewController(controller->PDFViewController()->RenderWindow().get());
    ASSERT_EQ(panel->pdfViewController(), controller->PDFViewController());
    ASSERT_EQ(controller->OpenDocument(path), 0);
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    document = controller->PDFViewController()->getDocumentWeak();
    ASSERT_TRUE(view && document);
    panel->setEnabledAllComponents(true);
  }
  // The panel leaves the window and is released before the base class closes the window and shuts
  // the controller down, the reverse of how they were joined.
  void TearDown() override {
    if (panel) panel->RemoveFromSuperview();
    panelController = nullptr;
    ReviewWindow::TearDown();
  }
  // Selecting the segment and then calling the handler imitates a click: the handler reads which
  // segment is selected. The drain lets the markup finish before the test counts.
  void Press(int segment) {
    panel->segmentControllAnnotStyle()->SetSelectedSegment(segment);
    panel->onPressSegmentedController(panel->segmentControllAnnotStyle());
    pk::test::RunUntilIdle();
  }
  ui::Ref<UI::ReviewPanelController> panelController;
  UI::CommentsReviewPanel* panel = nullptr;
};

TEST_F(ReviewPanelWindow, TheViewReleasesTheOpenLockAndEachPressAddsOneMarkup) {
  OpenWithPanel(TextFixture());
  // Nothing in this fixture calls Unlock(); the lock is gone through the panel alone.
  EXPECT_EQ(Locked(), 0u) << "the panel released the window's open lock";
  ASSERT_TRUE(panel->reviewManager());
  EXPECT_FALSE(panel->reviewManager()->editModeIsLocked());
  EXPECT_TRUE(panel->colorSegmentedController()->IsEnabled());
  EXPECT_TRUE(panel->lockUnlockEditButton()->IsHidden());
  pk::SegmentedControl* style = panel->segmentControllAnnotStyle();
  // Each segment shows the module's own image of its kind.
  const char* images[UI::kMarkupSegments] = {"revew-highlight", "revew-underline", "revew-strike"};
  for (int i = 0; i < UI::kMarkupSegments; ++i) {
    ASSERT_TRUE(pk::Image::ImageNamed(images[i])) << "the staged " << images[i] << " image";
    // The images are compared by pointer, so the control must hold the very image that the name
    // lookup returns.
    EXPECT_EQ(style->GetImage(i), pk::Image::ImageNamed(images[i]).get()) << i;
  }
  // The document is already unlocked here, so the missing selection is the only thing that keeps
  // the segments off.
  for (int i = 0; i < UI::kMarkupSegments; ++i) EXPECT_FALSE(style->IsEnabled(i)) << "no selection yet";
  SelectAllText();
  for (int i = 0; i < UI::kMarkupSegments; ++i) EXPECT_TRUE(style->IsEnabled(i)) << i;
  // A palette colour reaches the markup commands.
  panel->colorSegmentedController()->setNewColor(UI::MarkupPalette()[22].color);
  Press(UI::kHighlightSegment);
  EXPECT_EQ(style->SelectedSegment(), -1) << "the segment never stays selected";
  ASSERT_EQ(Count(0), 1);
  uint32_t colour = 0;
  ZUVI_DOC(PDAnnotGetColor)(At(0, 0).get(), &colour);
  EXPECT_EQ(colour & 0xFFFFFFu, UI::getPDColorValue(UI::MarkupPalette()[22].color) & 0xFFFFFFu);
  SelectAllText();
  Press(UI::kHighlightSegment);
  // Works because the segment is cleared after each press; the count shows that the second press
  // was not taken for a repeated state.
  EXPECT_EQ(Count(0), 2) << "the same segment again adds another";
  // A "Squiggly" state notice changes no segment.
  auto squiggly = ui::Ref<UI::_CmdATMA_OnSelChanged_Param>::Adopt(new UI::_CmdATMA_OnSelChanged_Param(Atom("Squiggly"), true));
  // The notice says "enabled", so a subtype wrongly matched to a segment would turn that segment
  // on. All three are off beforehand because the markup dropped the selection.
  panel->onCommandStateChangedEventHandler(squiggly.get());
  for (int i = 0; i < UI::kMarkupSegments; ++i) EXPECT_FALSE(style->IsEnabled(i)) << "selection gone";
  // Locked: a press adds nothing and still clears the segment.
  SelectAllText();
  // The argument means "unlocked", so false takes the edit lock and true, further down, releases
  // it.
  panel->_onPressLockUnlockEdit(false);
  EXPECT_EQ(Locked(), kEditLock);
  Press(UI::kUnderlineSegment);
  EXPECT_EQ(Count(0), 2);
  EXPECT_EQ(style->SelectedSegment(), -1);
  panel->_onPressLockUnlockEdit(true);
  EXPECT_EQ(Locked(), 0u);
}

TEST_F(ReviewPanelWindow, WhileASearchRunsThePressesAddNothingAndAfterItTheyMarkUpAgain) {
  // Enough pages to keep the search going while the three presses are made.
  constexpr int kPages = 60;
  OpenWithPanel(PagesFixture(kPages));
  SelectAllText();
  // The search panel holds the edit lock while its search runs, and gives
  // it back when the whole document was searched.
  bool searched = false;
  // Subscribed before the search starts, so the completion cannot be missed. The handler captures
  // locals by reference, and `done` ends with them.
  auto done = view->SubscribeEvent_OnSearchBuildCompleted([&] {
    searched = true;
    document->UnlockDocument(kEditLock);
  });
  document->LockDocument(kEditLock);
  pk::test::RunUntilIdle();
  const std::wstring word = L"Page";
  ASSERT_EQ(view->Search(word.c_str(), word.size(), false, kSearchForward), 0);
  // The Press() helper is not used because it drains the queue, which would let the search finish
  // and release the lock between presses.
  for (int segment = 0; segment < UI::kMarkupSegments; ++segment) {
    panel->segmentControllAnnotStyle()->SetSelectedSegment(segment);
    panel->onPressSegmentedController(panel->segmentControllAnnotStyle());
    EXPECT_EQ(panel->segmentControllAnnotStyle()->SelectedSegment(), -1);
  }
  // Guards the test's own premise: had the search already ended, the presses would not have been
  // made under the lock.
  ASSERT_FALSE(searched) << "the presses came after the search was over";
  // Runs events only until the handler has set the flag; the drain after it delivers the unlock to
  // the commands.
  ASSERT_TRUE(pk::test::ProcessUntil([&] { return searched; }));
  pk::test::RunUntilIdle();
  for (unsigned page = 0; page < kPages; ++page) ASSERT_EQ(Count(page), 0) << "page " << page + 1;
  EXPECT_EQ(Locked(), 0u);
  SelectAllText();
  Press(UI::kStrikeOutSegment);
  // The markup lands on the last page because a select-all ends there, at the caret.
  EXPECT_EQ(Count(kPages - 1), 1);
}

TEST_F(ReviewPanelWindow, DisablingTheComponentsLetsTheDocumentGo) {
  OpenWithPanel(TextFixture());
  // Disabling is more than greying out controls: the annotations manager also loses its document,
  // so it reports locked and its lookups throw.
  panel->setEnabledAllComponents(false);
  EXPECT_FALSE(panel->colorSegmentedController()->IsEnabled());
  UI::AnnotsManager* annots = panel->reviewManager()->annotsManager();
  EXPECT_TRUE(annots->getDocumentIsLocked()) << "no document counts as locked";
  EXPECT_THROW(annots->isAnnotExists(nullptr), ServiceObjectException);
}

}  // namespace

// The test environment is installed after the framework has taken its own arguments and before the
// first window is made, so this program has its own main.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
