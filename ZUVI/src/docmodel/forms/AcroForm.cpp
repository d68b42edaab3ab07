/*
 * Reads a PDF document's interactive form into a tree of fields, keeps that tree while the
 * document is edited, and writes it back as a new form dictionary. The constructor loads the
 * form's defaults first, then the fields listed in Fields, then the calculation order, which
 * points into the same field objects. Pages later hand in their widgets through BindWidget, which
 * finds the owning field or loads one that the tree did not reach. Copies of what was read stay in
 * m_Loaded and m_LoadedResources, so that Save can merge them with the current members and carry
 * over entries the form does not interpret. Searches, signature checks and saving start from
 * m_Fields and descend through each field's kids where needed.
 */
#include "forms/AcroForm.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "document-structure/CPDF_Root.h"
#include "document-structure/PDFAction.h"
#include "file/PDFFile.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/SignatureFormField.h"
#include "forms/WidgetAnnotation.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// Lets the result of a dictionary Find be resolved without a check first: null goes in and comes
// out. The resolved object can be null as well, so callers test it before its type.
const PDFObject* Direct(PDFFile& file, const PDFObject* value) { return value ? value->GetDirectObj(file) : nullptr; }

// On a missing or non-numeric value the target is left untouched, so a member passed here keeps
// its initial value. The bool result can therefore be ignored, as the constructor does for Q and
// SigFlags.
bool ReadInt(PDFFile& file, const PDFObject* value, int32_t& out) {
  const PDFObject* direct = Direct(file, value);
  if (!direct || !PDFObjectNumber::Accepts(direct->GetType())) return false;
  out = int32_t(static_cast<const PDFObjectNumber*>(direct)->GetInt());
  return true;
}

// The keys the form reads into its members; the others are written back as
// read.
const char* const kTakenKeys[] = {"Fields", "NeedAppearances", "SigFlags", "CO", "DA", "Q", "DR", "XFA"};

// Both flag bits of the PDF SigFlags entry: 1 (signatures exist) plus 2 (the file may only be
// appended to).
constexpr int32_t kSigFlagsSigned = 3;

// Depth-first, with a field placed before its kids, so the output follows the order of the tree.
// The cast relies on each field of type Signature being a SignatureFormField, which is the class
// CreateOfType and CreateSignatureField build for that kind.
void CollectSignatures(const std::shared_ptr<FormField>& field,
                       std::vector<std::shared_ptr<SignatureFormField>>& out) {
  if (!field) return;
  if (field->GetType() == FormField::Signature)
    out.push_back(std::static_pointer_cast<SignatureFormField>(field));
  for (const auto& child : field->GetKids()) CollectSignatures(child, out);
}

}  // namespace

