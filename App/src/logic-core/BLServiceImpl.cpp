// "BLService": the logic layer's services by typed getters, and the counted
// bring-up of edit-core's services. Getters look their service up on every
// call and keep nothing.
#include <cstdint>
#include <mutex>

#include "bl/BLService.h"
#include "bl/InitService.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/module_entry.h"
#include "support-proxy/atoms.h"

namespace {

// The service names the hub looks up, in getter order, then "BLInitEdit".
enum ServiceIndex {
  // The values index both kServiceNames and gAtoms.value, so a new service needs its entry at the
  // same position in the enum and in the name table. kServiceCount stays last because it sizes
  // both arrays.
  kCommandsManager,
  kDocManager,
  kViewService,
  kInputService,
  kEditService,
  kSelectionService,
  kPDActionService,
  kPDAnnotService,
  kCursor,
  kAnnotService,
  kAnnotEditService,
  kFormService,
  kDrawingService,
  kTextSelectionService,
  kSignService,
  kOCRService,
  kOCRServiceController,
  kScanService,
  kJSService,
  kJavaScriptService,
  kFileStorageService,
  kEditModuleService,
  kInitEdit,
  kServiceCount
};

// Too few names would still compile and leave null pointers at the end of the table.
constexpr const char* kServiceNames[kServiceCount] = {
    "CommandsManager",    "DocManager",         "BLViewService",          "BLInputService",
    "EditCoreService",    "BLSelectionService", "BLPDActionService",      "BLPDAnnotService",
    "BLCursor",           "BLAnnotService",     "BLAnnotEditService",     "BLFormService",
    "BLDrawingService",   "BLTextSelectionService", "SigningLogicService", "BLOCRService",
    "BLOCRServiceController", "BLScanService",  "JSService",              "ScriptLogicService",
    "BLFileStorageService", "EditLogicService", "BLInitEdit"};

struct Atoms {
  uint32_t value[kServiceCount];
  Atoms() {
    for (int i = 0; i < kServiceCount; ++i) {
      // Set beforehand so that the slot has a defined value even if the call below writes nothing.
      value[i] = SL::kNoAtom;
      SLGetAtomFromString(kServiceNames[i], &value[i]);
    }
  }
};
// Filled once during static initialisation, so a getter passes a ready atom instead of looking up
// a string. Objects defined further down in this file are initialised after it.
const Atoms gAtoms;

// edit-core's initialisation service as the hub registers it.
constexpr const char* kInitEditService = "BLInitEdit";
// Registering and unregistering pass the same name, class, module and run type. The service name
// also has to equal the last entry of kServiceNames, since LookUpInitEdit searches by that entry's
// atom.
constexpr const char* kInitEditClass = "BLInitEdit";
constexpr const char* kInitEditModule = "edit-core.so";
constexpr const char* kInitEditRunType = "single";
constexpr int kInitEditForceLoad = 0;

// The getters of the first ten slots need an object; the others pass a
// missing one on as null.
enum class Missing { kFails, kIsNull };

class BLServiceImpl : public SOImpl::CppBLServiceBase<BLServiceImpl> {
 public:
  // Creating the object takes the first count. One further InitSharedEditModules call makes it 2,
  // and then two DoneSharedEditModules calls are needed to reach the shutdown.
  BLServiceImpl() { InitSharedEditModules(); }

