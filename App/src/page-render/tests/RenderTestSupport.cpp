/*
 * Writes small PDF texts to disk, opens them through the document library, and supplies both a
 * bitmap canvas and a call-recording target to draw their pages on. The first TestDoc starts the
 * library through a shared static, which also owns the temporary folder that holds every document
 * written. A test builds a PDF text, opens it, checks ok(), and then draws its content with
 * DrawPage. A recording target wraps another target, so the test can check the pixels and the
 * sequence of calls from one drawing.
 */
#include "MinimalPdf.h"
#include "RenderTestSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "service-common/ServiceProviderClient.h"

namespace fs = std::filesystem;

namespace prt {

namespace {


// The document library is started once for the whole program.
struct Library {
  // Any failure leaves started false, which TestDoc checks before it opens anything. mkdtemp
  // replaces the XXXXXX in place, so pattern holds the real folder name afterwards, and work is
  // set only once that folder exists.
  Library() {
    const fs::path stage(ORLO_STAGE_DIR);
    std::string pattern = (fs::temp_directory_path() / "page-render-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    work = pattern;
    resources = (stage / "Resources" / "Core").wstring();
    temp = (work / "temp").wstring();
    user = (work / "user").wstring();
    // The three paths are members rather than locals, so the pointers given here stay valid as
    // long as the Library object does.
    const _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
    started = g_DocmodelHFT && ZUVI_DOC(PDInit)(&init) == PDResultOK;
  }
  // The error_code overload keeps a failed removal from throwing out of a destructor. If mkdtemp
  // failed, work is empty and nothing is removed.
  ~Library() {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  fs::path work;
  std::wstring resources, temp, user;
  bool started = false;
};

// The function-local static is built on the first call and destroyed at program exit, so the
// document files stay on disk until then.
Library& TheLibrary() {
  static Library library;
  return library;
}

}  // namespace

std::string OnePagePdf(const std::string& content, const std::string& resources,
                       const std::vector<std::string>& extraObjects, const std::string& mediaBox,
                       const std::string& catalogExtra) {
  // Position in this list is the object number, counted from 1: catalogue 1, page tree 2, page 3,
  // content stream 4. The references in the text rely on that order, and extra objects follow from
  // 5. /Length counts the content alone, not the line breaks around it.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Resources " + resources + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
  const std::string out = testpdf::MinimalPdf(objects);
  return out;
}

TestDoc::TestDoc(const std::string& pdfText) {
  Library& lib = TheLibrary();
  if (!lib.started) return;
  static int serial = 0;
  path_ = (lib.work / ("doc-" + std::to_string(++serial) + ".pdf")).string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before PDDocOpen reads it.
  std::ofstream(path_, std::ios::binary) << pdfText;
  const std::wstring wide = fs::path(path_).wstring();
  const _PDDocOpenParamsRec params{sizeof params, nullptr, wide.c_str(), nullptr, nullptr, nullptr, nullptr};
  if (ZUVI_DOC(PDDocOpen)(&params, &doc_) != PDResultOK) {
    doc_ = nullptr;
    return;
  }
  if (ZUVI_DOC(PDDocAcquirePage)(doc_, 0, &page_) != PDResultOK) page_ = nullptr;
}

// The page goes before the document it came from. Either pointer may be null after a constructor
// that stopped early.
TestDoc::~TestDoc() {
  if (page_) ZUVI_DOC(PDPageRelease)(page_);
  if (doc_) ZUVI_DOC(PDDocClose)(doc_);
}

pdview::ContentW TestDoc::Content() const {
  _PDEContentRec* raw = nullptr;
  if (ZUVI_TRY_READ(PDPageGetReadOnlyContent, page_, &raw) != PDResultOK) raw = nullptr;
  return pdview::ContentW(raw, true);
}

// Walks from the content to element 0 to its state. The content and element wrappers are named
// locals, so both are held until the state has been read.
pdview::GStateW FirstElementGState(const TestDoc& doc) {
  const pdview::ContentW content = doc.Content();
  _PDEElementRec* rawElement = nullptr;
  ZUVI_TRY_READ(PDEContentGetElement, content.get(), 0, &rawElement);
  const pdview::ElementW element(rawElement, true);
  _PDEGStateRec* rawState = nullptr;
  ZUVI_TRY_READ(PDEElementGetGState, element.get(), &rawState);
  return pdview::GStateW(rawState, true);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  // Compares blue, green, red and then alpha. The bytes become int before the subtraction, so a
  // negative difference does not wrap. For example, 0xFF800080 and 0xFF7E0081 differ by 2 in red
  // and 1 in blue: near at tolerance 2, not at 1.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

Ptr<RenderService> Service() {
  Ptr<RenderService> s;
  s = SP::GetService("RenderService");
  return s;
}

Ptr<PageRenderService> PageService() {
  Ptr<PageRenderService> s;
  s = SP::GetService("PageRenderService");
  return s;
}

Canvas::Canvas(int w, int h) : width(w), height(h) {
  const Ptr<RenderService> service = Service();
  const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8p, 72, 72};
  GBitmap* raw = nullptr;
  service->CreateBitmap(&attrs, &raw);
  bitmap = Ptr<GBitmap>::Attach(raw);
  GRenderTarget* t = nullptr;
  service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
  target = Ptr<GRenderTarget>::Attach(t);
  // Painting is begun here and left open, so a test can draw on the target straight away.
  target->BeginPaint();
  target->Clear(0xFFFFFFFFu);
}

uint32_t Canvas::Pixel(int x, int y) const {
  uint32_t p = 0;
  GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
  // Right and bottom are exclusive, so this rectangle covers exactly one pixel, whose four bytes
  // fill p.
  const SLRectI one{x, y, x + 1, y + 1};
  bitmap->CopyToMemory(&one, &data);
  return p;
}

namespace {

// Notes a call in the record first, then passes the same arguments on and returns the inner
// target's status. The record is not owned and must outlive this target. Calls such as FillRect,
// StrokeLine and DrawBitmap are forwarded without being noted.
class RecordingTargetImpl : public SOImpl::CppGRenderTargetBase<RecordingTargetImpl> {
 public:
  RecordingTargetImpl(Ptr<GRenderTarget> inner, Record* record) : in(std::move(inner)), rec(record) {}
  int32_t GetPixelFormat(GPixelFormat* f) { return in->GetPixelFormat(f); }
  int32_t GetSize(SLSizeI* s) { return in->GetSize(s); }
  int32_t Clear(unsigned int argb) { return in->Clear(argb); }
  int32_t BeginPaint() { return in->BeginPaint(); }
  int32_t EndPaint() { return in->EndPaint(); }
  int32_t PushState() {
    // Depth is raised before the comparison, so maxDepth includes the state being pushed. Push,
    // push, pop, push ends with depth 2 and maxDepth 2.
    rec->maxDepth = std::max(rec->maxDepth, ++rec->depth);
    return in->PushState();
  }
  int32_t PopState() {
    --rec->depth;
    return in->PopState();
  }
  int32_t GetCTM(SLMatrix* m) { return in->GetCTM(m); }
  int32_t SetCTM(const SLMatrix* m) { return in->SetCTM(m); }
  int32_t ConcatCTM(const SLMatrix* m) {
    if (m) rec->concats.push_back(*m);
    return in->ConcatCTM(m);
  }
  int32_t RotateCTM(float r) { return in->RotateCTM(r); }
  int32_t ScaleCTM(float x, float y) { return in->ScaleCTM(x, y); }
  int32_t TranslateCTM(float x, float y) { return in->TranslateCTM(x, y); }
  int32_t SetInterpolationMode(GInterpolationMode m) { return in->SetInterpolationMode(m); }
  int32_t SetBlendMode(GBlendMode m) {
    rec->blendModes.push_back(m);
    return in->SetBlendMode(m);
  }
  int32_t SetStrokeAdjustment(bool a) { return in->SetStrokeAdjustment(a); }
  int32_t SetOpacityMask(GMaskMode m, GBrush* b) {
    // Opacity and shape masks share one list, which keeps their relative order; the first field
    // tells them apart.
    rec->masks.push_back(MaskCall{false, m, Ptr<GBrush>(b)});
    return in->SetOpacityMask(m, b);
  }
  int32_t SetShapeMask(GMaskMode m, GBrush* b) {
    rec->masks.push_back(MaskCall{true, m, Ptr<GBrush>(b)});
    return in->SetShapeMask(m, b);
  }
  int32_t BeginLayer(const GLayerParams* p) {
    if (p) rec->layers.push_back(*p);
    return in->BeginLayer(p);
  }
  int32_t EndLayer() { return in->EndLayer(); }
  int32_t FillGeometry(GGeometry* g, GBrush* b) {
    ++rec->fills;
    // The bound is taken under the transform in force at this call, since a later one may differ.
    // Under kFlip, a geometry over y 0 to 100 is noted at 100 to 200. A null geometry still counts
    // as a fill but adds no bound.
    SLMatrix ctm{1, 0, 0, 1, 0, 0};
    SLRectF bound{};
    if (g) {
      in->GetCTM(&ctm);
      g->GetBound(&ctm, &bound);
      rec->fillBounds.push_back(bound);
    }
    return in->FillGeometry(g, b);
  }
  int32_t FillTextGeometry(GGeometry* g, GBrush* b) {
    // Text adds to the same count as other geometry but leaves no bound, so fills can exceed the
    // size of fillBounds.
    ++rec->fills;
    return in->FillTextGeometry(g, b);
  }
  int32_t FillRect(const SLRectF* r, GBrush* b) { return in->FillRect(r, b); }
  int32_t FillEllipse(const SLRectF* r, GBrush* b) { return in->FillEllipse(r, b); }
  int32_t StrokeGeometry(GGeometry* g, GBrush* b, float w, const GStrokeParams* p) {
    ++rec->strokes;
    // This is the width as the caller passed it, without the current transform applied.
    rec->strokeWidths.push_back(w);
    return in->StrokeGeometry(g, b, w, p);
  }
  int32_t StrokeLine(const SLPointF* a, const SLPointF* e, GBrush* b, float w, const GStrokeParams* p) {
    return in->StrokeLine(a, e, b, w, p);
  }
  int32_t StrokeRect(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) { return in->StrokeRect(r, b, w, p); }
  int32_t StrokeEllipse(const SLRectF* r, GBrush* b, float w, const GStrokeParams* p) {
    return in->StrokeEllipse(r, b, w, p);
  }
  int32_t ClipGeometry(GGeometry* g) {
    ++rec->clipGeometries;
    return in->ClipGeometry(g);
  }
  int32_t ClipRect(const SLRectF* r) {
    ++rec->clipRects;
    return in->ClipRect(r);
  }
  int32_t ClipEllipse(const SLRectF* r) { return in->ClipEllipse(r); }
  int32_t DrawBitmap(GBitmap* b, float o) { return in->DrawBitmap(b, o); }
  int32_t DrawGradient(GGradient* g, float o) { return in->DrawGradient(g, o); }
  int32_t FillMask(GBitmap* m, GBrush* b) { return in->FillMask(m, b); }
  int32_t InvertRect(const SLRectF* r) { return in->InvertRect(r); }
  int32_t FillText(GFont* f, const wchar_t* t, GBrush* b) { return in->FillText(f, t, b); }

 private:
  Ptr<GRenderTarget> in;
  Record* rec;
};

}  // namespace

Ptr<GRenderTarget> RecordingTarget(const Ptr<GRenderTarget>& inner, Record* record) {
  Ptr<GRenderTarget> t;
  t = RecordingTargetImpl::CreateInstance(inner, record);
  return t;
}

int32_t DrawPage(const TestDoc& doc, GRenderTarget* target, const SLRectI& bounds, const PageRenderMonitor& monitor,
                 PageRenderContext* context) {
  // The named wrapper holds the content until DrawContent has returned, as only a raw pointer is
  // passed on.
  const pdview::ContentW content = doc.Content();
  const PageRenderParams params{target, bounds, nullptr, context, monitor};
  return PageService()->DrawContent(content.get(), &params);
}

}  // namespace prt
