/*
 * Loads the optional content groups and the configurations that refer to them, answers and changes
 * their visibility, and writes them back. Groups are keyed by their reference, and states,
 * radio-button sets, locks and order leaves meet them through that key. The groups therefore have
 * to be read before any configuration, whose order tree looks them up. Groups and configurations
 * keep their object numbers when saved, and entries not modelled here are carried along unchanged.
 */
#include "document-structure/OCProperties.h"

#include "document-structure/StructureLog.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const int kOCError = 23;
// Order arrays nest as deep as the optional-content panel can show.
const int kMaxOrderDepth = 64;
// Far more nodes than any panel lists.
const size_t kMaxOrderNodes = size_t(1) << 18;

bool IsNameOrArray(const PDFObject* o) { return o->GetType() == PDF_Obj_Name || o->GetType() == PDF_Obj_Array; }

// The dictionary an object designates, and its reference when it has one.
const PDFObjectDict* Resolve(PDFFile& file, const PDFObject* object, std::unique_ptr<PDFObjectReference>& self) {
  if (!object) return nullptr;
  // The caller gets its own copy of the reference, even when the target proves to be no
  // dictionary.
  if (object->GetType() == PDF_Obj_Reference)
    self.reset(static_cast<PDFObjectReference*>(object->Clone()));
  return object->GetDirect<PDFObjectDict>(file);
}

std::shared_ptr<PDFObjectReference> Write(PDFFile& file, std::unique_ptr<PDFObjectReference>& self,
                                          PDFObjectDict* dict) {
  // Reusing the number keeps the references held elsewhere in the file valid. An object without
  // one gets a number at its first save and remembers it in self, so the next save changes that
  // object instead of adding another.
  if (self) {
    file.ChangeIndirectObject(self->GetNumber(), dict);
    return std::make_shared<PDFObjectReference>(*self);
  }
  auto reference = file.AddIndirectObject(dict);
  self = std::make_unique<PDFObjectReference>(*reference);
  return reference;
}

void PutKept(PDFObjectDict& d, const std::map<std::string, std::unique_ptr<PDFObject>>& others) {
  for (const auto& [key, value] : others) d.Put(key, *value);
}

// Adds to out without clearing it. A missing value or one that is no array changes nothing,
// elements that are no references are passed over, and a reference listed twice is kept once.
void ReadRefs(PDFFile& file, const PDFObject* value, OCRefSet& out) {
  const auto* a = value ? value->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!a) return;
  for (const PDFObject* e : a->Elements())
    if (e->GetType() == PDF_Obj_Reference) out.insert(*static_cast<const PDFObjectReference*>(e));
}
}  // namespace

// Groups.

OCG::OCG(PDFFile& file, const PDFObject* object) : file_(file) {
  const PDFObjectDict* d = Resolve(file, object, self_);
  if (!d) return;
  for (const auto& [key, value] : d->Entries()) {
    if (key == "Type") {
      // A wrong Type is only logged: the rest of the group is still read, and Save writes the Type
      // as OCG.
      const auto* t = value->GetDirect<PDFObjectName>(file);
      if (!t) STRUCTURE_WARNING << L"OCG: Object type isn't name; ignored";
      else if (t->GetName() != "OCG") STRUCTURE_WARNING << L"OCG: Object value is not OCG; ignored";
    } else if (key == "Name") {
      if (const auto* s = value->GetDirect<PDFObjectString>(file)) name_ = s->GetTextString();
    } else if (key == "Intent") {
      const PDFObject* i = value->GetDirectObj(file);
      if (IsNameOrArray(i)) intent_.reset(i->Clone());
      else STRUCTURE_WARNING << L"OCG: Object intent isn't name or array; ignored";
    } else if (key == "Usage") {
      const auto* u = value->GetDirect<PDFObjectDict>(file);
      if (u) usage_.reset(u->Clone());
      else STRUCTURE_WARNING << L"OCG: Object Usage isn't dictionary; ignored";
    } else if (value->GetType() != PDF_Obj_Null) {
      others_[key].reset(value->Clone());
    }
  }
}

std::shared_ptr<PDFObjectReference> OCG::Save() {
  auto* d = new PDFObjectDict();
  PutKept(*d, others_);
  d->Put_Opt("Type", new PDFObjectName("OCG"));
  d->Put_Opt("Name", new PDFObjectLiteral(name_));
  if (intent_) d->Put("Intent", *intent_);
  if (usage_) d->Put("Usage", *usage_);
  return Write(file_, self_, d);
}

// The order tree.

void OCGCollections::InsertChild(int index, std::shared_ptr<OCGTreeNode> node) {
  // An index outside the list appends. With 3 children, -1 and 3 both add at the end, while 1 puts
  // the node between the first and the second.
  if (index < 0 || size_t(index) >= children_.size()) children_.push_back(std::move(node));
  else children_.insert(children_.begin() + index, std::move(node));
}

