#include <algorithm>
#include <climits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "io/OutputBuffer.h"
#include "objects/PDFObject.h"
#include "resources/ImageEncoding.h"
#include "resources/PageRepository.h"
#include "resources/PropertyRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// Forms drawn inside forms load each other's content while they load; a form
// that draws itself, directly or through others, would never end, and a chain
// this deep is no real drawing.
constexpr size_t kMaxFormNesting = 64;
thread_local std::set<const PDFObject*> t_FormsLoading;
thread_local uint64_t t_LoadsRefused = 0;

class FormLoadingScope : public NestedLoadScope {
 public:
  explicit FormLoadingScope(const PDFObject* stream)
      : NestedLoadScope(t_FormsLoading, stream, kMaxFormNesting, "Form draws itself", "Forms nested too deep") {}
};

// Entries the writer writes itself, or that belong to the old encoding of the
// content; every other loaded entry travels on.
bool IsWrittenOrEncodingKey(const std::string& key) {
  static const char* const kKeys[] = {"Type",   "Subtype", "BBox",   "Resources",   "Matrix", "Group",
                                      "OC",     "Metadata", "FormType", "Length",   "Filter", "DecodeParms",
                                      "DL",     "F",        "FFilter",  "FDecodeParms"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

}  // namespace

void _NoteLoadRefused() { ++t_LoadsRefused; }
uint64_t _LoadsRefused() { return t_LoadsRefused; }

NestedLoadScope::NestedLoadScope(std::set<const PDFObject*>& loading, const PDFObject* object, size_t maxNesting,
                                 const char* drawsItself, const char* nestedTooDeep)
    : loading_(loading), object_(object) {
  if (loading_.count(object_)) {
    _NoteLoadRefused();
    throw std::runtime_error(drawsItself);
  }
  if (loading_.size() >= maxNesting) {
    _NoteLoadRefused();
    throw std::runtime_error(nestedTooDeep);
  }
  loading_.insert(object_);
}

XObjectForm::ContentDoors XObjectForm::m_ContentDoors;

std::unique_ptr<PDFObjectStream> XObjectForm::WriteContentStream(PageElementSequence& content,
                                                                 const std::shared_ptr<PageRepository>& pages,
                                                                 PDFFile& file) {
  // Writing the content names every resource it uses, which refills the set.
  pages->Clear();
  CMemory_Output_Buffer out(1024);
  m_ContentDoors.save(content, out, pages, file);
  const std::string bytes = out.String();
  std::unique_ptr<PDFObjectStream> stream;
  EncodedSamples encoded;
  if (EncodeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), &encoded) &&
      encoded.length <= INT32_MAX) {
    const int length = int(encoded.length);
    stream = std::make_unique<PDFObjectStream>(reinterpret_cast<char*>(encoded.data.release()), length,
                                               ECompression_Type(encoded.type));
  } else {
    // Empty content, or compression failed: the bytes are written as they are.
    stream = std::make_unique<PDFObjectStream>(ToByteString(bytes));
  }
  stream->SetCanFree(false);
  return stream;
}
XObjectForm::TextBlocksDoor XObjectForm::m_TextBlocksDoor = nullptr;

XObjectForm::XObjectForm() = default;
XObjectForm::~XObjectForm() = default;

Math::Rectangle XObjectForm::GetBound() const { return GetRect().Bound(); }

Math::Tetragon XObjectForm::GetRect() const {
  Math::Tetragon t(bbox_);
  matrix_.Apply(t);
  return t;
}

void XObjectForm::SetGroup(bool isolated, bool knockout, std::shared_ptr<ColorSpace> colorSpace) {
  if (!group_) group_ = std::make_shared<Group>();
  group_->colorSpace = std::move(colorSpace);
  group_->isolated = isolated;
  group_->knockout = knockout;
}

