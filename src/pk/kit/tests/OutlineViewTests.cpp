// Outline views over a lazily asked tree: expansion, rows and levels,
// heights, the drawing hooks' order, mouse and keys, and a reload after a
// background rebuild; the table view on the same core.
#include <atomic>
#include <cmath>
#include <limits>
#include <map>

#include "ControlsTestSupport.h"
#include "pk/OutlineView.h"
#include "pk/RunLoop.h"
#include "pk/ScrollViews.h"

using namespace pk;
using controls_test::ControlsWindow;
using controls_test::Make;

namespace {

// A parent owns its children through kids, while the tests and the data source pass plain Node
// pointers around. Such a pointer is good only while some ui::Ref still holds the node, whether in
// the tree or elsewhere.
struct Node : ui::Object {
  explicit Node(std::u16string t) : title(std::move(t)) {}
  std::u16string title;
  std::vector<ui::Ref<Node>> kids;
  bool expandable = false;
  // Adding a child is what makes a node expandable, so a node that never gets one keeps the
  // default false. The result is borrowed from kids; it stays valid when the vector grows, because
  // the vector holds references and not the nodes themselves.
  Node* Add(const std::u16string& t) {
    kids.push_back(Make<Node>(t));
    expandable = true;
    return kids.back().get();
  }
};

// Turns each byte into one UTF-16 unit without decoding, so it is right for ASCII text only. A
// two-byte UTF-8 letter would come out as two wrong characters.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// 10 top-level nodes of 9 children of 10 leaves each: 1,000 nodes.
constexpr int kTop = 10, kMiddle = 9, kLeaves = 10;
// The counts add up as 10 + 10 * 9 + 10 * 9 * 10 = 10 + 90 + 900 = 1,000, with the root left out
// because it is never shown as a row. The prefix goes on top and middle titles but not on leaves,
// so a test that tells two trees apart has to look at the upper levels.
ui::Ref<Node> ThousandNodes(const std::string& prefix = "") {
  auto root = Make<Node>(u"root");
  for (int a = 0; a < kTop; ++a) {
    Node* top = root->Add(U(prefix + "top " + std::to_string(a)));
    for (int b = 0; b < kMiddle; ++b) {
      Node* mid = top->Add(U(prefix + "mid " + std::to_string(a) + "." + std::to_string(b)));
      for (int c = 0; c < kLeaves; ++c) mid->Add(U("leaf " + std::to_string(c)))->expandable = false;
    }
  }
  return root;
}

// Answers from the tree and counts what it is asked, per item.
struct TreeSource : OutlineViewDataSource {
  ui::Ref<Node> root;
  // The key nullptr stands for the root. Reading with [] inserts a zero for an item that was never
  // asked about, which would spoil a later check of size(); tests that expect no question
  // therefore use count().
  std::map<ui::Object*, int> childCountsAsked;
  // A null item means the invisible root, so one lookup serves the top level and the branches
  // alike.
  Node* Of(ui::Object* item) const { return item ? static_cast<Node*>(item) : root.get(); }
  long NumberOfChildrenOfItem(OutlineView*, ui::Object* item) override {
    ++childCountsAsked[item];
    return long(Of(item)->kids.size());
  }
  // Hands out a borrowed pointer and does not check i, so the view has to stay below the count it
  // was given for the same item.
  ui::Object* ChildOfItem(OutlineView*, long i, ui::Object* item) override { return Of(item)->kids[size_t(i)].get(); }
  bool IsItemExpandable(OutlineView*, ui::Object* item) override { return Of(item)->expandable; }
  std::u16string ObjectValueForTableColumnByItem(OutlineView*, TableColumn* c, ui::Object* item) override {
    // The second form lets a test tell columns apart: the title column shows "mid 0.0" and another
    // column shows "(mid 0.0)" for the same item.
    return c->Identifier() == "title" ? Of(item)->title : u"(" + Of(item)->title + u")";
  }
};

// The default delegate of the fixture. Tests change its answers by replacing the two functions
// instead of writing a subclass; an empty height falls back to the view's own row height.
// Selection, expansion and collapse notices share the one list heard, so their order relative to
// each other can be checked.
struct Rules : OutlineViewDelegate {
  std::vector<std::string> heard;
  std::function<bool(ui::Object*)> shouldSelect = [](ui::Object*) { return true; };
  std::function<double(OutlineView*, ui::Object*)> height;
  bool ShouldSelectItem(OutlineView*, ui::Object* item) override { return shouldSelect(item); }
  double HeightOfRowByItem(OutlineView* o, ui::Object* item) override {
    return height ? height(o, item) : o->RowHeight();
  }
  void OutlineViewSelectionDidChange(OutlineView* o) override {
    heard.push_back("selection " + std::to_string(o->SelectedRow()));
  }
  void OutlineViewItemDidExpand(OutlineView*, ui::Object* item) override {
    heard.push_back("expand " + UTF8(static_cast<Node*>(item)->title));
  }
  void OutlineViewItemDidCollapse(OutlineView*, ui::Object* item) override {
    heard.push_back("collapse " + UTF8(static_cast<Node*>(item)->title));
  }
};

struct OutlineWindow : ControlsWindow {
  void SetUp() override {
    ControlsWindow::SetUp();
    source.root = ThousandNodes();
    scroll = Make<ScrollView>(Rect{{0, 0}, {400, 300}});
    scroll->SetHasVerticalScroller(true);
    content->AddSubview(scroll.get());
  }
  // source and rules belong to this fixture and are destroyed before the members of its base,
  // which hold the window's content. The view is therefore cut off from both while they still
  // exist.
  void TearDown() override {
    if (outline) {
      outline->SetDelegate(nullptr);
      outline->SetDataSource(nullptr);
    }
    ControlsWindow::TearDown();
  }
  // V lets a test put in a subclass that overrides drawing or event hooks. The returned pointer is
  // borrowed: the scroll view and the member outline refer to the view, so a test need not keep
  // its own reference.
  template <class V = OutlineView>
  V* Install() {
    auto v = Make<V>(Rect{{0, 0}, {385, 300}});
    auto column = Make<TableColumn>("title");
    column->SetWidth(300);
    v->AddTableColumn(column.get());
    v->SetAutoresizingMask(kViewWidthSizable);
    v->SetDelegate(&rules);
    v->SetDataSource(&source);
    scroll->SetDocumentView(v.get());
    outline = ui::Ref<OutlineView>(v.get());
    return v.get();
  }
  Node* Top(int i) const { return source.root->kids[size_t(i)].get(); }
  // A point of a row's middle in the window (x inside the cell).
  Point RowPoint(int row, double x = 150) const {
    // The row's rectangle is read at the time of the call, so a point taken before an expansion
    // may name a different row afterwards. Passing nullptr converts to window coordinates, which
    // the simulated clicks use.
    const Rect r = outline->RectOfRow(row);
    return outline->ConvertPointToView({x, r.origin.y + r.size.height / 2}, nullptr);
  }
  TreeSource source;
  Rules rules;
  ui::Ref<ScrollView> scroll;
  ui::Ref<OutlineView> outline;
};

// Row counts carry the proof here. Opening top 2 gives 10 + 9 = 19 rows; opening the whole of top
// 3 adds 9 middle nodes and 90 leaves, making 118. The question counts show separately which
// parents the source was asked about.
TEST_F(OutlineWindow, ChildrenAreAskedForOnlyWhenTheirParentExpands) {
  OutlineView* o = Install();
  EXPECT_EQ(o->NumberOfRows(), kTop);
  // Only the root so far.
  ASSERT_EQ(source.childCountsAsked.size(), 1u);
  EXPECT_EQ(source.childCountsAsked[nullptr], 1);

  o->ExpandItem(Top(2));
  EXPECT_EQ(o->NumberOfRows(), kTop + kMiddle);
  EXPECT_EQ(source.childCountsAsked.size(), 2u);
  EXPECT_EQ(source.childCountsAsked[Top(2)], 1);
  // The new child is visible but still closed, so its own children must not have been counted yet.
  EXPECT_EQ(source.childCountsAsked.count(Top(2)->kids[0].get()), 0u);

  // The whole branch: every middle node of top 3 opens; nothing elsewhere.
  o->ExpandItem(Top(3), true);
  EXPECT_EQ(o->NumberOfRows(), kTop + kMiddle + kMiddle + kMiddle * kLeaves);
  for (auto& mid : Top(3)->kids) EXPECT_TRUE(o->IsItemExpanded(mid.get()));
  EXPECT_EQ(source.childCountsAsked.count(Top(4)), 0u);
  // Asked once each, however often expanded again.
  o->CollapseItem(Top(2));
  o->ExpandItem(Top(2));
  EXPECT_EQ(source.childCountsAsked[Top(2)], 1);

  // Rows, items and levels both ways.
  Node* leaf = Top(3)->kids[4]->kids[7].get();
  // With top 2 open again, top 3 is at row 3 + 9 = 12. Its middle node 4 comes after four open
  // siblings of 11 rows each, at 12 + 1 + 44 = 57, and leaf 7 below it is at row 65.
  const int row = o->RowForItem(leaf);
  ASSERT_GE(row, 0);
  EXPECT_EQ(o->ItemAtRow(row), leaf);
  EXPECT_EQ(o->LevelForRow(row), 2);
  EXPECT_EQ(o->LevelForItem(leaf), 2);
  EXPECT_EQ(o->LevelForItem(Top(3)), 0);
  EXPECT_EQ(o->ParentForItem(leaf), Top(3)->kids[4].get());
  EXPECT_EQ(o->ParentForItem(Top(3)), nullptr);
  EXPECT_EQ(o->RowForItem(Top(3)), 3 + kMiddle);
  EXPECT_EQ(o->ItemAtRow(-1), nullptr);
  // Valid rows end at NumberOfRows() - 1, so the count itself is already outside and gives no item
  // and level -1. An item whose parent was never opened has no row either and gives -1.
  EXPECT_EQ(o->ItemAtRow(o->NumberOfRows()), nullptr);
  EXPECT_EQ(o->LevelForRow(o->NumberOfRows()), -1);
  EXPECT_EQ(o->RowForItem(Top(4)->kids[0].get()), -1);

  // Closing with the children closes the whole branch.
  o->CollapseItem(Top(3), true);
  EXPECT_EQ(o->NumberOfRows(), kTop + kMiddle);
  for (auto& mid : Top(3)->kids) EXPECT_FALSE(o->IsItemExpanded(mid.get()));
  o->ExpandItem(Top(3));
  // Only nine rows come back, which shows that the middle nodes were closed too. Had they stayed
  // open, the branch would have brought 99.
  EXPECT_EQ(o->NumberOfRows(), kTop + kMiddle + kMiddle);

  // A reload asks again and keeps what was open.
  o->SelectRow(o->RowForItem(Top(3)->kids[1].get()));
  o->ReloadData();
  // The second question shows that the reload did not reuse the earlier answer for an open branch.
  // Expansion and selection are matched by item, which works because the source still returns the
  // same Node objects.
  EXPECT_EQ(source.childCountsAsked[Top(3)], 2);
  EXPECT_EQ(o->NumberOfRows(), kTop + kMiddle + kMiddle);
  EXPECT_EQ(o->SelectedItem(), Top(3)->kids[1].get());

  // Everything, and everything closed again.
  o->ExpandItem(nullptr, true);
  EXPECT_EQ(o->NumberOfRows(), 1000);
  o->CollapseItem(nullptr, true);
  EXPECT_EQ(o->NumberOfRows(), kTop);
}

TEST_F(OutlineWindow, ExpansionNoticesAndTheDelegatesVetoes) {
  // Refuses one chosen item for both opening and closing, and inherits the notice list from Rules.
  // Because vetoed can be changed between calls, the same delegate first keeps top 1 shut and
  // later keeps top 0 open.
  struct NoLeafOpening : Rules {
    bool ShouldExpandItem(OutlineView*, ui::Object* item) override { return item != vetoed; }
    bool ShouldCollapseItem(OutlineView*, ui::Object* item) override { return item != vetoed; }
    ui::Object* vetoed = nullptr;
  } veto;
  OutlineView* o = Install();
  o->SetDelegate(&veto);
  veto.vetoed = Top(1);
  o->ExpandItem(Top(1));
  EXPECT_FALSE(o->IsItemExpanded(Top(1)));
  // A refused expansion must also stay silent, since a listener that heard of it would believe the
  // branch is open.
  EXPECT_TRUE(veto.heard.empty());
  o->ExpandItem(Top(0));
  o->CollapseItem(Top(0));
  EXPECT_EQ(veto.heard, (std::vector<std::string>{"expand top 0", "collapse top 0"}));
  o->ExpandItem(Top(0));
  veto.vetoed = Top(0);
  o->CollapseItem(Top(0));
  EXPECT_TRUE(o->IsItemExpanded(Top(0)));
}

TEST_F(OutlineWindow, CollapsingMovesTheSelectionToTheClosedItemOnlyWhenTheDelegateAllows) {
  OutlineView* o = Install();
  o->ExpandItem(Top(1), true);
  Node* leaf = Top(1)->kids[2]->kids[3].get();
  o->SelectRow(o->RowForItem(leaf));
  EXPECT_EQ(o->SelectedItem(), leaf);
  // Rows above it come and go: the selection stays on its item.
  o->ExpandItem(Top(0));
  EXPECT_EQ(o->SelectedItem(), leaf);
  // Drops the notices of the first selection and of the expansions, so that the list below holds
  // just what the collapse sends. By then top 1 is at row 10, after top 0 and its nine children,
  // and the selection notice comes before the collapse notice.
  rules.heard.clear();
  o->CollapseItem(Top(1));
  EXPECT_EQ(o->SelectedItem(), Top(1));
  EXPECT_EQ(o->SelectedRow(), o->RowForItem(Top(1)));
  EXPECT_EQ(rules.heard, (std::vector<std::string>{"selection " + std::to_string(o->SelectedRow()),
                                                   "collapse top 1"}));

  // Top-level items may not be selected: a collapse leaves no selection.
  o->ExpandItem(Top(1));
  o->SelectRow(o->RowForItem(Top(1)->kids[0].get()));
  // Top-level items have level 0 and are refused from here on. The rule is set after the child was
  // selected, so the collapse is what first meets the refusal: it cannot move the selection to the
  // parent and clears it.
  rules.shouldSelect = [&](ui::Object* item) { return o->LevelForItem(item) > 0; };
  o->CollapseItem(Top(1));
  EXPECT_EQ(o->SelectedRow(), -1);
  EXPECT_EQ(o->SelectedItem(), nullptr);
}

TEST_F(OutlineWindow, RowsTakeTheDelegatesHeightsAndRelayOutAfterAWidthChange) {
  const std::u16string note = u"A note long enough that it wraps onto a second and a third line in a narrow column";
  ui::Ref<Cell> measure = Cell::InitTextCell(note);
  measure->SetWraps(true);
  double width = 300;
  // The function reads width by reference, so a test step can change the wrapping width without
  // installing a new rule. The huge height bound leaves the text free to take as many lines as it
  // needs.
  rules.height = [&](OutlineView* o, ui::Object* item) {
    if (item != Top(0)) return o->RowHeight();
    return measure->CellSizeForBounds({{0, 0}, {width, std::numeric_limits<float>::max()}}).height;
  };
  OutlineView* o = Install();
  const double line = Cell::InitTextCell(u"x")->CellSize().height;
  ASSERT_GT(line, 0);
  width = 300;
  o->ReloadData();
  const double wide = o->RectOfRow(0).size.height;
  width = 150;
  // The old heights stay until the view reloads.
  EXPECT_EQ(o->RectOfRow(0).size.height, wide);
  o->ReloadData();
  const double narrow = o->RectOfRow(0).size.height;
  // At half the width the note has to take at least three lines; the one point taken off allows
  // for rounding in the measured heights.
  EXPECT_GE(narrow, 3 * line - 1) << wide << " " << narrow;
  EXPECT_GT(narrow, wide);
  EXPECT_EQ(o->RectOfRow(1).origin.y, narrow);
  // A row's rectangle holds the delegate's height plus the spacing between cells, so code that
  // compares it with a plain row height must add the spacing.
  EXPECT_EQ(o->RectOfRow(1).size.height, o->RowHeight() + o->IntercellSpacing().height);
  // A point in the tall row's bottom part is still that row.
  EXPECT_EQ(o->RowAtPoint({10, narrow - 1}), 0);

  // Zero, negative and non-finite heights are the smallest row.
  for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    rules.height = [&](OutlineView*, ui::Object*) { return bad; };
    o->ReloadData();
    EXPECT_EQ(o->RectOfRow(0).size.height, TableView::kMinRowHeight + o->IntercellSpacing().height) << bad;
  }
}