// A null entry, or one that does not resolve to a dictionary, returns early and leaves m_Loaded
// empty. That emptiness is how BindWidget and Save later know that the file had no form.
AcroForm::AcroForm(const PDFObject* acroForm, Repository& repository, CPDF_Root& root)
    : m_Repository(repository), m_DefaultResources(std::make_shared<PageRepository>(repository)), m_Root(root) {
  if (!acroForm) return;
  PDFFile& file = root.GetPdfFile();
  const PDFObject* direct = acroForm->GetDirectObj(file);
  if (!direct || direct->GetType() != PDF_Obj_Dict) return;
  const auto& dict = *static_cast<const PDFObjectDict*>(direct);
  // A copy of the whole dictionary, including keys that no member takes. Save reads those keys,
  // XFA and the original DR from here.
  m_Loaded.reset(static_cast<PDFObjectDict*>(dict.Clone()));

  m_DefaultResources = std::make_shared<PageRepository>(repository);
  if (const PDFObject* dr = Direct(file, dict.Find("DR")); dr && dr->GetType() == PDF_Obj_Dict) {
    // The resolved dictionary is kept next to the parsed repository, because SaveResources needs
    // the original names and entries as the base of its merge.
    m_LoadedResources.reset(static_cast<PDFObjectDict*>(dr->Clone()));
    m_DefaultResources->Load(*static_cast<const PDFObjectDict*>(dr));
  }
  // Read before the fields: a widget that draws its own appearance at load
  // takes the form's default appearance and alignment, and whether the form
  // asks for that at all.
  if (const PDFObject* na = Direct(file, dict.Find("NeedAppearances")); na && na->GetType() == PDF_Obj_Bool)
    m_NeedAppearances = static_cast<const PDFObjectBool*>(na)->GetValue();
  if (const PDFObject* da = Direct(file, dict.Find("DA")); da && PDFObjectString::Accepts(da->GetType()))
    m_DefaultAppearance = static_cast<const PDFObjectString*>(da)->GetAsciiString();
  ReadInt(file, dict.Find("Q"), m_Quadding);
  if (const PDFObject* fields = Direct(file, dict.Find("Fields")); fields && fields->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(fields);
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      // Direct objects are skipped: fields are loaded and matched by object number, which a direct
      // dictionary does not have.
      if (!element || element->GetType() != PDF_Obj_Reference) continue;
      const auto& reference = *static_cast<const PDFObjectReference*>(element);
      if (WasLoaded(reference.GetNumber())) continue;
      if (auto field = LoadField(reference, repository)) m_Fields.push_back(std::move(field));
    }
  }
  ReadInt(file, dict.Find("SigFlags"), m_SigFlags);
  // Has to follow the loading of Fields, since each CO entry is turned into a pointer to a field
  // already in the tree. The array's order is kept: [12 0 R 7 0 R] puts the field of object 12
  // before that of object 7. A reference that matches no field adds nothing.
  if (const PDFObject* co = Direct(file, dict.Find("CO")); co && co->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(co);
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      if (!element || element->GetType() != PDF_Obj_Reference) continue;
      const unsigned number = static_cast<const PDFObjectReference*>(element)->GetNumber();
      for (const auto& field : m_Fields) {
        const PDFObjectReference* reference = field->PeekReference();
        if (reference && reference->GetNumber() == number) m_CalculationOrder.push_back(field);
        else FillCalculationOrder(field, number);
      }
    }
  }
}

AcroForm::~AcroForm() = default;

PDFFile* AcroForm::GetPdfFile() const { return m_DefaultResources ? m_DefaultResources->GetPdfFile() : nullptr; }

// Maps the PDF field type name to its class. Null covers a missing type, a value that is not a
// name, and an unknown name alike; LoadField answers all three with a plain FormField.
std::shared_ptr<FormField> AcroForm::CreateOfType(const PDFObject* type, FormField* parent, AcroForm* form) {
  if (!type || type->GetType() != PDF_Obj_Name) return nullptr;
  const std::string& name = static_cast<const PDFObjectName*>(type)->GetName();
  if (name == "Btn") return std::make_shared<ButtonFormField>(parent, form);
  if (name == "Tx") return std::make_shared<TextFormField>(parent, form);
  if (name == "Ch") return std::make_shared<ChoiceFormField>(parent, form);
  if (name == "Sig") return std::make_shared<SignatureFormField>(parent, form);
  return nullptr;
}

// Builds the object from FT first and then lets it load itself, as the class cannot change
// afterwards. FT is looked up in this dictionary alone, without a parent. The result is not yet
// part of the form: the caller has to add it to m_Fields. Null means that the reference did not
// lead to a dictionary.
std::shared_ptr<FormField> AcroForm::LoadField(const PDFObjectReference& reference, Repository& repository) {
  PDFFile* file = repository.GetPdfFile();
  if (!file) return nullptr;
  const PDFObject* object = file->GetObjByRef(reference);
  if (!object || object->GetType() != PDF_Obj_Dict) return nullptr;
  const auto& dict = *static_cast<const PDFObjectDict*>(object);
  // A field whose FT names no kind (a string, a number, an unknown name)
  // stays in the tree as a field of no kind: dropped, the next save would
  // leave it out of Fields.
  std::shared_ptr<FormField> field = CreateOfType(Direct(*file, dict.Find("FT")), nullptr, this);
  if (!field) field = std::make_shared<FormField>(nullptr, this);
  field->Load(reference, m_Root);
  return field;
}