void XObjectForm::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  PDFFile* file = repository.GetPdfFile();
  if (!file || !object) return;
  const PDFObject* direct = object->GetDirectObj(*file);
  if (!direct || direct->GetType() != PDF_Obj_Stream) return;
  const PDFObjectDict& dict = *static_cast<const PDFObjectStream*>(direct)->GetDict();

  if (const auto* type = dict.FindDirectP<PDFObjectNumber>(*file, "FormType")) formType_ = int32_t(type->GetInt());
  if (const auto* box = dict.FindDirectP<PDFObjectArray>(*file, "BBox")) bbox_ = box->AsRectangle(*file);
  // Any other count than six numbers fails the load ("Array not matrix").
  if (const auto* m = dict.FindDirectP<PDFObjectArray>(*file, "Matrix")) matrix_ = m->AsMatrix(*file);
  if (const PDFObject* entry = dict.Find("Group")) {
    group_ = std::make_shared<Group>();
    if (const PDFObject* g = entry->GetDirectObj(*file); g && g->GetType() == PDF_Obj_Dict) {
      const auto& groupDict = *static_cast<const PDFObjectDict*>(g);
      if (const PDFObject* cs = groupDict.Find("CS")) group_->colorSpace = repository.LoadColorSpaceResource(cs, nullptr);
      if (const auto* i = groupDict.FindDirectP<PDFObjectBool>(*file, "I")) group_->isolated = i->GetValue();
      if (const auto* k = groupDict.FindDirectP<PDFObjectBool>(*file, "K")) group_->knockout = k->GetValue();
    }
  }
  if (const PDFObjectReference* metadata = ReferenceOf(dict.Find("Metadata")))
    metadata_.reset(static_cast<PDFObjectReference*>(metadata->Clone()));
  if (const PDFObject* oc = dict.Find("OC")) {
    optionalContent_ = PropertyRepository::NewMembership();
    if (optionalContent_) optionalContent_->Load(oc, repository, nullptr);
  }
  keptEntries_.reset();
  for (const auto& [key, value] : dict.Entries()) {
    if (!value || IsWrittenOrEncodingKey(key)) continue;
    if (!keptEntries_) keptEntries_ = std::make_unique<PDFObjectDict>();
    keptEntries_->Put(key, *value);
  }

  resources_ = std::make_shared<PageRepository>(repository);
  if (!dict.Find("Resources")) {
    // Drawn with the resources of whoever draws it; the first save gives the
    // form a set of its own.
    if (pages) resources_->Inherit(pages, false);
    modified_ = true;
  } else if (const auto* r = dict.FindDirectP<PDFObjectDict>(*file, "Resources")) {
    resources_->Load(*r);
  }

  asRead_.reset();
  content_.reset();
  ForgetContentsAtDo();
  if (m_ContentDoors.load) {
    FormLoadingScope scope(direct);
    content_ = m_ContentDoors.load(direct, resources_);
  }
  textInherited_ = content_ && m_ContentDoors.textInherited ? m_ContentDoors.textInherited(*content_) : 0;
  spacesInherited_ = content_ && m_ContentDoors.spacesInherited ? m_ContentDoors.spacesInherited(*content_) : 0;
  // Content that did not load whole is written back as it was read.
  if (!content_ || (m_ContentDoors.incomplete && m_ContentDoors.incomplete(*content_))) {
    if (!IsIndirect()) asRead_.reset(direct->Clone());
    content_.reset();
  }
  // Built from this content when first asked for.
  textBlocks_.clear();
  textBlocksLoaded_ = false;
}

std::shared_ptr<PageElementSequence> XObjectForm::LoadContentWithText(const TextParams& text,
                                                                     const InheritedSpaces& spaces) const {
  const PDFObjectReference* ref = GetReference();
  PDFFile* file = resources_ ? resources_->GetPdfFile() : nullptr;
  if (!ref || !file || !m_ContentDoors.loadWithText) return nullptr;
  std::optional<TextStateKey> key;
  if (m_ContentDoors.textStateKey) {
    key = m_ContentDoors.textStateKey(text);
    key->fillSpace = spaces.fill;
    key->strokeSpace = spaces.stroke;
    if (std::shared_ptr<PageElementSequence> kept = FindContentAtDo(*key)) return kept;
  }
  const uint64_t refusedBefore = _LoadsRefused();
  std::shared_ptr<PageElementSequence> content;
  try {
    const PDFObject* direct = ref->GetDirectObj(*file);
    if (!direct || direct->GetType() != PDF_Obj_Stream) return nullptr;
    FormLoadingScope scope(direct);
    content = m_ContentDoors.loadWithText(direct, resources_, text, spaces);
  } catch (const std::exception&) {
    return nullptr;
  }
  // A load that met a form or cell already loading on this thread built what
  // that caller let it build: another Do in the same state may get more.
  if (!key || !content || _LoadsRefused() != refusedBefore) return content;
  return KeepContentAtDo(std::move(*key), std::move(content));
}

std::shared_ptr<PageElementSequence> XObjectForm::FindContentAtDo(const TextStateKey& key) const {
  std::lock_guard<std::mutex> lock(contentsAtDoLock_);
  for (auto it = contentsAtDo_.begin(); it != contentsAtDo_.end(); ++it) {
    if (!(it->key == key)) continue;
    std::shared_ptr<PageElementSequence> content = it->content.lock();
    if (!content) {
      contentsAtDo_.erase(it);
      return nullptr;
    }
    std::rotate(it, it + 1, contentsAtDo_.end());
    return content;
  }
  return nullptr;
}

