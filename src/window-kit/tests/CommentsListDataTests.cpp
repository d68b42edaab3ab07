// The comments list's threads, rows and data source over real documents
// opened in an offscreen window: the tree each page gives, the notices a
// build sends, page updates, look-ups and titles, and builds that race
// with each other, with the main thread's reads and with a closing
// document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RunTool.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/ZUVI.h"
#include "pk/TestDriver.h"
#include "ui/CommentsListData.h"
#include "ui/LocalizedControls.h"

namespace {

using UI::CommentsListDataSource;
using UI::CommentsListNode;
using UI::kNoAnnotIndex;

// Texts as "<key>", or "(key)" once switched, so titles show which key
// they came from and when.
struct KeyLocalizer : UI::UiLocalizer {
  std::atomic<bool> second{false};
  std::optional<std::u16string> localizingNameForKey(const std::string& key) override {
    std::string text = second ? "(" + key + ")" : "<" + key + ">";
    return std::u16string(text.begin(), text.end());
  }
};

struct LocalizerScope {
  KeyLocalizer localizer;
  LocalizerScope() { UI::SetUiLocalizer(&localizer); }
  ~LocalizerScope() { UI::SetUiLocalizer(nullptr); }
};

// Records the data source's notices, on whichever thread they arrive.
struct Recorder : ui::Object {
  static const ui::Class* Cls() {
    auto record = [](const char* name) {
      return ui::Method{ui::Selector(name), "v@:", [](ui::Object* self, ui::Invocation& inv) {
                          auto* r = static_cast<Recorder*>(self);
                          std::string entry = inv.GetSelector().Name();
                          if (inv.Signature().NumberOfArguments() > 2 && inv.GetArgument(2).has_value())
                            entry += std::to_string(std::any_cast<int64_t>(inv.GetArgument(2)));
                          std::function<void(const std::string&)> hook;
                          {
                            std::lock_guard<std::mutex> hold(r->lock);
                            r->notices.push_back(entry);
                            hook = r->hook;
                          }
                          if (hook) hook(entry);
                        }};
    };
    static const ui::Class* cls = new ui::Class(
        "CommentsListRecorder", ui::Object::RootClass(),
        {record(UI::kOnUpdateItemsCommentsListDataStarted), record(UI::kOnUpdateItemsCommentsListDataFinished),
         record(UI::kOnReloadData), record(UI::kOnStartProgress), record(UI::kOnUpdateProgress),
         record(UI::kOnStopProgress)});
    return cls;
  }
  Recorder() : ui::Object(Cls()) {}
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(notices, {});
  }
  std::mutex lock;
  std::vector<std::string> notices;
  std::function<void(const std::string&)> hook;
};

std::string Annot(const std::string& subtype, const std::string& rect, const std::string& extra = "") {
  return "<< /Type /Annot /Subtype /" + subtype + " /Rect [" + rect + "] " + extra + " >>";
}

// A PDF of pages, each with the annotation objects given; objects are
// numbered after the catalog, the page tree and the pages, in order, and
// "@k" in an annotation names the k-th annotation of the whole file.
std::string AnnotatedPdf(const std::vector<std::vector<std::string>>& pages) {
  const size_t first = 3 + pages.size();
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids, annots;
  size_t next = first;
  std::vector<std::string> pageObjects;
  for (const auto& page : pages) {
    std::string refs;
    for (size_t k = 0; k < page.size(); ++k) refs += std::to_string(next++) + " 0 R ";
    pageObjects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + refs + "] >>");
  }
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  // The page tree's object comes second: the writer numbers from 1.
  for (auto& p : pageObjects) objects.push_back(p);
  for (const auto& page : pages)
    for (std::string annot : page) {
      for (size_t at; (at = annot.find('@')) != std::string::npos;) {
        size_t end = at + 1;
        while (end < annot.size() && isdigit(static_cast<unsigned char>(annot[end]))) ++end;
        const size_t k = std::stoul(annot.substr(at + 1, end - at - 1));
        annot.replace(at, end - at, std::to_string(first + k) + " 0 R");
      }
      objects.push_back(annot);
    }
  return wkt::WritePdf(objects);
}

// Replies are of the group kind: the document model lists those among the
// page's annotations (plain replies travel with what they answer).
std::string Note(const std::string& contents, const std::string& irt = "") {
  return Annot("Text", "10 10 30 30", "/Contents (" + contents + ")" + (irt.empty() ? "" : " /IRT " + irt + " /RT /Group"));
}

