// A stand-in document view for edit-core's services: a document, a current
// selection, the "MultiSelect" selection made from a transformer the way the
// view makes it, ruler guides, and the page and zoom answers a tool asks for.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "EditObjectSupport.h"
#include "DocumentViewStub.h"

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
  // `scale`; anything left of 0 or below 0 is outside every page. With
  // `flipped` the view's y runs down from the top of a `pageHeight` page,
  // as on screen.
  int32_t GetPageAtPoint(const SLPointI* p, unsigned* out) {
    if (p->x >= 0 && p->y >= 0 && p->x < pageWidth * static_cast<int>(pages)) *out = p->x / pageWidth;
    return SOResult::kOk;
  }
  int32_t MapPointToPage(unsigned page, const SLPointI* p, SLPointF* out) {
    const float x = static_cast<float>(p->x - static_cast<int>(page) * pageWidth) / scale;
    const float y = static_cast<float>(p->y) / scale;
    *out = SLPointF{x, flipped ? pageHeight - y : y};
    return SOResult::kOk;
  }
  int32_t MapPointToDevice(unsigned page, const SLPointF* p, SLPointI* out) {
    const float y = flipped ? pageHeight - p->y : p->y;
    *out = SLPointI{static_cast<int>(std::lround(p->x * scale)) + static_cast<int>(page) * pageWidth,
                    static_cast<int>(std::lround(y * scale))};
    return SOResult::kOk;
  }
  int32_t Invalidate() {
    ++invalidations;
    return SOResult::kOk;
  }
  int32_t SetSelection(BLSelection* s) {
    selection = Ptr<BLSelection>(s);
    if (!s) transformer.reset();
    ++selectionSets;
    return SOResult::kOk;
  }
  int32_t SetHighlight(BLSelection* s) {
    highlight = Ptr<BLSelection>(s);
    ++highlightSets;
    return SOResult::kOk;
  }
  int32_t ShowContextMenu(unsigned menu, const SLPointI* at, unsigned operations) {
    menus.push_back({menu, *at, operations});
    return SOResult::kOk;
  }
  // Every request is recorded; the refused ones are listed as kind * 100 +
  // operation.
  int32_t RequestPermissions(BLPermReqObj object, BLPermReqOp operation, bool, bool* granted) {
    const int asked = object * 100 + operation;
    permissionRequests.push_back(asked);
    *granted = std::find(refused.begin(), refused.end(), asked) == refused.end();
    return SOResult::kOk;
  }
  int32_t IsGridEnabled(bool* out) {
    *out = false;
    return SOResult::kOk;
  }
  int32_t SetFocusPage(unsigned page) {
    focusPage = page;
    return SOResult::kOk;
  }
  int32_t GetFocusPage(unsigned* out) {
    *out = focusPage;
    return SOResult::kOk;
  }
  int32_t PointerPressed(const SLPointI*) {
    ++forwarded;
    return SOResult::kOk;
  }
  int32_t PointerReleased(const SLPointI*) {
    ++forwarded;
    return SOResult::kOk;
  }
  int32_t PointerMoved(const SLPointI*) {
    ++forwarded;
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
  float scale = 1.0f;
  bool flipped = false;
  float pageHeight = 792.0f;
  struct Menu {
    unsigned name;
    SLPointI at;
    unsigned operations;
  };
  std::vector<Menu> menus;
  std::vector<int> permissionRequests;
  std::vector<int> refused;
  Ptr<BLSelection> highlight;
  int invalidations = 0;
  int selectionSets = 0;
  int highlightSets = 0;
  int forwarded = 0;
  unsigned focusPage = BL::kNoValue;
};

}  // namespace ect