// An array given twice (not inside itself) is read at each place, as the
// file lists it; an array inside itself is left out where it repeats. The
// node budget bounds what arrays shared at every level would multiply into.
void OCGCollections::BuildCollections(PDFFile& file, const PDFObject* object, OCProperties* properties) {
  // Each array read, with the array it was read inside (-1 for the top).
  struct Frame {
    // The chain of above indexes leads from an array to the top; with it a repeat inside itself
    // can be told from a repeat beside itself.
    const PDFObjectArray* array;
    long above;
  };
  // An array still to be read into its collection. The frame is held by index because frames may
  // move its elements as it grows.
  struct Job {
    OCGCollections* collection;
    size_t frame;
    int depth;
  };
  const auto* top = object ? object->GetDirect<PDFObjectArray>(file) : nullptr;
  if (!top) return;
  // A work list takes the place of recursion, so deep nesting in the file doesn't use up the call
  // stack.
  std::vector<Frame> frames{{top, -1}};
  std::vector<Job> work{{this, 0, 0}};
  size_t nodes = 0;
  bool skipped = false;
  // Looks at the array of the frame and those around it, not at its siblings. In [A [A]] the
  // second A, standing beside the first, is read again; an A found within A is refused.
  auto holds = [&](size_t frame, const PDFObjectArray* array) {
    for (long at = long(frame); at >= 0; at = frames[size_t(at)].above)
      if (frames[size_t(at)].array == array) return true;
    return false;
  };
  while (!work.empty()) {
    Job job = work.back();
    work.pop_back();
    // The range is taken once from the array itself, so the frames pushed in this loop don't
    // disturb it.
    for (const PDFObject* e : frames[job.frame].array->Elements()) {
      const PDFObject* r = e->GetDirectObj(file);
      if (!r) continue;
      const bool kept = r->GetType() == PDF_Obj_Dict || r->GetType() == PDF_Obj_Array ||
                        PDFObjectString::Accepts(r->GetType());
      // Objects of other types don't count. Once the budget of 262144 is spent, each array still
      // waiting stops at its first entry that counts, and its collection stays empty.
      if (kept && ++nodes > kMaxOrderNodes) {
        skipped = true;
        break;
      }
      if (r->GetType() == PDF_Obj_Dict) {
        // The lookup needs the unresolved element e, as groups are found by reference. A
        // dictionary given directly, or a group not listed in OCGs, gives a leaf with a null
        // group. The leaf holds a plain pointer, so properties must outlive the tree.
        job.collection->AddChild(std::make_shared<OCGTreeOCLeaf>(properties->GetOCGByReference(e).get()));
      } else if (r->GetType() == PDF_Obj_Array) {
        const auto* nested = static_cast<const PDFObjectArray*>(r);
        // The top array has depth 0, so arrays are read down to depth 63 and one at depth 64 is
        // left out.
        if (job.depth + 1 >= kMaxOrderDepth || holds(job.frame, nested)) {
          skipped = true;
          continue;
        }
        auto child = std::make_shared<OCGCollections>();
        // The child joins its parent before it is filled. That fixes its place among the siblings
        // whatever order the work list is taken in, and keeps the object alive for the plain
        // pointer stored in the job.
        job.collection->AddChild(child);
        frames.push_back({nested, long(job.frame)});
        work.push_back({child.get(), frames.size() - 1, job.depth + 1});
      } else if (PDFObjectString::Accepts(r->GetType())) {
        job.collection->AddChild(std::make_shared<OCGTreeTextLeaf>(static_cast<const PDFObjectString*>(r)->GetTextString()));
      }
    }
  }
  if (skipped) STRUCTURE_WARNING << L"OCConfig: /Order nests too deep, holds itself or is too large; the rest is skipped";
}

// Children that return null leave no gap. A collection without children is still written, as an
// empty array.
std::shared_ptr<PDFObject> OCGCollections::Save() {
  auto array = std::make_shared<PDFObjectArray>();
  for (const auto& child : children_)
    if (auto v = child->Save()) array->Add(*v);
  return array;
}

// Writes the reference alone; the group's dictionary is written by OCProperties::Save.
std::shared_ptr<PDFObject> OCGTreeOCLeaf::Save() {
  if (!group_ || !group_->GetSelfRef()) return nullptr;
  return std::make_shared<PDFObjectReference>(*group_->GetSelfRef());
}

// Configurations.

