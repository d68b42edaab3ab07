/*
 * Prints a view by drawing its pages into a temporary PDF file, which then either replaces the
 * chosen file or goes to a printer through CUPS. PrintInfo holds the paper, margins, scale and
 * range; a PrintOperation joins one to a view. Both ways of running an operation show the panel
 * first, then call PrintPages, on a worker thread if asked. PrintPages works out the page
 * rectangles, draws each through DrawViewTree and passes the finished file to Deliver. Failures
 * there leave their reason in error_, and the temporary file is removed either way.
 */
#include "pk/Printing.h"

#include <Graphics/CairoVectorContext.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <opened-library/OpenedLibrary.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "KitInternal.h"
#include "VectorPaintDevice.h"
#include "pk/Foundation.h"
#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/View.h"
#include "pk/Window.h"

namespace pk {

namespace {

struct Paper {
  const char* name;
  double width, height;  // portrait, points
};
// ISO sizes from their millimetres, rounded as the desktop's dialogs give them.
const Paper kPapers[] = {
    {"Letter", 612, 792},
    {"Legal", 612, 1008},
    {"Tabloid", 792, 1224},
    {"A3", 841.89, 1190.55},
    {"A4", 595.28, 841.89},
    {"A5", 419.53, 595.28},
    {"B5", 498.9, 708.66},
};
// How close a size must be to a named paper's to take its name.
constexpr double kPaperMatch = 0.5;

bool FiniteAbove0(double v) { return std::isfinite(v) && v > 0; }
bool FiniteNotNegative(double v) { return std::isfinite(v) && v >= 0; }

// Guards which object is the shared one, not the values inside it.
std::mutex gSharedLock;
ui::Ref<PrintInfo> gShared;

// One per thread, because pages may be drawn on a worker: a view can ask for the operation on the
// thread that draws it.
thread_local PrintOperation* gCurrentOperation = nullptr;

// View coordinates (y up) to page points (y up), and Qt's y-down form.
Graphics::Matrix ToGraphics(const QTransform& t) {
  return Graphics::Matrix(float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()),
                          float(t.dy()));
}

// A view's bounds coordinates to its superview's.
QTransform LocalToSuperview(const View* v) {
  // When the two y axes run opposite ways, local y becomes frame y + height + bounds y - y. With a
  // frame at y 10, 100 high, and bounds at 0, local 0 lands on 110 and local 100 on 10.
  const Rect f = v->Frame();
  const Rect b = v->Bounds();
  const bool differ = v->Superview() && v->Superview()->IsFlipped() != v->IsFlipped();
  if (differ) return QTransform(1, 0, 0, -1, f.origin.x - b.origin.x, f.origin.y + f.size.height + b.origin.y);
  return QTransform(1, 0, 0, 1, f.origin.x - b.origin.x, f.origin.y - b.origin.y);
}

// Draws a view and its subviews; toPage maps the view's bounds to page
// points (y up). The thread's vector context is current with that same
// transform while the view draws, so that a print render target sees the
// view's own coordinates.
void DrawViewTree(View* v, const QTransform& toPage, QPainter& painter, Graphics::VectorContext* page,
                  double pageHeight, const Rect& dirty) {
  if (v->IsHidden()) return;
  // The painter's y runs down from the top of the page: on a page 792 high, a page y of 700
  // becomes 92.
  const QTransform qt = toPage * QTransform(1, 0, 0, -1, 0, pageHeight);
  const Rect b = v->Bounds();
  // The painter and the vector context are kept in step, with the same place and clip, because a
  // view may draw through either. Both are restored before the subviews draw, so a subview is
  // clipped to its own bounds and the page's rectangle, not to this view's bounds.
  painter.save();
  painter.setTransform(qt);
  painter.setClipRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), Qt::IntersectClip);
  page->SaveGState();
  page->SetCTM(ToGraphics(toPage));
  page->BeginPath();
  page->MoveToPoint(float(b.origin.x), float(b.origin.y));
  page->AddLineToPoint(float(b.origin.x + b.size.width), float(b.origin.y));
  page->AddLineToPoint(float(b.origin.x + b.size.width), float(b.origin.y + b.size.height));
  page->AddLineToPoint(float(b.origin.x), float(b.origin.y + b.size.height));
  page->ClosePath();
  page->Clip();
  if (const uint32_t bg = v->LayerBackgroundColor()) {
    const Color c = Color::FromARGB(bg);
    painter.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height),
                     QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
  }
  v->DrawRect(dirty);
  page->RestoreGState();
  painter.restore();
  // A copy of the list, so that a view changing its subviews while drawing doesn't disturb the
  // loop. Later ones are drawn over earlier ones.
  const auto children = v->Subviews();
  for (const auto& s : children) {
    const QTransform childToPage = LocalToSuperview(s.get()) * toPage;
    DrawViewTree(s.get(), childToPage, painter, page, pageHeight, s->Bounds());
  }
}