std::shared_ptr<PageElementSequence> XObjectForm::KeepContentAtDo(TextStateKey key,
                                                                 std::shared_ptr<PageElementSequence> content) const {
  std::lock_guard<std::mutex> lock(contentsAtDoLock_);
  std::erase_if(contentsAtDo_, [](const ContentAtDo& kept) { return kept.content.expired(); });
  // Another thread may have read the same state meanwhile: the Do's share its
  // content, and ours goes once the lock is given back.
  for (const ContentAtDo& kept : contentsAtDo_)
    if (kept.key == key)
      if (std::shared_ptr<PageElementSequence> first = kept.content.lock()) return first;
  if (contentsAtDo_.size() >= kMaxContentsAtDo) contentsAtDo_.erase(contentsAtDo_.begin());
  contentsAtDo_.push_back({std::move(key), content});
  return content;
}

void XObjectForm::ForgetContentsAtDo() const {
  std::lock_guard<std::mutex> lock(contentsAtDoLock_);
  contentsAtDo_.clear();
}

void XObjectForm::DoUnload() {
  if (resources_) resources_->Unload();
  resources_.reset();
  content_.reset();
  ForgetContentsAtDo();
  textInherited_ = 0;
  spacesInherited_ = 0;
  textBlocks_.clear();
  textBlocksLoaded_ = false;
  group_.reset();
  optionalContent_.reset();
  asRead_.reset();
}

PDFObject* XObjectForm::DoSave(Repository& repository, ISaveContext* context) const {
  PDFFile* file = repository.GetPdfFile();
  if (!file) return nullptr;
  SOptSaveSettings settings;
  const bool dropMetadata = context && context->GetOptSaveSettings(&settings) &&
                            (settings.removalFlags & SOptSaveSettings::RemoveMetadata);
  const PDFObjectReference* ref = GetReference();
  if (!content_ || !m_ContentDoors.save) {
    // Nothing to write anew from: the form stands as it was read.
    if (ref) return ref->Clone();
    if (!asRead_) return nullptr;
    std::shared_ptr<PDFObjectReference> added = file->AddIndirectObject(asRead_->Clone());
    return added ? added->Clone() : nullptr;
  }
  if (!dropMetadata && !modified_ && ref) return ref->Clone();

  const bool edited = edited_;
  modified_ = edited_ = false;
  std::shared_ptr<PageRepository> pages = resources_ ? resources_ : std::make_shared<PageRepository>(repository);
  std::unique_ptr<PDFObjectStream> stream = WriteContentStream(*content_, pages, *file);
  PDFObjectDict& dict = *stream->GetDict();
  dict.Put("Type", PDFObjectName("XObject"));
  dict.Put("Subtype", PDFObjectName("Form"));
  dict.Put("BBox", PDFObjectArray(bbox_));
  if (PDFObjectDict* resources = pages->Save(context)) dict.Put_Opt("Resources", resources);
  if (!m_CompoundType.empty()) {
    PDFObjectDict compound;
    compound.Put("Private", PDFObjectName(m_CompoundType));
    PDFObjectDict piece;
    piece.Put("ADBE_CompoundType", compound);
    dict.Put("PieceInfo", piece);
  }
  if (!matrix_.IsIdentity()) {
    float six[6];
    matrix_.GetElements(six);
    PDFObjectArray matrix;
    for (float v : six) matrix.Add(PDFObjectReal(v));
    dict.Put("Matrix", matrix);
  }
  if (group_) {
    PDFObjectDict group;
    group.Put("S", PDFObjectName("Transparency"));
    if (group_->colorSpace)
      if (PDFObject* cs = group_->colorSpace->Save(repository, context)) group.Put_Opt("CS", cs);
    if (group_->isolated) group.Put("I", PDFObjectBool(true));
    if (group_->knockout) group.Put("K", PDFObjectBool(true));
    dict.Put("Group", group);
  }
  if (optionalContent_)
    if (PDFObject* oc = optionalContent_->Save(repository, context)) dict.Put_Opt("OC", oc);
  // The metadata reference is kept across rewrites: a form saved twice keeps it.
  if (metadata_ && !dropMetadata) dict.Put("Metadata", *metadata_);
  if (keptEntries_)
    for (const auto& [key, value] : keptEntries_->Entries())
      if (value && !dict.Find(key)) dict.Put(key, *value);
  if (edited && ref) {
    // Over the form's own object: the pages and forms that place it and are
    // not written again name it too, and must show the edit. Contents read
    // at Do's from now on are read from the new stream.
    file->ChangeIndirectObject(ref->GetNumber(), stream.release());
    ForgetContentsAtDo();
    return ref->Clone();
  }
  std::shared_ptr<PDFObjectReference> written = file->AddIndirectObject(stream.release());
  return written ? written->Clone() : nullptr;
}

}  // namespace Core
