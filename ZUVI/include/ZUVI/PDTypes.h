/* The records, handles and result codes of the document model's C interface.
   C-compatible (C11 and C++). Records that hold pointers carry sizeof() of
   the record in their size field; pointer-free records have fixed sizes. */
#ifndef ZUVI_PD_TYPES_H
#define ZUVI_PD_TYPES_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "support-proxy/SL/GeometryTypes.h"
#include "support-proxy/SL/ProgressMonitorRec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the table functions. */
enum {
  PDResultOK = 0,
  PDResultNotImplemented = 1,
  PDResultMissingObject = 2,
  PDResultInvalidArgument = 3,
  PDResultNotFound = 8,
  PDResultIndexOutOfRange = 9,
  PDResultBufferTooSmall = 10,
  PDResultAccessDenied = 11,
  PDResultAlreadyPresent = 12,
  PDResultCancelled = 13,
  PDResultFailed = 19,
  PDResultOpenFailed = 0x20004,
  PDResultReadBackFailed = 0x20005,
  PDResultWriteFailed = 0x20006,
  PDResultMissingFile = 0x20007,
  PDResultCopyFailed = 0x20008,
  PDResultCreateFailed = 0x20009,
  PDResultWrongKind = 0x2000A,
  PDResultNoUsableFont = 0x2000B,
  PDResultNoPages = 0x2000C,
  PDResultFontSubstituted = 0x2000D,
  PDResultFontMissing = 0x2000E,
  /* A graphics- or text-state getter wrote the parameter's default because
     the content (a form's, a Type 3 glyph's) left it as it was where the
     content is drawn: whoever draws it takes the one in force there. */
  PDResultInherited = 0x2000F
};

/* Opaque, reference-counted handle records. */
typedef struct _PDDocRec _PDDocRec;
typedef struct _PDPageRec _PDPageRec;
typedef struct _PDAnnotRec _PDAnnotRec;
typedef struct _PDBookmarkRec _PDBookmarkRec;
typedef struct _PDActionRec _PDActionRec;
typedef struct _PDDestRec _PDDestRec;
typedef struct _PDFileSpecRec _PDFileSpecRec;
typedef struct _PDOCGRec _PDOCGRec;
typedef struct _PDOCConfigRec _PDOCConfigRec;
typedef struct _PDOCOrderNodeRec _PDOCOrderNodeRec;
typedef struct _PDOCMDRec _PDOCMDRec;
typedef struct _PDEContentRec _PDEContentRec;
typedef struct _PDEElementRec _PDEElementRec;
typedef struct _PDEMarkedPropsRec _PDEMarkedPropsRec;
typedef struct _PDEFunctionRec _PDEFunctionRec;
typedef struct _PDESoftMaskRec _PDESoftMaskRec;
typedef struct _PDEGStateRec _PDEGStateRec;
typedef struct _PDEClipRec _PDEClipRec;
typedef struct _PDETextStateRec _PDETextStateRec;
typedef struct _PDETextItemRec _PDETextItemRec;
typedef struct _PDETextBlockRec _PDETextBlockRec;
typedef struct _PDETextCommandRec _PDETextCommandRec;
typedef struct _PDECharIteratorRec _PDECharIteratorRec;
typedef struct _PDEColorSpaceRec _PDEColorSpaceRec;
typedef struct _PDEColorRec _PDEColorRec;
typedef struct _PDEPatternRec _PDEPatternRec;
typedef struct _PDEShadingRec _PDEShadingRec;
typedef struct _PDEXObjectRec _PDEXObjectRec;
typedef struct _PDEXGroupRec _PDEXGroupRec;
typedef struct _PDEFontRec _PDEFontRec;
typedef struct _AFActionFieldsDataRec _AFActionFieldsDataRec;
typedef struct _AFPDFieldRec _AFPDFieldRec;

/* A date; all zeros when absent. */
typedef struct SLDateTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  int16_t utcOffsetHours;
} SLDateTime;

