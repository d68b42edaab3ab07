#include "document-structure/PDFAction.h"

#include <set>

#include "document-structure/CPDF_Root.h"
#include "document-structure/FileReference.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

namespace {
const int kActionError = 23;
const int kDestinationError = 40;

// Puts value under key, destroying what the copied entries held there.
void Replace(PDFObjectDict* dict, const char* key, PDFObject* value) {
  delete dict->Remove(key);
  dict->Put_Opt(key, value);
}

// The integer value of a direct number; def otherwise.
long long IntOf(const PDFObject* o, long long def) {
  return o && PDFObjectNumber::Accepts(o->GetType()) ? static_cast<const PDFObjectNumber*>(o)->GetInt() : def;
}
}  // namespace

std::wstring ReadTextOrStream(PDFFile& file, const PDFObject* object) {
  if (!object) return {};
  const PDFObject* o = object->GetDirectObj(file);
  if (PDFObjectString::Accepts(o->GetType())) return static_cast<const PDFObjectString*>(o)->GetTextString();
  if (o->GetType() == PDF_Obj_Stream) {
    auto* stream = const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(o));
    PDFObjectLiteral text(stream->GetData(file));
    return text.GetTextString();
  }
  return {};
}

PDFAction::PDFAction(CPDF_Root& root, const PDFObject& object, Type type)
    : type_(type), source_(object.Clone()), root_(root) {}

PDFAction::PDFAction(CPDF_Root& root, Type type) : type_(type), root_(root) {}

PDFFile& PDFAction::GetFile() const { return root_.GetPdfFile(); }

const PDFObjectDict* PDFAction::GetSourceDict() const {
  return source_ ? source_->GetDirect<PDFObjectDict>(GetFile()) : nullptr;
}

PDFObjectDict* PDFAction::SaveToDictionary(const PDFObjectReference* next) const {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Type", new PDFObjectName("Action"));
  if (const PDFObjectDict* source = GetSourceDict()) {
    for (const auto& [key, value] : source->Entries())
      if (key != "Type" && key != "Next") dict->Put(key, *value);
  }
  if (next) dict->Put("Next", *next);
  return dict;
}

PDFObjectReference* PDFAction::Save(const PDFObjectReference* next) const {
  return new PDFObjectReference(*GetFile().AddIndirectObject(SaveToDictionary(next)));
}

PDFObjectReference* PDFAction::Save() const {
  const PDFObjectDict* source = GetSourceDict();
  if (!source) return nullptr;
  return new PDFObjectReference(*GetFile().AddIndirectObject(source->Clone()));
}

// Go-to actions.

std::shared_ptr<CPDF_Destination> FindDestination(CPDF_Root& root, const PDFObject* dest) {
  if (!dest) return nullptr;
  PDFFile& file = root.GetPdfFile();
  try {
    if (PDFObjectString::Accepts(dest->GetType())) {
      if (!root.m_Names) return nullptr;
      auto value = root.m_Names->GetDests().Find(static_cast<const PDFObjectString*>(dest)->GetTextString());
      if (!value) return nullptr;
      const PDFObject* resolved = value->GetDirectObj(file);
      if (resolved->GetType() == PDF_Obj_Dict) {
        const PDFObject* inner = static_cast<const PDFObjectDict*>(resolved)->Find("D");
        return inner ? std::make_shared<CPDF_Destination>(file, *inner) : nullptr;
      }
      if (resolved->GetType() == PDF_Obj_Array) return std::make_shared<CPDF_Destination>(file, *resolved);
      return nullptr;
    }
    if (dest->GetType() == PDF_Obj_Name) {
      if (!root.m_NamedDests) return nullptr;
      return std::shared_ptr<CPDF_Destination>(
          root.m_NamedDests->Find(static_cast<const PDFObjectName*>(dest)->GetName()));
    }
    if (dest->GetDirect<PDFObjectArray>(file)) return std::make_shared<CPDF_Destination>(file, *dest);
  } catch (const Exception&) {
  }
  return nullptr;
}

PDFActionGoTo::PDFActionGoTo(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, GoTo) {
  const PDFObjectDict* dict = GetSourceDict();
  const PDFObject* d = dict ? dict->Find("D") : nullptr;
  if (!d) throw Exception("GoTo action without /D", kActionError);
  // A named destination stays as it is written; only an array is modelled.
  if (d->GetDirect<PDFObjectArray>(GetFile())) destination_ = std::make_shared<CPDF_Destination>(GetFile(), *d);
}

