/*
 * Shows a table whose values are asked from a data source as cells are drawn, and handles its
 * selection, clicks and arrow keys. ReloadData runs Layout, which asks for the row count and
 * heights and fills rowTops_, the offsets that drawing, hit testing and scrolling read; Tile then
 * fits the columns and sets the frame. Calls to the data source and delegate go through Asking, so
 * a reload they request waits until the outermost call is done. Each column draws its rows with
 * one data cell, refilled before each use. Columns and header point back to the table, and those
 * pointers are cleared when they are detached or the table goes.
 */
#include "pk/TableView.h"

#include <algorithm>
#include <cmath>

#include "pk/Foundation.h"
#include "pk/RunLoop.h"
#include "pk/ScrollViews.h"
#include "pk/Window.h"

namespace pk {

namespace {

constexpr double kBorderWidth = 1;
const Color kUnfocusedSelection{0.83, 0.83, 0.83, 1};
const Color kHeaderFill{0.94, 0.94, 0.94, 1};
const Color kHeaderLine{0.7, 0.7, 0.7, 1};

// Needed before std::clamp, which lets a NaN through because every comparison with it is false.
double Finite(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Rectangles that only touch at an edge give the empty rectangle, so callers can test the width
// alone.
Rect Intersection(Rect a, Rect b) {
  const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

}  // namespace

// ---- Cell ----

Cell::Cell() = default;
Cell::~Cell() = default;

ui::Ref<Cell> Cell::InitTextCell(const std::u16string& title) {
  auto c = ui::Ref<Cell>::Adopt(new Cell());
  c->SetTitle(title);
  return c;
}

void Cell::SetAttributedTitle(const std::u16string& title, const TextAttributes& a) {
  title_ = title;
  SetFont(a.font);
  textColor_ = a.color;
  alignment_ = a.alignment;
}

void Cell::SetFont(const Font* font) { font_ = ui::Ref<Font>(const_cast<Font*>(font)); }
void Cell::SetImage(const Image* image) { image_ = ui::Ref<Image>(const_cast<Image*>(image)); }
void Cell::SetAlternateImage(const Image* image) { alternateImage_ = ui::Ref<Image>(const_cast<Image*>(image)); }

// The alternate image shows only in the on state and only if one is set; otherwise the normal
// image, which may be null.
const Image* Cell::ShownImage() const {
  if (state_ == kOnState && alternateImage_) return alternateImage_.get();
  return image_.get();
}

TextAttributes Cell::TitleAttributes() const {
  TextAttributes a;
  a.font = font_.get();
  // White replaces the cell's own colour on a dark background, where a dark title could not be
  // read.
  a.color = backgroundStyle_ == CellBackgroundStyle::Dark ? Color::White() : textColor_;
  a.alignment = alignment_;
  a.wrap = wraps_;
  return a;
}

// Centred when there is no title, else at the left padding. A 16 by 16 image without a title in a
// 100 by 20 frame at the origin lands at x 42, y 2. Width and height are each cut to the frame, so
// a large image is squeezed rather than spilling over.
Rect Cell::ImageRect(Rect frame) const {
  const Image* img = ShownImage();
  if (!img) return {};
  const Size s = img->GetSize();
  const double w = std::min(s.width, frame.size.width), h = std::min(s.height, frame.size.height);
  return {{frame.origin.x + (title_.empty() ? (frame.size.width - w) / 2 : kCellHorizontalPadding),
           frame.origin.y + (frame.size.height - h) / 2},
          {w, h}};
}

Rect Cell::TitleRect(Rect frame) const {
  double left = frame.origin.x + kCellHorizontalPadding;
  if (const Image* img = ShownImage()) left += img->GetSize().width + kCellImageGap;
  const double right = frame.origin.x + frame.size.width - kCellHorizontalPadding;
  return {{left, frame.origin.y}, {std::max(0.0, right - left), frame.size.height}};
}

void Cell::DrawWithFrame(Rect frame, View* view) {
  GraphicsContext* g = GraphicsContext::Current();
  if (!g || frame.size.width <= 0 || frame.size.height <= 0) return;
  if (drawsCustomBackground_ && hasCustomBackground_) {
    g->SetFillColor(customBackground_);
    g->FillRect(frame);
  }
  if (bordered_) {
    g->SetStrokeColor(borderColor_);
    g->SetLineWidth(kBorderWidth);
    // A line is centred on its path, so the path moves in by half the line width to keep the whole
    // border inside the frame.
    const double half = kBorderWidth / 2;
    g->StrokeRect({{frame.origin.x + half, frame.origin.y + half},
                   {frame.size.width - kBorderWidth, frame.size.height - kBorderWidth}});
  }
  if (const Image* img = ShownImage()) {
    const Rect r = ImageRect(frame);
    g->SaveGraphicsState();
    // Images are upright in flipped views too.
    if (view && view->IsFlipped()) {
      // Mirrors the image within its own rectangle: y becomes 2 * top + height - y. With top 10
      // and height 16, 10 maps to 26 and 26 to 10. The saved state is restored afterwards, or the
      // title would be drawn mirrored too.
      g->TranslateBy(0, 2 * r.origin.y + r.size.height);
      g->ScaleBy(1, -1);
    }
    g->DrawImage(img, r, {}, CompositingOperation::SourceOver, 1);
    g->RestoreGraphicsState();
  }
  if (!title_.empty()) {
    g->SaveGraphicsState();
    g->ClipToRect(frame);
    DrawText(title_, TitleAttributes(), TitleRect(frame));
    g->RestoreGraphicsState();
  }
}

Size Cell::CellSizeForBounds(Rect bounds) const {
  double imageWidth = 0, imageHeight = 0;
  if (const Image* img = ShownImage()) {
    imageWidth = img->GetSize().width + (title_.empty() ? 0 : kCellImageGap);
    imageHeight = img->GetSize().height;
  }
  const double room = bounds.size.width - imageWidth - 2 * kCellHorizontalPadding;
  // A width of 0 is what a title that does not wrap is measured with, so a wrapping one keeps at
  // least 1 even when the image and padding use up the bounds.
  const Size text = title_.empty() ? Size{} : MeasureText(title_, TitleAttributes(), wraps_ ? std::max(1.0, room) : 0);
  const double width = text.width + imageWidth + 2 * kCellHorizontalPadding;
  return {wraps_ ? std::min(width, std::max(0.0, bounds.size.width)) : width, std::max(text.height, imageHeight)};
}

// Measures on a fresh cell that takes over only title, font and image. This cell's wrapping, state
// and alternate image therefore do not count.
Size Cell::CellSize() const {
  Cell oneLine;
  oneLine.title_ = title_;
  oneLine.font_ = font_;
  oneLine.image_ = image_;
  return oneLine.CellSizeForBounds({{0, 0}, {0, 0}});
}

// ---- TableColumn ----

TableColumn::TableColumn(std::string identifier) : identifier_(std::move(identifier)), dataCell_(Cell::InitTextCell(u"")) {}
TableColumn::~TableColumn() = default;

void TableColumn::SetHeaderTitle(const std::u16string& title) {
  headerTitle_ = title;
  if (table_ && table_->HeaderView()) table_->HeaderView()->SetNeedsDisplay(true);
}
// The minimum wins when the limits cross: with minimum 50 and maximum 30 every width becomes 50.
// It also keeps the bounds of std::clamp in order, which that function requires. The Tile that
// follows may change the width again if this is the column that autoresizes.
void TableColumn::SetWidth(double width) {
  if (!std::isfinite(width)) return;
  width_ = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
  if (table_) table_->Tile();
}
void TableColumn::SetMinWidth(double width) {
  if (!std::isfinite(width) || width < 0) return;
  minWidth_ = width;
  if (width_ < minWidth_) SetWidth(minWidth_);
}
void TableColumn::SetMaxWidth(double width) {
  if (!std::isfinite(width) || width < 0) return;
  maxWidth_ = width;
  // Compared with the larger limit, as in SetWidth. With minimum 50, maximum 30 and width 80,
  // SetWidth(30) gives 50; at width 50 there is nothing left to do.
  if (width_ > std::max(minWidth_, maxWidth_)) SetWidth(maxWidth_);
}
void TableColumn::SetDataCell(Cell* cell) {
  if (cell) dataCell_ = ui::Ref<Cell>(cell);
}

// ---- Data source, delegate, rows ----

TableViewDataSource::~TableViewDataSource() = default;
TableViewDelegate::~TableViewDelegate() = default;
double TableViewDelegate::HeightOfRow(TableView* table, int) { return table->RowHeight(); }

// A row out of range, a null column or a row without a value for the column gives an empty string,
// so rows may leave cells out.
std::u16string TableRows::ObjectValueForTableColumn(TableView*, TableColumn* column, int row) {
  if (!column || row < 0 || size_t(row) >= rows_.size()) return {};
  for (const auto& [id, value] : rows_[size_t(row)])
    if (id == column->Identifier()) return value;
  return {};
}

// ---- TableHeaderView ----

TableHeaderView::TableHeaderView(Rect frame) : View(frame) {}
TableHeaderView::~TableHeaderView() = default;

// Takes x and width from the table, so the header's dividers stay in line with the columns below.
Rect TableHeaderView::HeaderRectOfColumn(int column) const {
  if (!table_) return {};
  const Rect c = table_->RectOfColumn(column);
  return {{c.origin.x, 0}, {c.size.width, Bounds().size.height}};
}

void TableHeaderView::DrawRect(const Rect&) {
  GraphicsContext* g = GraphicsContext::Current();
  if (!g) return;
  g->SetFillColor(kHeaderFill);
  g->FillRect(Bounds());
  g->SetStrokeColor(kHeaderLine);
  g->SetLineWidth(kBorderWidth);
  const double h = Bounds().size.height;
  g->StrokeLine({0, h - kBorderWidth / 2}, {Bounds().size.width, h - kBorderWidth / 2});
  if (!table_) return;
  for (int i = 0; i < table_->NumberOfColumns(); ++i) {
    const Rect r = HeaderRectOfColumn(i);
    const double right = r.origin.x + r.size.width - kBorderWidth / 2;
    g->StrokeLine({right, 0}, {right, h});
    TextAttributes a;
    a.wrap = false;
    const Size line = MeasureText(table_->TableColumns()[size_t(i)]->HeaderTitle(), a);
    g->SaveGraphicsState();
    g->ClipToRect(r);
    // The text is inset by twice the cell padding on each side, hence four paddings off the width.
    DrawText(table_->TableColumns()[size_t(i)]->HeaderTitle(), a,
             {{r.origin.x + kCellHorizontalPadding * 2, (h - line.height) / 2},
              {std::max(0.0, r.size.width - 4 * kCellHorizontalPadding), line.height}});
    g->RestoreGraphicsState();
  }
}

// ---- TableView ----

TableView::TableView(Rect frame) : Control(frame) {
  // A width the superview gives (the mask) re-lays the columns.
  frameToken_ = NotificationCenter::Default().AddObserver(kViewFrameDidChangeNotification, this,
                                                          [this](const Notification&) { Tile(); });
}

// Others may still hold the columns and the header, so their pointers to this table are cleared.
// The observer must go as well, since its callback captured this.
TableView::~TableView() {
  NotificationCenter::Default().RemoveObserver(frameToken_);
  for (auto& c : columns_) c->table_ = nullptr;
  if (header_) header_->SetTableView(nullptr);
}

void TableView::AddTableColumn(TableColumn* column) {
  // A column belongs to one table at a time: it must be removed from its table before it can be
  // added to another, and adding it twice does nothing.
  if (!column || column->table_) return;
  column->table_ = this;
  columns_.emplace_back(column);
  Tile();
  SetNeedsDisplay(true);
}

void TableView::RemoveTableColumn(TableColumn* column) {
  auto it = std::find_if(columns_.begin(), columns_.end(), [&](const auto& c) { return c.get() == column; });
  if (it == columns_.end()) return;
  // Cleared before the erase, which may release the last reference to the column.
  column->table_ = nullptr;
  columns_.erase(it);
  Tile();
  SetNeedsDisplay(true);
}

int TableView::ColumnWithIdentifier(const std::string& id) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i]->Identifier() == id) return int(i);
  return -1;
}