// A temporary file next to path (or in the temporary folder when path is
// empty), made exclusively; its name, or empty with errno set.
std::string MakeTemporary(const std::string& path) {
  std::string pattern;
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlo-print-XXXXXX";
  } else {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/a/out.pdf" gives "/a/.out.pdf.XXXXXX" and a bare "out.pdf" goes to the current folder.
    // Deliver renames the file onto the destination, which only works within one file system,
    // hence the same folder.
    pattern = dir + (dir == "/" ? "" : "/") + "." + name + ".XXXXXX";
  }
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return {};
  close(fd);
  return buf.data();
}
}  // namespace

// ---- PrintInfo ----

ui::Ref<PrintInfo> PrintInfo::Create() { return ui::Ref<PrintInfo>::Adopt(new PrintInfo()); }

PrintInfo* PrintInfo::SharedPrintInfo() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  if (!gShared) gShared = Create();
  return gShared.get();
}

void PrintInfo::SetSharedPrintInfo(PrintInfo* info) {
  std::lock_guard<std::mutex> lock(gSharedLock);
  gShared = info ? ui::Ref<PrintInfo>(info) : Create();
}

ui::Ref<PrintInfo> PrintInfo::Copy() const {
  ui::Ref<PrintInfo> out = Create();
  out->SetValuesFrom(*this);
  return out;
}

// Copy and the print panel both go through here, so a setting added to the class must be added to
// this list or it is lost on the way.
void PrintInfo::SetValuesFrom(const PrintInfo& o) {
  if (&o == this) return;
  paperName_ = o.paperName_;
  paper_ = o.paper_;
  orientation_ = o.orientation_;
  scale_ = o.scale_;
  left_ = o.left_;
  right_ = o.right_;
  top_ = o.top_;
  bottom_ = o.bottom_;
  copies_ = o.copies_;
  first_ = o.first_;
  last_ = o.last_;
  printer_ = o.printer_;
  savePath_ = o.savePath_;
}

bool PrintInfo::PaperSizeForName(const std::string& name, Size* size) {
  for (const Paper& p : kPapers)
    if (strcasecmp(p.name, name.c_str()) == 0) {
      if (size) *size = {p.width, p.height};
      return true;
    }
  return false;
}

// Case is ignored, and the table's spelling is what gets stored. paper_ stays in portrait form and
// the orientation isn't touched, since PaperSize turns the sheet when asked.
bool PrintInfo::SetPaperName(const std::string& name) {
  for (const Paper& p : kPapers)
    if (strcasecmp(p.name, name.c_str()) == 0) {
      paperName_ = p.name;
      paper_ = {p.width, p.height};
      return true;
    }
  return false;
}

Size PrintInfo::PaperSize() const {
  const double shortSide = std::min(paper_.width, paper_.height);
  const double longSide = std::max(paper_.width, paper_.height);
  return orientation_ == PaperOrientation::Landscape ? Size{longSide, shortSide} : Size{shortSide, longSide};
}

bool PrintInfo::SetPaperSize(Size size) {
  if (!FiniteAbove0(size.width) || !FiniteAbove0(size.height)) {
    Log("a paper size that is not finite and above 0 is refused");
    return false;
  }
  // A landscape size given as it shows sets the orientation too.
  orientation_ = size.width > size.height ? PaperOrientation::Landscape : PaperOrientation::Portrait;
  paper_ = {std::min(size.width, size.height), std::max(size.width, size.height)};
  // The name is found again from the size: 595 by 842 is within half a point of 595.28 by 841.89
  // and becomes A4. With no match it stays empty, which marks a custom paper.
  paperName_.clear();
  for (const Paper& p : kPapers)
    if (std::fabs(p.width - paper_.width) < kPaperMatch && std::fabs(p.height - paper_.height) < kPaperMatch)
      paperName_ = p.name;
  return true;
}

