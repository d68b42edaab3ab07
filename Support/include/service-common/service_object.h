// The service-object record: the one binary contract by which modules meet.
//
// An object handed across a module boundary is a pointer to a ServiceObject
// record: signature, size word, interface name, six statics, then one slot per
// method of its interface. Callers use nothing else, so no compiler-specific
// object layout crosses a boundary. Slots and pointer fields are one pointer
// wide; the size word counts bytes of slots of that width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "service-common/so_result.h"

#define SO_EXPORT __attribute__((visibility("default")))

extern "C" {

struct ServiceObject;
struct WeakServiceObject;

// The calling thread's last error as GetLastErrorInfo reports it. The strings
// belong to the error store and stay valid until the thread's next error.
struct ServiceObjectErrorInfo {
  int32_t code;
  const wchar_t* message;
  const char* function;
  const char* file;
  uint32_t line;
};

typedef int32_t (*SOAcquireProc)(ServiceObject*);
typedef int32_t (*SOReleaseProc)(ServiceObject*);
typedef int32_t (*SORefCountProc)(const ServiceObject*);
typedef int32_t (*SOGetWeakReferenceProc)(ServiceObject*, WeakServiceObject**);
typedef int32_t (*SOGetLastErrorInfoProc)(ServiceObject*, ServiceObjectErrorInfo*, void**);
typedef int32_t (*SOInvokeProc)(ServiceObject*, const char*, ...);

struct ServiceObject {
  uint32_t so_signature;  // sequence hash of the interface name
  uint32_t so_size;       // bytes of method slots after the six statics
  const char* so_name;    // interface name
  SOAcquireProc so_Acquire;
  SOReleaseProc so_Release;
  SORefCountProc so_RefCount;
  SOGetWeakReferenceProc so_GetWeakReference;
  SOGetLastErrorInfoProc so_GetLastErrorInfo;
  SOInvokeProc so_Invoke;
  // Method slots follow in the interface's own record type.
};

// The weak record of an object. Each function takes the record itself.
struct WeakServiceObject {
  int32_t (*Acquire)(WeakServiceObject*);
  int32_t (*Release)(WeakServiceObject*);
  int32_t (*WeakCount)(WeakServiceObject*);
  int32_t (*IsAlive)(WeakServiceObject*);
  ServiceObject* (*GetInstance)(WeakServiceObject*);
  int32_t weakCount;
  ServiceObject* object;
  uint32_t lock;
};

}  // extern "C"


// A failure as it travels between modules. Not a std::exception: handlers
// catch it by name. Readers see the innermost record along `nested`, which is
// never owned. The type has default visibility so that a handler in one
// module catches what another module threw.
class SO_EXPORT ServiceObjectException {
 public:
  ServiceObjectException() = default;
  ServiceObjectException(int32_t code, std::wstring message, std::string function = {}, std::string file = {},
                         uint32_t line = 0, ServiceObjectException* nested = nullptr)
      : code_(code),
        message_(std::move(message)),
        function_(std::move(function)),
        file_(std::move(file)),
        line_(line),
        nested_(nested) {}

  // The record that answers the accessors: the end of the nested chain.
  const ServiceObjectException& Innermost() const {
    const ServiceObjectException* e = this;
    while (e->nested_) e = e->nested_;
    return *e;
  }
  int32_t GetCode() const { return Innermost().code_; }
  const std::wstring& GetMessage() const { return Innermost().message_; }
  const std::string& GetFunction() const { return Innermost().function_; }
  const std::string& GetFile() const { return Innermost().file_; }
  uint32_t GetLine() const { return Innermost().line_; }
  ServiceObjectException* GetNested() const { return nested_; }

  // Exchanges every field with `other`; the error store records this way.
  void Swap(ServiceObjectException& other) noexcept {
    std::swap(code_, other.code_);
    message_.swap(other.message_);
    function_.swap(other.function_);
    file_.swap(other.file_);
    std::swap(line_, other.line_);
    std::swap(nested_, other.nested_);
  }

 private:
  int32_t code_ = 0;
  std::wstring message_;
  std::string function_;
  std::string file_;
  uint32_t line_ = 0;
  ServiceObjectException* nested_ = nullptr;
};