OCConfig::OCConfig(PDFFile& file, const PDFObject* object, OCProperties* properties)
    : file_(file), properties_(properties) {
  const PDFObjectDict* d = Resolve(file, object, self_);
  if (!d) return;
  auto states = [&](const PDFObject* value, OCState state, const char* key) {
    const auto* a = value->GetDirect<PDFObjectArray>(file);
    if (!a) {
      STRUCTURE_WARNING << L"OCConfig: /" << key << L" isn't array; ignored";
      return;
    }
    for (const PDFObject* e : a->Elements()) {
      if (e->GetType() == PDF_Obj_Reference) states_[*static_cast<const PDFObjectReference*>(e)] = state;
      else STRUCTURE_WARNING << L"OCConfig: Object ON or OFF error load; an element that is no reference is skipped";
    }
  };
  // ON first, then OFF: a group in both ends up off.
  if (const PDFObject* on = d->Find("ON")) states(on, On, "ON");
  // Both lists are read ahead of the loop below, so the order of the dictionary's entries can't
  // decide which state wins.
  if (const PDFObject* off = d->Find("OFF")) states(off, Off, "OFF");
  for (const auto& [key, value] : d->Entries()) {
    if (key == "Name" || key == "Creator") {
      if (const auto* s = value->GetDirect<PDFObjectString>(file)) (key == "Name" ? name_ : creator_) = s->GetTextString();
    } else if (key == "BaseState") {
      if (const auto* n = value->GetDirect<PDFObjectName>(file)) baseState_ = n->GetName();
    } else if (key == "ON" || key == "OFF") {
    } else if (key == "Intent") {
      const PDFObject* i = value->GetDirectObj(file);
      if (IsNameOrArray(i)) intent_.reset(i->Clone());
      else STRUCTURE_WARNING << L"Config: Object intent isn't name or array; ignored";
    } else if (key == "AS") {
      if (value->GetType() == PDF_Obj_Array) as_.reset(value->Clone());
    } else if (key == "ListMode") {
      if (value->GetType() == PDF_Obj_Name) listMode_.reset(value->Clone());
    } else if (key == "Order") {
      // Without an array order_ stays null and Save writes no Order, whereas an empty array is
      // kept and written back empty.
      if (value->GetDirect<PDFObjectArray>(file)) {
        order_ = std::make_shared<OCGCollections>();
        order_->BuildCollections(file, value, properties);
      }
    } else if (key == "RBGroups") {
      const auto* a = value->GetDirect<PDFObjectArray>(file);
      if (!a) continue;
      // An element that is no array still adds an empty set, so the sets keep the positions they
      // have in the file.
      for (const PDFObject* e : a->Elements()) {
        OCRefSet set;
        ReadRefs(file, e, set);
        rbGroups_.push_back(std::move(set));
      }
    } else if (key == "Locked") {
      ReadRefs(file, value, locked_);
    } else if (value->GetType() != PDF_Obj_Null) {
      others_[key].reset(value->Clone());
    }
  }
}

bool OCConfig::GetOCGVisibleState(const OCG* group) const {
  // A group that can't be looked up counts as visible. Otherwise its own state goes before the
  // base state: with a BaseState of OFF, a group listed in ON is visible and an unlisted one is
  // hidden. Any other base state, or none, means on.
  if (!group || !group->GetSelfRef()) return true;
  const auto it = states_.find(*group->GetSelfRef());
  return it != states_.end() ? GetState(it->second) : GetBaseState();
}

// The locked set isn't consulted here; IsLocked answers for it.
void OCConfig::SetOCGVisibleState(const OCG* group, bool on) {
  if (!group || !group->GetSelfRef()) return;
  const PDFObjectReference& r = *group->GetSelfRef();
  for (const auto& set : rbGroups_) {
    if (!set.count(r)) continue;
    SetState(r, on);
    // Turning a group on turns the rest of its set off: in {5, 6, 7}, switching 6 on leaves 5 and
    // 7 off. Switching 6 off changes no other group, so a set may end up with none on. The two
    // comparisons together mean "not the same reference" and spare the group itself.
    if (on)
      for (const auto& other : set)
        if (OCRefLess()(other, r) || OCRefLess()(r, other)) SetState(other, false);
    return;
  }
  SetState(r, on);
}

bool OCConfig::IsLocked(const OCG* group) const {
  return group && group->GetSelfRef() && locked_.count(*group->GetSelfRef());
}

