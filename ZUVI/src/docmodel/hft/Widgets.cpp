// Widget annotations through the forms table: new widgets for a field, what
// every widget has (parent, highlight, border, colours, rotation, font, the
// mouse and focus actions) and what button widgets add (caption, icons and
// their fit, caption position, check state, on-state name, activation).
#include <algorithm>
#include <string>

#include "forms/FieldKinds.h"
#include "forms/WidgetAnnotation.h"
#include "forms/WidgetKinds.h"
#include "hft/AnnotSupport.h"
#include "hft/ContentRecords.h"
#include "hft/FieldSupport.h"
#include "hft/Functions.h"
#include "hft/TextRecords.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"

using namespace DazedIver::annots;
using DazedIver::fields::NewFieldHandle;

namespace {

// Drops the top byte of a packed colour and keeps the low three: 0xFF3366CC masked gives 0x3366CC.
// Both colour helpers below use it, so a top byte passed in by a caller has no effect on the
// colour stored.
constexpr uint32_t kRgbMask = 0xFFFFFFu;
// Set in each colour handed out, so a colour read back differs from the one set unless the caller
// gave the same top byte: 0x3366CC set reads as 0xFF3366CC. It is also the plain black reported
// for text without a fill colour.
constexpr uint32_t kOpaque = 0xFF000000u;
// The same number that ColorToInt gives for white (0xFF000000 | 0xFFFFFF). A caller that must tell
// a white background from none has to ask PDWidgetAnnotHasBgColor.
constexpr uint32_t kNoBackground = 0xFFFFFFFFu;
// The dashes a border record holds.
constexpr uint32_t kRecordDashes = 10;
// The model's enumerators as the record's integer type. The border getter uses these two when a
// widget has no border style and the style must be worked out from the older border's dashes.
constexpr int32_t kDashedStyle = Core::Dashed;
constexpr int32_t kSolidStyle = Core::Solid;
// Upper bounds for the integer arguments of the setters, which check 0 up to this value before
// casting to the enumeration. An enumerator added after Toggle or CaptionOverlay would be refused
// until the bound here moves with it.
constexpr int32_t kLastHighlight = Core::WidgetAnnotation::Toggle;
constexpr int32_t kLastTextPosition = Core::WidgetAnnotation::CaptionOverlay;

// Runs f(widget, reach) for a widget annotation: 0x2000A for any other.
template <class F>
int32_t WithWidget(const char* what, _PDAnnotRec* handle, F f) {
  // WithAnnot resolves the handle and supplies the Reach. The two tests below run inside it, so f
  // sees a live widget reference and need not check the kind again.
  return WithAnnot(what, handle, [&](const Reach& r) -> int32_t {
    auto* widget = dynamic_cast<Core::WidgetAnnotation*>(&r.annotation);
    // Both the C++ class and the annotation's own type must say widget. On a mismatch f is not
    // run, so no out value is written and nothing is marked as edited.
    if (!widget || r.annotation.GetType() != Core::Annotation::Widget) return PDResultWrongKind;
    return f(*widget, r);
  });
}

// As WithWidget, for the widgets of button fields: 0x2000A for a widget
// without parent or with a parent of another kind.
template <class F>
int32_t WithButton(const char* what, _PDAnnotRec* handle, F f) {
  return WithWidget(what, handle, [&](Core::WidgetAnnotation& w, const Reach& r) -> int32_t {
    // The parent is looked up on each call, not once per handle: after PDWidgetAnnotSetParent
    // moves a button widget to a field of another kind, the same handle gets PDResultWrongKind
    // from the button functions while the general widget functions still take it.
    const auto parent = w.GetParent();
    auto* button = dynamic_cast<Core::ButtonWidgetAnnotation*>(&w);
    if (!parent || parent->GetType() != Core::FormField::Button || !button) return PDResultWrongKind;
    return f(*button, r);
  });
}

// Converts from whatever colour space the widget uses to packed RGB. The result of ToRgb is masked
// before the top byte is set, so bits above the low 24 cannot leak into it.
uint32_t ColorToInt(const Core::Color& color) {
  return kOpaque | (color.ToRgb(Core::RenderingIntent_RelativeColorimetric) & kRgbMask);
}

// Counterpart of ColorToInt: 0x3366CC and 0xFF3366CC make the same colour, so a value read from a
// getter can be passed straight back to a setter.
std::shared_ptr<Core::Color> ColorFromInt(uint32_t rgb) { return Core::Color::CreateRgb(rgb & kRgbMask); }

// T picks the widget class, and the three exported creators differ in nothing else. The new widget
// gets its rectangle, joins the field and is returned as a handle the caller owns; no page is
// named here. *out is written on success and left alone on each refusal.
template <class T>
int32_t CreateWidget(const char* what, _PDDocRec* doc, _AFPDFieldRec* field, const SLRectF* rect,
                     _PDAnnotRec** out) {
  if (!doc || !field || !field->field || !rect || !out) return PDResultInvalidArgument;
  return Guarded(what, [&]() -> int32_t {
    // The field was made in the form, so even a form the file did not have
    // is there.
    const auto form = doc->GetAcroForm();
    // The widget is built on the document repository reached through the form's default
    // repository, and on the document's root, so each link of that chain is checked before it is
    // dereferenced.
    if (!form || !form->GetDefaultRepository() || !doc->GetRoot()) return PDResultMissingObject;
    auto widget = std::make_shared<T>(form->GetDefaultRepository()->GetDocumentRepository(), *doc->GetRoot());
    widget->SetRect(Math::FromSL(*rect));
    // The field takes its share of the widget before the handle is made, because the handle's
    // constructor moves the local pointer away and leaves it empty.
    field->field->AddWidget(widget);
    // Creation has no Reach, and so no Edited() to call: the document's flag is set directly.
    doc->modified = true;
    *out = new _PDAnnotRec(std::move(widget), doc->life);
    return PDResultOK;
  });
}

// ------------------------------------------------------------ action slots

using EventSlot = std::shared_ptr<Core::PDFActionTree> Core::WidgetAnnotation::Events::*;

// Shared by the six event setters; slot is a pointer to the member of Events to write. A null
// action clears the slot, while an action handle that holds no tree is refused before the widget
// is looked at.
int32_t SetEvent(const char* what, _PDAnnotRec* handle, _PDActionRec* action, EventSlot slot) {
  if (action && !action->tree) return PDResultInvalidArgument;
  return WithWidget(what, handle, [&](Core::WidgetAnnotation& w, const Reach& r) -> int32_t {
    // An empty slot holds an empty tree: the widget's writer walks every slot.
    w.GetTriggerEvents().*slot = action ? action->tree : std::make_shared<Core::PDFActionTree>(*r.doc->GetRoot());
    // Comes after the change and after the kind checks, so a refused call leaves no edit mark. The
    // other setters here keep the same order.
    r.Edited();
    return PDResultOK;
  });
}

// A tree without a top action is reported as null with PDResultOK. SetEvent stores just such an
// empty tree when it clears a slot, so a cleared slot and one that holds no tree read alike. A
// non-null result is a new handle for the caller, tied to the document's life through the
// annotation's handle.
int32_t TreeOut(const std::shared_ptr<Core::PDFActionTree>& tree, const Reach& r, _PDActionRec** out) {
  *out = tree && tree->GetTopAction() ? new _PDActionRec(tree, r.handle->life) : nullptr;
  return PDResultOK;
}

// The out pointer is checked before WithWidget runs, since TreeOut writes through it without a
// test. On a wrong kind *out keeps its old value.
int32_t GetEvent(const char* what, _PDAnnotRec* handle, _PDActionRec** out, EventSlot slot) {
  if (!out) return PDResultInvalidArgument;
  return WithWidget(what, handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    return TreeOut(w.GetTriggerEvents().*slot, r, out);
  });
}