// Records the hooks as AppKit would call them.
struct TracingOutline : OutlineView {
  using OutlineView::OutlineView;
  std::vector<std::string>* trace = nullptr;
  // Each hook notes itself first and then calls the base class, so whatever the base triggers is
  // recorded after it and the drawing itself goes on as usual. With trace null, nothing is
  // recorded.
  void HighlightSelectionInClipRect(Rect clip) override {
    if (trace) trace->push_back("highlight");
    OutlineView::HighlightSelectionInClipRect(clip);
  }
  void DrawRow(int row, Rect clip) override {
    if (trace) trace->push_back("row " + std::to_string(row));
    OutlineView::DrawRow(row, clip);
  }
  Cell* PreparedCellAtColumnRow(int column, int row) override {
    if (trace) trace->push_back("cell " + std::to_string(column) + " " + std::to_string(row));
    return OutlineView::PreparedCellAtColumnRow(column, row);
  }
};

struct TracingRules : Rules {
  std::vector<std::string>* trace = nullptr;
  void WillDisplayOutlineCell(OutlineView*, Cell* cell, TableColumn*, ui::Object* item) override {
    // The number at the end is the triangle's state: 1 for an open item, 0 for a closed one.
    if (trace) trace->push_back("triangle " + UTF8(static_cast<Node*>(item)->title) + " " + std::to_string(cell->State()));
  }
};

