/*
 * Follows the pointer over a view and turns a click into a text annotation. HandleEvent finds the
 * page under the pointer and, on release, lets PlaceNote map the point, create the annotation in
 * the model and insert it through the document. Success sets finished_, which IsFinished reports
 * to the owner of the tool. Initialize has to store the view first, since HandleEvent fails
 * without one.
 */
#include "NoteTool.h"

#include <cmath>

#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/Cursor.h"

ORLO_AUTOREG_INPUT_HANDLER(BLAddTextAnnotationInputHandlerImpl, "AddTextAnnot");

namespace {

constexpr float kNoteSide = 18.0f;
constexpr int32_t kNoteCursor = 26;
constexpr long kSecondsPerHour = 3600;
constexpr int kFirstYear = 1900;

using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

const uint32_t kToolAtom = review::AtomOf("AddTextAnnot");
const uint32_t kTextAtom = review::AtomOf("Text");

// std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year 2024,
// month 1.
SLDateTime FromTm(const std::tm& t, long offsetHours) {
  return SLDateTime{static_cast<uint16_t>(t.tm_year + kFirstYear), static_cast<uint16_t>(t.tm_mon + 1),
                    static_cast<uint16_t>(t.tm_mday),          static_cast<uint16_t>(t.tm_hour),
                    static_cast<uint16_t>(t.tm_min),           static_cast<uint16_t>(t.tm_sec),
                    static_cast<int16_t>(offsetHours)};
}

}  // namespace

SLDateTime review::NoteDate(std::time_t now) {
  std::tm local{};
  // An offset of 7200 seconds passes and is written as 2. One of 19800 seconds, five and a half
  // hours, leaves a remainder of 1800 and goes on to UTC, as does a failed conversion.
  if (localtime_r(&now, &local) && local.tm_gmtoff % kSecondsPerHour == 0)
    return FromTm(local, local.tm_gmtoff / kSecondsPerHour);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return FromTm(utc, 0);
}

int32_t BLAddTextAnnotationInputHandlerImpl::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  review::SetCursorKind(kBLCursorArrow);
  SetView(view);
  return SOResult::kOk;
}

int32_t BLAddTextAnnotationInputHandlerImpl::Terminate() {
  ResetView();
  return SOResult::kOk;
}

int32_t BLAddTextAnnotationInputHandlerImpl::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kToolAtom;
  return SOResult::kOk;
}

int32_t BLAddTextAnnotationInputHandlerImpl::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t BLAddTextAnnotationInputHandlerImpl::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  const auto view = LockView();
  if (!view) return SOResult::kFailed;
  const SLPointI at{event->x, event->y};
  switch (event->type) {
    case kBLInputButtonDown:
      // A press is claimed for whichever button, though just the left one places a note on
      // release.
      if (GetPageIndex(at) != review::kNoPage) *handled = true;
      break;
    case kBLInputButtonUp: {
      if (event->button != kBLInputLeftButton) break;
      const uint32_t page = GetPageIndex(at);
      // When placing fails, handled keeps the caller's value and the tool stays unfinished, so the
      // user can click again.
      if (page != review::kNoPage && PlaceNote(view, page, at)) *handled = true;
      break;
    }
    case kBLInputPointerMove:
      if (GetPageIndex(at) != review::kNoPage) {
        review::SetCursorKind(kNoteCursor);
        *handled = true;
      }
      break;
    // Set outright, unlike in the default case, so that a wheel event is passed on whatever value
    // the caller left there.
    case kBLInputWheel:
      *handled = false;
      break;
    default:
      break;
  }
  return SOResult::kOk;
}

bool BLAddTextAnnotationInputHandlerImpl::PlaceNote(const review::Ptr<BLDocumentView>& view, uint32_t page,
                                                    const SLPointI& at) {
  const auto doc = review::DocumentOf(view);
  if (!doc.document || !doc.model) return false;
  const SLDateTime date = review::NoteDate(std::time(nullptr));
  SLPointF p{0.0f, 0.0f};
  view->MapPointToPage(page, &at, &p);
  // A point that is not a number would give the note a rectangle that is none either, so no note
  // is made.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  // The clicked point is the corner with the smaller coordinates: a click at (100, 200) gives a
  // rectangle reaching to (118, 218).
  const PDTextAnnotCreateParams record{{p.x, p.y, p.x + kNoteSide, p.y + kNoteSide}, date, L"", review::AuthorName()};
  _PDAnnotRec* raw = nullptr;
  const int32_t rc = ZUVI_DOC(PDAnnotCreate)(doc.model, kTextAtom, &record, &raw);
  const AnnotHolder annot(raw, true);
  if (rc != PDResultOK || !annot.get()) return false;
  review::InsertAnnot(doc.document.get(), page, annot.get());
  // Set after the insertion, so each earlier return leaves the tool in use.
  finished_ = true;
  return true;
}
