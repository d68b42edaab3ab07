/*
 * Keeps one form field in memory between reading its dictionary and writing it back. Load clones
 * the dictionary, notes each key it understood in m_Taken, and descends through Kids to build the
 * field tree. The setters store values and call SetChanged, which marks the field and its parents
 * so that a later Save from the top gets down to it. Save then builds a fresh dictionary, or
 * extends the one shared with a single widget, and fills it from the members, from untaken keys
 * and from the saved kids. Widgets are attached separately, so several methods compare m_Widgets
 * and m_RemovedWidgets with the Kids as read before deciding what may be merged or dropped.
 */
#include "forms/FormField.h"

#include <algorithm>

#include "document-structure/CPDF_Root.h"
#include "document-structure/PDFAction.h"
#include "file/PDFFile.h"
#include "forms/AcroForm.h"
#include "forms/WidgetAnnotation.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"

namespace Core {

namespace {

// Follows an indirect value to its object first, so a string stored by reference works like one
// stored in place. An absent key and a value of another type both give null, which the loaders
// answer by leaving the key untaken.
const PDFObjectString* FindString(PDFFile& file, const PDFObjectDict& dict, const char* key) {
  const PDFObject* value = dict.Find(key);
  const PDFObject* direct = value ? value->GetDirectObj(file) : nullptr;
  if (!direct || !PDFObjectString::Accepts(direct->GetType())) return nullptr;
  return static_cast<const PDFObjectString*>(direct);
}

const PDFObjectNumber* FindNumber(PDFFile& file, const PDFObjectDict& dict, const char* key) {
  const PDFObject* value = dict.Find(key);
  const PDFObject* direct = value ? value->GetDirectObj(file) : nullptr;
  if (!direct || !PDFObjectNumber::Accepts(direct->GetType())) return nullptr;
  return static_cast<const PDFObjectNumber*>(direct);
}

// Compares object numbers only, not generations. A null on either side matches nothing, so two
// missing references do not count as the same object.
bool SameNumber(const PDFObjectReference* a, const PDFObjectReference* b) {
  return a && b && a->GetNumber() == b->GetNumber();
}

// Ties a key of the AA dictionary to the FieldEvents member that holds its action chain. Loading,
// the check for unknown keys and saving walk the same table, so an entry added here takes part in
// all three.
struct EventKey {
  const char* key;
  std::shared_ptr<PDFActionTree> FieldEvents::*member;
};
constexpr EventKey kEventKeys[] = {{"K", &FieldEvents::m_Modify},
                                   {"F", &FieldEvents::m_Format},
                                   {"V", &FieldEvents::m_Validate},
                                   {"C", &FieldEvents::m_Calculate}};

}  // namespace

// The triggers that may stand in an AA shared with a widget without being the field's. None of
// them is also in kEventKeys, so a key has one owner.
static bool IsWidgetEventKey(const std::string& key) {
  static const std::set<std::string> kKeys = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};
  return kKeys.count(key) > 0;
}

// Tells the field's keys from the widget's where one dictionary served both. AA and DA are not in
// the set because a widget's dictionary can hold them as well, so KeepUntaken names them itself.
bool IsFieldKey(const std::string& key) {
  static const std::set<std::string> kKeys = {"FT", "Parent", "Kids", "T",   "TU", "TM", "Ff", "V",  "DV",
                                              "Q",  "DS",     "RV",   "MaxLen", "Opt", "TI", "I", "Lock", "SV"};
  return kKeys.count(key) > 0;
}

// The depth is fixed at construction: 0 without a parent, 1 for a child of such a field, and so
// on. LoadKids relies on it to stop the descent.
FormField::FormField(FormField* parent, AcroForm* form)
    : m_Parent(parent), m_Form(form), m_Depth(parent ? parent->m_Depth + 1 : 0) {}

FormField::FormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form)
    : m_Parent(parent), m_Name(name), m_Flags(flags), m_Form(form), m_Depth(parent ? parent->m_Depth + 1 : 0) {}

FormField::~FormField() = default;

void FormField::Commit(const std::wstring&, std::shared_ptr<WidgetAnnotation>) {}

