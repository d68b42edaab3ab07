// The bookmark tree model over real documents: the mirrored tree against
// zuvi-dump's listing, ids, colours and styles, following a bookmark, Reset,
// a failing table call, and outlines that are empty, very deep, very wide or
// circular.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BookmarkPanel.h"
#include "BookmarkTreeModel.h"
#include "WindowKitTestSupport.h"
#include "ui/WindowKitSupport.h"

namespace {

const std::string kOutline = std::string(OUTLINE_PANEL_DATA) + "/outline.pdf";
const std::string kZuviDump = std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump";

// Returns what the command wrote to standard output, or an empty string if the pipe cannot be
// opened. The exit status is not looked at; a caller parsing JSON notices an empty result because
// the parse throws.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// What the window's controller is asked: the actions and destinations, by
// the page a destination names.
class Recorder : public UI::BookmarkViewController {
 public:
  explicit Recorder(UI::PageRenderWindow* render) : render_(render) {}
  SODetails::BasicServiceObjectPtr<BLDocument> getDocumentWeak() const override {
    // A recorder made without a window answers with a null document, which the wrapper turns into
    // a model that has nothing to mirror.
    return render_ ? render_->GetDocumentWeak() : SODetails::BasicServiceObjectPtr<BLDocument>();
  }
  // The pointers are kept only to be counted. They come from handles local to the click, so they
  // must not be dereferenced afterwards.
  void executeAction(_PDActionRec* action) override { actions.push_back(action); }
  void goToDestination(_PDDestRec* destination) override { destinations.push_back(destination); }
  std::vector<_PDActionRec*> actions;
  std::vector<_PDDestRec*> destinations;

 private:
  UI::PageRenderWindow* render_;
};

// One row of the built view: its depth, title and id.
struct Row {
  int depth;
  std::string title;
  std::string uid;
  // Null when the node is not a BookmarksViewNode. Otherwise a borrowed pointer, good only while
  // the test holds the root it was flattened from.
  UI::BookmarksViewNode* node;
};

// Lists the rows in pre-order with a stack instead of recursion, so the order matches the one in
// which the model gives out ids. The root itself is not a row, and its children have depth 1.
std::vector<Row> Flatten(UI::BaseNode* root) {
  std::vector<Row> rows;
  std::vector<std::pair<UI::BaseNode*, int>> pending;
  // Pushes children last to first so that the first is popped first. With children A and B, B is
  // pushed and then A; A is popped and its own children go on top of B. The test before the
  // decrement makes the unsigned index end properly, also for zero children.
  for (size_t i = root->childrenCount(); i-- > 0;) pending.emplace_back(root->childAtIndex(i), 1);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    auto* view = dynamic_cast<UI::BookmarksViewNode*>(node);
    std::u16string t = node->title();
    // Takes one byte per UTF-16 unit, which is enough for the ASCII titles the tests compare.
    rows.push_back({depth, std::string(t.begin(), t.end()), view ? view->uid() : "", view});
    for (size_t i = node->childrenCount(); i-- > 0;) pending.emplace_back(node->childAtIndex(i), depth + 1);
  }
  return rows;
}

class BookmarkModel : public testing::Test {
 protected:
  // The document has to be open before SetDocument, which asks the controller for it right then. A
  // failed assertion here leaves only this function, not the test that called it.
  void Open(const std::string& path) {
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(path), 0);
    recorder_ = std::make_shared<Recorder>(host_->render.get());
    wraper_.setViewController(recorder_);
    wraper_.SetDocument();
  }
  // A new empty root filled by the wrapper; the root it hands back.
  ui::Ref<UI::BaseNode> Build() {
    ui::Ref<UI::BaseNode> root(UI::BookmarksViewNode::initWithTitle(u"", nullptr).get());
    return wraper_.RebuildModel(root.get());
  }
  void TearDown() override {
    // The model and its bookmark handles go before the host that opened the document. Calling this
    // twice is harmless, which lets a test use it between documents and the framework run it again
    // at the end.
    wraper_.Reset();
    host_.reset();
  }
  std::unique_ptr<wkt::Host> host_;
  std::shared_ptr<Recorder> recorder_;
  UI::BookmarkTreeModelWraper wraper_;
};