// Searches below one field for an object number. A child that matches is appended and its own kids
// are not visited; other children are searched in turn. The given field itself is not compared, so
// the constructor tests each top field before calling this.
void AcroForm::FillCalculationOrder(const std::shared_ptr<FormField>& field, unsigned objectNumber) {
  for (const auto& child : field->GetKids()) {
    const PDFObjectReference* reference = child->PeekReference();
    if (reference && reference->GetNumber() == objectNumber) m_CalculationOrder.push_back(child);
    else FillCalculationOrder(child, objectNumber);
  }
}

std::shared_ptr<FormField> AcroForm::FirstField() const { return m_Fields.empty() ? nullptr : m_Fields.front(); }

// Steps through m_Fields without entering kids. The last field and a field not in the list both
// give null, so a loop from FirstField ends in either case. The position is looked up again at
// each step, so the list may grow between calls.
std::shared_ptr<FormField> AcroForm::NextField(const std::shared_ptr<FormField>& field) const {
  const auto it = std::find(m_Fields.begin(), m_Fields.end(), field);
  if (it == m_Fields.end() || it + 1 == m_Fields.end()) return nullptr;
  return *(it + 1);
}

void AcroForm::InsertField(std::shared_ptr<FormField> field) {
  if (field) m_Fields.push_back(std::move(field));
}

// Matches by pointer and looks at m_Fields alone; a field below another is reported as not found.
// The calculation order holds its own pointer to the field and is not touched here, so
// RemoveCalculatedField is a separate call.
bool AcroForm::RemoveField(const std::shared_ptr<FormField>& field) {
  const auto it = std::find(m_Fields.begin(), m_Fields.end(), field);
  if (it == m_Fields.end()) return false;
  m_Fields.erase(it);
  return true;
}

// Finds the field for an object, or else the nearest ancestor that the tree knows. For widget 20
// with parent 15 and grandparent 9, where only 9 is in the tree, the loop looks for 20, then 15,
// then 9 and returns the field of 9. A parent chain 8, 9, 8 stops when 8 cannot be inserted into
// the set a second time.
std::shared_ptr<FormField> AcroForm::FindField(const PDFObjectReference* reference) {
  if (!reference) return nullptr;
  // A widget's /Parent chain leads to its field through levels the tree
  // skipped; a chain that comes back on itself ends.
  std::set<unsigned> seen;
  const PDFObjectReference* current = reference;
  std::unique_ptr<PDFObjectReference> parent;
  while (current && seen.insert(current->GetNumber()).second) {
    for (const auto& field : m_Fields) {
      const PDFObjectReference* own = field->GetReference();
      if (own && own->GetNumber() == current->GetNumber()) return field;
      if (auto found = field->FindField(current)) return found;
    }
    PDFFile* file = GetPdfFile();
    const PDFObject* object = file ? file->GetObjByRef(*current) : nullptr;
    if (!object || object->GetType() != PDF_Obj_Dict) return nullptr;
    const PDFObject* up = static_cast<const PDFObjectDict*>(object)->Find("Parent");
    if (!up || up->GetType() != PDF_Obj_Reference) return nullptr;
    // The parent reference is copied so that it stays valid through the next round. Assigning
    // frees the copy that current may still point to, so current has to be set again straight
    // after.
    parent = std::make_unique<PDFObjectReference>(*static_cast<const PDFObjectReference*>(up));
    current = parent.get();
  }
  return nullptr;
}