// A plain field holds no value of its own and only passes the value down. With no kids the call
// has no effect.
void FormField::SetValue(const std::wstring& value) {
  for (const auto& child : m_Kids) child->SetValue(value);
}

void FormField::Reset() {
  for (const auto& child : m_Kids) child->Reset();
}

void FormField::SaveInternal(PDFObjectDict*) {}

// Null for a field without a form. Such a field can still be edited, but Save then returns before
// writing anything.
PDFFile* FormField::GetFile() const { return m_Form ? m_Form->GetPdfFile() : nullptr; }

const PDFObjectDict* FormField::ResolveDict(PDFFile& file, const PDFObject* object) {
  const PDFObject* direct = object ? object->GetDirectObj(file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Dict) return nullptr;
  return static_cast<const PDFObjectDict*>(direct);
}

// Decides whether a Kids entry becomes a field of the tree or is left to be bound as a widget. An
// entry with FT and Subtype but no T is a widget; add a T, or take away the Subtype, and it is a
// field.
bool FormField::HasKidsOrType(const PDFObjectDict& dict) {
  if (dict.Find("Kids")) return true;
  if (!dict.Find("FT")) return false;
  // Writers give a radio button's widgets their field's type; a widget
  // without a name of its own is still one of its parent field's widgets.
  return dict.Find("T") || !dict.Find("Subtype");
}

const PDFObjectDict* FormField::ResolveKidDict(const PDFObjectReference& reference, CPDF_Root& root) const {
  return ResolveDict(root.GetPdfFile(), &reference);
}

// The order matters: the number is marked as loaded before LoadKids, so a Kids loop leading back
// here finds it marked and stops. m_Taken is emptied before the first loader runs, because each
// loader adds to it.
bool FormField::Load(const PDFObjectReference& reference, CPDF_Root& root) {
  if (reference.GetType() != PDF_Obj_Reference) return false;
  m_Reference = std::make_unique<PDFObjectReference>(reference);
  PDFFile& file = root.GetPdfFile();
  const PDFObjectDict* dict = ResolveDict(file, &reference);
  if (!dict) return false;
  if (m_Form) m_Form->MarkLoaded(reference.GetNumber());
  // A copy of the dictionary as read. Save and HasUnboundKids consult it later, when the object in
  // the file may already have been replaced.
  m_Loaded.reset(static_cast<PDFObjectDict*>(dict->Clone()));
  m_Taken.clear();
  LoadKids(dict, root);
  LoadName(*dict, file);
  LoadUiName(*dict, file);
  LoadMappingName(*dict, file);
  LoadFieldFlags(*dict, file);
  LoadTriggerEvents(*dict, file, root);
  LoadDefaultAppearance(*dict, file);
  return true;
}

// A key is taken only once its value was read. A T that is not a string stays untaken, so
// KeepUntaken can write it back instead of losing it.
void FormField::LoadName(const PDFObjectDict& dict, PDFFile& file) {
  if (const auto* s = FindString(file, dict, "T")) {
    m_Name = s->GetTextString();
    Take("T");
  }
}

void FormField::LoadUiName(const PDFObjectDict& dict, PDFFile& file) {
  if (const auto* s = FindString(file, dict, "TU")) {
    m_UIName = s->GetTextString();
    Take("TU");
  }
}

void FormField::LoadMappingName(const PDFObjectDict& dict, PDFFile& file) {
  if (const auto* s = FindString(file, dict, "TM")) {
    m_SubmitName = s->GetTextString();
    Take("TM");
  }
}

void FormField::LoadFieldFlags(const PDFObjectDict& dict, PDFFile& file) {
  if (const auto* n = FindNumber(file, dict, "Ff")) {
    // The number is used as a set of bits, so the cast to unsigned is wanted: -1 turns on all of
    // them.
    m_Flags = static_cast<unsigned>(n->GetInt());
    Take("Ff");
  }
}