TEST_F(OutlineWindow, TheDrawingHooksRunInOrder) {
  auto* o = Install<TracingOutline>();
  o->AddTableColumn(Make<TableColumn>("note").get());
  TracingRules tracing;
  o->SetDelegate(&tracing);
  o->ExpandItem(Top(0));
  std::vector<std::string> trace;
  // Tracing is on only from here until after Display(), and the expansion has been done before, so
  // its calls stay out of the list.
  o->trace = &trace;
  tracing.trace = &trace;
  // Only the first three rows are drawn.
  scroll->SetFrameSize({400, 3 * o->RectOfRow(0).size.height});
  scroll->Tile();
  o->ScrollRowToVisible(0);
  window->Display();
  o->trace = nullptr;
  tracing.trace = nullptr;
  // The selection comes first, so that rows are drawn over it. Within a row the outline column's
  // cell is prepared, then its triangle, then the next column's cell. The state is 1 for top 0,
  // which is open, and 0 for the two closed children below it.
  const std::vector<std::string> expected = {
      "highlight", "row 0", "cell 0 0", "triangle top 0 1", "cell 1 0",
      "row 1",     "cell 0 1", "triangle mid 0.0 0", "cell 1 1",
      "row 2",     "cell 0 2", "triangle mid 0.1 0", "cell 1 2"};
  EXPECT_EQ(trace, expected);
}