TableColumn* TableView::TableColumnWithIdentifier(const std::string& id) const {
  const int i = ColumnWithIdentifier(id);
  return i < 0 ? nullptr : columns_[size_t(i)].get();
}

void TableView::SetDataSource(TableViewDataSource* source) {
  dataSource_ = source;
  ReloadData();
}

void TableView::SetRowHeight(double height) {
  rowHeight_ = std::clamp(Finite(height, kDefaultRowHeight), kMinRowHeight, kMaxRowHeight);
  ReloadData();
}

void TableView::SetIntercellSpacing(Size s) {
  spacing_ = {std::max(0.0, Finite(s.width, 0)), std::max(0.0, Finite(s.height, 0))};
  ReloadData();
}

void TableView::SetColumnAutoresizingStyle(TableColumnAutoresizing style) {
  autoresizing_ = style;
  Tile();
}

// Made on the first request, so a table whose header nobody asks for has none, and Tile skips it.
TableHeaderView* TableView::HeaderView() {
  if (!header_) {
    header_ = ui::Ref<TableHeaderView>::Adopt(new TableHeaderView({{0, 0}, {Frame().size.width, TableHeaderView::kHeight}}));
    header_->SetTableView(this);
  }
  return header_.get();
}

void TableView::SetHeaderView(TableHeaderView* header) {
  if (header_) header_->SetTableView(nullptr);
  header_ = ui::Ref<TableHeaderView>(header);
  if (header_) header_->SetTableView(this);
}

