#include "resources/Repository.h"

namespace Core {

PDFFile* RepositoryFile(Repository& repository) { return repository.GetPdfFile(); }

Repository::Repository(PDFFile& file) : file_(&file), colorSpaces_(*this) { _ResetSysFontList(); }

Repository::Repository(PDFFile& file, Document* document) : file_(&file), document_(document), colorSpaces_(*this) {
  _ResetSysFontList();
}

Repository::~Repository() {
  // Fonts first: releasing the font repository unloads every font it cached.
  fonts_.reset();
  colorSpaces_.UnloadAll();
}

std::shared_ptr<ColorSpace> Repository::LoadColorSpaceResource(const PDFObject* object,
                                                               std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return colorSpaces_.LoadResource(object, std::move(pages));
}

std::shared_ptr<Resource> Repository::LoadResource(Resource::Type type, const PDFObject* object,
                                                  std::shared_ptr<PageRepository> pages) {
  switch (type) {
    case Resource::kColorSpace:
      return LoadColorSpaceResource(object, std::move(pages));
    default:
      return nullptr;
  }
}

bool Repository::InsertResource(const std::shared_ptr<Resource>& resource, uint32_t number) {
  if (!resource) return false;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  switch (resource->GetType()) {
    case Resource::kColorSpace:
      return colorSpaces_.SetResource(number, std::static_pointer_cast<ColorSpace>(resource));
    default:
      return false;
  }
}

int Repository::GetNewFontUniqueID() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return nextFontId_ > 0 ? nextFontId_-- : nextFontId_;
}

}  // namespace Core
