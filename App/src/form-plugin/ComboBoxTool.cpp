// The combo box tool and selection of a focused combo box, both over one
// shared view.
#include <cstring>

#include "Choice.h"
#include "WidgetAnnotHandler.h"
#include "bl/AutoReg.h"
#include "bl/BLInputService.h"

namespace form_plugin {

namespace {

constexpr unsigned kKeyTab = 48;
constexpr unsigned kKeyEscape = 53;
constexpr unsigned kKeyReturnCode = 36;
constexpr unsigned kNoPage = 0xFFFFFFFFu;

struct ToolAtoms {
  uint32_t cut = AtomOf("Cut");
  uint32_t copy = AtomOf("Copy");
  uint32_t paste = AtomOf("Paste");
  uint32_t del = AtomOf("Delete");
  uint32_t undo = AtomOf("Undo");
  uint32_t redo = AtomOf("Redo");
  uint32_t hand = AtomOf("Hand");
  uint32_t comboBox = AtomOf("ComboBox");
};

const ToolAtoms& Atoms() {
  static const ToolAtoms atoms;
  return atoms;
}

using SharedView = std::shared_ptr<ComboBoxView>;

class ComboBoxInputHandler : public SOImpl::CppBLInputHandlerBase<ComboBoxInputHandler> {
 public:
  int32_t Initialize(BLDocumentView* view, void* data) {
    if (!view || !data) return SOResult::kInvalidArgument;
    documentView_ = view;
    view_ = *static_cast<SharedView*>(data);
    return SOResult::kOk;
  }
  int32_t Terminate() {
    if (!finished_ && view_) view_->Finalize(true);
    finished_ = true;
    documentView_ = nullptr;
    return SOResult::kOk;
  }
  int32_t GetToolName(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Atoms().hand;
    return SOResult::kOk;
  }
  int32_t IsFinished(bool* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = finished_;
    return SOResult::kOk;
  }
  int32_t HandleEvent(const BLInputEvent* event, bool* handled) {
    if (!event || !handled) return SOResult::kInvalidArgument;
    if (finished_ || !view_ || !documentView_) return SOResult::kOk;
    *handled = Dispatch(*event);
    return SOResult::kOk;
  }
  // A press on another field pushes that field's tool over this one: the
  // choice or the edit goes into the field now, or the next save would
  // write the old value while the widget still shows the new one.
  int32_t Removed(bool* out) {
    if (!finished_ && view_) view_->Finalize(true);
    finished_ = true;
    if (out) *out = true;
    return SOResult::kOk;
  }
  int32_t FocusAnnot(unsigned, _PDAnnotRec*, bool*) { return SOResult::kNotPresent; }
  int32_t RestoreSelection() { return SOResult::kNotPresent; }

 private:
  bool Dispatch(const BLInputEvent& event) {
    const SLPointI point{event.x, event.y};
    switch (event.type) {
      case kBLInputCommand:
        OnCommand(event.button);
        return true;
      case kBLInputButtonDown:
        if (event.button == kBLInputLeftButton) return view_->MouseDown(point, event.flags);
        // The right press is kept: passed on, the tools below would press
        // the widget again and start a new control, and the menu that the
        // release opens would find the selection gone.
        return event.button == kBLInputRightButton;
      case kBLInputButtonUp:
        if (event.button == kBLInputLeftButton) return view_->MouseUp(point, event.flags);
        if (event.button != kBLInputRightButton) return false;
        documentView_->ShowContextMenu(Atoms().comboBox, &point, 0);
        return true;
      case kBLInputPointerMove:
        return view_->MouseMove(point, event.flags);
      case kBLInputWheel: {
        float delta = 0;
        std::memcpy(&delta, &event.button, sizeof delta);
        return view_->MouseWheel(point, delta);
      }
      case kBLInputKeyDown:
        return OnKeyDown(event.button, static_cast<uint32_t>(event.x));
      case kBLInputKeyUp:
        view_->KeyUp(event.button, static_cast<uint32_t>(event.x));
        return true;
      case kBLInputCharacter:
        return view_->CharReceived(static_cast<wchar_t>(event.button));
      default:
        return false;
    }
  }

