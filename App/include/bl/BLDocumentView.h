// The document view's services as their callers see them: the operations and
// events they use, at their fixed positions; the positions between them are
// held for the operations that other callers use.
#pragma once

#include <cstdint>

#include "ZUVI/PDTypes.h"
#include "ZUVI/PDViewTypes.h"
#include "bl/BLDocument.h"
#include "ui/BLUIGateway.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

// Declares the chain that puts a document on screen. BLViewService makes a BLDocumentView from a
// UI gateway and a BLDocument, and makes layouts from factories registered under an id. A layout
// comes uninitialised and is given the document and a BLPageViewService, which turns a page into a
// BLPageView that draws it. Calls and input go down through methods that answer through pointer
// arguments, and changes come back up through events. The number in a declaration is its ordinal,
// while the checks count pointer-sized positions: a method takes one, an event three, so the two
// numbers drift apart after the first event.
struct GRenderTarget;
struct GBitmap;
struct PageRenderContext;
struct PageRenderParams;
struct PageRenderMonitor;
struct BLSelection;
struct BLInputHandler;
struct BLInputEvent;
// Already defined by bl/BLDocument.h, so this only repeats the name; OnSearchMatchFound passes it
// by pointer.
struct BLSearchMatch;
struct BLUIGateway;
struct PopupAnnotationContext;
struct SigningLogicTrustInfo;

// The direction of a repeated search: 0 steps forward; any other value
// steps back.
enum SearchDirection : int32_t {
  // Test for this value rather than for kSearchBackward: a caller passing 2 or -1 also means a
  // step back.
  kSearchForward = 0,
  kSearchBackward = 1,
};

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
// Stops a queued or running drawing of a page that left the area near the
// view; what is still to draw is kept and drawn after the next
// SetViewParams. Invalidations meanwhile are kept without drawing.
SO_METHOD(15, Suspend, ())
// The bytes of the bitmaps the page view holds, or will hold once the
// drawing queued or under way ends.
SO_METHOD(16, GetBitmapBytes, (uint64_t*))
SO_INTERFACE_END(BLPageView)

SO_CHECK_METHOD_POSITION(BLPageView, SetViewParams, 0);
// The first twelve entries are methods, so ordinal and position agree up to DrawAnnots at 11.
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
// OnRenderStarted fills 12 to 14, so the event with ordinal 13 begins at 15.
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderUpdated, 15);
SO_CHECK_EVENT_POSITION(BLPageView, OnRenderCompleted, 18);
// Three events before it add two extra positions each: ordinal 15 + 3 * 2 = 21. Moving this method
// ahead of the events would shift all three for callers built against the old order.
SO_CHECK_METHOD_POSITION(BLPageView, Suspend, 21);
SO_CHECK_METHOD_POSITION(BLPageView, GetBitmapBytes, 22);
// 14 methods and 3 events: 14 + 3 * 3 = 23. The ServiceObject base is counted separately, so
// position 0 is the first pointer after it.
static_assert(sizeof(BLPageView) == sizeof(ServiceObject) + 23 * sizeof(void*), "23 positions");

// The source of page views for a layout: BLLayout::Initialize takes this service beside the
// document. It works from a page object, not a page index, so the caller has to obtain the page
// first, for example through BLDocument::GetPage.
SO_INTERFACE_BEGIN(BLPageViewService)
SO_METHOD(0, CreatePageView, (_PDPageRec*, BLPageView**))
SO_INTERFACE_END(BLPageViewService)

SO_CHECK_METHOD_POSITION(BLPageViewService, CreatePageView, 0);
static_assert(sizeof(BLPageViewService) == sizeof(ServiceObject) + 1 * sizeof(void*), "one position");


// Thumbnail sizes are the largest the bitmap may take; the page keeps its
// proportions inside them.
struct BLThumbParams {
  // Width and height are a box to fit into, not the exact result: a page of 600 by 800 in a box of
  // 100 by 100 is scaled by the smaller ratio, 100 / 800, and covers 75 by 100.
  int32_t width;
  int32_t height;
  // Alpha is in the top byte, so an opaque colour needs 0xFF there: 0xFFFFFFFF is opaque white,
  // 0xFF0000FF opaque blue, and 0x000000FF a fully transparent blue.
  uint32_t background;  // 0xAARRGGBB
  // A plain pointer in a plain struct: copying the parameters takes no reference, so whoever fills
  // them in must keep the configuration alive while they are in use.
  _PDOCConfigRec* ocConfig;
};