bool PrintInfo::SetScalingFactor(double scale) {
  if (!FiniteAbove0(scale)) return false;
  scale_ = scale;
  return true;
}
// The comma expression gives true after the assignment; without it a margin of 0 would read as
// refused. A bad value leaves the old margin.
bool PrintInfo::SetLeftMargin(double m) { return FiniteNotNegative(m) && (left_ = m, true); }
bool PrintInfo::SetRightMargin(double m) { return FiniteNotNegative(m) && (right_ = m, true); }
bool PrintInfo::SetTopMargin(double m) { return FiniteNotNegative(m) && (top_ = m, true); }
bool PrintInfo::SetBottomMargin(double m) { return FiniteNotNegative(m) && (bottom_ = m, true); }

// The origin is the bottom left corner, with y up. Letter with margins of 72 all round gives 468
// by 648 at (72, 72). Margins that use up the paper give a size of 0 or less, which PrintPages
// refuses.
Rect PrintInfo::ImageablePageBounds() const {
  const Size s = PaperSize();
  return {{left_, bottom_}, {s.width - left_ - right_, s.height - top_ - bottom_}};
}

// (5, 3) becomes 5 to 5 and (0, 0) becomes 1 to the end, as a last page of 0 means no limit.
void PrintInfo::SetPageRange(int first, int last) {
  first_ = std::max(1, first);
  last_ = last <= 0 ? 0 : std::max(first_, last);
}

// ---- Printable ----

Printable::~Printable() = default;
// By default a view doesn't number its own pages, and PrintPages cuts its bounds up instead.
bool Printable::KnowsPageRange(Range*) { return false; }
Rect Printable::RectForPage(int) { return {}; }

// ---- PrintOperation ----

PrintOperation::~PrintOperation() = default;

ui::Ref<PrintOperation> PrintOperation::PrintOperationWithView(View* view, PrintInfo* info) {
  auto op = ui::Ref<PrintOperation>::Adopt(new PrintOperation());
  op->view_ = ui::Ref<View>(view);
  // An info that is passed in is shared with the caller, who sees what the panel changes in it.
  // Without one, a copy keeps those changes out of the shared info.
  op->info_ = info ? ui::Ref<PrintInfo>(info) : PrintInfo::SharedPrintInfo()->Copy();
  return op;
}

PrintOperation* PrintOperation::CurrentOperation() { return gCurrentOperation; }

void PrintOperation::SetPrintInfo(PrintInfo* info) {
  if (info) info_ = ui::Ref<PrintInfo>(info);
}

PrintPanel* PrintOperation::GetPrintPanel() {
  if (!panel_) panel_ = PrintPanel::Create();
  return panel_.get();
}
void PrintOperation::SetPrintPanel(PrintPanel* panel) { panel_ = ui::Ref<PrintPanel>(panel); }

void PrintOperation::CleanUpOperation() {
  panel_ = nullptr;
  currentPage_ = 0;
}

bool PrintOperation::ShowPanel(Window* sheetOn) {
  if (!showsPanel_) return true;
  if (GetPrintPanel()->Run(info_.get(), false, sheetOn) != kPrintPanelOK) {
    error_ = "the print panel was cancelled";
    return false;
  }
  return true;
}

