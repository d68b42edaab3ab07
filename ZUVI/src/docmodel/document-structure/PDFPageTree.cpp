#include "document-structure/PDFPageTree.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "document-structure/StructureLog.h"
#include "file/PDFFile.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const int kTreeLoadError = 47;
const int kTreeEditError = 50;


std::wstring Wide(const std::string& s) { return MultiByteToWideCharWrapper(s); }

// A number entry, resolved, as an int within range; false for anything else.
bool ReadInt(PDFFile& file, const PDFObject* value, int& out) {
  const auto* n = value->GetDirect<PDFObjectNumber>(file);
  if (!n) return false;
  const long long v = n->GetInt();
  out = int(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  return true;
}

bool ReadBox(PDFFile& file, const PDFObject* value, Math::Rectangle& out) {
  const auto* a = value->GetDirect<PDFObjectArray>(file);
  if (!a) return false;
  out = a->AsRectangle(file);
  return true;
}

// Writes a rectangle when it is set.
void PutBox(PDFObjectDict& d, const char* key, const Math::Rectangle& r) {
  if (!r.IsEmpty()) d.Put_Opt(key, new PDFObjectArray(r));
}

const Math::Rectangle kLetter(0.0f, 792.0f, 612.0f, 0.0f);

// Resources resolved and written inline when they are a dictionary.
void PutResources(PDFFile& file, PDFObjectDict& d, const std::shared_ptr<PDFObject>& resources) {
  if (!resources) return;
  if (const auto* r = resources->GetDirect<PDFObjectDict>(file)) d.Put("Resources", *r);
}

// Repeats beyond this many are skipped: a few shared nodes listed twice at
// every level would otherwise multiply into billions of pages.
const size_t kMaxRepeats = 65536;

// Pages that share one of these locks wait on each other only while a
// pointer is swapped; a lock of its own would cost every page of a long book.
const size_t kResourceLocks = 64;
}  // namespace

// What one load has met so far.
struct PageTreeLoad {
  // Object numbers already made into elements.
  std::set<uint32_t> seen;
  // The nodes from the top down to the node whose kids are being read: a kid
  // among them is a loop, any other seen object is a repeat.
  std::set<uint32_t> path;
  // Objects whose repeat was reported, so each is logged once.
  std::set<uint32_t> reported;
  size_t repeats = 0;
  bool capReported = false;
};

namespace {
// One element; a node's kids are read by LoadSubtree. repeated tells whether
// an earlier element mirrors the same object.
// A dictionary read as a page below with no warning: /Type /Page, or no
// Type, and no Kids.
bool IsPageDictionary(PDFFile& file, const PDFObject* object) {
  if (!object || object->GetType() != PDF_Obj_Dict) return false;
  const auto& dict = *static_cast<const PDFObjectDict*>(object);
  if (dict.Find("Kids")) return false;
  const PDFObject* typeValue = dict.Find("Type");
  if (!typeValue) return true;
  const auto* typeName = typeValue->GetDirect<PDFObjectName>(file);
  return !typeName || typeName->GetName() == "Page";
}

PDFPageTreeElement* MakeShallow(PDFFile& file, const PDFObject& object, PDFPageNode* parent, PageTreeLoad& load,
                                bool& repeated);
}  // namespace

PDFPageTreeElement* PDFPageTreeElement::Load(PDFFile& file, const PDFObject& object, PDFPageNode* parent) {
  PageTreeLoad load;
  bool repeated = false;
  std::unique_ptr<PDFPageTreeElement> e(MakeShallow(file, object, parent, load, repeated));
  if (e && e->GetType() == Node) {
    auto* node = static_cast<PDFPageNode*>(e.get());
    PDFPageNode::LoadSubtree(file, node, load);
    if (load.repeats) PDFPageNode::ResolveRepeats(file, node);
  }
  return e.release();
}

const PDFObject* PDFPageTreeElement::GetParent() const {
  if (storedParent_) return storedParent_.get();
  if (parentNode_) return &parentNode_->GetReference();
  return nullptr;
}

void PDFPageTreeElement::KeepOther(const std::string& key, const PDFObject& value) {
  if (!others_) others_ = std::make_unique<std::map<std::string, std::unique_ptr<PDFObject>>>();
  (*others_)[key].reset(value.Clone());
}