namespace SODetails {

struct ServiceObjectTraits {};

// Bytes of the six statics and the header before the first method slot.
inline constexpr std::size_t kRecordHeaderSize = sizeof(ServiceObject);
inline constexpr std::size_t kSlotSize = sizeof(void*);

// The client check: lets 0, 1 and 10 pass; otherwise throws the error the
// implementing module recorded for this thread, when there is one.
void CheckReturnCode(ServiceObject& object, int32_t code);

template <class I, class Traits = ServiceObjectTraits>
struct ServiceObjectCppDeclarationBase {
  static void CheckForServiceObjectMethodReturnCode(ServiceObject& object, int32_t code) {
    CheckReturnCode(object, code);
  }
};

// True when the size word of `object` covers the slot at `slot` (a member of
// the interface record): the size word is tested before the slot is read.
inline bool CoversSlot(const ServiceObject* object, const void* slot) {
  const auto offset = static_cast<std::size_t>(static_cast<const char*>(slot) -
                                               reinterpret_cast<const char*>(object));
  return offset >= kRecordHeaderSize && object->so_size >= offset - kRecordHeaderSize + kSlotSize;
}

// Body of every client proxy: 1 without calling when the slot is not covered
// or null; otherwise the slot's code after the interface's client check.
template <class I, class Slot, class... A>
int32_t CallMethodSlot(I* self, const Slot& slot, A&&... args) {
  ServiceObject* object = self;
  if (!CoversSlot(object, &slot)) return SOResult::kNotPresent;
  Slot fn = slot;
  if (!fn) return SOResult::kNotPresent;
  const int32_t r = fn(object, std::forward<A>(args)...);
  ServiceObjectCppDeclarationBase<I, ServiceObjectTraits>::CheckForServiceObjectMethodReturnCode(*object, r);
  return r;
}

// A counted pointer: a non-null pointer owns exactly one strong reference.
template <class I>
class BasicServiceObjectPtr {
 public:
  BasicServiceObjectPtr() = default;
  BasicServiceObjectPtr(std::nullptr_t) {}
  BasicServiceObjectPtr(I* p) : p_(p) { AcquireHeld(); }
  BasicServiceObjectPtr(const BasicServiceObjectPtr& o) : p_(o.p_) { AcquireHeld(); }
  BasicServiceObjectPtr(BasicServiceObjectPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~BasicServiceObjectPtr() { ReleaseHeld(); }

  BasicServiceObjectPtr& operator=(I* p) {
    if (p == p_) return *this;
    BasicServiceObjectPtr keep(p);
    std::swap(p_, keep.p_);
    return *this;
  }
  BasicServiceObjectPtr& operator=(const BasicServiceObjectPtr& o) { return *this = o.p_; }
  BasicServiceObjectPtr& operator=(BasicServiceObjectPtr&& o) noexcept {
    if (this != &o) {
      BasicServiceObjectPtr keep(std::move(o));
      std::swap(p_, keep.p_);
    }
    return *this;
  }
  // From an untyped pointer: takes a reference of its own and leaves the
  // source as it is. Whoever converts vouches for the interface.
  template <class U = I>
    requires(!std::is_same_v<U, ServiceObject>)
  BasicServiceObjectPtr& operator=(BasicServiceObjectPtr<ServiceObject>&& o) {
    return *this = static_cast<I*>(o.get());
  }

  // Takes over a reference the caller already owns (no Acquire).
  static BasicServiceObjectPtr Attach(I* p) {
    BasicServiceObjectPtr r;
    r.p_ = p;
    return r;
  }
  // Hands the owned reference to the caller and empties the pointer.
  I* Detach() { return std::exchange(p_, nullptr); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  I& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { *this = nullptr; }

 private:
  void AcquireHeld() {
    if (p_ && p_->so_Acquire) p_->so_Acquire(p_);
  }
  void ReleaseHeld() noexcept {
    if (p_ && p_->so_Release) p_->so_Release(p_);
  }
  I* p_ = nullptr;
};

// A weak pointer: a non-null pointer owns exactly one weak count.
class ServiceObjectWeakReference {
 public:
  ServiceObjectWeakReference() = default;
  // Takes a weak reference through the object's GetWeakReference slot.
  explicit ServiceObjectWeakReference(ServiceObject* object) {
    if (object && object->so_GetWeakReference) object->so_GetWeakReference(object, &w_);
  }
  ServiceObjectWeakReference(const ServiceObjectWeakReference& o) : w_(o.w_) {
    if (w_) w_->Acquire(w_);
  }
  ServiceObjectWeakReference(ServiceObjectWeakReference&& o) noexcept : w_(std::exchange(o.w_, nullptr)) {}
  ~ServiceObjectWeakReference() {
    if (w_) w_->Release(w_);
  }
  ServiceObjectWeakReference& operator=(const ServiceObjectWeakReference& o) {
    WeakServiceObject* old = w_;
    if (o.w_) o.w_->Acquire(o.w_);
    w_ = o.w_;
    if (old) old->Release(old);
    return *this;
  }
  ServiceObjectWeakReference& operator=(ServiceObjectWeakReference&& o) noexcept {
    if (this != &o) {
      ServiceObjectWeakReference gone(std::move(*this));
      w_ = std::exchange(o.w_, nullptr);
    }
    return *this;
  }
  // Takes over a weak count the caller already owns.
  static ServiceObjectWeakReference Attach(WeakServiceObject* w) {
    ServiceObjectWeakReference r;
    r.w_ = w;
    return r;
  }

  bool IsAlive() const { return w_ && w_->IsAlive(w_) != 0; }
  // The object with one strong reference for the caller, or null.
  BasicServiceObjectPtr<ServiceObject> Lock() const {
    return BasicServiceObjectPtr<ServiceObject>::Attach(w_ ? w_->GetInstance(w_) : nullptr);
  }
  BasicServiceObjectPtr<ServiceObject> GetInstance() const { return Lock(); }
  WeakServiceObject* get() const { return w_; }
  explicit operator bool() const { return w_ != nullptr; }

 private:
  WeakServiceObject* w_ = nullptr;
};

}  // namespace SODetails
