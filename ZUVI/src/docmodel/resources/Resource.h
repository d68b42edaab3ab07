// The base of everything a resource dictionary can name: its kind, the
// indirect object it lives in, and the load/save/unload protocol that every
// kind implements through its Do operations.
#pragma once

#include <memory>

#include "objects/PDFObject.h"

class ISaveContext;

namespace Core {

class PageRepository;
class Repository;

// The reference an object is, or null (AsReference throws on other kinds).
inline const PDFObjectReference* ReferenceOf(const PDFObject* object) {
  return object && object->GetType() == PDF_Obj_Reference ? static_cast<const PDFObjectReference*>(object) : nullptr;
}

// Shared with itself so that a pointer that aliases a count of its own (see
// CountedHere) still leads to the one owner every other pointer to it has.
class Resource : public std::enable_shared_from_this<Resource> {
 public:
  enum Type : int {
    kExtGState = 0,
    kColorSpace = 1,
    kPattern = 2,
    kShading = 3,
    kXObject = 4,
    kFont = 5,
    kProperties = 6,
  };
  static constexpr int kTypeCount = 7;

  Resource(Type type, int uniqueId) : type_(type), uniqueId_(uniqueId) {}
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  virtual ~Resource();

  // Resolves a reference through the document's file (keeping a copy of the
  // reference), then loads the direct object. Does nothing once loaded.
  virtual void Load(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages);
  // The object that stands for the resource where it is used (a reference to
  // what was written, or an inline object), owned by the caller; null when
  // nothing is written.
  virtual PDFObject* Save(Repository& repository, ISaveContext* context) const;
  // Drops what was loaded; only an indirect resource can load again.
  virtual void Unload();
  // Loads an unloaded indirect resource again from its reference; on failure
  // the resource forgets its reference and stays unloaded.
  void Reload(Repository& repository);

  Type GetType() const { return type_; }
  const PDFObjectReference* GetReference() const { return reference_.get(); }
  // The object the resource was loaded from, which a save that writes it
  // anew (GetReference then names the copy) does not change; null for a
  // resource made in memory.
  const PDFObjectReference* GetSourceReference() const { return source_.get(); }
  bool IsIndirect() const { return reference_ != nullptr; }
  bool IsLoaded() const { return loaded_; }
  int GetUniqueID() const { return uniqueId_; }
  // Keeps a copy when the object is a reference; anything else (or null)
  // leaves the resource without reference.
  void SetReference(const PDFObject* reference) const;
  // The resource was loaded from the object reference names: both its
  // reference and its source.
  void LoadedFrom(const PDFObjectReference& reference) const;

 protected:
  virtual void DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository> pages) = 0;
  virtual PDFObject* DoSave(Repository& repository, ISaveContext* context) const = 0;
  virtual void DoUnload() = 0;

 private:
  bool loaded_ = false;
  // Saving a new resource gives it its reference, so it changes under const.
  mutable std::unique_ptr<PDFObjectReference> reference_;
  mutable std::unique_ptr<PDFObjectReference> source_;
  Type type_;
  int uniqueId_;
};

// The resource by its owner, for keys that must tell a resource that went
// from one that came after it at the same address: the owner it was made
// shared with, whichever pointer to it is given; that pointer itself for a
// resource made otherwise.
inline std::weak_ptr<const void> SharedOwnerOf(const std::shared_ptr<const Resource>& resource) {
  if (!resource) return {};
  std::weak_ptr<const Resource> owner = resource->weak_from_this();
  if (owner.expired()) return resource;
  return owner;
}

}  // namespace Core
