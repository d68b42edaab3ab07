// Signature fields: an unsigned one shows a small "Sign Here" banner and a
// tooltip, and a click asks the view to sign it; a click on a signed one asks
// for its verification. A field filled in but not yet saved already shows
// its signer and asks for nothing.
#include <cmath>

#include "WidgetAnnotHandler.h"
#include "graphics/internal/Geometry.h"
#include "graphics/internal/RenderService.h"
#include "graphics/internal/RenderStateScope.h"
#include "graphics/internal/RenderTarget.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/locale/LocaleManager.h"

namespace form_plugin {

namespace {

constexpr uint32_t kBannerText = 0xFFFFFFFFu;
constexpr uint32_t kBannerFill = 0xFF4D82B8u;
// The platform face the banner names has no Debian package; its Latin
// stand-in is drawn instead.
constexpr const wchar_t* kBannerFace = L"Liberation Sans";
constexpr float kBannerFontSize = 16.0f;
constexpr const wchar_t* kBannerCaption = L"Sign Here";
constexpr const wchar_t* kTooltip = L"Unsigned signature field (Click to sign)";

// The banner's outline below the widget's top edge at height h: 30 wide,
// 7 high, with a point between x 26 and 30 reaching 2 further down.
constexpr float kBannerWidth = 30.0f;
constexpr float kBannerHeight = 7.0f;
constexpr float kPointLeft = 26.0f;
constexpr float kPointTip = 28.0f;
constexpr float kPointDepth = 9.0f;
// The text at 0.3 of its size, y turned over, from 0.5 right of the left
// edge and 5.5 below the top.
constexpr float kTextScale = 0.3f;
constexpr float kTextLeft = 0.5f;
constexpr float kTextDrop = 5.5f;

std::wstring TranslatedTooltip() {
  const auto locale = ServiceIfAny<LocaleManager>("LocaleManager");
  if (!locale) return kTooltip;
  const wchar_t* translated = nullptr;
  if (locale->TranslateW1(&translated, kTooltip) != SOResult::kOk || !translated) return kTooltip;
  return translated;
}

// A blank field the user has already filled holds the identity it is to be
// signed with when the document is saved: it asks for no signature any more.
bool Armed(_AFPDFieldRec* field) {
  if (!field) return false;
  uint32_t size = 0;
  const int32_t held = ZUVI_FORMS(AFPDSignFieldGetCertificate)(field, nullptr, 0, &size);
  return held == PDResultOK || held == PDResultBufferTooSmall;
}

}  // namespace

bool SignWidgetStaticHandler::IsBlank(_AFPDFieldRec* field) {
  uint8_t blank = 1;
  if (field) ZUVI_FORMS(AFPDSignFieldIsBlank)(field, &blank);
  return blank != 0;
}

void SignWidgetStaticHandler::OnMouseEnter(const View& view, unsigned page, const AnnotW& widget) {
  SetPointingHand();
  const FieldW field = FieldOf(widget.get());
  if (!IsBlank(field.get()) || Armed(field.get())) return;
  SLRectF rect{0, 0, 0, 0};
  WidgetRect(widget.get(), &rect);
  SLRectI device{0, 0, 0, 0};
  view->MapRectToDevice(page, &rect, &device);
  const std::wstring text = TranslatedTooltip();
  view->ShowTooltip(&device, text.c_str());
}

bool SignWidgetStaticHandler::OnMouseUp(const View& view, unsigned page, const AnnotW& widget, const SLPointI&) {
  const FieldW field = FieldOf(widget.get());
  if (!IsBlank(field.get()))
    view->VerifySignature(field.get());
  else if (!Armed(field.get()))
    view->SignSignature(page, widget.get());
  // A filled field is signed as the document saves: there is nothing to
  // verify yet, and signing it again would replace the signer unasked.
  return true;
}

void SignWidgetStaticHandler::OnDraw(const AnnotW& widget, const PageRenderParams* params, float, PDRotate,
                                     unsigned char) {
  const FieldW field = FieldOf(widget.get());
  if (!IsBlank(field.get()) || Armed(field.get())) return;
  const auto render = ServiceIfAny<RenderService>("RenderService");
  if (!render) return;
  GRenderTarget* target = params->target;
  const GRenderStateScope saved(target);

  GBrush* rawText = nullptr;
  render->CreateSolidBrushARGB(kBannerText, &rawText);
  const auto textBrush = Ptr<GBrush>::Attach(rawText);
  GBrush* rawFill = nullptr;
  render->CreateSolidBrushARGB(kBannerFill, &rawFill);
  const auto fillBrush = Ptr<GBrush>::Attach(rawFill);
  GFont* rawFont = nullptr;
  render->CreateFontFace(kBannerFace, GFontStyle_Regular, kBannerFontSize, &rawFont);
  const auto font = Ptr<GFont>::Attach(rawFont);

  SLRectF rect{0, 0, 0, 0};
  WidgetRect(widget.get(), &rect);
  const float left = std::fmin(rect.x1, rect.x2);
  const float bottom = std::fmin(rect.y1, rect.y2);
  const float h = std::fmax(rect.y1, rect.y2) - bottom;
  target->ClipRect(&rect);
  target->TranslateCTM(left, bottom);

  GGeometry* rawGeometry = nullptr;
  render->CreateGeometry(&rawGeometry);
  const auto geometry = Ptr<GGeometry>::Attach(rawGeometry);
  if (geometry && fillBrush) {
    const SLPointF start{0, h - kBannerHeight};
    geometry->BeginFigure(&start);
    const SLPointF points[] = {{kPointLeft, h - kBannerHeight},
                               {kPointTip, h - kPointDepth},
                               {kBannerWidth, h - kBannerHeight},
                               {kBannerWidth, h},
                               {0, h}};
    for (const SLPointF& p : points) geometry->LineTo(&p);
    geometry->EndFigureClose();
    target->FillGeometry(geometry.get(), fillBrush.get());
  }
  if (!font || !textBrush) return;
  const SLMatrix text{kTextScale, 0, 0, -kTextScale, kTextLeft, h - kTextDrop};
  target->ConcatCTM(&text);
  target->FillText(font.get(), kBannerCaption, textBrush.get());
}

}  // namespace form_plugin
