// Copies of page elements for other programs: a one-page PDF that holds the
// elements where they stand on their page, and for an image its pixels.
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Transformer.h"
#include "bl/internal/ElementBitmap.h"
#include "service-common/so_result.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"

namespace BL {

namespace {

constexpr const char kSourceFile[] = __FILE__;
constexpr const char kPDFDataFormat[] = "EditCorePDFData";

const uint32_t kPDFDataAtom = insert::AtomOf(kPDFDataFormat);

// The new document, closed however the copy ends.
class NewDocument {
 public:
  NewDocument() = default;
  ~NewDocument() {
    if (doc_) ZUVI_DOC(PDDocClose)(doc_);
  }
  NewDocument(const NewDocument&) = delete;
  NewDocument& operator=(const NewDocument&) = delete;
  _PDDocRec** out() { return &doc_; }
  _PDDocRec* get() const { return doc_; }
  void Close() {
    if (doc_) ZUVI_DOC(PDDocClose)(doc_);
    doc_ = nullptr;
  }

 private:
  _PDDocRec* doc_ = nullptr;
};

// The file goes when the copy ends, also by an exception.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The normal end: a file that cannot be removed ends the copy.
  void Remove() {
    std::error_code error;
    std::filesystem::remove(path_, error);
    if (error) throw std::filesystem::filesystem_error("remove", path_, error);
  }

 private:
  std::filesystem::path path_;
};

std::filesystem::path TemporaryFolder() {
  const std::filesystem::path folder(KnownFoldersProxy::TempFolder());
  if (!std::filesystem::is_directory(folder)) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  }
  return folder;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string CopyElementsToDocInMemory(_PDDocRec* source, const std::vector<insert::ElementRef>& elements) {
  if (!source || elements.empty())
    throw ServiceObjectException(SOResult::kInvalidArgument, L"Bad param", "CopyElementsToDocInMemory", kSourceFile,
                                 __LINE__);
  std::string bytes;
  NewDocument copy;
  {
    // The form shares the elements with their page, which keeps them; the
    // form itself is gone when this block ends.
    _PDEXObjectRec* rawForm = nullptr;
    insert::Check(ZUVI_WRITE(PDECreateFormXObject)(source, &rawForm), "CopyElementsToDocInMemory", kSourceFile,
                  __LINE__);
    const insert::XObjectRef form(rawForm, true);
    _PDEContentRec* rawContent = nullptr;
    insert::Check(ZUVI_READ(PDEFormXObjectGetContent)(form.get(), &rawContent), "CopyElementsToDocInMemory",
                  kSourceFile, __LINE__);
    const insert::ContentRef content(rawContent, true);
    SL::RectF box = insert::BoxOf(elements.front().get());
    for (size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) box = SL::RectF::Union(box, insert::BoxOf(elements[i].get()));
      insert::Check(ZUVI_WRITE(PDEContentInsertElement)(content.get(), 0, elements[i].get()),
                    "CopyElementsToDocInMemory", kSourceFile, __LINE__);
    }
    const SLRectF bbox = box;
    ZUVI_WRITE(PDEFormXObjectSetBBox)(form.get(), &bbox);

    const int32_t created = ZUVI_DOC(PDDocCreate)(copy.out());
    if (created != 0) throw ServiceObjectException(created, L"", "CopyElementsToDocInMemory", kSourceFile, __LINE__);
    if (!copy.get())
      throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "CopyElementsToDocInMemory", kSourceFile,
                                   __LINE__);
    const int32_t made = ZUVI_WRITE(PDDocCreatePageFromIcon)(copy.get(), -1, source, form.get());
    if (made != 0) throw ServiceObjectException(made, L"", "CopyElementsToDocInMemory", kSourceFile, __LINE__);
  }
  // The page the new document started with, now second.
  uint32_t blankPage = 1;
  const _PDPageRange blank{&blankPage, 1};
  ZUVI_DOC(PDDocDeletePages)(copy.get(), &blank, nullptr, nullptr);

  // A name no other copy can have, whatever runs beside this one.
  TemporaryFile file(TemporaryFolder() / (boost::uuids::to_string(boost::uuids::random_generator()()) + ".pdf"));
  const std::wstring path = conv::details::utf2w_conv(file.path().string()).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), 0, nullptr, path.c_str(), nullptr, nullptr, nullptr};
  ZUVI_DOC(PDDocSave)(copy.get(), &params);
  copy.Close();
  bytes = ReadWhole(file.path());
  file.Remove();
  return bytes;
}

void Transformer::CopyToClipboard() {
  Clipboard clipboard;
  clipboard.Clear();
  _PDDocRec* source = nullptr;
  document_->GetPDDoc(&source);
  try {
    clipboard.RegisterFormat(kPDFDataAtom);
  } catch (const ServiceObjectException& e) {
    // A format is registered once for the session.
    if (e.GetCode() != SOResult::kAlreadyPresent) throw;
  }
  try {
    const std::string bytes = CopyElementsToDocInMemory(source, {element_});
    clipboard.PutData(kPDFDataAtom, bytes);
    bool image = false;
    if (insert::IsImageElement(element_.get(), &image) == 0 && image) {
      const auto bitmap = GetBitmap(element_.get());
      if (bitmap) clipboard.PutBitmap(bitmap);
    }
  } catch (...) {
    // A copy that fails half way leaves nothing: not a document without
    // its picture, nor an older content.
    clipboard.Clear();
    throw;
  }
}

}  // namespace BL
