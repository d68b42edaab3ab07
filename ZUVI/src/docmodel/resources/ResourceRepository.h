// A document's cache of one kind of resource, keyed by object number (the
// generation is ignored), and the factory that turns a PDF object into the
// right class of that kind. The cache holds weak references only: a resource
// lives while a page, an element or another resource holds it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/LoadLatches.h"
#include "resources/Resource.h"

namespace Core {

class PageRepository;
class Repository;
// Defined in Repository.h; declared here so that the template needs only the file.
PDFFile* RepositoryFile(Repository& repository);
LoadLatches& RepositoryLatches(Repository& repository);

template <class T>
class ResourceRepository {
  static constexpr uint8_t kInUseEntry = 1;

 public:
  explicit ResourceRepository(Repository& repository) : repository_(repository) {}
  ResourceRepository(const ResourceRepository&) = delete;
  ResourceRepository& operator=(const ResourceRepository&) = delete;

  // A reference is looked up (and cached) by its object number; any other
  // object gives a new resource that is not cached.
  std::shared_ptr<T> LoadResource(const PDFObject* object, std::shared_ptr<PageRepository> pages) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!object) return nullptr;
    if (const PDFObjectReference* ref = ReferenceOf(object)) return GetResource(ref->GetNumber(), pages);
    return LoadDirectResource(object, nullptr, std::move(pages));
  }

  // LoadResource without holding any lock while the resource loads: an
  // indirect resource is loaded by the first thread that asks for it,
  // threads asking for the same object meanwhile wait for that load and get
  // its resource, and loads of other objects go on beside it (see
  // LoadLatches for the waits that are not entered).
  std::shared_ptr<T> LoadResourceOnce(const PDFObject* object, std::shared_ptr<PageRepository> pages) {
    if (!object) return nullptr;
    const PDFObjectReference* ref = ReferenceOf(object);
    if (!ref) return LoadDirectResource(object, nullptr, std::move(pages));
    const uint32_t number = ref->GetNumber();
    std::shared_ptr<T> found;
    LoadLatches::Claim claim;
    const LoadLatches::Turn turn = RepositoryLatches(repository_).Enter(
        this, number, [&] { return (found = FindCached(number)) != nullptr; }, claim);
    if (turn == LoadLatches::Turn::kCached) return found;
    // Cached by the load itself before the claim ends and waiting threads look again.
    return LoadIndirectResource(number, std::move(pages));
  }

  std::shared_ptr<T> GetResource(uint32_t number, std::shared_ptr<PageRepository> pages) {
    if (std::shared_ptr<T> alive = FindCached(number)) return alive;
    return LoadIndirectResource(number, std::move(pages));
  }

  std::shared_ptr<T> LoadIndirectResource(uint32_t number, std::shared_ptr<PageRepository> pages) {
    PDFFile* file = RepositoryFile(repository_);
    PDFObject* object = file->GetObjByID(number);
    if (!object || object->GetType() == PDF_Obj_Null) return nullptr;
    // The reference a save writes for the resource: with the generation the
    // file keeps the object under, which a reader matches ("4 6 R" is not
    // "4 0 R", and that one names nothing).
    SXref_Entry entry;
    const uint16_t generation = file->FindXref(number, &entry) && entry.type == kInUseEntry ? entry.generation : 0;
    const PDFObjectReference ref(number, generation);
    std::shared_ptr<T> resource = LoadDirectResource(object, &ref, std::move(pages));
    if (resource) {
      resource->LoadedFrom(ref);
      SetResource(number, resource);
    }
    return resource;
  }

  bool SetResource(uint32_t number, const std::shared_ptr<T>& resource) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    cache_[number] = resource;
    return true;
  }

  // The cached resource of the number while something holds it; empty
  // otherwise. Loads nothing.
  std::shared_ptr<T> FindCached(uint32_t number) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    auto it = cache_.find(number);
    return it == cache_.end() ? nullptr : it->second.lock();
  }

  // Calls f on every cached resource still alive. f runs without the
  // cache's lock, which a load waiting in the latches may need.
  template <class F>
  void ForEachAlive(F f) {
    for (const std::shared_ptr<T>& alive : Alive()) f(alive);
  }

  void UnloadAll() {
    for (const std::shared_ptr<T>& alive : Alive()) alive->Unload();
  }

  // The class the object's kind selects, loaded; empty when the object is not
  // of this kind. reference is null for an inline object.
  virtual std::shared_ptr<T> LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                std::shared_ptr<PageRepository> pages) = 0;

 protected:
  // Members of the document repository, never deleted through this base.
  ~ResourceRepository() = default;

  Repository& GetRepository() const { return repository_; }

 private:
  std::vector<std::shared_ptr<T>> Alive() {
    std::vector<std::shared_ptr<T>> alive;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (auto& [number, weak] : cache_)
      if (std::shared_ptr<T> held = weak.lock()) alive.push_back(std::move(held));
    return alive;
  }

  std::map<uint32_t, std::weak_ptr<T>> cache_;
  Repository& repository_;
  std::recursive_mutex lock_;
};

}  // namespace Core
