/*
 * Paints the caret's text selection and the frame, handles and snap marks of its text block, and
 * passes caret events on to listeners. Init stores the shared caret, connects to its signals and
 * makes the brushes; the drawing and query methods read their state from that caret at the time of
 * the call. Draw and HitTest both outline the selected text of a page and leave its quads in
 * quads_, which GetNumQuads and GetQuadPoints then hand out. GetProperties builds a set of
 * read-only values whose getters look up the block anew when they run.
 */
#include "TextEditSelection.h"

#include <algorithm>
#include <cmath>

#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/TextRunOutline.h"
#include "bl/TransformerPainter.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"
#include "service-common/bl_property.h"
#include "support-proxy/locale/LocaleManager.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/typed-settings/Options.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;
// The English text is also what the locale manager is asked to translate, so rewording it can lose
// its translation.
constexpr const wchar_t kFallbackWarning[] =
    L"The font is embedded in the document but not installed on your system. Some characters may not display "
    L"properly.";
constexpr const wchar_t kNoFontWarning[] =
    L"All or part of the selection has no available system font. You can't edit text using the currently "
    L"selected font.";

// An empty iterator, a failing lookup and a negative index all give kNoPage.
uint32_t PageIndexOf(const ZUVI::CharIterator& at) {
  int32_t index = -1;
  if (!at || ZUVI_READ(PDECharIteratorGetPageIndex)(at.getHandle(), &index) != 0 || index < 0) return kNoPage;
  return uint32_t(index);
}

constexpr unsigned kMarkerColour = 0xFFFFFFFFu;
constexpr float kOldFrameDash = 10.0f;
// A frame side this many scale-zone radii long on screen gets a middle handle.
constexpr float kMiddleHandleZones = 3.0f;

Ptr<GBrush> Brush(RenderService& render, unsigned argb) {
  GBrush* raw = nullptr;
  render.CreateSolidBrushARGB(argb, &raw);
  return Ptr<GBrush>::Attach(raw);
}

// A size from the settings that cannot be drawn (NaN, negative) draws as 0.
float Drawable(float radius) { return std::isfinite(radius) && radius > 0 ? radius : 0.0f; }

SL::PointF Half(const SL::PointF& a, const SL::PointF& b) {
  return SL::PointF(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f);
}
float Distance(const SL::PointF& a, const SL::PointF& b) { return std::hypot(a.x - b.x, a.y - b.y); }

SL::RectF Bounds(const SL::Quad& q) {
  const SLPointF corners[] = {q.p1, q.p2, q.p3, q.p4};
  return SL::RectF(corners, 4);
}

}  // namespace

uint32_t TextEditAtom() {
  static const uint32_t atom = [] {
    uint32_t a = 0;
    SLGetAtomFromString("TextEdit", &a);
    return a;
  }();
  return atom;
}

// The handlers hold a bare this, and the caret is shared and may outlive the selection, so a
// signal left connected could call into a destroyed object.
TextEditSelection::~TextEditSelection() {
  propertiesConnection_.disconnect();
  notification_.disconnect();
  position_.disconnect();
  operations_.disconnect();
}

int32_t TextEditSelection::GetType(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = TextEditAtom();
  return SOResult::kOk;
}

int32_t TextEditSelection::Init(BLDocument*, void* data) {
  if (!data) return SOResult::kInvalidArgument;
  auto caret = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  if (!caret) return SOResult::kInvalidArgument;
  // The render service is optional: without it the brushes stay empty, nothing is drawn and no
  // selection outline is made, but caret events are still passed on.
  render_ = SP::GetServiceAs<RenderService>("RenderService");
  if (render_) {
    GBrush* raw = nullptr;
    render_->CreateSolidBrushARGB(__TypeSettingOptions::Instance()->LookAndFeel.TextEditSelectionColor.Value(), &raw);
    selectionBrush_ = Ptr<GBrush>::Attach(raw);
    auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
    frameBrush_ = Brush(*render_, look.TextTransformerFrameColor.Value());
    snapBrush_ = Brush(*render_, look.SnapLinesColor.Value());
    markerBrush_ = Brush(*render_, kMarkerColour);
  }
  caret_ = std::move(caret);
  operations_ = caret_->OnOperationsChanged.connect(
      [this](unsigned value) { SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, value); });
  position_ = caret_->OnPositionChanged.connect([this](const ZUVI::CharIterator& at) { RelayPosition(at); });
  notification_ = caret_->OnUserNotification.connect([this](int code) { RelayNotification(code); });
  return SOResult::kOk;
}

