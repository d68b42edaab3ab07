/*
 * Reads a document catalog into typed members and builds a fresh catalog dictionary from them on
 * request. The constructor clones the entries it keeps, so later edits act on the members and not
 * on the dictionary that was read, then sets up the name objects from the cloned values. Saving
 * runs the other way: Save hands the result of Save_As_Dictionary to the file as a new indirect
 * object. Saving also changes the members, since directly held dictionaries and arrays are
 * replaced by references on the way out.
 */
#include "document-structure/CPDF_Root.h"

#include "document-structure/StructureLog.h"
#include "file/PDFFile.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const int kCatalogError = 36;

// The cast is unchecked, so the caller must have tested GetType first. The caller owns the
// returned clone.
template <class T>
T* CloneAs(const PDFObject* o) {
  return static_cast<T*>(o->Clone());
}
}  // namespace

CPDF_Root::CPDF_Root(PDFFile& file, const PDFObjectDict& catalog, const PDFObjectReference* rootReference)
    : file_(file) {
  // Stays null when the caller has no reference for the catalog.
  if (rootReference) m_RootReference.reset(new PDFObjectReference(*rootReference));
  // Maps a key to the member that receives its clone whatever its type. Except for Names, a value
  // of the wrong type is left out only when saving.
  std::map<std::string, std::shared_ptr<PDFObject>*> kept = {
      {"Names", &m_NamesValue},         {"Dests", &m_Dests},           {"ViewerPreferences", &m_ViewerPreferences},
      {"Outlines", &m_Outlines},        {"Threads", &m_Threads},       {"AA", &m_AA},
      {"AcroForm", &m_AcroForm},        {"StructTreeRoot", &m_StructTreeRoot},
      {"MarkInfo", &m_MarkInfo},        {"SpiderInfo", &m_SpiderInfo}, {"OutputIntents", &m_OutputIntents},
      {"PieceInfo", &m_PieceInfo},      {"OCProperties", &m_OCProperties},
      {"Perms", &m_Perms},              {"Legal", &m_Legal},           {"Requirements", &m_Requirements},
      {"Collection", &m_Collection}};
  for (const auto& [key, value] : catalog.Entries()) {
    const EPDF_Obj_Type type = value->GetType();
    // Null counts as absent, and this comes before the type checks: a null Pages leaves m_Pages
    // unset instead of throwing.
    if (type == PDF_Obj_Null) continue;
    if (key == "Type") {
      if (type != PDF_Obj_Name) throw Exception("Root key /Type isn't name object", kCatalogError);
      m_Type = static_cast<const PDFObjectName*>(value)->GetName();
      if (m_Type != "Catalog") throw Exception("Root key /Type doesn't have /Catalog value", kCatalogError);
    } else if (key == "Version") {
      if (type == PDF_Obj_Name) m_Version = static_cast<const PDFObjectName*>(value)->GetName();
    } else if (key == "Pages") {
      if (type != PDF_Obj_Reference) throw Exception("Root key /Pages isn't reference", kCatalogError);
      m_Pages.reset(CloneAs<PDFObjectReference>(value));
    } else if (key == "PageLabels") {
      if (type == PDF_Obj_Dict) m_PageLabelsDict.reset(CloneAs<PDFObjectDict>(value));
      else if (type == PDF_Obj_Reference) m_PageLabelsRef.reset(CloneAs<PDFObjectReference>(value));
      else STRUCTURE_WARNING << L"Root key /PageLabels isn't dictionary or reference; no page labels";
    } else if (auto it = kept.find(key); it != kept.end()) {
      it->second->reset(value->Clone());
    } else if (key == "URI") {
      // Apart from the table because m_URI is a unique_ptr, while the table points to shared_ptr
      // members.
      m_URI.reset(value->Clone());
    } else if (key == "PageLayout" || key == "PageMode") {
      // GetDirect is given the file so that a name held through a reference is found too; Version
      // above accepts only a direct name.
      if (const auto* name = value->GetDirect<PDFObjectName>(file))
        (key == "PageLayout" ? m_PageLayout : m_PageMode) = name->GetName();
    } else if (key == "OpenAction") {
      // One member per accepted type, so a single catalog value sets at most one of the three;
      // other types are dropped.
      if (type == PDF_Obj_Array) m_OpenActionArray.reset(CloneAs<PDFObjectArray>(value));
      else if (type == PDF_Obj_Dict) m_OpenActionDict.reset(CloneAs<PDFObjectDict>(value));
      else if (type == PDF_Obj_Reference) m_OpenActionRef.reset(CloneAs<PDFObjectReference>(value));
    } else if (key == "Metadata") {
      if (type == PDF_Obj_Reference) m_Metadata.reset(CloneAs<PDFObjectReference>(value));
      else STRUCTURE_WARNING << L"Root key /Metadata isn't reference; it is dropped";
    } else if (key == "Lang") {
      if (type == PDF_Obj_Literal) m_LangLiteral.reset(CloneAs<PDFObjectLiteral>(value));
      else if (type == PDF_Obj_HexString) m_LangHex.reset(CloneAs<PDFObjectHexString>(value));
    } else if (key == "NeedsRendering") {
      if (type == PDF_Obj_Bool) m_NeedsRendering = static_cast<const PDFObjectBool*>(value)->GetValue();
      else STRUCTURE_WARNING << L"Root key /NeedsRendering isn't boolean; read as false";
    } else {
      // Unrecognised keys are kept whole so that a save writes them back.
      m_Others[key].reset(value->Clone());
    }
  }
  // Created even without a Names entry, because saving calls m_Names unconditionally. It must
  // follow the loop, which fills m_NamesValue.
  m_Names = std::make_unique<CPDF_Names>(file);
  if (m_NamesValue)
    if (const auto* names = m_NamesValue->GetDirect<PDFObjectDict>(file)) m_Names->Load(*names);
  if (m_Dests) m_NamedDests = std::make_unique<CPDF_Named_Destinations>(file, *m_Dests);
}