  void OnCommand(uint32_t command) {
    const ToolAtoms& a = Atoms();
    if (command == a.cut)
      view_->Cut();
    else if (command == a.copy)
      view_->Copy();
    else if (command == a.paste)
      view_->Paste();
    else if (command == a.del)
      view_->Delete();
    else if (command == a.undo && view_->CanUndo())
      view_->Undo();
    else if (command == a.redo && view_->CanRedo())
      view_->Redo();
  }

  bool OnKeyDown(unsigned key, unsigned flags) {
    if (key == kKeyTab) return false;
    if (key == kKeyEscape) {
      Finish(false);
      return true;
    }
    if (key == kKeyReturnCode) {
      Finish(true);
      return true;
    }
    return view_->KeyDown(key, flags);
  }

  void Finish(bool commit) {
    view_->Finalize(commit);
    finished_ = true;
    documentView_->FocusAnnot(kNoPage, nullptr);
  }

  BLDocumentView* documentView_ = nullptr;
  SharedView view_;
  bool finished_ = false;
};

class ComboBoxSelection : public SOImpl::CppBLSelectionBase<ComboBoxSelection> {
 public:
  ~ComboBoxSelection() { Done(); }
  int32_t GetType(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Atoms().comboBox;
    return SOResult::kOk;
  }
  int32_t Init(BLDocument*, void* data) {
    if (!data) return SOResult::kInvalidArgument;
    Done();
    view_ = *static_cast<SharedView*>(data);
    if (!view_) return SOResult::kInvalidArgument;
    caret_ = view_->CaretChanged.connect(
        [this](const BLTextCaretPosition* at) { SO_FIRE_EVENT(BLSelection, OnCaretPositionChanged, at); });
    operations_ = view_->OperationsChanged.connect(
        [this](unsigned mask) { SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, mask); });
    return SOResult::kOk;
  }
  int32_t Done() {
    caret_.disconnect();
    operations_.disconnect();
    return SOResult::kOk;
  }
  int32_t GetSelectionData(void** out) {
    if (!out) return SOResult::kFailed;
    *out = &view_;
    return SOResult::kOk;
  }
  int32_t HitTest(unsigned page, const SLPointF* point, bool* hit) {
    if (!point || !hit) return SOResult::kInvalidArgument;
    *hit = view_ && view_->HitTest(page, *point);
    return SOResult::kOk;
  }
  int32_t Draw(GRenderTarget* target, unsigned page) {
    if (!target) return SOResult::kInvalidArgument;
    if (view_) view_->Draw(page, target);
    return SOResult::kOk;
  }
  int32_t DrawHighlight(GRenderTarget*, unsigned) { return SOResult::kNotPresent; }
  int32_t GetDestination(unsigned* page, SLRectF* rect) {
    if (!page || !rect) return SOResult::kInvalidArgument;
    if (!view_) return SOResult::kFailed;
    *page = view_->GetPageIndex();
    *rect = view_->GetRect();
    return SOResult::kOk;
  }
  int32_t GetProperties(BLPropertiesContext** out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = nullptr;
    return SOResult::kOk;
  }
  int32_t GetNumQuads(unsigned long*) { return SOResult::kNotPresent; }
  int32_t GetQuadPoints(SLQuad*) { return SOResult::kNotPresent; }

 private:
  SharedView view_;
  boost::signals2::scoped_connection caret_, operations_;
};

}  // namespace

ORLO_AUTOREG_INPUT_HANDLER(ComboBoxInputHandler, "ComboBox")
ORLO_AUTOREG_SELECTION(ComboBoxSelection, "ComboBox")

}  // namespace form_plugin