TEST_F(BookmarkModel, TheTreeIsZuviDumpsOutlineWithIdsInDepthFirstPreOrder) {
  Open(kOutline);
  ui::Ref<UI::BaseNode> root = Build();
  const std::vector<Row> rows = Flatten(root.get());
  // An independent listing of the same file serves as the expected value, so depths, titles and
  // open states are not written out here.
  const auto dump = nlohmann::json::parse(RunCommand("'" + kZuviDump + "' outline '" + kOutline + "'"));
  const auto& items = dump.at("items");
  // Fatal on purpose: the loop below indexes both lists by the same i.
  ASSERT_EQ(rows.size(), items.size());
  ASSERT_EQ(rows.size(), 9u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].depth, items[i].at("depth").get<int>());
    EXPECT_EQ(rows[i].title, items[i].at("title").get<std::string>());
    // Rows are in pre-order and a new model counts from zero, so the index is the number in the
    // id: b0 for the first row, b8 for the ninth.
    EXPECT_EQ(rows[i].uid, "b" + std::to_string(i));
    // Only an item with children carries its open state.
    const bool hasChildren = rows[i].node->childrenCount() > 0;
    EXPECT_EQ(rows[i].node->isExpanded(), hasChildren && items[i].at("open").get<bool>());
  }
  EXPECT_EQ(wraper_.model()->mirroredCount(), 9u);
}

TEST_F(BookmarkModel, ColoursAndStylesBecomeTextAttributes) {
  Open(kOutline);
  ui::Ref<UI::BaseNode> root = Build();
  const std::vector<Row> rows = Flatten(root.get());
  ASSERT_EQ(rows.size(), 9u);
  // Chapter One: /C [1 0 0], /F 2.
  const auto& one = rows[0].node->attrDictionary();
  ASSERT_TRUE(one && one->foregroundColor);
  EXPECT_DOUBLE_EQ(one->foregroundColor->red, 1.0);
  EXPECT_DOUBLE_EQ(one->foregroundColor->green, 0.0);
  EXPECT_DOUBLE_EQ(one->foregroundColor->blue, 0.0);
  EXPECT_DOUBLE_EQ(one->foregroundColor->alpha, 1.0);
  ASSERT_TRUE(one->font);
  // Masked because the base font may carry other traits; just bold and italic are compared.
  EXPECT_EQ(one->font->Traits() & (pk::kBoldFontMask | pk::kItalicFontMask), pk::kBoldFontMask);
  // Section 1.1: neither.
  const auto& plain = rows[1].node->attrDictionary();
  // The attributes object exists even for an unstyled bookmark; it is the two members inside that
  // stay empty.
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->foregroundColor);
  EXPECT_FALSE(plain->font);
  // Chapter Two: /C [0 0 1], /F 3.
  const auto& two = rows[4].node->attrDictionary();
  ASSERT_TRUE(two && two->font && two->foregroundColor);
  // Flags 3 is 1 for italic plus 2 for bold, so both traits have to be added to the one font.
  EXPECT_EQ(two->font->Traits() & (pk::kBoldFontMask | pk::kItalicFontMask),
            pk::kBoldFontMask | pk::kItalicFontMask);
  EXPECT_EQ(two->font->PointSize(), UI::ImageAndTextCell::kSmallSystemFontSize);
  EXPECT_DOUBLE_EQ(two->foregroundColor->blue, 1.0);
}