void PDFPageTreeElement::PutOthers(PDFObjectDict& dictionary) const {
  if (!others_) return;
  for (const auto& [key, value] : *others_) dictionary.Put(key, *value);
}

// Each kid is made with its parent's inherited values in place. Depth first,
// in order, so that the path to the node being read is known.
void PDFPageNode::LoadSubtree(PDFFile& file, PDFPageNode* top, PageTreeLoad& load) {
  struct Frame {
    PDFPageNode* node;
    size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](PDFPageNode* node) {
    load.path.insert(node->GetReference().GetNumber());
    stack.push_back({node, 0});
  };
  enter(top);
  while (!stack.empty()) {
    PDFPageNode* node = stack.back().node;
    // Resolved at each step: reading the kids reads other objects.
    const PDFObject* kids = node->kidsValue_.get();
    const auto* array = kids ? kids->GetDirect<PDFObjectArray>(file) : nullptr;
    const size_t next = stack.back().next++;
    if (!array || next >= array->Count()) {
      load.path.erase(node->GetReference().GetNumber());
      stack.pop_back();
      continue;
    }
    bool repeated = false;
    PDFPageTreeElement* kid = MakeShallow(file, *array->Elements()[next], node, load, repeated);
    if (!kid) continue;
    kid->repeated_ = repeated;
    node->kids_.push_back(kid);
    if (kid->GetType() == Node) enter(static_cast<PDFPageNode*>(kid));
  }
}

void PDFPageNode::ResolveRepeats(PDFFile& file, PDFPageNode* top) {
  // Other readers count pages up to the root's Count: repeats past it, last
  // first, are dropped. Pages listed once are never dropped.
  const int declared = top->count_;
  const int total = top->GetCount();
  if (declared > 0 && total > declared) {
    int excess = total - declared;
    const std::vector<PDFPage*> pages = top->GetPages();
    int dropped = 0;
    for (auto it = pages.rbegin(); it != pages.rend() && excess > 0; ++it) {
      if (!(*it)->repeated_) continue;
      PDFPageTreeElement* gone = *it;
      PDFPageNode* holder = gone->parentNode_;
      // A repeated node emptied by this leaves its parent too.
      while (holder && holder != top && holder->repeated_ && holder->kids_.size() == 1) {
        gone = holder;
        holder = holder->parentNode_;
      }
      holder->kids_.erase(std::find(holder->kids_.begin(), holder->kids_.end(), gone));
      holder->MarkUp();
      delete gone;
      --excess;
      ++dropped;
    }
    if (dropped)
      STRUCTURE_WARNING << L"Page tree: " << dropped << L" repeated pages past the root's /Count of " << declared
                        << L" are dropped";
  }
  // Pre-order: a parent has its new number before its kids name it.
  std::vector<PDFPageTreeElement*> work{top};
  while (!work.empty()) {
    PDFPageTreeElement* e = work.back();
    work.pop_back();
    if (e->GetType() == Node) {
      const auto& kids = static_cast<PDFPageNode*>(e)->kids_;
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(*it);
    }
    if (!e->repeated_ || !e->parentNode_) continue;
    const PDFObject* original = file.GetObjByRef(e->reference_);
    if (!original || original->GetType() != PDF_Obj_Dict) continue;
    // A shallow copy: the values it refers to stay shared with the original.
    auto* copy = static_cast<PDFObjectDict*>(original->Clone());
    copy->Put("Parent", e->parentNode_->GetReference());
    if (e->GetType() == Node) {
      // An indirect Kids array belongs to the original node: the copy
      // writes its own.
      auto* node = static_cast<PDFPageNode*>(e);
      const auto* kids = node->kidsValue_ ? node->kidsValue_->GetDirect<PDFObjectArray>(file) : nullptr;
      std::shared_ptr<PDFObject> own(kids ? kids->Clone() : nullptr);
      node->kidsValue_ = own;
      if (own) copy->Put("Kids", *own);
      else delete copy->Remove("Kids");
    }
    const auto added = file.AddIndirectObject(copy);
    // References have no assignment: the element's own one is made anew.
    std::destroy_at(&e->reference_);
    std::construct_at(&e->reference_, added->GetNumber(), added->GetGeneration());
    e->storedParent_.reset();
    e->repeated_ = false;
    e->SetChanged();
    e->parentNode_->MarkUp();
  }
}