// Ends one call to the data source or delegate. Calls nest: a value fetched while drawing brings
// asking_ from 2 to 1, and only the end of the drawing brings it to 0 and runs the waiting reload.
// During a layout the request stays pending for the loop in ReloadData.
void TableView::EndAsking() {
  if (--asking_ > 0 || !reloadPending_ || laying_) return;
  reloadPending_ = false;
  ReloadData();
}

void TableView::ReloadData() {
  if (!IsMainThread()) {
    // A worker hands its results to the main queue, which reloads.
    Log("a table reloaded off the main thread is refused");
    return;
  }
  if (asking_ > 0 || laying_) {
    // From inside one of our own calls: run once that call is done.
    reloadPending_ = true;
    return;
  }
  // Lays out again while the source or delegate asks for a reload during the layout, at most
  // kMaxNestedReloads + 1 times in all. Without the limit, a source that reloads in each answer
  // would keep this loop going for good.
  for (int pass = 0; pass <= kMaxNestedReloads; ++pass) {
    reloadPending_ = false;
    Layout();
    if (!reloadPending_) break;
    if (pass == kMaxNestedReloads) Log("a table that reloads on every reload is left as it is");
  }
  reloadPending_ = false;
}

// Returns the answer unchecked; Layout brings it into range. Without a data source the table has
// no rows.
long TableView::SourceRowCount() {
  if (!dataSource_) return 0;
  return Asking([&] { return dataSource_->NumberOfRowsInTableView(this); });
}

