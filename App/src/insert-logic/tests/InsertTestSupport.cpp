#include "InsertTestSupport.h"

#include <fstream>
#include <sstream>

#include "Transformer.h"
#include "ZUVI/Page.h"
#include "bl/BLInputService.h"
#include "bl/BLSelectionService.h"
#include "bl/BLService.h"
#include "bl/BLTextSelection.h"
#include "main-queue/MainQueue.h"
#include "service-common/ServiceProvider.h"
#include "service-common/so_result.h"
#include "support-proxy/conv.h"

namespace ilt {

namespace {

constexpr const char* kInitName = "BLInitInsert";
constexpr const char* kModule = "insert-logic.so";
constexpr const char* kInstancing = "single";

Ptr<BLService> Hub() { return SP::GetServiceAs<BLService>("BLService"); }

// Holds a mode's object without drawing or hit testing. The calls it has no answer for return
// kNotPresent, so callers get a defined result and not a made-up one.
template <class T>
class StandInSelection : public SOImpl::CppBLSelectionBase<StandInSelection<T>> {
 public:
  explicit StandInSelection(uint32_t name) : name_(name) {}
  int32_t GetType(unsigned* out) {
    *out = name_;
    return SOResult::kOk;
  }
  // The untyped data must point to a std::shared_ptr<T>, not to a T, because the cast can't check
  // it. Copying that pointer keeps the object alive as long as this selection. Missing data and an
  // empty pointer both fail before anything is recorded, so ModesMade lists successful starts
  // only.
  int32_t Init(BLDocument*, void* data) {
    if (!data) return SOResult::kFailed;
    object_ = *static_cast<const std::shared_ptr<T>*>(data);
    if (!object_) return SOResult::kFailed;
    // The record holds a bare pointer, which does not keep the object alive. It serves for
    // comparing identity once the selection may be gone.
    ModesMade().push_back({name_, object_.get()});
    return SOResult::kOk;
  }
  // Hands out the address of the member itself, in the same shape that Init takes. The caller gets
  // no share of its own unless it copies the pointer, and the address ends with this selection.
  int32_t GetSelectionData(void** out) {
    if (!out) return SOResult::kFailed;
    *out = &object_;
    return SOResult::kOk;
  }
  int32_t Done() { return SOResult::kNotPresent; }
  int32_t HitTest(unsigned, const SLPointF*, bool*) { return SOResult::kNotPresent; }
  int32_t Draw(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned*, SLRectF*) { return SOResult::kNotPresent; }
  int32_t GetProperties(BLPropertiesContext**) { return SOResult::kNotPresent; }
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  uint32_t name_;
  std::shared_ptr<T> object_;
};

template <class T>
class StandInSelectionFactory : public SOImpl::CppBLSelectionFactoryBase<StandInSelectionFactory<T>> {
 public:
  explicit StandInSelectionFactory(uint32_t name) : name_(name) {}
  // Detach gives up the local reference without releasing it, so the new selection reaches the
  // caller with that reference still counted.
  int32_t CreateSelection(BLSelection** out) {
    *out = static_cast<BLSelection*>(StandInSelection<T>::CreateInstance(name_).Detach());
    return SOResult::kOk;
  }

 private:
  uint32_t name_;
};

// A tool that keeps its share of the mode's object and takes no input.
template <class T>
class StandInTool : public SOImpl::CppBLInputHandlerBase<StandInTool<T>> {
 public:
  explicit StandInTool(uint32_t name) : name_(name) {}
  // Unlike the selection's Init, missing data is accepted here and leaves object_ empty, so a tool
  // with no mode object, such as "Hand", can start.
  int32_t Initialize(BLDocumentView*, void* data) {
    if (data) object_ = *static_cast<const std::shared_ptr<T>*>(data);
    return SOResult::kOk;
  }
  int32_t Terminate() { return SOResult::kOk; }
  int32_t GetToolName(unsigned* out) {
    *out = name_;
    return SOResult::kOk;
  }
  int32_t IsFinished(bool* out) {
    *out = false;
    return SOResult::kOk;
  }
  // Reporting the event as not handled, with a success code, leaves the input to whoever called
  // the tool.
  int32_t HandleEvent(const BLInputEvent*, bool* handled) {
    *handled = false;
    return SOResult::kOk;
  }
  int32_t Removed(bool* out) {
    *out = false;
    return SOResult::kOk;
  }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kOk; }

