// The common base of the side panels' trees: a node with a title, an icon
// and a selection flag, a node of a page keeping its children in page
// order, a text cell with an icon beside its text, an outline view that
// draws its own selection and widens its column for deep rows, and the
// small progress bar of long list builds whose stop button is announced to
// observers (ProgressBarDelegate's onProgressStopped).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Controls.h"
#include "pk/Graphics.h"
#include "pk/NotificationCenter.h"
#include "pk/OutlineView.h"
#include "pk/WindowController.h"
#include "ui/WindowKitApi.h"

namespace ui {
class NotificationCenter;
}  // namespace ui

namespace UI {

class WINDOW_KIT_API BaseNode : public ui::Object {
 public:
  static ui::Ref<BaseNode> init();
  static ui::Ref<BaseNode> initWithTitle(const std::u16string& title, pk::Image* icon);

  const std::u16string& title() const { return title_; }
  void setTitle(const std::u16string& title) { title_ = title; }
  pk::Image* icon() const { return icon_.get(); }
  void setIcon(pk::Image* icon) { icon_ = ui::Ref<pk::Image>(icon); }
  // Not held: a parent holds its children.
  BaseNode* parent() const { return parent_; }
  void setParent(BaseNode* parent) { parent_ = parent; }
  bool isSelected() const { return selected_; }
  void setIsSelected(bool selected) { selected_ = selected; }
  const std::vector<ui::Ref<BaseNode>>& children() const { return children_; }

  size_t childrenCount() const { return children_.size(); }
  bool isLeaf() const { return children_.empty(); }
  // Null when the index is not below the count.
  BaseNode* childAtIndex(size_t index) const;
  BaseNode* firstChild() const;
  BaseNode* lastChild() const;
  void addChild(BaseNode* child);
  // An index past the end appends.
  void insertChild(BaseNode* child, size_t index);
  void removeChild(BaseNode* child);
  // Depth first: every child lets go of its own children too.
  void removeAllChildren();
  BaseNode* childWithTitle(const std::u16string& title) const;
  bool hasChildWithTitle(const std::u16string& title) const { return childWithTitle(title) != nullptr; }
  BaseNode* selectedChild() const;
  // Clears the selected path below node.
  static void toUnselectChilds(BaseNode* node);
  size_t allDescendantsCount() const;
  // The 1-based place in the parent-before-children listing of the
  // ancestor's descendants; 0 without a parent or an ancestor.
  size_t positionInDepthRelativeToParent(const BaseNode* ancestor) const;

 protected:
  explicit BaseNode(const ui::Class* cls = nullptr);
  ~BaseNode() override;
  std::vector<ui::Ref<BaseNode>> children_;

 private:
  std::u16string title_;
  ui::Ref<pk::Image> icon_;
  BaseNode* parent_ = nullptr;
  bool selected_ = false;
};

class WINDOW_KIT_API BasePageNode : public BaseNode {
 public:
  static ui::Ref<BasePageNode> initWithTitle(const std::u16string& title, pk::Image* icon, uint32_t page);

  uint32_t currentPage() const { return page_; }
  void setCurrentPage(uint32_t page) { page_ = page; }
  bool isExpanded() const { return expanded_; }
  void setIsExpanded(bool expanded) { expanded_ = expanded; }

  // Before the first child of that page or a later one: the latest node of
  // a page comes first among its equals. Null inserts nothing.
  void insertChild(BasePageNode* child, uint32_t page);
  void insertChild(BasePageNode* child);
  // The same place, replacing a child of exactly that page.
  void insertWithRaplecePageNode(BasePageNode* child, uint32_t page);
  BasePageNode* getNodeByPageNumber(uint32_t page) const;
  void removePageNodeAt(uint32_t page);

 protected:
  BasePageNode();

 private:
  size_t IndexForPage(uint32_t page) const;
  uint32_t page_ = 0;
  bool expanded_ = false;
};

// A text cell that draws an icon before its text, and a border and a
// background of its own when asked. The background style a table gives it
// is ignored: the text keeps the colour it was given.
class WINDOW_KIT_API ImageAndTextCell : public pk::Cell {
 public:
  static ui::Ref<ImageAndTextCell> init();
  // A copy sharing the image, with both flags and both colours.
  ui::Ref<ImageAndTextCell> copy() const;

  pk::Image* image() const { return image_.get(); }
  void setImage(pk::Image* image) { image_ = ui::Ref<pk::Image>(image); }
  void setBorderColor(pk::Color color) { borderColor_ = color; }
  void setDrawsBorder(bool on) { drawsBorder_ = on; }
  void setCustomBackgroundrColor(pk::Color color) { customBackgroundColor_ = color; }
  void setDrawsCustomBackground(bool on) { drawsCustomBackground_ = on; }
  bool drawsBorder() const { return drawsBorder_; }
  bool drawsCustomBackground() const { return drawsCustomBackground_; }
  const std::optional<pk::Color>& borderColor() const { return borderColor_; }
  const std::optional<pk::Color>& customBackgroundColor() const { return customBackgroundColor_; }

  void DrawWithFrame(pk::Rect frame, pk::View* view) override;
  // The size its title (wrapped within the text frame when it wraps) and
  // its image take as DrawWithFrame places them.
  pk::Size CellSizeForBounds(pk::Rect bounds) const override;
  // Where the text goes in a frame, after the image and its gaps.
  pk::Rect TextFrame(pk::Rect frame) const;

