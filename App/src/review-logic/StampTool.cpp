/*
 * Lets the user place a stamp on a page, either by a click, which gives it its natural size, or by
 * dragging out a rectangle. Initialize must run first: it takes the stamp's identifier, makes the
 * brush and subscribes to page drawing. Input then passes through HandleEvent to ProcessEvent,
 * which updates the shared selection_, while DrawSelection paints that same selection whenever a
 * page is drawn. Releasing the left button fixes the end point and creates the annotation from the
 * stamp file's first page. Success sets finished_; a failure leaves it alone, so the user can try
 * again.
 */
#include "StampTool.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "StampCreators.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotService.h"
#include "bl/AutoReg.h"
#include "bl/DocManager.h"
#include "graphics/internal/RenderTarget.h"
#include "logger/Logger.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/locale/LocaleManager.h"

ORLO_AUTOREG_INPUT_HANDLER(BLAddStampAnnotationInputHandlerImpl, "AddStampAnnot");

namespace {

constexpr int32_t kStampCursor = 27;
// Alpha, red, green, blue: the leading ff makes the drag rectangle opaque.
constexpr unsigned kDragBrushColor = 0xff639ae7u;
constexpr PDRotate kFullTurn = 360;
constexpr int32_t kNormalAppearance = 0;
constexpr int32_t kFirstPage = 0;
constexpr const char* kFunction = "_CreateAndAddAnnot";
// Passed to TranslateW2 as the lookup context, so the spelling is part of the key and must stay as
// it is.
constexpr const wchar_t* kBusinessContext = L"Bussines Stamp";

using AnnotHolder = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using FormHolder = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

const uint32_t kToolAtom = review::AtomOf("AddStampAnnot");
const uint32_t kStampAtom = review::AtomOf("Stamp");
const uint32_t kNoStateAtom = review::AtomOf("");

bool Finite(const SL::PointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(const SL::RectF& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}
bool Finite(const SL::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.h) && std::isfinite(m.v);
}

void Fail(int32_t code) { throw ServiceObjectException(code, L"", kFunction, __FILE__, __LINE__); }
// Turns a result code into the exception that CreateAndAddAnnot catches, so the creation steps can
// be written in a row without unwinding by hand.
void Check(int32_t code) {
  if (code != PDResultOK) Fail(code);
}

SL::RectF Normalised(const SL::RectF& r) { return SL::RectF(r.Left(), r.Bottom(), r.Right(), r.Top()); }

// The bounding box of the rectangle's four corners through m.
SL::RectF BoundsThrough(const SL::Matrix& m, const SL::RectF& r) {
  // All four corners are needed because a turn can make any of them the extreme one. Under a
  // quarter turn (0, 1, -1, 0), the rectangle (0, 0, 200, 50) sends its corner (200, 50) to (-50,
  // 200), and the box becomes (-50, 0, 0, 200).
  const SLPointF corners[4] = {m.MapPoint(SL::PointF(r.Left(), r.Bottom())), m.MapPoint(SL::PointF(r.Right(), r.Bottom())),
                               m.MapPoint(SL::PointF(r.Left(), r.Top())), m.MapPoint(SL::PointF(r.Right(), r.Top()))};
  return SL::RectF(corners, 4);
}

// Gives the stamp's display name, translated when possible. Without a locale service, or when the
// translation is null or empty, the untranslated name is used; having no true name at all is an
// error.
std::wstring BusinessName(BLStampAnnotationStore& store, const wchar_t* fileName) {
  const wchar_t* trueName = nullptr;
  store.GetTrueBussinesStampName(fileName, &trueName);
  if (!trueName) review::ThrowNotInitialized(kFunction);
  const auto locale = SP::GetServiceAs<LocaleManager>("LocaleManager");
  if (!locale) return trueName;
  const wchar_t* translated = nullptr;
  locale->TranslateW2(&translated, kBusinessContext, trueName);
  return translated && *translated ? translated : trueName;
}

std::wstring TitleOf(BLDocument& document) {
  // Zeroed first, so a call that fills nothing in leaves a null title, which becomes an empty
  // name.
  PDDocInfo info{};
  document.GetInfo(&info);
  return info.title ? info.title : L"";
}

}  // namespace