PDFPageNode::PDFPageNode(PDFFile& file, const PDFObjectReference& reference, const PDFObjectDict& dict,
                         PDFPageNode* parent)
    : PDFPageTreeElement(Node, reference, parent) {
  if (parent) {
    if (parent->resources_) resources_.reset(parent->resources_->Clone());
    if (!parent->mediaBox_.IsEmpty()) mediaBox_ = parent->mediaBox_;
    if (!parent->cropBox_.IsEmpty()) cropBox_ = parent->cropBox_;
    rotate_ = parent->rotate_;
  }
  for (const auto& [key, value] : dict.Entries()) {
    if (key == "Type") continue;
    if (key == "Parent") {
      if (value->GetType() == PDF_Obj_Reference) storedParent_.reset(static_cast<PDFObjectReference*>(value->Clone()));
    } else if (key == "Kids") {
      kidsValue_.reset(value->Clone());
    } else if (key == "Count") {
      if (!ReadInt(file, value, count_))
        STRUCTURE_WARNING << L"Page tree node " << reference.GetNumber() << L": /Count is no number; ignored";
    } else if (key == "Resources") {
      resources_.reset(value->Clone());
    } else if (key == "MediaBox" || key == "CropBox") {
      if (!ReadBox(file, value, key == "MediaBox" ? mediaBox_ : cropBox_))
        STRUCTURE_WARNING << L"Page tree node " << reference.GetNumber() << L": inheritable /" << Wide(key)
                          << L" is no array; ignored";
    } else if (key == "Rotate") {
      if (!ReadInt(file, value, rotate_))
        STRUCTURE_WARNING << L"Page tree node " << reference.GetNumber() << L": inheritable /Rotate is no number; ignored";
    } else {
      KeepOther(key, *value);
    }
  }
}

PDFPageNode::~PDFPageNode() {
  std::vector<PDFPageTreeElement*> pending;
  pending.swap(kids_);
  while (!pending.empty()) {
    PDFPageTreeElement* e = pending.back();
    pending.pop_back();
    if (e->GetType() == Node) {
      auto* n = static_cast<PDFPageNode*>(e);
      pending.insert(pending.end(), n->kids_.begin(), n->kids_.end());
      n->kids_.clear();
    }
    delete e;
  }
}

PDFPage::PDFPage(PDFFile& file, const PDFObjectReference& reference, const PDFObjectDict& dict, PDFPageNode* parent)
    : PDFPageTreeElement(Page, reference, parent), file_(file) {
  resourcesUnread_ = dict.Find("Resources") != nullptr;
  if (parent) {
    if (auto r = parent->GetResources(); r && !resourcesUnread_) resources_.reset(r->Clone());
    if (!parent->GetMediaBox_NoDefault().IsEmpty()) outer_[kMedia] = parent->GetMediaBox_NoDefault();
    if (!parent->GetCropBox_NoDefault().IsEmpty()) outer_[kCrop] = parent->GetCropBox_NoDefault();
    rotate_ = parent->GetRotate();
  }
  static const char* const kBoxKeys[kBoxCount] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  for (const auto& entry : dict.Entries()) {
    const std::string& key = entry.first;
    PDFObject* const value = entry.second;
    if (key == "Type") continue;
    const auto box = std::find_if(std::begin(kBoxKeys), std::end(kBoxKeys), [&](const char* k) { return key == k; });
    const std::string& name = key;
    auto warn = [&] {
      STRUCTURE_WARNING << L"Page object " << reference.GetNumber() << L" format error: /" << Wide(name) << L"; ignored";
    };
    if (key == "Parent") {
      if (value->GetType() == PDF_Obj_Reference) storedParent_.reset(static_cast<PDFObjectReference*>(value->Clone()));
      else warn();
    } else if (key == "Resources") {
      continue;
    } else if (box != std::end(kBoxKeys)) {
      Math::Rectangle read;
      if (ReadBox(file, value, read)) BoxToSet(Box(box - std::begin(kBoxKeys))) = read;
      else warn();
    } else if (key == "Rotate") {
      if (!ReadInt(file, value, rotate_)) warn();
    } else if (key == "Annots") {
      annots_.reset(value->Clone());
    } else if (key == "UserUnit") {
      const auto* n = value->GetDirect<PDFObjectNumber>(file);
      if (n) userUnit_ = n->GetReal();
      else warn();
    } else if (key == "Contents") {
      contents_.reset(value->Clone());
    } else {
      KeepOther(key, *value);
    }
  }
  // Into 0 ... 359 in one step, whatever the size of the stored value.
  rotate_ %= 360;
  if (rotate_ < 0) rotate_ += 360;
}

