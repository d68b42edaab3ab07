// The results tree: snippets cut from the page text around each match, the
// row nodes that are refused, page nodes kept in page order, retitling in
// another language, and a chosen row selecting its match in the document.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SearchResults.h"
#include "WindowKitTestSupport.h"
#include "pk/TestDriver.h"
#include "ui/LocalizedControls.h"

namespace {

// Checks the results tree against real PDF files opened in a window host. The fixtures run the
// document view's own search until it reports completion and collect the matches. Those go to the
// snippet maker, the page node builder or the row node factory, and the titles, ranges and child
// order that come back are compared with known page text. Page numbers are zero-based throughout,
// while titles count from one.
const std::string kSnippets = std::string(FIND_PANEL_DATA) + "/snippets.pdf";
constexpr int kRounds = 4000;

class ResultsTree : public testing::Test {
 protected:
  // A failed ASSERT here makes the framework skip the test body, so the tests use host_ without
  // checking it.
  void SetUp() override {
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(kSnippets), 0);
    ASSERT_TRUE(host_->Settle());
  }
  // The host goes first, then the loop runs until idle, so work left over from closing is done
  // before the next test.
  void TearDown() override {
    host_.reset();
    pk::test::RunUntilIdle();
  }

  // The matches of a search through the document view, in the order found.
  std::vector<UI::Search::MatchPtr> Find(const std::wstring& text) {
    std::vector<UI::Search::MatchPtr> found;
    auto view = host_->render->GetDocumentViewWeak();
    bool done = false;
    // Declared after found and done, so it is destroyed before them; the handlers hold both by
    // reference.
    SOEvent::Subscriptions subs;
    subs += view->SubscribeEvent_OnSearchMatchFound(
        [&](BLSearchMatch* m) { found.push_back(std::make_shared<UI::Search::Match>(m)); });
    subs += view->SubscribeEvent_OnSearchBuildCompleted([&] { done = true; });
    // Started only once both handlers are in place, so no match or completion can be missed.
    view->Search(text.c_str(), text.size(), false, kSearchForward);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. If the rounds run
    // out, the matches found so far are still returned.
    EXPECT_TRUE(pk::test::ProcessUntil([&] { return done; }, kRounds));
    // Callers use the matches after this reset, so a Match has to stay usable once the search is
    // over.
    view->SearchReset();
    return found;
  }
  // Reopens the match's page by its index and passes iterators for its two ends, which are the
  // limits the snippet may not cross.
  UI::Search::Snippet SnippetOf(const UI::Search::Match& match) {
    _PDDocRec* doc = nullptr;
    host_->render->GetDocumentWeak()->GetPDDoc(&doc);
    ZUVI::Page page = ZUVI::CharIteratorSupport::GetPageByIndex(doc, match.GetOwnerPageNumber());
    return UI::Search::MakeSnippet(ZUVI::CharIteratorFactory::CreateBeginPage(page.get()),
                                   ZUVI::CharIteratorFactory::CreateEndPage(page.get()), match);
  }

  std::unique_ptr<wkt::Host> host_;
};

TEST_F(ResultsTree, SnippetsRunFromTheWordBeforeToTheWordAfterWithinThePage) {
  struct Case {
    const wchar_t* text;
    uint32_t page;
    std::u16string title;
    // Both count characters of the title, not of the page: in "big pineapple tart" the match
    // "eapp" starts at 7, after "big " (4) and "pin" (3).
    uint32_t location, length;
  };
  const Case cases[] = {
      // At the page start: nothing before, the range starts at 0.
      {L"apple", 0, u"apple pie", 0, 5},
      // Inside a word: from the word before, only the matched characters.
      {L"eapp", 1, u"big pineapple tart", 7, 4},
      // The text model reads the line end as a space: the snippet ends at
      // the end of the first word of the next line.
      {L"two", 2, u"one two three", 4, 3},
  };
  for (const Case& c : cases) {
    UI::Search::MatchPtr match;
    // Keeps the first match on the wanted page, as the same text may also occur on other pages.
    for (const auto& m : Find(c.text))
      if (!match && m->GetOwnerPageNumber() == c.page) match = m;
    ASSERT_TRUE(match) << c.page;
    const UI::Search::Snippet s = SnippetOf(*match);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.range.location, c.location) << c.page;
    EXPECT_EQ(s.range.length, c.length) << c.page;
  }
}