// The data argument must point to the stamp's uint32_t identifier; it is read here and the pointer
// is not kept. SetView comes after the render service and brush checks, so a failure there returns
// before the view is set.
int32_t BLAddStampAnnotationInputHandlerImpl::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  SP::ServiceObjectPtr render = SP::GetService(review::AtomOf("RenderService"));
  render_ = review::Ptr<RenderService>(static_cast<RenderService*>(render.get()));
  if (!render_) return SOResult::kFailed;
  selection_ = std::make_shared<StampAnnotationSelection>(*static_cast<const uint32_t*>(data));
  GBrush* brush = nullptr;
  render_->CreateSolidBrushARGB(kDragBrushColor, &brush);
  brush_ = review::Ptr<GBrush>::Attach(brush);
  if (!brush_) return SOResult::kFailed;
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawSelection(page, target); });
  SetView(view);
  review::SetCursorKind(kStampCursor);
  dragging_ = false;
  return SOResult::kOk;
}

int32_t BLAddStampAnnotationInputHandlerImpl::Terminate() {
  if (!LockView()) return SOResult::kFailed;
  ResetView();
  selection_.reset();
  dragging_ = false;
  return SOResult::kOk;
}

int32_t BLAddStampAnnotationInputHandlerImpl::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kToolAtom;
  return SOResult::kOk;
}

int32_t BLAddStampAnnotationInputHandlerImpl::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

// On an error return, handled is left unwritten.
int32_t BLAddStampAnnotationInputHandlerImpl::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  const auto view = LockView();
  if (!view) return SOResult::kFailed;
  *handled = ProcessEvent(*event, view);
  return SOResult::kOk;
}

bool BLAddStampAnnotationInputHandlerImpl::ProcessEvent(const BLInputEvent& event,
                                                        const review::Ptr<BLDocumentView>& view) {
  const SLPointI point{event.x, event.y};
  switch (event.type) {
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) StartDrag(point);
      return true;
    case kBLInputPointerMove:
      // A point that could not be mapped to the page yields no value, so nothing has changed and
      // no repaint is asked for.
      if (dragging_ && MoveSelection(point)) view->Invalidate();
      return true;
    case kBLInputButtonUp:
      if (event.button != kBLInputLeftButton || !dragging_ || !selection_) return true;
      EndSelection(point);
      // The end point must be fixed before this call, which reads it to tell a click from a drag.
      // Its failures are caught inside, so the drag is still ended and the view repainted when no
      // stamp was placed.
      CreateAndAddAnnot();
      dragging_ = false;
      view->Invalidate();
      return true;
    case kBLInputWheel:
      // The wheel is reported as unhandled, leaving it to the caller; other events are claimed
      // even when nothing is done with them.
      return false;
    default:
      return true;
  }
}

std::optional<SL::PointF> BLAddStampAnnotationInputHandlerImpl::MoveSelection(const SLPointI& point) {
  const auto crop = GetCurrentPageCropBox();
  if (!crop || !selection_) return std::nullopt;
  SL::PointF p = MapPointToPage(point);
  // Must come before the clamp: NaN compares false with both limits and would pass through
  // std::clamp unchanged.
  if (!Finite(p)) return std::nullopt;
  // Keeps the selection inside the crop box when the pointer leaves it: with limits 0 and 612, an
  // x of 700 becomes 612.
  p.x = std::clamp(p.x, crop->x1, crop->x2);
  p.y = std::clamp(p.y, crop->y1, crop->y2);
  selection_->MoveSelection(p);
  return p;
}

void BLAddStampAnnotationInputHandlerImpl::EndSelection(const SLPointI& point) {
  // A rectangle without width or height is widened a little; a click keeps
  // start and end equal, which the creation takes as "natural size".
  if (const auto p = MoveSelection(point)) selection_->EndSelection(*p);
}

void BLAddStampAnnotationInputHandlerImpl::CreateAndAddAnnot() {
  try {
    _CreateAndAddAnnot();
  } catch (const ServiceObjectException&) {
    // Nothing is placed and the tool stays for another try.
  } catch (const std::exception& e) {
    // The translation service's holder itself failing: the stamp cannot be
    // named, so none is placed; it is written down once per failure.
    ORLO_LOG(1) << L"The stamp could not be placed: " << e.what();
  }
}

