/* The document model's C interface as client modules see it: for every slot
   of the four function tables, its number (Name_Slot) and its pointer type
   (Name_Proc). C++ modules call through the wrappers of Wrappers.h, which
   name the function when its table or slot is missing:
     ZUVI_DOC(PDDocGetNumPages)(doc, &count);
   C-compatible (C11 and C++). */
#ifndef ZUVI_ZUVI_H
#define ZUVI_ZUVI_H

#include "ZUVI/PDTypes.h"
#include "ZUVI/tables/AcroFormTable.h"
#include "ZUVI/tables/DocmodelTable.h"
#include "ZUVI/tables/PDEReadTable.h"
#include "ZUVI/tables/PDEWriteTable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every slot of a table, whatever its kind: M(slot, ret, name, params). */
#define ZUVI_EVERY_SLOT(table, M) table(M, M, M, M)

#define ZUVI_SLOT_TYPES(slot, ret, name, params) \
  typedef ret(*name##_Proc) params;              \
  enum { name##_Slot = (slot) };
ZUVI_EVERY_SLOT(ZUVI_DOCMODEL_TABLE, ZUVI_SLOT_TYPES)
ZUVI_EVERY_SLOT(ZUVI_PDEREAD_TABLE, ZUVI_SLOT_TYPES)
ZUVI_EVERY_SLOT(ZUVI_PDEWRITE_TABLE, ZUVI_SLOT_TYPES)
ZUVI_EVERY_SLOT(ZUVI_ACROFORM_TABLE, ZUVI_SLOT_TYPES)
#undef ZUVI_SLOT_TYPES

/* Number of slots of each table. */
#define ZUVI_COUNT_SLOT(slot, ret, name, params) +1
enum {
  ZUVIDocmodelSlotCount = 0 ZUVI_EVERY_SLOT(ZUVI_DOCMODEL_TABLE, ZUVI_COUNT_SLOT),
  ZUVIPDEReadSlotCount = 0 ZUVI_EVERY_SLOT(ZUVI_PDEREAD_TABLE, ZUVI_COUNT_SLOT),
  ZUVIPDEWriteSlotCount = 0 ZUVI_EVERY_SLOT(ZUVI_PDEWRITE_TABLE, ZUVI_COUNT_SLOT),
  ZUVIAcroFormSlotCount = 0 ZUVI_EVERY_SLOT(ZUVI_ACROFORM_TABLE, ZUVI_COUNT_SLOT)
};
#undef ZUVI_COUNT_SLOT

#ifdef __cplusplus
}
#endif

#endif
