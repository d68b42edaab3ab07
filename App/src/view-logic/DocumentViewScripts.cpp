#include "DocumentViewImpl.h"

namespace document_view {

void BLDocumentViewImpl::ExecuteDocumentOpenAction() {
  _PDDocRec* doc = nullptr;
  document_->GetPDDoc(&doc);
  if (!doc) return;
  _PDDestRec* rawDest = nullptr;
  const auto getDest = Doc<PDDocGetOpenDestination_Proc>(PDDocGetOpenDestination_Slot);
  if (getDest && getDest(doc, &rawDest) == 0 && rawDest) {
    const ZUVI::_Detail::WrapperBase<_PDDestRec*, ZUVI::_Detail::PDDestinationTraits> dest(rawDest, true);
    GoToDestination(rawDest);
    return;
  }
  _PDActionRec* rawAction = nullptr;
  const auto getAction = Doc<PDDocGetOpenAction_Proc>(PDDocGetOpenAction_Slot);
  if (!getAction || getAction(doc, &rawAction) != 0 || !rawAction) return;
  const ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits> action(rawAction, true);
  auto service = ServiceAs<BLPDActionService>(A().actionService);
  if (!service) return;
  const Ptr<BLDocumentView> self(this);
  service->Execute(self.get(), rawAction);
}

// The script side reaches this view through two internal fields while the
// document's scripts run; they carry no reference.
void BLDocumentViewImpl::SetupJSContext() {
  JSContext* rawContext = nullptr;
  document_->GetJavaScriptContext(&rawContext);
  auto context = Adopt(rawContext);
  if (!context) return;
  WithScriptObjects(context, [this](const Ptr<JSObject>& prototype, const Ptr<JSObject>& app) {
    if (prototype) prototype->SetInternalField(kPrototypeViewField, static_cast<BLDocumentView*>(this));
    if (app) app->SetInternalField(kAppViewField, static_cast<BLDocumentView*>(this));
  });
  scriptsSetUp_ = true;
}

// The document and its script context outlive the view (a second window,
// a closed one): fields that still hold this view are cleared, so that a
// later script never reaches freed memory.
void BLDocumentViewImpl::ForgetScripts() noexcept {
  if (!scriptsSetUp_ || !document_) return;
  try {
    JSContext* rawContext = nullptr;
    document_->GetJavaScriptContext(&rawContext);
    auto context = Adopt(rawContext);
    if (!context) return;
    void* const self = static_cast<BLDocumentView*>(this);
    WithScriptObjects(context, [self](const Ptr<JSObject>& prototype, const Ptr<JSObject>& app) {
      auto clear = [self](const Ptr<JSObject>& object, int field) {
        if (!object) return;
        void* held = nullptr;
        if (object->GetInternalField(field, &held) == SOResult::kOk && held == self)
          object->SetInternalField(field, nullptr);
      };
      clear(prototype, kPrototypeViewField);
      clear(app, kAppViewField);
    });
  } catch (...) {
    // A destructor lets nothing out; the fields then stay as they are.
  }
}

}  // namespace document_view
