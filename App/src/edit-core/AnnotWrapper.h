// The handles an annotation's editing passes around: an annotation of the
// document model and the document it belongs to.
#pragma once

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "service-common/service_object.h"

namespace BL {

using AnnotWrapper = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using DocumentPtr = SODetails::BasicServiceObjectPtr<BLDocument>;

}  // namespace BL
