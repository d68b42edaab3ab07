#include "resources/KeptObject.h"

#include "file/PDFFile.h"
#include "resources/Repository.h"
#include "resources/Resource.h"

namespace Core {

void KeptObject::Keep(const Resource& resource, const PDFObject* object) {
  copy_.reset();
  if (resource.IsIndirect() || !object) return;
  copy_.reset(object->Clone());
}

PDFObject* KeptObject::Save(const Resource& resource, Repository& repository) const {
  if (const PDFObjectReference* ref = resource.GetReference()) return ref->Clone();
  if (!copy_) return nullptr;
  if (copy_->GetType() != PDF_Obj_Stream) return copy_->Clone();
  // Resource::Save takes the returned reference as the resource's own, so a
  // later save writes that object, not another copy.
  std::shared_ptr<PDFObjectReference> ref = repository.GetPdfFile()->AddIndirectObject(copy_->Clone());
  return ref ? ref->Clone() : nullptr;
}

}  // namespace Core