// Releases just the property set and its signal. caret_ and the other three connections stay in
// place until destruction.
int32_t TextEditSelection::Done() {
  propertiesConnection_.disconnect();
  properties_.reset();
  return SOResult::kOk;
}

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr const wchar_t kPropContext[] = L"PD Prop";

std::wstring PropText(const wchar_t* english) { return localization::Translate(kPropContext, english); }

[[noreturn]] void NotInitialized() {
  throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CreateProperties", kSourceFile, __LINE__);
}

// One placement value of the block the selection's caret stands in; 0 once
// the selection, its caret or the block is gone.
using BlockRead = float (*)(_PDETextBlockRec* block);

void Check(int32_t code) {
  if (code != 0) throw ServiceObjectException(code, L"", "operator()", kSourceFile, __LINE__);
}

// The readers share the BlockRead signature so that CreateProperties can list them in a table
// beside their captions.
float ReadX(_PDETextBlockRec* b) {
  SLPointF p{0, 0};
  Check(ZUVI_READ(PDETextBlockGetPosition)(b, &p));
  return p.x;
}
float ReadY(_PDETextBlockRec* b) {
  SLPointF p{0, 0};
  Check(ZUVI_READ(PDETextBlockGetPosition)(b, &p));
  return p.y;
}
float ReadWidth(_PDETextBlockRec* b) {
  float w = 0, h = 0;
  Check(ZUVI_READ(PDETextBlockGetSize)(b, &w, &h));
  return w;
}
float ReadHeight(_PDETextBlockRec* b) {
  float w = 0, h = 0;
  Check(ZUVI_READ(PDETextBlockGetSize)(b, &w, &h));
  return h;
}
// In radians, the same value that UpdateCTM of the text edit object hands on to the cosine and
// sine.
float ReadRotate(_PDETextBlockRec* b) {
  float angle = 0;
  Check(ZUVI_READ(PDETextBlockGetRotate)(b, &angle));
  return angle;
}

}  // namespace

int32_t TextEditSelection::GetProperties(BLPropertiesContext** out) {
  if (!out) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  // Each call makes a fresh set. Dropping the old connection first keeps OnCaretPropsChanged from
  // running once for every earlier call, and properties_ stays empty if CreateProperties throws.
  propertiesConnection_.disconnect();
  properties_.reset();
  propertiesConnection_ = caret_->OnPropsChanged.connect([this] { OnCaretPropsChanged(); });
  properties_ = CreateProperties();
  *out = Ptr<BLPropertiesContext>(properties_).Detach();
  return SOResult::kOk;
}

