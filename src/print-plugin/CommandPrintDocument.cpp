// The window's print command: enabled for a printable document, it owns the
// window's printer from the document's opening to its closing.
#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "pk/Window.h"
#include "print-plugin/Printing.h"
#include "ui/DocumentScrollView.h"

namespace {

// Documents of this kind are not printed.
constexpr const wchar_t* kRefusedExtension = L"wwf";
// The view-state bits that add to the draw flags.
constexpr uint32_t kViewStateBit1 = 1;
constexpr uint32_t kViewStateBit2 = 2;

// The size test comes first because std::equal reads as many characters from b as a has.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(wint_t(x)) == std::towlower(wint_t(y));
         });
}

}  // namespace

ORLO_COMMAND_CLASS(CommandPrintDocument, UI::CommandBaseRespondToController);

const ui::Class* CommandPrintDocument::BaseClass() { return CommandPrintDocumentClass(); }

CommandPrintDocument::~CommandPrintDocument() { ReleasePrinter(); }

// Starts from a clean state: a printer left from an earlier binding is dropped, and the command
// stays disabled until something enables it.
void CommandPrintDocument::Initialize() {
  CommandBaseRespondToController::Initialize();
  ReleasePrinter();
  SetIsEnabled(false);
}

void CommandPrintDocument::Deinitialize() {
  ReleasePrinter();
  CommandBaseRespondToController::Deinitialize();
}

// Can be called repeatedly, since ReleaseDocumentPrinter sets the pointer to null and resetting an
// empty context does nothing. The printer holds its own share of the context.
void CommandPrintDocument::ReleasePrinter() {
  ReleaseDocumentPrinter(_documentPrinter);
  _documentPrinterContex.reset();
}

// Refuses on positive evidence alone: a missing or dead document, a failing path query or an empty
// path all count as printable. For "Report.WWF" the extension loses its dot and matches the
// refused one regardless of case.
bool CommandPrintDocument::_checkIsPrintAllowedForDocument(const SODetails::ServiceObjectWeakReference* document) const {
  if (!document || !*document) return true;
  SODetails::BasicServiceObjectPtr<BLDocument> live;
  live = document->Lock();
  if (!live) return true;
  const wchar_t* path = nullptr;
  try {
    if (live->GetFilePath(&path) != 0) return true;
  } catch (const ServiceObjectException&) {
    return true;
  }
  if (!path || !*path) return true;
  std::wstring extension = std::filesystem::path(path).extension().wstring();
  if (!extension.empty() && extension.front() == L'.') extension.erase(0, 1);
  return !EqualsIgnoringCase(extension, kRefusedExtension);
}

// A refused document returns before the base class handler runs, so the base never learns of it. A
// context and printer that already exist are kept as they are.
void CommandPrintDocument::onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) {
  if (!_checkIsPrintAllowedForDocument(document)) return;
  CommandBaseRespondToController::onDocumentOpened(document);
  if (!_documentPrinterContex) {
    auto context = std::make_shared<UI::DocumentPrinterContext>();
    if (document) context->document = *document;
    context->flags = UI::kPrintFlagsInitial;
    // The controller outlives the command's binding, and the context goes
    // with the document; the getter asks it each time.
    ui::Ref<UI::PDFDocumentViewController> controller(pdfViewControllerProtocol());
    // The window is looked up at print time, not stored. A null result, from a missing controller
    // or view, makes startPrinting return without printing.
    context->window = [controller]() -> pk::Window* {
      if (!controller) return nullptr;
      UI::PDFDocumentScrollView* view = controller->getPDFDocumentView();
      return view ? view->GetWindow() : nullptr;
    };
    _documentPrinterContex = context;
  }
  // The factory hands over an owned reference as a raw pointer; ReleasePrinter gives it back.
  if (!_documentPrinter) _documentPrinter = CreateDocumentPrinter(_documentPrinterContex);
}

// Bits are added to the context's flags and not removed here. BuildOperation reads them when a run
// starts, so a change takes effect from the next run. Before a document is open there is no
// context and the state is ignored.
void CommandPrintDocument::OnViewStateChanged(uint32_t state) {
  if (!_documentPrinterContex) return;
  if (state & kViewStateBit1) _documentPrinterContex->flags |= UI::kPrintFlagViewState1;
  if (state & kViewStateBit2) _documentPrinterContex->flags |= UI::kPrintFlagViewState2;
}

ui::Ref<ui::Object> CommandPrintDocument::ExecuteCommandWithParam(void*) {
  if (_documentPrinter) _documentPrinter->startPrinting();
  return {};
}

// A disabled command skips both the base handler and the release; Deinitialize and the destructor
// release the printer in any case.
void CommandPrintDocument::onDocumentClosed() {
  if (!IsEnabled()) return;
  CommandBaseRespondToController::onDocumentClosed();
  ReleasePrinter();
}