// Fills its selection in one colour while its window is key and main and
// in another otherwise.
struct OwnSelection : OutlineView {
  using OutlineView::OutlineView;
  // Does not call the base class, so the only selection fill is the one made here. The window is
  // looked up on each draw, which is why a change of key window shows after the next redraw.
  void HighlightSelectionInClipRect(Rect) override {
    GraphicsContext* g = GraphicsContext::Current();
    const Window* w = GetWindow();
    g->SetFillColor(w && w->IsKeyWindow() && w->IsMainWindow() ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
    g->FillRect(RectOfRow(SelectedRow()));
  }
  // The triangle 100 points in.
  Rect FrameOfOutlineCellAtRow(int row) const override {
    // A row without a triangle has an empty frame and must keep it; moving only frames with a
    // width leaves those rows alone.
    Rect r = OutlineView::FrameOfOutlineCellAtRow(row);
    if (r.size.width > 0) r.origin.x += 100;
    return r;
  }
};

// Pixels as the grab returns them: alpha in the top byte, then red, green and blue, so an opaque
// {1, 0, 0, 1} is 0xFFFF0000.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

struct GreenTriangles : Rules {
  ui::Ref<Image> green;
  void WillDisplayOutlineCell(OutlineView*, Cell* cell, TableColumn*, ui::Object*) override {
    cell->SetImage(green.get());
    // Both images are replaced, so the square shows whichever of the two the cell draws for its
    // state.
    cell->SetAlternateImage(green.get());
  }
};

TEST_F(OutlineWindow, ASubclassesSelectionColoursAndTriangleFrameShowInAGrab) {
  auto* o = Install<OwnSelection>();
  GreenTriangles triangles;
  triangles.green = Image::WithSize({12, 12});
  ASSERT_TRUE(triangles.green->LockFocus());
  GraphicsContext::Current()->SetFillColor({0, 1, 0, 1});
  GraphicsContext::Current()->FillRect({{0, 0}, {12, 12}});
  triangles.green->UnlockFocus();
  o->SetDelegate(&triangles);
  o->SelectRow(4);
  // Redraws before each grab, so the pixel reflects the current state. Window points count upwards
  // and pixel rows downwards, hence h - p.y: in a window 300 high, a point at y 290 is in pixel
  // row 10. A point outside gives 0, which matches none of the three colours.
  const auto grabAt = [&](Point p) {
    window->Display();
    int w = 0, h = 0;
    const auto px = window->GrabPixels(&w, &h);
    const int x = int(p.x), y = int(h - p.y);
    return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * size_t(w) + size_t(x)] : 0u;
  };
  // Right of the title, so the text leaves the fill visible.
  const Point selected = RowPoint(4, 360);
  EXPECT_EQ(grabAt(selected), kRed);
  // Another window takes key and main.
  auto other = Window::Create({{600, 100}, {100, 100}});
  other->MakeKeyAndOrderFront();
  test::RunUntilIdle();
  ASSERT_FALSE(window->IsKeyWindow());
  EXPECT_EQ(grabAt(selected), kBlue);
  other->Close();
  window->MakeKeyAndOrderFront();
  test::RunUntilIdle();
  EXPECT_EQ(grabAt(selected), kRed);

