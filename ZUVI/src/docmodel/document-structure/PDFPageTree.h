// The page tree (ISO 32000-1, 7.7.3) in memory: intermediate nodes and pages,
// with Resources, MediaBox, CropBox and Rotate inherited at load time. Each
// element mirrors one indirect object and writes itself back into it when it
// was changed. No locks: callers serialise access.
//
// Trees may be as deep as a damaged file makes them: loading, counting,
// saving and destroying walk with work lists, not recursion. A kid that leads
// back to one of its own ancestors is a loop and is skipped with a log line. A
// page or node listed again elsewhere loads again, as other readers count it:
// each repeat gets its own copy of the dictionary under a new object number,
// so that every element mirrors exactly one object and edits, saves and
// lookups by reference stay unambiguous.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "objects/PDFObject.h"
#include "util/Geometry.h"

namespace Core {

class PDFFile;
class PDFPageNode;
struct PageTreeLoad;

class PDFPageTreeElement {
 public:
  enum ElementType : int { Node = 0, Page = 1 };

  virtual ~PDFPageTreeElement() = default;
  PDFPageTreeElement(const PDFPageTreeElement&) = delete;
  PDFPageTreeElement& operator=(const PDFPageTreeElement&) = delete;

  // A new element the caller owns, or null: see the .cpp for the rules.
  static PDFPageTreeElement* Load(PDFFile& file, const PDFObject& object, PDFPageNode* parent);

  ElementType GetType() const { return type_; }
  const PDFObjectReference& GetReference() const { return reference_; }
  // The stored Parent; else the parent node's reference; else null.
  const PDFObject* GetParent() const;
  PDFPageNode* GetParentNode() const { return parentNode_; }
  void SetParentNode(PDFPageNode* node) { parentNode_ = node; }
  void SetChanged() { changed_ = true; }
  bool IsChanged() const { return changed_; }

 protected:
  friend class PDFPageNode;
  PDFPageTreeElement(ElementType type, const PDFObjectReference& reference, PDFPageNode* parent)
      : type_(type), reference_(reference), parentNode_(parent) {}

  // Kept to write back unchanged.
  void KeepOther(const std::string& key, const PDFObject& value);
  void PutOthers(PDFObjectDict& dictionary) const;

  // A long book holds thousands of elements: the small fields share one word.
  const ElementType type_;
  bool changed_ = false;
  // Loaded from an object that an earlier element already mirrors; it gets
  // its own copy once the whole tree is read.
  bool repeated_ = false;
  PDFObjectReference reference_;
  std::unique_ptr<PDFObjectReference> storedParent_;
  PDFPageNode* parentNode_;
  // Entries the tree does not interpret; most elements have none, so the
  // map is made with the first.
  std::unique_ptr<std::map<std::string, std::unique_ptr<PDFObject>>> others_;
};

class PDFPageNode : public PDFPageTreeElement {
 public:
  // Reads the node's own entries; PDFPageTreeElement::Load reads the subtree too.
  PDFPageNode(PDFFile& file, const PDFObjectReference& reference, const PDFObjectDict& dict, PDFPageNode* parent);
  ~PDFPageNode() override;

  int GetNodesCount() const { return int(kids_.size()); }
  PDFPageTreeElement* GetNode(int i) const { return kids_[size_t(i)]; }
  int GetIndexOf(const PDFPageTreeElement* element) const;
  // Pages below the node.
  int GetCount() const;
  std::shared_ptr<PDFObject> GetResources() const { return resources_; }
  Math::Rectangle GetMediaBox() const;
  Math::Rectangle GetCropBox() const;
  const Math::Rectangle& GetMediaBox_NoDefault() const { return mediaBox_; }
  const Math::Rectangle& GetCropBox_NoDefault() const { return cropBox_; }
  int GetRotate() const { return rotate_; }
  const PDFObject* GetKids() const { return kidsValue_.get(); }

  // Inserts after the kid at index (-1: first); appends past the end.
  void InsertPage(int index, PDFPageTreeElement* element);
  // Right after sibling (null: first). Code 50 when sibling is not a kid.
  void InsertPage(PDFPageTreeElement* sibling, PDFPageTreeElement* element);
  void AddPage(PDFPageTreeElement* element);
  // Takes the kid out without destroying it; an emptied node leaves its
  // parent in turn.
  void RemovePage(int index);
  void RemovePage(PDFPageTreeElement* element);
  // Writes the changed elements of the subtree.
  void Save(PDFFile& file);
  PDFObjectDict* SaveAsDictionary(PDFFile& file) const;
  // A new root above a lone page; the page element is destroyed.
  static PDFPageNode* NewRootNode(PDFFile& file, PDFPageTreeElement* page);

