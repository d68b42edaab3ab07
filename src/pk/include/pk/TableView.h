// Table views: rows of cells under columns with identifiers, a data source
// that answers the values, a delegate that answers heights and selection
// rules, and the drawing hooks a subclass overrides (the selection, each
// row, each prepared cell). Outline views (OutlineView.h) build on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Controls.h"
#include "pk/Graphics.h"
#include "pk/NotificationCenter.h"
#include "pk/Text.h"
#include "pk/View.h"

namespace pk {

enum class CellBackgroundStyle { Light = 0, Dark = 1, Raised = 2, Lowered = 3 };

inline constexpr double kCellHorizontalPadding = 2;
inline constexpr double kCellImageGap = 3;

// A cell: what one place of a table shows (an image, a title with its
// attributes, a background and a border) and how it draws and measures
// itself. A cell subclass overrides DrawWithFrame and CellSizeForBounds.
class PK_API Cell : public ui::Object {
 public:
  Cell();
  // A text cell with the title in the system font, on one line.
  static ui::Ref<Cell> InitTextCell(const std::u16string& title);

  const std::u16string& Title() const { return title_; }
  void SetTitle(const std::u16string& title) { title_ = title; }
  // The title with its own attributes (font and colour are kept with it).
  void SetAttributedTitle(const std::u16string& title, const TextAttributes& attributes);
  const Font* GetFont() const { return font_.get(); }
  void SetFont(const Font* font);
  Color TextColor() const { return textColor_; }
  void SetTextColor(Color c) { textColor_ = c; }
  TextAlignment Alignment() const { return alignment_; }
  void SetAlignment(TextAlignment a) { alignment_ = a; }
  bool Wraps() const { return wraps_; }
  void SetWraps(bool on) { wraps_ = on; }

  const Image* GetImage() const { return image_.get(); }
  void SetImage(const Image* image);
  const Image* AlternateImage() const { return alternateImage_.get(); }
  void SetAlternateImage(const Image* image);
  // On shows the alternate image when there is one.
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }

  bool IsHighlighted() const { return highlighted_; }
  void SetHighlighted(bool on) { highlighted_ = on; }
  CellBackgroundStyle BackgroundStyle() const { return backgroundStyle_; }
  void SetBackgroundStyle(CellBackgroundStyle style) { backgroundStyle_ = style; }
  bool DrawsCustomBackground() const { return drawsCustomBackground_; }
  void SetDrawsCustomBackground(bool on) { drawsCustomBackground_ = on; }
  bool HasCustomBackgroundColor() const { return hasCustomBackground_; }
  Color CustomBackgroundColor() const { return customBackground_; }
  void SetCustomBackgroundColor(Color c) { customBackground_ = c; hasCustomBackground_ = true; }
  void ClearCustomBackgroundColor() { hasCustomBackground_ = false; }
  bool IsBordered() const { return bordered_; }
  void SetBordered(bool on) { bordered_ = on; }
  Color BorderColor() const { return borderColor_; }
  void SetBorderColor(Color c) { borderColor_ = c; }

  // The attributes the title is drawn and measured with: a dark background
  // style draws it white.
  TextAttributes TitleAttributes() const;
  // Draws into the current context in the view's bounds coordinates.
  virtual void DrawWithFrame(Rect frame, View* view);
  // The size the cell needs within bounds: a wrapping cell wraps its title
  // within the bounds' width, any other keeps it on one line.
  virtual Size CellSizeForBounds(Rect bounds) const;
  // One line of the title in its font.
  Size CellSize() const;

 protected:
  ~Cell() override;
  Rect ImageRect(Rect frame) const;
  Rect TitleRect(Rect frame) const;
  const Image* ShownImage() const;