PDFActionGoTo::PDFActionGoTo(CPDF_Root& root, std::shared_ptr<CPDF_Destination> destination)
    : PDFAction(root, GoTo), destination_(std::move(destination)) {}

PDFObjectDict* PDFActionGoTo::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("GoTo"));
  if (destination_) Replace(dict, "D", destination_->SaveAsArray());
  return dict;
}

PDFActionGoToR::PDFActionGoToR(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, GoToR) {
  const PDFObjectDict* dict = GetSourceDict();
  const PDFObject* d = dict ? dict->Find("D") : nullptr;
  if (d && d->GetDirect<PDFObjectArray>(GetFile())) destination_ = std::make_shared<CPDF_Destination>(GetFile(), *d);
  if (const PDFObject* f = dict ? dict->Find("F") : nullptr) {
    fileSpec_ = std::make_shared<PDFFileSpecification>();
    fileSpec_->Load(f, GetFile());
  }
}

PDFActionGoToR::PDFActionGoToR(CPDF_Root& root, std::shared_ptr<CPDF_Destination> destination,
                               const std::string& fileName)
    : PDFAction(root, GoToR),
      destination_(std::move(destination)),
      fileSpec_(std::make_shared<PDFFileSpecification>(PDFFileSpecification::File,
                                                       MultiByteToWideCharWrapper(fileName))),
      specMade_(true) {}

PDFObjectDict* PDFActionGoToR::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("GoToR"));
  if (destination_) Replace(dict, "D", destination_->SaveAsArray());
  if (fileSpec_ && specMade_) Replace(dict, "F", fileSpec_->Save(GetFile()));
  return dict;
}

PDFActionGoToE::PDFActionGoToE(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, GoToE) {
  const PDFObjectDict* dict = GetSourceDict();
  const PDFObject* d = dict ? dict->Find("D") : nullptr;
  if (d && d->GetDirect<PDFObjectArray>(GetFile())) destination_ = std::make_shared<CPDF_Destination>(GetFile(), *d);
}

PDFActionLaunch::PDFActionLaunch(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, Launch) {
  const PDFObjectDict* dict = GetSourceDict();
  if (const PDFObject* f = dict ? dict->Find("F") : nullptr) {
    fileSpec_ = std::make_shared<PDFFileSpecification>();
    fileSpec_->Load(f, GetFile());
  }
}

PDFActionLaunch::PDFActionLaunch(CPDF_Root& root, const std::wstring& path)
    : PDFAction(root, Launch),
      fileSpec_(std::make_shared<PDFFileSpecification>(PDFFileSpecification::File, path)),
      specMade_(true) {}

PDFObjectDict* PDFActionLaunch::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("Launch"));
  if (fileSpec_ && specMade_) Replace(dict, "F", fileSpec_->Save(GetFile()));
  return dict;
}

PDFActionURI::PDFActionURI(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, URI) {
  const PDFObjectDict* dict = GetSourceDict();
  const auto* uri = dict ? dict->FindDirectP<PDFObjectString>(GetFile(), "URI") : nullptr;
  if (!uri) throw Exception("URI action without /URI", kActionError);
  uri_ = uri->GetAsciiString();
}

PDFActionURI::PDFActionURI(CPDF_Root& root, const std::string& uri) : PDFAction(root, URI), uri_(uri) {}

PDFObjectDict* PDFActionURI::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("URI"));
  Replace(dict, "URI", new PDFObjectLiteral(uri_));
  return dict;
}

PDFActionHide::PDFActionHide(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, Hide) {
  const PDFObjectDict* dict = GetSourceDict();
  if (!dict) return;
  if (const auto* h = dict->FindDirectP<PDFObjectBool>(GetFile(), "H")) hide_ = h->GetValue();
  const PDFObject* t = dict->Find("T");
  if (const auto* s = t ? t->GetDirect<PDFObjectString>(GetFile()) : nullptr) names_.push_back(s->GetTextString());
  if (const auto* a = t ? t->GetDirect<PDFObjectArray>(GetFile()) : nullptr)
    for (const PDFObject* e : a->Elements())
      if (const auto* s = e->GetDirect<PDFObjectString>(GetFile())) names_.push_back(s->GetTextString());
}

PDFActionNamed::PDFActionNamed(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, Named) {
  const PDFObjectDict* dict = GetSourceDict();
  const auto* n = dict ? dict->FindDirectP<PDFObjectName>(GetFile(), "N") : nullptr;
  if (!n) throw Exception("Named action without /N", kActionError);
  name_ = n->GetName();
}