namespace {

PDFPageTreeElement* MakeShallow(PDFFile& file, const PDFObject& object, PDFPageNode* parent, PageTreeLoad& load,
                                bool& repeated) {
  repeated = false;
  if (object.GetType() != PDF_Obj_Reference) return nullptr;
  const auto& reference = static_cast<const PDFObjectReference&>(object);
  const uint32_t number = reference.GetNumber();
  const bool repeat = !load.seen.insert(number).second;
  if (repeat && load.path.count(number)) {
    STRUCTURE_WARNING << L"Page tree: object " << number << L" leads back to its own ancestor; skipped";
    return nullptr;
  }
  if (repeat && load.repeats >= kMaxRepeats) {
    if (!load.capReported) STRUCTURE_WARNING << L"Page tree: too many repeated kids; the rest are skipped";
    load.capReported = true;
    return nullptr;
  }
  // A page's entry copies every value of its dictionary, which is read
  // without the cache keeping it: a book would otherwise hold each page's
  // dictionary twice. Nodes, and whatever does not read so, are read
  // through the cache as before.
  std::shared_ptr<const PDFObject> unkept = file.ReadUnkept(number);
  const PDFObject* o = unkept.get();
  if (!IsPageDictionary(file, o)) {
    unkept.reset();
    o = file.GetObjByRef(reference);
  }
  if (!o || o->GetType() != PDF_Obj_Dict) return nullptr;
  const auto& dict = *static_cast<const PDFObjectDict*>(o);
  const PDFObject* typeValue = dict.Find("Type");
  const auto* typeName = typeValue ? typeValue->GetDirect<PDFObjectName>(file) : nullptr;
  const std::string type = typeName ? typeName->GetName() : std::string();
  PDFPageTreeElement* made = nullptr;
  // A node typed /Pages without kids but with content or a page size is
  // the page other readers show there; it is read below as a page.
  const bool pageLike = dict.Find("Contents") || dict.Find("MediaBox");
  if (dict.Find("Kids") || (type == "Pages" && !pageLike)) {
    made = new PDFPageNode(file, reference, dict, parent);
  } else if (type == "Page" || !typeName) {
    // Other readers show a kid without Type as a page.
    made = new PDFPage(file, reference, dict, parent);
  } else if (pageLike) {
    // A leaf with content or a page size is a page whatever its Type says,
    // as other readers show it.
    STRUCTURE_WARNING << L"Page tree: object " << number << L" has /Type /" << Wide(type) << L"; read as a page";
    made = new PDFPage(file, reference, dict, parent);
    // A save writes it as the page it is read as.
    made->SetChanged();
  } else {
    STRUCTURE_WARNING << L"Page tree: object " << number << L" of /Type /" << Wide(type) << L" is no page; skipped";
    return nullptr;
  }
  // The page keeps its own copy of every entry; the parsed dictionary would
  // stay in the file's cache beside it for as long as the file is open, which
  // for a long book is most of what opening it holds.
  if (made->GetType() == PDFPageTreeElement::Page) file.ForgetReadObject(number);
  if (repeat) {
    repeated = true;
    ++load.repeats;
    if (load.reported.insert(number).second)
      STRUCTURE_WARNING << L"Page tree: object " << number << L" is listed more than once; each repeat is a copy";
  }
  return made;
}

}  // namespace

// Node operations.

int PDFPageNode::GetIndexOf(const PDFPageTreeElement* element) const {
  const auto it = std::find(kids_.begin(), kids_.end(), element);
  return it == kids_.end() ? -1 : int(it - kids_.begin());
}

int PDFPageNode::GetCount() const {
  long long count = 0;
  std::vector<const PDFPageNode*> work{this};
  while (!work.empty()) {
    const PDFPageNode* n = work.back();
    work.pop_back();
    for (const PDFPageTreeElement* k : n->kids_) {
      if (k->GetType() == Page) ++count;
      else work.push_back(static_cast<const PDFPageNode*>(k));
    }
  }
  return int(std::min<long long>(count, INT32_MAX));
}