// The pages: each is a page of a PDF file of the paper's size, drawn one at
// a time, so that memory stays bounded however many pages the view has.
bool PrintOperation::PrintPages() {
  error_.clear();
  View* view = view_.get();
  PrintInfo& info = *info_;
  if (!view) {
    error_ = "there is no view to print";
    return false;
  }
  const Size paper = info.PaperSize();
  const Rect area = info.ImageablePageBounds();
  const double scale = info.ScalingFactor();
  if (!FiniteAbove0(paper.width) || !FiniteAbove0(paper.height) || !FiniteAbove0(area.size.width) ||
      !FiniteAbove0(area.size.height)) {
    error_ = "the paper leaves no room to print on";
    return false;
  }

  // The view's pages.
  auto* printable = dynamic_cast<Printable*>(view);
  Range range;
  const bool own = printable && printable->KnowsPageRange(&range);
  const Rect bounds = view->Bounds();
  // The printable area in the view's own units: at a scale of 0.5, an area 468 wide takes 936
  // units of the view.
  const double across = area.size.width / scale, down = area.size.height / scale;
  int64_t columns = 0, count = 0;
  if (own) {
    count = range.length;
  } else if (bounds.size.width > 0 && bounds.size.height > 0) {
    // The small allowance stops a rounding error from adding an empty page when the view fits
    // exactly. At 468 by 648, a view of 1000 by 700 takes 3 columns and 2 rows, so 6 pages.
    columns = int64_t(std::ceil(bounds.size.width / across - 1e-9));
    count = columns * int64_t(std::ceil(bounds.size.height / down - 1e-9));
  }
  const int64_t firstOwn = own ? std::max<int64_t>(1, range.location) : 1;
  const int64_t lastOwn = firstOwn + count - 1;
  const int64_t first = std::max<int64_t>(firstOwn, info.FirstPage());
  const int64_t last = info.LastPage() == 0 ? lastOwn : std::min<int64_t>(lastOwn, info.LastPage());
  if (count <= 0 || first > last) {
    error_ = "there are no pages to print";
    return false;
  }
  const auto autoRect = [&](int64_t n) {
    // Pages run left to right, then down: with 3 columns, page 5 has i = 4, so row 1 and column 1.
    // Pieces in the last column and row are cut to what is left.
    const int64_t i = n - 1, row = i / columns, col = i % columns;
    Rect r;
    r.origin.x = bounds.origin.x + double(col) * across;
    r.size.width = std::min(across, bounds.origin.x + bounds.size.width - r.origin.x);
    if (view->IsFlipped()) {
      r.origin.y = bounds.origin.y + double(row) * down;
      r.size.height = std::min(down, bounds.origin.y + bounds.size.height - r.origin.y);
    } else {
      const double top = bounds.origin.y + bounds.size.height - double(row) * down;
      r.origin.y = std::max(bounds.origin.y, top - down);
      r.size.height = top - r.origin.y;
    }
    return r;
  };

  const std::string destination = info.PrinterName().empty() ? info.SavePath() : std::string();
  if (info.PrinterName().empty() && destination.empty()) {
    error_ = "there is neither a printer nor a file to print to";
    return false;
  }
  const std::string temporary = MakeTemporary(destination);
  if (temporary.empty()) {
    error_ = "the file cannot be written there: " + std::string(std::strerror(errno));
    return false;
  }
  std::unique_ptr<Graphics::CairoVectorContext> pdf =
      Graphics::CairoVectorContext::CreatePdf(temporary, paper.width, paper.height);
  if (!pdf) {
    unlink(temporary.c_str());
    error_ = "the PDF file cannot be made";
    return false;
  }

  // Put back afterwards, so that an operation run from inside a view's drawing leaves the outer
  // one current.
  PrintOperation* outer = gCurrentOperation;
  gCurrentOperation = this;
  bool ok = true;
  // The view's code may throw. Caught here, the exception can't end the process from a worker
  // thread or skip the clean-up below.
  try {
    for (int64_t n = first; n <= last; ++n) {
      currentPage_ = int(n);
      const Rect r = own ? printable->RectForPage(int(n)) : autoRect(n);
      {
        Graphics::CurrentVectorContextScope current(pdf.get());
        VectorPaintDevice device(pdf.get(), paper.width, paper.height);
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        // A view's own page is centred on the imageable area, so that what
        // the view centres on its page is centred on the paper; a piece of
        // a cut view sits at the area's top left, where the cut began.
        const double inX = own ? (area.size.width - scale * r.size.width) / 2 : 0;
        const double inY = own ? (area.size.height - scale * r.size.height) / 2 : 0;
        const double left = area.origin.x + inX;
        const double top = area.origin.y + area.size.height - inY;
        // Puts the top edge of the page's rectangle at the top of the area. In a flipped view that
        // edge is r.origin.y, which the negative scale maps to top; otherwise it is r.origin.y +
        // r.size.height.
        const QTransform toPage =
            view->IsFlipped()
                ? QTransform(scale, 0, 0, -scale, left - scale * r.origin.x, top + scale * r.origin.y)
                : QTransform(scale, 0, 0, scale, left - scale * r.origin.x, top - scale * (r.origin.y + r.size.height));
        PainterHost host{&painter};
        GraphicsContext context(&host, false, 1);
        // The page shows only its rectangle of the view.
        painter.setTransform(toPage * QTransform(1, 0, 0, -1, 0, paper.height));
        painter.setClipRect(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
        pdf->SaveGState();
        pdf->SetCTM(ToGraphics(toPage));
        pdf->BeginPath();
        pdf->MoveToPoint(float(r.origin.x), float(r.origin.y));
        pdf->AddLineToPoint(float(r.origin.x + r.size.width), float(r.origin.y));
        pdf->AddLineToPoint(float(r.origin.x + r.size.width), float(r.origin.y + r.size.height));
        pdf->AddLineToPoint(float(r.origin.x), float(r.origin.y + r.size.height));
        pdf->ClosePath();
        pdf->Clip();
        DrawViewTree(view, toPage, painter, pdf.get(), paper.height, r);
        pdf->RestoreGState();
        painter.end();
      }
      pdf->ShowPage();
      if (pdf->InErrorState()) {
        error_ = "drawing the page failed";
        ok = false;
        break;
      }
    }
  } catch (const std::exception& e) {
    error_ = std::string("the view failed while drawing: ") + e.what();
    ok = false;
  } catch (...) {
    error_ = "the view failed while drawing";
    ok = false;
  }
  gCurrentOperation = outer;
  currentPage_ = 0;
  // Finish is called after a failure as well, and the test of ok keeps the first error from being
  // overwritten.
  if (!pdf->Finish() && ok) {
    error_ = "the PDF file could not be written";
    ok = false;
  }
  pdf.reset();
  if (ok) ok = Deliver(temporary);
  // Nothing half-written is left behind; a saved file was renamed already
  // and a printed one copied by CUPS.
  unlink(temporary.c_str());
  return ok;
}

namespace {

// The CUPS client library is loaded at the first job sent to a printer, not
// linked: a window that never prints would otherwise map it, the service
// discovery libraries under it, and relocate them all at start-up.
constexpr const char* kCupsLibrary = "libcups.so.2";

struct CupsCalls {
  decltype(&::cupsAddOption) AddOption = nullptr;
  decltype(&::cupsPrintFile2) PrintFile2 = nullptr;
  decltype(&::cupsFreeOptions) FreeOptions = nullptr;
  decltype(&::cupsLastErrorString) LastErrorString = nullptr;
};

// The calls, or null and the reason when the library or one of them is
// missing. Loaded once; the library stays for the life of the process.
const CupsCalls* LoadCups(std::string* why) {
  // A function-local static is set up once even with several threads calling, and a failure is
  // remembered the same way: later jobs get the same reason without another try.
  static const std::pair<CupsCalls, std::string> loaded = [] {
    static const OpenedLibrary::Library library(kCupsLibrary, "CUPS");
    std::pair<CupsCalls, std::string> result;
    CupsCalls& calls = result.first;
    const bool complete = library.Resolve(calls.AddOption, "cupsAddOption", &result.second) &&
                          library.Resolve(calls.PrintFile2, "cupsPrintFile2", &result.second) &&
                          library.Resolve(calls.FreeOptions, "cupsFreeOptions", &result.second) &&
                          library.Resolve(calls.LastErrorString, "cupsLastErrorString", &result.second);
    // A partly filled table is emptied, so that a null PrintFile2 stands for any missing call.
    if (!complete) calls = CupsCalls{};
    return result;
  }();
  if (!loaded.first.PrintFile2) {
    *why = loaded.second;
    return nullptr;
  }
  return &loaded.first;
}

}  // namespace

bool PrintOperation::Deliver(const std::string& pdf) {
  const PrintInfo& info = *info_;
  if (info.PrinterName().empty()) {
    // Kept as the file: it replaces the destination only once complete.
    constexpr mode_t kSavedMode = 0644;
    // mkstemp makes the file readable by its owner only, so without this others couldn't read the
    // saved document.
    chmod(pdf.c_str(), kSavedMode);
    if (rename(pdf.c_str(), info.SavePath().c_str()) != 0) {
      error_ = "the file cannot be saved: " + std::string(std::strerror(errno));
      return false;
    }
    return true;
  }
  std::string why;
  const CupsCalls* cups = LoadCups(&why);
  if (!cups) {
    error_ = "the printing system cannot be reached: " + why;
    return false;
  }
  cups_option_t* options = nullptr;
  int count = 0;
  // AddOption may move the array and returns the new count, so the two must be carried from call
  // to call and freed together.
  count = cups->AddOption("copies", std::to_string(info.Copies()).c_str(), count, &options);
  if (!info.PaperName().empty()) count = cups->AddOption("media", info.PaperName().c_str(), count, &options);
  const std::string title = title_.empty() ? std::string("OrloPDF") : title_;
  jobId_ = cups->PrintFile2(CUPS_HTTP_DEFAULT, info.PrinterName().c_str(), pdf.c_str(), title.c_str(), count, options);
  cups->FreeOptions(count, options);
  // CUPS answers 0 when it couldn't queue the job, and the reason has to be read before another
  // CUPS request replaces it.
  if (jobId_ <= 0) {
    jobId_ = 0;
    error_ = std::string("the printer refused the job: ") + cups->LastErrorString();
    return false;
  }
  return true;
}

bool PrintOperation::RunOperation() {
  if (!IsMainThread()) {
    Log("runOperation called off the main thread is refused");
    return false;
  }
  if (running_) return false;
  ui::Ref<PrintOperation> hold(this);
  running_ = true;
  bool ok = ShowPanel();
  if (ok && spawn_) {
    // Pages drawn on a thread of their own; the loop runs meanwhile.
    bool done = false;
    // The worker refers to locals of this call, which holds because the call doesn't leave before
    // join. done is written and read on the main thread only, and ok is read after join, so
    // neither needs a lock.
    std::thread worker([&] {
      ok = PrintPages();
      PostToMainThread([&done] {
        done = true;
        RunLoop::Main().Stop();
      });
    });
    while (!done) RunLoop::Main().Run(kModalPanelMode);
    worker.join();
  } else if (ok) {
    ok = PrintPages();
  }
  running_ = false;
  return ok;
}

void PrintOperation::RunOperationModalForWindow(Window* window, std::function<void(PrintOperation*, bool)> didRun) {
  if (!IsMainThread()) {
    Log("runOperationModalForWindow called off the main thread is refused");
    return;
  }
  ui::Ref<PrintOperation> hold(this);
  ui::Ref<Window> parent(window);
  // Shared by the ways out below, and holds the operation until the handler has run. running_ is
  // cleared first, so the handler may start the operation again.
  auto finish = std::make_shared<std::function<void(bool)>>([this, hold, didRun = std::move(didRun)](bool ok) {
    running_ = false;
    if (didRun) didRun(this, ok);
  });
  if (running_) {
    error_ = "the operation is running already";
    PostToMainThread([finish] { (*finish)(false); });
    return;
  }
  running_ = true;
  // Begun from the main queue, so that this call returns at once as a
  // sheet's does.
  PostToMainThread([this, hold, parent, finish] {
    if (!ShowPanel(parent.get())) {
      (*finish)(false);
      return;
    }
    if (!spawn_) {
      (*finish)(PrintPages());
      return;
    }
    // The thread object has to outlive this block, so it is shared with the block that joins it on
    // the main thread. Destroying it unjoined would end the process.
    auto worker = std::make_shared<std::thread>();
    *worker = std::thread([this, hold, finish, worker] {
      const bool ok = PrintPages();
      PostToMainThread([finish, worker, ok] {
        if (worker->joinable()) worker->join();
        (*finish)(ok);
      });
    });
  });
}

void PrintOperation::RunOperationModalForWindow(Window* window, ui::Object* delegate, const ui::Selector& didRun,
                                                void* contextInfo) {
  ui::Ref<ui::Object> held(delegate);
  RunOperationModalForWindow(window, [held, didRun, contextInfo](PrintOperation* op, bool ok) {
    if (!held || didRun.IsNull()) return;
    ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(held.get(), didRun);
    if (!inv) {
      Log("the print operation's delegate does not respond to " + didRun.Name());
      return;
    }
    // The result's arguments start at index 2. A method that takes fewer is called with as many as
    // it declares, so contextInfo, then ok, then the operation can be left off.
    const size_t count = inv->Signature().NumberOfArguments();
    if (count > 2) inv->SetArgument(std::any(static_cast<ui::Object*>(op)), 2);
    if (count > 3) inv->SetArgument(std::any(ok), 3);
    if (count > 4) inv->SetArgument(std::any(contextInfo), 4);
    inv->Invoke();
  });
}

}  // namespace pk
