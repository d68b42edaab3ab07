// The document view: one document shown in one window, drawn through the
// current page layout, with its tools, selection, search and rulers.
#pragma once

#include <memory>
#include <vector>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "service-common/service_object.h"
#include "ui/BLUIGateway.h"

// A new view of the document with one reference for the caller. The gateway
// may be empty: the view then drops whatever it would re-post to the main
// thread.
SODetails::BasicServiceObjectPtr<BLDocumentView> BLDocumentView_Create(
    SODetails::BasicServiceObjectPtr<BLDocument> document, SODetails::BasicServiceObjectPtr<BLUIGateway> gateway);