using Events = Core::WidgetAnnotation::Events;

// ------------------------------------------------------------ icons

int32_t SetIcon(const char* what, _PDAnnotRec* handle, _PDEXObjectRec* icon, Core::WidgetAnnotation::IconStateType s) {
  // A null handle removes the icon for that state, and the widget shares the form object instead
  // of copying it.
  return WithButton(what, handle, [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
    b.SetIcon(s, icon ? icon->xobject : nullptr);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

// Returns a new handle on each call, or null with PDResultOK when the state has no icon, so a
// caller tells a missing icon from a failure by the result code.
int32_t GetIcon(const char* what, _PDAnnotRec* handle, _PDEXObjectRec** out, Core::WidgetAnnotation::IconStateType s) {
  if (!out) return PDResultInvalidArgument;
  return WithButton(what, handle, [&](Core::ButtonWidgetAnnotation& b, const Reach&) {
    auto icon = b.GetIcon(s);
    *out = icon ? new _PDEXObjectRec(std::move(icon)) : nullptr;
    return int32_t(PDResultOK);
  });
}

}  // namespace

// ------------------------------------------------------------ creation

extern "C" int32_t PDCreateButtonWidgetAnnot(_PDDocRec* doc, _AFPDFieldRec* field, const SLRectF* rect,
                                             _PDAnnotRec** out) {
  return CreateWidget<Core::ButtonWidgetAnnotation>("PDCreateButtonWidgetAnnot", doc, field, rect, out);
}
extern "C" int32_t PDCreateTextWidgetAnnot(_PDDocRec* doc, _AFPDFieldRec* field, const SLRectF* rect,
                                           _PDAnnotRec** out) {
  return CreateWidget<Core::TextWidgetAnnotation>("PDCreateTextWidgetAnnot", doc, field, rect, out);
}
extern "C" int32_t PDCreateChoiceWidgetAnnot(_PDDocRec* doc, _AFPDFieldRec* field, const SLRectF* rect,
                                             _PDAnnotRec** out) {
  return CreateWidget<Core::ChoiceWidgetAnnotation>("PDCreateChoiceWidgetAnnot", doc, field, rect, out);
}

// ------------------------------------------------------------ every widget

extern "C" int32_t PDWidgetAnnotSetParent(_PDAnnotRec* handle, _AFPDFieldRec* field) {
  if (!field || !field->field) return PDResultInvalidArgument;
  // Goes through WithWidget, not WithButton: a widget without a parent must be accepted here,
  // since this call is what gives it one.
  return WithWidget("PDWidgetAnnotSetParent", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    w.SetParent(field->field);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetParent(_PDAnnotRec* handle, _AFPDFieldRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetParent", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    *out = NewFieldHandle(w.GetParent(), r.doc);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotSetHighlight(_PDAnnotRec* handle, int32_t mode) {
  // Checked before the cast, so no integer outside the enumeration reaches the model.
  if (mode < 0 || mode > kLastHighlight) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotSetHighlight", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    w.SetHighlightMode(Core::WidgetAnnotation::HighlightMode(mode));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetHighlight(_PDAnnotRec* handle, int32_t* mode) {
  if (!mode) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetHighlight", handle, [&](Core::WidgetAnnotation& w, const Reach&) {
    *mode = int32_t(w.GetHighlightMode());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotSetBorderStyle(_PDAnnotRec* handle, const PDBorderStyle* record) {
  if (!record || record->style < 0 || record->style > kLastBorderStyle) return PDResultInvalidArgument;
  // Builds a new BorderStyle and replaces the old one whole. Nothing of the previous width, style
  // or dashes is carried over, so a caller changing one value must read the record first and pass
  // the rest back.
  return WithWidget("PDWidgetAnnotSetBorderStyle", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    auto style = std::make_shared<Core::BorderStyle>();
    style->SetWidth(record->width);
    style->SetBorderStyle(Core::EBorderStyle(record->style));
    // The record holds ten lengths: a larger count would read past it.
    const uint32_t count = std::min(record->dashCount, kRecordDashes);
    // A count of 12 copies ten lengths. A count of 0 skips the call, which leaves the new style
    // with whatever dash pattern it was constructed with.
    if (count) style->SetDashPattern(std::vector<float>(record->dashes, record->dashes + count));
    w.SetBorderStylePtr(style);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetBorderStyle(_PDAnnotRec* handle, PDBorderStyle* out) {
  if (!out) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetBorderStyle", handle, [&](Core::WidgetAnnotation& w, const Reach&) {
    *out = PDBorderStyle{};
    // Used for both sources of a border. The count is cut to ten before the copy, so a file's
    // longer pattern cannot write past the record's array.
    auto copyDashes = [&](const std::vector<float>& dashes) {
      out->dashCount = uint32_t(std::min<size_t>(dashes.size(), kRecordDashes));
      std::copy_n(dashes.begin(), out->dashCount, out->dashes);
    };
    // A border style wins over the older border entry. With neither, the record stays zeroed and
    // the result is still PDResultOK. The older entry has no style of its own, so one with dashes
    // {3, 2} is reported as dashed with dashCount 2, and one without dashes as solid.
    if (const auto style = w.GetBorderStylePtr()) {
      out->width = style->GetWidth();
      out->style = int32_t(style->GetStyle());
      copyDashes(style->GetDashPattern());
    } else if (const auto border = w.GetBorderProps()) {
      out->width = border->width;
      out->style = border->dash.empty() ? kSolidStyle : kDashedStyle;
      copyDashes(border->dash);
    }
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotSetRotate(_PDAnnotRec* handle, int32_t degrees) {
  return WithWidget("PDWidgetAnnotSetRotate", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    w.SetRotate(degrees);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetRotate(_PDAnnotRec* handle, int32_t* degrees) {
  if (!degrees) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetRotate", handle, [&](Core::WidgetAnnotation& w, const Reach&) {
    *degrees = w.GetRotate();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotSetBorderColor(_PDAnnotRec* handle, uint32_t color) {
  return WithWidget("PDWidgetAnnotSetBorderColor", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    w.SetBorderColor(ColorFromInt(color));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetBorderColor(_PDAnnotRec* handle, uint32_t* color) {
  if (!color) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetBorderColor", handle, [&](Core::WidgetAnnotation& w, const Reach&) -> int32_t {
    const auto c = w.GetBorderColor();
    // A missing border colour is an error result and leaves *color untouched, unlike the
    // background getter, which answers OK with kNoBackground.
    if (!c) return PDResultMissingObject;
    *color = ColorToInt(*c);
    return PDResultOK;
  });
}

extern "C" int32_t PDWidgetAnnotSetBgColor(_PDAnnotRec* handle, uint32_t color) {
  return WithWidget("PDWidgetAnnotSetBgColor", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    // 0 removes the background; black is given with a top byte.
    w.SetBackgroundColor(color == 0 ? nullptr : ColorFromInt(color));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetBgColor(_PDAnnotRec* handle, uint32_t* color) {
  if (!color) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetBgColor", handle, [&](Core::WidgetAnnotation& w, const Reach&) {
    const auto c = w.GetBackgroundColor();
    *color = c ? ColorToInt(*c) : kNoBackground;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotHasBgColor(_PDAnnotRec* handle, uint8_t* has) {
  if (!has) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotHasBgColor", handle, [&](Core::WidgetAnnotation& w, const Reach&) {
    *has = w.GetBackgroundColor() ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotSetFontAttrs(_PDAnnotRec* handle, const PDWidgetFontAttrs* attrs) {
  if (!attrs) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotSetFontAttrs", handle, [&](Core::WidgetAnnotation& w, const Reach& r) {
    // The font is optional: with a null font handle the widget keeps the one it has. Size and
    // colour are written on each call, and colour 0 means black here, not removal as it does for
    // the background.
    if (attrs->font && attrs->font->font) w.SetFont(attrs->font->font);
    w.SetFontSize(attrs->size);
    w.SetTextColor(ColorFromInt(attrs->color));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDWidgetAnnotGetFontAttrs(_PDAnnotRec* handle, PDWidgetFontAttrs* attrs) {
  if (!attrs) return PDResultInvalidArgument;
  return WithWidget("PDWidgetAnnotGetFontAttrs", handle, [&](Core::WidgetAnnotation& w, const Reach&) {
    // The font comes back as a new handle that the caller has to release, or null when the text
    // parameters name no font resource. Size and colour are filled in either way.
    auto font = w.GetTextParams().font.GetFontResource();
    attrs->font = font ? new _PDEFontRec(std::move(font)) : nullptr;
    attrs->size = w.GetTextParams().font.GetSize();
    const auto& fill = w.GetGraphicsParams().fillColor;
    attrs->color = fill ? ColorToInt(*fill) : kOpaque;
    return int32_t(PDResultOK);
  });
}

// Each use makes one setter and one getter. Name is pasted into the function names and into the
// text handed to the guard, member picks the slot: (Blur, Blur) gives PDWidgetAnnotSetBlurAction
// and PDWidgetAnnotGetBlurAction on Events::Blur.
#define ZUVI_WIDGET_EVENT(Name, member)                                                        \
  extern "C" int32_t PDWidgetAnnotSet##Name##Action(_PDAnnotRec* h, _PDActionRec* a) {         \
    return SetEvent("PDWidgetAnnotSet" #Name "Action", h, a, &Events::member);               \
  }                                                                                            \
  extern "C" int32_t PDWidgetAnnotGet##Name##Action(_PDAnnotRec* h, _PDActionRec** out) {     \
    return GetEvent("PDWidgetAnnotGet" #Name "Action", h, out, &Events::member);             \
  }
ZUVI_WIDGET_EVENT(MouseEnter, MouseEnter)
ZUVI_WIDGET_EVENT(MouseExit, MouseExit)
ZUVI_WIDGET_EVENT(MouseDown, MouseDown)
ZUVI_WIDGET_EVENT(MouseUp, MouseUp)
ZUVI_WIDGET_EVENT(Focus, Focus)
ZUVI_WIDGET_EVENT(Blur, Blur)
#undef ZUVI_WIDGET_EVENT

// ------------------------------------------------------------ button widgets

extern "C" int32_t PDButtonWidgetAnnotSetCaption(_PDAnnotRec* handle, const wchar_t* text, uint32_t length) {
  if (!text) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotSetCaption", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
    // Takes length characters as they are, so the text needs no terminator and may contain zeros.
    b.SetCaptionText(std::wstring(text, length));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDButtonWidgetAnnotGetCaption(_PDAnnotRec* handle, wchar_t* buffer, uint32_t capacity,
                                                 uint32_t* size) {
  if (!size) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotGetCaption", handle,
                    [&](Core::ButtonWidgetAnnotation& b, const Reach&) -> int32_t {
                      // The size is written first, so a call with a null buffer and capacity 0
                      // learns it from the BufferTooSmall answer: for a caption of two characters
                      // *size is 2. No terminator is copied. An empty caption passes the capacity
                      // test, so a null buffer then gives InvalidArgument with *size 0.
                      const std::wstring& caption = b.GetCaption();
                      *size = uint32_t(caption.size());
                      if (capacity < caption.size()) return PDResultBufferTooSmall;
                      if (!buffer) return PDResultInvalidArgument;
                      std::copy(caption.begin(), caption.end(), buffer);
                      return PDResultOK;
                    });
}

extern "C" int32_t PDButtonWidgetAnnotSetIcon(_PDAnnotRec* h, _PDEXObjectRec* x) {
  return SetIcon("PDButtonWidgetAnnotSetIcon", h, x, Core::WidgetAnnotation::IconNormal);
}
extern "C" int32_t PDButtonWidgetAnnotGetIcon(_PDAnnotRec* h, _PDEXObjectRec** out) {
  return GetIcon("PDButtonWidgetAnnotGetIcon", h, out, Core::WidgetAnnotation::IconNormal);
}
extern "C" int32_t PDButtonWidgetAnnotSetRolloverIcon(_PDAnnotRec* h, _PDEXObjectRec* x) {
  return SetIcon("PDButtonWidgetAnnotSetRolloverIcon", h, x, Core::WidgetAnnotation::IconRollover);
}
extern "C" int32_t PDButtonWidgetAnnotGetRolloverIcon(_PDAnnotRec* h, _PDEXObjectRec** out) {
  return GetIcon("PDButtonWidgetAnnotGetRolloverIcon", h, out, Core::WidgetAnnotation::IconRollover);
}
extern "C" int32_t PDButtonWidgetAnnotSetDownIcon(_PDAnnotRec* h, _PDEXObjectRec* x) {
  return SetIcon("PDButtonWidgetAnnotSetDownIcon", h, x, Core::WidgetAnnotation::IconDown);
}
extern "C" int32_t PDButtonWidgetAnnotGetDownIcon(_PDAnnotRec* h, _PDEXObjectRec** out) {
  return GetIcon("PDButtonWidgetAnnotGetDownIcon", h, out, Core::WidgetAnnotation::IconDown);
}

extern "C" int32_t PDButtonWidgetAnnotSetIconFit(_PDAnnotRec* handle, const PDIconFit* fit) {
  if (!fit) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotSetIconFit", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
    b.SetIconScaleWhen(Core::WidgetAnnotation::IconScaleWhen(fit->scaleWhen));
    b.SetIconScaleHow(Core::WidgetAnnotation::IconScaleHow(fit->scaleHow));
    b.SetIconAlignX(fit->alignX);
    b.SetIconAlignY(fit->alignY);
    b.SetIconFitBounds(fit->fitBounds != 0);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDButtonWidgetAnnotGetIconFit(_PDAnnotRec* handle, PDIconFit* fit) {
  if (!fit) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotGetIconFit", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach&) {
    fit->scaleWhen = int32_t(b.GetIconScaleWhen());
    fit->scaleHow = int32_t(b.GetIconScaleHow());
    fit->alignX = b.GetIconAlignX();
    fit->alignY = b.GetIconAlignY();
    fit->fitBounds = b.IsIconFitBounds() ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDButtonWidgetAnnotSetTextPosition(_PDAnnotRec* handle, int32_t position) {
  if (position < 0 || position > kLastTextPosition) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotSetTextPosition", handle,
                    [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
                      b.SetTextPosition(Core::WidgetAnnotation::TextPosition(position));
                      r.Edited();
                      return int32_t(PDResultOK);
                    });
}

extern "C" int32_t PDButtonWidgetAnnotGetTextPosition(_PDAnnotRec* handle, int32_t* position) {
  if (!position) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotGetTextPosition", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach&) {
    *position = int32_t(b.GetTextPosition());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDButtonWidgetAnnotToggle(_PDAnnotRec* handle) {
  return WithButton("PDButtonWidgetAnnotToggle", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
    b.ToggleState();
    // Sets the document's flag directly and does not call r.Edited(), as the other setters here
    // do.
    r.doc->modified = true;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDButtonWidgetAnnotSetCheckValue(_PDAnnotRec* handle, uint32_t atom) {
  return WithButton("PDButtonWidgetAnnotSetCheckValue", handle,
                    [&](Core::ButtonWidgetAnnotation& b, const Reach& r) -> int32_t {
                      // The atom's bytes are the name: a Latin-1 name stays one.
                      const std::string name = NameOfAtom(atom);
                      // Refused before SetValue, so the widget keeps its on-state name when the
                      // atom yields no text.
                      if (name.empty()) return PDResultInvalidArgument;
                      b.SetValue(name);
                      r.Edited();
                      return PDResultOK;
                    });
}

extern "C" int32_t PDButtonWidgetAnnotGetCheckValue(_PDAnnotRec* handle, uint32_t* atom) {
  if (!atom) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotGetCheckValue", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach&) {
    return AtomOfName(b.GetValue(), atom);
  });
}

extern "C" int32_t PDButtonWidgetAnnotSetAction(_PDAnnotRec* handle, _PDActionRec* action) {
  if (action && !action->tree) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotSetAction", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
    // Clearing stores a null pointer here, whereas SetEvent puts an empty tree in its slot.
    // TreeOut reports both as a null handle.
    b.SetAction(action ? action->tree : nullptr);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDButtonWidgetAnnotGetAction(_PDAnnotRec* handle, _PDActionRec** out) {
  if (!out) return PDResultInvalidArgument;
  return WithButton("PDButtonWidgetAnnotGetAction", handle, [&](Core::ButtonWidgetAnnotation& b, const Reach& r) {
    return TreeOut(b.GetAction(), r, out);
  });
}