  // Each getter ties a slot to an interface type. Get casts through void*, so the compiler can't
  // notice a slot paired with the wrong type.
  int32_t GetCommandsManager(CommandsManager** out) { return Get(kCommandsManager, Missing::kFails, out); }
  int32_t GetDocManager(BLDocManager** out) { return Get(kDocManager, Missing::kFails, out); }
  int32_t GetViewService(BLViewService** out) { return Get(kViewService, Missing::kFails, out); }
  int32_t GetInputService(BLInputService** out) { return Get(kInputService, Missing::kFails, out); }
  int32_t GetEditService(EditCoreService** out) { return Get(kEditService, Missing::kFails, out); }
  int32_t GetSelectionService(BLSelectionService** out) { return Get(kSelectionService, Missing::kFails, out); }
  int32_t GetPDActionService(BLPDActionService** out) { return Get(kPDActionService, Missing::kFails, out); }
  int32_t GetPDAnnotService(BLPDAnnotService** out) { return Get(kPDAnnotService, Missing::kFails, out); }
  int32_t GetBLCursor(BLCursor** out) { return Get(kCursor, Missing::kFails, out); }
  int32_t GetAnnotService(BLAnnotService** out) { return Get(kAnnotService, Missing::kFails, out); }
  int32_t GetAnnotEditService(BLAnnotEditService** out) { return Get(kAnnotEditService, Missing::kIsNull, out); }
  int32_t GetFormService(BLFormService** out) { return Get(kFormService, Missing::kIsNull, out); }
  int32_t GetDrawingService(BLDrawingService** out) { return Get(kDrawingService, Missing::kIsNull, out); }
  int32_t GetTextSelectionService(BLTextSelectionService** out) {
    return Get(kTextSelectionService, Missing::kIsNull, out);
  }
  int32_t GetSignService(SigningLogicService** out) { return Get(kSignService, Missing::kIsNull, out); }
  int32_t GetOCRService(BLOCRService** out) { return Get(kOCRService, Missing::kIsNull, out); }
  int32_t GetOCRServiceController(BLOCRServiceController** out) {
    return Get(kOCRServiceController, Missing::kIsNull, out);
  }
  int32_t GetScanService(BLScanService** out) { return Get(kScanService, Missing::kIsNull, out); }
  int32_t GetJSService(JSService** out) { return Get(kJSService, Missing::kIsNull, out); }
  int32_t GetJavaScriptService(ScriptLogicService** out) { return Get(kJavaScriptService, Missing::kIsNull, out); }
  int32_t GetFileStorageService(BLFileStorageService** out) {
    return Get(kFileStorageService, Missing::kIsNull, out);
  }
  int32_t GetEditModuleService(EditLogicService** out) { return Get(kEditModuleService, Missing::kIsNull, out); }

  int32_t InitSharedEditModules() {
    std::lock_guard lock(mutex_);
    // The count rises on every call, whatever happens next, so each call can be matched by one
    // DoneSharedEditModules. Only the step from 0 to 1 goes on to the lookup.
    if (sharedEditCount_++ != 0) return SOResult::kOk;
    // A service known before the first count is someone else's to set up.
    if (LookUpInitEdit()) return SOResult::kOk;
    // The lookup after this finds the service through the registration, so the order matters. If
    // it still finds none, Init is skipped and the result is kOk.
    ServiceProviderRegService(kInitEditService, kInitEditClass, kInitEditModule, kInitEditRunType,
                              kInitEditForceLoad);
    if (auto init = LookUpInitEdit()) init->Init();
    return SOResult::kOk;
  }

  int32_t DoneSharedEditModules() {
    std::lock_guard lock(mutex_);
    // A surplus call ends here; otherwise the unsigned count would wrap from 0 to its largest
    // value.
    if (sharedEditCount_ == 0) return SOResult::kOk;
    if (--sharedEditCount_ != 0) return SOResult::kOk;
    if (auto init = LookUpInitEdit()) {
      init->DeInit();
      // Lets go of this function's reference before the registration is removed, so that the
      // pointer isn't held past it.
      init.reset();
      ServiceProviderUnregService(kInitEditService, kInitEditClass, kInitEditModule, kInitEditRunType);
    }
    return SOResult::kOk;
  }

 private:
  // A failed lookup counts as no object; it raises nothing.
  static SODetails::BasicServiceObjectPtr<InitService> LookUpInitEdit() {
    SP::ServiceObjectPtr object = SP::GetService_NoThrow(gAtoms.value[kInitEdit], nullptr, nullptr);
    // Detach gives up the reference and Attach takes it over, so the count stays balanced.
    return SODetails::BasicServiceObjectPtr<InitService>::Attach(static_cast<InitService*>(object.Detach()));
  }

  // A failing lookup leaves as the lookup's exception.
  template <class T>
  static int32_t Get(ServiceIndex which, Missing missing, T** out) {
    // A null `out` is refused before any lookup. If the object is missing, kFails returns kFailed
    // and leaves *out untouched, while kIsNull stores null and returns kOk, so callers of those
    // getters have to test the pointer as well as the result. On success the caller receives the
    // reference that Detach gave up.
    if (!out) return SOResult::kInvalidArgument;
    SP::ServiceObjectPtr object = SP::GetService(gAtoms.value[which]);
    if (!object && missing == Missing::kFails) return SOResult::kFailed;
    *out = static_cast<T*>(static_cast<void*>(object.Detach()));
    return SOResult::kOk;
  }

  // Held during Init and DeInit of the edit service too. It isn't recursive, so neither may call
  // back into the two counting methods on the same thread.
  std::mutex mutex_;
  uint32_t sharedEditCount_ = 0;
};

SO_REGISTER_CLASS(BLServiceImpl, "BLService");

}  // namespace
