// Actions and destinations through the document table. An action handle
// points at one node of an action tree; the node is looked for among the
// tree's nodes at each call, so a handle whose node was removed, cleared or
// moved elsewhere answers 3 instead of reading it. Once the document is gone
// every call but Acquire and Release answers 2.
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "hft/CallSupport.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "logger/Logger.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

using DazedIver::DocHold;
using Node = Core::PDFActionTree::Node;

namespace {

constexpr LogSeverity kLogError = 1;
constexpr uint32_t kNoType = 0xFFFFFFFFu;

template <class F>
int32_t Guarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(kLogError) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

// The PDF names of the model's action types, by type.
constexpr std::array<const char*, 19> kTypeNames = {
    "",          "GoTo",     "GoToR",     "GoToE",      "Launch",     "Thread", "URI",
    "Sound",     "Movie",    "Hide",      "Named",      "ResetForm",  "SubmitForm",
    "ImportData", "JavaScript", "SetOCGState", "Rendition", "Trans", "GoTo3DView"};

std::string NameOfAtom(uint32_t atom) {
  const char* s = nullptr;
  if (atom == kNoType || SLGetStringFromAtom(atom, &s) != 0 || !s) return std::string();
  return s;
}

// Whether the node is the tree's root or one of its descendants; walked
// without recursion.
bool InTree(Core::PDFActionTree& tree, const Node* node) {
  Node* root = tree.GetTree().GetRoot();
  if (node == root) return true;
  std::vector<Node*> pending;
  for (Node* c = root->first; c; c = c->next) pending.push_back(c);
  while (!pending.empty()) {
    Node* n = pending.back();
    pending.pop_back();
    if (n == node) return true;
    for (Node* c = n->first; c; c = c->next) pending.push_back(c);
  }
  return false;
}

// Whether the handle's node is still in its tree: looked for only when the
// tree changed since the handle last saw it.
bool Live(_PDActionRec& rec) {
  const uint64_t now = rec.tree->GetGeneration();
  if (rec.generation == now) return true;
  if (!InTree(*rec.tree, rec.node)) return false;
  rec.generation = now;
  return true;
}

bool IsRoot(const _PDActionRec& rec) { return rec.node == rec.tree->GetTree().GetRoot(); }

// Runs f(document) for a live handle: 3 for a null handle or one whose node
// left its tree, 2 once the document is gone.
template <class F>
int32_t WithAction(const char* what, _PDActionRec* rec, F f) {
  if (!rec || !rec->tree || !rec->node) return PDResultInvalidArgument;
  DocHold hold(rec->life);
  if (!hold) return PDResultMissingObject;
  if (!Live(*rec)) return PDResultInvalidArgument;
  return Guarded(what, [&] { return f(hold.get()); });
}

// The action of a live handle when it is of the type asked for.
template <class T, class F>
int32_t WithTyped(const char* what, _PDActionRec* rec, Core::PDFAction::Type type, F f) {
  return WithAction(what, rec, [&](_PDDocRec* doc) -> int32_t {
    if (IsRoot(*rec) || !rec->node->value || rec->node->value->GetType() != type) return PDResultInvalidArgument;
    auto* action = dynamic_cast<T*>(rec->node->value.get());
    if (!action) return PDResultInvalidArgument;
    return f(doc, *action);
  });
}

int32_t Navigate(const char* what, _PDActionRec* rec, _PDActionRec** out, Node* (*step)(Node*)) {
  if (!out) return PDResultInvalidArgument;
  return WithAction(what, rec, [&](_PDDocRec*) {
    Node* target = step(rec->node);
    *out = target ? new _PDActionRec(rec->tree, target, rec->life) : nullptr;
    return int32_t(PDResultOK);
  });
}

int32_t NewTree(_PDDocRec* doc, _PDActionRec** out, const std::function<void(Core::PDFActionTree&)>& add) {
  if (!doc->GetRoot()) return PDResultMissingObject;
  auto tree = std::make_shared<Core::PDFActionTree>(*doc->GetRoot());
  add(*tree);
  *out = new _PDActionRec(std::move(tree), doc->life);
  return PDResultOK;
}

}  // namespace

