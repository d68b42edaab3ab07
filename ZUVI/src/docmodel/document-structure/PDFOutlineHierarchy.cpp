/*
 * Turns the linked outline dictionaries of a PDF into a node tree, answers questions about its
 * items and builds the actions that change them. The constructor's Load walks the First and Next
 * links once and keeps one reference per node; the queries then go through Dict to the dictionary
 * behind that reference. An edit works on two structures, the dictionaries and the node tree, so
 * the insert, remove and move methods pack changes to both into one MultipleAction. These actions
 * are built from the state before the edit, and nothing in the tree or an existing item changes
 * until Do runs. Counts already planned within one action are carried in an Overlay.
 */
#include "document-structure/PDFOutlineHierarchy.h"

#include <cmath>
#include <set>
#include <vector>

#include "document-structure/CPDF_Root.h"
#include "document-structure/StructureLog.h"
#include "file/PDFFile.h"
#include "util/Exception.h"

namespace Core {

namespace {
const int kOutlineError = 38;
const uint32_t kOpaqueBlack = 0xFF000000u;

// A null object counts as a missing entry. References are not followed here, so a link to a null
// object passes as present and Load catches it after the lookup.
bool Absent(const PDFObject* o) { return !o || o->GetType() == PDF_Obj_Null; }

// The low eight bits of the component times 255, truncated toward zero.
uint32_t Channel(float component) {
  // 1.0 gives 255 and 0.5 gives 127. Values outside 0 to 1 wrap instead of saturating: 1.5 becomes
  // 382 and then 126, -0.5 becomes -127 and then 129.
  const double v = std::trunc(double(component) * 255.0);
  // Must come before the cast below, since converting NaN or infinity to an integer is undefined.
  if (!std::isfinite(v)) return 0;
  double m = std::fmod(v, 256.0);
  if (m < 0) m += 256.0;
  return uint32_t(m) & 0xFFu;
}
}  // namespace

PDFOutlineHierarchy::PDFOutlineHierarchy(PDFFile& file, CPDF_Root& root, const PDFObjectReference& outlines)
    : file_(file), root_(root) {
  Load(outlines);
}

void PDFOutlineHierarchy::Load(const PDFObjectReference& outlines) {
  const auto* top = file_.GetObjByRef(outlines)->GetDirect<PDFObjectDict>(file_);
  if (!top) throw Exception("Outlines not dictionary", kOutlineError);
  if (const PDFObject* type = top->Find("Type")) {
    if (type->GetType() != PDF_Obj_Name || static_cast<const PDFObjectName*>(type)->GetName() != "Outlines")
      STRUCTURE_WARNING << L"Outline key /Type isn't /Outlines; ignored";
  }
  // The root node holds the outline dictionary's own reference, which lets Dict, Change and
  // ChangeLink treat it like an item.
  tree_.GetRoot()->value = std::make_shared<PDFObjectReference>(outlines);
  // Seeded with the outline dictionary's number, so an item link that leads back to it is caught
  // as a cycle too.
  std::set<uint32_t> seen{outlines.GetNumber()};
  // Chains still to be read, each as the node that receives the children and the dictionary with
  // their First link. The stack order decides only which chain is read next; siblings keep their
  // order because a chain is read to its end in one go.
  std::vector<std::pair<Node*, const PDFObjectDict*>> work{{tree_.GetRoot(), top}};
  while (!work.empty()) {
    // The pair is copied, not bound by reference, because pop_back destroys it and emplace_back
    // below may move the storage.
    auto [parent, dict] = work.back();
    work.pop_back();
    const PDFObject* first = dict->Find("First");
    const PDFObject* last = dict->Find("Last");
    if (Absent(first)) {
      if (!Absent(last)) STRUCTURE_WARNING << L"Outline: Last without First; no children";
      continue;
    }
    if (first->GetType() != PDF_Obj_Reference) {
      STRUCTURE_WARNING << L"Outline key /First isn't reference; no children";
      continue;
    }
    if (Absent(last)) STRUCTURE_WARNING << L"Outline: First without Last; the First chain is read";
    else if (last->GetType() != PDF_Obj_Reference) STRUCTURE_WARNING << L"Outline key /Last isn't reference; ignored";
    const PDFObject* link = first;
    const PDFObjectReference* previous = nullptr;
    while (link) {
      const auto& reference = *static_cast<const PDFObjectReference*>(link);
      // Checked before the object is looked up, so a Next chain that loops ends here rather than
      // running forever.
      if (!seen.insert(reference.GetNumber()).second)
        throw Exception("Outline item " + std::to_string(reference.GetNumber()) + " is reached twice", kOutlineError);
      const PDFObject* o = file_.GetObjByRef(reference);
      // A link to a null object ends the chain without a log line; the siblings read so far stay.
      if (o->GetType() == PDF_Obj_Null) break;
      if (o->GetType() != PDF_Obj_Dict) {
        STRUCTURE_WARNING << L"Outline item " << reference.GetNumber() << L" is no dictionary; the chain ends";
        break;
      }
      const auto* item = static_cast<const PDFObjectDict*>(o);
      const PDFObject* prev = item->Find("Prev");
      if (!Absent(prev) && prev->GetType() != PDF_Obj_Reference) {
        STRUCTURE_WARNING << L"Outline item " << reference.GetNumber() << L": Prev not EPOT_Reference; ignored";
      } else {
        // The first item must have no Prev, and each later one must name the item before it. A
        // mismatch is only logged, since the order in the tree comes from the Next links.
        const bool ok = previous ? !Absent(prev) && static_cast<const PDFObjectReference*>(prev)->GetNumber() ==
                                                        previous->GetNumber()
                                 : Absent(prev);
        if (!ok) STRUCTURE_WARNING << L"Outline item " << reference.GetNumber() << L" has invalid /Prev key; ignored";
      }
      Node* node = tree_.InsertLastChild(parent, std::make_shared<PDFObjectReference>(reference));
      // The item's own children wait on the stack, which keeps deep outlines from using call
      // stack.
      work.emplace_back(node, item);
      previous = &reference;
      const PDFObject* next = item->Find("Next");
      if (Absent(next)) break;
      if (next->GetType() != PDF_Obj_Reference) {
        STRUCTURE_WARNING << L"Outline item " << reference.GetNumber() << L": Next not EPOT_Reference; the chain ends";
        break;
      }
      link = next;
    }
  }
}

PDFObjectDict* PDFOutlineHierarchy::Dict(const Node* node) const {
  // A null node stands for the outline dictionary. The const_cast only reaches the non-const
  // GetRoot; nothing is changed through it.
  const Node* n = node ? node : const_cast<OutlineTree&>(tree_).GetRoot();
  if (!n->value) return nullptr;
  return file_.GetObjByRef(*n->value)->GetDirect<PDFObjectDict>(file_);
}

PDFOutlineHierarchy::Node* PDFOutlineHierarchy::GetParentNode(Node* node) const {
  // Top-level items hang below the root node, which is hidden from callers by returning null.
  if (!node || !node->parent || node->parent == &tree_.m_Root) return nullptr;
  return node->parent;
}

PDFOutlineHierarchy::Node* PDFOutlineHierarchy::GetFirstChild(Node* node) { return Real(node)->first; }
PDFOutlineHierarchy::Node* PDFOutlineHierarchy::GetLastChild(Node* node) { return Real(node)->last; }

std::wstring PDFOutlineHierarchy::GetNodeTitle(Node* node) const {
  const PDFObjectDict* d = node ? Dict(node) : nullptr;
  const auto* title = d ? d->FindDirectP<PDFObjectString>(file_, "Title") : nullptr;
  if (!title) return std::wstring();
  std::wstring text = title->GetTextString();
  for (wchar_t& c : text)
    if (c >= 0x01 && c <= 0x1F) c = L' ';
  return text;
}

int PDFOutlineHierarchy::GetCount(Node* node) const { return CountOf(node ? node : &tree_.m_Root, {}); }

int PDFOutlineHierarchy::CountOf(const Node* node, const Overlay& overlay) const {
  // A planned count wins over the stored one, which still has its old value until the action runs.
  if (auto it = overlay.find(node); it != overlay.end()) return it->second;
  const PDFObjectDict* d = Dict(node);
  if (!d) return 0;
  const PDFObject* count = d->Find("Count");
  if (count && count->GetType() == PDF_Obj_Int) {
    const long long c = static_cast<const PDFObjectInt*>(count)->GetInt();
    // The lower bound is one above the smallest int so that callers can negate the result without
    // overflow. A stored 0 is not taken as an answer and falls through to counting the children.
    if (c != 0) return int(std::clamp<long long>(c, INT32_MIN + 1, INT32_MAX));
  }
  // The children along First and Next; a link to no dictionary ends the
  // count, an item met again too.
  int n = 0;
  // Guards against a Next loop, which can arise after loading because the dictionaries are read
  // afresh here.
  std::set<uint32_t> seen;
  const PDFObject* link = d->Find("First");
  while (link && link->GetType() == PDF_Obj_Reference) {
    ++n;
    const auto* ref = static_cast<const PDFObjectReference*>(link);
    if (!seen.insert(ref->GetNumber()).second) break;
    const auto* item = file_.GetObjByRef(*ref)->GetDirect<PDFObjectDict>(file_);
    if (!item) break;
    link = item->Find("Next");
  }
  // Only direct children are counted, and the result is never negative, so an item with children
  // but no usable Count is treated as open.
  return n;
}

std::shared_ptr<CPDF_Destination> PDFOutlineHierarchy::GetDestination(Node* node) const {
  // Here a null node means no item, unlike in GetCount, where it means the outline dictionary.
  const PDFObjectDict* d = node ? Dict(node) : nullptr;
  return d ? FindDestination(root_, d->Find("Dest")) : nullptr;
}

std::shared_ptr<PDFActionTree> PDFOutlineHierarchy::GetActionTree(Node* node) const {
  const PDFObjectDict* d = node ? Dict(node) : nullptr;
  const PDFObject* a = d ? d->Find("A") : nullptr;
  if (!a) return nullptr;
  return PDFActionTree::CreateTree(root_, a);
}

// Tells an item explicitly coloured black from one without a usable colour, as GetColor returns
// opaque black for both.
bool PDFOutlineHierarchy::HasColor(Node* node) const {
  const PDFObjectDict* d = node ? Dict(node) : nullptr;
  const PDFObject* c = d ? d->Find("C") : nullptr;
  if (!c || c->GetType() != PDF_Obj_Array) return false;
  const auto* array = static_cast<const PDFObjectArray*>(c);
  if (array->Count() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if (!PDFObjectNumber::Accepts(array->Get(i)->GetType())) return false;
  return true;
}

uint32_t PDFOutlineHierarchy::GetColor(Node* node) const {
  const PDFObjectDict* d = node ? Dict(node) : nullptr;
  const PDFObject* c = d ? d->Find("C") : nullptr;
  if (!c || c->GetType() != PDF_Obj_Array) return kOpaqueBlack;
  const auto* array = static_cast<const PDFObjectArray*>(c);
  if (array->Count() != 3) return kOpaqueBlack;
  uint32_t argb = kOpaqueBlack;
  for (size_t i = 0; i < 3; ++i) {
    const PDFObject* e = array->Get(i);
    if (!PDFObjectNumber::Accepts(e->GetType())) return kOpaqueBlack;
    // The components go to bits 16, 8 and 0 in array order: 1, 0.5, 0 gives 0xFFFF7F00.
    argb |= Channel(static_cast<const PDFObjectNumber*>(e)->GetReal()) << (16 - 8 * i);
  }
  return argb;
}

int PDFOutlineHierarchy::GetStyle(Node* node) const {
  const PDFObjectDict* d = node ? Dict(node) : nullptr;
  const PDFObject* f = d ? d->Find("F") : nullptr;
  if (!f || !PDFObjectNumber::Accepts(f->GetType())) return 0;
  return int(std::clamp<long long>(static_cast<const PDFObjectNumber*>(f)->GetInt(), INT32_MIN, INT32_MAX));
}

// Changes.

RollableAction* PDFOutlineHierarchy::Change(Node* node, const char* key, PDFObject* value) {
  Node* n = Real(node);
  const uint32_t number = n->value->GetNumber();
  file_.GetObjByRef(*n->value);
  // The action takes a shared pointer to the dictionary, which comes from the table entry and not
  // from the lookup above.
  auto entry = file_.GetIndirects().FindObject(number);
  std::shared_ptr<PDFObject> dict = entry ? entry->GetObject() : nullptr;
  if (!dict || dict->GetType() != PDF_Obj_Dict) {
    // An item whose object is gone gets a dictionary again.
    dict = std::make_shared<PDFObjectDict>();
  }
  return new ChangeDictionaryEntryAction(file_, number, dict, key, value);
}

RollableAction* PDFOutlineHierarchy::ChangeLink(Node* node, const char* key, Node* target) {
  // A null target removes the link. Otherwise the dictionary gets its own copy of the reference,
  // separate from the one the node holds.
  return Change(node, key, target && target->value ? target->value->Clone() : nullptr);
}

RollableAction* PDFOutlineHierarchy::CreateChangeTitleAction(Node* node, const std::wstring& title) {
  return Change(node, "Title", new PDFObjectLiteral(title));
}

RollableAction* PDFOutlineHierarchy::CreateChangeDestinationAction(Node* node, const CPDF_Destination& destination) {
  return Change(node, "Dest", destination.SaveAsArray());
}

RollableAction* PDFOutlineHierarchy::CreateRemoveDestinationAction(Node* node) {
  return Change(node, "Dest", nullptr);
}

RollableAction* PDFOutlineHierarchy::CreateChangeActionTree(Node* node, const PDFActionTree& actions) {
  return Change(node, "A", actions.Save());
}

RollableAction* PDFOutlineHierarchy::CreateChangeColorAction(Node* node, uint32_t argb) {
  auto* c = new PDFObjectArray(3);
  for (int shift : {16, 8, 0}) c->Add_Opt(new PDFObjectReal(float(double((argb >> shift) & 0xFFu) / 255.0)));
  return Change(node, "C", c);
}

RollableAction* PDFOutlineHierarchy::CreateChangeStyleAction(Node* node, int style) {
  return Change(node, "F", new PDFObjectInt(style));
}

RollableAction* PDFOutlineHierarchy::CreateChangeCountAction(Node* node, int count) {
  return Change(node, "Count", new PDFObjectInt(count));
}

RollableAction* PDFOutlineHierarchy::CreateChangeParentAction(Node* node, Node* target) {
  return ChangeLink(node, "Parent", target);
}
RollableAction* PDFOutlineHierarchy::CreateChangePrevAction(Node* node, Node* target) {
  return ChangeLink(node, "Prev", target);
}
RollableAction* PDFOutlineHierarchy::CreateChangeNextAction(Node* node, Node* target) {
  return ChangeLink(node, "Next", target);
}
RollableAction* PDFOutlineHierarchy::CreateChangeFirstAction(Node* node, Node* target) {
  return ChangeLink(node, "First", target);
}
RollableAction* PDFOutlineHierarchy::CreateChangeLastAction(Node* node, Node* target) {
  return ChangeLink(node, "Last", target);
}

// The count walk: a closed item takes the change into its negative count and
// hides it from the items above; an open one passes it up to the outline
// dictionary, whose Count is the number of visible items (ISO 32000-1, 12.3.3).
void PDFOutlineHierarchy::AddCountWalk(MultipleAction& action, Node* start, int delta, Overlay& overlay) {
  // Starts at the given node itself and climbs to the root. With delta 1, an open item at 5
  // becomes 6 and the walk goes on; a closed one at -2 becomes -3 and the walk stops.
  for (Node* n = Real(start); n; n = n->parent) {
    const int count = CountOf(n, overlay);
    // Judged by the count before the change, so a closed item whose count reaches 0 still ends the
    // walk.
    const bool closed = count < 0;
    const int value = closed ? count - delta : count + delta;
    // Recorded so that a second walk in the same action builds on this value instead of the stored
    // one.
    overlay[n] = value;
    action.Add(CreateChangeCountAction(n == tree_.GetRoot() ? nullptr : n, value));
    if (closed) break;
  }
}

MultipleAction* PDFOutlineHierarchy::IncreaseParentsCountAction(Node* node, int delta) {
  auto* action = new MultipleAction();
  Overlay overlay;
  // The node passed in is the first to change; for a change in an item's visibility, pass its
  // parent.
  AddCountWalk(*action, node, delta, overlay);
  return action;
}

void PDFOutlineHierarchy::AddUnlink(MultipleAction& action, Node* node) {
  Node* parent = node->parent;
  Node* parentOrNull = parent == tree_.GetRoot() ? nullptr : parent;
  // Closes the gap from both sides. Taking B out of A, B, C sets A's Next to C and C's Prev to A;
  // taking out an only child removes the parent's First and Last. The node's own links are left
  // alone, and its parent must not be null.
  if (node->prev) action.Add(CreateChangeNextAction(node->prev, node->next));
  else action.Add(CreateChangeFirstAction(parentOrNull, node->next));
  if (node->next) action.Add(CreateChangePrevAction(node->next, node->prev));
  else action.Add(CreateChangeLastAction(parentOrNull, node->prev));
}

MultipleAction* PDFOutlineHierarchy::CreateInsertAction(Node* parent, Node* after) {
  auto* action = new MultipleAction();
  Node* p = Real(parent);
  // Refused before the new object is added, so a wrong position leaves the file untouched.
  if (after && after->parent != p) return action;
  // The new dictionary joins the file now, before Do, because the Change calls below look it up by
  // number.
  auto reference = file_.AddIndirectObject(new PDFObjectDict());
  auto* insert = new TreeNodeAction<std::shared_ptr<PDFObjectReference>>(&tree_, p, after, reference);
  Node* item = insert->GetNode();
  Node* follower = after ? after->next : p->first;
  action->Add(insert);
  action->Add(CreateChangeTitleAction(item, std::wstring()));
  // Passes p rather than parent: for a top-level item a null target would remove Parent instead of
  // pointing it at the outline dictionary.
  action->Add(CreateChangeParentAction(item, p));
  if (after) {
    action->Add(CreateChangePrevAction(item, after));
    action->Add(CreateChangeNextAction(after, item));
  } else {
    action->Add(CreateChangeFirstAction(parent, item));
  }
  if (follower) {
    action->Add(CreateChangeNextAction(item, follower));
    action->Add(CreateChangePrevAction(follower, item));
  } else {
    action->Add(CreateChangeLastAction(parent, item));
  }
  Overlay overlay;
  AddCountWalk(*action, parent, 1, overlay);
  return action;
}

MultipleAction* PDFOutlineHierarchy::CreateRemoveAction(Node* node) {
  auto* action = new MultipleAction();
  if (!node || node == tree_.GetRoot() || !node->parent) return action;
  AddUnlink(*action, node);
  const int c = GetCount(node);
  Overlay overlay;
  // An open item takes its visible descendants with it, a closed one only itself: count 3 gives
  // -4, count -3 gives -1, a leaf gives -1.
  AddCountWalk(*action, node->parent, c < 0 ? -1 : -(c + 1), overlay);
  action->Add(new TreeNodeAction<std::shared_ptr<PDFObjectReference>>(&tree_, node));
  return action;
}

MultipleAction* PDFOutlineHierarchy::CreateMoveAction(Node* newParent, Node* after, Node* node) {
  auto* action = new MultipleAction();
  Node* p = Real(newParent);
  if (!node || node == tree_.GetRoot() || !node->parent || after == node) return action;
  if (after && after->parent != p) return action;
  // Refuses to put an item below itself, which would cut the subtree off in a loop.
  for (Node* a = p; a; a = a->parent)
    if (a == node) return action;
  if (node->parent == p && node->prev == after) return action;
  // Never the moved item itself, since the checks above have returned if it already sits right
  // after this position.
  Node* follower = after ? after->next : p->first;
  AddUnlink(*action, node);
  const int c = GetCount(node);
  Overlay overlay;
  AddCountWalk(*action, node->parent, c < 0 ? -1 : -(c + 1), overlay);
  // Shares the overlay with the walk above, since both may pass the same ancestors. Moving a leaf
  // within an open parent of count 5 plans 4 and then 5; without the overlay the second walk would
  // plan 6.
  AddCountWalk(*action, p, c < 0 ? 1 : c + 1, overlay);
  action->Add(CreateChangeParentAction(node, p));
  if (after) action->Add(CreateChangeNextAction(after, node));
  else action->Add(CreateChangeFirstAction(newParent, node));
  action->Add(CreateChangePrevAction(node, after));
  if (follower) action->Add(CreateChangePrevAction(follower, node));
  else action->Add(CreateChangeLastAction(newParent, node));
  // Written even without a follower, because the item still carries the Next of its old place.
  action->Add(CreateChangeNextAction(node, follower));
  action->Add(new MoveTreeNodeAction<std::shared_ptr<PDFObjectReference>>(&tree_, p, after, node));
  return action;
}

void PDFOutlineHierarchy::ExpandNode(Node* node) {
  if (!node) return;
  const int c = GetCount(node);
  if (c > 0) return;
  MultipleAction action;
  action.Add(CreateChangeCountAction(node, -c));
  // The item's own new count is entered by hand, as the walk starts at its parent. Opening an item
  // at -3 sets it to 3 and adds 3 to each ancestor up to and including the first closed one.
  Overlay overlay{{node, -c}};
  if (node->parent) AddCountWalk(action, node->parent, -c, overlay);
  action.Do(nullptr);
}

void PDFOutlineHierarchy::CollapseNode(Node* node) {
  if (!node) return;
  const int c = GetCount(node);
  if (c < 0) return;
  MultipleAction action;
  action.Add(CreateChangeCountAction(node, -c));
  Overlay overlay{{node, -c}};
  // The reverse of ExpandNode: an item at 3 becomes -3 and the ancestors lose 3.
  if (node->parent) AddCountWalk(action, node->parent, -c, overlay);
  // Runs at once on a local action, so unlike the Create methods it hands the caller nothing to
  // undo.
  action.Do(nullptr);
}

}  // namespace Core