std::u16string TableView::SourceValue(TableColumn* column, int row) {
  if (!dataSource_) return {};
  return Asking([&] { return dataSource_->ObjectValueForTableColumn(this, column, row); });
}

double TableView::DelegateHeightOfRow(int row) {
  if (!delegate_) return rowHeight_;
  return Asking([&] { return delegate_->HeightOfRow(this, row); });
}

// Without a delegate each row may be selected.
bool TableView::DelegateShouldSelectRow(int row) {
  return !delegate_ || Asking([&] { return delegate_->ShouldSelectRow(this, row); });
}

bool TableView::DelegateSelectionShouldChange() {
  return !delegate_ || Asking([&] { return delegate_->SelectionShouldChangeInTableView(this); });
}

void TableView::DelegateWillDisplayCell(Cell* cell, TableColumn* column, int row) {
  if (delegate_) Asking([&] { delegate_->WillDisplayCell(this, cell, column, row); });
}

void TableView::DelegateSelectionDidChange() {
  if (delegate_) Asking([&] { delegate_->TableViewSelectionDidChange(this); });
}

// Rebuilds the row offsets from the source's count and the delegate's heights. laying_ is set
// while they are half built, so a reload asked for in that time is only noted.
void TableView::Layout() {
  laying_ = true;
  long count = SourceRowCount();
  if (count < 0) {
    Log("a table's data source answered " + std::to_string(count) + " rows: none shown");
    count = 0;
  } else if (count > kMaxRows) {
    Log("a table's data source answered " + std::to_string(count) + " rows: the first " +
        std::to_string(kMaxRows) + " shown");
    count = kMaxRows;
  }
  // One entry more than there are rows: the last holds the total height, so a row's height is the
  // next entry minus its own. Three rows of 20 with spacing 2 give 0, 22, 44, 66.
  rowTops_.assign(size_t(count) + 1, 0);
  double y = 0;
  for (long r = 0; r < count; ++r) {
    rowTops_[size_t(r)] = y;
    const double asked = DelegateHeightOfRow(int(r));
    // Zero, negative or not finite: the smallest row; never without end.
    const double h = std::clamp(Finite(asked, kMinRowHeight), kMinRowHeight, kMaxRowHeight);
    y += h + spacing_.height;
  }
  rowTops_[size_t(count)] = y;
  laying_ = false;
  RowsDidChange();
  // The selection is kept by index, not by content. It is cleared only when that row no longer
  // exists, and the delegate is then told.
  if (selected_ >= NumberOfRows()) ChangeSelection(-1);
  Tile();
  SetNeedsDisplay(true);
}

