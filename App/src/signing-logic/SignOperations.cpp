// Placement, filling, clearing and removal of signature fields, through the
// document's logic object and the document model's tables.
#include "SignOperations.h"

#include <cmath>
#include <vector>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;
using sign::AnnotWrapper;
using sign::FieldWrapper;

constexpr int32_t kFullTurn = 360;
constexpr uint32_t kNoSubtype = 0xFFFFFFFFu;
constexpr unsigned kNoPage = 0xFFFFFFFFu;
// The notices of the document's annotation-changed event.
constexpr PDAnnotOperation kAnnotAdded = PDAnnotAdded;
constexpr PDAnnotOperation kAnnotRemoved = PDAnnotRemoved;
constexpr PDAnnotOperation kAnnotChanged = 2;

[[noreturn]] void Raise(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, __FILE__, line);
}

uint32_t WidgetAtom() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("Widget", &a);
    return a;
  }();
  return atom;
}

// A record that the field can be armed with: a certificate and a reason
// (empty allowed). Without the certificate the save would have nothing to
// sign with; without the reason the model refuses to arm the field.
void CheckParams(const SigningLogicParams* params, const char* function) {
  if (!params || !params->certificate || !params->reason) Raise(SOResult::kInvalidArgument, L"Bad param", function, __LINE__);
}

Ptr<BLDocument> DocumentOf(BLDocumentView& view, const char* function) {
  BLDocument* raw = nullptr;
  view.GetDocument(&raw);
  auto document = Ptr<BLDocument>::Attach(raw);
  if (!document) Raise(SOResult::kFailed, L"Not initialized", function, __LINE__);
  return document;
}

ZUVI::Page PageOf(BLDocument& document, unsigned index) {
  _PDPageRec* raw = nullptr;
  document.GetPage(index, &raw);
  return ZUVI::Page(raw, true);
}

void CheckPageIndex(BLDocument& document, unsigned index, const char* function) {
  unsigned count = 0;
  document.GetNumPages(&count);
  if (index >= count) Raise(SOResult::kIndexOutOfRange, L"Page index out of range", function, __LINE__);
}

// Arms the field with the certificate (one reference handed to the model)
// and the reason.
void Arm(_AFPDFieldRec* field, const SigningLogicParams& params) {
  SigningLogicCertificate* held = Ptr<SigningLogicCertificate>(params.certificate).Detach();
  const PDSignIdentity identity{held, &_PDSignStatic::Sign, &_PDSignStatic::GetCertData,
                                &_PDSignStatic::Destroy};
  if (ZUVI_FORMS(AFPDSignFieldSign)(field, &identity, params.reason) != PDResultOK) {
    // The model did not take the identity: the reference is still ours.
    Ptr<SigningLogicCertificate>::Attach(held);
  }
}

// The widgets of the field on one page, in page order.
std::vector<AnnotWrapper> WidgetsOf(const ZUVI::Page& page, _AFPDFieldRec* field) {
  std::vector<AnnotWrapper> found;
  int32_t count = 0;
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDAnnotRec* raw = nullptr;
    if (ZUVI_DOC(PDPageGetAnnot)(page.get(), i, &raw) != PDResultOK || !raw) continue;
    AnnotWrapper annot(raw, true);
    uint32_t subtype = kNoSubtype;
    ZUVI_DOC(PDAnnotGetSubtype)(annot.get(), &subtype);
    if (subtype != WidgetAtom()) continue;
    _AFPDFieldRec* rawParent = nullptr;
    ZUVI_FORMS(PDWidgetAnnotGetParent)(annot.get(), &rawParent);
    const FieldWrapper parent(rawParent, true);
    if (parent && ZUVI_FORMS(AFPDFieldEqual)(field, parent.get())) found.push_back(std::move(annot));
  }
  return found;
}

