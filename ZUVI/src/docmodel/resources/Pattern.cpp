#include "resources/Pattern.h"

#include <set>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "objects/PDFObject.h"
#include "resources/GraphicsState.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"

namespace Core {

namespace {

// The dictionary of a pattern: a stream's own, or the object resolved.
const PDFObjectDict* PatternDictionary(const PDFObject* object, PDFFile& file) {
  if (!object) return nullptr;
  const PDFObject* direct = object->GetDirectObj(file);
  if (!direct) return nullptr;
  if (direct->GetType() == PDF_Obj_Stream) return static_cast<const PDFObjectStream*>(direct)->GetDict();
  if (direct->GetType() == PDF_Obj_Dict) return static_cast<const PDFObjectDict*>(direct);
  return nullptr;
}

// A cell that paints with its own pattern, directly or through others, would
// load itself for ever: the repository caches a pattern only once it has
// loaded. The same holds for chains too deep to be a real drawing.
constexpr size_t kMaxPatternNesting = 64;
thread_local std::set<const PDFObject*> t_PatternsLoading;

class PatternLoadingScope {
 public:
  explicit PatternLoadingScope(const PDFObject* stream) : stream_(stream) {
    if (t_PatternsLoading.count(stream)) throw std::runtime_error("Pattern draws itself");
    if (t_PatternsLoading.size() >= kMaxPatternNesting) throw std::runtime_error("Patterns nested too deep");
    t_PatternsLoading.insert(stream);
  }
  ~PatternLoadingScope() { t_PatternsLoading.erase(stream_); }
  PatternLoadingScope(const PatternLoadingScope&) = delete;
  PatternLoadingScope& operator=(const PatternLoadingScope&) = delete;

 private:
  const PDFObject* stream_;
};

}  // namespace

void Pattern::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  kept_.Keep(*this, object);
  PDFFile* file = repository.GetPdfFile();
  const PDFObjectDict* dict = file ? PatternDictionary(object, *file) : nullptr;
  if (!dict) return;
  if (const auto* m = dict->FindDirectP<PDFObjectArray>(*file, "Matrix")) matrix_ = m->AsMatrix(*file);
}

PatternTiling::PatternTiling() = default;
PatternTiling::~PatternTiling() = default;

void PatternTiling::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  Pattern::DoLoad(object, repository, std::move(pages));
  PDFFile* file = repository.GetPdfFile();
  const PDFObject* direct = file && object ? object->GetDirectObj(*file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Stream) return;
  const PDFObjectDict& dict = *static_cast<const PDFObjectStream*>(direct)->GetDict();

  // Indirect values are resolved; a value of another kind leaves the field.
  if (const auto* paint = dict.FindDirectP<PDFObjectInt>(*file, "PaintType")) paintType_ = int32_t(paint->GetInt());
  if (const auto* tiling = dict.FindDirectP<PDFObjectInt>(*file, "TilingType")) tilingType_ = int32_t(tiling->GetInt());
  if (const auto* box = dict.FindDirectP<PDFObjectArray>(*file, "BBox")) bbox_ = box->AsRectangle(*file);
  if (const auto* x = dict.FindDirectP<PDFObjectNumber>(*file, "XStep")) xStep_ = x->GetReal();
  if (const auto* y = dict.FindDirectP<PDFObjectNumber>(*file, "YStep")) yStep_ = y->GetReal();

  // A cell without /Resources (which a valid file always has) draws with an
  // empty set rather than failing the pattern.
  resources_ = std::make_shared<PageRepository>(repository);
  if (const auto* r = dict.FindDirectP<PDFObjectDict>(*file, "Resources")) resources_->Load(*r);

  content_.reset();
  if (XObjectForm::m_ContentDoors.load) {
    PatternLoadingScope scope(direct);
    content_ = XObjectForm::m_ContentDoors.load(direct, resources_);
  }
}

void PatternTiling::DoUnload() {
  if (resources_) resources_->Unload();
  resources_.reset();
  content_.reset();
  Pattern::DoUnload();
}

PatternShading::PatternShading() = default;
PatternShading::~PatternShading() = default;

void PatternShading::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  Pattern::DoLoad(object, repository, std::move(pages));
  PDFFile* file = repository.GetPdfFile();
  const PDFObjectDict* dict = file ? PatternDictionary(object, *file) : nullptr;
  if (!dict) return;
  // Through the document's repository, so patterns naming one shading or
  // state by reference share one object.
  if (const PDFObject* state = dict->Find("ExtGState"))
    graphicsState_ = repository.LoadGraphicsStateResource(state, nullptr);
  if (const PDFObject* shading = dict->Find("Shading")) shading_ = repository.LoadShadingResource(shading, nullptr);
}

void PatternShading::DoUnload() {
  graphicsState_.reset();
  shading_.reset();
  Pattern::DoUnload();
}

}  // namespace Core