// Reads the triggers it can and then decides who writes AA back. With K and F both read, AA is
// taken and rebuilt on save. With K and E it is taken only if the dictionary is also a widget's,
// since E is then the widget's to write; otherwise the dictionary stays as read.
void FormField::LoadTriggerEvents(const PDFObjectDict& dict, PDFFile& file, CPDF_Root& root) {
  const PDFObjectDict* aa = ResolveDict(file, dict.Find("AA"));
  if (!aa) return;
  bool all = true, read = false;
  for (const auto& [key, member] : kEventKeys) {
    const PDFObject* value = aa->Find(key);
    if (!value) continue;
    try {
      m_Events.*member = PDFActionTree::CreateTree(root, value);
      read = true;
    } catch (const std::exception&) {
      // A chain that cannot be read stays in the dictionary as read.
      all = false;
    }
  }
  // AA is the field's only when it read a trigger from it and holds nothing
  // else (a shared widget's triggers aside, which its widget writes): an
  // empty one, or one with triggers the field does not read, is written
  // back as read.
  const bool widget = dict.Find("Subtype") != nullptr;
  for (const auto& [key, value] : aa->Entries()) {
    bool known = false;
    for (const auto& e : kEventKeys) known = known || key == e.key;
    if (!known && !(widget && IsWidgetEventKey(key))) all = false;
  }
  if (all && read) Take("AA");
}

void FormField::LoadDefaultAppearance(const PDFObjectDict& dict, PDFFile& file) {
  const PDFObject* value = dict.Find("DA");
  const PDFObject* direct = value ? value->GetDirectObj(file) : nullptr;
  // Stricter than FindString: only a literal string is taken. A DA of another type leaves the
  // member as it was and the key untaken.
  if (!direct || direct->GetType() != PDF_Obj_Literal) return;
  m_DefaultAppearance = static_cast<const PDFObjectString*>(direct)->GetAsciiString();
  Take("DA");
}

// Builds children only for entries that are fields. LoadChild returns null for a widget, which
// stays merely listed in the loaded Kids until LoadWidget attaches it.
void FormField::LoadKids(const PDFObjectDict* dict, CPDF_Root& root) {
  if (!dict) return;
  PDFFile& file = root.GetPdfFile();
  const PDFObject* kids = dict->Find("Kids");
  const PDFObject* direct = kids ? kids->GetDirectObj(file) : nullptr;
  if (!direct || direct->GetType() != PDF_Obj_Array) return;
  Take("Kids");
  // A field deeper than the walks may go stays in the file as read.
  if (m_Depth + 1 >= kMaxDepth) return;
  const auto* array = static_cast<const PDFObjectArray*>(direct);
  for (size_t i = 0; i < array->Count(); ++i) {
    const PDFObject* element = array->Get(i);
    // Only references can be followed up, since loops, removals and saving are all tracked by
    // object number.
    if (!element || element->GetType() != PDF_Obj_Reference) continue;
    const auto& reference = *static_cast<const PDFObjectReference*>(element);
    // A field that lists itself is skipped here even when there is no form to ask about loaded
    // numbers.
    if (m_Reference && reference.GetNumber() == m_Reference->GetNumber()) continue;
    // A field listed again (a loop through Kids) is not loaded twice.
    if (m_Form && m_Form->WasLoaded(reference.GetNumber())) continue;
    if (auto child = LoadChild(reference, root)) m_Kids.push_back(std::move(child));
  }
}

// Creates the child with this field as its parent, which sets its depth, and then loads it, which
// goes on to its own Kids. The recursion ends at the depth limit or at numbers already marked.
std::shared_ptr<FormField> FormField::LoadChild(const PDFObjectReference& reference, CPDF_Root& root) {
  const PDFObjectDict* dict = ResolveKidDict(reference, root);
  if (!dict) return nullptr;
  std::shared_ptr<FormField> child;
  if (!HasKidsOrType(*dict)) return nullptr;
  // An FT that names no kind makes a field of no kind, kept in the tree.
  const PDFObject* ft = dict->Find("FT");
  child = AcroForm::CreateOfType(ft ? ft->GetDirectObj(root.GetPdfFile()) : nullptr, this, m_Form);
  if (!child) child = std::make_shared<FormField>(this, m_Form);
  child->Load(reference, root);
  return child;
}