template <class F>
int32_t ForwardToCertificate(void* identity, F call) {
  if (!identity) return SOResult::kInvalidArgument;
  try {
    Ptr<SigningLogicCertificate> certificate(static_cast<SigningLogicCertificate*>(identity));
    return call(*certificate);
  } catch (const ServiceObjectException& e) {
    // The model's callback is C: the failure travels as a code.
    return e.GetCode() > SOResult::kNotPresent ? e.GetCode() : int32_t{SOResult::kFailed};
  }
}

}  // namespace

int32_t _PDSignStatic::Sign(void* identity, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity,
                            uint32_t* needed) {
  return ForwardToCertificate(identity, [&](SigningLogicCertificate& c) { return c.Sign(data, length, out, capacity, needed); });
}

int32_t _PDSignStatic::GetCertData(void* identity, uint8_t* out, uint32_t capacity, uint32_t* needed) {
  return ForwardToCertificate(identity, [&](SigningLogicCertificate& c) { return c.GetCertData(out, capacity, needed); });
}

void _PDSignStatic::Destroy(void* identity) {
  // Takes over the record's reference and lets it go.
  Ptr<SigningLogicCertificate>::Attach(static_cast<SigningLogicCertificate*>(identity));
}

namespace sign {

void PlaceSignature(Ptr<BLDocumentView> view, unsigned pageIndex, const SLRectF* rect,
                    const SigningLogicParams* params) {
  constexpr const char* kFunction = "PlaceSignature";
  if (!view || pageIndex == kNoPage || !rect) Raise(SOResult::kInvalidArgument, L"Bad param", kFunction, __LINE__);
  CheckParams(params, kFunction);
  // A rectangle that is no area makes a widget nobody can see or click.
  if (!std::isfinite(rect->x1) || !std::isfinite(rect->y1) || !std::isfinite(rect->x2) ||
      !std::isfinite(rect->y2) || rect->x1 == rect->x2 || rect->y1 == rect->y2) {
    Raise(SOResult::kInvalidArgument, L"Bad param", kFunction, __LINE__);
  }
  const auto document = DocumentOf(*view, kFunction);
  CheckPageIndex(*document, pageIndex, kFunction);
  _PDDocRec* pd = nullptr;
  document->GetPDDoc(&pd);

  _AFPDFieldRec* rawField = nullptr;
  ZUVI_FORMS(AFPDCreateSignField)(pd, nullptr, nullptr, &rawField);
  const FieldWrapper field(rawField, true);
  if (!field) Raise(SOResult::kFailed, L"Not initialized", kFunction, __LINE__);
  Arm(field.get(), *params);

  _PDAnnotRec* rawWidget = nullptr;
  ZUVI_FORMS(PDCreateSignWidgetAnnot)(pd, field.get(), rect, &rawWidget);
  const AnnotWrapper widget(rawWidget, true);
  if (!widget) Raise(SOResult::kFailed, L"Not initialized", kFunction, __LINE__);

  const ZUVI::Page page = PageOf(*document, pageIndex);
  PDRotate viewRotation = 0;
  view->GetPagesRotation(&viewRotation);
  const int32_t rotation = ((page.GetRotate() + viewRotation) % kFullTurn + kFullTurn) % kFullTurn;
  ZUVI_FORMS(PDWidgetAnnotSetRotate)(widget.get(), rotation);
  const PDBorderStyle noBorder{0.0f, 0, 0, {}};
  ZUVI_FORMS(PDWidgetAnnotSetBorderStyle)(widget.get(), &noBorder);
  ZUVI_FORMS(PDSignWidgetAnnotSetAppearanceParams)(widget.get(), params->icon, params->showNameAndDate);

  int32_t count = 0;
  ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count);
  ZUVI_DOC(PDPageAddAnnot)(page.get(), count, widget.get());
  ZUVI_DOC(PDPageSetModified)(page.get(), 1);

  document->NotifyAnnotChanged(kAnnotAdded, pageIndex, widget.get());
  document->NotifyDocumentSigned(field.get(), true);
  // The page's mark reaches the model only: the document tells its windows
  // that it changed, so that it can be saved (and signed).
  document->SetModified(true);
}

