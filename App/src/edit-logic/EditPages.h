// The part of the page commands that more than one command uses.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ZUVI/Page.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"

namespace edit_logic {

using WeakDocument = SODetails::ServiceObjectWeakReference;

// Deletes a list of pages and keeps the page objects, so that Undo puts the
// same pages back at their old indexes. Never keeps the document alive.
class PagesDeleter {
 public:
  void Init(const SODetails::BasicServiceObjectPtr<BLDocument>& document, const _PDPageRange& pages) {
    if (pages.indexes) pages_.insert(pages_.end(), pages.indexes, pages.indexes + pages.count);
    document_ = WeakDocument(static_cast<ServiceObject*>(document.get()));
  }
  // 0, or 2 when the document is gone (nothing changed then).
  int Do();
  int Undo();
  const std::map<uint32_t, ZUVI::Page>& Kept() const { return kept_; }

 private:
  std::vector<uint32_t> pages_;
  WeakDocument document_;
  std::map<uint32_t, ZUVI::Page> kept_;
};

}  // namespace edit_logic
