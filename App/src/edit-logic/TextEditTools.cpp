#include "TextEditTools.h"

#include <cmath>

#include "TextEditSelection.h"
#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/CaretHitTest.h"
#include "bl/BLService.h"
#include "bl/Cursor.h"
#include "bl/EditLogicService.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atoms.h"

namespace edit_logic {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;


// Virtual key codes.
constexpr uint32_t kKeyA = 0x00;
constexpr uint32_t kKeyBackspace = 0x33;
constexpr uint32_t kKeyHome = 0x73;
constexpr uint32_t kKeyPageUp = 0x74;
constexpr uint32_t kKeyForwardDelete = 0x75;
constexpr uint32_t kKeyEnd = 0x77;
constexpr uint32_t kKeyPageDown = 0x79;
constexpr uint32_t kKeyLeft = 0x7B;
constexpr uint32_t kKeyRight = 0x7C;
constexpr uint32_t kKeyDown = 0x7D;
constexpr uint32_t kKeyUp = 0x7E;

constexpr uint32_t kFirstPrintable = 0x20;
constexpr uint32_t kCarriageReturn = 0x0D;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint32_t kNonCharacterFFFE = 0xFFFE;
constexpr uint32_t kNonCharacterFFFF = 0xFFFF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

// Permissions asked of the view: page content, to modify or to copy.
constexpr BLPermReqObj kPermissionContent = 3;
constexpr BLPermReqOp kPermissionModify = 5;
constexpr BLPermReqOp kPermissionCopy = 6;

// Operation masks of the context menu.
constexpr unsigned kMenuAllOperations = 0x1F;
constexpr unsigned kMenuPasteOnly = 2;

uint32_t AtomOf(const char* name) {
  uint32_t atom = 0;
  SLGetAtomFromString(name, &atom);
  return atom;
}

struct ToolAtoms {
  uint32_t edit = AtomOf("Edit");
  uint32_t typeText = AtomOf("TypeText");
  // The clipboard keeps its Unicode text under the desktop's plain-text
  // type, the format the host registers for it.
  uint32_t unicodeText = AtomOf("public.utf8-plain-text");
  uint32_t copy = AtomOf("Copy");
  uint32_t cut = AtomOf("Cut");
  uint32_t paste = AtomOf("Paste");
  uint32_t remove = AtomOf("Delete");
  uint32_t textMenu = AtomOf("Text");
};
const ToolAtoms& Atoms() {
  static const ToolAtoms atoms;
  return atoms;
}

Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

// A character the document can hold: no control character but the
// paragraph break, no surrogate half and no non-character.
bool Typeable(uint32_t c) {
  if (c < kFirstPrintable) return c == kCarriageReturn;
  if (c >= kFirstSurrogate && c <= kLastSurrogate) return false;
  return c != kNonCharacterFFFE && c != kNonCharacterFFFF && c <= kLastCodePoint;
}

}  // namespace

int32_t TextEditInputHandler::Initialize(BLDocumentView* view, void* data) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  if (data) caret_ = *static_cast<std::shared_ptr<BL::Caret>*>(data);
  finished_ = false;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::Terminate() {
  caret_.reset();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().edit;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t TextEditInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  *handled = false;
  // A terminated tool, or one whose caret was never placed, takes nothing.
  if (!view_ || !caret_ || !caret_->GetPosition()) return SOResult::kOk;
  const SLPointI point{event->x, event->y};
  switch (event->type) {
    case kBLInputCommand:
      *handled = OnCommand(event->button);
      break;
    case kBLInputButtonDown:
      if (event->button == kBLInputLeftButton) *handled = OnLeftPress(point, event->flags);
      else if (event->button == kBLInputRightButton) *handled = HitTestChar(point, nullptr);
      break;
    case kBLInputButtonUp:
      if (event->button == kBLInputLeftButton) {
        if (caret_->IsSelecting()) caret_->EndSelecting();
        *handled = true;
      } else if (event->button == kBLInputRightButton) {
        *handled = OnRightRelease(point);
      }
      break;
    case kBLInputPointerMove:
      *handled = OnMove(point);
      break;
    case kBLInputDoubleClick:
      if (event->button == kBLInputLeftButton) *handled = OnDoubleClick(point);
      break;
    case kBLInputKeyDown:
      // A key carries its flags in the word of the point's x.
      *handled = OnKey(event->button, static_cast<uint32_t>(event->x));
      break;
    case kBLInputCharacter:
      OnCharacter(event->button);
      *handled = true;
      break;
    default:
      break;
  }
  return SOResult::kOk;
}