TEST_F(BookmarkModel, FollowingPrefersTheActionThenTheDestinationAndIgnoresUnknownIds) {
  Open(kOutline);
  ui::Ref<UI::BaseNode> root = Build();
  const std::vector<Row> rows = Flatten(root.get());
  ASSERT_EQ(rows.size(), 9u);
  // Expected calls for one click. Row 1 has only a destination, row 6 has both and must report the
  // action alone, row 7 has only an action, and row 8 has neither and must report nothing.
  struct Case {
    size_t row;
    size_t actions, destinations;
  } cases[] = {{1, 0, 1}, {6, 1, 0}, {7, 1, 0}, {8, 0, 0}};
  ASSERT_EQ(rows[6].title, "Both Targets");
  ASSERT_EQ(rows[7].title, "Action Only");
  ASSERT_EQ(rows[8].title, "No Target");
  for (const Case& c : cases) {
    SCOPED_TRACE(rows[c.row].title);
    // Cleared for each case so that the sizes below count a single click.
    recorder_->actions.clear();
    recorder_->destinations.clear();
    wraper_.TreeItemClickInternal(rows[c.row].node);
    EXPECT_EQ(recorder_->actions.size(), c.actions);
    EXPECT_EQ(recorder_->destinations.size(), c.destinations);
  }
  recorder_->actions.clear();
  recorder_->destinations.clear();
  // A node of no id or an unknown one, and no node at all.
  ui::Ref<UI::BookmarksViewNode> stranger = UI::BookmarksViewNode::initWithTitle(u"x", nullptr);
  wraper_.TreeItemClickInternal(stranger.get());
  // With an id set, the click passes the empty-uid check and reaches the map, where b999 is
  // unknown as only b0 to b8 were given out.
  stranger->setUid("b999");
  wraper_.TreeItemClickInternal(stranger.get());
  wraper_.TreeItemClickInternal(nullptr);
  // The root was made by Build without a uid, so clicking it stops at the same check as the
  // stranger did at first.
  wraper_.TreeItemClickInternal(root.get());
  EXPECT_TRUE(recorder_->actions.empty());
  EXPECT_TRUE(recorder_->destinations.empty());
  EXPECT_FALSE(wraper_.model()->GetDestinationById(L"b999"));
  // Here b1 is a known id whose bookmark has no action, so the empty handle comes from the
  // document and not from a failed lookup.
  EXPECT_FALSE(wraper_.model()->GetActionById(L"b1"));
}

TEST_F(BookmarkModel, ADestinationMovesTheRealViewToItsPage) {
  Open(kOutline);
  ASSERT_TRUE(host_->Settle());
  auto link = std::make_shared<UI::DocumentViewControllerLink>(host_->controller.get());
  wraper_.setViewController(link);
  // Needed again after the controller is swapped: it makes a new model from the document the new
  // link hands out.
  wraper_.SetDocument();
  ui::Ref<UI::BaseNode> root = Build();
  const std::vector<Row> rows = Flatten(root.get());
  ASSERT_EQ(rows[3].title, "Deep 1.2.1");
  wraper_.TreeItemClickInternal(rows[3].node);
  ASSERT_TRUE(host_->Settle());
  // Pages are counted from zero here, so 3 is the fourth page.
  EXPECT_EQ(host_->render->GetFocusPage(), 3u);
  // Both Targets: its action goes to page 4, its destination would be 1.
  wraper_.TreeItemClickInternal(rows[6].node);
  ASSERT_TRUE(host_->Settle());
  // Index 3 is page 4, where the view already stood; following the destination instead of the
  // action would have moved it away.
  EXPECT_EQ(host_->render->GetFocusPage(), 3u);
  wraper_.TreeItemClickInternal(rows[1].node);
  ASSERT_TRUE(host_->Settle());
  EXPECT_EQ(host_->render->GetFocusPage(), 1u);
}

TEST_F(BookmarkModel, ResetStartsTheIdsAgainAndAGoneDocumentFails) {
  Open(kOutline);
  Build();
  // A second hold on the model, so that it can still be examined when the wrapper replaces its own
  // further down.
  auto model = wraper_.model();
  ASSERT_TRUE(model);
  std::wstring id;
  model->GetUniqueNodeID(id);
  // The nine bookmarks took b0 to b8, so the next number is 9.
  EXPECT_EQ(id, L"b9");
  model->Reset();
  // GetUniqueNodeID appends to what it is given; without this the result would be "b9b0".
  id.clear();
  model->GetUniqueNodeID(id);
  EXPECT_EQ(id, L"b0");
  EXPECT_EQ(model->mirroredCount(), 0u);
  EXPECT_FALSE(model->tree());
  // Reset dropped the document too.
  EXPECT_THROW(model->GetDocument(), ServiceObjectException);
  // The exception seen above is caught inside the build, which reports false instead.
  EXPECT_FALSE(model->BuildBokmarksDescriptorsTree());
  // A new document for the wrapper starts at b0.
  wraper_.SetDocument();
  ui::Ref<UI::BaseNode> root = Build();
  ASSERT_GT(root->childrenCount(), 0u);
  EXPECT_EQ(dynamic_cast<UI::BookmarksViewNode*>(root->childAtIndex(0))->uid(), "b0");
}

