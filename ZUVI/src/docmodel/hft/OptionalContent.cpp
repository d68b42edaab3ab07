// Optional-content groups, the default configuration's states and order
// tree, through the document table. Group handles and order nodes read
// groups that belong to the document; they hold its life link and answer 2
// once it is gone. Order nodes made on their own belong to no document until
// a node of one is put into them.
#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hft/CallSupport.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "support-proxy/conv.h"

using DazedIver::DocHold;
using Core::OCGTreeNode;

namespace {

constexpr LogSeverity kLogError = 1;
// As deep as the loader reads nested Order arrays; deeper ones would be
// dropped by the next load.
constexpr int kMaxOrderDepth = 64;

// Stops standard exceptions before they cross the C boundary: they are logged under the caller's
// name and become PDResultFailed.
template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

// True for a link that was never set, which expired() can't tell from one whose document is gone.
// An expired link still has its control block and so orders differently from an empty one, giving
// false.
template <class T>
bool Unlinked(const std::weak_ptr<T>& w) {
  const std::weak_ptr<T> none;
  return !w.owner_before(none) && !none.owner_before(w);
}

// Whether the group is one of the document's own.
bool OwnGroup(_PDDocRec* doc, const Core::OCG* group) {
  // Groups are matched by address, not by name or number, so another document's group with the
  // same reference fails. A group without a reference can't be looked up that way and is searched
  // for in the document's list.
  const auto properties = doc->GetOCProperty();
  if (!properties || !group) return false;
  if (group->GetSelfRef()) return properties->GetOCGByReference(group->GetSelfRef()).get() == group;
  for (auto g = properties->GetFirstOCG(); g; g = properties->GetNextOCG(g.get()))
    if (g.get() == group) return true;
  return false;
}

// Runs f(document, group) while hold is in scope, so the link is tested before the group is
// touched and the hold lasts until f returns.
template <class F>
int32_t WithGroup(const char* what, _PDOCGRec* rec, F f) {
  if (!rec || !rec->group) return PDResultInvalidArgument;
  DocHold hold(rec->life);
  if (!hold) return PDResultMissingObject;
  return Guarded(what, [&] { return f(hold.get(), *rec->group); });
}

template <class F>
int32_t WithConfig(const char* what, _PDOCConfigRec* rec, F f) {
  if (!rec || !rec->config) return PDResultInvalidArgument;
  DocHold hold(rec->life);
  // A configuration that never had a document is still served, with a null document passed to f.
  // One whose document is gone answers 2, so f must cope with null but not with a lost document.
  if (!hold && !Unlinked(rec->life)) return PDResultMissingObject;
  return Guarded(what, [&] { return f(hold.get(), *rec->config); });
}

// Runs f(document or null, node) for a node of the kind asked for (any kind
// for a negative one): 3 for a null handle, 2 once a bound node's document
// is gone, 0x2000A for another kind.
template <class F>
int32_t WithNode(const char* what, _PDOCOrderNodeRec* rec, int kind, F f) {
  if (!rec || !rec->node) return PDResultInvalidArgument;
  DocHold hold(rec->life);
  // An unbound node goes on with a null document. The test comes before the kind check, so a lost
  // document is reported first.
  if (rec->bound && !hold) return PDResultMissingObject;
  if (kind >= 0 && rec->node->GetType() != kind) return PDResultWrongKind;
  return Guarded(what, [&] { return f(hold.get(), *rec->node); });
}

// Null is accepted because unbound nodes and unlinked configurations have no document to mark.
void Touch(_PDDocRec* doc) {
  if (doc) doc->modified = true;
}

// The groups the node and its descendants name, and the depth of its nested
// arrays (1 for an array without arrays inside, 0 for a leaf), walked once
// per node without recursion; false when the node holds target.
bool Survey(const std::shared_ptr<OCGTreeNode>& node, const OCGTreeNode* target, std::vector<const Core::OCG*>& groups,
            int& depth) {
  depth = 0;
  // The level travels with each node in place of a call stack. An array holding a leaf and another
  // array ends with depth 2; a lone label leaves it at 0.
  std::vector<std::pair<OCGTreeNode*, int>> pending{{node.get(), 1}};
  std::set<const OCGTreeNode*> seen;
  while (!pending.empty()) {
    auto [n, level] = pending.back();
    pending.pop_back();
    // Finding target below the child means the insertion would close a loop. On this early return
    // groups and depth are incomplete and must not be used.
    if (n == target) return false;
    if (!seen.insert(n).second) continue;
    if (n->GetType() == OCGTreeNode::OCLeaf) {
      // A leaf without a group adds nothing, so groups never holds null.
      if (const Core::OCG* g = static_cast<Core::OCGTreeOCLeaf*>(n)->GetOCG()) groups.push_back(g);
    } else if (n->GetType() == OCGTreeNode::Collection) {
      depth = std::max(depth, level);
      const auto* array = static_cast<Core::OCGCollections*>(n);
      for (int i = 0; i < array->GetCount(); ++i)
        if (auto c = array->GetChild(i)) pending.emplace_back(c.get(), level + 1);
    }
  }
  return true;
}

// How deep the array sits in the document's order tree: 1 at its top, and
// 1 when it is not in it.
int DepthInDocument(_PDDocRec* doc, const OCGTreeNode* array) {
  const auto properties = doc ? doc->GetOCProperty() : nullptr;
  const auto config = properties ? properties->GetConfig() : nullptr;
  const auto order = config ? config->GetOrderCollection() : nullptr;
  // A missing document, properties, configuration or order tree counts like an array outside the
  // tree.
  if (!order) return 1;
  std::vector<std::pair<const Core::OCGCollections*, int>> pending{{order.get(), 1}};
  std::set<const OCGTreeNode*> seen;
  while (!pending.empty()) {
    auto [n, level] = pending.back();
    pending.pop_back();
    if (n == array) return level;
    // The comparison comes first, so an array is still recognised at a level that is no longer
    // expanded. The seen set keeps shared arrays from being walked again.
    if (!seen.insert(n).second || level > kMaxOrderDepth) continue;
    for (int i = 0; i < n->GetCount(); ++i) {
      const auto c = n->GetChild(i);
      if (c && c->GetType() == OCGTreeNode::Collection)
        pending.emplace_back(static_cast<const Core::OCGCollections*>(c.get()), level + 1);
    }
  }
  return 1;
}

// Puts the child into the array before index (appends past the end): 3 for
// a child that holds the array, that would nest arrays deeper than the
// loader reads, or that names groups of another document.
int32_t Insert(const char* what, _PDOCOrderNodeRec* rec, int32_t index, _PDOCOrderNodeRec* child, bool append) {
  // Checks run before the first change, so a refused insertion leaves the array, both handles and
  // the document's modified flag as they were.
  if (!child || !child->node) return PDResultInvalidArgument;
  return WithNode(what, rec, OCGTreeNode::Collection, [&](_PDDocRec* doc, OCGTreeNode& node) -> int32_t {
    DocHold childHold(child->life);
    if (child->bound && !childHold) return PDResultMissingObject;
    // Two bound nodes must share a document; if either is unbound, the groups are checked against
    // the other's document below.
    if (rec->bound && child->bound && childHold.get() != doc) return PDResultInvalidArgument;
    std::vector<const Core::OCG*> groups;
    int depth = 0;
    if (!Survey(child->node, &node, groups, depth)) return PDResultInvalidArgument;
    // The array's document decides, else the child's. With neither there is no owner, and the
    // group check is skipped.
    _PDDocRec* owner = doc ? doc : childHold.get();
    if (owner)
      for (const Core::OCG* g : groups)
        if (!OwnGroup(owner, g)) return PDResultInvalidArgument;
    // An array at level 64 still takes a leaf, 64 + 0, but not an empty array, 64 + 1. At level 3,
    // a child with depth 2 reaches 5 and passes.
    if (DepthInDocument(owner, &node) + depth > kMaxOrderDepth) return PDResultInvalidArgument;
    auto& array = static_cast<Core::OCGCollections&>(node);
    // An index outside the array is no error here: with three children, -1 and 3 both append,
    // while 0 to 2 insert before that child.
    if (append || index < 0 || index >= array.GetCount()) array.AddChild(child->node);
    else array.InsertChild(index, child->node);
    // A free array takes on the document of the first bound child put into it, and from then on
    // answers 2 when that document is gone. This waits until the insertion is done.
    if (!rec->bound && child->bound) {
      rec->life = child->life;
      rec->bound = true;
    }
    Touch(owner);
    return PDResultOK;
  });
}

}  // namespace