  // Raises the changed flag of every element of the subtree.
  void SetAllChanged();
  // Every page of the subtree, in order.
  std::vector<class PDFPage*> GetPages() const;

 private:
  friend class PDFPageTreeElement;
  static void LoadSubtree(PDFFile& file, PDFPageNode* top, PageTreeLoad& load);
  // Gives each repeated element of the tree its own object.
  static void ResolveRepeats(PDFFile& file, PDFPageNode* top);
  void MarkUp();
  PDFObjectDict* BuildDictionary(PDFFile& file, int count) const;

  std::shared_ptr<PDFObject> kidsValue_;
  int count_ = 0;
  std::shared_ptr<PDFObject> resources_;
  Math::Rectangle mediaBox_, cropBox_;
  int rotate_ = 0;
  std::vector<PDFPageTreeElement*> kids_;
};

class PDFPage : public PDFPageTreeElement {
 public:
  PDFPage(PDFFile& file, const PDFObjectReference& reference, const PDFObjectDict& dict, PDFPageNode* parent);

  Math::Rectangle GetMediaBox() const;
  Math::Rectangle GetCropBox() const;
  Math::Rectangle GetBleedBox() const;
  Math::Rectangle GetTrimBox() const;
  Math::Rectangle GetArtBox() const;
  const Math::Rectangle& GetMediaBox_NoDefault() const { return outer_[kMedia]; }
  void SetMediaBox(const Math::Rectangle& r) { SetBox(kMedia, r); }
  void SetCropBox(const Math::Rectangle& r) { SetBox(kCrop, r); }
  void SetBleedBox(const Math::Rectangle& r) { SetBox(kBleed, r); }
  void SetTrimBox(const Math::Rectangle& r) { SetBox(kTrim, r); }
  void SetArtBox(const Math::Rectangle& r) { SetBox(kArt, r); }
  int GetRotate() const { return rotate_; }
  void SetRotate(int rotate) {
    rotate_ = rotate;
    SetChanged();
  }
  float GetUserUnit() const { return userUnit_; }
  void SetUserUnit(float unit) {
    userUnit_ = unit;
    SetChanged();
  }
  // A page's own entry is read again from its object at the first ask.
  std::shared_ptr<PDFObject> GetResources() const;
  void SetResources(const std::shared_ptr<PDFObject>& r);
  // Whether the page's own Resources entry waits to be read.
  bool IsResourcesUnread() const;
  std::shared_ptr<PDFObject> GetAnnots() const { return annots_; }
  void SetAnnots(const std::shared_ptr<PDFObject>& a);
  std::shared_ptr<PDFObject> GetContents() const { return contents_; }
  // Takes ownership.
  void SetContents(PDFObject* contents);
  PDFFile& GetPdfFile() const { return file_; }

  void Save();
  void Resave();
  void Remove();
  PDFObjectDict* SaveAsDictionary();
  void SaveArray(std::shared_ptr<PDFObject>& value, const char* key, PDFObjectDict& dictionary);
  void SaveDictionary(std::shared_ptr<PDFObject>& value, const char* key, PDFObjectDict& dictionary);

 private:
  enum Box { kMedia, kCrop, kBleed, kTrim, kArt, kBoxCount };
  static constexpr int kOuterCount = kBleed;
  // The box as read or set; empty when it never was.
  const Math::Rectangle& BoxOf(Box box) const;
  Math::Rectangle& BoxToSet(Box box);
  void SetBox(Box box, const Math::Rectangle& r) {
    BoxToSet(box) = r;
    SetChanged();
  }
  // A lock shared with other pages: it is held only to swap the pointer.
  std::mutex& ResourcesLock() const;

  // A copy of the page's own Resources entry costs most of what its element
  // holds, and a long document's pages are mostly never drawn: the entry is
  // copied from the page's object when first asked for. The object is read
  // with no lock held here, so that a reader waiting for the file never
  // holds up another that already has it.
  mutable std::shared_ptr<PDFObject> resources_;
  Math::Rectangle outer_[kOuterCount];
  // Bleed, trim and art boxes, which few pages set: made at the first.
  std::unique_ptr<Math::Rectangle[]> inner_;
  std::shared_ptr<PDFObject> annots_;
  std::shared_ptr<PDFObject> contents_;
  PDFFile& file_;
  int rotate_ = 0;
  float userUnit_ = 1.0f;
  mutable bool resourcesUnread_ = false;
};

class PDFPageTree {
 public:
  // Code 47 "Missing page tree node" when the root yields no element.
  PDFPageTree(PDFFile& file, const PDFObjectReference& root);
  PDFPageNode* GetRootNode() const { return root_.get(); }
  void Save() { root_->Save(file_); }

 private:
  PDFFile& file_;
  std::unique_ptr<PDFPageNode> root_;
};

}  // namespace Core