// The field must already be owned by a shared_ptr, or shared_from_this fails. Without a form there
// is no repository to build the widget on, and the result is null.
std::shared_ptr<WidgetAnnotation> FormField::LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                                         CPDF_Root& root) {
  if (!m_Form) return nullptr;
  auto widget = std::make_shared<WidgetAnnotation>(m_Form->GetDefaultRepository()->GetDocumentRepository(), root);
  widget->SetParent(shared_from_this());
  widget->Load(dict, reference);
  AttachLoadedWidget(widget);
  return widget;
}

// Unlike AddWidget, this does not mark the field as changed: binding a widget that the file
// already has is not an edit.
void FormField::AttachLoadedWidget(const std::shared_ptr<WidgetAnnotation>& widget) { m_Widgets.push_back(widget); }

void FormField::SetFlags(unsigned flags) {
  m_Flags = flags;
  SetChanged(true);
}

// An empty name is ignored, so a field cannot lose its name here. The other text setters accept an
// empty value, and Save then decides whether the key is still written.
void FormField::SetName(const std::wstring& name) {
  if (name.empty()) return;
  m_Name = name;
  SetChanged(true);
}

void FormField::SetUIName(const std::wstring& name) {
  m_UIName = name;
  SetChanged(true);
}

void FormField::SetSubmitName(const std::wstring& name) {
  m_SubmitName = name;
  SetChanged(true);
}

void FormField::SetDefaultAppearance(const std::string& da) {
  m_DefaultAppearance = da;
  SetChanged(true);
}

std::wstring FormField::GetFullName() const {
  if (!m_Parent) return m_Name;
  return m_Parent->GetFullName() + L"." + m_Name;
}

// Setting the mark climbs to the root, because Save returns at once from an unmarked field and
// would never reach a changed one below it. Clearing concerns this field alone. A sole widget is
// marked too, since it may share the field's dictionary.
void FormField::SetChanged(bool changed) {
  m_Changed = changed;
  if (!changed) return;
  if (m_Parent) m_Parent->SetChanged(true);
  if (m_Widgets.size() == 1 && m_Widgets.front()) m_Widgets.front()->SetChanged(true);
}

// Gives a field without an object an empty dictionary in the file, so that others can refer to it
// before it is saved. The change mark makes a later Save replace that placeholder. Null only when
// there is no file.
PDFObjectReference* FormField::GetReference() {
  if (!m_Reference) {
    PDFFile* file = GetFile();
    if (!file) return nullptr;
    m_Reference = std::make_unique<PDFObjectReference>(*file->AddIndirectObject(new PDFObjectDict()));
    SetChanged(true);
  }
  return m_Reference.get();
}

// Fields of type None or Signature equal nothing, not even themselves. Buttons must also agree in
// the radio and push button bits: two check boxes have neither and match, while a check box and a
// radio button do not. Other flags play no part.
bool FormField::IsTypeEqual(const std::shared_ptr<FormField>& other) const {
  if (!other || m_Type == None || m_Type == Signature) return false;
  if (m_Type != other->m_Type) return false;
  if (m_Type == Button) {
    constexpr unsigned kKindBits = kRadio | kPushbutton;
    return (m_Flags & kKindBits) == (other->m_Flags & kKindBits);
  }
  return true;
}

std::shared_ptr<FormField> FormField::FirstChild() const { return m_Kids.empty() ? nullptr : m_Kids.front(); }

// Searches for the given child on each call, so the list may change between steps. A child that is
// no longer listed ends the walk with null, just as the last one does.
std::shared_ptr<FormField> FormField::NextChild(const std::shared_ptr<FormField>& child) const {
  const auto it = std::find(m_Kids.begin(), m_Kids.end(), child);
  if (it == m_Kids.end() || it + 1 == m_Kids.end()) return nullptr;
  return *(it + 1);
}

// Compares the child's own partial name, not the full dotted one, and looks at direct children
// only. Of several with the same name the first is returned.
std::shared_ptr<FormField> FormField::GetChild(const std::wstring& name) const {
  for (const auto& child : m_Kids)
    if (child->m_Name == name) return child;
  return nullptr;
}

std::shared_ptr<FormField> FormField::GetChild(PDFObjectReference* reference) const {
  if (!reference) return nullptr;
  for (const auto& child : m_Kids)
    if (SameNumber(child->GetReference(), reference)) return child;
  return nullptr;
}