 private:
  std::u16string title_;
  ui::Ref<Font> font_;
  Color textColor_ = Color::Black();
  TextAlignment alignment_ = TextAlignment::Left;
  bool wraps_ = false;
  ui::Ref<Image> image_;
  ui::Ref<Image> alternateImage_;
  int state_ = kOffState;
  bool highlighted_ = false;
  CellBackgroundStyle backgroundStyle_ = CellBackgroundStyle::Light;
  bool drawsCustomBackground_ = false;
  bool hasCustomBackground_ = false;
  Color customBackground_ = Color::Clear();
  bool bordered_ = false;
  Color borderColor_ = Color::Black();
};

class TableView;

class PK_API TableColumn : public ui::Object {
 public:
  explicit TableColumn(std::string identifier);
  const std::string& Identifier() const { return identifier_; }
  // The header's title, localised by the caller.
  const std::u16string& HeaderTitle() const { return headerTitle_; }
  void SetHeaderTitle(const std::u16string& title);
  double Width() const { return width_; }
  // Kept within the minimum and maximum width; a width that is not finite
  // is ignored.
  void SetWidth(double width);
  double MinWidth() const { return minWidth_; }
  void SetMinWidth(double width);
  double MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(double width);
  // The cell the view prepares for each row of the column.
  Cell* DataCell() const { return dataCell_.get(); }
  void SetDataCell(Cell* cell);
  TableView* GetTableView() const { return table_; }

  static constexpr double kDefaultWidth = 100;
  static constexpr double kDefaultMinWidth = 10;
  static constexpr double kDefaultMaxWidth = 1e6;

 protected:
  ~TableColumn() override;

 private:
  friend class TableView;
  std::string identifier_;
  std::u16string headerTitle_;
  double width_ = kDefaultWidth;
  double minWidth_ = kDefaultMinWidth;
  double maxWidth_ = kDefaultMaxWidth;
  ui::Ref<Cell> dataCell_;
  TableView* table_ = nullptr;
};

// What a table asks its data source (not held).
class PK_API TableViewDataSource {
 public:
  virtual ~TableViewDataSource();
  virtual long NumberOfRowsInTableView(TableView*) { return 0; }
  virtual std::u16string ObjectValueForTableColumn(TableView*, TableColumn*, int /*row*/) { return {}; }
};

// What a table asks and tells its delegate (not held). Every call has
// AppKit's default answer.
class PK_API TableViewDelegate {
 public:
  virtual ~TableViewDelegate();
  virtual double HeightOfRow(TableView* table, int row);
  virtual bool ShouldSelectRow(TableView*, int) { return true; }
  virtual bool SelectionShouldChangeInTableView(TableView*) { return true; }
  virtual void WillDisplayCell(TableView*, Cell*, TableColumn*, int) {}
  virtual void TableViewSelectionDidChange(TableView*) {}
};

inline constexpr const char* kTableViewSelectionDidChangeNotification = "NSTableViewSelectionDidChangeNotification";

enum class TableColumnAutoresizing { None = 0, LastColumnOnly = 4, FirstColumnOnly = 5 };
enum class FocusRingType { Default = 0, None = 1, Exterior = 2 };

// A row model for a table of strings: rows of values by column identifier.
// It is the table's data source; a change reaches the table through
// ReloadData only.
class PK_API TableRows : public TableViewDataSource {
 public:
  using Row = std::vector<std::pair<std::string, std::u16string>>;
  void SetRows(std::vector<Row> rows) { rows_ = std::move(rows); }
  const std::vector<Row>& Rows() const { return rows_; }
  long NumberOfRowsInTableView(TableView*) override { return long(rows_.size()); }
  std::u16string ObjectValueForTableColumn(TableView*, TableColumn* column, int row) override;

 private:
  std::vector<Row> rows_;
};

// The column titles above a table; a click on a title does nothing else.
class PK_API TableHeaderView : public View {
 public:
  explicit TableHeaderView(Rect frame = {});
  TableView* GetTableView() const { return table_; }
  void SetTableView(TableView* table) { table_ = table; SetNeedsDisplay(true); }
  bool IsFlipped() const override { return true; }
  // The title's rectangle of a column in bounds coordinates.
  Rect HeaderRectOfColumn(int column) const;
  void DrawRect(const Rect& dirty) override;
  static constexpr double kHeight = 23;