// Gathers the arguments of CreatePageThumbnailEx. It holds what CreatePageThumbnail takes one by
// one, and adds the rotation and the flags, which the shorter call has no way to pass. The struct
// owns nothing it points to, thumbParams included, so all of it must outlive the call.
struct BLCreatePageThumbnailContext {
  _PDPageRec* page;
  PageRenderContext* renderContext;
  const BLThumbParams* thumbParams;
  const PageRenderMonitor* monitor;  // null: never cancelled
  PDRotate rotate;
  unsigned char flags;
};

// Two ways of drawing. DrawPage and DrawXObj work with the caller's PageRenderParams and hand back
// no bitmap; the three thumbnail calls take a render context and size limits and return a GBitmap
// through the last argument. Zoom is an argument of DrawPage alone, and rotation can be given only
// there and in the context of CreatePageThumbnailEx.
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
// There are no events in this interface, so the ordinals 0 to 4 are also the positions.
SO_CHECK_METHOD_POSITION(BLDrawingService, DrawXObj, 1);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreatePageThumbnailEx, 2);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreatePageThumbnail, 3);
SO_CHECK_METHOD_POSITION(BLDrawingService, CreateXObjThumbnail, 4);

// The drawing flags of DrawPage: leave out the page content, leave out the
// annotations. The handlers read printing (1) and no markup (8) themselves.
inline constexpr unsigned char kBLDrawNoContent = 2;
// One bit per flag, so they combine with a bitwise or: 2 | 4 = 6 leaves out both content and
// annotations, and 1 | 4 = 5 prints the page content without annotations. A new flag needs a free
// bit and must still fit an unsigned char.
inline constexpr unsigned char kBLDrawNoAnnots = 4;
inline constexpr unsigned char kBLDrawPrinting = 1;
// Not the same as kBLDrawNoAnnots: that one leaves the annotations out as a whole, while this one
// is passed on for the handlers to judge.
inline constexpr unsigned char kBLDrawNoMarkup = 8;
// A drawing call stopped through its monitor.
inline constexpr int32_t kBLDrawCancelled = 13;

// Page layouts: how the document view arranges, scrolls, zooms and draws pages.
enum BLZoomType : int32_t {
  // The type travels together with a zoom factor in both ZoomTo and OnZoomChanged, so a listener
  // learns the fitting mode as well as the number.
  kBLZoomCustom = 0,
  kBLZoomFitPage = 1,
  kBLZoomFitWidth = 2,
  kBLZoomFitHeight = 3,
};

// Selects the bar in ProcessScrollEvent and in the four scroll events of the layout and the
// document view, so a handler must look at it before using the value that follows.
enum BLScrollBarType : int32_t {
  kBLScrollBarHorizontal = 0,
  kBLScrollBarVertical = 1,
};

// These values are not the SB_ codes of the Windows scroll messages and need translating:
// SB_LINEDOWN is 1, which here means a jump to the end, and SB_THUMBTRACK is 5, which here is a
// page back.
enum BLScrollEvent : int32_t {
  kBLScrollToStart = 0,
  kBLScrollToEnd = 1,
  // Forward has the lower number in both the line and the page pair, the reverse of the Windows
  // order, where up comes before down.
  kBLScrollLineForward = 2,
  kBLScrollLineBack = 3,
  kBLScrollPageForward = 4,
  kBLScrollPageBack = 5,
  kBLScrollThumbPosition = 6,
  kBLScrollThumbTrack = 7,
};

// Both inclusive; a layout that shows no page reports (0xFFFFFFFF, 0).
struct _BLPageRange {
  // Compare first with last before computing a count. Pages 3 to 5 give 5 - 3 + 1 = 3, but the
  // empty range (0xFFFFFFFF, 0) gives 0 - 0xFFFFFFFF + 1 = 2 in 32-bit arithmetic. A loop from
  // first while the index is <= last is right for both, running no times for the empty range.
  uint32_t first;
  // Zero alone does not mean empty: (0, 0) is the first page by itself, and only first tells the
  // two apart.
  uint32_t last;
};

