// The window's annotation commands: finding an annotation by its page and
// position, inserting and deleting one through the document's undoable
// command stack, bringing one into view with its pop-up note, replying to
// one with a new note, and deleting or replying to the annotation the view
// has in focus. The comments list and panel and the menus run them by class
// name with the records of ui/AnnotCommandContext.h.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "ZUVI/Page.h"
#include "ZUVI/ZUVI.h"
#include "bl/AnnotCommands.h"
#include "bl/BLService.h"
#include "bl/BLTextSelection.h"
#include "pk/Value.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atom_of.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AnnotCommandContext.h"

namespace UI {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr const char* kSourceFile = "src/command-set/AnnotCommands.cpp";
constexpr int32_t kNotInitialized = 2;
constexpr int32_t kBadParam = 3;
constexpr int32_t kOutOfRange = 9;

// Width and height of a reply note's rectangle, in page coordinates.
constexpr float kReplySide = 18.0f;
constexpr float kHalf = 0.5f;
// A bit of the view state, tested with a mask because other bits may be set beside it.
constexpr unsigned kAnnotsHiddenState = 1;
// Scroll only when the point is not already in view.
constexpr unsigned char kGoToOnlyWhenHidden = 4;
constexpr BLPermReqObj kAnnotationsObject = 4;
constexpr BLPermReqOp kAddAnnotationOperation = 1;
constexpr BLPermReqOp kDeleteAnnotationOperation = 2;
constexpr long kSecondsPerHour = 3600;
constexpr int kTmYearBase = 1900;

const uint32_t kAnnotInsertAtom = SL::AtomOf("Annot_Insert");
const uint32_t kAnnotDeleteAtom = SL::AtomOf("Annot_Delete");
const uint32_t kAnnotReplyToAtom = SL::AtomOf("Annot_ReplyTo");
const uint32_t kTextSubtypeAtom = SL::AtomOf("Text");
const uint32_t kBLServiceAtom = SL::AtomOf("BLService");
const uint32_t kShowHideAnnotationsAtom = SL::AtomOf("CommandShowHideAnnotations");
// Nested commands are found by class name, so this spelling and the next three must match the
// classes registered at the end of the file.
const uint32_t kGetAnnotIndexAtom = SL::AtomOf("CommandGetAnnotIndex");
const uint32_t kGetAnnotByIndexAtom = SL::AtomOf("CommandGetAnnotByIndex");
const uint32_t kDeleteAnnotAtom = SL::AtomOf("CommandDeleteAnnot");
const uint32_t kAddReplyAtom = SL::AtomOf("CommandAddReplyStickerNote");
const uint32_t kResetPopUpsAtom = SL::AtomOf("CommandResetPopUps");

// Callers pass their own method name and line, so the exception points at the check that failed
// and not at this helper. As it does not return, the code after a failed check may rely on the
// condition.
[[noreturn]] void Fail(int32_t code, const wchar_t* message, const char* method, int line) {
  throw ServiceObjectException(code, message, method, kSourceFile, line);
}

// The page at `index`, checked against the document's page count.
ZUVI::Page PageAt(const Ptr<BLDocument>& document, uint32_t index, const char* method) {
  // Starting at zero means that a count left unset rejects every index, including 0.
  unsigned count = 0;
  document->GetNumPages(&count);
  if (index >= count) Fail(kOutOfRange, L"Page index out of range", method, __LINE__);
  _PDPageRec* raw = nullptr;
  document->GetPage(index, &raw);
  // The index was valid, but the page may still come back empty, so callers test the result before
  // using it.
  return ZUVI::Page(raw, true);
}

// Whether the document lets annotations change; a refusal lets the view say
// why in its permission dialog.
bool MayChangeAnnots(const Ptr<BLDocumentView>& view, const Ptr<BLDocument>& document, BLPermReqOp operation) {
  // The answer is a refusal unless someone grants it; with neither a view nor a document nobody is
  // asked and it stays false.
  bool granted = false;
  if (view) view->RequestPermissions(kAnnotationsObject, operation, true, &granted);
  else if (document) document->RequestPermissions(kAnnotationsObject, operation, &granted);
  return granted;
}

// The login name, read once; empty, never null, when there is none.
const wchar_t* GetCurrentUserName() {
  // The string is static, so the returned pointer stays valid after the call and can be stored in
  // a creation record.
  static const std::wstring name = UserSupport::GetCurrentUserNameW();
  return name.c_str();
}

// The C library counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become 2024 and
// month 1. The offset is signed, as zones west of Greenwich have negative hours.
SLDateTime DateOf(const std::tm& t, long offsetHours) {
  SLDateTime date{};
  date.year = static_cast<uint16_t>(t.tm_year + kTmYearBase);
  date.month = static_cast<uint16_t>(t.tm_mon + 1);
  date.day = static_cast<uint16_t>(t.tm_mday);
  date.hour = static_cast<uint16_t>(t.tm_hour);
  date.minute = static_cast<uint16_t>(t.tm_min);
  date.second = static_cast<uint16_t>(t.tm_sec);
  date.utcOffsetHours = static_cast<int16_t>(offsetHours);
  return date;
}

// Local time with its offset in hours; a zone whose offset has minutes
// (the record holds whole hours only) gets the same instant in UTC.
SLDateTime CurrentReplyDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // An offset of -18000 seconds divides evenly and is recorded as -5. An offset of 19800 (+05:30)
  // leaves 1800, so 14:00 local time is recorded as 08:30 with offset 0. A failed conversion to
  // local time takes the UTC way as well.
  if (localtime_r(&now, &local) && local.tm_gmtoff % kSecondsPerHour == 0)
    return DateOf(local, local.tm_gmtoff / kSecondsPerHour);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return DateOf(utc, 0);
}


