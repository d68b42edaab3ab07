// The search controller of a document view, made directly by the view (it is
// not a registered service).
#pragma once

#include "bl/SearchController.h"
#include "service-common/service_object.h"
#include "ui/UIInvoker.h"

namespace pdview {

// Raises ServiceObjectException 2 "Not initialized" without an invoker, an
// engine, or an engine without responders storage.
SODetails::BasicServiceObjectPtr<BLSearchController> CreateSearchController(
    SODetails::BasicServiceObjectPtr<UIInvoker> invoker, SODetails::BasicServiceObjectPtr<BLDocument> document,
    SODetails::BasicServiceObjectPtr<BLSearchEngine> engine);

}  // namespace pdview