void FormField::AddChild(std::shared_ptr<FormField> child) {
  if (!child) return;
  m_Kids.push_back(std::move(child));
  SetChanged(true);
}

// Removes each direct child of that name, not just the first, and returns the last one removed, or
// null if none matched.
std::shared_ptr<FormField> FormField::RemoveChild(const std::wstring& name) {
  std::shared_ptr<FormField> last;
  for (auto it = m_Kids.begin(); it != m_Kids.end();) {
    if ((*it)->m_Name == name) {
      last = *it;
      it = m_Kids.erase(it);
      SetChanged(true);
    } else {
      ++it;
    }
  }
  return last;
}

std::shared_ptr<FormField> FormField::RemoveChild(const PDFObjectReference& reference) {
  std::shared_ptr<FormField> last;
  for (auto it = m_Kids.begin(); it != m_Kids.end();) {
    if (SameNumber((*it)->GetReference(), &reference)) {
      last = *it;
      it = m_Kids.erase(it);
      SetChanged(true);
    } else {
      ++it;
    }
  }
  return last;
}

std::shared_ptr<FormField> FormField::RemoveChild(const std::shared_ptr<FormField>& child) {
  if (!child) return nullptr;
  const PDFObjectReference* reference = child->GetReference();
  if (!reference) return nullptr;
  // The copy is needed because erasing the child may destroy it along with the reference it owns,
  // while the loop in the other overload still compares the remaining kids with that number.
  const PDFObjectReference copy(*reference);
  return RemoveChild(copy);
}

std::shared_ptr<WidgetAnnotation> FormField::FirstWidget() const {
  return m_Widgets.empty() ? nullptr : m_Widgets.front();
}

std::shared_ptr<WidgetAnnotation> FormField::NextWidget(const std::shared_ptr<WidgetAnnotation>& widget) const {
  const auto it = std::find(m_Widgets.begin(), m_Widgets.end(), widget);
  if (it == m_Widgets.end() || it + 1 == m_Widgets.end()) return nullptr;
  return *(it + 1);
}

std::shared_ptr<WidgetAnnotation> FormField::GetWidget(const PDFObjectReference* reference) const {
  if (!reference) return nullptr;
  for (const auto& widget : m_Widgets)
    if (widget && SameNumber(widget->GetSelfRef(), reference)) return widget;
  return nullptr;
}

// Once the widgets have forgotten their references, IsMergedWithWidget is false, so the next Save
// gives the field a dictionary of its own. The field keeps its own reference, and so its object
// number, if it had one.
void FormField::AddWidget(std::shared_ptr<WidgetAnnotation> widget) {
  if (!widget) return;
  widget->SetParent(shared_from_this());
  m_Widgets.push_back(widget);
  // The field's dictionary may so far have been its only widget's: every
  // widget gets an object of its own, and the field one apart from them.
  for (const auto& w : m_Widgets)
    if (w) w->ForgetSelfRef();
  widget->Rebuild();
  SetChanged(true);
}

std::shared_ptr<WidgetAnnotation> FormField::RemoveWidget(const PDFObjectReference* reference) {
  if (!reference) return nullptr;
  for (auto it = m_Widgets.begin(); it != m_Widgets.end(); ++it) {
    if (*it && SameNumber((*it)->GetSelfRef(), reference)) {
      // Holds the widget past the erase: the reference passed in may be the widget's own, and its
      // number is read afterwards.
      auto widget = *it;
      widget->SetParent(nullptr);
      m_Widgets.erase(it);
      // Without this note the number would still stand in the Kids as read, and SaveKids would
      // list the widget again.
      m_RemovedWidgets.insert(reference->GetNumber());
      SetChanged(true);
      return widget;
    }
  }
  return nullptr;
}

void FormField::RemoveWidget(const std::shared_ptr<WidgetAnnotation>& widget) {
  const auto it = std::find(m_Widgets.begin(), m_Widgets.end(), widget);
  if (it == m_Widgets.end()) return;
  if (widget->GetSelfRef()) m_RemovedWidgets.insert(widget->GetSelfRef()->GetNumber());
  widget->SetParent(nullptr);
  m_Widgets.erase(it);
  SetChanged(true);
}

