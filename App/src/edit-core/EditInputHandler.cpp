#include "EditInputHandler.h"

#include <boost/make_shared.hpp>

#include "CompositeEditObject.h"
#include "EditCoreService.h"
#include "SnapData.h"
#include "bl/AutoReg.h"
#include "bl/BLDocumentView.h"
#include "bl/TextCommands.h"
#include "bl/TransformerPainter.h"
#include "bl/detail/CompositeEditObjectFactory.h"
#include "bl/detail/EditObjectPickerFactory.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

ORLO_AUTOREG_INPUT_HANDLER(EditInputHandler, "Edit");

namespace {

using edit::Ptr;

constexpr const char kSourceFile[] = "App/src/edit-core/edit_inputhandler";
constexpr const wchar_t kNotInitialized[] = L"Not initialized";
constexpr uint32_t kKeyEscape = 53;
constexpr unsigned kContextMenuOperations = 2;

uint32_t AtomOf(const char* name) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

[[noreturn]] void NotInitialized(const char* function, uint32_t line) {
  throw ServiceObjectException(SOResult::kFailed, kNotInitialized, function, kSourceFile, line);
}

template <class I>
Ptr<I> ServiceOf(const char* name) {
  return SP::GetServiceAs<I>(name);
}

// A service that may not be there at all: its absence is no error.
SP::ServiceObjectPtr OptionalService(const char* name) {
  return SP::GetService_NoThrow(AtomOf(name), nullptr, nullptr);
}

}  // namespace

bool EditInputHandler::_GetPageHitInfo(BLDocumentView* view, const SLPointI& at, _PageHitInfo* hit) {
  unsigned page = BL::kNoValue;
  view->GetPageAtPoint(&at, &page);
  if (page == BL::kNoValue) return false;
  SLPointF point{0.0f, 0.0f};
  view->MapPointToPage(page, &at, &point);
  hit->page = page;
  hit->point = point;
  return true;
}

int32_t EditInputHandler::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  document_ = Ptr<BLDocument>::Attach(raw);
  subscriptions_ += view->SubscribeEvent_OnDrawPageView(
      [this](unsigned page, GRenderTarget* target) { DrawBand(page, target); });
  return SOResult::kOk;
}

int32_t EditInputHandler::Terminate() {
  subscriptions_.Cleanup();
  view_ = nullptr;
  document_ = nullptr;
  picker_ = nullptr;
  pressForwarded_ = false;
  bandPending_ = false;
  return SOResult::kOk;
}

int32_t EditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  static const uint32_t edit = AtomOf("Edit");
  *out = edit;
  return SOResult::kOk;
}

int32_t EditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = false;
  return SOResult::kOk;
}

int32_t EditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (!view_) return SOResult::kFailed;
  // Held for the call: a selection pushes other tools and may make the view
  // let go of this one.
  const Ptr<BLInputHandler> self(this);
  *handled = ProcessEvent(*event);
  return SOResult::kOk;
}

void EditInputHandler::DrawBand(unsigned page, GRenderTarget* target) {
  if (!picker_ || !target) return;
  unsigned at = BL::kNoValue;
  picker_->GetPageIndex(&at);
  if (at == page) picker_->Draw(target);
}

bool EditInputHandler::ProcessEvent(const BLInputEvent& event) {
  const SLPointI at{event.x, event.y};
  switch (event.type) {
    case kBLInputCommand:
      // Pasting belongs to the clipboard formats of the pasting work.
      return false;
    case kBLInputButtonDown:
      if (event.button == kBLInputLeftButton) return OnLButtonDown(at, event.flags);
      if (event.button == kBLInputRightButton) return OnRButtonDown(at);
      return true;
    case kBLInputButtonUp:
      if (event.button == kBLInputLeftButton) {
        OnLButtonUp(at);
        return false;
      }
      if (event.button == kBLInputRightButton) {
        static const uint32_t menu = AtomOf("Edit");
        view_->ShowContextMenu(menu, &at, kContextMenuOperations);
      }
      return true;
    case kBLInputPointerMove:
      OnPointerMoved(at);
      return true;
    case kBLInputDoubleClick:
      if (event.button != kBLInputLeftButton) return true;
      OnLButtonDoubleClick(at);
      return false;
    case kBLInputKeyDown:
      if (event.button != kKeyEscape) return false;
      view_->ResetSelection();
      return true;
    default:
      return false;
  }
}

