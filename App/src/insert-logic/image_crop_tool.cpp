/*
 * Lets the user drag a crop rectangle over one image, and draws it. The input handler and the
 * selection are each given a crop transformer pointer: the handler writes the rectangle of the
 * running operation into it and invalidates the view, and Draw reads the rectangle back. Drags are
 * worked out as shares of the image, from the rectangle that stood before the operation, and
 * stored as whole pixels. A double click applies the crop and passes the element on to the general
 * transform selection.
 */
#include "image_crop_tool.h"

#include <cmath>

#include "tool_math.h"
#include "Transformer.h"
#include "bl/AnchorScale.h"
#include "bl/AutoReg.h"
#include "bl/Cursor.h"
#include "bl/TransformerPainter.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using insert::Ptr;
using namespace insert::tool;

constexpr int kDirections = 8;
// A crop rectangle this thin or thinner (a share of the image) is not
// resized.
constexpr float kThinnest = 0.0001f;
// How far from a whole pixel a computed edge may lie and still be on it.
constexpr double kPixelSlack = 0.001;
constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr float kImageOutlineDash = 10.0f;
constexpr float kVeilTolerance = 0.25f;

// The pointer off the crop rectangle keeps the arrow: the tool never hides
// it, or the user could not find the handles again.
constexpr int32_t kCursorOutside = kBLCursorArrow;
constexpr int32_t kCursorMove = 7;
constexpr int32_t kCursorFirstResize = 9;
// Added to a resize cursor, this selects its proportional form: 9 to 16 become 17 to 24.
constexpr int32_t kCursorProportionalOffset = 8;
// Screen direction (eighths of a turn clockwise from up) of each anchor of
// an unturned image.
constexpr int kAnchorDirection[kDirections] = {6, 0, 2, 4, 7, 1, 5, 3};

struct CropAtoms {
  uint32_t hub = insert::AtomOf("BLService");
  uint32_t imageCrop = insert::AtomOf("ImageCrop");
  uint32_t transform = insert::AtomOf("Transform");
  uint32_t render = insert::AtomOf("RenderService");
};
const CropAtoms& Atoms() {
  static const CropAtoms atoms;
  return atoms;
}
const bool kAtomsInterned = (Atoms(), true);

}  // namespace

// Copies the smart pointer, so changes made here reach the other holders of the transformer. An
// empty one is accepted and caught in HandleEvent.
int32_t ImageCropInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view || !data) return SOResult::kInvalidArgument;
  view_ = view;
  transformer_ = *static_cast<const edit::ImageCropTransformerPtr*>(data);
  return SOResult::kOk;
}

int32_t ImageCropInputHandler::Terminate() {
  // The view is gone for this tool: later events find nothing to act on.
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t ImageCropInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().imageCrop;
  return SOResult::kOk;
}

int32_t ImageCropInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t ImageCropInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (finished_) return SOResult::kOk;
  if (!view_ || !transformer_) {
    *handled = false;
    return SOResult::kOk;
  }
  *handled = Dispatch(*event);
  return SOResult::kOk;
}

// Left presses and releases, pointer moves and double clicks count as handled even when they miss
// the rectangle. Other buttons and event types, keys among them, are passed on.
bool ImageCropInputHandler::Dispatch(const BLInputEvent& event) {
  const SLPointI point{event.x, event.y};
  const bool command = (event.flags & kBLInputFlagCommand) != 0;
  switch (event.type) {
    case kBLInputButtonDown:
      if (event.button != kBLInputLeftButton) return false;
      OnLButtonDown(point, command);
      return true;
    case kBLInputButtonUp:
      if (event.button != kBLInputLeftButton) return false;
      OnLButtonUp(point, command);
      return true;
    case kBLInputPointerMove:
      OnMouseMove(point, command);
      return true;
    case kBLInputDoubleClick:
      ApplyAndReturn();
      return true;
    default:
      return false;
  }
}