 protected:
  ~TableHeaderView() override;

 private:
  TableView* table_ = nullptr;
};

// A flipped control whose rows start at the top. One row at most is
// selected. All calls are for the main thread.
class PK_API TableView : public Control {
 public:
  explicit TableView(Rect frame = {});

  void AddTableColumn(TableColumn* column);
  void RemoveTableColumn(TableColumn* column);
  const std::vector<ui::Ref<TableColumn>>& TableColumns() const { return columns_; }
  int NumberOfColumns() const { return int(columns_.size()); }
  // -1 when no column has the identifier.
  int ColumnWithIdentifier(const std::string& identifier) const;
  TableColumn* TableColumnWithIdentifier(const std::string& identifier) const;

  TableViewDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TableViewDataSource* source);
  TableViewDelegate* Delegate() const { return delegate_; }
  void SetDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
  // Called once per change of the selection, after the delegate heard it.
  void SetSelectionDidChangeHandler(std::function<void(TableView*)> handler) { selectionHandler_ = std::move(handler); }

  // Asks the data source and the delegate again for every row; rows take
  // the heights the delegate gives now. Called from inside one of the
  // view's own data-source or delegate calls it runs once that call is done;
  // off the main thread it is refused (and logged).
  void ReloadData();
  int NumberOfRows() const { return int(rowTops_.size()) - 1; }
  double RowHeight() const { return rowHeight_; }
  void SetRowHeight(double height);
  Size IntercellSpacing() const { return spacing_; }
  void SetIntercellSpacing(Size spacing);

  // Geometry in bounds coordinates (flipped: row 0 at the top). Out of
  // range answers the zero rectangle, or -1.
  Rect RectOfRow(int row) const;
  Rect RectOfColumn(int column) const;
  virtual Rect FrameOfCellAtColumnRow(int column, int row) const;
  int RowAtPoint(Point local) const;
  int ColumnAtPoint(Point local) const;
  // The rows that a rectangle meets, as (first, count).
  std::pair<int, int> RowsInRect(Rect r) const;

  // The selection (one row). SelectRow does not ask the delegate, as
  // selectRowIndexes does not; the user's clicks and keys do.
  int SelectedRow() const { return selected_; }
  bool IsRowSelected(int row) const { return row >= 0 && row == selected_; }
  void SelectRow(int row);
  void DeselectAll();
  int NumberOfSelectedRows() const { return selected_ >= 0 ? 1 : 0; }
  void ScrollRowToVisible(int row);
  // The row and column of the last click or context menu (-1 for none).
  int ClickedRow() const { return clickedRow_; }
  int ClickedColumn() const { return clickedColumn_; }

  // Sent to the target on a double click on a row.
  const ui::Selector& DoubleAction() const { return doubleAction_; }
  void SetDoubleAction(const ui::Selector& action) { doubleAction_ = action; }
  FocusRingType GetFocusRingType() const { return focusRing_; }
  void SetFocusRingType(FocusRingType type) { focusRing_ = type; }
  TableColumnAutoresizing ColumnAutoresizingStyle() const { return autoresizing_; }
  void SetColumnAutoresizingStyle(TableColumnAutoresizing style);
  Color BackgroundColor() const { return background_; }
  void SetBackgroundColor(Color c) { background_ = c; SetNeedsDisplay(true); }
  // The header (made on first use, not in the tree: the caller places it).
  TableHeaderView* HeaderView();
  void SetHeaderView(TableHeaderView* header);
  // Column widths and the frame follow the superview's width and the rows.
  void Tile();

  // Hooks as AppKit calls them while drawing: the selection first, then
  // each row that meets the clip, which prepares and draws each column's
  // cell.
  virtual void HighlightSelectionInClipRect(Rect clip);
  virtual void DrawRow(int row, Rect clip);
  virtual Cell* PreparedCellAtColumnRow(int column, int row);
  virtual void DrawBackgroundInClipRect(Rect clip);
  // The colour of the selection, as AppKit's default highlight draws it.
  Color SelectionColor() const;

  bool IsFlipped() const override { return true; }
  bool AcceptsFirstResponder() const override { return true; }
  void DrawRect(const Rect& dirty) override;
  void MouseDown(const Event& e) override;
  void RightMouseDown(const Event& e) override;
  // Up and down move the selection and keep it visible; other keys go to
  // the next responder.
  void KeyDown(const Event& e) override;
  std::string AccessibilityRole() const override { return "table"; }
  // What an assistive technology reads for a row: its cells' values.
  virtual std::u16string AccessibilityTitleOfRow(int row);

  // Rows beyond this are not shown (logged once per reload).
  static constexpr long kMaxRows = 1 << 20;
  static constexpr double kDefaultRowHeight = 17;
  static constexpr double kMinRowHeight = 1;
  static constexpr double kMaxRowHeight = 1 << 14;
  // Reloads asked from inside a reload that are run after it, at most.
  static constexpr int kMaxNestedReloads = 4;

 protected:
  ~TableView() override;
  // What the base asks its data source and delegate; the outline view
  // answers from its tree.
  virtual long SourceRowCount();
  virtual std::u16string SourceValue(TableColumn* column, int row);
  virtual double DelegateHeightOfRow(int row);
  virtual bool DelegateShouldSelectRow(int row);
  virtual bool DelegateSelectionShouldChange();
  virtual void DelegateWillDisplayCell(Cell* cell, TableColumn* column, int row);
  virtual void DelegateSelectionDidChange();
  // The indentation of a cell in its column (the outline column's).
  virtual double CellIndent(int /*column*/, int /*row*/) const { return 0; }
  // After a column's cell of a row was prepared, while the row is drawn.
  virtual void DrawOutlineCellForRow(int /*column*/, int /*row*/) {}
  // A click the subclass takes before the selection (a triangle's).
  virtual bool MouseDownInRow(int /*row*/, Point /*local*/, const Event&) { return false; }
  // A reload's rows are laid out again; the subclass keeps its selection.
  virtual void RowsDidChange() {}
  // Changes the selection and tells the delegate once.
  void ChangeSelection(int row);
  // The delegate and the handler hear of a change made otherwise.
  void NotifySelectionChanged();
  // Sets the selected row without telling anyone (rows moved under it).
  void SetSelectedRowQuietly(int row) { selected_ = row; }
  // Moves the selection as the user does: asks SelectionShouldChange and
  // ShouldSelectRow; false when refused.
  bool UserSelectRow(int row);
  // Runs a data-source or delegate call with reloads from inside deferred.
  template <class F>
  auto Asking(F&& f) {
    ++asking_;
    struct Done {
      TableView* t;
      ~Done() { t->EndAsking(); }
    } done{this};
    return f();
  }
  void Layout();

 private:
  void EndAsking();
  double ColumnX(int column) const;
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  std::function<void(TableView*)> selectionHandler_;
  std::vector<ui::Ref<TableColumn>> columns_;
  // Row r spans rowTops_[r] .. rowTops_[r + 1].
  std::vector<double> rowTops_{0};
  double rowHeight_ = kDefaultRowHeight;
  Size spacing_{3, 2};
  int selected_ = -1;
  int clickedRow_ = -1;
  int clickedColumn_ = -1;
  ui::Selector doubleAction_;
  FocusRingType focusRing_ = FocusRingType::Default;
  TableColumnAutoresizing autoresizing_ = TableColumnAutoresizing::None;
  Color background_ = Color::White();
  ui::Ref<TableHeaderView> header_;
  int asking_ = 0;
  bool reloadPending_ = false;
  bool laying_ = false;
  bool tiling_ = false;
  NotificationCenter::Token frameToken_ = 0;
};

}  // namespace pk