bool EditInputHandler::SelectObject(EditCoreObject* object, bool highlightOnly, BLInputHandler** handler) {
  const auto service = ServiceOf<EditCoreService>("EditCoreService");
  if (!service) NotInitialized("SelectObject", __LINE__);
  bool selected = false;
  service->SelectObject(view_, object, highlightOnly, handler, &selected);
  return selected;
}

bool EditInputHandler::AddObjectToSelection(EditCoreObject* object, BLInputHandler** handler) {
  const auto service = ServiceOf<EditCoreService>("EditCoreService");
  if (!service) NotInitialized("AddObjectToSelection", __LINE__);
  bool selected = false;
  service->AddObjectToSelection(view_, object, handler, &selected);
  return selected;
}

Ptr<BLCompositeEditObject> EditInputHandler::GetSelectedObjectsOnPage(unsigned page) {
  const auto factory = ServiceOf<BLCompositeEditObjectFactory>("BLCompositeEditObjectFactory");
  if (!factory) NotInitialized("GetSelectedObjectsOnPage", __LINE__);
  BLCompositeEditObject* raw = nullptr;
  factory->GetSelectedObjectsOnPage(view_, page, &raw);
  return Ptr<BLCompositeEditObject>::Attach(raw);
}

Ptr<EditCoreObject> EditInputHandler::ObjectAt(const _PageHitInfo& hit, const char* function) {
  const auto factory = ServiceOf<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
  if (!factory) NotInitialized(function, __LINE__);
  EditCoreObject* raw = nullptr;
  factory->CreateEditObjectByPagePoint(view_, hit.page, &hit.point, &raw);
  return Ptr<EditCoreObject>::Attach(raw);
}

bool EditInputHandler::PassPress(BLInputHandler* handler, const SLPointI& at, uint32_t button) {
  const auto held = Ptr<BLInputHandler>::Attach(handler);
  if (!held) return true;
  const BLInputEvent press{kBLInputButtonDown, button, at.x, at.y, 0};
  bool handled = false;
  held->HandleEvent(&press, &handled);
  return handled;
}

void EditInputHandler::OnPointerMoved(const SLPointI& at) {
  _PageHitInfo hit;
  if (bandPending_) {
    if (!_GetPageHitInfo(view_, bandStart_, &hit)) {
      bandPending_ = false;
      return;
    }
    picker_ = nullptr;
    const auto factory = ServiceOf<EditCoreObjectPickerFactory>("EditCoreObjectPickerFactory");
    if (!factory) NotInitialized("OnPointerMoved", __LINE__);
    EditCoreObjectPicker* raw = nullptr;
    factory->CreateEditObjectPicker(view_, hit.page, &raw);
    auto picker = Ptr<EditCoreObjectPicker>::Attach(raw);
    if (!picker) NotInitialized("OnPointerMoved", __LINE__);
    picker->Begin(&hit.point);
    picker_ = std::move(picker);
    bandPending_ = false;
  }
  if (picker_) {
    unsigned page = BL::kNoValue;
    picker_->GetPageIndex(&page);
    SLPointF point{0.0f, 0.0f};
    view_->MapPointToPage(page, &at, &point);
    picker_->Continue(&point);
    if (const auto selected = GetSelectedObjectsOnPage(page)) picker_->SelectEqual(selected.get());
    view_->Invalidate();
    return;
  }
  if (pressForwarded_) {
    view_->PointerMoved(&at);
    return;
  }
  BL::SetCursor(kBLCursorArrow);
  if (_GetPageHitInfo(view_, at, &hit)) {
    const auto object = ObjectAt(hit, "OnPointerMoved");
    if (object && SelectObject(object.get(), true, nullptr)) return;
  }
  view_->SetHighlight(static_cast<BLSelection*>(nullptr));
  view_->PointerMoved(&at);
}