 private:
  uint32_t name_;
  std::shared_ptr<T> object_;
};

template <class T>
class StandInToolFactory : public SOImpl::CppBLInputHandlerFactoryBase<StandInToolFactory<T>> {
 public:
  explicit StandInToolFactory(uint32_t name) : name_(name) {}
  int32_t CreateInputHandler(BLInputHandler** out) {
    *out = static_cast<BLInputHandler*>(StandInTool<T>::CreateInstance(name_).Detach());
    return SOResult::kOk;
  }

 private:
  uint32_t name_;
};

// Selection and tool share one atom, which is also the name that GetType and GetToolName report. T
// must be the type the mode's caller really passes, since both classes cast to it from an untyped
// pointer.
template <class T>
void RegisterMode(const char* name, BLSelectionService* selections, BLInputService* inputs) {
  const uint32_t atom = Atom(name);
  const auto selection = StandInSelectionFactory<T>::CreateInstance(atom);
  selections->RegisterSelectionFactory(atom, static_cast<BLSelectionFactory*>(selection.get()));
  const auto tool = StandInToolFactory<T>::CreateInstance(atom);
  inputs->RegisterInputHandlerFactory(atom, static_cast<BLInputHandlerFactory*>(tool.get()));
}

// Type argument for a tool that belongs to no mode object.
struct Nothing {};

// Repeats until a pass runs no task, so work queued by earlier tasks is also done on return.
void Pump() {
  while (MainQueueRunDue() > 0) {
  }
}

}  // namespace

// One list for the whole process, growing from test to test. Callers get a reference, so a test
// can clear it or note its size before acting.
std::vector<ModeRecord>& ModesMade() {
  static std::vector<ModeRecord> made;
  return made;
}

void RegisterInitInsert() { ServiceProviderRegService(kInitName, kInitName, kModule, kInstancing, 0); }
void UnregisterInitInsert() { ServiceProviderUnregService(kInitName, kInitName, kModule, kInstancing); }

// The static runs registration and Init on the first call only, and a failure is remembered: later
// calls fail the expectation again without a retry. After UnregisterInitInsert, this function does
// not register the service again; RegisterInitInsert must be called for that.
Ptr<InitService> InitInsert() {
  static const bool started = [] {
    RegisterInitInsert();
    const auto init = SP::GetServiceAs<InitService>(kInitName);
    return init && init->Init() == 0;
  }();
  EXPECT_TRUE(started);
  return SP::GetServiceAs<InitService>(kInitName);
}

Ptr<InsertLogicService> Service() { return SP::GetServiceAs<InsertLogicService>("InsertLogicService"); }

void RegisterModeStandIns() {
  static const bool registered = [] {
    const auto hub = Hub();
    if (!hub) return false;
    BLSelectionService* rawSelections = nullptr;
    hub->GetSelectionService(&rawSelections);
    // Attach takes over the reference the getter handed out without adding another, so it is
    // released once at the end of the lambda. A getter that fills nothing leaves an empty pointer,
    // caught by the check below.
    const auto selections = Ptr<BLSelectionService>::Attach(rawSelections);
    BLInputService* rawInputs = nullptr;
    hub->GetInputService(&rawInputs);
    const auto inputs = Ptr<BLInputService>::Attach(rawInputs);
    if (!selections || !inputs) return false;
    RegisterMode<BL::Transformer>("Transform", selections.get(), inputs.get());
    // The view asks for "Hand" when it comes up.
    const auto hand = StandInToolFactory<Nothing>::CreateInstance(Atom("Hand"));
    inputs->RegisterInputHandlerFactory(Atom("Hand"), static_cast<BLInputHandlerFactory*>(hand.get()));
    return true;
  }();
  EXPECT_TRUE(registered);
}

// The document is opened in the initializer list, ahead of both registrations. If it or the view
// can't be made, view stays empty, so a test must check view before calling Selection or Select,
// which use it unchecked.
Viewed::Viewed(const std::string& path) : document(mlt::Open(path)) {
  InitInsert();
  RegisterModeStandIns();
  const auto views = SP::GetServiceAs<BLViewService>("BLViewService");
  if (!views || !document) return;
  BLDocumentView* raw = nullptr;
  views->CreateDocumentView(nullptr, document.get(), &raw);
  view = Ptr<BLDocumentView>::Attach(raw);
  if (!view) return;
  SLSizeI size{800, 1000};
  view->InitialUpdate(&size);
  Pump();
}

// The first Pump runs queued work while the view still exists. The second runs what releasing the
// view has queued, while the document is still held, as members are destroyed after this body.
Viewed::~Viewed() {
  Pump();
  view.reset();
  Pump();
}

