#include "ui/SideBarNodes.h"

#include <algorithm>

#include "notice-hub/NotificationCenter.h"

namespace UI {

ui::Ref<BaseNode> BaseNode::init() { return ui::Ref<BaseNode>::Adopt(new BaseNode()); }

ui::Ref<BaseNode> BaseNode::initWithTitle(const std::u16string& title, pk::Image* icon) {
  auto node = init();
  node->setTitle(title);
  node->setIcon(icon);
  return node;
}

BaseNode::BaseNode(const ui::Class* cls) : ui::Object(cls ? cls : ui::Object::RootClass()) {}

BaseNode::~BaseNode() {
  for (auto& child : children_)
    if (child->parent_ == this) child->parent_ = nullptr;
}

BaseNode* BaseNode::childAtIndex(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}
BaseNode* BaseNode::firstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
BaseNode* BaseNode::lastChild() const { return children_.empty() ? nullptr : children_.back().get(); }

void BaseNode::addChild(BaseNode* child) { insertChild(child, children_.size()); }

void BaseNode::insertChild(BaseNode* child, size_t index) {
  if (!child) return;
  child->parent_ = this;
  children_.insert(children_.begin() + std::ptrdiff_t(std::min(index, children_.size())), ui::Ref<BaseNode>(child));
}

void BaseNode::removeChild(BaseNode* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  if ((*it)->parent_ == this) (*it)->parent_ = nullptr;
  children_.erase(it);
}

void BaseNode::removeAllChildren() {
  // Without recursion: 100,000 nodes deep must not run out of stack.
  std::vector<ui::Ref<BaseNode>> pending;
  pending.swap(children_);
  while (!pending.empty()) {
    ui::Ref<BaseNode> node = std::move(pending.back());
    pending.pop_back();
    node->parent_ = nullptr;
    for (auto& c : node->children_) pending.push_back(std::move(c));
    node->children_.clear();
  }
}

BaseNode* BaseNode::childWithTitle(const std::u16string& title) const {
  for (const auto& c : children_)
    if (c->title_ == title) return c.get();
  return nullptr;
}

BaseNode* BaseNode::selectedChild() const {
  for (const auto& c : children_)
    if (c->selected_) return c.get();
  return nullptr;
}

void BaseNode::toUnselectChilds(BaseNode* node) {
  for (BaseNode* child = node ? node->selectedChild() : nullptr; child; child = child->selectedChild())
    child->selected_ = false;
}

size_t BaseNode::allDescendantsCount() const {
  size_t count = 0;
  std::vector<const BaseNode*> pending{this};
  while (!pending.empty()) {
    const BaseNode* node = pending.back();
    pending.pop_back();
    count += node->children_.size();
    for (const auto& c : node->children_) pending.push_back(c.get());
  }
  return count;
}

size_t BaseNode::positionInDepthRelativeToParent(const BaseNode* ancestor) const {
  if (!parent_ || !ancestor) return 0;
  size_t position = 0;
  for (const BaseNode* node = this; node && node != ancestor; node = node->parent_) {
    const BaseNode* parent = node->parent_;
    if (!parent) return 0;  // the ancestor is not above
    position += 1;
    for (const auto& sibling : parent->children_) {
      if (sibling.get() == node) break;
      position += 1 + sibling->allDescendantsCount();
    }
  }
  return position;
}

BasePageNode::BasePageNode() = default;

ui::Ref<BasePageNode> BasePageNode::initWithTitle(const std::u16string& title, pk::Image* icon, uint32_t page) {
  auto node = ui::Ref<BasePageNode>::Adopt(new BasePageNode());
  node->setTitle(title);
  node->setIcon(icon);
  node->page_ = page;
  return node;
}

// Children of a page node are page nodes; anything else counts as page 0.
static uint32_t PageOf(const BaseNode* node) {
  const auto* page = dynamic_cast<const BasePageNode*>(node);
  return page ? page->currentPage() : 0;
}

size_t BasePageNode::IndexForPage(uint32_t page) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (PageOf(children_[i].get()) >= page) return i;
  return children_.size();
}

void BasePageNode::insertChild(BasePageNode* child, uint32_t page) {
  if (!child) return;
  BaseNode::insertChild(child, IndexForPage(page));
}

void BasePageNode::insertChild(BasePageNode* child) {
  if (child) insertChild(child, child->currentPage());
}

void BasePageNode::insertWithRaplecePageNode(BasePageNode* child, uint32_t page) {
  const size_t index = IndexForPage(page);
  if (index < children_.size() && PageOf(children_[index].get()) == page) removeChild(children_[index].get());
  if (child) BaseNode::insertChild(child, index);
}

