// The module's annotation policies over the shared handler base
// (bl/AnnotHandlerBase.h): the fallback, link and markup handlers.
#pragma once

#include <cstdint>

#include "Common.h"
#include "bl/AnnotHandlerBase.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "pdview/PageRenderService.h"

namespace controller_logic {

using ViewPtr = BL::AnnotViewPtr;
using BL::PDAnnotHandlerBase;

// The atom of "BLService", made once.
uint32_t atom_BLService();

// The rectangle test: both edges inside, corners in any order; an
// unreadable rectangle is never hit.
bool AnnotRectHitTest(const ViewPtr& view, unsigned page, const SLPointI& point, const AnnotW& annot);
// Draws through the annotation service's DrawAnnotCommon; false without a
// hub or an annotation service.
bool DrawAnnotThroughService(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                             unsigned char flags);

// The hooks a policy leaves alone: what the fallback handler does.
struct AnnotHandlerDefaults {
  // A document model without the state functions leaves the state alone
  // and the annotation's own behaviour still runs.
  static constexpr BL::MissingStateCall kMissingStateCall = BL::MissingStateCall::kSkip;
  static bool OnHitTest(const ViewPtr& view, unsigned page, const SLPointI& point, const AnnotW& annot) {
    return AnnotRectHitTest(view, page, point, annot);
  }
  static void OnFocus(const ViewPtr&, unsigned, const AnnotW&) {}
  static void OnBlur(const ViewPtr&, unsigned, const AnnotW&) {}
  static void OnMouseEnter(const ViewPtr&, unsigned, const AnnotW&) {}
  static void OnMouseExit(const ViewPtr&, unsigned, const AnnotW&) {}
  static bool OnMouseDown(const ViewPtr&, unsigned, const AnnotW&, const SLPointI&) { return false; }
  static bool OnMouseUp(const ViewPtr&, unsigned, const AnnotW&, const SLPointI&) { return false; }
  static bool OnKeyDown(const ViewPtr&, unsigned, const AnnotW&, uint32_t) { return false; }
  static bool OnKeyUp(const ViewPtr&, unsigned, const AnnotW&, uint32_t) { return false; }
  static void OnChanged(const ViewPtr&, PDAnnotOperation, unsigned, const AnnotW&) {}
  static void OnDraw(const AnnotW& annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                     unsigned char flags) {
    DrawAnnotThroughService(annot.get(), params, zoom, rotation, flags);
  }
};

// Annotations whose kind the document model does not name.
struct UnknownAnnotHandler : AnnotHandlerDefaults {};

// The keys that activate a focused annotation: Return and Space.
inline constexpr uint32_t kKeyReturn = 36;
inline constexpr uint32_t kKeySpace = 49;

// "Link": the pointing hand over it; a click, or Return or Space on key up,
// runs its action chain, or without an action goes to its destination.
struct LinkAnnotHandler : AnnotHandlerDefaults {
  static void OnMouseEnter(const ViewPtr& view, unsigned page, const AnnotW& annot);
  static bool OnMouseDown(const ViewPtr& view, unsigned page, const AnnotW& annot, const SLPointI& point);
  static bool OnMouseUp(const ViewPtr& view, unsigned page, const AnnotW& annot, const SLPointI& point);
  static bool OnKeyDown(const ViewPtr& view, unsigned page, const AnnotW& annot, uint32_t key);
  static bool OnKeyUp(const ViewPtr& view, unsigned page, const AnnotW& annot, uint32_t key);
  static void _PerformAction(const ViewPtr& view, const AnnotW& annot);
};

// The markup subtypes: the pointing hand over them; a click, or Return or
// Space on key up, opens the pop-up note; the focus is reported to the view.
struct MarkupAnnotHandler : AnnotHandlerDefaults {
  static void OnFocus(const ViewPtr& view, unsigned page, const AnnotW& annot);
  static void OnMouseEnter(const ViewPtr& view, unsigned page, const AnnotW& annot);
  static bool OnMouseDown(const ViewPtr& view, unsigned page, const AnnotW& annot, const SLPointI& point);
  static bool OnMouseUp(const ViewPtr& view, unsigned page, const AnnotW& annot, const SLPointI& point);
  static bool OnKeyDown(const ViewPtr& view, unsigned page, const AnnotW& annot, uint32_t key);
  static bool OnKeyUp(const ViewPtr& view, unsigned page, const AnnotW& annot, uint32_t key);
};

// Opens the pop-up note of a markup annotation at a point of the view: 0
// done or nothing to do, 2 a needed object is missing, 3 no view or no
// annotation, or the code of a failed document-model call.
struct SwitchPopupAnnotationVisibility {
  static int32_t Call(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, const SLPointI& point);
};

// The two handlers the annotation service registers, each with one
// reference for the caller.
Ptr<BLPDAnnotHandler> CreatePDAnnotLinkHandler();
Ptr<BLPDAnnotHandler> CreatePDAnnotMarkupHandler();

}  // namespace controller_logic
