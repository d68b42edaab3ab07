/*
 * Runs input through a stack of tool handlers, topmost first, and falls back to default scrolling,
 * zooming, undo and redo when no handler takes an event. Tool changes push onto that stack or
 * clear it, and a handler may cause one from inside its own callback. Changes to the stack
 * therefore raise stackGeneration_, which DispatchEvent compares after calling out and before it
 * uses its iterator again. Activating the root tool also sets handlerStackReset_, which ends a
 * walk in progress.
 */
#include "DocumentViewImpl.h"

namespace document_view {

namespace {
constexpr const char* kSourceFile = __FILE__;
}  // namespace

// --- input: pointer forwarding, tools, dispatch ------------------------------
int32_t BLDocumentViewImpl::PointerPressed(const SLPointI* point) {
  return Forward(point, [](BLLayout* l, const SLPointI* p) { l->PointerPressed(p); });
}

int32_t BLDocumentViewImpl::PointerReleased(const SLPointI* point) {
  return Forward(point, [](BLLayout* l, const SLPointI* p) { l->PointerReleased(p); });
}

int32_t BLDocumentViewImpl::PointerMoved(const SLPointI* point) {
  return Forward(point, [](BLLayout* l, const SLPointI* p) { l->PointerMoved(p); });
}

int32_t BLDocumentViewImpl::PointerWheel(const SLPointI* point, float delta) {
  return Forward(point, [delta](BLLayout* l, const SLPointI* p) { l->PointerWheel(p, delta); });
}

int32_t BLDocumentViewImpl::DispatchEvent(const BLInputEvent* event) {
  if (!event) return SOResult::kInvalidArgument;
  // A handler may drop the last outside reference while it runs.
  const Ptr<BLDocumentView> self(this);
  // Enabled rulers see the event before the tools do, and one they take reaches no handler.
  if (rulersEnabled_ && rulersView_->HandleEvent(event)) return SOResult::kOk;
  bool handled = false;
  handlerStackReset_ = false;
  auto it = handlerStack_.begin();
  while (it != handlerStack_.end()) {
    // Holds the handler through its own call, which may take its entry off the stack.
    const Ptr<BLInputHandler> handler = it->handler;
    const uint64_t generation = stackGeneration_;
    handler->HandleEvent(event, &handled);
    if (handlerStackReset_) return SOResult::kOk;
    // A handler that changed the stack under the walk ends the dispatch:
    // its entry may be gone.
    if (generation != stackGeneration_) return SOResult::kOk;
    bool finished = false;
    handler->IsFinished(&finished);
    // Checked before handled, so a handler that takes its last event is still removed in the same
    // pass. Terminate may change the stack, hence the test before the iterator is used for the
    // erase.
    if (finished) {
      handler->Terminate();
      if (handlerStackReset_ || generation != stackGeneration_) return SOResult::kOk;
      it = handlerStack_.erase(it);
      ++stackGeneration_;
      if (handlerStack_.empty()) return SOResult::kInvalidArgument;
      // A finished bottom handler has none beneath it: the walk ends.
      if (it == handlerStack_.end()) break;
      // The handler uncovered by the erase becomes the active tool: it is announced and restores
      // its selection. If the finished one left the event unhandled, the walk goes on with this
      // handler, so the iterator is not advanced.
      const Ptr<BLInputHandler> next = it->handler;
      const uint64_t before = stackGeneration_;
      AnnounceTool(next);
      next->RestoreSelection();
      if (handlerStackReset_ || before != stackGeneration_) return SOResult::kOk;
    } else {
      ++it;
    }
    if (handled) return SOResult::kOk;
  }
  // True here only after the break above, when a finished bottom handler had taken the event.
  if (handled) return SOResult::kOk;
  if (event->flags & kBLInputFlagToolsOnly) return SOResult::kNotPresent;
  HandleUnhandledEvent(event);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::PushInputHandler(unsigned int tool, BLInputHandler* handler) {
  if (!handler) return SOResult::kInvalidArgument;
  const Ptr<BLInputHandler> held(handler);
  if (!handlerStack_.empty()) {
    const Ptr<BLInputHandler> top = handlerStack_.front().handler;
    bool remove = false;
    top->Removed(&remove);
    // Removed may itself change the stack, so the top is popped only if it is still the handler
    // that was asked.
    if (remove && !handlerStack_.empty() && handlerStack_.front().handler.get() == top.get()) PopTop(true);
  }
  handlerStack_.push_front(Entry{tool, held});
  ++stackGeneration_;
  AnnounceTool(held);
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::SetActiveTool(unsigned int tool, void* data) {
  const uint32_t current = handlerStack_.empty() ? kNoAtom : handlerStack_.front().tool;
  // Asking for the tool already on top does nothing: no new handler is made and data is not used.
  if (current == tool) return SOResult::kOk;
  const Ptr<BLDocumentView> self(this);
  // Created before anything is cleared, so a tool without a handler throws with the stack and
  // selection untouched.
  auto handler = CreateInputHandlerForTool(tool);
  if (!handler)
    throw ServiceObjectException(SOResult::kNotFound, L"An error occured while changing the active tool",
                                 "SetActiveTool", kSourceFile, __LINE__);
  if (tool == A().root) {
    SetHighlight(nullptr);
    SetSelection(nullptr);
    // Set before the handlers go, so that a DispatchEvent further up the call chain returns as
    // soon as its handler does.
    handlerStackReset_ = true;
    while (!handlerStack_.empty()) PopTop(true);
    FireDrawUpdated();
  }
  // Initialize runs before the push, so the handler is set up by the time its tool is announced.
  handler->Initialize(this, data);
  return PushInputHandler(tool, handler.get());
}

int32_t BLDocumentViewImpl::GetActiveTool(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = handlerStack_.empty() ? kNoAtom : handlerStack_.front().tool;
  return SOResult::kOk;
}

int32_t BLDocumentViewImpl::GetActiveToolName(unsigned int* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = kNoAtom;
  if (!handlerStack_.empty()) {
    // The name comes from the handler and may differ from the tool atom that GetActiveTool reads
    // from the entry.
    const Ptr<BLInputHandler> top = handlerStack_.front().handler;
    top->GetToolName(out);
  }
  return SOResult::kOk;
}

// --- tools ---
void BLDocumentViewImpl::AnnounceTool(const Ptr<BLInputHandler>& handler) {
  unsigned name = kNoAtom;
  handler->GetToolName(&name);
  SO_FIRE_EVENT(BLDocumentView, OnActiveToolChanged, name);
}

// Removes the top entry, telling its handler first when asked.
void BLDocumentViewImpl::PopTop(bool terminate) {
  // The stack must not be empty. The entry is gone and the generation raised before Terminate
  // runs, so a handler that looks at the stack from there no longer finds itself on top; the local
  // reference keeps it alive until then.
  const Ptr<BLInputHandler> top = handlerStack_.front().handler;
  handlerStack_.pop_front();
  ++stackGeneration_;
  if (terminate) top->Terminate();
}

Ptr<BLInputHandler> BLDocumentViewImpl::CreateInputHandlerForTool(uint32_t tool) {
  auto service = ServiceAs<BLInputService>("BLInputService");
  if (!service) return {};
  BLInputHandler* raw = nullptr;
  service->CreateInputHandler(tool, &raw);
  // Takes over the reference the service returned. Without a service or a handler the result is
  // empty, which SetActiveTool reports as kNotFound.
  return Adopt(raw);
}

Ptr<BLSelection> BLDocumentViewImpl::MakeSelection(const Ptr<BLSelectionService>& service, uint32_t type, void* data) {
  if (!service) return {};
  BLSelection* raw = nullptr;
  service->CreateSelection(type, &raw);
  auto selection = Adopt(raw);
  if (!selection) return {};
  selection->Init(document_.get(), data);
  return selection;
}

void BLDocumentViewImpl::HandleUnhandledEvent(const BLInputEvent* event) {
  const SLPointI point{event->x, event->y};
  switch (event->type) {
    case kBLInputCommand:
      if (event->button == A().undo) {
        document_->Undo();
      } else if (event->button == A().redo) {
        document_->Redo();
      }
      break;
    case kBLInputButtonDown:
      if (event->button == kBLInputLeftButton) PointerPressed(&point);
      break;
    case kBLInputButtonUp:
      if (event->button == kBLInputLeftButton) PointerReleased(&point);
      break;
    case kBLInputPointerMove:
      PointerMoved(&point);
      break;
    case kBLInputWheel: {
      float delta = 0;
      static_assert(sizeof delta == sizeof event->button, "the delta travels in word 1");
      // The button field holds the bits of a float for wheel events, so they are copied, not
      // converted as a number.
      std::memcpy(&delta, &event->button, sizeof delta);
      if (event->flags & kBLInputFlagCommand) {
        // Each step multiplies the current zoom: a delta of 0 gives a factor of 1 and leaves it as
        // it is.
        ZoomTo(kBLZoomCustom, (delta * kWheelZoomPerStep + 1.0f) * zoomFactor_, &point);
      } else {
        PointerWheel(&point, delta);
      }
      break;
    }
    case kBLInputKeyDown:
      // Key events carry their modifier flags in x, where pointer events carry a coordinate.
      HandleKey(event->button, static_cast<uint32_t>(event->x));
      break;
    default:
      break;
  }
}

void BLDocumentViewImpl::HandleKey(uint32_t key, uint32_t flags) {
  const bool command = (flags & kBLInputFlagCommand) != 0;
  if (key == kKeyG) {
    if (command) SetGridEnabled(!gridEnabled_);
    // G and R end here even without the command modifier, and they work without a layout, unlike
    // the keys below.
    return;
  }
  if (key == kKeyR) {
    if (command) SetRulersEnabled(!rulersEnabled_);
    return;
  }
  if (!currentLayout_) return;
  // Keeps the layout alive should the call replace currentLayout_.
  const Ptr<BLLayout> layout = currentLayout_;
  switch (key) {
    case kKeyHome:
      layout->GoToPageRect(0u, nullptr, static_cast<unsigned char>(0));
      break;
    case kKeyEnd: {
      unsigned n = 0;
      document_->GetNumPages(&n);
      // Page numbers start at 0, so ten pages lead to page 9. Without the test an empty document
      // would wrap n - 1 round to the largest unsigned value.
      if (n) layout->GoToPageRect(n - 1, nullptr, kGoToAlignBottom);
      break;
    }
    case kKeyPageUp:
      layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageBack, 0);
      break;
    case kKeyPageDown:
      layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollPageForward, 0);
      break;
    case kKeyLeft:
      layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollLineBack, 0);
      break;
    case kKeyRight:
      layout->ProcessScrollEvent(kBLScrollBarHorizontal, kBLScrollLineForward, 0);
      break;
    case kKeyDown:
      layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineForward, 0);
      break;
    case kKeyUp:
      layout->ProcessScrollEvent(kBLScrollBarVertical, kBLScrollLineBack, 0);
      break;
    default:
      break;
  }
}

}  // namespace document_view
