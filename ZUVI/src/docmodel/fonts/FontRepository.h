// The document's cache and factory of font resources.
#pragma once

#include <memory>

#include "fonts/FontResource.h"
#include "resources/ResourceRepository.h"

namespace Core {

class FontRepository final : public ResourceRepository<FontResource> {
 public:
  explicit FontRepository(Repository& repository) : ResourceRepository<FontResource>(repository) {}

  // The class the font dictionary's /Subtype selects, loaded; empty for an
  // object that is not a font dictionary, and before the document model has
  // started (no FreeType).
  std::shared_ptr<FontResource> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                   std::shared_ptr<PageRepository> pages) override;
};

}  // namespace Core
