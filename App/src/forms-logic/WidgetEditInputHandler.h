// The tool of one selected form widget is the annotation edit tool: it moves
// the widget with the pointer (snapping to guides unless Command is held) or
// the arrow keys, copies, cuts and deletes it, and opens its context menu. A
// widget resizes by its own rule and opens the "Widget" menu.
#pragma once

#include "AnnotEditInputHandler.h"
#include "WidgetEditObject.h"

struct WidgetEditInputHandler {
  // A new annotation edit tool of the widget kind, as the tool factory
  // makes one.
  static SODetails::BasicServiceObjectPtr<ServiceObject> CreateInstance();

  // The rectangle r resized by dragging `handle` to page point q; the
  // identity for a rectangle under one unit wide or high.
  static SL::RectF ResizedRect(const SL::RectF& r, forms::HandleType handle, const SL::PointF& q, bool uniform);
};