// The file of the thread cases, one page each. Annotation numbers (@k)
// run over the whole file.
std::string ThreadCasesPdf() {
  return AnnotatedPdf({
      {},                                                                     // 0: none
      {Annot("Link", "0 0 10 10")},                                           // 1: @0 links only
      {Note("a"), Note("b", "@1"), Note("c", "@2")},                          // 2: @1..@3  0->1->2
      {Note("d", "@5"), Note("e", "@6"), Note("f")},                          // 3: @4..@6  2->1->0
      {Note("g", "@9"), Note("h"), Note("i")},                                // 4: @7..@9  [2(0), 1]
      {Note("j", "@11"), Note("k"), Note("l", "@11")},                        // 5: @10..@12 1 with 0, 2
      {Note("m", "@1"), Note("n")},                                           // 6: @13, @14 reply to page 2
      {Annot("Link", "0 0 10 10"), Annot("Square", "1 1 5 5", "/IRT @15 /RT /Group"),    // 7: @15..@17
       Annot("Circle", "1 1 5 5", "/Contents (o)")},
      {Note("s", "@18"), Note("t", "@20"), Note("u", "@19"), Note("v")},      // 8: @18..@21 loops
      {Annot("Squiggly", "50 60 10 20", "/Contents (ab\\000cd)"),             // 9: @22..@25
       Annot("Highlight", "1 1 2 2", "/Contents (w) /IRT @22 /RT /Group"), Annot("Polygon", "1 1 2 2"),
       Annot("Popup", "1 1 2 2")},
  });
}

// A page's rows as "index(children...)" for comment rows.
std::string Shape(const UI::BaseNode* node) {
  std::string out;
  for (const auto& child : node->children()) {
    const auto* row = dynamic_cast<const CommentsListNode*>(child.get());
    if (!out.empty()) out += " ";
    out += row && row->isMarkupAnnotationNode() ? std::to_string(row->annotIndex()) : "?";
    if (!child->isLeaf()) out += "(" + Shape(child.get()) + ")";
  }
  return out;
}

// Every page row as "page: shape".
std::map<uint32_t, std::string> Pages(const CommentsListNode* root) {
  std::map<uint32_t, std::string> pages;
  for (const auto& child : root->children()) {
    const auto* page = dynamic_cast<const CommentsListNode*>(child.get());
    pages[page->currentPage()] = Shape(child.get());
  }
  return pages;
}

struct Opened {
  explicit Opened(const std::string& bytes) {
    path = wkt::WriteFile(::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".pdf"),
                          bytes);
    EXPECT_EQ(host.render->OpenDocumentSync(path), 0);
    // The window's first pages drawn before a build reads them: the
    // document model loading one page's annotations on two threads at
    // once is not what these tests are about.
    EXPECT_TRUE(host.Settle());
    source = CommentsListDataSource::initWithPdfViewController(host.controller.get());
    source->addObserver(&recorder);
  }
  ~Opened() { source->removeObserver(&recorder); }
  wkt::Host host;
  std::string path;
  std::shared_ptr<CommentsListDataSource> source;
  Recorder recorder;
};

TEST(CommentThreads, EachPageGivesItsThreadsAndLeavesOutWhatCannotBeListed) {
  LocalizerScope words;
  Opened doc(ThreadCasesPdf());
  const auto document = doc.host.controller->getDocumentWeak();
  ASSERT_TRUE(document);
  // Absent for no annotations, present and empty for links and popups alone.
  EXPECT_FALSE(UI::_CollectMarkupAnnotationFromPage(document, 0).has_value());
  const auto links = UI::_CollectMarkupAnnotationFromPage(document, 1);
  ASSERT_TRUE(links.has_value());
  EXPECT_TRUE(links->empty());

  // The document model drops, on reading, an in-reply-to that names
  // another page; an edit can still make one.
  auto annotOn = [&](unsigned pageIndex, int index) {
    _PDPageRec* raw = nullptr;
    document->GetPage(pageIndex, &raw);
    const ZUVI::Page page(raw, true);
    _PDAnnotRec* annot = nullptr;
    EXPECT_EQ(ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &annot), 0);
    return UI::AnnotWrapper(annot, true);
  };
  ASSERT_EQ(ZUVI_DOC(PDMarkupAnnotSetInReplyTo)(annotOn(6, 0).get(), annotOn(2, 0).get()), 0);

  doc.source->updateListDataTree(true);
  const std::map<uint32_t, std::string> expected{
      {2, "0(1(2))"},   // comment, reply, reply to the reply
      {3, "2(1(0))"},   // the same chain given backwards
      {4, "2(0) 1"},    // a thread takes the place of its first annotation
      {5, "1(0 2)"},    // replies before and after their comment, in placing order
      {6, "1"},         // the reply to another page's note is left out
      {7, "1 2"},       // the model reads a reply to a link as a comment
      {8, "0 3"},       // two mutual replies are listed nowhere; the model
                        // reads a self-reply as a comment
      {9, "0(1) 2"},    // the popup is no row
  };
  EXPECT_EQ(Pages(doc.source->rootNode().get()), expected);
}