Ptr<BLPropertiesContext> TextEditSelection::CreateProperties() {
  const auto context = SP::GetServiceAs<BLPropertiesContext>("BLPropertiesContext");
  if (!context) NotInitialized();
  const auto group = [&context](const wchar_t* english) {
    BLPropertiesGroup* raw = nullptr;
    context->CreateGroup(PropText(english).c_str(), &raw);
    auto made = Ptr<BLPropertiesGroup>::Attach(raw);
    if (!made) NotInitialized();
    return made;
  };
  const auto type = group(L"Type");
  const auto kind = BLPropertyImpl<std::wstring>::CreateReadonly(PropText(L"Type"), &propertiesChanged_,
                                                                 [] { return PropText(L"Text Block"); });
  type->AddProperty(kind.get());
  context->AddGroup(type.get());

  const auto information = group(L"Information");
  // The getters live in the context that properties_ holds, so a strong reference would form a
  // cycle that keeps both alive. The cast goes through BLSelection, and the getter must come back
  // by the same path, because the pointer may need adjusting between base classes.
  const SODetails::ServiceObjectWeakReference self(static_cast<ServiceObject*>(static_cast<BLSelection*>(this)));
  const std::pair<const wchar_t*, BlockRead> values[] = {{L"X Position", ReadX},
                                                         {L"Y Position", ReadY},
                                                         {L"Width", ReadWidth},
                                                         {L"Height", ReadHeight},
                                                         {L"Rotate", ReadRotate}};
  for (const auto& [name, read] : values) {
    const auto property =
        BLPropertyImpl<float>::CreateReadonly(PropText(name), &propertiesChanged_, [self, read = read]() -> float {
          // The lock keeps the selection alive for the length of the read. The caret, its
          // transformer or the block may be gone by then, and each case gives 0.
          const auto held = self.Lock();
          if (!held) return 0;
          const auto* selection = static_cast<TextEditSelection*>(static_cast<BLSelection*>(held.get()));
          const auto transformer = selection->Caret() ? selection->Caret()->GetTextBlockTransformer() : nullptr;
          if (!transformer) return 0;
          const TextBlockHolder block = transformer->GetTextBlock();
          if (!block) return 0;
          return read(block.get());
        });
    information->AddProperty(property.get());
  }
  context->AddGroup(information.get());
  return context;
}

// Hands out the address of the shared pointer, the same form of data that Init takes. It stays
// valid while this selection lives.
int32_t TextEditSelection::GetSelectionData(void** out) {
  if (!out) return SOResult::kFailed;
  *out = &caret_;
  return SOResult::kOk;
}

// Cuts the selection down to one page. Example: a selection from page 2 to page 5 gives page 2
// from the selection's start to the page's end, pages 3 and 4 whole, page 5 up to the selection's
// end, and an empty range elsewhere.
ZUVI::CharRange TextEditSelection::GetSelectionRangeOnPage(unsigned page) const {
  if (!caret_) return {};
  const ZUVI::CharIterator start = caret_->GetSelectionStart(), position = caret_->GetPosition();
  if (!start || !position) return {};
  const ZUVI::CharRange ordered(start, position);
  if (ordered.empty()) return {};
  const uint32_t first = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(ordered.Begin().getHandle());
  const uint32_t last = ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(ordered.End().getHandle());
  if (page < first || page > last) return {};
  ZUVI::Page handle;
  // The page is loaded just when one of its edges bounds the range; a selection within one page
  // needs no handle.
  if (page != first || page != last) {
    _PDPageRec* raw = nullptr;
    caret_->Document()->GetPage(page, &raw);
    handle = ZUVI::Page(raw, true);
    if (!handle) return {};
  }
  const ZUVI::CharIterator begin =
      page == first ? ordered.Begin() : ZUVI::CharIteratorFactory::CreateBeginPage(handle.get());
  const ZUVI::CharIterator end = page == last ? ordered.End() : ZUVI::CharIteratorFactory::CreateEndPage(handle.get());
  return ZUVI::CharRange(begin, end);
}

// Besides returning the outline, this lets the outliner refill quads_ through the two callbacks,
// so GetNumQuads and GetQuadPoints speak of the page outlined last.
Ptr<GGeometry> TextEditSelection::CreateSelectionGeometryForPage(unsigned page) {
  if (!caret_ || !render_) return {};
  return bl::OutlinePageText(
      *caret_->Document(), *render_, page, [this](unsigned p) { return GetSelectionRangeOnPage(p); },
      [this] { quads_.clear(); }, [this](const SL::Quad& quad) { quads_.push_back(quad); });
}

int32_t TextEditSelection::Draw(GRenderTarget* target, unsigned page) {
  if (!target) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  // The fill goes down first so that the block's frame and handles lie on top of it.
  if (caret_->HasSelection()) {
    const auto geometry = CreateSelectionGeometryForPage(page);
    if (geometry && selectionBrush_) target->FillGeometry(geometry.get(), selectionBrush_.get());
  }
  DrawTextBlock(Ptr<GRenderTarget>(target), page);
  return SOResult::kOk;
}