Ptr<BLSelection> Viewed::Selection() const {
  BLSelection* raw = nullptr;
  view->GetSelection(&raw);
  return Ptr<BLSelection>::Attach(raw);
}

// Without a selection the result is kNoAtom, so it can be compared with an atom without a null
// check.
uint32_t Viewed::SelectionName() const {
  const auto selection = Selection();
  unsigned name = SL::kNoAtom;
  if (selection) selection->GetType(&name);
  return name;
}

// The assertions end this function only, not the calling test, which continues unless it checks
// for fatal failures. The selection is read back without a Pump, so the mode must be in place when
// the service call returns.
void Viewed::Select(unsigned page, const ElementRef& element) {
  ASSERT_EQ(Code([&] { return Service()->CreateAndSetTransformer(view.get(), page, element.get(), false, nullptr); }),
            0);
  ASSERT_EQ(SelectionName(), Atom("Transform"));
}

// The result keeps content order, so its positions are the indices that names like kImage stand
// for.
std::vector<ElementRef> ElementsOf(const Ptr<BLDocument>& document, unsigned page) {
  const ZUVI::Page handle = insert::PageOf(document, page);
  std::vector<ElementRef> out;
  const auto content = handle.GetReadContent();
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* element = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &element);
    out.emplace_back(element, true);
  }
  return out;
}

// Goes one level down and does not descend further. An index outside the page's elements gives an
// empty list; an index inside must name a container.
std::vector<ElementRef> ElementsInside(const Ptr<BLDocument>& document, unsigned page, int index) {
  const auto top = ElementsOf(document, page);
  std::vector<ElementRef> out;
  if (index < 0 || size_t(index) >= top.size()) return out;
  const ZUVI::Page handle = insert::PageOf(document, page);
  // Not read below; it keeps the page's content acquired while the container's elements are
  // collected.
  const auto lock = handle.GetReadContent();
  _PDEContentRec* raw = nullptr;
  ZUVI_READ(PDEContainerGetContent)(top[size_t(index)].get(), &raw);
  const insert::ContentRef content(raw, true);
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* element = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &element);
    out.emplace_back(element, true);
  }
  return out;
}

int UndoDepth(const Ptr<BLDocument>& document) {
  unsigned undo = 0, redo = 0;
  document->GetCommandsStackSize(&undo, &redo);
  return int(undo);
}

// Objects are numbered by position from 1: the five here are 1 to 5, so the first of extra is 6,
// the next 7. References in resources must count that way, as /Im1 6 0 R does for the first extra
// object.
std::string PagePdf(const std::string& content, const std::string& resources, const std::vector<std::string>& extra,
                    int width, int height) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Title (Insert) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Resources " + resources + " /Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return mlt::PdfOfObjects(objects);
}

// The bytes in rgb are one pixel, repeated for the whole image: 4 x 2 gives 8 pixels and 24 bytes.
// An smask of 0 means no mask, since 0 is no usable object number. The text of extra goes into the
// dictionary as it is, so it must begin with a space.
std::string ImageObject(int width, int height, const std::string& rgb, int smask, const std::string& extra) {
  std::string data;
  data.reserve(size_t(width) * size_t(height) * 3);
  for (int i = 0; i < width * height; ++i) data += rgb;
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
         " /ColorSpace /DeviceRGB /BitsPerComponent 8" +
         (smask ? " /SMask " + std::to_string(smask) + " 0 R" : std::string()) + extra + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One byte per pixel, and 0xff is full opacity, so the mask hides nothing. For 400 x 300 that is
// 120000 bytes.
std::string MaskObject(int width, int height) {
  const std::string data(size_t(width) * size_t(height), '\xff');
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
         " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream";
}

// Returns the path of the copy, or an empty string. A failed save adds no test failure itself, so
// callers must check the result; a failed qpdf check does. Since qpdf also exits non-zero for
// warnings, a file with mere warnings is rejected too.
std::string SaveCopy(const Ptr<BLDocument>& document, const std::string& name) {
  const std::string out = mlt::WorkFolder() + "/" + name;
  // Kept in a named variable because params stores only the pointer, which must stay valid through
  // Save.
  const std::wstring wide = conv::details::utf2w_conv(out).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                   nullptr};
  if (mlt::Code([&] { document->Save(&params); }) != 0) return {};
  std::string text;
  if (mlt::RunTool({"qpdf", "--check", out}, &text) != 0) {
    ADD_FAILURE() << text;
    return {};
  }
  return out;
}