PDFObjectDict* PDFActionNamed::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("Named"));
  Replace(dict, "N", new PDFObjectName(name_));
  return dict;
}

PDFActionResetForm::PDFActionResetForm(CPDF_Root& root, const PDFObject& object)
    : PDFAction(root, object, ResetForm) {
  const PDFObjectDict* dict = GetSourceDict();
  flags_ = int(IntOf(dict ? dict->Find("Flags") : nullptr, 0));
}

PDFActionSubmitForm::PDFActionSubmitForm(CPDF_Root& root, const PDFObject& object)
    : PDFAction(root, object, SubmitForm) {
  const PDFObjectDict* dict = GetSourceDict();
  flags_ = int(IntOf(dict ? dict->Find("Flags") : nullptr, 0));
}

int PDFActionSubmitForm::GetFormat() const {
  if (flags_ & 0x100) return 3;
  if (flags_ & 0x20) return 2;
  if (flags_ & 4) return 0;
  return 1;
}

PDFActionJavaScript::PDFActionJavaScript(CPDF_Root& root, const PDFObject& object)
    : PDFAction(root, object, JavaScript) {
  const PDFObjectDict* dict = GetSourceDict();
  const PDFObject* js = dict ? dict->Find("JS") : nullptr;
  if (!js) throw Exception("JavaScript action without /JS", kActionError);
  script_ = ReadTextOrStream(GetFile(), js);
}

PDFActionJavaScript::PDFActionJavaScript(CPDF_Root& root, const std::wstring& script)
    : PDFAction(root, JavaScript), script_(script), changed_(true) {}

PDFObjectDict* PDFActionJavaScript::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("JavaScript"));
  if (changed_) Replace(dict, "JS", new PDFObjectLiteral(script_));
  return dict;
}

// The chain.

std::shared_ptr<PDFActionTree> PDFActionTree::CreateTree(CPDF_Root& root, const PDFObject* object) {
  auto tree = std::make_shared<PDFActionTree>(root);
  tree->Load(object);
  return tree;
}

void PDFActionTree::Load(const PDFObject* object) {
  PDFFile& file = root_.GetPdfFile();
  // Depth first without recursion; an action object met again ends its branch.
  std::vector<const PDFObject*> pending{object};
  std::set<uint32_t> seen;
  std::set<const PDFObject*> seenDirect;
  while (!pending.empty()) {
    const PDFObject* o = pending.back();
    pending.pop_back();
    if (!o) continue;
    if (o->GetType() == PDF_Obj_Reference) {
      const uint32_t n = static_cast<const PDFObjectReference*>(o)->GetNumber();
      if (!seen.insert(n).second) continue;
    }
    const auto* dict = o->GetDirect<PDFObjectDict>(file);
    if (!dict || !seenDirect.insert(dict).second) continue;
    tree_.InsertLastChild(tree_.GetRoot(), CreateAction(*this, *o));
    const PDFObject* next = dict->Find("Next");
    if (!next) continue;
    const PDFObject* resolved = next->GetDirectObj(file);
    if (resolved->GetType() == PDF_Obj_Dict) {
      pending.push_back(next);
    } else if (resolved->GetType() == PDF_Obj_Array) {
      const auto& elements = static_cast<const PDFObjectArray*>(resolved)->Elements();
      for (auto it = elements.rbegin(); it != elements.rend(); ++it) pending.push_back(*it);
    }
  }
}

