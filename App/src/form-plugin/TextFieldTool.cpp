// The text field tool and selection of a focused text field, both over one
// shared view, and the text widget handler that starts them.
#include "FieldTool.h"
#include "TextField.h"
#include "WidgetAnnotHandler.h"
#include "bl/AutoReg.h"
#include "bl/Cursor.h"

namespace form_plugin {

namespace {

// Preset before asking for the active tool, so that an unanswered query does not read as tool 0.
constexpr uint32_t kNoTool = 0xFFFFFFFFu;

// Compile-time settings that turn the shared input handler and selection templates into the text
// field's own.
struct TextFieldHooks {
  using View = TextFieldView;
  static constexpr const char* kName = "TextField";
  static constexpr bool kTakesText = true;
  static constexpr bool kContextMenu = true;
  // Return is a new line in a multi-line field.
  static bool ReturnFinishes(const View& view) { return !view.IsMultiline(); }
};

using TextFieldInputHandler = FieldInputHandler<TextFieldHooks>;
using TextFieldSelection = FieldSelection<TextFieldHooks>;
using SharedView = std::shared_ptr<TextFieldView>;

uint32_t TextFieldAtom() { return field_tool::ControlAtom<TextFieldHooks>(); }

// A new object and its view over the widget.
SharedView MakeView(const View& view, unsigned page, const AnnotW& widget) {
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  // Attach takes over the reference that GetDocument handed out, so it is released when this
  // function ends.
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  auto object = std::make_shared<TextFieldObj>(document, page, WidgetObj::Widget(widget.get(), false));
  return std::make_shared<TextFieldView>(view.get(), std::move(object));
}

}  // namespace

void TextWidgetStaticHandler::OnFocus(const View& view, unsigned page, const AnnotW& widget) {
  uint32_t tool = kNoTool;
  view->GetActiveTool(&tool);
  // This test must come before MakeView: building a TextFieldObj reloads the stored value into the
  // widget, which would wipe out text being typed.
  if (tool == TextFieldAtom()) return;
  SharedView shared = MakeView(view, page, widget);
  // Keeps its own hold on the object, so SelectAll does not depend on what the view does with the
  // shared pointer.
  const auto object = shared->Object();
  view->SetSelectionAndTool(TextFieldAtom(), &shared, nullptr);
  object->SelectAll();
}

void TextWidgetStaticHandler::OnMouseEnter(const View&, unsigned, const AnnotW&) {
  SetPointerCursor(kBLCursorIBeam);
}

// A press replaces the current selection and tool with a new view, then sends the same press to
// the new handler. Otherwise the first click would only start the tool, and a second would be
// needed to place the caret.
bool TextWidgetStaticHandler::OnMouseDown(const View& view, unsigned page, const AnnotW& widget,
                                          const SLPointI& point) {
  SharedView shared = MakeView(view, page, widget);
  BLInputHandler* raw = nullptr;
  view->SetSelectionAndTool(TextFieldAtom(), &shared, &raw);
  const auto handler = Ptr<BLInputHandler>::Attach(raw);
  if (!handler) return false;
  // Rebuilt from the point alone as a left button press; the flags are 0, so no modifier keys
  // reach the handler.
  const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, point.x, point.y, 0};
  bool handled = false;
  handler->HandleEvent(&press, &handled);
  return handled;
}

// Both registrations use the same string as TextFieldHooks::kName; change them together.
ORLO_AUTOREG_INPUT_HANDLER(TextFieldInputHandler, "TextField")
ORLO_AUTOREG_SELECTION(TextFieldSelection, "TextField")

}  // namespace form_plugin
