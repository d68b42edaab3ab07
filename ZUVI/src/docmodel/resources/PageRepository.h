// The /Resources dictionary of one page, form, pattern, Type 3 font or
// appearance: names to shared resources per kind, read lazily from a kept
// copy of the dictionary through the document repository, with a parent for
// names it does not have, fresh names for what content writes, and the
// dictionary written back from the names held.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "resources/Resource.h"

class ISaveContext;

namespace Core {

class CCore_Font;
class ColorSpace;
class FontAttributes;
class PDFFile;
class PDFObjectDict;
class Repository;

class PageRepository : public std::enable_shared_from_this<PageRepository> {
 public:
  explicit PageRepository(Repository& repository);
  ~PageRepository();
  PageRepository(const PageRepository&) = delete;
  PageRepository& operator=(const PageRepository&) = delete;

  static const char* GroupKey(int type);

  void Load(const PDFObjectDict& resources);
  void Inherit(std::shared_ptr<PageRepository> parent, bool propagate);
  Repository& GetDocumentRepository() const { return repository_; }
  PDFFile* GetPdfFile() const;
  // The resources dictionary loaded, and the repository asked when a name is
  // not found here; either may be null.
  const PDFObjectDict* GetResourcesDictionary() const { return resources_.get(); }
  const std::shared_ptr<PageRepository>& GetParent() const { return parent_; }

  std::shared_ptr<Resource> GetResource(const std::string& name, Resource::Type type);
  std::shared_ptr<Resource> LoadResource(const std::string& name, Resource::Type type);
  std::shared_ptr<Resource> SetResource(const std::string& name, std::shared_ptr<Resource> resource);
  std::string InsertResource(const std::shared_ptr<Resource>& resource);
  std::string GetResourceName(const std::shared_ptr<Resource>& resource) const;
  bool HasName(Resource::Type type, const std::string& name) const;
  std::shared_ptr<Resource> RemoveResource(const std::string& name, Resource::Type type);
  std::shared_ptr<Resource> RemoveResource(const std::shared_ptr<Resource>& resource);
  void UnloadResource(const std::string& name, Resource::Type type);
  void ClearGroup(Resource::Type type);
  void UnloadGroup(Resource::Type type) { ClearGroup(type); }
  void Clear();
  void Unload() { Clear(); }
  void CopyResource(PageRepository& source, const std::string& name, Resource::Type type);
  std::shared_ptr<Resource> FindResource(int id, std::string* name, Resource::Type type) const;
  // The document's font for the attributes' family and style (marked for
  // subsetting when newly made), named here. Defined with the font classes.
  CCore_Font GetFont(const FontAttributes& attributes);

  // Null when no group names anything.
  PDFObjectDict* Save(ISaveContext* context) const;
  PDFObjectDict* SaveGroup(Resource::Type type, ISaveContext* context) const;

  // A copy: pages are read and saved on several threads at once.
  std::map<std::string, std::shared_ptr<Resource>> Group(Resource::Type type) const;
  // The resource entered here under the name, without loading anything or
  // asking the parent; null when there is none.
  std::shared_ptr<Resource> Held(const std::string& name, Resource::Type type) const;

 private:
  static bool ValidType(int type) { return type >= 0 && type < Resource::kTypeCount; }
  // The name the loaded dictionary gives the resource's object, where no
  // other resource holds it here; empty when there is none. lock_ is held.
  std::string NameInDictionary(const std::shared_ptr<Resource>& resource) const;
  // Whether this dictionary or a parent's names something name in type's group.
  bool DictionaryHasName(Resource::Type type, const std::string& name) const;

  Repository& repository_;
  std::shared_ptr<PageRepository> parent_;
  bool propagate_ = false;
  // Guards groups_ only; never held while the document repository loads or
  // saves, so that its lock and this one are never taken in both orders.
  mutable std::recursive_mutex lock_;
  std::array<std::map<std::string, std::shared_ptr<Resource>>, Resource::kTypeCount> groups_;
  std::shared_ptr<PDFObjectDict> resources_;
  std::shared_ptr<ColorSpace> gray_, rgb_, cmyk_, pattern_;
};

}  // namespace Core
