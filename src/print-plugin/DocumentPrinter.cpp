// The printer of one window: each run builds a print operation around a
// page view and runs it as a sheet on the window; the print settings of a
// finished run are kept for the next one, with the shared paper,
// orientation and scale.
#include <any>

#include "pk/Window.h"
#include "print-plugin/Printing.h"

namespace UI {

namespace {

// What the operation calls when it has run.
constexpr const char* kDidRunSelector = "_printOperationDidRun:success:contextInfo:";

}  // namespace

DocumentPrinterImpl::DocumentPrinterImpl(std::shared_ptr<DocumentPrinterContext> context)
    : context_(std::move(context)) {}

DocumentPrinterImpl::~DocumentPrinterImpl() { ResetPrintSettings(nullptr); }

// Returns a counted reference taken under the lock, so the settings stay alive for the caller even
// if they are replaced meanwhile.
ui::Ref<pk::PrintInfo> DocumentPrinterImpl::KeptPrintSettings() {
  std::lock_guard<std::mutex> hold(lock_);
  return kept_;
}

// Replaces the kept settings with a copy of the operation's, or clears them when there is no
// operation or it has no print info. Takes lock_, so it must not be called with that lock held.
void DocumentPrinterImpl::ResetPrintSettings(pk::PrintOperation* operation) {
  std::lock_guard<std::mutex> hold(lock_);
  pk::PrintInfo* own = operation ? operation->GetPrintInfo() : nullptr;
  if (!own) {
    kept_ = nullptr;
    return;
  }
  // Working on a copy keeps the zeroed margins and shared values out of the operation's own print
  // info.
  ui::Ref<pk::PrintInfo> copy = own->Copy();
  copy->SetLeftMargin(0);
  copy->SetRightMargin(0);
  copy->SetTopMargin(0);
  copy->SetBottomMargin(0);
  const pk::PrintInfo* shared = pk::PrintInfo::SharedPrintInfo();
  // A shared size that is refused (none, not a number) leaves the run's own.
  copy->SetPaperSize(shared->PaperSize());
  if (!shared->PaperName().empty()) copy->SetPaperName(shared->PaperName());
  copy->SetOrientation(shared->Orientation());
  copy->SetScalingFactor(shared->ScalingFactor());
  kept_ = copy;
}

// Returns null when the view or the operation cannot be made, for instance because the document is
// gone. On the first run nothing is kept yet, so the new operation's own print info seeds the
// settings; later runs start from those of the run before.
ui::Ref<pk::PrintOperation> DocumentPrinterImpl::BuildOperation() {
  ui::Ref<pk::PrintOperation> operation;
  {
    // This lock ends with the block because KeptPrintSettings and ResetPrintSettings take the same
    // non-recursive mutex; holding it across those calls would deadlock.
    std::lock_guard<std::mutex> hold(lock_);
    auto settings = std::make_shared<Print::Settings>();
    settings->position = &Print::_Stub::_GetPosition;
    settings->autoRotate = &Print::_Stub::_GetAutoRotate;
    settings->filling = &Print::_Stub::_GetFilling;
    // The drawing flags are one byte, so higher bits of the context's flags are cut off: 0x103
    // becomes 0x03.
    settings->drawFlags = uint8_t(context_->flags.load() & 0xFF);
    ui::Ref<::PrintPageView> view = ::PrintPageView::initWithDocumentWeak(context_->document, settings);
    if (!view) return {};
    operation = pk::PrintOperation::PrintOperationWithView(view.get());
    if (!operation) return {};
  }
  if (!KeptPrintSettings()) ResetPrintSettings(operation.get());
  ui::Ref<pk::PrintInfo> kept = KeptPrintSettings();
  // An operation without print info cannot seed any settings; it is returned as built, without the
  // panel options below.
  if (!kept) return operation;
  std::lock_guard<std::mutex> hold(lock_);
  operation->GetPrintPanel()->SetOptions(kPrintPanelOptions);
  // The operation prints with a copy, so that a cancelled panel leaves the
  // kept settings as they were.
  operation->SetPrintInfo(kept->Copy().get());
  operation->SetShowsPrintPanel(true);
  operation->SetCanSpawnSeparateThread(true);
  return operation;
}

}  // namespace UI