void TextEditSelection::DrawTextBlock(const Ptr<GRenderTarget>& target, unsigned page) {
  const auto transformer = caret_ ? caret_->GetTextBlockTransformer() : nullptr;
  if (!transformer || transformer->GetPageIndex() != page || !render_) return;
  using Painter = BL::TransformerPainter;
  auto& look = __TypeSettingOptions::Instance()->LookAndFeel;
  const bool operating = transformer->IsPerformingOperation();
  // An undo or redo may have placed the block anew since the last paint.
  if (!operating) transformer->UpdateTransform();
  SL::Quad q = transformer->GetBounds();
  // While an operation runs, the dashed frame marks where the block still is; q then moves on to
  // the proposed bounds, which the solid frame and the origin mark below use.
  if (operating) {
    GDashPattern dash{};
    dash.phase = 0.0f;
    dash.lengths[0] = kOldFrameDash;
    dash.count = 1;
    Painter::DrawFrame(render_, target, q, nullptr, frameBrush_, &dash);
    q = transformer->GetOperationBounds();
    const SL::RectF snapped = Bounds(transformer->GetSnapOperationBounds());
    const float x1 = std::min(snapped.x1, snapped.x2), x2 = std::max(snapped.x1, snapped.x2);
    const float y1 = std::min(snapped.y1, snapped.y2), y2 = std::max(snapped.y1, snapped.y2);
    const SL::Quad box(SL::PointF(x1, y1), SL::PointF(x2, y1), SL::PointF(x1, y2), SL::PointF(x2, y2));
    Painter::DrawFrame(render_, target, box, nullptr, snapBrush_, nullptr);
    if (const auto info = transformer->GetSnapInfo()) Painter::DrawSnapInfo(render_, target, info, snapBrush_);
  }
  Painter::DrawFrame(render_, target, q, nullptr, frameBrush_, nullptr);
  const float anchor = Drawable(look.TransformerAnchorRadius.Value());
  if (!operating) {
    for (const SL::PointF& corner : {q.p1, q.p2, q.p4, q.p3})
      Painter::DrawMarker(target, markerBrush_, frameBrush_, corner, anchor);
    SLMatrix ctm{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    target->GetCTM(&ctm);
    // The length test is made in device coordinates, so it follows the zoom, but the markers are
    // placed with q in page coordinates.
    const SL::Quad d = SL::Matrix(ctm).MapQuad(q);
    const float least = look.TransformerScaleZoneRadius.Value() * kMiddleHandleZones;
    // From the middle of the left side to the middle of the right side is the width on screen.
    // Example: with a zone radius of 8 the least is 24, so a block 20 by 100 gets no middle
    // handles on its top and bottom but does get them on its left and right sides.
    if (Distance(Half(d.p1, d.p3), Half(d.p2, d.p4)) >= least) {
      Painter::DrawMarker(target, markerBrush_, frameBrush_, Half(q.p1, q.p2), anchor);
      Painter::DrawMarker(target, markerBrush_, frameBrush_, Half(q.p3, q.p4), anchor);
    }
    if (Distance(Half(d.p1, d.p2), Half(d.p3, d.p4)) >= least) {
      Painter::DrawMarker(target, markerBrush_, frameBrush_, Half(q.p2, q.p4), anchor);
      Painter::DrawMarker(target, markerBrush_, frameBrush_, Half(q.p1, q.p3), anchor);
    }
    return;
  }
  // A move ends here without a centre mark. For other operations the centre is the midpoint
  // between the two diagonals' midpoints: corners (100, 700) and (300, 650) of an upright block
  // give (200, 675).
  if (transformer->GetOperationType() == BL::kTransformMove) return;
  const SL::PointF centre = Half(Half(q.p1, q.p4), Half(q.p2, q.p3));
  Painter::DrawOrigin(target, markerBrush_, frameBrush_, centre, anchor,
                      Drawable(look.TransformerOriginRadius.Value()));
}

int32_t TextEditSelection::HitTest(unsigned page, const SLPointF* point, bool* hit) {
  if (!point || !hit) return SOResult::kInvalidArgument;
  *hit = false;
  if (!caret_) return SOResult::kFailed;
  // With a selection the point has to lie in its outline; without one, a hit is a character found
  // at the point. The first case also refills quads_.
  if (caret_->HasSelection()) {
    const auto geometry = CreateSelectionGeometryForPage(page);
    if (!geometry) return SOResult::kOk;
    return geometry->HitTest(point, hit);
  }
  _PDPageRec* raw = nullptr;
  caret_->Document()->GetPage(page, &raw);
  const ZUVI::Page handle(raw, true);
  if (!handle) return SOResult::kOk;
  _PDECharIteratorRec* at = nullptr;
  ZUVI_READ(PDECharIteratorAtPoint)(handle.get(), point, &at);
  *hit = ZUVI::CharIterator(at, true) ? true : false;
  return SOResult::kOk;
}

int32_t TextEditSelection::GetDestination(unsigned* page, SLRectF* rect) {
  if (!page || !rect) return SOResult::kInvalidArgument;
  if (!caret_) return SOResult::kFailed;
  const ZUVI::CharIterator at = caret_->GetPosition();
  *page = PageIndexOf(at);
  *rect = SLRectF{0, 0, 0, 0};
  SLQuad quad{};
  if (at && ZUVI_READ(PDECharIteratorGetQuad)(at.getHandle(), &quad) == 0) *rect = Bounds(SL::Quad(quad));
  return SOResult::kOk;
}

int32_t TextEditSelection::GetNumQuads(unsigned long* count) {
  if (!count) return SOResult::kInvalidArgument;
  *count = quads_.size();
  return SOResult::kOk;
}

// The array must have room for the count GetNumQuads gives, asked for with no Draw or HitTest in
// between, as these can change it.
int32_t TextEditSelection::GetQuadPoints(SLQuad* quads) {
  if (!quads) return SOResult::kInvalidArgument;
  for (std::size_t k = 0; k < quads_.size(); ++k) quads[k] = quads_[k];
  return SOResult::kOk;
}

void TextEditSelection::RelayPosition(const ZUVI::CharIterator& position) {
  const uint32_t page = PageIndexOf(position);
  if (page == kNoPage) return;
  SLQuad quad{};
  ZUVI_READ(PDECharIteratorGetQuad)(position.getHandle(), &quad);
  const BLTextCaretPosition caret{page, quad.p1, quad.p3};
  SO_FIRE_EVENT(BLSelection, OnCaretPositionChanged, &caret);
}

void TextEditSelection::RelayNotification(int code) {
  const wchar_t* text = code == BL::kFontFallbackNotice ? kFallbackWarning
                        : code == BL::kNoFontNotice     ? kNoFontWarning
                                                        : nullptr;
  // Unknown codes leave first, so they are not entered in warned_. The insert then fails for a
  // code already seen, which keeps a warning from coming up again however often the caret repeats
  // it.
  if (!text || !warned_.insert(code).second) return;
  std::wstring shown = text;
  if (auto locale = SP::GetServiceAs<LocaleManager>("LocaleManager")) {
    const wchar_t* translated = nullptr;
    if (locale->TranslateW1(&translated, text) == SOResult::kOk && translated) shown = translated;
  }
  // The pointer belongs to a local string, so a listener must copy text it wants to keep. The
  // length leaves out the terminating null.
  SO_FIRE_EVENT(BLSelection, OnShowUserNotification, shown.c_str(), static_cast<unsigned long>(shown.size()));
}

}  // namespace edit_logic

using edit_logic::TextEditSelection;
// The name is the string TextEditAtom looks up, so the registered name and the reported type must
// change together.
ORLO_AUTOREG_SELECTION(TextEditSelection, "TextEdit")