// A copy of the document table whose one slot fails after some calls.
class FailingSlot {
 public:
  // Copies the whole function table, swaps one slot in the copy and points the global at it, so
  // that the model's calls run into the fault while the real table stays unchanged.
  FailingSlot(int slot, int okCalls) : saved_(g_DocmodelHFT) {
    table_.assign(g_DocmodelHFT, g_DocmodelHFT + ZUVIDocmodelSlotCount);
    original_ = table_[slot];
    remaining_ = okCalls;
    // The replacements are plain functions without an object, so they find their counter and the
    // original through this static pointer. Only one FailingSlot may therefore exist at a time.
    self_ = this;
    slot_ = slot;
    table_[slot] = Pick(slot);
    g_DocmodelHFT = table_.data();
  }
  ~FailingSlot() {
    // The global must leave the copy before table_ is destroyed, which happens right after this
    // body.
    g_DocmodelHFT = saved_;
    self_ = nullptr;
  }

 private:
  static int32_t FailNavigate(_PDBookmarkRec* b, _PDBookmarkRec** out) {
    // Lets the first okCalls calls through and fails each one after that. With 3, the counter
    // reads 3, 2 and 1 for the calls that pass and 0 for the fourth, which fails.
    if (self_->remaining_-- > 0) return reinterpret_cast<PDBookmarkGetNext_Proc>(self_->original_)(b, out);
    *out = nullptr;
    return PDResultFailed;
  }
  // A title takes two calls, one for the length and one for the text. With 7 allowed, three titles
  // are read in full, the fourth gets its length, and reading its text fails.
  static int32_t FailTitle(_PDBookmarkRec* b, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
    if (self_->remaining_-- > 0)
      return reinterpret_cast<PDBookmarkGetTitle_Proc>(self_->original_)(b, buffer, capacity, length);
    return PDResultFailed;
  }
  static void* Pick(int slot) {
    // Every slot but the title's gets FailNavigate, so the slot passed in must be a call that
    // takes a bookmark and returns another through a pointer, as first child and next sibling do.
    return slot == PDBookmarkGetTitle_Slot ? reinterpret_cast<void*>(&FailTitle) : reinterpret_cast<void*>(&FailNavigate);
  }
  static inline FailingSlot* self_ = nullptr;
  void** saved_;
  std::vector<void*> table_;
  void* original_ = nullptr;
  int remaining_ = 0;
  int slot_ = 0;
};

TEST_F(BookmarkModel, ATableCallFailingMidBuildLeavesAnEmptyRoot) {
  Open(kOutline);
  struct Case {
    const char* what;
    int slot;
    int okCalls;
  } cases[] = {{"next sibling while mirroring", PDBookmarkGetNext_Slot, 3},
               {"first child while mirroring", PDBookmarkGetFirstChild_Slot, 4},
               {"title while building the view", PDBookmarkGetTitle_Slot, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each case, so nothing mirrored or numbered by the one before carries over.
    wraper_.SetDocument();
    ui::Ref<UI::BaseNode> root;
    {
      // The inner scope puts the real table back before the results are checked.
      FailingSlot failing(c.slot, c.okCalls);
      root = Build();
    }
    // The two mirroring faults hand back the root that Build passed in, never filled; the title
    // fault hands back a new one. Both must be there and have no children.
    ASSERT_TRUE(root);
    EXPECT_EQ(root->childrenCount(), 0u);
  }
  // Without the fault the same wrapper builds the whole tree.
  wraper_.SetDocument();
  EXPECT_EQ(Flatten(Build().get()).size(), 9u);
}

// An outline of `count` items, each the only child of the one before when
// nested, else siblings; with cycle the last item's /Next is the first.
std::string OutlinePdf(int count, bool nested, bool cycle) {
  // Objects are numbered from 1 by their place in this list, so the four fixed ones are 1 to 4 and
  // the items start at 5. Four siblings are objects 5 to 8, and /Last is 4 + 4 = 8; when nested,
  // the outline's only direct child is 5.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                      "<< /Type /Outlines /First 5 0 R /Last " +
                                          std::to_string(nested ? 5 : 4 + count) + " 0 R /Count " +
                                          std::to_string(nested ? 1 : count) + " >>"};
  for (int i = 0; i < count; ++i) {
    const int self = 5 + i;
    // When nested, the parent is the object just before, except for the first item, whose parent
    // is the outline, object 4. Siblings all have object 4 as parent.
    std::string item = "<< /Title (Item " + std::to_string(i) + ") /Parent " +
                       std::to_string(nested ? (i == 0 ? 4 : self - 1) : 4) + " 0 R";
    if (i + 1 < count) {
      if (nested)
        item += " /First " + std::to_string(self + 1) + " 0 R /Last " + std::to_string(self + 1) + " 0 R /Count 1";
      else
        item += " /Next " + std::to_string(self + 1) + " 0 R";
    } else if (cycle) {
      // For four siblings, object 8 points back to object 5 and closes the circle.
      item += " /Next 5 0 R";
    }
    if (!nested && i > 0) item += " /Prev " + std::to_string(self - 1) + " 0 R";
    objects.push_back(item + " >>");
  }
  // Count and shape are part of the name, so the outlines of one test do not overwrite each other.
  return wkt::WriteFile("outline-" + std::to_string(count) + (nested ? "-deep" : "-wide") +
                            (cycle ? "-cycle" : "") + ".pdf",
                        wkt::WritePdf(objects));
}

