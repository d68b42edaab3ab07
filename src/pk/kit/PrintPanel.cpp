/*
 * Shows Qt's print or page setup dialog for a PrintInfo and brings the user's choices back into
 * it. Run copies the caller's info into choices_, loads that into a QPrinter with ToPrinter, opens
 * the dialog on the printer and turns the main run loop until Finish sets done_. When the dialog
 * itself was accepted, Finish reads the printer back with FromPrinter. Only after an OK does Run
 * write to the caller's info, so a cancelled panel leaves it as it was. PageLayout runs the same
 * panel in its paper-only form.
 */
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>
#include <map>

#include "KitInternal.h"
#include "pk/Foundation.h"
#include "pk/Printing.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"

namespace pk {

namespace {
std::map<int, std::function<void(PrintPanel*)>> gShowHooks;
int gNextHook = 1;

constexpr double kPercent = 100;
constexpr double kMinScalePercent = 1;
constexpr double kMaxScalePercent = 1000;

// Qt's paper ids for the names the print info knows.
const std::pair<QPageSize::PageSizeId, const char*> kQtPapers[] = {
    {QPageSize::Letter, "Letter"}, {QPageSize::Legal, "Legal"}, {QPageSize::Tabloid, "Tabloid"},
    {QPageSize::A3, "A3"},         {QPageSize::A4, "A4"},       {QPageSize::A5, "A5"},
    {QPageSize::B5, "B5"}};

void ToPrinter(const PrintInfo& info, QPrinter& printer) {
  if (!info.PrinterName().empty()) {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString::fromStdString(info.PrinterName()));
  } else {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(info.SavePath()));
  }
  QPageSize size;
  for (const auto& [id, name] : kQtPapers)
    if (info.PaperName() == name) size = QPageSize(id);
  if (!size.isValid()) {
    const Size s = info.PaperSize();
    // Given short side first, because the orientation is set apart below. PaperSize() already
    // turns a landscape sheet, so 792 by 612 has to go back to 612 by 792.
    size = QPageSize(QSizeF(std::min(s.width, s.height), std::max(s.width, s.height)), QPageSize::Point);
  }
  printer.setPageSize(size);
  printer.setPageOrientation(info.Orientation() == PaperOrientation::Landscape ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait);
  printer.setCopyCount(info.Copies());
  if (info.PrintsAllPages()) {
    printer.setPrintRange(QPrinter::AllPages);
  } else {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(info.FirstPage(), info.LastPage() == 0 ? info.FirstPage() : info.LastPage());
  }
}

void FromPrinter(const QPrinter& printer, PrintInfo& info, bool paperOnly) {
  const QPageLayout layout = printer.pageLayout();
  const QPageSize size = layout.pageSize();
  bool named = false;
  for (const auto& [id, name] : kQtPapers)
    if (size.id() == id) named = info.SetPaperName(name);
  // SetPaperSize works the orientation out from the sides, so this has to come before
  // SetOrientation, which puts in the one the dialog chose.
  if (!named) {
    const QSizeF pts = size.size(QPageSize::Point);
    info.SetPaperSize({pts.width(), pts.height()});
  }
  info.SetOrientation(layout.orientation() == QPageLayout::Landscape ? PaperOrientation::Landscape
                                                                     : PaperOrientation::Portrait);
  if (paperOnly) return;
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    info.SetPrinterName("");
    info.SetSavePath(printer.outputFileName().toStdString());
  } else {
    info.SetPrinterName(printer.printerName().toStdString());
  }
  info.SetCopies(printer.copyCount());
  // A last page of 0 stands for no upper limit, so 1 and 0 mean all pages.
  if (printer.printRange() == QPrinter::PageRange)
    info.SetPageRange(printer.fromPage(), printer.toPage());
  else
    info.SetPageRange(1, 0);
}
}  // namespace

