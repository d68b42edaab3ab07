// The tools and selections of clipping-path editing. Under "ClipCreate" the
// user drags rectangles that become new clip elements of one page element
// or presses on one to edit it; under "ClipEdit" one clip element is moved,
// resized, turned or deleted. The selections tint the element's clip areas
// and frame the element and the clip element; the highlight frames the clip
// element under the pointer.
#pragma once

#include "ClipEditObjects.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/so_event.h"

namespace BL {

// Fills every path and text element of the element's clip with the brush,
// each under its own matrix on the target's transformation.
struct ClipPainter {
  static void Paint(insert::Ptr<GRenderTarget> target, insert::Ptr<GBrush> brush, const insert::ElementRef& element);
};

}  // namespace BL

class ClipCreateInputHandler : public SOImpl::CppBLInputHandlerBase<ClipCreateInputHandler> {
 public:
  // data: the address of a BL::ClipEditCollectionPtr.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection();

 private:
  bool _ProcessEvent(const BLInputEvent& event);
  bool OnLButtonDown(const SLPointI& point, bool command);
  bool OnLButtonUp(const SLPointI& point, bool command);
  bool OnMouseMove(const SLPointI& point, bool command);
  void DrawDrag(unsigned page, GRenderTarget* target);
  SL::PointF ToPage(const SLPointI& point);
  SL::RectF Dragged() const;

  BLDocumentView* view_ = nullptr;  // the view owns its tools: not counted
  SOEvent::Subscriptions subscriptions_;
  bool finished_ = false;
  BL::ClipEditCollectionPtr collection_;
  bool dragging_ = false;
  SL::PointF startPoint_;
  SL::PointF currentPoint_;
};

class ClipCreateSelection : public SOImpl::CppBLSelectionBase<ClipCreateSelection> {
 public:
  int32_t GetType(unsigned* out);
  // data: the address of a BL::ClipEditCollectionPtr.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext** out);
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  BL::ClipEditCollectionPtr collection_;
  insert::Ptr<RenderService> render_;
  insert::Ptr<GBrush> objectBrush_;
  insert::Ptr<GBrush> frameBrush_;
};

class ClipEditHighlight : public SOImpl::CppBLSelectionBase<ClipEditHighlight> {
 public:
  int32_t GetType(unsigned* out);
  // data: the address of a BL::ClipEditObjectPtr.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t DrawHighlight(GRenderTarget* target, unsigned page);
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  BL::ClipEditObjectPtr clipObject_;
  insert::Ptr<RenderService> render_;
  insert::Ptr<GBrush> highlightBrush_;
};

class ClipEditInputHandler : public SOImpl::CppBLInputHandlerBase<ClipEditInputHandler> {
 public:
  // data: the address of a BL::ClipEditObjectPtr.
  int32_t Initialize(BLDocumentView* view, void* data);
  int32_t Terminate();
  int32_t GetToolName(unsigned* out);
  int32_t IsFinished(bool* out);
  int32_t HandleEvent(const BLInputEvent* event, bool* handled);
  int32_t Removed(bool*) { return SOResult::kNotPresent; }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

  // What a pointer position grabs of the clip element: a handle to scale
  // by, the inside to move, or the zone around a handle to turn by.
  struct TransformContext {
    BL::TransformType type = BL::kTransformNone;
    BL::AnchorPlace anchor = BL::kAnchorNone;
    float x = 0;  // device pixels: the handle, or the pointer for a move
    float y = 0;
  };
  bool _TransformerHitTest(const SLPointI& point, TransformContext* out);
  void AdjustCursor(BL::TransformType type, BL::AnchorPlace anchor, bool command);
  void HandleMove(const SL::PointF& point);
  void HandleScale(const SL::PointF& point);
  void HandleRotate(const SL::PointF& point);

 private:
  bool _ProcessEvent(const BLInputEvent& event);
  bool OnCommand(uint32_t command);
  bool OnLButtonDown(const SLPointI& point, bool command);
  bool OnLButtonUp(const SLPointI& point, bool command);
  bool OnRButtonDown(const SLPointI& point);
  bool OnRButtonUp(const SLPointI& point);
  bool OnMouseMove(const SLPointI& point, bool command);
  SL::PointF ToPage(const SLPointI& point);

  BLDocumentView* view_ = nullptr;  // the view owns its tools: not counted
  bool finished_ = false;
  BL::ClipEditObjectPtr clipObject_;
  BL::AnchorPlace anchor_ = BL::kAnchorNone;
  bool commandKey_ = false;
  SL::PointF centre_;
  SL::PointF startPoint_;
};

class ClipEditSelection : public SOImpl::CppBLSelectionBase<ClipEditSelection> {
 public:
  int32_t GetType(unsigned* out);
  // data: the address of a BL::ClipEditObjectPtr.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext** out);
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  BL::ClipEditObjectPtr clipObject_;
  insert::Ptr<RenderService> render_;
  insert::Ptr<GBrush> frameBrush_;
  insert::Ptr<GBrush> creationFrameBrush_;
  insert::Ptr<GBrush> objectBrush_;
  insert::Ptr<GBrush> whiteBrush_;
};
