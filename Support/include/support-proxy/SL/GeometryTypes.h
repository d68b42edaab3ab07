/* The plane-geometry records that cross module boundaries. C-compatible;
   Geometry.h adds the C++ value types over them. */
#ifndef SUPPORT_PROXY_SL_GEOMETRY_TYPES_H
#define SUPPORT_PROXY_SL_GEOMETRY_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SLPointF {
  float x;
  float y;
} SLPointF;

typedef struct SLPointI {
  int32_t x;
  int32_t y;
} SLPointI;

/* Whole pixels: right and bottom are exclusive. */
typedef struct SLRectI {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} SLRectI;

typedef struct SLSizeI {
  int32_t width;
  int32_t height;
} SLSizeI;

/* Two opposite corners in any order. */
typedef struct SLRectF {
  float x1;
  float y1;
  float x2;
  float y2;
} SLRectF;

/* PDF QuadPoints order: top-left, top-right, bottom-left, bottom-right; the
   boundary runs p1, p2, p4, p3. */
typedef struct SLQuad {
  SLPointF p1;
  SLPointF p2;
  SLPointF p3;
  SLPointF p4;
} SLQuad;

/* Maps (x, y) to (a*x + c*y + h, b*x + d*y + v). */
typedef struct SLMatrix {
  float a;
  float b;
  float c;
  float d;
  float h;
  float v;
} SLMatrix;

#ifdef __cplusplus
}
static_assert(sizeof(SLPointF) == 8 && sizeof(SLPointI) == 8 && sizeof(SLRectI) == 16 && sizeof(SLSizeI) == 8 &&
                  sizeof(SLRectF) == 16 && sizeof(SLQuad) == 32 &&
                  sizeof(SLMatrix) == 24,
              "geometry records are packed floats");
#endif

#endif