// ---- lookups, insertion and deletion ----

class CommandGetAnnotIndex : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  bool IsDominating() const override { return false; }

  // A number holding the index, 0xFFFFFFFF for an annotation that is not on
  // the page; nil without an annotation, a page or a document.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    static constexpr const char* kMethod = "-[CommandGetAnnotIndex executeCommandWithParam:]";
    const auto* context = static_cast<const AnnotCommandContext*>(param);
    // These cases answer nil without an exception; the focus commands below read nil as "no
    // position".
    if (!context || !context->annot || context->pageIndex == kNoAnnotIndex) return {};
    const auto document = _getDocumentPtr();
    if (!document) return {};
    // A page index beyond the document throws here, unlike the nil cases above. The focus handler
    // below catches that exception.
    const ZUVI::Page page = PageAt(document, context->pageIndex, kMethod);
    if (!page) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    // The value stays -1 when the lookup finds nothing.
    int32_t index = -1;
    ZUVI_DOC(PDPageGetAnnotIndex)(page.get(), context->annot.get(), &index);
    // The cast to unsigned comes first, so -1 travels as 4294967295, which a double holds exactly.
    // Callers convert the number back to uint32_t, and that conversion is undefined for a negative
    // double.
    return ui::Ref<ui::Object>(pk::Value::WithNumber(static_cast<double>(static_cast<uint32_t>(index))).get());
  }
};

class CommandGetAnnotByIndex : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  bool IsDominating() const override { return false; }

  // An AnnotHandleResult whose reference passes to the caller.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    static constexpr const char* kMethod = "-[CommandGetAnnotByIndex executeCommandWithParam:]";
    const auto* record = static_cast<const AnnotIndexRecord*>(param);
    // A missing record is an error here, while a record without a page or annotation position is
    // answered with nil below.
    if (!record) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    if (record->pageIndex == kNoAnnotIndex || record->annotIndex == kNoAnnotIndex) return {};
    const auto document = _getDocumentPtr();
    if (!document) return {};
    const ZUVI::Page page = PageAt(document, record->pageIndex, kMethod);
    int32_t count = 0;
    // A missing page or a failed count is treated as a page without annotations, so any index then
    // ends in the range error.
    if (!page || ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &count) != PDResultOK) count = 0;
    // The sign is tested first: a count of -1 cast to unsigned would be 4294967295 and let nearly
    // any index through.
    if (count < 0 || record->annotIndex >= static_cast<uint32_t>(count))
      Fail(kOutOfRange, L"Annot index out of range of annots", kMethod, __LINE__);
    _PDAnnotRec* annot = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(page.get(), static_cast<int32_t>(record->annotIndex), &annot);
    if (!annot) return {};
    return ui::Ref<ui::Object>::Adopt(new AnnotHandleResult(annot));
  }
};

