#include "PageMargins.h"

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "ZUVI/Wrappers.h"
#include "bl/PageElementCommands.h"
#include "bl/TextCommands.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace edit {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using TextBlockRef = ZUVI::_Detail::WrapperBase<_PDETextBlockRec*, ZUVI::_Detail::PDETextBlockTraits>;

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kNotFinite[] = L"Margins must be finite numbers";
constexpr unsigned kQuadPoints = 4;

uint32_t atom_ChangeElementMatrix = SL::kNoAtom;
uint32_t atom_TransformTextBlock = SL::kNoAtom;

void InternAtoms() {
  if (atom_ChangeElementMatrix == SL::kNoAtom) SLGetAtomFromString("ChangeElementMatrix", &atom_ChangeElementMatrix);
  if (atom_TransformTextBlock == SL::kNoAtom) SLGetAtomFromString("TransformTextBlock", &atom_TransformTextBlock);
}

// NaN is a shift too: it is never equal to 0.
bool Moves(const SL::PointF& shift) { return !(shift.x == 0.0f) || !(shift.y == 0.0f); }

// One graphic element to move and its new matrix.
struct ElementMove {
  PageElementRef element;
  SL::Matrix matrix;
};

// Walks one element sequence and its containers; text elements stay, text
// moves as blocks.
void CollectImages(const ZUVI::ContentWrapper& content, const SL::RectF& target, std::vector<ElementMove>* moves) {
  int32_t n = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &n);
  for (int32_t i = 0; i < n; ++i) {
    _PDEElementRec* raw = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw) != PDResultOK || !raw) continue;
    PageElementRef element(raw, true);
    PDEElementType type = PDEElementOther;
    ZUVI_READ(PDEElementGetType)(raw, &type);
    if (type == PDEElementPath || type == PDEElementInlineImage || type == PDEElementXObject ||
        type == PDEElementShading) {
      SLQuad quad{};
      ZUVI_READ(PDEElementGetQuad)(raw, &quad);
      const SL::PointF shift = PageMarginManager::Correct(target, SL::Quad(quad));
      if (!Moves(shift)) continue;
      SL::Matrix m;
      if (ZUVI_READ(PDEElementGetMatrix)(raw, &m) != PDResultOK) m = SL::Matrix();
      moves->push_back({std::move(element), m * SL::Matrix(1.0f, 0.0f, 0.0f, 1.0f, shift.x, shift.y)});
    } else if (type == PDEElementContainer) {
      _PDEContentRec* inner = nullptr;
      if (ZUVI_READ(PDEContainerGetContent)(raw, &inner) != PDResultOK || !inner) continue;
      CollectImages(ZUVI::ContentWrapper(inner, true), target, moves);
    }
  }
}

}  // namespace

void CreateMargins(const Ptr<BLDocument>& document, const _PDPageRange& pages, const SL::RectF& margins) {
  if (!document) throw ServiceObjectException(SOResult::kInvalidArgument, L"", "CreateMargins", kSourceFile, __LINE__);
  if (!std::isfinite(margins.x1) || !std::isfinite(margins.y1) || !std::isfinite(margins.x2) ||
      !std::isfinite(margins.y2))
    throw ServiceObjectException(SOResult::kInvalidArgument, kNotFinite, "CreateMargins", kSourceFile, __LINE__);
  InternAtoms();
  document->BeginCommandTransaction();
  try {
    for (uint32_t i = 0; pages.indexes && i < pages.count; ++i) {
      PageMarginManager manager(document, pages.indexes[i]);
      manager.Do(margins);
    }
  } catch (...) {
    // The pages before the failing one are one undo step; the next command
    // is a step of its own.
    const std::exception_ptr failure = std::current_exception();
    try {
      document->EndCommandTransaction();
    } catch (const ServiceObjectException&) {
    }
    std::rethrow_exception(failure);
  }
  document->EndCommandTransaction();
}

PageMarginManager::PageMarginManager(const Ptr<BLDocument>& document, uint32_t pageIndex)
    : document_(document), pageIndex_(pageIndex) {
  _PDPageRec* raw = nullptr;
  document_->GetPage(pageIndex_, &raw);
  page_ = ZUVI::Page(raw, true);
}

SL::RectF PageMarginManager::Target(const SL::RectF& margins) const {
  const SL::RectF media = page_.GetMediaBox();
  return SL::RectF(media.Left() + margins.x1, media.Top() - margins.y1, media.Right() - margins.x2,
                   media.Bottom() + margins.y2);
}

