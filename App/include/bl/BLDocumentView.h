// The document view's services as their callers see them: the operations and
// events they use, at their fixed positions; the positions between them are
// held for the operations that other callers use.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/BLDocument.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

struct GRenderTarget;
struct GBitmap;
struct PageRenderContext;
struct PageRenderParams;
struct PageRenderMonitor;

// One page of a document view: its rendering at the view's zoom and
// rotation, painted from a cached bitmap. Sizes and rectangles are view
// pixels of the page (zoom 1 is 96 pixels per inch).
SO_INTERFACE_BEGIN(BLPageView)
SO_METHOD(0, SetViewParams, (const SLRectI*, float, PDRotate))
SO_METHOD(1, GetViewport, (SLRectI*))
SO_METHOD(2, GetZoom, (float*))
SO_METHOD(3, GetRotate, (PDRotate*))
SO_METHOD(4, GetViewSize, (SLSizeI*))
SO_METHOD(5, GetPageToViewMatrix, (SLMatrix*))
SO_METHOD(6, InvalidatePageSpaceRects, (const SLRectF*, unsigned long))
SO_METHOD(7, InvalidateRects, (const SLRectI*, unsigned long))
SO_METHOD(8, Invalidate, ())
SO_METHOD(9, SetRenditionPriority, (int))
SO_METHOD(10, Draw, (GRenderTarget*, bool))
SO_METHOD(11, DrawAnnots, (GRenderTarget*, unsigned char))
SO_EVENT(12, OnRenderStarted, ())
SO_EVENT(13, OnRenderUpdated, ())
SO_EVENT(14, OnRenderCompleted, ())
SO_INTERFACE_END(BLPageView)

SO_CHECK_METHOD_POSITION(BLPageView, SetViewParams, 0);
SO_CHECK_METHOD_POSITION(BLPageView, GetViewport, 1);
SO_CHECK_METHOD_POSITION(BLPageView, GetZoom, 2);
SO_CHECK_METHOD_POSITION(BLPageView, GetRotate, 3);
SO_CHECK_METHOD_POSITION(BLPageView, GetViewSize, 4);
SO_CHECK_METHOD_POSITION(BLPageView, GetPageToViewMatrix, 5);
SO_CHECK_METHOD_POSITION(BLPageView, InvalidatePageSpaceRects, 6);
SO_CHECK_METHOD_POSITION(BLPageView, InvalidateRects, 7);
SO_CHECK_METHOD_POSITION(BLPageView, Invalidate, 8);
SO_CHECK_METHOD_POSITION(BLPageView, SetRenditionPriority, 9);
SO_CHECK_METHOD_POSITION(BLPageView, Draw, 10);
SO_CHECK_METHOD_POSITION(BLPageView, DrawAnnots, 11);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderStarted, 12);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderUpdated, 15);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderCompleted, 18);
static_assert(sizeof(BLPageView) == sizeof(ServiceObject) + 21 * sizeof(void*), "21 positions");

SO_INTERFACE_BEGIN(BLPageViewService)
SO_METHOD(0, CreatePageView, (_PDPageRec*, BLPageView**))
SO_INTERFACE_END(BLPageViewService)

SO_CHECK_METHOD_POSITION(BLPageViewService, CreatePageView, 0);
static_assert(sizeof(BLPageViewService) == sizeof(ServiceObject) + 1 * sizeof(void*), "one position");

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

// Thumbnail sizes are the largest the bitmap may take; the page keeps its
// proportions inside them.
struct BLThumbParams {
  int32_t width;
  int32_t height;
  uint32_t background;  // 0xAARRGGBB
  _PDOCConfigRec* ocConfig;
};

struct BLCreatePageThumbnailContext {
  _PDPageRec* page;
  PageRenderContext* renderContext;
  const BLThumbParams* thumbParams;
  const PageRenderMonitor* monitor;  // null: never cancelled
  PDRotate rotate;
  unsigned char flags;
};

SO_INTERFACE_BEGIN(BLDrawingService)
SO_METHOD(0, DrawPage, (_PDPageRec*, const PageRenderParams*, float, PDRotate, unsigned char))
SO_METHOD(1, DrawXObj, (_PDEXObjectRec*, const PageRenderParams*))
SO_METHOD(2, CreatePageThumbnailEx, (const BLCreatePageThumbnailContext*, GBitmap**))
SO_METHOD(3, CreatePageThumbnail,
          (_PDPageRec*, PageRenderContext*, const BLThumbParams*, const PageRenderMonitor*, GBitmap**))