bool TextEditInputHandler::HitTestChar(const SLPointI& point, ZUVI::CharIterator* out) {
  ZUVI::CharIterator hit = bl::CaretPositionAt(*view_, point);
  if (!hit) return false;
  if (out) *out = hit;
  return true;
}

bool TextEditInputHandler::Permitted(int32_t operation) {
  bool granted = false;
  view_->RequestPermissions(kPermissionContent, operation, true, &granted);
  return granted;
}

bool TextEditInputHandler::OnLeftPress(const SLPointI& point, uint32_t flags) {
  if (flags & kBLInputFlagCommand) {
    finished_ = true;
    return false;
  }
  ZUVI::CharIterator hit;
  if (!HitTestChar(point, &hit)) {
    finished_ = true;
    return false;
  }
  if (flags & kBLInputFlagShift) {
    caret_->StartSelecting();
    caret_->MoveTo(hit);
    caret_->EndSelecting();
  } else {
    caret_->MoveTo(hit);
  }
  caret_->StartSelecting();
  view_->GoToSelection();
  view_->Invalidate();
  return true;
}

bool TextEditInputHandler::OnRightRelease(const SLPointI& point) {
  ZUVI::CharIterator hit;
  if (!HitTestChar(point, &hit)) return false;
  if (caret_->HasSelection()) {
    const ZUVI::CharRange range(caret_->GetSelectionStart(), caret_->GetPosition());
    if (range.Begin() <= hit && hit < range.End()) {
      view_->ShowContextMenu(TextEditAtom(), &point, kMenuAllOperations);
      return true;
    }
  }
  caret_->MoveTo(hit);
  view_->ShowContextMenu(TextEditAtom(), &point, kMenuPasteOnly);
  return true;
}

bool TextEditInputHandler::OnMove(const SLPointI& point) {
  if (!caret_->IsSelecting()) return false;
  ZUVI::CharIterator hit;
  if (HitTestChar(point, &hit)) {
    bl::SetPointerShape(kBLCursorIBeam);
    caret_->MoveTo(hit);
    view_->Invalidate();
  }
  return true;
}

bool TextEditInputHandler::OnDoubleClick(const SLPointI& point) {
  ZUVI::CharIterator hit;
  if (!HitTestChar(point, &hit)) return false;
  caret_->SelectWholeWordAt(hit);
  view_->Invalidate();
  return true;
}

bool TextEditInputHandler::OnKey(uint32_t key, uint32_t flags) {
  const bool shift = (flags & kBLInputFlagShift) != 0;
  const bool command = (flags & kBLInputFlagCommand) != 0;
  void (BL::Caret::*move)() = nullptr;
  switch (key) {
    case kKeyA:
      if (!command) return false;
      if (shift) caret_->MoveToDocBegin();
      else caret_->MoveToBlockBegin();
      {
        BL::Caret::AutoSelect extend(caret_, 1);
        if (shift) caret_->MoveToDocEnd();
        else caret_->MoveToBlockEnd();
      }
      break;
    case kKeyBackspace:
    case kKeyForwardDelete:
      // A refused edit still scrolls to the caret.
      if (Permitted(kPermissionModify)) caret_->Delete(key == kKeyBackspace);
      break;
    case kKeyHome:
      move = command ? &BL::Caret::MoveToDocBegin : &BL::Caret::MoveToLineBegin;
      break;
    case kKeyEnd:
      move = command ? &BL::Caret::MoveToDocEnd : &BL::Caret::MoveToLineEnd;
      break;
    case kKeyPageUp:
      move = &BL::Caret::MoveToPageBegin;
      break;
    case kKeyPageDown:
      move = &BL::Caret::MoveToPageEnd;
      break;
    case kKeyLeft:
      move = command ? &BL::Caret::MoveToPrevWord : &BL::Caret::MoveLeft;
      break;
    case kKeyRight:
      move = command ? &BL::Caret::MoveToNextWord : &BL::Caret::MoveRight;
      break;
    case kKeyDown:
      move = &BL::Caret::MoveDown;
      break;
    case kKeyUp:
      move = &BL::Caret::MoveUp;
      break;
    default:
      return false;
  }
  if (move) {
    BL::Caret::AutoSelect extend(caret_, shift ? 1 : 0);
    (caret_.get()->*move)();
  }
  view_->GoToSelection();
  view_->Invalidate();
  return true;
}