std::shared_ptr<PDFObjectReference> OCConfig::Save() {
  auto* d = new PDFObjectDict();
  PutKept(*d, others_);
  if (!name_.empty()) d->Put_Opt("Name", new PDFObjectLiteral(name_));
  if (!creator_.empty()) d->Put_Opt("Creator", new PDFObjectLiteral(creator_));
  if (!baseState_.empty()) d->Put_Opt("BaseState", new PDFObjectName(baseState_));
  auto* on = new PDFObjectArray();
  auto* off = new PDFObjectArray();
  // Each reference has one state, so no group is written to both arrays; one that was read from
  // both goes to OFF.
  for (const auto& [reference, state] : states_) (state == On ? on : off)->Add(reference);
  // An array that stays empty is handed to no dictionary and has to be deleted here.
  if (on->Count()) d->Put_Opt("ON", on);
  else delete on;
  if (off->Count()) d->Put_Opt("OFF", off);
  else delete off;
  if (intent_) d->Put("Intent", *intent_);
  if (as_) d->Put("AS", *as_);
  if (order_) d->Put("Order", *order_->Save());
  if (listMode_) d->Put("ListMode", *listMode_);
  if (!rbGroups_.empty()) {
    auto* groups = new PDFObjectArray();
    for (const auto& set : rbGroups_) {
      auto* one = new PDFObjectArray();
      for (const auto& r : set) one->Add(r);
      groups->Add_Opt(one);
    }
    d->Put_Opt("RBGroups", groups);
  }
  if (!locked_.empty()) {
    auto* locked = new PDFObjectArray();
    for (const auto& r : locked_) locked->Add(r);
    d->Put_Opt("Locked", locked);
  }
  return Write(file_, self_, d);
}

// The properties.

OCProperties::OCProperties(PDFFile& file, const PDFObject* object) : file_(file) {
  const auto* d = object ? object->GetDirect<PDFObjectDict>(file) : nullptr;
  // OCGs and D are required and their absence ends the load with an exception; Configs may be
  // missing.
  if (!d) throw Exception("OCProperties: Failed to load", kOCError);
  const PDFObject* ocgs = d->Find("OCGs");
  if (!ocgs) throw Exception("OCProperties: Failed to load OCGs array", kOCError);
  if (const auto* a = ocgs->GetDirect<PDFObjectArray>(file)) {
    for (const PDFObject* e : a->Elements()) {
      if (e->GetType() == PDF_Obj_Null) continue;
      auto group = std::make_shared<OCG>(file, e);
      // Lookups go by reference, so a group given directly has no key to be stored under.
      if (e->GetType() == PDF_Obj_Reference) groups_[*static_cast<const PDFObjectReference*>(e)] = group;
    }
  }
  const PDFObject* config = d->Find("D");
  if (!config) throw Exception("OCProperties: D dictionary can't load", kOCError);
  // The configuration calls back into this object while it is still being constructed. That works
  // because the lookup uses groups_ alone, which is complete by now.
  d_ = std::make_shared<OCConfig>(file, config, this);
  if (const PDFObject* configs = d->Find("Configs"))
    if (const auto* a = configs->GetDirect<PDFObjectArray>(file))
      for (const PDFObject* e : a->Elements()) configs_.push_back(std::make_shared<OCConfig>(file, e, this));
  for (const auto& [key, value] : d->Entries())
    if (key != "OCGs" && key != "D" && key != "Configs" && value->GetType() != PDF_Obj_Null)
      others_[key].reset(value->Clone());
}

// Null, a direct object and a reference to an unknown group all give null, so callers must test
// the result.
std::shared_ptr<OCG> OCProperties::GetOCGByReference(const PDFObject* reference) const {
  if (!reference || reference->GetType() != PDF_Obj_Reference) return nullptr;
  const auto it = groups_.find(*static_cast<const PDFObjectReference*>(reference));
  return it == groups_.end() ? nullptr : it->second;
}

// First and next follow the sorted order of the references, not the order of the OCGs array.
std::shared_ptr<OCG> OCProperties::GetFirstOCG() const {
  return groups_.empty() ? nullptr : groups_.begin()->second;
}

// Searches from the start at each call, so walking all groups takes quadratic time. The last group
// and one that isn't in the map both give null.
std::shared_ptr<OCG> OCProperties::GetNextOCG(const OCG* group) const {
  for (auto it = groups_.begin(); it != groups_.end(); ++it) {
    if (it->second.get() != group) continue;
    ++it;
    return it == groups_.end() ? nullptr : it->second;
  }
  return nullptr;
}

std::shared_ptr<PDFObjectReference> OCProperties::Save() {
  auto* d = new PDFObjectDict();
  PutKept(*d, others_);
  auto* ocgs = new PDFObjectArray();
  // Save returns the group's reference, so the array lists references while the dictionaries are
  // stored as objects of their own.
  for (const auto& [reference, group] : groups_) ocgs->Add(*group->Save());
  d->Put_Opt("OCGs", ocgs);
  // A configuration that was given directly in the file becomes an indirect object here, as Write
  // gives it a number.
  if (d_) d->Put("D", *d_->Save());
  if (!configs_.empty()) {
    auto* configs = new PDFObjectArray();
    for (const auto& c : configs_) configs->Add(*c->Save());
    d->Put_Opt("Configs", configs);
  }
  // Unlike groups and configurations, this dictionary gets a new number at each save; the caller
  // has to store the returned reference.
  return file_.AddIndirectObject(d);
}

}  // namespace Core
