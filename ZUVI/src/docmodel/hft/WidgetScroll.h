// Whether a text or choice widget's content needs scrolling. These two are
// not in the forms table and not exported: the module's own callers and the
// tests reach them here.
#pragma once

#include <cstdint>

#include "hft/HandleRecord.h"

namespace DazedIver::widgets {

// Text widgets: whether the laid-out text has more lines than fit.
int32_t PDTextWidgetAnnotDoesNeedScroll(_PDAnnotRec* widget, uint8_t* out);
// Choice widgets: whether fewer option rows show than there are options.
int32_t PDChoiceWidgetAnnotDoesNeedScroll(_PDAnnotRec* widget, uint8_t* out);

}  // namespace DazedIver::widgets