/* Page indexes, valid only during the call. */
typedef struct _PDPageRange {
  uint32_t* indexes;
  uint32_t count;
} _PDPageRange;

/* Font identity. */
typedef struct PDFontInfo {
  uint32_t familyAtom;
  uint32_t style;
  uint32_t fontType;
} PDFontInfo;

/* Called once per font; 13 stops the enumeration without an error. */
typedef int (*PDFontEnumProc)(const PDFontInfo* info, void* data);

/* The digits of the file header's version. */
typedef struct PDDocVersion {
  uint16_t major;
  uint16_t minor;
} PDDocVersion;

/* The document information; texts read out stay valid until the value is
   changed or the document is destroyed. */
typedef struct PDDocInfo {
  const wchar_t* title;
  const wchar_t* author;
  const wchar_t* subject;
  const wchar_t* keywords;
  const wchar_t* creator;
  const wchar_t* producer;
  SLDateTime creationDate;
  SLDateTime modDate;
} PDDocInfo;

/* Operations reported to pages-changed and annotation-changed callbacks. */
enum { PDPagesInserted = 0, PDPagesDeleted = 1, PDPagesMoved = 2 };
enum { PDAnnotAdded = 0, PDAnnotRemoved = 1, PDAnnotValueCommitted = 4 };

/* The kinds of content elements. */
typedef int32_t PDEElementType;
enum {
  PDEElementOther = 0,
  PDEElementContainer = 1,
  PDEElementMarkedPoint = 2,
  PDEElementPath = 3,
  PDEElementText = 4,
  PDEElementInlineImage = 5,
  PDEElementXObject = 6,
  PDEElementShading = 7
};

/* A line dash: the phase, room for 11 lengths and the number used. */
typedef struct PDEDash {
  float phase;
  float lengths[11];
  uint32_t count;
} PDEDash;

/* Segment kinds of paths, and the paint flags of PDEPathSetPaintOp. */
enum {
  PDEPathMoveTo = 0,
  PDEPathLineTo = 1,
  PDEPathCurveTo = 2,
  PDEPathCurveToV = 3,
  PDEPathCurveToY = 4,
  PDEPathRect = 5,
  PDEPathClosePath = 6
};
enum { PDEPathStroke = 1, PDEPathFill = 2, PDEPathEvenOdd = 4 };

/* A path's segments, one callback per kind, the client data first; a null
   callback skips its kind. */
typedef struct PDEPathEnumProcs {
  void (*moveTo)(void* data, const SLPointF* point);
  void (*lineTo)(void* data, const SLPointF* point);
  void (*curveTo)(void* data, const SLPointF* c1, const SLPointF* c2, const SLPointF* end);
  void (*curveToV)(void* data, const SLPointF* c2, const SLPointF* end);
  void (*curveToY)(void* data, const SLPointF* c1, const SLPointF* end);
  void (*rect)(void* data, const SLRectF* rect);
  void (*closePath)(void* data);
} PDEPathEnumProcs;

/* A font's descriptor values; size holds sizeof(PDEFontMetrics) (48). The
   reserved bytes are left as the caller had them. */
typedef struct PDEFontMetrics {
  uint32_t size;
  int32_t flags;
  SLRectF fontBBox;
  int16_t missingWidth;
  uint8_t reserved1[8];
  int16_t ascent;
  int16_t descent;
  uint8_t reserved2[10];
} PDEFontMetrics;

/* A glyph outline, one callback per segment kind, the client data first;
   each point is a copy of the outline's. */
typedef struct PDETextItemOutlineProcs {
  void (*moveTo)(void* data, const SLPointF* point);
  void (*lineTo)(void* data, const SLPointF* point);
  void (*conicTo)(void* data, const SLPointF* control, const SLPointF* end);
  void (*cubicTo)(void* data, const SLPointF* c1, const SLPointF* c2, const SLPointF* end);
} PDETextItemOutlineProcs;

