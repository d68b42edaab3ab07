// The page's resource cache, as far as the document reaches it today: the
// page's resource dictionary kept as it was read, over the document-wide
// repository. The resources layer replaces this with the full cache.
#pragma once

#include <memory>

#include "core/Repository.h"
#include "objects/PDFObject.h"

class ISaveContext;

namespace Core {

class PageRepository {
 public:
  explicit PageRepository(std::shared_ptr<Repository> document) : document_(std::move(document)) {}

  void Load(const PDFObjectDict& resources) { resources_.reset(static_cast<PDFObjectDict*>(resources.Clone())); }
  void Unload() {}
  void Clear() {}
  // The dictionary as read (null when none was loaded): nothing tells yet
  // which resources the content uses.
  std::shared_ptr<PDFObjectDict> Save(ISaveContext*) const { return resources_; }
  const std::shared_ptr<Repository>& GetDocumentRepository() const { return document_; }

 private:
  std::shared_ptr<Repository> document_;
  std::shared_ptr<PDFObjectDict> resources_;
};

}  // namespace Core
