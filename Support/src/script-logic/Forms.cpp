#include "Forms.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Engine.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "service-common/so_declare.h"
#include "support-proxy/atom_of.h"
#include "ui/BLUIGateway.h"

namespace script {

namespace {

// Field flags (ISO 32000-1, 12.7.3.1 and 12.7.4).
constexpr uint32_t kFlagReadOnly = 1u << 0;
constexpr uint32_t kFlagRequired = 1u << 1;
constexpr uint32_t kFlagRadio = 1u << 15;
constexpr uint32_t kFlagPushButton = 1u << 16;
constexpr uint32_t kFlagCombo = 1u << 17;

// Annotation flags (ISO 32000-1, 12.5.3).
constexpr int32_t kAnnotHidden = 1 << 1;
constexpr int32_t kAnnotPrint = 1 << 2;
constexpr int32_t kAnnotNoView = 1 << 5;

// The values of Field.display.
constexpr int kDisplayVisible = 0;
constexpr int kDisplayHidden = 1;
constexpr int kDisplayNoPrint = 2;
constexpr int kDisplayNoView = 3;

// How deep the field tree is walked, and how many fields a walk visits.
constexpr int kMaxFieldDepth = 64;
constexpr std::size_t kMaxFieldsWalked = 100000;

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr double kColorScale = 255.0;

constexpr int32_t kOk = 0;
constexpr int32_t kBufferTooSmall = 10;

using FieldW = ZUVI::_Detail::WrapperBase<_AFPDFieldRec*, ZUVI::_Detail::AFPDFieldTraits>;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;
using ActionW = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;

// The tables may have been handed out only after this module was loaded.
void EnsureTables() {
  if (!g_AcroFormHFT || !g_DocmodelHFT || !g_PDEReadHFT) ZUVI::InitializeTables();
}

// A text of the two-call protocol: the length first, then exactly that many
// characters. Empty when the model gives none.
template <class Get>
std::wstring ReadText(const Get& get) {
  uint32_t length = 0;
  const int32_t first = get(nullptr, 0u, &length);
  if ((first != kOk && first != kBufferTooSmall) || length == 0) return {};
  std::wstring text(length, L'\0');
  uint32_t got = 0;
  if (get(text.data(), length, &got) != kOk) return {};
  text.resize(std::min(got, length));
  return text;
}

void PushText(duk_context* c, const std::wstring& text) {
  const std::string s = ToEngineText(text.data(), text.size());
  duk_push_lstring(c, s.data(), s.size());
}

std::wstring ArgText(duk_context* c, duk_idx_t idx) {
  duk_size_t n = 0;
  const char* s = duk_safe_to_lstring(c, idx, &n);
  return FromEngineText(s, n);
}

// The form-field handle of `this` (null for a "Field" without one).
_AFPDFieldRec* ThisField(duk_context* c) {
  duk_push_this(c);
  void* object = duk_get_heapptr(c, -1);
  duk_pop(c);
  Engine* e = Engine::Get();
  void* field = nullptr;
  if (!e || !object || e->GetInternalField(object, 0, &field) != kOk) return nullptr;
  return static_cast<_AFPDFieldRec*>(field);
}

// The internal field of the context's global prototype or app object that
// holds the document or the view.
void* ContextPointer(bool app) {
  Engine* e = Engine::Get();
  if (!e) return nullptr;
  std::shared_ptr<Context> context = e->Entered();
  if (!context) return nullptr;
  duk_context* c = context->thread;
  void* object = nullptr;
  if (app) {
    duk_push_global_object(c);
    duk_get_prop_string(c, -1, "app");
    object = duk_get_heapptr(c, -1);
    duk_pop_2(c);
  } else {
    e->PushPinned(c, context->hostPrototypePin);
    object = duk_get_heapptr(c, -1);
    duk_pop(c);
  }
  void* value = nullptr;
  if (!object || e->GetInternalField(object, app ? kAppViewField : kPrototypeDocumentField, &value) != kOk)
    return nullptr;
  return value;
}

// The document model's handle of the context's document; null once it closed.
_PDDocRec* ContextDoc() {
  auto* document = static_cast<BLDocument*>(ContextPointer(false));
  if (!document) return nullptr;
  _PDDocRec* doc = nullptr;
  try {
    document->GetPDDoc(&doc);
  } catch (const ServiceObjectException&) {
    return nullptr;
  }
  return doc;
}

// A new "Field" instance holding its own reference of `field` (a handle the
// caller keeps).
void PushFieldInstance(duk_context* c, _AFPDFieldRec* field) {
  Engine* e = Engine::Get();
  std::shared_ptr<Context> context = e ? e->Entered() : nullptr;
  if (!context) {
    duk_push_null(c);
    return;
  }
  duk_push_object(c);
  e->PushPinned(c, context->fieldPrototypePin);
  duk_set_prototype(c, -2);
  e->MakeHostObject(c, -1, kFieldClassFields);
  e->SetOwnedField(duk_get_heapptr(c, -1), field);
}

// --- the field tree ---

struct Named {
  FieldW field;
  std::wstring name;
};

std::wstring PartialName(_AFPDFieldRec* field) {
  return ReadText([field](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_FORMS(AFPDFieldGetName)(field, b, n, got);
  });
}

// Visits every field of the form depth first with its full name, until
// `visit` answers true.
template <class Visit>
bool WalkFields(_PDDocRec* doc, const Visit& visit) {
  if (!doc) return false;
  std::size_t visited = 0;
  std::function<bool(_AFPDFieldRec*, const std::wstring&, int)> walk = [&](_AFPDFieldRec* field,
                                                                          const std::wstring& prefix, int depth) {
    if (++visited > kMaxFieldsWalked) return true;
    const std::wstring partial = PartialName(field);
    std::wstring name = prefix;
    if (!partial.empty()) name = prefix.empty() ? partial : prefix + L"." + partial;
    uint8_t terminal = 1;
    ZUVI_FORMS(AFPDFieldIsTerminal)(field, &terminal);
    if (visit(field, name, terminal != 0)) return true;
    if (terminal || depth >= kMaxFieldDepth) return false;
    int32_t count = 0;
    ZUVI_FORMS(AFPDFieldGetNumChildren)(field, &count);
    for (int32_t i = 0; i < count; ++i) {
      _AFPDFieldRec* raw = nullptr;
      if (ZUVI_FORMS(AFPDFieldGetChildByIndex)(field, i, &raw) != kOk || !raw) continue;
      const FieldW child(raw, true);
      if (walk(child.get(), name, depth + 1)) return true;
    }
    return false;
  };
  int32_t count = 0;
  ZUVI_FORMS(PDDocGetNumAFFields)(doc, &count);
  for (int32_t i = 0; i < count; ++i) {
    _AFPDFieldRec* raw = nullptr;
    if (ZUVI_FORMS(PDDocGetAFField)(doc, i, &raw) != kOk || !raw) continue;
    const FieldW top(raw, true);
    if (walk(top.get(), L"", 0)) return true;
  }
  return false;
}

// The full names of the form's terminal fields, in tree order.
std::vector<std::wstring> TerminalNames(_PDDocRec* doc) {
  // Widgets without names of their own (a radio group's buttons) are kids
  // of their field in the tree: the field is named once.
  std::vector<std::wstring> names;
  std::unordered_set<std::wstring> seen;
  WalkFields(doc, [&](_AFPDFieldRec*, const std::wstring& name, bool terminal) {
    if (terminal && seen.insert(name).second) names.push_back(name);
    return false;
  });
  return names;
}

std::wstring FullName(_AFPDFieldRec* field) {
  std::wstring found;
  const bool hit = WalkFields(ContextDoc(), [&](_AFPDFieldRec* candidate, const std::wstring& name, bool) {
    if (!ZUVI_FORMS(AFPDFieldEqual)(candidate, field)) return false;
    found = name;
    return true;
  });
  return hit ? found : PartialName(field);
}

// --- the members of "Field" ---

enum class Kind { kNone, kText, kCheckBox, kRadio, kPushButton, kCombo, kList, kSignature };

Kind KindOf(_AFPDFieldRec* field) {
  uint32_t type = SL::kNoAtom, flags = 0;
  if (ZUVI_FORMS(AFPDFieldGetType)(field, &type) != kOk) return Kind::kNone;
  ZUVI_FORMS(AFPDFieldGetFlags)(field, &flags);
  if (type == SL::AtomOf("Tx")) return Kind::kText;
  if (type == SL::AtomOf("Ch")) return flags & kFlagCombo ? Kind::kCombo : Kind::kList;
  if (type == SL::AtomOf("Sig")) return Kind::kSignature;
  if (type == SL::AtomOf("Btn")) {
    if (flags & kFlagPushButton) return Kind::kPushButton;
    return flags & kFlagRadio ? Kind::kRadio : Kind::kCheckBox;
  }
  return Kind::kNone;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kText: return "text";
    case Kind::kCheckBox: return "checkbox";
    case Kind::kRadio: return "radiobutton";
    case Kind::kPushButton: return "button";
    case Kind::kCombo: return "combobox";
    case Kind::kList: return "listbox";
    case Kind::kSignature: return "signature";
    case Kind::kNone: break;
  }
  return "";
}

std::wstring ValueText(_AFPDFieldRec* field) {
  return ReadText([field](wchar_t* b, uint32_t n, uint32_t* got) {
    return ZUVI_FORMS(AFPDFieldGetValue)(field, b, n, got);
  });
}

// Whether a text reads as a decimal number (with an optional exponent), as
// the value of a field that scripts add up.
bool ReadsAsNumber(const std::wstring& text, double* number) {
  std::size_t i = 0, n = text.size();
  while (i < n && std::iswspace(text[i])) ++i;
  while (n > i && std::iswspace(text[n - 1])) --n;
  if (i == n) return false;
  std::string ascii;
  std::size_t j = i;
  if (text[j] == L'+' || text[j] == L'-') ascii += static_cast<char>(text[j++]);
  std::size_t digits = 0;
  while (j < n && text[j] >= L'0' && text[j] <= L'9') ascii += static_cast<char>(text[j++]), ++digits;
  if (j < n && text[j] == L'.') {
    ascii += '.';
    ++j;
    while (j < n && text[j] >= L'0' && text[j] <= L'9') ascii += static_cast<char>(text[j++]), ++digits;
  }
  if (digits == 0) return false;
  if (j < n && (text[j] == L'e' || text[j] == L'E')) {
    ascii += 'e';
    ++j;
    if (j < n && (text[j] == L'+' || text[j] == L'-')) ascii += static_cast<char>(text[j++]);
    std::size_t exponent = 0;
    while (j < n && text[j] >= L'0' && text[j] <= L'9') ascii += static_cast<char>(text[j++]), ++exponent;
    if (exponent == 0) return false;
  }
  if (j != n) return false;
  // The characters are all ASCII digits, signs, a point and an exponent: the
  // C library reads them alike in every locale that uses a point.
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  if (!std::isfinite(value)) return false;
  *number = value;
  return true;
}

_AFPDFieldRec* RequireField(duk_context* c) {
  EnsureTables();
  _AFPDFieldRec* field = ThisField(c);
  if (!field) duk_error(c, DUK_ERR_TYPE_ERROR, "the field is not available");
  return field;
}

duk_ret_t GetName(duk_context* c) {
  PushText(c, FullName(RequireField(c)));
  return 1;
}

duk_ret_t GetType(duk_context* c) {
  duk_push_string(c, KindName(KindOf(RequireField(c))));
  return 1;
}

duk_ret_t GetValue(duk_context* c) {
  const std::wstring text = ValueText(RequireField(c));
  double number = 0;
  if (ReadsAsNumber(text, &number))
    duk_push_number(c, number);
  else
    PushText(c, text);
  return 1;
}

duk_ret_t GetValueAsString(duk_context* c) {
  PushText(c, ValueText(RequireField(c)));
  return 1;
}

// Push buttons hold no value, and signatures take theirs only by signing.
duk_ret_t SetValue(duk_context* c) {
  _AFPDFieldRec* field = RequireField(c);
  const Kind kind = KindOf(field);
  if (kind == Kind::kPushButton || kind == Kind::kSignature || kind == Kind::kNone) return 0;
  const std::wstring text = ArgText(c, 0);
  ZUVI_FORMS(AFPDFieldSetValue)(field, text.c_str(), static_cast<uint32_t>(text.size()), nullptr);
  return 0;
}

duk_ret_t GetDefaultValue(duk_context* c) {
  _AFPDFieldRec* field = RequireField(c);
  std::wstring text;
  switch (KindOf(field)) {
    case Kind::kText:
      text = ReadText([field](wchar_t* b, uint32_t n, uint32_t* got) {
        return ZUVI_FORMS(AFPDTextFieldGetDefaultValue)(field, b, n, got);
      });
      break;
    case Kind::kCombo:
    case Kind::kList:
      text = ReadText([field](wchar_t* b, uint32_t n, uint32_t* got) {
        return ZUVI_FORMS(AFPDChoiceFieldGetDefaultValue)(field, b, n, got);
      });
      break;
    default:
      break;
  }
  PushText(c, text);
  return 1;
}

uint32_t Flags(_AFPDFieldRec* field) {
  uint32_t flags = 0;
  ZUVI_FORMS(AFPDFieldGetFlags)(field, &flags);
  return flags;
}

template <uint32_t Bit>
duk_ret_t GetFlag(duk_context* c) {
  duk_push_boolean(c, (Flags(RequireField(c)) & Bit) != 0);
  return 1;
}

template <uint32_t Bit>
duk_ret_t SetFlag(duk_context* c) {
  _AFPDFieldRec* field = RequireField(c);
  const uint32_t flags = Flags(field);
  const uint32_t next = duk_to_boolean(c, 0) ? flags | Bit : flags & ~Bit;
  if (next != flags) ZUVI_FORMS(AFPDFieldSetFlags)(field, next);
  return 0;
}

// The field's widgets, each a new handle.
std::vector<AnnotW> Widgets(_AFPDFieldRec* field) {
  std::vector<AnnotW> widgets;
  int32_t count = 0;
  ZUVI_FORMS(AFPDFieldGetNumWidgets)(field, &count);
  for (int32_t i = 0; i < count; ++i) {
    _PDAnnotRec* raw = nullptr;
    if (ZUVI_FORMS(AFPDFieldGetWidget)(field, i, &raw) == kOk && raw) widgets.emplace_back(raw, true);
  }
  return widgets;
}

duk_ret_t GetDisplay(duk_context* c) {
  const auto widgets = Widgets(RequireField(c));
  int display = kDisplayVisible;
  int32_t flags = kAnnotPrint;
  if (!widgets.empty() && ZUVI_DOC(PDAnnotGetFlags)(widgets[0].get(), &flags) == kOk) {
    if (flags & kAnnotHidden)
      display = kDisplayHidden;
    else if (flags & kAnnotNoView)
      display = kDisplayNoView;
    else if (!(flags & kAnnotPrint))
      display = kDisplayNoPrint;
  }
  duk_push_int(c, display);
  return 1;
}

// The options of a combo or list box; none for other fields.
int32_t NumItems(_AFPDFieldRec* field) {
  const Kind kind = KindOf(field);
  int32_t count = 0;
  if (kind == Kind::kCombo || kind == Kind::kList) ZUVI_FORMS(AFPDChoiceFieldGetNumOptions)(field, &count);
  return count;
}

duk_ret_t GetNumItems(duk_context* c) {
  duk_push_int(c, NumItems(RequireField(c)));
  return 1;
}

// getItemAt(nIdx, bExportValue = true); -1 is the last item.
duk_ret_t GetItemAt(duk_context* c) {
  _AFPDFieldRec* field = RequireField(c);
  const int32_t count = NumItems(field);
  int32_t index = duk_to_int(c, 0);
  if (index == -1) index = count - 1;
  if (index < 0 || index >= count) duk_error(c, DUK_ERR_RANGE_ERROR, "no item at that index");
  const bool exportValue = duk_is_undefined(c, 1) || duk_to_boolean(c, 1);
  const std::wstring text = ReadText([&](wchar_t* b, uint32_t n, uint32_t* got) {
    return exportValue ? ZUVI_FORMS(AFPDChoiceFieldGetOptionExportValue)(field, index, b, n, got)
                       : ZUVI_FORMS(AFPDChoiceFieldGetOptionValue)(field, index, b, n, got);
  });
  PushText(c, text);
  return 1;
}

// The "on" state name of a check box or radio button widget.
std::wstring OnState(const AnnotW& widget) {
  uint32_t atom = SL::kNoAtom;
  if (ZUVI_FORMS(PDButtonWidgetAnnotGetCheckValue)(widget.get(), &atom) != kOk) return {};
  const char* name = nullptr;
  if (SLGetStringFromAtom(atom, &name) != kOk || !name) return {};
  // State names round-trip byte by byte: each byte is one character.
  std::wstring out;
  for (const char* p = name; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  return out;
}

// The widget nWidget of a check box or radio group, or a range error.
AnnotW ButtonWidget(duk_context* c, _AFPDFieldRec* field) {
  const Kind kind = KindOf(field);
  if (kind != Kind::kCheckBox && kind != Kind::kRadio) duk_error(c, DUK_ERR_TYPE_ERROR, "the field has no boxes");
  auto widgets = Widgets(field);
  const int32_t index = duk_to_int(c, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= widgets.size())
    duk_error(c, DUK_ERR_RANGE_ERROR, "no box at that index");
  return widgets[static_cast<std::size_t>(index)];
}

duk_ret_t IsBoxChecked(duk_context* c) {
  _AFPDFieldRec* field = RequireField(c);
  const AnnotW widget = ButtonWidget(c, field);
  const std::wstring on = OnState(widget);
  duk_push_boolean(c, !on.empty() && ValueText(field) == on);
  return 1;
}

// checkThisBox(nWidget, bCheckIt = true): a check box unchecked goes Off; a
// radio button cannot be unchecked by itself.
duk_ret_t CheckThisBox(duk_context* c) {
  _AFPDFieldRec* field = RequireField(c);
  const AnnotW widget = ButtonWidget(c, field);
  const bool check = duk_is_undefined(c, 1) || duk_to_boolean(c, 1);
  const std::wstring on = OnState(widget);
  if (on.empty()) return 0;
  if (check) {
    ZUVI_FORMS(AFPDFieldSetValue)(field, on.c_str(), static_cast<uint32_t>(on.size()), widget.get());
  } else if (KindOf(field) == Kind::kCheckBox && ValueText(field) == on) {
    ZUVI_FORMS(AFPDFieldSetValue)(field, L"Off", 3, nullptr);
  }
  return 0;
}

duk_ret_t GetTextColor(duk_context* c) {
  const auto widgets = Widgets(RequireField(c));
  PDWidgetFontAttrs attrs{nullptr, 0, kOpaqueBlack};
  if (!widgets.empty() && ZUVI_FORMS(PDWidgetAnnotGetFontAttrs)(widgets[0].get(), &attrs) == kOk && attrs.font)
    ZUVI_READ(PDEFontRelease)(attrs.font);
  const duk_idx_t array = duk_push_array(c);
  duk_push_string(c, "RGB");
  duk_put_prop_index(c, array, 0);
  for (int i = 0; i < 3; ++i) {
    const unsigned byte = (attrs.color >> (16 - 8 * i)) & 0xFF;
    duk_push_number(c, byte / kColorScale);
    duk_put_prop_index(c, array, static_cast<duk_uarridx_t>(i + 1));
  }
  return 1;
}

// A colour array as a packed word; false for one that is not a colour.
bool ColorWord(duk_context* c, duk_idx_t idx, uint32_t* word) {
  if (!duk_is_array(c, idx)) return false;
  duk_get_prop_index(c, idx, 0);
  const std::string space = duk_is_string(c, -1) ? duk_get_string(c, -1) : "";
  duk_pop(c);
  auto component = [&](duk_uarridx_t i) {
    duk_get_prop_index(c, idx, i);
    double v = duk_to_number(c, -1);
    duk_pop(c);
    if (!std::isfinite(v)) v = 0;
    return std::min(1.0, std::max(0.0, v));
  };
  double r = 0, g = 0, b = 0;
  if (space == "G") {
    r = g = b = component(1);
  } else if (space == "RGB") {
    r = component(1), g = component(2), b = component(3);
  } else if (space == "CMYK") {
    const double k = component(4);
    r = (1 - component(1)) * (1 - k), g = (1 - component(2)) * (1 - k), b = (1 - component(3)) * (1 - k);
  } else {
    return false;
  }
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * kColorScale)); };
  *word = 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
  return true;
}

