// The choice widget handler: a focus or a press on a combo box or list box
// starts its control, and a combo box gets its drop-down button drawn.
#include "Choice.h"
#include "WidgetAnnotHandler.h"
#include "bl/BLInputService.h"

namespace form_plugin {

namespace {

constexpr uint32_t kNoTool = 0xFFFFFFFFu;

struct ChoiceAtoms {
  uint32_t comboBox = AtomOf("ComboBox");
  uint32_t listBox = AtomOf("ListBox");
};

const ChoiceAtoms& Atoms() {
  static const ChoiceAtoms atoms;
  return atoms;
}

bool IsCombo(const AnnotW& widget) { return FieldFlags(FieldOf(widget.get()).get()) & kFieldCombo; }

// Starts the control on the widget; a focus leaves an active control of the
// same kind alone. The input handler comes back in `handler` when asked.
void Activate(const View& view, unsigned page, const AnnotW& widget, bool focus, Ptr<BLInputHandler>* handler) {
  const uint32_t flags = FieldFlags(FieldOf(widget.get()).get());
  BLDocument* rawDocument = nullptr;
  view->GetDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  const bool combo = flags & kFieldCombo;
  const uint32_t tool = combo ? Atoms().comboBox : Atoms().listBox;
  if (focus) {
    uint32_t active = kNoTool;
    view->GetActiveTool(&active);
    if (active == tool) return;
  }
  // Undoing a commit gives the field its old value back but leaves the
  // widget's chosen option where the commit put it: the control starts from
  // the option the value names, or its steps would go from the undone one.
  const FieldW field = FieldOf(widget.get());
  if (field) {
    const unsigned option = MatchingOption(field.get(), FieldValue(field.get()));
    if (option != kNoOption && option != ChoiceSelection(widget.get())) SetChoiceSelection(widget.get(), option);
  }
  const WidgetObj::Widget held(widget.get(), false);
  BLInputHandler* raw = nullptr;
  BLInputHandler** out = handler ? &raw : nullptr;
  if (combo) {
    auto object = std::make_shared<ComboBoxObj>(document, page, held);
    auto shared = std::make_shared<ComboBoxView>(view.get(), object);
    view->SetSelectionAndTool(tool, &shared, out);
    if (focus && (flags & kFieldEdit)) object->SelectAll();
  } else {
    auto object = std::make_shared<ListBoxObj>(document, page, held);
    auto shared = std::make_shared<ListBoxView>(view.get(), std::move(object));
    view->SetSelectionAndTool(tool, &shared, out);
  }
  if (handler) *handler = Ptr<BLInputHandler>::Attach(raw);
}

}  // namespace

void ChoiceWidgetStaticHandler::OnFocus(const View& view, unsigned page, const AnnotW& widget) {
  Activate(view, page, widget, true, nullptr);
}

void ChoiceWidgetStaticHandler::OnMouseEnter(const View&, unsigned, const AnnotW&) { SetPointingHand(); }

bool ChoiceWidgetStaticHandler::OnMouseDown(const View& view, unsigned page, const AnnotW& widget,
                                            const SLPointI& point) {
  Ptr<BLInputHandler> handler;
  Activate(view, page, widget, false, &handler);
  if (!handler) return false;
  const BLInputEvent press{kBLInputButtonDown, kBLInputLeftButton, point.x, point.y, 0};
  bool handled = false;
  handler->HandleEvent(&press, &handled);
  return handled;
}

void ChoiceWidgetStaticHandler::OnDraw(const AnnotW& widget, const PageRenderParams* params, float, PDRotate,
                                       unsigned char) {
  if (!params || !params->target || !IsCombo(widget)) return;
  ComboButton::Draw(widget.get(), params->target, false);
}

}  // namespace form_plugin