/* An image's description; size holds sizeof(_PDEImageAttrs). */
typedef struct _PDEImageAttrs {
  uint32_t size;
  uint8_t imageMask;
  int32_t width;
  int32_t height;
  int32_t bitsPerComponent;
} _PDEImageAttrs;

/* Page layouts kept in the catalogue. */
enum {
  PDPageLayoutNone = 0,
  PDPageLayoutSinglePage = 1,
  PDPageLayoutOneColumn = 2,
  PDPageLayoutTwoColumnLeft = 3,
  PDPageLayoutTwoColumnRight = 4,
  PDPageLayoutTwoPageLeft = 5,
  PDPageLayoutTwoPageRight = 6
};

/* What an optimised save removes and the resolution it samples images down to. */
typedef struct PDOptSaveSettings {
  uint32_t flags;
  uint32_t quality;
  uint32_t resolution;
} PDOptSaveSettings;

typedef struct _PDInitParamsRec {
  uint32_t size;
  void* fileSystem;
  const wchar_t* resourcesFolder;
  const wchar_t* tempFolder;
  const wchar_t* userFolder;
} _PDInitParamsRec;

typedef int (*PDPasswordProc)(void* data, const wchar_t** password);

typedef struct _PDDocOpenParamsRec {
  uint32_t size;
  void* fileSystem;
  const wchar_t* path;
  PDPasswordProc passwordProc;
  void* passwordProcData;
  const _SLProgressMonitorRec* progressMonitor;
  void* progressMonitorData;
} _PDDocOpenParamsRec;

/* Change notices; the user data given when attaching comes last. */
typedef void (*PDPageLoadedProc)(uint32_t pageIndex, void* data);
typedef void (*PDAnnotChangedProc)(int32_t operation, uint32_t pageIndex, _PDAnnotRec* annot, void* data);
typedef void (*PDPageContentChangedProc)(uint32_t pageIndex, const SLRectF* area, uint32_t value, void* data);
typedef void (*PDPagesChangedProc)(int32_t operation, const _PDPageRange* pages, void* data);
typedef void (*PDAttachmentChangedProc)(const wchar_t* name, int32_t operation, void* data);
typedef void (*PDOCConfigChangedProc)(void* data);
// The creation data of PDActionCreate for "URI" (the URI's bytes) and
// "Launch" (the path's characters).
typedef struct _PDActionURIData {
  const char* uri;
  uint32_t length;
} _PDActionURIData;
typedef struct _PDActionLaunchData {
  const wchar_t* path;
  uint32_t length;
} _PDActionLaunchData;
// One attachment of an enumeration: the handle of its file specification (the PDF object that names
// an embedded file, ISO 32000-1, 7.11) is the callback's to release; a non-zero answer stops the enumeration.
typedef int32_t (*PDAttachmentEnumProc)(const wchar_t* name, _PDFileSpecRec* fileSpec, void* data);

/* Flags of a save. */
enum { PDSaveIncremental = 1, PDSaveCopy = 4 };

typedef struct _PDDocSaveParamsRec {
  uint32_t size;
  uint32_t flags;
  void* fileSystem;
  const wchar_t* path;
  const _SLProgressMonitorRec* progressMonitor;
  void* progressMonitorData;
  const PDOptSaveSettings* optSaveSettings;
} _PDDocSaveParamsRec;

/* Annotation records. A border: corner radii, width and up to 11 dashes. */
typedef struct PDAnnotBorder {
  float horizontalRadius;
  float verticalRadius;
  float width;
  uint32_t dashCount;
  float dashes[11];
} PDAnnotBorder;

/* A border style: width, style (0 solid, 1 dashed, 2 beveled, 3 inset,
   4 underline) and up to 11 dashes. */
typedef struct PDAnnotBorderStyle {
  float width;
  int32_t style;
  uint32_t dashCount;
  float dashes[11];
} PDAnnotBorderStyle;

/* A border effect: cloudy is 1 for clouds, anything else for none. */
typedef struct PDAnnotBorderEffect {
  int32_t cloudy;
  float intensity;
} PDAnnotBorderEffect;