Math::Rectangle PDFPageNode::GetMediaBox() const { return mediaBox_.IsEmpty() ? kLetter : mediaBox_; }
Math::Rectangle PDFPageNode::GetCropBox() const { return cropBox_.IsEmpty() ? GetMediaBox() : cropBox_; }

void PDFPageNode::MarkUp() {
  for (PDFPageNode* n = this; n; n = n->parentNode_) n->SetChanged();
}

void PDFPageNode::InsertPage(int index, PDFPageTreeElement* element) {
  if (index < 0) kids_.insert(kids_.begin(), element);
  else if (size_t(index) + 1 < kids_.size()) kids_.insert(kids_.begin() + index + 1, element);
  else kids_.push_back(element);
  MarkUp();
}

void PDFPageNode::InsertPage(PDFPageTreeElement* sibling, PDFPageTreeElement* element) {
  if (!sibling) return InsertPage(-1, element);
  const int i = GetIndexOf(sibling);
  if (i < 0) throw Exception("PDFPageNode::Insert_Page", kTreeEditError);
  InsertPage(i, element);
}

void PDFPageNode::AddPage(PDFPageTreeElement* element) {
  kids_.push_back(element);
  MarkUp();
}

void PDFPageNode::RemovePage(int index) {
  if (index < 0 || size_t(index) >= kids_.size()) return;
  kids_.erase(kids_.begin() + index);
  if (!kids_.empty() || !parentNode_) {
    MarkUp();
    return;
  }
  parentNode_->RemovePage(this);
}

void PDFPageNode::RemovePage(PDFPageTreeElement* element) {
  const int i = GetIndexOf(element);
  if (i < 0) throw Exception("Cannot find page for deleting", kTreeEditError);
  RemovePage(i);
}

void PDFPageNode::SetAllChanged() {
  std::vector<PDFPageTreeElement*> work{this};
  while (!work.empty()) {
    PDFPageTreeElement* e = work.back();
    work.pop_back();
    e->SetChanged();
    if (e->GetType() == Node)
      for (PDFPageTreeElement* k : static_cast<PDFPageNode*>(e)->kids_) work.push_back(k);
  }
}

std::vector<PDFPage*> PDFPageNode::GetPages() const {
  std::vector<PDFPage*> pages;
  std::vector<const PDFPageTreeElement*> work{this};
  while (!work.empty()) {
    const PDFPageTreeElement* e = work.back();
    work.pop_back();
    if (e->GetType() == Page) {
      pages.push_back(const_cast<PDFPage*>(static_cast<const PDFPage*>(e)));
      continue;
    }
    const auto& kids = static_cast<const PDFPageNode*>(e)->kids_;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(*it);
  }
  return pages;
}

PDFObjectDict* PDFPageNode::BuildDictionary(PDFFile& file, int count) const {
  auto* d = new PDFObjectDict();
  d->Put_Opt("Type", new PDFObjectName("Pages"));
  // The node that holds it now: a stored Parent may be stale after an edit.
  if (parentNode_) d->Put("Parent", parentNode_->GetReference());
  else if (storedParent_) d->Put("Parent", *storedParent_);
  if (kidsValue_) d->Put("Kids", *kidsValue_);
  d->Put_Opt("Count", new PDFObjectInt(count));
  PutResources(file, *d, resources_);
  PutBox(*d, "MediaBox", mediaBox_);
  PutBox(*d, "CropBox", cropBox_);
  if (rotate_ != 0) d->Put_Opt("Rotate", new PDFObjectInt(rotate_));
  PutOthers(*d);
  return d;
}

PDFObjectDict* PDFPageNode::SaveAsDictionary(PDFFile& file) const { return BuildDictionary(file, GetCount()); }

