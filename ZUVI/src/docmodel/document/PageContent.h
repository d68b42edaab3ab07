// Writing a page's element tree as content bytes, and an element of raw
// content bytes written back unchanged.
#pragma once

#include <memory>

#include "content/PageElement.h"
#include "util/ByteString.h"

namespace Core {

class PageContentBytes : public PageElement {
 public:
  // Not one of the modelled element kinds: visitors pass it over.
  static constexpr int kType = -1;

  explicit PageContentBytes(ByteString content) : content_(std::move(content)) {}
  const ByteString& GetContent() const { return content_; }
  void Save(OutputBuffer& out, std::shared_ptr<PageRepository>, ParamsStack&, PDFFile&) override;
  Math::Rectangle Bound() const override { return Math::Rectangle(); }
  int GetType() const override { return kType; }

 private:
  ByteString content_;
};

// The content operators of the whole sequence, written onto a fresh stack.
ByteString SavePageContent(PageElementSequence& sequence, std::shared_ptr<PageRepository> resources, PDFFile& file);

}  // namespace Core