  // The triangle lands in the subclass's frame.
  const Rect t = o->FrameOfOutlineCellAtRow(1);
  const Point middle = o->ConvertPointToView({t.origin.x + t.size.width / 2, t.origin.y + t.size.height / 2}, nullptr);
  EXPECT_EQ(grabAt(middle), kGreen);
  // The place 100 points to the left is where the base class would have put the triangle; it must
  // not be green, or the triangle was drawn there as well.
  EXPECT_NE(grabAt({middle.x - 100, middle.y}), kGreen);
}

// As a list that shows its selection through its cells: a custom
// background while highlighted, a border on every cell.
struct CellBackgrounds : Rules {
  void WillDisplayCell(OutlineView*, Cell* cell, TableColumn*, ui::Object*) override {
    // Set both on and off at each call, so that a cell used for several rows cannot carry one
    // row's background into the next.
    cell->SetDrawsCustomBackground(cell->IsHighlighted());
    cell->SetCustomBackgroundColor({0, 1, 0, 1});
    cell->SetBordered(true);
    cell->SetBorderColor({0, 0, 1, 1});
  }
};

TEST_F(OutlineWindow, CellsDrawTheirCustomBackgroundAndBorderWhereTheDelegateSetsThem) {
  OutlineView* o = Install();
  CellBackgrounds cells;
  o->SetDelegate(&cells);
  o->SelectRow(1);
  window->Display();
  int w = 0, h = 0;
  const auto px = window->GrabPixels(&w, &h);
  const auto at = [&](int row, double dx, double dy) {
    // Offsets count from the cell's top left corner, with y going down. An offset of 0.5 falls in
    // the topmost line of pixels, where the border is expected, while 5 falls inside the
    // background.
    const Rect f = o->FrameOfCellAtColumnRow(0, row);
    const Point p = o->ConvertPointToView({f.origin.x + dx, f.origin.y + dy}, nullptr);
    return px[size_t(std::floor(h - p.y)) * size_t(w) + size_t(std::floor(p.x))];
  };
  // Three points in from the right edge is past these short titles, so the sampled pixel shows the
  // background and not text.
  const double right = o->FrameOfCellAtColumnRow(0, 1).size.width - 3;
  EXPECT_EQ(at(1, right, 5), kGreen);
  EXPECT_NE(at(0, right, 5), kGreen);
  EXPECT_NE(at(2, right, 5), kGreen);
  // The border runs along the cell's top edge, on selected and other rows.
  EXPECT_EQ(at(1, right, 0.5), kBlue);
  EXPECT_EQ(at(2, right, 0.5), kBlue);
}

struct MenuRowOutline : OutlineView {
  using OutlineView::OutlineView;
  // Starts at -2 so that a menu request that never came differs from -1, which the lookups here
  // use for no row.
  int menuRow = -2;
  std::vector<std::pair<uint16_t, ModifierFlags>> keys;
  Menu* MenuForEvent(const Event& e) override {
    menuRow = RowAtPoint(ConvertPointFromView(e.locationInWindow, nullptr));
    return nullptr;
  }
  void KeyDown(const Event& e) override {
    // Noted before the base class handles the key, so that the list also holds keys that the view
    // acts on itself.
    keys.emplace_back(e.keyCode, e.modifierFlags);
    OutlineView::KeyDown(e);
  }
};

