// The selection a view shows while one page element is under the
// "Transform" tool: its hit test and quad, its frame, handles and clipping
// region, and its properties for the property panel, all from the shared
// transformer.
#pragma once

#include "Transformer.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "graphics/internal/RenderService.h"
#include "service-common/bl_property.h"

class TransformerSelection : public SOImpl::CppBLSelectionBase<TransformerSelection> {
 public:
  int32_t GetType(unsigned* out);
  // data: the address of a BL::TransformerPtr.
  int32_t Init(BLDocument* document, void* data);
  int32_t Done() { return SOResult::kOk; }
  int32_t GetSelectionData(void** out);
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit);
  int32_t Draw(GRenderTarget* target, unsigned page);
  int32_t DrawHighlight(GRenderTarget* target, unsigned page);
  int32_t GetDestination(unsigned* page, SLRectF* rect);
  int32_t GetProperties(BLPropertiesContext** out);
  int32_t GetNumQuads(unsigned long* count);
  int32_t GetQuadPoints(SLQuad* quads);

  insert::Ptr<BLPropertiesContext> CreateProperties(const insert::ElementRef& element);
  void CreatePageElemTypeGroup(const insert::Ptr<BLPropertiesContext>& context, const insert::ElementRef& element,
                               int32_t type);
  void CreateInformationGroup(const insert::ElementRef& element, const insert::Ptr<BLPropertiesContext>& context);
  insert::Ptr<BLProperty> CreatePageElemTypeProp(const insert::ElementRef& element, int32_t type);
  insert::Ptr<BLProperty> CreatePosXProp();
  insert::Ptr<BLProperty> CreatePosYProp();
  insert::Ptr<BLProperty> CreateRotationProp();
  insert::Ptr<BLProperty> CreateWidthProp();
  insert::Ptr<BLProperty> CreateHeightProp();

 private:
  void DrawClip(const insert::Ptr<GRenderTarget>& target);

  BL::TransformerPtr transformer_;
  insert::Ptr<BLPropertiesContext> properties_;
  insert::Ptr<RenderService> render_;
  bool announced_ = false;
};