bool EditInputHandler::OnLButtonDown(const SLPointI& at, uint32_t flags) {
  _PageHitInfo hit;
  if (_GetPageHitInfo(view_, at, &hit)) {
    view_->SetFocusPage(hit.page);
    const auto object = ObjectAt(hit, "OnLButtonDown");
    const bool command = (flags & kBLInputFlagCommand) != 0;
    if (object) {
      BLInputHandler* handler = nullptr;
      const bool selected =
          command ? AddObjectToSelection(object.get(), &handler) : SelectObject(object.get(), false, &handler);
      if (selected) return PassPress(handler, at, kBLInputLeftButton);
      Ptr<BLInputHandler>::Attach(handler);
    } else {
      if (!command) view_->SetSelection(static_cast<BLSelection*>(nullptr));
      bandPending_ = true;
      bandStart_ = at;
      return true;
    }
  }
  pressForwarded_ = true;
  view_->PointerPressed(&at);
  return true;
}

bool EditInputHandler::OnRButtonDown(const SLPointI& at) {
  _PageHitInfo hit;
  if (!_GetPageHitInfo(view_, at, &hit)) return false;
  view_->SetFocusPage(hit.page);
  const auto object = ObjectAt(hit, "OnRButtonDown");
  if (!object) {
    view_->SetSelection(static_cast<BLSelection*>(nullptr));
    return true;
  }
  BLInputHandler* handler = nullptr;
  if (!SelectObject(object.get(), false, &handler)) {
    Ptr<BLInputHandler>::Attach(handler);
    return false;
  }
  return PassPress(handler, at, kBLInputRightButton);
}

void EditInputHandler::OnLButtonUp(const SLPointI& at) {
  if (pressForwarded_) {
    view_->PointerReleased(&at);
    pressForwarded_ = false;
  }
  bandPending_ = false;
  if (!picker_) return;
  bool picked = false;
  picker_->End(&picked);
  if (!picked) {
    picker_ = nullptr;
    view_->Invalidate();
    return;
  }
  BLCompositeEditObject* rawPicked = nullptr;
  picker_->GetSelectedObjects(&rawPicked);
  const auto chosen = Ptr<BLCompositeEditObject>::Attach(rawPicked);
  if (!chosen) NotInitialized("OnLButtonUp", __LINE__);
  unsigned count = 0;
  chosen->GetCount(&count);
  if (count < 2) {
    EditCoreObject* rawFirst = nullptr;
    chosen->Get(0, &rawFirst);
    const auto first = Ptr<EditCoreObject>::Attach(rawFirst);
    if (!first) NotInitialized("OnLButtonUp", __LINE__);
    picker_ = nullptr;
    SelectObject(first.get(), false, nullptr);
    return;
  }
  unsigned page = BL::kNoValue;
  picker_->GetPageIndex(&page);
  if (page == BL::kNoValue) NotInitialized("OnLButtonUp", __LINE__);
  picker_ = nullptr;
  auto objects = boost::make_shared<edit::EditObjects>();
  BL::CopyFromCompositeToEditObjectStore(chosen.get(), *objects, true);
  Ptr<BLSnapData> snap = CreateSnapData();
  if (snap) {
    _PDPageRec* rawPage = nullptr;
    document_->GetPage(page, &rawPage);
    const ZUVI::Page handle(rawPage, true);
    const SLRectF box = handle.GetPageBox();
    snap->SetPageBox(&box);
  }
  edit::MultiSelectTransformerPtr transformer =
      boost::make_shared<edit::MultiSelectTransformer>(document_, page, objects, snap);
  static const uint32_t multi = AtomOf(BL::kMultiSelectType);
  view_->SetSelectionAndTool(multi, &transformer, nullptr);
}

void EditInputHandler::OnLButtonDoubleClick(const SLPointI& at) {
  // The text-editing module serves new text blocks; without it a double
  // click does nothing.
  if (!OptionalService("EditLogicService")) return;
  _PageHitInfo hit;
  if (!_GetPageHitInfo(view_, at, &hit)) return;
  _PDPageRec* rawPage = nullptr;
  document_->GetPage(hit.page, &rawPage);
  const ZUVI::Page page(rawPage, true);
  if (!page) NotInitialized("OnLButtonDoubleClick", __LINE__);
  view_->ResetSelection();
  BLFontHost* rawHost = nullptr;
  document_->GetFontHost(&rawHost);
  const auto host = Ptr<BLFontHost>::Attach(rawHost);
  if (!host) NotInitialized("OnLButtonDoubleClick", __LINE__);
  NewTextBlockParams record{document_, hit.page, hit.point, {}};
  host->GetSelectedFont(&record.font);
  static const uint32_t command = AtomOf("NewTextBlock");
  document_->Do(command, &record, nullptr);
}
