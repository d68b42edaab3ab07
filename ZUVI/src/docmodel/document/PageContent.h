// A page's content until the content builder reads it into elements: the
// decoded bytes of its content streams, held in the page's element sequence
// as one element that writes them back unchanged.
#pragma once

#include <memory>

#include "content/PageElement.h"
#include "filters/bytestreams/ByteString.h"

namespace Core {

class PDFObject;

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

// The content of a page's Contents (a stream, or an array of streams joined
// by a newline). Core::Exception when a stream can't be decoded or Contents is
// neither.
std::shared_ptr<PageElementSequence> LoadPageContent(const PDFObject& contents, PDFFile& file,
                                                     PageRepository& repository);
// True when every stream of the contents has a Length of 0 (or there is no
// stream at all).
bool IsContentLengthEmpty(const PDFObject& contents, PDFFile& file);
// The content operators of the whole sequence, written onto a fresh stack.
ByteString SavePageContent(PageElementSequence& sequence, std::shared_ptr<PageRepository> resources, PDFFile& file);

}  // namespace Core