TEST_F(ResultsTree, TwoMatchesOnAPageGiveTwoRowsInOrder) {
  const auto found = Find(L"kiwi");
  ASSERT_EQ(found.size(), 2u);
  UI::Search::MatchQueue queue(found.begin(), found.end());
  // The last argument is asked whether to stop; answering false lets the build run to its end.
  ui::Ref<UI::BasePageNode> node =
      UI::BuildPageNode(3, queue, host_->render->GetDocumentWeak().get(), [] { return false; });
  ASSERT_TRUE(node);
  EXPECT_EQ(node->title(), u"Page 4");
  EXPECT_EQ(node->currentPage(), 3u);
  ASSERT_EQ(node->childrenCount(), 2u);
  // The cast is unchecked and relies on a page node built from matches having only
  // SearchResultNode children.
  auto* first = static_cast<UI::SearchResultNode*>(node->childAtIndex(0));
  auto* second = static_cast<UI::SearchResultNode*>(node->childAtIndex(1));
  EXPECT_EQ(first->title(), u"kiwi and");
  EXPECT_EQ(first->range().location, 0u);
  EXPECT_EQ(second->title(), u"and kiwi");
  EXPECT_EQ(second->range().location, 4u);
  EXPECT_EQ(second->range().length, 4u);
  // Stopped before it began: no node. A bad page or no matches: an error.
  EXPECT_FALSE(UI::BuildPageNode(3, queue, host_->render->GetDocumentWeak().get(), [] { return true; }));
  // Each call spoils one argument and keeps the others usable, so the exception can only come from
  // that one. The empty stop function is not the cause: the long-page test builds a node with it.
  EXPECT_THROW(UI::BuildPageNode(UI::Search::kNoPage, queue, host_->render->GetDocumentWeak().get(), {}),
               ServiceObjectException);
  EXPECT_THROW(UI::BuildPageNode(3, {}, host_->render->GetDocumentWeak().get(), {}), ServiceObjectException);
  EXPECT_THROW(UI::BuildPageNode(3, queue, nullptr, {}), ServiceObjectException);
  EXPECT_THROW(UI::Search::Match(nullptr), ServiceObjectException);
}

// A refused row comes back as a null reference, not as an exception like those of BuildPageNode.
// The first case is the accepted one, and each later case changes a single argument of it.
// Location 0 is valid, but length 0 is not, as it would mark no characters.
TEST_F(ResultsTree, RowNodesRefuseWhatCannotShowAMatch) {
  const auto found = Find(L"kiwi");
  ASSERT_FALSE(found.empty());
  const UI::Search::MatchPtr m = found[0];
  struct Case {
    UI::Search::MatchPtr match;
    std::u16string title;
    UI::Search::Range range;
    bool made;
  };
  const Case cases[] = {
      {m, u"kiwi and", {0, 4}, true},
      {nullptr, u"kiwi and", {0, 4}, false},
      {m, u"", {0, 4}, false},
      {m, u"kiwi and", {UI::Search::kNotFound, 4}, false},
      {m, u"kiwi and", {0, 0}, false},
      {m, u"kiwi and", {0, UI::Search::kNotFound}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bool(UI::SearchResultNode::initWithMatch(c.match, c.title, c.range)), c.made)
        << (c.match ? "match" : "none") << " location " << c.range.location << " length " << c.range.length;
}

// A second interface language for the page caption.
class GermanCaptions : public UI::UiLocalizer {
 public:
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    // The one key the page title asks for; other keys get no translation from here.
    if (key == "CommentsPageCaption") return u"Seite";
    return std::nullopt;
  }
};