// Walks a dotted name one component at a time. For "a.b.c", "a" is matched against m_Fields, then
// "b" is cut from index 2 with length 1 and "c" from index 4 to the end. Without a dot the whole
// string is the first component. If several top fields share a name, the last one is taken. A
// component that is not found makes the candidate null and ends the walk.
std::shared_ptr<FormField> AcroForm::FindField(const std::wstring& fullName) const {
  size_t dot = fullName.find(L'.');
  const std::wstring first = fullName.substr(0, dot);
  std::shared_ptr<FormField> candidate;
  for (const auto& field : m_Fields)
    if (field->GetName() == first) candidate = field;
  while (candidate && dot != std::wstring::npos) {
    const size_t next = fullName.find(L'.', dot + 1);
    const std::wstring component =
        fullName.substr(dot + 1, next == std::wstring::npos ? std::wstring::npos : next - dot - 1);
    candidate = candidate->GetChild(component);
    dot = next;
  }
  return candidate;
}

// Counts up until the full name is free. If the counter stands at 0 and the file already has
// "Text1", the first call passes over it and returns "Text2". The counter belongs to the kind, not
// to the parent, so numbers run on across parents and are not given back when a field is removed.
// The test uses the full name, but the short one is returned, because the parent's part is not
// stored in the field's own name.
std::wstring AcroForm::NewName(Counter counter, const wchar_t* pattern, FormField* parent) {
  for (;;) {
    const uint32_t number = ++m_Counters[counter];
    const std::wstring name = pattern + std::to_wstring(number);
    const std::wstring full = parent ? parent->GetFullName() + L"." + name : name;
    if (!FindField(full)) return name;
  }
}

std::wstring AcroForm::GetNameForNewText(FormField* parent) { return NewName(kText, L"Text", parent); }
std::wstring AcroForm::GetNameForNewChoice(FormField* parent) { return NewName(kChoice, L"Choice", parent); }
std::wstring AcroForm::GetNameForNewButton(FormField* parent) { return NewName(kButton, L"Button", parent); }
// Print, submit and email buttons are plain ButtonFormFields to CreateOfType; here they have
// counters of their own, so each kind is numbered separately.
std::wstring AcroForm::GetNameForNewPrintButton(FormField* parent) { return NewName(kPrint, L"Print", parent); }
std::wstring AcroForm::GetNameForNewSubmitButton(FormField* parent) { return NewName(kSubmit, L"Submit", parent); }
std::wstring AcroForm::GetNameForNewEmailButton(FormField* parent) { return NewName(kEmail, L"Email", parent); }
std::wstring AcroForm::GetNameForNewSignature(FormField* parent) { return NewName(kSignature, L"Signature", parent); }

// Common end of the Create methods. A field with a parent is kept out of m_Fields, as Save would
// otherwise list it in Fields as a top-level field too.
std::shared_ptr<FormField> AcroForm::Created(std::shared_ptr<FormField> field, FormField* parent) {
  if (!parent) m_Fields.push_back(field);
  field->SetChanged(true);
  return field;
}

std::shared_ptr<FormField> AcroForm::CreateTextField(FormField* parent, unsigned flags) {
  return Created(std::make_shared<TextFormField>(parent, GetNameForNewText(parent), flags, this), parent);
}

std::shared_ptr<FormField> AcroForm::CreateChoiceField(FormField* parent, unsigned flags) {
  return Created(std::make_shared<ChoiceFormField>(parent, GetNameForNewChoice(parent), flags, this), parent);
}

std::shared_ptr<FormField> AcroForm::CreateButtonField(FormField* parent, unsigned flags) {
  return Created(std::make_shared<ButtonFormField>(parent, GetNameForNewButton(parent), flags, this), parent);
}

std::shared_ptr<FormField> AcroForm::CreatePrintButtonField(FormField* parent, unsigned flags) {
  return Created(std::make_shared<ButtonFormField>(parent, GetNameForNewPrintButton(parent), flags, this), parent);
}