duk_ret_t SetTextColor(duk_context* c) {
  uint32_t word = 0;
  if (!ColorWord(c, 0, &word)) return 0;
  for (const auto& widget : Widgets(RequireField(c))) {
    PDWidgetFontAttrs attrs{nullptr, 0, kOpaqueBlack};
    if (ZUVI_FORMS(PDWidgetAnnotGetFontAttrs)(widget.get(), &attrs) != kOk) continue;
    const bool same = attrs.color == word;
    attrs.color = word;
    if (!same) ZUVI_FORMS(PDWidgetAnnotSetFontAttrs)(widget.get(), &attrs);
    if (attrs.font) ZUVI_READ(PDEFontRelease)(attrs.font);
  }
  return 0;
}

// --- the document ---

duk_ret_t GetField(duk_context* c) {
  EnsureTables();
  const std::wstring name = ArgText(c, 0);
  _PDDocRec* doc = ContextDoc();
  _AFPDFieldRec* raw = nullptr;
  if (!doc || name.empty() || ZUVI_FORMS(PDDocFindAFField)(doc, name.c_str(), &raw) != kOk || !raw) {
    duk_push_null(c);
    return 1;
  }
  const FieldW field(raw, true);
  PushFieldInstance(c, field.get());
  return 1;
}

duk_ret_t GetNumFields(duk_context* c) {
  EnsureTables();
  duk_push_uint(c, static_cast<duk_uint_t>(TerminalNames(ContextDoc()).size()));
  return 1;
}

