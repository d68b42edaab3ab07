// The edit module's service: starts in-place text editing in a view, at a
// character of the page text or in a new text block at a point.
#pragma once

#include "ZUVI/PDTypes.h"
#include "service-common/so_declare.h"
#include "support-proxy/SL/GeometryTypes.h"

struct BLDocumentView;
struct BLInputHandler;
struct BLDocument;
struct BLOptimizedSaveSettingsManager;

SO_INTERFACE_BEGIN(EditLogicService)
// Places a caret at the character; with highlightOnly the view only shows
// the text under the pointer, else it edits there with the "TextEdit" tool.
SO_METHOD(0, CreateAndSetCaret, (BLDocumentView*, _PDECharIteratorRec*, bool, BLInputHandler**))
// Starts an empty text block at the view point and edits in it.
SO_METHOD(1, SetupTextEditTool, (BLDocumentView*, const SLPointI*))
// Merges the text blocks of the two ends of the view's text-edit selection.
SO_METHOD(2, MergeTextBlocks, (BLDocumentView*))
// Keeps the content of the pages clear of the margins (left, top, right,
// bottom in points) in one undo step.
SO_METHOD(3, SetPageMargins, (BLDocument*, const _PDPageRange*, const SLRectF*))
// The one optimized-save settings manager of the module, one more
// reference for the caller.
SO_METHOD(4, GetOptimizedSaveSettingsManager, (BLOptimizedSaveSettingsManager**))
SO_INTERFACE_END(EditLogicService)

SO_CHECK_METHOD_POSITION(EditLogicService, CreateAndSetCaret, 0);
SO_CHECK_METHOD_POSITION(EditLogicService, MergeTextBlocks, 2);
SO_CHECK_METHOD_POSITION(EditLogicService, GetOptimizedSaveSettingsManager, 4);