TEST(CommentThreads, ReadersCutAtANullAndFallBackForUnknownSubtypes) {
  LocalizerScope words;
  Opened doc(ThreadCasesPdf());
  doc.source->updateListDataTree(true);
  const auto root = doc.source->rootNode();
  CommentsListNode* squiggly = root->getChildAtPage(9, 0);
  CommentsListNode* reply = root->getChildAtPage(9, 1);
  CommentsListNode* polygon = root->getChildAtPage(9, 2);
  ASSERT_TRUE(squiggly && reply && polygon);
  EXPECT_EQ(squiggly->contentString(), u"\u2028ab");
  EXPECT_EQ(squiggly->localizingCaptionKey(), "CommentsStickyNoteCaption");
  EXPECT_EQ(squiggly->title(), u"<CommentsStickyNoteCaption>\u2028ab");
  // A Highlight that replies is captioned as a reply.
  EXPECT_EQ(reply->localizingCaptionKey(), "CommentsReplyCaption");
  EXPECT_EQ(polygon->localizingCaptionKey(), "CommentsStickyNoteCaption");
  EXPECT_EQ(polygon->contentString(), u"\u2028");
  // The corners were stored swapped.
  EXPECT_EQ(squiggly->aRect(), (pk::Rect{{10, 20}, {40, 40}}));
  EXPECT_EQ(UI::_NodeImageByAnnotType(UI::_SubtypeAtom("Squiggly")), UI::kCommentsListNoteImage);
  EXPECT_EQ(UI::_NodeImageByAnnotType(UI::_SubtypeAtom("Polygon")), UI::kCommentsListNoteImage);
  EXPECT_EQ(UI::_NodeImageByAnnotType(UI::_SubtypeAtom("Square")), "comments-list-comment-rectangle");
  EXPECT_EQ(UI::_CaptionKeyByAnnotType(UI::_SubtypeAtom("Circle")), "CommentsOvalCaption");
  // Page rows: the caption, then ": n" counted from 1.
  const auto* page9 = dynamic_cast<CommentsListNode*>(root->getNodeByPageNumber(9));
  ASSERT_TRUE(page9);
  EXPECT_EQ(page9->title(), u"<CommentsPageCaption>: 10");
  EXPECT_EQ(page9->annotIndex(), kNoAnnotIndex);
  // The images drawn for the bundle.
  EXPECT_EQ(page9->icon(), pk::Image::ImageNamed(UI::kCommentsListPageImage).get());
  EXPECT_NE(page9->icon(), nullptr);
  EXPECT_EQ(squiggly->icon(), pk::Image::ImageNamed(UI::kCommentsListNoteImage).get());
  EXPECT_NE(squiggly->icon(), nullptr);
}

// Fontconfig's patterns, read for the stamps' captions, live until a tool
// exits: its leak report is not these tests' business.
const std::string kNoLeakReport = "ASAN_OPTIONS=detect_leaks=0 ";

