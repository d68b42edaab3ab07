// A stand-in document view for edit-core's services: a document, a current
// selection, the "MultiSelect" selection made from a transformer the way the
// view makes it, ruler guides, and the page and zoom answers a tool asks for.
#pragma once

#include <functional>
#include <vector>

#include "EditObjectSupport.h"
#include "pdview/DocumentViewStub.h"

namespace ect {

class EditView : public pdview::DocumentViewStub<EditView> {
 public:
  explicit EditView(Ptr<BLDocument> document) : document(std::move(document)) {}
  static Ptr<BLDocumentView> Make(Ptr<BLDocument> document) {
    return Ptr<BLDocumentView>::Attach(static_cast<BLDocumentView*>(CreateInstance(std::move(document)).Detach()));
  }
  static EditView* Of(const Ptr<BLDocumentView>& v) { return static_cast<EditView*>(v.get()); }

  int32_t GetDocument(BLDocument** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLDocument>(document).Detach();
    return SOResult::kOk;
  }
  int32_t GetSelection(BLSelection** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Ptr<BLSelection>(selection).Detach();
    return SOResult::kOk;
  }
  int32_t ResetSelection() {
    ++resets;
    selection = nullptr;
    transformer.reset();
    return SOResult::kOk;
  }
  // As the view does for "MultiSelect": the selection keeps a copy of the
  // transformer reference whose address is the init data.
  int32_t SetSelectionAndTool(unsigned type, void* data, BLInputHandler** handler) {
    types.push_back(type);
    if (type == Atom(BL::kMultiSelectType) && data) {
      transformer = *static_cast<const edit::MultiSelectTransformerPtr*>(data);
      selection = TestSelection::Make(type, &transformer);
    }
    if (handler) *handler = nullptr;
    return SOResult::kOk;
  }
  int32_t GetPagesRotation(PDRotate* out) {
    *out = rotation;
    return SOResult::kOk;
  }
  int32_t GetNumHorzGuides(unsigned* out) {
    *out = static_cast<unsigned>(horizontal.size());
    return SOResult::kOk;
  }
  int32_t GetHorzGuideCoords(float* out) {
    std::copy(horizontal.begin(), horizontal.end(), out);
    return SOResult::kOk;
  }
  int32_t GetNumVertGuides(unsigned* out) {
    *out = static_cast<unsigned>(vertical.size());
    return SOResult::kOk;
  }
  int32_t GetVertGuideCoords(float* out) {
    std::copy(vertical.begin(), vertical.end(), out);
    return SOResult::kOk;
  }
  // Pages lie side by side, each `pageWidth` view pixels wide and shown at
  // scale 1; anything left of 0 or below 0 is outside every page.
  int32_t GetPageAtPoint(const SLPointI* p, unsigned* out) {
    if (p->x >= 0 && p->y >= 0 && p->x < pageWidth * static_cast<int>(pages)) *out = p->x / pageWidth;
    return SOResult::kOk;
  }
  int32_t MapPointToPage(unsigned page, const SLPointI* p, SLPointF* out) {
    *out = SLPointF{static_cast<float>(p->x - static_cast<int>(page) * pageWidth), static_cast<float>(p->y)};
    return SOResult::kOk;
  }
  int32_t GetZoom(float* out) {
    *out = zoom;
    return SOResult::kOk;
  }
  int32_t GetZoomType(BLZoomType* out) {
    *out = zoomType;
    return SOResult::kOk;
  }

  Ptr<BLDocument> document;
  Ptr<BLSelection> selection;
  edit::MultiSelectTransformerPtr transformer;
  std::vector<unsigned> types;
  int resets = 0;
  PDRotate rotation = 0;
  std::vector<float> horizontal;
  std::vector<float> vertical;
  int pageWidth = 1000;
  unsigned pages = 1;
  float zoom = 1.0f;
  BLZoomType zoomType = BLZoomType(0);
};

}  // namespace ect
