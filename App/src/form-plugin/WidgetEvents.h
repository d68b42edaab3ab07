// The actions a widget carries for the pointer entering and leaving it, a
// press and release on it, and its focus and blur, run by the PDF action
// service after the event object is published as "event".
#pragma once

#include <string>

#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"

class WidgetTriggerEvents {
 public:
  using View = SODetails::BasicServiceObjectPtr<BLDocumentView>;
  using Widget = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

  static void PerformFocus(const View& view, const Widget& widget);
  static void PerformBlur(const View& view, const Widget& widget);
  static void PerformMouseEnter(const View& view, const Widget& widget);
  static void PerformMouseExit(const View& view, const Widget& widget);
  static void PerformMouseDown(const View& view, const Widget& widget);
  static void PerformMouseUp(const View& view, const Widget& widget);

  // The shared body: publishes the event named `eventName` and runs `action`.
  static void _PerformWidgetEvent(const View& view, const Widget& widget, const char* eventName,
                                  _PDActionRec* action);
};
