// The page's text blocks, the order of its elements, its images and its
// device transform.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "document/Page.h"
#include "text/TextBlockBuilder.h"

namespace Core {

void Page::GetImages(const std::shared_ptr<PageElementSequence>& sequence,
                     std::vector<std::shared_ptr<PageElement>>& out) {
  // A work list rather than recursion: marked content may nest as deep as a
  // file makes it.
  std::vector<std::pair<const PageElementSequence*, size_t>> stack;
  if (sequence) stack.emplace_back(sequence.get(), 0);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next >= current->m_Elements.size()) {
      stack.pop_back();
      continue;
    }
    const std::shared_ptr<PageElement>& element = current->m_Elements[next++];
    if (!element) continue;
    switch (element->GetType()) {
      case kElementSequence:
      case kElementBMC:
      case kElementBDC:
        if (const auto* inner = dynamic_cast<const PageElementSequence*>(element.get())) stack.emplace_back(inner, 0);
        break;
      case kElementInlineImage:
      case kElementRasterImage:
        out.push_back(element);
        break;
      default:
        break;
    }
  }
}

std::shared_ptr<TextBlock> Page::GetTextBlock(int i) const {
  EnsureTextBlocks();
  return i >= 0 && size_t(i) < textBlocks_.size() ? textBlocks_[size_t(i)] : nullptr;
}

void Page::SetTextBlocks(const std::vector<std::shared_ptr<TextBlock>>& blocks) {
  textBlocks_ = blocks;
  textBlocksLoaded_ = true;
}

void Page::InsertTextBlock(int i, std::shared_ptr<TextBlock> block) {
  EnsureTextBlocks();
  const size_t at = i < 0 ? 0 : std::min(size_t(i), textBlocks_.size());
  textBlocks_.insert(textBlocks_.begin() + std::ptrdiff_t(at), std::move(block));
}

void Page::RemoveTextBlock(int i) {
  EnsureTextBlocks();
  if (i >= 0 && size_t(i) < textBlocks_.size()) textBlocks_.erase(textBlocks_.begin() + i);
}

int Page::FindTextBlock(const std::shared_ptr<CPhrase>& phrase) const {
  EnsureTextBlocks();
  for (size_t i = 0; i < textBlocks_.size(); ++i)
    if (textBlocks_[i] && textBlocks_[i]->IsHavePhrase(phrase)) return int(i);
  return int(textBlocks_.size());
}

void Page::UpdateTextBlocks() {
  textBlocksLoaded_ = false;
  textBlocks_.clear();
  CreateTextBlocks_NoLock();
}

void Page::CreateTextBlocks_NoLock() { BuildTextBlocks(); }

void Page::BuildTextBlocks() const {
  // Building splits every space of the content into a phrase of its own, so
  // that words and spaces can be edited apart. The page is not marked
  // changed by it: what it draws is the same, and a page nobody edits keeps
  // its content as read.
  std::vector<std::shared_ptr<TextBlock>> blocks;
  if (sequence_) TextBlockBuilder::CreateForSequence(sequence_, blocks);
  textBlocks_ = std::move(blocks);
  textBlocksLoaded_.store(true, std::memory_order_release);
}

void Page::MoveToFront(const std::shared_ptr<PageElement>& element) {
  std::unique_lock<std::shared_mutex> lock(sequenceLock_);
  if (!sequence_ || !sequence_->HasElement(element)) return;
  while (sequence_->MoveToFront(element)) {
  }
}

void Page::MoveToBack(const std::shared_ptr<PageElement>& element) {
  std::unique_lock<std::shared_mutex> lock(sequenceLock_);
  if (!sequence_ || !sequence_->HasElement(element)) return;
  while (sequence_->MoveToBack(element)) {
  }
}

Math::Matrix Page::GetFullTransform(float zoom, int rotation, bool withPageRotation) const {
  // Each step is composed before the ones already in the matrix, so a page
  // point meets them in the reverse order: the page's rotation, the page's
  // corner to the origin, y downwards, device pixels, the page's height up,
  // the view rotation and the zoom.
  Math::Rectangle normal(GetNormalizeSize());
  const Math::Rectangle single = GetSingleRect();
  Math::Matrix rotate;
  rotate.Rotate(float(rotation), normal, true);
  rotate.Apply(normal);
  Math::Matrix m;
  m.Scale(zoom, true);
  m = rotate * m;
  m.Translate(0.0f, IsSideways(rotation) ? normal.Width() : normal.Height(), true);
  m.Scale(100.0f * pixels_.x, 100.0f * pixels_.y, true);
  m.Reflect(false, true, true);
  m.Translate(-single.Left(), -single.Bottom(), true);
  if (withPageRotation) m.Rotate(float(GetRotate()), single, true);
  return m;
}

}  // namespace Core
