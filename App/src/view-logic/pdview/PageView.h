// The page views of a document view and their factory, made by plain
// functions: neither is registered with a service provider.
#pragma once

#include <memory>
#include <vector>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "service-common/service_object.h"

struct PageRenderContext;

namespace pdview {
class PageViewPrivate;
}

// The factory of page views of one document; it holds the document.
SODetails::BasicServiceObjectPtr<ServiceObject> BLPageViewService_Create(
    SODetails::BasicServiceObjectPtr<BLDocument> document);

// One page view over its own render core. Raises ServiceObjectException
// (2, "Not initialized") when a service the core draws with is missing.
SODetails::BasicServiceObjectPtr<ServiceObject> BLPageView_Create(_PDPageRec* page, _PDOCConfigRec* ocConfig,
                                                                  PageRenderContext* context);

namespace pdview {
// The render core of a page view made by this module: whether its drawing
// has finished.
std::shared_ptr<PageViewPrivate> CoreOf(BLPageView* view);
// The render cores of the page views a factory of this module made that
// still exist.
std::vector<std::shared_ptr<PageViewPrivate>> PageViewCoresOf(BLPageViewService* service);
// Cancels the passes of those cores and waits until none draws a page: a
// document view that goes leaves no drawing of its pages behind.
void StopPageViewDrawings(BLPageViewService* service);
}  // namespace pdview