void TableView::Tile() {
  // Setting the frame size can post the notification that the constructor answers with Tile, so a
  // nested call returns at once.
  if (tiling_) return;
  tiling_ = true;
  const View* super = Superview();
  const double avail = super ? super->Bounds().size.width : Frame().size.width;
  double total = 0;
  for (auto& c : columns_) total += c->Width() + spacing_.width;
  if (!columns_.empty() && autoresizing_ != TableColumnAutoresizing::None) {
    TableColumn* c = autoresizing_ == TableColumnAutoresizing::FirstColumnOnly ? columns_.front().get()
                                                                               : columns_.back().get();
    const double before = c->Width();
    // One column takes up the difference between the space and the total. Two columns of 100
    // without spacing in a width of 250 leave 50, so the chosen one grows to 150; in a width of
    // 150 it shrinks to 50, if its minimum allows. Written to width_ directly because SetWidth
    // would call Tile again.
    c->width_ = std::clamp(before + (avail - total), c->MinWidth(), std::max(c->MinWidth(), c->MaxWidth()));
    total += c->width_ - before;
  }
  const double rows = rowTops_.back();
  // At least as tall as the superview, so the space under the last row belongs to the table too:
  // it gets the background, and a click there reaches MouseDown.
  const double height = std::max(rows, super ? super->Bounds().size.height : 0.0);
  SetFrameSize({std::max(total, avail), height});
  if (header_) {
    header_->SetFrameSize({std::max(total, avail), header_->Frame().size.height});
    header_->SetNeedsDisplay(true);
  }
  tiling_ = false;
}