SL::PointF ImageCropInputHandler::ToPage(const SLPointI& point) {
  SLPointF onPage{0, 0};
  view_->MapPointToPage(transformer_->GetPageIndex(), &point, &onPage);
  return SL::PointF(onPage);
}

// A press off the rectangle starts nothing and leaves the tool active, so a missed handle does not
// end crop mode.
void ImageCropInputHandler::OnLButtonDown(const SLPointI& point, bool command) {
  TransformContext hit;
  if (!_TransformerHitTest(point, &hit)) {
    BL::SetCursor(BLCursorType(kCursorOutside));
    return;
  }
  anchor_ = hit.anchor;
  transformer_->StartOperation(hit.type);
  // The start point is the handle's centre for a scale and the pointer for a move. HandleMove
  // measures from it; HandleScale works from the pointer's present position instead.
  startPoint_ = ToPage(SLPointI{SL::Math::Trunc(hit.x), SL::Math::Trunc(hit.y)});
  command_ = command;
}

void ImageCropInputHandler::OnMouseMove(const SLPointI& point, bool command) {
  const SL::PointF q = ToPage(point);
  // Stored on each move, so HandleScale follows the command key as it changes during a drag.
  command_ = command;
  switch (int32_t(transformer_->GetOperationType())) {
    case BL::kTransformNone: {
      TransformContext hit;
      if (!_TransformerHitTest(point, &hit)) {
        BL::SetCursor(BLCursorType(kCursorOutside));
        return;
      }
      view_->SetHighlight(nullptr);
      AdjustCursor(hit.type, hit.anchor, command);
      return;
    }
    // A running drag skips the hit test, so the pointer may leave the rectangle without losing it.
    case BL::kTransformMove:
      HandleMove(q);
      return;
    case BL::kTransformScale:
      HandleScale(q);
      return;
    default:
      return;
  }
}

void ImageCropInputHandler::OnLButtonUp(const SLPointI& point, bool command) {
  // Ended before the hit test, so the cursor is chosen from the rectangle the drag left behind.
  // The check covers a release after a press that missed.
  if (transformer_->IsPerformingOperation()) transformer_->EndOperation();
  TransformContext hit;
  if (!_TransformerHitTest(point, &hit)) {
    BL::SetCursor(BLCursorType(kCursorOutside));
    return;
  }
  AdjustCursor(hit.type, hit.anchor, command);
  view_->Invalidate();
}

void ImageCropInputHandler::ApplyAndReturn() {
  // Resetting the selection takes this tool off the view: everything used
  // after it is held here.
  const Ptr<BLDocumentView> view(view_);
  const edit::ImageCropTransformerPtr crop = transformer_;
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  // Takes over the reference that GetDocument handed out, so it is released at the end of this
  // method.
  const auto document = Ptr<BLDocument>::Attach(raw);
  // A failing crop passes on from here: the view stays in crop mode with
  // the rectangle the user chose.
  crop->ApplyCrop();
  // Built after ApplyCrop, so it takes the element the crop transformer holds once the crop has
  // been made.
  auto general = std::make_shared<BL::Transformer>(document, crop->GetPageIndex(), crop->GetElement(),
                                                   Ptr<BLSnapData>());
  view->ResetSelection();
  // general is a local variable, so its address is valid only during this call. The receiver has
  // to copy the smart pointer, as Init and Initialize in this file do with theirs.
  view->SetSelectionAndTool(Atoms().transform, &general, nullptr);
}