// ---- DocumentPrinter ----

const ui::Class* DocumentPrinter::PrinterClass() {
  // Built once and kept for the life of the process. The selectors let the print operation call
  // back by name; the second handler unpacks its arguments and forwards them to the typed method.
  static const ui::Class* const cls = new ui::Class(
      "DocumentPrinter", ui::Object::RootClass(),
      {{ui::Selector("startPrinting"), "v@:",
        [](ui::Object* self, ui::Invocation&) { static_cast<DocumentPrinter*>(self)->startPrinting(); }},
       {ui::Selector(UI::kDidRunSelector), "v@:@B^v", [](ui::Object* self, ui::Invocation& invocation) {
          pk::PrintOperation* operation = nullptr;
          bool success = false;
          void* contextInfo = nullptr;
          // Arguments 0 and 1 are the receiver and the selector, so the callback's own start at 2.
          // The pointer form of any_cast yields null on another type, which leaves the defaults
          // above instead of throwing.
          if (const auto* o = std::any_cast<ui::Object*>(&invocation.GetArgument(2)))
            operation = dynamic_cast<pk::PrintOperation*>(*o);
          if (const auto* b = std::any_cast<bool>(&invocation.GetArgument(3))) success = *b;
          if (const auto* c = std::any_cast<void*>(&invocation.GetArgument(4))) contextInfo = *c;
          static_cast<DocumentPrinter*>(self)->_printOperationDidRun(operation, success, contextInfo);
        }}});
  return cls;
}

DocumentPrinter::DocumentPrinter() : ui::Object(PrinterClass()) {}
DocumentPrinter::~DocumentPrinter() = default;

ui::Ref<DocumentPrinter> DocumentPrinter::init(const std::shared_ptr<UI::DocumentPrinterContext>& context) {
  if (!context) return {};
  auto printer = ui::Ref<DocumentPrinter>::Adopt(new DocumentPrinter());
  printer->impl_ = std::make_unique<UI::DocumentPrinterImpl>(context);
  return printer;
}

// Does nothing while a run is in progress, or when the context gives no window. The running flag
// is still false if no operation could be built, so a later attempt is possible.
void DocumentPrinter::startPrinting() {
  if (!impl_ || impl_->running) return;
  const auto& context = impl_->Context();
  if (!context || !context->window) return;
  pk::Window* window = context->window();
  if (!window) return;
  ui::Ref<pk::PrintOperation> operation = impl_->BuildOperation();
  if (!operation) return;
  // Set before the call because the completion callback clears it; set afterwards, it would
  // overwrite a completion that arrived during the call and block later runs.
  impl_->running = true;
  operation->RunOperationModalForWindow(window, this, ui::Selector(UI::kDidRunSelector), nullptr);
}

// The print info is read before CleanUpOperation is called on its operation. A null operation
// clears the kept settings, so the next run seeds them again.
void DocumentPrinter::_printOperationDidRun(pk::PrintOperation* operation, bool, void*) {
  if (impl_) {
    impl_->running = false;
    impl_->ResetPrintSettings(operation);
  }
  if (operation) operation->CleanUpOperation();
}

// Detach passes the reference to the caller, who must end it with ReleaseDocumentPrinter. A null
// context gives a null printer.
DocumentPrinter* CreateDocumentPrinter(const std::shared_ptr<UI::DocumentPrinterContext>& context) {
  return DocumentPrinter::init(context).Detach();
}

void ReleaseDocumentPrinter(DocumentPrinter*& printer) {
  if (printer) printer->Release();
  printer = nullptr;
}
