// The page's content as one element: the decoded bytes of its content
// streams, written back unchanged. The content layer replaces this with the
// parsed element sequence; the names are those it keeps.
#pragma once

#include <memory>
#include <vector>

#include "filters/bytestreams/ByteString.h"

namespace Core {

class PDFFile;
class PDFObject;
class PageRepository;

class PageElement {
 public:
  explicit PageElement(ByteString content) : content_(std::move(content)) {}
  const ByteString& GetContent() const { return content_; }

 private:
  ByteString content_;
};

class PageElementSequence {
 public:
  // The content of a page's Contents (a stream, or an array of streams
  // joined by a newline). Core::Exception when a stream can't be decoded or
  // Contents is neither.
  static std::shared_ptr<PageElementSequence> Load(const PDFObject& contents, PDFFile& file, PageRepository& repository);
  // True when every stream of the contents has a Length of 0 (or there is no
  // stream at all).
  static bool IsContentLengthEmpty(const PDFObject& contents, PDFFile& file);

  size_t GetCount() const { return elements_.size(); }
  const std::shared_ptr<PageElement>& GetElement(size_t i) const { return elements_[i]; }
  void AddElement(std::shared_ptr<PageElement> e) { elements_.push_back(std::move(e)); }
  void RemoveAll() { elements_.clear(); }
  bool HasElement(const std::shared_ptr<PageElement>& e) const;
  // One step toward the end (front) or the start (back); false when the
  // element is not here or can't move further.
  bool MoveToFront(const std::shared_ptr<PageElement>& e);
  bool MoveToBack(const std::shared_ptr<PageElement>& e);
  // The content operators of every element, one after the other.
  ByteString Save() const;

 private:
  std::vector<std::shared_ptr<PageElement>> elements_;
};

}  // namespace Core
