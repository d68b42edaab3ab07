// The common base of the side panels' trees: a node with a title, an icon
// and a selection flag, a node of a page keeping its children in page
// order, and the small progress bar of long list builds whose stop button
// is announced to observers (ProgressBarDelegate's onProgressStopped).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "pk/Controls.h"
#include "pk/Graphics.h"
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
