// The interactive form through the forms table: top-level fields, the field
// tree, names, flags, values, defaults, options and field actions, new
// fields, the calculation order, resets and the field lists of reset-form
// actions.
//
// A field handle reaches its field while the document lives; once it is
// gone every call on the handle answers 2, since the field reads the
// document's form and file.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "document-structure/PDFAction.h"
#include "forms/FieldKinds.h"
#include "forms/WidgetAnnotation.h"
#include "hft/AnnotSupport.h"
#include "hft/CallSupport.h"
#include "hft/FieldSupport.h"
#include "hft/Functions.h"
#include "util/TextConversion.h"

using DazedIver::CopyOut;
using DazedIver::DocHold;
using DazedIver::WideArgument;
using DazedIver::annots::Guarded;
using namespace DazedIver::fields;

namespace {

// What an atom call answers for a name the atom table does not take.
constexpr int32_t kNotInterned = -1;

// The atoms of the four kinds, made once when the forms table is built.
std::array<uint32_t, 5> g_KindAtoms = {SL::kNoAtom, SL::kNoAtom, SL::kNoAtom, SL::kNoAtom, SL::kNoAtom};

// Runs f(form) for a document that has a form: 3 for a null document, 2
// without a form.
template <class F>
int32_t WithForm(const char* what, _PDDocRec* doc, F f) {
  if (!doc) return PDResultInvalidArgument;
  return Guarded(what, [&]() -> int32_t {
    const auto form = FormOf(*doc);
    if (!form) return PDResultMissingObject;
    return f(*form);
  });
}

// As WithField, for fields of the model class T only: another kind answers
// 0x2000A before anything is read.
template <class T, class F>
int32_t WithKind(const char* what, _AFPDFieldRec* handle, unsigned kind, F f) {
  return WithField(what, handle, [&](const FieldReach& r) -> int32_t {
    auto* typed = dynamic_cast<T*>(&r.field);
    if (!typed || r.field.GetType() != kind) return PDResultWrongKind;
    return f(*typed, r);
  });
}

// A text argument with a length: 3 for a null pointer with a length.
bool BadText(const wchar_t* text, uint32_t length) { return !text && length != 0; }

// A getter's buffer: 3 for a null size, and for a null buffer with room.
bool BadBuffer(const wchar_t* buffer, uint32_t capacity, const uint32_t* size) {
  return !size || (!buffer && capacity != 0);
}

int32_t CopyText(const std::wstring& text, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  return CopyOut(text, buffer, capacity, size);
}

// Copies a name; a null buffer with enough room answers `nullAnswer`.
int32_t CopyName(const std::wstring& text, wchar_t* buffer, uint32_t capacity, uint32_t* size, int32_t nullAnswer) {
  *size = uint32_t(text.size());
  if (capacity < text.size()) return PDResultBufferTooSmall;
  if (!buffer) return nullAnswer;
  std::copy(text.begin(), text.end(), buffer);
  return PDResultOK;
}

// The widgets of the field, each dropped, marked and rebuilt in turn.
void RefreshWidgets(Core::FormField& field, bool updateValues) {
  const auto widgets = field.GetWidgets();
  for (const auto& widget : widgets) {
    if (!widget) continue;
    if (updateValues) widget->UpdateValue();
    widget->UpdateAppearance();
  }
}

int32_t ChildOut(const std::shared_ptr<Core::FormField>& child, const FieldReach& r, _AFPDFieldRec** out) {
  *out = NewFieldHandle(child, r.doc);
  return PDResultOK;
}

// ------------------------------------------------------------ action slots

using Slot = std::shared_ptr<Core::PDFActionTree> Core::FieldEvents::*;
constexpr Slot kModify = &Core::FieldEvents::m_Modify;
constexpr Slot kFormat = &Core::FieldEvents::m_Format;
constexpr Slot kValidate = &Core::FieldEvents::m_Validate;
constexpr Slot kCalculate = &Core::FieldEvents::m_Calculate;

int32_t SetSlot(const char* what, _AFPDFieldRec* handle, _PDActionRec* action, Slot slot) {
  if (action && (!action->tree || !action->node)) return PDResultInvalidArgument;
  return WithField(what, handle, [&](const FieldReach& r) -> int32_t {
    if (action) {
      const Core::PDFActionTree::Node* node = action->node;
      if (node == action->tree->GetTree().GetRoot()) node = node->first;
      if (!node || !node->value || node->value->GetType() != Core::PDFAction::JavaScript) return PDResultWrongKind;
    }
    r.field.GetTriggerEvents()->*slot = action ? action->tree : nullptr;
    r.Edited();
    return PDResultOK;
  });
}

int32_t GetSlot(const char* what, _AFPDFieldRec* handle, _PDActionRec** out, Slot slot) {
  if (!out) return PDResultInvalidArgument;
  return WithField(what, handle, [&](const FieldReach& r) -> int32_t {
    const auto& tree = r.field.GetTriggerEvents()->*slot;
    *out = tree && tree->GetTopAction() ? new _PDActionRec(tree, r.doc->life) : nullptr;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ creation

template <class Make>
int32_t Create(const char* what, _PDDocRec* doc, _AFPDFieldRec* parent, _AFPDFieldRec** out, Make make) {
  if (!doc || !out) return PDResultInvalidArgument;
  if (parent && !parent->field) return PDResultInvalidArgument;
  return Guarded(what, [&]() -> int32_t {
    // A file without /AcroForm has an empty form, and the first field is
    // made there; a form that stays empty is not written back. Only a
    // catalog entry that is no dictionary leaves the document without one.
    const auto form = doc->GetAcroForm();
    if (!form) return PDResultMissingObject;
    auto field = make(*form, parent ? parent->field.get() : nullptr);
    if (!field) return PDResultFailed;
    // The model records the parent, but only the parent's Kids make the
    // tree that walks and saves follow.
    if (parent) parent->field->AddChild(field);
    doc->modified = true;
    *out = NewFieldHandle(std::move(field), doc);
    return PDResultOK;
  });
}

// The action of a reset-form action handle: 2 when it holds none, 0x2000A
// for another type.
template <class F>
int32_t WithResetForm(const char* what, _PDActionRec* action, F f) {
  if (!action) return PDResultInvalidArgument;
  if (!action->tree || !action->node || action->node == action->tree->GetTree().GetRoot() || !action->node->value)
    return PDResultMissingObject;
  DocHold hold(action->life);
  if (!hold) return PDResultMissingObject;
  auto* reset = dynamic_cast<Core::PDFActionResetForm*>(action->node->value.get());
  if (!reset || reset->GetType() != Core::PDFAction::ResetForm) return PDResultWrongKind;
  return Guarded(what, [&] { return f(*reset); });
}

}  // namespace

namespace DazedIver::fields {

void InternKindAtoms() {
  static constexpr std::array<const char*, 5> kNames = {nullptr, "Btn", "Tx", "Ch", "Sig"};
  for (size_t i = 1; i < kNames.size(); ++i) SLGetAtomFromString(kNames[i], &g_KindAtoms[i]);
}

}  // namespace DazedIver::fields

// ------------------------------------------------------------ the document's fields

extern "C" int32_t PDDocGetNumAFFields(_PDDocRec* doc, int32_t* count) {
  if (!doc || !count) return PDResultInvalidArgument;
  return Guarded("PDDocGetNumAFFields", [&]() -> int32_t {
    const auto form = FormOf(*doc);
    *count = form ? form->GetFieldsCount() : 0;
    return PDResultOK;
  });
}

extern "C" int32_t PDDocGetAFField(_PDDocRec* doc, int32_t index, _AFPDFieldRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithForm("PDDocGetAFField", doc, [&](Core::AcroForm& form) -> int32_t {
    if (index < 0 || index >= form.GetFieldsCount()) return PDResultIndexOutOfRange;
    *out = NewFieldHandle(form.GetField(index), doc);
    return PDResultOK;
  });
}

extern "C" int32_t PDDocFindAFField(_PDDocRec* doc, const wchar_t* name, _AFPDFieldRec** out) {
  if (!name || !out) return PDResultInvalidArgument;
  return WithForm("PDDocFindAFField", doc, [&](Core::AcroForm& form) -> int32_t {
    *out = NewFieldHandle(form.FindField(std::wstring(name)), doc);
    return PDResultOK;
  });
}

extern "C" int32_t PDDocRemoveAFField(_PDDocRec* doc, _AFPDFieldRec* field) {
  if (!doc || !field || !field->field) return PDResultMissingObject;
  return WithForm("PDDocRemoveAFField", doc, [&](Core::AcroForm& form) -> int32_t {
    if (!form.RemoveField(field->field)) return PDResultNotFound;
    doc->modified = true;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ tree, names, flags

extern "C" int32_t AFPDFieldGetType(_AFPDFieldRec* handle, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetType", handle, [&](const FieldReach& r) -> int32_t {
    const unsigned kind = r.field.GetType();
    if (kind < Core::FormField::Button || kind > Core::FormField::Signature) return PDResultOK;
    // A table built before the atom service answered made none.
    if (g_KindAtoms[kind] == SL::kNoAtom) InternKindAtoms();
    *atom = g_KindAtoms[kind];
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldIsTerminal(_AFPDFieldRec* handle, uint8_t* terminal) {
  if (!terminal) return PDResultInvalidArgument;
  return WithField("AFPDFieldIsTerminal", handle, [&](const FieldReach& r) -> int32_t {
    *terminal = r.field.GetKids().empty() ? 1 : 0;
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldGetNumChildren(_AFPDFieldRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetNumChildren", handle, [&](const FieldReach& r) -> int32_t {
    *count = int32_t(r.field.GetKids().size());
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldGetChildByIndex(_AFPDFieldRec* handle, int32_t index, _AFPDFieldRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetChildByIndex", handle, [&](const FieldReach& r) -> int32_t {
    const auto& kids = r.field.GetKids();
    if (index < 0 || size_t(index) >= kids.size()) return PDResultIndexOutOfRange;
    return ChildOut(kids[size_t(index)], r, out);
  });
}

extern "C" int32_t AFPDFieldGetChildByName(_AFPDFieldRec* handle, const wchar_t* name, uint32_t length,
                                           _AFPDFieldRec** out) {
  if (!out || BadText(name, length)) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetChildByName", handle, [&](const FieldReach& r) -> int32_t {
    return ChildOut(r.field.GetChild(WideArgument(name, length)), r, out);
  });
}

extern "C" int32_t AFPDFieldAppendChild(_AFPDFieldRec* handle, _AFPDFieldRec* child) {
  if (!child || !child->field) return PDResultInvalidArgument;
  return WithField("AFPDFieldAppendChild", handle, [&](const FieldReach& r) -> int32_t {
    // A field under itself or under one of its descendants would make every
    // walk of the tree endless.
    if (Reaches(*child->field, r.field)) return PDResultInvalidArgument;
    r.field.AddChild(child->field);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldRemoveChild(_AFPDFieldRec* handle, _AFPDFieldRec* child) {
  if (!child || !child->field) return PDResultInvalidArgument;
  return WithField("AFPDFieldRemoveChild", handle, [&](const FieldReach& r) -> int32_t {
    if (!r.field.RemoveChild(child->field)) return PDResultNotFound;
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldGetNumWidgets(_AFPDFieldRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetNumWidgets", handle, [&](const FieldReach& r) -> int32_t {
    *count = int32_t(r.field.GetWidgets().size());
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldGetWidget(_AFPDFieldRec* handle, int32_t index, _PDAnnotRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetWidget", handle, [&](const FieldReach& r) -> int32_t {
    const auto& widgets = r.field.GetWidgets();
    if (index < 0 || size_t(index) >= widgets.size()) return PDResultIndexOutOfRange;
    const auto& widget = widgets[size_t(index)];
    *out = widget ? new _PDAnnotRec(widget, r.doc->life) : nullptr;
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldAppendWidget(_AFPDFieldRec* handle, _PDAnnotRec* annot) {
  if (!annot || !annot->annotation) return PDResultInvalidArgument;
  return WithField("AFPDFieldAppendWidget", handle, [&](const FieldReach& r) -> int32_t {
    auto widget = std::dynamic_pointer_cast<Core::WidgetAnnotation>(annot->annotation);
    if (!widget) return PDResultWrongKind;
    r.field.AddWidget(widget);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldRemoveWidget(_AFPDFieldRec* handle, _PDAnnotRec* annot) {
  if (!annot || !annot->annotation) return PDResultInvalidArgument;
  return WithField("AFPDFieldRemoveWidget", handle, [&](const FieldReach& r) -> int32_t {
    auto widget = std::dynamic_pointer_cast<Core::WidgetAnnotation>(annot->annotation);
    if (!widget) return PDResultWrongKind;
    r.field.RemoveWidget(widget);
    r.Edited();
    return PDResultOK;
  });
}

namespace {

using NameSetter = void (Core::FormField::*)(const std::wstring&);
using NameGetter = const std::wstring& (Core::FormField::*)() const;

int32_t SetName(const char* what, _AFPDFieldRec* handle, const wchar_t* text, uint32_t length, NameSetter set) {
  if (!text || length == 0) return PDResultInvalidArgument;
  return WithField(what, handle, [&](const FieldReach& r) -> int32_t {
    (r.field.*set)(std::wstring(text, length));
    r.Edited();
    return PDResultOK;
  });
}

int32_t GetName(const char* what, _AFPDFieldRec* handle, wchar_t* buffer, uint32_t capacity, uint32_t* size,
                NameGetter get, int32_t nullAnswer) {
  if (!size) return PDResultInvalidArgument;
  return WithField(what, handle, [&](const FieldReach& r) -> int32_t {
    return CopyName((r.field.*get)(), buffer, capacity, size, nullAnswer);
  });
}

}  // namespace

extern "C" int32_t AFPDFieldSetName(_AFPDFieldRec* h, const wchar_t* text, uint32_t length) {
  return SetName("AFPDFieldSetName", h, text, length, &Core::FormField::SetName);
}
extern "C" int32_t AFPDFieldSetUIName(_AFPDFieldRec* h, const wchar_t* text, uint32_t length) {
  return SetName("AFPDFieldSetUIName", h, text, length, &Core::FormField::SetUIName);
}
extern "C" int32_t AFPDFieldSetMappingName(_AFPDFieldRec* h, const wchar_t* text, uint32_t length) {
  return SetName("AFPDFieldSetMappingName", h, text, length, &Core::FormField::SetSubmitName);
}
extern "C" int32_t AFPDFieldGetName(_AFPDFieldRec* h, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  return GetName("AFPDFieldGetName", h, buffer, capacity, size, &Core::FormField::GetName, PDResultInvalidArgument);
}
extern "C" int32_t AFPDFieldGetUIName(_AFPDFieldRec* h, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  return GetName("AFPDFieldGetUIName", h, buffer, capacity, size, &Core::FormField::GetUIName,
                 PDResultBufferTooSmall);
}
extern "C" int32_t AFPDFieldGetMappingName(_AFPDFieldRec* h, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  return GetName("AFPDFieldGetMappingName", h, buffer, capacity, size, &Core::FormField::GetSubmitName,
                 PDResultInvalidArgument);
}

extern "C" int32_t AFPDFieldGetFlags(_AFPDFieldRec* handle, uint32_t* flags) {
  if (!flags) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetFlags", handle, [&](const FieldReach& r) -> int32_t {
    *flags = r.field.GetFlags();
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldSetFlags(_AFPDFieldRec* handle, uint32_t flags) {
  return WithField("AFPDFieldSetFlags", handle, [&](const FieldReach& r) -> int32_t {
    r.field.SetFlags(flags);
    r.Edited();
    RefreshWidgets(r.field, false);
    return PDResultOK;
  });
}

// ------------------------------------------------------------ values and actions

extern "C" int32_t AFPDFieldGetValue(_AFPDFieldRec* handle, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  if (BadBuffer(buffer, capacity, size)) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetValue", handle, [&](const FieldReach& r) -> int32_t {
    if (r.field.GetType() == Core::FormField::Signature) return PDResultWrongKind;
    return CopyText(r.field.GetValue(), buffer, capacity, size);
  });
}

extern "C" int32_t AFPDFieldGetExportValue(_AFPDFieldRec* handle, wchar_t* buffer, uint32_t capacity,
                                           uint32_t* size) {
  if (BadBuffer(buffer, capacity, size)) return PDResultInvalidArgument;
  return WithField("AFPDFieldGetExportValue", handle, [&](const FieldReach& r) -> int32_t {
    return CopyText(r.field.GetValue(), buffer, capacity, size);
  });
}

extern "C" int32_t AFPDFieldSetValue(_AFPDFieldRec* handle, const wchar_t* text, uint32_t length,
                                     _PDAnnotRec* from) {
  if (BadText(text, length)) return PDResultInvalidArgument;
  return WithField("AFPDFieldSetValue", handle, [&](const FieldReach& r) -> int32_t {
    if (r.field.GetType() == Core::FormField::Signature) return PDResultWrongKind;
    std::shared_ptr<Core::WidgetAnnotation> widget;
    if (from) {
      widget = std::dynamic_pointer_cast<Core::WidgetAnnotation>(from->annotation);
      if (!widget || widget->GetParent().get() != &r.field) return PDResultWrongKind;
    }
    if (r.field.GetType() == Core::FormField::None) return PDResultOK;
    r.field.Commit(WideArgument(text, length), widget);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldUpdateWidgets(_AFPDFieldRec* handle) {
  return WithField("AFPDFieldUpdateWidgets", handle, [&](const FieldReach& r) -> int32_t {
    RefreshWidgets(r.field, true);
    r.doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t AFPDFieldSetModifyAction(_AFPDFieldRec* h, _PDActionRec* a) {
  return SetSlot("AFPDFieldSetModifyAction", h, a, kModify);
}
extern "C" int32_t AFPDFieldGetModifyAction(_AFPDFieldRec* h, _PDActionRec** out) {
  return GetSlot("AFPDFieldGetModifyAction", h, out, kModify);
}
extern "C" int32_t AFPDFieldSetFormatAction(_AFPDFieldRec* h, _PDActionRec* a) {
  return SetSlot("AFPDFieldSetFormatAction", h, a, kFormat);
}
extern "C" int32_t AFPDFieldGetFormatAction(_AFPDFieldRec* h, _PDActionRec** out) {
  return GetSlot("AFPDFieldGetFormatAction", h, out, kFormat);
}
extern "C" int32_t AFPDFieldSetValidateAction(_AFPDFieldRec* h, _PDActionRec* a) {
  return SetSlot("AFPDFieldSetValidateAction", h, a, kValidate);
}
extern "C" int32_t AFPDFieldGetValidateAction(_AFPDFieldRec* h, _PDActionRec** out) {
  return GetSlot("AFPDFieldGetValidateAction", h, out, kValidate);
}
extern "C" int32_t AFPDFieldSetCalculateAction(_AFPDFieldRec* h, _PDActionRec* a) {
  return SetSlot("AFPDFieldSetCalculateAction", h, a, kCalculate);
}
extern "C" int32_t AFPDFieldGetCalculateAction(_AFPDFieldRec* h, _PDActionRec** out) {
  return GetSlot("AFPDFieldGetCalculateAction", h, out, kCalculate);
}

// ------------------------------------------------------------ new fields

extern "C" int32_t AFPDCreateButtonField(_PDDocRec* doc, _AFPDFieldRec* parent, uint32_t flags,
                                         _AFPDFieldRec** out) {
  return Create("AFPDCreateButtonField", doc, parent, out,
                [&](Core::AcroForm& f, Core::FormField* p) { return f.CreateButtonField(p, flags); });
}
extern "C" int32_t AFPDCreateTextField(_PDDocRec* doc, _AFPDFieldRec* parent, uint32_t flags, _AFPDFieldRec** out) {
  return Create("AFPDCreateTextField", doc, parent, out,
                [&](Core::AcroForm& f, Core::FormField* p) { return f.CreateTextField(p, flags); });
}
extern "C" int32_t AFPDCreateChoiceField(_PDDocRec* doc, _AFPDFieldRec* parent, uint32_t flags,
                                         _AFPDFieldRec** out) {
  return Create("AFPDCreateChoiceField", doc, parent, out,
                [&](Core::AcroForm& f, Core::FormField* p) { return f.CreateChoiceField(p, flags); });
}
extern "C" int32_t AFPDCreateSignField(_PDDocRec* doc, _AFPDFieldRec* parent, void*, _AFPDFieldRec** out) {
  return Create("AFPDCreateSignField", doc, parent, out,
                [&](Core::AcroForm& f, Core::FormField* p) { return f.CreateSignatureField(p); });
}

// ------------------------------------------------------------ kinds

extern "C" int32_t AFPDButtonFieldGetDefaultValue(_AFPDFieldRec* handle, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithKind<Core::ButtonFormField>(
      "AFPDButtonFieldGetDefaultValue", handle, Core::FormField::Button,
      [&](Core::ButtonFormField& button, const FieldReach&) -> int32_t {
        // The state name's own bytes: a name that is not UTF-8 round-trips.
        const std::string& name = button.GetDefaultValueName();
        if (name.empty()) {
          *atom = SL::kNoAtom;
          return PDResultOK;
        }
        return SLGetAtomFromString(name.c_str(), atom) == 0 ? PDResultOK : kNotInterned;
      });
}

extern "C" int32_t AFPDButtonFieldSetDefaultValue(_AFPDFieldRec* handle, uint32_t atom) {
  return WithKind<Core::ButtonFormField>(
      "AFPDButtonFieldSetDefaultValue", handle, Core::FormField::Button,
      [&](Core::ButtonFormField& button, const FieldReach& r) -> int32_t {
        button.SetDefaultValue(MultiByteToWideCharWrapper(DazedIver::annots::NameOfAtom(atom)));
        r.Edited();
        return PDResultOK;
      });
}

namespace {

template <class F>
int32_t WithVariableText(const char* what, _AFPDFieldRec* handle, unsigned kind, F f) {
  return WithKind<Core::VariableTextFormField>(what, handle, kind, f);
}

int32_t GetDefault(const char* what, _AFPDFieldRec* handle, unsigned kind, wchar_t* buffer, uint32_t capacity,
                   uint32_t* size) {
  if (BadBuffer(buffer, capacity, size)) return PDResultInvalidArgument;
  return WithVariableText(what, handle, kind, [&](Core::VariableTextFormField& f, const FieldReach&) {
    return CopyText(f.GetDefaultValue(), buffer, capacity, size);
  });
}

int32_t SetDefault(const char* what, _AFPDFieldRec* handle, unsigned kind, const wchar_t* text, uint32_t length) {
  if (BadText(text, length)) return PDResultInvalidArgument;
  return WithVariableText(what, handle, kind, [&](Core::VariableTextFormField& f, const FieldReach& r) {
    f.SetDefaultValue(WideArgument(text, length));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

int32_t SetQuadding(const char* what, _AFPDFieldRec* handle, unsigned kind, int32_t quadding) {
  return WithVariableText(what, handle, kind, [&](Core::VariableTextFormField& f, const FieldReach& r) {
    f.SetQuadding(Core::VariableText::Quadding(quadding));
    r.Edited();
    RefreshWidgets(f, false);
    return int32_t(PDResultOK);
  });
}

int32_t GetQuadding(const char* what, _AFPDFieldRec* handle, unsigned kind, int32_t* quadding) {
  if (!quadding) return PDResultInvalidArgument;
  return WithVariableText(what, handle, kind, [&](Core::VariableTextFormField& f, const FieldReach&) {
    *quadding = int32_t(f.GetQuadding());
    return int32_t(PDResultOK);
  });
}

template <class F>
int32_t WithChoice(const char* what, _AFPDFieldRec* handle, F f) {
  return WithKind<Core::ChoiceFormField>(what, handle, Core::FormField::Choice, f);
}

int32_t GetOption(const char* what, _AFPDFieldRec* handle, int32_t index, wchar_t* buffer, uint32_t capacity,
                  uint32_t* size, bool exportValue) {
  if (BadBuffer(buffer, capacity, size)) return PDResultInvalidArgument;
  return WithChoice(what, handle, [&](Core::ChoiceFormField& f, const FieldReach&) -> int32_t {
    if (index < 0 || size_t(index) >= f.GetOptionsCount()) return PDResultIndexOutOfRange;
    const auto option = f.GetOption(size_t(index));
    return CopyText(exportValue ? option.exportValue : option.value, buffer, capacity, size);
  });
}

int32_t FindOption(const char* what, _AFPDFieldRec* handle, const wchar_t* text, uint32_t length, int32_t* index,
                   bool exportValue) {
  if (!index || BadText(text, length)) return PDResultInvalidArgument;
  return WithChoice(what, handle, [&](Core::ChoiceFormField& f, const FieldReach&) -> int32_t {
    const std::wstring wanted = WideArgument(text, length);
    for (size_t i = 0; i < f.GetOptionsCount(); ++i) {
      const auto option = f.GetOption(i);
      if ((exportValue ? option.exportValue : option.value) == wanted) {
        *index = int32_t(i);
        return PDResultOK;
      }
    }
    return PDResultNotFound;
  });
}

}  // namespace

extern "C" int32_t AFPDTextFieldGetDefaultValue(_AFPDFieldRec* h, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  return GetDefault("AFPDTextFieldGetDefaultValue", h, Core::FormField::Text, buffer, capacity, size);
}
extern "C" int32_t AFPDTextFieldSetDefaultValue(_AFPDFieldRec* h, const wchar_t* text, uint32_t length) {
  return SetDefault("AFPDTextFieldSetDefaultValue", h, Core::FormField::Text, text, length);
}
extern "C" int32_t AFPDChoiceFieldGetDefaultValue(_AFPDFieldRec* h, wchar_t* buffer, uint32_t capacity,
                                                  uint32_t* size) {
  return GetDefault("AFPDChoiceFieldGetDefaultValue", h, Core::FormField::Choice, buffer, capacity, size);
}
extern "C" int32_t AFPDChoiceFieldSetDefaultValue(_AFPDFieldRec* h, const wchar_t* text, uint32_t length) {
  return SetDefault("AFPDChoiceFieldSetDefaultValue", h, Core::FormField::Choice, text, length);
}
extern "C" int32_t AFPDTextFieldSetQuadding(_AFPDFieldRec* h, int32_t quadding) {
  return SetQuadding("AFPDTextFieldSetQuadding", h, Core::FormField::Text, quadding);
}
extern "C" int32_t AFPDTextFieldGetQuadding(_AFPDFieldRec* h, int32_t* quadding) {
  return GetQuadding("AFPDTextFieldGetQuadding", h, Core::FormField::Text, quadding);
}
extern "C" int32_t AFPDChoiceFieldSetQuadding(_AFPDFieldRec* h, int32_t quadding) {
  return SetQuadding("AFPDChoiceFieldSetQuadding", h, Core::FormField::Choice, quadding);
}
extern "C" int32_t AFPDChoiceFieldGetQuadding(_AFPDFieldRec* h, int32_t* quadding) {
  return GetQuadding("AFPDChoiceFieldGetQuadding", h, Core::FormField::Choice, quadding);
}

extern "C" int32_t AFPDChoiceFieldGetNumOptions(_AFPDFieldRec* handle, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithChoice("AFPDChoiceFieldGetNumOptions", handle, [&](Core::ChoiceFormField& f, const FieldReach&) {
    *count = int32_t(f.GetOptionsCount());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDChoiceFieldGetOptionValue(_AFPDFieldRec* h, int32_t index, wchar_t* buffer, uint32_t capacity,
                                                 uint32_t* size) {
  return GetOption("AFPDChoiceFieldGetOptionValue", h, index, buffer, capacity, size, false);
}
extern "C" int32_t AFPDChoiceFieldGetOptionExportValue(_AFPDFieldRec* h, int32_t index, wchar_t* buffer,
                                                       uint32_t capacity, uint32_t* size) {
  return GetOption("AFPDChoiceFieldGetOptionExportValue", h, index, buffer, capacity, size, true);
}
extern "C" int32_t AFPDChoiceFieldFindOptionByValue(_AFPDFieldRec* h, const wchar_t* text, uint32_t length,
                                                    int32_t* index) {
  return FindOption("AFPDChoiceFieldFindOptionByValue", h, text, length, index, false);
}
extern "C" int32_t AFPDChoiceFieldFindOptionByExportValue(_AFPDFieldRec* h, const wchar_t* text, uint32_t length,
                                                          int32_t* index) {
  return FindOption("AFPDChoiceFieldFindOptionByExportValue", h, text, length, index, true);
}

extern "C" int32_t AFPDChoiceFieldInsertOption(_AFPDFieldRec* handle, int32_t index, const wchar_t* value,
                                               uint32_t valueLength, const wchar_t* exportValue,
                                               uint32_t exportLength) {
  if (BadText(value, valueLength) || BadText(exportValue, exportLength)) return PDResultInvalidArgument;
  return WithChoice("AFPDChoiceFieldInsertOption", handle, [&](Core::ChoiceFormField& f, const FieldReach& r) {
    Core::ChoiceFormField::Option option;
    option.value = WideArgument(value, valueLength);
    option.exportValue = WideArgument(exportValue, exportLength);
    // A negative index, like one past the end, appends.
    const size_t at = index < 0 ? f.GetOptionsCount() : std::min(size_t(index), size_t(f.GetOptionsCount()));
    f.InsertOption(at, option);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDChoiceFieldRemoveOption(_AFPDFieldRec* handle, int32_t index) {
  return WithChoice("AFPDChoiceFieldRemoveOption", handle, [&](Core::ChoiceFormField& f, const FieldReach& r) {
    if (index < 0 || size_t(index) >= f.GetOptionsCount()) return int32_t(PDResultIndexOutOfRange);
    f.RemoveOption(size_t(index));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDChoiceFieldRemoveAllOptions(_AFPDFieldRec* handle) {
  return WithChoice("AFPDChoiceFieldRemoveAllOptions", handle, [&](Core::ChoiceFormField& f, const FieldReach& r) {
    for (size_t n = f.GetOptionsCount(); n > 0; --n) f.RemoveOption(n - 1);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

// ------------------------------------------------------------ calculation order

extern "C" int32_t AFCalculationOrderGetNumFields(_PDDocRec* doc, int32_t* count) {
  if (!count) return PDResultInvalidArgument;
  return WithForm("AFCalculationOrderGetNumFields", doc, [&](Core::AcroForm& form) {
    *count = int32_t(form.GetCalculationOrder().size());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFCalculationOrderGetField(_PDDocRec* doc, int32_t index, _AFPDFieldRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithForm("AFCalculationOrderGetField", doc, [&](Core::AcroForm& form) -> int32_t {
    const auto order = form.GetCalculationOrder();
    if (index < 0 || size_t(index) >= order.size()) return PDResultIndexOutOfRange;
    *out = NewFieldHandle(order[size_t(index)], doc);
    return PDResultOK;
  });
}

extern "C" int32_t AFCalculationOrderInsertField(_PDDocRec* doc, _AFPDFieldRec* field) {
  if (!field || !field->field) return PDResultInvalidArgument;
  return WithForm("AFCalculationOrderInsertField", doc, [&](Core::AcroForm& form) -> int32_t {
    auto order = form.GetCalculationOrder();
    if (std::find(order.begin(), order.end(), field->field) != order.end()) return PDResultAlreadyPresent;
    order.push_back(field->field);
    form.SetCalculationOrder(order);
    doc->modified = true;
    return PDResultOK;
  });
}

extern "C" int32_t AFCalculationOrderRemoveField(_PDDocRec* doc, _AFPDFieldRec* field) {
  if (!field || !field->field) return PDResultInvalidArgument;
  return WithForm("AFCalculationOrderRemoveField", doc, [&](Core::AcroForm& form) -> int32_t {
    auto order = form.GetCalculationOrder();
    const auto it = std::find(order.begin(), order.end(), field->field);
    if (it == order.end()) return PDResultNotFound;
    order.erase(it);
    form.SetCalculationOrder(order);
    doc->modified = true;
    return PDResultOK;
  });
}

// ------------------------------------------------------------ field lists and reset

extern "C" int32_t AFCreateActionFieldsData(_PDDocRec* doc, _AFPDFieldRec* const* fields, uint32_t count,
                                            _AFActionFieldsDataRec** out) {
  if (!doc || !out || (!fields && count != 0)) return PDResultInvalidArgument;
  for (uint32_t i = 0; i < count; ++i)
    if (!fields[i] || !fields[i]->field) return PDResultInvalidArgument;
  return Guarded("AFCreateActionFieldsData", [&] {
    auto* data = new _AFActionFieldsDataRec();
    for (uint32_t i = 0; i < count; ++i) {
      Core::AcroForm::FieldDesc desc;
      desc.name = fields[i]->field->GetFullName();
      desc.byName = true;
      data->Add(desc);
    }
    *out = data;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFResetForm(_PDDocRec* doc, _AFActionFieldsDataRec* data, uint8_t exclude) {
  if (!doc) return PDResultInvalidArgument;
  return Guarded("AFResetForm", [&] {
    const auto form = FormOf(*doc);
    if (!form) return int32_t(PDResultOK);
    static const std::vector<Core::AcroForm::FieldDesc> kNone;
    form->Reset(data ? data->fields : kNone, exclude == 0);
    doc->modified = true;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDActionResetFormGetFieldsData(_PDActionRec* action, _AFActionFieldsDataRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithResetForm("AFPDActionResetFormGetFieldsData", action, [&](Core::PDFActionResetForm& reset) {
    // No Fields entry, and none made, resets every field: that is no list
    // at all, where an empty Fields array is an empty list.
    const Core::PDFObjectDict* source = reset.GetSourceDict();
    const bool listed = (source && source->Find("Fields")) || !reset.GetFieldDesc().empty();
    *out = listed ? new _AFActionFieldsDataRec(reset.GetFieldDesc()) : nullptr;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDActionResetFormGetFlags(_PDActionRec* action, int32_t* flags) {
  if (!flags) return PDResultInvalidArgument;
  return WithResetForm("AFPDActionResetFormGetFlags", action, [&](Core::PDFActionResetForm& reset) {
    *flags = reset.GetFlags();
    return int32_t(PDResultOK);
  });
}
