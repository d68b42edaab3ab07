// The drawing service object, for the module's factory list and for tests
// that run it against tables of their own.
#pragma once

#include "bl/BLDocumentView.h"
#include "service-common/service_object.h"

namespace pdview {

SODetails::BasicServiceObjectPtr<BLDrawingService> CreateDrawingService();

}  // namespace pdview