class CommandAnnotationInsert : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* context = static_cast<const AnnotCommandContext*>(param);
    // A locked document ends the run before the permission request, so no dialog appears for it.
    if (!context || _isBLDocLock()) return {};
    const auto document = _getDocumentPtr();
    if (document && MayChangeAnnots(_getDocumentViewPtr(), document, kAddAnnotationOperation)) {
      // The record borrows raw pointers from `document` and `context`, and both stay alive until
      // Do has returned.
      AnnotCommandParams record{document.get(), context->pageIndex, context->annot.get()};
      document->Do(kAnnotInsertAtom, &record, nullptr);
    }
    return {};
  }
};

class CommandDeleteAnnot : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  // The permission is asked before anything changes; a refusal lets the
  // view offer its dialog and deletes nothing in this run.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* context = static_cast<const AnnotCommandContext*>(param);
    if (!context || !context->annot || _isBLDocLock()) return {};
    const auto view = _getDocumentViewPtr();
    if (!view) return {};
    // The view is known to exist at this point, so the request goes through it and the empty
    // document argument is not used.
    if (!MayChangeAnnots(view, {}, kDeleteAnnotationOperation)) return {};
    if (const auto document = _getDocumentPtr()) {
      // The selection is cleared after the permission is granted and the document found, so a
      // refused run leaves it as it was.
      _clearSelection();
      AnnotCommandParams record{document.get(), context->pageIndex, context->annot.get()};
      document->Do(kAnnotDeleteAtom, &record, nullptr);
    }
    return {};
  }
};

// ---- navigation ----

class CommandNavigateToAnnotation : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;
  // Always enabled: a missing view, document or annotation is reported by an exception when the
  // command runs, not by a disabled state.
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return true; }

  void OnCommandExecutingFinished(CommandMac* finished) override {
    // The base class handles the end of the run first, so subscribers are told about the state
    // that follows it.
    CommandBaseRespondToController::OnCommandExecutingFinished(finished);
    NotifySubscribersOnStateChange(nullptr);
  }

  // Shows hidden annotations, finds the centre of the annotation, focuses it, scrolls there, and
  // then opens the pop-up at the device position of that centre. The later steps depend on the
  // earlier ones. Problems are thrown, not answered with nil as in the insert and delete commands.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    static constexpr const char* kMethod = "-[CommandNavigateToAnnotation executeCommandWithParam:]";
    const auto* context = static_cast<const AnnotCommandContext*>(param);
    if (!context) Fail(kBadParam, L"Bad param", kMethod, __LINE__);
    // A missing record is a bad parameter; a record without its page or annotation is reported as
    // not initialized.
    if (context->pageIndex == kNoAnnotIndex || !context->annot) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    const auto view = _getDocumentViewPtr();
    if (!view) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    const auto document = _getDocumentPtr();
    if (!document) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    // Held through the run: the context may name the caller's only copy.
    const uint32_t pageIndex = context->pageIndex;
    const AnnotWrapper annot = context->annot;

    unsigned state = 0;
    view->GetViewState(&state);
    // The show/hide command gets no parameter that says which way to switch, so it is run only
    // while the hidden bit is set. Without a manager the navigation goes on and the state stays as
    // it is.
    if ((state & kAnnotsHiddenState) != 0)
      if (CommandManagerMac* manager = GetParentCommandManager())
        manager->ExecuteCommandByClassName(kShowHideAnnotationsAtom, nullptr);

    int result = 0;
    unsigned extra = 0;
    Ptr<BLService> hub;
    hub = SP::GetService_NoThrow(kBLServiceAtom, &result, &extra);
    // Looking the service up this early means that its absence leaves the focus and the scroll
    // position untouched.
    if (!hub) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);

    SLRectF rect{};
    const int32_t read = ZUVI_DOC(PDAnnotGetRect)(annot.get(), &rect);
    // The code returned by the read is thrown on unchanged.
    if (read != PDResultOK) Fail(read, L"", kMethod, __LINE__);
    // The corners may come in either order: x1 = 120 and x2 = 100 give left 100 and the centre 100
    // + 20 * 0.5 = 110.
    const float left = std::min(rect.x1, rect.x2), bottom = std::min(rect.y1, rect.y2);
    const SLPointF centre{left + (std::max(rect.x1, rect.x2) - left) * kHalf,
                          bottom + (std::max(rect.y1, rect.y2) - bottom) * kHalf};
    // A damaged rectangle names no place to go to.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) Fail(kBadParam, L"Bad param", kMethod, __LINE__);

    view->FocusAnnot(pageIndex, annot.get());
    // A rectangle without area at the centre: the view is asked to bring this one point into
    // sight, not the whole annotation.
    const SLRectF point{centre.x, centre.y, centre.x, centre.y};
    view->GoToPageRect(pageIndex, &point, kGoToOnlyWhenHidden);
    SLPointI device{0, 0};
    // This must follow the scroll, because the device position of a page point depends on where
    // the view stands.
    view->MapPointToDevice(pageIndex, &centre, &device);

    BLPDAnnotService* rawService = nullptr;
    hub->GetPDAnnotService(&rawService);
    const auto service = Ptr<BLPDAnnotService>::Attach(rawService);
    if (!service) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    // The parameters point at locals of this method, such as `device`, which must live until the
    // context has been created.
    const PopupAnnotationParams params{pageIndex, document.get(), &device, annot.get(), annot.get()};
    PopupAnnotationContext* rawContext = nullptr;
    service->CreatePopupAnnotationContext(&params, &rawContext);
    const auto popup = Ptr<PopupAnnotationContext>::Attach(rawContext);
    if (!popup) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
    view->ShowPopupAnnotation(popup.get());
    return {};
  }
};

