// The snapshot of the recent-documents list that the panels and the
// open-recent submenu are made from: one node per document that existed at
// the last rebuild, newest first, each with its scaled preview.
#pragma once

#include <string>
#include <vector>

#include "pk/Graphics.h"

namespace Wrappers {

// Holds one image (or none). Images are never shared between a store and
// its copies: a copy draws the pixels into an image of its own, so a panel
// building tiles on one thread never touches what a rebuild on another
// thread replaces.
class ImageWrapper {
 public:
  ImageWrapper() = default;
  ~ImageWrapper() { _Release(); }
  ImageWrapper(const ImageWrapper&) = delete;
  ImageWrapper& operator=(const ImageWrapper&) = delete;

  pk::Image* get() const { return image_.get(); }
  explicit operator bool() const { return bool(image_); }
  // Keeps the image (null holds nothing).
  void _Acquire(pk::Image* image) { image_ = ui::Ref<pk::Image>(image); }
  void _Release() { image_ = ui::Ref<pk::Image>(); }

 private:
  ui::Ref<pk::Image> image_;
};

// A new image with the same pixels and size; null for null.
ui::Ref<pk::Image> CopyImage(const pk::Image* image);

}  // namespace Wrappers

namespace UI {

class IRecentDocumentStore {
 public:
  class IRecentNode {
   public:
    virtual ~IRecentNode() = default;
    // UTF-8.
    virtual const std::string& GetPath() const = 0;
    virtual const Wrappers::ImageWrapper& GetPreviewImage() const = 0;
  };

  virtual ~IRecentDocumentStore() = default;
  virtual unsigned GetCount() const = 0;
  // Throws std::out_of_range for an index not below the count.
  virtual const IRecentNode& GetNodeByIndex(unsigned index) const = 0;
};

class RecentDocumentStore : public IRecentDocumentStore {
 public:
  class RecentNode : public IRecentNode {
   public:
    RecentNode() = default;
    RecentNode(const RecentNode& other);
    RecentNode& operator=(const RecentNode& other);
    const std::string& GetPath() const override { return path_; }
    const Wrappers::ImageWrapper& GetPreviewImage() const override { return preview_; }
    void SetPath(const std::string& path) { path_ = path; }
    void SetPreviewImage(pk::Image* image);

   private:
    std::string path_;
    Wrappers::ImageWrapper preview_;
  };

  RecentDocumentStore() = default;
  RecentDocumentStore(const RecentDocumentStore& other) = default;
  RecentDocumentStore& operator=(const RecentDocumentStore&) = delete;

  unsigned GetCount() const override { return unsigned(nodes_.size()); }
  const IRecentNode& GetNodeByIndex(unsigned index) const override { return nodes_.at(index); }
  RecentNode& NodeAt(unsigned index) { return nodes_.at(index); }
  void Clear() { nodes_.clear(); }
  void PushBack(const RecentNode& node) { nodes_.push_back(node); }

 private:
  std::vector<RecentNode> nodes_;
};

}  // namespace UI