std::string Placements(const std::string& path, int page) {
  return ToolOutput(
      {"/usr/bin/python3", std::string(ORLO_INSERT_TEST_DIR) + "/placements.py", path, std::to_string(page)});
}

// Counts lines from 0, drops the first word and reads six numbers. A placement of 200 0 0 100 50
// 200 means 200 wide, 100 high, at (50, 200). Numbers missing from a line come back as 0, while a
// missing line gives an empty vector, so check the size before indexing.
std::vector<float> MatrixOfPlacement(const std::string& placements, int nth) {
  std::istringstream lines(placements);
  std::string line;
  for (int k = 0; std::getline(lines, line); ++k) {
    if (k != nth) continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    std::vector<float> out(6);
    for (float& v : out) words >> v;
    return out;
  }
  ADD_FAILURE() << "no XObject " << nth << " in:\n" << placements;
  return {};
}

// Rows run from the top, three bytes per pixel: in a picture 400 wide, (10, 2) starts at byte (2 *
// 400 + 10) * 3 = 2430. Blended edge pixels such as (255, 128, 128) count as neither white nor
// red.
bool Raster::White(int x, int y) const {
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
  return at + 2 < rgb.size() && rgb[at] > 240 && rgb[at + 1] > 240 && rgb[at + 2] > 240;
}

bool Raster::Red(int x, int y) const {
  const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
  return at + 2 < rgb.size() && rgb[at] > 200 && rgb[at + 1] < 60 && rgb[at + 2] < 60;
}

// At 72 dpi one pixel is one point, but y runs down from the top. On a page 400 high, a square
// from y 10 to 110 fills rows 290 to 389. Pages count from 1, as pdftoppm does.
Raster Render(const std::string& path, int page) {
  const std::string stem = path + ".render";
  const std::string number = std::to_string(page);
  // With -singlefile the tool adds no page number to the name, so the output is stem plus ".ppm".
  ToolOutput({"pdftoppm", "-r", "72", "-f", number, "-l", number, "-singlefile", path, stem});
  std::ifstream in(stem + ".ppm", std::ios::binary);
  Raster out;
  std::string magic;
  int maximum = 0;
  in >> magic >> out.width >> out.height >> maximum;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to look like whitespace.
  in.get();
  // Also catches a file that could not be opened, where magic stays empty.
  if (magic != "P6" || out.width <= 0 || out.height <= 0) {
    ADD_FAILURE() << "no picture of " << path;
    return Raster();
  }
  out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
  return out;
}

// If a step fails, target stays empty: Begin then returns an empty pointer and End does nothing.
Canvas::Canvas(int w, int h) : width(w), height(h) {
  const auto service = SP::GetServiceAs<RenderService>("RenderService");
  if (!service) {
    ADD_FAILURE() << "no render service";
    return;
  }
  const GBitmapAttrs attrs{w, h, GPixelFormat_ARGB8p, 72, 72};
  GBitmap* raw = nullptr;
  service->CreateBitmap(&attrs, &raw);
  bitmap = Ptr<GBitmap>::Attach(raw);
  GRenderTarget* t = nullptr;
  if (bitmap) service->CreateBitmapRenderTarget(raw, GRuntimeMode_Software, &t);
  target = Ptr<GRenderTarget>::Attach(t);
}

// Each Begin with a target needs a matching End. The matrix is set after the clear and applies to
// what the caller draws next.
Ptr<GRenderTarget> Canvas::Begin(const SLMatrix& matrix) {
  if (!target) return target;
  target->BeginPaint();
  target->Clear(kWhite);
  target->SetCTM(&matrix);
  return target;
}

void Canvas::End() {
  if (target) target->EndPaint();
}

// Copies a one by one rectangle into p. Without a bitmap the result is 0, the same as a fully
// transparent pixel.
uint32_t Canvas::Pixel(int x, int y) const {
  uint32_t p = 0;
  if (!bitmap) return p;
  GLockedData data{reinterpret_cast<uint8_t*>(&p), 4, 4};
  const SLRectI one{x, y, x + 1, y + 1};
  bitmap->CopyToMemory(&one, &data);
  return p;
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failure the
// test goes on with whatever text the tool gave. argv must not be empty.
std::string ToolOutput(const std::vector<std::string>& argv) {
  std::string text;
  EXPECT_EQ(mlt::RunTool(argv, &text), 0) << argv.front() << ": " << text;
  return text;
}

}  // namespace ilt
