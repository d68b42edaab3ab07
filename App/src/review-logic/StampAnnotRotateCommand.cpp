// "StampAnnot_Rotate": turns a stamp about its centre. The turned state is
// computed once, when the command is made; do and undo then swap the
// stamp's rectangle and its appearance's matrix with the ones the command
// holds, so undo gives back exactly what was there and redo the same turn.
#include <cmath>

#include "StampAnnotEditObject.h"
#include "bl/BasicCommandImpl.h"
#include "bl/PageModified.h"
#include "service-common/so_result.h"

namespace {

constexpr int32_t kNormalAppearance = 0;
constexpr unsigned long kTwoRects = 2;
constexpr const char* kFunction = "StampAnnotRotateCommand";

using FormHolder = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

[[noreturn]] void Refuse() {
  throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", kFunction, __FILE__, __LINE__);
}

const StampAnnotRotateParams& RecordOf(const CommandParams* params) {
  if (!params || !params->params) Refuse();
  const auto& record = *static_cast<const StampAnnotRotateParams*>(params->params);
  if (!record.document || !record.annot || !std::isfinite(record.angle)) Refuse();
  return record;
}

FormHolder AppearanceOf(_PDAnnotRec* annot) {
  uint32_t state = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetAppearanceState)(annot, &state);
  _PDEXObjectRec* raw = nullptr;
  if (ZUVI_READ(PDAnnotGetAppearance)(annot, kNormalAppearance, state, &raw) != PDResultOK) return FormHolder();
  return FormHolder(raw, true);
}

// The rotation by theta about c, x' = a·x + c·y + h, y' = b·x + d·y + v.
SL::Matrix TurnAbout(float cosT, float sinT, const SL::PointF& c) {
  return SL::Matrix(cosT, sinT, -sinT, cosT, c.x * (1 - cosT) + c.y * sinT, c.y * (1 - cosT) - c.x * sinT);
}

bool Finite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

}  // namespace

class StampAnnotRotateCommand : public BLBasicCommandImpl<StampAnnotRotateCommand> {
 public:
  explicit StampAnnotRotateCommand(const CommandParams* params) : StampAnnotRotateCommand(params, RecordOf(params)) {}

 private:
  StampAnnotRotateCommand(const CommandParams* params, const StampAnnotRotateParams& record)
      : BLBasicCommandImpl(params), document_(record.document), pageIndex_(record.pageIndex), annot_(record.annot, false) {
    _PDPageRec* raw = nullptr;
    document_->GetPage(pageIndex_, &raw);
    page_ = ZUVI::Page(raw, true);
    uint8_t flag = 0;
    pageWasModified_ = page_ && ZUVI_DOC(PDPageIsModified)(page_.get(), &flag) == PDResultOK && flag != 0;
    // A stamp that cannot be turned is refused here, so that nothing goes on
    // the undo stack and the stamp never gets the empty rectangle.
    if (!Compute(record.angle)) Refuse();
  }

  bool Compute(float theta) {
    SLRectF rawRect{0, 0, 0, 0};
    if (ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rawRect) != PDResultOK) return false;
    const SL::RectF a(rawRect);
    const FormHolder form = AppearanceOf(annot_.get());
    if (!form) return false;
    SLMatrix rawMatrix = SL::Matrix();
    if (ZUVI_READ(PDEFormXObjectGetMatrix)(form.get(), &rawMatrix) != PDResultOK) rawMatrix = SL::Matrix();
    const SL::Matrix m(rawMatrix);
    SLRectF rawBox{0, 0, 0, 0};
    if (ZUVI_READ(PDEFormXObjectGetBBox)(form.get(), &rawBox) != PDResultOK) return false;
    const SL::RectF b(rawBox);
    const SLPointF corners[4] = {SL::PointF(b.Left(), b.Bottom()), SL::PointF(b.Right(), b.Bottom()),
                                 SL::PointF(b.Right(), b.Top()), SL::PointF(b.Left(), b.Top())};
    SLPointF mapped[4];
    for (int i = 0; i < 4; ++i) mapped[i] = m.MapPoint(corners[i]);
    const SL::RectF box(mapped, 4);
    const float boxW = box.Right() - box.Left(), boxH = box.Top() - box.Bottom();
    if (!(boxW != 0.0f) || !(boxH != 0.0f) || !std::isfinite(boxW) || !std::isfinite(boxH)) return false;