// ------------------------------------------------------------ creation

extern "C" int32_t PDActionCreate(_PDDocRec* doc, uint32_t type, _PDActionRec** out, const void* data) {
  const std::string name = NameOfAtom(type);
  if (name != "URI" && name != "GoTo" && name != "Launch" && name != "JavaScript") return PDResultNotFound;
  if (!doc || !out || !data) return PDResultInvalidArgument;
  return Guarded("PDActionCreate", [&]() -> int32_t {
    if (name == "URI") {
      const auto* d = static_cast<const _PDActionURIData*>(data);
      if (!d->uri || !d->length || !d->uri[0]) return PDResultMissingObject;
      const std::string uri(d->uri, d->length);
      return NewTree(doc, out, [&](Core::PDFActionTree& t) { t.AddUri(uri); });
    }
    if (name == "GoTo") {
      _PDDestRec* dest = *static_cast<_PDDestRec* const*>(data);
      if (!dest || !dest->destination) return PDResultMissingObject;
      return NewTree(doc, out, [&](Core::PDFActionTree& t) { t.AddGoTo(dest->destination); });
    }
    if (name == "Launch") {
      const auto* d = static_cast<const _PDActionLaunchData*>(data);
      if (!d->path || !d->length || !d->path[0]) return PDResultMissingObject;
      const std::wstring path(d->path, d->length);
      return NewTree(doc, out, [&](Core::PDFActionTree& t) { t.AddLaunch(path); });
    }
    const std::wstring script(static_cast<const wchar_t*>(data));
    return NewTree(doc, out, [&](Core::PDFActionTree& t) { t.AddJavaScript(script); });
  });
}

extern "C" int32_t PDActionMakeRestrainedActionTree(_PDActionRec* rec, _PDActionRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithAction("PDActionMakeRestrainedActionTree", rec, [&](_PDDocRec*) -> int32_t {
    if (IsRoot(*rec) || !rec->node->value) return PDResultInvalidArgument;
    auto tree = std::make_shared<Core::PDFActionTree>(rec->tree->GetRoot());
    Node* node = tree->GetTree().InsertLastChild(tree->GetTree().GetRoot(), rec->node->value);
    *out = new _PDActionRec(std::move(tree), node, rec->life);
    return PDResultOK;
  });
}

// ------------------------------------------------------------ navigation

extern "C" int32_t PDActionGetFirstChild(_PDActionRec* rec, _PDActionRec** out) {
  return Navigate("PDActionGetFirstChild", rec, out, [](Node* n) { return n->first; });
}
extern "C" int32_t PDActionGetLastChild(_PDActionRec* rec, _PDActionRec** out) {
  return Navigate("PDActionGetLastChild", rec, out, [](Node* n) { return n->last; });
}
extern "C" int32_t PDActionGetNext(_PDActionRec* rec, _PDActionRec** out) {
  return Navigate("PDActionGetNext", rec, out, [](Node* n) { return n->next; });
}
extern "C" int32_t PDActionGetPrev(_PDActionRec* rec, _PDActionRec** out) {
  return Navigate("PDActionGetPrev", rec, out, [](Node* n) { return n->prev; });
}
extern "C" int32_t PDActionGetParent(_PDActionRec* rec, _PDActionRec** out) {
  return Navigate("PDActionGetParent", rec, out, [](Node* n) { return n->parent; });
}

