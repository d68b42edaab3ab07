/*
 * Turns a tree of items, asked from a data source, into the flat rows of the table view it derives
 * from. The nodes under root_ keep which branches are loaded and open, and Flatten lists the
 * visible ones in rows_, where the index is the table's row number. Opening or closing a branch
 * first changes flags on the nodes, then rebuilds the rows through Relayout, and only then tells
 * the delegate and the observers. The selection is remembered as an item, because row numbers
 * shift with each such change.
 */
#include "pk/OutlineView.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "pk/Foundation.h"
#include "pk/Window.h"

namespace pk {

namespace {
// The corner points in DisclosureImage are written out for a square of this side and don't scale
// with it.
constexpr double kTriangleSide = 12;
const Color kTriangleColor{0.45, 0.45, 0.45, 1};
}  // namespace

// Any other name gives an empty reference. An image that can't be focused is returned undrawn.
ui::Ref<Image> DisclosureImage(const std::string& name) {
  const bool down = name == kDisclosureDownImageName;
  if (!down && name != kDisclosureRightImageName) return {};
  auto img = Image::WithSize({kTriangleSide, kTriangleSide});
  if (!img || !img->LockFocus()) return img;
  GraphicsContext* g = GraphicsContext::Current();
  g->SetFillColor(kTriangleColor);
  // The image's y runs up.
  if (down) g->FillPolygon({{2, 9}, {10, 9}, {6, 3}});
  else g->FillPolygon({{3, 2}, {3, 10}, {9, 6}});
  img->UnlockFocus();
  return img;
}

OutlineViewDataSource::~OutlineViewDataSource() = default;
OutlineViewDelegate::~OutlineViewDelegate() = default;
double OutlineViewDelegate::HeightOfRowByItem(OutlineView* outline, ui::Object*) { return outline->RowHeight(); }

// A node owns its children; parent is a plain pointer back up. The root has no item and level -1,
// so top-level items are at level 0.
struct OutlineView::Node {
  ui::Ref<ui::Object> item;
  Node* parent = nullptr;
  int level = -1;
  bool expandable = false;
  bool expanded = false;
  // Stays true when the branch closes, so opening it again doesn't ask the source until a full
  // reload makes new nodes.
  bool loaded = false;
  std::vector<std::unique_ptr<Node>> children;
};

// The root exists from the start, so lookups work before there is a source. One cell serves all
// rows: its image is the closed state, its alternate image the open one.
OutlineView::OutlineView(Rect frame) : TableView(frame), root_(std::make_unique<Node>()) {
  outlineCell_ = Cell::InitTextCell(u"");
  outlineCell_->SetImage(DisclosureImage(kDisclosureRightImageName).get());
  outlineCell_->SetAlternateImage(DisclosureImage(kDisclosureDownImageName).get());
}

OutlineView::~OutlineView() = default;

void OutlineView::SetDataSource(OutlineViewDataSource* source) {
  source_ = source;
  ReloadData();
}

// The chosen column counts only while it belongs to this table; otherwise the first column carries
// the triangles.
TableColumn* OutlineView::OutlineTableColumn() const {
  if (outlineColumn_ && outlineColumn_->GetTableView() == this) return outlineColumn_.get();
  return TableColumns().empty() ? nullptr : TableColumns().front().get();
}

int OutlineView::OutlineColumnIndex() const {
  TableColumn* c = OutlineTableColumn();
  return c ? ColumnWithIdentifier(c->Identifier()) : -1;
}

void OutlineView::SetIndentationPerLevel(double points) {
  if (!std::isfinite(points) || points < 0) return;
  indentation_ = points;
  SetNeedsDisplay(true);
}

// loaded is set before the source is asked, so a source that calls back into the outline can't
// load the same node twice.
void OutlineView::LoadChildren(Node* node) {
  if (node->loaded) return;
  node->loaded = true;
  if (!source_) return;
  ui::Object* item = node->item.get();
  long count = Asking([&] { return source_->NumberOfChildrenOfItem(this, item); });
  if (count < 0) {
    Log("an outline's data source answered " + std::to_string(count) + " children: none shown");
    count = 0;
  }
  // The limit counts each loaded node, those in closed branches too. Were it 1000 with 990 loaded,
  // an answer of 50 would be cut to 10.
  if (count > kMaxRows - nodes_) {
    Log("an outline's data source answered " + std::to_string(count) + " children: " +
        std::to_string(std::max(0L, kMaxRows - nodes_)) + " shown");
    count = std::max(0L, kMaxRows - nodes_);
  }
  bool nilLogged = false;
  // A missing child is skipped, so a node may end up with fewer children than count, and a
  // position in children need not be the source's index.
  for (long i = 0; i < count; ++i) {
    ui::Object* child = Asking([&] { return source_->ChildOfItem(this, i, item); });
    if (!child) {
      if (!nilLogged) Log("an outline's data source answered no child at " + std::to_string(i) + ": left out");
      nilLogged = true;
      continue;
    }
    auto n = std::make_unique<Node>();
    n->item = ui::Ref<ui::Object>(child);
    n->parent = node;
    n->level = node->level + 1;
    // A cycle between items ends at the deepest level.
    n->expandable = n->level < kMaxDepth && Asking([&] { return source_->IsItemExpandable(this, child); });
    node->children.push_back(std::move(n));
    ++nodes_;
  }
}

// Walks depth first with its own stack, pushing children in reverse so the first is popped first.
// With A open over A1 and A2, then B: the stack starts as B, A; popping A pushes A2, A1; the rows
// come out A, A1, A2, B. A closed node's subtree is skipped but keeps its flags, so nested
// branches reappear as they were.
void OutlineView::Flatten() {
  rows_.clear();
  std::vector<Node*> stack;
  for (auto it = root_->children.rbegin(); it != root_->children.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty() && long(rows_.size()) < kMaxRows) {
    Node* n = stack.back();
    stack.pop_back();
    rows_.push_back(n);
    if (n->expanded)
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
  }
}

long OutlineView::SourceRowCount() {
  if (keepTree_) {
    keepTree_ = false;
    Flatten();
    return long(rows_.size());
  }
  // From the root again; items that were expanded and are still there open
  // again without asking the delegate.
  std::unique_ptr<Node> old = std::move(root_);
  // Items are matched by address. The old tree holds its items until this method returns, so a new
  // item can't take the address of a freed one and open by mistake.
  std::set<ui::Object*> expanded;
  std::vector<Node*> walk{old.get()};
  while (!walk.empty()) {
    Node* n = walk.back();
    walk.pop_back();
    if (n->expanded) expanded.insert(n->item.get());
    for (auto& c : n->children) walk.push_back(c.get());
  }
  root_ = std::make_unique<Node>();
  // These pointers lead into the old tree and must go before the source is asked again.
  rows_.clear();
  nodes_ = 0;
  walk = {root_.get()};
  while (!walk.empty()) {
    Node* n = walk.back();
    walk.pop_back();
    LoadChildren(n);
    // Only reopened branches are walked further, so one that was open inside a closed branch is
    // forgotten by a full reload.
    for (auto& c : n->children)
      if (c->expandable && expanded.count(c->item.get())) {
        c->expanded = true;
        walk.push_back(c.get());
      }
  }
  Flatten();
  return long(rows_.size());
}

// Rebuilds the rows from the nodes at hand. SourceRowCount clears the flag as it uses it, so a
// later plain ReloadData asks the source again.
void OutlineView::Relayout() {
  keepTree_ = true;
  ReloadData();
}

// Null stands for the root. Visible rows are searched first, so an item present twice is found
// where it shows; closed branches follow. An item not loaded yet isn't found.
OutlineView::Node* OutlineView::NodeOf(ui::Object* item) const {
  if (!item) return root_.get();
  for (Node* n : rows_)
    if (n->item.get() == item) return n;
  std::vector<Node*> walk{root_.get()};
  while (!walk.empty()) {
    Node* n = walk.back();
    walk.pop_back();
    if (n->item.get() == item) return n;
    for (auto& c : n->children) walk.push_back(c.get());
  }
  return nullptr;
}

// Only changes nodes and collects the opened items; the caller rebuilds the rows. A refusal by the
// delegate leaves everything below that node untouched too.
bool OutlineView::DoExpand(Node* node, bool children, std::vector<ui::Ref<ui::Object>>* opened) {
  bool changed = false;
  if (node != root_.get()) {
    if (!node->expandable) return false;
    if (!node->expanded) {
      ui::Object* item = node->item.get();
      if (outlineDelegate_ && !Asking([&] { return outlineDelegate_->ShouldExpandItem(this, item); })) return false;
      LoadChildren(node);
      node->expanded = true;
      opened->push_back(node->item);
      changed = true;
    }
    if (!children) return changed;
  }
  // A branch opens level by level (bounded by the depth and row limits).
  for (size_t i = 0; i < node->children.size(); ++i) changed |= DoExpand(node->children[i].get(), true, opened);
  return changed;
}

// Works from the inside out, so closed lists inner items before outer ones. If the delegate
// refuses the outer item, those already closed within it stay closed.
bool OutlineView::DoCollapse(Node* node, bool children, std::vector<ui::Ref<ui::Object>>* closed) {
  bool changed = false;
  if (children)
    for (auto& c : node->children) changed |= DoCollapse(c.get(), true, closed);
  if (node != root_.get() && node->expanded) {
    ui::Object* item = node->item.get();
    if (outlineDelegate_ && !Asking([&] { return outlineDelegate_->ShouldCollapseItem(this, item); })) return changed;
    node->expanded = false;
    closed->push_back(node->item);
    changed = true;
  }
  return changed;
}

// A null item opens the top-level items. The rows are rebuilt before anyone is told, so a delegate
// asking for rows gets the new ones, and opened holds the items meanwhile.
void OutlineView::ExpandItem(ui::Object* item, bool expandChildren) {
  ui::Ref<OutlineView> hold(this);
  Node* node = NodeOf(item);
  if (!node) return;
  std::vector<ui::Ref<ui::Object>> opened;
  if (!item) {
    for (size_t i = 0; i < root_->children.size(); ++i) DoExpand(root_->children[i].get(), expandChildren, &opened);
  } else {
    DoExpand(node, expandChildren, &opened);
  }
  if (opened.empty()) return;
  Relayout();
  for (auto& o : opened) {
    if (outlineDelegate_) Asking([&] { outlineDelegate_->OutlineViewItemDidExpand(this, o.get()); });
    NotificationCenter::Default().Post(kOutlineViewItemDidExpandNotification, this);
  }
}

void OutlineView::CollapseItem(ui::Object* item, bool collapseChildren) {
  ui::Ref<OutlineView> hold(this);
  Node* node = NodeOf(item);
  if (!node) return;
  std::vector<ui::Ref<ui::Object>> closed;
  if (!item) {
    for (auto& c : root_->children) DoCollapse(c.get(), collapseChildren, &closed);
  } else {
    DoCollapse(node, collapseChildren, &closed);
  }
  if (closed.empty()) return;
  // A selection inside a closed branch goes to the row that stays in its
  // place, when the delegate lets it; else nothing is selected.
  bool selectionMoved = false;
  // Finds the outermost closed ancestor. With C selected in B in A, closing only A passes B, still
  // open, and stops at A, which takes the selection. This is settled before Relayout, so that
  // RowsDidChange can look up the new item's row.
  if (Node* sel = selectedItem_ ? NodeOf(selectedItem_.get()) : nullptr) {
    Node* shown = sel;
    for (Node* p = sel->parent; p && p != root_.get(); p = p->parent)
      if (!p->expanded) shown = p;
    if (shown != sel) {
      selectionMoved = true;
      ui::Object* target = shown->item.get();
      const bool allowed = !outlineDelegate_ ||
                           (Asking([&] { return outlineDelegate_->SelectionShouldChangeInOutlineView(this); }) &&
                            Asking([&] { return outlineDelegate_->ShouldSelectItem(this, target); }));
      selectedItem_ = allowed ? shown->item : ui::Ref<ui::Object>();
    }
  }
  Relayout();
  // RowsDidChange reports only an item that lost its row. Here the selection is either a visible
  // item or none, so the change has to be reported separately.
  if (selectionMoved) NotifySelectionChanged();
  for (auto& c : closed) {
    if (outlineDelegate_) Asking([&] { outlineDelegate_->OutlineViewItemDidCollapse(this, c.get()); });
    NotificationCenter::Default().Post(kOutlineViewItemDidCollapseNotification, this);
  }
}

bool OutlineView::IsItemExpanded(ui::Object* item) const {
  const Node* n = NodeOf(item);
  return n && (n == root_.get() || n->expanded);
}

bool OutlineView::IsExpandable(ui::Object* item) const {
  const Node* n = NodeOf(item);
  return n && n->expandable;
}

// The row must lie within both rows_ and the table's own count, which can differ while a reload is
// under way.
ui::Object* OutlineView::ItemAtRow(int row) const {
  return row >= 0 && size_t(row) < rows_.size() && row < NumberOfRows() ? rows_[size_t(row)]->item.get() : nullptr;
}

// Gives the topmost row of an item shown twice, and -1 for one inside a closed branch.
int OutlineView::RowForItem(ui::Object* item) const {
  if (!item) return -1;
  for (size_t i = 0; i < rows_.size() && int(i) < NumberOfRows(); ++i)
    if (rows_[i]->item.get() == item) return int(i);
  return -1;
}

int OutlineView::LevelForRow(int row) const {
  return row >= 0 && size_t(row) < rows_.size() && row < NumberOfRows() ? rows_[size_t(row)]->level : -1;
}

int OutlineView::LevelForItem(ui::Object* item) const {
  const Node* n = item ? NodeOf(item) : nullptr;
  return n ? n->level : -1;
}

// Null means a top-level item as well as an unknown one, since the root has no item.
ui::Object* OutlineView::ParentForItem(ui::Object* item) const {
  const Node* n = item ? NodeOf(item) : nullptr;
  return n && n->parent ? n->parent->item.get() : nullptr;
}

// Rows without a triangle are indented by its width too, so texts of one level line up.
double OutlineView::CellIndent(int column, int row) const {
  if (column != OutlineColumnIndex() || LevelForRow(row) < 0) return 0;
  return LevelForRow(row) * indentation_ + kOutlineCellWidth;
}

// An empty rectangle means the row has no triangle, which MouseDownInRow relies on. For a column
// at 100, spacing 4, level 2 and 16 points per level, x is 100 + 2 + 32 = 134.
Rect OutlineView::FrameOfOutlineCellAtRow(int row) const {
  const int column = OutlineColumnIndex();
  if (column < 0 || row < 0 || size_t(row) >= rows_.size() || row >= NumberOfRows() || !rows_[size_t(row)]->expandable)
    return {};
  const Rect r = RectOfRow(row);
  const double x = RectOfColumn(column).origin.x + IntercellSpacing().width / 2 + rows_[size_t(row)]->level * indentation_;
  return {{x, r.origin.y}, {kOutlineCellWidth, r.size.height}};
}

std::u16string OutlineView::SourceValue(TableColumn* column, int row) {
  ui::Object* item = ItemAtRow(row);
  if (!source_ || !item) return {};
  return Asking([&] { return source_->ObjectValueForTableColumnByItem(this, column, item); });
}

// Checks against rows_ alone, so it can answer before the table's count has caught up.
double OutlineView::DelegateHeightOfRow(int row) {
  ui::Object* item = size_t(row) < rows_.size() ? rows_[size_t(row)]->item.get() : nullptr;
  if (!outlineDelegate_ || !item) return RowHeight();
  return Asking([&] { return outlineDelegate_->HeightOfRowByItem(this, item); });
}

bool OutlineView::DelegateShouldSelectRow(int row) {
  ui::Object* item = ItemAtRow(row);
  return !outlineDelegate_ || !item || Asking([&] { return outlineDelegate_->ShouldSelectItem(this, item); });
}

bool OutlineView::DelegateSelectionShouldChange() {
  return !outlineDelegate_ || Asking([&] { return outlineDelegate_->SelectionShouldChangeInOutlineView(this); });
}

void OutlineView::DelegateWillDisplayCell(Cell* cell, TableColumn* column, int row) {
  ui::Object* item = ItemAtRow(row);
  if (outlineDelegate_ && item) Asking([&] { outlineDelegate_->WillDisplayCell(this, cell, column, item); });
}

// The item is stored first, so the delegate and observers find it already up to date.
void OutlineView::DelegateSelectionDidChange() {
  selectedItem_ = ui::Ref<ui::Object>(ItemAtRow(SelectedRow()));
  if (outlineDelegate_) Asking([&] { outlineDelegate_->OutlineViewSelectionDidChange(this); });
  NotificationCenter::Default().Post(kOutlineViewSelectionDidChangeNotification, this);
}

void OutlineView::RowsDidChange() {
  // The selection follows its item to its new row.
  const int row = RowForItem(selectedItem_.get());
  // The selected item has left the tree or is no longer visible. Without a selection, RowForItem
  // gives -1 and nothing is reported.
  const bool lost = selectedItem_ && row < 0;
  SetSelectedRowQuietly(row);
  if (lost) NotifySelectionChanged();
  if (autoresizesOutline_) {
    if (TableColumn* c = OutlineTableColumn()) {
      int deepest = 0;
      for (const Node* n : rows_) deepest = std::max(deepest, n->level);
      // Leaves the deepest visible row at least the column's minimum width for its text. The
      // column is only ever widened here, not narrowed when branches close.
      const double needed = deepest * indentation_ + kOutlineCellWidth + c->MinWidth();
      if (c->Width() < needed) c->SetWidth(needed);
    }
  }
}

void OutlineView::DrawOutlineCellForRow(int column, int row) {
  if (column != OutlineColumnIndex() || size_t(row) >= rows_.size() || !rows_[size_t(row)]->expandable) return;
  Node* n = rows_[size_t(row)];
  // The delegate may reload the outline and free the node, so the item is held and n isn't used
  // after the call; the frame is worked out afresh for drawing.
  ui::Ref<ui::Object> item = n->item;
  ui::Ref<Cell> cell = outlineCell_;
  cell->SetState(n->expanded ? kOnState : kOffState);
  TableColumn* col = TableColumns()[size_t(column)].get();
  if (outlineDelegate_) Asking([&] { outlineDelegate_->WillDisplayOutlineCell(this, cell.get(), col, item.get()); });
  cell->DrawWithFrame(FrameOfOutlineCellAtRow(row), this);
}

// Returning true means the triangle took the click. With the alternate key the whole branch opens
// or closes.
bool OutlineView::MouseDownInRow(int row, Point local, const Event& e) {
  const Rect triangle = FrameOfOutlineCellAtRow(row);
  if (triangle.size.width <= 0 || !PointInRect(local, triangle)) return false;
  ui::Ref<ui::Object> item(ItemAtRow(row));
  const bool all = e.modifierFlags & kAlternateKeyMask;
  if (IsItemExpanded(item.get())) CollapseItem(item.get(), all);
  else ExpandItem(item.get(), all);
  return true;
}

void OutlineView::KeyDown(const Event& e) {
  ui::Ref<OutlineView> hold(this);
  ui::Ref<ui::Object> item(SelectedItem());
  // The key is used up even when there is nothing to open.
  if (item && e.keyCode == keys::kRightArrow) {
    if (IsExpandable(item.get()) && !IsItemExpanded(item.get())) ExpandItem(item.get(), e.modifierFlags & kAlternateKeyMask);
    return;
  }
  // An open item closes; a closed one or a leaf passes the selection to its parent. At the top
  // level nothing happens.
  if (item && e.keyCode == keys::kLeftArrow) {
    if (IsItemExpanded(item.get())) {
      CollapseItem(item.get(), e.modifierFlags & kAlternateKeyMask);
    } else if (ui::Object* parent = ParentForItem(item.get())) {
      const int row = RowForItem(parent);
      if (UserSelectRow(row)) ScrollRowToVisible(row);
    }
    return;
  }
  TableView::KeyDown(e);
}

}  // namespace pk
