/*
 * Reads, changes, resets and writes back the values of button, text and choice form fields, and
 * carries a changed value to their widgets. Each Load runs the base class's Load first, then reads
 * the kind's own keys, with DV standing as the value until a V replaces it. Take records a key
 * that was read; text and choice fields ask Took when saving, so an empty or zero value from the
 * file is written again. Commit stores a value entered in one widget and updates the others, while
 * SetValue changes the field alone. Reset commits the default with no source widget.
 */
#include "forms/FieldKinds.h"

#include <climits>

#include "document-structure/CPDF_Root.h"
#include "file/PDFFile.h"
#include "forms/AcroForm.h"
#include "forms/WidgetKinds.h"
#include "resources/PageRepository.h"
#include "objects/PDFObject.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// Follows an indirect reference, so the readers below can test the type of the object itself; they
// treat null like an absent key.
const PDFObject* FindDirect(PDFFile& file, const PDFObjectDict& dict, const char* key) {
  const PDFObject* value = dict.Find(key);
  return value ? value->GetDirectObj(file) : nullptr;
}

// On false, out keeps what it held. LoadVariableText depends on that: it reads V into a member
// that may already hold the default.
bool ReadText(PDFFile& file, const PDFObjectDict& dict, const char* key, std::wstring& out) {
  const PDFObject* value = FindDirect(file, dict, key);
  if (!value || !PDFObjectString::Accepts(value->GetType())) return false;
  out = static_cast<const PDFObjectString*>(value)->GetTextString();
  return true;
}

// A literal string only: a hexadecimal one is not taken.
bool ReadLiteralBytes(PDFFile& file, const PDFObjectDict& dict, const char* key, std::string& out) {
  const PDFObject* value = FindDirect(file, dict, key);
  if (!value || value->GetType() != PDF_Obj_Literal) return false;
  out = static_cast<const PDFObjectString*>(value)->GetAsciiString();
  return true;
}

bool ReadInt(PDFFile& file, const PDFObjectDict& dict, const char* key, int& out) {
  const PDFObject* value = FindDirect(file, dict, key);
  if (!value || !PDFObjectNumber::Accepts(value->GetType())) return false;
  const long long n = static_cast<const PDFObjectNumber*>(value)->GetInt();
  // Clamped rather than cast, so an oversized number keeps its sign and stays large: 3000000000
  // becomes INT_MAX, 2147483647 for a 32-bit int.
  out = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
  return true;
}

// The number in the file is the enumerator's value, and SaveQuaddingAndStyle writes it back the
// same way. Renumbering the enum would change the meaning of Q.
VariableText::Quadding ToQuadding(int q) { return static_cast<VariableText::Quadding>(q); }

// Checks lead bytes, sequence lengths and continuation bytes. Plain ASCII and empty input pass.
bool IsUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The count of continuation bytes the lead calls for: 0xC3 gives 1, 0xE9 gives 2, 0xF0 gives
    // 3. The value 4 marks a byte that cannot start a character.
    const size_t more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : 4;
    // 0xC0 and 0xC1 are refused because they could only begin overlong forms of ASCII. The length
    // test also keeps the loop below inside the string: in "Caf" plus the byte 0xE9, the lead at
    // index 3 wants 2 more bytes, and 3 + 2 >= 4 rejects it.
    if (more == 4 || (lead >= 0x80 && lead < 0xC2) || (more && i + more >= bytes.size())) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// The text of a state name: its UTF-8 reading, or for bytes that are not
// UTF-8 (names written before names were UTF-8) each byte the Latin-1
// character it stands for, so that "Caf#E9" reads "Café".
std::wstring StateText(const std::string& bytes) {
  if (IsUtf8(bytes)) return MultiByteToWideCharWrapper(bytes);
  std::wstring text;
  // The step through unsigned char matters where char is signed: 0xE9 would otherwise widen as a
  // negative number instead of becoming character 0xE9.
  for (char c : bytes) text += wchar_t(static_cast<unsigned char>(c));
  return text;
}