struct PrintPanel::Impl {
  std::unique_ptr<QPrinter> printer;
  QPointer<QDialog> dialog;
  QPointer<QDoubleSpinBox> scale;
};

PrintPanel::PrintPanel() : impl_(std::make_unique<Impl>()) {}
PrintPanel::~PrintPanel() {
  if (impl_->dialog) delete impl_->dialog.data();
}

ui::Ref<PrintPanel> PrintPanel::Create() { return ui::Ref<PrintPanel>::Adopt(new PrintPanel()); }

int PrintPanel::AddShowHook(std::function<void(PrintPanel*)> hook) {
  const int id = gNextHook++;
  gShowHooks[id] = std::move(hook);
  return id;
}
void PrintPanel::RemoveShowHook(int id) { gShowHooks.erase(id); }

int PrintPanel::RunModalWithPrintInfo(PrintInfo* info) { return Run(info, false); }

// Returns cancel at once off the main thread, without an info, or while a run is on. Otherwise it
// doesn't return until the user or code ends the run, as it turns the run loop itself.
int PrintPanel::Run(PrintInfo* info, bool pageLayout, Window* sheetOn, bool applicationModal) {
  if (!IsMainThread()) {
    Log("a print panel run off the main thread is refused");
    return kPrintPanelCancel;
  }
  if (!info || running_) return kPrintPanelCancel;
  ui::Ref<PrintPanel> hold(this);
  ui::Ref<PrintInfo> target(info);
  choices_ = info->Copy();
  running_ = true;
  done_ = false;
  code_ = kPrintPanelCancel;

  impl_->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  ToPrinter(*choices_, *impl_->printer);
  QDialog* dialog = nullptr;
  if (pageLayout) {
    // The page setup works on the desktop's printers, not on a PDF file.
    impl_->printer->setOutputFormat(QPrinter::NativeFormat);
    dialog = new QPageSetupDialog(impl_->printer.get());
    dialog->setWindowTitle(QStringLiteral("Page Setup"));
  } else {
    auto* print = new QPrintDialog(impl_->printer.get());
    print->setWindowTitle(QStringLiteral("Print"));
    QAbstractPrintDialog::PrintDialogOptions o = QAbstractPrintDialog::PrintToFile;
    if (options_ & kPrintPanelShowsPageRange) o |= QAbstractPrintDialog::PrintPageRange;
    if (options_ & kPrintPanelShowsPrintSelection) o |= QAbstractPrintDialog::PrintSelection;
    if (options_ & kPrintPanelShowsCopies) o |= QAbstractPrintDialog::PrintCollateCopies;
    // Qt has one switch for paper size and orientation together, so either of the two options
    // turns it on.
    if (options_ & (kPrintPanelShowsPaperSize | kPrintPanelShowsOrientation)) o |= QAbstractPrintDialog::PrintShowPageSize;
    print->setOptions(o);
    print->setMinMax(1, std::numeric_limits<int>::max());
    if (options_ & kPrintPanelShowsScaling) {
      // The scale on a tab of its own.
      auto* tab = new QWidget();
      tab->setWindowTitle(QStringLiteral("Scale"));
      auto* form = new QFormLayout(tab);
      auto* spin = new QDoubleSpinBox(tab);
      spin->setObjectName(QStringLiteral("pk-print-scale"));
      spin->setRange(kMinScalePercent, kMaxScalePercent);
      spin->setSuffix(QStringLiteral(" %"));
      // Shown in percent: a factor of 0.5 reads 50, and Finish divides by the same constant on the
      // way back.
      spin->setValue(choices_->ScalingFactor() * kPercent);
      form->addRow(QStringLiteral("Scale:"), spin);
      impl_->scale = spin;
      print->setOptionTabs({tab});
    }
    dialog = print;
  }
  impl_->dialog = dialog;
  // A closed window, or one without a host widget, can't carry a sheet. The panel then blocks the
  // whole application instead.
  ui::Ref<Window> parent(sheetOn && !sheetOn->IsClosed() && sheetOn->Host() ? sheetOn : nullptr);
  if (parent) {
    // Standing on its window, which alone it keeps from input.
    dialog->setParent(parent->Host(), dialog->windowFlags());
    dialog->setWindowModality(applicationModal ? Qt::ApplicationModal : Qt::WindowModal);
  } else {
    dialog->setWindowModality(Qt::ApplicationModal);
  }
  QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) {
    Finish(result == QDialog::Accepted ? kPrintPanelOK : kPrintPanelCancel, true);
  });
  dialog->open();
  // The hooks run inside the run, once the panel shows.
  PostToMainThread([this, hold] {
    if (!running_ || done_) return;
    const auto hooks = gShowHooks;
    for (const auto& [id, hook] : hooks)
      if (hook && running_ && !done_) hook(this);
  });
  while (!done_) RunLoop::Main().Run(kModalPanelMode);
  if (impl_->dialog) {
    // After Ok() or Cancel() from code the dialog is still up, so its signal is cut before it is
    // taken down.
    impl_->dialog->disconnect(impl_->dialog.data(), &QDialog::finished, nullptr, nullptr);
    impl_->dialog->hide();
    impl_->dialog->deleteLater();
  }
  impl_->dialog = nullptr;
  if (code_ == kPrintPanelOK) {
    if (pageLayout) {
      // Only what the page-layout panel sets.
      const Size s = choices_->PaperSize();
      // A custom size has no name, so SetPaperName fails and the size is set instead. The
      // orientation follows, since SetPaperSize changes it.
      if (!target->SetPaperName(choices_->PaperName())) target->SetPaperSize(s);
      target->SetOrientation(choices_->Orientation());
    } else {
      target->SetValuesFrom(*choices_);
    }
  }
  impl_->printer.reset();
  running_ = false;
  return code_;
}

