#include "resources/Pattern.h"

#include <set>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "io/OutputBuffer.h"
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

class PatternLoadingScope : public NestedLoadScope {
 public:
  explicit PatternLoadingScope(const PDFObject* stream)
      : NestedLoadScope(t_PatternsLoading, stream, kMaxPatternNesting, "Pattern draws itself",
                        "Patterns nested too deep") {}
};

// Entries of a cell's stream that belong to the old encoding of its content:
// a cell written from its tree drops them with the old bytes.
bool IsEncodingKey(const std::string& key) {
  static const char* const kKeys[] = {"Length", "Filter", "DecodeParms", "DL", "F", "FFilter", "FDecodeParms"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

}  // namespace

const PDFObject* Pattern::ObjectAsRead(Repository& repository) const {
  PDFFile* file = repository.GetPdfFile();
  if (const PDFObjectReference* ref = GetReference()) return file ? file->GetObjByRef(*ref) : nullptr;
  return kept_.Get();
}

void Pattern::PutMatrix(PDFObjectDict& dict) const {
  if (matrix_.IsIdentity()) {
    delete dict.Remove("Matrix");
    return;
  }
  dict.Put("Matrix", PDFObjectArray(matrix_));
}

PDFObject* Pattern::DoSave(Repository& repository, ISaveContext* context) const {
  PDFFile* file = repository.GetPdfFile();
  if (!file || !IsChanged()) return kept_.Save(*this, repository);
  std::unique_ptr<PDFObject> written = Write(repository, context);
  if (!written) return kept_.Save(*this, repository);
  SavedAsIs();
  if (const PDFObjectReference* ref = GetReference()) {
    // Over the pattern's own object: pages and forms that are not written
    // again name it too, and must see the change.
    file->ChangeIndirectObject(ref->GetNumber(), written.release());
    return ref->Clone();
  }
  // An inline pattern: the new copy stands for it from now on.
  auto& kept = const_cast<KeptObject&>(kept_);
  kept.Keep(*this, written.get());
  return kept.Save(*this, repository);
}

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

std::optional<std::string> PatternTiling::WriteCell() const {
  const auto& doors = XObjectForm::m_ContentDoors;
  if (!content_ || !resources_ || !doors.save) return std::nullopt;
  if (doors.incomplete && doors.incomplete(*content_)) return std::nullopt;
  PDFFile* file = resources_->GetPdfFile();
  if (!file) return std::nullopt;
  // A scratch set takes the names the content gives: the pattern's own
  // resources stay as they are until the cell is really written.
  auto scratch = std::make_shared<PageRepository>(resources_->GetDocumentRepository());
  CMemory_Output_Buffer out(1024);
  doors.save(*content_, out, scratch, *file);
  return out.String();
}

void PatternTiling::NoteCellHandedOut() {
  std::lock_guard<std::mutex> lock(cellLock_);
  if (cellHandedOut_) return;
  try {
    cellHandedOut_ = WriteCell();
  } catch (const std::exception&) {
    // A cell the writer cannot write is never written from its tree.
    cellHandedOut_.reset();
  }
}

bool PatternTiling::IsChanged() const {
  if (Pattern::IsChanged()) return true;
  std::lock_guard<std::mutex> lock(cellLock_);
  if (!cellHandedOut_) return false;
  try {
    const std::optional<std::string> now = WriteCell();
    return now && *now != *cellHandedOut_;
  } catch (const std::exception&) {
    return false;
  }
}

void PatternTiling::SavedAsIs() const {
  Pattern::SavedAsIs();
  std::lock_guard<std::mutex> lock(cellLock_);
  if (cellHandedOut_) {
    try {
      cellHandedOut_ = WriteCell();
    } catch (const std::exception&) {
      cellHandedOut_.reset();
    }
  }
}

std::unique_ptr<PDFObject> PatternTiling::Write(Repository& repository, ISaveContext* context) const {
  PDFFile* file = repository.GetPdfFile();
  const PDFObject* read = ObjectAsRead(repository);
  const PDFObject* direct = read && file ? read->GetDirectObj(*file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Stream) return nullptr;
  const auto& asRead = *static_cast<const PDFObjectStream*>(direct);

  // The cell is written from its tree only when it was edited; otherwise the
  // bytes as read go on, with every resource they name.
  std::optional<std::string> cell;
  {
    std::lock_guard<std::mutex> lock(cellLock_);
    if (cellHandedOut_) {
      std::optional<std::string> now = WriteCell();
      if (now && *now != *cellHandedOut_) cell = std::move(now);
    }
  }
  std::unique_ptr<PDFObjectStream> stream;
  if (!cell) {
    stream.reset(static_cast<PDFObjectStream*>(asRead.Clone()));
  } else {
    stream = XObjectForm::WriteContentStream(*content_, resources_, *file);
    PDFObjectDict& dict = *stream->GetDict();
    for (const auto& [key, value] : asRead.GetDict()->Entries())
      if (value && !IsEncodingKey(key) && key != "Resources" && !dict.Find(key)) dict.Put(key, *value);
    if (PDFObjectDict* names = resources_->Save(context)) dict.Put_Opt("Resources", names);
    else dict.Put("Resources", PDFObjectDict());
  }
  PDFObjectDict& dict = *stream->GetDict();
  dict.Put("PatternType", PDFObjectInt(1));
  dict.Put("PaintType", PDFObjectInt(paintType_));
  dict.Put("TilingType", PDFObjectInt(tilingType_));
  dict.Put("BBox", PDFObjectArray(bbox_));
  dict.Put("XStep", PDFObjectReal(xStep_));
  dict.Put("YStep", PDFObjectReal(yStep_));
  PutMatrix(dict);
  return stream;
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

std::unique_ptr<PDFObject> PatternShading::Write(Repository& repository, ISaveContext* context) const {
  PDFFile* file = repository.GetPdfFile();
  const PDFObject* read = ObjectAsRead(repository);
  const PDFObject* direct = read && file ? read->GetDirectObj(*file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Dict) return nullptr;
  std::unique_ptr<PDFObject> copy(direct->Clone());
  auto& dict = static_cast<PDFObjectDict&>(*copy);
  if (shading_) {
    // A shading with nothing to write leaves the entry as read.
    if (std::unique_ptr<PDFObject> shading(shading_->Save(repository, context)); shading) dict.Put("Shading", *shading);
  }
  PutMatrix(dict);
  return copy;
}

void PatternShading::DoUnload() {
  graphicsState_.reset();
  shading_.reset();
  Pattern::DoUnload();
}

}  // namespace Core
