/* Small value types that views, page wrappers and logic-layer interfaces
   pass with document-model handles. C-compatible. */
#ifndef ZUVI_PD_VIEW_TYPES_H
#define ZUVI_PD_VIEW_TYPES_H

#include <stdint.h>

/* A rotation in degrees: 0, 90, 180 or 270 (other values are reduced by the
   callers that accept them). */
typedef int32_t PDRotate;
/* The operation codes of pages-changed and annotation-changed notices
   (PDTypes.h lists their values). */
typedef int32_t PDPageOperation;
typedef int32_t PDAnnotOperation;

#endif