// A button state: a name's bytes, or a string's text. The bytes of a name
// are kept so that it is written back unchanged.
bool ReadState(PDFFile& file, const PDFObjectDict& dict, const char* key, std::wstring& text, std::string& bytes) {
  const PDFObject* value = FindDirect(file, dict, key);
  if (!value) return false;
  if (value->GetType() == PDF_Obj_Name) {
    bytes = static_cast<const PDFObjectName*>(value)->GetName();
    text = StateText(bytes);
    return true;
  }
  if (PDFObjectString::Accepts(value->GetType())) {
    text = static_cast<const PDFObjectString*>(value)->GetTextString();
    // A string has no name bytes to keep, so they are made from its text; states are compared and
    // written as bytes.
    bytes = WideCharToMultiByteWrapper(text);
    return true;
  }
  return false;
}

}  // namespace

namespace {

constexpr const char* kOffState = "Off";

// The kind's widget on the form's default resources, parented, loaded and
// attached.
template <class W>
std::shared_ptr<WidgetAnnotation> LoadKindWidget(FormField& field, AcroForm* form, const PDFObjectDict& dict,
                                                 PDFObjectReference* reference, CPDF_Root& root) {
  // Without a form or its default repository there is nothing to build the widget on. The
  // LoadWidget methods hand this null on to their caller.
  if (!form || !form->GetDefaultRepository()) return nullptr;
  auto widget = std::make_shared<W>(form->GetDefaultRepository()->GetDocumentRepository(), root);
  // shared_from_this needs a field already held by a shared pointer, so this cannot run from a
  // field's constructor. The parent is set before Load, so the widget knows its field while it
  // loads.
  widget->SetParent(field.shared_from_this());
  widget->Load(dict, reference);
  return widget;
}

}  // namespace

// Buttons.

ButtonFormField::ButtonFormField(FormField* parent, AcroForm* form) : FormField(parent, form) { m_Type = Button; }

ButtonFormField::ButtonFormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form)
    : FormField(parent, name, flags, form) {
  m_Type = Button;
}

// Text and name bytes change together, because SaveInternal tests the one and writes the other.
// The widgets are not touched; Commit does that.
void ButtonFormField::SetValue(const std::wstring& value) {
  if (m_Form) m_Form->NoteValueChanged();
  m_Value = value;
  m_ValueName = WideCharToMultiByteWrapper(value);
  SetChanged(true);
}

void ButtonFormField::SetDefaultValue(const std::wstring& value) {
  m_DefaultValue = value;
  m_DefaultValueName = WideCharToMultiByteWrapper(value);
  SetChanged(true);
}

bool ButtonFormField::Load(const PDFObjectReference& reference, CPDF_Root& root) {
  if (!FormField::Load(reference, root)) return false;
  PDFFile& file = root.GetPdfFile();
  const PDFObjectDict* dict = ResolveDict(file, &reference);
  // A reference without a dictionary still counts as loaded, and the field keeps the values it was
  // constructed with.
  if (!dict) return true;
  if (dict->Find("FT")) Take("FT");
  if (ReadState(file, *dict, "DV", m_DefaultValue, m_DefaultValueName)) {
    Take("DV");
    // The default serves as the value until V is read. With DV "Yes" and no V the field holds
    // "Yes"; with V "Off" as well, the read below overwrites it.
    m_Value = m_DefaultValue;
    m_ValueName = m_DefaultValueName;
  }
  if (ReadState(file, *dict, "V", m_Value, m_ValueName)) Take("V");
  return true;
}

std::shared_ptr<FormField> ButtonFormField::LoadChild(const PDFObjectReference& reference, CPDF_Root& root) {
  return LoadChildOfKind<ButtonFormField>(reference, root);
}

void ButtonFormField::Reset() {
  FormField::Reset();
  CommitState(m_DefaultValueName, nullptr);
  // A pushbutton gets its default from these assignments, since CommitState returns at once for
  // it. For other buttons they also restore the exact default text and bytes.
  m_Value = m_DefaultValue;
  m_ValueName = m_DefaultValueName;
}

std::shared_ptr<WidgetAnnotation> ButtonFormField::LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                                              CPDF_Root& root) {
  auto widget = LoadKindWidget<ButtonWidgetAnnotation>(*this, m_Form, dict, reference, root);
  if (widget) AttachLoadedWidget(widget);
  return widget;
}