// Goes depth first, testing each child before its descendants. The field it is called on is not
// compared.
std::shared_ptr<FormField> FormField::FindField(const PDFObjectReference* reference) {
  if (!reference) return nullptr;
  for (const auto& child : m_Kids) {
    if (SameNumber(child->GetReference(), reference)) return child;
    if (auto found = child->FindField(reference)) return found;
  }
  return nullptr;
}

// True when field and widget can live in one object: a single widget that has a reference, no
// child fields, and nothing else left in the Kids as read.
bool FormField::IsMergedWithWidget() const {
  return m_Widgets.size() == 1 && m_Kids.empty() && m_Widgets.front() && m_Widgets.front()->GetSelfRef() &&
         !HasUnboundKids();
}

// With Kids of 10 and 11 and only widget 10 bound, 11 is still unbound and the result is true.
// Once 11 has been removed it is false, and the field may merge with widget 10.
bool FormField::HasUnboundKids() const {
  // The widgets of a field read from a file stay unbound until their pages'
  // annotations load: one bound widget does not make the field its own.
  const PDFObjectArray* array = LoadedKids();
  if (!array) return false;
  const auto& widget = m_Widgets.size() == 1 ? m_Widgets.front() : nullptr;
  // Zero stands for no bound widget, as object number 0 never names a usable object in a PDF.
  const unsigned bound = widget && widget->GetSelfRef() ? widget->GetSelfRef()->GetNumber() : 0;
  for (size_t i = 0; i < array->Count(); ++i) {
    const PDFObject* element = array->Get(i);
    if (!element || element->GetType() != PDF_Obj_Reference) continue;
    const unsigned number = static_cast<const PDFObjectReference*>(element)->GetNumber();
    if (number != bound && !m_RemovedWidgets.count(number)) return true;
  }
  return false;
}

// Copies what the loaders did not understand, without overwriting a key already written. Parent
// and Kids are left to Save, which derives them from the tree. With separate set, the loaded
// dictionary was also a widget's: an untaken Q is kept, while Rect is left to the widget.
void FormField::KeepUntaken(PDFObjectDict& written, bool separate) const {
  if (!m_Loaded) return;
  for (const auto& [key, value] : m_Loaded->Entries()) {
    if (!value || m_Taken.count(key) || written.Find(key)) continue;
    if (key == "Parent" || key == "Kids") continue;
    if (separate && !IsFieldKey(key) && key != "AA" && key != "DA") continue;
    written.Put(key, *value);
  }
}

