// What the text tools share: the caret position a click in a view gives and
// the pointer's shape through the hub's cursor service.
#pragma once

#include <cmath>
#include <cstdint>

#include "ZUVI/CharIterator.h"
#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "service-common/ServiceProviderClient.h"

namespace bl {

// The position before the character under a view point, or after it when
// the point lies nearer the character's right side (ties keep it before);
// empty off text.
inline ZUVI::CharIterator CaretPositionAt(BLDocumentView& view, const SLPointI& point) {
  constexpr unsigned kNoPage = 0xFFFFFFFFu;
  unsigned page = kNoPage;
  view.GetPageAtPoint(&point, &page);
  if (page == kNoPage) return {};
  SLPointF inPage{0, 0};
  view.MapPointToPage(page, &point, &inPage);
  BLDocument* rawDocument = nullptr;
  view.GetDocument(&rawDocument);
  const auto document = SODetails::BasicServiceObjectPtr<BLDocument>::Attach(rawDocument);
  if (!document) return {};
  _PDPageRec* rawPage = nullptr;
  document->GetPage(page, &rawPage);
  const ZUVI::Page handle(rawPage, true);
  if (!handle) return {};
  using ZUVI::_Detail::TableFunction;
  const auto atPoint = TableFunction<PDECharIteratorAtPoint_Proc>(g_PDEReadHFT, PDECharIteratorAtPoint_Slot);
  const auto blockEndOf = TableFunction<PDECharIteratorGetBlockEnd_Proc>(g_PDEReadHFT, PDECharIteratorGetBlockEnd_Slot);
  const auto quadOf = TableFunction<PDECharIteratorGetQuad_Proc>(g_PDEReadHFT, PDECharIteratorGetQuad_Slot);
  if (!atPoint || !blockEndOf || !quadOf) return {};
  _PDECharIteratorRec* raw = nullptr;
  atPoint(handle.get(), &inPage, &raw);
  ZUVI::CharIterator hit(raw, true);
  if (!hit) return {};
  _PDECharIteratorRec* rawEnd = nullptr;
  blockEndOf(hit.getHandle(), &rawEnd);
  const ZUVI::CharIterator blockEnd(rawEnd, true);
  if (blockEnd && hit < blockEnd) {
    SLQuad quad{};
    if (quadOf(hit.getHandle(), &quad) == 0) {
      const float toLeft = std::hypot(inPage.x - quad.p3.x, inPage.y - quad.p3.y);
      const float toRight = std::hypot(inPage.x - quad.p4.x, inPage.y - quad.p4.y);
      if (toRight < toLeft) ++hit;
    }
  }
  return hit;
}

// Without the hub or its cursor service the pointer keeps its shape.
inline void SetPointerShape(int32_t kind) {
  try {
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    if (!hub) return;
    BLCursor* raw = nullptr;
    hub->GetBLCursor(&raw);
    const auto cursor = SODetails::BasicServiceObjectPtr<BLCursor>::Attach(raw);
    if (cursor) cursor->SetCursor(static_cast<BLCursorType>(kind));
  } catch (const ServiceObjectException&) {
  }
}

}  // namespace bl