  static constexpr double kInset = 4;
  static constexpr double kImageLeft = 9;
  static constexpr double kImageTop = 4;
  static constexpr double kImageGap = 10;
  static constexpr double kTextDrop = 2;
  static constexpr double kSmallSystemFontSize = 11;

 protected:
  ImageAndTextCell();
  ~ImageAndTextCell() override;

 private:
  ui::Ref<pk::Image> image_;
  std::optional<pk::Color> borderColor_;
  bool drawsBorder_ = false;
  std::optional<pk::Color> customBackgroundColor_;
  bool drawsCustomBackground_ = false;
};

// The side panels' outline: its own delegate, keeping the nodes' selection
// and expansion flags; a highlight of its own colour while it has the focus
// of the key and main window, light grey otherwise; an outline column that
// grows for rows too deep to show in it.
class WINDOW_KIT_API LeftSideBarOutlineView : public pk::OutlineView, public pk::OutlineViewDelegate {
 public:
  static ui::Ref<LeftSideBarOutlineView> Create(pk::Rect frame);
  // The set-up an interface's awakening runs (Create runs it too). It
  // keeps the outline column's width of that moment, so a caller that adds
  // the column afterwards runs it again.
  void initialize();
  void deinitialize() {}

  // Held until cleared or the view goes.
  void setDataSource(std::shared_ptr<pk::OutlineViewDataSource> source);
  void clearDataSource();
  void resetTableColumnWidth();
  void tableColumnSetMinWidth(int row, double cellWidth, double levelOffset);

  pk::Color highlightColor() const { return highlightColor_; }
  void setHighlightColor(pk::Color c) { highlightColor_ = c; }
  pk::Color outOfFocusHighlightColor() const { return outOfFocusHighlightColor_; }
  void setOutOfFocusHighlightColor(pk::Color c) { outOfFocusHighlightColor_ = c; }
  double tableColumnWidth() const { return tableColumnWidth_; }

  // Drawing and cells.
  pk::Cell* PreparedCellAtColumnRow(int column, int row) override;
  void HighlightSelectionInClipRect(pk::Rect clip) override;

  // The delegate's answers.
  bool SelectionShouldChangeInOutlineView(pk::OutlineView* outline) override;
  bool ShouldSelectItem(pk::OutlineView* outline, ui::Object* item) override;
  bool ShouldCollapseItem(pk::OutlineView* outline, ui::Object* item) override;
  bool ShouldExpandItem(pk::OutlineView* outline, ui::Object* item) override;
  // Nothing here; a panel's subclass acts on it.
  virtual void outlineViewSelectionDidChange(const pk::Notification& notice);

  static constexpr double kDefaultColumnWidth = 100;
  static constexpr double kTitleFontSize = 11;
  static constexpr pk::Color kHighlightColor{0.2627, 0.5765, 0.8745, 1.0};
  static constexpr unsigned kResizingMask = pk::kViewWidthSizable | pk::kViewHeightSizable;

 protected:
  explicit LeftSideBarOutlineView(pk::Rect frame);
  ~LeftSideBarOutlineView() override;

 private:
  pk::Color highlightColor_ = kHighlightColor;
  pk::Color outOfFocusHighlightColor_;
  double tableColumnWidth_ = kDefaultColumnWidth;
  std::shared_ptr<pk::OutlineViewDataSource> dataSource_;
  ui::Ref<ImageAndTextCell> cell_;
  pk::NotificationCenter::Token selectionToken_ = 0;
};

inline constexpr const char* kOnProgressStopped = "onProgressStopped";
WINDOW_KIT_API const ui::Protocol* ProgressBarDelegateProtocol();

// The view controller of view "ProgressBar": an indicator, a label and a
// stop button.
class WINDOW_KIT_API ProgressBar : public pk::ViewController {
 public:
  static constexpr const char* kViewName = "ProgressBar";
  static constexpr float kMinWidth = 40;
  static ui::Ref<ProgressBar> Create();

  void initialize();
  void deinitialize() {}
  void LoadView() override;

  void _setProgressMinValue(float value);
  void _setProgressMaxValue(float value);
  float _progressMinValue() const;
  float _progressMaxValue() const;
  float _progressValue() const;
  // A value outside the bounds leaves the indicator; a label, when given,
  // is shown either way.
  void setProgressValue(float value, const std::u16string* label);
  // The stop button's action: observers hear onProgressStopped.
  void stopProgress();

  pk::ProgressIndicator* progressIndicator() const { return indicator_.get(); }
  pk::Button* stopProgressButton() const { return stop_.get(); }
  pk::Control* progressLabel() const { return label_.get(); }
  ui::NotificationCenter* notificationCenter() const { return center_; }
  float minWidth() const { return minWidth_; }

 protected:
  ProgressBar();
  ~ProgressBar() override;

 private:
  ui::Ref<pk::ProgressIndicator> indicator_;
  ui::Ref<pk::Button> stop_;
  ui::Ref<pk::Control> label_;
  ui::Ref<ui::Object> stopTarget_;
  ui::NotificationCenter* center_ = nullptr;
  float minWidth_ = 0;
};

}  // namespace UI
