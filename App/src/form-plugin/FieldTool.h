// The tool and the selection of a focused field control, shared by the text
// field, the combo box and the list box. Each control names what sets it
// apart in a small hooks struct:
//
//   using View           the control's view, held as std::shared_ptr<View>
//   kName                its tool, selection and context-menu name
//   kTakesText           clipboard commands, typed characters, the caret
//                        and the operations mask reach the view
//   kContextMenu         the right press is kept and its release opens the
//                        control's menu; without it both are passed on
//   ReturnFinishes(view) whether Return commits and ends the control
//
// The tool and the selection are the service objects themselves, one class
// per control, so each still derives straight from its record base.
#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ScriptSupport.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "bl/BLTextSelection.h"

namespace form_plugin {

namespace field_tool {

inline constexpr unsigned kKeyTab = 48;
inline constexpr unsigned kKeyEscape = 53;
inline constexpr unsigned kKeyReturnCode = 36;
inline constexpr unsigned kNoPage = 0xFFFFFFFFu;

struct ToolAtoms {
  uint32_t cut = AtomOf("Cut");
  uint32_t copy = AtomOf("Copy");
  uint32_t paste = AtomOf("Paste");
  uint32_t del = AtomOf("Delete");
  uint32_t undo = AtomOf("Undo");
  uint32_t redo = AtomOf("Redo");
  uint32_t hand = AtomOf("Hand");
};

inline const ToolAtoms& Atoms() {
  static const ToolAtoms atoms;
  return atoms;
}

// The atom of the control's own name, asked once per control.
template <class Hooks>
uint32_t ControlAtom() {
  static const uint32_t atom = AtomOf(Hooks::kName);
  return atom;
}

}  // namespace field_tool

template <class Hooks>
class FieldInputHandler : public SOImpl::CppBLInputHandlerBase<FieldInputHandler<Hooks>> {
 public:
  using View = typename Hooks::View;
  using SharedView = std::shared_ptr<View>;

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
    *out = field_tool::Atoms().hand;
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
  // edit or the choice goes into the field now, or the next save would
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
        // A control with a menu keeps the right press: passed on, the tools
        // below would press the widget again and start a new control, and
        // the menu that the release opens would find the selection gone.
        return Hooks::kContextMenu && event.button == kBLInputRightButton;
      case kBLInputButtonUp:
        if (event.button == kBLInputLeftButton) return view_->MouseUp(point, event.flags);
        if (!Hooks::kContextMenu || event.button != kBLInputRightButton) return false;
        documentView_->ShowContextMenu(field_tool::ControlAtom<Hooks>(), &point, 0);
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
        if constexpr (Hooks::kTakesText) return view_->CharReceived(static_cast<wchar_t>(event.button));
        return false;
      default:
        return false;
    }
  }

  void OnCommand(uint32_t command) {
    const field_tool::ToolAtoms& a = field_tool::Atoms();
    if constexpr (Hooks::kTakesText) {
      if (command == a.cut) return view_->Cut();
      if (command == a.copy) return view_->Copy();
      if (command == a.paste) return view_->Paste();
      if (command == a.del) return view_->Delete();
    }
    if (command == a.undo && view_->CanUndo())
      view_->Undo();
    else if (command == a.redo && view_->CanRedo())
      view_->Redo();
  }

  bool OnKeyDown(unsigned key, unsigned flags) {
    if (key == field_tool::kKeyTab) return false;
    if (key == field_tool::kKeyEscape) {
      Finish(false);
      return true;
    }
    if (key == field_tool::kKeyReturnCode) {
      if (Hooks::ReturnFinishes(*view_)) Finish(true);
      return true;
    }
    return view_->KeyDown(key, flags);
  }

  void Finish(bool commit) {
    view_->Finalize(commit);
    finished_ = true;
    documentView_->FocusAnnot(field_tool::kNoPage, nullptr);
  }

  BLDocumentView* documentView_ = nullptr;
  SharedView view_;
  bool finished_ = false;
};

template <class Hooks>
class FieldSelection : public SOImpl::CppBLSelectionBase<FieldSelection<Hooks>> {
 public:
  using View = typename Hooks::View;
  using SharedView = std::shared_ptr<View>;

  ~FieldSelection() { Done(); }
  int32_t GetType(unsigned* out) {
    if (!out) return SOResult::kInvalidArgument;
    *out = field_tool::ControlAtom<Hooks>();
    return SOResult::kOk;
  }
  int32_t Init(BLDocument*, void* data) {
    if (!data) return SOResult::kInvalidArgument;
    Done();
    view_ = *static_cast<SharedView*>(data);
    if (!view_) return SOResult::kInvalidArgument;
    if constexpr (Hooks::kTakesText) {
      caret_ = view_->CaretChanged.connect(
          [this](const BLTextCaretPosition* at) { SO_FIRE_EVENT(BLSelection, OnCaretPositionChanged, at); });
      operations_ = view_->OperationsChanged.connect(
          [this](unsigned mask) { SO_FIRE_EVENT(BLSelection, OnAvailableOperationsChanged, mask); });
    }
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

}  // namespace form_plugin
