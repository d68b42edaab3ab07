// Printing of a main window's document: the window command, the printer it
// owns (a print operation around a page view, run as a sheet on the window,
// its settings kept between runs), the page view that paginates, fits and
// centres the document's pages on the paper, and the registration of the
// command, its File-menu item and its toolbar button.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "graphics/internal/RenderService.h"
#include "pdview/PageRenderService.h"
#include "pk/Printing.h"
#include "pk/View.h"
#include "service-common/service_object.h"
#include "ui-command-base/CommandBase.h"

struct IUiBridge;

namespace pk {
class Window;
}  // namespace pk

namespace UI {

// Results of the registration.
inline constexpr int32_t kPrintRegistered = 0;
inline constexpr int32_t kPrintNoBridge = 2;
inline constexpr int32_t kPrintNoPageSetupItem = 8;

// The draw flags the printer starts with, and what the view state adds.
inline constexpr uint32_t kPrintFlagsInitial = 1;
inline constexpr uint32_t kPrintFlagViewState1 = 8;
inline constexpr uint32_t kPrintFlagViewState2 = 16;

// The print panel's options: copies, page range, paper size, orientation,
// scaling, print selection and preview.
inline constexpr unsigned kPrintPanelOptions = 0x2003F;

// Shared between the command and its printer.
struct DocumentPrinterContext {
  SODetails::ServiceObjectWeakReference document;
  // Read by the print thread while the main thread may add view-state bits.
  std::atomic<uint32_t> flags{kPrintFlagsInitial};
  // The window the sheet stands on; null when there is none.
  std::function<pk::Window*()> window;
};

namespace Print {

// 1 leaves the page at the paper's origin; any other value centres it.
enum Position : int32_t { kPositionOrigin = 1, kPositionCentre = 8 };
// 0 shrinks only pages larger than the paper, 1 fits every page; any other
// value draws nothing.
enum Filling : int32_t { kFillingShrinkLarger = 0, kFillingFitAll = 1 };

struct Settings {
  std::function<Position()> position;
  std::function<bool()> autoRotate;
  std::function<Filling()> filling;
  uint8_t drawFlags = 0;
};

namespace _Stub {
Position _GetPosition();
bool _GetAutoRotate();
Filling _GetFilling();
}  // namespace _Stub

}  // namespace Print

// What the page view draws with; its services, target and render context
// are fetched on first use.
class PrintPageView {
 public:
  static constexpr uint32_t kTag = 0x56505050;  // "PPPV" in memory order
  static constexpr uint32_t kUnknownCount = 0xFFFFFFFFu;

  // Empty unless the settings and the view are present and the document
  // is alive.
  static std::unique_ptr<PrintPageView> CreateInstance(std::shared_ptr<Print::Settings> settings, pk::View* view,
                                                       const SODetails::ServiceObjectWeakReference& document);
  ~PrintPageView();
  PrintPageView(const PrintPageView&) = delete;
  PrintPageView& operator=(const PrintPageView&) = delete;

  // The cached count; kUnknownCount while it cannot be read.
  uint32_t GetNumPages();
  // The current operation's paper less 40 points each way (zero without an
  // operation); drops the render target, since the frame changes.
  pk::Size CurrentPaperSize();
  // Draws the operation's current page; a failure leaves the page blank.
  void Draw();
  bool IsDrawing() const { return drawing_.load(); }
  const Print::Settings* GetSettings() const { return settings_.get(); }
  // The drawing service's cancel callback: the view's cancel flag, false
  // for anything that is not a live view.
  static bool _Cancel(void* view);

 private:
  PrintPageView(std::shared_ptr<Print::Settings> settings, pk::View* view,
                const SODetails::ServiceObjectWeakReference& document);
  // One page, zero-based.
  void _DrawPage(uint32_t index);
  // One pass; true when a page was drawn.
  bool _DrawPass(uint32_t index);
  void _CompleteRenderTarget();