std::shared_ptr<FormField> AcroForm::CreateSubmitButtonField(FormField* parent, unsigned flags) {
  return Created(std::make_shared<ButtonFormField>(parent, GetNameForNewSubmitButton(parent), flags, this), parent);
}

std::shared_ptr<FormField> AcroForm::CreateEmailButtonField(FormField* parent, unsigned flags) {
  return Created(std::make_shared<ButtonFormField>(parent, GetNameForNewEmailButton(parent), flags, this), parent);
}

std::shared_ptr<FormField> AcroForm::CreateSignatureField(FormField* parent) {
  return Created(std::make_shared<SignatureFormField>(parent, GetNameForNewSignature(parent), this), parent);
}

// Takes a field only if its calculate event has an action to run. The field goes to the end of the
// order without a look for an earlier entry, and RemoveCalculatedField takes out one entry per
// call.
void AcroForm::AddCalculatedField(const std::shared_ptr<FormField>& field) {
  if (!field) return;
  const auto& calculate = field->GetTriggerEvents()->m_Calculate;
  if (calculate && calculate->GetTopAction()) m_CalculationOrder.push_back(field);
}

void AcroForm::RemoveCalculatedField(const std::shared_ptr<FormField>& field) {
  const auto it = std::find(m_CalculationOrder.begin(), m_CalculationOrder.end(), field);
  if (it != m_CalculationOrder.end()) m_CalculationOrder.erase(it);
}

std::shared_ptr<FormField> AcroForm::GetCalculationOrderItem(const std::wstring& fullName) const {
  for (const auto& field : m_CalculationOrder)
    if (field && field->GetFullName() == fullName) return field;
  return nullptr;
}

// With include set, the listed fields are selected; without it, all the others. An empty list
// therefore selects nothing with include and everything without it. A description by reference
// matches on object number, and a null reference on either side matches nothing.
bool AcroForm::Selected(const std::shared_ptr<FormField>& field, const std::vector<FieldDesc>& fields,
                        bool include) const {
  bool listed = false;
  for (const auto& desc : fields) {
    if (desc.byName) {
      listed = field->GetFullName() == desc.name;
    } else {
      const PDFObjectReference* own = field->GetReference();
      listed = desc.reference && own && own->GetNumber() == desc.reference->GetNumber();
    }
    if (listed) break;
  }
  return listed == include;
}

void AcroForm::Reset(const std::vector<FieldDesc>& fields, bool include) {
  for (const auto& field : m_Fields)
    if (Selected(field, fields, include)) field->Reset();
}

std::string AcroForm::ExportHTML(const std::vector<FieldDesc>& fields, bool include) const {
  std::string out;
  for (const auto& field : m_Fields)
    if (Selected(field, fields, include) && !ExportFieldHTML(out, field)) return std::string();
  return out;
}

bool AcroForm::ExportFieldHTML(std::string& out, const std::shared_ptr<FormField>& field) const {
  if (field->GetFlags() & FormField::kNoExport) return true;
  if (!field->GetKids().empty()) {
    for (const auto& child : field->GetKids())
      if (!ExportFieldHTML(out, child)) return false;
    return true;
  }
  if (field->GetType() == FormField::Signature) return true;
  return !(field->GetValue().empty() && (field->GetFlags() & FormField::kRequired));
}