TEST_F(OutlineWindow, ClicksSelectExpandAndSendTheDoubleAction) {
  auto* o = Install<MenuRowOutline>();
  o->SetTarget(target.get());
  o->SetAction(ui::Selector("changed:"));
  o->SetDoubleAction(ui::Selector("clicked:"));
  test::Click(window.get(), RowPoint(2));
  EXPECT_EQ(o->SelectedRow(), 2);
  EXPECT_EQ(rules.heard, (std::vector<std::string>{"selection 2"}));
  EXPECT_EQ(target->Count("changed:"), 1u);

  // A refused row keeps the first.
  rules.shouldSelect = [&](ui::Object* item) { return item != Top(5); };
  test::RunUntilIdle();
  test::Click(window.get(), RowPoint(5));
  EXPECT_EQ(o->SelectedRow(), 2);
  rules.shouldSelect = [](ui::Object*) { return true; };

  // The triangle opens the row and leaves the selection.
  const Rect t = o->FrameOfOutlineCellAtRow(0);
  ASSERT_GT(t.size.width, 0);
  const double cellX = o->FrameOfCellAtColumnRow(0, 0).origin.x;
  EXPECT_GE(cellX, t.origin.x + t.size.width);
  test::Click(window.get(), RowPoint(0, t.origin.x + t.size.width / 2));
  EXPECT_TRUE(o->IsItemExpanded(Top(0)));
  EXPECT_EQ(o->SelectedItem(), Top(2));
  // The nine children of top 0 push the selected item from row 2 to row 11; the item is the same,
  // only its row has changed.
  EXPECT_EQ(o->SelectedRow(), 2 + kMiddle);

  // Two clicks in time on the selected row: the double action.
  test::RunUntilIdle();
  const Point p = RowPoint(o->SelectedRow());
  test::Click(window.get(), p);
  test::Click(window.get(), p);
  EXPECT_EQ(target->Count("clicked:"), 1u);
  EXPECT_EQ(o->ClickedRow(), 2 + kMiddle);

  // The context menu's event names the row under the pointer.
  test::Click(window.get(), RowPoint(3), 1);
  EXPECT_EQ(o->menuRow, 3);
  EXPECT_EQ(o->ClickedRow(), 3);
}

TEST_F(OutlineWindow, KeysMoveTheSelectionInViewAndOpenAndCloseRows) {
  constexpr uint32_t kXkbDown = 116, kXkbUp = 111, kXkbLeft = 113, kXkbRight = 114, kXkbReturn = 36;
  auto* o = Install<MenuRowOutline>();
  // A view this low cannot show the 13 rows the selection is about to cross, so the view has to
  // scroll for the later checks to pass.
  scroll->SetFrameSize({400, 100});
  scroll->Tile();
  window->MakeFirstResponder(o);
  o->SelectRow(0);
  test::PressKey(window.get(), "us", kXkbRight);
  EXPECT_TRUE(o->IsItemExpanded(Top(0)));
  for (int i = 0; i < 12; ++i) test::PressKey(window.get(), "us", kXkbDown);
  // Top 0 is open and its children fill rows 1 to 9, so twelve steps down from row 0 end on top 3.
  EXPECT_EQ(o->SelectedRow(), 12);
  // Kept in view.
  const Rect seen = o->VisibleRect();
  const Rect row = o->RectOfRow(12);
  EXPECT_GE(row.origin.y, seen.origin.y);
  EXPECT_LE(row.origin.y + row.size.height, seen.origin.y + seen.size.height + 0.5);
  EXPECT_GT(seen.origin.y, 0);
  test::PressKey(window.get(), "us", kXkbUp);
  EXPECT_EQ(o->SelectedRow(), 11);
  // Rows the delegate refuses are passed over.
  rules.shouldSelect = [&](ui::Object* item) { return item != o->ItemAtRow(10); };
  test::PressKey(window.get(), "us", kXkbUp);
  // From row 11 the refused row 10 is skipped and the selection lands on row 9, the last child of
  // top 0. That is why the first Left goes to top 0 and the second closes it.
  EXPECT_EQ(o->SelectedRow(), 9);
  // Left on a closed child goes to its parent, then closes it.
  test::PressKey(window.get(), "us", kXkbLeft);
  EXPECT_EQ(o->SelectedItem(), Top(0));
  test::PressKey(window.get(), "us", kXkbLeft);
  EXPECT_FALSE(o->IsItemExpanded(Top(0)));
  test::PressKey(window.get(), "us", kXkbReturn);
  ASSERT_FALSE(o->keys.empty());
  EXPECT_EQ(o->keys.back().first, keys::kReturn);
  // Arrows carry the numeric-pad flag.
  EXPECT_EQ(o->keys.front().first, keys::kRightArrow);
  EXPECT_TRUE(o->keys.front().second & kNumericPadKeyMask);
}

// A data source whose tree is rebuilt on a worker and handed back through
// the main queue.
TEST_F(OutlineWindow, AReloadFromTheMainQueueAfterABackgroundRebuildShowsTheNewTree) {
  OutlineView* o = Install();
  o->ExpandItem(Top(0));
  std::atomic<bool> done{false};
  ui::Ref<OutlineView> view(o);
  TreeSource* src = &source;
  std::atomic<bool> refused{false};
  // done and refused are captured by reference and live on the test's stack, so the test must wait
  // for done before it returns. The view and the new tree are held by reference counts, and the
  // source belongs to the fixture.
  GlobalQueue::Default().Async([&done, &refused, view, src] {
    ui::Ref<Node> fresh = ThousandNodes("new ");
    // Four top-level nodes instead of ten let the row count alone show which tree is on screen.
    fresh->kids.resize(4);
    // Not from here: the view is the main thread's.
    view->ReloadData();
    refused = view->NumberOfRows() == kTop + kMiddle;
    PostToMainThread([&done, view, src, fresh] {
      ASSERT_TRUE(IsMainThread());
      src->root = fresh;
      view->ReloadData();
      done = true;
    });
  });
  // The reload posted to the main thread cannot run before ProcessUntil below, because this is the
  // main thread; the count read here is therefore still the one before it.
  const int askedBefore = source.childCountsAsked[nullptr];
  ASSERT_TRUE(test::ProcessUntil([&] { return done.load(); }));
  EXPECT_TRUE(refused.load());
  EXPECT_EQ(source.childCountsAsked[nullptr], askedBefore + 1);
  // Top 0 was open in the old tree, but the new nodes are different objects, so nothing is open
  // now: 4 rows and not 4 + 9.
  EXPECT_EQ(o->NumberOfRows(), 4);
  EXPECT_EQ(static_cast<Node*>(o->ItemAtRow(0))->title, u"new top 0");
}