  uint32_t tag_ = kTag;
  std::shared_ptr<Print::Settings> settings_;
  pk::View* view_;
  SODetails::ServiceObjectWeakReference document_;
  std::atomic<bool> drawing_{false};
  std::atomic<bool> cancel_{false};
  uint32_t pageCount_ = kUnknownCount;
  SODetails::BasicServiceObjectPtr<RenderService> renderService_;
  SODetails::BasicServiceObjectPtr<GRenderTarget> renderTarget_;
  SODetails::BasicServiceObjectPtr<BLDrawingService> drawingService_;
  SODetails::BasicServiceObjectPtr<PageRenderContext> renderContext_;
};

class DocumentPrinterImpl {
 public:
  explicit DocumentPrinterImpl(std::shared_ptr<DocumentPrinterContext> context);
  ~DocumentPrinterImpl();
  // The operation for this run, configured; null when none can be made.
  ui::Ref<pk::PrintOperation> BuildOperation();
  // Keeps a copy of the operation's print info with no margins and the
  // shared paper, orientation and scale; drops the kept one without.
  void ResetPrintSettings(pk::PrintOperation* operation);
  ui::Ref<pk::PrintInfo> KeptPrintSettings();
  const std::shared_ptr<DocumentPrinterContext>& Context() const { return context_; }
  // One run at a time: Print chosen again while its sheet is up does nothing.
  bool running = false;

 private:
  std::shared_ptr<DocumentPrinterContext> context_;
  ui::Ref<pk::PrintInfo> kept_;
  std::mutex lock_;
};

}  // namespace UI

// What the command needs of its printer.
class DocumentPrinterProtocol {
 public:
  virtual ~DocumentPrinterProtocol() = default;
  virtual void startPrinting() = 0;
};

class DocumentPrinter : public ui::Object, public DocumentPrinterProtocol {
 public:
  static const ui::Class* PrinterClass();
  // Null for an empty context.
  static ui::Ref<DocumentPrinter> init(const std::shared_ptr<UI::DocumentPrinterContext>& context);
  void startPrinting() override;
  void _printOperationDidRun(pk::PrintOperation* operation, bool success, void* contextInfo);
  UI::DocumentPrinterImpl* Impl() const { return impl_.get(); }

 private:
  DocumentPrinter();
  ~DocumentPrinter() override;
  std::unique_ptr<UI::DocumentPrinterImpl> impl_;
};

// The page view of one print operation.
class PrintPageView : public pk::View, public pk::Printable {
 public:
  static ui::Ref<PrintPageView> initWithDocumentWeak(const SODetails::ServiceObjectWeakReference& document,
                                                      std::shared_ptr<UI::Print::Settings> settings);
  bool KnowsPageRange(pk::Range* range) override;
  pk::Rect RectForPage(int page) override;
  void DrawRect(const pk::Rect& dirty) override;
  UI::PrintPageView* Impl() const { return view_.get(); }

 private:
  PrintPageView();
  std::unique_ptr<UI::PrintPageView> view_;
};

class CommandPrintDocument : public UI::CommandBaseRespondToController {
 public:
  static const ui::Class* BaseClass();
  void Initialize() override;
  void Deinitialize() override;
  bool IsDominating() const override { return CommandBaseRespondToController::IsDominating(); }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override;
  void OnCommandExecutingFinished(UI::CommandMac*) override {}
  void onDocumentOpened(const SODetails::ServiceObjectWeakReference* document) override;
  void onDocumentClosed() override;
  void OnViewStateChanged(uint32_t state) override;
  bool _checkIsPrintAllowedForDocument(const SODetails::ServiceObjectWeakReference* document) const;
  DocumentPrinter* Printer() const { return _documentPrinter; }
  const std::shared_ptr<UI::DocumentPrinterContext>& Context() const { return _documentPrinterContex; }

  using CommandBaseRespondToController::CommandBaseRespondToController;

 protected:
  ~CommandPrintDocument() override;

 private:
  void ReleasePrinter();
  DocumentPrinter* _documentPrinter = nullptr;
  std::shared_ptr<UI::DocumentPrinterContext> _documentPrinterContex;
};

const ui::Class* CommandPrintDocumentClass();

// The command class, the File-menu item after Page Setup and the toolbar
// button before the registry's last entry, through the bridge record.
int32_t RegisterUIPrintComponentsWith(IUiBridge* bridge);
// The module's exports.
#define PRINT_PLUGIN_EXPORT __attribute__((visibility("default")))
// The same through the application's bridge record.
PRINT_PLUGIN_EXPORT int32_t RegisterUIPrintComponents();
// A new printer, owned by the caller; null for an empty context.
PRINT_PLUGIN_EXPORT DocumentPrinter* CreateDocumentPrinter(const std::shared_ptr<UI::DocumentPrinterContext>& context);
// Releases the printer and clears the variable.
PRINT_PLUGIN_EXPORT void ReleaseDocumentPrinter(DocumentPrinter*& printer);
