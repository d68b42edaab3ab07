/*
 * Gives the nodes of the recent-documents store copies of their own: copying or assigning a node
 * takes over its path and redraws its preview into a new image.
 */
#include "RecentStore.h"

namespace Wrappers {

ui::Ref<pk::Image> CopyImage(const pk::Image* image) {
  if (!image) return {};
  // Pixels per unit of size: 200 pixels across a width of 100 give 2, and the copy keeps that
  // density. A zero width falls back to 1 instead of dividing by zero.
  const double scale = image->GetSize().width > 0 ? image->PixelWidth() / image->GetSize().width : 1;
  ui::Ref<pk::Image> copy = pk::Image::WithSize(image->GetSize(), scale);
  if (!copy || !copy->LockFocus()) return {};
  const pk::Rect whole{{0, 0}, image->GetSize()};
  pk::GraphicsContext::Current()->DrawImage(image, whole, whole, pk::CompositingOperation::Copy, 1);
  copy->UnlockFocus();
  return copy;
}

}  // namespace Wrappers

namespace UI {

RecentDocumentStore::RecentNode::RecentNode(const RecentNode& other) : path_(other.path_) {
  preview_._Acquire(Wrappers::CopyImage(other.preview_.get()).get());
}

RecentDocumentStore::RecentNode& RecentDocumentStore::RecentNode::operator=(const RecentNode& other) {
  if (this == &other) return *this;
  path_ = other.path_;
  preview_._Acquire(Wrappers::CopyImage(other.preview_.get()).get());
  return *this;
}

void RecentDocumentStore::RecentNode::SetPreviewImage(pk::Image* image) { preview_._Acquire(image); }

}  // namespace UI
