// Outline views: a table whose rows are a tree of the data source's own
// items, asked for lazily (an item's children only once it is expanded),
// with a disclosure triangle and an indentation per level in the outline
// column.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/TableView.h"

namespace pk {

class OutlineView;

// What an outline view asks its data source (not held). A null item is
// the root. Items are held by the view while it shows them.
class PK_API OutlineViewDataSource {
 public:
  virtual ~OutlineViewDataSource();
  virtual long NumberOfChildrenOfItem(OutlineView*, ui::Object* /*item*/) { return 0; }
  virtual ui::Object* ChildOfItem(OutlineView*, long /*index*/, ui::Object* /*item*/) { return nullptr; }
  virtual bool IsItemExpandable(OutlineView*, ui::Object* /*item*/) { return false; }
  virtual std::u16string ObjectValueForTableColumnByItem(OutlineView*, TableColumn*, ui::Object* /*item*/) {
    return {};
  }
};

// What an outline view asks and tells its delegate (not held). Every call
// has AppKit's default answer.
class PK_API OutlineViewDelegate {
 public:
  virtual ~OutlineViewDelegate();
  virtual double HeightOfRowByItem(OutlineView* outline, ui::Object* item);
  virtual bool ShouldSelectItem(OutlineView*, ui::Object*) { return true; }
  virtual bool SelectionShouldChangeInOutlineView(OutlineView*) { return true; }
  virtual bool ShouldExpandItem(OutlineView*, ui::Object*) { return true; }
  virtual bool ShouldCollapseItem(OutlineView*, ui::Object*) { return true; }
  virtual void WillDisplayCell(OutlineView*, Cell*, TableColumn*, ui::Object*) {}
  virtual void WillDisplayOutlineCell(OutlineView*, Cell*, TableColumn*, ui::Object*) {}
  virtual void OutlineViewSelectionDidChange(OutlineView*) {}
  virtual void OutlineViewItemDidExpand(OutlineView*, ui::Object*) {}
  virtual void OutlineViewItemDidCollapse(OutlineView*, ui::Object*) {}
};

inline constexpr const char* kOutlineViewSelectionDidChangeNotification =
    "NSOutlineViewSelectionDidChangeNotification";
inline constexpr const char* kOutlineViewItemDidExpandNotification = "NSOutlineViewItemDidExpandNotification";
inline constexpr const char* kOutlineViewItemDidCollapseNotification = "NSOutlineViewItemDidCollapseNotification";

// The disclosure triangle's images, drawn by the kit under these names.
inline constexpr const char* kDisclosureRightImageName = "disclosure-right";
inline constexpr const char* kDisclosureDownImageName = "disclosure-down";
PK_API ui::Ref<Image> DisclosureImage(const std::string& name);

// ReloadData asks the data source again from the root; items that are still
// there keep their expansion and the selection.
class PK_API OutlineView : public TableView {
 public:
  explicit OutlineView(Rect frame = {});

  OutlineViewDataSource* OutlineDataSource() const { return source_; }
  void SetDataSource(OutlineViewDataSource* source);
  OutlineViewDelegate* OutlineDelegate() const { return outlineDelegate_; }
  void SetDelegate(OutlineViewDelegate* delegate) { outlineDelegate_ = delegate; }
  // The column with the triangles and the indentation (the first when
  // none was set).
  TableColumn* OutlineTableColumn() const;
  void SetOutlineTableColumn(TableColumn* column) { outlineColumn_ = ui::Ref<TableColumn>(column); }
  double IndentationPerLevel() const { return indentation_; }
  void SetIndentationPerLevel(double points);
  // The outline column widens to hold its deepest shown level.
  bool AutoresizesOutlineColumn() const { return autoresizesOutline_; }
  void SetAutoresizesOutlineColumn(bool on) { autoresizesOutline_ = on; }

  // Expanding asks the delegate (and the data source for the children the
  // first time); with children, the whole branch opens. A null item is
  // every top-level item.
  void ExpandItem(ui::Object* item, bool expandChildren = false);
  // Virtual so that a view can settle its selection before a branch closes.
  virtual void CollapseItem(ui::Object* item, bool collapseChildren = false);
  bool IsItemExpanded(ui::Object* item) const;
  bool IsExpandable(ui::Object* item) const;

  // Rows, items and levels: -1 (or null) for what is not shown.
  ui::Object* ItemAtRow(int row) const;
  int RowForItem(ui::Object* item) const;
  int LevelForRow(int row) const;
  int LevelForItem(ui::Object* item) const;
  ui::Object* ParentForItem(ui::Object* item) const;
  ui::Object* SelectedItem() const { return ItemAtRow(SelectedRow()); }

  // The triangle's frame in the row (empty for a row that cannot expand).
  virtual Rect FrameOfOutlineCellAtRow(int row) const;
  // The cell that draws the triangles (its images are the named ones).
  Cell* OutlineCell() const { return outlineCell_.get(); }

  // Left collapses (or goes to the parent), right expands; the rest as the
  // table's.
  void KeyDown(const Event& e) override;
  std::string AccessibilityRole() const override { return "tree"; }

  // Levels deeper than this are not expandable (a cycle between items).
  static constexpr int kMaxDepth = 64;
  static constexpr double kDefaultIndentation = 16;
  static constexpr double kOutlineCellWidth = 14;

 protected:
  ~OutlineView() override;
  long SourceRowCount() override;
  std::u16string SourceValue(TableColumn* column, int row) override;
  double DelegateHeightOfRow(int row) override;
  bool DelegateShouldSelectRow(int row) override;
  bool DelegateSelectionShouldChange() override;
  void DelegateWillDisplayCell(Cell* cell, TableColumn* column, int row) override;
  void DelegateSelectionDidChange() override;
  double CellIndent(int column, int row) const override;
  void DrawOutlineCellForRow(int column, int row) override;
  bool MouseDownInRow(int row, Point local, const Event& e) override;
  void RowsDidChange() override;

 private:
  struct Node;
  Node* NodeOf(ui::Object* item) const;
  void LoadChildren(Node* node);
  bool DoExpand(Node* node, bool children, std::vector<ui::Ref<ui::Object>>* opened);
  bool DoCollapse(Node* node, bool children, std::vector<ui::Ref<ui::Object>>* closed);
  void Flatten();
  void Relayout();
  int OutlineColumnIndex() const;
  OutlineViewDataSource* source_ = nullptr;
  OutlineViewDelegate* outlineDelegate_ = nullptr;
  ui::Ref<TableColumn> outlineColumn_;
  double indentation_ = kDefaultIndentation;
  bool autoresizesOutline_ = false;
  std::unique_ptr<Node> root_;
  std::vector<Node*> rows_;
  long nodes_ = 0;
  bool keepTree_ = false;
  ui::Ref<ui::Object> selectedItem_;
  ui::Ref<Cell> outlineCell_;
};

}  // namespace pk