// Arranges the pages for a document view. Initialize comes first, since the factory returns a
// layout without document or page views. After that size, scrolling, zoom and pointer input go in
// through methods, and the outcome comes back through events for the focus page, visible range,
// zoom, scroll bars and animation. Many operations recur in BLDocumentView under the same name and
// arguments, so a changed signature here usually concerns that interface too.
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
// The last entry where ordinal and position are equal; the first event follows.
SO_CHECK_METHOD_POSITION(BLLayout, GoToNextPage, 7);
SO_CHECK_EVENT_POSITION(BLLayout, OnFocusPageChanged, 8);
// Ordinal 9, moved on by two because OnFocusPageChanged fills 8 to 10.
SO_CHECK_METHOD_POSITION(BLLayout, GetVisibleRange, 11);
SO_CHECK_EVENT_POSITION(BLLayout, OnVisibleRangeChanged, 12);
SO_CHECK_METHOD_POSITION(BLLayout, IsUsingVisibleRangeNavigation, 15);
// The five point and rectangle mappings run without an event between them, from GetPageAtPoint at
// 16 to this one at 20.
SO_CHECK_METHOD_POSITION(BLLayout, MapRectToDevice, 20);
SO_CHECK_METHOD_POSITION(BLLayout, ZoomTo, 21);
SO_CHECK_EVENT_POSITION(BLLayout, OnZoomChanged, 22);
SO_CHECK_METHOD_POSITION(BLLayout, SetPagesRotation, 25);
SO_CHECK_METHOD_POSITION(BLLayout, UpdatePages, 26);
SO_CHECK_EVENT_POSITION(BLLayout, OnScrollVisibilityChanged, 27);
// The fourth of four scroll events in a row, which begin at 27, 30, 33 and 36.
SO_CHECK_EVENT_POSITION(BLLayout, OnScrollPositionChanged, 36);
SO_CHECK_METHOD_POSITION(BLLayout, Draw, 39);
// Seven events come before it: ordinal 29 + 7 * 2 = 43.
SO_CHECK_METHOD_POSITION(BLLayout, PointerWheel, 43);
SO_CHECK_EVENT_POSITION(BLLayout, OnDrawPageView, 44);
SO_CHECK_EVENT_POSITION(BLLayout, OnPageVisibilityChanged, 47);
SO_CHECK_EVENT_POSITION(BLLayout, OnAnimationStarted, 50);
SO_CHECK_EVENT_POSITION(BLLayout, OnAnimationCompleted, 53);
// The last event fills 56 to 58, which is why the total below is 59 and not 57.
SO_CHECK_EVENT_POSITION(BLLayout, OnDrawUpdated, 56);
// 23 methods and 12 events: 23 + 12 * 3 = 59. An entry added anywhere changes this sum, even where
// the spot checks above still hold.
static_assert(sizeof(BLLayout) == sizeof(ServiceObject) + 59 * sizeof(void*), "59 positions");

// What gets registered with BLViewService::RegisterLayout under an id. One factory can serve many
// views, because a call makes a separate layout; the caller must initialise that layout and
// release its reference when done.
SO_INTERFACE_BEGIN(BLLayoutFactory)
// A new, uninitialised layout per call, with one reference for the caller.
SO_METHOD(0, CreateLayout, (BLLayout**))
SO_INTERFACE_END(BLLayoutFactory)

SO_CHECK_METHOD_POSITION(BLLayoutFactory, CreateLayout, 0);
// A single method and no event, hence one position.
static_assert(sizeof(BLLayoutFactory) == sizeof(ServiceObject) + 1 * sizeof(void*), "one position");