// Only a dialog that was accepted has its printer read back. Ok() from code passes false, and
// choices_ is then taken as it stands.
void PrintPanel::Finish(int code, bool fromDialog) {
  if (!running_ || done_) return;
  if (fromDialog && code == kPrintPanelOK && impl_->printer) {
    // The page setup dialog isn't a QPrintDialog, so the cast gives null and only paper and
    // orientation are read.
    const bool paperOnly = !qobject_cast<QPrintDialog*>(impl_->dialog.data());
    FromPrinter(*impl_->printer, *choices_, paperOnly);
    if (impl_->scale) choices_->SetScalingFactor(impl_->scale->value() / kPercent);
  }
  // Set before the stop, as Run enters the loop again for as long as done_ is false. running_
  // stays set until the results are copied.
  done_ = true;
  code_ = code;
  RunLoop::Main().Stop();
}

void PrintPanel::Ok() { Finish(kPrintPanelOK, false); }
void PrintPanel::Cancel() { Finish(kPrintPanelCancel, false); }

// ---- Page layout ----

ui::Ref<PageLayout> PageLayout::Create() { return ui::Ref<PageLayout>::Adopt(new PageLayout()); }

int PageLayout::RunModalWithPrintInfo(PrintInfo* info) {
  panel_ = PrintPanel::Create();
  ui::Ref<PrintPanel> hold = panel_;
  const int code = panel_->Run(info ? info : PrintInfo::SharedPrintInfo(), true);
  panel_ = nullptr;
  return code;
}

int PageLayout::RunModalWithPrintInfoOverWindow(PrintInfo* info, Window* transientFor) {
  panel_ = PrintPanel::Create();
  ui::Ref<PrintPanel> hold = panel_;
  // The last argument makes the panel block every window of the application, though it stands on
  // this one.
  const int code = panel_->Run(info ? info : PrintInfo::SharedPrintInfo(), true, transientFor, true);
  panel_ = nullptr;
  return code;
}

}  // namespace pk