// A direct dictionary becomes an indirect object at the first save and the member becomes its
// reference. The next save takes the second branch and writes that same reference, adding no
// second object. A null member or another type writes nothing.
void CPDF_Root::Save_Dictionary(std::shared_ptr<PDFObject>& member, const char* key, PDFObjectDict& dictionary) {
  if (!member) return;
  if (member->GetType() == PDF_Obj_Dict) {
    member = file_.AddIndirectObject(member->Clone());
    dictionary.Put(key, *member);
  } else if (member->GetType() == PDF_Obj_Reference) {
    dictionary.Put(key, *member);
  }
}

// Same rule as Save_Dictionary, for entries whose direct form is an array.
void CPDF_Root::Save_Array(std::shared_ptr<PDFObject>& member, const char* key, PDFObjectDict& dictionary) {
  if (!member) return;
  if (member->GetType() == PDF_Obj_Array) {
    member = file_.AddIndirectObject(member->Clone());
    dictionary.Put(key, *member);
  } else if (member->GetType() == PDF_Obj_Reference) {
    dictionary.Put(key, *member);
  }
}

// The caller owns the returned dictionary. The page tree comes from the argument, not from
// m_Pages, and Type is written even if the catalog read had none.
PDFObjectDict* CPDF_Root::Save_As_Dictionary(const PDFObjectReference& pages) {
  auto* d = new PDFObjectDict();
  d->Put_Opt("Type", new PDFObjectName("Catalog"));
  if (!m_Version.empty()) d->Put_Opt("Version", new PDFObjectName(m_Version));
  d->Put("Pages", pages);
  // Written from m_Names, not from the value read, so changes to the names reach the file.
  if (auto names = m_Names->Save()) d->Put("Names", *names);
  if (!m_PageLayout.empty()) d->Put_Opt("PageLayout", new PDFObjectName(m_PageLayout));
  if (!m_PageMode.empty()) d->Put_Opt("PageMode", new PDFObjectName(m_PageMode));
  Save_Dictionary(m_Dests, "Dests", *d);
  Save_Dictionary(m_ViewerPreferences, "ViewerPreferences", *d);
  Save_Dictionary(m_Outlines, "Outlines", *d);
  Save_Dictionary(m_AA, "AA", *d);
  if (m_URI) d->Put("URI", *m_URI);
  Save_Dictionary(m_AcroForm, "AcroForm", *d);
  Save_Dictionary(m_StructTreeRoot, "StructTreeRoot", *d);
  Save_Dictionary(m_MarkInfo, "MarkInfo", *d);
  Save_Dictionary(m_SpiderInfo, "SpiderInfo", *d);
  Save_Dictionary(m_PieceInfo, "PieceInfo", *d);
  Save_Dictionary(m_OCProperties, "OCProperties", *d);
  Save_Dictionary(m_Perms, "Perms", *d);
  Save_Dictionary(m_Legal, "Legal", *d);
  Save_Dictionary(m_Collection, "Collection", *d);
  Save_Array(m_Threads, "Threads", *d);
  Save_Array(m_OutputIntents, "OutputIntents", *d);
  Save_Array(m_Requirements, "Requirements", *d);
  // The reference wins if code has set more than one of these members, then the array, then the
  // dictionary.
  if (m_OpenActionRef) d->Put("OpenAction", *m_OpenActionRef);
  else if (m_OpenActionArray) d->Put("OpenAction", *m_OpenActionArray);
  else if (m_OpenActionDict) d->Put("OpenAction", *m_OpenActionDict);
  if (m_PageLabelsRef) d->Put("PageLabels", *m_PageLabelsRef);
  else if (m_PageLabelsDict) d->Put("PageLabels", *m_PageLabelsDict);
  if (m_Metadata) d->Put("Metadata", *m_Metadata);
  if (m_LangLiteral) d->Put("Lang", *m_LangLiteral);
  else if (m_LangHex) d->Put("Lang", *m_LangHex);
  // False is expressed by leaving the key out, so an explicit false that was read is not written
  // back.
  if (m_NeedsRendering) d->Put_Opt("NeedsRendering", new PDFObjectBool(true));
  // Cannot repeat a key read by the constructor's other branches, since those never enter m_Others
  // there.
  for (const auto& [key, value] : m_Others) d->Put(key, *value);
  return d;
}

std::shared_ptr<PDFObjectReference> CPDF_Root::Save(const PDFObjectReference& pages) {
  return file_.AddIndirectObject(Save_As_Dictionary(pages));
}

}  // namespace Core