// Handles come before the interior, so a point near an edge scales and does not move. The middle
// handles are present at whatever size the rectangle has, and there is no rotation zone. A null
// out asks for yes or no.
bool ImageCropInputHandler::_TransformerHitTest(const SLPointI& point, TransformContext* out) {
  const float radius = Radius(__TypeSettingOptions::Instance()->LookAndFeel.TransformerScaleZoneRadius.Value());
  const uint32_t page = transformer_->GetPageIndex();
  const SL::Quad bounds = transformer_->GetBounds();
  // Maps to device pixels, so the grab radius stays the same on screen at different zooms.
  const auto onScreen = [&](const SL::PointF& p) {
    const SLPointF at = p;
    SLPointI device{0, 0};
    view_->MapPointToDevice(page, &at, &device);
    return SL::PointF(float(device.x), float(device.y));
  };
  const SL::PointF p0 = onScreen(bounds.p1), p1 = onScreen(bounds.p2), p2 = onScreen(bounds.p3),
                   p3 = onScreen(bounds.p4);
  struct Handle {
    SL::PointF at;
    edit::AnchorPlace anchor;
  };
  // Corners first: on a small rectangle they win over the edge middles.
  const Handle handles[] = {
      {p0, BL::kAnchorTopLeft},           {p1, BL::kAnchorTopRight},       {p2, BL::kAnchorBottomLeft},
      {p3, BL::kAnchorBottomRight},       {Between(p0, p1), BL::kAnchorTop}, {Between(p0, p2), BL::kAnchorLeft},
      {Between(p2, p3), BL::kAnchorBottom}, {Between(p3, p1), BL::kAnchorRight},
  };
  const float px = float(point.x), py = float(point.y);
  for (const Handle& h : handles) {
    const float dx = px - h.at.x, dy = py - h.at.y;
    // Compares squares, which spares a square root. With a radius of 5, an offset of (3, 4) gives
    // 25 and still counts as a hit.
    if (dx * dx + dy * dy > radius * radius) continue;
    if (out) *out = TransformContext{BL::kTransformScale, h.anchor, h.at.x, h.at.y};
    return true;
  }
  if (!transformer_->HitTest(ToPage(point))) return false;
  if (out) *out = TransformContext{BL::kTransformMove, BL::kAnchorNone, px, py};
  return true;
}

void ImageCropInputHandler::AdjustCursor(edit::TransformType type, edit::AnchorPlace anchor, bool command) {
  int32_t kind = kCursorOutside;
  if (type == BL::kTransformMove) {
    kind = kCursorMove;
  } else if (type == BL::kTransformScale && anchor >= BL::kAnchorLeft && anchor <= BL::kAnchorBottomRight) {
    const SL::Matrix m = transformer_->GetTransform();
    const float length = std::sqrt(m.a * m.a + m.b * m.b);
    // The angle of the image's horizontal axis on the page serves as its turn, in eighths.
    const int turn = EighthsOf(std::atan2(m.b / length, m.a / length));
    // The table runs clockwise and the turn is subtracted; the second remainder keeps the result
    // in 0 to 7. Direction 0 with a turn of 1 gives -1, then 7, so the cursor is 16, or 24 with
    // the command key.
    const int direction = ((kAnchorDirection[anchor] - turn) % kDirections + kDirections) % kDirections;
    kind = kCursorFirstResize + direction + (command ? kCursorProportionalOffset : 0);
  }
  BL::SetCursor(BLCursorType(kind));
}

// Turns the pixel rectangle from before the running operation into shares of the image. In an
// image of 400 by 200 pixels, a rectangle from (100, 50) to (300, 150) becomes 0.25, 0.25, 0.75,
// 0.75.
SL::RectF ImageCropInputHandler::CommittedShares() const {
  const SL::RectI r = transformer_->GetCropRect();
  const float w = float(transformer_->GetImageWidth()), h = float(transformer_->GetImageHeight());
  return SL::RectF(float(r.left) / w, float(r.top) / h, float(r.right) / w, float(r.bottom) / h);
}

// Whole pixels toward zero, except that a value a rounding error short of
// a whole pixel is that pixel: a move must not make the rectangle a pixel
// narrower on one side only.
static int32_t Pixels(float share, float size) {
  const double value = double(share) * size;
  const double nearest = std::round(value);
  // A value of 99.9996 is within the slack and gives 100, while 99.9 is cut to 99.
  return std::fabs(value - nearest) < kPixelSlack ? SL::Math::detail::ClampToInt(nearest)
                                                  : SL::Math::Trunc(float(value));
}

