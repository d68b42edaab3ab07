/* A C client: takes every slot of the four tables through its pointer type. */
#include <string.h>

#include "ZUVI/ZUVI.h"

/* A table entry is a data pointer; C converts it to a function pointer only
   through its bytes. */
#define TAKE_SLOT(slot, ret, name, params)                  \
  {                                                         \
    name##_Proc fn;                                         \
    memcpy(&fn, &table[name##_Slot], sizeof fn);            \
    if (!fn) return -(int)(name##_Slot)-1;                  \
    ++taken;                                                \
  }

/* Each answers the number of slots taken, or -(slot + 1) for the first
   empty one. */
int hft_c_take_docmodel(void* const* table) {
  int taken = 0;
  ZUVI_EVERY_SLOT(ZUVI_DOCMODEL_TABLE, TAKE_SLOT)
  return taken;
}

int hft_c_take_pderead(void* const* table) {
  int taken = 0;
  ZUVI_EVERY_SLOT(ZUVI_PDEREAD_TABLE, TAKE_SLOT)
  return taken;
}

int hft_c_take_pdewrite(void* const* table) {
  int taken = 0;
  ZUVI_EVERY_SLOT(ZUVI_PDEWRITE_TABLE, TAKE_SLOT)
  return taken;
}

int hft_c_take_acroform(void* const* table) {
  int taken = 0;
  ZUVI_EVERY_SLOT(ZUVI_ACROFORM_TABLE, TAKE_SLOT)
  return taken;
}

/* A few calls through the pointer types, with the C records. */
int hft_c_call_stubs(void* const* docmodel, void* const* write) {
  PDDocGetID_Proc get_id;
  PDECreateSoftMask_Proc soft_mask;
  memcpy(&get_id, &docmodel[PDDocGetID_Slot], sizeof get_id);
  memcpy(&soft_mask, &write[PDECreateSoftMask_Slot], sizeof soft_mask);
  if (get_id(NULL, NULL, 0, NULL, 0) != PDResultInvalidArgument) return 1;
  if (soft_mask() != NULL) return 2;
  return 0;
}