void PDFPageNode::Save(PDFFile& file) {
  // Nodes in pre-order; counts from the leaves up in one pass.
  std::vector<PDFPageNode*> nodes;
  std::vector<PDFPageNode*> work{this};
  while (!work.empty()) {
    PDFPageNode* n = work.back();
    work.pop_back();
    nodes.push_back(n);
    for (auto it = n->kids_.rbegin(); it != n->kids_.rend(); ++it)
      if ((*it)->GetType() == Node) work.push_back(static_cast<PDFPageNode*>(*it));
  }
  std::map<const PDFPageNode*, long long> counts;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    long long c = 0;
    for (PDFPageTreeElement* k : (*it)->kids_)
      c += k->GetType() == Page ? 1 : counts[static_cast<PDFPageNode*>(k)];
    counts[*it] = c;
  }
  for (PDFPageNode* n : nodes) {
    if (n->IsChanged()) {
      auto* array = new PDFObjectArray(n->kids_.size());
      for (PDFPageTreeElement* k : n->kids_) array->Add(k->GetReference());
      if (n->kidsValue_ && n->kidsValue_->GetType() == PDF_Obj_Reference) {
        file.ChangeIndirectObject(static_cast<PDFObjectReference*>(n->kidsValue_.get())->GetNumber(), array);
      } else {
        // A node read without Kids (Type /Pages alone) gets them now.
        n->kidsValue_.reset(array);
      }
      const int count = int(std::min<long long>(counts[n], INT32_MAX));
      file.ChangeIndirectObject(n->GetReference().GetNumber(), n->BuildDictionary(file, count));
    }
    for (PDFPageTreeElement* k : n->kids_)
      if (k->GetType() == Page) static_cast<PDFPage*>(k)->Save();
  }
}

PDFPageNode* PDFPageNode::NewRootNode(PDFFile& file, PDFPageTreeElement* page) {
  std::unique_ptr<PDFPageTreeElement> discarded(page);
  PDFObjectDict dict;
  dict.Put_Opt("Type", new PDFObjectName("Pages"));
  dict.Put_Opt("Count", new PDFObjectInt(1));
  auto* kids = new PDFObjectArray();
  kids->Add(page->GetReference());
  dict.Put_Opt("Kids", kids);
  auto root = file.AddIndirectObject(dict.Clone());
  if (auto* pageDict = file.GetObjByRef(page->GetReference()); pageDict && pageDict->GetType() == PDF_Obj_Dict) {
    auto* copy = static_cast<PDFObjectDict*>(pageDict->Clone());
    copy->Put("Parent", *root);
    file.ChangeIndirectObject(page->GetReference().GetNumber(), copy);
  }
  auto node = std::make_unique<PDFPageNode>(file, *root, dict, nullptr);
  PageTreeLoad load;
  load.seen.insert(root->GetNumber());
  LoadSubtree(file, node.get(), load);
  return node.release();
}

// Page operations.

const Math::Rectangle& PDFPage::BoxOf(Box box) const {
  static const Math::Rectangle kUnset{};
  if (box < kOuterCount) return outer_[box];
  return inner_ ? inner_[box - kOuterCount] : kUnset;
}

Math::Rectangle& PDFPage::BoxToSet(Box box) {
  if (box < kOuterCount) return outer_[box];
  if (!inner_) inner_ = std::make_unique<Math::Rectangle[]>(kBoxCount - kOuterCount);
  return inner_[box - kOuterCount];
}

Math::Rectangle PDFPage::GetMediaBox() const { return outer_[kMedia].IsEmpty() ? kLetter : outer_[kMedia]; }
Math::Rectangle PDFPage::GetCropBox() const { return outer_[kCrop].IsEmpty() ? GetMediaBox() : outer_[kCrop]; }
Math::Rectangle PDFPage::GetBleedBox() const { return BoxOf(kBleed).IsEmpty() ? GetCropBox() : BoxOf(kBleed); }
Math::Rectangle PDFPage::GetTrimBox() const { return BoxOf(kTrim).IsEmpty() ? GetCropBox() : BoxOf(kTrim); }
Math::Rectangle PDFPage::GetArtBox() const { return BoxOf(kArt).IsEmpty() ? GetCropBox() : BoxOf(kArt); }

std::mutex& PDFPage::ResourcesLock() const {
  static std::mutex locks[kResourceLocks];
  return locks[reinterpret_cast<uintptr_t>(this) / alignof(PDFPage) % kResourceLocks];
}

std::shared_ptr<PDFObject> PDFPage::GetResources() const {
  {
    std::lock_guard<std::mutex> lock(ResourcesLock());
    if (!resourcesUnread_) return resources_;
  }
  std::shared_ptr<PDFObject> own;
  const std::shared_ptr<const PDFObject> object = file_.ReadUnkept(reference_.GetNumber());
  const PDFObject* value =
      object && object->GetType() == PDF_Obj_Dict ? static_cast<const PDFObjectDict*>(object.get())->Find("Resources")
                                                  : nullptr;
  if (value) own.reset(value->Clone());
  else STRUCTURE_WARNING << L"Page object " << reference_.GetNumber() << L": its /Resources no longer read";
  std::lock_guard<std::mutex> lock(ResourcesLock());
  // A reader that got there first, or an edit, has set it meanwhile.
  if (resourcesUnread_) {
    resources_ = std::move(own);
    resourcesUnread_ = false;
  }
  return resources_;
}

