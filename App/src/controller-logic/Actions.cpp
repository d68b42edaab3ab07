/*
 * Carries out PDF actions by type: Execute walks an action tree, looks up each type in a table and
 * lets the handler found there act on the document view. Handlers report failure as codes.
 * ExecuteAction turns any code but kOk into an exception, which ends one level of siblings and
 * stops at ExecuteTree_NoThrow. The constructor fills the table, and registration can replace or
 * remove entries afterwards. The handler classes defined here have no data members, so one
 * instance serves any number of actions.
 */
#include "Actions.h"

#include <utility>
#include <vector>

#include "ZUVI/tables/AcroFormTable.h"
#include "bl/BLScripting.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/BLUIGateway.h"

namespace controller_logic {

namespace {

using ActionW = ZUVI::_Detail::WrapperBase<_PDActionRec*, ZUVI::_Detail::PDActionTraits>;
using DestW = ZUVI::_Detail::WrapperBase<_PDDestRec*, ZUVI::_Detail::PDDestinationTraits>;

// Handlers answer with codes, but the walk leaves a level by exception; a code crosses over here.
// The function name passed in tells which step failed.
[[noreturn]] void Throw(int32_t code, const char* function) {
  throw ServiceObjectException(code, L"", function, __FILE__, __LINE__);
}

// Moves the one reference from `made` into the result, so the count does not change. The cast is
// unchecked: the object must really be an I.
template <class I>
Ptr<I> HandOut(Ptr<ServiceObject> made) {
  return Ptr<I>::Attach(static_cast<I*>(made.Detach()));
}


// Attach takes over the reference that GetDocument hands out. The result is null when the view
// hands out none, which the callers test.
Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

// The atoms are made on the first call and kept. `which` is an unchecked index, so the array has
// to follow the order of NamedCommand: kNextPage is 2 and picks the third name.
uint32_t NamedAtom(int which) {
  static const uint32_t atoms[] = {AtomOf("Print"), AtomOf("SaveAs"), AtomOf("NextPage"), AtomOf("PrevPage")};
  return atoms[which];
}
enum NamedCommand { kPrint = 0, kSaveAs = 1, kNextPage = 2, kPrevPage = 3 };

class BLPDActionGoToHandler : public SOImpl::CppBLPDActionHandlerBase<BLPDActionGoToHandler> {
 public:
  int32_t Execute(BLDocumentView* view, _PDActionRec* action) {
    if (!action || !view) return SOResult::kInvalidArgument;
    _PDDestRec* raw = nullptr;
    if (const int32_t rc = ZUVI_TRY_DOC(PDActionGoToGetDest, action, &raw); rc != SOResult::kOk) return rc;
    // Owns the handle from the getter and gives it back after the view has used it.
    const DestW dest(raw, true);
    // A missing destination is the view's to refuse.
    view->GoToDestination(dest.get());
    return SOResult::kOk;
  }
};

// Runs the action's script in the document's own context. The order is service lock, context
// entry, compile, run; the guards undo it backwards, because locals are destroyed last to first.
class BLPDActionJavaScriptHandler : public SOImpl::CppBLPDActionHandlerBase<BLPDActionJavaScriptHandler> {
 public:
  int32_t Execute(BLDocumentView* view, _PDActionRec* action) {
    if (!action || !view) return SOResult::kInvalidArgument;
    // With scripting switched off the action counts as done, so its children and the actions after
    // it still run. A failure code would stop them.
    if (!__TypeSettingOptions::Instance()->General.EnableJavaScript.Value()) return SOResult::kOk;
    // A script that cannot be read runs as an empty text.
    uint32_t length = 0;
    // Without a buffer the call only measures; the second call fetches the text.
    ZUVI_TRY_DOC(PDActionJavaScriptGetScript, action, static_cast<wchar_t*>(nullptr), uint32_t{0}, &length);
    // The limit is 16 << 20 = 16,777,216 characters, and a script of exactly that length passes.
    // Testing before the allocation keeps a larger length away from the vector.
    if (length > kMaxScriptLength) return SOResult::kFailed;
    // CompileScript gets no length, so the text must end in a zero: for 5 characters the vector
    // has 6 elements and text[5] is the zero. The zero fill also ends the text if fewer characters
    // arrive.
    std::vector<wchar_t> text(std::size_t{length} + 1, L'\0');
    uint32_t got = 0;
    if (length) ZUVI_TRY_DOC(PDActionJavaScriptGetScript, action, text.data(), length, &got);
    text[length] = L'\0';

    const auto document = DocumentOf(view);
    if (!document) return SOResult::kFailed;
    const auto js = Lookup<JSService>("JSService");
    if (!js) return SOResult::kFailed;
    _JSLockRec* lock = nullptr;
    js->Lock(&lock);
    // Has to be declared before `leave`, so that the context is exited while the lock is still
    // held.
    const ScriptLock unlock(js, lock);
    JSContext* rawContext = nullptr;
    document->GetJavaScriptContext(&rawContext);
    const auto context = Ptr<JSContext>::Attach(rawContext);
    if (!context) return SOResult::kFailed;
    context->Enter();
    const Entered leave(context);
    JSScript* rawScript = nullptr;
    js->CompileScript(text.data(), &rawScript);
    const auto script = Ptr<JSScript>::Attach(rawScript);
    if (!script) return SOResult::kFailed;
    script->Run(nullptr);
    return SOResult::kOk;
  }