TEST_F(ResultsTree, PageNodesStayInPageOrderAndRetitleWithoutTouchingTheRows) {
  UI::SearchDataSource source;
  auto page = [](uint32_t n) { return UI::BasePageNode::initWithTitle(UI::PageNodeTitle(n), nullptr, n); };
  auto seven = page(7), two = page(2), five = page(5), secondFive = page(5);
  const auto found = Find(L"kiwi");
  ASSERT_FALSE(found.empty());
  auto row = UI::SearchResultNode::initWithMatch(found[0], u"kiwi and", {0, 4});
  five->addChild(row.get());
  // Inserted as 7, 2, 5, 5 to show that the source does the sorting.
  for (UI::BasePageNode* n : {seven.get(), two.get(), five.get(), secondFive.get()}) source.insertPageNode(n);
  source.insertPageNode(nullptr);
  std::vector<UI::BaseNode*> order;
  for (long i = 0; i < source.NumberOfChildrenOfItem(nullptr, nullptr); ++i)
    order.push_back(static_cast<UI::BaseNode*>(source.ChildOfItem(nullptr, i, nullptr)));
  // A second node for page 5 is neither merged nor refused; it lands in front of the one already
  // there.
  EXPECT_EQ(order, (std::vector<UI::BaseNode*>{two.get(), secondFive.get(), five.get(), seven.get()}));
  EXPECT_TRUE(source.IsItemExpandable(nullptr, five.get()));
  EXPECT_FALSE(source.IsItemExpandable(nullptr, seven.get()));
  EXPECT_EQ(source.ObjectValueForTableColumnByItem(nullptr, nullptr, seven.get()), u"Page 8");
  // A null item has no text here, although in the child calls above null stands for the root.
  EXPECT_EQ(source.ObjectValueForTableColumnByItem(nullptr, nullptr, nullptr), u"");

  GermanCaptions german;
  UI::SetUiLocalizer(&german);
  source.localizePageNodeTitles();
  // Taken back before german goes out of scope, since the localizer is held by pointer.
  UI::SetUiLocalizer(nullptr);
  // The caption is built anew from the stored page number: 7 gives "Seite 8". The row keeps its
  // title because that is text from the document.
  EXPECT_EQ(seven->title(), u"Seite 8");
  EXPECT_EQ(five->title(), u"Seite 6");
  EXPECT_EQ(row->title(), u"kiwi and");

  // The argument is a page number, not a position: with four nodes the positions end at 3, yet the
  // node of page 7 goes.
  source.removePageNodeAt(7);
  EXPECT_EQ(source.NumberOfChildrenOfItem(nullptr, nullptr), 3);
  // A new root leaves the old one to its taker.
  ui::Ref<UI::BasePageNode> old = source.rootNode();
  // Puts a fresh root in place instead of emptying the current one, so the reference taken above
  // still has its three children.
  source.reInitRoot();
  EXPECT_EQ(source.NumberOfChildrenOfItem(nullptr, nullptr), 0);
  EXPECT_EQ(old->childrenCount(), 3u);
}

}  // namespace

namespace {

// A long page without a space: the snippet spans the page.
class ResultsTreeBadInput : public testing::Test {
 protected:
  void Open(const std::string& path) {
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(path), 0);
    ASSERT_TRUE(host_->Settle());
  }
  void TearDown() override {
    host_.reset();
    pk::test::RunUntilIdle();
  }
  std::vector<UI::Search::MatchPtr> Find(const std::wstring& text) {
    std::vector<UI::Search::MatchPtr> found;
    auto view = host_->render->GetDocumentViewWeak();
    bool done = false;
    SOEvent::Subscriptions subs;
    subs += view->SubscribeEvent_OnSearchMatchFound(
        [&](BLSearchMatch* m) { found.push_back(std::make_shared<UI::Search::Match>(m)); });
    subs += view->SubscribeEvent_OnSearchBuildCompleted([&] { done = true; });
    view->Search(text.c_str(), text.size(), false, kSearchForward);
    // Ten times the rounds of the other fixture, as the page searched here is far longer.
    EXPECT_TRUE(pk::test::ProcessUntil([&] { return done; }, 40000));
    view->SearchReset();
    return found;
  }
  std::unique_ptr<wkt::Host> host_;
};

TEST_F(ResultsTreeBadInput, APageOfAHundredThousandCharactersWithoutASpace) {
  constexpr size_t kChars = 100000;
  std::string text(kChars, 'x');
  // Six characters replace six, so the length stays 100000 and the match starts at exactly 50000.
  text.replace(kChars / 2, 6, "needle");
  // One string on a single line, because a line end would be read as a space and cut the snippet
  // short.
  const std::string content = "BT /F1 1 Tf 0 10 Td (" + text + ") Tj ET";
  Open(wkt::WriteFile("spaceless.pdf", wkt::TwoPagePdf(612, 792, content, "BT ET")));
  const auto found = Find(L"needle");
  ASSERT_EQ(found.size(), 1u);
  UI::Search::MatchQueue queue(found.begin(), found.end());
  ui::Ref<UI::BasePageNode> node = UI::BuildPageNode(0, queue, host_->render->GetDocumentWeak().get(), {});
  ASSERT_TRUE(node);
  ASSERT_EQ(node->childrenCount(), 1u);
  auto* row = static_cast<UI::SearchResultNode*>(node->childAtIndex(0));
  // With no space on either side, the word search runs to both page ends and the title is the
  // whole page.
  EXPECT_EQ(row->title().size(), kChars);
  EXPECT_EQ(row->range().location, kChars / 2);
  EXPECT_EQ(row->range().length, 6u);
}

}  // namespace
