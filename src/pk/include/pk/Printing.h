// Printing: the print info (paper, orientation, scale, margins, copies,
// pages, printer), the print operation that paginates a view onto the pages
// of a PDF file (printed through CUPS or kept as the file), the print panel
// and the page-layout panel.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "notice-hub/ObjectModel.h"
#include "pk/Api.h"
#include "pk/Geometry.h"

namespace pk {

class View;
class Window;

enum class PaperOrientation { Portrait = 0, Landscape = 1 };

class PK_API PrintInfo : public ui::Object {
 public:
  // Letter, portrait, scale 1, margins 72 left and right and 90 top and
  // bottom, one copy, all pages, saved to a file.
  static ui::Ref<PrintInfo> Create();
  // The application's print info (made on first use).
  static PrintInfo* SharedPrintInfo();
  static void SetSharedPrintInfo(PrintInfo* info);
  // An independent copy.
  ui::Ref<PrintInfo> Copy() const;
  // Takes every value of other.
  void SetValuesFrom(const PrintInfo& other);

  // "Letter", "A4", … ; a known name also sets the size. A size that does
  // not match a known paper makes the name empty.
  const std::string& PaperName() const { return paperName_; }
  bool SetPaperName(const std::string& name);
  // In points, as oriented: landscape has the longer side across.
  Size PaperSize() const;
  // Refused (false, nothing changed) unless both sides are finite and above 0.
  bool SetPaperSize(Size size);
  PaperOrientation Orientation() const { return orientation_; }
  void SetOrientation(PaperOrientation o) { orientation_ = o; }
  // Refused unless finite and above 0.
  double ScalingFactor() const { return scale_; }
  bool SetScalingFactor(double scale);
  double LeftMargin() const { return left_; }
  double RightMargin() const { return right_; }
  double TopMargin() const { return top_; }
  double BottomMargin() const { return bottom_; }
  // Each refused unless finite and not negative.
  bool SetLeftMargin(double m);
  bool SetRightMargin(double m);
  bool SetTopMargin(double m);
  bool SetBottomMargin(double m);
  // The paper less its margins, in page coordinates (origin bottom left).
  Rect ImageablePageBounds() const;
  // At least 1.
  int Copies() const { return copies_; }
  void SetCopies(int copies) { copies_ = copies < 1 ? 1 : copies; }
  // Pages counted from 1; first 1 and last 0 mean every page.
  int FirstPage() const { return first_; }
  int LastPage() const { return last_; }
  void SetPageRange(int first, int last);
  bool PrintsAllPages() const { return first_ <= 1 && last_ == 0; }
  // A CUPS queue; empty means the job is saved to SavePath().
  const std::string& PrinterName() const { return printer_; }
  void SetPrinterName(const std::string& name) { printer_ = name; }
  const std::string& SavePath() const { return savePath_; }
  void SetSavePath(const std::string& path) { savePath_ = path; }

  // The size of a known paper name, portrait; false for an unknown one.
  static bool PaperSizeForName(const std::string& name, Size* size);

 protected:
  PrintInfo() = default;

 private:
  std::string paperName_ = "Letter";
  Size paper_{612, 792};
  PaperOrientation orientation_ = PaperOrientation::Portrait;
  double scale_ = 1;
  double left_ = 72, right_ = 72, top_ = 90, bottom_ = 90;
  int copies_ = 1;
  int first_ = 1, last_ = 0;
  std::string printer_;
  std::string savePath_;
};

// What a view that prints may add to its drawing: its own pages. Without
// it, or when KnowsPageRange answers false, the view's bounds are cut into
// pages of the paper's imageable size (divided by the scale), rows from the
// top, each row left to right.
class PK_API Printable {
 public:
  virtual ~Printable();
  // Pages counted from 1: range->location is the first, range->length the count.
  virtual bool KnowsPageRange(Range* range);
  // The part of the view (bounds coordinates) that page n shows.
  virtual Rect RectForPage(int page);
};

// Print panel option bits.
inline constexpr unsigned kPrintPanelShowsCopies = 0x01;
inline constexpr unsigned kPrintPanelShowsPageRange = 0x02;
inline constexpr unsigned kPrintPanelShowsPaperSize = 0x04;
inline constexpr unsigned kPrintPanelShowsOrientation = 0x08;
inline constexpr unsigned kPrintPanelShowsScaling = 0x10;
inline constexpr unsigned kPrintPanelShowsPrintSelection = 0x20;
inline constexpr unsigned kPrintPanelShowsPageSetupAccessory = 0x100;
inline constexpr unsigned kPrintPanelShowsPreview = 0x20000;

// The panel answers these from its runs.
inline constexpr int kPrintPanelOK = 1;
inline constexpr int kPrintPanelCancel = 0;

class PK_API PrintPanel : public ui::Object {
 public:
  static ui::Ref<PrintPanel> Create();
  // Options the panel shows. The preview option is accepted but the panel
  // shows no preview.
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options) { options_ = options; }
  // Shows the desktop's print dialog (printers and a PDF file, a tab for
  // the scale) for info and answers kPrintPanelOK, with the choices in
  // info, or kPrintPanelCancel, info untouched. Main thread only.
  int RunModalWithPrintInfo(PrintInfo* info);
  // While shown: the choices being made (copied into the run's info on OK).
  PrintInfo* Choices() const { return choices_.get(); }
  // As the dialog's buttons.
  void Ok();
  void Cancel();
  bool IsVisible() const { return running_; }