duk_ret_t GetNthFieldName(duk_context* c) {
  EnsureTables();
  const auto names = TerminalNames(ContextDoc());
  const duk_int_t index = duk_to_int(c, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= names.size())
    duk_error(c, DUK_ERR_RANGE_ERROR, "no field at that index");
  PushText(c, names[static_cast<std::size_t>(index)]);
  return 1;
}

// event.<name> as text; empty when absent.
std::wstring EventText(duk_context* c, duk_idx_t event, const char* name) {
  duk_get_prop_string(c, event, name);
  std::wstring text = duk_is_undefined(c, -1) || duk_is_null(c, -1) ? std::wstring() : ArgText(c, -1);
  duk_pop(c);
  return text;
}

// One Calculate pass over the calculation order, as the form events run it:
// each field's script sees the values the earlier ones wrote; a script that
// fails leaves its field as it was and the pass goes on.
thread_local bool t_calculating = false;

duk_ret_t CalculateNow(duk_context* c) {
  EnsureTables();
  _PDDocRec* doc = ContextDoc();
  // A calculate script that asks for a pass gets none: one pass, no loop.
  if (!doc || t_calculating) return 0;
  t_calculating = true;
  struct Reset {
    ~Reset() { t_calculating = false; }
  } reset;
  // The script that asked runs on once the pass is over, with its own event.
  duk_push_global_object(c);
  duk_get_prop_string(c, -1, "event");
  const duk_idx_t callersEvent = duk_get_top_index(c);
  int32_t count = 0;
  ZUVI_FORMS(AFCalculationOrderGetNumFields)(doc, &count);
  const uint32_t javaScript = SL::AtomOf("JavaScript");
  for (int32_t i = 0; i < count; ++i) {
    _AFPDFieldRec* rawField = nullptr;
    if (ZUVI_FORMS(AFCalculationOrderGetField)(doc, i, &rawField) != kOk || !rawField) continue;
    const FieldW field(rawField, true);
    _PDActionRec* rawAction = nullptr;
    if (ZUVI_FORMS(AFPDFieldGetCalculateAction)(field.get(), &rawAction) != kOk || !rawAction) continue;
    const ActionW action(rawAction, true);
    uint32_t type = SL::kNoAtom;
    if (ZUVI_DOC(PDActionGetType)(action.get(), &type) != kOk || type != javaScript) continue;
    const std::wstring source = ReadText([&](wchar_t* b, uint32_t n, uint32_t* got) {
      return ZUVI_DOC(PDActionJavaScriptGetScript)(action.get(), b, n, got);
    });
    const std::wstring before = ValueText(field.get());

    const duk_idx_t event = duk_push_object(c);
    duk_push_string(c, "Field");
    duk_put_prop_string(c, event, "type");
    duk_push_string(c, "Calculate");
    duk_put_prop_string(c, event, "name");
    PushFieldInstance(c, field.get());
    duk_put_prop_string(c, event, "target");
    PushText(c, PartialName(field.get()));
    duk_put_prop_string(c, event, "targetName");
    PushText(c, before);
    duk_put_prop_string(c, event, "value");
    duk_push_boolean(c, true);
    duk_put_prop_string(c, event, "rc");
    duk_push_global_object(c);
    duk_dup(c, event);
    duk_put_prop_string(c, -2, "event");
    duk_pop(c);

    const std::string text = ToEngineText(source.data(), source.size());
    duk_push_lstring(c, text.data(), text.size());
    duk_push_string(c, "calculate");
    if (duk_pcompile(c, 0) != 0 || duk_pcall(c, 0) != 0) {
      LogScriptError(L"A calculate script failed", ArgText(c, -1));
      duk_set_top(c, event);
      continue;
    }
    duk_pop(c);
    duk_get_prop_string(c, event, "rc");
    const bool accepted = duk_to_boolean(c, -1);
    duk_pop(c);
    if (accepted) {
      const std::wstring after = EventText(c, event, "value");
      if (after != ValueText(field.get()) && KindOf(field.get()) != Kind::kSignature)
        ZUVI_FORMS(AFPDFieldSetValue)(field.get(), after.c_str(), static_cast<uint32_t>(after.size()), nullptr);
    }
    duk_set_top(c, event);
  }
  duk_dup(c, callersEvent);
  duk_put_prop_string(c, callersEvent - 1, "event");
  return 0;
}