    const float cosT = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float sinT = static_cast<float>(std::sin(static_cast<double>(theta)));
    const SL::PointF formCentre(b.Left() + (b.Right() - b.Left()) * 0.5f, b.Bottom() + (b.Top() - b.Bottom()) * 0.5f);
    const SL::Matrix turned = TurnAbout(cosT, sinT, formCentre) * m;

    // Where the current appearance lies on the page: its box fitted to the
    // stamp's rectangle.
    const float sx = (a.Right() - a.Left()) / boxW, sy = (a.Top() - a.Bottom()) / boxH;
    const SL::Matrix fit(sx, 0, 0, sy, a.Left() - box.Left() * sx, a.Bottom() - box.Bottom() * sy);
    const SL::Matrix onPage = m * fit;
    SLPointF outline[4];
    for (int i = 0; i < 4; ++i) outline[i] = onPage.MapPoint(corners[i]);
    const SL::PointF d1(outline[0].x + (outline[2].x - outline[0].x) * 0.5f,
                        outline[0].y + (outline[2].y - outline[0].y) * 0.5f);
    const SL::PointF d2(outline[1].x + (outline[3].x - outline[1].x) * 0.5f,
                        outline[1].y + (outline[3].y - outline[1].y) * 0.5f);
    const SL::PointF centre(d1.x + (d2.x - d1.x) * 0.5f, d1.y + (d2.y - d1.y) * 0.5f);
    const SL::Matrix aboutCentre = TurnAbout(cosT, sinT, centre);
    for (auto& p : outline) p = aboutCentre.MapPoint(p);
    const SL::RectF bounds(outline, 4);
    // Kept as the model stores rectangles: left, top, right, bottom.
    const SL::RectF rect(bounds.Left(), bounds.Top(), bounds.Right(), bounds.Bottom());
    const bool finite = std::isfinite(rect.x1) && std::isfinite(rect.y1) && std::isfinite(rect.x2) &&
                        std::isfinite(rect.y2) && Finite(turned);
    // A turn that would leave no numbers or no area is no turn at all.
    if (!finite || !(rect.x2 > rect.x1) || !(rect.y1 > rect.y2) || !turned.Invert(nullptr)) return false;
    matrix_ = turned;
    rect_ = rect;
    return true;
  }

 public:
  int Do(TaskController*) {
    Exchange();
    ZUVI_DOC(PDPageSetModified)(page_.get(), 1);
    return SOResult::kOk;
  }

  int Undo(TaskController*) {
    Exchange();
    bl::RestoreModifiedAfterUndo(page_, pageWasModified_);
    return SOResult::kOk;
  }

 private:
  void Exchange() {
    SLRectF rects[kTwoRects] = {};
    ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rects[0]);
    ZUVI_DOC(PDAnnotSetRect)(annot_.get(), &rect_);
    rect_ = rects[0];
    if (const FormHolder form = AppearanceOf(annot_.get())) {
      SLMatrix current = SL::Matrix();
      ZUVI_READ(PDEFormXObjectGetMatrix)(form.get(), &current);
      ZUVI_WRITE(PDEFormXObjectSetMatrix)(form.get(), &matrix_);
      matrix_ = current;
    }
    ZUVI_DOC(PDAnnotGetRect)(annot_.get(), &rects[1]);
    document_->NotifyPageContentChanged(pageIndex_, rects, kTwoRects);
  }

  SODetails::BasicServiceObjectPtr<BLDocument> document_;
  uint32_t pageIndex_;
  ZUVI::Page page_;
  review::StampAnnotHandle annot_;
  bool pageWasModified_ = false;
  SLMatrix matrix_ = SL::Matrix();
  SLRectF rect_{0, 0, 0, 0};
};

ORLO_AUTOREG_COMMAND(StampAnnotRotateCommand, "StampAnnot_Rotate");
