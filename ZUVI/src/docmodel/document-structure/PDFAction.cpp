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
const int kRequiredKey = 41;
const int kNoDestination = 91;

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
  if (!o) return {};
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

const PDFObjectDict& PDFAction::LoadedDict() const {
  const PDFObjectDict* dict = GetSourceDict();
  if (!dict) throw Exception("Invalid Action object", kActionError);
  return *dict;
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

std::shared_ptr<CPDF_Destination> LookupDestination(CPDF_Root& root, const PDFObject* dest) {
  if (!dest) return nullptr;
  PDFFile& file = root.GetPdfFile();
  if (PDFObjectString::Accepts(dest->GetType())) {
    if (!root.m_Names) return nullptr;
    auto value = root.m_Names->GetDests().Find(static_cast<const PDFObjectString*>(dest)->GetTextString());
    if (!value) return nullptr;
    const PDFObject* resolved = value->GetDirectObj(file);
    if (!resolved) return nullptr;
    if (resolved->GetType() == PDF_Obj_Dict) {
      const PDFObject* inner = static_cast<const PDFObjectDict*>(resolved)->Find("D");
      return inner ? std::make_shared<CPDF_Destination>(file, *inner) : nullptr;
    }
    if (resolved->GetType() == PDF_Obj_Array) return std::make_shared<CPDF_Destination>(file, *resolved);
    return nullptr;
  }
  if (dest->GetType() == PDF_Obj_Name) {
    if (!root.m_NamedDests) return nullptr;
    return std::shared_ptr<CPDF_Destination>(root.m_NamedDests->Find(static_cast<const PDFObjectName*>(dest)->GetName()));
  }
  if (dest->GetType() == PDF_Obj_Array) return std::make_shared<CPDF_Destination>(file, *dest);
  return nullptr;
}

std::shared_ptr<CPDF_Destination> FindDestination(CPDF_Root& root, const PDFObject* dest) {
  if (!dest) return nullptr;
  try {
    return LookupDestination(root, dest->GetDirectObj(root.GetPdfFile()));
  } catch (const Exception&) {
  }
  return nullptr;
}

PDFActionGoTo::PDFActionGoTo(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, GoTo) {
  const PDFObject* d = LoadedDict().Find("D");
  if (!d) throw Exception("Required Action.D (GoTo Action)", kRequiredKey);
  destination_ = LookupDestination(root, d->GetDirectObj(GetFile()));
  if (!destination_) throw Exception("Cant find destination", kNoDestination);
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
  const PDFObjectDict& dict = LoadedDict();
  const PDFObject* d = dict.Find("D");
  if (!d) throw Exception("Required Action.D (GoToR Action)", kRequiredKey);
  // A page number or reference of the other file: only an explicit array is
  // read; a name belongs to that file and is written back as it stands.
  if (d->GetType() == PDF_Obj_Array) destination_ = std::make_shared<CPDF_Destination>(GetFile(), *d);
  const PDFObject* f = dict.Find("F");
  if (!f) throw Exception("Required Action.F (GoToR Action)", kRequiredKey);
  if (f->GetDirect<PDFObjectDict>(GetFile())) {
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
  const PDFObjectDict& dict = LoadedDict();
  const PDFObject* d = dict.Find("D");
  if (!d) throw Exception("Required Action.D (GoToE Action)", kRequiredKey);
  destination_ = LookupDestination(root, d);
  const PDFObject* t = dict.Find("T");
  if (!t || t->GetType() != PDF_Obj_Dict) return;
  const auto* target = static_cast<const PDFObjectDict*>(t);
  if (const auto* r = target->FindDirectP<PDFObjectName>(GetFile(), "R")) {
    if (r->GetName() == "P") relation_ = Parent;
    else if (r->GetName() == "C") relation_ = Child;
  }
  if (relation_ != Child) return;
  if (const auto* n = target->FindDirectP<PDFObjectString>(GetFile(), "N"))
    fileName_.reset(static_cast<PDFObjectString*>(n->Clone()));
}

PDFActionLaunch::PDFActionLaunch(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, Launch) {
  const PDFObjectDict& dict = LoadedDict();
  // The Windows launch parameters are kept as read; they name no file here.
  if (dict.FindDirectP<PDFObjectDict>(GetFile(), "Win")) return;
  const PDFObject* f = dict.Find("F");
  if (!f) throw Exception("Required Action.F (Launch Action)", kRequiredKey);
  const PDFObject* value = f->GetDirectObj(GetFile());
  if (value && (value->GetType() == PDF_Obj_Dict || PDFObjectString::Accepts(value->GetType()))) {
    fileSpec_ = std::make_shared<PDFFileSpecification>();
    fileSpec_->Load(value, GetFile());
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
  if (const auto* uri = LoadedDict().FindDirectP<PDFObjectString>(GetFile(), "URI")) uri_ = uri->GetAsciiString();
}

PDFActionURI::PDFActionURI(CPDF_Root& root, const std::string& uri) : PDFAction(root, URI), uri_(uri) {}

PDFObjectDict* PDFActionURI::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("URI"));
  Replace(dict, "URI", new PDFObjectLiteral(uri_));
  return dict;
}

PDFActionHide::PDFActionHide(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, Hide) {
  const PDFObjectDict& dict = LoadedDict();
  const PDFObject* t = dict.Find("T");
  if (!t) throw Exception("Required Action.T (Hide Action)", kRequiredKey);
  if (const PDFObject* h = dict.Find("H"); h && h->GetType() == PDF_Obj_Bool)
    hide_ = static_cast<const PDFObjectBool*>(h)->GetValue();
  auto take = [&](const PDFObject* value) {
    if (value && PDFObjectString::Accepts(value->GetType()))
      names_.push_back(static_cast<const PDFObjectString*>(value)->GetTextString());
  };
  const PDFObject* resolved = t->GetDirectObj(GetFile());
  if (resolved && resolved->GetType() == PDF_Obj_Array) {
    for (const PDFObject* e : static_cast<const PDFObjectArray*>(resolved)->Elements())
      if (e) take(e->GetDirectObj(GetFile()));
  } else {
    take(resolved);
  }
}

PDFActionNamed::PDFActionNamed(CPDF_Root& root, const PDFObject& object) : PDFAction(root, object, Named) {
  const PDFObject* n = LoadedDict().Find("N");
  if (!n) throw Exception("Required Action.N (Named Action)", kRequiredKey);
  if (const auto* name = n->GetDirect<PDFObjectName>(GetFile())) name_ = name->GetName();
}

PDFObjectDict* PDFActionNamed::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("Named"));
  if (!name_.empty()) Replace(dict, "N", new PDFObjectName(name_));
  return dict;
}