// Turns the value's text into the state name the widgets use, then leaves the work to CommitState.
// Pushbuttons hold no state, so both methods ignore them.
void ButtonFormField::Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget) {
  if (m_Flags & kPushbutton) return;
  // The on-state a widget names, as it names it, when the value is its text.
  std::string name = WideCharToMultiByteWrapper(value);
  // A copy, because the widgets of unnamed kids are appended and must not become entries of
  // m_Widgets.
  std::vector<std::shared_ptr<WidgetAnnotation>> widgets = m_Widgets;
  for (const auto& kid : m_Kids)
    if (kid && kid->GetName().empty()) widgets.insert(widgets.end(), kid->GetWidgets().begin(), kid->GetWidgets().end());
  for (const auto& w : widgets)
    if (const auto* button = dynamic_cast<const ButtonWidgetAnnotation*>(w.get())) {
      const std::string on = button->GetValue();
      // Compared as text but kept as bytes. For the value "Café" and a widget whose on-state is
      // "Caf" plus the byte 0xE9, name becomes those four bytes; the converted form of the value
      // could differ and match no widget in CommitState.
      if (!on.empty() && StateText(on) == value) {
        name = on;
        break;
      }
    }
  CommitState(name, widget);
}

// Stores the state and brings the field's button widgets into line with it. A null widget means
// the change came from none of them, so every button is switched.
void ButtonFormField::CommitState(const std::string& name, const std::shared_ptr<WidgetAnnotation>& widget) {
  if (m_Flags & kPushbutton) return;
  if (m_Form) m_Form->NoteValueChanged();
  m_ValueName = name;
  m_Value = StateText(name);
  SetChanged(true);
  // Kids without names of their own are this field's widgets too.
  std::vector<std::shared_ptr<WidgetAnnotation>> widgets = m_Widgets;
  for (const auto& kid : m_Kids)
    if (kid && kid->GetName().empty()) widgets.insert(widgets.end(), kid->GetWidgets().begin(), kid->GetWidgets().end());
  for (const auto& w : widgets) {
    auto* button = dynamic_cast<ButtonWidgetAnnotation*>(w.get());
    if (!button) continue;
    // The source widget keeps the appearance state it already has. For the others, on-states "A"
    // and "B" with the name "B" give "Off" and "B". Widgets sharing an on-state turn on together,
    // and an empty name turns them all off.
    if (w != widget) button->SetAppearanceState(!name.empty() && button->GetValue() == name ? name : kOffState);
    button->EnsureStateAppearances();
    button->SetState(button->GetState());
    button->SetChanged(true);
    // Runs for the source widget too, unlike in the text and combo commits, which skip it.
    if (m_Form) m_Form->NotifyWidgetValueChanged(w);
  }
}

void ButtonFormField::SaveInternal(PDFObjectDict* dict) {
  dict->Put_Opt("FT", new PDFObjectName("Btn"));
  // The kept bytes are written, not the text, so a name that was not UTF-8 goes back as it was
  // read. An empty state writes no V.
  if (!m_Value.empty()) dict->Put_Opt("V", new PDFObjectName(m_ValueName));
  if (!m_DefaultValue.empty()) dict->Put_Opt("DV", new PDFObjectName(m_DefaultValueName));
}

// Variable text shared by text and choice fields.

void VariableTextFormField::SetDefaultValue(const std::wstring& value) {
  m_DefaultValue = value;
  SetChanged(true);
}

void VariableTextFormField::SetQuadding(VariableText::Quadding quadding) {
  m_Quadding = quadding;
  SetChanged(true);
}

// Take is called only for a key whose value had the expected type. DV has to be read before V,
// since it also sets the value that V may replace.
void VariableTextFormField::LoadVariableText(PDFFile& file, const PDFObjectDict& dict) {
  if (dict.Find("FT")) Take("FT");
  if (ReadText(file, dict, "DV", m_DefaultValue)) {
    Take("DV");
    m_Value = m_DefaultValue;
  }
  if (ReadText(file, dict, "V", m_Value)) Take("V");
  int q = 0;
  if (ReadInt(file, dict, "Q", q)) {
    m_Quadding = ToQuadding(q);
    Take("Q");
  }
  if (ReadLiteralBytes(file, dict, "DS", m_DefaultStyle)) Take("DS");
  if (ReadLiteralBytes(file, dict, "RV", m_RichValue)) Take("RV");
}

