/*
 * Carries a resource through load, save, unload and reload around the Do operations of its kind.
 * Load resolves a reference, records it and hands the object to DoLoad; Save moves only the
 * reference to what was written. Unload and Reload do nothing without a reference, as the content
 * could not be found again.
 */
#include "resources/Resource.h"

#include <exception>

#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core {

Resource::~Resource() = default;

void Resource::SetReference(const PDFObject* reference) const {
  const PDFObjectReference* ref = reference ? ReferenceOf(reference) : nullptr;
  if (ref)
    reference_ = std::make_unique<PDFObjectReference>(ref->GetNumber(), ref->GetGeneration());
  else
    reference_.reset();
}

void Resource::LoadedFrom(const PDFObjectReference& reference) const {
  SetReference(&reference);
  source_ = std::make_unique<PDFObjectReference>(reference.GetNumber(), reference.GetGeneration());
}

void Resource::Load(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) {
  if (loaded_) return;
  if (object && ReferenceOf(object)) {
    SetReference(object);
    object = repository.GetPdfFile()->GetObjByRef(*reference_);
  }
  // An inline object leaves reference_ as it was, so a reference set before the load becomes the
  // source too.
  source_ = reference_ ? std::make_unique<PDFObjectReference>(reference_->GetNumber(), reference_->GetGeneration())
                       : nullptr;
  DoLoad(object, repository, std::move(pages));
  // Set last, so that a DoLoad that throws leaves the resource unloaded.
  loaded_ = true;
}

PDFObject* Resource::Save(Repository& repository, ISaveContext* context) const {
  PDFObject* result = DoSave(repository, context);
  if (result && ReferenceOf(result)) SetReference(result);
  return result;
}

void Resource::Unload() {
  if (!loaded_ || !reference_) return;
  DoUnload();
  loaded_ = false;
}

void Resource::Reload(Repository& repository) {
  if (loaded_ || !reference_) return;
  // A copy, because Load replaces reference_ and destroys the object it pointed to.
  const PDFObjectReference ref(reference_->GetNumber(), reference_->GetGeneration());
  try {
    Load(&ref, repository, nullptr);
  } catch (const std::exception&) {
    // std::runtime_error and Core::Exception alike.
    reference_.reset();
  }
}

}  // namespace Core