// resetForm(aFields): every field back to its default, or only the named
// ones (with their descendants).
duk_ret_t ResetForm(duk_context* c) {
  EnsureTables();
  _PDDocRec* doc = ContextDoc();
  if (!doc) return 0;
  std::vector<FieldW> listed;
  bool onlyListed = false;
  if (duk_is_array(c, 0) || duk_is_string(c, 0)) {
    onlyListed = true;
    std::vector<std::wstring> names;
    if (duk_is_string(c, 0)) {
      names.push_back(ArgText(c, 0));
    } else {
      const duk_size_t n = std::min<duk_size_t>(duk_get_length(c, 0), kMaxFieldsWalked);
      for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(c, 0, static_cast<duk_uarridx_t>(i));
        names.push_back(ArgText(c, -1));
        duk_pop(c);
      }
    }
    for (const auto& name : names) {
      _AFPDFieldRec* raw = nullptr;
      if (!name.empty() && ZUVI_FORMS(PDDocFindAFField)(doc, name.c_str(), &raw) == kOk && raw)
        listed.emplace_back(raw, true);
    }
    if (listed.empty()) return 0;
  }
  std::vector<_AFPDFieldRec*> handles;
  for (const auto& f : listed) handles.push_back(f.get());
  _AFActionFieldsDataRec* data = nullptr;
  if (ZUVI_FORMS(AFCreateActionFieldsData)(doc, handles.data(), static_cast<uint32_t>(handles.size()), &data) !=
          kOk ||
      !data)
    return 0;
  // Flag 1: the record lists the fields to leave out; 0: the fields to reset.
  ZUVI_FORMS(AFResetForm)(doc, data, onlyListed ? 0 : 1);
  ZUVI_FORMS(AFActionFieldsDataRelease)(data);
  return 0;
}

