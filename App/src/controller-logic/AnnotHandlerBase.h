// The one implementation of the annotation handler interface: a template
// over a policy that makes the subtype's decisions. The base checks the
// arguments, drives the displayed state on pointer events, tells the
// document about it and asks the view to repaint; the policy's hooks say
// whether an event was taken. One handler serves every annotation of its
// subtypes in every view: neither the base nor a policy keeps state.
#pragma once

#include <cstdint>

#include "Common.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "pdview/PageRenderService.h"

namespace controller_logic {

using ViewPtr = Ptr<BLDocumentView>;

// The atom of "BLService", made once.
uint32_t atom_BLService();

// The rectangle test: both edges inside, corners in any order; an
// unreadable rectangle is never hit.
bool AnnotRectHitTest(const ViewPtr& view, unsigned page, const SLPointI& point, const AnnotW& annot);
// Draws through the annotation service's DrawAnnotCommon; false without a
// hub or an annotation service.
bool DrawAnnotThroughService(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
                             unsigned char flags);
// Raises the document's annotation-changed signal with operation 3; code 2
// "Not initialized" for a view without a document or a document without
// its document-model handle.
void NotifyAnnotStateChanged(BLDocumentView* view, unsigned page, _PDAnnotRec* annot);

// The hooks a policy leaves alone: what the fallback handler does.
struct AnnotHandlerDefaults {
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

template <class T>
class PDAnnotHandlerBase : public SOImpl::CppBLPDAnnotHandlerBase<PDAnnotHandlerBase<T>> {
 public:
  int32_t HitTest(BLDocumentView* view, unsigned page, const SLPointI* point, _PDAnnotRec* annot, bool* hit) {
    if (!annot || !view || !hit || !point) return SOResult::kInvalidArgument;
    const ViewPtr v(view);
    const AnnotW a(annot, false);
    *hit = T::OnHitTest(v, page, *point, a);
    return SOResult::kOk;
  }
  int32_t Focus(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    T::OnFocus(ViewPtr(view), page, AnnotW(annot, false));
    return SOResult::kOk;
  }
  int32_t Blur(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    T::OnBlur(ViewPtr(view), page, AnnotW(annot, false));
    return SOResult::kOk;
  }
  int32_t MouseEnter(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateRollover,
               [&](const ViewPtr& v, const AnnotW& a) { T::OnMouseEnter(v, page, a); });
    return SOResult::kOk;
  }
  int32_t MouseExit(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateNormal,
               [&](const ViewPtr& v, const AnnotW& a) { T::OnMouseExit(v, page, a); });
    return SOResult::kOk;
  }
  int32_t MouseDown(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, const SLPointI* point, bool* handled) {
    if (!annot || !view || !point || !handled) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateDown,
               [&](const ViewPtr& v, const AnnotW& a) { *handled = T::OnMouseDown(v, page, a, *point); });
    return SOResult::kOk;
  }
  int32_t MouseUp(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, const SLPointI* point, bool* handled) {
    if (!annot || !view || !point || !handled) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateRollover,
               [&](const ViewPtr& v, const AnnotW& a) { *handled = T::OnMouseUp(v, page, a, *point); });
    return SOResult::kOk;
  }
  int32_t KeyDown(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, uint32_t key, bool* handled) {
    if (!annot || !view || !handled) return SOResult::kInvalidArgument;
    *handled = T::OnKeyDown(ViewPtr(view), page, AnnotW(annot, false), key);
    return SOResult::kOk;
  }
  int32_t KeyUp(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, uint32_t key, bool* handled) {
    if (!annot || !view || !handled) return SOResult::kInvalidArgument;
    *handled = T::OnKeyUp(ViewPtr(view), page, AnnotW(annot, false), key);
    return SOResult::kOk;
  }
  int32_t NotifyChanged(BLDocumentView* view, PDAnnotOperation operation, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    T::OnChanged(ViewPtr(view), operation, page, AnnotW(annot, false));
    return SOResult::kOk;
  }
  int32_t Draw(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
               unsigned char flags) {
    if (!annot || !params || !params->target) return SOResult::kInvalidArgument;
    T::OnDraw(AnnotW(annot, false), params, zoom, rotation, flags);
    return SOResult::kOk;
  }

 private:
  // The displayed state first, then the document's notice, the hook with
  // the call's references, and the repaint.
  template <class Hook>
  static void Transition(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, int32_t state, Hook&& hook) {
    ZUVI_TRY_DOC(PDAnnotSetState, annot, state);
    NotifyAnnotStateChanged(view, page, annot);
    {
      const ViewPtr v(view);
      const AnnotW a(annot, false);
      hook(v, a);
    }
    view->Invalidate();
  }
};

// The two handlers the annotation service registers, each with one
// reference for the caller.
Ptr<BLPDAnnotHandler> CreatePDAnnotLinkHandler();
Ptr<BLPDAnnotHandler> CreatePDAnnotMarkupHandler();

}  // namespace controller_logic