// ---- replies ----

// Creates the reply note and places it with one undoable document command.
void _AddReplyStickerNote(const Ptr<BLDocument>& document, const Ptr<BLDocumentView>& view,
                          const AddReplyStickerNoteParams& params) {
  static constexpr const char* kMethod = "_AddReplyStickerNote";
  // A missing document or view is an error here, whereas a refused permission further down ends
  // the call quietly.
  if (!document || !view) Fail(kBadParam, L"Bad param", kMethod, __LINE__);
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  if (!doc) Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);
  // Permission is asked before the note is created, so a refusal leaves nothing to undo.
  if (!MayChangeAnnots(view, document, kAddAnnotationOperation)) return;

  const float x = static_cast<float>(params.x), y = static_cast<float>(params.y);
  PDTextAnnotCreateParams record{};
  // The square is built from the given point towards larger coordinates: 100, 700 gives the
  // corners 100, 700 and 118, 718.
  record.rect = SLRectF{x, y, x + kReplySide, y + kReplySide};
  record.modDate = CurrentReplyDate();
  record.contents = L"";
  record.author = GetCurrentUserName();

  _PDAnnotRec* raw = nullptr;
  const int32_t created = ZUVI_DOC(PDAnnotCreate)(doc, kTextSubtypeAtom, &record, &raw);
  const AnnotWrapper reply(raw, true);
  // The checks run from left to right, so the reply type is set only on a note that was really
  // created. It is set before the document command runs, so the note enters the document already
  // marked as a reply.
  if (created != PDResultOK || !reply ||
      ZUVI_DOC(PDMarkupAnnotSetReplyType)(reply.get(), static_cast<int32_t>(kAnnotReplyTypeReply)) != PDResultOK)
    Fail(kNotInitialized, L"Not initialized", kMethod, __LINE__);

  // Zero means that no colour was read. A missing parent, a failed read that leaves the value
  // alone, or a parent colour of 0 all keep the colour the new note was created with.
  uint32_t colour = 0;
  if (params.annot) ZUVI_DOC(PDAnnotGetColor)(params.annot.get(), &colour);
  if (colour != 0) ZUVI_DOC(PDAnnotSetColor)(reply.get(), colour);

  // The command's type depends on isPrimaryAnnot: non-zero gives the group type, zero the reply
  // type. The type set on the note itself above is the same in both cases.
  AnnotReplyToParams command{document.get(), params.pageIndex, reply.get(), params.annot.get(),
                             params.isPrimaryAnnot ? kAnnotReplyTypeGroup : kAnnotReplyTypeReply};
  // Zero is success; any other code is passed on in the exception.
  const int32_t done = document->Do(kAnnotReplyToAtom, &command, nullptr);
  if (done != 0) Fail(done, L"", kMethod, __LINE__);
}