// Gives the widget object that belongs to an annotation dictionary met on a page. Without a
// reference there is nothing to look up, so such an annotation is not bound.
std::shared_ptr<Annotation> AcroForm::BindWidget(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!reference) return nullptr;
  std::shared_ptr<FormField> field = FindField(reference);
  // A widget that carries its own field but that the Fields tree does not
  // reach is a field of its own, also where a top-level field has the same
  // name: joined to that field, its save would split it into a new field and
  // new widgets and lose the entries of its own dictionary. It joins the form
  // only when the file has one: a document without /AcroForm gets none from
  // its pages.
  if (!field && dict.Find("FT") && m_Loaded) {
    field = LoadField(*reference, m_Repository);
    // Joining the form here lets a later call for the same object find this field instead of
    // loading it again.
    if (field) InsertField(field);
  }
  if (field) {
    // The field may have loaded this widget already, so it is asked first; a second object for the
    // same annotation would split later changes between the two.
    if (auto widget = field->GetWidget(reference)) return widget;
    PDFObjectReference copy(*reference);
    return field->LoadWidget(dict, &copy, m_Root);
  }
  // A widget of no field stays as read and is drawn from its appearance.
  return nullptr;
}

// Collected anew on each call, so adding or removing fields leaves no stale list behind. The
// pointers are shared with the tree, and changes made through them reach the form's own fields.
std::vector<std::shared_ptr<SignatureFormField>> AcroForm::GetSignatureFields() const {
  std::vector<std::shared_ptr<SignatureFormField>> out;
  for (const auto& field : m_Fields) CollectSignatures(field, out);
  return out;
}

bool AcroForm::HasSignedSignatures() const {
  for (const auto& field : GetSignatureFields())
    if (!field->Empty() || field->HoldsSignature()) return true;
  return false;
}

// Uses the same three conditions as SaveSignatures. They have to change together, or this would
// announce work that SaveSignatures passes over, or the reverse.
bool AcroForm::NeedSaveSignatures() const {
  for (const auto& field : GetSignatureFields())
    if (field->Empty() && field->HasCertificate() && !field->IsSignedInFile()) return true;
  return false;
}

// Stops at the first field that fails; those handled before it are not undone. With nothing to
// sign the result is true.
bool AcroForm::SaveSignatures(CCore_File& file, bool copy) {
  for (const auto& field : GetSignatureFields())
    if (field->Empty() && field->HasCertificate() && !field->IsSignedInFile())
      if (!field->SaveSignature(file, copy)) return false;
  return true;
}

bool AcroForm::SignatureOverflowed() const {
  for (const auto& field : GetSignatureFields())
    if (field->Overflowed()) return true;
  return false;
}

void AcroForm::ValidateSignatures(CCore_File& file) {
  for (const auto& field : GetSignatureFields()) field->Validate(file);
}

void AcroForm::NotifyWidgetValueChanged(const std::shared_ptr<Annotation>& widget) {
  if (m_WidgetValueHandler) m_WidgetValueHandler(widget);
}

// Returns a new object that the caller owns, or null when there are no resources to write. As an
// example, if the file's Font group holds Helv and the new one holds Helv and F1, the result has
// the file's Helv plus F1.
PDFObject* AcroForm::SaveResources(ISaveContext* context) const {
  std::unique_ptr<PDFObjectDict> saved(m_DefaultResources ? m_DefaultResources->Save(context) : nullptr);
  const PDFObject* loaded = m_Loaded ? m_Loaded->Find("DR") : nullptr;
  // With no new resources the DR entry goes back as it stood in the form dictionary, not as the
  // resolved copy in m_LoadedResources.
  if (!saved || saved->Count() == 0) return loaded ? loaded->Clone() : nullptr;
  if (!m_LoadedResources) return saved.release();
  // The fonts of untouched appearance strings stay: what was read is the
  // base, the new resources join it under names it does not use.
  auto* merged = static_cast<PDFObjectDict*>(m_LoadedResources->Clone());
  PDFFile* file = GetPdfFile();
  for (const auto& [group, value] : saved->Entries()) {
    if (!value) continue;
    PDFObject* existing = merged->Find(group);
    const PDFObject* existingDirect = existing && file ? existing->GetDirectObj(*file) : existing;
    // Two groups can be joined only if both are dictionaries. Otherwise the group that was read
    // wins, and the new one is used only where the file had none.
    if (!existingDirect || existingDirect->GetType() != PDF_Obj_Dict || value->GetType() != PDF_Obj_Dict) {
      if (!existing) merged->Put(group, *value);
      continue;
    }
    // A clone, because the group may be a separate object of the file that other dictionaries
    // refer to. It also has to be made before the old entry is deleted below, since existingDirect
    // may point at that very entry.
    auto* combined = static_cast<PDFObjectDict*>(existingDirect->Clone());
    for (const auto& [name, resource] : static_cast<const PDFObjectDict*>(value)->Entries())
      if (resource && !combined->Find(name)) combined->Put(name, *resource);
    // Put_Opt would leave the group it replaces behind.
    delete merged->Remove(group.c_str());
    merged->Put_Opt(group, combined);
  }
  return merged;
}

