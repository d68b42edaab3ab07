/*
 * Reads an annotation's appearance dictionary into maps of drawable forms and writes it back. Load
 * resolves the dictionary and passes its N, R and D values to LoadAppearance, which files a lone
 * stream under the empty name and the streams of a dictionary under their state names. Save
 * reverses this, choosing between the two shapes for each map. Loading merges into the maps, so
 * Clear has to come first when entries of an earlier load must not remain.
 */
#include "annotations/AppearanceStream.h"

#include <exception>

#include "content/Images.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {

// A direct value comes back unchanged; a reference yields null when the repository has no file to
// look it up in.
const PDFObject* Resolve(const PDFObject* value, Repository& repository) {
  if (!value || value->GetType() != PDF_Obj_Reference) return value;
  PDFFile* file = repository.GetPdfFile();
  return file ? value->GetDirectObj(*file) : nullptr;
}

// A stream that cannot be read as an XObject is no appearance; the others
// still load.
std::shared_ptr<XObject> LoadForm(const PDFObject* value, Repository& repository) {
  try {
    return repository.LoadXObjectResource(value, nullptr);
  } catch (const std::exception&) {
    return nullptr;
  }
}

PDFObject* SaveForm(const RasterImage& image, Repository& repository, ISaveContext* context) {
  const std::shared_ptr<XObject>& xobject = image.GetXObject();
  if (!xobject) return nullptr;
  PDFObject* saved = xobject->Save(repository, context);
  // Only a form saved as a reference has an object number to register it under; later lookups by
  // that number can then find this XObject.
  if (saved && saved->GetType() == PDF_Obj_Reference)
    repository.InsertResource(xobject, static_cast<const PDFObjectReference*>(saved)->GetNumber());
  return saved;
}

}  // namespace

std::shared_ptr<RasterImage> AppearanceStream::Get(const Map& map, const std::string& name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

bool AppearanceStream::Load(const PDFObject* ap, Repository& repository) {
  const PDFObject* value = Resolve(ap, repository);
  if (!value || value->GetType() != PDF_Obj_Dict) return false;
  const auto& dict = *static_cast<const PDFObjectDict*>(value);
  if (const PDFObject* n = dict.Find("N")) LoadAppearance(normal_, n, repository);
  if (const PDFObject* r = dict.Find("R")) LoadAppearance(rollover_, r, repository);
  if (const PDFObject* d = dict.Find("D")) LoadAppearance(down_, d, repository);
  return true;
}

void AppearanceStream::LoadAppearance(Map& map, const PDFObject* value, Repository& repository) {
  const PDFObject* resolved = Resolve(value, repository);
  if (!resolved) return;
  if (resolved->GetType() == PDF_Obj_Stream) {
    // The unresolved value is passed on, so the repository still sees the reference and not just
    // the stream behind it.
    if (auto form = LoadForm(value, repository))
      map[std::string()] = std::make_shared<RasterImage>(std::string(), form, GraphicsParams());
    return;
  }
  if (resolved->GetType() != PDF_Obj_Dict) return;
  for (const auto& [name, entry] : static_cast<const PDFObjectDict*>(resolved)->Entries()) {
    // States that are not references to streams are skipped one by one, and the rest still load.
    if (!entry || entry->GetType() != PDF_Obj_Reference) continue;
    const PDFObject* target = Resolve(entry, repository);
    if (!target || target->GetType() != PDF_Obj_Stream) continue;
    if (auto form = LoadForm(entry, repository)) map[name] = std::make_shared<RasterImage>(name, form, GraphicsParams());
  }
}

PDFObjectDict* AppearanceStream::Save(Repository& repository, ISaveContext* context) const {
  auto* dict = new PDFObjectDict();
  const std::pair<const char*, const Map*> kinds[] = {{"N", &normal_}, {"R", &rollover_}, {"D", &down_}};
  for (const auto& [key, map] : kinds) {
    if (map->empty()) continue;
    // The test reads the image's own resource name, not the map key. A single unnamed image gives
    // /N the form itself, while images named On and Off give /N a dictionary with those two keys.
    if (map->size() == 1 && map->begin()->second && map->begin()->second->m_ResourceName.empty()) {
      if (PDFObject* saved = SaveForm(*map->begin()->second, repository, context)) dict->Put_Opt(key, saved);
      continue;
    }
    auto* states = new PDFObjectDict();
    for (const auto& [name, image] : *map)
      if (image)
        if (PDFObject* saved = SaveForm(*image, repository, context)) states->Put_Opt(name, saved);
    dict->Put_Opt(key, states);
  }
  return dict;
}

// A name used in several maps appears once; the empty name is included when a map holds an
// appearance without states.
std::set<std::string> AppearanceStream::GetNames() const {
  std::set<std::string> names;
  for (const Map* map : {&normal_, &rollover_, &down_})
    for (const auto& entry : *map) names.insert(entry.first);
  return names;
}

void AppearanceStream::Clear() {
  normal_.clear();
  rollover_.clear();
  down_.clear();
}

}  // namespace Core