// Does not check the column; callers must pass a valid index.
double TableView::ColumnX(int column) const {
  double x = 0;
  for (int i = 0; i < column; ++i) x += columns_[size_t(i)]->Width() + spacing_.width;
  return x;
}

Rect TableView::RectOfRow(int row) const {
  if (row < 0 || row >= NumberOfRows()) return {};
  const double top = rowTops_[size_t(row)];
  return {{0, top}, {Bounds().size.width, rowTops_[size_t(row) + 1] - top}};
}

Rect TableView::RectOfColumn(int column) const {
  if (column < 0 || column >= NumberOfColumns()) return {};
  return {{ColumnX(column), 0}, {columns_[size_t(column)]->Width() + spacing_.width, Bounds().size.height}};
}

// The cell sits in the middle of its spacing. For the first column, 100 wide, spacing 4 by 2, and
// a row from 22 to 44, the frame is x 2, y 23, width 100, height 20. An indent of 16 moves x to 18
// and leaves a width of 84.
Rect TableView::FrameOfCellAtColumnRow(int column, int row) const {
  const Rect r = RectOfRow(row);
  if (r.size.height <= 0 || column < 0 || column >= NumberOfColumns()) return {};
  const double indent = CellIndent(column, row);
  const double x = ColumnX(column) + spacing_.width / 2 + indent;
  const double w = std::max(0.0, columns_[size_t(column)]->Width() - indent);
  return {{x, r.origin.y + spacing_.height / 2}, {w, std::max(0.0, r.size.height - spacing_.height)}};
}

// Finds the first top beyond the point and steps back one. With tops 0, 22, 44, 66, a y of 22
// finds 44 at index 2 and gives row 1, so a shared edge belongs to the lower row. Points above the
// rows, or at 66 and below, give -1.
int TableView::RowAtPoint(Point p) const {
  if (!std::isfinite(p.y) || p.y < 0 || p.y >= rowTops_.back()) return -1;
  const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), p.y);
  return int(it - rowTops_.begin()) - 1;
}

int TableView::ColumnAtPoint(Point p) const {
  if (!std::isfinite(p.x) || p.x < 0) return -1;
  double x = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    x += columns_[i]->Width() + spacing_.width;
    if (p.x < x) return int(i);
  }
  // The table can be wider than its columns, so a point inside it may still hit none.
  return -1;
}

// Returns the first row and a count. With tops 0, 22, 44, 66 and a rectangle from 30 to 50, the
// first search gives row 1 and the second ends at 3, so the answer is {1, 2}. A row that starts
// exactly on the bottom edge is left out.
std::pair<int, int> TableView::RowsInRect(Rect r) const {
  const int n = NumberOfRows();
  if (n == 0 || r.size.height <= 0) return {0, 0};
  const auto first = std::upper_bound(rowTops_.begin(), rowTops_.end() - 1, r.origin.y);
  const int a = std::max(0, int(first - rowTops_.begin()) - 1);
  const auto last = std::lower_bound(rowTops_.begin(), rowTops_.end() - 1, r.origin.y + r.size.height);
  const int b = std::min(n, int(last - rowTops_.begin()));
  return {a, std::max(0, b - a)};
}

// The one place where selected_ changes here; an index out of range means no selection. Both rows
// are marked for redrawing, and selected_ is set before the notification so that listeners read
// the new row. Selecting the same row again notifies nobody.
void TableView::ChangeSelection(int row) {
  if (row < -1 || row >= NumberOfRows()) row = -1;
  if (row == selected_) return;
  if (selected_ >= 0) SetNeedsDisplayInRect(RectOfRow(selected_));
  selected_ = row;
  if (row >= 0) SetNeedsDisplayInRect(RectOfRow(row));
  NotifySelectionChanged();
}

void TableView::NotifySelectionChanged() {
  // The delegate or the handler may release the table; this reference keeps it alive until both
  // have run.
  ui::Ref<TableView> hold(this);
  DelegateSelectionDidChange();
  if (selectionHandler_) selectionHandler_(this);
}