void TextEditInputHandler::OnCharacter(uint32_t character) {
  if (!Typeable(character)) return;
  if (!Permitted(kPermissionModify)) return;
  caret_->Type(static_cast<wchar_t>(character));
  view_->Invalidate();
}

bool TextEditInputHandler::OnCommand(uint32_t command) {
  const ToolAtoms& atoms = Atoms();
  if (command == atoms.copy) {
    if (!caret_->HasSelection()) return false;
    if (Permitted(kPermissionCopy)) caret_->CopyToClipboard();
    return true;
  }
  if (command == atoms.cut) {
    if (!caret_->HasSelection()) return false;
    if (Permitted(kPermissionCopy) && Permitted(kPermissionModify)) {
      view_->SetHighlight(nullptr);
      caret_->CopyToClipboard();
      caret_->Delete(false);
      view_->Invalidate();
    }
    return true;
  }
  if (command == atoms.paste) {
    bool canPaste = false;
    {
      Clipboard clipboard;
      canPaste = clipboard.CanPaste(atoms.unicodeText);
    }
    if (!canPaste) return false;
    if (Permitted(kPermissionModify)) {
      view_->SetHighlight(nullptr);
      caret_->PasteFromClipboard();
      view_->Invalidate();
    }
    return true;
  }
  if (command == atoms.remove) {
    if (!caret_->HasSelection()) return false;
    if (Permitted(kPermissionModify)) {
      view_->SetHighlight(nullptr);
      caret_->Delete(false);
      view_->Invalidate();
    }
    return true;
  }
  return false;
}

int32_t TypeTextInputHandler::Initialize(BLDocumentView* view, void*) {
  if (!view) return SOResult::kInvalidArgument;
  view_ = view;
  document_ = DocumentOf(view);
  bl::SetPointerShape(kBLCursorIBeam);
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::Terminate() {
  document_.reset();
  view_ = nullptr;
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::GetToolName(unsigned* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = Atoms().typeText;
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::IsFinished(bool* out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = finished_;
  return SOResult::kOk;
}

int32_t TypeTextInputHandler::HandleEvent(const BLInputEvent* event, bool* handled) {
  if (!event || !handled) return SOResult::kInvalidArgument;
  if (!view_) return SOResult::kFailed;
  const SLPointI point{event->x, event->y};
  *handled = true;
  switch (event->type) {
    case kBLInputButtonDown:
      if (event->button == kBLInputRightButton) view_->ShowContextMenu(Atoms().textMenu, &point, kMenuPasteOnly);
      break;
    case kBLInputButtonUp:
      if (event->button == kBLInputLeftButton) *handled = OnLeftClick(point);
      break;
    case kBLInputPointerMove:
      break;
    default:
      *handled = false;
      break;
  }
  return SOResult::kOk;
}

bool TypeTextInputHandler::OnLeftClick(const SLPointI& point) {
  try {
    const auto service = SP::GetServiceAs<EditLogicService>("EditLogicService");
    if (!service)
      throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "OnLButtonUp",
                                   __FILE__, __LINE__);
    service->SetupTextEditTool(view_, &point);
  } catch (const ServiceObjectException&) {
    return false;
  }
  finished_ = true;
  return true;
}

}  // namespace edit_logic

using edit_logic::TextEditInputHandler;
using edit_logic::TypeTextInputHandler;
ORLO_AUTOREG_INPUT_HANDLER(TextEditInputHandler, "TextEdit")
ORLO_AUTOREG_INPUT_HANDLER(TypeTextInputHandler, "TypeText")