void VariableTextFormField::SaveValues(PDFObjectDict* dict) const {
  // An empty text read from the file is written back as one: a value set
  // and then undone leaves the field as it was read.
  if (!m_Value.empty() || Took("V")) dict->Put_Opt("V", new PDFObjectLiteral(m_Value));
  if (!m_DefaultValue.empty() || Took("DV")) dict->Put_Opt("DV", new PDFObjectLiteral(m_DefaultValue));
}

// Left alignment is the default and is left out, unless the file itself had a Q; then even a 0 is
// written.
void VariableTextFormField::SaveQuaddingAndStyle(PDFObjectDict* dict) const {
  if (m_Quadding != VariableText::Left || Took("Q")) dict->Put_Opt("Q", new PDFObjectInt(m_Quadding));
  if (!m_DefaultStyle.empty() || Took("DS")) dict->Put_Opt("DS", new PDFObjectLiteral(m_DefaultStyle));
}

void VariableTextFormField::SaveRichValue(PDFObjectDict* dict) const {
  if (!m_RichValue.empty() || Took("RV")) dict->Put_Opt("RV", new PDFObjectLiteral(m_RichValue));
}

// Text fields.

TextFormField::TextFormField(FormField* parent, AcroForm* form) : VariableTextFormField(parent, form) {
  m_Type = Text;
}

TextFormField::TextFormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form)
    : VariableTextFormField(parent, name, flags, form) {
  m_Type = Text;
}

void TextFormField::SetValue(const std::wstring& value) {
  if (m_Form) m_Form->NoteValueChanged();
  m_Value = value;
  SetChanged(true);
}

// A negative limit means none: SaveInternal then writes no MaxLen, while 0 is written.
void TextFormField::SetMaxLen(int maxLen) {
  m_MaxLen = maxLen;
  SetChanged(true);
}

bool TextFormField::Load(const PDFObjectReference& reference, CPDF_Root& root) {
  if (!FormField::Load(reference, root)) return false;
  PDFFile& file = root.GetPdfFile();
  const PDFObjectDict* dict = ResolveDict(file, &reference);
  if (!dict) return true;
  LoadVariableText(file, *dict);
  // A field read without a limit keeps having none when it is written back;
  // only a field made here starts with the written limit 0.
  if (ReadInt(file, *dict, "MaxLen", m_MaxLen))
    Take("MaxLen");
  else
    m_MaxLen = kNoMaxLen;
  return true;
}

std::shared_ptr<FormField> TextFormField::LoadChild(const PDFObjectReference& reference, CPDF_Root& root) {
  return LoadChildOfKind<TextFormField>(reference, root);
}

void TextFormField::Reset() {
  FormField::Reset();
  // With no source widget, Commit skips none of the field's text widgets, so they all show the
  // default.
  Commit(m_DefaultValue, nullptr);
}

std::shared_ptr<WidgetAnnotation> TextFormField::LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                                            CPDF_Root& root) {
  auto widget = LoadKindWidget<TextWidgetAnnotation>(*this, m_Form, dict, reference, root);
  if (widget) AttachLoadedWidget(widget);
  return widget;
}

void TextFormField::Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget) {
  SetValue(value);
  for (const auto& w : m_Widgets) {
    // The widget the value came from is left alone; only the others need the new text and a
    // notification.
    if (w == widget) continue;
    auto* text = dynamic_cast<TextWidgetAnnotation*>(w.get());
    if (!text) continue;
    text->SetText(value);
    if (m_Form) m_Form->NotifyWidgetValueChanged(w);
  }
}

void TextFormField::SaveInternal(PDFObjectDict* dict) {
  dict->Put_Opt("FT", new PDFObjectName("Tx"));
  // A password is never written to the file.
  if (!(m_Flags & kPassword)) {
    // SaveValues writes DV as well as V, so a password field loses its default and its rich text
    // along with its value.
    SaveValues(dict);
    SaveRichValue(dict);
  }
  SaveQuaddingAndStyle(dict);
  if (m_MaxLen >= 0) dict->Put_Opt("MaxLen", new PDFObjectInt(m_MaxLen));
}

// Choice fields.

ChoiceFormField::ChoiceFormField(FormField* parent, AcroForm* form) : VariableTextFormField(parent, form) {
  m_Type = Choice;
}