// Reset and submit: the field list and flags.

PDFActionFieldList::PDFActionFieldList(CPDF_Root& root, const PDFObject& object, Type type)
    : PDFAction(root, object, type) {
  const PDFObjectDict& dict = LoadedDict();
  flags_ = int(IntOf(dict.Find("Flags"), 0));
  const PDFObject* fields = dict.Find("Fields");
  if (!fields) {
    flags_ |= kExclude;
    return;
  }
  const PDFObject* list = fields->GetDirectObj(GetFile());
  if (!list || list->GetType() != PDF_Obj_Array) return;
  for (const PDFObject* e : static_cast<const PDFObjectArray*>(list)->Elements()) {
    if (!e) continue;
    if (e->GetType() == PDF_Obj_Reference) {
      IActionForm::FieldDesc desc;
      desc.reference = const_cast<PDFObjectReference*>(static_cast<const PDFObjectReference*>(e));
      fields_.push_back(desc);
    } else if (e->GetType() == PDF_Obj_Literal) {
      IActionForm::FieldDesc desc;
      desc.name = static_cast<const PDFObjectString*>(e)->GetTextString();
      desc.byName = true;
      fields_.push_back(desc);
    }
  }
}

void PDFActionFieldList::SaveFields(PDFObjectDict& dict) const {
  // A loaded list stays as written: it may hold entries the list skipped.
  const PDFObjectDict* source = GetSourceDict();
  if (!fields_.empty() && !(source && source->Find("Fields"))) {
    auto* array = new PDFObjectArray();
    for (const auto& desc : fields_) {
      if (desc.byName) array->Add_Opt(new PDFObjectLiteral(desc.name));
      else if (desc.reference) array->Add(*desc.reference);
    }
    Replace(&dict, "Fields", array);
  }
  if (flags_ != 0) Replace(&dict, "Flags", new PDFObjectInt(flags_));
}

PDFObjectDict* PDFActionResetForm::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("ResetForm"));
  SaveFields(*dict);
  return dict;
}

void PDFActionResetForm::Execute(IActionForm& form) const { form.Reset(fields_, (flags_ & kExclude) == 0); }