// Selection by the program does not ask the delegate for leave, unlike UserSelectRow, but the
// delegate still hears of the change.
void TableView::SelectRow(int row) { ChangeSelection(row); }
void TableView::DeselectAll() { ChangeSelection(-1); }

bool TableView::UserSelectRow(int row) {
  // The row already selected counts as success without asking, so a click on it still sends the
  // action in MouseDown.
  if (row == selected_) return true;
  if (!DelegateSelectionShouldChange()) return false;
  if (row >= 0 && !DelegateShouldSelectRow(row)) return false;
  ChangeSelection(row);
  return true;
}

// Scrolls by the least amount that shows the row. With 0 to 100 visible, a row from 110 to 132
// moves the top to 32, which puts the row at the bottom edge. Does nothing when the superview is
// not a ClipView.
void TableView::ScrollRowToVisible(int row) {
  const Rect r = RectOfRow(row);
  auto* clip = dynamic_cast<ClipView*>(Superview());
  if (r.size.height <= 0 || !clip) return;
  const Rect seen = ConvertRectFromView(clip->Bounds(), clip);
  double top = seen.origin.y;
  if (r.origin.y < top) top = r.origin.y;
  else if (r.origin.y + r.size.height > top + seen.size.height) top = r.origin.y + r.size.height - seen.size.height;
  if (top == seen.origin.y) return;
  clip->ScrollToPoint(clip->ConvertPointFromView({seen.origin.x, top}, this));
}

Color TableView::SelectionColor() const {
  const Window* w = GetWindow();
  const bool focused = w && w->IsKeyWindow() && w->FirstResponder() == this;
  return focused ? Color::SelectedTextBackground() : kUnfocusedSelection;
}

void TableView::DrawBackgroundInClipRect(Rect clip) {
  GraphicsContext* g = GraphicsContext::Current();
  if (!g || background_.alpha <= 0) return;
  g->SetFillColor(background_);
  g->FillRect(clip);
}

// With no selection RectOfRow returns an empty rectangle, so nothing is filled.
void TableView::HighlightSelectionInClipRect(Rect clip) {
  GraphicsContext* g = GraphicsContext::Current();
  const Rect r = Intersection(RectOfRow(selected_), clip);
  if (!g || r.size.width <= 0) return;
  g->SetFillColor(SelectionColor());
  g->FillRect(r);
}

// Fills the column's shared cell for one row, so the result holds only until the next row is
// prepared. Title, highlight and background style are set anew each time; anything else the
// delegate changes, such as the font, stays for the following rows until it is changed back.
Cell* TableView::PreparedCellAtColumnRow(int column, int row) {
  if (column < 0 || column >= NumberOfColumns() || row < 0 || row >= NumberOfRows()) return nullptr;
  TableColumn* col = columns_[size_t(column)].get();
  Cell* cell = col->DataCell();
  cell->SetTitle(SourceValue(col, row));
  const bool selected = IsRowSelected(row);
  cell->SetHighlighted(selected);
  const Window* w = GetWindow();
  // The same condition as in SelectionColor: white text must go with the focused selection colour
  // only, not with the grey one.
  cell->SetBackgroundStyle(selected && w && w->IsKeyWindow() && w->FirstResponder() == this
                               ? CellBackgroundStyle::Dark
                               : CellBackgroundStyle::Light);
  DelegateWillDisplayCell(cell, col, row);
  return cell;
}

void TableView::DrawRow(int row, Rect) {
  for (int c = 0; c < NumberOfColumns(); ++c) {
    ui::Ref<Cell> cell(PreparedCellAtColumnRow(c, row));
    DrawOutlineCellForRow(c, row);
    if (cell) cell->DrawWithFrame(FrameOfCellAtColumnRow(c, row), this);
  }
}