TEST_F(OutlineWindow, TheOutlineColumnWidensToItsDeepestLevelWhenAsked) {
  OutlineView* o = Install();
  TableColumn* c = o->OutlineTableColumn();
  c->SetMinWidth(50);
  c->SetWidth(60);
  o->SetIndentationPerLevel(30);
  o->ExpandItem(Top(0), true);
  EXPECT_EQ(c->Width(), 60);
  o->SetAutoresizesOutlineColumn(true);
  o->CollapseItem(Top(0));
  o->ExpandItem(Top(0), true);
  // Leaves are at level 2, so the column needs 2 * 30 points of indentation, the triangle's width
  // and its own minimum of 50.
  EXPECT_EQ(c->Width(), 2 * 30 + OutlineView::kOutlineCellWidth + 50);
  // A cell's frame starts past its level's indentation and the triangle.
  const int leaf = o->RowForItem(Top(0)->kids[0]->kids[0].get());
  EXPECT_EQ(o->FrameOfCellAtColumnRow(0, leaf).origin.x - o->FrameOfCellAtColumnRow(0, 0).origin.x, 2 * 30);
  EXPECT_EQ(o->FrameOfOutlineCellAtRow(leaf), kZeroRect);
}

// ---- Bad data sources ----

struct BadSource : OutlineViewDataSource {
  long count = 0;
  bool nilChildren = false;
  ui::Ref<Node> self = Make<Node>(u"self");
  long NumberOfChildrenOfItem(OutlineView*, ui::Object* item) override { return item ? 1 : count; }
  ui::Object* ChildOfItem(OutlineView*, long i, ui::Object*) override {
    return nilChildren && i % 2 ? nullptr : self.get();
  }
  bool IsItemExpandable(OutlineView*, ui::Object*) override { return true; }
};

TEST_F(OutlineWindow, BadCountsNilChildrenAndCyclesEndWithinLimits) {
  BadSource bad;
  OutlineView* o = Install();
  o->SetDataSource(&bad);
  bad.count = -3;
  o->ReloadData();
  EXPECT_EQ(o->NumberOfRows(), 0);
  bad.count = 4;
  bad.nilChildren = true;
  o->ReloadData();
  // Children 1 and 3 are null and are left out; 0 and 2 remain, both the same object, and still
  // take a row each.
  EXPECT_EQ(o->NumberOfRows(), 2);
  bad.nilChildren = false;
  bad.count = std::numeric_limits<long>::max();
  o->ReloadData();
  EXPECT_EQ(o->NumberOfRows(), TableView::kMaxRows);
  // One item that is its own child: the branch ends at the deepest level.
  bad.count = 1;
  o->ReloadData();
  o->ExpandItem(nullptr, true);
  // Levels run from 0 to kMaxDepth, which makes one row more than the limit.
  EXPECT_EQ(o->NumberOfRows(), OutlineView::kMaxDepth + 1);
  EXPECT_EQ(o->LevelForRow(o->NumberOfRows() - 1), OutlineView::kMaxDepth);
  // bad is a local of this test, so the view must let go of it before the function ends.
  o->SetDataSource(&source);
  EXPECT_EQ(o->NumberOfRows(), kTop);
}

TEST_F(OutlineWindow, AReloadFromInsideADelegateCallRunsAfterItAndItemsOutliveTheirSource) {
  int heightCalls = 0;
  OutlineView* o = Install();
  // Only the first height question asks for another reload. The layout under way finishes its ten
  // rows, then the second one asks ten more, which gives 20 calls.
  rules.height = [&](OutlineView* v, ui::Object*) {
    ++heightCalls;
    if (heightCalls == 1) v->ReloadData();
    return 20.0;
  };
  heightCalls = 0;
  o->ReloadData();
  // The first layout, then the one asked from inside it.
  EXPECT_EQ(heightCalls, 2 * kTop);
  // A delegate that reloads every time is cut off.
  heightCalls = 0;
  rules.height = [&](OutlineView* v, ui::Object*) {
    ++heightCalls;
    v->ReloadData();
    return 20.0;
  };
  o->ReloadData();
  // One layout for the reload asked from outside, plus the permitted number of nested ones, with
  // ten height questions each.
  EXPECT_EQ(heightCalls, (TableView::kMaxNestedReloads + 1) * kTop);
  rules.height = nullptr;

  // The source lets go of its items; the view still shows them.
  o->ExpandItem(Top(0));
  // Borrowed from the view's own reference. Once the source has dropped its tree below, the view
  // is what keeps this node alive, so the pointer must not be used after the final reload.
  ui::Object* shown = o->ItemAtRow(1);
  source.root = Make<Node>(u"empty");
  window->Display();
  EXPECT_EQ(o->ItemAtRow(1), shown);
  EXPECT_EQ(static_cast<Node*>(shown)->title, u"mid 0.0");
  o->ReloadData();
  EXPECT_EQ(o->NumberOfRows(), 0);
}