// ------------------------------------------------------------ groups

extern "C" int32_t PDOCGSetName(_PDOCGRec* rec, const wchar_t* name, uint32_t length) {
  // Null is allowed with length 0; null with a length would have nothing to read.
  if (!name && length) return PDResultInvalidArgument;
  return WithGroup("PDOCGSetName", rec, [&](_PDDocRec* doc, Core::OCG& g) {
    g.SetName(DazedIver::WideArgument(name, length));
    Touch(doc);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDOCGGetName(_PDOCGRec* rec, wchar_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!rec) return PDResultInvalidArgument;
  // A null buffer passes when capacity is 0, but length must be given in either case.
  if ((!buffer && capacity) || !length) return PDResultInvalidArgument;
  return WithGroup("PDOCGGetName", rec, [&](_PDDocRec*, Core::OCG& g) {
    return DazedIver::CopyOut(g.GetName(), buffer, capacity, length);
  });
}

// ------------------------------------------------------------ configurations

extern "C" int32_t PDOCConfigGetOrder(_PDOCConfigRec* rec, _PDOCOrderNodeRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithConfig("PDOCConfigGetOrder", rec, [&](_PDDocRec*, Core::OCConfig& c) {
    // A configuration without an order tree gives OK and a null handle, so callers must check
    // both. Otherwise the node takes the configuration's link, and is bound only if there is one.
    auto order = c.GetOrderCollection();
    *out = order ? new _PDOCOrderNodeRec(std::move(order), rec->life, !Unlinked(rec->life)) : nullptr;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDOCConfigSetOCGState(_PDOCConfigRec* rec, _PDOCGRec* group, int32_t state) {
  if (!group || !group->group) return PDResultInvalidArgument;
  return WithConfig("PDOCConfigSetOCGState", rec, [&](_PDDocRec* doc, Core::OCConfig& c) -> int32_t {
    // Without a document there is no list to check the group against, so the test is skipped.
    if (doc && !OwnGroup(doc, group->group)) return PDResultInvalidArgument;
    // Only the low byte of state counts: 1 and 0x101 set the group visible, 0 and 0x100 set it
    // hidden.
    c.SetOCGVisibleState(group->group, (state & 0xFF) != 0);
    Touch(doc);
    return PDResultOK;
  });
}

extern "C" int32_t PDOCConfigGetOCGState(_PDOCConfigRec* rec, _PDOCGRec* group, uint8_t* state) {
  if (!group || !group->group || !state) return PDResultInvalidArgument;
  return WithConfig("PDOCConfigGetOCGState", rec, [&](_PDDocRec* doc, Core::OCConfig& c) -> int32_t {
    // A foreign group gets an error and state stays unwritten, so it can't be mistaken for a
    // hidden one.
    if (doc && !OwnGroup(doc, group->group)) return PDResultInvalidArgument;
    *state = c.GetOCGVisibleState(group->group) ? 1 : 0;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ order nodes

extern "C" int32_t PDOCOrderNodeGetType(_PDOCOrderNodeRec* rec, int32_t* type) {
  if (!type) return PDResultInvalidArgument;
  // The kind -1 admits any node, so callers can learn the type before using the calls that demand
  // one.
  return WithNode("PDOCOrderNodeGetType", rec, -1, [&](_PDDocRec*, OCGTreeNode& n) {
    *type = n.GetType();
    return int32_t(PDResultOK);
  });
}

extern "C" _PDOCOrderNodeRec* PDOCOrderNodeArrayCreate(void) {
  // Starts with an empty link and unbound, so it works without a document until a bound child is
  // inserted.
  return new _PDOCOrderNodeRec(std::make_shared<Core::OCGCollections>(), {}, false);
}

extern "C" int32_t PDOCOrderNodeArrayGetNumChildren(_PDOCOrderNodeRec* rec, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithNode("PDOCOrderNodeArrayGetNumChildren", rec, OCGTreeNode::Collection, [&](_PDDocRec*, OCGTreeNode& n) {
    *count = static_cast<Core::OCGCollections&>(n).GetCount();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDOCOrderNodeArrayGetChild(_PDOCOrderNodeRec* rec, int32_t index, _PDOCOrderNodeRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithNode("PDOCOrderNodeArrayGetChild", rec, OCGTreeNode::Collection,
                  [&](_PDDocRec*, OCGTreeNode& n) -> int32_t {
                    const auto& array = static_cast<Core::OCGCollections&>(n);
                    // Unlike insertion, reading is strict: with three children, only 0 to 2 are
                    // valid.
                    if (index < 0 || index >= array.GetCount()) return PDResultIndexOutOfRange;
                    // The child's handle inherits the array's link and bound flag, so it too
                    // answers 2 once a bound array's document is gone.
                    auto child = array.GetChild(index);
                    *out = child ? new _PDOCOrderNodeRec(std::move(child), rec->life, rec->bound) : nullptr;
                    return PDResultOK;
                  });
}

extern "C" int32_t PDOCOrderNodeArrayInsertChild(_PDOCOrderNodeRec* rec, int32_t index, _PDOCOrderNodeRec* child) {
  return Insert("PDOCOrderNodeArrayInsertChild", rec, index, child, false);
}

extern "C" int32_t PDOCOrderNodeArrayAppendChild(_PDOCOrderNodeRec* rec, _PDOCOrderNodeRec* child) {
  // The index 0 is a filler; the append flag overrides it.
  return Insert("PDOCOrderNodeArrayAppendChild", rec, 0, child, true);
}

extern "C" _PDOCOrderNodeRec* PDOCOrderNodeLabelCreate(const wchar_t* text) {
  // A std::wstring can't be built from a null pointer, so null text makes an empty label.
  return new _PDOCOrderNodeRec(std::make_shared<Core::OCGTreeTextLeaf>(text ? std::wstring(text) : std::wstring()),
                               {}, false);
}

extern "C" int32_t PDOCOrderNodeLabelSetText(_PDOCOrderNodeRec* rec, const wchar_t* text, uint32_t length) {
  if (!rec) return PDResultInvalidArgument;
  if (!text && length) return PDResultInvalidArgument;
  return WithNode("PDOCOrderNodeLabelSetText", rec, OCGTreeNode::TextLeaf, [&](_PDDocRec* doc, OCGTreeNode& n) {
    static_cast<Core::OCGTreeTextLeaf&>(n).SetText(DazedIver::WideArgument(text, length));
    Touch(doc);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDOCOrderNodeLabelGetText(_PDOCOrderNodeRec* rec, wchar_t* buffer, uint32_t capacity,
                                             uint32_t* length) {
  if (!rec) return PDResultInvalidArgument;
  if ((!buffer && capacity) || !length) return PDResultInvalidArgument;
  return WithNode("PDOCOrderNodeLabelGetText", rec, OCGTreeNode::TextLeaf, [&](_PDDocRec*, OCGTreeNode& n) {
    return DazedIver::CopyOut(static_cast<Core::OCGTreeTextLeaf&>(n).GetText(), buffer, capacity, length);
  });
}

// The new leaf is bound from the start, since it points at a group its document owns. With no
// result code to return, a null group and a lost document both give null.
extern "C" _PDOCOrderNodeRec* PDOCOrderNodeOCGCreate(_PDOCGRec* group) {
  if (!group || !group->group) return nullptr;
  DocHold hold(group->life);
  if (!hold) return nullptr;
  return new _PDOCOrderNodeRec(std::make_shared<Core::OCGTreeOCLeaf>(group->group), group->life, true);
}

extern "C" int32_t PDOCOrderNodeOCGSetOCG(_PDOCOrderNodeRec* rec, _PDOCGRec* group) {
  if (!group || !group->group) return PDResultInvalidArgument;
  return WithNode("PDOCOrderNodeOCGSetOCG", rec, OCGTreeNode::OCLeaf, [&](_PDDocRec* doc, OCGTreeNode& n) -> int32_t {
    DocHold groupHold(group->life);
    if (!groupHold) return PDResultMissingObject;
    // A bound leaf takes groups from its own document alone. An unbound leaf accepts any live
    // document's group and is bound to that document below.
    if (rec->bound && groupHold.get() != doc) return PDResultInvalidArgument;
    static_cast<Core::OCGTreeOCLeaf&>(n).SetOCG(group->group);
    if (!rec->bound) {
      rec->life = group->life;
      rec->bound = true;
    }
    // For a leaf that was unbound on entry doc is null, so the group's document is the one marked;
    // otherwise the two are the same.
    Touch(groupHold.get());
    return PDResultOK;
  });
}

// A group leaf reached through a node bound to no document cannot vouch
// for its group: 2.
extern "C" int32_t PDOCOrderNodeOCGGetOCG(_PDOCOrderNodeRec* rec, _PDOCGRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithNode("PDOCOrderNodeOCGGetOCG", rec, OCGTreeNode::OCLeaf, [&](_PDDocRec* doc, OCGTreeNode& n) -> int32_t {
    // An empty leaf is answered before the document test, so it gives OK and null even when
    // unbound.
    Core::OCG* g = static_cast<Core::OCGTreeOCLeaf&>(n).GetOCG();
    if (!g) {
      *out = nullptr;
      return PDResultOK;
    }
    if (!doc) return PDResultMissingObject;
    *out = new _PDOCGRec(rec->life, g);
    return PDResultOK;
  });
}
