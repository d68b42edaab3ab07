// The parameter record of the page-rotation command, run by name through
// BLDocument::Do ("RotatePages"). The sender lives in another module, so
// the layout is fixed; the record and its index list live on the sender's
// stack for the length of the call.
#pragma once

#include <cstdint>

#include "bl/BLDocument.h"

// Every listed page below the page count gets the angle (degrees, a
// multiple of 90) as its rotation; indexes past the end are left out.
struct RotatePagesCommandParams {
  BLDocument* document;
  const uint32_t* pageIndexes;
  uint32_t pageCount;
  uint32_t angle;
};
