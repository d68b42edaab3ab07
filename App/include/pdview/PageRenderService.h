// "PageRenderService": draws page content, form XObjects and annotation
// appearances onto any render target; "PageRenderContext": what the drawing
// calls of one document share (its decoded images).
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "graphics/internal/Bitmap.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

// How a caller watches and stops one drawing call. Both functions run on the
// drawing thread; a null function means never cancelled / not told.
struct PageRenderMonitor {
  bool (*renderCancelled)(void* userData);
  void (*renderUpdated)(void* userData);
  void* userData;
};

struct PageRenderContext;

// Filled by the caller for one call; the service reads it and keeps nothing.
struct PageRenderParams {
  GRenderTarget* target;           // not acquired by the record; required
  SLRectI bounds;                  // device pixels the call may touch
  _PDOCConfigRec* ocConfig;        // null: all optional content visible
  PageRenderContext* renderContext;  // null: decoded images are not kept
  PageRenderMonitor monitor;
};

// Result of the service when a document-model handle is of the wrong kind.
inline constexpr int32_t kPageRenderWrongHandleKind = 0x2000A;

SO_INTERFACE_BEGIN(PageRenderContext)
  SO_METHOD(0, PurgeCaches, ())
SO_INTERFACE_END(PageRenderContext)

SO_INTERFACE_BEGIN(PageRenderService)
  SO_METHOD(0, CreateRenderContext, (PageRenderContext * *out))
  SO_METHOD(1, DrawContent, (_PDEContentRec * content, const PageRenderParams* params))
  SO_METHOD(2, DrawFormXObject, (_PDEXObjectRec * xobject, const PageRenderParams* params))
  SO_METHOD(3, ConvertPathToGeometry, (_PDEElementRec * element, GGeometry** out))
  SO_METHOD(4, ConvertPathToPaintGeometry, (_PDEElementRec * element, GGeometry** out))
  SO_METHOD(5, ConvertTextToGeometry, (_PDEElementRec * element, GGeometry** out))
  SO_METHOD(6, DecodeInlineImage, (_PDEElementRec * element, GBitmap** out))
  SO_METHOD(7, DecodeImageXObject, (_PDEXObjectRec * xobject, GBitmap** out))
SO_INTERFACE_END(PageRenderService)

// The positions other modules call these interfaces at.
SO_CHECK_METHOD_POSITION(PageRenderService, DrawFormXObject, 2);
static_assert(sizeof(PageRenderService) == sizeof(ServiceObject) + 8 * sizeof(void*), "eight operations");
static_assert(sizeof(PageRenderContext) == sizeof(ServiceObject) + 1 * sizeof(void*), "one operation");