SO_METHOD(4, CreateXObjThumbnail,
          (_PDEXObjectRec*, PageRenderContext*, const BLThumbParams*, const PageRenderMonitor*, GBitmap**))
SO_INTERFACE_END(BLDrawingService)

SO_CHECK_METHOD_POSITION(BLDrawingService, DrawPage, 0);
SO_CHECK_METHOD_POSITION(BLDrawingService, DrawXObj, 1);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreatePageThumbnailEx, 2);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreatePageThumbnail, 3);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreateXObjThumbnail, 4);

// The drawing flags of DrawPage: leave out the page content, leave out the
// annotations. The handlers read printing (1) and no markup (8) themselves.
inline constexpr unsigned char kBLDrawNoContent = 2;
inline constexpr unsigned char kBLDrawNoAnnots = 4;
inline constexpr unsigned char kBLDrawPrinting = 1;
inline constexpr unsigned char kBLDrawNoMarkup = 8;
// A drawing call stopped through its monitor.
inline constexpr int32_t kBLDrawCancelled = 13;

// Page layouts: how the document view arranges, scrolls, zooms and draws pages.
enum BLZoomType : int32_t {
  kBLZoomCustom = 0,
  kBLZoomFitPage = 1,
  kBLZoomFitWidth = 2,
  kBLZoomFitHeight = 3,
};

enum BLScrollBarType : int32_t {
  kBLScrollBarHorizontal = 0,
  kBLScrollBarVertical = 1,
};

enum BLScrollEvent : int32_t {
  kBLScrollToStart = 0,
  kBLScrollToEnd = 1,
  kBLScrollLineForward = 2,
  kBLScrollLineBack = 3,
  kBLScrollPageForward = 4,
  kBLScrollPageBack = 5,
  kBLScrollThumbPosition = 6,
  kBLScrollThumbTrack = 7,
};

// Both inclusive; a layout that shows no page reports (0xFFFFFFFF, 0).
struct _BLPageRange {
  uint32_t first;
  uint32_t last;
};

SO_INTERFACE_BEGIN(BLLayout)
SO_METHOD(0, Initialize, (BLDocument*, BLPageViewService*))
SO_METHOD(1, ResizeView, (const SLSizeI*))
SO_METHOD(2, ProcessScrollEvent, (BLScrollBarType, BLScrollEvent, int))
SO_METHOD(3, GetFocusPage, (unsigned int*))
SO_METHOD(4, SetFocusPage, (unsigned int))
SO_METHOD(5, GoToPageRect, (unsigned int, const SLRectF*, unsigned char))
SO_METHOD(6, GoToPrevPage, ())
SO_METHOD(7, GoToNextPage, ())
SO_EVENT(8, OnFocusPageChanged, (unsigned int))
SO_METHOD(9, GetVisibleRange, (_BLPageRange*))
SO_EVENT(10, OnVisibleRangeChanged, (const _BLPageRange*))
SO_METHOD(11, IsUsingVisibleRangeNavigation, (bool*))
SO_METHOD(12, GetPageAtPoint, (const SLPointI*, unsigned int*))
SO_METHOD(13, MapPointToPage, (unsigned int, const SLPointI*, SLPointF*))
SO_METHOD(14, MapPointToDevice, (unsigned int, const SLPointF*, SLPointI*))
SO_METHOD(15, MapRectToPage, (unsigned int, const SLRectI*, SLRectF*))
SO_METHOD(16, MapRectToDevice, (unsigned int, const SLRectF*, SLRectI*))
SO_METHOD(17, ZoomTo, (BLZoomType, float, const SLPointI*))
SO_EVENT(18, OnZoomChanged, (BLZoomType, float))
SO_METHOD(19, SetPagesRotation, (PDRotate))
SO_METHOD(20, UpdatePages, ())
SO_EVENT(21, OnScrollVisibilityChanged, (BLScrollBarType, bool))
SO_EVENT(22, OnScrollRangeChanged, (BLScrollBarType, int))
SO_EVENT(23, OnScrollSizeChanged, (BLScrollBarType, int))
SO_EVENT(24, OnScrollPositionChanged, (BLScrollBarType, int))
SO_METHOD(25, Draw, (GRenderTarget*, unsigned char))
SO_METHOD(26, PointerPressed, (const SLPointI*))
SO_METHOD(27, PointerReleased, (const SLPointI*))
SO_METHOD(28, PointerMoved, (const SLPointI*))
SO_METHOD(29, PointerWheel, (const SLPointI*, float))
SO_EVENT(30, OnDrawPageView, (unsigned int, GRenderTarget*))
SO_EVENT(31, OnPageVisibilityChanged, (unsigned int, bool))
SO_EVENT(32, OnAnimationStarted, ())
SO_EVENT(33, OnAnimationCompleted, ())
SO_EVENT(34, OnDrawUpdated, ())
SO_INTERFACE_END(BLLayout)