class CommandAddReplyStickerNote : public CommandBaseRespondToController {
 public:
  using CommandBaseRespondToController::CommandBaseRespondToController;

  void Initialize() override {
    CommandBaseRespondToController::Initialize();
    // Runs after the base initialisation. Unlike the focus commands, this one does not wait for an
    // annotation in focus.
    SetIsEnabled(true);
  }

  void SetIsEnabled(bool enabled) override {
    // Setting the state it already has returns early, so subscribers are notified by this method
    // only on a real change.
    if (enabled == IsEnabled()) return;
    CommandBaseRespondToController::SetIsEnabled(enabled);
    NotifySubscribersOnStateChange(nullptr);
  }

  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* params = static_cast<const AddReplyStickerNoteParams*>(param);
    // A missing record is ignored, but a record given while there is no document or view makes the
    // helper throw.
    if (!params) return {};
    _AddReplyStickerNote(_getDocumentPtr(), _getDocumentViewPtr(), *params);
    return {};
  }

 protected:
  // The base members are copied first. The copy is then initialised with the same view controller
  // and command manager as this command, so it works on the same window.
  void CopyInto(CommandBaseMac& copy) const override {
    CommandBaseRespondToController::CopyInto(copy);
    CommandInitializeContext context;
    context.pdfViewController = pdfViewControllerProtocol();
    context.reserved = true;
    copy.InitializeWithContext(&context, GetParentCommandManager());
  }
};

// ---- the focused annotation ----