/* One ink stroke. */
typedef struct PDInkList {
  const SLPointF* points;
  uint32_t count;
} PDInkList;

/* Creation records of PDAnnotCreate; strings are zero-terminated, colours
   0x00RRGGBB. */
typedef struct PDTextAnnotCreateParams {
  SLRectF rect;
  SLDateTime modDate;
  const wchar_t* contents;
  const wchar_t* author;
} PDTextAnnotCreateParams;

typedef struct PDInkAnnotCreateParams {
  const PDInkList* strokes;
  uint32_t strokeCount;
  const wchar_t* author;
  uint32_t color;
  float lineWidth;
  float opacity;
} PDInkAnnotCreateParams;

typedef struct PDSquareAnnotCreateParams {
  SLRectF rect;
  uint32_t color;
  const wchar_t* author;
} PDSquareAnnotCreateParams;

typedef struct PDLineAnnotCreateParams {
  SLRectF rect; /* not read: the points give the rectangle */
  SLPointF start;
  SLPointF end;
  uint32_t startEndingAtom;
  uint32_t endEndingAtom;
  uint32_t color;
  const wchar_t* author;
} PDLineAnnotCreateParams;

typedef struct PDPolyLineAnnotCreateParams {
  SLRectF rect;
  const SLPointF* vertices;
  uint32_t vertexCount;
  uint32_t color;
  const wchar_t* author;
} PDPolyLineAnnotCreateParams;

typedef struct PDStampAnnotCreateParams {
  SLRectF rect;
  const wchar_t* author;
} PDStampAnnotCreateParams;

typedef struct PDTextMarkupAnnotCreateParams {
  SLRectF rect;
  const SLQuad* quads;
  uint32_t quadCount;
  uint32_t color;
  const wchar_t* author;
} PDTextMarkupAnnotCreateParams;

typedef struct PDLinkAnnotCreateParams {
  SLRectF rect;
  _PDActionRec* action;
  float borderWidth;
  int32_t borderStyle;
  uint32_t dashCount;
  float dashes[11];
  int32_t highlightingMode;
  uint32_t color;
} PDLinkAnnotCreateParams;

/* A widget's border: width, style (0 solid, 1 dashed, 2 beveled, 3 inset,
   4 underline) and up to ten dash lengths. */
typedef struct PDBorderStyle {
  float width;
  int32_t style;
  uint32_t dashCount;
  float dashes[10];
} PDBorderStyle;

/* A widget's text: its font (may be null), size and colour (0xAARRGGBB, the
   top byte ignored when set). */
typedef struct PDWidgetFontAttrs {
  _PDEFontRec* font;
  float size;
  uint32_t color;
} PDWidgetFontAttrs;

/* How a button's icon fits: scale-when and scale-how as the first letters of
   their PDF names ('A', 'B', 'S', 'N'; 'A', 'P'), the alignments, and whether
   the icon fits the bounds without the border. */
typedef struct PDIconFit {
  int32_t scaleWhen;
  int32_t scaleHow;
  float alignX;
  float alignY;
  uint8_t fitBounds;
} PDIconFit;

/* A signer the caller keeps: both data callbacks answer a null buffer of no
   room with the size they need and 10; the release callback runs once, when
   the document model no longer needs the identity. */
typedef int32_t (*AFPDSignDataProc)(void* data, const uint8_t* bytes, uint32_t length, uint8_t* out,
                                    uint32_t capacity, uint32_t* size);
typedef int32_t (*AFPDSignCertProc)(void* data, uint8_t* out, uint32_t capacity, uint32_t* size);
typedef void (*AFPDSignReleaseProc)(void* data);
typedef struct AFPDSignIdentity {
  void* data;
  AFPDSignDataProc sign;
  AFPDSignCertProc certificate;
  AFPDSignReleaseProc release;
} AFPDSignIdentity;