ChoiceFormField::ChoiceFormField(FormField* parent, const std::wstring& name, unsigned flags, AcroForm* form)
    : VariableTextFormField(parent, name, flags, form) {
  m_Type = Choice;
}

void ChoiceFormField::SetValue(const std::wstring& value) {
  if (m_Form) m_Form->NoteValueChanged();
  m_Value = value;
  // A stored index would outrank the new value in GetSelection, so it is dropped and the index is
  // found from the value again.
  m_Selection.clear();
  SetChanged(true);
}

void ChoiceFormField::SetTopIndex(int index) {
  m_TopIndex = index;
  SetChanged(true);
}

// A value that matches no option, such as text typed into a combo, comes back as a made-up option
// with that text as both export value and shown value. It is not added to m_Options.
ChoiceFormField::Option ChoiceFormField::GetOption(const std::wstring& value) const {
  for (const auto& option : m_Options)
    if (option.value == value) return option;
  return Option{value, value, true};
}

void ChoiceFormField::AddOption(const Option& option) {
  m_Options.push_back(option);
  SetChanged(true);
}

void ChoiceFormField::InsertOption(unsigned long index, const Option& option) {
  // An index past the end appends: 9 in a list of 3 inserts at 3.
  if (index > m_Options.size()) index = m_Options.size();
  m_Options.insert(m_Options.begin() + long(index), option);
  SetChanged(true);
}

void ChoiceFormField::RemoveOption(unsigned long index) {
  if (index >= m_Options.size()) return;
  m_Options.erase(m_Options.begin() + long(index));
  SetChanged(true);
}

void ChoiceFormField::RemoveOption(const std::wstring& value) {
  for (auto it = m_Options.begin(); it != m_Options.end(); ++it)
    if (it->value == value) {
      m_Options.erase(it);
      SetChanged(true);
      // Only the first match goes. Returning here also matters because the erase invalidates the
      // iterator.
      return;
    }
}

// A stored index wins; otherwise the first option whose shown value equals m_Value is taken. With
// options "Red", "Green", "Green" and the value "Green" the result is 1.
unsigned ChoiceFormField::GetSelection() const {
  if (!m_Selection.empty()) return m_Selection.front();
  for (size_t i = 0; i < m_Options.size(); ++i)
    if (m_Options[i].value == m_Value) return unsigned(i);
  return kNoSelection;
}

void ChoiceFormField::SetSelection(unsigned index) {
  if (m_Form) m_Form->NoteValueChanged();
  m_Selection.clear();
  // An index outside the options deselects them all and leaves m_Value as it is.
  if (index >= m_Options.size()) {
    for (auto& option : m_Options) option.selected = false;
  } else {
    for (unsigned i = 0; i < index; ++i) m_Options[i].selected = false;
    m_Options[index].selected = true;
    m_Selection.push_back(index);
    m_Value = m_Options[index].value;
  }
  SetChanged(true);
}

bool ChoiceFormField::Load(const PDFObjectReference& reference, CPDF_Root& root) {
  if (!FormField::Load(reference, root)) return false;
  PDFFile& file = root.GetPdfFile();
  const PDFObjectDict* dict = ResolveDict(file, &reference);
  if (!dict) return true;
  LoadVariableText(file, *dict);
  const PDFObject* opt = FindDirect(file, *dict, "Opt");
  if (opt && opt->GetType() == PDF_Obj_Array) {
    Take("Opt");
    const auto* array = static_cast<const PDFObjectArray*>(opt);
    // Gives the text of an array element, or an empty string when the element is missing or no
    // string.
    auto text = [&](const PDFObject* element) {
      const PDFObject* direct = element ? element->GetDirectObj(file) : nullptr;
      if (!direct || !PDFObjectString::Accepts(direct->GetType())) return std::wstring();
      return static_cast<const PDFObjectString*>(direct)->GetTextString();
    };
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      const PDFObject* direct = element ? element->GetDirectObj(file) : nullptr;
      Option option;
      if (direct && direct->GetType() == PDF_Obj_Array) {
        // A pair holds the export value first and the shown value second: [(1) (One)] exports "1"
        // and shows "One".
        const auto* pair = static_cast<const PDFObjectArray*>(direct);
        if (pair->Count() > 0) option.exportValue = text(pair->Get(0));
        if (pair->Count() > 1) option.value = text(pair->Get(1));
      } else if (direct && PDFObjectString::Accepts(direct->GetType())) {
        option.exportValue = option.value = text(direct);
      }
      // An element of another type still adds a blank option, so option indexes stay equal to
      // positions in the Opt array.
      m_Options.push_back(option);
    }
  }
  if (ReadInt(file, *dict, "TI", m_TopIndex)) Take("TI");
  // The selection follows the value: a stale I goes with a rewrite.
  if (dict->Find("I")) Take("I");
  return true;
}