void FillInSignature(Ptr<BLDocumentView> view, unsigned pageIndex, const AnnotWrapper& widget,
                     const SigningLogicParams* params) {
  constexpr const char* kFunction = "FillInSignature";
  if (!view || pageIndex == kNoPage || !widget) Raise(SOResult::kInvalidArgument, L"Bad param", kFunction, __LINE__);
  CheckParams(params, kFunction);
  const auto document = DocumentOf(*view, kFunction);
  CheckPageIndex(*document, pageIndex, kFunction);

  _AFPDFieldRec* rawField = nullptr;
  ZUVI_FORMS(PDWidgetAnnotGetParent)(widget.get(), &rawField);
  const FieldWrapper field(rawField, true);
  if (!field) Raise(SOResult::kFailed, L"Not initialized", kFunction, __LINE__);
  // Only an empty signature field can be armed: the model never signs a
  // field again once it holds a signature, and no other field signs at all.
  uint8_t blank = 0;
  if (ZUVI_FORMS(AFPDSignFieldIsBlank)(field.get(), &blank) != PDResultOK)
    Raise(SOResult::kInvalidArgument, L"Bad param", kFunction, __LINE__);
  if (!blank) Raise(SOResult::kAlreadyPresent, L"The field is already signed", kFunction, __LINE__);

  Arm(field.get(), *params);
  ZUVI_FORMS(PDSignWidgetAnnotSetAppearanceParams)(widget.get(), params->icon, params->showNameAndDate);
  const ZUVI::Page page = PageOf(*document, pageIndex);
  ZUVI_DOC(PDPageSetModified)(page.get(), 1);

  document->NotifyAnnotChanged(kAnnotChanged, pageIndex, widget.get());
  document->NotifyDocumentSigned(field.get(), false);
  // The page's mark reaches the model only: the document tells its windows
  // that it changed, so that it can be saved (and signed).
  document->SetModified(true);
}

void ClearSignature(Ptr<BLDocument> document, const FieldWrapper& field) {
  ZUVI_FORMS(AFPDSignFieldClear)(field.get());
  unsigned count = 0;
  document->GetNumPages(&count);
  for (unsigned i = 0; i < count; ++i) {
    const ZUVI::Page page = PageOf(*document, i);
    for (const AnnotWrapper& widget : WidgetsOf(page, field.get())) {
      ZUVI_FORMS(PDSignWidgetAnnotSetAppearanceParams)(widget.get(), nullptr, 0);
      ZUVI_DOC(PDPageSetModified)(page.get(), 1);
      document->NotifyAnnotChanged(kAnnotChanged, i, widget.get());
    }
  }
}

void RemoveSignature(Ptr<BLDocument> document, const FieldWrapper& field) {
  constexpr const char* kFunction = "RemoveSignature";
  if (!document || !field) Raise(SOResult::kInvalidArgument, L"Bad param", kFunction, __LINE__);
  _PDDocRec* pd = nullptr;
  document->GetPDDoc(&pd);
  // The widgets are found before the field leaves the form: out of the form,
  // a widget no longer answers with its field.
  unsigned count = 0;
  document->GetNumPages(&count);
  std::vector<std::vector<AnnotWrapper>> widgets(count);
  for (unsigned i = 0; i < count; ++i) widgets[i] = WidgetsOf(PageOf(*document, i), field.get());
  ZUVI_FORMS(PDDocRemoveAFField)(pd, field.get());
  for (unsigned i = 0; i < count; ++i) {
    if (widgets[i].empty()) continue;
    const ZUVI::Page page = PageOf(*document, i);
    for (const AnnotWrapper& widget : widgets[i]) {
      ZUVI_DOC(PDPageRemoveAnnot)(page.get(), widget.get());
      ZUVI_DOC(PDPageSetModified)(page.get(), 1);
      document->NotifyAnnotChanged(kAnnotRemoved, i, widget.get());
      ZUVI_FORMS(AFPDFieldRemoveWidget)(field.get(), widget.get());
    }
  }
}

}  // namespace sign