// ---- Tables ----

TEST_F(ControlsWindow, AFiveColumnTableKeepsItsWidthsAndReportsEachSelectionChangeOnce) {
  auto scroll = Make<ScrollView>(Rect{{0, 0}, {400, 200}});
  content->AddSubview(scroll.get());
  auto table = Make<TableView>(Rect{{0, 0}, {400, 200}});
  table->SetAutoresizingMask(kViewWidthSizable);
  const char* ids[] = {"page", "type", "author", "date", "text"};
  const char16_t* titles[] = {u"Seite", u"Typ", u"Verfasser", u"Datum", u"Text"};
  for (int i = 0; i < 5; ++i) {
    auto c = Make<TableColumn>(ids[i]);
    c->SetHeaderTitle(titles[i]);
    c->SetMinWidth(40);
    // Widths are 60, 70, 80, 90 and 100, together 400, which the table must still have in a scroll
    // view only 300 wide.
    c->SetWidth(60 + 10 * i);
    table->AddTableColumn(c.get());
  }
  TableRows rows;
  std::vector<TableRows::Row> data;
  for (int r = 0; r < 30; ++r)
    data.push_back({{"page", U(std::to_string(r + 1))}, {"text", U("note " + std::to_string(r))}});
  rows.SetRows(data);
  table->SetDataSource(&rows);
  scroll->SetDocumentView(table.get());
  std::vector<int> changes;
  table->SetSelectionDidChangeHandler([&](TableView* t) { changes.push_back(t->SelectedRow()); });
  ASSERT_EQ(table->NumberOfRows(), 30);
  EXPECT_EQ(table->ColumnWithIdentifier("date"), 3);
  EXPECT_EQ(table->TableColumnWithIdentifier("author")->HeaderTitle(), u"Verfasser");
  EXPECT_EQ(table->ColumnWithIdentifier("none"), -1);
  EXPECT_EQ(table->HeaderView()->HeaderRectOfColumn(1).origin.x, table->RectOfColumn(1).origin.x);
  // The page number is the row plus one, so row 2 reads as 3. The three columns without a value
  // are left out instead of leaving empty places between commas.
  EXPECT_EQ(table->AccessibilityTitleOfRow(2), u"3, note 2");
  EXPECT_EQ(table->PreparedCellAtColumnRow(4, 7)->Title(), u"note 7");

  // Widths stay when the table is made wider or narrower.
  scroll->SetFrameSize({600, 200});
  scroll->Tile();
  scroll->SetFrameSize({300, 200});
  scroll->Tile();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(table->TableColumns()[size_t(i)]->Width(), 60 + 10 * i);
  EXPECT_GE(table->Frame().size.width, 5 * 60 + 100);
  // Minimum widths hold.
  table->TableColumns()[0]->SetWidth(5);
  EXPECT_EQ(table->TableColumns()[0]->Width(), 40);
  // The last column takes the room when asked to.
  scroll->SetFrameSize({700, 200});
  scroll->Tile();
  table->SetColumnAutoresizingStyle(TableColumnAutoresizing::LastColumnOnly);
  EXPECT_NEAR(table->RectOfColumn(4).origin.x + table->RectOfColumn(4).size.width, 700, 0.5);

  test::Click(window.get(), table->ConvertPointToView({30, table->RectOfRow(3).origin.y + 5}, nullptr));
  test::RunUntilIdle();
  test::Click(window.get(), table->ConvertPointToView({200, table->RectOfRow(3).origin.y + 5}, nullptr));
  table->SelectRow(3);
  table->SelectRow(5);
  table->DeselectAll();
  table->DeselectAll();
  // The second click in row 3, selecting row 3 again and the second DeselectAll() change nothing
  // and so add nothing to the list.
  EXPECT_EQ(changes, (std::vector<int>{3, 5, -1}));
  // rows is destroyed at the end of the test while the window's content can still hold the table,
  // so the table is detached first.
  table->SetDataSource(nullptr);
}

TEST(Cells, ATextCellMeasuresOneLineAndAWrappingOneItsLines) {
  // This test has no window fixture, so it sets up the platform itself before text is measured.
  test::UseOffscreenPlatform();
  ui::Ref<Cell> one = Cell::InitTextCell(u"One line of text");
  const Size line = one->CellSize();
  EXPECT_GT(line.width, 2 * kCellHorizontalPadding);
  EXPECT_GT(line.height, 0);
  // Without wrapping a narrow bound keeps one line.
  EXPECT_EQ(one->CellSizeForBounds({{0, 0}, {30, 1000}}).height, line.height);
  one->SetWraps(true);
  const Size wrapped = one->CellSizeForBounds({{0, 0}, {40, 1000}});
  EXPECT_GT(wrapped.height, line.height);
  EXPECT_LE(wrapped.width, 40);
  // A bigger font, a taller line.
  one->SetWraps(false);
  one->SetFont(Font::SystemFont(2 * kSystemFontSize).get());
  EXPECT_GT(one->CellSize().height, line.height);
  EXPECT_TRUE(Cell::InitTextCell(u"")->CellSize().height == 0);
}

}  // namespace