// Returns the reference under which the field can now be found. It can differ from the earlier
// one, because merging moves the field into its widget's object, so a parent must list the
// returned reference.
PDFObjectReference* FormField::Save() {
  if (!m_Changed) return m_Reference.get();
  PDFFile* file = GetFile();
  // Without a file the change mark stays set, and a later call can still write the field.
  if (!file) return m_Reference.get();

  PDFObjectDict* target = nullptr;
  std::unique_ptr<PDFObjectDict> own;
  bool merged = false;
  if (IsMergedWithWidget()) {
    const PDFObjectReference& widgetRef = *m_Widgets.front()->GetSelfRef();
    if (const PDFObjectDict* dict = ResolveDict(*file, &widgetRef)) {
      // Starts from the widget's dictionary as it now stands in the file, so that the widget's own
      // keys survive the field's write.
      own.reset(static_cast<PDFObjectDict*>(dict->Clone()));
      m_Reference = std::make_unique<PDFObjectReference>(widgetRef);
      // Parent is dropped here and set again further down from the tree, since the field's parent,
      // and not the field itself, belongs in a merged dictionary.
      delete own->Remove("Parent");
      merged = true;
    }
  }
  if (!own) own = std::make_unique<PDFObjectDict>();
  target = own.get();

  // The field's own keys go into a dictionary of their own first, so that
  // a shared dictionary can tell them from what its widget carried over.
  PDFObjectDict mine;
  // An empty value is left out unless the file had the key: what a field
  // read is written back.
  if (!m_Name.empty() || Took("T")) mine.Put_Opt("T", new PDFObjectLiteral(m_Name));
  if (!m_UIName.empty() || Took("TU")) mine.Put_Opt("TU", new PDFObjectLiteral(m_UIName));
  if (!m_SubmitName.empty() || Took("TM")) mine.Put_Opt("TM", new PDFObjectLiteral(m_SubmitName));
  if (m_Flags != 0 || Took("Ff")) mine.Put_Opt("Ff", new PDFObjectInt(static_cast<long long>(m_Flags)));
  if (PDFObjectDict* aa = SaveTriggerEvents()) {
    // An AA the field did not take is written back as read.
    if (aa->Count() > 0 && (Took("AA") || !m_Loaded || !m_Loaded->Find("AA"))) mine.Put_Opt("AA", aa);
    else delete aa;
  }
  if (!m_DefaultAppearance.empty() || Took("DA")) mine.Put_Opt("DA", new PDFObjectLiteral(m_DefaultAppearance));
  // The derived class writes into the same dictionary before the clean-up below. That clean-up
  // removes a taken field key that is missing from it, so a key written later would first be lost.
  SaveInternal(&mine);

  if (merged) {
    // What the field took and no longer writes goes, also where its widget
    // carried it over from the shared dictionary.
    for (const auto& key : m_Taken)
      if (IsFieldKey(key) && key != "Kids" && key != "Parent" && !mine.Find(key)) delete target->Remove(key.c_str());
  }
  for (const auto& [key, value] : mine.Entries()) {
    if (!value) continue;
    // In a dictionary shared with a widget, AA also holds the widget's
    // events: the field's own keys join them.
    PDFObject* existing = merged && key == "AA" ? target->Find("AA") : nullptr;
    // The events are added one by one: a widget's E and the field's K end up side by side, where
    // putting the whole AA would drop E.
    if (existing && existing->GetType() == PDF_Obj_Dict && value->GetType() == PDF_Obj_Dict) {
      auto* shared = static_cast<PDFObjectDict*>(existing);
      for (const auto& [event, action] : static_cast<const PDFObjectDict*>(value)->Entries())
        if (action) shared->Put(event, *action);
    } else {
      target->Put(key, *value);
    }
  }
  if (!merged) {
    // True when the loaded object served as field and widget at once. If the field still has
    // widgets, the widget's keys must not follow it into its own dictionary.
    const bool wasWidget = m_Loaded && m_Loaded->Find("Subtype");
    KeepUntaken(*target, wasWidget && !m_Widgets.empty());
  }

  if (!target->Find("Parent") && m_Parent)
    if (PDFObjectReference* parent = m_Parent->GetReference()) target->Put("Parent", *parent);
  // Saves the child fields before this one is written. A child puts this field's reference in its
  // Parent and may thereby create it, which is why m_Reference is tested only afterwards.
  if (PDFObjectArray* kids = SaveKids()) target->Put_Opt("Kids", kids);
  else if (merged) delete target->Remove("Kids");

  if (merged) {
    file->ChangeIndirectObject(m_Reference->GetNumber(), own.release());
  } else if (!m_Reference) {
    m_Reference = std::make_unique<PDFObjectReference>(*file->AddIndirectObject(own.release()));
  } else {
    file->ChangeIndirectObject(m_Reference->GetNumber(), own.release());
  }
  // Cleared last, because a child asking for this field's reference during the save can set the
  // mark again.
  m_Changed = false;
  return m_Reference.get();
}

// Never returns null; with no triggers the dictionary is empty. The caller owns it and must hand
// it on or delete it.
PDFObjectDict* FormField::SaveTriggerEvents() const {
  auto* aa = new PDFObjectDict();
  for (const auto& [key, member] : kEventKeys) {
    const auto& tree = m_Events.*member;
    if (!tree) continue;
    if (PDFObjectReference* saved = tree->Save()) {
      aa->Put(key, *saved);
      delete saved;
    }
  }
  return aa;
}

// The Kids array from the copy made by Load. If Kids is itself a reference, it is resolved through
// the file on each call. Null without a file or an array.
const PDFObjectArray* FormField::LoadedKids() const {
  PDFFile* file = GetFile();
  const PDFObject* loadedKids = m_Loaded ? m_Loaded->Find("Kids") : nullptr;
  const PDFObject* direct = loadedKids && file ? loadedKids->GetDirectObj(*file) : nullptr;
  return direct && direct->GetType() == PDF_Obj_Array ? static_cast<const PDFObjectArray*>(direct) : nullptr;
}