// Follows the view's focus. The annotation of the focus event is kept and
// its position looked up when a command runs: a position recorded at focus
// time names another annotation once the page's set has changed.
class CommandFocusAnnotBase : public CommandBaseRespondToController {
 public:
  // This base is not registered itself, but the two focus commands name it as their parent at the
  // end of the file. The class object is made at the first call and kept for the life of the
  // process.
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls =
        new ui::Class("CommandFocusAnnotBase", CommandBaseRespondToController::BaseClass(), {});
    return cls;
  }
  using CommandBaseRespondToController::CommandBaseRespondToController;
  bool IsDominating() const override { return false; }

  // The index as of the last focus event or the last currentAnnot() call; changes to the page
  // since then do not show in it.
  uint32_t annotIndex() const { return _annotIndex; }
  uint32_t pageIndex() const { return _pageIndex; }

  // The focused annotation where it is now; empty when nothing is in focus
  // or the annotation has left its page.
  AnnotWrapper currentAnnot() {
    // The previous result goes first, so a lookup that stops early returns nothing and not an
    // older annotation.
    _resetCurrentAnnot();
    if (!_focusAnnot || _pageIndex == kNoAnnotIndex) return {};
    CommandManagerMac* manager = GetParentCommandManager();
    if (!manager) return {};
    AnnotCommandContext context{_pageIndex, _focusAnnot};
    // First step: the kept handle is turned into its present index. Had an annotation before it
    // been deleted, an index of 5 from the focus event would now be 4.
    const ui::Ref<ui::Object> index = manager->ExecuteCommandByClassName(kGetAnnotIndexAtom, &context);
    const auto* number = dynamic_cast<const pk::Value*>(index.get());
    if (!number) return {};
    _annotIndex = static_cast<uint32_t>(number->NumberValue());
    AnnotIndexRecord record{_pageIndex, _annotIndex};
    // Second step: the present index is turned into a fresh handle, which is what callers work on.
    const ui::Ref<ui::Object> found = manager->ExecuteCommandByClassName(kGetAnnotByIndexAtom, &record);
    // Take() moves the handle out of the result object, which is dropped on return. A nil or
    // foreign result leaves the current annotation empty.
    if (auto* result = dynamic_cast<AnnotHandleResult*>(found.get())) _currentAnnot = result->Take();
    return _currentAnnot;
  }

  void OnDocumentViewCreated() override {
    // A new view starts without a focused annotation, so the command is disabled until its first
    // focus event.
    _resetAnnotIndex();
    if (const auto view = _getDocumentViewPtr()) {
      _addViewObserverSubscription(view->SubscribeEvent_OnInputHandleFocusAnnot([this](unsigned page, _PDAnnotRec* annot) {
        // Held from the event on: the handle may go before the main thread
        // runs the handler.
        const AnnotWrapper held(annot, false);
        // The page and the handle are captured by value, since the event's own arguments are gone
        // by the time the main thread runs this.
        _runOnMain([this, page, held] {
          // A page gone meanwhile: the focus is dropped rather than the
          // failure thrown into the view's event.
          try {
            _onInputHandleFocusAnnot(page, held);
          } catch (const ServiceObjectException&) {
            _resetAnnotIndex();
          }
        });
      }));
    }
    CommandBaseRespondToController::OnDocumentViewCreated();
  }

  void onDocumentClosed() override {
    // Both handles are released before the base class finishes closing, and the command is
    // disabled with them.
    _resetCurrentAnnot();
    _resetAnnotIndex();
    CommandBaseRespondToController::onDocumentClosed();
  }

  // Only the handles are dropped. _resetAnnotIndex() is not used, so no enabled state changes and
  // no subscriber is notified while the command is being taken down.
  void Deinitialize() override {
    _resetCurrentAnnot();
    _focusAnnot.reset();
    CommandBaseRespondToController::Deinitialize();
  }

  void _onInputHandleFocusAnnot(uint32_t page, const AnnotWrapper& annot) {
    _resetCurrentAnnot();
    // An event without an annotation or page means that the focus was lost, and it disables the
    // command.
    if (!annot || page == kNoAnnotIndex) {
      _resetAnnotIndex();
      return;
    }
    // The page is stored before the lookup, which may throw. The catch in OnDocumentViewCreated
    // then resets all fields, so a new page never stays paired with the previous annotation.
    _pageIndex = page;
    CommandManagerMac* manager = GetParentCommandManager();
    AnnotCommandContext context{page, annot};
    const ui::Ref<ui::Object> index =
        manager ? manager->ExecuteCommandByClassName(kGetAnnotIndexAtom, &context) : ui::Ref<ui::Object>();
    const auto* number = dynamic_cast<const pk::Value*>(index.get());
    // Without a number there is no manager, document or usable page behind the event, so it is
    // treated like a lost focus.
    if (!number) {
      _resetAnnotIndex();
      return;
    }
    _annotIndex = static_cast<uint32_t>(number->NumberValue());
    _focusAnnot = annot;
    // The fields are complete before this point, so a subscriber that asks for the page or index
    // during the notification gets the new values.
    SetIsEnabled(true);
    NotifySubscribersOnStateChange(nullptr);
  }

  void _resetAnnotIndex() {
    // The fields are cleared before the command is disabled and subscribers are told, so none of
    // them can read the old position from inside the notification.
    _annotIndex = kNoAnnotIndex;
    _pageIndex = kNoAnnotIndex;
    _focusAnnot.reset();
    SetIsEnabled(false);
    NotifySubscribersOnStateChange(nullptr);
  }

  void _resetCurrentAnnot() { _currentAnnot.reset(); }

 protected:
  // Runs `name` of the window with `param`; nothing while it is absent.
  void RunNested(uint32_t name, void* param) {
    if (CommandManagerMac* manager = GetParentCommandManager()) manager->ExecuteCommandByClassName(name, param);
  }

 private:
  uint32_t _annotIndex = kNoAnnotIndex;
  uint32_t _pageIndex = kNoAnnotIndex;
  // The annotation of the last focus event, kept as a handle; currentAnnot() starts from it at
  // each call.
  AnnotWrapper _focusAnnot;
  // The last result of currentAnnot(), dropped when the focus changes, the document closes or the
  // command is taken down.
  AnnotWrapper _currentAnnot;
};

class CommandDeleteFocusAnnot : public CommandFocusAnnotBase {
 public:
  using CommandFocusAnnotBase::CommandFocusAnnotBase;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    // A local copy, like the page below: both are taken before the pop-ups are reset, because a
    // focus change from then on would overwrite the members.
    const AnnotWrapper annot = currentAnnot();
    if (!annot) return {};
    const uint32_t page = pageIndex();
    RunNested(kResetPopUpsAtom, nullptr);
    AnnotCommandContext context{page, annot};
    // The nested command makes the lock and permission checks, so they are not repeated here. The
    // pop-ups have been reset by then even if the deletion is refused.
    RunNested(kDeleteAnnotAtom, &context);
    return {};
  }
};