std::shared_ptr<FormField> ChoiceFormField::LoadChild(const PDFObjectReference& reference, CPDF_Root& root) {
  return LoadChildOfKind<ChoiceFormField>(reference, root);
}

void ChoiceFormField::Reset() {
  FormField::Reset();
  Commit(m_DefaultValue, nullptr);
}

std::shared_ptr<WidgetAnnotation> ChoiceFormField::LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                                              CPDF_Root& root) {
  auto widget = LoadKindWidget<ChoiceWidgetAnnotation>(*this, m_Form, dict, reference, root);
  // The widget gets the field's value before it is attached. A null widget makes the cast null,
  // and the method returns null.
  if (auto* choice = dynamic_cast<ChoiceWidgetAnnotation*>(widget.get())) choice->SetSelInternal(GetValue());
  if (widget) AttachLoadedWidget(widget);
  return widget;
}

// Combos pass on the text and list boxes the index, since a combo's value need not be one of its
// options.
void ChoiceFormField::Commit(const std::wstring& value, std::shared_ptr<WidgetAnnotation> widget) {
  SetValue(value);
  // Has to follow SetValue, which empties m_Selection; before it, the previously selected index
  // could be returned.
  const unsigned found = GetSelection();
  const int sel = found == kNoSelection ? -1 : int(found);
  if (m_Flags & kCombo) {
    // The cast picks the overload that takes an index. An unlisted value goes through the text
    // overload, so the other widgets show it as typed.
    const Option option = sel >= 0 ? GetOption(unsigned(sel)) : GetOption(value);
    for (const auto& w : m_Widgets) {
      if (w == widget) continue;
      auto* choice = dynamic_cast<ChoiceWidgetAnnotation*>(w.get());
      if (!choice) continue;
      choice->SetText(option.value);
      choice->Update();
      if (m_Form) m_Form->NotifyWidgetValueChanged(w);
    }
    return;
  }
  for (const auto& w : m_Widgets) {
    if (w == widget) continue;
    if (auto* choice = dynamic_cast<ChoiceWidgetAnnotation*>(w.get())) choice->SetSel(sel);
  }
  // A list box's scroll position is taken over from the source widget and later saved as TI. On a
  // reset the widget is null and m_TopIndex stays.
  if (const auto* choice = dynamic_cast<const ChoiceWidgetAnnotation*>(widget.get())) {
    m_TopIndex = choice->GetTopIndex();
    SetChanged(true);
  }
}

void ChoiceFormField::SaveInternal(PDFObjectDict* dict) {
  dict->Put_Opt("FT", new PDFObjectName("Ch"));
  SaveValues(dict);
  SaveQuaddingAndStyle(dict);
  SaveRichValue(dict);
  if (!m_Options.empty() || Took("Opt")) {
    auto* opt = new PDFObjectArray();
    for (const auto& option : m_Options) {
      // The reverse of Load: equal texts become one string, differing ones a pair with the export
      // value first, so "1" and "One" give [(1) (One)].
      if (option.exportValue == option.value) {
        opt->Add_Opt(new PDFObjectLiteral(option.value));
      } else {
        auto* pair = new PDFObjectArray();
        pair->Add_Opt(new PDFObjectLiteral(option.exportValue));
        pair->Add_Opt(new PDFObjectLiteral(option.value));
        opt->Add_Opt(pair);
      }
    }
    dict->Put_Opt("Opt", opt);
  }
  if (m_TopIndex != 0 || Took("TI")) dict->Put_Opt("TI", new PDFObjectInt(m_TopIndex));
  if (!m_Selection.empty()) {
    auto* selection = new PDFObjectArray();
    for (unsigned index : m_Selection) selection->Add_Opt(new PDFObjectInt(index));
    dict->Put_Opt("I", selection);
  }
}

}  // namespace Core
