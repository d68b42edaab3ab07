/*
 * Answers a resource name from the resources held, then from the kept dictionary through the
 * document repository, then from the parent; in the other direction it finds or makes a name for a
 * resource that content uses. What is loaded or inserted goes into one map per type, and saving
 * writes these maps out. The maps are guarded by a recursive lock, while Load and Inherit set the
 * dictionary and the parent without it and so belong before any use from several threads. The
 * object must be owned by a shared_ptr before it loads resources, as it passes itself on to the
 * document repository.
 */
#include "resources/PageRepository.h"

#include <cstdio>

#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core {

namespace {
// Indexed by Resource::Type, like kPrefixes, so both tables must keep the order of that enum. The
// same keys serve for reading and for saving.
const char* const kGroupKeys[Resource::kTypeCount] = {"ExtGState", "ColorSpace", "Pattern", "Shading",
                                                      "XObject",   "Font",       "Properties"};
// Beginnings of the names made up by InsertResource, such as F3 for a font.
const char* const kPrefixes[Resource::kTypeCount] = {"Gs", "Cs", "P", "Sh", "X", "F", "OC"};
using Guard = std::lock_guard<std::recursive_mutex>;
}  // namespace

const char* PageRepository::GroupKey(int type) { return ValidType(type) ? kGroupKeys[type] : nullptr; }

PageRepository::PageRepository(Repository& repository) : repository_(repository) {
  // These four colour spaces are kept outside the groups: Clear does not drop them, and Save does
  // not write them unless they are also entered in a group.
  const PDFObjectName gray("DeviceGray"), cmyk("DeviceCMYK"), rgb("DeviceRGB"), pattern("Pattern");
  gray_ = repository_.LoadColorSpaceResource(&gray, nullptr);
  cmyk_ = repository_.LoadColorSpaceResource(&cmyk, nullptr);
  rgb_ = repository_.LoadColorSpaceResource(&rgb, nullptr);
  pattern_ = repository_.LoadColorSpaceResource(&pattern, nullptr);
}

PageRepository::~PageRepository() { Unload(); }

PDFFile* PageRepository::GetPdfFile() const { return repository_.GetPdfFile(); }

void PageRepository::Load(const PDFObjectDict& resources) {
  // A copy is kept because names are looked up in it long after the call. Resources already held
  // stay and take precedence over the new dictionary.
  resources_.reset(static_cast<PDFObjectDict*>(resources.Clone()));
}

// A circle of parents would make the walks up the chain endless. If A already has B as parent,
// B.Inherit(A) meets B on the way up from A and returns, leaving the old parent and flag in place.
// A null parent detaches the repository.
void PageRepository::Inherit(std::shared_ptr<PageRepository> parent, bool propagate) {
  // A repository never inherits from itself or its own descendants.
  for (const PageRepository* p = parent.get(); p; p = p->parent_.get())
    if (p == this) return;
  parent_ = std::move(parent);
  propagate_ = propagate;
}

std::map<std::string, std::shared_ptr<Resource>> PageRepository::Group(Resource::Type type) const {
  if (!ValidType(type)) return {};
  Guard guard(lock_);
  return groups_[size_t(type)];
}

std::shared_ptr<Resource> PageRepository::Held(const std::string& name, Resource::Type type) const {
  if (!ValidType(type)) return nullptr;
  Guard guard(lock_);
  const auto& group = groups_[size_t(type)];
  const auto it = group.find(name);
  return it == group.end() ? nullptr : it->second;
}

std::shared_ptr<Resource> PageRepository::GetResource(const std::string& name, Resource::Type type) {
  if (!ValidType(type)) return nullptr;
  // The fixed names are answered before the dictionary is looked at, so an entry of the same name
  // there has no effect through this method.
  if (type == Resource::kColorSpace) {
    if (name == "DeviceGray") return gray_;
    if (name == "DeviceRGB") return rgb_;
    if (name == "DeviceCMYK") return cmyk_;
    if (name == "Pattern") return pattern_;
  }
  {
    Guard guard(lock_);
    auto& group = groups_[size_t(type)];
    if (auto it = group.find(name); it != group.end()) return it->second;
  }
  if (std::shared_ptr<Resource> loaded = LoadResource(name, type)) return loaded;
  // What the parent finds is held by the parent and not entered here; InsertResource does that
  // once content uses it.
  if (parent_) return parent_->GetResource(name, type);
  return nullptr;
}

std::shared_ptr<Resource> PageRepository::LoadResource(const std::string& name, Resource::Type type) {
  if (!resources_ || !ValidType(type)) return nullptr;
  PDFFile& file = *GetPdfFile();
  const PDFObjectDict* group = resources_->FindDirectP<PDFObjectDict>(file, kGroupKeys[type]);
  if (!group) return nullptr;
  const PDFObject* value = group->Find(name);
  if (!value) return nullptr;
  std::shared_ptr<Resource> resource = repository_.LoadResource(type, value, shared_from_this());
  if (!resource) return nullptr;
  // Another thread may have loaded the same name meanwhile: the first one stays.
  Guard guard(lock_);
  // emplace leaves an existing entry alone and gives back its position, so both threads end up
  // with the same resource and the later load is let go.
  return groups_[size_t(type)].emplace(name, std::move(resource)).first->second;
}

