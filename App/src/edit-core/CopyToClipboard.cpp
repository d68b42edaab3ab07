// Copy of a group's page objects to the clipboard: a one-page PDF whose page
// carries their content elements, under "EditCorePDFData".
#include <boost/filesystem.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "MultiSelectTransformer.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/ZUVI.h"
#include "logger/Logger.h"
#include "service-common/so_result.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support-proxy/conv.h"

namespace edit {

namespace {

using XObjectRef = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;
using ContentRef = ZUVI::_Detail::WrapperBase<_PDEContentRec*, ZUVI::_Detail::PDEContentTraits>;

using SL::AtomOf;

// The temporary document: closed however the copy ends.
class TemporaryDocument {
 public:
  TemporaryDocument() { ZUVI_DOC(PDDocCreate)(&doc_); }
  ~TemporaryDocument() {
    if (doc_) ZUVI_DOC(PDDocClose)(doc_);
  }
  TemporaryDocument(const TemporaryDocument&) = delete;
  TemporaryDocument& operator=(const TemporaryDocument&) = delete;
  _PDDocRec* get() const { return doc_; }

 private:
  _PDDocRec* doc_ = nullptr;
};

// The file is removed when the copy ends, also by an exception; a file that
// is not there is no error.
class TemporaryFile {
 public:
  explicit TemporaryFile(boost::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    boost::system::error_code ignored;
    boost::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const boost::filesystem::path& path() const { return path_; }
  // The normal end: a failure to remove is the caller's.
  void Remove() { boost::filesystem::remove(path_); }

 private:
  boost::filesystem::path path_;
};

std::string ReadWhole(const boost::filesystem::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The clipboard keeps a format once registered and refuses a second
// registration: a later copy goes on with the one there.
void RegisterFormat(Clipboard& clipboard, uint32_t format) {
  try {
    clipboard.RegisterFormat(format);
  } catch (const ServiceObjectException& e) {
    if (e.GetCode() != SOResult::kAlreadyPresent) throw;
  }
}

std::string CopyElementsToDocInMemory(_PDDocRec* source, std::vector<ElementRef> elements) {
  // The results of the document model's calls are not checked: a step that
  // fails leaves less to write, and a file that was not written reads empty.
  _PDEXObjectRec* rawForm = nullptr;
  ZUVI_WRITE(PDECreateFormXObject)(source, &rawForm);
  const XObjectRef form(rawForm, true);
  _PDEContentRec* rawContent = nullptr;
  if (form) ZUVI_READ(PDEFormXObjectGetContent)(form.get(), &rawContent);
  const ContentRef content(rawContent, true);

  SL::RectF box;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SLRectF elementBox{0, 0, 0, 0};
    ZUVI_READ(PDEElementGetBBox)(elements[i].get(), &elementBox);
    box = i == 0 ? SL::RectF(elementBox) : SL::RectF::Union(box, SL::RectF(elementBox));
    if (content) ZUVI_WRITE(PDEContentInsertElement)(content.get(), static_cast<int32_t>(i), elements[i].get());
  }
  if (form) ZUVI_WRITE(PDEFormXObjectSetBBox)(form.get(), &box);

  const TemporaryDocument copy;
  if (copy.get() && form) {
    ZUVI_WRITE(PDDocCreatePageFromIcon)(copy.get(), -1, source, form.get());
    uint32_t blankPage = 1;
    const _PDPageRange blank{&blankPage, 1};
    ZUVI_DOC(PDDocDeletePages)(copy.get(), &blank, nullptr, nullptr);
  }

  const boost::filesystem::path folder(KnownFoldersProxy::TempFolder());
  // A path that is there but is no folder makes create_directories throw. A
  // folder made here is the user's alone, like every temporary folder.
  if (!boost::filesystem::is_directory(folder)) {
    boost::filesystem::create_directories(folder);
    boost::filesystem::permissions(folder, boost::filesystem::owner_all);
  }
  char name[2 * sizeof(void*) + 1];
  std::snprintf(name, sizeof name, "%jX", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(copy.get())));
  TemporaryFile file(folder / name);

  if (copy.get()) {
    const std::wstring path = conv::details::utf2w_conv(file.path().string()).str();
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, nullptr, path.c_str(), nullptr, nullptr, nullptr};
    const int32_t saved = ZUVI_DOC(PDDocSave)(copy.get(), &params);
    if (saved != PDResultOK) ORLO_LOG(1) << L"The copied objects were not written, code: " << saved;
  }
  std::string bytes = ReadWhole(file.path());
  file.Remove();
  return bytes;
}

void MultiSelectTransformer::CopyToClipboard() {
  Clipboard clipboard;
  clipboard.Clear();
  _PDDocRec* pdDoc = nullptr;
  document_->GetPDDoc(&pdDoc);
  const uint32_t format = AtomOf(kPDFDataFormat);
  RegisterFormat(clipboard, format);

  // Text goes last, so that it is drawn over the other objects.
  const uint32_t textEdit = AtomOf(BL::kTextEditType);
  const EditObjects objects(*objects_);
  std::vector<uint32_t> types;
  types.reserve(objects.size());
  for (const auto& object : objects) {
    uint32_t type = BL::kNoValue;
    object->GetObjectType(&type);
    types.push_back(type);
  }
  std::vector<ElementRef> elements;
  for (bool text : {false, true}) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if ((types[i] == textEdit) != text) continue;
      _PDEElementRec* element = nullptr;
      objects[i]->GetPDEElement(&element);
      if (element) elements.emplace_back(element, true);
    }
  }
  // Nothing to copy puts nothing under the format.
  if (elements.empty()) return;
  const std::string bytes = CopyElementsToDocInMemory(pdDoc, std::move(elements));
  // A file that could not be written (a full or read-only temporary folder)
  // leaves nothing to put: the clipboard stays empty rather than holding
  // data that no paste can open.
  if (bytes.empty()) {
    ORLO_LOG(1) << L"The copied objects could not be written to the temporary folder";
    return;
  }
  // A refusal leaves the clipboard empty; the copy has nothing to undo.
  try {
    if (clipboard.PutData(format, bytes) != SOResult::kOk) ORLO_LOG(1) << L"The clipboard refused the copied objects";
  } catch (const ServiceObjectException& e) {
    ORLO_LOG(1) << L"The clipboard refused the copied objects, code: " << e.GetCode() << L", " << e.GetMessage();
  }
}

}  // namespace edit