BasePageNode* BasePageNode::getNodeByPageNumber(uint32_t page) const {
  for (const auto& c : children_)
    if (auto* node = dynamic_cast<BasePageNode*>(c.get()); node && node->currentPage() == page) return node;
  return nullptr;
}

void BasePageNode::removePageNodeAt(uint32_t page) { removeChild(getNodeByPageNumber(page)); }

// ---- The progress bar ----

namespace {
constexpr double kBarWidth = 200, kBarHeight = 40;
constexpr double kIndicatorHeight = 12, kButtonSide = 16, kLabelHeight = 16, kGap = 4;

// The stop button's target, passing the click to its bar.
struct StopTarget : ui::Object {
  static const ui::Class* Cls() {
    static const ui::Class* cls =
        new ui::Class("ProgressBarStopTarget", ui::Object::RootClass(),
                      {{ui::Selector("stopProgress:"), "v@:@", [](ui::Object* self, ui::Invocation&) {
                          if (auto* bar = static_cast<StopTarget*>(self)->bar) bar->stopProgress();
                        }}});
    return cls;
  }
  explicit StopTarget(ProgressBar* owner) : ui::Object(Cls()), bar(owner) {}
  ProgressBar* bar;
};
}  // namespace

const ui::Protocol* ProgressBarDelegateProtocol() {
  // Never destroyed: centres refer to it until exit.
  static const ui::Protocol* const protocol =
      new ui::Protocol("ProgressBarDelegate", {{ui::Selector(kOnProgressStopped), "v@:"}});
  return protocol;
}

ui::Ref<ProgressBar> ProgressBar::Create() {
  auto bar = ui::Ref<ProgressBar>::Adopt(new ProgressBar());
  bar->GetView();
  bar->initialize();
  return bar;
}

ProgressBar::ProgressBar() : pk::ViewController(kViewName) {
  auto protocols = ui::Array::WithObjects({const_cast<ui::Protocol*>(ProgressBarDelegateProtocol())});
  center_ = CreateNotificationCenterWithProtocols(protocols.get());
}

ProgressBar::~ProgressBar() {
  if (auto* target = static_cast<StopTarget*>(stopTarget_.get())) target->bar = nullptr;
  if (stop_) stop_->SetTarget(nullptr);
  ReleaseNotificationCenter(center_);
}

void ProgressBar::LoadView() {
  auto view = ui::Ref<pk::View>::Adopt(new pk::View({{0, 0}, {kBarWidth, kBarHeight}}));
  view->SetIdentifier(kViewName);
  indicator_ = ui::Ref<pk::ProgressIndicator>::Adopt(new pk::ProgressIndicator(
      {{kGap, kGap}, {kBarWidth - 3 * kGap - kButtonSide, kIndicatorHeight}}));
  stop_ = ui::Ref<pk::Button>::Adopt(
      new pk::Button({{kBarWidth - kGap - kButtonSide, kGap}, {kButtonSide, kButtonSide}}));
  label_ = ui::Ref<pk::Control>::Adopt(
      new pk::Control({{kGap, 2 * kGap + kIndicatorHeight}, {kBarWidth - 2 * kGap, kLabelHeight}}));
  stopTarget_ = ui::Ref<ui::Object>::Adopt(new StopTarget(this));
  stop_->SetTarget(stopTarget_.get());
  stop_->SetAction(ui::Selector("stopProgress:"));
  for (pk::View* v : {static_cast<pk::View*>(indicator_.get()), static_cast<pk::View*>(stop_.get()),
                      static_cast<pk::View*>(label_.get())})
    view->AddSubview(v);
  SetView(view.get());
}

void ProgressBar::initialize() {
  minWidth_ = kMinWidth;
  if (stop_) stop_->SetImage(pk::Image::ImageNamed(pk::kImageNameStopProgressFreestandingTemplate).get());
}

void ProgressBar::_setProgressMinValue(float value) { indicator_->SetMinValue(value); }
void ProgressBar::_setProgressMaxValue(float value) { indicator_->SetMaxValue(value); }
float ProgressBar::_progressMinValue() const { return float(indicator_->MinValue()); }
float ProgressBar::_progressMaxValue() const { return float(indicator_->MaxValue()); }
float ProgressBar::_progressValue() const { return float(indicator_->DoubleValue()); }

void ProgressBar::setProgressValue(float value, const std::u16string* label) {
  if (value >= _progressMinValue() && value <= _progressMaxValue()) indicator_->SetDoubleValue(value);
  if (label) label_->SetStringValue(*label);
}

void ProgressBar::stopProgress() {
  auto invocation = ui::Invocation::WithProtocol(ProgressBarDelegateProtocol(), ui::Selector(kOnProgressStopped));
  if (invocation) center_->NotifyObserversWith(invocation.get(), ProgressBarDelegateProtocol());
}

}  // namespace UI