// Replaces whatever the name held and returns it, null when the name was free. The type comes from
// the resource itself, and the parent is not told.
std::shared_ptr<Resource> PageRepository::SetResource(const std::string& name, std::shared_ptr<Resource> resource) {
  if (!resource || !ValidType(resource->GetType())) return nullptr;
  Guard guard(lock_);
  auto& slot = groups_[size_t(resource->GetType())][name];
  std::shared_ptr<Resource> old = std::move(slot);
  slot = std::move(resource);
  return old;
}

std::string PageRepository::GetResourceName(const std::shared_ptr<Resource>& resource) const {
  if (!resource) return "";
  if (resource == gray_) return "DeviceGray";
  if (resource == rgb_) return "DeviceRGB";
  if (resource == cmyk_) return "DeviceCMYK";
  if (resource == pattern_) return "Pattern";
  if (!ValidType(resource->GetType())) return "";
  Guard guard(lock_);
  // The whole group is searched for the very same resource before object numbers are compared, so
  // an exact match wins. A resource held under both F1 and F2 goes by F1, as the map is in name
  // order.
  const auto& group = groups_[size_t(resource->GetType())];
  for (const auto& [name, held] : group)
    if (held == resource) return name;
  // A resource loaded anew from the object a name holds (a font given a
  // code for a typed character) goes by that name: both are the object.
  if (const PDFObjectReference* reference = resource->GetSourceReference())
    for (const auto& [name, held] : group)
      if (held && held->GetSourceReference() && held->GetSourceReference()->GetNumber() == reference->GetNumber())
        return name;
  return "";
}

// Expects a resource that is not null and has a valid type, which InsertResource has checked. Only
// entries that are references can match; when a matching name is taken, the search goes on, as the
// object may have a second name.
std::string PageRepository::NameInDictionary(const std::shared_ptr<Resource>& resource) const {
  // The dictionary names objects of the file as read: a resource saved anew
  // since carries the number of its copy, which may be another object's.
  const PDFObjectReference* reference = resource->GetSourceReference();
  PDFFile* file = GetPdfFile();
  if (!reference || !resources_ || !file) return "";
  const PDFObjectDict* group = resources_->FindDirectP<PDFObjectDict>(*file, kGroupKeys[resource->GetType()]);
  if (!group) return "";
  for (const auto& [name, value] : group->Entries()) {
    if (!value || value->GetType() != PDF_Obj_Reference ||
        static_cast<const PDFObjectReference*>(value)->GetNumber() != reference->GetNumber())
      continue;
    // A name held for another object stays that object's.
    const auto& held = groups_[size_t(resource->GetType())];
    const auto it = held.find(name);
    if (it == held.end() || !it->second) return name;
  }
  return "";
}

// Looks at the dictionaries alone, whether or not anything was loaded from them; HasName covers
// the names held.
bool PageRepository::DictionaryHasName(Resource::Type type, const std::string& name) const {
  PDFFile* file = GetPdfFile();
  if (!ValidType(type) || !file) return false;
  for (const PageRepository* p = this; p; p = p->parent_.get()) {
    if (!p->resources_) continue;
    const PDFObjectDict* group = p->resources_->FindDirectP<PDFObjectDict>(*file, kGroupKeys[type]);
    if (group && group->Find(name)) return true;
  }
  return false;
}

bool PageRepository::HasName(Resource::Type type, const std::string& name) const {
  if (!ValidType(type)) return false;
  for (const PageRepository* p = this; p; p = p->parent_.get()) {
    // Each level is locked just for its own lookup. InsertResource calls this with its own lock
    // held, which works because the lock is recursive.
    Guard guard(p->lock_);
    if (p->groups_[size_t(type)].count(name)) return true;
  }
  return false;
}