extern "C" int32_t PDActionIsRoot(_PDActionRec* rec, uint8_t* root) {
  if (!root) return PDResultInvalidArgument;
  return WithAction("PDActionIsRoot", rec, [&](_PDDocRec*) {
    *root = IsRoot(*rec) ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------------------ editing

// Copies of the other node and the siblings that follow it, leaves sharing
// their actions, after this one. The chain is collected first, so a chain
// of the same tree is copied once.
extern "C" int32_t PDActionInsertNext(_PDActionRec* rec, _PDActionRec* other) {
  if (!other || !other->tree || !other->node) return PDResultInvalidArgument;
  return WithAction("PDActionInsertNext", rec, [&](_PDDocRec* doc) -> int32_t {
    if (IsRoot(*rec) || other->life.lock() != rec->life.lock()) return PDResultInvalidArgument;
    if (!Live(*other) || IsRoot(*other)) return PDResultInvalidArgument;
    std::vector<std::shared_ptr<Core::PDFAction>> chain;
    for (Node* n = other->node; n; n = n->next) chain.push_back(n->value);
    Node* after = rec->node;
    for (const auto& action : chain) after = rec->tree->GetTree().InsertAfter(after, new Node(action));
    rec->tree->ApplyChanges();
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDActionInsertChild(_PDActionRec* rec, _PDActionRec* other) {
  if (!other || !other->tree || !other->node) return PDResultInvalidArgument;
  return WithAction("PDActionInsertChild", rec, [&](_PDDocRec* doc) -> int32_t {
    if (other->life.lock() != rec->life.lock()) return PDResultInvalidArgument;
    if (!Live(*other) || IsRoot(*other)) return PDResultInvalidArgument;
    for (Node* a = rec->node; a; a = a->parent)
      if (a == other->node) return PDResultInvalidArgument;
    Node* node = other->node->Extract();
    Node* parent = rec->node;
    node->parent = parent;
    node->prev = parent->last;
    if (parent->last) parent->last->next = node;
    else parent->first = node;
    parent->last = node;
    if (other->tree != rec->tree) other->tree->ApplyChanges();
    rec->tree->ApplyChanges();
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t PDActionRemove(_PDActionRec* rec) {
  return WithAction("PDActionRemove", rec, [&](_PDDocRec* doc) -> int32_t {
    if (IsRoot(*rec)) return PDResultInvalidArgument;
    rec->tree->DeleteNode(rec->node);
    doc->modified = true;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ typed access

extern "C" int32_t PDActionGetType(_PDActionRec* rec, uint32_t* type) {
  if (!type) return PDResultInvalidArgument;
  return WithAction("PDActionGetType", rec, [&](_PDDocRec*) -> int32_t {
    if (IsRoot(*rec) || !rec->node->value) return PDResultInvalidArgument;
    const int t = rec->node->value->GetType();
    if (t <= Core::PDFAction::Other || t >= int(kTypeNames.size())) {
      *type = kNoType;
      return PDResultOK;
    }
    return int32_t(SLGetAtomFromString(kTypeNames[size_t(t)], type));
  });
}

extern "C" int32_t PDActionGoToGetDest(_PDActionRec* rec, _PDDestRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionGoTo>("PDActionGoToGetDest", rec, Core::PDFAction::GoTo,
                                        [&](_PDDocRec*, Core::PDFActionGoTo& a) -> int32_t {
                                          // A named destination is looked up; the action
                                          // keeps the name.
                                          auto dest = a.GetDestination();
                                          if (!dest && a.GetSourceDict())
                                            dest = Core::FindDestination(a.GetRoot(), a.GetSourceDict()->Find("D"));
                                          if (!dest) return PDResultMissingObject;
                                          *out = new _PDDestRec(std::make_shared<Core::CPDF_Destination>(*dest));
                                          return PDResultOK;
                                        });
}

extern "C" int32_t PDActionGoToSetDest(_PDActionRec* rec, _PDDestRec* dest) {
  if (!dest || !dest->destination) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionGoTo>("PDActionGoToSetDest", rec, Core::PDFAction::GoTo,
                                        [&](_PDDocRec* doc, Core::PDFActionGoTo& a) -> int32_t {
                                          const auto current = a.GetDestination();
                                          if (!current) return PDResultMissingObject;
                                          *current = *dest->destination;
                                          rec->tree->ApplyChanges();
                                          doc->modified = true;
                                          return PDResultOK;
                                        });
}

extern "C" int32_t PDActionLaunchGetFileSpec(_PDActionRec* rec, _PDFileSpecRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionLaunch>("PDActionLaunchGetFileSpec", rec, Core::PDFAction::Launch,
                                          [&](_PDDocRec*, Core::PDFActionLaunch& a) {
                                            auto spec = a.GetFileSpec();
                                            *out = spec ? new _PDFileSpecRec(std::move(spec)) : nullptr;
                                            return int32_t(PDResultOK);
                                          });
}

extern "C" int32_t PDActionLaunchSetFileSpec(_PDActionRec* rec, _PDFileSpecRec* spec) {
  if (!spec || !spec->spec) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionLaunch>("PDActionLaunchSetFileSpec", rec, Core::PDFAction::Launch,
                                          [&](_PDDocRec* doc, Core::PDFActionLaunch& a) {
                                            a.SetFileSpec(spec->spec);
                                            rec->tree->ApplyChanges();
                                            doc->modified = true;
                                            return int32_t(PDResultOK);
                                          });
}

extern "C" int32_t PDActionURIGetURI(_PDActionRec* rec, char* buffer, uint32_t capacity, uint32_t* length) {
  if (!length) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionURI>("PDActionURIGetURI", rec, Core::PDFAction::URI,
                                       [&](_PDDocRec*, Core::PDFActionURI& a) -> int32_t {
                                         const std::string& uri = a.Get_URI();
                                         *length = uint32_t(uri.size());
                                         if (capacity < uri.size()) return PDResultBufferTooSmall;
                                         if (buffer && !uri.empty()) std::memcpy(buffer, uri.data(), uri.size());
                                         return PDResultOK;
                                       });
}

extern "C" int32_t PDActionURISetURI(_PDActionRec* rec, const char* uri, uint32_t length) {
  if (!uri && length) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionURI>("PDActionURISetURI", rec, Core::PDFAction::URI,
                                       [&](_PDDocRec* doc, Core::PDFActionURI& a) {
                                         a.SetURI(uri ? std::string(uri, length) : std::string());
                                         rec->tree->ApplyChanges();
                                         doc->modified = true;
                                         return int32_t(PDResultOK);
                                       });
}

// The name's bytes are kept as the file has them; the atom is made of them.
extern "C" int32_t PDActionNamedGetName(_PDActionRec* rec, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionNamed>("PDActionNamedGetName", rec, Core::PDFAction::Named,
                                         [&](_PDDocRec*, Core::PDFActionNamed& a) {
                                           return int32_t(SLGetAtomFromString(a.GetActionName().c_str(), atom));
                                         });
}

extern "C" int32_t PDActionNamedSetName(_PDActionRec* rec, uint32_t atom) {
  const std::string name = NameOfAtom(atom);
  if (name.empty()) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionNamed>("PDActionNamedSetName", rec, Core::PDFAction::Named,
                                         [&](_PDDocRec* doc, Core::PDFActionNamed& a) {
                                           a.SetActionName(name);
                                           rec->tree->ApplyChanges();
                                           doc->modified = true;
                                           return int32_t(PDResultOK);
                                         });
}

extern "C" int32_t PDActionJavaScriptGetScript(_PDActionRec* rec, wchar_t* buffer, uint32_t capacity,
                                               uint32_t* length) {
  if ((!buffer && capacity) || !length) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionJavaScript>("PDActionJavaScriptGetScript", rec, Core::PDFAction::JavaScript,
                                              [&](_PDDocRec*, Core::PDFActionJavaScript& a) {
                                                return DazedIver::CopyOut(a.GetScript(), buffer, capacity, length);
                                              });
}

extern "C" int32_t PDActionJavaScriptSetScript(_PDActionRec* rec, const wchar_t* script, uint32_t length) {
  if (!script && length) return PDResultInvalidArgument;
  return WithTyped<Core::PDFActionJavaScript>("PDActionJavaScriptSetScript", rec, Core::PDFAction::JavaScript,
                                              [&](_PDDocRec* doc, Core::PDFActionJavaScript& a) {
                                                a.SetScript(DazedIver::WideArgument(script, length));
                                                rec->tree->ApplyChanges();
                                                doc->modified = true;
                                                return int32_t(PDResultOK);
                                              });
}

// ------------------------------------------------------------ destinations

namespace {
constexpr int32_t kFirstFit = 1;
constexpr int32_t kLastFit = 8;
constexpr std::array<const char*, 8> kFitNames = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
}  // namespace

extern "C" int32_t PDDestCreate(_PDDocRec* doc, int32_t fit, int32_t byIndex, int32_t page, const SLRectF* params,
                                _PDDestRec** out) {
  if (!doc || !out || fit < kFirstFit || fit > kLastFit) return PDResultInvalidArgument;
  const int model = fit - kFirstFit;
  if (!params && model != Core::Fit && model != Core::FitB) return PDResultInvalidArgument;
  return Guarded("PDDestCreate", [&]() -> int32_t {
    Core::PDFObjectArray array;
    if (byIndex & 0xFF) {
      if (page < 0 || page >= doc->GetPageCount()) return PDResultFailed;
      const auto target = doc->GetPage(page);
      if (!target || !target->GetPDFPage()) return PDResultFailed;
      array.Add_Opt(new Core::PDFObjectReference(target->GetPDFPage()->GetReference()));
    } else {
      array.Add_Opt(new Core::PDFObjectInt(page));
    }
    array.Add_Opt(new Core::PDFObjectName(kFitNames[size_t(model)]));
    std::vector<float> values;
    switch (model) {
      case Core::XYZ: values = {params->x1, params->y1, params->x2}; break;
      case Core::FitH:
      case Core::FitBH:
      case Core::FitV:
      case Core::FitBV: values = {params->x1}; break;
      case Core::FitR: values = {params->x1, params->y1, params->x2, params->y2}; break;
      default: break;
    }
    for (float v : values) array.Add_Opt(new Core::PDFObjectReal(v));
    *out = new _PDDestRec(std::make_shared<Core::CPDF_Destination>(doc->GetPDFFile(), array));
    return PDResultOK;
  });
}

extern "C" int32_t PDDestGetType(_PDDestRec* dest, int32_t* type) {
  if (!dest || !dest->destination || !type) return PDResultInvalidArgument;
  const int model = dest->destination->GetType();
  *type = model >= Core::XYZ && model <= Core::FitBV ? model + kFirstFit : 0;
  return PDResultOK;
}

extern "C" int32_t PDDestGetPageIndex(_PDDocRec* doc, _PDDestRec* dest, int32_t* index) {
  if (!doc || !dest || !dest->destination || !index) return PDResultInvalidArgument;
  return Guarded("PDDestGetPageIndex", [&] {
    const auto& d = *dest->destination;
    *index = d.IsRemote() ? d.GetPageNum() - 1 : doc->GetPageIndex(d.GetPageRef());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDDestGetParams(_PDDestRec* dest, SLRectF* params) {
  if (!dest || !dest->destination || !params) return PDResultInvalidArgument;
  const auto& d = *dest->destination;
  switch (d.GetType()) {
    case Core::XYZ:
      params->x1 = d.GetLeft();
      params->y1 = d.GetTop();
      params->x2 = d.GetZoom();
      break;
    case Core::FitH:
    case Core::FitBH: params->x1 = d.GetTop(); break;
    case Core::FitV:
    case Core::FitBV: params->x1 = d.GetLeft(); break;
    case Core::FitR:
      params->x1 = d.GetLeft();
      params->y1 = d.GetBottom();
      params->x2 = d.GetRight();
      params->y2 = d.GetTop();
      break;
    default: break;
  }
  return PDResultOK;
}