 private:
  // The scripting service's lock, given back on every way out.
  struct ScriptLock {
    ScriptLock(Ptr<JSService> js, _JSLockRec* lock) : js_(std::move(js)), lock_(lock) {}
    // Destructors are noexcept by default: an exception escaping from here would end the process.
    ~ScriptLock() {
      try {
        js_->Unlock(lock_);
      } catch (const ServiceObjectException&) {
        // The engine keeps its own state; nothing more to give back.
      }
    }
    Ptr<JSService> js_;
    _JSLockRec* lock_;
  };
  // The entered context, left before the lock goes.
  struct Entered {
    explicit Entered(Ptr<JSContext> context) : context_(std::move(context)) {}
    ~Entered() {
      try {
        context_->Exit();
      } catch (const ServiceObjectException&) {
        // Leaving a context that is not the last entered is the engine's error.
      }
    }
    Ptr<JSContext> context_;
  };
};

// A missing or unknown name counts as done and the walk goes on. Only printing and saving ask for
// the gateway, so page turns work in a view without one.
class BLPDActionNamedHandler : public SOImpl::CppBLPDActionHandlerBase<BLPDActionNamedHandler> {
 public:
  int32_t Execute(BLDocumentView* view, _PDActionRec* action) {
    if (!action || !view) return SOResult::kInvalidArgument;
    uint32_t name = kNoAtom;
    if (const int32_t rc = ZUVI_TRY_DOC(PDActionNamedGetName, action, &name); rc != SOResult::kOk) return rc;
    if (name == kNoAtom) return SOResult::kOk;
    if (name == NamedAtom(kPrint) || name == NamedAtom(kSaveAs)) {
      BLUIGateway* raw = nullptr;
      view->GetUIGateway(&raw);
      const auto gateway = Ptr<BLUIGateway>::Attach(raw);
      if (!gateway) return SOResult::kFailed;
      if (name == NamedAtom(kPrint)) {
        gateway->ShowPrintDialog();
      } else {
        gateway->ShowSaveAsDialog();
      }
    } else if (name == NamedAtom(kNextPage)) {
      view->GoToNextPage();
    } else if (name == NamedAtom(kPrevPage)) {
      view->GoToPrevPage();
    }
    return SOResult::kOk;
  }
};

constexpr int32_t kResetFormExcludeFlag = 1;
using FieldsW = ZUVI::_Detail::HandleTraits<_AFActionFieldsDataRec*, &g_AcroFormHFT, AFActionFieldsDataAcquire_Slot,
                                            AFActionFieldsDataAcquire_Proc, AFActionFieldsDataRelease_Slot,
                                            AFActionFieldsDataRelease_Proc>;

class BLPDActionResetFormHandler : public SOImpl::CppBLPDActionHandlerBase<BLPDActionResetFormHandler> {
 public:
  int32_t Execute(BLDocumentView* view, _PDActionRec* action) {
    if (!action || !view) return SOResult::kInvalidArgument;
    const auto document = DocumentOf(view);
    if (!document) return SOResult::kFailed;
    _PDDocRec* pdDoc = nullptr;
    document->GetPDDoc(&pdDoc);
    if (!pdDoc) return SOResult::kFailed;
    _AFActionFieldsDataRec* fields = nullptr;
    if (const int32_t rc = ZUVI::TableCallOrMissing<AFPDActionResetFormGetFieldsData_Proc>(
            g_AcroFormHFT, AFPDActionResetFormGetFieldsData_Slot, action, &fields);
        rc != SOResult::kOk)
      return rc;
    // From here the field list is released on every way out, also when the flags cannot be read.
    const ZUVI::_Detail::WrapperBase<_AFActionFieldsDataRec*, FieldsW> held(fields, true);
    int32_t flags = 0;
    if (const int32_t rc = ZUVI::TableCallOrMissing<AFPDActionResetFormGetFlags_Proc>(g_AcroFormHFT, AFPDActionResetFormGetFlags_Slot,
                                                                      action, &flags);
        rc != SOResult::kOk)
      return rc;
    // An action without a field list resets the whole form: the exclude
    // sense over an empty list.
    const uint8_t exclude = held ? uint8_t(flags & kResetFormExcludeFlag) : uint8_t{1};
    // With a field list, flags of 3 give exclude 3 & 1 = 1, and flags of 2 give 0.
    return ZUVI::TableCallOrMissing<AFResetForm_Proc>(g_AcroFormHFT, AFResetForm_Slot, pdDoc, held.get(), exclude);
  }
};

}  // namespace

Ptr<BLPDActionHandler> CreatePDActionGoToHandler() {
  return HandOut<BLPDActionHandler>(BLPDActionGoToHandler::CreateInstance());
}
Ptr<BLPDActionHandler> CreatePDActionJavaScriptHandler() {
  return HandOut<BLPDActionHandler>(BLPDActionJavaScriptHandler::CreateInstance());
}
Ptr<BLPDActionHandler> CreatePDActionNamedHandler() {
  return HandOut<BLPDActionHandler>(BLPDActionNamedHandler::CreateInstance());
}
Ptr<BLPDActionHandler> CreateBLPDActionResetFormHandler() {
  return HandOut<BLPDActionHandler>(BLPDActionResetFormHandler::CreateInstance());
}

// The service.

BLPDActionServiceImpl::BLPDActionServiceImpl() {
  // Each factory result is a temporary that ends with its statement; the table's own reference
  // keeps the handler.
  RegisterPDActionHandler(AtomOf("GoTo"), CreatePDActionGoToHandler().get());
  RegisterPDActionHandler(AtomOf("URI"), CreatePDActionURIHandler().get());
  RegisterPDActionHandler(AtomOf("Launch"), CreatePDActionLaunchHandler().get());
  RegisterPDActionHandler(AtomOf("JavaScript"), CreatePDActionJavaScriptHandler().get());
  RegisterPDActionHandler(AtomOf("Named"), CreatePDActionNamedHandler().get());
  RegisterPDActionHandler(AtomOf("ResetForm"), CreateBLPDActionResetFormHandler().get());
}

BLPDActionServiceImpl::~BLPDActionServiceImpl() {
  // The handlers are released when `gone` ends, after the table has been emptied. clear() is
  // needed because a moved-from map is not guaranteed to be empty.
  auto gone = std::move(handlers_);
  handlers_.clear();
}

int32_t BLPDActionServiceImpl::RegisterPDActionHandler(uint32_t type, BLPDActionHandler* handler) {
  if (type == kNoAtom || !handler) return SOResult::kInvalidArgument;
  // A new type gets an empty slot from operator[], so adding and replacing take the same path;
  // `entry` ends up with the old handler or null.
  Ptr<BLPDActionHandler> entry(handler);
  // The replaced handler is released once the table holds the new one.
  std::swap(handlers_[type], entry);
  return SOResult::kOk;
}

int32_t BLPDActionServiceImpl::UnregisterPDActionHandler(uint32_t type) {
  if (type == kNoAtom) return SOResult::kInvalidArgument;
  auto it = handlers_.find(type);
  if (it == handlers_.end()) return SOResult::kNotFound;
  // Taken out first, so the handler is released at return, when the map no longer has the entry.
  Ptr<BLPDActionHandler> gone = std::move(it->second);
  handlers_.erase(it);
  return SOResult::kOk;
}

Ptr<BLPDActionHandler> BLPDActionServiceImpl::GetPDActionHandler(uint32_t type) const {
  auto it = handlers_.find(type);
  return it == handlers_.end() ? Ptr<BLPDActionHandler>() : it->second;
}

// Answers kOk for any non-null action, even if actions in the tree failed. The view is not checked
// here; the handlers above refuse a null one.
int32_t BLPDActionServiceImpl::Execute(BLDocumentView* view, _PDActionRec* action) {
  if (!action) return SOResult::kInvalidArgument;
  // These references keep the view and the action alive for the whole walk, whatever a handler or
  // script does meanwhile.
  const Ptr<BLDocumentView> heldView(view);
  const ActionW heldAction(action, false);
  ExecuteTree_NoThrow(view, action, 0);
  return SOResult::kOk;
}

void BLPDActionServiceImpl::ExecuteTree_NoThrow(BLDocumentView* view, _PDActionRec* action, int depth) {
  try {
    ExecuteTree(view, action, depth);
  } catch (const ServiceObjectException&) {
    // A failed action ends its run of siblings; the level above goes on.
  }
}

// Goes depth first: for A with children B and C and next action D, the order is A, B, C, D. If B
// fails, C is skipped but D still runs; if A fails, none of the others do.
void BLPDActionServiceImpl::ExecuteTree(BLDocumentView* view, _PDActionRec* action, int depth) {
  ActionW current(action, false);
  while (current) {
    ExecuteAction(view, current.get());
    // The first action has depth 0, so actions at depth 64 still run but are not asked for
    // children. Their siblings are still walked.
    if (depth < kMaxActionDepth) {
      _PDActionRec* rawChild = nullptr;
      if (const int32_t rc = ZUVI_TRY_DOC(PDActionGetFirstChild, current.get(), &rawChild); rc != SOResult::kOk)
        Throw(rc, "ExecuteTree");
      const ActionW child(rawChild, true);
      if (child) ExecuteTree_NoThrow(view, child.get(), depth + 1);
    }
    _PDActionRec* rawNext = nullptr;
    if (const int32_t rc = ZUVI_TRY_DOC(PDActionGetNext, current.get(), &rawNext); rc != SOResult::kOk)
      Throw(rc, "ExecuteTree");
    // Replaces the handle the loop stands on, so the next action has to be fetched before this.
    current = ActionW(rawNext, true);
  }
}

void BLPDActionServiceImpl::ExecuteAction(BLDocumentView* view, _PDActionRec* action) {
  uint32_t type = kNoAtom;
  if (const int32_t rc = ZUVI_TRY_DOC(PDActionGetType, action, &type); rc != SOResult::kOk) Throw(rc, "ExecuteAction");
  // A counted copy: the handler stays alive even if it is unregistered while it runs.
  const auto handler = GetPDActionHandler(type);
  // A type without a handler is skipped, not failed, so the walk goes on to its children and
  // siblings.
  if (!handler) return;
  if (const int32_t rc = handler->Execute(view, action); rc != SOResult::kOk) Throw(rc, "ExecuteAction");
}

}  // namespace controller_logic