// Rows compared with the document model's own table: every comment row's
// parent row is the annotation it replies to, its text is the
// annotation's contents and its caption its kind's (a reply's for a
// reply). Gives the number of rows compared.
int CompareRowsWithTable(Opened& doc) {
  doc.source->updateListDataTree(true);
  const auto run = orlo_test::RunTool(kNoLeakReport + std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump annot-table '" +
                                      doc.path + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  if (run.output.find('{') == std::string::npos) return 0;
  const auto table = nlohmann::json::parse(run.output.substr(run.output.find('{')));
  const auto root = doc.source->rootNode();
  int compared = 0;
  std::vector<std::pair<const UI::BaseNode*, uint32_t>> pending;
  for (const auto& page : root->children())
    for (const auto& row : page->children()) pending.emplace_back(row.get(), kNoAnnotIndex);
  while (!pending.empty()) {
    const auto [node, parent] = pending.back();
    pending.pop_back();
    const auto* row = dynamic_cast<const CommentsListNode*>(node);
    const auto& annot = table["pages"][row->currentPage()]["annots"][row->annotIndex()];
    if (parent == kNoAnnotIndex)
      EXPECT_TRUE(annot["inReplyTo"].is_null()) << annot.dump();
    else
      EXPECT_EQ(annot["inReplyTo"], parent) << annot.dump();
    const std::string contents = annot["contents"].is_string() ? annot["contents"].get<std::string>() : "";
    const std::u16string shown = row->contentString().substr(1);
    EXPECT_EQ(contents.substr(0, contents.find('\0')), std::string(shown.begin(), shown.end()));
    const std::string caption = parent == kNoAnnotIndex
                                    ? UI::_CaptionKeyByAnnotType(UI::_SubtypeAtom(annot["subtype"].get<std::string>()))
                                    : "CommentsReplyCaption";
    EXPECT_EQ(row->localizingCaptionKey().value_or(""), caption) << annot.dump();
    ++compared;
    for (const auto& child : node->children()) pending.emplace_back(child.get(), row->annotIndex());
  }
  return compared;
}

// The bytes of FILE after `zuvi-dump annots EDIT FILE OUT`: annotations
// added as the editor adds them.
std::string Edited(const std::string& bytes, const std::string& edit) {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string in = wkt::WriteFile(name + "-in.pdf", bytes);
  const std::string out = in.substr(0, in.size() - std::string("-in.pdf").size()) + "-out.pdf";
  const auto run = orlo_test::RunTool(kNoLeakReport + std::string(ORLO_STAGE_DIR) +
                                      "/bin/zuvi-dump annots " + edit + " '" + in + "' '" + out + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The thread cases; the notes and stamps the editor puts on a blank page
// (no reply among them); a caret added to every page of the thread cases,
// the pages with none or only a link getting a row of their own.
TEST(CommentThreads, RowsAgreeWithTheAnnotationTable) {
  LocalizerScope words;
  constexpr int kThreadRows = 21, kStampRows = 7, kPages = 10;
  const struct {
    const char* name;
    std::string bytes;
    int rows;
    int pageRows;
  } cases[] = {
      {"thread cases", ThreadCasesPdf(), kThreadRows, 8},
      {"--add-stamps", Edited(wkt::ColourPdf(400, 400, 1, 1, 1), "--add-stamps"), kStampRows, 1},
      {"--add-caret", Edited(ThreadCasesPdf(), "--add-caret"), kThreadRows + kPages, kPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    Opened doc(c.bytes);
    EXPECT_EQ(CompareRowsWithTable(doc), c.rows);
    EXPECT_EQ(int(doc.source->rootNode()->children().size()), c.pageRows);
  }
}

TEST(CommentsListNode, PageOfNoneIsABadParamAndSearchesGoDepthFirst) {
  try {
    CommentsListNode::initWithTitle(u"x", nullptr, 0, kNoAnnotIndex, {});
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"Bad param");
  }
  auto root = CommentsListNode::init();
  auto page = CommentsListNode::initWithTitle(u"p", nullptr, kNoAnnotIndex, 4, CommentsListNode::kNullRect);
  auto first = CommentsListNode::initWithTitle(u"a", nullptr, 0, 4, {});
  auto nested = CommentsListNode::initWithTitle(u"b", nullptr, 7, 4, {});
  auto later = CommentsListNode::initWithTitle(u"c", nullptr, 7, 4, {});
  first->addChild(nested.get());
  page->addChild(first.get());
  page->addChild(later.get());
  root->addChild(page.get());
  EXPECT_EQ(root->getChildAtPage(4, 7), nested.get());
  EXPECT_EQ(root->getChildAtPage(5, 7), nullptr);
  EXPECT_EQ(root->getChildAtPage(4, kNoAnnotIndex), nullptr);
  // Without a caption key the content alone is the title.
  later->setContentString(u"alone");
  later->localizeTitle();
  EXPECT_EQ(later->title(), u"alone");
}

// Squares: a text note's icon is built by the document model on first use,
// and that build does not expect two threads (the window's drawing and a
// list build) at once.
std::vector<std::vector<std::string>> Notes(const std::vector<int>& perPage) {
  std::vector<std::vector<std::string>> pages;
  for (int n : perPage) pages.emplace_back(size_t(n), Annot("Square", "10 10 30 30", "/Contents (x)"));
  return pages;
}

TEST(CommentsListDataSource, NoticesOfFullBuildsAndPageUpdates) {
  LocalizerScope words;
  Opened doc(AnnotatedPdf(Notes({0, 1, 0})));
  doc.source->updateListDataTree(false);
  EXPECT_TRUE(doc.recorder.Take().empty());
  EXPECT_EQ(doc.source->rootNode()->childrenCount(), 0u);

  doc.source->updateListDataTree(true);
  EXPECT_EQ(doc.recorder.Take(),
            (std::vector<std::string>{"onUpdateItemsCommentsListDataStarted", "onStartProgress:3", "onUpdateProgress:0",
                                      "onUpdateProgress:1", "onReloadData", "onUpdateProgress:2", "onStopProgress",
                                      "onUpdateItemsCommentsListDataFinished"}));
  const auto root = doc.source->rootNode();
  ASSERT_EQ(root->childrenCount(), 1u);
  const auto* page = dynamic_cast<CommentsListNode*>(root->childAtIndex(0));
  EXPECT_EQ(page->contentString(), u": 2");
  EXPECT_EQ(page->localizingCaptionKey(), "CommentsPageCaption");

  // A page index equal to the count: started and finished alone.
  doc.source->updateNodeOnPage(3);
  EXPECT_EQ(doc.recorder.Take(), (std::vector<std::string>{"onUpdateItemsCommentsListDataStarted",
                                                           "onUpdateItemsCommentsListDataFinished"}));
  // A page emptied of its comments loses its row.
  const auto document = doc.host.controller->getDocumentWeak();
  _PDPageRec* raw = nullptr;
  document->GetPage(1, &raw);
  const ZUVI::Page pdPage(raw, true);
  ASSERT_EQ(ZUVI_DOC(PDPageRemoveAnnotByIndex)(pdPage.get(), 0), 0);
  doc.source->updateNodeOnPage(1);
  EXPECT_EQ(doc.recorder.Take(), (std::vector<std::string>{"onUpdateItemsCommentsListDataStarted", "onReloadData",
                                                           "onUpdateItemsCommentsListDataFinished"}));
  EXPECT_EQ(doc.source->rootNode()->childrenCount(), 0u);
}

TEST(CommentsListDataSource, ACancelKeepsThePagesBeforeIt) {
  LocalizerScope words;
  Opened doc(AnnotatedPdf(Notes({1, 1, 1, 1, 2, 1, 1, 1, 1, 1})));
  doc.recorder.hook = [&](const std::string& notice) {
    if (notice == "onUpdateProgress:4") doc.source->setCancelUpdateItemsCommentsList(true);
  };
  doc.source->updateListDataTree(true);
  const auto notices = doc.recorder.Take();
  ASSERT_GE(notices.size(), 3u);
  EXPECT_EQ(notices[notices.size() - 3], "onUpdateProgress:4");
  EXPECT_EQ(notices[notices.size() - 2], "onStopProgress");
  EXPECT_EQ(notices.back(), "onUpdateItemsCommentsListDataFinished");
  EXPECT_EQ(Pages(doc.source->rootNode().get()),
            (std::map<uint32_t, std::string>{{0, "0"}, {1, "0"}, {2, "0"}, {3, "0"}}));
  // The next build clears the flag and lists everything.
  doc.recorder.hook = nullptr;
  doc.source->updateListDataTree(true);
  EXPECT_EQ(doc.source->rootNode()->childrenCount(), 10u);
}

TEST(CommentsListDataSource, LookUpsAnswerNothingForWhatIsNotThere) {
  LocalizerScope words;
  Opened doc(AnnotatedPdf(Notes({1, 1})));
  EXPECT_FALSE(doc.source->getAnnot(kNoAnnotIndex, 0));
  EXPECT_FALSE(doc.source->getAnnot(0, 2));
  EXPECT_FALSE(doc.source->getAnnot(5, 0));
  const UI::AnnotWrapper first = doc.source->getAnnot(0, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(doc.source->getAnnotIndex(first, 0), 0u);
  EXPECT_EQ(doc.source->getAnnotIndex(first, 1), kNoAnnotIndex);
  EXPECT_EQ(doc.source->getAnnotIndex({}, 0), kNoAnnotIndex);
  // No row yet: nothing changes.
  EXPECT_FALSE(doc.source->setContextForAnnot(first.get(), 0));

  doc.source->updateListDataTree(true);
  ASSERT_EQ(ZUVI_DOC(PDAnnotSetContents)(first.get(), L"new", 3), 0);
  EXPECT_TRUE(doc.source->setContextForAnnot(first.get(), 0));
  EXPECT_EQ(doc.source->rootNode()->getChildAtPage(0, 0)->title(), u"<CommentsRectangleCaption>\u2028new");
}

TEST(CommentsListDataSource, ResetTitlesRetitlesCommentsAndLocalizeEveryRow) {
  LocalizerScope words;
  Opened doc(AnnotatedPdf(Notes({1})));
  doc.source->updateListDataTree(true);
  const auto root = doc.source->rootNode();
  words.localizer.second = true;
  {
    std::lock_guard<std::recursive_mutex> hold(doc.source->accessToBaseLock());
    doc.source->resetTitles();
  }
  EXPECT_EQ(root->childAtIndex(0)->title(), u"<CommentsPageCaption>: 1");
  EXPECT_EQ(root->getChildAtPage(0, 0)->title(), u"(CommentsRectangleCaption)\u2028x");
  doc.source->localize();
  EXPECT_EQ(root->childAtIndex(0)->title(), u"(CommentsPageCaption): 1");
}

TEST(CommentsListDataSourceBadInput, ManyAnnotationsDeepChainsAndHugeContents) {
  LocalizerScope words;
  std::vector<std::string> many(10000, Note("x"));
  std::vector<std::string> chain;
  // Each replies to the next: the chain is placed from its far end.
  constexpr int kDepth = 1000;
  for (int i = 0; i < kDepth - 1; ++i) chain.push_back(Note("c", "@" + std::to_string(10000 + i + 1)));
  chain.push_back(Note("root"));
  const std::string huge(1 << 20, 'z');
  // Blank pages first: the window draws those, not the heavy ones.
  Opened doc(AnnotatedPdf({{}, {}, {}, many, chain, {Note(huge)}}));
  doc.source->updateListDataTree(true);
  const auto root = doc.source->rootNode();
  ASSERT_EQ(root->childrenCount(), 3u);
  EXPECT_EQ(root->childAtIndex(0)->childrenCount(), 10000u);
  const UI::BaseNode* node = root->childAtIndex(1);
  int depth = 0;
  while (!node->isLeaf()) {
    node = node->childAtIndex(0);
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(root->getChildAtPage(5, 0)->contentString().size(), huge.size() + 1);
}

// Builds and page updates on workers while the main thread reads the tree
// and the document goes: nothing waits on the main thread, nothing races.
TEST(CommentsListDataSourceThreads, OverlappingBuildsReadsAndAForgottenDocument) {
  LocalizerScope words;
  Opened doc(AnnotatedPdf(Notes({3, 2, 0, 4, 1, 2, 3, 1})));
  std::vector<std::thread> workers;
  workers.emplace_back([source = doc.source] { source->updateListDataTree(true); });
  for (int i = 0; i < 100; ++i)
    workers.emplace_back([source = doc.source, i] { source->updateNodeOnPage(uint32_t(i % 9)); });
  workers.emplace_back([source = doc.source] { source->updateListDataTree(true); });
  // The outline view's questions, meanwhile, on this thread.
  for (int i = 0; i < 200; ++i) {
    const long pages = doc.source->NumberOfChildrenOfItem(nullptr, nullptr);
    for (long p = 0; p < pages; ++p)
      if (ui::Object* page = doc.source->ChildOfItem(nullptr, p, nullptr))
        (void)doc.source->ObjectValueForTableColumnByItem(nullptr, nullptr, page);
  }
  for (auto& w : workers) w.join();
  const auto notices = doc.recorder.Take();
  const auto started = std::count(notices.begin(), notices.end(), "onUpdateItemsCommentsListDataStarted");
  const auto finished = std::count(notices.begin(), notices.end(), "onUpdateItemsCommentsListDataFinished");
  EXPECT_EQ(started, 102);
  EXPECT_EQ(finished, 102);
  EXPECT_EQ(Pages(doc.source->rootNode().get()).size(), 7u);

  // The document forgotten mid-build, and closed under a running build.
  std::thread late([source = doc.source] { source->updateListDataTree(true); });
  doc.source->forgetDocument();
  late.join();
  std::thread closing([source = doc.source] { source->updateListDataTree(true); });
  doc.host.render->CloseDocument(false);
  closing.join();
  EXPECT_EQ(doc.recorder.Take().back(), "onUpdateItemsCommentsListDataFinished");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wkt::InstallEnvironment();
  return RUN_ALL_TESTS();
}
