// What the activator of the link tool "AddLinkAnnot" hands it: the object
// links are made for, held weakly, and the function that makes the link
// once the user has dragged a rectangle on the focus page. The tool itself
// makes nothing.
#pragma once

#include <cstdint>

#include "bl/BLDocument.h"
#include "service-common/service_object.h"
#include "support-proxy/SL/GeometryTypes.h"

// Called once per finished drag with the owner as given, the view's
// document, the page and the rectangle in page space; 0 for success.
typedef int32_t (*AddLinkAnnotCallback)(WeakServiceObject* owner, BLDocument* document, uint32_t page,
                                        const SLRectF* rect);

// The tool's initialisation data. The owner must be alive when the tool
// starts; the tool takes a weak reference of its own.
struct AddLinkAnnotInitData {
  WeakServiceObject* owner;
  AddLinkAnnotCallback createLink;
};