namespace {

bool Gone(const WidgetAnnotation& widget) { return widget.IsPageRemoved() || widget.GetMarkedAsDeleted(); }

}  // namespace

// Tells whether all of the field's widgets, here and below, are gone, so that its parent can leave
// it out. A field with neither widgets nor children attached was not emptied by a deletion and
// stays, and so does a signature.
bool FormField::IsLeftWithoutWidgets() const {
  if ((m_Widgets.empty() && m_Kids.empty()) || m_Type == Signature) return false;
  std::set<unsigned> known = m_RemovedWidgets;
  for (const auto& widget : m_Widgets) {
    if (!widget || !Gone(*widget)) return false;
    if (widget->GetSelfRef()) known.insert(widget->GetSelfRef()->GetNumber());
  }
  for (const auto& child : m_Kids) {
    if (!child->IsLeftWithoutWidgets()) return false;
    if (child->PeekReference()) known.insert(child->PeekReference()->GetNumber());
  }
  // An entry that is not accounted for may be a widget whose page has not loaded. With Kids of 10
  // and 11 and only 10 bound and gone, 11 is unknown and the field stays.
  if (const PDFObjectArray* array = LoadedKids()) {
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      if (element && element->GetType() == PDF_Obj_Reference &&
          !known.count(static_cast<const PDFObjectReference*>(element)->GetNumber()))
        return false;
    }
  }
  return true;
}

// Writes child fields first, then bound widgets, then what remains of the Kids as read. With Kids
// of 10, 11 and 12, where widget 10 is bound and 11 was removed, the result is 10 and 12. Null
// means that no Kids should be written, as for a field merged with its widget.
PDFObjectArray* FormField::SaveKids() {
  if (m_Widgets.size() == 1 && m_Kids.empty() && !HasUnboundKids()) return nullptr;
  auto* kids = new PDFObjectArray();
  std::set<unsigned> listed;
  // What was deleted or went with its page is listed so that the Kids as
  // read do not bring it back, but not written.
  for (const auto& child : m_Kids) {
    if (child->IsLeftWithoutWidgets()) {
      if (child->PeekReference()) listed.insert(child->PeekReference()->GetNumber());
      continue;
    }
    if (PDFObjectReference* saved = child->Save()) {
      kids->Add(*saved);
      listed.insert(saved->GetNumber());
    }
  }
  // A widget without a reference cannot be listed, so it must have its object before the field is
  // saved.
  for (const auto& widget : m_Widgets)
    if (widget && widget->GetSelfRef()) {
      if (!Gone(*widget)) kids->Add(*widget->GetSelfRef());
      listed.insert(widget->GetSelfRef()->GetNumber());
    }
  // Widgets of pages whose annotations were never loaded are not attached:
  // their Kids entries stay as read.
  PDFFile* file = GetFile();
  if (const PDFObjectArray* array = LoadedKids()) {
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      if (!element || element->GetType() != PDF_Obj_Reference) continue;
      const auto* reference = static_cast<const PDFObjectReference*>(element);
      const unsigned number = reference->GetNumber();
      if (listed.count(number) || m_RemovedWidgets.count(number)) continue;
      if (m_Reference && number == m_Reference->GetNumber()) continue;
      // The file is not null here, since LoadedKids returns no array without one.
      const PDFObjectDict* dict = ResolveDict(*file, reference);
      // Fields the tree holds were listed above; a field it dropped (a loop,
      // too deep) is kept, so that nothing of the file is lost.
      if (!dict) continue;
      // A field that was loaded but is not listed by now was taken out of the tree, or left out
      // above, and must not return through the old Kids.
      if (HasKidsOrType(*dict) && m_Form && m_Form->WasLoaded(number)) continue;
      kids->Add(*reference);
      listed.insert(number);
    }
  }
  // Only a field with no children and no widgets goes without the key. If it has some and all were
  // left out, the empty array is returned and replaces the old list.
  if (kids->Count() == 0 && m_Kids.empty() && m_Widgets.empty()) {
    delete kids;
    return nullptr;
  }
  return kids;
}

}  // namespace Core