typedef struct PDRedactAnnotCreateParams {
  SLRectF rect;
  const SLQuad* quads;
  uint32_t quadCount;
  uint32_t color;
  uint32_t interiorColor;
  const wchar_t* author;
} PDRedactAnnotCreateParams;

/* What a dynamic stamp's appearance is built from: the box (not
   normalised), colour 0x00RRGGBB, opacity, the font (family atom, style 0-3
   as the font repository numbers them, the family's font type, size),
   whether the author and the date are shown, and the two texts. */
typedef struct PDStampAnnotCreateDynamicAppearanceStreamParams {
  SLRectF rect;
  uint32_t color;
  float opacity;
  uint32_t fontFamilyAtom;
  int32_t fontStyle;
  int32_t fontType;
  float fontSize;
  uint8_t showAuthorAndDate;
  uint8_t padding[3];
  const wchar_t* author;
  const wchar_t* caption;
} PDStampAnnotCreateDynamicAppearanceStreamParams;

#ifdef __cplusplus
}
static_assert(sizeof(SLDateTime) == 14, "seven 16-bit fields");
static_assert(sizeof(_PDPageRange) == (sizeof(void*) == 4 ? 8 : 16), "a pointer and a count");
static_assert(sizeof(PDFontInfo) == 12 && sizeof(PDOptSaveSettings) == 12, "three 32-bit fields");
static_assert(sizeof(_PDEImageAttrs) == 20 && offsetof(_PDEImageAttrs, width) == 8, "five 32-bit slots");
static_assert(sizeof(PDEFontMetrics) == 48 && offsetof(PDEFontMetrics, missingWidth) == 24 &&
                  offsetof(PDEFontMetrics, ascent) == 34 && offsetof(PDEFontMetrics, descent) == 36,
              "the 48-byte metrics record");
static_assert(sizeof(PDEDash) == 52 && offsetof(PDEDash, count) == 48, "the phase, 11 lengths and the count");
static_assert(sizeof(PDDocVersion) == 4, "two 16-bit fields");
static_assert(offsetof(PDDocInfo, creationDate) == 6 * sizeof(void*), "six text pointers, then the dates");
static_assert(sizeof(_PDInitParamsRec) == (sizeof(void*) == 4 ? 20 : 40), "a size word and four pointers");
static_assert(sizeof(_PDDocOpenParamsRec) == (sizeof(void*) == 4 ? 28 : 56), "a size word and six pointers");
static_assert(sizeof(PDAnnotBorder) == 60 && sizeof(PDAnnotBorderStyle) == 56 && sizeof(PDAnnotBorderEffect) == 8,
              "the pointer-free annotation records");
static_assert(offsetof(PDTextAnnotCreateParams, contents) == 32 || sizeof(void*) != 4, "the note record");
static_assert(offsetof(PDStampAnnotCreateDynamicAppearanceStreamParams, color) == 16 &&
                  offsetof(PDStampAnnotCreateDynamicAppearanceStreamParams, fontFamilyAtom) == 24 &&
                  offsetof(PDStampAnnotCreateDynamicAppearanceStreamParams, fontSize) == 36 &&
                  offsetof(PDStampAnnotCreateDynamicAppearanceStreamParams, showAuthorAndDate) == 40 &&
                  offsetof(PDStampAnnotCreateDynamicAppearanceStreamParams, author) == (sizeof(void*) == 4 ? 44 : 48) &&
                  sizeof(PDStampAnnotCreateDynamicAppearanceStreamParams) == (sizeof(void*) == 4 ? 52 : 64),
              "the dynamic stamp record: ten 32-bit fields, then two text pointers");
static_assert(sizeof(_PDDocSaveParamsRec) == (sizeof(void*) == 4 ? 28 : 48), "two words and five pointers");
#else
_Static_assert(sizeof(SLDateTime) == 14, "seven 16-bit fields");
_Static_assert(sizeof(PDFontInfo) == 12 && sizeof(PDOptSaveSettings) == 12, "three 32-bit fields");
#endif

#endif
