/*
 * Reads name trees into sorted maps and writes each back as one flat node. CPDF_Names sorts the
 * entries of the Names dictionary into tree roots and kept entries, and Read turns a root into a
 * filled map at the first access. The lock and the atomic flags let several threads ask for a tree
 * at once. Saving goes through the same access, so it also reads the trees nobody has used yet.
 */
#include "document-structure/NameTree.h"

#include <set>
#include <vector>

#include "document-structure/StructureLog.h"
#include "file/PDFFile.h"
#include "util/TextConversion.h"

namespace Core {

void NameTree::Load(const PDFObject* object, PDFFile& file) {
  if (!object) return;
  std::set<uint32_t> seenNumbers;
  std::set<const PDFObject*> seenNodes;
  bool cycle = false;
  // Nodes still to read, the last one first; kids are pushed in reverse so
  // that the pairs come in file order.
  std::vector<const PDFObject*> pending{object};
  while (!pending.empty()) {
    const PDFObject* o = pending.back();
    pending.pop_back();
    // A reference is checked by number before it is resolved; the pointer check below also catches
    // a node reached as a direct object.
    if (o->GetType() == PDF_Obj_Reference &&
        !seenNumbers.insert(static_cast<const PDFObjectReference*>(o)->GetNumber()).second) {
      cycle = true;
      continue;
    }
    const auto* node = o->GetDirect<PDFObjectDict>(file);
    if (!node) continue;
    if (!seenNodes.insert(node).second) {
      cycle = true;
      continue;
    }
    // A node with Names counts as a leaf: its Kids are not looked at, even when Names turns out to
    // be no array.
    if (const PDFObject* names = node->Find("Names")) {
      const auto* array = names->GetDirect<PDFObjectArray>(file);
      if (!array) continue;
      const auto& e = array->Elements();
      // Keys and values alternate. A last key without a value gets a null object: [(a) 1 (b)]
      // gives a = 1 and b = null.
      for (size_t i = 0; i < e.size(); i += 2) {
        const PDFObject* k = e[i]->GetDirectObj(file);
        std::wstring key;
        if (PDFObjectString::Accepts(k->GetType())) key = static_cast<const PDFObjectString*>(k)->GetTextString();
        else if (k->GetType() == PDF_Obj_Name) key = MultiByteToWideCharWrapper(static_cast<const PDFObjectName*>(k)->GetName());
        else continue;
        // The map owns a copy; a value given by reference stays a reference and is not resolved
        // here.
        std::shared_ptr<PDFObject> value(i + 1 < e.size() ? e[i + 1]->Clone() : new PDFObjectNull());
        Add(key, value);
      }
      continue;
    }
    const PDFObject* kids = node->Find("Kids");
    const auto* array = kids ? kids->GetDirect<PDFObjectArray>(file) : nullptr;
    if (!array) continue;
    for (auto it = array->Elements().rbegin(); it != array->Elements().rend(); ++it) pending.push_back(*it);
  }
  if (cycle) STRUCTURE_WARNING << L"Name tree: a node is reached twice; it is read once";
}

std::shared_ptr<PDFObject> NameTree::Find(const std::wstring& key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

// A key already present gets the new value, so the order of reading decides between duplicates.
void NameTree::Add(const std::wstring& key, std::shared_ptr<PDFObject> value) { map_[key] = std::move(value); }

std::shared_ptr<PDFObject> NameTree::Remove(const std::wstring& key) {
  const auto it = map_.find(key);
  if (it == map_.end()) return nullptr;
  auto value = it->second;
  map_.erase(it);
  return value;
}

// Compares pointers, not contents: an equal copy of the value is not found.
void NameTree::Remove(const std::shared_ptr<PDFObject>& value) {
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (it->second == value) {
      map_.erase(it);
      return;
    }
  }
}

PDFObjectReference* NameTree::Save(PDFFile& file) const {
  if (map_.empty()) return nullptr;
  auto* array = new PDFObjectArray(map_.size() * 2);
  for (const auto& [key, value] : map_) {
    array->Add_Opt(new PDFObjectLiteral(key));
    if (value) array->Add(*value);
    else array->Add_Opt(new PDFObjectNull());
  }
  auto* node = new PDFObjectDict();
  node->Put_Opt("Names", array);
  return new PDFObjectReference(*file.AddIndirectObject(node));
}

const char* const CPDF_Names::kKeys[TreeCount] = {"Dests",     "AP",   "JavaScript",    "Pages",
                                                  "Templates", "IDS",  "URLS",          "EmbeddedFiles",
                                                  "AlternatePresentations", "Renditions"};

void CPDF_Names::Load(const PDFObjectDict& names) {
  for (const auto& [key, value] : names.Entries()) {
    int index = -1;
    for (int i = 0; i < TreeCount; ++i)
      if (key == kKeys[i]) index = i;
    // The index stays -1 for a key outside kKeys, so others_ can't clash with a tree when both are
    // written.
    if (index >= 0) {
      std::lock_guard<std::mutex> lock(readLock_);
      // A key given twice adds the pairs of both trees, the later winning;
      // the earlier is read now, before its root is replaced.
      if (roots_[index]) trees_[index].Load(roots_[index].get(), file_);
      roots_[index].reset(value->Clone());
      read_[index].store(false, std::memory_order_release);
    } else if (value->GetType() != PDF_Obj_Null) {
      others_[key].reset(value->Clone());
    }
  }
  loaded_ = true;
}

// The first check avoids the lock once a tree is read; its acquire pairs with the release store,
// so a thread that sees true also sees the filled map. The second check stops a thread that waited
// for the lock from reading again.
NameTree& CPDF_Names::Read(TreeIndex index) const {
  if (!read_[index].load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(readLock_);
    if (!read_[index].load(std::memory_order_relaxed)) {
      // Moving the root out empties its slot and frees the root once the tree is filled.
      if (const std::unique_ptr<PDFObject> root = std::move(roots_[index])) trees_[index].Load(root.get(), file_);
      read_[index].store(true, std::memory_order_release);
    }
  }
  return trees_[index];
}

std::shared_ptr<PDFObjectReference> CPDF_Names::Save() {
  auto* dict = new PDFObjectDict();
  for (int i = 0; i < TreeCount; ++i)
    if (PDFObjectReference* r = GetTree(TreeIndex(i)).Save(file_)) dict->Put_Opt(kKeys[i], r);
  for (const auto& [key, value] : others_) dict->Put(key, *value);
  if (dict->Count() == 0) {
    delete dict;
    return nullptr;
  }
  loaded_ = true;
  return file_.AddIndirectObject(dict);
}

}  // namespace Core