// One document shown in one window: every operation and event at its
// fixed position. Points and rectangles of the view are view pixels; page
// indexes count from 0 and 0xFFFFFFFF stands for no page. Positions 164 to
// 167 stay empty.
SO_INTERFACE_BEGIN(BLDocumentView)
SO_METHOD(0, InitialUpdate, (const SLSizeI*))
SO_METHOD(1, GetDocument, (BLDocument**))
SO_METHOD(2, SetLayout, (unsigned int))
SO_METHOD(3, GetLayout, (unsigned int*))
SO_EVENT(4, OnLayoutChanged, (unsigned int))
SO_METHOD(5, SetBackgroundColor, (unsigned int))
SO_METHOD(6, SetVisible, (bool))
SO_METHOD(7, ResizeView, (const SLSizeI*))
SO_METHOD(8, GetViewSize, (SLSizeI*))
SO_METHOD(9, ProcessScrollEvent, (BLScrollBarType, BLScrollEvent, int))
SO_METHOD(10, GetNumPages, (unsigned int*))
SO_METHOD(11, GetFocusPage, (unsigned int*))
SO_METHOD(12, SetFocusPage, (unsigned int))
SO_METHOD(13, GoToPageRect, (unsigned int, const SLRectF*, unsigned char))
SO_METHOD(14, GoToPrevPage, ())
SO_METHOD(15, GoToNextPage, ())
SO_EVENT(16, OnFocusPageChanged, (unsigned int))
SO_METHOD(17, GoToDestination, (_PDDestRec*))
SO_METHOD(18, GetVisibleRange, (_BLPageRange*))
SO_EVENT(19, OnVisibleRangeChanged, (const _BLPageRange*))
SO_EVENT(20, OnPagesChanged, (PDPageOperation, const _PDPageRange*))
SO_METHOD(21, IsUsingVisibleRangeNavigation, (bool*))
SO_METHOD(22, GetPageAtPoint, (const SLPointI*, unsigned int*))
SO_METHOD(23, MapPointToPage, (unsigned int, const SLPointI*, SLPointF*))
SO_METHOD(24, MapPointToDevice, (unsigned int, const SLPointF*, SLPointI*))
SO_METHOD(25, MapRectToPage, (unsigned int, const SLRectI*, SLRectF*))
SO_METHOD(26, MapRectToDevice, (unsigned int, const SLRectF*, SLRectI*))
SO_METHOD(27, SetPagesRotation, (PDRotate))
SO_METHOD(28, GetPagesRotation, (PDRotate*))
SO_METHOD(29, ZoomTo, (BLZoomType, float, const SLPointI*))
SO_METHOD(30, GetZoomType, (BLZoomType*))
SO_METHOD(31, GetZoom, (float*))
SO_EVENT(32, OnZoomChanged, (BLZoomType, float))
SO_METHOD(33, SetSelectionNamed, (unsigned int, void*))
SO_METHOD(34, SetSelectionAndTool, (unsigned int, void*, BLInputHandler**))
SO_METHOD(35, ResetSelection, ())
SO_METHOD(36, SetSelection, (BLSelection*))
SO_METHOD(37, GetSelection, (BLSelection**))
SO_METHOD(38, GoToSelection, ())
SO_EVENT(39, OnSelectionChanged, (BLSelection*))
SO_EVENT(40, OnAvailableOperationsChanged, (unsigned int))
SO_METHOD(41, SetHighlightNamed, (unsigned int, void*))
SO_METHOD(42, SetHighlight, (BLSelection*))
SO_EVENT(43, OnCaretPositionChanged, (const SLPointI*, const SLPointI*))
SO_METHOD(44, ShowUserNotification, (const wchar_t*, unsigned long))
SO_EVENT(45, OnShowUserNotification, (const wchar_t*, unsigned long))
SO_METHOD(46, ShowContextMenu, (unsigned int, const SLPointI*, unsigned int))
SO_EVENT(47, OnShowContextMenu, (unsigned int, const SLPointI*, unsigned int))
SO_METHOD(48, ShowPopupAnnotation, (PopupAnnotationContext*))
SO_EVENT(49, OnShowPopupAnnotation, (PopupAnnotationContext*))
SO_METHOD(50, RequestPermissions, (BLPermReqObj, BLPermReqOp, bool, bool*))
SO_EVENT(51, OnShowPermissionsDialog, (BLPermReqObj, BLPermReqOp))
SO_METHOD(52, PointerPressed, (const SLPointI*))
SO_METHOD(53, PointerReleased, (const SLPointI*))
SO_METHOD(54, PointerMoved, (const SLPointI*))
SO_METHOD(55, PointerWheel, (const SLPointI*, float))
SO_METHOD(56, DispatchEvent, (const BLInputEvent*))
SO_METHOD(57, PushInputHandler, (unsigned int, BLInputHandler*))
SO_METHOD(58, SetActiveTool, (unsigned int, void*))
SO_METHOD(59, GetActiveTool, (unsigned int*))
SO_METHOD(60, GetActiveToolName, (unsigned int*))
SO_EVENT(61, OnActiveToolChanged, (unsigned int))
SO_METHOD(62, FocusAnnot, (unsigned int, _PDAnnotRec*))
SO_METHOD(63, InputHandleFocusAnnot, (unsigned int, _PDAnnotRec*))
SO_EVENT(64, OnInputHandleFocusAnnot, (unsigned int, _PDAnnotRec*))
SO_METHOD(65, Draw, (GRenderTarget*))
SO_METHOD(66, Invalidate, ())
SO_EVENT(67, OnAnimationStarted, ())
SO_EVENT(68, OnAnimationCompleted, ())
SO_EVENT(69, OnDrawUpdated, ())
SO_EVENT(70, OnDraw, (GRenderTarget*))
SO_EVENT(71, OnDrawPageView, (unsigned int, GRenderTarget*))
SO_EVENT(72, OnScrollVisibilityChanged, (BLScrollBarType, bool))
SO_EVENT(73, OnScrollRangeChanged, (BLScrollBarType, int))
SO_EVENT(74, OnScrollSizeChanged, (BLScrollBarType, int))
SO_EVENT(75, OnScrollPositionChanged, (BLScrollBarType, int))
SO_METHOD(76, Search, (const wchar_t*, unsigned long, bool, SearchDirection))
SO_METHOD(77, SearchReset, ())
SO_EVENT(78, OnSearchMatchesFound, (unsigned int))
SO_EVENT(79, OnSearchStarted, ())
SO_EVENT(80, OnSearchBuildCompleted, ())
SO_EVENT(81, OnSearchCancelled, ())
SO_EVENT(82, OnSearchMatchFound, (BLSearchMatch*))
SO_EVENT(83, OnSearchRebuild, (const _BLPageRange*))
SO_EVENT(84, OnSearchPageComplete, (unsigned int))
SO_METHOD(85, SetRulersEnabled, (bool))
SO_METHOD(86, IsRulersEnabled, (bool*))
SO_METHOD(87, SetGridEnabled, (bool))
SO_METHOD(88, IsGridEnabled, (bool*))
SO_METHOD(89, GetNumHorzGuides, (unsigned int*))
SO_METHOD(90, GetHorzGuideCoords, (float*))
SO_METHOD(91, GetNumVertGuides, (unsigned int*))
SO_METHOD(92, GetVertGuideCoords, (float*))
SO_EVENT(93, OnViewRulerStateChanged, (bool))
SO_EVENT(94, OnViewGridStateChanged, (bool))
SO_EVENT(95, OnLockedStateChanged, (unsigned int))
SO_METHOD(96, GetLockedState, (unsigned int*))
SO_METHOD(97, GetAvailableOperations, (unsigned int*))
SO_RESERVED(98, 4)
SO_METHOD(99, GetViewState, (unsigned int*))
SO_METHOD(100, SetViewState, (unsigned int, unsigned int))
SO_EVENT(101, OnViewStateChanged, (unsigned int))
SO_METHOD(102, SignSignature, (unsigned int, _PDAnnotRec*))
SO_EVENT(103, OnSignSignature, (unsigned int, _PDAnnotRec*))
SO_METHOD(104, VerifySignature, (_AFPDFieldRec*))
SO_EVENT(105, OnShowSignVerificationUI, (SigningLogicTrustInfo*))
SO_METHOD(106, ShowAlert, (const wchar_t*, const wchar_t*, UIAlertIcon, UIAlertButtons, UIChoice*))
SO_METHOD(107, ShowTooltip, (const SLRectI*, const wchar_t*))
SO_EVENT(108, OnShowTooltip, (const SLRectI*, const wchar_t*))
SO_METHOD(109, GetUIGateway, (BLUIGateway**))
SO_INTERFACE_END(BLDocumentView)