std::shared_ptr<PDFAction> PDFActionTree::CreateAction(PDFActionTree& tree, const PDFObject& object) {
  CPDF_Root& root = tree.root_;
  PDFFile& file = root.GetPdfFile();
  const auto* dict = object.GetDirect<PDFObjectDict>(file);
  if (!dict) throw Exception("Invalid action object", kActionError);
  const PDFObject* s = dict->Find("S");
  if (!s || s->GetType() != PDF_Obj_Name) return std::make_shared<PDFAction>(root, object, PDFAction::Other);
  const std::string& name = static_cast<const PDFObjectName*>(s)->GetName();
  try {
    if (name == "GoTo") return std::make_shared<PDFActionGoTo>(root, object);
    if (name == "GoToR") return std::make_shared<PDFActionGoToR>(root, object);
    if (name == "GoToE") return std::make_shared<PDFActionGoToE>(root, object);
    if (name == "Launch") return std::make_shared<PDFActionLaunch>(root, object);
    if (name == "URI") return std::make_shared<PDFActionURI>(root, object);
    if (name == "ResetForm") return std::make_shared<PDFActionResetForm>(root, object);
    if (name == "SubmitForm") return std::make_shared<PDFActionSubmitForm>(root, object);
    if (name == "ImportData") return std::make_shared<PDFActionImportData>(root, object);
    if (name == "JavaScript") return std::make_shared<PDFActionJavaScript>(root, object);
    if (name == "Hide") return std::make_shared<PDFActionHide>(root, object);
    if (name == "Named") return std::make_shared<PDFActionNamed>(root, object);
    static const struct {
      const char* name;
      PDFAction::Type type;
    } kStubs[] = {{"Thread", PDFAction::Thread},         {"Sound", PDFAction::Sound},
                  {"Movie", PDFAction::Movie},           {"SetOCGState", PDFAction::SetOCGState},
                  {"Rendition", PDFAction::Rendition},   {"Trans", PDFAction::Trans},
                  {"GoTo3DView", PDFAction::GoTo3DView}};
    for (const auto& stub : kStubs)
      if (name == stub.name) return std::make_shared<PDFActionStub>(root, object, stub.type);
  } catch (const Exception&) {
  }
  return std::make_shared<PDFAction>(root, object, PDFAction::Other);
}

std::shared_ptr<PDFAction> PDFActionTree::GetTopAction() const {
  const Node* first = const_cast<ActionTree&>(tree_).GetRoot()->first;
  return first ? first->value : nullptr;
}

PDFObjectReference* PDFActionTree::Save() const {
  std::unique_ptr<PDFObjectReference> next;
  for (const Node* n = const_cast<ActionTree&>(tree_).GetRoot()->last; n; n = n->prev)
    next.reset(n->value->Save(next.get()));
  return next.release();
}

void PDFActionTree::Append(std::shared_ptr<PDFAction> action) {
  tree_.InsertLastChild(tree_.GetRoot(), action);
  ApplyChanges();
}

void PDFActionTree::AddGoTo(std::shared_ptr<CPDF_Destination> destination) {
  Append(std::make_shared<PDFActionGoTo>(root_, std::move(destination)));
}
void PDFActionTree::AddGoToR(std::shared_ptr<CPDF_Destination> destination, const std::string& fileName) {
  Append(std::make_shared<PDFActionGoToR>(root_, std::move(destination), fileName));
}
void PDFActionTree::AddUri(const std::string& uri) { Append(std::make_shared<PDFActionURI>(root_, uri)); }
void PDFActionTree::AddLaunch(const std::wstring& path) { Append(std::make_shared<PDFActionLaunch>(root_, path)); }
void PDFActionTree::AddJavaScript(const std::wstring& script) {
  Append(std::make_shared<PDFActionJavaScript>(root_, script));
}

void PDFActionTree::MoveNodeAfter(Node* ref, Node* node) {
  tree_.MoveNodeAfter(ref, node);
  ApplyChanges();
}

void PDFActionTree::MoveNodeBefore(Node* ref, Node* node) {
  tree_.MoveNodeBefore(ref, node);
  ApplyChanges();
}

PDFActionTree::Node* PDFActionTree::DeleteNode(Node* node) {
  Node* next = node ? node->next : nullptr;
  if (node) Node::DeleteNodeNodePtr(node);
  ApplyChanges();
  return next;
}

void PDFActionTree::Clear() {
  tree_.GetRoot()->Clear();
  ApplyChanges();
}

// Named destinations of the catalog's Dests dictionary.

CPDF_Named_Destinations::CPDF_Named_Destinations(PDFFile& file, const PDFObject& dests)
    : file_(file), dests_(dests.Clone()) {}

CPDF_Destination* CPDF_Named_Destinations::Find(const std::string& name) const {
  const auto* dict = dests_->GetDirect<PDFObjectDict>(file_);
  if (!dict) return nullptr;
  const PDFObject* value = dict->Find(name);
  if (!value) return nullptr;
  const PDFObject* resolved = value->GetDirectObj(file_);
  if (resolved->GetType() == PDF_Obj_Dict) {
    const PDFObject* d = static_cast<const PDFObjectDict*>(resolved)->Find("D");
    if (!d) throw Exception("Destination Wrong Structure", kDestinationError);
    return new CPDF_Destination(file_, *d);
  }
  if (resolved->GetType() == PDF_Obj_Array) return new CPDF_Destination(file_, *resolved);
  return nullptr;
}

}  // namespace Core
