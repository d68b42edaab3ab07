// The one implementation of the annotation handler interface, for every
// module that serves annotations: a template over a policy that makes the
// subtype's decisions. The base checks the arguments, drives the displayed
// state on pointer events, tells the document about it and asks the view to
// repaint; the policy's hooks say whether an event was taken. One handler
// serves every annotation of its subtypes in every view: neither the base
// nor a policy keeps state. Header only, so that a plug-in uses it without
// linking the module of the built-in handlers.
#pragma once

#include <cstdint>

#include "ZUVI/TableClient.h"
#include "ZUVI/TryCall.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "pdview/PageRenderService.h"
#include "service-common/service_object.h"
#include "service-common/so_result.h"

namespace BL {

using AnnotViewPtr = SODetails::BasicServiceObjectPtr<BLDocumentView>;
using AnnotHandle = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// What a handler does when the document model lacks the function that sets
// or announces the displayed state: go on without it, or raise an error
// naming the function, so that no hook runs on a state that was not set.
enum class MissingStateCall { kSkip, kRaise };

// Raises the document's annotation-changed signal with the state-changed
// operation; code 2 "Not initialized" for a view without a document or a
// document without its document-model handle.
inline void NotifyAnnotStateChanged(BLDocumentView* view, unsigned page, _PDAnnotRec* annot,
                                    MissingStateCall missing = MissingStateCall::kSkip) {
  BLDocument* rawDoc = nullptr;
  view->GetDocument(&rawDoc);
  const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(rawDoc);
  _PDDocRec* pdDoc = nullptr;
  if (document) document->GetPDDoc(&pdDoc);
  if (!pdDoc) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "NotifyAnnotStateChanged", __FILE__,
                                           __LINE__);
  const int32_t operation = kPDAnnotOperationStateChanged;
  if (missing == MissingStateCall::kRaise)
    ZUVI_DOC(PDDocNotifyAnnotChanged)(pdDoc, operation, uint32_t{page}, annot);
  else
    ZUVI_TRY_DOC(PDDocNotifyAnnotChanged, pdDoc, operation, uint32_t{page}, annot);
}

// T is the policy: static OnHitTest, OnFocus, OnBlur, OnMouseEnter,
// OnMouseExit, OnMouseDown, OnMouseUp, OnKeyDown, OnKeyUp, OnChanged and
// OnDraw, and kMissingStateCall.
template <class T>
class PDAnnotHandlerBase : public SOImpl::CppBLPDAnnotHandlerBase<PDAnnotHandlerBase<T>> {
 public:
  int32_t HitTest(BLDocumentView* view, unsigned page, const SLPointI* point, _PDAnnotRec* annot, bool* hit) {
    if (!annot || !view || !hit || !point) return SOResult::kInvalidArgument;
    const AnnotViewPtr v(view);
    const AnnotHandle a(annot, false);
    *hit = T::OnHitTest(v, page, *point, a);
    return SOResult::kOk;
  }
  int32_t Focus(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    T::OnFocus(AnnotViewPtr(view), page, AnnotHandle(annot, false));
    return SOResult::kOk;
  }
  int32_t Blur(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    T::OnBlur(AnnotViewPtr(view), page, AnnotHandle(annot, false));
    return SOResult::kOk;
  }
  int32_t MouseEnter(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateRollover,
               [&](const AnnotViewPtr& v, const AnnotHandle& a) { T::OnMouseEnter(v, page, a); });
    return SOResult::kOk;
  }
  int32_t MouseExit(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateNormal,
               [&](const AnnotViewPtr& v, const AnnotHandle& a) { T::OnMouseExit(v, page, a); });
    return SOResult::kOk;
  }
  int32_t MouseDown(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, const SLPointI* point, bool* handled) {
    if (!annot || !view || !point || !handled) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateDown, [&](const AnnotViewPtr& v, const AnnotHandle& a) {
      *handled = T::OnMouseDown(v, page, a, *point);
    });
    return SOResult::kOk;
  }
  int32_t MouseUp(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, const SLPointI* point, bool* handled) {
    if (!annot || !view || !point || !handled) return SOResult::kInvalidArgument;
    Transition(view, page, annot, kPDAnnotStateRollover, [&](const AnnotViewPtr& v, const AnnotHandle& a) {
      *handled = T::OnMouseUp(v, page, a, *point);
    });
    return SOResult::kOk;
  }
  int32_t KeyDown(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, uint32_t key, bool* handled) {
    if (!annot || !view || !handled) return SOResult::kInvalidArgument;
    *handled = T::OnKeyDown(AnnotViewPtr(view), page, AnnotHandle(annot, false), key);
    return SOResult::kOk;
  }
  int32_t KeyUp(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, uint32_t key, bool* handled) {
    if (!annot || !view || !handled) return SOResult::kInvalidArgument;
    *handled = T::OnKeyUp(AnnotViewPtr(view), page, AnnotHandle(annot, false), key);
    return SOResult::kOk;
  }
  int32_t NotifyChanged(BLDocumentView* view, PDAnnotOperation operation, unsigned page, _PDAnnotRec* annot) {
    if (!annot || !view) return SOResult::kInvalidArgument;
    T::OnChanged(AnnotViewPtr(view), operation, page, AnnotHandle(annot, false));
    return SOResult::kOk;
  }
  int32_t Draw(_PDAnnotRec* annot, const PageRenderParams* params, float zoom, PDRotate rotation,
               unsigned char flags) {
    if (!annot || !params || !params->target) return SOResult::kInvalidArgument;
    T::OnDraw(AnnotHandle(annot, false), params, zoom, rotation, flags);
    return SOResult::kOk;
  }

 private:
  // The displayed state first, then the document's notice, the hook with
  // the call's references, and the repaint. A policy that gates its events
  // (on a permission, say) does so inside the hook: the state and its
  // notice come before the gate, the repaint after it whatever it decided.
  template <class Hook>
  static void Transition(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, int32_t state, Hook&& hook) {
    if constexpr (T::kMissingStateCall == MissingStateCall::kRaise)
      ZUVI_DOC(PDAnnotSetState)(annot, state);
    else
      ZUVI_TRY_DOC(PDAnnotSetState, annot, state);
    NotifyAnnotStateChanged(view, page, annot, T::kMissingStateCall);
    {
      const AnnotViewPtr v(view);
      const AnnotHandle a(annot, false);
      hook(v, a);
    }
    view->Invalidate();
  }
};

}  // namespace BL
