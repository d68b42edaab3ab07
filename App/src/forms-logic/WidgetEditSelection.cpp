/*
 * Puts form widgets under editing in a document view and carries them through the clipboard as a
 * string of bytes. Selecting builds one shared edit object from the document, page, widget and
 * optional snap data, then hands it to the view under an atom whose text must stay equal to the
 * name registered below. Copying and pasting pass the document's model to the widget clipboard.
 */
#include "WidgetEditSelection.h"

#include <algorithm>
#include <string>

#include "WidgetClipboard.h"
#include "bl/AnnotEditService.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"

// The annotation edit selection, under the name the widget factory asks for.
ORLO_AUTOREG_SELECTION(AnnotEditSelection, "WidgetEdit");

namespace {

using forms::Ptr;

constexpr unsigned kNoPage = 0xFFFFFFFFu;

// Looked up once, during static initialisation. The variable starts as no atom, so a lookup that
// writes nothing leaves that value.
const uint32_t kWidgetEditAtom = [] {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString("WidgetEdit", &atom);
  return atom;
}();

// Attach takes over the reference that GetDocument hands out and adds none of its own. A view that
// gives no document yields an empty pointer, which the callers test.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

_PDDocRec* ModelOf(const Ptr<BLDocument>& document) {
  _PDDocRec* model = nullptr;
  document->GetPDDoc(&model);
  return model;
}

}  // namespace

int32_t WidgetEditSelectFactory::Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight,
                                        BLInputHandler** tool) {
  if (!view || !annot || page == kNoPage) return SOResult::kInvalidArgument;
  auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  // Without the edit service the widget is still selected; it then snaps
  // to nothing.
  Ptr<BLSnapData> snap;
  if (const auto hub = SP::GetServiceAs<BLService>("BLService")) {
    EditCoreService* rawEdit = nullptr;
    hub->GetEditService(&rawEdit);
    if (const auto edit = Ptr<EditCoreService>::Attach(rawEdit)) {
      BLSnapData* rawSnap = nullptr;
      edit->CollectAnnotSnapData(view, page, annot, &rawSnap);
      snap = Ptr<BLSnapData>::Attach(rawSnap);
    }
  }
  // The selection and the tool each copy this pointer during the call.
  auto object = std::make_shared<forms::WidgetEditObject>(std::move(document), page, forms::AnnotHolder(annot, false),
                                                          std::move(snap));
  if (highlight)
    view->SetHighlightNamed(kWidgetEditAtom, &object);
  else
    view->SetSelectionAndTool(kWidgetEditAtom, &object, tool);
  return SOResult::kOk;
}

int32_t WidgetEditSelectFactory::CopyAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec* annot,
                                           BLAnnotClipboardData** out) {
  if (!view || !annot || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  std::string bytes;
  if (!forms::WidgetClipboard::Copy(ModelOf(document), forms::AnnotHolder(annot, false), &bytes))
    return kWidgetNotCopied;
  const auto service = SP::GetServiceAs<BLAnnotEditService>("BLAnnotEditService");
  BLAnnotClipboardData* raw = nullptr;
  if (service) service->CreateAnnotClipboardData(&raw);
  auto data = Ptr<BLAnnotClipboardData>::Attach(raw);
  if (!data) return SOResult::kFailed;
  data->Set(bytes.data(), bytes.size());
  *out = data.Detach();
  return SOResult::kOk;
}

int32_t WidgetEditSelectFactory::PasteAnnot(BLDocumentView* view, unsigned page, BLAnnotClipboardData* data,
                                            _PDAnnotRec** out) {
  if (!view || !data || !out || page == kNoPage) return SOResult::kInvalidArgument;
  const auto document = DocumentOf(view);
  if (!document) return SOResult::kFailed;
  unsigned long size = 0;
  data->Get(nullptr, 0, &size);
  std::string bytes(size, '\0');
  if (size) data->Get(bytes.data(), size, &size);
  // The second call may report another size. Taking the smaller one, say 80 when 100 bytes were
  // announced and 80 came, drops the unused tail and keeps the string from growing.
  bytes.resize(std::min<size_t>(size, bytes.size()));
  // Bytes that make no widget still end in kOk, with a null *out. The holder lets go of its widget
  // on return, so the caller gets a reference acquired for it.
  forms::AnnotHolder made = forms::WidgetClipboard::Paste(ModelOf(document), bytes);
  *out = made.get() ? ZUVI_DOC(PDAnnotAcquire)(made.get()) : nullptr;
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory> CreateWidgetEditSelectFactory() {
  auto made = WidgetEditSelectFactory::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLAnnotEditSelectFactory>::Attach(
      static_cast<BLAnnotEditSelectFactory*>(made.Detach()));
}