  // Called once each time a print or page-layout panel shows, on the main
  // thread, inside its run. Answers an id for RemoveShowHook.
  static int AddShowHook(std::function<void(PrintPanel*)> hook);
  static void RemoveShowHook(int id);

  struct Impl;

 protected:
  PrintPanel();
  ~PrintPanel() override;

 private:
  friend class PageLayout;
  friend class PrintOperation;
  // sheetOn: the window the panel stands on as its sheet (null: application-modal);
  // applicationModal keeps every window from input while it stands on sheetOn.
  int Run(PrintInfo* info, bool pageLayout, Window* sheetOn = nullptr, bool applicationModal = false);
  void Finish(int code, bool fromDialog);
  unsigned options_ = kPrintPanelShowsCopies | kPrintPanelShowsPageRange;
  ui::Ref<PrintInfo> choices_;
  bool running_ = false;
  bool done_ = false;
  int code_ = kPrintPanelCancel;
  std::unique_ptr<Impl> impl_;
};

// The page-layout panel: paper and orientation.
class PK_API PageLayout : public ui::Object {
 public:
  static ui::Ref<PageLayout> Create();
  // Into info (the shared print info when null); kPrintPanelOK or Cancel.
  int RunModalWithPrintInfo(PrintInfo* info = nullptr);
  // The same, modal for the application and transient for the window (none
  // when null or closed).
  int RunModalWithPrintInfoOverWindow(PrintInfo* info, Window* transientFor);
  // The panel while it runs (its show hooks see it too).
  PrintPanel* Panel() const { return panel_.get(); }

 private:
  PageLayout() = default;
  ui::Ref<PrintPanel> panel_;
};

class PK_API PrintOperation : public ui::Object {
 public:
  // The view prints with info (a copy of the shared print info when null).
  static ui::Ref<PrintOperation> PrintOperationWithView(View* view, PrintInfo* info = nullptr);
  // The operation drawing on the calling thread now, else null.
  static PrintOperation* CurrentOperation();

  PrintInfo* GetPrintInfo() const { return info_.get(); }
  void SetPrintInfo(PrintInfo* info);
  View* GetView() const { return view_.get(); }
  bool ShowsPrintPanel() const { return showsPanel_; }
  void SetShowsPrintPanel(bool on) { showsPanel_ = on; }
  PrintPanel* GetPrintPanel();
  void SetPrintPanel(PrintPanel* panel);
  bool CanSpawnSeparateThread() const { return spawn_; }
  void SetCanSpawnSeparateThread(bool on) { spawn_ = on; }
  const std::string& JobTitle() const { return title_; }
  void SetJobTitle(const std::string& title) { title_ = title; }

  // Prints now and answers whether the job was made; main thread only.
  bool RunOperation();
  // As a sheet on window: the panel (when shown) and the job; didRun runs
  // once on the main thread with whether the job was made. With a separate
  // thread allowed, pages are drawn on it while the main loop runs.
  void RunOperationModalForWindow(Window* window, std::function<void(PrintOperation*, bool)> didRun);
  // The same, the end sent to delegate as didRun with the operation (an
  // object), whether the job was made (a bool) and contextInfo (a void*):
  // "printOperationDidRun:success:contextInfo:", types "v@:@B^v".
  void RunOperationModalForWindow(Window* window, ui::Object* delegate, const ui::Selector& didRun, void* contextInfo);
  // Lets go of what the finished operation holds.
  void CleanUpOperation();
  // The page being drawn (from 1), 0 outside a job; any thread may ask.
  int CurrentPage() const { return currentPage_.load(); }
  // Why the last run failed ("" after a success).
  const std::string& Error() const { return error_; }
  // The CUPS job id of the last job sent to a printer.
  int JobId() const { return jobId_; }

 protected:
  PrintOperation() = default;
  ~PrintOperation() override;

 private:
  bool ShowPanel(Window* sheetOn = nullptr);
  bool PrintPages();
  bool Deliver(const std::string& pdf);
  ui::Ref<View> view_;
  ui::Ref<PrintInfo> info_;
  ui::Ref<PrintPanel> panel_;
  bool showsPanel_ = true;
  bool spawn_ = false;
  bool running_ = false;
  std::string title_;
  std::atomic<int> currentPage_{0};
  std::string error_;
  int jobId_ = 0;
};

}  // namespace pk
