// The document view's services as their callers see them: the operations and
// events they use, at their fixed positions; the positions between them are
// held for the operations that other callers use.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/BLDocument.h"
#include "service-common/so_declare.h"

struct GRenderTarget;
struct GBitmap;
struct PageRenderContext;
struct PageRenderParams;
struct PageRenderMonitor;
struct BLThumbParams;

SO_INTERFACE_BEGIN(BLPageView)
SO_METHOD(0, SetViewParams, (const SLRectI*, float, PDRotate))
SO_RESERVED(1, 5)
SO_METHOD(2, InvalidatePageSpaceRects, (const SLRectF*, unsigned long))
SO_RESERVED(3, 3)
SO_METHOD(4, Draw, (GRenderTarget*, bool))
SO_METHOD(5, DrawAnnots, (GRenderTarget*, unsigned char))
SO_EVENT(6, OnRenderStarted, ())
SO_EVENT(7, OnRenderUpdated, ())
SO_EVENT(8, OnRenderCompleted, ())
SO_INTERFACE_END(BLPageView)

SO_CHECK_METHOD_POSITION(BLPageView, SetViewParams, 0);
SO_CHECK_METHOD_POSITION(BLPageView, InvalidatePageSpaceRects, 6);
SO_CHECK_METHOD_POSITION(BLPageView, Draw, 10);
SO_CHECK_METHOD_POSITION(BLPageView, DrawAnnots, 11);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderStarted, 12);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderUpdated, 15);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderCompleted, 18);

SO_INTERFACE_BEGIN(BLPageViewService)
SO_METHOD(0, CreatePageView, (_PDPageRec*, BLPageView**))
SO_INTERFACE_END(BLPageViewService)

SO_CHECK_METHOD_POSITION(BLPageViewService, CreatePageView, 0);

SO_INTERFACE_BEGIN(BLDocumentView)
SO_RESERVED(0, 1)
SO_METHOD(1, GetDocument, (BLDocument**))
SO_RESERVED(2, 8)
SO_METHOD(3, GetViewSize, (SLSizeI*))
SO_RESERVED(4, 2)
SO_METHOD(5, GetFocusPage, (unsigned*))
SO_RESERVED(6, 17)
SO_METHOD(7, MapPointToPage, (unsigned, const SLPointI*, SLPointF*))
SO_METHOD(8, MapPointToDevice, (unsigned, const SLPointF*, SLPointI*))
SO_METHOD(9, MapRectToPage, (unsigned, const SLRectI*, SLRectF*))
SO_METHOD(10, MapRectToDevice, (unsigned, const SLRectF*, SLRectI*))
SO_RESERVED(11, 1)
SO_METHOD(12, GetPagesRotation, (PDRotate*))
SO_RESERVED(13, 2)
SO_METHOD(14, GetZoom, (float*))
SO_RESERVED(15, 5)
SO_METHOD(16, ResetSelection, ())
SO_RESERVED(17, 48)
SO_METHOD(18, Invalidate, ())
SO_INTERFACE_END(BLDocumentView)

SO_CHECK_METHOD_POSITION(BLDocumentView, GetDocument, 1);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetViewSize, 10);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetFocusPage, 13);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapPointToPage, 31);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapPointToDevice, 32);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapRectToPage, 33);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapRectToDevice, 34);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetPagesRotation, 36);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetZoom, 39);
SO_CHECK_METHOD_POSITION(BLDocumentView, ResetSelection, 45);
SO_CHECK_METHOD_POSITION(BLDocumentView, Invalidate, 94);

SO_INTERFACE_BEGIN(BLDrawingService)
SO_METHOD(0, DrawPage, (_PDPageRec*, const PageRenderParams*, float, PDRotate, unsigned char))
SO_RESERVED(1, 2)
SO_METHOD(2, CreatePageThumbnail,
          (_PDPageRec*, PageRenderContext*, const BLThumbParams*, const PageRenderMonitor*, GBitmap**))
SO_INTERFACE_END(BLDrawingService)

SO_CHECK_METHOD_POSITION(BLDrawingService, DrawPage, 0);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreatePageThumbnail, 3);

// Page layouts are only held here.
SO_INTERFACE_BEGIN(BLLayout)
SO_INTERFACE_END(BLLayout)

SO_INTERFACE_BEGIN(BLLayoutFactory)
SO_INTERFACE_END(BLLayoutFactory)