TEST_F(BookmarkModel, NoOutlineGivesAnEmptyViewAndTrue) {
  Open(wkt::WriteFile("no-outline.pdf", wkt::ColourPdf(200, 200, 1, 1, 1)));
  auto model = wraper_.model();
  ASSERT_TRUE(model);
  // Success, not failure: the outline root can be had and merely has no first child.
  EXPECT_TRUE(model->BuildBokmarksDescriptorsTree());
  ui::Ref<UI::BaseNode> root(UI::BookmarksViewNode::initWithTitle(u"", nullptr).get());
  EXPECT_TRUE(model->RebuildViewTree(root.get()));
  EXPECT_EQ(root->childrenCount(), 0u);
}

TEST_F(BookmarkModel, DeepWideAndCircularOutlinesBuildWithoutRecursion) {
  constexpr int kDeep = 10000;
  constexpr int kWide = 100000;
  {
    Open(OutlinePdf(kDeep, true, false));
    ui::Ref<UI::BaseNode> root = Build();
    int depth = 0;
    // Each item is the only child of the one before, so following child 0 visits them all and the
    // steps add up to the depth.
    for (UI::BaseNode* n = root.get(); n->childrenCount() > 0; n = n->childAtIndex(0)) ++depth;
    EXPECT_EQ(depth, kDeep);
    // The data source lets go of it without recursion too.
    auto source = std::make_unique<UI::BookmarksDataSource>();
    source->setRootNode(root.get());
    // The test lets go first, so that releasing the data source is what takes the deep tree down.
    root = {};
    source.reset();
    TearDown();
  }
  {
    Open(OutlinePdf(kWide, false, false));
    EXPECT_EQ(Build()->childrenCount(), size_t(kWide));
    TearDown();
  }
  {
    // The document model ends the circle: a finite list, no hang.
    Open(OutlinePdf(4, false, true));
    ui::Ref<UI::BaseNode> root = Build();
    // An upper bound, because where the circle is cut is up to the document library; that the
    // build returns at all is the main point.
    EXPECT_LE(root->childrenCount(), 4u);
  }
}

TEST(BookmarkTree, ExtractAndDeleteKeepTheSiblingsLinked) {
  using Tree = UiDetail::Tree<int>;
  Tree tree(0);
  Tree::Node* a = Tree::InsertLastChild(tree.Root(), 1);
  Tree::Node* b = Tree::InsertLastChild(tree.Root(), 2);
  Tree::Node* c = Tree::InsertLastChild(tree.Root(), 3);
  // Gives the middle node a child, so that deleting it has to clear a subtree as well as unlink a
  // sibling.
  Tree::InsertLastChild(b, 4);
  EXPECT_EQ(tree.Root()->firstChild, a);
  EXPECT_EQ(tree.Root()->lastChild, c);
  EXPECT_EQ(b->previous, a);
  Tree::DeleteNodeNodePtr(b);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  // Deleting the first child must move the parent's firstChild on to c and clear c's link back.
  Tree::DeleteNodeNodePtr(a);
  EXPECT_EQ(tree.Root()->firstChild, c);
  EXPECT_EQ(c->previous, nullptr);
  Tree::DeleteNodeNodePtr(c);
  EXPECT_EQ(tree.Root()->firstChild, nullptr);
  EXPECT_EQ(tree.Root()->lastChild, nullptr);
  // Null is accepted and does nothing.
  Tree::DeleteNodeNodePtr(nullptr);
}

}  // namespace
