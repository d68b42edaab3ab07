// The factories of the typed repositories other than colour spaces: each
// selects the class by the object's kind and its /Subtype, /ShadingType,
// /PatternType or /Type, and loads it.
#include <cmath>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "logger/Logger.h"
#include "resources/GraphicsState.h"
#include "resources/Pattern.h"
#include "resources/PropertyRepository.h"
#include "resources/Repository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// The dictionary of a dictionary or of a stream's dictionary; null otherwise.
const PDFObjectDict* DictionaryOf(const PDFObject* object) {
  if (!object) return nullptr;
  if (object->GetType() == PDF_Obj_Dict) return static_cast<const PDFObjectDict*>(object);
  if (object->GetType() == PDF_Obj_Stream) return static_cast<const PDFObjectStream*>(object)->GetDict();
  return nullptr;
}

// A direct number under the key, truncated to an integer; false when absent
// or of another kind (a reference is not followed).
bool DirectInteger(const PDFObjectDict& dict, const char* key, bool realsToo, long long* value) {
  const PDFObject* v = dict.Find(key);
  if (!v) return false;
  if (v->GetType() == PDF_Obj_Int || (realsToo && v->GetType() == PDF_Obj_Real)) {
    *value = static_cast<const PDFObjectNumber*>(v)->GetInt();
    return true;
  }
  return false;
}

// Loads a new resource; an indirect one knows its reference from the start,
// so that it keeps no copy of what the file holds.
template <class T>
void LoadNew(T& resource, const PDFObject* object, const PDFObjectReference* reference, Repository& repository,
             std::shared_ptr<PageRepository> pages) {
  resource.SetReference(reference);
  resource.Load(object, repository, std::move(pages));
}

}  // namespace

std::shared_ptr<XObject> XObjectRepository::LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                                std::shared_ptr<PageRepository> pages) {
  if (!object || object->GetType() != PDF_Obj_Stream) return nullptr;
  PDFFile& file = *RepositoryFile(GetRepository());
  const auto* subtype = static_cast<const PDFObjectStream*>(object)->GetDict()->FindDirectP<PDFObjectName>(file, "Subtype");
  const std::string name = subtype ? subtype->GetName() : "";
  std::shared_ptr<XObject> xobject;
  if (name == "Image" || name == "Alpha")
    xobject = std::make_shared<XObjectImage>();
  else if (name == "PS")
    xobject = std::make_shared<XObjectPostScript>();
  else
    xobject = std::make_shared<XObjectForm>();
  try {
    LoadNew(*xobject, object, reference, GetRepository(), std::move(pages));
  } catch (const std::runtime_error& e) {
    ORLO_LOG(2) << L"XObject not loaded: " << Utf8ToWideChar(e.what());
    return nullptr;
  }
  return xobject;
}

std::shared_ptr<Shading> ShadingRepository::LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                                std::shared_ptr<PageRepository> pages) {
  const PDFObjectDict* dict = DictionaryOf(object);
  long long type = 0;
  if (!dict || !DirectInteger(*dict, "ShadingType", true, &type)) return nullptr;
  const bool stream = object->GetType() == PDF_Obj_Stream;
  std::shared_ptr<Shading> shading;
  if (!stream && type == 1)
    shading = std::make_shared<ShadingFunction>();
  else if (!stream && type == 2)
    shading = std::make_shared<ShadingAxial>();
  else if (!stream && type == 3)
    shading = std::make_shared<ShadingRadial>();
  else if (stream && type == 4)
    shading = std::make_shared<ShadingFreeGouraud>();
  else if (stream && type == 5)
    shading = std::make_shared<ShadingLatticeGouraud>();
  else if (stream && type == 6)
    shading = std::make_shared<ShadingCoonsPatch>();
  else if (stream && type == 7)
    shading = std::make_shared<ShadingTensorPatch>();
  else
    return nullptr;
  LoadNew(*shading, object, reference, GetRepository(), std::move(pages));
  return shading;
}

std::shared_ptr<Pattern> PatternRepository::LoadDirectResource(const PDFObject* object, const PDFObjectReference* reference,
                                                                std::shared_ptr<PageRepository> pages) {
  const PDFObjectDict* dict = DictionaryOf(object);
  if (!dict) return nullptr;
  long long type = 0;
  std::shared_ptr<Pattern> pattern;
  if (object->GetType() == PDF_Obj_Stream) {
    // Only the integer object 1: a real 1.0 does not make a tiling pattern.
    if (!DirectInteger(*dict, "PatternType", false, &type) || type != 1) return nullptr;
    pattern = std::make_shared<PatternTiling>();
  } else {
    if (!DirectInteger(*dict, "PatternType", true, &type) || type != 2) return nullptr;
    pattern = std::make_shared<PatternShading>();
  }
  // A pattern that fails to load (a matrix of other than six numbers, a cell
  // painting with itself) is no pattern; what names it keeps its content.
  try {
    LoadNew(*pattern, object, reference, GetRepository(), std::move(pages));
  } catch (const std::runtime_error& e) {
    ORLO_LOG(2) << L"Pattern not loaded: " << Utf8ToWideChar(e.what());
    return nullptr;
  }
  return pattern;
}

std::atomic<PropertyRepository::MembershipFactory> PropertyRepository::factory_{nullptr};

std::shared_ptr<Resource> PropertyRepository::LoadDirectResource(const PDFObject* object,
                                                                 const PDFObjectReference* reference,
                                                                 std::shared_ptr<PageRepository> pages) {
  if (!object || object->GetType() != PDF_Obj_Dict) return nullptr;
  const PDFObject* type = static_cast<const PDFObjectDict*>(object)->Find("Type");
  if (!type || type->GetType() != PDF_Obj_Name) return nullptr;
  const std::string& name = static_cast<const PDFObjectName*>(type)->GetName();
  if (name != "OCMD" && name != "OCG") return nullptr;
  const MembershipFactory factory = factory_.load();
  if (!factory) return nullptr;
  std::shared_ptr<Resource> membership = factory();
  if (!membership || membership->GetType() != Resource::kProperties) return nullptr;
  membership->Load(reference ? static_cast<const PDFObject*>(reference) : object, GetRepository(), std::move(pages));
  return membership;
}

}  // namespace Core