SO_CHECK_METHOD_POSITION(BLDocumentView, InitialUpdate, 0);
// From here on a position is the ordinal plus two for each event declared earlier, and plus three
// more once the reserved block is passed. When an entry is added, work out the number with this
// rule rather than copying the ordinal.
SO_CHECK_METHOD_POSITION(BLDocumentView, GetDocument, 1);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetLayout, 2);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetLayout, 3);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnLayoutChanged, 4);
// The first entry where the numbers part: OnLayoutChanged fills 4 to 6, so ordinal 5 lies at 7.
SO_CHECK_METHOD_POSITION(BLDocumentView, SetBackgroundColor, 7);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetVisible, 8);
SO_CHECK_METHOD_POSITION(BLDocumentView, ResizeView, 9);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetViewSize, 10);
SO_CHECK_METHOD_POSITION(BLDocumentView, ProcessScrollEvent, 11);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetNumPages, 12);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetFocusPage, 13);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetFocusPage, 14);
SO_CHECK_METHOD_POSITION(BLDocumentView, GoToPageRect, 15);
SO_CHECK_METHOD_POSITION(BLDocumentView, GoToPrevPage, 16);
SO_CHECK_METHOD_POSITION(BLDocumentView, GoToNextPage, 17);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnFocusPageChanged, 18);
SO_CHECK_METHOD_POSITION(BLDocumentView, GoToDestination, 21);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetVisibleRange, 22);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnVisibleRangeChanged, 23);
// Two events side by side: OnVisibleRangeChanged fills 23 to 25 and this one 26 to 28.
SO_CHECK_EVENT_POSITION(BLDocumentView, OnPagesChanged, 26);
SO_CHECK_METHOD_POSITION(BLDocumentView, IsUsingVisibleRangeNavigation, 29);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetPageAtPoint, 30);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapPointToPage, 31);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapPointToDevice, 32);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapRectToPage, 33);
SO_CHECK_METHOD_POSITION(BLDocumentView, MapRectToDevice, 34);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetPagesRotation, 35);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetPagesRotation, 36);
SO_CHECK_METHOD_POSITION(BLDocumentView, ZoomTo, 37);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetZoomType, 38);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetZoom, 39);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnZoomChanged, 40);
// Five events lie before it: ordinal 33 + 5 * 2 = 43.
SO_CHECK_METHOD_POSITION(BLDocumentView, SetSelectionNamed, 43);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetSelectionAndTool, 44);
SO_CHECK_METHOD_POSITION(BLDocumentView, ResetSelection, 45);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetSelection, 46);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetSelection, 47);
SO_CHECK_METHOD_POSITION(BLDocumentView, GoToSelection, 48);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSelectionChanged, 49);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnAvailableOperationsChanged, 52);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetHighlightNamed, 55);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetHighlight, 56);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnCaretPositionChanged, 57);
// A request method with its event right after it. The event carries the same arguments as the
// method, as it does for the context menu, the popup annotation and the tooltip, so the two
// signatures have to change together.
SO_CHECK_METHOD_POSITION(BLDocumentView, ShowUserNotification, 60);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnShowUserNotification, 61);
SO_CHECK_METHOD_POSITION(BLDocumentView, ShowContextMenu, 64);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnShowContextMenu, 65);
SO_CHECK_METHOD_POSITION(BLDocumentView, ShowPopupAnnotation, 68);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnShowPopupAnnotation, 69);
// Takes one bool more than BLDocument::RequestPermissions, and lies at 72 where that one lies at
// 0. The two interfaces share names but not positions, so a pointer to one cannot stand in for the
// other.
SO_CHECK_METHOD_POSITION(BLDocumentView, RequestPermissions, 72);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnShowPermissionsDialog, 73);
SO_CHECK_METHOD_POSITION(BLDocumentView, PointerPressed, 76);
SO_CHECK_METHOD_POSITION(BLDocumentView, PointerReleased, 77);
SO_CHECK_METHOD_POSITION(BLDocumentView, PointerMoved, 78);
SO_CHECK_METHOD_POSITION(BLDocumentView, PointerWheel, 79);
SO_CHECK_METHOD_POSITION(BLDocumentView, DispatchEvent, 80);
SO_CHECK_METHOD_POSITION(BLDocumentView, PushInputHandler, 81);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetActiveTool, 82);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetActiveTool, 83);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetActiveToolName, 84);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnActiveToolChanged, 85);
SO_CHECK_METHOD_POSITION(BLDocumentView, FocusAnnot, 88);
SO_CHECK_METHOD_POSITION(BLDocumentView, InputHandleFocusAnnot, 89);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnInputHandleFocusAnnot, 90);
SO_CHECK_METHOD_POSITION(BLDocumentView, Draw, 93);
SO_CHECK_METHOD_POSITION(BLDocumentView, Invalidate, 94);
// Start of nine events in a row, at steps of three from 95 to 119; the last one ends at 121 and
// Search follows at 122.
SO_CHECK_EVENT_POSITION(BLDocumentView, OnAnimationStarted, 95);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnAnimationCompleted, 98);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnDrawUpdated, 101);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnDraw, 104);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnDrawPageView, 107);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnScrollVisibilityChanged, 110);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnScrollRangeChanged, 113);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnScrollSizeChanged, 116);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnScrollPositionChanged, 119);
// 23 events come before it: ordinal 76 + 23 * 2 = 122.
SO_CHECK_METHOD_POSITION(BLDocumentView, Search, 122);
SO_CHECK_METHOD_POSITION(BLDocumentView, SearchReset, 123);
// Start of seven search events, from 124 to 144. Except for this one, they have a counterpart
// among the SearchEngine_ notifications in bl/BLDocument.h, with the same kind of data: a match, a
// page range, a page index or nothing.
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchMatchesFound, 124);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchStarted, 127);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchBuildCompleted, 130);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchCancelled, 133);
// The engine drops its own reference right after announcing a match, so a handler that wants the
// match later should take a reference during the call instead of storing the bare pointer.
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchMatchFound, 136);
// The range arrives by pointer, and the engine's own range is valid only during its send. Copy
// both numbers if they are needed afterwards.
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchRebuild, 139);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSearchPageComplete, 142);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetRulersEnabled, 145);
SO_CHECK_METHOD_POSITION(BLDocumentView, IsRulersEnabled, 146);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetGridEnabled, 147);
SO_CHECK_METHOD_POSITION(BLDocumentView, IsGridEnabled, 148);
// Ask for the count before the coordinates: GetHorzGuideCoords gets a bare float pointer and no
// capacity, so it cannot know how much room there is. With a count of 3 the array must have room
// for three coordinates.
SO_CHECK_METHOD_POSITION(BLDocumentView, GetNumHorzGuides, 149);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetHorzGuideCoords, 150);
// The vertical guides have a count of their own; an array sized by the horizontal count may be too
// small for them.
SO_CHECK_METHOD_POSITION(BLDocumentView, GetNumVertGuides, 151);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetVertGuideCoords, 152);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnViewRulerStateChanged, 153);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnViewGridStateChanged, 156);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnLockedStateChanged, 159);
SO_CHECK_METHOD_POSITION(BLDocumentView, GetLockedState, 162);
// The last method before the reserved block: ordinal 97 + 33 events * 2 = 163.
SO_CHECK_METHOD_POSITION(BLDocumentView, GetAvailableOperations, 163);
// SO_RESERVED takes a single ordinal, 98, but four positions, 164 to 167. That adds three to the
// usual shift: 99 + 33 * 2 + 3 = 168. Giving one of the four a use must leave the block's total at
// four, or everything after it moves.
SO_CHECK_METHOD_POSITION(BLDocumentView, GetViewState, 168);
SO_CHECK_METHOD_POSITION(BLDocumentView, SetViewState, 169);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnViewStateChanged, 170);
SO_CHECK_METHOD_POSITION(BLDocumentView, SignSignature, 173);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnSignSignature, 174);
// Unlike BLDocument::VerifySignature, this call has no argument for returning the trust
// information; in this interface SigningLogicTrustInfo appears in the event that follows,
// OnShowSignVerificationUI.
SO_CHECK_METHOD_POSITION(BLDocumentView, VerifySignature, 177);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnShowSignVerificationUI, 178);
SO_CHECK_METHOD_POSITION(BLDocumentView, ShowAlert, 181);
SO_CHECK_METHOD_POSITION(BLDocumentView, ShowTooltip, 182);
SO_CHECK_EVENT_POSITION(BLDocumentView, OnShowTooltip, 183);
// The last position: ordinal 109 + 37 events * 2 + 3 for the reserved block = 186.
SO_CHECK_METHOD_POSITION(BLDocumentView, GetUIGateway, 186);
// 72 methods, 37 events and 4 reserved positions: 72 + 111 + 4 = 187.
static_assert(sizeof(BLDocumentView) == sizeof(ServiceObject) + 187 * sizeof(void*), "187 positions");

// The callback of BLViewService::EnumRegisteredLayouts, with the id of a registered layout. The
// context comes first here but last in the enumerating call. It returns nothing, so it cannot ask
// for an early stop; a search has to note its result in the context and ignore later ids.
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
// Takes just the id, so whoever registers a layout must keep that id to be able to remove it
// again.
SO_CHECK_METHOD_POSITION(BLViewService, UnregisterLayout, 2);
// EnumRegisteredLayouts holds position 3 between this and UnregisterLayout; with no events here,
// ordinals and positions agree throughout.
SO_CHECK_METHOD_POSITION(BLViewService, CreateLayout, 4);
// Six methods and no event. A new operation belongs after CreatePageThumbnail, with this total
// raised, so that the existing positions stay where callers expect them.
static_assert(sizeof(BLViewService) == sizeof(ServiceObject) + 6 * sizeof(void*), "six positions");
