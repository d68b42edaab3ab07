// The record the field-creation tools hand to the command "AddWidget": the
// document, the page that receives the widget and the new widget, not yet on
// any page. The tool keeps its references for the length of the Do call; the
// command takes references of its own.
#pragma once

#include <cstdint>

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"

namespace forms {

using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using FieldHolder = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;

inline constexpr const char kAddWidgetCommand[] = "AddWidget";

}  // namespace forms

struct AddWidgetParams {
  SODetails::BasicServiceObjectPtr<BLDocument> document;
  uint32_t pageIndex = 0;
  forms::AnnotHolder widget;
};