bool PDFPage::IsResourcesUnread() const {
  std::lock_guard<std::mutex> lock(ResourcesLock());
  return resourcesUnread_;
}

void PDFPage::SetResources(const std::shared_ptr<PDFObject>& r) {
  std::shared_ptr<PDFObject> copy(r ? r->Clone() : nullptr);
  {
    std::lock_guard<std::mutex> lock(ResourcesLock());
    resources_ = std::move(copy);
    resourcesUnread_ = false;
  }
  SetChanged();
}

void PDFPage::SetAnnots(const std::shared_ptr<PDFObject>& a) {
  annots_.reset(a ? a->Clone() : nullptr);
  SetChanged();
}

void PDFPage::SetContents(PDFObject* contents) {
  contents_.reset(contents);
  SetChanged();
}

void PDFPage::Save() {
  if (IsChanged()) Resave();
}

void PDFPage::Resave() { file_.ChangeIndirectObject(reference_.GetNumber(), SaveAsDictionary()); }

void PDFPage::Remove() {
  if (parentNode_) parentNode_->RemovePage(this);
}

void PDFPage::SaveArray(std::shared_ptr<PDFObject>& value, const char* key, PDFObjectDict& dictionary) {
  if (!value) return;
  if (value->GetType() != PDF_Obj_Reference) value = file_.AddIndirectObject(value->Clone());
  dictionary.Put(key, *value);
}

void PDFPage::SaveDictionary(std::shared_ptr<PDFObject>& value, const char* key, PDFObjectDict& dictionary) {
  SaveArray(value, key, dictionary);
}

PDFObjectDict* PDFPage::SaveAsDictionary() {
  auto* d = new PDFObjectDict();
  d->Put_Opt("Type", new PDFObjectName("Page"));
  if (parentNode_) d->Put("Parent", parentNode_->GetReference());
  PutResources(file_, *d, GetResources());
  // An unset MediaBox is written as the size the page is shown at: [0 0 0 0]
  // is a page no renderer can draw.
  d->Put_Opt("MediaBox", new PDFObjectArray(GetMediaBox()));
  if (!outer_[kCrop].IsEmpty() && outer_[kCrop] != outer_[kMedia]) PutBox(*d, "CropBox", outer_[kCrop]);
  static const std::pair<Box, const char*> kInner[] = {{kBleed, "BleedBox"}, {kTrim, "TrimBox"}, {kArt, "ArtBox"}};
  for (const auto& [box, key] : kInner)
    if (!BoxOf(box).IsEmpty() && BoxOf(box) != outer_[kCrop]) PutBox(*d, key, BoxOf(box));
  if (rotate_ != 0) d->Put_Opt("Rotate", new PDFObjectInt(rotate_));
  SaveArray(annots_, "Annots", *d);
  if (userUnit_ != 1.0f) d->Put_Opt("UserUnit", new PDFObjectReal(userUnit_));
  if (contents_) d->Put("Contents", *contents_);
  PutOthers(*d);
  return d;
}

// The tree.

PDFPageTree::PDFPageTree(PDFFile& file, const PDFObjectReference& root) : file_(file) {
  PDFPageTreeElement* e = PDFPageTreeElement::Load(file, root, nullptr);
  if (!e) throw Exception("Missing page tree node", kTreeLoadError);
  if (e->GetType() == PDFPageTreeElement::Page) {
    // A root that is a page says so: an untyped dictionary without kids
    // holds no page for other readers either.
    const PDFObject* o = file.GetObjByRef(root);
    const auto* dict = o && o->GetType() == PDF_Obj_Dict ? static_cast<const PDFObjectDict*>(o) : nullptr;
    if (!dict || !dict->Find("Type")) {
      delete e;
      throw Exception("Missing page tree node", kTreeLoadError);
    }
  }
  if (e->GetType() == PDFPageTreeElement::Node) root_.reset(static_cast<PDFPageNode*>(e));
  else root_.reset(PDFPageNode::NewRootNode(file, e));
}

}  // namespace Core
