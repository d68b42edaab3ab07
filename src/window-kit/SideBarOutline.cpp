/*
 * Draws a side panel's outline rows as an image followed by text, and keeps the column width, the
 * highlight and the nodes' selected and expanded flags in step with the outline. The view is its
 * own delegate: the selection callbacks set flags on the nodes, and PreparedCellAtColumnRow later
 * reads them to choose a row's text colour. Preparing a row can also widen the column for deep
 * levels, and clearing the data source narrows it again. Views are made through Create, which runs
 * the initialize step that the other methods count on.
 */
#include <algorithm>
#include <cmath>

#include "pk/Window.h"
#include "ui/SideBarNodes.h"

namespace UI {

// ---- ImageAndTextCell ----

ui::Ref<ImageAndTextCell> ImageAndTextCell::init() { return ui::Ref<ImageAndTextCell>::Adopt(new ImageAndTextCell()); }

ImageAndTextCell::ImageAndTextCell() {
  SetFont(pk::Font::SystemFont(kSmallSystemFontSize).get());
  SetWraps(false);
}
ImageAndTextCell::~ImageAndTextCell() = default;

// The copy points at the same image as this cell rather than at a duplicate of it.
ui::Ref<ImageAndTextCell> ImageAndTextCell::copy() const {
  auto cell = init();
  cell->SetTitle(Title());
  cell->SetFont(GetFont());
  cell->SetTextColor(TextColor());
  cell->SetAlignment(Alignment());
  cell->image_ = image_;
  cell->drawsBorder_ = drawsBorder_;
  cell->borderColor_ = borderColor_;
  cell->drawsCustomBackground_ = drawsCustomBackground_;
  cell->customBackgroundColor_ = customBackgroundColor_;
  return cell;
}

// The right edge stays at the frame's right edge in both cases, because whatever is added to x is
// taken off the width. A frame narrower than that offset gives width 0, not a negative one. The
// height is not reduced by kTextDrop, so the result reaches that far below the frame.
pk::Rect ImageAndTextCell::TextFrame(pk::Rect frame) const {
  const double x = frame.origin.x, w = frame.size.width;
  pk::Rect text;
  if (image_) {
    const double room = image_->GetSize().width + kImageGap;
    text = {{x + kInset + room, frame.origin.y}, {w - kInset - room, frame.size.height}};
  } else {
    text = {{x + kImageLeft, frame.origin.y}, {w - kImageLeft, frame.size.height}};
  }
  text.origin.y += kTextDrop;
  text.size.width = std::max(0.0, text.size.width);
  return text;
}

pk::Size ImageAndTextCell::CellSizeForBounds(pk::Rect bounds) const {
  // Measured as it is drawn: in its text frame, below the text's drop.
  const pk::Rect text = TextFrame(bounds);
  pk::TextAttributes attributes;
  attributes.font = GetFont();
  attributes.alignment = Alignment();
  attributes.wrap = Wraps();
  // A wrapping cell measures with a width of at least 1, since 0 is what the unwrapped case
  // passes. An empty title counts as zero size.
  const pk::Size measured =
      Title().empty() ? pk::Size{} : pk::MeasureText(Title(), attributes, Wraps() ? std::max(1.0, text.size.width) : 0);
  const double imageHeight = image_ ? kImageTop + image_->GetSize().height : 0;
  const double width = text.origin.x - bounds.origin.x + measured.width;
  // A wrapped cell never asks for more width than the bounds have; an unwrapped one reports its
  // full width, even beyond them. The height is that of the taller of text and image, each with
  // its own top offset.
  return {Wraps() ? std::min(width, std::max(0.0, bounds.size.width)) : width,
          std::max(measured.height + kTextDrop, imageHeight)};
}

void ImageAndTextCell::DrawWithFrame(pk::Rect frame, pk::View* view) {
  pk::GraphicsContext* g = pk::GraphicsContext::Current();
  // Written as a negated comparison so that a NaN size is turned away along with zero and negative
  // ones.
  if (!g || !(frame.size.width > 0) || !(frame.size.height > 0)) return;
  g->SaveGraphicsState();
  const pk::Rect inner{{frame.origin.x + kInset, frame.origin.y}, {frame.size.width - kInset, frame.size.height}};
  if (drawsCustomBackground_ && customBackgroundColor_) {
    g->SetFillColor(*customBackgroundColor_);
    g->FillRect(inner);
  }
  if (drawsBorder_ && borderColor_) {
    g->SetStrokeColor(*borderColor_);
    g->StrokeRect(inner);
  }
  if (image_) {
    const pk::Size size = image_->GetSize();
    const pk::Rect at{{frame.origin.x + kImageLeft, frame.origin.y + kImageTop}, size};
    g->SaveGraphicsState();
    // Upright in a flipped view too.
    if (view && view->IsFlipped()) {
      // Together the two steps map y to 2 * top + height - y, which mirrors the image within its
      // own rectangle. With top 10 and height 16 the shift is 36, so 10 goes to 26 and 26 to 10.
      // Scaling alone would throw the image outside the cell.
      g->TranslateBy(0, 2 * at.origin.y + at.size.height);
      g->ScaleBy(1, -1);
    }
    g->DrawImage(image_.get(), at, {}, pk::CompositingOperation::SourceOver, 1);
    g->RestoreGraphicsState();
  }
  if (!Title().empty()) {
    pk::TextAttributes attributes;
    attributes.font = GetFont();
    attributes.color = TextColor();
    attributes.alignment = Alignment();
    attributes.wrap = Wraps();
    const pk::Rect text = TextFrame(frame);
    // The text frame overhangs the cell by kTextDrop, so the clip keeps text off the row below.
    // The outer restore lifts it again.
    g->ClipToRect(frame);
    pk::DrawText(Title(), attributes, text);
  }
  g->RestoreGraphicsState();
}

// ---- LeftSideBarOutlineView ----

namespace {
// Gives null for an item of another type as well as for null, so callers test the result before
// use.
BaseNode* AsNode(ui::Object* item) { return dynamic_cast<BaseNode*>(item); }

// Read from the first outline that widens a column and kept: every side
// panel indents alike.
double SharedIndentation(const pk::OutlineView* outline) {
  static const double indentation = outline->IndentationPerLevel();
  return indentation;
}
}  // namespace

ui::Ref<LeftSideBarOutlineView> LeftSideBarOutlineView::Create(pk::Rect frame) {
  auto view = ui::Ref<LeftSideBarOutlineView>::Adopt(new LeftSideBarOutlineView(frame));
  view->initialize();
  return view;
}

LeftSideBarOutlineView::LeftSideBarOutlineView(pk::Rect frame)
    : pk::OutlineView(frame), outOfFocusHighlightColor_(pk::Color::Named("lightGray")) {}

LeftSideBarOutlineView::~LeftSideBarOutlineView() {
  // The observer's callback holds a bare pointer to this view, so it has to be gone before the
  // view is.
  if (selectionToken_) pk::NotificationCenter::Default().RemoveObserver(selectionToken_);
  pk::OutlineView::SetDelegate(nullptr);
  // Not through SetDataSource: its reload would hold a view already on
  // its way out. Nothing asks the source from here on.
  dataSource_.reset();
}

void LeftSideBarOutlineView::initialize() {
  // The token check keeps a second call from registering the observer twice.
  if (!selectionToken_)
    selectionToken_ = pk::NotificationCenter::Default().AddObserver(
        pk::kOutlineViewSelectionDidChangeNotification, this,
        [this](const pk::Notification& notice) { outlineViewSelectionDidChange(notice); });
  SetFocusRingType(pk::FocusRingType::None);
  highlightColor_ = kHighlightColor;
  outOfFocusHighlightColor_ = pk::Color::Named("lightGray");
  pk::OutlineView::SetDelegate(this);
  SetAutoresizingMask(kResizingMask);
  SetAutoresizesOutlineColumn(true);
  const pk::TableColumn* column = NumberOfColumns() > 0 ? OutlineTableColumn() : nullptr;
  // Remembers the starting width, which later serves as the base for narrowing the column and as
  // the cell width when rows are prepared.
  tableColumnWidth_ = column ? column->Width() : kDefaultColumnWidth;
}

void LeftSideBarOutlineView::outlineViewSelectionDidChange(const pk::Notification&) {}

void LeftSideBarOutlineView::setDataSource(std::shared_ptr<pk::OutlineViewDataSource> source) {
  // The base class gets a bare pointer while dataSource_ holds the ownership. The base is switched
  // first, so the old source is still alive until the base has let go of it.
  pk::OutlineView::SetDataSource(source.get());
  dataSource_ = std::move(source);
}

void LeftSideBarOutlineView::clearDataSource() {
  if (!dataSource_ && !OutlineDataSource()) return;
  pk::OutlineView::SetDataSource(nullptr);
  dataSource_.reset();
  resetTableColumnWidth();
  ReloadData();
}

void LeftSideBarOutlineView::resetTableColumnWidth() {
  pk::TableColumn* column = NumberOfColumns() > 0 ? OutlineTableColumn() : nullptr;
  if (!column) return;
  // One indentation level less than the starting width, and not below zero: 200 with an
  // indentation of 16 gives 184. The minimum is set before the width because deep rows may have
  // raised it above this value.
  const double least = std::max(0.0, tableColumnWidth_ - IndentationPerLevel());
  column->SetMinWidth(least);
  column->SetWidth(least);
}

void LeftSideBarOutlineView::tableColumnSetMinWidth(int row, double cellWidth, double levelOffset) {
  pk::TableColumn* column = NumberOfColumns() > 0 ? OutlineTableColumn() : nullptr;
  const int level = LevelForRow(row);
  if (!column || level < 0) return;
  // A row at level 3 with offset 0, indentation 16 and cell width 200 needs 3 * 16 + 200 = 248.
  // The minimum is raised only when that exceeds both the view and the column, so this method
  // never narrows anything.
  const double needed = (level + levelOffset) * SharedIndentation(this) + cellWidth;
  if (std::isfinite(needed) && needed > Frame().size.width && needed > column->Width()) column->SetMinWidth(needed);
}

pk::Cell* LeftSideBarOutlineView::PreparedCellAtColumnRow(int column, int row) {
  pk::Cell* base = pk::OutlineView::PreparedCellAtColumnRow(column, row);
  if (!base) return nullptr;
  auto* cell = dynamic_cast<ImageAndTextCell*>(base);
  if (!cell) {
    // One spare cell serves all rows whose own cell is of another type. Its content lasts only
    // until the next such row is prepared.
    if (!cell_) cell_ = ImageAndTextCell::init();
    cell_->SetTitle(base->Title());
    cell = cell_.get();
  }
  if (BaseNode* node = AsNode(ItemAtRow(row))) {
    cell->setImage(node->icon());
    cell->SetTitle(node->title());
    cell->SetFont(pk::Font::SystemFont(kTitleFontSize).get());
    cell->SetTextColor(node->isSelected() ? pk::Color::White() : pk::Color::Named("controlTextColor"));
  }
  tableColumnSetMinWidth(row, tableColumnWidth_, 0);
  return cell;
}

void LeftSideBarOutlineView::HighlightSelectionInClipRect(pk::Rect clip) {
  pk::GraphicsContext* g = pk::GraphicsContext::Current();
  const int row = SelectedRow();
  if (!g || row < 0) return;
  const pk::Window* w = GetWindow();
  const bool focused = w && w->FirstResponder() == this && w->IsMainWindow() && w->IsKeyWindow();
  // The range is half open: first 5 and count 3 cover rows 5, 6 and 7. A selected row outside it
  // needs no drawing.
  const auto [first, count] = RowsInRect(clip);
  if (row < first || row >= first + count) return;
  g->SetFillColor(focused ? highlightColor_ : outOfFocusHighlightColor_);
  // The drawing is clipped to clip already.
  g->FillRect(RectOfRow(row));
}

bool LeftSideBarOutlineView::SelectionShouldChangeInOutlineView(pk::OutlineView*) {
  // Relies on being asked before the selection moves, when SelectedRow still gives the old row.
  // ShouldSelectItem then marks the new one.
  if (BaseNode* node = AsNode(ItemAtRow(SelectedRow()))) node->setIsSelected(false);
  return true;
}

bool LeftSideBarOutlineView::ShouldSelectItem(pk::OutlineView*, ui::Object* item) {
  if (BaseNode* node = AsNode(item)) node->setIsSelected(true);
  return true;
}

bool LeftSideBarOutlineView::ShouldCollapseItem(pk::OutlineView*, ui::Object* item) {
  BaseNode* node = AsNode(item);
  BaseNode::toUnselectChilds(node);
  // Only page nodes carry an expanded flag; for other items the outline's own state is all that
  // changes.
  if (auto* page = dynamic_cast<BasePageNode*>(node)) page->setIsExpanded(false);
  return true;
}

bool LeftSideBarOutlineView::ShouldExpandItem(pk::OutlineView*, ui::Object* item) {
  if (auto* page = dynamic_cast<BasePageNode*>(item)) page->setIsExpanded(true);
  return true;
}

}  // namespace UI
