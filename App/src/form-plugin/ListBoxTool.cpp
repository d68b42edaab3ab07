// The list box tool and selection of a focused list box, both over one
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

struct ListAtoms {
  uint32_t hand = AtomOf("Hand");
  uint32_t listBox = AtomOf("ListBox");
  uint32_t undo = AtomOf("Undo");
  uint32_t redo = AtomOf("Redo");
};

const ListAtoms& Atoms() {
  static const ListAtoms atoms;
  return atoms;
}

using SharedView = std::shared_ptr<ListBoxView>;

class ListBoxInputHandler : public SOImpl::CppBLInputHandlerBase<ListBoxInputHandler> {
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
  // choice goes into the field now, or the next save would write the old
  // value while the list still shows the new one.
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
        if (event.button == Atoms().undo && view_->CanUndo())
          view_->Undo();
        else if (event.button == Atoms().redo && view_->CanRedo())
          view_->Redo();
        return true;
      case kBLInputButtonDown:
        return event.button == kBLInputLeftButton && view_->MouseDown(point, event.flags);
      case kBLInputButtonUp:
        return event.button == kBLInputLeftButton && view_->MouseUp(point, event.flags);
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
      default:
        return false;
    }
  }

  bool OnKeyDown(unsigned key, unsigned flags) {
    if (key == kKeyTab) return false;
    if (key == kKeyEscape || key == kKeyReturnCode) {
      view_->Finalize(key == kKeyReturnCode);
      finished_ = true;
      documentView_->FocusAnnot(kNoPage, nullptr);
      return true;
    }
    return view_->KeyDown(key, flags);
  }

  BLDocumentView* documentView_ = nullptr;
  SharedView view_;
  bool finished_ = false;
};

class ListBoxSelection : public SOImpl::CppBLSelectionBase<ListBoxSelection> {
 public:
  int32_t GetType(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = Atoms().listBox;
    return SOResult::kOk;
  }
  int32_t Init(BLDocument*, void* data) {
    if (!data) return SOResult::kInvalidArgument;
    view_ = *static_cast<SharedView*>(data);
    return view_ ? SOResult::kOk : SOResult::kInvalidArgument;
  }
  int32_t Done() { return SOResult::kOk; }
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
};

}  // namespace

ORLO_AUTOREG_INPUT_HANDLER(ListBoxInputHandler, "ListBox")
ORLO_AUTOREG_SELECTION(ListBoxSelection, "ListBox")

}  // namespace form_plugin