namespace {
// An optional F as a new file specification; null without one.
std::shared_ptr<PDFFileSpecification> OptionalSpec(const PDFObjectDict& dict, PDFFile& file) {
  const PDFObject* f = dict.Find("F");
  if (!f) return nullptr;
  const PDFObject* value = f->GetDirectObj(file);
  if (!value || (value->GetType() != PDF_Obj_Dict && !PDFObjectString::Accepts(value->GetType()))) return nullptr;
  auto spec = std::make_shared<PDFFileSpecification>();
  spec->Load(value, file);
  return spec;
}

// Whether the path names a resource by a scheme (http:, mailto: ...).
bool HasScheme(const std::wstring& path) {
  const size_t colon = path.find(L':');
  if (colon == std::wstring::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const wchar_t c = path[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!letter && !(i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'))) return false;
  }
  return true;
}
}  // namespace

PDFActionSubmitForm::PDFActionSubmitForm(CPDF_Root& root, const PDFObject& object)
    : PDFActionFieldList(root, object, SubmitForm), fileSpec_(OptionalSpec(LoadedDict(), GetFile())) {}

PDFActionSubmitForm::PDFActionSubmitForm(CPDF_Root& root, const std::string& url)
    : PDFActionFieldList(root, SubmitForm, 0),
      fileSpec_(std::make_shared<PDFFileSpecification>(PDFFileSpecification::URL, MultiByteToWideCharWrapper(url))),
      specMade_(true) {}

PDFObjectDict* PDFActionSubmitForm::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("SubmitForm"));
  if (fileSpec_ && specMade_) Replace(dict, "F", fileSpec_->Save(GetFile()));
  SaveFields(*dict);
  return dict;
}

std::wstring PDFActionSubmitForm::GetServerURL() const {
  if (!fileSpec_) return {};
  const std::wstring path = fileSpec_->GetPath();
  // A URL is no path of this machine: it is not joined to the document's folder.
  if (fileSpec_->GetFileSystem() == PDFFileSpecification::URL || HasScheme(path)) return path;
  return fileSpec_->GetAbsolutePath(GetFile());
}

int PDFActionSubmitForm::GetFormat() const {
  if (flags_ & kSubmitPDF) return kFormatPDF;
  if (flags_ & kSubmitXFDF) return kFormatXFDF;
  if (flags_ & kExportFormat) return kFormatHTML;
  return kFormatFDF;
}

int PDFActionSubmitForm::Execute(const IActionForm&) const { return 0; }

PDFActionImportData::PDFActionImportData(CPDF_Root& root, const PDFObject& object)
    : PDFAction(root, object, ImportData), fileSpec_(OptionalSpec(LoadedDict(), GetFile())) {}

PDFActionImportData::PDFActionImportData(CPDF_Root& root, const std::string& path)
    : PDFAction(root, ImportData),
      fileSpec_(std::make_shared<PDFFileSpecification>(PDFFileSpecification::File, MultiByteToWideCharWrapper(path))),
      specMade_(true) {}

PDFObjectDict* PDFActionImportData::SaveToDictionary(const PDFObjectReference* next) const {
  PDFObjectDict* dict = PDFAction::SaveToDictionary(next);
  Replace(dict, "S", new PDFObjectName("ImportData"));
  if (fileSpec_ && specMade_) Replace(dict, "F", fileSpec_->Save(GetFile()));
  return dict;
}

std::wstring PDFActionImportData::GetFilePath() const {
  return fileSpec_ ? fileSpec_->GetAbsolutePath(GetFile()) : std::wstring();
}

int PDFActionImportData::Execute(IActionForm&) const { return 0; }

PDFActionJavaScript::PDFActionJavaScript(CPDF_Root& root, const PDFObject& object)
    : PDFAction(root, object, JavaScript) {
  const PDFObject* js = LoadedDict().Find("JS");
  if (!js) return;
  // A hex string is no script.
  const PDFObject* value = js->GetDirectObj(GetFile());
  if (value && (value->GetType() == PDF_Obj_Literal || value->GetType() == PDF_Obj_Stream))
    script_ = ReadTextOrStream(GetFile(), value);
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
    if (!resolved) continue;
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
  if (!dict) throw Exception("Invalid Action object", kActionError);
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
  if (!resolved) return nullptr;
  if (resolved->GetType() == PDF_Obj_Dict) {
    const PDFObject* d = static_cast<const PDFObjectDict*>(resolved)->Find("D");
    if (!d) throw Exception("Destination Wrong Structure", kDestinationError);
    return new CPDF_Destination(file_, *d);
  }
  if (resolved->GetType() == PDF_Obj_Array) return new CPDF_Destination(file_, *resolved);
  return nullptr;
}

}  // namespace Core