class CommandAddReplyStickerNote2FocusAnnot : public CommandFocusAnnotBase {
 public:
  using CommandFocusAnnotBase::CommandFocusAnnotBase;

  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    const AnnotWrapper annot = currentAnnot();
    if (!annot) return {};
    // The page is read after currentAnnot() and before the pop-ups are reset, so that it belongs
    // to the annotation held above.
    const uint32_t page = pageIndex();
    RunNested(kResetPopUpsAtom, nullptr);
    SLRectF rect{};
    ZUVI_DOC(PDAnnotGetRect)(annot.get(), &rect);
    // A damaged rectangle gives no corner to put the reply on.
    if (!std::isfinite(rect.x1) || !std::isfinite(rect.x2) || !std::isfinite(rect.y1) || !std::isfinite(rect.y2))
      return {};
    AddReplyStickerNoteParams params;
    params.pageIndex = page;
    params.annot = annot;
    // Decided before the new note exists; afterwards the note itself would be counted among the
    // replies.
    params.isPrimaryAnnot = _checkIsPrimaryAnnot(annot, page) ? 1 : 0;
    // The note's top-left corner, whichever order the corners come in.
    params.x = ToCoordinate(std::min(rect.x1, rect.x2));
    params.y = ToCoordinate(std::max(rect.y1, rect.y2));
    RunNested(kAddReplyAtom, &params);
    return {};
  }

  // A top-level annotation without replies yet.
  bool _checkIsPrimaryAnnot(const AnnotWrapper& annot, uint32_t page) {
    _PDAnnotRec* raw = nullptr;
    const int32_t read = ZUVI_DOC(PDMarkupAnnotGetInReplyTo)(annot.get(), &raw);
    const AnnotWrapper parent(raw, true);
    // A failed read counts as not primary. The replies are counted only when the read succeeded
    // and there is no parent.
    return read == PDResultOK && !parent && _getCountInReplyTo(annot, page) == 0;
  }

  uint32_t _getCountInReplyTo(const AnnotWrapper& annot, uint32_t page) {
    // Each case that cannot be looked up counts as no replies.
    if (!annot || page == kNoAnnotIndex) return 0;
    const auto document = _getDocumentPtr();
    if (!document) return 0;
    unsigned count = 0;
    document->GetNumPages(&count);
    // PageAt() would throw for such a page; here the answer is zero and the reply goes ahead.
    if (page >= count) return 0;
    _PDPageRec* raw = nullptr;
    document->GetPage(page, &raw);
    const ZUVI::Page held(raw, true);
    if (!held) return 0;
    int32_t replies = 0;
    // With no buffer and a size of 0, the call is used for the count alone.
    ZUVI_DOC(PDPageGetMarkupAnnotIndexesInReplyTo)(held.get(), annot.get(), nullptr, 0, &replies);
    // A negative count would turn into a huge unsigned number, so it is taken as none.
    return replies > 0 ? static_cast<uint32_t>(replies) : 0;
  }

 private:
  // Truncated toward zero; a value beyond the integers (1e30) gives the
  // nearest end instead of an undefined conversion.
  static int32_t ToCoordinate(float value) {
    // This is 2^31 - 128, as floats of this size lie 128 apart. The largest int32_t, 2147483647,
    // would round up to 2^31 as a float and no longer fit.
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // 1e30 gives 2147483520 and -7.9 gives -7. The value must not be NaN, which std::clamp lets
    // through to an undefined cast; the caller has already turned away values that are not finite.
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
  }
};

// Each line names a class and its direct parent. The last two must name CommandFocusAnnotBase,
// from which they take the focus handling.
ORLO_COMMAND_CLASS(CommandGetAnnotIndex, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandGetAnnotByIndex, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandAnnotationInsert, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandDeleteAnnot, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandNavigateToAnnotation, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandAddReplyStickerNote, CommandBaseRespondToController);
ORLO_COMMAND_CLASS(CommandDeleteFocusAnnot, CommandFocusAnnotBase);
ORLO_COMMAND_CLASS(CommandAddReplyStickerNote2FocusAnnot, CommandFocusAnnotBase);

}  // namespace

}  // namespace UI