// Does not limit the shares to the image: -0.1 of a width of 400 is passed on as -40.
void ImageCropInputHandler::StoreShares(const SL::RectF& shares) {
  const float w = float(transformer_->GetImageWidth()), h = float(transformer_->GetImageHeight());
  transformer_->SetOperationCropRect(
      SL::RectI(Pixels(shares.x1, w), Pixels(shares.y1, h), Pixels(shares.x2, w), Pixels(shares.y2, h)));
}

// Shifts the rectangle by the whole distance from the start point, applied to the committed
// shares. Rounding to pixels therefore does not build up from one move to the next.
void ImageCropInputHandler::HandleMove(const SL::PointF& q) {
  const SL::Matrix m = transformer_->GetTransform();
  // An image flattened to a line or a point has no image space that a drag
  // on the page could be measured in: its rectangle stays.
  if (!(q.x == startPoint_.x && q.y == startPoint_.y) && m.Invert(nullptr)) {
    // Read from left to right: image space to page, shift on the page, page back to image space.
    // For an image drawn 200 units wide, a shift of 20 becomes a share of 0.1, which is 40 pixels
    // if the image has 400.
    const SL::Matrix r = m * Translation(q.x - startPoint_.x, q.y - startPoint_.y) * insert::InverseOrIdentity(m);
    StoreShares(r.MapRect(CommittedShares()));
    view_->Invalidate();
  }
  BL::SetCursor(BLCursorType(kCursorMove));
}

// Finds the pointer in image space, then as a share of the crop rectangle, and has AnchorScale
// build the scaling for the grabbed handle. An image whose matrix has no inverse is left alone, as
// in HandleMove.
void ImageCropInputHandler::HandleScale(const SL::PointF& q) {
  const SL::Matrix m = transformer_->GetTransform();
  if (!m.Invert(nullptr)) return;
  const SL::Matrix n = insert::InverseOrIdentity(m);
  // The sums are formed in double and rounded to float once at the end, which limits the error
  // when large terms nearly cancel.
  const float ux = float(double(n.a) * q.x + double(n.c) * q.y + n.h);
  const float uy = float(double(n.b) * q.x + double(n.d) * q.y + n.v);
  const SL::RectF shares = CommittedShares();
  const float left = shares.Left(), bottom = shares.Bottom();
  const float width = shares.Right() - left, height = shares.Top() - bottom;
  // Stops before the divisions below, which would give huge or undefined factors for a rectangle
  // with almost no width or height.
  if (std::fabs(width) <= kThinnest || std::fabs(height) <= kThinnest) return;
  // These are shares of the crop rectangle, not of the image. With edges at 0.25 and 0.75, a
  // pointer at 0.5 gives 0.5 and one at 1.0 gives 1.5.
  const double sx = (ux - left) / width, sy = (uy - bottom) / height;
  const SL::Matrix s = BL::AnchorScale(anchor_, sx, sy, command_, left, bottom, left + width, bottom + height);
  // Scales the committed shares afresh, so a factor does not multiply with that of the move
  // before.
  StoreShares(s.MapRect(shares));
  view_->Invalidate();
  AdjustCursor(BL::kTransformScale, anchor_, command_);
}

int32_t ImageCropSelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().imageCrop;
  return SOResult::kOk;
}

// The document argument is not used. Without a render service the result is kFailed, although the
// transformer has already been stored by then.
int32_t ImageCropSelection::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  transformer_ = *static_cast<const edit::ImageCropTransformerPtr*>(data);
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  return render_ ? SOResult::kOk : SOResult::kFailed;
}

// Hands out the address of the member itself, so it is valid only as long as this selection lives.
int32_t ImageCropSelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &transformer_;
  return SOResult::kOk;
}

int32_t ImageCropSelection::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  // The page is compared first because the point is in page coordinates and could match by chance
  // on another page. Without a transformer the answer is a miss, not an error.
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = transformer_ && page == transformer_->GetPageIndex() && transformer_->HitTest(SL::PointF(*point));
  return SOResult::kOk;
}

int32_t ImageCropSelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  *page = transformer_->GetPageIndex();
  *rect = transformer_->GetBBox();
  return SOResult::kOk;
}