void BLAddStampAnnotationInputHandlerImpl::_CreateAndAddAnnot() {
  const auto view = LockView();
  if (!view || !selection_ || !selection_->GetPageIndex()) review::ThrowNotInitialized(kFunction);
  const uint32_t pageIndex = *selection_->GetPageIndex();
  const auto doc = review::DocumentOf(view);
  if (!doc.document || !doc.model) review::ThrowNotInitialized(kFunction);

  const auto hub = review::Hub(kFunction);
  BLAnnotService* rawAnnots = nullptr;
  hub->GetAnnotService(&rawAnnots);
  // The out pointers here start as null and are tested after the call, so a getter that delivers
  // nothing ends the creation with an exception.
  const auto annots = review::Ptr<BLAnnotService>::Attach(rawAnnots);
  if (!annots) review::ThrowNotInitialized(kFunction);
  BLStampAnnotationStore* rawStore = nullptr;
  annots->GetStampAnnotationStore(&rawStore);
  const auto store = review::Ptr<BLStampAnnotationStore>::Attach(rawStore);
  if (!store) review::ThrowNotInitialized(kFunction);

  const uint32_t id = selection_->GetStampId();
  const wchar_t* rawName = nullptr;
  store->GetStampFileNameByStampId(id, &rawName);
  if (!rawName) review::ThrowNotInitialized(kFunction);
  const std::wstring fileName = rawName;
  BLStampCategory category = BLStampCategory_Business;
  store->GetStampCategoryByStampId(id, &category);
  const wchar_t* rawFolder = nullptr;
  switch (category) {
    case BLStampCategory_Business:
      store->GetBusinessStampDir(&rawFolder);
      break;
    case BLStampCategory_Custom:
      store->GetCustomStampSourcesDir(&rawFolder);
      break;
    case BLStampCategory_Dynamic:
      store->GetDynamicStampSourcesDir(&rawFolder);
      break;
  }
  if (!rawFolder || !*rawFolder) review::ThrowNotInitialized(kFunction);
  // The store's name may carry another extension, but the stamp is opened from its PDF:
  // "Draft.png" becomes "Draft.pdf" in the category's folder.
  const std::wstring path =
      review::WideOf(review::PathOf(rawFolder) / review::PathOf(fileName).replace_extension(".pdf"));

  BLDocManager* rawManager = nullptr;
  hub->GetDocManager(&rawManager);
  const auto manager = review::Ptr<BLDocManager>::Attach(rawManager);
  if (!manager) review::ThrowNotInitialized(kFunction);
  BLDocument* rawStamp = nullptr;
  // The request only borrows path's characters and rawStamp's address, so both must live until the
  // open call returns.
  const _BLDocManagerOpenDocumentExCtx request{path.c_str(), L"", BLDocOpen_NoProgress, nullptr, nullptr,
                                               &rawStamp, nullptr};
  manager->OpenDocumentEx(&request);
  const auto stamp = review::Ptr<BLDocument>::Attach(rawStamp);
  if (!stamp) review::ThrowNotInitialized(kFunction);

  // This becomes the annotation's subject. Business stamps are named through the store and the
  // translation; user stamps use the title in their own document information.
  const std::wstring name =
      category == BLStampCategory_Business ? BusinessName(*store, fileName.c_str()) : TitleOf(*stamp);
  _PDDocRec* stampModel = nullptr;
  stamp->GetPDDoc(&stampModel);
  if (!stampModel) review::ThrowNotInitialized(kFunction);

  _PDEXObjectRec* rawForm = nullptr;
  Check(ZUVI_WRITE(PDDocImportIcon)(stampModel, doc.model, kFirstPage, &rawForm));
  const FormHolder form(rawForm, true);
  if (!form) review::ThrowNotInitialized(kFunction);

  _PDPageRec* rawPage = nullptr;
  doc.document->GetPage(pageIndex, &rawPage);
  const ZUVI::Page page(rawPage, true);
  if (!page.get()) review::ThrowNotInitialized(kFunction);
  // Brings the angle into 0 to 359, since % keeps the sign: -90 gives -90, then 270; 450 gives 90.
  const PDRotate rotation = ((page.GetRotate() % kFullTurn) + kFullTurn) % kFullTurn;
  const float theta = static_cast<float>(rotation) * static_cast<float>(M_PI) / 180.0f;
  const float cosT = std::cos(theta), sinT = std::sin(theta);
  // A counterclockwise turn that cancels the page's clockwise display rotation, so the stamp
  // appears upright. It needs no offset, because a PDF viewer fits the transformed appearance box
  // to the annotation's rectangle.
  const SL::Matrix turn(cosT, sinT, -sinT, cosT, 0.0f, 0.0f);

  SLMatrix read = SL::Matrix();
  // The identity is set again on failure, in case the call wrote part of the matrix.
  if (ZUVI_READ(PDEFormXObjectGetMatrix)(form.get(), &read) != PDResultOK) read = SL::Matrix();
  const SL::Matrix matrix(read);
  SL::RectF rect;
  SL::Matrix placed;
  const SL::PointF start = selection_->GetStartPoint();
  if (start == selection_->GetEndPoint()) {
    SLRectF box{0, 0, 0, 0};
    ZUVI_READ(PDEFormXObjectGetBBox)(form.get(), &box);
    // The natural size is that of the form's box after its own matrix, not of the raw box.
    const SL::RectF natural = BoundsThrough(matrix, Normalised(SL::RectF(box)));
    const float w = natural.Right() - natural.Left(), h = natural.Top() - natural.Bottom();
    placed = turn * matrix;
    // The same turn with an offset that keeps the clicked point fixed. For a click at (100, 200),
    // a 150 by 50 stamp and a rotation of 90, the far corner (250, 250) goes to (50, 350), so the
    // rectangle is (50, 200, 100, 350), which the rotated page shows as 150 wide and 50 high.
    const SL::Matrix aboutClick(cosT, sinT, -sinT, cosT, (1 - cosT) * start.x + sinT * start.y,
                                (1 - cosT) * start.y - sinT * start.x);
    rect = BoundsThrough(aboutClick, SL::RectF(start.x, start.y, start.x + w, start.y + h));
  } else {
    // A dragged rectangle is already in page coordinates and is used as drawn; the stamp's
    // proportions are not imposed on it.
    rect = selection_->GetRect();
    placed = matrix * turn;
  }
  // A stamp page without size, or one that is no numbers, would be written
  // as an annotation nobody sees or nobody can read.
  if (!Finite(rect) || !Finite(placed) || !(rect.Right() > rect.Left()) || !(rect.Top() > rect.Bottom()))
    review::ThrowNotInitialized(kFunction);
  Check(ZUVI_WRITE(PDEFormXObjectSetMatrix)(form.get(), &placed));

  const PDStampAnnotCreateParams params{SLRectF{rect.Left(), rect.Bottom(), rect.Right(), rect.Top()},
                                        review::AuthorName()};
  _PDAnnotRec* rawAnnot = nullptr;
  Check(ZUVI_DOC(PDAnnotCreate)(doc.model, kStampAtom, &params, &rawAnnot));
  const AnnotHolder annot(rawAnnot, true);
  if (!annot.get()) review::ThrowNotInitialized(kFunction);
  Check(ZUVI_DOC(PDMarkupAnnotSetSubject)(annot.get(), name.c_str(), static_cast<uint32_t>(name.size())));
  Check(ZUVI_READ(PDAnnotSetAppearance)(annot.get(), kNormalAppearance, kNoStateAtom, form.get()));
  // Comes last, so a failure while setting the subject or appearance leaves no half-made
  // annotation on the page.
  review::InsertAnnot(doc.document.get(), pageIndex, annot.get());
  finished_ = true;
}

void BLAddStampAnnotationInputHandlerImpl::DrawSelection(unsigned page, GRenderTarget* target) {
  // The event comes for whichever page is being drawn; before a drag has chosen a page the index
  // is empty and equals none. After Terminate selection_ is null, so nothing is painted.
  if (!target || !selection_ || !brush_ || selection_->GetPageIndex() != page) return;
  // Equal points mean a plain click, which has no rectangle to show.
  if (selection_->GetStartPoint() == selection_->GetEndPoint()) return;
  const SLRectF rect = selection_->GetRect();
  target->FillRect(&rect, brush_.get());
}