void PageMarginManager::Do(const SL::RectF& margins) {
  InternAtoms();
  const SL::RectF target = Target(margins);
  TranslateText(target);
  TranslateImages(target);
}

void PageMarginManager::TranslateText(const SL::RectF& target) {
  // Read first, moved after: each command takes the page's blocks itself.
  std::vector<TransformTextBlockData> moves;
  int32_t n = 0;
  ZUVI_READ(PDPageGetNumTextBlocks)(page_.get(), &n);
  for (int32_t i = 0; i < n; ++i) {
    _PDETextBlockRec* raw = nullptr;
    if (ZUVI_READ(PDPageGetTextBlock)(page_.get(), i, &raw) != PDResultOK || !raw) continue;
    const TextBlockRef block(raw, true);
    float w = 0.0f, h = 0.0f, angle = 0.0f;
    SLPointF at{0.0f, 0.0f};
    uint8_t reflected = 0;
    ZUVI_READ(PDETextBlockGetSize)(raw, &w, &h);
    ZUVI_READ(PDETextBlockGetRotate)(raw, &angle);
    ZUVI_READ(PDETextBlockGetPosition)(raw, &at);
    ZUVI_READ(PDETextBlockIsReflected)(raw, &reflected);
    SL::Matrix m(w, 0.0f, 0.0f, h, 0.0f, 0.0f);
    if (reflected) m = m * SL::Matrix(1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    const float sine = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
    m = m * SL::Matrix(cosine, sine, -sine, cosine, 0.0f, 0.0f) * SL::Matrix(1.0f, 0.0f, 0.0f, 1.0f, at.x, at.y);
    // Hanging down from the top-left corner, up when reflected.
    const SL::Quad outline =
        m.MapQuad(SL::Quad(SL::PointF(0.0f, 0.0f), SL::PointF(1.0f, 0.0f), SL::PointF(0.0f, -1.0f),
                           SL::PointF(1.0f, -1.0f)));
    const SL::PointF shift = Correct(target, outline);
    if (!Moves(shift)) continue;
    moves.push_back(TransformTextBlockData{document_, pageIndex_, static_cast<uint32_t>(i), at.x + shift.x,
                                           at.y + shift.y, angle, w, h, true, reflected != 0});
  }
  for (TransformTextBlockData& move : moves) document_->Do(atom_TransformTextBlock, &move, nullptr);
}

void PageMarginManager::TranslateImages(const SL::RectF& target) {
  // The moves are gathered under the read lock and run after it: each
  // command opens the page's content for writing.
  std::vector<ElementMove> moves;
  {
    const ZUVI::ContentWrapper content = page_.GetReadContent();
    if (content) CollectImages(content, target, &moves);
  }
  for (ElementMove& move : moves) {
    ChangeElementMatrixParams record{document_, pageIndex_, move.element, move.matrix};
    document_->Do(atom_ChangeElementMatrix, &record, nullptr);
  }
}

SL::PointF PageMarginManager::Correct(const SL::RectF& target, const SL::Quad& quad) {
  const float tw = std::fabs(target.x2 - target.x1);
  const float th = std::fabs(target.y1 - target.y2);
  const SLPointF moved[kQuadPoints] = {{quad.p1.x - target.x1, quad.p1.y - target.y2},
                                       {quad.p2.x - target.x1, quad.p2.y - target.y2},
                                       {quad.p3.x - target.x1, quad.p3.y - target.y2},
                                       {quad.p4.x - target.x1, quad.p4.y - target.y2}};
  const SL::RectF box(moved, kQuadPoints);
  if (SL::RectF(0.0f, 0.0f, tw, th).Contains(box)) return SL::PointF(0.0f, 0.0f);
  const float left = box.Left(), right = box.Right(), bottom = box.Bottom(), top = box.Top();
  float dx = 0.0f;
  if (left < 0.0f) {
    dx = -left;
  } else if (right > tw) {
    const float over = right - tw;
    dx = over < left ? -over : -left;
  }
  float dy = 0.0f;
  if (top > th) {
    dy = th - top;
  } else if (bottom < 0.0f) {
    const float under = -bottom;
    dy = under >= th - top ? th - top : under;
  }
  return SL::PointF(dx, dy);
}

}  // namespace edit