// A null context together with kOk says that there are no properties to offer.
int32_t ImageCropSelection::GetProperties(BLPropertiesContext** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!transformer_) return SOResult::kFailed;
  *out = nullptr;
  return SOResult::kOk;
}

// A page other than the image's, or a missing part, is no error: nothing is drawn and kOk is
// returned. The veil is filled first, then the outlines, then the handles, so later parts lie on
// top.
int32_t ImageCropSelection::Draw(GRenderTarget* rawTarget, unsigned page) {
  if (!rawTarget || !transformer_ || !render_ || page != transformer_->GetPageIndex()) return SOResult::kOk;
  using Painter = BL::TransformerPainter;
  const Ptr<GRenderTarget> target(rawTarget);
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const auto frame = Brush(*render_, look.ImageCropTransformerFrameColor.Value());
  const auto object = Brush(*render_, look.ImageCropTransformerObjectColor.Value());
  const auto area = Brush(*render_, look.ImageCropTransformerAreaColor.Value());
  const auto white = Brush(*render_, kWhite);
  SLMatrix ctm{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  target->GetCTM(&ctm);
  const SL::Quad image = transformer_->GetImageBounds();
  const bool operating = transformer_->IsPerformingOperation();
  // During a drag the rectangle being dragged is drawn; otherwise the committed one.
  const SL::Quad crop = operating ? transformer_->GetOperationBounds() : transformer_->GetBounds();

  // The veil: the image's outline less the crop rectangle's, in device space.
  const auto toDevice = [&](const SL::Quad& quad) {
    const auto outline = Painter::CreateFrameGeometry(render_, target, quad);
    GGeometry* raw = nullptr;
    if (outline) outline->Transform(&ctm, &raw);
    return Ptr<GGeometry>::Attach(raw);
  };
  const auto imageOutline = toDevice(image);
  const auto cropOutline = toDevice(crop);
  if (imageOutline && cropOutline) {
    GGeometry* raw = nullptr;
    // Exclude keeps what lies in the image outline but not in the crop outline, so the veil covers
    // just the part to be cut away.
    imageOutline->Combine(cropOutline.get(), nullptr, GCombineMode_Exclude, kVeilTolerance, &raw);
    const auto veil = Ptr<GGeometry>::Attach(raw);
    if (veil && area) {
      // The outlines were already taken through the CTM, so leaving it set would apply it twice.
      // It is put back afterwards for the frames, which are given in page coordinates.
      target->SetCTM(static_cast<const SLMatrix*>(nullptr));
      target->FillGeometry(veil.get(), area.get());
      target->SetCTM(&ctm);
    }
  }

  GDashPattern dash{};
  dash.phase = 0.0f;
  dash.lengths[0] = kImageOutlineDash;
  dash.count = 1;
  Painter::DrawFrame(render_, target, image, nullptr, object, &dash);
  Painter::DrawFrame(render_, target, crop, nullptr, frame, nullptr);
  // The handles are left out while a drag is running.
  if (operating) return SOResult::kOk;
  const float radius = Radius(look.TransformerAnchorRadius.Value());
  // These are the same eight points _TransformerHitTest tests for committed bounds, so a change in
  // one place needs the same change in the other. p3 is the bottom left corner and p4 the bottom
  // right, hence the pairs used for the middles.
  const SL::PointF handles[] = {crop.p1, crop.p2, crop.p4, crop.p3, Between(crop.p1, crop.p2),
                                Between(crop.p2, crop.p4), Between(crop.p3, crop.p4), Between(crop.p1, crop.p3)};
  for (const SL::PointF& at : handles) Painter::DrawMarker(target, white, frame, at, radius);
  return SOResult::kOk;
}

ORLO_AUTOREG_INPUT_HANDLER(ImageCropInputHandler, "ImageCrop");
// Registered under the same name as the input handler, which lets one name stand for both the
// drawing and the tool.
ORLO_AUTOREG_SELECTION(ImageCropSelection, "ImageCrop");