// Printing, mailing and submitting leave the document: scripts get none.
template <const char* Name>
duk_ret_t NotSupported(duk_context*) {
  const std::string name = Name;
  LogScriptError(std::wstring(name.begin(), name.end()), L"not supported");
  return 0;
}

constexpr char kPrint[] = "print";
constexpr char kMailDoc[] = "mailDoc";
constexpr char kSubmitForm[] = "submitForm";

// --- app ---

// app.alert(cMsg, nIcon, nType, cTitle), or one object with those members.
// Answers the button pressed: 1 OK, 2 Cancel, 3 No, 4 Yes.
duk_ret_t Alert(duk_context* c) {
  EnsureTables();
  std::wstring message, title;
  int icon = kUIAlertCritical, buttons = kUIButtonsOK;
  auto member = [&](const char* name, duk_idx_t fallback) {
    if (duk_is_object(c, 0) && !duk_is_array(c, 0)) {
      duk_get_prop_string(c, 0, name);
    } else {
      duk_dup(c, fallback);
    }
  };
  member("cMsg", 0);
  message = duk_is_undefined(c, -1) ? std::wstring() : ArgText(c, -1);
  duk_pop(c);
  member("nIcon", 1);
  if (!duk_is_undefined(c, -1)) icon = duk_to_int(c, -1);
  duk_pop(c);
  member("nType", 2);
  if (!duk_is_undefined(c, -1)) buttons = duk_to_int(c, -1);
  duk_pop(c);
  member("cTitle", 3);
  if (!duk_is_undefined(c, -1)) title = ArgText(c, -1);
  duk_pop(c);
  if (icon < kUIAlertCritical || icon > kUIAlertInformational) icon = kUIAlertCritical;
  if (buttons < kUIButtonsOK || buttons > kUIButtonsYesNoCancel) buttons = kUIButtonsOK;

  auto* view = static_cast<BLDocumentView*>(ContextPointer(true));
  if (!view) {
    LogScriptError(L"app.alert without a view", message);
    duk_push_int(c, kUIChoiceOK);
    return 1;
  }
  UIChoice choice = kUIChoiceNone;
  try {
    view->ShowAlert(message.c_str(), title.c_str(), static_cast<UIAlertIcon>(icon),
                    static_cast<UIAlertButtons>(buttons), &choice);
  } catch (const ServiceObjectException&) {
    choice = kUIChoiceNone;
  }
  duk_push_int(c, choice == kUIChoiceNone ? kUIChoiceOK : choice);
  return 1;
}

