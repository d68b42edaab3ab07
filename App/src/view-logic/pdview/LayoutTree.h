// The small tree of layout nodes a layout pass places its pages with: page
// leaves that know their page's size, and containers that arrange their
// children and report their own size. A tree lives for one pass.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "support-proxy/SL/GeometryTypes.h"

namespace pdview::_Layouts {

// Sums of many pages stay within int.
inline int Clamp(long long v) {
  constexpr long long kMax = 0x7FFFFFFF, kMin = -kMax - 1;
  return static_cast<int>(v > kMax ? kMax : v < kMin ? kMin : v);
}

class Node {
 public:
  virtual ~Node() = default;
  virtual SLSizeI GetSize() = 0;
  virtual void UpdateLayout(const SLPointI& origin) = 0;
};

class Container : public Node {
 public:
  SLSizeI GetSize() override {
    if (sizeDirty_) {
      DoUpdateSize();
      sizeDirty_ = false;
    }
    return size_;
  }
  // Lays out once: a second call moves nothing until a child is appended.
  void UpdateLayout(const SLPointI& origin) override {
    if (sizeDirty_) {
      DoUpdateSize();
      sizeDirty_ = false;
    }
    if (layoutDirty_) {
      DoLayout(origin);
      layoutDirty_ = false;
    }
  }
  // The number of children before the append.
  size_t AppendChild(std::shared_ptr<Node> child) {
    children_.push_back(std::move(child));
    layoutDirty_ = true;
    sizeDirty_ = true;
    return children_.size() - 1;
  }

 protected:
  virtual void DoUpdateSize() = 0;
  virtual void DoLayout(const SLPointI& origin) = 0;

  bool layoutDirty_ = true;
  bool sizeDirty_ = true;
  SLSizeI size_{0, 0};
  std::vector<std::shared_ptr<Node>> children_;
};

class Stripe : public Container {
 public:
  explicit Stripe(int spacing) : spacing_(spacing) {}

 protected:
  const int spacing_;
};

// Children from top to bottom, each centred horizontally (an odd leftover
// pixel goes to the right).
class VertStripe : public Stripe {
 public:
  using Stripe::Stripe;

 protected:
  void DoUpdateSize() override {
    long long width = 0, height = 0;
    for (const auto& child : children_) {
      const SLSizeI s = child->GetSize();
      if (s.width > width) width = s.width;
      height += s.height;
    }
    if (!children_.empty()) height += static_cast<long long>(spacing_) * static_cast<long long>(children_.size() - 1);
    size_ = SLSizeI{Clamp(width), Clamp(height)};
  }
  void DoLayout(const SLPointI& origin) override {
    long long y = 0;
    for (const auto& child : children_) {
      const SLSizeI s = child->GetSize();
      const long long x = origin.x + (static_cast<long long>(size_.width) - s.width) / 2;
      child->UpdateLayout(SLPointI{Clamp(x), Clamp(origin.y + y)});
      y += static_cast<long long>(s.height) + spacing_;
    }
  }
};

// One page: its size and position live in the layout's page-info entry,
// which must not move while the leaf points at it.
template <class PageInfo>
class PageLayoutNode : public Node {
 public:
  explicit PageLayoutNode(PageInfo* info) : info_(info) {}
  SLSizeI GetSize() override { return SLSizeI{info_->width, info_->height}; }
  void UpdateLayout(const SLPointI& origin) override {
    info_->x = origin.x;
    info_->y = origin.y;
  }

 private:
  PageInfo* info_;
};

// Two pages side by side, either slot possibly empty: both halves as wide
// as the wider page, 6 pixels between them; each page stands against the
// gutter and is centred vertically (an odd leftover pixel goes below).
class FacingStripe : public Node {
 public:
  static constexpr int kGutter = 6;
  FacingStripe(std::shared_ptr<Node> left, std::shared_ptr<Node> right)
      : left_(std::move(left)), right_(std::move(right)) {}
  SLSizeI GetSize() override {
    const SLSizeI l = SizeOf(left_), r = SizeOf(right_);
    return SLSizeI{Clamp(2LL * std::max(l.width, r.width) + kGutter), std::max(l.height, r.height)};
  }
  void UpdateLayout(const SLPointI& origin) override {
    const SLSizeI own = GetSize();
    const long long centre = origin.x + static_cast<long long>(own.width) / 2;
    if (left_) {
      const SLSizeI l = left_->GetSize();
      left_->UpdateLayout(SLPointI{Clamp(centre - kGutter / 2 - l.width),
                                   Clamp(origin.y + (static_cast<long long>(own.height) - l.height) / 2)});
    }
    if (right_) {
      const SLSizeI r = right_->GetSize();
      right_->UpdateLayout(SLPointI{Clamp(centre + kGutter / 2),
                                    Clamp(origin.y + (static_cast<long long>(own.height) - r.height) / 2)});
    }
  }

 private:
  static SLSizeI SizeOf(const std::shared_ptr<Node>& node) { return node ? node->GetSize() : SLSizeI{0, 0}; }
  std::shared_ptr<Node> left_, right_;
};

}  // namespace pdview::_Layouts
