#include "resources/Repository.h"

#include <algorithm>

namespace Core {

PDFFile* RepositoryFile(Repository& repository) { return repository.GetPdfFile(); }
LoadLatches& RepositoryLatches(Repository& repository) { return repository.GetLoadLatches(); }

Repository::FontDoors Repository::m_FontDoors;

Repository::Repository(PDFFile& file, Document* document)
    : document_(document),
      file_(&file),
      xobjects_(*this),
      graphicsStates_(*this),
      shadings_(*this),
      patterns_(*this),
      colorSpaces_(*this),
      properties_(*this) {}

Repository::~Repository() {
  // What pages or elements still hold after the document goes drops its
  // loaded content but stays a valid object. Fonts first: releasing the font
  // repository unloads every font it cached.
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  fonts_.reset();
  colorSpaces_.UnloadAll();
  graphicsStates_.UnloadAll();
  xobjects_.UnloadAll();
  shadings_.UnloadAll();
  patterns_.UnloadAll();
  properties_.UnloadAll();
}

std::shared_ptr<ColorSpace> Repository::LoadColorSpaceResource(const PDFObject* object,
                                                               std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  // A family name gives one of the shared device spaces, which every page's
  // resources start with: no cache, no lock.
  if (object->GetType() == PDF_Obj_Name) return colorSpaces_.LoadDirectResource(object, nullptr, std::move(pages));
  // Under the colour spaces' own lock only: fonts load colour spaces, and a
  // font load must never wait for the repository's lock (see the header).
  return colorSpaces_.LoadResource(object, std::move(pages));
}

std::shared_ptr<CGraphics_State> Repository::LoadGraphicsStateResource(const PDFObject* object,
                                                                       std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  return graphicsStates_.LoadResourceOnce(object, std::move(pages));
}

std::shared_ptr<Pattern> Repository::LoadPatternResource(const PDFObject* object,
                                                         std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  return patterns_.LoadResourceOnce(object, std::move(pages));
}

void Repository::SaveChangedPatterns(ISaveContext* context) {
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  patterns_.ForEachAlive([&](const std::shared_ptr<Pattern>& pattern) {
    // An inline pattern belongs to the resources that hold it and is
    // written with them.
    if (!pattern->IsIndirect() || !pattern->IsChanged()) return;
    std::unique_ptr<PDFObject> saved(pattern->Save(*this, context));
  });
}

void Repository::SaveEditedForms(ISaveContext* context) {
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  xobjects_.ForEachAlive([&](const std::shared_ptr<XObject>& xobject) {
    if (xobject->GetFamily() != XObject::kForm || !xobject->IsIndirect()) return;
    const auto& form = static_cast<const XObjectForm&>(*xobject);
    if (!form.IsEdited() || !form.GetSequence()) return;
    std::unique_ptr<PDFObject> saved(form.Save(*this, context));
  });
  // Written now, or with nothing to write: the cache and whoever holds them
  // keep them from here.
  editedForms_.erase(std::remove_if(editedForms_.begin(), editedForms_.end(),
                                    [](const auto& form) { return !form->IsEdited() || !form->GetSequence(); }),
                     editedForms_.end());
}

void Repository::KeepEdited(const std::shared_ptr<XObjectForm>& form) {
  // A form of no object of its own is written with what places it.
  if (!form || !form->IsIndirect()) return;
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  if (std::find(editedForms_.begin(), editedForms_.end(), form) == editedForms_.end()) editedForms_.push_back(form);
}

std::shared_ptr<Shading> Repository::LoadShadingResource(const PDFObject* object,
                                                         std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  return shadings_.LoadResourceOnce(object, std::move(pages));
}

std::shared_ptr<XObject> Repository::LoadXObjectResource(const PDFObject* object,
                                                         std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  return xobjects_.LoadResourceOnce(object, std::move(pages));
}

std::shared_ptr<Resource> Repository::LoadPropertiesResource(const PDFObject* object,
                                                             std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  return properties_.LoadResource(object, std::move(pages));
}

std::shared_ptr<Resource> Repository::LoadResource(Resource::Type type, const PDFObject* object,
                                                  std::shared_ptr<PageRepository> pages) {
  switch (type) {
    case Resource::kExtGState:
      return LoadGraphicsStateResource(object, std::move(pages));
    case Resource::kColorSpace:
      return LoadColorSpaceResource(object, std::move(pages));
    case Resource::kPattern:
      return LoadPatternResource(object, std::move(pages));
    case Resource::kShading:
      return LoadShadingResource(object, std::move(pages));
    case Resource::kXObject:
      return LoadXObjectResource(object, std::move(pages));
    case Resource::kProperties:
      return LoadPropertiesResource(object, std::move(pages));
    case Resource::kFont:
      return m_FontDoors.load ? m_FontDoors.load(*this, object, std::move(pages)) : nullptr;
    default:
      return nullptr;
  }
}

namespace {

// A resource of another class than its kind's (a foreign subclass) is not
// entered.
template <class T, class R>
bool Enter(R& repository, uint32_t number, const std::shared_ptr<Resource>& resource) {
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(resource);
  return typed && repository.SetResource(number, typed);
}

}  // namespace

bool Repository::InsertResource(const std::shared_ptr<Resource>& resource, uint32_t number) {
  if (!resource) return false;
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  switch (resource->GetType()) {
    case Resource::kExtGState:
      return Enter<CGraphics_State>(graphicsStates_, number, resource);
    case Resource::kColorSpace:
      return Enter<ColorSpace>(colorSpaces_, number, resource);
    case Resource::kPattern:
      return Enter<Pattern>(patterns_, number, resource);
    case Resource::kShading:
      return Enter<Shading>(shadings_, number, resource);
    case Resource::kXObject:
      return Enter<XObject>(xobjects_, number, resource);
    case Resource::kProperties:
      return properties_.SetResource(number, resource);
    case Resource::kFont:
      return m_FontDoors.insert && m_FontDoors.insert(*this, resource, number);
    default:
      return false;
  }
}

int Repository::GetNewFontUniqueID() {
  std::lock_guard<OwnedRecursiveMutex> lock(lock_);
  return nextFontId_ > 0 ? nextFontId_-- : nextFontId_;
}

}  // namespace Core