duk_ret_t Beep(duk_context*) { return 0; }

// --- installing ---

// Native members throw only script errors: a failure of the model's tables
// becomes one, never a C++ exception through the engine.
template <duk_ret_t (*F)(duk_context*)>
duk_ret_t Guarded(duk_context* c) {
  bool failed = false;
  duk_ret_t result = 0;
  try {
    result = F(c);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) return DUK_RET_ERROR;
  return result;
}

// Like the built-ins' members: not enumerable, configurable, methods writable.
constexpr duk_uint_t kMemberFlags = DUK_DEFPROP_HAVE_ENUMERABLE | DUK_DEFPROP_HAVE_CONFIGURABLE | DUK_DEFPROP_CONFIGURABLE;

void Method(duk_context* c, duk_idx_t object, const char* name, duk_c_function f, duk_idx_t nargs) {
  duk_push_string(c, name);
  duk_push_c_function(c, f, nargs);
  duk_def_prop(c, object, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_WRITABLE | kMemberFlags);
}

void Property(duk_context* c, duk_idx_t object, const char* name, duk_c_function get, duk_c_function set) {
  duk_push_string(c, name);
  duk_push_c_function(c, get, 0);
  duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | kMemberFlags;
  if (set) {
    duk_push_c_function(c, set, 1);
    flags |= DUK_DEFPROP_HAVE_SETTER;
  }
  duk_def_prop(c, object, flags);
}

}  // namespace