void TableView::DrawRect(const Rect& dirty) {
  ui::Ref<TableView> hold(this);
  // Only what shows; a reload asked while drawing runs after the drawing.
  const Rect clip = Intersection(dirty, VisibleRect());
  if (clip.size.width <= 0) return;
  GraphicsContext* g = GraphicsContext::Current();
  if (g) {
    g->SaveGraphicsState();
    g->ClipToRect(clip);
  }
  // The whole drawing counts as one call, so a reload asked for by the source or delegate cannot
  // rebuild rowTops_ while rows are being drawn from it.
  Asking([&] {
    DrawBackgroundInClipRect(clip);
    HighlightSelectionInClipRect(clip);
    const auto [first, count] = RowsInRect(clip);
    for (int r = first; r < first + count && r < NumberOfRows(); ++r) DrawRow(r, clip);
  });
  if (g) g->RestoreGraphicsState();
}

// The clicked row and column are stored before anything else can react, so action handlers can
// read them. MouseDownInRow may take the click for itself. A double click sends only the double
// action and leaves the selection alone. A click below the rows gives row -1, which clears the
// selection if the delegate agrees.
void TableView::MouseDown(const Event& e) {
  if (!IsEnabled()) return;
  ui::Ref<TableView> hold(this);
  if (Window* w = GetWindow()) w->MakeFirstResponder(this);
  const Point local = ConvertPointFromView(e.locationInWindow, nullptr);
  const int row = RowAtPoint(local);
  clickedRow_ = row;
  clickedColumn_ = ColumnAtPoint(local);
  if (row >= 0 && MouseDownInRow(row, local, e)) return;
  if (e.clickCount >= 2 && row >= 0) {
    if (!doubleAction_.Name().empty()) SendAction(doubleAction_, Target());
    return;
  }
  if (UserSelectRow(row)) {
    if (row >= 0) ScrollRowToVisible(row);
    if (!Action().Name().empty()) SendAction(Action(), Target());
  }
}

// Stores the clicked cell before the base class handles the event, and does not change the
// selection.
void TableView::RightMouseDown(const Event& e) {
  const Point local = ConvertPointFromView(e.locationInWindow, nullptr);
  clickedRow_ = RowAtPoint(local);
  clickedColumn_ = ColumnAtPoint(local);
  Control::RightMouseDown(e);
}

void TableView::KeyDown(const Event& e) {
  // A disabled table counts as empty, so its keys go on to the base class.
  const int n = IsEnabled() ? NumberOfRows() : 0;
  int step = 0;
  if (e.keyCode == keys::kDownArrow) step = 1;
  if (e.keyCode == keys::kUpArrow) step = -1;
  if (step == 0 || n == 0) {
    Control::KeyDown(e);
    return;
  }
  ui::Ref<TableView> hold(this);
  // The next row the delegate lets us select, in the key's direction.
  int row = selected_ < 0 ? (step > 0 ? 0 : n - 1) : selected_ + step;
  // Without a selection, down starts at row 0 and up at the last row. With row 3 selected and row
  // 4 refused by the delegate, down tries row 5. Running off either end leaves the selection as it
  // was.
  for (; row >= 0 && row < n; row += step) {
    if (!DelegateSelectionShouldChange()) return;
    if (DelegateShouldSelectRow(row)) break;
  }
  if (row < 0 || row >= n) return;
  // Set directly, since the delegate has already agreed to this row.
  ChangeSelection(row);
  ScrollRowToVisible(row);
}

// Joins the row's values in column order and skips empty ones: "A", "" and "B" give "A, B". It
// asks the source itself, so changes the delegate makes to a cell before display do not show up
// here.
std::u16string TableView::AccessibilityTitleOfRow(int row) {
  std::u16string out;
  for (auto& c : columns_) {
    const std::u16string v = SourceValue(c.get(), row);
    if (v.empty()) continue;
    if (!out.empty()) out += u", ";
    out += v;
  }
  return out;
}

}  // namespace pk
