// The handler of "Widget" annotations: it finds the widget's field, keeps
// the widget's displayed state in step with the pointer, gates every input
// on the document's fill permission, runs the widget's own actions and
// hands the event to the handler of the field's kind. It keeps no state, so
// one object serves every view and the render threads.
#pragma once

#include <cstdint>

#include "ScriptSupport.h"
#include "bl/AnnotHandlerBase.h"
#include "bl/BLDocumentView.h"
#include "bl/BLTextSelection.h"
#include "pdview/PageRenderService.h"

namespace form_plugin {

using View = BL::AnnotViewPtr;

// Appearance states of an annotation.
inline constexpr int32_t kStateNormal = kPDAnnotStateNormal;
inline constexpr int32_t kStateRollover = kPDAnnotStateRollover;
inline constexpr int32_t kStateDown = kPDAnnotStateDown;

// Highlight modes of a widget.
inline constexpr int32_t kHighlightNone = 0;
inline constexpr int32_t kHighlightInvert = 1;
inline constexpr int32_t kHighlightOutline = 2;
inline constexpr int32_t kHighlightPush = 3;
inline constexpr int32_t kHighlightToggle = 4;

// Field flags.
inline constexpr uint32_t kFieldReadOnly = 0x1;
inline constexpr uint32_t kFieldPassword = 0x2000;
inline constexpr uint32_t kFieldPushbutton = 0x10000;

// The drawing flag that asks for the field highlight.
inline constexpr unsigned char kDrawHighlightFields = 0x10;

// The annotation operation the document model raises for a change an
// annotation reports of its own.
inline constexpr int32_t kAnnotOperationOwnChange = 4;

// The keys that press a button: Return and Space.
inline constexpr uint32_t kKeyReturn = 36;
inline constexpr uint32_t kKeySpace = 49;

// The field-type atoms, interned once.
struct FieldTypes {
  uint32_t button;
  uint32_t text;
  uint32_t choice;
  uint32_t signature;
};
const FieldTypes& Types();

// The widget's field, empty without one.
FieldW FieldOf(_PDAnnotRec* widget);
// The field's type atom; kNoAtom for a field of no kind or no field.
uint32_t FieldType(_AFPDFieldRec* field);
uint32_t FieldFlags(_AFPDFieldRec* field);
// The widget rectangle, zero when it cannot be read; false then.
bool WidgetRect(_PDAnnotRec* widget, SLRectF* rect);
void SetPointingHand();

struct ButtonWidgetStaticHandler {
  static void OnFocus(const View&, unsigned, const AnnotW&) {}
  static void OnBlur(const View&, unsigned, const AnnotW&) {}
  static void OnMouseEnter(const View& view, unsigned page, const AnnotW& widget);
  static void OnMouseExit(const View&, unsigned, const AnnotW&) {}
  static bool OnMouseDown(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point);
  static bool OnMouseUp(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point);
  static bool OnKeyDown(const View& view, unsigned page, const AnnotW& widget, uint32_t key);
  static bool OnKeyUp(const View& view, unsigned page, const AnnotW& widget, uint32_t key);
  static void OnDraw(const AnnotW& widget, const PageRenderParams* params, float scale, PDRotate rotation,
                     unsigned char flags);
  // Runs the button's action, then moves a check box or radio button on and
  // records its new state as the field's value through the document's
  // undoable command.
  static void Toggle(const View& view, const AnnotW& widget);
};

struct SignWidgetStaticHandler {
  static void OnFocus(const View&, unsigned, const AnnotW&) {}
  static void OnBlur(const View&, unsigned, const AnnotW&) {}
  static void OnMouseEnter(const View& view, unsigned page, const AnnotW& widget);
  static void OnMouseExit(const View&, unsigned, const AnnotW&) {}
  static bool OnMouseDown(const View&, unsigned, const AnnotW&, const SLPointI&) { return true; }
  static bool OnMouseUp(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point);
  static bool OnKeyDown(const View&, unsigned, const AnnotW&, uint32_t) { return false; }
  static bool OnKeyUp(const View&, unsigned, const AnnotW&, uint32_t) { return false; }
  static void OnDraw(const AnnotW& widget, const PageRenderParams* params, float scale, PDRotate rotation,
                     unsigned char flags);
  // Blank unless the model says it is signed.
  static bool IsBlank(_AFPDFieldRec* field);
};

// Text fields: a focus or a press starts the text field tool, which edits
// the widget's text until Return, Escape or another tool ends it.
struct TextWidgetStaticHandler {
  static void OnFocus(const View& view, unsigned page, const AnnotW& widget);
  static void OnBlur(const View&, unsigned, const AnnotW&) {}
  static void OnMouseEnter(const View& view, unsigned page, const AnnotW& widget);
  static void OnMouseExit(const View&, unsigned, const AnnotW&) {}
  static bool OnMouseDown(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point);
  static bool OnMouseUp(const View&, unsigned, const AnnotW&, const SLPointI&) { return false; }
  static bool OnKeyDown(const View&, unsigned, const AnnotW&, uint32_t) { return false; }
  static bool OnKeyUp(const View&, unsigned, const AnnotW&, uint32_t) { return false; }
  static void OnDraw(const AnnotW&, const PageRenderParams*, float, PDRotate, unsigned char) {}
};

// Choice fields: a focus or a press starts the combo box or list box
// control; a combo box shows its drop-down button.
struct ChoiceWidgetStaticHandler {
  static void OnFocus(const View& view, unsigned page, const AnnotW& widget);
  static void OnBlur(const View&, unsigned, const AnnotW&) {}
  static void OnMouseEnter(const View& view, unsigned page, const AnnotW& widget);
  static void OnMouseExit(const View&, unsigned, const AnnotW&) {}
  static bool OnMouseDown(const View& view, unsigned page, const AnnotW& widget, const SLPointI& point);
  static bool OnMouseUp(const View&, unsigned, const AnnotW&, const SLPointI&) { return true; }
  static bool OnKeyDown(const View&, unsigned, const AnnotW&, uint32_t) { return false; }
  static bool OnKeyUp(const View&, unsigned, const AnnotW&, uint32_t) { return false; }
  static void OnDraw(const AnnotW& widget, const PageRenderParams* params, float scale, PDRotate rotation,
                     unsigned char flags);
};

// A new handler; the caller owns the one reference.
Ptr<BLPDAnnotHandler> CreatePDAnnotWidgetHandler();

}  // namespace form_plugin