SO_CHECK_METHOD_POSITION(BLLayout, Initialize, 0);
SO_CHECK_METHOD_POSITION(BLLayout, GoToNextPage, 7);
SO_CHECK_EVENT_POSITION(BLLayout, OnFocusPageChanged, 8);
SO_CHECK_METHOD_POSITION(BLLayout, GetVisibleRange, 11);
SO_CHECK_EVENT_POSITION(BLLayout, OnVisibleRangeChanged, 12);
SO_CHECK_METHOD_POSITION(BLLayout, IsUsingVisibleRangeNavigation, 15);
SO_CHECK_METHOD_POSITION(BLLayout, MapRectToDevice, 20);
SO_CHECK_METHOD_POSITION(BLLayout, ZoomTo, 21);
SO_CHECK_EVENT_POSITION(BLLayout, OnZoomChanged, 22);
SO_CHECK_METHOD_POSITION(BLLayout, SetPagesRotation, 25);
SO_CHECK_METHOD_POSITION(BLLayout, UpdatePages, 26);
SO_CHECK_EVENT_POSITION(BLLayout, OnScrollVisibilityChanged, 27);
SO_CHECK_EVENT_POSITION(BLLayout, OnScrollPositionChanged, 36);
SO_CHECK_METHOD_POSITION(BLLayout, Draw, 39);
SO_CHECK_METHOD_POSITION(BLLayout, PointerWheel, 43);
SO_CHECK_EVENT_POSITION(BLLayout, OnDrawPageView, 44);
SO_CHECK_EVENT_POSITION(BLLayout, OnPageVisibilityChanged, 47);
SO_CHECK_EVENT_POSITION(BLLayout, OnAnimationStarted, 50);
SO_CHECK_EVENT_POSITION(BLLayout, OnAnimationCompleted, 53);
SO_CHECK_EVENT_POSITION(BLLayout, OnDrawUpdated, 56);
static_assert(sizeof(BLLayout) == sizeof(ServiceObject) + 59 * sizeof(void*), "59 positions");

SO_INTERFACE_BEGIN(BLLayoutFactory)
// A new, uninitialised layout per call, with one reference for the caller.
SO_METHOD(0, CreateLayout, (BLLayout**))
SO_INTERFACE_END(BLLayoutFactory)

SO_CHECK_METHOD_POSITION(BLLayoutFactory, CreateLayout, 0);
static_assert(sizeof(BLLayoutFactory) == sizeof(ServiceObject) + 1 * sizeof(void*), "one position");

struct BLUIGateway;
typedef void (*BLEnumLayoutsProc)(void* context, unsigned int id);

// "BLViewService": document views, the registry of layouts by the atom of
// their name, and page thumbnails.
SO_INTERFACE_BEGIN(BLViewService)
SO_METHOD(0, CreateDocumentView, (BLUIGateway*, BLDocument*, BLDocumentView**))
SO_METHOD(1, RegisterLayout, (unsigned int, BLLayoutFactory*))
SO_METHOD(2, UnregisterLayout, (unsigned int))
SO_METHOD(3, EnumRegisteredLayouts, (BLEnumLayoutsProc, void*))
SO_METHOD(4, CreateLayout, (unsigned int, BLLayout**))
SO_METHOD(5, CreatePageThumbnail, (BLDocument*, unsigned int, const SLSizeI*, GBitmap**))
SO_INTERFACE_END(BLViewService)

SO_CHECK_METHOD_POSITION(BLViewService, RegisterLayout, 1);
SO_CHECK_METHOD_POSITION(BLViewService, UnregisterLayout, 2);
SO_CHECK_METHOD_POSITION(BLViewService, CreateLayout, 4);
static_assert(sizeof(BLViewService) == sizeof(ServiceObject) + 6 * sizeof(void*), "six positions");