void InstallFormMembers(duk_context* c, duk_idx_t prototype, duk_idx_t app, duk_idx_t field) {
  prototype = duk_normalize_index(c, prototype);
  app = duk_normalize_index(c, app);
  field = duk_normalize_index(c, field);

  Property(c, field, "name", Guarded<GetName>, nullptr);
  Property(c, field, "type", Guarded<GetType>, nullptr);
  Property(c, field, "value", Guarded<GetValue>, Guarded<SetValue>);
  Property(c, field, "valueAsString", Guarded<GetValueAsString>, nullptr);
  Property(c, field, "defaultValue", Guarded<GetDefaultValue>, nullptr);
  Property(c, field, "readonly", Guarded<GetFlag<kFlagReadOnly>>, Guarded<SetFlag<kFlagReadOnly>>);
  Property(c, field, "required", Guarded<GetFlag<kFlagRequired>>, Guarded<SetFlag<kFlagRequired>>);
  // The document model keeps widget flags as read: display is read-only.
  Property(c, field, "display", Guarded<GetDisplay>, nullptr);
  Property(c, field, "numItems", Guarded<GetNumItems>, nullptr);
  Property(c, field, "textColor", Guarded<GetTextColor>, Guarded<SetTextColor>);
  Method(c, field, "getItemAt", Guarded<GetItemAt>, 2);
  Method(c, field, "isBoxChecked", Guarded<IsBoxChecked>, 1);
  Method(c, field, "checkThisBox", Guarded<CheckThisBox>, 2);

  Method(c, prototype, "getField", Guarded<GetField>, 1);
  Property(c, prototype, "numFields", Guarded<GetNumFields>, nullptr);
  Method(c, prototype, "getNthFieldName", Guarded<GetNthFieldName>, 1);
  Method(c, prototype, "calculateNow", Guarded<CalculateNow>, 0);
  Method(c, prototype, "resetForm", Guarded<ResetForm>, 1);
  Method(c, prototype, "print", Guarded<NotSupported<kPrint>>, DUK_VARARGS);
  Method(c, prototype, "mailDoc", Guarded<NotSupported<kMailDoc>>, DUK_VARARGS);
  Method(c, prototype, "submitForm", Guarded<NotSupported<kSubmitForm>>, DUK_VARARGS);

  Method(c, app, "alert", Guarded<Alert>, 4);
  Method(c, app, "beep", Guarded<Beep>, 1);
}

void AcquireFieldHandle(void* handle) noexcept {
  try {
    EnsureTables();
    ZUVI_FORMS(AFPDFieldAcquire)(static_cast<_AFPDFieldRec*>(handle));
  } catch (const std::exception&) {
    // Without the table there is no field to hold.
  }
}

void ReleaseFieldHandle(void* handle) noexcept {
  try {
    ZUVI_FORMS(AFPDFieldRelease)(static_cast<_AFPDFieldRec*>(handle));
  } catch (const std::exception&) {
  }
}

}  // namespace script