// Writes the form as a new indirect object and returns a reference that the caller owns. Null
// means that no form is to be written: the file had none, and no field is left to list, which
// includes an empty m_Fields.
PDFObjectReference* AcroForm::Save(ISaveContext* context) {
  // A form that was in the file is written also without fields: leaving the
  // catalog's entry would bring back the fields that were removed.
  const bool none = std::all_of(m_Fields.begin(), m_Fields.end(),
                                [](const auto& field) { return field->IsLeftWithoutWidgets(); });
  if (none && !m_Loaded) return nullptr;
  PDFFile* file = &m_Root.GetPdfFile();
  auto* dict = new PDFObjectDict();
  if (PDFObject* dr = SaveResources(context)) dict->Put_Opt("DR", dr);
  auto* fields = new PDFObjectArray();
  for (const auto& field : m_Fields)
    if (!field->IsLeftWithoutWidgets())
      if (PDFObjectReference* saved = field->Save()) fields->Add(*saved);
  // A field with a certificate overrides the flags that were read, and the member keeps the new
  // value after the save. Without one, the flags from the file are written back.
  for (const auto& signature : GetSignatureFields())
    if (signature->HasCertificate()) m_SigFlags = kSigFlagsSigned;
  dict->Put_Opt("Fields", fields);
  // Here and for the entries below, a value equal to the PDF default (false, 0, empty) is left out
  // rather than written.
  if (m_NeedAppearances) dict->Put_Opt("NeedAppearances", new PDFObjectBool(true));
  if (m_SigFlags != 0) dict->Put_Opt("SigFlags", new PDFObjectInt(m_SigFlags));
  if (!m_CalculationOrder.empty()) {
    auto* co = new PDFObjectArray();
    for (const auto& field : m_CalculationOrder)
      if (field && !field->IsLeftWithoutWidgets())
        if (PDFObjectReference* reference = field->GetReference()) co->Add(*reference);
    dict->Put_Opt("CO", co);
  }
  if (!m_DefaultAppearance.empty()) dict->Put_Opt("DA", new PDFObjectLiteral(m_DefaultAppearance));
  if (m_Quadding != 0) dict->Put_Opt("Q", new PDFObjectInt(m_Quadding));
  if (m_Loaded) {
    // The XFA part describes the form as read: it stays while no value
    // changed and goes once one did.
    if (!m_ValueChanged)
      if (const PDFObject* xfa = m_Loaded->Find("XFA")) dict->Put("XFA", *xfa);
    // Carries over the entries the form does not interpret. Taken keys are skipped even when
    // absent from the new dictionary, since absence is then meant: a NeedAppearances read as true
    // and since set to false would otherwise return from the old copy. The same holds for an XFA
    // part dropped after a value changed.
    for (const auto& [key, value] : m_Loaded->Entries()) {
      if (!value || dict->Find(key)) continue;
      bool taken = false;
      for (const char* k : kTakenKeys) taken = taken || key == k;
      if (!taken) dict->Put(key, *value);
    }
  }
  const auto reference = file->AddIndirectObject(dict);
  return new PDFObjectReference(*reference);
}

}  // namespace Core