std::string PageRepository::InsertResource(const std::shared_ptr<Resource>& resource) {
  if (!resource || !ValidType(resource->GetType())) return "";
  const Resource::Type type = resource->GetType();
  // Held throughout, so that two threads never choose one free name for
  // different resources; parents are only ever locked after their children.
  Guard guard(lock_);
  // A name already held here is reused, so inserting twice changes nothing. The fixed colour
  // spaces get their names here too and are not entered in a group.
  std::string name = GetResourceName(resource);
  if (!name.empty()) return name;
  if (parent_) {
    name = parent_->GetResourceName(resource);
    if (!name.empty()) {
      // Entered here as well, so that this repository's own saved dictionary names it.
      groups_[size_t(type)][name] = resource;
      return name;
    }
  }
  // An object the dictionary already names keeps its name although nothing
  // loaded it through that name yet (a font loaded anew for a typed code):
  // a second name would rename it in the saved page.
  name = NameInDictionary(resource);
  if (!name.empty()) {
    groups_[size_t(type)][name] = resource;
    return name;
  }
  // Counting starts at the group's size, which is free as long as nothing was removed. With F1 and
  // F2 left of three fonts, n starts at 2, F2 is taken and F3 is chosen; the gap at F0 is not
  // filled.
  for (size_t n = groups_[size_t(type)].size();; ++n) {
    // Enough for a prefix of two letters, the 20 digits of the largest 64-bit number and the final
    // null.
    char text[32];
    snprintf(text, sizeof text, "%s%zu", kPrefixes[type], n);
    // A name the dictionary gives something not loaded (a font that failed
    // to load, one only a later page element asks for) stays that object's:
    // taking it would send the content's uses of it to the new resource.
    if (!HasName(type, text) && !DictionaryHasName(type, text)) {
      name = text;
      break;
    }
  }
  groups_[size_t(type)][name] = resource;
  // Reached only with a newly made name. The parent chooses its own, which may differ, and the
  // caller gets the one valid here.
  if (parent_ && propagate_) parent_->InsertResource(resource);
  return name;
}

// Only the entry here goes; the parent's stays, and so does the dictionary, from which GetResource
// can load the name again. The caller gets the resource removed, or null.
std::shared_ptr<Resource> PageRepository::RemoveResource(const std::string& name, Resource::Type type) {
  if (!ValidType(type)) return nullptr;
  Guard guard(lock_);
  auto& group = groups_[size_t(type)];
  auto it = group.find(name);
  if (it == group.end()) return nullptr;
  std::shared_ptr<Resource> removed = std::move(it->second);
  group.erase(it);
  return removed;
}

std::shared_ptr<Resource> PageRepository::RemoveResource(const std::shared_ptr<Resource>& resource) {
  if (!resource || !ValidType(resource->GetType())) return nullptr;
  Guard guard(lock_);
  auto& group = groups_[size_t(resource->GetType())];
  // Compares the resource itself, not its object number, and stops at the first match: a second
  // name for it remains.
  for (auto it = group.begin(); it != group.end(); ++it)
    if (it->second == resource) {
      std::shared_ptr<Resource> removed = std::move(it->second);
      group.erase(it);
      return removed;
    }
  return nullptr;
}

void PageRepository::UnloadResource(const std::string& name, Resource::Type type) { RemoveResource(name, type); }

void PageRepository::ClearGroup(Resource::Type type) {
  if (!ValidType(type)) return;
  Guard guard(lock_);
  groups_[size_t(type)].clear();
}

void PageRepository::Clear() {
  Guard guard(lock_);
  for (auto& g : groups_) g.clear();
}

void PageRepository::CopyResource(PageRepository& source, const std::string& name, Resource::Type type) {
  // The resource is shared, not duplicated, and may come from the source's dictionary or parents.
  // The source has released its lock by the time this one is taken, so two repositories copying
  // from each other do not block one another here.
  if (std::shared_ptr<Resource> r = source.GetResource(name, type)) SetResource(name, r);
}

// Searches the resources held, nearest level first, and loads nothing. With a valid type, name is
// left empty when nothing is found.
std::shared_ptr<Resource> PageRepository::FindResource(int id, std::string* name, Resource::Type type) const {
  if (!ValidType(type)) return nullptr;
  for (const PageRepository* p = this; p; p = p->parent_.get()) {
    Guard guard(p->lock_);
    if (name) name->clear();
    for (const auto& [n, r] : p->groups_[size_t(type)])
      if (r->GetUniqueID() == id) {
        if (name) *name = n;
        return r;
      }
  }
  return nullptr;
}

PDFObjectDict* PageRepository::SaveGroup(Resource::Type type, ISaveContext* context) const {
  if (!ValidType(type)) return nullptr;
  // Works on a copy of the group, so that the lock is free again while the resources save
  // themselves.
  const std::map<std::string, std::shared_ptr<Resource>> group = Group(type);
  if (group.empty()) return nullptr;
  auto* dict = new PDFObjectDict();
  // A resource that gives nothing to write is left out together with its name.
  for (const auto& [name, resource] : group)
    if (PDFObject* saved = resource->Save(repository_, context)) dict->Put_Opt(name, saved);
  return dict;
}

PDFObjectDict* PageRepository::Save(ISaveContext* context) const {
  auto* result = new PDFObjectDict();
  for (int t = 0; t < Resource::kTypeCount; ++t)
    if (PDFObjectDict* group = SaveGroup(Resource::Type(t), context)) result->Put_Opt(kGroupKeys[t], group);
  // The empty dictionary is deleted here because the caller gets null instead; otherwise the
  // caller owns the result.
  if (result->Count() == 0) {
    delete result;
    return nullptr;
  }
  return result;
}

}  // namespace Core
