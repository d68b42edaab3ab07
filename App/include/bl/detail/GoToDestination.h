// The init data of the tool "GoToDestinationInputHandler": where the page,
// page point, zoom and zoom type of the user's click go. The tool keeps its
// own reference to the target; the callback's result is not used.
#pragma once

#include <cstdint>

#include "bl/BLDocumentView.h"
#include "service-common/service_object.h"

inline constexpr const char* kGoToDestinationTool = "GoToDestinationInputHandler";

struct GoToDestinationSink {
  ServiceObject* target;
  int32_t (*callback)(ServiceObject* target, unsigned page, const SLPointF* point, float zoom, BLZoomType zoomType);
};
